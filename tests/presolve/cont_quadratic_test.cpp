// Continuous presolve of quadratic models: the reduced model's quadratic and
// linear data after folding fixed columns and after the quadratic transfer,
// and the postsolve of the reduced optimum back to the full optimum with
// its duals. The reduced models are small enough to solve here through
// their optimality conditions (equality rows only, bounds inactive).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "model/model.h"
#include "model/results.h"
#include "presolve/cont_fixture.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

using tarvo_test::DenseQp;
using tarvo_test::QTerm;

void load_qp(ZQmodel *model, const DenseQp &qp) { tarvo_test::load_dense(model, qp); }

// Solves the dense system M z = r by elimination with partial pivoting.
bool dense_solve(std::vector<std::vector<double>> M, std::vector<double> &r) {
  const size_t k = r.size();
  for (size_t p = 0; p < k; ++p) {
    size_t best = p;
    for (size_t i = p + 1; i < k; ++i)
      if (std::fabs(M[i][p]) > std::fabs(M[best][p])) best = i;
    if (std::fabs(M[best][p]) < 1e-12) return false;
    std::swap(M[p], M[best]);
    std::swap(r[p], r[best]);
    for (size_t i = p + 1; i < k; ++i) {
      const double f = M[i][p] / M[p][p];
      for (size_t j = p; j < k; ++j) M[i][j] -= f * M[p][j];
      r[i] -= f * r[p];
    }
  }
  for (size_t p = k; p-- > 0;) {
    for (size_t j = p + 1; j < k; ++j) r[p] -= M[p][j] * r[j];
    r[p] /= M[p][p];
  }
  return true;
}

// Optimum of a reduced model whose bounds and inequality rows are inactive:
// c + Q x - A_E' y = 0, A_E x = b_E (quadratic rows must be inequalities);
// the duals are those of the objective as given, whatever its direction.
// Leaves the point, duals, zero reduced costs and the slacks in its solution.
void solve_reduced(ZQmodel *child) {
  const int n = child->nvars, m = child->ncons;
  std::vector<int> eq;
  for (int i = 0; i < m; ++i)
    if (child->contype[i] == 'E') eq.push_back(i);
  const int k = n + static_cast<int>(eq.size());
  std::vector<std::vector<double>> M(k, std::vector<double>(k, 0.0));
  std::vector<double> r(k, 0.0);
  for (int j = 0; j < n; ++j) r[j] = -child->cost[j];
  for (int t = 0; t < child->nqc_nnz; ++t) {
    if (child->qc_entry_row[t] != -1) continue;
    const int a = child->qc_col1[t], b = child->qc_col2[t];
    M[a][b] += child->qc_val[t];
    if (a != b) M[b][a] += child->qc_val[t];
  }
  for (size_t e = 0; e < eq.size(); ++e) {
    const int i = eq[e];
    r[n + e] = child->rhs[i];
    for (int j = 0; j < n; ++j)
      for (int p = child->acol_beg[j]; p < child->acol_beg[j] + child->acol_len[j]; ++p)
        if (child->arow[p] == i) {
          M[n + e][j] = child->acoef[p];
          M[j][n + e] = -child->acoef[p];
        }
  }
  ASSERT_TRUE(dense_solve(M, r));
  ASSERT_EQ(ZQallocateSolution(child), 0);
  ZQsol *sol = child->sol;
  for (int j = 0; j < n; ++j) {
    sol->x[j] = r[j];
    sol->dj[j] = 0;
    EXPECT_GT(r[j], child->lb[j]) << "bound active in the fixture";
    EXPECT_LT(r[j], child->ub[j]) << "bound active in the fixture";
  }
  for (int i = 0; i < m; ++i) sol->y[i] = 0;
  for (size_t e = 0; e < eq.size(); ++e) sol->y[eq[e]] = r[n + e];
  results_eval_slacks(child, sol->x, sol->slack);
  sol->primal_status = sol->dual_status = sol->model_status = ZQ_STATUS_OPTIMAL;
  sol->basic_status = ZQ_STATUS_UNLOADED;
  // The same point as the interior-point solution.
  ASSERT_NE(sol->ipm_x, nullptr);
  std::copy(sol->x, sol->x + n, sol->ipm_x);
  std::copy(sol->dj, sol->dj + n, sol->ipm_dj);
  std::copy(sol->y, sol->y + m, sol->ipm_y);
  std::copy(sol->slack, sol->slack + m, sol->ipm_slack);
  sol->ipm_status = ZQ_STATUS_OPTIMAL;
  child->err_optim = 0;
}

// Quadratic objective terms of a model as (c1, c2) -> value, smaller index first.
std::vector<QTerm> objective_terms(const ZQmodel *model) {
  std::vector<QTerm> t;
  for (int p = 0; p < model->nqc_nnz; ++p)
    if (model->qc_entry_row[p] == -1)
      t.push_back({-1, std::min(model->qc_col1[p], model->qc_col2[p]),
                   std::max(model->qc_col1[p], model->qc_col2[p]), model->qc_val[p]});
  std::sort(t.begin(), t.end(), [](const QTerm &x, const QTerm &y) {
    return x.c1 != y.c1 ? x.c1 < y.c1 : x.c2 < y.c2;
  });
  return t;
}

class ContQuadratic : public tarvo_test::EnvModelTest {};

// Presolves the model off the LP route (dual information kept), solves the
// child here and postsolves; the full solution must be the known optimum.
struct QpRun {
  int status = 0;
  ZQmodel *child = nullptr;
  cont_poststack ps{};
};

int capture_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

void presolve_and_solve(ZQmodel *model, int level, QpRun &run, std::string *log = nullptr) {
  if (log) ZQsetModelLogfunc(model, capture_log, log);
  ASSERT_EQ(
      gen_pre(model, &run.child, &run.ps, level, 1000, log ? 1 : 0, -1, &run.status, 2, 1, 1, 0, 0),
      0);
  ASSERT_EQ(run.status, 1);
  ASSERT_NE(run.child, nullptr);
  solve_reduced(run.child);
  ASSERT_EQ(ZQallocateSolution(model), 0);
  ASSERT_EQ(genpre_postsolv_prob(run.child, model, &run.ps, 0), 0);
}

void expect_full_optimum(const ZQmodel *model, const std::vector<double> &x,
                         const std::vector<double> &y, double obj) {
  const ZQsol *sol = model->sol;
  for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(sol->x[j], x[j], 1e-9) << "column " << j;
  for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(sol->y[i], y[i], 1e-9) << "row " << i;
  // Columns strictly inside their bounds: zero reduced cost.
  for (size_t j = 0; j < x.size(); ++j)
    if (x[j] > model->lb[j] + 1e-6 && x[j] < model->ub[j] - 1e-6) {
      EXPECT_NEAR(sol->dj[j], 0, 1e-9) << "column " << j;
    }
  EXPECT_NEAR(sol->pobj, obj, 1e-9);
  EXPECT_DOUBLE_EQ(sol->dobj, sol->pobj);
  EXPECT_LE(sol->pinfeas, 1e-9);
  EXPECT_LE(sol->dinfeas, 1e-9);
}

// The interior-point vectors of the child replay to the same solution.
void expect_ipm_matches(const ZQmodel *model) {
  const ZQsol *sol = model->sol;
  EXPECT_EQ(sol->ipm_status, ZQ_STATUS_OPTIMAL);
  for (int j = 0; j < model->nvars; ++j) {
    EXPECT_NEAR(sol->ipm_x[j], sol->x[j], 1e-12);
    EXPECT_NEAR(sol->ipm_dj[j], sol->dj[j], 1e-12);
  }
  for (int i = 0; i < model->ncons; ++i) EXPECT_NEAR(sol->ipm_y[i], sol->y[i], 1e-12);
  EXPECT_NEAR(sol->ipm_pobj, sol->pobj, 1e-12);
  EXPECT_LE(sol->ipm_dinfeas, 1e-9);
}

// Row x0 + x1 + x2 = 3 holds x2 as an implied free column singleton whose
// one quadratic term is the cross term q x0 x2: the term moves onto x0 and
// x1. Minimizing x0^2 + x1^2 - x0 x2 + 2 x2 gives x = (8, 3, 10)/7 with
// row dual 6/7; maximizing the negated objective gives the same point.
TEST_F(ContQuadratic, CrossTermOfASingletonColumnMovesOntoItsPartner) {
  struct Case {
    const char *name;
    int sense;
    double sign;
  };
  for (const Case &cs : {Case{"minimize", ZQ_MIN, 1.0}, Case{"maximize", ZQ_MAX, -1.0}}) {
    SCOPED_TRACE(cs.name);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    const double g = cs.sign;
    DenseQp qp{cs.sense,      {0, 0, 2 * g},
               {{1, 1, 1}},   {3},
               "E",           {-10, -10, -100},
               {10, 10, 100}, {{-1, 0, 0, 2 * g}, {-1, 1, 1, 2 * g}, {-1, 0, 2, -1 * g}}};
    load_qp(model_, qp);
    QpRun run;
    std::string log;
    presolve_and_solve(model_, 254, run, &log);
    EXPECT_NE(log.find("\n spq"), std::string::npos) << log;
    // Reduced model: x0 and x1, no rows; 2 x0^2 + x1^2 + x0 x1 - 5 x0 - 2 x1 + 6.
    ASSERT_EQ(run.child->nvars, 2);
    EXPECT_EQ(run.child->ncons, 0);
    const std::vector<QTerm> t = objective_terms(run.child);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_DOUBLE_EQ(t[0].q, 4 * g);  // (0,0): 2 plus the transfer's 2
    EXPECT_DOUBLE_EQ(t[1].q, 1 * g);  // (0,1)
    EXPECT_DOUBLE_EQ(t[2].q, 2 * g);  // (1,1)
    EXPECT_DOUBLE_EQ(run.child->cost[0], -5 * g);
    EXPECT_DOUBLE_EQ(run.child->cost[1], -2 * g);
    EXPECT_DOUBLE_EQ(run.child->objconst, 6 * g);
    expect_full_optimum(model_, {8.0 / 7, 3.0 / 7, 10.0 / 7}, {g * 6.0 / 7}, g * 19.0 / 7);
    ZQdeleteModel(&run.child);
    cont_poststack_free(&run.ps);
  }
}

// The transfer leaves alone a column whose only term is diagonal, a column
// with a second term through a fixed column (x3, fixed at 1 by its bounds),
// and every column of a model that keeps a quadratic row; without bit 16 it
// does not run at all.
TEST_F(ContQuadratic, TransferIsSkippedWhereItDoesNotApply) {
  struct Case {
    const char *name;
    std::vector<QTerm> quad;
    std::string types;
    int level;
  };
  const std::vector<Case> cases = {
      {"diagonal term only", {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 2, 2, 2}}, "EL", 254},
      {"quadratic row left",
       {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 0, 2, -1}, {1, 0, 1, 1}},
       "EL",
       254},
      {"level without transfer", {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 0, 2, -1}}, "EL", 254 - 16},
      {"term with a fixed column",
       {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 0, 2, -1}, {-1, 2, 3, 1}},
       "EL",
       254},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    // Row 1 (x0 + x1 <= 50) is never active.
    DenseQp qp{ZQ_MIN,           {0, 0, 2, 0}, {{1, 1, 1, 0}, {1, 1, 0, 0}},
               {3, 50},          cs.types,     {-10, -10, -100, 1},
               {10, 10, 100, 1}, cs.quad};
    load_qp(model_, qp);
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    int status = 0;
    ASSERT_EQ(gen_pre(model_, &child, &ps, cs.level, 1000, 0, -1, &status, 2, 1, 1, 0, 0), 0);
    EXPECT_TRUE(status == 0 || status == 1) << status;
    if (child) {
      // x2 is still a column of the child.
      EXPECT_EQ(child->nvars, 3);
      ZQdeleteModel(&child);
    }
    cont_poststack_free(&ps);
  }
}

// Column x1 is fixed at 2 by the singleton row 2 x1 = 4. Its terms fold:
// 2 x1^2 (diagonal 4) into the objective constant, x1 x0 into x0's cost,
// and x1 x2 of the quadratic row 2 into a linear coefficient of x2 there.
// Minimizing x0^2 + x2^2 + x1 x0 + 2 x1^2 + 4 x3 on x0 + x2 + x3 = 6 and
// x0 + x1 x2 = 6 gives x = (1.2, 2, 2.4, 2.4), duals (4.12, 4, 0.4): the
// dual of the fixing row needs x1's gradient in the objective and in row 2.
TEST_F(ContQuadratic, FixedColumnsFoldIntoTheLinearDataAndTheirDualsUseTheGradient) {
  DenseQp qp{ZQ_MIN,
             {0, 0, 0, 4},
             {{0, 2, 0, 0}, {1, 0, 1, 1}, {1, 0, 0, 0}},
             {4, 6, 6},
             "EEE",
             {-kInf, -10, -kInf, 0},
             {kInf, 10, kInf, kInf},
             {{-1, 0, 0, 2}, {-1, 2, 2, 2}, {-1, 0, 1, 1}, {-1, 1, 1, 4}, {2, 1, 2, 1}}};
  load_qp(model_, qp);
  QpRun run;
  presolve_and_solve(model_, 254, run);
  ZQmodel *ch = run.child;
  ASSERT_EQ(ch->nvars, 3);  // x0, x2, x3
  ASSERT_EQ(ch->ncons, 2);  // rows 1 and 2
  EXPECT_DOUBLE_EQ(ch->objconst, 8);
  EXPECT_DOUBLE_EQ(ch->cost[0], 2);  // x1 x0 with x1 = 2
  // Row 2 of the child (reduced row 1) is x0 + 2 x2 = 6, no quadratic term left.
  for (int p = 0; p < ch->nqc_nnz; ++p) EXPECT_EQ(ch->qc_entry_row[p], -1);
  double a2 = 0;
  for (int p = ch->acol_beg[1]; p < ch->acol_beg[1] + ch->acol_len[1]; ++p)
    if (ch->arow[p] == 1) a2 = ch->acoef[p];
  EXPECT_DOUBLE_EQ(a2, 2);
  EXPECT_DOUBLE_EQ(ch->rhs[1], 6);
  // 1.44 + 5.76 + 2.4 + 8 + 9.6
  expect_full_optimum(model_, {1.2, 2, 2.4, 2.4}, {4.12, 4, 0.4}, 27.2);
  expect_ipm_matches(model_);
  ZQdeleteModel(&run.child);
  cont_poststack_free(&run.ps);
}

// Reductions that judge a column by its cost alone leave quadratic columns
// alone: the empty column x0 (x0^2 + 2 x0) is not sent to a bound, the
// parallel columns x1 and x2 of x1 + x2 = 4 are not merged and the doubleton
// row does not eliminate either. Optimum x = (-1, 2, 2), row dual 4.
TEST_F(ContQuadratic, ColumnReductionsByCostLeaveQuadraticColumnsAlone) {
  DenseQp qp{ZQ_MIN, {2, 0, 0},       {{0, 1, 1}},  {4},
             "E",    {-10, -10, -10}, {10, 10, 10}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 2, 2, 2}}};
  load_qp(model_, qp);
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 0;
  ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 0), 0);
  // Nothing a quadratic model allows was there to reduce.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(child, nullptr);
  cont_poststack_free(&ps);
  // With a fixed linear column in the row the presolve does run, and the
  // quadratic columns come back at the optimum.
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  DenseQp qp2{
      ZQ_MIN, {2, 0, 0, 1},       {{0, 1, 1, 1}},  {5},
      "E",    {-10, -10, -10, 1}, {10, 10, 10, 1}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 2, 2, 2}}};
  load_qp(model_, qp2);
  QpRun run;
  presolve_and_solve(model_, 254, run);
  EXPECT_EQ(run.child->nvars, 3);
  expect_full_optimum(model_, {-1, 2, 2, 1}, {4}, 8);
  ZQdeleteModel(&run.child);
  cont_poststack_free(&run.ps);
}

// x2 (cost -1, no upper bound) can take up any slack of the quadratic
// equality row x0^2 + x1^2 + x2 = 4 (diagonal terms 2): the row becomes
// x0^2 + x1^2 + x2 <= 4, which binds at the optimum of
// (x0 - 1)^2 + (x1 - 1)^2 - x2: x = (0.5, 0.5, 3.5), row dual -1. With a
// cost pushing x2 down the row stays an equality.
TEST_F(ContQuadratic, QuadraticEqualityRowWithAnAbsorbingColumnBecomesAnInequality) {
  const std::vector<QTerm> quad = {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {0, 0, 0, 2}, {0, 1, 1, 2}};
  {
    DenseQp qp{ZQ_MIN, {-2, -2, 1}, {{0, 0, 1}}, {4}, "E", {-10, -10, 0}, {10, 10, kInf}, quad};
    load_qp(model_, qp);
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    int status = 0;
    ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 0), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(child, nullptr);
    cont_poststack_free(&ps);
  }
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  DenseQp qp{ZQ_MIN, {-2, -2, -1}, {{0, 0, 1}}, {4}, "E", {-10, -10, 0}, {10, 10, kInf}, quad};
  load_qp(model_, qp);
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 0;
  ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 0), 0);
  ASSERT_EQ(status, 1);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->ncons, 1);
  EXPECT_EQ(child->contype[0], 'L');
  EXPECT_EQ(child->nqc_nnz, 4);
  // The child's optimum, set by hand: the row binds with dual -1.
  ASSERT_EQ(ZQallocateSolution(child), 0);
  ZQsol *rs = child->sol;
  const double xr[3] = {0.5, 0.5, 3.5};
  std::copy(xr, xr + 3, rs->x);
  std::fill(rs->dj, rs->dj + 3, 0.0);
  rs->y[0] = -1;
  rs->slack[0] = 0;
  rs->primal_status = rs->dual_status = rs->model_status = ZQ_STATUS_OPTIMAL;
  rs->basic_status = ZQ_STATUS_UNLOADED;
  child->err_optim = 0;
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  ASSERT_EQ(genpre_postsolv_prob(child, model_, &ps, 0), 0);
  // 0.25 + 0.25 - 1 - 1 - 3.5 (the constant 2 of the squares is not in the model)
  expect_full_optimum(model_, {0.5, 0.5, 3.5}, {-1}, -5);
  ZQdeleteModel(&child);
  cont_poststack_free(&ps);
}

// Free linear columns are substituted out around the quadratic ones: x3
// through row 0 (fill into row 1), then x2 as a free column singleton of
// row 1. The child is x0^2 + x1^2 - 2 x0 + x1 + 3 without rows; the full
// optimum x = (1, -0.5, 0.5, 0.5) has row duals (2, -1).
TEST_F(ContQuadratic, LinearColumnsAreEliminatedAroundQuadraticOnes) {
  DenseQp qp{ZQ_MIN,
             {0, 0, 1, 0},
             {{1, 0, 1, 1}, {0, 1, 1, 2}},
             {2, 1},
             "EE",
             {-10, -10, -kInf, -kInf},
             {10, 10, kInf, kInf},
             {{-1, 0, 0, 2}, {-1, 1, 1, 2}}};
  load_qp(model_, qp);
  QpRun run;
  presolve_and_solve(model_, 254, run);
  EXPECT_EQ(run.child->nvars, 2);
  EXPECT_EQ(run.child->ncons, 0);
  expect_full_optimum(model_, {1, -0.5, 0.5, 0.5}, {2, -1}, 1.75);
  expect_ipm_matches(model_);
  ZQdeleteModel(&run.child);
  cont_poststack_free(&run.ps);
}

// Every column fixed: the quadratic terms of the fixed point end up in the
// objective constant of the stack record (status 2).
TEST_F(ContQuadratic, FullyFixedModelCarriesTheQuadraticValueInItsConstant) {
  DenseQp qp{ZQ_MIN, {1, 0},   {{2, 0}, {0, 1}}, {2, 3},
             "EE",   {-5, -5}, {5, 5},           {{-1, 0, 0, 4}, {-1, 0, 1, 1}}};
  load_qp(model_, qp);
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 0;
  ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 0), 0);
  ASSERT_EQ(status, 2);
  EXPECT_EQ(child, nullptr);
  // x = (1, 3): 1 + 0.5 * 4 * 1 + 1 * 3.
  EXPECT_DOUBLE_EQ(ps.objconst, 6);
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  ASSERT_EQ(genpre_postsolv_prob(nullptr, model_, &ps, 0), 0);
  EXPECT_DOUBLE_EQ(model_->sol->pobj, 6);
  // Row duals from the gradient: x0: 1 + 4 + 3 = 2 y0; x1: 1 = y1.
  EXPECT_NEAR(model_->sol->y[0], 4, 1e-12);
  EXPECT_NEAR(model_->sol->y[1], 1, 1e-12);
  cont_poststack_free(&ps);
}

}  // namespace
