// Relaxation of ABS. The absolute value is written exactly as a small
// mixed-integer model: a binary z choosing the argument's side, its positive
// part p and negative part n, with y = p + n, a = p - n, p <= u+ z and
// n <= l- (1 - z). Every point of the relaxation with z integral then has
// y = |a|; with z relaxed the rows still hold at every point of the graph.
#include <algorithm>
#include <cmath>

#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "model/model.h"

namespace {

// z, p, n and the four rows tying y to a over [l, u].
int abs_rows(ZQmodel *model, int y, int a, double l, double u) {
  Instruction &st = *model->instr;
  const double neg = std::fabs(std::min(l, 0.0)), pos = std::max(u, 0.0);
  int z = -1, pp = -1, nn = -1;
  if (int rc = AddVariable(st.vars, 'B', &z, 0, 1)) return rc;
  if (int rc = AddVariable(st.vars, 'C', &pp, std::max(l, 0.0), pos)) return rc;
  if (int rc = AddVariable(st.vars, 'C', &nn, std::fabs(std::min(u, 0.0)), neg)) return rc;
  Equation &con = st.con;
  auto var = [&](int j) { return PushInstruction(con, EP_PUSH_VAR, j); };
  auto op = [&](int o) { return PushInstruction(con, o, 0); };
  auto num = [&](double v) { return PushNumber(con, st.nums, v); };
  int rc = 0;
  // y - p - n = 0
  if ((rc = var(y)) || (rc = var(pp)) || (rc = op(EP_MINUS)) || (rc = var(nn)) ||
      (rc = op(EP_MINUS)) || (rc = AddConstraint(con, 'E')))
    return rc;
  // p - u+ z <= 0
  if ((rc = var(pp)) || (rc = num(pos)) || (rc = var(z)) || (rc = op(EP_MULTIPLY)) ||
      (rc = op(EP_MINUS)) || (rc = AddConstraint(con, 'L')))
    return rc;
  // n - l- + l- z <= 0
  if ((rc = var(nn)) || (rc = num(neg)) || (rc = op(EP_MINUS)) || (rc = num(neg)) ||
      (rc = var(z)) || (rc = op(EP_MULTIPLY)) || (rc = op(EP_PLUS)) || (rc = AddConstraint(con, 'L')))
    return rc;
  // a - p + n = 0
  if ((rc = var(a)) || (rc = var(pp)) || (rc = op(EP_MINUS)) || (rc = var(nn)) ||
      (rc = op(EP_PLUS)) || (rc = AddConstraint(con, 'E')))
    return rc;
  return 0;
}

int DoABSRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (!(level == kLevelDefine && o.y.found)) frame_int_result(model, o.a.var, o.y.var);
  if (o.y.var >= 0 && wants_envelope(level)) {
    const FrameTol tol = frame_tol(model, list, row);
    const double big = (1 + tol.box) * tol.bndlim;
    if (std::fabs(o.a.lo) < big && std::fabs(o.a.hi) < big)
      if (int rc = abs_rows(model, o.y.var, o.a.var, o.a.lo, o.a.hi))
        return frame_fail(model, o.save, rc);
  }
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

const relax_member kMembers[] = {{EP_ABS, nullptr, DoABSRelax, nullptr}};

}  // namespace

const relax_member *relax_ops_abs(int *count) {
  *count = 1;
  return kMembers;
}
