// Relaxation of MAX and MIN. Operands that can never be the maximum
// (minimum) over the box are dropped; the rest are tied to the result y by
// an exact selection (one binary per operand, all but one of them 1, and
// y <= x_k + M_k z_k with M_k from the operands' bounds) with rows that stay
// useful when the binaries are relaxed: y above every operand, the sum of
// the secants of the operands' parts above the largest lower bound, and the
// line through the leading operand's ends. MIN is the mirror image: the
// rows are written for MAX of the negated operands and their signs turned.
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/relax/ops/op_common.h"

namespace {

struct MmArg {
  Operand o;
  int num = 0;      // number operand when folded
  double L = 0, U = 0;
  int s = 0, e = 0;  // its code range
};

// The statistics of the operands in MAX form (sg = 1) or MIN form (sg = -1):
// on the negated values MIN is a MAX.
struct Stats {
  double lmax = -1e30, u1 = -1e30, u2 = -1e30;
  int lead = -1;
};

Stats stats_of(const std::vector<MmArg> &a, double sg) {
  Stats st;
  for (int k = 0; k < static_cast<int>(a.size()); ++k) {
    const double lo = sg > 0 ? a[k].o.lo : -a[k].o.hi, hi = sg > 0 ? a[k].o.hi : -a[k].o.lo;
    st.lmax = std::max(st.lmax, lo);
    if (hi > st.u1) st.u2 = st.u1, st.u1 = hi, st.lead = k;
    else if (hi > st.u2) st.u2 = hi;
  }
  return st;
}

// y - x_k written in the sign of the form: sg (y - x_k) <=> 0.
int minmax_rows(ZQmodel *model, int y, const std::vector<MmArg> &a, const std::vector<int> &keep,
                const Stats &st, double sg, double K, double ylo, double yhi) {
  const char ge = sg > 0 ? 'G' : 'L', le = sg > 0 ? 'L' : 'G';
  MemberRowWriter r(model);
  for (int k : keep)
    if (a[k].o.var >= 0) r.var(y).var(a[k].o.var).op(EP_MINUS).close(ge);
  if (r.rc || std::fabs(ylo) >= K || std::fabs(yhi) >= K) return r.rc;
  const int J = static_cast<int>(keep.size());
  int z0 = -1;
  for (int j = 0; j < J; ++j) {
    int z = -1;
    if (int rc = AddVariable(model->instr->vars, 'B', &z, 0, 1)) return rc;
    if (j == 0) z0 = z;
  }
  r.var(z0);
  for (int j = 1; j < J; ++j) r.var(z0 + j).op(EP_PLUS);
  r.num(J - 1).op(EP_MINUS).close('E');
  // In the form's values (MIN negated): lo_k = sg L_k or -U_k, hi_k likewise.
  auto flo = [&](const MmArg &m) { return sg > 0 ? m.L : -m.U; };
  auto fhi = [&](const MmArg &m) { return sg > 0 ? m.U : -m.L; };
  for (int j = 0; j < J; ++j) {
    const MmArg &m = a[keep[j]];
    const double M = (keep[j] == st.lead ? st.u2 : st.u1) - flo(m);
    r.var(y).arg(m.o.var, m.num).op(EP_MINUS).num(M).var(z0 + j).op(EP_MULTIPLY)
        .op(sg > 0 ? EP_MINUS : EP_PLUS).close(le);
  }
  if (st.lmax > -1e30) {
    double C = st.lmax;
    r.var(y);
    for (int k : keep) {
      const MmArg &m = a[k];
      if (m.o.var < 0) {
        C += sg * m.L - st.lmax;
        continue;
      }
      const double w = (fhi(m) - st.lmax) / (m.U - m.L);
      if (sg > 0) r.var(m.o.var).num(m.L).op(EP_MINUS).num(w).op(EP_MULTIPLY).op(EP_MINUS);
      else r.num(m.U).var(m.o.var).op(EP_MINUS).num(w).op(EP_MULTIPLY).op(EP_PLUS);
    }
    r.num(sg * C).op(EP_MINUS).close(le);
  }
  if (st.u1 > st.u2 && st.u1 < 1e30 && a[st.lead].o.var >= 0) {
    const MmArg &m = a[st.lead];
    // The line through (L, second bound) and the far end of the leading operand.
    const double w = (fhi(m) - st.u2) / (m.U - m.L);
    const double end = sg > 0 ? m.U : m.L;
    r.var(y).num(w).var(m.o.var).op(EP_MULTIPLY).op(EP_MINUS).num(w * end - end).op(EP_PLUS)
        .close(le);
  }
  return r.rc;
}

// Erases [s, e) of the occurrence except the kept operands, which move to
// the front as single pushes of their variable or number (a one-word
// constant such as PI becomes the push of its number, so that every kept
// operand is two words); the count word becomes their number.
void compact(Equation &eq, int s, int p, const std::vector<MmArg> &a, const std::vector<int> &keep,
             bool drop_op) {
  std::vector<int> words;
  for (int k : keep) {
    const MmArg &m = a[static_cast<size_t>(k)];
    words.push_back(m.o.var >= 0 ? EP_PUSH_VAR : EP_PUSH_NUM);
    words.push_back(m.o.var >= 0 ? m.o.var : m.num);
  }
  EraseExpression(eq, s, drop_op ? p + 1 : p - 1);
  for (size_t i = 0; i < words.size(); ++i) eq.code[static_cast<size_t>(s) + i] = words[i];
  eq.erased -= static_cast<int>(words.size());
  if (!drop_op) eq.code[static_cast<size_t>(p)] = static_cast<int>(keep.size());
}

int DoMinMaxRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                  int level) {
  Instruction &ist = *model->instr;
  Equation &eq = list ? ist.con : ist.obj;
  const int n = eq.code[static_cast<size_t>(p)], op = eq.code[static_cast<size_t>(p) - 1];
  const double sg = op == EP_MAX ? 1 : -1;
  const int first = *top - n + 1;
  const int s = stack.pos[static_cast<size_t>(first)];
  *top = first;
  if (n == 1) {
    EraseExpression(eq, p - 1, p + 1);
    stack.mark[static_cast<size_t>(first)] = 1;
    return 0;
  }
  FrameSave save;
  frame_save(model, list, s, p, save);
  std::vector<MmArg> a(static_cast<size_t>(n));
  int numbers = 0;
  for (int k = 0; k < n; ++k) {
    MmArg &m = a[k];
    m.s = stack.pos[static_cast<size_t>(first + k)];
    m.e = k + 1 < n ? stack.pos[static_cast<size_t>(first + k + 1)] : p - 1;
    if (int rc = frame_separate(model, list, row, m.s, m.e, m.o, true))
      return frame_fail(model, save, rc);
    if (m.o.isconst) {
      ++numbers, m.L = m.U = m.o.value;
      if (int rc = member_number(model, m.o.value, &m.num)) return frame_fail(model, save, rc);
      m.o.lo = m.o.hi = m.o.value;
    } else {
      m.L = ist.vars.lb[static_cast<size_t>(m.o.var)], m.U = ist.vars.ub[static_cast<size_t>(m.o.var)];
    }
  }
  bool same = numbers == 0;
  for (int k = 1; k < n && same; ++k) same = a[k].o.var == a[0].o.var;
  Result res;
  if (same) {
    res.var = a[0].o.var;
    frame_replace(model, list, row, s, p, res, stack, first);
    return 0;
  }
  if (numbers == n) {
    stack.mark[static_cast<size_t>(first)] = 0;
    return 0;
  }
  const Stats st = stats_of(a, sg);
  std::vector<int> keep;
  for (int k = 0; k < n; ++k)
    if ((sg > 0 ? a[k].U : -a[k].L) >= st.lmax) keep.push_back(k);
  if (keep.size() == 1) {
    const MmArg &m = a[keep[0]];
    res.var = m.o.var, res.num = m.num;
    frame_replace(model, list, row, s, p, res, stack, first);
    return 0;
  }
  const bool all_kept = static_cast<int>(keep.size()) == n;
  if (!all_kept) compact(eq, s, p, a, keep, false);
  if (int rc = member_result(model, list, row, s, p, res, true, 'C'))
    return frame_fail(model, save, rc);
  if (res.var >= 0 && !(level == kLevelDefine && res.found)) {
    VariableTable &v = ist.vars;
    bool integral = all_kept && !int_type_ok(v.types[static_cast<size_t>(res.var)]);
    for (int k = 0; k < n && integral; ++k)
      integral = a[k].o.var >= 0 ? int_type_ok(v.types[static_cast<size_t>(a[k].o.var)])
                                 : a[k].o.value == std::floor(a[k].o.value);
    if (integral) {
      const bool unit = v.lb[static_cast<size_t>(res.var)] == 0 && v.ub[static_cast<size_t>(res.var)] == 1;
      frame_set_type(v, res.var, unit ? 'B' : 'I');
    }
    int rc = 0;
    if (level == kLevelDefine) {
      rc = frame_define(model, list, s, p + 1, res.var);
    } else if (reduced_level(level) != kLevelBoundsOnly) {
      const FrameTol tol = frame_tol(model, list, row);
      rc = minmax_rows(model, res.var, a, keep, st, sg, (1 + tol.box) * tol.bndlim, res.lo, res.hi);
    }
    if (rc) return frame_fail(model, save, rc);
  }
  frame_replace(model, list, row, s, p, res, stack, first);
  return 0;
}

const relax_member kMembers[] = {
    {EP_MAX, nullptr, DoMinMaxRelax, nullptr},
    {EP_MIN, nullptr, DoMinMaxRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_minmax(int *count) {
  *count = 2;
  return kMembers;
}
