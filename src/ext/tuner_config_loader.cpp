// Loading a tuner configuration: the JSON document is decoded into the
// environment's Lua state (json_bridge.cpp), the tuner is reset and filled
// from the document's "instances", "zdynamic", "zstatic" and "options", and
// the instance list is expanded (tuner_instance_lists.cpp). Every name that
// looks like a parameter macro is checked against the environment's
// parameter catalogue: unknown names are dropped, names that cannot be
// tuned are dropped and listed as ignored. The document is read with raw
// accesses only, so no script-set metamethod runs, and the Lua stack is left
// at the height it was found.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "env/env.h"
#include "env/env_internal.h"
#include "ext/json_bridge.h"
#include "ext/lua/lua_dyn.h"
#include "ext/tuner_config_loader.h"
#include "optimize/tuner.h"

namespace tarvo_lua {
namespace {

// Markers of parameter macro names in lists and in table keys.
const char *const kListMarkers[] = {"ZQ_IPARAM", "ZQ_DPARAM"};
const char kKeyMarker[] = "ZQ_";
// Print level above which the marking lists the configuration.
const int kListingPrintLevel = 2;

enum class NameCheck { kTake, kDrop };

// Checks a parameter name: unknown names and names whose tuning step is
// not positive are dropped with a warning (the latter listed as ignored).
NameCheck check_parameter(ZQenv *env, TunerData *t, const std::string &name) {
  const PamItem *it = tun_item_by_name(env, name.c_str());
  if (!it) {
    env_log(env, 1, "\nWarning: %s is dropped, parameter is not valid.", name.c_str());
    return NameCheck::kDrop;
  }
  if (it->xxx_step > 0) return NameCheck::kTake;
  env_log(env, 1, "\nWarning: %s is dropped, parameter not eligible for tuning.", name.c_str());
  t->zignored.push_back(name);
  return NameCheck::kDrop;
}

bool has_list_marker(const std::string &text) {
  for (const char *m : kListMarkers)
    if (text.find(m) != std::string::npos) return true;
  return false;
}

// The text of a string or number value (numbers as the Lua engine prints
// them), without converting the value on the stack.
bool value_text(lua_State *L, int index, std::string *out) {
  const int type = lua_type(L, index);
  if (type == LUA_TSTRING) {
    size_t n = 0;
    const char *s = lua_tolstring(L, index, &n);
    out->assign(s, n);
    return true;
  }
  if (type != LUA_TNUMBER) return false;
  char buf[64];
  std::snprintf(buf, sizeof buf, LUA_NUMBER_FMT, lua_tonumber(L, index));
  *out = buf;
  return true;
}

// Pushes the member of the table at index (raw), by name.
int push_member(lua_State *L, int index, const char *name) {
  lua_pushstring(L, name);
  lua_rawget(L, index < 0 ? index - 1 : index);
  return lua_type(L, -1);
}

enum class ListTarget { kInstances, kDynamic };

void append_to_list(ZQenv *env, TunerData *t, ListTarget target, const std::string &text) {
  try {
    if (target == ListTarget::kInstances)
      t->instances.push_back(TunerInstance{text, nullptr});
    else
      t->zdynamic.push_back(text);
  } catch (const std::bad_alloc &) {
    env_log(env, 1, "\nWarning: %s is ignored, internal error.", text.c_str());
  }
}

// Walks the array on the stack top into a list, in index order up to the
// first missing index. A nested array or object ends the walk; true, false
// and other non-text values are skipped.
void lc_walk_array(ZQenv *env, TunerData *t, ListTarget target, lua_State *L) {
  const int array = lua_gettop(L);
  for (int i = 1;; ++i) {
    lua_rawgeti(L, array, i);
    const int type = lua_type(L, -1);
    std::string text;
    const bool scalar = value_text(L, -1, &text);
    lua_settop(L, array);
    if (type == LUA_TNIL || type == LUA_TTABLE) return;
    if (!scalar) continue;
    if (has_list_marker(text) && check_parameter(env, t, text) == NameCheck::kDrop) continue;
    append_to_list(env, t, target, text);
  }
}

// Enters the scalar members of the object on the stack top into a text
// dictionary: the first entry of a key wins, keys holding "ZQ_" must be
// tunable parameters. Members of other types are skipped.
void lc_walk_table(ZQenv *env, TunerData *t, std::map<std::string, std::string> *dict,
                   lua_State *L) {
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    std::string key, value;
    const bool usable = value_text(L, -2, &key) && value_text(L, -1, &value);
    lua_settop(L, table + 1);  // keep the key for lua_next
    if (!usable || dict->count(key)) continue;
    if (key.find(kKeyMarker) != std::string::npos && check_parameter(env, t, key) == NameCheck::kDrop)
      continue;
    (*dict)[key] = value;
  }
}

// Walks "zstatic": each member that is an object becomes one static set
// (made on the first member of its key); other members are skipped.
void walk_static_sets(ZQenv *env, TunerData *t, lua_State *L) {
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    std::string key;
    if (lua_type(L, -1) == LUA_TTABLE && value_text(L, -2, &key))
      lc_walk_table(env, t, &t->zstatic[key], L);
    lua_settop(L, table + 1);
  }
}

// Pushes the decoded document _args[_args[0]]; its type.
int push_document(lua_State *L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "_args");
  if (lua_type(L, -1) != LUA_TTABLE) return LUA_TNIL;
  lua_rawgeti(L, -1, 0);
  if (lua_type(L, -1) != LUA_TSTRING) return LUA_TNIL;
  lua_rawget(L, -2);
  return lua_type(L, -1);
}

// Steps 4 to 8 on the document at the stack top; 0 or the failure's code.
int fill_from_document(ZQenv *env, TunerData *t, lua_State *L) {
  if (push_member(L, -1, "instances") == LUA_TTABLE) lc_walk_array(env, t, ListTarget::kInstances, L);
  lua_settop(L, -2);
  if (t->instances.empty()) {
    env_log(env, 1, "\nError: no instances have been specified");
    return ZQERR_TUNER_NOT_SETUP;
  }
  if (push_member(L, -1, "zdynamic") == LUA_TTABLE) lc_walk_array(env, t, ListTarget::kDynamic, L);
  lua_settop(L, -2);
  if (push_member(L, -1, "zstatic") == LUA_TTABLE) walk_static_sets(env, t, L);
  lua_settop(L, -2);
  if (t->zstatic.empty() && t->zdynamic.empty()) {
    env_log(env, 1, "\nError: no tunable parameters have been specified");
    return ZQERR_TUNER_NOT_SETUP;
  }
  if (push_member(L, -1, "options") == LUA_TTABLE) lc_walk_table(env, t, &t->options, L);
  lua_settop(L, -2);
  return 0;
}

}  // namespace
}  // namespace tarvo_lua

int zqtun_parse_config(ZQenv *env) {
  using namespace tarvo_lua;
  auto *L = static_cast<lua_State *>(env_lua_state(env));
  if (!L) return ZQERR_INTERNAL_ERROR;
  if (int rc = ZQresetTuner(env)) return rc;
  TunerData *t = tun_data(env);
  env_get_int_param(env, ZQ_IPARAM_TUNER_PRINT_LEVEL, &t->tuner_print_level);
  const int top = lua_gettop(L);
  int rc = 0;
  try {
    if (push_document(L) != LUA_TTABLE) {
      env_log(env, 1, "\nError: no decoded configuration document");
      rc = ZQERR_TUNER_NOT_SETUP;
    } else {
      rc = fill_from_document(env, t, L);
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  lua_settop(L, top);
  if (rc) return rc;
  const int print = t->tuner_print_level > kListingPrintLevel ? 1 : 0;
  zqtun_mark_param(env, &t->nparxxx, print);
  return t->nparxxx > 0 ? 0 : ZQERR_ERROR_IN_INPUT;
}

extern "C" ZQ_API int ZQloadTunerConfigFile(ZQenv *env, const char *file) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ZQparseJsonFile(env, file)) return rc;
  if (int rc = zqtun_parse_config(env)) return rc;
  return zqtun_parse_instance_lists(env);
}

extern "C" ZQ_API int ZQloadTunerConfigString(ZQenv *env, const char *text) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ZQparseJsonString(env, text)) return rc;
  if (int rc = zqtun_parse_config(env)) return rc;
  return zqtun_parse_instance_lists(env);
}
