// Command-line option scanning through an environment, the option
// dictionary of the environment's scripting state (a Lua table, so scripts
// share it), and the re-entrant tokenizer.
#include <cstdio>
#include <cstring>

#include "env/env.h"
#include "env/env_internal.h"
#include "env/runtime_libs.h"
#include "ext/lua/lua_dyn.h"

char *ZQ_strtok_r(char *text, const char *delims, char **cursor) {
  char *p = text ? text : (cursor ? *cursor : nullptr);
  if (!p || !delims) return nullptr;
  while (*p && std::strchr(delims, *p)) p++;
  if (!*p) return nullptr;
  char *start = p;
  while (*p && !std::strchr(delims, *p)) p++;
  if (*p) {
    *p = '\0';
    *cursor = p + 1;
  } else {
    *cursor = p;
  }
  return start;
}

namespace {

void report(ZQenv *env, int argIndex, const char *fmt, int c) {
  if (!env->optErr) return;
  std::fprintf(stderr, "Error in argument %d, char %d: ", argIndex, env->optPos + 1);
  std::fprintf(stderr, fmt, c);
}

void leave_group(ZQenv *env) {
  env->optInGroup = 0;
  env->optPos = 0;
}

}  // namespace

extern "C" ZQ_API int ZQgetCLOpt(ZQenv *pEnv, int nArgc, char **pszArgv, char *pszOpts) {
  if (!pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQenv *e = pEnv;
  if (e->optReset) {
    leave_group(e);
    e->optReset = 0;
  }
  if (e->optInd >= nArgc || !pszArgv) return -1;
  const char *a = pszArgv[e->optInd];
  if (!a) return -1;
  if (!e->optInGroup) {
    if (a[0] != '-' || a[1] == '\0') return -1;
    if (a[1] == '-') {
      e->optInd++;
      return -1;
    }
    e->optInGroup = 1;
    e->optPos = 1;
  }
  const int argIndex = e->optInd;
  const int c = static_cast<unsigned char>(a[e->optPos]);
  const bool last = a[e->optPos + 1] == '\0';
  if (c == ':') {
    report(e, argIndex, ": in flags\n", c);
    leave_group(e);
    e->optInd++;
    e->optOpt = c;
    return '?';
  }
  const char *hit = (pszOpts && c) ? std::strchr(pszOpts, c) : nullptr;
  if (!hit) {
    report(e, argIndex, "option not found %c\n", c);
    if (last) {
      leave_group(e);
      e->optInd++;
    } else {
      e->optPos++;
    }
    e->optOpt = c;
    return '?';
  }
  if (hit[1] != ':') {
    if (last) {
      leave_group(e);
      e->optInd++;
    } else {
      e->optPos++;
    }
    return c;
  }
  // The next argument is the value, whatever follows in this one.
  const int pos = e->optPos;
  leave_group(e);
  e->optInd++;
  if (e->optInd == nArgc) {
    e->optPos = pos;
    report(e, argIndex, "no argument for option %c\n", c);
    e->optPos = 0;
    e->optOpt = c;
    return '?';
  }
  e->optArg = pszArgv[e->optInd];
  e->optInd++;
  return c;
}

extern "C" ZQ_API int ZQgetCLOptArg(ZQenv *pEnv, char **pszOptArg) {
  if (!pEnv || !pszOptArg) return ZQERR_ILLEGAL_NULL_POINTER;
  *pszOptArg = pEnv->optArg;
  return 0;
}

extern "C" ZQ_API int ZQgetCLOptInd(ZQenv *pEnv, int *pnOptInd) {
  if (!pEnv || !pnOptInd) return ZQERR_ILLEGAL_NULL_POINTER;
  *pnOptInd = pEnv->optInd;
  return 0;
}

// ---------------------------------------------------------------------------
// The option dictionary: the global table "clOptDict" of the environment's
// Lua state, so that scripts read and change it as an ordinary table. Every
// function leaves the Lua stack at the height at which it found it.

namespace tarvo_lua {
namespace {

int dict_new(void *state) {
  auto *L = static_cast<lua_State *>(state);
  if (!L) return ZQERR_ILLEGAL_NULL_POINTER;
  lua_getfield(L, LUA_GLOBALSINDEX, "clOptDict");
  const bool exists = lua_type(L, -1) != LUA_TNIL;
  lua_settop(L, -2);
  if (exists) return ZQERR_INTERNAL_ERROR;
  lua_createtable(L, 0, 0);
  lua_setfield(L, LUA_GLOBALSINDEX, "clOptDict");
  return 0;
}

// Pushes the dictionary and answers the state; null (nothing pushed) when
// there is no state or no dictionary.
lua_State *push_dict(ZQenv *env) {
  auto *L = static_cast<lua_State *>(env_lua_state(env));
  if (!L) return nullptr;
  lua_getfield(L, LUA_GLOBALSINDEX, "clOptDict");
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_settop(L, -2);
    return nullptr;
  }
  return L;
}

// Pushes clOptDict[key]; null (nothing left pushed) without an entry.
lua_State *push_entry(ZQenv *env, const char *key) {
  lua_State *L = push_dict(env);
  if (!L) return nullptr;
  lua_getfield(L, -1, key);
  lua_remove(L, -2);
  if (lua_type(L, -1) == LUA_TNIL) {
    lua_settop(L, -2);
    return nullptr;
  }
  return L;
}

// Stores the value on top of the stack (popped) under key.
int store_top(ZQenv *env, const char *key) {
  lua_State *L = static_cast<lua_State *>(env->luaState);
  if (!push_dict(env)) {
    lua_settop(L, -2);
    return ZQERR_INTERNAL_ERROR;
  }
  lua_pushstring(L, key);
  lua_pushvalue(L, -3);
  lua_settable(L, -3);
  lua_settop(L, -3);
  return 0;
}

int dict_set_d(ZQenv *env, const char *key, double value) {
  if (!env || !key) return ZQERR_ILLEGAL_NULL_POINTER;
  lua_State *L = static_cast<lua_State *>(env_lua_state(env));
  if (!L) return ZQERR_INTERNAL_ERROR;
  lua_pushnumber(L, value);
  return store_top(env, key);
}

// A null text removes the entry.
int dict_set_sz(ZQenv *env, const char *key, const char *value) {
  if (!env || !key) return ZQERR_ILLEGAL_NULL_POINTER;
  lua_State *L = static_cast<lua_State *>(env_lua_state(env));
  if (!L) return ZQERR_INTERNAL_ERROR;
  if (value)
    lua_pushstring(L, value);
  else
    lua_pushnil(L);
  return store_top(env, key);
}

double dict_get_d(ZQenv *env, const char *key) {
  const double kNoValue = -1e30;
  if (!env || !key) return kNoValue;
  lua_State *L = push_entry(env, key);
  if (!L) return kNoValue;
  const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : kNoValue;
  lua_settop(L, -2);
  return v;
}

const char *dict_get_sz(ZQenv *env, const char *key) {
  if (!env || !key) return nullptr;
  lua_State *L = push_entry(env, key);
  if (!L) return nullptr;
  const int t = lua_type(L, -1);
  const char *s = nullptr;
  if (t == LUA_TSTRING) {
    // The table keeps the string alive while the entry stands.
    s = lua_tolstring(L, -1, nullptr);
  } else if (t == LUA_TNUMBER) {
    // Keep the number's text in the registry under the environment's key
    // until the next such call, so the text outlives this one.
    lua_tolstring(L, -1, nullptr);
    lua_pushlightuserdata(L, env);
    lua_pushvalue(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
    s = lua_tolstring(L, -1, nullptr);
  }
  lua_settop(L, -2);
  return s;
}

}  // namespace
}  // namespace tarvo_lua

int env_clopt_new_dict(void *, void *state) { return tarvo_lua::dict_new(state); }
int env_clopt_setkv_d(ZQenv *env, const char *key, double value) {
  return tarvo_lua::dict_set_d(env, key, value);
}
int env_clopt_setkv_sz(ZQenv *env, const char *key, const char *value) {
  return tarvo_lua::dict_set_sz(env, key, value);
}
double env_clopt_getkv_d(ZQenv *env, const char *key) { return tarvo_lua::dict_get_d(env, key); }
const char *env_clopt_getkv_sz(ZQenv *env, const char *key) {
  return tarvo_lua::dict_get_sz(env, key);
}

extern "C" ZQ_API int ZQsetCLOptKVd(ZQenv *pEnv, const char *pszKey, double dValue) {
  if (!pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  return env_clopt_setkv_d(pEnv, pszKey, dValue);
}

extern "C" ZQ_API double ZQgetCLOptKVd(ZQenv *pEnv, const char *pszKey) {
  return pEnv ? env_clopt_getkv_d(pEnv, pszKey) : -1e30;
}

extern "C" ZQ_API int ZQsetCLOptKVsz(ZQenv *pEnv, const char *pszKey, const char *pszValue) {
  if (!pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  return env_clopt_setkv_sz(pEnv, pszKey, pszValue);
}

extern "C" ZQ_API const char *ZQgetCLOptKVsz(ZQenv *pEnv, const char *pszKey) {
  return pEnv ? env_clopt_getkv_sz(pEnv, pszKey) : nullptr;
}
