// Search data a reduced model inherits from its loaded model (see
// mip_red_starts.cpp).
#pragma once

#include <vector>

#include "presolve/poststack.h"

struct ZQmodel;

// Loads into child the loaded model's priorities (cols: the working column
// of each reduced column), its MIP start and partial MIP start mapped
// forward through st (nslack: the working copy's slack columns), and its
// incumbent when the mapped point holds in child with the same objective.
// Starts that do not map are skipped. 0 or the loader's error code.
int mip_red_model_starts(ZQmodel *model, ZQmodel *child, const poststack *st,
                         const std::vector<int> &cols, int nslack);
