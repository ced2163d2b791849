// The cut pass at a box (see cut_pass.h). The row walk keeps, per stack
// entry, where its code starts and whether it depends on a variable; the
// tangent family of a one-argument operator asks for a plain variable
// argument x, a row of the form op(x) - y, a point x that moved since the
// last round and a point that violates y vs op(x); then the tangent there
// and at the inverse point (where the graph meets the current y) go to the
// relaxation model. SIN, COS and TAN go to their stretch rules
// (cut_trig.cpp), quotients, powers and the two-argument functions to theirs
// (cut_binary_ops.cpp).
#include "model/model_access.h"
#include "global/cuts/cut_pass.h"
#include "global/cuts/cut_sdp.h"

#include <cmath>

#include "global/cuts/cut_binary_ops.h"
#include "global/cuts/cut_trig.h"
#include "global/cuts/inst_cutlist.h"
#include "global/envelope/envelope.h"
#include "global/reform/global_rows.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

// Bisection halves the bracket each round, so [0, 1] comes down to the 1e-14 width in fewer than
// 50 rounds; this cap is a backstop for brackets that never get that narrow.
constexpr int kRootRounds = 2000;
// Returned for two different outcomes of findInversePoint: no change of sign between the ends, and
// the round limit reached.
constexpr int kErrRootLimit = 2349;
constexpr int kErrNoModel = 2033;

// What an opcode does to the walk's stack. push and vpush add entries, keep leaves the top entry
// alone, convex, concave and trig may cut but also keep the depth, and the others, usrcod and
// error apart, replace their operands by one result. The choice must match the operand count of
// the opcode, or the depth check at the end of the row fails.
enum class Act { push, vpush, keep, convex, concave, trig, merge2, divide, power, merge3, merge4,
                 counted, counted2, sumprod, sumif, vlookup, quadprod, cond, usrcod, error };

// The switch holds the opcodes with a group of their own; the two-operand ones without cuts are
// tested after it. An opcode in neither place becomes Act::error, which step turns into a syntax
// error, so a new opcode must be entered here before a walked row may contain it.
Act act_of(int op) {
  switch (op) {
    case EP_PUSH_NUM: case EP_PUSH_VAR: case EP_PUSH_STR: case 1092: return Act::push;
    case EP_PI: case EP_FALSE: case EP_TRUE: return Act::push;
    case EP_VPUSH_NUM: case EP_VPUSH_VAR: case EP_VPUSH_STR: return Act::vpush;
    case EP_NOT: case EP_PERCENT: case EP_POSATE: case EP_NEGATE: case EP_ATAN: case EP_ASIN:
    case EP_ACOS: case EP_PSN: case EP_SIGN: case EP_FLOOR: case EP_RAND: case EP_NORMDENS:
    case EP_SINH: case EP_TANH: case EP_ASINH: case EP_ATANH: case EP_NORMSINV: case EP_INT:
    case EP_RADIANS: case EP_DEGREES: case EP_ERF: case EP_LOGIT: return Act::keep;
    case EP_ABS: case EP_EXP: case EP_PSL: case EP_LGM: case EP_SQR: case EP_COSH: case EP_LOGX:
    case EP_LNX: case EP_EXPMODIV: return Act::convex;
    case EP_SQRT: case EP_LOG: case EP_LN: case EP_ACOSH: case 1096: case 1097: return Act::concave;
    case EP_SIN: case EP_COS: case EP_TAN: return Act::trig;
    case EP_DIVIDE: return Act::divide;
    case EP_POWER: case EP_PEB: case EP_XEXPNAX: case EP_LMTD: case EP_RLMTD: return Act::power;
    case EP_PBNO: case EP_PFS: case EP_PFD: case EP_NORMINV: case EP_UNIFINV: case EP_NORMPDF:
    case EP_NORMCDF: case EP_PBN: case EP_XPOWDIVAB: case EP_LOGABEXPX: return Act::merge3;
    case EP_PHG: case EP_TRIAINV: return Act::merge4;
    case EP_MIN: case EP_MAX: case EP_VAND: case EP_VOR: case EP_USER: case EP_SUM: case EP_AVG:
    case EP_NPV: case EP_MULTINV: case EP_VMULT: case EP_STDEV: case EP_LOGSUMEXP:
      return Act::counted;
    case EP_LOGSUMAEXP: return Act::counted2;
    case EP_SUMPROD: return Act::sumprod;
    case EP_SUMIF: return Act::sumif;
    case EP_VLOOKUP: return Act::vlookup;
    case EP_QUADPROD: return Act::quadprod;
    case EP_IF: return Act::cond;
    case EP_USRCOD: return Act::usrcod;
    default: break;
  }
  const bool two = op == EP_PLUS || op == EP_MINUS || op == EP_MULTIPLY ||
                   (op >= EP_EQUAL && op <= EP_GTHAN) || op == EP_ATAN2 || op == EP_MOD ||
                   op == EP_FPA || op == EP_FPL || op == EP_PEL || op == EP_PPS || op == EP_PPL ||
                   op == EP_PTD || op == EP_PCX || op == EP_WRAP || op == EP_EXPOINV ||
                   op == EP_LOGB || op == EP_TRUNC || op == EP_ROUND || op == EP_ROUNDUP ||
                   op == EP_ROUNDDOWN || op == EP_PSS || op == EP_SIGNPOWER || op == EP_ATAN2R ||
                   op == EP_POWERUTILITY || op == EP_AND || op == EP_OR;
  return two ? Act::merge2 : Act::error;
}

// State of the walk over one row. The code being read belongs to the atomic model a, while the
// cuts are appended to c. st is the caller's stack, enlarged in place, and top is the index of its
// last entry, -1 when it is empty.
struct Walk {
  ZQmodel *c, *a;
  double *tgc, *cut;
  int add_deg, list, row;
  const Equation &eq;
  CutStack &st;
  int top;
};

// Grows both arrays together before the write, so pos and dep keep equal length. The result is
// always 0, which lets step return the call directly.
int push(Walk &w, int at, int dep) {
  if (w.top + 2 >= static_cast<int>(w.st.pos.size())) {
    const size_t cap = std::max<size_t>(64, 2 * w.st.pos.size());
    w.st.pos.resize(cap), w.st.dep.resize(cap);
  }
  ++w.top;
  w.st.pos[static_cast<size_t>(w.top)] = at, w.st.dep[static_cast<size_t>(w.top)] = dep;
  return 0;
}

// Replaces the top k entries by one that starts where the first of them started and depends on a
// variable if one of them did. With top = 4 and k = 3, entries 2 to 4 collapse into entry 2 and
// top becomes 2. An operator with no operands (k < 1) pushes a constant entry instead; more
// operands than entries is a syntax error.
int merge(Walk &w, long k) {
  if (k < 1) return push(w, 0, 0);
  if (w.top - k + 1 < 0) return ZQERR_INSTRUCTION_SYNTAX;
  int sum = 0;
  for (long i = w.top - k + 1; i <= w.top; ++i) sum += w.st.dep[static_cast<size_t>(i)];
  w.top -= static_cast<int>(k - 1);
  w.st.dep[static_cast<size_t>(w.top)] = sum;
  return 0;
}

// Reading past the code yields 0, the same word the walk skips as filler, so looking ahead needs
// no bounds check of its own.
int word(const Walk &w, int q) { return q < w.eq.code_len ? w.eq.code[static_cast<size_t>(q)] : 0; }

int tangent_family(Walk &w, int p, int sense);

// SIN, COS and TAN: the same argument, movement and definition checks as
// the tangent family, then the stretch rules of cut_trig.cpp.
int trig_family(Walk &w, int p) {
  return tangent_family(w, p, -1);
}

// The tangent family of a convex (sense 1) or concave (sense 0) operator at
// p; sense -1 hands the checked occurrence to the trigonometric cuts.
int tangent_family(Walk &w, int p, int sense) {
  const size_t top = static_cast<size_t>(w.top);
  const int s = w.st.pos[top];
  if (w.st.dep[top] <= 0) return 0;
  // A merged argument can carry a sum above 1, for instance 2 for a product of two variables. The
  // operator's result is one dependent entry, so the mark is reset here, before the returns below
  // that add no cut.
  w.st.dep[top] = 1;
  Instruction &st = *w.a->instr;
  VariableTable &v = st.vars;
  const FrameTol tol = frame_tol(w.a, w.list, -1);
  double val = 0, lo = 0, hi = 0;
  // The stretch s to p leaves out the operator at p, so lo and hi come back as the range of the
  // argument. The evaluations further down end at p + 1 and include the operator.
  if (int rc = exec_instruct(w.a, 3, w.list, -1, 0, s, p, v.start.data(), v.lb.data(), v.ub.data(),
                             &val, nullptr, &lo, &hi, false))
    return rc;
  // An argument whose range has practically closed leaves nothing for a tangent to tighten.
  if (relax_calc_gap(2, hi, lo, tol.flt) < 10 * tol.flt) return 0;
  // A compound argument gets no cut here: the tangent is written in one variable x, whose index is
  // the word after the push.
  if (!single_instruction(w.eq, s, p) || w.eq.code[static_cast<size_t>(s)] != EP_PUSH_VAR) return 0;
  const int x = w.eq.code[static_cast<size_t>(s) + 1];
  // From here on lo and hi are the bounds of x itself. The negated test below also turns away NaN
  // bounds.
  lo = v.lb[static_cast<size_t>(x)], hi = v.ub[static_cast<size_t>(x)];
  if (!(hi > lo)) return 0;
  const double mid = 0.5 * (lo + hi);
  if (std::fabs(relax_calc_gap(2, w.tgc[x], w.cut[x], tol.flt)) < tol.box) return 0;
  // op(x) - y closes the row
  const int e = w.eq.end[static_cast<size_t>(w.row)];
  // Matches the tail of the row after the operator: push of y, its index, then a minus, with zero
  // words allowed between the instructions. Anything else means the operator is not the whole
  // definition of y, and a tangent relating y to op(x) would not follow from the row.
  int q = p + 1;
  while (q < e && word(w, q) == 0) ++q;
  // q + 2 < e + 1 says that the index word at q + 1 still lies inside the row.
  if (!(q + 2 < e + 1 && word(w, q) == EP_PUSH_VAR)) return 0;
  const int y = word(w, q + 1);
  int r = q + 2;
  while (r < e && word(w, r) == 0) ++r;
  if (r >= e || word(w, r) != EP_MINUS || y < 0 || y >= v.count) return 0;
  // A nonzero word after the minus would be a further operation on op(x) - y, so the row would
  // have another form.
  for (int k = r + 1; k < e; ++k)
    if (word(w, k) != 0) return 0;
  // The trigonometric operators leave before the violation test, since that test needs a fixed
  // curvature; trig_cut receives the bounds of x and both points.
  if (sense < 0) {
    const TrigCut c{w.c, w.a, w.tgc, w.cut, w.add_deg, word(w, p), s, p, x, y};
    return trig_cut(c, lo, hi);
  }
  double f = 0, d = 0, fc = 0, dc = 0;
  const int rc1 = exec_instruct(w.a, 2, w.list, -1, x, s, p + 1, w.cut, nullptr, nullptr, &fc, &dc,
                                nullptr, nullptr, false);
  const int rc2 = exec_instruct(w.a, 2, w.list, -1, x, s, p + 1, w.tgc, nullptr, nullptr, &f, &d,
                                nullptr, nullptr, false);
  // A convex operator is cut where y lies below the graph, a concave one where y lies above. For x
  // * x at x = 3, y = 10 returns here and y = 8 goes on to the cuts. The point is dismissed only
  // if both evaluations succeeded.
  if (!rc1 && !rc2 && (sense == 1 ? w.tgc[y] >= f : f >= w.tgc[y])) return 0;
  const bool integer = int_type_ok(v.types[static_cast<size_t>(x)]);
  if (int rc = AddTangCuts(w.c, w.a, w.list, s, p + 1, w.tgc, lo, hi, y, x, sense)) return rc;
  if (int rc = addInverseTangCut(w.c, w.a, w.list, s, p + 1, w.tgc, lo, hi, y, x, sense)) return rc;
  const char type = sense == 1 ? 'G' : 'L';
  // Extra tangents over the interval are optional, so code 2009 or a missing envelope does not end
  // the pass; other errors do.
  if (w.add_deg > 0) {
    const int rc = BuildTangentBnds(w.a, w.c, y, w.list, x, s, lo, mid, hi, p + 1, type, 3, 1);
    if (rc && rc != 2009 && !envelope_missing(rc)) return rc;
  }
  // For an integer x the piecewise cuts are added whatever add_deg is; the spread version after
  // them needs add_deg > 0.
  if (integer)
    if (int rc = AddIntPwsCuts(w.c, w.a, w.list, s, p + 1, w.tgc, lo, hi, y, x, sense)) return rc;
  if (w.add_deg > 0 && integer) {
    const int rc = BuildIntLnrPwsBnds(w.a, w.c, y, w.list, x, s, lo, mid, hi, p + 1, type, 3, 1);
    if (rc && !envelope_missing(rc)) return rc;
  }
  return 0;
}

// Quotients (when the divisor depends on a variable), powers and the
// two-argument functions (when an operand does): their cuts, then the
// merge with the result marked as depending on a variable.
int binary_family(Walk &w, int p, bool divide) {
  if (w.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  const size_t t = static_cast<size_t>(w.top);
  // For a quotient the divisor alone decides: x / 2 is linear in x and needs no cut, while 2 / x
  // does. The merge below still carries the numerator's dependence into the result.
  const bool dep = divide ? w.st.dep[t] > 0 : (w.st.dep[t] > 0 || w.st.dep[t - 1] > 0);
  int rc = 0;
  if (dep) {
    // Filled before the merge, which drops the second operand's entry and with it the start
    // position s2.
    const BinaryCut c{w.c, w.a, w.tgc, w.cut, w.add_deg, w.list, w.row, word(w, p),
                      w.st.pos[t - 1], w.st.pos[t], p};
    rc = binary_cut(c);
  }
  // The merge is done even when the cut failed, and a stack error takes precedence over the cut's
  // code.
  if (int m = merge(w, 2)) return m;
  if (dep) w.st.dep[static_cast<size_t>(w.top)] = 1;
  return rc;
}

// The three entries are the condition and its two branches. A condition that depends on a variable
// merges them all; a constant one is evaluated, and the result depends on a variable only if the
// chosen branch does. With condition 0 and branches x and 5, the result counts as constant.
int condition(Walk &w) {
  if (w.top < 2) return ZQERR_INSTRUCTION_SYNTAX;
  const size_t c = static_cast<size_t>(w.top) - 2;
  if (w.st.dep[c] > 0) return merge(w, 3);
  VariableTable &v = w.a->instr->vars;
  double value = 0;
  // The condition's code ends where the first branch starts, so the two stack positions delimit
  // it.
  if (int rc = exec_instruct(w.a, 1, w.list, -1, 0, w.st.pos[c], w.st.pos[c + 1], v.start.data(),
                             v.lb.data(), v.ub.data(), &value, nullptr, nullptr, nullptr, false))
    return rc;
  // A NaN condition counts as true: value != value holds for NaN alone.
  const bool holds = value != 0 || value != value;
  const int dep = w.st.dep[c + (holds ? 1 : 2)];
  w.top -= 2;
  w.st.dep[c] = dep;
  return 0;
}

// One opcode at *q; moves *q to its last word.
int step(Walk &w, int *q) {
  // The caller's loop advances by one after each call, so *q must be left on the last operand
  // word. One word too few and an operand would be read as an opcode.
  const int at = *q, op = word(w, at);
  switch (act_of(op)) {
    case Act::push:
      // These four carry an operand word, which is skipped; the other pushes, such as EP_PI, are a
      // single word.
      if (op == EP_PUSH_NUM || op == EP_PUSH_VAR || op == EP_PUSH_STR || op == 1092) ++*q;
      return push(w, at, op == EP_PUSH_VAR ? 1 : 0);
    // A count k, then k operand words, one stack entry for each. The entries start at their
    // operand word rather than at an opcode. For k = 3 at position 10, the operands are words 12
    // to 14 and *q ends at 14.
    case Act::vpush: {
      const int k = word(w, ++*q);
      for (int i = 0; i < k; ++i)
        if (int rc = push(w, ++*q, op == EP_VPUSH_VAR ? 1 : 0)) return rc;
      return 0;
    }
    case Act::keep: return w.top < 0 ? ZQERR_INSTRUCTION_SYNTAX : 0;
    case Act::convex: case Act::concave:
      if (w.top < 0) return ZQERR_INSTRUCTION_SYNTAX;
      return tangent_family(w, at, act_of(op) == Act::convex ? 1 : 0);
    case Act::trig:
      if (w.top < 0) return ZQERR_INSTRUCTION_SYNTAX;
      return trig_family(w, at);
    case Act::merge2: return merge(w, 2);
    case Act::divide: case Act::power: return binary_family(w, at, act_of(op) == Act::divide);
    case Act::merge3: return merge(w, 3);
    case Act::merge4: return merge(w, 4);
    case Act::counted: return merge(w, word(w, ++*q));
    case Act::counted2: return merge(w, 2L * word(w, ++*q));
    // The operand count is the product of the two words that follow: 2 and 3 take six entries. The
    // product is formed in long, as in the other counted cases with a multiplication.
    case Act::sumprod: {
      const long k = static_cast<long>(word(w, at + 1)) * word(w, at + 2);
      *q = at + 2;
      return merge(w, k);
    }
    case Act::sumif: return merge(w, 2L * word(w, ++*q) + 1);
    // The second word is skipped and does not enter the count: k = 4 takes nine entries.
    case Act::vlookup: {
      const long k = word(w, at + 1);
      *q = at + 2;
      return merge(w, 2 * k + 1);
    }
    // k * k + k entries, so k = 3 takes twelve.
    case Act::quadprod: {
      const long k = word(w, ++*q);
      return merge(w, k * k + k);
    }
    case Act::cond: return condition(w);
    // Skips its operand word and leaves the stack as it is.
    case Act::usrcod: ++*q; return 0;
    case Act::error: break;
  }
  return ZQERR_INSTRUCTION_SYNTAX;
}

}  // namespace

// Walks one row of the atomic model and appends its cuts to the relaxation model. The caller
// passes top = -1 for an empty stack; a well-formed row then ends with a single entry at index 0,
// and any other depth is a syntax error. Cuts appended before an error stay in the relaxation
// model.
int ZQconvexcutEquation(ZQmodel *cmodel, ZQmodel *amodel, double *tgc_pt, double *cut_pt,
                        int list, int row, CutStack &stack, int top, int add_deg) {
  const Equation &eq = list ? amodel->instr->con : amodel->instr->obj;
  const int s = eq.start[static_cast<size_t>(row)], e = eq.end[static_cast<size_t>(row)];
  if (e <= s) return ZQERR_INSTRUCTION_SYNTAX;
  Equation &ccon = cmodel->instr->con;
  // Remembered before the walk, so that the rows this call appends can be told from the earlier
  // ones when the flag is passed on.
  const int rows0 = ccon.nrows;
  Walk w{cmodel, amodel, tgc_pt, cut_pt, add_deg, list, row, eq, stack, top};
  for (int q = s; q < e; ++q) {
    if (word(w, q) == 0) continue;
    if (int rc = step(w, &q)) return rc;
  }
  if (w.top != 0) return ZQERR_INSTRUCTION_SYNTAX;
  const int flag = eq.flags.size() > static_cast<size_t>(row) ? eq.flags[static_cast<size_t>(row)] : 0;
  // The new cuts inherit the flag of the row they came from, provided the flag array already
  // covers them.
  if (flag != 0 && ccon.flags.size() >= static_cast<size_t>(ccon.nrows))
    for (int r = rows0; r < ccon.nrows; ++r) ccon.flags[static_cast<size_t>(r)] += flag;
  return 0;
}

// Bisection on x with the rest of the point held fixed. point[x] serves as scratch space and is
// restored on every path, so the point must not be shared with another thread during the call.
// *result is written on success only.
int findInversePoint(ZQmodel *amodel, int list, int start, int end, double *point, int y,
                     double lo, double hi, int x, double *result) {
  const double saved = point[x], y0 = point[y];
  auto g = [&](double u, double *out) {
    point[x] = u;
    double f = 0;
    const int rc = exec_instruct(amodel, 1, list, -1, 0, start, end, point, nullptr, nullptr, &f,
                                 nullptr, nullptr, nullptr, false);
    *out = f - y0;
    return rc;
  };
  // bisection on a bracket [a, b] with g(a), g(b) of opposite signs
  double a = lo, b = hi, ga = 0, gb = 0;
  int rc = g(a, &ga);
  if (!rc) rc = g(b, &gb);
  if (!rc && ga * gb > 0) rc = kErrRootLimit;  // no root on the interval
  int rounds = 0;
  // A root at an end closes the bracket, so the loop is skipped and the midpoint is that end.
  if (!rc && ga == 0) b = a;
  if (!rc && gb == 0) a = b;
  // The width is relative for large brackets and absolute below 1, so a root near zero does not
  // demand ever smaller steps.
  while (!rc && b - a > 1e-14 * std::max(1.0, std::fabs(a) + std::fabs(b))) {
    if (++rounds > kRootRounds) {
      rc = kErrRootLimit;
      break;
    }
    const double m = 0.5 * (a + b);
    double gm = 0;
    if ((rc = g(m, &gm))) break;
    // The half that keeps the change of sign survives. For u * u = 2 on [0, 4], the midpoint 2
    // gives +2 against -2 at the left end, so b becomes 2; the next midpoint 1 gives -1 and a
    // becomes 1.
    if (gm == 0) a = b = m;
    else if ((gm > 0) == (ga > 0)) a = m, ga = gm;
    else b = m;
  }
  point[x] = saved;
  if (!rc) *result = 0.5 * (a + b);
  return rc;
}

int addInverseTangCut(ZQmodel *cmodel, ZQmodel *amodel, int list, int start, int end,
                      double *point, double lo, double hi, int y, int x, int sense) {
  const Equation &eq = list ? amodel->instr->con : amodel->instr->obj;
  // end is exclusive, so the operator is the last word of the stretch.
  const int op = eq.code[static_cast<size_t>(end) - 1];
  const double y0 = point[y];
  double xs = 0;
  // Operators with a simple inverse are solved in closed form, the next group by bisection, and
  // the rest get no inverse tangent.
  switch (op) {
    case EP_SQRT: xs = y0 * y0; break;
    case EP_LOG: xs = std::pow(10.0, y0); break;
    case EP_LN: xs = std::exp(y0); break;
    case EP_EXP:
      // The exponential never reaches a value of 0 or less, so there is no inverse point.
      if (y0 <= 0) return 0;
      xs = std::log(y0);
      break;
    case EP_SQR:
      if (y0 < 0) return 0;
      // Of the two roots, the one on the side of the current x is taken: x = -3 and y = 4 give -2.
      xs = point[x] < 0 ? -std::sqrt(y0) : std::sqrt(y0);
      break;
    case EP_PSL: case EP_LGM: case EP_COSH: case EP_ACOSH: case EP_LOGX: case EP_LNX: case 1096:
    case 1097:
      // Not finding a root just means no extra cut; the error is not passed on.
      if (findInversePoint(amodel, list, start, end, point, y, lo, hi, x, &xs)) return 0;
      break;
    default: return 0;
  }
  // Drops an inverse point outside the bounds of x, and a NaN as well.
  if (!(xs >= lo && xs <= hi)) return 0;
  const double saved = point[x];
  // The tangent is taken at the point passed in, so x is moved there for the call and put back
  // before the return code is looked at. For x * x at (3, 4) the inverse point is 2, and its
  // tangent 4x - 4 demands y >= 8 at x = 3.
  point[x] = xs;
  const int rc = AddTangCuts(cmodel, amodel, list, start, end, point, lo, hi, y, x, sense);
  point[x] = saved;
  return rc;
}

namespace {

// A tangent of one record at the point over the relaxation model's bounds.
int record_tangent(ZQmodel *c, const ConvexFuncRecord &r, ZQmodel *src, double *pt, int x,
                   int sense) {
  const Equation &eq = src->instr->con;
  const int s = eq.start[static_cast<size_t>(r.row)];
  return AddTangCuts(c, src, 1, s, s + r.codeLength, pt, c->lb[x], c->ub[x], r.auxVar, x, sense);
}

// Tangents of a one-variable function that changes curvature at A. Sense 1 supports it from below
// and sense 0 from above; f is its value at the point and tol the slack for a violation.
int split_record(ZQmodel *c, const ConvexFuncRecord &r, ZQmodel *src, double *pt, double f,
                 double tol) {
  if (r.nVars != 1) return 0;
  const int x = r.vars[0], y = r.auxVar;
  const double A = r.splitPoint, w = r.touchPoint;
  // Convex left of A and concave right of it. A box wholly on one side is treated as plain concave
  // or convex; otherwise the record's convex flag picks the side, and w limits where a tangent is
  // taken.
  if (r.shape == 0 || r.shape == 2) {
    if (c->lb[x] >= A && pt[y] > f + tol) return record_tangent(c, r, src, pt, x, 0);
    if (c->ub[x] <= A && f > pt[y] + tol) return record_tangent(c, r, src, pt, x, 1);
    if (r.convex && w > pt[x] && f > pt[y] + tol) return record_tangent(c, r, src, pt, x, 1);
    if (!r.convex && pt[x] > w && pt[y] > f + tol) return record_tangent(c, r, src, pt, x, 0);
    return 0;
  }
  // The mirrored shapes, concave left of A and convex right of it: senses and comparisons with w
  // are swapped. With A = 0 and a lower bound of 1, the sense is 1 here but 0 above.
  if (r.shape == 1 || r.shape == 3) {
    if (c->lb[x] >= A) return record_tangent(c, r, src, pt, x, 1);
    if (c->ub[x] <= A) return record_tangent(c, r, src, pt, x, 0);
    if (r.convex && pt[x] > w && f > pt[y] + tol) return record_tangent(c, r, src, pt, x, 1);
    if (!r.convex && w > pt[x] && pt[y] > f + tol) return record_tangent(c, r, src, pt, x, 0);
  }
  return 0;
}

}  // namespace

// Evaluates each record's function at the point and cuts where its variable auxVar violates it.
// The same variable indices address the point, the record's code and the relaxation model's
// bounds, so the numbering of both models must agree. A model without records is no error.
int AddConvexFuncCuts(ZQmodel *cmodel, double *tgc_pt) {
  relax_state *rs = relax_state_peek(cmodel);
  if (!rs || !rs->convfModel || rs->nConvexFunc < 1 || !rs->convexFunc) return 0;
  ZQmodel *src = rs->convfModel;
  double tol = 1e-6;
  model_get_dou_param(cmodel, ZQ_DPARAM_NLP_FEASTOL, &tol);
  for (int k = 0; k < rs->nConvexFunc; ++k) {
    const ConvexFuncRecord &r = rs->convexFunc[k];
    const Equation &eq = src->instr->con;
    const int s = eq.start[static_cast<size_t>(r.row)];
    double f = 0;
    if (int rc = exec_instruct(src, 1, 1, -1, 0, s, s + r.codeLength, tgc_pt, nullptr, nullptr, &f,
                               nullptr, nullptr, nullptr, false))
      return rc;
    const double yv = tgc_pt[r.auxVar];
    int rc = 0;
    if (r.hasSplit) {
      rc = split_record(cmodel, r, src, tgc_pt, f, tol);
    } else {
      // Convex records bound auxVar from below, the others from above. With f = 5 and a convex
      // record, a value of 4 is violated and 6 is not.
      const bool violated = r.convex ? f > yv + tol : f + tol < yv;
      if (violated && r.nVars > 1) {
        // The bounds are gathered by position in r.vars, in step with the variable list passed
        // beside them.
        std::vector<double> lo(static_cast<size_t>(r.nVars)), hi(static_cast<size_t>(r.nVars));
        for (int j = 0; j < r.nVars; ++j) lo[j] = cmodel->lb[r.vars[j]], hi[j] = cmodel->ub[r.vars[j]];
        rc = AddMultiDimTangCuts(cmodel, src, 1, s, s + r.codeLength, tgc_pt, r.auxVar, r.nVars,
                                 r.vars, lo.data(), hi.data(), r.convex ? 1 : 0);
      } else if (violated && r.nVars == 1) {
        rc = record_tangent(cmodel, r, src, tgc_pt, r.vars[0], r.convex ? 1 : 0);
      }
    }
    if (rc) return rc;
  }
  return 0;
}

// The order matters: tangents of rows and records first, then the pending entries of the cut list
// and its update, and last the fresh declared-row and semidefinite cuts, which thus come after the
// update. omodel may be null; the other two models need at least one row and one variable.
int add_recur_tgcuts(ZQmodel *cmodel, ZQmodel *amodel, ZQmodel *omodel, double *tgc_pt,
                     double *cut_pt, int add_deg) {
  for (ZQmodel *m : {cmodel, amodel})
    if (!m || !m->instr || m->instr->con.nrows < 1 || m->instr->vars.count < 1) return kErrNoModel;
  CutStack stack;
  stack.pos.assign(64, 0), stack.dep.assign(64, 0);
  const global_rows *gr = global_rows_peek(amodel);
  const Equation &con = amodel->instr->con;
  // A negative boundary holds the first appended row with its sign changed: -12 starts the walk at
  // row 12. Without one, first equals the row count and no row is walked.
  const int first = gr && gr->added_row_boundary < 0 ? -gr->added_row_boundary : con.nrows;
  for (int r = first; r < con.nrows; ++r) {
    // Class 0 rows are passed over; a row beyond the class array is walked.
    if (con.cls.size() > static_cast<size_t>(r) && con.cls[static_cast<size_t>(r)] == 0) continue;
    if (int rc = ZQconvexcutEquation(cmodel, amodel, tgc_pt, cut_pt, 1, r, stack, -1, add_deg))
      return rc;
  }
  if (int rc = AddConvexFuncCuts(cmodel, tgc_pt)) return rc;
  // pending entries: the declared-row planes and the eigenvector cuts go
  // back; the pairwise-product cuts are made afresh, so one left pending is
  // dropped
  if (InstCutlist *l = inst_cutlist_peek(amodel); l && l->count > 0) {
    int rc = 0;
    {
      // Held for the loop alone and released before UpdateInstCutlist. A std::mutex cannot be
      // taken twice by one thread, so nothing called in this loop may lock the list again.
      std::lock_guard<std::mutex> guard(l->lock);
      for (int k = 0; k < l->count && !rc; ++k) {
        // Status 0 marks a pending entry; other values are left as they are.
        if (l->status[k] != 0) continue;
        int row = -1;
        if (l->entries[k].kind == 1) rc = put_back_declared_cut(cmodel, omodel, l->entries[k], &row);
        else if (l->entries[k].kind == 2) rc = put_back_sdp_cut(cmodel, amodel, l->entries[k], &row);
        // Holds the new row number, or -1 for an entry that was not put back, so no entry visited
        // here stays pending.
        l->status[k] = row;
      }
    }
    if (rc) return rc;
    if ((rc = UpdateInstCutlist(cmodel, amodel))) return rc;
  }
  if (omodel && omodel->instr && !omodel->instr->special.empty())
    if (int rc = AddSpeceqnTangentPlaneCut(cmodel, amodel, omodel, tgc_pt, add_deg)) return rc;
  // semidefinite cuts, unless the relaxation keeps semidefinite blocks itself
  if (cmodel->nPOSD == 0)
    if (int rc = AddSDPCut(cmodel, amodel, tgc_pt)) return rc;
  return 0;
}
