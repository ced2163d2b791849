// Apply and undo of the bound-changing node modifications: integer upper and
// lower bounds (kinds 1, 2), the GUB bound (kind 5, through kinds 1 and 2) and
// the real bounds of continuous columns (kinds 8, 9); and the queued push of
// integer bound changes to the working model.
//
// An integer change is made at once in the integer bounds of `ipdata` and in
// the row activity bounds of `lpdata`; it reaches the working model either at
// once or, with `queue`, at the next bnb_update_bounds_stack, which sends all
// queued changes in one lower- and one upper-bound call. With `clamp` the
// routines narrow the stored values to the bounds in force, so a stored change
// never loosens what later global tightening established.
#include <algorithm>
#include <cassert>

#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr double kInf = 1e30;

int int_pos(const bnbdata *bnb, int j) {
  return (j >= 0 && j < bnb->lp.n) ? bnb->ip.intmap[j] : -1;
}

bool as_continuous(const bnbdata *bnb, int k) {
  return k < 0 || (bnb->ip.iflags[k] & IPF_NOT_INT);
}

bool is_fixed(const bnbdata *bnb, int k) { return bnb->ip.ilb[k] == bnb->ip.iub[k]; }

double model_upper(int v) { return v >= TREE_IINF_UP ? kInf : static_cast<double>(v); }
double model_lower(int v) { return v <= TREE_IINF_LO ? -kInf : static_cast<double>(v); }

// Queue the column, or send the value to the model at once (dropping a queued
// entry of the column so that the flush does not send a stale value).
int send_bound(bnbdata *bnb, bound_queue &q, int j, int k, double value, bool upper, int queue) {
  if (queue) {
    if (!q.mark[k]) {
      q.mark[k] = 1;
      q.cols[q.count++] = j;
      assert(q.count <= bnb->ip.nint);  // the mark lists each integer position once
    }
    return 0;
  }
  if (q.mark[k]) {
    q.mark[k] = 0;
    for (int t = 0; t < q.count; ++t)
      if (q.cols[t] == j) {
        q.cols[t] = q.cols[--q.count];
        break;
      }
  }
  const int rc = upper ? bnb_ZQmodifyUpperBounds(bnb, 1, &j, &value)
                       : bnb_ZQmodifyLowerBounds(bnb, 1, &j, &value);
  return rc ? ZQERR_INTERNAL_ERROR : 0;
}

// Sets the integer upper bound of position k (column j) to v.
// A bound the model refuses leaves the integer view as it was.
int set_upper(bnbdata *bnb, int j, int k, int v, int queue) {
  if (int rc = send_bound(bnb, bnb->tree.upper, j, k, model_upper(v), true, queue)) return rc;
  if (is_fixed(bnb, k)) --bnb->tree.nfixed;
  lpdata_update_row_ubound(&bnb->lp, j, bnb->ip.iub[k], v);
  bnb->ip.iub[k] = v;
  if (is_fixed(bnb, k)) ++bnb->tree.nfixed;
  return 0;
}

int set_lower(bnbdata *bnb, int j, int k, int v, int queue) {
  if (int rc = send_bound(bnb, bnb->tree.lower, j, k, model_lower(v), false, queue)) return rc;
  if (is_fixed(bnb, k)) --bnb->tree.nfixed;
  lpdata_update_row_lbound(&bnb->lp, j, bnb->ip.ilb[k], v);
  bnb->ip.ilb[k] = v;
  if (is_fixed(bnb, k)) ++bnb->tree.nfixed;
  return 0;
}

int global_upper_int(const bnbdata *bnb, int j) {
  return static_cast<int>(std::min(2147483647.0, bnb->ub[j]));
}
int global_lower_int(const bnbdata *bnb, int j) {
  return static_cast<int>(std::max(-2147483648.0, bnb->lb[j]));
}

}  // namespace

int bnb_ZQmodifyLowerBounds(bnbdata *bnb, int count, const int *cols, const double *values) {
  return ZQmodifyLowerBounds(bnb->model, count, cols, values);
}

int bnb_ZQmodifyUpperBounds(bnbdata *bnb, int count, const int *cols, const double *values) {
  return ZQmodifyUpperBounds(bnb->model, count, cols, values);
}

int upperbound_apply(modification *mod, bnbdata *bnb, int queue, int clamp, int *infeasible) {
  *infeasible = 0;
  const int j = mod->index, k = int_pos(bnb, j);
  if (j < 0 || j >= bnb->lp.n) return 0;
  if (as_continuous(bnb, k)) {
    if (bnb->lb[j] - 0.1 > static_cast<double>(mod->new_value)) {
      *infeasible = 1;
    } else if (clamp) {
      const int v = global_upper_int(bnb, j);
      mod->new_value = std::min<int64_t>(v, mod->new_value);
      mod->old_value = std::min<int64_t>(v, mod->old_value);
    }
    return 0;
  }
  int oldv = mod_int(mod->old_value), newv = mod_int(mod->new_value);
  if (newv < bnb->ip.ilb[k]) *infeasible = 1;
  if (bnb->ub[j] < TREE_IINF_UP) {
    const int g = static_cast<int>(bnb->ub[j]);
    oldv = std::min(oldv, g);
    newv = std::min(newv, g);
  }
  if (clamp) {
    oldv = std::min(bnb->ip.iub[k], oldv);
    newv = std::min(newv, bnb->ip.iub[k]);
    mod->old_value = oldv;
    mod->new_value = newv;
  }
  return set_upper(bnb, j, k, newv, queue);
}

int lowerbound_apply(modification *mod, bnbdata *bnb, int queue, int clamp, int *infeasible) {
  *infeasible = 0;
  const int j = mod->index, k = int_pos(bnb, j);
  if (j < 0 || j >= bnb->lp.n) return 0;
  if (as_continuous(bnb, k)) {
    if (static_cast<double>(mod->new_value) > bnb->ub[j] + 0.1) {
      *infeasible = 1;
    } else if (clamp) {
      const int v = global_lower_int(bnb, j);
      mod->new_value = std::max<int64_t>(v, mod->new_value);
      mod->old_value = std::max<int64_t>(v, mod->old_value);
    }
    return 0;
  }
  int oldv = mod_int(mod->old_value), newv = mod_int(mod->new_value);
  if (bnb->ip.iub[k] < newv) *infeasible = 1;
  if (bnb->lb[j] > TREE_IINF_LO) {
    const int g = static_cast<int>(bnb->lb[j]);
    oldv = std::max(oldv, g);
    newv = std::max(newv, g);
    mod->old_value = oldv;
    mod->new_value = newv;
  }
  if (clamp) {
    oldv = std::max(bnb->ip.ilb[k], oldv);
    newv = std::max(newv, bnb->ip.ilb[k]);
    mod->old_value = oldv;
    mod->new_value = newv;
  }
  return set_lower(bnb, j, k, newv, queue);
}

int upperbound_undo(modification *mod, bnbdata *bnb, int queue, int clamp) {
  const int j = mod->index, k = int_pos(bnb, j);
  if (j < 0 || j >= bnb->lp.n || as_continuous(bnb, k)) return 0;
  if (clamp) mod->new_value = std::min<int64_t>(mod->new_value, bnb->ip.iub[k]);
  int oldv = mod_int(mod->old_value);
  if (bnb->ub[j] < TREE_IINF_UP) oldv = std::min(oldv, static_cast<int>(bnb->ub[j]));
  return set_upper(bnb, j, k, oldv, queue);
}

int lowerbound_undo(modification *mod, bnbdata *bnb, int queue, int clamp) {
  if (mod->index < 0) {
    // A binary fixed to 1 recorded by its complement: back to 0, directly.
    const int j = ~mod->index, k = int_pos(bnb, j);
    if (j >= bnb->lp.n || k < 0) return 0;
    lpdata_update_row_lbound(&bnb->lp, j, 1, 0);
    bnb->ip.ilb[k] = 0;
    const double zero = 0.0;
    return bnb_ZQmodifyLowerBounds(bnb, 1, &j, &zero) ? ZQERR_INTERNAL_ERROR : 0;
  }
  const int j = mod->index, k = int_pos(bnb, j);
  if (j >= bnb->lp.n || as_continuous(bnb, k)) return 0;
  if (clamp) mod->new_value = std::max<int64_t>(mod->new_value, bnb->ip.ilb[k]);
  int oldv = mod_int(mod->old_value);
  if (bnb->lb[j] > TREE_IINF_LO) oldv = std::max(oldv, static_cast<int>(bnb->lb[j]));
  return set_lower(bnb, j, k, oldv, queue);
}

namespace {

// Calls `fn` with the zero-side modification of every member of GUB row r
// other than column j (upper bound 0 for a positively oriented member, lower
// bound 1 for a complemented one).
template <typename Fn>
void for_gub_members(bnbdata *bnb, int j, int r, Fn fn) {
  const lmat *a = bnb->lp.arow;
  if (!a || r < 0 || r >= a->nvec) return;
  const int sigma =
      (bnb->lp.rowclass[r] == RCLS_SETPACK_R || bnb->lp.rowtype[r] == LPD_ROW_GE) ? -1 : 1;
  for (int e = a->starts[r]; e < a->starts[r + 1]; ++e) {
    const int h = a->indices[e];
    if (h == j) continue;
    modification m{};
    m.index = h;
    const bool up = sigma * a->values[e] > 0;
    m.kind = up ? MOD_INT_UB : MOD_INT_LB;
    m.old_value = up ? 1 : 0;
    m.new_value = up ? 0 : 1;
    fn(m, up);
  }
}

}  // namespace

int gubbound_apply(modification *mod, bnbdata *bnb, int queue, int clamp) {
  for_gub_members(bnb, mod->index, mod->extra, [&](modification &m, bool up) {
    int inf;
    if (up) upperbound_apply(&m, bnb, queue, clamp, &inf);
    else lowerbound_apply(&m, bnb, queue, clamp, &inf);
  });
  return 0;
}

int gubbound_undo(modification *mod, bnbdata *bnb, int queue, int clamp) {
  for_gub_members(bnb, mod->index, mod->extra, [&](modification &m, bool up) {
    if (up) upperbound_undo(&m, bnb, queue, clamp);
    else lowerbound_undo(&m, bnb, queue, clamp);
  });
  return 0;
}

namespace {

int set_cont_upper(bnbdata *bnb, int j, double v) {
  v = std::min(v, bnb->ub[j]);
  if (bnb->tree.cur_ub) bnb->tree.cur_ub[j] = v;
  return bnb_ZQmodifyUpperBounds(bnb, 1, &j, &v) ? ZQERR_INTERNAL_ERROR : 0;
}

int set_cont_lower(bnbdata *bnb, int j, double v) {
  v = std::max(v, bnb->lb[j]);
  if (bnb->tree.cur_lb) bnb->tree.cur_lb[j] = v;
  return bnb_ZQmodifyLowerBounds(bnb, 1, &j, &v) ? ZQERR_INTERNAL_ERROR : 0;
}

bool valid_col(const bnbdata *bnb, int j) { return j >= 0 && j < bnb->lp.n; }

}  // namespace

int upperbound_cont_apply(modification *mod, bnbdata *bnb) {
  return valid_col(bnb, mod->index) ? set_cont_upper(bnb, mod->index, mod_getd(mod->new_value)) : 0;
}
int upperbound_cont_undo(modification *mod, bnbdata *bnb) {
  return valid_col(bnb, mod->index) ? set_cont_upper(bnb, mod->index, mod_getd(mod->old_value)) : 0;
}
int lowerbound_cont_apply(modification *mod, bnbdata *bnb) {
  return valid_col(bnb, mod->index) ? set_cont_lower(bnb, mod->index, mod_getd(mod->new_value)) : 0;
}
int lowerbound_cont_undo(modification *mod, bnbdata *bnb) {
  return valid_col(bnb, mod->index) ? set_cont_lower(bnb, mod->index, mod_getd(mod->old_value)) : 0;
}

namespace {

// Sends the queued values of one side in one call; 0 or 2015.
int flush_queue(bnbdata *bnb, bound_queue &q, bool upper, double *work) {
  int *cols = bnb->tree.push_cols;
  int kept = 0;
  const ZQmodel *model = bnb->model;
  for (int t = 0; t < q.count; ++t) {
    const int j = q.cols[t];
    const int k = int_pos(bnb, j);
    if (k < 0) continue;
    const bool marked = q.mark[k];
    q.mark[k] = 0;
    if (!marked) continue;
    double v = upper ? std::min(model_upper(bnb->ip.iub[k]), bnb->ub[j])
                     : std::max(model_lower(bnb->ip.ilb[k]), bnb->lb[j]);
    if (v == (upper ? model->ub[j] : model->lb[j])) continue;
    cols[kept] = j;
    work[kept++] = v;
  }
  q.count = 0;
  if (kept == 0) return 0;
  const int rc = upper ? bnb_ZQmodifyUpperBounds(bnb, kept, cols, work)
                       : bnb_ZQmodifyLowerBounds(bnb, kept, cols, work);
  return rc ? ZQERR_INTERNAL_ERROR : 0;
}

}  // namespace

int bnb_update_bounds_stack(bnbdata *bnb, double *work) {
  if (!work) work = bnb->tree.push_work;
  const int rc_lo = flush_queue(bnb, bnb->tree.lower, false, work);
  const int rc_up = flush_queue(bnb, bnb->tree.upper, true, work);
  return rc_lo ? rc_lo : rc_up;
}
