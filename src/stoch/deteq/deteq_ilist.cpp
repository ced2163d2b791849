// The scenario-wise equivalent of an instruction-list core.
#include "stoch/deteq/deteq.h"
#include "tarvo.h"

int sp_build_explicit_ilist(SPData *, ZQmodel *) { return ZQERR_NOT_SUPPORTED; }
