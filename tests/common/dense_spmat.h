// A symmetric xsf_spmat built from a dense row-order array, for the linear
// algebra suites.
#pragma once

#include <vector>

#include "linalg/xsf_spmat.h"

namespace tarvo_test {

// Stores every nonzero of the n x n array a (both triangles). The
// constructor's status goes to *status.
inline xsf_spmat *spmat_from_dense(int n, const std::vector<double> &a, int *status) {
  std::vector<int> ptr(1, 0), rows;
  std::vector<double> vals;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i)
      if (a[i * n + j] != 0.0) {
        rows.push_back(i);
        vals.push_back(a[i * n + j]);
      }
    ptr.push_back(static_cast<int>(rows.size()));
  }
  *status = 0;
  return xsf_spmat_new(n, n, rows.data(), ptr.data(), vals.data(), status);
}

}  // namespace tarvo_test
