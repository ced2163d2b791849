// Sort comparators shared by the duplicate-row and duplicate-column passes
// of the MIP presolve, for qsort. The passes sort 16-byte pair records (int
// column, int place in the caller's list, double key) kept in their double
// work arrays, and lists of column indices some of which are stored
// complemented (~k).
#pragma once

// Pair records ascending by key; keys within 1e-10 are equal.
int compare_vec_el2(const void *a, const void *b);
// As compare_vec_el2, with equal keys ordered by column ascending.
int compare_vec_el(const void *a, const void *b);
// Ints holding a column index k or its complement ~k, ascending by k.
int compare_int_el(const void *a, const void *b);
