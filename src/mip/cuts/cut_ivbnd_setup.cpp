// The three set-ups of the implied variable-bound tables and the link stores
// of the search record.
//
// setup_ivbnd2 builds every table of one cut-generation call from empty:
// links by the row rules, the root's GUB-with-continuous rule, links along
// two-term continuous rows, the kept lower links, the transfer through
// balance rows, the fractionality measure and the row order. Between the
// re-solves of a cut round the tables only need to follow the new point and
// the tightened bounds, so setup_ivbnd_loop drops the links whose literal got
// fixed and lets the variable-bound rows add or replace links, then re-sorts
// the existing row order. setup_ivbnd_reduced rebuilds the two link tables
// alone for the tree's disaggregation, which sees nothing else.
//
// The root set-up also copies its upper links into the search record's
// store (entries once written stay), so later cut calls of the search can
// read links found at the root bounds. Links found at a tree node rest on
// the node's bounds (a column fixed at 0 drops out of a balance row) and are
// never stored.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_ivbnd_impl.h"
#include "mip/data/lpdata_classify.h"

using ivbnd::mode;
using ivbnd::row_terms;

namespace {

bool one_of(int cls, std::initializer_list<int> set) {
  for (int c : set)
    if (cls == c) return true;
  return false;
}

// Kind of a row for the row order: 1 rows with continuous columns, 2 rows
// the row families work on, 3 one-binary variable-bound rows, -1 two-term
// variable-bound rows, 0 empty, free and nonlinear rows.
int row_kind(int cls, int type, int M, int L) {
  if (M == 0) return 0;
  int kind;
  if (one_of(cls, {8, 9, 16, 21, 24, 33})) kind = 1;
  else if (one_of(cls, {7, 12, 17, 19, 20, 27}))
    kind = M >= 2 && L >= 1 && type != LPD_ROW_FREE ? 2 : 0;
  else if (cls == 10 || cls == 18) kind = 0;
  else kind = type != LPD_ROW_FREE ? 2 : 0;
  if (M >= 2 && (cls == 17 || (one_of(cls, {7, 8, 12, 19, 20, 27}) && L == 1)))
    kind = cls == 12 ? -1 : (cls == 17 ? 1 : 3);
  return kind;
}

// Unfixed columns (M) and binaries among them (L) of row i.
void count_row(const ivbnd::setup &S, int i, int *M, int *L) {
  const lmat *ar = S.sv->lp->arow;
  *M = *L = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (ivbnd::unfixed(S, ar->indices[p])) ++*M, *L += ivbnd::binary(S, ar->indices[p]);
}

bool usable_row(const lpdata &lp, int i) {
  return lp.rowtype[i] != LPD_ROW_FREE && !(lp.rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR));
}

row_terms terms_of(const ivbnd::setup &S, int i, double b) {
  const lpdata &lp = *S.sv->lp;
  return row_terms{i, lp.rowtype[i] == LPD_ROW_GE ? -1 : 1, lp.arow->starts[i],
                   lp.arow->starts[i + 1], b};
}

void run_row_rules(ivbnd::setup &S, int i, bool root) {
  const lpdata &lp = *S.sv->lp;
  int M = 0, L = 0;
  count_row(S, i, &M, &L);
  S.cg->row_switch[i] = 0, S.cg->row_work[i] = 0;
  const int cls = lp.rowclass[i], type = lp.rowtype[i];
  S.kind[i] = static_cast<signed char>(row_kind(cls, type, M, L));
  if (M < 2 || !usable_row(lp, i)) return;
  const row_terms r = terms_of(S, i, S.cg->row_rhs[i]);
  const bool eq = type == LPD_ROW_EQ;
  if (cls == RCLS_INT_CONT) ivbnd::rule_class17(S, r);
  if (cls == RCLS_INT_2CONT && (S.cg->ivlb_coef || S.cg->ivub_coef)) ivbnd::rule_class33(S, r, eq);
  if (L == 1) {
    if (cls == RCLS_VARBOUND)
      ivbnd::rule_class12(S, r);
    else if ((cls == RCLS_VUB_EXACT || cls == RCLS_TIGHT1BIN || cls == RCLS_VUB_LOOSE) && !eq)
      ivbnd::rule_one_binary(S, r, cls);
    else if (cls == RCLS_MIX1BIN && S.cg->ivlb_coef)
      ivbnd::rule_class8(S, r);
  }
  if (root && L >= 2 && (one_of(cls, {8, 9, 21}) || (cls == RCLS_TIGHT1BIN && eq)))
    ivbnd::rule_gub_continuous(S, r, eq);
}

// dual_norm: max(1, Euclidean norm of the row duals of the last relaxation).
double dual_norm_of(const bnbdata *bnb) {
  double sq = 0;
  if (bnb->relax.rowdual)
    for (int i = 0; i < bnb->lp.m; ++i) sq += bnb->relax.rowdual[i] * bnb->relax.rowdual[i];
  return std::fmax(1.0, std::sqrt(sq));
}

// Kept lower links stronger than the ones found take their place, when
// their literal is still a binary.
void merge_stored_lower(ivbnd::setup &S) {
  const int *link = *S.sv->stored_ivlb_link;
  const double *coef = *S.sv->stored_ivlb_coef;
  cutgenar *cg = S.cg;
  if (!link || !coef || !cg->ivlb_coef) return;
  for (int k = 0; k < S.n; ++k) {
    const int code = link[k];
    if (code < 1 || code > 2 * S.n || !(coef[k] > cg->ivlb_coef[k])) continue;
    if (!ivbnd::binary(S, ivbnd::literal_column(code, S.n))) continue;
    cg->ivlb_link[k] = code;
    cg->ivlb_coef[k] = coef[k];
    cg->col_flags[k] &= static_cast<unsigned char>(~4);
    S.made_lb = true;
  }
}

// Columns with a non-zero lower bound keep no link and no coefficient.
void clear_nonzero_lower(cutgenar *cg, int n) {
  for (int j = 0; j < n; ++j) {
    if (cg->col_lb[j] == 0) continue;
    cg->ivlb_link[j] = cg->ivub_link[j] = 0;
    if (cg->ivlb_coef) cg->ivlb_coef[j] = 0;
    if (cg->ivub_coef) cg->ivub_coef[j] = 0;
  }
}

// The root's upper links go into the search record's store where it has
// none yet; a link with its own coefficient only with the coefficient store.
void store_upper_links(bnbdata *bnb, const cutgenar *cg) {
  const int n = bnb->lp.n;
  if (!bnb->stored_ivub_link) {
    bnb->stored_ivub_link =
        static_cast<int *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(int)));
    bnb->stored_ivub_coef =
        static_cast<double *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(double)));
  }
  if (!bnb->stored_ivub_link) return;
  for (int j = 0; j < n; ++j) {
    const int l = cg->ivub_link[j];
    if (l <= 0 || bnb->stored_ivub_link[j] != 0) continue;
    if (cg->col_flags[j] & 2) {
      if (!bnb->stored_ivub_coef || !cg->ivub_coef) continue;
      bnb->stored_ivub_coef[j] = cg->ivub_coef[j];
    }
    bnb->stored_ivub_link[j] = l;
  }
}

// The link transfer until it finds nothing new.
void transfer_all(cut_ctx *ctx, cutgenar *cg, const double *x, int *work) {
  while (transfer_ivbnd(ctx, cg, x, work) > 0) {
  }
}

// Drops links the refresh can no longer keep: every link of a column that
// became binary, and links whose literal's column is fixed now.
void drop_stale_links(ivbnd::setup &S) {
  cutgenar *cg = S.cg;
  const int n = S.n;
  auto fixed_literal = [&](int code) {
    return code > 0 && code <= 2 * n && !ivbnd::unfixed(S, ivbnd::literal_column(code, n));
  };
  for (int j = 0; j < n; ++j) {
    if (ivbnd::binary(S, j)) {
      cg->ivlb_link[j] = cg->ivub_link[j] = 0;
      continue;
    }
    if (fixed_literal(cg->ivub_link[j])) {
      cg->ivub_link[j] = 0;
      if (cg->ivub_coef) cg->ivub_coef[j] = 0;
      cg->col_flags[j] &= static_cast<unsigned char>(~2);
    }
    if (fixed_literal(cg->ivlb_link[j])) {
      cg->ivlb_link[j] = 0;
      if (cg->ivlb_coef) cg->ivlb_coef[j] = 0;
      cg->col_flags[j] &= static_cast<unsigned char>(~4);
    }
  }
}

}  // namespace

void test_ivbnd_for_nzero(cut_ctx *ctx, cutgenar *cg) {
  const bnbdata *bnb = ctx->bnb;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (bnb->ip.intmap[j] >= 0 && cg->col_lb[j] == 0.0 && cg->col_ub[j] == 1.0 &&
        (cg->ivlb_link[j] || cg->ivub_link[j]))
      cg->ivlb_link[j] = cg->ivub_link[j] = 0;
}

void setup_ivbnd2(cut_ctx *ctx, cutgenar *cg, const double *x, int root_flag) {
  bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  cg->dual_norm = dual_norm_of(bnb);
  for (int j = 0; j < n; ++j) {
    if (cg->ivlb_coef) cg->ivlb_coef[j] = 0;
    if (cg->ivub_coef) cg->ivub_coef[j] = 0;
    cg->ivlb_link[j] = cg->ivub_link[j] = cg->ivub_src27[j] = 0;
    cg->col_flags[j] = 0;
  }
  std::vector<signed char> kind(static_cast<size_t>(m) + 1, 0);
  ivbnd::setup S{&ctx->view, cg, x, n, mode::full, false, false, kind.data()};
  const bool root = root_flag == 0;
  if (bnb->lp.arow)
    for (int i = 0; i < m; ++i) run_row_rules(S, i, root);
  ivbnd::two_term_propagation(S);
  merge_stored_lower(S);
  if (!S.made_lb) std::free(cg->ivlb_coef), cg->ivlb_coef = nullptr;
  if (!S.made_ub) std::free(cg->ivub_coef), cg->ivub_coef = nullptr;
  test_ivbnd_for_nzero(ctx, cg);
  transfer_all(ctx, cg, x, cg->row_work);
  setup_frac_mea(ctx, cg, x);
  build_row_order(ctx, cg, x, kind.data());
  clear_nonzero_lower(cg, n);
  if (root && ctx->cur_depth == 0) store_upper_links(bnb, cg);
}

void setup_ivbnd_loop(cut_ctx *ctx, cutgenar *cg, const double *x) {
  bnbdata *bnb = ctx->bnb;
  const lpdata &lp = bnb->lp;
  const int n = lp.n;
  cg->dual_norm = dual_norm_of(bnb);
  ivbnd::setup S{&ctx->view, cg, x, n, mode::loop, false, false, nullptr};
  drop_stale_links(S);
  for (int i = 0; lp.arow && i < lp.m; ++i) {
    const int cls = lp.rowclass[i];
    if (!one_of(cls, {12, 17, 19, 20, 27}) || !usable_row(lp, i)) continue;
    int M = 0, L = 0;
    count_row(S, i, &M, &L);
    if (M < 2) continue;
    const row_terms r = terms_of(S, i, cg->row_rhs[i]);
    if (cls == RCLS_VARBOUND) ivbnd::rule_class12(S, r);
    else if (cls == RCLS_INT_CONT) ivbnd::rule_class17(S, r);
    else if (lp.rowtype[i] != LPD_ROW_EQ) ivbnd::rule_one_binary(S, r, cls);
  }
  merge_stored_lower(S);
  transfer_all(ctx, cg, x, bnb->row_work ? bnb->row_work : cg->row_work);
  test_ivbnd_for_nzero(ctx, cg);
  setup_frac_mea(ctx, cg, x);
  refresh_row_order(ctx, cg, x);
  clear_nonzero_lower(cg, n);
}

void setup_ivbnd_reduced(cut_ctx *ctx, cutgenar *cg, const double *x, double *rhs_out) {
  bnbdata *bnb = ctx->bnb;
  const lpdata &lp = bnb->lp;
  const int n = lp.n, m = lp.m;
  for (int j = 0; j < n; ++j) cg->ivlb_link[j] = cg->ivub_link[j] = 0;
  if (!lp.arow) return;
  // The right-hand sides net of the fixed columns (the view's own row_rhs
  // is pointed at them while the rules and the transfer read it).
  double *const saved_rhs = cg->row_rhs;
  cg->row_rhs = rhs_out;
  for (int i = 0; i < m; ++i) {
    double b = bnb->rhs[i];
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int j = lp.arow->indices[p];
      if (cg->col_lb[j] == cg->col_ub[j]) b -= lp.arow->values[p] * cg->col_lb[j];
    }
    rhs_out[i] = b;
  }
  ivbnd::setup S{&ctx->view, cg, x, n, mode::reduced, false, false, nullptr};
  for (int i = 0; i < m; ++i) {
    const int cls = lp.rowclass[i];
    if (!one_of(cls, {7, 12, 17, 19, 20, 27}) || !usable_row(lp, i)) continue;
    int M = 0, L = 0;
    count_row(S, i, &M, &L);
    if (M < 2 || L != 1) continue;
    const row_terms r = terms_of(S, i, rhs_out[i]);
    if (cls == RCLS_VARBOUND) ivbnd::rule_class12(S, r);
    else if (cls == RCLS_INT_CONT) ivbnd::rule_class17(S, r);
    else if (cls != RCLS_VUB && lp.rowtype[i] != LPD_ROW_EQ) ivbnd::rule_one_binary(S, r, cls);
  }
  test_ivbnd_for_nzero(ctx, cg);
  ivbnd::two_term_propagation(S);
  transfer_all(ctx, cg, x, bnb->row_work);
  cg->row_rhs = saved_rhs;
}

void ivbnd_store_release(bnbdata *bnb) {
  std::free(bnb->stored_ivub_link);
  std::free(bnb->stored_ivub_coef);
  std::free(bnb->stored_ivlb_link);
  std::free(bnb->stored_ivlb_coef);
  bnb->stored_ivub_link = bnb->stored_ivlb_link = nullptr;
  bnb->stored_ivub_coef = bnb->stored_ivlb_coef = nullptr;
}
