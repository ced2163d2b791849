// Minimum-degree ordering and sparse L D L' (Cholesky) factorisation of a
// symmetric matrix in a SparseFactor, with its solves, the definiteness
// status used by the samplers, and the normal-equation helpers.
#pragma once

#include "linalg/containers.h"

struct lmat;
struct ZQmodel;

// Definiteness status of a factorised symmetric matrix.
enum { LINALG_INDEFINITE = 1, LINALG_POSDEF = 2, LINALG_POSSEMIDEF = 4 };

int setup_factor_Q(ZQmodel *model, SparseFactor *f, lmat *A, int n, int *status);
int ZQI_MinimumDegreeHeuristic(SparseFactor *f);
int ZQI_FindStructureAAT(const SparseMatrix *A, const SparseMatrix *At, SparseFactor *f);
int SparseFactor_CholeskyFactor(SparseFactor *f, int *negative, int *ntiny, double tol);
int SparseFactor_FSolve(const SparseFactor *f, double *y, const double *b);
int SparseFactor_BSolve(const SparseFactor *f, double *x, const double *y);
int SolveLinearSystem(SparseFactor *f, double *x, const double *b);
int SparseFactor_FSolve3(SparseFactor *f, double *y, const double *b);
int SparseFactor_FSolve2(SparseFactor *f, double *y, const double *b);
int SparseFactor_BSolve2(SparseFactor *f, double *x, const double *b);
int ADATTimesDensearray(const SparseMatrix *A, const double *d, const double *x, double *y);
int ZQI_IterativeRefinement(const SparseMatrix *A, const double *d, SparseFactor *f, double *b,
                            double *x, double tol);
int PreconditionedConjugateGradient(const SparseMatrix *A, const double *d, SparseFactor *f,
                                    double *b, double *x, double tol);
