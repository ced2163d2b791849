// The branch-and-bound search record and the driver's entry points.
//
// Every search works on one `bnbdata`: its copy of the search parameters, its
// working copies of the model (linear data, integer data, the relaxation
// snapshot), the node heap and pools, the incumbent and the global bound, the
// counters that end up in the model's MIP solution block and the work arrays
// the root steps share. The caller owns the record: it zero-fills it, calls
// bnb_load, sets the few fields a nested or parallel caller changes, calls
// bnb_solve and finally bnb_unload, which frees everything the record owns and
// puts the model's bounds back as they were at load.
//
// Sign convention: best_obj is in the model's sense; cutoff, best_bound,
// outer_bound and every node bound are in minimisation sense (times lp.sense).
#pragma once

#include <cstdint>

#include "foundation/lt_time.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/sclist.h"
#include "mip/bnb/search_codes.h"
#include "mip/tree/tree.h"

struct ZQmodel;
struct BandBPam;
struct RG;
struct bnbdata;
struct tight_state;

// The host's new-incumbent callback as the model stores it.
typedef int (*bnb_mip_callback)(ZQmodel *model, void *data, double obj, double *x);

struct bnbdata {
  // --- Head, search results and bounds ---
  int prob_class;                // problem class found at the root set-up (11 transport)
  int int_eq_tried;              // 1 once the all-integer-equality test ran
  ::heap heap;                   // node heap of the single tree (used while ntrees is 0)
  double *top_x;                 // [ncols + 1] relaxation point of the first node solved with one
                                 // open node
  double best_obj;               // incumbent objective, model's sense; +-1e30 while none
  double obj_step_cut;           // improvement the next incumbent must bring (> 0 when known)
  double obj_unit;               // objective granularity (> 0 when known)
  double obj_grid_base;          // objective (model sense) of the constant and the columns fixed
                                 // when obj_unit was found: every point's objective is this plus a
                                 // multiple of obj_unit
  double cutoff;                 // pruning value, minimisation sense; 1e30 at load
  lt_time heu_time;              // time of the search's pumps and rounding heuristics (its
                                 // MIP solution block shows it with the sequences' time)
  double obj_estimate;           // estimate of the optimum, minimisation sense: the objective of
                                 // the rounded root point (root data set-up); the dives' target
                                 // before any incumbent
  double branch_ref_obj;         // best_bound times branch_ref_factor (root data set-up)
  double best_bound;             // global lower bound, minimisation sense; -1e30 at load
  double outer_bound;            // bound supplied by the caller, minimisation sense; 1e30 at load
  double node_obj_min;           // least relaxation objective met since the last reset; 1e30 at
                                 // load
  double redcost_work;           // accumulator of the reduced-cost fixing steps
  int incumbent_moves;           // rounded moves of the integer columns between incumbents
  ZQmodel *model;                // the model being solved (receives the MIP results)
  ZQmodel *orig_model;           // the model as the user loaded it when model is a copy, or null
  void *pre;                     // MIP presolve record of the caller (maps incumbents back)
  char *sol_file_path;           // incumbents also go to this solution file when set

  // --- Embedded working data ---
  lpdata lp;                     // working copy of the model's linear data
  SClist sclist;                 // semi-continuous and variable-bound links
  ipdata ip;                     // integer data: list, map, integer bounds, candidates
  int *gub_work[4];              // four quarters of one block of 4 nint ints (GUB work)
  int64_t gub_work_count;        // count of the GUB work
  int cur_node;                  // node being processed, -1 none
  int at_node;                   // node whose bounds the working model holds, -1 none
  int root_node;                 // root of the single tree, -1 at load
  int node_lp_method;            // method memory of the relaxation solves, -1 at load
  int opt_type;                  // method of the last ZQoptimize call
  int is_copy;                   // set in copies made for sub-MIPs and parallel workers
  solution relax;                // snapshot of the relaxation solution
  double lp_bty;                 // dual bound b'y of the last relaxation
  int lp_bty_flag;               // 1 when lp_bty may not be used
  double lp_pobj;                // primal objective of the last relaxation
  double lp_dobj;                // dual objective of the last relaxation
  double lp_infeas;              // primal infeasibility of the last relaxation
  double lp_dual_infeas;         // dual infeasibility of the last relaxation
  bnb_tree_state tree;           // tree state: pending bound queues, pseudo-cost history, push
                                 // buffers
  int tightened;                 // 1 after the root bound tightening
  int lp_prelevel;               // LP presolve level set into the model before relaxations
  int hundred;                   // 100 at load
  int structural_cut_reserve;    // 1 (at load): the load estimates the structural cuts (nscuts),
                                 // which widen the cut room and are held back for their families

  // --- Parameters of the search, copied at load ---
  double inttol;                 // ZQ_DPARAM_MIP_INTTOL
  double relinttol;              // ZQ_DPARAM_MIP_RELINTTOL (x10 for nonlinear models)
  double relopttol;              // ZQ_DPARAM_MIP_RELOPTTOL
  double absopttol;              // ZQ_DPARAM_MIP_ABSOPTTOL
  double abscuttol;              // ZQ_DPARAM_MIP_ABSCUTTOL
  double obj_threshold;          // ZQ_DPARAM_MIP_OBJ_THRESHOLD
  double minabsobjstep;          // ZQ_DPARAM_MIP_MINABSOBJSTEP
  double peropttol;              // ZQ_DPARAM_MIP_PEROPTTOL
  double zero_tol;               // 1e-10: below it a change or coefficient counts as zero
  double feas_tol;               // 1e-7: primal feasibility tolerance of the search
  double lp_opttol;              // the model's ZQ_DPARAM_SOLVER_OPTTOL
  double cut_tol;                // 1e-6: violation tolerance of cuts
  double aopttimlim;             // ZQ_DPARAM_MIP_AOPTTIMLIM
  double approx_gap;             // gap threshold of the nested caller's approximate stop
  double approx_time;            // elapsed time of that stop; -1 (off) at load
  int max_cuts;                  // room for cut rows
  int nscuts;                    // estimated structural cuts (0 when too few to matter)
  int max_cut_nz;                // room for cut nonzeros
  int maxcutpass_top;            // ZQ_IPARAM_MIP_MAXCUTPASS_TOP
  int maxcutpass_tree;           // ZQ_IPARAM_MIP_MAXCUTPASS_TREE
  int maxnonimp_cutpass;         // ZQ_IPARAM_MIP_MAXNONIMP_CUTPASS
  int cut_mode;                  // 0, 1 or 2 by the short-column rule
  int makecut_inactive_count;    // ZQ_IPARAM_MIP_MAKECUT_INACTIVE_COUNT
  int nodeselrule;               // ZQ_IPARAM_MIP_NODESELRULE (0 loads as 4)
  int topopt;                    // ZQ_IPARAM_MIP_TOPOPT
  int topopt_mode;               // fixed 2
  int concurrent_topoptmode;     // ZQ_IPARAM_MIP_CONCURRENT_TOPOPTMODE
  int reopt;                     // ZQ_IPARAM_MIP_REOPT
  int reopt_mode;                // fixed 2
  int concurrent_reoptmode;      // ZQ_IPARAM_MIP_CONCURRENT_REOPTMODE
  int cutlevel_top;              // ZQ_IPARAM_MIP_CUTLEVEL_TOP (adjusted at load)
  int cutlevel_tree;             // ZQ_IPARAM_MIP_CUTLEVEL_TREE
  int cutdepth;                  // ZQ_IPARAM_MIP_CUTDEPTH
  int cutfreq;                   // ZQ_IPARAM_MIP_CUTFREQ
  int aggcutlim_top;             // ZQ_IPARAM_MIP_AGGCUTLIM_TOP
  int aggcutlim_tree;            // ZQ_IPARAM_MIP_AGGCUTLIM_TREE
  int agg_effort;                // the mixed aggregation's effort, adapted to its success
  int bascuts_donum;             // ZQ_IPARAM_MIP_BASCUTS_DONUM
  int branchdir;                 // ZQ_IPARAM_MIP_BRANCHDIR
  double bigm_for_inttol;        // ZQ_DPARAM_MIP_BIGM_FOR_INTTOL
  double addcutper_tree;         // ZQ_DPARAM_MIP_ADDCUTPER_TREE
  double addcutper;              // ZQ_DPARAM_MIP_ADDCUTPER
  double pcost_factor;           // fixed 0.5: pseudo-cost update factor
  double half;                   // 0.5 at load
  double redcostfix_cutoff;      // ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF
  double redcostfix_cutoff_tree; // ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE
  double branch_ref_factor;      // 20.0 at load
  double addcutobjtol;           // ZQ_DPARAM_MIP_ADDCUTOBJTOL
  double approx_stop;            // target of the nested caller's stop tests
  double cutoffobj;              // ZQ_DPARAM_MIP_CUTOFFOBJ
  int usecutoffobj;              // ZQ_IPARAM_MIP_USECUTOFFOBJ
  int printlevel;                // print level of the search (0x20 load messages, 0x40 bound trace)
  int general_mode;              // ZQ_IPARAM_MIP_GENERAL_MODE
  int heulevel;                  // ZQ_IPARAM_MIP_HEULEVEL
  int heu_mode;                  // ZQ_IPARAM_MIP_HEU_MODE, or 2 by general_mode
  int enum_heumode;              // ZQ_IPARAM_MIP_ENUM_HEUMODE
  int nint_loaded;               // nint at load
  int fp_mode;                   // ZQ_IPARAM_MIP_FP_MODE (adjusted at load)
  int fp_heu_mode;               // ZQ_IPARAM_MIP_FP_HEU_MODE
  double fp_weight;              // ZQ_DPARAM_MIP_FP_WEIGHT
  int fp_opt_method;             // ZQ_IPARAM_MIP_FP_OPT_METHOD
  int fp_projection;             // ZQ_IPARAM_MIP_FP_PROJECTION
  double fp_timlim;              // ZQ_DPARAM_MIP_FP_TIMLIM
  int fp_itrlim;                 // ZQ_IPARAM_MIP_FP_ITRLIM
  int maxnum_mip_sol_storage;    // ZQ_IPARAM_MIP_MAXNUM_MIP_SOL_STORAGE
  int polish_num_branch_next;    // ZQ_IPARAM_MIP_POLISH_NUM_BRANCH_NEXT (clamped at load)
  int polish_max_branch_count;   // ZQ_IPARAM_MIP_POLISH_MAX_BRANCH_COUNT (clamped at load)
  double polish_alpha_target;    // ZQ_DPARAM_MIP_POLISH_ALPHA_TARGET (clamped at load)
  int strongbranchlevel;         // ZQ_IPARAM_MIP_STRONGBRANCHLEVEL
  int strongbranchdonum;         // ZQ_IPARAM_MIP_STRONGBRANCHDONUM
  int treereorderlevel;          // ZQ_IPARAM_MIP_TREEREORDERLEVEL
  int treereordermode;           // ZQ_IPARAM_MIP_TREEREORDERMODE
  int branchrule;                // ZQ_IPARAM_MIP_BRANCHRULE
  double branch_top_val_diff_weight; // ZQ_DPARAM_MIP_BRANCH_TOP_VAL_DIFF_WEIGHT
  int localbranchnum;            // ZQ_IPARAM_MIP_LOCALBRANCHNUM
  int sub_level;                 // nesting level: 0 top-level solve
  int parent_info;               // open-node limit of a nested search (0 none)
  double parent_bound;           // parent's bound (minimisation sense)
  int sub_kind;                  // kind of nested search
  int parent_nodes;              // parent's node count added to the active nodes
  int solvertype;                // ZQ_IPARAM_MIP_SOLVERTYPE
  int keepinmem;                 // ZQ_IPARAM_MIP_KEEPINMEM
  int heu_budget;                // set by the nested caller and the root cut driver
  int nodepool_init;             // 32000: initial node-pool size
  int lp_flag2;                  // flag of the relaxation steps
  double lastsol_timlim;         // ZQ_DPARAM_MIP_LSOLTIMLIM
  int branch_prio;               // ZQ_IPARAM_MIP_BRANCH_PRIO
  int branch_limit;              // ZQ_IPARAM_MIP_BRANCH_LIMIT
  double itrlim;                 // ZQ_DPARAM_MIP_ITRLIM
  double itrlim_nlp;             // ZQ_DPARAM_MIP_ITRLIM_NLP
  double itrlim_sim;             // ZQ_DPARAM_MIP_ITRLIM_SIM
  double itrlim_ipm;             // ZQ_DPARAM_MIP_ITRLIM_IPM
  double cuttimlim;              // ZQ_DPARAM_MIP_CUTTIMLIM
  double switchfac_sim_ipm_iter; // ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_ITER
  double switchfac_sim_ipm_time; // ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_TIME (0 with general_mode 0x10)
  int anodes_switch_df;          // ZQ_IPARAM_MIP_ANODES_SWITCH_DF
  int saved_selrule;             // rule before the switch-over to depth-first; -1 none
  int prelevel_tree;             // ZQ_IPARAM_MIP_PRELEVEL_TREE
  int pseudocost_rule;           // ZQ_IPARAM_MIP_PSEUDOCOST_RULE
  double pcost_w_lo;             // pseudo-cost weight of the smaller side
  double pcost_w_hi;             // pseudo-cost weight of the larger side
  int pcost_depth;               // 7 at load
  int use_int_zero_tol;          // ZQ_IPARAM_MIP_USE_INT_ZERO_TOL
  bnb_mip_callback mip_callback; // new-incumbent callback (from orig_model when given)
  void *mip_callback_data;       // its user data
  int no_report;                 // incumbents kept in the record only
  int use_partialsol_level;      // ZQ_IPARAM_MIP_USE_PARTIALSOL_LEVEL
  int try_bnp;                   // ZQ_IPARAM_MIP_BNB_TRY_BNP
  double work_factor;            // size factor of the work weights
  double lp_factor;              // LP size factor
  int symmetry_mode;             // ZQ_IPARAM_MIP_SYMMETRY_MODE
  int symmetry_nonz;             // ZQ_IPARAM_MIP_SYMMETRY_NONZ
  int one_a;                     // 1 at load
  int alldiff_method;            // ZQ_IPARAM_MIP_ALLDIFF_METHOD
  int sollim;                    // ZQ_IPARAM_MIP_SOLLIM; negative: no limit
  int caller_flag;               // flag a nested caller hands to its child; 0 at load
  int stop_data[2];              // caller's stop data carried through a nested search
  int sb_obs_cap;                // cap of the strong-branching observation threshold; 0 none
  int nest_depth;                // depth in a chain of nested searches; 0 top level
  int nest_depth_max;            // nesting depth from which heuristic sub-MIPs run at level 1:
                                 // twice the top-level search's heuristic level, kept by its
                                 // children
  struct ZQmipsol *outer_mipsol; // MIP block of the outermost solve of the chain, or null

  // --- Search state and counters ---
  node_cmp_fn node_cmp;          // node comparator in force
  int bnb_status;                // 0 none, 1 unbounded, 2 infeasible, 3 incumbent, 4 optimal, +-5
                                 // by tolerance, BNB_STATUS_INF_OR_UNB (-6) infeasible or unbounded
  uint32_t stop_reason;          // 3 root, 0 normal, 1 time, 2 interrupt, 5 root failed, 6 not
                                 // convex, 7 iterations, 8 solver unusable
  int root_incumbents;           // incumbents found outside tree nodes
  int heap_mark;                 // open nodes at the last incumbent
  int lp_solves_at_incumbent;    // lp_solves at the last incumbent
  int has_incumbent;             // -1 at load; 1 once stored; 2 stopped by the last-solution time
  lt_time last_sol_time;         // real time of the last incumbent
  lt_time start_time;            // the time from which the time limit runs
  int has_timlim;                // 1 when ZQ_DPARAM_MIP_TIMLIM is not -1
  double timlim;                 // ZQ_DPARAM_MIP_TIMLIM
  double timlim2;                // the same (a nested caller may replace it)
  lt_time bb_time;               // span of the whole search
  lt_time opt_time;              // span of the relaxation solves
  lt_time max_lp_time;           // longest simplex relaxation time of the reference
  int nrows_root;                // rows (cuts included) when the reference was measured
  lt_time solve_start;           // start of the whole MIP solve
  uint64_t search_id;            // number of this record's search, stamped at load and at a
                                 // slave's copy and never handed out twice (a record at a freed
                                 // record's address is told apart from it)
  int ref_iter_sim;              // simplex iterations of the reference solve (-1 barrier)
  int ref_iter_ipm;              // barrier iterations of the reference solve
  int ref_iter_nlp;              // nonlinear iterations of the reference solve
  double ref_work;               // largest weighted work of one relaxation solve
  double work_w_sim;             // weight of one simplex iteration
  double work_w_ipm;             // weight of one barrier iteration
  double work_w_nlp;             // weight of one nonlinear iteration
  int cut_counts;                // counters of the cut steps
  int lp_solves;                 // relaxations solved (ZQ_IINFO_MIP_LPCOUNT)
  int own_lp_solves;             // relaxations solved by this search itself
  int branches;                  // nodes taken and solved (ZQ_IINFO_MIP_BRANCHCOUNT)
  int cutoffobj_prunes;          // nodes fathomed by the cutoff-objective test or pruning
  int scanback_moves;            // dead nodes whose complement the scan-back moved up the tree
  int scanback_splits;           // of those, failed sides reopened higher up with a better bound
  int nscuts_used;               // reserve-counted cuts the cut rounds added so far (of nscuts)
  double iter_sim;               // simplex iterations
  double iter_ipm;               // barrier iterations
  double iter_nlp;               // nonlinear iterations
  int cnt_a, cnt_b, cnt_c;       // three further counters copied to the MIP block
  int open_nodes;                // open node count (ZQ_IINFO_MIP_ACTIVENODES with parent_nodes)
  int cut_branch_count;          // raised by cut branching
  int check_cut_duals;           // test cut-row duals in the dual bound
  int check_rhs_changes;         // compare right-hand sides in the dual bound
  uint32_t start_state;          // basis state: 0 none, 1 installed, 2 usable, 3 cut back, 4 in
                                 // place

  // --- Work arrays, pools and structure data ---
  double *dwork;                 // [dwork_len] general double work
  int *iwork;                    // [iwork_len] general int work
  int dwork_len;                 // length of dwork
  int iwork_len;                 // length of iwork
  int *iwork2;                   // [ncols + nrows + nint + ncols] block; first ncols
  int *iwork2_rows;              // second part of iwork2 (nrows)
  NodePool pool;                 // node pool
  BasicPool bpool;               // basis pool
  void *cpinfo;                  // cp_info: row lists of the cut generators (root set-up)
  void *cgraph;                  // conflict graph handed to bnb_load, or null
  int is_nlp;                    // 1 when the model has nonlinear parts
  int dive[4];                   // dive list
  int nlocal;                    // its length
  int backtrack[4];              // backtrack list
  int nbacktrack;                // its length
  int dive_node;                 // node the next selection must take, -1 none
  int dive_length;               // selections from the dive list since the last heap pick
  int last_branch;               // -1 at load
  int *prio;                     // branching priorities
  int prio_owned;                // prio is freed at unload while set
  float *root_down;              // [ncols] root objective change per unit down (root block)
  float *root_up;                // [ncols] root objective change per unit up (root block)
  float *root_row_dual;          // [nrows] root duals (linear models only, root block)
  int *iwork2_int;               // third part of iwork2 (nint)
  int *iwork2_cols;              // fourth part of iwork2 (ncols)
  double *root_x;                // [ncols] root relaxation values (root block)
  double *root_dj;               // [ncols] root reduced costs (root block)
  int *gint_work[3];             // block of 3 (nint - nbin) ints in three parts
  double root_obj;               // root relaxation objective
  int have_root_data;            // root data present
  int nfixed;                    // columns fixed by tightening and probing
  double *rc_saved;              // [ncols] last trusted reduced costs
  double rc_dualobj;             // dual objective that came with them
  int rc_kept;                   // 1 once they were stored
  int root_retighten;            // 1 (at load): the root passes after the cuts probe and re-solve
  int nfixed_top;                // integer columns fixed at the top
  int skip_lp_check;             // suppresses the bound-consistency check until the loop starts
  double *lb;                    // [ncols] current column bounds (bounds block)
  double *ub;                    // [ncols] (bounds block)
  double *rhs;                   // [nrows] right-hand sides (bounds block)
  double *row_slack_ub;          // [nrows] 0 for an equality, 1e30 otherwise (bounds block)
  double *row_amax;              // [nrows] largest |coefficient| (bounds block)
  int *knap_rows;                // rows of the implied-integer search
  int n_round_rows;              // rows the rounding heuristics may repair
  int *round_rows;               // their list
  int n_knap_rows;               // length of knap_rows
  int n_knap_gub_rows;           // GUB rows listed in knap_rows after its first n_knap_rows
  int *penalty_col;              // [nrows] penalty column plus 1, 0 none
  int n_ivb_pairs;               // aggregated/disaggregated row pairs
  int *ivb_pairs;                // their list
  int col_class_count[10];       // columns per column-class group
  double int_cost_max;           // largest |cost| of a costed integer column
  double int_cost_min;           // smallest |cost| of a costed integer column
  int ivb_len;                   // variable-upper-bound links kept
  int *ivb_col;                  // [ncols] link codes
  int *ivb_col2;                 // [ncols] second link codes
  double *ivb_ratio;             // [ncols] link ratios
  int ivb_single;                // single-link flag
  int *dup_cols;                 // [2 ncols] duplicate-column chains, null when none
  int *par_cols;                 // [2 ncols] parallel-pattern chains, null when none
  double *sb_link_val;           // [ncols] matching value of the switching binary
  int *sb_link_col;              // [ncols] switching binary plus 1
  int n_level_cols;              // length of the level list
  void *level_cols;              // level list records {double level, int column}
  int *level_rank;               // [ncols] place of each column in the level list
  int ntrees;                    // separate trees of a block-decomposed search; 0 single tree
  int n_indep_blocks;            // independent blocks
  int ntrees_tail;               // trailing blocks a complete point does not need
  int *col_tree;                 // [ncols] tree index plus 1
  int *tree_cols;                // columns of all trees, tree by tree
  int *tree_col_end;             // end of each tree's stretch
  double *tree_x;                // assembled point over all columns
  double *tree_best_obj;         // per tree best objective (model sense)
  double *tree_cutoff;           // per tree cutoff
  int *tree_status;              // per tree: 0 none, 3 solution, 4 closed
  double *tree_full_obj;         // objective of the assembled point
  double *tree_bound;            // per tree lower bound
  double tree_bound_offset;      // constant added to the sum of the tree bounds
  int *tree_sol_count;           // per tree block solutions stored
  int *tree_root;                // root node of each tree
  ::heap *tree_heaps;            // one heap per tree
  int cur_tree;                  // tree being searched, -1 none
  int tree_cut_start;            // cuts below it stay active in every tree
  uint32_t link_flags;           // linking-column flag word
  int nlink;                     // linking columns
  int *link_cols;                // their list (owned; freed at unload)
  int link_split_easy;           // enumeration flag: 1 when the parts left without the
                                 // linking columns are easy
  int gub_disjoint;              // no binary lies in two GUB rows
  int group_mode;                // colrow_work splits the GUB binaries into signed column groups
                                 // (GUB rows exist and no binary lies in two of them)
  int *gub_rows;                 // GUB row block
  int n_gub;                     // GUB rows
  int *row_work;                 // last nrows entries of colrow_work
  void *gub_stat;                // per-GUB records
  int *colrow_work;              // [ncols + nrows] signed GUB-cover references
  int *gub_cnt;                  // further GUB arrays
  double *gub_val;
  int *gub_work_a;
  int *gub_work_b;
  int *gub_mark;
  int *gub_sel;
  int n_gub_sel;
  int *gub_col_mark;
  int cut_round;                 // -1 at load
  int own_rhs;                   // depth of the node whose tree cut rounds run; 0 at the root
  int in_tree;                   // 1 while the serial node loop runs
  uint8_t simple_enum;           // simple-enumeration answer when the tree was opened
  int cuts_at_open;              // cuts pooled when the root cut rounds ended
  int row_nnz;                   // nonzero capacity of the row-wise matrix at load
  int nshort_rows;               // rows with fewer than 3 nonzeros
  int lp_check_count;            // relaxations whose answer was checked
  int lp_call_count;             // relaxation calls
  int coef_changes;              // coefficients the lifting and reduction changed since
                                 // the last successful relaxation solve
  int coef_changes2;             // coefficients they deleted in that time
  int n_costed_implied;          // costed implied-integer columns
  uint8_t pure_int;              // every column integer and every row integral
  uint8_t round_except_eq_gub;   // the rounding test
  int single_knap_row;           // single knapsack row plus 1 (0 none, -1 several)
  uint8_t is_transport;          // transport problem recognised
  int fp_active;                 // set while the feasibility pump runs
  double fp_distance;            // its current distance
  int fp_solutions;              // integer-feasible projections of the pump in this search
  int fp_part_count;             // entries of the pump's partial integer point (-1 allocation
                                 // failed)
  int fp_part_nfrac;             // fractional integer columns of the projection it came from
  int *fp_part_sol;              // [2 nint] its columns, then their values (null before first use)
  int cut_round_active;          // set while a root cut round runs
  int cut_round_ncuts;           // cuts of the current round
  double cutoff_at_load;         // cutoff at load
  int cut_branch_int_sum;        // flag of cut branching
  int pool_capacity;             // capacity of the MIP solution pool
  int nsol_pool;                 // solutions stored in it
  int *pool_use;                 // [pool_capacity] per-slot use counts (inside pool_rows)
  int *pool_order;               // [pool_capacity] recency list (inside pool_rows)
  int pool_ncols;                // integer columns per pool row
  int *pool_rows;                // block of pool rows and the arrays above
  uint8_t *pool_free;            // [pool_capacity * pool_ncols] free-position marks
  double *pool_obj;              // [pool_capacity] objectives
  int *pool_work;                // [pool_ncols] work row
  int polish_at;                 // branches at the last polishing try
  int polish_round;              // round counter of tree polishing (stamps compare with it)
  int *pool_stamp;               // [pool_capacity] polish_round at which a slot last served (inside
                                 // pool_rows)
  char *msgbuf;                  // caller's buffer for formatted log lines
  RG *rg;                        // random generator (Mersenne Twister, seed 10009)
  int nested;                    // 1 when the search runs nested inside a heuristic
  int nested_kind;               // kind of nested search; 0 at load
  void *syminfo;                 // symmetry data (none yet)
  int orbital_fixing;            // 1 when orbital fixing runs in the tree
  double lp_iter_sum;            // simplex iterations of all relaxations
  int lp_iter_count;             // divisor of the log's iterations per node
  int one_b, one_c;              // 1 and 1 at load
  int *vub_bin1;                 // [2 ncols] per continuous column a binary it needs at 1 to be
                                 // positive (plus 1), 0 none; null when no column has two
  int *vub_bin2;                 // = vub_bin1 + ncols: a second such binary (plus 1), 0 none
  int *int_least_pos;            // [nint] least positive value of each integer column (0 none);
                                 // null when no column has one above 1
  // Implied variable-bound links kept across the cut calls of a search (the
  // root set-up fills the upper store once; null when absent).
  int *stored_ivub_link;         // [ncols] upper link code per column, 0 none
  double *stored_ivub_coef;      // [ncols] its own coefficient (general-integer literal), else 0
  int *stored_ivlb_link;         // [ncols] lower link code per column, 0 none
  double *stored_ivlb_coef;      // [ncols] its coefficient

  // --- Driver-owned buffers outside the listed layout ---
  int stop_flag;                 // set once a poll asked to stop; every later poll answers -1
  int offered;                   // integer-feasible points offered to the incumbent update
  double *inc_x;                 // [ncols] incumbent in working-model space
  double *inc_image;             // [loaded model's columns] incumbent mapped to the loaded model
  int inc_image_len;             // length of inc_image
  double *lb_at_load;            // [ncols] model bounds before integer rounding (restored at
                                 // unload)
  double *ub_at_load;            // [ncols]
  int bounds_saved;              // lb_at_load/ub_at_load hold the model's bounds
  double feastol_saved;          // model's ZQ_DPARAM_SOLVER_FEASTOL before load
  int feastol_changed;           // 1 when the load raised it
  int inmip_saved;               // the model's in-MIP mark before load
  int inmip_set;                 // 1 when the load set that mark
  int nint_at_start;             // integer columns when bnb_solve started
  double *round_dwork;           // [round_dwork_len] work of the node rounding, kept between nodes
  int *round_iwork;              // [round_iwork_len] int work of the node rounding
  int round_dwork_len;           // its length (grown on demand, freed at unload)
  int round_iwork_len;           // its length

  // --- Family state hanging off the search ---
  tight_state *tight;            // the tightening family's record (tighten/tighten.h): created by
                                 // tight_get on first use, freed by tight_release at unload

  // --- Cut rounds of the whole search ---
  int cut_round_count;           // counted rounds of every cut-round loop of this search
                                 // (early-stop window)
  int softknap_kind_c;           // structural soft-knapsack cuts of this search: 0 not run yet, -1
                                 // none filed

  // --- Neighbourhood heuristics (mip/submip/) ---
  int fix_target;                // adaptive fixing target of the guess-and-fix dives; 0 at load
                                 // reads as nint
  double submip_work;            // weighted iterations of the sub-MIPs of this search (work units)
  double submip_bound;           // bound (minimisation sense) the last sub-MIP that shares as a top
                                 // search proved for its problem; -1e30 otherwise
  int parsol_runs;               // runs of the partial-start heuristic in this search (it runs
                                 // once)
  int relaxgin_done;             // 1 once the relaxed general-integer heuristic ran in this search
  int bisection_done;            // 1 once the objective bisection ran or found the objective
                                 // unsuitable
  int pump_dive_done;            // 1 once the dive from the pump's partial point was considered in
                                 // this search
  int missing_noted;             // bits of the steps that logged once that their input was
                                 // missing in this search (MISSING_* of search_codes.h)
  int max_clique_done;           // 1 once the maximal clique cuts of the pair rows ran in this
                                 // search
  struct submip_blocks *blocks;  // independent integer blocks for block-by-block sub-MIPs, or null
  int blocks_owned;              // 1 when the block search made *blocks (it frees them)
  int sb_top_follow;             // 1 (at load): a side failed at the top follows its implications
  int two_cost_lattice;          // 1 (at load): the objective lattice of two costs bounds and cuts off
  int gub_row_scores;            // 1 (at load): the basis Gomory round breaks ties by GUB row scores
  int root_rows_costs;           // 0 (at load): 1 lets root costs also read link, big-member and zero rows
  int fs_room_moves;             // 0 (at load): 1 lets flow cover rows read suppliers and consumers at bounds
  int objcut_flags;              // bit 2: the objective-level cut of the search is in the pool (at
                                 // objcut_pos - 1)
  int objcut_pos;                // pool position + 1 of that cut, 0 none
  double objcut_bound;           // objective bound (constant included, minimisation sense) the cut
                                 // stated when it was filed
  int objcut_mode;               // 2 once the objective-level search set its cut (or found every
                                 // objective column fixed); 0 at load
  // Objective cuts of the cut drivers, kept for the whole search: a later
  // call raises or rewrites the cuts an earlier one filed. Each reference is
  // 0 or +-(1 + pool index); the cut deletions keep them current.
  int obj_cut_ref;               // the objective-bound cut
  int obj_cut_flags;             // bit 2: obj_cut_ref names a pooled cut
  double obj_cut_level;          // level the objective-bound cut enforces (internal sense,
                                 // constant included)
  int objcut2_face_ref;          // two-value cuts: face of the (P, Q) hull
  int objcut2_amin_ref;          // lower count on the first group
  int objcut2_amax_ref;          // upper count on the first group
  int objcut2_bmin_ref;          // lower count on the second group
  int objcut2_bmax_ref;          // upper count on the second group
  int objcut2_seen;              // a two-value run recorded its level and bound
  double objcut2_level;          // level of the last two-value run (linear part, internal sense)
  double objcut2_bound;          // bound of that run
  double obj_shift;              // objective at the most favourable bounds (last two-value run)
  int obj_two_coefs;             // 1 when the free objective coefficients (minimisation sense) take
                                 // exactly two values, each column bounded on its improving side
  double obj_coef_a;             // the first of those two values
  int obj_nclasses;              // distinct objective coefficients of the integer columns (above
                                 // the zero tolerance)
  int *obj_class;                // [ncols] class 1 .. obj_nclasses of an integer column's
                                 // coefficient, 0 negligible or not integer

  // --- Probing (mip/probe/) ---
  double probe_root_obj;         // incumbent objective (model sense) at the last full root probing
};

// The root of the tree being searched: in a search split into blocks, the
// current block's root (the record's root until the blocks' search starts).
inline int bnb_tree_root(const bnbdata *b) {
  return b->ntrees > 0 && b->cur_tree >= 0 && b->tree_root ? b->tree_root[b->cur_tree]
                                                           : b->root_node;
}
// Whether node k is the root of the tree being searched.
inline bool bnb_is_tree_root(const bnbdata *b, int k) { return k == bnb_tree_root(b); }
// The heap of the tree being searched (in block mode the waiting trees keep
// their own heaps until their turn).
inline heap *bnb_heap_in_force(bnbdata *b) { return &b->heap; }

// Life cycle (the record belongs to the caller).
int bnb_load(bnbdata *bnb, ZQmodel *model, ZQmodel *orig_model, BandBPam *model_pam,
             const BandBPam *pam, lt_time start_time, int printlevel, int sub_level,
             lt_time solve_start, void *cgraph, char *msgbuf);
int bnb_load_reduced(bnbdata *bnb, ZQmodel *model, const BandBPam *pam, lt_time start_time,
                     int printlevel, char *msgbuf);
void bnb_unload(bnbdata *bnb);
// A search number not handed out before in this process (never 0).
uint64_t bnb_new_search_id();

// The search: mode 1 for a top-level solve, 0 for nested searches.
int bnb_solve(bnbdata *bnb, int mode);
// One relaxation of a record prepared by bnb_load_reduced.
int bnb_solve_opt_only(bnbdata *bnb, int *status, const char *name);
// Grows the int and double work arrays to fit the model's rows and pooled
// cuts; 2001 when memory runs out, else 0.
int bnb_increase_work(bnbdata *bnb);
