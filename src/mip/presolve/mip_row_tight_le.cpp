// Packing rewrites of rows that may hold continuous columns. The row,
// shifted to its bounds, reads sum p_j y_j <= h over y_j >= 0 (an equality
// read in the direction of its right-hand side's sign as well). Pairs of
// binaries too heavy to be 1 together become conflict edges; in an
// all-integer equality a column whose values leave a remainder no
// combination of the others fills gets a tighter bound, and the divisor
// test may fix columns outright; an all-integer inequality gets its
// weights capped, halved, divided by their common divisor, lifted or
// raised to a cover form. Every rewrite keeps the row's integer points.
#include <algorithm>
#include <cmath>

#include "foundation/sort_kernels.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_row_tight.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;
using namespace rowtight;

namespace {

constexpr int kMaxEdgeUnits = 50;       // conflict edges for fewer unit columns than this
constexpr int kEdgeRoom = 3;            // edge room of the graph per column
constexpr double kMinHalfRhs = 1e-5;    // halves need h at least this
constexpr double kMaxCapRhs = 1e6;      // the raise to h - pmin needs h below it
constexpr double kGcdTol = 1e-5;        // tolerance of the small weights' common divisor
constexpr double kMinDivisor = 1.00001; // a divisor must exceed it
constexpr double kDivRound = 1e-5;      // allowance of the divided weights
constexpr int kManySmall = 10;          // from this many small columns only on the first call
constexpr int kMaxSmall = 199;          // beyond this many small columns never

struct pack_ctx {
  predata *pd;
  presize *ps;
  tight_row t;
  tight_tols tl;
  bool allint = false;
  bool all_r1 = true;  // every listed column has range 1
  int nmin = 0, nmax = 0;
  double pmid = 0.0, rmin = 0.0;
  std::vector<int> *edge_log = nullptr;  // literal pairs asked for, when given
};

// Rule 1. false: the row is left alone.
bool gather(pack_ctx &c) {
  const double h = c.t.h, tolM = c.tl.tolM;
  double msmall = 0.0;
  bool moving = false;
  for (const tight_col &x : c.t.c) {
    if (x.integer ? x.p > h + tolM : x.p >= h) return false;
    c.all_r1 &= x.range == 1.0;
    if (x.p < h) {
      if (x.range >= kInfRange) return false;
      msmall += x.p * x.range;
      moving |= x.range != 0.0;
    }
  }
  if (moving && msmall <= h - (std::fabs(h) + 1) * tolM) return false;  // never binds
  c.allint = c.t.nint == static_cast<int>(c.t.c.size());
  return c.allint || c.t.nunit >= 2;
}

// Rule 2 over the integer columns.
void integer_stats(pack_ctx &c) {
  const tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM, zt = c.pd->par.ztol;
  c.pmid = t.pmax;
  for (const tight_col &x : t.c) {
    if (!x.integer) continue;
    c.nmin += std::fabs(x.p - t.pmin) <= zt;
    c.nmax += std::fabs(x.p - t.pmax) <= zt;
    if (t.pmin + x.p > h + tolM && x.p < h - tolM) c.pmid = x.p;
    const double res = h - x.range * x.p;
    if (res > 0 && (c.rmin == 0.0 || res < c.rmin)) c.rmin = res;
  }
}

// Rule 4: binaries whose weights together exceed h are never 1 together.
void conflict_edges(pack_ctx &c) {
  const tight_row &t = c.t;
  cgraph *g = c.pd->cg;
  if (!g || g->n < c.pd->lp->n || !(t.nunit > 1 && t.nunit < kMaxEdgeUnits)) return;
  const double X = t.h + (1 + std::fabs(t.h)) * c.tl.tolM;
  if (!((c.nmax > 1 && X < 2 * t.pmax) || X < t.p2max + t.pmax)) return;
  const int n = g->n, limit = kEdgeRoom * n;
  auto literal = [n](const tight_col &x) { return x.comp ? x.j + n : x.j; };
  for (size_t a = 0; a < t.c.size(); ++a) {
    if (!is_bin(c.pd, t.c[a].j)) continue;
    for (size_t b = a + 1; b < t.c.size(); ++b)
      if (is_bin(c.pd, t.c[b].j) && t.c[a].p + t.c[b].p >= X) {
        cgraph_add_edge(g, literal(t.c[a]), literal(t.c[b]), 1, limit);
        if (c.edge_log)
          c.edge_log->push_back(literal(t.c[a])), c.edge_log->push_back(literal(t.c[b]));
      }
  }
}

// Largest integer not beyond J, J itself when within int_tol below the
// next integer.
double trunc_up(double J, double inttol) {
  double k = std::trunc(J);
  if (k + 1 - (std::fabs(J) + 1) * inttol < J) k += 1;
  return k;
}

// The others' smallest and second smallest weight (ties count twice).
void two_smallest(const tight_row &t, size_t skip, double *Z, double *Z2) {
  *Z = *Z2 = t.pmax;
  bool one = false;
  for (size_t k = 0; k < t.c.size(); ++k) {
    if (k == skip) continue;
    const double p = t.c[k].p;
    if (!one || p < *Z) {
      if (one) *Z2 = std::min(*Z2, *Z);
      *Z = p, one = true;
    } else {
      *Z2 = std::min(*Z2, p);
    }
  }
}

// Rule 6: in the equality the others fill y's remainder h - p y only with
// 0, their smallest weight Z or at least D = min(second smallest, 2 Z); a
// column whose top values leave a remainder in (0, Z) or (Z, D) cannot
// take them. 1 bounds moved, 3 a push failed, 0 nothing.
int equality_bounds(pack_ctx &c) {
  tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM, it = c.pd->par.inttol;
  int moved = 0;
  for (size_t k = 0; k < t.c.size(); ++k) {
    tight_col &x = t.c[k];
    if (x.range == 0.0 || c.pd->colcnt[x.j] < 0) continue;
    const double r = std::max(0.0, h - x.range * x.p);
    if (!(r > (1 + std::fabs(h)) * tolM && (r < t.pmin || (x.p == t.pmin && c.nmin == 1))))
      continue;
    double Z, Z2;
    two_smallest(t, k, &Z, &Z2);
    if (!(Z > r + (std::fabs(Z) + 1) * tolM)) continue;
    const double D = std::min(Z2, 2 * Z);
    const double JZ = std::max(0.0, (h - Z) / x.p);
    double k_top = trunc_up(JZ, it);
    // A remainder of exactly Z is filled by one unit of the smallest
    // other; only when the top value below (h - Z) / p misses it does the
    // next fill D bound the column.
    const bool hits_Z = std::fabs(JZ - std::round(JZ)) <= (std::fabs(JZ) + 1) * it;
    if (!hits_Z && D > r + (std::fabs(D) + 1) * tolM)
      k_top = trunc_up(std::max(0.0, (h - D) / x.p), it);
    if (!(k_top < x.range)) continue;
    if (x.comp) set_lb(c.pd, x.j, x.shift - k_top);
    else set_ub(c.pd, x.j, x.shift + k_top);
    x.range = k_top;
    moved = 1;
    if (k_top == 0.0) {
      mip_mark_rows_j(c.pd, x.j);
      if (!remove_fixe_int(c.pd, &c.pd->prestate.stack, x.j, c.ps, 1, "tight"))
        return PRESOLVE_PASS_NOMEM;
    }
  }
  return moved;
}

// Rule 7: equal weights of a little over h / 2 make at most two columns fit
// within the tolerance; when two of them break the row by more than the
// feasibility tolerance only one fits.
bool halves(pack_ctx &c, double *rhs, double *scale) {
  tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM, pmin = t.pmin;
  const int all = static_cast<int>(t.c.size());
  if (!(c.nmin == c.nmax && c.nmin >= 2 && c.nmin == all)) return false;
  if (!(h <= 2 * pmin && 2 * pmin <= h + 10 * tolM && 2 * pmin - h > tolM / 10 && h >= kMinHalfRhs))
    return false;
  for (tight_col &x : t.c) x.w = h / 2;
  if (2 * pmin - h <= c.pd->par.feastol * (std::fabs(h) + 1)) return *rhs = h, *scale = h / 2, true;
  if (t.eq) return false;
  for (tight_col &x : t.c) x.w = h;
  return *rhs = h, *scale = h, true;
}

// Rule 8: weights that nothing but themselves fits beside become h; with a
// single smallest weight, weights that fit only beside it become h - pmin.
bool capping(pack_ctx &c) {
  tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM, pmin = t.pmin;
  const double p2min = c.nmin > 1 ? pmin : t.p2min, p2max = c.nmax > 1 ? t.pmax : t.p2max;
  const bool go = (pmin + c.pmid > h + tolM && c.pmid < h) ||
                  (p2min != pmin && p2max != t.pmax && p2min + p2max > h + tolM &&
                   p2min < h - pmin && c.all_r1);
  if (!go || t.eq) return false;
  const double Y = h + (std::fabs(h) + 10) * tolM;
  bool any = false;
  for (tight_col &x : t.c) {
    double w = x.p;
    if (pmin + x.p > Y) w = h;
    else if (p2min + x.p > Y && x.p < h - pmin && pmin + x.p < h && c.all_r1 && h < kMaxCapRhs)
      w = h - pmin;
    x.w = w;
    any |= std::fabs(w - x.p) > tolM;
  }
  return any;
}

// Rule 10: small weights with a common integer divisor d > 1 divide out,
// the right-hand side rounds down to whole multiples; big columns get it.
bool divisor_rounding(pack_ctx &c, const std::vector<small_rec> &r, double *rhs) {
  tight_row &t = c.t;
  const double h = t.h;
  double v = 0.0;
  for (const small_rec &s : r) {
    if (s.w == 1.0 || !t.c[s.pos].integer) return false;
    v = v == 0.0 ? s.w : zqgcdf(v, s.w, kGcdTol);
    if (v <= 1.0) return false;
  }
  if (!(v > kMinDivisor) || std::fabs(v - std::round(v)) >= c.pd->par.ztol) return false;
  const double d = std::round(v), w = std::trunc(h / d + kDivRound);
  if (!(w < h / d - (h + 1) * c.tl.tolM)) return false;
  for (tight_col &x : t.c) x.w = x.p < h ? std::trunc(x.p / d + kDivRound) : w;
  return *rhs = w, true;
}

// Rule 11, lifting: a record whose weight beside any heavier one overflows
// the row is raised to what the lighter ones leave it.
bool lifting(pack_ctx &c, std::vector<small_rec> &r) {
  tight_row &t = c.t;
  const double w = t.h, tolM = c.tl.tolM, pmin = t.pmin;
  const double Y = w + (std::fabs(w) + 10) * tolM;
  bool any = false;
  for (int j = static_cast<int>(r.size()) - 1; j >= 1 && r[j - 1].w + pmin + r[j].w >= Y; --j) {
    double F = 0.0;
    bool ok = true;
    for (int k = 0; k < j; ++k) {
      if (pmin + r[j].w + r[k].w < Y) {
        const double range = t.c[r[k].pos].range;
        if (range >= kInfRange) { ok = false; break; }
        F += r[k].w * range;
        continue;
      }
      if (r[j].w + r[k].w <= Y) F = std::max(F, w - r[k].w);
      break;
    }
    if (!ok) break;
    if (F < w - tolM - r[j].w) {
      r[j].w = w - F;
      t.c[r[j].pos].w = w - F;
      any = true;
    }
  }
  return any;
}

// Rule 11, cover: at most Z of the small binaries fit; the lightest Z are
// raised to what the Z - 1 heaviest leave, which holds while those
// heaviest keep their weights.
bool cover_raise(pack_ctx &c, const std::vector<small_rec> &r) {
  tight_row &t = c.t;
  const double w = t.h, tolM = c.tl.tolM;
  const double Y = w + (std::fabs(w) + 10) * tolM;
  const int n = static_cast<int>(r.size());
  for (const small_rec &s : r) {
    const tight_col &x = t.c[s.pos];
    if (!(x.integer && x.range == 1.0 && c.pd->lb[x.j] == 0.0)) return false;
  }
  int Z = 0;
  for (double sum = 0.0; Z < n; ++Z)
    if ((sum += r[Z].w) > Y) break;
  // The Z - 1 heaviest must lie beyond the raised ones: a raised record
  // among them would leave less room than S says (3, 4, 5, 7 <= 18 raised
  // to 6, 6, 6, 7 loses 3 + 4 + 7).
  if (!(Z >= 1 && Z < n) || n - Z < Z - 1) return false;
  double S = 0.0;
  for (int k = n - 1; k >= n - (Z - 1); --k) S += r[k].w;
  if (!(w - S > r[0].w + tolM)) return false;
  const double m = std::min(r[Z].w, w - S);
  bool any = false;
  for (int k = 0; k < Z; ++k)
    if (r[k].w < m - tolM) t.c[r[k].pos].w = m, any = true;
  return any;
}

int written(pack_ctx &c, double rhs, double scale) {
  const int z = tight_write(c.pd, c.ps, c.t, rhs, scale);
  return z < 0 ? z : 1;
}

void reset(tight_row &t) {
  for (tight_col &x : t.c) x.w = x.p;
}

// Rules 9 to 11 over an all-integer inequality.
int small_rules(pack_ctx &c) {
  tight_row &t = c.t;
  const double h = t.h;
  if (t.eq || (t.p2max <= h - t.pmax && t.pmax != h && !c.all_r1)) return 0;
  std::vector<small_rec> r = sorted_small(c.pd, t, t.h);
  double rhs = h;
  if (!r.empty() && divisor_rounding(c, r, &rhs)) return written(c, rhs, 1.0);
  reset(t);
  const int n = static_cast<int>(r.size());
  if (n < 2) return 0;
  if ((t.p2max <= h - t.pmax && t.nunit != n) ||
      (n >= kManySmall && (c.pd->tight_calls != 0 || n > kMaxSmall)))
    return 0;
  if (lifting(c, r) || cover_raise(c, r)) return written(c, h, 1.0);
  return 0;
}

}  // namespace

void zq_tight_edges_again(predata *pd, const int *pairs, int count) {
  cgraph *g = pd->cg;
  const int limit = kEdgeRoom * g->n;
  for (int k = 0; k < count; ++k) cgraph_add_edge(g, pairs[2 * k], pairs[2 * k + 1], 1, limit);
}

int zq_try_tight_row_le(predata *pd, presize *ps, int i, int dir, std::vector<tight_col> *keep,
                        std::vector<int> *edge_log) {
  const lpdata *lp = pd->lp;
  if (!row_live(lp, i) || row_nl(lp, i) || lp->rowtype[i] == LPD_ROW_FREE) return 0;
  pack_ctx c{pd, ps, {}, tols_of(pd)};
  c.edge_log = edge_log;
  const lent_list lent(keep, c.t.c);
  if (!tight_setup(pd, i, dir, &c.t) || !gather(c)) return 0;
  tight_row &t = c.t;
  integer_stats(c);
  if (c.allint && t.eq && t.h > c.tl.tolM && t.pmax > t.pmin + c.tl.tolM) {
    const int g = cal_gomory_eq_cut(pd, ps, t.c, t.h);
    if (g != 0) return g;
  }
  conflict_edges(c);
  if (!c.allint) return 0;
  if (t.eq && c.rmin > 0 && t.pmin > (std::fabs(t.pmin) + 1) * c.tl.tolM + c.rmin) {
    const int r = equality_bounds(c);
    if (r != 0) return r;
  }
  double rhs = t.h, scale = 1.0;
  if (halves(c, &rhs, &scale)) return written(c, rhs, scale);
  reset(t);
  if (capping(c)) return written(c, t.h, 1.0);
  reset(t);
  return small_rules(c);
}
