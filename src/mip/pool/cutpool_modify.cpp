// Changing the cuts of a model's pool after filing: right-hand sides and
// senses (kept current in an inserted pool in place), coefficients,
// overwriting a cut, deleting cuts and folding fixed columns.
//
// Changes of a cut's terms clear the model's cuts-inserted flag, so the next
// use writes the rows afresh; right-hand-side and sense changes update the
// inserted rows, the resident simplex work record and an outside solver.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool_internal.h"
#include "model/external_solver.h"
#include "simplex/glp.h"

namespace {

int first_cut_row(const ZQmodel *model) {
  return model->ncons - (model->mip->cuts_in_use ? model->mip->cutpool->ncuts : 0);
}

// Steps 2 and 3 of a right-hand-side change on an inserted pool.
void rhs_to_model(ZQmodel *model, int n, const int *list, const double *rhs) {
  cutpool *p = model->mip->cutpool;
  const int m0 = first_cut_row(model);
  glp *g = model->glp_;
  std::vector<int> rows;
  std::vector<double> vals;
  for (int k = 0; k < n; ++k) {
    const int i = list[k];
    if (!cp_valid(p, i)) continue;
    const int r = m0 + i;
    model->rhs[r] = rhs[k];
    if (g && r < g->m && g->rhs) g->rhs[r] = rhs[k] * (g->rscal ? g->rscal[r] : 1.0);
    rows.push_back(r);
    vals.push_back(rhs[k]);
  }
  if (model->ext_model) {
    ZQxsolver *xs = model_xsolver(model);
    if (!xs || !xs->change_rhs) {
      model_release_ext_model(model);
    } else {
      const int extra = model->mip->cuts_in_use ? 0 : p->ncuts;
      model->ncons += extra;
      xs->change_rhs(model, model->ext_model, static_cast<int>(rows.size()), rows.data(),
                     vals.data());
      model->ncons -= extra;
    }
  }
  if (g) g->recompute = 1;
  model->status = ZQ_STATUS_LOADED;
  if (ZQsol *s = model->sol) {
    s->model_status = ZQ_STATUS_LOADED;
    if (s->basic_status != ZQ_STATUS_UNLOADED) s->basic_status = ZQ_STATUS_LOADED;
    if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_UNKNOWN;
    s->method = 0;
  }
}

// Removes the zero terms of the last cut, ending its vector earlier.
void squeeze_last_cut(cutpool *p, int cut) {
  if (cut != p->ncuts - 1) return;
  lmat *a = p->rows;
  int w = a->starts[cut];
  double big = 0;
  for (int t = a->starts[cut]; t < a->starts[cut + 1]; ++t) {
    if (a->values[t] == 0.0) continue;
    a->indices[w] = a->indices[t];
    a->values[w++] = a->values[t];
    big = std::max(big, std::fabs(a->values[t]));
  }
  a->starts[cut + 1] = w;
  // The stored bound is kept exact here, so readers never see a zero bound
  // for a cut that still has terms.
  p->coefmax[cut] = big;
}

void terms_changed(ZQmodel *model, int cut) {
  cp_touch(model->mip->cutpool);
  model->mip->cutpool->slackbound[cut] = 1e30;
  model->mip->cuts_inserted = 0;
}

}  // namespace

int ZQmodifyCutsRHS(ZQmodel *model, int n, int *list, const double *rhs) {
  cutpool *p = model->mip->cutpool;
  if (!p) return 0;
  cp_touch(p);
  for (int k = 0; k < n; ++k) {
    const int i = list[k];
    if (!cp_valid(p, i)) continue;
    p->rhs[i] = rhs[k];
    p->slackbound[i] = 1e30;
    p->slackage[i] = 0;
  }
  if (model->mip->cuts_inserted) rhs_to_model(model, n, list, rhs);
  return 0;
}

int ZQmodifyCutsType(ZQmodel *model, int n, const int *list, const char *senses) {
  cutpool *p = model->mip->cutpool;
  if (!p) return 0;
  const bool inserted = model->mip->cuts_inserted;
  cp_touch(p);
  cp_sense_batch b = cp_sense_begin(model);
  for (int k = 0; k < n; ++k) {
    const int i = list[k];
    if (!cp_valid(p, i)) continue;
    p->sense[i] = senses[k];
    if (p->status[i] > 0) cp_sense_record(&b, i, senses[k]);
  }
  if (inserted) cp_sense_end(&b);
  return 0;
}

namespace {

// Whether a sense change of `cut` followed by a right-hand-side change can
// be made the other way round, leaving what the two calls leave in that
// order apart from the factors of the resident work record: the pool is
// inserted and active for the cut, nothing outside the record follows the
// rows, the sense turns the sign of the cut's slack (the only case in which
// the record's factors would be made again), and the change buffer holds
// the change (grown here as the sense change would grow it: a growth that
// failed between the two calls would leave them different).
bool reorders_to_rhs_first(ZQmodel *model, int cut, char sense) {
  const cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut) || !model->mip->cuts_inserted || !model->glp_ || model->ext_model)
    return false;
  if (p->status[cut] <= 0) return false;
  if (sense != 'E' && sense != 'G' && sense != 'L' && sense != 'N') return false;
  const int r = first_cut_row(model) + cut;
  if (!model->contype || r < 0 || r >= model->glp_->m) return false;
  if ((model->contype[r] == 'G') == (sense == 'G')) return false;
  return cp_sense_begin(model).record;
}

}  // namespace

int cp_set_sense_rhs(ZQmodel *model, int cut, char sense, double rhs) {
  if (!model->mip->cutpool) return 0;
  if (!reorders_to_rhs_first(model, cut, sense)) {
    ZQmodifyCutsType(model, 1, &cut, &sense);
    ZQmodifyCutsRHS(model, 1, &cut, &rhs);
    return 0;
  }
  // The right-hand side first: it marks the record's values for a
  // recompute, which keeps the next bound edit from taking the record in
  // place and keeps the next run from taking its factors. The sense change
  // then leaves the factors to whatever makes them next, as it does for any
  // record marked so (cp_sense_end); the other order would make them here,
  // for nothing to read them.
  ZQmodifyCutsRHS(model, 1, &cut, &rhs);
  ZQmodifyCutsType(model, 1, &cut, &sense);
  // The solution's marks as the right-hand-side change, made last in the
  // other order, leaves them.
  if (ZQsol *s = model->sol)
    if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_UNKNOWN;
  return 0;
}

int cp_modifyCut(ZQmodel *model, int cut, char sense, int n, const int *cols, const double *vals,
                 double rhs, int *work) {
  cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut)) return 0;
  lmat *a = p->rows;
  const int beg = a->starts[cut], end = a->starts[cut + 1];
  for (int t = beg; t < end; ++t) work[a->indices[t]] = -1;
  for (int k = 0; k < n; ++k) work[cols[k]] = k;
  int found = 0;
  for (int t = beg; t < end; ++t)
    if (work[a->indices[t]] >= 0) ++found;
  if (found < n) return ZQERR_PARAMETER_OUT_OF_RANGE;
  double big = 0;
  for (int t = beg; t < end; ++t) {
    const int k = work[a->indices[t]];
    a->values[t] = k >= 0 ? vals[k] : 0.0;
    big = std::max(big, std::fabs(a->values[t]));
  }
  p->coefmax[cut] = big;
  terms_changed(model, cut);
  ZQmodifyCutsType(model, 1, &cut, &sense);
  ZQmodifyCutsRHS(model, 1, &cut, &rhs);
  return 0;
}

int cp_modified_cut(ZQmodel *model, int cut) {
  cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut)) return 0;
  const lmat *a = p->rows;
  double big = 0;
  for (int t = a->starts[cut]; t < a->starts[cut + 1]; ++t)
    if (a->indices[t] >= 0 && a->values[t] != 0.0) big = std::max(big, std::fabs(a->values[t]));
  p->coefmax[cut] = big;
  terms_changed(model, cut);
  return 0;
}

int ZQmodifyCutsAij(ZQmodel *model, int cut, int col, double value) {
  cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut)) return 0;
  lmat *a = p->rows;
  int at = -1;
  for (int t = a->starts[cut]; t < a->starts[cut + 1] && at < 0; ++t)
    if (a->indices[t] == col) at = t;
  if (at < 0) return ZQERR_PARAMETER_OUT_OF_RANGE;
  a->values[at] = value;
  p->coefmax[cut] = std::max(p->coefmax[cut], std::fabs(value));
  terms_changed(model, cut);
  if (value == 0.0) squeeze_last_cut(p, cut);
  return 0;
}

int ZQinsertCutsAij(ZQmodel *model, int cut, int col, double value) {
  cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut)) return 0;
  lmat *a = p->rows;
  for (int t = a->starts[cut]; t < a->starts[cut + 1]; ++t)
    if (a->indices[t] == col) return ZQmodifyCutsAij(model, cut, col, value);
  if (value == 0.0) return 0;
  const int oldlast = a->starts[cut + 1] - 1;
  if (int rc = ZQinsertEmptySpacesCut(model, cut, 1)) return rc;
  a = p->rows;
  // Terms above col move up one slot; the new term takes the freed one.
  int t = oldlast;
  for (; t >= a->starts[cut] && a->indices[t] > col; --t) {
    a->indices[t + 1] = a->indices[t];
    a->values[t + 1] = a->values[t];
  }
  a->indices[t + 1] = col;
  a->values[t + 1] = value;
  p->coefmax[cut] = std::max(p->coefmax[cut], std::fabs(value));
  terms_changed(model, cut);
  return 0;
}

int ZQreplaceCut(ZQmodel *model, int cut, int n, const int *cols, const double *vals, char sense,
                 double rhs, char cls) {
  cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut) || n > cp_len(p, cut)) return 0;
  lmat *a = p->rows;
  const int beg = a->starts[cut];
  double big = 0;
  for (int k = 0; k < n; ++k) {
    a->indices[beg + k] = cols[k];
    a->values[beg + k] = vals[k];
    big = std::max(big, std::fabs(vals[k]));
  }
  for (int t = beg + n; t < a->starts[cut + 1]; ++t) a->values[t] = 0.0;
  p->status[cut] = CP_ACTIVE;
  p->rhs[cut] = rhs;
  p->sense[cut] = sense;
  p->cls[cut] = cls;
  p->flags[cut] = 0;
  p->slackage[cut] = 0;
  p->coefmax[cut] = big;
  terms_changed(model, cut);
  return 1;
}

namespace {

// Moves the kept cuts down over the deleted ones; terms with coefficient 0
// are dropped on the way.
void compact_cuts(cutpool *p) {
  cp_touch(p);
  lmat *a = p->rows;
  int kept = 0, pos = 0, first_removed = p->ncuts;
  for (int i = 0; i < p->ncuts; ++i) {
    const int beg = a->starts[i], end = a->starts[i + 1];
    if (p->sense[i] == 'N') {
      first_removed = std::min(first_removed, i);
      continue;
    }
    p->sense[kept] = p->sense[i];
    p->cls[kept] = p->cls[i];
    p->rhs[kept] = p->rhs[i];
    p->slackbound[kept] = p->slackbound[i];
    p->slackage[kept] = p->slackage[i];
    p->coefmax[kept] = p->coefmax[i];
    p->status[kept] = p->status[i];
    p->flags[kept] = p->flags[i];
    a->starts[kept] = pos;
    for (int t = beg; t < end; ++t) {
      if (a->values[t] == 0.0) continue;
      a->indices[pos] = a->indices[t];
      a->values[pos++] = a->values[t];
    }
    ++kept;
  }
  a->starts[kept] = pos;
  // Cuts from the first removed one on moved to other rows: their slots in
  // the solution block hold the statuses of other cuts.
  p->basis_cuts = std::min(p->basis_cuts, first_removed);
  p->ncuts = kept;
  a->nvec = kept;
}

// Removes the terms of cuts first .. ncuts-1 that `drop` selects, folding a
// fixed column's part into the right-hand side; true when the term count
// changed.
template <class Keep, class Drop>
bool fold_terms(cutpool *p, int first, const double *lb, Keep keep, Drop drop) {
  cp_touch(p);
  lmat *a = p->rows;
  const int before = cp_nnz_used(p);
  int pos = a->starts[first];
  for (int i = first; i < p->ncuts; ++i) {
    const int beg = a->starts[i], end = a->starts[i + 1];
    a->starts[i] = pos;
    for (int t = beg; t < end; ++t) {
      const int j = a->indices[t];
      const double v = a->values[t];
      if (v == 0.0 && !keep(i)) continue;
      if (v != 0.0 && drop(i, j)) {
        p->rhs[i] -= v * lb[j];
        continue;
      }
      a->indices[pos] = j;
      a->values[pos++] = v;
    }
  }
  a->starts[p->ncuts] = pos;
  return pos != before;
}

}  // namespace

int ZQdeleteCuts(ZQmodel *model, int n, const int *list) {
  cutpool *p = model->mip->cutpool;
  if (!p) return 0;
  bool any = false;
  for (int k = 0; k < n; ++k)
    if (cp_valid(p, list[k])) {
      p->sense[list[k]] = 'N';
      any = true;
    }
  if (!any) return 0;
  cp_leave_use(model);
  // The known row statuses move with the cuts that stay, so the next solve
  // with the cuts in use starts from a basis that fits.
  const int known = cp_shrink_cut_statuses(model, p);
  compact_cuts(p);
  if (known >= 0) p->basis_cuts = known;
  model->mip->cuts_inserted = 0;
  ZQfreeSolverMemory(model);
  return 0;
}

void ZQdeleteFixed(ZQmodel *model, const double *lb, const double *ub) {
  cutpool *p = model->mip->cutpool;
  if (!p || p->ncuts == 0) return;
  cp_leave_use(model);
  if (fold_terms(p, 0, lb, [](int) { return false; },
                 [&](int, int j) { return lb[j] == ub[j]; })) {
    model->mip->cuts_inserted = 0;
    ZQfreeSolverMemory(model);
  }
}

void ZQdeleteCutsVals(ZQmodel *model) {
  if (!model->mip->cutpool) return;
  cp_touch(model->mip->cutpool);
  lmat_destroy(&model->mip->cutpool->rows);
}

int cp_reduce_nnz_last_ncuts(ZQmodel *model, int nlast, const double *lb, const double *ub,
                             const int *colstatus, int keepcut) {
  cutpool *p = model->mip->cutpool;
  if (!p || p->ncuts == 0) return 0;
  const int first = std::max(p->ncuts - nlast, 0);
  if (first >= p->ncuts) return 0;
  cp_leave_use(model);
  const bool changed = fold_terms(p, first, lb, [&](int i) { return i == keepcut; },
                                  [&](int i, int j) {
    if (i == keepcut || lb[j] != ub[j]) return false;
    return colstatus[j] < 0 || p->status[i] == CP_INACTIVE;
  });
  if (changed) {
    model->mip->cuts_inserted = 0;
    ZQfreeSolverMemory(model);
  }
  return changed ? 1 : 0;
}
