// The rounding method that later work brings: the one-GUB program. Until it
// is built it answers "nothing found" and changes nothing, so the dispatcher
// goes on with its general path exactly as when the method fails.
#include "mip/heur/heur.h"

int bnb_try_get_mip_sol_onegub_round_prg(heur_ctx *, int *, int *) { return 0; }
