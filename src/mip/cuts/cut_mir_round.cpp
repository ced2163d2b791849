// The two rounding drivers of the Gomory/MIR formula.
//
// round_int_row rounds a row without positive continuous terms: the cut is
// the scaled row rounded up. It tries the starting scale and up to three
// doublings, each with one raising or lowering alternative, and keeps the
// trial with the largest scaled violation. round_cont_row does the mixed
// rounding: integer-like terms rounded up, positive continuous terms divided
// by the fraction of the scaled right-hand side; it tries one scale with its
// alternative and then up to four refinements that halve the fraction.
#include <cmath>
#include <cstring>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf = 1e30;

double scaled(double z, double delta) { return delta == 1.0 ? z : z / delta; }

struct doubling {
  bool zero_step = false;  // the J = 0 step has happened
};

// The next doubling scale from the current rounded right-hand side J.
double next_doubling(const mir_row &r, double b, double J, doubling &dz) {
  double d0;
  if (b > 0) d0 = b / (2 * J - 1 + 0.001);
  else if (J == 0 && !dz.zero_step) d0 = -b / 1.999;
  else if (-J <= 1) d0 = -b / (0.999 + 2 * std::fabs(J));
  else d0 = -b / (2 * std::fabs(J) - 0.001);
  const double mx = d0 > 0 ? cut_fmax(0.001, 10 * mir_nu(r, d0)) : 0.001;
  if (b > 0) return b / (2 * J - 1 + mx);
  if (J == 0 && !dz.zero_step) {
    dz.zero_step = true;
    return -b / (2 - mx);
  }
  if (-J <= 2) return -b / (1 - mx + 2 * std::fabs(J));
  return -b / (2 * std::fabs(J) - mx);
}

void keep(const mir_row &r, mir_round &o, double rhs, double delta, double mu, bool replay) {
  if (o.best) std::memcpy(o.best, o.trial, sizeof(double) * r.n);
  o.success = o.best ? 1 : 0;
  o.rhs = rhs;
  o.scale = delta;
  if (!replay) o.mult = mu;
}

// One attempt to raise the scale of an all-integer cut whose right-hand side
// J exceeds 2; on success the trial holds the new cut, *delta and *J follow.
bool try_inc_scale(const mir_row &r, double b, double cap, double *delta, double *J, double *trial,
                   mir_walks &walks) {
  double su = kInf, sw = kInf;
  bool have_u = false, have_w = false;
  for (int k = 0; k < r.n; ++k) {
    const double c = trial[k];
    if (c == 0.0 || !mir_intlike(r, k) || !(mir_value(r, k) > 0)) continue;
    const double A = (cap < kInf && cap < r.a[k]) ? cap : r.a[k];
    if (A == 0.0) continue;
    if (std::fabs(c) >= kBig) return false;
    if (c > 1)
      have_u = true, su = cut_fmin(su, A / (c - 1.001));
    else if (c <= -1)
      have_w = true, sw = cut_fmin(sw, A / (c - 0.001));
  }
  if (!have_u || (have_w && !(su < sw))) return false;
  const double B = mir_round_up(b / su, mir_tau(r, r.P / su));
  double s = b / (cut_fmax(B, 1.0) - 1 + cut_fmax(0.001, 10 * mir_nu(r, su)));
  if (have_w && sw < s) s = sw;
  if (!(s > 0)) return false;
  double gain = 0;
  for (int k = 0; k < r.n; ++k) {
    const double c = trial[k];
    const double v = mir_value(r, k);
    if (!mir_intlike(r, k) || !(v > 0) || !(c > 1 && c < kBig)) continue;
    const double A = (cap < kInf && cap < r.a[k]) ? cap : r.a[k];
    if (A == 0.0) continue;
    const double q = A / s, ip = std::trunc(q);
    gain += v * (c - (q - ip > r.eps ? ip + 1 : ip));
  }
  const double I = mir_round_up(b / s, mir_tau(r, r.P / s));
  const double g = I - b / s;
  if (g <= mir_tau(r, r.P / s) || mir_nu(r, s) > std::fabs(1 - g) || I >= kBig) return false;
  if (!(gain > r.eps - I + *J)) return false;
  *delta = s, *J = I;
  walks.coef(s, 1 - g, 1, nullptr, false);
  return true;
}

// Raising or lowering alternative of an all-integer trial; true when taken.
// W (or null) gets the scaled violation of the new trial.
bool int_alternative(const mir_row &r, double b, double cap, double s, double *delta, double *J,
                     double *gain, const double *trial, double *W, mir_walks &walks) {
  const double J2 = mir_round_up(scaled(b, s), mir_tau(r, r.P / s));
  const double g2 = J2 - scaled(b, s);
  if (!(g2 > mir_tau(r, r.P / s) && mir_nu(r, s) <= std::fabs(1 - g2) && J2 < kBig)) return false;
  double dr = J2 - *J;
  if (!check_inc_scale(r, s, cap, trial, &dr)) return false;
  *delta = s, *J = J2, *gain = g2;
  if (W)
    *W = walks.coef_viol(s, 1 - g2, 1, nullptr, false, J2);
  else
    walks.coef(s, 1 - g2, 1, nullptr, false);
  return true;
}

}  // namespace

void round_int_row(const mir_row &r, double delta0, double b, double cap, mir_round &o,
                   int replay_in) {
  o.success = 0;
  o.scale = 0;
  const double mult_in = o.mult;
  if (mult_in > 8) return;
  double delta = delta0, mu = 1.0;
  int first = 1;
  const bool replay = replay_in && b >= 0;
  bool have_kept = false;
  double kept_w = 0, kept_scale = 0;
  doubling dz;
  mir_walks walks(r, cap, 0, o.trial);
  for (;;) {
    double J = mir_round_up(scaled(b, delta), mir_tau(r, r.P / delta));
    while (replay && 2 * mu <= mult_in) {
      mu *= 2;
      const double dn = next_doubling(r, b, J, dz);
      if (!(dn > 0)) break;
      delta = dn;
      J = mir_round_up(scaled(b, delta), mir_tau(r, r.P / delta));
    }
    o.cut_rhs = J;
    double nu = mir_nu(r, delta), gain = J - scaled(b, delta);
    if (gain <= mir_tau(r, r.P / delta) || nu > std::fabs(1 - gain)) {
      delta = b > 0 ? b / (cut_fmax(J, 1.0) - 1 + 10 * nu) : -b / (1 - J - 10 * nu);
      if (!(delta > 0)) break;
      gain = J - scaled(b, delta);
      if (!o.best && !replay) o.mult = mu;
      if (gain <= mir_tau(r, r.P / delta)) break;
      nu = mir_nu(r, delta);
    } else if (!o.best && !replay) {
      o.mult = mu;
    }
    if (nu > std::fabs(1 - gain)) break;
    o.sense = -1;
    mir_scales sc;
    // The kept-cut test reads the trial's violation: it is summed along
    // the coefficient walks when there is a best cut to keep.
    double W = 0;
    double *Wp = o.best ? &W : nullptr;
    if (Wp)
      W = walks.coef_viol(delta, 1 - gain, first, &sc, true, J);
    else
      walks.coef(delta, 1 - gain, first, &sc, true);
    double dn = next_doubling(r, b, J, dz);
    bool raised = false, lowered = false;
    if (sc.raise > delta + r.eps &&
        int_alternative(r, b, cap, sc.raise, &delta, &J, &gain, o.trial, Wp, walks)) {
      raised = true;
      dn = next_doubling(r, b, J, dz);
    } else if (sc.lower > 0 && sc.lower < delta - r.eps &&
               int_alternative(r, b, cap, sc.lower, &delta, &J, &gain, o.trial, Wp, walks)) {
      lowered = true;
      dn = next_doubling(r, b, J, dz);
    }
    o.cut_rhs = J;
    bool to_8a = false;
    if (!o.best) {
      o.scale = delta;
      if (sc.ratio_max > 2 || sc.ratio_min >= 2) return;
    } else {
      const bool take = !have_kept || (kept_w <= 0 && W > 0) ||
                        (delta > kept_scale && W > kept_w) ||
                        (delta < kept_scale && sc.ratio_max < 2 && W >= kept_w);
      if (take) {
        keep(r, o, J, delta, mu, replay);
        have_kept = true, kept_w = W, kept_scale = delta;
        o.viol = W;
        to_8a = first;
      } else if (first) {
        to_8a = true;
      } else if (raised || (lowered && (sc.ratio_max > 2 || sc.ratio_min >= 2))) {
        return;
      }
    }
    if (to_8a && b >= 0 && J > 2) {
      if (replay) return;
      if (mu == 1.0 && try_inc_scale(r, b, cap, &delta, &J, o.trial, walks)) {
        o.cut_rhs = J;
        if (o.best) {
          keep(r, o, J, delta, mu, replay);
          have_kept = true, kept_w = zqcoff_lval(r, -1, o.trial, J), kept_scale = delta;
          o.viol = kept_w;
        }
        if (J <= 1) return;
      }
      if (dn <= 0) return;
    }
    if (dn <= 0 || replay) return;
    delta = dn;
    first = 0;
    if (b >= 0 || o.best) {
      mu *= 2;
      if (mu > 8) return;
    } else {
      return;
    }
  }
  o.sense = 0;
}

bool round_int_first_scale(const mir_row &r, double delta0, double b, double *delta1) {
  // round_int_row's first pass up to its first trial, without a replay.
  double delta = delta0;
  const double J = mir_round_up(scaled(b, delta), mir_tau(r, r.P / delta));
  double nu = mir_nu(r, delta), gain = J - scaled(b, delta);
  if (gain <= mir_tau(r, r.P / delta) || nu > std::fabs(1 - gain)) {
    delta = b > 0 ? b / (cut_fmax(J, 1.0) - 1 + 10 * nu) : -b / (1 - J - 10 * nu);
    if (!(delta > 0)) return false;
    gain = J - scaled(b, delta);
    if (gain <= mir_tau(r, r.P / delta)) return false;
    nu = mir_nu(r, delta);
  }
  if (nu > std::fabs(1 - gain)) return false;
  *delta1 = delta;
  return true;
}

// Every trial of round_int_row has a scale delta and a right-hand side
// J = b / delta + g with g < 1, and sets the coefficient of a plain
// integer-like term (capped coefficient F, value v) to a round-up of
// F / delta: within [F / delta - D, F / delta + 1). A continuous negative
// term kept through its implied bound (bound value vb, upper bound ub)
// gets a round-up of -|a vb| / delta over ub, within
// [-(|a vb| / delta + D) / ub, ...), or 0; every other term 0. The cut's
// slack h = sum c v - J then satisfies delta h >= S - delta (1 + E), S the
// sum of F v (and -|a vb| v / ub) less b, E the round-up tolerances times
// the values (a negative value of an integer-like term counts whole).
//
// The scales are bounded. The first trial's is delta1; an alternative
// raises a scale by at most 1.0019 (an unsplit term), a doubling never
// raises it by more than 1.0091 (its right-hand side lands 1 - mx above a
// rounding point, with mx > tau, so the head of the loop keeps it), and
// there are at most four trials; for b >= 0 the first trial's scale raise
// s = b / (max(B, 1) - 1 + mx) from su <= 2.0031 times the trial's scale is
// below b / 1.001 once B >= 2, and at most 2 su once b >= 2 su. A row with
// an implied-bound split term, or for b >= 0 one whose right-hand side may
// reach the raise with B = 1, is not taken.
//
// The mapping back moves the complemented terms' u c into the right-hand
// side (the slack stays), and the division by the common divisor G of the
// integer-like coefficients (the mapped right-hand side stays integral)
// lowers the divided slack's G multiple by at most G - 1; G is at most the
// smallest |c| of a term certain to be nonzero at every scale, at most
// |F| / delta + 1 (else the largest |F| / delta + 1).
// The computed sums stay within a few units of rounding of |b| and the
// terms' |c| (|y| + |v| + u) (times n + 4), and a coefficient of 1e-10 or
// less that the acceptance test leaves out moves its sum by at most 1e-10
// times the term's weight: S - delta (1 + E) above the divisor's share and
// those margins at the largest scale (the bound is worst there) proves the
// computed slack positive, so the acceptance test reads a violation of at
// most 0 (which fails it for a minimal violation of 0 or more, and for a
// single term).
bool int_rounding_unviolated(const mir_row &r, double b, double cap, double delta1) {
  const mir_term *t = r.term;
  if (!t || !(delta1 > 0) || !(delta1 < kInf) || !(std::fabs(b) < kBig)) return false;
  const double ctol = r.bnb->zero_tol, feas = r.bnb->feas_tol;
  const double D = cut_fmin(cut_fmin(ctol, feas), r.eps);
  if (!(D >= 0) || !(D <= 1e-4) || !(ctol >= 0)) return false;
  if (cap < ctol) cap = 0.0;
  // The largest scale of any trial.
  double dmax = 1.06 * delta1;
  if (b >= 0) {
    const double su = 2.0031 * 1.0019 * delta1 * (1 + 1e-9);
    const double x = b / su;
    if (!(x >= 1.001 * (1 + 1e-9))) return false;
    dmax = cut_fmax(dmax, 1.06 * (x >= 2 ? 2 * su : b / 1.001));
  }
  dmax *= 1 + 1e-9;
  if (!(dmax < kInf)) return false;
  const double *a = r.a, *u = r.u;
  const int *ind = r.ind;
  const int n = r.n;
  double S = -b, E = 0, A1 = 0, A0 = 0, W = 0, fmax = 0;
  for (int k = 0; k < n; ++k) {
    const double ak = a[k], uk = u[k];
    if (!(std::fabs(ak) > ctol && uk > 0)) continue;
    const bool comp = ind[k] < 0;
    const double y = t[k].y;
    const double v = comp ? uk - y : y;
    if (!(std::fabs(v) < kInf) || !(std::fabs(y) < kInf)) return false;
    const double w = std::fabs(v) + std::fabs(y) + (uk < kInf ? uk : 0.0);
    W += w;
    if (t[k].intlike) {
      if (!comp && t[k].split) return false;
      const double F = cap < kInf && cap < ak ? cap : ak;
      S += F * v;
      E += v >= 0 ? D * v : -v;
      A1 += std::fabs(F) * w, A0 += w;
      fmax = cut_fmax(fmax, std::fabs(F));
      continue;
    }
    if (ak > 0) return false;  // a positive continuous term: the mixed rounding
    if (!(ak < 0 && !comp && t[k].lb0 && t[k].has_vub)) continue;  // coefficient 0
    const double ub = t[k].ub, vb = t[k].vub;
    if (!(ub > 0) || !(ub < kInf) || !(vb >= 0) || !(vb < kInf) || !(v >= 0)) return false;
    const double F = -std::fabs(ak * vb) / ub;
    S += F * v;
    E += D * v / ub;
    A1 += std::fabs(F) * w, A0 += w / ub;
  }
  // The divisor's bound: the smallest |F| certain to give a nonzero
  // coefficient at every scale (a positive one above D times the scale, a
  // negative one from 1 - D times it), else the largest.
  const double pos_sure = D * dmax * (1 + 1e-9), neg_sure = (1 - D) * dmax * (1 + 1e-9);
  double fdiv = kInf;
  for (int k = 0; k < n; ++k) {
    const double ak = a[k];
    if (!(std::fabs(ak) > ctol && u[k] > 0) || !t[k].intlike) continue;
    const double F = cap < kInf && cap < ak ? cap : ak;
    const double fa = std::fabs(F);
    if ((F > 0 ? F > pos_sure : fa >= neg_sure) && fa < fdiv) fdiv = fa;
  }
  if (fdiv >= kInf) fdiv = fmax;
  // (A coefficient of 1e-10 or less is left out of the acceptance test's
  // sum: only a continuous term's can be that small.)
  const double err = 4e-15 * (n + 4) * (std::fabs(b) + A1 + dmax * (1 + A0) + fdiv) +
                     1e-12 * (std::fabs(b) + dmax) + 1e-10 * dmax * W;
  const double lhs = S - dmax * (2 + E) - fdiv;
  return lhs > err && lhs < kInf && err < kInf;
}

namespace {

struct cont_state {
  double B;      // right-hand side the rounding works on
  double A;      // part kept out of the rounding
  double E;      // positive continuous sum (loss measure)
  int ucont;     // continuous treatment
  double cap;    // coefficient cap
};

// Rounds B at scale delta: J, fraction f; false when unusable.
bool cont_round(const mir_row &r, const cont_state &s, double delta, double *J, double *f) {
  *J = mir_round_up(scaled(s.B, delta), mir_tau(r, r.P / delta));
  *f = 1 - (*J - scaled(s.B, delta));
  return true;
}

// W (or null) gets the scaled violation of the new trial.
bool cont_alternative(const mir_row &r, const cont_state &s, double sc, double *delta, double *J,
                      double *f, double *rhs, const double *trial, double *W, mir_walks &walks) {
  double J2, f2;
  cont_round(r, s, sc, &J2, &f2);
  const double g2 = 1 - f2;
  if (!(g2 > mir_tau(r, r.P / sc) && mir_nu(r, sc) <= std::fabs(f2) && J2 < kBig)) return false;
  const double r2 = J2 + s.A / (sc * f2);
  double dr = r2 - *rhs;
  if (!check_inc_scale(r, sc, s.cap, trial, &dr)) return false;
  if (!(dr > s.E / (f2 * sc) - s.E / (*f * *delta))) return false;
  *delta = sc, *J = J2, *f = f2, *rhs = r2;
  if (W)
    *W = walks.coef_viol(sc, f2, 1, nullptr, false, r2);
  else
    walks.coef(sc, f2, 1, nullptr, false);
  return true;
}

mir_cont_sums cont_sums(const mir_row &r, double b) {
  double A = b, ab = b, ac = 0;
  int nneg = 0;
  for (int k = 0; k < r.n; ++k) {
    const double a = r.a[k];
    if (!(std::fabs(a) > 1e-12) || !(r.u[k] > 0)) continue;
    if (!mir_intlike(r, k)) {
      if (a < 0) ++nneg, ac += a * mir_value(r, k);
      continue;
    }
    if (a > 0) A = (r.u[k] >= kInf || A <= -kInf) ? -kInf : A - a * r.u[k];
    else ab = (r.u[k] >= kInf || ab >= kInf) ? kInf : ab + std::fabs(a) * r.u[k];
  }
  return mir_cont_sums{A, ab, ac, nneg};
}

// Pre-checks of the mixed rounding; false gives up.
bool cont_prechecks(const mir_row &r, double b, double E, int strict, cont_state &s,
                    const mir_cont_sums *sums) {
  const mir_cont_sums m = sums ? *sums : cont_sums(r, b);
  const double A = m.A, ab = m.ab, ac = m.ac;
  const int nneg = m.nneg;
  if (strict && ab < E && std::fabs(b - ab) > 1e-4) return false;
  const double Bp = b - A;
  if (nneg > 0 && A > -kInf && A < 0 && std::fabs(Bp) > 1e-4 && b < 0) {
    s.E = E + ac, s.ucont = 1, s.B = Bp, s.A = A;
    s.cap -= A;
    return true;
  }
  if (A >= 0 && (ac < 0 || (b > 0 && Bp > 1e-4))) return false;
  s.B = b, s.A = 0;
  return true;
}

}  // namespace

void round_cont_row(const mir_row &r, double delta0, double b, double cap, double E, int side,
                    int strict, int prechecks, mir_round &o, const mir_cont_sums *sums) {
  o.success = 0;
  o.sense = 0;
  cont_state s{b, 0.0, E, 0, cap};
  if (prechecks && !cont_prechecks(r, b, E, strict, s, sums)) return;
  double delta = delta0, J, f;
  cont_round(r, s, delta, &J, &f);
  const double nut = cut_fmax(mir_nu(r, delta), 1e-4);
  if (1 - f <= mir_tau(r, r.P / delta)) {
    if (s.B > 0)
      delta = s.B / (cut_fmax(J, 1.0) + (side ? -0.01 : 0.99));
    else delta = -s.B / (0.01 - J);
    cont_round(r, s, delta, &J, &f);
  } else if (nut > std::fabs(f)) {
    delta = s.B > 0 ? s.B / (cut_fmax(J, 1.0) + 0.99) : -s.B / (1.01 - J);
    cont_round(r, s, delta, &J, &f);
  }
  if (!(delta > 0) || 1 - f <= mir_tau(r, r.P / delta) || nut > std::fabs(f) || J >= kBig) return;
  o.sense = -1;
  double rhs = s.A / (delta * f) + J;
  mir_scales sc;
  // The violation of the kept trial is summed along the coefficient walks
  // when there is a best cut to keep.
  double W = 0;
  double *Wp = o.best ? &W : nullptr;
  mir_walks walks(r, s.cap, s.ucont, o.trial);
  if (Wp)
    W = walks.coef_viol(delta, f, 1, &sc, false, rhs);
  else
    walks.coef(delta, f, 1, &sc, false);
  if (!(sc.raise > delta + r.eps &&
        cont_alternative(r, s, sc.raise, &delta, &J, &f, &rhs, o.trial, Wp, walks)) &&
      sc.lower > 0 && sc.lower < delta - r.eps)
    cont_alternative(r, s, sc.lower, &delta, &J, &f, &rhs, o.trial, Wp, walks);
  o.cut_rhs = rhs;
  o.scale = delta;
  if (!o.best) return;
  keep(r, o, rhs, delta, 1.0, true);
  o.viol = W;
  double X = J;
  for (int step = 0; step < 4; ++step) {
    if (s.B > 0) {
      const double h = f / 2;
      X = side ? X + h : cut_fmax(X, 1.0) - h;
      delta = s.B / X;
    } else {
      delta = -s.B / ((1 - f) / 2 - X);
    }
    if (!(delta > 0)) break;
    cont_round(r, s, delta, &J, &f);
    if (1 - f <= mir_tau(r, r.P / delta) || mir_nu(r, delta) >= std::fabs(f)) break;
    rhs = J + s.A / (delta * f);
    const double W2 = walks.coef_viol(delta, f, 1, nullptr, false, rhs);
    if (!(W2 > W)) break;
    W = W2;
    keep(r, o, rhs, delta, 1.0, true);
    o.viol = W;
    X = J;
  }
}
