// Deleting coefficients, rows and columns of a loaded model. Removing rows
// or columns renumbers everything after them, so every structure that refers
// to rows or columns is carried along: names, quadratic terms, nonlinear
// positions, cones, sets, semicontinuous columns, indicators and the basis
// of the continuous solution.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/external_solver.h"
#include "mip/mip_state.h"
#include "model/model_names.h"
#include "model/structured_data.h"

namespace {

// Drops the back end's model unless it has the relay; returns its code.
template <typename Pick, typename Call>
int forward(ZQmodel *m, Pick pick, Call call) {
  // Without a back-end model there is nothing to keep in step. Otherwise pick tells whether the
  // back end offers the operation and call performs it; dropping the back end's copy is the
  // fallback, so a stale one can't stay behind.
  if (!m->ext_model) return 0;
  ZQxsolver *xs = model_xsolver(m);
  if (xs && pick(xs)) return call(xs);
  model_release_ext_model(m);
  return 0;
}

// Rebuilds a name store from the kept names (0 or 2001).
int repack_names(char **buf, int **off, int *size, const std::vector<std::string> &names,
                 int off_cap) {
  // The store takes writable char pointers, so the names are copied first. The copy must not
  // change after the pointers are taken, since they point into its strings.
  std::vector<std::string> copy = names;
  std::vector<char *> ptrs;
  for (auto &s : copy) ptrs.push_back(s.data());
  if (ptrs.empty()) {
    std::free(*buf), std::free(*off);
    *buf = nullptr, *off = nullptr, *size = 0;
    return 0;
  }
  return model_names_store(buf, off, size, static_cast<int>(ptrs.size()), off_cap, ptrs.data());
}

// The mark holds the column's place in the objective list counted from 1, so 0 means the column is
// not in it.
bool in_nlp_objective(const ZQmodel *m, int j) { return m->nlp_obj_mark && m->nlp_obj_mark[j]; }

// Marks an LP solution block after a deletion: the primal status becomes
// unknown (unless unloaded), no method, and the model status loaded.
void mark_solution(ZQsol *s) {
  s->model_status = ZQ_STATUS_LOADED;
  if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_UNKNOWN;
  s->method = 0;
}

// Carries a basis array along a deletion map (-1 deleted, else the new
// index) while the basis is optimal or loaded: the statuses of kept entries
// move to their new places when the basis stays `usable`, else the basis
// and the interior point solution become unloaded.
void carry_basis(ZQsol *s, int *bas, const std::vector<int> &map, bool usable) {
  if (s->basic_status != ZQ_STATUS_BASIC_OPTIMAL && s->basic_status != ZQ_STATUS_LOADED) return;
  s->basic_status = ZQ_STATUS_LOADED;
  if (usable && bas) {
    // Moving in place works in ascending order because a new index is at most the old one. With
    // the map 0, -1, 1 the status of entry 2 moves to entry 1, whose own status is no longer
    // needed.
    for (size_t i = 0; i < map.size(); ++i)
      if (map[i] >= 0) bas[map[i]] = bas[i];
  } else {
    s->basic_status = ZQ_STATUS_UNLOADED;
    s->ipm_status = ZQ_STATUS_UNLOADED;
  }
}

// Packs the indicator constraints whose row (`by_row`) or column survives a
// deletion, renumbered by the deletion map; frees them when none is left.
void compact_indicators(ZQmodel *model, const std::vector<int> &map, bool by_row) {
  int w = 0;
  for (int k = 0; k < model->nind; ++k) {
    // One kind of index is renumbered per call, so the map is looked up by row or by column and
    // the other index is copied unchanged.
    const int now = map[static_cast<size_t>(by_row ? model->ind_row[k] : model->ind_col[k])];
    if (now < 0) continue;
    model->ind_row[w] = by_row ? now : model->ind_row[k];
    model->ind_col[w] = by_row ? model->ind_col[k] : now;
    model->ind_val[w] = model->ind_val[k];
    model->ind_rhs[w] = model->ind_rhs[k];
    model->ind_type[w] = model->ind_type[k];
    ++w;
  }
  if (w == 0)
    ZQfreeIndData(model);
  else
    model->nind = w;
}

// Recounts the quadratic terms of each column from the `nnz` packed terms,
// after clearing the first `clear` counts.
void recount_qc_columns(ZQmodel *model, int clear, int nnz) {
  // A term counts once for each of its two columns, so a square counts twice for its column. After
  // a column deletion the caller passes the old column count, so that counts behind the last kept
  // column become 0 too.
  std::fill(model->qc_colcnt, model->qc_colcnt + clear, 0);
  for (int p = 0; p < nnz; ++p)
    ++model->qc_colcnt[model->qc_col1[p]], ++model->qc_colcnt[model->qc_col2[p]];
}

}  // namespace

// Deletes the entries of one column that lie in the listed rows. The column is packed in place and
// keeps its start, so the slots won become free space behind it. Rows listed twice, or without an
// entry in the column, are harmless.
extern "C" ZQ_API int ZQdeleteAj(ZQmodel *model, int iCol, int nRows, const int *paiRows) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "coefficient deletion", nRows)) return rc;
  if (nRows > 0 && !paiRows) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (iCol < 0 || iCol >= model->nvars) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  if (int rc = model_check_coef_rows(model, "coefficient deletion", nRows, paiRows)) return rc;
  if (!model->acol_sorted)
    if (int rc = ZQtransposeA(model)) return rc;
  if (nRows < 1) return 0;
  try {
    // The marks turn the row list into a single lookup per entry. Both mark arrays are allocated
    // before the column changes, so running out of memory there leaves it intact.
    std::vector<char> listed(static_cast<size_t>(model->ncons), 0);
    for (int k = 0; k < nRows; ++k) listed[static_cast<size_t>(paiRows[k])] = 1;
    const int beg = model->acol_beg[iCol], len = model->acol_len[iCol];
    int matches = 0;
    for (int p = beg; p < beg + len; ++p) matches += listed[static_cast<size_t>(model->arow[p])];
    // Nothing matched, so the solution, the basis and the derived data all stay valid and are left
    // alone.
    if (matches == 0) return 0;

    // Nonlinear places of the column, as a mark per place.
    const bool nl = model->nlp_len && model->nlp_len[iCol] > 0;
    std::vector<char> nlmark(nl ? static_cast<size_t>(len) : 0, 0);
    if (nl)
      for (int q = model->nlp_beg[iCol]; q < model->nlp_beg[iCol] + model->nlp_len[iCol]; ++q)
        nlmark[static_cast<size_t>(model->nlp_pos[q])] = 1;
    int kept = 0, nlkept = 0;
    // One pass packs entries and nonlinear places together. With rows 0, 2, 5, 7 and row 2
    // deleted, a nonlinear entry at place 2 moves to place 1, the number of entries kept before
    // it. The marks were read beforehand, so nlp_pos can be rewritten during the pass.
    for (int p = beg; p < beg + len; ++p) {
      const int place = p - beg;
      const bool del = listed[static_cast<size_t>(model->arow[p])];
      if (nl && nlmark[static_cast<size_t>(place)]) {
        if (del) {
          if (model->nlp_rowcnt) --model->nlp_rowcnt[model->arow[p]];
          --model->nnlp_nnz;
        } else {
          model->nlp_pos[model->nlp_beg[iCol] + nlkept++] = kept;
        }
      }
      if (del) continue;
      model->arow[beg + kept] = model->arow[p];
      model->acoef[beg + kept] = model->acoef[p];
      ++kept;
    }
    model->acol_len[iCol] = kept;
    model->nnz -= matches;
    model->nnz_used -= matches;
    if (nl) {
      model->nlp_len[iCol] = nlkept;
      // The column stays counted as nonlinear while it still appears in the nonlinear objective.
      if (nlkept == 0 && !in_nlp_objective(model, iCol)) --model->nnonlin_vars;
    }

    ZQdeleteJacobian(model);
    model_cutpool_mark_column_edit(model, nRows, paiRows);
    model_stats_mark(model);
    model_status_mark(model);
    if (model->sol) {
      mark_solution(model->sol);
      // A basis that was optimal for the old coefficients may not be for the new ones, so it
      // remains merely as a starting basis.
      if (model->sol->basic_status != ZQ_STATUS_UNLOADED)
        model->sol->basic_status = ZQ_STATUS_LOADED;
    }
    model_presolve_drop(model);
    // The back end is told after the model's own data are done. Its error code is held until the
    // end, so that the remaining cleanup still runs.
    int ext = forward(
        model, [](ZQxsolver *x) { return x->delete_aj != nullptr; },
        [&](ZQxsolver *x) { return x->delete_aj(model, model->ext_model, iCol, nRows, paiRows); });
    model_free_glp(model);
    ZQfreeRowMemory(model);
    ZQfreeNLPSolverMemory(model);
    if (!model_in_mip(model)) model_mip_status_mark(model);
    model_structure_drop(model);
    return ext ? model_fail(model, ext) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Deletes the listed rows and renumbers the rest. The map is built and checked first, then each
// structure is packed in place through it. An index out of range or given twice is refused before
// anything changes.
extern "C" ZQ_API int ZQdeleteConstraints(ZQmodel *model, int nCons, const int *paiCons) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "row deletion", nCons)) return rc;
  if (nCons == 0 || model->ncons == 0) return 0;
  if (!paiCons) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  const int m = model->ncons;
  try {
    // Deletion map: -1 deleted, else the new index.
    std::vector<int> map(static_cast<size_t>(m), 0);
    for (int k = 0; k < nCons; ++k) {
      const int i = paiCons[k];
      if (i < 0 || i >= m) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
      if (map[static_cast<size_t>(i)] < 0) return model_fail(model, ZQERR_INDEX_DUPLICATE);
      map[static_cast<size_t>(i)] = -1;
    }
    // Names first: the only step that allocates much.
    if (model->rowname_buf && model->rowname_off) {
      std::vector<std::string> names;
      // At this stage 0 in the map means kept. The test works only before the loop below stores
      // new indices, because 0 then also stands for the first row.
      for (int i = 0; i < m; ++i)
        if (map[static_cast<size_t>(i)] == 0) names.emplace_back(model_row_name(model, i));
      if (int rc = repack_names(&model->rowname_buf, &model->rowname_off, &model->rowname_size,
                                names, std::max(m, model->ncons_alloc) + 1))
        return model_fail(model, rc);
    }
    int kept = 0;
    for (int i = 0; i < m; ++i) {
      if (map[static_cast<size_t>(i)] < 0) continue;
      // Rows are packed and the map completed in the same pass. Deleting row 1 of four gives the
      // map 0, -1, 1, 2.
      map[static_cast<size_t>(i)] = kept;
      model->rhs[kept] = model->rhs[i];
      model->contype[kept] = model->contype[i];
      if (model->rng_val) model->rng_val[kept] = model->rng_val[i];
      if (model->nlp_rowcnt) model->nlp_rowcnt[kept] = model->nlp_rowcnt[i];
      if (model->iis_row_priority) model->iis_row_priority[kept] = model->iis_row_priority[i];
      ++kept;
    }
    const int ndel = m - kept;
    auto new_row = [&](int i) { return map[static_cast<size_t>(i)]; };

    // Quadratic blocks: drop those of deleted rows, renumber the others.
    if (model->nqcrows > 0) {
      // The row map holds the block number plus 1 at entry row + 1, with 0 for no block. It is
      // cleared whole and refilled, as both rows and blocks are renumbered.
      if (model->qc_rowmap) std::fill(model->qc_rowmap, model->qc_rowmap + model->qc_rowmap_len, 0);
      int nb = 0, at = 0;
      for (int b = 0; b < model->nqcrows; ++b) {
        const int r = model->qc_row[b];
        if (r >= 0 && new_row(r) < 0) continue;
        // A negative row is the objective's block; it has no entry in the deletion map and is
        // kept.
        const int nr = r < 0 ? -1 : new_row(r);
        const int beg = model->qc_beg[b], cnt = model->qc_cnt[b];
        // The terms are packed towards the front, so the blocks must be stored in ascending order
        // of their starts, or terms not yet read would be overwritten.
        for (int p = beg; p < beg + cnt; ++p, ++at) {
          model->qc_entry_row[at] = nr;
          model->qc_col1[at] = model->qc_col1[p];
          model->qc_col2[at] = model->qc_col2[p];
          model->qc_val[at] = model->qc_val[p];
        }
        model->qc_row[nb] = nr;
        model->qc_cnt[nb] = cnt;
        model->qc_beg[nb] = at - cnt;
        if (model->qc_conic) model->qc_conic[nb] = model->qc_conic[b];
        if (model->qc_rowmap) model->qc_rowmap[nr + 1] = nb + 1;
        ++nb;
      }
      model->nqcrows = nb;
      model->nqc_nnz = at;
      // The kept blocks now follow each other without unused terms between them.
      model->qc_gaps = 0;
      if (at == 0) {
        freeQCmem(model);
        model->nnonlin_vars = 0;
      } else if (model->qc_colcnt) {
        recount_qc_columns(model, model->nvars, at);
        int nonlin = 0;
        for (int j = 0; j < model->nvars; ++j) nonlin += model->qc_colcnt[j] > 0;
        model->nnonlin_vars = nonlin;
      }
    }

    // Shifts follow their rows; the shift of a deleted row goes with it.
    for (int s = 0; s < model->qc_shift_len && model->qc_shift_row; ++s) {
      const int tag = model->qc_shift_row[s];  // row + 2; 1 is the objective, 0 free
      if (tag < 2) continue;
      // With row 1 deleted, a shift on row 4 has tag 6; row 4 becomes row 3 and the tag becomes 5.
      const int nr = new_row(tag - 2);
      if (nr < 0)
        model->qc_shift_row[s] = 0, model->qc_shift[s] = 0;
      else
        model->qc_shift_row[s] = nr + 2;
    }

    // Matrix: each column compacted in place, nonlinear places following.
    int removed = 0, nlp_total = 0;
    std::vector<int> newplace;
    for (int j = 0; j < model->nvars; ++j) {
      const int beg = model->acol_beg[j], len = model->acol_len[j];
      // Maps each old place in the column to its new one, -1 for a deleted entry. The nonlinear
      // positions are places within the column, so they need this second map besides the row map.
      newplace.assign(static_cast<size_t>(len), -1);
      int w = 0;
      for (int p = beg; p < beg + len; ++p) {
        const int nr = new_row(model->arow[p]);
        if (nr < 0) continue;
        newplace[static_cast<size_t>(p - beg)] = w;
        model->arow[beg + w] = nr;
        model->acoef[beg + w] = model->acoef[p];
        ++w;
      }
      removed += len - w;
      // The start stays put, so each column keeps the slots of its deleted entries as free space.
      model->acol_len[j] = w;
      if (model->nlp_len && model->nlp_len[j] > 0) {
        int nk = 0;
        const int nb = model->nlp_beg[j];
        for (int q = nb; q < nb + model->nlp_len[j]; ++q) {
          const int np = newplace[static_cast<size_t>(model->nlp_pos[q])];
          if (np >= 0) model->nlp_pos[nb + nk++] = np;
        }
        model->nlp_len[j] = nk;
        nlp_total += nk;
      }
    }
    model->nnz -= removed;
    model->nnz_used -= removed;
    model->ncons = kept;
    // The total is counted anew from the columns. The per-row counts need no recount, because they
    // were moved along with their rows and a deleted row takes its whole count with it.
    if (model->nlp_len) model->nnlp_nnz = nlp_total;

    // Indicators of deleted rows go; the others follow their rows.
    if (model->nind > 0) compact_indicators(model, map, true);

    // The back end gets the caller's list, which is in the old numbering; its own model still has
    // the deleted rows at this point.
    int ext = forward(
        model, [](ZQxsolver *x) { return x->delete_rows != nullptr; },
        [&](ZQxsolver *x) { return x->delete_rows(model, model->ext_model, nCons, paiCons); });
    ZQfreeSolverMemory(model);
    model_status_mark(model);
    if (ZQsol *s = model->sol) {
      // The row statuses follow their rows while every deleted slack was
      // basic; a nonbasic deleted slack leaves no usable basis.
      mark_solution(s);
      // A basis needs as many basic variables as rows. Each deleted row with a basic slack removes
      // one of both, so the balance holds; a deleted nonbasic slack would leave one basic variable
      // too many.
      bool usable = true;
      for (int i = 0; i < m && s->rbas; ++i)
        if (new_row(i) < 0 && s->rbas[i] < 0) usable = false;
      carry_basis(s, s->rbas, map, usable);
      // The statuses must be moved before this call fits the block to the new row count.
      ZQreallocateSolution(model);
    }
    // Dropping a constraint keeps the stored solution feasible, but a better one may now exist, so
    // optimality is no longer claimed.
    if (ndel > 0 && !model_in_mip(model) && model->mipsol &&
        (model->mipsol->MIPstatus == ZQ_STATUS_OPTIMAL ||
         model->mipsol->MIPstatus == ZQ_STATUS_BASIC_OPTIMAL))
      model->mipsol->MIPstatus = ZQ_STATUS_FEASIBLE;
    model_presolve_drop(model);
    ZQfreeRowMemory(model);
    ZQfreeconHashMemory(model);
    ZQdeleteJacobian(model);
    model_structure_drop(model);
    model_cutpool_mark(model);
    model_stats_mark(model);
    return ext ? model_fail(model, ext) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Deletes the listed columns and renumbers the rest. Unlike ZQdeleteConstraints it tolerates
// repeated indices. After the columns are packed, each structure that stores column indices is
// rewritten through the deletion map, and then solutions, starts and derived data that no longer
// fit are dropped.
extern "C" ZQ_API int ZQdeleteVariables(ZQmodel *model, int nVars, const int *paiVars) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "column deletion", nVars)) return rc;
  if (nVars > 0 && !paiVars) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  // Repeated indices are skipped; an index naming no column is refused.
  if (int rc = model_check_indices(model, "column deletion", nVars, paiVars, 0, model->nvars - 1))
    return rc;
  const int n = model->nvars;
  try {
    std::vector<int> map(static_cast<size_t>(n), 0);
    int ndel = 0, skipped = 0;
    for (int k = 0; k < nVars; ++k) {
      const int j = paiVars[k];
      if (j < 0 || j >= n || map[static_cast<size_t>(j)] < 0) {
        ++skipped;
        continue;
      }
      map[static_cast<size_t>(j)] = -1;
      ++ndel;
    }
    if (skipped > 0)
      ZQlogmod(model, 1, "\nDelete variables: skipped %d index(es) out of range or repeated",
               skipped);
    std::vector<std::string> names;
    const bool named = model->colname_buf && model->colname_off;
    // Names are gathered while 0 in the map still means kept, and stored before the columns move,
    // because storing them can fail.
    for (int j = 0; j < n && named; ++j)
      if (map[static_cast<size_t>(j)] == 0) names.emplace_back(model_col_name(model, j));
    if (named && ndel > 0)
      if (int rc = repack_names(&model->colname_buf, &model->colname_off, &model->colname_size,
                                names, std::max(n, model->nvars_alloc) + 1))
        return model_fail(model, rc);

    // Basis usability before the columns move.
    bool basis_usable = true;
    if (model->sol && model->sol->cbas)
      for (int j = 0; j < n; ++j)
        if (map[static_cast<size_t>(j)] < 0 && model->sol->cbas[j] >= 0) basis_usable = false;

    // Columns and their data, packed; matrix entries from position 0.
    int kept = 0, at = 0, nlat = 0, nonlin_lost = 0;
    for (int j = 0; j < n; ++j) {
      // A column counts as nonlinear through its constraint entries or through the objective, and
      // is counted as lost once even if both apply.
      const bool nlcol = (model->nlp_len && model->nlp_len[j] > 0) || in_nlp_objective(model, j);
      if (map[static_cast<size_t>(j)] < 0) {
        nonlin_lost += nlcol;
        continue;
      }
      map[static_cast<size_t>(j)] = kept;
      model->cost[kept] = model->cost[j];
      if (model->vartype) model->vartype[kept] = model->vartype[j];
      if (model->var_priority) model->var_priority[kept] = model->var_priority[j];
      if (model->iis_col_priority) model->iis_col_priority[kept] = model->iis_col_priority[j];
      model->lb[kept] = model->lb[j];
      model->ub[kept] = model->ub[j];
      const int beg = model->acol_beg[j], len = model->acol_len[j];
      // The target is not to the right of the source, so moving columns in ascending order
      // overwrites nothing still needed. Free slots between columns are squeezed out here.
      if (beg != at) {
        std::memmove(model->arow + at, model->arow + beg, sizeof(int) * static_cast<size_t>(len));
        std::memmove(model->acoef + at, model->acoef + beg,
                     sizeof(double) * static_cast<size_t>(len));
      }
      model->acol_beg[kept] = at;
      model->acol_len[kept] = len;
      at += len;
      if (model->nlp_len) {
        const int nb = model->nlp_beg[j], nl = model->nlp_len[j];
        if (nb != nlat)
          std::memmove(model->nlp_pos + nlat, model->nlp_pos + nb,
                       sizeof(int) * static_cast<size_t>(nl));
        // The positions themselves keep their values, since they are relative to the column start
        // and no entry inside a kept column moves relative to it.
        model->nlp_beg[kept] = nlat;
        model->nlp_len[kept] = nl;
        nlat += nl;
      }
      ++kept;
    }
    auto new_col = [&](int j) { return map[static_cast<size_t>(j)]; };
    model->nvars = kept;
    // With nothing deleted the end of the last column keeps its old value, so the free slots
    // squeezed out collect behind that column.
    if (ndel > 0) {
      model->acol_beg[kept] = at;
      model->nnz = model->nnz_used = at;
      if (model->nlp_len) {
        model->nlp_beg[kept] = nlat;
        model->nnlp_nnz = nlat;
        // Rows lose the nonlinear places of deleted columns.
        if (model->nlp_rowcnt) {
          // A deleted column may have had nonlinear entries in many rows, so the row counts are
          // rebuilt from the kept columns. The row of a position is found through the packed
          // matrix, whose starts must be final by now.
          std::fill(model->nlp_rowcnt, model->nlp_rowcnt + model->ncons, 0);
          for (int j = 0; j < kept; ++j)
            for (int q = model->nlp_beg[j]; q < model->nlp_beg[j] + model->nlp_len[j]; ++q)
              ++model->nlp_rowcnt[model->arow[model->acol_beg[j] + model->nlp_pos[q]]];
        }
      }
      model->nnonlin_vars -= nonlin_lost;
      // Nonlinear objective: surviving columns renumbered, in order.
      if (model->nnlp_obj_nnz > 0 && model->nlp_obj_col) {
        int w = 0;
        for (int k = 0; k < model->nnlp_obj_nnz; ++k) {
          const int nj = new_col(model->nlp_obj_col[k]);
          if (nj >= 0) model->nlp_obj_col[w++] = nj;
        }
        model->nnlp_obj_nnz = w;
        if (model->nlp_obj_mark) {
          // Cleared over the old column count, because marks behind the last kept column would
          // otherwise survive. The marks are then the places in the packed list, counted from 1.
          std::fill(model->nlp_obj_mark, model->nlp_obj_mark + n, 0);
          for (int k = 0; k < w; ++k) model->nlp_obj_mark[model->nlp_obj_col[k]] = k + 1;
        }
      }
    }

    // Quadratic terms whose two columns survive, renumbered.
    if (ndel > 0 && model->nqcrows > 0) {
      if (model->qc_rowmap) std::fill(model->qc_rowmap, model->qc_rowmap + model->qc_rowmap_len, 0);
      int nb = 0, w = 0;
      for (int b = 0; b < model->nqcrows; ++b) {
        const int start = w;
        for (int p = model->qc_beg[b]; p < model->qc_beg[b] + model->qc_cnt[b]; ++p) {
          const int a = new_col(model->qc_col1[p]), c = new_col(model->qc_col2[p]);
          // A product with a deleted column disappears altogether; nothing of it moves to the
          // linear part.
          if (a < 0 || c < 0) continue;
          model->qc_entry_row[w] = model->qc_entry_row[p];
          model->qc_col1[w] = std::min(a, c);
          model->qc_col2[w] = std::max(a, c);
          model->qc_val[w] = model->qc_val[p];
          ++w;
        }
        // A block that lost all its terms is not carried over, and its row then has no entry in
        // the row map.
        if (w == start) continue;
        model->qc_row[nb] = model->qc_row[b];
        model->qc_beg[nb] = start;
        model->qc_cnt[nb] = w - start;
        if (model->qc_conic) model->qc_conic[nb] = model->qc_conic[b];
        // The rows are not renumbered here, so the entry is the same as before and just the block
        // number may change; the objective's row -1 uses entry 0.
        if (model->qc_rowmap) model->qc_rowmap[model->qc_row[nb] + 1] = nb + 1;
        ++nb;
      }
      model->nqcrows = nb;
      model->nqc_nnz = w;
      model->qc_conic_test = 0;
      model->qc_gaps = 0;
      if (w == 0) {
        freeQCmem(model);
      } else if (model->qc_colcnt) {
        recount_qc_columns(model, n, w);
      }
      // Without nonlinear entries the quadratic terms alone make a column nonlinear, so this count
      // replaces the reduced one from above. When no term is left it is 0.
      if (!model->nlp_len) {
        int nonlin = 0;
        for (int j = 0; j < kept && model->qc_colcnt && w > 0; ++j)
          nonlin += model->qc_colcnt[j] > 0;
        model->nnonlin_vars = nonlin;
      }
    }

    // Cones: a cone loses its deleted members, or goes when its head does.
    if (ndel > 0 && model->nqc_nnz == 0 && model->ncones > 0) {
      std::vector<int> gone;
      for (int k = 0; k < model->ncones; ++k) {
        const int beg = model->cone_beg[k];
        const int cnt = model->cone_cnt ? model->cone_cnt[k] : model->cone_beg[k + 1] - beg;
        // Tests the old column number of member t, so it must run before the cone's members are
        // rewritten. A cone too short to have that member gives false.
        auto del = [&](int t) { return t < cnt && new_col(model->cone_col[beg + t]) < 0; };
        bool drop = false;
        // Some members carry the shape of the cone: a Q cone goes with its first member, an R cone
        // with either of its first two. Losing any other member of these merely makes the cone
        // smaller.
        switch (model->cone_type[k]) {
          case 'Q':
            drop = del(0);
            break;
          case 'R':
            drop = del(0) || del(1);
            break;
          case 'E':
            drop = del(1) && del(2);
            break;
          case 'P':
            drop = del(0) && del(1);
            break;
          default:
            break;
        }
        if (drop) {
          gone.push_back(k);
          continue;
        }
        int w = 0;
        for (int t = 0; t < cnt; ++t) {
          const int nj = new_col(model->cone_col[beg + t]);
          if (nj >= 0) model->cone_col[beg + w++] = nj;
        }
        if (model->cone_cnt) model->cone_cnt[k] = w;
        model->ncone_nnz -= cnt - w;
      }
      // Members are already in new numbering; clear the marks before the
      // packing so that deleted cones do not clear kept columns.
      if (model->cone_of_col) std::fill(model->cone_of_col, model->cone_of_col + n, 0);
      // The cones are collected first and deleted in one call, so that their indices stay valid
      // during the loop above.
      if (!gone.empty()) ZQdeleteCones(model, static_cast<int>(gone.size()), gone.data());
      if (model->cone_of_col)
        for (int k = 0; k < model->ncones; ++k) {
          const int cnt =
              model->cone_cnt ? model->cone_cnt[k] : model->cone_beg[k + 1] - model->cone_beg[k];
          for (int t = 0; t < cnt; ++t)
            model->cone_of_col[model->cone_col[model->cone_beg[k] + t]] = 1;
        }
    }

    // Semicontinuous list.
    if (ndel > 0 && model->nsc > 0 && !model->sc_loading) {
      // sc_pos gives a column's place in the list counted from 1, 0 for a column not in it. It is
      // cleared over the old column count and refilled once the list is packed.
      std::fill(model->sc_pos, model->sc_pos + n, 0);
      int w = 0;
      for (int e = 0; e < model->nsc; ++e) {
        const int nj = new_col(model->sc_col[e]);
        if (nj < 0) continue;
        model->sc_col[w] = nj;
        model->sc_lb[w] = model->sc_lb[e];
        if (model->sc_ub) model->sc_ub[w] = model->sc_ub[e];
        ++w;
      }
      for (int e = 0; e < w; ++e) model->sc_pos[model->sc_col[e]] = e + 1;
      model->nsc = w;
    }

    // Sets keep their surviving members; too small sets go.
    if (ndel > 0 && model->nsets > 0 && !model->mip->sets_reformulated) {
      std::vector<int> gone;
      int w = 0;
      for (int s = 0; s < model->nsets; ++s) {
        const int beg = model->set_beg[s], cnt = model->set_cnt[s];
        // The old start was read just above, so it can be replaced before the members are packed.
        // The write position does not pass the read position, as earlier sets can only have
        // shrunk.
        model->set_beg[s] = w;
        for (int t = beg; t < beg + cnt; ++t) {
          const int nj = new_col(model->set_col[t]);
          if (nj >= 0) model->set_col[w++] = nj;
        }
        model->set_cnt[s] = w - model->set_beg[s];
        const int k = model->set_cnt[s], type = model->set_type[s];
        // The least size depends on the type: type 1 needs two members, type 2 three, types 3 and
        // 4 one. A type 2 set cut from four members to two is deleted.
        if ((type == 2 && k <= 2) || (type == 1 && k <= 1) || ((type == 3 || type == 4) && k == 0))
          gone.push_back(s);
      }
      // The closing start and the total are written before ZQdeleteSETS is called, which then
      // finds a complete layout in the new numbering.
      model->set_beg[model->nsets] = w;
      model->nset_nnz = w;
      if (!gone.empty()) ZQdeleteSETS(model, static_cast<int>(gone.size()), gone.data());
    }

    // Indicators, all-different groups and semidefinite blocks follow.
    if (ndel > 0 && model->nind > 0) compact_indicators(model, map, false);
    for (int g = 0; ndel > 0 && g < model->nalldiff; ++g) {
      ZQalldiff &a = model->alldiff_data[g];
      int w = 0;
      for (int t = 0; t < a.size; ++t)
        if (new_col(a.cols[t]) >= 0) a.cols[w++] = new_col(a.cols[t]);
      a.size = w;
    }
    for (int b = 0; ndel > 0 && b < model->nPOSD; ++b)
      for (int t = 0; t < model->posd_blocks[b].ntri; ++t) {
        int &v = model->posd_blocks[b].var[t];
        // A place whose column is deleted becomes -1 and the block keeps its dimensions. Places
        // already negative are skipped, since they are no index into the map.
        if (v >= 0) v = new_col(v);
      }

    int ext = 0;
    if (ndel > 0)
      ext = forward(
          model, [](ZQxsolver *x) { return x->delete_cols != nullptr; },
          [&](ZQxsolver *x) { return x->delete_cols(model, model->ext_model, nVars, paiVars); });
    ZQfreeSolverMemory(model);
    model_status_mark(model);
    if (ndel > 0) {
      if (ZQsol *s = model->sol) {
        mark_solution(s);
        // Replaces the loaded status that mark_solution has just set.
        s->model_status = ZQ_STATUS_UNKNOWN;
        carry_basis(s, s->cbas, map, basis_usable);
        ZQreallocateSolution(model);
      }
      // Starting points are indexed by the old columns, so they are discarded instead of carried
      // along. During a branch-and-bound solve the integer starts and the integer solution are
      // left in place.
      std::free(model->var_start);
      model->var_start = nullptr;
      if (!model_in_mip(model)) {
        model_mip_solution_drop(model);
        std::free(model->mip_var_start), std::free(model->var_start_part_idx);
        std::free(model->var_start_part_val), std::free(model->mip_var_start_part_idx);
        std::free(model->mip_var_start_part_val);
        model->mip_var_start = nullptr;
        model->var_start_part_idx = model->mip_var_start_part_idx = nullptr;
        model->var_start_part_val = model->mip_var_start_part_val = nullptr;
        model->nvar_start_part = model->nmip_var_start_part = 0;
      }
    }
    ZQfreeRowMemory(model);
    ZQfreevarHashMemory(model);
    ZQdeleteJacobian(model);
    ZQdeleteBlockInfo(&model->blockinfo);
    model_presolve_drop(model);
    model_cutpool_mark(model);
    model_stats_mark(model);
    // An error of the back end is reported last; by then the columns are already deleted from the
    // model itself.
    return ext ? model_fail(model, ext) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
