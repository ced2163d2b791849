// Grammar reader of the text model format: a scanner and a recursive-descent
// parser for the narrower language of the format's grammar (names of letters,
// digits, underscores and points, labels "name)", no constants, line ends
// without meaning, declarations only after the constraints). Its actions fill
// the row-wise builder exactly as the grammar's rules say; the entry then
// installs the model. Syntax errors are reported on standard error by row
// and term counts.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "io/file_error.h"
#include "io/rowwise_builder.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// Token numbers of the grammar.
enum Token {
  kEndInput = 0, kTitle = 258, kMax, kMin, kSubjectTo, kSign, kNumber, kName, kRelation, kLabel,
  kEnd, kFree, kGin, kInt, kSub, kSlb, kQcp,
  kTooLong = 999  // a name or label that does not fit the 200-character buffer
};

constexpr size_t kTokenBuf = 200;  // names and labels hold at most 199 characters

bool name_char(int c) { return std::isalnum(c) || c == '_' || c == '.'; }
bool label_char(int c) { return std::isalnum(c) || c == '_'; }

bool same_word(const std::string &text, size_t pos, size_t len, const char *word) {
  if (std::strlen(word) != len) return false;
  for (size_t k = 0; k < len; ++k)
    if (std::toupper(static_cast<unsigned char>(text[pos + k])) != word[k]) return false;
  return true;
}

// Keyword of a word the name pattern matched, or kName.
int keyword(const std::string &text, size_t pos, size_t len) {
  static const struct {
    const char *word;
    int token;
  } kWords[] = {{"TITLE", kTitle}, {"MAX", kMax}, {"MAXI", kMax}, {"MAXIM", kMax},
                {"MAXIMI", kMax}, {"MAXIMIZ", kMax}, {"MAXIMIZE", kMax}, {"MIN", kMin},
                {"MINI", kMin}, {"MINIM", kMin}, {"MINIMI", kMin}, {"MINIMIZ", kMin},
                {"MINIMIZE", kMin}, {"ST", kSubjectTo}, {"ST.", kSubjectTo},
                {"S.T.", kSubjectTo}, {"END", kEnd}, {"FREE", kFree}, {"GIN", kGin},
                {"INT", kInt}, {"INTE", kInt}, {"INTEG", kInt}, {"INTEGE", kInt},
                {"INTEGER", kInt}, {"SUB", kSub}, {"SLB", kSlb}, {"QCP", kQcp}};
  for (const auto &w : kWords)
    if (same_word(text, pos, len, w.word)) return w.token;
  return kName;
}

struct Scanner {
  std::string text;       // the whole input
  size_t pos = 0;
  std::string name;       // text of the last name token
  std::string rowstring;  // text of the last row label, with its ")"
  double number = 0;      // value of the last number token
  int sign = 0;           // 1 after "-", 0 after "+"
  char ctype = 'E';       // relation letter of the last relation token

  int at(size_t k) const { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; }
  size_t number_length(size_t p) const;
  int next();
  int relation();
  int word_or_label();
};

size_t Scanner::number_length(size_t p) const {
  size_t q = p;
  while (std::isdigit(at(q))) ++q;
  if (at(q) == '.') {
    ++q;
    while (std::isdigit(at(q))) ++q;
  }
  if (q == p) return 0;
  if (at(q) == 'e' || at(q) == 'E') {
    size_t e = q + 1;
    if (at(e) == '+' || at(e) == '-') ++e;
    if (std::isdigit(at(e))) {
      while (std::isdigit(at(e))) ++e;
      q = e;
    }
  }
  return q - p;
}

int Scanner::relation() {
  const int c = at(pos), d = at(pos + 1);
  size_t len = 1;
  if (c == '<' || (c == '=' && d == '<')) ctype = 'L';
  else if (c == '>' || (c == '=' && d == '>')) ctype = 'G';
  else ctype = 'E';
  if ((c == '<' || c == '>') && d == '=') len = 2;
  if (c == '=' && (d == '<' || d == '>')) len = 2;
  pos += len;
  return kRelation;
}

// The longest of a name (or keyword), a row label, a number and SUBJECT TO.
int Scanner::word_or_label() {
  const int c = at(pos);
  size_t name_len = 0, label_len = 0;
  if (std::isalpha(c) || c == '_')
    while (name_char(at(pos + name_len))) ++name_len;
  size_t run = 0;
  while (label_char(at(pos + run))) ++run;
  if (at(pos + run) == ')') label_len = run + 1;
  const size_t num_len = number_length(pos);
  size_t subj_len = 0;
  if (name_len >= 7 && same_word(text, pos, 7, "SUBJECT") && at(pos + 7) == ' ' &&
      std::toupper(at(pos + 8)) == 'T' && std::toupper(at(pos + 9)) == 'O')
    subj_len = 10;
  if (subj_len > name_len && subj_len >= label_len) {
    pos += subj_len;
    return kSubjectTo;
  }
  if (label_len > name_len && label_len > num_len) {
    if (label_len >= kTokenBuf) return kTooLong;
    rowstring.assign(text, pos, label_len);
    pos += label_len;
    return kLabel;
  }
  if (name_len > 0 && name_len >= num_len) {
    const int tok = keyword(text, pos, name_len);
    if (tok == kName) {
      if (name_len >= kTokenBuf) return kTooLong;
      name.assign(text, pos, name_len);
    }
    pos += name_len;
    return tok;
  }
  if (num_len > 0) {
    const std::string t(text, pos, num_len);
    number = t == "." ? 0.0 : std::strtod(t.c_str(), nullptr);
    if (sign == 1) number = -number;
    pos += num_len;
    return kNumber;
  }
  return -1;
}

int Scanner::next() {
  for (;;) {
    const int c = at(pos);
    if (c == 0 && pos >= text.size()) return kEndInput;
    if (c == '$') return kEndInput;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++pos;
      continue;
    }
    if (c == '!') {
      while (pos < text.size() && text[pos] != '\n') ++pos;
      continue;
    }
    if (c == '+' || c == '-') {
      sign = c == '-';
      ++pos;
      return kSign;
    }
    if (c == '<' || c == '>' || c == '=') return relation();
    const int tok = word_or_label();
    if (tok == kTitle) {
      // The rest of the line is the title's text; the grammar drops it.
      while (pos < text.size() && text[pos] != '\n') ++pos;
      return kTitle;
    }
    if (tok >= 0) return tok;
    std::fprintf(stderr, "LEX ERROR: %c\n", static_cast<char>(c));
    ++pos;
  }
}

class Parser {
 public:
  Parser(ReadContext *ctx, std::string text) : ctx_(ctx) { sc_.text = std::move(text); }
  int parse();

 private:
  int peek() {
    if (look_ < 0) look_ = sc_.next();
    return look_;
  }
  int take() {
    const int t = peek();
    look_ = -1;
    return t;
  }
  int error(const char *msg) {
    std::fprintf(stderr, "Parsing Error: %s\n", msg);
    std::fprintf(stderr, "Constraint=%d Term=%d\n", ncons_, nterms_);
    return ZQERR_BAD_MPS_FILE;
  }
  int expect(int tok) { return take() == tok ? 0 : error("parse error"); }
  int add_term(double coef);
  int term(bool first);
  int expression();
  int objective();
  int constraint();
  int declaration();

  ReadContext *ctx_;
  Scanner sc_;
  int look_ = -1;
  int ncons_ = 0, nterms_ = 0;
};

int Parser::add_term(double coef) {
  const int col = zqi_findOrAddColumn(ctx_, sc_.name.c_str());
  if (col < 0) return ZQERR_OUT_OF_MEMORY;
  try {
    zqi_addTerm(ctx_, col, coef);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  ++nterms_;
  return 0;
}

// name | number name | sign name | sign number name (the sign is required
// after the first term).
int Parser::term(bool first) {
  bool sign = false;
  if (peek() == kSign) {
    take();
    sign = true;
  } else if (!first) {
    return error("parse error");
  }
  const int t = take();
  if (t == kName) {
    const int rc = add_term(sign ? (sc_.sign ? -1.0 : 1.0) : 1.0);
    if (sign) sc_.sign = 0;
    return rc;
  }
  if (t == kTooLong) return error("name too long");
  if (t != kNumber) return error("parse error");
  const double coef = sc_.number;
  const int u = take();
  if (u == kTooLong) return error("name too long");
  if (u != kName) return error("parse error");
  const int rc = add_term(coef);
  if (sign) sc_.sign = 0;
  return rc;
}

int Parser::expression() {
  if (int rc = term(true)) return rc;
  while (peek() == kSign)
    if (int rc = term(false)) return rc;
  return 0;
}

int Parser::objective() {
  const int t = take();
  if (t != kMax && t != kMin) return error("parse error");
  if (peek() == kLabel) take();
  if (int rc = expression()) return rc;
  ++ncons_;
  nterms_ = 0;
  const int rc = zqi_putObjective(ctx_, t == kMax ? -1 : 1);
  sc_.rowstring.clear();
  return rc;
}

int Parser::constraint() {
  const bool label = peek() == kLabel;
  if (label) take();
  if (peek() != kRelation)
    if (int rc = expression()) return rc;
  if (int rc = expect(kRelation)) return rc;
  if (peek() == kSign) {
    // A signed right-hand side needs a term or a label before it.
    if (!label && nterms_ == 0) return error("parse error");
    take();
  }
  if (int rc = expect(kNumber)) return rc;
  ++ncons_;
  nterms_ = 0;
  std::string rowname = sc_.rowstring;
  const size_t close = rowname.rfind(')');
  rowname = close == std::string::npos ? std::string() : rowname.substr(0, close);
  if (int rc = zqi_putConstraint(ctx_, sc_.ctype, rowname.c_str(), sc_.number)) return rc;
  sc_.sign = 0;
  sc_.rowstring.clear();
  return 0;
}

int Parser::declaration() {
  const int t = take();
  if (t == kQcp) return ZQERR_NOT_SUPPORTED;
  if (t == kTitle) return 0;
  if (t != kFree && t != kGin && t != kInt && t != kSub && t != kSlb) return error("parse error");
  const int u = take();
  if (u == kTooLong) return error("name too long");
  if (u == kNumber && (t == kGin || t == kInt)) {
    if (t != kInt) return 0;
    // The count is truncated to an int; one that an int cannot hold is bad
    // input, as in the line reader (converting it would be undefined).
    const double k = sc_.number;
    constexpr double kBelowIntMin = static_cast<double>(INT_MIN) - 1.0;
    constexpr double kAboveIntMax = static_cast<double>(INT_MAX) + 1.0;
    if (!(k > kBelowIntMin && k < kAboveIntMax)) {
      std::fprintf(stderr, "Parsing Error: INT count %g out of range\n", k);
      return ZQERR_ERROR_IN_INPUT;
    }
    return zqi_changeVarType2(ctx_, static_cast<int>(k));
  }
  if (u != kName) return error("parse error");
  const int col = zqi_lookupColumn(ctx_, sc_.name.c_str());
  if (t == kFree) {
    if (col >= 0) zqi_putBoundByIndex(ctx_, col, 3, 1e30);
    return 0;
  }
  if (t == kGin || t == kInt) return col >= 0 ? zqi_changeVarTypeByIndex(ctx_, col, t == kGin ? 'I' : 'B') : 0;
  while (peek() == kSign) take();
  if (int rc = expect(kNumber)) return rc;
  if (col >= 0) zqi_putBoundByIndex(ctx_, col, t == kSub ? 1 : 0, sc_.number);
  sc_.sign = 0;
  return 0;
}

int Parser::parse() {
  if (peek() == kTitle) take();
  if (int rc = objective()) return rc;
  if (int rc = expect(kSubjectTo)) return rc;
  int count = 0;
  for (;;) {
    const int t = peek();
    if (t != kLabel && t != kName && t != kNumber && t != kSign && t != kRelation) break;
    if (int rc = constraint()) return rc;
    ++count;
  }
  if (count == 0) return error("parse error");
  if (peek() == kEnd) take();
  if (int rc = zqi_addProblem(ctx_)) return rc;
  while (peek() != kEndInput)
    if (int rc = declaration()) return rc;
  return 0;
}

// Reads the whole file with the C library's buffered input. 0 or 2002.
int read_file(const char *path, std::string &text) {
  FILE *fp = std::fopen(path, "r");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  char buf[8192];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, got);
  const bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  return failed ? ZQERR_CANNOT_OPEN_FILE : 0;
}

int read_grammar(ZQmodel *model, const char *path) {
  std::string text;
  if (int rc = read_file(path, text)) return rc;
  io_break_path_name(path, model->file_lastdir, model->file_name, model->file_dir);
  ReadContext ctx{};
  int rc = zqi_open_context(&ctx, model);
  if (!rc) {
    Parser p(&ctx, std::move(text));
    rc = p.parse();
  }
  if (!rc) {
    // The grammar path always titles the model with the path.
    rc = ZQtransposeModel(model, &ctx, TransposeOptions{path, true, true});
  }
  zqi_close_context(&ctx);
  return rc;
}

}  // namespace

extern "C" ZQ_API int ZQreadTARVOFileX(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->ncons > 0 || model->nvars > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  try {
    const int rc = read_grammar(model, path);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
