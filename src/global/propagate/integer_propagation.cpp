// Integer-type propagation: variables declared continuous that can only
// take integer values are typed 'I' (or 'B'): the one continuous variable
// of an equality with integer data, and auxiliary variables defined by an
// operator whose result is integer when its operands are (or operands that
// must be integer for an integer result). Types are only ever raised.
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/propagate/propagate.h"
#include "instruct/store.h"

namespace {

constexpr int kLen1 = 6, kLen2 = 8, kLen3 = 10;  // row lengths for 1, 2 and 3 operands

struct TypeCtx {
  ZQmodel *m;
  Instruction *st;
  bool raised = false;
};

bool is_int_type(char t) { return t == 'I' || t == 'B'; }
bool whole(double v) { return std::floor(v) == v; }

bool integer_var(const TypeCtx &c, int v) {
  return is_int_type(c.st->vars.types[static_cast<size_t>(v)]);
}

// Raises variable v to type t in the store (and in the model when asked).
void raise(TypeCtx &c, int v, char t, bool in_model) {
  VariableTable &vt = c.st->vars;
  if (is_int_type(vt.types[static_cast<size_t>(v)])) return;
  vt.types[static_cast<size_t>(v)] = t;
  vt.nint += 1;
  if (in_model && c.m->vartype && v < c.m->nvars) c.m->vartype[v] = t;
  c.raised = true;
}

// An operand of the row: a variable, or a number with its value.
struct Opnd {
  bool var = false;
  int v = -1;
  double value = 0;
};

bool operand(const TypeCtx &c, const int *code, int p, int e, Opnd *o) {
  if (p + 1 >= e) return false;
  const int idx = code[p + 1];
  if (code[p] == EP_PUSH_VAR && idx >= 0 && idx < c.st->vars.count) {
    o->var = true, o->v = idx;
    return true;
  }
  if (code[p] == EP_PUSH_NUM && idx >= 0 && idx < c.st->nums.count) {
    o->var = false, o->value = c.st->nums.values[static_cast<size_t>(idx)];
    return true;
  }
  return false;
}

// An operand that is integer: an integer variable or a whole number.
bool integral(const TypeCtx &c, const Opnd &o) { return o.var ? integer_var(c, o.v) : whole(o.value); }

bool without_rule(int op) {
  if (op < 1001 || op > 1190) return op != 0;
  switch (op) {
    case EP_SUMPROD: case EP_SUMIF: case EP_VLOOKUP: case EP_VPUSH_NUM: case EP_VPUSH_VAR:
    case EP_VMULT: case EP_PUSH_STR: case EP_VPUSH_STR: case EP_PUSH_SPAR: case EP_LSQ: case 1099:
    case EP_PBNINV: case EP_NRM: case EP_PPSINV: case EP_NRMINV: case EP_MLTNMINV:
    case EP_BNDENS: case EP_NRMDENS: case EP_PSDENS: case EP_POSD: case EP_SETS: case EP_CARD:
    case EP_ALLDIFF: case EP_QUADPROD:
      return true;
    default:
      return false;
  }
}

bool comparison(int op) {
  return op == EP_EQUAL || op == EP_NOT_EQUAL || op == EP_LTOREQ || op == EP_GTOREQ ||
         op == EP_LTHAN || op == EP_GTHAN || op == EP_AND || op == EP_OR;
}

void two_operand_rule(TypeCtx &c, int op, const Opnd &a, const Opnd &b, int w) {
  const bool wi = integer_var(c, w);
  if (comparison(op)) return raise(c, w, 'B', false);
  if (op == EP_POWER) {
    if (!a.var && b.var) {  // c ^ y
      if (a.value < 0) raise(c, b.v, 'I', false);
      const double ylo = c.st->vars.lb[static_cast<size_t>(b.v)];
      if (whole(a.value) && ylo >= 0 && integer_var(c, b.v) && !integer_var(c, w))
        raise(c, w, 'I', false);
    } else if (a.var && b.var) {
      if (c.st->vars.ub[static_cast<size_t>(a.v)] < 0) raise(c, b.v, 'I', false);
    } else if (a.var && !b.var) {
      // An integer base to a whole nonnegative power is integer.
      if (integer_var(c, a.v) && whole(b.value) && b.value >= 0 && !wi) raise(c, w, 'I', false);
    }
    return;
  }
  if (!a.var || !b.var) return;
  const bool ai = integer_var(c, a.v), bi = integer_var(c, b.v);
  if (op == EP_PLUS || op == EP_MINUS) {
    if (ai && bi && !wi) raise(c, w, 'I', false);
    else if (ai && !bi && wi) raise(c, b.v, 'I', false);
    else if (!ai && bi && wi) raise(c, a.v, 'I', false);
  } else if (op == EP_MULTIPLY) {
    if (ai && bi && !wi) raise(c, w, 'I', false);
  } else if (op == EP_DIVIDE) {
    if (!ai && bi && wi) raise(c, a.v, 'I', false);
  }
}

void one_operand_rule(TypeCtx &c, int op, int x, int w) {
  const bool wi = integer_var(c, w), xi = integer_var(c, x);
  switch (op) {
    case EP_NOT: if (!wi) raise(c, w, 'B', false); break;
    case EP_ABS:
      if (wi && !xi) raise(c, x, 'I', false);
      else if (!wi && xi) raise(c, w, 'I', false);
      break;
    case EP_SQRT: if (wi && !xi) raise(c, x, 'I', false); break;
    case EP_SQR: if (xi && !wi) raise(c, w, 'I', false); break;
    case EP_SIGN: case EP_FLOOR: case EP_INT: if (!wi) raise(c, w, 'I', false); break;
    default: break;
  }
}

}  // namespace

int vartype_prop_NL_i(ZQmodel *model, int row, int /*nrows*/, int end, int length) {
  TypeCtx c{model, model->instr};
  const int w = defined_variable(model, row);
  if (w < 0) return 0;
  const int *code = c.st->con.code.data();
  const int s = end - length, e = end;
  if (length >= 7) {
    const int op = code[e - 5], n = code[e - 4];
    if ((op == EP_MIN || op == EP_MAX || op == EP_VAND || op == EP_VOR) && n >= 1 &&
        length == 2 * n + 5) {
      bool all = true;
      for (int i = 0; i < n; ++i) {
        Opnd o;
        if (!operand(c, code, s + 2 * i, e, &o)) return 0;
        all = all && integral(c, o);
      }
      if (op == EP_VAND || op == EP_VOR) raise(c, w, 'B', false);
      else if (all) raise(c, w, 'I', false);
      return 0;
    }
  }
  const int op = code[e - 4];
  if (without_rule(op)) return kPropNoRule;
  Opnd a, b, d;
  if (length == kLen1 && operand(c, code, s, e, &a) && a.var) {
    one_operand_rule(c, op, a.v, w);
  } else if (length == kLen2 && operand(c, code, s, e, &a) && operand(c, code, s + 2, e, &b)) {
    two_operand_rule(c, op, a, b, w);
  } else if (length == kLen3 && op == EP_IF && operand(c, code, s, e, &d) && d.var &&
             operand(c, code, s + 2, e, &a) && operand(c, code, s + 4, e, &b)) {
    raise(c, d.v, 'B', false);
    if (integral(c, a) && integral(c, b)) raise(c, w, 'I', false);
  }
  return 0;
}

namespace {

// The row rule on the model's own rows: an equality with an integer right-
// hand side, integer coefficients on integer variables and exactly one
// other variable with coefficient 1 or -1 makes that variable integer.
bool linear_row_rule(TypeCtx &c, const std::vector<std::vector<std::pair<int, double>>> &rows,
                     int r) {
  const ZQmodel *m = c.m;
  if (m->contype[r] != 'E' || !whole(m->rhs[r])) return false;
  // Only a row that is linear as a whole: a nonlinear term would be
  // listed with a zero coefficient and tells nothing of integrality.
  if (r >= c.st->con.nrows || c.st->con.cls[static_cast<size_t>(r)] != 0) return false;
  int free_var = -1;
  for (const auto &[j, a] : rows[static_cast<size_t>(r)]) {
    if (j >= c.st->vars.count || a == 0) return false;
    if (integer_var(c, j)) {
      if (!whole(a)) return false;
    } else {
      if (free_var >= 0 || std::fabs(a) != 1) return false;
      free_var = j;
    }
  }
  if (free_var < 0) return false;
  const VariableTable &v = c.st->vars;
  const bool unit = v.lb[static_cast<size_t>(free_var)] == 0 && v.ub[static_cast<size_t>(free_var)] == 1;
  raise(c, free_var, unit ? 'B' : 'I', true);
  return true;
}

}  // namespace

int prop_intvar(ZQmodel *model) {
  Instruction *st = model->instr;
  if (!st) return 0;
  TypeCtx c{model, st};
  std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(std::max(model->ncons, 0)));
  for (int j = 0; j < model->nvars && model->acol_beg; ++j)
    for (int q = model->acol_beg[j]; q < model->acol_beg[j] + model->acol_len[j]; ++q)
      if (model->arow[q] >= 0 && model->arow[q] < model->ncons)
        rows[static_cast<size_t>(model->arow[q])].emplace_back(j, model->acoef[q]);
  // Both rules only raise a type where integrality follows, so a linear
  // defining row may meet either.
  const int first_aux = std::max(st->con.gop_a, 0);
  do {
    c.raised = false;
    for (int r = 0; r < model->ncons; ++r)
      if (st->vars.nint > 0) linear_row_rule(c, rows, r);
    for (int r = first_aux; r < st->con.nrows; ++r) {
      const int e = st->con.end[static_cast<size_t>(r)], len = e - st->con.start[static_cast<size_t>(r)];
      if (len <= 4 || defined_variable(model, r) < 0) continue;
      const int before = st->vars.nint;
      if (int rc = vartype_prop_NL_i(model, r, st->con.nrows, e, len)) return rc;
      if (st->vars.nint != before) c.raised = true;
    }
  } while (c.raised);
  return 0;
}
