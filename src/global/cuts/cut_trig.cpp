// Cuts of SIN, COS and TAN for the cut pass. Their curvature changes inside
// a period, so a tangent bounds the graph over the argument's interval only
// where the interval stays on one convex or concave stretch, or where the
// tangent point sits on a quarter whose tangent keeps to the bounding side
// over the rest of the interval. The period of each end is located, the
// chord slope decides whether the pieces are worth a tangent, and tangents
// go to the relaxation model through the shared tangent step of the pass.
#include "global/cuts/cut_trig.h"

#include <cmath>

#include "global/envelope/envelope.h"
#include "global/relax/relax_frame.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

// Picks tangent rows tying y to sin, cos or tan of x at the current point, by where the ends of
// x's interval fall. trig_cut fills one Trig record with the period start of each end and hands it
// to sine, cosine or tang. Sine and cosine first take an interval lying on one concave or convex
// piece; otherwise they call ends for the end slopes and try the outer quarters, upper tangents
// before lower ones. Rows are added through tangent. The slopes and chord stay zero until ends has
// run, so the skip and stop tests must come after it.
constexpr double kPi = 3.141592653589793, kHalf = 1.5707963267948966;
constexpr double k3Half = 4.71238898038469, kTwo = 6.283185307179586;
constexpr double k5Half = 7.853981633974483, k3Pi = 9.42477796076938;

bool in(double v, double a, double b) { return v >= a && v <= b; }

// The cast truncates toward zero, so negative values step down one more: -1 gives -1. An exact
// negative multiple lands at the end of the earlier period: -kTwo gives -2, an offset of kTwo,
// which is why the tests below accept offsets up to and including kTwo.
int period(double v) {
  int k = static_cast<int>(v / kTwo);
  if (v < 0) k -= 1;
  return k;
}

struct Trig {
  TrigCut c;
  double lo, hi, x0, ML, MH, fl, gl, fh, gh, R;
  int kL, kH;
};

// A tangent over [a, b] when the point violates the relation.
int tangent(Trig &t, double a, double b, int sense) {
  const TrigCut &c = t.c;
  double f = 0, d = 0, fc = 0, dc = 0;
  const int rc1 = exec_instruct(c.a, 2, 1, -1, c.x, c.s, c.p + 1, c.cut, nullptr, nullptr, &fc, &dc,
                                nullptr, nullptr, false);
  const int rc2 = exec_instruct(c.a, 2, 1, -1, c.x, c.s, c.p + 1, c.tgc, nullptr, nullptr, &f, &d,
                                nullptr, nullptr, false);
  // Sense 1 means y >= op(x) and sense 0 means y <= op(x); a point that already keeps the relation
  // gets no row. If either evaluation failed, this return is not taken and the tangent step still
  // runs.
  if (!rc1 && !rc2 && (sense == 1 ? c.tgc[c.y] >= f : f >= c.tgc[c.y])) return 0;
  if (int rc = AddTangCuts(c.cm, c.a, 1, c.s, c.p + 1, c.tgc, a, b, c.y, c.x, sense)) return rc;
  if (c.add_deg > 0) {
    const int rc = BuildTangentBnds(c.a, c.cm, c.y, 1, c.x, c.s, a, c.tgc[c.x], b, c.p + 1,
                                    sense == 1 ? 'G' : 'L', 3, 1);
    // A missing envelope is tolerated, since the tangent row is already in; other errors go back
    // to the caller.
    if (rc && !envelope_missing(rc)) return rc;
  }
  return 0;
}

int ends(Trig &t) {
  const TrigCut &c = t.c;
  if (int rc = envelope_eval(c.a, 1, c.x, c.s, c.p + 1, t.lo, &t.fl, &t.gl)) return rc;
  if (int rc = envelope_eval(c.a, 1, c.x, c.s, c.p + 1, t.hi, &t.fh, &t.gh)) return rc;
  t.R = (t.fh - t.fl) / (t.hi - t.lo);
  return 0;
}

bool point_in(const Trig &t, double a, double b, bool open_a, bool open_b) {
  const double x = t.x0;
  if (!(x >= t.lo && x <= t.hi)) return false;
  return (open_a ? x > a : x >= a) && (open_b ? x < b : x <= b);
}

int sine(Trig &t) {
  const double lo = t.lo, hi = t.hi, ML = t.ML, MH = t.MH;
  if (in(lo, ML, ML + kPi) && in(hi, ML, ML + kPi)) return tangent(t, lo, hi, 0);
  if (in(lo, ML + kPi, ML + kTwo) && in(hi, ML + kPi, ML + kTwo)) return tangent(t, lo, hi, 1);
  if (int rc = ends(t)) return rc;
  // With the chord slope between the end slopes, the upper tangents are passed over. For lo = 2,
  // hi = 6 the slopes are -0.416 and 0.960 and the chord -0.297, so skip holds; a point at 5.5 can
  // still get a lower tangent over [4.712, 6].
  const bool skip = lo > ML + kHalf && lo <= ML + kTwo && t.gl <= t.R && t.R <= t.gh &&
                    ((t.kL == t.kH && in(hi, MH + kPi, MH + kTwo)) ||
                     (t.kH == t.kL + 1 && hi >= MH && hi < MH + kHalf));
  if (!skip) {
    // On the rising concave quarter a tangent climbs to at least 1 at the peak and keeps climbing,
    // so it stays above the sine to the right; lo lying in this quarter rules out the part further
    // left where it would fail. The next test mirrors this at hi.
    if (lo >= ML && lo < ML + kHalf && point_in(t, ML, ML + kHalf, false, true))
      if (int rc = tangent(t, lo, std::min(ML + kHalf, hi), 0)) return rc;
    if (hi > MH + kHalf && hi <= MH + kPi && point_in(t, MH + kHalf, MH + kPi, true, false))
      if (int rc = tangent(t, std::max(lo, MH + kHalf), hi, 0)) return rc;
  }
  const bool stop = hi >= MH && hi < MH + k3Half && t.gh <= t.R && t.R <= t.gl &&
                    ((t.kL == t.kH && in(lo, ML, ML + kPi)) ||
                     (t.kH == t.kL + 1 && lo > ML + k3Half && lo <= ML + kTwo));
  if (stop) return 0;
  if (lo >= ML + kPi && lo < ML + k3Half && point_in(t, ML + kPi, ML + k3Half, false, true))
    if (int rc = tangent(t, lo, std::min(ML + k3Half, hi), 1)) return rc;
  // An end at 0 or a positive multiple of kTwo counts as the start of the next period, though the
  // interval arrives through the last quarter of the one before. Then only a point exactly at hi
  // qualifies, and the tangent's range starts at MH - kHalf or lo.
  const bool at_start = hi == MH;
  if ((hi > MH + k3Half && hi <= MH + kTwo) || at_start) {
    const bool ok = at_start ? t.x0 == MH : point_in(t, MH + k3Half, MH + kTwo, true, true);
    if (ok && t.x0 >= lo && t.x0 <= hi)
      return tangent(t, std::max(lo, at_start ? MH - kHalf : MH + k3Half), hi, 1);
  }
  return 0;
}

int cosine(Trig &t) {
  const double lo = t.lo, hi = t.hi, ML = t.ML, MH = t.MH;
  // The concave stretch around a peak spans two periods, so the second case lets hi run on to ML +
  // k5Half.
  if ((in(lo, ML, ML + kHalf) && in(hi, ML, ML + kHalf)) ||
      (in(lo, ML + k3Half, ML + kTwo) && in(hi, ML + k3Half, ML + k5Half)))
    return tangent(t, lo, hi, 0);
  if (in(lo, ML + kHalf, ML + k3Half) && in(hi, ML + kHalf, ML + k3Half)) return tangent(t, lo, hi, 1);
  if (int rc = ends(t)) return rc;
  const bool skip = lo > ML && lo <= ML + k3Half && t.gl <= t.R && t.R <= t.gh &&
                    ((t.kL == t.kH && in(hi, MH + kHalf, MH + kTwo)) ||
                     (t.kH == t.kL + 1 && hi == MH));
  if (!skip) {
    if (lo >= ML + k3Half && lo < ML + kTwo && point_in(t, ML + k3Half, ML + kTwo, false, true))
      if (int rc = tangent(t, lo, std::min(ML + kTwo, hi), 0)) return rc;
    if (hi > MH && hi <= MH + kHalf && point_in(t, MH, MH + kHalf, true, false))
      if (int rc = tangent(t, std::max(lo, MH), hi, 0)) return rc;
  }
  // The first alternative needs no slopes: with lo past ML + kPi and hi below ML + k3Pi, as for 4
  // and 8, neither convex quarter tested below holds its end of the interval.
  const bool stop = (lo > ML + kPi && lo <= ML + kTwo && hi >= ML + k3Half && hi < ML + k3Pi) ||
                    (in(lo, ML, ML + kHalf) && hi >= ML && hi < ML + kPi && t.gh <= t.R &&
                     t.R <= t.gl);
  if (stop) return 0;
  if (lo >= ML + kHalf && lo < ML + kPi && point_in(t, ML + kHalf, ML + kPi, false, true))
    if (int rc = tangent(t, lo, std::min(ML + kPi, hi), 1)) return rc;
  if (hi > MH + kPi && hi <= MH + k3Half && point_in(t, MH + kPi, MH + k3Half, true, false))
    return tangent(t, std::max(lo, MH + kPi), hi, 1);
  return 0;
}

// Index of the multiple of kPi at the centre of v's branch: 1 gives 0, 2 gives 1, -2 gives -1. A
// value on a pole belongs to the branch on its right.
int branch(double v) {
  int k = static_cast<int>(v / kPi);
  if (v >= 0 && v >= k * kPi + kHalf) k += 1;
  if (v < 0 && v < k * kPi - kHalf) k -= 1;
  return k;
}

int tang(Trig &t) {
  const int kL = branch(t.lo), kH = branch(t.hi);
  // Ends on different branches have a pole between them, where no line bounds the graph. An
  // interval with H strictly inside also gets nothing, because the curvature changes sign at H.
  if (std::abs(kH - kL) >= 1) return 0;
  const double H = kL * kPi;
  if (t.lo >= H && t.hi <= H + kHalf) return tangent(t, t.lo, t.hi, 1);
  if (t.hi <= H && t.lo >= H - kHalf) return tangent(t, t.lo, t.hi, 0);
  return 0;
}

}  // namespace

int trig_cut(const TrigCut &c, double lo, double hi) {
  Trig t{c, lo, hi, c.tgc[c.x], 0, 0, 0, 0, 0, 0, 0, 0, 0};
  t.kL = period(lo), t.kH = period(hi);
  t.ML = kTwo * t.kL, t.MH = kTwo * t.kH;
  if (c.op == EP_SIN) return sine(t);
  if (c.op == EP_COS) return cosine(t);
  return tang(t);
}
