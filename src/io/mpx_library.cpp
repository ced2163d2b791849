// What the MPX reader hands the expression library and how it calls it: the
// typed entry points of the environment's binding, the variable factory that
// gives every variable the parser meets a zeroed slot of the binding's store
// (blocks that never move, since the parser keeps the slots' addresses), the
// allocator of the arrays the library returns, and the error report.
#include <cstdio>
#include <cstdlib>

#include "io/mpx_format.h"

namespace {

template <class F>
bool take(const MuParserLibrary *lib, MuParserEntry e, F *out) {
  *out = reinterpret_cast<F>(lib->entry[e]);
  return *out != nullptr;
}

using TextFn = const char *(*)(void *);
using IntFn = int (*)(void *);

const char *text_of(const MuParserLibrary *lib, MuParserEntry e, void *parser) {
  const auto f = reinterpret_cast<TextFn>(lib->entry[e]);
  const char *t = f ? f(parser) : nullptr;
  return t ? t : "";
}

int int_of(const MuParserLibrary *lib, MuParserEntry e, void *parser) {
  const auto f = reinterpret_cast<IntFn>(lib->entry[e]);
  return f ? f(parser) : 0;
}

}  // namespace

bool mpx_bind_calls(const MuParserLibrary *lib, MpxCalls *c) {
  bool ok = take(lib, MUP_mupCreate, &c->create);
  ok = take(lib, MUP_mupRelease, &c->release) && ok;
  ok = take(lib, MUP_mupSetExpr, &c->set_expr) && ok;
  ok = take(lib, MUP_mupSetVarFactory, &c->set_var_factory) && ok;
  ok = take(lib, MUP_mupGetMPIData, &c->get_mpi_data) && ok;
  ok = take(lib, MUP_mupGetVarOrderByName, &c->order_by_name) && ok;
  ok = take(lib, MUP_mupGetVarNameByOrder, &c->name_by_order) && ok;
  ok = take(lib, MUP_mupSetArgSep, &c->set_arg_sep) && ok;
  ok = take(lib, MUP_mupSetDecSep, &c->set_dec_sep) && ok;
  ok = take(lib, MUP_mupSetErrorHandler, &c->set_error_handler) && ok;
  ok = take(lib, MUP_mupEnableOrderInex, &c->enable_order) && ok;
  ok = take(lib, MUP_mupError, &c->error) && ok;
  ok = take(lib, MUP_mupGetErrorPos, &c->error_pos) && ok;
  return ok;
}

double *mupCallbackAddVariableDyn(const char *, void *binding) {
  auto *lib = static_cast<MuParserLibrary *>(binding);
  if (lib->count == lib->capacity) {
    auto *blocks = static_cast<double **>(
        std::realloc(lib->blocks, sizeof(double *) * static_cast<size_t>(lib->nblocks + 1)));
    if (!blocks) return nullptr;
    lib->blocks = blocks;
    double *fresh = static_cast<double *>(std::calloc(kMuParserSlotBlock, sizeof(double)));
    if (!fresh) return nullptr;
    lib->blocks[lib->nblocks++] = fresh;
    lib->capacity += kMuParserSlotBlock;
  }
  double *slot = lib->blocks[lib->count / kMuParserSlotBlock] + lib->count % kMuParserSlotBlock;
  ++lib->count;
  *slot = 0.0;
  return slot;
}

void *mupMalloc(size_t size) { return std::malloc(size); }

void mupCallbackOnError(void *parser, void *binding) {
  const auto *lib = static_cast<const MuParserLibrary *>(binding);
  std::printf("\nExpression Parser Error:\n");
  std::printf("Message          :  \"%s\"\n", text_of(lib, MUP_mupGetErrorMsg, parser));
  std::printf("Token            :    \"%s\"\n", text_of(lib, MUP_mupGetErrorToken, parser));
  std::printf("Position         : %d\n", int_of(lib, MUP_mupGetErrorPos, parser));
  std::printf("Parser Error Code:     %d\n", int_of(lib, MUP_mupGetErrorCode, parser));
  std::fflush(stdout);
}

double *mupCallbackAddVariable(const char *, void *) {
  static double table[100];
  static int used = 0;
  if (used >= 99) {
    std::printf("Variable buffer overflow.");
    return nullptr;
  }
  return &table[used++];
}
