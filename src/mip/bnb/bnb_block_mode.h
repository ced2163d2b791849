// Block mode of the search: when the fast enumeration solver leaves two or
// more independent integer blocks open, the tree search takes them one at
// a time. Each block has its own tree (root and heap), its own incumbent
// part and bound; a candidate point is filed block by block and the whole
// point is assembled from the blocks' parts.
//
// The blocks are searched in their order: block t's tree is searched to its
// end while the blocks before it are fixed at their incumbent parts and the
// blocks after it stay relaxed. Node bounds stay in the terms of the whole
// model (the relaxation's objective), so every test against the search's
// own cutoff keeps its meaning; a node is also fathomed when its part of
// the objective reaches the current block's incumbent part, and a node
// whose block part is integral is done (its part is filed). The search's
// global bound therefore rises from the current tree's open nodes only
// while the block has no part (bnb_block_bound_cap). A block whose
// tree ends without a part of its own shows that nothing better than the
// search's incumbent remains, and the search ends.
#pragma once

struct bnbdata;

// Puts the search into block mode from the fast enumeration solver's block
// map: col_block[j] is the 1-based block of column j (values <= 0: solved or
// in no block), block_has_int[p] (p = 1..nblocks) whether block p holds an
// integer column. Nothing changes unless at least two open blocks hold
// integer columns and every free integer column lies in one of them.
// Returns 0 or 2001 (the search then stays out of block mode).
int bnb_block_mode_setup(bnbdata *b, const int *col_block, const unsigned char *block_has_int,
                         int nblocks);
// Hands the blocks' state to the block-by-block sub-MIP solves (bnb->blocks):
// each block's columns, whether it has a part (with its objective) or is
// searched to its end, and the assembled point. A block the sub-MIP solves
// proved finished stays finished.
void bnb_block_mode_share(bnbdata *b);
// Frees the block-mode arrays and leaves block mode (ntrees 0).
void bnb_block_mode_release(bnbdata *b);
// True while a block is being searched.
bool bnb_block_mode_active(const bnbdata *b);

// The most a new global bound (minimisation sense) may be while a block is
// searched: bound itself, or the bound in force once the current block has
// a part. The current tree's open nodes then hold only the block parts not
// yet ruled out: the nodes that filed a part or reached the block's cutoff
// are closed, yet the points that keep the block's part with the later
// blocks free, which may be the best ones left, lie in none of the open
// nodes, and only the bound in force when the part came bounds them.
double bnb_block_bound_cap(const bnbdata *b, double bound);

// Start of the tree search (the trees' roots exist): the parts of a point
// outside the blocks and of an incumbent found before are filed (the point
// they assemble is installed when it beats that incumbent), block 0 becomes
// current. Returns 0 or the status of that incumbent update.
int bnb_block_mode_begin(bnbdata *b);

// Node step at an optimal relaxation point x of the current block's node:
// 1 when the node is done for the block (its block part reaches the block's
// cutoff, or is integral and has been filed), else 0. *err receives the
// status of an incumbent update.
int bnb_block_node_done(bnbdata *b, const double *x, int *err);

// Keeps the first n entries of cols that are columns of the current block
// (in order); returns their count. Outside block mode returns n.
int bnb_block_keep_current(const bnbdata *b, int *cols, int n);

// Called when the current tree holds no open node: the block is finished,
// its integer columns are fixed at its part and the next block's tree
// becomes current. Returns 0 or an error code; a finished search (every
// block done, or a block without a part) leaves the tree empty.
int bnb_block_next_tree(bnbdata *b);

// Offers the part of x outside every tree (the columns of blocks without
// integer columns and of no block): it is kept when it is the first or its
// objective is better than the kept one (then true). x must satisfy the
// rows.
bool bnb_block_rest_offer(bnbdata *b, const double *x);

// True when block t's integer columns are not integral at x (the
// integrality test of the block check).
bool bnb_block_part_fractional(const bnbdata *b, int t, const double *x);
