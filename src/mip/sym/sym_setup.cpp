// Set-up of one symmetry search: the settings taken from the model's
// parameters, the empty result shell and the choice of the model searched.
//
// Levels 1, 3 and 5 search a presolved copy of the model. That copy belongs
// to the search and is deleted with it; its columns are not the model's, so
// the result remembers that it came from a copy (the host queries refuse to
// hand such orbits out as the model's columns).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env/param_records.h"
#include "mip/sym/sym.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "mip/presolve/mip_pre.h"
#include "presolve/poststack.h"
#include "presolve/prep_model.h"
#include "mip/entry/sets_reform.h"

namespace {

void fill_options(SymOptions *o, const ZQmodel *model) {
  const BandBPam *bp = model->BandBPam_;
  int level = bp ? bp->find_symmetry_level : -1;
  if (level == -1) level = 0;
  o->level = level;
  o->presolve = (level == 1 || level == 3 || level == 5) ? 1 : 0;
  o->orbit_only = (level == 0 || level == 1) ? 1 : 0;
  o->first_gen_only = (level == 4 || level == 5) ? 1 : 0;
  o->value_tol = 1e-5;
  o->inv_tol = 1e-8;
  o->print = bp ? bp->find_symmetry_print_level : 0;
  o->keep_singletons = 0;
  o->canonical = 0;
  o->invariant_mode = 0;
  o->cell_rule = 1;
  o->start_time = lt_get_cputime();
  o->time_limit = bp ? bp->mip_timlim : -1.0;
  o->gen_step = 20;
  o->leaf_limit = 10000;
}

int count_non_continuous(const ZQmodel *m) {
  int nip = m->nsets + m->nsc;
  if (m->vartype)
    for (int j = 0; j < m->nvars; ++j)
      if (m->vartype[j] == 'B' || m->vartype[j] == 'I') ++nip;
  return nip;
}

// Size line before (or after) the presolve, in the form that fits the
// model: with cones, with quadratic or nonlinear terms, or linear.
void log_size(const SymSearch *s, const ZQmodel *m, int nip, bool before) {
  if (!s->model->cb_log) return;
  const unsigned uip = static_cast<unsigned>(nip);
  const int nlnz = m->nqc_nnz + m->nnlp_nnz + m->nnlp_obj_nnz;
  if (m->ncones > 0) {
    if (before)
      lsym_log(s, "\nOri. size (m, n, c, nz,  nip): %6d, %6d, , %6u, %8d,  %6u\n", m->ncons,
               m->nvars, static_cast<unsigned>(m->ncones), m->nnz, uip);
    else
      lsym_log(s, "New  size (m, n, c, nz,  nip): %6u, %6u, %6u, %8u,  %6d\n",
               static_cast<unsigned>(m->ncons), static_cast<unsigned>(m->nvars),
               static_cast<unsigned>(m->ncones), static_cast<unsigned>(m->nnz), nip);
  } else if (nlnz > 0) {
    lsym_log(s, before ? "\nOri. size (m, n, nz, nlpnz,  nip): %6d, %6d, %8d, %6d,  %6u\n"
                       : "\nNew. size (m, n, nz, nlpnz,  nip): %6d, %6d, %8d, %6d,  %6u\n",
             m->ncons, m->nvars, m->nnz, nlnz, uip);
  } else if (before) {
    lsym_log(s, "\nOri. size (m, n, nz,  nip): %6d, %6d, %8d,  %6u\n", m->ncons, m->nvars, m->nnz,
             uip);
  } else {
    lsym_log(s, "New  size (m, n, nz,  nip): %6u, %6u, %8u,  %6d\n",
             static_cast<unsigned>(m->ncons), static_cast<unsigned>(m->nvars),
             static_cast<unsigned>(m->nnz), nip);
  }
}

// The continuous presolve of an all-continuous model; its child becomes the
// search's own copy (the model keeps no reference to it).
int continuous_copy(ZQmodel *model, SymSearch *s) {
  int err = 0;
  ZQmodel *child = ZQcreatePrepModel(model, &err);
  if (err == ZQERR_INFO_NOT_AVAILABLE) return 0;  // nothing presolved: the model itself
  if (err) return err;
  if (!child) return 0;
  if (model->prep_model == child) model->prep_model = nullptr;
  child->parent = nullptr;
  s->copy = child;
  return 0;
}

// The integer presolve (with the sets expanded around it, and the log of
// the model detached while it runs).
int integer_copy(ZQmodel *model, SymSearch *s) {
  const bool expand = model->nsets > 0 && !model->mip->sets_reformulated;
  int rc = expand ? bnb_add_sets_prob(model, nullptr) : 0;
  ZQmodel *reduced = nullptr;
  if (rc == 0) {
    poststack st;
    std::memset(&st, 0, sizeof st);
    mip_pre_opts opts{};
    opts.prelevel = model->BandBPam_ ? model->BandBPam_->mip_prelevel : 0;
    opts.time_limit = s->options.time_limit;
    int outcome = 0;
    ZQ_MODEL_LOG_FUNC saved_log = model->cb_log;
    model->cb_log = nullptr;
    rc = mip_pre(model, &st, &opts, &reduced, &outcome);
    model->cb_log = saved_log;
    deallocate_poststack(&st);
    // A presolve that proves the model infeasible or unbounded says so in
    // the model's solution block, as a solve would.
    if (rc == 0 && outcome < 0 && model->sol &&
        !(model->SplexPam_ && model->SplexPam_->solver_iusol)) {
      model->sol->model_status =
          outcome == MIPPRE_INFEASIBLE ? ZQ_STATUS_INFEASIBLE : ZQ_STATUS_INFORUNB;
      model->sol->basic_status = -1;
    }
  }
  if (expand) bnb_del_sets_prob(model);
  if (rc) {
    if (reduced) ZQdeleteModel(&reduced);
    return rc;
  }
  if (reduced && !reduced->sol) {
    if (int e = ZQallocateSolution(reduced)) {
      ZQdeleteModel(&reduced);
      return e;
    }
  }
  s->copy = reduced;
  return 0;
}

// Presolves the model into the search's own copy (the model itself is
// searched when the presolve builds none).
int presolve_work_model(ZQmodel *model, SymSearch *s) {
  if (model_in_mip(model)) return ZQERR_INFO_NOT_AVAILABLE;
  lt_time t0 = lt_get_cputime();
  const int nip = count_non_continuous(model);
  log_size(s, model, nip, true);
  ZQfreePresolvMemory(model);
  if (!model->sol) {
    if (int rc = ZQallocateSolution(model)) return rc;
    model->sol->solve_time = lt_get_realtime();
  }
  if (model->BandBPam_ && model->SplexPam_) {
    double tol = model->SplexPam_->solver_feastol;
    if ((model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0) && model->NLPPam_)
      tol = std::max(tol, model->NLPPam_->nlp_feastol);
    model->BandBPam_->mip_feastol = tol;
  }
  const int rc = nip == 0 ? continuous_copy(model, s) : integer_copy(model, s);
  if (rc) return rc;
  if (s->copy) {
    ZQmodel *r = s->copy;
    if (r->SplexPam_) r->SplexPam_->solver_restart = 0;
    s->work_model = r;
    log_size(s, r, count_non_continuous(r), false);
  }
  if (model->cb_log) {
    lt_time t1 = lt_get_cputime();
    lsym_log(s, "\nTime Consumed in probing: %.2f (sec.)\n", lt_get_dsec(lt_diff_time(&t1, &t0)));
  }
  return 0;
}

}  // namespace

void lsym_log(const SymSearch *s, const char *fmt, ...) {
  ZQmodel *m = s->model;
  if (!m || !m->cb_log) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  m->cb_log(m, buf, m->cb_log_data);
}

int lsym_initialize_sym_search(ZQmodel *model, SymSearch *s) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  std::memset(s, 0, sizeof *s);
  s->model = model;
  fill_options(&s->options, model);
  s->info = static_cast<SymInfo *>(std::calloc(1, sizeof(SymInfo)));
  if (!s->info) return ZQERR_OUT_OF_MEMORY;
  s->info->gen_capacity = s->options.gen_step;
  s->info->model = model;
  s->rebuild_cells = 1;
  s->work_model = model;
  if (s->options.presolve) {
    if (int rc = presolve_work_model(model, s)) return rc;
    s->info->presolved = s->work_model != model ? 1 : 0;
  }
  s->mip_active = model_in_mip(model) ? 1 : 0;
  return 0;
}
