// Ranges of a quadratic model: every range function switches to the
// nonlinear mode, which re-solves the model linearised at its loaded
// solution and ranges that basis; the model's data, solution block,
// settings and start point are as before on success and on failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/env.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

int collect_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

// min -3 x0 - 2 x1 + x0^2 / 2 subject to x0 + x1 <= 4 and x0 + 3 x1 <= 9,
// 0 <= x0 <= 3, x1 >= 0, with the solution x = (3, 1) loaded by hand: x0 at
// its upper bound, x1 and the slack of the second row basic.
class QuadraticRanges : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    double c[] = {-3, -2}, b[] = {4, 9}, lb[] = {0, 0}, ub[] = {3, 1e30}, a[] = {1, 1, 1, 3};
    int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(model_, 2, 2, 1, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
    int qrow[] = {-1}, qc1[] = {0}, qc2[] = {0};
    double qv[] = {1.0};
    ASSERT_EQ(ZQloadQCData(model_, 1, qrow, qc1, qc2, qv), 0);
    ASSERT_GT(model_->nqc_nnz, 0);
    ASSERT_EQ(ZQsetModelLogfunc(model_, collect_log, &log_), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  void load_solution(const double *x, const double *slack, const int *cbas, const int *rbas) {
    int st = ZQ_STATUS_OPTIMAL;
    ASSERT_EQ(ZQloadPrimalSolution(model_, &st, nullptr, x, slack, nullptr), 0);
    ASSERT_EQ(ZQloadBasis(model_, cbas, rbas), 0);
  }
  void load_optimum() {
    double x[] = {3, 1}, s[] = {0, 3};
    int cbas[] = {ZQ_BASTYPE_ATUP, 0}, rbas[] = {ZQ_BASTYPE_ATLO, 1};
    load_solution(x, s, cbas, rbas);
  }

  // Everything the nonlinear mode changes for its re-solve.
  struct Snapshot {
    std::vector<double> lb, ub, rhs, x, slack;
    std::string types;
    std::vector<int> cbas, rbas;
    ZQsol *sol;
    int primal_status, basic_status, as_lp, iusol, lp_print;
    double feastol;
    bool has_start;
    bool operator==(const Snapshot &) const = default;
  };
  Snapshot snapshot() {
    ZQmodel *m = model_;
    Snapshot s{};
    s.lb.assign(m->lb, m->lb + 2), s.ub.assign(m->ub, m->ub + 2);
    s.rhs.assign(m->rhs, m->rhs + 2), s.types.assign(m->contype, m->contype + 2);
    s.sol = m->sol;
    if (m->sol) {
      s.x.assign(m->sol->x, m->sol->x + 2), s.slack.assign(m->sol->slack, m->sol->slack + 2);
      s.cbas.assign(m->sol->cbas, m->sol->cbas + 2), s.rbas.assign(m->sol->rbas, m->sol->rbas + 2);
      s.primal_status = m->sol->primal_status, s.basic_status = m->sol->basic_status;
    }
    ZQgetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVE_AS_LP, &s.as_lp);
    ZQgetModelIntParameter(m, ZQ_IPARAM_SOLVER_IUSOL, &s.iusol);
    ZQgetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, &s.lp_print);
    ZQgetModelDouParameter(m, ZQ_DPARAM_SOLVER_FEASTOL, &s.feastol);
    s.has_start = m->var_start != nullptr;
    return s;
  }

  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  std::string log_;
};

TEST_F(QuadraticRanges, EveryRangeFunctionSwitchesModeAndLeavesTheModelAsItWas) {
  load_optimum();
  const Snapshot before = snapshot();
  double rdec[2] = {-1, -1}, rinc[2] = {-1, -1};
  ASSERT_EQ(ZQgetConstraintRanges(model_, rdec, rinc), 0);
  // Moving the first right-hand side moves x1 until it reaches 0 (down) or
  // the second row binds (up); the second row has slack 3.
  EXPECT_NEAR(rdec[0], 1, 1e-9);
  EXPECT_NEAR(rinc[0], 1, 1e-9);
  EXPECT_NEAR(rdec[1], 3, 1e-9);
  EXPECT_EQ(rinc[1], 1e30);
  EXPECT_NE(log_.find("Range analysis is switching to NLP/QP mode"), std::string::npos);
  EXPECT_TRUE(snapshot() == before);
  EXPECT_EQ(model_->SplexPam_->inRanges, 0);

  double odec[2], oinc[2], bdec[2] = {-1, -1}, binc[2] = {-1, -1};
  ASSERT_EQ(ZQgetObjectiveRanges(model_, odec, oinc), 0);
  EXPECT_TRUE(snapshot() == before);
  ASSERT_EQ(ZQgetBoundRanges(model_, bdec, binc), 0);
  // x1 is basic at 1 with lower bound 0 and no upper bound.
  EXPECT_EQ(bdec[1], 1e30);
  EXPECT_NEAR(binc[1], 1, 1e-9);
  EXPECT_TRUE(snapshot() == before);

  // The combined call fills every pair it is given and reports the status
  // of the re-solve.
  double r2d[2], r2i[2], o2d[2], o2i[2], b2d[2], b2i[2];
  int status = -1;
  ASSERT_EQ(ZQgetNLPRanges(model_, &status, r2d, r2i, o2d, o2i, b2d, b2i), 0);
  EXPECT_TRUE(status == ZQ_STATUS_BASIC_OPTIMAL || status == ZQ_STATUS_OPTIMAL);
  for (int k = 0; k < 2; ++k) {
    EXPECT_DOUBLE_EQ(r2d[k], rdec[k]);
    EXPECT_DOUBLE_EQ(r2i[k], rinc[k]);
    EXPECT_DOUBLE_EQ(o2d[k], odec[k]);
    EXPECT_DOUBLE_EQ(o2i[k], oinc[k]);
    EXPECT_DOUBLE_EQ(b2d[k], bdec[k]);
    EXPECT_DOUBLE_EQ(b2i[k], binc[k]);
  }
  EXPECT_TRUE(snapshot() == before);
}

TEST_F(QuadraticRanges, AStartPointOfTheHostSurvivesTheCall) {
  load_optimum();
  double start[] = {0.5, 0.25};
  ASSERT_EQ(ZQloadVarStartPoint(model_, start), 0);
  double dec[2], inc[2];
  ASSERT_EQ(ZQgetConstraintRanges(model_, dec, inc), 0);
  double got[2] = {-1, -1};
  ASSERT_EQ(ZQgetVarStartPoint(model_, got), 0);
  EXPECT_EQ(got[0], 0.5);
  EXPECT_EQ(got[1], 0.25);
}

TEST_F(QuadraticRanges, FailuresLeaveTheModelAndTheCallersArraysAlone) {
  double dec[2] = {-7, -7}, inc[2] = {-7, -7};
  // No solution at all.
  EXPECT_EQ(ZQgetConstraintRanges(model_, dec, inc), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetNLPRanges(nullptr, nullptr, dec, inc, nullptr, nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);

  // A loaded point the linearised model cannot reach: every column is held
  // at its value, and the slack of the first row says it is violated.
  double x[] = {3, 1}, s[] = {-5, 3};
  int cbas[] = {ZQ_BASTYPE_ATUP, ZQ_BASTYPE_ATLO}, rbas[] = {0, 1};
  load_solution(x, s, cbas, rbas);
  const Snapshot before = snapshot();
  int status = -1;
  EXPECT_EQ(ZQgetNLPRanges(model_, &status, dec, inc, nullptr, nullptr, nullptr, nullptr),
            ZQERR_NUMERIC_INSTABILITY);
  EXPECT_NE(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(dec[0], -7);
  EXPECT_EQ(inc[1], -7);
  EXPECT_TRUE(snapshot() == before);
  EXPECT_EQ(model_->SplexPam_->inRanges, 0);
}

}  // namespace

namespace {

// A conic model without nonlinear terms has neither a final basis to range
// nor a nonlinear mode to go to: every linear entry point refuses it.
TEST(NonlinearRangeRouting, ConicModelIsRefusedAndTheArraysAreLeftAlone) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  // min x0 subject to x0 - x1 >= 0, x0 >= || x1, x2 ||.
  double c[] = {1, 0, 0}, b[] = {0}, lb[] = {0, -1e30, 1}, ub[] = {1e30, 1e30, 1e30}, a[] = {1, -1};
  int beg[] = {0, 1, 2, 2}, len[] = {1, 1, 0}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model, 1, 3, 1, 0.0, c, b, "G", 2, beg, len, a, rows, lb, ub), 0);
  int cbeg[] = {0, 3}, ccols[] = {0, 1, 2};
  ASSERT_EQ(ZQloadConeData(model, 1, "Q", nullptr, cbeg, ccols), 0);
  ASSERT_GT(model->ncones, 0);
  double dec[3] = {-7, -7, -7}, inc[3] = {-7, -7, -7};
  EXPECT_EQ(ZQgetConstraintRanges(model, dec, inc), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetObjectiveRanges(model, dec, inc), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetBoundRanges(model, dec, inc), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(dec[0], -7);
  EXPECT_EQ(inc[2], -7);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace
