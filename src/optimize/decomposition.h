// Internal services of the block-structure family: the finder and its
// helpers (row-wise copy, connected components, k-way hypergraph partition),
// the extraction of one block as a model of its own, and the block-decomposed
// solve with its merges. Other folders include only this header.
#pragma once

#include <vector>

#include "model/model.h"

struct RG;

// Row-wise copy of a column-wise matrix: rowstart gets m + 1 entries, the
// entries of a row follow increasing column index. collen may be null (then
// column j ends at colstart[j + 1]); values and rowvalues may be null.
// Returns false when the work array cannot be had.
bool makeAt(int m, int n, int nnz, const int *colstart, const int *collen, const int *rowidx,
            const double *values, int *rowstart, int *colidx, double *rowvalues);

// Connected components of the bipartite row/column graph: labels 0, 1, ...
// by component, -1 for rows and columns without nonzeros.
int ZQIspanForest(int m, int n, const int *colstart, const int *rowidx, const int *rowstart,
                  const int *colidx, int *rowlabel, int *collabel, int *ncomp);

// One hypergraph of the partitioner: cells on one side of the matrix, edges
// on the other, both sides listed in one pin table.
struct blk_hypergraph {
  int ncells;                 // number of cells
  int nedges;                 // number of edges
  int npins;                  // number of pins (nonzeros)
  const int *edge_start;      // [nedges + 1] start of each edge's pin list
  const int *edge_pin;        // [npins] cell of each pin, by edge
  const int *cell_start;      // [ncells + 1] start of each cell's edge list
  const int *cell_edge;       // [npins] edge of each entry, by cell
  int max_cell_degree;        // largest number of edges of one cell
};

// k-way partition of the cells with gain-driven passes (imbalance tolerance
// 0.1, at most 200 passes); part gets one entry per cell. 0, 2001 or 2015
// (more parts than cell weight allows).
int ZQIpartitaGraph(RG *rg, const blk_hypergraph &hg, int k, int *part);

// The finder itself (parameter ZQ_IPARAM_FIND_BLOCK at 0).
int ZQI_findBlockStructureOld(ZQmodel *model, int nblock, int type);

// Loads block b of the whole model into the empty model (mode 1 adds the
// columns of block 0). The sub-model's BlockInfo maps its rows and columns
// to the whole model (bitwise complement for block-0 elements).
int ZQIgetSubmodel(ZQmodel *whole, ZQmodel *sub, int b, int mode);

// Rows and columns of the whole model that a block model takes, in the
// block model's order.
struct blk_selection {
  std::vector<int> rows;     // whole-model rows
  std::vector<int> cols;     // whole-model columns
  std::vector<int> rowpos;   // [whole rows] position in the block model, -1 none
};

// Loads the selection into the empty model sub: the columns' costs, bounds
// and entries in the taken rows, the rows' types and right-hand sides,
// then column types, start values, priorities and names where whole has
// them. 0 or the loader's error (std::bad_alloc passes through).
int ZQIloadBlockSelection(ZQmodel *whole, ZQmodel *sub, const blk_selection &s);
// The same for an instruction-list model (src/mip/small/nlp_submodel.cpp):
// the full-size form keeps every row and column (those outside the block
// read as 0; their map entries are -2147483647), the compact form
// (ZQIgetSubNLPmodel2) only the block's. 0, 2010, 2009 (no block arrays),
// 2025 (block or mode out of range, full-size form), 2033 (no instruction
// list), 2001 or the loader's error.
int ZQIgetSubNLPmodel(ZQmodel *whole, ZQmodel *sub, int b, int mode);
int ZQIgetSubNLPmodel2(ZQmodel *whole, ZQmodel *sub, int b, int mode);

// The block-decomposed solve: entry (done = 1 when the model is solved),
// driver, and the merge of one block model's continuous and global
// solutions into the whole model.
int zqi_solvelp_decomp(ZQmodel *model, int method, int *done);
int solve_lp_decompose(ZQmodel *model, int method, int type);

// Blocks 1 .. B-1 of the model's structure in the order the parallel form
// starts them: by ascending weight trunc(sqrt(rows x cols) + 1), ties by index.
std::vector<int> blk_solve_order(const ZQmodel *whole, int B);

// Per-block record the consolidation reads back.
struct blk_slot {
  int filled;            // 1 once the block's solution was merged
  int primal_status;     // primal status of the block's solution
  double sim_iter;       // simplex iterations of the block
  double bar_iter;       // barrier iterations of the block
  double nlp_iter;       // nonlinear iterations of the block
  int nfact_ok, nfact_stb, nfact;  // factorisation counters of the block
};

// Primal status of the whole model from the block slots 1 .. nblocks-1: the
// worst block's (infeasible or unbounded over unknown or no solution, over
// feasible, over optimal; the first block of that rank).
int blk_consolidated_status(const blk_slot *slots, int nblocks);

int zqi_block_copy_sol(ZQmodel *whole, int b, int level, ZQmodel *block, blk_slot *slots);
int zqi_block_copy_gopsol(ZQmodel *whole, int b, int level, ZQmodel *block, blk_slot *slots);
// The MIP solution of a block (for the MIP decomposition): the whole model's
// status stays FEASIBLE once it is, objectives and counters add up, the
// infeasibilities and gaps keep their maximum.
int zqi_block_copy_mipsol(ZQmodel *whole, int b, int level, ZQmodel *block, blk_slot *slots);

// Writes one formatted message to the model's log callback (not the model
// log), when a callback is installed.
void blk_log(ZQmodel *model, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
