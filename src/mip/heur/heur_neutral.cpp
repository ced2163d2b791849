// Rounding methods that later work brings: the set-partitioning and
// set-covering roundings, the one-GUB program, the penalty rounding of
// binaries, the GUB rounding with semi-free repair, the equality-GUB rounding
// and the class-driven kernels of columns of classes 6, 14, 15, 17-20, 23 and
// 24. Until they are built each answers "nothing found" and changes nothing,
// so the dispatcher goes on with its general path exactly as when the method
// fails.
#include "mip/heur/heur.h"

int bnb_try_get_mip_sol_onegub_round_prg(heur_ctx *, int *, int *) { return 0; }
int try_gub_semi_round(heur_ctx *, int *, int *, int) { return 0; }
int bnb_eq_gub_round_heu(heur_ctx *, const double *, int, int, int *, double *) { return 0; }
// The class kernels "ran" without leaving columns behind; the integrality
// check of the main path then refuses a point they would have rounded.
int round_3_vars(heur_ctx *, int *) { return 1; }
int round_4_vars(heur_ctx *, int *) { return 1; }
