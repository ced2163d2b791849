// The relay stubs that only forward: one per analytics function, generated
// from melvu_functions.txt. Each binds its entry point on first use through
// melvu_entry_point and calls it with every argument unchanged, or returns
// its result class's miss value.
#include "ext/analytics/melvu_relay.h"

namespace tarvo_melvu {
#include "melvu_stubs.inc"
}  // namespace tarvo_melvu
