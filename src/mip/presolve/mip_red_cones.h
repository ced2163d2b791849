// The cones the reduced model carries (see mip_red_cones.cpp).
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

struct ZQmodel;

// Loads into child the cones of model that the cone checks kept, over the
// reduced columns (colmap: working column -> reduced column, -1 removed).
// 0 or the loader's error.
int load_red_cones(ZQmodel *model, ZQmodel *child, const predata *pd, const std::vector<int> &colmap);
