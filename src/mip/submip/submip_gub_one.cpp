// One-member set-packing neighbourhood: in every set-packing row the member
// whose literal is largest in the relaxation is fixed at literal 1, the rows
// taken by decreasing literal while the literal value given up stays small,
// and the other members of its set-packing rows at literal 0, as the rows
// imply (each fixing followed through its rows and the conflict graph). The
// neighbourhood is solved by the engine; after an improvement the
// incumbent's own one-member neighbourhood is solved as well and, after a
// second improvement, the fixings of both on which the relaxation still
// agrees. When the neighbourhood to be cut off holds no point
// better than the cutoff it is cut off, by a no-good over the fixings that
// were in force (the row-implied ones left out) or, when that is a single
// column, by fixing that column for good at its other value. Either is done
// only when the incumbent lies outside the neighbourhood, so every point
// better than the cutoff and the incumbent itself stay feasible. After a cut
// the relaxation is re-solved; a new incumbent goes to the rounding
// heuristics at the end.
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
constexpr int kSecondMin = 10;        // the incumbent's neighbourhood needs more fixings than this
constexpr double kImprovedRel = 1e-6; // relative fall of the cutoff that counts as an improvement
constexpr double kCutImprovedRel = 1e-5;  // the same fall, for the probing after the no-good
constexpr double kAgreeTol = 1e-5;  // a relaxation value this close to a fixed bound agrees with it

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
std::vector<chosen_row> choose_members(const bnbdata *bnb, int ngub_int, bool *all_rows) {
  const lmat *A = bnb->lp.arow;
  int nsp = 0, neq = 0;
  for (int r = 0; r < bnb->lp.m; ++r)
    if (setpack(bnb, r)) ++nsp, neq += bnb->lp.rowtype[r] == LPD_ROW_EQ ? 1 : 0;
  const bool all = nsp == bnb->lp.m;
  *all_rows = all;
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

// The fixing list and the propagation queue of one run of the rule.
struct rule_state {
  const saved_int_bounds &saved;
  std::vector<int> queue;
  std::vector<int> list;  // the chosen members fixed at literal 1 (c: upper bound, ~c: lower bound)
  int nfix = 0;           // columns fixed, implied ones included
};

// A member already fixed at literal 1 by an earlier row: the other free
// members of this row go to literal 0, each followed through its rows.
void zero_row_mates(bnbdata *bnb, const chosen_row &R, rule_state &S) {
  const lmat *A = bnb->lp.arow;
  for (int t = A->starts[R.row]; t < A->starts[R.row + 1]; ++t) {
    const int c = A->indices[t], p = bnb->ip.intmap[c];
    if (c == R.col || p < 0 || bnb->ip.ilb[p] == bnb->ip.iub[p]) continue;
    fix_int_at(bnb, p, literal_value(bnb, R.row, A->values[t], 0));
    S.nfix += 1 + imply_bound_tight(bnb, c, S.saved.lb(), S.saved.ub(), S.queue.data());
  }
}

// Fixes the chosen member at literal 1 and follows it. False when that
// proved infeasible: the member and what its packing rows forced go back.
bool fix_member(bnbdata *bnb, const chosen_row &R, rule_state &S) {
  const int p = bnb->ip.intmap[R.col];
  const int v = literal_value(bnb, R.row, R.coef, 1);
  S.list.push_back(v == 1 ? R.col : ~R.col);
  ++S.nfix;
  fix_int_at(bnb, p, v);
  const int implied = imply_bound_tight(bnb, R.col, S.saved.lb(), S.saved.ub(), S.queue.data());
  if (implied >= 0) {
    S.nfix += implied;
    return true;
  }
  give_back_saved(bnb, p, v, S.saved.lb(), S.saved.ub());
  return false;
}

// The fixing rule: fills S with the fixings made.
void look_at_gub_eq_one(bnbdata *bnb, rule_state &S, int ngub_int) {
  bool all_rows = false;
  const std::vector<chosen_row> rows = choose_members(bnb, ngub_int, &all_rows);
  if (rows.empty() || rows.front().lit < 1 - kLitLose) return;
  int r = 0;
  double S_lit = 0;
  const int nint = bnb->ip.nint;
  const bool sub = bnb->nested || bnb->sub_level > 0;
  for (const chosen_row &R : rows) {
    const double F = R.lit;
    if (static_cast<int>(S.list.size()) >= nint) return;
    if (F < kLitMin && ((!sub && S.nfix > nint / 2) || S.nfix > nint / 4)) return;
    // A model of set-packing rows only stops fixing weak members earlier.
    if (all_rows && F < kLitMin && S.nfix > nint / 10) return;
    if (F < 1 - kLitLose || 1 - S_lit + r - F > kLossSlack - kLitLose) return;
    const int p = bnb->ip.intmap[R.col];
    if (bnb->ip.ilb[p] == bnb->ip.iub[p]) {
      // Fixed by an earlier row: its row-mates follow only from a literal of 1.
      if (literal(bnb, R.row, R.coef, bnb->ip.ilb[p]) > 0.5) zero_row_mates(bnb, R, S);
      continue;
    }
    if (!fix_member(bnb, R, S)) return;
    S_lit += F, ++r;
    if (r - S_lit > kLossSlack - kLitLose) return;
  }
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

// One neighbourhood solve with the fixings that were in force for it.
struct one_solve {
  neighbourhood_result r;
  std::vector<bin_fixing> fix;  // the fixings in force, as binary fixings
  bool binary_cut = false;      // they can be cut off by a no-good over binaries
};

one_solve solve_fixed(bnbdata *bnb, const saved_int_bounds &saved, int nfix, int *err) {
  one_solve out;
  out.fix = fixings_in_force(bnb, saved, &out.binary_cut);
  neighbourhood_limits lim = cal_limits(bnb, nfix, 0, 1);
  lim.time_cap = lim.time_left;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  ++runs().gub_one;
  out.r = solve_neighbourhood(bnb, x.data(), nfix, lim, saved.lb(), saved.ub(), bnb->relax.x,
                              kNodeLimit, kSource, err);
  return out;
}

// Whether the cutoff fell clearly below c0.
bool improved_since(const bnbdata *bnb, double c0) {
  return bnb->cutoff < c0 - (std::fabs(c0) + 1) * kImprovedRel && bnb->has_incumbent > 0 &&
         bnb->inc_x;
}

// Whether column c of fixing-list entry e sits at its fixed bound in x.
bool at_fixed_bound(int e, const double *x, double tol) {
  return e >= 0 ? x[e] > 1 - tol : x[~e] <= tol;
}

// After an improvement: the incumbent's own one-member neighbourhood
// (fixe_primal_not_marker on the columns the rule did not fix), solved when
// it fixes more than a few columns; after a second improvement the fixings
// on which the relaxation still agrees, from both lists, are solved once
// more. The solve whose neighbourhood is to be cut off (none: not solved).
one_solve widen_with_incumbent(bnbdata *bnb, saved_int_bounds &saved, const std::vector<int> &L1,
                               int nfix, int *err) {
  saved.restore();
  std::vector<int> marks(static_cast<size_t>(bnb->lp.n), 0);
  for (size_t k = 0; k < L1.size(); ++k)
    marks[static_cast<size_t>(L1[k] >= 0 ? L1[k] : ~L1[k])] = static_cast<int>(k) + 1;
  std::vector<int> L2;
  int nfix2 = 0;
  fixe_primal_not_marker(bnb, bnb->relax.x, &nfix2, saved.lb(), saved.ub(), bnb->inc_x, &L2,
                         marks.data(), nfix);
  one_solve none;
  if (nfix2 <= kSecondMin) return none;
  const double c1 = bnb->cutoff;
  one_solve second = solve_fixed(bnb, saved, nfix2, err);
  saved.restore();
  if (!second.r.solved || *err || !improved_since(bnb, c1)) return none;
  const double tol = std::max(kAgreeTol, bnb->feas_tol);
  std::vector<int> L3;
  for (int e : L2)
    if (at_fixed_bound(e, bnb->relax.x, tol)) L3.push_back(e);
  size_t from_first = 0;
  for (int e : L1)
    if (at_fixed_bound(e, bnb->relax.x, tol) && std::find(L3.begin(), L3.end(), e) == L3.end())
      L3.push_back(e), ++from_first;
  if (from_first >= L1.size() || L3.empty()) return none;
  fixe_bounds2(bnb, static_cast<int>(L3.size()), L3.data());
  one_solve third = solve_fixed(bnb, saved, static_cast<int>(L3.size()), err);
  saved.restore();
  return third.r.solved ? third : none;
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
  rule_state S{saved, implied_queue(bnb), {}, 0};
  look_at_gub_eq_one(bnb, S, setpack_int_count(bnb));
  const int nint = bnb->ip.nint;
  if (S.list.empty() || (4 * S.nfix < nint && static_cast<int>(S.list.size()) < nint)) return 0;
  const heulevel_scope level(bnb->model);
  const double c0 = bnb->cutoff, obj0 = bnb->best_obj;
  struct rounding_at_exit {
    bnbdata *bnb;
    double obj0;
    const int *err, *done;
    ~rounding_at_exit() { round_new_incumbent(bnb, obj0, *err, *done); }
  } rounding{bnb, obj0, err, done};
  one_solve cut = solve_fixed(bnb, saved, S.nfix, err);
  if (cut.r.solved && !*err && improved_since(bnb, c0)) {
    one_solve widened = widen_with_incumbent(bnb, saved, S.list, S.nfix, err);
    if (widened.r.solved) cut = std::move(widened);
  }
  saved.restore();
  if (bnb_check_if_opt(bnb)) {
    *done = 2;
    return 0;
  }
  if (*err || !cut.r.solved || !cut.binary_cut) return 0;
  if (cut.fix.size() == 1) {
    if (fix_for_good(bnb, ctx, saved, cut.fix.front()) &&
        resolve_after_cut(bnb, err) == relaxation_outcome::infeasible)
      *done = 1;
    return 0;
  }
  const no_good_cut ng = make_no_good(cut.fix);
  const double score = -no_good_slack(ng, bnb->relax.x);
  const double need = bnb->abscuttol > 0 ? bnb->abscuttol : kMinScore;
  if (score <= need) return 0;
  if (!file_no_good(bnb, ctx, ng, max_cuts, ncuts)) return 0;
  // The follow-up's reduced-cost fixings and probing fixings are for good:
  // the saved bounds take them, so that their end of life keeps them.
  const bool improved = bnb->cutoff < c0 - (std::fabs(c0) + 1) * kCutImprovedRel;
  gub_cut_follow_up(bnb, improved, true, err, done);
  for (int i = 0; i < nint; ++i) saved.keep_current(i);
  return 0;
}

}  // namespace submip
