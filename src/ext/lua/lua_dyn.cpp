// The lazily bound Lua 5.1 module: the candidate search, the unload routine
// and the stubs generated from lua_stub_table.inc. Each stub keeps its entry
// point in an atomic pointer, since stubs are called from several threads
// and two of them may bind the same function at once (they store the same
// address). A lookup that misses is reported on standard error and not
// cached, so a stub called before the library was loaded works after.
#include "ext/lua/lua_dyn.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

#include "ext/dyn_binding.h"

namespace tarvo_lua {
namespace {

const DynModule kModule = {"DEBUG_LUA_DYNLOADER", "\n%s: ", 1};
const DynSearchTexts kSearch = {
    "lzy_lua_load_library", "Looking for a suitable library.", "Trying to load '%s'...",
    "Success! Handle:%p", "Library lookup failed! Check the manual to customize the lookup."};

void *module = nullptr;

int default_failure_callback(const char *symbol) {
  dyn_print_err(kModule, "default_failure_callback", "the symbol %s could not be found!", symbol);
  return 1;
}

// Looks a symbol up for a stub whose cache is empty: the address, or null
// after the miss was reported.
void *load_symbol_or_err(std::atomic<void *> &cache, const char *symbol) {
  void *p = module ? dlsym(module, symbol) : nullptr;
  if (module) cache.store(p, std::memory_order_release);
  if (p) {
    dyn_print_debug(kModule, "load_symbol_or_err", "successfully imported the symbol %s.", symbol);
    return p;
  }
  default_failure_callback(symbol);
  return nullptr;
}

template <class F>
F resolve(std::atomic<void *> &cache, const char *symbol) {
  void *p = cache.load(std::memory_order_acquire);
  if (!p) p = load_symbol_or_err(cache, symbol);
  return reinterpret_cast<F>(p);
}

#define LUA_FN(ret, name, sym, params, args) std::atomic<void *> native_##name{nullptr};
#define LUA_VFN(name, sym, params, args) std::atomic<void *> native_##name{nullptr};
#include "ext/lua/lua_stub_table.inc"
#undef LUA_FN
#undef LUA_VFN

}  // namespace

#define LUA_FN(ret, name, sym, params, args)                     \
  ret name params {                                              \
    using Ret = ret;                                             \
    using Fn = Ret(*) params;                                    \
    Fn bound_fn = resolve<Fn>(native_##name, sym);               \
    if (!bound_fn) return Ret{};                                 \
    return bound_fn args;                                        \
  }
#define LUA_VFN(name, sym, params, args)                         \
  void name params {                                             \
    using Fn = void(*) params;                                   \
    if (Fn bound_fn = resolve<Fn>(native_##name, sym)) bound_fn args; \
  }
#include "ext/lua/lua_stub_table.inc"
#undef LUA_FN
#undef LUA_VFN

// The variadic members format through lua_pushvfstring; luaL_error raises
// the message with the position prefix as the Lua function does.
const char *lua_pushfstring(lua_State *L, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const char *s = lua_pushvfstring(L, fmt, ap);
  va_end(ap);
  return s;
}

int luaL_error(lua_State *L, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, ap);
  va_end(ap);
  lua_concat(L, 2);
  return lua_error(L);
}

void *lzy_lua_load_library(const char *const *candidates) {
  return dyn_search(kModule, kSearch, candidates, &module);
}

void lzy_lua_unload_library() {
#define LUA_FN(ret, name, sym, params, args) native_##name.store(nullptr);
#define LUA_VFN(name, sym, params, args) native_##name.store(nullptr);
#include "ext/lua/lua_stub_table.inc"
#undef LUA_FN
#undef LUA_VFN
  if (module && dlclose(module) == 0) module = nullptr;
}

void *lzy_lua_handle() { return module; }

}  // namespace tarvo_lua
