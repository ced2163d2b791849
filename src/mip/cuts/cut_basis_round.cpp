// The basis round: Gomory cuts from rows of the optimal simplex tableau.
//
// Candidates are the basic integer columns whose relaxation values are
// fractional, ordered by fractionality, GUB tie score and cost. For each one
// the round computes the row multipliers y = e_p B^-1 of its basis position
// through the backward solve of the working model, aggregates y times the
// rows (structural columns over their current bounds, plus one slack term
// per inequality row or pooled cut), and hands that equation in normal form
// to the Gomory/MIR formula; when every row in the combination has an
// integral slack, the combinations with the multipliers rounded up and down
// (each part on the side that keeps its row valid) are tried first, under
// the tags "GMRY RU" and "GMRY RD": a good one is filed at once, unless the
// cut level has bit 16384, under which it only competes for the round's
// best candidate; each one filed makes room for one more candidate in the
// round's budget instead of counting as a filing attempt. The cut comes
// back over structural columns and slacks; the slacks are substituted out
// by their rows (slack = rhs - row activity), the cut is scored and, when it
// is violated enough, filed with the basis mark under "GMRY". The bounds
// each tableau row implies over the current bounds go to the derived-bound
// list (cut_basis_bounds.cpp). The round stops on the candidate budget, the
// cut limit and the density limits of the basis cuts already pooled.
//
// The work space of a round is taken once at its start (sized by the rows,
// pooled cuts and columns of the working model); nothing is allocated per
// candidate.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/lt_time.h"
#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_basis.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

namespace {

constexpr double kSlackRowScore = 0.1;  // least score of a row-family candidate of a tableau row

constexpr double kHuge = 1e28;
constexpr double kInfRange = 1e30;  // the range the normal form gives a mirrored term
constexpr int kRowFlagTreeChanged =
    0x80000;  // a tree modification changed a coefficient of the row

// Kind of a multiplier's row: 0 equality (or one that may become one), 1 'L',
// -1 'G', -2 free; pooled cuts by their sense.
int row_kind(const bnbdata *bnb, const cutpool *cp, int i) {
  const int m = bnb->lp.m;
  if (i < m) return (bnb->lp.rowflags[i] & ROWF_EQLIKE) ? 0 : bnb->lp.rowtype[i];
  const int k = i - m;
  if (!cp || k >= cp->ncuts || cp->status[k] == 0) return 0;
  return cp->sense[k] == 'G' ? -1 : (cp->sense[k] == 'L' ? 1 : 0);
}

bool cut_dropped(const cutpool *cp, int k) {
  return !cp || k >= cp->ncuts || cp->status[k] == 0 || cp->sense[k] == 'N';
}

// The round's best candidate: a cut that was not good enough to be filed
// at once (weak and long), or a rounded-multiplier cut that competes for it.
// The record's term counts are those compare_best_cut reads.
struct round_best {
  std::vector<int> ind;
  std::vector<double> val;
  best_cut rec{};  // rec.ind / rec.val point into ind / val; rec.sense 0: none held
};

// An array taken uncleared: for the areas whose every entry is written
// before it is read (the multipliers, the dense row and its packed form, the
// normal form's ranges, the kept reading of an equation's cut).
template <class T>
struct raw_area {
  std::unique_ptr<T[]> p;
  void take(size_t len) { p = std::make_unique_for_overwrite<T[]>(len); }
  T *data() { return p.get(); }
  T *begin() { return p.get(); }
  T &operator[](size_t i) { return p[i]; }
  const T &operator[](size_t i) const { return p[i]; }
};

// The round's arrays (taken once per round).
struct round_space {
  std::vector<int> cbas, rbas, find, rowmark;
  std::vector<double> slack, cut, work, fval;
  raw_area<int> yidx, ind, list;
  raw_area<double> yval, dense, a, ranges, cut2;
  // The tableau row of the current candidate as aggregate() left it, for
  // the attempts after one that took S.ind / S.a (see tableau_row).
  raw_area<int> row_ind;
  raw_area<double> row_a;
  std::vector<basrow_score> cand;
  round_best best;
  std::vector<int> gub_col, gub_row;  // relation markers of a binary source column (n, m)
  std::vector<float> frac;            // signed fractional part per integer index (0 nonbasic)
  std::vector<double> gub_score;      // score per GUB row (empty: no GUB scores this round)
};

struct basis_round {
  cut_ctx *ctx;
  bnbdata *bnb;
  cutgenar *cg;
  const cutpool *cp;
  round_space *S;
  int n, m, R;  // columns, model rows, rows with pooled cuts
  double *x;    // relaxation point (columns mirrored in place while a row is in normal form)
  int limit;
  int *added;
  double min_score;
  cut_stats *stats;
  int size_limit = -1;   // tableau-row cuts with more terms are not filed (-1 none); the
                         // rounded-multiplier cuts are not held to it
  int cut_level = 0;     // the pass's cut-level mask
  int rounded_terms = 0; // terms of the last rounded-multiplier cut filed
  int rounded_cols = 0;  // columns that either rounding of the multipliers keeps
  bool rounded_good = false;  // a good rounded-multiplier cut went to the round's candidate
  int row_density = 50; // average length of the rows behind the current tableau row (at least 50)
  agg_env *slack_env = nullptr;  // row families over rows with slack terms (null: not tried)
};

// Row i (model row or pooled cut) as index/value pointers and its rhs with
// the fixed columns moved out.
struct row_ref {
  const int *ind;
  const double *val;
  int len;
  double rhs;
};

row_ref get_row(const basis_round &B, int i) {
  const bnbdata *bnb = B.bnb;
  if (i < B.m) {
    const lmat *ar = bnb->lp.arow;
    const int s = ar->starts[i];
    return row_ref{ar->indices + s, ar->values + s, ar->starts[i + 1] - s, B.cg->row_rhs[i]};
  }
  const int k = i - B.m;
  const lmat *cr = B.cp->rows;
  const int s = cr->starts[k];
  row_ref r{cr->indices + s, cr->values + s, cr->starts[k + 1] - s, B.cp->rhs[k]};
  for (int t = 0; t < r.len; ++t) {
    const int c = r.ind[t];
    if (B.cg->col_lb[c] == B.cg->col_ub[c]) r.rhs -= r.val[t] * B.cg->col_lb[c];
  }
  return r;
}

// Slack values (|rhs - activity|) of every row and pooled cut at x.
void fill_slacks(basis_round &B) {
  for (int i = 0; i < B.R; ++i) {
    if (i >= B.m && cut_dropped(B.cp, i - B.m)) {
      B.S->slack[i] = 0;
      continue;
    }
    const row_ref r = get_row(B, i);
    double act = 0;
    for (int t = 0; t < r.len; ++t)
      if (B.cg->col_lb[r.ind[t]] != B.cg->col_ub[r.ind[t]]) act += r.val[t] * B.x[r.ind[t]];
    B.S->slack[i] = std::fabs(r.rhs - act);
  }
}

// Adds y times row i (with its slack column unless the row is an equality)
// to the dense row being built in S.list / S.dense; *len counts its entries.
void accumulate(basis_round &B, int i, double y, int *len, double *rhs) {
  round_space &S = *B.S;
  int *mark = B.cg->col_scratch;  // per-column marks, zero between uses
  const row_ref r = get_row(B, i);
  if (row_kind(B.bnb, B.cp, i) != 0) S.list[*len] = B.n + i, S.dense[B.n + i] = y, ++*len;
  *rhs += y * r.rhs;
  for (int q = 0; q < r.len; ++q) {
    const int c = r.ind[q];
    if (B.cg->col_lb[c] == B.cg->col_ub[c]) continue;
    if (!mark[c]) mark[c] = 1, S.list[(*len)++] = c, S.dense[c] = 0;
    S.dense[c] += y * r.val[q];
  }
}

// Packs the dense row into S.ind / S.a (clearing the marks); its term count.
int pack_row(basis_round &B, int len) {
  round_space &S = *B.S;
  int *mark = B.cg->col_scratch;
  int kept = 0;
  const double tol = B.bnb->zero_tol;
  for (int t = 0; t < len; ++t) {
    const int c = S.list[t];
    if (c < B.n) mark[c] = 0;
    const double v = S.dense[c];
    S.dense[c] = 0;
    if (std::fabs(v) > tol) S.ind[kept] = c, S.a[kept++] = v;
  }
  return kept;
}

// Aggregates y times the rows into the tableau row (indices and values in
// S.ind / S.a); returns its term count, *rhs its right-hand side.
int aggregate(basis_round &B, int nz, double *rhs) {
  int len = 0;
  *rhs = 0;
  for (int t = 0; t < nz; ++t) accumulate(B, B.S->yidx[t], B.S->yval[t], &len, rhs);
  return pack_row(B, len);
}

// The tableau row kept by the candidate's first aggregation: the same rows,
// multipliers, bounds and net right-hand sides give the same sums, so while
// no bound has moved since (a one-term cut filed at the root moves a bound
// and the net right-hand sides at once) the kept copy is the row aggregate()
// would build again.
struct kept_row {
  int len = 0;
  double rhs = 0;
  int moves = -1;  // cut_ctx::bound_moves when the row was kept
};

void keep_row(basis_round &B, kept_row &K, int len, double rhs) {
  round_space &S = *B.S;
  std::copy(S.ind.begin(), S.ind.begin() + len, S.row_ind.begin());
  std::copy(S.a.begin(), S.a.begin() + len, S.row_a.begin());
  K.len = len, K.rhs = rhs, K.moves = B.ctx->bound_moves;
}

// The tableau row back in S.ind / S.a after an attempt that took them;
// its term count, *rhs its right-hand side.
int tableau_row(basis_round &B, const kept_row &K, int nz, double *rhs) {
  if (K.moves != B.ctx->bound_moves) return aggregate(B, nz, rhs);
  round_space &S = *B.S;
  std::copy(S.row_ind.begin(), S.row_ind.begin() + K.len, S.ind.begin());
  std::copy(S.row_a.begin(), S.row_a.begin() + K.len, S.a.begin());
  *rhs = K.rhs;
  return K.len;
}

int row_length(const basis_round &B, int i) {
  if (i < B.m) return B.bnb->lp.arow->starts[i + 1] - B.bnb->lp.arow->starts[i];
  return B.cp->rows->starts[i - B.m + 1] - B.cp->rows->starts[i - B.m];
}

// The part of the tableau row near source column col: the rows of col and
// short pooled cuts holding it always enter; another row only while it is
// short, few rows are near and the row stays below 200 entries (rows of
// class 12 always); multipliers below a small share of their total never.
// Any such partial sum of rows with their slacks is an equation of the
// model, so the Gomory cut of it is valid. Returns the term count; *taken
// is the total length of the rows and pooled cuts that entered.
int aggregate_near(basis_round &B, int nz, int col, double *rhs, long *taken) {
  round_space &S = *B.S;
  const lpdata &lp = B.bnb->lp;
  const lmat *ac = lp.acol;
  int *rm = S.rowmark.data();  // per row and pooled cut, zero between uses
  const int c0 = ac->starts[col], c1 = ac->starts[col + 1];
  for (int t = 0; t < nz; ++t) rm[S.yidx[t]] = -1;
  int near = 0;
  for (int q = c0; q < c1; ++q)
    if (rm[ac->indices[q]] == -1) rm[ac->indices[q]] = 1, ++near;
  double total = 0;
  for (int t = 0; t < nz; ++t) {
    const int i = S.yidx[t];
    total += std::fabs(S.yval[t]);
    if (i < B.m || row_length(B, i) > 10) continue;
    ++near;
    const row_ref r = get_row(B, i);
    for (int q = 0; q < r.len; ++q)
      if (r.ind[q] == col) rm[i] = 1;
  }
  const double K = std::fmax(1e-4, total / ((nz + 1) * 1000.0));
  int len = 0;
  *rhs = 0;
  *taken = 0;
  for (int t = 0; t < nz; ++t) {
    const int i = S.yidx[t];
    const double y = S.yval[t];
    if (!(std::fabs(y) > K)) continue;
    const bool class12 = i < B.m && lp.rowclass && lp.rowclass[i] == RCLS_VARBOUND;
    if (rm[i] <= 0 && (row_length(B, i) > 10 || near > 10 || len > 200) && !class12) continue;
    accumulate(B, i, y, &len, rhs);
    *taken += row_length(B, i);
  }
  for (int t = 0; t < nz; ++t) rm[S.yidx[t]] = 0;
  return pack_row(B, len);
}

// Substitutes the slack terms of a cut out by their rows; returns the new
// term count (structural columns only, in S.ind / S.cut).
int substitute_slacks(basis_round &B, int len, double *rhs) {
  round_space &S = *B.S;
  int *mark = B.cg->col_scratch;
  int out = 0;
  for (int t = 0; t < len; ++t) {
    const int c = S.ind[t];
    if (c < B.n && S.cut[t] != 0.0) {
      if (!mark[c]) mark[c] = 1, S.list[out++] = c, S.dense[c] = 0;
      S.dense[c] += S.cut[t];
    }
  }
  for (int t = 0; t < len; ++t) {
    const int c = S.ind[t];
    const double g = S.cut[t];
    if (c < B.n || g == 0.0) continue;
    const row_ref r = get_row(B, c - B.n);  // slack = rhs - activity
    *rhs -= g * r.rhs;
    for (int q = 0; q < r.len; ++q) {
      const int j = r.ind[q];
      if (B.cg->col_lb[j] == B.cg->col_ub[j]) continue;
      if (!mark[j]) mark[j] = 1, S.list[out++] = j, S.dense[j] = 0;
      S.dense[j] -= g * r.val[q];
    }
  }
  int kept = 0;
  for (int t = 0; t < out; ++t) {
    const int j = S.list[t];
    mark[j] = 0;
    const double v = S.dense[j];
    S.dense[j] = 0;
    if (std::fabs(v) > B.bnb->zero_tol) S.ind[kept] = j, S.cut[kept++] = v;
  }
  return kept;
}

// Result of a tableau row's Gomory, flow or row-family cut that kept one
// term: the term became a bound of its column and the row is done.
constexpr int kRowBound = 3;

// Puts mirrored columns of the normal form back (lower bound -1e30, x negated).
struct mirror_guard {
  basis_round &B;
  int len;
  ~mirror_guard() {
    for (int t = 0; t < len; ++t) {
      const int c = B.S->ind[t];
      // A mirrored term has an infinite range and a finite upper bound; a
      // shifted term with finite bounds has a finite range, however large.
      if (c < B.n && B.S->ranges[t] >= kInfRange && B.cg->col_ub[c] < kHuge &&
          B.cg->col_lb[c] > -1e30) {
        B.x[c] = -B.x[c];
        B.cg->col_lb[c] = -1e30;
      }
    }
  }
};

// A cut with a single term above the zero tolerance is a bound of its
// column: it goes to the derived-bound list, which the cut loop applies and
// then re-solves, instead of the pool (a bound set at once inside the pass
// would leave the relaxation point stale). Tiny other terms are moved out
// at their worst bound first; one without a finite bound keeps the cut a
// cut. sense: negative for >=. True when the cut became a bound.
bool single_term_bound(basis_round &B, int sense, int k, const int *ind, const double *val,
                       double rhs) {
  const bnbdata *bnb = B.bnb;
  int at = -1;
  for (int t = 0; t < k; ++t) {
    if (!(std::fabs(val[t]) > bnb->zero_tol)) continue;
    if (at >= 0) return false;
    at = t;
  }
  if (at < 0) return false;
  for (int t = 0; t < k; ++t) {
    if (t == at || val[t] == 0.0) continue;
    const int j = ind[t];
    if (j >= B.n) return false;
    // The term's least (<=) or greatest (>=) contribution leaves the rhs.
    const bool lo_side = (sense > 0) == (val[t] > 0);
    const double v = lo_side ? B.cg->col_lb[j] : B.cg->col_ub[j];
    if (!(std::fabs(v) < 1e20)) return false;
    rhs -= val[t] * v;
  }
  const double a = val[at];
  const int j = ind[at];
  if (j >= B.n) return false;
  const bool upper = (sense > 0) == (a > 0);
  bnb_insert_new_bound_ctr(B.cg, upper ? 1 : -1, j, B.ctx, rhs / a);
  return true;
}

// Keeps the cut when it beats the candidate held: a score more than 0.1%
// higher, or one within 1e-4 with fewer terms. The record's term counts
// follow, for a rounded-multiplier cut that competes with it later.
void keep_candidate(basis_round &B, int k, int sense, double rhs, double score, const int *ind,
                    const double *val, const char *tag) {
  round_best &r = B.S->best;
  best_cut &b = r.rec;
  if (sense == 0) return;
  if (b.sense != 0 && !(score > 1.001 * b.score) &&
      !(std::fabs(score - b.score) < 1e-4 && k < b.nnz))
    return;
  if (static_cast<int>(r.ind.size()) < k) return;
  for (int t = 0; t < k; ++t) b.ind[t] = ind[t], b.val[t] = val[t];
  b.nnz = k, b.sense = sense, b.rhs = rhs, b.score = score;
  std::strncpy(b.tag, tag, sizeof b.tag - 1);
  b.tag[sizeof b.tag - 1] = 0;
  best_cut_count_terms(&b, B.cg->col_lb, B.cg->col_ub, B.x, B.n, B.bnb->zero_tol, B.bnb->inttol,
                       B.ctx);
}

// Results of the cut of a rounded-multiplier row.
enum : int {
  kRoundedRefused = -1,  // the funnel refused: the cut limit is reached
  kRoundedNone = 0,      // no cut worth a look: the other rounding is tried
  kRoundedSettled = 1,   // judged, not filed (perhaps the round's candidate): the rounding ends
  kRoundedFiled = 2,     // filed
};

// The scored cut of a rounded-multiplier row (k terms over structural
// columns in S.ind / S.cut). One scoring below a tenth of the minimum score
// leaves the other rounding to be tried; another is strengthened (and
// scored again when that changed it) before it is judged. A good cut (above
// the minimum score, and shorter than max(50, n / 100) terms or scoring 0.1
// or more) is filed at once under its tag, unless the cut level has bit
// 16384: then, like a cut that is not good but has fewer than
// min(1000, max(100, n / 10)) terms, it competes for the round's best candidate (compare_best_cut,
// as "GMRY"). A cut of one term is filed as it stands: the funnel gets no
// right-hand sides, so it goes to the pool like any other cut instead of
// moving a bound inside the pass.
int settle_rounded_cut(basis_round &B, int k, int cs, double crhs, double score,
                       const char *tag) {
  round_space &S = *B.S;
  bnbdata *bnb = B.bnb;
  if (!(score >= B.min_score / 10)) return kRoundedNone;
  // The cut is strengthened over its columns before it is judged, and
  // scored again when that changed it.
  if (bnb_improve_cut(k, S.cut.data(), B.x, nullptr, nullptr, &crhs, bnb->cut_tol, S.ind.data(), cs,
                      tag, B.ctx, B.cg, 0))
    zqcoff3(k, cs, S.cut.data(), B.x, nullptr, B.cg->col_lb, crhs, B.cg->col_ub, S.ind.data(),
            &score, 1, 0, bnb);
  // The cut of a long rounded row is thinned: past 50 columns (100 for the
  // round-down row) or past a tenth of the columns (at least 10), counted
  // over the columns either rounding keeps. Terms thinned or strengthened
  // away leave the cut before it is judged.
  const int thin_from = std::strcmp(tag, "GMRY RU") == 0 ? 50 : 100;
  if (B.rounded_cols > thin_from || B.rounded_cols > std::max(10, B.n / 10))
    reduce_cuts_nnz(bnb, cs, &crhs, k, S.ind.data(), S.cut.data(), score, B.x, B.cg->col_lb,
                    B.cg->col_ub, nullptr);
  int kept = 0;
  for (int t = 0; t < k; ++t)
    if (std::fabs(S.cut[t]) > bnb->zero_tol) S.ind[kept] = S.ind[t], S.cut[kept++] = S.cut[t];
  k = kept;
  const bool good = score > B.min_score && (k < std::max(50, B.n / 100) || score >= 0.1);
  if (good && !(B.cut_level & CUT_LEVEL_DISJUNCTIVE)) {
    const int got = bnb_add_cut(B.ctx, B.limit, cs, k, S.ind.data(), S.cut.data(), bnb->zero_tol,
                                crhs, B.added, 0, nullptr, 1, tag);
    if (got == CUT_REFUSED) return kRoundedRefused;
    if (got != CUT_FILED) return kRoundedSettled;
    ++B.stats->gomory_cuts;
    B.rounded_terms = k;
    return kRoundedFiled;
  }
  if (good) B.rounded_good = true;
  if (good || k < std::min(1000, std::max(100, B.n / 10)))
    compare_best_cut(&S.best.rec, cs, k, S.ind.data(), S.cut.data(), "GMRY", crhs, score,
                     B.min_score, bnb->zero_tol, bnb->inttol, B.cg->col_lb, B.cg->col_ub, B.x,
                     nullptr, B.n, 1, B.ctx);
  return kRoundedSettled;
}

// Scaled violation at the point of a cut over the shifted row in S.ind
// (inside the shift of cut_of_row): the amount by which the shifted values
// break it, over its largest coefficient.
double shifted_violation(const basis_round &B, int len, int sense, double rhs) {
  const round_space &S = *B.S;
  double act = 0, amax = 1e-6;
  for (int t = 0; t < len; ++t) {
    const int c = S.ind[t];
    const double y = c < B.n ? B.x[c] - B.cg->col_lb[c] : std::fabs(S.slack[c - B.n]);
    act += S.cut[t] * y;
    amax = cut_fmax(amax, std::fabs(S.cut[t]));
  }
  return (sense < 0 ? rhs - act : act - rhs) / amax;
}

// The Gomory cut of one row in S.ind / S.a (a tableau row or a sum of rows
// near the source, both equations with their slack terms, or a rounded
// combination of rows for the tags "GMRY RU" / "GMRY RD", a >= row); 1 when
// a cut was filed, kRowBound when it kept one term, -1 when the funnel
// refused (limit reached), else 0; a
// rounded row answers as settle_rounded_cut (no cut: kRoundedNone). An
// equation is cut read as <= and as >=: the rounding of the two readings
// differs (on a tableau row often only one of them is violated at all), and
// the more violated cut is kept.
int cut_of_row(basis_round &B, int len, double rhs, const char *tag) {
  round_space &S = *B.S;
  bnbdata *bnb = B.bnb;
  const bool equation = std::strcmp(tag, "GMRY") == 0;
  double crhs = 0;
  int cs = 0;
  {
    mirror_guard guard{B, len};
    if (!setup_lval(bnb, B.cg->col_lb, B.cg->col_ub, B.x, S.ranges.data(), &rhs, 0, len,
                    S.ind.data(), S.a.data(), 1, B.n))
      return 0;
    double best = 0;
    for (const int sense : {1, -1}) {
      if (sense > 0 && !equation) continue;
      double r = 0;
      int s = 0;
      gen_gomory_cut(bnb, nullptr, len, S.a.data(), B.x, S.slack.data(), rhs, bnb->cut_tol,
                     B.min_score, B.cg->col_lb, sense, S.ranges.data(), S.cut.data(), &r,
                     S.ind.data(), &s, S.work.data(), static_cast<int>(S.work.size()), 1, 0);
      if (s == 0) continue;
      const double v = equation ? shifted_violation(B, len, s, r) : 0.0;
      if (cs != 0 && !(v > best)) continue;
      best = v, cs = s, crhs = r;
      if (equation) std::copy(S.cut.begin(), S.cut.begin() + len, S.cut2.begin());
    }
    if (cs != 0 && equation) std::copy(S.cut2.begin(), S.cut2.begin() + len, S.cut.begin());
  }
  if (cs == 0) return 0;
  undo_lval(B.n, B.m, B.cg->col_lb, B.cg->col_ub, nullptr, &crhs, len, S.ind.data(), S.cut.data(),
            bnb->lp.rowtype, bnb->model, 0);
  const int k = substitute_slacks(B, len, &crhs);
  if (k == 0) return 0;
  double score = 0;
  zqcoff3(k, cs, S.cut.data(), B.x, nullptr, B.cg->col_lb, crhs, B.cg->col_ub, S.ind.data(), &score,
          1, 0, bnb);
  // A rounded row's cut is judged as it came out; the cut of an equation
  // has its tiny coefficients relaxed away first and is scored again.
  if (!equation) return settle_rounded_cut(B, k, cs, crhs, score, tag);
  if (remove_small_coefs(bnb, B.cg, cs, &crhs, k, S.ind.data(), score, S.cut.data(), B.x))
    zqcoff3(k, cs, S.cut.data(), B.x, nullptr, B.cg->col_lb, crhs, B.cg->col_ub, S.ind.data(),
            &score, 1, 0, bnb);
  // A cut that scores no more than the minimum, or a weak long one, waits
  // as the round's candidate as it stands (over the size limit too: the
  // round's end then files nothing); the best one may be filed (and
  // thinned then) when the round ends, if it scores more than the minimum.
  // A good one is thinned before it is filed, within the size limit.
  const bool good = score > B.min_score &&
                    (score <= 0.1 ? k < 50 : (k < 1000 || B.row_density >= k || score >= 0.45));
  if (!good) {
    keep_candidate(B, k, cs, crhs, score, S.ind.data(), S.cut.data(), "GMRY");
    return 0;
  }
  reduce_cuts_nnz(bnb, cs, &crhs, k, S.ind.data(), S.cut.data(), score, B.x, B.cg->col_lb,
                  B.cg->col_ub, nullptr);
  if (single_term_bound(B, cs, k, S.ind.data(), S.cut.data(), crhs)) return kRowBound;
  if (B.size_limit >= 0 && k > B.size_limit) return 0;
  const int got = bnb_add_cut(B.ctx, B.limit, cs, k, S.ind.data(), S.cut.data(), bnb->zero_tol,
                              crhs, B.added, 0, B.cg->row_rhs, 1, tag);
  if (got == CUT_REFUSED) return -1;
  if (got != CUT_FILED) return 0;
  ++B.stats->gomory_cuts;
  return 1;
}

// Flow cut of the tableau row in S.ind / S.a when its basic column is tied
// to a binary, or of the two-row source of the switch binaries sw[0], sw[1]
// of col (sw null for a single row); 1 filed, kRowBound when the cut kept
// one term, -1 refused (limit reached), 0 none with the row's arrays
// untouched, 2 none after the cut took the row's arrays.
int flow_cut(basis_round &B, int len, double rhs, int col, const int *sw) {
  round_space &S = *B.S;
  bnbdata *bnb = B.bnb;
  double crhs = 0, fscore = 0;
  int k = 0;
  if (sw) {
    k = flow_cut_two_binaries(bnb, B.cg, len, S.ind.data(), S.a.data(), rhs, col, sw[0], sw[1],
                              B.x, S.find.data(), S.fval.data(), &crhs);
  } else {
    k = flow_cut_one_binary(bnb, B.cg, len, S.ind.data(), S.a.data(), rhs, col, S.find.data(),
                            S.fval.data(), &crhs);
    if (k == 0)
      k = flow_cut_implied_bound(bnb, B.cg, len, S.ind.data(), S.a.data(), rhs, col, B.x,
                                 S.find.data(), S.fval.data(), &crhs, &fscore);
  }
  if (k == 0) return 0;
  // The row's arrays take the cut for the slack substitution.
  for (int t = 0; t < k; ++t) S.ind[t] = S.find[t], S.cut[t] = S.fval[t];
  const int kk = substitute_slacks(B, k, &crhs);
  if (kk == 0) return 2;
  double score = 0;
  zqcoff3(kk, 1, S.cut.data(), B.x, nullptr, B.cg->col_lb, crhs, B.cg->col_ub, S.ind.data(),
          &score, 1, 0, bnb);
  if (!(score > B.min_score) && !(score >= 1e-4 && kk <= 10)) return 2;
  if (single_term_bound(B, 1, kk, S.ind.data(), S.cut.data(), crhs)) return kRowBound;
  if (B.size_limit >= 0 && kk > B.size_limit) return 2;
  const int got = bnb_add_cut(B.ctx, B.limit, 1, kk, S.ind.data(), S.cut.data(), bnb->zero_tol,
                              crhs, B.added, 0, B.cg->row_rhs, 1, "FLOW");
  if (got == CUT_REFUSED) return -1;
  if (got != CUT_FILED) return 2;
  ++B.stats->flow_basis_cuts;
  return 1;
}

// The row families (slicing, covers over substituted bounds) on the tableau
// row in S.ind / S.a read as an equation, slack terms included; their best
// candidate has its slacks substituted out by their rows and is filed with
// the basis mark. 1 filed, kRowBound when the cut kept one term, -1
// refused (limit reached), 0 none.
int slack_row_cut(basis_round &B, int len, double rhs) {
  agg_env *E = B.slack_env;
  if (!E || len < 1 || len > B.n + B.m) return 0;  // the env's row copies hold n + m + 1
  round_space &S = *B.S;
  bnbdata *bnb = B.bnb;
  best_cut *best = E->best;
  best->sense = 0, best->nnz = 0, best->score = 0, best->tag[0] = 0;
  best->bounds.bound_count = 0;
  if (add_slack_cut(*E, 1, len, S.ind.data(), S.a.data(), rhs, kSlackRowScore, 1, 0, 0) != 1)
    return 0;
  int nnz = best->nnz;
  double crhs = best->rhs;
  eli_slacks_cut2(*E, &crhs, &nnz, best->ind, best->val, best->sense);
  if (nnz == 0) return 0;
  double score = 0;
  zqcoff3(nnz, best->sense, best->val, B.x, nullptr, B.cg->col_lb, crhs, B.cg->col_ub, best->ind,
          &score, 1, 0, bnb);
  // As for the Gomory cut: tiny coefficients are relaxed away and the cut
  // scored again.
  if (best->sense != 0 &&
      remove_small_coefs(bnb, B.cg, best->sense, &crhs, nnz, best->ind, score, best->val, B.x))
    zqcoff3(nnz, best->sense, best->val, B.x, nullptr, B.cg->col_lb, crhs, B.cg->col_ub, best->ind,
            &score, 1, 0, bnb);
  // As for the Gomory cut of the row: a cut at or below the minimum score
  // or a weak long one only competes for the round's candidate
  // (unthinned), except a mixed-integer rounding cut, which never becomes
  // the candidate.
  const bool good =
      score > B.min_score &&
      (score <= 0.1 ? nnz < 50 : (nnz < 1000 || B.row_density >= nnz || score >= 0.45));
  if (!good) {
    if (std::strncmp(best->tag, "MIGC", 4) != 0)
      keep_candidate(B, nnz, best->sense, crhs, score, best->ind, best->val, best->tag);
    return 0;
  }
  // A cut good enough to file is strengthened over its columns once more
  // (its relaxed tiny terms are gone now), then thinned.
  bnb_improve_cut(nnz, best->val, B.x, nullptr, nullptr, &crhs, bnb->cut_tol, best->ind,
                  best->sense, best->tag, B.ctx, B.cg, 0);
  reduce_cuts_nnz(bnb, best->sense, &crhs, nnz, best->ind, best->val, score, B.x, B.cg->col_lb,
                  B.cg->col_ub, nullptr);
  if (single_term_bound(B, best->sense, nnz, best->ind, best->val, crhs)) return kRowBound;
  if (B.size_limit >= 0 && nnz > B.size_limit) return 0;
  const int got = bnb_add_cut(B.ctx, B.limit, best->sense, nnz, best->ind, best->val,
                              bnb->zero_tol, crhs, B.added, 0, B.cg->row_rhs, 1, best->tag);
  if (got == CUT_REFUSED) return -1;
  if (got != CUT_FILED) return 0;
  agg_count_tag(B.stats, best->tag);
  return 1;
}

// Whether a tableau row proves that no integer point exists: every term
// integer-like with an integral coefficient, the right-hand side not.
bool proves_no_integer_point(const basis_round &B, int len, double rhs) {
  const bnbdata *bnb = B.bnb;
  const ipdata &ip = bnb->ip;
  for (int t = 0; t < len; ++t) {
    const int k = B.S->ind[t];
    const bool integer =
        (k < ip.map_cap && ip.intmap[k] >= 0) || (k < B.n && (bnb->lp.colflags[k] & COLF_IMPLINT));
    const double a = std::fabs(B.S->a[t]);
    if (!integer || std::fabs(std::nearbyint(a) - a) > bnb->zero_tol) return false;
  }
  const double r = std::fabs(rhs), ri = std::nearbyint(r);
  return std::fabs(ri - r) > (ri + 1) * bnb->inttol;
}

// Adds the multipliers' rows, each weighted by its D (take_d) or E
// rounding, into S.dense over the unfixed columns whose mark is not 2,
// listing each new column in S.list (marked 1); returns the list's length.
// *rhs (when given) gets the weighted right-hand sides.
int add_rounded_rows(basis_round &B, int nz, bool take_d, double *rhs) {
  round_space &S = *B.S;
  const bnbdata *bnb = B.bnb;
  int *mark = B.cg->col_scratch;
  const double u = std::fmin(1e-5, bnb->inttol);
  int len = 0;
  for (int t = 0; t < nz; ++t) {
    const int i = S.yidx[t];
    double D, E;
    ru_rd_multipliers(S.yval[t], row_kind(bnb, B.cp, i), u, bnb->zero_tol, &D, &E);
    const double w = take_d ? D : E;
    if (w == 0.0) continue;
    const row_ref r = get_row(B, i);
    if (rhs) *rhs += w * r.rhs;
    for (int q = 0; q < r.len; ++q) {
      const int c = r.ind[q];
      if (B.cg->col_lb[c] == B.cg->col_ub[c] || mark[c] == 2) continue;
      if (!mark[c]) mark[c] = 1, S.list[len++] = c, S.dense[c] = 0;
      S.dense[c] += w * r.val[q];
    }
  }
  return len;
}

// The number of columns that the other rounding of the multipliers than
// `up` keeps and the row just built in S.ind (kept terms) lacks.
int other_only_columns(basis_round &B, int nz, bool up, int kept) {
  round_space &S = *B.S;
  int *mark = B.cg->col_scratch;
  for (int t = 0; t < kept; ++t) mark[S.ind[t]] = 2;
  const int len = add_rounded_rows(B, nz, !up, nullptr);
  int count = 0;
  for (int t = 0; t < len; ++t) {
    const int c = S.list[t];
    mark[c] = 0;
    count += std::fabs(S.dense[c]) > B.bnb->zero_tol;
    S.dense[c] = 0;
  }
  for (int t = 0; t < kept; ++t) mark[S.ind[t]] = 0;
  return count;
}

// Builds the rounded-up (up = true: D multipliers) or rounded-down (E)
// combination of the multipliers' rows into S.ind / S.a; returns its term
// count (0 when the point does not satisfy it), *rhs its right-hand side.
// *cols (when given) gets the number of columns that either combination
// keeps.
int rounded_row(basis_round &B, int nz, bool up, double *rhs, int *cols) {
  round_space &S = *B.S;
  const bnbdata *bnb = B.bnb;
  int *mark = B.cg->col_scratch;
  *rhs = 0;
  const int len = add_rounded_rows(B, nz, up, rhs);
  int kept = 0;
  double act = 0;
  for (int t = 0; t < len; ++t) {
    const int c = S.list[t];
    mark[c] = 0;
    const double v = S.dense[c];
    S.dense[c] = 0;
    if (std::fabs(v) > bnb->zero_tol) S.ind[kept] = c, S.a[kept++] = v, act += v * B.x[c];
  }
  if (cols) *cols = kept + other_only_columns(B, nz, up, kept);
  return act >= *rhs - bnb->feas_tol ? kept : 0;
}

// Whether every multiplier belongs to a row or pooled cut with an integral slack.
bool integral_slacks(const basis_round &B, int nz) {
  const ipdata &ip = B.bnb->ip;
  for (int t = 0; t < nz; ++t) {
    const int e = B.n + B.S->yidx[t];
    if (e >= ip.map_cap || ip.intmap[e] < 0) return false;
  }
  return true;
}

// Round-up, then round-down cut of the rounded multipliers: 2 filed (its
// terms in B.rounded_terms), -1 refused, else 0. The round-down row is
// tried only when the round-up row gave no cut worth a look.
int ru_rd_cut(basis_round &B, int nz) {
  for (bool up : {true, false}) {
    double rhs = 0;
    const int len = rounded_row(B, nz, up, &rhs, up ? &B.rounded_cols : nullptr);
    if (len == 0) continue;
    const int r = cut_of_row(B, len, rhs, up ? "GMRY RU" : "GMRY RD");
    if (r == kRoundedNone) continue;
    return r == kRoundedSettled ? 0 : r;
  }
  return 0;
}

// Kept multipliers of the solve (dropped rows and tiny values removed); returns their count.
int filter_multipliers(basis_round &B, int nz) {
  round_space &S = *B.S;
  int kept = 0;
  for (int t = 0; t < nz; ++t) {
    const int i = S.yidx[t];
    double y = S.yval[t];
    if (!(std::fabs(y) > B.bnb->zero_tol) || i < 0 || i >= B.R) continue;
    if (i < B.m ? B.bnb->lp.rowtype[i] == LPD_ROW_FREE : cut_dropped(B.cp, i - B.m)) y = 0;
    if (y == 0.0) continue;
    S.yidx[kept] = i, S.yval[kept++] = y;
  }
  return kept;
}

// Fractional part of a value, folded to at most 0.5.
double folded_frac(double v) {
  double f = std::fabs(v - std::trunc(v));
  return f > 0.5 ? 1 - f : f;
}

// Whether the model holds a GUB row (class 3 or 15).
bool has_gub_rows(const lpdata &lp) {
  for (int i = 0; i < lp.m; ++i)
    if (lp.rowclass[i] == RCLS_SETPACK || lp.rowclass[i] == RCLS_SETPACK_R) return true;
  return false;
}

// Value of a link code (1..n a column, n+1..2n its complement) at x.
double link_value(const basis_round &B, int code) {
  return code <= B.n ? B.x[code - 1] : 1.0 - B.x[code - B.n - 1];
}

// Record of a column that takes 0 or values from v on (the least positive
// value of an integer column, or the lower-link coefficient of a column
// tied to a binary) and lies strictly between: its distance from the nearer
// end relative to v. Returns 0 when x is not inside, 1 with *rec filled
// when the record is kept, -1 when it is not.
int gap_candidate(double xj, double v, double ftol, int j, float cost, basrow_score *rec) {
  if (!(xj > ftol && xj < (1 - ftol) * v)) return 0;
  const double d = 2 * (v - xj) > v ? xj : v - xj, f = d / v;
  if (!(f > 0.1 && f < 0.9)) return -1;
  *rec = basrow_score{j, static_cast<float>(f), 0.0f, cost};
  return 1;
}

// The two switch binaries of continuous column j (columns), or false.
bool switch_pair(const basis_round &B, int j, int *r1, int *r2) {
  const bnbdata *bnb = B.bnb;
  if (!bnb->vub_bin1 || !bnb->vub_bin2) return false;
  const int a = std::abs(bnb->vub_bin1[j]), b = std::abs(bnb->vub_bin2[j]);
  if (a < 1 || a > B.n || b < 1 || b > B.n) return false;
  *r1 = a - 1, *r2 = b - 1;
  return true;
}

// Continuous column without a least-value link: switched on by two binaries
// (D1) or tied to one by an implied upper bound (D2). False: no candidate.
bool continuous_candidate(const basis_round &B, int j, double ftol, float cost,
                          basrow_score *rec) {
  const cutgenar *cg = B.cg;
  const double xj = B.x[j];
  int r1 = 0, r2 = 0;
  if (switch_pair(B, j, &r1, &r2)) {
    const double f = folded_frac(std::fabs(xj / cg->col_ub[j]));
    const double y1 = B.x[r1], y2 = B.x[r2];
    if (!(f > 0.1 && y1 + y2 < 1.1 && std::fmax(y1, y2) < 0.99)) return false;
    *rec = basrow_score{j, static_cast<float>(f), 0.0f, cost};
    return true;
  }
  const int pu = cg->ivub_link[j], pl = cg->ivlb_link[j];
  const bool own = cg->col_flags[j] & 2;
  if (pu > 0 && pu <= 2 * B.n && !own && pu != pl) {
    const double z = link_value(B, pu), ub = cg->col_ub[j];
    const double fp = folded_frac(B.x[pu <= B.n ? pu - 1 : pu - B.n - 1]);
    if (!(fp > ftol && xj > (0.99 * z - ftol) * ub)) return false;
    *rec = basrow_score{j, static_cast<float>(fp), 0.0f, cost};
    return true;
  }
  if (pu != 0 || pl != 0) {
    *rec = basrow_score{j, 0.0f, 0.0f, cost};
    return true;
  }
  return false;
}

// The record of basic column j by the first case that applies: a least
// positive value (A), a lower-link coefficient (B), an integer value (C),
// or a continuous column tied to binaries (D). False: no candidate.
bool column_candidate(const basis_round &B, int j, double ftol, basrow_score *rec) {
  const bnbdata *bnb = B.bnb;
  const cutgenar *cg = B.cg;
  const double c = bnb->model->cost ? bnb->model->cost[j] * bnb->lp.objsense : 0.0;
  const float cost = static_cast<float>(std::fabs(c));
  const int k = bnb->ip.intmap[j];
  const double xj = B.x[j];
  if (bnb->int_least_pos && k >= 0 && bnb->int_least_pos[k] > 1) {
    const int r = gap_candidate(xj, bnb->int_least_pos[k], ftol, j, cost, rec);
    if (r != 0) return r > 0;
  }
  const int pu = cg->ivub_link[j];
  if (pu > 0 && !(cg->col_flags[j] & 2) && pu == cg->ivlb_link[j] && cg->ivlb_coef) {
    const int r = gap_candidate(xj, cg->ivlb_coef[j], ftol, j, cost, rec);
    if (r != 0) return r > 0;
  }
  const bool transport = bnb->is_transport;
  if (k >= 0 || (transport && (bnb->lp.colflags[j] & COLF_IMPLINT))) {
    double f = k >= 0 ? std::fabs(static_cast<double>(B.S->frac[k])) : folded_frac(xj);
    if (f > 0.5) f = 1 - f;
    if (!(f > std::fmax(ftol, 0.1))) return false;
    // A binary breaks ties by the scores of its GUB rows.
    float tie = 0.0f;
    if (k >= 0 && cg->col_ub[j] - cg->col_lb[j] == 1.0)
      tie = static_cast<float>(
          (B.S->gub_score.empty() ? 0.0 : find_gub_score_col_j(bnb, j, B.S->gub_score.data())) +
          1.0);
    *rec = basrow_score{j, static_cast<float>(f), tie, cost};
    return true;
  }
  if (transport) return false;
  return continuous_candidate(B, j, ftol, cost, rec);
}

// Candidate basic columns, ordered by fractionality, tie score and cost; a
// single objective column goes first. With the GUB row scores on, the
// fractional parts of the integer columns and the scores of the GUB rows
// are taken from the point and its reduced costs first.
int collect_candidates(basis_round &B, double ftol) {
  round_space &S = *B.S;
  const bnbdata *bnb = B.bnb;
  S.frac.assign(static_cast<size_t>(bnb->ip.nint) + 1, 0.0f);
  setup_frac_vals(B.ctx, B.x, nullptr, nullptr, S.frac.data(), S.cbas.data());
  S.gub_score.clear();
  if (bnb->gub_row_scores && bnb->relax.redcost && has_gub_rows(bnb->lp)) {
    S.gub_score.assign(static_cast<size_t>(B.m) + 1, 0.0);
    cal_gub_row_score(B.ctx, B.x, bnb->relax.redcost, S.gub_score.data());
  }
  // While one block of the search is worked on, only its columns are sources.
  const bool one_block = bnb_block_mode_active(bnb);
  int L = 0;
  for (int j = 0; j < B.n; ++j) {
    if (S.cbas[j] < 0 || B.cg->col_lb[j] == B.cg->col_ub[j]) continue;
    if (one_block && bnb->col_tree[j] != bnb->cur_tree + 1) continue;
    if (column_candidate(B, j, ftol, &S.cand[L])) ++L;
  }
  if (L > 1) std::qsort(S.cand.data(), L, sizeof(basrow_score), compare_sortar_basrow_score);
  // A single objective column goes first; the others keep their order.
  if (bnb->lp.obj_nnz == 1 && bnb->lp.obj_ind)
    for (int p = 1; p < L; ++p)
      if (S.cand[p].col == bnb->lp.obj_ind[0]) {
        const basrow_score first = S.cand[p];
        std::memmove(&S.cand[1], &S.cand[0], sizeof(basrow_score) * p);
        S.cand[0] = first;
        break;
      }
  return L;
}

// Makes a factorised optimal basis available: a re-solve under a short time
// limit (the longest relaxation solve so far plus a second, or what is left
// of the search's limit), handed to the solve as its setting; the working
// model's parameters stay as they are. With `stale` the basis at hand is
// not the point's and the re-solve runs anyway. 0 when the basis is at
// hand, 1 when the round cannot run, or 2023 on an interruption.
int ensure_basis(bnbdata *bnb, bool stale) {
  if (!stale && is_tran_ok(bnb->model)) return 0;
  ZQmodel *model = bnb->model;
  double limit = lt_get_dsec(bnb->max_lp_time) + 1;
  if (bnb->has_timlim)
    limit = std::fmin(limit, std::fmax(0.0, bnb->timlim - bnb_seconds_since(bnb->start_time)));
  lp_run_settings resolve;
  resolve.solver_timlmt = limit;
  int st = 0;
  {
    const run_settings_scope scope(model, resolve);
    bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
  }
  if (st == ZQERR_USER_INTERRUPT) return ZQERR_USER_INTERRUPT;
  if ((st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL) || !is_tran_ok(model)) return 1;
  return solution_load(&bnb->relax, bnb, 1, nullptr) ? 1 : 0;
}

// Effort bookkeeping of one round: attempts, filed terms, density.
struct round_effort {
  bool low_nested = false;  // a nested search without a level of its own
  int tries_max = 3;        // attempts before the stop tests apply
  int K = 0;                // candidate budget
  int tries = 0;            // first attempts made
  int J = 0;                // attempts that filed a cut
  long total = 0;           // terms of the rows of all first attempts
  long filed_nnz = 0;       // terms of the rows whose cuts were filed
  long nnzA = 0;            // nonzeros of the matrix
  int nnz_at_entry = 0;     // pooled basis-cut terms when the round began
  double fsrc = 0;          // fractionality of the last source
  bool dense = false;       // rows got dense: only short rows from here on
  bool bound_stop = false;  // a row bounded the single objective column below the point

  // Stop tests after list position p (only past the first attempts or in
  // a low-effort nested search); also raises the dense flag.
  bool stop(int p, int m, int basis_cut_nnz) {
    const double u = static_cast<double>(filed_nnz), v = static_cast<double>(nnzA);
    const double growth = basis_cut_nnz - nnz_at_entry;
    bool halt = false;
    if (tries > tries_max || low_nested) {
      bool growth_test = false;
      if (p > K || 3 * v < total) {
        halt = true;
      } else if (10 * u >= v && J > 5 && !low_nested &&
                 (fsrc < 0.05 || (fsrc < 0.1 && growth > v / 2 && J > 10))) {
        halt = true;
      } else if (10 * u >= v && J > 5 && fsrc < 0.2) {
        growth_test = true;
      } else {
        growth_test = (5 * u >= v && fsrc < 0.3) || 2 * u >= v;
      }
      if (!halt && growth_test && (growth > std::max(10.0 * m, v / 10) || low_nested)) halt = true;
      // The objective's one column has a bound that cuts the point off: the
      // relaxation's value moves with it, so the round's rows are stale.
      if (!halt && bound_stop) halt = true;
    }
    if (((5 * u >= v || 5 * v < total) && fsrc < 0.3) || 2 * u >= v || 2 * v < total) dense = true;
    return halt;
  }
};

// Largest number of terms a cut of this round may have (-1 none): small
// where continuous columns tied to binaries outnumber the plain binaries
// of a model with few rows per column.
int cut_size_limit(const basis_round &B) {
  const bnbdata *bnb = B.bnb;
  const int n = B.n, rows = B.m;
  if (!(rows < 10 * n + 10)) return -1;
  int S = 0, Bn = 0;
  for (int j = 0; j < n; ++j) {
    if (B.cg->ivub_link[j] > 0) ++S;
    else if (bnb->ip.intmap[j] >= 0 && B.cg->col_lb[j] == 0.0 && B.cg->col_ub[j] == 1.0) ++Bn;
  }
  if (!(Bn < 2 * S)) return -1;
  const int per = rows / (n + 1);
  return bnb->nested ? std::max(10, 5 * per) : std::max(50, 10 * per);
}

// Fractionality of a source column (folded to at most 0.5): its own value
// when it is integer-like, its implied-bound binary's otherwise.
double source_fraction(const basis_round &B, int col) {
  const bnbdata *bnb = B.bnb;
  if (bnb->ip.intmap[col] >= 0 || (bnb->lp.colflags[col] & COLF_IMPLINT))
    return folded_frac(B.x[col]);
  const int p = B.cg->ivub_link[col];
  if (p > 0 && p <= 2 * B.n) return folded_frac(link_value(B, p));
  return 0;
}

// Total length of the rows and pooled cuts behind the multipliers.
long multiplier_density(const basis_round &B, int nz) {
  long sum = 0;
  for (int t = 0; t < nz; ++t) {
    const int i = B.S->yidx[t];
    if (i < B.m) sum += B.bnb->lp.arow->starts[i + 1] - B.bnb->lp.arow->starts[i];
    else sum += B.cp->rows->starts[i - B.m + 1] - B.cp->rows->starts[i - B.m];
  }
  return std::min<long>(B.n, sum);
}

// The basic variables among the terms of a tableau row: a basic structural
// column with coefficient 1 is the row's basic variable bv unless one is
// already taken (another one counts but does not replace it); a basic
// slack takes the place of an earlier one. bv is -1 when there is none.
struct row_basics {
  int nbasic = 0;
  int bv = -1;
};

row_basics basics_of_row(const basis_round &B, int len) {
  const round_space &S = *B.S;
  row_basics r;
  for (int t = 0; t < len; ++t) {
    const int k = S.ind[t];
    if (k < B.n) {
      if (S.cbas[k] < 0) continue;
      ++r.nbasic;
      if (r.bv < 0 && std::fabs(S.a[t] - 1) <= B.bnb->zero_tol) r.bv = k;
    } else if (S.rbas[k - B.n] >= 0) {
      ++r.nbasic, r.bv = k;
    }
  }
  return r;
}

// Whether a tableau row is cut by the row families alone, without its
// Gomory cut: it has no integer-like term (an integer column, or a slack
// the integer map lists), or it has more than 99 while it is a single row
// with some fractional coefficient whose basic variable lies within 0.05
// of an integer. Coefficients count as fractional beyond the zero
// tolerance (a slack's beyond the feasibility tolerance), the basic
// column's own excepted.
bool families_only(const basis_round &B, int len, const row_basics &rb, bool two_rows) {
  const round_space &S = *B.S;
  const bnbdata *bnb = B.bnb;
  const ipdata &ip = bnb->ip;
  int nintl = 0;
  bool fractional = false;
  for (int t = 0; t < len; ++t) {
    const int k = S.ind[t];
    const double a = std::fabs(S.a[t]);
    if (k < ip.map_cap && ip.intmap[k] >= 0) ++nintl;
    if (k == rb.bv && k < B.n) continue;
    if (std::fabs(std::nearbyint(a) - a) > (k < B.n ? bnb->zero_tol : bnb->feas_tol))
      fractional = true;
  }
  if (nintl == 0) return true;
  // A basic slack's value is not read here: it counts as integral.
  const double fbv = rb.bv >= 0 && rb.bv < B.n ? folded_frac(B.x[rb.bv]) : 0.0;
  return nintl > 99 && !(fbv > 0.05 || !fractional || two_rows);
}

constexpr int kNoBounds = -2;  // bound_source: the row gives no bounds

// Which bounds a tableau row of source column col (two_rows: the sum of
// the rows of its two switch binaries, in S.ind / S.a; rb its basic
// variables) is read for: the source column when it is the row's only
// basic variable (it is left out of the activities and gets its bounds
// from the rest of the row), -1 for the whole row read as it stands, or
// kNoBounds. A source column left out has its own bounds within 1e5 and is
// not a continuous column of a long row with several terms of either sign,
// whose activities rarely bound it; a row read whole has at most 100
// terms. The sum of two rows gives none.
int bound_source(const basis_round &B, int len, int col, bool two_rows, const row_basics &rb) {
  if (two_rows) return kNoBounds;
  const round_space &S = *B.S;
  const bnbdata *bnb = B.bnb;
  const double tol = bnb->zero_tol;
  if (rb.nbasic != 1 || rb.bv != col) return len <= 100 ? -1 : kNoBounds;
  if (!(B.cg->col_lb[col] >= -1e5 && B.cg->col_ub[col] <= 1e5)) return kNoBounds;
  const bool continuous =
      bnb->ip.intmap[col] < 0 && !(bnb->lp.colflags && (bnb->lp.colflags[col] & COLF_IMPLINT));
  if (len <= 99 || !continuous) return col;
  // Positive and negative terms beside the source column (a slack by the
  // sign it enters its row with; a fixed one not at all).
  int npos = 0, nneg = 0;
  for (int t = 0; t < len && (npos < 2 || nneg < 2); ++t) {
    const int k = S.ind[t];
    const double a = S.a[t];
    if (k == col || !(std::fabs(a) > tol)) continue;
    int sign = 1;
    if (k >= B.n) {
      const int i = k - B.n;
      if (i < B.m) {
        const int type = bnb->lp.rowtype[i];
        if (type == LPD_ROW_EQ || (bnb->lp.rowflags[i] & ROWF_EQLIKE) ||
            (bnb->row_slack_ub && bnb->row_slack_ub[i] == 0.0))
          continue;
        sign = type < 0 ? -1 : 1;
      } else {
        const int c = i - B.m;
        const char sense = B.cp && c < B.cp->ncuts ? B.cp->sense[c] : 'E';
        if ((sense != 'L' && sense != 'G') || (B.cp->slackbound && B.cp->slackbound[c] == 0.0))
          continue;
        sign = sense == 'G' ? -1 : 1;
      }
    }
    (sign * a > 0 ? npos : nneg) += 1;
  }
  return npos > 1 && nneg > 1 ? kNoBounds : col;
}

// Cuts of one tableau row (or the sum of the two rows of col's switch
// binaries): bounds, implications, flow, rounded and Gomory cuts. Returns
// 1 when a cut was filed, 2 when a rounded-multiplier cut was or a cut of
// one term became a bound (either raises the candidate budget, not the
// filed attempts), 0 when none, -1 when the
// funnel refused, -2 when the row proved that the bounds hold no integer
// point.
int try_candidate(basis_round &B, round_effort &E, int col, int lim, int *last) {
  round_space &S = *B.S;
  cut_ctx *ctx = B.ctx;
  // Source: the column's own basis position, or the positions of the two
  // binaries that switch it on when both are basic.
  int sw[2] = {-1, -1}, p2 = -1;
  if (switch_pair(B, col, &sw[0], &sw[1]) && S.cbas[sw[0]] >= 0 && S.cbas[sw[1]] >= 0)
    p2 = S.cbas[sw[1]];
  const int p1 = p2 >= 0 ? S.cbas[sw[0]] : S.cbas[col];
  int nz = 0;
  if (find_Byei(ctx, p1, p2, &nz, S.yidx.data(), S.yval.data())) return 0;
  nz = filter_multipliers(B, nz);
  E.fsrc = source_fraction(B, col);
  // A row whose multipliers all went (rows the tree changed, branching
  // cuts, free rows) is an attempt that gave nothing.
  if (nz == 0) {
    ++E.tries;
    return *last = 0;
  }
  // The average density of the rows behind a row (at least 50) lets a long
  // cut of rows that are long themselves be filed: 5 times their mean
  // length over all the multipliers. A whole tableau row over rows with
  // integral slacks counts its slack terms as well.
  const auto density = [nz](long lens) {
    return static_cast<int>(std::max<long>(50, 5 * lens / nz));
  };
  const bool all_integral = integral_slacks(B, nz);
  long lens = 0;
  for (int t = 0; t < nz; ++t)
    lens += row_length(B, S.yidx[t]) + (all_integral && row_kind(B.bnb, B.cp, S.yidx[t]) != 0);
  B.row_density = density(lens);
  const bool first = nz <= lim && (nz <= 100 || ((multiplier_density(B, nz) <= 10000 ||
                                                  E.tries < 10 || E.fsrc > 0.49) && !E.dense));
  // The part of the row near the source: a second attempt after a first one
  // that filed nothing, or the only one for a short column.
  const lmat *ac = B.bnb->lp.acol;
  const int col_len = ac ? ac->starts[col + 1] - ac->starts[col] : 0;
  const bool near_ok = ac && !B.bnb->is_transport && p2 < 0 && !E.dense;
  if (!first) {
    if (!near_ok || col_len > 10) return 0;
    double nrhs = 0;
    long taken = 0;
    const int nlen = aggregate_near(B, nz, col, &nrhs, &taken);
    B.row_density = density(taken);
    E.total += nlen;
    const int r = nlen > 0 ? cut_of_row(B, nlen, nrhs, "GMRY") : 0;
    if (r < 0) return -1;
    if (r == kRowBound) return *last = 2;
    *last = r;
    if (r == 1) ++E.J, E.filed_nnz += nlen;
    return r;
  }
  ++E.tries;
  double rhs = 0;
  int len = aggregate(B, nz, &rhs);
  E.total += len;
  if (len == 0) return 0;
  // The sum of two rows is cut only while it is short.
  if (p2 >= 0 && len > 100) return 0;
  // An all-integer row with a fractional right-hand side ends the round:
  // the current bounds (the root's, or the node's) hold no integer point.
  if (proves_no_integer_point(B, len, rhs)) {
    *last = -2;
    return -2;
  }
  // The row's implied bounds; a row that cannot hold gives no cut.
  int bounds_changed = 0, own_cut = 0;
  const row_basics rb = basics_of_row(B, len);
  const int from = bound_source(B, len, col, p2 >= 0, rb);
  if (from != kNoBounds &&
      gen_new_bounds_from_basis_row(ctx, B.cg, len, S.ind.data(), S.a.data(), rhs, from, B.x,
                                    &bounds_changed, &own_cut) < 0)
    return 0;
  // An integer-like source column that is the objective's one column and
  // whose row bounds it from above below the point: the round stops at its
  // next stop test.
  const lpdata &lp = B.bnb->lp;
  if (from == col && (own_cut & 2) && lp.obj_nnz == 1 && lp.obj_ind && lp.obj_ind[0] == col &&
      (B.bnb->ip.intmap[col] >= 0 || (lp.colflags[col] & COLF_IMPLINT)))
    E.bound_stop = true;
  // A bound of the source column itself that cuts the point off ends the
  // row as a one-term cut does: result 2, one more candidate in the budget.
  if (from == col && own_cut) {
    ++E.K;
    return *last = 2;
  }
  // Another bound that cuts the point off (the loop solves again after the
  // pass) or a column the row fixed leaves the row's cuts to the next round;
  // the row counts as a good attempt.
  if (bounds_changed) {
    *last = 1;
    ++E.J;
    return 1;
  }
  kept_row K;
  keep_row(B, K, len, rhs);
  // Implications of a binary source column; a row that gave clique cuts
  // and no flow cut is done. A two-row source has no basic source column.
  const int ncl = p2 >= 0 ? 0
                          : basis_row_implications(ctx, B.cg, len, S.ind.data(), S.a.data(), rhs,
                                                   col, B.x, B.limit, B.added, B.stats,
                                                   S.gub_col.data(), S.gub_row.data());
  if (ncl < 0) return -1;
  if (p2 < 0)
    basis_partner_upper_bound(ctx, B.cg, len, S.ind.data(), S.a.data(), rhs, col, S.gub_col.data(),
                              S.gub_row.data());
  const int row_len = len;
  int filed_len = row_len;  // terms of the row whose cut was filed
  int r = flow_cut(B, len, rhs, col, p2 >= 0 ? sw : nullptr);
  if (r == 2) r = 0, len = tableau_row(B, K, nz, &rhs);  // the flow attempt took the arrays
  if (r == 0 && ncl > 0) r = 1, filed_len = 0;           // two-term cuts count no row terms
  // A row whose one basic variable is its continuous source column, tied
  // to a binary by an implied upper bound and at a 0 lower bound, is cut by
  // that bound's flow cut only (outside a nested search): no Gomory cut and
  // no row families. A row of the row families alone gets no Gomory cut.
  const bool flow_only = r == 0 && p2 < 0 && !B.bnb->nested && rb.nbasic == 1 && rb.bv == col &&
                         B.bnb->ip.intmap[col] < 0 && !(B.bnb->lp.colflags[col] & COLF_IMPLINT) &&
                         B.cg->ivub_link[col] > 0 && B.cg->ivub_link[col] <= B.n &&
                         B.cg->col_lb[col] == 0.0 && !(B.cg->col_flags[col] & 2);
  const bool no_gomory = flow_only || families_only(B, len, rb, p2 >= 0);
  // After a good rounded-multiplier candidate, and on all-integer models,
  // a row whose slacks are all integral is left to the disjunctive family
  // alone when that family is on.
  bool disjunctive_only = false;
  if (r == 0 && integral_slacks(B, nz)) {
    B.rounded_good = false;
    r = ru_rd_cut(B, nz);
    disjunctive_only = (B.rounded_good || B.bnb->pure_int) && (B.cut_level & CUT_LEVEL_DISJUNCTIVE);
  }
  if (r == 0) {
    // The rounded rows took the arrays.
    if (integral_slacks(B, nz)) len = tableau_row(B, K, nz, &rhs);
    if (!disjunctive_only && !no_gomory) r = cut_of_row(B, len, rhs, "GMRY");
  }
  if (r == 0 && B.slack_env && !flow_only) {
    len = tableau_row(B, K, nz, &rhs);  // the Gomory attempt took the arrays
    const int level = B.slack_env->cut_level;
    if (disjunctive_only) B.slack_env->cut_level = CUT_LEVEL_DISJUNCTIVE;
    r = slack_row_cut(B, len, rhs);
    B.slack_env->cut_level = level;
  }
  if (r == 0 && near_ok && E.tries < E.tries_max && row_len < 1000 && B.size_limit < 0 &&
      col_len <= 50) {
    double nrhs = 0;
    long taken = 0;
    const int nlen = aggregate_near(B, nz, col, &nrhs, &taken);
    B.row_density = density(taken);
    if (nlen > 0) r = cut_of_row(B, nlen, nrhs, "GMRY");
    filed_len = nlen;
  }
  if (r < 0) return -1;
  // A cut that kept one term went to the derived-bound list: the row is
  // done and makes room for one more candidate, as a rounded cut filed.
  if (r == kRowBound) {
    ++E.K;
    return *last = 2;
  }
  *last = r;
  if (r == 1) ++E.J, E.filed_nnz += filed_len;
  if (r == 2) ++E.K, E.filed_nnz += B.rounded_terms;
  return r;
}

// Files the round's best candidate (a weak long cut of a tableau row, or a
// rounded-multiplier cut that waited) at its end: within the size limit,
// above the minimum score, and, after one to five filed attempts, with a
// score above 0.25 (none after more); a low-effort nested search wants
// long candidates well violated.
void file_best(basis_round &B, const round_effort &E, int *last) {
  best_cut &b = B.S->best.rec;
  if (b.nnz == 0 || b.sense == 0 || (B.size_limit >= 0 && b.nnz > B.size_limit)) return;
  if (E.J >= 1 && !(E.J <= 5 && b.score > std::max(B.min_score, 0.25))) return;
  if (!(b.score > B.min_score) || *B.added >= B.limit) return;
  if (E.low_nested && b.nnz >= 100 && !(b.score > 0.5 * std::sqrt(b.nnz))) return;
  bnbdata *bnb = B.bnb;
  reduce_cuts_nnz(bnb, b.sense, &b.rhs, b.nnz, b.ind, b.val, b.score, B.x, B.cg->col_lb,
                  B.cg->col_ub, nullptr);
  if (single_term_bound(B, b.sense, b.nnz, b.ind, b.val, b.rhs)) return;
  // The candidate is filed under its own family's tag and counted there.
  const char *tag = b.tag[0] ? b.tag : "GMRY";
  const int got = bnb_add_cut(B.ctx, B.limit, b.sense, b.nnz, b.ind, b.val, bnb->zero_tol, b.rhs,
                              B.added, 0, B.cg->row_rhs, 1, tag);
  if (got != CUT_FILED) return;
  if (std::strncmp(tag, "GMRY", 4) == 0)
    ++B.stats->gomory_cuts;
  else
    agg_count_tag(B.stats, tag);
  ++*last;
}

}  // namespace

bool basis_fits_point(const bnbdata *bnb, const cutgenar *cg, const int *cbas, const int *rbas,
                      const double *x) {
  const int n = bnb->lp.n, m = bnb->lp.m;
  const double tol = std::fmax(10 * bnb->feas_tol, 1e-6);
  for (int j = 0; j < n; ++j) {
    if (cbas[j] >= 0) continue;
    const double lo = cg->col_lb[j], up = cg->col_ub[j], v = x[j];
    const bool at_lo = lo > -1e30 && std::fabs(v - lo) <= tol * (1 + std::fabs(lo));
    const bool at_up = up < 1e30 && std::fabs(v - up) <= tol * (1 + std::fabs(up));
    const bool free_at_zero = !(lo > -1e30) && !(up < 1e30) && std::fabs(v) <= tol;
    if (!at_lo && !at_up && !free_at_zero) return false;
  }
  const lmat *ar = bnb->lp.arow;
  for (int i = 0; i < m && ar; ++i) {
    const int type = bnb->lp.rowtype[i];
    if (rbas[i] >= 0 || (type != LPD_ROW_LE && type != LPD_ROW_GE && type != LPD_ROW_EQ)) continue;
    double act = 0, scale = std::fabs(cg->row_rhs[i]);
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int j = ar->indices[p];
      if (cg->col_lb[j] == cg->col_ub[j]) continue;
      act += ar->values[p] * x[j];
      scale = cut_fmax(scale, std::fabs(ar->values[p] * x[j]));
    }
    if (std::fabs(cg->row_rhs[i] - act) > tol * (1 + scale)) return false;
  }
  return true;
}

double basis_frac_tol(double int_tol) { return std::fmax(0.001, std::fmin(0.01, 100 * int_tol)); }

int find_Byei(const cut_ctx *ctx, int p1, int p2, int *count, int *rows, double *mult) {
  const bnbdata *bnb = ctx->bnb;
  int pos[2] = {p1, p2};
  double one[2] = {1.0, 1.0};
  int nin = 1;
  if (p2 >= 0) {
    nin = 2;
    pos[0] = std::min(p1, p2), pos[1] = std::max(p1, p2);
  }
  const int rc = ZQdoBTRAN(bnb->model, nin, pos, one, count, rows, mult);
  if (rc || ctx->cur_depth == 0) return rc;
  const int m = bnb->lp.m;
  const cutpool *cp = bnb->model->mip->cutpool;
  for (int t = 0; t < *count; ++t) {
    const int i = rows[t];
    if (i >= m) {
      const int k = i - m;
      if (cp && k < cp->ncuts && cp->status[k] != 0 && (cp->flags[k] & CP_FLAG_BRANCH)) mult[t] = 0;
    } else if (bnb->lp.rowflags[i] & kRowFlagTreeChanged) {
      mult[t] = 0;
    }
  }
  return 0;
}

void ru_rd_multipliers(double y, int kind, double u, double coef_tol, double *D, double *E) {
  const double N = (y < 0 ? -1 : 1) * std::trunc(std::fabs(y) + 0.5);
  const double C = y - u > N ? N + 1 : N;  // rounded up with tolerance u
  const double F = C > y + u ? C - 1 : C;  // rounded down with tolerance u
  if (kind == -1 || kind == -2) {
    // Each part stays on the valid side of a >= row: a rounding within u
    // of y would otherwise leave a tiny part of the wrong sign.
    *D = std::fmax(y - F, 0.0);
    *E = std::fmax(C - y, 0.0);
  } else if (kind == 1) {
    *D = std::fmin(y - C, 0.0);
    *E = std::fmin(F - y, 0.0);
  } else {
    *D = *E = y;
  }
  if (std::fabs(*D) < coef_tol) *D = 0.0;
  if (std::fabs(*E) < coef_tol) *E = 0.0;
}

bool basis_round_entry(cut_ctx *ctx, cutgenar *cg, int added, int *last, int control, int *rc) {
  bnbdata *bnb = ctx->bnb;
  *rc = 0;
  if (bnb->is_nlp || !bnb->lp.arow || bnb->ip.nint == 0) return false;
  const int m = bnb->lp.m;
  const double addcutper = bnb->addcutper;
  if (ctx->cur_depth == 0 && control >= 0 && 50.0 * ctx->basis_cut_count < ctx->basis_cut_nnz &&
      ctx->basis_cut_nnz > m * 2.0 * addcutper / 3)
    return false;
  if (const int r = basis_root_cleanup(ctx, cg, added, last)) {
    *rc = r > 0 ? r : 0;
    return false;
  }
  return *last >= 0;
}

double find_gub_score_col_j(const bnbdata *bnb, int j, const double *score) {
  const lpdata &lp = bnb->lp;
  double sum = 0;
  const auto add = [&](int i) {
    if (lp.rowclass[i] == RCLS_SETPACK || lp.rowclass[i] == RCLS_SETPACK_R) sum += score[i];
  };
  if (lp.acol) {
    for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p)
      if (lp.acol->values[p] != 0.0) add(lp.acol->indices[p]);
    return sum;
  }
  const ZQmodel *md = bnb->model;
  if (!md || !md->acol_beg || !md->acol_len) return 0;
  for (int p = md->acol_beg[j]; p < md->acol_beg[j] + md->acol_len[j]; ++p)
    if (md->acoef[p] != 0.0 && md->arow[p] < lp.m) add(md->arow[p]);
  return sum;
}

int new_basis_gomory_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *added, double min_score,
                          cut_buffers *, cut_stats *stats, int *last, int cut_level, int control,
                          bool entry_done) {
  bnbdata *bnb = ctx->bnb;
  *last = 0;
  if (bnb->is_nlp || !bnb->lp.arow || bnb->ip.nint == 0) return 0;
  const int n = bnb->lp.n, m = bnb->lp.m;
  int entry_rc = 0;
  if (!entry_done && !basis_round_entry(ctx, cg, *added, last, control, &entry_rc)) return entry_rc;
  // A nested search does not add to basis cuts that are already dense.
  if (bnb->nested && 100.0 * ctx->basis_cut_count < ctx->basis_cut_nnz &&
      ctx->basis_cut_nnz > m * 4.0 * bnb->addcutper / 3)
    return 0;
  if (const int rc = ensure_basis(bnb, false)) return rc == ZQERR_USER_INTERRUPT ? rc : 0;
  const cutpool *cp = bnb->model->mip->cutpool;
  const int c = cp_cuts_in_use(bnb->model) ? cp_num_cuts(bnb->model) : 0;
  const int R = m + c;
  round_space S;
  S.cbas.assign(n, -1), S.rbas.assign(std::max(m, 1) + c, -1), S.yidx.take(R + 1);
  S.yval.take(R + 1), S.slack.assign(R + 1, 0.0), S.dense.take(n + R + 1);
  S.ind.take(n + R + 1), S.list.take(n + R + 1), S.a.take(n + R + 1);
  S.find.assign(n + R + 2, 0), S.fval.assign(n + R + 2, 0.0);
  S.row_ind.take(n + R + 1), S.row_a.take(n + R + 1);
  S.ranges.take(n + R + 1), S.cut.assign(n + R + 1, 0.0), S.cut2.take(n + R + 1),
      S.work.assign(3 * (n + R) + 3, 0.0);
  S.cand.assign(n + 1, basrow_score{});
  S.rowmark.assign(R + 1, 0);
  S.gub_col.assign(n + 1, 0), S.gub_row.assign(m + 1, 0);
  S.best.ind.assign(n + 1, 0), S.best.val.assign(n + 1, 0.0);
  S.best.rec.ind = S.best.ind.data(), S.best.rec.val = S.best.val.data();
  if (ZQgetBasis(bnb->model, S.cbas.data(), S.rbas.data())) return 0;
  // The basis the model holds may be another relaxation's (a heuristic or
  // probing solve after the point's): its tableau rows are then no rows of
  // the point's vertex. The relaxation is solved again to get them; not
  // with the pooled cuts in use for the round, though, as the solve would
  // load a point longer than the relaxation record.
  if (c == 0 && !basis_fits_point(bnb, cg, S.cbas.data(), S.rbas.data(), bnb->relax.x)) {
    if (const int rc = ensure_basis(bnb, true)) return rc == ZQERR_USER_INTERRUPT ? rc : 0;
    if (ZQgetBasis(bnb->model, S.cbas.data(), S.rbas.data())) return 0;
  }
  basis_round B{ctx, bnb, cg, cp, &S, n, m, R, bnb->relax.x, limit, added, min_score, stats};
  B.size_limit = cut_size_limit(B);
  B.cut_level = cut_level;
  fill_slacks(B);
  // The row families for tableau rows that no Gomory cut settles.
  std::vector<int> sb_ind(n + R + 1, 0);
  std::vector<double> sb_val(n + R + 1, 0.0);
  best_cut slack_best{};
  slack_best.ind = sb_ind.data(), slack_best.val = sb_val.data();
  agg_env slack_env;
  agg_env_init(slack_env, ctx, cg, stats, &slack_best, B.x, bnb->cut_tol, cut_level, limit, added);
  slack_env.slack = S.slack.data();
  B.slack_env = &slack_env;
  const int L = collect_candidates(B, basis_frac_tol(bnb->inttol));
  round_effort E;
  E.low_nested = bnb->nested != 0;
  E.tries_max = E.low_nested ? 3 : (bnb->bascuts_donum > 0 ? bnb->bascuts_donum : 3);
  E.K = std::min(bnb->ip.nint / 2, n <= 2 * m ? m / 10 : (n <= 4 * m ? m / 2 : m));
  E.nnzA = bnb->lp.arow->starts[m];
  E.nnz_at_entry = ctx->basis_cut_nnz;
  const int lim = std::max(100, std::min(1000, m / 10));
  for (int p = 0; p < L && *added < limit; ++p) {
    if (p > 100 && p % 100 == 0) {
      const int t = bnb_timelapsed(bnb, 5, 0, bnb->has_timlim ? bnb->timlim : -1);
      if (t != 0) return t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
    }
    const int col = S.cand[p].col;
    // A candidate fixed by the bounds an earlier row derived is passed over.
    if (S.cbas[col] >= 0 && B.cg->col_lb[col] != B.cg->col_ub[col]) {
      const int r = try_candidate(B, E, col, lim, last);
      if (r == -2) return 0;  // a tableau row proved the bounds hold no integer point
      if (r < 0) return 0;    // the funnel refused: the cut limit is reached
    }
    if (E.stop(p, m, ctx->basis_cut_nnz)) break;
  }
  file_best(B, E, last);
  return 0;
}
