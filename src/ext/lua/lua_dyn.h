// The Lua 5.1 interface as this library calls it: one stub per entry point,
// with the Lua function's own name and signature, in namespace tarvo_lua.
// The Lua library is never linked; the stubs look their function up in the
// library opened by lzy_lua_load_library on their first call and forward to
// it from then on. The Lua headers are read inside the namespace (with C++
// linkage), so that their declarations are those of the stubs and their
// types and macros serve as they are; no call can reach a Lua library that
// the host may have linked.
#pragma once

// The system headers the Lua headers include, first, so that they stay in
// the global namespace.
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

namespace tarvo_lua {
#include <lua.h>
#include <lauxlib.h>
#include <lualib.h>

#define LUA_FN(ret, name, sym, params, args) ret name params;
#define LUA_VFN(name, sym, params, args) void name params;
#include "ext/lua/lua_stub_table.inc"
#undef LUA_FN
#undef LUA_VFN
const char *lua_pushfstring(lua_State *L, const char *fmt, ...);
int luaL_error(lua_State *L, const char *fmt, ...);

// Opens the first candidate of a null-ended list that loads (empty names
// are placeholders) unless a library is open already; the handle or null.
void *lzy_lua_load_library(const char *const *candidates);
// Forgets every bound entry point and closes the library.
void lzy_lua_unload_library();
// The open library, or null.
void *lzy_lua_handle();

}  // namespace tarvo_lua
