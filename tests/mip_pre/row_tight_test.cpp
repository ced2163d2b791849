// The covering and packing rewrites of rows with continuous or integer
// columns and the divisor test of all-integer equalities. Small working
// records show each rule's rewrite; random single rows over small boxes
// check that a rewrite keeps exactly the row's points: every integer
// assignment (and a grid of values of the one continuous column) meets the
// row before the rewrite if and only if it meets the rows, bounds and
// fixings after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../common/mip_fixture.h"
#include "../common/mixed_box_model.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip_pre_fixture.h"

namespace {

using tarvo_test::DenseMip;

DenseMip one_row(const std::vector<double> &a, char sense, double rhs, const std::vector<double> &lb,
                 const std::vector<double> &ub) {
  DenseMip d;
  d.n = static_cast<int>(a.size()), d.m = 1;
  d.a = a, d.sense = {sense}, d.rhs = {rhs}, d.lb = lb, d.ub = ub;
  d.cost.assign(d.n, 0.0);
  return d;
}

void classify(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
}

std::vector<double> row0(MipKernel &k) {
  std::vector<double> r(k.n, 0.0);
  for (auto [j, v] : k.row(0))
    if (k.present(j)) r[j] = v;
  return r;
}

bool meets(double act, char sense, double rhs, double tol) {
  if (sense == 'L') return act <= rhs + tol;
  if (sense == 'G') return act >= rhs - tol;
  return std::fabs(act - rhs) <= tol;
}

// Whether x meets the working record: bounds, fixings and every live row.
bool meets_after(MipKernel &k, const std::vector<double> &x, double tol) {
  for (int j = 0; j < k.n; ++j)
    if (x[j] < k.lb[j] - tol || x[j] > k.ub[j] + tol) return false;
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    double act = 0.0;
    for (auto [j, v] : k.row(i))
      if (k.present(j)) act += v * x[j];
    const char s = k.rowtype[i] == 0 ? 'E' : k.rowtype[i] == 1 ? 'L' : 'G';
    if (!meets(act, s, k.rhs[i], tol)) return false;
  }
  return true;
}

TEST(RowTightRewrites, CoveringAndPackingForms) {
  // 2y1 + 2y2 + 2y3 >= 3 over binaries: any two cover, y1 + y2 + y3 >= 2.
  {
    MipKernel k(one_row({2, 2, 2}, 'G', 3, {0, 0, 0}, {1, 1, 1}), {true, true, true});
    classify(k);
    EXPECT_EQ(zq_try_tight_row_ge(&k.pd, &k.ps, 0, 1), 1);
    EXPECT_EQ(row0(k), (std::vector<double>{1, 1, 1}));
    EXPECT_DOUBLE_EQ(k.rhs[0], 2.0);
  }
  // 3y1 + 4y2 + 0.5z >= 5 with z continuous in [0, 1]: the small columns
  // together reach 7.5, so none is useless, and the integer forms do not
  // take a continuous column: the row stays.
  {
    MipKernel k(one_row({3, 4, 0.5}, 'G', 5, {0, 0, 0}, {1, 1, 1}), {true, true, false});
    classify(k);
    EXPECT_EQ(zq_try_tight_row_ge(&k.pd, &k.ps, 0, 1), 0);
  }
  // x1 + x2 + 6b >= 6, x continuous in [0, 2]: the small columns cannot
  // cover, only b can, so they leave: 6b >= 6.
  {
    MipKernel k(one_row({1, 1, 6}, 'G', 6, {0, 0, 0}, {2, 2, 1}), {false, false, true});
    classify(k);
    EXPECT_EQ(zq_try_tight_row_ge(&k.pd, &k.ps, 0, 1), 2);
    EXPECT_EQ(row0(k)[0], 0.0);
    EXPECT_EQ(row0(k)[1], 0.0);
  }
  // -1.5x0 - 1.5000003x1 + 3e-7x2 >= -1.5 over binaries (a lifted row after
  // a substitution): complemented, 1.5y0 + 1.5000003y1 + 3e-7x2 >= 1.5000003,
  // where y0 = 1 reaches h only with x2 = 1. x2 leaves, and the right-hand
  // side comes down to 1.5 so that x0 = 0, x1 = 1, x2 = 1 stays a point
  // (with h kept, x1 = 1 read as infeasible and cut off an optimum).
  {
    MipKernel k(one_row({-1.5, -1.5000003, 3e-7}, 'G', -1.5, {0, 0, 0}, {1, 1, 1}),
                {true, true, true});
    classify(k);
    EXPECT_EQ(zq_try_tight_row_ge(&k.pd, &k.ps, 0, 1), 2);
    EXPECT_EQ(row0(k)[2], 0.0);
    EXPECT_TRUE(meets_after(k, {0, 1, 1}, 1e-9));
    EXPECT_TRUE(meets_after(k, {1, 0, 1}, 1e-9));
    EXPECT_FALSE(meets_after(k, {1, 1, 1}, 1e-6));
  }
}

TEST(RowTightRewrites, PackingRowAddsConflictEdgesOfHeavyPairs) {
  // 3y1 + 3y2 + 5y3 <= 7: y1-y3 and y2-y3 do not fit together, y1-y2 do.
  for (bool continuous : {false, true}) {
    SCOPED_TRACE(continuous ? "with a continuous column" : "binaries only");
    std::vector<double> a{3, 3, 5}, lb{0, 0, 0}, ub{1, 1, 1};
    std::vector<bool> is_int{true, true, true};
    if (continuous) a.push_back(0.5), lb.push_back(0), ub.push_back(1), is_int.push_back(false);
    MipKernel k(one_row(a, 'L', 7, lb, ub), is_int);
    classify(k);
    cgraph *g = cgraph_create(k.n, 100);
    k.pd.cg = g;
    const int r = zq_try_tight_row_le(&k.pd, &k.ps, 0, 1);
    if (continuous) {
      EXPECT_EQ(r, 0);
    }
    EXPECT_TRUE(cgraph_exsist_egde(g, 0, 2));
    EXPECT_TRUE(cgraph_exsist_egde(g, 1, 2));
    EXPECT_FALSE(cgraph_exsist_egde(g, 0, 1));
    cgraph_destroy(&g);
  }
  // A complemented binary gets its complement literal: 4y1 - 4y2 <= 3 reads
  // 4y1 + 4(1 - y2) <= 7, so y1 = 1 and y2 = 0 conflict.
  MipKernel k(one_row({4, -4}, 'L', 3, {0, 0}, {1, 1}), {true, true});
  classify(k);
  cgraph *g = cgraph_create(k.n, 100);
  k.pd.cg = g;
  zq_try_tight_row_le(&k.pd, &k.ps, 0, 1);
  EXPECT_TRUE(cgraph_exsist_egde(g, 0, 1 + k.n));
  cgraph_destroy(&g);
}

TEST(RowTightRewrites, PackingRaisesKeepEveryPoint) {
  // 3y1 + 4y2 + 5y3 + 7y4 <= 18: at most three fit, but raising the three
  // lightest to 18 - (7 + 5) = 6 would lose y1 + y2 + y4 (3 + 4 + 7 = 14).
  {
    MipKernel k(one_row({3, 4, 5, 7}, 'L', 18, {0, 0, 0, 0}, {1, 1, 1, 1}), {true, true, true, true});
    classify(k);
    zq_try_tight_row_le(&k.pd, &k.ps, 0, 1);
    const std::vector<double> r = row0(k);
    EXPECT_LE(r[0] + r[1] + r[3], k.rhs[0]);
  }
  // Equal weights a little over half the right-hand side: two of them fit
  // within the feasibility tolerance (y1 + y2 <= 2) or do not (y1 + y2 <= 1).
  struct Case {
    double p, rhs;
  } cases[] = {{0.50000008, 2}, {0.5000004, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.p);
    MipKernel k(one_row({c.p, c.p}, 'L', 1, {0, 0}, {1, 1}), {true, true});
    classify(k);
    EXPECT_EQ(zq_try_tight_row_le(&k.pd, &k.ps, 0, 1), 1);
    EXPECT_EQ(row0(k), (std::vector<double>{1, 1}));
    EXPECT_NEAR(k.rhs[0], c.rhs, 1e-12);
  }
}

TEST(RowTightRewrites, EqualityColumnBoundsAndDivisorFixings) {
  // 2x + 3y + 5z = 7, x in [0, 3], y, z binary: x = 2 (with y) and x = 1
  // (with z) are the points, so x's upper bound falls to 2 and no further.
  {
    MipKernel k(one_row({2, 3, 5}, 'E', 7, {0, 0, 0}, {3, 1, 1}), {true, true, true});
    classify(k);
    EXPECT_EQ(zq_try_tight_row_le(&k.pd, &k.ps, 0, 1), 1);
    EXPECT_EQ(k.ub[0], 2.0);
  }
  // 3x1 + 3x2 + 4x3 = 6 over binaries: dividing by 3 rounds to
  // x1 + x2 + 2x3 = 2, and x3's weight 4 exceeds its share 2 * 3: x3 = 0.
  {
    MipKernel k(one_row({3, 3, 4}, 'E', 6, {0, 0, 0}, {1, 1, 1}), {true, true, true});
    classify(k);
    EXPECT_EQ(zq_try_tight_row_le(&k.pd, &k.ps, 0, 1), 1);
    EXPECT_FALSE(k.present(2));
    EXPECT_EQ(k.ub[2], 0.0);
  }
}

// ---- Random single rows: the rewrite keeps exactly the row's points -------

struct row_case {
  DenseMip d;
  std::vector<bool> is_int;
};

row_case random_row(std::mt19937 &rng) {
  std::uniform_int_distribution<int> nd(2, 5), coef(1, 9), pick(0, 9);
  row_case c;
  const int n = nd(rng);
  std::vector<double> a, lb, ub;
  double amax = 0.0;
  const bool cont = pick(rng) < 3;
  // Weight shapes: any small weights, multiples of a common divisor, two
  // neighbouring values, or wide weights.
  const int shape = pick(rng) % 4, d = 2 + pick(rng) % 3, base = coef(rng);
  for (int j = 0; j < n; ++j) {
    double v = shape == 0 ? coef(rng) : shape == 1 ? d * (1 + pick(rng) % 4)
             : shape == 2 ? base + pick(rng) % 2 : 10 + 5 * pick(rng) + coef(rng);
    v *= pick(rng) < 3 ? -1 : 1;
    if (shape == 0 && pick(rng) == 0) v *= 0.5;
    a.push_back(v);
    const double l = pick(rng) < 2 ? -1 : 0;
    lb.push_back(l), ub.push_back(l + (pick(rng) < 6 ? 1 : 1 + pick(rng) % 3));
    c.is_int.push_back(!(cont && j == n - 1));
    amax += std::fabs(v) * (ub.back() - lb.back());
  }
  const int t = pick(rng);
  const char sense = t < 3 ? 'E' : t < 6 ? 'L' : 'G';
  double rhs = std::uniform_int_distribution<int>(-static_cast<int>(amax / 2), static_cast<int>(amax))(rng);
  if (pick(rng) < 2) rhs += 0.5;
  c.d = one_row(a, sense, rhs, lb, ub);
  return c;
}

// Every point of the grid: integer columns over their boxes, the
// continuous column at eighths of its range.
void for_points(const row_case &c, const std::function<void(const std::vector<double> &)> &f) {
  const DenseMip &d = c.d;
  std::vector<double> x(d.lb);
  std::function<void(int)> rec = [&](int j) {
    if (j == d.n) return f(x);
    const double step = c.is_int[j] ? 1.0 : (d.ub[j] - d.lb[j]) / 8;
    for (double v = d.lb[j]; v <= d.ub[j] + 1e-12; v += step) x[j] = v, rec(j + 1);
  };
  rec(0);
}

std::string describe(const row_case &c) {
  std::string s;
  for (int j = 0; j < c.d.n; ++j)
    s += std::to_string(c.d.a[j]) + (c.is_int[j] ? "i" : "c") + "[" + std::to_string(c.d.lb[j]) + "," +
         std::to_string(c.d.ub[j]) + "] ";
  return s + c.d.sense[0] + " " + std::to_string(c.d.rhs[0]);
}

TEST(RowTightHunt, EveryRewriteKeepsTheRowsPoints) {
  using rewrite = std::function<int(MipKernel &)>;
  auto ge = [](MipKernel &k) {
    if (k.rowtype[0] == 0) return 0;
    return zq_try_tight_row_ge(&k.pd, &k.ps, 0, -k.rowtype[0]);
  };
  auto le = [](MipKernel &k) {
    const int dir = k.rowtype[0] != 0 ? k.rowtype[0] : k.rhs[0] < 0 ? -1 : 1;
    return zq_try_tight_row_le(&k.pd, &k.ps, 0, dir);
  };
  const std::pair<const char *, rewrite> rewrites[] = {
      {"covering", ge}, {"packing", le},
      {"row pass", [](MipKernel &k) { return zq_rows_tighting(&k.pd, &k.ps); }}};
  std::mt19937 rng(getenv("ROWSEED") ? atoi(getenv("ROWSEED")) : 6675);
  int changed[3] = {0, 0, 0};
  for (int trial = 0; trial < (getenv("ROWHUNT") ? atoi(getenv("ROWHUNT")) : 4000); ++trial) {
    const row_case c = random_row(rng);
    for (int w = 0; w < 3; ++w) {
      SCOPED_TRACE(testing::Message() << rewrites[w].first << ", trial " << trial << ": " << describe(c));
      MipKernel k(c.d, c.is_int);
      classify(k);
      cgraph *g = cgraph_create(k.n, 100);
      k.pd.cg = g;
      const int r = rewrites[w].second(k);
      ASSERT_TRUE(r >= -1 && r <= 2) << r;
      changed[w] += r != 0;
      const bool none = r == PRESOLVE_PASS_INFEASIBLE;
      for_points(c, [&](const std::vector<double> &x) {
        double act = 0.0;
        for (int j = 0; j < c.d.n; ++j) act += c.d.a[j] * x[j];
        const bool before = meets(act, c.d.sense[0], c.d.rhs[0], 1e-9);
        if (before) {
          ASSERT_FALSE(none) << "a point was lost";
          ASSERT_TRUE(meets_after(k, x, 1e-6)) << "point lost";
        } else if (!none && !meets(act, c.d.sense[0], c.d.rhs[0], 1e-5)) {
          ASSERT_FALSE(meets_after(k, x, 1e-9)) << "point gained";
        }
        // Conflict edges hold at every point of the row.
        if (before)
          for (int a = 0; a < k.n; ++a)
            for (int b = a + 1; b < k.n; ++b) {
              if (!c.is_int[a] || !c.is_int[b]) continue;
              const bool la = x[a] == 1.0, lb = x[b] == 1.0, ca = x[a] == 0.0, cb = x[b] == 0.0;
              const int la_lit = la ? a : ca ? a + k.n : -1, lb_lit = lb ? b : cb ? b + k.n : -1;
              if (la_lit >= 0 && lb_lit >= 0) {
                ASSERT_FALSE(cgraph_exsist_egde(g, la_lit, lb_lit)) << "edge cuts a point off";
              }
            }
      });
      cgraph_destroy(&g);
      if (HasFailure()) return;
    }
  }
  for (int w = 0; w < 3; ++w) EXPECT_GT(changed[w], 40) << rewrites[w].first;
}

// Small models whose rows mix binaries, general integers and continuous
// columns with weights of the shapes above, solved through ZQsolveMIP with
// the presolve at its default level: the optimum is the brute force's and
// the point meets the loaded model.
class RowTightSolve : public mippre_test::PresolvedSolve {};

TEST_F(RowTightSolve, MixedRowsKeepTheirOptimum) {
  std::mt19937 rng(getenv("ROWSEED") ? atoi(getenv("ROWSEED")) : 6676);
  std::uniform_int_distribution<int> pick(0, 9), coef(-5, 5);
  const int trials = getenv("ROWSOLVE") ? atoi(getenv("ROWSOLVE")) : 40;
  for (int trial = 0; trial < trials; ++trial) {
    tarvo_test::BoxModel M;
    DenseMip &d = M.d;
    d.n = 5;
    for (int j = 0; j < d.n; ++j) {
      const char t = j < 2 ? 'B' : j == 2 ? 'I' : pick(rng) < 6 ? 'C' : 'B';
      M.types += t;
      d.lb.push_back(0), d.ub.push_back(t == 'B' ? 1 : t == 'I' ? 3 : 2.5);
      d.cost.push_back(coef(rng));
    }
    d.m = 2 + pick(rng) % 2;
    for (int i = 0; i < d.m; ++i) {
      const row_case r = random_row(rng);
      std::vector<double> row(d.n, 0.0);
      for (int q = 0; q < std::min(r.d.n, d.n); ++q) row[(q + i) % d.n] = r.d.a[q];
      d.a.insert(d.a.end(), row.begin(), row.end());
      d.sense.push_back(r.d.sense[0]);
      d.rhs.push_back(r.d.rhs[0]);
    }
    d.objsense = pick(rng) < 5 ? 1 : -1;
    SCOPED_TRACE(tarvo_test::describe(M));
    const std::optional<double> opt = tarvo_test::box_brute_force(env_, M);
    fresh_model();
    mippre_test::Spec s;
    for (int i = 0; i < d.m; ++i) s.rows.emplace_back(d.a.begin() + i * d.n, d.a.begin() + (i + 1) * d.n);
    s.sense.assign(d.sense.begin(), d.sense.end());
    s.rhs = d.rhs, s.lb = d.lb, s.ub = d.ub, s.cost = d.cost, s.types = M.types, s.objsense = d.objsense;
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    if (!opt) {
      EXPECT_TRUE(status == ZQ_STATUS_INFEASIBLE || status == ZQ_STATUS_INFORUNB) << status;
      continue;
    }
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), *opt, 1e-6);
    const mippre_test::Violation v = mippre_test::violation(mippre_test::read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, 1e-6);
    EXPECT_LE(v.integrality, 1e-6);
    if (HasFailure()) return;
  }
}

}  // namespace
