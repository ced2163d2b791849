// The presolved child of a model and its variant built from a silent copy of
// the model's parent.
#include "presolve/prep_model.h"

#include <cstdlib>
#include <new>

#include "model/model.h"
#include "presolve/cont/cont_presolve.h"
#include "presolve/lp/lp_presolve_driver.h"
#include "tarvo.h"

namespace {

// Bit of the presolve level that selects the simplex's own LP presolve.
constexpr int kLowMemoryPresolve = 8192;
// Model types of the derived-type information item.
constexpr int kTypeLP = 10, kTypeQP = 11, kTypeConic = 12, kTypeNLP = 14;
constexpr int kItemModelType = 12952;

// A nested solve of another solver is running on the model.
bool in_internal_solve(const ZQmodel *model) {
  const SplexPam *sp = model->SplexPam_;
  return sp->inMIP || sp->inBNP || sp->inNLPsub || sp->inDual || sp->inMultistart ||
         sp->inStochastic || sp->inGA || sp->inMIPPreAlg || run_in_concurrent(model) ||
         sp->inDualMIP || sp->inRanges;
}

ZQmodel *fail(int *err, int code) {
  *err = code;
  return nullptr;
}

// The continuous presolve. The child is attached to the model when the
// model was reduced. The postsolve record is released here: the model's
// release of its presolve memory drops the reference without freeing it.
ZQmodel *continuous_child(ZQmodel *model, int type, int level, int *err) {
  SplexPam *sp = model->SplexPam_;
  auto *rec = static_cast<cont_poststack *>(std::calloc(1, sizeof(cont_poststack)));
  if (!rec) return fail(err, ZQERR_OUT_OF_MEMORY);
  const bool lp = type == kTypeLP;
  const int nlp_print = model->NLPPam_ ? model->NLPPam_->nlp_printlevel : 0;
  const double timlmt = run_solver_timlmt(model);
  ZQmodel *child = nullptr;
  int status = 0;
  const int rc =
      gen_pre(model, &child, rec, level, sp->solver_pre_elim_fill, nlp_print, timlmt, &status,
              lp && sp->solver_restart ? 2 : 0, 1, 1, lp ? sp->solver_iusol : 0, 0);
  if (child && child->SplexPam_) child->SplexPam_->solver_restart = 0;
  cont_poststack_free(rec);
  std::free(rec);
  if (rc) {
    if (child) ZQdeleteModel(&child);
    return fail(err, rc);
  }
  if (status < 0 && !sp->solver_iusol) {
    // A proof that the objective can fall without end says nothing about
    // feasibility: it is not an unbounded outcome.
    model->sol->model_status = status == -1 ? ZQ_STATUS_INFEASIBLE : ZQ_STATUS_INFORUNB;
    model->sol->method = -1;
  } else if (status > 0 && child) {
    model->prep_model = child;
    if (!child->parent) child->parent = model;
  }
  if (child && !child->sol) {
    if (int e = ZQallocateSolution(child)) {
      if (model->prep_model == child) model->prep_model = nullptr;
      ZQdeleteModel(&child);
      return fail(err, e);
    }
  }
  return child;
}

}  // namespace

ZQmodel *ZQcreatePrepModel(ZQmodel *model, int *err) {
  int dummy = 0;
  if (!err) err = &dummy;
  *err = 0;
  if (!model) return fail(err, ZQERR_ILLEGAL_NULL_POINTER);
  SplexPam *sp = model->SplexPam_;
  if (!sp || !model->env) return fail(err, ZQERR_ILLEGAL_NULL_POINTER);
  try {
    int type = 0;
    if (int rc = model_get_info(model, kItemModelType, &type)) return fail(err, rc);
    int level = 0;
    if (type == kTypeLP || type == kTypeQP || type == kTypeConic)
      level = run_lp_prelevel(model);
    else if (type == kTypeNLP)
      level = model->NLPPam_ ? run_nlp_prelevel(model) : 0;
    else
      level = model->BandBPam_ ? model->BandBPam_->mip_prelevel : 0;
    if (level == 0 || in_internal_solve(model)) return fail(err, ZQERR_INFO_NOT_AVAILABLE);

    ZQfreePresolvMemory(model);
    if (!model->sol) {
      if (int rc = ZQallocateSolution(model)) return fail(err, rc);
      model->sol->solve_time = lt_get_realtime();
    }
    int ncont = 0;
    for (int j = 0; j < model->nvars; ++j)
      ncont += !model->vartype || model->vartype[j] == 'C' || model->vartype[j] == 0;
    if (ncont < model->nvars) {
      ZQlogmod(model, 1, "\nThe %s is not available in this build.", "MIP presolve");
      return fail(err, ZQERR_NOT_SUPPORTED);
    }
    if (!(level & kLowMemoryPresolve)) return continuous_child(model, type, level, err);

    // The simplex's own LP presolve, its presolved LP handed out as a model.
    if (type != kTypeLP) return fail(err, ZQERR_INFO_NOT_AVAILABLE);
    prep_control ctl{2, 10, 1, 1, 2};
    ZQmodel *child = nullptr;
    int *bas = nullptr, done = 0, prestat = -1;
    double *x = nullptr;
    const int rc = prepOptimize(model, 1, &bas, &x, &done, &prestat, &child, &ctl);
    std::free(bas);
    std::free(x);
    if (rc) {
      if (child) ZQdeleteModel(&child);
      return fail(err, rc);
    }
    // Declined, or the presolve settled the model itself (its statuses say
    // how): there is no presolved model to hand out.
    if (!child) return fail(err, ZQERR_INFO_NOT_AVAILABLE);
    if (!child->sol) {
      if (int e = ZQallocateSolution(child)) {
        ZQdeleteModel(&child);
        return fail(err, e);
      }
    }
    return child;
  } catch (const std::bad_alloc &) {
    return fail(err, ZQERR_OUT_OF_MEMORY);
  }
}

ZQmodel *ZQcopyPrepModel(ZQmodel *model, int *err) {
  int dummy = 0;
  if (!err) err = &dummy;
  *err = 0;
  if (!model) return fail(err, ZQERR_ILLEGAL_NULL_POINTER);
  ZQmodel *parent = model->parent;
  if (!parent) return fail(err, ZQERR_INFO_NOT_AVAILABLE);
  const int ids[3] = {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL};
  int saved[3] = {0, 0, 0};
  bool read[3] = {false, false, false};
  for (int k = 0; k < 3; ++k) {
    read[k] = model_get_int_param(parent, ids[k], &saved[k]) == 0;
    if (read[k]) ZQsetModelIntParameter(parent, ids[k], 0);
  }
  ZQmodel *copy = ZQcopyModel(parent, err);
  ZQmodel *child = copy ? ZQcreatePrepModel(copy, err) : nullptr;
  for (int k = 0; k < 3; ++k)
    if (read[k]) ZQsetModelIntParameter(parent, ids[k], saved[k]);
  return child;
}
