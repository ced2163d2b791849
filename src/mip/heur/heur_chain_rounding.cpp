// Chain rounding (placeholder until it lands): moves nothing.
#include "mip/heur/heur.h"

int bnb_chain_round(heur_ctx *, double *, double *, double *, int *, int *) { return 0; }
