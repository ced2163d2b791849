// The expression library bound eagerly for one environment: the file named
// by the environment's settings ("libtarvoexpr.so" by default) is opened
// into a record the environment owns, every entry point is looked up at
// load time (a missing one is reported on standard output and left null),
// and a test parser is made and released to prove the library works. A
// load with the name already loaded opens nothing; an empty name unloads.
// The record is removed when the environment is deleted.
#include "ext/muparser_binding.h"

#include <dlfcn.h>
#include <string>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env/runtime_libs.h"
#include "ext/dyn_binding.h"

namespace {

const char *const kEntryNames[] = {
#define MUP_ENTRY(name) #name,
#include "ext/muparser_entry_points.inc"
#undef MUP_ENTRY
    nullptr};

// Base type of the test parser (floating-point values).
const int kDoubleParser = 0;

using CreateFn = void *(*)(int baseType);
using ReleaseFn = void (*)(void *parser);
using VersionFn = const char *(*)(void *parser);

void report_missing(const char *name) {
  std::printf("\nProcess failed to load function '%s'", name);
}

MuParserLibrary *record_of(ZQenv *env) { return static_cast<MuParserLibrary *>(env->muparserBinding); }

void release_on_env_delete(ZQenv *env) { (void)ZQunloadMuParser(env); }

// A function of this library whose address names the loaded object.
void open_library_marker() {}

// Step 8: a parser is made and released; its version is logged.
int probe(ZQenv *env, const MuParserLibrary *lib) {
  const auto create = reinterpret_cast<CreateFn>(lib->entry[MUP_mupCreate]);
  void *parser = create ? create(kDoubleParser) : nullptr;
  if (!parser) {
    env_log(env, 1, "\nError: '%s' cannot create an expression parser", lib->name);
    return ZQERR_INTERNAL_ERROR;
  }
  if (const auto version = reinterpret_cast<VersionFn>(lib->entry[MUP_mupGetVersion]))
    if (const char *text = version(parser)) env_log(env, 1, "\nLoaded '%s' version %s", lib->name, text);
  if (const auto release = reinterpret_cast<ReleaseFn>(lib->entry[MUP_mupRelease])) release(parser);
  return 0;
}

// A plain library name is searched the way the loader searches ours, then
// in the folder libtarvo64 itself was loaded from (the expression library
// ships beside it). The second try matters when dlopen is intercepted (a
// sanitizer runtime calls it on our behalf, so our own run path is not
// consulted). A name with a folder is opened as given.
void *open_beside_library(const char *name) {
  if (void *h = dlopen(name, RTLD_NOW)) return h;
  if (std::strchr(name, '/')) return nullptr;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&open_library_marker), &info) || !info.dli_fname)
    return nullptr;
  const char *slash = std::strrchr(info.dli_fname, '/');
  if (!slash) return nullptr;
  const std::string path = std::string(info.dli_fname, slash + 1) + name;
  return dlopen(path.c_str(), RTLD_NOW);
}

// Steps 4 to 8 for a configured name: 0 or the code (no record left).
int open_library(ZQenv *env, const char *name) {
  auto *lib = static_cast<MuParserLibrary *>(std::calloc(1, sizeof(MuParserLibrary)));
  if (!lib) return ZQERR_OUT_OF_MEMORY;
  lib->env = env;
  env->muparserBinding = lib;
  env_register_unload_hook(release_on_env_delete, 0);
  lib->handle = open_beside_library(name);
  if (!lib->handle) {
    env_log(env, 1, "\nError: cannot open the expression library '%s'", name);
    ZQunloadMuParser(env);
    return ZQERR_EXTSOLVER_LOAD;
  }
  dyn_eager_lookup(lib->handle, kEntryNames, lib->entry, report_missing);
  std::fflush(stdout);
  lib->name = static_cast<char *>(std::calloc(kMuParserNameSize, 1));
  if (!lib->name) {
    ZQunloadMuParser(env);
    return ZQERR_OUT_OF_MEMORY;
  }
  std::snprintf(lib->name, kMuParserNameSize, "%s", name);
  if (int rc = probe(env, lib)) {
    ZQunloadMuParser(env);
    return rc;
  }
  return 0;
}

}  // namespace

int ZQloadMuParser(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  const char *name = env->commonPam ? env->commonPam->expr_lib : "";
  if (const MuParserLibrary *lib = record_of(env)) {
    if (!*name) return ZQunloadMuParser(env);
    if (lib->name && std::strcmp(name, lib->name) == 0) return 0;
    (void)ZQunloadMuParser(env);  // the record goes even when the close fails
  }
  if (!*name) return ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED;
  return open_library(env, name);
}

int ZQunloadMuParser(ZQenv *env) {
  MuParserLibrary *lib = env ? record_of(env) : nullptr;
  if (!lib) return 0;
  const bool closed = dyn_eager_close(lib->handle);
  std::free(lib->name);
  for (int b = 0; b < lib->nblocks; ++b) std::free(lib->blocks[b]);
  std::free(lib->blocks);
  std::free(lib);
  env->muparserBinding = nullptr;
  if (closed) return 0;
  env_log(env, 1, "\nERROR: FreeLibrary/dlclose failed\n");
  return ZQERR_INTERNAL_ERROR;
}

const char *ZQgetMuParserDllName(ZQenv *env) {
  const MuParserLibrary *lib = env ? record_of(env) : nullptr;
  return lib ? lib->name : nullptr;
}
