// The remaining C entry points of the expression library: definitions of
// functions, operators, constants and character sets, bulk evaluation and
// the debugging dumps, each a thin call of muParser's C++ parser. Every name
// the binding looks up is defined here or in expr_api.cpp, so that none of
// them resolves to the installed muParser's own C interface, whose handles
// are of another kind. Functions defined here evaluate, but a model whose
// text uses them cannot be handed back as instruction lists.
#include <cstdio>

#include "expr_api_handle.h"

using tarvoexpr::as_handle;
using tarvoexpr::guarded;
using tarvoexpr::Handle;
using tarvoexpr::sync_expr;

#define EXPR_DEFINE_FUN(N)                                                                     \
  EXPR_API void mupDefineFun##N(void *parser, const char *name, mu::fun_type##N fn, int opt) { \
    Handle *h = as_handle(parser);                                                             \
    guarded(h, [&] { h->parser.DefineFun(name, fn, opt != 0); });                              \
  }                                                                                            \
  EXPR_API void mupDefineBulkFun##N(void *parser, const char *name, mu::bulkfun_type##N fn) {  \
    Handle *h = as_handle(parser);                                                             \
    guarded(h, [&] { h->parser.DefineFun(name, fn, false); });                                 \
  }
EXPR_DEFINE_FUN(0)
EXPR_DEFINE_FUN(1)
EXPR_DEFINE_FUN(2)
EXPR_DEFINE_FUN(3)
EXPR_DEFINE_FUN(4)
EXPR_DEFINE_FUN(5)
EXPR_DEFINE_FUN(6)
EXPR_DEFINE_FUN(7)
EXPR_DEFINE_FUN(8)
EXPR_DEFINE_FUN(9)
EXPR_DEFINE_FUN(10)
#undef EXPR_DEFINE_FUN

#define EXPR_DEFINE_STR_FUN(N)                                                              \
  EXPR_API void mupDefineStrFun##N(void *parser, const char *name, mu::strfun_type##N fn) { \
    Handle *h = as_handle(parser);                                                          \
    guarded(h, [&] { h->parser.DefineFun(name, fn, false); });                              \
  }
EXPR_DEFINE_STR_FUN(1)
EXPR_DEFINE_STR_FUN(2)
EXPR_DEFINE_STR_FUN(3)
#undef EXPR_DEFINE_STR_FUN

EXPR_API void mupDefineMultFun(void *parser, const char *name, mu::multfun_type fn, int opt) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineFun(name, fn, opt != 0); });
}

EXPR_API void mupDefineOprt(void *parser, const char *name, mu::fun_type2 fn, int prec, int assoc,
                            int opt) {
  Handle *h = as_handle(parser);
  guarded(h, [&] {
    h->parser.DefineOprt(name, fn, static_cast<unsigned>(prec),
                         static_cast<mu::EOprtAssociativity>(assoc), opt != 0);
  });
}

EXPR_API void mupDefineStrConst(void *parser, const char *name, const char *value) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineStrConst(name, value); });
}

EXPR_API void mupDefineBulkVar(void *parser, const char *name, double *slots) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineVar(name, slots); });
}

EXPR_API void mupDefinePostfixOprt(void *parser, const char *name, mu::fun_type1 fn, int opt) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefinePostfixOprt(name, fn, opt != 0); });
}

EXPR_API void mupDefineInfixOprt(void *parser, const char *name, mu::fun_type1 fn, int opt) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineInfixOprt(name, fn, mu::prINFIX, opt != 0); });
}

EXPR_API void mupDefineNameChars(void *parser, const char *chars) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineNameChars(chars); });
}

EXPR_API void mupDefineOprtChars(void *parser, const char *chars) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineOprtChars(chars); });
}

EXPR_API void mupDefineInfixOprtChars(void *parser, const char *chars) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.DefineInfixOprtChars(chars); });
}

EXPR_API void mupClearOprt(void *parser) { as_handle(parser)->parser.ClearOprt(); }
EXPR_API void mupClearFun(void *parser) { as_handle(parser)->parser.ClearFun(); }

EXPR_API int mupGetConstNum(void *parser) {
  return static_cast<int>(as_handle(parser)->parser.GetConst().size());
}

EXPR_API void mupGetConst(void *parser, unsigned index, const char **name, double *value) {
  const mu::valmap_type &c = as_handle(parser)->parser.GetConst();
  *name = nullptr, *value = 0;
  if (index >= c.size()) return;
  auto it = c.begin();
  std::advance(it, index);
  *name = it->first.c_str(), *value = it->second;
}

EXPR_API void mupSetThousandsSep(void *parser, char sep) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.SetThousandsSep(sep); });
}

EXPR_API void mupResetLocale(void *parser) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.ResetLocale(); });
}

EXPR_API void mupAddValIdent(void *parser, mu::identfun_type fn) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { h->parser.AddValIdent(fn); });
}

// The separator of the statements of a model text (by default the
// argument separator).
EXPR_API void mupSetExprSep(void *parser, char sep) { as_handle(parser)->stmt_sep = sep; }

EXPR_API void mupEvalBulk(void *parser, double *results, int count) {
  Handle *h = as_handle(parser);
  guarded(h, [&] { sync_expr(h), h->parser.Eval(results, count); });
}

EXPR_API void mupDumpRPN(void *parser) {
  Handle *h = as_handle(parser);
  guarded(h, [&] {
    mu::ParserByteCode code(h->parser.GetByteCode());
    code.AsciiDump();
  });
}

EXPR_API void mupEnableDebugDump(void *, int dumpCode, int dumpStack) {
  mu::ParserBase::EnableDebugDump(dumpCode != 0, dumpStack != 0);
}

EXPR_API double *mupCreateVar() { return new (std::nothrow) double(0.0); }
EXPR_API void mupReleaseVar(double *slot) { delete slot; }
