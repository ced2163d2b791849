// The objective of a loaded model changed without dropping its resident
// simplex work record, for callers that change nothing but the objective
// between solves (the feasibility pump's projections): the next solve
// starts from the record's basis and factors. Not exported; the public
// ZQmodifyObjective keeps its own behaviour.
#pragma once

struct ZQmodel;

// Installs the costs vals on the columns cols and the objective constant.
// When the resident work record can take them in place it is kept;
// otherwise this is ZQmodifyObjective followed by ZQmodifyObjConstant.
// 0 or the error code of those calls (a refused call changes nothing).
int model_set_objective_in_place(ZQmodel *model, int n, const int *cols, const double *vals, double constant);
