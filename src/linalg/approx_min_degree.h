// Approximate minimum degree ordering of a sparse symmetric pattern, on a
// quotient graph with element absorption, approximate external degrees,
// supervariables found by hashing, mass elimination and dense nodes ordered
// last. It asks a poll before every pivot, so a caller's time limit stops it
// on graphs of millions of nodes.
#pragma once

#include "linalg/xsf_supernodal.h"

// Orders the n nodes of the pattern given by colptr (n + 1 entries, 0-based)
// and rowind: column j lists the rows i of its entries. The diagonal,
// repeated entries and row indices outside [0, n) are ignored, and the
// pattern is made symmetric (an entry (i, j) stands for (j, i) too).
// perm[k] receives the node eliminated k-th. lnz (may be null) receives the
// entries of the Cholesky factor below the diagonal in that order, counted
// from the degrees of the pivots (no symbolic factorisation): exact without
// dense nodes, an upper bound with them. Returns 0, or kXsfStopped when the
// poll (may be null) stopped it, perm and lnz then unusable. Throws
// std::bad_alloc.
int approximate_min_degree(int n, const int *colptr, const int *rowind, int *perm,
                           const xsf_poll *poll = nullptr, double *lnz = nullptr);
