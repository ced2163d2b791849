// The relays of the older release's interface, generated rows expanded
// into forwarding functions: the cached entry point is called with the
// function's own arguments (the caller's handle in front of host-first
// relays is dropped); a missing function answers 2029, nothing, 1e30 or
// null by its result, a handle with an error location also writing 2029
// there. Misses print nothing and are not cached.
#include <dlfcn.h>

#include "ext/dyn_binding.h"
#include "ext/xsolver/older_release.h"

namespace tarvo_older {
namespace {

const DynModule kModule = {"TARVO_DYN_LOADER_DEBUG", "\n%s: ", 0};

const char *const kNames[kRelayCount] = {
#define OLDER_RELAY(form, kind, ret, name, params, args, err) #name,
#define OLDER_RELAY_PLAIN OLDER_RELAY
#include "ext/xsolver/older_release_relays.inc"
#undef OLDER_RELAY_PLAIN
#undef OLDER_RELAY
};

constexpr double kMissDouble = 1e30;

int default_failure_callback(const char *name) {
  dyn_print_err(kModule, "default_failure_callback", "Entry point '%s' could not be found!", name);
  return 1;
}
int (*failure_callback)(const char *) = default_failure_callback;

}  // namespace

void *module = nullptr;
tarvo_relay_table *_gptrTarvoAPI = nullptr;

void *older_entry(RelayFn f) {
  tarvo_relay_table *r = _gptrTarvoAPI;
  void *p = r ? r->cache[f].load(std::memory_order_acquire) : nullptr;
  if (p) return p;
  if (r && module) {
    p = dlsym(module, kNames[f]);
    r->cache[f].store(p, std::memory_order_release);
  }
  if (p) {
    dyn_print_debug(kModule, "load_symbol_or_err", "successfully imported the symbol %s.",
                    kNames[f]);
    return p;
  }
  failure_callback(kNames[f]);
  return nullptr;
}

#define OLDER_MISS_INT(err) return ZQERR_NOT_SUPPORTED;
#define OLDER_MISS_VOID(err) return;
#define OLDER_MISS_DBL(err) return kMissDouble;
#define OLDER_MISS_PTR(err) return nullptr;
#define OLDER_MISS_HANDLE_ERR(err) \
  if (err) *(err) = ZQERR_NOT_SUPPORTED; \
  return nullptr;
#define OLDER_BODY(kind, ret, name, params, args, err)                          \
  {                                                                             \
    using Fn = ret(*) params;                                                   \
    Fn fn = reinterpret_cast<Fn>(older_entry(k_##name));                        \
    if (!fn) { OLDER_CAT(OLDER_MISS_, kind)(err) }                              \
    return fn args;                                                             \
  }
#define OLDER_RELAY(form, kind, ret, name, params, args, err) \
  ret name##Relay OLDER_CAT(OLDER_PARAMS_, form) params OLDER_BODY(kind, ret, name, params, args, err)
#define OLDER_RELAY_PLAIN(form, kind, ret, name, params, args, err) \
  ret name##Plain OLDER_CAT(OLDER_PARAMS_, form) params OLDER_BODY(kind, ret, name, params, args, err)
#include "ext/xsolver/older_release_relays.inc"
#undef OLDER_RELAY_PLAIN
#undef OLDER_RELAY

void lzy_tarvo_install_relay_symbols() {
  tarvo_relay_table *r = _gptrTarvoAPI;
  if (!r) return;
#define OLDER_RELAY(form, kind, ret, name, params, args, err) \
  r->relays[k_##name] = reinterpret_cast<void *>(&name##Relay);
#define OLDER_RELAY_PLAIN(form, kind, ret, name, params, args, err) \
  r->relays[k_##name] = reinterpret_cast<void *>(&name##Relay);
#include "ext/xsolver/older_release_relays.inc"
#undef OLDER_RELAY_PLAIN
#undef OLDER_RELAY
}

}  // namespace tarvo_older
