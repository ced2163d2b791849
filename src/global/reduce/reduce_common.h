// Services shared by the model reduction, the aggregation, the solution
// restore and the stage deduction: growing int arrays, reading number
// operands, row-wise copies of the column-wise matrix, and the child model
// that a reformulation hands to its caller (created in the model's
// environment with the model's parameters, loaded from new code with the
// model's semicontinuous data, sets and row properties).
#pragma once

#include <string>
#include <vector>

#include "instruct/instruct.h"

// Doubles *cap until it reaches `need` and resizes *array to it; 0 or 2001.
int check_size_int(int **array, int *cap, int need);

// Value of the number operand `operand` of the model's store (reserved
// operands -1 to -8 included).
double store_number(const Instruction &st, int operand);

// Row-compressed pattern of a column-compressed matrix (starts and lengths;
// gaps allowed) with its values: rowStart[nrows + 1], colIndex, rowValue.
int ZQCCS2CRS_0(int nrows, int ncols, const int *colStart, const int *colLen, const int *rowIndex,
                const double *value, int *rowStart, int *colIndex, double *rowValue);
// The same for contiguous column starts colStart[ncols + 1] without values;
// colIndex2 (may be null) receives a second copy of the column indexes.
int ZQCCS2CRS_1(int nrows, int ncols, const int *colStart, const int *rowIndex, int *rowStart,
                int *colIndex, int *colIndex2);

// One entry of a column of an instruction-list model: the rows of its
// matrix column, plus the rows whose quadratic terms hold the variable
// (coefficient 0), each flagged when the variable enters it nonlinearly.
struct ColumnEntry {
  int row;
  double coef;
  bool nonlinear;
};
// Every column's entries; `in_objective[j]` is set for variables of the
// nonlinear or quadratic objective.
void model_column_entries(const ZQmodel *model, std::vector<std::vector<ColumnEntry>> &columns,
                          std::vector<char> &in_objective);

// Which variables occur in which rows: colStart[ncols + 1] with *rowIndex,
// and rowStart[nrows + 1] with *colIndex; the index arrays (of `capacity`
// entries, malloc'ed) grow as needed. Quadratic terms count as occurrences.
int ZQgetIncidenceMatrix(ZQmodel *model, int capacity, int *colStart, int **rowIndex, int *rowStart,
                         int **colIndex);

// The code of a child model: objectives first, then every row, in order.
struct ChildCode {
  std::vector<int> code;               // words
  std::vector<int> objbeg, objlen;     // per objective
  std::vector<int> conbeg, conlen;     // per row
};

// What a child model is loaded with beside its code.
struct ChildData {
  std::string contypes;                 // per row
  std::string vartypes;                 // per variable
  std::vector<double> lb, ub, start;    // per variable
};

// A new model in the model's environment that inherits its parameters,
// log and progress callbacks, with the model as its parent one nesting
// level down, or null with *error set (2001).
ZQmodel *create_child_model(ZQmodel *model, int *error);

// Loads the child from the code and data with the number table `nums` (the
// model's own, grown by the numbers the new code needs) and the model's
// objective senses, then the model's semicontinuous columns, sets and row
// properties. Errors of the loaders are returned as they are.
int load_child_model(ZQmodel *model, ZQmodel *child, const ChildCode &code, const ChildData &data,
                     const NumberTable &nums);

// Type letters of the model's variables ('C' when it keeps none).
std::string model_var_types(const ZQmodel *model);
