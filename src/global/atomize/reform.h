// The reformulation services of instruction-list models that the global
// solver's entry and the relaxation driver call: the convexity check from
// the rows' property codes and the operational model, in which auxiliary
// variables that a reformulation defined through appended rows are written
// out again and the defining rows dropped.
#pragma once

#include <vector>

#include "instruct/instruct.h"

// Sets the model's convexity flag (NLPPam::nlp_convex_flag) from the
// property codes of its objective and nonlinear rows; always 0.
int ZQmodelConvexCheck(ZQmodel *model);

// The operational model of `source` (owned by the caller, freed with
// ZQdeleteModel). Rows from the first relaxation row on that end in
// EP_PUSH_VAR v, EP_MINUS define v.
int setup_operational_model(ZQmodel **out, ZQmodel *source);
// The same with the first row that a reformulation appended given.
int setup_operational_model_from(ZQmodel **out, ZQmodel *source, int first_relax_row);

// Substitution map of the operational model: per variable the defining
// row plus 1 (> 0, replaced) or minus its new index (<= 0, kept).
int SOM_replace_variables(std::vector<int> &buffer, const Instruction &st, int which, int row,
                          const std::vector<int> &map);
