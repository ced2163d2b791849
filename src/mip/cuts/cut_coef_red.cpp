// Coefficient-reduction cuts of one shifted row.
//
// zqcred relaxes the row into a knapsack-like inequality sum c_j z_j >= b
// over non-negative bounded variables: positive terms whose variables sit at
// their upper bounds are fixed there and moved into b, negative terms at 0
// are dropped, the other negative terms are complemented. On such a row one
// unit of an integer variable whose coefficient exceeds b satisfies the row
// alone, so the coefficient can be lowered to b. Fixing more terms near their
// bounds (ratio rounds, right-hand-side lowering) lowers b and makes more
// coefficients reducible. When the kept terms near 0 add up to little, the
// fuzzy reduction fixes every term with a large value instead, and decides
// term by term whether a few small ones go too or one large one stays, by
// the relative violation of the row that would be left. The relaxed row is then finished:
// all-integer rows are rounded (two methods), other rows get their large coefficients reduced,
// their unreduced part dropped when it cannot reach b alone, a common-coefficient rounding, or the
// best face of a two-term row.
#include <cmath>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf = 1e30;

struct cred {
  const search_view *sv;
  const cutgenar *cg;
  int n;
  const int *ind;
  const double *a;  // oriented (>=) coefficients
  const double *u;
  const double *x;
  const double *slack;
  const double *lb;
  double *c;        // kept coefficients (0: not kept), then the cut
  double b;
  double eps;
  double amax, afrac;
  int nkept, nint;
  double S0 = 0, S1 = 0, S2 = 0, S3 = 0;  // relaxation sums (values near 0, fixable mass)
  // Per-term readings of the columns, taken once per row: the passes below
  // read them over and over, and none of them changes during one call.
  // Only three facts of a term are read here: intlike, its shifted value y
  // and vub, the value of its active implied upper bound (0 none).
  const mir_term *t = nullptr;
  // Factor of |c| in a kept term's magnitude: the bound value of its
  // implied upper bound (a > 0 only), else 1 for an integer-like term, else 0.
  double *mfac = nullptr;
  // The facts the slicing read of the row's columns (or null).
  const mir_term *facts = nullptr;
  // Term lists the relaxation writes (thread-owned, n entries each): the
  // kept terms near their bound at the ratio rounds' widest ratio, and the
  // integer-like kept terms the fuzzy reduction may pick (a value above
  // 5 eps and a range within bigM), both in term order.
  int *near = nullptr, *picks = nullptr;
  // The cut was rounded or lifted (its coefficients are its own, not the
  // row's reduced to b): such a cut is never rescaled by b.
  bool shaped = false;
  int nnear = 0, npicks = 0;
  // The terms the relaxation kept, in term order (thread-owned, n
  // entries). Later steps only settle kept terms or change their
  // coefficients: a term off the list keeps c = 0 up to the lifting of the
  // dropped binaries, the last step, so the walks over the kept terms read
  // the list.
  int *kept = nullptr;
  int nk = 0;
};

std::span<const int> kept_terms(const cred &R) { return {R.kept, static_cast<size_t>(R.nk)}; }

bool intlike(const cred &R, int j) { return R.t[j].intlike; }

double value(const cred &R, int j) { return R.t[j].y; }

// Oriented value of a kept term (the complemented variable for c < 0).
double oriented(const cred &R, int j) {
  const double y = value(R, j);
  return R.c[j] < 0 ? R.u[j] - y : y;
}

double vub_factor(const cred &R, int j) { return R.t[j].vub; }

// The thread-owned tables, reached through one thread-local object (each
// thread-local variable costs a lookup of its own at every use).
struct cred_tables {
  std::vector<mir_term> terms;  // the readings of a row without facts at hand
  std::vector<double> mfac;
  std::vector<int> near, picks, kept;
};

cred_tables &tables() {
  thread_local cred_tables t;
  return t;
}

// Takes the per-term readings of R's columns (the slicing's facts when it
// handed them over, else thread-owned ones read here) and the array of the
// magnitude factors.
void read_terms(cred &R) {
  cred_tables &T = tables();
  const size_t n = static_cast<size_t>(R.n);
  if (T.mfac.size() < n) T.mfac.resize(n), T.near.resize(n), T.picks.resize(n), T.kept.resize(n);
  // Plain pointers: the loops then read no thread-local storage.
  double *mfac = T.mfac.data();
  const mir_term *t = R.facts;
  if (!t) {
    if (T.terms.size() < n) T.terms.resize(n);
    mir_term *w = T.terms.data();
    // cut_col_intlike, cut_col_value and the active implied upper bound's
    // value (0 none) with their pointer tests taken once.
    const search_view &sv = *R.sv;
    const ipdata &ip = *sv.ip;
    const int ncols = sv.lp->n, map_cap = ip.map_cap, *intmap = ip.intmap;
    const int *colflags = sv.lp->colflags;
    const cutgenar *cg = R.cg;
    const bool links = cg && cg->ivlb_link && cg->ivub_link;
    const double *x = R.x, *lb = R.lb, *slack = R.slack;
    // The row and link arrays in locals too: the flag stores would have
    // the compiler read them again for every term.
    const int *ind = R.ind;
    const int *ivlb_link = links ? cg->ivlb_link : nullptr,
              *ivub_link = links ? cg->ivub_link : nullptr;
    const unsigned char *col_flags = links ? cg->col_flags : nullptr;
    const double *ivlb_coef = links ? cg->ivlb_coef : nullptr;
    for (int j = 0; j < R.n; ++j) {
      const int k = ind[j];
      w[j].intlike = col_intlike_in(k, map_cap, intmap, ncols, colflags);
      w[j].y = k < ncols ? x[k] - lb[k] : (slack ? std::fabs(slack[k - ncols]) : 0.0);
      // cut_vub_linked read in place.
      const bool linked = links && k < ncols && lb[k] == 0.0 && ivlb_link[k] >= 1 &&
                          ivub_link[k] == ivlb_link[k] && !(col_flags[k] & 2);
      w[j].vub = linked && ivlb_coef ? ivlb_coef[k] : 0.0;
    }
    t = w;
  }
  // The magnitude factors are set by the relaxation for the terms it
  // keeps: only kept terms (c != 0) read theirs, and no term joins them later.
  R.t = t, R.mfac = mfac, R.near = T.near.data(), R.picks = T.picks.data();
  R.kept = T.kept.data();
}

// The measures of a row's kept terms, taken term by term: the largest
// magnitude (|c| v over an implied bound, |c| for an integer-like term, else
// 0), the largest among the terms off their bound, and the kept and
// integer-like counts.
struct kept_measures {
  double amax = 0, afrac = 0;
  int nkept = 0, nint = 0;
  // A kept term: coefficient cj, magnitude factor f, integer-like il, range
  // u and shifted value y. The magnitudes are never NaN (a kept coefficient
  // and a factor are numbers, the factor positive or 0) nor -0, so the
  // plain larger-of is cut_fmax here, and it takes no branch; a term off
  // its bound counts in afrac with its magnitude, any other with 0, which
  // leaves afrac (at least 0) as it is.
  void take(double cj, double f, int il, double u, double y, double eps) {
    ++nkept;
    nint += il;
    const double m = f > 0 ? std::fabs(cj) * f : 0.0;
    amax = m > amax ? m : amax;
    const double w = cj < 0 ? u - y : y;
    const double mf = w > eps ? m : 0.0;
    afrac = mf > afrac ? mf : afrac;
  }
  void store(cred &R) const { R.amax = amax, R.afrac = afrac, R.nkept = nkept, R.nint = nint; }
};

void measure(cred &R) {
  kept_measures M;
  const double *c = R.c, *u = R.u, *mfac = R.mfac;
  const mir_term *t = R.t;
  const double eps = R.eps;
  for (const int j : kept_terms(R))
    if (c[j] != 0.0) M.take(c[j], mfac[j], t[j].intlike, u[j], t[j].y, eps);
  M.store(R);
}

// The right-hand side b less a settled term with coefficient c and range u.
inline double settled_rhs(double b, double c, double u) { return b - (c > 0 ? c * u : -c * u); }

// Fixes a kept positive term at its upper bound or releases a complemented one.
void settle(cred &R, int j) {
  R.b = settled_rhs(R.b, R.c[j], R.u[j]);
  R.c[j] = 0.0;
}

// Whether the relaxation weighs a term with a range or mass of 1e8 or
// more: without one every test against bigM comes out the same for any
// bigM of 1e8 or more. The terms it weighs are those relax does not pass
// over, read from the row as relax leaves it (it writes c and the term
// lists only).
bool weighs_wide_term(const cred &R) {
  const double *A = R.a, *U = R.u;
  const mir_term *T = R.t;
  for (int j = 0; j < R.n; ++j) {
    const double a = A[j], u = U[j];
    if (a == 0.0 || u <= 0.0 || (u < 0.5 && T[j].intlike)) continue;
    if (!(u < 1e8) || !(std::fabs(a * u) < 1e8)) return true;
  }
  return false;
}

// The relaxation pass; returns S4 (distance to the bounds of settled terms).
// Along it the smallest |a| of a term with a nonzero coefficient and range
// goes to *amin (the first such term sets it; after it only a smaller |a|
// can).
double relax(cred &R, double bigM, double *amin) {
  // The record's fields and arrays in locals: the stores into the term
  // arrays would otherwise have them read again (and the sums written
  // back) at every term. The sums are taken in the same order.
  const double eps = R.eps, eps10 = 10 * eps, eps5 = 5 * eps;
  const int n = R.n;
  const double *A = R.a, *U = R.u;
  const mir_term *T = R.t;
  double *C = R.c;
  double *mfac = R.mfac;  // the kept terms' magnitude factors, set here
  double b = R.b, S0 = R.S0, S1 = R.S1, S2 = R.S2, S3 = R.S3;
  double S4 = 0;
  // measure(R) taken along: a kept term's coefficient is final once its
  // turn is over, and the terms are met in measure's order.
  kept_measures M;
  // The term lists are written without a branch: a term's position goes in
  // at the end of each list, which then grows by the verdict.
  int *near = R.near, *picks = R.picks, *kept = R.kept;
  int nnear = 0, npicks = 0, nk = 0;
  double amin_ = 0;
  bool have_amin = false;
  // Adds a kept term with oriented value w and mass p = |a| u to the sums
  // of the fuzzy reduction: near 0 into S0, otherwise its mass into S1,
  // and below 10 eps its value into S2 and its mass into S3.
  const auto sums = [&](double w, double p, bool unbounded) {
    if (w <= eps5 || unbounded) {
      S0 += w;
      return;
    }
    S1 += p;
    if (w <= eps10) S2 += w, S3 += p;
  };
  for (int j = 0; j < n; ++j) {
    const double a = A[j], u = U[j], y = T[j].y;
    const bool il = T[j].intlike;
    C[j] = 0.0;
    if (have_amin) {
      const double fa = std::fabs(a);
      if (fa < amin_ && a != 0.0 && u != 0.0) amin_ = fa;
    } else if (a != 0.0 && u != 0.0) {
      amin_ = std::fabs(a), have_amin = true;
    }
    // A term that can only be 0 (an empty range: a fixed column or a slack
    // whose bound has shrunk to 0; or an integer one below a unit) adds
    // nothing at any point of the box, even where a point from before the
    // shrink puts it elsewhere. Kept, it would count as a big term that can
    // carry the row, and the lifting of the dropped terms would rest on it.
    if (a == 0.0 || u <= 0.0 || (u < 0.5 && il)) continue;
    if (a > 0) {
      if (a * u >= bigM || y < u - eps) {
        C[j] = a;
        kept[nk++] = j;
        sums(y, a * u, u >= bigM);
        const double v = T[j].vub;
        const double f = v > 0 ? v : (il ? 1.0 : 0.0);
        mfac[j] = f;
        M.take(a, f, il, u, y, eps);
        near[nnear] = j, nnear += y >= (1 - 0.4) * u;
        picks[npicks] = j, npicks += il & (y > eps5) & (u < bigM);
      } else {
        b -= a * u;
        if (u - y < eps10) S4 += u - y;
      }
    } else if (y >= eps && u < kBig && std::fabs(a * u) < bigM) {
      C[j] = a;
      kept[nk++] = j;
      b -= a * u;
      if (y < eps10) S4 += y;
      sums(u - y, std::fabs(a) * u, false);
      const double f = il ? 1.0 : 0.0;
      mfac[j] = f;
      M.take(a, f, il, u, y, eps);
      const double w = u - y;
      near[nnear] = j, nnear += w >= (1 - 0.4) * u;
      picks[npicks] = j, npicks += il & (w > eps5) & (u <= bigM);
    }
  }
  R.b = b, R.S0 = S0, R.S1 = S1, R.S2 = S2, R.S3 = S3;
  M.store(R);
  R.nnear = nnear, R.npicks = npicks, R.nk = nk;
  *amin = amin_;
  return S4;
}

// ---- Fuzzy right-hand-side reduction --------------------------------------------------------
// Terms kept aside by the reduction (at most the picks and three choices).
struct excluded {
  int pos[8];  // term positions
  int n = 0;   // entries
  bool has(int j) const {
    for (int i = 0; i < n; ++i)
      if (pos[i] == j) return true;
    return false;
  }
  void add(int j) { pos[n++] = j; }
  void drop_last() { --n; }
};

bool takes_part(const cred &R, const excluded &X, int j) { return R.c[j] != 0.0 && !X.has(j); }

// Violation at the point of the reduced row sum min(|a|, r) z >= r over the
// low terms (near 0 or of range g or more); positive means violated.
double cal_cutoff_with_rhs2(const cred &R, const excluded &X, double r, double e, double g) {
  double s = r;
  for (const int j : kept_terms(R)) {
    if (!takes_part(R, X, j)) continue;
    const double w = oriented(R, j), u = R.u[j];
    const bool low = R.c[j] > 0 ? (value(R, j) <= e || u >= g) : (w <= e || u > g);
    if (!low) continue;
    const double ac = std::fabs(R.c[j]);
    s -= (intlike(R, j) ? cut_fmin(ac, r) : ac) * w;
  }
  return s;
}

// The integer-like term with the largest value in (lo, hi] whose fixing
// keeps the right-hand side at tmin or above; -1 when none. It looks at the
// relaxation's picks only (no term has been settled): lo is 5 eps or more
// and big the relaxation's bigM, so no other term would qualify.
int find_fuzz2_reduce_rhs2(const cred &R, const excluded &X, double r, double tmin, double lo,
                           double hi, double big, double *best) {
  int k = -1;
  *best = 0;
  for (int i = 0; i < R.npicks; ++i) {
    const int j = R.picks[i];
    if (X.has(j)) continue;
    const double w = oriented(R, j), u = R.u[j];
    if (!(w > lo && w <= hi) || w <= *best) continue;
    const bool ok = R.c[j] > 0 ? (u < big && r - R.c[j] * u >= tmin)
                               : (u <= big && r + R.c[j] * u >= tmin);
    if (ok) k = j, *best = w;
  }
  return k;
}

// Fixes every term with a large value (above e) at its satisfying bound and
// takes it off the counts.
void complemnt_fuzz_vars(cred &R, const excluded &X, double e, double g) {
  for (const int j : kept_terms(R)) {
    if (!takes_part(R, X, j)) continue;
    const double u = R.u[j];
    const bool large = R.c[j] > 0 ? (value(R, j) > e && u < g) : (oriented(R, j) > e && u <= g);
    if (large) settle(R, j), --R.nkept, R.nint -= intlike(R, j);
  }
}

// Up to five fuzzy picks from r while the relative violation does not drop;
// the picks stay excluded. `held` is subtracted from every trial violation.
void fuzzy_picks(const cred &R, excluded &X, double t, double bigM, double *r, double *viol,
                 int keep_term, double keep_w) {
  const auto held = [&](double rr) {
    return keep_term < 0 ? 0.0 : cut_fmin(std::fabs(R.c[keep_term]), rr) * keep_w;
  };
  for (int round = 0; round < 5; ++round) {
    double best = 0;
    const int k = find_fuzz2_reduce_rhs2(R, X, *r, t, 5 * R.eps, 10 * R.eps, bigM, &best);
    if (k < 0) return;
    X.add(k);
    const double r2 = *r - std::fabs(R.c[k]) * R.u[k];
    const double v2 = cal_cutoff_with_rhs2(R, X, r2, 10 * R.eps, bigM) - held(r2);
    if (v2 / cut_fmax(r2, 1.0) < *viol / cut_fmax(*r, 1.0)) {
      X.drop_last();
      return;
    }
    *r = r2, *viol = v2;
  }
}

// Fixes the accepted picks (positions from `from` on) at their bounds; the
// counts keep them, and the largest magnitudes stay those of the relaxation.
void apply_picks(cred &R, const excluded &X, int from) {
  for (int i = from; i < X.n; ++i) settle(R, X.pos[i]);
}

struct fuzzy_choice {
  int j = -1;       // term
  double w = 0;     // its value
  double key = 0;   // right-hand side (A, C) or mass (B)
};

// Choice C over the terms not excluded: the term that, kept alone with the
// right-hand side d + its mass, leaves the smallest value.
fuzzy_choice choose_c(const cred &R, const excluded &X, double d, double t, double wbound) {
  fuzzy_choice C;
  // The terms it takes are the relaxation's picks (no term has been settled).
  for (int i = 0; i < R.npicks; ++i) {
    const int j = R.picks[i];
    if (X.has(j)) continue;
    const double w = oriented(R, j), u = R.u[j];
    const double r1 = d + std::fabs(R.c[j]) * u;
    if (r1 <= t || !(w < wbound)) continue;
    if (C.j < 0 || w < C.w - R.eps || (std::fabs(w - C.w) < R.eps && r1 < C.key))
      C = {j, w, r1};
  }
  return C;
}

// The single-term choices A and B of the scan, and choice C as choose_c
// makes it with no term excluded, in one walk: all three take the same
// terms, A and B those whose mass added to d stays at t or below, C the
// others.
void choose_a_b_c(const cred &R, double d, double c0, double t, double minviol, double wbound,
                  fuzzy_choice *A, fuzzy_choice *B, fuzzy_choice *C) {
  const bool a_barred = c0 > t;
  // The terms it takes are the relaxation's picks (no term has been settled).
  for (int i = 0; i < R.npicks; ++i) {
    const int j = R.picks[i];
    const double w = oriented(R, j), u = R.u[j];
    const double p = std::fabs(R.c[j]) * u, r1 = d + p;
    if (!(r1 > t)) {
      const double r2 = c0 + p;
      if (!a_barred && w > 10 * R.eps && r2 > t && w < (1 - minviol) - 0.1 - R.S2 &&
          (A->j < 0 || w < A->w - R.eps || (std::fabs(w - A->w) < R.eps && r2 < A->key)))
        *A = {j, w, r2};
      if (w < 0.5 && std::fabs(d) < 2 * p &&
          (B->j < 0 || p > B->key + R.eps || (std::fabs(p - B->key) <= R.eps && w < B->w)))
        *B = {j, w, p};
    }
    if (!(r1 <= t) && w < wbound &&
        (C->j < 0 || w < C->w - R.eps || (std::fabs(w - C->w) < R.eps && r1 < C->key)))
      *C = {j, w, r1};
  }
}

// Tries choice C (or C' after B): fixes the large terms when the row kept
// with term C is violated enough. `extra` is subtracted from the violation.
bool try_c(cred &R, excluded &X, const fuzzy_choice &C, double bigM, double minviol,
           double extra) {
  if (C.j < 0) return false;
  const double viol = cal_cutoff_with_rhs2(R, X, C.key, 5 * R.eps, bigM) -
                      cut_fmin(std::fabs(R.c[C.j]), C.key) * C.w - extra;
  if (!(minviol * C.key < viol)) return false;
  X.add(C.j);
  complemnt_fuzz_vars(R, X, 5 * R.eps, bigM);
  X.drop_last();
  return true;
}

// The fuzzy reduction; true when it finished the relaxed row.
bool fuzzy_reduce(cred &R, double bigM, double minviol) {
  const double t = 1e-8 * cut_fmax(std::fabs(R.amax), 1e4);
  const double d = R.b - R.S1, c0 = d + R.S3;
  excluded X;
  if (d >= t) {
    if (!(d > t)) return false;  // a row left at the floor itself is not lowered
    const double viol = cal_cutoff_with_rhs2(R, X, d, 5 * R.eps, bigM);
    if (!(viol / d > minviol)) return false;
    complemnt_fuzz_vars(R, X, 5 * R.eps, bigM);
    return true;
  }
  if (c0 > t && 1 - R.S2 > cut_fmax(minviol, 0.25)) {
    double r = c0, viol = cal_cutoff_with_rhs2(R, X, r, 10 * R.eps, bigM);
    fuzzy_picks(R, X, t, bigM, &r, &viol, -1, 0);
    if (minviol * r < viol) {
      complemnt_fuzz_vars(R, X, 10 * R.eps, bigM);
      apply_picks(R, X, 0);
      return true;
    }
    X.n = 0;
  }
  // No term is excluded here.
  fuzzy_choice A, B, C;
  choose_a_b_c(R, d, c0, t, minviol, (1 - minviol) - 10 * R.eps, &A, &B, &C);
  if (try_c(R, X, C, bigM, minviol, 0)) return true;
  if (A.j >= 0) {
    double r = A.key;
    double viol =
        cal_cutoff_with_rhs2(R, X, r, 10 * R.eps, bigM) - cut_fmin(std::fabs(R.c[A.j]), r) * A.w;
    X.add(A.j);
    fuzzy_picks(R, X, t, bigM, &r, &viol, A.j, A.w);
    if (minviol * r < viol) {
      complemnt_fuzz_vars(R, X, 10 * R.eps, bigM);
      apply_picks(R, X, 1);
      return true;
    }
    X.n = 0;
  }
  if (B.j < 0) return false;
  X.add(B.j);
  const double d2 = d + std::fabs(R.c[B.j]) * R.u[B.j];
  const fuzzy_choice C2 = choose_c(R, X, d2, t, (1 - minviol) - B.w);
  const bool done =
      C2.j >= 0 && try_c(R, X, C2, bigM, minviol, B.w * cut_fmin(std::fabs(R.c[B.j]), C2.key));
  X.n = 0;
  return done;
}

void ratio_rounds(cred &R) {
  if (!(R.afrac < R.b)) return;
  // A kept term that is not near its bound at the widest ratio is near at
  // none ((1 - theta) u only falls as theta grows, and the sign of c stays):
  // the rounds walk the others, in the same order. The relaxation listed
  // them; the row reaches here with the kept terms it left (a fuzzy
  // reduction that settles terms finishes the row).
  // A term a round settles is struck from the list for the rounds after it
  // (the list is the relaxation's scratch, read nowhere else).
  int *nl = R.near, nn = R.nnear;
  if (nn == 0) return;  // no round would settle a term
  for (double theta : {0.1, 0.2, 0.3, 0.4}) {
    const double t = 1e-8 * cut_fmax(std::fabs(R.amax), 1e4);
    bool settled = false;
    // settle() over locals: b and the kept coefficients stay in registers.
    double b = R.b;
    double *c = R.c;
    const mir_term *tt = R.t;
    const double *uu = R.u;
    // The measures of the kept terms follow a settled term without a new
    // walk while it is below both largest magnitudes it counts in (they are
    // maxima of the kept terms, which the row holds on entry).
    bool remeasure = false;
    int nkept = R.nkept, nint = R.nint, left = 0;
    for (int i = 0; i < nn; ++i) {
      const int j = nl[i];
      const double cj = c[j];
      // Kept in the list unless settled below (or never kept).
      nl[left] = j;
      left += cj != 0.0;
      if (cj == 0.0) continue;
      const double y = tt[j].y, u = uu[j];
      const bool near = cj > 0 ? y >= (1 - theta) * u : u - y >= (1 - theta) * u;
      const double b2 = cj > 0 ? b - cj * u : b + cj * u;
      if (near && b2 > t) {
        b = settled_rhs(b, cj, u);
        c[j] = 0.0;
        settled = true;
        const double f = R.mfac[j], m = f > 0 ? std::fabs(cj) * f : 0.0;
        const double w = cj < 0 ? u - y : y;
        if (!(m < R.amax) || (w > R.eps && !(m < R.afrac))) remeasure = true;
        --nkept, nint -= tt[j].intlike, --left;
      }
    }
    nn = left;
    R.b = b;
    // The measures only read the kept coefficients.
    if (remeasure) {
      measure(R);
    } else if (settled) {
      R.nkept = nkept, R.nint = nint;
    }
    if (R.afrac > R.b + R.eps * (std::fabs(R.b) + 1)) return;
  }
}

void lower_rhs(cred &R, double bigM, double S4) {
  const double t = 1e-8 * cut_fmax(std::fabs(R.amax), 1e4);
  if (!(t < R.b)) return;
  if (!(R.amax < R.b + 1e-5 && R.b < bigM && R.amax > R.eps && S4 > 1e-5)) return;
  const double eps10 = 10 * R.eps;
  bool settled = false;
  for (const int j : kept_terms(R)) {
    if (R.c[j] == 0.0) continue;
    const double y = value(R, j), u = R.u[j];
    const bool near = R.c[j] > 0 ? y >= u - eps10 : y < eps10;
    const double b2 = R.c[j] > 0 ? R.b - R.c[j] * u : R.b + R.c[j] * u;
    if (near && b2 > t) settle(R, j), settled = true;
  }
  if (settled) measure(R);
}

// ---- Finishing -----------------------------------------------------------------------

double tolF(const cred &R) { return cut_fmax(1e-6, R.sv->feas_tol); }

// Sets every kept coefficient to `v` with the sign of c (0 stays 0).
void signed_set(double &c, double v) { c = c > 0 ? v : -v; }

bool first_rounding(cred &R, double *beta) {
  double cmin = kInf;
  for (const int j : kept_terms(R))
    if (R.c[j] != 0.0) cmin = cut_fmin(cmin, std::fabs(R.c[j]));
  if (cmin >= kInf || cmin <= 1e-4 * R.b) return false;
  const double F = tolF(R), kt = std::trunc(R.b / cmin + R.sv->int_tol);
  double k = kt;
  if (cmin * k < R.b) k += 1;
  if (k < 3) return false;
  const double bound = R.b / (k - 1), mid = R.b * (k - 1) / k;
  int large = 0, middle = 0, small = 0;
  bool change = std::fabs(R.b - kt) > cut_fmax(1e-5, R.sv->feas_tol) * (std::fabs(R.b) + 1);
  bool allbin = true;
  for (const int j : kept_terms(R)) {
    const double ac = std::fabs(R.c[j]);
    if (ac == 0.0) continue;
    double nc;
    if (ac >= bound - F) {
      if (ac < mid) return false;
      nc = ac < R.b - F ? (++middle, k - 1) : (++large, k);
    } else {
      nc = 1, ++small;
      if (R.u[j] > 1.5) allbin = false;
    }
    if (std::fabs(nc - ac) > F * (ac + 1)) change = true;
  }
  if (!change || small + middle == 0 || large + middle + small < 2) return false;
  const bool drop_small = small < k && middle == 0 && allbin;
  for (const int j : kept_terms(R)) {
    const double ac = std::fabs(R.c[j]);
    if (ac == 0.0) continue;
    if (ac >= bound - F) signed_set(R.c[j], ac < R.b - F ? k - 1 : k);
    else signed_set(R.c[j], drop_small ? 0.0 : 1.0);
  }
  *beta = k;
  return true;
}

double round_up_ratio(double q, double ctol, double tol) {
  const double k = std::trunc(q + ctol);
  return q - tol > k ? k + 1 : k;
}

bool second_rounding(cred &R, double *beta) {
  const double F = tolF(R), ctol = R.sv->zero_tol, bmax1 = cut_fmax(R.b, 1.0);
  double Wbig = 0, Wsmall = 0, smax = 0, sfrac = 0;
  int nsmall = 0;
  for (const int j : kept_terms(R)) {
    const double ac = std::fabs(R.c[j]);
    if (ac == 0.0) continue;
    const double w = oriented(R, j);
    if (ac >= R.b - bmax1 * F) {
      Wbig += w;
      continue;
    }
    ++nsmall, Wsmall += w, smax = cut_fmax(smax, ac);
    if (w > R.eps) sfrac = cut_fmax(sfrac, ac);
  }
  double m = nsmall ? round_up_ratio(R.b / smax, ctol, F) : 1;
  bool split = false;
  if (sfrac > 0) {
    const double m2 = round_up_ratio(R.b / sfrac, ctol, F);
    if (m2 != m) m = m2, split = true;
  }
  if (!(nsmall > 0 && m > 1 && ((1 - Wbig) * m - Wsmall) / m > R.eps)) return false;
  for (const int j : kept_terms(R)) {
    const double ac = std::fabs(R.c[j]);
    if (ac == 0.0) continue;
    if (ac >= R.b - bmax1 * F) signed_set(R.c[j], m);
    else if (split && ac > sfrac) signed_set(R.c[j], round_up_ratio(ac / sfrac, ctol, ctol));
    else signed_set(R.c[j], 1.0);
  }
  *beta = m;
  return true;
}

}  // namespace

int cal_face_ge(int *k, double *fa, double *fb, double *fg, double A, double B, double r,
                double tol) {
  auto v = [&](int i) { return std::trunc((r - i * A) / B + 1 - tol); };
  const int imax = static_cast<int>(std::trunc(r / A + 1 - tol));
  const int k0 = *k;
  int best = -1;
  double slope = -1;
  for (int i = k0 + 1; i <= imax; ++i) {
    const double s = (v(k0) - v(i)) / (i - k0);
    if (s >= slope) slope = s, best = i;
  }
  if (best < 0) {
    *k = 0;
    return 0;
  }
  *k = best;
  *fb = best - k0;
  *fa = v(k0) - v(best);
  *fg = k0 * *fa + v(k0) * *fb;
  const int g = zqgcde(static_cast<int>(*fa), static_cast<int>(*fb));
  if (g > 1) *fa /= g, *fb /= g, *fg /= g;
  return 1;
}

namespace {

// Best face of a two-term all-integer row; true when it is violated.
bool two_term_face(cred &R, double *beta) {
  int p = -1, q = -1;
  for (const int j : kept_terms(R)) {
    if (R.c[j] == 0.0) continue;
    if (!intlike(R, j)) return false;
    (p < 0 ? p : q) = j;
  }
  if (q < 0 || !(R.b > 1e-5)) return false;
  if (zqgcdf(std::fabs(R.c[p]), std::fabs(R.c[q]), 1e-7) != 0.0) return false;
  // P: the larger coefficient (the second term on equality), Q the other.
  if (!(std::fabs(R.c[p]) > std::fabs(R.c[q]))) std::swap(p, q);
  const double cP = std::fabs(R.c[p]), cQ = std::fabs(R.c[q]);
  const double wP = oriented(R, p), wQ = oriented(R, q);
  int k = 0;
  double fa, fb, fg, best = 0, ba = 0, bb = 0, bg = 0;
  bool have = false;
  for (int guard = 0; guard < 10000 && cal_face_ge(&k, &fa, &fb, &fg, cP, cQ, R.b, 1e-5); ++guard) {
    const double viol = fg - (fa * wP + fb * wQ);
    if (!have || viol > best) best = viol, ba = fa, bb = fb, bg = fg, have = true;
  }
  if (!have || !(best > 0)) return false;
  signed_set(R.c[p], ba);
  signed_set(R.c[q], bb);
  *beta = bg;
  R.shaped = true;
  return true;
}

// Reduction to the right-hand side and its follow-ups; false: no cut.
// Totals of the reduction pass that the lifting of dropped binaries reads.
struct red_totals {
  double b;         // right-hand side of the reduced row
  double sumU;      // range value of the unreduced terms
  double redsum;    // range value of the reduced terms (old coefficients)
  double minred;    // smallest reduced coefficient (before reduction)
  double minunred;  // smallest unreduced coefficient (0 with a continuous term)
};

bool dropped_binary(const cred &R, int j) {
  return R.c[j] == 0.0 && R.a[j] != 0.0 && R.u[j] == 1.0 && intlike(R, j);
}

// Lifts dropped binaries back into the reduced row: with such a binary off
// its fixed bound the row needs |a| more, which only every reduced term at
// once can give, so the cut's right-hand side rises by (nbig - 1) b (plus
// the unreduced range when every single term is needed). Writes the cut.
void lift_dropped(cred &R, const red_totals &T, double *beta) {
  const double b = T.b, tol = 1e-5 * (std::fabs(b) + 1);
  const bool unit = T.sumU <= 0;
  *beta = unit ? 1.0 : b;
  const double thrL = T.redsum - T.minred + T.sumU + tol;
  int cand = -1, nbig = 0;
  double best = -1;
  for (int j = 0; j < R.n; ++j) {
    if (dropped_binary(R, j)) {
      const double aj = std::fabs(R.a[j]);
      if (!(thrL <= b + aj)) continue;
      const double y = value(R, j), score = R.a[j] > 0 ? 1 - y : y;
      if (cand < 0 || score > best || (score == best && aj > std::fabs(R.a[cand])))
        cand = j, best = score;
    } else if (R.c[j] != 0.0 && intlike(R, j) && std::fabs(R.c[j]) >= b) {
      ++nbig;
      if (unit) signed_set(R.c[j], 1.0);
    }
  }
  if (cand < 0 || nbig <= 1) return;
  const double k1 = nbig - 1;
  const double thr2 = T.redsum + T.sumU - cut_fmin(T.minunred, T.minred) + tol;
  double amin = std::fabs(R.a[cand]);
  for (int j = 0; j < R.n; ++j) {
    if (!dropped_binary(R, j)) continue;
    const double aj = std::fabs(R.a[j]);
    if (j != cand && !(thrL < b + aj && tol + T.redsum + T.sumU < b + amin + aj)) continue;
    amin = cut_fmin(amin, aj);
    double alpha = unit ? k1 : k1 * b;
    if (thr2 < aj + b) alpha += T.sumU;
    // The lifted term is over the plain variable: a negative one must not
    // be turned back like a complemented term when the cut is written.
    if (R.a[j] > 0) R.c[j] = alpha, *beta += alpha;
    else R.c[j] = -alpha, *beta += alpha * R.u[j];
  }
}

bool reduce(cred &R, double *beta) {
  const double t = 1e-8 * cut_fmax(std::fabs(R.amax), 1e4);
  if (R.b <= t) return false;
  if (R.b + 1e-5 < R.amax && R.b < kBig) {
    const double small = 1e-4 * cut_fmin(std::fabs(R.b), 1e4);
    double sum = 0;
    for (const int j : kept_terms(R))
      if (R.c[j] != 0.0 && R.u[j] < kBig && std::fabs(R.c[j]) * R.u[j] < small)
        sum += std::fabs(R.c[j]) * R.u[j];
    if (sum > 0 && sum <= 5 * small) {
      for (const int j : kept_terms(R))
        if (R.c[j] != 0.0 && R.u[j] < kBig && std::fabs(R.c[j]) * R.u[j] < small) settle(R, j);
      if (R.b <= t) return false;
    }
  }
  if (R.amax <= R.b + 1e-5 || R.b >= kBig) return false;
  const double b = R.b, thr = b - 1e-8 * (std::fabs(b) + 1), ft = R.sv->feas_tol;
  double sumU = 0, redsum = 0, sameU = 0, s = 0, maxdrop = 0;
  double minred = R.amax, minunred = R.amax;
  int ninf = 0, nscaled = 0, nred = 0, nsame = 0;
  bool have_s = false;
  const ipdata &ip = *R.sv->ip;
  for (int j = 0; j < R.n; ++j) {
    double &c = R.c[j];
    if (c == 0.0) {
      const int k = R.ind[j];
      if (k < ip.map_cap && ip.intmap[k] >= 0 && R.u[j] == 1.0 && R.a[j] > 0)
        maxdrop = cut_fmax(maxdrop, R.a[j]);
      continue;
    }
    const double ac = std::fabs(c), u = R.u[j];
    const double v = R.a[j] > 0 && c > 0 ? vub_factor(R, j) : 0.0;
    if (v > 0 && c * v >= thr) {
      c = (b + ft) / v, ++nscaled;
    } else if (!intlike(R, j) || v > 0) {
      if (u >= kInf) ++ninf;
      else sumU += ac * u;
      if (!intlike(R, j)) minunred = 0;
    } else if (ac >= thr) {
      signed_set(c, b), ++nred, redsum += ac * u, minred = cut_fmin(minred, ac);
    } else {
      if (u >= kInf) ++ninf;
      else sumU += ac * u;
      minunred = cut_fmin(minunred, ac);
      if (!have_s || std::fabs(ac - s) <= 1e-10) s = ac, have_s = true, sameU += u, ++nsame;
    }
  }
  // The reduced row tightened by the GUBs of its columns is the cut.
  if (zqcred_gub_tight(*R.sv, R.n, R.ind, R.c, b, 1e-5, R.cg)) {
    *beta = b;
    return true;
  }
  measure(R);
  if (ninf == 0 && sumU > 0 && sumU < b - 1e-5 * (std::fabs(b) + 1)) {
    for (const int j : kept_terms(R)) {
      const double ac = std::fabs(R.c[j]);
      if (ac == 0.0) continue;
      // Reduced terms carry b (or (b + feas_tol) / v); every other coefficient is below thr.
      const double v = vub_factor(R, j);
      const bool reduced = ac == b || (v > 0 && ac == (b + ft) / v);
      if (!reduced) R.c[j] = 0.0;
    }
    *beta = b;
    return true;
  }
  if (ninf == 0 && nscaled == 0 &&
      sumU - cut_fmin(minunred, minred) + redsum + 1e-5 * (std::fabs(b) + 1) < maxdrop + b) {
    R.shaped = true;
    lift_dropped(R, red_totals{b, sumU, redsum, minred, minunred}, beta);
    return true;
  }
  if (R.nint == R.nkept && R.nkept - nsame == nred && R.nkept > 2 && nsame > 1) {
    double k = std::trunc(b / s);
    if (s * k < b - 1e-5 * (b + 1)) k += 1;
    const double low = sameU * s >= b - 1e-5 * (std::fabs(b) + 1) ? 1.0 : 0.0;
    if (std::fabs(k - b) > 1e-10) {
      R.shaped = true;
      for (const int j : kept_terms(R))
        if (R.c[j] != 0.0) signed_set(R.c[j], std::fabs(R.c[j]) < b - 1e-10 ? low : k);
    }
    *beta = std::fabs(k - b) > 1e-10 ? k : b;
    return true;
  }
  if (R.nkept == 2 && two_term_face(R, beta)) return true;
  *beta = b;
  return true;
}

// zqcred_ge; violated_only: keep only a cut the point violates (the facts at hand).
void cred_ge(const search_view &sv, int n, const double *a, const double *x, const double *slack,
             const double *lb, double rhs, double eps, double minviol, const double *u, double *c,
             double *crhs, int *ind, int *cut_sense, const cutgenar *cg, const mir_term *facts,
             bool violated_only) {
  *cut_sense = 0;
  *crhs = 0;
  if (n < 1) return;
  // Member by member: the braced form has the whole record cleared by a
  // string store first, which costs more than the stores themselves.
  cred R;
  R.sv = &sv, R.cg = cg, R.n = n, R.ind = ind, R.a = a, R.u = u, R.x = x, R.slack = slack;
  R.lb = lb, R.c = c, R.b = rhs, R.eps = eps, R.amax = 0, R.afrac = 0, R.nkept = 0, R.nint = 0;
  R.facts = facts;
  read_terms(R);
  // The relaxation is taken with the smallest bigM it can have (1e8) and
  // yields amin, which sets bigM; it is taken again only if some term it
  // weighed could come out otherwise with the real one (which is only
  // looked for when the real one is not 1e8, seldom).
  double amin = 0;
  double S4 = relax(R, 1e8, &amin);
  const double bigM = 1e8 * cut_fmax(1.0, amin);
  if (bigM != 1e8 && weighs_wide_term(R)) {
    R.b = rhs, R.S0 = R.S1 = R.S2 = R.S3 = 0;
    S4 = relax(R, bigM, &amin);
  }
  bool relaxed = false;
  // A finished fuzzy reduction hands the row on with the largest magnitudes
  // of the relaxation, as they were before its large terms were fixed.
  if (R.S0 <= 0.25 && R.S1 > eps) relaxed = fuzzy_reduce(R, bigM, minviol);
  if (!relaxed) {
    ratio_rounds(R);
    lower_rhs(R, bigM, S4);
  }
  double beta = 0;
  bool found = false;
  const double t = 1e-8 * cut_fmax(std::fabs(R.amax), 1e4);
  if (R.nkept == R.nint && R.nkept > 0 && R.b > t)
    R.shaped = found = first_rounding(R, &beta) || second_rounding(R, &beta);
  if (!found) found = reduce(R, &beta);
  if (!found) return;
  double cmax = 0;
  for (int j = 0; j < n; ++j) {
    if (c[j] < 0) beta += c[j] * u[j];
    cmax = cut_fmax(cmax, std::fabs(c[j]));
  }
  // A reduced row whose largest coefficient is its small right-hand side
  // is scaled to coefficients of magnitude up to 1.
  if (!R.shaped && R.b < 0.1 && cmax == R.b) {
    const double b = R.b;
    for (int j = 0; j < n; ++j) c[j] /= b;
    beta /= b;
  }
  *crhs = beta;
  // Most cuts here are not violated: the slicing's scoring would drop them.
  if (violated_only && !cut_violated_at_facts(n, c, beta, facts)) return;
  *cut_sense = -1;
}

}  // namespace

void zqcred_ge(const search_view &sv, int n, const double *a, const double *x, const double *slack,
               const double *lb, double rhs, double eps, double minviol, const double *u, double *c,
               double *crhs, int *ind, int *cut_sense, const cutgenar *cg, const mir_term *facts) {
  cred_ge(sv, n, a, x, slack, lb, rhs, eps, minviol, u, c, crhs, ind, cut_sense, cg, facts,
          facts != nullptr);
}

void zqcred(const search_view &sv, int n, double *a, const double *x, const double *slack,
            const double *lb, double rhs, double eps, double minviol, int sense, const double *u,
            double *c, double *crhs, int *ind, int *cut_sense, const cutgenar *cg,
            const mir_term *facts) {
  *cut_sense = 0;
  *crhs = 0;
  if (n < 1) return;
  const bool le = sense >= 0;
  if (le)
    for (int j = 0; j < n; ++j) a[j] = -a[j];
  cred_ge(sv, n, a, x, slack, lb, le ? -rhs : rhs, eps, minviol, u, c, crhs, ind, cut_sense, cg,
          facts, false);
  if (le)
    for (int j = 0; j < n; ++j) a[j] = -a[j];
  if (*cut_sense == 0 || !le) return;
  for (int j = 0; j < n; ++j) c[j] = -c[j];
  *crhs = -*crhs;
  *cut_sense = 1;
}
