// A basis loaded into a resident work record.
//
// A tree search takes a node from its pool and loads the basis stored with
// it before the re-solve. Dropping the work record for that load would cost
// a new computational form, a new scaling and a new attached methods'
// record at every such node, only to install the same statuses into it.
// When the record can take the statuses as they stand (the same columns and
// rows, no state that belongs to a run in progress), they are installed
// here as a record built anew would install them from the solution block,
// the basis is factorised and the values recomputed, and the methods'
// attached record starts its next run afresh. The record keeps its scaling
// (which a record built at this node would compute from the node's bounds).
// Nothing is kept when the statuses do not give a basis the record can
// factorise: the caller then drops the record as before.
#include "model/model.h"
#include "simplex/glp.h"

namespace {

// Whether the record describes ncols columns and nrows rows one to one and
// holds no state of a run that the new basis would contradict.
bool record_takes_basis(const glp *g, int nrows, int ncols) {
  if (!g->model || g->m != nrows || g->n != ncols || g->m < 1) return false;
  if (g->state & (GLP_STATE_OBJROW | GLP_STATE_SIFTING | GLP_STATE_POLISH)) return false;
  if (g->addlb || g->nshift || g->ndshift || g->objrowon) return false;
  return g->clb && g->cub && g->cbas && g->cflip && g->x && g->xbar && g->rbas;
}

}  // namespace

int spx_record_load_basis(glp *g, const int *cbas, const int *rbas, int nrows, int ncols) {
  if (!g || !cbas || !rbas || !record_takes_basis(g, nrows, ncols)) return 1;
  int nb = 0;
  if (zqi_load_basis(g, rbas, nrows, cbas, ncols, &nb) != 0 || nb != g->m) return 1;
  g->wfact = WFACT_INIT;
  if (spx_factor(g) != 0) return 1;
  g->wfact = WFACT_NO;
  g->nobasis = 0;
  g->recompute = 0;
  zqi_calc_primal(g, g->x, 0, &g->npinf);
  // The record holds no solution of this basis yet: the next solve runs.
  g->xstat = XSTAT_CONT;
  g->tstart = lt_get_realtime();
  if (g->solver) g->solver_renew = 1;
  g->services_nfact = -1;
  return 0;
}
