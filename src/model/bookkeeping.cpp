// Change bookkeeping: the steps every model edit runs after changing data,
// so that state derived from the old data no longer claims to describe it.
#include <cstdlib>

#include "model/external_solver.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "simplex/glp.h"

bool model_in_mip(const ZQmodel *m) { return m->SplexPam_ && m->SplexPam_->inMIP; }
bool model_in_nlpsub(const ZQmodel *m) { return m->SplexPam_ && m->SplexPam_->inNLPsub; }
bool model_in_gop(const ZQmodel *m) { return m->GOPPam_ && m->GOPPam_->inGOP; }
bool model_in_iis(const ZQmodel *m) { return m->IISPam_ && m->IISPam_->inIIS; }
bool model_in_multistart(const ZQmodel *m) { return m->SplexPam_ && m->SplexPam_->inMultistart; }

bool model_in_any_solve_mode(const ZQmodel *m) {
  const SplexPam *s = m->SplexPam_;
  if (s &&
      (s->inMIP || s->inBNP || s->inNLPsub || s->inDual || s->inMultistart || s->inStochastic ||
       s->inGA || s->inMIPPreAlg || run_in_concurrent(m) || s->inDualMIP || s->inRanges))
    return true;
  return model_in_gop(m) || model_in_iis(m) || m->loading_instructions;
}

void model_status_mark(ZQmodel *m) { m->status = ZQ_STATUS_LOADED; }

void model_mip_status_mark(ZQmodel *m) {
  if (!model_in_mip(m) && m->mipsol) m->mipsol->MIPstatus = ZQ_STATUS_UNKNOWN;
}

void model_mip_solution_drop(ZQmodel *m) {
  if (!model_in_mip(m) && m->mipsol) ZQmipdeleteSolution(&m->mipsol);
}

void model_presolve_drop(ZQmodel *m) {
  if (m->prep_model || m->prep_stack) ZQfreePresolvMemory(m);
}

ZQxsolver *model_xsolver(const ZQmodel *m) { return m->env ? m->env->xsolver : nullptr; }

void model_release_ext_model(ZQmodel *m) {
  if (!m->ext_model) return;
  ZQxsolver *xs = model_xsolver(m);
  if (xs && xs->delete_model) xs->delete_model(&m->ext_model);
  m->ext_model = nullptr;
}

void model_structure_drop(ZQmodel *m) {
  if (model_in_mip(m) || model_in_nlpsub(m)) return;
  ZQdeleteBlockInfo(&m->blockinfo);
  if (m->iisinfo && !model_in_iis(m)) {
    ZQdeleteIISInfo(&m->iisinfo);
    ZQdeleteIUSInfo(&m->iusinfo);
  }
}

void model_stats_mark(ZQmodel *m) {
  if (m->stats && !model_in_any_solve_mode(m)) m->stats->complete = 0;
}

void model_cutpool_mark(ZQmodel *m) { m->mip->cuts_inserted = 0; }

void model_cutpool_mark_column_edit(ZQmodel *m, int nrows, const int *rows) {
  // While the pool's rows are in use, the columns hold their entries behind
  // the model's (the cut rows number after the model's rows), and an edit of
  // structural rows keeps them there. Dropping the insertion then would leave
  // rows in the model that the pool no longer counts as written: a cut
  // switched afterwards would not reach its row's sense.
  const cutpool *p = m->mip->cutpool;
  if (m->mip->cuts_in_use && m->mip->cuts_inserted && p) {
    const int structural = m->ncons - p->ncuts;
    bool cut_row = false;
    for (int t = 0; t < nrows && !cut_row; ++t) cut_row = rows[t] >= structural;
    if (!cut_row) return;
  }
  model_cutpool_mark(m);
}

int model_check_coef_rows(ZQmodel *m, const char *what, int n, const int *rows) {
  // While the pool's rows are in use they are counted as rows of the model,
  // but their coefficients belong to the pool: an edit there would change a
  // written cut row behind the pool's back. Such rows are refused as out of
  // the range of rows a coefficient edit may name.
  const cutpool *p = m->mip->cutpool;
  const int cuts = m->mip->cuts_in_use && p ? p->ncuts : 0;
  const int edit_rows = m->ncons - cuts;
  for (int t = 0; t < n; ++t) {
    if (rows[t] >= 0 && rows[t] < edit_rows) continue;
    if (rows[t] >= edit_rows && rows[t] < m->ncons)
      ZQlogmod(m, 1, "\nRefused %s: row %d is a cut row of the pool in use (rows 0..%d)", what,
               rows[t], edit_rows - 1);
    else
      ZQlogmod(m, 1, "\nRefused %s: row %d at position %d is outside 0..%d", what, rows[t], t,
               edit_rows - 1);
    return model_fail(m, ZQERR_INDEX_OUT_OF_RANGE);
  }
  return 0;
}

void model_free_glp(ZQmodel *m) {
  if (!m->glp_) return;
  freeglp(m->glp_);
  m->glp_ = nullptr;
  // An unfinished re-solve belonged to the record just freed.
  if (m->SplexPam_) m->SplexPam_->spx_unfinished = 0;
}

void model_lp_data_changed(ZQmodel *m) {
  model_presolve_drop(m);
  model_free_glp(m);
}
