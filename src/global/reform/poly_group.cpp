// Univariate polynomial runs rewritten as shifted powers: a run of terms
// c_k x^k of one variable becomes sum r_e (x + s_e)^e, so that x occurs once
// per piece instead of once per term (x^2 + 3x = (x + 1.5)^2 - 2.25). When
// a shift cannot be formed the run is written as paired completed squares
// c_d x^d + c_k x^k = c_d x^low ((x^gap + h)^2 - h^2).
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/reform/common_terms.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"

namespace {

// A piece whose leading coefficient reaches this size makes shifted_powers give up in favour of
// the paired form.
constexpr double kMaxPieceCoef = 1e15;

// Each step yields a whole binomial, so the division leaves no fraction: for (4, 2) c is 3 and
// then 3 * 4 / 2 = 6. With m = 0 the result is 1.
double binomial(int n, int m) {
  double c = 1;
  for (int k = 1; k <= m; ++k) c = c * (n - m + k) / k;
  return c;
}

double power(double x, int n) {
  double r = 1;
  for (int k = 0; k < n; ++k) r *= x;
  return r;
}

// Appends postfix words to out. The methods returning int can fail on the number table, possibly
// after words were already added.
struct Writer {
  std::vector<int> &out;  // code words of the run
  NumberTable &nums;
  int x;
  void word(int w) { out.push_back(w); }
  int number(double v) {
    int k = 0;
    if (int rc = AddNumber(nums, &k, v)) return rc;
    out.push_back(EP_PUSH_NUM), out.push_back(k);
    return 0;
  }
  int var_power(int e) {  // x, or x e POWER
    word(EP_PUSH_VAR), word(x);
    if (e == 1) return 0;
    if (int rc = number(e)) return rc;
    word(EP_POWER);
    return 0;
  }
};

// Shifted powers; false when a shift cannot be formed (the fallback).
bool shifted_powers(const std::vector<double> &c, int D, std::vector<double> &r) {
  // r[e] holds the factor of the piece with exponent e and r[e - 1] its shift, for e = D, D - 2
  // and so on; with even D, r[0] is the constant left over.
  r.assign(static_cast<size_t>(D) + 1, 0.0);
  std::vector<double> s;
  for (int k = 0; k <= D / 2; ++k) {
    const int e = D - 2 * k;
    double re = c[static_cast<size_t>(e)];
    for (int l = 0; l < k; ++l) {
      const int el = D - 2 * l;
      // Removes what the earlier pieces already contribute to x^e. For x^2 + 3x the first piece
      // has factor 1 and shift 3 / (2 * 1) = 1.5, so the constant becomes 0 - 1 * 1 * 1.5^2 =
      // -2.25.
      re -= r[static_cast<size_t>(el)] * binomial(el, el - e) * power(s[static_cast<size_t>(l)], el - e);
    }
    r[static_cast<size_t>(e)] = re;
    if (e == 0) break;
    if (std::fabs(re) >= kMaxPieceCoef) return false;
    double q = c[static_cast<size_t>(e) - 1];
    for (int l = 0; l < k; ++l) {
      const int el = D - 2 * l;
      q -= r[static_cast<size_t>(el)] * binomial(el, el - e + 1) *
           power(s[static_cast<size_t>(l)], el - e + 1);
    }
    double sk = 0;
    if (re == 0) {
      // A piece with factor 0 cannot supply the missing x^(e - 1): x^4 + x fails here at e = 2.
      if (q != 0) return false;
    } else {
      sk = q / (e * re);
    }
    s.push_back(sk);
    r[static_cast<size_t>(e) - 1] = sk;
  }
  return true;
}

int write_shifted(Writer &w, const std::vector<double> &r, int D) {
  int pieces = 0;
  bool pos = false, neg = false;
  for (int e = D; e >= 1; e -= 2) {
    const double re = r[static_cast<size_t>(e)], s = r[static_cast<size_t>(e) - 1];
    // shifted_powers leaves shift 0 with such a piece, so nothing is lost by skipping it.
    if (re == 0) continue;
    (re > 0 ? pos : neg) = true;
    if (int rc = w.number(re)) return rc;
    w.word(EP_PUSH_VAR), w.word(w.x);
    if (s != 0) {
      if (int rc = w.number(std::fabs(s))) return rc;
      w.word(s > 0 ? EP_PLUS : EP_MINUS);
    }
    if (e != 1) {
      if (int rc = w.number(e)) return rc;
      w.word(EP_POWER);
    }
    w.word(EP_MULTIPLY);
    if (pieces++ > 0) w.word(EP_PLUS);
  }
  // With odd D, r[0] is the shift of the piece with exponent 1 and has been written already.
  if (D % 2 == 0 && r[0] != 0) {
    if (int rc = w.number(std::fabs(r[0]))) return rc;
    w.word(r[0] > 0 ? EP_PLUS : EP_MINUS);
  }
  // Odd D or pieces of both signs add a closing POWER with number index -6; x^2 + 3x, with its one
  // positive piece, gets none.
  if (D % 2 == 1 || (pos && neg) || pieces == 0) w.word(EP_PUSH_NUM), w.word(-6), w.word(EP_POWER);
  return 0;
}

// c x^d as a last piece.
int last_piece(Writer &w, double c, int d, int *pieces) {
  if (int rc = w.var_power(d)) return rc;
  if (int rc = w.number(c)) return rc;
  w.word(EP_MULTIPLY);
  if ((*pieces)++ > 0) w.word(EP_PLUS);
  return 0;
}

int next_below(const std::vector<double> &c, int d) {
  for (int k = d - 1; k >= 0; --k)
    if (c[static_cast<size_t>(k)] != 0) return k;
  return -1;
}

int write_paired(Writer &w, const std::vector<double> &c, int D) {
  int pieces = 0;
  for (int d = D; d >= 1;) {
    const int k = next_below(c, d);
    const double a = c[static_cast<size_t>(d)];
    if (k < 1) {
      if (a != 0)
        if (int rc = last_piece(w, a, d, &pieces)) return rc;
      break;
    }
    // Squaring x^gap + h and multiplying by x^low gives the powers low + 2 gap = d and low + gap =
    // k. For 2x^3 + 8x^2, gap and low are 1 and h is 2: 2x ((x + 2)^2 - 4).
    const int gap = d - k, low = k - gap;
    if (a != 0 && low < 0) {
      // x^low would divide by x: the top term goes alone.
      if (int rc = last_piece(w, a, d, &pieces)) return rc;
      // Only the top term is used up, so x^k becomes the top of the next pair.
      d = k;
      continue;
    }
    if (a != 0) {
      const double h = c[static_cast<size_t>(k)] * 0.5 / a;
      bool before = false;
      // before records whether a left operand is already written, since a MULTIPLY without one
      // would break the postfix code.
      if (a == -1) w.word(EP_PUSH_NUM), w.word(-7), before = true;
      else if (a != 1) {
        if (int rc = w.number(a)) return rc;
        before = true;
      }
      if (low != 0) {
        if (int rc = w.var_power(low)) return rc;
        if (before) w.word(EP_MULTIPLY);
        before = true;
      }
      if (int rc = w.var_power(gap)) return rc;
      if (int rc = w.number(h)) return rc;
      w.word(EP_PLUS), w.word(EP_SQR);
      if (int rc = w.number(h * h)) return rc;
      w.word(EP_MINUS);
      if (before) w.word(EP_MULTIPLY);
      if (pieces++ > 0) w.word(EP_PLUS);
    }
    // Both terms of the pair are used up; the result is -1 when nothing remains, which ends the
    // loop.
    d = next_below(c, k);
    if (d == 1) {
      if (int rc = last_piece(w, c[1], 1, &pieces)) return rc;
      break;
    }
  }
  if (pieces > 0 && D > 2) w.word(EP_PUSH_NUM), w.word(-6), w.word(EP_POWER);
  return 0;
}

}  // namespace

int transform_poly_lump(const std::vector<int> &code, const std::vector<CtTerm> &terms,
                        NumberTable &nums, const double *reserved, std::vector<int> &out,
                        int *done, size_t *next) {
  *done = 0, *next = 0;
  int x = -1, D = 0, count = 0;
  size_t last = 0;
  std::vector<double> c(12, 0.0);
  for (size_t t = 0; t < terms.size(); ++t) {
    int d = 0;
    double coef = 1;
    bool ends = false;
    for (const CtFactor &f : terms[t].factors) {
      // A compound factor ends the run, as does a second variable below; only whole terms before
      // it are counted.
      if (f.items.size() != 1 || f.items[0] < 0) {
        ends = true;
        break;
      }
      const int op = code[static_cast<size_t>(f.items[0])], w = code[static_cast<size_t>(f.items[0]) + 1];
      if (op == EP_PUSH_VAR && (x < 0 || w == x)) x = w, ++d;
      else if (op == EP_PUSH_NUM) coef *= nums_numval(nums, reserved, w);
      else ends = true;
      if (ends) break;
    }
    if (ends) break;
    if (terms[t].sign) coef = -coef;
    if (d == 0) continue;
    if (static_cast<size_t>(d) + 2 > c.size()) c.resize(2 * (static_cast<size_t>(d) + 2), 0.0);
    // Terms of equal degree are summed, so they may also cancel.
    c[static_cast<size_t>(d)] += coef;
    ++count, D = std::max(D, d), last = t;
  }
  // A lone term gains nothing from rewriting, and a cancelled leading coefficient, as in x^2 - x^2
  // + x, would leave no top piece. out is still untouched here.
  if (D < 2 || count < 2 || c[static_cast<size_t>(D)] == 0) return 0;
  Writer w{out, nums, x};
  std::vector<double> r;
  // shifted_powers fills only r, so the paired form starts with no words of a failed attempt in
  // out.
  int rc = shifted_powers(c, D, r) ? write_shifted(w, r, D) : write_paired(w, c, D);
  if (rc) return rc;
  *done = 1, *next = last + 1;
  return 0;
}
