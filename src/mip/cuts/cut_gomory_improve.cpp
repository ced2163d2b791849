// Improvements of a Gomory/MIR cut and its mapping back.
//
// try_comple_gomory_cut2 complements single integer terms of an all-integer
// row when that makes the cut more violated (a quick update of one
// coefficient at the same scale, or a fresh rounding). cal_coef_gomory_cut
// lowers negative integer coefficients that exceed what the row can use and
// rounds the strengthened copy when the first cut was not violated enough.
// improve_gomory takes the complement marks back, moves the cut to the
// plain variables and divides it by the common divisor of its integer
// coefficients, or drops its continuous part when that is more violated.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/bit_select.h"
#include "foundation/fast_round.h"
#include "foundation/sort_kernels.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_gomory_impl.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf = 1e30;
constexpr int kMaxCand = 99;  // candidates of the complementation trials

struct comple_cand {
  int term;
  double score;
};

int compare_comple(const void *pa, const void *pb) {
  const double a = static_cast<const comple_cand *>(pa)->score;
  const double b = static_cast<const comple_cand *>(pb)->score;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Sorts the candidates into compare_comple's order (ascending score); the
// lists are short.
void sort_comple(comple_cand *cand, int nc) {
  bool nan = false;
  for (int t = 0; t < nc; ++t) nan |= std::isnan(cand[t].score);
  sort_short_stable(cand, nc, nan, compare_comple,
                    [](const comple_cand &a, const comple_cand &b) { return a.score < b.score; });
}

// Negative room of the integer-like terms of a coefficient array (1e30 unbounded).
double negative_room(const mir_row &r, const double *a) {
  double C = 0;
  for (int j = 0; j < r.n; ++j) {
    if (!mir_intlike(r, j) || !(a[j] < 0) || !(std::fabs(a[j]) > r.bnb->zero_tol) || !(r.u[j] > 0))
      continue;
    C = (r.u[j] >= kBig || C >= kInf) ? kInf : C + std::fabs(a[j]) * r.u[j];
  }
  return C;
}

// One candidate of the complementation trials; true when it was taken.
bool comple_one(gomory_state &g, int j, double room, double *A) {
  mir_row &r = g.r;
  g.off_list = true;
  const double big = cut_fmax(g.amax, g.b) / g.scale;
  const double E = cut_fmax(r.eps, 1e-4) * cut_fmax(1.0, std::fabs(big));
  const double gain_tol = (r.fracflag || big >= 1e6) ? cut_fmin(9e-4, E) : cut_fmin(9e-4, E / 100);
  const double a = r.a[j], u = r.u[j], b2 = g.b - u * a;
  if (!(std::fabs(b2) > 1e-4) || (b2 > 0) != (g.b > 0) || !(std::fabs(b2) < kBig)) return false;
  const double s = g.scale;
  const double R = mir_round_up(b2 / s, mir_tau(r, g.amax / s));
  const double gain = R - b2 / s;
  if (!(gain > cut_fmin(9e-4, cut_fmax(1.0, g.amax / s) * r.eps)) ||
      !(std::fabs(1 - gain) > gain_tol))
    return false;
  const double D = cut_fmin(cut_fmin(r.bnb->zero_tol, r.bnb->feas_tol), r.eps);
  const double W = mir_coef_round_up(cut_fmin(room, -a) / s, D);
  const double v = mir_value(r, j);
  if (W < kBig && R - g.cut_rhs + g.cut[j] * v - (u - v) * W > r.bnb->feas_tol) {
    gomory_complement(r, j, &g.b);
    g.cut[j] = W;
    g.cut_rhs = R;
    *A = zqcoff_lval(r, -1, g.cut, g.cut_rhs);
    return true;
  }
  const double b_old = g.b;
  gomory_complement(r, j, &g.b);
  double *trial = g.work + r.n;
  std::memcpy(trial, g.cut, sizeof(double) * r.n);
  scale_choice sc;
  bool took = false;
  if (select_scale(r, g.b, g.amax, sc)) {
    const mir_round o = round_row(r, sc, g.b, trial, nullptr, 1, g.mult, g.strict_cont, 1);
    if (o.sense != 0) {
      const double v2 = zqcoff_lval(r, -1, trial, o.cut_rhs);
      if (v2 > *A) {
        // The cut now has the trial's scale; later quick updates round at it.
        std::memcpy(g.cut, trial, sizeof(double) * r.n);
        g.cut_rhs = o.cut_rhs, g.scale = o.scale, *A = v2, took = true;
      }
    }
  }
  if (!took) {
    gomory_complement(r, j, &g.b);
    g.b = b_old;
  }
  return took;
}

}  // namespace

void try_comple_gomory_cut2(gomory_state &g) {
  mir_row &r = g.r;
  double A = g.viol_known ? g.cut_viol : zqcoff_lval(r, -1, g.cut, g.cut_rhs);
  // A follows the held cut through every trial taken.
  g.cut_viol = A, g.viol_known = true;
  if (A < r.eps / 10 || g.work_len < 2 * r.n) return;
  comple_cand cand[kMaxCand];
  int nc = 0;
  for (int j = 0; j < r.n && nc <= kMaxCand; ++j) {
    const int k = r.ind[j] < 0 ? ~r.ind[j] : r.ind[j];
    const double a = r.a[j], u = r.u[j];
    if (!mir_intlike(r, j) || k >= r.ncols || !(u > 0 && u < 1e28)) continue;
    if (!(std::fabs(a) > r.bnb->zero_tol && std::fabs(a) * u < kBig &&
          10 * std::fabs(a) * u > 1e-4))
      continue;
    if (!(r.x[k] > 0 && r.x[k] < u) || !gomory_complementable(r, j)) continue;
    if (nc == kMaxCand) {
      ++nc;  // too many: nothing is tried
      break;
    }
    cand[nc++] = comple_cand{j, -std::fabs(mir_value(r, j) - u / 2)};
  }
  if (nc < 1 || nc > kMaxCand) return;
  sort_comple(cand, nc);
  const double room = cut_fmax(r.bnb->zero_tol, negative_room(r, r.a) + g.b);
  for (int t = 0; t < nc; ++t) comple_one(g, cand[t].term, room, &A);
  g.cut_viol = A;
}

void cal_coef_gomory_cut(gomory_state &g) {
  mir_row &r = g.r;
  const int n = r.n;
  // A first rounding left out as proven unviolated would have held a cut
  // of negative violation, which every violation of 0 or more exceeds, as
  // it exceeds -DBL_MIN.
  const double vcur = g.cut_sense
                          ? (g.viol_known ? g.cut_viol : zqcoff_lval(r, -1, g.cut, g.cut_rhs))
                          : (g.held_unviolated ? -std::numeric_limits<double>::min() : 0.0);
  if (vcur >= g.minviol || g.work_len - n < n) return;
  const double ctol = r.bnb->zero_tol;
  // The preparation summed the same room over the same terms in the same
  // order while no term has been complemented since (its terms are those
  // of |a| above 1e-12, which hold every term taken here at a zero
  // tolerance of 1e-12 or more).
  const double room =
      g.prep_room_ok && !g.off_list && ctol >= 1e-12 ? g.prep_room : negative_room(r, r.a);
  if (room >= kInf) return;
  const double t = g.b + room;
  if (t <= ctol) return;
  double *copy = g.work + n;
  double b = g.b, act = 0;
  double room2 = 0;  // negative_room of the copy, in its order
  for (int j = 0; j < n; ++j) {
    const double aj = r.a[j], uj = r.u[j];
    const bool il = mir_intlike(r, j);
    double cj = aj;
    if (il && aj < 0 && uj < kBig && (1 + r.eps) * t < -aj && gomory_complementable(r, j)) {
      cj = -t;
      b += uj * (-aj - t);
    }
    copy[j] = cj;
    if (std::fabs(cj) > 1e-12 && uj > 0) act += cj * mir_value(r, j);
    if (il && cj < 0 && std::fabs(cj) > ctol && uj > 0)
      room2 = (uj >= kBig || room2 >= kInf) ? kInf : room2 + std::fabs(cj) * uj;
  }
  mir_row rc = r;
  rc.a = copy;
  if (act < b || std::fabs(b) < 1e-4 || b + room2 <= r.bnb->feas_tol) return;
  scale_choice sc;
  if (!select_scale(rc, b, g.amax, sc)) return;
  // The strengthened cut is taken only at a violation of 0 or more: a
  // rounding proven to give only cuts the point does not violate is left out.
  if (sc.npos_cont > 0) {
    mixed_case mc;  // without the pre-checks: b kept whole, continuous treatment 0
    mc.ok = true, mc.B = b, mc.A = 0, mc.cap = sc.cap, mc.ucont = 0;
    if (mixed_rounding_may_prove(sc, mc) &&
        mixed_rounding_unviolated(rc, mc, sc.scale, sc.side, false))
      return;
  }
  double *best = g.work_len >= 3 * n ? g.work + 2 * n : nullptr;
  double *trial = g.work;  // the first rounding's best trial is no longer needed
  std::memcpy(trial, g.cut, sizeof(double) * n);
  const mir_round o = round_row(rc, sc, b, trial, best, 0, 1.0, 0, 0);
  const double *res = best ? (o.success ? best : nullptr) : (o.sense ? trial : nullptr);
  if (!res) return;
  const double rhs = best ? o.rhs : o.cut_rhs;
  const double v = zqcoff_lval(r, -1, res, rhs);
  if (!(v >= 0 && v > vcur)) return;
  std::memmove(g.cut, res, sizeof(double) * n);
  g.cut_rhs = rhs;
  g.cut_sense = -1;
  g.cut_viol = v, g.viol_known = true;
}

namespace {

double round_up_quotient(double K) {
  return K >= 0 ? std::trunc(K + 0.999) : -std::trunc(-K);
}

// Drops the continuous part of a cut whose integer part divided by g is
// more violated.
void drop_continuous(gomory_state &g, long gcd) {
  mir_row &r = g.r;
  double w = g.cut_rhs, T = 0, V = g.cut_rhs;
  for (int j = 0; j < r.n; ++j) {
    const double c = g.cut[j];
    if (c == 0.0) continue;
    const double y = mir_shifted_value(r, j);
    w -= c * y;
    if (mir_intlike(r, j)) {
      T -= c * y;
      continue;
    }
    if (c > 0) {
      if (r.ind[j] >= r.ncols || r.u[j] >= kBig) return;
      V -= c * r.u[j];
    }
  }
  const double K = round_up_quotient(V / gcd);
  if (!(w < T / gcd + K && T / gcd + K > 0)) return;
  for (int j = 0; j < r.n; ++j) {
    if (mir_intlike(r, j)) continue;
    if (g.cut[j] > 0) g.cut_rhs -= g.cut[j] * r.u[j];
    g.cut[j] = 0.0;
  }
}

}  // namespace

void improve_gomory(gomory_state &g) {
  mir_row &r = g.r;
  const double ctol = r.bnb->zero_tol;
  bool nodiv = false, nonint = false;
  long gcd = 0;
  int ncont = 0;
  for (int j = 0; j < r.n; ++j) {
    const double c = g.cut[j];
    const bool comp = r.ind[j] < 0;
    if (std::fabs(c) > kBig) nodiv = true;
    if (c != 0.0) {
      const bool frac = std::fabs(c - trunc_fast(c)) > ctol;  // a zero's sign does not show
      if (mir_intlike(r, j)) {
        if (frac) nonint = true;
        // A divisor of 1 stays 1.
        else if (!nodiv && gcd != 1)
          gcd = zqgcde(static_cast<int>(gcd), static_cast<int>(c));  // |c| <= 1e8: truncated
      } else {
        ++ncont;
        if (comp && frac) nonint = true;
      }
    }
    if (comp) {
      g.cut_rhs -= r.u[j] * c;
      g.cut[j] = -c;
      r.ind[j] = ~r.ind[j];
      r.a[j] = -r.a[j];
    }
  }
  r.marked = false;
  if (nodiv) gcd = 1;
  if (ncont > 0 && gcd >= 2 && nonint) drop_continuous(g, gcd);
  if (ncont == 0 && gcd >= 2 && !nonint) {
    for (int j = 0; j < r.n; ++j) g.cut[j] /= static_cast<double>(gcd);
    g.cut_rhs = round_up_quotient(g.cut_rhs / gcd);
  }
  if (r.eps >= g.cut_rhs && g.cut_rhs > 0) g.cut_rhs = 0.0;
}

// improve_gomory leaves the cut as it is, but for the mapping, when its
// common divisor is 1: that is certain when an integer-like term has a
// coefficient the divisor loop reads as +-1, or one is beyond 1e8 (no
// division). The acceptance test then reads the scaled violation -h / l of
// the mapped cut, h = -rhs' + sum c' y over the terms of |c| above 1e-10
// (c' = -c and rhs' = rhs - u c for a complemented term; the right-hand
// side may also be cleared, which only raises h). In exact arithmetic h
// is the sum h0 = -rhs + sum c v taken here over the complemented form
// plus u c of the complemented terms whose |c| is at most 1e-10, which
// the mapping moves into the right-hand side but no sum reads. Both
// computed sums run over at most 3n + 3 products and additions of terms
// bounded by |rhs| and the |c| (|y| + u) summed here (S), so each is
// within (3n + 3) 2^-53 S (1 + o(1)) of its exact value. A computed h0
// above those small terms plus 2 (n + 4) 1e-15 S thus proves the computed
// h positive, whatever l is, and a violation of at most 0 fails for any
// minimal violation of 0 or more (and for a single term, which needs one
// above 0). A sum that is not finite proves nothing.
//
// A cut the point violates a little fails as well when its violation cannot
// exceed the minimal one m (0 for a single term). The mapping leaves every
// |c| and, all marks taken back, every value at y, so l is known here: the
// largest |c| of a term with y < u, at least 1e-6 (the division is skipped
// at 1e-6, where the violation is -h itself, at most m 1e-6 <= m for any
// h >= -m l). A computed h0 above the small terms and the margin less
// (1 - 1e-6) m l thus proves h >= -m l: the margin's slack covers the
// rounding of the sums and of the bound itself, the 1e-6 of m l that of
// its product and difference. Then h / l >= -m, and as the division is
// rounded monotonically, so is its computed value: the violation is at
// most m.
bool gomory_cut_fails(const gomory_state &g) {
  const mir_row &r = g.r;
  if (!(g.minviol >= 0) || !r.term) return false;
  // A violation above 0 summed by the step that set the cut is -h0 / l with
  // l > 0: h0 is negative and cannot exceed the non-negative bound.
  if (g.viol_known && g.cut_viol > 0) return false;
  const mir_term *t = r.term;
  const int *ind = r.ind;
  const double *u = r.u, *cut = g.cut;
  const double ctol = r.bnb->zero_tol;
  const int n = r.n;
  double h = -g.cut_rhs, S = std::fabs(g.cut_rhs), small = 0;
  bool unit = false;
  // Zero and complemented terms follow no pattern: every term's steps are
  // taken and kept or dropped by masks. A zero coefficient adds -0 to h
  // and +0 to S and small (a complemented term has a finite range), which
  // leaves them as they are. For 1 <= |c| < 2 the distance of c to its truncation is
  // |c| - 1, exactly.
  [[maybe_unused]] const auto one_term = [&](int j) {
    const double c = cut[j], ac = std::fabs(c), y = t[j].y, uj = u[j];
    const bool comp = ind[j]<0, big = ac> 1e-10;
    h += bit_select::pick(big, c * bit_select::pick(comp, uj - y, y), -0.0);
    small += bit_select::keep_if(comp & !big, ac * uj);
    S += bit_select::keep_if(c != 0.0, ac * (std::fabs(y) + bit_select::keep_if(comp, uj)));
    unit |= (ac > kBig) | (t[j].intlike & (ac >= 1) & (ac < 2) & !(ac - 1 > ctol));
  };
#if defined(__SSE2__)
  // The same steps on compare masks, which keep the choices off the
  // general registers (a dropped product adds +0 to h: its sign of zero
  // does not matter to the test), two terms at a time in two lanes; the
  // first lane starts from the right-hand side, and the lanes are added at
  // the end. The bound on the rounding of the sums holds for any order of
  // their additions, so the lanes leave the test as sound as one walk.
  {
    const __m128d absm = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d tiny = _mm_set1_pd(1e-10), one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0);
    const __m128d huge = _mm_set1_pd(kBig), tol = _mm_set1_pd(ctol), zero = _mm_setzero_pd();
    __m128d H = _mm_set_sd(h), SS = _mm_set_sd(S), SM = zero, U = zero;
    int j = 0;
    for (; j + 1 < n; j += 2) {
      const __m128d c = _mm_loadu_pd(cut + j), ac = _mm_and_pd(c, absm);
      const __m128d y = _mm_loadh_pd(_mm_load_sd(&t[j].y), &t[j + 1].y);
      const __m128d uj = _mm_loadu_pd(u + j);
      // The sign masks of the two indices, each widened to its lane.
      const __m128i sgn =
          _mm_srai_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(ind + j)), 31);
      const __m128d comp = _mm_castsi128_pd(_mm_unpacklo_epi32(sgn, sgn));
      const __m128d il = _mm_castsi128_pd(_mm_set_epi64x(-static_cast<long long>(t[j + 1].intlike),
                                                         -static_cast<long long>(t[j].intlike)));
      const __m128d big = _mm_cmplt_pd(tiny, ac);
      const __m128d v = _mm_or_pd(_mm_and_pd(comp, _mm_sub_pd(uj, y)), _mm_andnot_pd(comp, y));
      H = _mm_add_pd(H, _mm_and_pd(big, _mm_mul_pd(c, v)));
      SM = _mm_add_pd(SM, _mm_and_pd(_mm_andnot_pd(big, comp), _mm_mul_pd(ac, uj)));
      const __m128d w = _mm_add_pd(_mm_and_pd(y, absm), _mm_and_pd(comp, uj));
      SS = _mm_add_pd(SS, _mm_and_pd(_mm_cmpneq_pd(c, zero), _mm_mul_pd(ac, w)));
      // (not ac - 1 > tol, taken as not tol < ac - 1)
      const __m128d one_ish = _mm_and_pd(_mm_and_pd(_mm_cmple_pd(one, ac), _mm_cmplt_pd(ac, two)),
                                         _mm_cmpnlt_pd(tol, _mm_sub_pd(ac, one)));
      U = _mm_or_pd(U, _mm_or_pd(_mm_cmplt_pd(huge, ac), _mm_and_pd(one_ish, il)));
    }
    const auto lanes = [](__m128d v) {
      return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    };
    h = lanes(H), S = lanes(SS), small = lanes(SM);
    unit = _mm_movemask_pd(U) != 0;
    if (j < n) one_term(j);  // the last term of an odd count
  }
#else
  for (int j = 0; j < n; ++j) one_term(j);
#endif
  if (!unit || !(S < kInf)) return false;
  const double margin = small + 2e-15 * (n + 4) * S;
  if (h > margin) return true;
  const double m = n == 1 ? 0.0 : g.minviol;
  if (!(m > 0)) return false;
  // The largest |c| the acceptance test divides by (a NaN |c| is passed
  // over there as here).
  double l = 1e-6;
  for (int j = 0; j < n; ++j) {
    const double ac = std::fabs(cut[j]);
    if (t[j].y < u[j] && ac > l) l = ac;
  }
  return h > margin - 0.999999 * (m * l);
}
