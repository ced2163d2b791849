// The Ipopt back end (solver choice 10) on small models with known answers
// and on the smallest netlib models: statuses, method, objective with its
// constant and sense, the option translations that change results (time
// limit, iteration limit), a model without constraints, reduced costs and
// duals against the simplex, and the Hessian merge of the Lagrangian.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ext/xsolver/ipopt.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct IpoptFixture : ::testing::Test {
  ZQenv *env = nullptr;
  ZQmodel *m = nullptr;
  void SetUp() override {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    ASSERT_TRUE(env);
    m = ZQcreateModel(env, &rc);
    ASSERT_TRUE(m);
    if (zqi_ipopt_loadlib(m) != 0) GTEST_SKIP() << "no Ipopt library on this machine";
    ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVER, 10), 0);
    quiet(m);
  }
  static void quiet(ZQmodel *model) {
    ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  }
  void TearDown() override {
    testing::internal::CaptureStdout();  // the unload reports on standard output
    if (env) ZQdeleteEnv(&env);
    testing::internal::GetCapturedStdout();
  }
  int solve(int *status) { return ZQoptimize(m, ZQ_METHOD_NLP, status); }
  int info_int(int item) {
    int v = -1;
    EXPECT_EQ(ZQgetInfo(m, item, &v), 0);
    return v;
  }
  double pobj() {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(m, ZQ_DINFO_POBJ, &v), 0);
    return v;
  }
  // A fresh model in place of the fixture's.
  void renew() {
    ZQdeleteModel(&m);
    int rc = 0;
    m = ZQcreateModel(env, &rc);
    ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVER, 10), 0);
    quiet(m);
  }
  // min x + 2y + c (sense 1) or max -x - 2y + c (sense -1), x + y >= 1, x, y >= 0
  void load_small_lp(double objconst, int sense = 1) {
    const double cost[] = {1.0 * sense, 2.0 * sense}, rhs[] = {1}, coef[] = {1, 1}, lb[] = {0, 0},
                 ub[] = {1e30, 1e30};
    const int beg[] = {0, 1, 2}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(m, 1, 2, sense, objconst, cost, rhs, "G", 2, beg, nullptr, coef, rows,
                           lb, ub),
              0);
  }
  // max -(x-1)^2 - (y-2)^2, x + y <= 2, x, y free
  void load_concave_qp() {
    const double cost[] = {2, 4}, rhs[] = {2}, coef[] = {1, 1}, lb[] = {-1e30, -1e30},
                 ub[] = {1e30, 1e30};
    const int beg[] = {0, 1, 2}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(m, 1, 2, -1, -5.0, cost, rhs, "L", 2, beg, nullptr, coef, rows, lb, ub),
              0);
    const int qr[] = {-1, -1}, q1[] = {0, 1}, q2[] = {0, 1};
    const double qv[] = {-2, -2};
    ASSERT_EQ(ZQloadQCData(m, 2, qr, q1, q2, qv), 0);
  }
};

TEST_F(IpoptFixture, LinearModelIsOptimalWithIpoptAsMethod) {
  for (double c : {0.0, 7.5}) {
    SCOPED_TRACE(c);
    renew();
    load_small_lp(c);
    int status = 0;
    ASSERT_EQ(solve(&status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_EQ(info_int(ZQ_IINFO_PRIMAL_STATUS), ZQ_STATUS_OPTIMAL);
    EXPECT_EQ(m->sol->dual_status, ZQ_STATUS_OPTIMAL);
    EXPECT_EQ(info_int(ZQ_IINFO_METHOD), 10);
    EXPECT_NEAR(pobj(), 1.0 + c, 1e-6);  // the constant is counted once
  }
}

TEST_F(IpoptFixture, LinearDualsAndReducedCostsMatchTheSimplex) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    renew();
    load_small_lp(0.0, sense);
    int status = 0;
    ASSERT_EQ(solve(&status), 0);
    const std::vector<double> y(m->sol->y, m->sol->y + 1), dj(m->sol->dj, m->sol->dj + 2);
    ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_PSIMPLEX, &status), 0);
    EXPECT_NEAR(y[0], m->sol->y[0], 1e-5);
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(dj[j], m->sol->dj[j], 1e-5) << j;
  }
}

TEST_F(IpoptFixture, MaximisedQuadraticIsLocallyOptimalWithItsOwnSign) {
  load_concave_qp();
  for (int autohess : {0, 2}) {
    SCOPED_TRACE(autohess);
    ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_AUTOHESS, autohess), 0);
    int status = 0;
    ASSERT_EQ(solve(&status), 0);
    EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL);
    EXPECT_NEAR(pobj(), -0.5, 1e-6);
    EXPECT_NEAR(m->sol->x[0], 0.5, 1e-5);
    EXPECT_NEAR(m->sol->x[1], 1.5, 1e-5);
    EXPECT_EQ(info_int(ZQ_IINFO_METHOD), 10);
  }
}

TEST_F(IpoptFixture, ModelWithoutConstraintsSolves) {
  // min (x-3)^2 = 0.5*2x^2 - 6x + 9 over x in [0, 10]
  const double cost[] = {-6}, lb[] = {0}, ub[] = {10};
  const int beg[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(m, 0, 1, 1, 9.0, cost, nullptr, nullptr, 0, beg, nullptr, nullptr,
                         nullptr, lb, ub),
            0);
  const int qr[] = {-1}, q1[] = {0}, q2[] = {0};
  const double qv[] = {2};
  ASSERT_EQ(ZQloadQCData(m, 1, qr, q1, q2, qv), 0);
  int status = 0;
  ASSERT_EQ(solve(&status), 0);
  EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL);
  EXPECT_NEAR(m->sol->x[0], 3.0, 1e-5);
  EXPECT_NEAR(pobj(), 0.0, 1e-6);
}

TEST_F(IpoptFixture, LimitsAnswerTheirErrorCodes) {
  load_small_lp(0.0);
  // No time to solve in: refused before Ipopt runs, nothing loaded.
  ASSERT_EQ(ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_TIMLMT, 0.0), 0);
  int status = 0;
  EXPECT_EQ(solve(&status), ZQERR_TIME_LIMIT);
  EXPECT_EQ(status, ZQ_STATUS_UNKNOWN);
  ASSERT_EQ(ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_TIMLMT, -1.0), 0);
  // One Ipopt iteration: the iteration limit, and no optimal status.
  ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_ITRLMT, 1), 0);
  EXPECT_EQ(solve(&status), ZQERR_ITER_LIMIT);
  EXPECT_NE(status, ZQ_STATUS_OPTIMAL);
}

// An instruction-list objective: Ipopt gets the gradient through the
// model's own evaluator and approximates the Hessian.
TEST_F(IpoptFixture, InstructionListModelReachesItsBoundedMinimum) {
  // min (x0 - 3)^2 + (x1 - 1)^2 with 0 <= x0 <= 2
  const int code[] = {EP_PUSH_VAR, 0, EP_PUSH_NUM, 0, EP_MINUS, EP_SQR,
                      EP_PUSH_VAR, 1, EP_PUSH_NUM, 1, EP_MINUS, EP_SQR, EP_PLUS};
  const double nums[] = {3.0, 1.0}, lb[] = {0, -1e30}, ub[] = {2, 1e30};
  const int sense = ZQ_MIN, obeg = 0, olen = 13;
  ASSERT_EQ(ZQloadInstruct(m, 0, 1, 2, 2, &sense, "", nullptr, code, 13, nullptr, nums, nullptr,
                           &obeg, &olen, nullptr, nullptr, lb, ub),
            0);
  quiet(m);
  int status = 0;
  ASSERT_EQ(solve(&status), 0);
  EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL);
  EXPECT_NEAR(m->sol->x[0], 2.0, 1e-5);
  EXPECT_NEAR(m->sol->x[1], 1.0, 1e-5);
  EXPECT_NEAR(pobj(), 1.0, 1e-6);
  EXPECT_EQ(info_int(ZQ_IINFO_METHOD), 10);
}

// A nonlinear row: its Jacobian structure and values come from the model's
// Jacobian, the objective row left out.
TEST_F(IpoptFixture, NonlinearRowHoldsAtTheOptimum) {
  // min x0 + x1 subject to x0 * x1 - 1 >= 0, 0.1 <= x <= 10
  const int code[] = {EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PLUS,
                      EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_MULTIPLY, EP_PUSH_NUM, 0, EP_MINUS};
  const double nums[] = {1.0}, lb[] = {0.1, 0.1}, ub[] = {10, 10};
  const int sense = ZQ_MIN, obeg = 0, olen = 5, cbeg = 5, clen = 8;
  ASSERT_EQ(ZQloadInstruct(m, 1, 1, 2, 1, &sense, "G", nullptr, code, 13, nullptr, nums, nullptr,
                           &obeg, &olen, &cbeg, &clen, lb, ub),
            0);
  quiet(m);
  int status = 0;
  ASSERT_EQ(solve(&status), 0);
  EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL);
  EXPECT_NEAR(m->sol->x[0], 1.0, 1e-5);
  EXPECT_NEAR(m->sol->x[1], 1.0, 1e-5);
  EXPECT_NEAR(pobj(), 2.0, 1e-6);
}

TEST(IpoptHessian, EqualCoordinatesOfObjectiveAndRowsBecomeOneSortedEntry) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *m = ZQcreateModel(env, &rc);
  // Two rows and the objective with a term in (1, 0); the objective also in (0, 0).
  const double cost[] = {0, 0}, rhs[] = {1, 1}, coef[] = {1, 1}, lb[] = {0, 0}, ub[] = {1, 1};
  const int beg[] = {0, 1, 2}, rows[] = {0, 1};
  ASSERT_EQ(ZQloadLPData(m, 2, 2, 1, 0, cost, rhs, "LL", 2, beg, nullptr, coef, rows, lb, ub), 0);
  const int qr[] = {-1, -1, 0, 1}, q1[] = {1, 0, 1, 1}, q2[] = {0, 0, 0, 0};
  const double qv[] = {1, 2, 3, 4};
  ASSERT_EQ(ZQloadQCData(m, 4, qr, q1, q2, qv), 0);
  tarvo_ipopt::IpoptUserData rec{};
  rec.n_info[4] = 2;
  rec.n_info[5] = 1;  // bit 2 clear: no exact Hessian
  ASSERT_EQ(zqi_ipopt_setup2_hessian(m, &rec), 0);
  EXPECT_EQ(rec.n_info[1], 0);
  rec.n_info[5] = 2;
  ASSERT_EQ(zqi_ipopt_setup2_hessian(m, &rec), 0);
  // Sorted by (row, column); the pair (1, 0) in whichever triangle the model keeps.
  ASSERT_EQ(rec.n_info[1], 2);
  EXPECT_EQ(rec.hess_rows[0], 0);
  EXPECT_EQ(rec.hess_cols[0], 0);
  EXPECT_EQ(rec.hess_rows[1] + rec.hess_cols[1], 1);
  // Each model entry maps to its merged entry.
  std::vector<int> map(rec.entry_map, rec.entry_map + rec.model_entries);
  int to_second = 0;
  for (int k : map) to_second += k == 1;
  EXPECT_EQ(to_second, 3);
  EXPECT_EQ(rec.row_order[0], 0);  // the objective has the most entries
  std::free(rec.hess_block);
  std::free(rec.hess_values);
  ZQdeleteEnv(&env);
}

// The ten smallest netlib models through Ipopt, against the published optima.
std::map<std::string, double> netlib_optima(const std::string &dir) {
  std::map<std::string, double> out;
  std::ifstream in(dir + "/optima.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, rows, cols, nnz;
    double opt = 0;
    if (fields >> name >> rows >> cols >> nnz >> opt) out[name] = opt;
  }
  return out;
}

class IpoptNetlib : public IpoptFixture, public ::testing::WithParamInterface<const char *> {};

TEST_P(IpoptNetlib, ReachesThePublishedOptimum) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/netlib";
  const std::string path = dir + "/" + GetParam() + ".mps.gz";
  if (!std::filesystem::exists(path)) GTEST_FAIL() << "netlib model not found: " << path;
  const double ref = netlib_optima(dir).at(GetParam());
  ASSERT_EQ(ZQreadMPSFile(m, path.c_str(), 0), 0);
  int status = 0;
  ASSERT_EQ(solve(&status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_LE(std::fabs(pobj() - ref) / std::max(1.0, std::fabs(ref)), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Smallest, IpoptNetlib,
                         ::testing::Values("afiro", "sc50b", "sc50a", "sc105", "kb2", "adlittle",
                                           "stocfor1", "blend", "sc205", "scagr7"));

}  // namespace

namespace {

// In a fresh process: the host's library variable is tried before the
// fixed path (the trace shows the order of the tries).
TEST(IpoptLoadDeathTest, HostVariableIsTriedBeforeTheFixedPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("TARVOAPI_IPOPT_LIB", "/nonexistent/libipopt-host.so", 1);
        setenv("LAZYLPSOLVERLIBS_DEBUG", "1", 1);
        std::fprintf(stderr, "[");
        zqi_ipopt_loadlib(nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "Trying to load /nonexistent/libipopt-host.so.*\n.*Trying to load /usr/lib/libipopt.so");
}

}  // namespace
