// The box record of the global branch and bound and the services every step
// of the search shares: the box pool and its splitting, box measures and
// bound adjustments, gap tests, rounding, point tests, sub-solve wrappers,
// transfers between solution blocks and the progress table. This is the
// only header other folders include from src/global/bnb/.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/lt_time.h"
#include "model/model.h"

// ---------------------------------------------------------------------------
// Box pool. One record serves as a pool of open boxes and, with room for one
// box, as the work box that box processing changes in place.
struct Box {
  // header
  int max_box;     // capacity: box slots the arrays hold
  int last_box;    // index of the last stored box, -1 when empty
  int nvars;       // variables of every box
  int box_count;   // boxes ever stored; the next stored box gets box_count + 1
  int max_active;  // largest number of boxes held at one time
  // per slot (max_box entries each; the rows are max_box x nvars)
  int *box_id;      // identifier given when the box was stored
  double *box_bnd;  // bound on the objective over the box, -1e30 unknown
  double *box_lb;   // lower bounds, slot k at k * nvars
  double *box_ub;   // upper bounds, same layout
  double *box_pt;   // the box's point, same layout
  double *box_obj;  // objective of the best point known in the box, 1e30 none
  double *pt_res;   // infeasibility of the point, 1e30 unmeasured; the sign marks ties
  int *pt_stat;     // status of the point (0 none, 1-4 set by box processing)
  int *box_flag;    // bit 0: run the min/max tightening again
  int *list_len;    // entries in the box's cut list
  int *box_list;    // cut lists, slot k at k * max_list
  int max_list;     // capacity of each cut list (64 at creation)
};

// Slot k's row of a per-variable array of the box.
inline double *box_row(double *a, const Box *b, int k) { return a + static_cast<long>(k) * b->nvars; }

// A point moved to repair it loses its "proven" grade: 4 becomes 3, 2 becomes 1.
inline int demote_pt_stat(int s) { return s == 4 ? 3 : (s == 2 ? 1 : s); }

int AllocBox(Box *box, int capacity, int nvars);
int FreeBox(Box *box);
int ReallocBox(Box *pool, int capacity);
int put_box(Box *pool, Box *box, int clamp);
int pop_box(Box *pool, Box *box);
int pop_inferior_box(Box *pool, Box *box);
int pop_superior_box(Box *pool, Box *box);
int pop_ndx_box(Box *pool, Box *box, int index);
int merge_box_pool(Box *pool, Box *other);
int load_a_box(Box *box, int nvars, const int *id, const double *bnd, const double *lb,
               const double *ub, const double *pt, const double *obj, const double *res,
               const int *stat);
int load_box2box(const Box *from, Box *to);
int load_model2box(ZQmodel *model, Box *box);
int round_int_var(Box *box, const char *types, int ntypes);
int load_box2model(ZQmodel *model, Box *box, const char *types, int nint, int mode);
int relax_bnd_bestpt(Box *box, const double *x);
int check_point_in_box1(const Box *box, const double *x, int *where);

// ---------------------------------------------------------------------------
// Box splitting and width measures.
int decomp_box(Box *pool, Box *box, int j, int type, int rule, ZQmodel *M, double c, double e,
               double g, double h, double l, ZQmodel *R, int measure, double *x, const Box *refbox,
               const int *nlflag);
int put_box_1(Box *pool, Box *box, int measure, double *x, ZQmodel *M, ZQmodel *R,
              const Box *refbox, const int *nlflag);
int calc_point_res(ZQmodel *M, ZQmodel *R, const Box *refbox, const int *nlflag, const double *x,
                   double *out);
int calc_box_avgwidth(const Box *box, double *out);
int calc_box_minwidth(const Box *box, double *out, int *at);
int calc_box_maxwidth(const Box *box, double *out, int *at);
int calc_box_minwidth_NL(const Box *box, const int *flags, double *out, int *at);

// ---------------------------------------------------------------------------
// Box measures over the nonlinear variables and box-bound adjustments.
int calc_box_redR_NL(ZQmodel *model, const Box *box, const int *flags, double *out);
int calc_box_maxrelwidth_NL(const Box *box, const int *flags, double *out, int *at);
int calc_box_maxwidth_NL(const Box *box, const int *flags, double *out, int *at);
int adjust_objvar_bnd(Box *box, ZQmodel *m1, ZQmodel *m2, ZQmodel *m3, int k, int s, double z,
                      double b, double h);
int adjust_box_bound(Box *box, int keep_point, const double *fallback, double *lower, double *upper,
                     double t, double e);
int set_point_in_box(Box *box);

// ---------------------------------------------------------------------------
// Gap measure, convergence and comparison.
double calc_gap(int type, double a, double b, double floor);
int check_gap(int type, double a, double b, double abs_tol, double rel_tol, double floor);
int check_better_obj(ZQmodel *model, double ref, double val);

// Time and interrupt polls and sub-solve limits.
double get_time_used(lt_time stamp);
lt_time get_ltime_used(lt_time stamp);
int gop_plain_callback_check(ZQmodel *model, lt_time start, double limit);
// One line of a trace file: "Line %5d: ", the text, a newline when asked,
// flushed at once (the file may be null: nothing is written).
void gop_vtrace_line(std::FILE *trace, int line, bool newline, const char *fmt, std::va_list ap);
int gop_plain_callback(ZQmodel *model, lt_time start, const char *file, int line, double limit);
int gop_set_limit(ZQmodel *model, int mip, int lim_mode, lt_time start, double T, double cap,
                  double iter_lim);

// Sub-solve wrappers.
int gopsub_zqoptimize(ZQmodel *model, int method, int *status);
int gopsub_zqsolvemip(ZQmodel *model, int *status);
int gopsub_zqsolvegop(ZQmodel *model, int *status);

// Rounding, point tests and distances.
double round_int_val(double v);
int round_int_intvl(double *lo, double *up, char type, double l, double u);
int check_point_in_box(const Box *box, const double *x, int *where);
int check_point_in_model(const ZQmodel *model, int n, const double *x, int *where);
double calc_norm_pts(int n, const double *x, const double *y);
double calc_pts_dists(const double *x, const double *y, int n, double *rms, double *maxd);
int gopsol_stats_accum(ZQgopsol *g, int lu_ok, int lu_stb, int lu_tot, int nsol, double mip_count,
                       double nlp_count, double lp_count, double sim, double ipm, double nlp,
                       double branches);
int load_model2model_sol(ZQmodel *src, ZQmodel *dst, int mip, int objvar);

// Status sets of sub-solve results.
inline bool gop_status_accepted(int s) { return s == 1 || s == 2 || s == 5 || s == 7 || s == 8; }
inline bool gop_status_good(int s) { return s == 1 || s == 2 || s == 5 || s == 8; }
inline bool gop_status_proven(int s) { return s == 1 || s == 2 || s == 8; }

// ---------------------------------------------------------------------------
// Solution-block transfers.
int load_alloc_sol(ZQsol *sol, int m, int n);
int load_realloc_sol(ZQsol *sol, int m, int n);
int load_alloc_mipsol(ZQmipsol *mipsol, int n);
int load_realloc_mipsol(ZQmipsol *mipsol, int n);
int load_alloc_gopsol(ZQgopsol *gopsol, int n);
int load_realloc_gopsol(ZQgopsol *gopsol, int n);
int load_sol2sol(const ZQsol *s, ZQsol *d, int src_n, int dst_n, int src_m, int dst_m);
int load_mipsol2sol(const ZQmipsol *s, ZQsol *d, int src_n, int dst_n, int dst_m);
int load_sol2mipsol(const ZQsol *s, ZQmipsol *d, int src_n, int dst_n);
int load_mipsol2mipsol(const ZQmipsol *s, ZQmipsol *d, int src_n, int dst_n);
int load_gopsol2gopsol(const ZQgopsol *s, ZQgopsol *d, int n);
int load_sol2gop(const ZQsol *s, ZQgopsol *d, int n);
int load_mipsol2gop(const ZQmipsol *s, ZQgopsol *d, int n);
int accum_sol2sol(const ZQsol *s, ZQsol *d);
int accum_sol2mipsol(const ZQsol *s, ZQmipsol *d);
int accum_mipsol2sol(const ZQmipsol *s, ZQsol *d);
int accum_mipsol2mipsol(const ZQmipsol *s, ZQmipsol *d);
int accum_mipsol2gopsol(const ZQmipsol *s, ZQgopsol *d);
int accum_gopsol2gopsol(const ZQgopsol *s, ZQgopsol *d);
int accum_sol2gopsol(const ZQsol *s, ZQgopsol *d);
int reset_stat_gop2sol(const ZQgopsol *g, ZQsol *s);
int reset_stat_gop2mip(const ZQgopsol *g, ZQmipsol *m);
int gopsol_set_stats(ZQgopsol *g, int lu_ok, int lu_stb, int lu_tot, int nsol, double mip_count,
                     double nlp_count, double lp_count, double sim, double ipm, double nlp,
                     double branches);
int gopsol_get_stats(const ZQgopsol *g, double *mip_count, double *nlp_count, double *lp_count,
                     double *sim, double *ipm, double *nlp, double *branches, int *lu_ok,
                     int *lu_stb, int *lu_tot, int *nsol);
int gop_load_sol(ZQmodel *dst, ZQmodel *src, int mip);
int gop_load_gopsol(ZQmodel *model, int mip, void *unused);

// ---------------------------------------------------------------------------
// Point feasibility and objective tests.
int IA_feas_sol_test(ZQmodel *model, int selector);
int IA_feas_ulb_test(ZQmodel *model, const double *lb, const double *ub);
int IA_sol_obj_eval(ZQmodel *model, double *upper, double *lower, int selector, int refine);
int FP_feas_sol_test(ZQmodel *model, int selector, int *index, double *violation);
void calc_pt_infeas(ZQmodel *model, int objvar, int objrow, double *x, double *avg, double *maxv,
                    int *maxrow, double *objval);
void calc_pt_int_inf(ZQmodel *model, const double *x, double *maxv, int *col);
int gop_check_optimality(int type, int mode, int have_inc, int inc_in_box, int width_mode, double a,
                         double b, double abs_tol, double rel_tol, double floor, double width,
                         double width_tol);

// ---------------------------------------------------------------------------
// Statistics, progress table and trace printers.
int update_gop_stat(ZQmodel *model, const Box *pool, lt_time start, lt_time poll_start,
                    double *time_used, int *iter_hit, double obj, double gap, double iterations,
                    double bound, double lp_count, double nlp_count, double mip_count, double sim,
                    int *time_hit, int *branch_hit, int sense, double ipm, double nlp,
                    double branches, int lu_ok, int lu_stb, int lu_tot, int mark_boxes,
                    double time_limit, double branch_limit, double last_sol_iteration,
                    double branch_limit_since_sol);
int consol_log(ZQmodel *model, int boxes, int nodes, int level, int heuristic, int kind,
               double iterations, double seconds, double upper, double lower, int error,
               int frequency, int sense);
int update_glob_floorval(const Box *pool, double *value);
int update_glob_floorval2(int sense, const Box *pool, const Box *box, double *out);
int reset_sol_counts(ZQmodel *model);
int print_log_bound(FILE *file, int n, const double *lo, const double *hi);
// True when the model's print level asks for the search's trace files.
bool gop_trace_on(const ZQmodel *model);
// Opens a trace file for appending; never follows a symbolic link.
FILE *open_trace_file(const char *name);
// Appends text to the trace file "gopmip.dat" when the model's print level asks for traces.
int print_line(const ZQmodel *model, const char *text);
// Stop-watch of the phases of a box (kinds 0 to 10): the seconds each phase
// took and, when the bounds are given at both ends of a phase, the sum over
// the variables of the relative narrowing of their ranges.
constexpr int kPerfKinds = 11;
struct GopPerfRecord {
  int nvars = 0;                      // variables of the bounds passed in
  bool running = false;               // the watch is running
  lt_time started{};                  // when it was started
  bool have_bounds = false;           // bounds were copied at the start
  std::vector<double> lo, hi;         // [nvars] the bounds at the start
  double seconds[kPerfKinds] = {};    // time per phase
  double narrowing[kPerfKinds] = {};  // relative narrowing per phase
  int calls[kPerfKinds] = {};         // phases timed per kind
};
// stop 0 starts the watch (unless it runs) and keeps copies of lo, hi (when
// both are given); stop 1 stops it and adds to phase `kind`. 0, 2025 for an
// unknown kind, 2015 when a watch that is not running is stopped, 2010 for a
// null record, 2001 when the copies cannot be had.
int gop_perfomance_analysis(GopPerfRecord *record, int kind, int stop, const double *lo,
                            const double *hi);
// Appends the name of an instruction-list opcode, blank on either side.
void fnc_printout(std::string &text, int opcode);
// The result of a sub-solve written to a trace file.
int tst_result_printout(ZQmodel *model, FILE *trace, int, int, int mip);

// ---------------------------------------------------------------------------
// Driver support operations.
// What the callback of the parallel workers reads and writes.
struct GopThreadData {
  int stop;                                          // stop code of the round (2023 once asked)
  int (*host)(ZQmodel *model, int location, void *); // the host's progress callback, or null
  void *host_data;                                   // its user data
  int *status;                                       // shared status word of the solve
};
// Structure vectors of an atomic model's defining rows (expression minus
// variable): per variable its use count, its defining row and the operator
// it is a special argument of; per constraint row its operator (0 for rows
// before the defining ones or not of that form).
struct AmodelVects {
  std::vector<int> use_count;  // [nvars] pushes in the objective and the counted constraint rows
  std::vector<int> def_row;    // [nvars] last equality row defining the variable, -1 none
  std::vector<int> def_op;     // [nvars] EP_IF, EP_POWER, EP_LOGX, EP_LNX, EP_PEB or 0
  std::vector<int> row_op;     // [nrows] operator of each defining row, 0 none
};
// Fills `v` from the model's instruction store. 0, 2010 without a store or
// record, 2001 when the vectors cannot be had.
int AllocAmVects(const ZQmodel *model, AmodelVects *v);
int recon_sol_list(Box *list, int *n, int type, double incumbent, double tol, double dist,
                   double floor);
void get_united_bnds(int n, const double *lo1, const double *hi1, const double *lo2,
                     const double *hi2, double *lo, double *hi);
int identify_intermediate_variable(ZQmodel *model, int *flags);
int GOP_thread_cbfun(ZQmodel *model, int location, void *data);
int gop_check_sol_lim(const ZQmodel *model);
int gop_func_support(int opcode);
int check_var_in_model(const ZQmodel *model, int j);
void check_model_var_inbnd(const ZQmodel *model, int skip, const double *lo, const double *hi,
                           int *ok);
void check_dobvect_mag_minmax(int n, const double *v, double *max, double *min);
void conf_varbnd(double *lo, double *hi, double a, double b);
int set_point_in_model(ZQmodel *model);
int adjust_bin_bnd(ZQmodel *model);
void round_int_vec(double *x, const char *types, int n, int on);
int check_gop_solution(ZQmodel *model, int *found);
// Tries the model's start point as a global solution; kept when it is
// feasible and better than the block's solution.
int check_gop_start_point(ZQmodel *model);
int IA_feas_point_test(ZQmodel *model, const double *x);
int obj_bound_IA_check(ZQmodel *model, int *flag);
int gopbnb_mem_lim(int n);
// Deletes the rows that neither the reference model's columns nor the
// objective reach through the matrix (their store rows get 128 added to
// their class) and lists the reached columns in kept.
int Cmodel_reduction(ZQmodel *model, int ignored, const ZQmodel *reference, int *nkept, int *kept);
// Puts the source's point into the store, values the listed eliminated
// variables from their defining equality rows "expr v -" and copies the
// point back into the source's solution.
int Cmodel_restore(ZQmodel *model, ZQmodel *source, int nfree, const int *free);
// Re-solves W linearized at its point and hands the result and counters to B.
int loadupdate_anl2anl(ZQmodel *W, ZQmodel *B, double *sim, double *bar, double *nlp, int *lu_ok,
                       int *lu_stb, int *lu_tot);
// Caches the constant Hessians of the quadratic rows (objectives first).
int setup_model_qp2hesvec(ZQmodel *model);
