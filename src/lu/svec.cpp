// Allocation of the sparse work vectors used with the LU engines.
#include "lu/svec.h"

#include <cstdlib>
#include <new>

svec *lu_new_svec(int n) {
  if (n < 0) n = 0;
  svec *v = new (std::nothrow) svec;
  if (!v) return nullptr;
  v->ind = static_cast<int *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(int)));
  v->val = static_cast<double *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(double)));
  if (!v->ind || !v->val) {
    lu_free_svec(v);
    return nullptr;
  }
  return v;
}

void lu_free_svec(svec *v) {
  if (!v) return;
  std::free(v->ind);
  std::free(v->val);
  delete v;
}
