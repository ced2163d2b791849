// The quadratic front end family: the record a model keeps of its last
// reformulation (the substitution list that maps a sub-model's point back,
// the union list of conic problems, the perspective mark), the
// reformulation entry and the mapping of points back to the model. Other
// folders include only this header.
#pragma once

struct ZQmodel;

// What a reformulation leaves on a model (one pointer from the model,
// created on first use, freed with it).
struct qp_state {
  // substitution list: row of each entry (-1 none) and the column it defines
  int qpsub;          // entries
  int *qpsub_row;     // [qpsub]
  int *qpsub_col;     // [qpsub]
  // union of conic problems: axis columns that may be negative
  int nunion;         // entries
  int *union_var;     // [nunion] column
  int *union_blk;     // [nunion] cone block index
  int persp_mark;     // 1 when a perspective cone rewrite was applied
};

// The model's record, created when `create` holds (null on allocation failure
// or when absent and not asked for).
qp_state *qp_state_of(ZQmodel *model, bool create);
void qp_state_free(ZQmodel *model);
// Replaces the substitution list (0 or 2001).
int qp_state_set_qpsub(ZQmodel *model, int n, const int *rows, const int *cols);
int qp_state_set_union(ZQmodel *model, int n, const int *vars, const int *blks);

// Reformulation classes.
enum {
  QP_CLASS_INFEASIBLE = -1,
  QP_CLASS_NONE = 0,
  QP_CLASS_LINEAR = 1,
  QP_CLASS_CONVEX = 2,
  QP_CLASS_CONIC = 3,
};

// Rewrites the quadratic model into a linear, convex-quadratic or conic
// sub-model; *cls receives the class; *sub the sub-model for classes 2, 3.
int gopquadsub(ZQmodel **sub, ZQmodel *model, int *cls);

// Completes x (and y when given) over the columns the substitution list
// eliminated.
int calculate_gop_qp_row_variable(ZQmodel *model, double *x, double *y);
int gop_qp_row_sol(ZQmodel *model, ZQmodel *submodel);

// Dual values of a model solved through a conic sub-model; a neutral hook
// until the global solve entry provides them (0, nothing written).
int qp_dual_solution_hook(ZQmodel *model);
