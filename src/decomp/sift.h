// Records of the sifting solve shared by its files: the column lists
// (a column set while it is priced, the list of one pass, the columns the
// sub-LPs hold), the column choice of a pass, the last sub-LP solution and
// its binary solution file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "decomp/sift_mps_reader.h"

// One column of a list, with its own copies of name and entries.
struct sift_col {
  int64_t index = 0;           // position in the file's COLUMNS section
  std::string name;
  double cost = 0.0;           // entry in the objective row, 0 when none
  std::vector<int> rows;       // row positions (ROWS order)
  std::vector<double> values;  // the entries' values
  double lower = 0.0, upper = 1e30;
  double red_cost = 0.0;       // priced reduced cost (heap key of a set)
};

// A list of columns; pass lists and the model list are sorted by index.
struct ColInfo {
  std::vector<sift_col> cols;
  std::vector<int> heapOrder;  // a set's max-heap of positions by red_cost
};

// Offers a column to a set list holding at most `limit` columns: 1
// appended, 2 replaced the largest key, 0 not taken.
int ZQIaddColInfo(ColInfo *set, sift_col &&col, int limit);
void ZQIsortCols(ColInfo *list);
// Merges the sorted `second` into the sorted `first`.
void ZQImergeCols(ColInfo *first, const ColInfo &second);
// w * c + sum of -y[r] * a over the column's entries.
double ZQIgetCostOfAddingNewColumn(const sift_col &col, const std::vector<double> &duals,
                                   double weight);

// What a pass reads the file with.
struct sift_pass_input {
  const char *mps_file;
  const sift_rows *rows;
  const std::unordered_map<std::string, sift_bound> *bounds;  // null: no BOUNDS
  const std::vector<double> *duals;
  const std::vector<int64_t> *model_ids;  // ascending file indices already taken
  double weight;
  int set_size, kept;
  int64_t n_cols;
};

// The promising columns of one pass through the file.
int ZQIgetListOfGoodColumns(const sift_pass_input &in, ColInfo *pass_list);

// The last sub-LP solution.
struct SolInfo {
  int nRows = 0, nArtificial = 0, nVars = 0;
  std::vector<double> primal, dual;
  std::vector<int64_t> colIds;  // 0..nart-1, then the file index of each file column
  double objective = 0.0;
  int status = 0;
  int nPasses = 0;
  double seconds = 0.0;
};

// Writes the binary solution file: 0, 2002 or 2595.
int ZQIwriteSolutionToSolFile(const char *path, int format_word, int64_t n_cols,
                              const SolInfo &sol);
