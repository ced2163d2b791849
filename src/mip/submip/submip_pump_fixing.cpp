// Fixings taken from the partial integer point the feasibility pump left
// behind (its rounded columns with their values): binary-like columns are
// fixed at the pump's value where the relaxation lies close to it, general
// integers at a bound the pump chose while enough columns stay free, and
// when that fixes too much the columns around the free set-packing members
// are given back, so the sub-MIP keeps room to repair the pump's point.
// A fixing that leaves one of its rows infeasible is undone at once. The
// fixings stay in the search record for the caller, who restores them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"

namespace submip {

namespace {

constexpr double kAgreeDist = 0.1;   // the relaxation lies this close to the pump's value
constexpr int kSkipMargin = 100;     // one value is skipped when the other leads by more
constexpr int kSkipFloor = 5;        // ... or when it has fewer entries than this
constexpr int kShortCol = 10;        // columns with at most this many nonzeros are looked around
constexpr int kShortRow = 10;        // least row length looked along
constexpr int kShortRowCap = 50;     // most row length looked along
constexpr double kMovedTol = 1e-5;   // a fixing away from the relaxation value

// Column classes of columns that are safe to move one way only; the pump's
// value tells nothing about them.
bool one_sided(const bnbdata *bnb, int j) {
  if (!bnb->lp.colclass) return false;
  const int c = bnb->lp.colclass[j];
  return c == 3 || c == 4 || c == 21 || c == 22;
}
bool packing_class(int c) { return c == RCLS_SETPACK || c == RCLS_SETPACK_R; }
bool is_fixed(const bnbdata *bnb, int p) { return bnb->ip.ilb[p] == bnb->ip.iub[p]; }

// One entry of the pump's list with its integer position.
struct entry {
  int col, pos, value;
};
std::vector<entry> pump_entries(const bnbdata *bnb) {
  std::vector<entry> out;
  if (bnb->fp_part_count <= 0 || !bnb->fp_part_sol) return out;
  const int *cols = bnb->fp_part_sol, *vals = bnb->fp_part_sol + bnb->ip.nint;
  for (int t = 0; t < bnb->fp_part_count; ++t) {
    const int p = cols[t] >= 0 && cols[t] < bnb->lp.n ? bnb->ip.intmap[cols[t]] : -1;
    if (p >= 0) out.push_back({cols[t], p, vals[t]});
  }
  return out;
}

// Which of the two values of binary-like entries is left out: when one of
// them is rare, the pump's point says little about it.
struct skips {
  bool ones = false, others = false;
};
skips value_skips(const bnbdata *bnb, const std::vector<entry> &E) {
  int ones = 0, others = 0;
  for (const entry &e : E) {
    const int lb = bnb->ip.ilb[e.pos], ub = bnb->ip.iub[e.pos];
    if (ub != lb + 1 || one_sided(bnb, e.col) || (e.value != lb && e.value != ub)) continue;
    (e.value == 1 ? ones : others) += 1;
  }
  skips s;
  if (ones < others - kSkipMargin || ones < kSkipFloor)
    s.ones = true;
  else if (others < ones - kSkipMargin || others < kSkipFloor)
    s.others = true;
  return s;
}

// Fixes position p at v; undone (false) when a row of the column turns
// infeasible.
bool fix_checked(bnbdata *bnb, int p, int v, const int *saved_lb, const int *saved_ub) {
  const int j = bnb->ip.intlist[p];
  fix_int_at(bnb, p, v);
  if (bnb_test_infeas_j(bnb, j) == 0) return true;
  give_back_saved(bnb, p, v, saved_lb, saved_ub);
  return false;
}

// Gives position p its saved bounds back, with what its fixing forced.
void release(bnbdata *bnb, int p, const int *saved_lb, const int *saved_ub) {
  give_back_saved(bnb, p, bnb->ip.ilb[p], saved_lb, saved_ub);
}

// Set-packing rows per column.
std::vector<int> packing_count(const bnbdata *bnb) {
  std::vector<int> n(static_cast<size_t>(bnb->lp.n), 0);
  const lmat *A = bnb->lp.arow;
  for (int r = 0; A && r < bnb->lp.m && r < A->nvec; ++r)
    if (packing_class(bnb->lp.rowclass[r]))
      for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) ++n[static_cast<size_t>(A->indices[k])];
  return n;
}

// Gives back, around the free set-packing members of few nonzeros, the
// columns of their short rows that the rule fixed, and in a member's one
// packing row those fixed away from the relaxation. The number released.
int release_around_free(bnbdata *bnb, const double *x, const int *saved_lb, const int *saved_ub) {
  const lmat *C = bnb->lp.acol, *A = bnb->lp.arow;
  if (!C || !A) return 0;
  const std::vector<int> ngub = packing_count(bnb);
  std::vector<char> marked(static_cast<size_t>(bnb->lp.n), 0);
  const int row_cap = std::max(kShortRow, std::min(bnb->lp.m / 10, kShortRowCap));
  int released = 0;
  auto give_back = [&](int e, bool moved_only) {
    const int q = bnb->ip.intmap[e];
    if (q < 0 || saved_lb[q] == saved_ub[q] || !is_fixed(bnb, q)) return;
    if (moved_only && std::fabs(bnb->ip.ilb[q] - x[e]) <= kMovedTol) return;
    release(bnb, q, saved_lb, saved_ub);
    marked[static_cast<size_t>(e)] = 1;
    ++released;
  };
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int c = bnb->ip.intlist[p];
    if (is_fixed(bnb, p) || saved_lb[p] != 0 || saved_ub[p] != 1 || !ngub[static_cast<size_t>(c)] ||
        marked[static_cast<size_t>(c)] || C->starts[c + 1] - C->starts[c] > kShortCol)
      continue;
    int npack = 0, pack_row = -1;
    for (int k = C->starts[c]; k < C->starts[c + 1]; ++k) {
      const int r = C->indices[k];
      if (packing_class(bnb->lp.rowclass[r])) ++npack, pack_row = r;
      if (A->starts[r + 1] - A->starts[r] > row_cap) continue;
      for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) give_back(A->indices[t], false);
    }
    if (npack == 1)
      for (int t = A->starts[pack_row]; t < A->starts[pack_row + 1]; ++t)
        give_back(A->indices[t], true);
  }
  return released;
}

}  // namespace

int use_part_mip_sol_for_fixing(bnbdata *bnb, const int *saved_lb, const int *saved_ub, int *nfix,
                                const double *x) {
  const std::vector<entry> E = pump_entries(bnb);
  if (E.empty()) return 0;
  const skips S = value_skips(bnb, E);
  int n = 0, general = 0;
  for (const entry &e : E) {
    if (is_fixed(bnb, e.pos) || one_sided(bnb, e.col)) continue;
    const int lb = bnb->ip.ilb[e.pos], ub = bnb->ip.iub[e.pos];
    if (ub > lb + 1) {
      ++general;
      continue;
    }
    if (std::fabs(e.value - x[e.col]) > kAgreeDist || (e.value != lb && e.value != ub)) continue;
    if ((e.value == 1 && S.ones) || (e.value != 1 && S.others)) continue;
    if (fix_checked(bnb, e.pos, e.value, saved_lb, saved_ub)) ++n;
  }
  const int nint = bnb->ip.nint;
  if (general >= 1 && 2 * (*nfix + n) < nint) {
    for (const entry &e : E) {
      if (is_fixed(bnb, e.pos) || one_sided(bnb, e.col)) continue;
      const int lb = bnb->ip.ilb[e.pos], ub = bnb->ip.iub[e.pos];
      if (ub <= lb + 1 || (e.value != lb && e.value != ub)) continue;
      if (fix_checked(bnb, e.pos, e.value, saved_lb, saved_ub)) ++n;
    }
  } else if (nint < 3 * (*nfix + n)) {
    n -= release_around_free(bnb, x, saved_lb, saved_ub);
  }
  *nfix += n;
  return n > 0 ? 1 : 0;
}

}  // namespace submip
