// The frame every operator relaxation shares. A member separates each
// operand into a number or a single variable (folding narrow ranges, using a
// plain variable as it stands, else an auxiliary variable found by the
// repeated-code look-up or made with its defining row), gives the operator a
// result variable or number, adds its rows, and writes the result over the
// operator's code in place. The steps live here once; each member in ops/
// adds only its own rows. A failed member sets back the variable block, the
// constraint list (rows and their pending code) and the operator's own code
// words, so no row left behind names a variable that is gone.
#include <algorithm>
#include <cmath>
#include <new>

#include "global/reform/global_rows.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

// Any nonzero list means the constraints. The result is a reference into the model, so writes
// through it change the stored code.
Equation &list_of(Instruction &st, int list) { return list ? st.con : st.obj; }

// Number operands of the exact constants 0, 1 and -1.
constexpr int kNumZero = -8, kNumOne = -6, kNumMinusOne = -7;

}  // namespace

// ---- operand stack ----------------------------------------------------------------
int relax_stack_init(RelaxStack &stack, int capacity) {
  try {
    // The new capacity is recorded only once both arrays have been sized, so running out of memory
    // leaves it at its old value.
    stack.pos.assign(static_cast<size_t>(capacity), 0);
    stack.mark.assign(static_cast<size_t>(capacity), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  stack.capacity = capacity;
  return 0;
}

int relax_stack_reserve(RelaxStack &stack, int top) {
  // Keeps slot top + 1 valid with one to spare: at capacity 8, top 5 passes (7 < 8) and top 6
  // grows the arrays to 16. A call doubles once only, so it relies on top rising a step at a time.
  if (top + 2 < stack.capacity) return 0;
  const int cap = std::max(8, 2 * stack.capacity);
  try {
    stack.pos.resize(static_cast<size_t>(cap), 0);
    stack.mark.resize(static_cast<size_t>(cap), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  stack.capacity = cap;
  return 0;
}

int relax_rows_ready(Equation &list) {
  // The extra entry makes index nrows itself readable even when the list is full. Arrays only grow
  // here, and words already loaded keep their values.
  const size_t n = static_cast<size_t>(std::max(list.row_cap, list.nrows)) + 1;
  try {
    for (auto *v : {&list.start, &list.end, &list.len, &list.cls, &list.flags, &list.marks,
                    &list.props})
      if (v->size() < n) v->resize(n, 0);
    if (list.type.size() < n) list.type.resize(n, 'N');
    if (list.constant.size() < n) list.constant.resize(n, 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// ---- save and rollback ---------------------------------------------------------------
void frame_save(ZQmodel *model, int list, int s, int p, FrameSave &save) {
  // Undo of appended data works by counts: variables and rows a member adds lie past these marks,
  // so setting the counts back drops them. The operator's code is rewritten in place instead, so
  // its words must be copied, position p included.
  Instruction &st = *model->instr;
  save.nvars = st.vars.count, save.nadded = st.vars.nadded, save.nint = st.vars.nint;
  save.nrows = st.con.nrows, save.rows_added = st.con.rows_added, save.code_len = st.con.code_len;
  save.list = list, save.start = s;
  const Equation &eq = list_of(st, list);
  save.words.assign(eq.code.begin() + s, eq.code.begin() + p + 1);
}

int frame_fail(ZQmodel *model, const FrameSave &save, int rc) {
  Instruction &st = *model->instr;
  st.vars.count = save.nvars, st.vars.nadded = save.nadded, st.vars.nint = save.nint;
  Equation &con = st.con;
  con.nrows = save.nrows, con.rows_added = save.rows_added;
  con.code_len = save.code_len;  // the code of the rows set back goes with them
  Equation &eq = list_of(st, save.list);
  for (size_t k = 0; k < save.words.size(); ++k) {
    int &w = eq.code[static_cast<size_t>(save.start) + k];
    if (w == 0 && save.words[k] != 0) --eq.erased;
    w = save.words[k];
  }
  return rc;
}

// ---- tolerances and ranges -------------------------------------------------------------
FrameTol frame_tol(const ZQmodel *model, int list, int row) {
  FrameTol t;
  // Without a parameter block the defaults written in FrameTol stand.
  if (const GOPPam *g = model->GOPPam_) {
    t.flt = g->gop_flttol, t.box = g->gop_boxtol, t.bndlim = g->gop_bndlim;
    t.subout = g->gop_subout_mode, t.opt_mode = g->gop_opt_mode;
  }
  // An argument folds into a number only when its range is a point to the
  // float tolerance. A range merely narrower than the box tolerance still
  // holds values the number would stand for wrongly: folded at its point
  // value, the relaxed row moves by the function's slope times the width and
  // may cut off the box's best points, so the box's bound could pass the
  // optimum.
  (void)list, (void)row;
  t.fold = t.flt;
  return t;
}

int frame_range(ZQmodel *model, int list, int s, int e, double *value, double *lo, double *hi) {
  VariableTable &v = model->instr->vars;
  // Results gather in locals, so on failure the caller's three outputs stay untouched.
  // frame_result depends on this: it puts in its own wide range and keeps the point value at 0.
  double val = 0, l = 0, h = 0;
  int rc = exec_instruct(model, 3, list, -1, 0, s, e, v.start.data(), v.lb.data(), v.ub.data(),
                         &val, nullptr, &l, &h, false);
  if (rc) {
    // The point may lie where the code is undefined while its range is not.
    rc = exec_instruct(model, -1, list, -1, 0, s, e, nullptr, v.lb.data(), v.ub.data(), nullptr,
                       nullptr, &l, &h, false);
    if (rc) return rc;
    // With no value at the current point, the middle of the range stands in: [1, 3] gives 2.
    val = 0.5 * (l + h);
  }
  ZQconfineINF(&l), ZQconfineINF(&h), ZQconfineINF(&val);
  *value = val, *lo = l, *hi = h;
  return 0;
}

double fold_value(double value, double lo, double hi) {
  // An end that is exactly 0 or 1 wins over the point value, so [0, 1e-12] at 5e-13 folds to a
  // true 0. Otherwise the point value is used if it lies in the range, and the midpoint if not.
  if (lo == 0) return 0;
  if (lo == 1) return 1;
  if (hi == 0) return 0;
  if (lo <= value && value <= hi) return value;
  return 0.5 * (lo + hi);
}

bool frame_fixed(const FrameTol &tol, double lo, double hi) {
  // The gap is relative for values above the tolerance, so with 1e-10 the range [2, 2 + 1e-11]
  // counts as a point and [2, 2.001] does not.
  const double g = relax_calc_gap(2, hi, lo, tol.flt);
  return g <= tol.flt || (tol.subout != 0 && g < tol.fold);
}

bool single_instruction(const Equation &eq, int s, int e) {
  // A push takes two words, opcode and operand, and erased words read 0; a variable push followed
  // by three zeros is still single. The opcode itself is not looked at, so callers test it
  // separately.
  for (int q = s + 2; q < e; ++q)
    if (eq.code[static_cast<size_t>(q)] != 0) return false;
  return true;
}

// ---- rewriting helpers -------------------------------------------------------------------
int frame_fold(ZQmodel *model, int list, int s, int e, double c) {
  Instruction &st = *model->instr;
  Equation &eq = list_of(st, list);
  // A push needs two words, so a shorter span is left as it is.
  if (e - s <= 1) return 0;
  // A lone number keeps its own operand, which saves a second entry in the number table.
  if (eq.code[static_cast<size_t>(s)] == EP_PUSH_NUM && single_instruction(eq, s, e)) return 0;
  int n = 0;
  // The number is added before any code word changes, so a failure here leaves the operand intact.
  if (int rc = AddNumber(st.nums, &n, c)) return rc;
  eq.code[static_cast<size_t>(s)] = EP_PUSH_NUM, eq.code[static_cast<size_t>(s) + 1] = n;
  EraseExpression(eq, s + 2, e);
  return 0;
}

void frame_set_type(VariableTable &vars, int j, char type) {
  char &t = vars.types[static_cast<size_t>(j)];
  // The integer count moves only when a type crosses between continuous and integer; a change from
  // one integer type to another leaves it alone. find_intvar_lncons gives up early on this count,
  // so types should be changed through here.
  if (int_type_ok(t) && !int_type_ok(type)) --vars.nint;
  if (!int_type_ok(t) && int_type_ok(type)) ++vars.nint;
  t = type;
}

void frame_int_result(ZQmodel *model, int arg, int y) {
  VariableTable &v = model->instr->vars;
  // A negative index stands for a number, which has no type to set. Only the argument's type is
  // checked, so the caller must know that the operator maps integers to integers.
  if (arg < 0 || y < 0 || !int_type_ok(v.types[static_cast<size_t>(arg)])) return;
  if (int_type_ok(v.types[static_cast<size_t>(y)])) return;
  // An integer-valued result: its interval bounds, rounded outward by the
  // interval kernels, come back to the integers they stand for.
  double &lo = v.lb[static_cast<size_t>(y)], &up = v.ub[static_cast<size_t>(y)];
  // The 1e-9 slack keeps rounding noise from moving a bound a whole unit: a lower bound of
  // 3.0000000001 becomes 3, not 4, while 2.5 still becomes 3. From 1e15 up the slack is below the
  // spacing of doubles, and bounds that large, infinite ones included, stay as they are.
  if (std::fabs(lo) < 1e15) lo = std::ceil(lo - 1e-9);
  if (std::fabs(up) < 1e15) up = std::floor(up + 1e-9);
  // The type is chosen after the rounding, so a range such as [-1e-12, 1 + 1e-12] is recognised as
  // binary.
  frame_set_type(v, y, lo == 0 && up == 1 ? 'B' : 'I');
}

int frame_row(ZQmodel *model, const std::vector<int> &words, char type) {
  Equation &con = model->instr->con;
  // The words stay pending until AddConstraint closes them into a row. If a push fails midway they
  // are still in the list, so the caller has to return through frame_fail, which sets the code
  // length back.
  for (int w : words)
    if (int rc = PushInstKode(con, w)) return rc;
  return AddConstraint(con, type);
}

int frame_define(ZQmodel *model, int list, int s, int e, int w) {
  Instruction &st = *model->instr;
  // The row reads code - w = 0. The expression is copied from the list as it stands now, so this
  // must run before the same words are overwritten by the push of w.
  if (int rc = PushExpression(list_of(st, list), st.con, s, e)) return rc;
  if (int rc = PushInstruction(st.con, EP_PUSH_VAR, w)) return rc;
  if (int rc = PushInstruction(st.con, EP_MINUS, 0)) return rc;
  return AddConstraint(st.con, 'E');
}

// ---- operand separation ------------------------------------------------------------------
int frame_separate(ZQmodel *model, int list, int row, int s, int e, Operand &out, bool int_test) {
  Instruction &st = *model->instr;
  const FrameTol tol = frame_tol(model, list, row);
  const bool single = single_instruction(list_of(st, list), s, e);
  double v = 0, lo = 0, hi = 0;
  if (int rc = frame_range(model, list, s, e, &v, &lo, &hi)) return rc;
  out = Operand{};
  out.lo = lo, out.hi = hi;
  // The fold test comes first, so even a plain variable whose bounds have met becomes a number and
  // gets no auxiliary variable.
  if (frame_fixed(tol, lo, hi)) {
    out.isconst = 1, out.value = fold_value(v, lo, hi);
    return frame_fold(model, list, s, e, out.value);
  }
  Equation &eq = list_of(st, list);
  // A lone variable needs no row. Its own bounds are reported, and a point value outside them is
  // replaced by their midpoint.
  if (single && eq.code[static_cast<size_t>(s)] == EP_PUSH_VAR && hi > lo) {
    const int x = eq.code[static_cast<size_t>(s) + 1];
    out.var = x, out.lo = st.vars.lb[static_cast<size_t>(x)], out.hi = st.vars.ub[static_cast<size_t>(x)];
    out.value = (out.lo <= v && v <= out.hi) ? v : 0.5 * (out.lo + out.hi);
    return 0;
  }
  int x = -1;
  double flo = lo, fhi = hi;
  look_up_rpkod(model, eq, st.con, st.vars, s, e, -1, &x, &flo, &fhi, nullptr);
  if (x < 0) {
    // The operand's range becomes the bounds of the new variable and its point value the start, so
    // the defining row holds at the current point whenever that value could be computed.
    if (int rc = AddVariable(st.vars, 'C', &x, lo, hi)) return rc;
    st.vars.start[static_cast<size_t>(x)] = v;
    if (int rc = frame_define(model, list, s, e, x)) return rc;
  } else {
    out.found = 1, out.lo = flo, out.hi = fhi;
  }
  // out.value stays 0 for a lifted operand; lnInstSep tests this flag before it passes the value
  // on.
  out.lifted = 1;
  // For a new variable the last row is the defining row just added. With the operand 2x + 3 and x
  // integer, the row 2x + 3 - w = 0 shows that w is integer too, and w is retyped.
  if (int_test) {
    int var = -1;
    char type = 'C';
    if (find_intvar_lncons(model, st.con.nrows - 1, &var, &type)) frame_set_type(st.vars, var, type);
  }
  Equation &eq2 = list_of(st, list);
  // The operand may be overwritten only now that frame_define has copied it. It keeps its start
  // and the leftover words are erased in place, so positions held on the stack stay valid.
  eq2.code[static_cast<size_t>(s)] = EP_PUSH_VAR, eq2.code[static_cast<size_t>(s) + 1] = x;
  EraseExpression(eq2, s + 2, e);
  out.var = x;
  return 0;
}

// ---- the result ----------------------------------------------------------------------------
int frame_result(ZQmodel *model, int list, int row, int s, int p, Result &res) {
  Instruction &st = *model->instr;
  const FrameTol tol = frame_tol(model, list, row);
  res = Result{};
  int w = -1, atomic = 0;
  double lo = 0, hi = 0;
  // The look-up runs before any evaluation, so an operator met again over the same separated
  // operands shares one result variable.
  look_up_rpkod(model, list_of(st, list), st.con, st.vars, s, p + 1, -1, &w, &lo, &hi, &atomic);
  if (w >= 0) {
    res.var = w, res.found = 1, res.atomic = atomic, res.lo = lo, res.hi = hi;
    res.value = st.vars.start[static_cast<size_t>(w)];
    return 0;
  }
  double v = 0;
  // A failed evaluation is not an error here: the result gets the range -1e30 to 1e30, and a new
  // variable's start value is left unset by this function.
  bool evaluated = frame_range(model, list, s, p + 1, &v, &lo, &hi) == 0;
  if (!evaluated) lo = -1e30, hi = 1e30;
  res.lo = lo, res.hi = hi, res.value = v;
  // These three values have fixed operands, so no entry is added to the number table.
  if (lo == hi && (lo == 0 || lo == 1 || lo == -1)) {
    res.num = lo == 0 ? kNumZero : lo == 1 ? kNumOne : kNumMinusOne;
    return 0;
  }
  // A result becomes a number at ten times the float tolerance, a little sooner than an operand
  // folds. At 1e-10, [2, 2 + 1e-10] turns into its midpoint.
  if (relax_calc_gap(2, hi, lo, tol.flt) < 10 * tol.flt) {
    res.value = 0.5 * (lo + hi);
    return AddNumber(st.nums, &res.num, res.value);
  }
  if (int rc = AddVariable(st.vars, 'C', &res.var, lo, hi)) return rc;
  if (evaluated) st.vars.start[static_cast<size_t>(res.var)] = v;
  return 0;
}

void frame_replace(ZQmodel *model, int list, int row, int s, int p, const Result &res,
                   RelaxStack &stack, int top) {
  Equation &eq = list_of(*model->instr, list);
  stack.pos[static_cast<size_t>(top)] = s;
  // An atomic answer clears everything from the operator to the end of the row, so no push is
  // written and the entry is marked as free of variables.
  if (res.atomic && row >= 0) {
    EraseExpression(eq, s, eq.end[static_cast<size_t>(row)]);
    stack.mark[static_cast<size_t>(top)] = 0;
    return;
  }
  const bool var = res.var >= 0;
  eq.code[static_cast<size_t>(s)] = var ? EP_PUSH_VAR : EP_PUSH_NUM;
  eq.code[static_cast<size_t>(s) + 1] = var ? res.var : res.num;
  EraseExpression(eq, s + 2, p + 1);
  // The mark steers the operators further out: relax_frame_only passes over operands marked 0
  // without separating them.
  stack.mark[static_cast<size_t>(top)] = var ? 1 : 0;
}

// ---- the frame alone, for operators without a member yet -------------------------------------
int relax_frame_only(ZQmodel *model, int list, int row, int op_at, int p, int k, RelaxStack &stack,
                     int *top, int level) {
  // The operands fill entries first to top: with top 5 and k 3 they are 3, 4 and 5, and the result
  // takes entry 3.
  const int first = *top - k + 1;
  const int s0 = stack.pos[static_cast<size_t>(first)];
  if (level == 0) {
    *top = first, stack.mark[static_cast<size_t>(first)] = 1;
    return 0;
  }
  FrameSave save;
  frame_save(model, list, s0, p, save);
  int variable = 0;
  for (int i = first; i <= *top; ++i) {
    // An operand without variables is left as code, since it needs neither a variable nor a row.
    if (stack.mark[static_cast<size_t>(i)] == 0) continue;
    const int s = stack.pos[static_cast<size_t>(i)];
    // An operand ends where the next one starts, and the last ends at the operator word. These
    // positions hold through the loop because separation never moves code.
    const int e = i < *top ? stack.pos[static_cast<size_t>(i) + 1] : op_at;
    Operand a;
    if (int rc = frame_separate(model, list, row, s, e, a, true)) return frame_fail(model, save, rc);
    if (!a.isconst) ++variable;
  }
  *top = first;
  stack.pos[static_cast<size_t>(first)] = s0;
  // Every operand turned out constant, so the operator stays in the code over numbers and its
  // entry is marked 0; no result variable is made.
  if (variable == 0) {
    stack.mark[static_cast<size_t>(first)] = 0;
    return 0;
  }
  Result res;
  if (int rc = frame_result(model, list, row, s0, p, res)) return frame_fail(model, save, rc);
  // A row is needed only for a new variable: one from the look-up already has its row, and a
  // number needs none. At other levels the new variable is held by its bounds alone. The row must
  // be added before frame_replace overwrites the code it copies.
  if (level == kLevelDefine && res.var >= 0 && !res.found)
    if (int rc = frame_define(model, list, s0, p + 1, res.var)) return frame_fail(model, save, rc);
  frame_replace(model, list, row, s0, p, res, stack, first);
  return 0;
}

// ---- exported pieces of the frame ------------------------------------------------------------
int lnInstSep(ZQmodel *model, int list, int row, int start, int end, int *aux, double *value,
              double *lo, double *hi, int *isconst, int *counter) {
  // Nothing is rolled back here: on failure the code is returned as it is and the outputs stay
  // unwritten, so a caller that must undo needs its own frame_save.
  Operand a;
  if (int rc = frame_separate(model, list, row, start, end, a, true)) return rc;
  *aux = a.var, *lo = a.lo, *hi = a.hi, *isconst = a.isconst;
  if (!a.lifted) *value = a.value;  // an auxiliary operand leaves the value as it was
  if (a.isconst && counter) --*counter;
  return 0;
}

namespace {

// The linear form of a row's postfix code: constant + sum coef_j x_j, or
// nonlinear when an operator other than +, -, negation or a product or
// quotient by a number meets a variable.
struct LinearForm {
  double constant = 0.0;
  std::vector<std::pair<int, double>> terms;
  bool nonlinear = false;
};

void scale(LinearForm &f, double c) {
  f.constant *= c;
  for (auto &t : f.terms) t.second *= c;
}

void add_into(LinearForm &a, const LinearForm &b, double sign) {
  a.constant += sign * b.constant;
  for (const auto &t : b.terms) a.terms.push_back({t.first, sign * t.second});
  a.nonlinear = a.nonlinear || b.nonlinear;
}

bool row_linear_form(const ZQmodel *model, const Equation &eq, int row, LinearForm &out) {
  // The postfix code is run on a stack of linear forms. For x 2 * 3 + the forms are x, then 2,
  // then 2x, then 3, and finally 2x + 3.
  std::vector<LinearForm> stk;
  const Instruction &st = *model->instr;
  for (int q = eq.start[static_cast<size_t>(row)]; q < eq.end[static_cast<size_t>(row)]; ++q) {
    const int op = eq.code[static_cast<size_t>(q)];
    // Erased words are skipped. The operand of a push is consumed along with its opcode, so
    // variable 0 is not mistaken for an erased word.
    if (op == 0) continue;
    if (op == EP_PUSH_NUM) {
      LinearForm f;
      f.constant = nums_numval(st.nums, st.reserved, eq.code[static_cast<size_t>(++q)]);
      stk.push_back(f);
    } else if (op == EP_PUSH_VAR) {
      LinearForm f;
      f.terms.push_back({eq.code[static_cast<size_t>(++q)], 1.0});
      stk.push_back(f);
    } else if (op == EP_NEGATE && !stk.empty()) {
      scale(stk.back(), -1.0);
    } else if ((op == EP_PLUS || op == EP_MINUS || op == EP_MULTIPLY || op == EP_DIVIDE) &&
               stk.size() >= 2) {
      // The right operand is copied because pop_back destroys it; the left one is then updated in
      // place as the result.
      LinearForm b = stk.back();
      stk.pop_back();
      LinearForm &a = stk.back();
      if (op == EP_PLUS || op == EP_MINUS) {
        add_into(a, b, op == EP_PLUS ? 1.0 : -1.0);
      } else if (b.terms.empty() && !b.nonlinear && (op == EP_MULTIPLY || b.constant != 0)) {
        scale(a, op == EP_MULTIPLY ? b.constant : 1.0 / b.constant);
      } else if (op == EP_MULTIPLY && a.terms.empty() && !a.nonlinear) {
        // The factor is saved first, since the next assignment overwrites the form that holds it.
        const double c = a.constant;
        a = b;
        scale(a, c);
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  // A complete expression leaves exactly one form; an empty row leaves none and is refused.
  if (stk.size() != 1) return false;
  out = stk.back();
  return true;
}

}  // namespace

int find_intvar_lncons(ZQmodel *model, int row, int *var, char *type) {
  if (!model || !model->instr) return 0;
  const Instruction &st = *model->instr;
  const Equation &con = st.con;
  if (st.vars.nint < 1 || row < 0 || row >= con.nrows) return 0;
  if (static_cast<int>(con.code.size()) < con.code_len) return 0;  // a linear load keeps no code
  if (con.type[static_cast<size_t>(row)] != 'E') return 0;
  LinearForm f;
  if (!row_linear_form(model, con, row, f) || f.nonlinear) return 0;
  // Integrality is tested exactly, with no tolerance, so a constant of 2.9999999 ends the search.
  if (f.constant != std::floor(f.constant)) return 0;
  int cand = -1;
  for (const auto &[j, c] : f.terms) {
    const char t = st.vars.types[static_cast<size_t>(j)];
    // A factor other than 1 or -1 is accepted only on an integer variable, and must itself be
    // whole: knowing that 2w is an integer does not make w one.
    if (c != 1 && c != -1) {
      if (!int_type_ok(t)) return 0;
      if (c == 0) continue;
      if (c != std::floor(c)) return 0;
      continue;
    }
    if (int_type_ok(t)) continue;
    if (cand >= 0 && cand != j) return 0;
    cand = j;
  }
  // No continuous variable is left to retype. The outputs are written only when 1 is returned, and
  // the retyping itself is left to the caller.
  if (cand < 0) return 0;
  *var = cand;
  const bool binary = st.vars.lb[static_cast<size_t>(cand)] == 0 && st.vars.ub[static_cast<size_t>(cand)] == 1;
  *type = binary ? 'B' : 'I';
  return 1;
}

void ZQaddCONVFFncList(ZQmodel *model, int opcode) {
  relax_state *rs = relax_state_peek(model);
  // Without relaxation state, or with its recording flag off, the call does nothing; an opcode
  // already listed is not added twice.
  if (!rs || !rs->has_convf) return;
  if (std::find(rs->convf.begin(), rs->convf.end(), opcode) != rs->convf.end()) return;
  if (rs->convf.size() >= rs->convf.capacity()) return;  // room for every opcode was reserved
  rs->convf.push_back(opcode);
}

// ---- the one-argument protocol ----------------------------------------------------------------
int frame_one_arg_begin(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int top,
                        int level, OneArg &o) {
  o.s = stack.pos[static_cast<size_t>(top)];
  o.done = false;
  // This path returns before o.save is filled. Its zero counts must not reach frame_fail, which
  // would set the model back to no variables and no rows.
  if (level == kLevelNone) {
    stack.mark[static_cast<size_t>(top)] = 1;
    o.done = true;
    return 0;
  }
  frame_save(model, list, o.s, p, o.save);
  if (int rc = frame_separate(model, list, row, o.s, p, o.a, true))
    return frame_fail(model, o.save, rc);
  // The operator stays in place over the folded number. With done set nothing is left to write,
  // and o.y was never filled, so the caller must not go on to frame_one_arg_finish.
  if (o.a.isconst) {
    stack.mark[static_cast<size_t>(top)] = 0;
    o.done = true;
    return 0;
  }
  if (int rc = frame_result(model, list, row, o.s, p, o.y)) return frame_fail(model, o.save, rc);
  return 0;
}

int frame_one_arg_finish(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int top,
                         int level, OneArg &o) {
  // By now the argument is a single variable x, so the copied code, operator included, gives the
  // row f(x) - y = 0. It has to be added before the replacement below removes that code.
  if (level == kLevelDefine && o.y.var >= 0 && !o.y.found)
    if (int rc = frame_define(model, list, o.s, p + 1, o.y.var)) return frame_fail(model, o.save, rc);
  frame_replace(model, list, row, o.s, p, o.y, stack, top);
  return 0;
}
