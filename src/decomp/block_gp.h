// Block structures of a model for the block-structure entry, the display of
// blocks and branch and price: the multilevel graph-partitioning finder and
// the two loaders that derive column blocks from row blocks (row names of
// the form BNP_<block>_..., or the row blocks already loaded).
#pragma once

struct ZQmodel;

// Finds about *nblocks blocks (at least 1) by multilevel graph partitioning
// and loads them with a declared count of the next power of two plus one;
// *nblocks receives the number of non-empty blocks. 0 or an error code; on
// an error the model's block structure is left as it was.
int ZQI_findBlockGP(ZQmodel *model, int *nblocks);

// Row blocks from the row names; *nblocks gets the largest block number.
int ZQfindBlockConsName(ZQmodel *model, int *nblocks);
// Row blocks from the loaded structure; *nblocks gets the largest.
int ZQfindBlockRowArray(ZQmodel *model, int *nblocks);
// Drops blocks without rows (their columns become linking) and numbers the
// rest 1..k; *kept gets k. 2009 when the model has no readable structure.
int decomp_compact_blocks(ZQmodel *model, int *kept);
