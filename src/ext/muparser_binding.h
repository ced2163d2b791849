// The expression library (muParser's C interface) bound for one
// environment: a record the environment owns, opened by the file name of
// the environment's settings, with every entry point looked up at load time
// (muparser_binding.cpp). The model reader that parses algebraic
// expressions calls the library through the record's entry points.
#pragma once

#include "env/env.h"

// Index of each entry point in MuParserLibrary::entry, in lookup order.
enum MuParserEntry {
#define MUP_ENTRY(name) MUP_##name,
#include "ext/muparser_entry_points.inc"
#undef MUP_ENTRY
  MUP_ENTRY_COUNT
};

// Size of the stored file name, terminator included.
inline constexpr int kMuParserNameSize = 255;

// Slots per block of the variable storage.
inline constexpr int kMuParserSlotBlock = 1000;

using MuParserFn = void (*)();

struct MuParserLibrary {
  ZQenv *env;                        // the owner
  void *handle;                      // from dlopen
  char *name;                        // copy of the loaded file name [kMuParserNameSize]; owned
  double **blocks;                   // storage of expression variables, blocks of
                                     // kMuParserSlotBlock slots that never move; owned
  int nblocks;                       // blocks allocated
  int capacity;                      // slots allocated (nblocks * kMuParserSlotBlock)
  int count;                         // slots handed out
  MuParserFn entry[MUP_ENTRY_COUNT]; // null where the library lacks the function
};

// 0 when the environment's binding is ready; 2010, 2081 (no file name),
// 2001, 2080 (the file does not open) or 2015 (no working parser).
int ZQloadMuParser(ZQenv *env);
// Closes the library and drops the record: 0, or 2015 when closing failed.
int ZQunloadMuParser(ZQenv *env);
// The loaded file name, or null without a binding.
const char *ZQgetMuParserDllName(ZQenv *env);
