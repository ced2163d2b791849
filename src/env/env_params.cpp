// Parameters by identifier: the explicit branches (accepted values,
// conversions of the paired limits, cutoff flags), the stochastic block, and
// the exported environment entry points that route between the explicit
// branches, the stochastic block and the descriptor list.
#include <climits>
#include <cmath>
#include <cstring>

#include "env/env.h"
#include "env/param_items.h"
#include "simplex/poll.h"

namespace {

struct ExplicitRow {
  int id;
  int set;  // 4 integer, 8 double
};

const ExplicitRow kExplicit[] = {
#include "env/param_explicit.inc"
};

const ExplicitRow *explicit_row(int id) {
  int lo = 0, hi = static_cast<int>(sizeof(kExplicit) / sizeof(kExplicit[0])) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (kExplicit[mid].id == id) return &kExplicit[mid];
    if (kExplicit[mid].id < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

const double kInf = HUGE_VAL;

// An interval test; a bound of +-inf is one-sided.
struct Interval {
  double lo, hi;
  bool loIn, hiIn;
  bool contains(double v) const {
    if (std::isnan(v)) return false;
    if (loIn ? v < lo : v <= lo) return false;
    if (hiIn ? v > hi : v >= hi) return false;
    return true;
  }
};

const Interval kAny = {-kInf, kInf, true, true};

struct DoubleRule {
  int id;
  Interval iv;
};

// Accepted values of the double set.
const DoubleRule kDoubleRules[] = {
    {ZQ_DPARAM_CALLBACKFREQ, kAny},
    {ZQ_DPARAM_SOLVER_CUTOFFVAL, kAny},
    {ZQ_DPARAM_SOLVER_TIMLMT, kAny},
    {ZQ_DPARAM_MIP_CUTOFFOBJ, kAny},
    {ZQ_DPARAM_MIP_TIMLIM, kAny},
    {ZQ_DPARAM_MIP_AOPTTIMLIM, kAny},
    {ZQ_DPARAM_MIP_LSOLTIMLIM, kAny},
    {ZQ_DPARAM_MIP_CUTTIMLIM, kAny},
    {ZQ_DPARAM_MIP_OBJ_THRESHOLD, kAny},
    {ZQ_DPARAM_MIP_ABSCUTTOL, kAny},
    {ZQ_DPARAM_GOP_TIMLIM, kAny},
    {ZQ_DPARAM_GOP_OBJ_THRESHOLD, kAny},
    {ZQ_DPARAM_SOLVER_FEASTOL, {1e-10, 1e-4, true, true}},
    {ZQ_DPARAM_SOLVER_OPTTOL, {1e-10, 1e-4, true, true}},
    {ZQ_DPARAM_SOLVER_PERT_FEASTOL, {0, kInf, true, true}},
    {ZQ_DPARAM_MIP_ADDCUTPER_TREE, {0, kInf, true, true}},
    {ZQ_DPARAM_MIP_ABSOPTTOL, {0, kInf, true, true}},
    {ZQ_DPARAM_MIP_MINABSOBJSTEP, {0, kInf, true, true}},
    {ZQ_DPARAM_MIP_HEUMINTIMLIM, {0, kInf, true, true}},
    {ZQ_DPARAM_MIP_BRANCH_TOP_VAL_DIFF_WEIGHT, {0, kInf, true, true}},
    {ZQ_DPARAM_MIP_PARA_RND_ITRLMT, {0, kInf, true, true}},
    {ZQ_DPARAM_GOP_ABSOPTTOL, {0, kInf, true, true}},
    {ZQ_DPARAM_IIS_ITER_LIMIT, {-1, kInf, true, true}},
    {ZQ_DPARAM_NLP_ITRLMT, {-1, kInf, true, true}},
    {ZQ_DPARAM_MIP_ITRLIM, {-1, kInf, true, true}},
    {ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_ITER, {-1, kInf, true, true}},
    {ZQ_DPARAM_MIP_FP_TIMLIM, {-1, kInf, true, true}},
    {ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_TIME, {-1, kInf, true, true}},
    {ZQ_DPARAM_MIP_ITRLIM_SIM, {-1, kInf, true, true}},
    {ZQ_DPARAM_MIP_ITRLIM_NLP, {-1, kInf, true, true}},
    {ZQ_DPARAM_MIP_ITRLIM_IPM, {-1, kInf, true, true}},
    {ZQ_DPARAM_MIP_PARA_INIT_NODE, {-1, kInf, true, true}},
    {ZQ_DPARAM_GOP_BRANCH_LIMIT, {-1, kInf, true, true}},
    {ZQ_DPARAM_GOP_ITRLIM, {-1, kInf, true, true}},
    {ZQ_DPARAM_GOP_ITRLIM_SIM, {-1, kInf, true, true}},
    {ZQ_DPARAM_GOP_ITRLIM_IPM, {-1, kInf, true, true}},
    {ZQ_DPARAM_GOP_ITRLIM_NLP, {-1, kInf, true, true}},
    {ZQ_DPARAM_NLP_PSTEP_FINITEDIFF, {1e-12, 0.999, true, true}},
    {ZQ_DPARAM_NLP_FEASTOL, {1e-10, 1, true, false}},
    {ZQ_DPARAM_NLP_REDGTOL, {1e-10, 1, true, false}},
    {ZQ_DPARAM_NLP_MSW_POXDIST_THRES, {0, kInf, false, true}},
    {ZQ_DPARAM_NLP_MSW_EUCDIST_THRES, {0, kInf, false, true}},
    {ZQ_DPARAM_NLP_MSW_XNULRAD_FACTOR, {0, kInf, false, true}},
    {ZQ_DPARAM_NLP_MSW_XKKTRAD_FACTOR, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_TOL_INFEAS, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_TOL_PFEAS, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_TOL_DFEAS, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_TOL_MU_RED, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_BASIS_REL_TOL_S, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_BASIS_TOL_S, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_BASIS_TOL_X, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_CO_TOL_INFEAS, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_CO_TOL_PFEAS, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_CO_TOL_DFEAS, {0, kInf, false, true}},
    {ZQ_DPARAM_IPM_CO_TOL_MU_RED, {0, kInf, false, true}},
    {ZQ_DPARAM_MIP_PSEUDOCOST_WEIGT, {0, kInf, false, true}},
    {ZQ_DPARAM_SAMP_NCM_OPTTOL, {0, kInf, false, true}},
    {ZQ_DPARAM_NLP_MSW_OVERLAP_RATIO, {0, 1, true, true}},
    {ZQ_DPARAM_LP_MIN_FEASTOL, {0, 1, true, true}},
    {ZQ_DPARAM_LP_MAX_FEASTOL, {0, 1, true, true}},
    {ZQ_DPARAM_LP_MIN_OPTTOL, {0, 1, true, true}},
    {ZQ_DPARAM_LP_MAX_OPTTOL, {0, 1, true, true}},
    {ZQ_DPARAM_LP_MIN_PIVTOL, {0, 1, true, true}},
    {ZQ_DPARAM_LP_MAX_PIVTOL, {0, 1, true, true}},
    {ZQ_DPARAM_LP_AIJ_ZEROTOL, {0, 1, true, true}},
    {ZQ_DPARAM_LP_PIV_ZEROTOL, {0, 1, true, true}},
    {ZQ_DPARAM_LP_PIV_BIGTOL, {0, 1, true, true}},
    {ZQ_DPARAM_MIP_ADDCUTOBJTOL, {0, 1, true, true}},
    {ZQ_DPARAM_MIP_FP_WEIGHT, {0, 1, true, true}},
    {ZQ_DPARAM_GOP_RELOPTTOL, {0, 1, true, true}},
    {ZQ_DPARAM_GOP_FLTTOL, {0, 1, true, true}},
    {ZQ_DPARAM_GOP_BOXTOL, {0, 1, true, true}},
    {ZQ_DPARAM_GOP_WIDTOL, {0, 1, true, true}},
    {ZQ_DPARAM_GOP_DELTATOL, {0, 1, true, true}},
    {ZQ_DPARAM_NLP_INF, {0, 1e30, false, true}},
    {ZQ_DPARAM_NLP_CUTOFFOBJ, {-1e30, 1e30, true, true}},
    {ZQ_DPARAM_IPM_TOL_PATH, {0, 0.5, false, false}},
    {ZQ_DPARAM_IPM_TOL_REL_STEP, {0, 0.999999, false, false}},
    {ZQ_DPARAM_IPM_BI_LU_TOL_REL_PIV, {0, 0.999999, false, false}},
    {ZQ_DPARAM_IPM_TOL_PSAFE, {0.01, kInf, false, true}},
    {ZQ_DPARAM_IPM_TOL_DSAFE, {1e-4, kInf, true, true}},
    {ZQ_DPARAM_LP_ITRLMT, {-2, kInf, false, true}},
    {ZQ_DPARAM_LP_BIGM, {1, kInf, true, true}},
    {ZQ_DPARAM_LP_BNDINF, {1e10, kInf, true, true}},
    {ZQ_DPARAM_LP_PERTFACT, {0, 0.99, true, true}},
    {ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, {0, 0.99, true, true}},
    {ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE, {0, 0.99, true, true}},
    {ZQ_DPARAM_LP_DYNOBJFACT, {0, 1, false, false}},
    {ZQ_DPARAM_LP_MERGEFACT, {0.001, 1, true, true}},
    {ZQ_DPARAM_MIP_INTTOL, {1e-10, 0.5, false, false}},
    {ZQ_DPARAM_MIP_RELINTTOL, {1e-10, 0.5, false, false}},
    {ZQ_DPARAM_MIP_RELOPTTOL, {1e-10, 1, true, true}},
    {ZQ_DPARAM_MIP_PEROPTTOL, {1e-10, 1, true, true}},
    {ZQ_DPARAM_MIP_ADDCUTPER, {0, 100, true, true}},
    {ZQ_DPARAM_MIP_LBIGM, {0, 1e30, false, false}},
    {ZQ_DPARAM_MIP_DELTA, {0, 1e30, false, false}},
    {ZQ_DPARAM_MIP_BIGM_FOR_INTTOL, {1e-6, kInf, false, true}},
    {ZQ_DPARAM_MIP_POLISH_ALPHA_TARGET, {0.01, 0.99, false, false}},
    {ZQ_DPARAM_GOP_BNDLIM, {0, 1e30, true, true}},
    {ZQ_DPARAM_BNP_INFBND, {0, 1e30, true, true}},
    {ZQ_DPARAM_BNP_BOX_SIZE, {0, 1e30, true, true}},
    {ZQ_DPARAM_SAMP_NCM_CUTOBJ, {-1e30, kInf, true, true}},
    {ZQ_DPARAM_SAMP_CDSINC, {0, 1, true, false}},
    {ZQ_DPARAM_BNP_SUB_ITRLMT, {-1, 1e30, true, true}},
    {ZQ_DPARAM_BNP_COL_LMT, {-1, 1e30, true, true}},
    {ZQ_DPARAM_BNP_TIMLIM, {-1, 1e30, true, true}},
    {ZQ_DPARAM_BNP_ITRLIM_SIM, {-1, 1e30, true, true}},
    {ZQ_DPARAM_BNP_ITRLIM_IPM, {-1, 1e30, true, true}},
    {ZQ_DPARAM_BNP_ITRLIM, {-1, 1e30, true, true}},
};

bool lu_eps_id(int id) { return id >= ZQ_DPARAM_LU_EPS_DIAG && id <= ZQ_DPARAM_LU_SPVTOL_BTRAN; }

// Accepted values of a double of the explicit set; model-only differences
// apply when forModel is set.
bool double_accepted(int id, double v, bool forModel) {
  if (std::isnan(v)) return false;
  if (forModel) {
    switch (id) {
      case ZQ_DPARAM_LP_ITRLMT:
        return v >= -1;
      case ZQ_DPARAM_SOLVER_PERT_FEASTOL:
        return v >= 1e-16;
      case ZQ_DPARAM_MIP_LBIGM:
      case ZQ_DPARAM_MIP_DELTA:
        return v >= 0 && v <= 1e30;
      default:
        break;
    }
  }
  if (lu_eps_id(id)) return v < 0 || (v > 0 && v < 1);
  for (const DoubleRule &r : kDoubleRules)
    if (r.id == id) return r.iv.contains(v);
  return false;
}

// Accepted values of an integer of the explicit set.
bool int_accepted(int id, int v, bool forModel) {
  if (forModel) {
    switch (id) {
      case ZQ_IPARAM_SOLVER_RESTART:
        return v >= 0;
      case ZQ_IPARAM_IIS_PRINT_LEVEL:
        return v >= 0 && v <= 100;
      case ZQ_IPARAM_NLP_FEASCHK:
        return true;
      case ZQ_IPARAM_SPLEX_DPRICING:
        return v >= -1 && v <= 5;
      case ZQ_IPARAM_GOP_QUADMD:
      case ZQ_IPARAM_GOP_MULTILINEAR:
        return v >= 0;
      default:
        break;
    }
  }
  switch (id) {
    case ZQ_IPARAM_CHECK_FOR_ERRORS:
    case ZQ_IPARAM_SOLVER_TIMLMT:
    case ZQ_IPARAM_SOLVER_USECUTOFFVAL:
    case ZQ_IPARAM_SOLVER_PRE_ELIM_FILL:
    case ZQ_IPARAM_MIP_TIMLIM:
    case ZQ_IPARAM_MIP_AOPTTIMLIM:
    case ZQ_IPARAM_MIP_LSOLTIMLIM:
    case ZQ_IPARAM_MIP_CUTTIMLIM:
    case ZQ_IPARAM_MIP_USECUTOFFOBJ:
      return true;
    case ZQ_IPARAM_ALLOW_CNTRLBREAK:
    case ZQ_IPARAM_SOLVER_RESTART:
      return v == 0 || v == 1;
    case ZQ_IPARAM_MULTITHREAD_MODE:
    case ZQ_IPARAM_IIS_ITER_LIMIT:
    case ZQ_IPARAM_NLP_ITRLMT:
    case ZQ_IPARAM_GOP_TIMLIM:
    case ZQ_IPARAM_GOP_BRANCH_LIMIT:
    case ZQ_IPARAM_LP_ITRLMT:
    case ZQ_IPARAM_NLP_MAXSUP:
    case ZQ_IPARAM_MIP_PREHEU_LEVEL:
      return v >= -1;
    case ZQ_IPARAM_TUNER_PRINT_LEVEL:
    case ZQ_IPARAM_MIP_HEUMINTIMLIM:
    case ZQ_IPARAM_LP_OPRFREE:
    case ZQ_IPARAM_LP_XMODE:
    case ZQ_IPARAM_LP_MAXMERGE:
    case ZQ_IPARAM_LP_UMODE:
    case ZQ_IPARAM_LU_MODE:
      return v >= 0;
    case ZQ_IPARAM_SOLVER_IPMSOL:
      return v >= 0 && v <= 2;
    case ZQ_IPARAM_NLP_MAX_RETRY:
    case ZQ_IPARAM_NLP_MSW_NUM_THREADS:
    case ZQ_IPARAM_LP_SPRINT_MAXPASS:
      return v >= 1;
    case ZQ_IPARAM_LP_SCALE:
      return v >= -1 && v <= 3;
    case ZQ_IPARAM_SPLEX_DPRICING:
      return v >= -1 && v <= 4;
    case ZQ_IPARAM_LP_PCOLAL_FACTOR:
      return v >= 0 && v <= 99;
    case ZQ_IPARAM_LU_NUM_CANDITS:
    case ZQ_IPARAM_LU_MAX_UPDATES:
      return v == -1 || v >= 1;
    case ZQ_IPARAM_MIP_TOPOPT:
      return v >= 0 && v <= 4;
    case ZQ_IPARAM_MIP_PREHEU_VAR_SEQ:
      return v == -1 || v == 1;
    default:
      break;
  }
  // Everything else: the catalogue's closed range (the default is not
  // accepted from outside it on this path).
  PamItem row;
  if (!env_catalogue_row(id, &row)) return false;
  if (v < row.xxx_min) return false;
  if (row.xxx_max < 2147483647.0 && v > row.xxx_max) return false;
  return true;
}

bool model_record_id(int id) {
  return id == ZQ_IPARAM_OBJSENSE || id == ZQ_DPARAM_OBJPRINTMUL ||
         id == ZQ_IPARAM_SOL_REPORT_STYLE || id == ZQ_IPARAM_INSTRUCT_LOADTYPE ||
         id == ZQ_IPARAM_STRING_LENLMT || id == ZQ_IPARAM_USE_NAMEDATA;
}

bool version_id(int id) {
  return (id >= ZQ_IPARAM_VER_MAJOR && id <= ZQ_IPARAM_VER_REVISION) || id == ZQ_IPARAM_VER_NUMBER;
}

bool unsupported_id(int id) {
  return id == ZQ_IPARAM_IIS_NUM_THREADS || id == ZQ_DPARAM_GOP_PEROPTTOL ||
         id == ZQ_DPARAM_GOP_AOPTTIMLIM || id == ZQ_IPARAM_LP_DPARTIAL || id == ZQ_IPARAM_LP_PRATIO;
}

bool common_id(int id) {
  return id == ZQ_IPARAM_DEFAULT_SEED ||
         (id >= ZQ_IPARAM_SAMP_NCM_METHOD && id <= ZQ_IPARAM_SAMP_RG_BUFFER_SIZE);
}

int trunc_int(double d) {
  if (d >= 2147483647.0) return INT_MAX;
  if (d <= -2147483648.0) return INT_MIN;
  return static_cast<int>(d);
}

}  // namespace

int int_par_ok(int id) {
  const ExplicitRow *r = explicit_row(id);
  return r && r->set == 4;
}

int dou_par_ok(int id) {
  const ExplicitRow *r = explicit_row(id);
  return r && r->set == 8;
}

int env_param_set_explicit(EnvParamSet *set, int id, const void *value, int forModel) {
  if (!set || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  const ExplicitRow *row = explicit_row(id);
  if (!row) return ZQERR_UNABLE_TO_SET_PARAM;
  if (version_id(id) || model_record_id(id) || id == ZQ_DPARAM_LP_INFINITY)
    return ZQERR_UNABLE_TO_SET_PARAM;
  if (unsupported_id(id)) return ZQERR_NOT_SUPPORTED;
  if (forModel && common_id(id)) return ZQERR_UNABLE_TO_SET_PARAM;
  void *field = nullptr;
  int width = 0;
  if (env_param_storage(set, id, &field, &width) != 0) return ZQERR_UNABLE_TO_SET_PARAM;
  double *dfield = static_cast<double *>(field);
  int *ifield = static_cast<int *>(field);

  if (row->set == 4) {
    int v = *static_cast<const int *>(value);
    if (forModel && id == ZQ_IPARAM_INSTRUCT_READMODE && (v < 0 || v > 2)) return 0;
    if (!int_accepted(id, v, forModel != 0)) return ZQERR_PARAMETER_OUT_OF_RANGE;
    switch (id) {
      case ZQ_IPARAM_SOLVER_TIMLMT:
      case ZQ_IPARAM_MIP_TIMLIM:
      case ZQ_IPARAM_MIP_AOPTTIMLIM:
      case ZQ_IPARAM_MIP_LSOLTIMLIM:
      case ZQ_IPARAM_MIP_CUTTIMLIM:
        *dfield = v < 0 ? -1.0 : v;
        return 0;
      case ZQ_IPARAM_SOLVER_USECUTOFFVAL:
      case ZQ_IPARAM_MIP_USECUTOFFOBJ:
        if (v == 0) *ifield = 0;
        return 0;
      case ZQ_IPARAM_SOLVER_PRE_ELIM_FILL:
        *ifield = v < 0 ? 0 : v;
        return 0;
      case ZQ_IPARAM_LP_ITRLMT:
        *dfield = v == INT_MAX ? -1.0 : v;
        return 0;
      case ZQ_IPARAM_NLP_MAXSUP:
        *ifield = v == INT_MAX ? -1 : v;
        return 0;
      default:
        break;
    }
    if (width == 8)
      *dfield = v;
    else
      *ifield = v;
    return 0;
  }

  double v = *static_cast<const double *>(value);
  if (!double_accepted(id, v, forModel != 0)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  switch (id) {
    case ZQ_DPARAM_SOLVER_TIMLMT:
    case ZQ_DPARAM_MIP_TIMLIM:
    case ZQ_DPARAM_MIP_AOPTTIMLIM:
    case ZQ_DPARAM_MIP_LSOLTIMLIM:
    case ZQ_DPARAM_MIP_CUTTIMLIM:
    case ZQ_DPARAM_GOP_TIMLIM:
      *dfield = v < 0 ? -1.0 : v;
      return 0;
    case ZQ_DPARAM_SOLVER_CUTOFFVAL:
      *dfield = v;
      set->splex->solver_usecutoffval = 1;
      return 0;
    case ZQ_DPARAM_MIP_CUTOFFOBJ:
      *dfield = v;
      set->bandb->mip_usecutoffobj = 1;
      return 0;
    case ZQ_DPARAM_MIP_ITRLIM:
    case ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_ITER:
    case ZQ_DPARAM_MIP_FP_TIMLIM:
    case ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_TIME:
    case ZQ_DPARAM_MIP_ITRLIM_SIM:
    case ZQ_DPARAM_MIP_ITRLIM_NLP:
    case ZQ_DPARAM_MIP_ITRLIM_IPM:
    case ZQ_DPARAM_MIP_PARA_INIT_NODE:
      *dfield = v < 0 ? -1.0 : v;
      return 0;
    default:
      break;
  }
  if (width == 8)
    *dfield = v;
  else
    *ifield = static_cast<int>(v);
  return 0;
}

int env_param_get_explicit(const EnvParamSet *set, int id, void *result, int forModel) {
  if (!set || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  const ExplicitRow *row = explicit_row(id);
  if (!row) return ZQERR_INFO_NOT_AVAILABLE;
  if (unsupported_id(id)) return ZQERR_NOT_SUPPORTED;
  if (model_record_id(id)) return ZQERR_INFO_NOT_AVAILABLE;
  if (forModel && common_id(id)) return ZQERR_INFO_NOT_AVAILABLE;
  if (version_id(id)) {
    PamItem row;
    *static_cast<int *>(result) = env_catalogue_row(id, &row) ? static_cast<int>(row.xxx_dfl) : 0;
    return 0;
  }
  void *field = nullptr;
  int width = 0;
  if (env_param_storage(set, id, &field, &width) != 0) return ZQERR_INFO_NOT_AVAILABLE;
  const double d =
      width == 8 ? *static_cast<const double *>(field) : *static_cast<const int *>(field);

  if (row->set == 4) {
    int *out = static_cast<int *>(result);
    switch (id) {
      case ZQ_IPARAM_SOLVER_TIMLMT:
      case ZQ_IPARAM_MIP_TIMLIM:
      case ZQ_IPARAM_MIP_AOPTTIMLIM:
      case ZQ_IPARAM_MIP_LSOLTIMLIM:
      case ZQ_IPARAM_MIP_CUTTIMLIM:
        *out = d < 0 ? -1 : trunc_int(d);
        return 0;
      case ZQ_IPARAM_NLP_ITRLMT:
      case ZQ_IPARAM_GOP_BRANCH_LIMIT:
      case ZQ_IPARAM_LP_ITRLMT: {
        int t = trunc_int(d);
        *out = t < 0 ? INT_MAX : t;
        return 0;
      }
      case ZQ_IPARAM_NLP_MAXSUP:
        *out = d < 0 ? INT_MAX : trunc_int(d);
        return 0;
      default:
        *out = trunc_int(d);
        return 0;
    }
  }
  double *out = static_cast<double *>(result);
  switch (id) {
    case ZQ_DPARAM_MIP_CUTOFFOBJ:
      if (!set->bandb->mip_usecutoffobj) return ZQERR_INFO_NOT_AVAILABLE;
      *out = d;
      return 0;
    case ZQ_DPARAM_MIP_TIMLIM:
    case ZQ_DPARAM_MIP_AOPTTIMLIM:
    case ZQ_DPARAM_MIP_LSOLTIMLIM:
    case ZQ_DPARAM_MIP_CUTTIMLIM:
      *out = d < 0 ? -1.0 : d;
      return 0;
    default:
      *out = d;
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Stochastic parameters.

int int_sp_par_ok(int id) {
  if (id < 6600 || id > 6649) return 0;
  switch (id) {
    case 6610:
    case 6616:
    case 6617:
    case 6618:
    case 6625:
    case 6626:
    case 6627:
    case 6628:
    case 6630:
    case 6631:
    case 6635:
    case 6638:
    case 6641:
    case 6646:
    case 6647:
      return 0;
    default:
      return 1;
  }
}

int dou_sp_par_ok(int id) {
  switch (id) {
    case 6616:
    case 6617:
    case 6618:
    case 6625:
    case 6626:
    case 6627:
    case 6628:
    case 6635:
    case 6638:
    case 6641:
    case 6646:
    case 6647:
      return 1;
    default:
      return 0;
  }
}

int string_sp_par_ok(int id) { return id == 6630 || id == 6631; }

namespace {

constexpr size_t kStocFormatMaxLength = 254;  // the 255-byte member less its zero

// One conversion starting after a '%': flags, digits, an optional precision,
// then the conversion letter; true with `*integer` set for d, i, u, x, X, o.
// '*' widths and length modifiers are refused.
bool read_conversion(const char *&p, bool *integer) {
  while (*p && std::strchr("-+ #0", *p)) ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (!*p || !std::strchr("diuxXo", *p)) return false;
  *integer = true;
  ++p;
  return true;
}

}  // namespace

bool stoc_name_format_ok(const char *format) {
  if (!format || std::strlen(format) > kStocFormatMaxLength) return false;
  int integers = 0;
  for (const char *p = format; *p;) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    bool integer = false;
    if (!read_conversion(p, &integer)) return false;
    integers += integer;
  }
  return integers == 1;
}

namespace {

struct StocIntRow {
  int id;
  int SPPam::*field;
  bool (*ok)(int);
};

bool sp_m1_or_pos(int v) { return v == -1 || v > 0; }
bool sp_pos(int v) { return v > 0; }
bool sp_nonneg(int v) { return v >= 0; }
bool sp_m1_or_nonneg(int v) { return v >= -1; }
bool sp_01(int v) { return v == 0 || v == 1; }

const StocIntRow kStocInts[] = {
    {6600, &SPPam::stoc_nsample_spar, sp_m1_or_pos},
    {6601, &SPPam::stoc_nsample_stage, sp_m1_or_pos},
    {6602, &SPPam::stoc_rg_seed, sp_pos},
    {6603, &SPPam::stoc_method, [](int v) { return v >= -1 && v <= 4 && v != 3; }},
    {6604, &SPPam::stoc_reopt, [](int v) { return v >= 0 && v <= 4; }},
    {6605, &SPPam::stoc_topopt, [](int v) { return (v >= 0 && v <= 4) || v == 6 || v == 7; }},
    {6606, &SPPam::stoc_iter_lim, sp_m1_or_nonneg},
    {6607, &SPPam::stoc_print_level, sp_nonneg},
    {6608, &SPPam::stoc_deteq_type, [](int v) { return v >= -1 && v <= 1; }},
    {6609, &SPPam::stoc_calc_evpi, sp_nonneg},
    {6611, &SPPam::stoc_samp_cont_only, sp_01},
    {6612, &SPPam::stoc_bucket_size, sp_m1_or_nonneg},
    {6613, &SPPam::stoc_max_numscens, sp_m1_or_nonneg},
    {6614, &SPPam::stoc_share_begstage, sp_m1_or_pos},
    {6615, &SPPam::stoc_nodelp_prelevel, sp_nonneg},
    {6619, &SPPam::stoc_debug_mask, sp_nonneg},
    {6620, &SPPam::stoc_varcontrol_method, [](int v) { return v >= -1 && v <= 3; }},
    {6621, &SPPam::stoc_correlation_type, [](int v) { return v >= 0 && v <= 2; }},
    {6622, &SPPam::stoc_wsbas, [](int v) { return v >= -1 && v <= 2; }},
    {6623, &SPPam::stoc_ald_outer_iter_lim, sp_pos},
    {6624, &SPPam::stoc_ald_inner_iter_lim, sp_pos},
    {6629, &SPPam::core_order_by_stage, sp_01},
    {6632, &SPPam::stoc_map_mpi2lp, [](int v) { return v >= 0 && v <= 2; }},
    {6633, &SPPam::stoc_autoaggr, sp_01},
    {6634, &SPPam::stoc_benchmark_scen, [](int v) { return v >= -5 && v <= -1; }},
    {6636, &SPPam::stoc_add_mpi, sp_01},
    {6637, &SPPam::stoc_elim_fxvar, sp_01},
    {6639, &SPPam::stoc_sbd_objcutflag, sp_01},
    {6640, &SPPam::stoc_sbd_numcandid, sp_m1_or_nonneg},
    {6642, &SPPam::stoc_namedata_level, sp_nonneg},
    {6643, &SPPam::stoc_sbd_maxcuts, sp_m1_or_nonneg},
    {6644, &SPPam::stoc_deqopt, [](int v) { return v == 0 || v == 10; }},
    {6645, &SPPam::stoc_ds_subform, sp_m1_or_nonneg},
    {6648, &SPPam::stoc_num_threads, sp_nonneg},
    {6649, &SPPam::stoc_deteq_nblocks, sp_m1_or_nonneg},
};

struct StocDouRow {
  int id;
  double SPPam::*field;
  bool (*ok)(double);
};

bool spd_nonneg(double v) { return v >= 0; }

const StocDouRow kStocDous[] = {
    {6616, &SPPam::stoc_time_lim, [](double v) { return v >= 0 || v == -1; }},
    {6617, &SPPam::stoc_relopttol, [](double v) { return v > 0 && v < 1; }},
    {6618, &SPPam::stoc_absopttol, spd_nonneg},
    {6625, &SPPam::stoc_ald_dual_feastol, spd_nonneg},
    {6626, &SPPam::stoc_ald_primal_feastol, spd_nonneg},
    {6627, &SPPam::stoc_ald_dual_steplen, spd_nonneg},
    {6628, &SPPam::stoc_ald_primal_steplen, spd_nonneg},
    {6635, &SPPam::stoc_infbnd, spd_nonneg},
    {6638, &SPPam::stoc_sbd_objcutval, [](double v) { return std::fabs(v) <= 1e30; }},
    {6641, &SPPam::stoc_bigm, [](double v) { return v >= 1 && v < 1e30; }},
    {6646, &SPPam::stoc_rel_psteptol, spd_nonneg},
    {6647, &SPPam::stoc_rel_dsteptol, spd_nonneg},
};

}  // namespace

int env_stoc_param_set(SPPam *block, int id, const void *value) {
  if (!block || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  for (const StocIntRow &r : kStocInts)
    if (r.id == id) {
      int v = *static_cast<const int *>(value);
      if (!r.ok(v)) return ZQERR_PARAMETER_OUT_OF_RANGE;
      block->*r.field = v;
      return 0;
    }
  for (const StocDouRow &r : kStocDous)
    if (r.id == id) {
      double v = *static_cast<const double *>(value);
      if (std::isnan(v) || !r.ok(v)) return ZQERR_PARAMETER_OUT_OF_RANGE;
      block->*r.field = v;
      return 0;
    }
  if (string_sp_par_ok(id)) {
    const char *s = static_cast<const char *>(value);
    // The formats are handed to printf with one integer: anything else
    // (no conversion, two, a string or width argument, an over-long text)
    // would read arguments that are not there.
    if (!stoc_name_format_ok(s)) return ZQERR_PARAMETER_OUT_OF_RANGE;
    char *dst = id == 6630 ? block->stoc_fmt_node_name : block->stoc_fmt_scenario_name;
    std::strcpy(dst, s);
    return 0;
  }
  return ZQERR_PARAMETER_OUT_OF_RANGE;
}

int env_stoc_param_get(const SPPam *block, int id, void *result) {
  if (!block) return ZQERR_INFO_NOT_AVAILABLE;
  if (!result) return ZQERR_ILLEGAL_NULL_POINTER;
  for (const StocIntRow &r : kStocInts)
    if (r.id == id) {
      *static_cast<int *>(result) = block->*r.field;
      return 0;
    }
  for (const StocDouRow &r : kStocDous)
    if (r.id == id) {
      *static_cast<double *>(result) = block->*r.field;
      return 0;
    }
  if (string_sp_par_ok(id)) {
    std::strcpy(static_cast<char *>(result),
                id == 6630 ? block->stoc_fmt_node_name : block->stoc_fmt_scenario_name);
    return 0;
  }
  return ZQERR_INFO_NOT_AVAILABLE;
}

// ---------------------------------------------------------------------------
// Exported environment entry points.

namespace {
// Keep the descriptor's own copy in step with a field changed by an explicit
// branch, so listings of the item values show the live value.
void sync_item(ZQenv *env, int id) {
  PamItem *it = gss_getitem_by_id(env->AllPamItems, static_cast<int>(env->nPamItems), id, nullptr);
  if (it && it->xxx_local) it->xxx_val = env_item_value(it);
}

int log_fail(ZQenv *env, int rc) { return env_log_error(env, rc); }
}  // namespace

extern "C" ZQ_API int ZQsetEnvParameter(ZQenv *pEnv, int nParameter, void *pvValue) {
  if (!pEnv || !pvValue) return ZQERR_ILLEGAL_NULL_POINTER;
  EnvParamSet set = env_param_set(pEnv);
  int rc = env_param_set_explicit(&set, nParameter, pvValue, 0);
  if (rc == 0) {
    sync_item(pEnv, nParameter);
    // The cutoff value also turns its use flag on.
    if (nParameter == ZQ_DPARAM_SOLVER_CUTOFFVAL) sync_item(pEnv, ZQ_IPARAM_SOLVER_USECUTOFFVAL);
    if (nParameter == ZQ_DPARAM_MIP_CUTOFFOBJ) sync_item(pEnv, ZQ_IPARAM_MIP_USECUTOFFOBJ);
    // Allowing a control-break installs the interrupt handler (keeping the
    // host's own); forbidding it gives the host's handler back.
    if (nParameter == ZQ_IPARAM_ALLOW_CNTRLBREAK) {
      if (*static_cast<const int *>(pvValue) == 1)
        ZQresetctrlc();
      else
        ZQrestorectrlc();
    }
  }
  return log_fail(pEnv, rc);
}

int env_get_param(ZQenv *pEnv, int nParameter, void *pvResult) {
  if (!pEnv || !pvResult) return ZQERR_ILLEGAL_NULL_POINTER;
  EnvParamSet set = env_param_set(pEnv);
  return env_param_get_explicit(&set, nParameter, pvResult, 0);
}

extern "C" ZQ_API int ZQgetEnvParameter(ZQenv *pEnv, int nParameter, void *pvResult) {
  return env_get_param(pEnv, nParameter, pvResult);
}

extern "C" ZQ_API int ZQsetEnvIntParameter(ZQenv *pEnv, int nParameter, int nValue) {
  if (!pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int_par_ok(nParameter)) return ZQsetEnvParameter(pEnv, nParameter, &nValue);
  if (int_sp_par_ok(nParameter))
    return log_fail(pEnv, env_stoc_param_set(pEnv->spPam, nParameter, &nValue));
  return log_fail(pEnv, ZQI_SetIntPar(pEnv->AllPamItems, static_cast<int>(pEnv->nPamItems),
                                      nParameter, nValue));
}

extern "C" ZQ_API int ZQsetEnvDouParameter(ZQenv *pEnv, int nParameter, double dValue) {
  if (!pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  if (dou_par_ok(nParameter)) return ZQsetEnvParameter(pEnv, nParameter, &dValue);
  if (dou_sp_par_ok(nParameter))
    return log_fail(pEnv, env_stoc_param_set(pEnv->spPam, nParameter, &dValue));
  return log_fail(pEnv, ZQI_SetDouPar(pEnv->AllPamItems, static_cast<int>(pEnv->nPamItems),
                                      nParameter, dValue));
}

int env_get_int_param(ZQenv *pEnv, int nParameter, int *pnValue) {
  if (!pEnv || !pnValue) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int_par_ok(nParameter)) return env_get_param(pEnv, nParameter, pnValue);
  if (int_sp_par_ok(nParameter)) return env_stoc_param_get(pEnv->spPam, nParameter, pnValue);
  return ZQI_GetIntPar(pEnv->AllPamItems, static_cast<int>(pEnv->nPamItems), nParameter, pnValue);
}

int env_get_dou_param(ZQenv *pEnv, int nParameter, double *pdValue) {
  if (!pEnv || !pdValue) return ZQERR_ILLEGAL_NULL_POINTER;
  if (dou_par_ok(nParameter)) return env_get_param(pEnv, nParameter, pdValue);
  if (dou_sp_par_ok(nParameter)) return env_stoc_param_get(pEnv->spPam, nParameter, pdValue);
  return ZQI_GetDouPar(pEnv->AllPamItems, static_cast<int>(pEnv->nPamItems), nParameter, pdValue);
}

extern "C" ZQ_API int ZQgetEnvIntParameter(ZQenv *pEnv, int nParameter, int *pnValue) {
  return env_get_int_param(pEnv, nParameter, pnValue);
}

extern "C" ZQ_API int ZQgetEnvDouParameter(ZQenv *pEnv, int nParameter, double *pdValue) {
  return env_get_dou_param(pEnv, nParameter, pdValue);
}
