// The task record of the simplex back end (vendor 1) and the response rule
// its relays share (mosek_simplex_relays.cpp: task, data and changes;
// mosek_simplex_solve.cpp: basis, parameters, optimize, solution, solves).
#pragma once

#include <new>
#include <vector>

#include "optimize/mosek.h"

namespace tarvo_msk_simplex {

constexpr double kInf = 1e30;
constexpr int kHotStartKeys = 2;  // status-key hot start

// The task record of one model.
struct MosekSimplexTask {
  // Work areas.
  std::vector<double> real;  // bounds, right-hand sides, coefficients, solves
  std::vector<int> ints;     // bound keys, status keys, index lists
  std::vector<int> head;     // basis position -> variable (i < m row i, m + j column j)
  // Callback.
  int (*callback)(ZQmodel *, int, void *);  // host callback (model, location, data); null: none
  void *callback_data;                      // its data
  ZQmodel *model;                           // model whose callback was installed
  // Layer.
  MosekState *state;  // adapter state the task was made with (for its deletion)
  MSKtask_t task;     // null until made
  bool objective_range_stop;  // the last optimize ended on the objective range
  bool basis_not_ready;       // basis solves refused until the next complete solution read
};

inline MosekSimplexTask *record_of(void *p) { return static_cast<MosekSimplexTask *>(p); }
inline const MskApi &api_of(const MosekSimplexTask *t) {
  return t && t->state ? mosek_api(t->state->owner) : mosek_linked_api();
}

// The response rule. True: go on; otherwise *rc holds the relay's result.
inline bool respond(ZQmodel *m, int r, int *rc) {
  if (r == 0 || (r >= 5000 && r != MSK_RES_TRM_USER_CALLBACK)) return true;
  if (r == MSK_RES_TRM_USER_CALLBACK) {
    if (m) m->err_optim = ZQERR_USER_INTERRUPT;
    *rc = 0;
    return false;
  }
  *rc = mosek_error_code(r);
  if (*rc == ZQERR_OUT_OF_MEMORY && m) m->err_optim = ZQERR_OUT_OF_MEMORY;
  return false;
}
inline int finish(ZQmodel *m, int r) {
  int rc = 0;
  respond(m, r, &rc);
  return rc;
}

int var_key(double l, double u);

inline void grow(MosekSimplexTask *t, size_t ints, size_t reals) {
  if (t->ints.size() < ints) t->ints.resize(ints, 0);
  if (t->real.size() < reals) t->real.resize(reals, 0.0);
}

}  // namespace tarvo_msk_simplex

// Relays of the second file.
int mosek_simplex_load_basis(ZQmodel *, void *, const int *, const int *);
int mosek_simplex_set_int(ZQmodel *, void *, int, int);
int mosek_simplex_set_dou(ZQmodel *, void *, int, double);
int mosek_simplex_optimize(ZQmodel *, void *, int, int *);
int mosek_simplex_get_info(ZQmodel *, void *, int, void *);
int mosek_simplex_get_solution(ZQmodel *, void *, int *, int *, int *, double *, double *,
                               double *, double *, double *, double *);
int mosek_simplex_btran(ZQmodel *, void *, int, const int *, const double *, int *, int *, double *);
int mosek_simplex_ftran(ZQmodel *, void *, int, const int *, const double *, int *, int *, double *);
int mosek_simplex_btran_dense(ZQmodel *, void *, int, const int *, const double *, int *, int *,
                              double *);
int mosek_simplex_ftran_dense(ZQmodel *, void *, int, const int *, const double *, int *, int *,
                              double *);
int mosek_simplex_set_callback(ZQmodel *, void *, void *, void *);
int mosek_simplex_set_logfunc(ZQmodel *, void *, void *, ZQmodel *);
