// The call-scoped settings record of the solve routes (run_settings.h): the
// accessors that read the value in force and the scope that installs a
// record on the model and takes it off again.
#include "model/run_settings.h"

#include <initializer_list>

#include "model/model.h"

namespace {

// The override of one field, or `fallback` when the record in force keeps it.
int in_force(const ZQmodel *model, int lp_run_settings::*field, int fallback) {
  const lp_run_settings *r = model->run_settings;
  return r && r->*field != kRunKeep ? r->*field : fallback;
}

}  // namespace

int run_lp_scale(const ZQmodel *model) {
  const SplexPam *sp = model->SplexPam_;
  return in_force(model, &lp_run_settings::lp_scale, sp ? sp->lp_scale : 0);
}

int run_lp_prelevel(const ZQmodel *model) {
  const SplexPam *sp = model->SplexPam_;
  return in_force(model, &lp_run_settings::lp_prelevel, sp ? sp->lp_prelevel : 0);
}

int run_prob_to_solve(const ZQmodel *model) {
  const SplexPam *sp = model->SplexPam_;
  return in_force(model, &lp_run_settings::prob_to_solve, sp ? sp->prob_to_solve : 0);
}

int run_ipm_num_threads(const ZQmodel *model) {
  const SplexPam *sp = model->SplexPam_;
  return in_force(model, &lp_run_settings::ipm_num_threads, sp ? sp->ipm_num_threads : 0);
}

int run_nlp_prelevel(const ZQmodel *model) {
  const NLPPam *np = model->NLPPam_;
  return in_force(model, &lp_run_settings::nlp_prelevel, np ? np->nlp_prelevel : 0);
}

bool run_in_concurrent(const ZQmodel *model) {
  const SplexPam *sp = model->SplexPam_;
  return in_force(model, &lp_run_settings::in_concurrent, sp ? sp->inConcurrent : 0) != 0;
}

int run_num_threads(const ZQmodel *model) {
  const SplexPam *sp = model->SplexPam_;
  return in_force(model, &lp_run_settings::num_threads, sp ? sp->num_threads : 0);
}

int run_decomposition_type(const ZQmodel *model) {
  const SplexPam *sp = model->SplexPam_;
  return in_force(model, &lp_run_settings::decomposition_type, sp ? sp->decomposition_type : 0);
}

void run_settings_copy_into(const ZQmodel *from, ZQmodel *to, bool with_marks) {
  if (!from->run_settings || !from->SplexPam_ || !to->SplexPam_) return;
  SplexPam *sp = to->SplexPam_;
  sp->lp_scale = run_lp_scale(from);
  sp->lp_prelevel = run_lp_prelevel(from);
  sp->prob_to_solve = run_prob_to_solve(from);
  sp->ipm_num_threads = run_ipm_num_threads(from);
  sp->num_threads = run_num_threads(from);
  sp->decomposition_type = run_decomposition_type(from);
  if (from->NLPPam_ && to->NLPPam_) to->NLPPam_->nlp_prelevel = run_nlp_prelevel(from);
  if (with_marks && from->run_settings->in_concurrent != kRunKeep)
    sp->inConcurrent = from->run_settings->in_concurrent;
}

run_settings_scope::run_settings_scope(ZQmodel *model, const lp_run_settings &settings)
    : model_(model), outer_(model->run_settings), merged_(settings) {
  if (outer_) {
    for (int lp_run_settings::*f :
         {&lp_run_settings::lp_scale, &lp_run_settings::lp_prelevel,
          &lp_run_settings::prob_to_solve, &lp_run_settings::nlp_prelevel,
          &lp_run_settings::ipm_num_threads, &lp_run_settings::in_concurrent,
          &lp_run_settings::num_threads, &lp_run_settings::decomposition_type})
      if (merged_.*f == kRunKeep) merged_.*f = outer_->*f;
  }
  model_->run_settings = &merged_;
}

run_settings_scope::~run_settings_scope() { model_->run_settings = outer_; }
