// Relay callbacks of a reduced MIP model. The solver of the reduced model
// calls them with the reduced model and the postsolve stack as user data;
// they map the reduced point back through the stack (newest record first)
// and talk to the loaded model (st->model) in its own space.
//
// Workspace on the stack (allocated by mip_relay_install, freed with the
// stack):
//   colmap  nred ints        reduced column -> working column
//   rowmap  one int per reduced row: its working row (filled by the
//           reduced-model build)
//   basbuf  nred ints        the listed columns mapped to loaded columns
//   lastx   2 nred doubles   last reduced point, then last direction; NaN
//                            at start, so the first call always maps
//   valbuf  doubles          mapped point (n), bounds (2n), derivatives or
//                            full direction (n), proposal buffer (nred + 2n
//                            + nslack + 1)
#include "mip/presolve/mip_relay.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "model/model.h"
#include "mip/mip_state.h"
#include "mip/presolve/mip_feas_check.h"
#include "mip/presolve/mip_records.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

// Views of the workspace.
struct relay_ws {
  ZQmodel *loaded;                                  // the model as loaded
  int n;                                            // loaded columns
  int nred;                                         // reduced columns
  int *col_back;                                    // [nred]
  int *row_back;                                    // [reduced rows]
  int *eval_cols;                                   // [nred]
  double *eval_last, *eval_hess;                    // [nred] each
  double *eval_x, *eval_lb, *eval_ub, *eval_deriv;  // [n] each
  double *proposal;                                 // proposal buffer
};

relay_ws view(void *stack) {
  poststack *st = static_cast<poststack *>(stack);
  relay_ws w{};
  w.loaded = st->model, w.n = st->norig, w.nred = st->nred;
  w.col_back = st->colmap, w.row_back = st->rowmap, w.eval_cols = st->basbuf;
  w.eval_last = st->lastx, w.eval_hess = st->lastx ? st->lastx + st->nred : nullptr;
  if (st->valbuf) {
    w.eval_x = st->valbuf, w.eval_lb = w.eval_x + w.n, w.eval_ub = w.eval_lb + w.n;
    w.eval_deriv = w.eval_ub + w.n, w.proposal = w.eval_deriv + w.n;
  }
  return w;
}

const poststack *stack_of(void *stack) { return static_cast<const poststack *>(stack); }

// Reduced column of the renumbering record for each reduced index: the
// working column (record 6 on top of the stack after setup_red_model).
bool read_col_back(const poststack *st, int *out) {
  mip_record_shape s;
  if (!mip_record_at(st->istack, st->inuse, st->rinuse, &s) || s.op != 6) return false;
  const int *b = st->istack + st->inuse - s.ints;
  const int c = b[s.ints - 2];
  if (c != st->nred) return false;
  for (int t = 0; t < c; ++t) out[t] = b[t];
  return true;
}

bool same(const double *a, const double *b, int k) {
  for (int i = 0; i < k; ++i)
    if (!(a[i] == b[i])) return false;  // NaN never matches
  return true;
}

// Maps the reduced point into eval_x; a replay error leaves a partly
// mapped point (the evaluators are not told).
void map_point(void *stack, const relay_ws &w, const double *x) {
  std::memcpy(w.eval_last, x, sizeof(double) * static_cast<size_t>(w.nred));
  int status = 0;
  mip_undo_pre_stack(stack_of(stack), nullptr, w.eval_x, x, &status);
}

// When the loaded model is itself a reduced model whose evaluations go
// through this relay, its own evaluation bounds take the bounds of this
// level (its columns are the columns of this stack's full space), so the
// model above evaluates under them too.
void pass_bounds_up(const relay_ws &w) {
  ZQmodel *L = w.loaded;
  if (!L || !L->cb_fde_data || L->cb_fde != reinterpret_cast<void *>(&FDE_presolve)) return;
  const relay_ws up = view(L->cb_fde_data);
  if (!up.eval_lb || !up.col_back) return;
  for (int i = 0; i < up.nred && i < w.n; ++i) {
    const int j = up.col_back[i];
    if (j < 0 || j >= up.n) continue;
    up.eval_lb[j] = w.eval_lb[i], up.eval_ub[j] = w.eval_ub[i];
  }
}

bool row_nonlinear(const ZQmodel *m, int row) {
  if (row < 0) return m->nnlp_obj_nnz > 0;
  return m->nlp_rowcnt && row < m->ncons && m->nlp_rowcnt[row] > 0;
}

// The loaded model's bounds and solution block swapped for the length of
// one evaluation.
struct eval_swap {
  ZQmodel *m;
  double *lb, *ub;
  ZQsol *sol;
  eval_swap(ZQmodel *model, double *elb, double *eub)
      : m(model), lb(model->lb), ub(model->ub), sol(model->sol) {
    m->lb = elb, m->ub = eub, m->sol = nullptr;
  }
  ~eval_swap() { m->lb = lb, m->ub = ub, m->sol = sol; }
};

// Integrality of the loaded model's integer columns at x within tol.
bool integral(const ZQmodel *m, const double *x, double tol) {
  if (!m->vartype) return true;
  for (int j = 0; j < m->nvars; ++j) {
    if (m->vartype[j] != 'B' && m->vartype[j] != 'I') continue;
    if (std::fabs(x[j] - std::round(x[j])) > tol) return false;
  }
  return true;
}

double model_inttol(ZQmodel *m) {
  double t = 1e-6;
  if (model_get_dou_param(m, ZQ_DPARAM_MIP_INTTOL, &t) || !(t > 0)) t = 1e-6;
  return t;
}

double model_feastol(const ZQmodel *m) {
  const BandBPam *bb = m->BandBPam_;
  return bb && bb->mip_feastol > 0 ? bb->mip_feastol : 1e-7;
}

// The full point check of the proposal p against the loaded model: the
// point is put in the loaded block for the check and taken out again
// unless it passes. true when it passed and is now the incumbent.
bool check_and_install(ZQmodel *L, const double *p, double g) {
  ZQmipsol *s = L->mipsol;
  std::vector<double> keep(s->mip_x, s->mip_x + L->nvars);
  const double keep_obj = s->mip_obj;
  const int keep_status = s->MIPstatus;
  std::memcpy(s->mip_x, p, sizeof(double) * static_cast<size_t>(L->nvars));
  s->mip_obj = g;
  double pinf = 0.0, iinf = 0.0;
  int errs = 0;
  const int ok = mip_check_feas_omodel(L, &pinf, &iinf, &errs, 0, 0, nullptr);
  if (ok && errs == 0 && pinf <= model_feastol(L) && iinf <= model_inttol(L)) {
    s->mip_obj = g;
    s->MIPstatus = ZQ_STATUS_FEASIBLE;
    L->mip->rs_mip_pinf[0] = pinf, L->mip->rs_mip_intinf[0] = iinf;
    return true;
  }
  std::memcpy(s->mip_x, keep.data(), sizeof(double) * keep.size());
  s->mip_obj = keep_obj, s->MIPstatus = keep_status;
  return false;
}

void copy_progress(ZQmipsol *to, const ZQmipsol *from) {
  to->MIPstatus = from->MIPstatus;
  to->mip_bestbound = from->mip_bestbound;
  to->mip_abs_gap = from->mip_abs_gap, to->mip_rel_gap = from->mip_rel_gap;
  to->lp_count = from->lp_count, to->branch_count = from->branch_count;
  to->active_nodes = from->active_nodes, to->new_ipsol = from->new_ipsol;
  to->sim_iter = from->sim_iter, to->bar_iter = from->bar_iter, to->nlp_iter = from->nlp_iter;
  to->ncutoff_nodes = from->ncutoff_nodes;
  std::memcpy(to->cut_counts, from->cut_counts, sizeof to->cut_counts);
}

template <class T>
bool alloc(T **p, size_t count) {
  std::free(*p);
  *p = static_cast<T *>(std::calloc(count + 1, sizeof(T)));
  return *p != nullptr;
}

}  // namespace

double mip_relay_linear_objective(const ZQmodel *model, const double *x) {
  double g = model->objconst;
  for (int j = 0; j < model->nvars; ++j) g += model->cost[j] * x[j];
  return g;
}

double mip_relay_objective(ZQmodel *model, const double *x) {
  if (model->nqc_nnz == 0 && model->nnlp_obj_nnz == 0) return mip_relay_linear_objective(model, x);
  int errs = 0;
  return ZQcalObjective(model, x, &errs);
}

int mip_relay_install(ZQmodel *reduced, poststack *st) {
  ZQmodel *L = st->model;
  const size_t n = static_cast<size_t>(st->norig), nred = static_cast<size_t>(st->nred);
  const size_t nvals = 4 * n + (nred + 2 * n + static_cast<size_t>(st->nslack) + 1);
  if (!alloc(&st->colmap, nred) || !alloc(&st->basbuf, nred) || !alloc(&st->lastx, 2 * nred) ||
      !alloc(&st->valbuf, nvals))
    return ZQERR_OUT_OF_MEMORY;
  if (!read_col_back(st, st->colmap)) return ZQERR_INTERNAL_ERROR;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (size_t k = 0; k < 2 * nred; ++k) st->lastx[k] = nan;
  const relay_ws w = view(st);
  for (size_t j = 0; j < n; ++j) w.eval_lb[j] = L->lb[j], w.eval_ub[j] = L->ub[j];
  if (L->cb_mip) ZQsetMIPCallback(reduced, &layered_MIP_caller, st);
  if (L->cb_ins_mipsol) ZQsetMIPCallbackInsMIPSol(reduced, &layered_MIP_caller_install_mip, st);
  if (L->cb_ins_mipobj) ZQsetMIPCallbackInsMIPObj(reduced, &layered_MIP_caller_install_mip_obj, st);
  if (L->cb_fde) ZQsetFDECallback(reduced, &FDE_presolve, st);
  if (L->cb_hessdccalc) ZQsetHessdccalc(reduced, &Hessdccalc_presolve, st);
  reduced->cb_progress = L->cb_progress;
  reduced->cb_progress_data = L->cb_progress_data;
  return 0;
}

int layered_MIP_caller(ZQmodel *reduced, void *stack, double obj, double *x) {
  if (!stack) return 0;
  ZQmodel *L = stack_of(stack)->model;
  if (!L || !L->cb_mip || !L->mipsol || !L->mipsol->mip_x) return 0;
  int status = 0;
  mip_undo_pre_stack(stack_of(stack), nullptr, L->mipsol->mip_x, x, &status);
  L->mipsol->mip_obj = obj;
  if (reduced && reduced->mipsol) copy_progress(L->mipsol, reduced->mipsol);
  auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(L->cb_mip);
  return cb(L, L->cb_mip_data, obj, L->mipsol->mip_x);
}

int layered_MIP_caller_install_mip(ZQmodel *, void *stack, double *, double incumbent_value) {
  if (!stack) return 0;
  ZQmodel *L = stack_of(stack)->model;
  const relay_ws w = view(stack);
  if (!L || !L->cb_ins_mipsol || !w.proposal || !L->mipsol || !L->mipsol->mip_x) return 0;
  auto cb = reinterpret_cast<ZQ_MIP_INSSOL_FUNC>(L->cb_ins_mipsol);
  const int r = cb(L, L->cb_ins_mipsol_data, w.proposal, incumbent_value);
  if (r == 0) return 0;
  // The proposal's objective in the loaded model, quadratic and
  // nonlinear terms included.
  int errs = 0;
  const double g = ZQcalObjective(L, w.proposal, &errs);
  const double s = L->objsense < 0 ? -1.0 : 1.0;
  const double v = L->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE ? L->mipsol->mip_obj : s * 1e30;
  if (!(s * v > s * g)) return r;
  if (!integral(L, w.proposal, model_inttol(L))) return r;
  check_and_install(L, w.proposal, g);
  return r;
}

int layered_MIP_caller_install_mip_obj(ZQmodel *, void *stack, double *objective,
                                       double *companion) {
  if (!stack) return 0;
  ZQmodel *L = stack_of(stack)->model;
  if (!L || !L->cb_ins_mipobj) return 0;
  auto cb = reinterpret_cast<ZQ_MIP_INSOBJ_FUNC>(L->cb_ins_mipobj);
  return cb(L, L->cb_ins_mipobj_data, objective, companion);
}

int FDE_presolve(ZQmodel *reduced, void *stack, int base, int row, int kind, double *x,
                 int new_point, int *cols, int ncols, double *fval, double *deriv, int *err) {
  const relay_ws w = view(stack);
  ZQmodel *L = w.loaded;
  if (!L || !w.eval_x || !reduced) return 0;
  const int nrows = reduced->ncons;
  // Solver-supplied indices are checked before they address the maps.
  if (kind > 1 && cols) {
    for (int k = 0; k < ncols; ++k) {
      const int c = cols[k] - base;
      if (c < 0 || c >= w.nred) return ZQERR_INDEX_OUT_OF_RANGE;
      w.eval_cols[k] = w.col_back[c];
    }
  }
  if (base) --row;
  if (row < -1 || row >= nrows) return ZQERR_INDEX_OUT_OF_RANGE;
  ZQsol *rsol = reduced->sol;
  const bool slacks_ok = rsol && rsol->slack && rsol->nrows_alloc >= nrows;
  if (new_point || !same(x, w.eval_last, w.nred)) {
    new_point = 1;
    // Row slacks without the nonlinear part: the quadratic terms of a row
    // count, only the evaluator's part is left out.
    int errs = 0;
    if (slacks_ok) ZQcalSlacks(reduced, x, rsol->slack, &errs, 0, 1);
    map_point(stack, w, x);
    pass_bounds_up(w);
  }
  if (!row_nonlinear(reduced, row) && slacks_ok) {
    // The objective has no evaluator part here, so its value is the
    // linear and quadratic terms of the reduced model.
    int errs = 0;
    if ((kind == 1 || kind == 3) && fval)
      *fval = row < 0 ? ZQcalObjective(reduced, x, &errs) : -rsol->slack[row];
    return 0;
  }
  if (!L->cb_fde) return 0;
  const int lrow = row < 0 ? -1 : w.row_back[row];
  int rc = 0;
  {
    eval_swap guard(L, w.eval_lb, w.eval_ub);
    auto cb = reinterpret_cast<ZQ_FDE_FUNC>(L->cb_fde);
    rc = cb(L, L->cb_fde_data, 0, lrow, kind, w.eval_x, new_point, w.eval_cols, ncols, fval,
            w.eval_deriv, err);
  }
  if (kind > 1 && cols && deriv)
    for (int k = 0; k < ncols; ++k) {
      const int j = w.eval_cols[k];
      deriv[cols[k] - base] = j >= 0 && j < w.n ? w.eval_deriv[j] : 0.0;
    }
  if ((kind == 1 || kind == 3) && row < 0 && fval && reduced->objconst != L->objconst)
    *fval = *fval - reduced->objconst + L->objconst;
  return rc;
}

int Hessdccalc_presolve(ZQmodel *reduced, void *stack, int row, double *x, double *dir, double *,
                        double *, int new_point, int ncols, int *cols, double *out) {
  const relay_ws w = view(stack);
  ZQmodel *L = w.loaded;
  if (!L || !w.eval_x || !L->cb_hessdccalc) return 0;
  if (row < -1 || (reduced && row >= reduced->ncons)) return ZQERR_INDEX_OUT_OF_RANGE;
  for (int k = 0; k < ncols; ++k) {
    if (cols[k] < 0 || cols[k] >= w.nred) return ZQERR_INDEX_OUT_OF_RANGE;
    w.eval_cols[k] = w.col_back[cols[k]];
  }
  if (new_point || !same(x, w.eval_last, w.nred) || !same(dir, w.eval_hess, w.nred)) {
    new_point = 1;
    map_point(stack, w, x);
    std::memcpy(w.eval_hess, dir, sizeof(double) * static_cast<size_t>(w.nred));
    for (int j = 0; j < w.n; ++j) w.eval_deriv[j] = 0.0;
    for (int i = 0; i < w.nred; ++i)
      if (w.col_back[i] >= 0 && w.col_back[i] < w.n) w.eval_deriv[w.col_back[i]] = dir[i];
    pass_bounds_up(w);
  }
  const int lrow = row < 0 ? -1 : w.row_back[row];
  ZQsol *sol = L->sol;
  L->sol = nullptr;
  auto cb = reinterpret_cast<ZQ_HESSDC_FUNC>(L->cb_hessdccalc);
  cb(L, L->cb_hessdccalc_data, lrow, w.eval_x, w.eval_deriv, w.eval_lb, w.eval_ub, new_point, ncols,
     w.eval_cols, out);
  L->sol = sol;
  return 0;
}
