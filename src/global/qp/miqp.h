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

// ---------------------------------------------------------------------------
// Method PR: cuts added to the continuous perspective relaxation, carried
// into every reduced model built afterwards.
struct cPR_cut {
  int nterms;
  char sense;
  double rhs;
  double *coef;
  int *cols;
};
struct cPRCutList {
  int count;
  int capacity;
  cPR_cut *cuts;
};
int cPRCutList_alloc(cPRCutList **list, int capacity);
int cPRCutList_realloc(cPRCutList *list, int added, int terms);
void cPRCutList_free(cPRCutList **list);

// Reduced model of `model` with the listed binaries fixed by status
// (-1 at 0, 1 at 1): out status 3 when the fixings are proved infeasible
// (no model), 14 when built. values receives the fixed columns' values.
int MV_setup_RM(ZQmodel **rm, ZQmodel *model, int N, const int *ilist, const int *pstatus,
                double *values, int *colmap, int *revmap, const cPRCutList *cuts, int *out);

struct rm_log_ctx {
  double start;         // tic of the method's start
  double last;          // tic of the last progress line
  int msg;              // message flag
  int lines;            // lines written in this solve
  int stage;            // 2 model_RM1, 4 model_RM2 / model_RM4
  ZQmodel *model;       // the given model
};
int MV_RM_log(ZQmodel *rm, int location, void *ctx);

int ZQoptimizeMIQP_PR(ZQmodel *model, ZQmodel *submodel, int *status);
int MV_addcut_CPR(ZQmodel *relax, int N, int nfree, const int *ilist, const int *pstatus,
                  cPRCutList *list);
bool MV_check_optimality(int sense, double obj, double bound, double rtol, double atol);
