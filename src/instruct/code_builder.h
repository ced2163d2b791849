// Appending code to a list of the instruction store one word at a time, with
// rows closed as they are finished, and numbers added to the number table:
// the small builders that every routine writing code into a store uses.
#pragma once

#include "instruct/store.h"

// Appends an opcode and, for opcodes with one inline operand word, the
// operand; 2067 for the opcodes with two operand words.
int PushInstruction(Equation &list, int opcode, int operand);
// Appends a number: with an address, 1, -1 and 0 give the reserved operands
// -6, -7, -8 without a table entry; otherwise the value is appended and its
// index written to the address.
int AddNumber(NumberTable &nums, int *index, double value);
// Closes the row whose code was just pushed, with row type `type`.
int AddConstraint(Equation &list, char type);
// Pattern of a column-wise matrix in row-wise form: row starts (m + 1),
// column indices and, per row-wise entry, its position in the column-wise
// arrays. 2010 for a missing array.
int ZQCCS2CRS_2(int m, int n, const int *colbeg, const int *collen, const int *rowidx,
                int *rowbeg, int *colidx, int *position);
