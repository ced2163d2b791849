// The one-row knapsack solvers against enumeration: random rows of both
// senses with mixed-sign coefficients and costs, binaries and general
// integers, integral and fractional data; then the shapes the callers rely
// on (everything fits, an unreachable >= row, zero costs, short work, the
// caller's row left as it was, the time check, the threshold stop).
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "common/env_model_fixture.h"
#include "mip/small/knap.h"

namespace {

struct Row {
  int sense = 1;            // >= 0: row <= b; < 0: row >= b
  std::vector<double> a;    // coefficients
  std::vector<double> c;    // costs
  std::vector<int> ub;      // bounds (empty: binaries)
  double b = 0;             // right-hand side
};

struct Answer {
  int rc = 0;
  int status = -1;
  double obj = 0;
  std::vector<double> x;
};

constexpr double kFeasTol = 1e-7;

Answer solve(Row &r, int dlen = 4000, int ilen = 4000, double timlim = -2,
             ZQmodel *model = nullptr, double thr = 0, int thr_mode = 0) {
  const int n = static_cast<int>(r.a.size());
  Answer ans;
  ans.x.assign(n, -7);
  std::vector<double> dw(static_cast<size_t>(std::max(dlen, 1)));
  std::vector<int> iw(static_cast<size_t>(std::max(ilen, 1)));
  lt_time start = lt_get_cputime();
  ans.rc = bnb_simple_knap_solver(model, r.sense, n, r.a.data(), r.c.data(),
                                  r.ub.empty() ? nullptr : r.ub.data(), r.b, timlim, 1e-9, 1e-9,
                                  1e-6, thr, ans.x.data(), dw.data(), iw.data(), dlen, ilen,
                                  &ans.obj, &ans.status, start, thr_mode);
  return ans;
}

// Least cost by enumeration; false when no point meets the row.
bool enumerate(const Row &r, double *best) {
  const int n = static_cast<int>(r.a.size());
  std::vector<int> x(n, 0);
  bool found = false;
  for (;;) {
    double act = 0, cost = 0;
    for (int i = 0; i < n; ++i) act += r.a[i] * x[i], cost += r.c[i] * x[i];
    const bool ok = r.sense < 0 ? act >= r.b - kFeasTol : act <= r.b + kFeasTol;
    if (ok && (!found || cost < *best)) *best = cost, found = true;
    int i = 0;
    while (i < n && x[i] == (r.ub.empty() ? 1 : r.ub[i])) x[i++] = 0;
    if (i == n) return found;
    ++x[i];
  }
}

Row random_row(std::mt19937 &g, bool general, bool fractional) {
  std::uniform_int_distribution<int> len(1, 8), coef(-9, 9), bound(0, 3);
  std::uniform_real_distribution<double> frac(-9.0, 9.0);
  Row r;
  const int n = len(g);
  r.sense = coef(g) < 0 ? -1 : 1;
  double lo = 0, hi = 0;
  for (int i = 0; i < n; ++i) {
    const double a = fractional ? std::round(frac(g) * 4) / 4 : coef(g);
    r.a.push_back(a);
    r.c.push_back(fractional ? std::round(frac(g) * 8) / 8 : coef(g));
    const int u = general ? bound(g) : 1;
    if (general) r.ub.push_back(u);
    (a > 0 ? hi : lo) += a * u;
  }
  std::uniform_real_distribution<double> rhs(lo - 2, hi + 2);
  r.b = fractional ? std::round(rhs(g) * 2) / 2 : std::round(rhs(g));
  return r;
}

// Checks one answer against enumeration and the row itself.
void expect_optimal(Row r, const char *what, int trial) {
  const std::vector<double> a0 = r.a;
  double best = 0;
  const bool feasible = enumerate(r, &best);
  Answer s = solve(r);
  testing::Message row;
  for (size_t i = 0; i < r.a.size(); ++i)
    row << " " << r.a[i] << "x" << i << "[c " << r.c[i] << ", u " << (r.ub.empty() ? 1 : r.ub[i]) << "]";
  row << (r.sense < 0 ? " >= " : " <= ") << r.b;
  SCOPED_TRACE(testing::Message() << what << " trial " << trial << ":" << row);
  ASSERT_EQ(s.rc, 0);
  EXPECT_EQ(r.a, a0);  // the caller's row comes back unchanged
  if (!feasible) {
    EXPECT_EQ(s.status, KNAP_BAD_VALUE);
    return;
  }
  ASSERT_EQ(s.status, KNAP_SOLVED);
  EXPECT_NEAR(s.obj, best, 1e-6);
  double act = 0, cost = 0;
  for (size_t i = 0; i < s.x.size(); ++i) {
    const int u = r.ub.empty() ? 1 : r.ub[i];
    EXPECT_EQ(s.x[i], std::round(s.x[i]));
    EXPECT_GE(s.x[i], 0);
    EXPECT_LE(s.x[i], u);
    act += r.a[i] * s.x[i], cost += r.c[i] * s.x[i];
  }
  EXPECT_NEAR(cost, s.obj, 1e-9);
  if (r.sense < 0) EXPECT_GE(act, r.b - 1e-6);
  else EXPECT_LE(act, r.b + 1e-6);
}

TEST(KnapSolver, RandomRowsMatchEnumeration) {
  struct Family {
    const char *name;
    bool general, fractional;
    unsigned seed;
  } families[] = {{"binary integral", false, false, 1},
                  {"general integral", true, false, 2},
                  {"binary fractional", false, true, 3},
                  {"general fractional", true, true, 4}};
  for (const Family &f : families) {
    std::mt19937 g(f.seed);
    for (int t = 0; t < 1500; ++t) expect_optimal(random_row(g, f.general, f.fractional), f.name, t);
  }
}

// Rows long enough to need the partial-solution pass, where the greedy and
// the exchange leave a gap (weights close to the capacity's divisors).
TEST(KnapSolver, LongerRowsNeedingTheStatePassMatchEnumeration) {
  std::mt19937 g(17);
  std::uniform_int_distribution<int> wd(20, 60), pd(1, 40);
  for (int t = 0; t < 200; ++t) {
    Row r;
    const int n = 12;
    double total = 0;
    for (int i = 0; i < n; ++i) {
      r.a.push_back(wd(g));
      r.c.push_back(-pd(g) - 0.5 * r.a.back());  // profit roughly tracks weight
      total += r.a.back();
    }
    r.b = std::floor(total / 2) + 0.0;
    expect_optimal(r, "long binary", t);
  }
}

// Best profit of a bounded knapsack with integral weights by dynamic
// programming over the capacity (the reference for rows too long to enumerate).
double dp_best_profit(const std::vector<int> &w, const std::vector<double> &p,
                      const std::vector<int> &u, int cap) {
  std::vector<double> best(static_cast<size_t>(cap) + 1, 0.0);
  for (size_t i = 0; i < w.size(); ++i)
    for (int k = 0; k < u[i]; ++k)  // one unit at a time
      for (int c = cap; c >= w[i]; --c) best[c] = std::max(best[c], best[c - w[i]] + p[i]);
  return best[cap];
}

// Long rows of general integers with close profit ratios: the greedy, the
// exchange and the bound fixing leave a gap, so the partial-solution pass
// and its rebuild over multi-unit parts decide.
TEST(KnapSolver, LongGeneralRowsMatchDynamicProgramming) {
  std::mt19937 g(23);
  std::uniform_int_distribution<int> len(15, 30), wd(5, 40), ud(1, 5), noise(0, 6);
  for (int t = 0; t < 300; ++t) {
    Row r;
    const int n = len(g);
    std::vector<int> w, u;
    std::vector<double> p;
    int total = 0;
    for (int i = 0; i < n; ++i) {
      w.push_back(wd(g)), u.push_back(ud(g)), p.push_back(2.0 * w.back() + noise(g));
      total += w.back() * u.back();
      r.a.push_back(w.back()), r.c.push_back(-p.back()), r.ub.push_back(u.back());
    }
    const int cap = total / 3;
    r.b = cap;
    const Answer s = solve(r, 200000, 200000);
    SCOPED_TRACE(testing::Message() << "trial " << t);
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(s.status, KNAP_SOLVED);
    EXPECT_NEAR(-s.obj, dp_best_profit(w, p, u, cap), 1e-6);
    double act = 0;
    for (int i = 0; i < n; ++i) act += w[i] * s.x[i];
    EXPECT_LE(act, cap + 1e-9);
  }
}

TEST(KnapSolver, KernelKeepsEveryItemWhenAllFit) {
  const double w[3] = {2, 3, 4}, p[3] = {1, 5, 2};
  const int u[3] = {2, 1, 3};
  int list[3] = {0, 1, 2}, xint[3] = {-1, -1, -1};
  double ds[200];
  int is[200];
  double V = -5, B = -5;
  ASSERT_EQ(zqknap(nullptr, 3, w, p, u, list, xint, 100.0, -2, 1e-9, 1e-6, 0, &V, &B, 100, ds, is,
                   lt_get_cputime(), nullptr),
            0);
  EXPECT_EQ(V, 0);
  EXPECT_EQ(xint[0], 2);
  EXPECT_EQ(xint[1], 1);
  EXPECT_EQ(xint[2], 3);
}

TEST(KnapSolver, KernelReportsAStoreTooSmallForItsItems) {
  const double w[4] = {5, 4, 3, 2}, p[4] = {1, 1, 1, 1};
  int list[4] = {0, 1, 2, 3}, xint[4];
  double ds[8];
  int is[8];
  double V = 0, B = 0;
  ASSERT_EQ(zqknap(nullptr, 4, w, p, nullptr, list, xint, 6.0, -2, 1e-9, 1e-6, 0, &V, &B, 4, ds,
                   is, lt_get_cputime(), nullptr),
            0);
  EXPECT_EQ(V, -1);
}

TEST(KnapSolver, UnreachableGreaterRowReportsTheViolation) {
  Row r;
  r.sense = -1;
  r.a = {2, 3};
  r.c = {1, 1};
  r.b = 6;  // at most 5
  const Answer s = solve(r);
  EXPECT_EQ(s.rc, 0);
  EXPECT_EQ(s.status, KNAP_BAD_VALUE);
  EXPECT_EQ(r.a, (std::vector<double>{2, 3}));
}

TEST(KnapSolver, CostsWithinTheToleranceCountAsZero) {
  Row r;
  r.a = {1, 1};
  r.c = {-1e-12, -1};  // the first would be worth taking but is below the cost tolerance
  r.b = 1;
  const Answer s = solve(r);
  ASSERT_EQ(s.status, KNAP_SOLVED);
  EXPECT_EQ(s.x[0], 0);
  EXPECT_EQ(s.x[1], 1);
}

TEST(KnapSolver, WorkSpaceRules) {
  Row r;
  r.a = {3, 4, 5};
  r.c = {-4, -5, -7};
  r.b = 8;  // best: items 0 and 2
  EXPECT_EQ(solve(r, 50, 4000).status, KNAP_NO_WORK);
  EXPECT_EQ(solve(r, 4000, 50).status, KNAP_SOLVED);  // ints carved from the doubles
  const Answer s = solve(r, 4000, 50);
  EXPECT_EQ(s.obj, -11);
  EXPECT_EQ(solve(r, 200, 40).status, KNAP_NO_WORK);  // too little of either
}

class KnapSolverModel : public tarvo_test::EnvModelTest {};

TEST_F(KnapSolverModel, PassedTimeLimitStopsBeforeTheSearch) {
  Row r;
  r.a = {3, 4, 5};
  r.c = {-4, -5, -7};
  r.b = 8;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Answer late = solve(r, 4000, 4000, 0.0, model_);
  EXPECT_EQ(late.rc, 2017);
  EXPECT_EQ(late.status, KNAP_SOLVED);
  EXPECT_EQ(r.a, (std::vector<double>{3, 4, 5}));
  const Answer ok = solve(r, 4000, 4000, 100.0, model_);
  EXPECT_EQ(ok.rc, 0);
  EXPECT_EQ(ok.obj, -11);
}

TEST(KnapSolver, ThresholdModeStopsWhenTheBoundCannotBeatIt) {
  Row r;
  r.a = {3, 4, 5};
  r.c = {-4, -5, -7};
  r.b = 8;  // optimum -11, which the greedy fill reaches: the bound is -11 too
  EXPECT_EQ(solve(r, 4000, 4000, -2, nullptr, -11.5, 1).status, KNAP_THRESHOLD);
  const Answer s = solve(r, 4000, 4000, -2, nullptr, -10.5, 1);
  EXPECT_EQ(s.status, KNAP_SOLVED);
  EXPECT_EQ(s.obj, -11);
}

}  // namespace
