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
  // An override counts only if a record is installed and the field differs from kRunKeep, so 0 is
  // a real override and not a sign of absence.
  return r && r->*field != kRunKeep ? r->*field : fallback;
}

// The settings that stand in for a field of the simplex parameter record.
struct splex_setting {
  // Pointers to members let one loop read, merge or copy any setting without naming it.
  int lp_run_settings::*run;  // field of the settings record
  int SplexPam::*param;       // parameter it overrides
};
// Both run_settings_copy_into and the scope's constructor walk this table. An integer override
// left out of it is neither copied to another model nor inherited by a nested scope, unless it is
// handled by name there, as nlp_prelevel and in_concurrent are.
constexpr splex_setting kSplexSettings[] = {
    {&lp_run_settings::lp_scale, &SplexPam::lp_scale},
    {&lp_run_settings::lp_prelevel, &SplexPam::lp_prelevel},
    {&lp_run_settings::prob_to_solve, &SplexPam::prob_to_solve},
    {&lp_run_settings::ipm_num_threads, &SplexPam::ipm_num_threads},
    {&lp_run_settings::ipm_max_iterations, &SplexPam::ipm_max_iterations},
    {&lp_run_settings::num_threads, &SplexPam::num_threads},
    {&lp_run_settings::decomposition_type, &SplexPam::decomposition_type},
    {&lp_run_settings::solver_usecutoffval, &SplexPam::solver_usecutoffval},
    {&lp_run_settings::ipm_check_convexity, &SplexPam::ipm_check_convexity},
    {&lp_run_settings::concurrent_optmode, &SplexPam::solver_concurrent_optmode},
    {&lp_run_settings::splex_ppricing, &SplexPam::splex_ppricing},
    {&lp_run_settings::splex_dpricing, &SplexPam::splex_dpricing},
};

// The double settings that stand in for fields of the simplex record.
struct splex_dou_setting {
  // An empty optional means no override, so no double value has to be reserved as a marker and
  // even -1.0 can be set.
  std::optional<double> lp_run_settings::*run;  // field of the settings record
  double SplexPam::*param;                      // parameter it overrides
};
constexpr splex_dou_setting kSplexDouSettings[] = {
    {&lp_run_settings::lp_itrlmt, &SplexPam::lp_itrlmt},
    {&lp_run_settings::solver_feastol, &SplexPam::solver_feastol},
    {&lp_run_settings::solver_opttol, &SplexPam::solver_opttol},
    {&lp_run_settings::solver_cutoffval, &SplexPam::solver_cutoffval},
};

double dou_in_force(const ZQmodel *model, std::optional<double> lp_run_settings::*field,
                    double fallback) {
  const lp_run_settings *r = model->run_settings;
  // This tests whether the optional holds a value, not the value itself, so an override of 0.0
  // still wins over the fallback.
  return r && r->*field ? *(r->*field) : fallback;
}

double splex_dou_in_force(const ZQmodel *model, std::optional<double> lp_run_settings::*run,
                          double SplexPam::*param) {
  const SplexPam *sp = model->SplexPam_;
  // Without a simplex record the fallback is 0.0; getters that need another default must test for
  // the record themselves, as run_lp_itrlmt does.
  return dou_in_force(model, run, sp ? sp->*param : 0.0);
}

int splex_in_force(const ZQmodel *model, int lp_run_settings::*run, int SplexPam::*param) {
  const SplexPam *sp = model->SplexPam_;
  return in_force(model, run, sp ? sp->*param : 0);
}

}  // namespace

int run_lp_scale(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::lp_scale, &SplexPam::lp_scale);
}

int run_lp_prelevel(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::lp_prelevel, &SplexPam::lp_prelevel);
}

int run_prob_to_solve(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::prob_to_solve, &SplexPam::prob_to_solve);
}

int run_ipm_num_threads(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::ipm_num_threads, &SplexPam::ipm_num_threads);
}

int run_ipm_max_iterations(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::ipm_max_iterations, &SplexPam::ipm_max_iterations);
}

int run_num_threads(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::num_threads, &SplexPam::num_threads);
}

int run_decomposition_type(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::decomposition_type, &SplexPam::decomposition_type);
}

int run_nlp_prelevel(const ZQmodel *model) {
  const NLPPam *np = model->NLPPam_;
  // This parameter lives in the nonlinear record, so it cannot go through splex_in_force or the
  // tables.
  return in_force(model, &lp_run_settings::nlp_prelevel, np ? np->nlp_prelevel : 0);
}

double run_solver_timlmt(const ZQmodel *model) {
  const SolverPam *p = model->SolverPam_;
  // The order is override, then the solver record, then -1.0 when there is neither.
  return dou_in_force(model, &lp_run_settings::solver_timlmt, p ? p->solver_timlmt : -1.0);
}

double run_lp_itrlmt(const ZQmodel *model) {
  // The branch exists for the default: with no simplex record and no override the result is -1.0,
  // where splex_dou_in_force alone would give 0.0.
  return model->SplexPam_ ? splex_dou_in_force(model, &lp_run_settings::lp_itrlmt,
                                               &SplexPam::lp_itrlmt)
                          : dou_in_force(model, &lp_run_settings::lp_itrlmt, -1.0);
}

double run_solver_feastol(const ZQmodel *model) {
  return splex_dou_in_force(model, &lp_run_settings::solver_feastol, &SplexPam::solver_feastol);
}

double run_solver_cutoffval(const ZQmodel *model) {
  return splex_dou_in_force(model, &lp_run_settings::solver_cutoffval,
                            &SplexPam::solver_cutoffval);
}

int run_solver_usecutoffval(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::solver_usecutoffval,
                        &SplexPam::solver_usecutoffval);
}

int run_ipm_check_convexity(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::ipm_check_convexity,
                        &SplexPam::ipm_check_convexity);
}

int run_concurrent_optmode(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::concurrent_optmode,
                        &SplexPam::solver_concurrent_optmode);
}

int run_splex_ppricing(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::splex_ppricing, &SplexPam::splex_ppricing);
}

int run_splex_dpricing(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::splex_dpricing, &SplexPam::splex_dpricing);
}

// Tells whether the installed record itself decides on the use of the cutoff, whichever way. An
// override of 0 gives true here while run_solver_usecutoffval returns 0; a value from the simplex
// parameters alone gives false.
bool run_steers_cutoff(const ZQmodel *model) {
  const lp_run_settings *r = model->run_settings;
  return r && r->solver_usecutoffval != kRunKeep;
}

bool run_in_concurrent(const ZQmodel *model) {
  return splex_in_force(model, &lp_run_settings::in_concurrent, &SplexPam::inConcurrent) != 0;
}

double run_solver_opttol(const ZQmodel *model) {
  // Same pattern as run_lp_itrlmt, but the value without record or override is 1e-7.
  return model->SplexPam_ ? splex_dou_in_force(model, &lp_run_settings::solver_opttol,
                                               &SplexPam::solver_opttol)
                          : dou_in_force(model, &lp_run_settings::solver_opttol, 1e-7);
}

// Writes the settings in force on one model into the parameter records of another, so they hold
// there without a settings record. It does nothing unless the source has a settings record and
// both models have simplex parameters.
void run_settings_copy_into(const ZQmodel *from, ZQmodel *to, bool with_marks) {
  if (!from->run_settings || !from->SplexPam_ || !to->SplexPam_) return;
  SplexPam *sp = to->SplexPam_;
  // The value in force is copied even where the record keeps a field, so the target also takes
  // over the source's plain parameter. If the source has num_threads 8 with no override, the
  // target gets 8 whatever it had before.
  for (const splex_setting &f : kSplexSettings) sp->*f.param = splex_in_force(from, f.run, f.param);
  for (const splex_dou_setting &f : kSplexDouSettings)
    sp->*f.param = splex_dou_in_force(from, f.run, f.param);
  // The time limit differs: it is written only when overridden, and otherwise the target keeps its
  // own.
  if (to->SolverPam_ && from->run_settings->solver_timlmt)
    to->SolverPam_->solver_timlmt = *from->run_settings->solver_timlmt;
  if (from->NLPPam_ && to->NLPPam_) to->NLPPam_->nlp_prelevel = run_nlp_prelevel(from);
  // The concurrent mark is copied only on request and only when the record sets it.
  if (with_marks && from->run_settings->in_concurrent != kRunKeep)
    sp->inConcurrent = from->run_settings->in_concurrent;
}

// Installs a private copy of the settings, completed from the scope around it. If the outer scope
// sets num_threads 4 and lp_prelevel 1 and the inner one sets only num_threads 2, then 2 and 1 are
// in force. An inner scope can replace an outer override, but it cannot restore the plain
// parameter by keeping the field, since kept fields are inherited.
run_settings_scope::run_settings_scope(ZQmodel *model, const lp_run_settings &settings)
    : model_(model), outer_(model->run_settings), merged_(settings) {
  if (outer_) {
    auto keep_outer = [&](int lp_run_settings::*f) {
      if (merged_.*f == kRunKeep) merged_.*f = outer_->*f;
    };
    for (const splex_setting &f : kSplexSettings) keep_outer(f.run);
    auto keep_outer_dou = [&](std::optional<double> lp_run_settings::*f) {
      if (!(merged_.*f)) merged_.*f = outer_->*f;
    };
    for (const splex_dou_setting &f : kSplexDouSettings) keep_outer_dou(f.run);
    // These three are in neither table, so they are merged by name; a new field outside the tables
    // needs its own line here.
    keep_outer_dou(&lp_run_settings::solver_timlmt);
    keep_outer(&lp_run_settings::nlp_prelevel);
    keep_outer(&lp_run_settings::in_concurrent);
  }
  // The model now points into this object, so the scope must stay in place while it is in force
  // and the model must outlive it.
  model_->run_settings = &merged_;
}

// Puts back the record found at construction, null for the outermost scope. Nested scopes must
// therefore end in reverse order, or the model would be left pointing at a record that no longer
// exists.
run_settings_scope::~run_settings_scope() { model_->run_settings = outer_; }
