// The heuristics of the heuristic solve that stand on a root node of the
// branch and bound, and the pre-relaxation one.
//
// Each runs on a private copy of the host's model: the copy is presolved
// (unless the presolve level is 0), a search record is loaded on the
// presolved model, the root relaxation is solved where the heuristic needs
// it, the heuristic runs and its points reach the presolved model's MIP
// solution block through the search's incumbent update; a point found there
// is mapped back through the postsolve stack into the copy's block. The
// copy is thrown away by the caller, so nothing here needs restoring beyond
// what the search record owns.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "env/param_records.h"
#include "mip/bnb/bnb_services.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/entry/mip_entry.h"
#include "mip/entry/sets_reform.h"
#include "mip/heur/heur.h"
#include "mip/presolve/mip_pre_solve.h"
#include "mip/pump/pump.h"
#include "mip/pump/pump_heu_solve.h"
#include "model/model.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr double kWorkPerRow = 1.4e-5;  // seconds of one weighted iteration per square-root row
constexpr double kStallRelaxations = 200;    // stall time: this many of the longest relaxations
constexpr double kStallIterFactor = 100;     // stall work: this many root solves' iterations
constexpr int kRoundMaxHard = 100;           // the dispatcher's limit of hard rows
constexpr int kRoundCaller = -6;             // the dispatcher's caller code for this run

// One heuristic's frame: the copy, the presolved model and the search.
struct heu_frame {
  ZQmodel *c = nullptr;   // the thread's copy
  ZQmodel *w = nullptr;   // the model searched (the presolved one, or c)
  mippre_front f{};       // presolve result (stack, reduced model, graph)
  bool pre_ran = false;   // f needs freeing
  bool reformed = false;  // bnb_del_sets_prob is due on c
  bnbdata *b = nullptr;   // search record (owned)
  bool loaded = false;    // bnb_unload is due
  lt_time start{};        // start of the heuristic
  char buf[1024] = {};    // message buffer of the search record
};

bool loaded_model(const ZQmodel *m) {
  return m->status != ZQ_STATUS_UNLOADED && m->SplexPam_ && m->BandBPam_ && m->SolverPam_ &&
         m->NLPPam_;
}

// Common frame steps 1 to 4. *settled is 1 when the presolve decided the
// model (its verdict or point is in c's block already).
int frame_open(heu_frame &F, ZQmodel *c, int prelevel, int print, int *settled) {
  *settled = 0;
  if (!c) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!loaded_model(c)) return ZQERR_MODEL_NOT_LOADED;
  int sense = 0;
  if (ZQgetLPData(c, &sense, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr))
    return ZQERR_INTERNAL_ERROR;
  F.c = F.w = c;
  F.start = lt_get_realtime();
  if (!c->mipsol)
    if (int rc = ZQmipallocateSolution(c)) return rc;
  BandBPam *bp = c->BandBPam_;
  bp->mip_feastol = c->SplexPam_->solver_feastol;
  if (c->nnlp_nnz > 0 || c->nnlp_obj_nnz > 0)
    bp->mip_feastol = std::fmax(c->NLPPam_->nlp_feastol, c->SplexPam_->solver_feastol);
  c->SplexPam_->inMIP = 1;
  F.reformed = true;
  if (int rc = bnb_add_sets_prob(c, nullptr)) return rc;
  if (prelevel != 0) {
    F.pre_ran = true;
    if (int rc = mippre_front_run(c, prelevel, 0, 0, 0, F.start, &F.f, 0)) return rc;
    if (F.f.decided) {
      *settled = 1;
      return 0;
    }
    if (F.f.reduced) {
      F.w = F.f.reduced;
      F.w->BandBPam_->mip_prelevel = 0;
    }
    mippre_apply_exact_ints(&F.f, F.w);
  }
  F.b = static_cast<bnbdata *>(std::calloc(1, sizeof(bnbdata)));
  if (!F.b) return ZQERR_OUT_OF_MEMORY;
  F.b->msgbuf = F.buf;
  F.loaded = true;
  ZQmodel *w = F.w;
  const int rc = bnb_load(F.b, w, nullptr, w->BandBPam_, w->BandBPam_, F.start, print, 0, F.start,
                          F.f.cg, F.buf);
  if (!rc && w->mipsol) w->mipsol->tot_time = F.start;
  return rc;
}

// Common frame steps 6 and 7: the search's outcome into the searched
// model's block, the map-back into the copy, the clean-up.
int frame_close(heu_frame &F, int rc) {
  if (F.loaded) {
    if (F.w->mipsol)
      F.w->mipsol->MIPstatus = mip_status_of_search(F.b->bnb_status, F.w->mipsol->MIPstatus, false);
    bnb_unload(F.b);
  }
  std::free(F.b);
  F.b = nullptr;
  const ZQmipsol *ws = F.w ? F.w->mipsol : nullptr;
  const bool has_point =
      ws && (ws->MIPstatus == ZQ_STATUS_OPTIMAL || ws->MIPstatus == ZQ_STATUS_FEASIBLE);
  if (!rc && F.w != F.c && has_point) rc = mippre_map_back(F.c, F.w, &F.f.st);
  if (F.pre_ran) mippre_front_free(&F.f);
  if (F.reformed) bnb_del_sets_prob(F.c);
  return rc;
}

// The search's row activity bounds over its box, which the pump and the
// roundings read; false when they cannot be set up.
bool setup_rows(bnbdata *b) {
  if (b->ip.nint == 0) return true;
  return lpdata_setup_rowbounds2(&b->lp, b->model, b->rhs, 0, b->lb, b->ub, b->ip.intmap, b->ip.ilb,
                                 b->ip.iub) != 0;
}

// The root relaxation of the frame's search. 0 with *go_on 1 when the
// heuristic proper is to run; otherwise the root settled or stopped it.
int frame_root(heu_frame &F, int *status, int *go_on) {
  *go_on = 0;
  bnbdata *b = F.b;
  if (!setup_rows(b)) return ZQERR_INTERNAL_ERROR;
  bnb_get_globalbound_opt(b);
  bnb_optimizeLP(b, status, 2, -BNB_INF, 1);
  int err = 0;
  const int r = check_lpstatus(b, *status, 1, &err, F.buf);
  if (r == ROOT_STOPPED) return err;
  if (r == ROOT_DECIDED || r == ROOT_UNBOUNDED || r == ROOT_FAILED) {
    // An integral root point is the optimum; an infeasible root proves the
    // model infeasible. A failed or unbounded root proves nothing here.
    if (!err && r != ROOT_UNBOUNDED && b->bnb_status == BNB_INCUMBENT) {
      b->bnb_status = BNB_OPTIMAL;
      b->best_bound = b->cutoff;
    }
    return err;
  }
  *go_on = 1;
  return 0;
}

// Pump step 1: the budgets of the pump-style heuristics.
struct pump_budget {
  double time, stall_time, work, stall_work;
};
pump_budget budgets(const bnbdata *b) {
  pump_budget p;
  const double q = kWorkPerRow * std::sqrt(static_cast<double>(std::max(b->lp.m, 1)));
  const double tau = lt_get_dsec(b->max_lp_time);
  p.time = b->fp_timlim;
  p.stall_time = kStallRelaxations * tau > 1 ? kStallRelaxations * tau : 1.0;
  p.work = p.time < 0 ? -1.0 : p.time / q;
  p.stall_work = std::fmax(kStallIterFactor * b->ref_iter_sim, 1.0 / q);
  return p;
}

// Pump step 2: the pump-style heuristics first. *found the replaced-
// objective heuristic's count, *coef_ran whether the coefficient-change
// pump started.
int first_heuristics(bnbdata *b, const pump_budget &p, int *found, int *coef_ran) {
  *found = 0, *coef_ran = 0;
  const bool cones_and_links = b->model->ncones > 0 && 2 * b->sclist.count >= b->ip.nint;
  if (b->lp.is_nonlinear) {
    if (!cones_and_links) return 0;
    return bnb_fake_obj_heu(b, found, 1, 0, p.time, p.stall_time, p.work, p.stall_work);
  }
  int ignored = 0, bound_ran = 0;
  bnb_coef_change_fp_heu(b, &ignored, p.time, coef_ran);
  if (!*coef_ran) bnb_gint_bound_change_fp_heu(b, &ignored, p.time, &bound_ran);
  if (*coef_ran || bound_ran) return 0;
  return bnb_fake_obj_heu(b, found, 1, 0, p.time, p.stall_time, p.work, p.stall_work);
}

// The pump family on the solved root (pump steps 1 to 4).
int run_pump(bnbdata *b, int pass) {
  const pump_budget p = budgets(b);
  int found = 0, coef_ran = 0;
  if (int rc = first_heuristics(b, p, &found, &coef_ran)) return rc;
  if (!pump_fp2_worth(b, found, coef_ran != 0)) return 0;
  double gap = 0, left = 0;
  if (bnb_check_approx_opt(b, &gap, &left)) return 0;
  int st = 0;
  return bnb_heu_feas_pump(b, &st, nullptr, 0, pass, pump_fp2_wide(b, found), p.time, p.stall_time,
                           p.work, p.stall_work, pump_fp2_cut_mode(b, found, coef_ran != 0), 0,
                           nullptr, 1, nullptr);
}

// The rounding without a relaxation on the search's own copies.
int run_round_no_lp(bnbdata *b) {
  if (b->ip.nint == 0 || !setup_rows(b)) return 0;
  return bnb_round_without_lp(b, b->has_timlim ? b->timlim : -1.0, 0);
}

// The rounding dispatcher on the root relaxation point.
int run_round_root(bnbdata *b, int status) {
  if (status != RLX_OPTIMAL && status != RLX_BASIC_OPTIMAL) return 0;
  const solution &r = b->relax;
  std::vector<int> list(static_cast<size_t>(b->ip.nint) + 1);
  int nsecond = 0, nfixfrac = 0;
  const int v =
      ipdata_x_vio_list(&b->ip, r.x, list.data(), &nsecond, &nfixfrac, 0, b->inttol, b->relinttol);
  if (v <= 0) return 0;
  int found = 0;
  const int rc = bnb_round_relaxation(b, r.x, nullptr, r.obj, list.data(), v, kRoundMaxHard,
                                      kRoundCaller, &found);
  if (!rc && found && bnb_check_if_opt(b) && b->bnb_status == BNB_INCUMBENT)
    b->bnb_status = BNB_OPTIMAL;
  return rc;
}

// One B&B-based heuristic in its frame.
int framed(ZQmodel *c, int prelevel, int print, heu_kind k, int pass) {
  heu_frame F;
  int settled = 0;
  int rc = frame_open(F, c, prelevel, print, &settled);
  if (!rc && !settled) {
    int status = 0, go_on = 1;
    if (k != heu_kind::round_no_lp) rc = frame_root(F, &status, &go_on);
    if (!rc && go_on) {
      if (k == heu_kind::round_no_lp)
        rc = run_round_no_lp(F.b);
      else if (k == heu_kind::round_root)
        rc = run_round_root(F.b, status);
      else
        rc = run_pump(F.b, pass);
    }
  }
  return frame_close(F, rc);
}

}  // namespace

int ZQbnbParaFeaPump(ZQmodel *c, int prelevel, int print, int pass) {
  return framed(c, prelevel, print, pass == 2 ? heu_kind::pump_two : heu_kind::pump_one, pass);
}

int ZQbnbParaTryGetRoundMipSol(ZQmodel *c, int prelevel, int print) {
  return framed(c, prelevel, print, heu_kind::round_no_lp, 0);
}

int ZQbnbParaTryRoundSol(ZQmodel *c, int prelevel, int print) {
  return framed(c, prelevel, print, heu_kind::round_root, 0);
}

int ZQbnbParaPreRelax(ZQmodel *c, int level, int print) {
  if (!c) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!loaded_model(c)) return ZQERR_MODEL_NOT_LOADED;
  int found = 0;
  return ZQPreRelaxMIP(c, level, c->BandBPam_->mip_preheu_pre_level, print, &found);
}

int heu_solve_run(heu_kind k, ZQmodel *c, int prelevel) {
  switch (k) {
    case heu_kind::pump_one:
      return ZQbnbParaFeaPump(c, prelevel, 0, 1);
    case heu_kind::pump_two:
      return ZQbnbParaFeaPump(c, prelevel, 0, 2);
    case heu_kind::prerelax_one:
      return ZQbnbParaPreRelax(c, 1, 0);
    case heu_kind::prerelax_three:
      return ZQbnbParaPreRelax(c, 3, 0);
    case heu_kind::round_no_lp:
      return ZQbnbParaTryGetRoundMipSol(c, prelevel, 0);
    case heu_kind::round_root:
      return ZQbnbParaTryRoundSol(c, prelevel, 0);
    case heu_kind::prerelax_two:
      return ZQbnbParaPreRelax(c, 2, 0);
  }
  return ZQERR_INTERNAL_ERROR;
}
