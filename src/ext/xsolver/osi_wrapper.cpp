// The OSI wrapper back end (vendor ids 5 to 8, 12, 13): a thin forwarding
// layer over libtarvoosi, which exports one entry point per relay named
// with "OsiRelay" in place of "Relay". The wrapper is opened once per
// process and each entry is looked up on its first use; the wrapper gets
// our fixed 72-byte record as the back end's data. Three bridges carry the
// wrapper's log lines and progress calls back to the library's callbacks.
// The binding is kept while any environment that installed it lives.
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>

#include "env/env.h"
#include "env/env_internal.h"
#include "env/param_records.h"
#include "env/runtime_libs.h"
#include "ext/dyn_binding.h"
#include "ext/xsolver/osi_wrapper.h"
#include "model/external_solver.h"
#include "model/model.h"
#include "tarvo.h"

namespace tarvo_osi {
namespace {

constexpr int kTableSlots = 410;  // entry-point slots the record's table has room for
constexpr int kNameBuffer = 255;  // bytes of the record's copy of the library name
constexpr int kVersionText = 256; // bytes of the version text handed to the wrapper

const DynModule kModule = {"DEBUG_TARVO_DYNLOADER", "\n%s: ", 0};
const DynSearchTexts kSearch = {"lzy_tarvoosi_load_library", "Looking for a compatible library.",
                                "Trying to load %s ...", "Success! Handle:%p",
                                "Library lookup failed! Check the external dll's name."};

// The wrapper's entry names; the slot of a name is its index.
enum Entry {
  kCreateModel, kDeleteEnv, kDeleteModel, kGetVersionInfo, kSetEnvLogfunc, kSetModelLogfunc,
  kSetCallback, kGetProgressInfo, kLoadLPData, kLoadVarType, kLoadBasis, kLoadMIPVarStartPoint,
  kOptimize, kSolveMIP, kGetInfo, kGetSolution2, kGetSolutionInfo, kGetBasis, kGetSolution,
  kAddConstraints, kAddVariables, kDeleteConstraints, kDeleteVariables, kDeleteAj,
  kModifyLowerBounds, kModifyUpperBounds, kModifyRHS, kModifyObjective, kModifyObjConstant,
  kModifyAj, kModifyConstraintType, kDoBTRAN, kDoFTRAN, kSetProbAllocSizes,
  kAddEmptySpacesAcolumns, kSetEnvExitFunc, kSetModelIntParameter, kSetModelDouParameter,
  kEntryCount
};
const char *const kNames[kEntryCount] = {
    "ZQcreateModelOsiRelay", "ZQdeleteEnvOsiRelay", "ZQdeleteModelOsiRelay",
    "ZQgetVersionInfoOsiRelay", "ZQsetEnvLogfuncOsiRelay", "ZQsetModelLogfuncOsiRelay",
    "ZQsetCallbackOsiRelay", "ZQgetProgressInfoOsiRelay", "ZQloadLPDataOsiRelay",
    "ZQloadVarTypeOsiRelay", "ZQloadBasisOsiRelay", "ZQloadMIPVarStartPointOsiRelay",
    "ZQoptimizeOsiRelay", "ZQsolveMIPOsiRelay", "ZQgetInfoOsiRelay", "ZQgetSolution2OsiRelay",
    "ZQgetSolutionInfoOsiRelay", "ZQgetBasisOsiRelay", "ZQgetSolutionOsiRelay",
    "ZQaddConstraintsOsiRelay", "ZQaddVariablesOsiRelay", "ZQdeleteConstraintsOsiRelay",
    "ZQdeleteVariablesOsiRelay", "ZQdeleteAjOsiRelay", "ZQmodifyLowerBoundsOsiRelay",
    "ZQmodifyUpperBoundsOsiRelay", "ZQmodifyRHSOsiRelay", "ZQmodifyObjectiveOsiRelay",
    "ZQmodifyObjConstantOsiRelay", "ZQmodifyAjOsiRelay", "ZQmodifyConstraintTypeOsiRelay",
    "ZQdoBTRANOsiRelay", "ZQdoFTRANOsiRelay", "ZQsetProbAllocSizesOsiRelay",
    "ZQaddEmptySpacesAcolumnsOsiRelay", "ZQsetEnvExitFuncOsiRelay",
    "ZQsetModelIntParameterOsiRelay", "ZQsetModelDouParameterOsiRelay"};

void *module = nullptr;
tarvoosi_relay_table *_gptrOSI = nullptr;
std::set<ZQenv *> g_users;  // environments that installed the back end

int default_failure_callback(const char *name) {
  dyn_print_err(kModule, "default_failure_callback", "Entry point '%s' could not be found!", name);
  return 1;
}

// The entry of one name: cached, or looked up now (a miss is not cached).
void *entry(Entry e) {
  tarvoosi_relay_table *r = _gptrOSI;
  void *p = r ? r->table[e] : nullptr;
  if (p) return p;
  if (r && module) p = dlsym(module, kNames[e]);
  if (!p) {
    default_failure_callback(kNames[e]);
    return nullptr;
  }
  r->table[e] = p;
  dyn_print_debug(kModule, "load_symbol_or_err", "successfully imported the symbol %s.", kNames[e]);
  return p;
}

// Calls the entry with the relay's own arguments; 2029 when it is missing.
template <class... A>
int forward(Entry e, A... args) {
  auto fn = reinterpret_cast<int (*)(A...)>(entry(e));
  return fn ? fn(args...) : ZQERR_NOT_SUPPORTED;
}

// ---- bridges ----

void printModelLOG_localRelay(ZQmodel *m, const char *text) {
  if (!m || !m->cb_log || !text) return;
  const char *p = text;
  while (*p == ' ') ++p;
  if (*p != '\n') m->cb_log(m, "\n", m->cb_log_data);
  m->cb_log(m, text, m->cb_log_data);
}

void printEnvLOG_local(ZQenv *env, const char *text) {
  if (env && env->logFunc) env->logFunc(env, text, env->logData);
}

int cbFunc_localRelay(ZQmodel *m, int loc, void *task) {
  constexpr int kItems[] = {11705, 11702, 11700, 11701, 11703, 11704, 11706,
                            11707, 11708, 11709, 11710, 11711, 11712};
  int status = ZQ_STATUS_UNKNOWN, lps = 0, branches = 0, nodes = 0;
  double obj = 1e30, bound = 1e30, iters = 0, other = 0;
  for (int item : kItems) {
    void *out = item == 11705 ? static_cast<void *>(&status)
              : item == 11702 ? static_cast<void *>(&obj)
              : item == 11704 ? static_cast<void *>(&bound)
              : item == 11703 ? static_cast<void *>(&iters)
              : item == 11706 ? static_cast<void *>(&lps)
              : item == 11707 ? static_cast<void *>(&branches)
              : item == 11708 ? static_cast<void *>(&nodes)
                              : static_cast<void *>(&other);
    forward(kGetProgressInfo, m, task, loc, item, out);
  }
  const int zero = 0;
  const double nlp = 0, bar = 0;
  if (m && m->mipsol)
    ZQloadMIPSolutionInfo(m, nullptr, &status, &obj, &bound, &iters, &bar, &nlp, &lps, &branches,
                          &nodes, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero,
                          &zero, &zero, &zero, &zero, &zero, &zero, &zero);
  if (m && m->cb_progress)
    return reinterpret_cast<ZQ_CALLBACK_FUNC>(m->cb_progress)(m, loc, m->cb_progress_data);
  return 0;
}

// ---- relays ----

int delete_env_relay(void **data) { return forward(kDeleteEnv, data); }

void *create_model_relay(ZQmodel *m, void *data, int *error) {
  auto fn = reinterpret_cast<void *(*)(ZQmodel *, void *, int *)>(entry(kCreateModel));
  if (!fn) {
    if (error) *error = ZQERR_NOT_SUPPORTED;
    return nullptr;
  }
  void *task = fn(m, data, error);
  if (!task) return nullptr;
  forward(kSetModelLogfunc, m, task, reinterpret_cast<void *>(&printModelLOG_localRelay), task);
  forward(kSetCallback, m, task, reinterpret_cast<void *>(&cbFunc_localRelay), task);
  return task;
}

int delete_model_relay(void **task) { return forward(kDeleteModel, task); }

int load_lp_relay(ZQmodel *m, void *t, int nr, int nc, int sense, double objconst,
                  const double *cost, const double *rhs, const char *types, int nnz,
                  const int *beg, const int *len, const double *coef, const int *rows,
                  const double *lb, const double *ub) {
  return forward(kLoadLPData, m, t, nr, nc, sense, objconst, cost, rhs, types, nnz, beg, len, coef,
                 rows, lb, ub);
}

int lb_relay(ZQmodel *m, void *t, int n, const int *i, const double *v) {
  return forward(kModifyLowerBounds, m, t, n, i, v);
}
int ub_relay(ZQmodel *m, void *t, int n, const int *i, const double *v) {
  return forward(kModifyUpperBounds, m, t, n, i, v);
}
int rhs_relay(ZQmodel *m, void *t, int n, const int *i, const double *v) {
  return forward(kModifyRHS, m, t, n, i, v);
}
int obj_relay(ZQmodel *m, void *t, int n, const int *i, const double *v) {
  return forward(kModifyObjective, m, t, n, i, v);
}
int aj_relay(ZQmodel *m, void *t, int col, int n, const int *r, const double *v) {
  return forward(kModifyAj, m, t, col, n, r, v);
}
int del_aj_relay(ZQmodel *m, void *t, int col, int n, const int *r) {
  return forward(kDeleteAj, m, t, col, n, r);
}
int objconst_relay(ZQmodel *m, void *t, double v) { return forward(kModifyObjConstant, m, t, v); }
int types_relay(ZQmodel *m, void *t, int n, const int *i, const char *c) {
  return forward(kModifyConstraintType, m, t, n, i, c);
}
int add_rows_relay(ZQmodel *m, void *t, int k, const char *types, char **names, const int *beg,
                   const double *coef, const int *cols, const double *rhs) {
  return forward(kAddConstraints, m, t, k, types, names, beg, coef, cols, rhs);
}
int add_cols_relay(ZQmodel *m, void *t, int k, const char *types, char **names, const int *beg,
                   const int *len, const double *coef, const int *rows, const double *cost,
                   const double *lb, const double *ub) {
  return forward(kAddVariables, m, t, k, types, names, beg, len, coef, rows, cost, lb, ub);
}
int del_rows_relay(ZQmodel *m, void *t, int n, const int *i) {
  return forward(kDeleteConstraints, m, t, n, i);
}
int del_cols_relay(ZQmodel *m, void *t, int n, const int *i) {
  return forward(kDeleteVariables, m, t, n, i);
}
int basis_relay(ZQmodel *m, void *t, const int *c, const int *r) {
  return forward(kLoadBasis, m, t, c, r);
}
int int_param_relay(ZQmodel *m, void *t, int id, int v) {
  return forward(kSetModelIntParameter, m, t, id, v);
}
int dou_param_relay(ZQmodel *m, void *t, int id, double v) {
  return forward(kSetModelDouParameter, m, t, id, v);
}
int optimize_relay(ZQmodel *m, void *t, int method, int *status) {
  return forward(kOptimize, m, t, method, status);
}
int info_relay(ZQmodel *m, void *t, int item, void *out) { return forward(kGetInfo, m, t, item, out); }
int btran_relay(ZQmodel *m, void *t, int nin, const int *i, const double *v, int *nout, int *oi,
                double *ov) {
  return forward(kDoBTRAN, m, t, nin, i, v, nout, oi, ov);
}
int ftran_relay(ZQmodel *m, void *t, int nin, const int *i, const double *v, int *nout, int *oi,
                double *ov) {
  return forward(kDoFTRAN, m, t, nin, i, v, nout, oi, ov);
}
int alloc_sizes_relay(ZQmodel *m, void *t, int a, int b, int c, int d, int e, int f) {
  return forward(kSetProbAllocSizes, m, t, a, b, c, d, e, f);
}
int empty_spaces_relay(ZQmodel *m, void *t, const int *spaces) {
  return forward(kAddEmptySpacesAcolumns, m, t, spaces);
}
int exit_func_relay(ZQenv *env, void *data, void *fn, void *fn_data) {
  return forward(kSetEnvExitFunc, env, data, fn, fn_data);
}
int callback_relay(ZQmodel *m, void *t, void *fn, void *data) {
  return forward(kSetCallback, m, t, fn, data);
}
int logfunc_relay(ZQmodel *m, void *t, void *fn, ZQmodel *data) {
  return forward(kSetModelLogfunc, m, t, fn, data);
}
int solve_mip_relay(ZQmodel *m, void *t, int *status) { return forward(kSolveMIP, m, t, status); }
int vartype_relay(ZQmodel *m, void *t, const char *types) {
  return forward(kLoadVarType, m, t, types);
}

// The solution from the wrapper's separate entries (no ZQgetSolution2OsiRelay).
int assemble_solution(ZQmodel *m, void *t, int kind, int *mstat, int *pstat, int *dstat,
                      int *bstat, int *cbas, int *rbas, double *x, double *slack, double *y,
                      double *dj, double *pobj, double *dobj, double *pinf, double *dinf) {
  void *none = nullptr;
  if (int rc = forward(kGetSolutionInfo, m, t, none, none, none, none, none, pstat, dstat, bstat,
                       pobj, dobj, pinf, dinf))
    return rc;
  if (int rc = forward(kGetInfo, m, t, static_cast<int>(ZQ_IINFO_MODEL_STATUS),
                       static_cast<void *>(mstat)))
    return rc;
  if (int rc = forward(kGetBasis, m, t, cbas, rbas)) return rc;
  const bool alt = kind == -1;
  const struct {
    double *array;
    int kind;
  } parts[] = {{x, alt ? 15 : 11}, {y, alt ? 16 : 12}, {slack, alt ? 17 : 13}, {dj, alt ? 18 : 14}};
  for (const auto &p : parts)
    if (p.array)
      if (int rc = forward(kGetSolution, m, t, p.kind, p.array)) return rc;
  return 0;
}

// The library's get-solution slot: the model status through its location,
// the other statuses and the infeasibilities into the solution block.
int solution_relay(ZQmodel *m, void *t, int *status, int *cbas, int *rbas, double *x, double *y,
                   double *slack, double *dj, double *pobj, double *dobj) {
  int mstat = ZQ_STATUS_UNKNOWN, pstat = ZQ_STATUS_UNKNOWN, dstat = ZQ_STATUS_UNKNOWN,
      bstat = ZQ_STATUS_UNKNOWN;
  double pinf = 0, dinf = 0;
  constexpr int kKind = 0;
  int rc;
  if (auto fn = entry(kGetSolution2))
    rc = reinterpret_cast<int (*)(ZQmodel *, void *, int, int *, int *, int *, int *, int *, int *,
                                  double *, double *, double *, double *, double *, double *,
                                  double *, double *)>(fn)(m, t, kKind, &mstat, &pstat, &dstat,
                                                           &bstat, cbas, rbas, x, slack, y, dj,
                                                           pobj, dobj, &pinf, &dinf);
  else
    rc = assemble_solution(m, t, kKind, &mstat, &pstat, &dstat, &bstat, cbas, rbas, x, slack, y,
                           dj, pobj, dobj, &pinf, &dinf);
  if (status) *status = mstat;
  if (m->sol && cbas) {
    m->sol->primal_status = pstat;
    m->sol->dual_status = dstat;
    m->sol->basic_status = bstat;
    m->sol->pinfeas = pinf;
    m->sol->dinfeas = dinf;
  }
  return rc;
}

int backend_id(ZQenv *env, int vendor) {
  if (vendor != 7) return vendor;
  const char *name = env->commonPam->osi_backend_lib;
  if (std::strstr(name, "cplex")) return 6;
  if (std::strstr(name, "clp")) return 8;
  if (std::strstr(name, "cbc")) return 12;
  if (std::strstr(name, "xpr")) return 13;
  return 0;
}

void free_record(tarvoosi_relay_table *r) {
  std::free(r->table);
  std::free(r->name);
  std::free(r);
}

// The first load of the process: the record and the open wrapper.
int create_record(ZQenv *env, int id, int vendor) {
  auto *r = static_cast<tarvoosi_relay_table *>(std::calloc(1, sizeof(tarvoosi_relay_table)));
  if (!r) return ZQERR_OUT_OF_MEMORY;
  const char *const candidates[] = {"/usr/lib/libtarvoosi.so", "libtarvoosi.dll", nullptr};
  dyn_search(kModule, kSearch, candidates, &module);
  r->handle = module;
  if (!r->handle) {
    free_record(r);
    return ZQERR_EXTSOLVER_LOAD;
  }
  r->table = static_cast<void **>(std::calloc(kTableSlots, sizeof(void *)));
  r->name = static_cast<char *>(std::calloc(kNameBuffer, 1));
  if (!r->table || !r->name) {
    free_record(r);
    return ZQERR_OUT_OF_MEMORY;
  }
  r->backend_id = id;
  r->vendor_id = vendor;
  r->env = env;
  const char *name = env->commonPam->osi_backend_lib;
  std::memcpy(r->name, name, strnlen(name, kNameBuffer - 1));
  env->osiBinding = r;
  _gptrOSI = r;
  return 0;
}

int install(ZQenv *env, int vendor, tarvoosi_relay_table *r) {
  return ZQinstalExternalSolver(
      env, vendor, r, delete_env_relay, create_model_relay, delete_model_relay, load_lp_relay,
      lb_relay, ub_relay, rhs_relay, aj_relay, del_aj_relay, obj_relay, objconst_relay,
      types_relay, add_rows_relay, add_cols_relay, del_rows_relay, del_cols_relay, basis_relay,
      int_param_relay, dou_param_relay, optimize_relay, info_relay, solution_relay, btran_relay,
      nullptr, ftran_relay, nullptr, reinterpret_cast<ZQ_EXT_GENERIC>(alloc_sizes_relay),
      reinterpret_cast<ZQ_EXT_GENERIC>(empty_spaces_relay), exit_func_relay,
      reinterpret_cast<ZQ_EXT_SET_CALLBACK>(callback_relay),
      reinterpret_cast<ZQ_EXT_SET_LOGFUNC>(logfunc_relay), solve_mip_relay, vartype_relay);
}

// An environment's deletion: its use of the binding ends; the last one
// releases it.
void release_on_env_delete(ZQenv *env) {
  if (env->osiBinding == _gptrOSI) env->osiBinding = nullptr;
  if (g_users.erase(env) && g_users.empty()) ZQunloadOSI(env);
}

}  // namespace

static_assert(offsetof(tarvoosi_relay_table, env) == 8);
static_assert(offsetof(tarvoosi_relay_table, handle) == 40);
static_assert(offsetof(tarvoosi_relay_table, name) == 48);
static_assert(offsetof(tarvoosi_relay_table, backend_id) == 56);
static_assert(offsetof(tarvoosi_relay_table, vendor_id) == 60);
static_assert(offsetof(tarvoosi_relay_table, table) == 64);
static_assert(sizeof(tarvoosi_relay_table) == 72);

}  // namespace tarvo_osi

using namespace tarvo_osi;

int ZQloadOSI(ZQenv *env, int vendor) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  const int id = backend_id(env, vendor);
  if (id == 0) {
    env_log(env, 1, "\nThe OSI library name '%s' names no solver the wrapper drives.\n",
            env->commonPam->osi_backend_lib);
    return ZQERR_NOT_SUPPORTED;
  }
  if (!_gptrOSI)
    if (int rc = create_record(env, id, vendor)) return rc;
  char version[kVersionText] = "?";
  if (auto fn = reinterpret_cast<int (*)(char *, void *)>(entry(kGetVersionInfo)))
    fn(version, nullptr);
  env_log(env, 1, "Loaded tarvoosi version %s", version);
  if (int rc = install(env, vendor, _gptrOSI)) return rc;
  g_users.insert(env);
  env_register_unload_hook(release_on_env_delete, 0);
  if (auto fn = reinterpret_cast<int (*)(ZQenv *, void *, void *, ZQenv *)>(entry(kSetEnvLogfunc)))
    fn(env, _gptrOSI, reinterpret_cast<void *>(&printEnvLOG_local), env);
  return 0;
}

int ZQunloadOSI(ZQenv *) {
  tarvoosi_relay_table *r = _gptrOSI;
  if (r) {
    std::fill(r->table, r->table + kTableSlots, nullptr);
    if (module && dlclose(module) == 0) module = nullptr;
    free_record(r);
    _gptrOSI = nullptr;
  }
  return ZQERR_NOT_SUPPORTED;
}
