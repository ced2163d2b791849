// Filling of the subsystem hook table and of the platform layer's simplex
// runner, in one place, once per process (at the first environment
// creation). The platform optimizer layer is also built as a library of its
// own without the simplex, so it reaches the library's simplex through its
// runner slot; every other slot waits for an owner that is not built yet.
#include "env/subsystem_hooks.h"

#include <mutex>

#include "platform/msk/msk_task.h"
#include "tarvo.h"

subsystem_hook_table subsystem_hooks = {};

void subsystem_hooks_install() {
  static std::once_flag once;
  std::call_once(once, [] {
    msk_simplex_hook_install();
    subsystem_hooks.solve_gop = &ZQsolveGOP;
    // Owners that land fill their slots here, e.g.
    //   subsystem_hooks.solve_gop = &ZQsolveGOP;
  });
}

std::vector<subsystem_hook_slot> subsystem_hook_slots() {
  const subsystem_hook_table &t = subsystem_hooks;
  return {
      {"bnb_ints", t.bnb_ints != nullptr, false},
      {"solve_gop", t.solve_gop != nullptr, true},
      {"platform_simplex_runner", tarvo_msk::simplex_runner() != nullptr, true},
  };
}
