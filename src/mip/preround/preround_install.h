// Installing a point of the presolve rounding: the checks every point
// passes, the model-mode install into the MIP solution block and the
// buffer-mode hand-over to a caller.
#pragma once

#include "mip/preround/preround.h"

// objconst + c x.
double round_objective(const round_ctx &c);
// Recomputes resid from x; *viol is the largest row violation. False when
// x leaves a bound by more than feastol or an integer column is not integral.
bool round_point_checked(const round_ctx &c, double *viol);
// Model mode: 0, 2017 or 2023; *installed 1 when the point became the incumbent.
int install_mip_sol(const round_ctx &c, const mip_round_call *call, int *installed);
// Buffer mode: 0; out->found 1 when the point was delivered.
int install_mip_sol_external(const round_ctx &c, const mip_round_call *call, mip_round_buffer *out);
