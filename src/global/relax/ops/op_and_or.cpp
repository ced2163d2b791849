// Relaxation of AND, OR and their counted forms VAND and VOR (an operand is
// true when it is non-zero). Operand ranges settle the operator where they
// can: a surely false operand makes AND 0, a surely true one makes OR 1.
// Otherwise the result is a binary y tied to one 0-1 indicator per
// undecided operand by the rows of a conjunction (y <= b_k, y >= sum b - (m
// - 1)) or a disjunction (y >= b_k, y <= sum b). An operand stands for the
// result, or for its own indicator, only when it is itself a binary: a
// continuous x in [0, 1] is true at 0.5, where AND(x, x) is 1, not x.
#include <cmath>
#include <vector>

#include "global/relax/ops/op_common.h"

namespace {

struct LogicArg {
  Operand o;
  int num = 0;
};

// The indicator rows of y over the operands' variables.
int logic_rows(ZQmodel *model, int y, const std::vector<LogicArg> &a, bool conj) {
  VariableTable &v = model->instr->vars;
  std::vector<int> ind;
  MemberRowWriter r(model);
  for (const LogicArg &m : a) {
    if (m.o.var < 0) continue;
    const double L = v.lb[static_cast<size_t>(m.o.var)], U = v.ub[static_cast<size_t>(m.o.var)];
    if (L < U && (L > 0 || U < 0)) continue;
    int b = m.o.var;
    if (!member_is_binary(model, b))
      if (int rc = AddVariable(v, 'B', &b, 0, 1)) return rc;
    ind.push_back(b);
    r.var(y).var(b).op(EP_MINUS).close(conj ? 'L' : 'G');
  }
  r.var(y);
  for (int b : ind) r.var(b).op(EP_MINUS);
  if (conj && ind.size() >= 2) r.num(static_cast<double>(ind.size()) - 1).op(EP_PLUS);
  r.close(conj ? 'G' : 'L');
  return r.rc;
}

// p is the opcode of AND and OR, the count word of VAND and VOR.
int DoExtAndOrRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                    int level, bool counted) {
  Instruction &ist = *model->instr;
  const Equation &eq = list ? ist.con : ist.obj;
  const int op = eq.code[static_cast<size_t>(counted ? p - 1 : p)];
  const int n = counted ? eq.code[static_cast<size_t>(p)] : 2;
  const bool conj = op == EP_AND || op == EP_VAND;
  const int first = *top - n + 1, s = stack.pos[static_cast<size_t>(first)];
  *top = first;
  FrameSave save;
  frame_save(model, list, s, p, save);
  std::vector<LogicArg> a;
  int nfalse = 0, ntrue = 0, undecided = -1;
  Result res;
  bool settled = false;
  for (int k = 0; k < n && !settled; ++k) {
    LogicArg m;
    const int ks = stack.pos[static_cast<size_t>(first + k)];
    const int ke = k + 1 < n ? stack.pos[static_cast<size_t>(first + k + 1)] : (counted ? p - 1 : p);
    if (int rc = frame_separate(model, list, row, ks, ke, m.o, true)) return frame_fail(model, save, rc);
    if (m.o.isconst)
      if (int rc = member_number(model, m.o.value, &m.num)) return frame_fail(model, save, rc);
    if (m.o.lo == 0 && m.o.hi == 0) {
      if (conj) res.num = -8, settled = true;
      ++nfalse;
    } else if (m.o.lo > 0 || m.o.hi < 0) {
      if (!conj) res.num = -6, settled = true;
      ++ntrue;
    } else {
      undecided = m.o.var;
    }
    a.push_back(m);
  }
  if (!settled) {
    int x = -1;
    bool same = true;
    for (const LogicArg &m : a)
      if (m.o.var >= 0) same = same && (x < 0 || m.o.var == x), x = m.o.var;
    const int decided = conj ? ntrue : nfalse, other = conj ? nfalse : ntrue;
    if (x >= 0 && same && member_is_binary(model, x)) {
      res.var = x, settled = true;
    } else if (decided == n - 1 && other == 0 && undecided >= 0 &&
               ist.vars.types[static_cast<size_t>(undecided)] == 'B' &&
               ist.vars.lb[static_cast<size_t>(undecided)] == 0 &&
               ist.vars.ub[static_cast<size_t>(undecided)] == 1) {
      res.var = undecided, settled = true;
    } else if (decided == n) {
      res.num = conj ? -6 : -8, settled = true;
    }
  }
  if (settled) {
    frame_replace(model, list, row, s, p, res, stack, first);
    return 0;
  }
  if (int rc = member_result(model, list, row, s, p, res, true, 'B'))
    return frame_fail(model, save, rc);
  if (res.var >= 0 && !(level == kLevelDefine && res.found)) {
    int rc = 0;
    if (level == kLevelDefine) {
      rc = frame_define(model, list, s, p + 1, res.var);
    } else if (reduced_level(level) != kLevelBoundsOnly) {
      const FrameTol tol = frame_tol(model, list, row);
      const double K = (1 + tol.box) * tol.bndlim;
      bool big = false;
      for (const LogicArg &m : a) {
        if (m.o.var < 0) big = big || std::fabs(m.o.value) >= K;
        else big = big || std::fabs(ist.vars.lb[static_cast<size_t>(m.o.var)]) >= K ||
                   std::fabs(ist.vars.ub[static_cast<size_t>(m.o.var)]) >= K;
      }
      if (!big) rc = logic_rows(model, res.var, a, conj);
    }
    if (rc) return frame_fail(model, save, rc);
  }
  frame_replace(model, list, row, s, p, res, stack, first);
  return 0;
}

int DoAndOrRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return DoExtAndOrRelax(model, list, row, p, stack, top, level, false);
}
int DoVAndOrRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return DoExtAndOrRelax(model, list, row, p, stack, top, level, true);
}

const relax_member kMembers[] = {
    {EP_AND, nullptr, DoAndOrRelax, nullptr},
    {EP_OR, nullptr, DoAndOrRelax, nullptr},
    {EP_VAND, nullptr, DoVAndOrRelax, nullptr},
    {EP_VOR, nullptr, DoVAndOrRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_and_or(int *count) {
  *count = 4;
  return kMembers;
}
