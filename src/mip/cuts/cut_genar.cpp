// The cut-generator arrays of one cut-generation call and its two growing
// scratch buffers.
//
// setup_cutgenar makes one int allocation and carves the per-row and
// per-column link tables, row order and used marks out of it (the layout is
// fixed so the families can rely on the room behind row_order), plus a second
// int block, two double blocks and the byte marks. load_lb_ub_rhs fills the
// right-hand sides with the fixed columns moved out, find_FS_constraints
// selects the rows that mix linked and unlinked columns.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "env/alloc.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"

namespace {

constexpr const char *kSrc = "mip/cuts/cut_genar";
constexpr int kFsMaxLen = 1000;   // longer rows are never FS rows
constexpr int kFsLongLen = 100;   // rows above it only when candidates are few

int one_at_least(long n) { return static_cast<int>(std::max(1L, n)); }

int int_block_size(int m, int n, int k, int R) {
  return std::max(R + std::max(m + 1, R) + 5 * m + 4 * n, R + 3 * k + 2 * n + 1);
}

void carve(cutgenar *cg, int m, int n) {
  int *b = cg->int_block;
  cg->ivlb_link = b;
  cg->ivub_link = b + (n + m);
  cg->ivub_src27 = b + 2 * (n + m);
  cg->row_bin_pos = b + 3 * n + 2 * m;
  cg->row_work = b + 3 * n + 3 * m;
  cg->row_switch = b + 3 * n + 4 * m;
  cg->col_work = b + 3 * n + 5 * m;
  cg->row_order = b + 4 * n + 5 * m;
  cg->row_used = b + 4 * n + 6 * m + 1;
  cg->col_flags = cg->row_marks + m;
  cg->row_rhs = cg->dbl_block;
  cg->col_frac = cg->dbl_block + m;
  cg->col_scratch = cg->int_block2 + m;
  cg->lit_list = cg->int_block2 + m + n;
  cg->dbl_block2_hi = cg->dbl_block2 + m;
}

// Unfixed-term counts of one row by link and sign.
struct fs_counts {
  int lp, ln, up, un;
  bool single;  // a column without any other nonzero
};

fs_counts count_fs_terms(const cutgenar *cg, const search_view &sv, int i) {
  fs_counts c{0, 0, 0, 0, false};
  const lmat *ar = sv.lp->arow, *ac = sv.lp->acol;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (cg->col_lb[j] == cg->col_ub[j]) continue;
    if (ac->starts[j + 1] - ac->starts[j] == 1) c.single = true;
    const bool linked = cg->ivub_link[j] > 0 && !(cg->col_flags[j] & 2);
    const bool pos = ar->values[p] > 0;
    if (linked) (pos ? c.lp : c.ln)++;
    else (pos ? c.up : c.un)++;
  }
  return c;
}

bool fs_candidate(const search_view &sv, int i) {
  static const int kExcluded[] = {1, 2, 3, 4, 5, 6, 7, 12, 13, 15, 17, 19, 22, 23, 26, 27};
  const lpdata &lp = *sv.lp;
  if (lp.rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR)) return false;
  const int cls = lp.rowclass[i];
  for (int e : kExcluded)
    if (cls == e) return false;
  const int len = lp.arow->starts[i + 1] - lp.arow->starts[i];
  return len >= 3 && len <= kFsMaxLen;
}

}  // namespace

int setup_cutgenar(cutgenar *cg, cut_ctx *ctx, int extra) {
  const search_view &sv = ctx->view;
  const int m = sv.lp->m, n = sv.lp->n, k = sv.ip->nint, c = cp_num_cuts(ctx->model);
  bound_list *keep = cg->bounds;
  *cg = cutgenar{};
  cg->bounds = keep;
  const int R = m + c + extra + 1;
  cg->int_block_size = int_block_size(m, n, k, R);
  if (IntCalloc(&cg->int_block, cg->int_block_size, kSrc, __LINE__) ||
      IntCalloc(&cg->int_block2, one_at_least(2L * n + m + std::max(m, n)), kSrc, __LINE__) ||
      DoubleCalloc(&cg->dbl_block2, one_at_least(std::max(2 * m, n)), kSrc, __LINE__) ||
      DoubleCalloc(&cg->ivlb_coef, one_at_least(n), kSrc, __LINE__) ||
      DoubleCalloc(&cg->ivub_coef, one_at_least(n), kSrc, __LINE__) ||
      CharCalloc(reinterpret_cast<char **>(&cg->row_marks), one_at_least(m + n), kSrc, __LINE__) ||
      DoubleCalloc(&cg->dbl_block, one_at_least(m + n), kSrc, __LINE__) ||
      IntCalloc(&cg->gub_touch, one_at_least(m), kSrc, __LINE__) ||
      IntCalloc(&cg->gub_list, one_at_least(m), kSrc, __LINE__) ||
      DoubleCalloc(&cg->gub_max, one_at_least(m), kSrc, __LINE__) ||
      DoubleCalloc(&cg->gub_sum, one_at_least(m), kSrc, __LINE__) ||
      IntCalloc(&cg->vb_mark, one_at_least(n), kSrc, __LINE__) ||
      DoubleCalloc(&cg->vb_sum, one_at_least(n), kSrc, __LINE__) ||
      IntCalloc(&cg->mark_list, one_at_least(n), kSrc, __LINE__) ||
      IntCalloc(&cg->slack_vub_partner, one_at_least(m), kSrc, __LINE__))
    return 0;
  cg->max_rows = R;
  cg->rows_plus_cols = m + n;
  cg->dual_norm = 1.0;
  carve(cg, m, n);
  cg->col_lb = sv.lb;
  cg->col_ub = sv.ub;
  return 1;
}

void delete_cutgenar(cutgenar *cg) {
  void *owned[] = {cg->int_block,  cg->row_marks, cg->dbl_block,  cg->ivlb_coef,
                   cg->int_block2, cg->dbl_block2, cg->clique_list, cg->ivub_coef,
                   cg->fs_rows,    cg->ivbndup_tub, cg->gub_touch, cg->gub_list,
                   cg->gub_max,    cg->gub_sum,     cg->vb_mark,   cg->vb_sum,
                   cg->mark_list,  cg->slack_vub_partner};
  for (void *p : owned) std::free(p);
  bound_list *keep = cg->bounds;
  *cg = cutgenar{};
  cg->bounds = keep;
}

void load_lb_ub_rhs(cut_ctx *ctx, cutgenar *cg) {
  const search_view &sv = ctx->view;
  const int m = sv.lp->m;
  for (int i = 0; i < m; ++i) cg->row_rhs[i] = sv.rhs[i];
  const lmat *ac = sv.lp->acol;
  for (int j = 0; j < sv.lp->n; ++j) {
    if (cg->col_lb[j] != cg->col_ub[j] || cg->col_lb[j] == 0.0) continue;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      cg->row_rhs[ac->indices[p]] -= ac->values[p] * cg->col_lb[j];
  }
}

int find_FS_constraints(cutgenar *cg, cut_ctx *ctx) {
  const search_view &sv = ctx->view;
  const int m = sv.lp->m;
  if (!sv.lp->arow || !sv.lp->acol) return 0;
  int q = 0;
  for (int i = 0; i < m; ++i) q += fs_candidate(sv, i);
  if (q == 0) return 0;
  const bool long_ok = q <= std::min(m / 100, 100);
  int *list = cg->int_block2;  // m entries of scratch
  int nlist = 0, mixed = 0;
  for (int i = 0; i < m; ++i) {
    if (!fs_candidate(sv, i)) continue;
    if (sv.lp->arow->starts[i + 1] - sv.lp->arow->starts[i] > kFsLongLen && !long_ok) continue;
    const fs_counts c = count_fs_terms(cg, sv, i);
    if (c.single) continue;
    const int t = sv.lp->rowtype[i];
    // Equality rows qualify either way, inequalities by their sense; free rows never.
    const bool ge_ok =
        c.lp >= 1 && c.ln + c.un >= 1 && c.lp + c.up >= 2 && (t == LPD_ROW_EQ || t == LPD_ROW_GE);
    const bool le_ok =
        c.ln >= 1 && c.lp + c.up >= 1 && c.ln + c.un >= 2 && (t == LPD_ROW_EQ || t == LPD_ROW_LE);
    if (!ge_ok && !le_ok) continue;
    list[nlist++] = i;
    if (t == LPD_ROW_EQ && ((c.lp && c.up) || (c.ln && c.un))) ++mixed;
  }
  if (nlist > 0 && IntCalloc(&cg->fs_rows, nlist, kSrc, __LINE__) == 0) {
    std::memcpy(cg->fs_rows, list, sizeof(int) * nlist);
    cg->fs_row_count = nlist;
    for (int r = 0; r < nlist; ++r) cg->row_marks[list[r]] |= 0x10;
  }
  std::memset(list, 0, sizeof(int) * m);
  return mixed;
}

int alloc_bufs(cut_ctx *ctx, cut_buffers *bufs, int extra, int ncand, int max_set, int max_extra) {
  const search_view &sv = ctx->view;
  const long m = sv.lp->m, n = sv.lp->n, c = cp_num_cuts(ctx->model);
  const long s = std::min(std::max(n / 50, 1000L), static_cast<long>(max_set));
  const long X = 2 * (m + c + extra);
  const long nd = m + 2 * std::max(n + 1, 1000L) + std::max((2 * s + 11) * ncand + 2 * s + 4, X);
  const long ni =
      16L * ncand + max_extra + m + std::max(2 * n, X) + 12 + 2 * (max_set + std::max(n, 1000L));
  if (!bufs->ind || !bufs->val) {
    // Left unset, as a grown block is: every driver writes the parts it
    // uses before reading them, and the rest is never touched.
    if (IntMalloc(&bufs->ind, ni, "mip/cuts/cut_genar", __LINE__) ||
        DoubleMalloc(&bufs->val, nd, "mip/cuts/cut_genar", __LINE__))
      return 0;
    bufs->ind_cap = static_cast<int>(ni);
    bufs->val_cap = static_cast<int>(nd);
    return 1;
  }
  if (ni > bufs->ind_cap) {
    int *p = bufs->ind;
    if (IntRealloc(&p, ni, "mip/cuts/cut_genar", __LINE__)) return 0;
    bufs->ind = p, bufs->ind_cap = static_cast<int>(ni);
  }
  if (nd > bufs->val_cap) {
    double *p = bufs->val;
    if (DoubleRealloc(&p, nd, "mip/cuts/cut_genar", __LINE__)) return 0;
    bufs->val = p, bufs->val_cap = static_cast<int>(nd);
  }
  return 1;
}

void dealloc_buffers(cut_buffers *bufs) {
  std::free(bufs->ind);
  std::free(bufs->val);
  *bufs = cut_buffers{};
}
