// The sparse work vector shared by the simplex work record and the LU
// engines, and the sparse column element of the work record's matrix.
#pragma once

// nnz: number of listed entries, -1 when dense (val indexed by position),
// 0 when empty. When sparse, val[k] belongs to ind[k] for vectors of the
// caller; the engines' own work vectors keep values scattered by position.
struct svec {
  int nnz = 0;
  int *ind = nullptr;
  double *val = nullptr;
  double *xval = nullptr;  // where a backward solve left values scattered by row
  int spflag = 0;          // backward solves into this vector keep the sparse form
  int ndense = 0;          // results received dense
  int nsparse = 0;         // results received sparse
  int room = -1;           // n of lu_new_svec(n); -1 for vectors made elsewhere
};

// Allocates a vector with room for n entries (index and zeroed value arrays
// of n + 1), empty; null when out of memory. lu_free_svec releases it (a null
// vector is ignored).
svec *lu_new_svec(int n);
void lu_free_svec(svec *v);
// An empty vector of room n: the storage of v when v was made by
// lu_new_svec(n) (empty, its counters back to zero, its arrays left as they
// are, which no solve reads before writing), else v released and a new one
// made. Null when out of memory (v released).
svec *lu_renew_svec(svec *v, int n);

// One column of a column-wise matrix: the element does not own its arrays.
struct lu_spcol {
  int len = 0;
  int *ind = nullptr;
  int *aux = nullptr;
  double *val = nullptr;
};
