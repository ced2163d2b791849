// Solve-side relays of the simplex back end (vendor 1): starting bases,
// parameters, the optimize call, information items, the basic solution with
// its status mapping, and solves with the basis (BTRAN and FTRAN, sparse and
// dense). The solves read the layer's result layout throughout: a dense
// vector indexed by basis position, with the nonzero positions listed.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "optimize/mosek_simplex_task.h"

using namespace tarvo_msk_simplex;

namespace {

int put_iparam(const MskApi &a, MSKtask_t t, const char *name, int v) {
  return a.MSK_putnaintparam(t, name, v);
}
int put_dparam(const MskApi &a, MSKtask_t t, const char *name, double v) {
  return a.MSK_putnadouparam(t, name, v);
}

double max_inf(const MskApi &a, MSKtask_t t, const char *x, const char *y, int *last) {
  double u = 0, v = 0;
  a.MSK_getnadouinf(t, x, &u);
  *last = a.MSK_getnadouinf(t, y, &v);
  return std::max(u, v);
}

struct Statuses {
  int model, primal, dual, basic;
  int result;
  bool decided;  // false: nothing stored, 2015
};

Statuses map_statuses(int solsta, int prosta) {
  switch (solsta) {
    case MSK_SOL_STA_OPTIMAL:
    case MSK_SOL_STA_PRIM_AND_DUAL_FEAS:
      return {2, 2, 1, 2, 0, true};
    case MSK_SOL_STA_PRIM_INFEAS_CER:
      return {3, 3, 3, 12, 0, true};
    case MSK_SOL_STA_DUAL_INFEAS_CER:
      return {4, 4, 3, 12, 0, true};
    case MSK_SOL_STA_PRIM_FEAS:
      return {12, 5, 12, 12, ZQERR_NUMERIC_INSTABILITY, true};
    case MSK_SOL_STA_DUAL_FEAS:
      return {12, 12, 5, 12, ZQERR_NUMERIC_INSTABILITY, true};
    case MSK_SOL_STA_UNKNOWN:
      if (prosta == MSK_PRO_STA_PRIM_INFEAS || prosta == MSK_PRO_STA_PRIM_AND_DUAL_INFEAS)
        return {3, 12, 12, 12, 0, true};
      if (prosta == MSK_PRO_STA_DUAL_INFEAS) return {4, 12, 12, 12, 0, true};
      return {12, 12, 12, 12, ZQERR_NUMERIC_INSTABILITY, true};
    default:
      return {0, 0, 0, 0, ZQERR_INTERNAL_ERROR, false};
  }
}

// Library basis status of a layer key (basic: the running count).
int status_of_key(int key, bool row, int *count) {
  switch (key) {
    case MSK_SK_BAS:
      return (*count)++;
    case MSK_SK_SUPBAS:
      return ZQ_BASTYPE_SBAS;
    case MSK_SK_LOW:
    case MSK_SK_FIX:
      return ZQ_BASTYPE_ATLO;
    case MSK_SK_UPR:
      return row ? ZQ_BASTYPE_ATLO : ZQ_BASTYPE_ATUP;
    default:
      return INT_MIN;
  }
}

// Steps 13 and 14 of the solution relay: basis head and positions.
int fill_head(ZQmodel *m, MosekSimplexTask *t, int *cbas, int *rbas) {
  const int nr = m->ncons;
  if (t->head.size() < static_cast<size_t>(nr)) t->head.assign(static_cast<size_t>(nr) + 1000, 0);
  if (api_of(t).MSK_initbasissolve(t->task, t->head.data()) != 0) return 0;
  t->basis_not_ready = false;
  for (int p = 0; p < nr; ++p) {
    const int v = t->head[p];
    if (v < nr) {
      if (rbas && rbas[v] >= 0) rbas[v] = p;
    } else if (cbas && cbas[v - nr] >= 0) {
      cbas[v - nr] = p;
    }
  }
  return 0;
}

// Statuses of the solution block that the relay's signature cannot carry.
void store(ZQmodel *m, int *model_status, const Statuses &s, int basic) {
  if (model_status) *model_status = s.model;
  if (ZQsol *sol = m->sol) {
    sol->model_status = s.model;
    sol->primal_status = s.primal;
    sol->dual_status = s.dual;
    sol->basic_status = basic;
  }
}

// Sparse solve with the basis; sign step for BTRAN.
int tran(ZQmodel *m, void *p, bool transposed, int nin, const int *idx, const double *val,
         int *nout, int *oidx, double *oval) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return ZQERR_ILLEGAL_NULL_POINTER;
  if (t->basis_not_ready) return ZQERR_INVALID_BASIS;
  if (nin == 0) {
    *nout = 0;
    return 0;
  }
  const MskApi &a = api_of(t);
  MSKint32t mc = 0, nc = 0;
  int rc = 0;
  if (!respond(m, a.MSK_getnumcon(t->task, &mc), &rc)) return rc;
  if (!respond(m, a.MSK_getnumvar(t->task, &nc), &rc)) return rc;
  grow(t, static_cast<size_t>(nc + 2 * mc + 1), static_cast<size_t>(std::max(3 * mc, nc) + nc));
  std::fill(t->real.begin(), t->real.begin() + mc, 0.0);
  *nout = nin;
  for (int k = 0; k < nin; ++k) {
    const int i = idx[k];
    oidx[k] = i;
    double y = val[k];
    const int v = t->head[i];
    if (transposed && v < mc) {
      MSKboundkeye bk;
      double bl, bu;
      a.MSK_getconbound(t->task, v, &bk, &bl, &bu);
      if (bk == MSK_BK_LO) y = -y;
    }
    t->real[i] = y;
  }
  if (!respond(m, a.MSK_solvewithbasis(t->task, transposed ? 1 : 0, nout, oidx, t->real.data()), &rc))
    return rc;
  for (int k = 0; k < *nout; ++k) oval[k] = t->real[oidx[k]];
  return 0;
}

// Dense solve: the nonzero positions of the dense input form the list.
int tran_dense(ZQmodel *m, void *p, bool transposed, const double *in, double *out) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return ZQERR_ILLEGAL_NULL_POINTER;
  if (t->basis_not_ready) return ZQERR_INVALID_BASIS;
  const int nr = m->ncons;
  std::vector<int> idx, oidx(static_cast<size_t>(nr) + 1);
  std::vector<double> vals, ovals(static_cast<size_t>(nr) + 1);
  for (int i = 0; i < nr; ++i)
    if (in[i] != 0) idx.push_back(i), vals.push_back(in[i]);
  std::fill(out, out + nr, 0.0);
  if (idx.empty()) return 0;
  int nout = 0;
  if (int rc = tran(m, p, transposed, static_cast<int>(idx.size()), idx.data(), vals.data(), &nout,
                    oidx.data(), ovals.data()))
    return rc;
  for (int k = 0; k < nout; ++k) out[oidx[k]] = ovals[k];
  return 0;
}

// Progress callback handed to the layer: a location code for the host.
int callback_relay(MSKtask_t, MSKuserhandle_t handle, MSKcallbackcodee code, const MSKrealt *,
                   const MSKint32t *, const MSKint64t *) {
  MosekSimplexTask *t = static_cast<MosekSimplexTask *>(handle);
  if (!t || !t->callback) return 0;
  int loc = 0;
  if (code == 5 || code == 28 || code == 34 || code == 60 || code == 86) loc = 1;
  if (code == 13 || code == 42 || code == 70 || code == 88) loc = 12;
  return t->callback(t->model, loc, t->callback_data);
}

}  // namespace

int mosek_simplex_load_basis(ZQmodel *m, void *p, const int *cbas, const int *rbas) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return ZQERR_ILLEGAL_NULL_POINTER;
  const int nr = m->ncons, nc = m->nvars;
  grow(t, static_cast<size_t>(nr + nc + 1), 0);
  t->basis_not_ready = true, t->objective_range_stop = false;
  const MskApi &a = api_of(t);
  for (int j = 0; j < nc; ++j) {
    MSKboundkeye bk = 0;
    double bl, bu;
    a.MSK_getvarbound(t->task, j, &bk, &bl, &bu);
    const int s = cbas[j];
    t->ints[nr + j] = s >= 0               ? MSK_SK_BAS
                      : bk == MSK_BK_FX    ? MSK_SK_FIX
                      : s == -2            ? MSK_SK_UPR
                      : (s == -3 || s == -4) ? MSK_SK_SUPBAS
                                             : MSK_SK_LOW;
  }
  for (int i = 0; i < nr; ++i) {
    const int s = rbas[i];
    const char ty = m->contype[i];
    t->ints[i] = s >= 0                             ? MSK_SK_BAS
                 : (s == -3 || s == -4 || ty == 'N') ? MSK_SK_SUPBAS
                 : ty == 'E'                         ? MSK_SK_FIX
                 : ty == 'L'                         ? MSK_SK_UPR
                                                     : MSK_SK_LOW;
  }
  const int r = a.MSK_putsolution(t->task, MSK_SOL_BAS, t->ints.data(), t->ints.data() + nr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
  if (r == 0) return finish(m, put_iparam(a, t->task, "MSK_IPAR_SIM_HOTSTART", kHotStartKeys));
  return finish(m, r);
}

int mosek_simplex_set_int(ZQmodel *m, void *p, int id, int v) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return 0;
  const MskApi &a = api_of(t);
  MSKtask_t k = t->task;
  switch (id) {
    case ZQ_IPARAM_OBJSENSE:
      return finish(m, a.MSK_putobjsense(k, v == -1 ? 1 : 0));
    case ZQ_IPARAM_LP_SCALE:
      return finish(m, put_iparam(a, k, "MSK_IPAR_SIM_SCALING", v <= 0 ? 1 : v == 1 ? 0 : 2));
    case ZQ_IPARAM_LP_ITRLMT:
      return finish(m, put_iparam(a, k, "MSK_IPAR_SIM_MAX_ITERATIONS", v < 0 ? 2147483645 : v));
    case ZQ_IPARAM_SPLEX_PPRICING:
      put_iparam(a, k, "MSK_IPAR_SIM_PRIMAL_SELECTION", 0);
      if (v == 0 || v == 1)
        return finish(m, put_iparam(a, k, "MSK_IPAR_SIM_PRIMAL_SELECTION", v == 0 ? 5 : 3));
      return 0;
    case ZQ_IPARAM_SPLEX_DPRICING:
      put_iparam(a, k, "MSK_IPAR_SIM_DUAL_SELECTION", 0);
      if (v == 0 || v == 2)
        return finish(m, put_iparam(a, k, "MSK_IPAR_SIM_DUAL_SELECTION", v == 0 ? 2 : 4));
      return 0;
    case ZQ_IPARAM_PROB_TO_SOLVE:
      return finish(m, put_iparam(a, k, "MSK_IPAR_SIM_SOLVE_FORM", v == 1 || v == 2 ? v : 0));
    case ZQ_IPARAM_LP_PRINTLEVEL:
      for (const char *n : {"MSK_IPAR_LOG_INTPNT", "MSK_IPAR_LOG_BI", "MSK_IPAR_LOG_SIM"})
        put_iparam(a, k, n, v > 0 ? 10 : 0);
      return 0;
    case ZQ_IPARAM_LP_PRELEVEL:
      if (v == 0) return finish(m, put_iparam(a, k, "MSK_IPAR_PRESOLVE_USE", 0));
      put_iparam(a, k, "MSK_IPAR_PRESOLVE_USE", 1);
      if (!(v & 16)) put_iparam(a, k, "MSK_IPAR_PRESOLVE_ELIMINATOR_MAX_NUM_TRIES", 0);
      return finish(m, put_iparam(a, k, "MSK_IPAR_PRESOLVE_LINDEP_USE", (v & 64) ? 1 : 0));
    case ZQ_IPARAM_SOLVER_RESTART:
      return finish(m, put_iparam(a, k, "MSK_IPAR_SIM_HOTSTART", v > 0 ? 0 : kHotStartKeys));
    case ZQ_IPARAM_SOLVER_USECUTOFFVAL:
      if (v != 0) return 0;
      put_dparam(a, k, "MSK_DPAR_LOWER_OBJ_CUT", -kInf);
      return finish(m, put_dparam(a, k, "MSK_DPAR_UPPER_OBJ_CUT", kInf));
    case ZQ_IPARAM_SOLVER_TIMLMT:
      return finish(m, put_dparam(a, k, "MSK_DPAR_OPTIMIZER_MAX_TIME", v));
    default:
      return 0;
  }
}

int mosek_simplex_set_dou(ZQmodel *m, void *p, int id, double v) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return 0;
  const MskApi &a = api_of(t);
  MSKtask_t k = t->task;
  switch (id) {
    case ZQ_DPARAM_SOLVER_CUTOFFVAL: {
      int sense = 1;
      if (model_get_int_param(m, ZQ_IPARAM_OBJSENSE, &sense) != 0) sense = 1;
      if (sense == -1) {
        put_dparam(a, k, "MSK_DPAR_UPPER_OBJ_CUT", v);
        return finish(m, put_dparam(a, k, "MSK_DPAR_LOWER_OBJ_CUT", -kInf));
      }
      put_dparam(a, k, "MSK_DPAR_LOWER_OBJ_CUT", v);
      return finish(m, put_dparam(a, k, "MSK_DPAR_UPPER_OBJ_CUT", kInf));
    }
    case ZQ_DPARAM_SOLVER_FEASTOL:
      put_dparam(a, k, "MSK_DPAR_BASIS_TOL_X", std::max(v, 1e-9));
      return finish(m, put_dparam(a, k, "MSK_DPAR_PRESOLVE_TOL_X", std::max(v / 10, 1e-14)));
    case ZQ_DPARAM_SOLVER_OPTTOL:
      put_dparam(a, k, "MSK_DPAR_BASIS_TOL_S", std::max(v, 1e-9));
      return finish(m, put_dparam(a, k, "MSK_DPAR_PRESOLVE_TOL_S", std::max(v / 10, 1e-16)));
    case ZQ_DPARAM_SOLVER_TIMLMT:
      return finish(m, put_dparam(a, k, "MSK_DPAR_OPTIMIZER_MAX_TIME", v));
    default:
      return 0;
  }
}

int mosek_simplex_optimize(ZQmodel *m, void *p, int method, int *) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return ZQERR_ILLEGAL_NULL_POINTER;
  t->objective_range_stop = false;
  const MskApi &a = api_of(t);
  const int o = method == 1 ? MSK_OPTIMIZER_PRIMAL_SIMPLEX
                : method == 2 ? MSK_OPTIMIZER_DUAL_SIMPLEX
                              : MSK_OPTIMIZER_FREE_SIMPLEX;
  int rc = 0;
  if (!respond(m, a.MSK_putnaintparam(t->task, "MSK_IPAR_OPTIMIZER", o), &rc)) return rc;
  const int r = a.MSK_optimize(t->task);
  t->basis_not_ready = true;
  if (r == MSK_RES_TRM_OBJECTIVE_RANGE) {
    t->objective_range_stop = true;
    return 0;
  }
  return finish(m, r);
}

int mosek_simplex_get_info(ZQmodel *m, void *p, int item, void *result) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  const MskApi &a = api_of(t);
  int last = 0;
  double d = 0;
  switch (item) {
    case 11201:
    case 11202:
      last = a.MSK_getnadouinf(t->task, item == 11201 ? "MSK_DINF_SOL_BAS_PRIMAL_OBJ"
                                                      : "MSK_DINF_SOL_BAS_DUAL_OBJ", &d);
      *static_cast<double *>(result) = d;
      return finish(m, last);
    case 11203:
      d = max_inf(a, t->task, "MSK_DINF_SOL_BAS_PVIOLCON", "MSK_DINF_SOL_BAS_PVIOLVAR", &last);
      *static_cast<double *>(result) = d;
      return finish(m, last);
    case 11204:
      d = max_inf(a, t->task, "MSK_DINF_SOL_BAS_DVIOLCON", "MSK_DINF_SOL_BAS_DVIOLVAR", &last);
      *static_cast<double *>(result) = d;
      return finish(m, last);
    case 11210:
    case 11227: {
      MSKint32t pi = 0, di = 0;
      last = a.MSK_getnaintinf(t->task, "MSK_IINF_SIM_PRIMAL_ITER", &pi);
      const int rd = a.MSK_getnaintinf(t->task, "MSK_IINF_SIM_DUAL_ITER", &di);
      if (rd == 0) pi += di, last = rd;
      if (item == 11210)
        *static_cast<int *>(result) = pi;
      else
        *static_cast<double *>(result) = pi;
      return finish(m, last);
    }
    default:
      return ZQERR_INFO_NOT_AVAILABLE;
  }
}

int mosek_simplex_get_solution(ZQmodel *m, void *p, int *model_status, int *cbas, int *rbas,
                               double *x, double *y, double *slack, double *dj, double *pobj,
                               double *dobj) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return ZQERR_ILLEGAL_NULL_POINTER;
  const int nr = m->ncons, nc = m->nvars;
  grow(t, static_cast<size_t>(nr + nc + 1), static_cast<size_t>(std::max(2 * nr, nc) + nc + 1));
  const MskApi &a = api_of(t);
  MSKint32t def = 0;
  a.MSK_solutiondef(t->task, MSK_SOL_BAS, &def);
  MSKprostae ps = 0;
  MSKsolstae ss = 0;
  int rc = 0;
  int *rk = t->ints.data(), *ck = t->ints.data() + nr;
  if (!def) {
    if (!respond(m, a.MSK_getsolution(t->task, MSK_SOL_BAS, &ps, &ss, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr), &rc))
      return rc;
    Statuses s = map_statuses(ss, ps);
    if (!s.decided) return ZQERR_INTERNAL_ERROR;
    if (t->objective_range_stop) s.model = s.primal = ZQ_STATUS_CUTOFF;
    else if (s.primal == ZQ_STATUS_FEASIBLE) s.primal = ZQ_STATUS_UNLOADED;
    s.dual = ZQ_STATUS_UNLOADED;
    store(m, model_status, s, ZQ_STATUS_UNLOADED);
    return s.result;
  }
  if (!respond(m, a.MSK_getsolution(t->task, MSK_SOL_BAS, &ps, &ss, rk, ck, nullptr, slack, x, y,
                                    nullptr, nullptr, t->real.data(), dj, nullptr), &rc))
    return rc;
  ZQsol *sol = m->sol;
  if (pobj && !respond(m, a.MSK_getprimalobj(t->task, MSK_SOL_BAS, pobj), &rc)) return rc;
  if (dobj && !respond(m, a.MSK_getdualobj(t->task, MSK_SOL_BAS, dobj), &rc)) return rc;
  if (sol) {
    int last = 0;
    sol->pinfeas = max_inf(a, t->task, "MSK_DINF_SOL_BAS_PVIOLCON", "MSK_DINF_SOL_BAS_PVIOLVAR", &last);
    if (!respond(m, last, &rc)) return rc;
    sol->dinfeas = max_inf(a, t->task, "MSK_DINF_SOL_BAS_DVIOLCON", "MSK_DINF_SOL_BAS_DVIOLVAR", &last);
    if (!respond(m, last, &rc)) return rc;
  }
  Statuses s = map_statuses(ss, ps);
  if (!s.decided) return ZQERR_INTERNAL_ERROR;
  if (t->objective_range_stop && s.dual == ZQ_STATUS_FEASIBLE)
    s.model = s.primal = s.dual = ZQ_STATUS_CUTOFF;
  if (dj)
    for (int j = 0; j < nc; ++j) dj[j] = t->real[j] - dj[j];
  const bool strict = s.model == 1 || s.model == 2 || s.model == 5;
  int count = 0, basic = s.basic;
  for (int j = 0; j < nc; ++j) {
    const int st = status_of_key(ck[j], false, &count);
    if (st == INT_MIN) {
      if (strict) return ZQERR_INTERNAL_ERROR;
      basic = ZQ_STATUS_UNKNOWN;
    }
    if (cbas) cbas[j] = st == INT_MIN ? ZQ_BASTYPE_ATLO : st;
  }
  for (int i = 0; i < nr; ++i) {
    if (slack) slack[i] = m->rhs[i] - slack[i];
    const int st = status_of_key(rk[i], true, &count);
    if (st == INT_MIN) {
      if (strict) return ZQERR_INTERNAL_ERROR;
      basic = ZQ_STATUS_UNKNOWN;
    }
    if (rbas) rbas[i] = st == INT_MIN ? ZQ_BASTYPE_ATLO : st;
  }
  if (count != nr) {
    store(m, model_status, s, ZQ_STATUS_UNLOADED);
    return s.result;
  }
  put_iparam(a, t->task, "MSK_IPAR_SIM_HOTSTART", kHotStartKeys);
  store(m, model_status, s, basic);
  fill_head(m, t, cbas, rbas);
  return s.result;
}

int mosek_simplex_btran(ZQmodel *m, void *p, int nin, const int *idx, const double *val, int *nout,
                        int *oidx, double *oval) {
  return tran(m, p, true, nin, idx, val, nout, oidx, oval);
}
int mosek_simplex_ftran(ZQmodel *m, void *p, int nin, const int *idx, const double *val, int *nout,
                        int *oidx, double *oval) {
  return tran(m, p, false, nin, idx, val, nout, oidx, oval);
}
int mosek_simplex_btran_dense(ZQmodel *m, void *p, int, const int *, const double *in, int *,
                              int *, double *out) {
  return tran_dense(m, p, true, in, out);
}
int mosek_simplex_ftran_dense(ZQmodel *m, void *p, int, const int *, const double *in, int *,
                              int *, double *out) {
  return tran_dense(m, p, false, in, out);
}

int mosek_simplex_set_callback(ZQmodel *m, void *p, void *relay, void *data) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return 0;
  t->callback = reinterpret_cast<int (*)(ZQmodel *, int, void *)>(relay);
  t->callback_data = data;
  t->model = m;
  return finish(m, api_of(t).MSK_putcallbackfunc(t->task, &callback_relay, t));
}

int mosek_simplex_set_logfunc(ZQmodel *, void *p, void *relay, ZQmodel *log_model) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return 0;
  const MskApi &a = api_of(t);
  auto fn = reinterpret_cast<MSKstreamfunc>(relay);
  a.MSK_linkfunctotaskstream(t->task, MSK_STREAM_MSG, log_model, fn);
  a.MSK_linkfunctotaskstream(t->task, MSK_STREAM_ERR, log_model, fn);
  return 0;
}
