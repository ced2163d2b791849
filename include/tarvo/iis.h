/* Infeasible and unbounded set analysis: isolating an irreducible infeasible
 * set (rows, column bounds, integrality restrictions) or an irreducible
 * unbounded set (columns) of a model, writing them as report files, and the
 * lower-triangular row and column orders the row ranking can use. */
#ifndef TARVO_IIS_H
#define TARVO_IIS_H

#include "base.h"

/* Analysis level bits (ZQ_IPARAM_IIS_ANALYZE_LEVEL, ZQ_IPARAM_IUS_ANALYZE_LEVEL). */
#define ZQ_NECESSARY_ROWS 1
#define ZQ_NECESSARY_COLS 2
#define ZQ_SUFFICIENT_ROWS 4
#define ZQ_SUFFICIENT_COLS 8
#define ZQ_IIS_INTS 16
#define ZQ_IISRANK_LTF 32
#define ZQ_IISRANK_DECOMP 64
#define ZQ_IISRANK_NNZ 128
#define ZQ_IISLIMIT_MIS 256

/* Filter methods (ZQ_IPARAM_IIS_METHOD). */
#define ZQ_IIS_DEFAULT 0
#define ZQ_IIS_DEL_FILTER 1
#define ZQ_IIS_ADD_FILTER 2
#define ZQ_IIS_GBS_FILTER 3
#define ZQ_IIS_DFBS_FILTER 4
#define ZQ_IIS_FSC_FILTER 5
#define ZQ_IIS_ELS_FILTER 6

/* Infeasibility norms (ZQ_IPARAM_IIS_INFEAS_NORM). */
#define ZQ_IIS_NORM_FREE 0
#define ZQ_IIS_NORM_ONE_OBJ 1
#define ZQ_IIS_NORM_INF_OBJ 2
#define ZQ_IIS_NORM_ONE_ORG 3
#define ZQ_IIS_NORM_ONE_BND 4

ZQ_EXTERN_C_BEGIN

/* Isolates an IIS of a model found infeasible; level < 1 takes the model's
 * ZQ_IPARAM_IIS_ANALYZE_LEVEL. The result stays on the model (ZQgetIIS). */
ZQ_API int ZQfindIIS(ZQmodel *model, int level);
/* Isolates an IUS of a model found unbounded (ZQgetIUS). */
ZQ_API int ZQfindIUS(ZQmodel *model, int level);
/* Writes the IIS or IUS of the model as a report file. */
ZQ_API int ZQwriteIIS(ZQmodel *model, const char *path);
ZQ_API int ZQwriteIUS(ZQmodel *model, const char *path);
/* Writes the IIS as a reduced copy of the model in the library's text form:
 * the rows of the set and the columns they or the set's bounds touch. */
ZQ_API int ZQwriteIIS1(ZQmodel *model, const char *path);
/* Row and column orders towards lower-triangular form, and their application
 * (direction 1) and undoing (direction -1) on the model's linear data. */
ZQ_API int ZQfindLtf(ZQmodel *model, int *colorder, int *roworder, int *colpos, int *rowpos);
ZQ_API int ZQapplyLtf(ZQmodel *model, const int *colorder, const int *roworder,
                      const int *colpos, const int *rowpos, int direction);

ZQ_EXTERN_C_END

#endif
