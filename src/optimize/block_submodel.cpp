// Extraction of one block of a decomposed linear model as a model of its
// own: the block's rows and columns (mode 1 adds the linking columns of
// block 0) with their data, names, types, start values and priorities. The
// block model's BlockInfo maps each of its rows and columns back to the
// whole model (the bitwise complement for elements of block 0), which is
// what the merges of the decomposed solve scatter by.
#include <new>
#include <vector>

#include "optimize/decomposition.h"

namespace {

// Builds a block's model in three stages: select_elements lists the block's rows and columns,
// ZQIloadBlockSelection copies their data under new consecutive indices, and map_back records
// where each came from. The blk_selection made first drives the other two, so its order of rows
// and columns is the numbering of the new model. ZQIgetSubmodel checks the request before it
// starts these stages.
void select_elements(const ZQmodel *w, int b, int mode, blk_selection *s) {
  const ZQblockinfo *bi = w->blockinfo;
  s->rowpos.assign(static_cast<size_t>(w->ncons), -1);
  for (int i = 0; i < w->ncons; ++i)
    if (bi->row_block[i] == b) {
      s->rowpos[static_cast<size_t>(i)] = static_cast<int>(s->rows.size());
      s->rows.push_back(i);
    }
  // Columns are kept in ascending order, so in mode 1 the linking columns stand among the block's
  // own and are not grouped at one end.
  for (int j = 0; j < w->nvars; ++j)
    if (bi->col_block[j] == b || (mode == 1 && bi->col_block[j] == 0)) s->cols.push_back(j);
}

int load_linear_part(ZQmodel *w, ZQmodel *sub, const blk_selection &s) {
  const int m = static_cast<int>(s.rows.size()), n = static_cast<int>(s.cols.size());
  std::vector<double> cost(static_cast<size_t>(n)), lb(static_cast<size_t>(n)),
      ub(static_cast<size_t>(n)), rhs(static_cast<size_t>(m)), coef;
  std::vector<char> ctype(static_cast<size_t>(m) + 1, '\0');
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0), rowidx;
  for (int q = 0; q < n; ++q) {
    const int j = s.cols[static_cast<size_t>(q)];
    cost[static_cast<size_t>(q)] = w->cost[j];
    lb[static_cast<size_t>(q)] = w->lb[j];
    ub[static_cast<size_t>(q)] = w->ub[j];
    // With a length array the columns may have gaps between them, so the end comes from the
    // length; without it, the next column's start is the end.
    const int end = w->acol_len ? w->acol_beg[j] + w->acol_len[j] : w->acol_beg[j + 1];
    for (int p = w->acol_beg[j]; p < end; ++p) {
      const int r = s.rowpos[static_cast<size_t>(w->arow[p])];
      // Entries in rows outside the block are dropped. This matters for linking columns, which can
      // also have entries in rows of other blocks.
      if (r < 0) continue;
      rowidx.push_back(r);
      coef.push_back(w->acoef[p]);
    }
    // Each start is the number of entries kept so far: columns with 2, 0 and 3 entries give starts
    // 0, 2, 2, 5.
    beg[static_cast<size_t>(q) + 1] = static_cast<int>(rowidx.size());
  }
  for (int r = 0; r < m; ++r) {
    const int i = s.rows[static_cast<size_t>(r)];
    rhs[static_cast<size_t>(r)] = w->rhs[i];
    ctype[static_cast<size_t>(r)] = w->contype[i];
  }
  // The extra element gives both arrays a valid address even when the block has no entries. It is
  // not counted, since the count passed on is the last column start.
  rowidx.push_back(0);
  coef.push_back(0.0);
  return ZQloadLPData(sub, m, n, w->objsense, w->objconst, cost.data(), rhs.data(), ctype.data(),
                      beg[static_cast<size_t>(n)], beg.data(), nullptr, coef.data(), rowidx.data(),
                      lb.data(), ub.data());
}

// Column types, start point, priorities and names, when the whole model has them.
int load_side_data(ZQmodel *w, ZQmodel *sub, const blk_selection &s) {
  const size_t n = s.cols.size(), m = s.rows.size();
  if (w->vartype) {
    std::vector<char> vt(n + 1, '\0');
    for (size_t q = 0; q < n; ++q) vt[q] = w->vartype[s.cols[q]];
    if (int rc = ZQloadVarType(sub, vt.data())) return rc;
  }
  // Without columns there is nothing to load, and the data pointer of an empty vector may be null.
  if (w->var_start && n > 0) {
    std::vector<double> x(n);
    for (size_t q = 0; q < n; ++q) x[q] = w->var_start[s.cols[q]];
    if (int rc = ZQloadVarStartPoint(sub, x.data())) return rc;
  }
  if (w->var_priority && n > 0) {
    std::vector<int> pr(n);
    for (size_t q = 0; q < n; ++q) pr[q] = w->var_priority[s.cols[q]];
    if (int rc = ZQloadVarPriorities(sub, pr.data())) return rc;
  }
  // The name lists point straight into the whole model's buffers, so these must stay in place
  // during the call.
  if (w->rowname_buf && w->rowname_off && w->colname_buf && w->colname_off) {
    std::vector<char *> rn(m + 1, nullptr), cn(n + 1, nullptr);
    for (size_t r = 0; r < m; ++r) rn[r] = w->rowname_buf + w->rowname_off[s.rows[r]];
    for (size_t q = 0; q < n; ++q) cn[q] = w->colname_buf + w->colname_off[s.cols[q]];
    if (int rc = ZQloadNameData(sub, w->title, w->objname, w->rhsname, w->rngname, w->bndname,
                                rn.data(), cn.data(), nullptr))
      return rc;
  }
  return 0;
}

}  // namespace

int ZQIloadBlockSelection(ZQmodel *whole, ZQmodel *sub, const blk_selection &s) {
  if (int rc = load_linear_part(whole, sub, s)) return rc;
  return load_side_data(whole, sub, s);
}

namespace {

// Replaces the usual meaning of BlockInfo in the new model: each entry holds the element's index
// in the whole model instead of a block number.
int map_back(ZQmodel *w, ZQmodel *sub, int b, const blk_selection &s) {
  const int m = static_cast<int>(s.rows.size()), n = static_cast<int>(s.cols.size());
  if (int rc = ZQallocateBlockInfo(&sub->blockinfo, m, n)) return rc;
  ZQblockinfo *bi = sub->blockinfo;
  for (int r = 0; r < m; ++r) bi->row_block[r] = s.rows[static_cast<size_t>(r)];
  for (int q = 0; q < n; ++q) {
    const int j = s.cols[static_cast<size_t>(q)];
    // The complement marks a linking column and keeps its index. Plain negation would fail for
    // column 0, whereas ~0 is -1 and can be told apart.
    bi->col_block[q] = w->blockinfo->col_block[j] == 0 ? ~j : j;
  }
  // A positive number marks the model as a block, and ZQI_findBlockStructureOld refuses to
  // decompose such a model again.
  sub->parent_block = b;
  return 0;
}

}  // namespace

int ZQIgetSubmodel(ZQmodel *whole, ZQmodel *sub, int b, int mode) {
  if (!whole || !sub) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQblockinfo *bi = whole->blockinfo;
  // A missing column array is accepted only for a model without columns, where it is not read.
  if (!bi || bi->nblocks < 1 || !bi->row_block || (!bi->col_block && whole->nvars > 0))
    return ZQERR_INFO_NOT_AVAILABLE;
  // Only linear data is copied here, so a model with quadratic or nonlinear terms is refused
  // rather than extracted without them.
  if (whole->nqc_nnz > 0 || whole->nnlp_nnz > 0 || whole->nnlp_obj_nnz > 0)
    return ZQERR_INFO_NOT_AVAILABLE;
  // With 4 blocks, only 1 to 3 are valid, as block 0 holds the linking elements and is no
  // subproblem.
  if (b < 1 || b >= bi->nblocks || (mode != 0 && mode != 1)) return ZQERR_ERROR_IN_INPUT;
  try {
    blk_selection s;
    select_elements(whole, b, mode, &s);
    if (int rc = ZQIloadBlockSelection(whole, sub, s)) return rc;
    return map_back(whole, sub, b, s);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
