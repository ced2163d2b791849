// Relaxation of the two-operand functions whose graph is enveloped in two
// dimensions: x e^(-a/x) (XEXPNAX, jointly convex for x > 0 and concave for
// x < 0), the log-mean temperature difference (LMTD, concave) and its
// reciprocal (RLMTD, convex). With one operand fixed the function is a
// one-variable convex or concave function and gets bow cuts; with both
// variable it gets tangent planes at the current point and at the four
// corners of the box, and the two planes through three corners each, with
// the diagonal that keeps both on the bounding side of every corner.
#include <cmath>
#include <vector>

#include "global/envelope/envelope.h"
#include "global/relax/ops/corner_planes.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

Equation &list_of(ZQmodel *model, int list) { return list ? model->instr->con : model->instr->obj; }

// Shape of the envelope: 1 convex, 0 concave, -1 none (XEXPNAX with the
// second operand's interval holding 0 inside).
int shape_of(int op, const Operand &second) {
  if (op == EP_LMTD) return 0;
  if (op == EP_RLMTD) return 1;
  if (second.lo >= 0) return 1;
  return second.hi <= 0 ? 0 : -1;
}

// The result: the look-up, else the range; a range narrower than the float
// tolerance itself becomes its midpoint.
int two_arg_result(ZQmodel *model, int list, int row, int s, int p, Result &res) {
  Instruction &st = *model->instr;
  const FrameTol tol = frame_tol(model, list, row);
  res = Result{};
  int w = -1, atomic = 0;
  double lo = 0, hi = 0, v = 0;
  if (int rc = look_up_rpkod(model, list_of(model, list), st.con, st.vars, s, p + 1, -1, &w, &lo,
                             &hi, &atomic))
    return rc;
  if (w >= 0) {
    res.var = w, res.found = 1, res.atomic = atomic, res.lo = lo, res.hi = hi;
    return 0;
  }
  const bool evaluated = frame_range(model, list, s, p + 1, &v, &lo, &hi) == 0;
  if (!evaluated) lo = -1e30, hi = 1e30;
  res.lo = lo, res.hi = hi, res.value = v;
  if (relax_calc_gap(2, hi, lo, tol.flt) < tol.flt) {
    res.value = 0.5 * (lo + hi);
    return AddNumber(st.nums, &res.num, res.value);
  }
  if (int rc = AddVariable(st.vars, 'C', &res.var, lo, hi)) return rc;
  if (evaluated) st.vars.start[static_cast<size_t>(res.var)] = v;
  return 0;
}

// Tangent planes at the point and the corners, then the corner planes.
int plane_rows(ZQmodel *model, int list, int s, int p, int w, const Operand &a, const Operand &b,
               int shape) {
  Instruction &st = *model->instr;
  const int vars[2] = {a.var, b.var};
  const double lo[2] = {a.lo, b.lo}, hi[2] = {a.hi, b.hi};
  if (int rc = BuildMultiDimTangentCuts(model, list, s, p + 1, st.vars.start.data(), w, 2, vars, lo,
                                        hi, shape))
    return rc;
  double &xa = st.vars.start[static_cast<size_t>(a.var)], &xb = st.vars.start[static_cast<size_t>(b.var)];
  const double sa = xa, sb = xb;
  double f[4] = {0, 0, 0, 0};
  int failed = 0, rc = 0;
  for (int k = 0; k < 4 && !rc; ++k) {
    xa = k < 2 ? a.lo : a.hi, xb = k % 2 ? b.hi : b.lo;
    rc = BuildMultiDimTangentCuts(model, list, s, p + 1, st.vars.start.data(), w, 2, vars, lo, hi,
                                  shape);
    if (!rc)
      failed += exec_instruct(model, 1, list, -1, 0, s, p + 1, st.vars.start.data(), nullptr,
                              nullptr, &f[k], nullptr, nullptr, nullptr, false) != 0;
  }
  xa = sa, xb = sb;
  if (rc || failed) return rc;
  const CornerValues c{a.lo, a.hi, b.lo, b.hi, f[0], f[1], f[2], f[3]};
  return corner_planes(st.con, st.nums, c, w, a.var, b.var, shape ? 'L' : 'G');
}

int envelope_rows(ZQmodel *model, int list, int s, int p, int w, const Operand &a,
                  const Operand &b) {
  const int op = list_of(model, list).code[static_cast<size_t>(p)];
  if (op != EP_XEXPNAX && op != EP_LMTD && op != EP_RLMTD) return ZQERR_INTERNAL_ERROR;
  const int shape = shape_of(op, b);
  if (shape < 0) return 0;
  const double box = frame_tol(model, list, -1).box;
  if (a.isconst || b.isconst) {
    const Operand &x = a.isconst ? b : a;
    return BuildBowCuts(model, w, list, x.var, s, p + 1, box, x.lo, x.hi, 1, shape, 1);
  }
  return plane_rows(model, list, s, p, w, a, b, shape);
}

int Do2DRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  if (*top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  const int s = stack.pos[static_cast<size_t>(*top) - 1], s2 = stack.pos[static_cast<size_t>(*top)];
  *top -= 1;
  if (level == kLevelNone) {
    stack.mark[static_cast<size_t>(*top)] = 1;
    return 0;
  }
  FrameSave save;
  frame_save(model, list, s, p, save);
  Operand a, b;
  Result res;
  int rc = frame_separate(model, list, row, s, s2, a, false);
  if (!rc) rc = frame_separate(model, list, row, s2, p, b, false);
  if (rc) return frame_fail(model, save, rc);
  if (a.isconst && b.isconst) {
    stack.mark[static_cast<size_t>(*top)] = 0;
    return 0;
  }
  if ((rc = two_arg_result(model, list, row, s, p, res))) return frame_fail(model, save, rc);
  if (res.var >= 0) {
    if (level == kLevelDefine) {
      if (!res.found) rc = frame_define(model, list, s, p + 1, res.var);
    } else if (reduced_level(level) != kLevelBoundsOnly) {
      rc = envelope_rows(model, list, s, p, res.var, a, b);
    }
    if (rc) return frame_fail(model, save, rc);
  }
  frame_replace(model, list, row, s, p, res, stack, *top);
  return 0;
}

const relax_member kMembers[] = {
    {EP_XEXPNAX, nullptr, Do2DRelax, nullptr},
    {EP_LMTD, nullptr, Do2DRelax, nullptr},
    {EP_RLMTD, nullptr, Do2DRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_two_arg(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}
