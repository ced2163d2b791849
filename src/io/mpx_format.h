// The MPX model text, shared by its reader's files: the objective fix-up and
// the other text rewrites done before the expression library parses the
// algebraic part, the typed calls of the library, the callbacks it is given,
// and the reader of the declaration sections.
#pragma once

#include <string>
#include <vector>

#include "ext/exprlib/expr_api.h"
#include "ext/muparser_binding.h"

struct ZQmodel;

// The expression library's functions the reader calls, typed.
struct MpxCalls {
  decltype(&mupCreate) create;
  decltype(&mupRelease) release;
  decltype(&mupSetExpr) set_expr;
  decltype(&mupSetVarFactory) set_var_factory;
  decltype(&mupGetMPIData) get_mpi_data;
  decltype(&mupGetVarOrderByName) order_by_name;
  decltype(&mupGetVarNameByOrder) name_by_order;
  decltype(&mupSetArgSep) set_arg_sep;
  decltype(&mupSetDecSep) set_dec_sep;
  decltype(&mupSetErrorHandler) set_error_handler;
  decltype(&mupEnableOrderInex) enable_order;
  decltype(&mupError) error;
  decltype(&mupGetErrorPos) error_pos;
};
// Types the binding's entry points; false when one of them is missing.
bool mpx_bind_calls(const MuParserLibrary *lib, MpxCalls *calls);

// Callbacks handed to the library.
double *mupCallbackAddVariableDyn(const char *name, void *binding);
void *mupMalloc(size_t size);
void mupCallbackOnError(void *parser, void *binding);
double *mupCallbackAddVariable(const char *name, void *data);

// Rewrites the objective statement of `text` in place as a relation of the
// objective with 0 and blanks a subject-to word after it; *rest is where the
// constraints begin. 0 or 2008.
int zqi_fix_mpx(ZQmodel *model, char *text, long long length, char **rest);
// The ';' that ends the algebraic part (the last one before the first
// section keyword at or after `from`), or null; *keyword is where the
// keyword was met (the text's end when none was).
char *mpx_find_algebra_end(char *from, char *text_end, char **keyword);
// Turns every single '=' of [begin, end) into "==" (the blank before it
// makes room); false when an '=' has no blank before it.
bool mpx_double_equalities(char *begin, char *end);
// The label ("name:" at its start) of each ';'-separated statement of
// [begin, end), empty where a statement has none.
std::vector<std::string> mpx_statement_labels(const char *begin, const char *end);

// The library's model, with the bounds and types that the sections edit.
struct MpxSections {
  const MpxCalls *calls;
  void *parser;
  ZQmodel *model;
  int verbosity;
  int nvars;
  char *vartype;
  double *lb, *ub;
  int lines = 0;  // lines of the section part read so far
  bool end_seen = false;
};
// Reads the declaration sections from `text` (length bytes): 0, 2025 for a
// bad statement or 2008 for a line longer than 1024 characters.
int mpx_read_sections(MpxSections &s, const char *text, long long length);
// The MPX reader's name lookup: the variable whose name runs from *cur to
// the first of `delims` (or the end), -1 when unknown; *cur moves past the
// name and one white-space character after it.
int zqi_readColname(const MpxCalls *calls, void *parser, const char **cur, int, const char *delims);
