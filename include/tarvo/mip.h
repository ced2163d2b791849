/* libtarvo64: the mixed-integer solve entry points and the cut pool release. */
#ifndef TARVO_MIP_H
#define TARVO_MIP_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Bits of ZQ_IPARAM_SOLVER_MODE read by the objective-pool passes. */
#define ZQ_SOLVER_MODE_LEX_NOCUTSCALE 8    /* objective cuts are not scaled */
#define ZQ_SOLVER_MODE_LEX_EXPEACH 32      /* export model, parameters, solution of each pass */
#define ZQ_SOLVER_MODE_LEX_EXPFAIL 64      /* export a pass that lost optimality */
#define ZQ_SOLVER_MODE_LEX_RESOLVEFAIL 128 /* restart such a pass with presolve level 2 */

/* Values of ZQ_IPARAM_MIP_CONCURRENT_STRATEGY: host strategies, branching-
   priority lists, node splitting; and the type of ZQsolveHS: the parallel
   MIP heuristics (ZQ_METHOD_GA, 12, runs the genetic search). */
#define ZQ_STRATEGY_USER 0
#define ZQ_STRATEGY_PRIMIP 1
#define ZQ_STRATEGY_NODEMIP 2
#define ZQ_STRATEGY_HEUMIP 3

/* Strategy of one thread of a concurrent run: configures its model copy
   through the ordinary parameter and model functions before the race;
   thread is the thread index, user_data the data given at registration.
   The result is ignored. */
typedef int (*ZQ_STRATEGY_FUNC)(ZQmodel *model, int thread, void *user_data);

/* Solves the loaded mixed-integer model; status (may be null) receives the
   MIP status. Routes to an installed external MIP back end, the concurrent
   solver or the serial path. A model with an objective pool then has its
   further objectives optimised lexicographically, and that result is
   returned. Under ZQ_SOLVER_MODE_LEX_EXPEACH / ZQ_SOLVER_MODE_LEX_EXPFAIL
   those passes write files with fixed names ("lexmodel-obj<k>.tvf", ".par",
   ".sol" and "lexmodelerr-obj<k>.*") into the current working directory,
   replacing files of those names. */
ZQ_API int ZQsolveMIP(ZQmodel *model, int *status);
/* The serial MIP solve of ZQsolveMIP without thread settling. */
ZQ_API int ZQsolveMIPSerial(ZQmodel *model, int *status);
/* ZQsolveMIP, then, when it succeeds, writes the solution report to path. */
ZQ_API int ZQbnbSolve(ZQmodel *model, const char *path);
/* Sets the reference model whose parameter values a parameter-file load
   into model leaves out. */
ZQ_API int ZQsetParModel(ZQmodel *model, ZQmodel *reference);
/* Column bounds implied by the rows and integrality; either output may be
   null, each receives one value per column. */
ZQ_API int ZQgetBestBounds(ZQmodel *model, double *lower, double *upper);
/* Writes the model as an MPS file (layout as for ZQwriteMPSFile) with its
   sets, semicontinuous columns, all-different groups and indicators
   rewritten as rows and binaries; the model is left as it was. Returns the
   rewrite's or the writer's error. */
ZQ_API int ZQwriteWithSetsAndSC(ZQmodel *model, const char *path, int layout);
/* Groups of columns with the same row pattern (compare_values non-zero:
   also proportional values). group_beg needs columns + 1 entries, members
   columns entries; empty columns are never reported. */
ZQ_API int ZQgetDuplicateColumns(ZQmodel *model, int compare_values, int *ngroups, int *group_beg,
                                 int *members);
/* Duals, reduced costs and basis of the model with its integer columns
   fixed at the MIP solution (re-solved; bounds, parameters and solution
   blocks are left as they were). Every output may be null: x, dj and cbas
   have one entry per column, y and rbas one per row. 2009 without an
   optimal, feasible or local optimal MIP solution. */
ZQ_API int ZQgetDualMIPsolution(ZQmodel *model, double *x, double *y, double *dj, int *cbas,
                                int *rbas);
/* Row slacks (rhs - activity) of the MIP solution; 2009 without one. */
ZQ_API int ZQgetMIPSlacks(ZQmodel *model, double *slacks);
/* Rounds the integer columns of x (null: the MIP solution) to the nearest
   integer; with useopti non-zero the continuous columns are re-optimised
   with the integers fixed. xr (one value per column), objective, violation
   and status may be null; status is 5 without re-optimisation, else the
   re-solve's status. */
ZQ_API int ZQgetRoundMIPsolution(ZQmodel *model, const double *x, double *xr, double *objective,
                                 double *violation, int *status, int useopti);
/* Solve routine of ZQPreAlgMIP: solves model (the presolved model or the
   caller's own) and leaves its result in the model's MIP solution block;
   task_options is the caller's record, passed on unchanged; the conflict
   graph argument may be null. Returns an error code. */
typedef int (*ZQ_PREMIP_SOLVE_FUNC)(ZQmodel *model, void *task_options, void *conflict_graph,
                                    int *status);
/* Presolves the model with the MIP presolve levels prelevel (0: none),
   gives the presolved model an external task and hands it to routine, then
   maps a feasible or optimal result back into the model's MIP solution
   block. printlevel -1 takes ZQ_IPARAM_MIP_PRINTLEVEL. 2010 for a null
   model or routine, 2031 for an unloaded model. */
ZQ_API int ZQPreAlgMIP(ZQmodel *model, ZQ_PREMIP_SOLVE_FUNC routine, int prelevel, int printlevel,
                       void *task_options, int *status);
/* Presolves the model and runs the pre-relaxation heuristic (relax_level:
   -1 solver decides, 1 one-change, 2 one- and two-change, 3 depth-first
   enumeration) on the presolved model; a point it finds goes into the
   model's MIP solution block. found (may be null) becomes 1 when a point
   was installed, 2 when none was found, 3 when the model is outside what
   the heuristic takes (general integers, nonlinear parts, continuous
   columns it cannot value from their rows). A model with semidefinite
   blocks is left alone (0). */
ZQ_API int ZQPreRelaxMIP(ZQmodel *model, int relax_level, int prelevel, int printlevel, int *found);
/* Up to k further solutions after a MIP solve, in order of quality: each
   step excludes the binary assignments found so far by a no-good row and
   re-solves. With root (may be null) each solution is written to
   "<root>_<n>.sol", root losing the extension of its last path component;
   a root longer than 240 characters is refused with 2024. callback (may be
   null) hears of each solution like the MIP callback; a non-zero return
   stops with 2023. The model keeps its rows, objective threshold and MIP
   solution. 2009 without a MIP solution, without binary columns or when
   fewer than k further solutions exist. */
ZQ_API int ZQgetKBestMIPSols(ZQmodel *model, const char *root,
                             int (*callback)(ZQmodel *model, void *user_data, double objective,
                                             double *x),
                             void *user_data, int k);
/* One k-best step: excludes the binary assignment of the MIP solution by a
   no-good row that stays in the model, and re-solves; status (may be null)
   receives the re-solve's status (12 when none ran). */
ZQ_API int ZQgetNextBestMIPSol(ZQmodel *model, int *status);
/* Frees the model's cut pool (a null model is ignored); returns 0. */
ZQ_API int ZQfreeCutpool(ZQmodel *model);
/* Heuristic solve: looks for good feasible points without proving
   optimality. Type ZQ_STRATEGY_HEUMIP runs seven MIP heuristics at once,
   each on its own copy of the model (ZQ_IPARAM_MIP_NUM_THREADS threads, or
   ZQ_IPARAM_NUM_THREADS when that is 1), and installs the best point found
   in the MIP solution when it beats the one held; status (may be null)
   receives the MIP status. Type ZQ_METHOD_GA runs the genetic search in
   the space ZQ_IPARAM_GA_SSPACE selects (0 the model's own variables, 1
   the integers with the continuous part solved as an LP, 4 a penalty
   objective of a continuous model; 2029 for others or a model that does
   not fit) and installs the best individual found. 2010 for a null model,
   2029 for any other type, 2031 for a model without data. */
ZQ_API int ZQsolveHS(ZQmodel *model, int type, int *status);

/* Crossover methods of the genetic search (ZQ_IPARAM_GA_CXOVER_METHOD for
   continuous genes, ZQ_IPARAM_GA_IXOVER_METHOD for integer bit strings). */
#define ZQ_GA_CROSS_SBX 101
#define ZQ_GA_CROSS_BLXA 102
#define ZQ_GA_CROSS_BLXAB 103
#define ZQ_GA_CROSS_ONEPOINT 201
#define ZQ_GA_CROSS_TWOPOINT 202
/* Concurrent MIP solve: the model and copies of it are solved at once on
   ZQ_IPARAM_MIP_NUM_THREADS threads, each under its own strategy
   (ZQ_IPARAM_MIP_CONCURRENT_STRATEGY: ZQ_STRATEGY_USER the registered
   strategies or branching variants, ZQ_STRATEGY_PRIMIP or -1 the registered
   strategies or branching-priority lists); the best result is kept and
   status (may be null) receives the MIP status. The MIP callback is called
   from every thread with that thread's model, one call at a time; that
   model is valid only during the call. 2010 a null model, 2029 another
   strategy value, else the winning solve's error code. */
ZQ_API int ZQsolveMIPCC(ZQmodel *model, int *status);
/* Registers the strategy of one thread index of the concurrent runs: the
   callback (null clears it) and a parameter file read into the thread's
   copy first (null keeps the one registered). The slots cover
   max(ZQ_IPARAM_MIP_NUM_THREADS, ZQ_IPARAM_NUM_THREADS) threads, grow with
   those counts, keep earlier registrations and live as long as the model;
   user_data (one for all threads, the last call's) is handed to every
   callback. 0, 2010 a null model, 2012 an index outside the slots, 2025 a
   path of 1024 characters or more, 2001 memory, or the error of reading
   the thread counts. */
ZQ_API int ZQsetMIPCCStrategy(ZQmodel *model, ZQ_STRATEGY_FUNC callback, int thread,
                              const char *param_file, void *user_data);

ZQ_EXTERN_C_END

#endif /* TARVO_MIP_H */
