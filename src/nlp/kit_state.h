// The record that the local solve hands to the kit as user memory: the
// model and the per-solve values the kit's callbacks report into (phase,
// violated rows, the option countdown, the row of the last evaluation
// error, the progress line counter). The solution block has no room for
// them, so they live here for the duration of one pass.
#pragma once

#include <vector>

#include "model/model.h"

struct QpEval;

struct NlpKitState {
  // Model
  ZQmodel *model;          // the model being solved
  // Progress reported by the kit
  int phase;               // kit phase (0..2 infeasible, 3 and 4 optimising)
  int ninf;                // rows violated at the last report
  double prog_obj;         // first progress real (objective)
  double prog_inf;         // second progress real (infeasibility)
  int log_lines;           // progress lines written, header lines included
  // Kit settings
  int option_countdown;    // options left to hand over in this solve
  // Results
  int eval_err_row;        // row of the last evaluation error, -1 none
  double nlp_accum;        // iterations of earlier passes of this local solve
  // Version-4 kit
  void *coi4;              // the model's kit instance for this pass, null none
  int fd_newpt;            // new-point mark set by the start of a point
  // Quadratic models
  const QpEval *qp;        // quadratic evaluation record, null for other models
  std::vector<long long> hess_keys;  // Hessian pairs (row * n + col, row >= col), sorted
  // Directional second derivatives
  std::vector<double> dd_work;  // [n] Q_r d of a quadratic row
  std::vector<int> dd_cols;     // compact column list for the host's callback
  std::vector<double> dd_vals;  // compact values, same capacity
  int dd_newpt;                 // new-point mark of the version-4 kit
};

// Sizes and limits handed to the kit by either version.
struct KitDefinition {
  int n;        // variables
  int mc;       // constraints, the objective included
  int nz;       // matrix entries handed over
  int nlnz;     // of which nonlinear
  int optdir;   // -1 minimise, 1 maximise
  int itlim;    // iteration limit left for this pass
  int errlim;   // evaluation error limit
  int maxsup;   // superbasics limit
};
KitDefinition kit_definition(const NlpKitState *state);

// Callbacks shared by both versions (the linked kit's forms).
int COITAR_ReadMatrix(double *lower, double *curr, double *upper, int *vsta, int *type,
                      double *rhs, int *esta, int *colsta, int *rowno, double *value,
                      int *nlflag, int *n, int *m, int *nz, void *usr);
int COITAR_Status(int *modsta, int *solsta, int *iter, double *objval, void *usr);
int COITAR_Solution(const double *xval, const double *xmar, const int *xbas, const int *xsta,
                    const double *yval, const double *ymar, const int *ybas, const int *ysta,
                    int *n, int *m, void *usr);
int COITAR_Progress(int *len_int, const int *items, int *len_rl, const double *reals,
                    const double *x, void *usr);
// Second derivatives of one row along dx for its listed columns: Q_r dx for
// a quadratic row (0 for a linear one), else the host's second-derivative
// callback; without one the no-derivative flag is set.
int COITAR_2DDir(const double *x, const double *dx, double *d2g, int *rowno, int *jcnm,
                 int *newpt, int *nodrv, int *n, int *nj, void *usr);
// Hessian of the Lagrangian of the quadratic blocks (mode 1 count, 2
// structure, 3 values added into hsvl), and the pair list it serves.
int COITAR_2DLagr(const double *x, const double *u, int *hsrw, int *hscl, double *hsvl,
                  int *nodrv, int *n, int *m, int *nhess, int *mode, void *usr);
void kit_build_hessian(NlpKitState *state);
// The next option of the countdown: its six-letter name (NUL-terminated)
// and value; false, with the countdown reset, at the end of the list.
bool kit_next_option(NlpKitState *state, char name[7], double *rval, int *ival, int *lval);
// The heading and text of an evaluation error message (print level > 1).
void kit_log_errmsg(ZQmodel *model, int row, int col, const char *text, int len);

constexpr int kNlpOptionCount = 27;  // options handed to the kit per solve

// Sizes the kit's control vector, defines the model and registers the
// callbacks; 0, 2001 without memory, 2015 when a definition fails.
int coitar_init_conopt3(NlpKitState *state, int **cntvect);
// The kit's solve on a prepared control vector.
int COITAR_Solve3(int *cntvect);
// Hands a workspace factor to the kit for its next solve.
int COITAR_DEF_WorkFactor(int *cntvect, double factor);
// One progress line of a single local solve (forced or thinned).
void zqi_log_conopt_progress_st(NlpKitState *state, int forced);
