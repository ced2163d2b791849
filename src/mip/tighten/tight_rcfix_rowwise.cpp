// Row-wise reduced-cost fixing of binaries at the root.
//
// Column-wise fixing looks at one column at a time. Here the rows of classes
// 2, 25 and 36 are read in <= form: when several binaries of a row could each
// leave their relaxation side within the gap but no two of them together can,
// a binary whose move cannot be absorbed by the row unless another column
// moves at a price that closes the gap is fixed at its relaxation side. Set
// rows add the reduced cost of a column that a move forces off its side.
//
// Every argument rests on the relaxation bound obj(x) >= z* + sum of the
// reduced costs of the moves: a fixing only removes points whose moves cost
// more than the gap divided by the fixing factor.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

// One row under check, in <= form.
struct row_check {
  // the row
  bnbdata *b;               // search record
  int len;                  // entries
  const int *cols;          // their columns
  const double *coefs;      // their coefficients (row orientation)
  int dir;                  // +1, or -1 to read the row negated
  bool equality;            // the row is an equality row
  // costs
  const double *dj;         // root reduced costs
  double s;                 // objective sense
  double gap, f;            // gap and fixing factor
  // marks
  int *colmark;             // candidate marks: +(pos + 1) top group, -(pos + 1) second group
  int *counted;             // forcing mark sign of a column counted for the current candidate
  const int *setmark;       // set-row marks
  // sums
  double e;                 // right-hand side less the least activity of the unfixed columns
  double S1, S2;            // capacity used by the non-consumers of each group at their side
  // largest |coefficient| of unfixed integer columns outside the top group
  double M;
  double K;                 // room tolerance
};

bool fixed(const bnbdata *b, int j) { return b->lb[j] == b->ub[j]; }
bool intlike(const bnbdata *b, int j) {
  return ipos(b, j) >= 0 || (b->lp.colflags[j] & COLF_IMPLINT) != 0;
}
bool binlike(const bnbdata *b, int j) {
  return b->lb[j] == 0.0 && b->ub[j] == 1.0 && intlike(b, j);
}

// Fixes binary j at its relaxation side (the lower one when atlower).
void fix_binary(bnbdata *b, int j, bool atlower) {
  const int k = ipos(b, j);
  if (k >= 0) {
    if (atlower) root_set_iub(b, k, 0);
    else root_set_ilb(b, k, 1);
  } else if (atlower) {
    lpdata_update_row_lp_ubound(&b->lp, j, b->ub[j], 0.0);
    model_upper(b, j, 0.0);
  } else {
    lpdata_update_row_lp_lbound(&b->lp, j, b->lb[j], 1.0);
    model_lower(b, j, 1.0);
  }
  if (atlower) b->ub[j] = 0.0;
  else b->lb[j] = 1.0;
}

// Set rows through which moving p off its side forces other columns off
// theirs: counts them (clear=false) and adds their costs to R, or clears
// their marks again (clear=true).
void count_forced(row_check &c, int p, bool pupper, double *R, bool clear) {
  const colview col = column(c.b->lp, p);
  for (int t = 0; t < col.len; ++t) {
    const int r = col.rows[t], cls = row_class(c.b->lp, r);
    const int d = cls == 3 ? 1 : cls == 15 ? -1 : 0;
    const int mark = d ? c.setmark[r] : 0;
    if (!mark) continue;
    const int q = std::abs(mark) - 1;
    if (q == p) continue;
    if (clear) {
      c.counted[q] = 0;
      continue;
    }
    const double o = d * col.vals[t];
    if (pupper ? !(o < 0) : !(o > 0)) continue;
    if (c.counted[q]) continue;
    const double sq = c.s * c.dj[q], thr = (*R + 1) * 1e-4;
    if ((mark < 0 && sq > thr) || (mark > 0 && sq < -thr)) {
      c.counted[q] = mark > 0 ? 1 : -1;
      *R += std::fabs(c.dj[q]);
    }
  }
}

// Scans the row's other columns for candidate p with room o and move cost R:
// true when p must be fixed.
bool scan_row(const row_check &c, int p, double o, double R) {
  const bnbdata *b = c.b;
  double S3 = 0, S4 = 0;
  for (int q = 0; q < c.len; ++q) {
    const int j = c.cols[q];
    if (j == p || fixed(b, j) || c.colmark[j] > 0) continue;
    const double a = c.dir * c.coefs[q], C = std::fabs(a), range = b->ub[j] - b->lb[j];
    if (!intlike(b, j)) {
      // what the column can add to fill an equality row
      S3 += C * range;
      continue;
    }
    const int cnt = c.counted[j];
    const bool forced_in = (cnt > 0 && a < 0) || (cnt < 0 && a > 0);
    if (C <= c.K + o - S4) {
      if (forced_in) S4 += C;
      else if (!cnt) S3 += C * range;
    } else if (forced_in) {
      return true;
    } else if (!cnt && c.colmark[j] == 0) {
      const double v = c.s * c.dj[j] * (a < 0 ? -1.0 : 1.0);
      if (v < 0 && (std::fabs(v) + R) * c.f > c.gap) return true;
    }
  }
  if (R * c.f > c.gap) return true;
  return c.equality && S3 < o - (std::fabs(o) + 1) * c.K - S4;
}

// Least activity of the unfixed columns and the largest two candidate costs;
// false when the row cannot give a fixing.
bool row_setup(row_check &c, double rhs, double *F, double *G) {
  const bnbdata *b = c.b;
  c.e = c.dir * rhs;
  *F = *G = 0;
  for (int q = 0; q < c.len; ++q) {
    const int j = c.cols[q];
    const double a = c.dir * c.coefs[q];
    if (fixed(b, j)) {
      c.e -= a * b->lb[j];
      continue;
    }
    if (b->lb[j] < -1e8 || b->ub[j] > 1e8) return false;
    c.e -= a * b->lb[j] + (a < 0 ? a * (b->ub[j] - b->lb[j]) : 0.0);
    const double d = std::fabs(c.dj[j]);
    if (!binlike(b, j) || d <= 1e-4) continue;
    if (d > *F) *G = *F, *F = d;
    else if (d > *G) *G = d;
  }
  return c.gap <= (*F + *G) * c.f && *F > 0 && *G > 0;
}

// Candidates sorted by cost, split into the top and the second group; marks
// them and sums the groups. The number of candidates kept (0: none).
int collect(row_check &c, double F, tight_rc_cand *work, int *ntop, int *consumer) {
  const bnbdata *b = c.b;
  int n = 0;
  for (int q = 0; q < c.len; ++q) {
    const int j = c.cols[q];
    const double d = std::fabs(c.dj[j]);
    if (!fixed(b, j) && binlike(b, j) && d > 1e-4 && c.gap <= (F + d) * c.f) work[n++] = {q, d};
  }
  if (n < 2) return 0;
  std::sort(work, work + n, [](const tight_rc_cand &x, const tight_rc_cand &y) {
    return x.cost > y.cost || (x.cost == y.cost && x.pos < y.pos);
  });
  int t = 1;
  while (t < n && c.gap < (work[t - 1].cost + work[t].cost) * c.f) ++t;
  if (t < 2) return 0;
  int k = t;
  while (k < n && (work[k].cost + work[t - 1].cost) > c.gap / c.f) ++k;
  *ntop = t;
  *consumer = -1;
  double cmax = -1;
  c.S1 = c.S2 = 0;
  for (int i = 0; i < k; ++i) {
    const int q = work[i].pos, j = c.cols[q];
    const double a = c.dir * c.coefs[q];
    c.colmark[j] = i < t ? q + 1 : -(q + 1);
    if (a * c.s * c.dj[j] > 0) {
      if (std::fabs(a) > cmax) cmax = std::fabs(a), *consumer = i;
    } else {
      (i < t ? c.S1 : c.S2) += std::fabs(a);
    }
  }
  c.M = 0;
  for (int q = 0; q < c.len; ++q) {
    const int j = c.cols[q];
    if (!fixed(b, j) && intlike(b, j) && c.colmark[j] <= 0)
      c.M = std::max(c.M, std::fabs(c.dir * c.coefs[q]));
  }
  return k;
}

}  // namespace

int check_row_for_rcost(bnbdata *bnb, int row, int len, const int *cols, const double *coefs,
                        const double *dj, int dir, double rhs, double gap, double f,
                        tight_rc_cand *work, const int *setmark) {
  tight_state *t = tight_get(bnb);
  if (!t || len < 2) return 0;
  row_check c{bnb, len, cols, coefs, dir, bnb->lp.rowtype[row] == LPD_ROW_EQ, dj, sense(bnb), gap,
              f, t->rc_colmark, t->rc_counted, setmark, 0, 0, 0, 0, 0};
  double F = 0, G = 0;
  if (!row_setup(c, rhs, &F, &G)) return 0;
  int ntop = 0, cons = -1;
  const int k = collect(c, F, work, &ntop, &cons);
  if (k == 0) return 0;
  c.K = std::max(1e-5, bnb->feas_tol) * (std::fabs(c.e) + 1);
  int nfixed = 0;
  const double acons = cons >= 0 ? std::fabs(coefs[work[cons].pos]) : 0.0;
  if (cons >= 0 && c.M > c.e - c.S1 - c.S2 - acons + c.K) {
    for (int i = k - 1; i >= 0; --i) {
      const int p = cols[work[i].pos];
      const double a = dir * coefs[work[i].pos], sp = c.s * dj[p];
      const bool consumer = a * sp > 0, top = i < ntop, atlower = sp > 0;
      double o = top ? c.e - c.S1 - c.S2 : c.e - c.S1;
      if (consumer) o -= std::fabs(a);
      else if (top) o += std::fabs(a);
      bool fix = o < -c.K;
      if (!fix && !(c.M < o + c.K)) {
        double R = std::fabs(sp);
        const double big =
            std::max(std::fabs(double(bnb->root_up[p])), std::fabs(double(bnb->root_down[p])));
        if (big > R + (R + 1) * 1e-4) count_forced(c, p, !atlower, &R, false);
        fix = scan_row(c, p, o, R);
        count_forced(c, p, !atlower, &R, true);
      }
      if (fix && !fixed(bnb, p)) {
        fix_binary(bnb, p, atlower);
        ++nfixed;
      }
    }
  }
  for (int i = 0; i < k; ++i) c.colmark[cols[work[i].pos]] = 0;
  return nfixed;
}

int bnb_int_row_rec_cost_check(bnbdata *bnb, const double *dj, tight_rc_cand *work, double objval,
                               double gap, double f) {
  (void)objval;
  const lpdata &lp = bnb->lp;
  if (!dj || f <= 0 || lp.m <= 0) return 0;
  double big = 0, second = 0;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    if (fixed(bnb, j)) continue;
    const double d = std::fabs(dj[j]);
    if (d > big) second = big, big = d;
    else if (d > second) second = d;
  }
  if (gap > (big + second) * f) return 0;
  std::vector<tight_rc_cand> own;
  if (!work) {
    own.resize(static_cast<size_t>(lp.n) + 1);
    work = own.data();
  }
  std::vector<int> setmark(static_cast<size_t>(lp.m), 0);
  const double s = sense(bnb);
  for (int i = 0; i < lp.m; ++i) {
    const int cls = row_class(lp, i), d = cls == 3 ? 1 : cls == 15 ? -1 : 0;
    if (!d) continue;
    const colview r = row(lp, i);
    for (int q = 0; q < r.len; ++q) {
      const double o = d * r.vals[q], sd = dj[r.rows[q]] * s;
      if ((o < 0 && sd > 0.001) || (o > 0 && sd < -0.001)) {
        setmark[i] = o > 0 ? r.rows[q] + 1 : -(r.rows[q] + 1);
        break;
      }
    }
  }
  int total = 0;
  for (int i = 0; i < lp.m; ++i) {
    const int type = lp.rowtype[i], cls = row_class(lp, i);
    if (type == LPD_ROW_FREE || !(cls == 2 || cls == 25 || cls == 36)) continue;
    const colview r = row(lp, i);
    const int dir = type == LPD_ROW_GE ? -1 : 1;
    total += check_row_for_rcost(bnb, i, r.len, r.rows, r.vals, dj, dir, bnb->rhs[i], gap, f, work,
                                 setmark.data());
    if (type == LPD_ROW_EQ)
      total += check_row_for_rcost(bnb, i, r.len, r.rows, r.vals, dj, -1, bnb->rhs[i], gap, f, work,
                                   setmark.data());
  }
  return total;
}
