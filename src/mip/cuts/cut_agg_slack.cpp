// Cuts from rows that hold slack variables, and the slack substitution that
// turns such a cut back into a cut over columns.
//
// The aggregation families work on rows in which an inequality row i may
// appear through its slack s_i = rhs_i - a_i x (index n + i; a pooled cut k
// as n + m + k). The row families (the row slicing, the bound-substituted
// covers) treat a slack like any bounded variable, so the candidate they
// return may still hold slack terms. Before the candidate is filed every
// slack term that could tighten it is replaced by its row's definition;
// terms whose sign only weakens the cut are dropped (a slack of an L row is
// never negative, of a G row never positive, of an equality always zero).
//
// Also here: the env set-up shared by the family, and the two small
// services (row infeasibility for given slacks, column lengths).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cut_knap_relax.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr int kSliceBits = CUT_LEVEL_LIFTING | CUT_LEVEL_GOMORY | CUT_LEVEL_COEF_REDUCTION |
                           CUT_LEVEL_GCD | CUT_LEVEL_DISJUNCTIVE;  // families of the row slicing

// Sense code of a slack: +1 L, -1 G, 0 E or unusable.
int slack_sense(const agg_env &E, int k) {
  const bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (k < n + m) {
    const int t = bnb->lp.rowtype[k - n];
    return t == LPD_ROW_LE ? 1 : (t == LPD_ROW_GE ? -1 : 0);
  }
  const char s = cut_pool_sense(E.ctx->model, k - n - m);
  return s == 'L' ? 1 : (s == 'G' ? -1 : 0);
}

// Adds c to the coefficient of column j in the dense scatter.
void scatter(agg_env &E, int j, double c, int *nc) {
  if (!E.cmark[j]) E.cmark[j] = 1, E.list[(*nc)++] = j;
  E.dense[j] += c;
}

// Substitutes slack term (k, a): the slack is rhs_k minus its row's activity.
void substitute_slack(agg_env &E, int k, double a, double *rhs, int *nc) {
  const bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  const cutgenar *cg = E.cg;
  if (k < n + m) {
    const int i = k - n;
    const lmat *ar = bnb->lp.arow;
    *rhs -= a * cg->row_rhs[i];
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int j = ar->indices[p];
      if (cg->col_lb[j] != cg->col_ub[j]) scatter(E, j, -a * ar->values[p], nc);
    }
    return;
  }
  char status = 0, sense = 0, cls = 0;
  int len = 0, *cols = nullptr;
  double *vals = nullptr, b = 0;
  ZQgetCutPrt(E.ctx->model, k - n - m, &status, &sense, &cls, &len, &cols, &vals, &b);
  if (status == 0) return;
  *rhs -= a * b;
  for (int p = 0; p < len; ++p) {
    const int j = cols[p];
    if (cg->col_lb[j] != cg->col_ub[j]) scatter(E, j, -a * vals[p], nc);
    else if (cg->col_lb[j] != 0) *rhs += a * vals[p] * cg->col_lb[j];
  }
}

slice_work slice_areas(agg_env &E, int L) {
  return slice_work{E.sdbl.data(), 2 * L, E.scut.data(), E.sdbl.data() + 2 * L,
                    static_cast<int>(E.sdbl.size()) - 2 * L, E.sint.data(),
                    static_cast<int>(E.sint.size())};
}

}  // namespace

void agg_env_init(agg_env &E, cut_ctx *ctx, cutgenar *cg, cut_stats *stats, best_cut *best,
                  const double *x, double viol, int cut_level, int limit, int *counter) {
  const bnbdata *bnb = ctx->bnb;
  const size_t n = bnb->lp.n, m = bnb->lp.m, L = n + m + 1;
  E.ctx = ctx, E.cg = cg, E.stats = stats, E.best = best, E.x = x;
  E.slack = bnb->relax.slack, E.viol = viol, E.cut_level = cut_level;
  E.limit = limit, E.counter = counter;
  E.pass_no = E.call_no = E.slack_track = 0;
  E.agg_steps = -1, E.agg_effort = 100, E.relaxed = 0;
  E.nnz = 0, E.rhs = 0;
  E.path.clear(), E.path.reserve(64);
  E.rank.valid = false, E.rank.count = E.rank.next = 0, E.rank.retry = -1;
  if (E.sized_n == bnb->lp.n && E.sized_m == bnb->lp.m) {
    // Kept arrays: the maps, the multipliers and the dense scatter are zero
    // after every use; kinds and states are written before they are read.
    assert(agg_env_clear(E));
#ifdef TARVO_SCRATCH_POISON
    std::fill(E.kind.begin(), E.kind.end(), static_cast<signed char>(0x5a));
    std::fill(E.state.begin(), E.state.end(), static_cast<unsigned char>(0x5a));
#endif
  } else {
    // The row and the scratch arrays are written before they are read; the
    // maps and the multipliers are zero between uses.
    E.sized_n = bnb->lp.n, E.sized_m = bnb->lp.m;
    scratch_size(E.idx, L), scratch_size(E.coef, L);
    E.pos.assign(n, 0), E.kind.assign(L, 0), E.state.assign(L, 0);
    E.mult.assign(m, 0.0);
    scratch_size(E.tidx, L), scratch_size(E.tval, L);
    E.dense.assign(n, 0.0), E.cmark.assign(n, 0), scratch_size(E.list, L);
    scratch_size(E.ridx, L), scratch_size(E.rval, L);
    scratch_size(E.sdbl, 8 * L + 16), scratch_size(E.scut, L);
    scratch_size(E.sint, 2 * L + n + 16);
    E.flow.size_for(static_cast<int>(L));
    E.settle.assign(n, 0);
  }
  // The GUB table follows the bounds of the call.
  E.flow.gub_built = false;
  E.memo = agg_memo{};
  E.memo.clear(), E.memo.on = false, E.memo.counter = E.memo.moves = -1;
  E.shared_memo = ctx->agg_memo_shared, E.inputs_checked = E.memo_read = false;
  E.settle_call = E.shared_memo ? E.shared_memo->calls : 0, E.settle_epoch = 0;
  E.tried.valid = false;
  // The verdicts are made again for the point of the next use.
  E.settle_x = nullptr, E.settle_counter = E.settle_moves = -1;
  E.facts_ready = E.facts_owned = false, E.facts_moves = -1;
  E.flow_facts_ready = E.flow_facts_owned = false, E.flow_facts_moves = -1;
}

bool agg_env_clear(const agg_env &E) {
  for (int j : E.pos)
    if (j != 0) return false;
  for (double v : E.mult)
    if (v != 0) return false;
  for (double v : E.dense)
    if (v != 0) return false;
  for (unsigned char c : E.cmark)
    if (c != 0) return false;
  return true;
}

unsigned char *agg_settle_refresh(agg_env &E) {
  const int n = E.ctx->view.lp->n;
  const int moves = E.ctx->bound_moves;
  if (agg_memo *shared = E.shared_memo) {
    agg_memo::verdicts &S = shared->settle;
    if (S.call != E.settle_call || S.x != E.x || S.counter_at != E.counter || S.cg != E.cg ||
        S.counter != *E.counter || S.moves != moves || S.n != n) {
      // Grown only: a row test in progress may hold the array.
      if (S.v.size() < static_cast<size_t>(n)) S.v.resize(n);
      std::fill(S.v.begin(), S.v.begin() + n, 0);
      S.call = E.settle_call, S.x = E.x, S.counter_at = E.counter, S.cg = E.cg;
      S.counter = *E.counter, S.moves = moves, S.n = n;
      ++S.epoch;
    }
    E.settle_epoch = S.epoch;
    return S.v.data();
  }
  if (!E.memo.on || static_cast<int>(E.settle.size()) < n) return nullptr;
  if (E.settle_x != E.x || E.settle_counter != *E.counter || E.settle_moves != moves) {
    std::fill(E.settle.begin(), E.settle.end(), 0);
    E.settle_x = E.x, E.settle_counter = *E.counter, E.settle_moves = moves;
  }
  return E.settle.data();
}

bool agg_row_settled(agg_env &E, int nnz, const int *idx) {
  const search_view &sv = E.ctx->view;
  return cut_row_settled_kept(sv, E.cg, E.x, E.slack, nnz, idx, sv.lp->n, agg_settle_kept(E));
}

double cal_pfeas(const bnbdata *bnb, int row, const double *slack) {
  return row_pfeas(bnb->lp.rowtype[row], slack[row]);
}

int m_b_get_acol_nnzj2(const bnbdata *bnb, int j) {
  const lmat *ac = bnb->lp.acol;
  if (ac) return ac->starts[j + 1] - ac->starts[j];
  const ZQmodel *mod = bnb->model;
  return mod->acol_beg ? mod->acol_beg[j + 1] - mod->acol_beg[j] : 0;
}

void eli_slacks_cut2(agg_env &E, double *rhs, int *nnz, int *idx, double *val, int sense) {
  bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n, len = *nnz;
  int nc = 0;
  for (int t = 0; t < len; ++t)
    if (idx[t] < n) scatter(E, idx[t], val[t], &nc);
  for (int t = 0; t < len; ++t) {
    const int k = idx[t];
    const double a = val[t];
    // A slack whose sign can only weaken the cut is dropped.
    if (k < n || slack_sense(E, k) * sense * a >= 0) continue;
    substitute_slack(E, k, a, rhs, &nc);
  }
  std::sort(E.list.begin(), E.list.begin() + nc);
  int w = 0;
  for (int t = 0; t < nc; ++t) {
    const int j = E.list[t];
    const double c = E.dense[j];
    E.dense[j] = 0, E.cmark[j] = 0;
    if (std::fabs(c) > bnb->zero_tol) idx[w] = j, val[w++] = c;
  }
  *nnz = w;
  if (w > 0)
    bnb_improve_cut(w, val, E.x, nullptr, nullptr, rhs, bnb->cut_tol, idx, sense, E.best->tag,
                    E.ctx, E.cg, 0);
}

int agg_slice(agg_env &E, int sense, int nnz, int *idx, double *val, double rhs, int eq_mode,
              int row, int *settled, bool *barren) {
  if (nnz < 1 || 2 * nnz + 1 > static_cast<int>(E.sdbl.size()) / 4) return 0;
  int level = E.cut_level & kSliceBits;
  if (E.cut_level & CUT_LEVEL_KNAPSACK_COVER) level |= CUT_LEVEL_LIFTING;
  if (!level) return 0;
  bnbdata *bnb = E.ctx->bnb;
  // The verdicts are kept for the columns of the view's matrix.
  unsigned char *kept = bnb->lp.n == E.ctx->view.lp->n ? agg_settle_kept(E) : nullptr;
  return slice_row_kept(sense, val, const_cast<double *>(E.x), E.slack, nnz, rhs, E.viol,
                        bnb->cut_tol, idx, slice_areas(E, nnz), level, bnb->lp.n, E.ctx, E.best,
                        eq_mode, 0, row, E.cg, 12, kept, settled, barren);
}

bool agg_slice_barren(const agg_env &E, int nnz, const int *idx) {
  if (nnz < 1 || 2 * nnz + 1 > static_cast<int>(E.sdbl.size()) / 4) return true;
  int level = E.cut_level & kSliceBits;
  if (E.cut_level & CUT_LEVEL_KNAPSACK_COVER) level |= CUT_LEVEL_LIFTING;
  if (!level) return true;
  return slice_row_barren(E.ctx, E.cg, nnz, idx, E.ctx->bnb->lp.n, level);
}

int agg_cover_with_bounds(agg_env &E, int sense, int nnz, const int *idx, const double *val,
                          double rhs, int mode, int use_new, int *retry_new, bool *violated) {
  const bnbdata *bnb = E.ctx->bnb;
  int k = 0;
  for (int t = 0; t < nnz; ++t)
    if (std::fabs(val[t]) > bnb->zero_tol) E.tidx[k] = idx[t], E.tval[k++] = val[t];
  double r = rhs;
  const int rc = use_new ? gen_int_cov_bou_new(bnb, E.cg, &k, sense, -1, E.tidx.data(), nullptr,
                                               E.tval.data(), &r, E.x, nullptr,
                                               E.cg->col_scratch, mode)
                         : gen_int_cov_bou(bnb, E.cg, &k, sense, -1, E.tidx.data(), nullptr,
                                           E.tval.data(), &r, E.x, nullptr, E.cg->col_scratch,
                                           mode, mode, use_new ? nullptr : retry_new);
  if (rc != KREL_DONE || k == 0) return 0;
  if (violated) {
    // The slack of the result at the point, over its columns, in the
    // row's own sense.
    const int n = bnb->lp.n;
    double act = 0;
    for (int t = 0; t < k; ++t)
      if (E.tidx[t] < n) act += E.tval[t] * E.x[E.tidx[t]];
    if (!(sense * (r - act) >= -100 * bnb->feas_tol * (std::fabs(r) + 1))) {
      *violated = true;
      return 0;
    }
  }
  return agg_slice(E, sense, k, E.tidx.data(), E.tval.data(), r, 0);
}

// Files E.best after slack substitution; 2 filed, -1 not.
int agg_file_best(agg_env &E) {
  best_cut *best = E.best;
  const bnbdata *bnb = E.ctx->bnb;
  if (best->nnz > bnb->lp.n + bnb->lp.m + 1) return -1;
  int nnz = best->nnz;
  double rhs = best->rhs;
  eli_slacks_cut2(E, &rhs, &nnz, best->ind, best->val, best->sense);
  best->nnz = nnz, best->rhs = rhs;
  if (nnz == 0) return -1;
  const int got = bnb_add_cut(E.ctx, E.limit, best->sense, nnz, best->ind, best->val,
                              bnb->zero_tol, rhs, E.counter, 0, E.cg->row_rhs, 0, best->tag);
  if (got != CUT_FILED) return -1;
  agg_count_tag(E.stats, best->tag);
  return 2;
}

namespace {

// How the row (read as <=) compares with the one the families last worked
// on, at the same point, bounds and pass: kOtherRow, kSameNonzeros when it
// holds the same terms besides zero ones, kSameTerms when it holds exactly
// the same terms. The families' copy leaves out the terms they zeroed (at
// most the zero tolerance); the row itself may still hold them as zeros.
// The bound substitution drops zero terms first, so it offers the same on
// either. The flow cover's arcs leave them out too, and its other tests of
// the terms only give up a row, never one whose nonzero terms give a cut:
// it offers the same on either once its GUB table is built (the zero terms
// may take it past the test a row of binaries stops at, to the table's
// build at the bounds of the moment). The slicing reads zero terms (a zero
// term on an unsettled or an integer column lets its generators run on a
// row they would give up): it offers the same only on the same terms.
enum tried_match { kOtherRow, kSameNonzeros, kSameTerms };

tried_match tried_row(const agg_env &E, int sense, int nnz, const int *idx, const double *val,
                      double rhs) {
  const agg_tried &T = E.tried;
  if (!T.valid || sense != 1 || nnz < T.k || std::memcmp(&rhs, &T.rhs, sizeof rhs) != 0 ||
      T.x != E.x || T.viol != E.viol || T.cut_level != E.cut_level || T.counter != *E.counter ||
      T.moves != E.ctx->bound_moves)
    return kOtherRow;
  int k = 0;
  for (int t = 0; t < nnz; ++t) {
    if (val[t] == 0) continue;
    if (k == T.k || idx[t] != T.ind[k] || std::memcmp(&val[t], &T.val[k], sizeof(double)) != 0)
      return kOtherRow;
    ++k;
  }
  if (k != T.k) return kOtherRow;
  return nnz == T.k ? kSameTerms : kSameNonzeros;
}

// Whether the record would take none of the noted offers.
bool none_taken(const best_cut *best, const std::vector<best_offer> &offers) {
  for (const best_offer &o : offers)
    if (best_cut_would_take(best, o)) return false;
  return true;
}

}  // namespace

int add_slack_cut(agg_env &E, int sense, int nnz, const int *idx, const double *val, double rhs,
                  double threshold, int both, int file, int skip_slicing) {
  const int n = E.ctx->bnb->lp.n;
  const int cap = static_cast<int>(E.sdbl.size()) / 4;
  if (2 * nnz < cap) {
    // The row the families have just worked on offers the same candidates
    // again (see tried_row): a part whose offers the record would all turn
    // down is not run again (the flow cover then reports nothing taken).
    const agg_tried &T = E.tried;
    const tried_match match = both ? kOtherRow : tried_row(E, sense, nnz, idx, val, rhs);
    const bool tried = match == kSameTerms, tried_nonzeros = match != kOtherRow;
    // The bound-substituted forms of a row settled at the point are settled
    // too, in either orientation: nothing to slice (as on the aggregated
    // rows, see try_find_agg_cut).
    int settled = -1;
    auto is_settled = [&] {
      if (settled < 0) settled = agg_row_settled(E, nnz, idx) ? 1 : 0;
      return settled == 1;
    };
    // A row the slicing gives up for its terms alone is given up in the
    // other orientation too.
    bool barren = false;
    for (int pass = 0; pass < (both ? 2 : 1); ++pass) {
      const int s = pass == 0 ? sense : -sense;
      if ((!skip_slicing || pass > 0) && !barren &&
          !(tried && T.slice && none_taken(E.best, T.slice_offers))) {
        // The slicing works on a copy (it shifts the row in place).
        std::copy(idx, idx + nnz, E.tidx.begin());
        std::copy(val, val + nnz, E.tval.begin());
        agg_slice(E, s, nnz, E.tidx.data(), E.tval.data(), rhs, both ? 1 : 0, -1, &settled,
                  &barren);
      }
      if ((E.cut_level & CUT_LEVEL_FLOW_COVER) && nnz <= E.flow.cap) {
        int cut_nnz = 0;
        const double eps = E.ctx->bnb->cut_tol;
        const bool same = tried || (tried_nonzeros && E.flow.gub_built);
        const bool again = !(same && T.flow && none_taken(E.best, T.flow_offers));
        // A point settled on the row lies in its flow set: neither flow cover
        // cuts it (the lifted one would test that itself).
        const bool none = again && is_settled();
        if (!none &&
            !(again &&
              lgflow(E, s, nnz, idx, val, rhs, eps, E.viol, E.best, 0, -1, &cut_nnz, true)) &&
            pass == 0)
          gen_flow_cover_sep_cut(E, E.slack, nnz, s, rhs, eps, E.viol, idx, val, E.best);
      }
      if (3 * nnz <= cap && static_cast<int>(E.sint.size()) >= 2 * n &&
          !(tried_nonzeros && T.cover && none_taken(E.best, T.cover_offers)) && !is_settled())
        agg_cover_with_bounds(E, s, nnz, idx, val, rhs, 0, 0);
    }
  }
  const best_cut *best = E.best;
  if (best->sense == 0 || best->score <= threshold) return -1;
  if (!file) return 1;
  return agg_file_best(E);
}
