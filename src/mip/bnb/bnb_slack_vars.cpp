// Slack columns of equality rows, found once at load. An equality row whose
// continuous column appears nowhere else, costs nothing and is bounded on
// one side only behaves as an inequality: with the slack at a finite lower
// bound and a positive coefficient the row reads as less-or-equal (row flag
// 0x100), otherwise as greater-or-equal (0x80). The lock counts, rounding and
// classification read these marks. A row holding any column that appears in
// no other row is marked 0x40000.
#include <cmath>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"

namespace {

constexpr int kRowActsLE = 0x100;     // the row acts as less-or-equal through its slack
constexpr int kRowActsGE = 0x80;      // the row acts as greater-or-equal through its slack
constexpr int kRowSlackHere = 0x40000;  // a column of the row is in no other row
constexpr int kColSlack = 0x80;       // the column is the slack of its row
constexpr int kColSlackRow = 0x2;     // the column has an implied-slack row
constexpr int kNonlinear = 0x10;      // nonlinear row or column

int column_length(const ZQmodel *m, int j) {
  return m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - m->acol_beg[j];
}

// Orientation flag of a slack column with coefficient a, or 0.
int slack_orientation(const bnbdata *bnb, int j, double a) {
  const bool lo_inf = bnb->lb[j] <= -BNB_INF, up_inf = bnb->ub[j] >= BNB_INF;
  if (lo_inf == up_inf) return 0;
  if (!lo_inf) return a > 0 ? kRowActsLE : kRowActsGE;
  return a < 0 ? kRowActsLE : kRowActsGE;
}

}  // namespace

void find_slack_vars(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  const ZQmodel *m = bnb->model;
  if (!lp.arow || !lp.rowflags || !lp.colflags || !lp.rowtype || !bnb->lb || !m->acol_beg) return;
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowtype[i] != 0 || (lp.rowflags[i] & kNonlinear)) continue;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int j = lp.arow->indices[p];
      const double a = lp.arow->values[p];
      const int len = column_length(m, j);
      if (lp.colflags[j] & kNonlinear) continue;
      if (len == 1 || (lp.colflags[j] & kColSlackRow)) lp.rowflags[i] |= kRowSlackHere;
      const bool continuous = bnb->ip.intmap ? bnb->ip.intmap[j] < 0 : true;
      const double c = m->cost ? m->cost[j] : 0.0;
      if (!continuous || len != 1 || a == 0.0 || c != 0.0) continue;
      const int orient = slack_orientation(bnb, j, a);
      if (!orient) continue;
      lp.rowflags[i] |= orient;
      lp.colflags[j] |= kColSlack;
      break;
    }
  }
}
