// Name hash table over a caller-owned name store, and a growable pointer
// vector. The table builds the caller's own array of name pointers and packed
// text block, so a reader that fills names through it ends with exactly the
// arrays a model keeps.
#pragma once

struct HashTableEntry {
  int name_index;     // index of the name in the caller's name array
  int value;          // value stored with the name
  int next;           // next entry in the same bucket, -1 ends the chain
  unsigned int hash;  // low 32 bits of the name's hash before the modulo
};

struct HashTable {
  int probes;
  unsigned int count;
  unsigned int nbuckets;
  unsigned int last_hash;             // bucket of the last name hashed
  unsigned long long last_full_hash;  // that hash before the modulo
  char **names;  // caller's
  char *text;    // caller's
  int names_capacity;
  unsigned int text_capacity;
  unsigned int text_used;
  int *buckets;
  int last_entry;
  HashTableEntry *entries;
  int entries_capacity;
  int entries_used;
};

void ZQclearHashTable(HashTable *t);
int HashTable_Initialize(HashTable *t, char ***names, char **text, unsigned int expected);
int HashTable_Insert(HashTable *t, const char *name, int value, char ***names, char **text);
int HashTable_Lookup(HashTable *t, const char *name, int *value);
void HashTable_Hash(HashTable *t, const char *name);
int HashTable_Delete(HashTable *t);

// The bucket count chosen for an expected number of names.
unsigned int io_hash_bucket_count(unsigned int expected);

struct vector {
  void **items;
  int capacity;
  int length;
  void (*moved)(void *item, int new_index);
};

void vector_init(vector *v, void (*moved)(void *, int));
int vector_len(const vector *v);
void vector_add(vector *v, void *item);
void *vector_get(const vector *v, int index);
void vector_set(vector *v, int index, void *item);
void vector_delete(vector *v, int index);
void vector_clear(vector *v);
void vector_free(vector **v);
