// The model's cut pool: filing cuts and appending them to the model as rows
// for the duration of a solve.
#include "model/cut_pool.h"

#include <cmath>
#include <new>
#include <vector>

ZQcutpool *cp_create(int *error) {
  ZQcutpool *pool = new (std::nothrow) ZQcutpool();
  if (error) *error = pool ? 0 : ZQERR_OUT_OF_MEMORY;
  return pool;
}

void cp_free(ZQcutpool *pool) { delete pool; }

void cp_clear(ZQcutpool *pool) {
  if (!pool || pool->in_use) return;
  pool->beg.assign(1, 0);
  pool->cols.clear();
  pool->coef.clear();
  pool->rhs.clear();
  pool->type.clear();
}

int cp_insert_one_cut_cutpool2(ZQmodel *model, ZQcutpool *pool, int nterms, const int *cols,
                               const double *coef, double rhs, double tol, int sense) {
  if (!model || !pool || (nterms > 0 && (!cols || !coef))) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nterms < 0 || !std::isfinite(rhs)) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  // Everything is checked before the pool changes.
  for (int k = 0; k < nterms; ++k) {
    if (cols[k] < 0 || cols[k] >= model->nvars)
      return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
    if (!std::isfinite(coef[k])) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  }
  try {
    const size_t keep = pool->cols.size();
    for (int k = 0; k < nterms; ++k) {
      if (std::fabs(coef[k]) <= tol) continue;
      pool->cols.push_back(cols[k]);
      pool->coef.push_back(coef[k]);
    }
    try {
      pool->beg.push_back(static_cast<int>(pool->cols.size()));
      pool->rhs.push_back(rhs);
      pool->type.push_back(sense < 0 ? 'G' : (sense == 0 ? 'E' : 'L'));
    } catch (const std::bad_alloc &) {
      pool->cols.resize(keep);
      pool->coef.resize(keep);
      pool->beg.resize(static_cast<size_t>(pool->count()) + 1);
      pool->type.resize(static_cast<size_t>(pool->count()));
      throw;
    }
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

int cp_cuts_in_use(const ZQmodel *model) {
  return model && model->cutpool && model->cutpool->in_use ? 1 : 0;
}

int ZQuseCuts(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQcutpool *pool = model->cutpool;
  if (!pool || pool->count() == 0 || pool->in_use) return 0;
  const int n = model->nvars, m0 = model->ncons, k = pool->count();
  for (int c : pool->cols)
    if (c < 0 || c >= n) return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  try {
    // Room first: the row arrays and the free slots behind each column. Both
    // steps leave the model's data as they were when they fail.
    if (m0 + k > model->ncons_alloc) {
      if (int rc = ZQsetProbAllocSizes(model, -1, m0 + k, -1, -1, -1, -1)) return rc;
    }
    std::vector<int> extra(static_cast<size_t>(n), 0);
    for (int c : pool->cols) ++extra[static_cast<size_t>(c)];
    const int valid = model->cutpool_valid;
    if (n > 0) {
      if (int rc = ZQaddEmptySpacesAcolumns2(model, extra.data())) return model_fail(model, rc);
    }
    model->cutpool_valid = valid;
    // Cut r becomes row m0 + r; its entries follow each column's own, which
    // keeps every column ordered by row.
    for (int r = 0; r < k; ++r) {
      for (int p = pool->beg[static_cast<size_t>(r)]; p < pool->beg[static_cast<size_t>(r) + 1];
           ++p) {
        const int j = pool->cols[static_cast<size_t>(p)];
        const int at = model->acol_beg[j] + model->acol_len[j]++;
        model->arow[at] = m0 + r;
        model->acoef[at] = pool->coef[static_cast<size_t>(p)];
      }
      model->rhs[m0 + r] = pool->rhs[static_cast<size_t>(r)];
      model->contype[m0 + r] = pool->type[static_cast<size_t>(r)];
      if (model->rng_val) model->rng_val[m0 + r] = 0.0;
    }
    model->nnz += static_cast<int>(pool->cols.size());
    model->ncons = m0 + k;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  pool->in_use = 1;
  pool->used = k;
  pool->base_rows = m0;
  // The LP block gets room for the cut rows, so that a solve can write them.
  if (model->sol && model->sol->nrows != model->ncons) {
    if (ZQreallocateSolution(model) != 0) {
      ZQunuseCuts(model);
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }
  }
  // A presolved child or a resident work record describes the rows without
  // the cuts.
  model_presolve_drop(model);
  model_free_glp(model);
  return 0;
}

int ZQunuseCuts(ZQmodel *model) {
  if (!model || !model->cutpool || !model->cutpool->in_use) return 0;
  ZQcutpool *pool = model->cutpool;
  const int m0 = pool->base_rows;
  // Every entry of a cut row sits at the end of its column.
  for (int j = 0; j < model->nvars; ++j) {
    const int beg = model->acol_beg[j];
    while (model->acol_len[j] > 0 && model->arow[beg + model->acol_len[j] - 1] >= m0) {
      --model->acol_len[j];
      --model->nnz;
    }
  }
  model->ncons = m0;
  pool->in_use = 0;
  pool->used = 0;
  model_presolve_drop(model);
  model_free_glp(model);
  return 0;
}
