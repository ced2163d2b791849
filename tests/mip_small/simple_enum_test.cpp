// The simple enumerator on loaded search records against the oracles:
// random binary models and random mixed box models (free columns computed
// at the leaves) in local mode, where the incumbent is never touched and the
// best point comes back; global mode hands its best point to the incumbent;
// stop-at-first; a passed time limit; the integer bounds and row activity bounds are left as
// they were; a model with no binary-range column is declined; structured
// binary models (equality pairs, packing, cover and knapsack rows, often
// infeasible) in both modes, with and without the one-sided column classes
// that steer the branch sides and skip row tests.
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

// Binaries tied by equality pairs (x_a = x_b or x_a + x_b = 1), packing and
// cover rows over two to four of them and knapsack rows; the right-hand
// sides are not built around a point, so a good part are infeasible.
DenseMip structured_binary_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = pick(5, 11);
  DenseMip d = make_dense_mip(n, 0, 1, {});
  for (int j = 0; j < n; ++j) d.cost[j] = pick(-6, 9);
  d.objsense = pick(0, 2) == 0 ? -1 : 1;
  auto add = [&d](std::vector<double> row, char sense, double rhs) {
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense), d.rhs.push_back(rhs), ++d.m;
  };
  const int rows = pick(3, 8);
  for (int r = 0; r < rows; ++r) {
    std::vector<double> row(static_cast<size_t>(n), 0.0);
    const int kind = pick(0, 3);
    if (kind == 0) {
      const int a = pick(0, n - 1), c = (a + pick(1, n - 1)) % n;
      const bool same = pick(0, 1) == 1;
      row[a] = 1, row[c] = same ? -1 : 1;
      add(row, 'E', same ? 0 : 1);
    } else if (kind < 3) {
      for (int t = pick(2, 4); t > 0; --t) row[pick(0, n - 1)] = 1;
      add(row, kind == 1 ? 'L' : 'G', 1);
    } else {
      double sum = 0;
      for (int j = 0; j < n; ++j) row[j] = pick(0, 2) ? pick(-1, 6) : 0, sum += row[j];
      const bool le = pick(0, 1) == 1;
      add(row, le ? 'L' : 'G', std::floor(sum * (le ? pick(1, 4) : pick(4, 7)) / 8.0));
    }
  }
  return d;
}

// Class 3 for a column that no row refuses to decrease, 4 for one that no
// row refuses to increase (0 else, and for a column in no row).
std::vector<int16_t> one_sided_classes(const DenseMip &d) {
  std::vector<int16_t> cls(static_cast<size_t>(d.n), 0);
  for (int j = 0; j < d.n; ++j) {
    bool up_locked = false, down_locked = false, any = false;
    for (int i = 0; i < d.m; ++i) {
      const double a = d.at(i, j);
      if (a == 0 || d.sense[i] == 'N') continue;
      any = true;
      const double dir = d.sense[i] == 'G' ? -a : a;  // > 0: an increase may violate
      if (d.sense[i] == 'E' || dir > 0) up_locked = true;
      if (d.sense[i] == 'E' || dir < 0) down_locked = true;
    }
    if (any && !down_locked) cls[static_cast<size_t>(j)] = 3;
    if (any && !up_locked) cls[static_cast<size_t>(j)] = 4;
  }
  return cls;
}

TEST_F(SimpleEnumTest, StructuredBinaryModelsGiveTheOptimumOrNoPointInBothModes) {
  std::mt19937 rng(5309);
  int infeasible = 0, one_sided = 0;
  for (int t = 0; t < 120; ++t) {
    const DenseMip d = structured_binary_model(rng);
    const std::optional<double> best = oracle_optimum(d);
    infeasible += best.has_value() ? 0 : 1;
    const std::vector<int16_t> cls = one_sided_classes(d);
    for (int16_t c : cls) one_sided += c != 0 ? 1 : 0;
    for (int classes = 0; classes < 2; ++classes)
      for (int local = 0; local < 2; ++local) {
        SCOPED_TRACE("trial " + std::to_string(t) + " classes " + std::to_string(classes) +
                     " local " + std::to_string(local));
        load(d);
        ASSERT_NE(b_.lp.colclass, nullptr);
        for (int j = 0; j < d.n; ++j) b_.lp.colclass[j] = classes ? cls[static_cast<size_t>(j)] : 0;
        refresh();
        const std::vector<double> before = activity();
        const EnumAnswer a = run(local);
        ASSERT_EQ(a.rc, 0);
        EXPECT_EQ(activity(), before);
        if (!best) {
          EXPECT_EQ(a.found, 0);
          EXPECT_EQ(a.local_found, 0);
          EXPECT_GE(std::fabs(b_.best_obj), 1e29);  // no incumbent
        } else if (local) {
          ASSERT_EQ(a.local_found, 1);
          EXPECT_EQ(a.found, 1);
          EXPECT_NEAR(a.obj, *best, 1e-9);
          EXPECT_TRUE(oracle_feasible(d, a.x));
        } else {
          EXPECT_EQ(a.found, 1);
          EXPECT_NEAR(b_.best_obj, *best, 1e-9);
        }
        reset();
      }
  }
  EXPECT_GT(infeasible, 15) << infeasible;
  EXPECT_GT(one_sided, 20);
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
