/*
 * Exercises a chained hash table through its public calls and also by reading its chain array,
 * marks and mask directly. Most tests use integer keys that hash to themselves, so the chain of a
 * key is its low bits and the moments of growing and shrinking can be worked out by hand. The
 * table holds pointers to keys, so each test keeps its keys in storage that outlives the entries.
 * hash_verify runs after the larger changes to check the structure, and the last tests cover
 * custom node allocation and the abort on a duplicate key.
 */
#include "foundation/hash_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Integer keys hashed to themselves, so the chain of a key is predictable.
int cmp_int(const void *a, const void *b) {
  // Only equality is reported, as 0 or 1; there is no ordering, so this comparison suits lookups
  // but not sorting.
  return *static_cast<const int *>(a) == *static_cast<const int *>(b) ? 0 : 1;
}
// With 64 chains the chain is key & 63, so 5 and 69 share chain 5; with 128 chains 69 moves to
// chain 69.
hash_val_t hash_int(const void *k) { return static_cast<hash_val_t>(*static_cast<const int *>(k)); }

// Lists the keys from the chain head onwards, so the result shows the order of the nodes as well
// as their membership.
std::vector<int> chain_keys(hash *h, hash_val_t chain) {
  std::vector<int> out;
  for (hnode *n = h->hash_table[chain]; n; n = n->hash_next)
    out.push_back(*static_cast<const int *>(hnode_getkey(n)));
  return out;
}

// Converting -1 to an unsigned count gives its largest value, so the node limit never comes into
// play here.
constexpr hashcount_t kNoLimit = static_cast<hashcount_t>(-1);

TEST(HashTable, DefaultStringHashAndComparison) {
  EXPECT_EQ(hash_fun_default(""), 0u);
  EXPECT_EQ(hash_fun_default("a"), 0x4abee865u);
  EXPECT_NE(hash_fun_default("ab"), hash_fun_default("ba"));
  // The bound matters when hash_val_t is wider than 32 bits: the result must still fit in 32.
  EXPECT_LE(hash_fun_default("a long enough key to wrap around"), 0xffffffffu);
  EXPECT_EQ(hash_comp_default("abc", "abc"), 0);
  EXPECT_EQ(hash_comp_default("abc", "abd"), -1);
  EXPECT_EQ(hash_comp_default("abc", "ab"), 1);
  EXPECT_EQ(hash_comp_default("\xff", "a"), 1);  // bytes compare unsigned
}

TEST(HashTable, StringTableStoresAndFinds) {
  // Null functions select the default string comparison and hash, which the calls below rely on
  // for C string keys.
  hash *h = hash_create(kNoLimit, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(hash_size(h), 64u);
  std::vector<std::string> words = {"alpha", "beta", "gamma", "delta", ""};
  for (auto &w : words) ASSERT_EQ(hash_alloc_insert(h, w.c_str(), &w), 1);
  EXPECT_EQ(hash_count(h), 5u);
  for (auto &w : words) {
    hnode *n = hash_lookup(h, std::string(w).c_str());  // equal key, other storage
    ASSERT_NE(n, nullptr) << w;
    // The stored data is the address of the word itself, so a hit on the wrong entry would show up
    // here.
    EXPECT_EQ(hnode_get(n), &w);
  }
  EXPECT_EQ(hash_lookup(h, "epsilon"), nullptr);
  hash_delete_free(h, hash_lookup(h, "beta"));
  EXPECT_EQ(hash_lookup(h, "beta"), nullptr);
  EXPECT_EQ(hash_verify(h), 1);
  hash_free(h);
}

TEST(HashTable, GrowthSplitsChainsInReverseOrder) {
  hash *h = hash_create(kNoLimit, cmp_int, hash_int);
  // Sized once, because the table keeps pointers into this vector and a reallocation would leave
  // them dangling. The 129th key is the one that triggers growth.
  std::vector<int> keys(129);
  // Chain 5 of the 64-chain table gets keys 5, 69, 133, 197 (alternating the
  // bit that growth exposes); the rest fill up to the high mark.
  int k = 0;
  for (int v : {5, 69, 133, 197}) keys[k++] = v;
  for (int v = 1000; k < 128; ++v)
    if ((v & 63) != 5) keys[k++] = v;
  for (int i = 0; i < 128; ++i) hash_alloc_insert(h, &keys[i], nullptr);
  EXPECT_EQ(hash_size(h), 64u);
  EXPECT_EQ(chain_keys(h, 5), (std::vector<int>{197, 133, 69, 5}));  // pushed at the head
  // 7 falls in chain 7 both before and after growth, so it does not disturb chains 5 and 69
  // checked below.
  keys[128] = 7;
  hash_alloc_insert(h, &keys[128], nullptr);  // count 128 = high mark: grow first
  EXPECT_EQ(hash_size(h), 128u);
  EXPECT_EQ(h->hash_lowmark, 64u);
  EXPECT_EQ(h->hash_highmark, 256u);
  EXPECT_EQ(h->hash_mask, 127u);
  // Masking with 127 leaves 5 and 133 in chain 5 and sends 69 and 197 to chain 69. The old order
  // was 197, 133, 69, 5; pushing each node at the head of its new chain reverses both halves.
  EXPECT_EQ(chain_keys(h, 5), (std::vector<int>{5, 133}));
  EXPECT_EQ(chain_keys(h, 69), (std::vector<int>{69, 197}));
  EXPECT_EQ(hash_verify(h), 1);
  for (auto &key : keys) EXPECT_NE(hash_lookup(h, &key), nullptr) << key;
  hash_free(h);
}

TEST(HashTable, ShrinkNeedsCountAtLowMarkAndAbove64) {
  hash *h = hash_create(kNoLimit, cmp_int, hash_int);
  std::vector<int> keys(300);
  for (int i = 0; i < 300; ++i) keys[i] = i;
  std::vector<hnode *> nodes;
  // The insertion made at a count of 128 doubles the table, so 129 keys are the fewest that reach
  // 128 chains.
  for (int i = 0; i < 129; ++i) hash_alloc_insert(h, &keys[i], nullptr);
  ASSERT_EQ(hash_size(h), 128u);
  // Down to 64 nodes: the low mark is 64 but the count must stay above 64.
  for (int i = 128; i >= 64; --i) hash_delete_free(h, hash_lookup(h, &keys[i]));
  EXPECT_EQ(hash_count(h), 64u);
  EXPECT_EQ(hash_size(h), 128u);
  // Grow twice (257 nodes); deletions down to a count of 128 keep 256
  // chains, the deletion at a count of 128 shrinks to 128 chains.
  for (int i = 64; i < 257; ++i) hash_alloc_insert(h, &keys[i], nullptr);
  ASSERT_EQ(hash_size(h), 256u);
  ASSERT_EQ(h->hash_lowmark, 128u);
  // Removes 129 of the 257 nodes. The last of these deletions starts at a count of 129, one above
  // the low mark, so the size holds.
  for (int i = 256; i >= 128; --i) hash_delete_free(h, hash_lookup(h, &keys[i]));
  EXPECT_EQ(hash_count(h), 128u);
  EXPECT_EQ(hash_size(h), 256u);
  hash_delete_free(h, hash_lookup(h, &keys[127]));
  EXPECT_EQ(hash_count(h), 127u);
  EXPECT_EQ(hash_size(h), 128u);
  EXPECT_EQ(h->hash_lowmark, 64u);
  EXPECT_EQ(h->hash_highmark, 256u);
  EXPECT_EQ(hash_verify(h), 1);
  for (int i = 0; i < 127; ++i) EXPECT_NE(hash_lookup(h, &keys[i]), nullptr) << i;
  hash_free(h);
}

TEST(HashTable, FixedTableNeverResizes) {
  hnode *chains[4];
  hash h;
  // The caller supplies the chain array, so the table cannot be reallocated. Four chains give the
  // mask 3, and 200 consecutive keys put 50 nodes in each.
  hash_init(&h, kNoLimit, cmp_int, hash_int, chains, 4);
  EXPECT_EQ(h.hash_mask, 3u);
  std::vector<int> keys(200);
  std::vector<hnode> nodes(200);
  for (int i = 0; i < 200; ++i) {
    keys[i] = i;
    hash_insert(&h, hnode_init(&nodes[i], nullptr), &keys[i]);
  }
  EXPECT_EQ(hash_size(&h), 4u);
  EXPECT_EQ(hash_verify(&h), 1);
  // hash_delete only unlinks; the nodes belong to the vector and must not be freed one by one.
  for (int i = 199; i >= 0; --i) hash_delete(&h, &nodes[i]);
  EXPECT_EQ(hash_size(&h), 4u);
  EXPECT_TRUE(hash_isempty(&h));
}

TEST(HashTable, ScanWithDeletionVisitsEveryNodeOnce) {
  hash *h = hash_create(kNoLimit, cmp_int, hash_int);
  std::mt19937 rng(1);
  std::vector<int> keys(500);
  std::set<int> expect;
  for (int i = 0; i < 500; ++i) {
    // The remainder modulo 500 is i, so keys differ even when the random parts agree. The largest
    // value is just under 500 million and fits in an int.
    keys[i] = static_cast<int>(rng() % 1000000) * 500 + i;  // distinct
    hash_alloc_insert(h, &keys[i], nullptr);
    expect.insert(keys[i]);
  }
  ASSERT_EQ(hash_size(h), 256u);
  // A multiset keeps repeats, so a node visited twice would make its size differ from that of
  // expect.
  std::multiset<int> seen;
  hscan s;
  hash_scan_begin(&s, h);
  while (hnode *n = hash_scan_next(&s)) {
    seen.insert(*static_cast<const int *>(hnode_getkey(n)));
    // The node is freed while the scan is still open, so the scan must already have moved past it
    // when it returned it.
    hash_scan_delfree(h, n);
  }
  EXPECT_EQ(std::set<int>(seen.begin(), seen.end()), expect);
  EXPECT_EQ(seen.size(), expect.size());
  EXPECT_TRUE(hash_isempty(h));
  EXPECT_EQ(hash_size(h), 256u);  // scan deletion never shrinks
  hscan e;
  hash_scan_begin(&e, h);
  EXPECT_EQ(hash_scan_next(&e), nullptr);
  hash_destroy(h);
}

TEST(HashTable, RandomOperationsMatchStdMap) {
  hash *h = hash_create(kNoLimit, cmp_int, hash_int);
  std::mt19937 rng(77);
  std::vector<int> pool(2000);
  for (int i = 0; i < 2000; ++i) pool[i] = i * 7;
  std::map<int, hnode *> ref;
  for (int step = 0; step < 20000; ++step) {
    // Each draw toggles a key: absent keys are inserted, present ones deleted. The reference
    // points into pool, so the key address given to the table stays valid. The later steps draw
    // from 300 keys only, leaving the rest as they were.
    int &k = pool[rng() % (step < 10000 ? 2000 : 300)];
    auto it = ref.find(k);
    if (it == ref.end()) {
      hash_alloc_insert(h, &k, &k);
      // Recording the node pointer lets the final loop check that resizing relinks the same nodes
      // instead of replacing them.
      ref[k] = hash_lookup(h, &k);
    } else {
      hash_delete_free(h, it->second);
      ref.erase(it);
    }
    ASSERT_EQ(hash_count(h), ref.size());
  }
  EXPECT_EQ(hash_verify(h), 1);
  for (auto &[key, node] : ref) EXPECT_EQ(hash_lookup(h, &key), node);
  hash_free(h);
}

int frees = 0;
hnode *my_alloc(void *) { return static_cast<hnode *>(std::malloc(sizeof(hnode))); }
void my_free(hnode *n, void *ctx) {
  // The context is the pointer registered with hash_set_allocator, here the address of frees.
  ++*static_cast<int *>(ctx);
  std::free(n);
}

TEST(HashTable, AllocatorIsUsedForAllocInsertAndFree) {
  hash *h = hash_create(kNoLimit, nullptr, nullptr);
  // Set before the first insertion, so that each node is released by the partner of the function
  // that allocated it.
  hash_set_allocator(h, my_alloc, my_free, &frees);
  hash_alloc_insert(h, "x", nullptr);
  hash_alloc_insert(h, "y", nullptr);
  hash_free(h);
  EXPECT_EQ(frees, 2);
}

// Runs in the child process of the death test, which ends at the second insertion, so no cleanup
// follows.
void insert_duplicate() {
  hash *h = hash_create(kNoLimit, nullptr, nullptr);
  hash_alloc_insert(h, "k", nullptr);
  hash_alloc_insert(h, "k", nullptr);
}

TEST(HashTableDeathTest, DuplicateKeyAborts) {
  // This style runs the test binary afresh for the child instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The text is a regular expression, hence the escaped parentheses around the arguments.
  EXPECT_DEATH(insert_duplicate(), "hash_lookup\\(h, key\\) == nullptr");
}

}  // namespace
