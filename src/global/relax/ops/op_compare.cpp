// Relaxations of the comparisons (=, <>, <=, >=, <, >) and of NOT. Operands
// that decide the comparison (one variable on both sides, disjoint ranges)
// settle it as a number; otherwise the result R is a binary tied to the
// operands by indicator rows whose constants are differences of the
// operands' bounds: equal means within delta of each other, and a strict
// comparison keeps a margin of delta (the width tolerance for integer
// operands, delta times the magnitude for ranges far from zero). NOT is the
// equality of its operand with zero.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "global/relax/ops/op_common.h"

namespace {

// Replaces each comparison or NOT in the postfix code by a number or a 0-1 variable, and ties that
// variable to the operands by big-M rows. Both handlers save the frame first, then separate the
// operands, obtain the result, write a defining row or indicator rows according to the level, and
// finally write the result over the occurrence. Any error goes through frame_fail with that save.
// The row builders add their own helper binaries and rely on the operand bounds gathered during
// separation.
struct CmpArg {
  Operand o;
  // Number operand that diff pushes when o has no variable; separate fills it for constants only.
  int num = 0;
};

int separate(ZQmodel *model, int list, int row, int s, int e, CmpArg &a) {
  if (int rc = frame_separate(model, list, row, s, e, a.o, true)) return rc;
  if (a.o.isconst) return member_number(model, a.o.value, &a.num);
  return 0;
}

bool is_inequality(int op) { return op != EP_EQUAL && op != EP_NOT_EQUAL; }

// X - Y pushed onto the row being written.
void diff(MemberRowWriter &r, const CmpArg &x, const CmpArg &y) {
  r.arg(x.o.var, x.num).arg(y.o.var, y.num).op(EP_MINUS);
}

// Splits "not equal" into two sides: P = 1 means X above Y, M = 1 means X below Y, and Ev = 1
// forces both to 0. The result R plays Ev for = and Nv for <>, with D as its complement, so one
// set of rows serves both operators.
int equality_rows(ZQmodel *model, int op, int R, const CmpArg &x, const CmpArg &y, double delta,
                  double T) {
  VariableTable &v = model->instr->vars;
  int D = -1, P = -1, M = -1;
  if (int rc = AddVariable(v, 'B', &D, 0, 1)) return rc;
  const int Ev = op == EP_EQUAL ? R : D, Nv = op == EP_EQUAL ? D : R;
  MemberRowWriter r(model);
  // Ev + Nv = 1; operand -6 is the reserved number 1.
  r.var(Ev).var(Nv).op(EP_PLUS).opnd(-6).op(EP_MINUS).close('E');
  if (r.rc) return r.rc;
  if (int rc = AddVariable(v, 'B', &P, 0, 1)) return rc;
  if (int rc = AddVariable(v, 'B', &M, 0, 1)) return rc;
  r.var(P).var(M).op(EP_PLUS).var(Nv).op(EP_MINUS).close('E');
  // Largest and smallest value of X - Y over the box. With X in [0, 5] and Y in [2, 3] they are 3
  // and -3.
  const double d1 = x.o.hi - y.o.lo, d2 = x.o.lo - y.o.hi;
  // Each bound may be below T while their difference is not, so the constant is tested again and
  // its row left out when too large.
  if (std::fabs(d1) < T) {
    diff(r, x, y);
    // X - Y <= d1 P + delta (Ev - M): at most delta when equal, d1 when P = 1, and -delta when M =
    // 1.
    r.num(d1).var(P).op(EP_MULTIPLY).op(EP_MINUS).num(delta).var(Ev).var(M).op(EP_MINUS)
        .op(EP_MULTIPLY).op(EP_MINUS).close('L');
  }
  if (std::fabs(d2) < T) {
    diff(r, x, y);
    // X - Y >= d2 M - delta (Ev - P): at least -delta when equal, delta when P = 1, and d2 when M
    // = 1.
    r.num(d2).var(M).op(EP_MULTIPLY).op(EP_MINUS).num(delta).var(Ev).var(P).op(EP_MINUS)
        .op(EP_MULTIPLY).op(EP_PLUS).close('G');
  }
  return r.rc;
}

// <, >= (strict = false: the margin falls on the X < Y side) and >, <=.
int inequality_rows(ZQmodel *model, int op, int R, const CmpArg &x, const CmpArg &y, double delta,
                    double T) {
  int D = -1;
  if (int rc = AddVariable(model->instr->vars, 'B', &D, 0, 1)) return rc;
  MemberRowWriter r(model);
  // Gv stands for X >= Y and Lv for X < Y; the operator decides which of them is R and which the
  // helper D.
  if (op == EP_LTHAN || op == EP_GTOREQ) {
    const int Gv = op == EP_GTOREQ ? R : D, Lv = op == EP_GTOREQ ? D : R;
    r.var(Gv).var(Lv).op(EP_PLUS).opnd(-6).op(EP_MINUS).close('E');
    // The margin added to d1 cancels the one in the row. For a largest difference of 3 and delta
    // 0.0001, d1 = 3.0001: Gv = 1 gives X - Y <= 3, and Gv = 0 gives X - Y <= -0.0001.
    const double d1 = x.o.hi - y.o.lo + delta, d2 = x.o.lo - y.o.hi;
    if (std::fabs(d1) < T)
      diff(r, x, y), r.num(d1).var(Gv).op(EP_MULTIPLY).op(EP_MINUS).num(delta).op(EP_PLUS).close('L');
    if (std::fabs(d2) < T) diff(r, x, y), r.num(d2).var(Lv).op(EP_MULTIPLY).op(EP_MINUS).close('G');
    return r.rc;
  }
  // Here equality belongs to the lower side: Gv is X > Y and Lv is X <= Y, so the margin moves to
  // the second row. Lv = 0 gives X - Y >= delta, and Lv = 1 gives back the smallest difference.
  const int Gv = op == EP_GTHAN ? R : D, Lv = op == EP_GTHAN ? D : R;
  r.var(Gv).var(Lv).op(EP_PLUS).opnd(-6).op(EP_MINUS).close('E');
  const double d1 = x.o.hi - y.o.lo, d2 = x.o.lo - y.o.hi - delta;
  if (std::fabs(d1) < T) diff(r, x, y), r.num(d1).var(Gv).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  if (std::fabs(d2) < T)
    diff(r, x, y), r.num(d2).var(Lv).op(EP_MULTIPLY).op(EP_MINUS).num(delta).op(EP_MINUS).close('G');
  return r.rc;
}

// The number a comparison settles to, or -1 when it is not settled.
int settled(int op, const ZQmodel *model, const CmpArg &x, const CmpArg &y, double *delta) {
  const bool truthy_on_equal = op == EP_EQUAL || op == EP_LTOREQ || op == EP_GTOREQ;
  // One variable on both sides compares equal at every point, whatever its range.
  if (!x.o.isconst && !y.o.isconst && x.o.var == y.o.var) return truthy_on_equal ? 1 : 0;
  // Equality and <> go no further here; their rows use the plain delta and not the scaled one.
  if (!is_inequality(op)) return -1;
  double ilo = 0, ihi = 0;
  if (IntervalIntersect(&ilo, &ihi, x.o.lo, x.o.hi, y.o.lo, y.o.hi)) {
    const bool below = y.o.lo > x.o.hi;  // X lies below Y
    const bool less = op == EP_LTOREQ || op == EP_LTHAN;
    // X in [0, 1] and Y in [2, 3] make below true: < and <= settle to 1, > and >= to 0.
    return below == less ? 1 : 0;
  }
  const double m = std::max(std::fabs(ilo), std::fabs(ihi));
  // When the common range excludes zero and reaches beyond 1 in magnitude, the margin grows with
  // it and replaces the caller's value: a common range of [100, 1000] with delta 1e-7 gives 1e-4.
  if (ilo * ihi > 0 && m > 1) *delta = member_tol(model).delta * m;
  return -1;
}

// Serves all six comparisons, reading the operator from the code at p. Every return leaves *top at
// the first operand's entry, on errors too, because two entries become one.
int DoCompareRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                   int level) {
  const int first = *top - 1;
  const int s1 = stack.pos[static_cast<size_t>(first)], s2 = stack.pos[static_cast<size_t>(*top)];
  const Equation &eq = list ? model->instr->con : model->instr->obj;
  const int op = eq.code[static_cast<size_t>(p)];
  FrameSave save;
  frame_save(model, list, s1, p, save);
  CmpArg x, y;
  int rc = separate(model, list, row, s1, s2, x);
  if (!rc) rc = separate(model, list, row, s2, p, y);
  if (rc) return *top = first, frame_fail(model, save, rc);
  if (x.o.isconst && y.o.isconst) {
    *top = first, stack.mark[static_cast<size_t>(first)] = 0;
    return 0;
  }
  const VariableTable &v = model->instr->vars;
  const MemberTol mt = member_tol(model);
  auto integer = [&](const CmpArg &a) {
    return !a.o.isconst && v.types[static_cast<size_t>(a.o.var)] != 'C';
  };
  // One integer variable among the operands is enough to select the wider margin; a constant does
  // not count as integer.
  double delta = is_inequality(op) && (integer(x) || integer(y)) ? mt.widtol : mt.delta;
  Result res;
  const int fixed = settled(op, model, x, y, &delta);
  if (fixed >= 0) {
    res.num = fixed ? -6 : -8;
    return member_settle(model, list, row, s1, p, res, stack, top, first), 0;
  }
  if ((rc = member_result(model, list, row, s1, p, res, true, 'B')))
    return *top = first, frame_fail(model, save, rc);
  // A numeric result needs no rows, and a found variable needs no second defining row.
  if (res.var >= 0 && !(level == kLevelDefine && res.found)) {
    const FrameTol tol = frame_tol(model, list, row);
    const double T = (1 + tol.box) * tol.bndlim;
    bool big = false;
    // A bound at or beyond T would become a row constant, so no indicator rows are written and the
    // result is held by its bounds alone.
    for (double b : {x.o.lo, x.o.hi, y.o.lo, y.o.hi}) big = big || std::fabs(b) >= T;
    const bool apart = !is_inequality(op) && IntervalOverlap(x.o.lo, x.o.hi, y.o.lo, y.o.hi) == 1;
    if (level == kLevelDefine) rc = frame_define(model, list, s1, p + 1, res.var);
    else if (reduced_level(level) != kLevelBoundsOnly && !big && !apart)
      rc = is_inequality(op) ? inequality_rows(model, op, res.var, x, y, delta, T)
                             : equality_rows(model, op, res.var, x, y, mt.delta, T);
    if (rc) return *top = first, frame_fail(model, save, rc);
  }
  member_settle(model, list, row, s1, p, res, stack, top, first);
  return 0;
}

// A single operand keeps its stack entry, so *top is unchanged. Unlike the comparisons, a range
// error here widens the range instead of failing.
int DoNOTRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  const int s = stack.pos[static_cast<size_t>(*top)];
  FrameSave save;
  frame_save(model, list, s, p, save);
  Operand x;
  if (int rc = frame_separate(model, list, row, s, p, x, true)) return frame_fail(model, save, rc);
  if (x.isconst) {
    stack.mark[static_cast<size_t>(*top)] = 0;
    return 0;
  }
  Result res;
  if (int rc = member_result(model, list, row, s, p, res, false, 'B'))
    return frame_fail(model, save, rc);
  if (res.var >= 0 && !(level == kLevelDefine && res.found)) {
    const FrameTol tol = frame_tol(model, list, row);
    const double T = (1 + tol.box) * tol.bndlim;
    int rc = 0;
    if (level == kLevelDefine) {
      rc = frame_define(model, list, s, p + 1, res.var);
    } else if (reduced_level(level) != kLevelBoundsOnly && std::fabs(x.lo) < T &&
               std::fabs(x.hi) < T) {
      VariableTable &v = model->instr->vars;
      const int R = res.var;
      int W = -1, P = -1, Q = -1, nlo = 0, nhi = 0;
      const double delta = member_tol(model).delta;
      if (!rc) rc = AddVariable(v, 'B', &W, 0, 1);
      if (!rc) rc = AddVariable(v, 'B', &P, 0, 1);
      if (!rc) rc = AddVariable(v, 'B', &Q, 0, 1);
      if (!rc) rc = member_number(model, x.lo, &nlo);
      if (!rc) rc = member_number(model, x.hi, &nhi);
      if (!rc) {
        MemberRowWriter r(model);
        // R + W = 1 and P + Q = W: R = 1 marks a zero operand, P = 1 a negative one and Q = 1 a
        // positive one.
        r.var(R).var(W).op(EP_PLUS).opnd(-6).op(EP_MINUS).close('E');
        r.var(P).var(Q).op(EP_PLUS).var(W).op(EP_MINUS).close('E');
        // With x in [-4, 6], this row and the next give -4 <= x <= -delta for P = 1, delta <= x <=
        // 6 for Q = 1, and |x| <= delta for R = 1.
        r.var(x.var).var(P).opnd(nlo).op(EP_MULTIPLY).op(EP_MINUS).num(delta).var(Q).var(R)
            .op(EP_MINUS).op(EP_MULTIPLY).op(EP_MINUS).close('G');
        r.var(x.var).var(Q).opnd(nhi).op(EP_MULTIPLY).op(EP_MINUS).num(delta).var(P).var(R)
            .op(EP_MINUS).op(EP_MULTIPLY).op(EP_PLUS).close('L');
        rc = r.rc;
      }
    }
    if (rc) return frame_fail(model, save, rc);
  }
  frame_replace(model, list, row, s, p, res, stack, *top);
  return 0;
}

const relax_member kMembers[] = {
    {EP_EQUAL, nullptr, DoCompareRelax, nullptr},  {EP_NOT_EQUAL, nullptr, DoCompareRelax, nullptr},
    {EP_LTOREQ, nullptr, DoCompareRelax, nullptr}, {EP_GTOREQ, nullptr, DoCompareRelax, nullptr},
    {EP_LTHAN, nullptr, DoCompareRelax, nullptr},  {EP_GTHAN, nullptr, DoCompareRelax, nullptr},
    {EP_NOT, nullptr, DoNOTRelax, nullptr},
};

}  // namespace

// The count is taken from the table's size, so it follows when an entry is added or removed.
const relax_member *relax_ops_compare(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}
