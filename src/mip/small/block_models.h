// Cutting a block with its linking columns out of a model, and gluing
// block models together: appending rows of one model to another of
// the same columns, appending a whole block model to a joint model, and the
// equality rows that tie consecutive block copies of linking columns
// together. Names are formatted with bounded writes into the caller's
// buffer; a name that does not fit is refused.
#pragma once

#include <cstddef>

struct ZQmodel;

// Appends the count rows of source listed in rows to target (both of the
// same column count, else 2049). mode 2: only equality rows, each as its
// greater-or-equal half (an L row with coefficients and right-hand side
// negated) named "<name>_E"; any other mode: every row with its own type,
// an equality as its less-or-equal half, with its given name. names (by
// listed row) may be null: rows go unnamed. namebuf (namebuf_len chars)
// holds the formatted names. 0, 2010 (missing model), 2001, 2025 (a name
// longer than the buffer) or the loader's error; the first error stops.
int ZQIappendRows(ZQmodel *target, ZQmodel *source, const int *rows, int count, char **names,
                  int mode, char *namebuf, size_t namebuf_len);

// Appends the block model to the joint model: its columns after the
// joint's columns, its rows after the joint's rows (loaded whole into an
// empty joint model). 0, 2010 or the loader's error.
int ZQIappendBlockModel(ZQmodel *joint, ZQmodel *block);

// The joint model holds the K block models blocks[0..K-1] one after
// another, each beginning with its copies of the linking columns (the
// columns its map marks negative). Adds, for each consecutive pair and
// each linking copy t, the row copy_t(c) - copy_t(c+1) = 0 named "L%07d"
// (numbered from 0), and gives the copies of every block but the first a
// cost of 0. 0, 2010, 2015 (rows or entries not as counted) or the
// loader's error.
int ZQIappendLinkingConstraints(ZQmodel *joint, ZQmodel **blocks, int K);

// Block b (0 .. nblocks-1) of whole's block structure into the empty model
// sub, the linking columns first and then the block's columns (mode 1; mode
// 0 drops the linking copies again), each column with its entries in the
// block's rows, names, costs, bounds, types, start values and priorities.
// sub's block map leads back to whole (~j for a linking copy). 0, 2010,
// 2009 (no block structure, nonlinear parts, no row or column names, or
// linking rows), 2025 (block or mode out of range), 2015 (counts not as
// the structure says), 2001 or the loader's error.
int ZQIgetOrderedSubmodel(ZQmodel *whole, ZQmodel *sub, int b, int mode);

// The progress, MIP and log callbacks of model from on block model k.
void share_block_callbacks(const ZQmodel *from, ZQmodel *k);

// Solves block model k as it stands: its block map (the way back into the
// model it was cut from) is no structure of its own during the solve.
// The solve's error; *status its status.
int solve_block_alone(ZQmodel *k, int *status);

// Dual decomposition (decomposition type 3): the model's blocks with their
// own copies of the linking columns solved as one joint model, without and
// then with the rows tying the copies together; the two results go to the
// log only and the model receives no solution. 0, or the error of the block
// finder or of building a block model. The second argument is not read.
int solve_mip_dual_decompose(ZQmodel *model, int unused);
