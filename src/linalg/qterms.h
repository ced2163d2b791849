// Convexity classification of quadratic blocks, the products with a block,
// and the ARPACK eigenvalue estimates of a symmetric or general operator.
#pragma once

struct ZQmodel;

// Types of a quadratic block.
enum {
  QTYPE_NONE = 0,
  QTYPE_INDEFINITE = 1,
  QTYPE_POSDEF = 2,
  QTYPE_NEGDEF = 3,
  QTYPE_POSSEMIDEF = 4,
  QTYPE_NEGSEMIDEF = 5
};

int zqi_map_xsf_type(int t);
// Classifies one block given as (first, second, value) entries of one
// triangle grouped by first index. marker: n+1 ints, zero on entry and on
// return. Returns 0 or a system error code; *type receives the class.
int zqi_classify_qblock(int nentries, const int *first, const int *second, const double *value,
                        int *marker, int *type);

// y = Q x for a block of entries (i, j, v), both triangles implied.
// iwork holds 4n ints; its third and fourth quarters are overwritten.
void cla_CalcQx(int nnz, const double *values, const int *first, const int *second, int n,
                const double *x, double *y, int *iwork);
// x' Q x with x read at offset + k.
void cla_CalcxQx(int nnz, const double *values, const int *first, const int *second, int n,
                 const double *x, double *result, int *iwork, int offset);

// y = Q x for quadratic block `block` of a model; 2077 without quadratic
// data, 2012 for a block out of range.
int zqi_calc_Qx(ZQmodel *model, int block, const double *x, double *y);

const char *zqi_qtype(int type);
const char *zqi_eigs_msg(int info);

// Operator y = Op x of order n for the eigen solvers.
typedef void (*linalg_op_fn)(void *data, const double *x, double *y);

// Extreme eigenvalues of a symmetric operator with ARPACK's Lanczos driver.
// Defaults and limits as for the exported eigenvalue functions; nconv
// receives the number of converged values. Returns 0, 2001, 2015, 2016
// (iteration limit) or 2024.
int linalg_sym_eigs(int n, linalg_op_fn op, void *data, const char *which, double *evals,
                    double *evecs, int nev, int ncv, double tol, int maxit, int trace, int *nconv);
// The same for a general (non-symmetric) operator with ARPACK's Arnoldi
// driver: eigenvalues re + i im, Ritz vectors (real parts) in evecs.
int linalg_gen_eigs(int n, linalg_op_fn op, void *data, const char *which, double *evals_re,
                    double *evals_im, double *evecs, int nev, int ncv, double tol, int maxit,
                    int trace, int *nconv);

// One quadratic block seen through its arrays, with the slot holding the
// diagonal shift in force (the last shift added, 0 when none).
struct linalg_qblock {
  int nnz;
  const int *first;
  const int *second;
  double *value;
  double *shift_slot;
};

// Adds x to every stored diagonal entry and records x in the slot; 2029 (and
// nothing changed) when a variable of the block has no stored diagonal entry,
// 2001 when the marker cannot be allocated. n: number of variables.
int linalg_qblock_add_shift(linalg_qblock *b, int n, double x);
// Takes the recorded shift back off the diagonal and clears the slot.
void linalg_qblock_reset_shift(linalg_qblock *b);
// Extreme eigenvalues of the block (order n) with the singularity recovery
// by small diagonal shifts; the block and its slot are as on entry whenever
// the call returns. Returns 0, 2001, 2015, 2016 or 2024.
// log (may be null) receives the recovery's progress texts.
typedef void (*linalg_log_fn)(void *data, const char *text);
int linalg_qblock_eigs(linalg_qblock *b, int n, const char *which, double *evals, double *evecs,
                       int nev, int ncv, double tol, int maxit, int trace, linalg_log_fn log,
                       void *log_data);

struct glp;
// y = B x for the resident simplex work record; 2010 for a null record.
int zqi_calc_Bx(const glp *w, const double *x, double *y);
// y = B x for a basis: column header[i] (entries colbeg/rowind/val) in
// position i, m rows.
void linalg_calc_Bx(int m, const int *header, const int *colbeg, const int *rowind,
                    const double *val, const double *x, double *y);
// Extreme eigenvalues of a (non-symmetric) basis matrix with the Arnoldi
// driver; real and imaginary parts.
int linalg_basis_eigs(int m, const int *header, const int *colbeg, const int *rowind,
                      const double *val, const char *which, double *evals_re, double *evals_im,
                      double *evecs, int nev, int ncv, double tol, int maxit, int trace);
