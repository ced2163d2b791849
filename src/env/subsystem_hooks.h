// The one table through which a subsystem reaches a neighbour that is not
// built yet, and its single filling point. Code that calls a service whose
// owner is part of the library calls it directly through the owner's
// internal header; a slot here exists only while its owner is missing, and a
// null slot takes the caller's documented "not available" path. When the
// owner lands, its entry is filled in `subsystem_hooks_install` (and the
// slot marked needed in `subsystem_hook_slots`); later the call becomes
// direct and the slot goes. No weak symbol and no static constructor wires
// subsystems together; `scripts/check-hooks.sh` enforces both.
#pragma once

#include <vector>

#include "tarvo.h"

struct spx_mip_ints;

// Each slot names its missing owner after "owner:"; the hook check fails
// when the library defines that symbol, so a landed owner gets wired.
struct subsystem_hook_table {
  // ---- MIP search (not published yet) ----
  // Integer columns of the search attached to a model (its `bnb`); the search
  // driver does not publish them yet.
  spx_mip_ints (*bnb_ints)(void *bnb);  // owner: bnb_simplex_ints

  // ---- global solver ----
  // Solves the model to global optimality (status pointer may be null).
  int (*solve_gop)(ZQmodel *model, int *status);  // filled with ZQsolveGOP
};

// The table; every slot is null until `subsystem_hooks_install` fills it.
extern subsystem_hook_table subsystem_hooks;

// Fills every slot whose owner is built, and the platform layer's simplex
// runner. Idempotent and thread-safe; environment creation calls it.
void subsystem_hooks_install();

// One slot as the self-check sees it.
struct subsystem_hook_slot {
  const char *name;  // slot name
  bool filled;       // non-null now
  bool needed;       // the shipped library has the owner, so the slot must be filled
};
// Every slot of the table, then the platform layer's simplex runner.
std::vector<subsystem_hook_slot> subsystem_hook_slots();
