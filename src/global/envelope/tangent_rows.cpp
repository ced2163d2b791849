// Tangent and secant rows of a one-argument function y = f(x): single
// tangents and secants, the tangent cut of the branch and bound, the search
// for a point of given slope, a family of tangents spread over an interval,
// and the tangent through a point outside the interval.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "global/envelope/envelope.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"

namespace {

// Values up to 1e29 itself are accepted.
const double kMaxValue = std::nextafter(1e29, std::numeric_limits<double>::infinity());
constexpr double kMinSlope = 2.220446049250313e-16;  // 2^-52: flatter tangents are not written
constexpr double kMaxSlope = 1e22;
constexpr double kMaxSecantSlope = 1e19;
// Caps both searches below, with different outcomes: FindTangPt fails with an error at the cap,
// while FindPt2Tang stops and uses the last point it recorded.
constexpr int kMaxCandidates = 100;

// A NaN in f0 or m fails these comparisons, and a zero slope falls below kMinSlope. Callers skip
// such a tangent and return 0, so a return of 0 does not prove that a row was written.
bool tangent_ok(double f0, double m) {
  return std::fabs(f0) <= kMaxValue && chk_mgn(m, kMinSlope, kMaxSlope);
}

int push_number(Equation &list, NumberTable &nums, double v) { return PushNumber(list, nums, v); }

int push_words(Equation &list, std::initializer_list<int> w) {
  for (int k : w)
    if (int rc = PushInstKode(list, k)) return rc;
  return 0;
}

// The tangent onto the target's list and, when it was written, its linear data.
int tangent_cut(ZQmodel *target, int y, int x, char type, double tol, double x0, double f0,
                double m) {
  Instruction &st = *target->instr;
  // BuildTangentCons returns 0 for a skipped row too, so the row count tells whether there is a
  // code row for the linear data to match.
  const int rows = st.con.nrows;
  if (int rc = BuildTangentCons(st.con, st.nums, y, x, type, tol, x0, f0, m)) return rc;
  if (st.con.nrows == rows + 1) return AddTangentCons(target, y, x, type, tol, x0, f0, m);
  return 0;
}

}  // namespace

bool chk_mgn(double v, double lo, double hi) { return lo <= std::fabs(v) && std::fabs(v) <= hi; }

// Pushes postfix code for y - f0 - m * (x - x0), compared with zero by type. For f = x^2 at x0 = 3
// the row is y - 9 - 6 * (x - 3).
int BuildTangentCons(Equation &list, NumberTable &nums, int y, int x, char type, double /*tol*/,
                     double x0, double f0, double m) {
  if (!tangent_ok(f0, m)) return 0;
  int rc = push_words(list, {EP_PUSH_VAR, y});
  if (!rc) rc = push_number(list, nums, f0);
  if (!rc) rc = PushInstKode(list, EP_MINUS);
  if (!rc) rc = push_number(list, nums, m);
  if (!rc) rc = push_words(list, {EP_PUSH_VAR, x});
  if (!rc) rc = push_number(list, nums, x0);
  if (!rc) rc = push_words(list, {EP_MINUS, EP_MULTIPLY, EP_MINUS});
  return rc ? rc : AddConstraint(list, type);
}

int BuildSecantCons(Equation &list, NumberTable &nums, int y, int x, char type, double min_width,
                    double /*tol*/, double x1, double f1, double x2, double f2) {
  if (std::fabs(f1) > kMaxValue || std::fabs(f2) > kMaxValue) return 0;
  // Written as a negated test so that a NaN width is refused as well. With min_width at zero or
  // above, it also keeps the divisions below from dividing by zero.
  if (!(std::fabs(x2 - x1) > min_width)) return 0;
  const double t = (f2 - f1) / (x2 - x1);
  if (std::fabs(t) > kMaxSecantSlope) return 0;
  // Intercept of the line, so the row reads y - t * x - c. Through (1, 1) and (3, 9), t = 4 and c
  // = (3 - 9) / 2 = -3. Unlike a tangent, a secant with slope zero is written.
  const double c = (x2 * f1 - x1 * f2) / (x2 - x1);
  int rc = push_words(list, {EP_PUSH_VAR, y});
  if (!rc) rc = push_number(list, nums, t);
  if (!rc) rc = push_words(list, {EP_PUSH_VAR, x, EP_MULTIPLY, EP_MINUS});
  if (!rc) rc = push_number(list, nums, c);
  if (!rc) rc = PushInstKode(list, EP_MINUS);
  return rc ? rc : AddConstraint(list, type);
}

int AddTangentCons(ZQmodel *model, int y, int x, char type, double /*tol*/, double x0, double f0,
                   double m) {
  // The same test as in BuildTangentCons, so for equal f0 and m the code row and the linear row
  // are either both written or both skipped.
  if (!tangent_ok(f0, m)) return 0;
  const int beg[2] = {0, 2}, cols[2] = {y, x};
  // The tangent with its variables on the left: y - m * x against f0 - m * x0. With x0 = 3, f0 =
  // 9, m = 6 this is y - 6x against -9.
  const double coef[2] = {1, -m}, rhs = f0 - m * x0;
  if (int rc = ZQaddConstraints(model, 1, &type, nullptr, beg, coef, cols, &rhs)) return rc;
  Equation &con = model->instr->con;
  try {
    con.constant.resize(std::max<size_t>(con.constant.size(), static_cast<size_t>(con.nrows) + 1));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // The constant goes to the last row of the code list, so the code row must already have been
  // added when this runs.
  if (con.nrows > 0) con.constant[static_cast<size_t>(con.nrows) - 1] = rhs;
  return 0;
}

int AddTangCuts(ZQmodel *target, ZQmodel *eval, int list, int start, int end, double *point,
                double lo, double hi, int y, int x, int sense) {
  if (point[x] < lo || point[x] > hi) return 0;
  double f = 0, d = 0;
  const int rc = exec_instruct(eval, 2, list, -1, x, start, end, point, nullptr, nullptr, &f, &d,
                               nullptr, nullptr, false);
  if (rc) return envelope_missing(rc) ? 0 : rc;
  // Sense 1 bounds y from below by the tangent; every other value bounds it from above. The
  // function is evaluated on eval, but the row goes to target.
  return tangent_cut(target, y, x, sense == 1 ? 'G' : 'L', envelope_flttol(eval), point[x], f, d);
}

// Narrows [a, b] around the point whose slope equals target, interpolating on the end slopes. When
// the interval is no wider than the box tolerance it returns 0 and leaves the outputs untouched,
// so callers must preset them.
int FindTangPt(ZQmodel *model, int list, int x, int start, int end, double *point, double lo,
               double hi, double target, double *value, double *slope) {
  const double box = envelope_boxtol(model), flt = envelope_flttol(model);
  if (box >= hi - lo) return 0;
  double a = lo, b = hi, sa = 0, sb = 0, fa = 0;
  if (int rc = envelope_eval(model, list, x, start, end, lo, &fa, &sa)) return rc;
  if (int rc = envelope_eval(model, list, x, start, end, hi, &fa, &sb)) return rc;
  double p = lo, fp = 0, sp = 0;
  for (int n = 0; b - a > box; ) {
    p = a + (b - a) * (target - sa) / (sb - sa);
    // Bisects when the end slopes are too close to divide by, or when the interpolated point falls
    // outside the interval or within box of an end, where it would hardly shrink the interval.
    if (!(std::fabs(sb - sa) >= flt) || !(p - a > box) || !(b - p > box)) p = (a + b) / 2;
    if (int rc = envelope_eval(model, list, x, start, end, p, &fp, &sp)) return rc;
    if (std::fabs(sp - target) < box) break;
    // A negative product means target lies strictly between the two slopes, which works for rising
    // and falling slopes alike. If neither half brackets target, the interval stays as it is and
    // the loop runs on to the cap.
    if ((target - sp) * (target - sa) < 0)
      b = p, sb = sp;
    else if ((target - sp) * (target - sb) < 0)
      a = p, sa = sp;
    if (++n >= kMaxCandidates) return ZQERR_NUMERIC_INSTABILITY;
  }
  if (point) *point = p;
  if (value) *value = fp;
  if (slope) *slope = sp;
  return 0;
}

namespace {

// Grid and refined tangent points of BuildTangentBnds.
int tangent_points(ZQmodel *model, int list, int x, int start, int end, double lo, double hi,
                   double avoid, int levels, double v, std::vector<double> &tang) {
  const double box = envelope_boxtol(model);
  const int n = 1 << levels;
  double mid = 0;
  for (int k = n - 1; k >= 1; --k) {
    // Evenly spaced points for v = 0: with lo = 0, hi = 8, n = 4 they are 2, 4, 6. A positive v
    // shifts them towards hi; v = 0.05 gives 2.3, 4.2, 6.1.
    const double g = (lo * k * (1 - v) + (n - k * (1 - v)) * hi) / n;
    if (n - k == n / 2) mid = g;
    if (std::fabs(g - avoid) > box) tang.push_back(g);
  }
  std::vector<double> brk = {lo, hi};
  for (int level = 1; level <= levels; ++level) {
    std::vector<double> found;
    for (size_t i = 0; i + 1 < brk.size(); ++i) {
      const double a = brk[i], b = brk[i + 1];
      double sa = 0, sb = 0, p = a, f = 0, s = 0;
      if (int rc = envelope_eval(model, list, x, start, end, a, nullptr, &sa)) return rc;
      if (int rc = envelope_eval(model, list, x, start, end, b, nullptr, &sb)) return rc;
      if (b - a <= box) continue;
      // Aims at the mean of the end slopes, weighted towards the slope at a when v is positive:
      // slopes 0 and 8 give 4 for v = 0 and 3.8 for v = 0.05.
      if (int rc = FindTangPt(model, list, x, start, end, &p, a, b,
                              ((1 + v) * sa + (1 - v) * sb) / 2, &f, &s))
        return rc;
      if (level == 1 && std::fabs(p - mid) <= box) break;
      found.push_back(p);
      if (std::fabs(p - avoid) > box) tang.push_back(p);
    }
    // New points join only after the level is finished, so each level splits just the intervals it
    // started with. Sorting restores the neighbour order that the pairs brk[i], brk[i + 1] rely
    // on.
    brk.insert(brk.end(), found.begin(), found.end());
    std::sort(brk.begin(), brk.end());
  }
  // BuildTangentBnds compares each point only with the last one kept, so near duplicates from grid
  // and refinement must be adjacent.
  std::sort(tang.begin(), tang.end());
  return 0;
}

}  // namespace

int BuildTangentBnds(ZQmodel *model, ZQmodel *target, int y, int list, int x, int start,
                     double lo, double avoid, double hi, int end, char type, int levels,
                     int mode) {
  const double box = envelope_boxtol(model), flt = envelope_flttol(model);
  lo = std::max(lo, -1e30), hi = std::min(hi, 1e30);
  avoid = std::clamp(avoid, -5e29, 5e29);
  // Bounds the shift 1 << levels and the number of points. Level 0 yields no points and therefore
  // no rows.
  if (levels < 0 || levels > 20) return 0;
  std::vector<double> tang;
  try {
    const int rc = tangent_points(model, list, x, start, end, lo, hi, avoid, levels,
                                  mode == 1 ? 0.05 : 0.0, tang);
    if (rc) return envelope_missing(rc) ? 0 : rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  int result = 0;
  double last = 1e30;
  for (double p : tang) {
    if (std::fabs(p - last) <= box || std::fabs(p - lo) <= box || std::fabs(p - hi) <= box ||
        std::fabs(p - avoid) <= box)
      continue;
    double f = 0, d = 0;
    if (int rc = envelope_eval(model, list, x, start, end, p, &f, &d)) {
      result = envelope_missing(rc) ? 0 : rc;
      continue;
    }
    last = p;
    // Loosens the row by the tolerance: a lower bound on y moves down, an upper bound moves up,
    // and other types stay exact.
    f += type == 'G' ? -flt : type == 'L' ? flt : 0;
    int rc = 0;
    // Mode 0 writes code rows to model and never touches target; mode 1 writes code and linear
    // data to target. Other modes write nothing.
    if (mode == 0) {
      Instruction &st = *model->instr;
      rc = BuildTangentCons(st.con, st.nums, y, x, type, flt, p, f, d);
    } else if (mode == 1) {
      Instruction &st = *target->instr;
      rc = BuildTangentCons(st.con, st.nums, y, x, type, flt, p, f, d);
      if (!rc) rc = AddTangentCons(target, y, x, type, flt, p, f, d);
    }
    if (rc) return rc;
  }
  return result;
}

int FindPt2Tang(ZQmodel *model, int list, int x, int start, int end, int *side, double xp,
                double yp, double lo, double hi, double *tp, double *m) {
  const double box = envelope_boxtol(model), flt = envelope_flttol(model);
  double fxp = 0, slo = 0, shi = 0;
  if (int rc = envelope_eval(model, list, x, start, end, xp, &fxp, nullptr)) return rc;
  if (int rc = envelope_eval(model, list, x, start, end, lo, nullptr, &slo)) return rc;
  if (int rc = envelope_eval(model, list, x, start, end, hi, nullptr, &shi)) return rc;
  *side = 0;
  if (lo <= xp && xp <= hi) return 0;
  // Slopes that rise from lo to hi, or are equal, select a line below the curve (1); falling
  // slopes select one above it (-1).
  const int s = shi >= slo ? 1 : shi <= slo ? -1 : 0;
  double a = lo, b = hi, rp = 0, rf = 0, rs = 0;
  bool recorded = false;
  for (int n = 0; b - a > box && n < kMaxCandidates; ++n) {
    const double g = (a + b) / 2;
    double fg = 0, sg = 0;
    if (int rc = envelope_eval(model, list, x, start, end, g, &fg, &sg)) return rc;
    const double t = fg + sg * (xp - g);
    const bool ok = s == 1 ? yp - t > flt : t - yp > flt;
    if (ok) rp = g, rf = fg, rs = sg, recorded = true;
    // A usable tangent moves the search towards xp, an unusable one away from it. For x^2 on [0,
    // 2] and the point (3, 5), g = 1 gives t = 5, not usable, then g = 0.5 gives 2.75, usable; the
    // search closes in on 1.
    if (ok == (xp >= hi)) a = g;
    else b = g;
  }
  if (!recorded) return 0;  // no tangent reaches the point: no line
  // The end nearest xp. The line joins the recorded tangent's value there to (xp, yp), so it
  // passes through the point exactly although rp is approximate. For a convex function it is
  // steeper towards xp than that tangent and stays below it across the interval.
  const double w = xp >= hi ? hi : lo;
  *side = s;
  *tp = rp;
  *m = (yp - (rf + rs * (w - rp))) / (xp - w);
  return 0;
}

int BuildPt2TangCuts(ZQmodel *model, int y, int list, int x, int start, int end, double lo,
                     double hi, double xp, double yp) {
  int side = 0;
  double tp = 0, m = 0;
  if (int rc = FindPt2Tang(model, list, x, start, end, &side, xp, yp, lo, hi, &tp, &m))
    return envelope_missing(rc) ? 0 : rc;
  if (side == 0) return 0;
  Instruction &st = *model->instr;
  const double flt = envelope_flttol(model), box = envelope_boxtol(model);
  if (int rc = BuildTangentCons(st.con, st.nums, y, x, side == 1 ? 'G' : 'L', flt, xp, yp, m))
    return rc;
  const bool right = xp >= hi;
  // Only the part of the interval beyond tp, away from the point, is passed on: with [0, 2], xp =
  // 3 and tp = 1 that is [0, 1].
  return BuildBowCuts(model, y, list, x, start, end, box, right ? lo : tp, right ? tp : hi, 0,
                      side == 1 ? 1 : 0, 1);
}
