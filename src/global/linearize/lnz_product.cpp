// Mixed-integer forms of products. Two binaries give their logical AND; a
// binary times any factor gives a copy that is the factor or 0; a short
// integer is written in binary digits, each digit times the other factor
// as above; factors whose integer values can be enumerated are written as a
// table of values times binaries. Chains of leaf products are first
// reordered so that variables meet before constants and binaries last.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "global/linearize/linearize.h"

namespace {

// DoPDTMagic picks the rewrite from the classes of both factors. A factor that is not a single
// variable stays kOther there.
enum class FactorClass { kBinary, kShortInt, kOther };

constexpr double kFixedGap = 1e-10;  // a variable with a smaller range is fixed
constexpr double kShortRange = 1024;  // a short integer spans less than this

int word(const Equation &l, int k) { return l.code[static_cast<size_t>(k)]; }
bool is_leaf(const Equation &l, int k) {
  return word(l, k) == EP_PUSH_VAR || word(l, k) == EP_PUSH_NUM;
}

// The binary test comes first, so an integer variable with bounds 0 and 1 takes the cheaper binary
// forms instead of the digit form. An integer from 0 to 1023 is still short (ten digits); from 0
// to 1024 it is kOther.
FactorClass classify(const LnzRun &r, int v, double inttol) {
  const VariableTable &vars = r.st->vars;
  const char t = vars.types[static_cast<size_t>(v)];
  const double L = vars.lb[static_cast<size_t>(v)], U = vars.ub[static_cast<size_t>(v)];
  if (t == 'B' || (t == 'I' && L >= 0 && U < 2 - inttol)) return FactorClass::kBinary;
  if (t == 'I' && U - L < kShortRange) return FactorClass::kShortInt;
  return FactorClass::kOther;
}

// Opcode and operand move together. A leaf is two words whichever kind it is, so a swap shifts
// nothing else and recorded start positions stay valid.
void swap_leaves(Equation &l, int a, int b) {
  std::swap(l.code[static_cast<size_t>(a)], l.code[static_cast<size_t>(b)]);
  std::swap(l.code[static_cast<size_t>(a) + 1], l.code[static_cast<size_t>(b) + 1]);
}

// Goes by the declared type alone: unlike classify, it does not count an integer variable with
// bounds 0 and 1.
bool is_binary_leaf(const LnzRun &r, const Equation &l, int k) {
  return word(l, k) == EP_PUSH_VAR && r.st->vars.types[static_cast<size_t>(word(l, k + 1))] == 'B';
}

// Big-M coefficients of a range: lower -lo, upper hi, or big-M.
int range_coefs(LnzRun &r, double lo, double hi, int *A, int *U) {
  const double bigm = lnz_bigm(*r.st);
  // A and U receive number operands for use in rows, not the values themselves. A stands for -lo,
  // so the lower limit w >= lo * b is written w + A * b >= 0.
  if (int rc = lnz_coef(r, lo >= -bigm, -lo, A)) return rc;
  return lnz_coef(r, hi <= bigm, hi, U);
}

// The range of a factor: its bounds when a single variable, else over the box.
int factor_range(LnzRun &r, int kind, int b, int e, double *lo, double *hi) {
  const Equation &l = lnz_list(*r.st, kind);
  const int v = lnz_single_var(l, b, e);
  if (v >= 0) {
    *lo = r.st->vars.lb[static_cast<size_t>(v)], *hi = r.st->vars.ub[static_cast<size_t>(v)];
    return 0;
  }
  return lnz_range(r, kind, b, e, lo, hi);
}

// The four rows of w = b * X (X the code [xs, xe) of list `kind`).
int copy_rows(LnzRun &r, int kind, int w, int b, int xs, int xe, int A, int U) {
  // The first two rows say X - U(1 - b) <= w <= X + A(1 - b), the last two lo * b <= w <= U * b.
  // With X in [-2, 5], A is 2 and U is 5: b = 1 leaves w = X, while b = 0 forces w = 0 and loosens
  // the first pair to X - 5 <= w <= X + 2, which 0 always meets.
  int rc = LnzRow(r).v(w).code(kind, xs, xe, -1).cv(A, b).n(A, -1).close('L');
  if (!rc) rc = LnzRow(r).v(w).code(kind, xs, xe, -1).cv(U, b, -1).n(U).close('G');
  if (!rc) rc = LnzRow(r).v(w).cv(U, b, -1).close('L');
  if (!rc) rc = LnzRow(r).v(w).cv(A, b).close('G');
  return rc;
}

int two_binaries(LnzRun &r, int kind, int a, int p, int x, int y) {
  int z = 0;
  int rc = lnz_var(r, 'B', 0, 1, &z);
  // Together the rows give z >= x + y - 1, z <= y and z <= x. For x = y = 1 the first forces z to
  // 1; if either is 0, one of the others forces z to 0.
  if (!rc) rc = LnzRow(r).v(y).v(x).v(z, -1).n(kOpOne, -1).close('L');
  if (!rc) rc = LnzRow(r).v(z).v(y, -1).close('L');
  if (!rc) rc = LnzRow(r).v(z).v(x, -1).close('L');
  if (!rc) lnz_replace_var(lnz_list(*r.st, kind), a, p, z);
  return rc;
}

int binary_times(LnzRun &r, int kind, int a, int p, int b, int xs, int xe) {
  double lo = 0, hi = 0;
  if (int rc = factor_range(r, kind, xs, xe, &lo, &hi)) return rc;
  const double bigm = lnz_bigm(*r.st);
  int A = 0, U = 0, z = 0;
  if (int rc = range_coefs(r, lo, hi, &A, &U)) return rc;
  // The range is stretched to hold 0 because z is 0 whenever b is 0: a factor in [3, 5] gives z in
  // [0, 5]. Ends beyond big-M are clipped to match the coefficients in the rows.
  if (int rc = lnz_var(r, 'C', std::min(std::max(lo, -bigm), 0.0), std::max(0.0, std::min(hi, bigm)), &z))
    return rc;
  if (int rc = copy_rows(r, kind, z, b, xs, xe, A, U)) return rc;
  // The replacement has to come last, since copy_rows reads the factor from the very code that is
  // overwritten here.
  lnz_replace_var(lnz_list(*r.st, kind), a, p, z);
  return 0;
}

// y integer in [Ly, Uy] written as Ly + sum 2^i b_i, each digit times X.
int int_times(LnzRun &r, int kind, int a, int p, int xs, int xe, int y) {
  const VariableTable &vars = r.st->vars;
  // Integer bounds are rounded inward before the digits are counted.
  const double tol = lnz_dparam(r.model, ZQ_DPARAM_MIP_INTTOL, 1e-6);
  // The tolerance keeps a bound that is a hair off an integer: a lower bound of 2.0000001 still
  // gives 2, while 2.3 gives 3.
  const double Ly = std::ceil(vars.lb[static_cast<size_t>(y)] - tol);
  const double Uy = std::floor(vars.ub[static_cast<size_t>(y)] + tol);
  // With fewer than two integers in the range there are no digits to write, and the product is
  // left as it stands. The negated test also catches a NaN.
  if (!(Uy - Ly >= 1)) return 0;
  // t is the index of the highest digit. A span of 5 gives t = 2, so the digits 1, 2 and 4 reach
  // 7; the excess does no harm because the digit row ties the sum to y, which keeps its own
  // bounds.
  const int t = static_cast<int>(std::floor(std::log(Uy - Ly) / std::log(2.0)));
  if (t < 0) return 0;
  double lo = 0, hi = 0;
  if (int rc = factor_range(r, kind, xs, xe, &lo, &hi)) return rc;
  const double bigm = lnz_bigm(*r.st);
  const double wlo = std::min(std::max(lo, -bigm), 0.0), whi = std::max(0.0, std::min(hi, bigm));
  int A = 0, U = 0, z = 0;
  if (int rc = range_coefs(r, lo, hi, &A, &U)) return rc;
  double zlo = 0, zhi = 0;
  // z is the whole product, so its range comes from both factors and need not hold 0, unlike that
  // of the digit copies w.
  IntervalMultiply(&zlo, &zhi, Ly, Uy, lo, hi);
  if (int rc = lnz_var(r, 'C', zlo, zhi, &z)) return rc;
  std::vector<int> b(static_cast<size_t>(t) + 1), w(b.size()), pw(b.size());
  for (int i = 0; i <= t; ++i) {
    if (int rc = lnz_var(r, 'B', 0, 1, &b[static_cast<size_t>(i)])) return rc;
    if (int rc = lnz_var(r, 'C', wlo, whi, &w[static_cast<size_t>(i)])) return rc;
  }
  int lyop = 0;
  // This row is y - Ly - sum 2^i b_i = 0. When Ly is 0, lyop is never set, so both this row and
  // the final sum leave the term out.
  LnzRow digits(r);
  digits.v(y);
  if (Ly != 0) {
    if (int rc = lnz_num(r, Ly, &lyop)) return rc;
    digits.n(lyop, -1);
  }
  for (int i = 0; i <= t; ++i) {
    if (int rc = lnz_num(r, std::ldexp(1.0, i), &pw[static_cast<size_t>(i)])) return rc;
    digits.cv(pw[static_cast<size_t>(i)], b[static_cast<size_t>(i)], -1);
  }
  if (int rc = digits.close('E')) return rc;
  for (int i = 0; i <= t; ++i)
    if (int rc = copy_rows(r, kind, w[static_cast<size_t>(i)], b[static_cast<size_t>(i)], xs, xe, A, U))
      return rc;
  // z = Ly * X + sum 2^i w_i. For y in [3, 8] and y = 7 the digits must add up to 4, so only the
  // digit of weight 4 is 1, its copy equals X, and z = 3X + 4X = 7X.
  LnzRow sum(r);
  sum.v(z);
  if (Ly != 0) sum.pn(lyop).pc(kind, xs, xe).raw(EP_MULTIPLY).join(-1);
  for (int i = 0; i <= t; ++i) sum.cv(pw[static_cast<size_t>(i)], w[static_cast<size_t>(i)], -1);
  if (int rc = sum.close('E')) return rc;
  lnz_replace_var(lnz_list(*r.st, kind), a, p, z);
  return 0;
}

// Adds the enumeration's binaries unless the table has the entry already.
int enum_binaries(LnzRun &r, int kind, int b, int e, const LnzEnum &en, std::vector<int> *bin,
                  std::vector<double> *val) {
  if (en.cache >= 0) {
    *bin = r.enum_table[static_cast<size_t>(en.cache)].binaries;
    *val = r.enum_table[static_cast<size_t>(en.cache)].values;
    return 0;
  }
  const Equation &l = lnz_list(*r.st, kind);
  // The words are copied out so that they stay readable while the call adds to the model, even if
  // the list they came from grows.
  std::vector<int> words(l.code.begin() + b, l.code.begin() + e);
  if (int rc = LNZ_int_add_vars_cons(r, words.data(), e - b, en, bin)) return rc;
  *val = en.values;
  return 0;
}

// Tries the cheapest source of binaries first: a factor already in the table, then the product
// enumerated as a whole, then a single enumerable factor. If nothing can be enumerated it returns
// 0 and the product stays unchanged.
int general_product(LnzRun &r, int kind, int a, int bpos, int p) {
  LnzEnum e1, e2;
  if (int rc = expression_integer_enumerate(r, kind, a, bpos, &e1)) return rc;
  if (int rc = expression_integer_enumerate(r, kind, bpos, p, &e2)) return rc;
  std::vector<int> bin;
  std::vector<double> val;
  // Captures bin and val by reference, so enum_binaries must have filled them before this is
  // called.
  const auto man = [&](int gs, int ge) {
    return DoPDTMagic_int_man(r, kind, a, p, gs, ge, static_cast<int>(bin.size()), bin.data(),
                              val.data());
  };
  const auto cached_n = [&](const LnzEnum &e) {
    return static_cast<int>(r.enum_table[static_cast<size_t>(e.cache)].binaries.size());
  };
  // With both factors in the table the one with fewer binaries is used, since int_man adds a copy
  // and two rows per binary when the other factor is not constant. A tie goes to the first factor.
  if (e1.cache >= 0 && !(e2.cache >= 0 && cached_n(e2) < cached_n(e1))) {
    if (int rc = enum_binaries(r, kind, a, bpos, e1, &bin, &val)) return rc;
    return man(bpos, p);
  }
  if (e2.cache >= 0) {
    if (int rc = enum_binaries(r, kind, bpos, p, e2, &bin, &val)) return rc;
    return man(a, bpos);
  }
  if (e1.n >= 1 && e2.n >= 1) {
    LnzEnum ew;
    // The end p + 1 takes in the multiply word, so the values listed are those of the product and
    // no copies of a factor are needed.
    if (int rc = expression_integer_enumerate(r, kind, a, p + 1, &ew)) return rc;
    if (ew.cache < 0 && ew.n < 1) return 0;
    if (int rc = enum_binaries(r, kind, a, p + 1, ew, &bin, &val)) return rc;
    double zlo = 0, zhi = 0;
    // The factor range [1, 1] makes this the plain hull of the values.
    lnz_value_hull(r, val.data(), bin.data(), static_cast<int>(bin.size()), 1, 1, &zlo, &zhi);
    int z = 0;
    if (int rc = lnz_var(r, 'C', zlo, zhi, &z)) return rc;
    LnzRow row(r);
    // The row is z - sum val_k * bin_k = 0, so with one binary at 1, z equals that entry's value.
    row.v(z);
    for (size_t k = 0; k < bin.size(); ++k) {
      if (std::fabs(val[k]) >= kValueLimit) continue;
      row.fresh(val[k]).pv(bin[k]).raw(EP_MULTIPLY).join(-1);
    }
    if (int rc = row.close('E')) return rc;
    lnz_replace_var(lnz_list(*r.st, kind), a, p, z);
    return 0;
  }
  if (e2.n >= 1) {
    if (int rc = enum_binaries(r, kind, bpos, p, e2, &bin, &val)) return rc;
    return man(a, bpos);
  }
  if (e1.n >= 1) {
    if (int rc = enum_binaries(r, kind, a, bpos, e1, &bin, &val)) return rc;
    return man(bpos, p);
  }
  return 0;
}

}  // namespace

// Acts on the first multiply of a chain "leaf leaf * leaf * ...", whose operands are the two top
// stack entries. Only multiplications join the leaves, so trading their places keeps the product's
// value. A lone product of two leaves is left alone.
int DoPDTRearrange(LnzRun &r, int kind, int p, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int A = s.start[static_cast<size_t>(s.top - 1)], B = s.start[static_cast<size_t>(s.top)];
  const int end = static_cast<int>(l.code_len);
  if (B != A + 2 || p != B + 2 || !is_leaf(l, A) || !is_leaf(l, B)) return 0;
  if (p + 3 >= end || !is_leaf(l, p + 1) || word(l, p + 3) != EP_MULTIPLY) return 0;
  std::vector<int> slots = {A, B};
  // A further link takes three words, two for the leaf and one for its multiply. For x y * z *
  // with A = 0, the slots are 0, 2 and 5.
  for (int k = p + 1; k + 2 < end && is_leaf(l, k) && word(l, k + 2) == EP_MULTIPLY; k += 3)
    slots.push_back(k);
  // Numbers last.
  const bool n0 = word(l, A) == EP_PUSH_NUM, n1 = word(l, B) == EP_PUSH_NUM;
  int f = -1;  // slot index of the first number
  if (n0 && n1) f = 0;
  else if (n1) f = 1;
  else if (n0) swap_leaves(l, A, B), f = 1;
  // Slots from f up to i hold numbers; a variable met later trades places with the first of them
  // and f moves on. The leaves 2, x, 3, y become x, 2, 3, y before the loop and x, y, 3, 2 after
  // it.
  for (size_t i = 2; i < slots.size(); ++i) {
    const bool num = word(l, slots[i]) == EP_PUSH_NUM;
    if (num && f < 0) f = static_cast<int>(i);
    else if (!num && f >= 0) swap_leaves(l, slots[i], slots[static_cast<size_t>(f)]), ++f;
  }
  // Binaries after the other variables.
  const bool b0 = is_binary_leaf(r, l, A), b1 = is_binary_leaf(r, l, B);
  int g = -1;
  if (b0 && b1) g = 0;
  else if (b0) swap_leaves(l, A, B), g = 1;
  else if (b1) g = 1;
  const int fpos = f >= 0 ? slots[static_cast<size_t>(f)] : -1;
  for (size_t i = 2; i < slots.size() && word(l, slots[i]) == EP_PUSH_VAR && slots[i] < fpos; ++i) {
    const bool bin = is_binary_leaf(r, l, slots[i]);
    if (bin && g < 0) g = static_cast<int>(i);
    else if (!bin && g >= 0) swap_leaves(l, slots[i], slots[static_cast<size_t>(g)]), ++g;
  }
  // The swaps may have put a variable where a number was, or the reverse, so the stack marks of
  // both operands are set anew.
  s.mark[static_cast<size_t>(s.top - 1)] = word(l, A) == EP_PUSH_VAR ? 1 : 0;
  s.mark[static_cast<size_t>(s.top)] = word(l, B) == EP_PUSH_VAR ? 1 : 0;
  return 0;
}

// Rewrites one product, the code [A, B) times [B, p) with its multiply at p. Return value 0 also
// covers a product left as it was.
int DoPDTMagic(LnzRun &r, int kind, int p, LnzStack &s) {
  Equation &l = lnz_list(*r.st, kind);
  const int A = s.start[static_cast<size_t>(s.top - 1)], B = s.start[static_cast<size_t>(s.top)];
  // A product with a constant factor is already linear in the other factor and needs no new
  // variables. The next test extends this to longer factors that push no variable.
  if ((B - A == 2 && word(l, A) == EP_PUSH_NUM) || (p - B == 2 && word(l, B) == EP_PUSH_NUM)) return 0;
  if (!lnz_has_opcode(l, A, B, EP_PUSH_VAR) || !lnz_has_opcode(l, B, p, EP_PUSH_VAR)) return 0;
  LnzMark mark(r, kind);
  const double inttol = lnz_dparam(r.model, ZQ_DPARAM_MIP_INTTOL, 1e-6);
  const VariableTable &vars = r.st->vars;
  FactorClass cls[2] = {FactorClass::kOther, FactorClass::kOther};
  int vv[2] = {-1, -1};
  const int fb[2] = {A, B}, fe[2] = {B, p};
  for (int f = 0; f < 2; ++f) {
    vv[f] = lnz_single_var(l, fb[f], fe[f]);
    if (vv[f] < 0) continue;
    const double L = vars.lb[static_cast<size_t>(vv[f])], U = vars.ub[static_cast<size_t>(vv[f])];
    // The variable's two words are overwritten in place by the midpoint of its bounds, so no
    // position shifts. The multiply stays, now with a constant factor, and no binaries are needed.
    if (U - L < kFixedGap) {
      int op = 0;
      if (int rc = lnz_num(r, (L + U) * 0.5, &op)) return mark.fail(rc);
      l.code[static_cast<size_t>(fb[f])] = EP_PUSH_NUM, l.code[static_cast<size_t>(fb[f]) + 1] = op;
      return 0;
    }
    cls[f] = classify(r, vv[f], inttol);
  }
  using C = FactorClass;
  int rc = 0;
  // Binary cases come before the digit form because they cost one new variable and three or four
  // rows, so a binary times a short integer never gets digits.
  if (cls[0] == C::kBinary && cls[1] == C::kBinary) rc = two_binaries(r, kind, A, p, vv[0], vv[1]);
  else if (cls[0] == C::kBinary) rc = binary_times(r, kind, A, p, vv[0], B, p);
  else if (cls[1] == C::kBinary) rc = binary_times(r, kind, A, p, vv[1], A, B);
  else if (cls[0] == C::kShortInt && cls[1] == C::kShortInt) {
    // The variable with the smaller span is written in digits, as every digit costs two variables
    // and four rows. Spans of 5 and 1000 mean 3 digits against 10, that is 7 new variables against
    // 21.
    const auto span = [&](int v) { return vars.ub[static_cast<size_t>(v)] - vars.lb[static_cast<size_t>(v)]; };
    rc = span(vv[1]) < span(vv[0]) ? int_times(r, kind, A, p, A, B, vv[1])
                                   : int_times(r, kind, A, p, B, p, vv[0]);
  } else if (cls[0] == C::kShortInt) rc = int_times(r, kind, A, p, B, p, vv[0]);
  else if (cls[1] == C::kShortInt) rc = int_times(r, kind, A, p, A, B, vv[1]);
  else rc = general_product(r, kind, A, B, p);
  return rc ? mark.fail(rc) : 0;
}

// Replaces a product whose one factor is given as n values v with binaries b; the code [gs, ge) is
// the other factor, G. A constant G is folded into the coefficients, otherwise G is split into one
// copy per binary.
int DoPDTMagic_int_man(LnzRun &r, int kind, int a, int p, int gs, int ge, int n, const int *b,
                       const double *v) {
  const Equation &l = lnz_list(*r.st, kind);
  const int gv = lnz_single_var(l, gs, ge);
  int cop = 0;
  const bool gconst = gv < 0 && lnz_single_num(l, gs, ge, &cop);
  double lo = 0, hi = 0;
  if (!gconst)
    if (int rc = factor_range(r, kind, gs, ge, &lo, &hi)) return rc;
  // The product equals one of the values times the other factor.
  double zlo = 0, zhi = 0;
  if (gconst) {
    const double c = inst_numval(r.model, cop);
    lnz_value_hull(r, v, b, n, c, c, &zlo, &zhi);
  } else {
    lnz_value_hull(r, v, b, n, lo, hi, &zlo, &zhi);
  }
  int z = 0;
  if (int rc = lnz_var(r, 'C', zlo, zhi, &z)) return rc;
  Instruction &st = *r.st;
  if (gconst) {
    const double c = inst_numval(r.model, cop);
    LnzRow row(r);
    row.v(z);
    for (int k = 0; k < n; ++k) {
      if (std::fabs(v[k]) >= kValueLimit) continue;
      row.fresh(c * v[k]).pv(b[k]).raw(EP_MULTIPLY).join(-1);
    }
    if (int rc = row.close('E')) return rc;
  } else {
    int A = 0, U = 0;
    if (int rc = range_coefs(r, lo, hi, &A, &U)) return rc;
    std::vector<int> w(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      // The copy's range must include 0, the value it takes when its binary is 0. The two rows
      // below enforce lo * b_k <= w_k <= hi * b_k, with big-M in place of an end that is too
      // large.
      if (int rc = lnz_var(r, 'C', std::min(lo, 0.0), std::max(hi, 0.0), &w[static_cast<size_t>(k)]))
        return rc;
      if (int rc = LnzRow(r).v(w[static_cast<size_t>(k)]).cv(A, b[k]).close('G')) return rc;
      if (int rc = LnzRow(r).v(w[static_cast<size_t>(k)]).cv(U, b[k], -1).close('L')) return rc;
    }
    // The copies add up to G, so when a single binary is 1 its copy carries all of G and the
    // others are 0. With values 2 and 5 and the second binary at 1, w is (0, G) and z = 5G.
    LnzRow gsum(r);
    if (gv >= 0) gsum.v(gv);
    else gsum.code(kind, gs, ge);
    for (int k = 0; k < n; ++k) gsum.v(w[static_cast<size_t>(k)], -1);
    if (int rc = gsum.close('E')) return rc;
    LnzRow row(r);
    row.v(z);
    for (int k = 0; k < n; ++k) {
      if (std::fabs(v[k]) >= kValueLimit) continue;
      row.fresh(v[k]).pv(w[static_cast<size_t>(k)]).raw(EP_MULTIPLY).join(-1);
    }
    if (int rc = row.close('E')) return rc;
  }
  // Done only after the rows are written, because gsum may read G from the code being replaced.
  lnz_replace_var(lnz_list(st, kind), a, p, z);
  return 0;
}
