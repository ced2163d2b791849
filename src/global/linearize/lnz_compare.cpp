// Mixed-integer forms of the comparisons: a binary per side of the
// difference of the two operands, tied to it by big-M rows with the
// strictness constant separating "less" from "less or equal"; equality gets
// unit steps when both sides are integer-valued. A comparison whose ranges
// decide it folds to a constant. Two IF shapes met at their comparison are
// written as ABS, MIN or MAX instead.
#include <cmath>

#include "funcs/interval.h"
#include "global/linearize/linearize.h"

namespace {

constexpr double kZeroPush = 2.220446049250313e-16;  // a push this small reads as 0

bool zero_push(const LnzRun &r, const Equation &l, int b, int e) {
  return e - b == 2 && l.code[static_cast<size_t>(b)] == EP_PUSH_NUM &&
         std::fabs(inst_numval(r.model, l.code[static_cast<size_t>(b) + 1])) < kZeroPush;
}

bool same_words(const Equation &l, int a, int b, int k) {
  for (int i = 0; i < k; ++i)
    if (l.code[static_cast<size_t>(a + i)] != l.code[static_cast<size_t>(b + i)]) return false;
  return true;
}

int word(const Equation &l, int k) { return l.code[static_cast<size_t>(k)]; }

// IF(X < 0, -X, X) and its mirror images as ABS(X) or -ABS(X).
bool if_abs(LnzRun &r, Equation &l, int *pos, int row_end, LnzStack &s) {
  const int c = *pos, ls = s.start[static_cast<size_t>(s.top - 1)];
  const int rs = s.start[static_cast<size_t>(s.top)];
  const int op = word(l, c);
  int xb = 0, k = 0;
  bool zero_left = false;
  if (zero_push(r, l, ls, rs)) xb = rs, k = c - rs, zero_left = true;
  else if (zero_push(r, l, rs, c)) xb = ls, k = rs - ls;
  else return false;
  // X < 0 (or 0 > X) reads as the negative sense.
  bool neg;
  if (op == EP_LTHAN || op == EP_LTOREQ) neg = !zero_left;
  else if (op == EP_GTHAN || op == EP_GTOREQ) neg = zero_left;
  else return false;
  const int ifp = c + 2 * k + 2;
  if (ifp >= row_end || word(l, ifp) != EP_IF || ifp + 1 >= row_end) return false;
  if (!same_words(l, xb, c + 1, k)) return false;
  bool first_neg = word(l, c + 1 + k) == EP_NEGATE;
  const int second = c + 1 + k + (first_neg ? 1 : 0);
  if (!same_words(l, xb, second, k)) return false;
  if (!first_neg && word(l, second + k) != EP_NEGATE) return false;
  if (first_neg && second + k != ifp) return false;
  std::vector<int> x(l.code.begin() + xb, l.code.begin() + xb + k);
  std::copy(x.begin(), x.end(), l.code.begin() + ls);
  int at = ls + k;
  l.code[static_cast<size_t>(at++)] = EP_ABS;
  if ((neg && !first_neg) || (!neg && first_neg)) l.code[static_cast<size_t>(at++)] = EP_NEGATE;
  EraseExpression(l, at, ifp + 1);
  s.top -= 2;
  *pos = ls - 1;
  return true;
}

// IF(L op R, L, R) and IF(L op R, R, L) as MIN or MAX of L and R.
bool if_minmax(Equation &l, int *pos, int row_end, LnzStack &s) {
  const int c = *pos, ls = s.start[static_cast<size_t>(s.top - 1)];
  const int rs = s.start[static_cast<size_t>(s.top)];
  const int e = c + (c - ls) + 1;
  if (e + 1 >= row_end || word(l, e) != EP_IF) return false;
  const int nl = rs - ls, nr = c - rs;
  bool case_a = same_words(l, ls, c + 1, nl) && same_words(l, rs, c + 1 + nl, nr);
  bool case_b = !case_a && same_words(l, rs, c + 1, nr) && same_words(l, ls, c + 1 + nr, nl);
  if (!case_a && !case_b) return false;
  const int op = word(l, c);
  const bool less = op == EP_LTHAN || op == EP_LTOREQ;
  l.code[static_cast<size_t>(c)] = (less == case_a) ? EP_MIN : EP_MAX;
  l.code[static_cast<size_t>(c) + 1] = 2;
  EraseExpression(l, c + 2, e + 1);
  *pos = c - 1;
  return true;
}

}  // namespace

int DoInequalityMagic(LnzRun &r, int kind, int *pos, int row_end, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  if (if_abs(r, l, pos, row_end, s)) return 0;
  if (if_minmax(l, pos, row_end, s)) return 0;
  const int c = *pos, ls = s.start[static_cast<size_t>(s.top - 1)];
  const int rs = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  int dop = 0;
  double d = 0;
  if (int rc = lnz_decide_delta(r, &dop, &d)) return mark.fail(rc);
  const int op = word(l, c);
  const bool ge = op == EP_GTOREQ, gt = op == EP_GTHAN, le = op == EP_LTOREQ, lt = op == EP_LTHAN;
  double llo = 0, lhi = 0, rlo = 0, rhi = 0, u = 0, v = 0;
  if (int rc = lnz_range(r, kind, ls, rs, &llo, &lhi)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, rs, c, &rlo, &rhi)) return mark.fail(rc);
  IntervalMinus(&u, &v, llo, lhi, rlo, rhi);
  const bool always = (u >= 0 && ge) || (u > d && gt) || (v <= 0 && le) || (v < -d && lt);
  // L >= R is false only when the difference is below 0 everywhere, and
  // L <= R only when it is above 0 everywhere.
  const bool never = (v < 0 && ge) || (v < -d && gt) || (u > 0 && le) || (u > d && lt);
  if (always || never) {
    lnz_replace_num(l, ls, c, always ? kOpOne : kOpZero);
    --s.top;
    return 0;
  }
  if (ge || lt) v += d;
  else u -= d;
  const double bigm = lnz_bigm(*r.st);
  int U = 0, Lc = 0, zp = 0, zm = 0;
  int rc = lnz_coef(r, v < bigm, v, &U);
  if (!rc) rc = lnz_coef(r, u > -bigm, -u, &Lc);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &zp);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &zm);
  if (!rc) {
    LnzRow row(r);
    row.code(kind, ls, rs).code(kind, rs, c, -1).cv(U, zp, -1);
    if (ge || lt) row.n(dop);
    rc = row.close('L');
  }
  if (!rc) {
    LnzRow row(r);
    row.code(kind, rs, c).code(kind, ls, rs, -1).cv(Lc, zm, -1);
    if (le || gt) row.n(dop);
    rc = row.close('L');
  }
  if (!rc) rc = LnzRow(r).v(zm).v(zp).n(kOpOne, -1).close('E');
  if (rc) return mark.fail(rc);
  lnz_replace_var(l, ls, c, (ge || gt) ? zp : zm);
  --s.top;
  s.mark[static_cast<size_t>(s.top)] = 1;
  return 0;
}

int expression_is_integer(LnzRun &r, int kind, int first, int end, int *flag) {
  *flag = 0;
  if (kind != 0 && kind != 1) return ZQERR_ERROR_IN_INPUT;
  const Equation &l = lnz_list(*r.st, kind);
  const double tol = lnz_dparam(r.model, ZQ_DPARAM_MIP_INTTOL, 1e-6), bound = lnz_bigm(*r.st);
  // Walk the code as a sum of terms c, v, c*v, v*c joined by + and -, with
  // negation; anything else is not read as integer.
  int k = first;
  std::vector<int> kinds;  // 0 integer constant, 1 integer variable, 2 integer term
  while (k < end) {
    const int w = word(l, k);
    if (w == 0) { ++k; continue; }
    if (w == EP_TRUE || w == EP_FALSE) kinds.push_back(0), ++k;
    else if (w == EP_PUSH_NUM) {
      if (!lnz_is_integer(inst_numval(r.model, word(l, k + 1)), tol, bound)) return 0;
      kinds.push_back(0), k += 2;
    } else if (w == EP_PUSH_VAR) {
      if (!int_type_ok(r.st->vars.types[static_cast<size_t>(word(l, k + 1))])) return 0;
      kinds.push_back(1), k += 2;
    } else if (w == EP_PLUS || w == EP_MINUS || w == EP_MULTIPLY) {
      if (kinds.size() < 2) return 0;
      const int b = kinds.back();
      kinds.pop_back();
      const int a = kinds.back();
      // A product of two variables is integer too, but not linear: keep the
      // linear reading only.
      if (w == EP_MULTIPLY && a != 0 && b != 0) return 0;
      kinds.back() = std::max(a, b);
      ++k;
    } else if (w == EP_NEGATE) {
      if (kinds.empty()) return 0;
      ++k;
    } else {
      return 0;
    }
  }
  *flag = kinds.size() == 1 ? 1 : 0;
  return 0;
}

int DoEqualMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int ls = s.start[static_cast<size_t>(s.top - 1)], rs = s.start[static_cast<size_t>(s.top)];
  const bool eq = word(l, pos) == EP_EQUAL;
  LnzMark mark(r, kind);
  double llo = 0, lhi = 0, rlo = 0, rhi = 0, dlo = 0, dhi = 0, d = 0;
  int dop = 0;
  if (int rc = lnz_range(r, kind, ls, rs, &llo, &lhi)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, rs, pos, &rlo, &rhi)) return mark.fail(rc);
  IntervalMinus(&dlo, &dhi, rlo, rhi, llo, lhi);
  if (int rc = lnz_decide_delta(r, &dop, &d)) return mark.fail(rc);
  if (dhi < -d || dlo > d) {
    lnz_replace_word(l, ls, pos, eq ? EP_FALSE : EP_TRUE);
    return --s.top, 0;
  }
  if (dlo > -d && dhi < d) {
    lnz_replace_word(l, ls, pos, eq ? EP_TRUE : EP_FALSE);
    return --s.top, 0;
  }
  int il = 0, ir = 0;
  if (expression_is_integer(r, kind, ls, rs, &il)) il = 0;
  if (expression_is_integer(r, kind, rs, pos, &ir)) ir = 0;
  const bool I = il && ir;
  int zp = -1, zm = -1, w = -1, e = 0, rc = 0;
  if (dhi >= d) rc = lnz_var(r, 'B', 0, 1, &zp);
  if (!rc && dlo <= -d) rc = lnz_var(r, 'B', 0, 1, &zm);
  if (!rc && zp >= 0 && zm >= 0) rc = lnz_var(r, 'B', 0, 1, &w);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &e);
  dhi += d, dlo -= d;
  const double bigm = lnz_bigm(*r.st);
  int U = kOpOne, Lc = kOpOne;
  if (!rc && dhi >= bigm) U = kOpBigM;
  else if (!rc && dhi > 1) rc = lnz_num(r, dhi, &U);
  if (!rc && dlo <= -bigm) Lc = kOpBigM;
  else if (!rc && -dlo > 1) rc = lnz_num(r, -dlo, &Lc);
  if (!rc) {
    LnzRow row(r);
    row.code(kind, rs, pos).code(kind, ls, rs, -1);
    if (I) {
      if (zp >= 0) row.v(zp, -1);
    } else {
      if (zp >= 0) row.cv(dop, zp, -1);
      row.cv(dop, e);
    }
    if (zm >= 0) row.cv(Lc, zm);
    rc = row.close('G');
  }
  if (!rc) {
    LnzRow row(r);
    row.code(kind, rs, pos).code(kind, ls, rs, -1);
    if (I) {
      if (zm >= 0) row.v(zm);
    } else {
      if (zm >= 0) row.cv(dop, zm);
      row.cv(dop, e, -1);
    }
    if (zp >= 0) row.cv(U, zp, -1);
    rc = row.close('L');
  }
  if (!rc && w >= 0) rc = LnzRow(r).v(zp).v(zm).v(w, -1).close('E');
  const int one = w >= 0 ? w : (zp >= 0 ? zp : zm);
  if (!rc) rc = LnzRow(r).v(one).v(e).n(kOpOne, -1).close('E');
  if (rc) return mark.fail(rc);
  lnz_replace_var(l, ls, pos, eq ? e : one);
  --s.top;
  return 0;
}
