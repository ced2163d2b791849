// Internal services shared by the loaders and edits of quadratic, conic,
// semidefinite, set, all-different and indicator data.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "model/model.h"

// Marks results computed from the old data as stale after a successful load
// or edit of structured data: the LP block is marked loaded (primal status
// unknown unless unloaded, no method) and resized, the MIP block is dropped
// unless a MIP solve is running on the model, and every solver work area
// (simplex work record included) is released. Returns the resize result.
int struct_invalidate_results(ZQmodel *model);

// Checks a begin array of `count` + 1 entries the way column begins are
// checked: non-negative and non-decreasing. 0 or 2048.
int struct_check_begins(const int *beg, int count);

// Releases the structured data of one family and zeroes its counts.
void struct_free_cones(ZQmodel *model);
void struct_free_sets(ZQmodel *model);
void struct_free_posd(ZQmodel *model);
void struct_free_alldiff(ZQmodel *model);

// The quadratic storing path: validates all terms, then replaces the model's
// quadratic data. Used by the loader and by the quadratic edits.
int ZQloadQCData2(ZQmodel *model, int nnz, const int *rows, const int *cols1, const int *cols2,
                  const double *coef);

// Writes the semidefinite blocks as C source text to `path` (standard output
// when null) opened with `mode` ("wt" when null). 0, 2010 or 2002.
int ZQI_writePOSDDataSrc(ZQmodel *model, const char *path, const char *mode);

// Rewrites quadratic terms into linear data when the linearization level asks
// for it. Installed by the linearizer; while it is null, terms are stored.
extern int (*struct_qc_linearizer_hook)(ZQmodel *model, int nnz, const int *rows,
                                        const int *cols1, const int *cols2, const double *coef);

template <typename T>
T *struct_alloc(size_t n, bool zero = false) {
  if (n == 0) n = 1;
  return static_cast<T *>(zero ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T)));
}
