// The presolve hand-over entries: ZQPreAlgMIP presolves a model and hands
// the reduced model (or the model itself) to a caller's solve routine;
// ZQPreRelaxMIP hands it to the pre-relaxation heuristic. Both map a
// feasible or optimal result back into the caller's model and leave no
// reduced model and no sets reformulation beyond what the model had on
// entry. Neither saves or restores parameter records; the only field they
// write is the MIP feasibility tolerance.
//
// The pre-relaxation heuristic itself (one- and two-change local search,
// depth-first enumeration) lives in src/mip/prerelax/.
#include <algorithm>
#include <cmath>

#include "env/param_records.h"
#include "mip/entry/mip_entry.h"
#include "mip/entry/sets_reform.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "mip/presolve/mip_feas_check.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_solve.h"
#include "mip/prerelax/prerelax.h"
#include "tarvo.h"

namespace {

// The integer tolerances of the caller's model, put back when the solve
// of the model itself ran with the tolerance of an exact integer model.
struct param_guard {
  ZQmodel *m;
  double inttol, relinttol;
  explicit param_guard(ZQmodel *model)
      : m(model),
        inttol(model->BandBPam_->mip_inttol),
        relinttol(model->BandBPam_->mip_relinttol) {}
  ~param_guard() { m->BandBPam_->mip_inttol = inttol, m->BandBPam_->mip_relinttol = relinttol; }
};

// Steps shared by both entries before the presolve: the feasibility
// tolerance, the sets reformulation (applied when not in force; *reformed
// tells the caller to undo it) and the MIP solution block. Indicator rows
// the solve driver already applied are part of the rewrite in force: an
// undo here would take them out of the model the driver goes on solving.
int prepare(ZQmodel *m, bool *reformed) {
  *reformed = false;
  BandBPam *bp = m->BandBPam_;
  bp->mip_feastol = m->SplexPam_->solver_feastol;
  if (m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0)
    bp->mip_feastol = std::max(m->NLPPam_->nlp_feastol, m->SplexPam_->solver_feastol);
  if (!m->mip->sets_reformulated && !m->mip->sc_reformulated && !m->ind_applied) {
    *reformed = true;
    if (int rc = bnb_add_sets_prob(m, nullptr)) return rc;
  }
  if (!m->mipsol) return ZQmipallocateSolution(m);
  return 0;
}

bool has_point(const ZQmodel *m) {
  return m && m->mipsol &&
         (m->mipsol->MIPstatus == ZQ_STATUS_OPTIMAL || m->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE);
}

// Step 12 of both entries: a feasible or optimal result of the solve model
// goes back into model and is checked there. 0 or the replay's error.
int take_result(ZQmodel *model, mippre_front *f, ZQmodel *solve, int printlevel,
                const char *found_line) {
  if (!has_point(solve)) return 0;
  int rc = 0;
  if (f->reduced) rc = mippre_map_back(model, f->reduced, &f->st);
  double pinf = 0.0, iinf = 0.0;
  int errs = 0;
  if (mip_check_feas_omodel(model, &pinf, &iinf, &errs, 0, 0, nullptr)) {
    model->mip->rs_mip_pinf[0] = pinf, model->mip->rs_mip_intinf[0] = iinf;
    if (printlevel > 0 && model->cb_log) {
      ZQlogmod(model, 1, found_line, model->mipsol->mip_obj);
      ZQlogmod(model, 1, "\nInfeasibility of solution: %2.1e", pinf);
      ZQlogmod(model, 1, "\nInteger infeasibility of solution: %2.1e\n\n", iinf);
    }
  }
  return rc;
}

// The levels both entries take: a presolve level is a bit set (0 skips the
// presolve), a print level is -1 (the model's MIP print level) or more, and
// the pre-relaxation heuristic knows -1 (solver decides), 0 (off) and the
// levels 1 to 3. A level outside these lists is refused before any work.
constexpr int kPrintLevelOfModel = -1;
constexpr int kRelaxLevelDecide = -1, kRelaxLevelMax = 3;

int check_levels(ZQmodel *model, int prelevel, int printlevel) {
  if (prelevel < 0 || printlevel < kPrintLevelOfModel) {
    ZQlogmod(model, 1, "\nPresolve level %d or print level %d is out of range.", prelevel,
             printlevel);
    return ZQERR_PARAMETER_OUT_OF_RANGE;
  }
  return 0;
}

int check_relax_level(ZQmodel *model, int relax_level) {
  if (relax_level >= kRelaxLevelDecide && relax_level <= kRelaxLevelMax) return 0;
  ZQlogmod(model, 1, "\nHeuristic level must be from 1 to 3\n");
  return ZQERR_PARAMETER_OUT_OF_RANGE;
}

void finish(ZQmodel *model, mippre_front *f, bool reformed) {
  mippre_front_free(f);
  if (reformed) bnb_del_sets_prob(model);
}

}  // namespace

extern "C" ZQ_API int ZQPreAlgMIP(ZQmodel *model, ZQ_PREMIP_SOLVE_FUNC routine, int prelevel,
                                  int printlevel, void *task_options, int *status) {
  const lt_time start = lt_get_realtime();
  if (!model || !routine) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || !model->BandBPam_ || !model->SplexPam_)
    return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if (int rc = check_levels(model, prelevel, printlevel)) return model_fail(model, rc);
  SplexPam *sp = model->SplexPam_;
  sp->inMIPPreAlg = 1;
  bool reformed = false;
  mippre_front f{};
  int rc = prepare(model, &reformed);
  if (printlevel == -1) printlevel = model->BandBPam_->mip_printlevel;
  if (!rc)
    rc = mippre_front_run(model, prelevel, printlevel, model->BandBPam_->mip_preprintlevel, 1,
                          start, &f);
  if (!rc && model->mipsol) model->mipsol->tot_time = start;
  if (!rc && !f.decided) {
    ZQmodel *solve = f.reduced ? f.reduced : model;
    const param_guard keep(model);
    mippre_apply_exact_ints(&f, solve);
    rc = setup_external_task(solve, task_options);
    if (!rc) rc = routine(solve, task_options, f.cg, status);
    if (const int mrc = take_result(model, &f, solve, printlevel,
                                    "\nFOUND MIP solution ,  Original Objvalue  : %e  (*P)\n"))
      rc = mrc;
  }
  finish(model, &f, reformed);
  sp->inMIPPreAlg = 0;
  return rc ? model_fail(model, rc) : 0;
}

extern "C" ZQ_API int ZQPreRelaxMIP(ZQmodel *model, int relax_level, int prelevel, int printlevel,
                                    int *found) {
  const lt_time start = lt_get_realtime();
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nPOSD > 0) return 0;
  const int mip_print = model->BandBPam_ ? model->BandBPam_->mip_printlevel : 0;
  if (mip_print > 4)
    ZQlogmod(model, 1, "\nStarted ZQPreRelaxMIP (nPreRelaxLevel:%d, nPreLevel:%d)", relax_level,
             prelevel);
  if (model->status == ZQ_STATUS_UNLOADED || !model->BandBPam_ || !model->SplexPam_)
    return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if (int rc = check_levels(model, prelevel, printlevel)) return model_fail(model, rc);
  if (int rc = check_relax_level(model, relax_level)) return model_fail(model, rc);
  int heu_print = printlevel;
  if (printlevel == -1) {
    printlevel = mip_print;
    heu_print = printlevel <= 0 ? 0 : printlevel <= 2 ? 1 : 2;
  }
  bool reformed = false;
  mippre_front f{};
  int rc = prepare(model, &reformed);
  if (!rc)
    rc = mippre_front_run(model, prelevel, printlevel, model->BandBPam_->mip_preprintlevel, 1,
                          start, &f);
  if (!rc && model->mipsol) model->mipsol->tot_time = start;
  if (!rc && !f.decided) {
    ZQmodel *solve = f.reduced ? f.reduced : model;
    const param_guard keep(model);
    mippre_apply_exact_ints(&f, solve);
    rc = ZQPreRelaxMIP2(solve, relax_level, heu_print, found);
    const char *line = "\nFOUND MIP solution in PRERELAX HEU,  Original Objvalue  : %e  (*P)\n";
    if (const int mrc = take_result(model, &f, solve, printlevel, line)) rc = mrc;
  }
  // A stop the MIP callback asked on the point of a model the presolve
  // settled ends the caller's solve as a stop asked in a search does.
  if (!rc && f.stopped) rc = ZQERR_USER_INTERRUPT;
  finish(model, &f, reformed);
  if (mip_print > 4) ZQlogmod(model, 1, "\nTerminated ZQPreRelaxMIP (error:%d)", rc);
  return rc ? model_fail(model, rc) : 0;
}
