// Loading and unloading of the analytics library and the binding of its
// entry points. The first environment creation that finds the library makes
// the process-wide relay table; every environment then gets an analytics
// environment of its own, which carries the solver environment as its
// application object. The table pointer, the library handle and every entry
// point are atomic: stubs bind entries from several threads without a lock
// (two threads binding one entry store the same address). A failed search
// leaves no table, so the next environment creation searches again. The
// first creation of the table is guarded by a lock, so environments created
// on several threads at once open the library and make the table once.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "env/env.h"
#include "env/param_records.h"
#include "ext/analytics/melvu_relay.h"
#include "ext/dyn_binding.h"

namespace {

// Traces go to standard error under TARVO_DYN_LOADER_DEBUG; this relay's
// error printer writes nothing.
const DynModule kModule = {"TARVO_DYN_LOADER_DEBUG", "\n%s: ", 0};
const DynSearchTexts kSearch = {"lzy_melvu_load_library", "Looking for a compatible library.",
                                "Trying to load %s ...", "Success! Handle:%p",
                                "Library lookup failed! Check the external dll's name."};
// Tried before the name setting.
const char *kSystemCandidate = "/usr/lib/libmelvu.so";
// Values handed to the analytics library at environment creation (its own
// constants: the interface level and the solver library kind).
constexpr int kNewMetaLevel = 3;
constexpr int kSolverDllKind = 8;
// Size of the version text buffer.
constexpr int kVersionTextSize = 256;

std::atomic<melvu_relay_table *> g_table{nullptr};  // _pLibrary
std::atomic<void *> g_module{nullptr};             // the handle stubs bind through

// Called with the name of a symbol that cannot be bound; reports nothing
// here and answers 1.
int default_failure_callback(const char *symbol) {
  dyn_print_err(kModule, "default_failure_callback", "the symbol %s could not be found!", symbol);
  return 1;
}
int (*const failure_callback)(const char *) = &default_failure_callback;

// Opens the first candidate that loads (a handle kept from before counts).
void *search_library(ZQenv *env) {
  const char *setting = env->commonPam->melvu_lib;
  const char *fromEnv = std::getenv("MELVU_LIBRARY");
  const char *cands[] = {kSystemCandidate, setting, fromEnv ? fromEnv : "", nullptr};
  void *handle = g_module.load(std::memory_order_acquire);
  dyn_search(kModule, kSearch, cands, &handle);
  g_module.store(handle, std::memory_order_release);
  return handle;
}

// Steps of the first load: the table, the library, the stubs, the name.
int create_relay_table(ZQenv *env) {
  if (!env->commonPam || !env->commonPam->melvu_lib[0])
    return ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED;
  auto *t = new (std::nothrow) melvu_relay_table();
  if (!t) {
    ZQunloadMelvu(env);
    return ZQERR_OUT_OF_MEMORY;
  }
  t->handle = search_library(env);
  if (!t->handle) {
    delete t;
    g_table.store(nullptr, std::memory_order_release);
    ZQunloadMelvu(env);
    return ZQERR_EXTSOLVER_LOAD;
  }
  g_table.store(t, std::memory_order_release);
  lzy_melvu_install_relay_symbols();
  t->name = static_cast<char *>(std::calloc(kMelvuNameSize, 1));
  if (!t->name) {
    ZQunloadMelvu(env);
    return ZQERR_OUT_OF_MEMORY;
  }
  std::snprintf(t->name, kMelvuNameSize, "%s", env->commonPam->melvu_lib);
  env_log(env, 1, "\nLoaded '%s'", t->name);
  return 0;
}

// Steps after the analytics environment exists: the application object,
// the version text and the solver library setting.
int attach_analytics_env(ZQenv *env) {
  using namespace tarvo_melvu;
  if (ZVsetEnvQtApp(env->melvuEnv, env) != 0) {
    ZQunloadMelvu(env);
    return ZQERR_INTERNAL_ERROR;
  }
  char version[kVersionTextSize] = {};
  if (int rc = ZVgetVersionStr(nullptr, version))
    env_log(env, 1, "\nZVgetVersionStr failed, txerr:%d", rc);
  char noDll[] = "";
  if (int rc = ZVenvSetSolverDLL(env->melvuEnv, noDll, kSolverDllKind))
    env_log(env, 1, "\nZVenvSetSolverDLL failed, txerr:%d", rc);
  return 0;
}

// Disposes of one environment's analytics environment.
int dispose_analytics_env(ZQenv *env) {
  if (!env->melvuEnv) return 0;
  void *handle = env->melvuEnv;
  if (tarvo_melvu::ZVenvDispose(&handle) != 0)
    env_log(env, 1, "\nERROR: Failed to dispose ZVX environment.");
  env->melvuEnv = nullptr;
  return 0;
}

// Closes the library and frees the table (process exit).
int release_relay_table() {
  melvu_relay_table *t = g_table.load(std::memory_order_acquire);
  if (!t) return 0;
  int rc = 0;
  bool closed = true;
  if (t->handle && dlclose(t->handle) != 0) {
    env_log(nullptr, 1, "\nERROR: FreeLibrary/dlclose failed\n");
    rc = ZQERR_INTERNAL_ERROR;
    closed = false;
  }
  g_table.store(nullptr, std::memory_order_release);
  std::free(t->name);
  delete t;
  if (closed) g_module.store(nullptr, std::memory_order_release);
  return rc;
}

}  // namespace

melvu_relay_table *melvu_relay() { return g_table.load(std::memory_order_acquire); }

int ZQloadMelvu(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!melvu_relay()) {
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (!melvu_relay())
      if (int rc = create_relay_table(env)) return rc;
  }
  melvu_relay_table *t = melvu_relay();
  if (!t || !t->handle) {
    ZQunloadMelvu(env);
    return ZQERR_EXTSOLVER_LOAD;
  }
  env->melvuRelay = t;
  int err = 0;
  char meta[] = "";
  env->melvuEnv = tarvo_melvu::ZVenvNewMeta(nullptr, meta, kNewMetaLevel, &err);
  if (err != 0) {
    const char *text = static_cast<const char *>(tarvo_melvu::ZVenvErrorMessage(nullptr, err));
    env_log(env, 1, "\nWarning: %s (txerr:%d)", text ? text : "", err);
    return 0;
  }
  return attach_analytics_env(env);
}

int ZQunloadMelvu(ZQenv *env) { return env ? dispose_analytics_env(env) : release_relay_table(); }

void lzy_melvu_install_relay_symbols() {
  using namespace tarvo_melvu;
  melvu_relay_table *t = melvu_relay();
  if (!t) return;
#include "melvu_install.inc"
}

namespace tarvo_melvu {

void *melvu_entry_point(int entry, const char *symbol) {
  melvu_relay_table *t = g_table.load(std::memory_order_acquire);
  if (!t) return nullptr;
  melvu_relay_entry &e = t->entries[entry];
  if (void *fn = e.fn.load(std::memory_order_acquire)) return fn;
  if (void *module = g_module.load(std::memory_order_acquire)) {
    if (void *fn = dlsym(module, symbol)) {
      e.fn.store(fn, std::memory_order_release);
      dyn_print_debug(kModule, "load_symbol_or_err", "successfully imported the symbol %s.",
                      symbol);
      return fn;
    }
  }
  failure_callback(symbol);
  return nullptr;
}

}  // namespace tarvo_melvu
