// Edits of the nonlinear structure: marking matrix entries of a column as
// nonlinear and adding or removing nonlinear objective columns.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "model/structured_data.h"

namespace {

constexpr int kNotAscending = 2063;

// Checks a strictly ascending index list inside [0, limit): 0, 2012, 2032 or
// 2063.
int check_ascending(const int *idx, int n, int limit) {
  for (int k = 0; k < n; ++k) {
    if (idx[k] < 0 || idx[k] >= limit) return ZQERR_INDEX_OUT_OF_RANGE;
    if (k > 0 && idx[k] == idx[k - 1]) return ZQERR_INDEX_DUPLICATE;
    if (k > 0 && idx[k] < idx[k - 1]) return kNotAscending;
  }
  return 0;
}

bool in_objective(const ZQmodel *m, int j) { return m->nlp_obj_mark && m->nlp_obj_mark[j] > 0; }
bool has_entries(const ZQmodel *m, int j) { return m->nlp_len && m->nlp_len[j] > 0; }

// The bookkeeping after a nonlinear objective edit.
void mark_nlp_edit(ZQmodel *m) {
  ZQdeleteJacobian(m);
  model_cutpool_mark(m);
  model_status_mark(m);
  model_stats_mark(m);
  if (ZQsol *s = m->sol) {
    s->model_status = ZQ_STATUS_LOADED;
    if (s->basic_status != ZQ_STATUS_UNLOADED) s->basic_status = ZQ_STATUS_LOADED;
    if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_UNKNOWN;
    s->method = 0;
  }
  ZQfreeSolverMemory(m);
  if (!model_in_mip(m)) model_mip_status_mark(m);
  model_structure_drop(m);
}

// Makes sure the nonlinear lists exist; 0 or 2001.
int ensure_storage(ZQmodel *m, int room) {
  if (m->nlp_beg && m->nlp_len && m->nlp_pos && m->nlp_rowcnt) return 0;
  const int nv = std::max(m->nvars, m->nvars_alloc), nr = std::max(m->ncons, m->ncons_alloc) + 1;
  int *beg = struct_alloc<int>(static_cast<size_t>(nv) + 1, true);
  int *len = struct_alloc<int>(nv, true);
  int *pos = struct_alloc<int>(room, true);
  int *rc = struct_alloc<int>(nr, true);
  if (!beg || !len || !pos || !rc) {
    std::free(beg), std::free(len), std::free(pos), std::free(rc);
    return ZQERR_OUT_OF_MEMORY;
  }
  std::free(m->nlp_beg), std::free(m->nlp_len), std::free(m->nlp_pos), std::free(m->nlp_rowcnt);
  m->nlp_beg = beg, m->nlp_len = len, m->nlp_pos = pos, m->nlp_rowcnt = rc;
  m->nnlp_nnz = 0;
  m->nnlp_nnz_alloc = room;
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_CONVEX, 0);
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQaddNLPAj(ZQmodel *model, int iCol, int nRows, const int *paiRows,
                                 const double *padVals) {
  if (!model || !paiRows) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "nonlinear entries", nRows)) return rc;
  if (model->nqc_nnz > 0 || model->ncone_nnz > 0)
    return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (iCol < 0 || iCol >= model->nvars) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  if (int rc = check_ascending(paiRows, nRows, model->ncons)) return model_fail(model, rc);
  if (nRows <= 0) return 0;
  try {
    if (!model->acol_sorted)
      if (int rc = ZQtransposeA(model)) return rc;
    // Rows of the column's present nonlinear entries, kept across the
    // coefficient change that may insert entries before them.
    std::vector<char> nonlinear_row(static_cast<size_t>(model->ncons), 0);
    if (has_entries(model, iCol))
      for (int q = model->nlp_beg[iCol]; q < model->nlp_beg[iCol] + model->nlp_len[iCol]; ++q)
        nonlinear_row[static_cast<size_t>(model->arow[model->acol_beg[iCol] + model->nlp_pos[q]])] =
            1;
    std::vector<double> zeros;
    if (!padVals) zeros.assign(static_cast<size_t>(nRows), 0.0);
    if (int rc = ZQmodifyAj(model, iCol, nRows, paiRows, padVals ? padVals : zeros.data()))
      return model_fail(model, rc);
    if (int rc = ensure_storage(model, nRows + 10)) return model_fail(model, rc);
    const bool was_nonlinear = has_entries(model, iCol) || in_objective(model, iCol);
    int added = 0;
    for (int k = 0; k < nRows; ++k) {
      char &f = nonlinear_row[static_cast<size_t>(paiRows[k])];
      if (!f) {
        f = 2;
        ++added;
      }
    }
    if (added == 0) return 0;
    // The column's places, ascending, against the column as it now stands.
    std::vector<int> places;
    const int b = model->acol_beg[iCol];
    for (int p = 0; p < model->acol_len[iCol]; ++p)
      if (nonlinear_row[static_cast<size_t>(model->arow[b + p])]) places.push_back(p);
    // Rebuild the position lists with the column's new places.
    const int n = model->nvars;
    std::vector<int> pos;
    pos.reserve(static_cast<size_t>(model->nnlp_nnz + added));
    std::vector<int> nbeg(static_cast<size_t>(n) + 1);
    for (int j = 0; j < n; ++j) {
      nbeg[static_cast<size_t>(j)] = static_cast<int>(pos.size());
      if (j == iCol) {
        pos.insert(pos.end(), places.begin(), places.end());
      } else if (has_entries(model, j)) {
        pos.insert(pos.end(), model->nlp_pos + model->nlp_beg[j],
                   model->nlp_pos + model->nlp_beg[j] + model->nlp_len[j]);
      }
    }
    nbeg[static_cast<size_t>(n)] = static_cast<int>(pos.size());
    if (static_cast<int>(pos.size()) > model->nnlp_nnz_alloc) {
      const int cap = static_cast<int>(pos.size()) + 100;
      int *np = struct_alloc<int>(cap);
      if (!np) return model_fail(model, ZQERR_OUT_OF_MEMORY);
      std::free(model->nlp_pos);
      model->nlp_pos = np;
      model->nnlp_nnz_alloc = cap;
    }
    std::copy(pos.begin(), pos.end(), model->nlp_pos);
    for (int j = 0; j <= n; ++j) model->nlp_beg[j] = nbeg[static_cast<size_t>(j)];
    model->nlp_len[iCol] = static_cast<int>(places.size());
    for (int k = 0; k < nRows; ++k)
      if (nonlinear_row[static_cast<size_t>(paiRows[k])] == 2 &&
          model->nlp_rowcnt[paiRows[k]]++ == 0)
        ++model->nnonlin_rows;
    model->nnlp_nnz += added;
    if (!was_nonlinear) ++model->nnonlin_vars;
    return 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQaddNLPobj(ZQmodel *model, int nCols, const int *paiCols,
                                  const double *padC) {
  if (nCols == 0) return 0;
  if (!model || !paiCols) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "nonlinear objective columns", nCols)) return rc;
  if (model->nqc_nnz > 0 || model->ncone_nnz > 0)
    return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (int rc = check_ascending(paiCols, nCols, model->nvars)) return model_fail(model, rc);
  const int nv = std::max(model->nvars, model->nvars_alloc);
  if (!model->nlp_obj_col) model->nlp_obj_col = struct_alloc<int>(nv, true);
  if (!model->nlp_obj_mark) model->nlp_obj_mark = struct_alloc<int>(nv, true);
  if (!model->nlp_obj_col || !model->nlp_obj_mark) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  int added = 0;
  for (int k = 0; k < nCols; ++k) {
    const int j = paiCols[k];
    if (in_objective(model, j)) continue;
    model->nlp_obj_mark[j] = -1;  // new, numbered below
    if (!has_entries(model, j)) ++model->nnonlin_vars;
    ++added;
  }
  if (added > 0) {
    if (model->nnlp_obj_nnz == 0) ++model->nnonlin_rows;
    int w = 0;
    for (int j = 0; j < model->nvars; ++j)
      if (model->nlp_obj_mark[j] != 0) {
        model->nlp_obj_col[w] = j;
        model->nlp_obj_mark[j] = ++w;
      }
    model->nnlp_obj_nnz = w;
  }
  mark_nlp_edit(model);
  if (padC)
    for (int k = 0; k < nCols; ++k) model->cost[paiCols[k]] = padC[k];
  return 0;
}

extern "C" ZQ_API int ZQdeleteNLPobj(ZQmodel *model, int nCols, const int *paiCols) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "nonlinear objective deletion", nCols)) return rc;
  if (nCols == 0 || model->nqc_nnz > 0 || model->ncone_nnz > 0 || model->nnlp_obj_nnz == 0 ||
      !model->nlp_obj_mark)
    return 0;
  if (!paiCols) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  for (int k = 0; k < nCols; ++k)
    if (paiCols[k] < 0 || paiCols[k] >= model->nvars)
      return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  int found = 0;
  for (int k = 0; k < nCols; ++k) {
    const int j = paiCols[k];
    if (!in_objective(model, j)) continue;
    model->nlp_obj_mark[j] = 0;
    if (!has_entries(model, j)) --model->nnonlin_vars;
    ++found;
  }
  if (found == 0) return 0;
  int w = 0;
  for (int t = 0; t < model->nnlp_obj_nnz; ++t) {
    const int j = model->nlp_obj_col[t];
    if (!model->nlp_obj_mark[j]) continue;
    model->nlp_obj_col[w] = j;
    model->nlp_obj_mark[j] = ++w;
  }
  model->nnlp_obj_nnz = w;
  if (w == 0 && model->nnonlin_rows > 0) --model->nnonlin_rows;
  mark_nlp_edit(model);
  return 0;
}
