// Arithmetic of the Gomory/MIR rounding: round-ups with tolerances, the
// rounding and violation tolerances, the scaled violation of a cut over the
// working row, the coefficients of the rounded cut at one scale, and the
// tests and formulas that choose a scale.
//
// The working row is a >= row over shifted terms (mir_row). A cut at scale
// delta with right-hand side J = R(b / delta) has integer-like coefficients
// rounded up from a / delta and continuous coefficients a / (delta f), f the
// fraction of b / delta; every such cut is implied by the row for integer
// values of the integer-like terms. Coefficients of integer-like terms may
// first be capped at `cap` (the right-hand side plus the negative room): a
// term at value 1 or more already satisfies the row on its own.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/bit_select.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr double kBig = 1e8;   // values at or beyond it are not rounded
constexpr double kInf = 1e30;  // an unbounded range

double scaled(double z, double delta) { return delta == 1.0 ? z : z / delta; }

int plain(int k) { return k < 0 ? ~k : k; }

// Structural column of term j when it is uncomplemented, else -1.
int plain_structural(const mir_row &r, int j) {
  const int k = r.ind[j];
  return k >= 0 && k < r.ncols ? k : -1;
}

double current_lb(const mir_row &r, int c) {
  if (r.cg && r.cg->col_lb) return r.cg->col_lb[c];
  return r.lb ? r.lb[c] : 0.0;
}

double coef_tol(const mir_row &r) { return r.bnb->zero_tol; }
double feas_tol(const mir_row &r) { return r.bnb->feas_tol; }
double coef_round_tol(const mir_row &r) {
  return cut_fmin(cut_fmin(coef_tol(r), feas_tol(r)), r.eps);
}

inline bool has_vub(const mir_row &r, int c) {
  const cutgenar *cg = r.cg;
  if (!cg || !cg->ivlb_link || !cg->ivub_link || c < 0 || c >= r.ncols) return false;
  if (current_lb(r, c) != 0.0) return false;
  return cut_vub_linked(*cg, c);
}

// The bound value of column c's implied variable upper bound when it has an
// active one (`has`, the test above), else 0.
inline double vub_coef(const mir_row &r, int c, bool has) {
  return has && r.cg->ivlb_coef ? r.cg->ivlb_coef[c] : 0.0;
}

}  // namespace

// Bound value of the active implied variable upper bound of column c (its
// least positive value), 0 when it has none.
double mir_vub_value(const mir_row &r, int c) { return vub_coef(r, c, has_vub(r, c)); }

bool mir_has_vub(const mir_row &r, int c) { return has_vub(r, c); }

namespace {

// std::trunc through the integer conversion where that is exact and gives
// the same zero (a nonnegative value below 2^52), the library call elsewhere.
inline double trunc_nonneg(double v) {
  if (v >= 0 && v < 4.5e15) return static_cast<double>(static_cast<long long>(v));
  return std::trunc(v);
}

}  // namespace

double mir_coef_round_up(double g, double d) {
  if (std::fabs(g) >= kBig) return g;
  if (g == 0.0) return 0.0;
  if (g > 0) {
    const double ip = trunc_nonneg(g);
    return g - ip > d ? ip + 1 : ip;
  }
  return -trunc_nonneg(std::fabs(g) + d);
}

double mir_shifted_value_plain(const mir_row &r, int j) {
  const int k = plain(r.ind[j]);
  if (k < r.ncols) return r.lb ? r.x[k] - r.lb[k] : r.x[k];
  return r.slack ? std::fabs(r.slack[k - r.ncols]) : 0.0;
}

bool mir_intlike_plain(const mir_row &r, int j) {
  const int k = plain(r.ind[j]);
  const ipdata &ip = r.bnb->ip;
  return col_intlike_in(k, ip.map_cap, ip.intmap, r.ncols, r.bnb->lp.colflags);
}

void mir_fill_terms(const mir_row &r, mir_term *t) {
  // The readings of mir_shifted_value_plain, mir_intlike_plain, current_lb,
  // current_ub, has_vub and vub_coef, with their pointer tests taken once.
  const ipdata &ip = r.bnb->ip;
  const int map_cap = ip.map_cap, *intmap = ip.intmap, ncols = r.ncols;
  const int *colflags = r.bnb->lp.colflags;
  const cutgenar *cg = r.cg;
  const double *clb = cg && cg->col_lb ? cg->col_lb : nullptr;
  const double *cub = cg && cg->col_ub ? cg->col_ub : r.bnb->ub;
  const bool links = cg && cg->ivlb_link && cg->ivub_link;
  const double *x = r.x, *lb = r.lb, *slack = r.slack;
  // The row and the link tables through locals: the flag stores would have
  // every pointer read again.
  const int *ivlb = links ? cg->ivlb_link : nullptr, *ivub = links ? cg->ivub_link : nullptr;
  const unsigned char *cflags = links ? cg->col_flags : nullptr;
  const double *ivlb_coef = cg ? cg->ivlb_coef : nullptr;
  const int *least_pos = r.bnb->int_least_pos;
  const int n = r.n;
  const int *ind = r.ind;
  for (int j = 0; j < n; ++j) {
    const int k = plain(ind[j]);
    mir_term &e = t[j];
    if (k < ncols)
      e.y = lb ? x[k] - lb[k] : x[k];
    else
      e.y = slack ? std::fabs(slack[k - ncols]) : 0.0;
    e.intlike = col_intlike_in(k, map_cap, intmap, ncols, colflags);
    if (k < ncols) {
      e.lb = clb ? clb[k] : (lb ? lb[k] : 0.0);
      e.ub = cub[k];
      bool has = false;
      if (links && e.lb == 0.0) {
        const int l = ivlb[k];
        has = l >= 1 && ivub[k] == l && !(cflags[k] & 2);
      }
      e.has_vub = has;
      e.vub = has && ivlb_coef ? ivlb_coef[k] : 0.0;
      e.ival = e.vub > 1 ? e.vub : 0.0;
      if (e.ival == 0.0 && least_pos && k < map_cap && intmap[k] >= 0 && least_pos[intmap[k]] > 1)
        e.ival = least_pos[intmap[k]];
      e.lb0 = e.lb == 0.0;
      e.split = e.lb0 && e.ival > 1;
    } else {
      e.lb = e.ub = e.vub = e.ival = 0.0, e.has_vub = e.lb0 = e.split = false;
    }
  }
}

namespace {

// a when x > y (false for a NaN), else b, chosen without a branch.
inline double pick_if_above(double x, double y, double a, double b) {
#if defined(__SSE2__)
  // Taken as y < x: the scalar greater-than compare is a less-than with
  // swapped operands plus a shuffle that keeps x's upper half.
  const __m128d m = _mm_cmplt_sd(_mm_set_sd(y), _mm_set_sd(x));
  return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(m, _mm_set_sd(a)), _mm_andnot_pd(m, _mm_set_sd(b))));
#else
  return x > y ? a : b;
#endif
}

using bit_select::keep_if;

// a when x > y (false for a NaN), else +0: a compare mask and one AND.
inline double keep_if_above(double x, double y, double a) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_and_pd(_mm_cmplt_sd(_mm_set_sd(y), _mm_set_sd(x)), _mm_set_sd(a)));
#else
  return x > y ? a : 0.0;
#endif
}

// x when x > y (false for a NaN), else y: one maximum instruction.
inline double larger_if_above(double x, double y) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(x), _mm_set_sd(y)));
#else
  return x > y ? x : y;
#endif
}

}  // namespace

double zqcoff_lval(const mir_row &r, int sense, const double *c, double rhs) {
  double h = -rhs, l = 1e-6;
  if (r.term) {
    // The same sum over the term facts, read in place.
    const mir_term *t = r.term;
    const int *ind = r.ind;
    const double *u = r.u;
    // Cut coefficients of 0 come and go without a pattern: every term's
    // steps are worked out and kept or dropped by masks, not jumps. A
    // dropped term adds -0, which leaves every sum as it is. l never falls
    // below 1e-6, so a coefficient above it is one the sum takes, and
    // cut_fmax(l, |c|) is |c| exactly when |c| > l.
    for (int j = 0; j < r.n; ++j) {
      const double cj = c[j], ac = std::fabs(cj);
      const double v = ind[j] < 0 ? u[j] - t[j].y : t[j].y;
      h += pick_if_above(ac, 1e-10, cj * v, -0.0);
      const double am =
          sense <= 0 ? pick_if_above(u[j], v, ac, 0.0) : pick_if_above(v, 0.0, ac, 0.0);
      l = larger_if_above(am, l);
    }
    if (l > 1e-6) h /= l;
    return sense <= 0 ? -h : h;
  }
  for (int j = 0; j < r.n; ++j) {
    if (!(std::fabs(c[j]) > 1e-10)) continue;
    const double v = mir_value(r, j);
    h += c[j] * v;
    const bool can_move = sense <= 0 ? v < r.u[j] : v > 0;
    if (can_move) l = cut_fmax(l, std::fabs(c[j]));
  }
  if (l > 1e-6) h /= l;
  return sense <= 0 ? -h : h;
}

namespace {

// Readers of structural term k (uncomplemented): from the term facts, which
// cal_coef_cut has at hand on every call.
double term_ub(const mir_row &r, int k, int) { return r.term[k].ub; }
double term_vub(const mir_row &r, int k, int) { return r.term[k].vub; }
double term_ival(const mir_row &r, int k, int) { return r.term[k].ival; }
bool term_has_vub(const mir_row &r, int k, int) { return r.term[k].has_vub; }

struct coef_pass {
  int capped = 0;       // terms whose coefficient was cut to the cap
  int bounded_neg = 0;  // continuous negative terms kept through their variable bound
};

// Integer-like term k (steps of the coefficient rule for such terms).
double intlike_coef(const mir_row &r, int k, double delta, double cap, double D, coef_pass &ps,
                    mir_scales *sc) {
  const double ak = r.a[k];
  double F = ak;
  if (cap < kInf && cap < ak) F = cap, ++ps.capped;
  const double F0 = F;
  const int c = plain_structural(r, k);
  // Both steps of the least positive value (of the active implied bound,
  // else of the integer column) need it above 1: at 1 or below neither
  // A > 1 nor J = R(value) > 1.5 holds. The facts hold that test of the
  // uncomplemented structural term.
  const bool at_zero = r.ind[k] >= 0 && r.term[k].split;
  if (at_zero && F > 0) {
    const double A = term_ival(r, k, c);
    if (A > 1 && cap < kInf && F * A > cap) F = cap / A, ++ps.capped;
  }
  const double G = scaled(F, delta);
  double H = mir_coef_round_up(G, D);
  const double Hr = H;
  if (at_zero && G > 0) {
    // A positive value of the term is at least J: the term splits into J
    // times the 0/1 indicator of a positive value (the binary of its
    // variable bound, where it has one) plus an integer rest, rounded
    // apart, and the indicator is at least the value over the upper bound.
    // The rest is integer only when J is, so an integer term takes its
    // least positive integer value.
    const double J = mir_coef_round_up(term_ival(r, k, c), D);
    if (J > 1.5) {
      const double GJ = G * J;
      const double L = GJ >= kBig ? GJ : mir_coef_round_up(GJ, D);
      const double M = (L - J * H) / term_ub(r, k, c) + H;
      if (M < H) H = cut_fmax(M, 0.0);
    }
  }
  if (sc && Hr - G >= 0.9991) {
    const double m = cut_fmax(1e-5, r.eps);
    const double tH = cut_fmin(9e-4, (std::fabs(Hr) + 1) * m);
    if (ak > 0 && Hr > 1) {
      const double s = F0 / ((Hr - 1) - tH);
      if (s > sc->raise) sc->raise = s;
    } else if (ak <= 0) {
      const double s = -ak / (tH - (Hr - 1));
      if (s > 0 && s < sc->lower) sc->lower = s;
    }
  }
  return H;
}

// Continuous term k.
// df is delta * f.
double continuous_coef(const mir_row &r, int k, double delta, double cap, double f, double df,
                       int ucont, double D, coef_pass &ps) {
  double ak = r.a[k];
  const int c = plain_structural(r, k);
  const bool at_zero = r.ind[k] >= 0 && r.term[k].lb0;
  if (ak <= 0 && ucont == 0) {
    if (ak < 0 && at_zero && term_has_vub(r, k, c)) {
      const double v = term_vub(r, k, c);
      const double z = std::fabs(ak * v / delta);
      const double q = (z >= kBig ? -z : mir_coef_round_up(-z, D)) / term_ub(r, k, c);
      if (std::fabs(q) > coef_tol(r)) ++ps.bounded_neg;
      return q;
    }
    return 0.0;
  }
  if (ucont == 2) return 0.0;
  if (ucont == 0 && r.cg && at_zero && ak > 0 && term_has_vub(r, k, c)) {
    const double v = term_vub(r, k, c);
    if (ak * v > cap) ak = (feas_tol(r) + cap) / v, ++ps.capped;
    const double Fc = ak / df, G = ak * v / delta;
    const double RG = G >= kBig ? G : mir_coef_round_up(G, D);
    return cut_fmin(Fc, (RG - G / f) / term_ub(r, k, c) + Fc);
  }
  return ak / df;
}

}  // namespace

namespace {

// The coefficient walk of cal_coef_cut. It also sums the scaled violation
// of the new cut (zqcoff_lval with sense -1 and right-hand side vrhs) term
// by term as each coefficient is set, in zqcoff_lval's order, into *viol
// when that is given (the sum is cheap beside the coefficients, and one
// walk for both uses keeps the term steps inlined); false when the closing
// pass changed coefficients again (*viol not set).
bool coef_walk(const mir_row &r, double delta, double cap, double f, int first, int ucont,
               double *c, mir_scales *sc, bool want_ratios, double vrhs, double *viol) {
  const double ctol = coef_tol(r), D = coef_round_tol(r);
  if (cap < ctol) cap = 0.0;
  if (sc) sc->ratio_max = 0.0, sc->ratio_min = 10 * delta, sc->raise = delta, sc->lower = delta;
  coef_pass ps;
  const double *a = r.a, *u = r.u;
  const int *ind = r.ind;
  const mir_term *t = r.term;
  const bool ratios = sc && want_ratios && !first;
  const double eps = r.eps, df = delta * f;
  double h = -vrhs, l = 1e-6;
  // zqcoff_lval's step for a term with coefficient cj.
  const auto add = [&](int k, double cj) {
    if (!(std::fabs(cj) > 1e-10)) return;
    const double v = ind[k] < 0 ? u[k] - t[k].y : t[k].y;
    h += cj * v;
    if (v < u[k]) l = cut_fmax(l, std::fabs(cj));
  };
  for (int k = 0; k < r.n; ++k) {
    const double ak = a[k], prev = c[k];
    if (!(std::fabs(ak) > ctol && u[k] > 0 && (first || prev != 0.0 || ak < 0))) {
      c[k] = 0.0;
      continue;
    }
    if (!t[k].intlike) {
      const double q = continuous_coef(r, k, delta, cap, f, df, ucont, D, ps);
      c[k] = q;
      add(k, q);
      continue;
    }
    const double H = intlike_coef(r, k, delta, cap, D, ps, sc);
    c[k] = H;
    add(k, H);
    // mir_value of the term, read from its facts. A term whose previous
    // coefficient was 0 takes part through its negative coefficient: its
    // ratio prev / H is 0.
    if (ratios && H != 0.0 && std::fabs(H) < kBig && (ind[k] < 0 ? u[k] - t[k].y : t[k].y) > eps) {
      const double q = H > 0 ? H / prev : prev / H;
      if (q > sc->ratio_max) sc->ratio_max = q;
      if (q < sc->ratio_min) sc->ratio_min = q;
    }
  }
  if (ps.capped > 0 && ps.bounded_neg > 0) {
    for (int k = 0; k < r.n; ++k)
      if (!t[k].intlike && u[k] > 0 && std::fabs(a[k]) > ctol && c[k] < 0) c[k] = 0.0;
    return false;
  }
  if (viol) {
    if (l > 1e-6) h /= l;
    *viol = -h;
  }
  return true;
}

}  // namespace

void cal_coef_cut(const mir_row &r, double delta, double cap, double f, int first, int ucont,
                  double *c, mir_scales *sc, bool want_ratios) {
  if (!r.term) {
    // A row without term facts (a direct caller) reads them here once.
    thread_local std::vector<mir_term> facts;
    if (facts.size() < static_cast<size_t>(r.n)) facts.resize(r.n);
    mir_fill_terms(r, facts.data());
    mir_row rt = r;
    rt.term = facts.data();
    cal_coef_cut(rt, delta, cap, f, first, ucont, c, sc, want_ratios);
    return;
  }
  coef_walk(r, delta, cap, f, first, ucont, c, sc, want_ratios, 0.0, nullptr);
}

double cal_coef_cut_viol(const mir_row &r, double delta, double cap, double f, int first, int ucont,
                         double *c, mir_scales *sc, bool want_ratios, double rhs) {
  if (!r.term) {
    cal_coef_cut(r, delta, cap, f, first, ucont, c, sc, want_ratios);
    return zqcoff_lval(r, -1, c, rhs);
  }
  double v = 0;
  if (coef_walk(r, delta, cap, f, first, ucont, c, sc, want_ratios, rhs, &v)) return v;
  return zqcoff_lval(r, -1, c, rhs);
}

// ---- Kept walks of one rounding call --------------------------------------------------------

// The kept walks hold their sums and scale measures in scalar registers:
// GCC's straight-line vectorizer would pack pairs of them into vectors at
// every term and take them apart again. (It does the same operations lane
// by lane, so the results are the same either way.)
#if defined(__GNUC__) && !defined(__clang__)
#define MIR_WALK_SCALAR __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define MIR_WALK_SCALAR
#endif

namespace {

enum : unsigned char {
  kIntPlain,  // integer-like term without the implied-bound split
  kIntSplit,  // integer-like term at 0 whose rounded least positive value exceeds 1.5
  kContNeg,   // continuous negative term kept through its implied bound
  kContVub,   // continuous positive term at 0 with an implied bound
  kContPlain  // continuous term divided by delta f
};

}  // namespace

// One term of the kept walks: what its coefficient rule reads that no scale
// changes, in the rule's own arithmetic.
struct mir_walk_term {
  int k;               // term position
  unsigned char kind;  // coefficient rule
  unsigned char ncap;  // caps the coefficient rule counts for the term
  double move;         // 1 when the value is below the range (zqcoff_lval's test for sense
                       // -1), else 0: the factor that keeps or drops the term's magnitude
                       // in the largest movable coefficient
  double a;            // coefficient
  double F;            // integer-like: coefficient after both caps; kContNeg: a times the
                       // bound value; kContVub: the capped coefficient; kContPlain: a
  double F0;           // integer-like: coefficient after the first cap
  double J;            // kIntSplit: rounded bound value; kContVub: capped coefficient times it
  double ub;           // current upper bound of the column (implied-bound rules)
  double v;            // value of the term
};

namespace {

// What reading the kept terms takes from the row and the walks.
struct read_args {
  const mir_row &r;
  const double *a, *u;
  const int *ind;
  const mir_term *t;
  double *c;
  double ctol, D, cap;
  int ucont;
  bool vub_rule = false;  // ucont 0 with the cut context: the implied-bound rule of positive terms
};

// Reads term k into e; false (with the term's zero in c) when it never
// takes part.
[[gnu::always_inline]] inline bool read_term(const read_args &R, int k, mir_walk_term &e) {
  const double ak = R.a[k];
  const double *u = R.u;
  const int *ind = R.ind;
  const mir_term *t = R.t;
  const double cap = R.cap;
  if (!(std::fabs(ak) > R.ctol && u[k] > 0)) {
    R.c[k] = 0.0;
    return false;
  }
  e.ncap = 0;
  e.k = k, e.a = ak;
  // Which terms are complemented follows no pattern: the value is chosen
  // without a branch.
  const bool comp = ind[k] < 0;
  e.v = bit_select::pick(comp, u[k] - t[k].y, t[k].y);
  e.move = keep_if_above(u[k], e.v, 1.0);
  if (t[k].intlike) {
    // intlike_coef's steps before the scale.
    double F = ak;
    if (cap < kInf && cap < ak) F = cap, ++e.ncap;
    e.F0 = F;
    const bool at_zero = !comp & t[k].split;
    if (at_zero && F > 0) {
      const double A = t[k].ival;
      if (A > 1 && cap < kInf && F * A > cap) F = cap / A, ++e.ncap;
    }
    e.F = F;
    e.kind = kIntPlain;
    if (at_zero) {
      const double J = mir_coef_round_up(t[k].ival, R.D);
      if (J > 1.5) e.kind = kIntSplit, e.J = J, e.ub = t[k].ub;
    }
    return true;
  }
  // continuous_coef's branches; the terms it gives 0 at every scale get it
  // here once.
  const bool at_zero = !comp & t[k].lb0;
  if (ak <= 0 && R.ucont == 0) {
    if (!(ak < 0 && at_zero && t[k].has_vub)) {
      R.c[k] = 0.0;
      return false;
    }
    e.kind = kContNeg, e.F = ak * t[k].vub, e.ub = t[k].ub;
  } else if (R.ucont == 2) {
    R.c[k] = 0.0;
    return false;
  } else if (R.vub_rule && at_zero && ak > 0 && t[k].has_vub) {
    const double v = t[k].vub;
    double ac = ak;
    if (ac * v > cap) ac = (feas_tol(R.r) + cap) / v, ++e.ncap;
    e.kind = kContVub, e.F = ac, e.J = ac * v, e.ub = t[k].ub;
  } else {
    e.kind = kContPlain, e.F = ak;
  }
  return true;
}

std::vector<mir_walk_term> &walk_store() {
  thread_local std::vector<mir_walk_term> store;
  return store;
}

read_args walks_read_args(const mir_row &r, double &cap, int ucont, double *c) {
  // coef_walk's own reading of a cap below the tolerance.
  if (cap < coef_tol(r)) cap = 0.0;
  read_args R{r, r.a, r.u, r.ind, r.term, c, coef_tol(r), coef_round_tol(r), cap, ucont};
  R.vub_rule = ucont == 0 && r.cg;
  return R;
}

}  // namespace

void mir_walks::read_terms() {
  const mir_row &r = r_;
  const int n = r.n;
  std::vector<mir_walk_term> &store = walk_store();
  if (store.size() < static_cast<size_t>(n)) store.resize(n);
  mir_walk_term *w = store.data();
  const read_args R = walks_read_args(r, cap_, ucont_, c_);
  int nt = 0;
  for (int k = 0; k < n; ++k) nt += read_term(R, k, w[nt]);
  t_ = w, nt_ = nt;
}

namespace {

// The coefficient round-up of a value below kBig in magnitude: the
// integer conversion truncates it exactly (mir_coef_round_up's own path
// there, without its range tests).
inline double round_up_small(double g, double d) {
  // The positive case first: it is the common one, and it excludes 0.
  if (g > 0) {
    // The fraction test by a mask (ip is never -0, so ip + 0 is ip).
    const double ip = static_cast<double>(static_cast<long long>(g));
    return ip + keep_if_above(g - ip, d, 1.0);
  }
  if (g == 0.0) return 0.0;
  return -trunc_nonneg(std::fabs(g) + d);
}

inline double coef_round_up_fast(double g, double d) {
  return std::fabs(g) >= kBig ? g : round_up_small(g, d);
}

// What a walk over the kept terms reads and sums.
struct walk_args {
  const mir_walk_term *w;
  int nt;
  double *c;
  double delta, f, D, ctol, eps;
  mir_scales *sc;
};

struct walk_sums {
  double h, l;
  int capped = 0, bounded_neg = 0;
  int nt = 0;  // kept terms of a walk that read them
};

// coef_walk over the kept terms, the same steps in the same order, for one
// combination of the first-trial flag, the scale tracking and the ratios.
// Fused: the terms are read on the way (R given, w the store to fill), and
// the walk leaves the kept count in S.nt.
template <bool Fused, bool First, bool Scales, bool Ratios>
MIR_WALK_SCALAR void walk_terms(const walk_args &A, walk_sums &S, const read_args *R = nullptr,
                                int n = 0, mir_walk_term *fill = nullptr) {
  const double delta = A.delta, f = A.f, D = A.D, ctol = A.ctol, eps = A.eps;
  const double df = delta * f, m = cut_fmax(1e-5, eps);
  mir_scales *sc = A.sc;
  double *c = A.c;
  const mir_walk_term *w = A.w;
  const int nt = A.nt;
  double h = S.h, l = S.l;
  // The scale measures in locals while the walk runs (the coefficient
  // stores could reach *sc, which would have them read and written through
  // it at every term).
  [[maybe_unused]] double raise = 0, lower = 0, rmax = 0, rmin = 0;
  if constexpr (Scales) raise = sc->raise, lower = sc->lower;
  if constexpr (Ratios) rmax = sc->ratio_max, rmin = sc->ratio_min;
  int capped = 0, bounded_neg = 0;
  const auto step = [&](const mir_walk_term &e) {
    const int k = e.k;
    [[maybe_unused]] const double prev = c[k];
    if constexpr (!First) {
      if (prev == 0.0 && !(e.a < 0)) {
        c[k] = 0.0;
        return;
      }
    }
    double q;
    if (e.kind <= kIntSplit) {
      capped += e.ncap;
      // A division by delta 1 gives the coefficient itself, as scaled() does.
      const double G = e.F / delta;
      double H = coef_round_up_fast(G, D);
      [[maybe_unused]] const double Hr = H;
      if (e.kind == kIntSplit && G > 0) {
        const double J = e.J, GJ = G * J;
        const double L = GJ >= kBig ? GJ : round_up_small(GJ, D);
        const double M = (L - J * H) / e.ub + H;
        if (M < H) H = cut_fmax(M, 0.0);
      }
      if constexpr (Scales) {
        if (Hr - G >= 0.9991) {
          const double tH = cut_fmin(9e-4, (std::fabs(Hr) + 1) * m);
          if (e.a > 0 && Hr > 1) {
            const double s = e.F0 / ((Hr - 1) - tH);
            if (s > raise) raise = s;
          } else if (e.a <= 0) {
            const double s = -e.a / (tH - (Hr - 1));
            if (s > 0 && s < lower) lower = s;
          }
        }
      }
      q = H;
      if constexpr (Ratios) {
        // The value test first: it is the one that most often fails. (A
        // previous coefficient of 0 gives the ratio 0, as above.)
        if (e.v > eps && H != 0.0 && std::fabs(H) < kBig) {
          const double g = H > 0 ? H / prev : prev / H;
          if (g > rmax) rmax = g;
          if (g < rmin) rmin = g;
        }
      }
    } else if (e.kind == kContPlain) {
      q = e.F / df;
    } else if (e.kind == kContNeg) {
      const double z = std::fabs(e.F / delta);
      q = (z >= kBig ? -z : round_up_small(-z, D)) / e.ub;
      if (std::fabs(q) > ctol) ++bounded_neg;
    } else {
      capped += e.ncap;
      const double Fc = e.F / df, G = e.J / delta;
      const double RG = G >= kBig ? G : coef_round_up_fast(G, D);
      q = cut_fmin(Fc, (RG - G / f) / e.ub + Fc);
    }
    c[k] = q;
    // zqcoff_lval's steps by masks, as it takes them (l stays at 1e-6 or
    // above).
    const double aq = std::fabs(q);
    h += pick_if_above(aq, 1e-10, q * e.v, -0.0);
    // aq times 0 is +0 below l, or a NaN for an infinite aq, which the
    // maximum passes over as it does a NaN aq: both leave l as it is.
    l = larger_if_above(aq * e.move, l);
  };
  if constexpr (Fused) {
    // The reading's arguments in a local: the byte stores of the term facts
    // would have every one of them read again at each term.
    const read_args RL = *R;
    int kept = 0;
    for (int k = 0; k < n; ++k) {
      mir_walk_term &e = fill[kept];
      if (!read_term(RL, k, e)) continue;
      ++kept;
      step(e);
    }
    S.nt = kept;
  } else {
    for (int i = 0; i < nt; ++i) step(w[i]);
  }
  S.h = h, S.l = l, S.capped = capped, S.bounded_neg = bounded_neg;
  if constexpr (Scales) sc->raise = raise, sc->lower = lower;
  if constexpr (Ratios) sc->ratio_max = rmax, sc->ratio_min = rmin;
}

}  // namespace

MIR_WALK_SCALAR bool mir_walks::walk(double delta, double f, int first, mir_scales *sc,
                                     bool want_ratios, double vrhs, double *viol) {
  const mir_row &r = r_;
  if (sc) sc->ratio_max = 0.0, sc->ratio_min = 10 * delta, sc->raise = delta, sc->lower = delta;
  walk_sums S{-vrhs, 1e-6};
  if (nt_ < 0 && first && sc) {
    // The first walk of a rounding (a first trial with the scale tracking)
    // reads the terms on the way.
    const int n = r.n;
    std::vector<mir_walk_term> &store = walk_store();
    if (store.size() < static_cast<size_t>(n)) store.resize(n);
    const read_args R = walks_read_args(r, cap_, ucont_, c_);
    const walk_args A{nullptr, 0, c_, delta, f, R.D, R.ctol, r.eps, sc};
    walk_terms<true, true, true, false>(A, S, &R, n, store.data());
    t_ = store.data(), nt_ = S.nt;
  } else {
    if (nt_ < 0) read_terms();
    const walk_args A{t_, nt_, c_, delta, f, coef_round_tol(r), coef_tol(r), r.eps, sc};
    if (first) {
      if (sc)
        walk_terms<false, true, true, false>(A, S);
      else
        walk_terms<false, true, false, false>(A, S);
    } else if (!sc) {
      walk_terms<false, false, false, false>(A, S);
    } else if (want_ratios) {
      walk_terms<false, false, true, true>(A, S);
    } else {
      walk_terms<false, false, true, false>(A, S);
    }
  }
  if (S.capped > 0 && S.bounded_neg > 0) {
    for (int i = 0; i < nt_; ++i)
      if (t_[i].kind >= kContNeg && c_[t_[i].k] < 0) c_[t_[i].k] = 0.0;
    return false;
  }
  if (viol) {
    double h = S.h;
    if (S.l > 1e-6) h /= S.l;
    *viol = -h;
  }
  return true;
}

void mir_walks::coef(double delta, double f, int first, mir_scales *sc, bool want_ratios) {
  if (!r_.term) {
    cal_coef_cut(r_, delta, cap_, f, first, ucont_, c_, sc, want_ratios);
    return;
  }
  walk(delta, f, first, sc, want_ratios, 0.0, nullptr);
}

double mir_walks::coef_viol(double delta, double f, int first, mir_scales *sc, bool want_ratios,
                            double rhs) {
  if (!r_.term)
    return cal_coef_cut_viol(r_, delta, cap_, f, first, ucont_, c_, sc, want_ratios, rhs);
  double v = 0;
  if (walk(delta, f, first, sc, want_ratios, rhs, &v)) return v;
  return zqcoff_lval(r_, -1, c_, rhs);
}

bool check_inc_scale(const mir_row &r, double delta2, double cap, const double *c, double *dr) {
  if (cap < coef_tol(r)) cap = 0.0;
  const double D = coef_round_tol(r);
  int dec = 0, inc = 0;
  for (int k = 0; k < r.n; ++k) {
    const double ak = r.a[k];
    if (ak == 0.0 || !mir_intlike(r, k)) continue;
    const double A = (cap < kInf && cap < ak) ? cap : ak;
    const double B = c[k] - mir_coef_round_up(scaled(A, delta2), D);
    if (B > 0)
      ++dec;
    else if (B < 0)
      ++inc;
    *dr += mir_value(r, k) * B;
  }
  return *dr > 0 || (*dr == 0 && dec > 0 && inc == 0);
}

namespace {

struct scale_start {
  double delta, m, gain, U;
};

scale_start start_scale(const mir_row &r, double b, double delta0) {
  const double l = cut_fmin(0.01, cut_fmax(1e-6, r.P / 1e6));
  scale_start s;
  s.delta = cut_fmax(l, delta0);
  double m = cut_fmax(r.eps, 1e-4) * cut_fmax(1.0, std::fabs(r.P) / s.delta);
  if (!(r.fracflag || r.P / s.delta >= 1e6)) m /= 100;
  s.m = cut_fmin(m, 9e-4);
  s.U = mir_round_up(scaled(b, s.delta), mir_tau(r, r.P / s.delta));
  s.gain = s.U - scaled(b, s.delta);
  return s;
}

bool in_window(const scale_start &s) { return s.gain >= 1 - 10 * s.m && s.gain < 1 - s.m; }

double snap_one(double d) { return std::fabs(d - 1) < 1e-5 ? 1.0 : d; }

}  // namespace

double cal_scale_pos_rhs(const mir_row &r, int side, double b, double delta0) {
  scale_start s = start_scale(r, b, delta0);
  if (in_window(s)) return snap_one(s.delta);
  const double mx = cut_fmax(0.001, 10 * s.m);
  const double w = cut_fmax(1.0, s.U);
  if (side) {
    s.delta = cut_fmax(s.delta, b / (w - 1 + mx));
  } else {
    const double A = b / (w - 1 + mx);
    s.delta = s.delta > A ? A : b / (w + mx);
  }
  return snap_one(s.delta);
}

double cal_scale_neg_rhs(const mir_row &r, int side, double b, double delta0) {
  scale_start s = start_scale(r, b, delta0);
  if (in_window(s)) return side ? (s.delta < 1 + 1e-5 ? 1.0 : s.delta) : snap_one(s.delta);
  const double mx = cut_fmax(0.001, 10 * s.m);
  const double A = s.U;
  const bool deep = (A <= -1 && s.gain < cut_fmax(0.001, s.m)) || A <= -2 || r.fracflag;
  if (side) {
    const double C = -b / (1 - A - mx);
    if (s.delta > C && deep)
      s.delta = cut_fmax(s.delta, -b / (-(A + mx)));
    else
      s.delta = cut_fmax(s.delta, C);
    return s.delta < 1 + 1e-5 ? 1.0 : s.delta;
  }
  if (deep)
    s.delta = cut_fmax(s.delta, -b / (-(A + mx)));
  else
    s.delta = cut_fmin(s.delta, -b / (1 - A - mx));
  return snap_one(s.delta);
}
