// Loading the nonlinear structure of a model whose nonlinear functions the
// host evaluates: the nonlinear positions of the matrix and the columns that
// enter the objective nonlinearly. Also the model's end of the instruction
// store: the hook table through which the model record reaches the store
// that the instruction-list subsystem attaches.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "model/structured_data.h"
#include "instruct/load_state.h"
#include "instruct/store.h"
#include "global/reform/global_rows.h"
#include "global/relax/relax_state.h"

namespace {

// Clears the pointers and size counters together with the arrays, so running it on a model without
// nonlinear data is harmless. It leaves nnonlin_vars and nnonlin_rows alone; ZQloadNLPData resets
// those two itself.
void free_nlp(ZQmodel *m) {
  std::free(m->nlp_beg), std::free(m->nlp_len), std::free(m->nlp_pos);
  std::free(m->nlp_obj_col), std::free(m->nlp_obj_mark), std::free(m->nlp_rowcnt);
  m->nlp_beg = m->nlp_len = m->nlp_pos = nullptr;
  m->nlp_obj_col = m->nlp_obj_mark = m->nlp_rowcnt = nullptr;
  m->nnlp_nnz = m->nnlp_nnz_alloc = m->nnlp_obj_nnz = 0;
}

// Position of `row` among the column's row-sorted entries, or -1.
int find_row(const ZQmodel *m, int j, int row) {
  // The binary search holds only while the column's rows ascend, so callers must have acol_sorted
  // in force. The result counts from the column's begin: rows 1, 4, 7 and row 4 give 1, whatever
  // acol_beg is.
  const int *b = m->arow + m->acol_beg[j], *e = b + m->acol_len[j];
  const int *p = std::lower_bound(b, e, row);
  return p != e && *p == row ? static_cast<int>(p - b) : -1;
}

// Rebuilds the objective marks and the ascending column list from `cols`.
void set_objective(ZQmodel *m, const std::vector<int> &cols) {
  // The whole allocated length is cleared, not just the columns in use, so both arrays must have
  // max(nvars, nvars_alloc) entries. A column listed twice in cols is marked once and so listed
  // once.
  std::fill(m->nlp_obj_mark, m->nlp_obj_mark + std::max(m->nvars, m->nvars_alloc), 0);
  for (int j : cols) m->nlp_obj_mark[j] = 1;
  int k = 0;
  for (int j = 0; j < m->nvars; ++j)
    if (m->nlp_obj_mark[j]) {
      m->nlp_obj_col[k] = j;
      // The mark becomes the list position plus one, which leaves 0 free to mean "not in the
      // objective". Columns {4, 1} give nlp_obj_col = {1, 4}, with mark[1] = 1 and mark[4] = 2.
      m->nlp_obj_mark[j] = ++k;
    }
  m->nnlp_obj_nnz = k;
}

}  // namespace

// The three records after the store are released whether or not a store is attached.
void model_free_instruct(ZQmodel *model) {
  if (!model) return;
  if (model->instr) ZQdeleteInstruction(&model->instr);
  instr_load_state_free(model);
  global_rows_free(model);
  relax_state_free(model);
}

// Works in three stages: check the caller's lists, get all memory and matrix room, then swap in
// the new arrays and fill them. What is stored per entry is its position inside the matrix column,
// not its row, so a later edit that shifts a column's entries makes nlp_pos stale. With a null
// coef, existing coefficients stay and newly inserted positions hold zero; a null objcoef leaves
// the costs as they are.
extern "C" ZQ_API int ZQloadNLPData(ZQmodel *model, const int *colbeg, const int *colcnt,
                                    const double *coef, const int *rows, int nobj,
                                    const int *objcols, const double *objcoef) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nqc_nnz > 0 || model->ncone_nnz > 0)
    return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (!colbeg || !colcnt || !rows || (nobj > 0 && !objcols))
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  const int n = model->nvars, m = model->ncons;
  try {
    // Everything is checked before the model changes: a refused load keeps
    // the model and its earlier structure.
    std::vector<int> seen(static_cast<size_t>(std::max(m, n)), -1);
    long long total = 0;
    for (int j = 0; j < n; ++j) {
      if (colbeg[j] < 0 || colcnt[j] < 0) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
      for (int t = colbeg[j]; t < colbeg[j] + colcnt[j]; ++t) {
        const int r = rows[t];
        if (r < 0 || r >= m) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
        // seen[r] holds the last column that listed row r, so a repeat inside one column shows up
        // without clearing the array between columns. The same row under another column is fine.
        if (seen[static_cast<size_t>(r)] == j) return model_fail(model, ZQERR_INDEX_DUPLICATE);
        seen[static_cast<size_t>(r)] = j;
      }
      total += colcnt[j];
    }
    // The array is reused for the objective columns, with 0 as the mark. It must go back to -1
    // first, since the row pass leaves column numbers in it, 0 among them.
    std::fill(seen.begin(), seen.end(), -1);
    for (int k = 0; k < nobj; ++k) {
      const int j = objcols[k];
      if (j < 0 || j >= n) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
      if (seen[static_cast<size_t>(j)] == 0) return model_fail(model, ZQERR_INDEX_DUPLICATE);
      seen[static_cast<size_t>(j)] = 0;
    }

    const int nv_alloc = std::max(n, model->nvars_alloc);
    const int nr_alloc = std::max(m, model->ncons_alloc) + 1;
    int *beg = struct_alloc<int>(static_cast<size_t>(nv_alloc) + 1, true);
    int *len = struct_alloc<int>(nv_alloc, true);
    int *pos =
        struct_alloc<int>(static_cast<size_t>(total) + static_cast<size_t>(std::max(nobj, 0)) + 1);
    int *ocol = struct_alloc<int>(nv_alloc, true);
    int *omark = struct_alloc<int>(nv_alloc, true);
    int *rcnt = struct_alloc<int>(nr_alloc, true);
    if (!beg || !len || !pos || !ocol || !omark || !rcnt) {
      std::free(beg), std::free(len), std::free(pos), std::free(ocol), std::free(omark);
      std::free(rcnt);
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }
    // find_row searches by bisection, so the columns must be in row order before the first lookup.
    if (!model->acol_sorted)
      if (int rc = ZQtransposeA(model)) {
        std::free(beg), std::free(len), std::free(pos), std::free(ocol), std::free(omark);
        std::free(rcnt);
        return rc;
      }
    // Room for the positions the matrix lacks.
    std::vector<int> missing(static_cast<size_t>(n), 0);
    bool any_missing = false;
    for (int j = 0; j < n; ++j)
      for (int t = colbeg[j]; t < colbeg[j] + colcnt[j]; ++t)
        if (find_row(model, j, rows[t]) < 0) ++missing[static_cast<size_t>(j)], any_missing = true;
    if (any_missing)
      if (int rc = ZQaddEmptySpacesAcolumns(model, missing.data())) {
        std::free(beg), std::free(len), std::free(pos), std::free(ocol), std::free(omark);
        std::free(rcnt);
        return model_fail(model, rc);
      }
    // The earlier structure goes only now, when the new arrays exist and the matrix has its room.
    // From here on the model owns beg, len, pos and the other three, and the loop below fills them
    // through the local pointers.
    ZQfreeNLPSolverMemory(model);
    free_nlp(model);
    model->nlp_beg = beg, model->nlp_len = len, model->nlp_pos = pos;
    model->nlp_obj_col = ocol, model->nlp_obj_mark = omark, model->nlp_rowcnt = rcnt;
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_CONVEX, 0);
    model->nnonlin_vars = model->nnonlin_rows = 0;

    int at = 0;
    std::vector<std::pair<int, int>> listed;  // (row, position in the caller's list)
    for (int j = 0; j < n; ++j) {
      listed.clear();
      for (int t = colbeg[j]; t < colbeg[j] + colcnt[j]; ++t) listed.emplace_back(rows[t], t);
      // Sorting by row makes the stored positions ascend within the column, and t keeps each row
      // tied to its coefficient. Rows {5, 2} listed at 0 and 1 become (2, 1), (5, 0), so row 2
      // still takes coef[1].
      std::sort(listed.begin(), listed.end());
      beg[j] = at;
      for (const auto &[r, t] : listed) {
        int place = find_row(model, j, r);
        if (place < 0) {
          // Insert the row at its sorted place with a zero coefficient.
          const int b = model->acol_beg[j], l = model->acol_len[j];
          // The column may grow only up to the begin of the next one. With b = 10, l = 3 and the
          // next begin at 14, one more entry just fits.
          if (b + l + 1 > model->acol_beg[j + 1]) return model_fail(model, ZQERR_INTERNAL_ERROR);
          const int *first = model->arow + b;
          place = static_cast<int>(std::lower_bound(first, first + l, r) - first);
          // Rows and coefficients shift by the same amount, or entries would pair with the wrong
          // values. The ranges overlap, which memmove allows; inserting at the end moves nothing.
          std::memmove(model->arow + b + place + 1, model->arow + b + place,
                       sizeof(int) * static_cast<size_t>(l - place));
          std::memmove(model->acoef + b + place + 1, model->acoef + b + place,
                       sizeof(double) * static_cast<size_t>(l - place));
          model->arow[b + place] = r;
          model->acoef[b + place] = 0.0;
          ++model->acol_len[j];
          ++model->nnz;
          ++model->nnz_used;
          // Places recorded earlier in this column move with the insertion.
          for (int q = beg[j]; q < at; ++q)
            if (pos[q] >= place) ++pos[q];
        }
        if (coef) model->acoef[model->acol_beg[j] + place] = coef[t];
        pos[at++] = place;
        // A row is counted at its first nonlinear entry only, while nlp_rowcnt goes on counting
        // its entries.
        if (rcnt[r]++ == 0) ++model->nnonlin_rows;
      }
      len[j] = at - beg[j];
      if (len[j] > 0) ++model->nnonlin_vars;
    }
    beg[n] = at;
    model->nnlp_nnz = model->nnlp_nnz_alloc = at;
    if (nobj > 0) {
      // The objective counts as one more nonlinear row, however many columns it has.
      ++model->nnonlin_rows;
      std::vector<int> cols(objcols, objcols + nobj);
      for (int k = 0; k < nobj; ++k) {
        // Columns with nonlinear matrix entries were counted in the loop above; only those
        // nonlinear in the objective alone are added here.
        if (len[objcols[k]] == 0) ++model->nnonlin_vars;
        if (objcoef) model->cost[objcols[k]] = objcoef[k];
      }
      set_objective(model, cols);
    }
    const int rc = struct_invalidate_results(model);
    if (rc) return model_fail(model, rc);
    return ZQI_LoadNLPStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Replaces the objective's column list and leaves the matrix positions untouched. Unlike
// ZQloadNLPData it accepts a repeated column: the list holds it once, and with objcoef its last
// coefficient stays in the cost.
extern "C" ZQ_API int ZQloadNLPObjectiveData(ZQmodel *model, int nobj, const int *objcols,
                                             const double *objcoef) {
  if (!model || (nobj > 0 && !objcols)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nobj <= 0) {
    std::free(model->nlp_obj_col), std::free(model->nlp_obj_mark);
    model->nlp_obj_col = model->nlp_obj_mark = nullptr;
    model->nnlp_obj_nnz = 0;
    return 0;
  }
  // Columns are checked before anything changes.
  for (int k = 0; k < nobj; ++k)
    if (objcols[k] < 0 || objcols[k] >= model->nvars)
      return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  const int nv_alloc = std::max(model->nvars, model->nvars_alloc);
  // Existing arrays are reused, as set_objective rewrites both the marks and the list.
  if (!model->nlp_obj_col) model->nlp_obj_col = struct_alloc<int>(nv_alloc, true);
  if (!model->nlp_obj_mark) model->nlp_obj_mark = struct_alloc<int>(nv_alloc, true);
  if (!model->nlp_obj_col || !model->nlp_obj_mark) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  try {
    for (int k = 0; k < nobj && objcoef; ++k) model->cost[objcols[k]] = objcoef[k];
    set_objective(model, std::vector<int>(objcols, objcols + nobj));
    return 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
