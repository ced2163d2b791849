// Guard against judging a node on a stale relaxation point. A cut pass may
// move integer bounds (a one-term cut becomes a bound at once) after the
// last solve, leaving a point that breaks the node's integer bounds: a
// fixed column at a fractional value, or a value outside a moved bound. Such
// a point must never be installed as incumbent. The guard asks the loop to
// solve the node again; on the second time it first writes every integer
// column's bounds into the working model, so that a bound still waiting in
// the queues (or lost on the way) reaches the solver. If the point is stale
// even then, the node is left undecided rather than judged on it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double int_lower(const bnbdata *bnb, int k, int j) {
  const int v = bnb->ip.ilb[k];
  const double lo = v <= TREE_IINF_LO ? -kInf : static_cast<double>(v);
  return std::max(lo, bnb->lb[j]);
}

double int_upper(const bnbdata *bnb, int k, int j) {
  const int v = bnb->ip.iub[k];
  const double up = v >= TREE_IINF_UP ? kInf : static_cast<double>(v);
  return std::min(up, bnb->ub[j]);
}

// Sends the integer bounds of one side that the working model does not hold
// yet; 0 or 2015.
int push_side(bnbdata *bnb, bool upper) {
  const ipdata &ip = bnb->ip;
  std::vector<int> cols;
  std::vector<double> vals;
  const ZQmodel *model = bnb->model;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const double v = upper ? int_upper(bnb, k, j) : int_lower(bnb, k, j);
    if (v == (upper ? model->ub[j] : model->lb[j])) continue;
    cols.push_back(j);
    vals.push_back(v);
  }
  if (cols.empty()) return 0;
  const int n = static_cast<int>(cols.size());
  const int rc = upper ? bnb_ZQmodifyUpperBounds(bnb, n, cols.data(), vals.data())
                       : bnb_ZQmodifyLowerBounds(bnb, n, cols.data(), vals.data());
  return rc ? ZQERR_INTERNAL_ERROR : 0;
}

}  // namespace

int bnb_stale_int_columns(const bnbdata *bnb, const double *x, int *outside) {
  const ipdata &ip = bnb->ip;
  const double tol = std::max(bnb->inttol, 1e-9);
  int stale = 0;
  if (outside) *outside = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const double v = x[j];
    const double lo = int_lower(bnb, k, j), up = int_upper(bnb, k, j);
    const bool fixed_off = lo == up && std::fabs(v - lo) > tol;
    const bool out = v < lo - tol || v > up + tol;
    if (fixed_off || out) ++stale;
    if (outside && out && lo != up) ++*outside;
  }
  return stale;
}

int bnb_push_int_bounds(bnbdata *bnb) {
  if (int rc = push_side(bnb, false)) return rc;
  return push_side(bnb, true);
}

bool bnb_fixed_fractional_resolve(int nfixfrac, int nfrac, int c, int e) {
  if (nfixfrac == 0) return false;
  // Many weakly fractional candidates count with the near-integral ones.
  if (c < nfrac && nfrac > 5 && c > 5) nfrac -= c, e += c;
  return nfrac == 0 || e > 0;
}

int bnb_stale_point_step(bnbdata *bnb, int nfixfrac, int nfrac, int *tries, int c, int e) {
  int outside = 0;
  const int stale = bnb_stale_int_columns(bnb, bnb->relax.x, &outside);
  if (nfixfrac == 0 && stale == 0) return 0;
  // Columns fixed at a fractional value (by the node's own fixings) leave
  // the candidate list; the node branches on the rest unless that emptied
  // the list or near-integral candidates remain behind it.
  if (outside == 0 && !bnb_fixed_fractional_resolve(nfixfrac, nfrac, c, e)) return 0;
  if (*tries < 2) {
    if (bnb->printlevel > 10 && bnb->model->cb_log)
      bnb_cb_log(bnb, "\nRelaxation point breaks the node's integer bounds: solving again");
    if (++*tries == 2)
      if (int rc = bnb_push_int_bounds(bnb)) return rc;
    return -1;
  }
  // Still stale after the bounds were written: a fractional point may still
  // branch (branching only splits), an "integral" one is not trusted.
  if (nfrac > 0) return 0;
  if (bnb->printlevel > 1 && bnb->model->cb_log)
    bnb_cb_log(bnb, "\nRelaxation point breaks the node's integer bounds after a new solve.\n");
  return 1;
}
