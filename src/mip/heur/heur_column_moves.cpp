// Column moves with compensating switches (placeholder until it lands).
#include "mip/heur/heur.h"

int round_vars_all(heur_ctx *, double *, double *, double *, double) { return 0; }
int look_for_move_var_irow(int, int, int, heur_ctx *, double *, double *, double, double, double,
                           double, double *) {
  return 0;
}
