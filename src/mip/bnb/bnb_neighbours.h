// Interim working records of the branch-and-bound search.
//
// The search record embeds the working copy of the model, the integer data,
// the link list, the node heap and pools and the relaxation snapshot. Those
// records belong to the MIP working-data and search-tree folders; until their
// headers land, the driver carries these small records of its own with the
// fields it reads, under names of their own so that the switch to the full
// records stays a change of types in bnbdata.h and of the few accessors here.
#pragma once

#include <cstdint>

// Working copy of the model's linear data as the search loaded it.
struct bnb_lpdata {
  // Dimensions and objective
  int ncols;             // column count
  int nrows;             // row count (the model's own rows, no cuts)
  int nnz;               // matrix nonzeros at load
  double sense;          // +1 minimise, -1 maximise
  int isense;            // the same as an int
  double objconst;       // objective constant
  int nonlinear;         // 1 when the model has quadratic, conic or general nonlinear parts
  double tol;            // coefficient tolerance (zero_tol of the search)
  // Data as loaded (restored into the model at unload)
  double *lb0;           // [ncols] lower bounds at load
  double *ub0;           // [ncols] upper bounds at load
  double *rhs0;          // [nrows] right-hand sides at load
  char *ctype0;          // [nrows] row types at load ('L', 'G', 'E', 'N')
  double *cost;          // [ncols] objective coefficients
  // Row-wise matrix (built at load, freed before the root solve, rebuilt after)
  int *rbeg;             // [nrows + 1] row starts
  int *rcol;             // [nnz] column of each entry
  double *rval;          // [nnz] coefficient of each entry
  // Per row and per column
  int *rowtype;          // [nrows] 0 equality, 1 less-or-equal, -1 greater-or-equal, -2 free
  int *rowflag;          // [nrows] row flags (0x100/0x80 slack-linked orientation, 0x40000 slack row)
  int *colflag;          // [ncols] column flags (0x80 slack column)
  int *collen;           // [ncols] nonzeros per column
  int *down_locks;       // [2 ncols] one block: down locks then up locks
  int *up_locks;         // second half of down_locks
};

// Integer data of the search.
struct bnb_ipdata {
  int nint;              // integer columns (binaries first)
  int nbin;              // binary columns
  int ngen;              // general-integer columns
  int nint_dropped;      // integer columns dropped from the list by compression
  int *int_cols;         // [nint] integer index -> column
  int *col_int;          // [ncols] column -> integer index, -1 for a continuous column
  int *ilb;              // [nint] integer lower bounds (-2147483646 and below: -inf)
  int *iub;              // [nint] integer upper bounds (2147483645 and above: +inf)
  int *frac_cols;        // [nint] fractional candidates of the last point examined
  int nfrac;             // their count
  float *pc_down;        // [nint] down pseudo-costs (objective change per unit)
  float *pc_up;          // [nint] up pseudo-costs
  int *pc_ndown;         // [nint] down observations
  int *pc_nup;           // [nint] up observations
};

// Semi-continuous and variable-bound links (none are built by plain search).
struct bnb_sclist {
  int count;             // links stored
  int capacity;          // room
  int *entries;          // link entries, null while none
};

// Relaxation snapshot: the last relaxation the search judged.
struct bnb_solution {
  double obj;            // objective in the model's sense
  double *x;             // [ncols] primal values
  double *slack;         // [nrows] row slacks
  double *dj;            // [ncols] reduced costs
  double *y;             // [nrows] row duals
  double pinf;           // primal infeasibility
  double dinf;           // dual infeasibility
  double dual_obj;       // dual objective
  int dual_obj_flag;     // 1 when the dual objective may not be used
  int ncols, nrows;      // sizes of the arrays
};

// Node heap of the single tree (indexes into the node pool).
struct bnb_heap {
  int count;             // nodes in the heap
  int capacity;          // room
  int *nodes;            // [capacity] binary heap ordered by the comparator
  int ndelay;            // nodes in the delay pool (none in plain search)
};

// Tree nodes of the interim pool: a node holds one bound change against its
// parent; the working model is moved by undoing and applying the changes on
// the two paths to the common ancestor.
struct bnb_node {
  int parent;            // parent node, -1 for the root
  int depth;             // root 0
  double bound;          // objective bound in minimisation sense
  int mod_kind;          // 0 none (root), 1 lower bound raised, 2 upper bound lowered
  int mod_index;         // branched integer index, -1 none
  int mod_value;         // new integer bound
  int nfrac;             // fractional columns of the parent's relaxation
  int flags;             // 0x01 in the dive list, 0x02 in the heap, 0x04 benign, 0x08 dead
  int basis;             // basis slot, -1 none
  int nlive;             // live children (for fathoming)
  double estimate;       // best-estimate value (minimisation sense)
};

struct bnb_nodepool {
  bnb_node *nodes;       // [capacity] node array
  int capacity;          // room
  int nused;             // node slots ever handed out
  int *free_list;        // [capacity] free slots
  int nfree;             // their count
  double lastbound;      // reference bound of the comparators
};

// Basis pool: one full status vector per slot (columns then rows).
struct bnb_basicpool {
  int *status;           // [capacity * width] statuses
  int *uses;             // [capacity] use counts
  int width;             // ncols + nrows
  int capacity;          // slots
  int nused;             // slots handed out
  int *free_list;        // [capacity] free slots
  int nfree;             // their count
  int cur_slot;          // slot named as current, -1 none
};
