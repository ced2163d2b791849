// Condition estimates and tolerances, refactorisation with basis recovery,
// saved bases and rollback, manual basis changes, unscaling and the solve
// wrapper around registered simplex methods.
#include <array>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

// Two rows, columns given densely (2 entries each, zeros dropped).
Lp two_rows(std::vector<std::array<double, 2>> cols) {
  // Both rows are L rows with right-hand side 1, and each column costs 1 within [0, 10], so the
  // tests that call this differ only in the matrix.
  Lp lp;
  lp.b = {1, 1};
  lp.types = "LL";
  // beg starts at 0 and gains the running entry count after each column, so column j holds entries
  // beg[j] to beg[j + 1] - 1. The columns {1e-11, 0} and {0, 1e11} give beg = 0, 1, 2.
  lp.beg.push_back(0);
  for (auto &c : cols) {
    for (int i = 0; i < 2; ++i)
      if (c[i] != 0) {
        lp.rows.push_back(i);
        lp.vals.push_back(c[i]);
      }
    lp.beg.push_back(static_cast<int>(lp.rows.size()));
    lp.c.push_back(1);
    lp.lb.push_back(0);
    lp.ub.push_back(10);
  }
  return lp;
}

class Recovery : public SimplexTest {
 protected:
  // Builds the LP unscaled and installs the basis heading `head`.
  glp *with_basis(const Lp &lp, std::vector<int> head) {
    renew();
    // Without scaling the basis matrix holds the entries just as the test wrote them, which the
    // expected norms and condition numbers rely on.
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
    glp *g = build(lp);
    if (!g) return nullptr;
    ZQI_spx_set_biden2(g, g->cbas, nullptr);
    // A nonnegative cbas entry is a position in the heading and a negative one is a nonbasic code.
    // Columns still marked basic go to -1 first; otherwise one that is not in head would keep a
    // stale position.
    for (int j = 0; j < g->n + g->m; ++j)
      if (g->cbas[j] >= 0) g->cbas[j] = -1;
    // rbas and cbas are inverse to each other: cbas[rbas[p]] == p must hold for every position.
    // Indices from n upwards are slacks, so {5, 6, 7} on the five-column small_lp is the all-slack
    // basis.
    for (int p = 0; p < g->m; ++p) {
      g->rbas[p] = head[p];
      g->cbas[head[p]] = p;
    }
    // A freshly built record has nobasis set to 1; it is cleared because a heading is now in
    // place.
    g->nobasis = 0;
    return g;
  }
};

// The first basis is the 1x1 matrix (2): its norm is 2 and the norm of its inverse 0.5, so the
// condition number is 1.
TEST_F(Recovery, OneNormConditionEstimate) {
  Lp lp;
  lp.c = {1};
  lp.b = {1};
  lp.types = "L";
  lp.beg = {0, 1};
  lp.rows = {0};
  lp.vals = {2};
  lp.lb = {0};
  lp.ub = {1};
  glp *g = with_basis(lp, {0});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(spx_factor(g), 0);
  ASSERT_EQ(zqi_get_basis_cond1est(g), 0);
  EXPECT_EQ(g->bnorm1, 2);
  EXPECT_DOUBLE_EQ(g->cond1est, 1);
  // Badly scaled diagonal basis: about 1e22, unstable; the slack basis is
  // installed when the caller allows it.
  g = with_basis(two_rows({{1e-11, 0}, {0, 1e11}}), {0, 1});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(spx_factor(g), 0);
  int fell_back = 0;
  EXPECT_EQ(zqi_check_condest(g, &fell_back), 0);
  EXPECT_EQ(fell_back, 1);
  // With two structural columns, index 2 is the slack of row 0. Column 0 leaves to its lower
  // bound, and the all-slack basis is the identity, hence the estimate of 1 below.
  EXPECT_EQ(g->rbas[0], 2);
  EXPECT_EQ(g->cbas[0], -1);
  EXPECT_EQ(g->cond1est, 1);
}

// The two columns differ by 1e-12 in one entry, so the determinant is 1e-12. The norm is about 2
// and that of the inverse about 2e12, giving a condition number near 4e12: high enough to tighten
// pivoting, yet the basis is kept.
TEST_F(Recovery, ModeratelyIllConditionedBasisTightensPivoting) {
  glp *g = with_basis(two_rows({{1, 1}, {1, 1 + 1e-12}}), {0, 1});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(spx_factor(g), 0);
  // A different value goes in first, so that reading back 0.375 shows the check changed the
  // factorisation's own parameter as well as g->mkweps.
  ASSERT_EQ(ZQI_lu_set_dpar(g, 1103, 0.1), 0);
  int fell_back = 0;
  EXPECT_EQ(zqi_check_condest(g, &fell_back), 0);
  EXPECT_EQ(fell_back, 0);
  EXPECT_GT(g->cond1est, 1e10);
  EXPECT_EQ(g->mkweps, 0.375);
  double v = 0;
  ASSERT_EQ(ZQI_lu_get_dpar(g, 1103, &v), 0);
  EXPECT_EQ(v, 0.375);
}

// The tolerance is a factor times pvteps0, chosen from fiter and iter. With pvteps0 = 1e-7, fiter
// 8 gives 1e-5 and fiter 11 gives 1e-4. The same record serves all the cases, so the factors must
// not build up from one call to the next.
TEST_F(Recovery, PivotToleranceFollowsFactorisationAge) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  g->pvteps0 = 1e-7;
  struct {
    int fiter;
    double iter, factor;
  } cases[] = {{0, 50, 0.1}, {0, 150, 1}, {3, 0, 1}, {8, 0, 100}, {11, 0, 1000}};
  for (auto c : cases) {
    g->fiter = c.fiter;
    g->iter = c.iter;
    zqi_set_dynpvteps(g);
    EXPECT_DOUBLE_EQ(g->pvteps, c.factor * 1e-7) << c.fiter << " " << c.iter;
  }
}

TEST_F(Recovery, SingularBasisIsRepairedWithArtificials) {
  // x0 and x1 have the same column: the basis {x0, x1} is singular.
  glp *g = with_basis(two_rows({{1, 2}, {1, 2}, {3, 1}}), {0, 1});
  ASSERT_NE(g, nullptr);
  g->basrecov = 2;
  // Asks the update for a fresh factorisation, which is where the dependent column shows up.
  g->wfact = WFACT_INIT;
  EXPECT_EQ(ZQI_spx_bupdate(g), 0);
  EXPECT_EQ(g->wfact, WFACT_NO);
  EXPECT_EQ(countbas(g, "test"), 0);
  int slacks = 0;
  // The two equal columns have rank 1, so one of them can stay and exactly one position must be
  // filled by a slack (index n = 3 or above).
  for (int p = 0; p < 2; ++p) slacks += g->rbas[p] >= g->n;
  EXPECT_EQ(slacks, 1);
  EXPECT_EQ(ZQI_lu_stat(g), 0);
  EXPECT_EQ(g->oldbas.stat[g->rbas[0]], 0);  // saved as the fallback basis
}

// pivi = -1 says that no row leaves: the entering variable only moved to its other bound. The
// basis matrix is unchanged, so the factorisation count must not rise.
TEST_F(Recovery, BoundFlipNeedsNoUpdate) {
  glp *g = with_basis(small_lp(), {5, 6, 7});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(spx_factor(g), 0);
  int nf = g->nfact;
  g->wfact = WFACT_NO;
  g->pivi = -1;
  EXPECT_EQ(ZQI_spx_bupdate(g), 0);
  EXPECT_EQ(g->nfact, nf);
}

TEST_F(Recovery, RollbackUndoesRecordedPivots) {
  glp *g = with_basis(small_lp(), {5, 6, 7});
  ASSERT_NE(g, nullptr);
  g->prtfg = 0x100;
  // x1 enters at position 0 (slack 5 leaves to its lower bound).
  g->pivj = 1;
  g->pivi = 0;
  g->vleave = 5;
  g->pivbas = -1;
  ASSERT_EQ(zqi_spx_baschg(g, 1, 5, -1, nullptr), 0);
  simhist_update(g, g->simhist);
  EXPECT_EQ(g->rbas[0], 1);
  // The call returns -1 even though it undoes the pivot, so the heading and the statuses below are
  // what show the rollback.
  EXPECT_EQ(zqi_restore_prevbas(g, 1), -1);  // the top moves before the first entry
  EXPECT_EQ(g->rbas[0], 5);
  EXPECT_EQ(g->cbas[5], 0);
  EXPECT_EQ(g->cbas[1], -1);
  // The column whose entry was undone is marked as rejected.
  EXPECT_TRUE(g->cflag[1] & CFLAG_REJECTED);
  // The history held a single pivot, so a second rollback finds nothing to undo and must say so in
  // the log.
  EXPECT_EQ(zqi_restore_prevbas(g, 0), -1);
  EXPECT_NE(log_.find("cannot rollback"), std::string::npos);
}

TEST_F(Recovery, SavedBasesAndRefactorisationFrequency) {
  glp *g = with_basis(small_lp(), {5, 6, 7});
  ASSERT_NE(g, nullptr);
  g->prtfg = 0x100;
  ASSERT_EQ(ZQI_spx_save_curbas(g, &g->oldbas), 0);
  EXPECT_NE(log_.find("Saved current basis as the fallback basis"), std::string::npos);
  // Spoils one status after the save, so that reading -1 again proves the restore copied the saved
  // basis back.
  g->cbas[0] = -2;
  ASSERT_EQ(zqi_restore_oldbas(g), 0);
  EXPECT_EQ(g->cbas[0], -1);
  EXPECT_EQ(g->oldbas.nused, 1);
  EXPECT_TRUE(g->state & GLP_STATE_RESTORED);
  // After the restore the current basis equals the saved one, and saving it again is recognised as
  // a repeat.
  ZQI_spx_save_curbas(g, &g->oldbas);
  EXPECT_NE(log_.find("current basis already the fallback basis"), std::string::npos);
  // With a minimum of 50, a frequency of 55 is kept while 60 falls back to 50.
  for (auto c : {std::pair<int, int>{55, 55}, {60, 50}}) {
    g->refactmin = 50;
    g->refactfrq = c.first;
    zqi_adjust_param(g);
    EXPECT_EQ(g->refactfrq, c.second);
  }
}

// The cases run in order on one record. The four rejected calls must leave the basis alone, since
// the fifth needs slack 5 still basic and the sixth needs column 4 that the fifth brought in.
// Valid indices are 0 to 7, so 9 is out of range.
TEST_F(Recovery, ManualBasisChanges) {
  glp *g = with_basis(small_lp(), {5, 6, 7});
  ASSERT_NE(g, nullptr);
  struct Case {
    int j, k, s, rc, stored;
  } cases[] = {
      {9, 5, -1, ZQERR_COLUMN_INDEX_OUT_OF_RANGE, 0},
      {6, 5, -1, ZQERR_BAD_COLUMN_BASIS_STATUS, 0},  // entering variable already basic
      {0, 1, -1, ZQERR_BAD_COLUMN_BASIS_STATUS, 0},  // leaving variable not basic
      {0, 5, -5, ZQERR_ERROR_IN_INPUT, 0},
      {4, 5, -2, 0, -1},  // a leaving slack is stored at its lower bound
      {0, 4, -2, 0, -3},  // a leaving free column is stored free
  };
  for (auto c : cases) {
    // The position is read only after a successful call; it is then used as an index into the
    // heading.
    int pos = -7;
    EXPECT_EQ(zqi_spx_baschg(g, c.j, c.k, c.s, &pos), c.rc) << c.j << "<-" << c.k;
    if (c.rc == 0) {
      EXPECT_EQ(g->cbas[c.k], c.stored);
      EXPECT_EQ(g->rbas[pos], c.j);
      EXPECT_EQ(g->cbas[c.j], pos);
    }
  }
  // The heading is now {0, 6, 7}. Moving 7 to position 0 sends column 0 to position 2, where 7
  // was: the two trade places and the basic set stays the same.
  zqi_assign_basic2row(g, 7, 0);
  EXPECT_EQ(g->rbas[0], 7);
  EXPECT_EQ(g->cbas[7], 0);
  EXPECT_EQ(g->rbas[2], 0);
  EXPECT_EQ(g->cbas[0], 2);
}

// Unscaling keeps the solution the record reports and asks for new factors.
TEST_F(Recovery, UnscalingKeepsValuesAndMarksRecomputation) {
  Lp lp = small_lp();
  // The entries range from 2e-2 to 1e4, which gives the scaling something to change.
  lp.vals = {1e3, 1, 2e-2, 3, 2, 1, 1e4, 1, 4};
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 1), 0);
  glp *g = build(lp);
  ASSERT_NE(g, nullptr);
  std::vector<int> stat = {-1, 0, -1, 1, -3, -1, 2, -1};
  std::vector<double> v = {0, 0, 1, 0, 0.7, 0, 0, 0};
  // The heading must agree with stat, where columns 1, 3 and 6 carry the positions 0, 1 and 2.
  g->rbas[0] = 1;
  g->rbas[1] = 3;
  g->rbas[2] = 6;
  ASSERT_EQ(ZQI_spx_loadbas(g, stat.data(), v.data()), 0);
  ASSERT_EQ(spx_factor(g), 0);
  std::vector<double> before(8), after(8);
  zqi_calc_primal(g, before.data(), 0, nullptr);
  // Marks the factors as current, so that any other value after the unscaling shows it asked for
  // new ones.
  g->wfact = WFACT_NO;
  ASSERT_EQ(zqi_unscale_opt(g, 0, 0), 0);
  EXPECT_EQ(g->scale, 0);
  EXPECT_FALSE(g->state & GLP_STATE_SCALED);
  EXPECT_NE(g->wfact, WFACT_NO);
  EXPECT_EQ(g->recompute, 1);
  compsol(g, g->xbar, after.data());
  for (int j = 0; j < 8; ++j)
    EXPECT_NEAR(after[j], before[j], 1e-9 * (1 + std::fabs(before[j]))) << j;
  // The unscaled matrix is the model's (with the flipped column negated).
  EXPECT_DOUBLE_EQ(g->col[0].val[0], 1e3);
  EXPECT_DOUBLE_EQ(g->col[3].val[2], -1);
  double bigm = g->bigm;
  // Scaling is off by now, so this call must leave bigm as it was.
  ASSERT_EQ(ZQI_spx_mscale(g), 0);
  EXPECT_EQ(g->bigm, bigm);
  // A second unscaling changes nothing.
  EXPECT_EQ(zqi_unscale_opt(g, 1, 1), 0);
}

// Fake simplex methods for the wrapper.
struct Fake {
  // The method table holds plain function pointers that receive only the record, so the fakes keep
  // their settings and counters in static members. SetUp resets them for each test.
  static int code, xstat, calls, dual_calls, switch_calls;
  static int primal(glp *g) {
    ++calls;
    g->xstat = xstat;
    return code;
  }
  static int dual(glp *g) {
    ++dual_calls;
    g->xstat = xstat;
    return code;
  }
  // Ends optimal whatever code and xstat are set to, so a requested switch finishes the solve.
  static int switcher(glp *g, int) {
    ++switch_calls;
    g->xstat = XSTAT_OPT;
    return 0;
  }
};
int Fake::code, Fake::xstat, Fake::calls, Fake::dual_calls, Fake::switch_calls;

class Wrapper : public SimplexTest {
 protected:
  void SetUp() override {
    SimplexTest::SetUp();
    // spx_methods is shared by the whole program. The real table is kept here and put back in
    // TearDown; without that, later tests would run the fakes.
    saved_ = spx_methods;
    spx_methods = spx_method_table{};
    spx_methods.psimplex = Fake::primal;
    spx_methods.dsimplex = Fake::dual;
    spx_methods.switch_loop = Fake::switcher;
    Fake::code = 0;
    Fake::xstat = XSTAT_OPT;
    Fake::calls = Fake::dual_calls = Fake::switch_calls = 0;
  }
  void TearDown() override {
    spx_methods = saved_;
    SimplexTest::TearDown();
  }
  spx_method_table saved_;
};

TEST_F(Wrapper, ExitCodesMapToErrors) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  struct {
    int code, err;
  } cases[] = {{0, 0}, {1, 0}, {2, 2001}, {3, 2019}, {9, 2023}, {10, 2088}};
  for (auto c : cases) {
    Fake::code = c.code;
    EXPECT_EQ(zqi_spx_solve(g, nullptr, -1), c.err) << c.code;
  }
  // The model keeps the error of the last solve, here that of exit code 10.
  EXPECT_EQ(model_->err_optim, 2088);
  EXPECT_EQ(zqi_spx_solve(nullptr, nullptr, -1), ZQERR_ILLEGAL_NULL_POINTER);
  spx_methods.psimplex = nullptr;
  EXPECT_EQ(zqi_spx_solve(g, nullptr, -1), ZQERR_NOT_SUPPORTED);
}

TEST_F(Wrapper, MethodSwitchRequests) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  Fake::xstat = XSTAT_INFEAS;
  EXPECT_EQ(zqi_spx_solve(g, nullptr, 2), 0);  // not final: switch requested and run
  EXPECT_EQ(Fake::switch_calls, 1);
  // A time limit is final: no switch is made, so the counter stays at 1 and the status reaches the
  // caller unchanged.
  Fake::xstat = XSTAT_TIMLIM;
  EXPECT_EQ(zqi_spx_solve(g, nullptr, 2), 0);
  EXPECT_EQ(Fake::switch_calls, 1);
  EXPECT_EQ(g->xstat, XSTAT_TIMLIM);
}

TEST_F(Wrapper, WarmResolveOfTheResidentRecord) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  // The model takes over the record; the fixture's pointer is cleared so that the record has one
  // owner.
  model_->glp_ = g;
  glp_ = nullptr;
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  EXPECT_EQ(g->cbas[2], -4);
  // A run stopped by its iteration limit is continued, so the count of 17 survives the first call.
  // That call ends optimal, and the next one, asking for the dual, starts again from 0.
  g->iter = 17;
  g->xstat = XSTAT_ITRLIM;
  EXPECT_EQ(ZQsplexReoptimize(model_, 1), 0);
  EXPECT_EQ(Fake::calls, 1);  // primal asked, and the iteration count continues
  EXPECT_EQ(g->iter, 17);
  EXPECT_EQ(g->cbas[2], -1);  // fixed columns restart at their lower bound
  EXPECT_FALSE(g->state & GLP_STATE_REOPT);
  EXPECT_EQ(ZQsplexReoptimize(model_, 2), 0);
  EXPECT_EQ(Fake::dual_calls, 1);
  EXPECT_EQ(g->iter, 0);
  EXPECT_EQ(g->dualmode, 1);
  Fake::code = 2;  // out of memory: the record is dropped
  EXPECT_EQ(ZQsplexReoptimize(model_, 2), ZQERR_OUT_OF_MEMORY);
  // The record is gone from here on, so g must not be used again, and a further re-solve has
  // nothing to start from.
  EXPECT_EQ(model_->glp_, nullptr);
  EXPECT_EQ(ZQsplexReoptimize(model_, 2), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Wrapper, ExpandingToleranceCycle) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  g->oprf_b[1] = 1;
  g->expfrq = 10000;
  g->reps0 = 1e-6;
  g->dualmode = 0;
  zqi_init_expcyc(g);
  EXPECT_DOUBLE_EQ(g->reps, 1e-8);
  // The tolerance starts at a hundredth of reps0 and grows by 9.8e-11 per step. After expfrq =
  // 10000 steps it reaches 0.99e-6, still below reps0 = 1e-6.
  EXPECT_DOUBLE_EQ(g->repsinc, (0.99e-6 - 1e-8) / 10000);
  g->oprf_b[1] = 0;
  // With the switch off the call must not touch reps; 5 is a value it would not compute itself.
  g->reps = 5;
  zqi_init_expcyc(g);
  EXPECT_EQ(g->reps, 5);
}

}  // namespace
}  // namespace spx_test
