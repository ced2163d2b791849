// Cost edits written into a resident work record.
//
// The feasibility pump changes only the objective between its projections.
// Rebuilding the work record for each of them (computational form, scaling,
// factorisation) costs more than the primal pivots the next projection
// needs from the basis in place. When the record can take the new costs as
// they stand, they are written into it here in its own space (the sign of a
// maximisation, the sign of a column stored negated, the column factor and
// the objective factor of the scaling); the basis and its factors stay, and
// the methods' attached record is renewed (keeping its columns) so that it
// takes the new costs. Whenever the record carries the objective in a form
// this cannot update exactly (as a row, perturbed or shifted costs, a cost
// hook of the basis polishing, no basis) nothing is written and the caller
// rebuilds as before.
#include <cmath>

#include "model/model.h"
#include "simplex/glp.h"

namespace {

bool record_takes_cost_edits(const glp *g) {
  const ZQmodel *model = g->model;
  if (!model || g->m < model->ncons || g->n != model->nvars) return false;
  if (g->state & (GLP_STATE_OBJROW | GLP_STATE_SIFTING | GLP_STATE_POLISH)) return false;
  if (g->nobasis || g->nshift || g->ndshift || g->objrowon || g->objrow || g->per) return false;
  if (g->objhook || g->dynobjmode > 0 || g->objv_x) return false;
  return g->objv && g->cflip && g->cbas && g->rbas;
}

double column_factor(const glp *g, int j) { return g->scale && g->cscal ? g->cscal[j] : 1.0; }

}  // namespace

int spx_record_set_costs(glp *g, int n, const int *cols, const double *vals, double objconst) {
  if (!g || n < 0 || (n > 0 && (!cols || !vals))) return 1;
  if (!record_takes_cost_edits(g)) return 1;
  for (int t = 0; t < n; ++t)
    if (cols[t] < 0 || cols[t] >= g->n || !std::isfinite(vals[t])) return 1;
  const double sense = g->objsense == -1 ? -1.0 : 1.0;
  const double factor = g->oscal > 0 ? g->oscal : 1.0;
  for (int t = 0; t < n; ++t) {
    const int j = cols[t];
    double v = sense * vals[t] * column_factor(g, j) * factor;
    if (g->cflip[j]) v = -v;
    g->objv[j] = v;
    if (g->objv_bak) g->objv_bak[j] = v;
  }
  g->objconst = g->objconst0 = sense * objconst;
  // The attached record takes the new costs on its next run; a run stopped
  // at its iteration limit does not continue on the changed problem.
  if (g->solver) g->solver_renew = 1;
  g->services_nfact = -1;
  if (g->xstat == XSTAT_ITRLIM) g->xstat = XSTAT_CONT;
  return 0;
}
