// Choice of external solver libraries by vendor number. The environment keeps
// the library names in CommonPam; each id's loader binds its library and
// installs the back end: Gurobi (2, 4), the OSI wrapper (5-8, 12, 13), the
// older release (99); 1 and 9 the interior-point layer, 10 the local solver.
#include <cstring>
#include <new>

#include "env/env.h"
#include "env/env_internal.h"
#include "env/runtime_libs.h"
#include "ext/xsolver/gurobi.h"
#include "ext/xsolver/older_release.h"
#include "ext/xsolver/osi_wrapper.h"

namespace {

void set_name(char *dst, const char *src) {
  std::strncpy(dst, src ? src : "", 254);
  dst[254] = '\0';
}

// The interior-point layer bound by name lives in the environment's adapter
// state; the adapter loads it from the path kept in CommonPam.
int load_mosek(ZQenv *env) { return ZQloadMosek(env); }

int older_release_major(const char *name) {
  if (!name) return 0;
  if (std::strstr(name, "12")) return 12;
  if (std::strstr(name, "11")) return 11;
  if (std::strstr(name, "10")) return 10;
  if (std::strstr(name, "9")) return 9;
  return 0;
}

}  // namespace

void env_close_mosek_binding(ZQenv *env) {
  ZQunloadMosek(env);
}

void env_base_printlevel(ZQenv *env, int *lvl) {
  if (!env || !lvl) return;
  int v[] = {env->splexPam->lp_printlevel, env->bandbPam->mip_printlevel,
             env->nlpPam->nlp_printlevel};
  for (int x : v)
    if (x > *lvl) *lvl = x;
}

static int ZQsetXSolverLibrary_impl(ZQenv *pEnv, int nVendor, const char *pszLibFile) {
  if (!pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  int printLevel = 0;
  env_base_printlevel(pEnv, &printLevel);
  CommonPam *c = pEnv->commonPam;
  int rc = 0;
  switch (nVendor) {
    case 1:
    case 9:
      // A path that does not fit the name buffer is refused, never cut.
      if (pszLibFile && std::strlen(pszLibFile) >= sizeof c->mosek_lib)
        return env_log_error(pEnv, ZQERR_VALUE_OUT_OF_RANGE);
      set_name(c->mosek_lib, pszLibFile);
      rc = load_mosek(pEnv);
      if (rc == ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED) {
        if (printLevel > 0)
          env_log(pEnv, 1,
                  "\nWarning: Mosek dllname was not specified, continuing with statically linked "
                  "version.\n");
        return 0;
      }
      break;
    case 2:
    case 4:
      if (pszLibFile && std::strlen(pszLibFile) >= sizeof c->gurobi_lib)
        return env_log_error(pEnv, ZQERR_VALUE_OUT_OF_RANGE);
      set_name(c->gurobi_lib, pszLibFile ? pszLibFile : "gurobi46.dll");
      rc = ZQloadGurobi(pEnv, nVendor);
      break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 12:
    case 13: {
      const char *dflt = (nVendor == 5 || nVendor == 6) ? "cplex111.dll" : "cbc.dll";
      if (pszLibFile && std::strlen(pszLibFile) >= sizeof c->osi_backend_lib)
        return env_log_error(pEnv, ZQERR_VALUE_OUT_OF_RANGE);
      set_name(c->osi_backend_lib, pszLibFile ? pszLibFile : dflt);
      // The back end is reached through the solver-wrapper library.
      rc = ZQloadOSI(pEnv, nVendor);
      break;
    }
    case 10:
      // The name is used as given when the solver is first loaded: a name
      // that does not fit is refused, never cut.
      if (pszLibFile && std::strlen(pszLibFile) >= sizeof c->conopt_lib)
        return env_log_error(pEnv, ZQERR_VALUE_OUT_OF_RANGE);
      set_name(c->conopt_lib, pszLibFile);
      break;
    case 99:
      if (!pszLibFile || !*pszLibFile) return env_log_error(pEnv, ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED);
      if (std::strlen(pszLibFile) >= sizeof c->tarvoapi_lib)
        return env_log_error(pEnv, ZQERR_VALUE_OUT_OF_RANGE);
      set_name(c->tarvoapi_lib, pszLibFile);
      rc = ZQloadTarvoAPI(pEnv, older_release_major(pszLibFile));
      break;
    default:
      return env_log_error(pEnv, ZQERR_EXTSOLVER_NOT_SUPPORTED);
  }
  if (rc) return env_log_error(pEnv, rc);
  if (printLevel > 0)
    env_log(pEnv, 1, "\nSet external library #%d 'xdll=%s'\n", nVendor,
            pszLibFile ? pszLibFile : "default");
  return 0;
}

extern "C" ZQ_API int ZQgetXSolverLibrary(ZQenv *pEnv, int nVendor, char *pszLibFile) {
  if (!pEnv || !pszLibFile) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nVendor == 2 || nVendor == 4) {
    const char *name = ZQgetGurobiDllName(pEnv);
    if (!name) return ZQERR_INFO_NOT_AVAILABLE;
    std::strcpy(pszLibFile, name);
    return 0;
  }
  const EnvLibBinding *b = nullptr;
  if (nVendor == 10)
    b = static_cast<const EnvLibBinding *>(pEnv->conopt4Binding);
  else
    return ZQERR_NOT_SUPPORTED;
  if (!b || !b->file[0]) return ZQERR_INFO_NOT_AVAILABLE;
  std::strcpy(pszLibFile, b->file);
  return 0;
}

extern "C" ZQ_API int ZQsetXSolverLibrary(ZQenv *pEnv, int nVendor, const char *pszLibFile) {
  try {
    return ZQsetXSolverLibrary_impl(pEnv, nVendor, pszLibFile);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
