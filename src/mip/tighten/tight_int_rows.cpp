// Integer tightening on all-integer equality rows (root only).
//
// Two arguments that activity-bound propagation cannot see: when the row's
// residual over the lower bounds is smaller than the smallest coefficient on
// one side, some column of the other side must rise (minimum-coefficient
// argument); and when all columns but one share a common divisor of the
// right-hand side, the remaining column is restricted to multiples (the
// divisibility argument), which becomes the column's step data for every
// later step rounding.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

bool row_taken(const bnbdata *b, int i) {
  const lpdata &lp = b->lp;
  const int c = row_class(lp, i);
  if (lp.rowtype[i] != LPD_ROW_EQ || (lp.rowflags[i] & (ROWF_NONLINEAR | ROWF_REMOVED)))
    return false;
  if (c != 25 && c != 36) return false;
  if (b->ntrees > 0 && b->cur_tree >= 0 && b->col_tree) {
    const colview r = row(lp, i);
    for (int t = 0; t < r.len; ++t)
      if (b->col_tree[r.rows[t]] != b->cur_tree + 1) return false;
  }
  return true;
}


bool root_mode(const bnbdata *b, int node) { return node < 0 || b->pool.nodes[node].parent < 0; }

// Integer bounds of integer column j (position k).
struct member {
  int j, k;
  double a;
};

int round_up_tol(double y, double t) {
  double k = std::floor(y + 0.5);
  if (y - t > k) k += 1;
  return static_cast<int>(std::min(k, 2147483645.0));
}

// Minimum-coefficient argument of one row; false when it found the node infeasible.
bool min_coef_argument(bnbdata *b, int i, const double *rhs, tight_changes *tc) {
  const lpdata &lp = b->lp;
  ipdata &ip = b->ip;
  const double t = std::max(10 * b->inttol, 1e-4), s = std::max(b->inttol, 1e-5);
  const colview r = row(lp, i);
  double W = rhs[i], sumlb = 0.0, P = INF, N = INF;
  int npos = 0, nneg = 0, posfin = 0, negfin = 0;
  for (int q = 0; q < r.len; ++q) {
    const int j = r.rows[q], k = ipos(b, j);
    const double a = r.vals[q];
    if (a == 0.0) continue;
    if (k < 0) {
      if (b->lb[j] == b->ub[j]) { W -= a * b->lb[j]; continue; }
      return true;  // a free continuous column: no argument here
    }
    if (ip.ilb[k] == ip.iub[k]) { W -= a * ip.ilb[k]; continue; }
    if (ip.ilb[k] <= ILO) return true;
    sumlb += a * ip.ilb[k];
    const bool fin = ip.iub[k] < IUP;
    if (a > 0) ++npos, posfin += fin, P = std::min(P, a);
    else ++nneg, negfin += fin, N = std::min(N, -a);
  }
  if (npos == 0 || nneg == 0) return true;
  const bool pos_ok = npos <= 10 && posfin == npos, neg_ok = nneg <= 10 && negfin == nneg;
  if (!pos_ok && !neg_ok) return true;
  auto range = [&](bool positive) {
    double R = 0.0;
    for (int q = 0; q < r.len; ++q) {
      const int k = ipos(b, r.rows[q]);
      const double a = r.vals[q];
      if (k < 0 || a == 0.0 || ip.ilb[k] == ip.iub[k] || (a > 0) != positive) continue;
      R += std::fabs(a) * static_cast<double>(ip_span(ip, k));
    }
    return R;
  };
  W -= sumlb;
  bool fixed_one = false;
  if (-W > (std::fabs(W) + 1) * s && N + W > s && posfin == npos) {
    double L = N + W, Rp = range(true);
    for (int q = 0; q < r.len && L >= s; ++q) {
      const int j = r.rows[q], k = ipos(b, j);
      const double a = r.vals[q];
      if (k < 0 || a <= 0 || ip.ilb[k] == ip.iub[k]) continue;
      const double span = static_cast<double>(ip_span(ip, k));
      const double y = std::max(0.0, (L - Rp + a * span) / a);
      const int kk = round_up_tol(y, t);
      const int nl = ip.ilb[k] + kk;
      if (nl > ip.iub[k]) return false;
      if (kk > 0) {
        change_bounds(b, k, 1, nl, ip.ilb[k] + y, 0, ip.iub[k], ip.iub[k], tc);
        if (ip.ilb[k] == ip.iub[k]) fixed_one = true;
      }
      L -= a * kk, W -= a * kk, Rp -= a * kk;
    }
  }
  if (!fixed_one && W > (std::fabs(W) + 1) * s && P - W > s && negfin == nneg) {
    const double Y = P - W - range(false);
    for (int q = 0; q < r.len; ++q) {
      const int j = r.rows[q], k = ipos(b, j);
      const double a = r.vals[q];
      if (k < 0 || a >= 0 || ip.ilb[k] == ip.iub[k]) continue;
      const double span = static_cast<double>(ip_span(ip, k));
      const double y = std::max(0.0, (Y - a * span) / -a);
      const int kk = round_up_tol(y, t);
      const int nl = ip.ilb[k] + kk;
      if (nl > ip.iub[k]) return false;
      if (kk > 0) change_bounds(b, k, 1, nl, ip.ilb[k] + y, 0, ip.iub[k], ip.iub[k], tc);
      (void)j;
    }
  }
  return true;
}

// Step data arrays (allocated on first use at the root).
bool step_arrays(bnbdata *b, tight_state *ts) {
  if (!ts || ts->step_failed) return false;
  if (ts->step_a) return true;
  ts->step_a = static_cast<int *>(std::calloc(2 * static_cast<size_t>(b->lp.n) + 2, sizeof(int)));
  if (!ts->step_a) {
    ts->step_failed = 1;
    return false;
  }
  ts->step_d = ts->step_a + b->lp.n + 1;
  return true;
}

// Rounds column j's bounds to multiples under (a, d); true when a bound moved.
bool apply_step(bnbdata *b, int j, int a, int d, tight_changes *tc) {
  ipdata &ip = b->ip;
  const int k = ipos(b, j);
  int lo = ip.ilb[k], up = ip.iub[k];
  bnb_improve_bound_use_frac(b, j, a, d, &lo, &up);
  const bool lch = lo > ip.ilb[k], uch = up < ip.iub[k];
  if (!lch && !uch) return false;
  if (up < lo) {
    tc->status = -1;
    return true;
  }
  change_bounds(b, k, lch, lo, lo, uch, up, up, tc);
  return true;
}

// Divisibility argument of one row; true when a bound changed.
bool divisibility_argument(bnbdata *b, int i, const double *rhs, tight_changes *tc) {
  const lpdata &lp = b->lp;
  ipdata &ip = b->ip;
  // The moduli come from truncated coefficients: only rows whose slack is
  // integer (integral coefficients and right-hand side) carry the argument.
  const int slack = lp.n + i;
  if (slack >= ip.map_cap || ip.intmap[slack] < 0) return false;
  const colview r = row(lp, i);
  double res = rhs[i];
  long long g1 = 0, g2 = 0;
  int n1 = 0, n2 = 0, c1 = -1, c2 = -1;
  for (int q = 0; q < r.len; ++q) {
    const int j = r.rows[q], k = ipos(b, j);
    const double a = r.vals[q];
    if (k < 0) {
      // A continuous column that still moves (an implied integer of the
      // row) takes part in the row's sum: no modulus follows for the rest.
      if (a != 0.0 && b->lb[j] != b->ub[j]) return false;
      res -= a * b->lb[j];
      continue;
    }
    if (ip.ilb[k] == ip.iub[k]) {
      res -= a * ip.ilb[k];
      continue;
    }
    const long long c = static_cast<long long>(std::fabs(a) + b->zero_tol);
    if (c == 0) continue;
    if (n1 == 0) {
      g1 = c, n1 = 1, c1 = j;
    } else if (std::gcd(g1, c) >= 2) {
      g1 = std::gcd(g1, c), ++n1, c1 = j;
    } else {
      g2 = n2 == 0 ? c : std::gcd(g2, c);
      if (g2 < 2) return false;
      ++n2, c2 = j;
    }
  }
  if (n1 + n2 < 2) return false;
  const long long ir = static_cast<long long>(std::fabs(res) + b->zero_tol);
  int col = -1;
  long long a = 0, d = 0;
  if (n2 == 1 && n1 >= 1) col = c2, a = g2, d = ir ? std::gcd(g1, ir) : g1;
  else if (n1 == 1 && n2 >= 1) col = c1, a = g1, d = ir ? std::gcd(g2, ir) : g2;
  if (col < 0 || d < 2 || a > 2147483647LL || d > 2147483647LL) return false;
  tight_state *ts = tight_get(b);
  if (step_arrays(b, ts)) {
    ts->step_a[col] = static_cast<int>(a);
    ts->step_d[col] = static_cast<int>(d);
    ts->step_derived = 1;
  }
  return apply_step(b, col, static_cast<int>(a), static_cast<int>(d), tc);
}

}  // namespace

void bnb_ip_row_tighing(bnbdata *bnb, tight_changes *tc, double objlimit, const double *rhs,
                        int *scratch) {
  (void)scratch;
  if (tc->treemode || !root_mode(bnb, tc->node) || !bnb->lp.arow) return;
  if (!rhs) rhs = bnb->rhs;
  for (int i = 0; i < bnb->lp.m; ++i) {
    if (!row_taken(bnb, i)) continue;
    if (bnb->lp.rowflags[i] & ROWF_UNSAFE)
      lpdata_setup_rowbounds_irow(&bnb->lp, rhs, tc->collo ? tc->collo : bnb->lb,
                                  tc->colup ? tc->colup : bnb->ub, bnb->ip.intmap, bnb->ip.ilb,
                                  bnb->ip.iub, i, nullptr);
    if (!min_coef_argument(bnb, i, rhs, tc)) {
      tc->status = -1;
      return;
    }
    if (divisibility_argument(bnb, i, rhs, tc)) {
      if (tc->status < 0) return;
      const colview r = row(bnb->lp, i);
      if (bound_tigth_list(bnb, r.len, r.rows, objlimit, rhs, tc) < 0) {
        tc->status = -1;
        return;
      }
    }
  }
}

int bound_tigth_list(bnbdata *bnb, int count, const int *columns, double objlimit,
                     const double *rhs, tight_changes *tc) {
  ipdata &ip = bnb->ip;
  for (int q = 0; q < count; ++q) {
    const int j = columns[q], k = ipos(bnb, j);
    if (k < 0 || ip.ilb[k] == ip.iub[k]) continue;
    if (bnb->ntrees > 0 && bnb->cur_tree >= 0 && bnb->col_tree &&
        bnb->col_tree[j] != bnb->cur_tree + 1)
      continue;
    int nlb, nub, dolo, doup;
    double xlo, xup;
    if (tight_round_column(bnb, k, tight_obj_as_row(bnb, j), objlimit, rhs, tc->collo, tc->colup,
                           &nlb, &nub, &xlo, &xup, &dolo, &doup) < 0)
      return -1;
    if (dolo || doup) change_bounds(bnb, k, dolo, nlb, xlo, doup, nub, xup, tc);
  }
  return 0;
}
