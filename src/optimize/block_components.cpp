// Matrix services of the block-structure finder: the row-wise copy of a
// column-wise matrix, and the connected components of the bipartite graph
// of rows and columns (the total decomposition). The component search is
// iterative with two growing stacks, so deep components never recurse.
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "optimize/decomposition.h"

void blk_log(ZQmodel *model, const char *fmt, ...) {
  if (!model || !model->cb_log_dispatch) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  model->cb_log_dispatch(model, text, model->cb_log_data);
}

bool makeAt(int m, int n, int nnz, const int *colstart, const int *collen, const int *rowidx,
            const double *values, int *rowstart, int *colidx, double *rowvalues) {
  (void)nnz;
  int *fill = new (std::nothrow) int[static_cast<size_t>(m) + 1];
  if (!fill) return false;
  for (int i = 0; i <= m; ++i) rowstart[i] = 0;
  auto col_end = [&](int j) { return collen ? colstart[j] + collen[j] : colstart[j + 1]; };
  for (int j = 0; j < n; ++j)
    for (int p = colstart[j]; p < col_end(j); ++p) ++rowstart[rowidx[p] + 1];
  for (int i = 0; i < m; ++i) rowstart[i + 1] += rowstart[i];
  for (int i = 0; i < m; ++i) fill[i] = rowstart[i];
  // Walking the columns in order keeps each row's entries by increasing column.
  for (int j = 0; j < n; ++j)
    for (int p = colstart[j]; p < col_end(j); ++p) {
      const int q = fill[rowidx[p]]++;
      colidx[q] = j;
      if (rowvalues && values) rowvalues[q] = values[p];
    }
  delete[] fill;
  return true;
}

int ZQIspanForest(int m, int n, const int *colstart, const int *rowidx, const int *rowstart,
                  const int *colidx, int *rowlabel, int *collabel, int *ncomp) {
  try {
    for (int i = 0; i < m; ++i) rowlabel[i] = -1;
    for (int j = 0; j < n; ++j) collabel[j] = -1;
    std::vector<int> colstack, rowstack;
    colstack.reserve(5000);
    rowstack.reserve(2500);
    int c = 0;
    for (int j0 = 0; j0 < n; ++j0) {
      if (collabel[j0] != -1 || colstart[j0 + 1] == colstart[j0]) continue;
      collabel[j0] = c;
      colstack.push_back(j0);
      while (!colstack.empty() || !rowstack.empty()) {
        while (!colstack.empty()) {
          const int j = colstack.back();
          colstack.pop_back();
          for (int p = colstart[j]; p < colstart[j + 1]; ++p) {
            const int i = rowidx[p];
            if (rowlabel[i] != -1) continue;
            rowlabel[i] = c;
            rowstack.push_back(i);
          }
        }
        while (!rowstack.empty()) {
          const int i = rowstack.back();
          rowstack.pop_back();
          for (int p = rowstart[i]; p < rowstart[i + 1]; ++p) {
            const int j = colidx[p];
            if (collabel[j] != -1) continue;
            collabel[j] = c;
            colstack.push_back(j);
          }
        }
      }
      ++c;
    }
    *ncomp = c;
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
