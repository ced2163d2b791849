// Refused calls through the public header: each bad argument is answered by
// its code and the model is left exactly as it was loaded (dimensions,
// matrix, bounds, types). A second table runs solves that fail on an
// instruction-list model with an indicator row: they, too, must not leave
// their rewrite (an explicit zero entry of the indicator column) behind.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tarvo.h"

namespace {

// A 3-column MINLP: strings in a comparison, an indicator row, one integer
// and one binary column.
const char *const kMinlp = R"(BEGINMODEL   demo
NUMVARS 3
VARIABLES
  x    0   1   10   C
  Y    -5  2   5    I
  z    0   0   1    B
OBJECTIVES
  cost   MINIMIZE
    EP_PUSH_VAR  x
    EP_PUSH_VAR  x
    EP_MULTIPLY
    EP_PUSH_NUM  2.5
    EP_PUSH_VAR  y
    EP_MULTIPLY
    EP_PLUS
CONSTRAINTS
  r1   L
    EP_VPUSH_VAR 2
      x
      Y
    EP_SUM 2
    EP_PUSH_NUM 8
    EP_MINUS
  r2   G  CONVEX  INDICATOR z 1
    EP_PUSH_VAR x
    EP_EXP
    EP_VPUSH_NUM 2
      1.50
      -0
    EP_SUM 2
    EP_MINUS
  r3   E
    EP_PUSH_STR  beta
    EP_PUSH_STR  alpha
    EP_GTHAN
    EP_PUSH_VAR  x
    EP_MULTIPLY
    EP_PUSH_NUM  0
    EP_MINUS
ENDMODEL
)";

// Everything a refused call could change, read back through the API.
struct Snapshot {
  int nvars = 0, ncons = 0, nnz = 0;
  std::vector<double> cost, rhs, coef, lb, ub;
  std::vector<int> beg, len, rows;
  std::string types, vartypes;
  bool operator==(const Snapshot &o) const {
    return nvars == o.nvars && ncons == o.ncons && nnz == o.nnz && cost == o.cost && rhs == o.rhs &&
           coef == o.coef && lb == o.lb && ub == o.ub && beg == o.beg && len == o.len &&
           rows == o.rows && types == o.types && vartypes == o.vartypes;
  }
};

Snapshot snapshot(ZQmodel *m) {
  Snapshot s;
  ZQgetDimensions(m, &s.nvars, &s.ncons, nullptr, &s.nnz, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
  const size_t n = static_cast<size_t>(s.nvars), r = static_cast<size_t>(s.ncons);
  s.cost.resize(n + 1), s.lb.resize(n + 1), s.ub.resize(n + 1);
  s.beg.resize(n + 1), s.len.resize(n + 1), s.vartypes.assign(n + 1, '\0');
  s.rhs.resize(r + 1), s.types.assign(r + 1, '\0');
  s.coef.resize(static_cast<size_t>(s.nnz) + 1), s.rows.resize(static_cast<size_t>(s.nnz) + 1);
  int sense = 0;
  double constant = 0;
  if (s.nvars > 0) {
    ZQgetLPData(m, &sense, &constant, s.cost.data(), s.rhs.data(), s.types.data(), s.beg.data(),
                s.len.data(), s.coef.data(), s.rows.data(), s.lb.data(), s.ub.data());
    ZQgetVarType(m, s.vartypes.data());
  }
  return s;
}

class BadArguments : public ::testing::Test {
 public:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    mip_ = ZQcreateModel(env_, &rc);
    minlp_ = ZQcreateModel(env_, &rc);
    empty_ = ZQcreateModel(env_, &rc);
    ASSERT_TRUE(mip_ && minlp_ && empty_);
    // max x + y  s.t.  x + 2y <= 3.5, x, y integer in [0, 3].
    const double cost[] = {1, 1}, rhs[] = {3.5}, vals[] = {1, 2}, lb[] = {0, 0}, ub[] = {3, 3};
    const int beg[] = {0, 1, 2}, rows[] = {0, 0};
    ASSERT_EQ(
        ZQloadLPData(mip_, 1, 2, ZQ_MAX, 0, cost, rhs, "L", 2, beg, nullptr, vals, rows, lb, ub),
        0);
    ASSERT_EQ(ZQloadVarType(mip_, "II"), 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(mip_, &status), 0);
    // One file per test: ctest runs the tests of this suite side by side.
    path_ = ::testing::TempDir() + "bad_arguments_minlp_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mpi";
    FILE *f = std::fopen(path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kMinlp, f);
    std::fclose(f);
    ASSERT_EQ(ZQreadMPIFile(minlp_, path_.c_str()), 0);
  }
  void TearDown() override {
    std::remove(path_.c_str());
    ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *mip_ = nullptr, *minlp_ = nullptr, *empty_ = nullptr;
  std::string path_;
};

int never_called(ZQmodel *, void *, void *, int *) { return 0; }

struct Case {
  const char *name;
  ZQmodel *BadArguments::*model;  // the model the call is made on
  int code;                       // the answer expected
  std::function<int(ZQmodel *)> call;
};

TEST_F(BadArguments, AreRefusedWithTheirCodeAndChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"dense model whose lists overflow int", &BadArguments::empty_, ZQERR_BAD_INSTRUCTION_COUNT,
       [](ZQmodel *m) {
         return ZQloadNLPDense(m, 0, (INT_MAX - 4) / 2 + 1, ZQ_MIN, "", nullptr, nullptr, nullptr,
                               nullptr);
       }},
      {"dense model whose rows overflow the code", &BadArguments::empty_,
       ZQERR_BAD_INSTRUCTION_COUNT,
       [](ZQmodel *m) {
         return ZQloadNLPDense(m, INT_MAX / 8, 2, ZQ_MIN, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
       }},
      {"write with sets to a null path", &BadArguments::minlp_, ZQERR_ILLEGAL_NULL_POINTER,
       [](ZQmodel *m) { return ZQwriteWithSetsAndSC(m, nullptr, 1); }},
      {"solve and report to a null path", &BadArguments::minlp_, ZQERR_ILLEGAL_NULL_POINTER,
       [](ZQmodel *m) { return ZQbnbSolve(m, nullptr); }},
      {"external solve of a null model", &BadArguments::mip_, ZQERR_ILLEGAL_NULL_POINTER,
       [](ZQmodel *) { return ZQsolveExternally(nullptr, 4, 0, 0); }},
      {"external solve by an unknown solver", &BadArguments::mip_, ZQERR_EXTSOLVER_NOT_SUPPORTED,
       [](ZQmodel *m) { return ZQsolveExternally(m, 99, 0, 0); }},
      {"k-best search for a negative count", &BadArguments::mip_, ZQERR_VALUE_OUT_OF_RANGE,
       [](ZQmodel *m) { return ZQgetKBestMIPSols(m, nullptr, nullptr, nullptr, -1); }},
      {"pre-relaxation level above the list", &BadArguments::mip_, ZQERR_PARAMETER_OUT_OF_RANGE,
       [](ZQmodel *m) { return ZQPreRelaxMIP(m, 4, 3070, 0, nullptr); }},
      {"pre-relaxation level below the list", &BadArguments::mip_, ZQERR_PARAMETER_OUT_OF_RANGE,
       [](ZQmodel *m) { return ZQPreRelaxMIP(m, -2, 3070, 0, nullptr); }},
      {"pre-relaxation with a negative presolve level", &BadArguments::mip_,
       ZQERR_PARAMETER_OUT_OF_RANGE,
       [](ZQmodel *m) { return ZQPreRelaxMIP(m, 1, -3, 0, nullptr); }},
      {"hand-over with a negative presolve level", &BadArguments::mip_,
       ZQERR_PARAMETER_OUT_OF_RANGE,
       [](ZQmodel *m) { return ZQPreAlgMIP(m, never_called, -1, 0, nullptr, nullptr); }},
      {"hand-over with a print level below -1", &BadArguments::mip_, ZQERR_PARAMETER_OUT_OF_RANGE,
       [](ZQmodel *m) { return ZQPreAlgMIP(m, never_called, 3070, -2, nullptr, nullptr); }},
      {"expression tree of a row past the list", &BadArguments::minlp_, ZQERR_ERROR_IN_INPUT,
       [](ZQmodel *m) { return ZQdisplayExprTree(m, 3); }},
      {"expression tree of row -2", &BadArguments::minlp_, ZQERR_ERROR_IN_INPUT,
       [](ZQmodel *m) { return ZQdisplayExprTree(m, -2); }},
      {"expression tree of a linear model's row", &BadArguments::mip_, ZQERR_ERROR_IN_INPUT,
       [](ZQmodel *m) { return ZQdisplayExprTree(m, 0); }},
      {"rounding a NaN", &BadArguments::mip_, ZQERR_VALUE_OUT_OF_RANGE,
       [nan](ZQmodel *m) {
         const double x[] = {1, nan};
         double xr[2], obj = 0, viol = 0;
         int st = 0;
         return ZQgetRoundMIPsolution(m, x, xr, &obj, &viol, &st, 0);
       }},
      {"rounding an infinity", &BadArguments::mip_, ZQERR_VALUE_OUT_OF_RANGE,
       [inf](ZQmodel *m) {
         const double x[] = {-inf, 1};
         return ZQgetRoundMIPsolution(m, x, nullptr, nullptr, nullptr, nullptr, 1);
       }},
  };
  for (const Case &c : cases) {
    ZQmodel *m = this->*c.model;
    const Snapshot before = snapshot(m);
    EXPECT_EQ(c.call(m), c.code) << c.name;
    EXPECT_TRUE(snapshot(m) == before) << c.name << ": the model changed";
  }
}

// The MIP solves of this MINLP (node relaxations by the local nonlinear
// solver): whatever they answer, the indicator rewrite they apply must be
// taken back whole. Each call starts from the model as read, so the
// next-best call has no solution to exclude and adds no row.
TEST_F(BadArguments, FailingSolvesLeaveTheLoadedMatrix) {
  const std::vector<std::pair<const char *, std::function<int(ZQmodel *)>>> calls = {
      {"ZQsolveMIP",
       [](ZQmodel *m) {
         int s = 0;
         return ZQsolveMIP(m, &s);
       }},
      {"ZQsolveMIPSerial",
       [](ZQmodel *m) {
         int s = 0;
         return ZQsolveMIPSerial(m, &s);
       }},
      // Without a solution to exclude it adds no row and only solves.
      {"ZQgetNextBestMIPSol",
       [](ZQmodel *m) {
         int s = 0;
         return ZQgetNextBestMIPSol(m, &s);
       }},
      {"ZQwriteWithSetsAndSC",
       [this](ZQmodel *m) { return ZQwriteWithSetsAndSC(m, (path_ + ".mps").c_str(), 1); }},
  };
  for (const auto &[name, call] : calls) {
    int rc = 0;
    ZQdeleteModel(&minlp_);
    minlp_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(minlp_, nullptr) << rc;
    ASSERT_EQ(ZQreadMPIFile(minlp_, path_.c_str()), 0);
    const Snapshot loaded = snapshot(minlp_);
    call(minlp_);
    EXPECT_TRUE(snapshot(minlp_) == loaded) << name << " left the model changed";
  }
  std::remove((path_ + ".mps").c_str());
}

}  // namespace
