// Sort comparators shared by the duplicate-row and duplicate-column passes
// of the MIP presolve. The passes sort 16-byte records (a column, its place
// in the caller's list and a double key) kept in their double work arrays,
// and lists of column indices some of which are stored complemented (~k).
// The comparators are written for qsort: they read the records through
// memcpy, so a record placed in a double array is never read through a
// pointer of another type.
#pragma once

#include <cstddef>

// One sort record: 16 bytes, two of them in four doubles of work space.
struct dup_pair_rec {
  int col;     // column index (or its complement, where the caller stores one)
  int pos;     // place of the column in the caller's list
  double key;  // sort key
};
static_assert(sizeof(dup_pair_rec) == 2 * sizeof(double), "a record fills two doubles");

// Keys closer than this compare equal.
constexpr double kDupKeyTol = 1e-10;

// Ascending by key; keys within kDupKeyTol are equal.
int compare_vec_el2(const void *a, const void *b);
// As compare_vec_el2, with equal keys ordered by col ascending.
int compare_vec_el(const void *a, const void *b);
// Ints holding a column index k or its complement ~k, ascending by k.
int compare_int_el(const void *a, const void *b);

// Reads and writes record i of a double work array.
dup_pair_rec dup_rec_get(const double *work, std::size_t i);
void dup_rec_put(double *work, std::size_t i, const dup_pair_rec &r);
