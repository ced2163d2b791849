// The presolve hand-over entries: ZQPreAlgMIP gives the presolved model (or
// the model itself) to a solve routine and maps its result back;
// ZQPreRelaxMIP runs the pre-relaxation stage on it. Argument errors, the
// print levels, and the caller's status when the routine finds nothing.
#include "mip_pre_fixture.h"
#include "model/model.h"

namespace mippre_test {
namespace {

// An external back end that only creates and loads tasks: the routine
// passed to ZQPreAlgMIP does the solving.
struct Backend {
  static inline int token = 0;
  static void *create(ZQmodel *, void *, int *err) {
    *err = 0;
    return &token;
  }
  static int del(void **m) {
    *m = nullptr;
    return 0;
  }
  static int load(ZQmodel *, void *, int, int, int, double, const double *, const double *,
                  const char *, int, const int *, const int *, const double *, const int *,
                  const double *, const double *) {
    return 0;
  }
  static int vartype(ZQmodel *, void *, const char *) { return 0; }
  static int set_int(ZQmodel *, void *, int, int) { return 0; }
  static int set_dou(ZQmodel *, void *, int, double) { return 0; }
  static int load_basis(ZQmodel *, void *, const int *, const int *) { return 0; }
  static int solve(ZQmodel *, void *, int, int *) { return ZQERR_NOT_SUPPORTED; }
  static int solution(ZQmodel *, void *, int *, int *, int *, double *, double *, double *,
                      double *, double *, double *) {
    return ZQERR_NOT_SUPPORTED;
  }
  static int info(ZQmodel *, void *, int, void *) { return ZQERR_INFO_NOT_AVAILABLE; }
  static int install(ZQenv *env) {
    return ZQinstalExternalSolver(env, 4, &token, nullptr, create, del, load, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, load_basis, set_int, set_dou, solve,
                                  info, solution, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, vartype);
  }
};

// What the routine saw and what it leaves.
struct Routine {
  static inline ZQmodel *seen = nullptr;
  static inline int calls = 0;
  static inline bool solve = true;  // solve the handed model, or leave it infeasible
  static inline double inttol = 0;  // the handed model's integer tolerance
  static int run(ZQmodel *m, void *, void *, int *status) {
    seen = m, ++calls;
    ZQgetModelDouParameter(m, ZQ_DPARAM_MIP_INTTOL, &inttol);
    if (!solve) {  // nothing found: the handed model reads infeasible
      if (!m->mipsol && ZQmipallocateSolution(m)) return ZQERR_OUT_OF_MEMORY;
      m->mipsol->MIPstatus = ZQ_STATUS_INFEASIBLE;
      return 0;
    }
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
    return ZQsolveMIP(m, status);
  }
};

class Handover : public PresolvedSolve {
 protected:
  void SetUp() override {
    PresolvedSolve::SetUp();
    Routine::seen = nullptr, Routine::calls = 0, Routine::solve = true;
    ASSERT_EQ(Backend::install(env_), 0);
  }
  void TearDown() override {
    ZQdeleteExternalSolver(env_);
    PresolvedSolve::TearDown();
  }
  // max 5x0 + 4x1 + 3x2 over a small knapsack system; x0 on [3, 4] and a
  // singleton row, so the presolve builds a reduced model.
  Spec knapsack() {
    Spec s;
    s.rows = {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}, {0, 0, 1}};
    s.sense = "LLLL";
    s.rhs = {20, 21, 25, 6};
    s.lb = {3, 0, 0}, s.ub = {4, 10, 10};
    s.cost = {5, 4, 3};
    s.types = "III";
    s.objsense = ZQ_MAX;
    return s;
  }
};

TEST_F(Handover, ArgumentErrors) {
  int status = 0;
  EXPECT_EQ(ZQPreAlgMIP(nullptr, &Routine::run, 3070, 0, nullptr, &status),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQPreRelaxMIP(nullptr, 1, 3070, 0, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQPreAlgMIP(model_, &Routine::run, 3070, 0, nullptr, &status), ZQERR_MODEL_NOT_LOADED);
  EXPECT_EQ(ZQPreRelaxMIP(model_, 1, 3070, 0, nullptr), ZQERR_MODEL_NOT_LOADED);
  ASSERT_EQ(load(knapsack()), 0);
  EXPECT_EQ(ZQPreAlgMIP(model_, nullptr, 3070, 0, nullptr, &status), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(Routine::calls, 0);
}

TEST_F(Handover, RoutineGetsTheModelItselfWithoutPresolve) {
  ASSERT_EQ(load(knapsack()), 0);
  int status = 0;
  ASSERT_EQ(ZQPreAlgMIP(model_, &Routine::run, 0, 0, nullptr, &status), 0);
  EXPECT_EQ(Routine::seen, model_);
  EXPECT_EQ(model_->SplexPam_->inMIPPreAlg, 0);
}

TEST_F(Handover, ResultOfTheReducedModelComesBackInTheLoadedSpace) {
  ASSERT_EQ(load(knapsack()), 0);
  int status = 0;
  ASSERT_EQ(solve(0, &status), 0);
  const double plain = mip_obj();
  fresh_model();
  ASSERT_EQ(load(knapsack()), 0);
  const Loaded loaded = read_loaded(model_);
  ASSERT_EQ(ZQPreAlgMIP(model_, &Routine::run, 3070, 0, nullptr, &status), 0);
  EXPECT_NE(Routine::seen, model_);
  int st = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), plain, 1e-9);
  const std::vector<double> x = mip_x();
  EXPECT_LE(violation(loaded, x).rows_bounds, 1e-9);
  EXPECT_EQ(violation(loaded, x).integrality, 0.0);
  EXPECT_NEAR(objective(loaded, x), plain, 1e-9);
}

TEST_F(Handover, NothingFoundLeavesTheCallersStatus) {
  ASSERT_EQ(load(knapsack()), 0);
  int status = 0;
  ASSERT_EQ(solve(0, &status), 0);
  const double obj = mip_obj();
  Routine::solve = false;
  ASSERT_EQ(ZQPreAlgMIP(model_, &Routine::run, 3070, 0, nullptr, &status), 0);
  EXPECT_NE(Routine::seen, model_);
  int st = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(mip_obj(), obj);
}

// An all-integer model with integral rows is solved with the integer
// tolerance 1e-9; the caller's tolerance reads as before afterwards.
TEST_F(Handover, ExactIntegerToleranceStaysWithTheSolvedModel) {
  ASSERT_EQ(load(knapsack()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USE_INT_ZERO_TOL, 1), 0);
  double before = 0;
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &before), 0);
  ASSERT_GT(before, 1e-9);
  int status = 0;
  ASSERT_EQ(ZQPreAlgMIP(model_, &Routine::run, 3070, 0, nullptr, &status), 0);
  EXPECT_EQ(Routine::inttol, 1e-9);
  double after = 0, rel = 0;
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &after), 0);
  EXPECT_EQ(after, before);
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_RELINTTOL, &rel), 0);
  EXPECT_GT(rel, 1e-9);
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &after), 0);
  EXPECT_EQ(after, before);
}

TEST_F(Handover, PreRelaxPrintLevels) {
  ASSERT_EQ(load(knapsack()), 0);
  struct Case {
    int mip_print;
    bool size_lines, start_end;
  } cases[] = {{0, false, false}, {2, true, false}, {5, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mip_print);
    log_.clear();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, c.mip_print), 0);
    int found = -1;
    ASSERT_EQ(ZQPreRelaxMIP(model_, 1, 3070, -1, &found), 0);
    EXPECT_EQ(found, 3);  // general integers: the heuristic does not take the model
    EXPECT_EQ(log_.find("\nOri. size (m, n, nz,  nip):") != std::string::npos, c.size_lines)
        << log_;
    EXPECT_EQ(log_.find("\nStarted ZQPreRelaxMIP (nPreRelaxLevel:1, nPreLevel:3070)") !=
                  std::string::npos,
              c.start_end)
        << log_;
    EXPECT_EQ(log_.find("\nTerminated ZQPreRelaxMIP (error:0)") != std::string::npos, c.start_end);
  }
  // The model is left as loaded: same size, no reduced model kept.
  EXPECT_EQ(read_loaded(model_).n, 3);
  EXPECT_EQ(read_loaded(model_).m, 4);
}

}  // namespace
}  // namespace mippre_test
