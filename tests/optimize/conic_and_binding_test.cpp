// Conic models through ZQoptimize, the convexity check, the layer bound by
// name, the layer's simplex as external back end, and the recognition of
// conic shapes among quadratic blocks.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dense_lp.h"
#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "env/env.h"
#include "optimize/mosek.h"
#include "tarvo.h"

namespace {

// Stands for "no limit" in the bounds below: a free column gets -kInf and kInf.
constexpr double kInf = 1e30;

// Each test works on env_ and model_ from the base fixture. A test that needs a second model calls
// fresh() first, then load(), then adds cones or quadratic terms to the loaded columns.
class Conic : public tarvo_test::EnvModelTest {
 protected:
  // Replaces only the model; the environment and what was set on it stay. Parameters, cones and
  // solutions held by the old model go with it.
  void fresh() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
  }
  // Dense rows (see common/dense_lp.h).
  void load(int sense, const std::vector<double> &c, const std::vector<std::vector<double>> &a,
            const char *types, const std::vector<double> &b, const std::vector<double> &lb,
            const std::vector<double> &ub) {
    // A failed ASSERT leaves load() only, so the calling test carries on with its next statement.
    ASSERT_EQ(tarvo_test::load_dense_lp(model_, sense, c, a, types, b, lb, ub), 0);
  }
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  double pobj() {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &v), 0);
    return v;
  }
};

// t >= ||(x, y)||, x + y = 2: min t = sqrt 2 at x = y = 1.
TEST_F(Conic, SecondOrderConeReachesItsOptimum) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    fresh();
    // The cost of t turns with the sense: minimizing t gives sqrt 2, maximizing -t gives -sqrt 2
    // at the same point.
    load(sense, {sense * 1.0, 0, 0}, {{0, 1, 1}}, "E", {2}, {0, -kInf, -kInf}, {kInf, kInf, kInf});
    // beg has one entry more than there are cones: cone 0 owns cols[0] to cols[2], with t, the
    // bounding member, listed first.
    const int beg[] = {0, 3}, cols[] = {0, 1, 2};
    ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, beg, cols), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
    // Models without quadratic terms report the basic-optimal status.
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(pobj(), sense * std::sqrt(2.0), 1e-6);
    double x[3];
    ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
    // The objective alone would hardly pin the point. At (1 + d, 1 - d) the norm is sqrt(2 + 2
    // d^2), so d = 0.001 moves it by only about 7e-7, within the tolerance above.
    EXPECT_NEAR(x[1], 1.0, 1e-5);
  }
}

// 2 t u >= x^2 with u = 1 and x = 2: min t = 2.
TEST_F(Conic, RotatedConeAndInfeasibleConeModel) {
  // The columns are t, u, x in the order the cone lists them. The rows fix u = 1 and x = 2, so 2 t
  // >= 4.
  load(1, {1, 0, 0}, {{0, 1, 0}, {0, 0, 1}}, "EE", {1, 2}, {0, 0, -kInf}, {kInf, kInf, kInf});
  const int beg[] = {0, 3}, cols[] = {0, 1, 2};
  ASSERT_EQ(ZQloadConeData(model_, 1, "R", nullptr, beg, cols), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pobj(), 2.0, 1e-6);
  // t >= ||x|| with t <= 1 and x = 2 has no point.
  fresh();
  load(1, {1, 0}, {{0, 1}}, "E", {2}, {0, -kInf}, {1, kInf});
  const int b2[] = {0, 2}, c2[] = {0, 1};
  ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, b2, c2), 0);
  // Infeasibility is an answer, not an error: the call still returns 0 and the status carries the
  // result.
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
}

// Both loads succeed and only the solve refuses the mix. The quadratic term is a plain convex
// square, so convexity is not the reason.
TEST_F(Conic, ConesWithQuadraticTermsAreRefused) {
  load(1, {1, 0, 0}, {{0, 1, 1}}, "E", {2}, {0, -kInf, -kInf}, {kInf, kInf, kInf});
  const int qr[] = {-1}, q1[] = {1}, q2[] = {1};
  const double qv[] = {2.0};
  ASSERT_EQ(ZQloadQCData(model_, 1, qr, q1, q2, qv), 0);
  const int beg[] = {0, 3}, cols[] = {0, 1, 2};
  ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, beg, cols), 0);
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), ZQERR_NOT_SUPPORTED);
}

TEST_F(Conic, ConvexityCheckAnswersByModelKind) {
  // The fixture's model holds no data yet, which has its own error code.
  EXPECT_EQ(ZQcheckConvexity(model_), ZQERR_MODEL_NOT_LOADED);
  // A linear model: 0 without a solve.
  load(1, {1, 1}, {{1, 1}}, "G", {1}, {0, 0}, {kInf, kInf});
  EXPECT_EQ(ZQcheckConvexity(model_), 0);
  // min x^2 + y^2 - x - y over x + y >= 1: convex, solved (optimum -0.5).
  const int qr[] = {-1, -1}, q1[] = {0, 1}, q2[] = {0, 1};
  // Quadratic coefficients count by half on the diagonal, so 2.0 stands for x^2. At x = y = 0.5
  // the objective is 0.25 + 0.25 - 1 = -0.5.
  const double qv[] = {2.0, 2.0};
  ASSERT_EQ(ZQloadQCData(model_, 2, qr, q1, q2, qv), 0);
  const int idx[] = {0, 1};
  const double c[] = {-1, -1};
  // Replaces the linear costs (1, 1) loaded for the linear check above.
  ASSERT_EQ(ZQmodifyObjective(model_, 2, idx, c), 0);
  EXPECT_EQ(ZQcheckConvexity(model_), 0);
  // No ZQoptimize call came before this: the solution read here was left by the convexity check
  // itself.
  EXPECT_NEAR(pobj(), -0.5, 1e-6);
  int cc = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_IPM_CHECK_CONVEXITY, &cc);
  EXPECT_EQ(cc, 1);
  // min x^2 - y^2: not convex.
  fresh();
  // The upper bounds of 10 keep x^2 - y^2 bounded below, so the refusal comes from the curvature
  // and not from an unbounded model.
  load(1, {0, 0}, {{1, 1}}, "G", {1}, {0, 0}, {10, 10});
  const double nv[] = {2.0, -2.0};
  ASSERT_EQ(ZQloadQCData(model_, 2, qr, q1, q2, nv), 0);
  EXPECT_EQ(ZQcheckConvexity(model_), ZQERR_NOT_CONVEX);
}

// A convex QP through ZQoptimize: the barrier method solves it by the
// interior point, the free method by the local nonlinear solve; the
// simplex methods are no solvers for it.
TEST_F(Conic, QuadraticModelsFollowTheMethodThroughTheNonlinearRoute) {
  // min x^2 + y^2 - 2x - 4y over x + y <= 2: (0.5, 1.5), objective -4.5.
  const int qr[] = {-1, -1}, q1[] = {0, 1}, q2[] = {0, 1};
  // Without the row the minimum is at (1, 2), whose sum 3 breaks x + y <= 2. The row is therefore
  // tight, and 0.25 + 2.25 - 1 - 6 = -4.5.
  const double qv[] = {2.0, 2.0};
  for (int method : {ZQ_METHOD_BARRIER, ZQ_METHOD_FREE, ZQ_METHOD_NLP}) {
    SCOPED_TRACE(method);
    fresh();
    load(1, {-2, -4}, {{1, 1}}, "L", {2}, {0, 0}, {kInf, kInf});
    ASSERT_EQ(ZQloadQCData(model_, 2, qr, q1, q2, qv), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(model_, method, &status), 0);
    // The local solve may report local optimality where the interior point reports optimality; for
    // a convex model both mean the same point.
    EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_LOCAL_OPTIMAL) << status;
    EXPECT_NEAR(pobj(), -4.5, 1e-6);
  }
  for (int method : {ZQ_METHOD_PSIMPLEX, ZQ_METHOD_DSIMPLEX}) {
    fresh();
    load(1, {-2, -4}, {{1, 1}}, "L", {2}, {0, 0}, {kInf, kInf});
    ASSERT_EQ(ZQloadQCData(model_, 2, qr, q1, q2, qv), 0);
    EXPECT_EQ(ZQoptimize(model_, method, nullptr), ZQERR_BAD_SOLVER_TYPE) << method;
  }
}

// Finds the layer library relative to the running test binary: two directory levels up from the
// executable, then down into src/platform. If the link cannot be read, the path comes out relative
// to the working directory.
std::string layer_file() {
  char exe[PATH_MAX] = {0};
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t k = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::filesystem::path p(std::string(exe, k > 0 ? k : 0));
  return (p.parent_path().parent_path() / "src/platform/libtarvomsk.so").string();
}

TEST_F(Conic, LayerBoundByNameSolvesAndRebindsOnlyOnChange) {
  const std::string file = layer_file();
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "layer library not built";
  ASSERT_EQ(ZQsetXSolverLibrary(env_, 1, file.c_str()), 0);
  MosekState *s = mosek_state(env_);
  ASSERT_NE(s, nullptr);
  // Kept to compare with the state after the second call; equal handles show that nothing was
  // reloaded.
  void *lib = s->lib;
  MSKenv_t made = s->msk_env;
  ASSERT_NE(lib, nullptr);
  // The vendor number differs from the first call (9 instead of 1), so the path alone decides
  // whether the layer is bound again.
  EXPECT_EQ(ZQsetXSolverLibrary(env_, 9, file.c_str()), 0);  // same path: nothing changes
  EXPECT_EQ(s->lib, lib);
  EXPECT_EQ(s->msk_env, made);
  EXPECT_STREQ(ZQgetMosekDllName(env_), file.c_str());
  TARVO_READ_NETLIB(model_, "afiro", 0);
  int status = 0;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
  EXPECT_NEAR(pobj(), -464.7531428571, 1e-5);
  // An empty path unloads and leaves no layer environment.
  EXPECT_EQ(ZQsetXSolverLibrary(env_, 1, ""), 0);
  EXPECT_EQ(s->lib, nullptr);
  EXPECT_EQ(s->msk_env, nullptr);
}

// A new environment starts with the interior-point tolerances the linked
// layer reports as its defaults (it takes them without asking the layer).
TEST_F(Conic, NewEnvironmentHoldsTheLayerToleranceDefaults) {
  const MskApi &a = mosek_linked_api();
  // The task carries no model data; it exists because the layer's parameters are read through a
  // task.
  MSKtask_t task = nullptr;
  ASSERT_EQ(a.MSK_maketask(mosek_env(env_), 1, 1, &task), MSK_RES_OK);
  const SplexPam &p = *env_->splexPam;
  const struct {
    const char *name;
    double have;
  } rows[] = {{"MSK_DPAR_INTPNT_TOL_INFEAS", p.ipm_tol_infeas},
              {"MSK_DPAR_INTPNT_CO_TOL_INFEAS", p.ipm_co_tol_infeas},
              {"MSK_DPAR_INTPNT_TOL_PATH", p.ipm_tol_path},
              {"MSK_DPAR_INTPNT_TOL_PFEAS", p.ipm_tol_pfeas},
              {"MSK_DPAR_INTPNT_CO_TOL_PFEAS", p.ipm_co_tol_pfeas},
              {"MSK_DPAR_INTPNT_TOL_REL_STEP", p.ipm_tol_rel_step},
              {"MSK_DPAR_INTPNT_TOL_PSAFE", p.ipm_tol_psafe},
              {"MSK_DPAR_INTPNT_TOL_DFEAS", p.ipm_tol_dfeas},
              {"MSK_DPAR_INTPNT_CO_TOL_DFEAS", p.ipm_co_tol_dfeas},
              {"MSK_DPAR_INTPNT_TOL_DSAFE", p.ipm_tol_dsafe},
              {"MSK_DPAR_INTPNT_TOL_MU_RED", p.ipm_tol_mu_red},
              {"MSK_DPAR_INTPNT_CO_TOL_MU_RED", p.ipm_co_tol_mu_red},
              {"MSK_DPAR_BASIS_REL_TOL_S", p.ipm_basis_rel_tol_s},
              {"MSK_DPAR_BASIS_TOL_S", p.ipm_basis_tol_s},
              {"MSK_DPAR_BASIS_TOL_X", p.ipm_basis_tol_x},
              {"MSK_DPAR_SIM_LU_TOL_REL_PIV", p.ipm_bi_lu_tol_rel_piv}};
  for (const auto &r : rows) {
    // Starts at a value no positive tolerance can equal, so a query that writes nothing cannot
    // pass as a match.
    double want = -1;
    EXPECT_EQ(a.MSK_getnadouparam(task, r.name, &want), MSK_RES_OK) << r.name;
    // Exact equality is intended: the environment's own constants must be the same doubles as the
    // layer's defaults, not merely close.
    EXPECT_EQ(r.have, want) << r.name;
  }
  int off = 0;
  EXPECT_EQ(a.MSK_getnaintparam(task, "MSK_IPAR_INTPNT_OFF_COL_TRH", &off), MSK_RES_OK);
  EXPECT_EQ(p.ipm_off_col_trh, off);
  // The checks since the task was made are EXPECTs, so a mismatch still reaches this release.
  a.MSK_deletetask(&task);
}

TEST_F(Conic, BadLayerFilesAreRefused) {
  MosekState *s = mosek_state(env_);
  ASSERT_NE(s, nullptr);
  // Whatever handle is held before the failed attempts must still be there after them.
  MSKenv_t linked = s->msk_env;
  EXPECT_EQ(ZQsetXSolverLibrary(env_, 1, "/nonexistent/libnone.so"), ZQERR_EXTSOLVER_LOAD);
  // A library without the layer's entry points fails as a whole.
  EXPECT_EQ(ZQsetXSolverLibrary(env_, 1, "libz.so.1"), ZQERR_EXTSOLVER_ENV_NOT_CREATED);
  EXPECT_EQ(s->lib, nullptr);
  EXPECT_EQ(s->msk_env, linked);
  const std::string longpath(300, 'a');
  // No such file exists either, yet the code is not the load error: the length is checked before
  // anything is opened.
  EXPECT_EQ(ZQsetXSolverLibrary(env_, 1, longpath.c_str()), ZQERR_VALUE_OUT_OF_RANGE);
  EXPECT_EQ(ZQsetXSolverLibrary(env_, 1, nullptr), 0);  // warning only
}

TEST_F(Conic, LayerSimplexServesAsExternalBackEnd) {
  const auto optima = tarvo_test::read_optima();
  for (const char *name : {"afiro", "sc50a", "adlittle"}) {
    SCOPED_TRACE(name);
    fresh();
    TARVO_READ_NETLIB(model_, name, 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_USE_EXTERNAL, 1), 0);
    // Presolve is off, so the external simplex gets the model as read.
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    // The tolerance grows with the optimum: for afiro, about -464.75, it is roughly 4.6e-4.
    EXPECT_NEAR(pobj(), optima.at(name), 1e-6 * std::max(1.0, std::fabs(optima.at(name))));
  }
  // Vendor mismatch: the warning and 2084.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_USE_EXTERNAL, 9), 0);
  // Called directly, so the back end's own return code is seen. It runs on the last model the loop
  // left loaded.
  EXPECT_EQ(optimizeExternalTask(model_, 2, 0), ZQERR_EXTSOLVER_NOT_INSTALLED);
}

TEST(ConicRecognition, QuadraticBlocksGetTheirShapeCodes) {
  struct Case {
    const char *what;
    bool objective, linear;
    std::vector<std::vector<double>> terms;  // (col, col, coef)
    // The sign separates even from uneven weights: squares weighted 1 and 1 give -1, 2 and 1 give
    // 1. Zero means no shape was recognized, as for a cone in the objective or a block with two
    // negative squares.
    int code;
  };
  const std::vector<Case> cases = {
      {"equal squares", false, false, {{0, 0, 1}, {1, 1, 1}}, -1},
      {"unequal squares", false, false, {{0, 0, 2}, {1, 1, 1}}, 1},
      {"objective squares", true, false, {{0, 0, 1}, {1, 1, 1}}, -1},
      {"with linear part", false, true, {{0, 0, 1}, {1, 1, 1}}, -2},
      {"cone", false, false, {{0, 0, 1}, {1, 1, 1}, {2, 2, -1}}, -4},
      {"uneven cone", false, false, {{0, 0, 1}, {1, 1, 4}, {2, 2, -1}}, 4},
      {"cone in objective", true, false, {{0, 0, 1}, {1, 1, 1}, {2, 2, -1}}, 0},
      {"rotated", false, false, {{0, 0, 1}, {1, 2, -0.5}}, -5},
      {"uneven rotated", false, false, {{0, 0, 1}, {1, 2, -1}}, 5},
      {"positive product", false, false, {{0, 0, 1}, {1, 2, 0.5}}, 0},
      {"two negatives", false, false, {{0, 0, 1}, {1, 1, -1}, {2, 2, -1}}, 0},
  };
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQmodel *m = ZQcreateModel(env, &rc);
    // Row 0 holds column 3 only when it has a linear part.
    const double cost[] = {0, 0, 0, 0}, b[] = {1}, lb[] = {0, 0, 0, 0}, ub[] = {1, 1, 1, 1};
    const double a[] = {1};
    // With no length array, a column ends where the next begins. Only the last entry can be 1,
    // which gives column 3 its single coefficient in row 0.
    const int beg[] = {0, 0, 0, 0, c.linear ? 1 : 0}, rows[] = {0};
    ASSERT_EQ(ZQloadLPData(m, 1, 4, 1, 0, cost, b, "L", c.linear ? 1 : 0, beg, nullptr, a, rows, lb,
                           ub),
              0);
    std::vector<int> qr, q1, q2;
    std::vector<double> qv;
    for (const auto &t : c.terms) {
      // Row -1 addresses the objective and 0 the model's only row.
      qr.push_back(c.objective ? -1 : 0);
      q1.push_back(static_cast<int>(t[0])), q2.push_back(static_cast<int>(t[1]));
      qv.push_back(t[2]);
    }
    ASSERT_EQ(ZQloadQCData(m, static_cast<int>(qv.size()), qr.data(), q1.data(), q2.data(),
                           qv.data()),
              0);
    test_if_conic(m);
    // Each model has a single quadratic block, so entry 0 is the one to read whether the terms sit
    // in the objective or in the row.
    EXPECT_EQ(m->qc_conic[0], c.code);
    // A model tested without finding a shape is marked -1, not 0.
    EXPECT_EQ(m->qc_conic_test, c.code ? 1 : -1);
    ZQdeleteModel(&m);
  }
  ZQdeleteEnv(&env);
}

}  // namespace
