// Row activity bookkeeping for a single matrix element: a term enters,
// leaves or changes its coefficient without a rescan of the row.
#include <cmath>

#include "mip/presolve/presolve_data.h"
#include "mip/presolve/row_activity.h"

namespace {

// Flags row i for a full recomputation when the amount t just applied
// (with bound b) dwarfs the updated sum S.
void safety_test(lpdata *lp, int i, double amount, double bound, double sum) {
  if (lp->rowflags[i] & ROWF_UNSAFE) return;
  const double t = std::fabs(amount), b = std::fabs(bound), S = std::fabs(sum);
  if ((t > 1e8 && b <= 1e5 && 100.0 * t > S) || t > 1e11 * (S > 1.0 ? S : 1.0)) {
    lp->rowflags[i] |= ROWF_UNSAFE;
    ++lp->nunsafe;
  }
}

// Applies a term's contribution: sign +1 adds the term, -1 removes it.
void apply_term(lpdata *lp, int i, int lfin, int ufin, double a, double l, double u, int sign) {
  if (a == 0.0) return;
  lp->row_nnz[i] += sign;
  if (a > 0) {
    if (lfin) {
      lp->row_nmin[i] += sign;
      lp->row_minres[i] -= sign * a * l;
      safety_test(lp, i, a * l, l, lp->row_minres[i]);
    }
    if (ufin) {
      lp->row_nmax[i] += sign;
      lp->row_maxres[i] -= sign * a * u;
      safety_test(lp, i, a * u, u, lp->row_maxres[i]);
    }
  } else {
    if (lfin) {
      lp->row_nmax[i] += sign;
      lp->row_maxres[i] -= sign * a * l;
      safety_test(lp, i, a * l, l, lp->row_maxres[i]);
    }
    if (ufin) {
      lp->row_nmin[i] += sign;
      lp->row_minres[i] -= sign * a * u;
      safety_test(lp, i, a * u, u, lp->row_minres[i]);
    }
  }
}

}  // namespace

void add_el_rb(lpdata *lp, int i, int lfin, int ufin, double a, double l, double u) {
  apply_term(lp, i, lfin, ufin, a, l, u, +1);
}

void remove_el_rb(lpdata *lp, int i, int lfin, int ufin, double a, double l, double u) {
  apply_term(lp, i, lfin, ufin, a, l, u, -1);
}

void change_el_rb(lpdata *lp, int i, int lfin, int ufin, double a0, double a1, double l, double u) {
  if (a0 * a1 < 0) {
    remove_el_rb(lp, i, lfin, ufin, a0, l, u);
    add_el_rb(lp, i, lfin, ufin, a1, l, u);
    return;
  }
  const int d = (a1 != 0.0) - (a0 != 0.0);
  lp->row_nnz[i] += d;
  const double da = a0 - a1;
  if (a0 > 0 || a1 > 0) {
    if (lfin) {
      lp->row_nmin[i] += d;
      lp->row_minres[i] += da * l;
      safety_test(lp, i, da * l, l, lp->row_minres[i]);
    }
    if (ufin) {
      lp->row_nmax[i] += d;
      lp->row_maxres[i] += da * u;
      safety_test(lp, i, da * u, u, lp->row_maxres[i]);
    }
  } else if (a0 < 0 || a1 < 0) {
    if (lfin) {
      lp->row_nmax[i] += d;
      lp->row_maxres[i] += da * l;
      safety_test(lp, i, da * l, l, lp->row_maxres[i]);
    }
    if (ufin) {
      lp->row_nmin[i] += d;
      lp->row_minres[i] += da * u;
      safety_test(lp, i, da * u, u, lp->row_minres[i]);
    }
  }
}
