// Basis services on a solved model: refactorising the final basis, single
// basis exchanges, and solves with the basis matrix (FTRAN) and its
// transpose (BTRAN) in the model's unscaled space.
//
// The services work on the model's resident simplex work record. When the
// last solve left none (the LP driver releases its own record), one is
// built from the basis in the LP solution block and factorised, and stays
// with the model until a change of the model releases it. A build that
// fails (a basis the record cannot factorise) is remembered with the
// statuses it was made from: while the model holds no record and its
// solution block stays as it was, the same question fails at once instead
// of building and factorising the record again (a branching pass asks once
// per candidate). Likewise a record the services built stands for the
// statuses it was built from while nothing has run on it or edited it,
// also when the build had to repair them (a block with one basic entry too
// many or too few gives a record whose basis differs from it).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "model/basis_services.h"
#include "model/external_solver.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

bool has_sol_basis(const ZQmodel *model) {
  const ZQsol *s = model->sol;
  return s && s->cbas && (s->rbas || model->ncons == 0) && s->basic_status != 13;
}

// The solution block holds a basis of the model's columns and rows.
bool usable_sol_basis(const ZQmodel *model) {
  return has_sol_basis(model) && model->sol->ncols == model->nvars &&
         model->sol->nrows >= model->ncons;
}

int exit_status_of(const ZQsol *s) {
  switch (s->model_status) {
    case 1:
    case 2:
      return XSTAT_OPT;
    case 3:
      return XSTAT_INFEAS;
    case 4:
      return XSTAT_UNBND;
    default:
      return XSTAT_NUMERR;  // 4: a valid basis with an undecided outcome
  }
}

bool solvable(const glp *g) { return g->xstat >= 2 && g->xstat <= 5; }

// Reads an LU result into a dense array.
void to_dense(const svec *v, int m, double *out) {
  if (v->nnz < 0) {
    for (int i = 0; i < m; ++i) out[i] = v->val[i];
    return;
  }
  for (int i = 0; i < m; ++i) out[i] = 0.0;
  for (int k = 0; k < v->nnz; ++k) {
    int i = v->ind[k];
    out[i] = v->xval ? v->xval[i] : v->val[k];
  }
}

// The scaling of a record's variables, read once per pass: x times the
// factor of the scaled space for variable j (structural columns x = c x',
// slacks s = s' / r) and times -1 for a negated column. A factor of one
// and a sign of plus are left out, which changes no value.
struct var_scaling {
  int n;
  const double *cscal, *rscal;
  const int *cflip;
  explicit var_scaling(const glp *g) : n(g->n), cscal(g->cscal), rscal(g->rscal), cflip(g->cflip) {}
  double apply(int j, double x) const {
    if (j < n) {
      if (cscal) x = x * cscal[j];
      return cflip && cflip[j] ? x * -1.0 : x;
    }
    return rscal ? x * (1.0 / rscal[j - n]) : x;
  }
};

// The two work vectors of a solve, kept per thread from call to call: the
// cut generators ask for thousands of solves on one basis size.
struct svec_pair {
  svec *in = nullptr, *out = nullptr;
  ~svec_pair() {
    lu_free_svec(in);
    lu_free_svec(out);
  }
  bool renew(int m) {
    in = lu_renew_svec(in, m + 1);
    out = lu_renew_svec(out, m + 1);
    return in && out;
  }
};

thread_local svec_pair t_solve_vectors;

// Solve kinds: FTRAN takes rows and gives basis positions, BTRAN the reverse.
int solve(glp *g, int btran, const double *rhs, double *res, int *dense_out) {
  const int m = g->m;
  svec_pair &v = t_solve_vectors;
  if (!v.renew(m)) return ZQERR_OUT_OF_MEMORY;
  const var_scaling sc(g);
  const int *rbas = g->rbas;
  const double *rscal = g->rscal;
  double *in = v.in->val;
  if (btran)
    for (int i = 0; i < m; ++i) in[i] = sc.apply(rbas[i], rhs[i]);
  else if (rscal)
    for (int i = 0; i < m; ++i) in[i] = rhs[i] * rscal[i];
  else
    for (int i = 0; i < m; ++i) in[i] = rhs[i];
  v.in->nnz = -1;
  if (btran)
    ZQI_lu_btran(g, v.in, v.out);
  else
    ZQI_lu_ftran(g, v.in, v.out, 0);
  if (dense_out) *dense_out = v.out->nnz < 0;
  to_dense(v.out, m, res);
  // Read again: the solve may have refactorised the record.
  const var_scaling sc_out(g);
  const int *rbas_out = g->rbas;
  const double *rscal_out = g->rscal;
  if (!btran)
    for (int i = 0; i < m; ++i) res[i] = sc_out.apply(rbas_out[i], res[i]);
  else if (rscal_out)
    for (int i = 0; i < m; ++i) res[i] *= rscal_out[i];
  return 0;
}

}  // namespace

namespace {

// The solution block's statuses of the model's columns and rows, in the
// order of a record's variables.
void block_statuses(const ZQmodel *model, std::vector<int> *out) {
  const ZQsol *s = model->sol;
  out->assign(s->cbas, s->cbas + model->nvars);
  out->insert(out->end(), s->rbas, s->rbas + model->ncons);
}

bool same_statuses(const std::vector<int> &kept, const ZQmodel *model) {
  const size_t n = static_cast<size_t>(model->nvars), m = static_cast<size_t>(model->ncons);
  if (kept.size() != n + m) return false;
  const ZQsol *s = model->sol;
  return std::equal(s->cbas, s->cbas + n, kept.begin()) &&
         std::equal(s->rbas, s->rbas + m, kept.begin() + static_cast<std::ptrdiff_t>(n));
}

// A record of the solution block's basis, factorised; null with *error set.
glp *build_record(ZQmodel *model, int *error) {
  int rc = 0;
  glp *g = spx_lpini_model(model, &rc);
  if (!g) {
    *error = rc ? rc : ZQERR_INVALID_BASIS;
    return nullptr;
  }
  if (g->m != model->ncons || g->n != model->nvars) {
    freeglp(g);
    *error = ZQERR_INTERNAL_ERROR;
    return nullptr;
  }
  int nb = 0;
  rc = zqi_load_basis(g, model->sol->rbas, model->ncons, model->sol->cbas, model->nvars, &nb);
  if (rc || nb != g->m) {
    freeglp(g);
    *error = ZQERR_INVALID_BASIS;
    return nullptr;
  }
  // Basic variables take the positions the solution block gives them when
  // those are distinct, so positions mean the same to the host and to the
  // record.
  {
    const int m = g->m, n = g->n;
    std::vector<int> seen(m, -1);
    bool distinct = true;
    for (int v = 0; v < n + m && distinct; ++v) {
      int p = v < n ? model->sol->cbas[v] : model->sol->rbas[v - n];
      if (p < 0) continue;
      if (p >= m || seen[p] >= 0 || g->cbas[v] < 0)
        distinct = false;
      else
        seen[p] = v;
    }
    for (int p = 0; p < m && distinct; ++p)
      if (seen[p] < 0) distinct = false;
    if (distinct)
      for (int p = 0; p < m; ++p) {
        g->rbas[p] = seen[p];
        g->cbas[seen[p]] = p;
      }
  }
  if (g->m > 0 && spx_factor(g) != 0) {
    freeglp(g);
    *error = ZQERR_NUMERIC_INSTABILITY;
    return nullptr;
  }
  g->xstat = exit_status_of(model->sol);
  return g;
}

// The last failed build of a thread: its model, the solution block it read
// (block, objective and iteration count) and the statuses, with the error
// it gave.
struct failed_build {
  const ZQmodel *model = nullptr;
  const ZQsol *sol = nullptr;
  double pobj = 0, sim_iter = 0;
  std::vector<int> statuses;
  int error = 0;
};
thread_local failed_build t_failed;

bool same_failed_build(const ZQmodel *model) {
  const failed_build &f = t_failed;
  const ZQsol *s = model->sol;
  return f.model == model && f.sol == s && !model->glp_ && f.pobj == s->pobj &&
         f.sim_iter == s->sim_iter && same_statuses(f.statuses, model);
}

// How two status lists compare on their basic entries (a status is basic
// when it is not negative; nonbasic codes are not compared).
enum class basics_match { same_positions, same_set, other_set };

// Two statuses differ in sign exactly when their exclusive or is negative;
// an entry basic in either list (the and of the two is not negative) must
// hold the same position in both. Blocks of entries are folded without a
// branch, and a difference of sign ends the scan at the end of its block.
basics_match compare_basics(const int *a, const int *b, int n, basics_match found) {
  constexpr int kBlock = 256;
  unsigned moved = 0;
  for (int k0 = 0; k0 < n; k0 += kBlock) {
    const int k1 = std::min(n, k0 + kBlock);
    unsigned acc = 0;
    for (int k = k0; k < k1; ++k) {
      const unsigned x = static_cast<unsigned>(a[k] ^ b[k]);
      acc |= x;
      moved |= x & ~static_cast<unsigned>((a[k] & b[k]) >> 31);
    }
    if (acc >> 31) return basics_match::other_set;
  }
  return moved ? basics_match::same_set : found;
}

// The solution block's basic entries take the positions their variables
// hold in the record, so that a position read from the block names the same
// variable in a solve. The block may hold basic codes that are no positions
// of one heading (a cut row filed basic, the statuses moved down after
// deleted cuts); the record then placed its basic variables in index order.
// Entries basic in one of the two only are left as they are.
void take_record_positions(ZQmodel *model, const glp *g) {
  ZQsol *s = model->sol;
  const int n = g->n, m = g->m;
  for (int j = 0; j < n; ++j)
    if (s->cbas[j] >= 0 && g->cbas[j] >= 0) s->cbas[j] = g->cbas[j];
  for (int i = 0; i < m; ++i)
    if (s->rbas[i] >= 0 && g->cbas[n + i] >= 0) s->rbas[i] = g->cbas[n + i];
}

}  // namespace

glp *bs_resident_record(ZQmodel *model, int *error) {
  int dummy = 0;
  if (!error) error = &dummy;
  *error = 0;
  if (!model) {
    *error = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  if (model->glp_) {
    // A record whose basis no longer matches the solution block (a later
    // solve left another basis) is rebuilt.
    // A record of the same basic set in another heading stands: the block
    // takes its positions.
    glp *g = model->glp_;
    bool same = g->n == model->nvars && g->m == model->ncons;
    if (same && has_sol_basis(model)) {
      const ZQsol *s = model->sol;
      basics_match match = compare_basics(s->cbas, g->cbas, g->n, basics_match::same_positions);
      if (match != basics_match::other_set)
        match = compare_basics(s->rbas, g->cbas + g->n, g->m, match);
      same = match != basics_match::other_set;
      if (match == basics_match::same_set) {
        take_record_positions(model, g);
        if (g->services_nfact >= 0) block_statuses(model, &g->services_statuses);
      }
    }
    if (same) return g;
    // While a tree search keeps its pooled cuts out of use, its solve record
    // carries them as rows after the model's own, and the next node solve
    // starts from it. The services answer for the model's rows only, so
    // they answer nothing then: a record rebuilt from the model's rows alone
    // would hold a repaired basis (the cut rows' basic slacks gone), not the
    // basis of the solve, and dropping the search's record for it would
    // cost the next solve its warm start.
    if (model_in_mip(model) && g->n == model->nvars && g->m > model->ncons &&
        g->m == model_solution_rows(model)) {
      *error = ZQERR_INFO_NOT_AVAILABLE;
      return nullptr;
    }
    // A record the services built from these very statuses stands while
    // nothing has changed it: a rebuild would make the same one again.
    if (g->n == model->nvars && g->m == model->ncons && g->services_nfact == g->nfact &&
        g->services_iter == g->iter && !g->recompute && usable_sol_basis(model) &&
        same_statuses(g->services_statuses, model))
      return model->glp_;
    model_free_glp(model);
    t_failed.model = nullptr;  // a record was made since
  }
  if (!usable_sol_basis(model)) {
    *error = ZQERR_INVALID_BASIS;
    return nullptr;
  }
  if (same_failed_build(model)) {
    *error = t_failed.error;
    return nullptr;
  }
  glp *g = build_record(model, error);
  if (!g) {
    failed_build &f = t_failed;
    f.model = model;
    f.sol = model->sol;
    f.pobj = model->sol->pobj;
    f.sim_iter = model->sol->sim_iter;
    block_statuses(model, &f.statuses);
    f.error = *error;
    return nullptr;
  }
  take_record_positions(model, g);
  block_statuses(model, &g->services_statuses);
  g->services_nfact = g->nfact;
  g->services_iter = g->iter;
  model->glp_ = g;
  return g;
}

int ZQfactorBasis(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int err = 0;
  glp *g = bs_resident_record(model, &err);
  if (!g) return ZQERR_INVALID_BASIS;
  int rc = g->m > 0 ? spx_factor(g) : 0;
  if (rc == 2 || rc == ZQERR_OUT_OF_MEMORY) return ZQERR_OUT_OF_MEMORY;
  if (rc) return ZQERR_NUMERIC_INSTABILITY;
  g->xstat = model->sol ? exit_status_of(model->sol) : XSTAT_NUMERR;
  return 0;
}

extern "C" ZQ_API int ZQdoPivotij(ZQmodel *model, int enter, int leave, int code) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int err = 0;
  glp *g = bs_resident_record(model, &err);
  if (!g) return ZQERR_INVALID_BASIS;
  if (g->n != model->nvars || g->m != model->ncons) return ZQERR_INTERNAL_ERROR;
  const int n = g->n, N = g->n + g->m;
  if (enter < 0 || enter >= N || leave < 0 || leave >= N) return ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
  if (g->cbas[leave] < 0 || g->cbas[enter] >= 0) return ZQERR_BAD_COLUMN_BASIS_STATUS;
  if (code < -4 || code > -1) return ZQERR_ERROR_IN_INPUT;
  const int pos = g->cbas[leave];
  if (pos >= g->m || g->rbas[pos] != leave) return ZQERR_INVALID_BASIS;
  int st = code;
  if (leave < n) {
    bool lf = g->clb[leave] > -g->inf, uf = g->cub[leave] < g->inf;
    if (!lf && !uf)
      st = -3;
    else if (!uf && st == -2)
      st = -1;
  } else {
    st = -1;
  }
  g->cbas[enter] = pos;
  g->rbas[pos] = enter;
  g->cbas[leave] = st;
  g->xstat = XSTAT_CONT;
  ZQsol *s = model->sol;
  if (s && s->cbas && s->rbas) {
    if (enter < n)
      s->cbas[enter] = pos;
    else
      s->rbas[enter - n] = pos;
    if (leave < n) {
      int ms = st;
      if (g->cflip && g->cflip[leave] && (ms == -1 || ms == -2)) ms = ms == -1 ? -2 : -1;
      s->cbas[leave] = ms;
    } else {
      s->rbas[leave - n] = st;
    }
  }
  return 0;
}

extern "C" ZQ_API int ZQdoPivotIn(ZQmodel *model, int *rows, int count) {
  if (!model || !rows) return ZQERR_ILLEGAL_NULL_POINTER;
  const int m = model->ncons, n = model->nvars;
  if (count < 0 || count >= m) return ZQERR_ERROR_IN_INPUT;
  if (!model->sol || !model->sol->cbas || !model->sol->rbas) return ZQERR_ILLEGAL_NULL_POINTER;
  // The block's positions are those of the record the pivots are made in.
  bs_resident_record(model, nullptr);
  for (int k = 0; k < count; ++k) {
    int r = rows[k];
    if (r < 0 || r >= m) return ZQERR_ROW_INDEX_OUT_OF_RANGE;
    if (model->sol->rbas[r] >= 0) continue;
    int col = -1;
    for (int j = 0; j < n && col < 0; ++j)
      if (model->sol->cbas[j] == r) col = j;
    if (col < 0) return ZQERR_INVALID_BASIS;
    if (int rc = ZQdoPivotij(model, n + r, col, -1)) return rc;
  }
  return 0;
}

extern "C" ZQ_API int ZQdoPivotOut(ZQmodel *model, int *cols, int count) {
  if (!model || !cols) return ZQERR_ILLEGAL_NULL_POINTER;
  const int m = model->ncons, n = model->nvars;
  if (count < 0 || count >= n) return ZQERR_ERROR_IN_INPUT;
  if (!model->sol || !model->sol->cbas || !model->sol->rbas) return ZQERR_ILLEGAL_NULL_POINTER;
  bs_resident_record(model, nullptr);
  int result = 0;
  for (int k = 0; k < count; ++k) {
    int c = cols[k];
    if (c < 0 || c >= n) {
      result = ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
      continue;
    }
    int p = model->sol->cbas[c];
    if (p < 0) continue;
    int row = p;
    if (p < m && model->sol->rbas[p] >= 0) {
      for (int i = 0; i < m; ++i)
        if (model->sol->rbas[i] < 0) {
          row = i;
          break;
        }
    }
    if (row >= m) row = p % (m > 0 ? m : 1);
    result = ZQdoPivotij(model, n + row, c, -1);
  }
  return result;
}

namespace {

// The model's LP solves go to the installed external solver.
bool external_route(const ZQmodel *model) {
  return model->SplexPam_ && model->SplexPam_->splex_use_external;
}

// One solve by a relay of the external solver: 2009 without a back-end
// model or without the relay, and when the relay fails. A dense vector
// travels as count -1 with its values by position and no indices.
int relay_tran(ZQmodel *model, ZQ_EXT_TRAN ZQxsolver::*slot, int nin, const int *inidx,
               const double *inval, int *nout, int *outidx, double *outval) {
  ZQxsolver *xs = model_xsolver(model);
  if (!xs || !model->ext_model || !(xs->*slot)) return ZQERR_INFO_NOT_AVAILABLE;
  int rc = (xs->*slot)(model, model->ext_model, nin, inidx, inval, nout, outidx, outval);
  return rc ? ZQERR_INFO_NOT_AVAILABLE : 0;
}

}  // namespace

int ZQdoDenseFTRAN(ZQmodel *model, double *rhs, double *result) {
  if (!model || !rhs || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  if (external_route(model)) {
    int nout = 0;
    return relay_tran(model, &ZQxsolver::ftran_dense, -1, nullptr, rhs, &nout, nullptr, result);
  }
  int err = 0;
  glp *g = bs_resident_record(model, &err);
  if (!g || !solvable(g)) return ZQERR_INFO_NOT_AVAILABLE;
  try {
    return solve(g, 0, rhs, result, nullptr);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQdoDenseBTRAN(ZQmodel *model, double *rhs, double *result) {
  if (!model || !rhs || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  if (external_route(model)) {
    int nout = 0;
    return relay_tran(model, &ZQxsolver::btran_dense, -1, nullptr, rhs, &nout, nullptr, result);
  }
  int err = 0;
  glp *g = bs_resident_record(model, &err);
  if (!g || !solvable(g)) return ZQERR_INFO_NOT_AVAILABLE;
  try {
    return solve(g, 1, rhs, result, nullptr);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

namespace {

int sparse_solve(ZQmodel *model, int btran, int nin, const int *inidx, const double *inval,
                 int *nout, int *outidx, double *outval) {
  if (!model || (nin > 0 && (!inidx || !inval)) || !nout || !outidx || !outval)
    return ZQERR_ILLEGAL_NULL_POINTER;
  if (external_route(model))
    return relay_tran(model, btran ? &ZQxsolver::btran_sparse : &ZQxsolver::ftran_sparse, nin,
                      inidx, inval, nout, outidx, outval);
  int err = 0;
  glp *g = bs_resident_record(model, &err);
  if (!g || !solvable(g)) return ZQERR_INFO_NOT_AVAILABLE;
  const int m = g->m;
  if (nin < 0 || nin > m) return ZQERR_INDEX_OUT_OF_RANGE;
  for (int k = 0; k < nin; ++k)
    if (inidx[k] < 0 || inidx[k] >= m) return ZQERR_INDEX_OUT_OF_RANGE;
  try {
    // Kept per thread: the right-hand side is all zeros between calls (the
    // entries set are cleared after the solve), and the solve writes every
    // entry of the result.
    thread_local std::vector<double> rhs, res;
    if (rhs.size() < static_cast<size_t>(m)) rhs.resize(m, 0.0), res.resize(m);
    for (int k = 0; k < nin; ++k) rhs[inidx[k]] += inval[k];
    int dense = 0;
    const int rc = solve(g, btran, rhs.data(), res.data(), &dense);
    for (int k = 0; k < nin; ++k) rhs[inidx[k]] = 0.0;
    if (rc) return rc;
    int cnt = 0;
    for (int i = 0; i < m; ++i)
      if (dense || res[i] != 0.0) {
        outidx[cnt] = i;
        outval[cnt] = res[i];
        ++cnt;
      }
    *nout = cnt;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQdoFTRAN(ZQmodel *model, int nin, int *inidx, double *inval, int *nout,
                                int *outidx, double *outval) {
  return sparse_solve(model, 0, nin, inidx, inval, nout, outidx, outval);
}

extern "C" ZQ_API int ZQdoBTRAN(ZQmodel *model, int nin, int *inidx, double *inval, int *nout,
                                int *outidx, double *outval) {
  return sparse_solve(model, 1, nin, inidx, inval, nout, outidx, outval);
}

int is_tran_ok(ZQmodel *model) {
  if (!model) return 0;
  const ZQxsolver *xs = model_xsolver(model);
  if (external_route(model) && xs && xs->btran_sparse && xs->ftran_sparse) {
    // The back end answers for its own basis: an empty solve tells whether
    // it can solve now.
    if (!model->ext_model || !model->sol || model->sol->basic_status == 13) return 0;
    int nout = 0, idx = 0;
    double val = 0;
    return xs->btran_sparse(model, model->ext_model, 0, nullptr, nullptr, &nout, &idx, &val) == 0
               ? 1
               : 0;
  }
  int err = 0;
  glp *g = bs_resident_record(model, &err);
  return g && solvable(g) ? 1 : 0;
}

void model_keep_loaded_factors(ZQmodel *model, int on) {
  if (model && model->glp_) spx_record_keep_loaded_factors(model->glp_, on);
}
