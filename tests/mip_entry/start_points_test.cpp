// Start-point checks of the serial MIP solve: accepted starts reach the
// MIP callback and prune the search (an optimal start is the answer), the
// strict cutoff and incumbent comparisons, and partial starts that must give
// every integer column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/entry/start_points.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

class StartPoints : public tarvo_test::EnvModelTest {
 protected:
  // min 3 x0 + 2 x1 + 4 x2 over x0 + x1 + x2 >= 4, x integer in [0, 5].
  void SetUp() override {
    EnvModelTest::SetUp();
    d_ = tarvo_test::make_dense_mip(3, 0, 5, {{{1, 1, 1}, 'G', 4}}, {3, 2, 4});
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
    ZQsetModelLogfunc(
        model_,
        [](ZQmodel *, const char *line, void *text) {
          *static_cast<std::string *>(text) += line;
          return 0;
        },
        &log_);
    ZQsetMIPCallback(
        model_,
        [](ZQmodel *, void *seen, double z, double *) {
          static_cast<std::vector<double> *>(seen)->push_back(z);
          return 0;
        },
        &seen_);
  }
  double solve(int *status) {
    EXPECT_EQ(ZQsolveMIP(model_, status), 0);
    double z = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z);
    return z;
  }
  tarvo_test::DenseMip d_;
  std::string log_;
  std::vector<double> seen_;
};

TEST_F(StartPoints, AcceptedStartReachesTheCallbackAndPrunes) {
  const double opt = *tarvo_test::oracle_optimum(d_);
  // A feasible, non-optimal start is the first incumbent the host hears of.
  const double start[3] = {4, 0, 0};
  ASSERT_EQ(ZQloadMIPVarStartPoint(model_, start), 0);
  int status = 0;
  EXPECT_DOUBLE_EQ(solve(&status), opt);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  ASSERT_FALSE(seen_.empty());
  EXPECT_DOUBLE_EQ(seen_.front(), 12);
  EXPECT_NE(log_.find("\nStartpoint info (*):"), std::string::npos);
  // An optimal start leaves nothing strictly better: it is the answer.
  const double best[3] = {0, 4, 0};
  ASSERT_EQ(ZQloadMIPVarStartPoint(model_, best), 0);
  EXPECT_DOUBLE_EQ(solve(&status), opt);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  std::vector<double> x(3);
  ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
  EXPECT_TRUE(tarvo_test::oracle_feasible(d_, x));
}

TEST_F(StartPoints, StartEqualToTheCutoffOrWorseIsRejected) {
  const double start[3] = {4, 0, 0};  // objective 12
  ASSERT_EQ(ZQloadMIPVarStartPoint(model_, start), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, 1);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, 12);
  int status = 0;
  EXPECT_DOUBLE_EQ(solve(&status), 8);
  EXPECT_NE(log_.find("\nStartpoint info:"), std::string::npos);
  EXPECT_EQ(log_.find("\nStartpoint info (*):"), std::string::npos);
  for (double z : seen_) EXPECT_LT(z, 12);
}

TEST_F(StartPoints, WorseThanTheIncumbentKeepsTheIncumbent) {
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  ZQmipsol *s = model_->mipsol;
  s->mip_x[0] = 0, s->mip_x[1] = 4, s->mip_x[2] = 0;
  s->mip_obj = 8;
  s->MIPstatus = ZQ_STATUS_FEASIBLE;
  model_->BandBPam_->mip_feastol = 1e-7;
  char buf[1024];
  int known = 0;
  const double worse[3] = {0, 0, 4};
  ASSERT_EQ(check_start_point(model_, buf, &known, 1, worse), 0);
  EXPECT_EQ(known, 0);
  EXPECT_EQ(s->mip_obj, 8);
  EXPECT_EQ(s->mip_x[1], 4);
  EXPECT_NE(log_.find("\nStartpoint info:"), std::string::npos);
  EXPECT_TRUE(seen_.empty());
}

TEST_F(StartPoints, PartialStartMustGiveEveryIntegerColumn) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USE_PARTIALSOL_LEVEL, 2);
  // Two of three integer columns, and one value outside its bounds: ignored.
  for (auto [cols, vals] :
       {std::pair<std::vector<int>, std::vector<int>>{{0, 1}, {4, 0}},
        std::pair<std::vector<int>, std::vector<int>>{{0, 1, 2}, {4, 0, 9}}}) {
    log_.clear(), seen_.clear();
    ASSERT_EQ(ZQloadMIPVarStartPointPartial(model_, static_cast<int>(cols.size()), cols.data(),
                                            vals.data()),
              0);
    int status = 0;
    EXPECT_DOUBLE_EQ(solve(&status), 8);
    EXPECT_EQ(log_.find("(startpoint)"), std::string::npos);
    ASSERT_FALSE(seen_.empty());
    EXPECT_NE(seen_.front(), 12);
  }
  // Every integer column given: the start is the first incumbent.
  log_.clear(), seen_.clear();
  const int cols[3] = {0, 1, 2};
  const int vals[3] = {4, 0, 0};
  ASSERT_EQ(ZQloadMIPVarStartPointPartial(model_, 3, cols, vals), 0);
  int status = 0;
  EXPECT_DOUBLE_EQ(solve(&status), 8);
  EXPECT_NE(log_.find("(startpoint)"), std::string::npos);
  ASSERT_FALSE(seen_.empty());
  EXPECT_DOUBLE_EQ(seen_.front(), 12);
}

// With the MIP presolve on, the fixed column goes and the rest is solved as
// a reduced model, which inherits the accepted start as its incumbent
// together with the cutoff the start put in force. That incumbent must
// survive the reduced model's own start checks: a search stopped at the
// root keeps it, and a search that finds nothing better proves it optimal.
// Each case runs without and with the presolve; the answers must agree.
TEST(StartPointsPresolved, InheritedIncumbentSurvivesTheReducedModel) {
  // max 5 x0 + 4 x1 + 3 x2 + 7 x3 + x4 over two rows, x in [0, 3] integer,
  // x4 fixed at 1.
  tarvo_test::DenseMip d = tarvo_test::make_dense_mip(
      5, 0, 3, {{{2, 3, 1, 4, 1}, 'L', 10.5}, {{3, 1, 4, 2, 1}, 'L', 9.5}}, {5, 4, 3, 7, 1}, -1);
  d.lb[4] = d.ub[4] = 1;
  const double opt = *tarvo_test::oracle_optimum(d);
  std::vector<double> best(5);
  {  // an optimal point by enumeration, as the second start
    std::vector<double> x(5, 0.0);
    x[4] = 1;
    for (int k = 0; k < 4 * 4 * 4 * 4; ++k) {
      for (int j = 0, r = k; j < 4; ++j, r /= 4) x[j] = r % 4;
      if (tarvo_test::oracle_feasible(d, x) && tarvo_test::oracle_objective(d, x) == opt) best = x;
    }
  }
  struct Case {
    const char *what;
    std::vector<double> start;
    int branch_limit;  // -1: none
    int rc, status;
    double obj;
    double obj_presolved;  // with the presolve (the roundings before the root may
                           // find a better point than the start either way)
  };
  const Case cases[] = {
      {"branch limit 0 keeps the start", {1, 1, 0, 1, 1}, 0, ZQERR_BRANCH_LIMIT,
       ZQ_STATUS_FEASIBLE, 18, 18},
      {"an optimal start is the answer", best, -1, 0, ZQ_STATUS_OPTIMAL, opt, opt},
  };
  for (const Case &c : cases) {
    for (int prelevel : {0, -1}) {
      SCOPED_TRACE(std::string(c.what) + (prelevel ? ", presolve on" : ", presolve off"));
      struct owned {
        int rc = 0;
        ZQenv *env = ZQcreateEnv(&rc, nullptr);
        ZQmodel *m = ZQcreateModel(env, &rc);
        ~owned() { ZQdeleteModel(&m), ZQdeleteEnv(&env); }
      } o;
      ZQmodel *m = o.m;
      tarvo_test::keep_tree_search(m);
      ASSERT_EQ(tarvo_test::load_dense_mip(m, d), 0);
      if (c.branch_limit >= 0)
        ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, c.branch_limit);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 0);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
      if (prelevel == 0) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
      std::vector<double> seen;
      ZQsetMIPCallback(
          m,
          [](ZQmodel *, void *data, double z, double *) {
            static_cast<std::vector<double> *>(data)->push_back(z);
            return 0;
          },
          &seen);
      ASSERT_EQ(ZQloadMIPVarStartPoint(m, c.start.data()), 0);
      int status = 0;
      EXPECT_EQ(ZQsolveMIP(m, &status), c.rc);
      EXPECT_EQ(status, c.status);
      const double want = prelevel ? c.obj_presolved : c.obj;
      double z = 0;
      ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &z);
      EXPECT_DOUBLE_EQ(z, want);
      std::vector<double> x(5);
      ASSERT_EQ(ZQgetMIPSolution(m, nullptr, x.data()), 0);
      EXPECT_TRUE(tarvo_test::oracle_feasible(d, x));
      EXPECT_DOUBLE_EQ(tarvo_test::oracle_objective(d, x), want);
      // The host hears of the start once, not again from the reduced model
      // (only of a better point the rounding found).
      ASSERT_FALSE(seen.empty());
      EXPECT_DOUBLE_EQ(seen.front(), tarvo_test::oracle_objective(d, c.start));
      if (c.branch_limit == 0) {
        EXPECT_EQ(seen.size(), want == tarvo_test::oracle_objective(d, c.start) ? 1u : 2u);
      }
    }
  }
}

}  // namespace
