// Backward projection of one defining row f(args) - w = 0: the row's single
// operator and its operands are read from the end of its postfix code, the
// operand ranges are narrowed from w's range by the operator's interval
// kernel, written back and rounded inward for integer variables, and the
// auxiliary arguments are pushed so that their own defining rows are
// visited next. Every read of the code stays inside the row.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "funcs/interval.h"
#include "global/propagate/propagate.h"
#include "instruct/store.h"

namespace {

constexpr int kLen1 = 6, kLen2 = 8, kLen3 = 10;  // row lengths for 1, 2 and 3 operands
constexpr int kStackStart = 64;                  // stack entries at creation

// One operand of the row: a variable (index >= 0) or a number.
struct Operand {
  int var = -1;       // variable index, -1 for a number
  double lo = 0, hi = 0;  // its work range
};

struct RowView {
  ZQmodel *m;
  Instruction *st;
  const int *code;
  int s, e;      // the row's code [s, e)
  int w;         // the auxiliary variable the row defines
  int sign;      // +1 domain restricting, -1 domain keeping
  int nb;
  int *top;
  PropStack *stack;
  int *infeasible;
};

// Reads the operand whose push starts at word p (inside the row).
bool read_operand(const RowView &r, int p, Operand *o, bool allow_num) {
  if (p < r.s || p + 1 >= r.e) return false;
  const int op = r.code[p], idx = r.code[p + 1];
  const Instruction &st = *r.st;
  if (op == EP_PUSH_VAR && idx >= 0 && idx < st.vars.count) {
    o->var = idx;
    o->lo = st.vars.lb[static_cast<size_t>(idx)], o->hi = st.vars.ub[static_cast<size_t>(idx)];
    return true;
  }
  if (allow_num && op == EP_PUSH_NUM && idx >= 0 && idx < st.nums.count) {
    o->var = -1;
    o->lo = o->hi = st.nums.values[static_cast<size_t>(idx)];
    return true;
  }
  return false;
}

double &wlo(const RowView &r) { return r.st->vars.lb[static_cast<size_t>(r.w)]; }
double &whi(const RowView &r) { return r.st->vars.ub[static_cast<size_t>(r.w)]; }

int push_operand(const RowView &r, const Operand &o, bool keeping) {
  if (o.var < r.nb || !r.stack) return 0;
  return push_stack(r.stack, r.top, keeping ? -o.var : r.sign * o.var);
}

// Writes a variable operand's range back, rounded inward; false when empty.
bool store(const RowView &r, const Operand &o) {
  if (o.var < 0) return o.lo <= o.hi;
  VariableTable &v = r.st->vars;
  const size_t k = static_cast<size_t>(o.var);
  double l = o.lo, u = o.hi;
  if (v.types[k] != 'C' && round_int_intvl(&l, &u, v.types[k], l, u)) return false;
  v.lb[k] = l, v.ub[k] = u;
  return l <= u;
}

int empty(const RowView &r) {
  *r.infeasible = 1;
  return 0;
}

// Finishes a projection: the kernel's status and the write-back.
int finish(const RowView &r, int status, Operand *ops, int n) {
  if (status == kPropEmpty) return empty(r);
  for (int i = 0; i < n; ++i)
    if (!store(r, ops[i])) return empty(r);
  return 0;
}

using Unary = int (*)(double *, double *, double, double);
using Binary = int (*)(double *, double *, double *, double *, double, double);

Unary unary_kernel(int op) {
  switch (op) {
    case EP_NOT: return BackProjNot;
    case EP_ABS: return BackProjAbs;
    case EP_SQRT: return BackProjSqrt;
    case EP_LOG: return BackProjLog;
    case EP_LN: return BackProjLn;
    case EP_LOGX: return BackProjLogx;
    case EP_LNX: return BackProjLnx;
    case EP_LGM: return BackProjLgm;
    case EP_SIN: return BackProjSin;
    case EP_COS: return BackProjCos;
    case EP_TAN: return BackProjTan;
    case EP_ATAN: return BackProjATan;
    case EP_ASIN: return BackProjASin;
    case EP_ACOS: return BackProjACos;
    case EP_SINH: return BackProjSinh;
    case EP_COSH: return BackProjCosh;
    case EP_TANH: return BackProjTanh;
    case EP_ASINH: return BackProjASinh;
    case EP_ACOSH: return BackProjACosh;
    case EP_ATANH: return BackProjATanh;
    case EP_EXP: return BackProjExp;
    case EP_SQR: return BackProjSqr;
    case EP_SIGN: return BackProjSign;
    case EP_FLOOR: return BackProjFloor;
    case EP_INT: return BackProjInt;
    case EP_PSN: return BackProjPsn;
    case EP_PSL: return BackProjPsl;
    case EP_NORMDENS: return BackProjNormSDist;
    case EP_NORMSINV: return BackProjNormSInv;
    case EP_ERF: return BackProjErf;
    case EP_LOGIT: return BackProjLogit;
    case EP_EXPMODIV: return BackProjEXPMODIV;
    default: return nullptr;
  }
}

// Two-operand kernels; `keeping` operators push their operands in the
// domain-keeping mode whatever the row's mode.
Binary binary_kernel(int op, bool *keeping, bool *nums) {
  *keeping = false, *nums = false;
  switch (op) {
    case EP_MULTIPLY: return BackProjMultiply;
    case EP_LOGB: return BackProjLogb;
    case EP_TRUNC: case EP_ROUND: case EP_ROUNDUP: case EP_ROUNDDOWN: return BackProjTrunc;
    default: break;
  }
  *nums = true;
  switch (op) {
    case EP_EQUAL: return BackProjEqual;
    case EP_NOT_EQUAL: return BackProjNotequal;
    case EP_LTOREQ: return BackProjLtoreq;
    case EP_GTOREQ: return BackProjGtoreq;
    case EP_LTHAN: return BackProjLthan;
    case EP_GTHAN: return BackProjGthan;
    case EP_AND: return BackProjAnd;
    case EP_OR: return BackProjOr;
    default: break;
  }
  *keeping = true;
  switch (op) {
    case EP_MOD: return BackProjMod;
    case EP_WRAP: return BackProjWrap;
    case EP_PEB: return BackProjPeb;
    case EP_PEL: return BackProjPel;
    case EP_PPS: return BackProjPps;
    case EP_FPA: return BackProjFpa;
    case EP_FPL: return BackProjFpl;
    case EP_XEXPNAX: return BackProjXEXPNAX;
    case EP_LMTD: return BackProjLMTD;
    case EP_RLMTD: return BackProjRLMTD;
    default: return nullptr;
  }
}

bool log_family(int op) {
  return op == EP_SQRT || op == EP_LOG || op == EP_LN || op == EP_LOGX || op == EP_LNX ||
         op == EP_LGM;
}

// Square root and the logarithms: the argument's domain by mode.
int project_domain(const RowView &r, int op, Unary k, Operand &x) {
  if (r.sign > 0) {
    if (x.hi < 0) return empty(r);
    x.lo = std::max(x.lo, 0.0);
    return finish(r, k(&x.lo, &x.hi, wlo(r), whi(r)), &x, 1);
  }
  if (x.hi < 0) return finish(r, 0, &x, 1);  // only the rounding
  if (x.lo >= 0) return finish(r, k(&x.lo, &x.hi, wlo(r), whi(r)), &x, 1);
  if (op == EP_LGM) return 0;
  double l = 0, u = x.hi;
  if (k(&l, &u, wlo(r), whi(r)) == kPropEmpty || u < x.lo) return empty(r);
  if (u < x.hi) x.hi = u;
  return finish(r, 0, &x, 1);
}

int project_unary(const RowView &r, int op) {
  Operand x;
  if (r.e - r.s != kLen1 || !read_operand(r, r.s, &x, false)) return 0;
  if (int rc = push_operand(r, x, false)) return rc;
  const Unary k = unary_kernel(op);
  if (log_family(op)) return project_domain(r, op, k, x);
  return finish(r, k(&x.lo, &x.hi, wlo(r), whi(r)), &x, 1);
}

int project_divide(const RowView &r, Operand &a, Operand &b) {
  const double tol = r.m->GOPPam_->gop_flttol;
  if (b.lo >= -tol && b.hi <= tol) {
    b.lo = tol;
    if (b.hi < tol) return empty(r);
  }
  if (a.var < 0) {
    double cl = a.lo, ch = a.hi;
    return finish(r, BackProjDivide(&cl, &ch, &b.lo, &b.hi, wlo(r), whi(r)), &b, 1);
  }
  Operand ops[2] = {a, b};
  if (wlo(r) >= -tol && whi(r) <= tol) {
    ops[0].lo = std::max(ops[0].lo, -tol), ops[0].hi = std::min(ops[0].hi, tol);
    if (ops[0].lo > ops[0].hi) return empty(r);
    VariableTable &v = r.st->vars;
    v.lb[static_cast<size_t>(a.var)] = ops[0].lo, v.ub[static_cast<size_t>(a.var)] = ops[0].hi;
    return 0;
  }
  const int st = BackProjDivide(&ops[0].lo, &ops[0].hi, &ops[1].lo, &ops[1].hi, wlo(r), whi(r));
  return finish(r, st, ops, 2);
}

int project_power(const RowView &r, Operand &a, Operand &b) {
  if (a.var >= 0 && b.var < 0) {
    const double c = b.lo;
    if (c != std::floor(c)) {
      if (a.hi < 0) return empty(r);
      a.lo = std::max(a.lo, 0.0);
    }
    return finish(r, BackProjPowerXC(nullptr, &a.lo, &a.hi, wlo(r), whi(r), c), &a, 1);
  }
  if (a.var < 0 && b.var >= 0)
    return finish(r, BackProjPowerCX(nullptr, &b.lo, &b.hi, wlo(r), whi(r), a.lo), &b, 1);
  return 0;  // a power of two variables is not projected
}

int project_binary(const RowView &r, int op) {
  if (r.e - r.s != kLen2) return 0;
  Operand ops[2];
  bool keeping = false, nums = false;
  const Binary k = binary_kernel(op, &keeping, &nums);
  const bool special = op == EP_PLUS || op == EP_MINUS || op == EP_DIVIDE || op == EP_POWER ||
                       op == EP_ATAN2 || op == EP_ATAN2R;
  if (!k && !special) return 0;  // an operator without projection
  if (special) keeping = false;
  const bool allow_num = nums || op == EP_DIVIDE || op == EP_POWER;
  if (!read_operand(r, r.s, &ops[0], allow_num) || !read_operand(r, r.s + 2, &ops[1], allow_num))
    return 0;
  for (const Operand &o : ops)
    if (int rc = push_operand(r, o, keeping)) return rc;
  if (op == EP_PLUS || op == EP_MINUS) return finish(r, 0, ops, 2);
  if (op == EP_DIVIDE) return project_divide(r, ops[0], ops[1]);
  if (op == EP_POWER) return project_power(r, ops[0], ops[1]);
  if (op == EP_ATAN2 || op == EP_ATAN2R) {
    Operand &p = op == EP_ATAN2 ? ops[0] : ops[1], &q = op == EP_ATAN2 ? ops[1] : ops[0];
    return finish(r, BackProjATan2(&p.lo, &p.hi, &q.lo, &q.hi, wlo(r), whi(r)), ops, 2);
  }
  return finish(r, k(&ops[0].lo, &ops[0].hi, &ops[1].lo, &ops[1].hi, wlo(r), whi(r)), ops, 2);
}

// MAX, MIN, VOR and VAND over n operands (count word before the operator).
int project_counted(const RowView &r, int op, int n) {
  Instruction &st = *r.st;
  std::vector<Operand> ops(static_cast<size_t>(n));
  std::vector<double> l(static_cast<size_t>(n)), h(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (!read_operand(r, r.s + 2 * i, &ops[static_cast<size_t>(i)], true)) return 0;
    l[static_cast<size_t>(i)] = ops[static_cast<size_t>(i)].lo;
    h[static_cast<size_t>(i)] = ops[static_cast<size_t>(i)].hi;
  }
  for (const Operand &o : ops)
    if (int rc = push_operand(r, o, false)) return rc;
  int status = 0;
  if (op == EP_MAX) status = BackProjMax(n, l.data(), h.data(), wlo(r), whi(r));
  if (op == EP_MIN) status = BackProjMin(n, l.data(), h.data(), wlo(r), whi(r));
  if (op == EP_VOR) status = BackProjExtOr(n, l.data(), h.data(), wlo(r), whi(r));
  if (op == EP_VAND) status = BackProjExtAnd(n, l.data(), h.data(), wlo(r), whi(r));
  (void)st;
  if (status == kPropEmpty) return empty(r);
  for (int i = 0; i < n; ++i) {
    Operand &o = ops[static_cast<size_t>(i)];
    const double nl = l[static_cast<size_t>(i)], nh = h[static_cast<size_t>(i)];
    // A number whose narrowed range no longer holds its value: empty.
    if (o.var < 0 && (o.lo < nl || o.lo > nh)) return empty(r);
    o.lo = nl, o.hi = nh;
  }
  return finish(r, 0, ops.data(), n);
}

// w = IF(c, a, b): the condition must be a variable; a and b may be numbers
// (their work ranges are never written back).
int project_if(const RowView &r) {
  if (r.e - r.s != kLen3) return 0;
  Operand ops[3];
  if (!read_operand(r, r.s, &ops[0], false) || !read_operand(r, r.s + 2, &ops[1], true) ||
      !read_operand(r, r.s + 4, &ops[2], true))
    return 0;
  if (int rc = push_operand(r, ops[0], false)) return rc;
  for (int i = 1; i < 3; ++i)
    if (int rc = push_operand(r, ops[i], true)) return rc;
  const double tol = r.m->GOPPam_->gop_deltatol;
  const char ctype = r.st->vars.types[static_cast<size_t>(ops[0].var)];
  const int st = BackProjIf(&tol, ctype, &ops[0].lo, &ops[0].hi, &ops[1].lo, &ops[1].hi, wlo(r),
                            whi(r), &ops[2].lo, &ops[2].hi);
  return finish(r, st, ops, 3);
}

// Operators for which no projection rule exists.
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

bool counted_operator(int op) {
  return op == EP_MAX || op == EP_MIN || op == EP_VOR || op == EP_VAND;
}

}  // namespace

int push_stack(PropStack *stack, int *top, int entry) {
  if (!stack || !top) return 0;
  try {
    if (stack->entries.empty()) stack->entries.resize(kStackStart);
    if (*top + 2 >= static_cast<int>(stack->entries.size()))
      stack->entries.resize(stack->entries.size() * 2);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  *top += 1;
  stack->entries[static_cast<size_t>(*top)] = entry;
  return 0;
}

int defined_variable(const ZQmodel *model, int row) {
  const Instruction *st = model->instr;
  if (!st || row < 0 || row >= st->con.nrows) return -1;
  const int s = st->con.start[static_cast<size_t>(row)], e = st->con.end[static_cast<size_t>(row)];
  if (e - s <= 4 || e > static_cast<int>(st->con.code.size()) || s < 0) return -1;
  const int *c = st->con.code.data();
  if (c[e - 1] != EP_MINUS || c[e - 3] != EP_PUSH_VAR) return -1;
  const int w = c[e - 2];
  return (w >= 0 && w < st->vars.count) ? w : -1;
}

int cons_proj_NL_i(ZQmodel *model, int signed_row, int nb, int *top, PropStack *stack,
                   int *infeasible) {
  Instruction *st = model->instr;
  const int row = signed_row < 0 ? -signed_row : signed_row;
  const int w = defined_variable(model, row);
  if (w < 0) return 0;
  RowView r{model, st, st->con.code.data(), st->con.start[static_cast<size_t>(row)],
            st->con.end[static_cast<size_t>(row)], w, signed_row < 0 ? -1 : 1, nb, top, stack,
            infeasible};
  const int len = r.e - r.s;
  // A counted operator: the count word sits between the operands and the operator.
  if (len >= 7 && counted_operator(r.code[r.e - 5])) {
    const int n = r.code[r.e - 4];
    if (n >= 1 && len == 2 * n + 5) return project_counted(r, r.code[r.e - 5], n);
    return 0;
  }
  const int op = r.code[r.e - 4];
  if (without_rule(op)) return kPropNoRule;
  if (unary_kernel(op)) return project_unary(r, op);
  if (op == EP_IF) return project_if(r);
  if (len == kLen2) return project_binary(r, op);
  return 0;
}
