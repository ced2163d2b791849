// The JSON bridge between an environment's Lua state and its callers: the
// two Lua modules kept as source text, and the protected operation that
// loads them and calls one utility function (json_bridge.cpp). The tuner
// configuration loader reads the decoded document from the state.
#pragma once

#include "env/env.h"

// Lua 5.1 source of the JSON module and of the utility module built on it.
extern const char JSON_DOT_LUA[];
extern const char UTIL_DOT_LUA[];

// Key of _args under which ZQparseJsonFile and ZQparseJsonString leave the
// decoded document.
inline constexpr const char kJsonDocumentKey[] = "zq_jsonfile";
