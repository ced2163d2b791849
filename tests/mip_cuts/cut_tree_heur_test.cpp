// The node cut rounds start with a heuristic try on the node's point when
// the enumeration mode is 2 or 4: rounding when 15 or more integer columns
// are fractional, the binary enumeration when fewer are (all-integer
// model). Modes 0, 1 and 3 leave the node's point to the rounds alone.
// The heuristic slot of every re-solved round at a tree node makes the same
// try in modes 2 and 4, the enumeration filing its cuts in mode 4 only.
#include <gtest/gtest.h>

#include <vector>

#include "mip/cuts/cut_loop.h"
#include "mip/pool/cutpool.h"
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
    if (c.mode != 4) {
      EXPECT_EQ(L.budget, 100);
    }
    if (b_.bnb_status >= 3) {
      for (int i = 0; i + 1 < c.n; i += 2) EXPECT_LE(b_.inc_x[i] + b_.inc_x[i + 1], 1 + 1e-9);
    }
    TearDown();
    SetUp();
  }
}

// The pairs model with the last column continuous in a row y <= 3 of its
// own: the slot's enumeration test counts it as an integer column turned
// continuous when the search says so.
DenseMip pairs_with_continuous(int nbin) {
  DenseMip d = pairs_model(nbin);
  std::vector<DenseRow> rows;
  for (int i = 0; i < d.m; ++i) {
    std::vector<double> a(d.a.begin() + i * d.n, d.a.begin() + (i + 1) * d.n);
    a.push_back(0);
    rows.push_back({a, d.sense[i], d.rhs[i]});
  }
  std::vector<double> y(nbin + 1, 0.0);
  y[nbin] = 1;
  rows.push_back({y, 'L', 3});
  std::vector<double> cost = d.cost;
  cost.push_back(0.1);
  DenseMip e = make_dense_mip(nbin + 1, 0, 1, rows, cost, -1);
  e.ub[nbin] = 3;
  return e;
}

// A point of the pairs model with the first `frac` columns at 0.5 and every
// later pair at (1, 0), the worse choice of the pair.
void pairs_point(double *x, int n, int frac) {
  for (int j = 0; j < n; ++j) x[j] = j < frac ? 0.5 : (j % 2 == 0 ? 1.0 : 0.0);
}

TEST_F(TreeHeurTest, NodeEnumerationFilesItsCutsInModeFourOnly) {
  // Six fractional columns: the node's enumeration fixes the rest, frees
  // some again and searches every completion. In mode 4 it runs from the
  // top and files the exclusion cut of what stayed fixed against the
  // call's budget (the rounds add nothing at cut level 0); in mode 2 it is
  // a pure heuristic. Every filed cut keeps each point better than the
  // incumbent.
  for (int mode : {4, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    load(pairs_model(16), std::string(16, 'B'));
    ASSERT_EQ(solve_relaxation(), 2);
    b_.enum_heumode = mode;
    b_.own_rhs = 3;
    pairs_point(b_.relax.x, 16, 6);
    const int pool0 = cp_num_cuts(model_);
    int added = 0, reserve = 0, err = 0, st = 2;
    const int changed = bnb_add_cuts_tree(&b_, &added, &reserve, 100, 0, 0, 0, &err, &st);
    EXPECT_EQ(err, 0);
    ASSERT_GE(b_.bnb_status, 3);
    const int filed = cp_num_cuts(model_) - pool0;
    if (mode == 4) {
      EXPECT_GT(filed, 0);
      EXPECT_EQ(added, filed);
      EXPECT_EQ(changed, 1);
    } else {
      EXPECT_EQ(filed, 0);
      EXPECT_EQ(added, 0);
    }
    const double level = -b_.best_obj;  // maximising: points must beat this
    for (const pooled_cut &p : pooled_cuts()) {
      auto keeps = oracle_keeps_cut(p.coef, p.sense, p.rhs, 1e-7);
      auto lost = oracle_lost_points(d_, [&](const std::vector<double> &x) {
        double obj = 0;
        for (int j = 0; j < d_.n; ++j) obj += d_.cost[j] * x[j];
        return keeps(x) || -obj >= level - 1e-9;
      });
      EXPECT_TRUE(lost.empty()) << "a cut loses " << lost.size() << " better points";
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TreeHeurTest, NodeCutDriverStopsAtTheStoredBasisRowLimit) {
  // The stored bases hold cut_round rows: at the last row but one the node
  // driver does nothing (not even its rounding try); one row more and it
  // works again.
  struct {
    int spare;  // rows left below the limit (-1: no limit)
    bool works;
  } cases[] = {{-1, true}, {1, false}, {0, false}, {2, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "spare " << c.spare);
    load(pairs_model(16), std::string(16, 'B'));
    ASSERT_EQ(solve_relaxation(), 2);
    b_.enum_heumode = 4;
    b_.own_rhs = 3;
    for (int j = 0; j < 16; ++j) b_.relax.x[j] = 0.5;
    b_.cut_round = c.spare < 0 ? -1 : b_.lp.m + cp_num_cuts(model_) + c.spare;
    int added = 0, reserve = 0, err = 0, st = 2;
    const int changed = bnb_add_cuts_tree(&b_, &added, &reserve, 100, 0, 0, 0, &err, &st);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b_.bnb_status >= 3, c.works);
    if (!c.works) {
      EXPECT_EQ(changed, 0);
    }
    b_.cut_round = -1;
    TearDown();
    SetUp();
  }
}

TEST_F(TreeHeurTest, RoundSlotEnumeratesOverIntegersTurnedContinuous) {
  // Six fractional binaries and one continuous column: the slot's
  // enumeration runs when that column is an integer turned continuous, as
  // on a model of binaries alone; a genuinely continuous one keeps it out
  // (fewer than 15 fractional columns: no rounding either).
  for (int dropped : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "dropped " << dropped);
    load(pairs_with_continuous(16), std::string(16, 'B') + "C");
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_LT(b_.bnb_status, 3);
    b_.ip.nint_dropped = dropped;
    b_.enum_heumode = 1;
    pairs_point(b_.relax.x, 16, 6);
    b_.relax.x[16] = 3;
    cut_loop L{};
    cut_loop_defaults(L);
    L.ctx = &ctx_;
    L.budget = 100;
    L.heur_tick = 1;
    L.lp_status = 2;
    EXPECT_EQ(heuristic_slot(L), 0);
    EXPECT_EQ(b_.bnb_status >= 3, dropped == 1);
    b_.ip.nint_dropped = 0;
    TearDown();
    SetUp();
  }
}

TEST_F(TreeHeurTest, RoundSlotTriesThePointOfANonlinearModel) {
  // The slot's tries do not depend on the model being linear: at a node in
  // mode 2 and at the root in mode 1, sixteen fractional binaries go to the
  // rounding, which finds a point.
  for (int depth : {2, 0}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    load(pairs_model(16), std::string(16, 'B'));
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_LT(b_.bnb_status, 3);
    b_.is_nlp = 1;
    b_.enum_heumode = depth > 0 ? 2 : 1;
    for (int j = 0; j < 16; ++j) b_.relax.x[j] = 0.5;
    cut_loop L{};
    cut_loop_defaults(L);
    L.ctx = &ctx_;
    L.budget = 100;
    L.heur_tick = 1;
    L.lp_status = 2;
    ctx_.cur_depth = depth;
    EXPECT_EQ(heuristic_slot(L), 0);
    EXPECT_GE(b_.bnb_status, 3);
    b_.is_nlp = 0;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test
