// The handle behind the expression library's C entry points: one parser,
// the caller's variable factory and allocator, the order in which the
// parser met the variables, and the last error. Shared by the entry-point
// files of the library only.
#pragma once

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "expr_api.h"
#include "expr_model.h"

#define EXPR_API extern "C" __attribute__((visibility("default")))

namespace tarvoexpr {

struct Handle {
  ExprParser parser;
  std::string expr;
  bool expr_pending = false;  // expr not yet handed to the parser
  mupFactoryFn factory = nullptr;
  void *user = nullptr;
  mupAllocFn alloc = nullptr;
  mupErrorHandlerFn on_error = nullptr;
  char arg_sep = ',';
  char stmt_sep = 0;  // 0: the argument separator
  bool order_on = false;
  std::vector<std::string> order_names;
  std::unordered_map<std::string, int> order_of_name;
  std::unordered_map<const double *, int> order_of_slot;
  bool error = false;
  std::string err_msg, err_token;
  int err_pos = 0, err_code = 0;
  std::vector<double> results;
};

inline Handle *as_handle(void *p) { return static_cast<Handle *>(p); }

// Stores an error and tells the error handler.
void fail(Handle *h, const std::string &msg, const std::string &token, int pos, int code);
void fail(Handle *h, const mu::Parser::exception_type &e, int offset);

// Runs `body`, turning a parser error or exhausted memory into the handle's error.
template <class F>
void guarded(Handle *h, F &&body) {
  try {
    body();
  } catch (const mu::Parser::exception_type &e) {
    fail(h, e, 0);
  } catch (const std::bad_alloc &) {
    fail(h, "Out of memory", "", 0, -1);
  }
}

// Hands the expression to the parser before an evaluation.
inline void sync_expr(Handle *h) {
  if (!h->expr_pending) return;
  h->parser.SetExpr(h->expr);
  h->expr_pending = false;
}

}  // namespace tarvoexpr
