// Factorisations around a node's warm start in a search: the basis loaded
// into the resident record is factorised once, and the re-solve that starts
// from it (after bound edits only) takes those factors instead of
// factorising the same heading again. A basis the run then moves away from
// still gets factors of its own.
#include <vector>

#include "lu/slu.h"
#include "simplex/primal.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

class LoadFactorCount : public SimplexTest {
 protected:
  void TearDown() override {
    if (model_ && model_->SplexPam_) model_->SplexPam_->inMIP = 0;
    SimplexTest::TearDown();
  }
  int solve() {
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    int st = -1;
    EXPECT_EQ(ZQoptimize(model_, 2, &st), 0);
    return st;
  }
  void get_basis(std::vector<int> *cb, std::vector<int> *rb) {
    cb->assign(model_->nvars, 0);
    rb->assign(model_->ncons, 0);
    ASSERT_EQ(ZQgetBasis(model_, cb->data(), rb->data()), 0);
  }
  // LU factorisations made so far by the record's own engine (factors
  // changing hands between it and the methods' attached record are not
  // counted).
  int record_factorisations() const {
    const glp *g = model_->glp_;
    return g && g->slu ? g->slu->ntot : 0;
  }
  // Those of the attached record's engine. A loaded basis and a bound edit
  // renew the attached record at the next run, so after a re-solve this
  // counts the run's own factorisations.
  int run_factorisations() const {
    const glp *g = model_->glp_;
    return g && g->solver && g->solver->slu ? g->solver->slu->ntot : 0;
  }
  int iterations() const {
    int it = -1;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_SIM_ITER, &it), 0);
    return it;
  }
  // The small LP loaded and solved as a search's relaxation; its optimal
  // basis in cb and rb.
  void solve_in_search(std::vector<int> *cb, std::vector<int> *rb) {
    Lp lp = small_lp();
    lp.c = {1, -0.2, 3, -0.5, 0};
    ASSERT_EQ(load(lp), 0);
    model_->SplexPam_->inMIP = 1;
    ASSERT_EQ(solve(), ZQ_STATUS_BASIC_OPTIMAL);
    get_basis(cb, rb);
  }
};

// The optimal basis and the slack basis, each loaded while the record sits
// at the other one, with a bound edit between the load and the re-solve as
// a tree search makes it (column 1 at its lower bound moves with it; the
// optimal basis stays optimal).
TEST_F(LoadFactorCount, WarmStartFromALoadedBasisFactorisesItOnce) {
  std::vector<int> cbopt, rbopt;
  ASSERT_NO_FATAL_FAILURE(solve_in_search(&cbopt, &rbopt));
  // Every row's slack basic, every column at its lower bound (column 4 is
  // free and sits at zero).
  std::vector<int> cbslack(model_->nvars, ZQ_BASTYPE_ATLO), rbslack(model_->ncons);
  for (int k = 0; k < model_->nvars; ++k)
    if (model_->lb[k] <= -1e30)
      cbslack[k] = model_->ub[k] < 1e30 ? ZQ_BASTYPE_ATUP : ZQ_BASTYPE_FNUL;
  for (int i = 0; i < model_->ncons; ++i) rbslack[i] = i;

  const int j = 1;
  struct Case {
    const char *name;
    bool optimal;  // load the optimal basis (else the slack basis)
    double lo;     // lower bound of column 1 edited in after the load
  } cases[] = {
      {"optimal basis", true, 0.5},
      {"slack basis", false, 0.0},
      {"optimal basis again", true, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glp *g = model_->glp_;
    ASSERT_NE(g, nullptr);
    // The record is moved to the other basis first.
    ASSERT_EQ(ZQloadBasis(model_, c.optimal ? cbslack.data() : cbopt.data(),
                          c.optimal ? rbslack.data() : rbopt.data()),
              0);
    ASSERT_EQ(model_->glp_, g);

    const int before = record_factorisations();
    ASSERT_EQ(ZQloadBasis(model_, c.optimal ? cbopt.data() : cbslack.data(),
                          c.optimal ? rbopt.data() : rbslack.data()),
              0);
    ASSERT_EQ(model_->glp_, g) << "the record takes the basis in place";
    EXPECT_EQ(record_factorisations(), before + 1) << "the load factorises the basis";
    ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &c.lo), 0);
    ASSERT_EQ(model_->glp_, g) << "the bound edit keeps the record";
    EXPECT_EQ(record_factorisations(), before + 1) << "a bound edit needs no factors";
    ASSERT_EQ(solve(), ZQ_STATUS_BASIC_OPTIMAL);
    ASSERT_EQ(model_->glp_, g);
    const int made = record_factorisations() - (before + 1) + run_factorisations();
    if (c.optimal) {
      EXPECT_EQ(iterations(), 0);
      // The run starts on the load's factors and ends on the same heading.
      EXPECT_EQ(made, 0);
    } else {
      EXPECT_GT(iterations(), 0);
      // The basis the run ends at gets factors of its own.
      EXPECT_GE(made, 1);
    }
    std::vector<int> cb, rb;
    get_basis(&cb, &rb);
    for (int k = 0; k < model_->nvars; ++k) EXPECT_EQ(cb[k] >= 0, cbopt[k] >= 0) << k;
    for (int i = 0; i < model_->ncons; ++i) EXPECT_EQ(rb[i] >= 0, rbopt[i] >= 0) << i;
  }
}

// A load of the basis whose factors the record holds, current (made or
// taken for that heading, nothing updated or due since), keeps them: the
// engine makes no factorisation (its timed set-up region is not entered)
// and the re-solve runs bit for bit as after a load that factorised. A
// pivot tolerance moved since, or values due for a recompute, make the
// load factorise.
TEST_F(LoadFactorCount, ALoadOfTheBasisTheFactorsAreCurrentForKeepsThem) {
  std::vector<int> cbopt, rbopt;
  ASSERT_NO_FATAL_FAILURE(solve_in_search(&cbopt, &rbopt));
  struct Case {
    const char *name;
    int spoil;  // 0 none, 1 pivot tolerance moved, 2 a recompute due
    bool keeps;
  } cases[] = {{"current factors", 0, true},
               {"tolerance moved", 1, false},
               {"recompute due", 2, false},
               {"current factors again", 0, true}};
  std::vector<double> x0, y0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glp *g = model_->glp_;
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(ZQloadBasis(model_, cbopt.data(), rbopt.data()), 0);
    ASSERT_EQ(model_->glp_, g);
    ASSERT_NE(g->slu, nullptr);
    ASSERT_EQ(slu_set_ipar(g->slu, 1008, 1), 0);  // count the factorisations' set-ups
    if (c.spoil == 1) {
      double piv = 0;
      ASSERT_EQ(ZQI_lu_get_dpar(g, 1103, &piv), 0);
      ASSERT_EQ(ZQI_lu_set_dpar(g, 1103, piv < 0.9 ? 0.9 : 0.95), 0);
    }
    if (c.spoil == 2) g->recompute = 1;
    const int setups = g->slu->prof[4].calls, before = record_factorisations();
    ASSERT_EQ(ZQloadBasis(model_, cbopt.data(), rbopt.data()), 0);
    ASSERT_EQ(model_->glp_, g);
    EXPECT_EQ(g->slu->prof[4].calls, setups + (c.keeps ? 0 : 1));
    EXPECT_EQ(record_factorisations(), before + 1) << "counted as a factorisation";
    slu_set_ipar(g->slu, 1008, 0);
    ASSERT_EQ(solve(), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_EQ(iterations(), 0);
    std::vector<double> x(model_->nvars), y(model_->ncons);
    ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
    ASSERT_EQ(ZQgetDualSolution(model_, y.data()), 0);
    if (x0.empty()) {
      x0 = x;
      y0 = y;
    }
    for (int k = 0; k < model_->nvars; ++k) EXPECT_EQ(x[k], x0[k]) << k;
    for (int i = 0; i < model_->ncons; ++i) EXPECT_EQ(y[i], y0[i]) << i;
  }
}

}  // namespace
}  // namespace spx_test
