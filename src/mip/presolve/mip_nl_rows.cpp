// Nonlinear rows whose nonlinear columns are all fixed become linear. The
// loaded model's evaluator values such a row whole; at the point p that
// holds the fixed values on the row's nonlinear columns and, on every other
// column, the value of its loaded bounds nearest 0 (an evaluator need not
// be defined outside the bounds), f(p) less the loaded linear terms of the
// other columns at p is the nonlinear part, so the remaining columns keep
// their linear coefficients and the side becomes
//   rhs_w - f(p) + sum over the other columns of a_j p_j
//         + sum over the fixed nonlinear columns of a_k x_k,
// where rhs_w, the working side, already had a_k x_k of every fixed column
// taken off (a coefficient the matrix holds at a nonlinear place is no
// linear term of the row). A failed evaluation leaves the row nonlinear:
// it never reads as infeasibility.
#include "mip/presolve/mip_nl_rows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_red_util.h"
#include "model/model.h"
#include "tarvo.h"

using namespace mipred;

namespace {

bool evaluated_row(const lpdata *lp, const ZQmodel *model, int i) {
  return lp->rowmark && (lp->rowmark[i] & ROWM_NONLINEAR) && row_live(lp, i) &&
         model->nlp_rowcnt && i < model->ncons && model->nlp_rowcnt[i] > 0;
}

// The model's nonlinear columns of each row (row-wise pattern).
std::vector<std::vector<int>> nl_pattern(ZQmodel *model) {
  const int n = model->nvars, m = model->ncons;
  std::vector<std::vector<int>> rows(static_cast<size_t>(m));
  std::vector<int> beg(static_cast<size_t>(n) + 1), cnt(static_cast<size_t>(n) + 1);
  std::vector<int> idx(static_cast<size_t>(model->nnlp_nnz) + 1);
  if (ZQgetNLPData(model, beg.data(), cnt.data(), nullptr, idx.data(), nullptr, nullptr, nullptr,
                   nullptr))
    return {};
  for (int j = 0; j < n; ++j)
    for (int p = beg[j]; p < beg[j] + cnt[j]; ++p)
      if (idx[p] >= 0 && idx[p] < m) rows[idx[p]].push_back(j);
  return rows;
}

bool all_fixed(const predata *pd, const std::vector<int> &cols) {
  for (int j : cols)
    if (pd->colcnt[j] >= 0 || pd->lb[j] != pd->ub[j]) return false;
  return true;
}

// Makes row i linear. true when it did.
bool linearize(predata *pd, ZQmodel *model, int i, const std::vector<int> &cols,
               std::vector<double> &x) {
  lpdata *lp = pd->lp;
  const int n = model->nvars;
  std::vector<char> nonlinear(static_cast<size_t>(n), 0);
  for (int j : cols) nonlinear[j] = 1;
  const bool boxed = model->lb && model->ub;
  for (int j = 0; j < n; ++j)
    x[j] = boxed ? std::min(std::max(0.0, model->lb[j]), model->ub[j]) : 0.0;
  double held = 0.0;  // sum a_k x_k over the fixed nonlinear columns
  for (int j : cols) {
    x[j] = pd->lb[j];
    held += row_entry(lp, i, j) * x[j];
  }
  double value = 0.0;
  if (!mip_eval_nl_function(model, i, x.data(), &value)) return false;
  // The evaluator counted the other columns' linear terms at p.
  for (int j = 0; j < n; ++j) {
    if (nonlinear[j] || x[j] == 0.0) continue;
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k)
      if (model->arow[k] == i) value -= model->acoef[k] * x[j];
  }
  pd->rhs[i] += held - value;
  // The fixed nonlinear places are no entries of the linear row.
  for (int j : cols) clear_entry(lp, i, j);
  lp->rowmark[i] &= ~ROWM_NONLINEAR;
  lp->rowflags[i] &= ~ROWF_NONLINEAR;
  if (lp->nnlrow > 0) --lp->nnlrow;
  refresh_row(pd, i);
  return true;
}

}  // namespace

bool mip_eval_nl_function(ZQmodel *model, int row, double *x, double *value) {
  constexpr int kEvalFunction = 1;  // evaluation kind: the function value
  int err = 0;
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(model->cb_fde);
  const int rc = fde(model, model->cb_fde_data, 0, row, kEvalFunction, x, 1, nullptr, 0, value,
                     nullptr, &err);
  return rc == 0 && err <= 0 && std::isfinite(*value);
}

int mip_linearize_fixed_nl_rows(predata *pd) {
  lpdata *lp = pd->lp;
  ZQmodel *model = lp->model;
  if (!model || !model->cb_fde || model->nnlp_nnz <= 0 || lp->nnlrow <= 0) return 0;
  bool any = false;
  for (int i = 0; i < lp->m && !any; ++i) any = evaluated_row(lp, model, i);
  if (!any) return 0;
  const std::vector<std::vector<int>> pattern = nl_pattern(model);
  if (pattern.empty()) return 0;
  std::vector<double> x(static_cast<size_t>(model->nvars) + 1, 0.0);
  int changed = 0;
  for (int i = 0; i < lp->m; ++i) {
    if (!evaluated_row(lp, model, i) || !all_fixed(pd, pattern[i])) continue;
    if (linearize(pd, model, i, pattern[i], x)) changed = 1;
  }
  return changed;
}
