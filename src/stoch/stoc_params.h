// Model-side setting of stochastic parameters: the model's own block and,
// when the model has stochastic data, the data's block, so that the solvers
// reading the data see what the host set.
#pragma once

struct ZQmodel;

// 0, 2010 for a null model or value, 2024 for an id outside the stochastic
// sets or a value they refuse (every block then stays as it was).
int stoc_set_model_param(ZQmodel *model, int id, const void *value);
