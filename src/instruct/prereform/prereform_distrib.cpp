// Distribution functions written with the standard normal functions and the
// elementary operators when their row is loaded, so that the interpreter,
// the linearization and the relaxation only meet those. Each opcode has a
// recipe: operand pieces, operators and constants in postfix order. The
// operand codes are taken into the buffer and the recipe is written in
// their place; each constant gets one number-table entry per rewrite
// (1 is the reserved operand).
#include <initializer_list>
#include <vector>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/prereform/prereform.h"

namespace {

// A recipe item: an operand piece (0-2), an opcode, or a constant.
struct Item {
  enum Kind { kPiece, kOp, kNum } kind;
  double v;
};
constexpr Item P(int k) { return {Item::kPiece, static_cast<double>(k)}; }
constexpr Item O(int op) { return {Item::kOp, static_cast<double>(op)}; }
constexpr Item N(double v) { return {Item::kNum, v}; }

// Operand positions of the standard forms: (x, mu, sigma) orders.
std::vector<Item> recipe(int op) {
  switch (op) {
    case EP_NORMPDF:  // (x, mu, sigma)
      return {P(0), P(1), O(EP_MINUS), P(2), O(EP_DIVIDE), O(EP_NORMDENS), P(2), O(EP_DIVIDE)};
    case EP_NRMDENS:  // (mu, sigma, x)
      return {P(2), P(0), O(EP_MINUS), P(1), O(EP_DIVIDE), O(EP_NORMDENS), P(1), O(EP_DIVIDE)};
    case EP_NORMCDF:
      return {P(0), P(1), O(EP_MINUS), P(2), O(EP_DIVIDE), O(EP_PSN)};
    case EP_NRM:
      return {P(2), P(0), O(EP_MINUS), P(1), O(EP_DIVIDE), O(EP_PSN)};
    case EP_NORMINV:  // (p, mu, sigma)
      return {P(0), O(EP_NORMSINV), P(2), O(EP_MULTIPLY), P(1), O(EP_PLUS)};
    case EP_NRMINV:  // (mu, sigma, p)
      return {P(2), O(EP_NORMSINV), P(1), O(EP_MULTIPLY), P(0), O(EP_PLUS)};
    case EP_LGT:  // (mu, s, x)
      return {P(2), P(0), O(EP_MINUS), P(1), O(EP_DIVIDE), N(0.5), O(EP_MULTIPLY), O(EP_TANH),
              N(0.5), O(EP_MULTIPLY), N(0.5), O(EP_PLUS)};
    case EP_LGTINV:  // (mu, s, p)
      return {P(0), P(1), N(1), P(2), O(EP_DIVIDE), N(1), O(EP_MINUS), O(EP_LN),
              O(EP_MULTIPLY), O(EP_MINUS)};
    case EP_LGTDENS:
      return {P(2), P(0), O(EP_MINUS), P(1), O(EP_DIVIDE), N(0.5), O(EP_MULTIPLY), O(EP_COSH),
              N(-2), O(EP_POWER), P(1), O(EP_DIVIDE), N(0.25), O(EP_MULTIPLY)};
    case EP_PCC:
      return {P(2), P(0), O(EP_MINUS), P(1), O(EP_DIVIDE), O(EP_ATAN), O(EP_PI), O(EP_DIVIDE),
              N(0.5), O(EP_PLUS)};
    case EP_PCCINV:
      return {P(0), P(1), P(2), N(0.5), O(EP_MINUS), O(EP_PI), O(EP_MULTIPLY), O(EP_TAN),
              O(EP_MULTIPLY), O(EP_PLUS)};
    case EP_CCDENS:
      return {P(1), P(2), P(0), O(EP_MINUS), O(EP_SQR), P(1), O(EP_SQR), O(EP_PLUS),
              O(EP_DIVIDE), O(EP_PI), O(EP_DIVIDE)};
    case EP_EXPN:  // (lambda, x)
      return {N(1), P(0), O(EP_NEGATE), P(1), O(EP_MULTIPLY), O(EP_EXP), O(EP_MINUS)};
    case EP_EXPOINV:  // (p, mu)
      return {N(1), P(0), O(EP_MINUS), O(EP_LN), O(EP_NEGATE), P(1), O(EP_MULTIPLY)};
    case EP_EXPNINV:  // (lambda, p)
      return {N(1), P(1), O(EP_MINUS), O(EP_LN), O(EP_NEGATE), P(0), O(EP_DIVIDE)};
    default:  // EP_EXPDENS (lambda, x)
      return {P(0), P(0), O(EP_NEGATE), P(1), O(EP_MULTIPLY), O(EP_EXP), O(EP_MULTIPLY)};
  }
}

}  // namespace

int prereform_distribution(PrereformCopy &c, int op) {
  const int n = prereform_dist_arity(op);
  if (c.top - n + 1 < 0) return ZQERR_INSTRUCTION_SYNTAX;
  std::vector<int> at;
  if (int rc = c.take_operands(c.top - n + 1, at)) return rc;
  c.merge(n);
  std::vector<double> seen_v;
  std::vector<int> seen_i;
  for (const Item &it : recipe(op)) {
    int rc = 0;
    if (it.kind == Item::kPiece) {
      rc = c.piece(at, static_cast<int>(it.v));
    } else if (it.kind == Item::kOp) {
      rc = c.word(static_cast<int>(it.v));
    } else {
      int index = -1;
      for (size_t k = 0; k < seen_v.size(); ++k)
        if (seen_v[k] == it.v) index = seen_i[k];
      if (index == -1) {
        if ((rc = AddNumber(c.st.nums, &index, it.v))) return rc;
        seen_v.push_back(it.v), seen_i.push_back(index);
      }
      if (!(rc = c.word(EP_PUSH_NUM))) rc = c.word(index);
    }
    if (rc) return rc;
  }
  return 0;
}
