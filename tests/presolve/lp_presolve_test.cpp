// The simplex's LP presolve kernel: reductions on small LPs whose reduced
// form is known, and end to end on netlib models (presolve, solve the
// presolved LP, map the solution back, check it against the full LP).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/model.h"
#include "presolve/lp/lp_presolve.h"
#include "tarvo.h"

namespace {

constexpr double INF = 1e30;

// A small LP in dense row-major form, presolved on construction.
struct SmallLP {
  int m, n;
  std::vector<double> a, cost, rhs, lb, ub;
  std::vector<int> rowtype;
  std::vector<int> colbeg, rowidx;
  std::vector<double> values;
  prepset set{1e30, 1e-7, 1e-7, 1e-12, 10, 1, 1, 2};
  blp out{};
  rinfo info{};
  int rc = -99;

  // Two rows and two columns are appended that no reduction can remove
  // (min -x - y, x + 2y <= 4, 2x + y <= 4, x, y in [0, 10]), so the presolved
  // LP is never empty and the maps and records can be inspected.
  SmallLP(int m_, int n_, std::vector<double> a_, std::vector<double> c, std::vector<double> b,
          std::vector<int> rt, std::vector<double> l, std::vector<double> u)
      : m(m_ + 2), n(n_ + 2), cost(c), rhs(b), lb(l), ub(u), rowtype(rt) {
    a.assign(m * n, 0.0);
    for (int i = 0; i < m_; ++i)
      for (int j = 0; j < n_; ++j) a[i * n + j] = a_[i * n_ + j];
    a[m_ * n + n_] = 1, a[m_ * n + n_ + 1] = 2;
    a[(m_ + 1) * n + n_] = 2, a[(m_ + 1) * n + n_ + 1] = 1;
    cost.insert(cost.end(), {-1, -1});
    rhs.insert(rhs.end(), {4, 4});
    rowtype.insert(rowtype.end(), {1, 1});
    lb.insert(lb.end(), {0, 0});
    ub.insert(ub.end(), {10, 10});
    colbeg.push_back(0);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i)
        if (a[i * n + j] != 0) rowidx.push_back(i), values.push_back(a[i * n + j]);
      colbeg.push_back(static_cast<int>(rowidx.size()));
    }
  }
  ~SmallLP() {
    freeblp(&out);
    freerinfo(&info);
  }
  int run() {
    prepinput in{m,
                 n,
                 cost.data(),
                 0.0,
                 colbeg.data(),
                 rowidx.data(),
                 values.data(),
                 rhs.data(),
                 lb.data(),
                 ub.data(),
                 rowtype.data()};
    rc = ZQprep(nullptr, &in, &set, &out, &info);
    if (rc == 0) {
      EXPECT_GE(out.n, 2);
      EXPECT_NE(info.colmap, nullptr);
    }
    return rc;
  }
  // Full point from a point of the presolved LP.
  std::vector<double> postsolve(const std::vector<double> &xr) const {
    std::vector<double> x(n, 0.0);
    for (int j = 0; j < n; ++j)
      if (info.colmap[j] >= 0) x[j] = xr[info.colmap[j]];
    prep_apply_records(&info, x.data());
    return x;
  }
  double objective(const std::vector<double> &x) const {
    double v = 0;
    for (int j = 0; j < n; ++j) v += cost[j] * x[j];
    return v;
  }
  bool feasible(const std::vector<double> &x, double tol = 1e-7) const {
    for (int j = 0; j < n; ++j)
      if (x[j] < lb[j] - tol || x[j] > ub[j] + tol) return false;
    for (int i = 0; i < m; ++i) {
      double act = 0;
      for (int j = 0; j < n; ++j) act += a[i * n + j] * x[j];
      if (rowtype[i] == 1 && act > rhs[i] + tol) return false;
      if (rowtype[i] == -1 && act < rhs[i] - tol) return false;
      if (rowtype[i] == 0 && std::fabs(act - rhs[i]) > tol) return false;
    }
    return true;
  }
};

TEST(LpPresolve, SingletonRowAndFixedColumnLeaveTheModel) {
  // min x0 + x1 + x2  s.t.  x0 >= 2 (singleton), x0 + x1 + x2 >= 3, x1 - x2 = 0,
  // x2 in [1, 1] fixed by its bounds.
  SmallLP lp(3, 3, {1, 0, 0, 1, 1, 1, 0, 1, -1}, {1, 1, 1}, {2, 3, 0}, {-1, -1, 0}, {0, 0, 1},
             {INF, INF, 1});
  lp.set.predual = 0;
  lp.set.prefree = 0;
  ASSERT_EQ(lp.run(), 0);
  EXPECT_EQ(lp.info.colmap[2], -2);  // fixed
  EXPECT_EQ(lp.info.rowmap[0], -2);  // the singleton row became a bound and went away
  // The fixed value moved into the objective constant; the rest follows
  // from x0 >= 2, x0 + x1 >= 2, x1 = 1: the records rebuild a feasible point.
  EXPECT_GE(lp.out.objconst, 1.0);
  std::vector<double> xr(lp.out.n, 0.0);
  for (int j = 0; j < 3; ++j)
    if (lp.info.colmap[j] >= 0) xr[lp.info.colmap[j]] = j == 0 ? 2.0 : 1.0;
  const auto x = lp.postsolve(xr);
  EXPECT_DOUBLE_EQ(x[2], 1.0);
  EXPECT_TRUE(lp.feasible(x)) << x[0] << " " << x[1] << " " << x[2];
}

TEST(LpPresolve, EmptyColumns) {
  struct Case {
    double cost, lb, ub;
    int rc;
    double value;
  } cases[] = {
      {1, 2, 5, 0, 2},       // positive cost: lower bound
      {-1, 2, 5, 0, 5},      // negative cost: upper bound
      {0, 2, 5, 0, 2},       // zero cost: lower bound
      {0, -INF, -3, 0, -3},  // zero cost, no lower bound, negative upper bound
      {0, -INF, 4, 0, 0},    // zero cost, no lower bound: 0 when allowed
      {0, -INF, INF, 0, 0},  // free
      {1, -INF, 5, ~1, 0},   // positive cost without a lower bound: unbounded
      {-1, 0, INF, ~1, 0},   // negative cost without an upper bound: unbounded
  };
  for (const auto &c : cases) {
    // Column 1 is empty; column 0 keeps one row alive.
    SmallLP lp(1, 2, {1, 0}, {1, c.cost}, {4}, {1}, {0, c.lb}, {10, c.ub});
    EXPECT_EQ(lp.run(), c.rc) << c.cost << " " << c.lb << " " << c.ub;
    if (c.rc != 0) continue;
    EXPECT_EQ(lp.info.colmap[1], -1);
    const auto x = lp.postsolve(std::vector<double>(lp.out.n, 0.0));
    EXPECT_DOUBLE_EQ(x[1], c.value);
  }
}

TEST(LpPresolve, ContradictionsAreReported) {
  // Row 0: x0 + x1 <= -1 with x >= 0 cannot hold: row index + 1.
  SmallLP rowbad(2, 2, {1, 1, 1, -1}, {1, 1}, {-1, 0}, {1, 0}, {0, 0}, {5, 5});
  EXPECT_EQ(rowbad.run(), 1);
  // Tightening crosses the bounds of x0: x0 >= 3 from row 0 but x0 <= 2.
  SmallLP colbad(2, 2, {1, 0, 1, 1}, {1, 1}, {3, 9}, {-1, 1}, {0, 0}, {2, 5});
  const int rc = colbad.run();
  EXPECT_TRUE(rc == 1 || rc == ~0) << rc;
}

TEST(LpPresolve, FreeColumnIsSubstitutedThroughAnEquality) {
  // min x0 + 2 x1 + 3 x2 with x2 free:  x0 + x1 + x2 = 4 (length 3),
  // x0 + 2 x2 <= 6, x1 + x2 <= 5, x0, x1 in [0, 10].
  SmallLP lp(3, 3, {1, 1, 1, 1, 0, 2, 0, 1, 1}, {1, 2, 3}, {4, 6, 5}, {0, 1, 1}, {0, 0, -INF},
             {10, 10, INF});
  lp.set.predual = 0;
  ASSERT_EQ(lp.run(), 0);
  EXPECT_EQ(lp.info.colmap[2], -3 - 0);
  EXPECT_EQ(lp.info.rowmap[0], -3);
  // x2 = 4 - x0 - x1: the record holds exactly that.
  std::vector<double> x{1.5, 0.5, 0};
  prep_apply_records(&lp.info, x.data());
  EXPECT_DOUBLE_EQ(x[2], 2.0);
  // Costs folded: x0 -> 1 - 3, x1 -> 2 - 3, constant 12.
  ASSERT_EQ(lp.out.n, 2 + 2);
  EXPECT_DOUBLE_EQ(lp.out.cost[0], -2);
  EXPECT_DOUBLE_EQ(lp.out.cost[1], -1);
  EXPECT_DOUBLE_EQ(lp.out.objconst, 12);

  // With a pivot below a tenth of the column's largest coefficient it stays.
  SmallLP small(3, 3, {1, 1, 0.05, 1, 0, 2, 0, 1, 1}, {1, 2, 3}, {4, 6, 5}, {0, 1, 1}, {0, 0, -INF},
                {10, 10, INF});
  small.set.predual = 0;
  ASSERT_EQ(small.run(), 0);
  EXPECT_GE(small.info.colmap[2], 0);
}

TEST(LpPresolve, DualSidePass) {
  // x0: cost 1, lower bound 0, only a positive entry in a <= row -> fixed at 0.
  // x1: cost 0, negative entries in <= rows only, upper bound 4 -> fixed at 4.
  // x2, x3 keep a real choice.
  SmallLP lp(2, 4, {1, -1, 1, 1, 0, -2, 1, -1}, {1, 0, -1, 1}, {10, 3}, {1, 1}, {0, 0, 0, 0},
             {5, 4, 8, 8});
  lp.set.prefree = 0;
  ASSERT_EQ(lp.run(), 0);
  const auto x = lp.postsolve(std::vector<double>(lp.out.n, 0.0));
  EXPECT_EQ(lp.info.colmap[0], -2);
  EXPECT_DOUBLE_EQ(x[0], 0.0);
  EXPECT_EQ(lp.info.colmap[1], -2);
  EXPECT_DOUBLE_EQ(x[1], 4.0);
}

TEST(LpPresolve, DualContradictions) {
  {
    // min -x0 - x1 with x0 - x1 <= 0 and no upper bounds: the LP is
    // unbounded and the dual constraints of the columns cannot be met.
    SmallLP lp(1, 2, {1, -1}, {-1, 0}, {0}, {1}, {0, 0}, {INF, INF});
    lp.set.prefree = 0;
    EXPECT_NE(lp.run(), 0);
    EXPECT_EQ(lp.out.n, 0);
    EXPECT_EQ(lp.info.colmap, nullptr);
  }
  {
    // x0 in (-inf, 3] with a tiny positive cost in x0 + x1 <= 4: its reduced
    // cost is positive for every feasible dual, so it belongs at its lower
    // bound, which it does not have. The pass reports the column instead of
    // fixing it at an infinite value.
    SmallLP lp(1, 2, {1, 1}, {1e-5, 0}, {4}, {1}, {-INF, 0}, {3, 10});
    lp.set.prefree = 0;
    lp.set.feastol = 1e-3;
    lp.set.opttol = 1e-9;
    EXPECT_EQ(lp.run(), 0 + 1);
  }
}

TEST(LpPresolve, ForcedRowBecomesAnEquality) {
  // min -x0 - x1 s.t. x0 + x1 <= 4, x0 - x1 <= 2, bounds [0, 10]: both rows have
  // duals forced negative? Only the first: it becomes an equality.
  SmallLP lp(2, 3, {1, 1, 1, 1, -1, 0}, {-1, -1, 0}, {4, 2}, {1, 1}, {0, 0, 0}, {10, 10, 10});
  lp.set.prefree = 0;
  lp.set.prebnd = 0;
  ASSERT_EQ(lp.run(), 0);
  ASSERT_GE(lp.info.rowmap[0], 0);
  EXPECT_EQ(lp.out.rowtype[lp.info.rowmap[0]], 0);
}

TEST(LpPresolve, TightenedBoundIsRelaxedAgainOnlyWithBoundMode) {
  // x0 + x1 <= 3 with x in [0, 10] tightens both upper bounds to 3.
  for (int mode : {0, 2}) {
    SmallLP lp(2, 2, {1, 1, 1, -1}, {-1, -2}, {3, 1}, {1, 1}, {0, 0}, {10, 10});
    lp.set.predual = 0;
    lp.set.prefree = 0;
    lp.set.prebnd = mode;
    ASSERT_EQ(lp.run(), 0);
    ASSERT_EQ(lp.out.n, 2 + 2);
    if (mode == 0) {
      EXPECT_DOUBLE_EQ(lp.out.ub[0], 3);
    } else {
      EXPECT_DOUBLE_EQ(lp.out.ub[0], INF);
    }
  }
}

// ---------------------------------------------------------------------------
// End to end on netlib models.

using tarvo_test::read_optima;

class LpPresolveNetlib : public testing::TestWithParam<const char *> {};

TEST_P(LpPresolveNetlib, PresolvedOptimumMapsBackToTheFullOptimum) {
  TARVO_REQUIRE_NETLIB(GetParam());
  const double ref = read_optima()[GetParam()];
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *md = ZQcreateModel(env, &rc);
  ASSERT_EQ(ZQreadMPSFile(md, tarvo_test::netlib_path(GetParam()).c_str(), 1), 0);

  const int m = md->ncons, n = md->nvars;
  const double sense = md->objsense == -1 ? -1.0 : 1.0;
  std::vector<int> colbeg{0}, rowidx, rowtype(m);
  std::vector<double> values, cost(n), rhs(md->rhs, md->rhs + m), lb(md->lb, md->lb + n),
      ub(md->ub, md->ub + n);
  for (int j = 0; j < n; ++j) {
    cost[j] = sense * md->cost[j];
    for (int k = md->acol_beg[j]; k < md->acol_beg[j] + md->acol_len[j]; ++k) {
      rowidx.push_back(md->arow[k]);
      values.push_back(md->acoef[k]);
    }
    colbeg.push_back(static_cast<int>(rowidx.size()));
  }
  for (int i = 0; i < m; ++i) {
    const char t = md->contype[i];
    rowtype[i] = t == 'L' ? 1 : t == 'G' ? -1 : t == 'N' ? -2 : 0;
  }
  prepinput in{m,
               n,
               cost.data(),
               sense * md->objconst,
               colbeg.data(),
               rowidx.data(),
               values.data(),
               rhs.data(),
               lb.data(),
               ub.data(),
               rowtype.data()};
  prepset set{1e30, 1e-7, 1e-7, 1e-12, 10, 1, 1, 2};
  blp out{};
  rinfo info{};
  ASSERT_EQ(ZQprep(md, &in, &set, &out, &info), 0);
  ASSERT_GT(out.n, 0);
  EXPECT_LT(out.m + out.n, m + n) << "the presolve removed nothing";

  // Solve the presolved LP as a model of its own.
  ZQmodel *red = ZQcreateModel(env, &rc);
  std::vector<char> ctype(out.m);
  for (int i = 0; i < out.m; ++i) ctype[i] = out.rowtype[i] == 1 ? 'L' : 'E';
  std::vector<int> collen(out.n);
  for (int j = 0; j < out.n; ++j) collen[j] = out.colbeg[j + 1] - out.colbeg[j];
  ASSERT_EQ(ZQloadLPData(red, out.m, out.n, 1, out.objconst, out.cost, out.rhs, ctype.data(),
                         out.colbeg[out.n], out.colbeg, collen.data(), out.values, out.rowidx,
                         out.lb, out.ub),
            0);
  ASSERT_EQ(ZQsplexOptimize(red, 1), 0);
  std::vector<double> xr(out.n);
  ASSERT_EQ(ZQgetPrimalSolution(red, xr.data()), 0);

  std::vector<double> x(n, 0.0);
  for (int j = 0; j < n; ++j)
    if (info.colmap[j] >= 0) x[j] = xr[info.colmap[j]];
  prep_apply_records(&info, x.data());
  // Replaying twice gives the same point.
  std::vector<double> x2(n, 0.0);
  for (int j = 0; j < n; ++j)
    if (info.colmap[j] >= 0) x2[j] = xr[info.colmap[j]];
  prep_apply_records(&info, x2.data());
  EXPECT_EQ(x, x2);

  double obj = md->objconst;
  double xscale = 1;
  for (int j = 0; j < n; ++j) {
    obj += md->cost[j] * x[j];
    xscale = std::max(xscale, std::fabs(x[j]));
    EXPECT_GE(x[j], md->lb[j] - 1e-6 * (1 + std::fabs(md->lb[j]))) << j;
    EXPECT_LE(x[j], md->ub[j] + 1e-6 * (1 + std::fabs(md->ub[j]))) << j;
  }
  EXPECT_NEAR(obj, ref, 1e-6 * std::max(1.0, std::fabs(ref)));
  std::vector<double> act(m, 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = md->acol_beg[j]; k < md->acol_beg[j] + md->acol_len[j]; ++k)
      act[md->arow[k]] += md->acoef[k] * x[j];
  for (int i = 0; i < m; ++i) {
    const double tol = 1e-6 * (1 + std::fabs(md->rhs[i])) * xscale;
    const char t = md->contype[i];
    if (t == 'L') {
      EXPECT_LE(act[i], md->rhs[i] + tol) << "row " << i;
    } else if (t == 'G') {
      EXPECT_GE(act[i], md->rhs[i] - tol) << "row " << i;
    } else if (t == 'E') {
      EXPECT_NEAR(act[i], md->rhs[i], tol) << "row " << i;
    }
  }
  freeblp(&out);
  freerinfo(&info);
  ZQdeleteModel(&red);
  ZQdeleteModel(&md);
  ZQdeleteEnv(&env);
}

INSTANTIATE_TEST_SUITE_P(Models, LpPresolveNetlib,
                         testing::Values("afiro", "adlittle", "sc50a", "sc50b", "blend", "sc105",
                                         "share2b", "kb2", "stocfor1", "scagr7", "israel",
                                         "boeing2", "recipe", "vtp-base", "scfxm1", "bandm",
                                         "ship04s", "degen2", "e226", "brandy", "capri", "agg",
                                         "bore3d", "finnis", "sctap1", "tuff", "stair", "perold",
                                         "czprob", "ganges"));

}  // namespace
