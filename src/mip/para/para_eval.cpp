// Evaluation callbacks of nonlinear models during the parallel search.
//
// A slave's model is a copy of the master's working model and values its
// nonlinear rows and objective through the same evaluation functions (the
// host's, or the library's relays that lead to the host's). Slaves solve
// their nodes on several threads at once, so every evaluation entry of
// every slave model is aimed at a relay below, which takes the one lock of
// the search and then calls the function the master's model holds, with
// its own user data. The host's evaluator is therefore never entered by two
// threads at once, whichever thread runs the slave. The lock is recursive:
// a library relay (the combined value-and-derivative entry built on the
// host's row function) calls the row and gradient entries again.
#include <mutex>

#include "mip/para/para.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

template <class F>
F fn(void *p) {
  return reinterpret_cast<F>(p);
}

para_eval_lock *lock_of(void *data) { return static_cast<para_eval_lock *>(data); }

int relay_funcalc(ZQmodel *m, void *data, int row, double *x, int jdiff, double xj_base,
                  double *value, void *reserved) {
  para_eval_lock *L = lock_of(data);
  std::lock_guard<std::recursive_mutex> hold(L->mu);
  return fn<ZQ_FUNCALC_FUNC>(L->funcalc)(m, L->funcalc_data, row, x, jdiff, xj_base, value,
                                         reserved);
}

int relay_fde(ZQmodel *m, void *data, int base, int row, int mode, double *x, int new_point,
              int *cols, int ncols, double *value, double *partials, int *nfail) {
  para_eval_lock *L = lock_of(data);
  std::lock_guard<std::recursive_mutex> hold(L->mu);
  return fn<ZQ_FDE_FUNC>(L->fde)(m, L->fde_data, base, row, mode, x, new_point, cols, ncols, value,
                                 partials, nfail);
}

int relay_gradcalc(ZQmodel *m, void *data, int row, double *x, double *lb, double *ub,
                   int new_point, int ncols, int *cols, double *partials) {
  para_eval_lock *L = lock_of(data);
  std::lock_guard<std::recursive_mutex> hold(L->mu);
  return fn<ZQ_GRADCALC_FUNC>(L->grad)(m, L->grad_data, row, x, lb, ub, new_point, ncols, cols,
                                       partials);
}

int relay_gradcalc_fp(ZQmodel *m, void *data, int row, double *x, double *lb, double *ub,
                      int new_point, int ncols, int *cols, double *partials) {
  para_eval_lock *L = lock_of(data);
  std::lock_guard<std::recursive_mutex> hold(L->mu);
  return fn<ZQ_GRADCALC_FUNC>(L->grad_fp)(m, L->grad_data, row, x, lb, ub, new_point, ncols, cols,
                                          partials);
}

int relay_hessdc(ZQmodel *m, void *data, int row, double *x, double *dir, double *lb, double *ub,
                 int new_point, int ncols, int *cols, double *result) {
  para_eval_lock *L = lock_of(data);
  std::lock_guard<std::recursive_mutex> hold(L->mu);
  return fn<ZQ_HESSDC_FUNC>(L->hess)(m, L->hess_data, row, x, dir, lb, ub, new_point, ncols, cols,
                                     result);
}

int relay_user(ZQmodel *m, int nargs, double *args, void *data, double *result) {
  para_eval_lock *L = lock_of(data);
  std::lock_guard<std::recursive_mutex> hold(L->mu);
  return fn<ZQ_USER_FUNC>(L->user)(m, nargs, args, L->user_data, result);
}

template <class F>
void *as_ptr(F f) {
  return reinterpret_cast<void *>(f);
}

}  // namespace

bool para_eval_take(para_eval_lock *L, const ZQmodel *m) {
  L->funcalc = m->cb_funcalc, L->funcalc_data = m->cb_funcalc_data;
  L->fde = m->cb_fde, L->fde_data = m->cb_fde_data;
  L->grad = m->cb_gradcalc, L->grad_fp = m->cb_gradcalc_fp, L->grad_data = m->cb_gradcalc_data;
  L->hess = m->cb_hessdccalc, L->hess_data = m->cb_hessdccalc_data;
  L->user = m->cb_userinstruct, L->user_data = m->cb_userinstruct_data;
  return L->funcalc || L->fde || L->grad || L->grad_fp || L->hess || L->user;
}

void para_eval_relay(ZQmodel *c, para_eval_lock *L) {
  auto aim = [&](void *host, void *relay, void **fn_field, void **data_field) {
    *fn_field = host ? relay : nullptr;
    *data_field = host ? static_cast<void *>(L) : nullptr;
  };
  aim(L->funcalc, as_ptr(&relay_funcalc), &c->cb_funcalc, &c->cb_funcalc_data);
  aim(L->fde, as_ptr(&relay_fde), &c->cb_fde, &c->cb_fde_data);
  aim(L->hess, as_ptr(&relay_hessdc), &c->cb_hessdccalc, &c->cb_hessdccalc_data);
  aim(L->user, as_ptr(&relay_user), &c->cb_userinstruct, &c->cb_userinstruct_data);
  // The two gradient entries share one user-data field.
  c->cb_gradcalc = L->grad ? as_ptr(&relay_gradcalc) : nullptr;
  c->cb_gradcalc_fp = L->grad_fp ? as_ptr(&relay_gradcalc_fp) : nullptr;
  c->cb_gradcalc_data = L->grad || L->grad_fp ? static_cast<void *>(L) : nullptr;
}
