// Mixed-integer forms of AND, OR and NOT. An operand's truth is carried by
// a binary tied to its value through positive and negative parts: the
// binary is 1 exactly when the operand is at least the strictness constant
// in magnitude. A lone binary variable is its own truth binary. Operands
// whose ranges decide the result fold the operator to a constant.
#include <algorithm>

#include "global/linearize/linearize.h"

namespace {

// kZero and kNonZero settle an operand's truth; the other three leave it to a binary.
enum class Truth { kZero, kNonZero, kNonNeg, kNonPos, kMixed };

// The zero test uses d and comes first; the nonzero test needs the whole range beyond d_mip. With
// both at 0.001, [0.5, 2] is kNonZero but [0, 2] is kNonNeg.
Truth classify(double lo, double hi, double d, double d_mip) {
  if (lo >= -d && hi <= d) return Truth::kZero;
  if (lo > d_mip || hi < -d_mip) return Truth::kNonZero;
  if (lo >= 0) return Truth::kNonNeg;
  if (hi <= 0) return Truth::kNonPos;
  return Truth::kMixed;
}

// A lone binary operand: EP_PUSH_VAR of a 'B' variable, then erased words.
int lone_binary(const LnzRun &r, const Equation &l, int b, int e) {
  const int v = lnz_single_var(l, b, e);
  return v >= 0 && r.st->vars.types[static_cast<size_t>(v)] == 'B' ? v : -1;
}

// The truth variables of one operand.
struct TruthVars {
  // t = -1 means no truth binary exists yet. M is an operand index, not the coefficient's value.
  int xp = 0, xm = 0, p = 0, n = 0, t = -1, M = kOpBigM;
};

int make_truth_vars(LnzRun &r, Truth c, double lo, double hi, TruthVars *tv) {
  const double bigm = lnz_bigm(*r.st), inf = kLnzInf;
  // Bounds in the order of out below: xp, xm, p, n, t. The switch narrows those that the range
  // already settles.
  double b[5][2] = {{0, inf}, {0, inf}, {0, 1}, {0, 1}, {0, 1}};
  bool ok = false;
  double mv = 0;
  switch (c) {
    case Truth::kZero:
      b[0][1] = 0, b[1][1] = 0, b[2][0] = 1, b[3][1] = 0, b[4][1] = 0;
      break;
    case Truth::kNonZero: b[4][0] = 1; break;
    case Truth::kNonNeg: b[1][1] = 0, b[2][0] = 1, b[3][1] = 0, ok = hi < bigm, mv = hi; break;
    case Truth::kNonPos: b[0][1] = 0, b[2][1] = 0, b[3][0] = 1, ok = lo > -bigm, mv = -lo; break;
    // One M caps both parts, so it takes the full width: [-3, 5] gives 8, enough for a positive
    // part of 5 or a negative part of 3.
    case Truth::kMixed: ok = hi - lo < bigm, mv = hi - lo; break;
  }
  int *out[5] = {&tv->xp, &tv->xm, &tv->p, &tv->n, &tv->t};
  for (int k = 0; k < 5; ++k)
    if (int rc = lnz_var(r, k < 2 ? 'C' : 'B', b[k][0], b[k][1], out[k])) return rc;
  return lnz_coef(r, ok, mv, &tv->M);
}

// Since p + n = 1, only one part can be nonzero, and xp + xm is the operand's magnitude. The last
// two rows tie it to t: t = 0 forces both parts to 0, t = 1 demands at least the strictness
// constant.
int truth_rows(LnzRun &r, int kind, int b, int e, const TruthVars &tv, int dop) {
  int rc = LnzRow(r).code(kind, b, e).v(tv.xp, -1).v(tv.xm).close('E');
  if (!rc) rc = LnzRow(r).v(tv.xp).cv(tv.M, tv.p, -1).close('L');
  if (!rc) rc = LnzRow(r).v(tv.xm).cv(tv.M, tv.n, -1).close('L');
  if (!rc) rc = LnzRow(r).v(tv.p).v(tv.n).n(kOpOne, -1).close('E');
  if (!rc) rc = LnzRow(r).v(tv.xp).v(tv.xm).cv(dop, tv.t, -1).close('G');
  if (!rc) rc = LnzRow(r).v(tv.xp).v(tv.xm).cv(tv.M, tv.t, -1).close('L');
  return rc;
}

}  // namespace

int DoAndOrMagic(LnzRun &r, int kind, int pos, LnzStack &s, int is_and) {
  Equation &l = lnz_list(*r.st, kind);
  const int ls = s.start[static_cast<size_t>(s.top - 1)], rs = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  int dop = 0;
  double d = 0, llo = 0, lhi = 0, rlo = 0, rhi = 0;
  if (int rc = lnz_decide_delta(r, &dop, &d)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, ls, rs, &llo, &lhi)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, rs, pos, &rlo, &rhi)) return mark.fail(rc);
  const double dm = lnz_delta_mip(*r.st);
  const Truth cl = classify(llo, lhi, d, dm), cr = classify(rlo, rhi, d, dm);
  int fold = 0;
  // One zero operand settles AND, while OR needs two; for nonzero operands it is the reverse.
  if (is_and) {
    if (cl == Truth::kZero || cr == Truth::kZero) fold = EP_FALSE;
    else if (cl == Truth::kNonZero && cr == Truth::kNonZero) fold = EP_TRUE;
  } else {
    if (cl == Truth::kZero && cr == Truth::kZero) fold = EP_FALSE;
    else if (cl == Truth::kNonZero || cr == Truth::kNonZero) fold = EP_TRUE;
  }
  if (fold) {
    lnz_replace_word(l, ls, pos, fold);
    --s.top;
    return 0;
  }
  TruthVars tl, tr;
  tl.t = lone_binary(r, l, ls, rs);
  tr.t = lone_binary(r, l, rs, pos);
  const bool gl = tl.t < 0, gr = tr.t < 0;
  int res = 0;
  int rc = gl ? make_truth_vars(r, cl, llo, lhi, &tl) : 0;
  if (!rc && gr) rc = make_truth_vars(r, cr, rlo, rhi, &tr);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &res);
  // These rows copy the operand's words from the list, so they must be built before
  // lnz_replace_var overwrites the span.
  if (!rc && gl) rc = truth_rows(r, kind, ls, rs, tl, dop);
  if (!rc && gr) rc = truth_rows(r, kind, rs, pos, tr, dop);
  if (!rc && is_and) {
    // res >= tl.t + tr.t - 1, and the next two rows cap res by each truth: 1 and 1 force 1, 1 and
    // 0 force 0.
    rc = LnzRow(r).v(tl.t).v(tr.t).v(res, -1).n(kOpOne, -1).close('L');
    if (!rc) rc = LnzRow(r).v(tl.t).v(res, -1).close('G');
    if (!rc) rc = LnzRow(r).v(tr.t).v(res, -1).close('G');
  } else if (!rc) {
    // res is at most the sum and at least each truth, so 1 and 0 give 1.
    rc = LnzRow(r).v(tl.t).v(tr.t).v(res, -1).close('G');
    if (!rc) rc = LnzRow(r).v(tl.t).v(res, -1).close('L');
    if (!rc) rc = LnzRow(r).v(tr.t).v(res, -1).close('L');
  }
  if (rc) return mark.fail(rc);
  lnz_replace_var(l, ls, pos, res);
  // The result starts where the left operand did, so only the right operand's start is dropped.
  --s.top;
  return 0;
}

// Exactly one of res, up and um is 1, and it selects the interval for the operand x: res gives
// [-d, d], up gives [d, hi], um gives [lo, -d]. No split into parts is needed.
int DoNotMagic(LnzRun &r, int kind, int pos, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int o = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  int dop = 0;
  double d = 0, lo = 0, hi = 0;
  if (int rc = lnz_decide_delta(r, &dop, &d)) return mark.fail(rc);
  if (int rc = lnz_range(r, kind, o, pos, &lo, &hi)) return mark.fail(rc);
  const double bigm = lnz_bigm(*r.st);
  int U = 0, L = 0, um = 0, up = 0, res = 0, w = 0;
  int rc = lnz_coef(r, hi < bigm, hi, &U);
  if (!rc) rc = lnz_coef(r, lo > -bigm, -lo, &L);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &um);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &up);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &res);
  if (!rc) rc = lnz_var(r, 'B', 0, 1, &w);
  // With res = 1 this reads x <= d, with up = 1 x <= U, and with um = 1 x <= -d; the next row
  // mirrors it from below.
  if (!rc)
    rc = LnzRow(r).code(kind, o, pos).cv(dop, um).cv(dop, res, -1).cv(U, up, -1).close('L');
  if (!rc)
    rc = LnzRow(r).code(kind, o, pos).cv(dop, up, -1).cv(dop, res).cv(L, um).close('G');
  if (!rc) rc = LnzRow(r).v(um).v(up).v(w, -1).close('E');
  if (!rc) rc = LnzRow(r).v(res).v(w).n(kOpOne, -1).close('E');
  if (rc) return mark.fail(rc);
  lnz_replace_var(l, o, pos, res);
  return 0;
}
