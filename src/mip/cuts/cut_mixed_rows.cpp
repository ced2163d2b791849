// The mixed-row cut family: the last row family of a separation pass. It
// walks the rows that still gave no cut in the pass and, for rows holding
// general-integer or continuous columns, tries in order: the one-binary
// implication cuts, the knapsack relaxation over binaries and the bound-
// substituted rows of both passes (each sliced by cut type, the best
// candidate filed), with the slicing and lifted flow covers of rows without
// a cover before them; and for a tight two-column variable-bound row x <= u y,
// the row combined with the partner rows of its two columns that cancel
// them, handed to the families of rows without a cover. The bound
// substitution replaces continuous flows by u y, which is what turns a
// flow-balance row into a knapsack-like row the rounding can cut.
//
// Rows are taken in row order; the family shares the work areas of the
// aggregation family (agg_env).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_knap_relax.h"
#include "mip/data/lpdata_classify.h"
#include "model/model.h"

namespace {

constexpr double kDualNegative = -1e-5;
constexpr double kNoCoverShare = 0.9;  // share of the violation asked of the single-row flow cuts

bool eqlike(const lpdata &lp, int i) {
  return lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE);
}

bool int_like(const bnbdata *bnb, int j) {
  return bnb->ip.intmap[j] >= 0 || (bnb->lp.colflags[j] & COLF_IMPLINT);
}

// Counts of the row held in E.
struct row_counts {
  int nbin;   // binaries
  int ngen;   // general integers (integer-valued columns included)
  int ncont;  // continuous columns
  int nneg;   // general or continuous terms with a negative coefficient and an upper link
  int npos;   // continuous terms with a positive coefficient and an upper link
};

row_counts load_signed_row(agg_env &E, int r, int d) {
  const bnbdata *bnb = E.ctx->bnb;
  const cutgenar *cg = E.cg;
  const lmat *ar = bnb->lp.arow;
  row_counts c{0, 0, 0, 0, 0};
  E.nnz = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p];
    if (cg->col_lb[j] == cg->col_ub[j]) continue;
    const double a = d * ar->values[p];
    E.idx[E.nnz] = j, E.coef[E.nnz++] = a;
    const bool linked = cg->ivub_link[j] > 0;
    if (int_like(bnb, j) && cg->col_lb[j] == 0 && cg->col_ub[j] == 1) {
      ++c.nbin;
      continue;
    }
    if (int_like(bnb, j)) ++c.ngen;
    else ++c.ncont, c.npos += a > 0 && linked;
    c.nneg += a < 0 && linked;
  }
  E.rhs = d * cg->row_rhs[r];
  return c;
}

// Files E.best when its score exceeds tol; the funnel's result, 0 nothing.
int file_if_good(agg_env &E, double tol) {
  const best_cut *b = E.best;
  const bnbdata *bnb = E.ctx->bnb;
  if (b->sense == 0 || !(b->score > tol)) return 0;
  const int got = bnb_add_cut(E.ctx, E.limit, b->sense, b->nnz, b->ind, b->val, bnb->zero_tol,
                              b->rhs, E.counter, 0, E.cg->row_rhs, 0, b->tag);
  if (got == CUT_FILED) agg_count_tag(E.stats, b->tag);
  return got;
}

void clear_best(agg_env &E) { E.best->sense = 0, E.best->nnz = 0, E.best->score = 0; }

// One-binary implication cuts under the row's bits; true when the row got
// cuts.
bool onebin_step(agg_env &E, int r, const row_counts &c, double tolsmall, int row_mask) {
  const bnbdata *bnb = E.ctx->bnb;
  const int cls = bnb->lp.rowclass[r];
  if (!(c.nbin >= 1 && c.nbin < E.nnz) || cls == RCLS_INT_CONT || cls == RCLS_TIGHT1BIN ||
      cls == RCLS_VUB_LOOSE)
    return false;
  if (!(row_mask & CUT_LEVEL_DISAGGREGATION)) return false;
  const int before = *E.counter;
  for (int dir = 1; dir >= -1; dir -= 2) {
    if (dir < 0 && !eqlike(bnb->lp, r)) break;
    if (check_onebin_row(E.ctx, E.nnz, E.idx.data(), E.coef.data(), E.scut.data(), dir, E.rhs,
                         tolsmall, E.cg->col_lb, E.cg->col_ub, E.x, E.counter, E.limit)) {
      E.stats->disagg_cuts += *E.counter - before;
      return true;
    }
  }
  return false;
}

// Whether E's row of k terms and right-hand side rhs is, bit for bit, the
// one kept in E.tidx / E.tval with right-hand side kept_rhs.
bool same_row(const agg_env &E, int k, double rhs, double kept_rhs) {
  return std::memcmp(&rhs, &kept_rhs, sizeof rhs) == 0 &&
         std::memcmp(E.idx.data(), E.tidx.data(), sizeof(int) * k) == 0 &&
         std::memcmp(E.coef.data(), E.tval.data(), sizeof(double) * k) == 0;
}

// One cover pass in direction dir over the saved row r; the filing result.
// An empty row (every column fixed) gets the first integer-cover call only.
int cover_pass(agg_env &E, int r, int dir, bool knap, double tol, int intcov_new) {
  const bnbdata *bnb = E.ctx->bnb;
  const int n0 = E.nnz;
  const double rhs0 = E.rhs;
  auto restore = [&] {
    std::copy(E.ridx.begin(), E.ridx.begin() + n0, E.idx.begin());
    std::copy(E.rval.begin(), E.rval.begin() + n0, E.coef.begin());
  };
  // The knapsack relaxation's row when its slicing kept nothing (kept_k
  // terms, in E.tidx / E.tval): the first bound-substituted form often comes
  // out as the same row, and its slicing from the same empty record then
  // keeps nothing either. The slicing's other writes are bounds derived
  // into the record's list, which the same row derives again to the same
  // values, and its scratch.
  int kept_k = 0;
  double kept_rhs = 0;
  if (knap && E.best->sense == 0) {
    int k = n0;
    double rhs = rhs0;
    if (gen_knapsack_cov(bnb, &k, dir, E.idx.data(), E.coef.data(), &rhs, E.cg, E.x,
                         E.cg->col_scratch) == 0 && k > 0) {
      clear_best(E);
      agg_slice(E, dir, k, E.idx.data(), E.coef.data(), rhs, 0, r);
      if (E.best->sense == 0 && !E.best->offers) {
        std::copy(E.idx.begin(), E.idx.begin() + k, E.tidx.begin());
        std::copy(E.coef.begin(), E.coef.begin() + k, E.tval.begin());
        kept_k = k, kept_rhs = rhs;
      }
      restore();
      if (int got = file_if_good(E, tol)) return got;
    } else {
      restore();
    }
  }
  // The second pass rewrites the same row again; when the first pass shows
  // it would end unusable or with nothing new, it is not run.
  int second = 1;
  for (int mode = 0; mode == 0 || (mode == 1 && n0 > 0 && second); ++mode) {
    int k = n0;
    double rhs = rhs0;
    const int rc = intcov_new ? gen_int_cov_bou_new(bnb, E.cg, &k, dir, -1, E.idx.data(), nullptr,
                                                    E.coef.data(), &rhs, E.x, nullptr,
                                                    E.cg->col_scratch, mode)
                              : gen_int_cov_bou(bnb, E.cg, &k, dir, -1, E.idx.data(), nullptr,
                                                E.coef.data(), &rhs, E.x, nullptr,
                                                E.cg->col_scratch, mode, mode,
                                                mode == 0 ? &second : nullptr);
    if (rc == KREL_DONE && k > 0) {
      clear_best(E);
      if (!(mode == 0 && k == kept_k && same_row(E, k, rhs, kept_rhs)))
        agg_slice(E, dir, k, E.idx.data(), E.coef.data(), rhs, 0, r);
    }
    restore();
    if (rc == KREL_DONE && k > 0)
      if (int got = file_if_good(E, tol)) return got;
  }
  return 0;
}

// The general path of one row; false ends the walk.
bool general_row(agg_env &E, int r, double tol, int row_mask, int intcov_new) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  const int cls = lp.rowclass[r];
  const double dual = bnb->relax.rowdual ? bnb->relax.rowdual[r] : 0.0;
  const bool eq = eqlike(lp, r);
  const int d = lp.rowtype[r] == LPD_ROW_GE || (eq && dual < kDualNegative) ? -1 : 1;
  const row_counts c = load_signed_row(E, r, d);
  if (onebin_step(E, r, c, std::fmin(0.01, tol), row_mask)) {
    E.cg->row_used[r] = 1;
    return true;
  }
  if (cls == RCLS_VUB_LOOSE && !(row_mask & CUT_LEVEL_FLOW_COVER)) return true;
  if (cls != RCLS_TIGHT1BIN || (row_mask & CUT_LEVEL_FLOW_COVER)) {
    const int mask =
        cls == RCLS_TIGHT1BIN || cls == RCLS_VUB_LOOSE ? CUT_LEVEL_FLOW_COVER : row_mask;
    if (try_cut_no_cov(E, r, E.rhs, kNoCoverShare * tol, E.nnz, E.idx.data(), E.coef.data(),
                       mask, 1, 1))
      return true;
  }
  if (!(row_mask & (CUT_LEVEL_KNAPSACK_COVER | CUT_LEVEL_GOMORY)) || cls == RCLS_VUB_LOOSE)
    return true;
  std::copy(E.idx.begin(), E.idx.begin() + E.nnz, E.ridx.begin());
  std::copy(E.coef.begin(), E.coef.begin() + E.nnz, E.rval.begin());
  // The record is not emptied here: while it holds a candidate (one the
  // families of rows without a cover left unfiled, or an earlier row's when
  // this row skipped them) the knapsack relaxation is not tried.
  E.cut_level = row_mask;
  for (int pass = 0; pass < (eq ? 2 : 1); ++pass) {
    const int neg = pass == 0 ? c.nneg : c.npos;
    const bool knap = c.ngen + c.ncont > 0 && neg == c.ngen + c.ncont;
    const int got = cover_pass(E, r, pass == 0 ? 1 : -1, knap, tol, intcov_new);
    if (got == 0) continue;
    E.cg->row_used[r] = 1;
    return got != CUT_REFUSED;
  }
  return true;
}

// Term count of row P: its nonzeros, and one more for an inequality's slack.
int row_terms(const lpdata &lp, int P) {
  if (lp.row_nnz) return lp.row_nnz[P];
  return lp.arow->starts[P + 1] - lp.arow->starts[P] + (lp.rowtype[P] == LPD_ROW_EQ ? 0 : 1);
}

// Partner of column j for the variable-bound aggregation of row r (its
// coefficient cj in r, oriented); -1 when none. Rows are compared by their
// term counts, so of two rows with the same entries an equation (no slack)
// is the shorter.
int vb_partner(const agg_env &E, int r, int j, double cj, int excluded) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  const lmat *ac = lp.acol;
  int best = -1, best_len = 0;
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int P = ac->indices[q];
    if (P == r || P == excluded || E.cg->row_used[P] || lp.rowclass[P] == RCLS_VARBOUND) continue;
    const int type = lp.rowtype[P];
    if (type == LPD_ROW_FREE) continue;
    const double a = type == LPD_ROW_GE ? -ac->values[q] : ac->values[q];
    if (type != LPD_ROW_EQ && !((a > 0) != (cj > 0))) continue;
    if (!(std::fabs(E.slack[P]) < 10 * bnb->feas_tol)) continue;
    const int len = row_terms(lp, P);
    if (best < 0 ? len < 50 : len < best_len) best = P, best_len = len;
  }
  return best;
}

// Coefficient of column j in row P.
double row_coef(const bnbdata *bnb, int P, int j) {
  const lmat *ar = bnb->lp.arow;
  for (int p = ar->starts[P]; p < ar->starts[P + 1]; ++p)
    if (ar->indices[p] == j) return ar->values[p];
  return 0;
}

// Adds mult times row P (column `skip` left out) into the dense scatter.
void scatter_row(agg_env &E, int P, double mult, int skip, bool drop_tiny, int *nc) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  for (int p = ar->starts[P]; p < ar->starts[P + 1]; ++p) {
    const int j = ar->indices[p];
    if (j == skip || E.cg->col_lb[j] == E.cg->col_ub[j]) continue;
    const double v = mult * ar->values[p];
    if (drop_tiny && std::fabs(v) <= bnb->zero_tol) continue;
    if (!E.cmark[j]) E.cmark[j] = 1, E.list[(*nc)++] = j;
    E.dense[j] += v;
  }
}

// The tight variable-bound row r combined with the partner rows of its two
// columns, handed to the families of rows without a cover (with the full
// violation asked); false ends the walk.
bool vb_aggregation(agg_env &E, int r, double tol, int reserve) {
  int Pu = -1, Pv = -1;
  bool usable = false;
  if (!vb_combined_row(E, r, false, &Pu, &Pv, &usable)) return true;
  if (E.limit - *E.counter - reserve <= 0) return false;
  if (!usable || E.nnz == 0) return true;
  if (try_cut_no_cov(E, -1, E.rhs, tol, E.nnz, E.idx.data(), E.coef.data(), E.cut_level, 1, 1))
    E.cg->row_used[Pu] = E.cg->row_used[Pv] = 1;
  return true;
}

}  // namespace

bool vb_combined_row(agg_env &E, int r, bool cont_partner, int *Pu, int *Pv, bool *usable) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  *usable = false;
  if (lp.rowtype[r] == LPD_ROW_EQ || lp.rowtype[r] == LPD_ROW_FREE) return false;
  const int d = lp.rowtype[r] == LPD_ROW_GE ? -1 : 1;
  load_signed_row(E, r, d);
  if (E.nnz != 2) return false;
  int u = E.idx[0], v = E.idx[1];
  double cu = E.coef[0], cv = E.coef[1];
  auto binary = [&](int j) {
    return bnb->ip.intmap[j] >= 0 && E.cg->col_lb[j] == 0 && E.cg->col_ub[j] == 1;
  };
  if (!binary(u)) std::swap(u, v), std::swap(cu, cv);
  if (!binary(u) || (cont_partner && bnb->ip.intmap[v] >= 0)) return false;
  if (!(E.rhs - (cu * E.x[u] + cv * E.x[v]) < bnb->feas_tol)) return false;
  *Pu = vb_partner(E, r, u, cu, -1);
  *Pv = *Pu < 0 ? -1 : vb_partner(E, r, v, cv, *Pu);
  if (*Pu < 0 || *Pv < 0 || *Pu == *Pv) return false;
  const double au = row_coef(bnb, *Pu, u), av = row_coef(bnb, *Pv, v);
  if (au == 0 || av == 0) return false;
  int nc = 0;
  scatter_row(E, *Pu, -cu / au, u, true, &nc);
  scatter_row(E, *Pv, -cv / av, v, false, &nc);
  std::sort(E.list.begin(), E.list.begin() + nc);
  *usable = nc > 0;
  E.nnz = 0;
  for (int t = 0; t < nc; ++t) {
    const int j = E.list[t];
    const double a = E.dense[j];
    E.dense[j] = 0, E.cmark[j] = 0;
    if (a == 0) continue;
    *usable = *usable && std::fabs(a) >= 1e-5 && std::fabs(a) <= 1e8;
    E.idx[E.nnz] = j, E.coef[E.nnz++] = a;
  }
  E.rhs -= cu * E.cg->row_rhs[*Pu] / au + cv * E.cg->row_rhs[*Pv] / av;
  return true;
}

namespace {

// Treatment of one row by class; false ends the walk.
bool mixed_row(agg_env &E, int r, double tol, int mask, int reserve, int intcov_new) {
  const lpdata &lp = E.ctx->bnb->lp;
  const int cls = lp.rowclass[r];
  if (cls == RCLS_REMOVED || cls == RCLS_SINGLETON || cls == RCLS_NONLINEAR) return true;
  if (cls == RCLS_VARBOUND) return vb_aggregation(E, r, tol, reserve);
  int row_mask = mask;
  if (cls == RCLS_VUB || cls == RCLS_VUB_EXACT) {
    if (!(mask & CUT_LEVEL_FLOW_COVER)) return true;
    row_mask = CUT_LEVEL_FLOW_COVER;
  }
  const bool ok = general_row(E, r, tol, row_mask, intcov_new);
  E.cut_level = mask;
  return ok;
}

}  // namespace

int find_mixed_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, best_cut *best, const double *x,
                    double tol, int cut_level, int *cuts_round, int budget, int reserve,
                    int start, int flow_end, int end, int intcov_new, int *err) {
  const bnbdata *bnb = ctx->bnb;
  const lpdata &lp = bnb->lp;
  if (*err || !lp.arow || !lp.acol) return 0;
  if (bnb->abscuttol > 0) tol = bnb->abscuttol;
  // Inside a dispatcher call the env kept with its memo for the mixed
  // aggregations is reused; one left by a call that stopped on an error is
  // not kept.
  struct env_scope {
    agg_memo *keep;
    const int *err;
    std::shared_ptr<agg_env> env;
    ~env_scope() {
      if (keep && !*err) keep->mixed_env = std::move(env);
    }
  } scope{ctx->agg_memo_shared, err, nullptr};
  if (scope.keep) scope.env = std::move(scope.keep->mixed_env);
  if (!scope.env) scope.env = std::make_shared<agg_env>();
  agg_env &E = *scope.env;
  agg_env_init(E, ctx, cg, stats, best, x, tol, cut_level, budget, cuts_round);
  E.memo.on = true;  // the flow cover attempts offer the same rows at the same point
  int flow_result = 0;
  if (cut_level & CUT_LEVEL_FLOW_COVER) {
    // The aggregated flow covers run first, over the same rows.
    const int agglimit = ctx->cur_depth == 0 ? bnb->aggcutlim_top : bnb->aggcutlim_tree;
    flow_result =
        find_FC_cuts_etc(E, std::min(start, flow_end), end, reserve, tol, tol, agglimit, err);
    if (*err) return 0;
    E.cut_level = cut_level;
  }
  if (start >= end) return flow_result;
  int attempts = 0;
  for (int pos = start; pos < end; ++pos) {
    const int r = cg->row_order[pos];
    if (cg->row_used[r]) continue;
    if (++attempts > 100 && attempts % 100 == 0) {
      const int t = bnb_timelapsed(ctx->bnb, 5, 0, ctx->bnb->timlim2);
      if (t != 0) {
        *err = t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
        return 0;
      }
    }
    if ((lp.rowclass[r] == RCLS_INT_CONT && (cg->row_marks[r] & 0x40)) ||
        lp.rowtype[r] == LPD_ROW_FREE)
      continue;
    if (!mixed_row(E, r, tol, cut_level, reserve, intcov_new)) return flow_result;
  }
  return flow_result;
}
