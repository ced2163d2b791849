// Small services of the presolve kernel: pass status to error code and the
// two conflict-graph operations the reductions use (vertex removal and the
// raw adjacency chains). They move to the conflict graph's own source once
// that lands; until then the kernel keeps these two here.
#include "presolve/presolve_data.h"
#include "tarvo.h"

int presolve_pass_status_error(int status) {
  switch (status) {
    case PRESOLVE_PASS_NOMEM:
      return ZQERR_OUT_OF_MEMORY;
    case PRESOLVE_PASS_INTERRUPT:
      return ZQERR_USER_INTERRUPT;
    case PRESOLVE_PASS_TIMELIMIT:
      return ZQERR_TIME_LIMIT;
    default:
      return 0;
  }
}

namespace {

// Unlinks every edge of literal lit, and the mirrored edges that point at it.
void cgraph_drop_literal(cgraph *g, int lit) {
  for (int s = g->head[lit]; s >= 0; s = g->next[s]) {
    const int other = g->target[s];
    int *link = &g->head[other];
    while (*link >= 0) {
      if (g->target[*link] == lit)
        *link = g->next[*link];
      else
        link = &g->next[*link];
    }
  }
  g->head[lit] = -1;
}

}  // namespace

void cgraph_delete_vertex(cgraph *g, int j, int both) {
  if (!g || !g->head || j < 0 || j >= g->n) return;
  cgraph_drop_literal(g, j);
  if (both) cgraph_drop_literal(g, j + g->n);
}

void cgraph_get_prt_adj_edges(cgraph *g, int lit, int *first, int **next, int **target) {
  *first = (g && g->head) ? g->head[lit] : -1;
  *next = g ? g->next : nullptr;
  *target = g ? g->target : nullptr;
}
