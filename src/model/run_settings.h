// Settings a route hands the solvers for the length of one call, in place of
// the model's own parameter values. A route that steers a solver (the retry
// ladder's scaling, the presolved child's presolve level, the low-memory
// route, the thread count the optimize entry settles, the explicit dual, the
// concurrent run) builds a const record and installs it with a
// `run_settings_scope`; the solvers read the values in force through the
// `run_*` accessors below. The host's parameters are never written, so a
// getter or callback reads the host's own values during and after the call,
// and no exit path has anything to put back.
//
// The solver entries keep the signatures their callers rely on
// (`ZQsplexOptimize(model, method)`, `lpini(...)`), so the record travels on
// the model (`ZQmodel::run_settings`) rather than as an argument; a scope
// merges with the one in force, so nested routes see the outer overrides
// they do not replace.
//
// The relaxation solves of a tree search hand their limits the same way: a
// node's time and iteration limits, its cutoff, the feasibility tolerance of
// a widened retry, the pricing and concurrent choices and the convexity check
// live in the node's record, so a host callback reading those parameters
// during a MIP solve reads the host's own values.
#pragma once

#include <climits>
#include <optional>

struct ZQmodel;

// A field left at kRunKeep takes the value in force (an outer scope's, else
// the model's parameter).
constexpr int kRunKeep = INT_MIN;

struct lp_run_settings {
  // ---- LP route ----
  int lp_scale = kRunKeep;         // scaling mode of new work records (ZQ_IPARAM_LP_SCALE codes)
  int lp_prelevel = kRunKeep;      // continuous presolve level of the call (ZQ_IPARAM_LP_PRELEVEL)
  int prob_to_solve = kRunKeep;    // 0 primal, 1 its explicit dual (ZQ_IPARAM_PROB_TO_SOLVE)
  // ---- nonlinear route ----
  int nlp_prelevel = kRunKeep;     // presolve level of the nonlinear route (ZQ_IPARAM_NLP_PRELEVEL)
  // ---- interior point ----
  int ipm_num_threads =
      kRunKeep;  // threads of the interior-point solve (ZQ_IPARAM_IPM_NUM_THREADS)
  int ipm_max_iterations = kRunKeep;  // iteration cap of the interior-point solve
                                      // (ZQ_IPARAM_IPM_MAX_ITERATIONS)
  // ---- solve mode ----
  int in_concurrent = kRunKeep;    // 1: the call is the one strategy of a concurrent run
  int num_threads = kRunKeep;      // threads of the call (ZQ_IPARAM_NUM_THREADS)
  int decomposition_type = kRunKeep;  // block decomposition of the call
                                      // (ZQ_IPARAM_DECOMPOSITION_TYPE codes)
  // ---- limits and tolerances of one solve (an empty optional keeps the value) ----
  std::optional<double> solver_timlmt;     // seconds of the solve, < 0 none (SOLVER_TIMLMT)
  std::optional<double> lp_itrlmt;         // simplex iteration limit, < 0 none (LP_ITRLMT)
  std::optional<double> solver_feastol;    // primal feasibility tolerance (SOLVER_FEASTOL)
  std::optional<double> solver_opttol;     // simplex optimality tolerance (SOLVER_OPTTOL)
  std::optional<double> solver_cutoffval;  // objective cutoff, model's sense (SOLVER_CUTOFFVAL)
  int solver_usecutoffval = kRunKeep;      // 1: the cutoff value applies (SOLVER_USECUTOFFVAL)
  // ---- method choices of one solve ----
  int ipm_check_convexity = kRunKeep;  // convexity check of the barrier (IPM_CHECK_CONVEXITY)
  int concurrent_optmode = kRunKeep;   // concurrent race mode (SOLVER_CONCURRENT_OPTMODE)
  int splex_ppricing = kRunKeep;       // primal pricing rule (SPLEX_PPRICING codes)
  int splex_dpricing = kRunKeep;       // dual pricing rule (SPLEX_DPRICING codes)
};


// Values in force on the model: the innermost scope's override, else the
// parameter of the model's SplexPam (0 when the model has none).
int run_lp_scale(const ZQmodel *model);
int run_lp_prelevel(const ZQmodel *model);
int run_prob_to_solve(const ZQmodel *model);
int run_ipm_num_threads(const ZQmodel *model);
int run_ipm_max_iterations(const ZQmodel *model);
int run_nlp_prelevel(const ZQmodel *model);
bool run_in_concurrent(const ZQmodel *model);
int run_num_threads(const ZQmodel *model);
int run_decomposition_type(const ZQmodel *model);
// The limits, tolerances and method choices above; the doubles read -1
// (limits) or 0 when the model has no parameter record.
double run_solver_timlmt(const ZQmodel *model);
double run_lp_itrlmt(const ZQmodel *model);
double run_solver_feastol(const ZQmodel *model);
double run_solver_cutoffval(const ZQmodel *model);
int run_solver_usecutoffval(const ZQmodel *model);
int run_ipm_check_convexity(const ZQmodel *model);
int run_concurrent_optmode(const ZQmodel *model);
int run_splex_ppricing(const ZQmodel *model);
int run_splex_dpricing(const ZQmodel *model);
// True when the record in force sets the cutoff switch: a route that leaves
// the switch on the parameters as its outcome then keeps it in its own scope.
bool run_steers_cutoff(const ZQmodel *model);
// The simplex optimality tolerance in force (1e-7 when the model has no
// simplex parameters).
double run_solver_opttol(const ZQmodel *model);

// A model copied from `from` while a steered call runs on it gets the values
// in force, so the copy runs as the call does: the parameters always,
// and with `with_marks` (a copy of the whole parameter record) the
// concurrent mark too. Nothing happens outside a steered call.
void run_settings_copy_into(const ZQmodel *from, ZQmodel *to, bool with_marks);

// Installs `settings` (merged over the record in force) on the model for the
// scope's lifetime and puts the outer record back when it ends.
class run_settings_scope {
 public:
  run_settings_scope(ZQmodel *model, const lp_run_settings &settings);
  ~run_settings_scope();
  run_settings_scope(const run_settings_scope &) = delete;
  run_settings_scope &operator=(const run_settings_scope &) = delete;

 private:
  ZQmodel *model_;                    // model the record is installed on
  const lp_run_settings *outer_;      // record in force before this scope, null none
  lp_run_settings merged_;            // this scope's record with the outer fields filled in
};
