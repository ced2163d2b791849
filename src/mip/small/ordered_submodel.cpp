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
#include "tarvo.h"

namespace {

constexpr int kLinking = 0;       // block number of the linking rows and columns
constexpr int kWithLinking = 1;   // mode: the linking copies stay

// The ordered block as loader input.
struct ordered_block {
  std::vector<int> cols;             // model columns, linking ones first
  std::vector<int> rows;             // model rows, in the order first met
  std::vector<int> beg, rowidx;      // column-wise entries in sub-model row numbers
  std::vector<double> coef;
  int nlink = 0;                     // linking columns taken
  int link_nnz = 0;                  // their entries in the block's rows
};

int col_end(const ZQmodel *w, int j) {
  return w->acol_len ? w->acol_beg[j] + w->acol_len[j] : w->acol_beg[j + 1];
}

void gather(const ZQmodel *w, int b, ordered_block *o) {
  const ZQblockinfo *bi = w->blockinfo;
  for (int j = 0; j < w->nvars; ++j)
    if (bi->col_block[j] == kLinking) o->cols.push_back(j);
  o->nlink = static_cast<int>(o->cols.size());
  if (b != kLinking)
    for (int j = 0; j < w->nvars; ++j)
      if (bi->col_block[j] == b) o->cols.push_back(j);
  std::vector<int> rowpos(static_cast<size_t>(w->ncons), -1);
  o->beg.assign(1, 0);
  for (size_t q = 0; q < o->cols.size(); ++q) {
    const int j = o->cols[q];
    for (int p = w->acol_beg[j]; p < col_end(w, j); ++p) {
      const int i = w->arow[p];
      if (bi->row_block[i] != b) continue;
      int &at = rowpos[static_cast<size_t>(i)];
      if (at < 0) at = static_cast<int>(o->rows.size()), o->rows.push_back(i);
      o->rowidx.push_back(at);
      o->coef.push_back(w->acoef[p]);
      if (static_cast<int>(q) < o->nlink) ++o->link_nnz;
    }
    o->beg.push_back(static_cast<int>(o->rowidx.size()));
  }
}

int load_block(ZQmodel *w, ZQmodel *sub, const ordered_block &o) {
  const size_t n = o.cols.size(), m = o.rows.size();
  std::vector<double> cost(n + 1), lb(n + 1), ub(n + 1), rhs(m + 1);
  std::vector<char> ctype(m + 1, '\0'), vt(n + 1, '\0');
  for (size_t q = 0; q < n; ++q) {
    const int j = o.cols[q];
    cost[q] = w->cost[j], lb[q] = w->lb[j], ub[q] = w->ub[j];
    if (w->vartype) vt[q] = w->vartype[j];
  }
  for (size_t r = 0; r < m; ++r) rhs[r] = w->rhs[o.rows[r]], ctype[r] = w->contype[o.rows[r]];
  std::vector<int> rowidx(o.rowidx);
  std::vector<double> coef(o.coef);
  rowidx.push_back(0), coef.push_back(0.0);
  if (int rc = ZQloadLPData(sub, static_cast<int>(m), static_cast<int>(n), w->objsense,
                            w->objconst, cost.data(), rhs.data(), ctype.data(), o.beg.back(),
                            o.beg.data(), nullptr, coef.data(), rowidx.data(), lb.data(), ub.data()))
    return rc;
  if (w->vartype)
    if (int rc = ZQloadVarType(sub, vt.data())) return rc;
  if (w->var_start && n > 0) {
    std::vector<double> x(n);
    for (size_t q = 0; q < n; ++q) x[q] = w->var_start[o.cols[q]];
    if (int rc = ZQloadVarStartPoint(sub, x.data())) return rc;
  }
  if (w->var_priority && n > 0) {
    std::vector<int> pr(n);
    for (size_t q = 0; q < n; ++q) pr[q] = w->var_priority[o.cols[q]];
    if (int rc = ZQloadVarPriorities(sub, pr.data())) return rc;
  }
  std::vector<char *> rn(m + 1, nullptr), cn(n + 1, nullptr);
  for (size_t r = 0; r < m; ++r) rn[r] = w->rowname_buf + w->rowname_off[o.rows[r]];
  for (size_t q = 0; q < n; ++q) cn[q] = w->colname_buf + w->colname_off[o.cols[q]];
  return ZQloadNameData(sub, w->title, w->objname, w->rhsname, w->rngname, w->bndname, rn.data(),
                        cn.data(), nullptr);
}

// The way back to the model; in mode 0 the linking copies were dropped.
int map_back(const ZQmodel *w, ZQmodel *sub, int b, const ordered_block &o, int first) {
  const int m = static_cast<int>(o.rows.size());
  const int n = static_cast<int>(o.cols.size()) - first;
  if (int rc = ZQallocateBlockInfo(&sub->blockinfo, m, n)) return rc;
  ZQblockinfo *bi = sub->blockinfo;
  bi->nblocks = 0, bi->dec_type = 1;
  for (int r = 0; r < m; ++r) bi->row_block[r] = o.rows[static_cast<size_t>(r)];
  for (int q = 0; q < n; ++q) {
    const int j = o.cols[static_cast<size_t>(q + first)];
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
    if (static_cast<int>(o.cols.size()) != own + bi->blk_ncols[kLinking] ||
        o.beg.back() != own_nnz + o.link_nnz || o.nlink != bi->blk_ncols[kLinking])
      return ZQERR_INTERNAL_ERROR;
    if (int rc = load_block(whole, sub, o)) return rc;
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
