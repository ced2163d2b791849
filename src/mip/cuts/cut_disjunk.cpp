// Disjunctive cuts of equality rows with integer structure.
//
// disjunk_intcoef_eq_row_cut looks at an equality in the slicing normal form
// (every term a variable from 0 to its range) for an arithmetic reason why
// the integer terms cannot meet the right-hand side the way the point does,
// and writes a >= cut from it. Four reasons are tried in turn:
//  - a divisor split: the integer terms whose coefficients share a divisor M
//    that does not divide b take the values M z, so the remaining terms sum
//    to at most b - M (k + 1) or at least b - M k; the two sides give the cut
//    d1 P + d0 N >= d0 d1 on the positive part P and negative part N;
//  - pattern cuts when every term is integer with an integral coefficient:
//    weights that every way of meeting the right-hand side adds up to 6
//    (or 2) with;
//  - a rounding cut when every integer coefficient is a multiple of their
//    divisor u: the integer part is a multiple of u and the continuous terms
//    must make up the fractional part of b / u;
//  - a modular cut: the row read modulo a coefficient m of a fractional
//    integer term, with the mixed-integer rounding of remainders.
// Terms above half their range are complemented first (the index stored as
// ~column); the marks are undone on every path. The caller's coefficients
// are never written.
#include <cassert>
#include <cmath>

#include "foundation/sort_kernels.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr int kMaxTerms = 1000;  // longer rows are not examined
constexpr int kMaxActive = 200;  // rows with more active terms are not examined
constexpr double kBig = 1e8;

struct dj_row {
  const search_view *sv;   // integer map and column flags
  int n;                // terms
  int *ind;             // column indices, ~column while complemented
  const double *a;      // caller's coefficients (read only)
  double *c;            // working coefficients (complemented sign), then the cut
  const double *x;      // relaxation point
  const double *slack;  // slack values (may be absent)
  const double *lb;     // work lower bounds
  const double *u;      // term ranges
  int ncols;            // structural columns
  double z;             // coefficient tolerance
  double b;             // right-hand side after complementing
  unsigned char *il;    // integer-like flag of each active term (set by complement_terms)
  bool dirty = false;   // working coefficients overwritten since they were set up
};

// Takes every complement mark back (~v == v ^ -1 for a marked v < 0).
struct dj_guard {
  dj_row &r;
  ~dj_guard() {
    for (int j = 0; j < r.n; ++j) r.ind[j] ^= r.ind[j] >> 31;
    for (int j = 0; j < r.n; ++j) assert(r.ind[j] >= 0);
  }
};

int col(const dj_row &r, int j) { return r.ind[j] < 0 ? ~r.ind[j] : r.ind[j]; }
bool active(const dj_row &r, int j) { return r.c[j] != 0.0; }

bool intlike_col(const dj_row &r, int j) {
  const int k = col(r, j);
  const ipdata &ip = *r.sv->ip;
  if (k < ip.map_cap && ip.intmap[k] >= 0) return true;
  return k < r.ncols && r.sv->lp->colflags && (r.sv->lp->colflags[k] & 8);
}

// Only asked of active terms.
bool intlike(const dj_row &r, int j) { return r.il[j] != 0; }

bool integral(double v, double tol) { return std::fabs(v - std::nearbyint(v)) <= tol; }

// A complemented integer-like term stays integer only over an integral range.
bool integer_term(const dj_row &r, int j) {
  return intlike(r, j) && (r.ind[j] >= 0 || integral(r.u[j], 1e-9));
}

double value(const dj_row &r, int j) {
  const int k = col(r, j);
  double y = k < r.ncols ? r.x[k] - r.lb[k] : (r.slack ? std::fabs(r.slack[k - r.ncols]) : 0.0);
  return r.ind[j] < 0 ? r.u[j] - y : y;
}

// Sets up the working coefficients and the integer-like flags; returns the
// number of active terms, with their largest |coefficient| in *G and the
// integer-like ones in *nint.
int complement_terms(dj_row &r, double *G, int *nint) {
  int nact = 0;
  for (int j = 0; j < r.n; ++j) {
    r.c[j] = 0, r.il[j] = 0;
    if (!(std::fabs(r.a[j]) > r.z) || !(r.u[j] > 0)) continue;
    ++nact;
    r.c[j] = r.a[j];
    r.il[j] = intlike_col(r, j);
    *G = cut_fmax(*G, std::fabs(r.a[j]));
    *nint += r.il[j];
    if (col(r, j) >= r.ncols || r.u[j] >= kBig) continue;
    const int k = col(r, j);
    if (r.x[k] - r.lb[k] > r.u[j] / 2 && (!intlike(r, j) || integral(r.u[j], 1e-9))) {
      r.b -= r.u[j] * r.c[j];
      r.c[j] = -r.c[j];
      r.ind[j] = ~r.ind[j];
    }
  }
  return nact;
}

// Divisor split; true with the cut in c when it is violated by more than h.
bool divisor_split(dj_row &r, double f, double h, double *crhs) {
  double M = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j) || r.ind[j] < 0 || !intlike(r, j)) continue;
    const double w = std::fabs(r.c[j]);
    if (!(value(r, j) > f) || w == 1.0) continue;
    const double d = M == 0 ? w : zqgcdf(M, w, 1e-7);
    if (!integral(r.b / d, r.z)) M = d;
  }
  if (!(M > 1e-6)) return false;
  const double k = std::floor(r.b / M);
  if (!(k > 1e-6)) return false;
  const double d0 = r.b - M * k, d1 = M * (k + 1) - r.b;
  if (!(d0 > 1e-6 && d1 > 1e-6)) return false;
  r.dirty = true;
  double lhs = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j)) continue;
    const double w = std::fabs(r.c[j]);
    if (integer_term(r, j) && integral(w / M, 1e-7)) {
      r.c[j] = 0;
      continue;
    }
    r.c[j] = r.c[j] < 0 ? w * d0 : w * d1;
    lhs += r.c[j] * value(r, j);
  }
  *crhs = d0 * d1;
  return d0 * d1 - lhs > h;
}

// Greatest common divisor of the integral |coefficients| of integer terms
// (gcd_all) and of those other than 1 (gcd_big); false when one is not integral.
bool integer_divisors(const dj_row &r, int *gcd_all, int *gcd_big) {
  *gcd_all = 0, *gcd_big = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j) || !intlike(r, j)) continue;
    const double w = std::fabs(r.c[j]);
    if (!integral(w, r.z) || w > kBig || !integer_term(r, j)) return false;
    const int iw = static_cast<int>(std::nearbyint(w));
    *gcd_all = *gcd_all ? zqgcde(*gcd_all, iw) : iw;
    if (iw != 1) *gcd_big = *gcd_big ? zqgcde(*gcd_big, iw) : iw;
  }
  return *gcd_all > 0;
}

// Rounding cut: integer terms vanish, continuous terms make up frac(b / u).
bool rounding_cut(dj_row &r, int g_all, double g, double *crhs) {
  const double V = r.b / g_all;
  double q = V - std::floor(V + r.z);
  if (!(V > g) || !(q > g) || !(q < 1 - g)) return false;
  r.dirty = true;
  double lhs = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j)) continue;
    if (intlike(r, j)) {
      r.c[j] = 0;
      continue;
    }
    const double w = r.c[j] / g_all;
    r.c[j] = w < 0 ? -w / (1 - q) : w / q;
    lhs += r.c[j] * value(r, j);
  }
  *crhs = 1;
  return 1 - lhs > g;
}

// ---- Pattern cuts of all-integer rows ----------------------------------------------------------
// With every active term integer (values y >= 0) and the row read as
// sum c_j y_j = r > 0 over integral c_j, every solution uses one term of
// coefficient r, a pair of terms whose coefficients add up to r (or one
// term twice), or at least three units. Giving coefficient-r terms weight
// 6, terms with a partner weight 3 (or 2 and 4 within a lone pair) and all
// others weight 2 makes sum kind_j y_j >= 6 hold for each of them. When the
// point is far from both, the simpler sum kind_j y_j >= 2 (0 for c_j <= 0,
// 2 for c_j >= r, 1 between) holds because a solution needs either a term
// of coefficient at least r or two positive units.

// Number of active terms of signed integer coefficient e (at most 200 terms).
int count_coef(const dj_row &r, const double *ci, double e) {
  int k = 0;
  for (int j = 0; j < r.n; ++j) k += active(r, j) && ci[j] == e;
  return k;
}

// Scale W that makes every active coefficient integral: 1 when they are,
// else the smallest one, divided by the first even i (2 .. 10) that makes a
// coefficient an integer multiple of it. 0 when there is none.
double pattern_scale(const dj_row &r, double L) {
  bool all = true;
  for (int j = 0; j < r.n && all; ++j) all = !active(r, j) || integral(r.c[j], r.z);
  if (all) return 1;
  if (!(L >= 0.1 && L <= 1e6)) return 0;
  double W = L;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j)) continue;
    const double q = std::fabs(r.c[j]) / W;
    if (integral(q, 1e-6)) continue;
    int i = 2;
    while (i <= 10 && !integral(i * q, 1e-6)) i += 2;
    if (i > 10 || !(W < 1000)) return 0;
    W /= i;
  }
  return W;
}

// Whether the row qualifies: every active term an integer term, two or more
// of them, one fractional, coefficients spread, and an integral equation
// after scaling (signed integer coefficients into ci, right-hand side rr).
bool pattern_row(const dj_row &r, double h, double *ci, double *rr) {
  int nint = 0, nfrac = 0;
  double L = 0, G = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j)) continue;
    if (!integer_term(r, j)) return false;
    const double w = std::fabs(r.c[j]), y = value(r, j);
    L = nint ? cut_fmin(L, w) : w, G = cut_fmax(G, w);
    ++nint;
    if (std::fabs(y - std::nearbyint(y)) > h) ++nfrac;
  }
  if (nint < 2 || nfrac < 1 || !(G > 1.5 * L)) return false;
  const double W = pattern_scale(r, L);
  if (!(W > 0) || !integral(r.b / W, r.z)) return false;
  const double s = r.b < 0 ? -1.0 : 1.0;
  double cmax = 0;
  for (int j = 0; j < r.n; ++j) {
    ci[j] = 0;
    if (!active(r, j)) continue;
    const double q = r.c[j] / W;
    if (!integral(q, 1e-6)) return false;
    ci[j] = s * std::nearbyint(q);
    cmax = cut_fmax(cmax, std::fabs(ci[j]));
  }
  *rr = std::fabs(std::nearbyint(r.b / W));
  return *rr >= 1 && 2 * cmax < r.ncols;
}

// Weights of the right-hand-side-6 pattern into r.c; 6 - weighted value.
double pattern_six(dj_row &r, const double *ci, double rr) {
  double cmax = 0;
  for (int j = 0; j < r.n; ++j) cmax = cut_fmax(cmax, std::fabs(ci[j]));
  double *kind = r.c;  // weights are written over the working coefficients
  r.dirty = true;
  // -1 marks an active term not decided yet (each ends with 2, 3, 4 or 6).
  for (int j = 0; j < r.n; ++j) kind[j] = active(r, j) ? -1.0 : 0.0;
  // Counts of partner values that a lone pair has claimed are taken as 0.
  double cleared[kMaxActive];
  int ncleared = 0;
  const auto count = [&](double e) {
    for (int q = 0; q < ncleared; ++q)
      if (cleared[q] == e) return 0;
    return count_coef(r, ci, e);
  };
  for (int j = 0; j < r.n; ++j) {
    if (kind[j] != -1.0) continue;
    const double cj = ci[j], e = rr - cj;
    if (cj == rr) {
      kind[j] = 6;
      continue;
    }
    const int ne = std::fabs(e) <= cmax ? count(e) : 0;
    const bool partner = e == cj ? (r.u[j] > 1.5 || ne >= 2) : ne >= 1;
    kind[j] = partner ? 3 : 2;
    if (!partner || e == cj || ne != 1) continue;
    int p = -1;
    for (int q = 0; q < r.n && p < 0; ++q)
      if (active(r, q) && q != j && ci[q] == e && kind[q] != 0.0) p = q;
    if (p < 0 || !(value(r, j) > value(r, p) + 1e-4)) continue;
    kind[j] = 2, kind[p] = 4;
    if (ncleared < kMaxActive) cleared[ncleared++] = e;
  }
  double lhs = 0;
  for (int j = 0; j < r.n; ++j) lhs += kind[j] * value(r, j);
  return 6 - lhs;
}

// Tries both patterns; true with the cut in r.c and *crhs.
bool pattern_cut(dj_row &r, double h, double g, double *ci, double *crhs) {
  double rr = 0;
  if (!pattern_row(r, h, ci, &rr)) return false;
  double sum1 = 0, sum2 = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j)) continue;
    if (ci[j] > 0) sum1 += value(r, j);
    if (ci[j] >= rr) sum2 += value(r, j);
  }
  if (pattern_six(r, ci, rr) > 6 * g) return *crhs = 6, true;
  if (!(sum1 + sum2 < 2 - 2 * g)) return false;
  r.dirty = true;
  double lhs = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j)) continue;
    r.c[j] = ci[j] <= 0 ? 0.0 : (ci[j] < rr ? 1.0 : 2.0);
    lhs += r.c[j] * value(r, j);
  }
  if (!(2 - lhs > 2 * g)) return false;
  *crhs = 2;
  return true;
}

// Remainder of |b| modulo m.
double remainder_of(double b, double m, double z) { return b - m * std::floor(b / m + z); }

// Chooses the modulus of the modular cut; 0 when none.
double choose_modulus(const dj_row &r, double h, int gcd_big) {
  const double bb = std::fabs(r.b);
  double m_best = 0, p_best = 0;
  int gfrac = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j) || !integer_term(r, j)) continue;
    const double w = std::fabs(r.c[j]), y = value(r, j);
    if (std::fabs(y - std::nearbyint(y)) <= h || !(w > 1.5) || !(100 * w < kBig)) continue;
    const double m = std::nearbyint(w);
    if (std::fabs(w - m) > r.z) continue;
    if (m != 1) gfrac = gfrac ? zqgcde(gfrac, static_cast<int>(m)) : static_cast<int>(m);
    const double t = remainder_of(bb, m, r.z);
    if (!(t >= 1 && t <= m - 1)) continue;
    const double p = (m - t) * t;
    if (p < kBig && p > p_best) m_best = m, p_best = p;
  }
  if (gfrac <= 1) return m_best;
  const auto accepts = [&](double m) {
    const double t = remainder_of(bb, m, r.z);
    return t >= 1 && t <= m - 1;
  };
  bool replaced = false;
  if (gcd_big > 1 && accepts(gcd_big)) m_best = gcd_big, replaced = true;
  if (!replaced && gfrac > gcd_big && accepts(gfrac)) m_best = gfrac;
  return m_best;
}

// Modular cut on modulus m (b integral); true when violated enough.
bool modular_cut(dj_row &r, double m, double G, double g, double *crhs) {
  const double bb = std::fabs(r.b), s = r.b < 0 ? -1.0 : 1.0;
  const double t = remainder_of(bb, m, r.z), d = m - t, p = d * t;
  if (!(100 * cut_fmax(bb, G) / m < kBig) || !(std::fabs(p) < kBig)) return false;
  r.dirty = true;
  double lhs = 0, cmax = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!active(r, j)) continue;
    const double ap = r.c[j] * s;
    if (integer_term(r, j)) {
      const double q = std::floor(std::fabs(ap) / m + r.z);
      const double rem = ap > 0 ? ap - q * m : ap + (q + 1) * m;
      const double rr = rem - m * std::floor(rem / m);  // into [0, m)
      r.c[j] = cut_fmin(rr, m - rr) < r.z ? 0.0 : cut_fmin(rr * d, (m - rr) * t);
    } else {
      r.c[j] = ap > 0 ? ap * d : -ap * t;
    }
    lhs += r.c[j] * value(r, j);
    cmax = cut_fmax(cmax, std::fabs(r.c[j]));
  }
  *crhs = p;
  return (p - lhs) / cut_fmax(1.0, cmax) > g;
}

// Writes the cut back in the caller's terms (complemented terms undone).
void uncomplement(dj_row &r, double *crhs) {
  for (int j = 0; j < r.n; ++j) {
    if (r.ind[j] >= 0) continue;
    *crhs -= r.u[j] * r.c[j];
    r.c[j] = -r.c[j];
  }
}

// Restores the working coefficients after a failed attempt that wrote them.
void reload(dj_row &r) {
  if (!r.dirty) return;
  for (int j = 0; j < r.n; ++j)
    if (std::fabs(r.a[j]) > r.z && r.u[j] > 0) r.c[j] = r.ind[j] < 0 ? -r.a[j] : r.a[j];
  r.dirty = false;
}

}  // namespace

void disjunk_intcoef_eq_row_cut(const search_view &sv, int n, int *ind, const double *a, double *c,
                                const double *x, const double *slack, double b, const double *lb,
                                const double *u, double min_score, double tol, double *crhs,
                                int *cut_sense, int ncols) {
  *cut_sense = 0;
  if (n < 1 || n > kMaxTerms) return;
  unsigned char il[kMaxTerms];
  dj_row r{&sv, n, ind, a, c, x, slack, lb, u, ncols, sv.zero_tol, b, il};
  dj_guard guard{r};
  const double f = cut_fmax(sv.feas_tol, 1e-4);
  int nint = 0;
  double G = 0;
  const int nact = complement_terms(r, &G, &nint);
  if (std::fabs(r.b) < f || std::fabs(r.b) > kBig || nact > kMaxActive) {
    for (int j = 0; j < n; ++j) c[j] = 0;
    return;
  }
  bool found = divisor_split(r, f, tol, crhs);
  if (!found) {
    reload(r);
    double ci[kMaxTerms];  // signed integer coefficients of the pattern rows
    found = pattern_cut(r, tol, min_score, ci, crhs);
  }
  if (!found) {
    reload(r);
    int g_all = 0, g_big = 0;
    const bool divs = integer_divisors(r, &g_all, &g_big);
    const int ncont = nact - nint;
    if (divs && ncont > 0 && (ncont < nint || nact < 10))
      found = rounding_cut(r, g_all, min_score, crhs);
    if (!found && integral(r.b, r.z)) {
      reload(r);
      const double m = choose_modulus(r, tol, divs ? g_big : 0);
      if (m > 1) found = modular_cut(r, m, G, min_score, crhs);
    }
  }
  if (!found) {
    for (int j = 0; j < n; ++j) c[j] = 0;
    return;
  }
  uncomplement(r, crhs);
  *cut_sense = -1;
}
