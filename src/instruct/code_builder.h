// The code builders of the instruction store: every routine that writes
// code into a list (row rewrites, reformulation, relaxation, cut builders)
// appends words, instructions, numbers, variables and closed rows through
// these few primitives, so growth and bookkeeping follow one set of rules.
//
// Conventions the builders keep:
// - A row is written by pushing its code at the list's code end and then
//   closing it with AddConstraint; the next row starts at the code length.
// - Equation::flags is the row flag word (the reformulation's marks) and
//   Equation::marks the source-row link (built-from row + 2, 0 none).
// - Number operands: 0 or more index the number table; -1..-5 are the
//   store's reserved constants (big-M, delta, 1e30, 1e15, 5e-15); -6, -7, -8
//   stand for 1, -1 and 0 without a table entry.
// - Every builder returns 0 or an error code; 2001 leaves the record with its
//   old arrays and counts (counts rise only after the growth succeeded).
// - Builders validate no more than stated: callers pass lists and ranges of
//   the same store.
#pragma once

#include <vector>

#include "instruct/store.h"

// ---- words and instructions -------------------------------------------------
// Appends one word. Growth: x2 below 100,000 words, x1.1 from there on.
int PushInstKode(Equation &list, int word);
// Appends an opcode and, for the one-operand set (comp1_arg_ok), the operand.
// A two-operand opcode (comp2_arg_ok) is appended alone and answers 2067;
// every other opcode is appended alone and the operand is ignored.
int PushInstruction(Equation &list, int opcode, int operand);
// Appends a copy of the instruction at code[at]: the opcode and one or two
// operand words for the one- and two-operand sets, otherwise the word alone.
int PushInstructionM(Equation &list, const int *code, int at);
// Appends value as a new number-table entry (always new) and EP_PUSH_NUM of it.
int PushNumber(Equation &list, NumberTable &nums, double value);
// Appends words [start, end) of source's code; source may be the target.
int PushExpression(const Equation &source, Equation &target, int start, int end);
// Appends words [start, end) of a plain array, stopping at the first error.
int PushInstExpr(const int *words, Equation &list, int start, int end);
// The PushInstruction rule applied to an int work list.
int PushCodelist(std::vector<int> &list, int opcode, int operand);
// Appends the defining expression of auxiliary variable v, recursively.
// Mode 0: defining rows from source.def_row, variables below
// source.norig_vars are ordinary. Mode 1: row v - k with k held in the
// source's erased-word count by its creator. A chain x x * x * of equal
// variable factors is written x SQR or x j POWER. 2015 without a defining row
// or for another mode; 2067 for a two-operand instruction.
int PushSubVarExp(const Equation &source, Equation &target, NumberTable &nums, int v, int mode);

// ---- rows, numbers, variables ---------------------------------------------
// Closes the row whose code was pushed since the last close, with `type`.
int AddConstraint(Equation &list, char type);
// The operand of a value: with an index pointer 1, -1 and 0 give -6, -7, -8
// without an entry; otherwise the value is appended (index written when asked;
// -1 and 2001 when the table cannot grow).
int AddNumber(NumberTable &nums, int *index, double value);
// Appends a variable of type `type` with bounds [lower, upper]; its original
// index is minus the new added count, its start value the lower bound for
// 'I' and 'B', else the midpoint.
int AddVariable(VariableTable &vars, char type, int *index, double lower, double upper);
// Overwrites words [start, end) with 0 and counts them as erased.
void EraseExpression(Equation &list, int start, int end);

// ---- reading code ------------------------------------------------------------
// Word count of the instruction at code[at] (opcode included).
int argument_count(const int *code, int at);
// Value of a number operand: of the model's own store, or of a table.
double inst_numval(const ZQmodel *model, int operand);
double nums_numval(const NumberTable &nums, const double *reserved, int operand);
// 'I' and 'B'.
bool int_type_ok(char type);
// Clamps to [-1e30, 1e30]; null is ignored.
void ZQconfineINF(double *value);
// Integer part with tolerance 1e-10 as an int; magnitudes of 2^31 - 1 or
// more give 2147483647 whatever their sign.
int int_trans(double x);
// Integer part of x: toward zero, moved one further from zero when the
// fraction is within tol of 1.
double int_part(double x, double tol);

// ---- whole-model services ----------------------------------------------------
// Compacts both lists: drops erased words, with flag value 1 rows left
// empty, with flag value 2 every EP_USRCOD instruction; an empty list gets
// the row EP_PUSH_NUM -8. 2033 without an instruction list.
int ZQpackInstruct(ZQmodel *model, int flags);

// Pattern of a column-wise matrix in row-wise form: row starts (m + 1),
// column indices and, per row-wise entry, its position in the column-wise
// arrays. 2010 for a missing array.
int ZQCCS2CRS_2(int m, int n, const int *colbeg, const int *collen, const int *rowidx,
                int *rowbeg, int *colidx, int *position);
