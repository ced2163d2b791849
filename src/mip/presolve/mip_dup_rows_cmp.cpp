// The pairwise comparisons of one group of the duplicate-row pass. The
// first usable row p of the list is the reference; every later row is
// either proportional to it (it joins p's set), or, for two inequalities
// without tails, compared by dominance of their largest slacks, or, when
// the group is just the two of them, read as two lines bounding an integer
// column, which can raise the other column's lower bound. The set is then
// resolved pair by pair by senses and right-hand sides: an equality
// absorbs what it meets, contradicting rows prove infeasibility, of two
// inequalities pointing the same way the weaker goes, and two opposite ones
// either become one equality (no width between them) or, when they leave a
// range, are marked in mode 0 and merged in mode 1 into one equality with
// a slack column bounded by the range width.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_dup_rows_impl.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace duprows {
namespace {

constexpr double kBoundCap = 1e8;        // bounds beyond this make a slack infinite here
constexpr double kDomSlackCap = 0.01;    // most the dominance test lets a slack exceed
constexpr double kEpsCap = 1e-7;         // most a proportional entry may be off
constexpr double kMinRatio = 1e-4;       // opposite rows with no width need v and 1/v above this
constexpr double kMergeRatioLo = 1e-5;   // the range merge needs v within [lo, hi]
constexpr double kMergeRatioHi = 1e5;
constexpr double kMinWidth = 1e-6;       // range widths between zerotol and this are left
constexpr double kZeroWidth = 1e-7;      // slack bounds this small are written as 0
constexpr double kLowCap = -1e6;         // the two-line test needs W's lower bound above this
constexpr double kIntegralCoef = 1e-6;   // rounding slack of the integrality test of a coefficient

int row_of(int e) { return e < 0 ? ~e : e; }

bool usable(const ctx &c, int i) {
  return !(c.pd->lp->rowflags[i] & ROWF_REMOVED) && !(c.touched[i] & 1);
}

// First core slot of row i with a live entry, or -1.
int first_live(const ctx &c, int i) {
  for (int q = row_beg(c, i); q < core_end(c, i); ++q)
    if (live_slot(c, q)) return q;
  return -1;
}

int core_len(const ctx &c, int i) { return core_end(c, i) - row_beg(c, i); }

// Ratio v with core(p) = v core(q), entry by entry; false when not.
bool proportional(const ctx &c, int p, int q, double *v) {
  if (core_len(c, p) != core_len(c, q)) return false;
  const int fp = first_live(c, p), fq = first_live(c, q);
  if (fp < 0 || fq < 0 || fp - row_beg(c, p) != fq - row_beg(c, q)) return false;
  const double a1 = slot_val(c, fp), b1 = slot_val(c, fq);
  const double zt = c.pd->par.ztol;
  for (int k = 0; k < core_len(c, p); ++k) {
    const int x = row_beg(c, p) + k, y = row_beg(c, q) + k;
    if (slot_col(c, x) != slot_col(c, y)) return false;
    if (c.pd->colcnt[slot_col(c, x)] < 0)
      continue;  // fixed in this call: its value went to the rhs
    const double u = slot_val(c, x), w = slot_val(c, y);
    if (u == 0.0 || w == 0.0) return false;
    const double eps = std::min(std::max(1.0, std::fabs(u)) * zt, kEpsCap);
    if (std::fabs(u - a1 / b1 * w) > eps || std::fabs(b1 / a1 * u - w) > eps) return false;
  }
  *v = a1 / b1;
  return true;
}

// Largest slacks of two inequalities over their live core entries, with
// the smallest coefficient ratios; false when the walk stopped (oriented
// signs differ or a needed bound is infinite).
struct slacks {
  double U = 0, S = 0, alpha = HUGE_VAL, beta = HUGE_VAL;
};
bool largest_slacks(const ctx &c, int p, int q, slacks *s) {
  const predata *pd = c.pd;
  const int tp = sense(c, p), tq = sense(c, q);
  double ap = 0, aq = 0;
  for (int k = 0; k < core_len(c, p); ++k) {
    const int x = row_beg(c, p) + k, y = row_beg(c, q) + k;
    const int j = slot_col(c, x);
    if (pd->colcnt[j] < 0 || slot_col(c, y) != j) continue;
    const double u = tp * slot_val(c, x), w = tq * slot_val(c, y);
    if (u * w < 0) return false;
    if (u >= 0 ? pd->lb[j] <= -kBoundCap : pd->ub[j] >= kBoundCap) return false;
    const double xb = u >= 0 ? pd->lb[j] : pd->ub[j];
    ap += u * xb, aq += w * xb;
    s->alpha = std::min(s->alpha, std::fabs(u / w));
    s->beta = std::min(s->beta, std::fabs(w / u));
  }
  s->U = tp * pd->rhs[p] - ap;
  s->S = tq * pd->rhs[q] - aq;
  return true;
}

enum class dom { none, q_implied, p_implied, stopped };

dom dominance(const ctx &c, int p, int q) {
  slacks s;
  if (!largest_slacks(c, p, q, &s)) return dom::stopped;
  const double zt = c.pd->par.ztol, ft = c.pd->par.feastol;
  // A row without slack pins its columns at the bounds that leave it none;
  // the other row then holds exactly when its own slack is not negative,
  // so the shortcut needs that (else the pair is infeasible and both stay).
  if ((std::fabs(s.U) < zt && s.S >= -ft) ||
      s.U <= s.alpha * s.S + std::min((std::fabs(s.S) + 1) * zt, kDomSlackCap))
    return dom::q_implied;
  if ((std::fabs(s.S) < zt && s.U >= -ft) ||
      s.S <= s.beta * s.U + std::min((std::fabs(s.U) + 1) * zt, kDomSlackCap))
    return dom::p_implied;
  return dom::none;
}

// Two inequalities over two live columns W and Z, Z integer, read as a
// lower and an upper line for Z in W. When the lines meet at W's lower
// bound X in a fractional value, W must move up until an integer fits
// between them; the bound set is never beyond the first such W.
void two_lines(ctx &c, int p, int q) {
  predata *pd = c.pd;
  int slots[2][2], cnt = 0;  // [entry][row p, row q]
  for (int k = 0; k < core_len(c, p); ++k) {
    const int x = row_beg(c, p) + k, y = row_beg(c, q) + k;
    if (pd->colcnt[slot_col(c, x)] < 0 || slot_col(c, y) != slot_col(c, x)) continue;
    if (cnt == 2) return;
    slots[cnt][0] = x, slots[cnt][1] = y, ++cnt;
  }
  if (cnt != 2) return;
  const int tp = sense(c, p), tq = sense(c, q), tau = tp * tq;
  int w = -1;
  for (int e = 0; e < 2 && w < 0; ++e)
    if (tau * slot_val(c, slots[e][0]) / slot_val(c, slots[e][1]) > 0) w = e;
  if (w < 0) return;
  const int z = 1 - w;
  const int W = slot_col(c, slots[w][0]), Z = slot_col(c, slots[z][0]);
  if (tau * slot_val(c, slots[z][0]) / slot_val(c, slots[z][1]) >= 0) return;
  if (!is_int(pd, Z) && !(pd->impint && pd->impint[Z])) return;
  const double az = std::fabs(slot_val(c, slots[z][0]));
  if (std::fabs(std::trunc(az + kIntegralCoef) - az) >= pd->par.ztol) return;
  const double X = pd->lb[W];
  if (!(X > kLowCap)) return;
  // Oriented rows: oW W + oZ Z <= beta, per row.
  double ac = 0, ab = 0, v = 0, aa = 0;
  for (int r = 0; r < 2; ++r) {
    const int row = r == 0 ? p : q, t = r == 0 ? tp : tq;
    const double oW = t * slot_val(c, slots[w][r]), oZ = t * slot_val(c, slots[z][r]);
    const double beta = t * pd->rhs[row];
    if (oZ < 0) ac = -beta / -oZ, ab = -oW / -oZ;  // Z >= ac - ab W
    else v = beta / oZ, aa = oW / oZ;             // Z <= v - aa W
  }
  const double d = ac - ab * X;
  if (std::fabs(d - (v - aa * X)) >= pd->par.ztol) return;
  const double g = std::min(std::max(10 * pd->par.inttol, 1e-5), 0.1);
  if (std::fabs(std::trunc(std::fabs(d) + 0.1) - std::fabs(d)) <= g) return;
  // The gap between the lines opens only when the lower line falls and
  // the upper one rises; otherwise no W >= X admits a point and the rows
  // are left for the other tests to declare infeasible.
  if (!(ab > 0 && aa < 0)) return;
  const double down = X + (d - std::floor(d)) / ab;     // floor(d) reachable
  const double up = X + (std::ceil(d) - d) / -aa;       // ceil(d) reachable
  double nb = std::min(down, up);
  const double h = std::max(1e-5, pd->par.feastol);
  if (!(nb > X + h)) return;
  if (is_int(pd, W)) nb = nb - g <= std::floor(nb) ? std::floor(nb) : std::floor(nb) + 1;
  if (nb > pd->ub[W] || !(nb > X)) return;
  set_lb(pd, W, nb);
  c.changed = true;
}

// Complements the list entries of rows a and b from position from on.
void mark_pair(int *list, int n, int from, int a, int b) {
  for (int k = from; k < n; ++k)
    if (list[k] == a || list[k] == b) list[k] = ~list[k];
}

struct set_state {
  int *list;
  int n;
  int from;  // scan position: marks are searched from here
  int mode;
  int *npairs;
  bool slack = false;
};

// The range merge of an L or G row A with the opposite row B.
int range_merge(ctx &c, set_state &s, int A, int B, double v, double S) {
  if (!slack_room(c)) return 0;
  if (s.mode == 0) {
    mark_pair(s.list, s.n, s.from, A, B);
    ++*s.npairs;
    return 0;
  }
  const bool le = sense(c, A) == LPD_ROW_LE;
  const double r = le ? -S : S;
  const double zt = c.pd->par.ztol;
  if (!(v >= kMergeRatioLo && v <= kMergeRatioHi) || !(r <= zt || r >= kMinWidth)) return 0;
  const double ub = r <= std::min(kZeroWidth, c.pd->par.feastol) ? 0.0 : r;
  if (add_slack(c, A, le ? 1.0 : -1.0, ub) < 0) return 0;
  c.pd->lp->rowtype[A] = LPD_ROW_EQ;
  s.slack = true;
  return drop_row(c, B);
}

// Pair (A, B) of a proportional set without tails. Kernel status, or the
// complement of a row when the pair is contradictory (returned negative).
int resolve(ctx &c, set_state &s, int A, int B, double v) {
  const predata *pd = c.pd;
  const double ft = pd->par.feastol, zt = pd->par.ztol;
  const double bA = pd->rhs[A], bB = pd->rhs[B];
  const int tA = sense(c, A), tB = sense(c, B);
  const double S = v * bB - bA, U = S / v, X = bA - v * bB;
  const double tolB = (std::fabs(bB) + 1) * ft, tolA = (std::fabs(bA) + 1) * ft;
  const int infeasB = ~B, infeasA = ~A;
  if (tA == LPD_ROW_EQ && tB == LPD_ROW_EQ) {
    if (std::fabs(U) > tolB) return infeasB;
    return drop_row(c, std::fabs(bA) < std::fabs(bB) ? A : B);
  }
  if (tA == LPD_ROW_EQ) {
    const bool ok = tB == LPD_ROW_LE ? U >= -tolB : U <= tolB;
    return ok ? drop_row(c, B) : infeasB;
  }
  if (tB == LPD_ROW_EQ) {
    const bool ok = tA == LPD_ROW_LE ? X >= -tolA : X <= tolA;
    return ok ? drop_row(c, A) : infeasB;
  }
  const int sB = v > 0 ? tB : -tB;  // B's sense scaled onto A's core activity
  if (sB == tA) {
    const bool b_weaker = tA == LPD_ROW_LE ? v * bB >= bA : v * bB <= bA;
    return drop_row(c, b_weaker ? B : A);
  }
  const bool wide = (tA == LPD_ROW_LE) == (v > 0) ? U < -zt : U > zt;
  if (wide) return range_merge(c, s, A, B, v, S);
  if (!(std::min(v, 1 / v) > kMinRatio)) return 0;
  if ((tB == LPD_ROW_GE && U > tolB) || (tB == LPD_ROW_LE && U < -tolB)) return infeasA;
  if (std::fabs(U) > zt) return 0;
  c.pd->lp->rowtype[A] = LPD_ROW_EQ;
  make_equality(c, A);
  return drop_row(c, B);
}

// The proportional set at list positions [b, e).
int resolve_set(ctx &c, set_state &s, int b, int e) {
  for (int x = b; x < e; ++x) {
    const int A = row_of(s.list[x]);
    for (int y = x + 1; y < e && usable(c, A); ++y) {
      const int B = row_of(s.list[y]);
      if (!usable(c, B)) continue;
      const int fa = first_live(c, A), fb = first_live(c, B);
      if (fa < 0 || fb < 0) continue;
      const double v = slot_val(c, fa) / slot_val(c, fb);
      if (c.tailcnt[A] || c.tailcnt[B]) {
        int del = -1, done = -1;
        const int r = check_dup_rows_sing(c, A, B, v, &del, &done);
        if (presolve_stops(r)) return r;
        if (del >= 0) PRESOLVE_TRY(drop_row(c, del));
        if (del == A || done == A) break;
        continue;
      }
      PRESOLVE_TRY(resolve(c, s, A, B, v));
    }
  }
  return 0;
}

}  // namespace

int check_dup_rows(ctx &c, int n, int *list, int *npairs, int mode) {
  const bool changed_before = c.changed;
  c.changed = false;
  set_state s{list, n, 0, mode, npairs};
  int pos = 0;
  while (pos < s.n) {
    while (pos < s.n && !usable(c, row_of(list[pos]))) ++pos;
    if (pos >= s.n) break;
    const int p = row_of(list[pos]);
    int setend = pos + 1;
    bool p_gone = false;
    for (int k = pos + 1; k < s.n; ++k) {
      const int q = row_of(list[k]);
      if (!usable(c, q)) continue;
      double v = 0;
      if (proportional(c, p, q, &v)) {
        std::swap(list[k], list[setend++]);
        continue;
      }
      if (sense(c, p) == LPD_ROW_EQ || sense(c, q) == LPD_ROW_EQ || c.tailcnt[p] || c.tailcnt[q])
        continue;
      const dom d = dominance(c, p, q);
      if (d == dom::q_implied) {
        PRESOLVE_TRY(drop_row(c, q));
        std::swap(list[k], list[--s.n]);
        --k;
      } else if (d == dom::p_implied) {
        PRESOLVE_TRY(drop_row(c, p));
        p_gone = true;
        break;
      } else if (d == dom::stopped && s.n == 2) {
        two_lines(c, p, q);
      }
    }
    if (!p_gone) {
      s.from = pos;
      const int r = resolve_set(c, s, pos, setend);
      if (presolve_stops(r)) {
        c.changed = c.changed || changed_before;
        return r;
      }
    }
    pos = setend;
  }
  const bool changed = c.changed;
  c.changed = changed || changed_before;
  return s.slack ? 2 : changed ? 1 : 0;
}

}  // namespace duprows
