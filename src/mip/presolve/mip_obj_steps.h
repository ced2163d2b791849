// Two presolve steps that read the objective. Neither records anything for
// postsolve: the bound fixings are ordinary bound changes, and the shifted
// objective takes the same value at every feasible point.
//  - mip_pre_obj_bound_tightening: for a model whose only nonlinear part is
//    a quadratic objective, fixes a column at the bound the objective
//    prefers over the whole box when each of its rows is an inequality the
//    move only loosens.
//  - check_gub_in_obj: in an "exactly one literal" row whose members sit in
//    no other such row, the cost of every literal may be lowered by a common
//    amount moved into the constant; large costs are cut down so. A row
//    whose literals all cost the same has its costs moved out whole first.
#pragma once

#include "mip/presolve/presolve_data.h"

struct ZQmodel;

// Quadratic objective terms as the step reads them: q * x_i * x_k.
struct obj_qterm {
  int i;
  int k;
  double q;
};

// Integer columns fixed (0 when the step does not apply). Reads the
// objective's quadratic terms from the model; *err is 2001 when they could
// not be read into memory, else 0.
int mip_pre_obj_bound_tightening(predata *pd, ZQmodel *model, int *err);
// The same on terms given by the caller (nqc: the model's quadratic
// entries, all of them in the objective when it equals terms.size()).
int obj_bound_tighten_terms(predata *pd, const obj_qterm *terms, int nterms, int nqc);

// 1 when the objective was changed (costs and constant), else 0.
int check_gub_in_obj(predata *pd);
