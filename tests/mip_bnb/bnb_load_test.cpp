// Loading the search record: parameters as loaded, the cut room, the raised
// feasibility tolerance, slack columns of equality rows, the work weights of
// the model's shape, and a model without integer columns.
#include <cmath>
#include <string>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

// Fixture around one search record: load_record fills b_ from model_, the tests read the fields
// directly, and TearDown releases it. b_ starts zeroed, and a test may unload it earlier itself,
// so bnb_unload also runs here on a record already released.
class BnbLoadTest : public BnbTest {
 public:
  using BnbTest::load;
  int load_record(int printlevel = 0) {
    // One clock reading serves as both time arguments, so the two start equal.
    lt_time now = lt_get_realtime();
    return bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, printlevel, 0,
                    now, nullptr, msg_);
  }
  void TearDown() override {
    // The record goes before the base teardown because it was loaded from model_.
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
  // The rule set as 0 is loaded as 4, and the negative time limit counts as no limit.
  EXPECT_EQ(b_.nodeselrule, 4);
  EXPECT_EQ(b_.has_timlim, 0);
  EXPECT_EQ(b_.max_cuts, 310);  // (2 * 100 * 0.75 + 5) doubled below 200 rows
  EXPECT_EQ(b_.nint_loaded, 2);
  // Nothing is solved yet, so bound and cutoff still stand at their infinities, 1e30 either way.
  EXPECT_EQ(b_.best_bound, -1e30);
  EXPECT_EQ(b_.cutoff, 1e30);
}

// Work weights of one simplex, barrier and nonlinear iteration and the row
// counts of the relaxation rules, for a model of binaries over `rows`.
void expect_shape(BnbLoadTest &t, int n, const std::vector<DenseRow> &rows, double factor, int row_nnz,
                  int nshort) {
  std::vector<double> cost(static_cast<size_t>(n), -1.0);
  t.load(make_dense_mip(n, 0, 1, rows, cost));
  ASSERT_EQ(t.load_record(), 0);
  const bnbdata &b = t.b_;
  const double m = static_cast<double>(rows.size());
  EXPECT_DOUBLE_EQ(b.work_factor, factor);
  // For three rows and factor 0.2 this is 1.4e-5 * 0.2 * sqrt(3), about 4.85e-6.
  EXPECT_DOUBLE_EQ(b.work_w_sim, 1.4e-5 * factor * std::sqrt(m));
  EXPECT_DOUBLE_EQ(b.work_w_ipm, std::pow(m, 0.162) * std::pow(row_nnz, 0.15) * 0.019 * factor);
  EXPECT_EQ(b.work_w_nlp, b.work_w_ipm);
  EXPECT_DOUBLE_EQ(b.lp_factor, 0.5);  // under 100 rows and 1000 columns
  EXPECT_EQ(b.row_nnz, row_nnz);
  EXPECT_EQ(b.nshort_rows, nshort);
}

TEST_F(BnbLoadTest, SquareAllIntegerModelGetsTheSmallWorkFactor) {
  // Three rows by three columns with 3 + 2 + 1 = 6 nonzeros; the expected two short rows fit the
  // ones with two and one entries.
  expect_shape(*this, 3, {{{1, 1, 1}, 'L', 2}, {{1, 1, 0}, 'L', 1}, {{0, 0, 1}, 'L', 1}}, 0.2, 6, 2);
}

TEST_F(BnbLoadTest, WideModelGetsTheFullWorkFactor) {
  expect_shape(*this, 2, {{{1, 1}, 'L', 1}}, 1.0, 2, 1);
}

TEST_F(BnbLoadTest, FeasibilityToleranceFollowsTheIntegralityTolerance) {
  // Starting from 1e-7, an integrality tolerance of 1e-5 is taken over, the looser 1e-3 raises it
  // only to 1e-6, and the tighter 1e-8 never lowers it.
  struct {
    double inttol, expect;
  } cases[] = {{1e-5, 1e-5}, {1e-3, 1e-6}, {1e-8, 1e-7}};
  load(make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 5}}, {1, 1}));
  for (const auto &c : cases) {
    // Set anew on each pass so that every case starts from the same tolerance.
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
  // The model gives every column the upper bound 10; the slack has to be unbounded above, while x
  // keeps its 10.
  ZQmodifyUpperBounds(model_, 1, &s, &inf);
  ASSERT_EQ(load_record(), 0);
  EXPECT_TRUE(b_.lp.rowflags[0] & 0x100);
  EXPECT_FALSE(b_.lp.rowflags[0] & 0x80);
  EXPECT_TRUE(b_.lp.colflags[1] & 0x80);
  // Row 1 is the control: a row that was less-or-equal from the start does not get the 0x100 mark.
  EXPECT_FALSE(b_.lp.rowflags[1] & 0x100);
}

TEST_F(BnbLoadTest, ModelWithoutIntegersSaysSoAndHasNoWorkArrays) {
  load(make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 5}}, {-1, -1}));
  const char types[] = "CC";
  ASSERT_EQ(ZQloadVarType(model_, types), 0);
  std::string log;
  ZQsetModelLogfunc(model_, collect_log, &log);
  ASSERT_EQ(load_record(1), 0);
  // The log string is local and TearDown still unloads the record after it is gone, so the
  // callback is detached here.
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
  // Maximising x0 + x1 under 2 x0 + 2 x1 <= 3 gives 1.5 in the relaxation but 1 over integers, so
  // 1.5 shows that no branching took place.
  EXPECT_NEAR(model_->sol->pobj, 1.5, 1e-9);
  EXPECT_EQ(b.lp_prelevel, 0);
  bnb_unload(&b);
  // After the unload the model still has its own upper bound of 10.
  EXPECT_EQ(model_->ub[0], 10);
}

}  // namespace
}  // namespace tarvo_test
