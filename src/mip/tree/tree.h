// The search-tree family header: what the branch-and-bound driver and its
// neighbours call of the tree machinery. The records live in node.h, heap.h,
// basis_pool.h and solution.h; this header adds the tree's own state inside
// the search record (pending bound queues, pseudo-costs, the per-integer flag
// word) and declares the operations on `bnbdata`:
//  - applying and undoing node modifications, and the queued bound push;
//  - moving the working model between nodes and recording bound changes;
//  - tree surgery and fathoming, and the climb of node bounds;
//  - node comparators, branching-variable selection, child creation and the
//    branching step with strong branching and fixed-column trials;
//  - pseudo-costs and objective-step rounding.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/tree/basis_pool.h"
#include "mip/tree/heap.h"
#include "mip/tree/node.h"
#include "mip/tree/solution.h"

struct bnbdata;
struct cgraph;

// ---------------------------------------------------------------------------
// The per-integer-column flag word is ipdata::iflags (IPF_* bits of ipdata.h);
// the tree adds one bit of its own there.
constexpr int IPF_TREE_TIGHTENED = 0x40;  // a scan-back tightened a bound for good

// Integer bounds: infinite from these on.
constexpr int TREE_IINF_UP = 2147483645;
constexpr int TREE_IINF_LO = -2147483646;

// One queue of pending integer bound changes.
struct bound_queue {
  int *cols;      // listed columns
  int count;      // entries in cols
  uint8_t *mark;  // per integer position: 1 while listed
};

// Pseudo-cost history and trial counts, per integer position (the
// pseudo-costs themselves are ipdata::pc_up and ipdata::pc_dn).
struct pcost_data {
  // per integer position
  float *up_hist;        // pairs {older, newer} of up observations; newer < 0: none
  float *down_hist;      // pairs {older, newer} of down observations
  int *up_trials;        // strong-branching observations, up side
  int *down_trials;      // strong-branching observations, down side
  // per set-branch row (rows of the model)
  int *set_slot;         // per row: 1-based slot into the side arrays, 0 none
  float *set_side1;      // per slot: side-1 pseudo-cost
  float *set_side2;      // per slot: side-2 pseudo-cost
  uint8_t *set_flags;    // per slot: 0x1 side 1 observed, 0x2 side 2 observed
  int nset;              // slots in use
  int set_cap;           // slots allocated
};

// The tree's state inside the search record (bnbdata::tree).
struct bnb_tree_state {
  // pending integer bound changes
  bound_queue lower;     // queued lower-bound changes
  bound_queue upper;     // queued upper-bound changes
  int nfixed;            // integer positions with ilb == iub
  // optional current real bounds of continuous columns (may be null)
  double *cur_lb;        // [ncols] or null
  double *cur_ub;        // [ncols] or null
  // pseudo-costs
  pcost_data pc;         // pseudo-cost history and trial counts
  double pc_weight;      // smoothing weight of later observations (0.5)
  // strong branching
  double sb_avg_iter;    // simplex iterations per trial of the last strong branching
  int trial_propagated;  // the last trial solved more than the node with the column moved: bit 1
                         // its propagation moved bounds, bit 2 it bounded an explicit slack; its
                         // value is then no point of the node's value line
  int trial_itlim;       // simplex iteration limit of the next trials, -1 none
  // work
  double *push_work;     // [ncols] values of one queued bound push
  int *push_cols;        // [ncols] columns of one queued bound push
  // branching candidates of the node being branched
  int *cand_cols;        // [nint] fractional integer columns
  int *cand_ints;        // [nint] their values truncated toward zero
  double *cand_fracs;    // [nint] their signed fractional parts
  int nint;              // integer positions sized for
  int ncols;             // columns sized for
};

// Allocates the tree state for nint integer positions, ncols columns and
// nrows rows, sets nfixed from the integer bounds and pc_weight 0.5. 0 or 2001.
int tree_state_init(bnbdata *bnb, int nint, int ncols, int nrows);
void tree_state_free(bnb_tree_state *t);

// ---------------------------------------------------------------------------
// Modifications (apply and undo). The integer routines return 0 or 2015.
// Whether a column's basis status already keeps a bound change of kind
// `kind`: an upper bound lowered with the column nonbasic at its lower
// bound (-1), or a lower bound raised with it at its upper bound (-2).
inline bool status_keeps_change(int status, int kind) {
  return (kind == MOD_INT_UB && status == -1) || (kind == MOD_INT_LB && status == -2);
}
int upperbound_apply(modification *mod, bnbdata *bnb, int queue, int clamp, int *infeasible);
int lowerbound_apply(modification *mod, bnbdata *bnb, int queue, int clamp, int *infeasible);
int upperbound_undo(modification *mod, bnbdata *bnb, int queue, int clamp);
int lowerbound_undo(modification *mod, bnbdata *bnb, int queue, int clamp);
int gubbound_apply(modification *mod, bnbdata *bnb, int queue, int clamp);
int gubbound_undo(modification *mod, bnbdata *bnb, int queue, int clamp);
int upperbound_cont_apply(modification *mod, bnbdata *bnb);
int upperbound_cont_undo(modification *mod, bnbdata *bnb);
int lowerbound_cont_apply(modification *mod, bnbdata *bnb);
int lowerbound_cont_undo(modification *mod, bnbdata *bnb);
int rhs_apply(modification *mod, bnbdata *bnb);
int rhs_undo(modification *mod, bnbdata *bnb);
int contype_apply(modification *mod, bnbdata *bnb);
int contype_undo(modification *mod, bnbdata *bnb);
int contype_apply_le(modification *mod, bnbdata *bnb);
int contype_apply_ge(modification *mod, bnbdata *bnb);
int contype_apply_eq(modification *mod, bnbdata *bnb);
int contype_undo_gcons(modification *mod, bnbdata *bnb);
int coe_apply_ge(modification *mod, bnbdata *bnb, int record);
int coe_apply_le(modification *mod, bnbdata *bnb, int record);
int coe_undo_ge(modification *mod, bnbdata *bnb, int record);
int coe_undo_le(modification *mod, bnbdata *bnb, int record);
// Sends the queued integer bound changes to the working model. 0 or 2015.
int bnb_update_bounds_stack(bnbdata *bnb, double *work);
// Forwarding of bound changes to the working model.
int bnb_ZQmodifyLowerBounds(bnbdata *bnb, int count, const int *cols, const double *values);
int bnb_ZQmodifyUpperBounds(bnbdata *bnb, int count, const int *cols, const double *values);

// Dispatch over a node's modification and bin-node list.
int apply_modification(int node, bnbdata *bnb, int queue, int clip, int withlist);
void undo_modification(int node, bnbdata *bnb, int queue, int clip, int withlist);
int apply_bin_modification(int node, bnbdata *bnb, int queue, int clip);
void undo_bin_modification(int node, bnbdata *bnb, int queue, int clip);
int apply_bin_node_modification(int entry, bnbdata *bnb, int queue, int clip, int *out_infeasible);
void undo_modification_j(int node, bnbdata *bnb, int queue, int clip, int withlist, int j);
void undo_bin_modification_j(int node, bnbdata *bnb, int queue, int clip, int j);

// ---------------------------------------------------------------------------
// Moves between nodes and recording bound changes.
// 0, 2001 (path buffer) or 2015 (the nodes lie in different trees).
int node_constructLP(int from, int to, bnbdata *bnb, int *out_infeasible, int tag);
void node_insert_parent(int node, int new_node, bnbdata *bnb, int merge);
// Loads the stored basis of `node` (-1: the root of the current tree) into the
// working model when doit is set and the model is linear.
void reload_basis(bnbdata *bnb, int node, int doit);
int make_node_mod_bound(int node, int upper, int col, int value, bnbdata *bnb, int *out_node,
                        double seed_bound, int keeplp, int depthstep, int applynow, int above);
int change_int_bounds(bnbdata *bnb, int col, int new_lb, int new_ub, const int *lb_nodes,
                      const int *ub_nodes, int node, int ignored, int implying_col);
int do_tree_fixing(bnbdata *bnb, int node, const int *ref_lb, const int *ref_ub,
                   const int *fin_lb, const int *fin_ub);

// ---------------------------------------------------------------------------
// Tree surgery and fathoming.
void node_remove(int node, bnbdata *bnb);
// 0, or 2015 when the parent does not list the child (the search then ends
// with that code; the process is never ended).
int node_removeChild(int parent, int child, NodePool *pool);
int node_fathom(int node, bnbdata *bnb);
int node_fathom_rec(int node, bnbdata *bnb);
int node_remove_sub_tree(bnbdata *bnb, int node);
int node_fathom_dead(int node, bnbdata *bnb);
int node_delete_from_tree(int node, bnbdata *bnb);
void node_switch_children(int p, int q, bnbdata *bnb);
int insert_node(int cur, bnbdata *bnb, int *in_out_node, int depthstep, int keeplp);
void node_transfer_bin_node(int p, int q, bnbdata *bnb);
int node_replace(int p, int q, bnbdata *bnb);

// Climb of node bounds after a solve (returns 1 when the global bound rose)
// and before a fathoming; *top receives the highest node to fathom or -1.
int bound_updateLocalBounds(bnbdata *bnb, int node, int *top, double b);
int bound_dead_updateLocalBounds(bnbdata *bnb, int node, int *top);

// Scan-back services: the climb to the ancestor at which a conflict on the
// listed columns lies (the node reached; *out_child the node below it on the
// path, or -2), whether a node's changes avoid every marked column, and the
// marks of the columns and rows related to a 0/1 column.
int find_scan_back_node(bnbdata *bnb, int n, const int *cols, const double *values,
                        double threshold, int start, int *out_child);
int check_node(int node, bnbdata *bnb, const int *marks);
void scan_col_for_gub_rel(int j, bnbdata *bnb, int *col_marks, int *row_marks);

// The search's conflict graph, made (and owned by the tightening state) on
// first use; null when it cannot be had.
cgraph *search_conflict_graph(bnbdata *bnb);
// Conflict edges a trial at the top node teaches: with the binary j at
// fix_at, every other binary the trial's propagation fixed at v cannot take
// 1 - v. saved_lb/saved_ub: the integer bounds before the propagation (the
// current ones are its result). The number of new edges; 0 below the top
// node or in a split search, where the trial did not start from the
// tree-wide bounds and its implications hold only locally; -1 when the
// graph cannot be had.
int update_cgraph_probe(bnbdata *bnb, int j, int fix_at, const int *saved_lb,
                        const int *saved_ub);
// Bounds from one tableau row of basic integer column j: sum over cols of
// rowval[k] x_k (rowval by column, rowval[j] the pivot within 1e-6 of 1)
// plus the slacks y_i s_i (rows at or above m are pooled cuts) equals beta.
// Writes j's node lower bound (*nlb; *nub is U_j), its tree-wide bounds
// (*glb, *gub, only when T is 1: no cut of the row holds in part of the
// tree), adds conflict edges of a 0/1 j that does not move, and records the
// bounds of the other integer (or implied-integer) entries for the whole
// tree or at the scan-back node of J (*counter counts them). colrel and
// rowrel (may be null) are the relation codes of a 0/1 j. 1 when *nlb rose,
// -1 when the row proves the node infeasible, else 0; a change that cannot
// be recorded for want of a node entry stops the scan with *err 2001.
int gen_bounds_jb_from_basis_row(bnbdata *bnb, int j, int ncol, const int *cols,
                                 const double *rowval, int nslack, double beta,
                                 const int *slack_rows, const double *slack_vals, double *lb,
                                 double *ub, int *nlb, int *nub, int *glb, int *gub,
                                 const int *colrel, const int *rowrel, int T, int *counter, int J,
                                 const int *lb_nodes, const int *ub_nodes, int *scan_node_out,
                                 int *child, int *single_bin, int *err);
// Strong branching on basis rows: the candidates (nA of group A, then nB of
// group B; columns, floors, fractions in (0, 1)) are looked at through their
// tableau rows in the node's basis. Bounds the rows imply are recorded (for
// the whole tree, or at the scan-back node of J; -1: no current node) and
// counted in *counter; unobserved pseudo-costs (pc_dn, pc_up by integer
// position, may be null) are seeded from the dual-ratio penalties. Returns
// the list position of a candidate whose penalties (*out_lo, *out_hi, its
// score in *out_score) make it a clear pick, or -1. *out_outcome: 0, 1 the
// node is infeasible, 2 infeasible together with the subtrees off the path
// below its scan-back ancestor (those were removed; the node itself is left
// to its caller to close), 3 infeasible without a current node. The int
// work holds U >= 3 ncols + 2 (nrows + ncuts) elements, the double work
// V >= ncols + 2 (nrows + ncuts) (with max(ncols, nrows) more, the relation
// markers of 0/1 candidates); smaller ones give -1 with nothing changed.
// *error 2001 when a change could not be recorded for want of a node entry.
int node_pstrong_basis_branch(bnbdata *bnb, int nA, int nB, const int *cols, const int *floors,
                              const double *fracs, double t, float *pc_dn, float *pc_up,
                              const double *redcost, int *iwork, double *dwork, int unused,
                              int U, int V, int mode, float *out_lo, float *out_hi,
                              int *out_outcome, int J, const int *lb_nodes, const int *ub_nodes,
                              int *counter, double *out_score, int *error);
// Clears marker1 at the first a entries of A and marker2 at the first b
// entries of B that are model rows.
void zero_rmarker_marker_for_basrow(bnbdata *bnb, int a, const int *A, int b, const int *B,
                                    int *marker1, int *marker2);
// Moves the entries of order after position pos whose column (map[entry])
// is one of the k given unfixed integer columns to the front of that tail,
// keeping their order. total: entries of order.
void change_sort_order_list(bnbdata *bnb, int k, const int *columns_k, int total, int pos,
                            int *order, const int *map);
// Equality-like inequality rows (row flag 0x20) made equalities for a
// heuristic, and given their inequality type back (1 when any row was reset).
void bnb_setup_sc_constrains(bnbdata *bnb);
int bnb_restore_sc_constrains(bnbdata *bnb);

// ---------------------------------------------------------------------------
// Node comparators: 1 when p is to be processed before q.
int node_largestBound(const Node *p, const Node *q, NodePool *pool);
int node_smallestBound(const Node *p, const Node *q, NodePool *pool);
int node_depthfirst_smallestBound(const Node *p, const Node *q, NodePool *pool);
int node_smallestBound2(const Node *p, const Node *q, NodePool *pool);
int node_bestEstimate(const Node *p, const Node *q, NodePool *pool);
int node_worstEstimate(const Node *p, const Node *q, NodePool *pool);
int node_naiveComparison(const Node *p, const Node *q, NodePool *pool);

// ---------------------------------------------------------------------------
// Branching-variable selection over a candidate list (cols, fracs, ints).
// A sort list entry of the branching order; compare_w_sort_desc puts larger
// weights first and equal weights by smaller position.
struct sort_pair {
  int pos;       // list position (after sorting, the first n ints hold the sorted positions)
  float weight;  // sort weight
};
int compare_w_sort_desc(const void *a, const void *b);
int node_naiveSelectVar2(int n, const int *cols, const double *fracs, const int *ints,
                         bnbdata *bnb, const double *ref_values, double zobj, int depth);
int node_naiveSelectVar_feas(int n, const int *cols, const double *fracs, bnbdata *bnb);
// Selections over the candidates whose pseudo-costs are known both ways: the
// others are moved to the end of the list (their number in *out_moved). The
// gap-scaled score, and the cutoff-gap score near an incumbent.
int node_naiveSelectVar3(int n, int *cols, double *fracs, int *ints, bnbdata *bnb, int *out_moved,
                         double gap);
int node_naiveSelectVar_qp3(int n, int *cols, double *fracs, int *ints, bnbdata *bnb,
                            int *out_moved, double zobj);
void node_sortlist_useweigth(int n, const double *fracs, const int *cols, const int *ints,
                             bnbdata *bnb, sort_pair *pairs, double gap, double zobj, int start);
// The weighted sort near an incumbent: without one (or without a cutoff) the
// plain sort with gap 1; with usegap set, or a pseudo-cost rule other than 0
// and 3, the plain sort scaled by the distance to the cutoff; else weights
// scaled by the distance to the incumbent's value, favouring the branch that
// leaves the incumbent's value of the column.
void node_sortlist_useweigth_qp(int n, const double *fracs, const int *cols, const int *ints,
                                bnbdata *bnb, sort_pair *pairs, double zobj, int usegap,
                                int start);
void node_sortlist_usefeas(int n, const double *fracs, const int *cols, bnbdata *bnb,
                           sort_pair *pairs);

// ---------------------------------------------------------------------------
// Children.
struct sb_half {
  int column;     // column tried
  int evaluated;  // non-zero when this direction was solved
  int nfrac;      // fractional integer columns of its relaxation
  double obj;     // its relaxation objective, minimisation sense
  int nfix;       // bound fixings its tightening found
};
struct sb_result {
  sb_half down;   // the direction that lowers the upper bound
  sb_half up;     // the direction that raises the lower bound
};
// Creates the children of `node` for column j with truncated value g and
// signed fraction f. 0 or 2001.
// GUB branching: the GUB row through 0/1 column j whose other members
// are most often fractional at x (at least two, with five free binaries)
// and the sides of its members by position (+1 first son, -1 second, 0
// neither); *splitdown 1 when j's down child is to be split, *slackside
// the son (1 first, -1 second, 0 none) that makes an inequality row tight.
// -1 when there is no such row.
int find_gub_frac_feas(bnbdata *bnb, int j, const double *x, std::vector<int> *sides,
                       int *slackside, int *splitdown);
// The two GUB sons of node over row (sides as above): each puts its side's
// free binary members (not j) at their zero side. 0 or 2001.
int make_gub_sons(bnbdata *bnb, int node, int nfrac, int j, int row, const std::vector<int> &sides,
                  double est1, double est2, int slackside);
int do_the_branch(bnbdata *bnb, int node, double f, double nodeobj, int nfrac, int j, int g,
                  const sb_result *sb, int cutlimit);
int make_sons(bnbdata *bnb, int node, int nfrac, int j, int g, double f, const sb_result *sb,
              int *out_sideflag);
// With son A of node taken from the pool: takes son *B (A given back and
// 2001 when there is none), sets both up one level below node, counts them
// open and links them to node. 0 or 2001.
int take_second_son(bnbdata *bnb, int node, int A, int *B);
// Queues count fresh sons on the dive list when it has room for all of
// them (and prefer_heap is not set), else in the heap. 0 or 2001.
int queue_sons(bnbdata *bnb, const int *nodes, int count, bool prefer_heap);
// Pool flag of a branching cut.
inline constexpr char kBranchCutFlag = 0x08;
// Before cuts leave the pool: the node changes that name a cut (kinds 7
// and 10 to 12, row index = row count + pool index) follow their cuts to
// newpos[c] (ncuts entries); a change whose cut goes (newpos -1) becomes
// no change. The nodes' stored bases follow their cut rows the same way (a
// deleted cut's row leaves the basis). Returns the number of changes
// rewritten.
int tree_renumber_cuts(bnbdata *bnb, const int *newpos, int ncuts);
// Branching on a cut over the integer columns of one objective-cost
// magnitude (coefficient +1 or -1 by the cost's sign): when the objective's
// unfixed integer costs take two magnitudes and the group with the more
// fractional sum has two terms or more, the sons sum <= k and sum >= k + 1
// are solved. 1: branch on the cut (*cut its pool index, inactive; the
// sons' right-hand sides and values in *rhs_le, *rhs_ge, *obj_le, *obj_ge,
// model sense), when their gains are at least the column split's
// estimates and one of them clearly more; 2: one son was infeasible, the
// cut stays active as the other side (a restriction of the node's
// subtree); 0 none (no cut left in the pool). *err 2001 on exhaustion.
// Without two magnitudes, and only when marks is given, the cut is over
// one cost class (or band of costs); *marks then says how the sons are
// made (an equality first son, a first son that forces every term to its
// bound, a son to split on the column at once).
struct cut_branch_marks {
  int split_le = 0, split_ge = 0;  // the son is to be split on the column at once
  int eq_le = 0;                   // the first son holds the cut as an equality
  int fix_le = 0;                  // the first son's cut forces every term to its bound
};
int check_cut_branch_use_obj(bnbdata *bnb, int j, const sb_result *sb, double f, double nodeobj,
                             int node, int *cut, double *rhs_le, double *rhs_ge, double *obj_le,
                             double *obj_ge, int *err, cut_branch_marks *marks = nullptr);
// Files the inactive branching cut over the literals (j: +x_j, ~j: -x_j);
// 1 filed (*cut its pool index), else 0.
int add_cut_son(bnbdata *bnb, int count, const int *lits, int *cut);
// Solves the working model with the pool's cuts as they are set: 0 solved
// (*obj its value, model sense), 2 doubtful (status 50), -1 infeasible,
// cut off or integral (offered as incumbent), -2 unbounded or undecided,
// -3 error (*err).
int node_compute_lp_cut(bnbdata *bnb, double *obj, int *err);
// The two sons of node on cut (L son first, then G son), bounds from the
// sons' values (model sense), queued in the heap or on the dive list.
// *son_le, *son_ge their indexes. 0 or 2001.
// With marks, an equality first son carries the cut as an equality, a
// first son whose cut forces every term fixes the terms at their bounds,
// and a son marked for an immediate split is not queued (flag 0x20, its
// basis use given back, not counted open): the caller splits it on the
// branching column at once.
int make_cut_sons(bnbdata *bnb, int node, int cut, int nfrac, bool toheap, double rhs_le,
                  double rhs_ge, double obj_le, double obj_ge, int *son_le, int *son_ge,
                  const cut_branch_marks *marks = nullptr);
// Branching on fixing lists and on GUB rows with fixing lists (offered to
// a branching rule; the node loop does not call them). A literal is a
// column j (+x_j, at its lower bound when fixed) or ~j (-x_j, at its upper
// bound). Bounds changed for a solve are put back before each returns.
//
// Fixes the nlits literals (integer and activity bounds), tests the rows,
// tightens bounds when asked, installs the bounds and solves: 2 integral
// point (offered as incumbent), 1 solved (*obj model sense), -1
// infeasible (the list shrinks to the literals of the infeasibility proof
// when that shorter fixing is infeasible too), -2 unbounded or undecided,
// -3 no room or error (*err), -4 time limit.
int node_compute_lp_fixe_list(bnbdata *bnb, int *nlits, int *lits, bool tighten, double *obj,
                              int *err);
// Appends to lits (room for nfrac more after *nlits) the roundings of the
// least fractional free binaries of the node's point (not j) while their
// fractionalities sum to at most 0.49 (at most max(10, half of them)), and
// tests them with node_compute_lp_fixe_list when there are two or more;
// the node's basis is reloaded after a solve. -1 the rounding is
// infeasible (the list cut to the proof's literals), 1 solved, 0 no list,
// other results as node_compute_lp_fixe_list.
int check_cut_branch_use_fracs(bnbdata *bnb, int *nlits, int *lits, int j, double nodeobj,
                               int nfrac, const int *fraccols, const double *fracvals, int node,
                               int *err);
// Appends to *lits a prefix of weighted candidates (the candidate record
// when candcols is given, else the root rates of the unfixed integer
// columns) that beat j's column-split estimates; literals the point x
// (optional) leaves more than 0.5 off their bound are dropped. The count
// appended.
int check_cut_branch(bnbdata *bnb, int j, const sb_result *sb, double f, double nodeobj,
                     int ncand, const int *candcols, const float *candvals, const double *x,
                     std::vector<int> *lits);
// Files the cut "one literal leaves its bound" and makes under node a
// fixing son (none when single) and a cut son (kind 7 on the cut, which it
// activates; flag 0x20). 1 made, 0 the cut was not filed, 2001 exhausted.
int make_list_son_and_cut_son(bnbdata *bnb, int node, int j, int nlits, const int *lits,
                              bool single, int nfrac, int *fixson, int *cutson);
// Fixes the GUB row's listed literals and solves (kind 4), adding the
// members left fractional (fractional part in (tol, 1 - tol)) at their zero
// side, while the relaxation stays feasible. 0 solved, else as above.
int node_compute_lp_fixe_list_gub(bnbdata *bnb, int row, std::vector<int> *list, double tol,
                                  double *obj, int *err);
// Two sons: the first fixes the literals (the first as its own change, the
// others as bin-node entries), the second (flag 0x20) holds no change.
// 1 made, 2001 exhausted.
int make_list_bin_branches_gub(bnbdata *bnb, int node, int nlits, const int *lits, double est,
                               double est2, int nfrac, int *son1, int *son2);
// Two set sons over GUB row `row` (kind 6): the first takes the second
// list, the second the first (a literal at or past ncols is the row's
// slack); the first son's bound is `bound` (model sense) in a single tree.
// 1 made, 2001 exhausted.
int make_list_bin_branches(bnbdata *bnb, int node, int row, const std::vector<int> &first,
                           const std::vector<int> &second, int nfrac, double bound, int *son1,
                           int *son2);
// GUB-row branching with a fixing list grown from j's side of the best
// GUB row through j (flag non-zero: never give up on the estimates). 3 when
// sons were made, else 0 (*err an error).
int check_gub_cut_branch(bnbdata *bnb, int j, const sb_result *sb, double f, double nodeobj,
                         int node, int nfrac, int flag, int *err);
// Weighted partition of GUB row `row`'s free binaries into sides (+1 / -1
// by member position, j first on +1), *slackside from the row dual. 1 with
// *est the larger side estimate when at least five members were assigned.
int partition_gub2_2(bnbdata *bnb, int j, int row, double nodeobj, const double *x,
                     const double *dj, const double *rowdual, std::vector<int> *sides,
                     int *slackside, double *est);
// Whether the sons of parent P go to the heap rather than the dive list by
// their bound: the reference objective (raised to the cutoff objective
// when that is in use) lies between the best bound and P's bound with the
// other trees' bounds added, and the search status is not BNB_INCUMBENT.
bool sons_to_heap(bnbdata *bnb, const Node &P);
int node_branchandSpawnChildren_no_fracs(int node, bnbdata *bnb);
// Early tightening of a fresh child that is not the node the working model
// reflects: the model moves to the child, integer bound tightening and
// reduced-cost fixing (root and last trusted dual data) run for up to
// `rounds` rounds, the bounds they moved are recorded at the child when
// reduced-cost fixing carried a round, and the model moves back. The number
// of changes recorded, 0 none, -1 the child is infeasible, -2 exhausted.
int do_dual_tig_node(bnbdata *bnb, int child, int rounds);

// At most one implied-bound side node above the up or the down child of a
// split on j (a controlled column raised to 1, or a slack column bounded
// through its one linking row). 1 added, 0 none, -1 no node to be had.
int check_eks_slack_branch(bnbdata *bnb, int j, int upchild, int downchild, int x);

// The strong-branching log: the candidates whose two trials were solved,
// with their child values (model sense), read by the root's objective cut.
constexpr int SB_LOG_CAP = 100;
struct sb_log_entry {
  int column;       // candidate column
  int down_eval;    // the down child (column at its floor) was solved
  double down_obj;  // its value, model sense
  int up_eval;      // the up child was solved
  double up_obj;    // its value, model sense
  int floor;        // the candidate's floor
  float frac;       // its fractional part
};
struct sb_log {
  int count = 0;                   // entries in use (at most SB_LOG_CAP)
  sb_log_entry e[SB_LOG_CAP] = {};  // the entries
};
void sb_log_add(sb_log *log, int column, int floor_value, float frac, double down_obj,
                double up_obj);
// At the root (depth 0), when the objective moves in known steps: the cut
// c0 s z - (Lup - Ldn) k >= Ldn - s c over the one objective column z and a
// binary k whose log entry bounds both children ("BOBJ"), else the global
// bound raised to the smaller child value of the branching column j (with
// the objective-bound cut) when that lies more than 1% of |nodeobj| + 1
// above the node's value nodeobj (model sense). 1 when the cut was filed,
// else 0 or an error code.
int add_obj_cut(bnbdata *bnb, int node, const sb_log *log, int j, int depth, double nodeobj);
// Records the pairs (new lower, new upper) of newbounds for the integer
// positions ints at node (-1: the whole search), a fixed binary's
// conflict-graph fixings with them (prelevel_tree bit 0x80, work the
// fixing's array). The number of changes, -1 when the conflict graph proves
// infeasibility; *err 2001 when no node or entry could be had (the count so
// far is returned).
int change_bounds_list(bnbdata *bnb, int n, const int *ints, const int *newbounds, int node,
                       int *work, int unused, int *err);
// At the top node, one side of column j failed in strong branching: j keeps
// fix_at as its lower (side 0) or upper (side 1) bound for the whole search,
// with what follows from it: conflict-graph and GUB-row fixings of a binary,
// the bounds the rows now imply for the other candidates (cols[0..n), the
// entry at position skip passed over), and the fixings by the reduced costs
// of the node's relaxation (when it is dual feasible and its dual constant
// is known). The number of fixings beyond j's own, -1 when the problem is
// proved infeasible; *error 2001 / 2015.
int do_cutoff_branch_top(bnbdata *bnb, int node, int j, int fix_at, int side, int n,
                         const int *cols, int skip, int *error);
// Strong branching over a candidate list: trials on at most `cap` candidates
// in pseudo-cost order; returns the chosen list position or -1, with the two
// child figures in *out; *out_finished = 1 when both sides of a candidate are
// infeasible (the node is infeasible); *out_resolve = 1 when every candidate
// was settled or fixed, or bounds cut off the node's point (the node is to be
// solved again), 2 when the pick's rows imply bounds for it; *error passes up
// a stop of a solve. A side that fails fixes the column to the other for the
// node's subtree; the node is solved again at once (its basis stored for it
// anew; its bound, and the value the trials are measured from, stay those of
// the point the fractions come from) and the round goes on. In the first pass
// of a branching step (first_pass 1) the basis-row pre-pass looks at the
// candidates first (node_pstrong_basis_branch). Candidates whose two trials
// were solved go into *log when given. nfrac0 is the node's fractional count
// before any candidate was fixed (the fewest-fractional leader is judged
// against it); below 0 it is taken as n.
// Unless the node is finished or an error stops the call, the candidates the
// round fixed or settled (column fixed, or floor outside its integer bounds)
// leave the arrays, the others keeping their order in front, and the returned
// position is one in the shortened arrays.
// *out_kept (when given) receives the number of candidates left unsettled
// (those left in the arrays), *out_settled the number settled by fixings; a
// candidate whose own side failed and fixed it counts in neither.
int node_strong_branch(bnbdata *bnb, int node, int n, int *cols, double *fracs, int *ints,
                       int cap, sb_result *out, int *out_finished, int *error, int *out_resolve,
                       int first_pass = 0, sb_log *log = nullptr, int mode = 1, int nfrac0 = -1,
                       int *out_kept = nullptr, int *out_settled = nullptr);
// Whether the branching step solves the node again after a strong-branching
// round over c candidates that left t of them unsettled and settled l (the
// others had a failed side and were fixed).
bool sb_wants_resolve(const bnbdata *bnb, int node, int c, int t, int l);
// The branching step's candidates among the n listed columns in cols, whose
// last c are weakly fractional: the current block's columns in block mode,
// and without the weak ones when more than five stand behind more than five
// listed and at least one clearly fractional one. Returns the count kept at
// the front of cols.
int branch_candidates(const bnbdata *bnb, int *cols, int n, int c);
// Whether some candidate's pseudo-costs are not yet trusted: a side never
// observed, or too few trials on its less tried side (the reliability rule
// of strong branching). Decides whether the main search branches a node past
// the strong-branching depth by a full strong branching.
bool sb_has_unreliable_candidate(const bnbdata *bnb, int n, const int *cols);
// The effort control's long-round test: a round that took `sb_spent` while
// the search has run `search_spent`, both in seconds or, for a run without
// time-driven events (by_work), both in weighted iterations; and whether
// such a round ends after `with_trials` candidates with trials (else its
// trials are shortened).
bool sb_long_round(double sb_spent, double search_spent, bool by_work = false);
bool sb_long_round_ends(const bnbdata *bnb, int with_trials);
// One trial: the column's upper (side 1), lower (side 0) or both bounds (side
// 2) set to fix_at, the rows tested and the relaxation solved, then the change
// undone exactly. 1 integral (offered as incumbent), 0 fractional, 2 solved
// but numerically doubtful, -1 infeasible or cut off, -2 unbounded or no point,
// -3 stop (*error), -4 not solved; *value is the trial objective (minimisation
// sense) and *nfrac its fractional count.
int node_compute_lp_fixe_j(double *value, bnbdata *bnb, int j, int fix_at, int side, int *nfrac,
                           int *error);

// The explicit-slack bound of a trial that raises the lower bound of j (up
// set): when j has a positive cost, every row of j but one gains when j goes
// down, and that one row holds an explicit slack column s (continuous, no
// other entry, infinite on the side it would be bounded on, its cost not
// rising when it moves toward its finite bound), s is bounded to within
// |a_j / a_s| of its finite bound in the working model: any point beyond is
// strictly worse than the point with j one unit lower. 1 when a bound was
// set (*out records it for the undo), else 0 with nothing changed.
struct eks_slack_bound {
  int column = -1;   // the slack column, -1 none
  int side = 0;      // 1 its upper bound was set, 0 its lower bound
  double old = 0;    // the bound before, given back by the undo
};
int do_eks_slack_branch(bnbdata *bnb, int j, int up, eks_slack_bound *out);
void undo_eks_slack_bound(bnbdata *bnb, const eks_slack_bound &b);
// At the top node, a trial side that moved j's bound by one unit with value
// v above the node's value z (both minimisation sense) bounds every point of
// that side: (v - base) / (upper - lower) per unit (base: the root value the
// recorded root effects start from) replaces the recorded up effect
// (side 0) or down effect (side 1, negated) of j when larger, and j's entry
// of the root snapshot takes its current bound on that side. 1 when the
// effect was replaced.
int do_imply_redcost_top(double z, double v, bnbdata *bnb, int j, int side, int fix_at);

// Implied-bound cuts ("IBOU") after a trial on j at point x. check_cut_jup:
// for a binary cover row of g (read as <= with g's coefficient positive;
// direction 1 asks room for g beside the rest), a continuous column c of
// the row switched off by a binary y whose value nearly matches it asks
// for more than the row leaves once the columns x holds at their upper
// bound take it all: sum_T a x + a_c x_c <= sum_T a U + R y, valid at every
// point of the search (tree-wide bounds), is filed when x violates it by
// more than 0.055625. 1 when a cut was filed. check_slack_bcover_cuts: the
// columns with a variable-bound link in j's one-binary rows (class 12)
// that x holds at their upper bound (direction 1) or at 0 (direction 0)
// get check_cut_jup; the number of cuts filed.
int check_cut_jup(bnbdata *bnb, int j, int g, const double *x, int direction);
int check_slack_bcover_cuts(bnbdata *bnb, int j, const double *x);

// Bounds of column j implied by one trial against the incumbent (values in
// minimisation sense): z the node's relaxation value at j = floor + f, v_up
// (v_down) the up (down) trial's value. The upper (lower) bound moves for the
// subtree of *in_out_node, or for the whole tree at the top node. 1 when a
// bound moved, 0 when not, -1 when no node could be had, -2 when the top
// node's conflict-graph fixing that follows the change finds no point left.
int bnb_find_imply_ub(double v_up, double z, double f, bnbdata *bnb, int j, int floor_value,
                      int *in_out_node);
int bnb_find_imply_lb(double v_down, double z, double f, bnbdata *bnb, int j, int floor_value,
                      int *in_out_node);

// Cut-off fixing: column j keeps fix_at as its lower (side 0) or upper (side
// 1) bound because the other side failed at `node`. The fixing is recorded
// above the highest ancestor at which the failed side still fails (scan-back,
// up to ten tested levels while ZQ_IPARAM_MIP_TREEREORDERLEVEL > 0), made
// tree-wide when that is the root, else above the node; a fixed binary's
// conflict-graph neighbours follow. The number of fixings, 0 when the side
// was excluded already, -1 when the node is infeasible; *error 2001 / 2015.
// The working model ends at the node's state with the fixings applied.
// Other than a binary with conflict-graph fixing on, the n candidates in
// cols (position skip passed over) are checked again for implied bounds;
// then reduced-cost fixing runs from the search's kept duals and the node's
// own when dual feasible.
// With settle given, its marks stand for cols, and after a fixing every
// other candidate that the fixing left fixed, or whose floor now lies outside
// its integer bounds, is settled there (settle_candidates).
struct sb_settle;
int do_cutoff_branch_tree(bnbdata *bnb, int node, int j, int fix_at, int side, int *error,
                          int n = 0, const int *cols = nullptr, int skip = -1,
                          sb_settle *settle = nullptr);
// The candidates of a strong-branching round as fixings settle them: a
// settled candidate's column j reads ~j in marks and the candidate moves
// from the unsettled count to the settled count.
struct sb_settle {
  int *marks = nullptr;         // candidate columns, ~j once settled
  const int *floors = nullptr;  // their floors
  int unsettled = 0;
  int settled = 0;
  // Candidate i (column j) leaves the round settled.
  void settle(int i, int j) {
    marks[i] = ~j;
    --unsettled;
    ++settled;
  }
};
// Settles every unsettled candidate but position skip whose column is fixed
// or whose floor lies outside its integer bounds; the number settled.
int settle_candidates(const bnbdata *bnb, int n, int skip, sb_settle *s);
// After column j was fixed: its switching partners (the binary that
// switches it and the columns it switches) that carry step data keep only
// the values their steps allow; their integer bounds are rounded inward and
// recorded at node at (-1: the whole search). The number of partners whose
// bounds moved, -1 when a partner's range holds no allowed value, -2 when a
// change could not be recorded.
int round_partner_steps(bnbdata *bnb, int at, int j);
// Candidate checks after bounds changed at node (-1: the whole search):
// the bounds the rows imply for each listed integer column (entries < 0
// and position skip passed over), and the fixings of the GUB rows and
// binary equality rows of column j that its change uses up (rows that force
// nothing nominate a member into list, when given). work: the
// conflict-graph fixing's work array, or null. The number of bound changes
// recorded, -1 infeasible, -2 no node or entry to be had.
int strong_check_frac_list(bnbdata *bnb, int node, int skip, int n, const int *cols,
                           const int *floors, int *work);
int strong_check_gub_rows_invar(bnbdata *bnb, int j, int node, int *work, int *nlist, int *list);
// The walk of the scan-back for the free-standing bound-change node `contra`
// (the fixing; made by make_node_mod_bound with node -1): 1 when the fixing
// was inserted above an ancestor of `node` (*out_kept = 1, contra now in the
// tree) or made tree-wide (contra freed), 0 when it holds only at the node
// (contra untouched). lp_tests allows relaxation solves of the regions.
int node_scanback_infeas2(bnbdata *bnb, int node, int contra, int depth_limit, int lp_tests,
                          int *out_kept, int *error);
// The same walk for a dead node (`node` is its parent, threshold the
// parent's bound): a region whose relaxation is feasible with a bound clearly
// above the threshold also ends the walk; its ancestor A then gets the fixing
// node over its old children and, as second child, a new open node with the
// failed side and that better bound (2, *out_kept = 1). While node bases are
// kept in the pool the regions are solved from the basis stored with
// `basis_node` (the dead node; -1 none, then nothing is solved).
int node_scanback_infeas3(bnbdata *bnb, int node, int contra, int depth_limit, int lp_tests,
                          double threshold, int *out_kept, int *error, int basis_node = -1);

// Moves the entries of a candidate list (cols, fracs and ints side by side)
// whose column satisfies keep() to the front, in order, the others keeping
// their order behind them; returns their number.
template <class Keep>
int candidates_to_front(int n, int *cols, double *fracs, int *ints, Keep keep) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (!keep(cols[i])) continue;
    for (int t = i; t > m; --t) {
      std::swap(cols[t], cols[t - 1]);
      std::swap(fracs[t], fracs[t - 1]);
      std::swap(ints[t], ints[t - 1]);
    }
    ++m;
  }
  return m;
}

// Filters of put_maxpri_end, each moving the candidates it keeps to the
// front of the list and returning their number (0: none preferred). The
// transport filter keeps, of the columns linked from each binary cover row,
// the one with the largest cost of its open share and drops the row's
// members; the GUB filter drops the candidates of a GUB row in which another
// candidate has oriented value 0.9 or more (x: the relaxation point).
int find_max_pri_transport_prg(int n, int *cols, double *fracs, int *ints, bnbdata *bnb);
int find_max_frac_on_gubs(bnbdata *bnb, int n, int *cols, int *ints, double *fracs,
                          const double *x);
// Fixing of branching candidates by implications at `node` (-1: tree-wide).
// One pass over the list: candidates that are fixed, or whose floor no longer
// splits their new range, leave it; every bound change is recorded (folded
// into the path node of the markers when given, see change_int_bounds) and
// counted in *recorded. The number of entries removed, -1 when the node is
// infeasible, -2 when no node or entry can be had.
int node_check_frac_list(bnbdata *bnb, int node, int *n, int *cols, double *fracs, int *ints,
                         const int *lomark, const int *upmark, int *recorded);
// Passes of node_check_frac_list at `node` (tree-wide at a root) while they
// remove candidates: the number removed, -1 infeasible, -2 exhausted;
// *out_fixed = 1 when a bound was recorded (it reached the working model).
int check_fixe_fracs(bnbdata *bnb, int *n, int *cols, double *fracs, int *ints, int node,
                     int *out_fixed);
// Priority groups of a candidate list: moves the fractional candidates of
// the highest priority (and, with ZQ_IPARAM_MIP_BRANCH_PRIO 0, 1 or 3, the
// columns of class 16) to the end of the list; *out_count receives the size
// of that group (the whole list when every candidate shares one priority or
// there are no priorities). With mode > 0 the group's entries that are no
// longer integer or whose bounds are equal go to its end, counted in
// *out_end.
void put_maxpri_end(int n, int *cols, double *fracs, int *ints, const int *prio, int *out_count,
                    int *out_end, bnbdata *bnb, int mode);

// Alternative pseudo-cost estimates (ipdata alt_up / alt_dn) of problem
// classes 10 and 11 from the costs of the n fractional columns and of the
// columns linked to them (variable-upper-bound links); for other classes
// they are only cleared. x: the relaxation point.
void node_calculate_psoudo_estimates(bnbdata *bnb, int n, const int *cols, const double *x);
// The list positions of the largest positive alternative down and up
// estimates (-1 none, or when the estimates are not in use), with their values.
void find_best_est_up_dn(bnbdata *bnb, int n, const int *cols, int *out_dn, int *out_up,
                         double *dn_value, double *up_value);
// When column j lies in exactly one GUB row and is fixed on its zero side
// there, and more than two candidates lie in that row, moves them to the
// front of the list (in order) and returns their number; 0 otherwise.
int look_fracs_jparent(bnbdata *bnb, int j, int n, int *cols, double *fracs, int *ints);
// Clique statistics of a candidate list, per GUB row g (numbered by the
// search's row_work, rows in gub_rows): its candidates and their largest
// oriented value, and for the rows hit by two candidates or more (listed in
// gub_sel, n_gub_sel of them) of more than two members, the free members
// that are no candidates and the smallest price of moving one (their
// reduced costs, the row's dual when it is a tight inequality) in gub_val.
// gub_col_mark holds each listed candidate's position plus 1. Nothing
// without GUB rows. It clears a mark per column and looks at every GUB row,
// so it is called by a reader of the statistics for the list it reads, not
// on every branching step (the branching step itself reads none of them).
struct clique_stat {
  int ncand = 0;     // candidates in the row
  int nfree = 0;     // free members that are no candidates
  float vmax = 0;    // largest oriented candidate value
};
void setup_clique_frac_reduced(bnbdata *bnb, int n, const int *cols, const double *fracs,
                               int unused);

// The branching step of a solved, feasible, fractional node: out_resolve 1
// when it must be solved again, out_finished 1 when it closed; both 0 with
// result 0: the children were created.
int node_branchandSpawnChildren(int node, bnbdata *bnb, int *out_resolve, int flag,
                                int *out_finished, int flag2);

// ---------------------------------------------------------------------------
// Pseudo-costs and objective-step rounding.
void node_update_pseudocosts(int node, bnbdata *bnb, int mode);
// The relaxation's reduced costs are dual feasible (within min(1e-6, the
// search's feasibility tolerance), no dual flag raised).
bool relax_dual_feasible(const bnbdata *bnb);
// Keeps the relaxation's reduced costs and dual objective for reduced-cost
// fixing in the tree when they are dual feasible; true when kept.
bool keep_relax_duals(bnbdata *bnb);
void node_update_pseudocosts2(double parent_value, double child_value, double dist, double weight,
                              bnbdata *bnb, int k, int side);
double bnb_local_bound_obj_objstep(double value, bnbdata *bnb, double step);
double bnb_global_bound_obj(double value, bnbdata *bnb);
double bnb_local_bound_obj(bnbdata *bnb, double bound);
double bnb_cal_non_tree_objbound(bnbdata *bnb, int tree);
