// Interim search data of the branch-and-bound driver.
//
// The search record embeds the working copy of the model, the integer data,
// the node pools and heap of the MIP working-data and search-tree folders.
// Until their builders and tree operations are in place, the driver keeps
// the little it needs for a plain branch and bound here: the integer column
// list with 32-bit bounds, and a node store in which each node holds one
// integer bound change against its parent. The working model is moved
// between nodes by undoing and applying the changes on the two paths to the
// common ancestor, and every pending change goes to the model in one
// lower-bound and one upper-bound call. Switching to the shared tree is a
// change confined to bnb_interim_tree.cpp and bnb_interim_data.cpp.
#pragma once

// One node of the interim tree.
struct bnb_inode {
  int parent;     // parent node, -1 for the root
  int depth;      // root 0
  double bound;   // objective bound, minimisation sense
  double estimate;// bound plus the pseudo-cost estimate of the branch
  int kind;       // 0 root, 1 lower bound raised, 2 upper bound lowered
  int k;          // integer position of the branched column, -1 none
  int value;      // new integer bound
  int old;        // integer bound the change replaced
  float dist;     // distance of the branched value to the new bound
  int nfrac;      // fractional columns of the parent's relaxation
  int flags;      // 0x01 in the dive list, 0x02 in the heap, 0x04 benign
  int heappos;    // position in the heap, -1 outside
};

struct bnb_interim {
  // Integer columns
  int nint;           // integer columns, binaries first
  int nbin;           // binaries
  int *int_cols;      // [nint] position -> column
  int *col_int;       // [ncols] column -> position, -1 continuous
  int *ilb;           // [nint] integer lower bounds of the working model
  int *iub;           // [nint] integer upper bounds
  int *ilb0;          // [nint] integer bounds at the root
  int *iub0;          // [nint]
  float *pc_dn;       // [nint] down pseudo-costs (objective change per unit)
  float *pc_up;       // [nint] up pseudo-costs
  int *pc_ndn;        // [nint] down observations
  int *pc_nup;        // [nint] up observations
  // Node store
  bnb_inode *nodes;   // [cap] nodes
  int cap;            // room
  int used;           // slots handed out
  int *free_list;     // [cap] free slots
  int nfree;          // their count
  // Heap of open nodes (indexes), ordered by the comparator of the rule
  int *heap;          // [cap]
  int nheap;          // nodes in the heap
  int rule;           // 1 depth-first, 2 largest bound, 3/4 smallest bound, 5/6 best estimate, 7 worst estimate
  // Pending bound pushes
  int *push_cols;     // [push_cap] columns of one push
  double *push_vals;  // [push_cap] values of one push
  int push_cap;       // room of push_cols and push_vals
  int *path;          // [cap] path buffer of a move
  int *live;          // [cap] live children per node
  // Search-wide marks
  int stop_flag;      // set once a poll asked to stop; every later poll answers -1
  int offered;        // integer-feasible points offered to the incumbent update
};
