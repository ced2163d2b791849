// The search tree's node records: the one change a node makes to the working
// model (`modification`), the fixed-size tree node (`Node`), the extra binary
// fixings that hang off a node (`binNode`) and the growable pool that holds
// both kinds of record (`NodePool`).
//
// Tree records link by int index, never by pointer: the pool arrays move when
// they grow, so callers keep indexes and fetch the record again after any call
// that can take a node or a bin-node entry. -1 means "no node" everywhere.
#pragma once

#include <cstdint>
#include <cstring>

struct ZQmodel;
struct bnbdata;

// ---------------------------------------------------------------------------
// Modification kinds (the kind byte of a modification).
enum : int8_t {
  MOD_NONE = 0,       // no change
  MOD_INT_UB = 1,     // integer upper bound of a column
  MOD_INT_LB = 2,     // integer lower bound of a column
  MOD_RHS = 3,        // right-hand side of a model row, where it tightens
  MOD_GUB = 5,        // every other member of a GUB row goes to its zero side
  MOD_SET = 6,        // child of a set branch: changes sit in the bin-node list
  MOD_ROWTYPE = 7,    // row type of a model row, or activation of a cut
  MOD_CONT_UB = 8,    // real upper bound of a continuous column (real words)
  MOD_CONT_LB = 9,    // real lower bound of a continuous column (real words)
  MOD_CUT_LE = 10,    // cut made less-or-equal with a new right-hand side
  MOD_CUT_GE = 11,    // cut made greater-or-equal
  MOD_CUT_EQ = 12,    // cut made an equality
  MOD_COEF_GE = 15,   // coefficient raised (real words)
  MOD_COEF_LE = 16,   // coefficient lowered (real words)
  MOD_KIND_COUNT = 17 // kinds 0..16 dispatch; anything else does nothing
};

// One change of the working model. The two value words hold ints for the
// integer kinds and reals for kinds 8, 9, 15 and 16 (use mod_getd / mod_setd
// for those). The words are 64 bits wide so that a continuous bound keeps
// its double value exactly: undoing a real bound change restores the model's
// bound bit for bit.
struct modification {
  // values
  int64_t old_value;  // value before the change (int, or double bits by kind)
  int64_t new_value;  // value after the change (int, or double bits by kind)
  // target
  int index;          // column (kinds 1, 2, 8, 9, 15, 16; kind 5 the member kept) or row
                      // (kinds 3, 7, 10-12; rows from the model's row count on are cuts);
                      // a kind-2 record that is only undone may hold ~j
  int extra;          // kind 5 the GUB row; kinds 15/16 the row (~row while owning the
                      // row's coefficient mark); kind 3 -1 for a tight undo; while the
                      // node waits in a heap: its heap position (>= 0 slot, ~k delay entry)
  int8_t kind;        // MOD_* code
};

inline double mod_getd(int64_t word) {
  double d;
  std::memcpy(&d, &word, sizeof d);
  return d;
}
inline int64_t mod_setd(double d) {
  int64_t w;
  std::memcpy(&w, &d, sizeof w);
  return w;
}
// The int value of an integer-kind word.
inline int mod_int(int64_t word) { return static_cast<int>(word); }

// ---------------------------------------------------------------------------
// Node state bits (`Node::flags`).
enum : uint8_t {
  NODE_IN_LIST = 0x01,   // waits in the dive or backtrack list
  NODE_IN_HEAP = 0x02,   // held by a heap or its delay pool
  NODE_BENIGN = 0x04,    // put back after a benign solve error
  NODE_SIDE = 0x20,      // side node: records a fixing, contra branch, set or cut son
  NODE_CHILD1 = 0x40,    // child1 link is live
  NODE_CHILD2 = 0x80,    // child2 link is live
};
// Further node marks (`Node::flags2`).
enum : int32_t {
  NODE2_SPLIT = 0x02,    // one of the two children of a plain split on an integer column
  NODE2_NO_SYMMETRY = 0x04,  // no symmetry is left below this node
  NODE2_SB_FIXED = 0x08,     // strong branching fixed columns for this node's subtree
  NODE2_COPIED = 0x10,       // came with a slave copy of the tree: its other subtrees may be
                             // another slave's, so it branches even with one live child here
};
// Relaxation outcome bits (`Node::lpflags`).
enum : uint8_t {
  NODE_LP_SOLVED = 0x01,
  NODE_LP_USABLE = 0x02,
  NODE_LP_FAILED = 0x04,
};

// One tree node. Held by value in the pool's array.
struct Node {
  // tree links
  int parent;           // parent index; -1 root; -2 detached seed node; next free node while free
  int child1;           // first child (valid while NODE_CHILD1), else -1
  int child2;           // second child (valid while NODE_CHILD2), else -1
  int depth;            // depth below the root (a node inserted above another shares its depth)
  // search figures
  double bound;         // objective bound, minimisation sense; -1e30 for a fresh root
  int16_t nfrac;  // fractional columns of the point the node comes from (<= 32767); 1 at a root
  float frac;           // branching distance of this child (0.5 for side and contra nodes)
  float estimate;       // estimated degradation (pseudo-cost times distance); 0 at a root
  // the node's own change
  modification mod;     // kind, words; mod.extra doubles as the heap position
  // state
  uint8_t flags;        // NODE_* bits
  int32_t flags2;       // NODE2_* marks; 0 when taken from the pool
  uint8_t lpflags;      // NODE_LP_* outcome of the node's own relaxation
  int basis;            // slot of the start basis in the basis pool, -1 none
  int binhead;          // first bin-node entry of the node's list, -1 none
};

// Live child links of a node (0, 1 or 2).
inline int node_live_children(const Node &n) {
  return ((n.flags & NODE_CHILD1) ? 1 : 0) + ((n.flags & NODE_CHILD2) ? 1 : 0);
}

// The only live child of a node, or -1 when it has none or two.
inline int node_only_child(const Node &n) {
  const bool c1 = (n.flags & NODE_CHILD1) != 0, c2 = (n.flags & NODE_CHILD2) != 0;
  if (c1 == c2) return -1;
  return c1 ? n.child1 : n.child2;
}

// One extra binary fixing (or row equality) of a node.
struct binNode {
  int code;  // j >= 0: fix binary j to 1; ~j: fix it to 0; ncols + i: row i becomes an equality
  int next;  // next entry of the same list (or of the free list), -1 ends
};

// The node pool of one tree search.
struct NodePool {
  // nodes
  int used;              // node slots handed out from the end (high-water mark)
  int capacity;          // Node records allocated
  Node *nodes;           // the records
  int free_head;         // first free node (linked through parent), -1 none
  // settings read by the comparators
  int branch_dir;        // branching direction at creation: 0 free, 1 up, 2 down, 3 incumbent
  const int *int_index;  // per column its integer position or -1 (shared, not owned)
  int nbin;              // binary columns of the model
  int free_count;        // nodes on the free list
  int print_level;       // growth is logged above 1
  int zeroed;  // records [0, zeroed) of both arrays cleared (the rest as they are reached)
  ZQmodel *model;        // model whose log receives growth messages
  double ref_bound;      // reference bound of the comparators (global bound at selection)
  // bin-node entries
  int bin_used;          // entries handed out from the end
  int bin_capacity;      // entries allocated
  int bin_free_count;    // entries on the free list
  int bin_free_head;     // first free entry (linked through next), -1 none
  binNode *bin_nodes;    // the entries
  // owner
  bnbdata *owner;        // back link to the search record (read by comparators)
};

// ---------------------------------------------------------------------------
// Pool life cycle. Results are 0 or 2001.
int node_create_NodePool(NodePool *pool, int capacity, int print_level, int branch_dir, int nbin,
                         ZQmodel *model);
int node_clear_NodePool(NodePool *pool);
int node_destroy_NodePool(NodePool *pool);
int node_resize_NodePool(NodePool *pool, int count);
int node_resize_binNodePool(NodePool *pool, int count);

// Taking and returning records. node_get_freeNode sets binhead -1 and flags2 0
// and leaves every other field to the caller (node_initialize).
int node_get_freeNode(NodePool *pool, int *out_index);
int node_get_freebinNode(NodePool *pool, int *out_index);
void node_free_Node(NodePool *pool, int node, int tag);
void node_free_binNode(NodePool *pool, int index);
// The record of an index; nullptr for -1 (or any negative index).
Node *node_get_pool_node(NodePool *pool, int index);

// Fills the tree part of a node: from the parent (parent >= 0) or as a root
// (parent -1). The modification, flags2 and binhead are left as they are.
void node_initialize(NodePool *pool, int node, int parent, int depth);

// Opposite bound change of `node` (kind 1 or 2) on the same integer column as a
// fresh unlinked side node of the given depth (bnbdata's integer bounds give the
// old value). 0 or 2001.
int node_make_contra_node(int node, bnbdata *bnb, int *out_index, int depth);
