// Set-up of one symmetry search: the settings taken from the model's
// parameters, the empty result shell and the choice of the model searched.
//
// Levels 1, 3 and 5 search a presolved copy of the model. That copy belongs
// to the search and is deleted with it; its columns are not the model's, so
// the result remembers that it came from a copy (the host queries refuse to
// hand such orbits out as the model's columns).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env/param_records.h"
#include "mip/sym/sym.h"
#include "model/model.h"
#include "presolve/mip_pre.h"
#include "presolve/poststack.h"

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

// Presolves the model into the search's own copy (the model itself is
// searched when the presolve builds none).
int presolve_work_model(ZQmodel *model, SymSearch *s) {
  if (model_in_mip(model)) return ZQERR_INFO_NOT_AVAILABLE;
  const int nip = count_non_continuous(model);
  if (model->cb_log)
    lsym_log(s, "\nOri. size (m, n, nz,  nip): %6d, %6d, %8d,  %6u\n", model->ncons, model->nvars,
             model->nnz, static_cast<unsigned>(nip));
  s->work_model = model;
  if (nip == 0) return 0;  // only the integer presolve is wired to the search
  poststack st;
  std::memset(&st, 0, sizeof st);
  mip_pre_opts opts{};
  opts.prelevel = model->BandBPam_ ? model->BandBPam_->mip_prelevel : 0;
  opts.print_flag = 0;
  opts.top_level = 0;
  opts.time_limit = s->options.time_limit;
  ZQmodel *reduced = nullptr;
  int outcome = 0;
  ZQ_MODEL_LOG_FUNC saved_log = model->cb_log;
  model->cb_log = nullptr;  // the presolve runs silently
  int rc = mip_pre(model, &st, &opts, &reduced, &outcome);
  model->cb_log = saved_log;
  deallocate_poststack(&st);
  if (rc) {
    if (reduced) ZQdeleteModel(&reduced);
    return rc;
  }
  if (reduced) {
    s->copy = reduced;
    s->work_model = reduced;
    if (model->cb_log)
      lsym_log(s, "New  size (m, n, nz,  nip): %6u, %6u, %8u,  %6d\n",
               static_cast<unsigned>(reduced->ncons), static_cast<unsigned>(reduced->nvars),
               static_cast<unsigned>(reduced->nnz), count_non_continuous(reduced));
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
