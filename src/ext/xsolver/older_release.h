// The older-release back end (vendor id 99): an older major release of this
// library, opened by file name once per process and driven as an external
// solver through one relay per function of its interface. The relays are
// generated into older_release_relays.inc from the public headers; each has
// the function's own name with "Relay" appended, looks the older function
// up on its first call and answers a fixed miss value when it is missing.
// older_release_relays.cpp holds them, older_release_binding.cpp the loader,
// the bridges and the two relays that do more than forward.
#pragma once

#include <atomic>

#include "tarvo.h"

namespace tarvo_older {

// One slot per relayed function, in the order of the generated table.
enum RelayFn {
#define OLDER_RELAY(form, kind, ret, name, params, args, err) k_##name,
#define OLDER_RELAY_PLAIN OLDER_RELAY
#include "ext/xsolver/older_release_relays.inc"
#undef OLDER_RELAY_PLAIN
#undef OLDER_RELAY
  kRelayCount
};

// The process-wide record of the loaded older release.
struct tarvo_relay_table {
  ZQenv *older_env;                          // the older library's environment, shared
  void *handle;                              // copy of the library handle
  char release[256];                         // "TARVO API <version text>"
  std::atomic<void *> cache[kRelayCount];    // entry points, null until first found
  void *relays[kRelayCount];                 // address of each relay
};

extern void *module;                      // the older library's handle
extern tarvo_relay_table *_gptrTarvoAPI;  // the record, null while nothing is loaded

// The entry point of one function: cached, or looked up now; null on a miss
// (not cached, so the next call looks again).
void *older_entry(RelayFn f);
// Fills the record's relay table.
void lzy_tarvo_install_relay_symbols();

#define OLDER_PARAMS_DIRECT(...) (__VA_ARGS__)
#define OLDER_PARAMS_HOST(...) (void * __VA_OPT__(, ) __VA_ARGS__)
#define OLDER_CAT2(a, b) a##b
#define OLDER_CAT(a, b) OLDER_CAT2(a, b)
#define OLDER_RELAY(form, kind, ret, name, params, args, err) \
  ret name##Relay OLDER_CAT(OLDER_PARAMS_, form) params;
#define OLDER_RELAY_PLAIN(form, kind, ret, name, params, args, err) \
  ret name##Plain OLDER_CAT(OLDER_PARAMS_, form) params;
#include "ext/xsolver/older_release_relays.inc"
#undef OLDER_RELAY_PLAIN
#undef OLDER_RELAY

// The two relays with more than forwarding, and the second relay of
// ZQgetEnvIntParameter for the tuner's display of the older version.
ZQmodel *ZQcreateModelRelay(void *host, ZQenv *older_env, int *error);
int ZQgetSolution2Relay(void *host, ZQmodel *older, int kind, int *model_status,
                        int *primal_status, int *dual_status, int *basic_status, int *cbas,
                        int *rbas, double *x, double *slacks, double *y, double *dj, double *pobj,
                        double *dobj, double *pinf, double *dinf);
int ZQgetEnvIntParameterRelay_tarvo_dyn(void *host, ZQenv *older_env, int id, int *value);

}  // namespace tarvo_older

// Loads the older release when the process has none, makes its shared
// environment and installs the back end into env as external solver 99.
// `version` is the major version the file name suggests; the loaded file's
// own version text decides when it has one.
int ZQloadTarvoAPI(ZQenv *env, int version);
// Deletes the older environment and closes the library (arguments unused).
int ZQunloadTarvoAPI(ZQenv *env, int version);
