// The node cut rounds start with a heuristic try on the node's point when
// the enumeration mode is 2 or 4: rounding when 15 or more integer columns
// are fractional, the binary enumeration when fewer are (all-integer
// model). Modes 0, 1 and 3 leave the node's point to the rounds alone.
// The heuristic slot of every re-solved round at a tree node makes the same
// try in modes 2 and 4, the enumeration filing its cuts in mode 4 only.
#include <gtest/gtest.h>

#include <vector>

#include "mip/cuts/cut_loop.h"
#include "mip_cuts/cut_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class TreeHeurTest : public CutTest {};

// n binaries in pairs x_2i + x_2i+1 <= 1, the objective maximising
// their weighted sum.
DenseMip pairs_model(int n) {
  std::vector<DenseRow> rows;
  for (int i = 0; i + 1 < n; i += 2) {
    std::vector<double> a(n, 0.0);
    a[i] = a[i + 1] = 1;
    rows.push_back({a, 'L', 1});
  }
  std::vector<double> cost(n);
  for (int j = 0; j < n; ++j) cost[j] = 1 + 0.1 * j;
  return make_dense_mip(n, 0, 1, rows, cost, -1);
}

TEST_F(TreeHeurTest, NodeRoundsOrEnumeratesByTheModeAndTheFractionalCount) {
  struct {
    int n;     // binaries, all at 0.5 in the node's point
    int mode;  // enumeration mode
    bool incumbent;
  } cases[] = {
      {16, 4, true},  {16, 2, true},  {16, 0, false}, {16, 1, false}, {16, 3, false},
      {6, 4, true},   {6, 2, true},   {6, 0, false},  {6, 3, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " mode " << c.mode);
    load(pairs_model(c.n), std::string(c.n, 'B'));
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_LT(b_.bnb_status, 3);
    b_.enum_heumode = c.mode;
    b_.own_rhs = 3;
    for (int j = 0; j < c.n; ++j) b_.relax.x[j] = 0.5;
    int added = 0, reserve = 0, err = 0, st = 2;
    bnb_add_cuts_tree(&b_, &added, &reserve, 100, 0, 0, 0, &err, &st);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b_.bnb_status >= 3, c.incumbent);
    if (b_.bnb_status >= 3) {
      // The incumbent keeps every pair row.
      for (int i = 0; i + 1 < c.n; i += 2) EXPECT_LE(b_.inc_x[i] + b_.inc_x[i + 1], 1 + 1e-9);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TreeHeurTest, TreeRoundSlotRoundsOrEnumeratesInModesTwoAndFour) {
  struct {
    int n;     // binaries, all at 0.5 in the round's point
    int mode;  // enumeration mode
    int tick;  // rounds the slot saw before (every sixth one alike at a node)
    bool incumbent;
  } cases[] = {
      {16, 4, 1, true}, {16, 2, 0, true},  {16, 0, 1, false}, {16, 1, 1, false},
      {16, 3, 0, false}, {6, 4, 0, true},  {6, 2, 1, true},   {6, 1, 1, false},
      {6, 3, 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " mode " << c.mode << " tick " << c.tick);
    load(pairs_model(c.n), std::string(c.n, 'B'));
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_LT(b_.bnb_status, 3);
    b_.enum_heumode = c.mode;
    for (int j = 0; j < c.n; ++j) b_.relax.x[j] = 0.5;
    cut_loop L{};
    cut_loop_defaults(L);
    L.ctx = &ctx_;
    L.budget = 100;
    L.heur_tick = c.tick;
    L.lp_status = 2;
    ctx_.cur_depth = 2;
    EXPECT_EQ(heuristic_slot(L), 0);
    EXPECT_EQ(L.heur_tick, c.tick + 1);
    EXPECT_EQ(b_.bnb_status >= 3, c.incumbent);
    // Mode 2 is a pure heuristic at a node: no cut leaves the budget.
    if (c.mode != 4) EXPECT_EQ(L.budget, 100);
    if (b_.bnb_status >= 3) {
      for (int i = 0; i + 1 < c.n; i += 2) EXPECT_LE(b_.inc_x[i] + b_.inc_x[i + 1], 1 + 1e-9);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test
