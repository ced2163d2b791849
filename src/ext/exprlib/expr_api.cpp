// The C entry points of the expression library over muParser's C++ parser.
// Each handle owns one parser, the caller's variable factory (wrapped so
// that the variables are numbered in the order the parser meets them), the
// allocator of the arrays handed back, and the last error. No exception
// leaves an entry point: a parser error is stored, reported to the error
// handler and read back with mupError and the error queries.
#include "expr_api.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "expr_api_handle.h"
#include "tarvo.h"

namespace tarvoexpr {

double *numbered_factory(const char *name, void *data) {
  Handle *h = as_handle(data);
  double *slot = h->factory ? h->factory(name, h->user) : nullptr;
  if (slot && h->order_on && !h->order_of_name.count(name)) {
    const int k = static_cast<int>(h->order_names.size());
    h->order_names.emplace_back(name);
    h->order_of_name.emplace(name, k);
    h->order_of_slot.emplace(slot, k);
  }
  return slot;
}

void fail(Handle *h, const std::string &msg, const std::string &token, int pos, int code) {
  h->error = true;
  h->err_msg = msg, h->err_token = token, h->err_pos = pos, h->err_code = code;
  if (h->on_error) h->on_error(h, h->user);
}

void fail(Handle *h, const mu::Parser::exception_type &e, int offset) {
  fail(h, e.GetMsg(), e.GetToken(), offset + e.GetPos(), e.GetCode());
}

template <class T>
T *hand_back(Handle *h, const T *data, size_t n) {
  const size_t bytes = (n ? n : 1) * sizeof(T);
  T *out = static_cast<T *>(h->alloc ? h->alloc(bytes) : std::malloc(bytes));
  if (out && n) std::memcpy(out, data, n * sizeof(T));
  return out;
}

// Longest chunk of a sum handed to the parser at once (its own limit is
// mu::MaxLenExpression).
constexpr size_t kChunkChars = 4000;

size_t first_char(const std::string &text, size_t b, size_t e) {
  while (b < e && std::strchr(" \t\n\r", text[b])) ++b;
  return b;
}

// The code of one side of a relation, parsed chunk by chunk.
int side_code(Handle *h, const std::string &text, size_t b, size_t e, tarvoexpr::Lists &lists,
              std::vector<int> &words) {
  for (const tarvoexpr::Chunk &p : tarvoexpr::split_sum(text, b, e, kChunkChars)) {
    try {
      h->parser.SetExpr(text.substr(p.begin, p.length));
      h->parser.Eval();
    } catch (const mu::Parser::exception_type &ex) {
      fail(h, ex, static_cast<int>(p.begin));
      return MUP_MPI_SYNTAX;
    }
    std::string message;
    if (!tarvoexpr::append_code(h->parser.GetByteCode(), h->order_of_slot, lists, words,
                                &message)) {
      fail(h, message, text.substr(p.begin, p.length),
           static_cast<int>(first_char(text, p.begin, e)), -1);
      return MUP_MPI_NOT_RELATION;
    }
    if (p.join) words.push_back(p.join);
  }
  return MUP_MPI_OK;
}

// One statement: the code of lhs - rhs (of lhs alone for an objective
// compared with 0) with its row type.
int statement_code(Handle *h, const std::string &text, size_t b, size_t e, bool objective,
                   tarvoexpr::Lists &lists) {
  size_t at = 0, len = 0;
  char type = 0;
  if (!tarvoexpr::find_relation(text, b, e, &at, &len, &type) || (objective && type == 'E')) {
    fail(h,
         objective ? "Objective is not a relation with '<' or '>'" : "Statement is not a relation",
         text.substr(b, e - b), static_cast<int>(first_char(text, b, e)), -1);
    return MUP_MPI_NOT_RELATION;
  }
  std::vector<int> words;
  if (int st = side_code(h, text, b, at, lists, words)) return st;
  const size_t r = first_char(text, at + len, e);
  const bool zero_rhs = r < e && text[r] == '0' && first_char(text, r + 1, e) == e;
  if (!(objective && zero_rhs)) {
    if (int st = side_code(h, text, at + len, e, lists, words)) return st;
    words.push_back(EP_MINUS);
  }
  tarvoexpr::append_statement(lists, objective, type, words);
  return MUP_MPI_OK;
}

// Parses every statement into `lists`: MUP_MPI_OK or the failure status.
int gather(Handle *h, tarvoexpr::Lists &lists) {
  std::string text = h->expr;
  tarvoexpr::prepare_text(text, h->stmt_sep ? h->stmt_sep : h->arg_sep);
  const auto statements = tarvoexpr::split_statements(text, h->stmt_sep ? h->stmt_sep : h->arg_sep);
  if (statements.empty()) return MUP_MPI_NO_EXPRESSION;
  for (size_t s = 0; s < statements.size(); ++s) {
    const auto [b, n] = statements[s];
    if (int st = statement_code(h, text, b, b + n, s == 0, lists)) return st;
  }
  return MUP_MPI_OK;
}

}  // namespace tarvoexpr

using namespace tarvoexpr;

EXPR_API void *mupCreate(int baseType) {
  if (baseType != 0) return nullptr;  // floating-point parsers only
  try {
    return new Handle;
  } catch (...) {
    return nullptr;
  }
}

EXPR_API void mupRelease(void *parser) { delete as_handle(parser); }

EXPR_API const char *mupGetVersion(void *parser) {
  static std::string version;
  if (version.empty()) version = as_handle(parser)->parser.GetVersion(mu::pviBRIEF);
  return version.c_str();
}

EXPR_API void mupSetExpr(void *parser, const char *expr) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->expr = expr ? expr : "", h->expr_pending = true; });
}

EXPR_API void mupSetVarFactory(void *parser, mupFactoryFn factory, void *user, mupAllocFn alloc) {
  Handle *h = as_handle(parser);
  h->factory = factory, h->user = user, h->alloc = alloc;
  h->parser.SetVarFactory(numbered_factory, h);
}

EXPR_API void mupSetArgSep(void *parser, char sep) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.SetArgSep(sep), h->arg_sep = sep; });
}

EXPR_API void mupSetDecSep(void *parser, char sep) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.SetDecSep(sep); });
}

EXPR_API void mupSetErrorHandler(void *parser, mupErrorHandlerFn handler) {
  as_handle(parser)->on_error = handler;
}

EXPR_API void mupEnableOrderInex(void *parser, int on) { as_handle(parser)->order_on = on != 0; }

EXPR_API int mupGetVarOrderByName(void *parser, const char *name) {
  Handle *h = as_handle(parser);
  auto it = name ? h->order_of_name.find(name) : h->order_of_name.end();
  return it == h->order_of_name.end() ? -1 : it->second;
}

EXPR_API const char *mupGetVarNameByOrder(void *parser, int order) {
  Handle *h = as_handle(parser);
  if (order < 0 || order >= static_cast<int>(h->order_names.size())) return nullptr;
  return h->order_names[static_cast<size_t>(order)].c_str();
}

EXPR_API void mupGetMPIData(void *parser, int *nObjs, int *nRows, int *nVars, int **objSense,
                            char **rowType, char **varType, int **objBeg, int **objLen,
                            int **rowBeg, int **rowLen, int **code, int *codeLen, double **nums,
                            int *numCount, double **varVal, double **lower, double **upper,
                            int *status) {
  Handle *h = as_handle(parser);
  *nObjs = *nRows = *nVars = *codeLen = *numCount = 0;
  *objSense = *objBeg = *objLen = *rowBeg = *rowLen = *code = nullptr;
  *rowType = *varType = nullptr;
  *nums = *varVal = *lower = *upper = nullptr;
  if (!h->order_on) {
    fail(h, "Variable order index not enabled", "", 0, -1);
    *status = MUP_MPI_NO_ORDER;
    return;
  }
  try {
    tarvoexpr::Lists l;
    *status = gather(h, l);
    h->expr_pending = true;  // the parser holds the last chunk now
    if (*status != MUP_MPI_OK) return;
    const size_t n = h->order_names.size();
    const std::string types(n, 'C');
    const std::vector<double> zeros(n, 0.0), infs(n, 1e30);
    *nObjs = static_cast<int>(l.sense.size());
    *nRows = static_cast<int>(l.rowtype.size());
    *nVars = static_cast<int>(n);
    *codeLen = static_cast<int>(l.code.size());
    *numCount = static_cast<int>(l.nums.size());
    *objSense = hand_back(h, l.sense.data(), l.sense.size());
    *rowType = hand_back(h, l.rowtype.c_str(), l.rowtype.size() + 1);
    *varType = hand_back(h, types.c_str(), n + 1);
    *objBeg = hand_back(h, l.objbeg.data(), l.objbeg.size());
    *objLen = hand_back(h, l.objlen.data(), l.objlen.size());
    *rowBeg = hand_back(h, l.rowbeg.data(), l.rowbeg.size());
    *rowLen = hand_back(h, l.rowlen.data(), l.rowlen.size());
    *code = hand_back(h, l.code.data(), l.code.size());
    *nums = hand_back(h, l.nums.data(), l.nums.size());
    *varVal = hand_back(h, zeros.data(), n);
    *lower = hand_back(h, zeros.data(), n);
    *upper = hand_back(h, infs.data(), n);
    if (!*objSense || !*rowType || !*varType || !*objBeg || !*objLen || !*rowBeg || !*rowLen ||
        !*code || !*nums || !*varVal || !*lower || !*upper)
      *status = MUP_MPI_NO_MEMORY;
  } catch (const std::bad_alloc &) {
    *status = MUP_MPI_NO_MEMORY;
  }
  if (*status == MUP_MPI_NO_MEMORY) fail(h, "Out of memory", "", 0, -1);
}

EXPR_API double mupEval(void *parser) {
  Handle *h = as_handle(parser);
  double v = 0;
  guarded(h, [&] { sync_expr(h), v = h->parser.Eval(); });
  return v;
}

EXPR_API double *mupEvalMulti(void *parser, int *count) {
  Handle *h = as_handle(parser);
  *count = 0;
  guarded(h, [&] {
    sync_expr(h);
    const double *r = h->parser.Eval(*count);
    h->results.assign(r, r + *count);
  });
  return h->results.data();
}

EXPR_API int mupError(void *parser) {
  Handle *h = as_handle(parser);
  const bool e = h->error;
  h->error = false;
  return e ? 1 : 0;
}

EXPR_API void mupErrorReset(void *parser) {
  Handle *h = as_handle(parser);
  h->error = false, h->err_msg.clear(), h->err_token.clear(), h->err_pos = h->err_code = 0;
}

EXPR_API const char *mupGetErrorMsg(void *parser) { return as_handle(parser)->err_msg.c_str(); }
EXPR_API const char *mupGetErrorToken(void *parser) { return as_handle(parser)->err_token.c_str(); }
EXPR_API int mupGetErrorCode(void *parser) { return as_handle(parser)->err_code; }
EXPR_API int mupGetErrorPos(void *parser) { return as_handle(parser)->err_pos; }

EXPR_API int mupGetExprVarNum(void *parser) {
  Handle *h = as_handle(parser);
  int n = 0;
  guarded(h, [&] { sync_expr(h), n = static_cast<int>(h->parser.GetUsedVar().size()); });
  return n;
}

EXPR_API int mupGetVarNum(void *parser) {
  return static_cast<int>(as_handle(parser)->parser.GetVar().size());
}

namespace {
// Entry `index` of a variable map, in the map's order.
void nth_var(const mu::varmap_type &vars, unsigned index, const char **name, double **slot) {
  *name = nullptr, *slot = nullptr;
  if (index >= vars.size()) return;
  auto it = vars.begin();
  std::advance(it, index);
  *name = it->first.c_str(), *slot = it->second;
}
}  // namespace

EXPR_API void mupGetExprVar(void *parser, unsigned index, const char **name, double **slot) {
  Handle *h = as_handle(parser);
  *name = nullptr, *slot = nullptr;
  guarded(h, [&] { sync_expr(h), nth_var(h->parser.GetUsedVar(), index, name, slot); });
}

EXPR_API void mupGetVar(void *parser, unsigned index, const char **name, double **slot) {
  nth_var(as_handle(parser)->parser.GetVar(), index, name, slot);
}

EXPR_API void mupDefineVar(void *parser, const char *name, double *slot) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineVar(name, slot); });
}

EXPR_API void mupDefineConst(void *parser, const char *name, double value) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineConst(name, value); });
}

EXPR_API void mupRemoveVar(void *parser, const char *name) {
  as_handle(parser)->parser.RemoveVar(name);
}
EXPR_API void mupClearVar(void *parser) { as_handle(parser)->parser.ClearVar(); }
EXPR_API void mupClearConst(void *parser) { as_handle(parser)->parser.ClearConst(); }
