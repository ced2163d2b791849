// Detection of duplicate and proportional sparse vectors.
//
// Groups the vectors that have identical index sequences (a partition
// refinement by bucket sorts, linear in the entries) and, on request, splits
// each group into vectors whose values are proportional.
//
// The group array (one entry per vector) describes chains on return:
//   - a vector that matches no other holds -(j+1);
//   - a group of two or more is a chain: the head holds -(k+1), k being the
//     next member; every other member holds (next member + 1); the last
//     member holds 0. Vector j heads a group when group[j] < 0 and
//     group[j] != -(j+1).
//
// skip (may be null) excludes the last skip[j] entries of vector j from every
// comparison. Compared indices lie in 0..m-1 (no complemented entries). The
// work array holds at least 2m + 5n ints.
//
// The result is 0 only when the scratch memory of the proportional pass cannot
// be had (or, for the model form, when the model's columns are not marked as
// sorted by row, in which case the group array is untouched); otherwise it is
// positive. Callers use nothing but its sign.
#pragma once

struct lmat;
struct ZQmodel;

int lmat_same_col_struc(const lmat *a, int m, int *work, int *group, const int *skip,
                        int proportional, double tol);

// The same over the columns of a model's own column-wise matrix, read in place.
int lmat_same_col_struc_prob(const ZQmodel *model, int m, int *work, int *group, const int *skip,
                             int proportional, double tol);
