// Steps of the root flow seen from inside a running search: the root
// point's integral block parts are filed before the block trees open, the
// MIP block carries the cut-phase mark while the root cut rounds run, and
// the linking columns are looked for before the root relaxation and
// enumerated over with the root's tightening, before the cut rounds.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/tighten/tighten.h"

namespace tarvo_test {
namespace {

// What a log callback saw of the running search.
struct watch {
  bnbdata *b = nullptr;
  ZQmodel *model = nullptr;
  int block1_at_begin = -1;  // state of block 1 when the block search began
  double block1_part = 0;    // and its part's objective
  int cut_phase_lines = 0;   // log lines written while the cut-phase mark was set
  int nlink_at_root = -1;    // linking columns known when the root relaxation began
  std::string log;
};

int watch_log(ZQmodel *, const char *line, void *data) {
  watch &w = *static_cast<watch *>(data);
  const std::string s(line);
  w.log += s;
  if (s.find("Block search over") != std::string::npos && w.b->tree_status)
    w.block1_at_begin = w.b->tree_status[1], w.block1_part = w.b->tree_best_obj[1];
  if (w.model->mipsol && w.model->mipsol->in_cut_phase) ++w.cut_phase_lines;
  if (s.find("BEGIN ROOT OPTIMIZATION") != std::string::npos) w.nlink_at_root = w.b->nlink;
  return 0;
}

class RootFlowTest : public BnbTest {
 protected:
  watch w_;
  void watch_from(bnbdata &b) {
    w_.b = &b, w_.model = model_;
    ZQsetModelLogfunc(model_, watch_log, &w_);
  }
  void TearDown() override {
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    BnbTest::TearDown();
  }
  // A new model for the next trial: the top solved by the dual, no pump and
  // no rounding before the root.
  // A new model with the search settings of these tests (the pump off
  // unless asked for).
  void fresh_model(bool pump_off = true) {
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    if (pump_off) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
  }
};

TEST_F(RootFlowTest, RootPointsIntegralBlockPartIsFiledBeforeTheBlockTreesOpen) {
  // Block {x0, x1, x2}: max x0 + x1 + x2 with 2(x0 + x1 + x2) <= 3, fractional
  // at the root. Block {x3, x4}: min x3 + 2 x4 with x3 + x4 >= 1, integral at
  // the root (x3 = 1). The optimum is -1 + 1 = 0.
  DenseMip d = make_dense_mip(
      5, 0, 1, {{{2, 2, 2, 0, 0}, 'L', 3}, {{0, 0, 0, 1, 1}, 'G', 1}}, {-1, -1, -1, 1, 2});
  load(d);
  plain();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);  // no fast enumeration
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
  const bnb_run r = run(0, false, [&](bnbdata &b) {
    watch_from(b);
    const int map[] = {1, 1, 1, 2, 2};
    const unsigned char has_int[] = {0, 1, 1};
    ASSERT_EQ(bnb_block_mode_setup(&b, map, has_int, 2), 0);
    ASSERT_EQ(b.ntrees, 2);
  });
  ASSERT_EQ(r.rc, 0) << w_.log;
  // The second block's root part (x3 = 1, share 1) was filed before the
  // search of the first block began; a rounding at the root status check
  // filed the worse part x3 = x4 = 1 (share 3) before it.
  EXPECT_EQ(w_.block1_at_begin, 3) << w_.log;
  EXPECT_DOUBLE_EQ(w_.block1_part, 1) << w_.log;
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, *oracle_optimum(d), 1e-9) << w_.log;
  EXPECT_TRUE(oracle_feasible(d, r.x, 1e-9));
}

// Random knapsacks of 14 binaries in two rows: most roots are cut by the
// rounds, and the cut report is written during the phase.
DenseMip two_knapsacks(std::mt19937 &gen) {
  constexpr int n = 14;
  std::uniform_int_distribution<int> w(3, 40), c(1, 50);
  std::vector<DenseRow> rows;
  for (int r = 0; r < 2; ++r) {
    std::vector<double> a(n);
    double sum = 0;
    for (double &v : a) sum += (v = w(gen));
    rows.push_back({a, 'L', std::floor(sum / 3)});
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = -c(gen);
  return make_dense_mip(n, 0, 1, rows, cost);
}

TEST_F(RootFlowTest, MipBlockIsMarkedWhileTheRootCutRoundsRun) {
  std::mt19937 gen(20270101);
  int with_cuts = 0;
  for (int trial = 0; trial < 12; ++trial) {
    fresh_model();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    const DenseMip d = two_knapsacks(gen);
    load(d);
    w_ = watch{};
    const bnb_run r = run(3, false, [&](bnbdata &b) { watch_from(b); });
    ASSERT_EQ(r.rc, 0) << "trial " << trial;
    int cuts = 0;
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &cuts);
    if (cuts > 0) {
      ++with_cuts;
      EXPECT_GT(w_.cut_phase_lines, 0) << "trial " << trial << w_.log;
    }
    // the mark goes with the phase
    EXPECT_EQ(model_->mipsol->in_cut_phase, 0) << "trial " << trial;
    EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << "trial " << trial;
    EXPECT_NEAR(r.obj, *oracle_optimum(d), 1e-9) << "trial " << trial;
  }
  EXPECT_GE(with_cuts, 3);
}

// Random knapsacks under a loose tolerance: the cut rounds' bound or their
// heuristics' incumbent closes the gap at the root. Such a search ends as
// done at the rounds, not as stopped by the user's tolerance afterwards, and
// the bound it reports is one the proof reached.
TEST_F(RootFlowTest, CutRoundsThatCloseTheGapSettleTheSearch) {
  std::mt19937 gen(20270102);
  constexpr double kTol = 0.02;
  int settled_at_rounds = 0;
  for (int trial = 0; trial < 16; ++trial) {
    fresh_model();
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_RELOPTTOL, kTol);
    const DenseMip d = two_knapsacks(gen);
    load(d);
    w_ = watch{};
    const bnb_run r = run(3, false, [&](bnbdata &b) { watch_from(b); });
    ASSERT_EQ(r.rc, 0) << "trial " << trial;
    const double opt = *oracle_optimum(d);
    ASSERT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << "trial " << trial << w_.log;
    EXPECT_LE(r.obj - opt, kTol * (std::fabs(r.obj) + 1)) << "trial " << trial;
    EXPECT_LE(r.bound, opt + 1e-9) << "trial " << trial;
    EXPECT_TRUE(oracle_feasible(d, r.x, 1e-9)) << "trial " << trial;
    EXPECT_EQ(w_.log.find("User optimality tolerance satisfied"), std::string::npos)
        << "trial " << trial << w_.log;
    if (w_.cut_phase_lines > 0 && r.branches == 0) ++settled_at_rounds;
  }
  EXPECT_GE(settled_at_rounds, 3);
}

// One knapsack row over n binaries (a general integer in place of the
// last one when general is set), fractional at the root, and a second row
// x_0 + ... + x_{n-1} + ratio y <= ratio + n - 1 whose coefficients span
// `ratio` when it exceeds 1: y (the last column, in [0, 1] at cost -1) is
// to be made continuous, so no coefficient reduction narrows the span, and
// y = 1 in every optimum (the first row already keeps one x at 0), so as an
// integer y the oracle meets the same optimum.
DenseMip small_knapsack(int n, bool general, double ratio) {
  const bool wide = ratio > 1;
  const size_t N = static_cast<size_t>(n) + (wide ? 1 : 0);
  std::vector<double> a(N, 0.0), b(N, 1.0), c(N, 0.0);
  double sum = 0;
  for (int j = 0; j < n; ++j) sum += (a[static_cast<size_t>(j)] = 3 + 2 * j);
  for (int j = 0; j < n; ++j) c[static_cast<size_t>(j)] = -(4 + 3 * j + (j % 2));
  if (wide) b[N - 1] = ratio, c[N - 1] = -1;
  DenseMip d = make_dense_mip(static_cast<int>(N), 0, 1,
                              {{a, 'L', std::floor(sum / 2) + 0.5}, {b, 'L', (wide ? ratio - 1 : 0) + n}},
                              c);
  if (general) d.ub[static_cast<size_t>(n - 1)] = 3, d.cost[static_cast<size_t>(n - 1)] = -1;
  return d;
}

TEST_F(RootFlowTest, CutLevelsFollowTheModelsSize) {
  struct row {
    int n;
    bool general;
    double ratio;
    bool cuts, flow_covers;
    int heulevel;  // -1: as loaded
  };
  const row table[] = {
      {4, false, 1, false, false, 1},  // fewer than five binaries: no cuts, light heuristics
      {5, false, 1, false, false, -1},  // five binaries: no cuts
      {5, true, 1, true, true, -1},     // a general integer among five: cuts
      {6, false, 1, true, true, -1},    // six binaries: cuts
      {8, false, 1e8, true, false, -1},  // a row spanning eight orders: no flow covers
      {8, false, 1e6, true, true, -1},   // six orders: flow covers stay
  };
  for (const row &t : table) {
    fresh_model();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    const DenseMip d = small_knapsack(t.n, t.general, t.ratio);
    load(d);
    if (d.n > t.n) ASSERT_EQ(ZQmodifyVariableType(model_, 1, &t.n, "C"), 0);
    int top0 = 0, tree0 = 0, top = -1, tree = -1, heu = -1;
    // The levels the driver chose, read once the search is over.
    const bnb_run r = run(0, false, [&](bnbdata &b) { top0 = b.cutlevel_top, tree0 = b.cutlevel_tree; },
                          [&](bnbdata &b) {
                            top = b.cutlevel_top, tree = b.cutlevel_tree, heu = b.heulevel;
                          });
    const std::string what = "n " + std::to_string(t.n) + (t.general ? " general" : "") +
                             " ratio " + std::to_string(t.ratio);
    ASSERT_EQ(r.rc, 0) << what;
    ASSERT_NE(top0 & 0x4, 0) << what;
    EXPECT_EQ(top != 0, t.cuts) << what;
    EXPECT_EQ(tree != 0, t.cuts && tree0 != 0) << what;
    if (t.cuts) EXPECT_EQ((top & 0x4) != 0, t.flow_covers) << what;
    if (t.heulevel >= 0) EXPECT_EQ(heu, t.heulevel) << what;
    int cuts = -1;
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &cuts);
    if (!t.cuts) EXPECT_EQ(cuts, 0) << what;
    EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << what;
    EXPECT_NEAR(r.obj, *oracle_optimum(d), 1e-9) << what;
  }
}

// What the root relaxation starts from: the working upper bound of column
// 0 when the root's banner is written.
struct root_view {
  bnbdata *b = nullptr;
  double ub0 = -1;
};

int root_view_log(ZQmodel *, const char *line, void *data) {
  root_view &v = *static_cast<root_view *>(data);
  if (std::string(line).find("BEGIN ROOT OPTIMIZATION") != std::string::npos) v.ub0 = v.b->ub[0];
  return 0;
}

// The bounds the rows imply are taken before the root relaxation: an
// integer column bounded by a mixed row enters the root solve tightened,
// and a mixed row that no integer point meets ends the search before it.
TEST_F(RootFlowTest, RowImpliedBoundsAreTakenBeforeTheRootRelaxation) {
  struct row {
    double coef_y, rhs;
    char sense;
    double y_ub;
    int status;
    double ub0;  // at the root banner; -1: no root solve
  };
  const row table[] = {
      {1, 3, 'L', 10, ZQ_STATUS_OPTIMAL, 1},    // 2 x + y <= 3, y >= 0: x <= 1
      {1, 25, 'G', 4, ZQ_STATUS_INFEASIBLE, -1},  // 2 x + y >= 25, y <= 4: x >= 10.5 > 10
  };
  for (const row &t : table) {
    fresh_model(false);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 3);
    // min -x - y with x integer in [0, 10], y continuous in [0, y_ub]
    DenseMip d = make_dense_mip(2, 0, 10, {{{2, t.coef_y}, t.sense, t.rhs}}, {-1, -1});
    d.ub[1] = t.y_ub;
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, "IC"), 0);
    root_view v;
    const bnb_run r = run(3, false, [&](bnbdata &b) {
      v.b = &b;
      ZQsetModelLogfunc(model_, root_view_log, &v);
    });
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    ASSERT_EQ(r.rc, 0) << t.rhs;
    EXPECT_EQ(r.mip_status, t.status) << t.rhs;
    EXPECT_EQ(v.ub0, t.ub0) << t.rhs;
    if (t.ub0 < 0) EXPECT_EQ(r.lp_solves, 0) << t.rhs;
  }
}

// The cost list is built before the tightening that precedes the root
// relaxation, and that tightening probes the objective over it:
//   min x1 - 4 x2 - 4 x3 + 2 x4,  x1 + x2 <= 1,  x1 + x3 <= 1,  x1 + x4 >= 1
// over binaries, with the cutoff objective -3. x1 leads both set rows (its
// level is 8, the costs of the members it pushes out), and x1 = 1 would
// lift the least objective over the box from -8 to 1 > -3, so x1 goes to
// 0 before the root relaxation. No row alone shows it (the objective row
// only bounds x1 by 5, and the third row keeps x1 from its cost's bound).
TEST_F(RootFlowTest, ObjectiveProbingBeforeTheRootReadsTheCostList) {
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{1, 1, 0, 0}, 'L', 1}, {{1, 0, 1, 0}, 'L', 1}, {{1, 0, 0, 1}, 'G', 1}},
                              {1, -4, -4, 2});
  for (const bool cutoff : {true, false}) {
    SCOPED_TRACE(cutoff);
    fresh_model(false);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 3);
    if (cutoff) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, 1);
      ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, -3);
    }
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    root_view v;
    int listed = -1;
    const bnb_run r = run(3, false,
                          [&](bnbdata &b) {
                            v.b = &b;
                            ZQsetModelLogfunc(model_, root_view_log, &v);
                          },
                          [&](bnbdata &b) { listed = b.n_level_cols; });
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, -6, 1e-9);
    EXPECT_EQ(listed, 1);
    // Without a limit on the objective nothing is probed: x1 reaches the
    // root relaxation open.
    EXPECT_EQ(v.ub0, cutoff ? 0 : 1);
  }
}

// min sum_i (x_i + 1.5 z_i) + 40 y over 60 blocks 2 x_i + 2 z_i + 2 y >= 1:
// y, in every row, links the blocks (the binary stage finds it), and the
// root is fractional (y = 1/2). y = 1 costs 40, y = 0 costs 60.
DenseMip linked_blocks() {
  constexpr int kBlocks = 60;
  const int n = 2 * kBlocks + 1;
  std::vector<DenseRow> rows;
  std::vector<double> cost(static_cast<size_t>(n));
  for (int i = 0; i < kBlocks; ++i) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    a[static_cast<size_t>(2 * i)] = a[static_cast<size_t>(2 * i + 1)] = a[n - 1] = 2;
    rows.push_back({a, 'G', 1});
    cost[static_cast<size_t>(2 * i)] = 1, cost[static_cast<size_t>(2 * i + 1)] = 1.5;
  }
  cost[static_cast<size_t>(n - 1)] = 40;
  return make_dense_mip(n, 0, 1, rows, cost);
}

TEST_F(RootFlowTest, LinkingColumnsAreFoundBeforeTheRootAndEnumeratedBeforeTheCutRounds) {
  const DenseMip d = linked_blocks();
  load(d);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 0);
  int gm = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, &gm);
  // no fast enumeration: it would take the whole model as one block
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, gm | 0x40);
  int nlink = 0, link = -1;
  const bnb_run r = run(3, false, [&](bnbdata &b) { watch_from(b); },
                        [&](bnbdata &b) {
                          nlink = b.nlink;
                          if (b.nlink > 0 && b.link_cols) link = b.link_cols[0];
                        });
  ASSERT_EQ(r.rc, 0) << w_.log;
  EXPECT_EQ(nlink, 1);
  EXPECT_EQ(link, 120);
  EXPECT_EQ(w_.nlink_at_root, 1) << w_.log;
  // The enumeration over y settled the search at the root's tightening:
  // no cut round ran and no node was branched.
  EXPECT_EQ(w_.cut_phase_lines, 0) << w_.log;
  int cuts = -1;
  ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &cuts);
  EXPECT_EQ(cuts, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, 40, 1e-9);
}

// The bound-tightening pass over the loaded record, with the rows' activity
// bounds set up as the search does before its root: a column that no row
// restricts goes where its cost wants it only when that side is bounded.
// With no upper bound and a cost that wants it up the model is unbounded
// along it, and the column must stay free (a fixing at 0 would turn the
// unbounded model into one with an optimum).
TEST_F(RootFlowTest, AColumnNoRowRestrictsGoesToItsCostsBoundOnlyWhenFinite) {
  struct row {
    double cost, ub;
    double lb_after, ub_after;
  };
  const row table[] = {
      {-1, 1e30, 0, 1e30},  // unbounded along x0: left free
      {-1, 7, 7, 7},        // to its upper bound
      {1, 1e30, 0, 0},      // to its lower bound
  };
  for (const row &t : table) {
    fresh_model();
    // min c x0 + x1 with x1 >= 1, x0 in no row, both integer
    DenseMip d = make_dense_mip(2, 0, 5, {{{0, 1}, 'G', 1}}, {t.cost, 1});
    d.ub[0] = t.ub;
    load(d);
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    ASSERT_EQ(bnb_set_rowcla(&b), 0);
    EXPECT_GE(bound_tighing(&b, 0, 0), 0) << t.cost << " " << t.ub;
    EXPECT_EQ(b.lb[0], t.lb_after) << t.cost << " " << t.ub;
    EXPECT_EQ(b.ub[0], t.ub_after) << t.cost << " " << t.ub;
    bnb_unload(&b);
  }
}

}  // namespace
}  // namespace tarvo_test
