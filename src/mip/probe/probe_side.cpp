// The pieces every probing trial is made of: bound changes with their
// activity updates, the restore to the saved bounds, the propagation and
// tightening of one side, the global bound changes a trial concludes, the
// time test, and what follows when a column becomes fixed (conflict-graph
// closure and set-row fixing of the other members).
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_services.h"
#include "mip/data/lpdata_tighten.h"
#include "mip/probe/probe_internal.h"
#include "mip/tree/tree.h"

namespace probe {

void set_ilb(bnbdata *b, int k, int v) {
  ipdata &ip = b->ip;
  if (ip.ilb[k] == v) return;
  // The activity update is given both the old and the new bound, so it must run before the stored
  // bound is overwritten; an unchanged bound returns earlier and costs no update.
  lpdata_update_row_lbound(&b->lp, ip.intlist[k], ip.ilb[k], v);
  ip.ilb[k] = v;
}

void set_iub(bnbdata *b, int k, int v) {
  ipdata &ip = b->ip;
  if (ip.iub[k] == v) return;
  lpdata_update_row_ubound(&b->lp, ip.intlist[k], ip.iub[k], v);
  ip.iub[k] = v;
}

void restore(scan &s) {
  bnb_restore_int_bounds(s.b, s.savedlb, s.savedub, s.cols.data(), s.vals.data(), 0);
}

namespace {

void count_fixed(bnbdata *b, int k) {
  if (b->ip.ilb[k] == b->ip.iub[k]) ++b->nfixed, ++b->nfixed_top;
}

}  // namespace

void global_ilb(scan &s, int k, int v) {
  bnbdata *b = s.b;
  const int j = b->ip.intlist[k];
  if (v > b->ip.ilb[k]) set_ilb(b, k, v);
  // The saved bound moves along with the working one, because restore goes back to the saved
  // bounds and would otherwise undo a conclusion that holds globally. Taking the maximum keeps a
  // weaker v from loosening it: saved 2 and v = 1 stay at 2.
  s.savedlb[k] = std::max(s.savedlb[k], v);
  if (v > b->lb[j]) {
    b->lb[j] = v;
    const double d = v;
    bnb_ZQmodifyLowerBounds(b, 1, &j, &d);
  }
  count_fixed(b, k);
}

void global_iub(scan &s, int k, int v) {
  bnbdata *b = s.b;
  const int j = b->ip.intlist[k];
  if (v < b->ip.iub[k]) set_iub(b, k, v);
  s.savedub[k] = std::min(s.savedub[k], v);
  if (v < b->ub[j]) {
    b->ub[j] = v;
    const double d = v;
    bnb_ZQmodifyUpperBounds(b, 1, &j, &d);
  }
  count_fixed(b, k);
}

// Returns -1 when the side cannot hold, otherwise the count from the conflict graph step. The row
// test runs even when that count is 0, so a side without graph consequences can still be cut off.
int propagate(scan &s, int j, int dir) {
  bnbdata *b = s.b;
  const int r = bnb_look_fixe_on_j(j, dir, b, s.cgq.data(), s.clo, s.cup, b->lb, b->ub, s.q);
  if (r < 0) return -1;
  int *marks = s.lift ? s.redmark.data() : nullptr;  // redundant rows feed the lift entries
  const int t =
      bnb_test_infeas_rows(b, &b->lp, marks, rlo(s), rup(s), 0, b->feas_tol, b->zero_tol);
  return t < 0 ? -1 : r;
}

int tighten_side(scan &s, int j, int rounds_limit, bool gub_member) {
  bnbdata *b = s.b;
  int nf = 0;
  int t = bnb_bound_tighting(b, &nf, s.tightwork.data(), static_cast<int>(s.tightwork.size()), j,
                             s.savedlb, s.savedub, rlo(s), rup(s));
  if (t < 0) return -1;
  // Without continuous working bounds the row rounds below have nothing to tighten, so the integer
  // pass alone decides.
  if (!s.clo) return t;
  int rounds = 0;
  for (; rounds < 4; ++rounds) {
    int cnt = 0;
    const int r = lpdata_lp_tighing(&b->lp, s.clo, s.cup, b->rhs, 0, b->ip.intmap, -INF, INF,
                                    b->feas_tol, b->zero_tol, b->ip.ilb, b->ip.iub, 0, nullptr,
                                    nullptr, rounds_limit, &cnt);
    if (r < 0) return -1;
    if (r == 0) break;
    t += r;
    check_imp_ints(s, s.clo, s.cup, false);
    if (gub_member) {
      const int g = bnb_bound_tighting(b, &nf, s.tightwork.data(),
                                       static_cast<int>(s.tightwork.size()), j, s.savedlb,
                                       s.savedub, s.clo, s.cup);
      if (g < 0) return -1;
      t += g;
    }
    // A round with few changes is the last one: for n = 500 it ends at 50 changes or fewer, for n
    // = 5000 at 99 or fewer. The increment before the break counts this round, so stopping here in
    // the second round still reaches the closing pass below.
    if (cnt < 100 && cnt <= s.n / 10) {
      ++rounds;
      break;
    }
  }
  if (rounds >= 2 && t > 0) {
    // Only infeasibility is taken from this closing pass; its count g is not added to the result.
    const int g = bnb_bound_tighting(b, &nf, s.tightwork.data(),
                                     static_cast<int>(s.tightwork.size()), -1, s.savedlb, s.savedub,
                                     s.clo, s.cup);
    if (g < 0) return -1;
  }
  return t;
}

bool time_up(scan &s) {
  // An error once set is kept, so later calls return at once without asking the clock again.
  if (*s.err) return true;
  const int r = bnb_timelapsed(s.b, TIME_CODE, 0, s.b->timlim);
  if (r < 0) *s.err = ZQERR_USER_INTERRUPT;
  else if (r > 0) *s.err = ZQERR_TIME_LIMIT;
  return *s.err != 0;
}

int after_fixed(scan &s, int j) {
  bnbdata *b = s.b;
  const int k = ipos(b, j);
  if (k < 0 || b->ip.ilb[k] != b->ip.iub[k]) return 0;
  int total = 0;
  if (b->prelevel_tree & TIGHT_CGRAPH) {
    // nf carries both results: negative means a contradiction, otherwise it is the number of
    // further fixings.
    int nf = 0, nl = 0;
    bnb_cgraph_fixing(b, j, s.cgq.data(), -1, &nf, b->lb, b->ub, s.savedlb, s.savedub, &nl,
                      nullptr);
    if (nf < 0) return -1;
    total += nf;
  }
  if (b->prelevel_tree & BIT_TOP_FIX) {
    const int r = bnb_fixe_on_int_j_top(j, s);
    if (r < 0) return -1;
    total += r;
  }
  return total;
}

}  // namespace probe
