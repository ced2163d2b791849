// FS cuts and path-implied cuts: cuts of equality rows that mix flows with
// variable upper bounds x <= u y and other columns (the FS rows the pass
// selected, flagged 0x10 in row_marks).
//
// find_pure_FS_cuts takes the equality FS rows in which one side's flows
// dominate, fewest flows first, and for each tries a path-implied cut and
// then an FS cut:
// - gen_path_implied_cut follows a path of FS rows that eliminates every
//   term standing in the way (negative coefficients, positive continuous
//   terms without a variable upper bound); when every row of the path is an
//   equality the resulting row, all of whose terms are positive, bounds each
//   of its columns from above, and those bounds go to the pass's bound list.
// - gen_FS_cut grows the row along FS rows, replacing flows that can carry
//   the whole room by their binaries (coef_red_cons_FS) and reducing it, and
//   files the best candidate (tag "FLOP").
// The aggregated row lives in agg_env (structural columns only; E.pos its
// position map); every row_used mark 2 and position is cleared on return.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf28 = 1e28;
constexpr double kFallbackViol = 5.5625e-4;  // minimum violation without an absolute tolerance
constexpr double kUrgentGap = 0.01;          // a column this far above its bound must leave
constexpr double kReduceTol = 0.01;          // closeness tolerance of the coefficient reduction
constexpr double kScoreTie = 0.01;           // row scores this close count as equal
constexpr double kStop = 0.25, kStopAfterStep = 0.1;  // good-enough scores of the best candidate
constexpr double kFlowUsed = 1e-4;           // a flow this large counts in the row choice
constexpr int kPathMax = 1000;               // rows a path or aggregation may use
constexpr int kShortRow = 3, kRaiseCap = 20;
constexpr int kLongPathRow = 50;             // a path row growing beyond counts as a step
constexpr int kManyNew = 4;
constexpr int kCofrPathMax = 50;             // longer paths give no coefficient-reduced flow cut
constexpr double kCofrSmall = 0.01;          // shares of the room and bounds the flow cut ignores
constexpr double kCofrFar = 0.9;             // a candidate flow below this share of its bound
constexpr double kCofrGain = 1e-4;           // a further flow must gain this at the point

double clamp_eF(const bnbdata *bnb) { return std::clamp(bnb->feas_tol, 1e-5, 1e-3); }
double clamp_eI(const bnbdata *bnb) { return std::clamp(bnb->inttol, 1e-6, 1e-4); }

bool has_vub(const agg_env &E, int k) { return E.cg->ivub_link[k] > 0; }

double flow_switch(const agg_env &E, int k) {
  const int n = E.ctx->bnb->lp.n, l = E.cg->ivub_link[k];
  return l <= n ? E.x[l - 1] : 1.0 - E.x[l - 1 - n];
}

bool is_eq_row(const lpdata &lp, int r) { return lp.rowtype[r] == LPD_ROW_EQ; }

int row_len(const bnbdata *bnb, int r) {
  return bnb->lp.arow->starts[r + 1] - bnb->lp.arow->starts[r];
}

double row_coef(const bnbdata *bnb, int r, int j) {
  const lmat *ar = bnb->lp.arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (ar->indices[p] == j) return ar->values[p];
  return 0;
}

// Loads row r (unfixed columns) multiplied by s into E's row with its positions.
void load_row(agg_env &E, int r, double s) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  E.nnz = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int c = ar->indices[p];
    if (E.cg->col_lb[c] == E.cg->col_ub[c]) continue;
    E.idx[E.nnz] = c, E.coef[E.nnz] = s * ar->values[p], E.pos[c] = E.nnz + 1, ++E.nnz;
  }
  E.rhs = s * E.cg->row_rhs[r];
}

void clear_row(agg_env &E) {
  const int n = E.ctx->bnb->lp.n;
  for (int p = 0; p < E.nnz; ++p)
    if (E.idx[p] < n) E.pos[E.idx[p]] = 0;
}

void clear_path(agg_env &E) {
  for (int r : E.path)
    if (E.cg->row_used[r] == 2) E.cg->row_used[r] = 0;
}

bool add_to_path(agg_env &E, int r) {
  if (static_cast<int>(E.path.size()) >= std::min(kPathMax, E.ctx->bnb->lp.m)) return false;
  E.path.push_back(r);
  if (E.cg->row_used[r] == 0) E.cg->row_used[r] = 2;
  return true;
}

// ---- FS cut -------------------------------------------------------------------------------------
struct fs_run {
  agg_env &E;
  const bnbdata *bnb;
  int n, dir, start;
  double eF, eI, minViol;
  scratch_vec<int> &L;  // pivot list: k, or ~k for a column that must leave
  int N = 0;
  int limit = 0;        // step limit
  int counted = 0, attempts = 0, naggs = 0;
  bool measured = false;
};

// Listing of column k with its current coefficient (step rule of the start).
void fs_list(fs_run &F, int k, double a) {
  if (F.N >= static_cast<int>(F.L.size())) return;
  const double o = -F.dir * a;
  const cutgenar *cg = F.E.cg;
  if (has_vub(F.E, k) && o >= 0) {
    F.L[F.N++] = k;
  } else if (cg->col_lb[k] > -kInf28 && o > 0) {
    F.L[F.N++] = F.E.x[k] - cg->col_lb[k] > kUrgentGap ? ~k : k;
  }
}

int live_flows(const fs_run &F) {
  int live = 0;
  for (int t = 0; t < F.N; ++t) {
    const int k = F.L[t];
    if (k >= 0 && has_vub(F.E, k) && F.E.pos[k] > 0 && F.E.coef[F.E.pos[k] - 1] != 0 &&
        F.E.x[k] > F.eF)
      ++live;
  }
  return live;
}

// Drops list entries whose column left the row.
void fs_drop_gone(fs_run &F) {
  agg_env &E = F.E;
  int w = 0;
  for (int t = 0; t < F.N; ++t) {
    const int k = F.L[t] < 0 ? ~F.L[t] : F.L[t];
    const int p = E.pos[k];
    if (p > 0 && E.coef[p - 1] == 0) E.pos[k] = -p;
    if (E.pos[k] > 0) F.L[w++] = F.L[t];
  }
  F.N = w;
}

double fs_measure(const fs_run &F) {
  const agg_env &E = F.E;
  double out = 0;
  zqcoff3(E.nnz, F.dir, E.coef.data(), E.x, nullptr, E.cg->col_lb, E.rhs, E.cg->col_ub,
          E.idx.data(), &out, 1, 0, F.bnb);
  return out;
}

// Offers E's row; true when the best candidate is good enough to stop.
bool fs_offer(fs_run &F, double score) {
  agg_env &E = F.E;
  best_cut *b = E.best;
  if (compare_best_cut(b, F.dir, E.nnz, E.idx.data(), E.coef.data(), "FLOP", E.rhs, score,
                       F.minViol, F.bnb->zero_tol, F.bnb->inttol, E.cg->col_lb, E.cg->col_ub, E.x,
                       nullptr, F.n, 1, E.ctx) &&
      bnb_improve_cut(b->nnz, b->val, E.x, nullptr, nullptr, &b->rhs, F.bnb->cut_tol, b->ind,
                      b->sense, b->tag, E.ctx, E.cg, 0))
    zqcoff3(b->nnz, b->sense, b->val, E.x, nullptr, E.cg->col_lb, b->rhs, E.cg->col_ub, b->ind,
            &b->score, 1, 0, F.bnb);
  return b->sense != 0 && (b->score > kStop || (F.naggs > 0 && b->score > kStopAfterStep));
}

// The flow substitution of step 4.1: -1 stop, 0 go on, 1 stop before any step.
int fs_substitute(fs_run &F) {
  agg_env &E = F.E;
  const int r = coef_red_cons_FS(E, &E.nnz, E.idx.data(), F.dir, F.eF, 0, 10 * F.eF,
                                 E.coef.data(), &E.rhs, 1);
  if (r == 0) return F.naggs == 0 ? 1 : 0;
  fs_drop_gone(F);
  const double s = fs_measure(F);
  if (s > F.eF) F.measured = true;
  if (s > F.eF && s > F.minViol && fs_offer(F, s)) return -1;
  return 0;
}

// The two coefficient reductions of step 4.2; true stops the aggregation.
bool fs_reduce(fs_run &F) {
  agg_env &E = F.E;
  for (int mode : {2, 0}) {
    int dropped = 0;
    int got =
        coef_red_cons(F.bnb, E.cg->col_lb, E.cg->col_ub, E.x, nullptr, E.nnz, F.dir, kReduceTol,
                      E.idx.data(), E.coef.data(), &E.rhs, nullptr, &dropped, mode);
    int total_dropped = dropped;
    if (got && dropped) {
      int d2 = 0;
      got += coef_red_cons(F.bnb, E.cg->col_lb, E.cg->col_ub, E.x, nullptr, E.nnz, F.dir,
                           kReduceTol, E.idx.data(), E.coef.data(), &E.rhs, nullptr, &d2, mode);
      total_dropped += d2;
    }
    const bool success = got != 0 && (mode == 0 || got - total_dropped > total_dropped);
    if (!success) continue;
    const double s = fs_measure(F);
    if (s > F.bnb->feas_tol) F.measured = true;
    if (s > F.bnb->feas_tol && s > F.minViol && fs_offer(F, s)) return true;
    fs_drop_gone(F);
  }
  return false;
}

// Row choice of step 4.5: true when (e, r) replaces the best so far.
bool fs_better(const fs_eval &e, const fs_eval &b) {
  if (b.kFlow == 0 && b.kFrac == 0) return true;
  if (b.kFlow > 0)
    return e.kFlow > 0 && (e.score < b.score - kScoreTie ||
                           (b.ySum > e.ySum && e.score <= b.score + kScoreTie));
  return false;  // a best without flows but with fractional columns stays
}

bool fs_better_no_flow(const fs_eval &e, const fs_eval &b) {
  return e.kFlow == 0 && b.kFrac == 0 && b.kFlow == 0 ? e.score < b.score : false;
}

int fs_choose_row(fs_run &F, int j, double c) {
  agg_env &E = F.E;
  const lmat *ac = F.bnb->lp.acol;
  int best = -1;
  fs_eval be{};
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int r = ac->indices[q];
    const double arj = ac->values[q];
    if (!fs_row_admissible(E, r, j, c, arj, F.dir, F.start)) continue;
    fs_eval e;
    if (!check_agg_row_FS(E, r, F.dir, c / arj, F.eF, F.eI, j, &e)) continue;
    if (best < 0 || fs_better(e, be) || fs_better_no_flow(e, be)) best = r, be = e;
  }
  return best;
}

// Adds the chosen row for pivot j and relists the columns it touched.
void fs_eliminate(fs_run &F, int r, int j, double c) {
  agg_env &E = F.E;
  const int len = row_len(F.bnb, r);
  if ((len <= kShortRow && F.limit < kRaiseCap) || len == 2) ++F.limit;
  const double q = row_coef(F.bnb, r, j);
  const int before = E.nnz;
  std::vector<double> old(E.nnz);
  for (int p = 0; p < E.nnz; ++p) old[p] = E.coef[p];
  const int added = fs_add_row(E, r, j, c / q);
  ++F.naggs;
  // Present columns whose sign changed leave the list and are listed again.
  for (int p = 0; p < E.nnz; ++p) {
    const int k = E.idx[p];
    const bool fresh = p >= before;
    const bool flipped = !fresh && old[p] != 0 && (old[p] > 0) != (E.coef[p] > 0);
    if (!fresh && !flipped && E.coef[p] != 0) continue;
    if (!fresh)
      for (int t = 0; t < F.N; ++t)
        if (F.L[t] == k || F.L[t] == ~k) F.L[t] = F.L[--F.N], --t;
    const bool bin = F.bnb->ip.intmap[k] >= 0 && E.cg->col_lb[k] == 0 && E.cg->col_ub[k] == 1;
    if (E.coef[p] != 0 && !bin) fs_list(F, k, E.coef[p]);
  }
  if (added > 0 && !F.measured) ++F.counted;
}

// One pivot attempt; false ends the aggregation.
bool fs_pivot(fs_run &F) {
  agg_env &E = F.E;
  const int t = find_j_pivot3(E, 0, F.N, F.L.data());
  if (t < 0) return false;
  ++F.attempts;
  const int j = F.L[t] < 0 ? ~F.L[t] : F.L[t];
  F.L[t] = F.L[--F.N];
  const double c = E.coef[E.pos[j] - 1];
  if (!(std::fabs(c) > F.bnb->zero_tol) || std::fabs(c) >= kBig) return true;
  const int r = fs_choose_row(F, j, c);
  if (r < 0) return true;
  // A work row without room for the row's columns ends the aggregation, as
  // a full aggregation list does.
  if (!fs_row_fits(E, r, j) || !add_to_path(E, r)) return false;
  fs_eliminate(F, r, j, c);
  return true;
}

int fs_file(fs_run &F) {
  agg_env &E = F.E;
  const best_cut *b = E.best;
  clear_row(E);
  int result = 0;
  if (b->sense != 0 && b->score > F.minViol &&
      do_addcut(E, b->sense, b->nnz, b->ind, b->val, b->rhs, b->tag) == CUT_FILED)
    result = 2;
  clear_path(E);
  return result;
}

}  // namespace

int gen_FS_cut(agg_env &E, int dir, int start, int step) {
  const bnbdata *bnb = E.ctx->bnb;
  E.path.clear();
  E.best->sense = 0, E.best->nnz = 0, E.best->score = 0;
  if (std::fabs(E.rhs) >= kBig) return 0;
  fs_run F{E, bnb, bnb->lp.n, dir < 0 ? -1 : 1, start, clamp_eF(bnb), clamp_eI(bnb),
           bnb->abscuttol > 0 ? bnb->abscuttol : kFallbackViol, E.flow.agg_list};
  F.limit = step < 0 ? 12 : 2 * step;
  add_to_path(E, start);
  for (int p = 0; p < E.nnz; ++p)
    if (E.coef[p] != 0) fs_list(F, E.idx[p], E.coef[p]);
  const int live = live_flows(F);
  if (live == 0 || live == F.N) {
    clear_row(E), clear_path(E);
    return 0;
  }
  while (F.counted < F.limit && F.attempts < F.counted + 2 * F.limit) {
    if (live_flows(F) > 0) {
      const int s = fs_substitute(F);
      if (s != 0) break;
    }
    if (fs_reduce(F) || !fs_pivot(F)) break;
  }
  return fs_file(F);
}

// ---- Path-implied cut ---------------------------------------------------------------------------
namespace {

struct path_run {
  agg_env &E;
  const bnbdata *bnb;
  int n, start;
  double eF, eI;
  bool all_eq;
  int limit;
  std::vector<int> failed;  // columns no row could eliminate
};

// A term that stands in the way of the path's end.
bool in_the_way(const path_run &P, int k, double a) {
  if (a == 0 || P.E.cg->col_lb[k] == P.E.cg->col_ub[k]) return false;
  return a < 0 || !has_vub(P.E, k);
}

// Next term to eliminate (in row order, skipping failed ones); -1 none.
int next_in_the_way(const path_run &P) {
  const agg_env &E = P.E;
  for (int p = 0; p < E.nnz; ++p) {
    const int k = E.idx[p];
    if (!in_the_way(P, k, E.coef[p])) continue;
    if (std::find(P.failed.begin(), P.failed.end(), k) != P.failed.end()) continue;
    return p;
  }
  return -1;
}

int path_choose_row(path_run &P, int j, double c) {
  agg_env &E = P.E;
  const lpdata &lp = P.bnb->lp;
  const lmat *ac = lp.acol;
  int best = -1, shortest = 0;
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int r = ac->indices[q];
    const double arj = ac->values[q];
    if (!fs_row_admissible(E, r, j, c, arj, 1, P.start)) continue;
    fs_eval e;
    if (!check_agg_row_FS(E, r, 1, c / arj, P.eF, P.eI, j, &e) || e.kDrop != 0) continue;
    const int len = row_len(P.bnb, r);
    bool take = best < 0;
    if (!take && is_eq_row(lp, r) && !is_eq_row(lp, best)) take = true;
    else if (!take && std::abs(lp.rowtype[r]) == std::abs(lp.rowtype[best]) && len < shortest)
      take = true;
    if (!take) continue;
    best = r;
    shortest = shortest == 0 ? len : std::min(shortest, len);
  }
  return best;
}

// Builds the path; false when a full path list ended it.
void build_path(path_run &P) {
  agg_env &E = P.E;
  int counted = 0;
  for (;;) {
    if (counted >= P.limit) return;
    const int p = next_in_the_way(P);
    if (p < 0) return;
    const int j = E.idx[p];
    const double c = E.coef[p];
    if (!(std::fabs(c) > P.bnb->zero_tol) || std::fabs(c) >= kBig) {
      P.failed.push_back(j);
      continue;
    }
    const int r = path_choose_row(P, j, c);
    if (r < 0) {
      P.failed.push_back(j);
      continue;
    }
    if (!fs_row_fits(E, r, j) || !add_to_path(E, r)) return;
    if (!is_eq_row(P.bnb->lp, r)) P.all_eq = false;
    const int len = row_len(P.bnb, r);
    if ((len <= kShortRow && P.limit < kRaiseCap) || len == 2) ++P.limit;
    const int added = fs_add_row(E, r, j, c / row_coef(P.bnb, r, j));
    if (added > kManyNew || E.nnz > kLongPathRow) ++counted;
  }
}

// A term the path could not clear: negative, or positive continuous without a flow bound.
bool bad_term(const path_run &P, int k, double a) {
  if (a < 0) return true;
  const bnbdata *bnb = P.bnb;
  const bool continuous = bnb->ip.intmap[k] < 0 && !(bnb->lp.colflags[k] & COLF_IMPLINT);
  return a > 0 && continuous && !has_vub(P.E, k);
}

// Upper bounds the all-positive row implies for each of its columns.
void implied_bounds(path_run &P) {
  agg_env &E = P.E;
  const cutgenar *cg = E.cg;
  double a6 = E.rhs;
  for (int p = 0; p < E.nnz; ++p) {
    if (E.coef[p] == 0) continue;
    const double lb = cg->col_lb[E.idx[p]];
    if (lb <= -kInf28) return;  // no finite least activity
    if (lb != 0) a6 -= E.coef[p] * lb;
  }
  for (int p = 0; p < E.nnz; ++p) {
    const double a = E.coef[p];
    if (a == 0) continue;
    const int k = E.idx[p];
    const double lb = cg->col_lb[k], ub = cg->col_ub[k];
    const double range = ub >= 1e30 ? 1e30 : ub - lb;
    double b = a6 / a;
    if (!(range - (std::fabs(range) + 1) * 1e-6 > b)) continue;
    if (P.bnb->ip.intmap[k] >= 0 || (P.bnb->lp.colflags[k] & COLF_IMPLINT))
      b = std::trunc(b + 0.5);
    bnb_insert_new_bound_ctr(E.cg, 1, k, E.ctx, lb + b);
  }
}

// ---- Coefficient-reduced flow cut of the path's row ----------------------------------------
// The row of an all-equality path holds positive terms only. For a flow c
// (x_c <= u z) the other terms are read shifted to their bounds (at the
// upper bound, complemented) or replaced through another path row, until
// the row reads  sum s_k v_k = X  over variables v_k >= 0. Then with F the
// flows kept (lower bound 0, x <= u y) the row gives
//   sum_F a x - X sum_F y + sum_(s < 0) s v <= 0
// (all switches off: the flows are 0 and the rest is never positive; one
// on: the row itself caps them at X), filed as "COFR" when the point
// violates it.
struct cofr_row {
  std::vector<double> a;   // [n] coefficients
  std::vector<char> comp;  // [n] the column is read as ub - x
  std::vector<int> cols;   // columns with a coefficient
  double P = 0;            // right-hand side over the shifted variables
};

void cofr_load(const path_run &Pr, cofr_row &R) {
  const agg_env &E = Pr.E;
  R.a.assign(Pr.n, 0.0), R.comp.assign(Pr.n, 0), R.cols.clear();
  R.P = E.rhs;
  for (int p = 0; p < E.nnz; ++p) {
    if (E.coef[p] == 0) continue;
    const int k = E.idx[p];
    if (R.a[k] == 0) R.cols.push_back(k);
    R.a[k] += E.coef[p];
    if (E.cg->col_lb[k] != 0) R.P -= E.coef[p] * E.cg->col_lb[k];
  }
}

// Replaces term k through a path row that holds it; true when one was used.
bool cofr_replace(const path_run &Pr, cofr_row &R, int k, int cand, double z,
                  std::vector<char> &row_used_here) {
  const agg_env &E = Pr.E;
  const bnbdata *bnb = Pr.bnb;
  const lmat *ac = bnb->lp.acol, *ar = bnb->lp.arow;
  const cutgenar *cg = E.cg;
  for (int q = ac->starts[k]; q < ac->starts[k + 1]; ++q) {
    const int r = ac->indices[q];
    const auto it = std::find(E.path.begin(), E.path.end(), r);
    if (it == E.path.end() || row_used_here[it - E.path.begin()]) continue;
    const double V = R.a[k] / ac->values[q];
    const double rr = cg->row_rhs[r];
    if (!(V * rr > kCofrSmall) || !(R.P - V * rr > kCofrSmall)) continue;
    bool ok = true;
    double shifted = rr, loss = 0;
    for (int p = ar->starts[r]; p < ar->starts[r + 1] && ok; ++p) {
      const int j = ar->indices[p];
      if (cg->col_lb[j] == cg->col_ub[j]) continue;
      ok = !R.comp[j] && j != cand;
      shifted -= ar->values[p] * cg->col_lb[j];
      const double va = V * ar->values[p];
      const double m = std::fmin(va, va - R.a[j]);
      if (m > 0) loss += (E.x[j] - cg->col_lb[j]) * m;
    }
    if (!ok || !(V * shifted * z - loss > kCofrSmall)) continue;
    for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
      const int j = ar->indices[p];
      if (cg->col_lb[j] == cg->col_ub[j]) continue;
      if (R.a[j] == 0) R.cols.push_back(j);
      R.a[j] -= V * ar->values[p];
    }
    R.a[k] = 0;
    R.P -= V * shifted;
    row_used_here[it - E.path.begin()] = 1;
    return true;
  }
  return false;
}

// Switch of flow column k (x <= u y with y binary, bound not stored apart): its
// binary, and whether it switches through 1 - y; -1 none.
int flow_binary(const agg_env &E, int k, bool *cmp) {
  const int n = E.ctx->bnb->lp.n, l = E.cg->ivub_link[k];
  if (l <= 0 || (E.cg->col_flags[k] & 2) || E.cg->col_lb[k] != 0) return -1;
  const int b = l <= n ? l - 1 : l - 1 - n;
  if (E.cg->col_lb[b] != 0 || E.cg->col_ub[b] != 1 || E.ctx->bnb->ip.intmap[b] < 0) return -1;
  *cmp = l > n;
  return b;
}

// The cut for candidate flow c on the substituted row; 1 filed, -1 refused, 0 none.
int cofr_file(const path_run &Pr, const cofr_row &R, int c, double minviol) {
  agg_env &E = Pr.E;
  const cutgenar *cg = E.cg;
  const double X = R.P;
  if (!(X > 0)) return 0;
  std::vector<int> ind, bins;
  std::vector<double> val;
  double rhs = 0, W = 0;
  auto add_flow = [&](int k, int b, bool cmp) {
    ind.push_back(k), val.push_back(R.a[k]);
    bins.push_back(b);
    ind.push_back(b), val.push_back(cmp ? X : -X);
    if (cmp) rhs += X;
  };
  bool cmp = false;
  const int bc = flow_binary(E, c, &cmp);
  if (bc < 0) return 0;
  W = R.a[c] * E.x[c] - flow_switch(E, c) * X;
  add_flow(c, bc, cmp);
  for (int k : R.cols) {
    const double a = R.a[k];
    if (k == c || std::fabs(a) <= Pr.bnb->zero_tol) continue;
    const double lb = cg->col_lb[k], ub = cg->col_ub[k];
    const double s = R.comp[k] ? -a : a;
    const double v = R.comp[k] ? ub - E.x[k] : E.x[k] - lb;
    if (s < 0) {
      W += s * v;
      ind.push_back(k), val.push_back(a);
      rhs += R.comp[k] ? a * ub : a * lb;
      continue;
    }
    bool kc = false;
    const int b = R.comp[k] ? -1 : flow_binary(E, k, &kc);
    if (b < 0 || std::find(bins.begin(), bins.end(), b) != bins.end()) continue;
    const double gain = a * E.x[k] - flow_switch(E, k) * X;
    if (!(gain > kCofrGain)) continue;
    W += gain;
    add_flow(k, b, kc);
  }
  if (!(W > minviol)) return 0;
  const int got =
      do_addcut(E, 1, static_cast<int>(ind.size()), ind.data(), val.data(), rhs, "COFR");
  return got == CUT_FILED ? 1 : (got == CUT_REFUSED ? -1 : 0);
}

// The binary cover of the aggregated row: its flows must carry what the
// row asks, so enough of their binaries must be on. The path subtracts each
// inequality with the multiplier sign that keeps the sum a valid upper
// limit, so a path with an inequality gives a less-or-equal row, one of
// equalities only an equality. 2 when cuts were filed, else 0.
int path_cover_cut(path_run &Pr, double minviol) {
  agg_env &E = Pr.E;
  if (!(E.cut_level & CUT_LEVEL_FLOW_COVER)) return 0;
  std::vector<int> ind;
  std::vector<double> val;
  for (int p = 0; p < E.nnz; ++p)
    if (E.coef[p] != 0) ind.push_back(E.idx[p]), val.push_back(E.coef[p]);
  if (ind.empty()) return 0;
  const int got = check_bcover_row(E.ctx, E.cg, E.x, E.limit, E.counter,
                                   static_cast<int>(ind.size()), E.rhs, std::min(minviol, 0.1),
                                   ind.data(), val.data(), 1,
                                   Pr.all_eq ? LPD_ROW_EQ : LPD_ROW_LE);
  if (got <= 0) return 0;
  if (E.stats) E.stats->coef_cuts += got;
  return 2;
}

int cofr_cut(path_run &Pr, double minviol) {
  agg_env &E = Pr.E;
  const cutgenar *cg = E.cg;
  const double rhs = E.rhs;
  std::vector<std::pair<double, int>> cand;
  for (int p = 0; p < E.nnz; ++p) {
    const int k = E.idx[p];
    bool cmp = false;
    if (E.coef[p] == 0 || flow_binary(E, k, &cmp) < 0) continue;
    const double x = E.x[k], ub = cg->col_ub[k], z = flow_switch(E, k);
    if (x > kCofrSmall * rhs && x < kCofrFar * ub && z < kCofrFar && 2 * x > ub * z)
      cand.emplace_back(z, k);
  }
  std::sort(cand.begin(), cand.end());
  cofr_row R;
  for (const auto &cz : cand) {
    const int c = cz.second;
    const double z = cz.first;
    cofr_load(Pr, R);
    std::vector<char> used_here(E.path.size(), 0);
    const std::vector<int> original = R.cols;
    int replaced = 0;
    for (int k : original) {
      if (k == c || R.a[k] == 0 || cg->col_lb[k] != 0) continue;
      const double x = E.x[k];
      if (x <= kCofrSmall * R.P) continue;
      if (x > cg->col_ub[k] - kCofrSmall) {
        R.comp[k] = 1, R.P -= R.a[k] * cg->col_ub[k];
        continue;
      }
      replaced += cofr_replace(Pr, R, k, c, z, used_here);
    }
    if (replaced == 0) continue;
    const int got = cofr_file(Pr, R, c, minviol);
    if (got != 0) return got > 0 ? 1 : 0;
  }
  return 0;
}

}  // namespace

int gen_path_implied_cut(agg_env &E, int dircode, int start, double minviol, int step,
                         std::vector<char> &tried) {
  const bnbdata *bnb = E.ctx->bnb;
  if (bnb->abscuttol > 0) minviol = bnb->abscuttol;
  int result = 0;
  E.path.clear();
  if (std::fabs(E.rhs) >= kBig) return 0;
  if (dircode == 1) {
    for (int p = 0; p < E.nnz; ++p) E.coef[p] = -E.coef[p];
    E.rhs = -E.rhs;
  }
  path_run P{E, bnb, bnb->lp.n, start, clamp_eF(bnb), clamp_eI(bnb), is_eq_row(bnb->lp, start),
             step < 0 ? 12 : 2 * step, {}};
  add_to_path(E, start);
  if (next_in_the_way(P) >= 0) {
    build_path(P);
    for (int p = 0; p < E.nnz; ++p)
      if (std::fabs(E.coef[p]) < bnb->zero_tol) E.coef[p] = 0;
    bool bad = false;
    for (int p = 0; p < E.nnz && !bad; ++p)
      bad = E.coef[p] != 0 && bad_term(P, E.idx[p], E.coef[p]);
    if (!bad && E.path.size() > 1) {
      if (P.all_eq) implied_bounds(P);
      result = path_cover_cut(P, minviol);
      if (result == 0 && P.all_eq && static_cast<int>(E.path.size()) <= kCofrPathMax)
        result = cofr_cut(P, minviol);
    }
  }
  clear_row(E);
  for (int r : E.path) tried[r] = 1;
  clear_path(E);
  return result;
}

// ---- The FS family ------------------------------------------------------------------------------
namespace {

struct fs_candidate {
  int row;
  int orient;  // -1: positive flows supply (the row is negated), +1: negative ones
  int nflows;  // flows on the chosen side
  double key;  // their switch values, summed
};

// Classifies equality FS row r; false when it is no candidate.
bool classify_fs_row(const agg_env &E, int r, fs_candidate *c) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  int npos = 0, nneg = 0, nonpos = 0, pos = 0;
  double ypos = 0, yneg = 0, xpos = 0, xneg = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    const double a = ar->values[p];
    if (E.cg->col_lb[k] == E.cg->col_ub[k] || m_b_get_acol_nnzj2(bnb, k) <= 1) continue;
    if (has_vub(E, k) && E.x[k] > kFlowUsed) {
      const double y = flow_switch(E, k);
      if (a > 0) ++npos, ypos += y, xpos += E.x[k];
      else ++nneg, yneg += y, xneg += E.x[k];
      continue;
    }
    if (a > 0) ++pos;
    else ++nonpos;
  }
  if (npos > 0 && (nneg == 0 || xpos > xneg) && (nneg > 0 || nonpos > 0)) {
    *c = {r, -1, npos, ypos};
    return true;
  }
  if (nneg > 0 && (npos == 0 || xpos < xneg) && pos + npos > 0) {
    *c = {r, 1, nneg, yneg};
    return true;
  }
  return false;
}

// A filed disaggregation cut of a column the point violates, on a consuming term.
bool violated_filed_vub(const agg_env &E, int r, int orient) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    if (!vub_cut_filed(E.ctx, k) || !(orient * ar->values[p] < 0) || !has_vub(E, k))
      continue;
    const double u = E.cg->col_ub[k];
    if (E.x[k] - u * flow_switch(E, k) > (u + 1) * bnb->cut_tol) return true;
  }
  return false;
}

}  // namespace

int find_pure_FS_cuts(agg_env &E, double path_viol, int step) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  cutgenar *cg = E.cg;
  if (cg->fs_row_count < 2 || !cg->fs_rows || !lp.arow || !lp.acol) return 0;
  flow_agg_size(E);
  std::vector<fs_candidate> cands;
  for (int t = 0; t < cg->fs_row_count; ++t) {
    const int r = cg->fs_rows[t];
    fs_candidate c;
    if (r >= 0 && r < lp.m && is_eq_row(lp, r) && classify_fs_row(E, r, &c)) cands.push_back(c);
  }
  std::sort(cands.begin(), cands.end(), [](const fs_candidate &a, const fs_candidate &b) {
    return a.nflows != b.nflows ? a.nflows < b.nflows : a.key < b.key;
  });
  std::vector<char> tried(lp.m, 0);
  const double pviol = bnb->abscuttol > 0 ? bnb->abscuttol : path_viol;
  int found = 0;
  for (const fs_candidate &c : cands) {
    if (violated_filed_vub(E, c.row, c.orient)) continue;
    if (E.limit - *E.counter <= 0) break;
    if (!tried[c.row]) {
      tried[c.row] = 1;
      load_row(E, c.row, c.orient);
      if (gen_path_implied_cut(E, 1, c.row, pviol, step, tried) > 0) {
        ++found;
        continue;
      }
    }
    load_row(E, c.row, c.orient);
    // The rows of a filed FS cut stay open for the rest of the call: marked
    // done, the mixed-row family that follows would pass over them and
    // their flow covers (pp08aCUTS took 2313 nodes instead of 354).
    if (gen_FS_cut(E, 1, c.row, step) == 2) ++found;
  }
  assert(agg_marks_clear(E));
  return found;
}
