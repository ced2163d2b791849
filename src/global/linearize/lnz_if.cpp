// Mixed-integer form of IF(C, A, B). A condition that the ranges decide
// keeps one branch; a binary condition with constant branches becomes plain
// code z*a + (1 - z)*b (or one defining row where the span is too short);
// otherwise each branch gets a copy variable equal to the branch when it is
// selected and 0 when not, and the IF becomes the sum of the two copies.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "global/linearize/linearize.h"

namespace {

struct IfSpan {
  int cs, as, bs, ip;  // starts of C, A, B and the IF word
};

// Moves the words [from, from + n) down to `to` and erases the rest of the span.
void keep_branch(Equation &l, const IfSpan &sp, int from, int n) {
  std::copy(l.code.begin() + from, l.code.begin() + from + n, l.code.begin() + sp.cs);
  EraseExpression(l, sp.cs + n, sp.ip + 1);
}

bool near(double v, double c, double tau) { return std::fabs(v - c) <= tau; }

// The branches are constants a and b and the condition is the binary z.
int constant_branches(LnzRun &r, Equation &l, const IfSpan &sp, int z, double a, double b,
                      const double ar[2], const double br[2], double tau) {
  int na = 0, nb = 0;
  if (int rc = lnz_num(r, a, &na)) return rc;
  if (int rc = lnz_num(r, b, &nb)) return rc;
  const bool a0 = near(a, 0, tau), a1 = near(a, 1, tau), b0 = near(b, 0, tau);
  const bool b1 = near(b, 1, tau), bm1 = near(b, -1, tau);
  std::vector<int> code;
  char ytype = 'C';
  double ylo = 0, yhi = 0;
  if (a1 && b0) {
  } else if (b0) {
    code = {EP_PUSH_NUM, na, EP_MULTIPLY};
    IntervalMultiply(&ylo, &yhi, 0, 1, ar[0], ar[1]);
  } else if (a0 && b1) {
    code = {EP_NEGATE, EP_PUSH_NUM, kOpOne, EP_PLUS};
    ytype = 'B', ylo = 0, yhi = 1;
  } else if (a0 && bm1 && sp.ip - sp.cs - 1 >= 3) {
    code = {EP_PUSH_NUM, kOpOne, EP_MINUS};
  } else if (a0) {
    code = {EP_NEGATE, EP_PUSH_NUM, kOpOne, EP_PLUS, EP_PUSH_NUM, nb, EP_MULTIPLY};
    IntervalMultiply(&ylo, &yhi, 0, 1, br[0], br[1]);
  } else {
    code = {EP_PUSH_NUM, na,     EP_MULTIPLY, EP_PUSH_NUM, kOpOne,      EP_PUSH_VAR,
            z,           EP_MINUS, EP_PUSH_NUM, nb,          EP_MULTIPLY, EP_PLUS};
    double l1 = 0, h1 = 0, l2 = 0, h2 = 0;
    IntervalMultiply(&l1, &h1, 0, 1, ar[0], ar[1]);
    IntervalMultiply(&l2, &h2, 0, 1, br[0], br[1]);
    IntervalPlus(&ylo, &yhi, l1, h1, l2, h2);
  }
  const int room = sp.ip - (sp.cs + 2) + 1;
  if (static_cast<int>(code.size()) <= room) {
    l.erased -= sp.as - sp.cs - 2;
    std::copy(code.begin(), code.end(), l.code.begin() + sp.cs + 2);
    const int e = sp.cs + 2 + static_cast<int>(code.size());
    std::fill(l.code.begin() + e, l.code.begin() + sp.ip + 1, 0);
    l.erased += sp.ip + 1 - e;
    return 0;
  }
  int y = 0;
  if (int rc = lnz_var(r, ytype, ylo, yhi, &y)) return rc;
  LnzRow row(r);
  row.v(z);
  for (int w : code) row.raw(w);
  if (int rc = row.v(y, -1).close('E')) return rc;
  lnz_replace_var(l, sp.cs, sp.ip, y);
  return 0;
}

// Copy bounds and coefficients of a branch range widened to hold 0.
struct Branch {
  double lo, hi;
  int P, Q;
};

int branch_coefs(LnzRun &r, double lo, double hi, Branch *b) {
  const double bigm = lnz_bigm(*r.st);
  b->lo = std::min(lo, 0.0), b->hi = std::max(hi, 0.0);
  if (int rc = lnz_coef(r, b->lo > -bigm, -b->lo, &b->P)) return rc;
  if (!(b->lo > -bigm)) b->lo = -bigm;
  if (int rc = lnz_coef(r, b->hi < bigm, b->hi, &b->Q)) return rc;
  if (!(b->hi < bigm)) b->hi = bigm;
  return 0;
}

bool is_inf_push(const Equation &l, int b, int e) {
  return e - b == 2 && l.code[static_cast<size_t>(b)] == EP_PUSH_NUM &&
         l.code[static_cast<size_t>(b) + 1] == kOpInf;
}

// Rows of one branch copy y: y = X when `on` is 1, y = 0 when it is 0.
int branch_rows(LnzRun &r, int kind, const Equation &l, int b, int e, int y, const Branch &br,
                int on, int off) {
  if (is_inf_push(l, b, e)) {
    LnzRow row(r);
    row.v(y).pc(kind, b, e).pv(on).raw(EP_MULTIPLY).join(-1);
    return row.close('E');
  }
  int rc = LnzRow(r).v(y).code(kind, b, e, -1).cv(br.Q, off).close('G');
  if (!rc) rc = LnzRow(r).v(y).code(kind, b, e, -1).cv(br.P, off, -1).close('L');
  if (!rc) rc = LnzRow(r).v(y).cv(br.Q, on, -1).close('L');
  if (!rc) rc = LnzRow(r).v(y).cv(br.P, on).close('G');
  return rc;
}

}  // namespace

int DoIfMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const IfSpan sp{s.start[static_cast<size_t>(s.top - 2)], s.start[static_cast<size_t>(s.top - 1)],
                  s.start[static_cast<size_t>(s.top)], pos};
  LnzMark mark(r, kind);
  int dop = 0;
  double d = 0, clo = 0, chi = 0;
  if (int rc = lnz_decide_delta(r, &dop, &d)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, sp.cs, sp.as, &clo, &chi)) return mark.fail(rc);
  const double dm = lnz_delta_mip(*r.st), bigm = lnz_bigm(*r.st);
  if (chi < -dm || clo > dm) return keep_branch(l, sp, sp.as, sp.bs - sp.as), s.top -= 2, 0;
  if (-dm <= clo && chi <= dm) return keep_branch(l, sp, sp.bs, sp.ip - sp.bs), s.top -= 2, 0;
  const int last = l.code[static_cast<size_t>(sp.as) - 1];
  const bool cmp = last >= EP_EQUAL && last <= EP_OR;
  int zc = lnz_single_var(l, sp.cs, sp.as);
  if (zc >= 0 && r.st->vars.types[static_cast<size_t>(zc)] != 'B') zc = -1;
  int Mc = kOpOne;
  const double cm = std::max(std::fabs(clo), std::fabs(chi));
  if (zc < 0 && !cmp)
    if (int rc = lnz_coef(r, cm < bigm, cm, &Mc)) return mark.fail(rc);
  double ar[2] = {0, 0}, br[2] = {0, 0};
  if (int rc = lnz_range(r, kind, sp.as, sp.bs, &ar[0], &ar[1])) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, sp.bs, sp.ip, &br[0], &br[1])) return mark.fail(rc);
  const double tau = lnz_dparam(r.model, ZQ_DPARAM_GOP_FLTTOL, 1e-10);
  if (zc >= 0 && std::fabs(ar[1] - ar[0]) < tau && std::fabs(br[1] - br[0]) < tau) {
    if (int rc = constant_branches(r, l, sp, zc, ar[1], br[1], ar, br, tau)) return mark.fail(rc);
    return s.top -= 2, 0;
  }
  Branch ba{}, bb{};
  int rc = branch_coefs(r, ar[0], ar[1], &ba);
  if (!rc) rc = branch_coefs(r, br[0], br[1], &bb);
  int up = 0, um = 0, z = zc, zb = 0, ya = 0, yb = 0;
  if (!rc && zc < 0) {
    rc = lnz_var(r, 'B', 0, 1, &up);
    if (!rc) rc = lnz_var(r, 'B', 0, 1, &um);
    if (!rc) rc = lnz_var(r, 'B', 0, 1, &z);
  }
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &zb);
  if (!rc) rc = lnz_var(r, 'C', ba.lo, ba.hi, &ya);
  if (!rc) rc = lnz_var(r, 'C', bb.lo, bb.hi, &yb);
  if (!rc) rc = branch_rows(r, kind, l, sp.as, sp.bs, ya, ba, z, zb);
  if (!rc) rc = branch_rows(r, kind, l, sp.bs, sp.ip, yb, bb, zb, z);
  if (!rc && zc < 0) {
    rc = LnzRow(r).code(kind, sp.cs, sp.as).cv(dop, up, -1).cv(dop, zb).cv(Mc, um).close('G');
    if (!rc)
      rc = LnzRow(r).code(kind, sp.cs, sp.as).cv(dop, um).cv(dop, zb, -1).cv(Mc, up, -1).close('L');
    if (!rc) rc = LnzRow(r).v(up).v(um).v(z, -1).close('E');
  }
  if (!rc) rc = LnzRow(r).v(zb).v(z).n(kOpOne, -1).close('E');
  if (rc) return mark.fail(rc);
  l.code[static_cast<size_t>(sp.cs)] = EP_PUSH_VAR;
  l.code[static_cast<size_t>(sp.cs) + 1] = ya;
  l.code[static_cast<size_t>(sp.cs) + 2] = EP_PUSH_VAR;
  l.code[static_cast<size_t>(sp.cs) + 3] = yb;
  l.code[static_cast<size_t>(sp.cs) + 4] = EP_PLUS;
  // Words of the span not yet erased are counted once.
  for (int k = sp.cs + 5; k <= sp.ip; ++k)
    if (l.code[static_cast<size_t>(k)] != 0) l.code[static_cast<size_t>(k)] = 0, ++l.erased;
  s.top -= 2;
  return 0;
}
