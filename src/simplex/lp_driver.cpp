// The simplex entry for one linear model: builds the primal work record,
// runs the chosen method, maps the simplex return codes to errors, recovers
// from a method switch by alternating methods, installs the solution and
// prints the run statistics.
//
// Both methods run on the primal's work record; a switch hands the record
// with its basis from one method to the other.
#include <cmath>
#include <new>

#include "model/model.h"
#include "simplex/dual.h"
#include "simplex/primal.h"
#include "tarvo.h"

namespace {

constexpr int kSiftingBit = 0x10;

// Rows of the model's solve-statistics counters used here.
enum { kCntSwitchPrimal = 2, kCntSwitchDual = 3, kCntOptimize = 11 };

// Raises a solve-statistics counter while profiling bit 0x800 is on and the
// record exists; returns the new count (0 otherwise).
int count_event(ZQmodel *model, int row) {
  if (!model || !model->SplexPam_ || !(model->SplexPam_->profiler_level & 0x800) ||
      !model->prof_counters || row < 0 || row >= MODEL_PROF_ROWS)
    return 0;
  return ++model->prof_counters[row].count;
}

void set_model_status(ZQmodel *model, int st) {
  if (!model) return;
  if (!model->sol && ZQallocateSolution(model) != 0) return;
  if (model->sol) model->sol->model_status = st;
}

// One run of the method the record's state selects.
int run_method(pglp *p) {
  if (p->pord) return dsimplex(p);
  if (p->hiuflag) return psimplex_phase1_mode(p);
  return psimplex(p);
}

// The solve service: run, map the code, recover from a switch, install.
int spx_solve(pglp *p, ZQmodel *model) {
  int rc = run_method(p);
  int err = zqi_spx_ret2err(p, rc);
  if (err) return err;
  if (p->xstat == PXSTAT_SWITCH) {
    err = zqi_spx_switch_loop(p);
    if (err) return err;
  }
  return zqi_spx_install_sol(p, model);
}

}  // namespace

int zqi_spx_ret2err(pglp *p, int code) {
  int err = 0;
  switch (code) {
    case 2:
      err = 2001;
      break;
    case 3:
      err = 2019;
      break;
    case 9:
      err = 2023;
      break;
    case 10:
      err = 2088;
      break;
    default:
      return 0;
  }
  ZQmodel *model = p->mdl;
  if (model) {
    set_model_status(model, 14);
    model->err_optim = err;
  }
  return err;
}

void zqi_spx_switch_pord(pglp *p) {
  count_event(p->mdl, p->pord ? kCntSwitchPrimal : kCntSwitchDual);
  p->pord = p->pord ? 0 : 1;
}

int zqi_spx_switch_loop(pglp *p) {
  if (p->xstat != PXSTAT_SWITCH) return 0;
  const char *pre = (p->spxflags & PSPX_REOPT) ? "(Reopt) " : "";
  for (int pass = 1; pass <= 10; ++pass) {
    if (p->prtfg) ZQlogmod(p->mdl, 1, "\nRecovering %sfrom stat=%d, #pass=%d", pre, 7, pass);
    p->xstat = PXSTAT_CONT;
    zqi_spx_switch_pord(p);
    if (p->pord && !(p->spxflags & PSPX_REOPT) && p->prtfg)
      ZQlogmod(p->mdl, 1, "\nUsing dprice=%d in switch-loop", 3);
    // The next method starts from the basis the record holds.
    p->coldstart = 0;
    int rc = run_method(p);
    int err = zqi_spx_ret2err(p, rc);
    if (err) return err;
    if (p->xstat != PXSTAT_SWITCH) return 0;
  }
  set_model_status(p->mdl, (p->spxflags & PSPX_REOPT) ? 12 : 14);
  if (p->mdl) p->mdl->err_optim = 2019;
  if (p->prtfg) {
    ZQlogmod(p->mdl, 1, "\nWARNING: Simplex %sfailed to recover from stat=%d, #pass=%d", pre, 7,
             11);
    ZQlogmod(p->mdl, 1, "\nWARNING: Simplex will return numerical instability");
  }
  return 2019;
}

extern "C" ZQ_API int ZQsplexOptimize(ZQmodel *model, int method) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->SplexPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  // Limits count from the start of this call: a time stamp left in the
  // solution block by an earlier solve would cut this one short.
  const lt_time tstart = lt_get_realtime();
  model->err_optim = 0;
  SplexPam *sp = model->SplexPam_;
  const int cnt = count_event(model, kCntOptimize);
  const bool talk = sp->lp_prtfg != 0 || sp->lp_printlevel > 0;
  const double timlim = model->SolverPam_ ? model->SolverPam_->solver_timlmt : -1.0;
  if (talk)
    ZQlogmod(
        model, 1,
        "\nOptimizing model (rows:%d, cols:%d, nnz:%d, cnt:%d, bh:%llx, itrlim:%g, timlim:%g) ... ",
        model->ncons, model->nvars, model->nnz, cnt, 0ULL, sp->lp_itrlmt, timlim);
  // Method 11 asks for sifting through the LP extension bits; a bit the host
  // had set itself stays set afterwards.
  const int xmode0 = sp->lp_xmode;
  const bool set_sift_bit = method == 11 && !(xmode0 & kSiftingBit);
  if (method == 11) sp->lp_xmode |= kSiftingBit;

  int result = 0;
  pglp *p = nullptr;
  try {
    int err = 0;
    p = primal_lpini(model, &err);
    if (!p) {
      set_model_status(model, 14);
      result = err ? err : ZQERR_OUT_OF_MEMORY;
      model->err_optim = result;
    } else {
      p->spxflags &= ~0xF;
      p->tstart = tstart;
      p->pord = method == 2 ? 1 : 0;
      if (talk) ZQlogmod(model, 1, "\nSolving...");
      result = spx_solve(p, model);
    }
  } catch (const std::bad_alloc &) {
    set_model_status(model, 14);
    result = ZQERR_OUT_OF_MEMORY;
  }
  bool printed = false;
  if (p && sp->lp_prtfg > 0) {
    const double nf = p->nfactor > 0 ? p->nfactor : 1;
    ZQlogmod(model, p->prtfg ? 1 : 0, "\niters/fact          = %8g", p->iter / nf);
    ZQlogmod(model, p->prtfg ? 1 : 0, "\ncalls to nrdcdiff   = %8d (%.1f per factor)", p->nrdcdiff,
             p->nrdcdiff / nf);
    ZQlogmod(model, p->prtfg ? 1 : 0, "\ncalls to full-pricer= %8d (%.1f iters per full-price)",
             p->npricer, p->iter / (p->npricer + 1));
    ZQlogmod(model, p->prtfg ? 1 : 0, "\npivcol.len (avr)    = %8.1f/%-8d",
             p->pcollen_sum / (p->iter + 0.001), p->m);
    const double mm = p->m > 1 ? static_cast<double>(p->m) * (p->m - 1) : 1.0;
    int ln = p->m > 0 ? ZQI_lu_num_lnonz(p) : 0, un = p->m > 0 ? ZQI_lu_num_unonz(p) : 0,
        pn = p->m > 0 ? ZQI_lu_num_pnonz(p) : 0;
    ZQlogmod(model, p->prtfg ? 1 : 0, "\nlnonz               = %8d (%4.2f)", ln, ln / mm);
    ZQlogmod(model, p->prtfg ? 1 : 0, "\nunonz               = %8d (%4.2f)", un, un / mm);
    ZQlogmod(model, p->prtfg ? 1 : 0, "\npnonz               = %8d (%4.2f)", pn,
             p->m > 0 ? static_cast<double>(pn) / p->m : 0.0);
    printed = true;
  }
  if (!printed && sp->lp_printlevel > 0 && model->sol && p) {
    lt_time now = lt_get_realtime();
    lt_time el = lt_diff_time(&now, &tstart);
    ZQlogmod(model, 1,
             "\nFinished solving, status:%d, Objval:%g, Iter:%g, Feas:(%e,%e), Time:%.2f (o)\n",
             model->sol->primal_status, model->sol->pobj, p->iter0 + p->iter, model->sol->pinfeas,
             model->sol->dinfeas, static_cast<double>(lt_get_sec(el)));
  }
  // The primal's record is private to this call.
  primal_freeglp(p);
  if (set_sift_bit) sp->lp_xmode &= ~kSiftingBit;
  if (result && model->err_optim == 0) model->err_optim = result;
  return result;
}
