// Four rewrites of single operator shapes: a positive power of a binary is
// the binary; MOD by a divisor that is constant over the box becomes an
// integer quotient and a remainder; INT becomes an integer variable within
// one of its operand; and constraint rows that only fix the sign of a
// product x*y get a sign variable chosen by two binaries (u*(1 - u) = 0
// makes u binary).
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "global/linearize/linearize.h"

namespace {

int word(const Equation &l, int k) { return l.code[static_cast<size_t>(k)]; }

// The strictness constant of MOD and INT.
int strict_eps(LnzRun &r, int *operand) {
  double v = 0;
  return lnz_decide_delta(r, operand, &v);
}

// The gap of a range, relative where its values exceed the tolerance.
double range_gap(double hi, double lo, double tol) {
  const double abs_gap = std::fabs(hi - lo);
  const double mag = std::max(std::fabs(hi), std::fabs(lo));
  return mag >= tol ? std::min(abs_gap, abs_gap / mag) : abs_gap;
}

// Bounds of the integer variable of INT over [lo, hi]: the integer parts
// rounded down, a negative integral lower end moved down by one more.
void int_var_bounds(double lo, double hi, double *klo, double *khi) {
  *klo = std::floor(lo);
  if (lo < 0 && lo == *klo) *klo -= 1;
  *khi = std::floor(hi);
}

bool zero_op(const LnzRun &r, const Equation &l, int k) {
  return word(l, k) == EP_PUSH_NUM && inst_numval(r.model, word(l, k + 1)) == 0;
}
bool one_op(const LnzRun &r, const Equation &l, int k) {
  return word(l, k) == EP_PUSH_NUM && inst_numval(r.model, word(l, k + 1)) == 1;
}
bool var_at(const Equation &l, int k) { return word(l, k) == EP_PUSH_VAR; }

// Whether variable v occurs in any row but `row` (and `other`) of the
// constraint list, or in an objective row.
bool occurs_elsewhere(const LnzRun &r, int v, int row, int other = -1) {
  for (int kind = 0; kind < 2; ++kind) {
    const Equation &l = lnz_list(*r.st, kind);
    for (int q = 0; q < l.nrows; ++q) {
      if (kind == 1 && (q == row || q == other)) continue;
      const int e = l.end[static_cast<size_t>(q)];
      for (int k = l.start[static_cast<size_t>(q)]; k < e;) {
        const int w = word(l, k);
        if (w == 0) { ++k; continue; }
        if (w == EP_PUSH_VAR && word(l, k + 1) == v) return true;
        k += argument_count(l.code.data(), k);
      }
    }
  }
  return false;
}

// Sense of "z = +-x*y" shapes: 'E' for z fixed at 0, 'G' (same signs) or 'L'
// (opposite signs) for z >= 0 that occurs nowhere else; 0 for no rewrite.
char sign_sense(const LnzRun &r, int z, bool negated, int row) {
  const VariableTable &v = r.st->vars;
  const double lo = v.lb[static_cast<size_t>(z)], hi = v.ub[static_cast<size_t>(z)];
  if (!negated && lo == 0 && hi == 0) return 'E';
  if (lo < 0 || occurs_elsewhere(r, z, row)) return 0;
  return negated ? 'L' : 'G';
}

// u*(1 - u) = 0 or (1 - u)*u = 0 makes u binary.
bool binary_square(LnzRun &r, Equation &l, int row, int A, int B, int p) {
  const int S = l.start[static_cast<size_t>(row)], E = l.end[static_cast<size_t>(row)];
  (void)S;
  if (l.type[static_cast<size_t>(row)] != 'E') return false;
  if (!(E == p + 1 || (E == p + 4 && zero_op(r, l, p + 1)))) return false;
  int u = -1;
  if (B - A == 2 && p - B == 5 && var_at(l, A) && one_op(r, l, B) && var_at(l, B + 2) &&
      word(l, B + 4) == EP_MINUS && word(l, A + 1) == word(l, B + 3))
    u = word(l, A + 1);
  else if (B - A == 5 && p - B == 2 && one_op(r, l, A) && var_at(l, A + 2) &&
           word(l, A + 4) == EP_MINUS && var_at(l, B) && word(l, A + 3) == word(l, B + 1))
    u = word(l, B + 1);
  if (u < 0) return false;
  VariableTable &v = r.st->vars;
  // The binary's bounds meet the old ones; an empty meet keeps the term.
  const double lo = std::max(0.0, std::ceil(v.lb[static_cast<size_t>(u)] - 1e-9));
  const double hi = std::min(1.0, std::floor(v.ub[static_cast<size_t>(u)] + 1e-9));
  if (lo > hi) return false;
  if (!int_type_ok(v.types[static_cast<size_t>(u)])) ++v.nint;
  v.types[static_cast<size_t>(u)] = 'B';
  v.lb[static_cast<size_t>(u)] = lo, v.ub[static_cast<size_t>(u)] = hi;
  lnz_replace_num(l, A, p, kOpZero);
  return true;
}

int sign_rewrite(LnzRun &r, int A, int p, int x, int y, char sense) {
  const double bigm = lnz_bigm(*r.st);
  const VariableTable &vars = r.st->vars;
  int v = 0, b1 = 0, b2 = 0, Ux = 0, Ax = 0, Uy = 0, Ay = 0;
  const double lo = sense == 'L' ? -bigm : 0, hi = sense == 'G' ? bigm : 0;
  int rc = lnz_var(r, 'C', lo, hi, &v);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &b1);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &b2);
  const auto coefs = [&](int var, int *U, int *Lc) {
    const double u = vars.ub[static_cast<size_t>(var)], l = vars.lb[static_cast<size_t>(var)];
    int c = lnz_coef(r, u < bigm, u, U);
    return c ? c : lnz_coef(r, l > -bigm, -l, Lc);
  };
  if (!rc) rc = coefs(x, &Ux, &Ax);
  if (!rc) rc = coefs(y, &Uy, &Ay);
  if (rc) return rc;
  if (sense == 'E') {
    rc = LnzRow(r).v(x).cv(Ux, b1, -1).close('L');
    if (!rc) rc = LnzRow(r).v(x).cv(Ax, b1).close('G');
    if (!rc) rc = LnzRow(r).v(y).cv(Uy, b2, -1).close('L');
    if (!rc) rc = LnzRow(r).v(y).cv(Ay, b2).close('G');
  } else if (sense == 'L') {
    rc = LnzRow(r).v(x).cv(Ux, b1, -1).close('L');
    if (!rc) rc = LnzRow(r).v(y).cv(Ay, b1).close('G');
    if (!rc) rc = LnzRow(r).v(y).cv(Uy, b2, -1).close('L');
    if (!rc) rc = LnzRow(r).v(x).cv(Ax, b2).close('G');
  } else {
    rc = LnzRow(r).v(x).cv(Ux, b1, -1).close('L');
    if (!rc) rc = LnzRow(r).v(y).cv(Uy, b1, -1).close('L');
    if (!rc) rc = LnzRow(r).v(x).cv(Ax, b2).close('G');
    if (!rc) rc = LnzRow(r).v(y).cv(Ay, b2).close('G');
  }
  if (!rc) rc = LnzRow(r).v(b1).v(b2).n(kOpOne, -1).close('E');
  if (rc) return rc;
  lnz_replace_var(r.st->con, A, p, v);
  return 0;
}

// The sense of the row shapes that fix a product's sign through z, or 0.
char shape_sense(const LnzRun &r, const Equation &l, int row, int p, int S, int E) {
  const int neg = EP_NEGATE;
  if (S == p - 4 && (E == p + 8 || E == p + 9) && zero_op(r, l, p + 1) &&
      word(l, p + 3) == EP_MINUS && word(l, p + 4) == neg) {
    const bool twice = E == p + 9;
    if (twice && word(l, p + 5) != neg) return 0;
    const int at = p + (twice ? 6 : 5);
    if (!var_at(l, at) || word(l, at + 2) != EP_PLUS) return 0;
    return sign_sense(r, word(l, at + 1), twice, row);
  }
  if (S == p - 6 && (E == p + 6 || E == p + 7) && zero_op(r, l, S) &&
      word(l, p + 1) == EP_MINUS && word(l, p + 2) == neg) {
    const bool twice = E == p + 7;
    if (twice && word(l, p + 3) != neg) return 0;
    const int at = p + (twice ? 4 : 3);
    if (!var_at(l, at) || word(l, at + 2) != EP_PLUS) return 0;
    return sign_sense(r, word(l, at + 1), twice, row);
  }
  return 0;
}

// The sense that a partner row z = w gives the row w - x*y = 0, or 0.
char partner_sense(const LnzRun &r, const Equation &l, int row, int w) {
  const VariableTable &vars = r.st->vars;
  for (int k = 1; k < l.nrows; ++k) {
    const int q = (row + k) % l.nrows;
    const int b = l.start[static_cast<size_t>(q)], n = l.end[static_cast<size_t>(q)] - b;
    if (l.type[static_cast<size_t>(q)] != 'E' || (n != 9 && n != 10)) continue;
    // v w, zero, - or zero, v w, -, then neg (twice for 10 words), v z, +.
    const bool w_first = var_at(l, b) && word(l, b + 1) == w && zero_op(r, l, b + 2);
    const bool zero_first = zero_op(r, l, b) && var_at(l, b + 2) && word(l, b + 3) == w;
    if (!(w_first || zero_first) || word(l, b + 4) != EP_MINUS || word(l, b + 5) != EP_NEGATE) continue;
    const bool twice = n == 10;
    if (twice && word(l, b + 6) != EP_NEGATE) continue;
    const int at = b + (twice ? 7 : 6);
    if (!var_at(l, at) || word(l, at + 2) != EP_PLUS) continue;
    const int z = word(l, at + 1);
    const double lo = vars.lb[static_cast<size_t>(z)], hi = vars.ub[static_cast<size_t>(z)];
    if (!twice && lo == 0 && hi == 0) return 'E';
    if (lo < 0) continue;
    // w and z must be used by these two rows alone for a sign-only rewrite.
    if (occurs_elsewhere(r, w, row, q) || occurs_elsewhere(r, z, q)) continue;
    return twice ? 'L' : 'G';
  }
  return 0;
}

}  // namespace

int DoPOWMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int A = s.start[static_cast<size_t>(s.top - 1)], B = s.start[static_cast<size_t>(s.top)];
  if (B - A == 2 && word(l, A) == EP_PUSH_NUM) return 0;
  if (pos - B == 2 && word(l, B) == EP_PUSH_VAR) return 0;
  const int b = lnz_single_var(l, A, B);
  int op = 0;
  if (b < 0 || r.st->vars.types[static_cast<size_t>(b)] != 'B') return 0;
  if (!lnz_single_num(l, B, pos, &op) || !(inst_numval(r.model, op) > 0)) return 0;
  lnz_replace_var(l, A, pos, b);
  return 0;
}

int DoMODMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int A = s.start[static_cast<size_t>(s.top - 1)], B = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  double ylo = 0, yhi = 0, yval = 0, xlo = 0, xhi = 0;
  VariableTable &vars = r.st->vars;
  if (int rc = lnz_range(r, kind, B, pos, &ylo, &yhi)) return mark.fail(rc);
  const double tol = lnz_dparam(r.model, ZQ_DPARAM_GOP_FLTTOL, 1e-10);
  const double boxtol = lnz_dparam(r.model, ZQ_DPARAM_GOP_BOXTOL, 1e-6);
  if (range_gap(yhi, ylo, tol) >= boxtol) return 0;
  // A divisor at 0, or whose range holds 0, has no constant quotient.
  if ((ylo <= 0 && yhi >= 0) || std::fabs(ylo) <= tol || std::fabs(yhi) <= tol) return 0;
  int c = 0;
  if (pos - B == 2 && word(l, B) == EP_PUSH_NUM) {
    c = word(l, B + 1);
  } else {
    if (int rc = exec_instruct(r.model, 1, kind, -1, 0, B, pos, vars.start.data(), nullptr, nullptr,
                               &yval, nullptr, nullptr, nullptr, false))
      return mark.fail(rc);
    if (int rc = lnz_num(r, yval, &c)) return mark.fail(rc);
  }
  int eps = 0;
  if (int rc = strict_eps(r, &eps)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, A, B, &xlo, &xhi)) return mark.fail(rc);
  double qlo = 0, qhi = 0, mlo = 0, mhi = 0;
  IntervalDivide(&qlo, &qhi, xlo, xhi, ylo, yhi);
  IntervalInt(&qlo, &qhi, qlo, qhi);
  IntervalMod(&mlo, &mhi, xlo, xhi, ylo, yhi);
  int k = 0, m = 0;
  int rc = lnz_var(r, 'I', qlo, qhi, &k);
  if (!rc) rc = LnzRow(r).v(k).pc(kind, A, B).pn(c).raw(EP_DIVIDE).join(-1).close('L');
  if (!rc)
    rc = LnzRow(r).v(k).pc(kind, A, B).pn(c).raw(EP_DIVIDE).join(-1).n(kOpOne).n(eps, -1).close('G');
  if (!rc) rc = lnz_var(r, 'C', mlo, mhi, &m);
  if (!rc)
    rc = LnzRow(r).v(m).pc(kind, A, B).pn(c).pv(k).raw(EP_MULTIPLY).join(-1).join(-1).close('E');
  if (rc) return mark.fail(rc);
  lnz_replace_var(l, A, pos, m);
  return 0;
}

int DoIntMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int o = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  int eps = 0, k = 0;
  double lo = 0, hi = 0, klo = 0, khi = 0;
  if (int rc = strict_eps(r, &eps)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, o, pos, &lo, &hi)) return mark.fail(rc);
  int_var_bounds(lo, hi, &klo, &khi);
  int rc = lnz_var(r, 'I', klo, khi, &k);
  if (!rc) rc = LnzRow(r).v(k).code(kind, o, pos, -1).close('L');
  if (!rc) rc = LnzRow(r).v(k).code(kind, o, pos, -1).n(kOpOne).n(eps, -1).close('G');
  if (rc) return mark.fail(rc);
  lnz_replace_var(l, o, pos, k);
  return 0;
}

int DoZRPMagic(LnzRun &r, int row, int pos, LnzStack &s) {
  Equation &l = r.st->con;
  const int A = s.start[static_cast<size_t>(s.top - 1)], B = s.start[static_cast<size_t>(s.top)];
  const int S = l.start[static_cast<size_t>(row)], E = l.end[static_cast<size_t>(row)];
  const int p = pos;
  LnzMark mark(r, 1);
  char sense = 0;
  const bool leaves = S == p - 4 && var_at(l, S) && var_at(l, S + 2);
  if (leaves && (E == p + 1 || (E == p + 4 && zero_op(r, l, p + 1) &&
                                (word(l, p + 3) == EP_MINUS || word(l, p + 3) == EP_PLUS)))) {
    const char t = l.type[static_cast<size_t>(row)];
    sense = (t == 'E' || t == 'L' || t == 'G') ? t : 0;
  } else if (l.type[static_cast<size_t>(row)] == 'E' && leaves && E == p + 5 &&
             word(l, p + 1) == EP_NEGATE && var_at(l, p + 2) && word(l, p + 4) == EP_PLUS) {
    if (l.nrows >= 2) sense = partner_sense(r, l, row, word(l, p + 3));
  } else if (l.type[static_cast<size_t>(row)] == 'E' && (S == p - 4 || S == p - 6)) {
    if (S == p - 6 ? zero_op(r, l, S) && var_at(l, S + 2) && var_at(l, S + 4) : leaves)
      sense = shape_sense(r, l, row, p, S, E);
  }
  if (sense && A + 2 == B && B + 2 == p) {
    const int x = word(l, A + 1), y = word(l, B + 1);
    if (int rc = sign_rewrite(r, A, p, x, y, sense)) return mark.fail(rc);
    return 0;
  }
  binary_square(r, l, row, A, B, p);
  return 0;
}
