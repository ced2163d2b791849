// The search record's side of the rounding heuristics: builds the heur_ctx
// view of a bnbdata record for one call (matrix, classes, flags, locks,
// integer data, node bounds, incumbent, cutoff, tolerances), supplies the
// hooks to the driver's neighbours (slacks over the working right-hand
// sides, the linear objective, the incumbent update with source code 4), and
// offers the driver's entry points: the dispatcher and the incumbent
// improvement with the caller's work areas, and two conveniences that bring
// work areas of their own for the node loop.
//
// The view owns what the record does not hold (scratch marks, counts of a
// matrix without them, zero class/flag arrays of an unclassified model, the
// GUB row of each binary and the equality-GUB structure test, which the
// record does not keep) for the length of the call. Each call counts its own heuristic incumbents.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/heur/heur.h"
#include "mip/presolve/mip_feas_check.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct bnb_view {
  heur_ctx h{};
  std::vector<int> iscratch;         // int_work (nint + nrows + 2 ncols)
  std::vector<int> zeros;            // stand-in for absent per-column/row int arrays
  std::vector<int16_t> zero_class;   // stand-in for absent column classes
  std::vector<char> zero_rclass;     // stand-in for absent row classes
  std::vector<int> row_entries;      // entries per row when the record has no counts
  std::vector<int> rstart, rcol;     // row-wise matrix when the record has none
  std::vector<double> rval;
  std::vector<double> zero_cost;  // stand-in for an absent cost vector
  ~bnb_view() { heur_ctx_release(&h); }
};

bnbdata *owner(heur_ctx *h) { return static_cast<bnbdata *>(h->hooks.owner); }

int hook_slacks(heur_ctx *h, const double *x, double *s) {
  const int nrows = h->nrows;
  for (int i = 0; i < nrows; ++i) s[i] = h->row_rhs[i];
  const int *row = h->col_row;
  const double *val = h->col_val;
  for (int j = 0; j < h->ncols; ++j) {
    const double xj = x[j];
    if (xj == 0.0) continue;
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int t = b; t < e; ++t) {
      // One unsigned test keeps both ends of the row range.
      const int i = row[t];
      if (static_cast<unsigned>(i) < static_cast<unsigned>(nrows)) s[i] -= val[t] * xj;
    }
  }
  return 0;
}

double hook_objective(heur_ctx *h, const double *x, int *err) {
  *err = h->lp_flags & 0x10 ? ZQERR_NOT_SUPPORTED : 0;
  double f = h->obj_const;
  for (int j = 0; j < h->ncols; ++j) f += h->cost[j] * x[j];
  return f;
}

// The cones of the working model at x: a rounded point must meet them too.
double hook_cones(heur_ctx *h, const double *x, int *err) {
  return do_slack_feas_cones(owner(h)->model, x, err);
}

// Refreshes the view's incumbent fields from the record.
void read_incumbent(heur_ctx *h, const bnbdata *b) {
  const int st = b->bnb_status;
  h->incumbent_obj = b->best_obj;
  const bool found =
      st == BNB_INCUMBENT || st == BNB_OPTIMAL || st == BNB_TOL_MET || st == BNB_TOL_MET_NONE;
  h->mip_status = found ? 3 : 0;
  h->prune_bound = b->cutoff;
  h->incumbent_x = b->inc_x;
  h->sol_pool_count = h->mip_status && b->inc_x ? 1 : 0;
}

void hook_update(heur_ctx *h, const double *x, double obj, int *ret) {
  bnbdata *b = owner(h);
  const int before = b->root_incumbents;
  bnb_update_ipsol(b, x, -1, 1, 0, obj, -1.0, ret, 4);
  if (b->root_incumbents > before) ++h->n_heur_sols;
  read_incumbent(h, b);
}

double hook_ipt(heur_ctx *, int, const double *) { return 0.0; }

void matrix_view(bnb_view &v, bnbdata *b) {
  heur_ctx &h = v.h;
  const lpdata &lp = b->lp;
  ZQmodel *m = b->model;
  if (lp.acol && lp.acol->starts && lp.acol->nvec >= h.ncols) {
    h.col_start = lp.acol->starts, h.col_count = nullptr;
    h.col_row = lp.acol->indices, h.col_val = lp.acol->values;
  } else {
    h.col_start = m->acol_beg, h.col_count = m->acol_len;
    h.col_row = m->arow, h.col_val = m->acoef;
  }
  if (lp.arow && lp.arow->starts && lp.arow->nvec >= h.nrows) {
    h.row_start = lp.arow->starts, h.row_col = lp.arow->indices, h.row_val = lp.arow->values;
    return;
  }
  // Row-wise copy of the column matrix.
  v.rstart.assign(static_cast<size_t>(h.nrows) + 1, 0);
  for (int j = 0; j < h.ncols; ++j)
    for (int t = h.col_start[j]; t < h.col_start[j] + heur_col_len(&h, j); ++t)
      if (h.col_row[t] >= 0 && h.col_row[t] < h.nrows) ++v.rstart[h.col_row[t] + 1];
  for (int i = 0; i < h.nrows; ++i) v.rstart[i + 1] += v.rstart[i];
  v.rcol.resize(static_cast<size_t>(v.rstart[h.nrows]));
  v.rval.resize(v.rcol.size());
  std::vector<int> pos(v.rstart.begin(), v.rstart.end() - 1);
  for (int j = 0; j < h.ncols; ++j)
    for (int t = h.col_start[j]; t < h.col_start[j] + heur_col_len(&h, j); ++t) {
      const int i = h.col_row[t];
      if (i < 0 || i >= h.nrows) continue;
      v.rcol[pos[i]] = j, v.rval[pos[i]++] = h.col_val[t];
    }
  h.row_start = v.rstart.data(), h.row_col = v.rcol.data(), h.row_val = v.rval.data();
}

void structure_view(bnb_view &v, bnbdata *b) {
  heur_ctx &h = v.h;
  const lpdata &lp = b->lp;
  const size_t big = static_cast<size_t>(std::max(h.ncols, h.nrows)) + 1;
  // The stand-ins are made only where the record lacks the array (a
  // classified model lacks none).
  if (!lp.rowflags || !lp.colflags || !lp.col_pair_lo || !lp.col_pair_up) v.zeros.assign(big, 0);
  if (!lp.colclass) v.zero_class.assign(big, 0);
  if (!lp.rowclass) v.zero_rclass.assign(big, 0);
  h.row_sense = lp.rowtype;
  h.row_class = lp.rowclass ? lp.rowclass : v.zero_rclass.data();
  h.row_flags = lp.rowflags ? lp.rowflags : v.zeros.data();
  h.row_nl_flags = lp.rowmark;
  if (lp.row_nnz) {
    h.row_entries = lp.row_nnz;
  } else {
    v.row_entries.resize(static_cast<size_t>(h.nrows));
    for (int i = 0; i < h.nrows; ++i)
      v.row_entries[i] = h.row_start[i + 1] - h.row_start[i] + (h.row_sense[i] != 0 ? 1 : 0);
    h.row_entries = v.row_entries.data();
  }
  h.col_class = lp.colclass ? lp.colclass : v.zero_class.data();
  h.col_flags = lp.colflags ? lp.colflags : v.zeros.data();
  h.col_down_locks = lp.col_pair_lo ? lp.col_pair_lo : v.zeros.data();
  h.col_up_locks = lp.col_pair_up ? lp.col_pair_up : v.zeros.data();
}

void objective_view(bnb_view &v, bnbdata *b) {
  heur_ctx &h = v.h;
  const lpdata &lp = b->lp;
  ZQmodel *m = b->model;
  if (m->cost) {
    h.cost = m->cost;
  } else {
    v.zero_cost.assign(static_cast<size_t>(h.ncols) + 1, 0.0);
    h.cost = v.zero_cost.data();
  }
  h.obj_const = m->objconst;
  h.obj_sense = lp.objsense;
  h.obj_sign = lp.objsense < 0 ? -1.0 : 1.0;
  h.nobj_cols = lp.obj_nnz, h.obj_cols = lp.obj_ind;
  h.ncost_levels = lp.nobjlev, h.col_cost_level = lp.objlev, h.cost_level_order = lp.objlev_order;
  h.is_nonlinear = lp.is_nonlinear, h.nquad = lp.nqc, h.nnl_rows = lp.nnlrow;
  h.ncone_members = lp.nconemem;
  h.lp_flags = (lp.obj_flags & OBJF_NONLINEAR) ? 0x10 : 0;
}

void search_view(bnb_view &v, bnbdata *b) {
  heur_ctx &h = v.h;
  ZQmodel *m = b->model;
  h.var_types = m->vartype;
  h.model_lb = b->lb_at_load ? b->lb_at_load : m->lb;
  h.model_ub = b->ub_at_load ? b->ub_at_load : m->ub;
  h.col_lb = b->lb ? b->lb : m->lb;
  h.col_ub = b->ub ? b->ub : m->ub;
  h.row_rhs = b->rhs ? b->rhs : (b->lp.rhs ? b->lp.rhs : m->rhs);
  h.rhs_changed = 1;
  h.int_cols = b->ip.intlist, h.col_int_index = b->ip.intmap;
  h.int_lb = b->ip.ilb, h.int_ub = b->ip.iub;
  h.prob_class = b->prob_class;
  h.cutoff_obj = b->cutoffobj, h.cutoff_set = b->usecutoffobj != 0;
  h.time_limit = b->timlim;
  read_incumbent(&h, b);
  h.int_tol = b->inttol, h.rel_int_tol = b->relinttol;
  h.zero_tol = b->zero_tol > 0 ? b->zero_tol : 1e-10;
  h.feas_tol = b->feas_tol > 0 ? b->feas_tol : 1e-7;
  v.iscratch.assign(static_cast<size_t>(h.nint + h.nrows + 2 * h.ncols) + 1, 0);
  h.int_work = v.iscratch.data(), h.int_work2 = v.iscratch.data() + h.ncols;
  h.cur_block = -1;
  h.gub_disjoint = b->gub_disjoint;
  h.nround_rows = b->round_rows ? b->n_round_rows : 0, h.round_rows = b->round_rows;
  h.obj_step_margin = b->obj_step_cut;
}

// The equality-GUB rounding runs on the answer of the root set-up's
// structure test, taken once over the root's bounds: a node's fixings do not
// admit a model that the root turned away. The GUB row of each binary is
// not listed: the one search that asks (the first GUB attempt) reads it from
// the rows of the columns it rounds.
void gub_structure_view(bnb_view &v, const bnbdata *b) {
  heur_ctx &h = v.h;
  h.eq_gub_round_ok = b->round_except_eq_gub;
  h.col_gub_row = nullptr;
}

// False when the record cannot be viewed (no matrix, no integer data).
bool build_view(bnb_view &v, bnbdata *b) {
  heur_ctx &h = v.h;
  ZQmodel *m = b->model;
  if (!m || !b->lp.rowtype || !b->ip.intmap || (!b->lp.acol && !m->acol_beg)) return false;
  h.ncols = b->lp.n, h.nrows = b->lp.m, h.nint = b->ip.nint;
  matrix_view(v, b);
  structure_view(v, b);
  objective_view(v, b);
  search_view(v, b);
  gub_structure_view(v, b);
  h.hooks = heur_hooks{hook_slacks, hook_objective, hook_update, nullptr, hook_ipt, hook_cones, b};
  return true;
}

}  // namespace

void heur_ctx_release(heur_ctx *h) {
  if (h->cone_row_col_owned) std::free(h->cone_row_col);
  h->cone_row_col = nullptr;
  h->cone_row_col_owned = 0;
}

int bnb_try_round_solution(bnbdata *bnb, const double *x, const double *x_rows, int,
                           int nlist, int nnear, double obj, int nextra, const int *list,
                           int *found, int *iwork, double *dwork, int iwork_len, int dwork_len,
                           int max_hard, int caller_code) {
  *found = 0;
  try {
    bnb_view v;
    if (!build_view(v, bnb)) return 0;
    return heur_try_round_solution(&v.h, x, x_rows, nlist, nnear, obj, nextra, list, found, iwork,
                                   dwork, iwork_len, dwork_len, max_hard, caller_code);
  } catch (const std::bad_alloc &) {
    return 0;  // no room for the view: no rounding, the search goes on
  }
}

int bnb_try_round_int_solution(bnbdata *bnb, const double *x, int *found, double *dwork,
                               int *iwork, int dwork_len, double obj, int iwork_len,
                               int caller_code) {
  *found = 0;
  try {
    bnb_view v;
    if (!build_view(v, bnb)) return 0;
    return heur_try_round_int_solution(&v.h, x, found, dwork, iwork, dwork_len, obj, iwork_len,
                                       caller_code);
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

int bnb_round_relaxation(bnbdata *bnb, const double *x, const double *, double obj,
                         const int *list, int nlist, int max_hard, int caller_code, int *found) {
  *found = 0;
  try {
    const int n = bnb->lp.n, m = bnb->lp.m;
    const int dlen = 4 * n + 2 * m + 16;
    const int ilen = 2 * bnb->ip.nint + 2 * m + 4 * n + 6 * nlist + 16;
    std::vector<double> dwork(static_cast<size_t>(dlen));
    std::vector<int> iwork(static_cast<size_t>(ilen));
    // The relaxation's own slacks are recomputed over the working rows.
    return bnb_try_round_solution(bnb, x, nullptr, 0, nlist, 0, obj, 0, list, found, iwork.data(),
                                  dwork.data(), ilen, dlen, max_hard, caller_code);
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

int bnb_improve_incumbent(bnbdata *bnb, int caller_code, int *found) {
  *found = 0;
  if (!bnb->inc_x) return 0;
  try {
    const int n = bnb->lp.n, m = bnb->lp.m;
    const int dlen = 4 * n + 2 * m + 16, ilen = 2 * bnb->ip.nint + 2 * m + 4 * n + 16;
    std::vector<double> x(bnb->inc_x, bnb->inc_x + n), dwork(static_cast<size_t>(dlen));
    std::vector<int> iwork(static_cast<size_t>(ilen));
    return bnb_try_round_int_solution(bnb, x.data(), found, dwork.data(), iwork.data(), dlen,
                                      bnb->best_obj, ilen, caller_code);
  } catch (const std::bad_alloc &) {
    return 0;
  }
}
