// The global family's record of relaxation fields on a model: which rows the
// relaxation driver appended, where the repeated-code search starts, and
// whether the rows are in atomic form. The row loader, the packer and the
// reformulation entry read these fields; the relaxation driver writes them.
// The record hangs off the model through one pointer (ZQmodel::global_rows),
// created by the first writer; a model without one reads as all zero, which
// is the state of every model until a relaxation sets it up.
#pragma once

struct ZQmodel;

struct global_rows {
  // ---- rows appended by the relaxation ----
  int added_row_boundary = 0;  // W: >= 0 no row counts as appended; -k rows k.. were appended
  int reform_mark = 0;         // non-zero once the relaxation's reformulation ran
  // ---- repeated-code search and atomic form ----
  int first_search_row = 0;    // first constraint row the repeated-code search reads, 0 off
  int atomic_rows = 0;         // constraint rows in atomic form, 0 until the driver sets it
  int atomic_switch = 0;       // non-zero on a child that keeps its rows atomic
  int search_start_switch = 0; // non-zero on a box-relaxation child
  int atomic_source = 0;       // non-zero when the child was built from an atomic model
};

// The model's record, created zeroed when missing; null when that fails.
global_rows *global_rows_get(ZQmodel *model);
// The model's record or null (a null record reads as all zero).
const global_rows *global_rows_peek(const ZQmodel *model);
// Frees the record; the model then has none.
void global_rows_free(ZQmodel *model);
