// Libraries loaded by name at run time: a process-wide, reference-counted
// registry, so that deleting one environment never closes a library another
// live environment still uses, and the per-environment unload hooks that the
// environment's destructor runs.
#pragma once

#include "env/env.h"

// Header of the binding records kept in the environment's binding fields.
struct EnvLibBinding {
  void *handle;    // registry handle (see env_lib_open)
  char file[256];  // the file name that loaded
};

// Open the first candidate that loads (null-terminated list; empty or null
// names are skipped). Returns a handle counted once more, or null.
void *env_lib_open(const char *const *candidates, const char **loaded);
// Drop one reference; the library closes when the last one goes.
void env_lib_close(void *handle);
// References held on a handle (0 when unknown). For diagnostics and tests.
int env_lib_refcount(void *handle);
// Look up a symbol in an opened library.
void *env_lib_symbol(void *handle, const char *name);

// A binding record for a library file: opens it (2080 when it does not load),
// or releases it (null-safe; clears the pointer).
int env_binding_open(const char *file, EnvLibBinding **out);
void env_binding_close(EnvLibBinding **b);

// Unload hooks: a subsystem that binds a library registers how to release it.
// Per-environment hooks run on every environment deletion and must release
// only what that environment holds (shared files through the counted
// registry above); process-wide hooks run once, at process exit, with a null
// environment.
typedef void (*EnvUnloadHook)(ZQenv *env);
void env_register_unload_hook(EnvUnloadHook hook, int processWide);
void env_run_unload_hooks(ZQenv *env, int processExit);

// The process-wide Lua library (loaded once, kept for the process): the
// environment's configured name, then LUA_LIBRARY; the Debian runtime's
// versioned name stands in for the default name. 0, 2081 for an empty
// configured name, 2080 when nothing loads.
int zqi_load_luadyn(ZQenv *env);
