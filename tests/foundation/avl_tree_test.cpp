/*
 * Drives a threaded AVL tree through its C-style interface and checks its links from outside.
 * new_tree hands the tree five item callbacks, of which make_item and free_item keep live_items
 * equal to the number of stored copies, so a leak or a double release shows up as a wrong count.
 * Tests change a tree, run tree_is_valid from the head node that tavl_reset returns, and compare
 * walks with expected keys. The counters and failure switches are globals shared by the tests, so
 * a test has to destroy its tree and clear fail_make before it ends.
 */
#include "foundation/avl_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace {

// Items are {key, payload} pairs; the tree stores heap copies.
struct Item {
  int key;
  int payload;
};

int live_items = 0;
bool fail_make = false;

// Relational tests are used because x - y could overflow for keys far apart.
int cmp_key(const void *a, const void *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
// The key lies inside the item, so it lives as long as the item and needs no release.
const void *key_of(const void *item) { return &static_cast<const Item *>(item)->key; }
void *make_item(const void *item) {
  // Refusing before the increment keeps live_items right when a copy fails.
  if (fail_make) return nullptr;
  ++live_items;
  Item *c = static_cast<Item *>(std::malloc(sizeof(Item)));
  *c = *static_cast<const Item *>(item);
  return c;
}
void free_item(void *item) {
  --live_items;
  std::free(item);
}
// Fills storage the caller owns, so live_items does not change here.
void *copy_item(void *dest, const void *item) {
  *static_cast<Item *>(dest) = *static_cast<const Item *>(item);
  return dest;
}

tavl *new_tree() {
  return tavl_init(cmp_key, key_of, make_item, free_item, copy_item, std::malloc, std::free);
}

int key_at(const tavl_node *n) { return static_cast<const Item *>(n->item)->key; }

// Height of the subtree at p; checks balances, key order and threads.
// inorder collects the nodes in order.
int check_subtree(const tavl_node *p, std::vector<const tavl_node *> &inorder, bool *ok) {
  // A side with a clear flag counts as height 0. Its pointer is then a thread to another node, and
  // recursing through it would leave the subtree.
  int hl = 0, hr = 0;
  if (p->lflag) hl = check_subtree(p->left, inorder, ok);
  inorder.push_back(p);
  if (p->rflag) hr = check_subtree(p->right, inorder, ok);
  // Balance is left height minus right height, so a node with only a right leaf has 0 - 1 = -1. ok
  // is only ever cleared, so one bad node fails the whole check.
  if (p->balance != hl - hr || p->balance < -1 || p->balance > 1) *ok = false;
  return 1 + std::max(hl, hr);
}

// Full structural check: AVL balances, ascending keys, every thread pointing
// to the in-order neighbour (the head at both ends).
::testing::AssertionResult tree_is_valid(tavl *t) {
  tavl_node *head = tavl_reset(t);
  // The head's right link must point to itself, while the real root hangs on head->left.
  if (head->right != head || !head->rflag) return ::testing::AssertionFailure() << "head links";
  std::vector<const tavl_node *> in;
  bool ok = true;
  if (head->lflag) check_subtree(head->left, in, &ok);
  if (!ok) return ::testing::AssertionFailure() << "balance";
  if (static_cast<int>(in.size()) != tavl_get_weight(t))
    return ::testing::AssertionFailure() << "weight " << tavl_get_weight(t) << " vs " << in.size();
  for (size_t i = 0; i < in.size(); ++i) {
    // Using >= rejects duplicate keys as well as descending ones.
    if (i > 0 && key_at(in[i - 1]) >= key_at(in[i]))
      return ::testing::AssertionFailure() << "order";
    // With keys 1, 2, 3, a left thread at 1 and a right thread at 3 both lead to the head.
    const tavl_node *pred = i > 0 ? in[i - 1] : head;
    const tavl_node *succ = i + 1 < in.size() ? in[i + 1] : head;
    if (!in[i]->lflag && in[i]->left != pred)
      return ::testing::AssertionFailure() << "left thread of " << key_at(in[i]);
    if (!in[i]->rflag && in[i]->right != succ)
      return ::testing::AssertionFailure() << "right thread of " << key_at(in[i]);
  }
  return ::testing::AssertionSuccess();
}

std::vector<int> walk_forward(tavl *t) {
  std::vector<int> out;
  for (tavl_node *n = tavl_succ(tavl_reset(t)); n; n = tavl_succ(n)) out.push_back(key_at(n));
  return out;
}

std::vector<int> walk_backward(tavl *t) {
  std::vector<int> out;
  for (tavl_node *n = tavl_pred(tavl_reset(t)); n; n = tavl_pred(n)) out.push_back(key_at(n));
  return out;
}

TEST(AvlTree, EmptyTree) {
  tavl *t = new_tree();
  ASSERT_NE(t, nullptr);
  int k = 1;
  EXPECT_EQ(tavl_succ(tavl_reset(t)), nullptr);
  EXPECT_EQ(tavl_pred(tavl_reset(t)), nullptr);
  EXPECT_EQ(tavl_find(t, &k), nullptr);
  EXPECT_EQ(tavl_delete(t, &k), 0);
  EXPECT_EQ(tavl_succ(nullptr), nullptr);
  EXPECT_EQ(tavl_pred(nullptr), nullptr);
  tavl_destroy(t);
}

TEST(AvlTree, AscendingInsertsGiveAPerfectTree) {
  tavl *t = new_tree();
  // Without rebalancing, ascending keys would form a chain of seven nodes instead of three levels.
  for (int k = 1; k <= 7; ++k) {
    Item it{k, 10 * k};
    ASSERT_NE(tavl_insert(t, &it, 0), nullptr);
  }
  EXPECT_TRUE(tree_is_valid(t));
  tavl_node *root = tavl_reset(t)->left;
  EXPECT_EQ(key_at(root), 4);
  EXPECT_EQ(key_at(root->left), 2);
  EXPECT_EQ(key_at(root->right), 6);
  for (const tavl_node *n : {root->left, root->right}) {
    EXPECT_TRUE(n->lflag && n->rflag);
    EXPECT_FALSE(n->left->lflag || n->left->rflag);  // leaves at depth 3
  }
  EXPECT_EQ(walk_forward(t), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(walk_backward(t), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
  tavl_destroy(t);
  EXPECT_EQ(live_items, 0);
}

TEST(AvlTree, ExistingKeyIsKeptOrReplaced) {
  tavl *t = new_tree();
  Item a{5, 1}, b{5, 2};
  tavl_node *n = tavl_insert(t, &a, 0);
  // The last argument picks the policy for an existing key: 0 keeps payload 1, and 1 stores
  // payload 2 in the same node.
  EXPECT_EQ(tavl_insert(t, &b, 0), n);
  Item out{};
  tavl_getdata(t, n, &out);
  EXPECT_EQ(out.payload, 1);
  EXPECT_EQ(tavl_insert(t, &b, 1), n);
  tavl_getdata(t, n, &out);
  EXPECT_EQ(out.payload, 2);
  EXPECT_EQ(tavl_get_weight(t), 1);
  EXPECT_EQ(live_items, 1);

  // A failing item copy leaves everything as it was.
  fail_make = true;
  // Key 5 is present and key 6 is new, so both the replacing and the adding path meet a failed
  // copy.
  Item c{5, 3}, d{6, 0};
  EXPECT_EQ(tavl_insert(t, &c, 1), nullptr);
  EXPECT_EQ(tavl_insert(t, &d, 0), nullptr);
  EXPECT_EQ(tavl_setdata(t, n, &c), 1);
  fail_make = false;
  tavl_getdata(t, n, &out);
  EXPECT_EQ(out.payload, 2);
  EXPECT_EQ(tavl_get_weight(t), 1);
  EXPECT_TRUE(tree_is_valid(t));

  Item other{9, 0};
  // Status 2 means the node cannot take the item, because the key differs or the node is the head.
  EXPECT_EQ(tavl_setdata(t, n, &other), 2);
  EXPECT_EQ(tavl_setdata(t, tavl_reset(t), &c), 2);
  EXPECT_EQ(tavl_setdata(t, n, &c), 0);
  tavl_getdata(t, n, &out);
  EXPECT_EQ(out.payload, 3);
  tavl_destroy(t);
  EXPECT_EQ(live_items, 0);
}

TEST(AvlTree, DeletingRootMovesSuccessorItemIntoIt) {
  tavl *t = new_tree();
  for (int k : {1, 2, 3}) {
    Item it{k, 0};
    tavl_insert(t, &it, 0);
  }
  tavl_node *root = tavl_reset(t)->left;
  ASSERT_EQ(key_at(root), 2);
  int k2 = 2;
  EXPECT_EQ(tavl_delete(t, &k2), 1);
  EXPECT_EQ(tavl_get_weight(t), 2);
  EXPECT_EQ(walk_forward(t), (std::vector<int>{1, 3}));
  // The node survives while its item changes from key 2 to key 3, so a held node pointer can show
  // another key after a delete.
  EXPECT_EQ(tavl_reset(t)->left, root);
  EXPECT_EQ(key_at(root), 3);
  EXPECT_TRUE(tree_is_valid(t));
  EXPECT_EQ(tavl_delete(t, &k2), 0);
  tavl_destroy(t);
}

// Randomized inserts and deletes checked against std::set after every step.
TEST(AvlTree, RandomOperationsMatchStdSet) {
  std::mt19937 rng(2024);
  tavl *t = new_tree();
  std::set<int> ref;
  for (int step = 0; step < 6000; ++step) {
    const int range = step < 3000 ? 400 : 60;  // later steps empty the tree more often
    int k = static_cast<int>(rng() % range);
    if (rng() % 2) {
      Item it{k, step};
      // With 0 a duplicate returns the existing node, matching std::set, which also ignores it.
      tavl_node *n = tavl_insert(t, &it, 0);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(key_at(n), k);
      ref.insert(k);
    } else {
      EXPECT_EQ(tavl_delete(t, &k), ref.erase(k) ? 1 : 0);
    }
    ASSERT_TRUE(tree_is_valid(t)) << "step " << step;
    if (step % 250 == 0) {
      ASSERT_EQ(walk_forward(t), std::vector<int>(ref.begin(), ref.end()));
      ASSERT_EQ(walk_backward(t), std::vector<int>(ref.rbegin(), ref.rend()));
      for (int probe = 0; probe < range; ++probe)
        ASSERT_EQ(tavl_find(t, &probe) != nullptr, ref.count(probe) == 1);
    }
  }
  EXPECT_EQ(live_items, static_cast<int>(ref.size()));
  tavl_delete_all(t);
  EXPECT_EQ(tavl_get_weight(t), 0);
  EXPECT_EQ(live_items, 0);
  EXPECT_EQ(tavl_succ(tavl_reset(t)), nullptr);
  Item again{3, 0};
  EXPECT_NE(tavl_insert(t, &again, 0), nullptr);
  EXPECT_TRUE(tree_is_valid(t));
  tavl_destroy(t);
  EXPECT_EQ(live_items, 0);
}

int allocs_left = 0;
// Once the budget is spent the counter goes negative and requests keep failing.
void *limited_alloc(size_t n) { return allocs_left-- > 0 ? std::malloc(n) : nullptr; }

TEST(AvlTree, AllocationFailures) {
  allocs_left = 1;  // the record but not the head
  EXPECT_EQ(tavl_init(cmp_key, key_of, make_item, free_item, copy_item, limited_alloc, std::free),
            nullptr);
  // Covers the record, the head and one node. Items use std::malloc in make_item and take nothing
  // from this budget.
  allocs_left = 3;
  tavl *t = tavl_init(cmp_key, key_of, make_item, free_item, copy_item, limited_alloc, std::free);
  ASSERT_NE(t, nullptr);
  Item a{1, 0}, b{2, 0};
  EXPECT_NE(tavl_insert(t, &a, 0), nullptr);
  EXPECT_EQ(tavl_insert(t, &b, 0), nullptr);  // no memory for the node
  EXPECT_EQ(tavl_get_weight(t), 1);
  EXPECT_EQ(live_items, 1);
  EXPECT_TRUE(tree_is_valid(t));
  tavl_destroy(t);
  EXPECT_EQ(live_items, 0);
}

}  // namespace
