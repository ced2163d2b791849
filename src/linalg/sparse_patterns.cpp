// Column-compressed to row-compressed conversion of a sparse matrix by one
// counting sort in two passes: count the entries per row, turn the counts
// into starts, scatter the entries column by column, shift the starts back.
// Within a row the entries come out in ascending column order; duplicates
// and explicit zeros are kept in storage order. The forms differ only in how
// columns are described and which arrays travel along.
#include "linalg/sparse_patterns.h"

#include "tarvo.h"

namespace {

// Where the entries of column j lie: [begin, end).
struct StartsAndLengths {
  const int *start, *len;
  int begin(int j) const { return start[j]; }
  int end(int j) const { return start[j] + (len[j] > 0 ? len[j] : 0); }
};
struct Contiguous {
  const int *start;
  int begin(int j) const { return start[j]; }
  int end(int j) const { return start[j + 1]; }
};

template <typename Cols>
int entry_count(const Cols &c, int ncols) {
  int n = 0;
  for (int j = 0; j < ncols; ++j) n += c.end(j) - c.begin(j);
  return n;
}

// The counting sort; `put` writes the extra arrays of entry q at position p.
template <typename Cols, typename Put>
void convert(int nrows, int ncols, const Cols &c, const int *rowIndex, int *rowStart,
             int *colIndex, Put put) {
  for (int r = 0; r <= nrows; ++r) rowStart[r] = 0;
  for (int j = 0; j < ncols; ++j)
    for (int q = c.begin(j); q < c.end(j); ++q) rowStart[rowIndex[q] + 1]++;
  for (int r = 0; r < nrows; ++r) rowStart[r + 1] += rowStart[r];
  for (int j = 0; j < ncols; ++j)
    for (int q = c.begin(j); q < c.end(j); ++q) {
      const int p = rowStart[rowIndex[q]]++;
      colIndex[p] = j;
      put(p, q, j);
    }
  for (int r = nrows - 1; r >= 1; --r) rowStart[r] = rowStart[r - 1];
  if (nrows >= 1) rowStart[0] = 0;
}

void clear_starts(int nrows, int *rowStart) {
  for (int r = 0; r <= nrows; ++r) rowStart[r] = 0;
}

}  // namespace

int ZQCCS2CRS_0(int nrows, int ncols, const int *colStart, const int *colLen, const int *rowIndex,
                const double *value, int *rowStart, int *colIndex, double *rowValue) {
  if (!colStart || !rowStart || !colLen) return ZQERR_ILLEGAL_NULL_POINTER;
  const StartsAndLengths c{colStart, colLen};
  if (ncols <= 0 || entry_count(c, ncols) == 0) return clear_starts(nrows, rowStart), 0;
  if (!rowIndex || !colIndex || !value || !rowValue) return ZQERR_ILLEGAL_NULL_POINTER;
  convert(nrows, ncols, c, rowIndex, rowStart, colIndex,
          [&](int p, int q, int) { rowValue[p] = value[q]; });
  return 0;
}

int ZQCCS2CRS_1(int nrows, int ncols, const int *colStart, const int *rowIndex, int *rowStart,
                int *colIndex, int *colIndex2) {
  if (!colStart || !rowStart) return ZQERR_ILLEGAL_NULL_POINTER;
  const Contiguous c{colStart};
  if (ncols <= 0 || colStart[ncols] == 0) return clear_starts(nrows, rowStart), 0;
  if (!rowIndex || !colIndex) return ZQERR_ILLEGAL_NULL_POINTER;
  convert(nrows, ncols, c, rowIndex, rowStart, colIndex, [&](int p, int, int j) {
    if (colIndex2) colIndex2[p] = j;
  });
  return 0;
}

int ZQCCS2CRS(int nrows, int ncols, const int *colStart, const int *rowIndex, const double *value,
              int *rowStart, int *colIndex, double *rowValue) {
  if (!colStart || !rowStart) return ZQERR_ILLEGAL_NULL_POINTER;
  const Contiguous c{colStart};
  if (ncols <= 0 || colStart[ncols] == 0) return clear_starts(nrows, rowStart), 0;
  if (!rowIndex || !colIndex || !value || !rowValue) return ZQERR_ILLEGAL_NULL_POINTER;
  convert(nrows, ncols, c, rowIndex, rowStart, colIndex,
          [&](int p, int q, int) { rowValue[p] = value[q]; });
  return 0;
}
