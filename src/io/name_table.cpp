// Name hash table and pointer vector.
#include "io/name_table.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "env/alloc.h"
#include "tarvo/errors.h"

namespace {

constexpr unsigned int kPrimes[] = {29,      229,     883,     1671,    2791,    4801,    8629,
                                    15289,   25303,   34843,   65269,   99709,   129403,  147673,
                                    166669,  201403,  222163,  242729,  261431,  303491,  320237,
                                    402761,  501131,  602309,  701507,  800999,  900551,  1000619,
                                    1100837, 1200359, 1500007, 2000003, 3000017, 4000037, 4500007,
                                    5000011, 6000011, 7000003, 8000009, 9000011, 9999991};

}  // namespace

unsigned int io_hash_bucket_count(unsigned int expected) {
  for (unsigned int p : kPrimes)
    if (p >= expected) return p;
  return kPrimes[sizeof kPrimes / sizeof kPrimes[0] - 1];
}

void ZQclearHashTable(HashTable *t) {
  std::memset(t, 0, sizeof *t);
  t->last_entry = -1;
}

int HashTable_Initialize(HashTable *t, char ***names, char **text, unsigned int n) {
  t->names = *names;
  t->text = *text;
  t->nbuckets = io_hash_bucket_count(n);
  t->buckets = static_cast<int *>(std::malloc(sizeof(int) * t->nbuckets));
  if (!t->buckets) return ZQERR_OUT_OF_MEMORY;
  for (unsigned int i = 0; i < t->nbuckets; ++i) t->buckets[i] = -1;
  t->entries_used = 0;
  unsigned int cap = (n + 1) / 10 + 1000;
  if (n < cap) cap = n;
  if (cap == 0) cap = 1;
  t->entries_capacity = static_cast<int>(cap);
  t->entries = static_cast<HashTableEntry *>(std::calloc(cap, sizeof(HashTableEntry)));
  if (!t->entries) return ZQERR_OUT_OF_MEMORY;
  if (*names) return ZQERR_INTERNAL_ERROR;
  if (int rc = ZQ_CALLOC(CharPtrCalloc, names, t->nbuckets)) return rc;
  t->names = *names;
  t->names_capacity = static_cast<int>(t->nbuckets);
  if (*text) return ZQERR_INTERNAL_ERROR;
  if (int rc = ZQ_CALLOC(CharCalloc, text, 8ull * t->nbuckets)) return rc;
  t->text = *text;
  t->text_capacity = 8 * t->nbuckets;
  t->count = 0;
  t->text_used = 0;
  t->probes = 0;
  t->last_hash = 0;
  t->last_entry = -1;
  return 0;
}

void HashTable_Hash(HashTable *t, const char *name) {
  unsigned long long h = 0;
  for (const signed char *p = reinterpret_cast<const signed char *>(name); *p; ++p) {
    h = (h << 4) + static_cast<unsigned long long>(static_cast<long long>(*p));
    // Without a branch: for g = 0 the step leaves h as it is.
    const unsigned long long g = h & 0xF0000000ull;
    h = (h ^ (g >> 24)) & ~g;
  }
  t->last_full_hash = h;
  t->last_hash = static_cast<unsigned int>(h % t->nbuckets);
}

int HashTable_Lookup(HashTable *t, const char *name, int *value) {
  if (!name || !t->buckets) return -1;
  HashTable_Hash(t, name);
  int e = t->buckets[t->last_hash];
  if (e < 0) {
    t->last_entry = -1;
    return -1;
  }
  const unsigned int full = static_cast<unsigned int>(t->last_full_hash);
  for (;;) {
    const HashTableEntry &ent = t->entries[e];
    // The whole hash tells most names of one bucket apart without a compare.
    if (ent.hash == full && std::strcmp(t->names[ent.name_index], name) == 0) {
      if (value) *value = ent.value;
      return ent.name_index;
    }
    t->probes++;
    t->last_entry = e;
    if (ent.next < 0) return -1;
    e = ent.next;
  }
}

int HashTable_Insert(HashTable *t, const char *name, int value, char ***names, char **text) {
  int dummy;
  if (HashTable_Lookup(t, name, &dummy) >= 0) return -1;
  if (static_cast<unsigned int>(t->names_capacity) == t->count) {
    int rc = PACharPtrRealloc(names, t->text, static_cast<uint64_t>(t->names_capacity),
                              static_cast<uint64_t>(t->names_capacity) + 100, __FILE__, __LINE__);
    if (rc) return rc;
    t->names = *names;
    t->names_capacity += 100;
  }
  const unsigned int len = static_cast<unsigned int>(std::strlen(name));
  if (t->text_used + len >= t->text_capacity) {
    // Half the block at least: every growth rebases all names, so steps of
    // a name's length alone made filling a large table quadratic.
    const uint64_t step = std::max<uint64_t>(len + 801ull, t->text_capacity / 2);
    const uint64_t want = t->text_capacity + step;
    const unsigned int newcap = want <= UINT_MAX ? static_cast<unsigned int>(want)
                                                 : t->text_capacity + len + 801;
    const uintptr_t old = reinterpret_cast<uintptr_t>(t->text);
    char *nt = static_cast<char *>(std::realloc(t->text, newcap));
    if (!nt) return ZQERR_OUT_OF_MEMORY;
    std::memset(nt + t->text_capacity, 0, newcap - t->text_capacity);
    // Rebase: every name keeps its offset into the block.
    for (unsigned int i = 0; i < t->count; ++i)
      t->names[i] = nt + (reinterpret_cast<uintptr_t>(t->names[i]) - old);
    *text = nt;
    t->text = nt;
    t->text_capacity = newcap;
  }
  char *dst = t->text + t->text_used;
  std::memcpy(dst, name, len + 1);
  t->names[t->count] = dst;
  t->text_used += len + 1;
  if (t->entries_used >= t->entries_capacity) {
    int newcap = t->entries_capacity + t->entries_capacity / 10 + 100000;
    auto *ne = static_cast<HashTableEntry *>(
        std::realloc(t->entries, sizeof(HashTableEntry) * static_cast<size_t>(newcap)));
    if (!ne) return ZQERR_OUT_OF_MEMORY;
    t->entries = ne;
    t->entries_capacity = newcap;
  }
  const int e = t->entries_used;
  if (t->last_entry == -1)
    t->buckets[t->last_hash] = e;
  else
    t->entries[t->last_entry].next = e;
  t->entries_used++;
  t->entries[e].name_index = static_cast<int>(t->count);
  t->entries[e].value = value;
  t->entries[e].next = -1;
  t->entries[e].hash = static_cast<unsigned int>(t->last_full_hash);
  return static_cast<int>(t->count++);
}

int HashTable_Delete(HashTable *t) {
  if (!t) return ZQERR_INTERNAL_ERROR;
  std::free(t->buckets);
  std::free(t->entries);
  t->buckets = nullptr;
  t->entries = nullptr;
  t->entries_capacity = 0;
  t->entries_used = 0;
  return 0;
}

void vector_init(vector *v, void (*moved)(void *, int)) {
  v->items = static_cast<void **>(std::calloc(4, sizeof(void *)));
  v->capacity = v->items ? 4 : 0;
  v->length = 0;
  v->moved = moved;
}

int vector_len(const vector *v) { return v->length; }

void vector_add(vector *v, void *item) {
  if (v->length == v->capacity) {
    int newcap = v->capacity > 0 ? v->capacity * 2 : 4;
    auto *ni =
        static_cast<void **>(std::realloc(v->items, sizeof(void *) * static_cast<size_t>(newcap)));
    if (!ni) return;  // unchanged when the items cannot grow
    v->items = ni;
    v->capacity = newcap;
  }
  v->items[v->length++] = item;
}

void *vector_get(const vector *v, int index) {
  if (index < 0 || index >= v->length) return nullptr;
  return v->items[index];
}

void vector_set(vector *v, int index, void *item) {
  if (index < 0 || index >= v->length) return;
  v->items[index] = item;
}

void vector_delete(vector *v, int index) {
  if (index < 0 || index >= v->length) return;
  v->items[index] = nullptr;
  for (int i = index + 1; i < v->length; ++i) {
    v->items[i - 1] = v->items[i];
    if (v->moved) v->moved(v->items[i - 1], i - 1);
  }
  v->length--;
  v->items[v->length] = nullptr;
  if (v->length > 0 && v->length == v->capacity / 4) {
    int newcap = v->capacity / 2;
    auto *ni =
        static_cast<void **>(std::realloc(v->items, sizeof(void *) * static_cast<size_t>(newcap)));
    if (ni) {
      v->items = ni;
      v->capacity = newcap;
    }
  }
}

void vector_clear(vector *v) {
  std::free(v->items);
  v->items = nullptr;
  v->capacity = 0;
  v->length = 0;
}

void vector_free(vector **v) {
  if (!v || !*v) return;
  vector_clear(*v);
  std::free(*v);
  *v = nullptr;
}
