// The simplex entry for one linear model: the optional LP presolve, the work
// record built from the model and left resident for warm re-solves, the
// chosen method or sifting through the solve service, and the run
// statistics. The same file maps the simplex return codes to errors and
// recovers from a method switch by alternating methods.
//
// Both methods run on the methods' own record; a switch hands that record
// with its basis from one method to the other.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/model.h"
#include "model/structured_data.h"
#include "presolve/lp/lp_presolve_driver.h"
#include "simplex/dual.h"
#include "simplex/glp.h"
#include "simplex/primal.h"
#include "tarvo.h"

namespace {

constexpr int kSiftingBit = 0x10;

// Rows of the model's solve-statistics counters used here.
enum { kCntSwitchPrimal = 2, kCntSwitchDual = 3, kCntNumRecover = 4, kCntOptimize = 11 };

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

// Loads the statuses held in the model's solution block into a new record;
// true when they make a basis of the record.
bool load_model_statuses(glp *g, ZQmodel *model) {
  const ZQsol *s = model->sol;
  if (!s || !s->cbas || !s->rbas || s->ncols < model->nvars || s->nrows < model->ncons)
    return false;
  if (g->n != model->nvars || g->m != model->ncons) return false;
  int nb = 0;
  if (zqi_load_basis(g, s->rbas, model->ncons, s->cbas, model->nvars, &nb) != 0 || nb != g->m) {
    g->nobasis = 1;
    return false;
  }
  g->nobasis = 0;
  return true;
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

// Drops the resident work record.
void drop_record(ZQmodel *model) {
  if (!model->glp_) return;
  freeglp(model->glp_);
  model->glp_ = nullptr;
}

glp *zqi_spx_ret2err_recover(glp *g, int code, lt_time tstart, int *error) {
  int dummy = 0;
  if (!error) error = &dummy;
  *error = 0;
  if (!g) return g;
  ZQmodel *model = g->model;
  switch (code) {
    case 2:
      set_model_status(model, 14);
      if (model) model->err_optim = ZQERR_OUT_OF_MEMORY;
      *error = ZQERR_OUT_OF_MEMORY;
      return g;
    case 9:
      set_model_status(model, 14);
      if (model) model->err_optim = ZQERR_USER_INTERRUPT;
      *error = ZQERR_USER_INTERRUPT;
      return g;
    case 3:
      break;
    default:
      return g;
  }
  if (!model) return g;
  count_event(model, kCntNumRecover);
  const int dualmode = g->dualmode;
  const double iter = g->iter, iterbase = g->iterbase;
  if (model->glp_ == g) model->glp_ = nullptr;
  freeglp(g);
  int err = 0;
  glp *fresh = spx_lpini_model(model, &err);
  model->glp_ = fresh;
  if (!fresh) {
    *error = err ? err : ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  fresh->tstart = tstart;
  fresh->dualmode = dualmode;
  fresh->iter = iter;
  fresh->iterbase = iterbase;
  int rc = fresh->dualmode ? spx_methods.dsimplex(fresh) : spx_methods.psimplex(fresh);
  *error = zqi_spx_ret2err(fresh, rc);
  if (*error == 0) fresh->dualmode = fresh->dualmode ? 0 : 1;
  return fresh;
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
  const double timlim = run_solver_timlmt(model);
  if (talk)
    ZQlogmod(
        model, 1,
        "\nOptimizing model (rows:%d, cols:%d, nnz:%d, cnt:%d, bh:%llx, itrlim:%g, timlim:%g) ... ",
        model->ncons, model->nvars, model->nnz, cnt, 0ULL, run_lp_itrlmt(model), timlim);
  // Method 11 asks for sifting through the LP extension bits; a bit the host
  // had set itself stays set afterwards.
  const int xmode0 = sp->lp_xmode;
  const bool set_sift_bit = method == 11 && !(xmode0 & kSiftingBit);
  if (method == 11) {
    ZQupdate_bitmask_on(model, ZQ_IPARAM_LP_XMODE, kSiftingBit);
    method = 1;
  }
  const bool sifting = (sp->lp_xmode & kSiftingBit) != 0;

  int result = 0;
  glp *g = nullptr;
  bool arts = false;
  do {
    // A new solve replaces whatever record is resident.
    drop_record(model);
    if (sifting) {
      // Artificial columns give the first pass a feasible start.
      const double cmax = model->stats ? model->stats->cmax0 : 0.0;
      const double penalty =
          std::max(sp->lp_bigm, std::sqrt(static_cast<double>(model->nvars)) * cmax);
      result = ZQaddArtColumns(model, 0, penalty);
      if (result) break;
      arts = model->nart > 0;
      int base = 0;
      ZQI_get_base_printlevel(model, &base);
      ZQI_DisplayBaseSize(model, base > 0);
    }
    // The presolve step either finishes the solve, or hands a basis back
    // through the model's statuses, from which the full solve starts.
    int handled = 0;
    result = zqi_lp_prelp(model, method, &handled);
    if (result || handled == 1) break;
    const bool handed_back = handled == 2;
    // The presolved solve's iterations count towards this call's total.
    const double pre_iter = handed_back && model->sol ? model->sol->sim_iter : 0.0;
    int err = 0;
    g = spx_lpini_model(model, &err);
    if (!g) {
      set_model_status(model, 14);
      result = err ? err : ZQERR_OUT_OF_MEMORY;
      model->err_optim = ZQERR_OUT_OF_MEMORY;
      break;
    }
    model->glp_ = g;
    g->tstart = tstart;
    g->dualmode = method == 2 ? 1 : 0;
    // A basis the presolve step handed back starts the finishing solve on
    // the full model, which runs the primal.
    if (handed_back && load_model_statuses(g, model)) {
      if (sp->lp_prtfg > 1) ZQlogmod(model, 1, "\nNumber of superbasic variables = %d.", g->nsbas);
      g->dualmode = 0;
    }
    if (talk) ZQlogmod(model, 1, "\nSolving...");
    if (sifting) {
      arts = false;  // sifting removes them on every way out
      result = zqi_spx_sprint(g, model);
      g = model->glp_;
      // A record left over a failed pass still counts the artificials.
      if (g && (g->n != model->nvars || g->m != model->ncons)) {
        drop_record(model);
        g = nullptr;
      }
    } else {
      result = zqi_spx_solve(g, model, -1);
    }
    if (pre_iter > 0) {
      if (model->sol) model->sol->sim_iter += pre_iter;
      if (model->glp_) model->glp_->iter += pre_iter;
    }
  } while (false);
  if (arts) ZQdelArtColumns(model, 0);

  bool printed = false;
  if (g && sp->lp_prtfg > 0) {
    spx_print_stats(g, false);
    printed = true;
  }
  if (!printed && sp->lp_printlevel > 0 && model->sol && g) {
    lt_time now = lt_get_realtime();
    lt_time el = lt_diff_time(&now, &tstart);
    ZQlogmod(model, 1,
             "\nFinished solving, status:%d, Objval:%g, Iter:%g, Feas:(%e,%e), Time:%.2f (o)\n",
             model->sol->primal_status, model->sol->pobj, g->iterbase + g->iter,
             model->sol->pinfeas, model->sol->dinfeas, static_cast<double>(lt_get_sec(el)));
  }
  // The record stays resident for warm re-solves, except after running out
  // of memory.
  if (result == ZQERR_OUT_OF_MEMORY) drop_record(model);
  if (set_sift_bit) ZQupdate_bitmask_off(model, ZQ_IPARAM_LP_XMODE, kSiftingBit);
  if (result && model->err_optim == 0) model->err_optim = result;
  return result;
}
