// The model record and the internal services of the model subsystem that
// other folders use: solution blocks, change bookkeeping, statistics, logging
// and the profiler.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "env/env.h"
#include "foundation/lt_time.h"
#include "model/run_settings.h"
#include "tarvo.h"

struct lmat;
struct glp;
struct spx_cost_memo;
struct KKT;
struct cutpool;
struct SPData;
struct GAInstance;
struct SPNameList;
struct Instruction;
struct model_name_index;
struct instr_load_state;
struct mip_model_state;
struct reform_lists;

// ---------------------------------------------------------------------------
// Solution blocks.

// Continuous solution block (simplex, interior-point and nonlinear results).
struct ZQsol {
  // objective and infeasibilities of the basic (or nonlinear) solution
  double pobj;     // primal objective
  double pinfeas;  // primal infeasibility
  double dinfeas;  // dual infeasibility
  double dobj;     // dual objective
  double ipm_pobj;     // interior-point primal objective
  double ipm_pinfeas;  // interior-point primal infeasibility
  double ipm_dinfeas;  // interior-point dual infeasibility
  double ipm_dobj;     // interior-point dual objective
  // point, duals and basis
  int *cbas;       // [ncols_alloc] column basis statuses
  int *rbas;       // [nrows_alloc] row basis statuses
  double *slack;   // one block of 2 * nrows_alloc; y is its second half
  double *y;       // [nrows_alloc] row duals (inside the slack block)
  double *dj;      // one block of 2 * ncols_alloc; x is its second half
  double *x;       // [ncols_alloc] primal values (inside the dj block)
  double *dj_cone;                             // [ncols_alloc], only while the model has cones
  double *ipm_slack, *ipm_y, *ipm_dj, *ipm_x;  // paired like slack/y and dj/x
  void *row_work;                              // per-row scratch of the result readers
  int row_work_len;                            // bytes of row_work
  int ncols_alloc, nrows_alloc;                // room of the column and row arrays
  int ncols, nrows;                            // columns and rows the block answers for
  int nposd_vals;                              // entries of posd_x / posd_s
  double *posd_x, *posd_s;  // [nposd_vals] semidefinite block values and their duals
  // statuses (ZQ_STATUS_*)
  int model_status;   // status of the last solve
  int basic_status;   // status of the basic solution
  int ipm_status;     // status of the interior-point solution
  int primal_status;  // primal solution status
  int dual_status;    // dual solution status
  // counters of the last solve
  double bar_iter, sim_iter, nlp_iter;  // barrier, simplex and nonlinear iterations
  int method;                           // solver used plus one, 0 none
  int nfact_ok, nfact_stb, nfact;       // factorisations: fine, with stability repairs, all
  lt_time solve_time;                   // time of the solve
  // multistart
  double msw_pobj;          // best multistart objective
  int msw_pass, msw_nsol;   // passes made, solutions kept
  int msw_status;           // status of the multistart search
  int msw_done;             // 1 once a multistart run has completed on the block
  double msw_saved_iter[3]; // barrier, simplex, NLP iterations kept over a re-solve
  int sim_threads, bar_threads, nlp_threads;  // threads used by each solver kind
  double *thread_load;      // per-thread work shares of the last parallel solve, or null
  int cc_nthreads;          // threads of the last concurrent run that wrote the block (1 none)
  double *thread_times;     // [cc_nthreads] per-thread times of that run, owned; or null
  // Running totals of one LP route call: the simplex, barrier and nonlinear
  // iterations and the three factorisation counters of its earlier attempts
  // (and of an explicit dual solved before it), zeroed when the call's final
  // counts are written.
  double run_sim_iter, run_bar_iter, run_nlp_iter;  // iterations of the earlier attempts
  int run_nfact_ok, run_nfact_stb, run_nfact;       // their factorisation counters
};

// MIP solution block.
struct ZQmipsol {
  // incumbent
  double mip_obj_ext;        // objective found by an external MIP solver
  double mip_obj;            // incumbent objective
  double mip_bestbound;      // best bound of the search
  int *mip_rbas, *mip_cbas;  // [nrows] / [ncols] basis of the LP with the integers fixed
  double *mip_x;             // [ncols] incumbent point
  double *mip_y, *mip_dj;    // [nrows] / [ncols] duals and reduced costs of that LP
  int nposd_vals;            // entries of posd_x / posd_s
  double *posd_x, *posd_s;   // [nposd_vals] semidefinite values and duals of the incumbent
  // solutions proposed by the host (objective callback)
  int ins_obj_status;                // status of the last proposed objective
  double ins_obj_value, ins_obj_aux;  // proposed objective and its auxiliary value
  int mip_ext, mip_ext_status;       // an external MIP solver ran; its status
  int MIPstatus;                     // status of the search (ZQ_STATUS_*)
  int local_opt;                     // a relaxation of the search was solved to a local optimum only
  // search counters
  int lp_count;       // LPs solved
  int branch_count;   // branches made
  int active_nodes;   // open nodes
  int new_ipsol;      // a new incumbent was found since the last callback
  int ltype;          // kind of the last node LP (info 11310)
  int heu_level;      // heuristic level in force (1 and more: heuristics ran)
  double sim_iter, bar_iter, nlp_iter;  // iterations of the node solves
  lt_time tot_time, heu_time, opt_time;  // total, heuristic and time to the optimum
  int last_branch_status;    // status of the last branch, -1 none
  double last_branch_obj;    // objective of the last branch
  int cut_counts[36];        // cuts added per family (RS_CUT_*)
  ZQmipsol *mip_run_block;   // block of the run in progress, answered while it runs
  double aopt_time_to_stop;  // seconds left before the search stops, -1 none
  int mip_threads;           // threads of the search
  double *thread_load;       // per-thread work shares, or null
  int strategy_mask;         // search strategy bits in force
  int nfact_ok, nfact_stb, nfact;  // factorisations: fine, with stability repairs, all
  int ncutoff_nodes;         // nodes cut off by the bound
  double mip_abs_gap, mip_rel_gap;  // final absolute and relative gaps
  int cc_nthreads;           // threads of the last concurrent MIP run that wrote the block (1 none)
  double *thread_times;      // [cc_nthreads] per-thread times of that run, owned; or null
  int in_cut_phase;          // 1 while the root's cut rounds run, else 0
};

// Global-solver solution block.
struct ZQgopsol {
  double gop_obj, gop_bestbound;  // best objective and best bound
  double *gop_x;                  // [ncols] best point
  int nposd_vals;                 // entries of posd_x / posd_s
  double *posd_x, *posd_s;        // [nposd_vals] semidefinite values and duals
  int GOPstatus;                  // status of the search (ZQ_STATUS_*)
  double lp_count, nlp_count, mip_count;  // subproblems solved by kind
  double sim_iter, bar_iter, nlp_iter, mip_branch, bb_iter;  // iterations, branches, boxes
  double gop_rel_gap, gop_abs_gap;  // final relative and absolute gaps
  int nbox, active_boxes, new_sol, max_depth;  // boxes made, open, new-solution flag, depth
  double tot_time, first_time, best_time;      // total, to the first and to the best solution
  double boxqp_mark;              // mark of the box-QP path, -1 unset
  int nfact_ok, nfact_stb, nfact;  // factorisations: fine, with stability repairs, all
  int gop_warn;                   // warning shown in the summary
  int gop_threads;                // threads of the search
  double *thread_load;            // per-thread work shares, or null
  double measures[4];             // primal infeasibility, second measure, two further values
                                  // (items 11617, 11618, 11633, 11634); nothing sets them yet
  int further_count;              // further global count (item 11635); nothing sets it yet
  int nsols;                      // solutions found (compared with the solution limit)
  int loaded;                     // 1 when the block holds a solution loaded from another block
  double best_iter;               // box iteration at which the best solution was found
  int nvals;                      // entries of vals
  double *vals;                   // [nvals] value list that travels with the solution, owned
};

// Block structure of a model.
struct ZQblockinfo {
  int *col_block, *row_block;       // [ncols] / [nrows] block of each column and row, as loaded
  int nblocks;                      // blocks
  int dec_type;                     // decomposition type (1 loaded)
  int *row_aux, *col_aux, *rc_work;  // scratch: [nrows], [ncols], [nrows + ncols]
  char *title, *text1, *text2;      // 255 characters each
  int *blk_nrows, *blk_ncols, *blk_nnz;  // [nblocks] rows, columns, nonzeros per block
  int *blk_rowfill, *blk_colfill;        // [nblocks] fill cursors while lists are built
  int **blk_rows, **blk_cols;            // [nblocks] row and column lists per block
  int *stage_row_beg, *stage_col_beg;    // first row and column of each stage, null none
};

// Irreducible infeasible set: the result record of an IIS analysis
// (src/iis/), replaced by each ZQfindIIS call and kept after it.
struct ZQiisinfo {
  // result
  int result;                       // error code of the last analysis
  int level;                        // analysis level in force at its end (bits)
  int relaxed;                      // 1 when the set is that of a relaxation (item 11863)
  // members: counts and lists (sufficient members first)
  int nsuf_rows, niis_rows, nsuf_cols, niis_cols;  // sufficient and irreducible rows, bounds
  int nsuf_ints, niis_ints, nsuf_sets, niis_sets;  // the same for integrality and sets
  int *rows;                        // [nrows] rows of the set (sufficient first)
  int *bnd_cols, *bnd_types, *int_cols;  // [ncols] bound columns, bound kind (-1 lower,
                                         // 1 upper), integer columns
  int *sets;                        // [nsets] sets of the set
  int ndrop_rows, ndrop_cols, ndrop_ints, ndrop_sets;  // members dropped so far
  int act_node;                     // tests still to do, an estimate (item 11857)
  // effort
  double iter[3];                   // simplex, barrier and NLP iterations of the analysis
  lt_time start_time;               // start of the analysis
  lt_time time;                     // time used so far
  int lp_count, nlp_count, mip_count;  // solves by kind
  int nthreads;                     // entries of thread_time
  double *thread_time;              // [nthreads] per-thread work seconds, or null
  // model class recorded by ZQfindIIS
  int is_lp, is_mip, is_qcp, is_nlp, is_cone;  // purely linear, integer, quadratic rows,
                                               // nonlinear, cones
  void *work;                       // work record of the running filter, not owned; null between runs
};

// Irreducible unbounded set: the result record of an IUS analysis.
struct ZQiusinfo {
  int method;                       // analysis level used (2 until an analysis sets it)
  int result;                       // error code of the last analysis
  int nsuf_cols, nius_cols;         // sufficient and irreducible columns
  int *cols;                        // [ncols] columns of the set (sufficient first)
  double sim_iter, bar_iter, nlp_iter;  // iterations of the analysis
  lt_time start_time;               // start of the analysis
  void *work;                       // work record of the running analysis, not owned
  lt_time time;                     // analysis time
  int lp_count, nlp_count, mip_count;  // solves by kind
  int act_node;                     // active count (item 11882)
  int further;                      // further count (item 11888); nothing sets it yet
  int is_lp, is_mip, is_qcp, is_nlp, is_cone;  // model class flags
};

// Record of host handle slots of a language binding.
struct ZQjavahandle {
  void *slot[12];  // handles the binding keeps with the model
};

// ---------------------------------------------------------------------------
// Model statistics. Counts over the model as loaded; the "0" ranges are
// measured on the model's data, the others start as copies of them and are
// kept for a rescaled view.
struct ZQstats {
  int ncol_lb, ncol_ub, ncol_bx, ncol_fx, ncol_fr;  // columns by bound kind
  int ncol_sb;                                      // semicontinuous columns
  int nrow_le, nrow_eq, nrow_ne, nrow_ge;           // rows by type
  int nrow_rng;                                     // ranged rows
  int nnz;                                          // nonzeros
  int max_row_nz, max_col_nz;                       // longest row and column
  double geo_row_nz, geo_col_nz;                    // geometric mean lengths
  int nbin, nint, ncont;                            // columns by type
  int nrow_bin, nrow_int, nrow_cont;                // rows by the column types they hold
  int nsets, nsos1, nsos2, nsos3, ncard;            // sets by kind
  int nsc;                                          // semicontinuous columns
  int nqc_nz, nqc_vars, nqc_rows, ncone_nz;         // quadratic and conic counts
  int nposd_vars, nalldiff;                         // semidefinite and all-different counts
  int nnlp_rows, nnlp_vars, nnlp_nz, nnlp_obj_nz;   // nonlinear counts
  // absolute ranges of coefficients (a), right-hand sides (b), costs (c),
  // upper (u) and lower (l) bounds: measured, then the rescaled view
  double amax0, amin0, bmax0, bmin0, cmax0, cmin0, umax0, umin0, lmax0, lmin0;  // measured
  double amax, amin, bmax, bmin, cmax, cmin, umax, umin, lmax, lmin;  // rescaled view
  int badscale0;               // bad-scaling bits of the measured ranges (1: coefficient ratio)
  int badscale;                // the same for the rescaled view
  int complete;                // 1 while the counts match the model
  int ncol_1nz, ncol_2nz, nrow_1nz, nrow_2nz;  // columns and rows with one or two entries
  int *row_rank;               // [2 * ncons]: rows by increasing entry count, then ranks
  int *col_rank;               // [2 * nvars]
  int rank_ncons, rank_nvars;  // dimensions the rank arrays were built for
};

// ---------------------------------------------------------------------------
// Profiler.
enum { MODEL_PROF_ROWS = 501 };
struct ZQprof_region {
  double t_start;  // start time of the open timing, seconds
  double t_total;  // accumulated seconds
  int ncalls;      // timings taken
  int index;       // row of the schema
  char name[256];  // region name
};
struct ZQprof_counter {
  int count;       // events counted
  int index;       // row of the schema
  char name[256];  // counter name
};

// Semidefinite block: dimension and lower-triangle table of variables (-1 absent).
struct ZQposd_block {
  int dim;   // order of the block
  int ntri;  // dim * (dim + 1) / 2
  int *var;  // [ntri]
};

// All-different group.
struct ZQalldiff {
  int size;           // columns in the group
  int lower, upper;   // value range of the columns
  int *cols;          // [size] the columns
};

// Jacobian and Hessian structures of nonlinear models.
struct ZQjacobian {
  int nnz, nnz2;            // entries; nonlinear (variable, row) pairs of aux1..aux3
  int *row_beg;             // row starts of the entries (objective first)
  int *col;                 // [nnz] column of each entry
  double *val;              // [nnz] value of each entry
  int *aux1, *aux2, *aux3;  // nonlinear pairs: starts, variables, positions ([nnz2] the last two)
};
struct ZQhessian {
  int nnz;            // entries
  int *beg1;  // [ncons + 1]
  int *beg2;  // [ncons + 2]
  int *idx1, *idx2;   // [nnz] row and column of each entry
  double *val;        // [nnz] value of each entry
};

typedef int (*ZQmodel_log_dispatch)(ZQmodel *model, const char *text, void *user_data);

// ---------------------------------------------------------------------------
// The model record. Allocated zero-filled; every array is owned unless noted.
// Array lengths are given in brackets; "alloc" sizes are the room reserved,
// ncons / nvars / nnz the part in use.
// One strategy slot of a concurrent run: the callback that configures the
// thread's model copy and a parameter file read into it first.
constexpr int kCcPathSlot = 1024;  // bytes of a parameter-file slot, terminator included
struct cc_strategy_slot {
  ZQ_STRATEGY_FUNC cc_strategy;       // strategy callback, or null
  char cc_param_file[kCcPathSlot];    // parameter-file path, empty none
};

struct ZQmodel {
  // 1. Links to other models and the environment.
  ZQenv *env;                  // owning environment (not owned)
  ZQmodel *parent;             // model this one derives from (presolved child, ...), not owned
  ZQmodel *origin;             // first model of a chain of copies and children, not owned
  ZQmodel *copied_from;        // source of ZQcopyModel (info item -99999), not owned
  ZQmodel *master_model;       // master of a decomposition worker; nothing sets it yet
  ZQmodel **workers;           // [nworkers] per-thread worker copies (multistart), owned
  int nworkers;                // entries of workers
  int msw_worker;              // non-zero on a per-thread worker copy of the multistart search
  ZQmodel *prep_model;         // resident presolved child of the LP route, owned
  void *prep_stack;            // postsolve record of prep_model (presolve's cont_poststack), owned
  ZQmodel *gop_child;          // child the global solver runs on; answers the 116xx items
  ZQmodel *ref_model;          // reference model of parameter-file loads (ZQsetParModel), not owned
  int parent_block;            // block of the whole model this model was extracted from, 0 none

  // 2. Status.
  int stop_flag;               // a callback asked the running solve to stop (cleared by the MIP entry)
  int status;                  // ZQ_STATUS_UNLOADED or ZQ_STATUS_LOADED
  int cb_access;               // callback access level now; < 0 refuses data queries from callbacks
  int cb_access_mode;          // access level a callback gets while a solver runs
  int err_optim;               // error code of the last optimize (info 11999)
  int model_type_override;     // model class reported instead of the computed one; -1 none
  char model_type_str[64];     // text of the model class (ZQI_model_type_str)
  int presolve_running;        // 1 while the MIP presolve runs (its progress items answer)
  int ipm_running;             // non-zero while the interior-point solver runs

  // 3. Host callbacks (function pointers stored as void *, with their user data).
  void *cb_progress;           // progress callback (ZQsetCallback)
  void *cb_progress_data;      // its user data
  void *cb_progress_aux;       // second progress function called beside it (internal relays)
  ZQ_MODEL_LOG_FUNC cb_log;    // host's model log function
  void *cb_log_data;           // its user data
  ZQmodel_log_dispatch cb_log_dispatch;  // log line dispatcher (host function, or a parent's relay)
  int in_callback;             // callback context of the line being logged
  int cb_context;              // context a log line is sent in; nothing sets it yet (0)
  void *cb_mip;                // new-MIP-solution callback
  void *cb_mip_data;           // its user data
  void *cb_ins_mipsol;         // callback that proposes MIP solutions to the search
  void *cb_ins_mipsol_data;    // its user data
  void *cb_ins_mipobj;         // callback that proposes a MIP objective bound
  void *cb_ins_mipobj_data;    // its user data
  void *cb_gop;                // new-global-solution callback
  void *cb_gop_data;           // its user data
  void *cb_funcalc;            // nonlinear function evaluator, one row at a time
  void *cb_funcalc_data;       // its user data
  void *cb_fde;                // combined value-and-derivative evaluator
  void *cb_fde_data;           // its user data
  void *cb_gradcalc;           // gradient callback (row-wise form)
  void *cb_gradcalc_fp;        // gradient callback (full form), when the host gave that one
  void *cb_gradcalc_data;      // its user data
  char *grad_avail;            // [ncons + 1] 1 where the host gives that gradient (objective first)
  void *cb_hessdccalc;         // second-derivative callback
  void *cb_hessdccalc_data;    // its user data
  void *cb_userinstruct;       // user function of the instruction lists (EP_USER)
  void *cb_userinstruct_data;  // its user data

  // 4. Parameters: private copies of the environment's records (no CommonPam), owned.
  SolverPam *SolverPam_;       // general solver parameters
  SplexPam *SplexPam_;         // simplex and LP-route parameters
  BandBPam *BandBPam_;         // MIP search parameters
  NLPPam *NLPPam_;             // nonlinear solver parameters
  GOPPam *GOPPam_;             // global solver parameters
  IISPam *IISPam_;             // IIS / IUS analysis parameters
  SPPam *SPPam_;               // stochastic parameters
  PamItem *AllPamItems;        // [nAllPamItems] descriptor list bound to the copies above
  int nAllPamItems;            // entries of AllPamItems
  int objsense;                // ZQ_MIN or ZQ_MAX (parameter ZQ_IPARAM_OBJSENSE)
  double obj_print_mul;        // factor on printed objective values (ZQ_DPARAM_OBJPRINTMUL)
  int string_lenlmt;           // longest string of the instruction lists, 1..256
  int use_namedata;            // use loaded names in files and reports
  int sol_report_style;        // solution report layout, 0..2
  int instruct_load_type;      // instruction-list load form, 0 or 1
  const lp_run_settings *run_settings;  // settings record of the running call (run_settings.h),
                                        // on the route's stack; null outside a steered call

  // 5. Sizes and linear data (column-wise matrix).
  int ncons;                   // constraints (rows)
  int nvars;                   // variables (columns)
  int nnz;                     // matrix nonzeros as given at load
  int ncons_alloc;             // row room of the row arrays
  int nvars_alloc;             // column room of the column arrays
  int nnz_alloc;               // entry room of arow / acoef
  double objconst;             // objective constant
  double *cost;                // [nvars_alloc] objective coefficients
  double *rhs;                 // [ncons_alloc + 1] right-hand sides
  char *contype;               // [ncons_alloc + 1] row types 'L', 'E', 'G', 'N'
  int *acol_beg;               // [nvars_alloc + 1] column starts in arow / acoef
  int *acol_len;               // [nvars_alloc] column lengths (gaps allowed after edits)
  int *arow;                   // [nnz_alloc + 1] row index of each entry
  double *acoef;               // [nnz_alloc + 1] value of each entry
  int acol_sorted;             // 1 when each column's rows ascend
  int nnz_used;                // entries in use: the sum of acol_len
  double *lb;                  // [nvars_alloc] lower bounds (-1e30 none)
  double *ub;                  // [nvars_alloc] upper bounds (1e30 none)
  char *vartype;               // [max(nvars, nvars_alloc)] 'C', 'B', 'I', 'S' (semicont.), or null
  int *var_priority;           // [nvars] branching priorities, null when none were given
  int sc_loading;              // 1 while ZQloadLPData rewrites semicontinuous data
  int nsc;                     // semicontinuous columns
  int nsc_alloc;               // room of the three sc_ arrays
  int *sc_col;                 // [nsc_alloc] semicontinuous columns
  int *sc_pos;                 // [nvars]: position + 1 in the semicontinuous list, 0 none
  double *sc_lb;               // [nsc_alloc] their lower bounds when on
  double *sc_ub;               // [nsc_alloc] their upper bounds when on
  int *rowmat_beg;             // row-wise copy: row starts, null until built
  int *rowmat_col;             // row-wise copy: column of each entry
  double *rowmat_val;          // row-wise copy: value of each entry
  int *acol_pos;               // row scans: a cursor per column, then the entry count per row
  int *acol_pos_rowcnt;        // [ncons] entries per row (the second part of acol_pos)
  int acol_pos_nvars;          // columns acol_pos was built for
  int acol_pos_ncons;          // rows acol_pos was built for
  double *rng_val;             // [ncons_alloc + 1] row ranges (two-sided rows), null when none
  int nart;                    // artificial columns appended by ZQaddArtificials (the last ones)
  int *mark_work;              // scratch of 3 * nvars ints, zero between calls
  int mark_work_len;           // entries of mark_work

  // 6. Names: one buffer per kind, offsets into it, pointer tables and name indexes.
  char *title;                 // model title
  char *objname;               // objective row name
  char *rhsname;               // right-hand-side set name (MPS)
  char *rngname;               // range set name (MPS)
  char *bndname;               // bound set name (MPS)
  char *rowname_buf;           // row names, 0-terminated one after the other
  int *rowname_off;            // [ncons_alloc + 1] offset of each row name in rowname_buf
  int rowname_size;            // bytes in use in rowname_buf
  char *colname_buf;           // column names, as for rows
  int *colname_off;            // [nvars_alloc + 1] offsets into colname_buf
  int colname_size;            // bytes in use in colname_buf
  char *conename_buf;          // cone names, as for rows
  int *conename_off;           // [ncones + 1] offsets into conename_buf
  int conename_size;           // bytes in use in conename_buf
  char **rowname_ptr;          // [ncons] row name pointers for the query layout, built on demand
  char **colname_ptr;          // [nvars] column name pointers, built on demand
  char **conename_ptr;         // [ncones] cone name pointers, built on demand
  model_name_index *rowname_hash;   // row name index, built on first lookup
  model_name_index *colname_hash;   // column name index, built on first lookup
  model_name_index *conename_hash;  // cone name index, built on first lookup
  int rowname_hash_built;      // 1 while rowname_hash matches the names
  int colname_hash_built;      // 1 while colname_hash matches the names
  int conename_hash_built;     // 1 while conename_hash matches the names
  char *blockname_buf;         // block names of a block structure, as for rows
  int *blockname_off;          // [nblocknames + 1] offsets into blockname_buf
  char **blockname_ptr;        // [nblocknames] block name pointers
  int nblocknames;             // block names loaded
  model_name_index *blockname_hash;  // block name index

  // 7. Structured data.
  // quadratic terms, stored per block (a block is the objective or one row)
  int nqcrows;                 // blocks with quadratic terms
  int nqcrows_alloc;           // room of the per-block arrays
  int *qc_cnt;                 // [nqcrows_alloc] terms of each block
  int *qc_row;                 // [nqcrows_alloc] row of each block (-1 the objective)
  int *qc_beg;                 // [nqcrows_alloc] first term of each block
  int *qc_conic;               // [nqcrows_alloc] conic form of each block (0 none)
  int *qc_rowmap;              // [ncons_alloc + 1], indexed by row + 1: block + 1, 0 none
  int qc_rowmap_len;           // entries of qc_rowmap
  int nqc_nnz;                 // quadratic terms in use
  int nqc_nnz_alloc;           // room of the per-term arrays
  int *qc_entry_row;           // [nqc_nnz_alloc] row of each term
  int *qc_col1;                // [nqc_nnz_alloc] first column of each term
  int *qc_col2;                // [nqc_nnz_alloc] second column of each term
  double *qc_val;              // [nqc_nnz_alloc] coefficient of each term
  double *qc_work;             // [2 * nvars_alloc] scratch of the quadratic services
  int *qc_colcnt;              // [nvars_alloc] terms each column appears in
  double *qc_scratch;          // scratch of the quadratic evaluators, null until needed
  int qc_cursor;               // block of the last term query (sequential reads)
  int qc_gaps;                 // 1 when deletions left gaps that compressQC removes
  int qc_conic_test;           // conic rows recognised: 0 not tested, -1 none, else the count
  int nnonlin_vars;            // columns in nonlinear or quadratic terms
  int nnonlin_rows;            // rows with nonlinear or quadratic terms
  // cones
  int ncones;                  // cones loaded
  int ncone_nnz;               // cone members in use
  int ncone_nnz_alloc;         // room of cone_col
  char *cone_type;             // [ncones] 'Q' quadratic, 'R' rotated, 'E' exponential, ...
  double *cone_alpha;          // [ncones] power-cone exponents
  int *cone_beg;               // [ncones + 1] first member of each cone in cone_col
  int *cone_col;               // [ncone_nnz_alloc] member columns
  int *cone_cnt;               // [ncones] members of each cone (gaps allowed), null when packed
  char *cone_of_col;           // [nvars_alloc] non-zero for columns in a cone
  // sets
  int nsets;                   // sets (SOS1/2/3, cardinality) loaded
  int nsets_alloc;             // room of the per-set arrays
  char *set_type;              // [nsets_alloc] set type character
  int *set_card;               // [nsets_alloc] cardinality bound of each set
  int *set_beg;                // [nsets_alloc + 1] first member in set_col
  int *set_col;                // [nset_nnz_alloc] member columns
  int *set_cnt;                // [nsets_alloc] members of each set
  int *set_dropped;            // [nsets_alloc] 1 for a set switched off (ZQsetSETSStatei)
  int *set_state;              // [nsets_alloc] 1 active, 0 relaxed; null: all active
  int nset_nnz;                // set members in use
  int nset_nnz_alloc;          // room of set_col
  int open_set;                // set being filled member by member, -1 none
  // semidefinite blocks, all-different groups, indicators
  int nPOSD;                   // semidefinite blocks
  ZQposd_block *posd_blocks;   // [nPOSD]
  int nalldiff;                // all-different groups
  ZQalldiff *alldiff_data;     // [nalldiff]
  int nind;                    // indicator constraints
  int nind_added;              // rows added when the indicators were applied
  int ind_applied;             // 1 once the indicators became rows
  int *ind_row;                // [nind] row each indicator switches
  int *ind_col;                // [nind] binary column of each indicator
  int *ind_val;                // [nind] column value (0/1) that activates the row
  int *ind_added_rows;         // [nind_added] rows added for the indicators
  double *ind_rhs;             // [nind] right-hand side of each indicator row
  char *ind_type;              // [nind] row type of each indicator row
  double *ind_coef;            // [nind] the indicator column's coefficient in its row before
                               // the rewrite, NaN when it had none; only while applied
  struct ZQpersp_data *persp_data;  // perspective-cut triples, null when none
  struct BLTData *blt_data;         // bilinear product terms, null when none
  struct TLTData *tlt_data;         // trilinear product terms, null when none
  // nonlinear structure
  int nnlp_nnz;                // nonlinear (row, column) pairs in use
  int nnlp_nnz_alloc;          // room of nlp_pos
  int nnlp_obj_nnz;            // columns nonlinear in the objective
  int *nlp_obj_col;            // [nvars_alloc], ascending
  int *nlp_obj_mark;           // [nvars_alloc]: position + 1 in nlp_obj_col
  int *nlp_beg;                // [nvars_alloc + 1]
  int *nlp_len;                // [nvars_alloc]
  int *nlp_pos;                // [nnlp_nnz_alloc]: position among the column's entries
  int *nlp_rowcnt;             // [ncons_alloc + 1]
  int *nlp_var_list;           // [nlp_var_list_len] per-variable nonlinear-variable list,
                               //   zeroed when linear data are converted to instruction lists
  int nlp_var_list_len;        // entries of nlp_var_list (the variable count then)
  // instruction list (the store belongs to the instruction-list subsystem)
  Instruction *instr;          // the instruction store, null when none
  int has_instructions;        // instruction-list-loaded flag
  int loading_instructions;    // 1 while a load runs
  int instr_work_idx;          // work slot of the interpreter in use, -1 none
  int instr_origin;            // 1 after a load through instruction lists
  int string_state;            // 0 no string table, -1 appended, 1 built
  int relax_depth;             // 0 a user's model; a relaxation child: parent's + 1
  int relax_mark;              // non-zero once the convex relaxation ran
  instr_load_state *instr_load;  // linearization record and operators met by the last load
                                 // (instruct/load_state.h), owned; null until a load writes it
  struct global_rows *global_rows;  // relaxation fields of the global family read by the row
                                    // loader and the packer (global/reform/global_rows.h),
                                    // owned; null reads as all zero
  struct relax_state *relax_state;  // the convex relaxation's lists, family links and convex-
                                    // function records (global/relax/relax_state.h), owned
  // priorities and start points
  int ltf_permuted;            // 1 while the data is in a lower-triangular order (ZQapplyLtf)
  int *iis_row_priority;       // [ncons] row priorities of the IIS analysis, null when none
  int *iis_col_priority;       // [nvars] column priorities of the IIS analysis, null when none
  double *var_start;           // [nvars] start point of the continuous solvers, null when none
  double *mip_var_start;       // [nvars] MIP start point, null when none
  int nvar_start_part;         // entries of the partial start point
  int *var_start_part_idx;     // [nvar_start_part] its columns
  double *var_start_part_val;  // [nvar_start_part] its values
  int nmip_var_start_part;     // entries of the partial MIP start point
  int *mip_var_start_part_idx;     // [nmip_var_start_part] its columns
  double *mip_var_start_part_val;  // [nmip_var_start_part] its values

  // 8. Coefficient statistics of the instruction list.
  double inst_min_coef;        // smallest absolute coefficient met (1e30 none)
  int inst_min_coef_col;       // its column
  int inst_min_coef_row;       // its row
  double inst_max_coef;        // largest absolute coefficient met
  int inst_max_coef_col;       // its column
  int inst_max_coef_row;       // its row

  // Concurrent runs. The strategy slots (owned, freed with the model) give
  // thread i its strategy callback and parameter file; a model copy made
  // for a run carries its own slot's values, the caller's strategy data and
  // a link to the model it was copied from. The caller lists its copies only
  // while the run lasts.
  int cc_nslots;                         // number of strategy slots, 0 none
  struct cc_strategy_slot *cc_slots;     // [cc_nslots] strategy callback and parameter file
  void *cc_strategy_data;                // user data handed to every strategy callback
  ZQ_STRATEGY_FUNC cc_own_strategy;      // this copy's strategy callback, or null
  char cc_own_param_file[kCcPathSlot];        // this copy's parameter file, empty none
  ZQmodel **cc_copies;                   // [cc_ncopies] copies of the running run, or null
  int cc_ncopies;                        // their number
  ZQmodel *cc_parent;                    // model this copy was made from, null otherwise

  // 9. Results (each block owned, null until a solver writes it).
  ZQsol *sol;                  // continuous solution block
  ZQmipsol *mipsol;            // MIP solution block
  ZQgopsol *gopsol;            // global solution block
  ZQblockinfo *blockinfo;      // block structure (loaded or found)
  ZQiisinfo *iisinfo;          // irreducible infeasible set
  ZQiusinfo *iusinfo;          // irreducible unbounded set
  ZQjavahandle *java_handle;   // host handle slots of a language binding
  void **host_handles;         // 100 slots, created on first store
  KKT *kkt_multistart;         // solutions kept by the multistart search
  KKT *kkt_objpool_lp;         // solutions of the LP objective pool
  KKT *kkt_objpool_mip;        // solutions of the MIP objective pool
  GAInstance *ga_instance;     // genetic-search instance linked to the model, owned

  // 10. Solver work records. The simplex work record belongs to the simplex and
  // stays null while none is resident; the MIP family keeps its state behind `mip`.
  glp *glp_;                   // resident simplex work record (simplex/glp.h)
  spx_cost_memo *spx_costs;    // logs of the last record's costs (simplex/cost_log_memo.h); owned
  mip_model_state *mip;        // the MIP family's state: running search, cut pool, set
                               // rewrite, figures of the last search (mip/mip_state.h);
                               // owned, created with the counter records
  void *mosek_task;            // interior-point layer task of the last barrier solve
  void *ext_model;             // back-end model of an installed external solver
  lmat *nlp_rowmat;            // row-wise copy of the nonlinear structure, built on demand
  ZQjacobian jac;              // Jacobian structure of a nonlinear model
  ZQhessian hess;              // Hessian structure of a nonlinear model
  ZQprof_region *prof_regions;    // [MODEL_PROF_ROWS] profiler timings, shared with sub-models
  ZQprof_counter *prof_counters;  // [MODEL_PROF_ROWS] profiler event counters
  ZQmodel *prof_owner;         // model that owns the profiler records (this or a parent)
  ZQstats *stats;              // model statistics, refreshed on demand
  double *iter_counters;       // [MODEL_ITER_COUNTERS]; the last three are iteration counts
  int *pivact_a;               // [nvars_alloc] pivots per column, zeroed at load (not counted yet)
  int *pivact_b;               // [ncons_alloc + 1] pivots per row, as pivact_a
  double *work_dbl;            // [nvars] scratch for the solution-proposing callback

  // 11. Time stamps.
  lt_time create_time;         // creation time of the model
  lt_time cb_last_time;        // CPU time of the last progress callback (callback frequency)
  lt_time gop_log_time;        // time of the last line of the global progress table

  // 12. Texts.
  char file_name[255];         // base name of the last file read
  char file_lastdir[255];      // last directory component of that file
  char file_dir[255];          // directory of that file
  char *task_file;             // [1024] task file name (ZQsetTaskFile), null until set
  char fmtslot[5][32];         // rotating buffers of formatted statistics numbers
  int saved_printlevel[9];     // print levels saved while a solve silences the model

  // 13. Result-side state. Values the solvers record beside sol, mipsol and
  // gopsol and the result readers report; all zero at creation.
  int rs_error_row;           // row at which a solve stopped on a numerical error
  int rs_aux_count;           // auxiliary count of the last optimize
  double rs_aux_value[2];     // two auxiliary values of the last solve
  int rs_red_dims[3];         // rows, columns, nonzeros of the presolved LP
  int rs_msw_counter;         // further multistart counter (kept by the pool loader)
  int rs_msw_best_pass;       // pass of the best multistart solution
  double rs_msw_iter[3];      // multistart simplex, barrier and NLP iterations
  int rs_end_of_solve;        // 1 while the end-of-solve callback of a finished solve runs
  int rs_from_multistart;     // 1 when the LP solution came from multistart
  double rs_gen_percent;      // model generation: percent done
  int rs_gen_counts[4];       // total and nonlinear nonzeros, nonlinear rows and columns
  int rs_presolve_counts[6];  // pass, step code, rows, columns, nonzeros, integer columns
  int rs_grad_mask_len;       // entries of grad_avail (rows + 1 when it was built)
  int rs_kbest_flags;         // k-best outcome: 2 a re-solve found no solution, 4 no binary column

  // 14. Diagonal shifts of quadratic blocks (linalg/qshift), created on the first shift.
  double *qc_shift;           // [qc_shift_len] shift in force per quadratic block (0 none)
  int *qc_shift_row;          // [qc_shift_len] shifted row + 2 per slot, 0 for a free slot
  int qc_shift_len;           // slots of the two arrays

  // 15. Stochastic data (stoch/spdata.h); null without any. The stages of
  // the model bound the stage-name indices; the names come from a time file.
  SPData *spdata;             // owned
  int nstages;                // number of stages, 0 until set
  SPNameList *stage_names;    // stage names with their lookup table, owned; null none
  SPData *sp_link;            // stochastic data whose solve runs on this work model, not owned; null none
  int sp_solving;             // 1 while a stochastic solve runs on this model (nothing sets it yet)

  // 16. Substitution lists of the model reformulation (model/reform_lists.h),
  // owned; null without any (the reformulation is not built yet).
  reform_lists *reform;

  // 17. Record of the last quadratic reformulation (global/qp/qp.h), owned; null none.
  struct qp_state *qp;
};

enum { MODEL_ITER_COUNTERS = 8 };

// ---------------------------------------------------------------------------
// Life cycle.
void ZQinitializeModel(ZQmodel *model);
int ZQclearModel(ZQmodel *model);
// Recreate the parameter copies, items, statistics and counter records of a
// cleared model so that it can be loaded and used again (0 or 2001).
int model_restore_records(ZQmodel *model);
// Clear a model whose load failed but keep its parameter copies and items,
// its six record parameters and (fresh) statistics records, so that it can be
// loaded again and its parameters still read as the host set them.
void model_clear_after_failed_load(ZQmodel *model);
// The linear load behind ZQloadLPData. Without `with_stats` the model's
// statistics are left to the caller, which computes them once the whole
// model is in (a file reader that loads types, names and more after it).
int model_load_lp_data(ZQmodel *model, int nCons, int nVars, int dObjSense, double dObjConst,
                       const double *padC, const double *padB, const char *pszConTypes, int nAnnz,
                       const int *paiAcols, const int *panAcols, const double *padAcoef,
                       const int *paiArows, const double *padL, const double *padU,
                       bool with_stats);
// The parameter records of the model as one set (common is the environment's).
EnvParamSet model_param_set(const ZQmodel *model);

// ---------------------------------------------------------------------------
// Solution blocks.
int ZQallocateSolution(ZQmodel *model);
int ZQreallocateSolution(ZQmodel *model);
int ZQallocateIPMSolution(ZQmodel *model);
int ZQdeleteSolution(ZQsol **sol);
int ZQmipallocateSolution(ZQmodel *model);
int ZQmipreallocateSolution(ZQmodel *model);
int ZQmipdeleteSolution(ZQmipsol **mipsol);
int ZQgopallocateSolution(ZQmodel *model);
int ZQgopreallocateSolution(ZQmodel *model);
int ZQgopdeleteSolution(ZQgopsol **gopsol);
int ZQallocateBlockInfo(ZQblockinfo **info, int nr, int nc);
int ZQdeleteBlockInfo(ZQblockinfo **info);
int ZQallocateIISInfo(ZQmodel *model);
int ZQdeleteIISInfo(ZQiisinfo **info);
int ZQallocateIUSInfo(ZQmodel *model);
int ZQdeleteIUSInfo(ZQiusinfo **info);
int ZQallocateJavaHandle(ZQmodel *model);
int ZQdeleteJavaHandle(ZQjavahandle **handle);
int bnb_util_copy_mipsol(const ZQmipsol *src, ZQmipsol *dst, int n, int m, int deep);
int bnb_util_copy_sol(const ZQsol *src, ZQsol *dst, int deep);
// Row count of solution blocks: rows plus the cuts of the model's cut pool.
int model_solution_rows(const ZQmodel *model);

// 1 for the parameters that are passed to an installed external solver.
int is_external_solve_par(int id);

// ---------------------------------------------------------------------------
// Loading helpers.
void zqi_zeroout_pivact(ZQmodel *model);

// ---------------------------------------------------------------------------
// Storage capacity (internal form of the exported operation).
int ZQaddEmptySpacesAcolumns2(ZQmodel *model, const int *extra);
int ZQmodifyAij(ZQmodel *model, int row, int col, double value);

// ---------------------------------------------------------------------------
// Change bookkeeping of model edits.
// Solve-mode flags of the model's parameter copies.
bool model_in_mip(const ZQmodel *model);
bool model_in_nlpsub(const ZQmodel *model);
bool model_in_gop(const ZQmodel *model);
bool model_in_iis(const ZQmodel *model);
bool model_in_multistart(const ZQmodel *model);
bool model_in_any_solve_mode(const ZQmodel *model);

void model_status_mark(ZQmodel *model);
void model_mip_status_mark(ZQmodel *model);
void model_mip_solution_drop(ZQmodel *model);
void model_presolve_drop(ZQmodel *model);
// External forwarding, value form: calls the relay in slot `slot` of the
// environment's table (through `call`) or, when the slot is empty, drops the
// back end's model. Returns the relay's code, else 0.
struct ZQxsolver;
ZQxsolver *model_xsolver(const ZQmodel *model);
void model_release_ext_model(ZQmodel *model);
void model_structure_drop(ZQmodel *model);
void model_stats_mark(ZQmodel *model);
void model_cutpool_mark(ZQmodel *model);
// The same after a coefficient edit of one column in `rows`: the pool's rows
// stay written when they are in use and the edit touched no cut row.
void model_cutpool_mark_column_edit(ZQmodel *model, int nrows, const int *rows);
// Rows a coefficient edit names must be model rows: 0..ncons - 1 without the
// pool's cut rows while they are in use. Else 2012 with a log line naming
// `what`; 0 when all may be edited.
int model_check_coef_rows(ZQmodel *model, const char *what, int nrows, const int *rows);
// Releases a resident simplex work record (the simplex's own `freeglp`); the
// field becomes null.
void model_free_glp(ZQmodel *model);
// The linear data changed: the presolved child and the resident work record
// no longer describe the model and are dropped. The basis in the solution
// block stays, so the next solve warm-starts a fresh record from it.
void model_lp_data_changed(ZQmodel *model);

// ---------------------------------------------------------------------------
// Releases the instruction store (the instruction-list subsystem's own) and the model's
// instruction-list arrays; the flags are left to the caller.
void model_free_instruct(ZQmodel *model);
// Empties the model of its loaded data (solutions, work memory, names,
// linear, quadratic, conic, set, semicontinuous, nonlinear data) while the
// record, its parameters, callbacks and instruction store stay.
void model_reset_data(ZQmodel *model);

// ---------------------------------------------------------------------------
// Release functions used inside the library.
void ZQfreeLPSolverMemory(ZQmodel *model);
void ZQfreeRowMemory(ZQmodel *model);
void ZQfreePresolvMemory(ZQmodel *model);
void ZQfreevarHashMemory(ZQmodel *model);
void ZQfreeconHashMemory(ZQmodel *model);
void ZQfreeconeHashMemory(ZQmodel *model);
void ZQdeleteJacobian(ZQmodel *model);
void ZQdeleteHessian(ZQmodel *model);
int ZQcopyHessian(ZQmodel *source, ZQmodel *target);
void freeQCmem(ZQmodel *model);
void compressQC(ZQmodel *model);
void ZQcompressA(ZQmodel *model);
int ZQcompressLPdata(ZQmodel *model);
int ZQuncompressLPdata(ZQmodel *model);
void model_free_names(ZQmodel *model);

// ---------------------------------------------------------------------------
// Row scans (per-column cursors and per-row counts).
int setup_Acolpos(ZQmodel *model);

// ---------------------------------------------------------------------------
// Log.
int ZQlogmod(ZQmodel *model, int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// The level to log a developer trace of the simplex with (lines naming a
// source position, clock readings, basis repairs): `level` when the LP
// print level is at its trace level or above, else 0 (not logged).
int dev_trace_level(const ZQmodel *model, int level);
int ZQvlogmod(ZQmodel *model, int level, const char *fmt, va_list ap);
int ZQlogmodtid(ZQmodel *model, int level, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int zqi_spx_log(ZQmodel *model, int level, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int internal_LOG(ZQmodel *model, const char *text, void *user_data);
// Logs "\nError %d: %s" with the code's message text through the model log and
// returns the code, so that refusals read `return model_fail(model, rc);`.
int model_fail(ZQmodel *model, int code);
// Refuses NaN among n values, and infinities too unless `infinite_ok` (bounds):
// logs the first bad entry with `what` and returns 2047; 0 when all are
// usable or `v` is null.
int model_check_values(ZQmodel *model, const char *what, int n, const double *v, bool infinite_ok);
// The same over the entries of ncols columns given by begins (and lengths
// when `len` is not null); begins must already have been checked.
int model_check_column_values(ZQmodel *model, const char *what, int ncols, const int *beg,
                              const int *len, const double *v);
// A negative count of an edit is refused with 2047 (a count of 0 is each
// function's own business); logs and returns the code, 0 when n >= 0.
int model_check_count(ZQmodel *model, const char *what, int n);
// Every one of the n indices must lie in lo..hi, else 2012 with a log line.
int model_check_indices(ZQmodel *model, const char *what, int n, const int *idx, int lo, int hi);

// ---------------------------------------------------------------------------
// Statistics.
int ZQI_get_base_printlevel(ZQmodel *model, int *level);
int ZQI_LoadBaseStats(ZQmodel *model);
int ZQI_LoadIntStats(ZQmodel *model);
int ZQI_LoadSETStats(ZQmodel *model);
int ZQI_LoadSEMIStats(ZQmodel *model);
int ZQI_LoadQCPStats(ZQmodel *model);
int ZQI_LoadNLPStats(ZQmodel *model);
int ZQI_LoadPOSDStats(ZQmodel *model);
int ZQI_LoadALLDIFFStats(ZQmodel *model);
int ZQI_LoadStocStats(ZQmodel *model);
int ZQI_LoadTimeStats(ZQmodel *model);
int ZQI_LoadAllStats(ZQmodel *model);
int ZQI_DisplayBaseSize(ZQmodel *model, int flag);
int ZQI_DisplayDataRange(ZQmodel *model, int flag);
int ZQI_LoadNnzData(ZQmodel *model, double *t_total, double *t_rows, double *t_cols);
// End-of-solve summaries, the enabled cut types and the top-k ranking of
// rows and columns by the caller's values (largest first).
int ZQI_DispSolStatsLP(ZQmodel *model);
int ZQI_DispSolStatsMIP(ZQmodel *model);
int ZQI_DispSolStatsGOP(ZQmodel *model);
int ZQI_DisplayEnabledCutTypes(ZQmodel *model);
// Histograms of a per-column and a per-row statistic (element type 4 int, 8
// double) printed to the model log under the two titles; returns 0.
int zqi_glp_whist(ZQmodel *model, const void *col_values, const char *col_title, double col_max,
                  const void *row_values, const char *row_title, double col_mean, double row_mean,
                  double row_max, int print, int elem_type);
// Writes an LP given as arrays to "<title up to its first dot>_p.mps" (or
// "noname.mps") in the current directory, through a temporary model.
int ZQI_WriteInternalModel(ZQmodel *model, int ncons, int nvars, const double *cost,
                           const int *acols, const int *acollen, double objconst,
                           const char *contypes, const double *rhs, const double *acoef,
                           const int *arows, const double *lb, const double *ub);
// Occurrences of an opcode in a row's instruction list (-1 the objective).
int ZQI_GetInstKodeCnt(ZQmodel *model, int row, int opcode, int noperands, int *count);
int ZQI_GetRankData(ZQmodel *model, const int *row_values, const int *col_values, double *t_total,
                    double *t_rows, double *t_cols, int k, int *top_rows, int *top_cols,
                    const char *context, int log);

// ---------------------------------------------------------------------------
// Profiler.
ZQprof_region *ZQIprofSchema();
int ZQIprofNew(ZQmodel *model);
int ZQIprofHook(ZQmodel *dst, ZQmodel *src);
void ZQIprofDispose(ZQmodel *model);
int ZQIprofUnHook(ZQmodel *model);
int ZQIprofCopyRange(ZQprof_region *dst, int dst_first, const ZQprof_region *src, int src_first,
                     int copy_names);
int ZQIprofAccum(ZQmodel *dst, ZQmodel *src);
int ZQIprofAccumRange(ZQprof_region *dst, int first, int last, const ZQprof_region *src,
                      int src_first);
int ZQIprofGetModeRange(int mode, int *first, int *last);
int ZQIprofDisplayMode(ZQmodel *model, int mode);
int ZQIprofDisplay(ZQmodel *model, int first, int last);
int ZQIcounterDisplay(ZQmodel *model, int first, int last);
void zqi_prof_defn(ZQprof_region *rows, int pos, const char *name);

// Internal parameter and information reads.
#include "model/model_access.h"
