// Model parameters by identifier: reads and sets of the model's own copies
// of the environment's parameter records, with the model-only rules, the
// hand-over to an installed external solver and to the presolved child.
#include "model/external_solver.h"
#include "model/model.h"
#include "stoch/stoc_params.h"

namespace {

// Reads and sets model parameters, choosing the storage by identifier. Six identifiers live
// directly on the model; others go to the parameter records through an EnvParamSet, to the
// stochastic records, or to the descriptor list as a last resort. The typed setters may first tell
// an external solver, then pass accepted kinds to ZQsetModelParameter, which repeats a successful
// set on the presolved child. The typed getters follow the same routing but read the model's own
// values without asking the external solver.
constexpr int kExternalSolvePars[] = {1022, 1023, 1251, 1252, 1253, 1254, 1256, 1257,
                                      1258, 1259, 1260, 1261, 1262, 4029, 4030, 4031,
                                      4032, 4034, 4035, 4037, 4040, 4041};

// This list must agree with the switches of the set and get functions below. An identifier added
// only here would be routed to them and end in their default error.
bool model_record_param(int id) {
  switch (id) {
    case ZQ_IPARAM_OBJSENSE:
    case ZQ_DPARAM_OBJPRINTMUL:
    case ZQ_IPARAM_SOL_REPORT_STYLE:
    case ZQ_IPARAM_INSTRUCT_LOADTYPE:
    case ZQ_IPARAM_STRING_LENLMT:
    case ZQ_IPARAM_USE_NAMEDATA:
      return true;
    default:
      return false;
  }
}

int set_model_record_param(ZQmodel *m, int id, const void *value) {
  // This is the one double among the six, so it is handled before the value is read as an int.
  if (id == ZQ_DPARAM_OBJPRINTMUL) {
    m->obj_print_mul = *static_cast<const double *>(value);
    return 0;
  }
  const int v = *static_cast<const int *>(value);
  switch (id) {
    case ZQ_IPARAM_OBJSENSE:
      if (v != ZQ_MIN && v != ZQ_MAX) return ZQERR_BAD_OBJECTIVE_SENSE;
      // Solver memory is freed only when the sense really changes; setting the current sense again
      // keeps it.
      if (v != m->objsense) ZQfreeSolverMemory(m);
      m->objsense = v;
      return 0;
    case ZQ_IPARAM_SOL_REPORT_STYLE:
      if (v < 0 || v > 2) return ZQERR_PARAMETER_OUT_OF_RANGE;
      m->sol_report_style = v;
      return 0;
    case ZQ_IPARAM_INSTRUCT_LOADTYPE:
      if (v < 0 || v > 1) return ZQERR_PARAMETER_OUT_OF_RANGE;
      m->instruct_load_type = v;
      return 0;
    case ZQ_IPARAM_STRING_LENLMT:
      if (v < 1 || v > 256) return ZQERR_PARAMETER_OUT_OF_RANGE;
      m->string_lenlmt = v;
      return 0;
    case ZQ_IPARAM_USE_NAMEDATA:
      if (v < 0) return ZQERR_PARAMETER_OUT_OF_RANGE;
      m->use_namedata = v;
      return 0;
    default:
      return ZQERR_UNABLE_TO_SET_PARAM;
  }
}

int get_model_record_param(const ZQmodel *m, int id, void *result) {
  switch (id) {
    case ZQ_DPARAM_OBJPRINTMUL:
      *static_cast<double *>(result) = m->obj_print_mul;
      return 0;
    case ZQ_IPARAM_OBJSENSE:
      *static_cast<int *>(result) = m->objsense;
      return 0;
    case ZQ_IPARAM_SOL_REPORT_STYLE:
      *static_cast<int *>(result) = m->sol_report_style;
      return 0;
    case ZQ_IPARAM_INSTRUCT_LOADTYPE:
      *static_cast<int *>(result) = m->instruct_load_type;
      return 0;
    case ZQ_IPARAM_STRING_LENLMT:
      *static_cast<int *>(result) = m->string_lenlmt;
      return 0;
    case ZQ_IPARAM_USE_NAMEDATA:
      *static_cast<int *>(result) = m->use_namedata;
      return 0;
    default:
      return ZQERR_INFO_NOT_AVAILABLE;
  }
}

}  // namespace

int is_external_solve_par(int id) {
  for (int p : kExternalSolvePars)
    if (p == id) return 1;
  return 0;
}

extern "C" ZQ_API int ZQsetModelParameter(ZQmodel *model, int id, void *value) {
  if (!model || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc;
  if (model_record_param(id)) {
    rc = set_model_record_param(model, id, value);
  } else {
    // The set holds pointers to the records, not copies, so a write through this local variable
    // reaches the real storage.
    EnvParamSet set = model_param_set(model);
    rc = env_param_set_explicit(&set, id, value, 1);
  }
  // A refused value returns here, before the child is touched, so parent and child do not drift
  // apart.
  if (rc) return rc;
  // A successful set is repeated on the presolved child; its answer is not ours.
  if (model->prep_model) ZQsetModelParameter(model->prep_model, id, value);
  return 0;
}

// The result pointer carries no type: the caller must pass a double for a double parameter and an
// int for an integer one. The typed getters check the kind of the identifier before they come
// here.
int model_get_param(ZQmodel *model, int id, void *result) {
  if (!model || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model_record_param(id)) return get_model_record_param(model, id, result);
  EnvParamSet set = model_param_set(model);
  return env_param_get_explicit(&set, id, result, 1);
}

extern "C" ZQ_API int ZQgetModelParameter(ZQmodel *model, int id, void *result) {
  return model_get_param(model, id, result);
}

extern "C" ZQ_API int ZQsetModelIntParameter(ZQmodel *model, int id, int value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // The double-valued identifier is excluded, since the setter would read eight bytes from the
  // address of a four-byte int.
  const bool record = model_record_param(id) && id != ZQ_DPARAM_OBJPRINTMUL;
  if (record || int_par_ok(id) || int_sp_par_ok(id)) {
    ZQxsolver *xs = model_xsolver(model);
    // The hand-over needs an external model, a solver with this hook and a listed identifier. It
    // happens before the model's own range check, and its answer is not used.
    if (model->ext_model && xs && xs->set_int_param && is_external_solve_par(id))
      xs->set_int_param(model, model->ext_model, id, value);
    // Model fields and ordinary integer parameters take the common path with its repeat on the
    // child; what is left at this point is a stochastic parameter.
    if (record || int_par_ok(id)) return ZQsetModelParameter(model, id, &value);
    return stoc_set_model_param(model, id, &value);
  }
  // An identifier that no check above recognises is looked up in the model's descriptor list.
  return ZQI_SetIntPar(model->AllPamItems, model->nAllPamItems, id, value);
}

extern "C" ZQ_API int ZQsetModelDouParameter(ZQmodel *model, int id, double value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // The double setter mirrors the integer one, with the objective print multiplier as the single
  // model field it accepts.
  if (id == ZQ_DPARAM_OBJPRINTMUL || dou_par_ok(id) || dou_sp_par_ok(id)) {
    ZQxsolver *xs = model_xsolver(model);
    if (model->ext_model && xs && xs->set_dou_param && is_external_solve_par(id))
      xs->set_dou_param(model, model->ext_model, id, value);
    if (id == ZQ_DPARAM_OBJPRINTMUL || dou_par_ok(id))
      return ZQsetModelParameter(model, id, &value);
    return stoc_set_model_param(model, id, &value);
  }
  return ZQI_SetDouPar(model->AllPamItems, model->nAllPamItems, id, value);
}

int model_get_int_param(ZQmodel *model, int id, int *value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!value) return ZQERR_ILLEGAL_NULL_POINTER;
  if ((model_record_param(id) && id != ZQ_DPARAM_OBJPRINTMUL) || int_par_ok(id))
    return model_get_param(model, id, value);
  // Stochastic parameters are read straight from the model's own SPPam_ record, not through the
  // parameter set.
  if (int_sp_par_ok(id)) return env_stoc_param_get(model->SPPam_, id, value);
  return ZQI_GetIntPar(model->AllPamItems, model->nAllPamItems, id, value);
}

int model_get_dou_param(ZQmodel *model, int id, double *value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!value) return ZQERR_ILLEGAL_NULL_POINTER;
  if (id == ZQ_DPARAM_OBJPRINTMUL || dou_par_ok(id)) return model_get_param(model, id, value);
  if (dou_sp_par_ok(id)) return env_stoc_param_get(model->SPPam_, id, value);
  // As with the setters, the descriptor list answers for identifiers the earlier checks do not
  // know.
  return ZQI_GetDouPar(model->AllPamItems, model->nAllPamItems, id, value);
}

extern "C" ZQ_API int ZQgetModelIntParameter(ZQmodel *model, int id, int *value) {
  return model_get_int_param(model, id, value);
}

extern "C" ZQ_API int ZQgetModelDouParameter(ZQmodel *model, int id, double *value) {
  return model_get_dou_param(model, id, value);
}
