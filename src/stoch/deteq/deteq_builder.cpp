// The deterministic equivalents of a stochastic model: one ordinary model
// of the owning model's environment that holds every scenario at once,
// either node-wise (one block per event-tree node) or scenario-wise (one
// copy of the core per scenario with non-anticipativity rows). The first
// request builds the form and keeps it in the stochastic data; later
// requests return the kept model, whatever changed in between. A build that
// fails part-way keeps nothing, so the next request builds afresh. Every
// equivalent carries the owning model's parameters and callbacks and a link
// back to the stochastic data, whose quick-back information its solves read.
#include <new>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/results.h"
#include "simplex/poll.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/core_instances.h"
#include "stoch/deteq/deteq.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_info.h"
#include "stoch/sp_profile.h"
#include "env/env.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr double kIntRange = 2147483647.0;  // sizes from here on do not fit an int

// Hands back a reference to the stored pointer, so callers can test, fill or delete the kept model
// through it. A type that is neither implicit nor explicit lands on the chance slot, so
// SP_DETEQ_ANY has to be resolved by chosen_type first.
ZQmodel *&slot(SPEventTree &ev, int type) {
  if (type == SP_DETEQ_IMPLICIT) return ev.deteqImplicit;
  if (type == SP_DETEQ_EXPLICIT) return ev.deteqExplicit;
  return ev.deteqChance;
}

// A concrete request passes through untouched. For SP_DETEQ_ANY the order of the tests matters:
// chance sets win over the model class, because the two matrix forms are refused once sets exist.
int chosen_type(SPData *d, int type, int cls) {
  if (type != SP_DETEQ_ANY) return type;
  if (d->chance.numSets > 0) return SP_DETEQ_CHANCE;
  if (cls == 14 || cls == 19 || d->core.instruction()) return SP_DETEQ_EXPLICIT;
  return SP_DETEQ_IMPLICIT;
}

// The counts are read as doubles so that a product past the int range can still be compared. For
// example, 50,000 scenarios of 50,000 columns give 2.5e9, which is above the limit and refused
// before anything is allocated.
int too_large(SPData *d, int cols_item, int rows_item) {
  double cols = 0, rows = 0;
  if (int rc = ZOV_getStocInfo(d, cols_item, -1, &cols)) return rc;
  if (int rc = ZOV_getStocInfo(d, rows_item, -1, &rows)) return rc;
  return cols >= kIntRange || rows >= kIntRange ? ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE : 0;
}

// A sampled model takes its title from the model it was sampled from. The pointer arrays only
// borrow the strings held in lp, so lp must stay alive and unresized until the load call returns.
int load_names(SPData *d, ZQmodel *m, deteq_lp &lp) {
  ZQmodel *owner = d->sampledFrom ? d->sampledFrom->model : d->model;
  char title[SP_MAX_NAME + 1];
  std::snprintf(title, sizeof title, "%s_%s", owner && owner->title ? owner->title : "", "DETEQ");
  std::vector<char *> rp, cp;
  for (std::string &s : lp.rowNames) rp.push_back(s.data());
  for (std::string &s : lp.colNames) cp.push_back(s.data());
  ZQmodel *core = d->core.coreModel;
  return ZQloadNameData(m, title, core ? core->objname : nullptr, core ? core->rhsname : nullptr,
                        core ? core->rngname : nullptr, core ? core->bndname : nullptr,
                        rp.empty() ? nullptr : rp.data(), cp.empty() ? nullptr : cp.data(), nullptr);
}

// The caller owns the returned model and must delete it if a later step fails. A null return comes
// with a nonzero *rc; a failed creation is reported as an internal error whatever code it gave.
ZQmodel *new_deteq(SPData *d, int *rc) {
  ZQenv *env = nullptr;
  if ((*rc = ZQgetModelEnv(d->model, &env))) return nullptr;
  ZQmodel *m = ZQcreateModel(env, rc);
  if (!m) {
    *rc = ZQERR_INTERNAL_ERROR;
    return nullptr;
  }
  m->sp_link = d;
  m->sp_solving = 1;
  ZOV_memCopyPam(m, d->model);
  ZOV_memCopyCback(m, d->model);
  return m;
}

// Everything is gathered in lp first and loaded in one go; names come last because they attach to
// rows and columns that must already exist. The size checks run before collection, which needs
// memory in proportion to those sizes.
int build_matrix(SPData *d, int type, ZQmodel *m, bool names) {
  deteq_lp lp;
  if (type == SP_DETEQ_IMPLICIT) {
    sp_log(d, 1, "\nBuilding implicit deterministic equivalent (deteqi)... ");
    if (int rc = too_large(d, 13231, 13233)) return rc;
    if (d->core.instruction()) return ZQERR_NOT_SUPPORTED;
    if (int rc = sp_collect_implicit(d, lp, names)) return rc;
  } else {
    sp_log(d, 1, "\nBuilding explicit deterministic equivalent (deteqe)... ");
    if (int rc = too_large(d, 13235, 13237)) return rc;
    {
      sp_prof_region blocks(d->model, SP_PROF_DETEQE_BLOCKS);
      if (int rc = sp_collect_explicit(d, lp, names)) return rc;
    }
    sp_prof_region nac(d->model, SP_PROF_NAC);
    if (int rc = sp_collect_nac(d, lp, names)) return rc;
  }
  if (int rc = sp_load_deteq(d, lp, m)) return rc;
  if (!lp.qVal.empty()) sp_log(d, 1, type == SP_DETEQ_IMPLICIT ? "\nLoaded quadratic terms (deteqi)... " : "\nLoaded quadratic terms (deteqe)... ");
  return names ? load_names(d, m, lp) : 0;
}

int build(SPData *d, int type, ZQmodel **out) {
  sp_prof_region timer(d->model, SP_PROF_DETEQ_BUILD);
  SPCore &c = d->core;
  d->info.deteqStamp = lt_get_realtime();
  if (timelapsed(d->model, d->info.deteqStamp, 17, 1, -1.0)) return ZQERR_USER_INTERRUPT;
  if (sp_num_scenarios_d(d) >= kIntRange) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  // The core is a shared work area that scenario loading overwrites, so each stage goes back to
  // its defaults before the build reads it.
  for (int t = 0; t < c.numStages; ++t)
    if (int rc = ZOV_setCoreToDefaultByStage(&c, t)) return rc;
  ZQenv *env = nullptr;
  ZQgetModelEnv(d->model, &env);
  int linearz = -99;
  if (env) env_get_int_param(env, ZQ_IPARAM_NLP_LINEARZ, &linearz);
  // The environment setting is shared by its other models, so it is changed only for the build and
  // put back below on success and failure alike. Nothing between the two calls may return early.
  // If no value was read, linearz stays -99 and neither call runs.
  if (env && linearz != -99) ZQsetEnvIntParameter(env, ZQ_IPARAM_NLP_LINEARZ, 1);
  int rc = 0;
  ZQmodel *m = new_deteq(d, &rc);
  const bool names = d->spPam->stoc_namedata_level > 2;
  if (m) {
    try {
      // Only the explicit form has an instruction-list route. An implicit request on such a core
      // goes to build_matrix, which answers ZQERR_NOT_SUPPORTED.
      if (type == SP_DETEQ_EXPLICIT && c.instruction()) {
        sp_log(d, 1, "\nBuilding explicit deterministic equivalent (deteqe)... ");
        rc = too_large(d, 13235, 13237);
        if (!rc) rc = sp_build_explicit_ilist(d, m);
      } else {
        rc = build_matrix(d, type, m, names);
      }
    } catch (const std::bad_alloc &) {
      rc = ZQERR_OUT_OF_MEMORY;
    }
  }
  if (env && linearz != -99) ZQsetEnvIntParameter(env, ZQ_IPARAM_NLP_LINEARZ, linearz);
  // This last poll can still reject a finished model, which is then deleted like a partial one;
  // *out is written only after it passes.
  if (!rc && timelapsed(d->model, d->info.deteqStamp, 19, 1, -1.0)) rc = ZQERR_USER_INTERRUPT;
  if (rc) {
    ZQdeleteModel(&m);
    return rc;
  }
  const lt_time now = lt_get_realtime();
  d->info.deteqTime = lt_get_dsec(lt_diff_time(&now, &d->info.deteqStamp));
  sp_log(d, 1, "\nDone building deterministic equivalent, time: %.2f secs \n", d->info.deteqTime);
  *out = m;
  return 0;
}

}  // namespace

// The else-if chain works as a pipeline: each step stores its code in rc and the first nonzero one
// ends it. The returned model still belongs to the stochastic data, so callers must not delete it.
// The error pointer may be null.
ZQmodel *ZOV_getDeteqModel(SPData *data, int type, int *error) {
  int rc = 0;
  ZQmodel *m = nullptr;
  int cls = 0;
  if (!data) {
    rc = ZQERR_ILLEGAL_NULL_POINTER;
  } else if (!(data->flags & SP_FLAG_TREE_BUILT) && (rc = ZOV_buildEventTree(data))) {
    // the tree's own refusal (too many scenarios, continuous parameters)
  } else if ((rc = ZQI_get_model_type(data->model, &cls))) {
  } else if (type < SP_DETEQ_ANY || type > SP_DETEQ_CHANCE) {
    rc = ZQERR_PARAMETER_OUT_OF_RANGE;
  } else {
    const int t = chosen_type(data, type, cls);
    if (type == SP_DETEQ_ANY)
      sp_log(data, 1, "\nDeterministic equivalent type is %d (model class: %d)... ", t, cls);
    if (t != SP_DETEQ_CHANCE && data->chance.numSets > 0) {
      rc = ZQERR_PARAMETER_OUT_OF_RANGE;
    } else if ((m = slot(data->stoc, t))) {
      // kept from an earlier request
    } else if (t == SP_DETEQ_CHANCE) {
      m = ZOV_getDeteqChanceModel(data, &rc);
    } else if (!(rc = build(data, t, &m))) {
      // The slot is filled only after a complete build, so a non-null slot can be returned without
      // further checks.
      slot(data->stoc, t) = m;
    }
  }
  if (error) *error = rc;
  return rc ? nullptr : m;
}

// Call this when the stochastic data changes, since the getter does not notice changes itself.
// Pointers obtained from it earlier are invalid afterwards.
void sp_drop_equivalents(SPData *data) {
  if (!data) return;
  for (int type : {SP_DETEQ_IMPLICIT, SP_DETEQ_EXPLICIT, SP_DETEQ_CHANCE})
    ZQdeleteModel(&slot(data->stoc, type));
  // The flags go together with the slack arrays they describe; a flag left set would announce
  // values that were just cleared.
  data->flags &= ~(SP_FLAG_SLACKS_IMPLICIT | SP_FLAG_SLACKS_EXPLICIT);
  data->deteqSlacks.clear();
  data->deteqSlacksAt.clear();
  data->chance.ccSlacks.clear();
  sp_release_chance_bookkeeping(data->chance);
  ZQdeleteModel(&data->stoc.ccpDirect);
}
