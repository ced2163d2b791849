// Objective and constraint rows of the algebraic formats (the LP format and
// the text model format read them alike): terms with optional coefficients,
// constants, a relation and a right-hand side, spread over any number of
// lines. The state carries a pending coefficient from line to line.
#pragma once

#include "io/lp_tokens.h"
#include "io/rowwise_builder.h"

// The characters that may start a name and the ones that end it.
struct NameChars {
  const char *start_extra;  // besides ASCII letters
  const char *terminators;
};

struct RowState {
  double coef;         // pending coefficient
  bool open;           // a coefficient is pending (row start, after a number)
  bool coef_number;    // the pending coefficient was written as a number
  double constant;     // constant terms of the row's left side (objective: its constant)
  char relation;       // pending relation: 0, '<', '=' or '>'
  bool row_named;      // a name was given for the row being read
  char rowname[ZQI_LP_TOKEN_MAX + 1];
};

// Starts a new row: coefficient 1, open, no relation, no name, no constant.
void zqi_row_reset(RowState *st);

// Reads the objective terms of the rest of a normalised line. 0, 2025 or 2001.
int zqi_read_objective_terms(ReadContext *ctx, RowState *st, const char **cur,
                             const NameChars &nc);
// Stores the objective: a number left pending after the last term is a
// constant. 0 or 2001.
int zqi_store_objective(ReadContext *ctx, RowState *st, int sense);
// Reads the constraint tokens of the rest of a normalised line; a number
// after a relation completes the row, which is stored (its name or
// "R%07d"), and nothing but blanks may follow it. 0, 2025 or 2001.
int zqi_read_constraint_terms(ReadContext *ctx, RowState *st, const char **cur,
                              const NameChars &nc);
