// Least-squares repair of a correlation matrix that is not positive
// semidefinite, and the nearest positive semidefinite form of one quadratic
// block of a model.
//
// The repair writes a small nonlinear model in instruction-list form: the
// upper triangle X of the repaired matrix, with unit diagonal, is as close as
// possible to the given matrix M in the sum of squares, subject to X = U'U
// for an upper triangular U, which makes X positive semidefinite. The
// library's own optimize entry solves it; the repaired matrix is then shifted
// a little off the boundary of the cone (diagonal up, or off-diagonals
// towards zero) so that its Cholesky factor exists. The temporary model lives
// for one call and the caller's matrix is only read.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "env/env.h"
#include "foundation/lmat.h"
#include "funcs/correlation.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr double kDefaultShift = 1e-6;          // default of ZQ_DPARAM_SAMP_CDSINC
constexpr double kInfiniteBound = 1e30;         // the library's infinity for bounds
constexpr double kSparseDropTol = 0x1p-52;      // repaired sparse entries kept above this
constexpr int kNcmAltp = 4;                     // alternating projections bit of the mask
constexpr int kNcmLeastSquares = 16;            // least-squares model bit of the mask
constexpr int kDefaultMethods = 5;              // default of ZQ_IPARAM_SAMP_NCM_METHOD
constexpr int kNearestPsdDefaultStorage = 1;    // storage when the parameter cannot be read
constexpr int kRepairPrintLevel = 2;            // print level of the least-squares solve

// Definiteness statuses of a factorisation that the repair accepts.
bool accepted(int status) { return status == 2 || status == 4; }

// Statuses of the least-squares solve whose point is used.
bool usable_status(int status) {
  return status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL ||
         status == ZQ_STATUS_FEASIBLE || status == ZQ_STATUS_LOCAL_OPTIMAL;
}

double shift_of(ZQenv *env) {
  double d = kDefaultShift;
  if (env && env_get_dou_param(env, ZQ_DPARAM_SAMP_CDSINC, &d) != 0) d = kDefaultShift;
  return d;
}

// Position of the pair j <= k in the packed upper triangle.
int pair_pos(int j, int k) { return j + k * (k + 1) / 2; }

// The storage kinds this repair reads: dense, packed, sparse by vectors.
bool known_kind(const lmat &M) {
  return M.maxnnz == LMAT_DENSE_FULL || M.maxnnz == LMAT_DENSE_PACKED || M.maxnnz >= 0;
}

bool has_empty_vector(const lmat &M) {
  if (M.maxnnz < 0) return false;
  for (int j = 0; j < M.nvec; ++j)
    if (M.starts[j + 1] <= M.starts[j]) return true;
  return false;
}

// M in full symmetric form, from any of the three storage kinds.
void to_dense(const lmat &M, FuncsDenseSym *out) {
  const int n = M.nvec;
  out->resize(n);
  if (M.maxnnz == LMAT_DENSE_FULL) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) out->at(i, j) = M.values[static_cast<size_t>(j) * n + i];
    return;
  }
  if (M.maxnnz == LMAT_DENSE_PACKED) {
    for (int r = 0; r < n; ++r)
      for (int c = 0; c <= r; ++c)
        out->at(r, c) = out->at(c, r) = M.values[static_cast<size_t>(r) * (r + 1) / 2 + c];
    return;
  }
  for (int j = 0; j < n; ++j)
    for (int q = M.starts[j]; q < M.starts[j + 1]; ++q) {
      const int i = M.indices[q];
      if (i >= 0 && i < n) out->at(i, j) = out->at(j, i) = M.values[q];
    }
}

// A dense (-1) or packed (-2) lmat of A, plus `diag` on the diagonal.
lmat *dense_lmat(const FuncsDenseSym &A, int kind, double diag) {
  const int n = A.n;
  lmat *L = lmat_make(n, n, kind);
  if (!L) return nullptr;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double v = A.at(i, j) + (i == j ? diag : 0.0);
      if (kind == LMAT_DENSE_FULL)
        L->values[static_cast<size_t>(j) * n + i] = v;
      else if (i >= j)
        L->values[static_cast<size_t>(i) * (i + 1) / 2 + j] = v;
    }
  return L;
}

// The sparse repaired matrix: entries above the drop tolerance, the
// off-diagonal ones moved towards zero by d, the unit diagonal kept.
lmat *sparse_lmat(const FuncsDenseSym &A, double d) {
  const int n = A.n;
  lmat *L = lmat_make(n, n, n * (n + 1) / 2);
  if (!L) return nullptr;
  int e = 0;
  for (int j = 0; j < n; ++j) {
    L->starts[j] = e;
    for (int i = j; i < n; ++i) {
      const double x = A.at(i, j);
      if (!(std::fabs(x) > kSparseDropTol)) continue;
      L->indices[e] = i;
      L->values[e++] = i == j ? x : (x > 0 ? x - d : x + d);
    }
  }
  L->starts[n] = e;
  return L;
}

// The instruction lists of the least-squares model over n vectors.
struct LsqLists {
  int n = 0, m = 0;  // order, pairs j <= k
  std::vector<int> code, objbeg, objlen, conbeg, conlen;
  std::vector<double> nums, start, lb, ub;
  std::string contypes, vartypes;
};

// X(j, k) in the code: the variable off the diagonal, the number 1 on it.
// The diagonal variables stay in the model, fixed at 1, but no row reads
// them: the local solver's refinement passes have been seen to move fixed
// variables that rows read (to 1.16 on the three-variable target), which
// gave an objective below the true minimum and a matrix that is no
// correlation matrix.
void push_x(LsqLists &L, int j, int k) {
  if (j == k)
    L.code.insert(L.code.end(), {EP_PUSH_NUM, L.m + 1});
  else
    L.code.insert(L.code.end(), {EP_PUSH_VAR, pair_pos(j, k)});
}

void write_objective(LsqLists &L) {
  const int zero = L.m, two = L.m + 2;
  L.objbeg.push_back(0);
  L.code.insert(L.code.end(), {EP_PUSH_NUM, zero});
  for (int j = 0; j < L.n; ++j)
    for (int k = j; k < L.n; ++k) {
      const int p = pair_pos(j, k);
      L.code.insert(L.code.end(), {EP_PUSH_NUM, p});
      push_x(L, j, k);
      L.code.insert(L.code.end(), {EP_MINUS, EP_PUSH_NUM, two, EP_POWER, EP_PLUS});
    }
  L.objlen.push_back(static_cast<int>(L.code.size()));
}

// X(j, k) - sum over i <= j of U(i, j) U(i, k) = 0 for every pair.
void write_rows(LsqLists &L) {
  for (int j = 0; j < L.n; ++j)
    for (int k = j; k < L.n; ++k) {
      const int begin = static_cast<int>(L.code.size());
      L.conbeg.push_back(begin);
      push_x(L, j, k);
      for (int i = 0; i <= j; ++i)
        L.code.insert(L.code.end(), {EP_PUSH_VAR, L.m + pair_pos(i, j), EP_PUSH_VAR,
                                     L.m + pair_pos(i, k), EP_MULTIPLY, EP_MINUS});
      L.conlen.push_back(static_cast<int>(L.code.size()) - begin);
      L.contypes += 'E';
    }
}

// Starting point of U: the upper factor of (1 - t) M + t I for the smallest
// step t of a tenth whose factorisation is accepted (t = 1 gives I), so
// that the start is feasible for the rows' X = U'U apart from X's own
// start. Started at M's own entries, as X is, U leaves the local solver
// stalled infeasible even on three variables with 0.9, 0.9 and -0.9.
void start_factor(const FuncsDenseSym &M, LsqLists &L) {
  constexpr int kSteps = 10;
  FuncsDenseSym A = M;
  FuncsCorrFactor C;
  for (int s = 1; s <= kSteps; ++s) {
    const double t = static_cast<double>(s) / kSteps;
    const bool last = s == kSteps;  // the identity itself, whatever M holds
    for (int i = 0; i < L.n; ++i)
      for (int j = 0; j < L.n; ++j)
        A.at(i, j) = (last ? 0.0 : (1 - t) * M.at(i, j)) + (i == j ? t : 0.0);
    int status = 0;
    if (funcs_factor_cholesky(A, &C, &status) == 0 && accepted(status)) break;
  }
  for (int j = 0; j < L.n; ++j)
    for (int k = j; k < L.n; ++k)  // U(j, k) = C(k, j)
      L.start[L.m + pair_pos(j, k)] = C.c[static_cast<size_t>(j) * L.n + k];
}

void build_lists(const FuncsDenseSym &M, LsqLists &L) {
  L.n = M.n;
  L.m = M.n * (M.n + 1) / 2;
  L.nums.assign(L.m, 0.0);
  for (int j = 0; j < L.n; ++j)
    for (int k = j; k < L.n; ++k) L.nums[pair_pos(j, k)] = M.at(j, k);
  L.nums.insert(L.nums.end(), {0.0, 1.0, 2.0});
  L.start.assign(2 * L.m, 0.0);
  L.lb.assign(2 * L.m, -kInfiniteBound);
  L.ub.assign(2 * L.m, kInfiniteBound);
  // X starts at M; U starts at the factor of a correlation matrix near M
  // (see start_factor), so that U'U is positive definite from the start.
  for (int p = 0; p < L.m; ++p) L.start[p] = L.nums[p];
  start_factor(M, L);
  L.vartypes.assign(2 * L.m, 'C');
  write_objective(L);
  write_rows(L);
}

int load_and_solve(ZQmodel *model, LsqLists &L) {
  const int sense = 1;
  if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_LINEARZ, 1)) return rc;
  if (int rc = ZQloadInstruct(model, static_cast<int>(L.conbeg.size()), 1, 2 * L.m,
                              static_cast<int>(L.nums.size()), &sense, L.contypes.c_str(),
                              L.vartypes.c_str(), L.code.data(), static_cast<int>(L.code.size()),
                              nullptr, L.nums.data(), L.start.data(), L.objbeg.data(),
                              L.objlen.data(), L.conbeg.data(), L.conlen.data(), L.lb.data(),
                              L.ub.data()))
    return rc;
  if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, kRepairPrintLevel))
    return rc;
  int status = 0;
  if (int rc = ZQoptimize(model, 0, &status)) return rc;
  return usable_status(status) ? 0 : ZQERR_NUMERIC_INSTABILITY;
}

// Solves the least-squares model of M; X receives the repaired matrix with
// its unit diagonal. The temporary model is deleted on every path.
int nearest_by_least_squares(ZQenv *env, const FuncsDenseSym &M, FuncsDenseSym *X) {
  int rc = 0;
  ZQmodel *model = ZQcreateModel(env, &rc);
  if (!model) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  try {
    LsqLists L;
    build_lists(M, L);
    rc = load_and_solve(model, L);
    std::vector<double> point(2 * L.m);
    if (!rc) rc = ZQgetPrimalSolution(model, point.data());
    if (!rc) {
      X->resize(L.n);
      for (int j = 0; j < L.n; ++j)
        for (int k = j; k < L.n; ++k) X->at(j, k) = X->at(k, j) = point[pair_pos(j, k)];
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  ZQdeleteModel(&model);
  return rc;
}

// Factors A into F: 0 when accepted, 2018 when not.
int factor_accepted(const FuncsDenseSym &A, FuncsCorrFactor *F) {
  int status = 0;
  if (int rc = funcs_factor_cholesky(A, F, &status)) return rc;
  return accepted(status) ? 0 : ZQERR_NOT_CONVEX;
}

int refused(ZQenv *env, int code, const char *why) {
  if (env) env_log_host(env, "\nNearest correlation repair: %s", why);
  return env ? env_log_error(env, code) : code;
}

}  // namespace

int funcs_solve_mininorm_psd(ZQenv *env, FuncsCorrFactor *F, const FuncsDenseSym &M,
                             FuncsDenseSym *repaired) {
  try {
    FuncsDenseSym X;
    if (int rc = nearest_by_least_squares(env, M, &X)) return rc;
    const double d = shift_of(env);
    for (int i = 0; i < X.n; ++i) X.at(i, i) += d;
    const int rc = factor_accepted(X, F);
    if (!rc && repaired) *repaired = X;
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQI_solve_mininorm_psd(ZQenv *env, FuncsCorrFactor *F, const lmat *M, lmat **repaired) {
  if (!M || !F) return refused(env, ZQERR_ILLEGAL_NULL_POINTER, "no matrix or factor given");
  if (!known_kind(*M)) return refused(env, ZQERR_ERROR_IN_INPUT, "unknown storage kind");
  if (has_empty_vector(*M))
    return refused(env, ZQERR_BAD_COLUMN_LENGTHS, "the sparse matrix has an empty vector");
  try {
    FuncsDenseSym A, X;
    to_dense(*M, &A);
    if (int rc = nearest_by_least_squares(env, A, &X)) return rc;
    const double d = shift_of(env);
    lmat *R = M->maxnnz < 0 ? dense_lmat(X, M->maxnnz, d) : sparse_lmat(X, d);
    if (!R) return ZQERR_OUT_OF_MEMORY;
    FuncsDenseSym Rd;
    to_dense(*R, &Rd);
    const int rc = factor_accepted(Rd, F);
    if (!rc && repaired)
      *repaired = R;
    else
      lmat_destroy(&R);
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int funcs_repair_correlation(ZQenv *env, const FuncsDenseSym &M, FuncsCorrFactor *F,
                             FuncsDenseSym *repaired) {
  int methods = kDefaultMethods;
  if (env && env_get_int_param(env, ZQ_IPARAM_SAMP_NCM_METHOD, &methods) != 0)
    methods = kDefaultMethods;
  int rc = ZQERR_NOT_CONVEX;
  if (methods & kNcmAltp) rc = ZQI_solve_ncm_altp(env, F, M, repaired);
  if (rc == ZQERR_NOT_CONVEX && (methods & kNcmLeastSquares))
    rc = funcs_solve_mininorm_psd(env, F, M, repaired);
  return rc;
}

namespace {

// The repair order over an lmat: the projections hand out a dense matrix,
// the least-squares model one in M's storage kind.
int repair_lmat(ZQenv *env, const lmat &M, int methods, FuncsCorrFactor *F, lmat **repaired) {
  int rc = ZQERR_NOT_CONVEX;
  if (methods & kNcmAltp) {
    FuncsDenseSym A, Y;
    to_dense(M, &A);
    rc = ZQI_solve_ncm_altp(env, F, A, &Y);
    if (!rc) {
      *repaired = dense_lmat(Y, LMAT_DENSE_FULL, 0.0);
      return *repaired ? 0 : ZQERR_OUT_OF_MEMORY;
    }
  }
  if (rc == ZQERR_NOT_CONVEX && (methods & kNcmLeastSquares))
    rc = ZQI_solve_mininorm_psd(env, F, &M, repaired);
  return rc;
}

// The terms of one row as (larger column, smaller column, value) triplets,
// sorted by column then row.
struct Triplets {
  std::vector<int> rows, cols;
  std::vector<double> vals;
};

int row_triplets(const ZQmodel *model, int row, Triplets *t) {
  const int blk = row + 1 >= 0 && row + 1 < model->qc_rowmap_len && model->qc_rowmap
                      ? model->qc_rowmap[row + 1] - 1
                      : -1;
  if (blk < 0 || blk >= model->nqcrows) return ZQERR_ROW_HAS_NO_QUADRATIC;
  struct term {
    int r, c;
    double v;
  };
  std::vector<term> terms;
  for (int p = model->qc_beg[blk]; p < model->qc_beg[blk] + model->qc_cnt[blk]; ++p) {
    if (model->qc_entry_row[p] != row) continue;
    const int a = model->qc_col1[p], b = model->qc_col2[p];
    terms.push_back({std::max(a, b), std::min(a, b), model->qc_val[p]});
  }
  if (terms.empty()) return ZQERR_ROW_HAS_NO_QUADRATIC;
  std::stable_sort(terms.begin(), terms.end(), [](const term &x, const term &y) {
    return x.c != y.c ? x.c < y.c : x.r < y.r;
  });
  for (const term &e : terms)
    t->rows.push_back(e.r), t->cols.push_back(e.c), t->vals.push_back(e.v);
  return 0;
}

int nearest_psd(ZQmodel *model, int row, lmat **out) {
  if (model->nqc_nnz <= 0 || !model->qc_val)
    return model_fail(model, ZQERR_QUADRATIC_DATA_NOT_LOADED);
  if (!model->qc_entry_row) return model_fail(model, ZQERR_INTERNAL_ERROR);
  Triplets t;
  if (int rc = row_triplets(model, row, &t)) return model_fail(model, rc);
  int storage = kNearestPsdDefaultStorage, methods = kDefaultMethods;
  if (env_get_int_param(model->env, ZQ_IPARAM_SAMP_NCM_DSTORAGE, &storage) != 0)
    storage = kNearestPsdDefaultStorage;
  if (env_get_int_param(model->env, ZQ_IPARAM_SAMP_NCM_METHOD, &methods) != 0)
    methods = kDefaultMethods;
  lmat *Q = nullptr;
  int rc = ZQI_loadTargetCorr2Mat(model->nvars, t.vals.data(), t.rows.data(), t.cols.data(),
                                  static_cast<int>(t.vals.size()), &Q, storage);
  if (!rc) {
    FuncsDenseSym A;
    FuncsCorrFactor F;
    to_dense(*Q, &A);
    rc = factor_accepted(A, &F);
    if (rc == ZQERR_NOT_CONVEX) rc = repair_lmat(model->env, *Q, methods, &F, out);
  }
  lmat_destroy(&Q);
  return rc;
}

}  // namespace

lmat *ZQI_GetNearestPSD(ZQmodel *model, int row, int *err) {
  int rc = ZQERR_ILLEGAL_NULL_POINTER;
  lmat *repaired = nullptr;
  if (model) {
    int plevel = 0;
    model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &plevel);
    if (plevel > 1) ZQlogmod(model, 1, "\nComputing nearest PSD for resident Q matrix");
    try {
      rc = nearest_psd(model, row, &repaired);
    } catch (const std::bad_alloc &) {
      rc = ZQERR_OUT_OF_MEMORY;
    }
  }
  if (rc) lmat_destroy(&repaired);
  if (err) *err = rc;
  return repaired;
}
