// Postsolve of duplicate-row records from every optimal basis of the child:
// a degenerate child has several, the solver may stop at any of them, and
// each must map to an optimal basic solution of the model as loaded (primal
// and dual feasible, complementary, zero duals on its basic entries), so
// that no reoptimization is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "model/model.h"
#include "presolve/cont_fixture.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kTol = 1e-9;

using tarvo_test::DenseLp;

// Solves the square system M z = r in place by elimination with partial
// pivoting; false when M is singular.
bool dense_solve(std::vector<std::vector<double>> M, std::vector<double> &r) {
  const size_t k = r.size();
  for (size_t c = 0; c < k; ++c) {
    size_t p = c;
    for (size_t i = c + 1; i < k; ++i)
      if (std::fabs(M[i][c]) > std::fabs(M[p][c])) p = i;
    if (std::fabs(M[p][c]) < 1e-9) return false;
    std::swap(M[p], M[c]);
    std::swap(r[p], r[c]);
    for (size_t i = 0; i < k; ++i) {
      if (i == c || M[i][c] == 0.0) continue;
      const double f = M[i][c] / M[c][c];
      for (size_t t = c; t < k; ++t) M[i][t] -= f * M[c][t];
      r[i] -= f * r[c];
    }
  }
  for (size_t i = 0; i < k; ++i) r[i] /= M[i][i];
  return true;
}

// One basic solution: values, slacks (b - A x), duals, reduced costs and the
// statuses (basic: the position in the basis).
struct BasicSolution {
  std::vector<double> x, slack, y, dj;
  std::vector<int> cbas, rbas;
};

// The child as a dense model, read from its column-wise data.
DenseLp dense_child(const ZQmodel *child) {
  const int m = child->ncons, n = child->nvars;
  DenseLp lp;
  lp.sense = child->objsense;
  lp.a.assign(m, std::vector<double>(n, 0.0));
  for (int j = 0; j < n; ++j) {
    lp.c.push_back(child->cost[j]);
    lp.lb.push_back(child->lb[j]);
    lp.ub.push_back(child->ub[j]);
    for (int p = child->acol_beg[j]; p < child->acol_beg[j] + child->acol_len[j]; ++p)
      lp.a[child->arow[p]][j] = child->acoef[p];
  }
  for (int i = 0; i < m; ++i) {
    lp.b.push_back(child->rhs[i]);
    lp.types.push_back(child->contype[i]);
  }
  return lp;
}

// Every optimal basis of a small dense model (nonbasic columns at a finite
// bound, nonbasic rows at their right-hand side).
std::vector<BasicSolution> optimal_bases(const DenseLp &lp) {
  const int m = static_cast<int>(lp.b.size()), n = static_cast<int>(lp.c.size());
  const double g = lp.sense == ZQ_MAX ? -1.0 : 1.0;
  std::vector<BasicSolution> out;
  std::vector<char> pick(n + m, 0);
  std::fill(pick.end() - m, pick.end(), 1);
  do {
    std::vector<int> basic;
    for (int q = 0; q < n + m; ++q)
      if (pick[q]) basic.push_back(q);
    // Nonbasic columns with two finite bounds sit at either (mask bit set:
    // the upper one).
    std::vector<int> boxed;
    for (int j = 0; j < n; ++j)
      if (!pick[j] && lp.lb[j] > -kInf && lp.ub[j] < kInf) boxed.push_back(j);
    for (unsigned mask = 0; mask < (1u << boxed.size()); ++mask) {
      BasicSolution s;
      s.x.assign(n, 0.0);
      s.cbas.assign(n, -1);
      s.rbas.assign(m, -1);
      for (int j = 0; j < n; ++j) {
        if (lp.lb[j] > -kInf)
          s.x[j] = lp.lb[j];
        else if (lp.ub[j] < kInf)
          s.x[j] = lp.ub[j], s.cbas[j] = -2;
      }
      for (size_t k = 0; k < boxed.size(); ++k)
        if (mask >> k & 1u) s.x[boxed[k]] = lp.ub[boxed[k]], s.cbas[boxed[k]] = -2;
      // Rows: A x_B + (row q basic) slack = b - A x_N, with slack = b - A x.
      std::vector<std::vector<double>> M(m, std::vector<double>(m, 0.0));
      std::vector<double> r(lp.b);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
          if (!pick[j]) r[i] -= lp.a[i][j] * s.x[j];
      for (int k = 0; k < m; ++k) {
        const int q = basic[k];
        for (int i = 0; i < m; ++i) M[i][k] = q < n ? lp.a[i][q] : (q - n == i ? 1.0 : 0.0);
      }
      std::vector<double> xb = r;
      if (!dense_solve(M, xb)) continue;
      s.slack.assign(m, 0.0);
      for (int k = 0; k < m; ++k) {
        const int q = basic[k];
        if (q < n)
          s.x[q] = xb[k], s.cbas[q] = k;
        else
          s.slack[q - n] = xb[k], s.rbas[q - n] = k;
      }
      bool feasible = true;
      for (int j = 0; j < n; ++j)
        feasible = feasible && s.x[j] >= lp.lb[j] - kTol && s.x[j] <= lp.ub[j] + kTol;
      for (int i = 0; i < m; ++i) {
        const char t = lp.types[i];
        feasible = feasible && !(t == 'E' && std::fabs(s.slack[i]) > kTol) &&
                   !(t == 'G' && s.slack[i] > kTol) && !(t == 'L' && s.slack[i] < -kTol);
      }
      if (!feasible) continue;
      // Duals: M' y = c_B.
      std::vector<std::vector<double>> Mt(m, std::vector<double>(m, 0.0));
      for (int i = 0; i < m; ++i)
        for (int k = 0; k < m; ++k) Mt[k][i] = M[i][k];
      s.y.assign(m, 0.0);
      for (int k = 0; k < m; ++k) s.y[k] = basic[k] < n ? lp.c[basic[k]] : 0.0;
      if (!dense_solve(Mt, s.y)) continue;
      s.dj = lp.c;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) s.dj[j] -= lp.a[i][j] * s.y[i];
      bool dual_ok = true;
      for (int j = 0; j < n; ++j) {
        if (s.cbas[j] >= 0) continue;
        dual_ok = dual_ok && (s.cbas[j] == -1 ? g * s.dj[j] >= -kTol : g * s.dj[j] <= kTol);
      }
      for (int i = 0; i < m; ++i) {
        if (s.rbas[i] >= 0) continue;
        const char t = lp.types[i];
        dual_ok = dual_ok && !(t == 'G' && g * s.y[i] < -kTol) && !(t == 'L' && g * s.y[i] > kTol);
      }
      if (dual_ok) out.push_back(s);
    }
  } while (std::next_permutation(pick.begin(), pick.end()));
  return out;
}

// The plain optimum of the model.
double plain_objective(ZQenv *env, const DenseLp &lp) {
  int err = 0, status = 0;
  ZQmodel *model = ZQcreateModel(env, &err);
  tarvo_test::load_dense(model, lp);
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, 0);
  EXPECT_EQ(ZQoptimize(model, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  double obj = 0;
  ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);
  ZQdeleteModel(&model);
  return obj;
}

// The model's solution block after a postsolve: an optimal basic solution
// of lp, checked against lp's own data.
void expect_optimal_basic(const DenseLp &lp, const ZQsol *sol, double obj) {
  const int m = static_cast<int>(lp.b.size()), n = static_cast<int>(lp.c.size());
  const double g = lp.sense == ZQ_MAX ? -1.0 : 1.0;
  EXPECT_EQ(sol->basic_status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_LE(sol->pinfeas, kTol);
  EXPECT_LE(sol->dinfeas, kTol);
  EXPECT_NEAR(sol->pobj, obj, 1e-9 * std::max(1.0, std::fabs(obj)));
  int basics = 0;
  for (int j = 0; j < n; ++j) {
    double dj = lp.c[j];
    for (int i = 0; i < m; ++i) dj -= lp.a[i][j] * sol->y[i];
    EXPECT_NEAR(sol->dj[j], dj, kTol) << "column " << j;
    const double x = sol->x[j];
    EXPECT_GE(x, lp.lb[j] - kTol) << "column " << j;
    EXPECT_LE(x, lp.ub[j] + kTol) << "column " << j;
    const bool at_lo = lp.lb[j] > -kInf && std::fabs(x - lp.lb[j]) <= kTol;
    const bool at_up = lp.ub[j] < kInf && std::fabs(x - lp.ub[j]) <= kTol;
    // Complementary: off its bounds a column has no reduced cost, at one
    // bound its sign points into the box.
    if (!at_lo && !at_up) {
      EXPECT_NEAR(dj, 0.0, kTol) << "column " << j;
    } else if (!at_up) {
      EXPECT_GE(g * dj, -kTol) << "column " << j;
    } else if (!at_lo) {
      EXPECT_LE(g * dj, kTol) << "column " << j;
    }
    if (sol->cbas[j] >= 0) {
      ++basics;
      EXPECT_NEAR(dj, 0.0, kTol) << "basic column " << j;
    }
  }
  for (int i = 0; i < m; ++i) {
    double act = 0;
    for (int j = 0; j < n; ++j) act += lp.a[i][j] * sol->x[j];
    const char t = lp.types[i];
    const double y = g * sol->y[i];
    if (t == 'E') {
      EXPECT_NEAR(act, lp.b[i], kTol) << "row " << i;
    } else if (t == 'G') {
      EXPECT_GE(act, lp.b[i] - kTol) << "row " << i;
      EXPECT_GE(y, -kTol) << "row " << i;
    } else if (t == 'L') {
      EXPECT_LE(act, lp.b[i] + kTol) << "row " << i;
      EXPECT_LE(y, kTol) << "row " << i;
    }
    if (t != 'E' && std::fabs(act - lp.b[i]) > kTol) {
      EXPECT_NEAR(y, 0.0, kTol) << "slack row " << i;
    }
    if (sol->rbas[i] >= 0) {
      ++basics;
      EXPECT_NEAR(y, 0.0, kTol) << "basic row " << i;
    }
  }
  EXPECT_EQ(basics, m);
}

class ContDupRowBasis : public tarvo_test::EnvModelTest {};

TEST_F(ContDupRowBasis, EveryOptimalChildBasisPostsolvesToAnOptimalBasis) {
  struct Case {
    const char *what;
    DenseLp lp;
    size_t min_bases;  // optimal child bases the fixture must have
  } cases[] = {
      // Row 1 = 2 * row 0; row 4 = 2 * row 2 outside column 3, which the
      // pair fixes at 5 (row 2 goes). The child is primal degenerate: row
      // 4's equality slack may be basic at zero, and its dual then is zero.
      {"duplicate rows with a fixed singleton",
       {ZQ_MIN,
        {1, 2, 3, 1},
        {{1, 1, 1, 0}, {2, 2, 2, 0}, {1, 2, 1, 1}, {3, 1, 0, 0}, {2, 4, 2, 0}},
        {4, 8, 9, 3, 8},
        "EEEGE",
        {0, 0, 0, 0},
        {kInf, kInf, kInf, kInf}},
       2},
      // The same pair the other way round (the row with the singleton comes
      // first) and a maximization.
      {"singleton in the first row, maximized",
       {ZQ_MAX,
        {-1, -2, -3, -2},
        {{1, 2, 1, 2}, {2, 4, 2, 0}, {1, 1, 1, 0}, {3, 1, 0, 0}},
        {9, 8, 4, 3},
        "EEEG",
        {0, 0, 0, 0},
        {kInf, kInf, kInf, kInf}},
       2},
      // A row with two singleton columns rewritten into the combination.
      {"row rewritten",
       {ZQ_MIN,
        {1, 2, 3, 1, 4},
        {{1, 2, 0, 0, 0}, {2, 4, 0, 1, 1}, {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0}},
        {4, 10, 3, 2},
        "EEGG",
        {0, 0, 0, 0, 0},
        {kInf, kInf, kInf, 5, 5}},
       1},
      // Proportional inequalities: the second becomes the two-entry row of
      // the two slack columns.
      {"proportional inequalities",
       {ZQ_MIN,
        {-1, -2, 1},
        {{1, 1, 1}, {2, 2, 2}, {1, -1, 0}},
        {4, 10, -2},
        "LLG",
        {0, 0, 0},
        {kInf, kInf, kInf}},
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const double obj = plain_objective(env_, c.lp);
    int err = 0;
    ZQmodel *model = ZQcreateModel(env_, &err);
    tarvo_test::load_dense(model, c.lp);
    ASSERT_EQ(ZQallocateSolution(model), 0);
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    int status = 0;
    ASSERT_EQ(gen_pre(model, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 1), 0);
    EXPECT_TRUE(tarvo_test::has(tarvo_test::record_codes(ps), CPRE_REC_DUPROW));
    ASSERT_NE(child, nullptr);
    // A first solve gives the child its solution block and statuses.
    int cst = 0;
    ASSERT_EQ(ZQoptimize(child, ZQ_METHOD_FREE, &cst), 0);
    ASSERT_EQ(cst, ZQ_STATUS_BASIC_OPTIMAL);
    const std::vector<BasicSolution> bases = optimal_bases(dense_child(child));
    EXPECT_GE(bases.size(), c.min_bases);
    ZQsol *cs = child->sol;
    for (size_t k = 0; k < bases.size(); ++k) {
      SCOPED_TRACE("child basis " + std::to_string(k));
      const BasicSolution &b = bases[k];
      std::copy(b.x.begin(), b.x.end(), cs->x);
      std::copy(b.dj.begin(), b.dj.end(), cs->dj);
      std::copy(b.cbas.begin(), b.cbas.end(), cs->cbas);
      std::copy(b.y.begin(), b.y.end(), cs->y);
      std::copy(b.slack.begin(), b.slack.end(), cs->slack);
      std::copy(b.rbas.begin(), b.rbas.end(), cs->rbas);
      ASSERT_EQ(genpre_postsolv_prob(child, model, &ps, 0), 0);
      expect_optimal_basic(c.lp, model->sol, obj);
    }
    ZQdeleteModel(&child);
    cont_poststack_free(&ps);
    ZQdeleteModel(&model);
  }
}

}  // namespace
