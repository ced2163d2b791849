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

/* Branch and price for block-structured MILPs: finds the blocks by the
   method of ZQ_IPARAM_BNP_FIND_BLK (block_file for method 3), bounds every
   node by column generation over the blocks and searches in the order of
   ZQ_IPARAM_BNP_LEVEL; the result goes to the model's MIP solution. */
ZQ_API int ZQsolveMipBnp(ZQmodel *model, int nblocks, const char *block_file, int *status);
/* Sifting solve of an LP in an MPS file too large to load: the empty model
   receives the rows and the sub-LPs; the solution goes to a binary file.
   set_size 0 chooses the column-set sizes; error_line gets the line count
   before a format error of the file, else -1. */
ZQ_API int ZQsolveFileLP(ZQmodel *model, const char *mps_file, const char *sol_file, int set_size,
                         int kept_per_set, int spare, int *status, int *n_rows, long long *n_cols,
                         long long *error_line);
/* Reads the header, the primal values of columns first_col..last_col and
   every row dual of a sifting solution file. */
ZQ_API int ZQreadSolutionFileLP(const char *sol_file, int spare, long long first_col,
                                long long last_col, int *status, double *objective, int *n_rows,
                                long long *n_cols, int *n_cols_sub, int *n_passes,
                                double *seconds, double *primal, double *dual);

ZQ_EXTERN_C_END

#endif /* TARVO_DECOMP_H */
