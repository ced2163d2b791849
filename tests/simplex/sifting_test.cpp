// Sifting around registered simplex methods: its exits, the removal of the
// artificial columns on every exit and the time limit.
#include "simplex_fixture.h"

namespace spx_test {
namespace {

struct Calls {
  static int primal, dual, dual_code;
  static int run_primal(glp *g) {
    ++primal;
    g->xstat = XSTAT_OPT;
    return 0;
  }
  static int run_dual(glp *g) {
    ++dual;
    // Leave the slack basis, as a solve that starts from it and stops at once would.
    for (int j = 0; j < g->n; ++j) g->cbas[j] = -1;
    // The slack of row p is column n + p. Both maps are set together so that rbas and cbas stay
    // inverse to each other, with -1 for the nonbasic structurals.
    for (int p = 0; p < g->m; ++p) {
      g->rbas[p] = g->n + p;
      g->cbas[g->n + p] = p;
    }
    g->xstat = XSTAT_OPT;
    g->iter += 1;
    // A nonzero dual_code makes the call fail even though xstat says optimal.
    return dual_code;
  }
};
int Calls::primal, Calls::dual, Calls::dual_code;

class Sifting : public SimplexTest {
 protected:
  void SetUp() override {
    SimplexTest::SetUp();
    // The method table is global, so it is kept here and put back in TearDown; otherwise later
    // suites would run these stubs.
    saved_ = spx_methods;
    spx_methods = spx_method_table{};
    spx_methods.psimplex = Calls::run_primal;
    spx_methods.dsimplex = Calls::run_dual;
    // Static counters outlive a test and must be cleared for each one.
    Calls::primal = Calls::dual = Calls::dual_code = 0;
    // small_lp plus one artificial column in row 0 (the model's last column).
    Lp lp = small_lp();
    lp.c.push_back(1e8);
    lp.rows.push_back(0);
    lp.vals.push_back(1);
    // Closes the new column: small_lp ends at offset 9, so column 5 holds the single entry [9,
    // 10).
    lp.beg.push_back(static_cast<int>(lp.rows.size()));
    lp.lb.push_back(0);
    lp.ub.push_back(1e30);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2), 0);
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(ZQallocateSolution(model_), 0);
    model_->nart = 1;
    int rc = 0;
    // The record goes into the model's pointer, and the fixture's own glp_ stays null.
    model_->glp_ = spx_lpini_model(model_, &rc);
    ASSERT_NE(model_->glp_, nullptr) << rc;
  }
  void TearDown() override {
    spx_methods = saved_;
    SimplexTest::TearDown();
  }
  glp *g() { return model_->glp_; }
  spx_method_table saved_;
};

TEST_F(Sifting, NoPassReoptimisesTheFullModelWithoutArtificials) {
  model_->SplexPam_->lp_sprint_maxpass = 0;
  EXPECT_EQ(zqi_spx_sprint(g(), model_), 0);
  EXPECT_EQ(model_->nart, 0);
  EXPECT_EQ(model_->nvars, 5);
  ASSERT_NE(g(), nullptr);
  EXPECT_EQ(g()->n, 5);
  EXPECT_EQ(Calls::primal, 1);
  EXPECT_EQ(model_->sol->method, 12);
  EXPECT_FALSE(g()->state & GLP_STATE_SIFTING);
}

TEST_F(Sifting, OnePassThenTheFullSolve) {
  model_->SplexPam_->lp_sprint_maxpass = 1;
  EXPECT_EQ(zqi_spx_sprint(g(), model_), 0);
  EXPECT_EQ(Calls::dual, 1);  // the first pass crashes its own basis with the dual
  EXPECT_EQ(Calls::primal, 1);
  EXPECT_NE(log_.find("\nSPRINT: Maximum passes has been reached 0."), std::string::npos);
  EXPECT_EQ(model_->nart, 0);
}

TEST_F(Sifting, TimeLimitReachesTheCallerAndArtificialsGo) {
  g()->timlim = 1;
  // A zero start time puts the elapsed time far beyond the limit of 1, so neither method is
  // called.
  g()->tstart = {0, 0};  // started long ago
  EXPECT_EQ(zqi_spx_sprint(g(), model_), ZQERR_TIME_LIMIT);
  EXPECT_EQ(model_->nart, 0);
  EXPECT_EQ(model_->nvars, 5);
  EXPECT_EQ(Calls::primal, 0);
  EXPECT_EQ(Calls::dual, 0);
}

TEST_F(Sifting, PassFailureEndsWithItsErrorAndArtificialsGo) {
  Calls::dual_code = 3;
  glp *master = g();
  EXPECT_EQ(zqi_spx_sprint(master, model_), ZQERR_NUMERIC_INSTABILITY);
  EXPECT_EQ(model_->nart, 0);
  EXPECT_EQ(Calls::primal, 0);
  EXPECT_FALSE(master->state & GLP_STATE_SIFTING);
}

// With dualmode 0 and umode 16 the switch is on at nfact 1 and iter 0, but off once nfact is 2 or
// iter is 3.
TEST(SiftingHelpers, PrePerturbationSwitch) {
  glp g;
  struct {
    int dual, umode, nfact;
    double iter;
    int want;
  } cases[] = {
      {1, 8, 0, 0, 1}, {1, 16, 1, 0, 0}, {0, 16, 1, 0, 1}, {0, 16, 2, 0, 0}, {0, 16, 0, 3, 0}};
  for (auto c : cases) {
    g.dualmode = c.dual;
    g.umode = c.umode;
    g.nfact = c.nfact;
    g.iter = c.iter;
    EXPECT_EQ(zqi_spx_is_prepert(&g), c.want);
  }
}

}  // namespace
}  // namespace spx_test
