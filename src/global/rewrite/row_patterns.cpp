// Product patterns of the row rewrite pass. Products of a variable with an
// exponential of a ratio by that variable become EP_XEXPNAX; products of a
// variable with its own logarithm become EP_LOGX or EP_LNX; the logarithm
// of the normal distribution function (or its complement) becomes
// EP_LNPSNX or EP_LNCPSN; x log(a x + b) becomes an x log x function of the
// argument less b log of it, over a. Each pattern is matched on the rebuilt tail of the
// row and on the source words after the operator.
#include <cmath>
#include <vector>

#include "global/rewrite/row_rewrite.h"
#include "instruct/code_builder.h"

namespace {

constexpr int kLnPsn = 1096;   // ln PSN(x)
constexpr int kLnCPsn = 1097;  // ln (1 - PSN(x))

// Pattern tokens: a variable v (the same one throughout a pattern), any
// leaf a, and single operator words.
enum Tok { kV, kA, kNeg, kMul, kDiv, kXexp };

struct ExpPattern {
  std::vector<Tok> tail, look, out;
  int min_m;  // words from the operator to the row end must exceed this
};

const ExpPattern kExpPatterns[] = {
    {{kV, kA, kNeg, kV, kDiv}, {kMul}, {kA, kV, kXexp}, 1},
    {{kV, kA, kV, kDiv, kNeg}, {kMul}, {kA, kV, kXexp}, 1},
    {{kV, kA, kV, kDiv}, {kMul}, {kA, kNeg, kV, kXexp}, 1},
    {{kV, kMul, kA, kNeg, kV, kDiv}, {kMul}, {kA, kV, kXexp, kMul}, 1},
    {{kV, kMul, kA, kV, kDiv, kNeg}, {kMul}, {kA, kV, kXexp, kMul}, 1},
    {{kV, kMul, kA, kV, kDiv}, {kMul}, {kA, kNeg, kV, kXexp, kMul}, 1},
    {{kA, kNeg, kV, kDiv}, {kV, kMul}, {kA, kV, kXexp}, 3},
    {{kA, kV, kDiv, kNeg}, {kV, kMul}, {kA, kV, kXexp}, 3},
    {{kA, kV, kDiv}, {kV, kMul}, {kA, kNeg, kV, kXexp}, 3},
    {{kA, kNeg, kV, kDiv}, {kMul, kV, kMul}, {kA, kV, kXexp, kMul}, 4},
    {{kA, kV, kDiv, kNeg}, {kMul, kV, kMul}, {kA, kV, kXexp, kMul}, 4},
    {{kA, kV, kDiv}, {kMul, kV, kMul}, {kA, kNeg, kV, kXexp, kMul}, 4},
};

int words_of(const std::vector<Tok> &t) {
  int n = 0;
  for (Tok k : t) n += (k == kV || k == kA) ? 2 : 1;
  return n;
}

int op_word(Tok t) {
  switch (t) {
    case kNeg: return EP_NEGATE;
    case kMul: return EP_MULTIPLY;
    case kDiv: return EP_DIVIDE;
    default: return EP_XEXPNAX;
  }
}

// Matches tokens against words w(0), w(1), ...; binds v and a.
template <typename W>
bool match(const std::vector<Tok> &toks, W w, int *v, int a[2]) {
  int k = 0;
  for (Tok t : toks) {
    if (t == kV) {
      if (w(k) != EP_PUSH_VAR || (*v >= 0 && w(k + 1) != *v)) return false;
      *v = w(k + 1), k += 2;
    } else if (t == kA) {
      if (w(k) != EP_PUSH_NUM && w(k) != EP_PUSH_VAR) return false;
      a[0] = w(k), a[1] = w(k + 1), k += 2;
    } else if (w(k++) != op_word(t)) {
      return false;
    }
  }
  return true;
}

bool is_var(const RowRewrite &rw, int k, int x) { return rw.T(k + 1) == EP_PUSH_VAR && rw.T(k) == x; }


// A leaf counted as a positive factor: a variable with lower bound >= 0 or
// a number above 0.
bool positive_leaf(const RowRewrite &rw, int w, int op) {
  if (w == EP_PUSH_VAR) return rw.st.vars.lb[static_cast<size_t>(op)] >= 0;
  return w == EP_PUSH_NUM && nums_numval(rw.st.nums, rw.st.reserved, op) > 0;
}
bool is_one(const RowRewrite &rw, int w, int op) {
  return w == EP_PUSH_NUM && nums_numval(rw.st.nums, rw.st.reserved, op) == 1;
}
bool is_leaf(int w) { return w == EP_PUSH_VAR || w == EP_PUSH_NUM; }

// The argument a*x + b in the eight tail words ending at T(1), in one of
// its four orders; false when it is not one of them.
bool affine_arg(const RowRewrite &rw, int *a, int *b, int *x) {
  int w[8];
  for (int k = 0; k < 8; ++k) w[k] = rw.T(8 - k);
  if (w[7] != EP_PLUS) return false;
  const auto num = [&](int k) { return w[k] == EP_PUSH_NUM; };
  const auto var = [&](int k) { return w[k] == EP_PUSH_VAR; };
  if (num(0) && var(2) && w[4] == EP_MULTIPLY && num(5)) return *a = w[1], *x = w[3], *b = w[6], true;
  if (var(0) && num(2) && w[4] == EP_MULTIPLY && num(5)) return *a = w[3], *x = w[1], *b = w[6], true;
  if (num(0) && num(2) && var(4) && w[6] == EP_MULTIPLY) return *b = w[1], *a = w[3], *x = w[5], true;
  if (num(0) && var(2) && num(4) && w[6] == EP_MULTIPLY) return *b = w[1], *x = w[3], *a = w[5], true;
  return false;
}

// (m(a x + b) - b log(a x + b)) / a, or x log b for a = 0 (only for b > 0).
int put_affine(RowRewrite &rw, int opcode, int fn, int a, int b, int x, bool x_first) {
  const double av = nums_numval(rw.st.nums, rw.st.reserved, a);
  const double bv = nums_numval(rw.st.nums, rw.st.reserved, b);
  if (av == 0) {
    int op = 0;
    if (int rc = AddNumber(rw.st.nums, &op, opcode == EP_LOG ? std::log10(bv) : std::log(bv))) return rc;
    int rc = x_first ? rw.put2(EP_PUSH_VAR, x) : rw.put2(EP_PUSH_NUM, op);
    if (!rc) rc = x_first ? rw.put2(EP_PUSH_NUM, op) : rw.put2(EP_PUSH_VAR, x);
    return rc ? rc : rw.put(EP_MULTIPLY);
  }
  const int words[] = {EP_PUSH_NUM, b, EP_PUSH_NUM, a, EP_PUSH_VAR, x, EP_MULTIPLY, EP_PLUS, fn,
                       EP_PUSH_NUM, b, EP_PUSH_NUM, b, EP_PUSH_NUM, a, EP_PUSH_VAR, x,
                       EP_MULTIPLY, EP_PLUS, opcode, EP_MULTIPLY, EP_MINUS, EP_PUSH_NUM, a, EP_DIVIDE};
  for (int w : words)
    if (int rc = rw.put(w)) return rc;
  return 0;
}

// x log(a x), log(a x) x, x log(a x + b) and log(a x + b) x; -1 when the
// entry conditions do not hold (the caller copies the operator).
int log_of_products(RowRewrite &rw, int opcode, int fn) {
  const auto copy = [&] { return ++rw.pos, rw.put(opcode); };
  // x log(a x): v x, a, v x, * or v x, v x, a, *.
  if (rw.tail_len() >= 7 && rw.S(1) == EP_MULTIPLY && rw.T(7) == EP_PUSH_VAR && rw.T(1) == EP_MULTIPLY) {
    const int x = rw.T(6);
    int aw = 0, ao = 0;
    if (is_leaf(rw.T(5)) && rw.T(3) == EP_PUSH_VAR && rw.T(2) == x) aw = rw.T(5), ao = rw.T(4);
    else if (rw.T(5) == EP_PUSH_VAR && rw.T(4) == x && is_leaf(rw.T(3))) aw = rw.T(3), ao = rw.T(2);
    else return copy();
    if (aw == EP_PUSH_VAR && rw.st.vars.lb[static_cast<size_t>(ao)] >= 0) {
      rw.drop(7), rw.pos += 2;
      const int words[] = {EP_PUSH_VAR, x, EP_PUSH_VAR, ao, opcode, EP_MULTIPLY, EP_PUSH_VAR, x, fn, EP_PLUS};
      for (int w : words)
        if (int rc = rw.put(w)) return rc;
      return 0;
    }
    if (is_one(rw, aw, ao)) {
      rw.drop(7), rw.pos += 2;
      int rc = rw.put2(EP_PUSH_VAR, x);
      return rc ? rc : rw.put(fn);
    }
    return copy();
  }
  // log(a x) x: a, v x, * or v x, a, * followed by v x, *.
  if (rw.after() >= 3 && rw.tail_len() >= 5 && rw.T(1) == EP_MULTIPLY && rw.S(1) == EP_PUSH_VAR &&
      rw.S(3) == EP_MULTIPLY) {
    const int x = rw.S(2);
    int aw = 0, ao = 0;
    bool a_first = false;
    if (is_leaf(rw.T(5)) && rw.T(3) == EP_PUSH_VAR && rw.T(2) == x) aw = rw.T(5), ao = rw.T(4), a_first = true;
    else if (rw.T(5) == EP_PUSH_VAR && rw.T(4) == x && is_leaf(rw.T(3))) aw = rw.T(3), ao = rw.T(2);
    else return copy();
    if (!positive_leaf(rw, aw, ao)) return copy();
    rw.pos += 4;
    if (aw == EP_PUSH_VAR) {
      rw.drop(5);
      std::vector<int> w;
      if (a_first) w = {EP_PUSH_VAR, ao, opcode, EP_PUSH_VAR, x, EP_MULTIPLY};
      else w = {EP_PUSH_VAR, x, EP_PUSH_VAR, ao, opcode, EP_MULTIPLY};
      w.insert(w.end(), {EP_PUSH_VAR, x, fn, EP_PLUS});
      for (int v : w)
        if (int rc = rw.put(v)) return rc;
      return 0;
    }
    if (is_one(rw, aw, ao)) {
      rw.drop(5);
      int rc = rw.put2(EP_PUSH_VAR, x);
      return rc ? rc : rw.put(fn);
    }
    int rc = rw.put(fn);
    if (!rc) rc = rw.put2(EP_PUSH_NUM, ao);
    return rc ? rc : rw.put(EP_DIVIDE);
  }
  int a = 0, b = 0, x = 0;
  // x log(a x + b).
  if (rw.tail_len() >= 10 && rw.S(1) == EP_MULTIPLY && rw.T(10) == EP_PUSH_VAR && rw.T(1) == EP_PLUS) {
    if (!affine_arg(rw, &a, &b, &x) || x != rw.T(9)) return copy();
    // log b of a constant argument b <= 0 has no value: copied as written.
    if (nums_numval(rw.st.nums, rw.st.reserved, a) == 0 && !(nums_numval(rw.st.nums, rw.st.reserved, b) > 0))
      return copy();
    rw.drop(10), rw.pos += 2;
    return put_affine(rw, opcode, fn, a, b, x, true);
  }
  // log(a x + b) x.
  if (rw.after() >= 3 && rw.tail_len() >= 8 && rw.S(1) == EP_PUSH_VAR && rw.S(3) == EP_MULTIPLY &&
      rw.T(1) == EP_PLUS) {
    if (!affine_arg(rw, &a, &b, &x) || x != rw.S(2)) return copy();
    if (nums_numval(rw.st.nums, rw.st.reserved, a) == 0 && !(nums_numval(rw.st.nums, rw.st.reserved, b) > 0))
      return copy();
    rw.drop(8), rw.pos += 4;
    return put_affine(rw, opcode, fn, a, b, x, false);
  }
  return -1;
}

}  // namespace

int DoXEXPMagic(RowRewrite &rw) {
  const int m = rw.row_end - rw.pos;
  for (const ExpPattern &p : kExpPatterns) {
    const int tw = words_of(p.tail), lw = words_of(p.look);
    if (rw.tail_len() < tw || m <= p.min_m || lw > m - 1) continue;
    int v = -1, a[2] = {0, 0};
    const int base = rw.list.code_len - tw;
    const auto tail = [&](int k) { return rw.list.code[static_cast<size_t>(base + k)]; };
    if (!match(p.tail, tail, &v, a)) continue;
    const auto look = [&](int k) { return rw.S(k + 1); };
    if (!match(p.look, look, &v, a)) continue;
    rw.drop(tw);
    for (Tok t : p.out) {
      int rc = t == kV ? rw.put2(EP_PUSH_VAR, v) : t == kA ? rw.put2(a[0], a[1]) : rw.put(op_word(t));
      if (rc) return rc;
    }
    rw.pos += 1 + lw;
    return 0;
  }
  ++rw.pos;
  return rw.put(EP_EXP);
}

int DoXLOGMagic(RowRewrite &rw, int opcode) {
  const int fn = opcode == EP_LOG ? EP_LOGX : EP_LNX;
  if (opcode == EP_LN) {
    if (rw.tail_len() >= 1 && rw.T(1) == EP_PSN) {
      rw.drop(1), ++rw.pos;
      return rw.put(kLnPsn);
    }
    if (rw.tail_len() >= 6 && rw.T(1) == EP_MINUS && rw.T(2) == EP_PSN && rw.T(4) == EP_PUSH_VAR &&
        rw.T(6) == EP_PUSH_NUM && nums_numval(rw.st.nums, rw.st.reserved, rw.T(5)) == 1) {
      const int x = rw.T(3);
      rw.drop(6), ++rw.pos;
      int rc = rw.put2(EP_PUSH_VAR, x);
      return rc ? rc : rw.put(kLnCPsn);
    }
  }
  if (rw.after() < 1) return ++rw.pos, rw.put(opcode);
  // x log x, Y x log x and log x * x.
  if (rw.S(1) == EP_MULTIPLY && rw.tail_len() >= 4 && rw.T(2) == EP_PUSH_VAR &&
      rw.T(4) == EP_PUSH_VAR && rw.T(1) == rw.T(3)) {
    rw.drop(2), rw.pos += 2;
    return rw.put(fn);
  }
  if (rw.S(1) == EP_MULTIPLY && rw.tail_len() >= 5 && rw.T(2) == EP_PUSH_VAR &&
      rw.T(3) == EP_MULTIPLY && is_var(rw, 4, rw.T(1))) {
    rw.drop(3), rw.pos += 2;
    int rc = rw.put(fn);
    return rc ? rc : rw.put(EP_MULTIPLY);
  }
  if (rw.after() >= 3 && rw.tail_len() >= 2 && rw.T(2) == EP_PUSH_VAR && rw.S(1) == EP_PUSH_VAR &&
      rw.S(2) == rw.T(1) && rw.S(3) == EP_MULTIPLY) {
    rw.pos += 4;
    return rw.put(fn);
  }
  if (int rc = log_of_products(rw, opcode, fn); rc >= 0) return rc;
  return ++rw.pos, rw.put(opcode);
}
