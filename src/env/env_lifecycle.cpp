// Environment life cycle: construction, destruction, the process-wide list of
// live environments with its exit handler, the warning and fatal paths, and
// the choice of external solver libraries.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "env/env.h"
#include "env/env_internal.h"
#include "env/messages.h"
#include "env/param_items.h"
#include "env/runtime_libs.h"
#include "env/subsystem_hooks.h"
#include "ext/analytics/melvu_relay.h"
#include "ext/lua/lua_dyn.h"
#include "lu/lu.h"

namespace tarvo_lua {
void open_state_libs(ZQenv *env);
}

namespace {

// Live environments. Guarded by g_universeMutex; nActive changes with it.
std::mutex g_universeMutex;
std::vector<ZQenv *> *g_universe = nullptr;

// Every environment record allocated and not yet freed, from the first
// moment of its creation (the universe above holds only completed ones). A
// second ZQdeleteEnv through a copy of a handle finds its record gone here
// instead of freeing it twice.
std::mutex g_handles_mutex;
std::vector<const ZQenv *> &live_handles() {
  static auto *v = new std::vector<const ZQenv *>();
  return *v;
}
bool handle_insert(const ZQenv *env) {
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  try {
    live_handles().push_back(env);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}
bool handle_is_live(const ZQenv *env) {
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  const auto &v = live_handles();
  return std::find(v.begin(), v.end(), env) != v.end();
}
void handle_erase(const ZQenv *env) {
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  auto &v = live_handles();
  auto it = std::find(v.begin(), v.end(), env);
  if (it != v.end()) v.erase(it);
}
int g_nActiveEnv = 0;
bool g_exitRegistered = false;

// The platform defaults of the library names (Linux).
const char *kExprLib = "libtarvoexpr.so";
const char *kMelvuLib = "libmelvu64.so";
const char *kLuaLib = "liblua.so";

void set_name(char *dst, const char *src) {
  std::strncpy(dst, src ? src : "", 254);
  dst[254] = '\0';
}

int build_items(ZQenv *env) {
  // Two independent counts of the catalogue (they must agree) and the width
  // of its names: fixed when the library was compiled.
  env->nParamsCheck = env_catalogue_identified_count();
  const int n = env_catalogue_count();
  env->nParams = n;
  env->nameWidthTotal = env_catalogue_name_width();
  // The catalogue is read-only: each environment unpacks its own copy and
  // marks it, so concurrent creations cannot race.
  if (int rc = env_catalogue_copy(&env->AllPamItems)) return rc;
  env->AllPamItems[0].xxx_pos = ENV_PARCLASS_ENV;
  env->nPamItems = static_cast<unsigned>(n);
  ZQI_SetParEnvRef(env);
  env->nameIndex = static_cast<int *>(std::malloc(sizeof(int) * (n > 0 ? n : 1)));
  if (!env->nameIndex) return ZQERR_OUT_OF_MEMORY;
  // The catalogue's name order, sorted when the library was compiled.
  const int *order = env_catalogue_name_order();
  std::copy(order, order + std::min(n, env_catalogue_count()), env->nameIndex);
  if (env->nParams != env->nParamsCheck || env->nParams != static_cast<int>(env->nPamItems)) {
    std::printf("Assertion failed. File: %s, Line: %d\n", "clib/base/env", 668);
    return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

// The environment's Lua state with the standard libraries and the option
// dictionary. Called on the first use of the state, not at creation: most
// environments never run a script or touch the dictionary. The library is
// bound here too (once per process, its line logged then): searching for it
// under its configured name and loading the versioned runtime cost about
// half a millisecond of process time, an eighth of a small model's whole
// command-line solve, in every process that never uses it.
void create_scripting(ZQenv *env) {
  if (zqi_load_luadyn(env) != 0) return;
  tarvo_lua::open_state_libs(env);
}

}  // namespace

namespace tarvo_lua {
// The state with the standard libraries, the package path of TARVOAPI_HOME
// and the option dictionary.
void open_state_libs(ZQenv *env) {
  lua_State *L = luaL_newstate();
  if (!L) return;
  lua_gc(L, LUA_GCSTOP, 0);
  luaL_openlibs(L);
  lua_gc(L, LUA_GCRESTART, 0);
  if (std::getenv("TARVOAPI_HOME")) {
    static const char kInit[] =
        "package.path = package.path .. ';;' .. os.getenv('TARVOAPI_HOME') .. '/lua/?.lua'\n"
        "package.path = package.path .. ';;' .. os.getenv('TARVOAPI_HOME') .. '/lua/?/?.lua'\n"
        "package.path = package.path .. ';;' .. os.getenv('TARVOAPI_HOME') .. '/lua/?/init.lua'\n"
        "package.cpath = package.cpath .. ';;' .. os.getenv('TARVOAPI_HOME') .. '/lua/?.dll'\n";
    if (luaL_loadbuffer(L, kInit, sizeof kInit - 1, "dbginit") == 0) lua_pcall(L, 0, 0, 0);
    lua_settop(L, 0);
  }
  env->luaState = L;
  env_clopt_new_dict(nullptr, L);
}
}  // namespace tarvo_lua

namespace {

void universe_add(ZQenv *env) {
  std::lock_guard<std::mutex> lock(g_universeMutex);
  if (!g_universe) {
    if (!g_exitRegistered) {
      std::atexit(zqi_exit);
      g_exitRegistered = true;
    }
    g_universe = new std::vector<ZQenv *>();
    g_universe->reserve(4);
  }
  g_universe->push_back(env);
}

const char *base_name(const char *path) {
  if (!path) return "";
  if (const char *p = std::strrchr(path, '\\')) return p + 1;
  if (const char *p = std::strrchr(path, '/')) return p + 1;
  return path;
}

}  // namespace

void *env_lua_state(ZQenv *env) {
  if (!env) return nullptr;
  static std::mutex stateMutex;
  std::lock_guard<std::mutex> lock(stateMutex);
  if (!env->luaState && !env->luaStateTried) {
    env->luaStateTried = 1;
    create_scripting(env);
  }
  return env->luaState;
}

void zqi_updatenv_activeCount(int change) {
  std::lock_guard<std::mutex> lock(g_universeMutex);
  g_nActiveEnv += change;
}

int zqi_getenv_activeCount() {
  std::lock_guard<std::mutex> lock(g_universeMutex);
  return g_universe ? static_cast<int>(g_universe->size()) : 0;
}

int zqi_delenv_universe(ZQenv *env) {
  bool missing = false;
  {
    std::lock_guard<std::mutex> lock(g_universeMutex);
    if (g_universe) {
      auto it = std::find(g_universe->begin(), g_universe->end(), env);
      if (it != g_universe->end())
        g_universe->erase(it);
      else
        missing = true;
    }
  }
  if (missing)
    env_log(env, 1, "Warning: %s instance 0x%p was not found in active env list", "environment",
            static_cast<void *>(env));
  return 0;
}

void zqi_exit() {
  std::fflush(stdout);
  for (;;) {
    ZQenv *env = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_universeMutex);
      if (!g_universe || g_universe->empty()) break;
      env = g_universe->front();
    }
    ZQenv *p = env;
    if (ZQdeleteEnv(&p) != 0) {
      // An environment that cannot be deleted must not stall the exit.
      std::lock_guard<std::mutex> lock(g_universeMutex);
      auto it = std::find(g_universe->begin(), g_universe->end(), env);
      if (it != g_universe->end()) g_universe->erase(it);
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_universeMutex);
    delete g_universe;
    g_universe = nullptr;
  }
  env_run_unload_hooks(nullptr, 1);
  ZQunloadMelvu(nullptr);  // closes the analytics library
  std::fflush(stdout);
}

int ZQcopyEnv(ZQenv *src, ZQenv *dst) {
  if (!src || !dst) return ZQERR_ILLEGAL_NULL_POINTER;
  dst->infinity = src->infinity;
  return 0;
}

int zqi_set_error_callback(ZQenv *env, ZQenvErrorCallback fn, void *data) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  env->errFunc = fn;
  env->errData = fn ? data : nullptr;
  return 0;
}

namespace {
int vformat_log(ZQenv *env, const char *fmt, va_list ap) {
  char text[512];
  int n = std::vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
  if (n < 0) text[0] = '\0';
  return env_log(env, 1, "\n%s", text);
}
}  // namespace

int zqi_vwarn(ZQenv *env, const char *fmt, va_list ap) {
  int n = vformat_log(env, fmt, ap);
  if (env && env->errFile)
    n = env_log(env, 1, "\nWarning: unexpected value detected in file %s at line %d\n",
                base_name(env->errFile), env->errLine);
  if (env && env->errFunc) return env->errFunc(env->errData);
  return n;
}

int zqi_warn(ZQenv *env, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = zqi_vwarn(env, fmt, ap);
  va_end(ap);
  return n;
}

[[noreturn]] void zqi_vexit_onerror(ZQenv *env, const char *fmt, va_list ap) {
  vformat_log(env, fmt, ap);
  if (env && env->errFile)
    env_log(env, 1, "\nError detected in file %s at line %d\n", base_name(env->errFile),
            env->errLine);
  if (env && env->errFunc) env->errFunc(env->errData);
  ZQenv *p = env;
  if (p) ZQdeleteEnv(&p);
  std::exit(1);
}

[[noreturn]] void zqi_exit_onerror(ZQenv *env, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  zqi_vexit_onerror(env, fmt, ap);
}

int zqi_env_warnfun(ZQenv *env, const char *file, int line, const char *fmt, ...) {
  if (env) {
    env->errFile = file;
    env->errLine = line;
  }
  va_list ap;
  va_start(ap, fmt);
  int n = zqi_vwarn(env, fmt, ap);
  va_end(ap);
  return n;
}

[[noreturn]] void zqi_env_exitfun(ZQenv *env, const char *file, int line, const char *fmt, ...) {
  if (env) {
    env->errFile = file;
    env->errLine = line;
  }
  va_list ap;
  va_start(ap, fmt);
  zqi_vexit_onerror(env, fmt, ap);
}

[[noreturn]] void zqi_xassert(ZQenv *env, const char *cond, const char *file, int line) {
  zqi_env_exitfun(env, file, line, "\nAssertion failed: %s", cond);
}

int zqi_wassert(ZQenv *env, const char *cond, const char *file, int line) {
  return zqi_env_warnfun(env, file, line, "\nAssertion failed: %s", cond);
}

void env_lock(ZQenv *env) {
  if (env && env->mutexReady && env->mutex) pthread_mutex_lock(env->mutex);
}

void env_unlock(ZQenv *env) {
  if (env && env->mutexReady && env->mutex) pthread_mutex_unlock(env->mutex);
}

extern "C" ZQ_API ZQenv *ZQcreateEnvProdCode(int *pnErrorcode, char *, char *, int *) {
  int rc = 0;
  ZQenv *env = static_cast<ZQenv *>(std::calloc(1, sizeof(ZQenv)));
  if (env && !handle_insert(env)) {
    std::free(env);
    env = nullptr;
  }
  if (!env) {
    if (pnErrorcode) *pnErrorcode = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  env->optReset = 0;
  env->optInd = 1;
  env->optErr = 1;
  env->infinity = 1e30;
  env->barrierAllowed = 1;
  env->mutexReady = 0;
  subsystem_hooks_install();  // once per process: the cross-subsystem slots
  try {
    env->mutex = static_cast<pthread_mutex_t *>(std::malloc(sizeof(pthread_mutex_t)));
    if (!env->mutex) rc = ZQERR_OUT_OF_MEMORY;
    if (!rc && pthread_mutex_init(env->mutex, nullptr) == 0) env->mutexReady = 1;

    if (!rc) {
      std::string path = "zqerr.txt";
      if (const char *dir = std::getenv("CTARVO")) path = std::string(dir) + "/zqerr.txt";
      EnvMessageTable t{};
      rc = env_load_messages(&t, path.c_str());
      env->msgPool = t.pool;
      env->msgIndex = t.index;
      env->msgUsed = t.used;
      env->msgCapacity = t.capacity;
    }
    if (!rc) rc = ZQloadSolverPam(nullptr, &env->solverPam);
    if (!rc) rc = ZQloadSplexPam(nullptr, &env->splexPam);
    if (!rc) rc = ZQinitBandBPam(&env->bandbPam);
    if (!rc) rc = ZQloadNLPPam(nullptr, &env->nlpPam);
    if (!rc) rc = ZQinitGOPPam(&env->gopPam);
    if (!rc) rc = ZQinitIISPam(&env->iisPam);
    if (!rc) rc = ZQinitCommonPam(&env->commonPam);
    if (!rc) rc = ZQinitSPPam(&env->spPam);
    if (!rc) {
      set_name(env->commonPam->expr_lib, kExprLib);
      set_name(env->commonPam->melvu_lib, kMelvuLib);
      set_name(env->commonPam->lua_lib, kLuaLib);
      ZQI_mosek_new(env);
      ZQloadIPMPam(env, env->splexPam);
      rc = build_items(env);
    }
    if (!rc) {
      // The Lua library and the state are bound and made on first use.
      (void)ZQloadMelvu(env);  // an environment is made with or without the library
      ZQclearTuner(env);
      zqi_updatenv_activeCount(+1);
      universe_add(env);
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) {
    ZQenv *p = env;
    ZQdeleteEnv(&p);
    if (pnErrorcode) *pnErrorcode = rc;
    return nullptr;
  }
  if (pnErrorcode) *pnErrorcode = 0;
  return env;
}

extern "C" ZQ_API ZQenv *ZQcreateEnv(int *pnErrorcode, char *pszReserved) {
  return ZQcreateEnvProdCode(pnErrorcode, pszReserved, nullptr, nullptr);
}

extern "C" ZQ_API int ZQdeleteEnv(ZQenv **pEnv) {
  if (!pEnv || !*pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQenv *env = *pEnv;
  // A handle whose environment was deleted already (through a copy) names
  // nothing, like the null pointer a first delete leaves behind.
  if (!handle_is_live(env)) return ZQERR_ILLEGAL_NULL_POINTER;
  for (ZQenvModelNode *n = env->modelList; n; n = n->next) ZQfreeSolverMemory(n->model);
  while (env->modelList) {
    ZQenvModelNode *head = env->modelList;
    ZQmodel *m = head->model;
    int rc = ZQdeleteModel(&m);
    if (rc) return rc;
    if (env->modelList == head) return ZQERR_INTERNAL_ERROR;  // not unlinked
  }
  while (env->sampList) {
    ZQenvSampNode *head = env->sampList;
    ZQsamp *s = head->samp;
    int rc = ZQsampDelete(&s);
    if (rc) return rc;
    if (env->sampList == head) return ZQERR_INTERNAL_ERROR;
  }
  if (env->xsolver) env_xsolver_release(env);
  ZQI_mosek_free(env);
  (void)ZQunloadMUMPS(env);  // nothing loaded answers "not supported"; ignored
  if (env->luaState) {
    tarvo_lua::lua_close(static_cast<tarvo_lua::lua_State *>(env->luaState));
    env->luaState = nullptr;
  }
  ZQclearTuner(env);  // releases the tuner data of the environment
  if (env->mutex) {
    if (env->mutexReady == 1) pthread_mutex_destroy(env->mutex);
    std::free(env->mutex);
    env->mutex = nullptr;
    env->mutexReady = 0;
  }
  // Release the run-time libraries this environment bound (while its records
  // still exist, so that unload hooks may read them). A library file that
  // another live environment still uses stays open (the registry counts
  // references); libraries kept for the whole process are released at exit.
  bool counted = false;
  {
    std::lock_guard<std::mutex> lock(g_universeMutex);
    counted =
        g_universe && std::find(g_universe->begin(), g_universe->end(), env) != g_universe->end();
  }
  env_run_unload_hooks(env, 0);
  env_binding_close(reinterpret_cast<EnvLibBinding **>(&env->gurobiBinding));
  env_binding_close(reinterpret_cast<EnvLibBinding **>(&env->conopt4Binding));
  env_binding_close(reinterpret_cast<EnvLibBinding **>(&env->osiBinding));
  env_binding_close(reinterpret_cast<EnvLibBinding **>(&env->tarvoapiBinding));
  env_binding_close(reinterpret_cast<EnvLibBinding **>(&env->muparserBinding));
  env_binding_close(reinterpret_cast<EnvLibBinding **>(&env->mumpsBinding));
  env_close_mosek_binding(env);
  if (env->melvuEnv) ZQunloadMelvu(env);

  std::free(env->hostHandles);
  EnvMessageTable messages{env->msgPool, env->msgIndex, env->msgUsed, env->msgCapacity};
  env_release_messages(&messages);
  env->msgPool = nullptr;
  env->msgIndex = nullptr;
  std::free(env->splexPam);
  std::free(env->bandbPam);
  std::free(env->nlpPam);
  std::free(env->gopPam);
  std::free(env->iisPam);
  std::free(env->solverPam);
  std::free(env->commonPam);
  std::free(env->spPam);
  gss_free_items(&env->AllPamItems);
  std::free(env->nameIndex);

  if (counted) {
    zqi_updatenv_activeCount(-1);
    zqi_delenv_universe(env);
  }
  handle_erase(env);
  std::free(env);
  *pEnv = nullptr;
  return 0;
}

extern "C" ZQ_API int ZQsetEnvExitFunc(ZQenv *pEnv,
                                       void (*pfExit)(void *, const char *, int, const char *),
                                       void *pUserData) {
  if (!pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  pEnv->exitFunc = pfExit;
  pEnv->exitData = pUserData;
  if (pEnv->xsolver) env_xsolver_forward_exit(pEnv);
  return 0;
}

extern "C" ZQ_API void *ZQgetMelvuEnv(ZQenv *pEnv) { return pEnv ? pEnv->melvuEnv : nullptr; }
