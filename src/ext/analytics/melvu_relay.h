// The analytics relay: the process-wide table through which this library
// reaches the analytics library libmelvu64, opened by name when the first
// environment is created, and the loading and unloading that environment
// creation, deletion and process exit call. Every analytics function has a
// relay stub of its own name in namespace tarvo_melvu (C++ names, so that no
// stub can be taken for the analytics library's own symbol) that binds its
// entry point on first use and returns its result class's miss value while
// the library or the function is missing. The stubs, the exported wrappers
// and the entry layout are generated from melvu_functions.txt.
//
// Forwarding relies on the x86-64 System V calling convention: integer and
// pointer arguments travel in their registers and stack slots, floating ones
// in the vector registers in their own order, so a stub declared with its
// integer-class arguments first and its floating ones after passes every
// argument exactly wherever the analytics library declares its floating
// arguments; stack arguments of unknown width are passed as whole 64-bit
// slots.
#pragma once

#include <atomic>

#include "tarvo.h"

#if !defined(__x86_64__)
#error "the analytics relay forwards arguments by the x86-64 System V convention"
#endif

#include "melvu_entries.inc"

// One relayed function: its bound entry point (null until a stub binds it)
// and the address of its stub.
struct melvu_relay_entry {
  std::atomic<void *> fn;  // analytics library's function, bound on first call
  void *stub;              // the relay stub of the same name
};

// The process-wide relay table; a single allocation for every entry.
struct melvu_relay_table {
  void *handle;                                   // what dlopen returned
  char *name;                                     // [255] library name setting at load
  melvu_relay_entry entries[MELVU_ENTRY_COUNT];   // one per relayed function
};

// Size of the library name buffer (setting plus terminating zero).
constexpr int kMelvuNameSize = 255;

// Opens the analytics library once per process (the first call that finds
// it) and gives the environment its analytics environment; 2010, 2081,
// 2001, 2080 or 2015 on failure. Environment creation ignores the result.
int ZQloadMelvu(ZQenv *env);
// With an environment: disposes of its analytics environment. Without one
// (process exit): closes the library and frees the table (2015 when the
// library does not close).
int ZQunloadMelvu(ZQenv *env);
// Stores every stub's address in its entry; nothing without a table.
void lzy_melvu_install_relay_symbols();

// The table, or null while no analytics library is loaded.
melvu_relay_table *melvu_relay();

namespace tarvo_melvu {

// Miss values by result class.
constexpr int kMissInt = 19055;
constexpr double kMissDouble = 1e30;
constexpr float kMissFloat = 1e30f;
// Stored through a network constructor's error argument while no analytics
// library is loaded.
constexpr int kMissNoLibrary = ZQERR_EXTSOLVER_NOT_INSTALLED;

// The bound entry point of a stub: null at once while no table exists (no
// report), else the cached address, else a lookup by name in the library
// (cached on success; a miss goes to the failure callback and is looked up
// again at the next call).
void *melvu_entry_point(int entry, const char *symbol);

#include "melvu_stub_decls.inc"

}  // namespace tarvo_melvu
