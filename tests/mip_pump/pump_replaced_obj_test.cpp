// The replaced-objective heuristic on a loaded record: the objective-bound
// cut's right-hand side (a row, also with a single objective term, and the
// last cut of the pool), the replaced objective of one-sided columns, a
// whole run that gives back objective, constant, cuts, bounds and basis and
// offers only integral points that hold every row, the models it leaves
// alone, and the row types the free-row pump run gives back.
#include <cmath>
#include <string>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

// Ten binaries in three knapsack rows, maximised: the root is fractional.
DenseMip knapsacks() {
  return make_dense_mip(10, 0, 1,
                        {{{3, 5, 7, 2, 4, 6, 8, 3, 5, 2}, 'L', 19.5},
                         {{6, 2, 3, 7, 5, 1, 4, 6, 2, 3}, 'L', 17.5},
                         {{2, 4, 1, 3, 6, 5, 2, 7, 3, 4}, 'L', 16.5}},
                        {9, 8, 11, 7, 9, 8, 12, 8, 7, 5}, -1);
}

class ReplacedObjTest : public PumpTest {
 protected:
  void solve_root() {
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
  }
  int cuts() {
    int n = 0;
    ZQgetCutsInfo(model_, &n, nullptr);
    return n;
  }
};

TEST_F(ReplacedObjTest, TheObjectiveBoundCutLiesAHundredOrFiveTimesTheBoundAbove) {
  // Minimised, one objective term: the cut stays a row.
  load(make_dense_mip(3, 0, 5, {{{1, 1, 1}, 'L', 9}}, {2, 0, 0}, 1));
  const std::vector<double> c = {2, 0, 0};
  const std::vector<double> ub0(model_->ub, model_->ub + 3);
  struct Case {
    double bound, rhs;
  } cases[] = {{10, 110}, {1000, 6000}};
  for (const Case &k : cases) {
    b_.best_bound = k.bound;
    const int before = cuts();
    int index = -7;
    double rhs = 0;
    ASSERT_EQ(bnb_add_bound_obj_cut(&b_, &index, &rhs, c.data()), 0);
    EXPECT_EQ(rhs, k.rhs);
    EXPECT_EQ(cuts(), before + 1);
    EXPECT_EQ(index, before) << "the index names the appended cut";
    EXPECT_EQ(std::vector<double>(model_->ub, model_->ub + 3), ub0) << "no bound was tightened";
  }
  int index = -7;
  double rhs = 0;
  const std::vector<double> zero(3, 0.0);
  EXPECT_EQ(bnb_add_bound_obj_cut(&b_, &index, &rhs, zero.data()), 0);
  EXPECT_EQ(index, -1) << "no objective term, no cut";
}

TEST_F(ReplacedObjTest, OneSidedColumnsTakeTheObjectiveShiftedByTheirFractionalParts) {
  load(knapsacks());
  ASSERT_NE(b_.lp.colclass, nullptr);
  for (int j = 0; j < 10; ++j) b_.lp.colclass[j] = j % 2 ? 4 : 3;
  std::vector<double> x(10), cost(10), c(10);
  for (int j = 0; j < 10; ++j) x[j] = 0.1 * j, c[j] = j + 1;
  int one_sided = 0;
  make_new_cost_func(&b_, x.data(), cost.data(), c.data(), &one_sided, 0, 0);
  EXPECT_EQ(one_sided, 1);
  const double s = -1;  // maximised
  for (int j = 0; j < 10; ++j) {
    const double want = (j % 2 ? s * (1 - x[j]) : -s * x[j]) + c[j];
    EXPECT_NEAR(cost[j], want, 1e-12) << j;
  }
}

TEST_F(ReplacedObjTest, ARunGivesBackObjectiveCutsBoundsAndBasisAndOffersOnlyFeasiblePoints) {
  load(knapsacks());
  solve_root();
  const int n = 10;
  std::vector<double> cost0(n), lb0(n), ub0(n);
  double k0 = 0;
  ZQgetLPData(model_, nullptr, &k0, cost0.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, lb0.data(),
              ub0.data());
  std::vector<int> cb0(n + 1), rb0(model_->ncons + 1), cb1(n + 1), rb1(model_->ncons + 1);
  ASSERT_EQ(ZQgetBasis(model_, cb0.data(), rb0.data()), 0);
  const int cuts0 = cuts(), solves0 = b_.lp_solves;
  int found = -1;
  EXPECT_EQ(bnb_fake_obj_heu(&b_, &found, 1, 0, -1, -1, -1, -1), 0);
  EXPECT_GT(b_.lp_solves, solves0) << "the replaced relaxation was solved";
  EXPECT_TRUE(found == 0 || found == 1);
  std::vector<double> cost1(n), lb1(n), ub1(n);
  double k1 = 0;
  ZQgetLPData(model_, nullptr, &k1, cost1.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, lb1.data(),
              ub1.data());
  EXPECT_EQ(cost1, cost0);
  EXPECT_EQ(k1, k0);
  EXPECT_EQ(cuts(), cuts0);
  ASSERT_EQ(ZQgetBasis(model_, cb1.data(), rb1.data()), 0);
  EXPECT_EQ(cb1, cb0);
  EXPECT_EQ(rb1, rb0);
  for (int j = 0; j < n; ++j) {
    EXPECT_LE(lb1[j], ub1[j]) << j;
    EXPECT_GE(lb1[j], lb0[j]) << j;  // at most a reduced-cost fixing of a pump run
    EXPECT_LE(ub1[j], ub0[j]) << j;
  }
  if (found == 1) {
    ASSERT_EQ(b_.bnb_status, 3);
    const DenseMip d = knapsacks();
    for (int i = 0; i < d.m; ++i) {
      double act = 0;
      for (int j = 0; j < n; ++j) act += d.a[static_cast<size_t>(i * n + j)] * b_.inc_x[j];
      EXPECT_LE(act, d.rhs[static_cast<size_t>(i)] + 1e-6) << i;
    }
  }
}

double seconds(const lt_time &t) { return lt_get_dsec(t); }

// A pump run timed from a caller's start shows the heuristic time it found
// plus the time since that start and leaves the search's count to the
// caller; timed from its own start it counts itself in both. The whole
// replaced-objective call, with whatever pump it runs, counts once.
TEST_F(ReplacedObjTest, HeuristicTimeIsCountedOnceWhetherThePumpIsTimedFromItsCallerOrItself) {
  load(knapsacks());
  solve_root();
  if (!model_->mipsol) {
    ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  }
  constexpr double kEarlier = 2.0, kTick = 0.0021;  // stamps keep milliseconds
  lt_time caller = lt_get_realtime();
  caller.seconds -= static_cast<int32_t>(kEarlier);
  const double shown0 = seconds(model_->mipsol->heu_time), own0 = seconds(b_.heu_time);
  int st = 0;
  const lt_time a = lt_get_realtime();
  ASSERT_EQ(bnb_heu_feas_pump(&b_, &st, nullptr, 0, 1, 0, -1, -1, -1, -1, 0, 0, nullptr, 1, &caller), 0);
  const lt_time z = lt_get_realtime();
  const double run = seconds(lt_diff_time(&z, &a));
  const double shown1 = seconds(model_->mipsol->heu_time);
  EXPECT_GE(shown1 - shown0, kEarlier - kTick);
  EXPECT_LE(shown1 - shown0, kEarlier + run + kTick);
  EXPECT_NEAR(seconds(b_.heu_time), own0, 1e-9) << "the caller counts the run";
  // From its own start: both grow by the run.
  ASSERT_EQ(bnb_heu_feas_pump(&b_, &st, nullptr, 0, 1, 0, -1, -1, -1, -1, 0, 0, nullptr, 1, nullptr), 0);
  EXPECT_NEAR(seconds(model_->mipsol->heu_time) - shown1, seconds(b_.heu_time) - own0, kTick);
  // The replaced-objective call: both counters grow by the call's span and
  // no more.
  const double shown2 = seconds(model_->mipsol->heu_time), own2 = seconds(b_.heu_time);
  int found = -1;
  const lt_time c0 = lt_get_realtime();
  EXPECT_EQ(bnb_fake_obj_heu(&b_, &found, 1, 0, -1, -1, -1, -1), 0);
  const lt_time c1 = lt_get_realtime();
  const double call = seconds(lt_diff_time(&c1, &c0));
  const double shown = seconds(model_->mipsol->heu_time) - shown2, own = seconds(b_.heu_time) - own2;
  EXPECT_NEAR(shown, own, 1e-9);
  EXPECT_LE(shown, call + kTick);
}

TEST_F(ReplacedObjTest, AQuadraticModelIsLeftAloneWithNothingFound) {
  ASSERT_EQ(load_dense_mip(model_, knapsacks()), 0);
  const int rows[] = {-1}, c1[] = {0}, c2[] = {0};
  const double v[] = {1.0};
  ASSERT_EQ(ZQloadQCData(model_, 1, rows, c1, c2, v), 0);
  const lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_), 0);
  loaded_ = true;
  int found = -1;
  EXPECT_EQ(bnb_fake_obj_heu(&b_, &found, 1, 0, -1, -1, -1, -1), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(b_.lp_solves, 0);
}

// A pump stand-in that notes the row types it sees and then fails or not.
std::string seen_types;
int failing_pump(bnbdata *b, int *, const double *, int, int, int, double, double, double, double, int, int,
                 const int *, int, const lt_time *) {
  seen_types.assign(b->model->contype, b->model->contype + b->model->ncons);
  return ZQERR_OUT_OF_MEMORY;
}
int quiet_pump(bnbdata *b, int *s, const double *x, int i, int p, int w, double t, double st, double wl, double sw,
               int c, int k, const int *r, int tm, const lt_time *since) {
  failing_pump(b, s, x, i, p, w, t, st, wl, sw, c, k, r, tm, since);
  return 0;
}

// The semi-free rows are free only while the pump runs: each gets its own
// letter back, an equality too, whether the pump fails or not; rows that
// are not semi-free (or may be treated as equalities) are never touched.
TEST_F(ReplacedObjTest, RowsMadeFreeForThePumpGetTheirOwnTypesBackAlsoWhenThePumpFails) {
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{1, 1, 1, 0, 0, 0}, 'E', 1},
                               {{0, 0, 0, 1, 1, 1}, 'L', 2},
                               {{1, 0, 1, 0, 1, 0}, 'G', 1},
                               {{2, 1, 0, 1, 0, 2}, 'L', 4}},
                              {1, 2, 3, 4, 5, 6}, 1);
  load(d);
  b_.lp.rowflags[0] |= 0x2000, b_.lp.rowflags[1] |= 0x2000, b_.lp.rowflags[2] |= 0x2000;
  b_.lp.rowflags[3] |= 0x2000 | 0x20;  // may be treated as an equality: stays as it is
  struct run {
    pump_fn pump;
    int code;
  } runs[] = {{failing_pump, ZQERR_OUT_OF_MEMORY}, {quiet_pump, 0}};
  for (const run &r : runs) {
    seen_types.clear();
    EXPECT_EQ(bnb_free_row_pump(&b_, r.pump, -1, -1, -1, -1), r.code);
    EXPECT_EQ(seen_types, "NNNL");
    EXPECT_EQ(std::string(model_->contype, model_->contype + 4), "ELGL");
  }
}

}  // namespace
}  // namespace tarvo_test
