// Run-time loading of the version-4 nonlinear solver kit. The library is
// opened by file name (the environment's configured name, or the platform
// default when none is set) the first time a local solve asks for version
// 4, its entry points are looked up by name into the environment's record,
// and it stays open until the environment is deleted. A file that cannot be
// opened leaves a record without library, so later solves of the
// environment fail at their initialisation without a new load attempt and
// without a new log line. Names are used as given: hosts and tests pass
// absolute paths, and no search path is added here.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "env/env.h"
#include "env/param_records.h"
#include "env/runtime_libs.h"
#include "nlp/conopt4.h"
#include "tarvo.h"

const char *const kConopt4SlotNames[kConopt4Slots] = {
    "coiCreate", "coiFree", "C__COIGET_Version", "C__COIDEF_NumVar", "C__COIDEF_NumCon",
    "C__COIDEF_NumNz", "C__COIDEF_NumNlNz", "C__COIDEF_NumHess", "C__COIDEF_Base",
    "C__COIDEF_Fortran", "C__COIDEF_C", "C__COIDEF_OptDir", "C__COIDEF_ObjVar",
    "C__COIDEF_ObjCon", "C__COIDEF_DebugFV", "C__COIDEF_StdOut", "C__COIDEF_Square",
    "C__COIDEF_ItLim", "C__COIDEF_ErrLim", "C__COIDEF_IniStat", "C__COIDEF_FVincLin",
    "C__COIDEF_FVforAll", "C__COIDEF_MaxSup", "C__COIDEF_EmptyRow", "C__COIDEF_EmptyCol",
    "C__COIDEF_Debug2D", "C__COIDEF_DisCont", "C__COIDEF_ClearM", "C__COIDEF_ResLim",
    "C__COIDEF_MaxHeap", "C__COIDEF_ThreadS", "C__COIDEF_ThreadF", "C__COIDEF_Thread2D",
    "C__COIDEF_ThreadC", "C__COIDEF_Optfile", "C__COIDEF_ReadMatrix", "C__COIDEF_FDEval",
    "C__COIDEF_FDEvalIni", "C__COIDEF_FDEvalEnd", "C__COIDEF_Status", "C__COIDEF_Solution",
    "C__COIDEF_Message", "C__COIDEF_ErrMsg", "C__COIDEF_Progress", "C__COIDEF_Option",
    "C__COIDEF_TriOrd", "C__COIDEF_FDInterval", "C__COIDEF_2DDir", "C__COIDEF_2DDirIni",
    "C__COIDEF_2DDirEnd", "C__COIDEF_2DDirLagr", "C__COIDEF_2DLagrSize", "C__COIDEF_2DLagrStr",
    "C__COIDEF_2DLagrVal", "C__COIDEF_UsrMem", "C__COIGET_MaxThreads", "C__COIGET_MaxHeapUsed",
    "C__COIGET_RangeErrors", "C__COI_Solve"};

namespace {

// The environment's deletion releases the record, open or not.
void release_on_env_delete(ZQenv *env) {
  if (!env) return;
  ZQunloadConopt(env);
  std::free(env->conopt4Binding);
  env->conopt4Binding = nullptr;
}

// Opens the file and fills the entry-point slots; 2080 when the file does
// not open or lacks the definition entry the kit cannot do without.
int open_library(Conopt4Lib *lib, const char *name) {
  void *h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char *why = dlerror();
    env_log_host(lib->owner, "\nFailed loading %s:\n%s\n", name, why ? why : "");
    return ZQERR_EXTSOLVER_LOAD;
  }
  lib->handle = h;
  for (int k = 0; k < kConopt4Slots; ++k) {
    lib->slot[k] = dlsym(h, kConopt4SlotNames[k]);
    if (!lib->slot[k])
      env_log_host(lib->owner, "Process failed to load function '%s'", kConopt4SlotNames[k]);
  }
  std::strncpy(lib->file, name, sizeof lib->file - 1);
  lib->file[sizeof lib->file - 1] = '\0';
  return lib->slot[C4_NUMVAR] ? 0 : ZQERR_EXTSOLVER_LOAD;
}

}  // namespace

Conopt4Lib *conopt4_lib(ZQenv *env) {
  return env ? static_cast<Conopt4Lib *>(env->conopt4Binding) : nullptr;
}

void ZQcopyConopt4DllName(char *buffer) {
  if (buffer) std::strcpy(buffer, "libconopt464.so");
}

const char *ZQgetConoptDllName(ZQenv *env) {
  Conopt4Lib *lib = conopt4_lib(env);
  return lib ? lib->file : nullptr;
}

int ZQunloadConopt(ZQenv *env) {
  Conopt4Lib *lib = conopt4_lib(env);
  if (!lib || !lib->handle) return 0;
  const int rc = dlclose(lib->handle);
  std::free(lib);
  env->conopt4Binding = nullptr;
  if (rc != 0) {
    env_log_host(env, "\nERROR: FreeLibrary/dlclose failed\n");
    return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

int ZQloadConopt(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  char *name = env->commonPam->conopt_lib;
  int kept = 0;
  Conopt4Lib *lib = conopt4_lib(env);
  if (lib && lib->handle) {
    if (!name[0]) return ZQunloadConopt(env);
    if (std::strcmp(name, lib->file) == 0) return 0;
    kept = ZQunloadConopt(env);
  }
  if (!name[0]) ZQcopyConopt4DllName(name);
  lib = conopt4_lib(env);
  if (!lib) {
    lib = static_cast<Conopt4Lib *>(std::calloc(1, sizeof(Conopt4Lib)));
    if (!lib) return ZQERR_OUT_OF_MEMORY;
    lib->owner = env;
    env->conopt4Binding = lib;
    env_register_unload_hook(release_on_env_delete, 0);
  }
  int rc = open_library(lib, name);
  if (!rc) rc = kept;
  if (rc) ZQunloadConopt(env);
  return rc;
}
