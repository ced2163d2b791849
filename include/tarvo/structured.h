/* libtarvo64: quadratic, conic, set and indicator data, start points, bases,
   objective pool and model copies. */
#ifndef TARVO_STRUCTURED_H
#define TARVO_STRUCTURED_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Loading structured data. */
ZQ_API int ZQloadQCData(ZQmodel *model, int nnz, const int *rows, const int *cols1,
                        const int *cols2, const double *coef);
ZQ_API int ZQloadConeData(ZQmodel *model, int ncones, const char *types, const double *alpha,
                          const int *beg, const int *cols);
ZQ_API int ZQloadPOSDData(ZQmodel *model, int nblocks, const int *dims, const int *beg,
                          const int *rowpos, const int *colpos, const int *vars);
ZQ_API int ZQloadSETSData(ZQmodel *model, int nsets, const char *types, const int *card,
                          const int *beg, const int *cols);
ZQ_API int ZQloadALLDIFFData(ZQmodel *model, int ngroups, const int *sizes, const int *lower,
                             const int *upper, const int *beg, const int *cols);
ZQ_API int ZQloadIndData(ZQmodel *model, int nind, const int *rows, const int *cols,
                         const int *vals);
ZQ_API int ZQfreeIndData(ZQmodel *model);
ZQ_API int ZQdeleteIndConstraints(ZQmodel *model, int nrows, const int *rows);

/* Model copies. */
ZQ_API int ZQsetSETSStatei(ZQmodel *model, int set, int state);

ZQ_EXTERN_C_END

#endif /* TARVO_STRUCTURED_H */
