// Chained hash table with doubling growth and halving shrink.
#include "foundation/hash_table.h"

#include <cstdlib>

#include "foundation/container_assert.h"

namespace {

// Stores caller-supplied keys and data in singly linked chains whose index is the hash value
// masked by the chain count less one. An insert hashes the key once and caches the result in the
// node, so lookups, resizes and unlinking reuse it. Tables from hash_create resize at two
// watermarks that move with the chain count, while tables from hash_init keep the caller's array
// at a fixed size. A scan remembers its next node and chain number, so the table must not be
// resized while a scan is running. The chain count stays a power of two throughout, since both
// masking and resizing rely on it.
constexpr hashcount_t HASH_INIT_SIZE = 64;

// Bits in a hash value; only the assertions read it.
int count_hash_bits() {
  hash_val_t val = ~static_cast<hash_val_t>(0);
  int bits = 0;
  while (val) {
    ++bits;
    val >>= 1;
  }
  return bits;
}

const int hash_val_t_bit = count_hash_bits();

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95 is
// 64. Zero is ruled out separately because it would pass the bit test.
bool is_power_of_two(hashcount_t arg) { return arg != 0 && (arg & (arg - 1)) == 0; }

hash_val_t compute_mask(hashcount_t size) {
  FOUND_ASSERT(is_power_of_two(size));
  FOUND_ASSERT(size >= 2);
  return size - 1;
}

void clear_table(hash *h) {
  for (hashcount_t i = 0; i < h->hash_nchains; ++i) h->hash_table[i] = nullptr;
}

// Doubles the chain array and splits each chain in two. If realloc fails, the old array, mask and
// marks stay in force and the table merely runs with longer chains.
void grow_table(hash *h) {
  FOUND_ASSERT(2 * h->hash_nchains > h->hash_nchains);
  hnode **newtable =
      static_cast<hnode **>(std::realloc(h->hash_table, sizeof(*newtable) * h->hash_nchains * 2));
  if (newtable) {
    const hash_val_t mask = h->hash_mask;
    // Going from 64 to 128 chains, 63 ^ 127 gives 64. Hashes 6 and 70 shared chain 6; 70 has bit
    // 64 set and moves to chain 70, while 6 stays.
    const hash_val_t exposed_bit = mask ^ (mask * 2 + 1);  // the old chain count
    const hashcount_t nchains = h->hash_nchains;
    for (hashcount_t chain = 0; chain < nchains; ++chain) {
      hnode *low_chain = nullptr, *high_chain = nullptr, *next;
      for (hnode *p = newtable[chain]; p; p = next) {
        // The successor is saved first because pushing the node onto its new chain overwrites its
        // link.
        next = p->hash_next;
        if (p->hash_hkey & exposed_bit) {
          p->hash_next = high_chain;
          high_chain = p;
        } else {
          p->hash_next = low_chain;
          low_chain = p;
        }
      }
      newtable[chain] = low_chain;
      newtable[chain + nchains] = high_chain;
    }
    h->hash_table = newtable;
    h->hash_mask = mask * 2 + 1;
    h->hash_nchains = nchains * 2;
    h->hash_lowmark *= 2;
    h->hash_highmark *= 2;
  }
  FOUND_VERIFY(hash_verify(h));
}

// Halves the chain count by joining each upper chain to its lower partner; from 256 to 128 chains,
// chain 133 is appended to chain 5. The joining must precede the realloc, which gives up the upper
// half of the array.
void shrink_table(hash *h) {
  FOUND_ASSERT(h->hash_nchains >= 2);
  const hashcount_t nchains = h->hash_nchains / 2;
  for (hashcount_t chain = 0; chain < nchains; ++chain) {
    hnode *low_chain = h->hash_table[chain];
    hnode *high_chain = h->hash_table[chain + nchains];
    if (low_chain) {
      hnode *tail = low_chain;
      while (tail->hash_next) tail = tail->hash_next;
      tail->hash_next = high_chain;
    } else {
      h->hash_table[chain] = high_chain;
    }
  }
  hnode **newtable =
      static_cast<hnode **>(std::realloc(h->hash_table, sizeof(*newtable) * nchains));
  if (newtable) h->hash_table = newtable;  // else the larger block stays in use
  h->hash_mask >>= 1;
  h->hash_nchains = nchains;
  h->hash_lowmark /= 2;
  h->hash_highmark /= 2;
  FOUND_VERIFY(hash_verify(h));
}

// The node must be in this table: the walk has no end-of-chain test. The chain is found from the
// cached hash, so the key itself is not read.
void unlink_node(hash *h, hnode *node) {
  hash_val_t chain = node->hash_hkey & h->hash_mask;
  hnode *p = h->hash_table[chain];
  if (p == node) {
    h->hash_table[chain] = node->hash_next;
  } else {
    while (p->hash_next != node) p = p->hash_next;
    p->hash_next = node->hash_next;
  }
  h->hash_nodecount--;
  // A cleared link lets the node be inserted again, as hash_insert asserts it is null.
  node->hash_next = nullptr;
}

}  // namespace

// Bytes compare as unsigned, so values from 128 up sort after ASCII. A shorter string meets its
// terminator first: "ab" against "abc" gives -1.
int hash_comp_default(const void *a, const void *b) {
  const unsigned char *x = static_cast<const unsigned char *>(a);
  const unsigned char *y = static_cast<const unsigned char *>(b);
  for (;; ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
    if (*x == 0) return 0;
  }
}

// Each byte is mixed in twice, low four bits first and then high four, with the running value
// added to the table index. The rotations make the result depend on byte order.
hash_val_t hash_fun_default(const void *key) {
  static const uint32_t randbox[] = {
      0x49848f1bU, 0xe6255dbaU, 0x36da5bdcU, 0x47bf94e9U, 0x8cbcce22U, 0x559fc06aU,
      0xd268f536U, 0xe10af79aU, 0xc1af4d69U, 0x1d2917b5U, 0xec4c304dU, 0x9ee5016cU,
      0x69232f74U, 0xfead7bb3U, 0xe9089ab6U, 0xf012f6aeU,
  };
  const unsigned char *str = static_cast<const unsigned char *>(key);
  uint32_t acc = 0;
  while (*str) {
    acc ^= randbox[(*str + acc) & 0xf];
    acc = (acc << 1) | (acc >> 31);
    acc ^= randbox[((*str++ >> 4) + acc) & 0xf];
    acc = (acc << 2) | (acc >> 30);
  }
  return acc;
}

hnode *hnode_alloc(void *) { return static_cast<hnode *>(std::malloc(sizeof(hnode))); }
void hnode_free(hnode *node, void *) { std::free(node); }

hash *hash_create(hashcount_t maxcount, hash_comp_t comp, hash_fun_t fun) {
  hash *h = static_cast<hash *>(std::malloc(sizeof(hash)));
  if (!h) return nullptr;
  h->hash_table = static_cast<hnode **>(std::malloc(sizeof(hnode *) * HASH_INIT_SIZE));
  if (!h->hash_table) {
    std::free(h);
    return nullptr;
  }
  h->hash_nchains = HASH_INIT_SIZE;
  h->hash_highmark = HASH_INIT_SIZE * 2;
  h->hash_lowmark = HASH_INIT_SIZE / 2;
  h->hash_nodecount = 0;
  h->hash_maxcount = maxcount;
  h->hash_compare = comp ? comp : hash_comp_default;
  h->hash_function = fun ? fun : hash_fun_default;
  h->hash_allocnode = hnode_alloc;
  h->hash_freenode = hnode_free;
  h->hash_context = nullptr;
  h->hash_mask = HASH_INIT_SIZE - 1;
  h->hash_dynamic = 1;
  clear_table(h);
  FOUND_VERIFY(hash_verify(h));
  return h;
}

// The caller owns both the struct and the array, and nchains must be a power of two of at least 2.
// With hash_dynamic at 0 the zero marks are never consulted, so extra nodes only lengthen the
// chains.
hash *hash_init(hash *h, hashcount_t maxcount, hash_comp_t comp, hash_fun_t fun, hnode **table,
                hashcount_t nchains) {
  h->hash_mask = compute_mask(nchains);
  h->hash_table = table;
  h->hash_nchains = nchains;
  h->hash_nodecount = 0;
  h->hash_maxcount = maxcount;
  h->hash_highmark = 0;
  h->hash_lowmark = 0;
  h->hash_compare = comp ? comp : hash_comp_default;
  h->hash_function = fun ? fun : hash_fun_default;
  h->hash_allocnode = hnode_alloc;
  h->hash_freenode = hnode_free;
  h->hash_context = nullptr;
  h->hash_dynamic = 0;
  clear_table(h);
  FOUND_VERIFY(hash_verify(h));
  return h;
}

// Frees the struct as well as the chain array, so it pairs with hash_create. Nodes must be gone
// beforehand, as they are not released here.
void hash_destroy(hash *h) {
  FOUND_ASSERT(hash_isempty(h));
  std::free(h->hash_table);
  std::free(h);
}

void hash_free_nodes(hash *h) {
  hscan hs;
  hash_scan_begin(&hs, h);
  // The scan has already moved past the node it returns, so that node can be freed inside the
  // loop.
  while (hnode *node = hash_scan_next(&hs)) {
    hash_scan_delete(h, node);
    h->hash_freenode(node, h->hash_context);
  }
  h->hash_nodecount = 0;
  clear_table(h);
}

void hash_free(hash *h) {
  hash_free_nodes(h);
  hash_destroy(h);
}

// The table must be empty, or nodes from one allocator would be released by another. Passing null
// for both functions restores the malloc pair.
void hash_set_allocator(hash *h, hnode_alloc_t al, hnode_free_t fr, void *context) {
  FOUND_ASSERT(hash_count(h) == 0);
  FOUND_ASSERT((al == nullptr && fr == nullptr) || (al != nullptr && fr != nullptr));
  h->hash_allocnode = al ? al : hnode_alloc;
  h->hash_freenode = fr ? fr : hnode_free;
  h->hash_context = context;
}

// Only the key pointer is stored, so the key must outlive the node's stay and keep its contents.
// Duplicates are guarded against by assertion alone.
void hash_insert(hash *h, hnode *node, const void *key) {
  FOUND_ASSERT(hash_val_t_bit != 0);
  FOUND_ASSERT(node->hash_next == nullptr);
  FOUND_ASSERT(h->hash_nodecount < h->hash_maxcount);
  FOUND_ASSERT(hash_lookup(h, key) == nullptr);
  // Growth comes before the chain is computed because it changes the mask. A new table has a high
  // mark of 128, so the 129th insert doubles it.
  if (h->hash_dynamic && h->hash_nodecount >= h->hash_highmark) grow_table(h);
  hash_val_t hkey = h->hash_function(key);
  hash_val_t chain = hkey & h->hash_mask;
  node->hash_key = key;
  node->hash_hkey = hkey;
  node->hash_next = h->hash_table[chain];
  h->hash_table[chain] = node;
  h->hash_nodecount++;
  FOUND_VERIFY(hash_verify(h));
}

// Returns 0 with the table unchanged when no node can be allocated.
int hash_alloc_insert(hash *h, const void *key, void *data) {
  hnode *node = h->hash_allocnode(h->hash_context);
  if (!node) return 0;
  hnode_init(node, data);
  hash_insert(h, node, key);
  return 1;
}

hnode *hash_lookup(hash *h, const void *key) {
  hash_val_t hkey = h->hash_function(key);
  // Comparing full hashes first spares most calls to the comparison function. Keys that compare
  // equal must therefore hash equally.
  for (hnode *p = h->hash_table[hkey & h->hash_mask]; p; p = p->hash_next)
    if (p->hash_hkey == hkey && h->hash_compare(p->hash_key, key) == 0) return p;
  return nullptr;
}

hnode *hash_delete(hash *h, hnode *node) {
  FOUND_ASSERT(hash_lookup(h, node->hash_key) == node);
  FOUND_ASSERT(hash_val_t_bit != 0);
  // With 256 chains the low mark is 128, so a delete at 128 nodes shrinks to 128 chains. There the
  // low mark is 64, and the requirement of more than 64 nodes stops further shrinking.
  if (h->hash_dynamic && h->hash_nodecount <= h->hash_lowmark && h->hash_nodecount > HASH_INIT_SIZE)
    shrink_table(h);
  unlink_node(h, node);
  FOUND_VERIFY(hash_verify(h));
  return node;
}

void hash_delete_free(hash *h, hnode *node) {
  hash_delete(h, node);
  h->hash_freenode(node, h->hash_context);
}

// On an empty table only the null next pointer is set; hash_scan_next tests it before reading the
// chain number.
void hash_scan_begin(hscan *scan, hash *h) {
  hash_val_t chain = 0;
  const hashcount_t nchains = h->hash_nchains;
  scan->hash_table = h;
  while (chain < nchains && h->hash_table[chain] == nullptr) ++chain;
  if (chain < nchains) {
    scan->hash_chain = chain;
    scan->hash_next = h->hash_table[chain];
  } else {
    scan->hash_next = nullptr;
  }
}

// Finds the successor before handing back the current node, which may then be removed with
// hash_scan_delete.
hnode *hash_scan_next(hscan *scan) {
  hnode *next = scan->hash_next;
  if (next) {
    hash *h = scan->hash_table;
    if (next->hash_next) {
      scan->hash_next = next->hash_next;
    } else {
      hash_val_t chain = scan->hash_chain;
      while (++chain < h->hash_nchains && h->hash_table[chain] == nullptr) {
      }
      if (chain < h->hash_nchains) {
        scan->hash_chain = chain;
        scan->hash_next = h->hash_table[chain];
      } else {
        scan->hash_next = nullptr;
      }
    }
  }
  return next;
}

// Unlike hash_delete it never shrinks the table, which would renumber the chains under a running
// scan.
hnode *hash_scan_delete(hash *h, hnode *node) {
  FOUND_ASSERT(hash_lookup(h, node->hash_key) == node);
  FOUND_ASSERT(hash_val_t_bit != 0);
  unlink_node(h, node);
  FOUND_VERIFY(hash_verify(h));
  return node;
}

void hash_scan_delfree(hash *h, hnode *node) {
  hash_scan_delete(h, node);
  h->hash_freenode(node, h->hash_context);
}

int hash_verify(hash *h) {
  // Marks are checked for dynamic tables only, since hash_init sets both to zero.
  if (h->hash_dynamic) {
    if (h->hash_lowmark >= h->hash_highmark) return 0;
    if (!is_power_of_two(h->hash_highmark)) return 0;
    if (!is_power_of_two(h->hash_lowmark)) return 0;
  }
  hashcount_t count = 0;
  for (hashcount_t chain = 0; chain < h->hash_nchains; ++chain) {
    for (hnode *p = h->hash_table[chain]; p; p = p->hash_next) {
      if ((p->hash_hkey & h->hash_mask) != chain) return 0;
      ++count;
    }
  }
  return count == h->hash_nodecount ? 1 : 0;
}

hashcount_t hash_count(const hash *h) { return h->hash_nodecount; }
hashcount_t hash_size(const hash *h) { return h->hash_nchains; }
int hash_isempty(const hash *h) { return h->hash_nodecount == 0; }
int hash_isfull(const hash *h) { return h->hash_nodecount == h->hash_maxcount; }

hnode *hnode_init(hnode *node, void *data) {
  node->hash_data = data;
  node->hash_next = nullptr;
  node->hash_key = nullptr;
  node->hash_hkey = 0;
  return node;
}

hnode *hnode_create(void *data) {
  hnode *node = static_cast<hnode *>(std::malloc(sizeof(hnode)));
  if (!node) return nullptr;
  return hnode_init(node, data);
}

// Uses plain free to match hnode_create, bypassing any allocator set on a table.
void hnode_destroy(hnode *node) { std::free(node); }
void *hnode_get(const hnode *node) { return node->hash_data; }
void hnode_put(hnode *node, void *data) { node->hash_data = data; }
const void *hnode_getkey(const hnode *node) { return node->hash_key; }
