// The exported analytics wrappers, generated from melvu_functions.txt: each
// calls its relay stub with every argument unchanged and returns its result.
// The public header's declarations are included, so a wrapper that differs
// from its declaration does not compile.
#include "ext/analytics/melvu_relay.h"
#include "tarvo/analytics.h"

#include "melvu_wrappers.inc"
