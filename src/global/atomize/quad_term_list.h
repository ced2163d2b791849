// The quadratic term list of an atomized relaxation model: every product
// x*y (or square x*x) that a quadratic row keeps gets a product variable w
// defined by an equality row, and is recorded here once per pair. After
// the atomization the variables linked by products are grouped into
// independent blocks, each with the table of all pairwise products of its
// variables (missing ones completed with new product variables and rows),
// and the random generator of the semidefinite cuts is created.
#pragma once

#include <vector>

#include "instruct/instruct.h"

struct RG;

struct QuadTermBlock {
  int size = 0;             // s, variables of the block
  int length = 0;           // s + s(s + 1)/2
  std::vector<int> slots;   // [length] variables, then the products (see slot index below)
};

struct QuadTermList {
  int nblocks = 0;               // blocks, 0 until the blocks are built
  int capacity = 0;              // (n + n^2)/2 pairs for the n variables at creation
  int nterms = 0;                // recorded terms
  std::vector<int> first;        // [capacity] per term, the variable x
  std::vector<int> second;       // [capacity] per term, the variable y
  std::vector<int> product;      // [capacity] per term, w defined as x*y
  std::vector<int> pair_map;     // [capacity] per pair key, the term recorded for it, or -1
  RG *generator = nullptr;       // random generator of the semidefinite cuts, owned
  std::vector<QuadTermBlock> blocks;
};

// Slot of the product of the variables at positions l <= h of a block of size s.
inline int quad_block_slot(int s, int l, int h) { return s + h * (h + 1) / 2 + l; }
// Key of the pair {x, y}: its place in the packed lower triangle, the
// larger index first, so that x*y and y*x share one key.
inline long quad_pair_key(int x, int y) {
  const long a = x > y ? x : y, b = x > y ? y : x;
  return a * (a + 1) / 2 + b;
}

// Creates the store's list when it has none, sized for the current variables.
int quad_terms_ensure(Instruction &st);
// Records the term (x, y, w) unless its pair already has one.
void quad_terms_offer(Instruction &st, int x, int y, int w);

// Labels the connected blocks of the symmetric pattern of t pairs over n
// indexes: label[i] is the block of index i (blocks numbered by their
// smallest index), -1 for an index in no pair; copy (may be null) gets the
// same labels.
int matrixblock_triplet_symm(int n, int t, const int *first, const int *second, int *nblocks,
                             int *label, int *copy);

// Builds the blocks of the model's term list, completes their product
// tables and creates the generator. 0 at once without terms.
int initializeSDPcut(ZQmodel *model);
