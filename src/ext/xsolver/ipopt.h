// The Ipopt back end: continuous models (linear, quadratic, nonlinear) solved
// by Ipopt through its C interface. Ipopt is never linked: the binding opens
// it by name the first time a solve needs it and looks each entry point up
// on its first call, so the library's export table holds no Ipopt symbol.
// ipopt_binding.cpp holds the binding, the per-solve record and the sparsity
// set-up; ipopt_solve.cpp the options, the callbacks and the solve.
#pragma once

#include "model/model.h"

namespace tarvo_ipopt {

// Ipopt's C types as its interface declares them.
using Index = int;
using Number = double;
using Bool = int;
using Problem = void *;
using UserData = void *;

using EvalF = Bool (*)(Index n, Number *x, Bool new_x, Number *obj, UserData ud);
using EvalGradF = Bool (*)(Index n, Number *x, Bool new_x, Number *grad, UserData ud);
using EvalG = Bool (*)(Index n, Number *x, Bool new_x, Index m, Number *g, UserData ud);
using EvalJacG = Bool (*)(Index n, Number *x, Bool new_x, Index m, Index nele, Index *iRow,
                          Index *jCol, Number *values, UserData ud);
using EvalH = Bool (*)(Index n, Number *x, Bool new_x, Number obj_factor, Index m, Number *lambda,
                       Bool new_lambda, Index nele, Index *iRow, Index *jCol, Number *values,
                       UserData ud);
using Intermediate = Bool (*)(Index alg_mod, Index iter, Number obj, Number inf_pr, Number inf_du,
                              Number mu, Number d_norm, Number reg, Number alpha_du,
                              Number alpha_pr, Index ls_trials, UserData ud);

// Ipopt's infinity on its side of the interface.
constexpr double kInf = 1e19;

// The record of one solve, handed to every Ipopt callback.
struct IpoptUserData {
  double pinf;          // last primal infeasibility seen by the intermediate callback
  double dinf;          // last dual infeasibility seen by the intermediate callback
  double iterations;    // last iteration number seen by the intermediate callback
  int n_info[6];        // [0] Jacobian entries, [1] Hessian entries, [2] gradient entries,
                        // [3] variables, [4] constraints, [5] ZQ_IPARAM_NLP_AUTOHESS
  ZQmodel *model;       // the model being solved
  double *jac_values;   // [n_info[2] + n_info[0]] gradient then constraint Jacobian; owned
  // Hessian of the Lagrangian (all integer arrays live in hess_block).
  int *hess_rows;       // [n_info[1]] Ipopt entry rows
  int *hess_cols;       // [n_info[1]] Ipopt entry columns
  int unique_count;     // distinct entries (equals n_info[1])
  int *hess_block;      // one allocation for every integer array below; owned
  double *hess_values;  // [model entries] values at the point, model order; owned
  int *entry_map;       // [model entries] Ipopt entry of each model entry
  int *row_lengths;     // [m + 1] model entries per row, objective first
  int *row_order;       // [m + 1] rows by decreasing entry count
  int *row_starts;      // [m + 2] first entry of each model row
  int *entry_rows;      // [model entries] first variable index
  int *entry_cols;      // [model entries] second variable index
  int model_entries;    // Hessian entries of the model
  EvalGradF grad_cb;    // gradient callback for the model's class
  EvalJacG jac_cb;      // Jacobian callback for the model's class
};

// Whether the back end treats the model as linear: no nonlinear row or
// objective, no quadratic term, no cone, no semidefinite block.
bool model_is_linear(const ZQmodel *m);
// Whether the larger of the LP and NLP print levels is positive.
int verbose(const ZQmodel *m);

// The lazily bound entry points (a missing one answers zero, or for
// IpoptSolve a failure code).
Problem CreateIpoptProblem(Index n, Number *x_L, Number *x_U, Index m, Number *g_L, Number *g_U,
                           Index nele_jac, Index nele_hess, Index index_style, EvalF f, EvalG g,
                           EvalGradF grad_f, EvalJacG jac_g, EvalH h);
void FreeIpoptProblem(Problem p);
Bool AddIpoptStrOption(Problem p, const char *keyword, const char *value);
Bool AddIpoptNumOption(Problem p, const char *keyword, Number value);
Bool AddIpoptIntOption(Problem p, const char *keyword, Index value);
Bool OpenIpoptOutputFile(Problem p, const char *file, Index print_level);
Bool SetIpoptProblemScaling(Problem p, Number obj_scaling, Number *x_scaling, Number *g_scaling);
Bool SetIntermediateCallback(Problem p, Intermediate cb);
int IpoptSolve(Problem p, Number *x, Number *g, Number *obj, Number *mult_g, Number *mult_x_L,
               Number *mult_x_U, UserData ud);

// Returned by the IpoptSolve stub when the library lacks the function: an
// Ipopt internal error, which the solve maps to 2015.
constexpr int kMissingSolveCode = -199;

// Whether the library is open now.
bool loaded();

// Callbacks of the two model classes (defined with the solve).
Bool eval_grad_f_nlp(Index n, Number *x, Bool new_x, Number *grad, UserData ud);
Bool eval_grad_f_lp(Index n, Number *x, Bool new_x, Number *grad, UserData ud);
Bool eval_jac_g_nlp(Index n, Number *x, Bool new_x, Index m, Index nele, Index *iRow, Index *jCol,
                    Number *values, UserData ud);
Bool eval_jac_g_lp(Index n, Number *x, Bool new_x, Index m, Index nele, Index *iRow, Index *jCol,
                   Number *values, UserData ud);

}  // namespace tarvo_ipopt

// Opens Ipopt when it is not open yet: 0, or 2080 when no candidate loads.
// The model only gives the log destination.
int zqi_ipopt_loadlib(ZQmodel *model);
// Closes Ipopt (0, or 2015 when the close fails). Run when an environment
// is deleted; the binding is process-wide.
int zqi_ipopt_unloadlib();
// The Jacobian sizes and value array of the record (0, 2001, or the error
// of the model queries).
int zqi_ipopt_setup_jac(ZQmodel *model, tarvo_ipopt::IpoptUserData *rec);
// The Hessian structure of the Lagrangian and the map from the model's
// entries to Ipopt's (0, 2001, or the error of ZQgetHess).
int zqi_ipopt_setup2_hessian(ZQmodel *model, tarvo_ipopt::IpoptUserData *rec);
// Order of two model Hessian entries by (row, column): -1, 0 or 1.
int zqi_ipopt_qcomp_coor(const int *a, const int *b, const tarvo_ipopt::IpoptUserData *rec);
// Solves the model with Ipopt; status (may be null) gets the primal status.
int zqi_ipopt_solve(ZQmodel *model, int *status);
