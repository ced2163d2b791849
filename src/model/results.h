// Internal services of the result side of a model: solution and status
// helpers, the information readers used inside the library, the combined
// evaluator built from a host's value and gradient callbacks, and the
// solution pools.
#pragma once

#include "model/model.h"

// ---------------------------------------------------------------------------
// Statuses and small helpers.

// Name of a status code; "N/A" outside 1..15.
const char *zqi_get_model_szstatus(int status);
// Copy of a 0-terminated text in fresh storage (free()), null when none can be had.
char *zqi_strdup(const char *text);
// A MIP or global status that carries a usable solution (1, 2, 5, 8).
inline bool results_usable_status(int s) { return s == 1 || s == 2 || s == 5 || s == 8; }
// MIP status as reported to hosts: the override status in override mode,
// else the stored status raised to 5 when a solution was established
// outside the tree search.
int results_mip_status(const ZQmodel *model);

// ---------------------------------------------------------------------------
// Information readers used inside the library.
int ZQgetFinalInfo(ZQmodel *model, int item, void *result);
int ZQI_get_model_type(ZQmodel *model, int *type);
const char *ZQI_model_type_str(ZQmodel *model);
int ZQsetUserInstructCallback(ZQmodel *model, ZQ_USER_FUNC callback, void *user_data);
// 4 for int, 8 for double and 0 for text information items; -1 otherwise.
int results_info_type(int item);

// Cut families of the MIP block's cut counters, by position in cut_counts.
enum {
  RS_CUT_CONTRA = 0,
  RS_CUT_OBJ,
  RS_CUT_GUB_COVER,
  RS_CUT_LIFT,
  RS_CUT_FLOW_COVER,
  RS_CUT_GOMORY,
  RS_CUT_GCD,
  RS_CUT_CLIQUE,
  RS_CUT_DISAGG,
  RS_CUT_PLANT_LOC,
  RS_CUT_LATTICE,
  RS_CUT_COEF_REDC,
  RS_CUT_KNAPSUR_COVER,
  RS_CUT_CARDGUB,
  RS_CUT_FAMILY_A,
  RS_CUT_FAMILY_B,
  RS_CUT_FAMILY_C,
  RS_CUT_FAMILIES  // 17
};

// ---------------------------------------------------------------------------
// The combined evaluator that serves nonlinear solvers from a host's value
// and gradient callbacks (installed by ZQsetFuncalc).
int FDE_general(ZQmodel *model, void *user_data, int base, int row, int mode, double *x,
                int new_point, int *cols, int ncols, double *value, double *partials, int *nfail);

// Linear and quadratic evaluation of a point: objective (with constant) and
// row slacks (right-hand side minus activity). Returns the number of
// evaluation failures: rows or an objective with nonlinear parts that these
// helpers cannot evaluate count as failures.
int results_eval_objective(const ZQmodel *model, const double *x, double *objective);
int results_eval_slacks(const ZQmodel *model, const double *x, double *slacks);

// ---------------------------------------------------------------------------
// Solution pools.
struct KKT_objlist_entry {
  void **refs;  // pooled blocks filed under the objective
  int *slots;   // their pool slots
  int capacity;
  int count;
  void *aux1, *aux2;  // filled by the objective-pool code
};

struct KKT_objlist {
  void *cutpool;
  KKT_objlist_entry *entries;
  int nentries;
  int word_a, word_b, word_c, word_d;  // objective-list words reported as information items
  void *aux[5];                        // filled by the objective-pool code
  int nlevels;                         // objectives the solution callback files under
  int sol_work_alloc;                  // room of its buffers (aux[2] to aux[4])
  int ncols;                           // model columns when the objectives were filed
};

struct MSW_env;

// Side record of a multistart pool (kind 6).
struct KKT_msw_stats {
  MSW_env *run;  // the multistart run in progress, null between runs
  int best;
  int best_pass;
  int *hits;
  int most_hits;
  double *radius;
  double *dual_max;  // max(m, 1)
  int ndual;
  double **start;
};

typedef int (*KKT_load_sol_func)(ZQmodel *model, int index);
// Solution callback of an objective pool: files the simplex's current
// solution; the two middle arguments are not used; *added tells whether it
// was new.
typedef int (*KKT_sol_callback)(ZQmodel *model, int unused1, double unused2, int *added);

// Marks of a pool's flag word.
enum {
  KKT_FLAG_OPTIMAL = 0x1,  // the pool holds optimal solutions
  KKT_FLAG_FULL = 0x4,     // no further objectives can be added
};

struct KKT {
  KKT_load_sol_func load_sol;
  KKT_msw_stats *msw;
  KKT_objlist *objlist;
  int kind;
  int capacity;
  int count;
  int cursor;
  ZQmipsol **mip_blocks;
  ZQsol **lp_blocks;
  ZQsol *aggregate;
  double aggregate_iter_total[3];  // accumulated simplex, barrier, NLP iterations
  int flags;
  int objsense;
  KKT_sol_callback sol_cb;  // installed with the objective pool
};

KKT *KKT_create_pool(ZQmodel *model, int kind, int *error);
// The LP block of slot k of a pool, grown and given arrays for ncols
// columns and nrows rows when needed (null with 2001 in *error).
ZQsol *KKT_reserve_lp_slot(KKT *pool, int k, int ncols, int nrows, int *error);
int KKT_getSize(const KKT *pool);
double KKT_getObjAt(const KKT *pool, int index);
int KKT_getCompositeIterCnt(const KKT *pool, int kind);
int KKT_load_sol2kkt(ZQmodel *model, ZQsol *candidate, KKT *pool, int pass, int verbosity,
                     int *hit);
int KKT_load_mipsol2kkt(ZQmodel *model, ZQmipsol *candidate, KKT *pool, int verbosity, int *hit);
int KKT_add_sol2pool(ZQmodel *model, int objidx, ZQsol *candidate, KKT_objlist *list, int *added);
int KKT_add_mipsol2pool(ZQmodel *model, int objidx, ZQmipsol *candidate, KKT_objlist *list,
                        int *added);
int KKT_load_kkt2sol(ZQmodel *model, KKT *pool, int index);
int KKT_load_kkt2mipsol(ZQmodel *model, KKT *pool, int index);
void KKT_delete(KKT *pool, int part);
void KKT_delete_lp_kkt(KKT_objlist *list);
double KKT_dist(int p, const double *x, const double *y, int count);
