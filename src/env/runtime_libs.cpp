// Run-time library registry, unload hooks and the Lua library binding.
#include "env/runtime_libs.h"

#include "ext/lua/lua_dyn.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct LibEntry {
  void *dl;
  int refs;
};

std::mutex g_libMutex;
std::vector<LibEntry> g_libs;

struct HookEntry {
  EnvUnloadHook hook;
  int processWide;
};
std::vector<HookEntry> g_hooks;

const char kDefaultLuaLib[] = "liblua.so";

}  // namespace

void *env_lib_open(const char *const *candidates, const char **loaded) {
  if (loaded) *loaded = nullptr;
  if (!candidates) return nullptr;
  for (int i = 0; candidates[i]; i++) {
    if (!*candidates[i]) continue;
    void *dl = dlopen(candidates[i], RTLD_NOW | RTLD_LOCAL);
    if (!dl) continue;
    std::lock_guard<std::mutex> lock(g_libMutex);
    for (LibEntry &e : g_libs)
      if (e.dl == dl) {
        // dlopen counted once more; keep one OS reference per entry.
        dlclose(dl);
        e.refs++;
        if (loaded) *loaded = candidates[i];
        return dl;
      }
    g_libs.push_back({dl, 1});
    if (loaded) *loaded = candidates[i];
    return dl;
  }
  return nullptr;
}

void env_lib_close(void *handle) {
  if (!handle) return;
  std::lock_guard<std::mutex> lock(g_libMutex);
  for (size_t i = 0; i < g_libs.size(); i++)
    if (g_libs[i].dl == handle) {
      if (--g_libs[i].refs == 0) {
        dlclose(handle);
        g_libs.erase(g_libs.begin() + static_cast<long>(i));
      }
      return;
    }
}

int env_lib_refcount(void *handle) {
  std::lock_guard<std::mutex> lock(g_libMutex);
  for (const LibEntry &e : g_libs)
    if (e.dl == handle) return e.refs;
  return 0;
}

void *env_lib_symbol(void *handle, const char *name) {
  return handle && name ? dlsym(handle, name) : nullptr;
}

int env_binding_open(const char *file, EnvLibBinding **out) {
  if (!out) return ZQERR_ILLEGAL_NULL_POINTER;
  *out = nullptr;
  if (!file || !*file) return ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED;
  const char *cands[] = {file, nullptr};
  void *h = env_lib_open(cands, nullptr);
  if (!h) return ZQERR_EXTSOLVER_LOAD;
  auto *b = static_cast<EnvLibBinding *>(std::calloc(1, sizeof(EnvLibBinding)));
  if (!b) {
    env_lib_close(h);
    return ZQERR_OUT_OF_MEMORY;
  }
  b->handle = h;
  std::strncpy(b->file, file, sizeof b->file - 1);
  *out = b;
  return 0;
}

void env_binding_close(EnvLibBinding **b) {
  if (!b || !*b) return;
  env_lib_close((*b)->handle);
  std::free(*b);
  *b = nullptr;
}

void env_register_unload_hook(EnvUnloadHook hook, int processWide) {
  if (!hook) return;
  std::lock_guard<std::mutex> lock(g_libMutex);
  for (const HookEntry &h : g_hooks)
    if (h.hook == hook) return;
  g_hooks.push_back({hook, processWide});
}

void env_run_unload_hooks(ZQenv *env, int processExit) {
  std::vector<HookEntry> hooks;
  {
    std::lock_guard<std::mutex> lock(g_libMutex);
    hooks = g_hooks;
  }
  for (const HookEntry &h : hooks)
    if ((h.processWide != 0) == (processExit != 0)) h.hook(env);
}

int zqi_load_luadyn(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  static std::mutex luaMutex;
  static void *loaded = nullptr;  // this loader's own copy of the handle
  std::lock_guard<std::mutex> lock(luaMutex);
  if (loaded) return 0;
  const char *configured = env->commonPam ? env->commonPam->lua_lib : "";
  if (!configured || !*configured) return ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED;
  const char *fromEnv = std::getenv("LUA_LIBRARY");
  // Debian ships the 5.1 runtime under its versioned name only.
  const char *debian = std::strcmp(configured, kDefaultLuaLib) == 0 ? "liblua5.1.so.0" : "";
  const char *cands[] = {"", configured, fromEnv ? fromEnv : "", debian, nullptr};
  loaded = tarvo_lua::lzy_lua_load_library(cands);
  if (!loaded) {
    tarvo_lua::lzy_lua_unload_library();
    return ZQERR_EXTSOLVER_LOAD;
  }
  Dl_info info{};
  const char *file = dladdr(dlsym(loaded, "lua_gettop"), &info) && info.dli_fname ? info.dli_fname : configured;
  env_log(env, 1, "\nLoaded '%s'", file);
  return 0;
}
