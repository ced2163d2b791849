// Mixed-integer forms of the nonsmooth operators MIN, MAX, ABS, SIGN and
// FLOOR. Each takes the operand ranges over the box, derives its big-M
// coefficients from them, appends its variables and rows and replaces the
// operator's span by a push of its result variable (or folds it when the
// ranges decide the value).
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "global/linearize/linearize.h"

namespace {

// MIN/MAX result type: 'I' when every operand is an integer push.
char minmax_type(LnzRun &r, const Equation &l, const int *starts, int n, int op_pos) {
  // The test is on form, not value: a push takes two words, so a longer operand such as x + 1
  // makes the result 'C' even when x is an integer.
  const double tol = lnz_dparam(r.model, ZQ_DPARAM_MIP_INTTOL, 1e-6);
  for (int j = 0; j < n; ++j) {
    const int b = starts[j], e = j + 1 < n ? starts[j + 1] : op_pos;
    if (e - b != 2) return 'C';
    const int w = l.code[static_cast<size_t>(b)], x = l.code[static_cast<size_t>(b) + 1];
    if (w == EP_PUSH_NUM) {
      if (!lnz_is_integer(inst_numval(r.model, x), tol, lnz_bigm(*r.st))) return 'C';
    } else if (w != EP_PUSH_VAR || !int_type_ok(r.st->vars.types[static_cast<size_t>(x)])) {
      return 'C';
    }
  }
  return 'I';
}

}  // namespace

int DoMinMaxMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  // The word after the operator holds its argument count, so the operator itself takes two words.
  const int n = l.code[static_cast<size_t>(pos) + 1];
  const bool is_max = l.code[static_cast<size_t>(pos)] == EP_MAX;
  std::vector<int> starts(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) starts[static_cast<size_t>(j)] = s.start[static_cast<size_t>(s.top - n + 1 + j)];
  LnzMark mark(r, kind);
  const double bigm = lnz_bigm(*r.st);
  // Starting from the opposite big-M ends lets the first operand set both values. The smallest
  // lower and largest upper end bound MIN and MAX alike.
  double hi_max = -bigm, lo_min = bigm;
  for (int j = n - 1; j >= 0; --j) {
    const int e = j + 1 < n ? starts[static_cast<size_t>(j) + 1] : pos;
    double lo = 0, hi = 0;
    if (int rc = lnz_range(r, kind, starts[static_cast<size_t>(j)], e, &lo, &hi)) return mark.fail(rc);
    hi_max = std::max(hi_max, hi), lo_min = std::min(lo_min, lo);
  }
  // Infinite ends are cut to the big-M before they become bounds of y. Operands in [0, 4] and [1,
  // 6] give m = 0, g = 6 and M = 6, the largest gap between y and an operand.
  const double g = std::min(hi_max, bigm), m = std::max(lo_min, -bigm);
  int M = 0, y = 0, z = 0;
  if (int rc = lnz_coef(r, g - m < bigm, g - m, &M)) return mark.fail(rc);
  if (int rc = lnz_var(r, minmax_type(r, l, starts.data(), n, pos), m, g, &y)) return mark.fail(rc);
  for (int j = n - 1; j >= 0; --j) {
    const int b = starts[static_cast<size_t>(j)], e = j + 1 < n ? starts[static_cast<size_t>(j) + 1] : pos;
    // The sum row below finds these binaries by index, so no other variable may be created between
    // y and the end of this loop.
    if (int rc = lnz_var(r, 'B', 0, 1, &z)) return mark.fail(rc);
    // For MAX this is y >= operand, for MIN y <= operand. The next row is the opposite inequality,
    // relaxed by M when z = 1.
    if (int rc = LnzRow(r).v(y).code(kind, b, e, -1).close(is_max ? 'G' : 'L')) return mark.fail(rc);
    if (int rc = LnzRow(r).v(y).cv(M, z, is_max ? -1 : 1).code(kind, b, e, -1).close(is_max ? 'L' : 'G'))
      return mark.fail(rc);
  }
  int nm1 = 0;
  if (int rc = lnz_num(r, n - 1, &nm1)) return mark.fail(rc);
  // The binaries were created right after y, so they are y + 1 ... y + n.
  LnzRow sum(r);
  // The sum n - 1 leaves exactly one z at 0, and there y equals its operand. Without this row
  // every z could be 1 and y could lie beyond the true extreme.
  for (int j = 1; j <= n; ++j) sum.v(y + j);
  if (int rc = sum.n(nm1, -1).close('E')) return mark.fail(rc);
  // The span ends at pos + 1 so that the argument count is replaced too.
  lnz_replace_var(l, starts[0], pos + 1, y);
  // The n operand starts collapse into the first one, where the result now begins.
  s.top -= n - 1;
  return 0;
}

int DoABSMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int o = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  double lo = 0, hi = 0;
  if (int rc = lnz_range(r, kind, o, pos, &lo, &hi)) return mark.fail(rc);
  // A range on one side of 0 needs no variables: the operator word is erased, or turned into a
  // negation below.
  if (lo >= 0) {
    l.code[static_cast<size_t>(pos)] = 0, ++l.erased;
    return 0;
  }
  if (hi <= 0) {
    l.code[static_cast<size_t>(pos)] = EP_NEGATE;
    return 0;
  }
  const double bigm = lnz_bigm(*r.st);
  // Each part can reach the larger end in magnitude: [-3, 5] gives 5.
  const double Mv = std::max(-lo, hi);
  int M = 0;
  if (int rc = lnz_coef(r, Mv <= bigm, Mv, &M)) return mark.fail(rc);
  const double C = Mv <= bigm ? Mv : bigm;
  int xp = 0, xm = 0, y = 0, z = 0;
  if (int rc = lnz_var(r, 'C', 0, C, &xp)) return mark.fail(rc);
  if (int rc = lnz_var(r, 'C', 0, C, &xm)) return mark.fail(rc);
  if (int rc = lnz_var(r, 'C', 0, C, &y)) return mark.fail(rc);
  if (int rc = lnz_var(r, 'B', 0, 1, &z)) return mark.fail(rc);
  int rc = LnzRow(r).v(y).v(xp, -1).v(xm, -1).close('E');
  // z = 1 allows only xp and z = 0 only xm. Otherwise x = -3 could split into xp = 1 and xm = 4,
  // making y 5 instead of 3.
  if (!rc) rc = LnzRow(r).v(xp).cv(M, z, -1).close('L');
  if (!rc) rc = LnzRow(r).v(xm).n(M, -1).cv(M, z).close('L');
  if (!rc) rc = LnzRow(r).code(kind, o, pos).v(xp, -1).v(xm).close('E');
  if (rc) return mark.fail(rc);
  lnz_replace_var(l, o, pos, y);
  return 0;
}

int DoSignMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int o = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  int dop = 0;
  double d = 0, lo = 0, hi = 0;
  if (int rc = lnz_decide_delta(r, &dop, &d)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, o, pos, &lo, &hi)) return mark.fail(rc);
  // The range folds only when it lies wholly within d of 0 or wholly beyond d on one side; the
  // rest goes to the binaries.
  if (lo >= -d && hi <= d) return lnz_replace_num(l, o, pos, kOpZero), 0;
  if (lo > d) return lnz_replace_num(l, o, pos, kOpOne), 0;
  if (hi < -d) return lnz_replace_num(l, o, pos, kOpMinusOne), 0;
  const double bigm = lnz_bigm(*r.st);
  int U = 0, L = 0;
  if (int rc = lnz_coef(r, hi < bigm, hi, &U)) return mark.fail(rc);
  if (!(hi < bigm)) hi = bigm;
  if (int rc = lnz_coef(r, lo > -bigm, -lo, &L)) return mark.fail(rc);
  if (!(lo > -bigm)) lo = -bigm;
  // p goes with the negative part xm and n with the positive part xp, so the sign is n - p.
  int p = 0, n = 0, sg = 0, xm = 0, xp = 0;
  // The parts are non-negative even where the range lies on one side of 0.
  int rc = lnz_var(r, 'B', 0, 1, &p);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &n);
  if (!rc) rc = lnz_var(r, 'C', -1, 1, &sg);
  if (!rc) rc = lnz_var(r, 'C', 0, std::max(0.0, -lo), &xm);
  if (!rc) rc = lnz_var(r, 'C', 0, std::max(0.0, hi), &xp);
  if (!rc) rc = LnzRow(r).code(kind, o, pos).v(xm).v(xp, -1).close('E');
  // sg is continuous but takes only -1, 0 or 1, as a difference of two binaries that are not both
  // 1. For x = -4, xm = 4 and p = 1, so sg = -1.
  if (!rc) rc = LnzRow(r).v(n).v(p, -1).v(sg, -1).close('E');
  if (!rc) rc = LnzRow(r).v(p).v(n).n(kOpOne, -1).close('L');
  // A set binary needs its part to be at least the strictness constant, and a clear one forces the
  // part to 0. Thus sg = 0 holds only at x = 0.
  if (!rc) rc = LnzRow(r).v(xm).cv(dop, p, -1).close('G');
  // If lo is above 0, L is negative, and since xm cannot be negative this row forces p to 0.
  if (!rc) rc = LnzRow(r).v(xm).cv(L, p, -1).close('L');
  if (!rc) rc = LnzRow(r).v(xp).cv(dop, n, -1).close('G');
  if (!rc) rc = LnzRow(r).v(xp).cv(U, n, -1).close('L');
  if (rc) return mark.fail(rc);
  lnz_replace_var(l, o, pos, sg);
  return 0;
}

// The rows round toward 0: y is the floor of a non-negative operand and the ceiling of a
// non-positive one, so 2.5 gives 2 and -2.5 gives -2.
int DoFloorMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int o = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  int dop = 0;
  double d = 0, lo = 0, hi = 0;
  if (int rc = lnz_decide_delta(r, &dop, &d)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, o, pos, &lo, &hi)) return mark.fail(rc);
  double ylo = 0, yhi = 0;
  IntervalFloor(&ylo, &yhi, lo, hi);
  int y = 0;
  if (int rc = lnz_var(r, 'I', ylo, yhi, &y)) return mark.fail(rc);
  int rc = 0;
  if (lo >= 0) {
    rc = LnzRow(r).v(y).code(kind, o, pos, -1).close('L');
    // y >= x - 1 + eps, with eps the strictness constant. Without eps, x = 3 would admit y = 2 as
    // well as 3.
    if (!rc) rc = LnzRow(r).v(y).code(kind, o, pos, -1).n(kOpOne).n(dop, -1).close('G');
  } else if (hi <= 0) {
    rc = LnzRow(r).v(y).code(kind, o, pos, -1).close('G');
    if (!rc) rc = LnzRow(r).v(y).code(kind, o, pos, -1).n(kOpOne, -1).n(dop).close('L');
  } else {
    const double bigm = lnz_bigm(*r.st);
    int L = 0, U = 0, p = 0, n = 0;
    rc = lnz_coef(r, lo > -bigm, -lo, &L);
    if (!rc) rc = lnz_coef(r, hi < bigm, hi, &U);
    if (!rc) rc = lnz_var(r, 'B', 0, 1, &p);
    if (!rc) rc = lnz_var(r, 'B', 0, 1, &n);
    // p selects the non-positive side and n the non-negative side; the two rows after this one
    // hold on both.
    if (!rc) rc = LnzRow(r).v(p).v(n).n(kOpOne, -1).close('E');
    if (!rc) rc = LnzRow(r).v(y).code(kind, o, pos, -1).n(kOpOne).n(dop, -1).close('G');
    if (!rc) rc = LnzRow(r).v(y).code(kind, o, pos, -1).n(kOpOne, -1).n(dop).close('L');
    // With p = 1 and n = 0 the last four rows leave x <= y <= 0; with n = 1 and p = 0 they leave 0
    // <= y <= x. L and U slacken the rows of the other side, so for x = -2.5 only p = 1 works and
    // y = -2.
    if (!rc) rc = LnzRow(r).v(y).cv(L, p).close('G');
    if (!rc) rc = LnzRow(r).v(y).code(kind, o, pos, -1).cv(L, p, -1).close('L');
    if (!rc) rc = LnzRow(r).v(y).cv(U, n, -1).close('L');
    if (!rc) rc = LnzRow(r).v(y).code(kind, o, pos, -1).cv(U, n).close('G');
  }
  if (rc) return mark.fail(rc);
  // The operand's words were needed by the rows above, so the span is replaced last; a unary
  // result keeps the operand's start, and s.top stays.
  lnz_replace_var(l, o, pos, y);
  return 0;
}
