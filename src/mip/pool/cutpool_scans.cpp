// Cut pool flags, classes, slack ageing and the scans with which the cut
// management finds violated inactive cuts and slack active ones.
//
// Every list scan walks the cuts in pool order, leaves branching cuts alone,
// stops once its list is full and reports whether it listed anything. Scans
// that measure a cut may fold fixed columns into its right-hand side on the
// way (term set to 0, insertion dropped), which keeps later measures cheap.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool_internal.h"

namespace {

// Folds the fixed columns of cut i (lb == ub) into its right-hand side.
void fold_fixed(ZQmodel *model, cutpool *p, int i, const double *lb, const double *ub) {
  if (!lb || !ub) return;
  lmat *a = p->rows;
  for (int t = a->starts[i]; t < a->starts[i + 1]; ++t) {
    const int j = a->indices[t];
    if (a->values[t] == 0.0 || j < 0 || lb[j] != ub[j]) continue;
    p->rhs[i] -= a->values[t] * lb[j];
    a->values[t] = 0.0;
    model->mip->cuts_inserted = 0;
    cp_touch(p);
  }
}

// fold_fixed followed by cp_signed_violation in one pass over cut i: a
// term folded in is skipped by the sum, as its value is 0 once folded, and
// the sum and the right-hand side take the same terms in the same order.
double fold_fixed_violation(ZQmodel *model, cutpool *p, int i, const double *lb, const double *ub,
                            const double *x) {
  lmat *a = p->rows;
  const int t0 = a->starts[i], t1 = a->starts[i + 1];
  const int *const idx = a->indices;
  double *const val = a->values;
  double rhs = p->rhs[i], ax = 0;
  bool folded = false;
  for (int t = t0; t < t1; ++t) {
    const double v = val[t];
    if (v == 0.0) continue;
    const int j = idx[t];
    if (j >= 0 && lb[j] == ub[j]) {
      rhs -= v * lb[j];
      val[t] = 0.0;
      folded = true;
      continue;
    }
    ax += v * x[j];
  }
  if (folded) {
    p->rhs[i] = rhs;
    model->mip->cuts_inserted = 0;
    cp_touch(p);
  }
  return p->sense[i] == 'L' ? ax - rhs : rhs - ax;
}

double viol_scale(const cutpool *p, int i) { return std::max(1.0, p->coefmax[i]); }
double slack_scale(const cutpool *p, int i) {
  return std::max({1.0, std::fabs(p->rhs[i]), p->coefmax[i]});
}
double scaled_violation(const cutpool *p, int i, const double *x) {
  return cp_signed_violation(p, i, x) / viol_scale(p, i);
}
double scaled_slack(const cutpool *p, int i, const double *x) {
  return -cp_signed_violation(p, i, x) / slack_scale(p, i);
}

// The kept measures of the violated-cut scan for point x and bounds lb, ub
// (both given or neither): null when none are kept for this model (its
// pool's terms are fewer than its columns, so keeping the point would cost
// more than measuring). Otherwise the measures of the same point, bounds
// and pool version are kept, and for any other the record starts afresh.
// A measure kept at one state is the one the scan would take again: its
// folding step has nothing left to fold at the same bounds.
double *vio_measures(const ZQmodel *model, cutpool *p, const double *x, const double *lb,
                     const double *ub) {
  const int n = model->nvars;
  if (n <= 0 || !x || cp_nnz_used(p) < n) return nullptr;
  const bool bounds = lb && ub;
  const size_t row = sizeof(double) * static_cast<size_t>(n);
  const double *key = p->viokey;
  if (p->vio_epoch != 0 && p->vio_version == p->version && p->viokey_n == n &&
      (p->vio_bounds != 0) == bounds && std::memcmp(key, x, row) == 0 &&
      (!bounds || (std::memcmp(key + n, lb, row) == 0 && std::memcmp(key + 2 * n, ub, row) == 0)))
    return p->vio;
  if (p->viocap < p->ncuts) {
    const int cap = p->ncuts + p->ncuts / 2 + 64;
    double *v = static_cast<double *>(std::realloc(p->vio, sizeof(double) * cap));
    if (v) p->vio = v;
    unsigned *s = static_cast<unsigned *>(std::realloc(p->viostamp, sizeof(unsigned) * cap));
    if (s) p->viostamp = s;
    if (!v || !s) return nullptr;
    std::memset(p->viostamp + p->viocap, 0, sizeof(unsigned) * (cap - p->viocap));
    p->viocap = cap;
  }
  if (p->viokey_cap < 3 * n) {
    double *k = static_cast<double *>(std::realloc(p->viokey, 3 * row));
    if (!k) return nullptr;
    p->viokey = k;
    p->viokey_cap = 3 * n;
  }
  std::memcpy(p->viokey, x, row);
  if (bounds) {
    std::memcpy(p->viokey + n, lb, row);
    std::memcpy(p->viokey + 2 * n, ub, row);
  }
  p->viokey_n = n;
  p->vio_bounds = bounds;
  p->vio_version = p->version;
  if (++p->vio_epoch == 0) {
    std::memset(p->viostamp, 0, sizeof(unsigned) * p->viocap);
    p->vio_epoch = 1;
  }
  return p->vio;
}

bool untouchable(const cutpool *p, int i) {
  return (p->flags[i] & CP_FLAG_NOTOUCH) || p->sense[i] == 'E';
}

// Whether the solution block holds the status of cut i's row: a solve ran
// since the cut became a row of the model, and no deletion moved it since.
bool cut_status_known(const ZQmodel *model, const cutpool *p, int i) {
  return cp_have_basis(model) && i < p->basis_cuts;
}

// The row of cut i is basic, or the block cannot tell.
bool basic_or_unknown(const ZQmodel *model, const cutpool *p, int i) {
  if (!cut_status_known(model, p, i)) return true;
  return cp_row_basic(model, model->ncons - (model->mip->cuts_in_use ? p->ncuts : 0) + i);
}

// The row of cut i is known to be basic (an unknown status is not).
bool cut_row_basic(const ZQmodel *model, const cutpool *p, int i) {
  return cut_status_known(model, p, i) &&
         cp_row_basic(model, model->ncons - (model->mip->cuts_in_use ? p->ncuts : 0) + i);
}

}  // namespace

int ZQsetCutsFlag(ZQmodel *model, int n, const int *list, const char *bits) {
  cutpool *p = model->mip->cutpool;
  if (p) cp_touch(p);
  for (int k = 0; p && k < n; ++k)
    if (cp_valid(p, list[k])) p->flags[list[k]] |= static_cast<unsigned char>(bits[k]);
  return 0;
}

int ZQunsetCutsFlag(ZQmodel *model, int n, const int *list, const char *bits) {
  cutpool *p = model->mip->cutpool;
  if (p) cp_touch(p);
  for (int k = 0; p && k < n; ++k)
    if (cp_valid(p, list[k]))
      p->flags[list[k]] &= static_cast<unsigned char>(~static_cast<unsigned char>(bits[k]));
  return 0;
}

int ZQsetCutsClass(ZQmodel *model, int n, const int *list, const char *classes) {
  cutpool *p = model->mip->cutpool;
  for (int k = 0; p && k < n; ++k)
    if (cp_valid(p, list[k])) p->cls[list[k]] = classes[k];
  return 0;
}

void cp_mark_cut_as_notouch(ZQmodel *model, int cut) {
  cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut)) return;
  p->flags[cut] |= CP_FLAG_NOTOUCH;
  cp_touch(p);
}

void ZQresetSlackCounter(ZQmodel *model) {
  cutpool *p = model->mip->cutpool;
  for (int i = 0; p && i < p->ncuts; ++i) p->slackage[i] = 0;
}

void ZQupdateSlackCounter(ZQmodel *model, const int *rowstatus) {
  cutpool *p = model->mip->cutpool;
  if (!p || !rowstatus) return;
  const int m0 = model->ncons - (model->mip->cuts_in_use ? p->ncuts : 0);
  for (int i = 0; i < p->ncuts; ++i) {
    if (p->status[i] <= 0) continue;
    p->slackage[i] = rowstatus[m0 + i] >= 0 ? p->slackage[i] + 1 : 0;
  }
}

int ZQcheckBasisSlackCounter(ZQmodel *model, const int *rowstatus, int agelimit, int nodeactivate,
                             int minlen) {
  cutpool *p = model->mip->cutpool;
  if (!p || !rowstatus) return 0;
  const int m0 = model->ncons - (model->mip->cuts_in_use ? p->ncuts : 0);
  int count = 0;
  cp_sense_batch b = cp_sense_begin(model);
  for (int i = 0; i < p->ncuts; ++i) {
    if (p->flags[i] & CP_FLAG_BRANCH) continue;
    const bool basic = rowstatus[m0 + i] >= 0;
    if (p->status[i] == CP_ACTIVE) {
      if (basic && nodeactivate == 0 && p->slackage[i] >= agelimit && cp_len(p, i) >= minlen) {
        p->status[i] = CP_INACTIVE;
        cp_sense_record(&b, i, 'N');
      }
    } else if (p->status[i] == CP_INACTIVE && !basic) {
      p->status[i] = CP_ACTIVE;
      p->slackage[i] = 0;
      cp_sense_record(&b, i, p->sense[i]);
      ++count;
    }
  }
  cp_sense_end(&b);
  return count;
}

int cp_check_for_vio_cuts(ZQmodel *model, const double *x, const double *lb, const double *ub,
                          int *list, int *count, double tol, int maxcount, int maxlen) {
  cutpool *p = model->mip->cutpool;
  *count = 0;
  if (!p) return 0;
  double *kept = vio_measures(model, p, x, lb, ub);
  for (int i = 0; i < p->ncuts && *count < maxcount; ++i) {
    if ((p->flags[i] & CP_FLAG_BRANCH) || p->status[i] != CP_INACTIVE) continue;
    double v;
    if (kept && p->viostamp[i] == p->vio_epoch) {
      v = kept[i];
    } else {
      v = !(p->flags[i] & CP_FLAG_NOTOUCH) && lb && ub
              ? fold_fixed_violation(model, p, i, lb, ub, x) / viol_scale(p, i)
              : scaled_violation(p, i, x);
      if (kept) {
        // A fold just made changed cut i only, whose new measure this is.
        kept[i] = v;
        p->viostamp[i] = p->vio_epoch;
        p->vio_version = p->version;
      }
    }
    if ((v > tol && (maxlen < 0 || cp_len(p, i) < maxlen)) || v > std::max(tol, 0.0055625))
      list[(*count)++] = i;
  }
  return *count > 0;
}

int cp_check_for_inactive_cut(ZQmodel *model, const double *x, const double *, const double *,
                              int cut, int force, double tol1, double tol2) {
  cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut) || (p->flags[cut] & CP_FLAG_BRANCH)) return 0;
  if (!(p->status[cut] > 0 || force) || untouchable(p, cut)) return 0;
  const bool basic = cut_row_basic(model, p, cut);
  if (cut_status_known(model, p, cut) && !basic) return 0;
  const double s = scaled_slack(p, cut, x);
  return s > std::min(1e-4, tol1) || (s >= tol2 && basic);
}

int cp_check_for_inactive_cuts(ZQmodel *model, const double *x, const double *lb,
                               const double *ub, cp_cut_slack *out, int *count, double tol,
                               int maxcount, int minlen) {
  cutpool *p = model->mip->cutpool;
  *count = 0;
  if (!p) return 0;
  for (int i = 0; i < p->ncuts && *count < maxcount; ++i) {
    if ((p->flags[i] & CP_FLAG_BRANCH) || p->status[i] <= 0 || untouchable(p, i)) continue;
    const bool clique = p->flags[i] & CP_FLAG_CLIQUE;
    if (cp_len(p, i) < minlen && !clique && p->cls[i] != CP_CLASS_IMPLIED_BOUND) continue;
    if (!basic_or_unknown(model, p, i)) continue;
    const bool basic = cut_row_basic(model, p, i);
    fold_fixed(model, p, i, lb, ub);
    const double s = scaled_slack(p, i, x);
    if (s > std::min(1e-4, tol) || ((s > tol || clique) && basic))
      out[(*count)++] = {i, std::fabs(s)};
  }
  return *count > 0;
}

int cp_get_inactive_basis_cuts(ZQmodel *model, int *list, int *count, int maxcount, int minlen,
                               double tol, const double *x) {
  cutpool *p = model->mip->cutpool;
  *count = 0;
  if (!p) return 0;
  for (int i = 0; i < p->ncuts && *count < maxcount; ++i) {
    if ((p->flags[i] & CP_FLAG_BRANCH) || p->status[i] != CP_INACTIVE) continue;
    if (!(p->flags[i] & CP_FLAG_BASIS) || untouchable(p, i) || cp_len(p, i) < minlen) continue;
    if (scaled_slack(p, i, x) > tol) list[(*count)++] = i;
  }
  return *count > 0;
}

int cp_get_inactive_cuts(ZQmodel *model, int first, int *list, int *count, int maxcount,
                         int minlen, double tol, int shortlen, int agelimit, const double *x) {
  cutpool *p = model->mip->cutpool;
  *count = 0;
  if (!p) return 0;
  first = std::max(first, 0);
  if (first > p->ncuts) return 0;
  auto candidate = [&](int i) {
    if ((p->flags[i] & CP_FLAG_BRANCH) || untouchable(p, i)) return false;
    return p->status[i] == CP_INACTIVE || (p->status[i] > 0 && cut_row_basic(model, p, i));
  };
  if (agelimit > 0) {
    for (int i = 0; i < first && *count < maxcount; ++i) {
      if (!candidate(i) || p->slackage[i] <= agelimit) continue;
      if (cp_len(p, i) < minlen && p->cls[i] != CP_CLASS_IMPLIED_BOUND) continue;
      if (p->status[i] > 0 || scaled_slack(p, i, x) >= tol) list[(*count)++] = i;
    }
  }
  for (int i = first; i < p->ncuts && *count < maxcount; ++i) {
    if (!candidate(i) || cp_len(p, i) < minlen) continue;
    const bool listed = p->status[i] > 0
                            ? (cp_len(p, i) > shortlen || p->cls[i] == CP_CLASS_IMPLIED_BOUND ||
                               scaled_slack(p, i, x) > tol)
                            : scaled_slack(p, i, x) > tol;
    if (listed) list[(*count)++] = i;
  }
  return *count > 0;
}

int cp_get_inactive_cuts_cut_class(ZQmodel *model, int *list, int *count, int maxcount, int mode,
                                   const double *x, double tol, char cls) {
  cutpool *p = model->mip->cutpool;
  *count = 0;
  if (!p) return 0;
  for (int i = 0; i < p->ncuts && *count < maxcount; ++i) {
    if ((p->flags[i] & CP_FLAG_BRANCH) || p->cls[i] != cls || untouchable(p, i)) continue;
    const bool active = p->status[i] > 0;
    const bool basic = active && cut_row_basic(model, p, i);
    if (active && mode <= 1 && !basic) continue;
    if (!active && mode != 0) {
      list[(*count)++] = i;
      continue;
    }
    const double s = scaled_slack(p, i, x);
    if (s >= tol || (basic && s >= -1e-7)) list[(*count)++] = i;
  }
  return *count > 0;
}

void cp_get_active_on_j(ZQmodel *model, int col, int *count, int *list) {
  *count = 0;
  cutpool *p = model->mip->cutpool;
  if (!p || !cp_have_basis(model) || col < 0 || col >= model->nvars) return;
  const bool was_in_use = model->mip->cuts_in_use;
  if (!was_in_use && ZQuseCuts(model) != 0) return;
  const int m0 = model->ncons - p->ncuts;
  const ZQsol *s = model->sol;
  const int beg = model->acol_beg[col];
  for (int t = beg + model->acol_len[col] - 1; t >= beg; --t) {
    const int r = model->arow[t];
    if (r < m0) continue;
    const int i = r - m0;
    if (p->status[i] != CP_ACTIVE || !cut_row_basic(model, p, i)) continue;
    if (std::fabs(s->slack[r]) <= 0.001 || (p->flags[i] & (CP_FLAG_BRANCH | CP_FLAG_NOTOUCH)) ||
        p->sense[i] == 'E')
      continue;
    list[(*count)++] = i;
  }
  if (!was_in_use) ZQunuseCuts(model);
}
