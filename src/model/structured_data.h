// Internal services shared by the loaders and edits of quadratic, conic,
// semidefinite, set, all-different and indicator data.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "model/model.h"

// Marks results computed from the old data as stale after a successful load
// or edit of structured data: the LP block is marked loaded (primal status
// unknown unless unloaded, no method) and resized, the MIP block is dropped
// unless a MIP solve is running on the model, and every solver work area
// (simplex work record included) is released. Returns the resize result.
int struct_invalidate_results(ZQmodel *model);

// The bookkeeping of an edit of structured data: the model and its LP block
// are marked loaded (primal status unknown unless unloaded, no method), the
// MIP block is dropped (or only marked, when `drop_mip` is false; neither
// while a MIP solve runs), the presolved child is dropped and a resident
// simplex work record is released.
void struct_mark_edit(ZQmodel *model, bool drop_mip);

// Slacks of all rows at a point: right-hand side minus the row's linear
// and quadratic value. Returns 0.
int struct_row_slacks(const ZQmodel *model, const double *x, double *slack);

// Branching priorities from L levels of objective coefficients.
int ZQsetPriorityUseObjLevels(ZQmodel *model, int levels);
// 1 for a non-zero flag, else 2.
int zqi_dummy_create(int flag);

// Solution callback of the MIP objective pool: MIP solutions are filed by
// the MIP search itself, so it only clears the flag. Returns 0.
int cbObjPoolLoadMipSol(ZQmodel *model, int unused1, double unused2, int *added);
// Solution callback of the LP objective pool: files the point of the
// model's resident simplex work record in the pool, under objective 0 or,
// when the pool has objectives, under each of its first `nlevels`
// objectives with that objective's value. 0, or 2001 when the buffers
// cannot grow; *added is 1 when the last filing was new.
int cbObjPoolLoadSol(ZQmodel *model, int unused1, double unused2, int *added);

// Writes inverse[perm[i]] = i for i < n; returns n.
int ZQIinvperm(const int *perm, int *inverse, int n);

// Indicator constraints as big-M rows for a solve, and back again.
int ZQIapplyIndic(ZQmodel *model);
int ZQIundoApplyIndic(ZQmodel *model);
// Artificial penalty columns for the rows that the near-zero start
// violates, and their removal (2009 when there are none).
int ZQaddArtColumns(ZQmodel *model, int flags, double penalty);
int ZQdelArtColumns(ZQmodel *model, int flags);
// Branching priorities of listed columns.
int ZQmodifyPriorities(ZQmodel *model, int n, const int *cols, const int *priorities);

// Checks a begin array of `count` + 1 entries the way column begins are
// checked: non-negative and non-decreasing. 0 or 2048.
int struct_check_begins(const int *beg, int count);

// Member count rules of a cone type ('Q', 'R', 'E', 'P') and of a set type
// (1 to 4), shared by the loaders and the edits: 0, 2050 for a bad count
// or 2004 for an unknown type.
int struct_cone_count_check(char type, int count);
int struct_set_count_check(int type, int count);

// Releases the structured data of one family and zeroes its counts.
void struct_free_cones(ZQmodel *model);
void struct_free_sets(ZQmodel *model);
void struct_free_posd(ZQmodel *model);
void struct_free_alldiff(ZQmodel *model);

// The quadratic storing path: validates all terms, then replaces the model's
// quadratic data. Used by the loader and by the quadratic edits.
int ZQloadQCData2(ZQmodel *model, int nnz, const int *rows, const int *cols1, const int *cols2,
                  const double *coef);
// The quadratic terms of a model loaded with ZQ_IPARAM_NLP_LINEARZ 2 or more:
// terms with a binary, fixed or short-integer factor become product columns
// with linear rows, the rest are stored with ZQloadQCData2.
int ZQlinearizedQCData(ZQmodel *model, int nnz, const int *rows, const int *cols1,
                       const int *cols2, const double *coef);

// Counts the nonzero quadratic terms of validated input per row into
// `per_row` (ncons + 1 entries: row + 1, the objective at 0); `total` gets
// the number of nonzero terms and `equality` whether one lies in an equality
// row. Returns the number of rows (objective included) with terms.
int struct_qc_count_rows(const ZQmodel *model, int nnz, const int *rows, const double *coef,
                         std::vector<int> &per_row, int &total, bool &equality);

// Writes the semidefinite blocks as C source text to `path` (standard output
// when null) opened with `mode` ("wt" when null). 0, 2010 or 2002.
int ZQI_writePOSDDataSrc(ZQmodel *model, const char *path, const char *mode);

// Regroups the quadratic entries of one row by their first column and merges
// entries with equal columns into the first of them with the mean of their
// coefficients (the others get 0). Groups follow the first occurrence of
// their column, or ascending column order; entries keep their order inside a
// group. Reusable across rows; its column-indexed scratch is reset after use.
struct struct_qc_regrouper {
  explicit struct_qc_regrouper(int ncols)
      : group_of(static_cast<size_t>(ncols), -1), seen(static_cast<size_t>(ncols), -1) {}
  // True when some entries were merged.
  bool run(int *col1, int *col2, double *val, int cnt, bool ascending);

 private:
  std::vector<int> group_of, seen, group_first, group_cnt, gpos, tc1, tc2, dups;
  std::vector<double> tv, sum;
};

template <typename T>
T *struct_alloc(size_t n, bool zero = false) {
  if (n == 0) n = 1;
  return static_cast<T *>(zero ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T)));
}
