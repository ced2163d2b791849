// The step stage of the rounded bound tightening is not built yet
// (stand-in: step_stage): it changes nothing, so the sweep goes on as if
// its tests had failed.
#include "mip/presolve/mip_round_bounds.h"

namespace rbt {

int step_stage(rbt_ctx &, int, const col_scan &) { return 0; }

}  // namespace rbt
