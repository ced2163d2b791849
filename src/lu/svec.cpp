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
  v->room = n;
  return v;
}

svec *lu_renew_svec(svec *v, int n) {
  if (n < 0) n = 0;
  if (!v || v->room != n || !v->ind || !v->val) {
    lu_free_svec(v);
    return lu_new_svec(n);
  }
  // The arrays are kept as they are: the solves read only the entries a
  // caller or a solve has written since (a listed vector's first nnz, a
  // dense one's every position), so an empty vector needs no clearing.
  v->nnz = 0;
  v->xval = nullptr;
  v->spflag = v->ndense = v->nsparse = 0;
  return v;
}

void lu_free_svec(svec *v) {
  if (!v) return;
  std::free(v->ind);
  std::free(v->val);
  delete v;
}
