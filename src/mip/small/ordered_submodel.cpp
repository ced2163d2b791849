// One block of a model with linking columns (and no linking rows) as a
// linear model of its own, the linking columns first: the block copies that
// the dual decomposition glues together each begin with their own copy of
// the linking columns, which the rows tying the copies together address.
//
// Columns: the linking columns (block 0) in index order, then the block's
// columns in index order; of each column its entries in the block's rows,
// the rows numbered when first met. Names come along (the joint model is
// assembled by name), so a model without row or column names is refused.
// The sub-model's block map leads back to the model: row i of the model for
// each sub-model row, column j for a block column and its complement ~j for
// a linking copy. Mode 0 drops the linking copies again.
#include <new>
#include <vector>

#include "mip/small/block_models.h"
#include "model/model.h"
#include "optimize/decomposition.h"
#include "tarvo.h"

namespace {

constexpr int kLinking = 0;       // block number of the linking rows and columns
constexpr int kWithLinking = 1;   // mode: the linking copies stay

// The ordered block: the selection the loader takes, with its counts.
struct ordered_block {
  blk_selection sel;  // model columns linking ones first, rows in the order first met
  int nlink = 0;      // linking columns taken
  int nnz = 0;        // entries of the taken columns in the block's rows
  int link_nnz = 0;   // those of the linking columns
};

int col_end(const ZQmodel *w, int j) {
  return w->acol_len ? w->acol_beg[j] + w->acol_len[j] : w->acol_beg[j + 1];
}

void gather(const ZQmodel *w, int b, ordered_block *o) {
  const ZQblockinfo *bi = w->blockinfo;
  std::vector<int> &cols = o->sel.cols, &rows = o->sel.rows;
  for (int j = 0; j < w->nvars; ++j)
    if (bi->col_block[j] == kLinking) cols.push_back(j);
  o->nlink = static_cast<int>(cols.size());
  if (b != kLinking)
    for (int j = 0; j < w->nvars; ++j)
      if (bi->col_block[j] == b) cols.push_back(j);
  o->sel.rowpos.assign(static_cast<size_t>(w->ncons), -1);
  for (size_t q = 0; q < cols.size(); ++q) {
    const int j = cols[q];
    for (int p = w->acol_beg[j]; p < col_end(w, j); ++p) {
      const int i = w->arow[p];
      if (bi->row_block[i] != b) continue;
      int &at = o->sel.rowpos[static_cast<size_t>(i)];
      if (at < 0) at = static_cast<int>(rows.size()), rows.push_back(i);
      ++o->nnz;
      if (static_cast<int>(q) < o->nlink) ++o->link_nnz;
    }
  }
}

// The way back to the model; in mode 0 the linking copies were dropped.
int map_back(const ZQmodel *w, ZQmodel *sub, int b, const ordered_block &o, int first) {
  const int m = static_cast<int>(o.sel.rows.size());
  const int n = static_cast<int>(o.sel.cols.size()) - first;
  if (int rc = ZQallocateBlockInfo(&sub->blockinfo, m, n)) return rc;
  ZQblockinfo *bi = sub->blockinfo;
  bi->nblocks = 0, bi->dec_type = 1;
  for (int r = 0; r < m; ++r) bi->row_block[r] = o.sel.rows[static_cast<size_t>(r)];
  for (int q = 0; q < n; ++q) {
    const int j = o.sel.cols[static_cast<size_t>(q + first)];
    bi->col_block[q] = w->blockinfo->col_block[j] == kLinking ? ~j : j;
  }
  sub->parent_block = b;
  return 0;
}

bool has_names(const ZQmodel *w) {
  return w->rowname_buf && w->rowname_off && w->colname_buf && w->colname_off;
}

}  // namespace

int ZQIgetOrderedSubmodel(ZQmodel *whole, ZQmodel *sub, int b, int mode) {
  if (!whole || !sub) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQblockinfo *bi = whole->blockinfo;
  if (!bi || !bi->row_block || !bi->col_block || !bi->blk_ncols || !bi->blk_nrows ||
      !bi->blk_nnz)
    return ZQERR_INFO_NOT_AVAILABLE;
  if (b < 0 || b >= bi->nblocks || (mode != 0 && mode != kWithLinking))
    return ZQERR_ERROR_IN_INPUT;
  if (whole->nqc_nnz > 0 || whole->nnlp_nnz > 0 || whole->nnlp_obj_nnz > 0 || !has_names(whole) ||
      bi->blk_nrows[kLinking] != 0)
    return ZQERR_INFO_NOT_AVAILABLE;
  try {
    ordered_block o;
    gather(whole, b, &o);
    const int own = b == kLinking ? 0 : bi->blk_ncols[b];
    const int own_nnz = b == kLinking ? 0 : bi->blk_nnz[b];
    if (static_cast<int>(o.sel.cols.size()) != own + bi->blk_ncols[kLinking] ||
        o.nnz != own_nnz + o.link_nnz || o.nlink != bi->blk_ncols[kLinking])
      return ZQERR_INTERNAL_ERROR;
    if (int rc = ZQIloadBlockSelection(whole, sub, o.sel)) return rc;
    int first = 0;
    if (mode != kWithLinking && o.nlink > 0) {
      std::vector<int> drop(static_cast<size_t>(o.nlink));
      for (int q = 0; q < o.nlink; ++q) drop[static_cast<size_t>(q)] = q;
      if (int rc = ZQdeleteVariables(sub, o.nlink, drop.data())) return rc;
      first = o.nlink;
    }
    return map_back(whole, sub, b, o, first);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
