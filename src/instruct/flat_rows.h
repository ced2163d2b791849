// A store's objective and constraint rows in the loader's flat form: one
// code buffer with the begin and length of every row, the objective senses
// (-1 for a row typed 'G', else 1) and the constraint types. Child models
// that are loaded from a parent's rows (relaxed, linearized, reloaded) start
// from this form.
#pragma once

#include <string>
#include <vector>

#include "instruct/store.h"

struct FlatRows {
  std::vector<int> code, objbeg, objlen, conbeg, conlen, sense;
  std::string contypes;
};

// Appends every objective row, then every constraint row, of the store.
void flatten_rows(const Instruction &st, FlatRows &f);
