/* libtarvo64: block structures of a model (finder and file) and the
   decomposition types they use. */
#ifndef TARVO_DECOMP_H
#define TARVO_DECOMP_H

#include "base.h"

/* Decomposition types (ZQ_IPARAM_DECOMPOSITION_TYPE). */
#define ZQ_LINK_BLOCKS_FREE 0
#define ZQ_LINK_BLOCKS_SELF 1
#define ZQ_LINK_BLOCKS_NONE 2
#define ZQ_LINK_BLOCKS_COLS 3
#define ZQ_LINK_BLOCKS_ROWS 4
#define ZQ_LINK_BLOCKS_BOTH 5

ZQ_EXTERN_C_BEGIN

/* Finds a block structure with about nblock blocks of the given
   decomposition type and loads it into the model. */
ZQ_API int ZQfindBlockStructure(ZQmodel *model, int nblock, int type);
/* Writes the model's block structure as a block/time file. */
ZQ_API int ZQwriteBlockStructure(ZQmodel *model, const char *path);
/* Reads a block/time file into the model's block structure. */
ZQ_API int ZQreadBlockStructure(ZQmodel *model, const char *path);
/* Finds a block structure by the method of ZQ_IPARAM_BNP_FIND_BLK (*nblocks
   wanted, 4 when nblocks is null), drops blocks without rows and returns the
   number of blocks kept and the columns and rows block by block, linking
   ones first (order: position to index; pos: index to position). */
ZQ_API int ZQdisplayBlockStructure(ZQmodel *model, int *nblocks, int *colorder, int *roworder,
                                   int *colpos, int *rowpos);

ZQ_EXTERN_C_END

#endif /* TARVO_DECOMP_H */
