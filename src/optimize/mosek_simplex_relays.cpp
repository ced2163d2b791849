// The layer's simplex as the environment's external solver (vendor 1): one
// task record per model, and the relays of the external-solver table that
// load the model into the task, pass changes, bases and parameters on,
// optimise, read the basic solution back and solve with its basis.
//
// Response rule of every relay: 0 goes on; an error response ends the relay
// with its library code (2015 for errors the map does not list); a callback
// stop records 2023 in the model and ends the relay with 0; other warnings
// and termination codes go on.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "optimize/mosek_simplex_task.h"
#include "platform/msk/msk_task.h"

using namespace tarvo_msk_simplex;

int tarvo_msk_simplex::var_key(double l, double u) {
  if (l <= -kInf) return u >= kInf ? MSK_BK_FR : MSK_BK_UP;
  if (u >= kInf) return MSK_BK_LO;
  return l == u ? MSK_BK_FX : MSK_BK_RA;
}

namespace {

void con_bound(char type, double b, int *key, double *lo, double *up) {
  switch (type) {
    case 'L':
      *key = MSK_BK_UP, *lo = -kInf, *up = b;
      return;
    case 'G':
      *key = MSK_BK_LO, *lo = b, *up = kInf;
      return;
    case 'E':
      *key = MSK_BK_FX, *lo = b, *up = b;
      return;
    case 'N':
      *key = MSK_BK_FR, *lo = -kInf, *up = kInf;
      return;
    default:
      *key = 0, *lo = 0, *up = 0;
  }
}


// ---------------------------------------------------------------------------
// Task life cycle and data.

int delete_env_relay(void **state) {
  MosekState *s = state ? static_cast<MosekState *>(*state) : nullptr;
  if (s && s->lib && s->msk_env && !s->msk_env_linked) {
    s->api.MSK_deleteenv(&s->msk_env);
    s->msk_env = nullptr;
  }
  return 0;
}

void *create_task_relay(ZQmodel *m, void *state, int *error) {
  *error = 0;
  auto *t = new (std::nothrow) MosekSimplexTask();
  if (!t) {
    *error = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  t->state = static_cast<MosekState *>(state);
  t->basis_not_ready = true;
  const MskApi &a = api_of(t);
  const int r = a.MSK_maketask(t->state ? t->state->msk_env : nullptr, m->ncons, m->nvars, &t->task);
  int rc = 0;
  if (!respond(m, r, &rc) || !t->task) {
    *error = t->task ? rc : (rc ? rc : ZQERR_INTERNAL_ERROR);
    return t;
  }
  a.MSK_puttaskname(t->task, "tarvoapi");
  a.MSK_putnaintparam(t->task, "MSK_IPAR_SIM_HOTSTART", kHotStartKeys);
  a.MSK_putnaintparam(t->task, "MSK_IPAR_BASIS_SOLVE_USE_PLUS_ONE", 1);
  return t;
}

// The task is deleted through the adapter state recorded when it was made.
int delete_task_relay(void **p) {
  MosekSimplexTask *t = p ? record_of(*p) : nullptr;
  if (!t) return 0;
  if (t->task) api_of(t).MSK_deletetask(&t->task);
  delete t;
  *p = nullptr;
  return 0;
}

int load_lp_relay(ZQmodel *m, void *p, int nr, int nc, int sense, double objconst,
                  const double *cost, const double *rhs, const char *types, int, const int *beg,
                  const int *len, const double *coef, const int *rows, const double *lb,
                  const double *ub) {
  MosekSimplexTask *t = record_of(p);
  if (!m || !t) return ZQERR_ILLEGAL_NULL_POINTER;
  t->basis_not_ready = true, t->objective_range_stop = false;
  t->ints.assign(static_cast<size_t>(nc + nr + 1), 0);
  t->real.assign(static_cast<size_t>(std::max(2 * nr, nc) + nc + 1), 0.0);
  std::vector<int> end(static_cast<size_t>(nc) + 1, 0);
  for (int j = 0; j < nc; ++j) {
    end[j] = beg[j] + len[j];
    t->ints[j] = var_key(lb[j], ub[j]);
  }
  for (int i = 0; i < nr; ++i)
    con_bound(types[i], rhs[i], &t->ints[nc + i], &t->real[i], &t->real[nr + i]);
  const MskApi &a = api_of(t);
  int rc = 0;
  if (!respond(m, a.MSK_inputdata(t->task, nr, nc, nr, nc, cost, objconst, beg, end.data(), rows,
                                  coef, t->ints.data() + nc, t->real.data(),
                                  t->real.data() + nr, t->ints.data(), lb, ub),
               &rc))
    return rc;
  return finish(m, a.MSK_putobjsense(t->task, sense == -1 ? MSK_OBJECTIVE_SENSE_MAXIMIZE
                                                          : MSK_OBJECTIVE_SENSE_MINIMIZE));
}

// Lower (lower = true) or upper bound changes.
int change_bounds(ZQmodel *m, void *p, int n, const int *idx, const double *v, bool lower) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!lower) t->objective_range_stop = false;
  if (n <= 0) return 0;
  const MskApi &a = api_of(t);
  int rc = 0;
  if (n < 3) {
    for (int k = 0; k < n; ++k) {
      const bool fin = lower ? v[k] > -kInf : v[k] < kInf;
      const double val = fin ? v[k] : (lower ? -kInf : kInf);
      if (!respond(m, a.MSK_chgvarbound(t->task, idx[k], lower ? 1 : 0, fin ? 1 : 0, val), &rc))
        return rc;
    }
    return 0;
  }
  std::vector<int> keys(static_cast<size_t>(n));
  std::vector<double> other(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    other[k] = lower ? m->ub[idx[k]] : m->lb[idx[k]];
    keys[k] = lower ? var_key(v[k], other[k]) : var_key(other[k], v[k]);
  }
  const double *lo = lower ? v : other.data(), *up = lower ? other.data() : v;
  return finish(m, a.MSK_putvarboundlist(t->task, n, idx, keys.data(), lo, up));
}
int change_lb_relay(ZQmodel *m, void *p, int n, const int *idx, const double *v) {
  return change_bounds(m, p, n, idx, v, true);
}
int change_ub_relay(ZQmodel *m, void *p, int n, const int *idx, const double *v) {
  return change_bounds(m, p, n, idx, v, false);
}

// Right-hand side (types null) or type (rhs null) changes.
int change_rows(ZQmodel *m, void *p, int n, const int *idx, const double *rhs, const char *types) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) return 0;
  std::vector<int> keys(static_cast<size_t>(n));
  std::vector<double> lo(static_cast<size_t>(n)), up(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const int i = idx[k];
    con_bound(types ? types[k] : m->contype[i], rhs ? rhs[k] : m->rhs[i], &keys[k], &lo[k], &up[k]);
  }
  return finish(m, api_of(t).MSK_putconboundlist(t->task, n, idx, keys.data(), lo.data(), up.data()));
}
int change_rhs_relay(ZQmodel *m, void *p, int n, const int *idx, const double *v) {
  return change_rows(m, p, n, idx, v, nullptr);
}
int change_types_relay(ZQmodel *m, void *p, int n, const int *idx, const char *types) {
  return change_rows(m, p, n, idx, nullptr, types);
}

// A change of a basic column's coefficients invalidates the basis solves.
int touch_column(ZQmodel *m, MosekSimplexTask *t, int j) {
  const MskApi &a = api_of(t);
  MSKint32t def = 0;
  a.MSK_solutiondef(t->task, MSK_SOL_BAS, &def);
  if (!def) return 0;
  std::vector<int> skx(static_cast<size_t>(m->nvars) + 1);
  MSKprostae ps;
  MSKsolstae ss;
  const int r = a.MSK_getsolution(t->task, MSK_SOL_BAS, &ps, &ss, nullptr, skx.data(), nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
  if (skx[j] == MSK_SK_BAS) t->basis_not_ready = true;
  return finish(m, r);
}

int change_aj_relay(ZQmodel *m, void *p, int j, int n, const int *rows, const double *v) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) return 0;
  if (int rc = touch_column(m, t, j)) return rc;
  const MskApi &a = api_of(t);
  if (n == 1) return finish(m, a.MSK_putaij(t->task, rows[0], j, v ? v[0] : 0.0));
  std::vector<int> cols(static_cast<size_t>(n), j);
  std::vector<double> zeros(static_cast<size_t>(n), 0.0);
  return finish(m, a.MSK_putaijlist(t->task, n, rows, cols.data(), v ? v : zeros.data()));
}
int delete_aj_relay(ZQmodel *m, void *p, int j, int n, const int *rows) {
  return change_aj_relay(m, p, j, n, rows, nullptr);
}
int change_obj_relay(ZQmodel *m, void *p, int n, const int *idx, const double *v) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task || n <= 0) return 0;
  return finish(m, api_of(t).MSK_putclist(t->task, n, idx, v));
}
int change_objconst_relay(ZQmodel *m, void *p, double v) {
  MosekSimplexTask *t = record_of(p);
  if (!t || !t->task) return 0;
  return finish(m, api_of(t).MSK_putcfix(t->task, v));
}

}  // namespace

extern "C" int ZQinstalMosekSimplex(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  MosekState *s = mosek_state(env);
  if (!s) return 0;
  msk_simplex_hook_install();  // the layer's simplex runs the library's simplex
  return ZQinstalExternalSolver(
      env, 1, s, delete_env_relay, create_task_relay, delete_task_relay, load_lp_relay,
      change_lb_relay, change_ub_relay, change_rhs_relay, change_aj_relay, delete_aj_relay,
      change_obj_relay, change_objconst_relay, change_types_relay, nullptr, nullptr, nullptr,
      nullptr, mosek_simplex_load_basis, mosek_simplex_set_int, mosek_simplex_set_dou,
      mosek_simplex_optimize, mosek_simplex_get_info, mosek_simplex_get_solution,
      mosek_simplex_btran, mosek_simplex_btran_dense, mosek_simplex_ftran,
      mosek_simplex_ftran_dense, nullptr, nullptr,
      reinterpret_cast<ZQ_EXT_SET_EXIT_FUNC>(&ZQsetEnvExitFuncRelayFunc),
      mosek_simplex_set_callback, mosek_simplex_set_logfunc, nullptr, nullptr);
}

