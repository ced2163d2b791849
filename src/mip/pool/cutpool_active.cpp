// The cut pool's rows in the model: writing them into the columns' free
// slots (inserted), counting them as rows around a solve (in use), and
// switching single cuts on and off in place.
//
// An inactive cut stays in the model as a free row 'N'. Switching a cut only
// changes its row's sense, and with it the bounds, coefficient and status of
// the row's slack in the resident simplex work record, so the next solve
// starts from the current basis. Only when that cannot be done (no room to
// record the changes, bad data, an outside solver's error) is the insertion
// dropped, and the next use rebuilds it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool_internal.h"
#include "model/external_solver.h"
#include "simplex/glp.h"

namespace {

// Step 5 of an insertion: row arrays for m + ncuts rows.
int grow_rows(ZQmodel *model, int rows) {
  if (rows <= model->ncons_alloc) return 0;
  const int saved = model->mip->cuts_inserted;
  const int rc = ZQsetProbAllocSizes(model, -1, rows, -1, -1, -1, -1);
  model->mip->cuts_inserted = saved;
  return rc;
}

// Steps 2 to 4: count the cut terms per column and make room in the columns.
int make_column_room(ZQmodel *model, cutpool *p) {
  ZQfreeSolverMemory(model);
  std::free(p->colcount);
  p->colcount = static_cast<int *>(std::calloc(std::max(model->nvars, 1), sizeof(int)));
  p->ncolcount = p->colcount ? model->nvars : 0;
  if (!p->colcount) return ZQERR_OUT_OF_MEMORY;
  const lmat *a = p->rows;
  for (int t = 0; t < a->starts[a->nvec]; ++t)
    if (a->values[t] != 0.0) ++p->colcount[a->indices[t]];
  if (model->nvars > 0) return ZQaddEmptySpacesAcolumns2(model, p->colcount);
  return 0;
}

// Step 8: cut i becomes row m + i.
void write_rows(ZQmodel *model, cutpool *p) {
  const int m = model->ncons;
  const lmat *a = p->rows;
  for (int i = 0; i < p->ncuts; ++i) {
    const int r = m + i;
    if (model->rng_val) model->rng_val[r] = 0.0;
    model->rhs[r] = p->rhs[i];
    model->contype[r] = p->status[i] != CP_INACTIVE ? p->sense[i] : 'N';
    for (int t = a->starts[i]; t < a->starts[i + 1]; ++t) {
      if (a->values[t] == 0.0) continue;
      const int j = a->indices[t];
      const int at = model->acol_beg[j] + model->acol_len[j] + p->colcount[j]++;
      model->arow[at] = r;
      model->acoef[at] = a->values[t];
    }
  }
}

}  // namespace

void cp_clear(cutpool *pool) {
  if (!pool) return;
  cp_touch(pool);
  pool->ncuts = 0;
  pool->basis_cuts = 0;
  if (pool->rows) {
    pool->rows->nvec = 0;
    pool->rows->starts[0] = 0;
  }
}

cutpool *cp_swap_model_pool(ZQmodel *model, cutpool *pool) {
  cutpool *old = model->mip->cutpool;
  model->mip->cutpool = pool;
  model->mip->cuts_inserted = 0;
  if (pool) pool->basis_cuts = 0;
  return old;
}

int cp_num_cuts(const ZQmodel *model) {
  return model && model->mip->cutpool ? model->mip->cutpool->ncuts : 0;
}

int cp_cuts_in_use(const ZQmodel *model) { return model && model->mip->cuts_in_use ? 1 : 0; }

int ZQinsertCuts(ZQmodel *model) {
  cutpool *p = model->mip->cutpool;
  if (!p || model->mip->cuts_inserted || p->ncuts == 0) return 0;
  if (int rc = make_column_room(model, p)) return rc;
  if (int rc = grow_rows(model, model->ncons + p->ncuts)) return rc;
  ZQfreeSolverMemory(model);
  ZQfreeRowMemory(model);
  if (model->sol && model->sol->nrows_alloc < model->ncons + p->ncuts) {
    if (int rc = ZQreallocateSolution(model)) return rc;
  }
  lmat_destroy(&model->mip->mat_copy1);
  lmat_destroy(&model->mip->mat_copy2);
  model->mip->cuts_inserted = 1;
  std::memset(p->colcount, 0, sizeof(int) * static_cast<size_t>(p->ncolcount));
  write_rows(model, p);
  return 0;
}

namespace {

// Adds (sign 1) or takes away (sign -1) each column's cut entries from the
// model's column lengths; returns the number of entries. The two arrays are
// distinct, which lets the loop run several columns at a time.
int shift_col_lengths(ZQmodel *model, const cutpool *p, int sign) {
  int *__restrict len = model->acol_len;
  const int *__restrict cnt = p->colcount;
  const int n = std::min(p->ncolcount, model->nvars);
  int total = 0;
  for (int j = 0; j < n; ++j) {
    len[j] += sign * cnt[j];
    total += cnt[j];
  }
  return total;
}

}  // namespace

int ZQuseCuts(ZQmodel *model) {
  cutpool *p = model->mip->cutpool;
  if (!p || p->ncuts == 0 || model->mip->cuts_in_use) return 0;
  if (!model->mip->cuts_inserted) {
    if (int rc = ZQinsertCuts(model)) return rc;
  }
  const int added = shift_col_lengths(model, p, 1);
  model->nnz += added;
  model->nnz_used += added;
  model->mip->cuts_in_use = 1;
  model->ncons += p->ncuts;
  // The cut rows are rows of the model now: the solves write their statuses.
  p->basis_cuts = p->ncuts;
  // A work record or presolved copy built without the cut rows cannot serve.
  if (model->glp_ && model->glp_->m != model->ncons) model_free_glp(model);
  model_presolve_drop(model);
  if (model->sol && model->sol->nrows_alloc < model->ncons) {
    if (int rc = ZQreallocateSolution(model)) {
      ZQunuseCuts(model);
      return rc;
    }
  }
  return 0;
}

int ZQunuseCuts(ZQmodel *model) {
  cutpool *p = model->mip->cutpool;
  if (!p || !model->mip->cuts_in_use) return 0;
  const int removed = shift_col_lengths(model, p, -1);
  model->nnz -= removed;
  model->nnz_used -= removed;
  model->mip->cuts_in_use = 0;
  model->ncons -= p->ncuts;
  model_presolve_drop(model);
  // Inside a MIP search the work record keeps the cut rows for the next
  // use; anywhere else it would describe rows the model no longer shows.
  if (!model_in_mip(model)) model_free_glp(model);
  return 0;
}

int ZQgetCutColPrt(ZQmodel *model, int col, int *count, int **rows, double **values) {
  *count = 0;
  *rows = nullptr;
  *values = nullptr;
  cutpool *p = model->mip->cutpool;
  if (!p || p->ncuts == 0 || col < 0 || col >= model->nvars) return 0;
  if (!model->mip->cuts_inserted) {
    if (int rc = ZQinsertCuts(model)) return rc;
  }
  const int at = model->acol_beg[col] + model->acol_len[col] -
                 (model->mip->cuts_in_use ? p->colcount[col] : 0);
  *count = p->colcount[col];
  *rows = model->arow + at;
  *values = model->acoef + at;
  return 0;
}

// --- Row-sense update ----------------------------------------------------------

cp_sense_batch cp_sense_begin(ZQmodel *model) {
  cp_sense_batch b{model, false, 0};
  cutpool *p = model->mip->cutpool;
  if (!p || !model->mip->cuts_inserted) return b;
  const int need = p->ncuts + p->ncuts / 2;
  if (need >= p->chgcap) {
    void *q = std::realloc(p->chgbuf, sizeof(int) * static_cast<size_t>(need + 1000));
    if (!q) return b;
    p->chgbuf = static_cast<int *>(q);
    p->chgcap = need + 1000;
  }
  b.record = true;
  return b;
}

void cp_sense_record(cp_sense_batch *b, int cut, char sense) {
  ZQmodel *model = b->model;
  cutpool *p = model->mip->cutpool;
  if (!model->mip->cuts_inserted) return;
  if (!b->record) {
    model->mip->cuts_inserted = 0;
    return;
  }
  const int m0 = model->ncons - (model->mip->cuts_in_use ? p->ncuts : 0);
  p->chgbuf[b->count] = m0 + cut;
  reinterpret_cast<char *>(p->chgbuf + p->ncuts)[b->count] = sense;
  ++b->count;
}

namespace {

// The slack of `row` in the resident work record follows its new sense.
// Returns whether the slack's value may have moved, so that the basic values
// must be computed again: a basic slack keeps its value, and a nonbasic one
// sits at 0 under every sense this follows (its bounds are 0, infinite or
// both), unless it held another value before (at a nonzero bound, or
// superbasic). A switch to or from 'G' turns the sign of the slack column;
// when that slack is basic the basis matrix changes with it and *refactor
// is set (its value turns its sign too, which the new factors give).
bool glp_follow_sense(glp *g, int row, char old, char sense, bool *refactor) {
  const int k = g->n + row;
  const double inf = g->inf;
  const bool nonbasic = g->cbas[k] < 0;
  bool moved = false;
  if (nonbasic) {
    const int st = g->cbas[k];
    const double at = st == -2 ? g->cub[k] : (st == -1 || st == -4) ? g->clb[k] : 0.0;
    moved = at != 0.0 || g->nsbas > 0;
  }
  double coef = 1.0;
  switch (sense) {
    case 'E':
      g->clb[k] = 0, g->cub[k] = 0;
      if (nonbasic) g->cbas[k] = -4;
      break;
    case 'G':
      coef = -1.0;
      [[fallthrough]];
    case 'L':
      g->clb[k] = 0, g->cub[k] = inf;
      if (nonbasic) g->cbas[k] = -1;
      break;
    default:
      g->clb[k] = -inf, g->cub[k] = inf;
      if (nonbasic) g->cbas[k] = -3;
      break;
  }
  if (g->cflag) {
    if (sense == 'N')
      g->cflag[k] |= CFLAG_FREE;
    else
      g->cflag[k] &= ~CFLAG_FREE;
  }
  if (g->col && g->col[k].len > 0) g->col[k].val[0] = coef;
  if ((old == 'G' || sense == 'G') && g->row) {
    lu_spcol &r = g->row[row];
    for (int t = r.len - 1; t >= 0; --t)
      if (r.ind[t] == k) {
        r.val[t] = coef;
        break;
      }
  }
  // The saved bounds (put back after truncations) follow. The methods'
  // attached record takes the new bounds at its next run but keeps the
  // slack's sign of its build: it is built again when that sign changed.
  if (g->clb0 && g->cub0) g->clb0[k] = g->clb[k], g->cub0[k] = g->cub[k];
  if ((old == 'G') != (sense == 'G')) {
    glp_bridge_release(g);
    if (!nonbasic) *refactor = true;
  }
  return moved;
}

void drop_insertion(ZQmodel *model) {
  model->mip->cuts_inserted = 0;
  ZQfreeSolverMemory(model);
}

// Step 5: an outside simplex solver takes the recorded senses.
int relay_senses(ZQmodel *model, int n, const int *rows, const char *senses) {
  if (!model->ext_model) return 0;
  ZQxsolver *xs = model_xsolver(model);
  const int k = model->mip->cuts_in_use ? 0 : model->mip->cutpool->ncuts;
  if (!xs || !xs->change_contypes) {
    model_release_ext_model(model);
    return 0;
  }
  model->ncons += k;
  const int rc = xs->change_contypes(model, model->ext_model, n, rows, senses);
  model->ncons -= k;
  return rc;
}

// A row sense changed. The record is told to compute its values again only
// when a slack's value may have moved: the senses followed in place change
// neither the basis matrix nor any value, and a record marked for a
// recompute takes no further bound edits in place, so the tree's next
// bound change would rebuild it (computational form, scaling, factors).
void mark_changed(ZQmodel *model, bool values_moved) {
  if (model->glp_ && values_moved) model->glp_->recompute = 1;
  model->status = ZQ_STATUS_LOADED;
  if (ZQsol *s = model->sol) {
    s->model_status = ZQ_STATUS_LOADED;
    if (s->basic_status != ZQ_STATUS_UNLOADED) s->basic_status = ZQ_STATUS_LOADED;
    if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_LOADED;
  }
}

}  // namespace

void cp_sense_end(cp_sense_batch *b) {
  ZQmodel *model = b->model;
  cutpool *p = model->mip->cutpool;
  if (!p) return;
  if (!model->mip->cuts_inserted) {
    ZQfreeSolverMemory(model);
    return;
  }
  if (b->count == 0) return;
  const int total = model->ncons + (model->mip->cuts_in_use ? 0 : p->ncuts);
  const int *rows = p->chgbuf;
  const char *senses = reinterpret_cast<const char *>(p->chgbuf + p->ncuts);
  glp *g = model->glp_;
  bool moved = false, refactor = false;
  for (int t = 0; t < b->count; ++t) {
    const int r = rows[t];
    const char s = senses[t];
    if (r < 0 || r >= total || (s != 'E' && s != 'G' && s != 'L' && s != 'N')) {
      drop_insertion(model);
      return;
    }
    const char old = model->contype[r];
    model->contype[r] = s;
    if (g && s != old) {
      if (r >= g->m) {
        model_free_glp(model);
        g = nullptr;
      } else {
        moved = glp_follow_sense(g, r, old, s, &refactor) || moved;
      }
    }
  }
  // A basic slack that turned its sign changed the basis matrix: its factors
  // are made again here, and the basic values from them, so the record goes
  // on taking the tree's bound edits in place. A record whose factors were
  // already out of date makes them at its next run; one whose basis does not
  // factorise is built again.
  if (g && refactor && g->wfact == WFACT_NO && !g->nobasis && !g->recompute) {
    if (spx_factor(g) != 0) {
      model_free_glp(model);
      g = nullptr;
      moved = false;
    } else if (!moved) {
      zqi_calc_basic_values(g, 0, &g->npinf);
      g->x_due = 1;
    }
  } else if (g && refactor) {
    moved = true;
  }
  const int rc = relay_senses(model, b->count, rows, senses);
  mark_changed(model, moved);
  if (rc) drop_insertion(model);
}

// --- Switching -----------------------------------------------------------------

int ZQsetCutsActive(ZQmodel *model, int n, const int *list) {
  cutpool *p = model->mip->cutpool;
  if (!p) return 0;
  cp_sense_batch b = cp_sense_begin(model);
  for (int k = 0; k < n; ++k) {
    const int i = list[k];
    if (!cp_valid(p, i)) continue;
    if (p->status[i] == CP_INACTIVE) {
      p->status[i] = CP_ACTIVE;
      p->slackage[i] = 0;
      cp_sense_record(&b, i, p->sense[i]);
    } else if (p->status[i] > 0) {
      p->status[i] = CP_ACTIVE;
    }
  }
  cp_sense_end(&b);
  return 0;
}

int ZQunsetCutsActive(ZQmodel *model, int n, const int *list) {
  cutpool *p = model->mip->cutpool;
  if (!p) return 0;
  cp_sense_batch b = cp_sense_begin(model);
  for (int k = 0; k < n; ++k) {
    const int i = list[k];
    if (!cp_valid(p, i) || p->status[i] != CP_ACTIVE) continue;
    p->status[i] = CP_INACTIVE;
    p->slackage[i] = 0;
    cp_sense_record(&b, i, 'N');
  }
  cp_sense_end(&b);
  return 0;
}

int ZQsetCutsPermActive(ZQmodel *model, int n, const int *list) {
  cutpool *p = model->mip->cutpool;
  if (!p) return 0;
  for (int k = 0; k < n; ++k) {
    const int i = list[k];
    if (!cp_valid(p, i)) continue;
    if (p->status[i] == CP_INACTIVE) {
      p->status[i] = CP_PERM_ACTIVE;
      p->slackage[i] = 0;
      model->mip->cuts_inserted = 0;
    }
    p->flags[i] |= CP_FLAG_NOTOUCH;
    cp_touch(p);
  }
  if (!model->mip->cuts_inserted) ZQfreeSolverMemory(model);
  return 0;
}
