// Model-side parameter services of the environment subsystem: value ranges by
// identifier, and the model's parameter file writer and reader.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "env/param_files.h"
#include "env/param_items.h"
#include "model/model.h"

bool env_is_number_text(const char *s);

namespace {

const double kEps = 2.220446049250313e-16;
const double kDblEps = std::numeric_limits<double>::epsilon();

const PamItem *catalogue_row(int id) {
  return gss_getitem_by_id(const_cast<PamItem *>(env_catalogue()), env_catalogue_count(), id,
                           nullptr);
}

bool version_id(int id) { return (id >= 990 && id <= 993) || id == 999; }

int model_get_int(ZQmodel *m, int id, int *v) {
  return model_get_int_param(m, id, v);
}
int model_get_dou(ZQmodel *m, int id, double *v) {
  return model_get_dou_param(m, id, v);
}

void write_header(FILE *fp) {
  std::string bang(79, '!');
  std::fprintf(fp,
               "%s\n!\n! This is the parameter file for use with TARVO API %d. Each line contains\n"
               "! a parameter setting, where by default, all values are commented out with <!>\n"
               "! character. To enable a particular parameter setting, simply remove the <!>\n"
               "! character in front of it.\n!\n"
               "! You can use ZQreadModelParameter() and/or ZQreadEnvParameter() functions\n"
               "! to read parameter settings into your application.\n!\n"
               "! <runtarvo.exe> driver program reads <tarvo.par> file.\n!\n%s\n",
               bang.c_str(), 1400, bang.c_str());
}

void write_description(FILE *fp, const char *help) {
  for (const char *p = help ? help : ""; *p;) {
    const char *nl = std::strchr(p, '\n');
    size_t len = nl ? static_cast<size_t>(nl - p) : std::strlen(p);
    if (len > 0) std::fprintf(fp, "!%.*s\n", static_cast<int>(len), p);
    p += len;
    if (*p == '\n') p++;
  }
}

}  // namespace

extern "C" ZQ_API int ZQgetIntParameterRange(ZQmodel *pModel, int nParameter, int *pnValMIN,
                                             int *pnValMAX) {
  if (pnValMIN) *pnValMIN = 0;
  if (pnValMAX) *pnValMAX = 0;
  if (!pModel) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!int_par_ok(nParameter) || version_id(nParameter) || nParameter == ZQ_IPARAM_LP_MAXMERGE)
    return ZQI_GetIntParRange(pModel->AllPamItems, pModel->nAllPamItems, nParameter, pnValMIN,
                              pnValMAX);
  const PamItem *r = catalogue_row(nParameter);
  long lo = r ? static_cast<long>(r->xxx_min) : 0, hi = r ? static_cast<long>(r->xxx_max) : 0;
  switch (nParameter) {
    case ZQ_IPARAM_TUNER_PRINT_LEVEL:
      lo = 0, hi = 2147483647;
      break;
    case ZQ_IPARAM_NLP_CONVEXRELAX:
      lo = -2147483648L, hi = 2147483647;
      break;
    case ZQ_IPARAM_LP_OPRFREE:
      lo = 0, hi = 255;
      break;
    case ZQ_IPARAM_LP_PCOLAL_FACTOR:
      lo = 0, hi = 99;
      break;
    case ZQ_IPARAM_LP_SPRINT_MAXPASS:
      lo = 1, hi = 2147483647;
      break;
    case ZQ_IPARAM_LU_MODE:
      lo = 0, hi = 2147483647;
      break;
    default:
      break;
  }
  if (pnValMIN) *pnValMIN = static_cast<int>(lo);
  if (pnValMAX) *pnValMAX = static_cast<int>(hi);
  return 0;
}

extern "C" ZQ_API int ZQgetDouParameterRange(ZQmodel *pModel, int nParameter, double *pdValMIN,
                                             double *pdValMAX) {
  if (!pModel) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dou_par_ok(nParameter) || nParameter == ZQ_DPARAM_LP_DYNOBJFACT)
    return ZQI_GetDouParRange(pModel->AllPamItems, pModel->nAllPamItems, nParameter, pdValMIN,
                              pdValMAX);
  const PamItem *r = catalogue_row(nParameter);
  double lo = r ? r->xxx_min : 0, hi = r ? r->xxx_max : 0;
  bool writeMax = true;
  if (nParameter >= ZQ_DPARAM_LU_EPS_DIAG && nParameter <= ZQ_DPARAM_LU_SPVTOL_BTRAN) {
    lo = kDblEps;
    hi = 1 - kDblEps;
  } else {
    switch (nParameter) {
      case ZQ_DPARAM_NLP_FEASTOL:
      case ZQ_DPARAM_NLP_REDGTOL:
        lo = 1e-10, hi = 0.999999999;
        break;
      case ZQ_DPARAM_IPM_TOL_PATH:
        lo = 1e-32, hi = 0.499999999999999;
        break;
      case ZQ_DPARAM_MIP_INTTOL:
        lo = 1e-10, hi = 0.49999999999999;
        break;
      case ZQ_DPARAM_MIP_RELINTTOL:
        lo = 1e-10, hi = 0.4999999999;
        break;
      case ZQ_DPARAM_MIP_RELOPTTOL:
        lo = 1e-10, hi = 0.999999999;
        break;
      case ZQ_DPARAM_SAMP_CDSINC:
        lo = 0, hi = 1 - kDblEps;
        break;
      case ZQ_DPARAM_SAMP_NCM_OPTTOL:
        lo = kDblEps, hi = 1e30;
        break;
      case ZQ_DPARAM_GOP_ABSOPTTOL:
        lo = 0, writeMax = false;
        break;
      default:
        break;
    }
  }
  if (pdValMIN) *pdValMIN = lo;
  if (pdValMAX && writeMax) *pdValMAX = hi;
  return 0;
}

static int ZQwriteModelParameter_impl(ZQmodel *pModel, const char *pszFname) {
  if (!pModel || !pszFname) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQenv *env = pModel->env;
  FILE *fp = nullptr, *csv = nullptr;
  const bool numeric = env_is_number_text(pszFname);
  std::string csvPath = env_param_companion_path(pszFname);
  if (!numeric) {
    fp = std::fopen(pszFname, "w");
    if (!fp) return ZQERR_CANNOT_OPEN_FILE;
    write_header(fp);
  } else {
    struct stat st;
    if (stat(csvPath.c_str(), &st) != 0) {
      csv = std::fopen(csvPath.c_str(), "w");
      if (!csv) return ZQERR_CANNOT_OPEN_FILE;
    }
  }
  if (env && env->nParamsCheck != static_cast<int>(env->nPamItems)) {
    if (fp) std::fclose(fp);
    if (csv) std::fclose(csv);
    return ZQERR_INTERNAL_ERROR;
  }
  std::string names, values;
  char buf[64];
  for (const PamItem *row = env_catalogue(); row->xxx_szid; row++) {
    const int id = row->xxx_id;
    if (id >= 990 && id <= 999) continue;
    bool active = false;
    if (row->xxx_type == ENV_INT_TYPE) {
      int v;
      if (model_get_int(pModel, id, &v) == 0)
        active = v != static_cast<int>(row->xxx_val);
      else if (!env || env_get_int_param(env, id, &v) != 0)
        continue;
      std::snprintf(buf, sizeof buf, "%d", v);
      if (fp) {
        write_description(fp, row->xxx_help);
        std::fprintf(fp, "%s%-42s = %d\n\n\n", active ? "" : "!", row->xxx_szid, v);
      }
    } else {
      double v;
      bool own = true;
      if (id == ZQ_DPARAM_MIP_CUTOFFOBJ && pModel->BandBPam_)
        v = pModel->BandBPam_->mip_cutoffobj;
      else if (model_get_dou(pModel, id, &v) != 0)
        own = false;
      if (own) {
        active = std::fabs(v - row->xxx_val) > kEps && std::fabs(v) < 1e30;
      } else if (env && id == ZQ_DPARAM_MIP_CUTOFFOBJ) {
        v = env->bandbPam->mip_cutoffobj;
      } else if (!env || env_get_dou_param(env, id, &v) != 0) {
        continue;
      }
      std::snprintf(buf, sizeof buf, "%g", v);
      if (fp) {
        write_description(fp, row->xxx_help);
        std::fprintf(fp, "%s%-42s = %g\n\n\n", active ? "" : "!", row->xxx_szid, v);
      }
    }
    names += std::string(row->xxx_szid) + ",";
    values += std::string(buf) + ",";
  }
  if (csv) {
    std::fprintf(csv, "%s\n%s\n", names.c_str(), values.c_str());
    ZQlogmod(pModel, 1, "\nLogged model parameters to %s", csvPath.c_str());
    std::fclose(csv);
  }
  if (fp) {
    ZQlogmod(pModel, 1, "\nWritten model parameters to %s", pszFname);
    std::fclose(fp);
  }
  return 0;
}

static int ZQreadModelParameter_impl(ZQmodel *pModel, const char *pszFname) {
  if (!pModel || !pszFname) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQlogmod(pModel, 1, "\nReading model parameters from %s", pszFname);
  EnvParFileValues *vals = nullptr;
  if (int rc = env_read_parameter_assignments(pszFname, &vals)) {
    char text[512];
    ZQgetErrorMessage(pModel->env, rc, text);
    ZQlogmod(pModel, 1, "\nError %d: %s (%s)", rc, text, pszFname);
    return rc;
  }
  ZQmodel *parent = pModel->parent;
  int result = 0;
  bool logged = false;
  char msg[512];
  for (const PamItem *row = env_catalogue(); row->xxx_szid; row++) {
    const char *text = env_parfile_value(vals, row->xxx_szid);
    if (!text) continue;
    int rc;
    if (row->xxx_type == ENV_INT_TYPE) {
      int v = 0;
      const bool whole = env_parse_int_value(text, &v);
      rc = whole ? ZQsetModelIntParameter(pModel, row->xxx_id, v) : ZQERR_PARAMETER_OUT_OF_RANGE;
      if (!whole) {
        ZQgetErrorMessage(pModel->env, rc, msg);
        ZQlogmod(pModel, 1, "\n*** Warning: Model failed to set %s to %.40s\n%s", row->xxx_szid,
                 text, msg);
      } else if (rc && rc != ZQERR_UNABLE_TO_SET_PARAM) {
        ZQgetErrorMessage(pModel->env, rc, msg);
        ZQlogmod(pModel, 1, "\n*** Warning: Model failed to set %s to %d\n%s", row->xxx_szid, v,
                 msg);
      } else if (!rc && row->xxx_name) {
        int back = 0, pv = 0;
        model_get_int(pModel, row->xxx_id, &back);
        if (!parent || model_get_int(parent, row->xxx_id, &pv) != 0 || pv != back) {
          ZQlogmod(pModel, 1, "\n%s: %d", row->xxx_name, back);
          logged = true;
        }
      }
    } else {
      double v = 0;
      std::sscanf(text, "%le", &v);
      rc = ZQsetModelDouParameter(pModel, row->xxx_id, v);
      if (rc && rc != ZQERR_UNABLE_TO_SET_PARAM) {
        ZQgetErrorMessage(pModel->env, rc, msg);
        ZQlogmod(pModel, 1, "\n*** Warning: Model failed to set %s to %g\n%s", row->xxx_szid, v,
                 msg);
      } else if (!rc && row->xxx_name) {
        double back = 0, pv = 0;
        model_get_dou(pModel, row->xxx_id, &back);
        if (!parent || model_get_dou(parent, row->xxx_id, &pv) != 0 ||
            std::fabs(pv - back) > kEps) {
          ZQlogmod(pModel, 1, "\n%s: %2.1e", row->xxx_name, back);
          logged = true;
        }
      }
    }
    if (rc == ZQERR_UNABLE_TO_SET_PARAM) rc = 0;  // parameters models do not take
    if (rc && !result) result = rc;               // the first failure decides
  }
  env_parfile_free(vals);
  if (logged) ZQlogmod(pModel, 1, "\n\n");
  if (result) {
    int level = 0;
    ZQI_get_base_printlevel(pModel, &level);
    ZQgetErrorMessage(pModel->env, result, msg);
    ZQlogmod(pModel, level, "\nWarning: %s (error:%d)", msg, result);
  }
  return result;
}

extern "C" ZQ_API int ZQwriteModelParameter(ZQmodel *pModel, const char *pszFname) {
  try {
    return ZQwriteModelParameter_impl(pModel, pszFname);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQreadModelParameter(ZQmodel *pModel, const char *pszFname) {
  try {
    return ZQreadModelParameter_impl(pModel, pszFname);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
