// Command-line option scanning through an environment, the option
// dictionary of the environment's scripting state, and the re-entrant
// tokenizer.
#include <cstdio>
#include <cstring>

#include "env/env.h"
#include "env/env_internal.h"
#include "env/runtime_libs.h"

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
// The option dictionary "clOptDict" in the environment's Lua state.

namespace {
const int kGlobals = -10002;  // globals pseudo-index of the 5.1 API
enum { kTypeNumber = 3, kTypeString = 4, kTypeTable = 5 };

// Pushes the dictionary; false (nothing pushed) without one.
bool push_dict(ZQenv *env, const EnvLuaApi **api) {
  *api = env_lua_api();
  if (!env_lua_state(env) || !*api) return false;
  (*api)->getfield(env->luaState, kGlobals, "clOptDict");
  if ((*api)->type(env->luaState, -1) != kTypeTable) {
    (*api)->settop(env->luaState, -2);
    return false;
  }
  return true;
}
}  // namespace

int env_clopt_setkv_d(ZQenv *env, const char *key, double value) {
  const EnvLuaApi *lua;
  if (!env || !key) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!push_dict(env, &lua)) return ZQERR_INTERNAL_ERROR;
  lua->pushnumber(env->luaState, value);
  lua->setfield(env->luaState, -2, key);
  lua->settop(env->luaState, -2);
  return 0;
}

int env_clopt_setkv_sz(ZQenv *env, const char *key, const char *value) {
  const EnvLuaApi *lua;
  if (!env || !key || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!push_dict(env, &lua)) return ZQERR_INTERNAL_ERROR;
  lua->pushstring(env->luaState, value);
  lua->setfield(env->luaState, -2, key);
  lua->settop(env->luaState, -2);
  return 0;
}

double env_clopt_getkv_d(ZQenv *env, const char *key) {
  const EnvLuaApi *lua;
  if (!env || !key || !push_dict(env, &lua)) return -1e30;
  void *L = env->luaState;
  lua->getfield(L, -1, key);
  double v = -1e30;
  int t = lua->type(L, -1);
  if ((t == kTypeNumber || t == kTypeString) && lua->isnumber(L, -1)) v = lua->tonumber(L, -1);
  lua->settop(L, -3);
  return v;
}

const char *env_clopt_getkv_sz(ZQenv *env, const char *key) {
  const EnvLuaApi *lua;
  if (!env || !key || !push_dict(env, &lua)) return nullptr;
  void *L = env->luaState;
  lua->getfield(L, -1, key);
  int t = lua->type(L, -1);
  const char *s = nullptr;
  if (t == kTypeString) {
    // The table keeps the string alive while the entry stands.
    s = lua->tolstring(L, -1, nullptr);
  } else if (t == kTypeNumber) {
    // Keep the text form in the table so that it outlives this call; the
    // number getter reads such a text back as the number.
    lua->tolstring(L, -1, nullptr);
    lua->setfield(L, -2, key);
    lua->getfield(L, -1, key);
    s = lua->tolstring(L, -1, nullptr);
  }
  lua->settop(L, -3);
  return s;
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
