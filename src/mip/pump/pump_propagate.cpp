// Fixing by propagation around the pump's rounded point: when the rounding
// keeps failing, the integer columns are fixed one at a time in order of
// confidence (closest to the relaxation first) at the rounded value and the
// fixing is propagated through the GUB rows (a member that occupies its row
// pushes the others out). A fixing that leaves a row unsatisfiable under the
// local bounds is undone and the opposite value tried; a column that fails
// both ways keeps its first value and gets a larger cost weight. Everything
// is local: the record's bounds never change, and xr takes the values only
// when the pass was not stopped by the time limit or an interrupt.
//
// The value a position is first fixed at is the rounded value on the
// relaxation's side: for a binary-range position the other bound
// (lb + ub - H) when the relaxation lies more than a half away from H, for a
// general position the whole value nearest the relaxation, clamped to the
// position's integer bounds.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump_internal.h"
#include "tarvo.h"

namespace {

constexpr double kRowTol = 1e-7;        // row tolerance of the feasibility tests
constexpr double kWeightRaise = 100;    // below it a failed column's weight grows tenfold
constexpr int kMinRecords = 2;          // fewer records fix nothing

struct prop {
  bnbdata *bnb;
  std::vector<int> lo, up;      // local integer bounds by position
  std::vector<int> list;        // columns the current propagation changed
  std::vector<int> old_lo, old_up;  // their local bounds before (parallel to list)
  std::vector<char> listed;     // per column: on the list
};

double col_lo(const prop &P, int j) {
  const int p = P.bnb->ip.intmap[j];
  return p >= 0 ? pump_int_lb(P.lo[static_cast<size_t>(p)]) : P.bnb->lb[j];
}
double col_up(const prop &P, int j) {
  const int p = P.bnb->ip.intmap[j];
  return p >= 0 ? pump_int_ub(P.up[static_cast<size_t>(p)]) : P.bnb->ub[j];
}

bool row_tested(const bnbdata *bnb, int i) {
  const int t = bnb->lp.rowtype[i], f = pump_rowflags(bnb, i);
  return t != -2 && !(f & (0x2000 | 0x200 | 0x4 | 0x10)) && pump_rowclass(bnb, i) != 10;
}

// Row i cannot hold under the local bounds.
bool row_infeasible(const prop &P, int i) {
  const bnbdata *bnb = P.bnb;
  if (!row_tested(bnb, i)) return false;
  double lo = 0, hi = 0;
  const pump_span r = pump_row(bnb, i);
  for (int u = r.b; u < r.e; ++u) {
    const int j = r.idx[u];
    if (j < 0) continue;
    const double a = r.val[u], l = col_lo(P, j), h = col_up(P, j);
    lo += a > 0 ? (l <= -1e30 ? -1e30 : a * l) : (h >= 1e30 ? -1e30 : a * h);
    hi += a > 0 ? (h >= 1e30 ? 1e30 : a * h) : (l <= -1e30 ? 1e30 : a * l);
  }
  const int t = bnb->lp.rowtype[i];
  const double rhs = bnb->rhs[i], tol = kRowTol * (1 + std::fabs(rhs));
  if (t >= 0 && lo > -1e29 && lo > rhs + tol) return true;
  return t <= 0 && hi < 1e29 && hi < rhs - tol;
}

bool column_infeasible(const prop &P, int j) {
  const pump_span c = pump_col(P.bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] >= 0 && row_infeasible(P, c.idx[t])) return true;
  return false;
}

void fix_local(prop &P, int p, int v) {
  P.lo[static_cast<size_t>(p)] = P.up[static_cast<size_t>(p)] = v;
}

// GUB rule: column j occupies row i, so every other member leaves it.
bool push_out(prop &P, int i, int j, int s) {
  const ipdata &ip = P.bnb->ip;
  const pump_span r = pump_row(P.bnb, i);
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    const int q = k >= 0 && k != j ? ip.intmap[k] : -1;
    if (q < 0) continue;
    const int off = s * r.val[u] <= 0 ? 1 : 0;
    const size_t qs = static_cast<size_t>(q);
    if (P.lo[qs] == P.up[qs]) {
      if (P.lo[qs] != off) return false;
      continue;
    }
    if (off < P.lo[qs] || off > P.up[qs]) return false;
    if (!P.listed[static_cast<size_t>(k)]) {
      P.listed[static_cast<size_t>(k)] = 1, P.list.push_back(k);
      P.old_lo.push_back(P.lo[qs]), P.old_up.push_back(P.up[qs]);
    }
    fix_local(P, q, off);
  }
  return true;
}

// Propagates the fixing of column j through its GUB rows. false when a row
// became infeasible.
bool propagate_col(prop &P, int j) {
  const ipdata &ip = P.bnb->ip;
  const int p = ip.intmap[j];
  if (p < 0) return true;
  const pump_span c = pump_col(P.bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    const int s = i >= 0 ? pump_gub_sign(P.bnb, i) : 0;
    if (s == 0) continue;
    const double sa = s * c.val[t];
    const bool occupies = (sa > 0 && P.lo[static_cast<size_t>(p)] == 1) || (sa < 0 && P.up[static_cast<size_t>(p)] == 0);
    if (occupies && !push_out(P, i, j, s)) return false;
  }
  return true;
}

bool fix_and_propagate(prop &P, int p, int v, int propagate) {
  const int j = P.bnb->ip.intlist[p];
  fix_local(P, p, v);
  if (column_infeasible(P, j)) return false;
  if (!propagate) return true;
  if (!propagate_col(P, j)) return false;
  for (size_t q = 0; q < P.list.size(); ++q)
    if (!propagate_col(P, P.list[q]) || column_infeasible(P, P.list[q])) return false;
  return !column_infeasible(P, j);
}

void clear_list(prop &P) {
  for (int k : P.list) P.listed[static_cast<size_t>(k)] = 0;
  P.list.clear(), P.old_lo.clear(), P.old_up.clear();
}

// Takes back a propagation (newest change first) and position p's fixing.
void undo(prop &P, int p, int lo0, int up0) {
  const ipdata &ip = P.bnb->ip;
  for (size_t t = P.list.size(); t-- > 0;) {
    const size_t q = static_cast<size_t>(ip.intmap[P.list[t]]);
    P.lo[q] = P.old_lo[t], P.up[q] = P.old_up[t];
  }
  clear_list(P);
  P.lo[static_cast<size_t>(p)] = lo0, P.up[static_cast<size_t>(p)] = up0;
}

struct record {
  int p;
  float dist;
  float third;
};

std::vector<record> make_records(const bnbdata *bnb, const double *x, std::vector<double> &H) {
  const ipdata &ip = bnb->ip;
  std::vector<record> recs;
  for (int p = 0; p < ip.nint; ++p) {
    if (pump_fixed_pos(bnb, p)) continue;
    const int j = ip.intlist[p];
    double d;
    if (pump_binary_range(bnb, p)) {
      double &h = H[static_cast<size_t>(p)];
      if (h != std::trunc(h)) h = std::fabs(x[j] - ip.ilb[p]) > 0.5 ? ip.iub[p] : ip.ilb[p];
      d = pump_fold(std::fabs(x[j] - h));
    } else {
      d = pump_fold(std::fabs(H[static_cast<size_t>(p)] - x[j]));
    }
    const pump_span c = pump_col(bnb, j);
    int eq = 0;
    for (int t = c.b; t < c.e; ++t) eq += c.idx[t] >= 0 && bnb->lp.rowtype[c.idx[t]] == 0;
    recs.push_back({p, static_cast<float>(d), static_cast<float>(-eq)});
  }
  std::stable_sort(recs.begin(), recs.end(), [](const record &a, const record &b) {
    if (a.dist != b.dist) return a.dist < b.dist;
    return a.third < b.third;
  });
  return recs;
}

}  // namespace

int pump_propagation_target(int lb, int ub, double h, double x) {
  if (ub == lb + 1) {
    const int v = static_cast<int>(std::trunc(h + 1e-10));
    return std::fabs(x - h) > 0.5 ? lb + ub - v : v;
  }
  const double t = std::round(x);
  return static_cast<int>(std::fmin(std::fmax(t, pump_int_lb(lb)), pump_int_ub(ub)));
}

int bound_tigh_use_xround_and_xx(bnbdata *bnb, const double *x, double *xr, double *weights, int propagate,
                                 int *err) {
  const ipdata &ip = bnb->ip;
  prop P{bnb, std::vector<int>(ip.ilb, ip.ilb + ip.nint), std::vector<int>(ip.iub, ip.iub + ip.nint), {}, {}, {},
         std::vector<char>(static_cast<size_t>(bnb->lp.n), 0)};
  std::vector<double> H(xr, xr + ip.nint);
  const std::vector<record> recs = make_records(bnb, x, H);
  if (static_cast<int>(recs.size()) < kMinRecords) return 0;
  int changes = 0, failures = 0;
  for (const record &rc : recs) {
    const int t = bnb_timelapsed(bnb, 5, 0, bnb->has_timlim ? bnb->timlim : -1.0);
    if (t != 0) return *err = t < 0 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT, 0;
    double gap = 0, left = 0;
    if (*err || bnb_check_approx_opt(bnb, &gap, &left)) return 0;
    const int p = rc.p, j = ip.intlist[p];
    const size_t ps = static_cast<size_t>(p);
    if (P.lo[ps] == P.up[ps]) continue;
    const int lo0 = P.lo[ps], up0 = P.up[ps];
    const int T = pump_propagation_target(lo0, up0, H[ps], x[j]);
    if (!fix_and_propagate(P, p, T, propagate)) {
      undo(P, p, lo0, up0);
      const int T2 = T == lo0 ? up0 : lo0;
      if (!fix_and_propagate(P, p, T2, propagate)) {
        undo(P, p, lo0, up0);
        fix_local(P, p, T);
        ++failures;
        if (weights && weights[j] < PUMP_WEIGHT_CAP) weights[j] *= weights[j] < kWeightRaise ? 10 : 1.5;
        H[ps] = T, ++changes;
        continue;
      }
      H[ps] = T2, ++changes;
    } else if (H[ps] != T) {
      H[ps] = T, ++changes;
    }
    for (int k : P.list) {
      const size_t q = static_cast<size_t>(ip.intmap[k]);
      if (P.lo[q] == P.up[q] && H[q] != P.lo[q]) H[q] = P.lo[q], ++changes;
    }
    clear_list(P);
  }
  if (changes > 0) std::copy(H.begin(), H.end(), xr);
  return failures == 0 ? -std::max(1, changes) : changes;
}
