// Held lists of the dive. Sibling dive after a dead node: the open relative
// that branches on the dead node's column leaves the heap and becomes the
// dive node; a full dive list makes room by setting its oldest entry aside;
// relatives branching on another column, or already processed, are not
// taken. A dive that no longer pays thins the lists by bound. The dive
// list's choice: the sibling kept from the last choice goes on only when the
// comparator prefers it clearly, else it is set aside in the backtrack list,
// whose front entry at the global bound survives every reduction.
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/tree/heap.h"

namespace tarvo_test {
namespace {

class SiblingDive : public BnbTest {
 protected:
  bnbdata b{};
  int root = -1;

  void SetUp() override {
    BnbTest::SetUp();
    // x3 keeps the row from holding every column: the root's objective
    // knapsack would otherwise settle this small model before the tree.
    std::vector<DenseRow> rows = {{{2, 2, 2, 0}, 'L', 3}};
    load(make_dense_mip(4, 0, 1, rows, {-1, -1, -1, 0}));
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    plain();
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    ASSERT_EQ(bnb_solve(&b, 1), ZQERR_BRANCH_LIMIT);
    ASSERT_EQ(bnb_init_loop(&b, 0), 0);
    root = b.root_node;
    b.nlocal = 0;  // the root is being processed
    b.pool.nodes[root].flags = 0;
    b.cur_node = root;
  }
  void TearDown() override {
    bnb_unload(&b);
    BnbTest::TearDown();
  }

  // A child of `parent` bounding column `col` (kind 1 down, 2 up).
  int child(int parent, int col, int kind, bool first) {
    int c = -1;
    EXPECT_EQ(node_get_freeNode(&b.pool, &c), 0);
    node_initialize(&b.pool, c, parent, b.pool.nodes[parent].depth + 1);
    b.pool.nodes[c].mod = modification{};
    b.pool.nodes[c].mod.kind = kind;
    b.pool.nodes[c].mod.index = col;
    Node &p = b.pool.nodes[parent];
    if (first) p.child1 = c, p.flags |= NODE_CHILD1;
    else p.child2 = c, p.flags |= NODE_CHILD2;
    return c;
  }
};

TEST_F(SiblingDive, OtherSideOfTheFailedBranchLeavesTheHeapForTheDiveList) {
  const int down = child(root, 0, MOD_INT_UB, true), up = child(root, 0, MOD_INT_LB, false);
  ASSERT_EQ(heap_insert(&b.heap, up, &b.pool), 0);
  // The dive list is full: its oldest entry is set aside (no incumbent yet).
  int filler[4];
  for (int t = 0; t < 4; ++t) {
    filler[t] = child(up, 1, MOD_INT_UB, t == 0);
    b.dive[b.nlocal++] = filler[t];
    b.pool.nodes[filler[t]].flags |= NODE_IN_LIST;
  }
  b.pool.nodes[up].flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  b.cur_node = down;
  ASSERT_EQ(bnb_sibling_dive(&b, down), 0);
  EXPECT_EQ(b.dive_node, up);
  EXPECT_FALSE(b.pool.nodes[up].flags & NODE_IN_HEAP);
  EXPECT_TRUE(heap_isEmpty(&b.heap));
  ASSERT_EQ(b.nlocal, 4);
  EXPECT_EQ(b.dive[3], up);
  EXPECT_EQ(b.dive[0], filler[1]);
  ASSERT_EQ(b.nbacktrack, 1);
  EXPECT_EQ(b.backtrack[0], filler[0]);
  int load = 0;
  ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
  EXPECT_EQ(b.cur_node, up);
  EXPECT_EQ(load, 1);  // not a child of the dead node: it starts from its own basis
}

TEST_F(SiblingDive, WalksUpToTheSplitAndDownToTheSameColumn) {
  // root splits on x0; its down child split on x1 and has lost its other
  // child, so when the grandchild on x1 dies the walk goes up to the root
  // and down its other side, which branches on x0 only: nothing is taken.
  const int down = child(root, 0, MOD_INT_UB, true), up = child(root, 0, MOD_INT_LB, false);
  const int dd = child(down, 1, MOD_INT_UB, true);
  ASSERT_EQ(heap_insert(&b.heap, up, &b.pool), 0);
  b.cur_node = dd;
  ASSERT_EQ(bnb_sibling_dive(&b, dd), 0);
  EXPECT_EQ(b.dive_node, -1);
  // Below root's other side, a chain of single live children reaches x1.
  const int upd = child(up, 1, MOD_INT_UB, true);
  ASSERT_EQ(heap_find_and_remove(&b.heap, up, &b.pool), 0);
  ASSERT_EQ(heap_insert(&b.heap, upd, &b.pool), 0);
  ASSERT_EQ(bnb_sibling_dive(&b, dd), 0);
  EXPECT_EQ(b.dive_node, upd);
  // A processed relative (in no list and no heap) is not taken.
  b.dive_node = -1, b.nlocal = 0;
  b.pool.nodes[upd].flags &= static_cast<uint8_t>(~NODE_IN_LIST);
  ASSERT_EQ(bnb_sibling_dive(&b, dd), 0);
  EXPECT_EQ(b.dive_node, -1);
}

TEST_F(SiblingDive, AbandonedDiveKeepsOnlyNodesBelowItsTarget) {
  // Dive list: bounds 1, 4.5 and 9 (the last much less fractional); backtrack
  // list: bounds 2 and 6. Target T = 5 with global bound Q = 3: the dive list
  // keeps bound 1 (below T and below (Q + T) / 2 = 4) and the 9 with few
  // fractional columns; the backtrack list keeps bound 2.
  const double dive_bounds[] = {1, 4.5, 9}, back_bounds[] = {2, 6};
  int dive[3], back[2];
  for (int t = 0; t < 3; ++t) {
    dive[t] = child(root, t, MOD_INT_UB, true);
    b.pool.nodes[dive[t]].bound = dive_bounds[t];
    b.pool.nodes[dive[t]].nfrac = t == 2 ? 2 : 30;
    b.pool.nodes[dive[t]].flags |= NODE_IN_LIST;
    b.dive[b.nlocal++] = dive[t];
  }
  for (int t = 0; t < 2; ++t) {
    back[t] = child(root, 5 + t, MOD_INT_UB, false);
    b.pool.nodes[back[t]].bound = back_bounds[t];
    b.pool.nodes[back[t]].flags |= NODE_IN_LIST;
    b.backtrack[b.nbacktrack++] = back[t];
  }
  int empty = -1;
  ASSERT_EQ(bnb_thin_held_lists(&b, 5.0, 3.0, 10, &empty), 0);
  EXPECT_EQ(empty, 0);
  ASSERT_EQ(b.nlocal, 2);
  EXPECT_EQ(b.dive[0], dive[0]);
  EXPECT_EQ(b.dive[1], dive[2]);
  ASSERT_EQ(b.nbacktrack, 1);
  EXPECT_EQ(b.backtrack[0], back[0]);
  EXPECT_TRUE(b.pool.nodes[dive[1]].flags & NODE_IN_HEAP);
  EXPECT_TRUE(b.pool.nodes[back[1]].flags & NODE_IN_HEAP);
  EXPECT_FALSE(b.pool.nodes[dive[1]].flags & NODE_IN_LIST);
  // A target below every held bound empties both lists.
  ASSERT_EQ(bnb_thin_held_lists(&b, 0.0, 0.0, 0, &empty), 0);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(b.nlocal + b.nbacktrack, 0);
}

// The dive's candidate mark: a pass with both held lists empty (the next
// node comes from the heap) or with a flush asked for clears it, so that the
// mark of a finished dive never judges the next one; the first node selected
// then gives its own count, unless it is benign or the root.
TEST_F(SiblingDive, DiveMarkStartsAfreshAtEachDive) {
  const int c = child(root, 0, MOD_INT_UB, false), d = child(root, 1, MOD_INT_LB, true);
  b.pool.nodes[c].nfrac = 12;
  b.pool.nodes[d].nfrac = 7;
  b.pool.nodes[d].flags |= NODE_IN_LIST;
  b.pool.nodes[root].nfrac = 5;
  // Held lists empty: a new dive, whatever the mark was.
  EXPECT_EQ(bnb_dive_mark_pass(&b, 0, 30), -1);
  EXPECT_EQ(bnb_dive_mark_selected(&b, c, -1), 12);
  // A dive going on keeps its mark; a flush ends it.
  b.dive[b.nlocal++] = d;
  EXPECT_EQ(bnb_dive_mark_pass(&b, 0, 12), 12);
  EXPECT_EQ(bnb_dive_mark_selected(&b, d, 12), 12);
  EXPECT_EQ(bnb_dive_mark_pass(&b, 1, 12), -1);
  // Neither the root, a benign node nor a node without a count sets it.
  EXPECT_EQ(bnb_dive_mark_selected(&b, root, -1), -1);
  b.pool.nodes[c].flags |= NODE_BENIGN;
  EXPECT_EQ(bnb_dive_mark_selected(&b, c, -1), -1);
  b.pool.nodes[d].nfrac = 0;
  EXPECT_EQ(bnb_dive_mark_selected(&b, d, -1), -1);
}

// The dive list holds the sibling kept from the last choice (c0) and the two
// children just made (c1, c2); no incumbent, best-bound order.
class DiveChoice : public SiblingDive {
 protected:
  int held(int parent, int col, double bound) {
    const int c = child(parent, col, MOD_INT_UB, true);
    b.pool.nodes[c].bound = bound;
    b.pool.nodes[c].nfrac = 4;
    b.pool.nodes[c].flags |= NODE_IN_LIST;
    return c;
  }
};

TEST_F(DiveChoice, KeptSiblingGoesOnOnlyWhenClearlyBetter) {
  struct Case {
    double b0, b1, b2;
    int picked;                  // 0, 1 or 2: the child selected
    std::vector<int> backtrack;  // children set aside, in order
    std::vector<int> dive;       // children left in the dive list
  };
  const Case cases[] = {
      {10, 12, 12, 0, {1, 2}, {}},    // c0 clearly best: the two children wait
      {10, 10.005, 11, 1, {0}, {2}},  // within 0.1%: c0 waits, the better child goes on
      {12, 11, 10.5, 2, {0}, {1}},    // c0 not preferred
  };
  for (const Case &c : cases) {
    b.nlocal = b.nbacktrack = 0;
    b.dive_node = -1;
    b.bnb_status = 0;
    b.cutoff = 1e30;
    const int nodes[3] = {held(root, 0, c.b0), held(root, 1, c.b1), held(root, 2, c.b2)};
    for (int n : nodes) b.dive[b.nlocal++] = n;
    b.cur_node = nodes[1];
    int load = -1;
    ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
    EXPECT_EQ(b.cur_node, nodes[c.picked]) << c.b0 << " " << c.b1 << " " << c.b2;
    EXPECT_FALSE(b.pool.nodes[b.cur_node].flags & NODE_IN_LIST);
    ASSERT_EQ(b.nbacktrack, static_cast<int>(c.backtrack.size())) << c.b0;
    for (size_t t = 0; t < c.backtrack.size(); ++t) {
      EXPECT_EQ(b.backtrack[t], nodes[c.backtrack[t]]) << c.b0 << " " << t;
      EXPECT_TRUE(b.pool.nodes[b.backtrack[t]].flags & NODE_IN_LIST);
    }
    ASSERT_EQ(b.nlocal, static_cast<int>(c.dive.size())) << c.b0;
    for (size_t t = 0; t < c.dive.size(); ++t) EXPECT_EQ(b.dive[t], nodes[c.dive[t]]);
    EXPECT_EQ(b.dive_node, -1);
    EXPECT_TRUE(heap_isEmpty(&b.heap));
  }
}

TEST_F(DiveChoice, FrontEntryAtTheGlobalBoundSurvivesReductions) {
  struct Case {
    double front;           // bound of the oldest entry
    int keep;               // entries about to be added
    std::vector<int> left;  // entries left, by age (0 oldest)
  };
  b.best_bound = 5;
  const Case cases[] = {
      {5, 2, {0}},
      {5 + 1e-6, 1, {3}},
      {5 + 1e-6, 2, {}},
      {5, 1, {0, 3}},
  };
  for (const Case &c : cases) {
    while (!heap_isEmpty(&b.heap)) {
      int x;
      ASSERT_EQ(heap_extractBest(&b.heap, &x, &b.pool), 0);
    }
    b.nbacktrack = 0;
    int nodes[4];
    for (int t = 0; t < 4; ++t) {
      nodes[t] = held(root, t, t == 0 ? c.front : 6 + t);
      b.backtrack[b.nbacktrack++] = nodes[t];
    }
    ASSERT_EQ(reduce_backtrac_pool(&b, c.keep), 0);
    ASSERT_EQ(b.nbacktrack, static_cast<int>(c.left.size())) << c.front << " " << c.keep;
    for (size_t t = 0; t < c.left.size(); ++t) EXPECT_EQ(b.backtrack[t], nodes[c.left[t]]);
    EXPECT_EQ(b.heap.count, 4 - static_cast<int>(c.left.size()));
  }
  // A dive node held in neither list is passed over: the backtrack list's
  // newest entry is taken instead, from its own basis.
  b.nlocal = 0;
  b.dive_node = child(root, 3, MOD_INT_LB, false);
  const int newest = b.backtrack[b.nbacktrack - 1];
  int load = 0;
  ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
  EXPECT_EQ(b.cur_node, newest);
  EXPECT_EQ(load, 1);
  EXPECT_EQ(b.dive_node, -1);
}

// The dive length counts the node taken from the backtrack list or the heap
// as the dive's first: the tests that look at the first node of a dive (and
// at every so many of its nodes) see that node, and a node taken from the
// dive list lengthens the dive by one.
TEST_F(DiveChoice, APickOutsideTheDiveListStartsADiveOfLengthOne) {
  b.dive_length = 7;
  const int waiting = held(root, 0, 3);
  b.backtrack[b.nbacktrack++] = waiting;
  int load = 0;
  ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
  EXPECT_EQ(b.cur_node, waiting);
  EXPECT_EQ(b.dive_length, 1);
  const int from_heap = held(root, 1, 4);
  b.pool.nodes[from_heap].flags &= static_cast<uint8_t>(~NODE_IN_LIST);
  ASSERT_EQ(heap_insert(&b.heap, from_heap, &b.pool), 0);
  b.dive_length = 5;
  ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
  EXPECT_EQ(b.cur_node, from_heap);
  EXPECT_EQ(b.dive_length, 1);
  const int next = held(from_heap, 2, 4.5);
  b.dive[b.nlocal++] = next;
  ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
  EXPECT_EQ(b.cur_node, next);
  EXPECT_EQ(b.dive_length, 2);
}

// The basis a selected node starts from: one without a stored basis goes on
// from the basis the last solve left in place, the root from the basis in
// the working model; every other node loads its stored basis.
TEST_F(DiveChoice, SelectedNodeLoadsItsBasisUnlessTheWorkingBasisGoesOn) {
  struct Case {
    uint32_t entry;
    bool stored;  // the node has a stored basis
    int load;
    uint32_t state;
  };
  const Case cases[] = {{START_IN_PLACE, false, 0, START_USABLE},
                        {START_IN_PLACE, true, 1, START_NONE},
                        {START_NONE, false, 1, START_NONE},
                        {START_USABLE, false, 1, START_NONE},
                        {START_CUT_BACK, false, 1, START_NONE}};
  for (const Case &c : cases) {
    const int waiting = held(root, 0, 3);
    b.pool.nodes[waiting].basis = c.stored ? 0 : -1;
    b.dive_node = waiting;
    b.dive[b.nlocal++] = waiting;
    b.start_state = c.entry;
    int load = -1;
    ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
    ASSERT_EQ(b.cur_node, waiting);
    EXPECT_EQ(load, c.load) << c.entry << " " << c.stored;
    EXPECT_EQ(b.start_state, c.state) << c.entry << " " << c.stored;
    b.pool.nodes[waiting].basis = -1;
  }
  // The root from the heap, with a basis installed, usable or in place,
  // goes on from the working model's basis; after a cut-back it loads.
  for (uint32_t entry : {START_INSTALLED, START_USABLE, START_IN_PLACE, START_CUT_BACK}) {
    b.nlocal = 0;
    b.nbacktrack = 0;
    b.pool.nodes[root].flags = 0;
    b.pool.nodes[root].basis = 0;
    ASSERT_EQ(heap_insert(&b.heap, root, &b.pool), 0);
    b.start_state = entry;
    int load = -1;
    ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
    ASSERT_EQ(b.cur_node, root);
    EXPECT_EQ(load, entry == START_CUT_BACK ? 1 : 0) << entry;
    EXPECT_EQ(b.start_state, entry == START_CUT_BACK ? START_NONE : START_USABLE) << entry;
    b.pool.nodes[root].basis = -1;
  }
}

// Above MIP print level 10 every choice is traced in the model log, and so
// is a selection that finds no node at all; below it nothing is written.
TEST_F(DiveChoice, ChoicesAreTracedAboveMipPrintLevelTen) {
  std::string log;
  ZQsetModelLogfunc(model_, collect_log, &log);
  for (int level : {10, 11}) {
    log.clear();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, level);
    const int waiting = held(root, 4, 3);
    b.pool.nodes[waiting].depth = 6;
    b.pool.nodes[waiting].basis = 0;
    b.backtrack[b.nbacktrack++] = waiting;
    int load = -1;
    ASSERT_EQ(bnb_selectNode(&b, 0, &load), 0);
    ASSERT_EQ(b.cur_node, waiting);
    b.pool.nodes[waiting].basis = -1;
    ASSERT_TRUE(bnb_tree_empty(&b));
    EXPECT_EQ(bnb_selectNode(&b, 0, &load), ZQERR_OUT_OF_MEMORY);
    if (level == 10) {
      EXPECT_EQ(log, "");
      continue;
    }
    const std::string picked =
        "\nSelected next node (" + std::to_string(waiting) + "), var:4, depth:6, load_basic:1";
    EXPECT_EQ(log, picked + "\nFailed to selected next node (-1), err:2001");
  }
  ZQsetModelLogfunc(model_, nullptr, nullptr);
}

}  // namespace
}  // namespace tarvo_test
