// The model record and the internal services of the model subsystem that
// other folders use: solution blocks, change bookkeeping, statistics, logging
// and the profiler.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "env/env.h"
#include "foundation/lt_time.h"
#include "tarvo.h"

struct lmat;
struct glp;
struct KKT;
struct cutpool;
struct ZQstocdata;
struct Instruction;
struct model_name_index;

// ---------------------------------------------------------------------------
// Solution blocks.

// Continuous solution block (simplex, interior-point and nonlinear results).
struct ZQsol {
  double pobj, pinfeas, dinfeas, dobj;
  double ipm_pobj, ipm_pinfeas, ipm_dinfeas, ipm_dobj;
  int *cbas;      // [ncols_alloc]
  int *rbas;      // [nrows_alloc]
  double *slack;  // one block of 2 * nrows_alloc; y is its second half
  double *y;
  double *dj;  // one block of 2 * ncols_alloc; x is its second half
  double *x;
  double *dj_cone;                             // [ncols_alloc], only while the model has cones
  double *ipm_slack, *ipm_y, *ipm_dj, *ipm_x;  // paired like slack/y and dj/x
  void *row_work;
  int row_work_len;
  int ncols_alloc, nrows_alloc;
  int ncols, nrows;
  int nposd_vals;
  double *posd_x, *posd_s;
  int model_status;
  int basic_status;
  int ipm_status;
  int primal_status;
  int dual_status;
  double bar_iter, sim_iter, nlp_iter;
  int method;  // solver used plus one, 0 none
  int nfact_ok, nfact_stb, nfact;
  lt_time solve_time;
  double msw_pobj;
  int msw_pass, msw_nsol;
  int msw_status;
  int sim_threads, bar_threads, nlp_threads;
  double *thread_load;
  // Running totals of one LP route call: the simplex, barrier and nonlinear
  // iterations and the three factorisation counters of its earlier attempts
  // (and of an explicit dual solved before it), zeroed when the call's final
  // counts are written.
  double run_sim_iter, run_bar_iter, run_nlp_iter;
  int run_nfact_ok, run_nfact_stb, run_nfact;
};

// MIP solution block.
struct ZQmipsol {
  double mip_obj_ext;
  double mip_obj;
  double mip_bestbound;
  int *mip_rbas, *mip_cbas;
  double *mip_x;
  double *mip_y, *mip_dj;
  int nposd_vals;
  double *posd_x, *posd_s;
  int ins_obj_status;
  double ins_obj_value, ins_obj_aux;
  int mip_ext, mip_ext_status;
  int MIPstatus;
  int lp_count, branch_count, active_nodes, new_ipsol, ltype, heu_level;
  double sim_iter, bar_iter, nlp_iter;
  lt_time tot_time, heu_time, opt_time;
  int last_branch_status;
  double last_branch_obj;
  int cut_counts[36];
  ZQmipsol *mip_run_block;
  double aopt_time_to_stop;
  int mip_threads;
  double *thread_load;
  int strategy_mask;
  int nfact_ok, nfact_stb, nfact;
  int ncutoff_nodes;
  double mip_abs_gap, mip_rel_gap;
};

// Global-solver solution block.
struct ZQgopsol {
  double gop_obj, gop_bestbound;
  double *gop_x;
  int nposd_vals;
  double *posd_x, *posd_s;
  int GOPstatus;
  double lp_count, nlp_count, mip_count;
  double sim_iter, bar_iter, nlp_iter, mip_branch, bb_iter;
  double gop_rel_gap, gop_abs_gap;
  int nbox, active_boxes, new_sol, max_depth;
  double tot_time, first_time, best_time;
  double boxqp_mark;
  int nfact_ok, nfact_stb, nfact;
  int gop_warn;
  int gop_threads;
  double *thread_load;
};

// Block structure of a model.
struct ZQblockinfo {
  int *col_block, *row_block;
  int nblocks;
  int dec_type;
  int *row_aux, *col_aux, *rc_work;
  char *title, *text1, *text2;  // 255 characters each
  int *blk_nrows, *blk_ncols, *blk_nnz;
  int *blk_rowfill, *blk_colfill;
  int **blk_rows, **blk_cols;
  int *stage_row_beg, *stage_col_beg;
};

// Irreducible infeasible set.
struct ZQiisinfo {
  int nsuf_rows, niis_rows, nsuf_cols, niis_cols;
  int nsuf_ints, niis_ints, nsuf_sets, niis_sets;
  int *rows;
  int *bnd_cols, *bnd_types, *int_cols;
  int *sets;
  void *work;
};

// Irreducible unbounded set.
struct ZQiusinfo {
  int method;
  int nsuf_cols, nius_cols;
  int *cols;
  double sim_iter, bar_iter, nlp_iter;
  lt_time start_time;
  void *work;
};

// Record of host handle slots of a language binding.
struct ZQjavahandle {
  void *slot[12];
};

// ---------------------------------------------------------------------------
// Model statistics.
struct ZQstats {
  int ncol_lb, ncol_ub, ncol_bx, ncol_fx, ncol_fr;
  int ncol_sb;
  int nrow_le, nrow_eq, nrow_ne, nrow_ge;
  int nrow_rng;
  int nnz;
  int max_row_nz, max_col_nz;
  double geo_row_nz, geo_col_nz;
  int nbin, nint, ncont;
  int nrow_bin, nrow_int, nrow_cont;
  int nsets, nsos1, nsos2, nsos3, ncard;
  int nsc;
  int nqc_nz, nqc_vars, nqc_rows, ncone_nz;
  int nposd_vars, nalldiff;
  int nnlp_rows, nnlp_vars, nnlp_nz, nnlp_obj_nz;
  double amax0, amin0, bmax0, bmin0, cmax0, cmin0, umax0, umin0, lmax0, lmin0;
  double amax, amin, bmax, bmin, cmax, cmin, umax, umin, lmax, lmin;
  int badscale0;
  int badscale;
  int complete;
  int ncol_1nz, ncol_2nz, nrow_1nz, nrow_2nz;
  int *row_rank;               // [2 * ncons]: rows by increasing entry count, then ranks
  int *col_rank;               // [2 * nvars]
  int rank_ncons, rank_nvars;  // dimensions the rank arrays were built for
};

// ---------------------------------------------------------------------------
// Profiler.
enum { MODEL_PROF_ROWS = 501 };
struct ZQprof_region {
  double t_start;
  double t_total;
  int ncalls;
  int index;
  char name[256];
};
struct ZQprof_counter {
  int count;
  int index;
  char name[256];
};

// Semidefinite block: dimension and lower-triangle table of variables (-1 absent).
struct ZQposd_block {
  int dim;
  int ntri;  // dim * (dim + 1) / 2
  int *var;  // [ntri]
};

// All-different group.
struct ZQalldiff {
  int size;
  int lower, upper;
  int *cols;
};

// Jacobian and Hessian structures of nonlinear models.
struct ZQjacobian {
  int nnz, nnz2;
  int *row_beg;
  int *col;
  double *val;
  int *aux1, *aux2, *aux3;
};
struct ZQhessian {
  int nnz;
  int *beg1;  // [ncons + 1]
  int *beg2;  // [ncons + 2]
  int *idx1, *idx2;
  double *val;
};

typedef int (*ZQmodel_log_dispatch)(ZQmodel *model, const char *text, void *user_data);

// ---------------------------------------------------------------------------
// The model record. Allocated zero-filled; every array is owned unless noted.
struct ZQmodel {
  // 1. Links.
  ZQenv *env;
  ZQmodel *parent;
  ZQmodel *origin;
  ZQmodel *copied_from;
  ZQmodel *master_model;
  ZQmodel **workers;
  int nworkers;
  int msw_worker;  // non-zero on a per-thread worker copy of the multistart search
  ZQmodel *prep_model;
  void *prep_stack;
  ZQmodel *gop_child;
  ZQmodel *ref_model;  // reference model of parameter-file loads (ZQsetParModel), not owned

  // 2. Status.
  int status;
  int cb_access;
  int cb_access_mode;
  int err_optim;
  int model_type_override;
  char model_type_str[64];
  int presolve_running;
  int stop_flag;  // a callback asked the running solve to stop (cleared by the MIP entry)
  int ipm_running;

  // 3. Host callbacks.
  void *cb_progress;
  void *cb_progress_data;
  void *cb_progress_aux;
  ZQ_MODEL_LOG_FUNC cb_log;
  void *cb_log_data;
  ZQmodel_log_dispatch cb_log_dispatch;
  int in_callback;
  int cb_context;
  void *cb_mip;
  void *cb_mip_data;
  void *cb_ins_mipsol;
  void *cb_ins_mipsol_data;
  void *cb_ins_mipobj;
  void *cb_ins_mipobj_data;
  void *cb_gop;
  void *cb_gop_data;
  void *cb_funcalc;
  void *cb_funcalc_data;
  void *cb_fde;
  void *cb_fde_data;
  void *cb_gradcalc;
  void *cb_gradcalc_fp;
  void *cb_gradcalc_data;
  char *grad_avail;  // [ncons + 1]
  void *cb_hessdccalc;
  void *cb_hessdccalc_data;
  void *cb_userinstruct;
  void *cb_userinstruct_data;

  // 4. Parameters: private copies of the environment's records (no CommonPam).
  SolverPam *SolverPam_;
  SplexPam *SplexPam_;
  BandBPam *BandBPam_;
  NLPPam *NLPPam_;
  GOPPam *GOPPam_;
  IISPam *IISPam_;
  SPPam *SPPam_;
  PamItem *AllPamItems;
  int nAllPamItems;
  int objsense;
  double obj_print_mul;
  int string_lenlmt;
  int use_namedata;
  int sol_report_style;
  int instruct_load_type;

  // 5. Sizes and linear data.
  int ncons, nvars, nnz;
  int ncons_alloc, nvars_alloc, nnz_alloc;
  double objconst;
  double *cost;   // [nvars_alloc]
  double *rhs;    // [ncons_alloc + 1]
  char *contype;  // [ncons_alloc + 1]
  int *acol_beg;  // [nvars_alloc + 1]
  int *acol_len;  // [nvars_alloc]
  int *arow;      // [nnz_alloc + 1]
  double *acoef;  // [nnz_alloc + 1]
  int acol_sorted;
  int nnz_used;     // entries in use: the sum of acol_len
  double *lb, *ub;  // [nvars_alloc]
  char *vartype;    // [max(nvars, nvars_alloc)] or null
  int *var_priority;
  int sc_loading;
  int nsc, nsc_alloc;
  int *sc_col;
  int *sc_pos;  // [nvars]: position + 1 in the semicontinuous list, 0 none
  double *sc_lb;
  double *sc_ub;
  int *rowmat_beg, *rowmat_col;
  double *rowmat_val;
  int *acol_pos;  // row scans: a cursor per column, then the entry count per row
  int *acol_pos_rowcnt;
  int acol_pos_nvars, acol_pos_ncons;
  double *rng_val;  // [ncons_alloc + 1]
  int nart;
  int *mark_work;  // scratch of 3 * nvars ints, zero between calls
  int mark_work_len;

  // 6. Names.
  char *title, *objname, *rhsname, *rngname, *bndname;
  char *rowname_buf;
  int *rowname_off;
  int rowname_size;
  char *colname_buf;
  int *colname_off;
  int colname_size;
  char *conename_buf;
  int *conename_off;
  int conename_size;
  char **rowname_ptr, **colname_ptr, **conename_ptr;
  model_name_index *rowname_hash, *colname_hash, *conename_hash;
  int rowname_hash_built, colname_hash_built, conename_hash_built;
  char *blockname_buf;
  int *blockname_off;
  char **blockname_ptr;
  int nblocknames;
  model_name_index *blockname_hash;

  // 7. Structured data.
  // quadratic terms
  int nqcrows, nqcrows_alloc;
  int *qc_cnt, *qc_row, *qc_beg, *qc_conic;
  int *qc_rowmap;  // [ncons_alloc + 1], indexed by row + 1: block + 1, 0 none
  int qc_rowmap_len;
  int nqc_nnz, nqc_nnz_alloc;
  int *qc_entry_row, *qc_col1, *qc_col2;
  double *qc_val;
  double *qc_work;
  int *qc_colcnt;
  double *qc_scratch;
  int qc_cursor;
  int qc_gaps;
  int qc_conic_test;
  int nnonlin_vars, nnonlin_rows;
  // cones
  int ncones, ncone_nnz, ncone_nnz_alloc;
  char *cone_type;
  double *cone_alpha;
  int *cone_beg, *cone_col, *cone_cnt;
  char *cone_of_col;
  // sets
  int nsets, nsets_alloc;
  char *set_type;
  int *set_card, *set_beg, *set_col, *set_cnt, *set_dropped, *set_state;
  int nset_nnz, nset_nnz_alloc;
  int open_set;
  int sets_reformulated;
  // reformulation of sets, semicontinuous columns and all-different groups
  // into rows and binaries (mip/entry/sets_reform.h)
  int sc_reformulated;     // 1 while the semicontinuous columns are rewritten
  int naux_rows;           // rows appended by the reformulation (the last ones)
  int naux_cols;           // columns appended by the reformulation (the last ones)
  int *saved_part_start_cols;  // former columns of a redirected partial MIP start
  double *saved_part_start_vals;  // former values of a redirected partial MIP start
  // semidefinite blocks, all-different groups, indicators
  int nPOSD;
  ZQposd_block *posd_blocks;
  int nalldiff;
  ZQalldiff *alldiff_data;
  int nind, nind_added, ind_applied;
  int *ind_row, *ind_col, *ind_val, *ind_added_rows;
  double *ind_rhs;
  char *ind_type;
  // nonlinear structure
  int nnlp_nnz, nnlp_nnz_alloc;
  int nnlp_obj_nnz;
  int *nlp_obj_col;   // [nvars_alloc], ascending
  int *nlp_obj_mark;  // [nvars_alloc]: position + 1 in nlp_obj_col
  int *nlp_beg;       // [nvars_alloc + 1]
  int *nlp_len;       // [nvars_alloc]
  int *nlp_pos;       // [nnlp_nnz_alloc]: position among the column's entries
  int *nlp_rowcnt;    // [ncons_alloc + 1]
  // instruction list (the store belongs to the instruction-list subsystem,
  // which installs model_instruct_hooks when it creates one)
  Instruction *instr;          // the instruction store, null when none
  int has_instructions;        // instruction-list-loaded flag
  int loading_instructions;    // 1 while a load runs
  int instr_work_idx;
  int instr_origin;            // 1 after a load through instruction lists
  int string_state;            // 0 no string table, -1 appended, 1 built
  int relax_depth;             // 0 a user's model; a relaxation child: parent's + 1
  int relax_mark;              // non-zero once the convex relaxation ran
  int nlfunc_count;            // nonlinear operators met by form analysis
  int nlfunc_alloc;            // room of nlfunc_list
  int *nlfunc_list;            // [nlfunc_alloc] opcodes, no duplicates
  int lnz_rows_before;         // linearization record: constraints before,
  int lnz_cols_before;         //   columns before,
  int lnz_ints_before;         //   integer columns before,
  int lnz_rows_added;          //   rows added,
  int lnz_cols_added;          //   columns added,
  int lnz_ints_end;            //   integer columns at the end,
  int lnz_ints_added;          //   integer columns added
  int lnz_nobj, lnz_ncon;      // entries of the two linearized-row lists
  int *lnz_obj_list;           // [rows + 1] linearized objectives (may be borrowed)
  int *lnz_con_list;           // [rows + 1] linearized constraints (may be borrowed)
  // priorities and start points
  int *iis_row_priority, *iis_col_priority;
  double *var_start, *mip_var_start;
  int nvar_start_part;
  int *var_start_part_idx;
  double *var_start_part_val;
  int nmip_var_start_part;
  int *mip_var_start_part_idx;
  double *mip_var_start_part_val;

  // 8. Coefficient statistics of the instruction list.
  double inst_min_coef;
  int inst_min_coef_col, inst_min_coef_row;
  double inst_max_coef;
  int inst_max_coef_col, inst_max_coef_row;

  // 9. Results.
  ZQsol *sol;
  ZQmipsol *mipsol;
  ZQgopsol *gopsol;
  ZQblockinfo *blockinfo;
  ZQiisinfo *iisinfo;
  ZQiusinfo *iusinfo;
  ZQjavahandle *java_handle;
  void **host_handles;  // 100 slots, created on first store
  KKT *kkt_multistart, *kkt_objpool_lp, *kkt_objpool_mip;
  void *ga_instance;

  // 10. Solver work records. The simplex work record and the branch-and-bound
  // record belong to the solvers; while none is resident these stay null.
  glp *glp_;
  void *bnb;
  void *mosek_task;
  void *ext_model;
  struct cutpool *cutpool;  // the model's cut pool (mip/pool/cutpool.h), null until filed
  int cuts_inserted;        // pool rows written into the column slots and row arrays
  int cuts_in_use;          // inserted rows count as model rows m .. m + ncuts - 1
  lmat *nlp_rowmat;
  lmat *mat_copy1, *mat_copy2;
  ZQjacobian jac;
  ZQhessian hess;
  ZQprof_region *prof_regions;
  ZQprof_counter *prof_counters;
  ZQmodel *prof_owner;
  ZQstats *stats;
  double *iter_counters;  // [MODEL_ITER_COUNTERS]; the last three are iteration counts
  int *pivact_a;
  int *pivact_b;
  double *work_dbl;

  // 11. Time stamps.
  lt_time create_time;
  lt_time cb_last_time;

  // 12. Texts.
  char file_name[255];
  char file_lastdir[255];
  char file_dir[255];
  char *task_file;
  char fmtslot[5][32];
  int saved_printlevel[9];

  // Result-side state. Values the solvers record beside sol, mipsol and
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
  int rs_mip_start_code;      // 2 or more: integer solution established outside the tree
  int rs_mip_final_flag;      // the MIP status and objective are final
  int rs_mip_cur_status;      // status during the search
  int rs_mip_sol_count;       // solutions found during the search
  double rs_mip_cur_obj;      // objective during the search
  double rs_mip_pinf[2];      // primal infeasibility of the incumbent, override value
  double rs_mip_intinf[2];    // integer infeasibility of the incumbent, override value
  int rs_mip_red_dims[4];     // rows, columns, nonzeros, integer columns of the presolved MIP
  int rs_mip_row_classes[9];  // row classes found by the MIP presolve
  int rs_mip_phase[4];        // feasibility pump, enumeration, tree stage, presolve words
  int rs_mip_fp_count;        // counter and value of the feasibility-pump heuristics
  double rs_mip_fp_value;
  lt_time rs_mip_times[3];    // tree-search, MIP presolve and a further time
  int rs_mip_bnb_count;       // count kept by the branch-and-bound driver
  int rs_mip_node_word;       // word set by the node LP solves
  int rs_mip_bnp_count;       // counter kept by the branch-and-price solver
  double rs_gop_measures[4];  // primal infeasibility, second measure, two further values
  int rs_gop_count;           // further global count
  double rs_iis_iter[3];      // IIS analysis simplex, barrier and NLP iterations
  lt_time rs_iis_time;        // IIS analysis time
  int rs_iis_counts[5];       // IIS LP, NLP, MIP solves, active nodes, further count
  lt_time rs_ius_time;        // IUS analysis time
  int rs_ius_counts[5];       // IUS LP, NLP, MIP solves, active nodes, further count
  double rs_gen_percent;      // model generation: percent done
  int rs_gen_counts[4];       // total and nonlinear nonzeros, nonlinear rows and columns
  int rs_presolve_counts[6];  // pass, step code, rows, columns, nonzeros, integer columns
  int rs_grad_mask_len;       // entries of grad_avail (rows + 1 when it was built)
  // Diagonal shift in force per quadratic block (0 none), created on the
  // first shift; qc_shift_row[b] is the shifted row + 2, 0 for a free slot.
  double *qc_shift;
  int *qc_shift_row;
  int qc_shift_len;
  // Stochastic data as far as the copies carry them (stoc_data.h); null
  // without any.
  ZQstocdata *stocdata;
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
// Answers of the interior-point adapter to callback information queries at
// the barrier locations (2 and 3); installed by the adapter when an
// environment is created, null while none is linked.
extern int (*model_ipm_callback_info)(ZQmodel *model, int location, int item, void *result);
void model_release_ext_model(ZQmodel *model);
void model_structure_drop(ZQmodel *model);
void model_stats_mark(ZQmodel *model);
void model_cutpool_mark(ZQmodel *model);
// Releases a resident simplex work record through the hook that the simplex
// subsystem installs (the record is its own); the field becomes null.
extern void (*model_glp_free_hook)(glp **record);
void model_free_glp(ZQmodel *model);
// The linear data changed: the presolved child and the resident work record
// no longer describe the model and are dropped. The basis in the solution
// block stays, so the next solve warm-starts a fresh record from it.
void model_lp_data_changed(ZQmodel *model);
// Releases a resident postsolve record (`prep_stack`) through the hook the
// presolve installs (the record is its own).
extern void (*model_prep_stack_free_hook)(void *record);

// ---------------------------------------------------------------------------
// Services of the instruction store that the model record reaches through
// hooks: the instruction-list subsystem fills the table when it creates a
// store, so a model without one never calls them.
struct model_instruct_hooks_t {
  void (*free_store)(ZQmodel *model);  // releases model->instr and its side data
  // ZQgetInstruct: the loaded lists in the query layout.
  int (*get_instruct)(ZQmodel *model, int *objsense, char *contypes, char *vartypes, int *code,
                      double *numbers, double *varvals, int *objbeg, int *objlen, int *rowbeg,
                      int *rowlen, double *lb, double *ub);
  int (*get_property)(ZQmodel *model, int row, int *property);  // row property code
  int (*copy_into)(ZQmodel *source, ZQmodel *target);  // reloads the source's lists
};
extern model_instruct_hooks_t model_instruct_hooks;
// Releases the instruction store (through the hook) and the model's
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
