// The adapter between the solve dispatch and the interior-point layer: the
// per-environment adapter state with its table of layer entry points (linked
// or loaded by name), the response-code map, the interior-point solve, the
// semidefinite translation, the progress relays, the barrier route with the
// external-solver task, and the simplex back end (vendor 1) on the layer.
//
// Every call into the layer goes through mosek_api(env): the table of the
// library file bound by name when one is loaded, else the linked layer. A
// loaded file must provide every entry point the adapter calls (the load
// fails otherwise), so the table never mixes the two.
#pragma once

#include "model/model.h"
#include "platform/msk/msk_api.h"

// ---------------------------------------------------------------------------
// Entry points the adapter calls, in the order a load resolves them.
#define TARVO_MSK_ENTRY_POINTS(X) \
  X(MSK_initbasissolve) \
  X(MSK_solvewithbasis) \
  X(MSK_appendbarvars) \
  X(MSK_appendcone) \
  X(MSK_chgvarbound) \
  X(MSK_deletetask) \
  X(MSK_getconbound) \
  X(MSK_getvarbound) \
  X(MSK_getdualobj) \
  X(MSK_getenv) \
  X(MSK_getlintinf) \
  X(MSK_getnadouinf) \
  X(MSK_getnadouparam) \
  X(MSK_getnaintinf) \
  X(MSK_getnaintparam) \
  X(MSK_getnumcon) \
  X(MSK_getnumvar) \
  X(MSK_getprimalobj) \
  X(MSK_getsolution) \
  X(MSK_getbarxj) \
  X(MSK_getbarsj) \
  X(MSK_inputdata) \
  X(MSK_linkfunctotaskstream) \
  X(MSK_optimize) \
  X(MSK_putaij) \
  X(MSK_putaijlist) \
  X(MSK_putbaraij) \
  X(MSK_putconbound) \
  X(MSK_putconboundlist) \
  X(MSK_putvarboundlist) \
  X(MSK_putcallbackfunc) \
  X(MSK_putcfix) \
  X(MSK_putobjsense) \
  X(MSK_putclist) \
  X(MSK_putbarcj) \
  X(MSK_appendsparsesymmat) \
  X(MSK_putintparam) \
  X(MSK_putmaxnumcone) \
  X(MSK_putmaxnumqnz) \
  X(MSK_putnadouparam) \
  X(MSK_putnaintparam) \
  X(MSK_putqcon) \
  X(MSK_putqobj) \
  X(MSK_putsolution) \
  X(MSK_puttaskname) \
  X(MSK_solutiondef) \
  X(MSK_writedata) \
  X(MSK_deleteenv) \
  X(MSK_getversion) \
  X(MSK_checkversion) \
  X(MSK_linkfunctoenvstream) \
  X(MSK_makeenv) \
  X(MSK_maketask) \
  X(MSK_putexitfunc)

// Older calling forms of four entry points (second slots).
typedef MSKrescodee (*msk_getversion4_fn)(MSKint32t *major, MSKint32t *minor, MSKint32t *build,
                                          MSKint32t *revision);
typedef MSKrescodee (*msk_checkversion5_fn)(MSKenv_t env, MSKint32t major, MSKint32t minor,
                                            MSKint32t build, MSKint32t revision);
typedef MSKrescodee (*msk_makeenv6_fn)(MSKenv_t *env, MSKuserhandle_t usrptr, void *usrmalloc,
                                       void *usrfree, const char *dbgfile);
typedef MSKrescodee (*msk_putcallbackfunc6_fn)(MSKtask_t task, void *func, MSKuserhandle_t handle);

// The entry-point table: one slot per entry point plus the four second slots.
struct MskApi {
#define TARVO_MSK_SLOT(name) decltype(&::name) name;
  TARVO_MSK_ENTRY_POINTS(TARVO_MSK_SLOT)
#undef TARVO_MSK_SLOT
  msk_getversion4_fn getversion4;      // four-pointer version query
  msk_checkversion5_fn checkversion5;  // five-argument version check
  msk_makeenv6_fn makeenv6;            // release-6 environment maker
  msk_putcallbackfunc6_fn putcallbackfunc6;  // release-6 callback setter
};

// The host's exit function (handle, file, line, message).
typedef void (*MosekHostExit)(void *data, const char *file, int line, const char *msg);

// The adapter state of one environment.
struct MosekState {
  // Layer environment.
  MSKenv_t msk_env;       // environment every task of this library environment is made in
  bool msk_env_linked;    // msk_env was made by the linked layer
  ZQenv *owner;           // the library environment; log lines go to it
  // Exit relay of the simplex back end.
  MosekHostExit simplex_exit;  // host exit function handed over by the relay; null: none
  void *simplex_exit_data;     // its handle
  // Library bound by name.
  void *lib;              // dlopen handle; null while the linked layer serves
  int major, minor;       // release of the bound library (linked: 9, 2)
  char *file_name;        // 255-byte copy of the loaded path; null when none was loaded
  MskApi api;             // filled while lib is set
};

// The table of the layer in use for an environment (the loaded file's, else
// the linked layer's).
const MskApi &mosek_api(const ZQenv *env);
const MskApi &mosek_linked_api();
MosekState *mosek_state(const ZQenv *env);
MSKenv_t mosek_env(const ZQenv *env);
// Release of the layer in use (the loaded file's, else the linked one's).
int mosek_major(const ZQenv *env);

// Response codes.
extern "C" int MOSEKerrormap(int response);
// The library code of a response that ends an operation (0 < r < 5000):
// the mapped code, 2029 for the semidefinite refusal 1502, 2015 for every
// other error the map does not list (never 0).
int mosek_error_code(int response);

// Binding.
extern "C" {
int ZQI_mosek_new(ZQenv *env);
int ZQI_mosek_free(ZQenv *env);
int ZQloadMosek(ZQenv *env);
int ZQunloadMosek(ZQenv *env);
const char *ZQgetMosekDllName(ZQenv *env);
int ZQsetEnvExitFuncRelayFunc(ZQenv *env, void *state, void *exit_func, void *exit_data);
void MOSEK_exit_fatal(MSKuserhandle_t env, const char *file, MSKint32t line, const char *msg);
void MOSEK_exit_user(MSKuserhandle_t state, const char *file, MSKint32t line, const char *msg);
void MOSEK_exit(MSKuserhandle_t state, const char *file, MSKint32t line, const char *msg);
}
MSKenv_t create_MOSEK(ZQenv *env);

// The model whose solve runs a layer task on this thread (set while the task
// exists, cleared when it is deleted); the fatal-exit handler reads it.
void mosek_exit_context_set(ZQmodel *model);
ZQmodel *mosek_exit_context();

// ---------------------------------------------------------------------------
// Interior-point solve.
int MOSEKoptimize(ZQmodel *model, int print_level, int presolve_flags);
int ZQI_mosek_defpar(ZQenv *env, SplexPam *pam);
// Retry of a failed conic solve on a presolved copy (-1 when it does not
// apply: presolve bit 0x80 clear or no cones).
int MOSEKoptimize_pre(ZQmodel *model, int print_level, int flags);

// Progress record handed to the layer with the callback.
struct MosekProgress {
  ZQmodel *model;  // the model being solved
  int stop;        // 0 running, 1 the time limit passed, -1 a stop was asked for
};

// Semidefinite blocks. `bound_rows` is the count k of bound rows the
// mapped entries with finite bounds need.
int mosek_posd_bound_rows(const ZQmodel *model);
int mosek_load_POSD(ZQmodel *model, MSKtask_t task, int row_count, const int *col_end, int *con_keys,
                    double *con_lo, double *con_up, const int *col_keys);
int mosek_getsolution_POSD(ZQmodel *model, MSKtask_t task, ZQsol *sol);

// Progress and information.
int mosek_callback_location(int code);
extern "C" int MOSEKcbfunc(MSKtask_t task, MSKuserhandle_t record, MSKcallbackcodee code,
                           const MSKrealt *douinf, const MSKint32t *intinf,
                           const MSKint64t *lintinf);
extern "C" int MOSEKcbfunc6(MSKtask_t task, MSKuserhandle_t record, MSKcallbackcodee code);
extern "C" void MOSEK_log(MSKuserhandle_t model, const char *text);
int MOSEKgetCallbackInfo(ZQmodel *model, int location, int item, void *result);
int MOSEKloadBasisRelayFunc(ZQmodel *model, MSKtask_t task, const int *cbas, const int *rbas,
                            int *keys);

// ---------------------------------------------------------------------------
// Barrier route and external-solver task.
struct ExternalCallbackRecord {
  int stop;    // 0 go on, 1 time limit, -1 interrupt
  int caller;  // 0 the LP route, non-zero other callers
};
int BarrierOptimizer(ZQmodel *model, int print_level, int presolve_level);
int optimizeExternalTask(ZQmodel *model, int method, int presolve_level);
int setup_external_task(ZQmodel *model, ExternalCallbackRecord *record);
int ExternalSolvercbfunc(ZQmodel *model, int location, void *record);
void ExternalSolver_log(ZQmodel *model, const char *text);
// The barrier step of the LP route: the barrier (or the external solver),
// then the closing progress callback at location 2.
int opt_barrier_lp_step(ZQmodel *model);
// A simplex solve of the LP route by the installed external solver (method
// as picked, requested as asked), then the closing progress callback.
int opt_external_lp_step(ZQmodel *model, int method, int requested);
// The barrier route of ZQoptimize for conic and semidefinite models.
int opt_barrier_conic_route(ZQmodel *model, bool top);

// ---------------------------------------------------------------------------
// Checks.
extern "C" int ZQcheckConvexity(ZQmodel *model);
int ZQverifyOptimality(ZQmodel *model);
int ZQcompareModels(ZQmodel *a, ZQmodel *b);
void test_if_conic(ZQmodel *model);

// ---------------------------------------------------------------------------
// Simplex back end (vendor 1).
extern "C" int ZQinstalMosekSimplex(ZQenv *env);
