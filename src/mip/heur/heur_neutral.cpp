// Rounding methods that later work brings: the one-GUB program and the GUB
// rounding with semi-free repair. Until they are built each answers "nothing
// found" and changes nothing, so the dispatcher goes on with its general path
// exactly as when the method fails.
#include "mip/heur/heur.h"

int bnb_try_get_mip_sol_onegub_round_prg(heur_ctx *, int *, int *) { return 0; }
int try_gub_semi_round(heur_ctx *, int *, int *, int) { return 0; }
