// Releasing a model's derived storage (work records, caches, name indexes,
// solution blocks) and compressing its matrix. Releasing never touches the
// model's data; only the solution-block functions drop results.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/lmat.h"
#include "model/model.h"
#include "stoch/spdata.h"
#include "mip/mip_state.h"
#include "model/name_index.h"
#include "presolve/cont/cont_presolve.h"

namespace {

// Takes the pointer by reference and nulls it, so releasing the same field twice does no harm. It
// fits only blocks from malloc or realloc.
template <typename T>
void release(T *&p) {
  std::free(p);
  p = nullptr;
}

// Shrink a block to n elements; keeps the old block when that fails.
template <typename T>
bool shrink(T *&p, size_t n) {
  if (!p) return true;
  // A zero-size realloc may free the block and return null, which would look like a failure, so at
  // least one element is kept.
  if (n == 0) n = 1;
  T *q = static_cast<T *>(std::realloc(p, n * sizeof(T)));
  if (!q) return false;
  p = q;
  return true;
}

}  // namespace

// Drops the presolved model and the postsolve record. Both pointers end up null, so a second call
// finds nothing to do.
void ZQfreePresolvMemory(ZQmodel *model) {
  if (!model) return;
  if (model->prep_model) ZQdeleteModel(&model->prep_model);
  // The postsolve record belongs to the presolve, which releases it.
  if (model->prep_stack) cont_resident_release(model->prep_stack);
  model->prep_stack = nullptr;
}

void ZQfreeLPSolverMemory(ZQmodel *model) {
  if (!model) return;
  model_free_glp(model);
  model_release_ext_model(model);
  model->mosek_task = nullptr;
  ZQfreePresolvMemory(model);
}

// Drops the row name index together with the position cache of the column matrix.
void ZQfreeRowMemory(ZQmodel *model) {
  if (!model) return;
  ZQfreeconHashMemory(model);
  release(model->acol_pos);
  // This pointer is cleared but not freed on its own, and the sizes go to zero with it, so nothing
  // still describes the released cache.
  model->acol_pos_rowcnt = nullptr;
  model->acol_pos_nvars = model->acol_pos_ncons = 0;
}

// Does all that ZQfreeLPSolverMemory does, and also drops the row caches and the nonlinear
// solver's matrices.
extern "C" ZQ_API void ZQfreeSolverMemory(ZQmodel *model) {
  if (!model) return;
  model_free_glp(model);
  model_release_ext_model(model);
  ZQfreeRowMemory(model);
  ZQfreeNLPSolverMemory(model);
  model->mosek_task = nullptr;
  ZQfreePresolvMemory(model);
}

extern "C" ZQ_API void ZQfreeNLPSolverMemory(ZQmodel *model) {
  if (!model) return;
  lmat_destroy(&model->nlp_rowmat);
  // The two matrix copies live in the MIP block, which a model need not have.
  if (model->mip) {
    lmat_destroy(&model->mip->mat_copy1);
    lmat_destroy(&model->mip->mat_copy2);
  }
}

void ZQfreevarHashMemory(ZQmodel *model) {
  if (!model) return;
  model_name_index_delete(&model->colname_hash);
  // The flag is reset along with the index, so it never reports an index that is gone; the row and
  // cone versions do the same.
  model->colname_hash_built = 0;
}

void ZQfreeconHashMemory(ZQmodel *model) {
  if (!model) return;
  model_name_index_delete(&model->rowname_hash);
  model->rowname_hash_built = 0;
}

void ZQfreeconeHashMemory(ZQmodel *model) {
  if (!model) return;
  model_name_index_delete(&model->conename_hash);
  model->conename_hash_built = 0;
}

// Covers the column, row, cone and block name indexes, then leaves the stochastic ones to their
// own function.
extern "C" ZQ_API void ZQfreeHashMemory(ZQmodel *model) {
  if (!model) return;
  ZQfreevarHashMemory(model);
  ZQfreeconHashMemory(model);
  ZQfreeconeHashMemory(model);
  model_name_index_delete(&model->blockname_hash);
  ZQfreeStocHashMemory(model);
}

extern "C" ZQ_API void ZQfreeSolutionMemory(ZQmodel *model) {
  // The address of the pointer is passed, so the callee works on the model's own field and not on
  // a copy.
  if (model) ZQdeleteSolution(&model->sol);
}

extern "C" ZQ_API void ZQfreeMIPSolutionMemory(ZQmodel *model) {
  if (model) ZQmipdeleteSolution(&model->mipsol);
}

extern "C" ZQ_API void ZQfreeGOPSolutionMemory(ZQmodel *model) {
  if (model) ZQgopdeleteSolution(&model->gopsol);
}

// The record is embedded in the model, so only its arrays are freed and the record itself stays
// usable as an empty one.
void ZQdeleteHessian(ZQmodel *model) {
  if (!model) return;
  ZQhessian &h = model->hess;
  h.nnz = 0;
  release(h.beg1);
  release(h.beg2);
  release(h.idx1);
  release(h.idx2);
  release(h.val);
}

void ZQdeleteJacobian(ZQmodel *model) {
  if (!model) return;
  ZQjacobian &j = model->jac;
  release(j.row_beg);
  release(j.col);
  release(j.val);
  release(j.aux1);
  release(j.aux2);
  release(j.aux3);
  j.nnz = j.nnz2 = 0;
  // The Hessian goes with the Jacobian; a caller that wants to keep it must not call this
  // function.
  ZQdeleteHessian(model);
}

// Replaces the target's Hessian with a deep copy. Source and target must be different models,
// because the target is emptied before the source is read. An empty source leaves the target empty
// and returns 0.
int ZQcopyHessian(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQdeleteHessian(target);
  const ZQhessian &s = source->hess;
  if (s.nnz <= 0) return 0;
  const size_t m = static_cast<size_t>(std::max(source->ncons, 0));
  auto dup = [](const auto *src, size_t n, auto *&dst) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(src)>>;
    // An absent source array counts as success and leaves the target's pointer null, as
    // ZQdeleteHessian set it.
    if (!src) return true;
    dst = static_cast<T *>(std::malloc(std::max<size_t>(n, 1) * sizeof(T)));
    if (!dst) return false;
    std::memcpy(dst, src, n * sizeof(T));
    return true;
  };
  ZQhessian &t = target->hess;
  // The two start arrays have different lengths, ncons + 1 and ncons + 2, while the other three
  // hold one element per nonzero.
  bool ok = dup(s.beg1, m + 1, t.beg1) && dup(s.beg2, m + 2, t.beg2) &&
            dup(s.idx1, s.nnz, t.idx1) && dup(s.idx2, s.nnz, t.idx2) && dup(s.val, s.nnz, t.val);
  if (!ok) {
    // Leave no half-copied structure behind.
    ZQdeleteHessian(target);
    return ZQERR_OUT_OF_MEMORY;
  }
  // The count is set last, so it is nonzero only once every array has been copied.
  t.nnz = s.nnz;
  return 0;
}

// Frees all quadratic storage and zeroes its counts and capacities, so the model reads as having
// no quadratic blocks. The nonlinear solver's matrices are dropped as well.
void freeQCmem(ZQmodel *m) {
  if (!m) return;
  release(m->qc_cnt);
  release(m->qc_row);
  release(m->qc_beg);
  release(m->qc_conic);
  release(m->qc_rowmap);
  release(m->qc_entry_row);
  release(m->qc_col1);
  release(m->qc_col2);
  release(m->qc_val);
  release(m->qc_work);
  release(m->qc_colcnt);
  release(m->qc_scratch);
  // Shifts belong to the blocks they were added to.
  release(m->qc_shift);
  release(m->qc_shift_row);
  m->qc_shift_len = 0;
  m->nqcrows = m->nqcrows_alloc = m->nqc_nnz = m->nqc_nnz_alloc = 0;
  m->qc_rowmap_len = 0;
  m->qc_cursor = 0;
  m->qc_gaps = 0;
  ZQfreeNLPSolverMemory(m);
}

// Removes empty blocks and closes the gaps between the others, in place. Blocks of 2, 0 and 3
// entries starting at 0, 2 and 5 become two blocks starting at 0 and 2, with 5 entries in total.
// Blocks must be stored in ascending order of start, or a move could overwrite entries not yet
// visited.
void compressQC(ZQmodel *m) {
  if (!m) return;
  m->qc_gaps = 0;
  int kept = 0, at = 0;
  for (int b = 0; b < m->nqcrows; ++b) {
    int cnt = m->qc_cnt[b];
    if (cnt <= 0) continue;
    int from = m->qc_beg[b];
    if (from != at) {
      std::memmove(m->qc_entry_row + at, m->qc_entry_row + from, sizeof(int) * cnt);
      std::memmove(m->qc_col1 + at, m->qc_col1 + from, sizeof(int) * cnt);
      std::memmove(m->qc_col2 + at, m->qc_col2 + from, sizeof(int) * cnt);
      std::memmove(m->qc_val + at, m->qc_val + from, sizeof(double) * cnt);
    }
    m->qc_row[kept] = m->qc_row[b];
    m->qc_cnt[kept] = cnt;
    m->qc_beg[kept] = at;
    if (m->qc_conic) m->qc_conic[kept] = m->qc_conic[b];
    // The map is shifted by one on both sides: the objective's row -1 uses slot 0, and the stored
    // value is the block number plus one.
    if (m->qc_rowmap && m->qc_row[kept] + 1 >= 0 && m->qc_row[kept] + 1 < m->qc_rowmap_len)
      m->qc_rowmap[m->qc_row[kept] + 1] = kept + 1;
    ++kept;
    at += cnt;
  }
  m->nqcrows = kept;
  m->nqc_nnz = at;
}

// Slides every column down so that each starts where the previous one ends; like compressQC, it
// relies on ascending starts. Columns at 0 and 4 with lengths 2 and 3 end up at 0 and 2. Entries 4
// to 6 then move to 2 to 4, an overlap that calls for memmove.
void ZQcompressA(ZQmodel *m) {
  if (!m || m->nvars <= 0 || !m->acol_len) return;
  int at = m->acol_beg[0] > 0 ? 0 : 0;
  for (int j = 0; j < m->nvars; ++j) {
    int from = m->acol_beg[j], len = m->acol_len[j];
    if (from != at) {
      std::memmove(m->arow + at, m->arow + from, sizeof(int) * len);
      std::memmove(m->acoef + at, m->acoef + from, sizeof(double) * len);
    }
    m->acol_beg[j] = at;
    at += len;
  }
  // The closing entry makes the start of column nvars equal to the total number of entries.
  m->acol_beg[m->nvars] = at;
  // One spare entry past the total, as the loader keeps.
  if (shrink(m->arow, static_cast<size_t>(at) + 1) && shrink(m->acoef, static_cast<size_t>(at) + 1))
    m->nnz_alloc = at;
}

// Packs the column matrix, then cuts the row arrays to the current row count. Quadratic blocks are
// not packed here; compressQC does that.
extern "C" ZQ_API void ZQcompressModel(ZQmodel *m) {
  if (!m || m->nvars <= 0 || !m->acol_len) return;
  ZQfreeNLPSolverMemory(m);
  ZQcompressA(m);
  const int rows = m->ncons;
  if (rows < m->ncons_alloc) {
    // Row arrays indexed up to the row count keep their extra entry.
    const size_t n1 = static_cast<size_t>(rows) + 1;
    // Arrays the model does not have are null, and shrink passes over them as successes.
    bool ok = shrink(m->contype, n1) && shrink(m->rhs, n1) && shrink(m->rng_val, n1) &&
              shrink(m->rowname_off, n1) && shrink(m->nlp_rowcnt, n1) && shrink(m->qc_rowmap, n1);
    if (!ok) return;
    if (m->qc_rowmap) m->qc_rowmap_len = rows + 1;
    m->ncons_alloc = rows;
  }
}

int ZQcompressLPdata(ZQmodel *) { return 0; }
int ZQuncompressLPdata(ZQmodel *) { return 0; }

// Frees the name texts, offsets and pointer arrays and zeroes their sizes. The name indexes are
// separate and are released by ZQfreeHashMemory.
void model_free_names(ZQmodel *m) {
  release(m->title);
  release(m->objname);
  release(m->rhsname);
  release(m->rngname);
  release(m->bndname);
  release(m->rowname_buf);
  release(m->rowname_off);
  release(m->colname_buf);
  release(m->colname_off);
  release(m->conename_buf);
  release(m->conename_off);
  release(m->rowname_ptr);
  release(m->colname_ptr);
  release(m->conename_ptr);
  m->rowname_size = m->colname_size = m->conename_size = 0;
  release(m->blockname_buf);
  release(m->blockname_off);
  release(m->blockname_ptr);
  m->nblocknames = 0;
}
