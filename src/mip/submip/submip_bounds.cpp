// Integer bound changes of the neighbourhood heuristics: fixings by a
// fixing list and the restore of saved bounds, on the search record's
// integer bounds, one bound change at a time so that the row activity
// bounds stay current (lower bound before upper bound). The model is left
// alone: the caller carries the bounds to it.
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/submip/submip.h"

namespace submip {

namespace {

// Column and direction of one fixing-list entry.
struct list_entry {
  int col;      // the column
  bool at_ub;   // fixed at its upper bound
};
list_entry decode(int c) { return c >= 0 ? list_entry{c, true} : list_entry{~c, false}; }

}  // namespace

void fixe_bounds2(bnbdata *bnb, int n, const int *list) {
  int *lb = bnb->ip.ilb, *ub = bnb->ip.iub;
  for (int k = 0; k < n; ++k) {
    const list_entry e = decode(list[k]);
    const int i = bnb->ip.intmap[e.col];
    if (i < 0) continue;  // not an integer column
    const int v = e.at_ub ? ub[i] : lb[i];
    if (v != lb[i]) lpdata_update_row_lbound(&bnb->lp, e.col, lb[i], v);
    if (v != ub[i]) lpdata_update_row_ubound(&bnb->lp, e.col, ub[i], v);
    lb[i] = ub[i] = v;
  }
}

void restore_bounds(bnbdata *bnb, const int *saved_lb, const int *saved_ub) {
  int *lb = bnb->ip.ilb, *ub = bnb->ip.iub;
  for (int i = 0; i < bnb->ip.nint; ++i) {
    if (saved_lb[i] == saved_ub[i]) continue;
    const int j = bnb->ip.intlist[i];
    if (saved_lb[i] != lb[i]) {
      lpdata_update_row_lbound(&bnb->lp, j, lb[i], saved_lb[i]);
      lb[i] = saved_lb[i];
    }
    if (saved_ub[i] != ub[i]) {
      lpdata_update_row_ubound(&bnb->lp, j, ub[i], saved_ub[i]);
      ub[i] = saved_ub[i];
    }
  }
}

}  // namespace submip
