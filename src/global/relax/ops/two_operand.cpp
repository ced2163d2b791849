// The shared steps of the two-operand members (see two_operand.h).
#include "global/relax/ops/two_operand.h"

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

Equation &list_of(ZQmodel *model, int list) { return list ? model->instr->con : model->instr->obj; }

// Rows 'G': operand for an operand negative over the whole box; else the
// lower end raised to 0. Returns 1 in *stop when a domain row was written.
int domain_step(ZQmodel *model, TwoOperands &t, const TwoOperandRules &r, bool *stop) {
  Instruction &st = *model->instr;
  // A constant operand has lo = hi = c, so -2 takes the first branch as well and its row pushes
  // the number itself.
  for (int k = 0; k < 2; ++k) {
    const Operand &o = k ? t.b : t.a;
    if (t.lo[k] < 0 && t.hi[k] < 0) {
      int rc = o.var >= 0 ? PushInstruction(st.con, EP_PUSH_VAR, o.var)
                          : PushNumber(st.con, st.nums, t.c[k]);
      if (!rc) rc = AddConstraint(st.con, 'G');
      *stop = true;
      return rc;
    }
    // Only the copies in t change: an operand on [-2, 6] is enveloped on [0, 6] while its variable
    // keeps its own bounds.
    if (t.lo[k] < 0) {
      t.lo[k] = 0;
      if (o.var < 0 && r.value_domain[k] && (t.c[k] < 0 || t.c[k] > t.hi[k])) t.c[k] = 0.5 * t.hi[k];
    }
  }
  return 0;
}

}  // namespace

// Valid only after two_operand_begin returned true, since the kLevelNone path leaves save
// unfilled.
int TwoOperandFrame::fail(ZQmodel *model, RelaxStack &stack, int rc) const {
  stack.mark[static_cast<size_t>(i1)] = 1;
  return frame_fail(model, save, rc);
}

// Pops two operands into one slot: with *top = 5 the starts come from slots 4 and 5, and slot 4
// stays for the result. False means the caller has nothing left to do.
bool two_operand_begin(ZQmodel *model, int list, int p, RelaxStack &stack, int *top, int level,
                       int idle_mark, TwoOperandFrame &f) {
  f.i1 = *top - 1;
  f.s1 = stack.pos[static_cast<size_t>(f.i1)], f.s2 = stack.pos[static_cast<size_t>(*top)];
  *top = f.i1;
  if (level == kLevelNone) {
    stack.mark[static_cast<size_t>(f.i1)] = idle_mark;
    return false;
  }
  frame_save(model, list, f.s1, p, f.save);
  return true;
}

// Runs the occurrence's own code at (a, b) by lending the two values to the start vector. A
// constant operand has var -1, so its argument is ignored.
int two_operand_eval(ZQmodel *model, const TwoOperands &t, double a, double b, double *f) {
  VariableTable &v = model->instr->vars;
  // Both values are read before either is written, so the restore holds even if both operands are
  // the same variable.
  const double sa = t.a.var >= 0 ? v.start[static_cast<size_t>(t.a.var)] : 0;
  const double sb = t.b.var >= 0 ? v.start[static_cast<size_t>(t.b.var)] : 0;
  if (t.a.var >= 0) v.start[static_cast<size_t>(t.a.var)] = a;
  if (t.b.var >= 0) v.start[static_cast<size_t>(t.b.var)] = b;
  const int rc = exec_instruct(model, 1, t.list, -1, 0, t.s1, t.p + 1, v.start.data(), nullptr,
                               nullptr, f, nullptr, nullptr, nullptr, false);
  if (t.a.var >= 0) v.start[static_cast<size_t>(t.a.var)] = sa;
  if (t.b.var >= 0) v.start[static_cast<size_t>(t.b.var)] = sb;
  return rc;
}

int two_operand_relax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                      int level, const TwoOperandRules &rules) {
  if (*top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  TwoOperandFrame f;
  if (!two_operand_begin(model, list, p, stack, top, level, 1, f)) return 0;
  const FrameSave &save = f.save;
  TwoOperands t;
  t.s1 = f.s1, t.s2 = f.s2;
  t.p = p, t.list = list, t.row = row;
  int rc = frame_separate(model, list, row, t.s1, t.s2, t.a, true);
  if (!rc) rc = frame_separate(model, list, row, t.s2, p, t.b, true);
  if (rc) return frame_fail(model, save, rc);
  // From here on var < 0 is the test for a constant, in domain_step and two_operand_eval alike.
  if (t.a.isconst) t.a.var = -1;
  if (t.b.isconst) t.b.var = -1;
  if (t.a.isconst && t.b.isconst) {
    stack.mark[static_cast<size_t>(*top)] = 0;
    return 0;
  }
  const Operand *ops[2] = {&t.a, &t.b};
  for (int k = 0; k < 2; ++k) {
    t.lo[k] = ops[k]->isconst ? ops[k]->value : ops[k]->lo;
    t.hi[k] = ops[k]->isconst ? ops[k]->value : ops[k]->hi;
    t.c[k] = ops[k]->value;
  }
  Result res;
  // A nonzero return is a number operand that stands for the whole occurrence; 0 means no shortcut
  // applies.
  if (const int num = rules.shortcut(t)) {
    res.num = num;
  } else {
    // The range itself is dropped; the call only turns a failed evaluation into an error.
    if (rules.strict_range) {
      double v = 0, l = 0, u = 0;
      if ((rc = frame_range(model, list, t.s1, p + 1, &v, &l, &u))) return frame_fail(model, save, rc);
    }
    if ((rc = frame_result(model, list, row, t.s1, p, res))) return frame_fail(model, save, rc);
  }
  if (res.var >= 0) {
    t.w = res.var;
    if (level == kLevelDefine) {
      if (!res.found) rc = frame_define(model, list, t.s1, p + 1, res.var);
    } else {
      bool stop = false;
      // Runs even at the bounds-only level; a domain row written here takes the place of the
      // envelope rows.
      rc = domain_step(model, t, rules, &stop);
      const int reduced = reduced_level(level);
      if (!rc && !stop && reduced != kLevelBoundsOnly && reduced != 4) rc = rules.rows(model, t);
    }
    if (rc) return frame_fail(model, save, rc);
  }
  // Must come last, because the steps above still read the occurrence's code from s1 to p.
  frame_replace(model, list, row, t.s1, p, res, stack, *top);
  (void)list_of;
  return 0;
}
