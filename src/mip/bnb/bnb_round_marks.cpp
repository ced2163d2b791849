// Rounding marks of the root set-up, read by the rounding heuristics: an
// equality row with a column that stands free in it (alone in the model, or
// the row's implied slack) can always be met by moving that column, so the
// row gets ROWF_FREESTANDING; a column of class 5 or 7 all of whose rows are
// inequalities or such equalities gets COLF_ROUND_EQ2, and one of class 5-7
// with at most one row that binds it (not a semi-free inequality) gets
// COLF_ONE_BINDING. The heuristics round those columns without repairs.
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"

namespace {

constexpr int ROWF_FREESTANDING = 0x40000;  // equality row with a free-standing column
constexpr int COLF_ROUND_EQ2 = 0x200000;     // class 5/7 column outside equalities without one
constexpr int COLF_ONE_BINDING = 0x800000;   // class 5-7 column with at most one binding row

bool removed(const lpdata &lp, int i) { return (lp.rowflags[i] & ROWF_REMOVED) != 0; }
int col_len(const lpdata &lp, int j) { return lp.acol->starts[j + 1] - lp.acol->starts[j]; }

}  // namespace

void find_round_eq2_vars(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (!lp.arow || !lp.acol || !lp.rowflags || !lp.colflags || !lp.colclass || !lp.rowtype) return;
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowtype[i] != LPD_ROW_EQ || (lp.rowflags[i] & (ROWF_NONLINEAR | ROWF_FREESTANDING))) continue;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int j = lp.arow->indices[p];
      if (lp.colflags[j] & COLF_NONLINEAR) continue;
      if (col_len(lp, j) == 1 || (lp.colflags[j] & COLF_SLACKROW)) {
        lp.rowflags[i] |= ROWF_FREESTANDING;
        break;
      }
    }
  }
  for (int j = 0; j < lp.n; ++j) {
    const int cls = lp.colclass[j];
    if ((cls != 5 && cls != 7) || (lp.colflags[j] & (COLF_SLACKROW | COLF_NONLINEAR))) continue;
    bool ok = true;
    for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1] && ok; ++t) {
      const int i = lp.acol->indices[t];
      ok = removed(lp, i) || lp.rowtype[i] != LPD_ROW_EQ || (lp.rowflags[i] & ROWF_FREESTANDING);
    }
    if (ok) lp.colflags[j] |= COLF_ROUND_EQ2;
  }
}

void find_round_semi_eq_vars(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (!lp.acol || !lp.rowflags || !lp.colflags || !lp.colclass || !lp.rowtype) return;
  for (int j = 0; j < lp.n; ++j) {
    const int cls = lp.colclass[j];
    if (cls < 5 || cls > 7 || (lp.colflags[j] & COLF_NONLINEAR)) continue;
    int binding = 0;
    for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1] && binding <= 1; ++t) {
      const int i = lp.acol->indices[t];
      if (removed(lp, i)) continue;
      const bool semi_free = lp.rowtype[i] != LPD_ROW_EQ && (lp.rowflags[i] & ROWF_SEMIFREE);
      binding += !semi_free;
    }
    if (binding <= 1) lp.colflags[j] |= COLF_ONE_BINDING;
  }
}
