// The mixed aggregation family: the driver that walks the rows, hands each
// suitable row (once, or in both orientations for a row that may be read as
// an equality) to the aggregation engine, and turns an aggregated row the
// engine hands back into a cut: bound substitution, row slicing, filing of
// the best candidate; and the repeat loop the dispatcher runs it in, which
// alternates slack tracking and widens the passes while they pay.
//
// The family needs the column-wise matrix (partners are found through the
// pivot column) and one of the cut-level bits 64 (covers) or 256 (Gomory).
// Below the top node it works only inside a nested search.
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

bool eqlike(const lpdata &lp, int i) {
  return lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE);
}

bool skip_row(const agg_env &E, int r) {
  const lpdata &lp = E.ctx->bnb->lp;
  const int cls = lp.rowclass[r];
  if (E.cg->row_used[r] != 0 || lp.rowtype[r] == LPD_ROW_FREE) return true;
  if (cls == RCLS_VUB || cls == RCLS_VARBOUND || cls == RCLS_VUB_EXACT) return true;
  return cls == RCLS_INT_CONT && (E.cg->row_marks[r] & 0x40);
}

// First orientation of row r (the engine reads the row times D as <=).
int first_orientation(const agg_env &E, int r) {
  const bnbdata *bnb = E.ctx->bnb;
  const double dual = bnb->relax.rowdual ? bnb->relax.rowdual[r] : 0.0;
  if (eqlike(bnb->lp, r) && dual < kDualNegative) return -1;
  return bnb->lp.rowtype[r] == LPD_ROW_GE ? -1 : 1;
}

// Loads row r times D into E's row; *ncont gets its continuous terms.
void load_row(agg_env &E, int r, int D, int *ncont) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  E.nnz = 0, *ncont = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p];
    if (E.cg->col_lb[j] == E.cg->col_ub[j] || ar->values[p] == 0) continue;
    E.idx[E.nnz] = j, E.coef[E.nnz++] = D * ar->values[p];
    if (bnb->ip.intmap[j] < 0) ++*ncont;
  }
  E.rhs = D * E.cg->row_rhs[r];
}

void mark_done(agg_env &E, int r, bool path_too) {
  E.cg->row_used[r] = 1;
  if (path_too)
    for (int q : E.path) E.cg->row_used[q] = 1;
}

// Files E.best; the funnel's result (0 when there is no candidate).
int file_candidate(agg_env &E) {
  const best_cut *b = E.best;
  const bnbdata *bnb = E.ctx->bnb;
  if (b->sense == 0 || !(b->score > E.viol)) return 0;
  const int got = bnb_add_cut(E.ctx, E.limit, b->sense, b->nnz, b->ind, b->val, bnb->zero_tol,
                              b->rhs, E.counter, 0, E.cg->row_rhs, 0, b->tag);
  if (got == CUT_FILED) agg_count_tag(E.stats, b->tag);
  return got;
}

// Bound substitution of the returned row in one pass, then slicing; the
// funnel's result of the filing (0 nothing filed).
int rewrite_and_file(agg_env &E, int mode, int use_new, int call_no) {
  const bnbdata *bnb = E.ctx->bnb;
  int k = E.nnz;
  double rhs = E.rhs;
  const int rc =
      use_new ? gen_int_cov_bou_new(bnb, E.cg, &k, 1, -1, E.idx.data(), nullptr, E.coef.data(),
                                    &rhs, E.x, nullptr, E.cg->col_scratch, mode)
              : gen_int_cov_bou(bnb, E.cg, &k, 1, -1, E.idx.data(), nullptr, E.coef.data(), &rhs,
                                E.x, nullptr, E.cg->col_scratch, mode, mode);
  if (rc != KREL_DONE || k == 0) return 0;
  E.best->sense = 0, E.best->nnz = 0, E.best->score = 0;
  if (call_no != 0) return 0;
  agg_slice(E, 1, k, E.idx.data(), E.coef.data(), rhs, 0);
  return file_candidate(E);
}

// Handles an aggregated row handed back by the engine; false ends the walk.
bool finish_returned_row(agg_env &E, int r, int use_new, int call_no) {
  // Past the loop's first call the rewritten forms are not sliced: all the
  // rewrites leave is the record emptied (the substitution writes only
  // into the row, which the walk loads anew), and an empty record already
  // is.
  const best_cut *b = E.best;
  if (call_no != 0 && b->sense == 0 && b->nnz == 0 && b->score == 0) return true;
  const int n0 = E.nnz;
  const double rhs0 = E.rhs;
  std::copy(E.idx.begin(), E.idx.begin() + n0, E.tidx.begin());
  std::copy(E.coef.begin(), E.coef.begin() + n0, E.tval.begin());
  int got = rewrite_and_file(E, 0, use_new, call_no);
  if (got == 0) {
    std::copy(E.tidx.begin(), E.tidx.begin() + n0, E.idx.begin());
    std::copy(E.tval.begin(), E.tval.begin() + n0, E.coef.begin());
    E.nnz = n0, E.rhs = rhs0;
    got = rewrite_and_file(E, 1, use_new, call_no);
  }
  if (got == 0) return true;
  mark_done(E, r, got == CUT_FILED);
  return got != CUT_REFUSED;
}

// Time and interrupt check; true when the walk must stop (*err set).
bool time_check(agg_env &E, int visited, int *err) {
  if (visited <= 100 || visited % 100 != 0) return false;
  const int t = bnb_timelapsed(E.ctx->bnb, 5, 0, E.ctx->bnb->timlim2);
  if (t == 0) return false;
  *err = t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
  return true;
}

// Offers row r in its orientations; false ends the walk.
bool offer_row(agg_env &E, int r, int max_start_len, int *signal, int *relaxed, int use_new,
               double *work, double W) {
  const bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n;
  // The limits that do not depend on the row are read before it is loaded:
  // once the work is spent, the walk's other rows are passed over unread.
  auto spent = [&] {
    return E.limit - *E.counter < 1 || (!bnb->nested && E.ctx->cur_depth != 0) || *work > W;
  };
  if (spent()) return true;
  const int D0 = first_orientation(E, r);
  const int norient = eqlike(bnb->lp, r) ? 2 : 1;
  for (int o = 0; o < norient; ++o) {
    if (o > 0 && spent()) return true;
    int ncont = 0;
    load_row(E, r, o == 0 ? D0 : -D0, &ncont);
    if (ncont >= E.agg_effort || (max_start_len != -1 && E.nnz > max_start_len) || 20 * ncont >= n)
      return true;
    if (*signal == 0) *signal = -1;
    E.relaxed = 0;
    const int res = gen_agg_cov(E, r, work);
    if (res == 2) {
      *signal = std::max(*signal + 1, 1);
      mark_done(E, r, true);
      return true;
    }
    if (res < 0) return true;
    if (E.relaxed) *relaxed = 1;
    if (res == 1) return finish_returned_row(E, r, use_new, E.call_no);
  }
  return true;
}

}  // namespace

int find_mixed_agg_cuts(agg_env &E, int start, int end, int pass_no, int *relaxed,
                        int slack_track, int max_start_len, int *signal, int use_new, int call_no,
                        int *err) {
  const bnbdata *bnb = E.ctx->bnb;
  *relaxed = 0;
  if (!(E.cut_level & (CUT_LEVEL_KNAPSACK_COVER | CUT_LEVEL_GOMORY)) || pass_no < 0 || start >= end)
    return 0;
  if (!bnb->lp.acol || !bnb->lp.arow) return 0;
  E.pass_no = pass_no, E.slack_track = slack_track, E.call_no = call_no;
  // The engine calls of this walk share the row facts (made at the first).
  struct facts_scope {
    agg_env &E;
    explicit facts_scope(agg_env &env) : E(env) { E.facts_owned = true, E.facts_ready = false; }
    ~facts_scope() { E.facts_owned = E.facts_ready = false; }
  } facts(E);
  const double nz = bnb->lp.arow->starts[bnb->lp.m];
  const double W = bnb->nested ? std::fmax(500, nz) : std::fmax(500, 2 * nz);
  double work = 0;
  int visited = 0;
  for (int pos = start; pos < end; ++pos) {
    const int r = E.cg->row_order[pos];
    if (time_check(E, ++visited, err)) return 0;
    if (r < 0 || r >= bnb->lp.m || skip_row(E, r)) continue;
    if (!offer_row(E, r, max_start_len, signal, relaxed, use_new, &work, W)) return 0;
  }
  return 0;
}

// Per-row link counters (entries n.. of the link tables) of the rows with
// continuous columns and of classes 25 and 28: how many of the row's
// columns have a variable bound the aggregation can use on the row's
// lower (ivlb) and upper (ivub) side.
void count_row_links(const bnbdata *bnb, cutgenar *cg) {
  const lpdata &lp = bnb->lp;
  const lmat *ar = lp.arow;
  const int n = lp.n;
  for (int i = 0; i < lp.m; ++i) {
    int lo = 0, up = 0;
    bool cont = lp.rowclass[i] == RCLS_INT_GEN || lp.rowclass[i] == RCLS_INT_UNIT;
    for (int p = ar->starts[i]; p < ar->starts[i + 1] && !cont; ++p) {
      const int j = ar->indices[p];
      cont = cg->col_lb[j] != cg->col_ub[j] && bnb->ip.intmap[j] < 0;
    }
    const int type = lp.rowtype[i];
    if (cont && type != LPD_ROW_FREE) {
      for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
        const int j = ar->indices[p];
        if (cg->col_lb[j] == cg->col_ub[j]) continue;
        const double a = ar->values[p];
        const bool hu = cg->ivub_link[j] != 0, hl = cg->ivlb_link[j] != 0;
        if (type != LPD_ROW_LE) lo += (hu && a > 0) || (hl && a < 0);
        if (type != LPD_ROW_GE) up += (hu && a < 0) || (hl && a > 0);
      }
    }
    cg->ivlb_link[n + i] = lo, cg->ivub_link[n + i] = up;
  }
}

int run_mixed_agg_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, best_cut *best,
                       const double *x, double viol, double tol, double base_tol, int cut_level,
                       int *cuts_round, int budget, int ndisagg, int allow, int *err,
                       int use_new) {
  const bnbdata *bnb = ctx->bnb;
  if (*err || *cuts_round - ndisagg >= 500) return 0;
  // Inside a dispatcher call the env kept with its memo is reused.
  struct env_scope {
    agg_memo *keep;
    std::shared_ptr<agg_env> env;
    ~env_scope() {
      if (keep) keep->mixed_env = std::move(env);
    }
  } scope{ctx->agg_memo_shared, nullptr};
  if (scope.keep) scope.env = std::move(scope.keep->mixed_env);
  if (!scope.env) scope.env = std::make_shared<agg_env>();
  agg_env &E = *scope.env;
  agg_env_init(E, ctx, cg, stats, best, x, viol, cut_level, budget, cuts_round);
  E.memo.on = true;  // the repeat passes offer the same rows at the same point
  E.agg_steps = ctx->cur_depth == 0 ? bnb->aggcutlim_top : bnb->aggcutlim_tree;
  if (bnb->agg_effort > 0) E.agg_effort = bnb->agg_effort;
  const int z0 = *cuts_round, mode = *cuts_round > 200 ? 5 : -1;
  const double t10 = 10 * base_tol;
  int k = allow ? 0 : -1, toggle = 0, signal = 0, passes = 0;
  // The driver's relaxed-scan cell: the second pass is left out when the
  // first one's aggregations never needed a relaxed scan.
  int relaxed = 0;
  for (int j = 0;; ++j) {
    ++passes;
    find_mixed_agg_cuts(E, cg->n_order_kind2, bnb->lp.m, k, &relaxed, toggle, mode, &signal,
                        use_new, j, err);
    const int e = *cuts_round - ndisagg;
    if (k >= 3) break;
    if (e < 5 || (j == 0 && *cuts_round == z0)) {
      if (k < 0) break;
    } else if (t10 <= tol || k != 0 || e >= 10) {
      break;
    }
    toggle = 1 - toggle;
    ++k;
    if (relaxed == 0 && k == 1) k = 2;
    if (*err) return passes;
  }
  // The effort follows the family's success over the search: doubled
  // (from below 50) after a productive call, halved (down to above 10)
  // after a useless one.
  int &effort = ctx->bnb->agg_effort;
  if (signal > 0 && effort < 50) effort *= 2;
  else if (signal < 0 && effort > 10) effort /= 2;
  return passes;
}
