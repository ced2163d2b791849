// Integer tightening by a step argument on all-integer equality rows. With
// every column at its lower bound an equality row is short of its rhs by a
// residual r. When r > 0 some positive column must rise by a whole step,
// which adds at least the smallest positive coefficient p_min, so the
// negative columns together must rise by g = p_min - r; each negative
// column must then rise by whatever the others cannot supply. The case
// r < 0 is the mirror image. Example: 3x - 2y = 1 with x, y in [0, 5]
// forces y >= 1.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify_internal.h"
#include "mip/data/lpdata_tighten.h"
#include "tarvo.h"

using lpd::col_of;

namespace {

struct row_sink {
  ZQmodel *model;
  double *lb;
  bool write_back;
};

// The unfixed columns of one sign and their room above the lower bounds.
struct step_side {
  int cnt = 0, finub = 0;
  double amin = 1e300;  // smallest |a|
  double room = 0.0;    // sum (iub - ilb) |a| over finite upper bounds
};

struct step_row {
  step_side pos, neg;
  double r = 0.0;       // rhs minus the activity at the lower bounds
  bool usable = true;
};

step_row read_step_row(const lpdata *lp, const int *intmap, const int *ilb, const int *iub,
                       const double *rhs, const int *mask1, int i) {
  step_row s;
  s.r = rhs[i];
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a == 0.0 || (mask1 && mask1[j] < 0)) continue;
    const int k = intmap[j];
    if (k < 0) return s.usable = false, s;
    if (ilb[k] == iub[k]) {
      s.r -= a * ilb[k];
      continue;
    }
    if (!lpd_ilb_finite(ilb[k])) return s.usable = false, s;
    s.r -= a * ilb[k];
    step_side &d = a > 0 ? s.pos : s.neg;
    ++d.cnt, d.amin = std::min(d.amin, std::fabs(a));
    if (lpd_iub_finite(iub[k]))
      ++d.finub, d.room += (static_cast<double>(iub[k]) - ilb[k]) * std::fabs(a);
  }
  return s;
}

// Raises the columns of one sign (sign +1 or -1) so that they supply the
// gap g together; -1 infeasible, else the number of columns fixed.
int raise_side(lpdata *lp, const int *intmap, int *ilb, int *iub, const int *mask1,
               const int *mask2, int i, int sign, double g, double room, double tol,
               const row_sink &s, bool *rose) {
  const double taup = std::max(1e-5, tol);
  int fixed = 0;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i) && g >= taup; ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p] * sign;
    if (a <= 0.0 || (mask1 && mask1[j] < 0) || (mask2 && mask2[j] < 0)) continue;
    const int k = intmap[j];
    if (ilb[k] == iub[k]) continue;
    const double range = static_cast<double>(iub[k]) - ilb[k];
    const double V = std::max(0.0, (g - room + range * a) / a);
    double W = std::floor(V + 0.5);
    if (W < V - tol) W += 1;
    if (W <= 0) continue;
    if (ilb[k] + W > iub[k]) return -1;
    const int nv = static_cast<int>(ilb[k] + W);
    lpdata_update_row_lbound(lp, j, ilb[k], nv);
    const double d = nv;
    if (s.model) ZQmodifyLowerBounds(s.model, 1, &j, &d);
    if (s.write_back && s.lb) s.lb[j] = d;
    ilb[k] = nv;
    g -= a * W, room -= a * W, *rose = true;
    fixed += ilb[k] == iub[k];
  }
  return fixed;
}

// The rooms of both sides: one summed over its columns, the other taken from
// the row's activity range (row_minres - row_maxres, both rooms together).
// The positive side is summed when it has at most 10 columns, all with
// finite upper bounds, unless the negative side is smaller with all its
// upper bounds finite; else the negative side when it has at most 10 such
// columns. False when neither can be summed: the row is left.
bool step_rooms(const lpdata *lp, int i, const step_row &st, double *room_pos, double *room_neg) {
  const step_side &P = st.pos, &Q = st.neg;
  const bool pos_all = P.finub == P.cnt, neg_all = Q.finub == Q.cnt;
  // Without activity sums both sides are summed.
  if (!lp->row_nnz) {
    *room_pos = P.room, *room_neg = Q.room;
    return true;
  }
  const double range = lp->row_minres[i] - lp->row_maxres[i];
  if (P.cnt <= 10 && pos_all && !(Q.cnt < P.cnt && neg_all)) {
    *room_pos = P.room, *room_neg = range - P.room;
    return true;
  }
  if (Q.cnt <= 10 && neg_all) {
    *room_neg = Q.room, *room_pos = range - Q.room;
    return true;
  }
  return false;
}

bool row_applies(const lpdata *lp, int i) {
  const int cls = static_cast<unsigned char>(lp->rowclass[i]);
  return lp->rowtype[i] == LPD_ROW_EQ && (cls == 25 || cls == 36) &&
         !(lp->rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR));
}

}  // namespace

int lpdata_ip_row_tighing(lpdata *lp, ZQmodel *model, const int *intmap, int *ilb, int *iub,
                          double tol, const double *rhs, double *lb, double *ub, double *work,
                          const int *mask1, const int *mask2, int *fixed, int write_back,
                          int to_model) {
  if (fixed) *fixed = 0;
  if (!lp->arow || !intmap) return 0;
  const int n = lp->n, m = lp->m;
  if (!lb || !ub || !rhs) {
    ZQmodel *src = model ? model : lp->model;
    const bool all = !lb || !ub;
    if (!src ||
        ZQgetLPData(src, nullptr, nullptr, nullptr, work, nullptr, nullptr, nullptr, nullptr,
                    nullptr, all ? work + m : nullptr, all ? work + m + n : nullptr))
      return 0;
    rhs = work;
    if (all) lb = work + m, ub = work + m + n;
  }
  const row_sink s{to_model ? model : nullptr, lb, write_back != 0};
  const double taup = std::max(1e-5, tol);
  bool rose = false;
  for (int i = 0; i < m; ++i) {
    if (!row_applies(lp, i)) continue;
    if (lp->row_nnz && (lp->rowflags[i] & ROWF_UNSAFE))
      lpdata_setup_rowbounds_irow(lp, rhs, lb, ub, intmap, ilb, iub, i, mask1);
    const step_row st = read_step_row(lp, intmap, ilb, iub, rhs, mask1, i);
    if (!st.usable || st.pos.cnt == 0 || st.neg.cnt == 0) continue;
    double room_pos = 0.0, room_neg = 0.0;
    if (!step_rooms(lp, i, st, &room_pos, &room_neg)) continue;
    const double r = st.r, T = (std::fabs(r) + 1) * taup;
    int f = 0;
    bool applied = false;
    if (-r > T && st.neg.amin + r > taup && st.pos.finub == st.pos.cnt) {
      f = raise_side(lp, intmap, ilb, iub, mask1, mask2, i, 1, st.neg.amin + r, room_pos, tol, s,
                     &rose);
      applied = true;
    }
    if (f < 0) return -1;
    // After the first rule the residual lies further below zero, so the
    // mirror rule can only follow a first rule that did not apply.
    if ((!applied || f == 0) && r > T && st.pos.amin - r > taup && st.neg.finub == st.neg.cnt)
      f = raise_side(lp, intmap, ilb, iub, mask1, mask2, i, -1, st.pos.amin - r, room_neg, tol, s,
                     &rose);
    if (f < 0) return -1;
    if (fixed) *fixed += f;
  }
  return rose ? 1 : 0;
}
