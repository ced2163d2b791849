// Expressions of the AMPL NL format: prefix items (numbers, variables,
// operators, function calls) read recursively and written as postfix
// instruction code, operands first. Operators the instruction set cannot
// express are refused with 2029, meaningless codes with 2025.
#include <cstdint>

#include "io/nl_model.h"
#include "tarvo.h"

namespace {

// nl_read_expr consumes one prefix item and chooses by its leading byte what to append. For
// operators and function calls it is entered again once per operand, directly or through
// operation, so the operands land in `code` before the instruction that combines them. Numbers go
// into the shared table f.nums and the code holds only their index. The first error is returned at
// once, and whatever was appended to `code` and f.nums by then stays there.
constexpr int kBad = ZQERR_ERROR_IN_INPUT;
constexpr int kNo = ZQERR_NOT_SUPPORTED;

// The instruction of an AMPL operator code: its opcode and its kind
// (1 unary, 2 binary, 3 ternary, -1 n-ary with a count); 0 refused (2029),
// -1 meaningless (2025).
struct OpRule {
  int opcode;
  int arity;
};

// operation tells the cases apart by the opcode alone: 0 means refused and below 0 means
// meaningless, so an accepted instruction must have a positive opcode.
OpRule rule(long long c) {
  switch (c) {
    case 0:
      return {EP_PLUS, 2};
    case 1:
      return {EP_MINUS, 2};
    case 2:
      return {EP_MULTIPLY, 2};
    case 3:
      return {EP_DIVIDE, 2};
    case 5:
      return {EP_POWER, 2};
    case 11:
      return {EP_MIN, -1};
    case 12:
      return {EP_MAX, -1};
    case 13:
      return {EP_FLOOR, 1};
    case 15:
      return {EP_ABS, 1};
    case 16:
      return {EP_NEGATE, 1};
    case 20:
      return {EP_OR, 2};
    case 21:
      return {EP_AND, 2};
    case 22:
      return {EP_LTHAN, 2};
    case 23:
      return {EP_LTOREQ, 2};
    case 24:
      return {EP_EQUAL, 2};
    case 28:
      return {EP_GTOREQ, 2};
    case 29:
      return {EP_GTHAN, 2};
    case 30:
      return {EP_NOT_EQUAL, 2};
    case 34:
      return {EP_NOT, 1};
    case 35:
      return {EP_IF, 3};
    case 37:
      return {EP_TANH, 1};
    case 38:
      return {EP_TAN, 1};
    case 39:
      return {EP_SQRT, 1};
    case 40:
      return {EP_SINH, 1};
    case 41:
      return {EP_SIN, 1};
    case 42:
      return {EP_LOG, 1};
    case 43:
      return {EP_LN, 1};
    case 44:
      return {EP_EXP, 1};
    case 45:
      return {EP_COSH, 1};
    case 46:
      return {EP_COS, 1};
    case 47:
      return {EP_ATANH, 1};
    case 48:
      return {EP_ATAN2R, 2};
    case 49:
      return {EP_ATAN, 1};
    case 50:
      return {EP_ASINH, 1};
    case 51:
      return {EP_ASIN, 1};
    case 52:
      return {EP_ACOSH, 1};
    case 53:
      return {EP_ACOS, 1};
    case 54:
      return {EP_SUM, -1};
    case 57:
      return {EP_ROUND, 2};
    case 58:
      return {EP_TRUNC, 2};
    case 70:
      return {EP_VAND, -1};
    case 71:
      return {EP_VOR, -1};
    case 4:
    case 6:
    case 14:
    case 55:
    case 56:
      return {0, 0};
    default:
      // Code 60 falls in the refused ranges and ends as 2029, while 7 or 36 matches nothing and
      // ends as 2025.
      if ((c >= 59 && c <= 69) || (c >= 72 && c <= 82)) return {0, 0};
      return {-1, 0};
  }
}

int number(NlSource &src, int kind, double *v) {
  // In text all three kinds are read as a real. In binary 'l' is an 8-byte and 's' a 2-byte
  // integer, and an 'l' beyond 2^53 in magnitude may be rounded by the conversion to double.
  if (!src.binary || kind == 'n') return src.read_real(v) ? 0 : kBad;
  if (kind == 'l') {
    int64_t x = 0;
    if (!src.read_bytes(&x, 8)) return kBad;
    *v = static_cast<double>(x);
    return 0;
  }
  int16_t x = 0;
  if (!src.read_bytes(&x, 2)) return kBad;
  *v = x;
  return 0;
}

int operation(NlSource &src, NlFile &f, std::vector<int> &code, int depth) {
  long long c = 0;
  if (!src.read_int(&c)) return kBad;
  src.end_line();
  if (c < 0 || c > 82) return kBad;
  const OpRule r = rule(c);
  if (r.opcode == 0) return kNo;
  if (r.opcode < 0) return kBad;
  long long n = r.arity;
  if (r.arity < 0) {
    // The operand count has a line of its own in text. Its upper limit also keeps the later cast
    // to int exact.
    if (!src.read_int(&n) || n < 1 || n > 1000000) return kBad;
    src.end_line();
  }
  // With code 0 and operands v1 and v2 this yields push variable 1, push variable 2, EP_PLUS. An
  // n-ary operator also carries its count: a sum of three ends in EP_SUM, 3.
  for (long long k = 0; k < n; ++k)
    if (int rc = nl_read_expr(src, f, code, depth + 1)) return rc;
  code.push_back(r.opcode);
  if (r.arity < 0) code.push_back(static_cast<int>(n));
  return 0;
}

}  // namespace

int nl_read_expr(NlSource &src, NlFile &f, std::vector<int> &code, int depth) {
  if (depth > kNlMaxDepth) return kBad;  // nested deeper than the reader follows
  const int item = src.byte();
  double v = 0;
  long long i = 0, n = 0;
  switch (item) {
    case 'n':
    case 'l':
    case 's':
      if (int rc = number(src, item, &v)) return rc;
      src.end_line();
      f.nums.push_back(v);
      // The operand is the position just filled, so with four numbers already stored it is 4.
      // Literals are stored here even when they are 0 or 1.
      code.insert(code.end(), {EP_PUSH_NUM, static_cast<int>(f.nums.size()) - 1});
      return 0;
    case 'v':
      // The limit is N and not n_var, so an expression may refer to defined variables too.
      if (!src.read_int(&i) || i < 0 || i >= f.N) return kBad;
      src.end_line();
      code.insert(code.end(), {EP_PUSH_VAR, static_cast<int>(i)});
      return 0;
    case 'o':
      return operation(src, f, code, depth);
    case 'f':
      if (!src.read_int(&i) || !src.read_int(&n) || n < 0 || n > 1000000) return kBad;
      src.end_line();
      for (long long k = 0; k < n; ++k)
        if (int rc = nl_read_expr(src, f, code, depth + 1)) return rc;
      code.insert(code.end(), {EP_USER, static_cast<int>(n)});
      return 0;
    case 'h':
      return kNo;
    default:
      return kBad;
  }
}
