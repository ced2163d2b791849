// Polishing: a neighbourhood built from the integer solutions the search
// has stored. The columns on which the most recent stored solutions (and
// the relaxation) agree are fixed at the agreed value, the rest is solved
// as a sub-MIP. Also a neighbourhood built from the set-packing rows of the
// model, which leaves the rows where relaxation and incumbent disagree most
// free and fixes one member per other row. Both hand a fix map (a value per
// integer position, or free) to one solve routine, which keeps at most one
// member at literal 1 per packing row, sizes the budget, solves through the
// engine and puts the bounds back.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr int kSource = 19;             // caller code of polishing sub-MIPs
constexpr int kNodeLimit = 2000;        // branch limit when the parameter gives none
constexpr double kMaxTol = 1e-4;        // agreement tolerance cap
constexpr double kWideShare = 0.95;     // agreement share from which more solutions are compared
constexpr double kSlotShare = 0.9;      // agreement share that admits a further solution
constexpr int kMaxSlots = 10;           // stored solutions compared per neighbourhood
constexpr int kSpareCap = 50;           // agreeing columns a further solution may lose
constexpr double kNearOne = 0.999, kNearZero = 0.001;
constexpr double kLitDiff = 1e-6;       // literals differing by more than this disagree

bool is_packing(int c) { return c == RCLS_SETPACK || c == RCLS_SETPACK_R; }
double sign_of(const bnbdata *bnb, int r) { return bnb->lp.rowclass[r] == RCLS_SETPACK ? 1 : -1; }

}  // namespace

// The pool helpers below are shared with tree polishing.
stored slot_of(const bnbdata *bnb, int s) {
  const size_t n = static_cast<size_t>(bnb->pool_ncols);
  return {bnb->pool_rows + static_cast<size_t>(s) * n, bnb->pool_free + static_cast<size_t>(s) * n};
}

bool agrees(double x, int v, bool open, double tol) {
  return std::fabs(x - v) <= tol || (open && std::fabs(x - (1 - v)) <= tol);
}

// Only binary-like columns are fixed when general integers are few.
bool bin_only(const bnbdata *bnb) {
  int gen = 0, bin1 = 0;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const long range = static_cast<long>(bnb->ip.iub[p]) - bnb->ip.ilb[p];
    gen += range > 1, bin1 += range == 1;
  }
  return gen == 1 || 10 * gen < bin1;
}
bool range_one(const bnbdata *bnb, int p) {
  return static_cast<long>(bnb->ip.iub[p]) - bnb->ip.ilb[p] == 1;
}

// Integer positions that lie in a set-packing row, and that row's literal
// sign of the column with value v matches (a packing row holds it there).
static std::vector<char> packing_positions(const bnbdata *bnb) {
  std::vector<char> in(static_cast<size_t>(bnb->ip.nint), 0);
  const lmat *A = bnb->lp.arow;
  for (int r = 0; A && r < bnb->lp.m && r < A->nvec; ++r)
    if (is_packing(bnb->lp.rowclass[r]))
      for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
        const int p = bnb->ip.intmap[A->indices[t]];
        if (p >= 0) in[static_cast<size_t>(p)] = 1;
      }
  return in;
}
static bool packing_sign_matches(const bnbdata *bnb, int j, int v) {
  const lmat *C = bnb->lp.acol;
  for (int k = C->starts[j]; k < C->starts[j + 1]; ++k) {
    const int r = C->indices[k];
    if (!is_packing(bnb->lp.rowclass[r])) continue;
    const double a = sign_of(bnb, r) * C->values[k];
    if ((v == 1 && a > 0) || (v == 0 && a < 0)) return true;
  }
  return false;
}

// Few general integers among the kept fixings: those go free. A fixing at
// a negative value was never counted among the kept ones and stays.
void free_kept_general(const bnbdata *bnb, std::vector<int> &fix) {
  for (int p = 0; p < bnb->ip.nint; ++p) {
    int &v = fix[static_cast<size_t>(p)];
    if (v != kFreeValue && v >= 0 && !range_one(bnb, p)) v = kFreeValue;
  }
}

// The solutions of a neighbourhood are marked as serving while it is solved.
void mark_serving(bnbdata *bnb, const std::vector<int> &slots) {
  for (int s : slots) bnb->pool_use[s] = -(std::abs(bnb->pool_use[s]) + 1);
}
void unmark_serving(bnbdata *bnb, const std::vector<int> &slots) {
  for (int s : slots) bnb->pool_use[s] = std::abs(bnb->pool_use[s]);
}

// Frees the mapped columns where a further solution disagrees.
void widen(const bnbdata *bnb, const double *x, double tol, std::vector<int> &fix,
           std::vector<int> &slots, int need, double share) {
  const int nint = bnb->ip.nint;
  for (int o = 0; o < bnb->nsol_pool && static_cast<int>(slots.size()) < kMaxSlots; ++o) {
    const int s = bnb->pool_order[o];
    if (std::find(slots.begin(), slots.end(), s) != slots.end()) continue;
    const stored S = slot_of(bnb, s);
    int k = 0;
    for (int p = 0; p < nint; ++p) {
      if (fix[static_cast<size_t>(p)] == kFreeValue) continue;
      const int v = fix[static_cast<size_t>(p)], sv = S.open[p] ? 1 - S.vals[p] : S.vals[p];
      if (v == sv && agrees(x[bnb->ip.intlist[p]], S.vals[p], S.open[p], tol)) ++k;
    }
    if (!(k > share * nint || k > need)) continue;
    slots.push_back(s);
    for (int p = 0; p < nint; ++p)
      if (fix[static_cast<size_t>(p)] != kFreeValue &&
          (S.vals[p] != fix[static_cast<size_t>(p)] || S.open[p]))
        fix[static_cast<size_t>(p)] = kFreeValue;
  }
}

int fixe_cmap(bnbdata *bnb, const int *fix, const int *orig_lb, const int *orig_ub) {
  int n = 0;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int v = fix[p];
    if (v == kFreeValue || v < bnb->ip.ilb[p] || v > bnb->ip.iub[p]) continue;
    const int j = bnb->ip.intlist[p];
    if (bnb->ip.iub[p] != v)
      lpdata_update_row_ubound(&bnb->lp, j, bnb->ip.iub[p], v), bnb->ip.iub[p] = v;
    if (bnb->ip.ilb[p] != v)
      lpdata_update_row_lbound(&bnb->lp, j, bnb->ip.ilb[p], v), bnb->ip.ilb[p] = v;
    ++n;
  }
  // One member at literal 1 per packing row: the later ones go back.
  const lmat *A = bnb->lp.arow;
  for (int r = 0; A && r < bnb->lp.m && r < A->nvec; ++r) {
    if (!is_packing(bnb->lp.rowclass[r])) continue;
    const double s = sign_of(bnb, r);
    int first = -1;
    for (int t = A->starts[r]; t < A->starts[r + 1] && first < 0; ++t) {
      const int p = bnb->ip.intmap[A->indices[t]];
      if (p < 0 || orig_lb[p] >= orig_ub[p] || bnb->ip.ilb[p] != bnb->ip.iub[p]) continue;
      const double a = s * A->values[t];
      if ((a > 0 && bnb->ip.ilb[p] == 1) || (a < 0 && bnb->ip.ilb[p] == 0)) first = t;
    }
    if (first < 0) continue;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int p = bnb->ip.intmap[A->indices[t]];
      if (t == first || p < 0 || orig_lb[p] >= orig_ub[p] || bnb->ip.ilb[p] != bnb->ip.iub[p])
        continue;
      const int j = A->indices[t];
      lpdata_update_row_ubound(&bnb->lp, j, bnb->ip.iub[p], orig_ub[p]),
          bnb->ip.iub[p] = orig_ub[p];
      lpdata_update_row_lbound(&bnb->lp, j, bnb->ip.ilb[p], orig_lb[p]),
          bnb->ip.ilb[p] = orig_lb[p];
      --n;
    }
  }
  return n;
}

int solve_polishing_sub_problem(bnbdata *bnb, const int *fix, int *err, double budget_share) {
  saved_int_bounds saved(bnb);
  // A map that fixes nothing (every agreeing column freed again, or its
  // values outside the bounds) leaves the whole model as the neighbourhood,
  // which is solved as any other, under the same limits.
  const int nfixed = fixe_cmap(bnb, fix, saved.lb(), saved.ub());
  neighbourhood_limits lim = fixing_limits(bnb, nfixed, budget_share);
  lim.time_cap = lim.time_left;
  ++runs().polishing;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  const int node_limit =
      bnb->polish_max_branch_count > 0 ? bnb->polish_max_branch_count : kNodeLimit;
  const neighbourhood_result r =
      solve_neighbourhood(bnb, x.data(), nfixed, lim, saved.lb(), saved.ub(), nullptr, node_limit,
                          kSource, err, true, kFixingMode);
  return r.improved ? 1 : 0;
}

int bnb_polishing_heu(bnbdata *bnb, const double *x, double alpha, double budget_share, int *err) {
  if (bnb->nsol_pool < 2 || !bnb->pool_rows || !x) return 0;
  const int nint = bnb->ip.nint;
  const double tol = std::min(bnb->inttol, kMaxTol);
  const bool only_bin = bin_only(bnb);
  const int a = bnb->pool_order[0], b = bnb->pool_order[1];
  const stored A = slot_of(bnb, a), B = slot_of(bnb, b);
  std::vector<int> fix(static_cast<size_t>(nint), kFreeValue);
  int n_agree = 0;
  for (int p = 0; p < nint; ++p) {
    const double xv = x[bnb->ip.intlist[p]];
    const bool open = A.open[p] || B.open[p];
    if (agrees(xv, B.vals[p], B.open[p], tol)) ++n_agree;
    if ((A.vals[p] != B.vals[p] && !open) || (only_bin && !range_one(bnb, p))) continue;
    if (open && agrees(xv, B.vals[p], B.open[p], tol)) continue;
    fix[static_cast<size_t>(p)] = B.vals[p];
  }
  std::vector<int> slots = {a, b};
  if (n_agree > std::max(kWideShare, alpha) * nint && bnb->nsol_pool > 2)
    widen(bnb, x, tol, fix, slots, n_agree - std::min(nint / 10, kSpareCap),
          std::max(kSlotShare, alpha));
  if (!(n_agree > alpha * nint)) return 0;
  // A new round: the solutions serving here are passed over by the tree's
  // polishing until the round moves on.
  ++bnb->polish_round;
  if (bnb->pool_stamp)
    for (const int s : slots) bnb->pool_stamp[s] = bnb->polish_round;
  const std::vector<char> in_pack = packing_positions(bnb);
  int kept = 0, general = 0;
  for (int p = 0; p < nint; ++p) {
    int &v = fix[static_cast<size_t>(p)];
    if (v == kFreeValue || v < 0) continue;
    const int j = bnb->ip.intlist[p];
    const double xv = x[j];
    if (std::fabs(xv - v) <= tol) {
      ++kept, general += !range_one(bnb, p);
      continue;
    }
    const bool held = in_pack[static_cast<size_t>(p)] &&
                      ((xv > kNearOne && v == 1) || (xv < kNearZero && v == 0)) &&
                      packing_sign_matches(bnb, j, v);
    if (held) ++kept;
    else v = kFreeValue;
  }
  if (10 * general < kept) free_kept_general(bnb, fix);
  mark_serving(bnb, slots);
  const int res = solve_polishing_sub_problem(bnb, fix.data(), err, budget_share);
  unmark_serving(bnb, slots);
  return res;
}

int compare_w2_sort(const void *pa, const void *pb) {
  const auto *a = static_cast<const gub_row_item *>(pa);
  const auto *b = static_cast<const gub_row_item *>(pb);
  if (a->ndiff > b->ndiff) return -1;
  if (a->ndiff < b->ndiff) return 1;
  if (std::fabs(a->w) > std::fabs(b->w)) return -1;
  if (std::fabs(a->w) < std::fabs(b->w)) return 1;
  return 0;
}

std::vector<int> one_gub_map(const bnbdata *bnb, const double *inc, int max_rows) {
  const int nint = bnb->ip.nint;
  std::vector<int> fix(static_cast<size_t>(nint), 0);
  const lmat *A = bnb->lp.arow;
  const double *x = bnb->relax.x;
  auto open = [&](int j) { return bnb->lb[j] != bnb->ub[j]; };
  std::vector<gub_row_item> rows;
  for (int r = 0; A && r < bnb->lp.m && r < A->nvec; ++r) {
    if (!is_packing(bnb->lp.rowclass[r])) continue;
    const double s = sign_of(bnb, r);
    int ndiff = 0, any = 0;
    double best = -1, w = 0;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int j = A->indices[t];
      if (!open(j)) continue;
      any = 1;
      const bool pos = s * A->values[t] > 0;
      const double lx = pos ? x[j] : 1 - x[j], li = pos ? inc[j] : 1 - inc[j];
      if (std::fabs(lx - li) > kLitDiff) ++ndiff;
      if (lx > best) best = lx, w = lx - li;
    }
    if (any) rows.push_back({r, ndiff, static_cast<float>(w)});
  }
  if (rows.size() > 1) std::qsort(rows.data(), rows.size(), sizeof(gub_row_item), compare_w2_sort);
  const int nrec = static_cast<int>(rows.size());
  const int m = std::min(std::max(std::min(nrec / 8, max_rows), 1), nrec - 2);
  std::vector<char> free_row(static_cast<size_t>(bnb->lp.m), 0);
  for (int i = 0; m >= 0 && i <= m && i < nrec; ++i) {
    const int r = rows[static_cast<size_t>(i)].row;
    free_row[static_cast<size_t>(r)] = 1;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int p = bnb->ip.intmap[A->indices[t]];
      if (p >= 0 && open(A->indices[t])) fix[static_cast<size_t>(p)] = kFreeValue;
    }
  }
  for (const gub_row_item &g : rows) {
    if (free_row[static_cast<size_t>(g.row)]) continue;
    const double s = sign_of(bnb, g.row);
    int lead = -1;
    double best = -1;
    for (int t = A->starts[g.row]; t < A->starts[g.row + 1]; ++t) {
      const int j = A->indices[t], p = bnb->ip.intmap[j];
      if (p < 0 || !open(j) || fix[static_cast<size_t>(p)] != 0) continue;
      const bool pos = s * A->values[t] > 0;
      fix[static_cast<size_t>(p)] = pos ? 1 : 2;
      const double li = pos ? inc[j] : 1 - inc[j];
      if (li > best) best = li, lead = t;
    }
    if (lead >= 0 && best > 0.5) {
      const int p = bnb->ip.intmap[A->indices[lead]];
      fix[static_cast<size_t>(p)] = s * A->values[lead] > 0 ? 2 : 1;
    }
  }
  // The map holds values: a value outside a column's bounds (2 for a
  // binary) leaves it free in the solve, and the solve keeps only the first
  // member at literal 1 of each packing row. Unmapped columns stay free.
  for (int &v : fix)
    if (v == 0) v = kFreeValue;
  return fix;
}

int name_guess_one_gub_heu(bnbdata *bnb, double budget_share, int *err, int max_rows) {
  if (bnb->has_incumbent <= 0 || !bnb->inc_x || !bnb->relax.x) return 0;
  const std::vector<char> in_pack = packing_positions(bnb);
  int n_out = 0, n_in = 0, nfree = 0;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    if (bnb->ip.ilb[p] == bnb->ip.iub[p]) continue;
    ++nfree;
    (in_pack[static_cast<size_t>(p)] ? n_in : n_out) += 1;
  }
  if (10 * n_out >= nfree || 10 * n_out >= n_in) return 0;
  const std::vector<int> fix = one_gub_map(bnb, bnb->inc_x, max_rows);
  return solve_polishing_sub_problem(bnb, fix.data(), err, budget_share);
}

}  // namespace submip
