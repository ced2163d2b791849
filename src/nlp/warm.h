// The successive-LP warm start of the local solve, and the model-level
// operations it runs on: linear programs solved on the nonlinear model
// itself (its nonlinear elements hold partials at a point), penalty columns
// that make nonlinear rows elastic, temporary bound and right-hand-side
// changes, definitional rows, point repair by single-column moves, and the
// iteration that improves a start point by an exact-penalty merit.
#pragma once

#include <vector>

#include "model/model.h"

// Warm-start statuses (also the mapped outcome of a linear solve).
constexpr int WARM_USABLE = 100;
constexpr int WARM_NOT_OPTIMAL = 1;
constexpr int WARM_OWN_START = 2;
constexpr int WARM_ITER_LIMIT = 3;
constexpr int WARM_UNBOUNDED = 4;
constexpr int WARM_INFEASIBLE = 5;
constexpr int WARM_FAILED = 6;
constexpr int WARM_MEMORY = 7;
constexpr int WARM_INTERRUPT = 8;
constexpr int WARM_TIME_LIMIT = 9;

// The warm start's penalty weight and coefficient zero tolerance (no
// parameter sets them).
constexpr double WARM_PENALTY_WEIGHT = 256.0;
constexpr double WARM_COEF_ZERO_TOL = 1e-10;

// Variable marks: the column has nonlinear entries / is in the objective's
// nonlinear part.
constexpr unsigned char MARK_NL_ROWS = 2;
constexpr unsigned char MARK_NL_OBJ = 4;

// ---- linear solves and penalty columns ----------------------------------------
int ZQsetNLPelementsOne(ZQmodel *model);
// Solves the linear program the model's coefficients describe (mode -1:
// clean the nonlinear elements; 1: linearise at x first; 0: as it stands),
// with the last k columns as penalty columns; zero_obj keeps only their
// cost. *status: the model status (7 read as 5; 14 after an error).
int TLPoptimize(ZQmodel *model, int *status, int mode, int k, const double *x, int *cols,
                double *partials, int int_size, int dou_size, int zero_obj);
// Appends penalty columns for the nonlinear rows (flags bit 1: every row);
// with slacks only for the rows they show violated. Cost |W| signed to
// penalise. *k receives the number added.
int add_penalties_prob(ZQmodel *model, int *k, int flags, const double *slacks, double W);
int modify_penalties(ZQmodel *model, int k, double W);
int delete_penalties(ZQmodel *model, int k);
int modify_bounds(ZQmodel *model, const double *lower, const double *upper, int clamp);
int perturb_rhs(ZQmodel *model, double d);
// Maps a linear solve's model status and error onto a warm-start status.
void set_old_solstatus(int model_status, int error, int *status);

// ---- definitional rows ---------------------------------------------------------
int cmekmodl(ZQmodel *model, int k, int *pairs, int *chosen, int *col_of_row, int *row_of_col,
             int *flag, const unsigned char *marks);
int cmekadjv(ZQmodel *model, double *x, const int *chosen, int pairs, int *result,
             const int *col_of_row);
void cmekdual(int pairs, const int *chosen, double *duals, double *slacks);

// ---- point repair --------------------------------------------------------------
double get_slack_i(const ZQmodel *model, const double *r, int i);
struct InfPair {
  int row;
  double inf;
};
int compare_inf(const InfPair &a, const InfPair &b);
int cmekkilr(ZQmodel *model, int k, double *x, const double *l, const double *u, int passes,
             int *remaining, double *flags, double *r, int int_size, const unsigned char *marks);
int cmekkil_infeas(ZQmodel *model, int k, double *x, const double *l, const double *u,
                   int dou_size, double *r, double *total, const unsigned char *marks, int t);

// ---- the iteration ---------------------------------------------------------------
// Merit bookkeeping of one point.
struct WarmMerit {
  double merit = 0.0;  // |W| inf + s f, or B when a function failed
  double inf = 0.0;    // summed violation (linear part doubled above 1e-5)
  int fail = 0;        // 1 + base-1 index of the failing function, 0 none
};
struct WarmCtx {
  ZQmodel *model;
  int k;                              // penalty columns at the end
  double W;                           // penalty weight (signed after set-up)
  double B;                           // merit of a point that fails
  const unsigned char *marks;         // [n] variable marks
  int pass;                           // solve pass of the local solve
  int feas_phase;                     // the first LP needed the zero-objective phase
  std::vector<double> r;              // residuals [m + 1], r[0] the objective
  std::vector<double> flags;          // failure flags [m + 1]
  double sense() const;
};
int warm_merit(WarmCtx &c, const double *x, WarmMerit *out);
int cmekslp(WarmCtx &c, int *status, double *x, double *xp, const double *l, const double *u);
// The box of an interior stage with initial step d0 (after_fail: the point
// failed at its last evaluation); *last_delta the last step used.
void warm_interior_box(const WarmCtx &c, const double *l, const double *u, double d0,
                       bool after_fail, std::vector<double> &lo, std::vector<double> &hi,
                       double *last_delta);
int mektinx(WarmCtx &c, double *x, const double *l, const double *u, int *status, WarmMerit *mer,
            int dou_size, int int_size);

// ---- the driver --------------------------------------------------------------------
int mark_nlp(ZQmodel *model, unsigned char *marks, int *nmarked, int *nlrows);
int zq_mektryl(ZQmodel *model, int *status, int *final_flag, int *row, int pass);
