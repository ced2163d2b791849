// The per-row cut-family dispatcher: the separation step of one cut round.
//
// find_cuts walks the candidate rows in the order the link set-up gave
// them (row_order: rows of integer structure by their count of fractional
// columns first, then the mixed rows), brings each one into less-or-equal form
// over its unfixed columns (fixed columns are already moved into row_rhs),
// measures it, and offers it to the row families in a fixed order until one
// produces a cut: one-binary implication cuts for rows with binaries and
// other columns (cut-level bit 32), binary-row cliques for all-binary rows
// and plant-location cuts for plant-location rows (bit 16); a row that gave
// none of those is offered to the knapsack cover separation (bit 8) and then
// to the row slicing (Gomory 256, coefficient reduction 512, GCD 1024,
// disjunctive 16384), whose best candidates the dispatcher files. An equality-like
// row is offered in both senses. After the walk, the lower variable-bound
// links that the point violates give two-term cuts (bit 32). The families file their own cuts; the
// dispatcher counts them by family; the implied-bound, mixed and aggregation
// families run over the rows after the walk. A cut level of the GUB-cover or
// the soft-knapsack bit alone skips the walk: the soft-knapsack separator is
// not built yet (missing: find_soft_knapsack_cuts). Before the walk the
// GUB-row families run (run_gub_families: the pooled clique list, and under
// the GUB-cover bit the GUB cover and CROSS cuts).
#include <cmath>
#include <cstring>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_clique.h"
#include "mip/cuts/cut_cover.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cut_knap_relax.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr int kBitCover = 8;
constexpr int kBitPlantLocation = 16;
constexpr int kBitDisaggregation = 32;
constexpr int kBitGubCover = 2;
constexpr int kBitSoftKnapsack = 32768;
// Families of the row slicing (Gomory, coefficient reduction, GCD, disjunctive).
constexpr int kSliceBits = 256 | 512 | 1024 | 16384;
constexpr int kBitLift = 8;  // lifted covers of sliced rows go with the knapsack covers
constexpr double kDualNegative = -1e-6;  // an equality-like row with a dual below it is read as >=

// One row in less-or-equal form over its unfixed columns.
struct row_view {
  int sign;  // the row as stored times sign is the less-or-equal form
  int len, nbin, nunit;
  double amin, amax, rhs;
  int *ind;
  double *val;
};

bool equality_like(const lpdata &lp, int i) {
  return lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE);
}

// Sign of the row's less-or-equal form.
int row_sign(const bnbdata *bnb, const cutgenar *cg, int i) {
  const lpdata &lp = bnb->lp;
  const double dual = bnb->relax.rowdual ? bnb->relax.rowdual[i] : 0.0;
  if (equality_like(lp, i) && dual < kDualNegative) return -1;
  if (lp.rowtype[i] == LPD_ROW_GE && !(lp.rowflags[i] & ROWF_EQLIKE)) return -1;
  if (lp.rowtype[i] == LPD_ROW_EQ) return cg->row_rhs[i] == 0.0 ? -1 : 1;
  return 1;
}

bool gather_row(const bnbdata *bnb, const cutgenar *cg, int i, int s, row_view &r) {
  const lmat *ar = bnb->lp.arow;
  r.sign = s;
  r.len = r.nbin = r.nunit = 0;
  r.amin = 1e300, r.amax = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (cg->col_lb[j] == cg->col_ub[j] || ar->values[p] == 0) continue;
    const double a = s * ar->values[p], aa = std::fabs(a);
    r.ind[r.len] = j, r.val[r.len++] = a;
    if (bnb->ip.intmap[j] >= 0 && cg->col_lb[j] == 0.0 && cg->col_ub[j] == 1.0) ++r.nbin;
    if (aa == 1.0) ++r.nunit;
    r.amin = std::fmin(r.amin, aa), r.amax = std::fmax(r.amax, aa);
  }
  r.rhs = s * cg->row_rhs[i];
  return r.len > 0;
}

// Unit-coefficient binary rows (set packing, covers, plain +-1 rows) and
// singletons: their cuts come from the clique and GUB families, the row
// families have nothing to add.
bool own_family_row(int cls) {
  return cls == 1 || cls == 3 || cls == 4 || cls == 11 || cls == 15 || cls == 22;
}

// Orientation of a plant-location row as classified: +1 when the row as
// stored read as less-or-equal is the plant-location form, -1 when its
// negation is (a greater-or-equal row of class 6, an equality of class 26),
// 0 for other rows.
int plant_location_orientation(const lpdata &lp, int i) {
  const int cls = lp.rowclass[i];
  if (cls == RCLS_SWITCHK) return lp.rowtype[i] == LPD_ROW_GE ? -1 : 1;
  if (cls == RCLS_SWITCHK_R && lp.rowtype[i] == LPD_ROW_EQ) return -1;
  return 0;
}

// Everything one walk needs besides the row.
struct walk {
  cut_ctx *ctx;
  cutgenar *cg;
  cut_stats *stats;
  best_cut *best;
  const double *x;
  int *cuts_round;
  int limit;
  int cut_level;
  double viol;
  double *coef;  // scratch for the cut coefficients
  int *iwork;    // scratch
  int *cov_int;  // work area of the cover separation (ints)
  double *cov_dbl;  // work area of the cover separation (doubles)
  int cov_int_len, cov_dbl_len;  // their lengths
};

// Knapsack cover separation of the row in one orientation; files the best
// candidate. True when a cut was filed.
bool cover_row(walk &w, int i, row_view &r, int sense) {
  const bnbdata *bnb = w.ctx->bnb;
  const int L = r.len;
  if (w.cov_int_len < L + 100 || w.cov_dbl_len < 9 * L) return false;
  best_cut *best = w.best;
  best->sense = 0, best->nnz = 0, best->score = 0;
  double *d = w.cov_dbl;
  gen_knapsack_cover_sep(w.ctx, w.cg, w.x, L, sense, r.ind, r.rhs, bnb->cut_tol, w.viol, r.val,
                         d, w.cov_int, d + L, d + 6 * L, d + 8 * L, w.cov_int_len, 5 * L, 2 * L, L,
                         best, 0, i);
  if (best->sense == 0 || best->nnz == 0) return false;
  const int got = bnb_add_cut(w.ctx, w.limit, best->sense, best->nnz, best->ind, best->val,
                              bnb->zero_tol, best->rhs, w.cuts_round, 0, nullptr, 0, "COV");
  best->sense = 0, best->nnz = 0, best->score = 0;
  if (got != CUT_FILED) return false;
  ++w.stats->cover_cuts;
  return true;
}

// Work areas of the slicing, carved from the walk's scratch.
slice_work slice_areas(const walk &w, int L) {
  return slice_work{w.cov_dbl, 2 * L, w.coef, w.cov_dbl + 2 * L, w.cov_dbl_len - 2 * L,
                    w.cov_int, w.cov_int_len};
}

// Slices the row in direction d (> 0 <=, < 0 >=); the candidate stays in best.
void slice_pass(walk &w, int i, row_view &r, int d, int eq_mode, int caller) {
  bnbdata *bnb = w.ctx->bnb;
  const int level = w.cut_level & (kSliceBits | kBitLift);
  double *x = const_cast<double *>(w.x);  // the normal form mirrors columns in place, then restores
  bnb_zqlice2(d, r.val, x, bnb->relax.slack, r.len, r.rhs, w.viol, bnb->cut_tol, r.ind,
              slice_areas(w, r.len), level, bnb->lp.n, w.ctx, w.best, eq_mode, 0, i, w.cg, caller);
}

// Files the best candidate of the row; true when it went into the pool.
bool file_best(walk &w) {
  const bnbdata *bnb = w.ctx->bnb;
  best_cut *best = w.best;
  if (best->sense == 0 || best->nnz == 0) return false;
  const int got = bnb_add_cut(w.ctx, w.limit, best->sense, best->nnz, best->ind, best->val,
                              bnb->zero_tol, best->rhs, w.cuts_round, 0, nullptr, 0, best->tag);
  best->sense = 0, best->nnz = 0, best->score = 0;
  if (got != CUT_FILED) return false;
  slice_count_tag(w.stats, best->tag);
  return true;
}

// Row slicing of the row as it stands, in its less-or-equal form (and, for
// an equality-like row, in the greater-or-equal one). The covers of the raw
// row are cover_row's (the slicing is told so), the lifted covers of the
// normal form come with bit 8.
// Equality mode of a row as it stands: 2 all-integer data, 1 other
// equality-like rows, 0 inequalities.
int raw_eq_mode(const walk &w, const row_view &r, bool eqlike) {
  if (!eqlike) return 0;
  for (int t = 0; t < r.len; ++t)
    if (w.ctx->bnb->ip.intmap[r.ind[t]] < 0 || r.val[t] != std::trunc(r.val[t])) return 1;
  return 2;
}

// Both directions of the raw row (one for an inequality); no filing.
void slice_raw(walk &w, int i, row_view &r, bool eqlike) {
  const int eq_mode = raw_eq_mode(w, r, eqlike);
  slice_pass(w, i, r, 1, eq_mode, 1);
  if (eqlike) slice_pass(w, i, r, -1, eq_mode, 1);
}

bool slice_row(walk &w, int i, row_view &r, bool eqlike) {
  const int L = r.len;
  if (w.cov_dbl_len < 5 * L + 1 || w.cov_int_len < 2 * L) return false;
  best_cut *best = w.best;
  best->sense = 0, best->nnz = 0, best->score = 0;
  slice_raw(w, i, r, eqlike);
  return file_best(w);
}

// A row with columns that are not binary: its knapsack relaxation in each
// due direction (both for an equality-like row), sliced with the covers of
// the relaxation; the first direction that leaves a candidate is filed. A
// row the relaxation cannot take is sliced as it stands. (The flow covers
// of rows without a cover, try_cut_no_cov, run in the mixed-row family at
// the end of the pass; the dispatcher calls them itself once the
// variable-bound families it belongs with are built.)
bool knap_slice_row(walk &w, int i, row_view &r, bool eqlike) {
  const int L = r.len;
  if (w.cov_dbl_len < 6 * L + 1 || w.cov_int_len < 2 * L) return slice_row(w, i, r, eqlike);
  // The row is saved at the end of the double work and in the int scratch.
  int *save_ind = w.iwork;
  double *save_val = w.cov_dbl + (w.cov_dbl_len - L);
  const double save_rhs = r.rhs;
  std::memcpy(save_ind, r.ind, sizeof(int) * L);
  std::memcpy(save_val, r.val, sizeof(double) * L);
  walk ws = w;
  ws.cov_dbl_len -= L;
  best_cut *best = w.best;
  best->sense = 0, best->nnz = 0, best->score = 0;
  bool raw_sliced = false;
  for (int pass = 0; pass < (eqlike ? 2 : 1) && best->sense == 0; ++pass) {
    const int d = pass == 0 ? 1 : -1;
    if (pass > 0) {
      std::memcpy(r.ind, save_ind, sizeof(int) * L);
      std::memcpy(r.val, save_val, sizeof(double) * L);
    }
    int nnz = L;
    double rhs = save_rhs;
    const int rc = gen_knapsack_cov(w.ctx->bnb, &nnz, d, r.ind, r.val, &rhs, w.cg, w.x,
                                    w.cg->col_scratch);
    row_view k = r;
    k.len = nnz, k.rhs = rhs;
    if (rc == 0 && nnz > 0) {
      slice_pass(ws, i, k, d, 0, 13);
    } else if (rc != 0 && !raw_sliced) {
      raw_sliced = true;
      k.len = L, k.rhs = save_rhs;  // left as it was
      slice_raw(ws, i, k, eqlike);
    }
  }
  std::memcpy(r.ind, save_ind, sizeof(int) * L);
  std::memcpy(r.val, save_val, sizeof(double) * L);
  r.rhs = save_rhs;
  return file_best(w);
}

bool offer_row_families(walk &w, int i, row_view &r, bool eqlike);

// Runs the row families on one row; true when one of them filed cuts.
bool offer_row(walk &w, int i, row_view &r, bool eqlike) {
  if (w.ctx->bnb->lp.rowclass[i] != RCLS_SWITCHK && w.ctx->bnb->lp.rowclass[i] != RCLS_SWITCHK_R &&
      im_bound_row_cuts(w.ctx, w.cg, w.stats, w.limit, w.cuts_round, r.len, r.ind, r.val, r.rhs,
                        eqlike, w.viol, w.x, w.cov_int, w.cov_int_len, w.cov_dbl, w.cov_dbl_len,
                        w.cut_level) > 0)
    return true;
  if (offer_row_families(w, i, r, eqlike)) return true;
  if ((w.cut_level & 512) && check_reduced_row_cut(w.ctx, w.limit, w.cuts_round, w.stats, 1, w.viol, r.rhs, w.ctx->bnb->relax.obj, r.len, r.ind, r.val, w.coef, w.x, w.ctx->bnb->relax.redcost, reinterpret_cast<sortar *>(w.cov_dbl), w.cov_dbl_len / 2)) return true;
  if ((w.cut_level & kBitCover) && r.nbin >= 2) {
    if (cover_row(w, i, r, 1) || (eqlike && cover_row(w, i, r, -1))) return true;
  }
  if (!(w.cut_level & (kSliceBits | kBitLift))) return false;
  return r.len > r.nbin ? knap_slice_row(w, i, r, eqlike) : slice_row(w, i, r, eqlike);
}

bool offer_row_families(walk &w, int i, row_view &r, bool eqlike) {
  const bnbdata *bnb = w.ctx->bnb;
  const int cls = bnb->lp.rowclass[i];
  const int before = *w.cuts_round;
  if (r.nbin > 0 && r.nbin < r.len && (w.cut_level & kBitDisaggregation)) {
    int got = check_onebin_row(w.ctx, r.len, r.ind, r.val, w.coef, 1, r.rhs, w.viol, w.cg->col_lb,
                               w.cg->col_ub, w.x, w.cuts_round, w.limit, w.cov_int, w.cov_int_len, reinterpret_cast<sortar *>(w.cov_dbl), w.cov_dbl_len / 2);
    if (!got && eqlike)
      got = check_onebin_row(w.ctx, r.len, r.ind, r.val, w.coef, -1, r.rhs, w.viol, w.cg->col_lb,
                             w.cg->col_ub, w.x, w.cuts_round, w.limit, w.cov_int, w.cov_int_len, reinterpret_cast<sortar *>(w.cov_dbl), w.cov_dbl_len / 2);
    if (got) return w.stats->disagg_cuts += *w.cuts_round - before, true;
    return false;
  }
  const bool planloc_class = cls == RCLS_SWITCHK || cls == RCLS_SWITCHK_R;
  if (r.nbin == r.len && r.nunit != r.len && !planloc_class) {
    if (!(w.cut_level & kBitPlantLocation)) return false;
    int got = check_bin_row(w.ctx, w.cg, r.len, r.ind, r.val, w.coef, r.rhs, w.viol, 1, w.x,
                            w.cuts_round, w.limit, w.iwork, w.best, i) == CUT_FILED;
    if (!got && eqlike)
      got = check_bin_row(w.ctx, w.cg, r.len, r.ind, r.val, w.coef, r.rhs, w.viol, -1, w.x,
                          w.cuts_round, w.limit, w.iwork, w.best, i) == CUT_FILED;
    if (got) return w.stats->planloc_cuts += *w.cuts_round - before, true;
    return false;
  }
  // The gathered row is the stored one times r.sign, which need not be the
  // orientation the class was found in (an equality is gathered by its dual).
  const int orient = plant_location_orientation(bnb->lp, i);
  if (planloc_class && (w.cut_level & kBitPlantLocation) && orient != 0) {
    if (make_planloc_cut(w.ctx, w.limit, r.len, r.ind, r.val, r.rhs, w.x, w.viol / 100,
                         w.cuts_round, orient * r.sign) == CUT_FILED)
      return w.stats->planloc_cuts += *w.cuts_round - before, true;
  }
  return false;
}

// Simple variable-bound cuts c y - x <= 0 (or -c y - x <= -c on a
// complemented link) from the lower links that the point violates.
void simple_vb_cuts(walk &w) {
  const bnbdata *bnb = w.ctx->bnb;
  const cutgenar *cg = w.cg;
  const int n = bnb->lp.n;
  if (!(w.cut_level & kBitDisaggregation) || !cg->ivlb_coef) return;
  for (int j = 0; j < n; ++j) {
    if (w.ctx->col_pass && (w.ctx->col_pass[j] & CUT_MARK_DISAGG)) continue;
    const double c = cg->ivlb_coef[j];
    const int l = cg->ivlb_link[j];
    if (!(c > 0) || cg->col_lb[j] != 0 || l <= 0) continue;
    const bool plain = l - 1 < n;
    const int y = plain ? l - 1 : l - 1 - n;
    if (cg->col_lb[y] != 0 || cg->col_ub[y] != 1) continue;
    const double v = plain ? w.x[y] : 1 - w.x[y];
    if (!(c * v > w.x[j] + w.viol)) continue;
    const double cy = plain ? c : -c, rhs = plain ? 0.0 : -c;
    int ind[2];
    double val[2];
    if (y < j) ind[0] = y, val[0] = cy, ind[1] = j, val[1] = -1;
    else ind[0] = j, val[0] = -1, ind[1] = y, val[1] = cy;
    if (bnb_add_cut(w.ctx, w.limit, 1, 2, ind, val, bnb->zero_tol, rhs, w.cuts_round, 0, nullptr, 0,
                    "DISAGG") != CUT_FILED)
      return;
    ++w.stats->disagg_cuts;
  }
}

void clear_pass_marks(cut_ctx *ctx, int n, bool disagg_too) {
  if (!ctx->col_pass) return;
  for (int j = 0; j < n; ++j) {
    ctx->col_pass[j] &= static_cast<unsigned char>(~CUT_MARK_CLIQUE);
    if (disagg_too) ctx->col_pass[j] &= static_cast<unsigned char>(~CUT_MARK_DISAGG);
  }
}

}  // namespace

int find_cuts(cut_ctx *ctx, cut_buffers *bufs, int *cuts_round, int *cut_budget, double tol,
              int cut_level, cut_stats *stats, const double *x, cutgenar *cg, best_cut *best,
              int *err) {
  bnbdata *bnb = ctx->bnb;
  const lpdata &lp = bnb->lp;
  *err = 0;
  if (*cut_budget == 0) return 0;
  const int m = lp.m, n = lp.n;
  walk w{ctx, cg, stats, best, x, cuts_round, *cut_budget, cut_level,
         bnb->abscuttol > 0 ? bnb->abscuttol : tol, nullptr, nullptr, nullptr, nullptr, 0, 0};
  std::memset(cg->row_used, 0, sizeof(int) * m);
  run_gub_families(ctx, cg, stats, x, cuts_round, *cut_budget, tol, w.viol, cut_level, best);
  int result = 0;
  if (cut_level == kBitGubCover || cut_level == kBitSoftKnapsack) result = 1;
  // Room: the row's terms, then the cut coefficients; ints then work ints.
  if (result == 0 && bufs->ind_cap >= 2 * n + 2 && bufs->val_cap >= 2 * n + 2 && lp.arow) {
    row_view r{1, 0, 0, 0, 0, 0, 0, bufs->ind, bufs->val};
    w.coef = bufs->val + n + 1, w.iwork = bufs->ind + n + 1;
    w.cov_int = bufs->ind + 2 * n + 2, w.cov_int_len = bufs->ind_cap - (2 * n + 2);
    w.cov_dbl = bufs->val + 2 * n + 2, w.cov_dbl_len = bufs->val_cap - (2 * n + 2);
    // The rows in the order of the link set-up: the kind-2 block first, then
    // the rows after it; the implied-bound, mixed and aggregation families
    // take the rows again after the walk.
    for (int pos = 0; pos < m; ++pos) {
      const int i = cg->row_order[pos];
      if (lp.rowtype[i] == LPD_ROW_FREE || lp.rowclass[i] < 0 || own_family_row(lp.rowclass[i]))
        continue;
      const int s = row_sign(bnb, cg, i);
      if (!gather_row(bnb, cg, i, s, r)) continue;
      best->sense = 0, best->nnz = 0, best->score = 0;
      if (offer_row(w, i, r, equality_like(lp, i))) cg->row_used[i] = 1;
      if (*cuts_round >= *cut_budget) break;
    }
    if (cut_level & kBitDisaggregation) find_implied_bound_cuts(ctx, cg, stats, *cut_budget, cuts_round, w.viol, std::fmax(1e-5, bnb->cut_tol), x, 0, cut_level, err);
    find_mixed_cuts(ctx, cg, stats, best, x, tol, cut_level, cuts_round, *cut_budget, 0, 0, m, 0, err);
    run_mixed_agg_cuts(ctx, cg, stats, best, x, w.viol, tol, cut_level, cuts_round, *cut_budget, 0, 1, err);
    simple_vb_cuts(w);
  }
  cg->first_pass = 0;
  clear_pass_marks(ctx, n, *cuts_round != 0);
  for (int i = 0; i < m; ++i) cg->row_marks[i] &= static_cast<unsigned char>(~0x0c);
  return result;
}
