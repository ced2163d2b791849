// The run-time-loaded nonlinear solver kit (version 4): the environment's
// record of the opened library and its entry points, the loader, and the
// initialisation of one solve through it.
#pragma once

#include "model/model.h"
#include "platform/coi/coi4_kit.h"

struct NlpKitState;

// The entry points looked up in the library, in slot order.
constexpr int kConopt4Slots = 59;
extern const char *const kConopt4SlotNames[kConopt4Slots];

// Slot positions the local solve calls through.
enum Conopt4Slot {
  C4_CREATE = 0,
  C4_FREE = 1,
  C4_VERSION = 2,
  C4_NUMVAR = 3,
  C4_SOLVE = 58
};

struct Conopt4Lib {
  // Library (first, laid out as the environment's binding header, so that
  // the environment's library-name query reads it)
  void *handle;             // dlopen handle, null when no library is open
  char file[256];           // name of the opened file, NUL-terminated
  // Owner
  ZQenv *owner;             // the environment holding this record
  // Entry points
  void *slot[kConopt4Slots];  // one per name of kConopt4SlotNames, null when absent
};

// Opens the configured library once per environment (0, 2010, 2001, 2080,
// or 2015 from an unload on the way); see the file comment of the loader.
int ZQloadConopt(ZQenv *env);
// Closes the library and frees the record (0, or 2015 when closing failed).
int ZQunloadConopt(ZQenv *env);
// The platform's default file name into buffer (nothing for a null buffer).
void ZQcopyConopt4DllName(char *buffer);
// The name held by the environment's record, null without one.
const char *ZQgetConoptDllName(ZQenv *env);
// The environment's record, null before the first load.
Conopt4Lib *conopt4_lib(ZQenv *env);

// Creates the model's kit instance in the library, defines the model and
// registers the callbacks: 0, 2010 without library record, 2080 when the
// library lacks coiCreate or an entry point the solve calls, 2015 when a
// definition fails (or the instance cannot be created).
int coitar_init_conopt4(NlpKitState *state, Conopt4Lib *lib);
// The solve on the state's instance: the kit's return code.
int COITAR_Solve4(NlpKitState *state);
// Releases the state's instance (nothing when none).
void coitar_free_conopt4(NlpKitState *state);
