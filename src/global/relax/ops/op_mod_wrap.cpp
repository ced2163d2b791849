// Relaxations of MOD and WRAP. Neither has envelope rows of its own: MOD(a, n)
// is written a - n·INT(a/n) and WRAP(a, n) as MOD(a - 1, n) + 1 through new
// auxiliary variables, and each new defining row that holds a nonlinear
// operator goes back to the row walk, so the quotient, integer-part,
// product and MOD members relax it. Also the look-up of an earlier defining
// row "fragment, v, minus" by its code, for the linearization.
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/relax/ops/product.h"
#include "global/relax/ops/two_operand.h"

namespace {

// One operand of a decomposition row: a variable or a number operand.
struct Arg {
  int var = -1, num = 0;
  bool isconst = false;
  double lo = 0, hi = 0;
};

int push(RowWriter &r, const Arg &a) {
  if (a.isconst) r.opnd(a.num);
  else r.var(a.var);
  return r.rc;
}

struct Decomp {
  ZQmodel *model;
  RelaxStack &stack;
  int top, level;
};

// The row "words - v = 0" for a new v bounded by the words' range, relaxed
// by the walk when asked.
int define(Decomp &d, const std::vector<Arg> &pre, std::initializer_list<int> words, int *v,
           bool relax) {
  Instruction &st = *d.model->instr;
  const int c0 = st.con.code_len;
  RowWriter r(d.model);
  for (const Arg &a : pre) push(r, a);
  for (auto it = words.begin(); it != words.end(); ++it) {
    const int op = *it;
    if (op == EP_PUSH_VAR || op == EP_PUSH_NUM) r.rc = r.rc ? r.rc : PushInstruction(st.con, op, *++it);
    else r.op(op);
  }
  if (r.rc) return r.rc;
  double val = 0, lo = -1e30, hi = 1e30;
  if (frame_range(d.model, 1, c0, st.con.code_len, &val, &lo, &hi)) val = 0, lo = -1e30, hi = 1e30;
  lo = std::clamp(lo, -1e30, 1e30), hi = std::clamp(hi, -1e30, 1e30);
  if (int rc = AddVariable(st.vars, 'C', v, lo, hi)) return rc;
  st.vars.start[static_cast<size_t>(*v)] = std::clamp(val, lo, hi);
  if (r.var(*v).op(EP_MINUS).close('E')) return r.rc;
  if (!relax) return 0;
  return ZQconvexrelaxEquation(d.model, 1, st.con.nrows - 1, 0, 0, d.stack, d.top, d.level);
}

// a - n·INT(a/n) - w = 0.
int mod_rows(Decomp &d, const Arg &a, const Arg &n, int w) {
  int q = -1, f = -1, p = -1;
  if (int rc = define(d, {a, n}, {EP_DIVIDE}, &q, true)) return rc;
  if (int rc = define(d, {}, {EP_PUSH_VAR, q, EP_INT}, &f, true)) return rc;
  if (int rc = define(d, {n}, {EP_PUSH_VAR, f, EP_MULTIPLY}, &p, !n.isconst)) return rc;
  RowWriter r(d.model);
  push(r, a);
  return r.var(p).op(EP_MINUS).var(w).op(EP_MINUS).close('E');
}

// MOD(a - 1, n) + 1 - w = 0.
int wrap_rows(Decomp &d, const Arg &a, const Arg &n, int w) {
  int q = -1, f = -1;
  if (int rc = define(d, {a}, {EP_PUSH_NUM, kProdNumOne, EP_MINUS}, &q, false)) return rc;
  Arg qa;
  qa.var = q;
  if (int rc = define(d, {qa, n}, {EP_MOD}, &f, true)) return rc;
  RowWriter r(d.model);
  return r.var(f).opnd(kProdNumOne).op(EP_PLUS).var(w).op(EP_MINUS).close('E');
}

int separate(ZQmodel *model, int list, int row, int s, int e, Arg &out) {
  Operand o;
  if (int rc = frame_separate(model, list, row, s, e, o, true)) return rc;
  out.isconst = o.isconst != 0, out.var = o.var, out.lo = o.lo, out.hi = o.hi;
  if (out.isconst) return AddNumber(model->instr->nums, &out.num, o.value);
  return 0;
}

int relax_mod_wrap(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level,
                   bool wrap) {
  TwoOperandFrame f;
  if (!two_operand_begin(model, list, p, stack, top, level, 2, f)) return 0;
  const int i1 = f.i1, s1 = f.s1, s2 = f.s2;
  auto fail = [&](int rc) { return f.fail(model, stack, rc); };
  Arg a, n;
  if (int rc = separate(model, list, row, s1, s2, a)) return fail(rc);
  if (int rc = separate(model, list, row, s2, p, n)) return fail(rc);
  if (a.isconst && n.isconst) {
    stack.mark[static_cast<size_t>(i1)] = 0;
    return 0;
  }
  Result res;
  if (!a.isconst && !n.isconst && a.var == n.var) {
    if (wrap) res.var = a.var;
    else res.num = -8;
  } else {
    if (int rc = frame_result(model, list, row, s1, p, res)) return fail(rc);
    if (res.var >= 0 && !(level == kLevelDefine && res.found)) {
      const FrameTol tol = frame_tol(model, list, row);
      const double big = (1 + tol.flt) * tol.bndlim;
      const int m = reduced_level(level);
      bool rows = m != 3;
      for (double b : {a.lo, a.hi, n.lo, n.hi}) rows = rows && std::fabs(b) < big;
      Decomp d{model, stack, i1, m};
      int rc = 0;
      if (level == kLevelDefine) rc = frame_define(model, list, s1, p + 1, res.var);
      else if (rows) rc = wrap ? wrap_rows(d, a, n, res.var) : mod_rows(d, a, n, res.var);
      if (rc) return fail(rc);
    }
  }
  frame_replace(model, list, row, s1, p, res, stack, i1);
  return 0;
}

int DoMODRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return relax_mod_wrap(model, list, row, p, stack, top, level, false);
}
int DoWRAPRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return relax_mod_wrap(model, list, row, p, stack, top, level, true);
}

const relax_member kMembers[] = {{EP_MOD, nullptr, DoMODRelax, nullptr},
                                 {EP_WRAP, nullptr, DoWRAPRelax, nullptr}};

}  // namespace

const relax_member *relax_ops_mod_wrap(int *count) {
  *count = 2;
  return kMembers;
}

int look_up_rpexp(const NumberTable &nums, const double *reserved, const StringTable &strs,
                  const Equation &list, const int *code, int start, int end, int *var) {
  *var = -1;
  for (int i = 0; i < list.nrows; ++i) {
    const int s = list.start[static_cast<size_t>(i)], e = list.end[static_cast<size_t>(i)];
    if (e - s < 3) continue;
    if (!compare_rpkod(nums, reserved, strs, code, list.code.data(), s, e - 3, start, end)) continue;
    if (list.code[static_cast<size_t>(e) - 3] == EP_PUSH_VAR &&
        list.code[static_cast<size_t>(e) - 1] == EP_MINUS) {
      *var = list.code[static_cast<size_t>(e) - 2];
      return 0;
    }
  }
  return 0;
}
