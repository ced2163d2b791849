// The model's cut pool and the branch and bound's row lists for the cut
// generators.
//
// Every cut the search derives is filed here as a sparse row with a sense and
// a right-hand side, apart from the model's own rows. Around a relaxation
// solve the pool's rows are written into the free slots after each column's
// entries (the pool is then "inserted") and counted as model rows m .. m+k-1
// ("in use"); single cuts are switched on and off by changing their row's
// sense in place ('N' while inactive), in the model, in the resident simplex
// work record and in an installed outside solver, so the next solve starts
// from the current basis. The pool also changes, deletes and reads its cuts
// and keeps per-cut slack bounds and ageing counters for the cut management.
//
// Only ZQfreeCutpool is exported; everything else is internal and takes the
// model first. Cut indices run from 0 to ncuts - 1; out-of-range entries of
// a list are skipped, and without a pool every operation does nothing.
#pragma once

#include "foundation/lmat.h"
#include "model/model.h"

struct lpdata;

// Cut status bytes.
enum : char { CP_INACTIVE = 0, CP_ACTIVE = 1, CP_PERM_ACTIVE = 2 };

// Cut flag bits.
enum : unsigned char {
  CP_FLAG_DISAGG = 0x02,    // disaggregation cut
  CP_FLAG_OBJECTIVE = 0x04, // objective cut: holds only at points strictly better than the
                            // incumbent (a neighbourhood solved to its end was cut off)
  CP_FLAG_BRANCH = 0x08,    // branching cut: ageing and scans leave it alone
  CP_FLAG_BASIS = 0x10,     // basis cut (offered by cp_get_inactive_basis_cuts)
  CP_FLAG_CLIQUE = 0x20,    // clique cut
  CP_FLAG_BINARY = 0x40,    // every term on a binary column
  CP_FLAG_NOTOUCH = 0x80,   // never folded, deleted or deactivated by the scans
};

// Cut classes the pool itself reads.
enum : char { CP_CLASS_BRANCHING = 16, CP_CLASS_IMPLIED_BOUND = 23 };

struct cutpool {
  // Cut rows.
  lmat *rows;  // vector i = cut i (column indices, coefficients); 0-coefficient = empty slot
  // Per-column cut counts (valid while inserted).
  int *colcount;          // [ncolcount]: nonzero cut terms per model column
  int ncolcount;          // model column count colcount was sized for
  // Per-cut arrays, each [capacity].
  char *sense;            // 'L', 'G', 'E' or 'N'
  double *rhs;            // right-hand sides
  double *slackbound;     // largest slack under the current bounds; 1e30 unknown
  double *coefmax;        // largest |coefficient| written (an upper bound)
  char *status;           // CP_INACTIVE, CP_ACTIVE or CP_PERM_ACTIVE
  unsigned char *flags;   // CP_FLAG_* bits
  char *cls;              // cut family number
  int *slackage;          // consecutive relaxations with a basic row
  // Counts.
  int ncuts;              // cuts in the pool
  int capacity;           // room of every per-cut array
  // Basis statuses of the cut rows.
  int basis_cuts;         // leading cuts whose rows' statuses in model->sol follow the pool
  // Row-change buffer of the in-place sense updates.
  int *chgbuf;            // row indices first; the sense bytes after ncuts ints
  int chgcap;             // capacity of chgbuf in ints
  // Objective cut (written by the reduced-problem heuristics only).
  int objcut;             // marker of the objective cut
  double objcut_bound;    // its bound
  // Change counter: raised by every write of a cut's terms, right-hand side,
  // sense or flags, and by every append, deletion or fold (status switches
  // and the ageing counters leave it).
  unsigned long long version;
  // Measures of the violated-cut scan (cp_check_for_vio_cuts) at one point:
  // the scaled violation of cut i is vio[i] while viostamp[i] == vio_epoch,
  // the pool's version is vio_version and the point and bounds are the ones
  // kept in viokey (x, lb, ub, each viokey_n long; bounds only if vio_bounds).
  double *vio;
  unsigned *viostamp;
  int viocap;          // room of vio and viostamp
  unsigned vio_epoch;  // 0: nothing kept
  unsigned long long vio_version;
  double *viokey;
  int viokey_n;
  int viokey_cap;  // room of viokey in doubles
  char vio_bounds;
};

// The branch and bound's row lists by row class.
struct cp_info {
  int na;                 // list A: rows of class 6, (row, marker) pairs
  int nb;                 // list B: classes 7, 19, 27 and class 20 with |rhs| < 1e-10, pairs
  int nc;                 // list C: classes 8, 21 and the other class-20 rows, single rows
  int *block;             // 2na + 2nb + nc ints, A then B then C
  int *listb;             // &block[2na]
  int *listc;             // &block[2na + 2nb]
};

// --- Record and storage -----------------------------------------------------
cutpool *cp_create();
void cp_destroy(cutpool **handle);
// A deep, independent copy of a pool (null on memory shortage or null src).
cutpool *cp_copy(const cutpool *src);
// Drops every cut of a pool, keeping its storage.
void cp_clear(cutpool *pool);
// Makes `pool` the model's pool (which must not be in use) and returns the
// one it replaces; the model's rows hold neither pool's cuts afterwards.
cutpool *cp_swap_model_pool(ZQmodel *model, cutpool *pool);
int ZQaddCuts(ZQmodel *model, int ncuts, const char *status, const char *senses,
              const int *starts, const double *values, double droptol, const int *columns,
              const double *rhs, int keepall, int sizehint);
int cp_insert_one_cut_cutpool2(ZQmodel *model, int nnz, const int *columns, const double *values,
                               double rhs, double droptol, int sign);
int ZQincCutpoolSpace(ZQmodel *model, int morecuts, int morennz);
void ZQcheckFreeSpaceCutpool(ZQmodel *model, int nnz);
int ZQfixCutpoolSpace(ZQmodel *model);
int ZQinsertEmptySpacesCut(ZQmodel *model, int cut, int count);
int ZQinsertEmptySpacesCuts(ZQmodel *model, const int *counts);
int cp_insert_one_cut_cutpool(cutpool *pool, int nnz, const int *columns, const double *values,
                              int sign, double rhs);
int cp_insert_cuts_cutpool(cutpool *pool, int count, const int *rows, const lmat *rowmatrix,
                           const double *rhs, const int *rowsense);
int cp_setup_info(cp_info *info, const lpdata *lp);
void cp_destroy_info(cp_info *info);

// --- Active set, flags, classes and slack counters ---------------------------
int ZQinsertCuts(ZQmodel *model);
int ZQuseCuts(ZQmodel *model);
int ZQunuseCuts(ZQmodel *model);
// 1 while the model's pool rows count as model rows.
int cp_cuts_in_use(const ZQmodel *model);
// Number of cuts in the model's pool (0 without one).
int cp_num_cuts(const ZQmodel *model);
int ZQgetCutColPrt(ZQmodel *model, int col, int *count, int **rows, double **values);
void cp_get_active_on_j(ZQmodel *model, int col, int *count, int *list);
int ZQsetCutsActive(ZQmodel *model, int n, const int *list);
int ZQunsetCutsActive(ZQmodel *model, int n, const int *list);
int ZQsetCutsPermActive(ZQmodel *model, int n, const int *list);
int ZQsetCutsFlag(ZQmodel *model, int n, const int *list, const char *bits);
int ZQunsetCutsFlag(ZQmodel *model, int n, const int *list, const char *bits);
int ZQsetCutsClass(ZQmodel *model, int n, const int *list, const char *classes);
void cp_mark_cut_as_notouch(ZQmodel *model, int cut);
void ZQresetSlackCounter(ZQmodel *model);
void ZQupdateSlackCounter(ZQmodel *model, const int *rowstatus);
int ZQcheckBasisSlackCounter(ZQmodel *model, const int *rowstatus, int agelimit, int nodeactivate,
                             int minlen);

// One entry of cp_check_for_inactive_cuts: a cut and its absolute scaled slack.
struct cp_cut_slack {
  int cut;
  double slack;
};
int cp_check_for_vio_cuts(ZQmodel *model, const double *x, const double *lb, const double *ub,
                          int *list, int *count, double tol, int maxcount, int maxlen);
int cp_check_for_inactive_cut(ZQmodel *model, const double *x, const double *lb,
                              const double *ub, int cut, int force, double tol1, double tol2);
int cp_check_for_inactive_cuts(ZQmodel *model, const double *x, const double *lb,
                               const double *ub, cp_cut_slack *out, int *count, double tol,
                               int maxcount, int minlen);
int cp_get_inactive_basis_cuts(ZQmodel *model, int *list, int *count, int maxcount, int minlen,
                               double tol, const double *x);
int cp_get_inactive_cuts(ZQmodel *model, int first, int *list, int *count, int maxcount,
                         int minlen, double tol, int shortlen, int agelimit, const double *x);
int cp_get_inactive_cuts_cut_class(ZQmodel *model, int *list, int *count, int maxcount, int mode,
                                   const double *x, double tol, char cls);

// --- Modification and queries -------------------------------------------------
int ZQmodifyCutsRHS(ZQmodel *model, int n, int *list, const double *rhs);
int ZQmodifyCutsType(ZQmodel *model, int n, const int *list, const char *senses);
// Sets one cut's sense and right-hand side: what ZQmodifyCutsType and then
// ZQmodifyCutsRHS leave, without a refactorisation of the resident work
// record that the right-hand-side change would leave unread.
int cp_set_sense_rhs(ZQmodel *model, int cut, char sense, double rhs);
int cp_modifyCut(ZQmodel *model, int cut, char sense, int n, const int *cols, const double *vals,
                 double rhs, int *work);
int cp_modified_cut(ZQmodel *model, int cut);
int ZQmodifyCutsAij(ZQmodel *model, int cut, int col, double value);
int ZQinsertCutsAij(ZQmodel *model, int cut, int col, double value);
int ZQreplaceCut(ZQmodel *model, int cut, int n, const int *cols, const double *vals, char sense,
                 double rhs, char cls);
int ZQdeleteCuts(ZQmodel *model, int n, const int *list);
void ZQdeleteFixed(ZQmodel *model, const double *lb, const double *ub);
void ZQdeleteCutsVals(ZQmodel *model);
int cp_reduce_nnz_last_ncuts(ZQmodel *model, int nlast, const double *lb, const double *ub,
                             const int *colstatus, int keepcut);
void cp_cal_slack_bounds(ZQmodel *model, int start, const double *lb, const double *ub);
double cp_cal_slack_bound(ZQmodel *model, int cut, const double *lb, const double *ub);
void cp_set_slack_bound(ZQmodel *model, int cut, double value);

int ZQgetCutsInfo(ZQmodel *model, int *ncuts, char *status);
int ZQgetCut(ZQmodel *model, int cut, char *status, char *flags, char *cls, char *sense, int *nnz,
             int *cols, double *vals, double *rhs);
void ZQgetCutPrt(ZQmodel *model, int cut, char *status, char *sense, char *cls, int *nnz,
                 int **cols, double **vals, double *rhs);
void cp_get_cut(const cutpool *pool, int cut, int *nnz, int *cols, double *vals, double *rhs,
                int *sign);
int ZQgetCutsConsType(ZQmodel *model, int n, const int *list, char *out);
int ZQgetCutsRHS(ZQmodel *model, int n, const int *list, double *out);
void ZQgetCutsFlag(ZQmodel *model, int n, const int *list, char *out);
void ZQgetCutsClass(ZQmodel *model, int n, const int *list, char *out);
double cp_get_cut_coef_max(ZQmodel *model, int cut);
double cp_get_slack_bound(ZQmodel *model, int cut);
// --- Objective cuts (cutpool_objective.cpp) ----------------------------------
// Marks cut i as an objective cut (CP_FLAG_OBJECTIVE).
void cp_mark_objective_cut(ZQmodel *model, int cut);
// 1 when cut i carries the objective-cut mark.
int cp_is_objective_cut(const ZQmodel *model, int cut);
// Switches off every active objective cut for a solve that needs rows valid
// at every feasible point (a relaxation at the incumbent) and switches them
// on again at destruction.
class cp_objective_cuts_off {
 public:
  explicit cp_objective_cuts_off(ZQmodel *model);
  ~cp_objective_cuts_off();
  cp_objective_cuts_off(const cp_objective_cuts_off &) = delete;
  cp_objective_cuts_off &operator=(const cp_objective_cuts_off &) = delete;
  int count() const { return n_; }
 private:
  ZQmodel *model_;
  int *list_ = nullptr;
  int n_ = 0;
};

int ZQgetCutsViolation(ZQmodel *model, int n, const int *list, const double *x, double *viol,
                       int scaled);
