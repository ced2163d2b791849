// Patterns of symmetric matrices: the row-compressed pattern of one
// triangle from triplets, and the labelling of the independent diagonal
// blocks (the index sets joined by chains of entries) by a depth-first walk
// over the pattern and its transpose.
#include <new>
#include <vector>

#include "linalg/sparse_patterns.h"
#include "tarvo.h"

void tripletToCRS_symm(int n, int t, const int *first, const int *second, const double *values,
                       int *starts, int *indexes, double *out_values) {
  for (int r = 0; r <= n; ++r) starts[r] = 0;
  for (int k = 0; k < t; ++k) starts[(first[k] < second[k] ? first[k] : second[k]) + 1]++;
  for (int r = 0; r < n; ++r) starts[r + 1] += starts[r];
  for (int k = 0; k < t; ++k) {
    const int lo = first[k] < second[k] ? first[k] : second[k];
    const int hi = first[k] < second[k] ? second[k] : first[k];
    const int p = starts[lo]++;
    indexes[p] = hi;
    if (values && out_values) out_values[p] = values[k];
  }
  for (int r = n - 1; r >= 1; --r) starts[r] = starts[r - 1];
  if (n >= 1) starts[0] = 0;
}

namespace {

// Labels the unlabelled neighbours of i (its row, or its transposed row)
// with b and pushes them; false when a neighbour carries another label.
bool visit(const int *beg, const int *idx, int i, int b, int *label, std::vector<int> &stack,
           bool *pushed) {
  for (int p = beg[i]; p < beg[i + 1]; ++p) {
    const int k = idx[p];
    if (label[k] == -1) {
      label[k] = b;
      stack.push_back(k);
      *pushed = true;
    } else if (label[k] != b) {
      return false;
    }
  }
  return true;
}

}  // namespace

int matrixblock_symm(int n, const int *starts, const int *indexes, int *blocks, int *label,
                     int *copy) {
  std::vector<int> tbeg, tidx, stack;
  try {
    tbeg.assign(static_cast<size_t>(n) + 1, 0);
    tidx.assign(static_cast<size_t>(starts[n] > 0 ? starts[n] : 1), 0);
    stack.reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    *blocks = 0;
    return ZQERR_OUT_OF_MEMORY;
  }
  // The transpose: for each column, the rows it meets (its smaller neighbours).
  if (int rc = ZQCCS2CRS_1(n, n, starts, indexes, tbeg.data(), tidx.data(), nullptr)) return rc;
  for (int i = 0; i < n; ++i) label[i] = -1;
  int b = 0;
  for (int j = 0; j < n; ++j) {
    if (label[j] != -1) continue;
    bool pushed = false;
    if (!visit(tbeg.data(), tidx.data(), j, b, label, stack, &pushed) ||
        !visit(starts, indexes, j, b, label, stack, &pushed))
      return *blocks = b, ZQERR_INTERNAL_ERROR;
    if (!pushed) continue;
    label[j] = b;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      if (!visit(starts, indexes, i, b, label, stack, &pushed) ||
          !visit(tbeg.data(), tidx.data(), i, b, label, stack, &pushed))
        return *blocks = b, ZQERR_INTERNAL_ERROR;
    }
    ++b;
  }
  for (int i = 0; i < n; ++i) copy[i] = label[i];
  *blocks = b;
  return 0;
}
