// Fixings taken from a stored integer point (the incumbent) rather than
// from the relaxation alone: in every set-packing row the member the point
// sets to literal 1, and every column outside those rows that the point
// puts at a bound, where the relaxation agrees closely enough. Each fixing
// is followed through its rows (implied bounds) and a contradictory one is
// undone at once. Also the list of the fixings in force relative to saved
// bounds, leaving out the members a packing row forces to 0, and the
// incumbent's neighbourhood around the columns a dive had fixed, solved
// as a sub-MIP.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"

namespace submip {

namespace {

constexpr double kAtBound = 1e-5;     // the point sits at a bound within this
constexpr double kAgreeLit = 0.4;     // literals at the point and the relaxation differ by less
constexpr double kAgreeValue = 0.4;   // values at the point and the relaxation differ by at most
constexpr int kNodeLimit = 2000;      // base branch limit of the work-limited sub-MIP
constexpr int kSource = 9;            // caller code of the stored-point neighbourhood

bool packing_row(const bnbdata *bnb, int r) {
  const int c = bnb->lp.rowclass[r];
  return (c == RCLS_SETPACK || c == RCLS_SETPACK_R) && bnb->lp.rowtype[r] != LPD_ROW_FREE;
}
double sign_of(const bnbdata *bnb, int r) { return bnb->lp.rowclass[r] == RCLS_SETPACK ? 1 : -1; }
double literal_at(double s, double a, double v) { return s * a > 0 ? v : 1 - v; }
bool is_free(const bnbdata *bnb, int p) { return bnb->ip.ilb[p] != bnb->ip.iub[p]; }

// A candidate of the rule: a packing row with its member, or a column.
struct candidate {
  int row;     // the packing row, or -1 for a column candidate
  int col;     // the member or the column
  double coef; // the member's coefficient in the row
};

// Columns that lie in a set-packing row.
std::vector<char> packing_members(const bnbdata *bnb) {
  const lmat *A = bnb->lp.arow;
  std::vector<char> in(static_cast<size_t>(bnb->lp.n), 0);
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r)
    if (packing_row(bnb, r))
      for (int k = A->starts[r]; k < A->starts[r + 1]; ++k)
        in[static_cast<size_t>(A->indices[k])] = 1;
  return in;
}

// The candidates in the rule's order: packing rows by decreasing literal of
// their member at x, then the columns (weights near 0).
std::vector<candidate> collect(const bnbdata *bnb, const double *x, const double *ref,
                               const int *marks) {
  const lmat *A = bnb->lp.arow;
  std::vector<char> taken(static_cast<size_t>(bnb->lp.n), 0);
  std::vector<candidate> cands;
  std::vector<weight_item> order;
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    if (!packing_row(bnb, r)) continue;
    const double s = sign_of(bnb, r);
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
      const int c = A->indices[k];
      if (marks[c] || taken[static_cast<size_t>(c)] || bnb->ip.intmap[c] < 0) continue;
      if (literal_at(s, A->values[k], ref[c]) <= 0.5) continue;
      taken[static_cast<size_t>(c)] = 1;
      order.push_back({static_cast<int32_t>(cands.size()),
                       static_cast<float>(literal_at(s, A->values[k], x[c]))});
      cands.push_back({r, c, A->values[k]});
      break;
    }
  }
  const std::vector<char> in_rows = packing_members(bnb);
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int c = bnb->ip.intlist[p];
    if (marks[c] || in_rows[static_cast<size_t>(c)]) continue;
    const double dl = std::fabs(bnb->ip.ilb[p] - ref[c]), du = std::fabs(bnb->ip.iub[p] - ref[c]);
    if (dl > kAtBound && du > kAtBound) continue;
    order.push_back(
        {static_cast<int32_t>(cands.size()), static_cast<float>(dl <= kAtBound ? dl : du)});
    cands.push_back({-1, c, 0});
  }
  if (order.size() > 1) std::qsort(order.data(), order.size(), sizeof(weight_item), compare_dsort);
  std::vector<candidate> sorted;
  for (const weight_item &w : order) sorted.push_back(cands[static_cast<size_t>(w.index)]);
  return sorted;
}

// The fixing a candidate asks for as a list entry (c: at the upper bound,
// ~c: at the lower bound), or 0 with ok false when it does not pass.
int entry_of(const bnbdata *bnb, const candidate &k, const double *x, const double *ref, bool *ok) {
  const int c = k.col, p = bnb->ip.intmap[c];
  *ok = false;
  if (p < 0 || !is_free(bnb, p)) return 0;
  if (k.row >= 0) {
    const double s = sign_of(bnb, k.row);
    const double lr = literal_at(s, k.coef, ref[c]), lx = literal_at(s, k.coef, x[c]);
    if (lr <= 0.5 || std::fabs(lr - lx) >= kAgreeLit) return 0;
    *ok = true;
    return s * k.coef > 0 ? c : ~c;
  }
  if (std::fabs(x[c] - ref[c]) > kAgreeValue) return 0;
  if (std::fabs(bnb->ip.ilb[p] - ref[c]) <= kAtBound) return *ok = true, ~c;
  if (std::fabs(bnb->ip.iub[p] - ref[c]) <= kAtBound) return *ok = true, c;
  return 0;
}

}  // namespace

void fixe_primal_not_marker(bnbdata *bnb, const double *x, int *nfix, const int *saved_lb,
                            const int *saved_ub, const double *ref, std::vector<int> *list,
                            const int *marks, int limit) {
  list->clear();
  if (!bnb->lp.arow || !bnb->lp.rowclass || !x || !ref) return;
  std::vector<int> queue = implied_queue(bnb);
  for (const candidate &k : collect(bnb, x, ref, marks)) {
    bool ok = false;
    const int e = entry_of(bnb, k, x, ref, &ok);
    if (ok) {
      const int c = e >= 0 ? e : ~e, p = bnb->ip.intmap[c];
      const int v = e >= 0 ? bnb->ip.iub[p] : bnb->ip.ilb[p];
      fixe_bounds2(bnb, 1, &e);
      const int implied = imply_bound_tight(bnb, c, saved_lb, saved_ub, queue.data());
      if (implied < 0) {
        // Contradictory: c and what its packing rows forced go back; the rule stops.
        give_back_saved(bnb, p, v, saved_lb, saved_ub);
        return;
      }
      ++*nfix;
      list->push_back(e);
      *nfix += implied;
    }
    if (*nfix >= limit) return;
  }
}

int fixe_no_fixed_using_mipsol_heu(bnbdata *bnb, const std::vector<int> &list, const double *ref,
                                   int *err) {
  if (bnb->has_incumbent <= 0 || !ref || !bnb->relax.x || !bnb->lp.arow || !bnb->lp.rowclass)
    return 0;
  const int nint = bnb->ip.nint;
  const std::vector<char> in_rows = packing_members(bnb);
  int e = 0;
  for (int p = 0; p < nint; ++p) e += in_rows[static_cast<size_t>(bnb->ip.intlist[p])];
  if (nint >= 4 * e) return 0;
  saved_int_bounds saved(bnb);
  std::vector<int> marks(static_cast<size_t>(bnb->lp.n), 0), list2;
  for (size_t k = 0; k < list.size(); ++k)
    marks[static_cast<size_t>(list[k] >= 0 ? list[k] : ~list[k])] = static_cast<int>(k) + 1;
  int nfix = 0;
  fixe_primal_not_marker(bnb, bnb->relax.x, &nfix, saved.lb(), saved.ub(), ref, &list2,
                         marks.data(), 0);
  const int nl = static_cast<int>(list2.size());
  if (nfix <= std::max(nl / 2, std::min(nint / 10, nl))) return 0;
  const heulevel_scope level(bnb->model);
  neighbourhood_limits lim = cal_limits(bnb, nfix, 0, 1);
  lim.time_cap = lim.time_left;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  ++runs().stored_point;
  solve_neighbourhood(bnb, x.data(), nfix, lim, saved.lb(), saved.ub(), bnb->relax.x, kNodeLimit,
                      kSource, err);
  return 1;
}

void find_list_fixed_bound(const bnbdata *bnb, const int *cur_lb, const int *cur_ub,
                           const int *saved_lb, const int *saved_ub, std::vector<int> *list) {
  list->clear();
  const lmat *A = bnb->lp.arow;
  std::vector<int> marks(static_cast<size_t>(bnb->lp.n), 0);
  auto fixed_from_free = [&](int p) {
    return p >= 0 && cur_lb[p] == cur_ub[p] && saved_lb[p] != saved_ub[p];
  };
  for (int r = 0; A && bnb->lp.rowclass && r < bnb->lp.m && r < A->nvec; ++r) {
    if (!packing_row(bnb, r)) continue;
    const double s = sign_of(bnb, r);
    int ones = 0;
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
      const int c = A->indices[k], p = bnb->ip.intmap[c];
      if (fixed_from_free(p) && literal_at(s, A->values[k], cur_lb[p]) > 0.5) ++ones, marks[c] = 1;
    }
    if (ones != 1) continue;
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
      const int c = A->indices[k], p = bnb->ip.intmap[c];
      if (fixed_from_free(p) && !marks[c] && literal_at(s, A->values[k], cur_lb[p]) < 0.5)
        marks[c] = -1;
    }
  }
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int c = bnb->ip.intlist[p];
    if (marks[c] == -1 || (cur_lb[p] == saved_lb[p] && cur_ub[p] == saved_ub[p])) continue;
    if (cur_lb[p] == saved_ub[p]) list->push_back(c);
    else if (cur_ub[p] == saved_lb[p]) list->push_back(~c);
    else return;  // a bound change that is no fixing at a saved bound ends the list
  }
}

}  // namespace submip
