// What reaches the library from inside an interior-point run: the layer's
// progress callbacks become calls of the shared time and callback service
// (locations 2 for interior-point events, 3 for basis identification and
// simplex events), its log streams go to the model's log callback, and the
// information queries a host makes from its progress callback are answered
// from the running task or from the solution block.
#include <algorithm>
#include <climits>

#include "optimize/mosek.h"
#include "simplex/poll.h"

namespace {

// Layer callback codes of basis identification and simplex events.
constexpr int kBasisCodes[] = {0,  2,  4,  5,  14, 17, 18, 23, 24, 29, 31, 33,
                               34, 43, 46, 56, 58, 71, 78, 85, 87, 89, 91};

int progress_call(MosekProgress *rec, int code) {
  ZQmodel *m = rec ? rec->model : nullptr;
  if (!m || !m->sol) return 0;
  const double limit = run_solver_timlmt(m);
  const int r = timelapsed(m, m->sol->solve_time, mosek_callback_location(code), 0, limit);
  if (r > 0) rec->stop = 1;
  if (r < 0) rec->stop = -1;
  return r;
}

double get_d(MSKtask_t t, const MskApi &a, const char *name) {
  double v = 0;
  if (t) a.MSK_getnadouinf(t, name, &v);
  return v;
}
int get_i(MSKtask_t t, const MskApi &a, const char *name) {
  MSKint32t v = 0;
  if (t) a.MSK_getnaintinf(t, name, &v);
  return v;
}

int put_d(void *result, double v) {
  *static_cast<double *>(result) = v;
  return 0;
}
int put_i(void *result, double v) {
  *static_cast<int *>(result) =
      v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
  return 0;
}

// Basic-solution answers after the layer's simplex (item-11224 field
// negative, locations 0 and 1).
int basic_answer(ZQmodel *m, int item, void *result) {
  MSKtask_t t = static_cast<MSKtask_t>(m->mosek_task);
  const MskApi &a = mosek_api(m->env);
  const ZQsol *s = m->sol;
  auto maxd = [&](const char *x, const char *y) {
    return std::max(get_d(t, a, x), get_d(t, a, y));
  };
  auto sim = [&] {
    double v = get_i(t, a, "MSK_IINF_SIM_PRIMAL_ITER");
    MSKint32t d = 0;
    if (t && a.MSK_getnaintinf(t, "MSK_IINF_SIM_DUAL_ITER", &d) == 0) v += d;
    return v + s->run_sim_iter;
  };
  switch (item) {
    case 11201:
      return put_d(result, get_d(t, a, "MSK_DINF_SOL_BAS_PRIMAL_OBJ"));
    case 11202:
      return put_d(result, get_d(t, a, "MSK_DINF_SOL_BAS_DUAL_OBJ"));
    case 11203:
      return put_d(result, maxd("MSK_DINF_SOL_BAS_PVIOLCON", "MSK_DINF_SOL_BAS_PVIOLVAR"));
    case 11204:
      return put_d(result, maxd("MSK_DINF_SOL_BAS_DVIOLCON", "MSK_DINF_SOL_BAS_DVIOLVAR"));
    case 11209:
      return put_i(result, get_i(t, a, "MSK_IINF_INTPNT_ITER") + static_cast<int>(s->run_bar_iter));
    case 11210:
      return put_i(result, sim());
    case 11226:
      return put_d(result, get_i(t, a, "MSK_IINF_INTPNT_ITER") + s->run_bar_iter);
    case 11227:
      return put_d(result, sim());
    default:
      return 0;
  }
}

// Answers of the LP route's closing callback after a barrier solve.
int closing_answer(ZQmodel *m, int item, void *result) {
  const ZQsol *s = m->sol;
  switch (item) {
    case 11201:
      return put_d(result, s->pobj);
    case 11202:
      return put_d(result, s->dobj);
    case 11203:
      return put_d(result, s->pinfeas);
    case 11204:
      return put_d(result, s->dinfeas);
    case 11209:
      return put_i(result, static_cast<int>(s->bar_iter + s->run_bar_iter));
    case 11226:
      return put_d(result, s->bar_iter + s->run_bar_iter);
    default:
      return model_get_info(m, item, result);
  }
}

// Answers while a task runs.
int running_answer(ZQmodel *m, int location, int item, void *result) {
  MSKtask_t t = static_cast<MSKtask_t>(m->mosek_task);
  const MskApi &a = mosek_api(m->env);
  const ZQsol *s = m->sol;
  if (location == ZQLOC_BARRIER) {
    switch (item) {
      case 11201:
        return put_d(result, get_d(t, a, "MSK_DINF_INTPNT_PRIMAL_OBJ"));
      case 11202:
        return put_d(result, get_d(t, a, "MSK_DINF_INTPNT_DUAL_OBJ"));
      case 11203:
        return put_d(result, get_d(t, a, "MSK_DINF_INTPNT_PRIMAL_FEAS"));
      case 11204:
        return put_d(result, get_d(t, a, "MSK_DINF_INTPNT_DUAL_FEAS"));
      case 11209:
        if (s)
          put_i(result, get_i(t, a, "MSK_IINF_INTPNT_ITER") + static_cast<int>(s->run_bar_iter));
        return 0;
      case 11226:
        if (s) put_d(result, get_i(t, a, "MSK_IINF_INTPNT_ITER") + s->run_bar_iter);
        return 0;
      default:
        return model_get_info(m, item, result);
    }
  }
  if (location == ZQLOC_BARRIER_BASIS) {
    switch (item) {
      case 11209:
        return put_i(result, get_i(t, a, "MSK_IINF_INTPNT_ITER"));
      case 11210:
        return put_i(result, get_i(t, a, "MSK_IINF_BI_ITER"));
      case 11226:
        return put_d(result, get_i(t, a, "MSK_IINF_INTPNT_ITER"));
      case 11227:
        return put_d(result, get_i(t, a, "MSK_IINF_BI_ITER"));
      default:
        return model_get_info(m, item, result);
    }
  }
  return 0;
}

}  // namespace

int mosek_callback_location(int code) {
  for (int c : kBasisCodes)
    if (c == code) return ZQLOC_BARRIER_BASIS;
  return ZQLOC_BARRIER;
}

extern "C" int MOSEKcbfunc(MSKtask_t, MSKuserhandle_t record, MSKcallbackcodee code,
                           const MSKrealt *, const MSKint32t *, const MSKint64t *) {
  return progress_call(static_cast<MosekProgress *>(record), code);
}

extern "C" int MOSEKcbfunc6(MSKtask_t, MSKuserhandle_t record, MSKcallbackcodee code) {
  return progress_call(static_cast<MosekProgress *>(record), code);
}

extern "C" void MOSEK_log(MSKuserhandle_t handle, const char *text) {
  ZQmodel *m = static_cast<ZQmodel *>(handle);
  if (m && m->cb_log) m->cb_log(m, text, m->cb_log_data);
}

int MOSEKgetCallbackInfo(ZQmodel *m, int location, int item, void *result) {
  if (!m || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->sol && m->rs_aux_count < 0 && (location == 0 || location == 1))
    return basic_answer(m, item, result);
  if (m->ipm_running == 2 && m->sol) return closing_answer(m, item, result);
  if (m->ipm_running == 0) return model_get_info(m, item, result);
  return running_answer(m, location, item, result);
}

int MOSEKloadBasisRelayFunc(ZQmodel *m, MSKtask_t task, const int *cbas, const int *rbas,
                            int *keys) {
  const int nr = m->ncons, nc = m->nvars;
  for (int j = 0; j < nc; ++j) {
    const int s = cbas[j];
    keys[nr + j] = s >= 0                ? MSK_SK_BAS
                   : s == -2             ? MSK_SK_UPR
                   : (s == -3 || s == -4) ? MSK_SK_SUPBAS
                                          : MSK_SK_LOW;
  }
  for (int i = 0; i < nr; ++i) {
    const int s = rbas[i];
    const char ty = m->contype[i];
    if (s >= 0)
      keys[i] = MSK_SK_BAS;
    else if (s == -3 || s == -4 || ty == 'N')
      keys[i] = MSK_SK_SUPBAS;
    else
      keys[i] = ty == 'E' ? MSK_SK_FIX : ty == 'L' ? MSK_SK_UPR : MSK_SK_LOW;
  }
  const MskApi &a = mosek_api(m->env);
  const int r = a.MSK_putsolution(task, MSK_SOL_BAS, keys, keys + nr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (r == 0) {
    a.MSK_putnaintparam(task, "MSK_IPAR_SIM_HOTSTART", 2);
    return 0;
  }
  if (r == MSK_RES_TRM_USER_CALLBACK) {
    m->err_optim = ZQERR_USER_INTERRUPT;
    return 0;
  }
  if (r >= 5000) return 0;
  const int code = mosek_error_code(r);
  if (code == ZQERR_OUT_OF_MEMORY) m->err_optim = code;
  return code;
}
