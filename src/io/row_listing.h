// The entries of a model's column-wise matrix listed by row, columns
// ascending within each row: what the algebraic writers need to print one
// row after another.
#pragma once

#include <vector>

struct ZQmodel;

struct RowListing {
  std::vector<int> beg;  // rows + 1 begins
  std::vector<int> col;  // column of each entry
  std::vector<int> pos;  // its position in the model's column-wise arrays
};

// Two passes over the entries: a count per row, then a placement pass over
// the columns in order.
void io_build_row_listing(const ZQmodel *m, RowListing &rl);
