/*
 * Checks a doubly linked list whose nodes are separate objects that point to caller data. The
 * tests build small lists, run one operation and compare the order as a string of tags, with
 * list_verify and the count confirming the links. A node may be in one list at a time, and moving
 * nodes between lists relinks them without copying. Node pools and the assertions on misuse are
 * covered at the end.
 */
#include "foundation/linked_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Data items: a sort key and a tag that tells equal keys apart.
struct Item {
  int key;
  char tag;
};

// Compares instead of subtracting, so keys far apart cannot overflow.
int cmp_item(const void *a, const void *b) {
  int x = static_cast<const Item *>(a)->key, y = static_cast<const Item *>(b)->key;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The arguments have different types: list data comes first and the searched key, a plain int,
// second. Zero means a match.
int find_key(const void *data, const void *key) {
  return static_cast<const Item *>(data)->key == *static_cast<const int *>(key) ? 0 : 1;
}

// Gives the order of a list as text, for example "abcd", which also tells apart items with equal
// keys.
std::string tags(list *l) {
  std::string s;
  for (lnode *n = list_first(l); n; n = list_next(l, n))
    s += static_cast<Item *>(lnode_get(n))->tag;
  return s;
}

constexpr listcount_t kNoLimit = static_cast<listcount_t>(-1);

TEST(LinkedList, EmptyList) {
  list l;
  list_init(&l, kNoLimit);
  int k = 1;
  EXPECT_EQ(list_first(&l), nullptr);
  EXPECT_EQ(list_last(&l), nullptr);
  EXPECT_EQ(list_find(&l, &k, find_key), nullptr);
  EXPECT_EQ(list_is_sorted(&l, cmp_item), 1);
  EXPECT_EQ(list_verify(&l), 1);
  EXPECT_TRUE(list_isempty(&l));
}

TEST(LinkedList, InsertPositionsAndDeletion) {
  list *l = list_create(kNoLimit);
  Item a{1, 'a'}, b{2, 'b'}, c{3, 'c'}, d{4, 'd'};
  lnode *na = lnode_create(&a), *nb = lnode_create(&b), *nc = lnode_create(&c),
        *nd = lnode_create(&d);
  // The nil node stands at both ends of the list, so it serves as the position for either end. nb
  // enters the empty list, na goes in front, nd behind, and nc before nd.
  list_ins_before(l, nb, &l->list_nilnode);  // appends
  list_ins_after(l, na, &l->list_nilnode);   // prepends
  list_append(l, nd);
  list_ins_before(l, nc, nd);
  EXPECT_EQ(tags(l), "abcd");
  EXPECT_EQ(list_count(l), 4u);
  EXPECT_EQ(list_verify(l), 1);
  EXPECT_EQ(list_prev(l, na), nullptr);
  EXPECT_EQ(list_next(l, nd), nullptr);
  EXPECT_EQ(list_contains(l, nc), 1);
  int three = 3;
  EXPECT_EQ(list_find(l, &three, find_key), nc);

  EXPECT_EQ(list_delete(l, nc), nc);
  // Unlinking must clear the node's membership, otherwise the list_prepend of nc further down
  // would be refused.
  EXPECT_FALSE(lnode_is_in_a_list(nc));
  EXPECT_EQ(list_del_first(l), na);
  EXPECT_EQ(list_del_last(l), nd);
  EXPECT_EQ(tags(l), "b");
  list_prepend(l, nc);
  EXPECT_EQ(tags(l), "cb");
  // na and nd are in no list by now, so list_destroy_nodes would not reach them; it frees only nb
  // and nc.
  lnode_destroy(na);
  lnode_destroy(nd);
  list_destroy_nodes(l);
  EXPECT_TRUE(list_isempty(l));
  list_destroy(l);
}

// A list over nodes and items held in vectors. The list points into nodes and the nodes point into
// items, so neither vector may be resized and a copied fixture would still refer to the original's
// storage.
struct Fixture {
  std::vector<Item> items;
  std::vector<lnode> nodes;
  list l;
  explicit Fixture(const std::vector<Item> &v) : items(v), nodes(v.size()) {
    list_init(&l, kNoLimit);
    for (size_t i = 0; i < items.size(); ++i) list_append(&l, lnode_init(&nodes[i], &items[i]));
  }
  // Nodes live in the vectors; lists may end up holding another fixture's
  // nodes, so nothing is unlinked on destruction.
};

// The halves sort to a, x and b, y. On the tie at key 1 the later half goes first, so the merge
// gives b, a, y, x.
TEST(LinkedList, SortPutsEqualDataFromLaterHalfFirst) {
  Fixture f({{3, 'x'}, {1, 'a'}, {2, 'y'}, {1, 'b'}});
  list_sort(&f.l, cmp_item);
  EXPECT_EQ(tags(&f.l), "bayx");
  EXPECT_EQ(list_verify(&f.l), 1);
}

TEST(LinkedList, SortAgreesWithStdSortOnRandomData) {
  std::mt19937 rng(9);
  // Covers the lists with nothing to sort, odd lengths that split unevenly, and an exact power of
  // two.
  for (int n : {0, 1, 2, 5, 64, 301}) {
    std::vector<Item> v(n);
    for (int i = 0; i < n; ++i)
      v[i] = {static_cast<int>(rng() % 20), static_cast<char>('a' + i % 26)};
    Fixture f(v);
    list_sort(&f.l, cmp_item);
    ASSERT_EQ(list_verify(&f.l), 1);
    ASSERT_EQ(list_count(&f.l), static_cast<listcount_t>(n));
    // Only keys are compared: with 20 possible values ties are common, and their order differs
    // from that of a stable sort.
    std::vector<int> keys;
    for (lnode *x = list_first(&f.l); x; x = list_next(&f.l, x))
      keys.push_back(static_cast<Item *>(lnode_get(x))->key);
    std::vector<int> expect;
    for (auto &it : v) expect.push_back(it.key);
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(keys, expect);
  }
}

TEST(LinkedList, MergeTakesSourceFirstOnTies) {
  Fixture dst({{1, 'a'}, {3, 'c'}});
  Fixture src({{1, 'A'}, {2, 'B'}});
  // A ties with a and goes first, then a precedes B because 1 < 2, and B precedes c because 2 < 3.
  list_merge(&dst.l, &src.l, cmp_item);
  EXPECT_EQ(tags(&dst.l),
            "Aa"
            "Bc");
  EXPECT_TRUE(list_isempty(&src.l));

  Fixture empty({});
  Fixture src2({{5, 'p'}, {6, 'q'}});
  list_merge(&empty.l, &src2.l, cmp_item);
  EXPECT_EQ(tags(&empty.l), "pq");
  EXPECT_TRUE(list_isempty(&src2.l));

  // Both source keys exceed the last key of the destination, so the remainder must be attached at
  // its end.
  Fixture tail({{1, 'a'}});
  Fixture src3({{7, 'z'}, {8, 'w'}});
  list_merge(&tail.l, &src3.l, cmp_item);
  EXPECT_EQ(tags(&tail.l), "azw");
  // Merging a list with itself must change nothing; the count stays 3.
  list_merge(&tail.l, &tail.l, cmp_item);
  EXPECT_EQ(list_count(&tail.l), 3u);
}

TEST(LinkedList, TransferAndExtractMoveRuns) {
  Fixture src({{1, 'a'}, {2, 'b'}, {3, 'c'}, {4, 'd'}, {5, 'e'}});
  Fixture dst({{0, 'z'}});
  // Both ends of the run are included: b and c leave the source and are appended after z in their
  // own order.
  list_extract(&dst.l, &src.l, &src.nodes[1], &src.nodes[2]);
  EXPECT_EQ(tags(&src.l), "ade");
  EXPECT_EQ(tags(&dst.l), "zbc");
  EXPECT_EQ(list_count(&src.l), 3u);
  EXPECT_EQ(list_count(&dst.l), 3u);
  // A null start node means an empty run, so nothing moves.
  list_transfer(&dst.l, &src.l, nullptr);
  EXPECT_EQ(list_count(&src.l), 3u);
  // Moves everything from the given node to the end of the source, here d and e.
  list_transfer(&dst.l, &src.l, &src.nodes[3]);
  EXPECT_EQ(tags(&src.l), "a");
  EXPECT_EQ(tags(&dst.l), "zbcde");
  list_transfer(&dst.l, &src.l, list_first(&src.l));
  EXPECT_TRUE(list_isempty(&src.l));
  EXPECT_EQ(list_count(&dst.l), 6u);
  EXPECT_EQ(list_verify(&src.l), 1);
  EXPECT_EQ(list_verify(&dst.l), 1);
  // Null ends are accepted too, here with a source that is already empty.
  list_extract(&dst.l, &src.l, nullptr, nullptr);
}

// Unlinks the node it is given, so list_process must fetch the successor before making the call.
void delete_each(list *l, lnode *n, void *ctx) {
  list_delete(l, n);
  ++*static_cast<int *>(ctx);
}

TEST(LinkedList, ProcessMayDeleteEveryNode) {
  Fixture f({{1, 'a'}, {2, 'b'}, {3, 'c'}});
  int visited = 0;
  list_process(&f.l, &visited, delete_each);
  EXPECT_EQ(visited, 3);
  EXPECT_TRUE(list_isempty(&f.l));
}

TEST(LinkedList, NodePools) {
  lnode_pool *pool = lnode_pool_create(1);
  ASSERT_NE(pool, nullptr);
  int x = 0;
  lnode *n = lnode_borrow(pool, &x);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(lnode_get(n), &x);
  EXPECT_FALSE(lnode_is_in_a_list(n));
  EXPECT_TRUE(lnode_pool_isempty(pool));
  // An exhausted pool answers with null and does not allocate further nodes.
  EXPECT_EQ(lnode_borrow(pool, nullptr), nullptr);
  lnode_return(pool, n);
  EXPECT_FALSE(lnode_pool_isempty(pool));
  // The pool holds a single node, so the one just returned is the only one it can lend.
  EXPECT_EQ(lnode_borrow(pool, nullptr), n);
  lnode stranger;
  lnode_init(&stranger, nullptr);
  EXPECT_EQ(lnode_pool_isfrom(pool, &stranger), 0);
  EXPECT_EQ(lnode_pool_isfrom(pool, n), 1);
  lnode_return(pool, n);
  lnode_pool_destroy(pool);

  // A pool over caller storage: free nodes count as in a list until borrowed;
  // list_return_nodes gives every node back.
  lnode storage[3];
  lnode_pool p;
  lnode_pool_init(&p, storage, 3);
  for (auto &s : storage) EXPECT_TRUE(lnode_is_in_a_list(&s));
  list l;
  list_init(&l, kNoLimit);
  for (int i = 0; i < 3; ++i) list_append(&l, lnode_borrow(&p, nullptr));
  EXPECT_TRUE(lnode_pool_isempty(&p));
  list_return_nodes(&l, &p);
  EXPECT_TRUE(list_isempty(&l));
  // Borrowing until null counts the free nodes; three shows that none was lost on the way back.
  int got = 0;
  while (lnode_borrow(&p, nullptr)) ++got;
  EXPECT_EQ(got, 3);
}

// The second append breaks the rule that a node must be unlinked before insertion, since n still
// belongs to a.
void insert_linked_node() {
  list a;
  list b;
  list_init(&a, kNoLimit);
  list_init(&b, kNoLimit);
  lnode n;
  lnode_init(&n, nullptr);
  list_append(&a, &n);
  list_append(&b, &n);
}

// The limit of 1 is reached by the first append, so the second fails the count check.
void overfill() {
  list a;
  list_init(&a, 1);
  lnode n1, n2;
  list_append(&a, lnode_init(&n1, nullptr));
  list_append(&a, lnode_init(&n2, nullptr));
}

TEST(LinkedListDeathTest, PreconditionViolationsAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The patterns match part of the text of the failed assertion, so rewording those conditions
  // means changing them here too.
  EXPECT_DEATH(insert_linked_node(), "lnode_is_in_a_list");
  EXPECT_DEATH(overfill(), "list_nodecount < l->list_maxcount");
}

}  // namespace
