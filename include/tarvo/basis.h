/* libtarvo64: basis services, tableau solves, sensitivity ranges and extreme rays. */
#ifndef TARVO_BASIS_H
#define TARVO_BASIS_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Basis exchanges on the final basis of a solved model. Variables are the
   columns 0..n-1 and the slacks n..n+m-1; `code` is the nonbasic status the
   leaving variable takes (-1 lower, -2 upper, -3 free, -4 fixed). */
ZQ_API int ZQdoPivotij(ZQmodel *model, int enter, int leave, int code);
/* Brings the slacks of the listed rows into the basis. */
ZQ_API int ZQdoPivotIn(ZQmodel *model, int *rows, int count);
/* Takes the listed columns out of the basis. */
ZQ_API int ZQdoPivotOut(ZQmodel *model, int *cols, int count);
/* Sparse solves with the basis B (FTRAN: input by row, output by basis
   position) and its transpose (BTRAN: input by basis position, output by
   row); the output arrays hold m entries. */
ZQ_API int ZQdoFTRAN(ZQmodel *model, int nin, int *inidx, double *inval, int *nout, int *outidx,
                     double *outval);
ZQ_API int ZQdoBTRAN(ZQmodel *model, int nin, int *inidx, double *inval, int *nout, int *outidx,
                     double *outval);

/* Sensitivity ranges of an optimal basic solution: allowable decrease and
   increase per row right-hand side, objective coefficient and column bound
   (1e30 unlimited). */
ZQ_API int ZQgetConstraintRanges(ZQmodel *model, double *dec, double *inc);
ZQ_API int ZQgetObjectiveRanges(ZQmodel *model, double *dec, double *inc);
ZQ_API int ZQgetBoundRanges(ZQmodel *model, double *dec, double *inc);

/* Extreme ray of an unbounded linear model: the entering variable (a column
   j, or -1-i for the slack of row i), the column part and the row part. */
ZQ_API int ZQgetExtremeRay(ZQmodel *model, int *enter, double *colray, double *rowray);

/* Ranges of a quadratic or nonlinear model from the linear model at its
   solution: `status` (may be null) receives the status of the re-solve;
   each decrease/increase pair may be null and the pairs given are filled
   (rows, objective coefficients, column bounds). */
ZQ_API int ZQgetNLPRanges(ZQmodel *model, int *status, double *rdec, double *rinc, double *odec,
                          double *oinc, double *bdec, double *binc);

ZQ_EXTERN_C_END

#endif /* TARVO_BASIS_H */
