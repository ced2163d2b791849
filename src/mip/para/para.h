// The parallel branch and bound: the node loop of the search runs serially
// until the tree holds enough open nodes, then in rounds in which every
// thread searches its own slave (a private copy of the search record and of
// the working model) and the calling thread merges incumbents, bounds,
// counters and cuts between rounds, releases exhausted slaves and refills
// their slots by splitting the busiest one.
//
// Everything but the rounds themselves runs on the calling thread; inside a
// round each thread touches only its own slave.
#pragma once

#include <mutex>
#include <vector>

#include "mip/bnb/bnbdata.h"

// Work counters of a slave at the start of a round; what the master adds
// back is the difference.
struct para_base {
  int lp_solves = 0, branches = 0;
  double iter_sim = 0, iter_ipm = 0, iter_nlp = 0;
  int cnt_a = 0, cnt_b = 0, cnt_c = 0;
  int open = 0;
  // Weighted work of the slave's sub-MIPs (bnbdata::submip_work): their
  // children count on from copies of the slave's counters, so that their
  // iterations reach neither the counters above nor the master's.
  double submip_work = 0;
};

// The evaluation callbacks of a nonlinear master model and the one lock
// every slave model of the search takes around them (para_eval.cpp).
struct para_eval_lock {
  std::recursive_mutex mu;
  void *funcalc = nullptr, *funcalc_data = nullptr;
  void *fde = nullptr, *fde_data = nullptr;
  void *grad = nullptr, *grad_fp = nullptr, *grad_data = nullptr;
  void *hess = nullptr, *hess_data = nullptr;
  void *user = nullptr, *user_data = nullptr;
};
// Takes the evaluation callbacks of model m; false when it has none.
bool para_eval_take(para_eval_lock *L, const ZQmodel *m);
// Aims every evaluation entry of model c at relays that call L's functions
// under L's lock (the entries L has no function for are cleared).
void para_eval_relay(ZQmodel *c, para_eval_lock *L);

// A slave slot: the slave record and its round baselines (empty slot: b
// is null).
struct para_slot {
  bnbdata *b = nullptr;
  para_base base;
  ZQmodel *prof_target = nullptr;  // the master's model: receives the slave's profile at release
  para_eval_lock *eval = nullptr;  // the search's evaluator lock (nonlinear models), or none
};

// ---- Slave copies (para_copy.cpp) -------------------------------------------
// Makes slot `out` (empty) a copy of record M on its own model copy. 0,
// 2001, 2010 or the model copy's error; after a failure the slot holds the
// part made, which bnb_para_delete_b releases.
int bnb_para_copy_b(bnbdata *M, para_slot *out);
// The same with at most max_blocks of the record's blocks copied (-1 no
// limit): a copy that runs out part way, as when memory runs out.
int bnb_para_copy_b_limited(bnbdata *M, para_slot *out, int max_blocks);
// Releases a slave and its model (its profile added into prof_target's);
// an empty slot is left alone.
void bnb_para_delete_b(para_slot *slot);

// ---- Dealing and synchronising (para_split.cpp) -------------------------------
// An open node as the dealing sorts it.
struct para_node_entry {
  int node;
  double bound;
  int owner;
  int depth;
  int nfrac;
};
// Bound ascending; equal bounds: more fractional columns first; then shallower.
int SortNode(const void *a, const void *b);
// Owners of `count` entries sorted best first, dealt in a serpentine over
// `owners` takers: 0, 1, ..., k-1 from the best end, k-1, ..., 0 from the
// worst end, and so on inwards.
void para_serpentine(para_node_entry *e, int count, int owners);
// Open nodes of a record: both held lists, the heap and its delay pool.
int bnb_para_num_active_node(const bnbdata *b);
// The master's open nodes dealt over fresh copies in every slot. 0 or 2001.
int bnb_para_split_master_tree(bnbdata *M, para_slot *slots, int n);
// Empty slots refilled by splitting the busiest slaves; parent[k] names the
// slot slot k's new slave came from (-1 not refilled). 0 or an error.
int bnb_para_split_slave_tree(bnbdata *M, para_slot *slots, int n, int *parent);
// Slaves into the master after a round (bounds, cutoff, incumbents through
// the master's own incumbent update, counters). 0 or the update's stop code.
int bnb_para_sync1(bnbdata *M, para_slot *slots, int n);
// The master's cutoff and incumbent pushed to every slave before a round.
void bnb_para_sync2(bnbdata *M, para_slot *slots, int n);
// The basis in the model of record `from` loaded into the model of its
// copy `to` (same rows and columns, cuts included); when there is none to
// take, or it does not fit, `to` marks its model as holding no basis, so
// that its next node loads the basis stored with that node.
void para_take_basis(const bnbdata *from, bnbdata *to);
// Round baselines of a slave (work counters at the start of a round).
void para_take_baselines(para_slot &s, bool with_open);

// ---- Cut exchange (para_cuts.cpp) ----------------------------------------------
// The cut origin table: entry k names the slot that supplied master cut k
// (-1 none).
struct para_cut_origin {
  std::vector<int> slot_of;
};
// Cut marks: entry i is slave i's pool size after its last exchange, entry
// n the master's; cuts at or beyond a mark are new.
// New slave cuts into the master's pool (not branching rows, nor the
// objective cuts that hold only in one slave's subtree). 0, 2001 or the
// pool's error.
int bnb_para_sync_cut1(bnbdata *M, para_slot *slots, int n, std::vector<int> &marks,
                       para_cut_origin &origin);
// New master cuts into every other slave whose relaxation point they cut
// off; the marks move on. 0.
int bnb_para_sync_cut2(bnbdata *M, para_slot *slots, int n, std::vector<int> &marks,
                       const para_cut_origin &origin);
// Grows the origin table to twice m entries when m exceeds its length.
// false when memory runs out.
bool para_origin_fit(para_cut_origin &origin, int m);

// ---- Between-node heuristics (para_head.cpp) ------------------------------------
// What one node loop remembers of its heuristics between steps.
struct para_head_state {
  double last_incumbent = 0;  // incumbent value last rounded again
  int polish_misses = 0;      // polishes in a row that found nothing
  int sol2_credit = 0;        // +1 per top rerun that found a point, +2 per one that did not
  int sol2_active = 0;        // most open nodes seen at a top rerun
  int sol2_lps = 0;           // LPs solved at the last top rerun
  lt_time sol2_time{};        // when the last top rerun ended (the loop's start at first)
  double ref_bound = 0;       // best bound when it last rose notably
  int ref_lps = 0, ref_active = 0;  // LPs solved and open nodes at that moment
};
void para_head_init(const bnbdata *b, para_head_state &h);
// Before a node step: the moved incumbent rounded again, then the polish
// or the top rerun when due. 0, or 2023 when the host interrupted.
int para_node_head(bnbdata *b, para_head_state &h, double timlim);
// Whether the top heuristics and cut rounds run again now, with `open`
// open nodes, `since` seconds after their last run and time limit timlim
// (-1 none).
bool para_sol2_due(const bnbdata *b, const para_head_state &h, int open, double timlim,
                   double since);

// ---- The node dive (para_dive.cpp) ------------------------------------------------
// What the dive decision reads at a solved node with fractional columns: fb
// free binary-range and fi wider free integer columns, whether the
// enumerator suits the node, whether it is the root, the integer column
// count, the points V and W a quarter and a thousandth (at most the gap
// weight) of the way from the global bound to the cutoff, the node's
// objective s and the global bound (minimisation sense), the integrality
// tolerance, the reduced searches run so far in the loop and the
// restricted-tree level (0: off).
struct para_dive_in {
  int fb = 0, fi = 0;
  bool enum_ok = false, root = false;
  int nint = 0;
  double V = 0, W = 0, s = 0, best_bound = 0, inttol = 0;
  int calls = 0, restricted = 0;
};
// Whether the node is settled below it now (by the enumerator when it
// suits the node, else by the reduced search under its own skip tests).
bool para_dive_wanted(const para_dive_in &in);
struct bnb_dive_io;
// The decision's inputs at node of record b from the node step's census io
// and the loop's count of reduced searches.
para_dive_in para_dive_inputs(const bnbdata *b, int node, const bnb_dive_io &io, int calls);
// The dive itself, as the node step calls it after the node's cut rounds
// (see bnb_step_set_dive). An error code that ends the step.
int para_node_dive(bnbdata *b, int node, int *calls, bnb_dive_io *io);
// Process-wide counts of the dive's enumerations, reduced searches and
// settled nodes (diagnostics).
struct para_dive_counts {
  long enumerations = 0, reduced = 0, settled = 0;
};
para_dive_counts para_dive_stats();

// ---- Rounds (para_rounds.cpp) -----------------------------------------------------
// A slave's part of the search's branch and iteration limits in one round:
// the counts (on the slave's own counters) at which it leaves the round, -1
// where the search has no limit. Each slave counts only its own work, so
// without these parts every slave could spend all that is left of a limit
// and the search would do up to n times the work the limit allows.
struct para_share {
  double branches = -1, iter = -1, iter_sim = -1, iter_ipm = -1, iter_nlp = -1;
};
// The parts of one round for the slaves in slots (count n): what is left of
// each of the master's limits split evenly over the slaves that hold nodes
// (at least one unit each). The slaves' own limits, which their solves and
// node steps test, become their counters plus all that is left, so that
// none of them stops inside a node before the search's limit is spent.
void para_deal_shares(const bnbdata *M, para_slot *slots, int n, para_share *share);
// Which of the master's limits is spent after a round: ZQERR_BRANCH_LIMIT,
// ZQERR_ITER_LIMIT or 0.
int para_limits_spent(const bnbdata *M);
// The search's node loop for ZQ_IPARAM_MIP_NUM_THREADS 2 or more; the
// driver's serial loop otherwise. Result as the serial loop's.
int bnb_loop_para(bnbdata *b, int reopt, int unused, double timlim);
int bnb_loop_para_mt(bnbdata *b, int reopt, int unused, double timlim);
// Whether what is left of a nested search's iteration limits gives each of
// `threads` slaves at least one round's budget (ZQ_DPARAM_MIP_PARA_RND_ITRLMT
// thousand simplex iterations). A top search, and a nested one without
// such a limit, always qualify. Below that the slaves together could not
// spend a round before the limit ends the search: the copies and the
// repeated strong branching of eight slaves cost more than the little tree
// they would share, and a neighbourhood searched so ends at its limit with
// another point than the serial search's (qnet1_o, bell5, vpm2 and rout at
// 8 threads: every root sub-MIP had 1,800-7,000 iterations left).
bool para_limit_funds_rounds(const bnbdata *b, int threads);
// Whether the driver runs the parallel search on this record: two or more
// MIP threads, one tree, no concurrent run, a top search or a nested one
// with ZQ_IPARAM_MIP_PARA_SUB set whose limits fund the rounds.
bool bnb_para_wanted(const bnbdata *b);
// What the slaves' results of a round say: the first result other than 0
// and 2023 in slot order; 2023 when every slave reports it; else 0 (the
// rounds go on).
int para_round_results(const int *results, int n);
// Process-wide counts of where the parallel searches spent their time
// (diagnostics; elapsed seconds from a steady clock): the node steps of the
// serial phase, the rounds (from the start of a round's threads to the
// end of the last one's slaves), the thread-seconds the rounds offered (the
// threads that ran slaves times the round's time) and the part the slaves
// used, the work between rounds on the calling thread
// (merging, cut exchange, releasing and splitting slaves), and the counts
// of searches, rounds and slaves made by splitting, and of the worker
// blocks the calling thread took back from workers not yet started when
// their round was over.
struct para_round_counts {
  long searches = 0, rounds = 0, splits = 0, taken_back = 0;
  double serial_s = 0, region_s = 0, team_s = 0, busy_s = 0, between_s = 0;
  // Inside the rounds: thread-seconds from a round's start to each worker's
  // first slave (waking), the calling thread's seconds from waking its
  // workers to its own first slave (posting), and thread-seconds from each
  // thread's last slave to the round's end (waiting for the others); the
  // rounds in which the last thread ended more than half the round after
  // the first, and the seconds between the first and the last thread's end
  // summed over all rounds. A worker whose block the calling thread took
  // back counts in none of them (the calling thread's end is then that of
  // the last block it ran).
  double wake_s = 0, post_s = 0, tail_s = 0, spread_s = 0;
  // The processor seconds the slaves' threads were given while busy (the
  // rest of busy_s they were runnable, or waiting, but not running).
  double busy_cpu_s = 0;
  long straggler_rounds = 0;
  // Between the rounds: folding and the stop tests, the cut exchange,
  // releasing and splitting slaves, pushing the incumbent and pruning.
  double fold_s = 0, cuts_s = 0, split_s = 0, push_s = 0;
  // Between-round prunings of the slaves' trees run on the team.
  long team_prunes = 0;
  // The slaves' sub-MIP work, in round-budget units (thousands of simplex
  // iterations), and the rounds in which some slave did any.
  double slave_submip_units = 0;
  long submip_rounds = 0;
};
para_round_counts para_round_stats();
// The open-node count of all slaves together from which their trees are
// pruned on the team between rounds (default 20000); returns the count
// before, and a negative value only reads it.
int para_set_team_prune_nodes(int nodes);

// Whether slave b's incumbent (or target) meets the master M's bound, or
// the bound M's restricted tree answers for, within b's tolerances: the
// search is over once b leaves its loop.
bool para_at_master_optimum(const bnbdata *M, const bnbdata *b);

// The work of slave s's sub-MIPs since its baselines, in round-budget
// units: the weighted work their children did, as thousands of the
// slave's simplex iterations.
double para_submip_units(const para_slot &s);
// Budget test of a slave's round: weighted iterations since the baselines
// reached ZQ_DPARAM_MIP_PARA_RND_ITRLMT (2 when 0 or below).
int bnb_para_iter_limit(const para_slot &s);
