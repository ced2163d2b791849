/* Interior-point and conic optimizer layer: environment, task, data,
 * parameter, solve and solution entry points used by the barrier and conic
 * solves of the library. Backed by our own homogeneous self-dual
 * interior-point solver (ipm_solver.h).
 *
 * Conventions chosen by this layer (where the callers leave them open):
 * - Version: reports 9.2.0. MSK_checkversion accepts major 9 with any minor.
 * - Response codes below 5000 are errors, 5000..9999 warnings, 10000 and up
 *   termination codes; the values listed here are the ones this layer uses.
 * - MSK_optimize returns 0 when the interior-point run ended with a decided
 *   status (optimal, near optimal, or a certificate), otherwise the
 *   termination code (10000 iterations, 10001 time, 10006 no further
 *   progress, 10007 the callback asked to stop). Near optimal means the
 *   gap within MSK_DPAR_INTPNT_CO_TOL_NEAR_REL times its tolerance and the
 *   residuals within ten times theirs; it is reported as optimal.
 * - Simplex optimizers (MSK_OPTIMIZER_*_SIMPLEX) run the library's own
 *   simplex when the layer is linked into libtarvo64 (see the notes on the
 *   simplex values further down); in the standalone layer, and for
 *   MSK_OPTIMIZER_MIXED_INT, MSK_optimize answers
 *   MSK_RES_ERR_OPTIMIZER_UNAVAILABLE.
 * - Interior solution status keys: MSK_SK_LOW / MSK_SK_UPR when that bound
 *   holds the larger dual (above a small dual tolerance), MSK_SK_FIX for
 *   fixed items, MSK_SK_BAS otherwise. Basic solution keys: MSK_SK_BAS,
 *   MSK_SK_LOW, MSK_SK_UPR, MSK_SK_FIX, and MSK_SK_SUPBAS for a nonbasic
 *   item between its bounds.
 * - MSK_solvewithbasis: val is a dense vector indexed by basis position; on
 *   entry sub[0..numnz-1] lists its nonzero positions, on return the nonzero
 *   positions of the result. The basis matrix holds A's columns for basic
 *   structurals and +e_i for a basic constraint i when
 *   MSK_IPAR_BASIS_SOLVE_USE_PLUS_ONE is 1, -e_i when it is 0 (the activity
 *   column of A x - xc = 0). MSK_initbasissolve lists basis positions as i
 *   for constraint i and numcon + j for column j.
 * - Basis identification (MSK_IPAR_INTPNT_BASIS non-zero, linear tasks
 *   only) runs a crossover on sparse basis factors; runs that end without
 *   an optimal interior solution get a basic solution that repeats the
 *   interior one (its keys then need not form a basis).
 * - Quadratic blocks are checked for convexity by a dense eigenvalue
 *   decomposition over the variables they touch (at most 2000; a larger
 *   quadratic constraint answers MSK_RES_ERR_INV_PROBLEM, a larger objective
 *   block is not checked). MSK_IPAR_CHECK_CONVEXITY 0 loosens the tolerance
 *   of negative eigenvalues from 1e-10 to 1e-6 (relative).
 * - Quadratic constraints become rotated second-order cones; their duals
 *   come back as y, slc and suc of the constraint.
 * - Accepted and kept but without effect: the presolve, solve-form, thread,
 *   simplex and objective-cut parameters, MSK_DPAR_INTPNT_TOL_PATH, _PSAFE,
 *   _DSAFE, _MU_RED (and CO_ forms) and MSK_IPAR_INTPNT_OFF_COL_TRH.
 * - The callback is called with MSK_CALLBACK_INTPNT once per iteration (the
 *   information items then describe the current iterate), and with
 *   MSK_CALLBACK_BEGIN_BI and MSK_CALLBACK_END_BI around basis
 *   identification. The information arrays passed to it hold zeros.
 * - MSK_writedata writes our own text formats chosen by extension: ".opf" a
 *   readable listing in sections; any other name a one-record-per-line
 *   listing of the data.
 * - Duals follow the minimisation convention c - A'y = slx - sux + snx and
 *   y = slc - suc; for maximisation all duals change sign.
 * - Semidefinite values (MSK_getbarxj, MSK_getbarsj) are lower triangles
 *   packed column by column.
 */
#ifndef TARVO_PLATFORM_MSK_API_H
#define TARVO_PLATFORM_MSK_API_H

#include <stdint.h>

#if defined(TARVO_MSK_SHARED_BUILD)
#define MSK_API __attribute__((visibility("default")))
#else
#define MSK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct msk_env_s *MSKenv_t;
typedef struct msk_task_s *MSKtask_t;
typedef void *MSKuserhandle_t;
typedef int32_t MSKint32t;
typedef int64_t MSKint64t;
typedef double MSKrealt;
typedef int MSKrescodee;
typedef int MSKboundkeye;
typedef int MSKstakeye;
typedef int MSKconetypee;
typedef int MSKsoltypee;
typedef int MSKprostae;
typedef int MSKsolstae;
typedef int MSKcallbackcodee;
typedef int MSKstreamtypee;
typedef int MSKobjsensee;
typedef int MSKliinfiteme;

typedef int (*MSKcallbackfunc)(MSKtask_t task, MSKuserhandle_t usrptr, MSKcallbackcodee caller,
                               const MSKrealt *douinf, const MSKint32t *intinf,
                               const MSKint64t *lintinf);
typedef void (*MSKstreamfunc)(MSKuserhandle_t handle, const char *str);
typedef void (*MSKexitfunc)(MSKuserhandle_t usrptr, const char *file, MSKint32t line,
                            const char *msg);

/* Response codes. */
#define MSK_RES_OK 0
#define MSK_RES_ERR_SPACE 1051
#define MSK_RES_ERR_NULL_ENV 1060
#define MSK_RES_ERR_NULL_TASK 1061
#define MSK_RES_ERR_NULL_POINTER 1062
#define MSK_RES_ERR_INDEX 1200
#define MSK_RES_ERR_BOUND_KEY 1203
#define MSK_RES_ERR_PARAM_NAME 1205
#define MSK_RES_ERR_PARAM_VALUE 1206
#define MSK_RES_ERR_INF_NAME 1207
#define MSK_RES_ERR_DIMENSION 1210
#define MSK_RES_ERR_MAXNUM 1220
#define MSK_RES_ERR_SOLVER_PROBTYPE 1259
#define MSK_RES_ERR_BASIS 1266
#define MSK_RES_ERR_NONLINEAR_EQUALITY 1290
#define MSK_RES_ERR_NONCONVEX 1291
#define MSK_RES_ERR_NONLINEAR_RANGED 1292
#define MSK_RES_ERR_CON_Q_NOT_PSD 1293
#define MSK_RES_ERR_CON_Q_NOT_NSD 1294
#define MSK_RES_ERR_OBJ_Q_NOT_PSD 1295
#define MSK_RES_ERR_OBJ_Q_NOT_NSD 1296
#define MSK_RES_ERR_CONE_SIZE 1300
#define MSK_RES_ERR_CONE_TYPE 1301
#define MSK_RES_ERR_CONE_OVERLAP 1302
#define MSK_RES_ERR_CONE_PARAMETER 1303
#define MSK_RES_ERR_SYM_MAT 1310
#define MSK_RES_ERR_NO_SOLUTION 1380
#define MSK_RES_ERR_QOBJ_UPPER_TRIANGLE 1415
#define MSK_RES_ERR_QCON_UPPER_TRIANGLE 1417
#define MSK_RES_ERR_FILE_WRITE 1450
#define MSK_RES_ERR_INV_PROBLEM 1500
#define MSK_RES_ERR_OPTIMIZER_UNAVAILABLE 1550
#define MSK_RES_ERR_INTERNAL 3000
#define MSK_RES_TRM_MAX_ITERATIONS 10000
#define MSK_RES_TRM_MAX_TIME 10001
#define MSK_RES_TRM_OBJECTIVE_RANGE 10002
#define MSK_RES_TRM_STALL 10006
#define MSK_RES_TRM_USER_CALLBACK 10007
#define MSK_RES_TRM_MAX_NUM_SETBACKS 10020
#define MSK_RES_TRM_NUMERICAL_PROBLEM 10025

/* Bound keys. */
#define MSK_BK_LO 0
#define MSK_BK_UP 1
#define MSK_BK_FX 2
#define MSK_BK_FR 3
#define MSK_BK_RA 4

/* Status keys. */
#define MSK_SK_UNK 0
#define MSK_SK_BAS 1
#define MSK_SK_SUPBAS 2
#define MSK_SK_LOW 3
#define MSK_SK_UPR 4
#define MSK_SK_FIX 5
#define MSK_SK_INF 6

/* Cone types. */
#define MSK_CT_QUAD 0
#define MSK_CT_RQUAD 1
#define MSK_CT_PEXP 2
#define MSK_CT_PPOW 4

/* Solutions. */
#define MSK_SOL_ITR 0
#define MSK_SOL_BAS 1

/* Problem status. */
#define MSK_PRO_STA_UNKNOWN 0
#define MSK_PRO_STA_PRIM_AND_DUAL_FEAS 1
#define MSK_PRO_STA_PRIM_FEAS 2
#define MSK_PRO_STA_DUAL_FEAS 3
#define MSK_PRO_STA_PRIM_INFEAS 4
#define MSK_PRO_STA_DUAL_INFEAS 5
#define MSK_PRO_STA_PRIM_AND_DUAL_INFEAS 6

/* Solution status. */
#define MSK_SOL_STA_UNKNOWN 0
#define MSK_SOL_STA_OPTIMAL 1
#define MSK_SOL_STA_PRIM_FEAS 2
#define MSK_SOL_STA_DUAL_FEAS 3
#define MSK_SOL_STA_PRIM_AND_DUAL_FEAS 4
#define MSK_SOL_STA_PRIM_INFEAS_CER 5
#define MSK_SOL_STA_DUAL_INFEAS_CER 6

/* Objective sense. */
#define MSK_OBJECTIVE_SENSE_MINIMIZE 0
#define MSK_OBJECTIVE_SENSE_MAXIMIZE 1

/* Streams. */
#define MSK_STREAM_LOG 0
#define MSK_STREAM_MSG 1
#define MSK_STREAM_ERR 2
#define MSK_STREAM_WRN 3

/* Optimizers (values of MSK_IPAR_OPTIMIZER). */
#define MSK_OPTIMIZER_CONIC 0
#define MSK_OPTIMIZER_DUAL_SIMPLEX 1
#define MSK_OPTIMIZER_FREE 2
#define MSK_OPTIMIZER_FREE_SIMPLEX 3
#define MSK_OPTIMIZER_INTPNT 4
#define MSK_OPTIMIZER_MIXED_INT 5
#define MSK_OPTIMIZER_PRIMAL_SIMPLEX 6

/* Callback codes. Basis identification uses the codes 0, 29 and 56;
 * the interior-point run 10 (begin), 52 (each iteration) and 38 (end). */
#define MSK_CALLBACK_BEGIN_BI 0
#define MSK_CALLBACK_BEGIN_INTPNT 10
#define MSK_CALLBACK_END_BI 29
#define MSK_CALLBACK_END_INTPNT 38
#define MSK_CALLBACK_INTPNT 52
#define MSK_CALLBACK_IM_BI 56

/* Integer parameters addressed by index (MSK_putintparam). */
#define MSK_IPAR_WRITE_GENERIC_NAMES 159

/* Long information items (MSK_getlintinf). */
#define MSK_LIINF_BI_CLEAN_DUAL_ITER 0
#define MSK_LIINF_BI_CLEAN_PRIMAL_ITER 1
#define MSK_LIINF_BI_DUAL_ITER 4
#define MSK_LIINF_BI_PRIMAL_ITER 5
#define MSK_LIINF_INTPNT_FACTOR_NUM_NZ 6

/* Environment. */
MSK_API MSKrescodee MSK_makeenv(MSKenv_t *env, const char *dbgfile);
MSK_API MSKrescodee MSK_deleteenv(MSKenv_t *env);
MSK_API MSKrescodee MSK_getversion(MSKint32t *major, MSKint32t *minor, MSKint32t *revision);
MSK_API MSKrescodee MSK_checkversion(MSKenv_t env, MSKint32t major, MSKint32t minor,
                                     MSKint32t revision);
MSK_API MSKrescodee MSK_putexitfunc(MSKenv_t env, MSKexitfunc exitfunc, MSKuserhandle_t handle);
MSK_API MSKrescodee MSK_linkfunctoenvstream(MSKenv_t env, MSKstreamtypee whichstream,
                                            MSKuserhandle_t handle, MSKstreamfunc func);
/* Older-release forms: not provided by this layer; both answer 3000. */
MSK_API MSKrescodee MSK_makeenv6(MSKenv_t *env, MSKuserhandle_t usrptr, void *usrmalloc,
                                 void *usrfree, const char *dbgfile);
MSK_API MSKrescodee MSK_putcallbackfunc6(MSKtask_t task, void *func, MSKuserhandle_t handle);

/* Task. */
MSK_API MSKrescodee MSK_maketask(MSKenv_t env, MSKint32t maxnumcon, MSKint32t maxnumvar,
                                 MSKtask_t *task);
MSK_API MSKrescodee MSK_deletetask(MSKtask_t *task);
MSK_API MSKrescodee MSK_puttaskname(MSKtask_t task, const char *taskname);
MSK_API MSKrescodee MSK_getenv(MSKtask_t task, MSKenv_t *env);
MSK_API MSKrescodee MSK_getnumcon(MSKtask_t task, MSKint32t *numcon);
MSK_API MSKrescodee MSK_getnumvar(MSKtask_t task, MSKint32t *numvar);

/* Parameters. */
MSK_API MSKrescodee MSK_putnaintparam(MSKtask_t task, const char *paramname, MSKint32t parvalue);
MSK_API MSKrescodee MSK_putnadouparam(MSKtask_t task, const char *paramname, MSKrealt parvalue);
MSK_API MSKrescodee MSK_getnaintparam(MSKtask_t task, const char *paramname, MSKint32t *parvalue);
MSK_API MSKrescodee MSK_getnadouparam(MSKtask_t task, const char *paramname, MSKrealt *parvalue);
MSK_API MSKrescodee MSK_putintparam(MSKtask_t task, MSKint32t param, MSKint32t parvalue);

/* Data. */
MSK_API MSKrescodee MSK_inputdata(MSKtask_t task, MSKint32t maxnumcon, MSKint32t maxnumvar,
                                  MSKint32t numcon, MSKint32t numvar, const MSKrealt *c,
                                  MSKrealt cfix, const MSKint32t *aptrb, const MSKint32t *aptre,
                                  const MSKint32t *asub, const MSKrealt *aval,
                                  const MSKboundkeye *bkc, const MSKrealt *blc, const MSKrealt *buc,
                                  const MSKboundkeye *bkx, const MSKrealt *blx,
                                  const MSKrealt *bux);
MSK_API MSKrescodee MSK_putobjsense(MSKtask_t task, MSKobjsensee sense);
MSK_API MSKrescodee MSK_putmaxnumqnz(MSKtask_t task, MSKint64t maxnumqnz);
MSK_API MSKrescodee MSK_putqobj(MSKtask_t task, MSKint32t numqonz, const MSKint32t *qosubi,
                                const MSKint32t *qosubj, const MSKrealt *qoval);
MSK_API MSKrescodee MSK_putqcon(MSKtask_t task, MSKint32t numqcnz, const MSKint32t *qcsubk,
                                const MSKint32t *qcsubi, const MSKint32t *qcsubj,
                                const MSKrealt *qcval);
MSK_API MSKrescodee MSK_putmaxnumcone(MSKtask_t task, MSKint32t maxnumcone);
MSK_API MSKrescodee MSK_appendcone(MSKtask_t task, MSKconetypee ct, MSKrealt conepar,
                                   MSKint32t nummem, const MSKint32t *submem);
MSK_API MSKrescodee MSK_appendbarvars(MSKtask_t task, MSKint32t num, const MSKint32t *dim);
MSK_API MSKrescodee MSK_appendsparsesymmat(MSKtask_t task, MSKint32t dim, MSKint64t nz,
                                           const MSKint32t *subi, const MSKint32t *subj,
                                           const MSKrealt *valij, MSKint64t *idx);
MSK_API MSKrescodee MSK_putbarcj(MSKtask_t task, MSKint32t j, MSKint64t num, const MSKint64t *sub,
                                 const MSKrealt *weights);
MSK_API MSKrescodee MSK_putbaraij(MSKtask_t task, MSKint32t i, MSKint32t j, MSKint64t num,
                                  const MSKint64t *sub, const MSKrealt *weights);
MSK_API MSKrescodee MSK_chgvarbound(MSKtask_t task, MSKint32t j, MSKint32t lower, MSKint32t finite,
                                    MSKrealt value);
MSK_API MSKrescodee MSK_putvarboundlist(MSKtask_t task, MSKint32t num, const MSKint32t *sub,
                                        const MSKboundkeye *bkx, const MSKrealt *blx,
                                        const MSKrealt *bux);
MSK_API MSKrescodee MSK_putconbound(MSKtask_t task, MSKint32t i, MSKboundkeye bkc, MSKrealt blc,
                                    MSKrealt buc);
MSK_API MSKrescodee MSK_putconboundlist(MSKtask_t task, MSKint32t num, const MSKint32t *sub,
                                        const MSKboundkeye *bkc, const MSKrealt *blc,
                                        const MSKrealt *buc);
MSK_API MSKrescodee MSK_putaij(MSKtask_t task, MSKint32t i, MSKint32t j, MSKrealt aij);
MSK_API MSKrescodee MSK_putaijlist(MSKtask_t task, MSKint32t num, const MSKint32t *subi,
                                   const MSKint32t *subj, const MSKrealt *valij);
MSK_API MSKrescodee MSK_putclist(MSKtask_t task, MSKint32t num, const MSKint32t *subj,
                                 const MSKrealt *val);
MSK_API MSKrescodee MSK_putcfix(MSKtask_t task, MSKrealt cfix);
MSK_API MSKrescodee MSK_getvarbound(MSKtask_t task, MSKint32t i, MSKboundkeye *bk, MSKrealt *bl,
                                    MSKrealt *bu);
MSK_API MSKrescodee MSK_getconbound(MSKtask_t task, MSKint32t i, MSKboundkeye *bk, MSKrealt *bl,
                                    MSKrealt *bu);

/* Solve. */
MSK_API MSKrescodee MSK_optimize(MSKtask_t task);
MSK_API MSKrescodee MSK_putcallbackfunc(MSKtask_t task, MSKcallbackfunc func,
                                        MSKuserhandle_t handle);
MSK_API MSKrescodee MSK_linkfunctotaskstream(MSKtask_t task, MSKstreamtypee whichstream,
                                             MSKuserhandle_t handle, MSKstreamfunc func);

/* Results. */
MSK_API MSKrescodee MSK_getsolution(MSKtask_t task, MSKsoltypee whichsol, MSKprostae *prosta,
                                    MSKsolstae *solsta, MSKstakeye *skc, MSKstakeye *skx,
                                    MSKstakeye *skn, MSKrealt *xc, MSKrealt *xx, MSKrealt *y,
                                    MSKrealt *slc, MSKrealt *suc, MSKrealt *slx, MSKrealt *sux,
                                    MSKrealt *snx);
MSK_API MSKrescodee MSK_solutiondef(MSKtask_t task, MSKsoltypee whichsol, MSKint32t *isdef);
MSK_API MSKrescodee MSK_getprimalobj(MSKtask_t task, MSKsoltypee whichsol, MSKrealt *primalobj);
MSK_API MSKrescodee MSK_getdualobj(MSKtask_t task, MSKsoltypee whichsol, MSKrealt *dualobj);
MSK_API MSKrescodee MSK_getnadouinf(MSKtask_t task, const char *infitemname, MSKrealt *dvalue);
MSK_API MSKrescodee MSK_getnaintinf(MSKtask_t task, const char *infitemname, MSKint32t *ivalue);
MSK_API MSKrescodee MSK_getlintinf(MSKtask_t task, MSKliinfiteme whichliinf, MSKint64t *ivalue);
MSK_API MSKrescodee MSK_getbarxj(MSKtask_t task, MSKsoltypee whichsol, MSKint32t j,
                                 MSKrealt *barxj);
MSK_API MSKrescodee MSK_getbarsj(MSKtask_t task, MSKsoltypee whichsol, MSKint32t j,
                                 MSKrealt *barsj);
MSK_API MSKrescodee MSK_putsolution(MSKtask_t task, MSKsoltypee whichsol, const MSKstakeye *skc,
                                    const MSKstakeye *skx, const MSKstakeye *skn,
                                    const MSKrealt *xc, const MSKrealt *xx, const MSKrealt *y,
                                    const MSKrealt *slc, const MSKrealt *suc, const MSKrealt *slx,
                                    const MSKrealt *sux, const MSKrealt *snx);
MSK_API MSKrescodee MSK_initbasissolve(MSKtask_t task, MSKint32t *basis);
MSK_API MSKrescodee MSK_solvewithbasis(MSKtask_t task, MSKint32t transp, MSKint32t *numnz,
                                       MSKint32t *sub, MSKrealt *val);

/* Export. */
MSK_API MSKrescodee MSK_writedata(MSKtask_t task, const char *filename);

/* Simplex optimizers. Inside libtarvo64, MSK_OPTIMIZER_PRIMAL_SIMPLEX,
 * MSK_OPTIMIZER_DUAL_SIMPLEX and MSK_OPTIMIZER_FREE_SIMPLEX (the dual) solve
 * linear tasks with the library's simplex and write the basic solution;
 * MSK_IPAR_SIM_HOTSTART non-zero starts from the keys of a basic solution of
 * the same size, MSK_IPAR_SIM_MAX_ITERATIONS and
 * MSK_DPAR_OPTIMIZER_MAX_TIME limit the run (MSK_RES_TRM_MAX_ITERATIONS,
 * MSK_RES_TRM_MAX_TIME), and MSK_IINF_SIM_PRIMAL_ITER or
 * MSK_IINF_SIM_DUAL_ITER count its iterations. An infeasible or unbounded
 * task, or a run the simplex cannot finish, is settled by the interior point
 * with basis identification (certificates then repeat the interior ones). A
 * task with cones or quadratic terms answers MSK_RES_ERR_SOLVER_PROBTYPE.
 * The optimizer library built on its own has no simplex: there these values
 * (and MSK_OPTIMIZER_MIXED_INT everywhere) answer
 * MSK_RES_ERR_OPTIMIZER_UNAVAILABLE, and the crossover finishes with its own
 * clean-up, which libtarvo64 hands to the simplex when it stalls. */

#ifdef __cplusplus
}
#endif

#endif /* TARVO_PLATFORM_MSK_API_H */
