// The row writer, margins and result step shared by the logical, step and
// selection members (see op_common.h).
#include "global/relax/ops/op_common.h"

#include <cmath>

#include "env/param_records.h"
#include "instruct/instruct.h"

// Appends postfix words and rows to the constraint list and gives an operator occurrence its
// result: an earlier variable, a number or a new variable. The writer's methods chain and do
// nothing once rc is nonzero, so a caller tests rc once after a whole row. member_result tries
// look-up, range, number and new variable in that order. member_bounds_two calls it after
// separating two operands, while member_link_close follows a similar path for code already written
// at the list's end.
MemberRowWriter &MemberRowWriter::var(int j) {
  if (!rc) rc = PushInstruction(model->instr->con, EP_PUSH_VAR, j);
  return *this;
}
MemberRowWriter &MemberRowWriter::opnd(int n) {
  if (!rc) rc = PushInstruction(model->instr->con, EP_PUSH_NUM, n);
  return *this;
}
MemberRowWriter &MemberRowWriter::num(double v) {
  if (!rc) rc = PushNumber(model->instr->con, model->instr->nums, v);
  return *this;
}
MemberRowWriter &MemberRowWriter::op(int o) {
  if (!rc) rc = PushInstruction(model->instr->con, o, 0);
  return *this;
}
MemberRowWriter &MemberRowWriter::close(char type) {
  if (!rc) rc = AddConstraint(model->instr->con, type);
  return *this;
}

MemberTol member_tol(const ZQmodel *model) {
  // Without global parameters the struct's own defaults stay, 1e-7 and 1e-4.
  MemberTol t;
  if (const GOPPam *g = model->GOPPam_) t.delta = g->gop_deltatol, t.widtol = g->gop_widtol;
  return t;
}

int member_number(ZQmodel *model, double value, int *n) {
  return AddNumber(model->instr->nums, n, value);
}

bool member_is_binary(const ZQmodel *model, int j) {
  const VariableTable &v = model->instr->vars;
  // A negative index, as an operand without a variable has, must be turned away before the tables
  // are indexed.
  if (j < 0 || j >= v.count) return false;
  const char t = v.types[static_cast<size_t>(j)];
  const bool unit = v.lb[static_cast<size_t>(j)] == 0 && v.ub[static_cast<size_t>(j)] == 1;
  return t == 'B' || (t == 'I' && unit);
}

int member_result(ZQmodel *model, int list, int row, int s, int p, Result &res, bool strict,
                  char type) {
  Instruction &st = *model->instr;
  const FrameTol tol = frame_tol(model, list, row);
  res = Result{};
  int w = -1, atomic = 0;
  double lo = 0, hi = 0;
  look_up_rpkod(model, list ? st.con : st.obj, st.con, st.vars, s, p + 1, -1, &w, &lo, &hi,
                &atomic);
  // An earlier variable for the same code is reused with its bounds and start value; found lets
  // callers skip a second defining row.
  if (w >= 0) {
    res.var = w, res.found = 1, res.atomic = atomic, res.lo = lo, res.hi = hi;
    res.value = st.vars.start[static_cast<size_t>(w)];
    return 0;
  }
  double v = 0;
  const int erc = frame_range(model, list, s, p + 1, &v, &lo, &hi);
  if (erc && strict) return erc;
  if (erc) lo = -1e30, hi = 1e30, v = 0;
  res.lo = lo, res.hi = hi, res.value = v;
  // Exact 0, 1 and -1 have the reserved operands -8, -6 and -7, so no table entry is added.
  if (lo == hi && (lo == 0 || lo == 1 || lo == -1)) {
    res.num = lo == 0 ? -8 : lo == 1 ? -6 : -7;
    return 0;
  }
  // A range this narrow counts as one value: its midpoint becomes a number and no variable is
  // made.
  if (relax_calc_gap(2, hi, lo, tol.flt) < 10 * tol.flt) {
    res.value = 0.5 * (lo + hi);
    return AddNumber(st.nums, &res.num, res.value);
  }
  if (type == 'B') lo = 0, hi = 1;
  if (type == 'I') {
    // Interval kernels round outward; an integer result's bounds are integers.
    if (std::fabs(lo) < 1e15) lo = std::ceil(lo - 1e-9);
    // The 1e-9 slack keeps an integer that rounding put just outside: hi = 2.9999999999 gives
    // floor(3.0000000009) = 3, where a plain floor would give 2 and cut off 3.
    if (std::fabs(hi) < 1e15) hi = std::floor(hi + 1e-9);
  }
  res.lo = lo, res.hi = hi;
  if (int rc = AddVariable(st.vars, type, &res.var, lo, hi)) return rc;
  // After a failed range v is only a filler, so it is not stored as a start value.
  if (!erc) st.vars.start[static_cast<size_t>(res.var)] = v;
  return 0;
}

int member_bounds_two(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                      int level, TwoFold fold) {
  const int first = *top - 1;
  const int s1 = stack.pos[static_cast<size_t>(first)], s2 = stack.pos[static_cast<size_t>(*top)];
  *top = first;
  const Equation &eq = list ? model->instr->con : model->instr->obj;
  const int op = eq.code[static_cast<size_t>(p)];
  FrameSave save;
  frame_save(model, list, s1, p, save);
  Operand x, y;
  int rc = frame_separate(model, list, row, s1, s2, x, true);
  if (!rc) rc = frame_separate(model, list, row, s2, p, y, true);
  if (rc) return frame_fail(model, save, rc);
  // The operator stays in the code over its two numbers; only the entry's mark is cleared.
  if (x.isconst && y.isconst) {
    stack.mark[static_cast<size_t>(first)] = 0;
    return 0;
  }
  Result res;
  double c = 0;
  if (fold && fold(model, op, x, y, &c)) {
    if ((rc = AddNumber(model->instr->nums, &res.num, c))) return frame_fail(model, save, rc);
    frame_replace(model, list, row, s1, p, res, stack, first);
    return 0;
  }
  if ((rc = member_result(model, list, row, s1, p, res, false, 'C'))) return frame_fail(model, save, rc);
  if (level == kLevelDefine && res.var >= 0 && !res.found)
    if ((rc = frame_define(model, list, s1, p + 1, res.var))) return frame_fail(model, save, rc);
  frame_replace(model, list, row, s1, p, res, stack, first);
  return 0;
}

int member_link_close(ZQmodel *model, int start, bool define, bool lookup, int *var,
                      LinkRange range) {
  Instruction &st = *model->instr;
  Equation &con = st.con;
  const int end = con.code_len;
  int w = -1;
  if (lookup) {
    double flo = 0, fhi = 0;
    look_up_rpkod(model, con, con, st.vars, start, end, -1, &w, &flo, &fhi, nullptr);
  }
  if (w >= 0) {
    // The code since start served only as the search key and is cut off again.
    con.code_len = start;
    *var = w;
    return 0;
  }
  double v = 0, lo = 0, hi = 0;
  if (int rc = frame_range(model, 1, start, end, &v, &lo, &hi)) return rc;
  // A given range replaces the bounds alone; the start value still comes from evaluating the code,
  // and an evaluation error is still returned.
  if (range.given) lo = range.lo, hi = range.hi;
  if (int rc = AddVariable(st.vars, 'C', &w, lo, hi)) return rc;
  st.vars.start[static_cast<size_t>(w)] = v;
  *var = w;
  // This cut must follow frame_range, which reads the code being dropped.
  if (!define) {
    con.code_len = start;
    return 0;
  }
  MemberRowWriter r(model);
  r.var(w).op(EP_MINUS).close('E');
  return r.rc;
}
