// Branching-variable selection over a candidate list of fractional integer
// columns (cols, fracs, ints: the column, its signed fractional part and its
// value truncated toward zero). The main rule scores each candidate from its
// pseudo-costs (the smaller and larger of the two estimated degradations,
// weighted by the search's pseudo-cost weights), its fractionality, its
// distance to a reference point and its column length; the most-fractional
// rule and the sort weights serve strong branching and rule 2.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/bnb/search_view.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

// The per-candidate figures every rule starts from.
struct cand {
  int col, k;          // column and integer position
  double f, a;         // signed fraction, |f|
  double down, up;     // distances the two branches move the column
  double dn;           // min(a, 1 - a)
  double Dn, Up;       // estimated degradations
  double lo, hi, avg;  // min, max and mean of Dn and Up
  int I;               // truncated value
};

// The column must be an integer column, since its intmap entry k indexes the pseudo-cost and bound
// arrays unchecked. With alt set, the alternative estimates are mixed in where the search has
// them.
cand make_cand(const search_view &sv, int col, double f, int I, bool alt) {
  cand c{};
  c.col = col;
  c.k = sv.ip->intmap[col];
  c.f = f;
  c.I = I;
  c.a = std::fabs(f);
  c.down = f > 0 ? c.a : 1 - c.a;
  c.up = f > 0 ? 1 - c.a : c.a;
  c.dn = std::min(c.a, 1 - c.a);
  // Both distances grow by the same half unit, so neither estimate gets close to zero through a
  // tiny distance; dn keeps the true fractionality.
  if (sv.lp->colflags && (sv.lp->colflags[col] & COLF_BIGM)) {
    c.down += 0.5;
    c.up += 0.5;
  }
  const ipdata &ip = *sv.ip;
  c.Dn = ip.pc_dn ? ip.pc_dn[c.k] * c.down : 0.0;
  c.Up = ip.pc_up ? ip.pc_up[c.k] * c.up : 0.0;
  if (alt && ip.use_alt && ip.alt_dn && ip.alt_up) {
    const double ad = std::max<double>(ip.alt_dn[c.k], 0), au = std::max<double>(ip.alt_up[c.k], 0);
    // A direction whose pseudo-cost has been seen is averaged with the alternative estimate,
    // otherwise the alternative replaces it. With Dn = 4 and ad = 2 the result is 3 when seen and
    // 2 when not.
    c.Dn = (ip.iflags[c.k] & IPF_PC_DN_SEEN) ? (c.Dn + ad) / 2 : ad;
    c.Up = (ip.iflags[c.k] & IPF_PC_UP_SEEN) ? (c.Up + au) / 2 : au;
  }
  c.lo = std::min(c.Dn, c.Up);
  c.hi = std::max(c.Dn, c.Up);
  c.avg = (c.Dn + c.Up) / 2;
  return c;
}

bool class34(const search_view &sv, int col) {
  if (!sv.lp->colclass) return false;
  const int cl = sv.lp->colclass[col];
  return cl == 3 || cl == 4;
}

// Counts the column's entries from the LP's column-wise matrix, or takes the model's stored length
// for a column beyond it. A length of 0 means unknown and leaves the scores unscaled, as the
// callers scale only above 5.
int column_length(const search_view &sv, int col) {
  const lmat *a = sv.lp->acol;
  if (a && col < a->nvec) return a->starts[col + 1] - a->starts[col];
  const ZQmodel *m = sv.model;
  return (m && m->acol_len) ? m->acol_len[col] : 0;
}

// Bonus for a candidate that moved away from the top-of-tree point.
double reference_bonus(const search_view &sv, const cand &c) {
  // Without a stored top-of-tree point the bonus is zero for each candidate, so the ranking rests
  // on the other terms.
  if (!*sv.top_x) return 0.0;
  const double r = (*sv.top_x)[c.col];
  const double ip = std::trunc(r), fr = r - ip;
  // Integer and fractional parts are compared separately, then damped by the size of the values.
  // For a top value of 2.7 and a current 1.4 this is (0.3 + 1) / (1.5 + 1) = 0.52 times the
  // weight.
  return (std::fabs(c.f - fr) + std::fabs(ip - c.I)) * sv.branch_top_val_diff_weight /
         (std::fabs(c.I + ip) * 0.5 + 1);
}

// Turns the distance K from the reference value into a step factor. K = 0, which is also what a
// caller without reference values passes, gives the neutral factor 1.
double distance_factor(double K) {
  if (K > 0.5) return 30;
  if (K > 0.25) return 8;
  if (K > 0.1) return 6;
  if (K > 0.01) return 4;
  if (K > 0.001) return 2;
  if (K > 1e-4) return 1.5;
  return 1;
}

// The score R of the main selection (rule-dependent terms included).
double main_score(const search_view &sv, const cand &c, double A, double F, double zobj, int depth,
                  double K) {
  const double wa = sv.pcost_w_lo, wb = sv.pcost_w_hi, W = std::max(wa, wb);
  const int rule = sv.pseudocost_rule;
  const int range = sv.ip->iub[c.k] - sv.ip->ilb[c.k];
  // A value at least half the range (halved in integers) from both ends
  // halves it: a range of 3 halves to 1, a range of 5 to 2.
  double rng = range;
  // With bounds 0 and 10, a truncated value of 5 gives rng = 5, while 4 is too close to the lower
  // end and leaves it at 10.
  if (range >= 2 && std::min(c.I - sv.ip->ilb[c.k], sv.ip->iub[c.k] - c.I) >= range / 2)
    rng = range / 2;
  // A range of 0 would otherwise put a zero under the square root that divides dn.
  rng = std::max(rng, 1.0);
  double R;
  if (rule == 1 || rule == 2) {
    // Rules 1 and 2 stop at the weighted estimates; fractionality counts for a hundredth of W
    // here, against 0.48 of it in the other rules, and none of the adjustments below apply.
    R = c.lo * wb + W * c.dn / (std::sqrt(rng) * 100) + c.hi * wa;
  } else {
    R = c.lo * wb + W * c.dn * 0.48 / std::sqrt(rng) + c.hi * wa;
    if (c.lo > 1e-5 * (std::fabs(*sv.best_bound) + 1)) R *= 1.0005;
    if (rule == 0 || rule == 3) {
      // Without a cutoff A is 1e30 and this step is skipped; F > 1e-5 also keeps A above zero for
      // the division.
      if (F > 1e-5 && A < 1e30 && c.hi > A / 10) {
        const double m = std::min(A, c.hi), y = std::max(m - c.lo, 0.0);
        // Part of the linear credit for the larger estimate is traded for a term that grows as it
        // nears the cutoff distance. With A = 10, lo = 2 and hi = 4, m is 4 and y is 2, so R gains
        // 0.6 wb and loses 2 wa.
        R += wb * 0.75 * m * y / A - wa * y;
      }
      const double sense = sv.lp->objsign;
      // Applies near the top of the tree while the node's objective still equals the best bound
      // within tolerance: there a larger smaller estimate is what lifts the bound. Without a
      // cutoff, dividing by A = 1e30 makes the term vanish.
      if (F > 1e-4 &&
          std::fabs(sense * zobj - *sv.best_bound) < 1e-5 * (std::fabs(*sv.best_bound) + 1) &&
          depth <= 10) {
        const double m = std::min(A, c.lo);
        R += 0.1 * wb * m * m / A;
      }
    }
    // Rewards candidates that are expected to move the objective both ways. Estimates 2 and 8 have
    // mean 5 and pass the limit of 1; estimates 1 and 9 do not, because the test is strict.
    if (c.Dn > 0.2 * c.avg && c.Up > 0.2 * c.avg) R += wb * c.avg;
    if (class34(sv, c.col)) R *= 0.9995;
    // The threshold grows with the value, so a fraction that is small next to a large integer
    // earns no boost. At I = 0 it is 5e-6; at I = 199999 it is 1, which dn can never reach. Adding
    // 1.0 also moves the sum to double before it could overflow.
    if (c.dn > std::fabs(c.I + 1.0) * 5e-6) R *= 50;
  }
  // Added after the factor of 50 so that this factor does not magnify it; the distance and length
  // factors below still do.
  R += reference_bonus(sv, c);
  R *= distance_factor(K);
  const int len = column_length(sv, c.col);
  // The fourth root keeps long columns from dominating: length 6 gives 1 and length 21 gives 2.
  if (len > 5) R *= std::sqrt(std::sqrt(static_cast<double>(len - 5)));
  return R;
}

}  // namespace

// Comparator for qsort: heavier pairs first, equal weights by ascending pos. The second key is
// needed because qsort is not stable and would leave the order of ties unspecified.
int compare_w_sort_desc(const void *a, const void *b) {
  const sort_pair &x = *static_cast<const sort_pair *>(a), &y = *static_cast<const sort_pair *>(b);
  if (x.weight != y.weight) return x.weight > y.weight ? -1 : 1;
  return (x.pos > y.pos) - (x.pos < y.pos);
}

namespace {

// Picks by fractionality first and by the smaller pseudo-cost estimate among near equals. The
// truncated value is passed as 0 because nothing here reads it. An empty list gives -1.
int select_feas(int n, const int *cols, const double *fracs, const search_view &sv) {
  int best = -1;
  double best_dn = 0, best_w = 0;
  for (int i = 0; i < n; ++i) {
    const cand c = make_cand(sv, cols[i], fracs[i], 0, false);
    double w = std::min(c.Up, c.Dn);
    if (class34(sv, c.col)) w *= 0.9995;
    // A candidate wins outright when it is over 5 percent more fractional, or by w when it is
    // within 5 percent. Against a best dn of 0.40, 0.39 with a larger w wins, but 0.38 cannot,
    // since 1.05 * 0.38 = 0.399.
    if (best < 0 || c.dn > 1.05 * best_dn || (1.05 * c.dn > best_dn && w > best_w)) {
      best = i;
      best_dn = c.dn;
      best_w = w;
    }
  }
  return best;
}



int select_weighted(int n, const int *cols, const double *fracs, const int *ints,
                    const search_view &sv, const double *ref_values, double zobj,
                    int depth) {
  if (n <= 0) return -1;
  double A = 1e30, F = 1;
  if (*sv.cutoff < 1e30) {
    // A is the distance from the node's objective to the cutoff plus the objective step, and F the
    // same relative to the cutoff. With objsign 1, objective 90, cutoff 100 and step 0, A is 10
    // and F is about 0.099.
    A = std::fabs(sv.lp->objsign * zobj - *sv.cutoff) + *sv.obj_step_cut;
    F = A / (std::fabs(*sv.cutoff) + 1);
  }
  if (sv.branch_rule == 2) return select_feas(n, cols, fracs, sv);
  // Two leaders are kept: best by the full score, and second by the estimates alone. The final
  // test chooses between them.
  int best = -1, second = -1;
  double bestR = 0, best_lo = 0, best_hi = 0, Bs = 0, Cs = 0;
  for (int i = 0; i < n; ++i) {
    const cand c = make_cand(sv, cols[i], fracs[i], ints[i], true);
    const double K = ref_values ? std::fabs(fracs[i] + ints[i] - ref_values[cols[i]]) : 0.0;
    const double R = main_score(sv, c, A, F, zobj, depth, K);
    if (best < 0) {
      best = second = i;
      bestR = R;
      best_lo = Bs = c.lo;
      best_hi = Cs = c.hi;
      continue;
    }
    // Once hi reaches the cutoff distance its size no longer matters and lo decides: with A = 10,
    // a candidate with estimates 2 and 11 replaces one with 1 and 12. Below A, hi must lead by 1
    // percent, or be within 1 percent with a larger lo.
    if ((c.hi >= A && (A > Cs || c.lo > Bs)) ||
        (c.hi < A && (c.hi >= 1.01 * Cs || (c.hi >= 0.99 * Cs && c.lo > Bs)))) {
      second = i;
      Bs = c.lo;
      Cs = c.hi;
    }
    // An exact tie goes to the later candidate if its integer position is below nbin.
    if (R > bestR || (R == bestR && c.k < sv.ip->nbin)) {
      best = i;
      bestR = R;
      best_lo = c.lo;
      best_hi = c.hi;
    }
  }
  // The second leader is preferred when its larger estimate passes the cutoff distance and that of
  // the best, provided the smaller estimate is not much worse. With A = 10, best at 3 and 8 and
  // second at 2 and 12, second wins, as 2 * 2 > 3 (given an objective above 0.1 in size).
  if (F > 1e-4 && Cs > best_hi && std::fabs(zobj) > 0.01 * A && Cs > A &&
      (2 * Bs > best_lo || A > 100 * best_lo))
    return second;
  return best;
}



void sort_usefeas(int n, const double *fracs, const int *cols, const search_view &sv,
                  sort_pair *pairs) {
  for (int i = 0; i < n; ++i) {
    double f = fracs[i];
    if (sv.lp->colflags && (sv.lp->colflags[cols[i]] & COLF_BIGM)) f += 0.5;
    const int k = sv.ip->intmap[cols[i]];
    double w = std::min(f, 1 - f);
    // A span of one adds half the larger distance, so such columns tend to come first: f = 0.1
    // scores 0.1 + 0.45 = 0.55 and outranks a wider column at 0.5.
    if (ip_span(*sv.ip, k) == 1) w += 0.5 * std::max(f, 1 - f);
    if (class34(sv, cols[i])) w *= 0.9995;
    pairs[i].pos = i;
    pairs[i].weight = static_cast<float>(w);
  }
  std::qsort(pairs, static_cast<size_t>(n), sizeof *pairs, compare_w_sort_desc);
  // The pair buffer is reused for the result: on return its first n ints are the candidate
  // positions in order, and the pairs are gone. The loop must run upward, since int i lies no
  // further on than pair i and so overwrites no pair still to be read.
  int *out = reinterpret_cast<int *>(pairs);
  for (int i = 0; i < n; ++i) out[i] = pairs[i].pos;
}



// Sorts the pairs from start on; those before it keep their incoming order. The result is then
// packed into the same buffer as plain positions, as in sort_usefeas.
void sort_and_write_back(int n, sort_pair *pairs, int start) {
  if (start < n)
    std::qsort(pairs + start, static_cast<size_t>(n - start), sizeof *pairs, compare_w_sort_desc);
  int *out = reinterpret_cast<int *>(pairs);
  for (int i = 0; i < n; ++i) out[i] = pairs[i].pos;
}

double column_cost(const search_view &sv, int j) {
  const ZQmodel *m = sv.model;
  return (m && m->cost) ? m->cost[j] : 0.0;
}



void sort_weighted(int n, const double *fracs, const int *cols, const int *ints,
                   const search_view &sv, sort_pair *pairs, double gap, double zobj,
                   int start) {
  // W is floored because it is also a divisor below.
  const double wa = sv.pcost_w_lo, wb = sv.pcost_w_hi, W = std::max(std::max(wa, wb), 1e-12);
  // The estimates are divided by e, so they count as shares of the gap; a gap of zero or less
  // leaves them unscaled.
  const double sense = sv.lp->objsign, e = gap > 0 ? gap : 1.0;
  const double L = *sv.cutoff < 1e30 ? std::fabs(*sv.cutoff - zobj * sense) : 1e30;
  const int rule = sv.pseudocost_rule;
  double mult = 1;
  for (int i = 0; i < n; ++i) {
    const double f = fracs[i];
    const int c = cols[i], k = sv.ip->intmap[c];
    double dd = f, ud = 1 - f;
    if (sv.lp->colflags && (sv.lp->colflags[c] & COLF_BIGM)) dd += 0.5, ud += 0.5;
    // Both pseudo-cost arrays must be present here, as there is no zero fallback like the one in
    // make_cand.
    double B = sv.ip->pc_up[k] * ud, C = sv.ip->pc_dn[k] * dd;
    double D = std::min(B, C), mx = std::max(B, C);
    const double E = column_cost(sv, c) * sense, avg = (B + C) / 2;
    double F = 1;
    bool strong = false;
    const bool flag10 = sv.lp->colflags && (sv.lp->colflags[c] & COLF_NONLINEAR);
    if (L < 1e30 && !flag10) {
      // The objective change that the column's cost alone causes in its worsening direction. With
      // E = 5, ud = 0.6 and L = 1 it is 3, so F is 3 and the final weight is multiplied by 30;
      // beyond 8 L both directions also count at the larger estimate.
      const double prod = E > 0 ? std::fabs(E * ud) : E < 0 ? std::fabs(E * dd) : 0;
      if (prod > 2 * L) {
        F = prod / L;
        strong = true;
        if (prod > 8 * L) B = C = D = mx;
      }
    }
    double G = E < 0 ? -0.5 * E * ud : 0.5 * E * dd;
    if (flag10) {
      G += 10 * D;
      mult = 10;
    }
    const double dn = std::min(f, 1 - f);
    double J;
    if (rule == 1 || rule == 2) {
      J = D * wb / e + 0.48 * std::min(dd, ud) * W / 100 + mx * wa / e;
    } else {
      J = D * wb / e + 0.48 * std::min(dd, ud) * W + mx * wa / e + 0.1 * G * W / e;
      // A larger estimate that covers more than half the gap is credited a second time, at the
      // weight of the smaller one.
      if (mx > e / 2) J += mx * wb / e;
      if (ip_span(*sv.ip, k) == 1) J += 0.048 * std::max(dd, ud) * wa;
      if (C > 0.3 * avg && B > 0.3 * avg) J += avg * 18.75 / e / W;
      if (dn > std::fabs(ints[i] + 1.0) * 5e-4) J *= 18.75;
      // Built just for the bonus, which reads the column, the fraction and the truncated value, so
      // the alternative estimates are left out.
      cand cd = make_cand(sv, c, f, ints[i], false);
      J += reference_bonus(sv, cd);
      if (class34(sv, c)) J *= 0.9995;
    }
    const int len = column_length(sv, c);
    if (len > 5) J *= std::sqrt(std::sqrt(static_cast<double>(len - 5)));
    double wgt = J * mult;
    if (strong) wgt *= 10 * F;
    pairs[i].pos = i;
    pairs[i].weight = static_cast<float>(wgt);
  }
  sort_and_write_back(n, pairs, start);
}



// Near an incumbent (rules 0 and 3) a candidate's weight grows with the
// square of its larger estimate over the distance to the incumbent, and a
// candidate whose objective move alone exceeds four times that distance
// counts both directions at the larger estimate. The incumbent's value of the
// column then favours the branch that leaves it.
double weight_near_incumbent(const search_view &sv, int c, double f, int I, double zobj,
                             const double *inc_x) {
  const double wa = sv.pcost_w_lo, wb = sv.pcost_w_hi, W = std::max(std::max(wa, wb), 1e-12);
  const double sense = sv.lp->objsign;
  const int k = sv.ip->intmap[c];
  double dd = f, ud = 1 - f;
  if (sv.lp->colflags && (sv.lp->colflags[c] & COLF_BIGM)) dd += 0.5, ud += 0.5;
  double A = sv.ip->pc_dn[k] * dd, B = sv.ip->pc_up[k] * ud;
  double C = std::min(A, B);
  const double mx = std::max(A, B), w = column_cost(sv, c) * sense;
  // The floor keeps the divisions by D finite when the node's objective meets the incumbent's.
  const double D = std::max(std::fabs(zobj - *sv.best_obj), 1e-4);
  // The balance bonus below keeps the mean of the two estimates as they are.
  const double avg = (A + B) / 2, dn = std::min(f, 1 - f);
  if ((w > 0 && 4 * D < std::fabs(w * ud)) || (w < 0 && 4 * D < std::fabs(w * dd))) A = B = C = mx;
  double F = 0.48 * W * std::min(dd, ud) + wa * mx + wb * C;
  // Replaces the linear term of the larger estimate by a quadratic one. With D = 2 and mx = 4, F
  // gains 6 wb and loses 4 wa.
  if (D / 10 < mx) F += 0.75 * wb * mx * mx / D - wa * mx;
  if (std::fabs(sense * zobj - *sv.best_bound) < 1e-5 * (std::fabs(*sv.best_bound) + 1))
    F += 5 * C * C / D * W;
  if (A > 0.2 * avg && B > 0.2 * avg) F += avg * 18.75 / W;
  if (dn / 100 > std::fabs(I + 1.0) * 5e-6) F *= 18.75;
  if (class34(sv, c)) F *= 0.9995;
  if (inc_x) {
    const double v = inc_x[c];
    // An incumbent value above the lower bound multiplies by 2 - dn, one at the lower bound by 1 +
    // dn. For a binary with dn = 0.3 the factors are 1.7 and 1.3; a column with equal bounds, with
    // the incumbent at them, gets neither.
    if (v > sv.ip->ilb[k] + 0.5) {
      if (1 - dn >= 0.001) F *= 2 - dn;
    } else if (v < sv.ip->iub[k] - 0.5 && dn >= 0.001) {
      F *= 1 + dn;
    }
  }
  return F;
}



// Chooses the weighting: unscaled without an incumbent, scaled by the cutoff distance when usegap
// is set or the rule is neither 0 nor 3, and the incumbent-based weights otherwise. Each path ends
// in sort_and_write_back, so the buffer holds positions afterwards.
void sort_weighted_qp(int n, const double *fracs, const int *cols, const int *ints,
                      const search_view &sv, sort_pair *pairs, double zobj, int usegap,
                      int start) {
  const bool incumbent = *sv.cutoff < 1e30 && *sv.bnb_status == BNB_INCUMBENT;
  if (!incumbent) {
    sort_weighted(n, fracs, cols, ints, sv, pairs, 1.0, zobj, start);
    return;
  }
  const int rule = sv.pseudocost_rule;
  if (usegap || (rule != 0 && rule != 3)) {
    const double gap = std::max(std::fabs(sv.lp->objsign * zobj - *sv.cutoff), 1e-4);
    sort_weighted(n, fracs, cols, ints, sv, pairs, gap, zobj, start);
    return;
  }
  const ZQmodel *m = sv.model;
  // A null pointer is allowed here and merely drops the factor based on the incumbent's value.
  const double *inc_x = (m && m->mipsol) ? m->mipsol->mip_x : nullptr;
  for (int i = 0; i < n; ++i) {
    pairs[i].pos = i;
    pairs[i].weight =
        static_cast<float>(weight_near_incumbent(sv, cols[i], fracs[i], ints[i], zobj, inc_x));
  }
  sort_and_write_back(n, pairs, start);
}



// Moves the candidates whose pseudo-costs are not known in both directions to
// the end of the list; returns the number kept in front.
int keep_known(const search_view &sv, int n, int *cols, double *fracs, int *ints) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const int k = sv.ip->intmap[cols[i]];
    if ((sv.ip->iflags[k] & (IPF_PC_UP_SEEN | IPF_PC_DN_SEEN)) !=
        (IPF_PC_UP_SEEN | IPF_PC_DN_SEEN))
      continue;
    // The three arrays must be swapped together so that one index still describes one candidate.
    // Known candidates keep their relative order: for known, unknown, known, the third trades
    // places with the second and m ends at 2.
    std::swap(cols[m], cols[i]);
    std::swap(fracs[m], fracs[i]);
    std::swap(ints[m], ints[i]);
    ++m;
  }
  return m;
}

double objective_term(const search_view &sv, const cand &c) {
  const double sc = sv.lp->objsign * column_cost(sv, c.col);
  return sc < 0 ? 0.5 * c.up * -sc : 0.5 * c.down * sc;
}



// Reorders the caller's lists first, so the returned index refers to the new order and out_moved
// counts the unscored tail. If no candidate is known in both directions the result is -1 and
// out_moved is n.
int select_pcost(int n, int *cols, double *fracs, int *ints, const search_view &sv,
                 int *out_moved, double gap) {
  const int m_known = keep_known(sv, n, cols, fracs, ints);
  *out_moved = n - m_known;
  const double wa = sv.pcost_w_lo, wb = sv.pcost_w_hi, W = std::max(std::max(wa, wb), 1e-12);
  const double m = gap > 0 ? gap : 1.0;
  const int rule = sv.pseudocost_rule;
  int best = -1;
  double best_score = 0, min_hi = 1e30, mult = 1;
  for (int pass = 0; pass < 2; ++pass) {
    const double threshold = pass == 0 ? 5e-6 : 5e-4;
    for (int i = 0; i < m_known; ++i) {
      const cand c = make_cand(sv, cols[i], fracs[i], ints[i], true);
      min_hi = std::min(min_hi, c.hi);
      double E = objective_term(sv, c);
      if (sv.lp->colflags && (sv.lp->colflags[c.col] & COLF_NONLINEAR)) {
        E += 10 * c.lo;
        mult = 10;
      }
      const int range = sv.ip->iub[c.k] - sv.ip->ilb[c.k];
      double H;
      if (rule == 1 || rule == 2) {
        H = c.lo * wb / m + 0.48 * std::min(c.down, c.up) * W / 100 + c.hi * wa / m;
      } else {
        H = c.lo * wb / m + 0.48 * std::min(c.down, c.up) * W + c.hi * wa / m + 0.1 * E * W / m;
        if ((rule == 0 || rule == 3) && *sv.cutoff < 1e30) H += 0.36 * (c.hi / m) * (c.hi / m) * W;
        if (range > 20) H *= 0.99;
        // Credits a candidate whose two estimates both exceed the gap. A gap of exactly 1 is left
        // out because it also stands for no scaling.
        if (c.lo > m && m != 1) H += 2 * wa * c.hi / m;
        if (c.Dn > 0.2 * c.avg && c.Up > 0.2 * c.avg) H += c.avg * 18.75 / m / W;
        if (c.dn > std::fabs(c.I + 1.0) * threshold) H *= pass == 0 ? 1.1 : W;
        if (class34(sv, c.col)) H *= 0.9995;
      }
      const double score = (H + reference_bonus(sv, c)) * mult;
      if (best < 0 || score > best_score) {
        best = i;
        best_score = score;
      }
    }
    // A second pass runs when some larger estimate is practically zero, so the pseudo-costs say
    // little. It demands a hundred times the fractionality for its factor W; best and best_score
    // carry over, so a candidate must beat the first pass's score.
    if (!(best >= 0 && min_hi < 1e-6 && m_known > 1)) break;
  }
  return best;
}



int select_qp(int n, int *cols, double *fracs, int *ints, const search_view &sv,
              int *out_moved, double zobj) {
  const double sense = sv.lp->objsign;
  if (*sv.cutoff >= 1e30) return select_pcost(n, cols, fracs, ints, sv, out_moved, 1.0);
  const double G = std::max(std::fabs(zobj - *sv.cutoff * sense), 1e-4);
  const int rule = sv.pseudocost_rule;
  // Delegating before keep_known is called leaves the reordering and out_moved to select_pcost.
  if (rule != 0 && rule != 3) return select_pcost(n, cols, fracs, ints, sv, out_moved, G);
  const int m_known = keep_known(sv, n, cols, fracs, ints);
  *out_moved = n - m_known;
  const double wa = sv.pcost_w_lo, wb = sv.pcost_w_hi, W = std::max(std::max(wa, wb), 1e-12);
  int best = -1;
  double best_score = 0;
  for (int i = 0; i < m_known; ++i) {
    const cand c = make_cand(sv, cols[i], fracs[i], ints[i], true);
    double F =
        wb * c.lo + 0.48 * std::min(c.up, c.down) * W + wa * c.hi + 0.75 * c.hi * c.hi * wa / G;
    if (sv.ip->iub[c.k] - sv.ip->ilb[c.k] > 20) F *= 0.99;
    if (c.Dn > 0.2 * c.avg && c.Up > 0.2 * c.avg) F += c.avg * 18.75 / W;
    // Reaching the cutoff distance in one direction adds hi, and in both adds lo as well. With G =
    // 5, estimates 2 and 8 add 8 W, while 6 and 8 add 14 W.
    if (c.hi >= G) F += c.hi * W;
    if (c.lo >= G) F += c.lo * W;
    if (c.dn > std::fabs(c.I + 1.0) * 5e-6) F *= 18.75;
    if (class34(sv, c.col)) F *= 1.0005;
    F += reference_bonus(sv, c);
    if (best < 0 || F > best_score) {
      best = i;
      best_score = F;
    }
  }
  return best;
}

}  // namespace

// The entries read the search through one view each.
int node_naiveSelectVar_feas(int n, const int *cols, const double *fracs, bnbdata *bnb) {
  return select_feas(n, cols, fracs, search_view_of(bnb));
}

void node_sortlist_usefeas(int n, const double *fracs, const int *cols, bnbdata *bnb,
                           sort_pair *pairs) {
  sort_usefeas(n, fracs, cols, search_view_of(bnb), pairs);
}

// The caller's cols, fracs and ints come back permuted, so the returned index must be applied to
// them after the call and not to an earlier copy.
int node_naiveSelectVar3(int n, int *cols, double *fracs, int *ints, bnbdata *bnb, int *out_moved,
                         double gap) {
  return select_pcost(n, cols, fracs, ints, search_view_of(bnb), out_moved, gap);
}

int node_naiveSelectVar_qp3(int n, int *cols, double *fracs, int *ints, bnbdata *bnb,
                            int *out_moved, double zobj) {
  return select_qp(n, cols, fracs, ints, search_view_of(bnb), out_moved, zobj);
}

// ref_values may be null; otherwise it is indexed by column, not by candidate position.
int node_naiveSelectVar2(int n, const int *cols, const double *fracs, const int *ints,
                         bnbdata *bnb, const double *ref_values, double zobj, int depth) {
  return select_weighted(n, cols, fracs, ints, search_view_of(bnb), ref_values, zobj, depth);
}

void node_sortlist_useweigth(int n, const double *fracs, const int *cols, const int *ints,
                             bnbdata *bnb, sort_pair *pairs, double gap, double zobj, int start) {
  sort_weighted(n, fracs, cols, ints, search_view_of(bnb), pairs, gap, zobj, start);
}

void node_sortlist_useweigth_qp(int n, const double *fracs, const int *cols, const int *ints,
                                bnbdata *bnb, sort_pair *pairs, double zobj, int usegap,
                                int start) {
  sort_weighted_qp(n, fracs, cols, ints, search_view_of(bnb), pairs, zobj, usegap, start);
}
