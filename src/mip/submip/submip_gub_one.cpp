// One-member set-packing neighbourhood: in every set-packing row the member
// whose literal is largest in the relaxation is fixed at literal 1, the rows
// taken by decreasing literal while the literal value given up stays small,
// and the other members of its set-packing rows at literal 0, as the rows
// imply. The neighbourhood is solved by the engine; when it holds no point
// better than the cutoff it is cut off, by a no-good over the fixings that
// were in force (the row-implied ones left out) or, when that is a single
// column, by fixing that column for good at its other value. Either is done
// only when the incumbent lies outside the neighbourhood, so every point
// better than the cutoff and the incumbent itself stay feasible. After a cut
// the relaxation is re-solved.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"
#include "mip/tree/solution.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr double kLitMin = 0.9;       // literals below this fix only while few columns are fixed
constexpr double kLitLose = 0.5;      // literal value the rule may give up in all
constexpr double kLossSlack = 1.05;   // the loss test compares with kLossSlack - kLitLose
constexpr double kMinScore = 0.1;     // least violation of the no-good at the relaxation
constexpr int kNodeLimit = 2000;      // base branch limit of the work-limited sub-MIP
constexpr int kSource = 9;            // caller code of the neighbourhood solves
constexpr int kMinTerms = 3;          // rows with fewer terms are passed over

bool setpack(const bnbdata *bnb, int r) {
  const int c = bnb->lp.rowclass[r];
  return (c == RCLS_SETPACK || c == RCLS_SETPACK_R) && bnb->lp.rowtype[r] != LPD_ROW_FREE;
}
double row_sign(const bnbdata *bnb, int r) { return bnb->lp.rowclass[r] == RCLS_SETPACK ? 1 : -1; }

// Literal of the column with coefficient a in row r at value v.
double literal(const bnbdata *bnb, int r, double a, double v) {
  return row_sign(bnb, r) * a > 0 ? v : 1 - v;
}

struct chosen_row {
  int row;
  int col;
  double lit;   // the member's literal at the relaxation
  double coef;  // its coefficient in the row
};

// The rows the rule walks: all set-packing rows, or only the equalities when
// set-packing rows and columns are a minority.
std::vector<chosen_row> choose_members(const bnbdata *bnb, int ngub_int) {
  const lmat *A = bnb->lp.arow;
  int nsp = 0, neq = 0;
  for (int r = 0; r < bnb->lp.m; ++r)
    if (setpack(bnb, r)) ++nsp, neq += bnb->lp.rowtype[r] == LPD_ROW_EQ ? 1 : 0;
  const bool all = nsp == bnb->lp.m;
  const bool eq_only = !all && 10 * nsp < 9 * bnb->lp.m && 10 * ngub_int < 9 * bnb->ip.nint;
  std::vector<chosen_row> rows;
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    if (!setpack(bnb, r) || (eq_only && bnb->lp.rowtype[r] != LPD_ROW_EQ)) continue;
    if (A->starts[r + 1] - A->starts[r] < kMinTerms) continue;
    chosen_row best{r, -1, -1, 0};
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
      const int j = A->indices[k];
      if (bnb->ip.intmap[j] < 0) continue;
      const double l = literal(bnb, r, A->values[k], bnb->relax.x[j]);
      if (l > best.lit) best = {r, j, l, A->values[k]};
    }
    const int p = best.col >= 0 ? bnb->ip.intmap[best.col] : -1;
    if (p >= 0 && bnb->ip.ilb[p] != bnb->ip.iub[p]) rows.push_back(best);
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const chosen_row &a, const chosen_row &b) { return a.lit > b.lit; });
  return rows;
}

// Fixes column j so that its literal in row r is v (0 or 1).
int literal_value(const bnbdata *bnb, int r, double a, int v) {
  return row_sign(bnb, r) * a > 0 ? v : 1 - v;
}

// Sets the other members of every set-packing row of column j (fixed at
// literal 1 there) to literal 0. False when one of them already has literal
// 1: the fixing is contradictory. *count takes the fixings made.
bool imply_row_zeros(bnbdata *bnb, int j, int *count) {
  const lmat *C = bnb->lp.acol, *A = bnb->lp.arow;
  if (!C) return true;
  const int pj = bnb->ip.intmap[j];
  for (int k = C->starts[j]; k < C->starts[j + 1]; ++k) {
    const int r = C->indices[k];
    if (r >= bnb->lp.m || !setpack(bnb, r)) continue;
    if (literal(bnb, r, C->values[k], bnb->ip.ilb[pj]) < 0.5) continue;  // j has literal 0 here
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int c = A->indices[t], p = bnb->ip.intmap[c];
      if (c == j || p < 0) continue;
      const int want = literal_value(bnb, r, A->values[t], 0);
      if (bnb->ip.ilb[p] == bnb->ip.iub[p]) {
        if (bnb->ip.ilb[p] != want) return false;
        continue;
      }
      if (want < bnb->ip.ilb[p] || want > bnb->ip.iub[p]) return false;
      fix_int_at(bnb, p, want);
      ++*count;
    }
  }
  return true;
}

// The fixing rule: the number of columns fixed (implied ones included).
int look_at_gub_eq_one(bnbdata *bnb, const saved_int_bounds &saved, int ngub_int) {
  const std::vector<chosen_row> rows = choose_members(bnb, ngub_int);
  if (rows.empty() || rows.front().lit < 1 - kLitLose) return 0;
  int nfix = 0, r = 0;
  double S = 0;
  const int nint = bnb->ip.nint;
  const bool sub = bnb->nested || bnb->sub_level > 0;
  for (const chosen_row &R : rows) {
    const double F = R.lit;
    if (F < kLitMin && ((!sub && nfix > nint / 2) || nfix > nint / 4)) break;
    if (F < 1 - kLitLose || 1 - S + r - F > kLossSlack - kLitLose) break;
    const int p = bnb->ip.intmap[R.col];
    if (bnb->ip.ilb[p] == bnb->ip.iub[p]) {
      // Fixed by an earlier row: its row-mates follow only from a literal of 1.
      if (literal(bnb, R.row, R.coef, bnb->ip.ilb[p]) > 0.5) imply_row_zeros(bnb, R.col, &nfix);
      continue;
    }
    fix_int_at(bnb, p, literal_value(bnb, R.row, R.coef, 1));
    ++nfix;
    if (!imply_row_zeros(bnb, R.col, &nfix)) {
      // Contradictory: every fixing since this one goes back.
      saved_int_bounds::restore_from(bnb, saved);
      return 0;
    }
    S += F, ++r;
    if (r - S > kLossSlack - kLitLose) break;
  }
  return nfix;
}

// The no-good over the fixings in force, as binary fixings.
std::vector<bin_fixing> fixings_in_force(bnbdata *bnb, const saved_int_bounds &saved, bool *ok) {
  const int n = bnb->lp.n;
  std::vector<int> cols(static_cast<size_t>(n) + 1);
  std::vector<double> coef(static_cast<size_t>(n) + 1);
  double rhs = 0;
  int nnz = 0;
  make_contra_cut(bnb, &rhs, bnb->ip.ilb, bnb->ip.iub, saved.lb(), saved.ub(), &nnz, coef.data(),
                  cols.data());
  std::vector<bin_fixing> fix;
  *ok = nnz > 0;
  for (int k = 0; k < nnz && *ok; ++k) {
    const int j = cols[static_cast<size_t>(k)], p = bnb->ip.intmap[j];
    if (saved.lb()[p] != 0 || saved.ub()[p] != 1) *ok = false;
    fix.push_back({j, bnb->ip.ilb[p]});
  }
  return fix;
}

// The one column of a neighbourhood solved in full goes to its other value
// for good, when the incumbent already takes that value.
bool fix_for_good(bnbdata *bnb, cut_ctx *ctx, saved_int_bounds &saved, const bin_fixing &f) {
  if (!ctx) return false;
  if (bnb->has_incumbent > 0 && bnb->inc_x && std::fabs(bnb->inc_x[f.col] - (1 - f.value)) > 0.5)
    return false;
  const int p = bnb->ip.intmap[f.col];
  const int rc = cut_apply_int_bound(ctx, f.col, f.value == 1, 1.0 - f.value, nullptr);
  if (rc != 1) return false;
  saved.keep_current(p);
  ++runs().fixed_for_good;
  return true;
}

}  // namespace

void saved_int_bounds::restore_from(bnbdata *bnb, const saved_int_bounds &saved) {
  restore_bounds(bnb, saved.lb(), saved.ub());
}

int do_gub_heu_rins_one(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, int enabled, int *err,
                        int *done) {
  if (!enabled || !bnb->relax.x || !bnb->lp.arow || !bnb->lp.rowclass || bnb->ip.nint == 0)
    return 0;
  *done = 0;
  saved_int_bounds saved(bnb);
  const int nfix = look_at_gub_eq_one(bnb, saved, setpack_int_count(bnb));
  if (nfix == 0 || 4 * nfix < bnb->ip.nint) return 0;
  bool binary_cut = false;
  const std::vector<bin_fixing> fix = fixings_in_force(bnb, saved, &binary_cut);
  const heulevel_scope level(bnb->model);
  neighbourhood_limits lim = cal_limits(bnb, nfix, 0, 1);
  lim.time_cap = lim.time_left;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  ++runs().gub_one;
  const neighbourhood_result r = solve_neighbourhood(
      bnb, x.data(), nfix, lim, saved.lb(), saved.ub(), bnb->relax.x, kNodeLimit, kSource, err);
  saved.restore();
  if (bnb_check_if_opt(bnb)) {
    *done = 2;
    return 0;
  }
  if (*err || !r.solved || !binary_cut) return 0;
  if (fix.size() == 1) {
    if (fix_for_good(bnb, ctx, saved, fix.front()) &&
        resolve_after_cut(bnb, err) == relaxation_outcome::infeasible)
      *done = 1;
    return 0;
  }
  const no_good_cut cut = make_no_good(fix);
  const double score = -no_good_slack(cut, bnb->relax.x);
  const double need = bnb->abscuttol > 0 ? bnb->abscuttol : kMinScore;
  if (score <= need) return 0;
  if (file_no_good(bnb, ctx, cut, max_cuts, ncuts) &&
      resolve_after_cut(bnb, err) == relaxation_outcome::infeasible)
    *done = 1;
  return 0;
}

}  // namespace submip
