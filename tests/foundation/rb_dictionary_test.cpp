/*
 * Exercises a red-black tree dictionary whose nodes may belong to the caller, by comparing it with
 * std::map or with a known node order. The dictionary stores addresses of keys and nodes, so the
 * tests keep both alive and in place until the nodes are removed. Most changes are followed by
 * dict_verify, which returns 1 for a valid tree. Tests with nodes on the stack empty the
 * dictionary before they end, while allocated nodes are released through the dictionary's own
 * calls.
 */
#include "foundation/rb_dictionary.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <cstdlib>
#include <vector>

namespace {

// Keys are ints stored in the node's key pointer by address.
int cmp_int(const void *a, const void *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  // Compared rather than subtracted, since the difference of two distant ints can overflow.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int key_of(const dnode *n) { return *static_cast<const int *>(dnode_getkey(n)); }

// Stepping past the last node gives null, which ends the walk; an empty dictionary gives null at
// once and so an empty list.
std::vector<int> keys_in_order(dict *d) {
  std::vector<int> out;
  for (dnode *n = dict_first(d); n; n = dict_next(d, n)) out.push_back(key_of(n));
  return out;
}

std::vector<int> keys_in_reverse(dict *d) {
  std::vector<int> out;
  for (dnode *n = dict_last(d); n; n = dict_prev(d, n)) out.push_back(key_of(n));
  return out;
}

TEST(RbDictionary, EmptyDictionary) {
  dict d;
  // The cast -1 serves as a capacity that these tests never reach; CapacityAndFullness uses a real
  // limit of 2.
  dict_init(&d, static_cast<dictcount_t>(-1), cmp_int);
  int k = 3;
  EXPECT_EQ(dict_lookup(&d, &k), nullptr);
  EXPECT_EQ(dict_first(&d), nullptr);
  EXPECT_EQ(dict_last(&d), nullptr);
  EXPECT_EQ(dict_lower_bound(&d, &k), nullptr);
  EXPECT_EQ(dict_verify(&d), 1);
  EXPECT_TRUE(dict_isempty(&d));
}

// Random inserts and deletes checked against std::map after every step:
// order, counts, lookups, bounds and the red-black invariants.
TEST(RbDictionary, RandomOperationsMatchStdMap) {
  std::mt19937 rng(42);
  dict *d = dict_create(static_cast<dictcount_t>(-1), cmp_int);
  ASSERT_NE(d, nullptr);
  // Sized once and never grown, because the dictionary holds addresses of its elements and a
  // reallocation would leave them dangling.
  std::vector<int> keys(400);
  for (int i = 0; i < 400; ++i) keys[i] = i * 3;
  std::map<int, dnode *> ref;
  for (int step = 0; step < 4000; ++step) {
    // Each step toggles a random key: an absent one is inserted, a present one deleted. Both
    // operations therefore keep occurring at changing tree shapes.
    int &k = keys[rng() % keys.size()];
    auto it = ref.find(k);
    if (it == ref.end()) {
      ASSERT_EQ(dict_alloc_insert(d, &k, &k), 1);
      // The node's address is remembered, so later lookups must return this very node even after
      // other deletions have rearranged the tree.
      ref[k] = dict_lookup(d, &k);
    } else {
      dnode *n = it->second;
      ASSERT_EQ(dict_lookup(d, &k), n);
      // Deleting only unlinks the node and returns it. The memory is still valid for the next
      // check, and freeing it is a separate step left to the caller.
      EXPECT_EQ(dict_delete(d, n), n);
      EXPECT_FALSE(dnode_is_in_a_dict(n));
      dnode_free(n, nullptr);
      ref.erase(it);
    }
    ASSERT_EQ(dict_verify(d), 1) << "step " << step;
    ASSERT_EQ(dict_count(d), ref.size());
    // The full walks and bound probes are slow, so they run only on every 97th step.
    if (step % 97 == 0) {
      std::vector<int> expect;
      for (auto &[key, node] : ref) expect.push_back(key);
      ASSERT_EQ(keys_in_order(d), expect);
      std::vector<int> rev(expect.rbegin(), expect.rend());
      ASSERT_EQ(keys_in_reverse(d), rev);
      // Keys are multiples of 3, so stepping by 7 from -1 hits keys, such as 6, and gaps, such as
      // 13, and also starts below the smallest key.
      for (int probe = -1; probe < 1201; probe += 7) {
        auto lb = ref.lower_bound(probe);
        dnode *l = dict_lower_bound(d, &probe);
        if (lb == ref.end())
          EXPECT_EQ(l, nullptr);
        else
          EXPECT_EQ(l, lb->second);
        // dict_upper_bound differs from the std::map function of that name: it returns the last
        // node whose key is not above the probe, hence the step back. With 12 and 15 stored, probe
        // 13 gives 12. When no key is that small, the result is null.
        auto ub = ref.upper_bound(probe);
        dnode *u = dict_upper_bound(d, &probe);
        if (ub == ref.begin())
          EXPECT_EQ(u, nullptr);
        else
          EXPECT_EQ(u, std::prev(ub)->second);
      }
    }
  }
  // Node pointers held by the caller stay valid: every stored node is found.
  for (auto &[key, node] : ref) EXPECT_EQ(dict_contains(d, node), 1);
  // Frees the nodes but leaves a valid empty dictionary, which is then destroyed on its own.
  dict_free_nodes(d);
  EXPECT_EQ(dict_count(d), 0u);
  EXPECT_EQ(dict_verify(d), 1);
  dict_destroy(d);
}

TEST(RbDictionary, DuplicatesKeepInsertionOrder) {
  dict d;
  dict_init(&d, static_cast<dictcount_t>(-1), cmp_int);
  dict_allow_dupes(&d);
  int one = 1, two = 2, zero = 0, three = 3;
  dnode a, b, c, x, y;
  dnode_init(&a, nullptr);
  dnode_init(&b, nullptr);
  dnode_init(&c, nullptr);
  dnode_init(&x, nullptr);
  dnode_init(&y, nullptr);
  dict_insert(&d, &x, &zero);
  dict_insert(&d, &a, &two);
  dict_insert(&d, &y, &three);
  // The equal keys arrive with another key between them, so their order a, b, c has to survive the
  // changes to the tree.
  dict_insert(&d, &b, &two);
  dict_insert(&d, &c, &two);
  ASSERT_EQ(dict_verify(&d), 1);
  dnode *n = dict_first(&d);
  EXPECT_EQ(n, &x);
  EXPECT_EQ(n = dict_next(&d, n), &a);
  EXPECT_EQ(n = dict_next(&d, n), &b);
  EXPECT_EQ(n = dict_next(&d, n), &c);
  // Among equal keys, lookup and lower bound give the first inserted and upper bound the last. For
  // the absent key 1 below, the bounds give the neighbours: 2 from above, 0 from below.
  EXPECT_EQ(dict_lookup(&d, &two), &a);
  EXPECT_EQ(dict_lower_bound(&d, &two), &a);
  EXPECT_EQ(dict_upper_bound(&d, &two), &c);
  EXPECT_EQ(dict_lower_bound(&d, &one), &a);
  EXPECT_EQ(dict_upper_bound(&d, &one), &x);
  int big = 9, small = -1;
  EXPECT_EQ(dict_lower_bound(&d, &big), nullptr);
  EXPECT_EQ(dict_upper_bound(&d, &small), nullptr);
  while (!dict_isempty(&d)) dict_delete(&d, dict_first(&d));
}

TEST(RbDictionary, DeletedInnerNodeIsReplacedByItsSuccessorNode) {
  dict d;
  dict_init(&d, static_cast<dictcount_t>(-1), cmp_int);
  int k[7] = {10, 20, 30, 40, 50, 60, 70};
  dnode n[7];
  for (int i = 0; i < 7; ++i) dict_insert(&d, dnode_init(&n[i], &k[i]), &k[i]);
  // Find a node with two children and delete it.
  dnode *nil = &d.dict_nilnode;
  // The root hangs from the left link of the nil node. With seven keys it has two children, the
  // case in which a successor must take the deleted node's place.
  dnode *inner = d.dict_nilnode.dict_left;
  ASSERT_TRUE(inner->dict_left != nil && inner->dict_right != nil);
  dnode *succ = dict_next(&d, inner);
  dnode *parent_before = inner->dict_parent;
  EXPECT_EQ(dict_delete(&d, inner), inner);
  // The links are cleared on removal. A node still linked would be refused by dict_insert, as
  // insert_node_twice shows.
  EXPECT_EQ(inner->dict_left, nullptr);
  EXPECT_EQ(inner->dict_right, nullptr);
  EXPECT_EQ(inner->dict_parent, nullptr);
  EXPECT_EQ(succ->dict_parent, parent_before);  // same address, moved into place
  EXPECT_EQ(dict_verify(&d), 1);
  // The removed node can go back in.
  dict_insert(&d, inner, inner->dict_key);
  EXPECT_EQ(dict_verify(&d), 1);
  EXPECT_EQ(keys_in_order(&d), (std::vector<int>{10, 20, 30, 40, 50, 60, 70}));
  while (!dict_isempty(&d)) dict_delete(&d, dict_first(&d));
}

TEST(RbDictionary, BulkLoadBuildsValidTrees) {
  // Sizes 1, 3, 7 and 1023 fill every level of a tree completely, while 8 and 1024 need one more
  // level for a single node.
  for (int n : {0, 1, 2, 3, 7, 8, 100, 1023, 1024}) {
    SCOPED_TRACE(n);
    dict d;
    dict_init(&d, static_cast<dictcount_t>(-1), cmp_int);
    std::vector<int> keys(n);
    // Both vectors have their final size before loading, as the dictionary keeps addresses into
    // them.
    std::vector<dnode> nodes(n);
    dict_load load;
    dict_load_begin(&load, &d);
    for (int i = 0; i < n; ++i) {
      keys[i] = 2 * i;
      dict_load_next(&load, dnode_init(&nodes[i], nullptr), &keys[i]);
    }
    dict_load_end(&load);
    ASSERT_EQ(dict_verify(&d), 1);
    EXPECT_EQ(dict_count(&d), static_cast<dictcount_t>(n));
    int i = 0;
    // The walk also counts: i must end at n, so a node missing at the end is noticed.
    for (dnode *x = dict_first(&d); x; x = dict_next(&d, x), ++i) ASSERT_EQ(x, &nodes[i]);
    EXPECT_EQ(i, n);
    // The loaded tree takes ordinary changes afterwards.
    if (n > 0) {
      // The loaded keys are even, so 1 is free and falls right after key 0.
      int odd = 1;
      dnode extra;
      dict_insert(&d, dnode_init(&extra, nullptr), &odd);
      dict_delete(&d, &nodes[n / 2]);
      EXPECT_EQ(dict_verify(&d), 1);
      // extra and odd live only in this block, so the node has to leave the dictionary before they
      // go out of scope.
      dict_delete(&d, &extra);
    }
    while (!dict_isempty(&d)) dict_delete(&d, dict_first(&d));
  }
}

TEST(RbDictionary, MergeMovesSourceNodesFirstOnEqualKeys) {
  dict dst, src;
  dict_init(&dst, static_cast<dictcount_t>(-1), cmp_int);
  // Duplicates are allowed before dict_init_like, so that src starts with the same setting.
  dict_allow_dupes(&dst);
  dict_init_like(&src, &dst);
  EXPECT_EQ(dict_similar(&dst, &src), 1);
  int k[] = {1, 3, 5, 3, 4};
  dnode n[5];
  for (int i = 0; i < 3; ++i) dict_insert(&dst, dnode_init(&n[i], nullptr), &k[i]);
  for (int i = 3; i < 5; ++i) dict_insert(&src, dnode_init(&n[i], nullptr), &k[i]);
  dict_merge(&dst, &src);
  EXPECT_EQ(dict_verify(&dst), 1);
  EXPECT_TRUE(dict_isempty(&src));
  EXPECT_EQ(dict_verify(&src), 1);
  std::vector<dnode *> order;
  for (dnode *x = dict_first(&dst); x; x = dict_next(&dst, x)) order.push_back(x);
  // Source keys are 3 (n[3]) and 4 (n[4]). The source's 3 comes before the 3 already in dst,
  // giving keys 1, 3, 3, 4, 5.
  EXPECT_EQ(order, (std::vector<dnode *>{&n[0], &n[3], &n[1], &n[4], &n[2]}));
  dict_merge(&dst, &dst);  // merging with itself changes nothing
  EXPECT_EQ(dict_count(&dst), 5u);
  while (!dict_isempty(&dst)) dict_delete(&dst, dict_first(&dst));
}

// Frees the node it is called on, so dict_process must not need that node after the callback
// returns.
void delete_and_count(dict *d, dnode *node, void *ctx) {
  dict_delete_free(d, node);
  ++*static_cast<int *>(ctx);
}

int allocs = 0, frees = 0;
dnode *counting_alloc(void *ctx) {
  ++allocs;
  // The address of allocs doubles as the context, which shows that both callbacks receive the
  // pointer given to dict_set_allocator.
  EXPECT_EQ(ctx, &allocs);
  return static_cast<dnode *>(std::malloc(sizeof(dnode)));
}
void counting_free(dnode *n, void *ctx) {
  ++frees;
  EXPECT_EQ(ctx, &allocs);
  std::free(n);
}

TEST(RbDictionary, ProcessMayDeleteAndAllocatorIsUsed) {
  dict d;
  dict_init(&d, static_cast<dictcount_t>(-1), cmp_int);
  dict_set_allocator(&d, counting_alloc, counting_free, &allocs);
  std::vector<int> keys = {5, 1, 9, 3, 7, 2};
  for (int &k : keys) ASSERT_EQ(dict_alloc_insert(&d, &k, nullptr), 1);
  EXPECT_EQ(allocs, 6);
  int visited = 0;
  dict_process(&d, &visited, delete_and_count);
  EXPECT_EQ(visited, 6);
  EXPECT_TRUE(dict_isempty(&d));
  EXPECT_EQ(frees, 6);
  for (int &k : keys) dict_alloc_insert(&d, &k, nullptr);
  dict_free_nodes(&d);
  EXPECT_EQ(frees, 12);
  // Null functions restore the default allocator. This is done with the dictionary empty, so no
  // node from counting_alloc is left for another free function.
  dict_set_allocator(&d, nullptr, nullptr, nullptr);
  EXPECT_EQ(d.dict_allocnode, dnode_alloc);
}

TEST(RbDictionary, CapacityAndFullness) {
  dict d;
  dict_init(&d, 2, cmp_int);
  int a = 1, b = 2;
  dict_alloc_insert(&d, &a, nullptr);
  EXPECT_FALSE(dict_isfull(&d));
  dict_alloc_insert(&d, &b, nullptr);
  EXPECT_TRUE(dict_isfull(&d));
  dict_free_nodes(&d);
}

void insert_duplicate_key() {
  dict d;
  dict_init(&d, static_cast<dictcount_t>(-1), cmp_int);
  int k = 1;
  dict_alloc_insert(&d, &k, nullptr);
  dict_alloc_insert(&d, &k, nullptr);
}

void insert_node_twice() {
  dict d1;
  dict d2;
  dict_init(&d1, static_cast<dictcount_t>(-1), cmp_int);
  dict_init(&d2, static_cast<dictcount_t>(-1), cmp_int);
  int k = 1;
  dnode n;
  dict_insert(&d1, dnode_init(&n, nullptr), &k);
  dict_insert(&d2, &n, &k);
}

TEST(RbDictionaryDeathTest, PreconditionViolationsAbort) {
  // In this style the child process runs the test binary afresh instead of continuing from a fork.
  // The patterns are regular expressions matched against its error output, so the bars are
  // escaped.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(insert_duplicate_key(), "dict_dupes \\|\\| result != 0");
  EXPECT_DEATH(insert_node_twice(), "dnode_is_in_a_dict");
}

}  // namespace
