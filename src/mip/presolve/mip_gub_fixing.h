// The GUB fixing pass and its stage in the pass loop; the family header
// mip_gub_fix.h declares them with every step of the pass.
#pragma once

#include "mip/presolve/mip_gub_fix.h"
