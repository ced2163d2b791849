// Row infeasibility test of the node tightening, step rounding of integer
// bounds against step data, and the restore of saved integer bounds.
//
// The row test reads the incrementally kept activity bounds of lpdata and
// recomputes a row only when its values are flagged unsafe or already show
// the trouble being tested for, so a clean row costs a few comparisons. A
// violation in a set-like row (whose activity bounds are exact) answers -1;
// any other row is confirmed with a tolerance scaled by its size first.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mip/data/lpdata_classify.h"
#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

// Row classes whose activity bounds are exact enough to trust as they stand.
bool trusted_class(int c) {
  switch (c) {
    case 1: case 3: case 4: case 6: case 15: case 22: case 23: case 26: case 28:
      return true;
    default:
      return false;
  }
}

struct row_vals {
  int n, kmin, kmax;
  double gmin, gmax;
};

// The row arrays the test reads, taken once per call: the class and mark
// stores of one row (char and int stores may alias anything) then leave
// the array addresses in place for the next.
struct row_arrays {
  const int *nnz, *nmin, *nmax, *type, *flags;
  const double *minres, *maxres;
  char *cls;
};

row_arrays arrays_of(lpdata &lp) {
  return {lp.row_nnz,  lp.row_nmin,   lp.row_nmax,   lp.rowtype,
          lp.rowflags, lp.row_minres, lp.row_maxres, lp.rowclass};
}

int class_of(const row_arrays &lp, int i) { return static_cast<unsigned char>(lp.cls[i]); }

row_vals read_row(const row_arrays &lp, int i) {
  return {lp.nnz[i], lp.nmin[i], lp.nmax[i], lp.minres[i], lp.maxres[i]};
}

bool eq_trouble(const row_vals &r, double t) {
  return r.gmax - t > r.gmin || r.gmin < -t || r.gmax > t;
}

bool le_trouble(const row_vals &r, bool eqlike, double t) {
  return (r.kmin == r.n && r.kmax == r.n - 1 && r.gmax - (std::fabs(r.gmin) + 1) * t > r.gmin) ||
         (r.kmin == r.n && r.gmin < -t) || (eqlike && r.kmax == r.n - 1 && r.gmax > t);
}

bool ge_trouble(const row_vals &r, bool eqlike, double t) {
  return (r.kmin == r.n - 1 && r.kmax == r.n && r.gmax - (std::fabs(r.gmax) + 1) * t > r.gmin) ||
         (r.kmax == r.n && r.gmax > t) || (eqlike && r.kmin == r.n - 1 && r.gmin < -t);
}

// The kept values already show trouble: worth a recomputation first.
bool looks_bad(const row_arrays &lp, int i, double tol, bool marks) {
  const row_vals r = read_row(lp, i);
  switch (lp.type[i]) {
    case LPD_ROW_EQ:
      return r.kmin == r.n && r.kmax == r.n && eq_trouble(r, tol);
    case LPD_ROW_LE:
      return (r.kmin == r.n && (r.gmin < -tol || (r.kmax == r.n - 1 && r.gmax - tol > r.gmin))) ||
             (r.kmax == r.n - 1 && r.gmax > tol && marks);
    case LPD_ROW_GE:
      return (r.kmax == r.n && (r.gmax > tol || (r.kmin == r.n - 1 && r.gmax - tol > r.gmin))) ||
             (r.kmin == r.n - 1 && r.gmin < -tol && marks);
    default:
      return false;
  }
}

// Tolerance scaled by the row's size for the confirmation of a violation.
double scaled_tol(const bnbdata *b, int i, double tol) {
  const double amax = b->lp.row_amax ? b->lp.row_amax[i] : 1.0;
  return std::min((1 + std::sqrt(std::max(std::fabs(b->rhs[i]), amax))) * tol, 1e-4);
}

void mark_redundant(const row_arrays &lp, int *rowmark, int i, int markclass) {
  if (rowmark) rowmark[i] = 1;
  if (markclass) lp.cls[i] = RCLS_REMOVED;
}

// Step 3 to 5 of one row: 0 fine, or the negative answer.
// tsmall: the redundancy margin min(tol / 100, 1e-7), taken once per call.
int test_one_row(bnbdata *b, const row_arrays &lp, int *rowmark, int i, int markclass, double tol,
                 double fixtol, double tsmall) {
  const row_vals r = read_row(lp, i);
  const int cls = class_of(lp, i);
  const int type = lp.type[i];
  const bool eqlike = (lp.flags[i] & ROWF_EQLIKE) != 0;
  if (type == LPD_ROW_EQ || eqlike) {
    if (r.kmin == r.n && r.kmax == r.n) {
      if (eq_trouble(r, tol)) {
        if (trusted_class(cls)) return -1;
        if (eq_trouble(r, scaled_tol(b, i, tol))) return -(i + 1);
      }
      if (markclass && std::fabs(r.gmin - r.gmax) <= fixtol) lp.cls[i] = RCLS_REMOVED;
      return 0;
    }
    if (type == LPD_ROW_EQ) return 0;
  }
  if (type == LPD_ROW_LE) {
    if (le_trouble(r, eqlike, tol)) {
      if (trusted_class(cls)) return -1;
      if (le_trouble(r, eqlike, scaled_tol(b, i, tol))) return -(i + 1);
    }
    if (r.kmax == r.n - 1 &&
        ((r.kmin == r.n && std::fabs(r.gmin - r.gmax) < fixtol) || r.gmax > -tsmall))
      mark_redundant(lp, rowmark, i, markclass);
  } else if (type == LPD_ROW_GE) {
    if (ge_trouble(r, eqlike, tol)) {
      if (trusted_class(cls)) return -1;
      if (ge_trouble(r, eqlike, scaled_tol(b, i, tol))) return -(i + 1);
    }
    if (r.kmin == r.n - 1 &&
        ((r.kmax == r.n && std::fabs(r.gmin - r.gmax) < fixtol) || r.gmin < tsmall))
      mark_redundant(lp, rowmark, i, markclass);
  }
  return 0;
}

// The common rows of the test, an inequality (not equality-like, with safe
// kept values) whose contributions are finite on both sides, read with the
// general rules taken for that shape: true when the row is done (fine, with
// its redundancy mark set as the general path sets it); false leaves the row
// untouched for the general path (a recomputation or trouble to confirm).
bool quiet_row(const row_arrays &lp, int i, int fl, double tol, double fixtol, double tsmall,
               int *rowmark, int markclass, bool marks) {
  const int type = lp.type[i], n = lp.nnz[i], kmin = lp.nmin[i], kmax = lp.nmax[i];
  const double gmin = lp.minres[i], gmax = lp.maxres[i];
  const bool sure = (fl & ROWF_INTCOEF) || trusted_class(class_of(lp, i));
  if (type == LPD_ROW_LE && kmin == n && kmax == n - 1) {
    if (!sure && (gmin < -tol || gmax - tol > gmin || (gmax > tol && marks))) return false;
    if (gmax - (std::fabs(gmin) + 1) * tol > gmin || gmin < -tol) return false;
    if (std::fabs(gmin - gmax) < fixtol || gmax > -tsmall)
      mark_redundant(lp, rowmark, i, markclass);
    return true;
  }
  if (type == LPD_ROW_GE && kmin == n - 1 && kmax == n) {
    if (!sure && (gmax > tol || gmax - tol > gmin || (gmin < -tol && marks))) return false;
    if (gmax - (std::fabs(gmax) + 1) * tol > gmin || gmax > tol) return false;
    if (std::fabs(gmin - gmax) < fixtol || gmin < tsmall) mark_redundant(lp, rowmark, i, markclass);
    return true;
  }
  return false;
}

}  // namespace

int bnb_test_infeas_rows(bnbdata *bnb, lpdata *lp, int *rowmark, double *collo, double *colup,
                         int markclass, double tol, double fixtol) {
  if (!bnb || !lp || !lp->row_nnz) return 0;
  const row_arrays v = arrays_of(*lp);
  const int m = lp->m;
  // Out of the row loop: the division would otherwise be taken for every row.
  const double tsmall = std::min(tol / 100, 1e-7);
  for (int i = 0; i < m; ++i) {
    if (rowmark) rowmark[i] = 0;
    const int fl = v.flags[i];
    if (v.type[i] == LPD_ROW_FREE || (fl & ROWF_REMOVED) || class_of(v, i) == 10) {
      v.cls[i] = RCLS_REMOVED;
      if (rowmark) rowmark[i] = 1;
      continue;
    }
    if (fl & ROWF_NONLINEAR) continue;
    if (!(fl & (ROWF_UNSAFE | ROWF_EQLIKE)) &&
        quiet_row(v, i, fl, tol, fixtol, tsmall, rowmark, markclass, rowmark != nullptr))
      continue;
    const bool recompute =
        (fl & ROWF_UNSAFE) || (!trusted_class(class_of(v, i)) && !(fl & ROWF_INTCOEF) &&
                               looks_bad(v, i, tol, rowmark != nullptr));
    if (recompute) refresh_row(bnb, i, collo, colup, bnb->rhs);
    if (int r = test_one_row(bnb, v, rowmark, i, markclass, tol, fixtol, tsmall)) return r;
  }
  return 0;
}

void bnb_improve_bound_use_frac(bnbdata *bnb, int column, int a, int d, int *lower, int *upper) {
  const int k = ipos(bnb, column);
  if (k < 0 || a <= 0 || d <= 0) return;
  // Products in 64 bits: a bound times a step coefficient may leave the int range.
  const int64_t A = a, D = d, lim = 2147483645 / a;
  const int64_t lo_now = bnb->ip.ilb[k], up_now = bnb->ip.iub[k];
  if (lower && *lower > ILO && (A * *lower) % D != 0 && *lower < lim) {
    int64_t v = *lower;
    do {
      ++v;
    } while ((A * v) % D != 0 && v <= up_now && v < lim);
    *lower = static_cast<int>(v);
  }
  if (upper && *upper < IUP && (A * *upper) % D != 0) {
    int64_t v = *upper;
    while (v >= lo_now && v < lim && (A * v) % D != 0) --v;
    *upper = static_cast<int>(std::max<int64_t>(v, INT32_MIN + 1LL));
  }
}

int bnb_restore_int_bounds(bnbdata *bnb, const int *savedlb, const int *savedub, int *colbuf,
                           double *valbuf, int tomodel) {
  ipdata &ip = bnb->ip;
  int rc = 0;
  // Most restores find nothing moved (a trial whose propagation fixed
  // nothing): two block compares spare the column-by-column look.
  if (std::equal(savedlb, savedlb + ip.nint, ip.ilb) &&
      std::equal(savedub, savedub + ip.nint, ip.iub))
    return 0;
  if (colbuf && valbuf && tomodel) {
    int cnt = 0;
    for (int k = 0; k < ip.nint; ++k)
      if (savedlb[k] != ip.ilb[k]) {
        const int j = ip.intlist[k];
        lpdata_update_row_lbound(&bnb->lp, j, ip.ilb[k], savedlb[k]);
        ip.ilb[k] = savedlb[k];
        colbuf[cnt] = j, valbuf[cnt++] = dlo(savedlb[k]);
      }
    if (cnt) rc = bnb_ZQmodifyLowerBounds(bnb, cnt, colbuf, valbuf);
    cnt = 0;
    for (int k = 0; k < ip.nint; ++k)
      if (savedub[k] != ip.iub[k]) {
        const int j = ip.intlist[k];
        lpdata_update_row_ubound(&bnb->lp, j, ip.iub[k], savedub[k]);
        ip.iub[k] = savedub[k];
        colbuf[cnt] = j, valbuf[cnt++] = dup(savedub[k]);
      }
    if (cnt) rc = bnb_ZQmodifyUpperBounds(bnb, cnt, colbuf, valbuf);
    return rc;
  }
  // Blocks whose bounds all stand as saved are passed over by two block
  // compares; the others are restored column by column, in order.
  constexpr int kBlock = 64;
  for (int k = 0; k < ip.nint; ++k) {
    if (k % kBlock == 0) {
      const int len = std::min(kBlock, ip.nint - k);
      if (std::equal(savedlb + k, savedlb + k + len, ip.ilb + k) &&
          std::equal(savedub + k, savedub + k + len, ip.iub + k)) {
        k += len - 1;
        continue;
      }
    }
    const int j = ip.intlist[k];
    if (savedlb[k] != ip.ilb[k]) {
      const double v = dlo(savedlb[k]);
      if (tomodel) rc = bnb_ZQmodifyLowerBounds(bnb, 1, &j, &v);
      lpdata_update_row_lbound(&bnb->lp, j, ip.ilb[k], savedlb[k]);
      ip.ilb[k] = savedlb[k];
    }
    if (savedub[k] != ip.iub[k]) {
      const double v = dup(savedub[k]);
      if (tomodel) rc = bnb_ZQmodifyUpperBounds(bnb, 1, &j, &v);
      lpdata_update_row_ubound(&bnb->lp, j, ip.iub[k], savedub[k]);
      ip.iub[k] = savedub[k];
    }
  }
  return rc;
}
