// The instruction-list family's own state on a model beside the store: the
// linearization record the last load left (what ZQgetLnzInfo reports) and the
// nonlinear operators the form analysis met. It hangs off the model through
// one pointer, `ZQmodel::instr_load`, created by the first load that writes
// it; a model without one reads as "nothing linearized, no operators".
#pragma once

struct ZQmodel;

struct instr_load_state {
  // ---- linearization record of the last load ----
  int rows_before = 0;          // constraints before the linearization
  int cols_before = 0;          // columns before
  int ints_before = 0;          // integer columns before
  int rows_added = 0;           // rows the linearization added
  int cols_added = 0;           // columns it added
  int ints_end = 0;             // integer columns at the end
  int ints_added = 0;           // integer columns it added
  int nobj = 0;                 // entries of obj_list
  int ncon = 0;                 // entries of con_list
  int *obj_list = nullptr;      // [nobj] linearized objectives (malloc block); nothing fills it yet
  int *con_list = nullptr;      // [ncon] linearized constraints (malloc block); nothing fills it yet
  // ---- nonlinear operators met by the form analysis ----
  int nlfunc_count = 0;         // operators in nlfunc_list
  int nlfunc_alloc = 0;         // room of nlfunc_list
  int *nlfunc_list = nullptr;   // [nlfunc_alloc] opcodes without duplicates (malloc block)
};

// The model's record, created empty when it has none; null when that fails.
instr_load_state *instr_load_state_get(ZQmodel *model);
// Frees the record and its lists; the model then has none.
void instr_load_state_free(ZQmodel *model);
