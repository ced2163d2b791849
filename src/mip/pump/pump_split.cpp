// Split columns of the general-integer pump: the distance |y - v| of a
// general integer y to a target v strictly inside its bounds is not linear,
// so the projection writes y as x_j - s with a continuous split column s
// (the negated coefficients of column j in the same rows), raises the lower
// bound of x_j to v and bounds s by [0, v - lb]. At every vertex the LP can
// reach, (x_j - v) + s is then the distance. A target that moves to a bound
// parks its split column (bounds [0, 0], no objective) and gives x_j its
// lower bound back; moving inside again re-uses the same column. The loop
// that owns the record deletes the columns at its end.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/pool/cutpool.h"
#include "mip/pump/pump_internal.h"
#include "model/model.h"
#include "model/objective_in_place.h"
#include "tarvo.h"

namespace {

constexpr double kInfinity = 1e30;

bool masked(const int *mask, int j) { return mask && mask[j]; }

double split_upper(int lb, double v) { return lb <= PUMP_IINF_LO ? kInfinity : v - lb; }

void set_lower(ZQmodel *m, int j, double v) { ZQmodifyLowerBounds(m, 1, &j, &v); }
void set_upper(ZQmodel *m, int j, double v) { ZQmodifyUpperBounds(m, 1, &j, &v); }

// Bounds of distinct columns written in one edit: every edit the resident
// work record takes recomputes its basic values through the factors, and
// those depend only on the final bounds, so one edit leaves the record and
// the model as the edits one column at a time would. Only the columns whose
// bound moves are passed (an edit of an unmoved bound is no edit at all);
// with semicontinuous columns, which a bound edit may refuse one by one,
// or without a bound array (the edit's own error then), the columns go one
// at a time.
void set_bounds(ZQmodel *m, const std::vector<int> &cols, const std::vector<double> &vals,
                bool lower) {
  const double *bnd = lower ? m->lb : m->ub;
  if (m->nsc > 0 || !bnd) {
    for (size_t k = 0; k < cols.size(); ++k) (lower ? set_lower : set_upper)(m, cols[k], vals[k]);
    return;
  }
  std::vector<int> c;
  std::vector<double> v;
  c.reserve(cols.size()), v.reserve(cols.size());
  for (size_t k = 0; k < cols.size(); ++k) {
    const double b = lower ? std::max(vals[k], -ZQ_INFINITY) : std::min(vals[k], ZQ_INFINITY);
    if (b != bnd[cols[k]]) c.push_back(cols[k]), v.push_back(vals[k]);
  }
  if (c.empty()) return;
  const int n = static_cast<int>(c.size());
  if (lower)
    ZQmodifyLowerBounds(m, n, c.data(), v.data());
  else
    ZQmodifyUpperBounds(m, n, c.data(), v.data());
}

// Bound edits of the split loop gathered into one edit per side until the
// next column is parked or added (those edits mark the solution in their
// own way and keep their place among the bound edits).
struct pending_bounds {
  std::vector<int> lo_cols, up_cols;
  std::vector<double> lo_vals, up_vals;
  void flush(ZQmodel *m) {
    set_bounds(m, lo_cols, lo_vals, true);
    set_bounds(m, up_cols, up_vals, false);
    lo_cols.clear(), lo_vals.clear(), up_cols.clear(), up_vals.clear();
  }
};

void park(ZQmodel *m, const ipdata &ip, gint_split *split, int p) {
  gint_split_entry &e = split->entry[static_cast<size_t>(p)];
  const double zero = 0.0;
  ZQmodifyObjective(m, 1, &e.col, &zero);
  set_upper(m, e.col, 0.0);
  set_lower(m, ip.intlist[p], pump_int_lb(ip.ilb[p]));
  e.weight = 0.0;
}

// Adds the split column of position p at target v; false when the add failed.
bool add_split(bnbdata *bnb, gint_split *split, int p, double v) {
  ZQmodel *m = bnb->model;
  const ipdata &ip = bnb->ip;
  const int j = ip.intlist[p];
  const int b = m->acol_beg[j], len = m->acol_len[j];
  std::vector<int> rows(m->arow + b, m->arow + b + len);
  std::vector<double> vals(static_cast<size_t>(len));
  for (int t = 0; t < len; ++t) vals[static_cast<size_t>(t)] = -m->acoef[b + t];
  const int beg[2] = {0, len};
  const double cost = 0.0, lo = 0.0, up = split_upper(ip.ilb[p], v);
  if (ZQaddVariables(m, 1, "C", nullptr, beg, nullptr, vals.data(), rows.data(), &cost, &lo, &up))
    return false;
  gint_split_entry &e = split->entry[static_cast<size_t>(p)];
  e.col = bnb->lp.n + split->count;
  e.target = static_cast<int>(v);
  e.weight = 0.0;
  split->state[static_cast<size_t>(p)] = 1;
  ++split->count;
  set_lower(m, j, v);
  return true;
}

}  // namespace

void gint_split_init(gint_split *split, int nint) {
  split->count = 0;
  split->state.assign(static_cast<size_t>(nint) + 1, 0);
  split->entry.assign(static_cast<size_t>(nint) + 1, gint_split_entry{-1, 0, 0.0});
}

int split_gint_vars(bnbdata *bnb, gint_split *split, const double *xr, const int *mask) {
  ZQmodel *m = bnb->model;
  const ipdata &ip = bnb->ip;
  pending_bounds pend;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    int &state = split->state[static_cast<size_t>(p)];
    gint_split_entry &e = split->entry[static_cast<size_t>(p)];
    const double v = xr[p];
    const bool inside = v > ip.ilb[p] && v < ip.iub[p];
    if (pump_binary_range(bnb, p) || pump_fixed_pos(bnb, p) || masked(mask, j)) {
      if (state != 0) pend.flush(m), park(m, ip, split, p), state = 0;
      continue;
    }
    if (state == 0) {
      if (inside && (pend.flush(m), !add_split(bnb, split, p, v))) return 0;
      continue;
    }
    if (inside) {
      pend.lo_cols.push_back(j), pend.lo_vals.push_back(v);
      if (state < 0 || static_cast<int>(v) != e.target)
        pend.up_cols.push_back(e.col), pend.up_vals.push_back(split_upper(ip.ilb[p], v));
      state = 1;
    } else if (static_cast<int>(v) != e.target || state > 0) {
      pend.flush(m);
      park(m, ip, split, p);
      state = -1;
    }
    e.target = static_cast<int>(v);
  }
  pend.flush(m);
  return 1;
}

int install_split_weights(bnbdata *bnb, const gint_split *split) {
  const ipdata &ip = bnb->ip;
  std::vector<int> cols;
  std::vector<double> vals;
  for (int p = 0; p < ip.nint; ++p) {
    const int state = split->state[static_cast<size_t>(p)];
    if (state == 0) continue;
    const gint_split_entry &e = split->entry[static_cast<size_t>(p)];
    cols.push_back(e.col);
    vals.push_back(state > 0 ? e.weight : 0.0);
  }
  if (cols.empty()) return 0;
  return model_set_objective_in_place(bnb->model, static_cast<int>(cols.size()), cols.data(),
                                      vals.data(), bnb->model->objconst);
}

int split_update_obj_cut(bnbdata *bnb, const gint_split *split, fp_obj_cut *oc, const double *c) {
  if (!oc || oc->index < 0 || split->count <= oc->split_count) return 0;
  ZQmodel *m = bnb->model;
  const ipdata &ip = bnb->ip;
  std::vector<std::pair<int, double>> add;
  for (int p = 0; p < ip.nint; ++p) {
    const gint_split_entry &e = split->entry[static_cast<size_t>(p)];
    if (split->state[static_cast<size_t>(p)] == 0 || e.col < bnb->lp.n + oc->split_count) continue;
    const double cj = c[ip.intlist[p]];
    if (std::fabs(cj) > bnb->zero_tol) add.emplace_back(e.col, -cj);
  }
  oc->split_count = split->count;
  if (add.empty()) return 0;
  std::sort(add.begin(), add.end());
  int ncuts = 0;
  ZQgetCutsInfo(m, &ncuts, nullptr);
  std::vector<int> room(static_cast<size_t>(ncuts) + 1, 0);
  room[static_cast<size_t>(oc->index)] = static_cast<int>(add.size());
  if (int rc = ZQinsertEmptySpacesCuts(m, room.data())) return rc;
  int nnz = 0;
  char status = 0, flags = 0, cls = 0, sense = 0;
  double rhs = 0;
  ZQgetCut(m, oc->index, nullptr, nullptr, nullptr, nullptr, &nnz, nullptr, nullptr, nullptr);
  std::vector<int> cols(static_cast<size_t>(nnz) + add.size() + 1);
  std::vector<double> vals(cols.size());
  if (int rc = ZQgetCut(m, oc->index, &status, &flags, &cls, &sense, &nnz, cols.data(), vals.data(),
                        &rhs))
    return rc;
  std::vector<std::pair<int, double>> merged;
  for (int t = 0; t < nnz; ++t)
    if (vals[static_cast<size_t>(t)] != 0.0)
      merged.emplace_back(cols[static_cast<size_t>(t)], vals[static_cast<size_t>(t)]);
  merged.insert(merged.end(), add.begin(), add.end());
  std::sort(merged.begin(), merged.end());
  for (size_t t = 0; t < merged.size(); ++t) cols[t] = merged[t].first, vals[t] = merged[t].second;
  ZQreplaceCut(m, oc->index, static_cast<int>(merged.size()), cols.data(), vals.data(), sense,
               oc->rhs, cls);
  return 0;
}

void split_true_point(const bnbdata *bnb, const gint_split *split, const double *full, double *x) {
  const ipdata &ip = bnb->ip;
  for (int j = 0; j < bnb->lp.n; ++j) x[j] = full[j];
  for (int p = 0; p < ip.nint; ++p)
    if (split->state[static_cast<size_t>(p)] > 0)
      x[ip.intlist[p]] = full[ip.intlist[p]] - full[split->entry[static_cast<size_t>(p)].col];
}

void split_restore_lower(bnbdata *bnb, const gint_split *split) {
  const ipdata &ip = bnb->ip;
  std::vector<int> cols;
  std::vector<double> vals;
  for (int p = 0; p < ip.nint; ++p)
    if (split->state[static_cast<size_t>(p)] > 0)
      cols.push_back(ip.intlist[p]), vals.push_back(pump_int_lb(ip.ilb[p]));
  set_bounds(bnb->model, cols, vals, true);
}

void split_delete_columns(bnbdata *bnb, gint_split *split) {
  ZQmodel *m = bnb->model;
  const ipdata &ip = bnb->ip;
  if (split->count > 0) {
    std::vector<int> cols(static_cast<size_t>(split->count));
    for (int k = 0; k < split->count; ++k) cols[static_cast<size_t>(k)] = bnb->lp.n + k;
    ZQdeleteVariables(m, split->count, cols.data());
  }
  for (int p = 0; p < ip.nint; ++p)
    if (split->state[static_cast<size_t>(p)] != 0)
      set_lower(m, ip.intlist[p], pump_int_lb(ip.ilb[p]));
  split->count = 0;
  std::fill(split->state.begin(), split->state.end(), 0);
}
