// Transfer-variable improvement (placeholder until it lands): moves nothing.
#include "mip/heur/heur.h"

void improve_transfer_variables(heur_ctx *, double *, double *, double *, double) {}
