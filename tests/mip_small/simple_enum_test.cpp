// The simple enumerator on loaded search records against the oracles:
// random binary models and random mixed box models (free columns computed
// at the leaves) in local mode, where the incumbent is never touched and the
// best point comes back; global mode hands its best point to the incumbent;
// stop-at-first; a passed time limit; the integer bounds and row activity bounds are left as
// they were; a model with no binary-range column is declined.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip/small/simple_enum.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

struct EnumAnswer {
  int rc = -1, found = -1, local_found = -1;
  double obj = 0;
  std::vector<double> x;
};

class SimpleEnumTest : public PumpTest {
 protected:
  void refresh() {
    std::vector<double> work(static_cast<size_t>(b_.lp.m + 1));
    lpdata_setup_rowbounds2(&b_.lp, model_, work.data(), 0, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb, b_.ip.iub);
  }
  EnumAnswer run(int local, int stop_first = 0) {
    const int n = b_.lp.n, m = b_.lp.m;
    std::vector<int> iw(static_cast<size_t>(3 * (n + m) + 2 * b_.ip.nint + 10));
    std::vector<double> dw(static_cast<size_t>(3 * (n + m) + 2 * b_.ip.nint + 10));
    EnumAnswer a;
    a.x.assign(static_cast<size_t>(n), 0);
    a.rc = bnb_simple_enumerator(&b_, nullptr, nullptr, &a.found, iw.data(), dw.data(), static_cast<int>(iw.size()),
                                 static_cast<int>(dw.size()), stop_first, local, &a.local_found, b_.rhs, &a.obj,
                                 a.x.data());
    return a;
  }
  void reset() {
    bnb_unload(&b_);
    loaded_ = false;
    fresh_model(env_, &model_);
  }
  // Activity bounds of every row, to compare before and after.
  std::vector<double> activity() const {
    std::vector<double> v;
    for (int i = 0; i < b_.lp.m; ++i) {
      v.push_back(b_.lp.row_minres[i]), v.push_back(b_.lp.row_maxres[i]);
      v.push_back(b_.lp.row_nmin[i]), v.push_back(b_.lp.row_nmax[i]);
    }
    return v;
  }
};

TEST_F(SimpleEnumTest, LocalModeFindsTheBinaryOptimumAndLeavesTheModel) {
  std::mt19937 rng(1705);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int t = 0; t < 40; ++t) {
    SCOPED_TRACE("trial " + std::to_string(t));
    const int n = pick(3, 8);
    DenseMip d = make_dense_mip(n, 0, 1, {});
    std::vector<double> point(n);
    for (int j = 0; j < n; ++j) point[j] = pick(0, 1), d.cost[j] = pick(-5, 5);
    add_rows_around(rng, d, point, pick(1, 4), 6, -3, 5);
    d.objsense = pick(0, 1) ? 1 : -1;
    load(d);
    refresh();
    const std::vector<double> before = activity();
    const std::vector<int> lb0(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub0(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    const double inc = b_.best_obj;
    const EnumAnswer a = run(1);
    ASSERT_EQ(a.rc, 0);
    const std::optional<double> best = oracle_optimum(d);
    ASSERT_TRUE(best.has_value());  // the rows hold at point
    ASSERT_EQ(a.local_found, 1);
    EXPECT_EQ(a.found, 1);
    EXPECT_NEAR(a.obj, *best, 1e-9);
    EXPECT_TRUE(oracle_feasible(d, a.x));
    EXPECT_EQ(b_.best_obj, inc);
    EXPECT_EQ(activity(), before);
    EXPECT_EQ(std::vector<int>(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), lb0);
    EXPECT_EQ(std::vector<int>(b_.ip.iub, b_.ip.iub + b_.ip.nint), ub0);
    reset();
  }
}

TEST_F(SimpleEnumTest, MixedBoxModelsMatchTheOracleWhenAccepted) {
  std::mt19937 rng(76);
  int accepted = 0;
  for (int t = 0; t < 40; ++t) {
    SCOPED_TRACE("trial " + std::to_string(t));
    const BoxModel M = random_box_model(rng);
    load(M.d, M.types);
    refresh();
    const EnumAnswer a = run(1);
    ASSERT_EQ(a.rc, 0);
    const std::optional<double> best = box_brute_force(env_, M);
    if (a.local_found == 1) {
      ++accepted;
      ASSERT_TRUE(best.has_value()) << describe(M);
      EXPECT_NEAR(a.obj, *best, 1e-6) << describe(M);
      EXPECT_EQ(box_point_breach(M, a.x), "") << describe(M);
    } else if (a.found == 0 && best.has_value()) {
      // declined: nothing to compare
    }
    reset();
  }
  RecordProperty("accepted", accepted);
  EXPECT_GT(accepted, 0);
}

TEST_F(SimpleEnumTest, GlobalModeReachesTheIncumbentAndStopFirstEndsUnfound) {
  // max 5x0 + 4x1 + 3x2 + 2y, 2x0 + 3x1 + x2 <= 4, y <= 1 + x2 - x0, y in [0, 3]
  DenseMip d = make_dense_mip(4, 0, 1, {{{2, 3, 1, 0}, 'L', 4}, {{1, 0, -1, 1}, 'L', 1}}, {5, 4, 3, 2}, -1);
  d.ub[3] = 3;
  load(d, "BBBC");
  refresh();
  EnumAnswer a = run(0);
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.found, 1);
  EXPECT_NEAR(b_.best_obj, 11, 1e-9);  // x1 = x2 = 1, y = 2
  reset();
  load(d, "BBBC");
  refresh();
  a = run(0, 1);
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.found, 0);
  EXPECT_LT(b_.best_obj, 1e29);  // the first point reached the incumbent
}

int keep_line(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

// The pair of log lines from pre-heuristic print level 4 on.
TEST_F(SimpleEnumTest, LogsItsRunFromPreHeuristicPrintLevelFour) {
  const DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}, {-1, -2, -3});
  for (int level : {3, 4}) {
    SCOPED_TRACE(level);
    std::string log;
    ZQsetModelLogfunc(model_, keep_line, &log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_PRINT_LEVEL, level);
    load(d);
    refresh();
    EXPECT_EQ(run(1).rc, 0);
    const size_t at = log.find("\nRunning simple enumerator...");
    EXPECT_EQ(at != std::string::npos, level == 4) << log;
    if (level == 4) {
      EXPECT_NE(log.find(" Done.", at), std::string::npos);
    }
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    reset();
  }
}

TEST_F(SimpleEnumTest, APassedTimeLimitStopsWithEveryBoundPutBack) {
  // twelve binaries, nothing to prune: thousands of passes
  DenseMip d = make_dense_mip(12, 0, 1, {{std::vector<double>(12, 1.0), 'L', 12}}, std::vector<double>(12, 0.0));
  load(d);
  refresh();
  const std::vector<double> before = activity();
  const std::vector<int> lb0(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub0(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  b_.has_timlim = 1, b_.timlim = 0.0;
  b_.start_time = lt_get_cputime();  // the clock the search polls
  const EnumAnswer a = run(1);
  EXPECT_EQ(a.rc, 2017);
  EXPECT_EQ(a.found, 0);
  EXPECT_EQ(activity(), before);
  EXPECT_EQ(std::vector<int>(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), lb0);
  EXPECT_EQ(std::vector<int>(b_.ip.iub, b_.ip.iub + b_.ip.nint), ub0);
}

TEST_F(SimpleEnumTest, AModelWithoutBinaryRangeColumnsIsDeclined) {
  DenseMip d = make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 3}}, {1, 1});
  d.ub[1] = 0;  // fixed
  load(d, "IC");
  refresh();
  const EnumAnswer a = run(1);
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.found, 0);
  EXPECT_EQ(a.local_found, 0);
}

}  // namespace
}  // namespace tarvo_test
