// Second derivatives for the local nonlinear solver kit: products of a
// row's Hessian with a direction (Q_r d for a quadratic row, or the host's
// second-derivative callback), and the Hessian of the Lagrangian of a
// quadratic model's blocks, whose pairs are listed once per solve.
#include <algorithm>
#include <new>
#include <vector>

#include "nlp/kit_state.h"
#include "nlp/qp_eval.h"
#include "tarvo.h"

// Answers second-derivative requests from the kit in two ways. COITAR_2DDir handles one row along
// dx, reading and writing d2g, indexed by column, at the columns in jcnm. COITAR_2DLagr fills
// values by position in hess_keys, so kit_build_hessian must run first, and again whenever the
// quadratic pairs change.
int COITAR_2DDir(const double *x, const double *dx, double *d2g, int *rowno, int *jcnm,
                 int *newpt, int *nodrv, int *, int *nj, void *usr) {
  auto *st = static_cast<NlpKitState *>(usr);
  ZQmodel *m = st->model;
  const int k = *nj, row = *rowno - 1;
  if (k <= 0) return 0;
  if (st->qp) {
    // The second derivatives of a quadratic row along dx are Q_r dx; its
    // linear coefficients have none.
    const int b = st->qp->block_of_row[row + 1];
    // A negative block marks a row without quadratic terms.
    if (b < 0) {
      for (int p = 0; p < k; ++p) d2g[jcnm[p]] = 0.0;
      return 0;
    }
    st->dd_work.resize(static_cast<size_t>(m->nvars));
    // resize keeps values from an earlier call, so the entries read back below are cleared first.
    for (int p = 0; p < k; ++p) st->dd_work[jcnm[p]] = 0.0;
    qp_block_times(m, *st->qp, b, dx, st->dd_work.data());
    for (int p = 0; p < k; ++p) d2g[jcnm[p]] = st->dd_work[jcnm[p]];
    return 0;
  }
  auto hess = reinterpret_cast<ZQ_HESSDC_FUNC>(m->cb_hessdccalc);
  if (!hess) {
    *nodrv = 1;
    return 0;
  }
  if (*nodrv == 1) return 0;
  if (static_cast<int>(st->dd_cols.size()) < k) {
    // Growing past k spares later calls a reallocation: k = 300 with 1000 variables gives
    // min(1600, 1001) = 1001.
    const size_t cap = static_cast<size_t>(std::min(2 * k + 1000, m->nvars + 1));
    try {
      st->dd_cols.resize(cap), st->dd_vals.resize(cap);
    } catch (const std::bad_alloc &) {
      // Both vectors are emptied together because the size check looks at dd_cols alone; a grown
      // dd_cols beside a short dd_vals would pass it next time.
      std::vector<int>().swap(st->dd_cols);
      std::vector<double>().swap(st->dd_vals);
      *nodrv = 1;
      return 0;
    }
  }
  for (int p = 0; p < k; ++p) st->dd_cols[p] = jcnm[p], st->dd_vals[p] = d2g[jcnm[p]];
  hess(m, m->cb_hessdccalc_data, row, const_cast<double *>(x), const_cast<double *>(dx), m->lb,
       m->ub, *newpt, k, st->dd_cols.data(), st->dd_vals.data());
  for (int p = 0; p < k; ++p) d2g[jcnm[p]] = st->dd_vals[p];
  *nodrv = 0;
  return 0;
}

void kit_build_hessian(NlpKitState *st) {
  // Cleared before the qp test, so a model without quadratic data reports zero pairs.
  st->hess_keys.clear();
  const ZQmodel *m = st->model;
  if (!st->qp) return;
  const long long n = m->nvars;
  for (int k = 0; k < m->nqc_nnz; ++k) {
    const long long i = m->qc_col1[k], j = m->qc_col2[k];
    // With n = 10, pairs (2,5) and (5,2) both give 52, which decodes as row 5, column 2. The
    // 64-bit n keeps the product from overflowing int.
    st->hess_keys.push_back(std::max(i, j) * n + std::min(i, j));
  }
  // unique drops only adjacent duplicates, and the later binary search needs this order too.
  std::sort(st->hess_keys.begin(), st->hess_keys.end());
  st->hess_keys.erase(std::unique(st->hess_keys.begin(), st->hess_keys.end()),
                      st->hess_keys.end());
}

int COITAR_2DLagr(const double *, const double *u, int *hsrw, int *hscl, double *hsvl,
                  int *nodrv, int *, int *, int *nhess, int *mode, void *usr) {
  auto *st = static_cast<NlpKitState *>(usr);
  const ZQmodel *m = st->model;
  const long long n = m->nvars;
  const auto &keys = st->hess_keys;
  *nodrv = 0;
  if (*mode == 1) {
    *nhess = static_cast<int>(keys.size());
  } else if (*mode == 2) {
    for (size_t e = 0; e < keys.size(); ++e)
      hsrw[e] = static_cast<int>(keys[e] / n), hscl[e] = static_cast<int>(keys[e] % n);
  } else {
    for (int b = 0; b < m->nqcrows; ++b) {
      const double ub = u[m->qc_row[b] + 1];
      for (int k = m->qc_beg[b]; k < m->qc_beg[b] + m->qc_cnt[b]; ++k) {
        const long long i = m->qc_col1[k], j = m->qc_col2[k];
        const long long key = std::max(i, j) * n + std::min(i, j);
        // The key formula must match kit_build_hessian, since the lookup does not check for a
        // missing key.
        const auto at = std::lower_bound(keys.begin(), keys.end(), key) - keys.begin();
        // Blocks sharing a pair add up: 3 * 2 and 4 * -1 leave 2.
        hsvl[at] += m->qc_val[k] * ub;
      }
    }
  }
  return 0;
}
