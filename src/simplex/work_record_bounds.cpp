// Column bound edits written into a resident work record.
//
// A tree search changes a few column bounds between re-solves and nothing
// else. Rebuilding the work record for each of those edits (computational
// form, scaling, factorisation) costs far more than the few dual pivots the
// re-solve then needs. When the record can take the new bounds as they
// stand, they are written into it here in its own space (scaled by the
// column factor), a nonbasic column follows its bound, the basic values are
// recomputed through the record's factors (the point they give is formed
// when read), and the next re-solve starts from the record's basis and
// scaling (the methods' attached record keeps its columns and starts its
// next run afresh). Whenever the record is in a state this cannot update
// exactly (a column stored negated or free, a bound turning infinite or
// finite, shifts in force, the objective kept as a row, no basis or factors
// out of date) nothing is written and the caller rebuilds as before.
#include <cmath>

#include "model/model.h"
#include "simplex/glp.h"

namespace {

// Whether the record as a whole describes the model's columns one to one
// and holds a basis a warm re-solve can start from. Its rows are the
// caller's to judge (a record may carry the cut pool's rows beyond the
// model's own).
bool record_takes_bound_edits(const glp *g) {
  const ZQmodel *model = g->model;
  if (!model || g->m < model->ncons || g->n != model->nvars) return false;
  if (g->state & (GLP_STATE_OBJROW | GLP_STATE_SIFTING | GLP_STATE_POLISH)) return false;
  if (g->nobasis || g->addlb || g->nshift || g->ndshift || g->objrowon) return false;
  // The basic values are brought to the new bounds through the record's
  // factors, which must belong to its basis as it stands.
  if (g->wfact != WFACT_NO || g->recompute || g->m < 1) return false;
  return g->clb && g->cub && g->clb0 && g->cub0 && g->cbas && g->cflag && g->cflip && g->x &&
         g->xbar && g->rbas && g->svec_a && g->svec_b;
}

// Whether column j's new bound can replace the old one in place: the column
// is stored as loaded (not negated, not free) and the bound keeps its kind
// (a lower bound stays finite, an upper bound stays finite or infinite).
bool column_takes_bound(const glp *g, int j, double v, bool lower) {
  if (j < 0 || j >= g->n) return false;
  if (g->cflip[j] || (g->cflag[j] & CFLAG_FREE)) return false;
  if (g->shift && g->shift[j] != 0) return false;
  const double inf = g->inf;
  if (lower) return v > -inf && v < inf && g->clb[j] > -inf;
  const bool was_finite = g->cub[j] < inf;
  const bool is_finite = v < inf;
  return was_finite == is_finite && v > -inf;
}

double column_factor(const glp *g, int j) {
  return g->scale && g->cscal ? g->cscal[j] : 1.0;
}

// Basis status of nonbasic column j after the bound moved: a column that was
// fixed sits at the end that did not move, as the model's own status does.
void follow_bound(glp *g, int j, bool was_fixed, bool lower) {
  int &st = g->cbas[j];
  if (st >= 0) return;
  if (was_fixed) st = lower ? -2 : -1;
}

// Value of column j as the basic values see it (zqi_calc_primal): a
// nonbasic column at its lower or upper bound, else none (basic, free or
// superbasic columns keep their values when a bound moves).
bool nonbasic_value(const glp *g, int j, double *v) {
  const int st = g->cbas[j];
  if (st == -1 || st == -4) return *v = g->clb[j], true;
  if (st == -2) return *v = g->cub[j], true;
  return false;
}

}  // namespace

int spx_record_set_bounds(glp *g, int n, const int *cols, const double *vals, bool lower) {
  if (!g || n < 0 || (n > 0 && (!cols || !vals))) return 1;
  if (!record_takes_bound_edits(g)) return 1;
  for (int t = 0; t < n; ++t) {
    const int j = cols[t];
    if (j < 0 || j >= g->n) return 1;
    const double v = lower ? std::fmax(vals[t], -g->inf) : std::fmin(vals[t], g->inf);
    if (!column_takes_bound(g, j, v, lower)) return 1;
  }
  bool moved = false;  // a nonbasic column's value moved with its bound
  for (int t = 0; t < n; ++t) {
    const int j = cols[t];
    const double v = lower ? std::fmax(vals[t], -g->inf) : std::fmin(vals[t], g->inf);
    const double s = std::fabs(v) < g->inf ? v / column_factor(g, j) : v;
    const bool was_fixed = g->clb[j] == g->cub[j];
    double &b = lower ? g->clb[j] : g->cub[j];
    double &b0 = lower ? g->clb0[j] : g->cub0[j];
    if (b == s && b0 == s) continue;
    double before = 0, after = 0;
    const bool was_at_bound = nonbasic_value(g, j, &before);
    b = s;
    b0 = s;
    follow_bound(g, j, was_fixed, lower);
    const bool at_bound = nonbasic_value(g, j, &after);
    if (was_at_bound != at_bound || before != after) moved = true;
  }
  // The basic values follow the new bounds (the tableau services and the
  // next run read them). They depend on the bounds only through the
  // nonbasic columns' values: when none moved (a basic column's bound, as
  // in a branching trial, or the bound a nonbasic column does not sit at)
  // they stand. The point in the model's space and the count of primal
  // infeasibilities are formed when they are read: a search mostly puts a
  // basis back or re-solves before anything reads them, and either forms
  // them anew. A run stopped at its iteration limit does not continue on
  // the edited problem: the next one starts anew.
  if (moved) zqi_calc_basic_values(g, 0, nullptr);
  g->x_due = 1;
  g->npinf_due = 1;
  // The methods' attached record keeps state of its last run that belongs
  // to the old bounds (superbasic values, bound shifts, saved bases, spent
  // cutoff): the next run renews it, keeping only its columns.
  if (g->solver) g->solver_renew = 1;
  g->services_nfact = -1;
  if (g->xstat == XSTAT_ITRLIM) g->xstat = XSTAT_CONT;
  return 0;
}

void spx_record_refresh_limits(glp *g) {
  const ZQmodel *model = g ? g->model : nullptr;
  if (!model || !model->SplexPam_) return;
  g->itrlim = run_lp_itrlmt(model);
  g->timlim = run_solver_timlmt(model);
  // The time limit counts from the start of this solve, as it does on a
  // record built for it.
  g->tstart = lt_get_realtime();
}
