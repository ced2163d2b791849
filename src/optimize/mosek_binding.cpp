// The adapter state of an environment and the binding of the interior-point
// layer: the linked layer serves until the host names a library file
// (ZQsetXSolverLibrary with vendor 1 or 9); that file is then opened, every
// entry point the adapter calls is resolved from it, and a layer environment
// is made through it. A file that lacks one of those entry points is refused
// as a whole, so a solve never mixes two layers. Also here: the map from
// layer response codes to the library's error codes, and the fatal-exit
// handlers handed to the layer.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "optimize/mosek.h"

namespace {

constexpr size_t kFileNameBytes = 255;  // path buffer of CommonPam, terminator included

// The model whose solve owns the layer task running on this thread.
thread_local ZQmodel *t_exit_model = nullptr;

MosekState *state_of(const ZQenv *env) {
  return env ? static_cast<MosekState *>(env->mosekAdapter) : nullptr;
}

MskApi make_linked_api() {
  MskApi a{};
#define TARVO_MSK_LINK(name) a.name = &::name;
  TARVO_MSK_ENTRY_POINTS(TARVO_MSK_LINK)
#undef TARVO_MSK_LINK
  a.getversion4 = nullptr;
  a.checkversion5 = nullptr;
  a.makeenv6 = &::MSK_makeenv6;
  a.putcallbackfunc6 = &::MSK_putcallbackfunc6;
  return a;
}

MosekState *ensure_state(ZQenv *env) {
  MosekState *s = state_of(env);
  if (s) return s;
  s = static_cast<MosekState *>(std::calloc(1, sizeof(MosekState)));
  if (!s) return nullptr;
  s->owner = env;
  env->mosekAdapter = s;
  return s;
}

// Steps shared by the environment maker of the linked and of a loaded layer:
// make the environment by release, install the fatal-exit handler and
// silence the environment streams. Returns the summed responses.
int make_layer_env(const MskApi &api, MosekState *s, int major, MSKenv_t *out) {
  *out = nullptr;
  int sum = 0;
  if (major < 6) return 0;
  if (major == 6) {
    sum += api.makeenv6 ? api.makeenv6(out, s, nullptr, nullptr, nullptr) : MSK_RES_ERR_INTERNAL;
  } else {
    sum += api.MSK_makeenv(out, nullptr);
  }
  if (*out) {
    sum += api.MSK_putexitfunc(*out, &MOSEK_exit_fatal, s->owner);
    sum += api.MSK_linkfunctoenvstream(*out, MSK_STREAM_MSG, nullptr, nullptr);
    sum += api.MSK_linkfunctoenvstream(*out, MSK_STREAM_ERR, nullptr, nullptr);
  }
  return sum;
}

void clear_table(MosekState *s) { s->api = MskApi{}; }

// Resolves every entry point of the table from the open file. A missing one
// is logged; the result tells whether all were found.
bool resolve_table(MosekState *s) {
  bool all = true;
#define TARVO_MSK_RESOLVE(name)                                                        \
  s->api.name = reinterpret_cast<decltype(&::name)>(dlsym(s->lib, #name));             \
  if (!s->api.name) {                                                                  \
    env_log(s->owner, 1, "\nProcess failed to load function '%s'", #name);             \
    all = false;                                                                       \
  }
  TARVO_MSK_ENTRY_POINTS(TARVO_MSK_RESOLVE)
#undef TARVO_MSK_RESOLVE
  s->api.makeenv6 = reinterpret_cast<msk_makeenv6_fn>(dlsym(s->lib, "MSK_makeenv6"));
  if (!s->api.makeenv6) s->api.makeenv6 = &::MSK_makeenv6;
  s->api.putcallbackfunc6 =
      reinterpret_cast<msk_putcallbackfunc6_fn>(dlsym(s->lib, "MSK_putcallbackfunc6"));
  if (!s->api.putcallbackfunc6)
    s->api.putcallbackfunc6 = &::MSK_putcallbackfunc6;
  s->api.getversion4 = reinterpret_cast<msk_getversion4_fn>(dlsym(s->lib, "MSK_getversion"));
  s->api.checkversion5 = reinterpret_cast<msk_checkversion5_fn>(dlsym(s->lib, "MSK_checkversion"));
  return all;
}

// The release of the loaded file. Older releases take four output pointers;
// every pointer handed over is valid whatever form the file name suggests.
int query_loaded_version(MosekState *s) {
  MSKint32t major = 0, minor = 0, third = 0, fourth = 0;
  int r;
  const char *f = s->file_name;
  if (std::strpbrk(f, "678"))
    r = s->api.getversion4(&major, &minor, &third, &fourth);
  else
    r = s->api.MSK_getversion(&major, &minor, &third);
  s->major = major;
  s->minor = minor;
  return MOSEKerrormap(r);
}

// Steps 5 to 11 of a load; a non-zero result is undone by the caller.
int load_file(MosekState *s, const char *path) {
  s->lib = dlopen(path, RTLD_NOW);
  if (!s->lib) return ZQERR_EXTSOLVER_LOAD;
  const bool complete = resolve_table(s);
  if (!s->file_name) {
    s->file_name = static_cast<char *>(std::calloc(kFileNameBytes, 1));
    if (!s->file_name) return ZQERR_OUT_OF_MEMORY;
  }
  std::memcpy(s->file_name, path, std::strlen(path) + 1);
  if (!complete) return ZQERR_EXTSOLVER_ENV_NOT_CREATED;
  if (int rc = query_loaded_version(s)) return rc;
  MSKenv_t made = nullptr;
  if (s->major >= 5 && s->major <= 9) made = create_MOSEK(s->owner);
  if (!made) return ZQERR_EXTSOLVER_ENV_NOT_CREATED;
  if (s->msk_env && s->msk_env_linked) ::MSK_deleteenv(&s->msk_env);
  s->msk_env = made;
  s->msk_env_linked = false;
  if (s->major >= 9)
    s->api.MSK_checkversion(made, s->major, s->minor - 1, 0);
  else
    s->api.checkversion5(made, s->major, s->minor - 1, 0, 0);
  return 0;
}

void write_stderr(const char *text) { std::fputs(text, stderr); }

}  // namespace

// ---------------------------------------------------------------------------
// Table access.

const MskApi &mosek_linked_api() {
  static const MskApi linked = make_linked_api();
  return linked;
}

MosekState *mosek_state(const ZQenv *env) { return state_of(env); }

const MskApi &mosek_api(const ZQenv *env) {
  const MosekState *s = state_of(env);
  return (s && s->lib) ? s->api : mosek_linked_api();
}

MSKenv_t mosek_env(const ZQenv *env) {
  const MosekState *s = state_of(env);
  return s ? s->msk_env : nullptr;
}

int mosek_major(const ZQenv *env) {
  const MosekState *s = state_of(env);
  return (s && s->lib) ? s->major : 9;
}

void mosek_exit_context_set(ZQmodel *model) { t_exit_model = model; }
ZQmodel *mosek_exit_context() { return t_exit_model; }

// ---------------------------------------------------------------------------
// Response codes.

extern "C" int MOSEKerrormap(int r) {
  switch (r) {
    case MSK_RES_ERR_SPACE:
      return ZQERR_OUT_OF_MEMORY;
    case MSK_RES_ERR_SOLVER_PROBTYPE:
    case MSK_RES_ERR_INV_PROBLEM:
      return ZQERR_NOT_CONVEX;
    case MSK_RES_ERR_BASIS:
      return ZQERR_INVALID_BASIS;
    case MSK_RES_ERR_QOBJ_UPPER_TRIANGLE:
    case MSK_RES_ERR_QCON_UPPER_TRIANGLE:
    case MSK_RES_ERR_INTERNAL:
      return ZQERR_INTERNAL_ERROR;
    case MSK_RES_TRM_MAX_ITERATIONS:
      return ZQERR_ITER_LIMIT;
    case MSK_RES_TRM_MAX_TIME:
      return ZQERR_TIME_LIMIT;
    case MSK_RES_TRM_STALL:
    case MSK_RES_TRM_MAX_NUM_SETBACKS:
    case MSK_RES_TRM_NUMERICAL_PROBLEM:
      return ZQERR_NUMERIC_INSTABILITY;
    case ZQERR_INDEX_DUPLICATE:
      return ZQERR_INDEX_DUPLICATE;
    default:
      break;
  }
  if (r >= MSK_RES_ERR_NONLINEAR_EQUALITY && r <= MSK_RES_ERR_OBJ_Q_NOT_NSD)
    return ZQERR_NOT_CONVEX;
  return 0;
}

int mosek_error_code(int r) {
  if (int c = MOSEKerrormap(r)) return c;
  if (r == 1502) return ZQERR_NOT_SUPPORTED;  // semidefinite blocks mixed with other terms
  return ZQERR_INTERNAL_ERROR;
}

// ---------------------------------------------------------------------------
// Life cycle.

extern "C" int ZQI_mosek_new(ZQenv *env) {
  if (!env) return 0;
  MosekState *s = ensure_state(env);
  if (!s) return ZQERR_OUT_OF_MEMORY;
  const MskApi &api = mosek_linked_api();
  MSKint32t major = 0, minor = 0, revision = 0;
  if (int rc = MOSEKerrormap(api.MSK_getversion(&major, &minor, &revision))) return rc;
  if (s->msk_env) {
    api.MSK_deleteenv(&s->msk_env);
    s->msk_env = nullptr;
  }
  s->major = major;
  s->minor = minor;
  MSKenv_t made = nullptr;
  const int sum = make_layer_env(api, s, major, &made);
  if (!env->xsolver) ZQinstalMosekSimplex(env);
  if (sum != 0) {
    if (made) api.MSK_deleteenv(&made);
    return ZQERR_INTERNAL_ERROR;
  }
  if (!made) return ZQERR_INTERNAL_ERROR;
  s->msk_env = made;
  s->msk_env_linked = true;
  return 0;
}

MSKenv_t create_MOSEK(ZQenv *env) {
  MosekState *s = state_of(env);
  if (!s) return nullptr;
  const MskApi &api = mosek_api(env);
  MSKenv_t made = nullptr;
  const int sum = make_layer_env(api, s, s->major, &made);
  if (!env->xsolver) ZQinstalMosekSimplex(env);
  if (sum != 0) {
    if (made) api.MSK_deleteenv(&made);
    return nullptr;
  }
  return made;
}

extern "C" int ZQunloadMosek(ZQenv *env) {
  MosekState *s = state_of(env);
  if (!s || !s->lib) return 0;
  if (s->msk_env && !s->msk_env_linked && s->api.MSK_deleteenv) {
    s->api.MSK_deleteenv(&s->msk_env);
    s->msk_env = nullptr;
  }
  const int closed = dlclose(s->lib);
  clear_table(s);
  s->lib = nullptr;
  if (closed != 0) {
    env_log(env, 1, "\nERROR: FreeLibrary/dlclose failed\n");
    return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

extern "C" int ZQloadMosek(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  const char *path = env->commonPam ? env->commonPam->mosek_lib : "";
  MosekState *s = state_of(env);
  if (s && s->lib) {
    if (!*path) return ZQunloadMosek(env);
    if (s->file_name && std::strcmp(s->file_name, path) == 0) return 0;
    if (int rc = ZQunloadMosek(env)) return rc;
  }
  if (!*path) return ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED;
  if (std::strlen(path) >= kFileNameBytes) return ZQERR_VALUE_OUT_OF_RANGE;
  s = ensure_state(env);
  if (!s) return ZQERR_OUT_OF_MEMORY;
  const int rc = load_file(s, path);
  if (rc) {
    if (s->lib) {
      ZQunloadMosek(env);
    }
  }
  return rc;
}

extern "C" int ZQI_mosek_free(ZQenv *env) {
  MosekState *s = state_of(env);
  if (!s) return 0;
  if (s->msk_env) {
    const MskApi &api = s->msk_env_linked ? mosek_linked_api() : mosek_api(env);
    if (api.MSK_deleteenv) api.MSK_deleteenv(&s->msk_env);
    s->msk_env = nullptr;
  }
  if (s->lib) {
    dlclose(s->lib);
    s->lib = nullptr;
    clear_table(s);
  }
  std::free(s->file_name);
  std::free(s);
  env->mosekAdapter = nullptr;
  return 0;
}

extern "C" const char *ZQgetMosekDllName(ZQenv *env) {
  const MosekState *s = state_of(env);
  return s ? s->file_name : nullptr;
}

// ---------------------------------------------------------------------------
// Fatal exits. Each ends the process with a non-zero status.

extern "C" void MOSEK_exit_fatal(MSKuserhandle_t handle, const char *file, MSKint32t line,
                                 const char *msg) {
  ZQenv *env = static_cast<ZQenv *>(handle);
  if (env && env->exitFunc) {
    env->exitFunc(env->exitData, file, line, msg);
    std::_Exit(EXIT_FAILURE);
  }
  std::fprintf(stderr,
               "\nFatal error in BARRIER method \nContact your system provider \nDetails:"
               "\nfile: %s\nline: %d\nmsg : %s\n\n",
               file ? file : "", static_cast<int>(line), msg ? msg : "");
  std::_Exit(EXIT_FAILURE);
}

extern "C" void MOSEK_exit_user(MSKuserhandle_t handle, const char *file, MSKint32t line,
                                const char *msg) {
  MosekState *s = static_cast<MosekState *>(handle);
  if (s && s->simplex_exit) {
    s->simplex_exit(s->simplex_exit_data, file, line, msg);
    std::_Exit(EXIT_FAILURE);
  }
  write_stderr("\nFatal error in simplex method \nContact your system provider "
               "\nProvide the following info:");
  if (file) std::fprintf(stderr, "\n  file: %s ", file);
  std::fprintf(stderr, "\n  line: %d ", static_cast<int>(line));
  if (msg) std::fprintf(stderr, "\nmsg : %s", msg);
  std::_Exit(EXIT_FAILURE);
}

// Installed on the layer environment for an interior-point solve. The model
// is that of the solve whose task runs on the failing thread; a thread with
// no task of ours writes no model file.
extern "C" void MOSEK_exit(MSKuserhandle_t, const char *file, MSKint32t line, const char *msg) {
  if (ZQmodel *model = mosek_exit_context()) ZQwriteMPSFile(model, "ejunk1.mps", 0);
  std::printf("\nFatal error in BARRIER method \nContact Tarvo Systems \n file=%s \n line=%u "
              "\n msg=%s ",
              file ? file : "", static_cast<unsigned>(line), msg ? msg : "");
  std::fflush(stdout);
  std::_Exit(EXIT_FAILURE);
}

extern "C" int ZQsetEnvExitFuncRelayFunc(ZQenv *env, void *state, void *exit_func,
                                         void *exit_data) {
  MosekState *s = static_cast<MosekState *>(state);
  if (!s) s = state_of(env);
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  s->simplex_exit = reinterpret_cast<MosekHostExit>(exit_func);
  s->simplex_exit_data = exit_data;
  const int r = mosek_api(s->owner).MSK_putexitfunc(s->msk_env, &MOSEK_exit_user, s);
  return MOSEKerrormap(r);
}
