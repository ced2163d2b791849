// The simplex's own LP presolve on the solve route: ZQsplexOptimize with the
// low-memory presolve bit reaches the published optima from the mapped
// basis, outcomes the presolve proves itself, the direct install of a
// mapped solution, and the presolved child model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/model.h"
#include "presolve/dense_model.h"
#include "presolve/lp/lp_presolve_driver.h"
#include "presolve/prep_model.h"
#include "tarvo.h"

namespace {

constexpr int kLowMemoryPresolve = 8192;

struct Lp : tarvo_test::DenseModel {
  void read_netlib(const std::string &name) {
    ASSERT_EQ(ZQreadMPSFile(md, tarvo_test::netlib_path(name).c_str(), 1), 0);
  }
  void presolve_on(int level = kLowMemoryPresolve | 254) {
    ASSERT_EQ(ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, level), 0);
  }
  int info(int id) const {
    int v = -1;
    ZQgetInfo(md, id, &v);
    return v;
  }
  double dinfo(int id) const {
    double v = 0;
    ZQgetInfo(md, id, &v);
    return v;
  }
  std::vector<double> get(int (*fn)(ZQmodel *, double *), int len) const {
    std::vector<double> v(static_cast<size_t>(len), 0.0);
    EXPECT_EQ(fn(md, v.data()), 0);
    return v;
  }
  int nbasic() const {
    std::vector<int> cb(md->nvars), rb(md->ncons);
    EXPECT_EQ(ZQgetBasis(md, cb.data(), rb.data()), 0);
    return static_cast<int>(std::count_if(cb.begin(), cb.end(), [](int s) { return s >= 0; }) +
                            std::count_if(rb.begin(), rb.end(), [](int s) { return s >= 0; }));
  }
};

double rel(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// ---------------------------------------------------------------------------
// Netlib models through the public simplex entry with the presolve on.

class PresolvedSimplexNetlib : public testing::TestWithParam<const char *> {};

TEST_P(PresolvedSimplexNetlib, ReachesThePublishedOptimumWithAFullBasis) {
  const std::string name = GetParam();
  TARVO_REQUIRE_NETLIB(name);
  const auto optima = tarvo_test::read_optima();
  ASSERT_TRUE(optima.count(name)) << name;
  Lp lp;
  lp.read_netlib(name);
  lp.presolve_on();
  ASSERT_EQ(ZQsplexOptimize(lp.md, 1), 0);
  EXPECT_EQ(lp.info(ZQ_IINFO_MODEL_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_LT(rel(lp.dinfo(ZQ_DINFO_POBJ), optima.at(name)), 1e-6);
  // The presolve ran (its reduced sizes are recorded) and the basis the
  // finishing solve leaves covers every row.
  int rows = 0, cols = 0;
  ASSERT_EQ(ZQgetReducedDim(lp.md, &cols, &rows, nullptr, nullptr), 0);
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows + cols, lp.md->ncons + lp.md->nvars);
  EXPECT_EQ(lp.nbasic(), lp.md->ncons);
  // The level is the host's and stays as it was.
  int level = 0;
  ZQgetModelIntParameter(lp.md, ZQ_IPARAM_LP_PRELEVEL, &level);
  EXPECT_EQ(level, kLowMemoryPresolve | 254);
}

INSTANTIATE_TEST_SUITE_P(Models, PresolvedSimplexNetlib,
                         testing::Values("afiro", "sc50a", "sc50b", "blend", "sc105", "adlittle",
                                         "kb2", "israel", "recipe", "stocfor1", "boeing2", "bore3d",
                                         "brandy", "capri", "e226", "agg", "scagr7", "lotfi"));

// The optimize entry routes a model whose presolve level asks for the
// low-memory presolve through the simplex's own LP presolve, and gives the
// level back as it was.
TEST(PresolvedSimplex, OptimizeEntryRunsTheLowMemoryPresolve) {
  for (const char *name : {"sc105", "e226", "scagr7"}) {
    SCOPED_TRACE(name);
    TARVO_REQUIRE_NETLIB(name);
    const auto optima = tarvo_test::read_optima();
    Lp lp;
    lp.read_netlib(name);
    lp.presolve_on();
    ASSERT_EQ(ZQoptimize(lp.md, 0, nullptr), 0);
    EXPECT_EQ(lp.info(ZQ_IINFO_MODEL_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_LT(rel(lp.dinfo(ZQ_DINFO_POBJ), optima.at(name)), 1e-6);
    int rows = 0, cols = 0;
    ASSERT_EQ(ZQgetReducedDim(lp.md, &cols, &rows, nullptr, nullptr), 0);
    EXPECT_LT(rows + cols, lp.md->ncons + lp.md->nvars);
    EXPECT_EQ(lp.nbasic(), lp.md->ncons);
    int level = 0;
    ZQgetModelIntParameter(lp.md, ZQ_IPARAM_LP_PRELEVEL, &level);
    EXPECT_EQ(level, kLowMemoryPresolve | 254);
    EXPECT_EQ(lp.md->SplexPam_->prelp, 0);
  }
}

// The step the driver runs: the mapped basis is left in the model's basis
// statuses, valid for the model (the public basis load takes it) with one
// basic variable per row, and the caller still has the full solve to do.
TEST(PresolvedSimplex, StepHandsTheMappedBasisToTheCaller) {
  for (const char *name : {"sc105", "e226", "bore3d"}) {
    SCOPED_TRACE(name);
    TARVO_REQUIRE_NETLIB(name);
    Lp lp;
    lp.read_netlib(name);
    int handled = -1;
    ASSERT_EQ(zqi_lp_prelp(lp.md, 1, &handled), 0);
    EXPECT_EQ(handled, 0);
    lp.presolve_on();
    ASSERT_EQ(zqi_lp_prelp(lp.md, 1, &handled), 0);
    EXPECT_EQ(handled, 2);
    ASSERT_NE(lp.md->sol, nullptr);
    EXPECT_EQ(lp.info(ZQ_IINFO_BASIC_STATUS), ZQ_STATUS_LOADED);
    const int m = lp.md->ncons, n = lp.md->nvars;
    std::vector<int> cb(lp.md->sol->cbas, lp.md->sol->cbas + n),
        rb(lp.md->sol->rbas, lp.md->sol->rbas + m);
    EXPECT_EQ(lp.nbasic(), m);
    std::vector<int> seen(m, 0);
    for (int s : cb)
      if (s >= 0) ++seen[s];
    for (int s : rb)
      if (s >= 0) ++seen[s];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), m) << "positions are not a permutation";
    EXPECT_EQ(ZQloadBasis(lp.md, cb.data(), rb.data()), 0);
  }
}

// The dual simplex on the presolved LP, the primal on the full model.
TEST(PresolvedSimplex, DualMethodReachesTheSameOptimum) {
  TARVO_REQUIRE_NETLIB("scagr7");
  Lp lp;
  lp.read_netlib("scagr7");
  lp.presolve_on();
  ASSERT_EQ(ZQsplexOptimize(lp.md, 2), 0);
  EXPECT_EQ(lp.info(ZQ_IINFO_MODEL_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_LT(rel(lp.dinfo(ZQ_DINFO_POBJ), tarvo_test::read_optima().at("scagr7")), 1e-6);
}

// A model whose optimal duals are unique: the presolved route gives the
// same row duals and reduced costs as the solve without presolve. The model
// has a fixed column, a column the presolve substitutes out through an
// equality, a redundant row, a binding "G" row and a maximisation; its
// optimum x = (3, 0, 4, 3, 2) is not degenerate.
//   max 3x0 + 2x1 + x2 + 4x3 + x4
//   r0: x0 + x1 + x2 + x4  <= 10
//   r1: -x0 - x1           >= -3
//   r2: x2 - x3             = 1   (x2 free: substituted out)
//   r3: x0 + x3            <= 7
//   r4: x0 + x1 + x3       <= 100 (never binding)
//   x0, x1 in [0, 8], x2 free, x3 in [0, 3], x4 fixed at 2.
TEST(PresolvedSimplex, DualsAndReducedCostsMatchTheFullSolve) {
  const int m = 5, n = 5;
  const std::vector<double> a{1,  1,  1, 0,  1,  //
                              -1, -1, 0, 0,  0,  //
                              0,  0,  1, -1, 0,  //
                              1,  0,  0, 1,  0,  //
                              1,  1,  0, 1,  0};
  const std::vector<double> c{3, 2, 1, 4, 1}, b{10, -3, 1, 7, 100}, l{0, 0, -1e30, 0, 2},
      u{8, 8, 1e30, 3, 2};
  Lp ref, pre;
  ref.load(m, n, a, c, b, "LGELL", l, u, -1);
  pre.load(m, n, a, c, b, "LGELL", l, u, -1);
  pre.presolve_on();
  ASSERT_EQ(ZQsplexOptimize(ref.md, 1), 0);
  ASSERT_EQ(ZQsplexOptimize(pre.md, 1), 0);
  int rows = 0;
  ASSERT_EQ(ZQgetReducedDim(pre.md, nullptr, &rows, nullptr, nullptr), 0);
  EXPECT_GT(rows, 0) << "the presolve did not run";
  EXPECT_EQ(pre.info(ZQ_IINFO_MODEL_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pre.dinfo(ZQ_DINFO_POBJ), ref.dinfo(ZQ_DINFO_POBJ), 1e-9);
  const auto xr = ref.get(ZQgetPrimalSolution, n), xp = pre.get(ZQgetPrimalSolution, n);
  const auto yr = ref.get(ZQgetDualSolution, m), yp = pre.get(ZQgetDualSolution, m);
  const auto dr = ref.get(ZQgetReducedCosts, n), dp = pre.get(ZQgetReducedCosts, n);
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(xp[j], xr[j], 1e-9) << "x" << j;
    EXPECT_NEAR(dp[j], dr[j], 1e-9) << "d" << j;
  }
  for (int i = 0; i < m; ++i) EXPECT_NEAR(yp[i], yr[i], 1e-9) << "y" << i;
  EXPECT_EQ(pre.nbasic(), m);

  // Installed directly, the duals are mapped back through the substitution,
  // the "G" row and the sense.
  Lp direct;
  direct.load(m, n, a, c, b, "LGELL", l, u, -1);
  prep_control ctl{1, 10, 1, 1, 2};
  int *bas = nullptr, done = 0, prestat = -1;
  double *x = nullptr;
  ASSERT_EQ(prepOptimize(direct.md, 1, &bas, &x, &done, &prestat, nullptr, &ctl), 0);
  ASSERT_EQ(done, 1) << "the mapped basis did not prove optimal";
  const auto yd = direct.get(ZQgetDualSolution, m), dd = direct.get(ZQgetReducedCosts, n);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(dd[j], dr[j], 1e-9) << "d" << j;
  for (int i = 0; i < m; ++i) EXPECT_NEAR(yd[i], yr[i], 1e-9) << "y" << i;
  EXPECT_NEAR(direct.dinfo(ZQ_DINFO_POBJ), ref.dinfo(ZQ_DINFO_POBJ), 1e-9);
}

// ---------------------------------------------------------------------------
// Outcomes the presolve proves before any solve: with the dual-side pass on
// (the route's setting) infeasible and unbounded are not told apart.

struct ProofCase {
  const char *what;
  std::vector<double> a, c, b, l, u;
  const char *types;
};

class PresolveProof : public testing::TestWithParam<ProofCase> {};

TEST_P(PresolveProof, ReportsInfeasibleOrUnboundedWithoutASolve) {
  const ProofCase &pc = GetParam();
  const int n = static_cast<int>(pc.c.size()), m = static_cast<int>(pc.b.size());
  Lp lp;
  lp.load(m, n, pc.a, pc.c, pc.b, pc.types, pc.l, pc.u);
  lp.presolve_on();
  ASSERT_EQ(ZQsplexOptimize(lp.md, 1), 0);
  EXPECT_EQ(lp.info(ZQ_IINFO_MODEL_STATUS), ZQ_STATUS_INFORUNB) << pc.what;
  EXPECT_EQ(lp.info(ZQ_IINFO_PRIMAL_STATUS), ZQ_STATUS_INFORUNB) << pc.what;
  EXPECT_EQ(lp.info(ZQ_IINFO_DUAL_STATUS), ZQ_STATUS_INFORUNB) << pc.what;
  EXPECT_EQ(lp.info(ZQ_IINFO_BASIC_STATUS), ZQ_STATUS_UNLOADED) << pc.what;
  EXPECT_EQ(lp.md->status, ZQ_STATUS_LOADED) << "the data status is not a solve status";

  // Asked for an infeasible or unbounded solution, the proof is ignored and
  // the full model is solved.
  ASSERT_EQ(ZQsetModelIntParameter(lp.md, ZQ_IPARAM_SOLVER_IUSOL, 1), 0);
  ZQsplexOptimize(lp.md, 1);
  const int st = lp.info(ZQ_IINFO_MODEL_STATUS);
  EXPECT_TRUE(st == ZQ_STATUS_INFEASIBLE || st == ZQ_STATUS_UNBOUNDED || st == ZQ_STATUS_INFORUNB)
      << pc.what << " status " << st;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PresolveProof,
    testing::Values(
        // Row activity: x0 + x1 <= -1 with x >= 0.
        ProofCase{"infeasible row", {1, 1, 1, -1}, {1, 1}, {-1, 0}, {0, 0}, {5, 5}, "LL"},
        // An empty column whose cost drives it to a missing bound.
        ProofCase{"unbounded column",
                  {1, 0, 1, 0, 1, 0},
                  {1, -1},
                  {4, 2, 3},
                  {0, 0},
                  {1e30, 1e30},
                  "LLL"},
        // Bounds that cross once a row tightens them: x0 = 5 but x0 <= 3.
        ProofCase{"crossing bounds", {1, 0, 1, 1}, {1, 1}, {5, 4}, {0, 0}, {3, 10}, "EL"}));

// A model with a ranged row is solved whole: the presolve works on plain
// rows only and declines, where it would otherwise drop the range.
TEST(PresolvedSimplex, RangedRowsAreLeftToTheFullSolve) {
  TARVO_REQUIRE_NETLIB("sc50a");
  Lp lp;
  lp.read_netlib("sc50a");
  // Ranges come from files and copies; the model's range array is malloc'ed.
  if (!lp.md->rng_val)
    lp.md->rng_val = static_cast<double *>(std::calloc(lp.md->ncons + 1, sizeof(double)));
  ASSERT_NE(lp.md->rng_val, nullptr);
  lp.md->rng_val[lp.md->ncons - 1] = 1;
  prep_control ctl{2, 10, 1, 1, 2};
  int *bas = nullptr, done = 0, prestat = -1;
  double *x = nullptr;
  ASSERT_EQ(prepOptimize(lp.md, 1, &bas, &x, &done, &prestat, nullptr, &ctl), 0);
  EXPECT_EQ(ctl.prelp, 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(bas, nullptr);
  std::free(bas);
  std::free(x);
}

// ---------------------------------------------------------------------------
// The direct install of a mapped solution.

prep_control install_control() { return prep_control{1, 10, 1, 1, 2}; }

TEST(PresolvedInstall, InstallsAnOptimalBasisWithItsDuals) {
  TARVO_REQUIRE_NETLIB("sc50a");
  Lp ref, pre;
  ref.read_netlib("sc50a");
  pre.read_netlib("sc50a");
  ASSERT_EQ(ZQsplexOptimize(ref.md, 1), 0);
  const int m = pre.md->ncons, n = pre.md->nvars;
  prep_control ctl = install_control();
  int *bas = nullptr, done = 0, prestat = -1;
  double *x = nullptr;
  ASSERT_EQ(prepOptimize(pre.md, 1, &bas, &x, &done, &prestat, nullptr, &ctl), 0);
  ASSERT_EQ(done, 1) << "the mapped basis did not prove optimal";
  EXPECT_EQ(bas, nullptr);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(pre.info(ZQ_IINFO_MODEL_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(pre.info(ZQ_IINFO_BASIC_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_LT(rel(pre.dinfo(ZQ_DINFO_POBJ), ref.dinfo(ZQ_DINFO_POBJ)), 1e-9);
  EXPECT_EQ(pre.nbasic(), m);
  // Row duals and reduced costs satisfy the optimality conditions of the
  // full model: the objective equals b'y + the bound terms.
  const auto y = pre.get(ZQgetDualSolution, m), d = pre.get(ZQgetReducedCosts, n),
             xs = pre.get(ZQgetPrimalSolution, n);
  double dobj = pre.md->objconst;
  for (int i = 0; i < m; ++i) dobj += pre.md->rhs[i] * y[i];
  for (int j = 0; j < n; ++j) dobj += d[j] * xs[j];
  EXPECT_LT(rel(dobj, ref.dinfo(ZQ_DINFO_POBJ)), 1e-9);
}

// A presolved solve that did not end optimal is never installed as optimal:
// an infeasible presolved LP of a badly scaled model goes back to the
// caller with its basis.
TEST(PresolvedInstall, NonOptimalPresolvedSolveIsHandedBack) {
  Lp lp;
  // Pairwise sums of x0, x1, x2 in [0, 1] of at least 1.5 with a total of
  // at most 2: infeasible, but no bound the rows imply shows it. The costs
  // span nine orders of magnitude; x3 is fixed in a row it alone makes
  // redundant.
  lp.load(5, 4, {1, 1, 0, 0,  //
                 0, 1, 1, 0,  //
                 1, 0, 1, 0,  //
                 1, 1, 1, 0,  //
                 1, 0, 0, 1},
          {1, 1e-9, 1, 0}, {1.5, 1.5, 1.5, 2, 5}, "GGGLL", {0, 0, 0, 1}, {1, 1, 1, 1});
  prep_control ctl = install_control();
  int *bas = nullptr, done = 0, prestat = -1;
  double *x = nullptr;
  ASSERT_EQ(prepOptimize(lp.md, 1, &bas, &x, &done, &prestat, nullptr, &ctl), 0);
  ASSERT_EQ(ctl.prelp, 1) << "the presolve declined";
  EXPECT_TRUE(prestat == 3 || prestat == 4) << prestat;
  EXPECT_EQ(done, 0);
  EXPECT_NE(bas, nullptr);
  EXPECT_NE(lp.info(ZQ_IINFO_MODEL_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
  std::free(bas);
  std::free(x);
}

TEST(PresolvedInstall, RefusesARowStatusItsRowCannotHave) {
  Lp lp;
  lp.load(1, 1, {1}, {1}, {1}, "L", {0}, {5});
  const double val[2] = {0, 1}, y[1] = {0}, dj[1] = {1};
  const int bas[2] = {0, ZQ_BASTYPE_ATUP};  // an "L" logical at an upper bound
  EXPECT_EQ(putsolution2(lp.md, val, bas, y, dj, 0, 0, 0), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(putsolution2(lp.md, nullptr, bas, y, dj, 0, 0, 0), ZQERR_ILLEGAL_NULL_POINTER);
}

// ---------------------------------------------------------------------------
// The presolved child model.

TEST(PrepModel, ChildOfTheSimplexPresolveHasTheSameOptimum) {
  TARVO_REQUIRE_NETLIB("bore3d");
  Lp lp;
  lp.read_netlib("bore3d");
  int err = -1;
  lp.presolve_on(0);
  EXPECT_EQ(ZQcreatePrepModel(lp.md, &err), nullptr);
  EXPECT_EQ(err, ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQcreatePrepModel(nullptr, &err), nullptr);
  EXPECT_EQ(err, ZQERR_ILLEGAL_NULL_POINTER);

  lp.presolve_on();
  ZQmodel *child = ZQcreatePrepModel(lp.md, &err);
  ASSERT_NE(child, nullptr) << err;
  EXPECT_EQ(err, 0);
  EXPECT_LT(child->ncons, lp.md->ncons);
  EXPECT_LT(child->nvars, lp.md->nvars);
  EXPECT_EQ(lp.md->prep_model, nullptr) << "this child goes to the caller";
  ASSERT_EQ(ZQsplexOptimize(child, 1), 0);
  double obj = 0;
  ZQgetInfo(child, ZQ_DINFO_POBJ, &obj);
  EXPECT_LT(rel(obj, tarvo_test::read_optima().at("bore3d")), 1e-6);
  ZQdeleteModel(&child);
}

TEST(PrepModel, ProofAndIntegerModels) {
  Lp lp;
  lp.load(1, 2, {1, 1}, {1, 1}, {-1}, "L", {0, 0}, {5, 5});
  lp.presolve_on();
  int err = -1;
  EXPECT_EQ(ZQcreatePrepModel(lp.md, &err), nullptr);
  EXPECT_EQ(err, ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(lp.info(ZQ_IINFO_MODEL_STATUS), ZQ_STATUS_INFORUNB);

  Lp mip;
  mip.load(1, 2, {1, 1}, {-1, -1}, {3}, "L", {0, 0}, {5, 5});
  ASSERT_EQ(ZQloadVarType(mip.md, "IC"), 0);
  EXPECT_EQ(ZQcreatePrepModel(mip.md, &err), nullptr);
  EXPECT_EQ(err, ZQERR_NOT_SUPPORTED);
}

TEST(PrepModel, CopyWorksOnTheParentAndRestoresItsPrintLevels) {
  Lp lp;
  lp.load(1, 2, {1, 1}, {-1, -1}, {3}, "L", {0, 0}, {5, 5});
  int err = -1;
  EXPECT_EQ(ZQcopyPrepModel(lp.md, &err), nullptr);
  EXPECT_EQ(err, ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQcopyPrepModel(nullptr, &err), nullptr);
  EXPECT_EQ(err, ZQERR_ILLEGAL_NULL_POINTER);

  TARVO_REQUIRE_NETLIB("bore3d");
  Lp parent, kid;
  parent.read_netlib("bore3d");
  parent.presolve_on();
  ASSERT_EQ(ZQsetModelIntParameter(parent.md, ZQ_IPARAM_LP_PRINTLEVEL, 3), 0);
  kid.md->parent = parent.md;
  ZQmodel *child = ZQcopyPrepModel(kid.md, &err);
  ASSERT_NE(child, nullptr) << err;
  EXPECT_LT(child->ncons, parent.md->ncons);
  int level = 0;
  ZQgetModelIntParameter(parent.md, ZQ_IPARAM_LP_PRINTLEVEL, &level);
  EXPECT_EQ(level, 3);
  kid.md->parent = nullptr;
  ZQdeleteModel(&child);
}

}  // namespace

namespace {

// Without the low-memory bit the continuous presolve makes the child; a
// child of a reduced model stays attached to the model, which releases it.
TEST(PrepModel, ContinuousPresolveChildStaysWithTheModel) {
  TARVO_REQUIRE_NETLIB("bore3d");
  Lp lp;
  lp.read_netlib("bore3d");
  int err = -1;
  ZQmodel *child = ZQcreatePrepModel(lp.md, &err);
  ASSERT_EQ(err, 0);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(lp.md->prep_model, child);
  EXPECT_LT(child->ncons, lp.md->ncons);
  EXPECT_EQ(lp.md->prep_stack, nullptr);
  ASSERT_EQ(ZQsplexOptimize(child, 1), 0);
  int status = 0;
  ZQgetInfo(child, ZQ_IINFO_MODEL_STATUS, &status);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
}

}  // namespace
