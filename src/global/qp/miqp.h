// The mixed-integer methods of the quadratic front end for sub-models with
// switched quadratic terms: PC (perspective cuts in an outer approximation
// loop) and PR (perspective cones with reduced models).
#pragma once

struct ZQmodel;

// Rows under construction for one ZQaddConstraints call (opaque).
struct cut_rows_view {
  void *impl;
};

int ZQoptimizeMIQP_PC(ZQmodel *model, ZQmodel *submodel, int *status);
int PC_setup_MILP(ZQmodel **master, ZQmodel *submodel, int *code);
void PC_add_cut(int x, int t, int z, cut_rows_view rows, double p);
int PC_add_QC_constraints(ZQmodel *submodel);
int PC_solve_MILP(ZQmodel *master, ZQmodel *submodel, int *code);
int PC_solve_QP(ZQmodel *submodel, const double *values, int *found);
int PC_setup_QP(ZQmodel **qp, ZQmodel *submodel, const double *values);
int PC_add_cuts_MILP(ZQmodel *master, ZQmodel *submodel);
