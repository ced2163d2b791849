// Relaxation of the three-operand normal density and distribution
// NORMPDF(x, mean, deviation) and NORMCDF(x, mean, deviation). With
// z = (x - mean)/deviation the interpreter gives the density phi(z)/deviation
// and the distribution Phi(z); these members reproduce exactly those values.
// They add no envelope rows: in the lifting level they split the operator
// into auxiliary variables tied by defining rows (z, the standard density
// or probability of z, and for the density the quotient by the deviation),
// so the standard operators in the appended rows get their own envelopes
// when those rows are relaxed. In every other level the operator stays.
#include <cmath>
#include <vector>

#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

struct Range {
  double lo = 0, hi = 0, mid = 0;
  bool fixed = false;
};

struct Normal {
  bool density = false;
  int s = 0, sm = 0, ss = 0, p = 0;  // starts of x, mean, deviation; operator word
  Range x, m, sd;
  int sigma = -1;                    // the deviation's variable when it is not fixed
  double dl = 0, du = 0, zl = 0, zu = 0;
  int z = -1;
};

Equation &list_of(ZQmodel *model, int list) { return list ? model->instr->con : model->instr->obj; }

int range_of(ZQmodel *model, int list, int s, int e, double flt, Range &r) {
  double v = 0;
  if (int rc = frame_range(model, list, s, e, &v, &r.lo, &r.hi)) return rc;
  r.fixed = relax_calc_gap(2, r.hi, r.lo, flt) < flt;
  r.mid = 0.5 * (r.lo + r.hi);
  return 0;
}

int push_var(Equation &con, int v) { return PushInstruction(con, EP_PUSH_VAR, v); }
int push_num(ZQmodel *model, double value) {
  Instruction &st = *model->instr;
  return PushNumber(st.con, st.nums, value);
}
int push_words(Equation &con, std::initializer_list<int> words) {
  for (int w : words)
    if (int rc = PushInstKode(con, w)) return rc;
  return 0;
}
int new_var(ZQmodel *model, double lo, double hi, int *v) {
  return AddVariable(model->instr->vars, 'C', v, lo, hi);
}

// The deviation as a variable: its own when its code is one push, else an
// auxiliary variable with its defining row.
int sigma_variable(ZQmodel *model, int list, Normal &n) {
  const Equation &eq = list_of(model, list);
  if (single_instruction(eq, n.ss, n.p) && eq.code[static_cast<size_t>(n.ss)] == EP_PUSH_VAR) {
    n.sigma = eq.code[static_cast<size_t>(n.ss) + 1];
    return 0;
  }
  if (int rc = new_var(model, n.sd.lo, n.sd.hi, &n.sigma)) return rc;
  Equation &con = model->instr->con;
  if (int rc = PushExpression(list_of(model, list), con, n.ss, n.p)) return rc;
  if (int rc = push_words(con, {EP_PUSH_VAR, n.sigma, EP_MINUS})) return rc;
  return AddConstraint(con, 'E');
}

// The rows of z: (x - mean)/deviation - z = 0 in the form the fixed
// operands allow.
int argument_rows(ZQmodel *model, int list, Normal &n) {
  Equation &con = model->instr->con;
  const Equation &eq = list_of(model, list);
  auto diff = [&]() {
    int rc = PushExpression(eq, con, n.s, n.sm);
    if (!rc) rc = PushExpression(list_of(model, list), con, n.sm, n.ss);
    return rc ? rc : PushInstKode(con, EP_MINUS);
  };
  int rc = 0;
  if (n.sd.fixed) {
    if ((rc = diff()) || (rc = push_num(model, n.sd.mid)) || (rc = PushInstKode(con, EP_DIVIDE)))
      return rc;
  } else if (n.x.fixed && n.m.fixed) {
    if ((rc = push_num(model, n.x.mid - n.m.mid)) || (rc = push_var(con, n.sigma)) ||
        (rc = PushInstKode(con, EP_DIVIDE)))
      return rc;
  } else {
    int d = -1;
    if ((rc = new_var(model, n.dl, n.du, &d)) || (rc = diff()) ||
        (rc = push_words(con, {EP_PUSH_VAR, d, EP_MINUS})) || (rc = AddConstraint(con, 'E')) ||
        (rc = push_words(con, {EP_PUSH_VAR, d, EP_PUSH_VAR, n.sigma, EP_DIVIDE})))
      return rc;
  }
  if ((rc = new_var(model, n.zl, n.zu, &n.z))) return rc;
  if ((rc = push_words(con, {EP_PUSH_VAR, n.z, EP_MINUS}))) return rc;
  return AddConstraint(con, 'E');
}

// v / deviation - r = 0 for a deviation that is not fixed, v a variable
// (var >= 0) or the number value; r has the bounds [lo, hi] / deviation.
int quotient_row(ZQmodel *model, const Normal &n, int var, double value, double lo, double hi,
                 int *r) {
  double rl = 0, ru = 0;
  IntervalDivide(&rl, &ru, lo, hi, n.sd.lo, n.sd.hi);
  Equation &con = model->instr->con;
  int rc = new_var(model, rl, ru, r);
  if (!rc) rc = var >= 0 ? push_var(con, var) : push_num(model, value);
  if (!rc) rc = push_words(con, {EP_PUSH_VAR, n.sigma, EP_DIVIDE, EP_PUSH_VAR, *r, EP_MINUS});
  return rc ? rc : AddConstraint(con, 'E');
}

// The words written over the operator's code: a variable, a number, or a
// variable over the fixed deviation.
struct Written {
  std::vector<int> words;
  int mark = 1;
};

int folded(ZQmodel *model, const Normal &n, Written &out) {
  const double z = 0.5 * (n.zl + n.zu);
  double Phi = 0, phi = 0;
  CalcPSNrml(&z, &Phi, &phi, nullptr);
  Instruction &st = *model->instr;
  int k = 0;
  if (!n.density || n.sd.fixed) {
    if (int rc = AddNumber(st.nums, &k, n.density ? phi / n.sd.mid : Phi)) return rc;
    out.words = {EP_PUSH_NUM, k}, out.mark = 0;
    return 0;
  }
  int c = -1;
  if (int rc = quotient_row(model, n, -1, phi, phi, phi, &c)) return rc;
  out.words = {EP_PUSH_VAR, c};
  return 0;
}

int lifted(ZQmodel *model, int list, Normal &n, Written &out) {
  if (int rc = argument_rows(model, list, n)) return rc;
  double fl = 0, fu = 0;
  if (n.density) IntervalNormSDist(&fl, &fu, n.zl, n.zu);
  else IntervalPsn(&fl, &fu, n.zl, n.zu);
  Equation &con = model->instr->con;
  int y = -1;
  int rc = new_var(model, fl, fu, &y);
  if (!rc) rc = push_words(con, {EP_PUSH_VAR, n.z, n.density ? EP_NORMDENS : EP_PSN, EP_PUSH_VAR, y, EP_MINUS});
  if (!rc) rc = AddConstraint(con, 'E');
  if (rc) return rc;
  if (!n.density) {
    out.words = {EP_PUSH_VAR, y};
  } else if (n.sd.fixed) {
    int k = 0;
    if ((rc = AddNumber(model->instr->nums, &k, n.sd.mid))) return rc;
    out.words = {EP_PUSH_VAR, y, EP_PUSH_NUM, k, EP_DIVIDE};
  } else {
    int r = -1;
    if ((rc = quotient_row(model, n, y, 0, fl, fu, &r))) return rc;
    out.words = {EP_PUSH_VAR, r};
  }
  return 0;
}

int relax_normal(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level,
                 bool density) {
  (void)row;
  if (*top < 2) return ZQERR_INSTRUCTION_SYNTAX;
  Normal n;
  n.density = density, n.p = p;
  n.s = stack.pos[static_cast<size_t>(*top) - 2];
  n.sm = stack.pos[static_cast<size_t>(*top) - 1];
  n.ss = stack.pos[static_cast<size_t>(*top)];
  *top -= 2;
  if (level != kLevelDefine) {
    stack.mark[static_cast<size_t>(*top)] = -2;
    return 0;
  }
  FrameSave save;
  frame_save(model, list, n.s, p, save);
  const double flt = frame_tol(model, list, -1).flt;
  Written out;
  int rc = range_of(model, list, n.s, n.sm, flt, n.x);
  if (!rc) rc = range_of(model, list, n.sm, n.ss, flt, n.m);
  if (!rc) rc = range_of(model, list, n.ss, p, flt, n.sd);
  if (!rc && n.sd.lo <= 0) rc = ZQERR_ERROR_IN_INPUT;
  if (!rc) {
    if (n.x.fixed && n.m.fixed) n.dl = n.du = n.x.mid - n.m.mid;
    else IntervalMinus(&n.dl, &n.du, n.x.lo, n.x.hi, n.m.lo, n.m.hi);
    if (n.sd.fixed) n.zl = n.dl / n.sd.mid, n.zu = n.du / n.sd.mid;
    else IntervalDivide(&n.zl, &n.zu, n.dl, n.du, n.sd.lo, n.sd.hi), rc = sigma_variable(model, list, n);
  }
  if (!rc) {
    if (relax_calc_gap(2, n.zu, n.zl, flt) < flt) rc = folded(model, n, out);
    else rc = lifted(model, list, n, out);
  }
  if (rc) {
    frame_fail(model, save, rc);
    stack.mark[static_cast<size_t>(*top)] = -2;
    return rc;
  }
  Equation &eq = list_of(model, list);
  for (size_t k = 0; k < out.words.size(); ++k) eq.code[static_cast<size_t>(n.s) + k] = out.words[k];
  EraseExpression(eq, n.s + static_cast<int>(out.words.size()), p + 1);
  stack.pos[static_cast<size_t>(*top)] = n.s;
  stack.mark[static_cast<size_t>(*top)] = out.mark;
  return 0;
}

int DoNormalPDFRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return relax_normal(m, list, row, p, s, top, level, true);
}
int DoNormalCDFRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return relax_normal(m, list, row, p, s, top, level, false);
}

const relax_member kMembers[] = {
    {EP_NORMPDF, nullptr, DoNormalPDFRelax, nullptr},
    {EP_NORMCDF, nullptr, DoNormalCDFRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_normal(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}
