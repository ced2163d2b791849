// Start-point checks of the serial MIP solve: accepted starts reach the
// MIP callback and prune the search (an optimal start is the answer), the
// strict cutoff and incumbent comparisons, and partial starts that must give
// every integer column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
