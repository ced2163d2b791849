// Relaxations of the step functions SIGN, FLOOR (the integer part toward
// zero) and INT (rounded down). The result R is an integer variable; with
// its integrality the rows give the function exactly up to a margin delta:
// INT by X - 1 + delta <= R <= X, FLOOR the same on the positive side and
// its mirror on the negative side (a binary choosing the side when the
// range crosses zero), and SIGN by the negative and positive parts of X
// with a binary for each sign.
#include <cmath>

#include "global/relax/ops/op_common.h"

namespace {

// R - X <= 0 and R - X + 1 - delta >= 0 (rounding down).
void rows_down(MemberRowWriter &r, int R, int X, double delta) {
  r.var(R).var(X).op(EP_MINUS).close('L');
  r.var(R).var(X).op(EP_MINUS).opnd(-6).op(EP_PLUS).num(delta).op(EP_MINUS).close('G');
}
// R - X >= 0 and R - X - 1 + delta <= 0 (rounding up).
void rows_up(MemberRowWriter &r, int R, int X, double delta, bool g_first) {
  if (g_first) r.var(R).var(X).op(EP_MINUS).close('G');
  r.var(R).var(X).op(EP_MINUS).opnd(-6).op(EP_MINUS).num(delta).op(EP_PLUS).close('L');
}

int floor_rows(ZQmodel *model, int R, const Operand &x, const Result &y, double delta) {
  MemberRowWriter r(model);
  const int X = x.var;
  if (x.lo >= 0) return rows_down(r, R, X, delta), r.rc;
  if (x.hi <= 0) return rows_up(r, R, X, delta, true), r.rc;
  VariableTable &v = model->instr->vars;
  int Bn = -1, Bp = -1, n[4];
  if (int rc = AddVariable(v, 'B', &Bn, 0, 1)) return rc;
  if (int rc = AddVariable(v, 'B', &Bp, 0, 1)) return rc;
  const double val[4] = {y.lo, y.hi, x.lo, x.hi};
  for (int k = 0; k < 4; ++k)
    if (int rc = member_number(model, val[k], &n[k])) return rc;
  r.var(Bn).var(Bp).op(EP_PLUS).opnd(-6).op(EP_MINUS).close('E');
  r.var(R).var(X).op(EP_MINUS).opnd(-6).op(EP_PLUS).num(delta).op(EP_MINUS).close('G');
  rows_up(r, R, X, delta, false);
  r.var(R).opnd(n[0]).var(Bn).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  r.var(R).var(X).op(EP_MINUS).opnd(n[2]).var(Bn).op(EP_MULTIPLY).op(EP_PLUS).close('L');
  r.var(R).opnd(n[1]).var(Bp).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  r.var(R).var(X).op(EP_MINUS).opnd(n[3]).var(Bp).op(EP_MULTIPLY).op(EP_PLUS).close('G');
  return r.rc;
}

int sign_rows(ZQmodel *model, int R, const Operand &x, double delta) {
  VariableTable &v = model->instr->vars;
  const double nl = std::fabs(x.lo), nh = std::fabs(x.hi);
  int N = -1, P = -1, Z = -1, Xn = -1, Xp = -1;
  int rc = AddVariable(v, 'B', &N, 0, 1);
  if (!rc) rc = AddVariable(v, 'B', &P, 0, 1);
  if (!rc) rc = AddVariable(v, 'C', &Z, 0, 1);
  if (!rc) rc = AddVariable(v, 'C', &Xn, 0, nl);
  if (!rc) rc = AddVariable(v, 'C', &Xp, 0, nh);
  if (rc) return rc;
  MemberRowWriter r(model);
  r.var(x.var).var(Xn).op(EP_PLUS).var(Xp).op(EP_MINUS).close('E');
  r.var(R).var(N).op(EP_PLUS).var(P).op(EP_MINUS).close('E');
  r.var(N).var(P).op(EP_PLUS).var(Z).op(EP_PLUS).opnd(-6).op(EP_MINUS).close('E');
  r.var(Xn).num(delta).var(N).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  r.var(Xn).num(nl).var(N).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  r.var(Xp).num(delta).var(P).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  r.var(Xp).num(nh).var(P).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  return r.rc;
}

int DoStepRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  const int s = stack.pos[static_cast<size_t>(*top)];
  const Equation &eq = list ? model->instr->con : model->instr->obj;
  const int op = eq.code[static_cast<size_t>(p)];
  FrameSave save;
  frame_save(model, list, s, p, save);
  Operand x;
  if (int rc = frame_separate(model, list, row, s, p, x, true)) return frame_fail(model, save, rc);
  if (x.isconst) {
    stack.mark[static_cast<size_t>(*top)] = 0;
    return 0;
  }
  Result y;
  if (int rc = member_result(model, list, row, s, p, y, false, 'I')) return frame_fail(model, save, rc);
  if (y.var >= 0 && !(level == kLevelDefine && y.found)) {
    const double delta = member_tol(model).delta;
    int rc = 0;
    if (level == kLevelDefine) {
      rc = frame_define(model, list, s, p + 1, y.var);
    } else if (reduced_level(level) != kLevelBoundsOnly) {
      if (op == EP_INT) {
        MemberRowWriter r(model);
        rows_down(r, y.var, x.var, delta);
        rc = r.rc;
      } else if (op == EP_FLOOR) {
        rc = floor_rows(model, y.var, x, y, delta);
      } else {
        const FrameTol tol = frame_tol(model, list, row);
        const double T = (1 + tol.box) * tol.bndlim;
        const bool small = std::fabs(x.lo) < T && std::fabs(x.hi) < T;
        if (small && y.lo <= 0 && 0 <= y.hi && !(y.lo == 0 && y.hi == 0))
          rc = sign_rows(model, y.var, x, delta);
      }
    }
    if (rc) return frame_fail(model, save, rc);
  }
  frame_replace(model, list, row, s, p, y, stack, *top);
  return 0;
}

const relax_member kMembers[] = {
    {EP_SIGN, nullptr, DoStepRelax, nullptr},
    {EP_FLOOR, nullptr, DoStepRelax, nullptr},
    {EP_INT, nullptr, DoStepRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_step(int *count) {
  *count = 3;
  return kMembers;
}
