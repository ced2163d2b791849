// Helpers shared by the linearization rewrites: model settings, ranges of a
// code stretch over the box, single-variable and single-number tests,
// coefficient operands that fall back to big-M, a row writer that pushes
// terms in order and joins them, span replacement and the restore of the
// store's counts when a rewrite fails.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"

#include "global/linearize/linearize.h"
#include "model/model_access.h"

// Supplies the pieces a rewrite is assembled from. A rewrite takes an LnzMark first, gets the
// bounds of its operands from lnz_range, adds variables and numbers, writes its rows through
// LnzRow, and finally puts the result over the operator's own code with one of the lnz_replace
// functions. Errors travel as nonzero return codes, and LnzMark::fail winds the counts back before
// such a code is passed on.
double lnz_bigm(const Instruction &st) { return st.reserved[0]; }
double lnz_delta_mip(const Instruction &st) { return st.reserved[1]; }

double lnz_dparam(ZQmodel *m, int id, double fallback) {
  double v = fallback;
  // A failed read discards whatever the getter left in v.
  if (model_get_dou_param(m, id, &v)) v = fallback;
  return v;
}

int lnz_iparam(ZQmodel *m, int id, int fallback) {
  int v = fallback;
  if (model_get_int_param(m, id, &v)) v = fallback;
  return v;
}

int lnz_decide_delta(LnzRun &r, int *operand, double *value) {
  if (lnz_iparam(r.model, ZQ_IPARAM_NLP_LINEARZ_WB_CONSISTENT, 0) != 0) {
    *value = kConsistentDelta;
    // The value serves the range tests and the operand goes into the rows, so both must stand for
    // the same constant. On this path it is an entry of the number table; otherwise the rows carry
    // kOpDelta.
    return AddNumber(r.st->nums, operand, kConsistentDelta);
  }
  *operand = kOpDelta;
  *value = lnz_delta_mip(*r.st);
  return 0;
}

int lnz_range(LnzRun &r, int kind, int first, int end, double *lo, double *hi) {
  VariableTable &v = r.st->vars;
  return exec_instruct(r.model, 3, kind, -1, 0, first, end, v.start.data(), v.lb.data(),
                       v.ub.data(), nullptr, nullptr, lo, hi, false);
}

// Erased words are 0. An empty stretch counts as erased, which lets a push with nothing behind it
// pass.
static bool erased_from(const Equation &l, int first, int end) {
  for (int k = first; k < end; ++k)
    if (l.code[static_cast<size_t>(k)] != 0) return false;
  return true;
}

// Returns the variable's index, or -1. The words EP_PUSH_VAR, 7, 0, 0 give 7, because a replaced
// expression keeps erased words behind its push.
int lnz_single_var(const Equation &l, int first, int end) {
  if (end - first < 2 || l.code[static_cast<size_t>(first)] != EP_PUSH_VAR) return -1;
  return erased_from(l, first + 2, end) ? l.code[static_cast<size_t>(first) + 1] : -1;
}

bool lnz_single_num(const Equation &l, int first, int end, int *operand) {
  if (end - first < 2 || l.code[static_cast<size_t>(first)] != EP_PUSH_NUM) return false;
  if (!erased_from(l, first + 2, end)) return false;
  *operand = l.code[static_cast<size_t>(first) + 1];
  return true;
}

bool lnz_has_opcode(const Equation &l, int first, int end, int opcode) {
  for (int k = first; k < end;) {
    const int w = l.code[static_cast<size_t>(k)];
    if (w == opcode) return true;
    // Steps by whole instructions, so that an operand word that happens to equal the opcode is not
    // taken for it.
    k += w == 0 ? 1 : argument_count(l.code.data(), k);
  }
  return false;
}

bool lnz_is_integer(double v, double tol, double bound) {
  if (!std::isfinite(v) || std::fabs(v) > bound) return false;
  return std::fabs(v - std::round(v)) <= tol;
}

void lnz_value_hull(const LnzRun &r, const double *v, const int *b, int n, double slo, double shi,
                    double *lo, double *hi) {
  double l = kLnzInf, h = -kLnzInf;
  for (int k = 0; k < n; ++k) {
    // An excluded combination has an upper bound of 0 on its binary and must not widen the range.
    // With values 2 and -3 and a factor in [0, 4], the products [0, 8] and [-12, 0] give [-12, 8].
    if (std::fabs(v[k]) >= kValueLimit || r.st->vars.ub[static_cast<size_t>(b[k])] <= 0) continue;
    double a = 0, c = 0;
    IntervalMultiply(&a, &c, v[k], v[k], slo, shi);
    l = std::min(l, a), h = std::max(h, c);
  }
  // If l is still above h, no entry was usable, and the result is the widest range instead of an
  // empty one.
  if (l > h) l = -kLnzInf, h = kLnzInf;
  *lo = std::max(l, -kLnzInf), *hi = std::min(h, kLnzInf);
}

int lnz_num(LnzRun &r, double value, int *operand) {
  return AddNumber(r.st->nums, operand, value);
}

int lnz_coef(LnzRun &r, bool ok, double value, int *operand) {
  if (!ok) return *operand = kOpBigM, 0;
  return lnz_num(r, value, operand);
}

int lnz_var(LnzRun &r, char type, double lo, double hi, int *index) {
  return AddVariable(r.st->vars, type, index, lo, hi);
}

// ---- row writer ------------------------------------------------------------------

void LnzRow::put(int opcode, int operand) {
  // The first error sticks in rc_ and turns later pushes into no-ops, so a chain of calls needs
  // one check, at close.
  if (!rc_) rc_ = PushInstruction(con_, opcode, operand);
}

void LnzRow::joined(int sign) {
  // Rows are postfix: the first term has nothing on its left and can only be negated, while later
  // ones are joined to the running sum. v(3).v(4, -1) becomes push 3, push 4, minus.
  if (terms_++ == 0) {
    if (sign < 0) put(EP_NEGATE, 0);
    return;
  }
  put(sign < 0 ? EP_MINUS : EP_PLUS, 0);
}

LnzRow &LnzRow::v(int var, int sign) {
  put(EP_PUSH_VAR, var);
  return joined(sign), *this;
}

LnzRow &LnzRow::cv(int coef_op, int var, int sign) {
  put(EP_PUSH_NUM, coef_op);
  put(EP_PUSH_VAR, var);
  put(EP_MULTIPLY, 0);
  return joined(sign), *this;
}

LnzRow &LnzRow::n(int op, int sign) {
  put(EP_PUSH_NUM, op);
  return joined(sign), *this;
}

LnzRow &LnzRow::code(int kind, int first, int end, int sign) {
  if (!rc_) rc_ = PushExpression(lnz_list(*r_.st, kind), con_, first, end);
  return joined(sign), *this;
}

LnzRow &LnzRow::raw(int word) {
  if (!rc_) rc_ = PushInstKode(con_, word);
  return *this;
}

// Pushes without joining. The caller must end such a term itself, as in
// fresh(c).pv(b).raw(EP_MULTIPLY).join(-1), or the row keeps an extra operand.
LnzRow &LnzRow::pv(int var) { return put(EP_PUSH_VAR, var), *this; }
LnzRow &LnzRow::pn(int op) { return put(EP_PUSH_NUM, op), *this; }

LnzRow &LnzRow::pc(int kind, int first, int end) {
  if (!rc_) rc_ = PushExpression(lnz_list(*r_.st, kind), con_, first, end);
  return *this;
}

LnzRow &LnzRow::fresh(double value) {
  if (!rc_) rc_ = PushNumber(con_, r_.st->nums, value);
  return *this;
}

LnzRow &LnzRow::join(int sign) { return joined(sign), *this; }

int LnzRow::close(char type) {
  if (!rc_) rc_ = AddConstraint(con_, type);
  return rc_;
}

// ---- replacement and restore -------------------------------------------------------

void lnz_replace_var(Equation &l, int first, int op_pos, int var) {
  l.code[static_cast<size_t>(first)] = EP_PUSH_VAR;
  l.code[static_cast<size_t>(first) + 1] = var;
  // The end is exclusive, so op_pos + 1 takes in the operator word. With the operands starting at
  // 10 and the operator at 14, words 10 and 11 hold the push and 12 to 14 are erased.
  EraseExpression(l, first + 2, op_pos + 1);
}

void lnz_replace_num(Equation &l, int first, int op_pos, int operand) {
  l.code[static_cast<size_t>(first)] = EP_PUSH_NUM;
  l.code[static_cast<size_t>(first) + 1] = operand;
  EraseExpression(l, first + 2, op_pos + 1);
}

void lnz_replace_word(Equation &l, int first, int op_pos, int word) {
  l.code[static_cast<size_t>(first)] = word;
  // Constants such as EP_TRUE take a single word, so erasing starts one word earlier than after a
  // push.
  EraseExpression(l, first + 1, op_pos + 1);
}

// Must be constructed before the rewrite adds its first variable or row, since fail returns to the
// counts taken here.
LnzMark::LnzMark(LnzRun &run, int k)
    : r(run), kind(k), nvars(run.st->vars.count), nadded(run.st->vars.nadded),
      nint(run.st->vars.nint), nrows(run.st->con.nrows) {}

int LnzMark::fail(int rc) {
  VariableTable &v = r.st->vars;
  v.count = nvars, v.nadded = nadded, v.nint = nint;
  // New rows go to the constraint list whichever list holds the operator.
  Equation &l = r.st->con;
  if (l.nrows > nrows) {
    // Uses the old nrows, so it has to come before the assignment below. Going from 7 rows back to
    // 5 lowers rows_added by 2 and cuts the code at start[5], where the first dropped row began.
    l.rows_added -= l.nrows - nrows;
    l.nrows = nrows;
    l.code_len = l.start[static_cast<size_t>(nrows)];
  }
  return rc;
}
