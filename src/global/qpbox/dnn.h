// The doubly-nonnegative bound of a box-constrained QP and the box search
// built on it. A QP whose variables are shifted to be non-negative is lifted
// to standard form (slacks for inequality or bound rows) and relaxed to a
// matrix problem over Y = (1, x)(1, x)^T: entrywise bounds, a positive
// semidefinite copy confined to the null space of the equality rows, exact
// binaries and complementarity pairs. An alternating-direction method solves
// it and returns Lagrangian bounds that are valid at every check.
//
// Matrices of order N are dense, symmetric and column-major: entry (i, j)
// sits at j * N + i; index 0 is the constant 1 and index i >= 1 the lifted
// variable i - 1.
#pragma once

struct ZQmodel;

// One box of the search over the shifted variables.
struct dnn_box {
  int nvars = 0;             // variables (the model's columns)
  int nineq = 0;             // model rows whose type is not 'E'
  int dual_dim = 0;          // order of the stored multiplier matrix, 0 none
  double *lower = nullptr;   // [nvars] shifted lower bounds, never negative
  double *upper = nullptr;   // [nvars] shifted upper bounds
  double *dual = nullptr;    // [dual_dim^2] multipliers of the last relaxation, or null
  double sigma = 1.0;        // penalty handed to the next relaxation
  double lb = -1e30;         // lower bound of the shifted objective over the box
};

// Open boxes in ascending order of lb behind an empty head node.
struct dnn_box_node {
  dnn_box box;
  dnn_box_node *next = nullptr;
};

// The shifted problem a bound works on; the arrays belong to the caller.
struct dnn_qp {
  int nvars = 0, nrows = 0;
  const double *c = nullptr;                 // [nvars] shifted linear objective
  int nq = 0;                                // objective quadratic terms
  const int *q1 = nullptr, *q2 = nullptr;    // [nq] term columns
  const double *qv = nullptr;                // [nq] term values
  const int *cbeg = nullptr, *clen = nullptr, *rind = nullptr;  // column-wise matrix
  const double *aval = nullptr;
  const double *b = nullptr;                 // [nrows] shifted right-hand sides
  const char *rtype = nullptr;               // [nrows] row types
  int nbin = 0;
  const int *bin = nullptr;                  // [nbin] binary columns
  int npair = 0;
  const int *pp = nullptr, *pq = nullptr;    // [npair] complementarity pairs
};

// Box life cycle.
int dnn_box_init(dnn_box *box, int nvars, int nineq, const double *width);
void dnn_box_destroy(dnn_box *box);
int dnn_box_insert(dnn_box_node *list, dnn_box *box, int column, double value);
bool dnn_box_pop(dnn_box_node *list, dnn_box *out);
int dnn_box_list_depth(const dnn_box_node *list);
void dnn_box_list_destroy(dnn_box_node *list);

// Bound of one box: status 1 open, 0 closed; branch -1 when none. Returns
// 0, 2029 (bad box or nothing to bound), 2001 or 2015.
int QP_lowerbnd(ZQmodel *model, const dnn_qp &qp, double incumbent, dnn_box *box, double *lb,
                double *x, int *branch, int *status);

// The alternating-direction method: -1 null space failed, -2 projection
// failed, -3 memory, 0 pruned, 1 stalled, 2 converged, 3 iteration limit.
// `log` (may be null) receives the check lines.
int optdnn(int d, const double *M, int mrows, const double *A, const double *b, const int *bin,
           double cutoff, const double *lo, const double *hi, const int *comp, double *Y,
           double *S, double *Z, double *sigma, double *LB, int *iter, ZQmodel *log);
double optdnn_subprob_Y(int N, const double *W, const double *lo, const double *hi, const int *bin,
                        const int *comp, double sigma, double *Y);
void onedim(double c, double e, double lo, double hi, double *t, double *val, double *slope);
int optdnn_subprob_Z(int N, int k, const double *W, const double *V, double *Z);
int positive_eigen_value_decomposition(int n, char uplo, double *A, int *count, double *w, double *z);
int null_space(int m, int N, const double *B, int *k, double *V);
double Frobenius_norm(int rows, int cols, const double *v);
int calculate_rel_change(int n, const double *v, double tol);

// The box branch and bound with the DNN bound; status (may be null) gets the
// final search status.
int ZQsolveGOP_boxQP(ZQmodel *model, int *status);
