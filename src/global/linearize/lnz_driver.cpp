// The linearization driver: packs the loaded lists, multiplies out products
// of sums with binary factors, walks every nonlinear
// row once while simulating its operand stack (each entry remembers where
// its code starts and whether it depends on a variable), and hands each
// operator that has a mixed-integer form to its rewrite. Rows whose
// rewrites appended constraint rows are recorded in the load record that
// ZQgetLnzInfo reports; the lists are compacted at the end.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "global/linearize/linearize.h"
#include "instruct/load_state.h"

namespace {

// Runs each row's postfix code through a simulated operand stack and calls a rewrite wherever an
// operator, its operands' marks and the level allow one. The model entry point prepares the lists,
// then linearize_lists walks the objective rows and after them the constraint rows, with walk_op
// handling one instruction at a time. Rewrites edit the row in place and append new rows to the
// constraint list, so the walk works with positions in the code and passes over words that have
// become 0. The stack must stay in step with the code: some rewrites drop their operands' entries
// themselves, others leave that to walk_op.
constexpr int kStackStart = 100;  // initial entries of the operand stack

// Room for one more entry, doubling both arrays.
void stack_room(LnzStack &s) {
  // Grows one entry early: with 100 entries the arrays double once top reaches 98. The lower limit
  // of kStackStart covers arrays that are still empty.
  if (s.top + 2 >= static_cast<int>(s.start.size())) {
    const size_t n = std::max<size_t>(kStackStart, 2 * s.start.size());
    s.start.resize(n, 0), s.mark.resize(n, 0);
  }
}

void push_entry(LnzStack &s, int pos, int mark) {
  stack_room(s);
  ++s.top;
  s.start[static_cast<size_t>(s.top)] = pos;
  s.mark[static_cast<size_t>(s.top)] = mark;
}

// Pops k operands into one whose mark is the sum of theirs.
int pop_combine(LnzStack &s, int k) {
  // top is the index of the last entry and -1 when the stack is empty, so the depth is top + 1.
  if (k < 1 || s.top + 1 < k) return ZQERR_INSTRUCTION_SYNTAX;
  int sum = 0;
  for (int i = 0; i < k; ++i) sum += s.mark[static_cast<size_t>(s.top - i)];
  s.top -= k - 1;
  // Only the mark is written; the start left in this slot is the first operand's, which is where
  // the combined expression begins. Marks 1, 0, 1 with k = 3 give one entry marked 2.
  s.mark[static_cast<size_t>(s.top)] = sum;
  return 0;
}

// Removes k - 1 entries keeping the first operand's mark.
int pop_keep(LnzStack &s, int k) {
  if (s.top + 1 < k) return ZQERR_INSTRUCTION_SYNTAX;
  s.top -= k - 1;
  return 0;
}

bool needs(const LnzStack &s, int k) { return s.top + 1 >= k; }

int top_mark(const LnzStack &s, int depth = 0) {
  return s.mark[static_cast<size_t>(s.top - depth)];
}
void set_top_mark(LnzStack &s, int m) { s.mark[static_cast<size_t>(s.top)] = m; }

// Functions that DoUnaryOperatorMagic_int can tabulate over an integer operand. EP_ABS, EP_SQRT
// and EP_SQR have cases of their own in walk_op and never get as far as this test.
bool is_unary_int_func(int op) {
  switch (op) {
    case EP_LOG: case EP_LN: case EP_SIN: case EP_COS: case EP_TAN: case EP_ATAN:
    case EP_ASIN: case EP_ACOS: case EP_EXP: case EP_SINH: case EP_COSH: case EP_TANH:
    case EP_ASINH: case EP_ACOSH: case EP_ATANH: case EP_LOGX: case EP_LNX: return true;
    default: return false;
  }
}

// Operands of a counted operator from its count word.
int counted_pops(const Equation &l, int pc) {
  // A count word of 3 means 6 operands for EP_LOGSUMAEXP, 3 + 9 = 12 for EP_QUADPROD and 7 for
  // EP_SUMIF. EP_SUMPROD multiplies two words, so 2 and 3 give 6.
  const int op = l.code[static_cast<size_t>(pc)];
  const int w = l.code[static_cast<size_t>(pc) + 1];
  switch (op) {
    case EP_LOGSUMAEXP: return 2 * w;
    case EP_QUADPROD: return w + w * w;
    case EP_SUMIF: return 2 * w + 1;
    case EP_VLOOKUP: return 2 * w + 1;
    case EP_SUMPROD: return w * l.code[static_cast<size_t>(pc) + 2];
    default: return w;
  }
}

struct Walk {
  LnzRun &r;
  int kind, row, level;
  LnzStack &s;
};

// AND, OR and their vector forms.
int walk_and_or(Walk &w, Equation &l, int pc, int op, int n) {
  if (w.level != 2) return pop_keep(w.s, n);
  if (n < 1 || !needs(w.s, n)) return ZQERR_INSTRUCTION_SYNTAX;
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += top_mark(w.s, i);
  // No operand depends on a variable, so the operator stays in the code and only the stack
  // shrinks.
  if (sum == 0) return w.s.top -= n - 1, set_top_mark(w.s, 0), 0;
  // The loop below hands over operator positions only, so the count word behind the opcode is
  // erased here and added to the erased total.
  if (op == EP_VAND || op == EP_VOR) l.code[static_cast<size_t>(pc) + 1] = 0, ++l.erased;
  if (n == 1) return set_top_mark(w.s, 1), 0;
  const int is_and = op == EP_AND || op == EP_VAND;
  int at = pc;
  for (int k = 0; k < n - 1; ++k) {
    // Has to be read before the call changes the stack. The fold runs from the right: with
    // operands A, B, C at 10, 12, 14 and the operator at 16, the first call joins B and C at 16,
    // and the second joins A with that result at 14, the old start of C. It relies on each call
    // removing one stack entry.
    const int right_start = w.s.start[static_cast<size_t>(w.s.top)];
    if (int rc = DoAndOrMagic(w.r, w.kind, at, w.s, is_and)) return rc;
    at = right_start;
  }
  return set_top_mark(w.s, 1), 0;
}

// Evaluates an IF's constant condition and keeps the chosen branch's mark.
int walk_const_if(Walk &w, int pc) {
  (void)pc;
  // The condition's code runs from its own start to the start of the first branch. It holds no
  // variable, so the start point passed below does not influence the value.
  const int cs = w.s.start[static_cast<size_t>(w.s.top - 2)];
  const int as = w.s.start[static_cast<size_t>(w.s.top - 1)];
  double v = 0;
  VariableTable &vars = w.r.st->vars;
  if (int rc = exec_instruct(w.r.model, 1, w.kind, -1, 0, cs, as, vars.start.data(), nullptr,
                             nullptr, &v, nullptr, nullptr, nullptr, false))
    return rc;
  // Only the stack changes; the IF stays in the code. If the condition is nonzero and the branches
  // are marked 0 and 1, the result is marked 0 and later operators treat it as a constant.
  const int m = v != 0 ? top_mark(w.s, 1) : top_mark(w.s, 0);
  w.s.top -= 2;
  return set_top_mark(w.s, m), 0;
}

// A rewrite of one operand that leaves its result marked 1.
template <typename F>
int unary_rewrite(Walk &w, int level_needed, F &&rewrite) {
  if (!needs(w.s, 1)) return ZQERR_INSTRUCTION_SYNTAX;
  // The operator is left as it stands and its operand's mark carries over unchanged.
  if (w.level < level_needed || top_mark(w.s) == 0) return 0;
  if (int rc = rewrite()) return rc;
  return set_top_mark(w.s, 1), 0;
}

// On return *pcp must be at the last word of the instruction, because the calling loop adds one. A
// case with operand or count words therefore advances it past them.
int walk_op(Walk &w, int *pcp) {
  Instruction &st = *w.r.st;
  Equation &l = lnz_list(st, w.kind);
  const int pc = *pcp;
  const int op = l.code[static_cast<size_t>(pc)];
  LnzStack &s = w.s;
  switch (op) {
    case 0: return 0;
    case EP_PI: case EP_FALSE: case EP_TRUE: push_entry(s, pc, 0); return 0;
    case EP_PUSH_NUM: case EP_PUSH_STR: case EP_PUSH_SPAR:
      push_entry(s, pc, 0), ++*pcp; return 0;
    case EP_PUSH_VAR: push_entry(s, pc, 1), ++*pcp; return 0;
    case EP_MULTIPLY:
      if (!needs(s, 2)) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.kind == 1)
        if (int rc = DoZRPMagic(w.r, w.row, pc, s)) return rc;
      DoPDTRearrange(w.r, w.kind, pc, s);
      if (int rc = DoPDTMagic(w.r, w.kind, pc, s)) return rc;
      // The two entries must still be on the stack here, as the steps above need their starts.
      return pop_combine(s, 2);
    case EP_DIVIDE: case EP_POWER: case EP_MOD: {
      if (!needs(s, 2)) return ZQERR_INSTRUCTION_SYNTAX;
      int rc = op == EP_DIVIDE ? DoDivideMagic_int(w.r, w.kind, pc, s)
               : op == EP_POWER ? DoPOWMagic(w.r, w.kind, pc, s)
                                : DoMODMagic(w.r, w.kind, pc, s);
      // DoDivideMagic_int does not touch the stack, even when it rewrites the quotient, so the two
      // operands are combined here.
      return rc ? rc : pop_combine(s, 2);
    }
    case EP_SQRT: case EP_SQR: {
      if (!needs(s, 1)) return ZQERR_INSTRUCTION_SYNTAX;
      const int o = s.start[static_cast<size_t>(s.top)];
      // 0 and 1 are their own square and square root, so on a binary the operator can simply go. A
      // distance of 2 means the operand is exactly one push; other integer types do not qualify,
      // since 2 would become 4.
      if (pc - o == 2 && l.code[static_cast<size_t>(o)] == EP_PUSH_VAR &&
          st.vars.types[static_cast<size_t>(l.code[static_cast<size_t>(o) + 1])] == 'B')
        l.code[static_cast<size_t>(pc)] = 0, ++l.erased;
      return 0;
    }
    case EP_ABS:
      return unary_rewrite(w, 1, [&] { return DoABSMagic(w.r, w.kind, pc, s); });
    case EP_NOT:
      return unary_rewrite(w, 2, [&] { return DoNotMagic(w.r, w.kind, pc, s); });
    case EP_SIGN:
      return unary_rewrite(w, 2, [&] { return DoSignMagic(w.r, w.kind, pc, s); });
    case EP_FLOOR:
      return unary_rewrite(w, 2, [&] { return DoFloorMagic(w.r, w.kind, pc, s); });
    case EP_INT:
      return unary_rewrite(w, 2, [&] { return DoIntMagic(w.r, w.kind, pc, s); });
    case EP_MIN: case EP_MAX: {
      const int n = l.code[static_cast<size_t>(pc) + 1];
      // Used to check the count and to add up the marks, which end up in the first operand's
      // entry.
      if (int rc = pop_combine(s, n)) return rc;
      ++*pcp;
      if (top_mark(s) == 0) return 0;
      // Raising top brings back the entries, which the pop left in the arrays, because the rewrite
      // needs every operand's start. For n = 3, top goes from 5 to 3 and back to 5; the rewrite
      // has to drop the extra entries itself, as nothing pops them afterwards.
      s.top += n - 1;
      if (int rc = DoMinMaxMagic(w.r, w.kind, pc, s)) return rc;
      return set_top_mark(s, 1), 0;
    }
    case EP_EQUAL: case EP_NOT_EQUAL:
      if (!needs(s, 2)) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level != 2 || (top_mark(s) == 0 && top_mark(s, 1) == 0)) return pop_keep(s, 2);
      if (int rc = DoEqualMagic(w.r, w.kind, pc, s)) return rc;
      // DoEqualMagic has already lowered top, so this marks the result and not the right operand.
      return set_top_mark(s, 1), 0;
    case EP_LTOREQ: case EP_GTOREQ: case EP_LTHAN: case EP_GTHAN:
      if (!needs(s, 2)) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level != 2 || (top_mark(s) == 0 && top_mark(s, 1) == 0)) return pop_keep(s, 2);
      // Gets pcp itself because an IF shape moves the walk back: after an ABS rewrite it resumes
      // at the start of the left operand, after MIN or MAX at the new operator. The row's end
      // limits how far the rewrite looks ahead for the IF.
      return DoInequalityMagic(w.r, w.kind, pcp, l.end[static_cast<size_t>(w.row)], s);
    case EP_AND: case EP_OR: return walk_and_or(w, l, pc, op, 2);
    case EP_VAND: case EP_VOR: {
      // Read before walk_and_or, which may set the count word to 0.
      const int n = l.code[static_cast<size_t>(pc) + 1];
      const int rc = walk_and_or(w, l, pc, op, n);
      ++*pcp;
      return rc;
    }
    case EP_IF:
      if (!needs(s, 3)) return ZQERR_INSTRUCTION_SYNTAX;
      if (w.level != 2) return pop_keep(s, 3);
      // Depth 2 is the condition, depth 1 the branch taken when it is nonzero, and depth 0 the
      // other branch.
      if (top_mark(s, 2) == 0) return walk_const_if(w, pc);
      if (int rc = DoIfMagic(w.r, w.kind, pc, s)) return rc;
      return set_top_mark(s, 1), 0;
    case EP_USRCOD: ++*pcp; return 0;
    case EP_LSQ: case EP_POSD: case EP_SETS: case EP_CARD: case EP_ALLDIFF:
      // These instructions neither push nor pop; they only replace the mark of the top entry, if
      // there is one.
      if (s.top >= 0) set_top_mark(s, op == EP_LSQ ? 2 : 0);
      *pcp += argument_count(l.code.data(), pc) - 1;
      return 0;
    default: break;
  }
  if (is_unary_int_func(op)) {
    if (!needs(s, 1)) return ZQERR_INSTRUCTION_SYNTAX;
    // If the operand cannot be enumerated, the rewrite returns 0 and the function stays in the
    // code. The stack is the same in both cases.
    return top_mark(s) ? DoUnaryOperatorMagic_int(w.r, w.kind, pc, op, s) : 0;
  }
  // From here on operators have no rewrite and only move the stack. An opcode that is not accepted
  // stops the walk, since its effect on the stack would be unknown.
  if (op < 1001 || op > 1190 || op == EP_VPUSH_NUM || op == EP_VPUSH_VAR ||
      op == EP_VPUSH_STR || op == 1099)
    return ZQERR_INSTRUCTION_SYNTAX;
  const int a = opcode_arity(op);
  if (a == 1) return needs(s, 1) ? 0 : ZQERR_INSTRUCTION_SYNTAX;
  if (a >= 2) return pop_combine(s, a);
  if (a == -1 || op == EP_SUMPROD || op == EP_VLOOKUP || op == EP_SUMIF || op == EP_QUADPROD) {
    const int n = counted_pops(l, pc);
    *pcp += argument_count(l.code.data(), pc) - 1;
    return n < 1 ? ZQERR_INSTRUCTION_SYNTAX : pop_combine(s, n);
  }
  return ZQERR_INSTRUCTION_SYNTAX;
}

}  // namespace

int ZQLinearizeEquation(LnzRun &r, int kind, int row, LnzStack &s, int level) {
  Equation &l = lnz_list(*r.st, kind);
  // Positions are indexes, not pointers: when a constraint row is walked, its rewrites append to
  // the same list and may reallocate the code.
  const int first = l.start[static_cast<size_t>(row)], end = l.end[static_cast<size_t>(row)];
  if (end <= first) return 0;
  // The arrays are reused from row to row; resetting top is enough, as each push overwrites its
  // slot.
  s.top = -1;
  Walk w{r, kind, row, level == 2 ? 2 : 1, s};
  for (int pc = first; pc < end; ++pc)
    if (int rc = walk_op(w, &pc)) return rc;
  // A complete postfix row leaves exactly one value. Anything else means that the code or a
  // rewrite lost track of its operands.
  return s.top == 0 ? 0 : ZQERR_INSTRUCTION_SYNTAX;
}

namespace {

// Appends a row to one of the load record's lists, growing it as needed.
int record_row(int **list, int *count, int row) {
  // Kept in a separate pointer so that on failure the record still owns its old list.
  int *grown = static_cast<int *>(std::realloc(*list, sizeof(int) * (*count + 1)));
  if (!grown) return ZQERR_OUT_OF_MEMORY;
  *list = grown;
  (*list)[(*count)++] = row;
  return 0;
}

// Drops the erased words of a list, instruction by instruction.
void compact_list(Equation &l) {
  int out = 0;
  for (int row = 0; row < l.nrows; ++row) {
    const int b = l.start[static_cast<size_t>(row)], e = l.end[static_cast<size_t>(row)];
    const int nb = out;
    for (int k = b; k < e;) {
      const int word = l.code[static_cast<size_t>(k)];
      // A 0 means an erased word only where an instruction would begin. Operands are copied
      // together with their opcode, so in EP_PUSH_VAR, 0, 0, EP_NEGATE the first 0 is variable 0
      // and stays, while the second is dropped.
      if (word == 0) { ++k; continue; }
      const int n = std::min(argument_count(l.code.data(), k), e - k);
      // Copying within the same vector works because out never runs ahead of k.
      for (int i = 0; i < n; ++i) l.code[static_cast<size_t>(out++)] = l.code[static_cast<size_t>(k + i)];
      k += n;
    }
    l.start[static_cast<size_t>(row)] = nb, l.end[static_cast<size_t>(row)] = out;
    l.len[static_cast<size_t>(row)] = out - nb;
  }
  // The entry after the last row marks the end of the code; LnzMark::fail reads it to cut off
  // appended rows.
  l.start[static_cast<size_t>(l.nrows)] = out;
  l.code_len = out, l.erased = 0;
  l.code.resize(static_cast<size_t>(std::max(out, 1)));
  l.code.shrink_to_fit();
  l.code_cap = static_cast<int>(l.code.size());
}

int linearize_lists(LnzRun &r, int level, instr_load_state *ls) {
  Instruction &st = *r.st;
  LnzStack s;
  s.start.assign(kStackStart, 0), s.mark.assign(kStackStart, 0);
  bool obj_rec = false, con_rec = false;
  for (int row = 0; row < st.obj.nrows; ++row) {
    if (st.obj.cls[static_cast<size_t>(row)] == 0) continue;
    // Counts constraint rows although an objective row is walked, since that is where its new rows
    // go.
    const int before = st.con.nrows;
    if (int rc = ZQLinearizeEquation(r, 0, row, s, level)) return rc;
    if (st.con.nrows > before) {
      obj_rec = true;
      if (ls)
        if (int rc = record_row(&ls->obj_list, &ls->nobj, row)) return rc;
    }
  }
  // Taken after the objective pass, so rows added there are visited too unless their class is 0.
  // Rows that the constraint pass appends are not walked.
  const int ncon = st.con.nrows;
  for (int row = 0; row < ncon; ++row) {
    if (st.con.cls[static_cast<size_t>(row)] == 0) continue;
    const int before = st.con.nrows;
    if (int rc = ZQLinearizeEquation(r, 1, row, s, level)) return rc;
    if (st.con.nrows > before) {
      con_rec = true;
      if (ls)
        if (int rc = record_row(&ls->con_list, &ls->ncon, row)) return rc;
    }
  }
  // Waits until both passes are over, because compaction moves the rows' code. It depends on the
  // flags and not on ls, which may be null.
  if (obj_rec) compact_list(st.obj);
  if (con_rec) compact_list(st.con);
  return 0;
}

}  // namespace

int lnz_linearize_model(ZQmodel *model, int level) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  // Packing writes a constant row into an empty list, which would give a
  // model without constraints a row it does not have; such a model only has
  // its erased words dropped.
  Instruction &st = *model->instr;
  if (st.obj.nrows > 0 && st.con.nrows > 0) {
    if (int rc = ZQpackInstruct(model, 2)) return rc;
  } else {
    if (st.obj.nrows > 0) compact_list(st.obj);
    if (st.con.nrows > 0) compact_list(st.con);
  }
  if (int rc = lnz_parenthesis_pass(st)) return rc;
  // A fresh run per call, so enumerated expressions share their binaries within one call and not
  // across calls.
  LnzRun r;
  r.model = model, r.st = model->instr;
  instr_load_state *ls = instr_load_state_get(model);
  if (ls) {
    // The record describes the latest call only. Null pointers with zero counts also let
    // record_row start again through realloc.
    std::free(ls->obj_list), std::free(ls->con_list);
    ls->obj_list = nullptr, ls->con_list = nullptr, ls->nobj = 0, ls->ncon = 0;
  }
  try {
    return linearize_lists(r, level, ls);
  } catch (const std::bad_alloc &) {
    // Vectors grow throughout the walk; the exception becomes an error code here and does not
    // leave through the C entry point.
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQlinearizeModel(ZQmodel *model, int level) {
  return lnz_linearize_model(model, level);
}
