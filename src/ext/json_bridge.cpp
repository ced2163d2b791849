// The JSON operations of an environment: decoding a document (from a file
// or a text) into the environment's Lua state, encoding the tuner's
// configuration as JSON text, and writing a JSON text to a file in an
// indented layout. Every operation runs in protected mode: it rebuilds the
// global _args (_args[0] the result key, _args[1], _args[2] the arguments),
// loads the JSON and UTIL modules afresh, calls one UTIL function and
// stores its result under _args[_args[0]], so that later scripts and the
// tuner configuration loader can read it. Lua errors are written to
// standard error and answered with 2700; the state's stack is left as it
// was found. LUA_INIT is not run here: only command-line script runs run it.
#include "ext/json_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "env/env.h"
#include "env/env_internal.h"
#include "ext/lua/lua_dyn.h"
#include "ext/script_runner.h"
#include "optimize/tuner.h"

namespace tarvo_lua {
namespace {

const char kArgsGlobal[] = "_args";
const char kConfigGlobal[] = "T";
const char kNotAString[] = "(error object is not a string)";
const char kConfigResultKey[] = "zq_jsonstr";
// Longest first line of an error kept for the environment's log.
const size_t kErrorLineMax = 255;

// What one operation calls: a function of UTIL, with the operation's
// argument texts or with the tuner's table T.
struct JsonOperation {
  const char *name;      // for the log line of a failure
  const char *utility;   // function of UTIL
  bool onConfigTable;    // true: called with T, built from the tuner data
};

const JsonOperation kDecodeFile = {"ZQparseJsonFile", "decode_jsonfile", false};
const JsonOperation kDecodeText = {"ZQparseJsonString", "decode_jsonstream", false};
const JsonOperation kEncodeConfig = {"ZQgetTunerConfigString", "encode_config", true};
const JsonOperation kExportText = {"ZQwriteTunerConfigString", "export_jsonstream_pretty", false};

// The request handed to the protected body: the script request first.
struct JsonRequest {
  ScriptRequest base;
  const JsonOperation *op;
  bool wantText;                    // copy a text result into text
  char *text;                       // malloc'ed copy of the text result
  char error[kErrorLineMax + 1];    // first line of a failure's message
};

// Loads a chunk and runs it keeping its results; reports a failure.
int dobytecode(lua_State *L, const char *bytes, size_t length, const char *chunkName) {
  int status = luaL_loadbuffer(L, bytes, length, chunkName);
  if (status == 0) status = docall(L, 0, 0);
  return report(L, status);
}

// Runs one module's source and stores its one result as a global.
void load_module(lua_State *L, const char *source, const char *chunkName, const char *global) {
  const int top = lua_gettop(L);
  if (dobytecode(L, source, std::strlen(source), chunkName) != 0)
    luaL_error(L, "cannot prepare the %s module", global);
  lua_settop(L, top + 1);
  lua_setfield(L, LUA_GLOBALSINDEX, global);
}

// The native function of every operation: prepares the modules, calls the
// operation's UTIL function and stores its result under _args[_args[0]].
int zqcf_json_call(lua_State *L) {
  const auto *op = static_cast<const JsonOperation *>(lua_touserdata(L, lua_upvalueindex(1)));
  const int nargs = lua_gettop(L);
  load_module(L, JSON_DOT_LUA, "JSON_luac", "JSON");
  load_module(L, UTIL_DOT_LUA, "UTIL_luac", "UTIL");
  lua_getfield(L, LUA_GLOBALSINDEX, "UTIL");
  lua_getfield(L, -1, op->utility);
  if (!lua_isfunction(L, -1)) return luaL_error(L, "UTIL.%s is not a function", op->utility);
  if (op->onConfigTable) {
    lua_getfield(L, LUA_GLOBALSINDEX, kConfigGlobal);
    lua_call(L, 1, 1);
  } else {
    for (int i = 1; i <= nargs; ++i) lua_pushvalue(L, i);
    lua_call(L, nargs, 1);
  }
  lua_getfield(L, LUA_GLOBALSINDEX, kArgsGlobal);
  lua_rawgeti(L, -1, 0);
  lua_pushvalue(L, -3);
  lua_settable(L, -3);
  return 0;
}

// A tuner text as a JSON number when strtod reads all of it as a finite
// decimal number; anything else (paths, "*", names) stays a text.
bool whole_number(const std::string &text, double *value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  if (text.find_first_of("xX") != std::string::npos) return false;  // no hexadecimal forms
  char *end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(*value);
}

void push_tuner_value(lua_State *L, const std::string &text) {
  double v = 0;
  if (whole_number(text, &v))
    lua_pushnumber(L, v);
  else
    lua_pushlstring(L, text.data(), text.size());
}

// Stores an array of the texts that text_of gives for the items as member.
template <class Items, class TextOf>
void push_text_list(lua_State *L, const char *member, const Items &items, TextOf text_of) {
  lua_createtable(L, static_cast<int>(items.size()), 0);
  int i = 0;
  for (const auto &item : items) {
    const std::string &s = text_of(item);
    lua_pushlstring(L, s.data(), s.size());
    lua_rawseti(L, -2, ++i);
  }
  lua_setfield(L, -2, member);
}

// The tuner's options or one static set: texts as numbers where they are.
void push_value_table(lua_State *L, const std::map<std::string, std::string> &values) {
  lua_newtable(L);
  for (const auto &v : values) {
    push_tuner_value(L, v.second);
    lua_setfield(L, -2, v.first.c_str());
  }
}

// Builds the global T from the tuner data: instances, zdynamic, options
// and zstatic, set keys kept as texts. Nothing here allocates on the C++
// side, since a Lua error may leave the function at any call.
void set_config_table(lua_State *L, ZQenv *env) {
  static const TunerData empty{};
  const TunerData &t = env->tuner ? *env->tuner : empty;
  lua_createtable(L, 0, 4);
  push_text_list(L, "instances", t.instances,
                 [](const TunerInstance &in) -> const std::string & { return in.key; });
  push_text_list(L, "zdynamic", t.zdynamic,
                 [](const std::string &s) -> const std::string & { return s; });
  push_value_table(L, t.options);
  lua_setfield(L, -2, "options");
  lua_newtable(L);
  for (const auto &set : t.zstatic) {
    push_value_table(L, set.second);
    lua_setfield(L, -2, set.first.c_str());
  }
  lua_setfield(L, -2, "zstatic");
  lua_setfield(L, LUA_GLOBALSINDEX, kConfigGlobal);
}

void keep_first_line(JsonRequest *req, const char *message) {
  const size_t n = std::min(std::strcspn(message, "\n"), kErrorLineMax);
  std::memcpy(req->error, message, n);
  req->error[n] = '\0';
}

// Copies the text result _args[_args[0]], when it is one, for the caller.
void take_text_result(lua_State *L, JsonRequest *req) {
  lua_getfield(L, LUA_GLOBALSINDEX, kArgsGlobal);
  lua_getfield(L, -1, req->base.texts[0]);
  if (lua_type(L, -1) == LUA_TSTRING) req->text = strdup(lua_tostring(L, -1));
  lua_settop(L, -3);
}

// The protected body of every operation (run through lua_cpcall).
int zqcp_json_operation(lua_State *L) {
  auto *req = static_cast<JsonRequest *>(lua_touserdata(L, 1));
  const int count = req->base.count;
  lua_createtable(L, count, 1);
  for (int i = 0; i < count; ++i) {
    lua_pushstring(L, req->base.texts[i]);
    lua_rawseti(L, -2, i);
  }
  lua_setfield(L, LUA_GLOBALSINDEX, kArgsGlobal);
  if (req->op->onConfigTable) set_config_table(L, req->base.env);
  lua_pushcfunction(L, traceback);
  const int handler = lua_gettop(L);
  lua_pushlightuserdata(L, const_cast<JsonOperation *>(req->op));
  lua_pushcclosure(L, zqcf_json_call, 1);
  for (int i = 1; i < count; ++i) lua_pushstring(L, req->base.texts[i]);
  const int status = lua_pcall(L, count - 1, 0, handler);
  if (status != 0) {
    const char *msg = lua_tostring(L, -1);
    std::fprintf(stderr, "%s\n", msg ? msg : kNotAString);
    std::fflush(stderr);
    keep_first_line(req, msg ? msg : kNotAString);
    req->base.status = status;
    return 0;
  }
  if (req->wantText) take_text_result(L, req);
  return 0;
}

// Runs one operation in the environment's state: 0, 2015 without a Lua
// state, 2700 when the script side fails. *text (when asked for) receives
// a malloc'ed copy of a text result, or null.
int run_json_operation(ZQenv *env, const JsonOperation &op, std::vector<const char *> texts,
                       char **text) {
  auto *L = static_cast<lua_State *>(env_lua_state(env));
  if (!L) {
    env_log(env, 1, "\nError: %s needs the Lua library, which could not be loaded.", op.name);
    return ZQERR_INTERNAL_ERROR;
  }
  std::vector<char *> argv;
  for (const char *s : texts) argv.push_back(const_cast<char *>(s));
  argv.push_back(nullptr);
  JsonRequest req{{static_cast<int>(texts.size()), argv.data(), 0, env}, &op, text != nullptr,
                  nullptr, ""};
  const int top = lua_gettop(L);
  int rc = 0;
  if (lua_cpcall(L, zqcp_json_operation, &req) != 0) {
    const char *msg = lua_tostring(L, -1);
    std::fprintf(stderr, "%s\n", msg ? msg : kNotAString);
    keep_first_line(&req, msg ? msg : kNotAString);
    rc = ZQERR_SCRIPT;
  } else if (req.base.status != 0) {
    rc = ZQERR_SCRIPT;
  }
  lua_settop(L, top);
  if (rc) env_log(env, 1, "\nError: %s failed: %s", op.name, req.error);
  if (text)
    *text = req.text;
  else
    std::free(req.text);
  return rc;
}

}  // namespace
}  // namespace tarvo_lua

extern "C" ZQ_API int ZQparseJsonFile(ZQenv *env, const char *fileName) {
  if (!env || !fileName) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return tarvo_lua::run_json_operation(env, tarvo_lua::kDecodeFile, {kJsonDocumentKey, fileName},
                                         nullptr);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQparseJsonString(ZQenv *env, const char *jsonText) {
  if (!env || !jsonText) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return tarvo_lua::run_json_operation(env, tarvo_lua::kDecodeText, {kJsonDocumentKey, jsonText},
                                         nullptr);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

// The text stays the environment's: valid until the next call or until the
// tuner data is cleared.
extern "C" ZQ_API int ZQgetTunerConfigString(ZQenv *env, const char **text) {
  if (!env || !text) return ZQERR_ILLEGAL_NULL_POINTER;
  char *result = nullptr;
  try {
    if (int rc = tarvo_lua::run_json_operation(env, tarvo_lua::kEncodeConfig,
                                               {tarvo_lua::kConfigResultKey}, &result))
      return rc;
    if (!result) return ZQERR_SCRIPT;
    TunerData *t = tun_data(env);
    t->config_text = result;
    std::free(result);
    *text = t->config_text.c_str();
    return 0;
  } catch (const std::bad_alloc &) {
    std::free(result);
    return ZQERR_OUT_OF_MEMORY;
  }
}

// A null text writes the built-in sample configuration.
extern "C" ZQ_API int ZQwriteTunerConfigString(ZQenv *env, const char *jsonText,
                                               const char *fileName) {
  if (!env || !fileName) return ZQERR_ILLEGAL_NULL_POINTER;
  const char *text = jsonText ? jsonText : zqtun_sample_jsonstream();
  try {
    return tarvo_lua::run_json_operation(env, tarvo_lua::kExportText,
                                         {kJsonDocumentKey, text, fileName}, nullptr);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
