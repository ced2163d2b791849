// Small builders on an instruction store that the reformulations share:
// a new continuous variable at the end of the variable block.
#pragma once

#include "instruct/instruct.h"

// Appends a variable of type 'C' with the bounds (start value the bound
// nearest 0) and returns its index; the source index of the k-th added
// variable is -(k + 1).
int store_add_variable(Instruction &st, double lb, double ub);
