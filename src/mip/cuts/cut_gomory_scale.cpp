// Scale selection, rounding and right-hand-side repair of the Gomory/MIR
// formula.
//
// The scale comes from the smallest significant coefficients of the
// prepared row: the smallest positive one, the smallest negative one in
// absolute value, or the smaller of both with a side flag saying which side
// it came from. An all-integer row then takes its starting scale from the
// scale formulas of the arithmetic file and is rounded up; a row with
// positive continuous terms gets the mixed rounding. A right-hand side close
// to zero gives no usable fraction; the repair complements single terms
// until it moves away from zero.
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_gomory_impl.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf = 1e30;

struct smallest {
  double coef = kInf;  // smallest magnitude seen
  double sum = 0;      // sum of |a| v over the terms of exactly that magnitude
  int count = 0;       // significant terms on this side
  void add(double m, double av) {
    ++count;
    if (m < coef) coef = m, sum = av;
    else if (m == coef) sum += av;
  }
};

}  // namespace

bool select_scale(mir_row &r, double b, double amax, scale_choice &sc, const double *room) {
  const double ctol = r.bnb->zero_tol;
  sc = scale_choice{1.0, 1, 0, 0.0, 0, 0.0, 0};
  if (std::fabs(b) < 1e-4) return false;
  // The rows here are Gomory working rows: their term facts are at hand.
  assert(r.term);
  const mir_term *t = r.term;
  const double *ra = r.a, *ru = r.u;
  const int *ind = r.ind;
  const int n = r.n;
  double C = 0;
  if (room) {
    C = *room;
  } else {
    for (int j = 0; j < n; ++j) {
      if (!t[j].intlike || !(ra[j] < 0) || !(std::fabs(ra[j]) > ctol) || !(ru[j] > 0)) continue;
      C = (ru[j] >= kBig || C >= kInf) ? kInf : C + std::fabs(ra[j]) * ru[j];
    }
  }
  double D = b + C;
  if (r.bnb->feas_tol >= D) return false;
  smallest G, F;
  const double sig_tol = cut_fmax(r.eps, 1e-4) / 10;
  double E = 0, act_up = 0;
  int npos_cont = 0, reducible = 0;
  // The mixed rounding's pre-check sums (round_cont_row), in its order over
  // its terms (|a| above 1e-12).
  double pA = b, pab = b, pac = 0;
  int pneg = 0;
  for (int j = 0; j < n; ++j) {
    const double a = ra[j], u = ru[j];
    if (!(u > 0)) continue;
    const double fa = std::fabs(a);
    const double y = t[j].y;
    const double v = ind[j] < 0 ? u - y : y;
    // Each sum runs over its own terms in row order: a continuous term
    // takes its steps here at once.
    if (!t[j].intlike) {
      if (fa > 1e-12 && a < 0) ++pneg, pac += a * v;
      if (fa > ctol && a > 0) E += a * v, ++npos_cont;
      continue;
    }
    if (fa > 1e-12) {
      if (a > 0)
        pA = (u >= kInf || pA <= -kInf) ? -kInf : pA - a * u;
      else
        pab = (u >= kInf || pab >= kInf) ? kInf : pab + fa * u;
    }
    if (!(fa > ctol)) continue;
    act_up += a * v;
    const bool sig = (v * std::fabs(a) > sig_tol || (v > 0 && std::fabs(a) > 1e-5)) &&
                     std::fabs(a) * 1e8 >= std::fabs(b);
    if (sig && a > 0) G.add(a, a * v);
    if (sig && a < 0) F.add(-a, -a * v);
    if (a < 0 && -a > D && v < u && u < kBig && C < kInf) reducible = 1;
  }
  sc.E = E, sc.npos_cont = npos_cont, sc.reducible = reducible;
  sc.act_up = E + act_up;
  sc.sums = mir_cont_sums{pA, pab, pac, pneg};
  if (F.count && F.coef < 1e7 && !G.count) {
    sc.scale = F.coef, sc.side = 0;
  } else {
    if (!G.count || G.coef >= 1e7) return false;
    if (!F.count || F.coef >= 1e7) {
      sc.scale = G.coef, sc.side = 1;
    } else {
      const double H = ctol * (F.coef + 1);
      sc.scale = cut_fmin(F.coef, G.coef);
      sc.side = (F.coef < G.coef - H || (std::fabs(F.coef - G.coef) < H && F.sum > G.sum)) ? 0 : 1;
      if (F.coef == G.coef && F.sum == G.sum) {
        const double beta = F.coef == 1.0 ? b : b / F.coef;
        const double P = r.P;
        r.P = amax;
        const double t = mir_tau(r, amax / F.coef);
        const double J = mir_round_up(beta, t), g = J - beta;
        sc.pretest = g > t && std::fabs(1 - g) > mir_nu(r, F.coef);
        r.P = P;
      }
    }
  }
  if (b < 0) sc.side = 1;
  if (std::fabs(b) / sc.scale >= kBig) return false;
  r.P = cut_fmax(std::fabs(b), amax);
  if (C >= kInf) D = kInf;
  sc.cap = D;
  return true;
}

mir_round round_row(mir_row &r, const scale_choice &sc, double b, double *cut, double *best,
                    int replay, double mult, int strict, int prechecks) {
  mir_round o{cut, best, 0, 0.0, 0.0, mult, 0, 0.0};
  if (sc.npos_cont == 0) {
    double s = sc.scale;
    if (!sc.pretest)
      s = b <= 0 ? cal_scale_neg_rhs(r, sc.side, b, s) : cal_scale_pos_rhs(r, sc.side, b, s);
    round_int_row(r, s, b, sc.cap, o, replay);
  } else {
    round_cont_row(r, sc.scale, b, sc.cap, sc.E, sc.side, strict, prechecks, o, &sc.sums);
  }
  return o;
}

mixed_case mixed_prechecks_case(const scale_choice &sc, double b, int strict) {
  const mir_cont_sums &m = sc.sums;
  mixed_case c;
  if (strict && m.ab < sc.E && std::fabs(b - m.ab) > 1e-4) return c;
  const double Bp = b - m.A;
  if (m.nneg > 0 && m.A > -kInf && m.A < 0 && std::fabs(Bp) > 1e-4 && b < 0) {
    c.ok = true, c.B = Bp, c.A = m.A, c.cap = sc.cap - m.A, c.ucont = 1;
    return c;
  }
  if (m.A >= 0 && (m.ac < 0 || (b > 0 && Bp > 1e-4))) return c;
  c.ok = true, c.B = b, c.A = 0, c.cap = sc.cap, c.ucont = 0;
  return c;
}

bool cal_gomory_cut(gomory_state &g) {
  mir_row &r = g.r;
  scale_choice sc;
  g.cut_sense = 0;
  g.viol_known = false;
  // The preparation summed the room unless a repair complemented a term since.
  // (Its terms are those with |a| above 1e-12, which hold every term the
  // sum here takes at a zero tolerance of 1e-12 or more.)
  const bool room_ok = g.prep_room_ok && r.bnb->zero_tol >= 1e-12;
  if (!select_scale(r, g.b, g.amax, sc, room_ok ? &g.prep_room : nullptr)) return false;
  g.reducible = sc.reducible;
  // A cut the point is proven not to violate would be refused after the
  // rounding: the rounding is left out (what the steps after it read of
  // such a cut is kept in held_unviolated).
  if (sc.npos_cont > 0 && g.may_prove_unviolated) {
    const mixed_case mc = mixed_prechecks_case(sc, g.b, g.strict_cont);
    if (mc.ok && mixed_rounding_may_prove(sc, mc) &&
        mixed_rounding_unviolated(r, mc, sc.scale, sc.side, true)) {
      g.held_unviolated = true;
      return false;
    }
  }
  double *best = g.work_len >= r.n ? g.work : nullptr;
  // The same for an all-integer rounding with a kept trial: its first
  // trial's scale bounds every scale it tries.
  if (sc.npos_cont == 0 && g.may_prove_unviolated && best) {
    double s = sc.scale;
    if (!sc.pretest)
      s = g.b <= 0 ? cal_scale_neg_rhs(r, sc.side, g.b, s) : cal_scale_pos_rhs(r, sc.side, g.b, s);
    double delta1 = 0;
    if (round_int_first_scale(r, s, g.b, &delta1) &&
        int_rounding_unviolated(r, g.b, sc.cap, delta1)) {
      g.held_unviolated = true;
      return true;
    }
  }
  const mir_round o = round_row(r, sc, g.b, g.cut, best, 0, 1.0, g.strict_cont, 1);
  g.mult = o.mult;
  if (best) {
    if (!o.success) return sc.npos_cont == 0;
    std::memcpy(g.cut, best, sizeof(double) * r.n);
    g.cut_rhs = o.rhs, g.scale = o.scale;
    // The kept trial's violation was summed along its walk.
    g.cut_viol = o.viol, g.viol_known = true;
  } else {
    if (o.sense == 0) return sc.npos_cont == 0;
    g.cut_rhs = o.cut_rhs, g.scale = o.scale;
  }
  g.cut_sense = -1;
  return sc.npos_cont == 0;
}

namespace {

// Candidate records of the sweep: (term, or -(term + 1) when marked; score).
int compare_repair(const void *pa, const void *pb) {
  const double *a = static_cast<const double *>(pa), *b = static_cast<const double *>(pb);
  const bool ma = a[0] < 0, mb = b[0] < 0;
  if (ma != mb) return ma ? -1 : 1;
  return a[1] < b[1] ? -1 : (a[1] > b[1] ? 1 : 0);
}

// Sorts the nc candidate records into compare_repair's order. The library
// sort is a stable merge: so is an insertion sort, which gives the same
// sequence whenever the comparison is an order (no NaN score) and costs
// less on the short lists here (no call per comparison, no allocation).
void sort_repair(double *cand, int nc) {
  constexpr int kInsertMax = 32;
  bool nan = false;
  for (int t = 0; t < nc; ++t) nan |= std::isnan(cand[2 * t + 1]);
  if (nan || nc > kInsertMax) {
    std::qsort(cand, nc, 2 * sizeof(double), compare_repair);
    return;
  }
  for (int i = 1; i < nc; ++i) {
    const double k0 = cand[2 * i], k1 = cand[2 * i + 1];
    const bool km = k0 < 0;
    int j = i - 1;
    // compare_repair(key, record j) < 0: marked before unmarked, then the
    // smaller score.
    for (; j >= 0; --j) {
      const bool jm = cand[2 * j] < 0;
      if (!(km != jm ? km : k1 < cand[2 * j + 1])) break;
      cand[2 * j + 2] = cand[2 * j], cand[2 * j + 3] = cand[2 * j + 1];
    }
    cand[2 * j + 2] = k0, cand[2 * j + 3] = k1;
  }
}

bool prepared_nonzero(const mir_row &r, int j) {
  return std::fabs(r.a[j]) > 1e-12 && r.u[j] > 0 && (mir_intlike(r, j) || r.a[j] > 0);
}

// The single flip of a row whose nonzero terms are all integer-like.
bool single_flip(gomory_state &g, int nz, int nzint, int npos, int nnonpos, int lastpos,
                 int lastnonpos) {
  mir_row &r = g.r;
  if (nz != nzint || nz < 3) return false;
  const bool one_pos = npos == 1;
  if (!one_pos && nnonpos != 1) return false;
  const int t = one_pos ? lastpos : lastnonpos;
  const double v = mir_value(r, t), u = r.u[t], a = r.a[t];
  const double b2 = g.b - u * a;
  bool flip;
  if (one_pos) flip = v >= 2 * u && b2 < -1e-4;
  else flip = ((v <= 0 && g.amin == std::fabs(a) && u < kBig) || v >= 2 * u) && b2 >= 1e-4;
  if (!flip || !gomory_complementable(r, t)) return false;
  gomory_complement(r, t, &g.b);
  g.prep_room_ok = false, g.off_list = true;
  return true;
}

}  // namespace

void repair_rhs(gomory_state &g, int mode) {
  mir_row &r = g.r;
  const int n = r.n;
  if (!(g.amin < kInf && 2 * n < g.work_len && std::fabs(g.b) < 0.001 &&
        !(mode == 3 && g.has_cont)))
    return;
  double *cand = g.work;  // pairs (term, score)
  const int cap = g.work_len / 2;
  int nc = 0, nz = 0, nzint = 0, npos = 0, nnonpos = 0, lastpos = -1, lastnonpos = -1;
  for (int j = 0; j < n; ++j) {
    if (!prepared_nonzero(r, j)) continue;
    ++nz;
    const bool il = mir_intlike(r, j);
    if (il) {
      ++nzint;
      if (r.a[j] > 0) ++npos, lastpos = j;
      else ++nnonpos, lastnonpos = j;
    }
    const int k = r.ind[j] < 0 ? ~r.ind[j] : r.ind[j];
    if (!(r.u[j] < 1e28) || k >= r.ncols || nc >= cap) continue;
    const double y = mir_shifted_value(r, j);
    const bool cont = !il;
    if (!((y > 0 && y < r.u[j]) || cont)) continue;
    const double v = mir_value(r, j);
    cand[2 * nc] = cont ? -(j + 1.0) : j;
    cand[2 * nc + 1] = std::fabs(r.a[j]) * std::fabs(v - r.u[j] / 2);
    ++nc;
  }
  if (single_flip(g, nz, nzint, npos, nnonpos, lastpos, lastnonpos)) return;
  if (nc == 0) return;
  if (nc >= 2 && nc <= 99 &&
      (((mode == 2 || !g.has_cont) && std::fabs(g.b) < 1e-4) || nc < 11))
    sort_repair(cand, nc);
  const double stop_at = cut_fmin(0.1, 1e-4 * g.amin);
  if (std::fabs(g.b) > 1e-4 && std::fabs(g.b) > stop_at) return;
  for (int t = 0; t < nc; ++t) {
    const int j =
        cand[2 * t] < 0 ? static_cast<int>(-cand[2 * t]) - 1 : static_cast<int>(cand[2 * t]);
    const double trial = g.b - r.u[j] * r.a[j];
    if (std::fabs(trial) > 1e-4 && std::fabs(trial / g.amin) >= kBig) break;
    if (std::fabs(trial) > std::fabs(g.b) && gomory_complementable(r, j))
      gomory_complement(r, j, &g.b), g.prep_room_ok = false, g.off_list = true;
    if (std::fabs(g.b) > stop_at) break;
  }
}

// Every coefficient c the mixed rounding gives a term at a scale delta it
// tries lies in [L + Ld delta, H + Hd delta] / delta, with bounds that do
// not depend on the fraction f of the trial (1e-6 <= f < 1 there):
// - an integer-like term, capped coefficient F: [F - D delta, F + delta]
//   (the round-up with tolerance D), or [0, F + delta] for a positive term
//   of the implied-bound split;
// - a continuous term with a positive coefficient: a / (delta f) lies in
//   [a, 1e6 a] / delta, and in the implied-bound rule, with a bound value
//   vb <= ub, min(Fc, (R(G) - G / f) / ub + Fc) in [a' - D delta / ub, 1e6 a'];
// - a continuous term with a negative coefficient: 0, or with an implied
//   upper bound [-(|a vb| + D delta) / ub, 0];
// and the closing pass only raises negative continuous coefficients to 0.
// The cut's slack h then satisfies delta h >= Q - R delta - J delta, Q and
// R summed from the bounds on the sign of each value, J the rounded
// right-hand side (J > B / delta): J <= 0 for B <= 0, and for B > 0
// J delta < B + delta with delta < B when J >= 2, J delta = delta when
// J = 1. The scales tried are bounded: the first one (after the move of a
// right-hand side too close to an integer), the raising scale (at most
// 1.0019 times the first for an unsplit term, the capped coefficient over
// 0.9991 for a split one), and four refinements, each at most twice the
// scale kept before (B <= 0), below it (B > 0, positive side) or as
// bounded below (B > 0, negative side). Q above those bounds plus margins
// for the small coefficients the violation measure passes over, the values
// beyond their bounds when the continuous part is dropped, and the rounding
// of every sum involved (the measure's, the mapping's and this one's)
// proves h > 0 for every trial.
bool mixed_rounding_unviolated(const mir_row &r, const mixed_case &mc, double delta0, int side,
                               bool need_cont) {
  const mir_term *t = r.term;
  const double B = mc.B, A = mc.A;
  const bool kept = mc.ucont == 1;
  if (!mc.ok || !t || !(delta0 > 0) || !(std::fabs(B) < kBig) || !(A <= 0) || !(-A < kBig))
    return false;
  if (mc.ucont != 0 && !(kept && B > 0)) return false;
  const double ctol = r.bnb->zero_tol, feas = r.bnb->feas_tol;
  const double D = cut_fmin(cut_fmin(ctol, feas), r.eps);
  double cap = mc.cap;
  if (!(D >= 0) || !(cap >= 0)) return false;
  if (cap < ctol) cap = 0.0;
  constexpr double kFrac = 1.000001e6;  // bound on 1 / f
  const double *a = r.a, *u = r.u;
  const int *ind = r.ind;
  const int n = r.n;
  // Q and R of the bound, T the continuous part divided by the fraction
  // (kept part); magnitudes (delta units, apart from and in proportion to
  // delta) of the cut's terms times their values and ranges.
  double Q = 0, R0 = 0, Rd = 0, T = 0, split_max = 0, mag = 0, mag_d = 0;
  int ncont = 0;
  for (int j = 0; j < n; ++j) {
    const double aj = a[j], uj = u[j];
    if (!(std::fabs(aj) > ctol && uj > 0)) continue;
    const bool comp = ind[j] < 0;
    const double y = t[j].y;
    const double v = comp ? uj - y : y;
    if (!(std::fabs(v) < kInf) || !(std::fabs(y) < kInf)) return false;
    double L, Ld, H, Hd;
    double w = std::fabs(v) + std::fabs(y) + (comp ? uj : 0.0);
    bool cont = false;
    if (t[j].intlike) {
      const double F = aj > 0 && cap < kInf && cap < aj ? cap : aj;
      if (aj > 0 && !comp && t[j].split) {
        split_max = cut_fmax(split_max, F);
        L = 0, Ld = 0;
      } else {
        L = F, Ld = -D;
      }
      H = F, Hd = 1;
    } else if (kept) {
      // Every continuous term gets a / (delta f): its part of the cut is T / f.
      if (uj < kBig) w += uj;
      T += aj * v;
      Rd += 1e-10 * std::fabs(v);
      if (std::fabs(aj) > 1e-200) ++ncont;
      const double cabs = kFrac * std::fabs(aj);
      const double exc = cut_fmax(0.0, -y) + cut_fmax(0.0, y - uj);
      R0 += cabs * exc;
      mag += cabs * w;
      continue;
    } else {
      cont = true;
      const bool at_zero = !comp && t[j].lb0;
      if (aj <= 0) {
        if (aj < 0 && at_zero && t[j].has_vub) {
          const double ub = t[j].ub;
          if (!(ub > 0) || !(ub < kInf)) return false;
          const double z = std::fabs(aj * t[j].vub);
          if (!(z < kInf)) return false;
          L = -z / ub, Ld = -D / ub, H = 0, Hd = 0;
        } else {
          continue;  // 0 at every scale
        }
      } else {
        // The continuous part may be dropped (improve_gomory), which moves
        // c u of a positive term with a range below 1e8 into the right-hand side.
        if (uj < kBig) w += uj;
        if (r.cg && at_zero && t[j].has_vub) {
          const double ub = t[j].ub, vb = t[j].vub;
          if (!(ub > 0) || !(ub < kInf) || !(vb <= ub)) return false;
          const double ac = aj * vb > cap ? (feas + cap) / vb : aj;
          if (!(ac > 0 && ac < kInf)) return false;
          L = ac, Ld = -D / ub, H = kFrac * ac, Hd = 0;
        } else {
          L = aj, Ld = 0, H = kFrac * aj, Hd = 0;
          if (aj > 1e-200) ++ncont;
        }
      }
    }
    if (v >= 0) {
      Q += L * v, Rd -= Ld * v;
    } else {
      Q += H * v, Rd -= Hd * v;
    }
    Rd += 1e-10 * std::fabs(v);
    const double cabs = cut_fmax(std::fabs(L), std::fabs(H)), cabs_d = Hd - Ld;
    if (cont) {
      // A value beyond its bounds, as the dropping of the continuous part reads it.
      const double exc = cut_fmax(0.0, -y) + cut_fmax(0.0, y - uj);
      R0 += cabs * exc, Rd += cabs_d * exc;
    }
    mag += cabs * w, mag_d += cabs_d * w;
  }
  if (need_cont && ncont == 0) return false;
  double first, dmax, rhs_room;
  if (B > 0) {
    // The first rounding's right-hand side at delta0, as the rounding
    // takes it; a move of the scale goes to B / (max(J, 1) - 0.01) at most.
    const double J0 = mir_round_up(delta0 == 1.0 ? B : B / delta0, mir_tau(r, r.P / delta0));
    if (!(J0 == J0)) return false;
    first = 1.0019 * cut_fmax(delta0, B / (cut_fmax(J0, 1.0) - 0.01)) * (1 + 1e-12);
    first = cut_fmax(first, split_max / 0.999);
    dmax = first;
    if (!side) {
      // A refinement on the negative side moves to B / (max(J, 1) - f / 2)
      // from a kept trial (J > B / delta, f < 1): at most 2 B, and at most
      // delta / (1 - delta / (2 B)).
      for (int k = 0; k < 4; ++k) {
        const double d = dmax < 2 * B ? dmax / (1 - dmax / (2 * B)) : 2 * B;
        dmax = cut_fmin(2 * B, d) * (1 + 1e-12);
        if (!(dmax < 2 * B)) break;
      }
      dmax = cut_fmax(dmax, first);
    }
    dmax *= 1 + 1e-9;
    // J delta < B + delta, and delta < B for J >= 2; J delta = delta for J = 1.
    rhs_room = cut_fmax(dmax, B + cut_fmin(dmax, B));
  } else {
    first = cut_fmax(1.0019 * cut_fmax(delta0, 100 * -B), split_max / 0.999);
    dmax = 16 * first * (1 + 1e-9);
    rhs_room = 0.0;  // J <= 0
  }
  if (!(dmax < 1e100)) return false;
  // The kept part: the cut's right-hand side has A / (delta f) besides J,
  // so the continuous terms and it give (T - A) / f >= T - A when T - A >= 0.
  const double Tk = T - A;
  const double err = 1e-13 * (n + 10) *
                     (mag + dmax * mag_d + std::fabs(B) + dmax + std::fabs(Q) + R0 + dmax * Rd +
                      kFrac * (std::fabs(T) + std::fabs(A)));
  if (kept && !(Tk > err)) return false;
  const double lhs = Q + (kept ? Tk : 0.0) - rhs_room - R0 - dmax * Rd;
  return lhs > err && lhs < kInf;
}
