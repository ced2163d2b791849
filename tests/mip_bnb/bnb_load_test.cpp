// Loading the search record: parameters as loaded, the cut room, the raised
// feasibility tolerance, slack columns of equality rows, and a model without
// integer columns.
#include <string>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

class BnbLoadTest : public BnbTest {
 protected:
  int load_record(int printlevel = 0) {
    lt_time now = lt_get_realtime();
    return bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, printlevel, 0,
                    now, nullptr, msg_);
  }
  void TearDown() override {
    bnb_unload(&b_);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  char msg_[1024];
};

TEST_F(BnbLoadTest, ParametersAndCutRoomAsLoaded) {
  std::vector<DenseRow> rows;
  for (int i = 0; i < 100; ++i) rows.push_back({{1.0, 1.0}, 'L', 5.0});
  load(make_dense_mip(2, 0, 4, rows, {1, 1}));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ADDCUTPER, 0.75);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, -1);
  ASSERT_EQ(load_record(), 0);
  EXPECT_EQ(b_.nodeselrule, 4);
  EXPECT_EQ(b_.has_timlim, 0);
  EXPECT_EQ(b_.max_cuts, 310);  // (2 * 100 * 0.75 + 5) doubled below 200 rows
  EXPECT_EQ(b_.nint_loaded, 2);
  EXPECT_EQ(b_.best_bound, -1e30);
  EXPECT_EQ(b_.cutoff, 1e30);
}

TEST_F(BnbLoadTest, FeasibilityToleranceFollowsTheIntegralityTolerance) {
  struct {
    double inttol, expect;
  } cases[] = {{1e-5, 1e-5}, {1e-3, 1e-6}, {1e-8, 1e-7}};
  load(make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 5}}, {1, 1}));
  for (const auto &c : cases) {
    ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, 1e-7);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, c.inttol);
    ASSERT_EQ(load_record(), 0);
    double tol = 0;
    ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &tol);
    EXPECT_DOUBLE_EQ(tol, c.expect) << c.inttol;
    bnb_unload(&b_);
    ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &tol);
    EXPECT_DOUBLE_EQ(tol, 1e-7) << c.inttol;  // given back at unload
  }
}

TEST_F(BnbLoadTest, EqualityWithALoneSlackActsAsLessOrEqual) {
  // x + s = 5, s continuous >= 0 without cost and in no other row.
  load(make_dense_mip(2, 0, 10, {{{1, 1}, 'E', 5}, {{1, 0}, 'L', 4}}, {1, 0}));
  const char types[] = "IC";
  ASSERT_EQ(ZQloadVarType(model_, types), 0);
  const double inf = 1e30;
  const int s = 1;
  ZQmodifyUpperBounds(model_, 1, &s, &inf);
  ASSERT_EQ(load_record(), 0);
  EXPECT_TRUE(b_.lp.rowflags[0] & 0x100);
  EXPECT_FALSE(b_.lp.rowflags[0] & 0x80);
  EXPECT_TRUE(b_.lp.colflags[1] & 0x80);
  EXPECT_FALSE(b_.lp.rowflags[1] & 0x100);
}

TEST_F(BnbLoadTest, ModelWithoutIntegersSaysSoAndHasNoWorkArrays) {
  load(make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 5}}, {-1, -1}));
  const char types[] = "CC";
  ASSERT_EQ(ZQloadVarType(model_, types), 0);
  std::string log;
  ZQsetModelLogfunc(model_, collect_log, &log);
  ASSERT_EQ(load_record(1), 0);
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  EXPECT_EQ(b_.nint_loaded, 0);
  EXPECT_EQ(b_.dwork, nullptr);
  EXPECT_NE(log.find("The problem is an LP."), std::string::npos) << log;
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(BnbTest, ReducedLoadSolvesOneRelaxation) {
  load(make_dense_mip(2, 0, 10, {{{2, 2}, 'L', 3}}, {1, 1}, -1));
  bnbdata b{};
  char msg[256];
  ASSERT_EQ(bnb_load_reduced(&b, model_, model_->BandBPam_, lt_get_realtime(), 0, msg), 0);
  int status = 0;
  ASSERT_EQ(bnb_solve_opt_only(&b, &status, "check"), 0);
  EXPECT_TRUE(status == 1 || status == 2) << status;
  EXPECT_NEAR(model_->sol->pobj, 1.5, 1e-9);
  EXPECT_EQ(b.lp_prelevel, 0);
  bnb_unload(&b);
  EXPECT_EQ(model_->ub[0], 10);
}

}  // namespace
}  // namespace tarvo_test
