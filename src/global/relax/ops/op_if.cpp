// Relaxation of IF(c, a, b). The operands are separated first; a condition
// whose range excludes zero, a binary condition choosing between 1 and 0,
// and equal branches settle the operator at once. Otherwise the result R is
// written as an exact disjunction: binaries z (c non-zero) and w (c zero)
// with z + w = 1, the parts u (a when z = 1, else 0) and v (b when w = 1,
// else 0) with R = u + v, and big-M rows whose constants are the operands'
// bounds. A new z is tied to c through p (c <= -delta) and q (c >= delta);
// a binary condition is z itself. A condition within delta of zero counts
// as zero, as the rows' margin.
#include <cmath>

#include "global/relax/ops/op_common.h"

namespace {

// One separated operand with its number operand when folded.
struct IfArg {
  Operand o;
  int num = 0;
};

int separate(ZQmodel *model, int list, int row, int s, int e, IfArg &a) {
  if (int rc = frame_separate(model, list, row, s, e, a.o, true)) return rc;
  if (a.o.isconst) return member_number(model, a.o.value, &a.num);
  return 0;
}

bool fixed_at(const IfArg &a, double v) { return a.o.isconst ? a.o.value == v : false; }

bool integral(const ZQmodel *model, const IfArg &a) {
  if (a.o.isconst) {
    double ip = 0;
    return std::modf(a.o.value, &ip) == 0;
  }
  return int_type_ok(model->instr->vars.types[static_cast<size_t>(a.o.var)]);
}

// The big-M rows of R = IF(c, a, b).
int if_rows(ZQmodel *model, int R, const IfArg &c, const IfArg &a, const IfArg &b, double delta) {
  Instruction &st = *model->instr;
  int n[6];
  const double v[6] = {c.o.lo, c.o.hi, a.o.lo, a.o.hi, b.o.lo, b.o.hi};
  for (int k = 0; k < 6; ++k)
    if (int rc = member_number(model, v[k], &n[k])) return rc;
  const int clo = n[0], chi = n[1], alo = n[2], ahi = n[3], blo = n[4], bhi = n[5];
  const int cv = c.o.var;
  const bool new_z = st.vars.types[static_cast<size_t>(cv)] != 'B';
  int z = cv, w = -1, u = -1, vv = -1, p = -1, q = -1;
  if (new_z)
    if (int rc = AddVariable(st.vars, 'B', &z, 0, 1)) return rc;
  if (int rc = AddVariable(st.vars, 'B', &w, 0, 1)) return rc;
  MemberRowWriter r(model);
  r.var(z).var(w).op(EP_PLUS).opnd(-6).op(EP_MINUS).close('E');
  if (r.rc) return r.rc;
  const double ma = std::max(std::fabs(a.o.lo), std::fabs(a.o.hi));
  const double mb = std::max(std::fabs(b.o.lo), std::fabs(b.o.hi));
  if (int rc = AddVariable(st.vars, 'C', &u, -ma, ma)) return rc;
  if (int rc = AddVariable(st.vars, 'C', &vv, -mb, mb)) return rc;
  r.var(R).var(u).op(EP_MINUS).var(vv).op(EP_MINUS).close('E');
  if (r.rc) return r.rc;
  if (new_z) {
    if (int rc = AddVariable(st.vars, 'B', &p, 0, 1)) return rc;
    if (int rc = AddVariable(st.vars, 'B', &q, 0, 1)) return rc;
    r.var(p).var(q).op(EP_PLUS).var(z).op(EP_MINUS).close('E');
    r.var(cv).var(p).opnd(clo).op(EP_MULTIPLY).op(EP_MINUS).num(delta).var(q).var(w).op(EP_MINUS)
        .op(EP_MULTIPLY).op(EP_MINUS).close('G');
    r.var(cv).var(q).opnd(chi).op(EP_MULTIPLY).op(EP_MINUS).num(delta).var(p).var(w).op(EP_MINUS)
        .op(EP_MULTIPLY).op(EP_PLUS).close('L');
  }
  auto A = [&] { r.arg(a.o.var, a.num); };
  auto B = [&] { r.arg(b.o.var, b.num); };
  r.var(u).var(w).opnd(ahi).op(EP_MULTIPLY).op(EP_PLUS), A(), r.op(EP_MINUS).close('G');
  r.var(u).var(w).opnd(alo).op(EP_MULTIPLY).op(EP_PLUS), A(), r.op(EP_MINUS).close('L');
  r.var(u).var(z).opnd(ahi).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  r.var(u).var(z).opnd(alo).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  r.var(vv).var(z).opnd(bhi).op(EP_MULTIPLY).op(EP_PLUS), B(), r.op(EP_MINUS).close('G');
  r.var(vv).var(z).opnd(blo).op(EP_MULTIPLY).op(EP_PLUS), B(), r.op(EP_MINUS).close('L');
  r.var(vv).var(w).opnd(bhi).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  r.var(vv).var(w).opnd(blo).op(EP_MULTIPLY).op(EP_MINUS).close('G');
  return r.rc;
}

// The shortcuts of a settled IF: 1 and `res` set when one applies.
int shortcut(ZQmodel *model, const IfArg &c, const IfArg &a, const IfArg &b, Result &res,
             bool *hit) {
  Instruction &st = *model->instr;
  *hit = true;
  res = Result{};
  if (c.o.lo > 0 || c.o.hi < 0) {
    res.var = a.o.var, res.num = a.num;
    return 0;
  }
  const bool cbin = st.vars.types[static_cast<size_t>(c.o.var)] == 'B';
  if (cbin && fixed_at(a, 1) && fixed_at(b, 0)) {
    res.var = c.o.var;
    return 0;
  }
  if (cbin && fixed_at(a, 0) && fixed_at(b, 1)) {
    int y = -1;
    if (int rc = AddVariable(st.vars, 'B', &y, 0, 1)) return rc;
    st.vars.start[static_cast<size_t>(y)] = 0;
    MemberRowWriter r(model);
    r.opnd(-6).var(c.o.var).op(EP_MINUS).var(y).op(EP_MINUS).close('E');
    res.var = y;
    return r.rc;
  }
  if (!a.o.isconst && !b.o.isconst && a.o.var == b.o.var) {
    res.var = a.o.var;
    return 0;
  }
  *hit = false;
  return 0;
}

int DoIFRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  const int first = *top - 2;
  const int s1 = stack.pos[static_cast<size_t>(first)];
  const int s2 = stack.pos[static_cast<size_t>(first) + 1];
  const int s3 = stack.pos[static_cast<size_t>(first) + 2];
  FrameSave save;
  frame_save(model, list, s1, p, save);
  IfArg c, a, b;
  if (int rc = separate(model, list, row, s1, s2, c)) return *top = first, frame_fail(model, save, rc);
  if (c.o.isconst) {
    // The branches stay: the walk's parent sees an IF over a number.
    *top = first, stack.mark[static_cast<size_t>(first)] = 2;
    return 0;
  }
  if (int rc = separate(model, list, row, s2, s3, a)) return *top = first, frame_fail(model, save, rc);
  if (int rc = separate(model, list, row, s3, p, b)) return *top = first, frame_fail(model, save, rc);
  Result res;
  bool hit = false;
  if (int rc = shortcut(model, c, a, b, res, &hit)) return *top = first, frame_fail(model, save, rc);
  if (hit) return member_settle(model, list, row, s1, p, res, stack, top, first), 0;
  if (int rc = member_result(model, list, row, s1, p, res, true, 'C'))
    return *top = first, frame_fail(model, save, rc);
  if (res.var >= 0 && !(level == kLevelDefine && res.found)) {
    VariableTable &v = model->instr->vars;
    const char t = v.types[static_cast<size_t>(res.var)];
    if (integral(model, a) && integral(model, b) && !int_type_ok(t)) {
      const bool unit = v.lb[static_cast<size_t>(res.var)] == 0 && v.ub[static_cast<size_t>(res.var)] == 1;
      frame_set_type(v, res.var, unit ? 'B' : 'I');
    }
    int rc = 0;
    if (level == kLevelDefine) {
      rc = frame_define(model, list, s1, p + 1, res.var);
    } else if (reduced_level(level) != kLevelBoundsOnly) {
      const FrameTol tol = frame_tol(model, list, row);
      const double T = (1 + tol.box) * tol.bndlim, K = 0.1 * 1e30;
      const bool cbig = std::fabs(c.o.lo) >= T || std::fabs(c.o.hi) >= T;
      bool bbig = false;
      for (double x : {a.o.lo, a.o.hi, b.o.lo, b.o.hi}) bbig = bbig || std::fabs(x) >= K;
      if (!cbig && !bbig) rc = if_rows(model, res.var, c, a, b, member_tol(model).delta);
    }
    if (rc) return *top = first, frame_fail(model, save, rc);
  }
  member_settle(model, list, row, s1, p, res, stack, top, first);
  return 0;
}

const relax_member kMembers[] = {{EP_IF, nullptr, DoIFRelax, nullptr}};

}  // namespace

const relax_member *relax_ops_if(int *count) {
  *count = 1;
  return kMembers;
}
