// Loading the older release and installing it as external solver 99: the
// candidate search (the host's configured file and variable before the
// fixed path), the release's own version deciding whether it is usable,
// the one older environment shared by every environment that installs the
// back end, the bridges that hand the older library's log lines and
// progress calls to the host's functions, and the create-model and
// get-solution relays. The binding and the older environment stay while
// any environment that installed the back end lives.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "env/env.h"
#include "env/param_records.h"
#include "env/runtime_libs.h"
#include "ext/dyn_binding.h"
#include "ext/xsolver/older_release.h"
#include "model/external_solver.h"
#include "model/model.h"

namespace tarvo_older {
namespace {

constexpr int kVendor = 99;
constexpr int kCurrentMajor = 14;             // this release: older ones are below it
constexpr int kOldestMajor = 9, kNewestMajor = 12;
constexpr int kVersionText = 256;

const DynModule kModule = {"TARVO_DYN_LOADER_DEBUG", "\n%s: ", 0};
const DynSearchTexts kSearch = {"lzy_tarvo_load_library", "Looking for a compatible library.",
                                "Trying to load %s ...", "Success! Handle:%p",
                                "Library lookup failed! Check the external dll's name."};

int nfails = 0;             // set once the older library is found to lack ZQgetSolution2
std::set<ZQenv *> g_users;  // environments that installed the back end

// ---- bridges ----

void printEnvLOG_local(ZQenv *, const char *text, void *data) {
  auto *env = static_cast<ZQenv *>(data);
  if (env && env->logFunc) env->logFunc(env, text, env->logData);
}

int printModelLOG_localRelay(ZQmodel *, const char *text, void *data) {
  auto *m = static_cast<ZQmodel *>(data);
  if (m && m->cb_log) m->cb_log(m, text, m->cb_log_data);
  return 0;
}

int cbFunc_localRelay(ZQmodel *, int loc, void *data) {
  auto *m = static_cast<ZQmodel *>(data);
  if (!m || !m->cb_progress) return 0;
  return reinterpret_cast<ZQ_CALLBACK_FUNC>(m->cb_progress)(m, loc, m->cb_progress_data);
}

// ---- slots whose library form differs from the relay ----

// The shared older environment outlives any one installation: it goes with
// the record when the last environment that installed the back end goes.
int keep_older_env(void **field) {
  if (field) *field = nullptr;
  return 0;
}

int solution_slot(ZQmodel *m, void *older, int *status, int *cbas, int *rbas, double *x,
                  double *y, double *slack, double *dj, double *pobj, double *dobj) {
  int ps = ZQ_STATUS_UNKNOWN, ds = ZQ_STATUS_UNKNOWN, bs = ZQ_STATUS_UNKNOWN;
  double pinf = 0, dinf = 0;
  const int rc = ZQgetSolution2Relay(m, static_cast<ZQmodel *>(older), 0, status, &ps, &ds, &bs,
                                     cbas, rbas, x, slack, y, dj, pobj, dobj, &pinf, &dinf);
  if (m->sol && cbas) {
    m->sol->primal_status = ps, m->sol->dual_status = ds, m->sol->basic_status = bs;
    m->sol->pinfeas = pinf, m->sol->dinfeas = dinf;
  }
  return rc;
}

template <class F>
F slot(F f) {
  return f;
}
template <class To, class From>
To slot_as(From f) {
  return reinterpret_cast<To>(f);
}

int install(ZQenv *env, ZQenv *older) {
  return ZQinstalExternalSolver(
      env, kVendor, older, keep_older_env, slot_as<ZQ_EXT_CREATE_MODEL>(&ZQcreateModelRelay),
      slot_as<ZQ_EXT_DELETE_MODEL>(&ZQdeleteModelRelay),
      slot_as<ZQ_EXT_LOAD_LP>(&ZQloadLPDataRelay),
      slot_as<ZQ_EXT_CHANGE_VALUES>(&ZQmodifyLowerBoundsRelay),
      slot_as<ZQ_EXT_CHANGE_VALUES>(&ZQmodifyUpperBoundsRelay),
      slot_as<ZQ_EXT_CHANGE_VALUES>(&ZQmodifyRHSRelay), slot_as<ZQ_EXT_CHANGE_AJ>(&ZQmodifyAjRelay),
      slot_as<ZQ_EXT_DELETE_AJ>(&ZQdeleteAjRelay),
      slot_as<ZQ_EXT_CHANGE_VALUES>(&ZQmodifyObjectiveRelay),
      slot_as<ZQ_EXT_CHANGE_OBJCONST>(&ZQmodifyObjConstantRelay),
      slot_as<ZQ_EXT_CHANGE_TYPES>(&ZQmodifyConstraintTypeRelay),
      slot_as<ZQ_EXT_ADD_ROWS>(&ZQaddConstraintsRelay),
      slot_as<ZQ_EXT_ADD_COLS>(&ZQaddVariablesRelay),
      slot_as<ZQ_EXT_DELETE_INDICES>(&ZQdeleteConstraintsRelay),
      slot_as<ZQ_EXT_DELETE_INDICES>(&ZQdeleteVariablesRelay),
      slot_as<ZQ_EXT_LOAD_BASIS>(&ZQloadBasisRelay),
      slot_as<ZQ_EXT_SET_INT_PARAM>(&ZQsetModelIntParameterRelay),
      slot_as<ZQ_EXT_SET_DOU_PARAM>(&ZQsetModelDouParameterRelay),
      slot_as<ZQ_EXT_SOLVE>(&ZQoptimizeRelay), slot_as<ZQ_EXT_GET_INFO>(&ZQgetInfoRelay),
      slot(solution_slot), slot_as<ZQ_EXT_TRAN>(&ZQdoBTRANRelay), nullptr,
      slot_as<ZQ_EXT_TRAN>(&ZQdoFTRANRelay), nullptr,
      slot_as<ZQ_EXT_GENERIC>(&ZQsetProbAllocSizesRelay),
      slot_as<ZQ_EXT_GENERIC>(&ZQaddEmptySpacesAcolumnsRelay),
      slot_as<ZQ_EXT_SET_EXIT_FUNC>(&ZQsetEnvExitFuncRelay), nullptr, nullptr,
      slot_as<ZQ_EXT_SOLVE_MIP>(&ZQsolveMIPRelay), nullptr);
}

// The major version in a version text ("11.0.4321" gives 11), 0 for none.
int major_of(const char *text) { return std::atoi(text); }

// The first load of the process: the record and the open library.
int open_library(ZQenv *env) {
  _gptrTarvoAPI = new (std::nothrow) tarvo_relay_table{};
  if (!_gptrTarvoAPI) return ZQERR_OUT_OF_MEMORY;
  const char *var = std::getenv("XSOLVER_XTARVO");
  // The host's own choice comes before the fixed path.
  const char *const candidates[] = {env->commonPam->tarvoapi_lib, var ? var : "",
                                    "/usr/lib/libtarvo.so", nullptr};
  dyn_search(kModule, kSearch, candidates, &module);
  _gptrTarvoAPI->handle = module;
  if (!module) return ZQERR_EXTSOLVER_LOAD;
  lzy_tarvo_install_relay_symbols();
  return 0;
}

// The release's version decides; the file name's guess stands in when the
// release does not say.
int check_version(ZQenv *env, int guessed) {
  char version[kVersionText] = "-", build[kVersionText] = "-";
  ZQgetVersionInfoRelay(version, build);
  std::snprintf(_gptrTarvoAPI->release, sizeof _gptrTarvoAPI->release, "%s %s", "TARVO API",
                version);
  const int major = major_of(version) > 0 ? major_of(version) : guessed;
  if (major >= kCurrentMajor) {
    env_log(env, 1, "\nWarning: external TARVO library should be older than current version (%d)",
            kCurrentMajor);
    return ZQERR_EXTSOLVER_INVALID_VERSION;
  }
  if (major < kOldestMajor || major > kNewestMajor) return ZQERR_EXTSOLVER_NOT_SUPPORTED;
  return 0;
}

int make_older_env(ZQenv *env) {
  if (_gptrTarvoAPI->older_env) return 0;
  int rc = 0;
  _gptrTarvoAPI->older_env = ZQcreateEnvRelay(&rc, nullptr);
  if (!_gptrTarvoAPI->older_env) return rc ? rc : ZQERR_EXTSOLVER_ENV_NOT_CREATED;
  env_log(env, 1, "\n%s is loaded", _gptrTarvoAPI->release);
  return 0;
}

int load_and_install(ZQenv *env, int version) {
  if (!_gptrTarvoAPI)
    if (int rc = open_library(env)) return rc;
  if (!_gptrTarvoAPI->handle) return ZQERR_EXTSOLVER_LOAD;
  if (int rc = check_version(env, version)) return rc;
  if (int rc = make_older_env(env)) return rc;
  env->tarvoapiBinding = _gptrTarvoAPI;
  if (int rc = install(env, _gptrTarvoAPI->older_env)) return rc;
  ZQsetEnvLogfuncRelay(env, _gptrTarvoAPI->older_env, printEnvLOG_local, env);
  return 0;
}

// An environment's deletion: its use of the binding ends; the last one
// releases it.
void release_on_env_delete(ZQenv *env) {
  if (env->tarvoapiBinding == _gptrTarvoAPI) env->tarvoapiBinding = nullptr;
  if (g_users.erase(env) && g_users.empty()) ZQunloadTarvoAPI(env, 0);
}

}  // namespace

ZQmodel *ZQcreateModelRelay(void *host, ZQenv *older_env, int *error) {
  if (!older_entry(k_ZQcreateModel)) {
    if (error) *error = ZQERR_NOT_SUPPORTED;
    return nullptr;
  }
  ZQmodel *older = ZQcreateModelPlain(host, older_env, error);
  if (!older) return nullptr;
  auto *model = static_cast<ZQmodel *>(host);
  if (older_entry(k_ZQsetModelLogfunc))
    ZQsetModelLogfuncRelay(host, older, printModelLOG_localRelay, model);
  if (older_entry(k_ZQsetCallback)) ZQsetCallbackRelay(host, older, cbFunc_localRelay, model);
  return older;
}

int ZQgetSolution2Relay(void *host, ZQmodel *older, int kind, int *model_status,
                        int *primal_status, int *dual_status, int *basic_status, int *cbas,
                        int *rbas, double *x, double *slacks, double *y, double *dj, double *pobj,
                        double *dobj, double *pinf, double *dinf) {
  if (nfails == 0) {
    if (older_entry(k_ZQgetSolution2))
      return ZQgetSolution2Plain(host, older, kind, model_status, primal_status, dual_status,
                                 basic_status, cbas, rbas, x, slacks, y, dj, pobj, dobj, pinf,
                                 dinf);
    nfails = 1;
  }
  if (int rc = ZQgetSolutionInfoRelay(host, older, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      primal_status, dual_status, basic_status, pobj, dobj, pinf,
                                      dinf))
    return rc;
  if (int rc = ZQgetInfoRelay(host, older, ZQ_IINFO_MODEL_STATUS, model_status)) return rc;
  if (int rc = ZQgetBasisRelay(host, older, cbas, rbas)) return rc;
  const bool mip = kind == -1;
  const struct {
    double *array;
    int kind;
  } parts[] = {{x, mip ? 15 : 11}, {y, mip ? 16 : 12}, {slacks, mip ? 17 : 13}, {dj, mip ? 18 : 14}};
  for (const auto &p : parts)
    if (p.array)
      if (int rc = ZQgetSolutionRelay(host, older, p.kind, p.array)) return rc;
  return 0;
}

int ZQgetEnvIntParameterRelay_tarvo_dyn(void *host, ZQenv *older_env, int id, int *value) {
  return ZQgetEnvIntParameterRelay(host, older_env, id, value);
}

}  // namespace tarvo_older

using namespace tarvo_older;

int ZQunloadTarvoAPI(ZQenv *, int) {
  tarvo_relay_table *r = _gptrTarvoAPI;
  if (!r) return 0;
  int rc = 0;
  if (r->older_env) {
    rc = ZQdeleteEnvRelay(&r->older_env);
    r->older_env = nullptr;
  }
  for (auto &c : r->cache) c.store(nullptr, std::memory_order_release);
  if (module && dlclose(module) == 0) module = nullptr;
  delete r;
  _gptrTarvoAPI = nullptr;
  return rc;
}

int ZQloadTarvoAPI(ZQenv *env, int version) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  env_log(env, 1, "\nLoading external TARVO library %s", env->commonPam->tarvoapi_lib);
  const int rc = load_and_install(env, version);
  if (rc == 0) {
    g_users.insert(env);
    env_register_unload_hook(release_on_env_delete, 0);
    return 0;
  }
  // A failed request leaves a binding that other environments use in place.
  if (g_users.empty() || (g_users.size() == 1 && g_users.count(env))) {
    if (env->xsolver && env->xsolver->solver_id == kVendor) ZQdeleteExternalSolver(env);
    g_users.erase(env);
    ZQunloadTarvoAPI(env, version);
  }
  env_log(env, 1, "\nWarning: Solver library %s failed to load or does not exist (error:%d).",
          env->commonPam->tarvoapi_lib, rc);
  return rc;
}
