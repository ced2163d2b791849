// Definitional rows of the warm start: a row y = f(x) written with a free,
// zero-cost column y that appears linearly in it. When every free nonlinear
// column sits only in such rows, one linear program over the other columns
// solves the model and the defined columns follow from their rows, the row
// chosen last first (it holds no other defined column).
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "model/model_lmat.h"
#include "nlp/warm.h"
#include "tarvo.h"

namespace {

constexpr double kDropTiny = 1e-16;    // row-copy entries below this are left out
constexpr double kInsideStep = 1e-11;  // a defined value past a bound moves this far in
constexpr int kEvalValue = 1;
constexpr int kAdjustFailed = 1;

// Rows where column j enters nonlinearly.
std::vector<int> nonlinear_rows(const ZQmodel *m, int j) {
  std::vector<int> rows;
  if (!m->nlp_beg || !m->nlp_len || !m->nlp_pos) return rows;
  for (int q = 0; q < m->nlp_len[j]; ++q)
    rows.push_back(m->arow[m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + q]]);
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool is_candidate(const ZQmodel *m, int j, const unsigned char *marks) {
  const double inf = m->NLPPam_->nlp_inf;
  return m->lb[j] <= -inf && m->ub[j] >= inf && std::fabs(m->cost[j]) < WARM_COEF_ZERO_TOL &&
         !(marks[j] & MARK_NL_OBJ);
}

// The one row not yet chosen in which y appears, linearly; -1 when there
// is none, more than one, or y is nonlinear in one of them.
int single_row(const ZQmodel *m, int y, const int *col_of_row) {
  const std::vector<int> nl = nonlinear_rows(m, y);
  int found = -1;
  for (int e = m->acol_beg[y]; e < m->acol_beg[y] + m->acol_len[y]; ++e) {
    const int r = m->arow[e];
    if (col_of_row[r] != 0) continue;
    if (std::binary_search(nl.begin(), nl.end(), r) || found >= 0) return -1;
    found = r;
  }
  return found;
}

bool row_is_nonlinear(const ZQmodel *m, int i) { return m->nlp_rowcnt && m->nlp_rowcnt[i] > 0; }

int exactness_flag(const ZQmodel *m, int own, int pairs, const int *col_of_row,
                   const int *row_of_col, const unsigned char *marks) {
  for (int j = 0; j < own; ++j) {
    if (!(marks[j] & (MARK_NL_ROWS | MARK_NL_OBJ))) continue;
    if (pairs == 0) return 0;
    if (m->lb[j] >= m->ub[j] || row_of_col[j] > 0) continue;
    if (marks[j] & MARK_NL_OBJ) return 0;
    for (int r : nonlinear_rows(m, j))
      if (col_of_row[r] == 0) return 0;
  }
  return 1;
}

// Entry of row r in column y; 0 when absent.
double entry_of(const ZQmodel *m, int y, int r) {
  for (int e = m->acol_beg[y]; e < m->acol_beg[y] + m->acol_len[y]; ++e)
    if (m->arow[e] == r) return m->acoef[e];
  return 0.0;
}

}  // namespace

int cmekmodl(ZQmodel *m, int k, int *pairs, int *chosen, int *col_of_row, int *row_of_col,
             int *flag, const unsigned char *marks) {
  *pairs = 0, *flag = 0;
  const int own = m->nvars - k;
  if (own <= 0) return 0;
  std::fill(col_of_row, col_of_row + m->ncons, 0);
  for (int j = 0; j < own; ++j) row_of_col[j] = is_candidate(m, j, marks) ? 0 : -1;
  int nonlinear_pairs = 0;
  for (bool added = true; added;) {
    added = false;
    for (int y = 0; y < own; ++y) {
      if (row_of_col[y] != 0 || (marks[y] & MARK_NL_OBJ)) continue;
      const int r = single_row(m, y, col_of_row);
      if (r < 0) continue;
      row_of_col[y] = r + 1, col_of_row[r] = y + 1, chosen[*pairs] = r + 1;
      ++*pairs;
      if (row_is_nonlinear(m, r)) ++nonlinear_pairs;
      added = true;
    }
  }
  if (nonlinear_pairs == 0) *pairs = 0;
  *flag = exactness_flag(m, own, *pairs, col_of_row, row_of_col, marks);
  return 0;
}

int cmekadjv(ZQmodel *m, double *x, const int *chosen, int pairs, int *result,
             const int *col_of_row) {
  *result = 0;
  lmat *a = lmat_get_arow_model(m, 0, 0, 1, 1, kDropTiny);
  if (!a && m->ncons > 0) return ZQERR_OUT_OF_MEMORY;
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(m->cb_fde);
  for (int p = pairs - 1; p >= 0 && *result == 0; --p) {
    const int r = chosen[p] - 1, y = col_of_row[r] - 1;
    x[y] = 0.0;
    double res = -m->rhs[r];
    if (row_is_nonlinear(m, r)) {
      double v = 0.0;
      int nfail = 0;
      if (fde) fde(m, m->cb_fde_data, 0, r, kEvalValue, x, 1, nullptr, 0, &v, nullptr, &nfail);
      if (!fde || nfail || !std::isfinite(v)) {
        *result = r + 3;
        break;
      }
      res += v;
    } else {
      for (int e = a->starts[r]; e < a->starts[r + 1]; ++e) res += a->values[e] * x[a->indices[e]];
    }
    const double coef = entry_of(m, y, r);
    if (coef == 0.0) {
      *result = kAdjustFailed;
      break;
    }
    x[y] = -res / coef;
    const double l = m->lb[y], u = m->ub[y];
    if (x[y] > u || x[y] < l) {
      if (!row_is_nonlinear(m, r)) *result = kAdjustFailed;
      else x[y] = x[y] > u ? u - std::min((u - l) / 10, kInsideStep) : l + std::min((u - l) / 10, kInsideStep);
    }
  }
  lmat_destroy(&a);
  return 0;
}

void cmekdual(int pairs, const int *chosen, double *duals, double *slacks) {
  for (int p = 0; p < pairs; ++p) {
    const int r = chosen[p] - 1;
    if (duals) duals[r] = 0.0;
    if (slacks) slacks[r] = 0.0;
  }
}
