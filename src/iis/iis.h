// Infeasible and unbounded set analysis: the work record of one filter run,
// its candidate records, and the operations the filters share (augmented
// model, sub-solve and verdict, progress log, sufficiency tests). The entry
// (iis_entry.cpp) prepares the model and calls one filter run; each filter
// lives in a file of its own and follows the frame in iis_frame.cpp.
#pragma once

#include <cstdarg>
#include <vector>

#include "model/model.h"

namespace iis {

constexpr double kInf = 1e30;          // infinite bound
constexpr int kNotSaved = -99;         // marker of a parameter that was not saved
constexpr double kProgressPace = 0.85;  // seconds of processor time between progress lines
constexpr int kHeaderEvery = 25;       // progress lines between column headers
constexpr int kLogBufSize = 516;       // room of one log line

// Verdict of a sub-solve.
constexpr int kFeasible = 1;
constexpr int kInfeasible = 0;
constexpr int kUndecided = -1;

// Analysis level bits.
constexpr int kNecRows = 1;
constexpr int kNecCols = 2;
constexpr int kSufRows = 4;
constexpr int kSufCols = 8;
constexpr int kInts = 16;
constexpr int kRankLtf = 32;
constexpr int kRankDecomp = 64;
constexpr int kRankNnz = 128;
constexpr int kLimitMis = 256;
constexpr int kMaskCols = 512;
constexpr int kSets = 1024;

// Phase codes of the passes.
constexpr int kPhaseNecRows = 1;
constexpr int kPhaseNecCols = 2;
constexpr int kPhaseSufRows = 4;
constexpr int kPhaseSufCols = 8;
constexpr int kPhaseNecInts = 18;
constexpr int kPhaseSufInts = 24;
constexpr int kPhaseNecSets = 1026;
constexpr int kPhaseSufSets = 1032;

// Candidate states.
constexpr int kCandidate = 0;
constexpr int kRemoved = 1;
constexpr int kKept = 4;
constexpr int kIntKept = 8;
constexpr int kSetKept = 16;
constexpr int kAddedBack = 1024;

// Norms.
constexpr int kNormFree = 0;
constexpr int kNormOneObj = 1;
constexpr int kNormInfObj = 2;
constexpr int kNormOneOrg = 3;
constexpr int kNormOneBnd = 4;

// Methods.
constexpr int kMethodDefault = 0;
constexpr int kMethodDeletion = 1;
constexpr int kMethodAdditive = 2;
constexpr int kMethodGbs = 3;
constexpr int kMethodDfbs = 4;
constexpr int kMethodFsc = 5;
constexpr int kMethodElastic = 6;

// Model statuses the verdicts read.
constexpr int kStOptimal = 1, kStBasicOptimal = 2, kStInfeasible = 3, kStUnbounded = 4,
              kStFeasible = 5, kStInfOrUnb = 6, kStLocalOptimal = 8, kStLocalInfeasible = 9,
              kStNumerical = 11, kStUnknown = 12;

// Location codes handed to the time service.
constexpr int kLocIisIus = 15;
constexpr int kLocEndOfSolve = 11;

}  // namespace iis

// One candidate entry: index, priority, state.
struct vec_info {
  int index;
  int priority;
  int state;
};

// A row candidate of the binary searches.
struct rnode {
  int row;        // row index
  int state;      // 0; 1 on the copy the sensitivity filter drops
  int ecol;       // elastic column of the row
  int ecol2;      // second elastic column (equality rows), else -1
  double merit;   // (row + 1) / m^2
  int rank;       // priority of the row's entry
};

// Work record of one filter run.
struct IISWork {
  int phase = 0;                    // pass in progress (phase code)
  // sizes of the model as the run found it
  int nrows = 0, ncols = 0, nnonz = 0;
  int nqc_nonz = 0, nnlp_nonz = 0, nnlpobj_nonz = 0;
  int nbin = 0, nint = 0, ncone_nonz = 0;
  int nnlp_rows = 0, nqc_rows = 0;
  std::vector<int> nlp_rows;        // [nnlp_rows] rows holding nonlinear terms, ascending
  std::vector<int> qc_rows;         // [nqc_rows] row of each quadratic block, objective's left out
  int ncard = 0, nscont = 0, nsets = 0, nsemicont = 0;
  int nsos1 = 0, nsos2 = 0, nsos3 = 0;
  // saved data
  std::vector<char> row_type0, col_type0;  // [m + 1], [n + 1] type letters at the start
  std::vector<double> cost0, lower0, upper0;  // [n] costs and bounds at the start
  double objconst0 = 0;
  bool data_saved = false;          // cost0 .. col_type0 hold the model's data
  bool augmented = false;           // the elastic columns (and rows) were added
  // bases and orders
  std::vector<int> col_basis, row_basis;  // [n + 2m + 1], [3m + 1] basis of the augmented model
  std::vector<int> colorder, roworder, colpos, rowpos;  // lower-triangular orders
  std::vector<int> col_block, row_block;  // block of each column and row
  int nblocks = 0, block_kind = 0;
  std::vector<int> infeas_blocks;   // blocks found infeasible
  int focus_block = -1;             // block the analysis is restricted to, -1 none
  int last_status = 0;              // model status after the last sub-solve
  double feas_tol = 1e-7;           // tolerance of the verdicts
  int aug_rows = 0, aug_cols = 0, aug_nonz = 0;  // sizes after augmentation
  int aug_qc_nonz = 0, aug_nlp_nonz = 0, aug_nlpobj_nonz = 0;
  int nelastic = 0;                 // elastic columns: m + equality rows
  std::vector<int> elastic_cols;    // [nelastic] index of each elastic column
  std::vector<double> work_vals;    // [n + 2m] values for whole-list changes
  double elastic_cost = 1.0;        // objective weight of the elastic columns
  int neq = 0;                      // equality rows
  std::vector<int> eq_rows;         // [neq] equality rows ascending
  std::vector<int> row_aux;         // [m] per-row integers of the methods
  std::vector<int> col_list, row_list;  // 0..n-1 and 0..m-1
  std::vector<vec_info> row_nodes, col_nodes, set_nodes;  // candidates in priority order
  int phase_start[4] = {0, 0, 0, 0};  // IIS rows, bounds, ints, sets when the pass began
  int reopt_method = 0, reopt_fallback = 0;  // methods of the later sub-solves
  int first_method = 0, first_fallback = 0;  // methods of the first sub-solve
  ZQmodel *model = nullptr;         // the analysed model
  void *user_cb = nullptr, *user_cbdata = nullptr;  // the host's callback at the start
  int nlines = 0;                   // progress lines since the last header
  double last_print = -1e30;        // processor time of the last progress line
  int use_sfilter = 0, use_efilter = 0, use_gop = 0;
  int first_solve = 1;              // 1 until the first sub-solve
  int is_mip = 0, is_nlp = 0, is_lp = 0, is_qcp = 0, is_cone = 0;
  int is_convex = 1, has_sets = 0;
  int norm = 0, print_level = 0, method = 0;
  double fsc_ref = 0;               // reference value of the fast scan filter's progress column
  int nsolves = 0;                  // sub-solves made
  int mask_cols = 0;                // level bit 512
  int level = 0;                    // analysis level bits in force
  int rank_mode = 0;                // row ranking: 2 LTF, 1 nonzeros, 0 none
  int ius = 0;                      // 1 for the unbounded-set analysis (its record is IUSInfo)
  bool elastic_run = false;         // the run is the elastic filter's (it books the last solve)
  char logbuf[iis::kLogBufSize] = {0};
  double phase_cpu0 = 0;            // processor seconds when the current pass began
  // host's start point of the continuous solvers, put back at the exit
  std::vector<double> start0;       // [ncols] its values when had_start
  bool had_start = false;           // the model had a start point before the run
  bool start_set = false;           // the run loaded the slack-based start point
  // cursors of the kernels
  int row_cursor = 0, col_cursor = 0, int_cursor = 0, set_cursor = 0;
};

// ---- work record, augmented model, priorities (iis_work.cpp) ----
int iis_com_init_uinfo(ZQmodel *model, IISWork *w);
int iis_com_alloc_vec(IISWork *w);
int iis_com_get_block_structure(ZQmodel *model, IISWork *w);
int iis_com_set_uinfo(ZQmodel *model, IISWork *w, int *basis_code);
int iis_com_set_augmod(ZQmodel *model, IISWork *w);
int iis_com_set_augbas(ZQmodel *model, int basis_code, IISWork *w);
int iis_com_set_rpri(ZQmodel *model, IISWork *w);
int iis_com_set_cpri(ZQmodel *model, IISWork *w);
int iis_com_restore_org(ZQmodel *model, const double *lower, const double *upper, IISWork *w);
int iis_com_logger(IISWork *w, int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int ENABLE_ROW(ZQmodel *model, int row, char type);
int DISABLE_ROW(ZQmodel *model, int row);
const char *iis_row_name(ZQmodel *model, int row, char *buf);
const char *iis_col_name(ZQmodel *model, int col, char *buf);
int iis_second_elastic(const IISWork *w, int row);  // -1 when the row has none

// The rows holding nonlinear terms (into w->nlp_rows, at most w->nnlp_rows of
// them) and the rows of the quadratic blocks (into w->qc_rows, the objective's
// block taken off w->nqc_rows). 2015 when the model lacks its per-row
// nonlinear counts or its quadratic blocks disagree with the count read.
// `nlp_found` receives the number of rows with nonlinear terms.
int iis_list_nlp_rows(ZQmodel *model, IISWork *w, int *nlp_found);
int iis_list_qc_rows(ZQmodel *model, IISWork *w);

// Drop or restore one row by the norm (the table of row drops).
int iis_drop_row(ZQmodel *model, IISWork *w, int row);
int iis_restore_row(ZQmodel *model, IISWork *w, int row);

// The start point of the continuous solvers goes back to what the host had.
void iis_restore_start(ZQmodel *model, IISWork *w);

// ---- linear part of a nonlinear model (iis_linear_part.cpp) ----
// 1 when the model's linear rows alone were infeasible and were analysed (the
// analysis is then complete), else 0. `err` receives that analysis's result,
// else the error of a failing step.
int zqi_try_as_lp(ZQmodel *model, int level, int *err);

// ---- frame of a filter run (iis_frame.cpp) ----
// Steps 3 to 17 of the frame: arrays, saved data, augmented model, first
// sub-solve, basis and priorities.
int iis_frame_setup(ZQmodel *model, IISWork *w);
// The exit: puts the model back as the run found it.
void iis_frame_exit(ZQmodel *model, IISWork *w);
// The time check between passes: 2023, 2017 or 0.
int iis_time_check(ZQmodel *model, IISWork *w);
// The analysis start time: the IUS record's for an unbounded-set analysis,
// else the IIS record's (the IUS record's when there is none); null with neither.
const lt_time *iis_start_time(ZQmodel *model, const IISWork *w = nullptr);

// ---- sub-solve and verdict (iis_solve.cpp) ----
int iis_com_set_solver(ZQmodel *model, IISWork *w);
int iis_solve_model(ZQmodel *model, IISWork *w, int *verdict);
int iis_com_do_opt(ZQmodel *model, IISWork *w, int method, int *status);
int iis_com_chk_is_feas(ZQmodel *model, IISWork *w);
// Hands what is left of the IIS iteration and time limits to the sub-solver:
// 0, 2016 or 2017 (2015 for a time limit without a start time).
int iis_set_budgets(ZQmodel *model, const IISWork *w);
// The primal point of the last solve (MIP block for integer models), or null.
const double *iis_last_point(ZQmodel *model, const IISWork *w);

// ---- progress log (iis_progress.cpp) ----
void iis_com_prn_banner(ZQmodel *model, IISWork *w);
void iis_com_prn_start(ZQmodel *model, IISWork *w, int phase);
void iis_com_prn_finish(ZQmodel *model, IISWork *w, int phase);
void iis_com_prn_progress(ZQmodel *model, IISWork *w, int location, const int *niis_rows,
                          const int *niis_cols, const int *niis_ints, const int *niis_sets,
                          const int *nsuf_rows, const int *nsuf_cols, const int *nsuf_ints,
                          const int *nsuf_sets, int act_rows, int act_cols, int act_ints,
                          int act_sets, const char *status, int force);
// A progress line of the kernels with the counts of the IIS result record.
void iis_kernel_progress(ZQmodel *model, IISWork *w, const char *status, int force);
int fn_call_back(ZQmodel *model, int location, void *data);

// ---- deletion-filter kernels (filter_deletion.cpp) ----
int iis_run_xdaf_1(ZQmodel *model, int mode);
int iis_xdelef_find_nec_rows(ZQmodel *model, IISWork *w);
int iis_xdelef_find_nec_cols(ZQmodel *model, IISWork *w);
int iis_xdelef_find_nec_ints(ZQmodel *model, IISWork *w);
int iis_xdelef_find_nec_sets(ZQmodel *model, IISWork *w);
int iis_xsf_rows(ZQmodel *model, IISWork *w, int start, int *removed, int mode);
// The deletion filter's row pass over the rows another filter listed (in the
// IIS result record), on the model with every row in force: the rows left
// are an irreducible set. When the listed rows are not infeasible by
// themselves every row is a candidate.
int iis_reduce_listed_rows(ZQmodel *model, IISWork *w);

// ---- other filters ----
int iis_run_xelasf_0(ZQmodel *model);
int iis_xelasf_find_nec_rows(ZQmodel *model, IISWork *w);
int iis_xaddf_find_nec_rows(ZQmodel *model, IISWork *w);
int iis_run_xvl_d(ZQmodel *model);
int iis_run_xdfbsf_0(ZQmodel *model);
int iis_run_xgbsf_0(ZQmodel *model);

// ---- sufficiency tests (sufficiency.cpp) ----
int iis_xdelef_find_suf_rows(ZQmodel *model, IISWork *w);
int iis_xdelef_find_suf_cols(ZQmodel *model, IISWork *w);
int iis_xdelef_find_suf_ints(ZQmodel *model, IISWork *w);
int iis_xdelef_find_suf_sets(ZQmodel *model, IISWork *w);

// ---- report listing (report_files.cpp) ----
void xis_write_txt(ZQmodel *model);
int xis_patch_name(char *name, int kind);

// ---- parameter save and restore (iis_params.cpp) ----
// Parameters changed for a call, each with the value it had.
struct iis_param_saver {
  struct entry {
    int id;
    bool dbl;
    int ival;
    double dval;
  };
  std::vector<entry> saved;
  // Saves the parameter (once) and sets the new value; the error of the set.
  int set_int(ZQmodel *model, int id, int value);
  int set_dou(ZQmodel *model, int id, double value);
  // Saves without changing.
  int save_int(ZQmodel *model, int id);
  int save_dou(ZQmodel *model, int id);
  bool has(int id) const;
  int saved_int(int id) const;
  // Puts every saved value back (last saved first); the first error.
  int restore(ZQmodel *model, const std::vector<int> &skip_errors = {});
  int restore_one(ZQmodel *model, int id);
};
