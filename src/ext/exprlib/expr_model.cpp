// The parser of the expression library (function table, text preparation)
// and the translation of its byte code into instruction lists; see
// expr_model.h.
#include "expr_model.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "tarvo.h"

namespace tarvoexpr {

namespace {

double f_sin(double x) { return std::sin(x); }
double f_cos(double x) { return std::cos(x); }
double f_tan(double x) { return std::tan(x); }
double f_asin(double x) { return std::asin(x); }
double f_acos(double x) { return std::acos(x); }
double f_atan(double x) { return std::atan(x); }
double f_sinh(double x) { return std::sinh(x); }
double f_cosh(double x) { return std::cosh(x); }
double f_tanh(double x) { return std::tanh(x); }
double f_asinh(double x) { return std::asinh(x); }
double f_acosh(double x) { return std::acosh(x); }
double f_atanh(double x) { return std::atanh(x); }
double f_exp(double x) { return std::exp(x); }
double f_ln(double x) { return std::log(x); }
double f_log10(double x) { return std::log10(x); }
double f_sqrt(double x) { return std::sqrt(x); }
double f_abs(double x) { return std::fabs(x); }
double f_sign(double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }
double f_floor(double x) { return std::floor(x); }
double f_neg(double x) { return -x; }
double f_pos(double x) { return x; }

struct Function {
  const char *name;
  double (*fn)(double);
  int opcode;
};

// "log" is the natural logarithm, as in muParser's own table.
const Function kFunctions[] = {
    {"sin", f_sin, EP_SIN},       {"cos", f_cos, EP_COS},       {"tan", f_tan, EP_TAN},
    {"asin", f_asin, EP_ASIN},    {"acos", f_acos, EP_ACOS},    {"atan", f_atan, EP_ATAN},
    {"sinh", f_sinh, EP_SINH},    {"cosh", f_cosh, EP_COSH},    {"tanh", f_tanh, EP_TANH},
    {"asinh", f_asinh, EP_ASINH}, {"acosh", f_acosh, EP_ACOSH}, {"atanh", f_atanh, EP_ATANH},
    {"exp", f_exp, EP_EXP},       {"ln", f_ln, EP_LN},          {"log", f_ln, EP_LN},
    {"log10", f_log10, EP_LOG},   {"sqrt", f_sqrt, EP_SQRT},    {"abs", f_abs, EP_ABS},
    {"sign", f_sign, EP_SIGN},    {"floor", f_floor, EP_FLOOR},
};

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool ends_operand(char c) { return is_name_char(c) || c == ')' || c == '.'; }
bool starts_operand(char c) { return is_name_char(c) || c == '(' || c == '.'; }

// True when text[at] is the 'e' of a number's exponent ("1e-5").
bool ends_exponent(const std::string &text, size_t b, size_t at) {
  if (text[at] != 'e' && text[at] != 'E') return false;
  size_t k = at;
  while (k > b && (is_name_char(text[k - 1]) || text[k - 1] == '.')) --k;
  return std::isdigit(static_cast<unsigned char>(text[k])) || text[k] == '.';
}

// The identifier that ends at text[end] (inclusive).
std::string word_before(const std::string &text, size_t end) {
  size_t b = end + 1;
  while (b > 0 && is_name_char(text[b - 1])) --b;
  return text.substr(b, end + 1 - b);
}

// Blanks "name:" at the start of the statement [b, e).
void blank_label(std::string &text, size_t b, size_t e) {
  while (b < e && is_white(text[b])) ++b;
  size_t k = b;
  while (k < e && !is_white(text[k]) && text[k] != ':' && text[k] != '?') ++k;
  if (k == b || k >= e || text[k] != ':') return;
  for (size_t i = b; i <= k; ++i) text[i] = ' ';
}

int binary_opcode(mu::ECmdCode cmd) {
  switch (cmd) {
    case mu::cmLE:
      return EP_LTOREQ;
    case mu::cmGE:
      return EP_GTOREQ;
    case mu::cmNEQ:
      return EP_NOT_EQUAL;
    case mu::cmEQ:
      return EP_EQUAL;
    case mu::cmLT:
      return EP_LTHAN;
    case mu::cmGT:
      return EP_GTHAN;
    case mu::cmADD:
      return EP_PLUS;
    case mu::cmSUB:
      return EP_MINUS;
    case mu::cmMUL:
      return EP_MULTIPLY;
    case mu::cmDIV:
      return EP_DIVIDE;
    case mu::cmPOW:
      return EP_POWER;
    case mu::cmLAND:
      return EP_AND;
    case mu::cmLOR:
      return EP_OR;
    default:
      return -1;
  }
}

int number_slot(Lists &out, double v) {
  auto [it, fresh] = out.num_index.emplace(v, static_cast<int>(out.nums.size()));
  if (fresh) out.nums.push_back(v);
  return it->second;
}

}  // namespace

ExprParser::ExprParser() {
  ClearFun();
  ClearInfixOprt();
  ClearPostfixOprt();
  for (const Function &f : kFunctions) DefineFun(f.name, f.fn, false);
  DefineInfixOprt("-", f_neg);
  DefineInfixOprt("+", f_pos);
  EnableOptimizer(false);
}

int function_opcode(const void *callback) {
  if (callback == reinterpret_cast<const void *>(f_neg)) return EP_NEGATE;
  if (callback == reinterpret_cast<const void *>(f_pos)) return 0;
  for (const Function &f : kFunctions)
    if (callback == reinterpret_cast<const void *>(f.fn)) return f.opcode;
  return -1;
}

bool is_function_name(const std::string &word) {
  for (const Function &f : kFunctions)
    if (word == f.name) return true;
  return false;
}

std::vector<std::pair<size_t, size_t>> split_statements(const std::string &text, char sep) {
  std::vector<std::pair<size_t, size_t>> out;
  int depth = 0;
  size_t b = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : sep;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c != sep || (depth > 0 && i < text.size())) continue;
    size_t k = b;
    while (k < i && is_white(text[k])) ++k;
    if (k < i) out.emplace_back(b, i - b);
    b = i + 1;
  }
  return out;
}

void prepare_text(std::string &text, char sep) {
  for (const auto &[b, n] : split_statements(text, sep)) blank_label(text, b, b + n);
  size_t last = std::string::npos;  // the last non-white character
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_white(text[i])) continue;
    if (last != std::string::npos && last + 1 < i && ends_operand(text[last]) &&
        starts_operand(text[i]) &&
        !(text[i] == '(' && is_name_char(text[last]) && is_function_name(word_before(text, last))))
      text[i - 1] = '*';
    last = i;
  }
}

bool append_code(const mu::ParserByteCode &bc, const std::unordered_map<const double *, int> &order,
                 Lists &out, std::vector<int> &words, std::string *message) {
  const mu::SToken *t = bc.GetBase();
  for (size_t i = 0; i < bc.GetSize() && t[i].Cmd != mu::cmEND; ++i) {
    const mu::SToken &tok = t[i];
    if (tok.Cmd == mu::cmVAR) {
      auto it = order.find(tok.Val.ptr);
      if (it == order.end()) return *message = "Variable without an order index", false;
      words.insert(words.end(), {EP_PUSH_VAR, it->second});
    } else if (tok.Cmd == mu::cmVAL) {
      words.insert(words.end(), {EP_PUSH_NUM, number_slot(out, tok.Val.data2)});
    } else if (tok.Cmd == mu::cmFUNC && tok.Fun.argc == 1) {
      const int op = function_opcode(reinterpret_cast<const void *>(tok.Fun.cb._pRawFun));
      if (op < 0) return *message = "Function without an opcode", false;
      if (op > 0) words.push_back(op);
    } else if (int op = binary_opcode(tok.Cmd); op > 0) {
      words.push_back(op);
    } else {
      return *message = "Construct not supported in a model", false;
    }
  }
  return true;
}

void append_statement(Lists &out, bool objective, char type, const std::vector<int> &words) {
  if (objective) {
    out.objbeg.push_back(static_cast<int>(out.code.size()));
    out.objlen.push_back(static_cast<int>(words.size()));
    out.sense.push_back(type == 'L' ? 1 : -1);
  } else {
    out.rowbeg.push_back(static_cast<int>(out.code.size()));
    out.rowlen.push_back(static_cast<int>(words.size()));
    out.rowtype += type;
  }
  out.code.insert(out.code.end(), words.begin(), words.end());
}

bool find_relation(const std::string &text, size_t b, size_t e, size_t *at, size_t *len,
                   char *type) {
  int depth = 0;
  for (size_t i = b; i < e; ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth != 0) continue;
    const bool eq_next = i + 1 < e && text[i + 1] == '=';
    if (c == '<' || c == '>') {
      *at = i, *len = eq_next ? 2 : 1, *type = c == '<' ? 'L' : 'G';
      return true;
    }
    if (c == '=' && eq_next) {
      *at = i, *len = 2, *type = 'E';
      return true;
    }
  }
  return false;
}

std::vector<Chunk> split_sum(const std::string &text, size_t b, size_t e, size_t limit) {
  std::vector<Chunk> out{{b, e - b, 0}};
  int depth = 0;
  size_t last = std::string::npos;  // the last non-white character
  for (size_t i = b; i < e; ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    const bool sign = (c == '+' || c == '-') && depth == 0 && last != std::string::npos &&
                      ends_operand(text[last]) && !ends_exponent(text, b, last);
    if (sign && i - out.back().begin >= limit) {
      out.back().length = i - out.back().begin;
      out.push_back({i, e - i, EP_PLUS});  // the sign stays with its term
    }
    if (!is_white(c)) last = i;
  }
  return out;
}

}  // namespace tarvoexpr
