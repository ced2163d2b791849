// Semidefinite cuts of the atomized model's product blocks. For a block with
// variables x and product variables X (X_ij standing for x_i x_j) the lifted
// matrix [[X, x], [x', 1]] is positive semidefinite at every feasible point;
// at a relaxation point that violates this, each clearly negative eigenvalue
// of the lifted matrix (over chunks of at most 20 coordinates) gives the
// linear cut z'Mz >= 0 along its eigenvector, and every block also gets one
// pairwise-product cut. The cuts are rows of the relaxation model and
// entries of the atomic model's cut list (eigenvector cuts kind 2, put back
// by later passes; pairwise cuts kind 0, made afresh).
#pragma once

#include <vector>

struct RG;
struct ZQmodel;

// The semidefinite cuts of every block of the atomic model's term list at
// the point: 0, 2001, or the first error of an eigen-decomposition or of a
// row append. Nothing is done without blocks.
int AddSDPCut(ZQmodel *cmodel, ZQmodel *amodel, const double *tgc_pt);
// The eigenvector cuts of one chunk (c ascending local indexes of block k);
// the scratch holds (c + 1)^2, (c + 1)^2 and c + 1 doubles.
int AddSDPCut_block(ZQmodel *cmodel, ZQmodel *amodel, int k, int c, const int *chunk, double *M,
                    double *Z, double *W, const double *tgc_pt);
// The pairwise-product cut of block k over its s selected local indexes.
int addOffDiagnolTermCut(ZQmodel *cmodel, ZQmodel *amodel, int k, int s, const int *selected,
                         const double *tgc_pt);
// Appends one row sum coef[i] * x[vars[i]] (sense) rhs to the relaxation
// model: repeated variables merged, coefficients of magnitude up to the
// machine epsilon dropped. 0, 2001 or the error of the row append.
int addConstraint_SDPCUT(ZQmodel *cmodel, int n, char sense, const double *coef, const int *vars,
                         double rhs);
// The chunks of a block of more than 20 selected coordinates: random chunks
// of 15 (by a permutation from rg, the identity without one) while more than
// 20 remain, then the rest filled up to 15 round robin from the full chunks
// (position 0 of each, then position 1, ...); every chunk ascending.
std::vector<std::vector<int>> sdp_random_chunks(RG *rg, const std::vector<int> &selected);
// A pending eigenvector cut (kind 2) appended again over its block's
// variables; *row its row, or -1 when its block is gone.
struct CutEntry;
int put_back_sdp_cut(ZQmodel *cmodel, ZQmodel *amodel, const CutEntry &e, int *row);
