// Binding of the kit's interior-point engine library on first use: the
// library is opened, its seven entry points are looked up once, and the
// table and the library are kept for the process (the kit is also built on
// its own as a loadable library, so this file needs nothing of the rest). A
// library that does not load (or lacks an entry) leaves the table null and
// the kit answers as for an engine that cannot start.
#include "platform/coi/coi_engine_lib.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// Looks one entry point up into its typed slot; false when it is missing.
template <class F>
bool bind(void *handle, F &slot, const char *name) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  return slot != nullptr;
}

const CoiEngineApi *load_engine() {
  void *h = dlopen("libipopt.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!h) h = dlopen("libipopt.so", RTLD_NOW | RTLD_LOCAL);
  if (!h) return nullptr;
  static CoiEngineApi api{};
  const bool ok =
      bind(h, api.create, "CreateIpoptProblem") && bind(h, api.free_problem, "FreeIpoptProblem") &&
      bind(h, api.int_option, "AddIpoptIntOption") &&
      bind(h, api.num_option, "AddIpoptNumOption") &&
      bind(h, api.str_option, "AddIpoptStrOption") &&
      bind(h, api.set_iter_callback, "SetIntermediateCallback") && bind(h, api.solve, "IpoptSolve");
  if (!ok) {
    dlclose(h);
    return nullptr;
  }
  return &api;
}

}  // namespace

const CoiEngineApi *coi_engine_api() {
  static std::once_flag once;
  static const CoiEngineApi *api = nullptr;
  std::call_once(once, [] { api = load_engine(); });
  return api;
}
