// The fast enumeration solver: run once at the root before any relaxation,
// it tries to settle the working model without a tree, as one piece (value
// knapsack, else state-space search) or block by block when the model falls
// apart into independent blocks (each by a mini MIP, a value knapsack, the
// state-space search or the simple enumerator). Solved blocks are fixed at
// their solution; a complete solution goes to the incumbent update.
#pragma once

struct bnbdata;

// Outcome of bnb_zqlvdp besides its result.
struct fast_enum_outcome {
  int not_solved = 1;  // 0: settled (optimal point handed over, or infeasible); 3: data unreadable
  int nfixed_int = 0;  // integer columns fixed at a block solution
  int nblocks = 0;     // independent blocks found (0 or 1: solved as one piece)
  int nblk_open = 0;   // blocks left to the tree search (0 when fewer than two)
};

// Runs the solver on the search's working model with time limit timlim
// (seconds on the search's clock, -1 none). Result 0, 2001 (memory or
// unreadable data), 2017 or 2023 (a solver was stopped; blocks solved so
// far stay fixed). out->not_solved is written on every return.
int bnb_zqlvdp(bnbdata *b, fast_enum_outcome *out, double timlim);

// Costs, right-hand sides and bounds of the working model: lb/ub the
// tighter of the model's and the search's bounds; columns with lb = ub != 0
// leave the right-hand sides. 1, or 0 when the model data cannot be read.
int load_lb_ub_rhs(bnbdata *b, double *rhs, double *lb, double *ub, double *cost);
// The same for given bounds lb/ub (only read).
int load_lb_ub_rhs2(bnbdata *b, double *rhs, const double *lb, const double *ub, double *cost);
