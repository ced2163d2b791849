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
  double E = 0;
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
    const bool sig = (v * std::fabs(a) > sig_tol || (v > 0 && std::fabs(a) > 1e-5)) &&
                     std::fabs(a) * 1e8 >= std::fabs(b);
    if (sig && a > 0) G.add(a, a * v);
    if (sig && a < 0) F.add(-a, -a * v);
    if (a < 0 && -a > D && v < u && u < kBig && C < kInf) reducible = 1;
  }
  sc.E = E, sc.npos_cont = npos_cont, sc.reducible = reducible;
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
  double *best = g.work_len >= r.n ? g.work : nullptr;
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
