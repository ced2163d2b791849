// The Gurobi back end against libfakegrb, our own stand-in that logs every
// call and answers what a test scripts: loading and its failures, the data
// conventions of the model relays (infinite bounds, quadratic terms), the
// LP and MIP solves with their statuses, points, items and limits, the
// parameter translations, the callback bridge's where codes, growing work
// buffers, and that replacing the library removes the back end first.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "env/env.h"
#include "ext/xsolver/gurobi.h"
#include "model/external_solver.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

std::string fake(const char *name) { return std::string(TARVO_FAKE_LIB_DIR) + "/" + name; }

// The fake's test controls, reached through its own handle.
struct FakeGrb {
  void *h = dlopen(fake("libfakegrb.so").c_str(), RTLD_NOW);
  template <class F>
  F fn(const char *name) {
    return reinterpret_cast<F>(dlsym(h, name));
  }
  ~FakeGrb() {
    if (h) dlclose(h);
  }
  void reset() { fn<void (*)()>("fakegrb_reset")(); }
  std::string log() { return fn<const char *(*)()>("fakegrb_log")(); }
  double bound(int lower, int j) { return fn<double (*)(int, int)>("fakegrb_bound")(lower, j); }
  double param(const char *n) { return fn<double (*)(const char *)>("fakegrb_param")(n); }
  void status(int s) { fn<void (*)(int)>("fakegrb_script_status")(s); }
  void attr(const char *n, double v) { fn<void (*)(const char *, double)>("fakegrb_script_attr")(n, v); }
  void array(const char *n, std::vector<double> v) {
    fn<void (*)(const char *, int, const double *)>("fakegrb_script_array")(n, static_cast<int>(v.size()), v.data());
  }
  void basis(std::vector<int> vb, std::vector<int> cb) {
    fn<void (*)(int, const int *, int, const int *)>("fakegrb_script_basis")(
        static_cast<int>(vb.size()), vb.data(), static_cast<int>(cb.size()), cb.data());
  }
  void where(int w) { fn<void (*)(int)>("fakegrb_script_where")(w); }
  void cbvalue(int what, double v) { fn<void (*)(int, double)>("fakegrb_script_cbvalue")(what, v); }
  int qterm(int k, int *i, int *j, double *v) {
    return fn<int (*)(int, int *, int *, double *)>("fakegrb_qterm")(k, i, j, v);
  }
};

struct GurobiFixture : ::testing::Test {
  FakeGrb grb;
  ZQenv *env = nullptr;
  ZQmodel *m = nullptr;
  void SetUp() override {
    ASSERT_TRUE(grb.h) << "fake library missing: " << dlerror();
    grb.reset();
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    m = ZQcreateModel(env, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
    ZQsetEnvLogfunc(
        env, [](ZQenv *, const char *text, void *data) { *static_cast<std::string *>(data) += text; },
        &env_log);
  }
  std::string env_log;
  void TearDown() override { ZQdeleteEnv(&env); }
  void install(int vendor = 2) {
    ASSERT_EQ(ZQsetXSolverLibrary(env, vendor, fake("libfakegrb.so").c_str()), 0);
    ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_SPLEX_USE_EXTERNAL, vendor), 0);
  }
  // min x0 + x1, x0 + x1 >= 1, bounds as given
  void load_lp(double lb0, double ub0, double lb1, int sense = 1) {
    const double cost[] = {1, 1}, rhs[] = {1}, coef[] = {1, 1}, lb[] = {lb0, lb1},
                 ub[] = {ub0, 1e30};
    const int beg[] = {0, 1, 2}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(m, 1, 2, sense, 0, cost, rhs, "G", 2, beg, nullptr, coef, rows, lb, ub), 0);
  }
  void script_optimum() {
    grb.status(2);
    grb.attr("ObjVal", 1.0);
    grb.attr("IterCount", 7);
    grb.attr("BarIterCount", 0);
    grb.attr("ConstrResidual", 0), grb.attr("BoundVio", 0);
    grb.attr("DualVio", 0), grb.attr("DualResidual", 0);
    grb.array("X", {1, 0});
    grb.array("RC", {0, 0});
    grb.array("Pi", {1});
    grb.array("Slack", {0});
    grb.basis({0, -1}, {-1});
  }
  ZQxsolver *xs() { return env->xsolver; }
  void *task() {
    int err = 0;
    void *t = xs()->create_model(m, xs()->ext_env, &err);
    EXPECT_EQ(err, 0);
    return t;
  }
};

TEST_F(GurobiFixture, LoadFailuresLeaveNoLibrary) {
  char name[256] = "";
  struct Case {
    std::string file;
    int rc;
  } cases[] = {{"/nonexistent.so", ZQERR_EXTSOLVER_LOAD},
               {fake("libfakegrb_noloadenv.so"), ZQERR_EXTSOLVER_LOAD}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ZQsetXSolverLibrary(env, 2, c.file.c_str()), c.rc);
    EXPECT_EQ(ZQgetXSolverLibrary(env, 2, name), ZQERR_INFO_NOT_AVAILABLE);
    EXPECT_TRUE(!xs() || xs()->solver_id != 2);
  }
}

TEST_F(GurobiFixture, LibraryWithoutCutEntryLoadsAndLogsTheMiss) {
  std::string &lines = env_log;
  const std::string file = fake("libfakegrb_nocbcut.so");
  ASSERT_EQ(ZQsetXSolverLibrary(env, 2, file.c_str()), 0);
  EXPECT_NE(lines.find("Process failed to load function 'GRBcbcut'"), std::string::npos);
  char name[256] = "";
  ASSERT_EQ(ZQgetXSolverLibrary(env, 2, name), 0);
  EXPECT_EQ(name, file);
  ASSERT_NE(xs(), nullptr);
  EXPECT_EQ(xs()->solver_id, 2);
  // The same name again keeps the loaded library; under the other vendor id
  // it is installed again with that id.
  const void *record = env->gurobiBinding;
  EXPECT_EQ(ZQsetXSolverLibrary(env, 2, file.c_str()), 0);
  EXPECT_EQ(env->gurobiBinding, record);
  EXPECT_EQ(ZQsetXSolverLibrary(env, 4, file.c_str()), 0);
  EXPECT_EQ(env->gurobiBinding, record);
  ASSERT_NE(xs(), nullptr);
  EXPECT_EQ(xs()->solver_id, 4);
}

TEST_F(GurobiFixture, InfiniteBoundsCrossAsGurobisInfinity) {
  install();
  load_lp(-1e30, 1e31, -1e29);
  script_optimum();
  int status = 0;
  ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status), 0);
  EXPECT_EQ(grb.bound(1, 0), -1e100);
  EXPECT_EQ(grb.bound(0, 0), 1e100);
  EXPECT_EQ(grb.bound(1, 1), -1e29);
  EXPECT_EQ(grb.bound(0, 1), 1e100);
  // A later bound change maps the same way.
  const int col[] = {1};
  const double lo[] = {-2e30};
  ASSERT_EQ(ZQmodifyLowerBounds(m, 1, col, lo), 0);
  EXPECT_EQ(grb.bound(1, 1), -1e100);
}

TEST_F(GurobiFixture, LpSolveInstallsStatusesPointAndIterations) {
  install();
  load_lp(0, 1e30, 0);
  script_optimum();
  int status = 0;
  ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(m->sol->basic_status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_DOUBLE_EQ(m->sol->x[0], 1.0);
  EXPECT_DOUBLE_EQ(m->sol->y[0], 1.0);
  EXPECT_DOUBLE_EQ(m->sol->pobj, 1.0);
  EXPECT_DOUBLE_EQ(m->sol->sim_iter, 7.0);
  const std::string log = grb.log();
  EXPECT_NE(log.find("param Method=0"), std::string::npos);
  EXPECT_NE(log.find("attr VType=CC"), std::string::npos);
}

TEST_F(GurobiFixture, BasisSolvesNeedTheBasisOfASolve) {
  install();
  load_lp(0, 1e30, 0);
  int idx[1] = {0}, oidx[1] = {0}, nout = 1;
  double val[1] = {2.0}, oval[1] = {0};
  void *t = task();
  ASSERT_EQ(xs()->load_lp(m, t, 1, 2, 1, 0, m->cost, m->rhs, m->contype, 2, m->acol_beg,
                          m->acol_len, m->acoef, m->arow, m->lb, m->ub),
            0);
  EXPECT_EQ(xs()->btran_sparse(m, t, 1, idx, val, &nout, oidx, oval), 2044);
  xs()->delete_model(&t);
  script_optimum();
  int status = 0;
  ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status), 0);
  nout = 1;
  EXPECT_EQ(xs()->btran_sparse(m, m->ext_model, 1, idx, val, &nout, oidx, oval), 0);
  EXPECT_EQ(nout, 1);  // the stand-in's solve is the identity
  EXPECT_DOUBLE_EQ(oval[0], 2.0);
  double dense_in[1] = {3.0}, dense_out[1] = {0};
  EXPECT_EQ(xs()->ftran_dense(m, m->ext_model, 0, nullptr, dense_in, nullptr, nullptr, dense_out), 0);
  EXPECT_DOUBLE_EQ(dense_out[0], 3.0);
}

TEST_F(GurobiFixture, LoadedBasisTranslatesRowStatusesByRowType) {
  install();
  struct Case {
    const char *type;
    const char *sent;
  } cases[] = {{"L", "attr CBasis=-2 "}, {"G", "attr CBasis=-1 "}, {"N", "attr CBasis=-3 "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    grb.reset();
    int rc = 0;
    ZQmodel *row_model = ZQcreateModel(env, &rc);
    const double cost[] = {1, 1}, rhs[] = {1}, coef[] = {1, 1}, lb[] = {0, 0}, ub[] = {5, 5};
    const int beg[] = {0, 1, 2}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(row_model, 1, 2, 1, 0, cost, rhs, c.type, 2, beg, nullptr, coef, rows,
                           lb, ub),
              0);
    int err = 0;
    void *t = xs()->create_model(row_model, xs()->ext_env, &err);
    ASSERT_EQ(xs()->load_lp(row_model, t, 1, 2, 1, 0, cost, rhs, c.type, 2, beg, nullptr, coef,
                            rows, lb, ub),
              0);
    const int cbas[] = {0, -2}, rbas[] = {-1};
    EXPECT_EQ(xs()->load_basis(row_model, t, cbas, rbas), 0);
    EXPECT_NE(grb.log().find(c.sent), std::string::npos);
    EXPECT_NE(grb.log().find("attr VBasis=0 -2 "), std::string::npos);
    xs()->delete_model(&t);
    ZQdeleteModel(&row_model);
  }
}

TEST_F(GurobiFixture, LimitsAndInfeasibilityReachTheHost) {
  install();
  load_lp(0, 1e30, 0);
  struct Case {
    int grb_status, rc, status;
  } cases[] = {{9, ZQERR_TIME_LIMIT, ZQ_STATUS_UNKNOWN},
               {7, ZQERR_ITER_LIMIT, ZQ_STATUS_UNKNOWN},
               {3, 0, ZQ_STATUS_INFEASIBLE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.grb_status);
    grb.status(c.grb_status);
    int status = 0;
    EXPECT_EQ(ZQoptimize(m, ZQ_METHOD_DSIMPLEX, &status), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(m->sol->primal_status, c.status);
      EXPECT_EQ(m->sol->dual_status, ZQ_STATUS_UNLOADED);
      EXPECT_EQ(m->sol->basic_status, ZQ_STATUS_UNLOADED);
    }
  }
}

TEST_F(GurobiFixture, QuadraticObjectiveHalvesOnlyDiagonalTerms) {
  install();
  load_lp(0, 1e30, 0);
  const int qr[] = {-1, -1}, q1[] = {0, 0}, q2[] = {0, 1};
  const double qv[] = {2.0, 3.0};
  ASSERT_EQ(ZQloadQCData(m, 2, qr, q1, q2, qv), 0);
  void *t = task();
  ASSERT_EQ(xs()->load_lp(m, t, m->ncons, m->nvars, m->objsense, m->objconst, m->cost, m->rhs,
                          m->contype, m->nnz, m->acol_beg, m->acol_len, m->acoef, m->arow, m->lb,
                          m->ub),
            0);
  int i = 0, j = 0;
  double v = 0;
  std::vector<double> seen;
  const int n = grb.qterm(0, &i, &j, &v);
  ASSERT_EQ(n, 2);
  for (int k = 0; k < n; ++k) {
    grb.qterm(k, &i, &j, &v);
    EXPECT_DOUBLE_EQ(v, i == j ? 1.0 : 3.0) << i << "," << j;
  }
  xs()->delete_model(&t);
  // A quadratic row next to the quadratic objective is refused.
  const int qr2[] = {-1, 0}, a[] = {0, 1}, b[] = {0, 1};
  const double qv2[] = {2.0, 1.0};
  ASSERT_EQ(ZQloadQCData(m, 2, qr2, a, b, qv2), 0);
  t = task();
  EXPECT_EQ(xs()->load_lp(m, t, m->ncons, m->nvars, m->objsense, m->objconst, m->cost, m->rhs,
                          m->contype, m->nnz, m->acol_beg, m->acol_len, m->acoef, m->arow, m->lb,
                          m->ub),
            ZQERR_NOT_SUPPORTED);
  xs()->delete_model(&t);
}

TEST_F(GurobiFixture, ParametersTranslateToGurobisSettings) {
  install();
  load_lp(0, 1e30, 0);
  void *t = task();
  ASSERT_EQ(xs()->load_lp(m, t, 1, 2, 1, 0, m->cost, m->rhs, m->contype, 2, m->acol_beg,
                          m->acol_len, m->acoef, m->arow, m->lb, m->ub),
            0);
  struct IntCase {
    int mode, id, value;
    const char *name;
    double sent;
  } ints[] = {{3, ZQ_IPARAM_NUM_THREADS, 4, "ConcurrentMIP", 4},
              {-1, ZQ_IPARAM_NUM_THREADS, 4, "Threads", 4},
              {-1, ZQ_IPARAM_NUM_THREADS, -2, "Threads", 1},
              {0, ZQ_IPARAM_SOLVER_TIMLMT, -1, "TimeLimit", 2147483647.0},
              {0, ZQ_IPARAM_SPLEX_PPRICING, 5, "SimplexPricing", 3},
              {0, ZQ_IPARAM_SPLEX_PPRICING, -7, "SimplexPricing", -1},
              {0, ZQ_IPARAM_LP_PRELEVEL, 7, "Presolve", 2}};
  for (const IntCase &c : ints) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_MULTITHREAD_MODE, c.mode), 0);
    EXPECT_EQ(xs()->set_int_param(m, t, c.id, c.value), 0);
    EXPECT_EQ(grb.param(c.name), c.sent);
  }
  EXPECT_EQ(xs()->set_dou_param(m, t, ZQ_DPARAM_SOLVER_TIMLMT, -1), 0);
  EXPECT_EQ(grb.param("TimeLimit"), 1.7976931348623157e308);
  EXPECT_EQ(xs()->set_dou_param(m, t, ZQ_DPARAM_SOLVER_CUTOFFVAL, 1e31), 0);
  EXPECT_EQ(grb.param("Cutoff"), 1e100);
  xs()->delete_model(&t);
}

// A maximising MIP through vendor 4: scripted point and items, the cutoff
// left open in the model's sense, and the gap in the model's sense.
TEST_F(GurobiFixture, MaximisingMipInstallsItsResult) {
  install(4);
  load_lp(0, 10, 0, -1);
  ASSERT_EQ(ZQloadVarType(m, "II"), 0);
  grb.status(2);
  grb.attr("ObjVal", 10), grb.attr("ObjBound", 12), grb.attr("NodeCount", 3);
  grb.attr("IterCount", 5), grb.attr("BarIterCount", 0), grb.attr("IntVio", 0);
  grb.attr("ConstrResidual", 0), grb.attr("BoundVio", 0);
  grb.array("X", {10, 0});
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(m, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(grb.param("Cutoff"), -1e100);
  EXPECT_DOUBLE_EQ(m->mipsol->mip_obj, 10);
  EXPECT_DOUBLE_EQ(m->mipsol->mip_x[0], 10);
  EXPECT_DOUBLE_EQ(m->mipsol->mip_abs_gap, 2);
  EXPECT_DOUBLE_EQ(m->mipsol->mip_bestbound, 12);
  EXPECT_EQ(m->mipsol->branch_count, 3);
  EXPECT_DOUBLE_EQ(m->mipsol->sim_iter, 5);
  EXPECT_NE(grb.log().find("attr VType=II"), std::string::npos);
}

struct Seen {
  std::vector<int> locations;
  int answer = 0;
};

int record_location(ZQmodel *, int loc, void *data) {
  auto *s = static_cast<Seen *>(data);
  s->locations.push_back(loc);
  return s->answer;
}

TEST_F(GurobiFixture, CallbackBridgeMapsWhereCodesAndStopsOnALimit) {
  install(4);
  load_lp(0, 10, 0);
  ASSERT_EQ(ZQloadVarType(m, "II"), 0);
  ASSERT_EQ(ZQmipallocateSolution(m), 0);
  void *t = task();
  ASSERT_EQ(xs()->load_lp(m, t, 1, 2, 1, 0, m->cost, m->rhs, m->contype, 2, m->acol_beg,
                          m->acol_len, m->acoef, m->arow, m->lb, m->ub),
            0);
  Seen seen;
  ASSERT_EQ(xs()->set_callback(m, t, reinterpret_cast<void *>(&record_location), &seen), 0);
  for (int w : {1, 2, 3, 4, 6, 7, 9}) grb.where(w);
  grb.cbvalue(3000, 1e100);
  grb.status(2);
  grb.array("X", {1, 0});
  int status = 0;
  xs()->solve_mip(m, t, &status);
  const std::vector<int> want = {ZQLOC_MIP_PRESOLVE, 1, ZQLOC_MIP, ZQLOC_MIP, 1, ZQLOC_BARRIER, 1};
  EXPECT_EQ(seen.locations, want);
  // A positive answer stops Gurobi; its interrupted status reads as a limit.
  seen.answer = 1;
  seen.locations.clear();
  EXPECT_EQ(xs()->solve_mip(m, t, &status), ZQERR_TIME_LIMIT);
  EXPECT_EQ(seen.locations.size(), 1u);
  EXPECT_NE(grb.log().find("GRBterminate"), std::string::npos);
  xs()->delete_model(&t);
}

TEST_F(GurobiFixture, CoefficientRelaysGrowTheirBuffers) {
  install();
  load_lp(0, 1e30, 0);
  void *t = task();
  ASSERT_EQ(xs()->load_lp(m, t, 1, 2, 1, 0, m->cost, m->rhs, m->contype, 2, m->acol_beg,
                          m->acol_len, m->acoef, m->arow, m->lb, m->ub),
            0);
  constexpr int kMany = 64;  // far above the buffers sized for one row and two columns
  std::vector<int> rows(kMany, 0);
  std::vector<double> vals(kMany, 2.0);
  EXPECT_EQ(xs()->change_aj(m, t, 1, kMany, rows.data(), vals.data()), 0);
  EXPECT_EQ(xs()->delete_aj(m, t, 1, kMany, rows.data()), 0);
  std::vector<int> beg(kMany + 1, 0);
  std::vector<double> lb(kMany, -1e30), ub(kMany, 1e30), cost(kMany, 0);
  EXPECT_EQ(xs()->add_cols(m, t, kMany, nullptr, nullptr, beg.data(), nullptr, nullptr, nullptr,
                           cost.data(), lb.data(), ub.data()),
            0);
  EXPECT_EQ(grb.bound(1, 2 + kMany - 1), -1e100);
  xs()->delete_model(&t);
}

TEST_F(GurobiFixture, ReplacingTheLibraryRemovesTheBackEndFirst) {
  install();
  load_lp(0, 1e30, 0);
  script_optimum();
  int status = 0;
  ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status), 0);
  ASSERT_NE(m->ext_model, nullptr);
  ASSERT_EQ(ZQsetXSolverLibrary(env, 2, fake("libfakegrb_nocbcut.so").c_str()), 0);
  EXPECT_EQ(m->ext_model, nullptr);
  int use = -1;
  ASSERT_EQ(ZQgetModelIntParameter(m, ZQ_IPARAM_SPLEX_USE_EXTERNAL, &use), 0);
  EXPECT_EQ(use, 0);
  ASSERT_NE(xs(), nullptr);
  EXPECT_EQ(xs()->solver_id, 2);
}

}  // namespace
