// Block structure of a search's working model: its independent parts (sets
// of columns and rows that share no nonzero with the rest), the linking
// columns whose removal splits it into such parts, and branching priorities
// by part. The fast enumeration and the block searches solve block by block
// from the parts; the linking-column heuristic and enumeration read the
// linking columns the search record keeps.
#pragma once

struct bnbdata;

// Independent parts under the column bounds lb/ub. blk (n + m + blocks
// ints) receives each column's block (1-based; -1 left out), each row's
// block (-1 none) and, at n + m + k - 1, the rows of block k. work holds at
// least 2m ints (rows of the last block in breadth-first order, then row
// marks). A column is left out when lb = ub or colskip < 0 for it; a row
// when it is free or rowskip is nonzero for it (both lists may be null).
// The number of blocks; 0 when lwork < 2m or the model has nonlinear rows.
int bnb_find_indep_parts(bnbdata *b, int *blk, int *work, int lwork, const double *lb,
                         const double *ub, int unused, const int *rowskip, const int *colskip);
// The same over the search's own bounds, an integer column counting as
// fixed when its integer bounds are equal; no skip lists.
int bnb_find_indep_parts_tree(bnbdata *b, int *blk, int *work, int lwork);

// Branching priorities by part for a model of few continuous columns: prio
// (n ints) gets each non-fixed integer column's block, 0 for the others;
// colmark (n ints) -1 for the non-fixed continuous columns, 0 else. 1 when
// priorities were written, 0 when the model does not split into 2 to 9 (or
// few enough) parts.
int bnb_find_bloks_priority(bnbdata *b, int *prio, int *colmark);

// Linking columns of the search's model: dense binaries whose removal
// (with their variable-bound rows) splits the model, else dense columns of
// any type. Stores link_cols, nlink, link_flags and link_split_easy in the
// record; returns nlink (0 none, also on allocation failure).
int bnb_find_linking_columns_solve(bnbdata *b);
