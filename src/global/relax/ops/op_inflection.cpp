// Relaxations of the one-argument functions whose curvature changes sign:
// the normal probability PSN and the error function ERF (convex below 0,
// concave above), the logit (concave below 0.5, convex above), the inverse
// normal NORMSINV (the same around 0.5, defined on [0, 1]) and the normal
// density NORMDENS (convex, concave on [-1, 1], convex). An argument
// interval on one side of an inflection point gets bow cuts of that side's
// curvature, one holding the point the convex-concave envelope. Intervals
// are clamped where the function is flat to working precision; a clamped
// interval gets no secant, since its chord need not bound the parts cut
// away. The density across both inflection points gets upper lines of its
// own (see density_middle): every line must hold over the whole interval.
#include <cmath>
#include <vector>

#include "global/envelope/envelope.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

constexpr double kClamp = 8.0;
constexpr double kLogitLow = 1e-5, kLogitHigh = 0.99999;

double clamp_end(double e, double a, double b) { return e > b ? b : e < a ? a : e; }

int bow(ZQmodel *model, int list, const OneArg &o, int p, double lo, double hi, int secant,
        int convex) {
  const FrameTol tol = frame_tol(model, list, -1);
  return BuildBowCuts(model, o.y.var, list, o.a.var, o.s, p + 1, tol.box, lo, hi, secant, convex,
                      1);
}

// The convex-concave envelope; its "no row here" results are success.
int envelope(ZQmodel *model, int list, int row, const OneArg &o, int p, double lo, double hi,
             double c, int kind, int part) {
  const int rc = BuildConvexcaveEnvlp(model, o.y.var, list, row, o.a.var, o.s, lo, hi, c, p + 1,
                                      kind, part);
  return envelope_missing(rc) ? 0 : rc;
}

// One inflection point c, clamp [a, b]: `lower_convex` tells the curvature
// below c (PSN and ERF convex, the logit concave).
int one_inflection(ZQmodel *model, int list, int row, int p, const OneArg &o, double c, double a,
                   double b, bool lower_convex) {
  const double lo = o.a.lo, hi = o.a.hi;
  if (lo >= c || hi <= c) {
    const double l = clamp_end(lo, a, b), h = clamp_end(hi, a, b);
    const int secant = l == lo && h == hi;
    const bool convex = (lo >= c) != lower_convex;
    return bow(model, list, o, p, l, h, secant, convex ? 1 : 0);
  }
  return envelope(model, list, row, o, p, lo, hi, c, lower_convex ? 0 : 1, 0);
}

using Rows = int (*)(ZQmodel *, int, int, int, const OneArg &);

// The frame's one-argument steps with the member's rows at the envelope levels.
int one_arg(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level,
            Rows rows) {
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (o.y.var >= 0 && wants_envelope(level))
    if (int rc = rows(model, list, row, p, o)) return frame_fail(model, o.save, rc);
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

int psn_rows(ZQmodel *m, int list, int row, int p, const OneArg &o) {
  return one_inflection(m, list, row, p, o, 0.0, -kClamp, kClamp, true);
}
int logit_rows(ZQmodel *m, int list, int row, int p, const OneArg &o) {
  return one_inflection(m, list, row, p, o, 0.5, kLogitLow, kLogitHigh, false);
}

// The inverse normal: domain rows outside [0, 1], else its envelope over
// the interval cut to [0, 1].
int normsinv_rows(ZQmodel *model, int list, int row, int p, const OneArg &o) {
  double lo = o.a.lo, hi = o.a.hi;
  if (lo < 0) {
    if (hi < 0) return frame_row(model, {EP_PUSH_VAR, o.a.var}, 'G');
    lo = 0;
  }
  if (hi > 1) {
    if (lo > 1) return frame_row(model, {EP_PUSH_VAR, o.a.var, EP_PUSH_NUM, -6, EP_MINUS}, 'L');
    hi = 1;
  }
  if (lo >= 0.5) return bow(model, list, o, p, lo, hi, 1, 1);
  if (hi <= 0.5) return bow(model, list, o, p, lo, hi, 1, 0);
  return envelope(model, list, row, o, p, lo, hi, 0.5, 1, 0);
}

// ---- the normal density --------------------------------------------------------------------
const double kInvSqrt2Pi = 0.3989422804014327;
double density(double t) { return kInvSqrt2Pi * std::exp(-0.5 * t * t); }

// The point t of [0, 1] (side 1) or [-1, 0] (side -1) where the density's
// tangent passes through (e, density(e)), e beyond the inflection point on
// that side. The bracket end kept lies between the touching point and 0, so
// the tangent there passes above the end point: valid, never cutting.
double touching_point(double e, int side) {
  auto g = [e](double t) { return density(t) * (1 - t * (e - t)) - density(e); };
  double in = 0.0, out = side;  // g(in) >= 0 >= g(out)
  for (int k = 0; k < 200 && std::fabs(out - in) > 1e-15; ++k) {
    const double mid = 0.5 * (in + out);
    (g(mid) >= 0 ? in : out) = mid;
  }
  return in;
}

// Upper lines of the density over [lo, hi] holding both inflection points.
// A tangent at t in [-1, 0] rises (slope >= 0), so to the right of t it
// stays above density(t) >= the density beyond 1; to the left it lies above
// the tangent through the end point lo (tangents of the concave part fall
// off more slowly leftward), and that one lies above the graph on [lo, t]
// by its construction. The mirror holds for t in [0, 1]. Past the clamp
// the end lines are left out (the density there is below any accuracy) and
// the flat line at 0 holds alone with its neighbours.
int density_middle(ZQmodel *model, const OneArg &o) {
  Instruction &st = *model->instr;
  const double lo = o.a.lo, hi = o.a.hi, flt = frame_tol(model, 1, -1).flt;
  double tl = 0, tr = 0;  // a side without its end line keeps tangents off it
  std::vector<double> points = {0.0};
  if (lo >= -kClamp) tl = touching_point(lo, -1), points.push_back(tl);
  if (hi <= kClamp) tr = touching_point(hi, 1), points.push_back(tr);
  const double x0 = st.vars.start[static_cast<size_t>(o.a.var)];
  if (x0 > tl && x0 < tr && x0 != 0) points.push_back(x0);  // between the end lines only
  for (double t : points) {
    // a hair above the line, for the rounding of the interpreter's value
    const double f = density(t) * (1 + 1e-12) + 1e-15;
    if (int rc = BuildTangentCons(st.con, st.nums, o.y.var, o.a.var, 'L', flt, t, f, -t * density(t)))
      return rc;
  }
  return 0;
}

// Value and slope of the operator code at x = v.
int density_at(ZQmodel *model, int list, const OneArg &o, int p, double v, double *f, double *g) {
  return envelope_eval(model, list, o.a.var, o.s, p + 1, v, f, g);
}

int density_rows(ZQmodel *model, int list, int row, int p, const OneArg &o) {
  const double lo = o.a.lo, hi = o.a.hi;
  if (lo >= -1 && hi <= 1) return bow(model, list, o, p, lo, hi, 1, 0);
  if (hi <= -1 || lo >= 1) return bow(model, list, o, p, lo, hi, 1, 1);
  const double cl = clamp_end(lo, -kClamp, kClamp), cu = clamp_end(hi, -kClamp, kClamp);
  double fl = 0, gl = 0, fu = 0, gu = 0;
  if (int rc = density_at(model, list, o, p, cl, &fl, &gl)) return rc;
  if (int rc = density_at(model, list, o, p, cu, &fu, &gu)) return rc;
  const double m = (fu - fl) / (cu - cl);
  Instruction &st = *model->instr;
  const FrameTol tol = frame_tol(model, list, -1);
  if (gl >= m && m >= gu) {
    if (int rc = BuildSecantCons(st.con, st.nums, o.y.var, o.a.var, 'G', tol.box, tol.flt, cl, fl,
                                 cu, fu))
      return rc;
  } else if (lo <= -1 && hi <= 1) {
    if (int rc = envelope(model, list, row, o, p, cl, cu, -1, 0, 1)) return rc;
  } else if (lo >= -1 && hi >= 1) {
    if (int rc = envelope(model, list, row, o, p, cl, cu, 1, 3, 1)) return rc;
  }
  if (lo >= -kClamp && lo <= -1 && hi >= -1 && hi <= 0)
    return envelope(model, list, row, o, p, cl, cu, -1, 0, -1);
  if (lo >= 0 && lo <= 1 && hi >= 1 && hi <= kClamp)
    return envelope(model, list, row, o, p, cl, cu, 1, 3, -1);
  if (lo >= -kClamp && lo <= -1 && hi >= 0 && hi <= 1) {
    if (int rc = envelope(model, list, row, o, p, cl, 0, -1, 0, -1)) return rc;
    return bow(model, list, o, p, 0, cu, 0, 0);
  }
  if (lo >= -1 && lo <= 0 && hi >= 1 && hi <= kClamp) {
    if (int rc = envelope(model, list, row, o, p, 0, cu, 1, 3, -1)) return rc;
    return bow(model, list, o, p, cl, 0, 0, 0);
  }
  if (lo < -1 && hi > 1) return density_middle(model, o);
  return 0;
}

int DoPSNRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return one_arg(m, list, row, p, s, top, level, psn_rows);
}
int DoLogitRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return one_arg(m, list, row, p, s, top, level, logit_rows);
}
// Outside [0, 1] the interpreter's range is a single flag value the frame
// would fold into a number; the operator gets a free variable instead, so
// the domain row is what makes the box infeasible.
int DoNormSInvRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                    int level) {
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (o.y.var < 0 && !o.y.found && (o.a.hi < 0 || o.a.lo > 1)) {
    o.y = Result{};
    if (int rc = AddVariable(model->instr->vars, 'C', &o.y.var, -1e30, 1e30))
      return frame_fail(model, o.save, rc);
    model->instr->vars.start[static_cast<size_t>(o.y.var)] = 0;
  }
  if (o.y.var >= 0 && wants_envelope(level))
    if (int rc = normsinv_rows(model, list, row, p, o)) return frame_fail(model, o.save, rc);
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}
int DoNormSDistRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return one_arg(m, list, row, p, s, top, level, density_rows);
}

const relax_member kMembers[] = {
    {EP_PSN, nullptr, DoPSNRelax, nullptr},
    {EP_ERF, nullptr, DoPSNRelax, nullptr},
    {EP_LOGIT, nullptr, DoLogitRelax, nullptr},
    {EP_NORMSINV, nullptr, DoNormSInvRelax, nullptr},
    {EP_NORMDENS, nullptr, DoNormSDistRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_inflection(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}
