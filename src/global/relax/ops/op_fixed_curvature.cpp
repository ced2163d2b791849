// Relaxations of the one-argument functions that keep one curvature over
// their whole domain: the standard normal linear loss PSL (convex), the
// logarithms of the normal probability and of its complement LNPSNX and
// LNCPSN (concave), and (e^x - 1)/x EXPMODIV (convex). With one curvature a
// single call of the bow-cut builder gives every envelope row; the members
// differ only in how the argument's interval is cut first (so the builder
// evaluates no value that overflows) and EXPMODIV in which results become a
// number. A cut interval gets no secant: the chord of the cut piece would
// not bound the function over the parts cut away.
#include <cmath>

#include "global/envelope/envelope.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

// ln(0.1 * 1e30): beyond it e^x passes the builders' value limit.
const double kExpModLimit = std::log(0.1 * 1e30);
constexpr double kNormalClamp = 8.0;
// The two logarithms of the normal probability carry no public name.
constexpr int kOpLnPsn = 1096, kOpLnCpsn = 1097;

double clamp_end(double e, double a, double b) { return e > b ? b : e < a ? a : e; }

int bow(ZQmodel *model, int list, const OneArg &o, int p, double lo, double hi, int secant,
        int convex) {
  const FrameTol tol = frame_tol(model, list, -1);
  return BuildBowCuts(model, o.y.var, list, o.a.var, o.s, p + 1, tol.box, lo, hi, secant, convex,
                      1);
}

int DoPSLRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (o.y.var >= 0 && wants_envelope(level)) {
    const double a = clamp_end(o.a.lo, -kNormalClamp, kNormalClamp);
    const double b = clamp_end(o.a.hi, -kNormalClamp, kNormalClamp);
    const int secant = a == o.a.lo && b == o.a.hi;
    if (int rc = bow(model, list, o, p, a, b, secant, 1)) return frame_fail(model, o.save, rc);
  }
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

int DoLNPSNRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (o.y.var >= 0 && wants_envelope(level)) {
    const FrameTol tol = frame_tol(model, list, row);
    const double far = (1 + tol.flt) * tol.bndlim;
    const bool unbounded = std::fabs(o.a.lo) >= far || std::fabs(o.a.hi) >= far;
    if (!(tol.opt_mode == 2 && unbounded))
      if (int rc = bow(model, list, o, p, o.a.lo, o.a.hi, 1, 0)) return frame_fail(model, o.save, rc);
  }
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

// EXPMODIV's result: the look-up or the range as in the frame, except that
// only exactly [1, 1] becomes a number (the constant 1); any other range,
// however narrow, gets a new variable where the frame would fold it.
int expmodiv_result(ZQmodel *model, int list, int row, int p, OneArg &o) {
  if (int rc = frame_result(model, list, row, o.s, p, o.y)) return rc;
  if (o.y.var >= 0 || (o.y.lo == 1 && o.y.hi == 1)) return 0;
  Instruction &st = *model->instr;
  int w = -1;
  if (int rc = AddVariable(st.vars, 'C', &w, o.y.lo, o.y.hi)) return rc;
  st.vars.start[static_cast<size_t>(w)] = o.y.value;
  o.y.var = w, o.y.num = 0;
  return 0;
}

int DoEXPMODIVRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                    int level) {
  OneArg o;
  o.s = stack.pos[static_cast<size_t>(*top)];
  if (level == kLevelNone) {
    stack.mark[static_cast<size_t>(*top)] = 1;
    return 0;
  }
  frame_save(model, list, o.s, p, o.save);
  if (int rc = frame_separate(model, list, row, o.s, p, o.a, true)) return frame_fail(model, o.save, rc);
  if (o.a.isconst) {
    stack.mark[static_cast<size_t>(*top)] = 0;
    return 0;
  }
  if (int rc = expmodiv_result(model, list, row, p, o)) return frame_fail(model, o.save, rc);
  if (o.y.var >= 0 && wants_envelope(level)) {
    double b = o.a.hi, a = o.a.lo;
    if (o.a.hi > kExpModLimit && kExpModLimit > o.a.lo) b = kExpModLimit;
    if (o.a.lo < -kExpModLimit && b > -kExpModLimit) a = -kExpModLimit;
    const int secant = a == o.a.lo && b == o.a.hi;
    if (int rc = bow(model, list, o, p, a, b, secant, 1)) return frame_fail(model, o.save, rc);
  }
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

const relax_member kMembers[] = {
    {EP_PSL, nullptr, DoPSLRelax, nullptr},
    {kOpLnPsn, nullptr, DoLNPSNRelax, nullptr},
    {kOpLnCpsn, nullptr, DoLNPSNRelax, nullptr},
    {EP_EXPMODIV, nullptr, DoEXPMODIVRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_fixed_curvature(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}
