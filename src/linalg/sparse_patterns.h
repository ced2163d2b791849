// Column-compressed to row-compressed conversions of a sparse matrix, and
// the row-compressed pattern and diagonal blocks of a symmetric matrix.
// The caller owns every array; nothing is allocated by the conversions.
// The form without values that also records each entry's column-compressed
// position (ZQCCS2CRS_2) is declared with the instruction code builders.
#pragma once

// Columns by starts and lengths (gaps allowed); values travel along.
int ZQCCS2CRS_0(int nrows, int ncols, const int *colStart, const int *colLen, const int *rowIndex,
                const double *value, int *rowStart, int *colIndex, double *rowValue);
// Contiguous column starts (ncols + 1); colIndex2 (may be null) receives a
// second copy of the column indices.
int ZQCCS2CRS_1(int nrows, int ncols, const int *colStart, const int *rowIndex, int *rowStart,
                int *colIndex, int *colIndex2);
// Contiguous column starts with values.
int ZQCCS2CRS(int nrows, int ncols, const int *colStart, const int *rowIndex, const double *value,
              int *rowStart, int *colIndex, double *rowValue);

// One triangle of a symmetric matrix given by triplets, by rows: row r holds
// the columns c >= r met with r, in triplet order. values and out_values
// may be null.
void tripletToCRS_symm(int n, int t, const int *first, const int *second, const double *values,
                       int *starts, int *indexes, double *out_values);
// Labels the independent diagonal blocks of a symmetric row pattern (one
// triangle): label[i] is the block of i, -1 for an index in no entry.
int matrixblock_symm(int n, const int *starts, const int *indexes, int *blocks, int *label,
                     int *copy);
