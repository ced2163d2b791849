// Running Lua code in an environment's Lua state for the host: a chunk of
// text (ZQexecScript), a module through require (ZQrequireModule) and a
// command line in the manner of the stand-alone interpreter
// (ZQexecScriptFile: options, a script file and its arguments). Errors of
// script code are printed on standard error after the program name; the
// exported functions answer only with error codes. While a protected call
// runs, SIGINT stops the script; the host's own SIGINT action is put back
// after each call.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "env/env.h"
#include "env/env_internal.h"
#include "ext/lua/lua_dyn.h"
#include "ext/nargv.h"
#include "ext/script_runner.h"

namespace tarvo_lua {
namespace {

std::string progname = "lua-tarvo";  // prefix of every reported error
lua_State *globalL = nullptr;         // the state an interrupt stops
volatile sig_atomic_t hit_ctrlc = 0;  // set by the interrupt hook

const int kLuaMemoryError = LUA_ERRMEM;

void l_message(const char *prefix, const char *message) {
  if (prefix) std::fprintf(stderr, "%s: ", prefix);
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
}

void lstop(lua_State *L, lua_Debug *) {
  lua_sethook(L, nullptr, 0, 0);
  hit_ctrlc = 1;
  luaL_error(L, "interrupted!");
}

void laction(int signalNumber) {
  signal(signalNumber, SIG_DFL);  // a second interrupt ends the process
  if (globalL) lua_sethook(globalL, lstop, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

void print_usage() {
  std::fprintf(stderr,
               "usage: %s [options] [script [args]].\n"
               "Available options are:\n"
               "  -e stat  execute string 'stat'\n"
               "  -l name  require library 'name'\n"
               "  -i       enter interactive mode after executing 'script'\n"
               "  -v       show version information\n"
               "  --       stop handling options\n"
               "  -        execute stdin and stop handling options\n",
               progname.c_str());
  std::fflush(stderr);
}

void print_version() { l_message(nullptr, LUA_RELEASE "  " LUA_COPYRIGHT); }

// Sets the runner's SIGINT handler; the previous action lands in *saved.
void catch_interrupt(struct sigaction *saved) {
  struct sigaction sa{};
  sa.sa_handler = laction;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, saved);
}

}  // namespace

int traceback(lua_State *L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "debug");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return 1;
  }
  lua_getfield(L, -1, "traceback");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 2);
    return 1;
  }
  lua_pushvalue(L, 1);    // the message
  lua_pushinteger(L, 2);  // skip this function and traceback
  lua_call(L, 2, 1);
  return 1;
}

int report(lua_State *L, int status) {
  if (status && !lua_isnil(L, -1)) {
    const char *msg = lua_tostring(L, -1);
    l_message(progname.c_str(), msg ? msg : "(error object is not a string)");
    lua_pop(L, 1);
  }
  return status;
}

int docall(lua_State *L, int narg, int clear) {
  const int base = lua_gettop(L) - narg;
  lua_pushcfunction(L, traceback);
  lua_insert(L, base);
  globalL = L;
  struct sigaction saved{};
  catch_interrupt(&saved);
  const int status = lua_pcall(L, narg, clear ? 0 : LUA_MULTRET, base);
  sigaction(SIGINT, &saved, nullptr);
  lua_remove(L, base);
  if (status != 0) lua_gc(L, LUA_GCCOLLECT, 0);
  return status;
}

int dostring(lua_State *L, const char *text, const char *chunkName) {
  int status = luaL_loadbuffer(L, text, std::strlen(text), chunkName);
  if (status == 0) status = docall(L, 0, 1);
  return report(L, status != 0 ? 1 : 0);
}

int dofile(lua_State *L, const char *fileName) {
  int status = luaL_loadfile(L, fileName);
  if (status == 0) status = docall(L, 0, 1);
  return report(L, status != 0 ? 1 : 0);
}

int dolibrary(lua_State *L, const char *name) {
  lua_getfield(L, LUA_GLOBALSINDEX, "require");
  lua_pushstring(L, name);
  return report(L, lua_pcall(L, 1, 0, 0));
}

int handle_luainit(lua_State *L) {
  const char *init = std::getenv("LUA_INIT");
  if (!init) return 0;
  if (init[0] == '@') return dofile(L, init + 1);
  return dostring(L, init, "=LUA_INIT");
}

namespace {

// Position of the script in argv, 0 without one, -1 for a bad option.
int collectargs(char **argv, int *interactive, int *version, int *execute) {
  int i;
  for (i = 1; argv[i]; i++) {
    if (argv[i][0] != '-') return i;
    switch (argv[i][1]) {
      case '-': return argv[i + 1] ? i + 1 : 0;
      case '\0': return i;
      case 'i': *interactive = 1; [[fallthrough]];
      case 'v': *version = 1; break;
      case 'e': *execute = 1; [[fallthrough]];
      case 'l':
        if (argv[i][2] == '\0') {
          i++;
          if (!argv[i]) return -1;
        }
        break;
      default: return -1;
    }
  }
  return 0;
}

int runargs(lua_State *L, char **argv, int n) {
  for (int i = 1; i < n; i++) {
    if (!argv[i] || argv[i][0] != '-') continue;
    const char kind = argv[i][1];
    if (kind != 'e' && kind != 'l') continue;
    const char *value = argv[i] + 2;
    if (*value == '\0') value = argv[++i];
    if (!value) return 1;
    const int status = kind == 'e' ? dostring(L, value, "=(command line)") : dolibrary(L, value);
    if (status) return 1;
  }
  return 0;
}

// Pushes the script's arguments and builds the arg table; the argument count.
int getargs(lua_State *L, char **argv, int n) {
  int count = 0;
  while (argv[count]) count++;
  const int narg = count - (n + 1);
  luaL_checkstack(L, narg + 3, "too many arguments to script");
  for (int i = n + 1; i < count; i++) lua_pushstring(L, argv[i]);
  lua_createtable(L, narg, n + 1);
  for (int i = 0; i < count; i++) {
    lua_pushstring(L, argv[i]);
    lua_rawseti(L, -2, i - n);
  }
  return narg;
}

int handle_script(lua_State *L, char **argv, int n) {
  const int narg = getargs(L, argv, n);
  lua_setglobal(L, "arg");
  const char *fname = argv[n];
  if (std::strcmp(fname, "-") == 0 && std::strcmp(argv[n - 1], "--") != 0) fname = nullptr;
  int status = luaL_loadfile(L, fname);
  lua_insert(L, -(narg + 1));
  if (status == 0)
    status = docall(L, narg, 0);
  else
    lua_pop(L, narg);
  return report(L, status);
}

// The body shared by pscript and pmain once the state is ready.
void run_command_line(lua_State *L, ScriptRequest *req) {
  char **argv = req->texts;
  if (argv[0] && argv[0][0]) progname = argv[0];
  req->status = handle_luainit(L);
  if (req->status != 0) return;
  int interactive = 0, version = 0, execute = 0;
  const int script = collectargs(argv, &interactive, &version, &execute);
  if (script < 0) {
    print_usage();
    req->status = 1;
    return;
  }
  if (version) print_version();
  req->status = runargs(L, argv, script > 0 ? script : req->count);
  if (req->status != 0) return;
  if (script > 0) req->status = handle_script(L, argv, script);
}

int pscript(lua_State *L) {
  auto *req = static_cast<ScriptRequest *>(lua_touserdata(L, 1));
  if (!globalL) globalL = L;
  run_command_line(L, req);
  return 0;
}

int pmain(lua_State *L) {
  auto *req = static_cast<ScriptRequest *>(lua_touserdata(L, 1));
  globalL = L;
  lua_gc(L, LUA_GCSTOP, 0);
  luaL_openlibs(L);
  lua_gc(L, LUA_GCRESTART, 0);
  run_command_line(L, req);
  return 0;
}

}  // namespace

int zqi_run_luascript(ZQenv *env, int count, char **argv) {
  hit_ctrlc = 0;  // one interrupt must not mark later runs
  ScriptRequest req{count, argv, 0, env};
  int status;
  if (auto *L = static_cast<lua_State *>(env ? env->luaState : nullptr)) {
    status = report(L, lua_cpcall(L, pscript, &req));
  } else {
    lua_State *T = luaL_newstate();
    if (!T) {
      l_message(argv[0], "cannot create state");
      return ZQERR_OUT_OF_MEMORY;
    }
    req.env = nullptr;
    status = report(T, lua_cpcall(T, pmain, &req));
    if (globalL == T) globalL = nullptr;
    lua_close(T);
  }
  if (status == 0 && req.status == 0) return 0;
  if (hit_ctrlc) return ZQERR_USER_INTERRUPT;
  if (status != 0) return ZQERR_INTERNAL_ERROR;
  return req.status == kLuaMemoryError ? ZQERR_OUT_OF_MEMORY : ZQERR_INTERNAL_ERROR;
}

}  // namespace tarvo_lua

namespace {

// The environment's state for an exported script call: 2010, 2080 or 0.
int script_state(ZQenv *env, const void *arg, tarvo_lua::lua_State **L) {
  if (!env || !arg) return ZQERR_ILLEGAL_NULL_POINTER;
  *L = static_cast<tarvo_lua::lua_State *>(env_lua_state(env));
  return *L ? 0 : ZQERR_EXTSOLVER_LOAD;
}

}  // namespace

extern "C" ZQ_API int ZQexecScript(ZQenv *env, const char *text) {
  tarvo_lua::lua_State *L;
  if (int rc = script_state(env, text, &L)) return rc;
  return tarvo_lua::dostring(L, text, "ZVenvExecScript") ? ZQERR_SCRIPT : 0;
}

extern "C" ZQ_API int ZQrequireModule(ZQenv *env, const char *name) {
  tarvo_lua::lua_State *L;
  if (int rc = script_state(env, name, &L)) return rc;
  return tarvo_lua::dolibrary(L, name) ? ZQERR_SCRIPT : 0;
}

// The line is ". " and the text, so that argument 0 is "."; it is held in
// a buffer of its own length. A line the splitter rejects runs nothing.
extern "C" ZQ_API int ZQexecScriptFile(ZQenv *env, const char *commandLine) {
  tarvo_lua::lua_State *L;
  if (int rc = script_state(env, commandLine, &L)) return rc;
  const std::string line = std::string(". ") + commandLine;
  NARGV *args = nargv_parse(line.c_str());
  if (!args) return ZQERR_OUT_OF_MEMORY;
  if (args->error_code != NARGV_OK) {
    env_log(env, 1, "\nCannot split the script command line: %s at position %d",
            args->error_message, args->error_index - 2);
    nargv_free(args);
    return ZQERR_SCRIPT;
  }
  const int rc = tarvo_lua::zqi_run_luascript(env, args->argc, args->argv);
  nargv_free(args);
  return rc ? ZQERR_SCRIPT : 0;
}
