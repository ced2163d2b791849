// Access to the equivalents and to scenario models (see scenario_models.cpp).
#pragma once

#include <vector>

#include "stoch/spdata.h"

// The default sample sizes of each stage when an exact equivalent has too
// many scenarios: 0, 2377 both defaults set, 2009 neither set.
int sp_default_sample_sizes(SPData *d, std::vector<int> &sizes);
int ZOV_getScenarioName(SPData *data, int scenario, char *name);
int ZOV_compareWSstatsAscending(const void *a, const void *b);
int ZOV_compareWSstatsDescending(const void *a, const void *b);
