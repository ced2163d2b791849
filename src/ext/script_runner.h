// Building blocks of the script runner (script_runner.cpp) that other
// parts of the library share: running a chunk or a file in a Lua state with
// errors reported on standard error, and running a split command line.
#pragma once

#include "env/env.h"
#include "ext/lua/lua_dyn.h"

// What a protected command-line run receives through lua_cpcall.
struct ScriptRequest {
  int count;     // number of texts
  char **texts;  // argument vector, argument 0 first, null-ended
  int status;    // 0 on entry; the run's outcome
  ZQenv *env;    // calling environment, null for a temporary state
};

namespace tarvo_lua {
// 0 on success, 1 on any failure (the error printed).
int dostring(lua_State *L, const char *text, const char *chunkName);
int dofile(lua_State *L, const char *fileName);
// The Lua status of the call (0 on success).
int dolibrary(lua_State *L, const char *name);
int docall(lua_State *L, int argumentCount, int clear);
// Message handler of protected calls: the message and a stack traceback.
int traceback(lua_State *L);
// Prints a non-nil error value on the stack top after the program name.
int report(lua_State *L, int status);
// Runs LUA_INIT (a chunk, or "@file"): 0 or 1.
int handle_luainit(lua_State *L);
// Runs a split command line: 0, 2001, 2015 or 2023.
int zqi_run_luascript(ZQenv *env, int count, char **argv);
}  // namespace tarvo_lua
