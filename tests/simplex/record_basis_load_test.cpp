// A basis loaded into a model whose work record is resident: inside a tree
// search the record takes it in place (same record, the loaded statuses,
// factorised, point on the new basis) and the re-solve matches a cold solve;
// outside a search the record is dropped and the re-solve is still right.
#include <cmath>
#include <utility>
#include <vector>

#include "model/basis_services.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

Lp basis_lp() {
  Lp lp = small_lp();
  lp.c = {1, -0.2, 3, -0.5, 0};
  return lp;
}

class RecordBasisLoad : public SimplexTest {
 protected:
  void TearDown() override {
    if (model_ && model_->SplexPam_) model_->SplexPam_->inMIP = 0;
    SimplexTest::TearDown();
  }
  int solve(double *obj) {
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    int st = -1;
    EXPECT_EQ(ZQoptimize(model_, 2, &st), 0);
    if (st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL) {
      EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, obj), 0);
    }
    return st;
  }
  void get_basis(std::vector<int> *cb, std::vector<int> *rb) {
    cb->assign(model_->nvars, 0);
    rb->assign(model_->ncons, 0);
    ASSERT_EQ(ZQgetBasis(model_, cb->data(), rb->data()), 0);
  }
  // The basis model solved inside a search: its optimum, its basis and the
  // record that holds it.
  void solve_in_search(double *obj, std::vector<int> *cb, std::vector<int> *rb, glp **g) {
    ASSERT_EQ(load(basis_lp()), 0);
    model_->SplexPam_->inMIP = 1;
    ASSERT_EQ(solve(obj), ZQ_STATUS_BASIC_OPTIMAL);
    get_basis(cb, rb);
    *g = model_->glp_;
    ASSERT_NE(*g, nullptr);
  }
};

// Two optimal bases of the model with different bounds on column 0: each is
// loaded back while the record sits at the other, in a search and outside.
TEST_F(RecordBasisLoad, SearchKeepsTheRecordAndReSolvesMatch) {
  for (const bool in_search : {true, false}) {
    SCOPED_TRACE(in_search ? "in a search" : "outside a search");
    ASSERT_EQ(load(basis_lp()), 0);
    model_->SplexPam_->inMIP = in_search ? 1 : 0;
    double obj0 = 0, obj1 = 0, obj = 0;
    ASSERT_EQ(solve(&obj0), ZQ_STATUS_BASIC_OPTIMAL);
    std::vector<int> cb0, rb0, cb1, rb1;
    get_basis(&cb0, &rb0);
    const int j = 1;
    const double lo = 1.5;
    ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &lo), 0);
    ASSERT_EQ(solve(&obj1), ZQ_STATUS_BASIC_OPTIMAL);
    get_basis(&cb1, &rb1);
    glp *g = model_->glp_;
    ASSERT_NE(g, nullptr);
    // Back to the first bounds, with the first basis loaded.
    const double lo0 = 0;
    ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &lo0), 0);
    ASSERT_EQ(ZQloadBasis(model_, cb0.data(), rb0.data()), 0);
    if (in_search) {
      ASSERT_EQ(model_->glp_, g);
      for (int k = 0; k < g->n; ++k) EXPECT_EQ(g->cbas[k] >= 0, cb0[k] >= 0) << k;
      EXPECT_EQ(g->xstat, XSTAT_CONT);  // loaded, not yet solved
    } else {
      EXPECT_EQ(model_->glp_, nullptr);
    }
    ASSERT_EQ(solve(&obj), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(obj, obj0, 1e-9 * (1 + std::fabs(obj0)));
    // The second basis under the second bounds: the re-solve needs no pivot.
    ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &lo), 0);
    ASSERT_EQ(ZQloadBasis(model_, cb1.data(), rb1.data()), 0);
    ASSERT_EQ(solve(&obj), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(obj, obj1, 1e-9 * (1 + std::fabs(obj1)));
    model_->SplexPam_->inMIP = 0;
    renew();
  }
}

// Statuses with no basic entry at all are completed as a record built from
// them would complete them (one basic entry per row), in place; the re-solve
// still finds the optimum.
TEST_F(RecordBasisLoad, AShortBasisIsCompletedInPlace) {
  ASSERT_EQ(load(basis_lp()), 0);
  model_->SplexPam_->inMIP = 1;
  double obj0 = 0, obj = 0;
  ASSERT_EQ(solve(&obj0), ZQ_STATUS_BASIC_OPTIMAL);
  std::vector<int> cb, rb;
  get_basis(&cb, &rb);
  for (int k = 0; k < model_->nvars; ++k)
    if (cb[k] >= 0)
      cb[k] = model_->lb[k] > -1e30  ? ZQ_BASTYPE_ATLO
              : model_->ub[k] < 1e30 ? ZQ_BASTYPE_ATUP
                                     : ZQ_BASTYPE_FNUL;
  for (int &s : rb)
    if (s >= 0) s = ZQ_BASTYPE_ATLO;
  glp *g = model_->glp_;
  ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
  ASSERT_EQ(model_->glp_, g);
  int basics = 0;
  for (int k = 0; k < g->n + g->m; ++k) basics += g->cbas[k] >= 0;
  EXPECT_EQ(basics, g->m);
  ASSERT_EQ(solve(&obj), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(obj, obj0, 1e-9 * (1 + std::fabs(obj0)));
}

// While kept, the factors made for a loaded basis serve its later loads:
// the reloaded basis solves bit for bit as a factorisation of it would,
// after the record's factors moved on; a basis column that changed
// since is factorised anew, never answered from the old factors; after
// keeping went off and on again, the next kept basis is served the same way.
TEST_F(RecordBasisLoad, KeptFactorsServeReloadsOfTheSameBasisUntilAColumnChanges) {
  double obj = 0;
  std::vector<int> cb0, rb0;
  glp *g = nullptr;
  ASSERT_NO_FATAL_FAILURE(solve_in_search(&obj, &cb0, &rb0, &g));
  // B^-1 b for a fixed right-hand side, through the record's factors.
  auto ftran = [&]() {
    const int m = g->m;
    svec *in = lu_new_svec(m + 1), *out = lu_new_svec(m + 1);
    for (int i = 0; i < m; ++i) in->val[i] = 1.0 + 0.25 * i;
    in->nnz = -1;
    out->nnz = 0;
    ZQI_lu_ftran(g, in, out, 0);
    std::vector<double> x(m, 0.0);
    if (out->nnz < 0) {
      for (int i = 0; i < m; ++i) x[i] = out->val[i];
    } else {
      for (int k = 0; k < out->nnz; ++k)
        x[out->ind[k]] = out->xval ? out->xval[out->ind[k]] : out->val[k];
    }
    lu_free_svec(in);
    lu_free_svec(out);
    return x;
  };
  model_keep_loaded_factors(model_, 1);
  ASSERT_EQ(ZQloadBasis(model_, cb0.data(), rb0.data()), 0);
  ASSERT_EQ(model_->glp_, g);
  ASSERT_NE(g->loaded, nullptr);
  const std::vector<double> first = ftran();
  // The record's factors move on: the first two basis positions swapped
  // and factorised.
  ASSERT_GE(g->m, 2);
  std::swap(g->rbas[0], g->rbas[1]);
  g->cbas[g->rbas[0]] = 0;
  g->cbas[g->rbas[1]] = 1;
  ASSERT_EQ(spx_factor(g), 0);
  ASSERT_NE(ftran(), first);
  ASSERT_EQ(ZQloadBasis(model_, cb0.data(), rb0.data()), 0);
  EXPECT_EQ(ftran(), first);
  const double cond[3] = {g->cond2est, ZQI_lu_cond4est(g), g->rcond};
  ASSERT_EQ(spx_factor(g), 0);  // what a factorisation of the heading gives
  EXPECT_EQ(ftran(), first);
  EXPECT_EQ(g->cond2est, cond[0]);
  EXPECT_EQ(ZQI_lu_cond4est(g), cond[1]);
  EXPECT_EQ(g->rcond, cond[2]);
  // A basis column whose entries changed: the reload factorises it.
  int col = -1;
  for (int i = 0; i < g->m && col < 0; ++i)
    if (g->rbas[i] < g->n && g->col[g->rbas[i]].len > 0) col = g->rbas[i];
  ASSERT_GE(col, 0);
  g->col[col].val[0] *= 2;
  ASSERT_EQ(ZQloadBasis(model_, cb0.data(), rb0.data()), 0);
  const std::vector<double> changed = ftran();
  EXPECT_NE(changed, first);
  ASSERT_EQ(spx_factor(g), 0);
  EXPECT_EQ(ftran(), changed);
  g->col[col].val[0] /= 2;
  // Keeping off and on again (the next node's trials): the storage of the
  // forgotten copy takes the factors of the next basis kept, and a reload
  // of that basis solves as its factorisation does.
  model_keep_loaded_factors(model_, 0);
  ASSERT_NE(g->loaded, nullptr);
  model_keep_loaded_factors(model_, 1);
  std::vector<int> cb1 = cb0, rb1 = rb0;
  const int j = 1;
  const double lo = 1.5, lo0 = 0;
  ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &lo), 0);
  ASSERT_EQ(solve(&obj), ZQ_STATUS_BASIC_OPTIMAL);
  get_basis(&cb1, &rb1);
  ASSERT_EQ(model_->glp_, g);
  ASSERT_EQ(ZQloadBasis(model_, cb1.data(), rb1.data()), 0);
  const std::vector<double> second = ftran();
  ASSERT_EQ(spx_factor(g), 0);
  EXPECT_EQ(ftran(), second);
  std::swap(g->rbas[0], g->rbas[1]);
  g->cbas[g->rbas[0]] = 0;
  g->cbas[g->rbas[1]] = 1;
  ASSERT_EQ(spx_factor(g), 0);
  ASSERT_EQ(ZQloadBasis(model_, cb1.data(), rb1.data()), 0);
  EXPECT_EQ(ftran(), second);
  ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &lo0), 0);
  ASSERT_EQ(ZQloadBasis(model_, cb0.data(), rb0.data()), 0);
  EXPECT_EQ(ftran(), first);
  model_keep_loaded_factors(model_, 0);
  spx_record_drop_loaded_factors(g);
  EXPECT_EQ(g->loaded, nullptr);
}

// After a reload that takes the kept basic values, their infeasibilities
// read through the record are counted at the bounds and tolerance of the
// moment: a basic variable's bound or the tolerance that moved since the
// values were kept is counted afresh.
TEST_F(RecordBasisLoad, KeptValuesAreCountedAtTheBoundsOfTheMoment) {
  double obj = 0;
  std::vector<int> cb, rb;
  glp *g = nullptr;
  ASSERT_NO_FATAL_FAILURE(solve_in_search(&obj, &cb, &rb, &g));
  model_keep_loaded_factors(model_, 1);
  ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
  ASSERT_EQ(model_->glp_, g);
  int p = -1;
  for (int i = 0; i < g->m && p < 0; ++i)
    if (g->rbas[i] < g->n) p = i;
  ASSERT_GE(p, 0);
  const int j = g->rbas[p];
  const double lo = g->clb[j], reps = g->reps;
  struct Case {
    const char *what;
    double lb_above, reps;  // lower bound this far above the value; tolerance
    int npinf;
  };
  for (const Case &c : {Case{"as kept", 0, reps, 0}, Case{"bound moved", 1, reps, 1},
                        Case{"tolerance moved", 1, 2, 0}, Case{"back as kept", 0, reps, 0}}) {
    SCOPED_TRACE(c.what);
    g->clb[j] = c.lb_above > 0 ? g->xbar[p] + c.lb_above : lo;
    g->reps = c.reps;
    ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
    ASSERT_EQ(g->rbas[p], j);
    const int np = spx_record_npinf(g);
    EXPECT_EQ(np, c.npinf);
    EXPECT_EQ(np, zqi_count_primal_infeas(g));
  }
  g->clb[j] = lo;
  g->reps = reps;
  model_keep_loaded_factors(model_, 0);
}

}  // namespace
}  // namespace spx_test
