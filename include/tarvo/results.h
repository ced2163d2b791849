/* libtarvo64: solutions, information items, callbacks and solution pools. */
#ifndef TARVO_RESULTS_H
#define TARVO_RESULTS_H

#include <stdio.h>

#include "base.h"

/* Callback locations: where a solver is when it calls the progress callback. */
#define ZQLOC_PRIMAL_SIMPLEX 0
/* The same code reaches a ZQ_CALLBACK_FUNC as its location argument and is what ZQgetCallbackInfo,
   ZQgetProgressInfo and ZQgetQuickbackInfo take as theirs, so a callback can pass on the value it
   was given. */
#define ZQLOC_DUAL_SIMPLEX 1
/* Locations are not method codes, although some values coincide: dual simplex is 1 here but
   ZQ_METHOD_DSIMPLEX is 2, and barrier is 2 here but ZQ_METHOD_BARRIER is 3. Comparing one kind
   with the other picks the wrong solver. */
#define ZQLOC_BARRIER 2
#define ZQLOC_BARRIER_BASIS 3
#define ZQLOC_LOCAL_NLP 4
#define ZQLOC_MIP 5
#define ZQLOC_MULTISTART 6
#define ZQLOC_GEN_START 7
#define ZQLOC_GEN_PROCESSING 8
#define ZQLOC_GEN_END 9
#define ZQLOC_GOP 10
#define ZQLOC_END_OF_SOLVE 11
#define ZQLOC_MIP_PRESOLVE 12
#define ZQLOC_MULTISTART_WORKER 13
#define ZQLOC_FUNC_EVAL 14
#define ZQLOC_IIS_IUS 15
/* The codes run without a gap from 0 to 15 and then jump to 27, so a table indexed by location
   needs 28 entries or a range check. */
#define ZQLOC_SOLUTION_POOL 27

/* Solution vectors of ZQgetSolution: basic (11-14) and interior-point (15-18). */
#define ZQ_SOLUTION_PRIMAL 11
#define ZQ_SOLUTION_DUAL 12
#define ZQ_SOLUTION_SLACK 13
#define ZQ_SOLUTION_REDCOST 14
/* Each interior-point code is its basic counterpart plus 4, for example ZQ_SOLUTION_SLACK 13 and
   ZQ_SOLUTION_IPM_SLACK 17. Renumbering one group alone would break that pairing. */
#define ZQ_SOLUTION_IPM_PRIMAL 15
#define ZQ_SOLUTION_IPM_DUAL 16
#define ZQ_SOLUTION_IPM_SLACK 17
#define ZQ_SOLUTION_IPM_REDCOST 18

/* Model class codes of the model-type information item. */
#define ZQ_MODEL_CLASS_LINEAR 10
#define ZQ_MODEL_CLASS_QUADRATIC 11
#define ZQ_MODEL_CLASS_CONIC 12
#define ZQ_MODEL_CLASS_NONLINEAR 14
/* A mixed class is the continuous class plus 5: linear 10 becomes 15, quadratic 11 becomes 16,
   conic 12 becomes 17 and nonlinear 14 becomes 19. The values 13 and 18 have no name here, so the
   range cannot be walked as if it were dense. */
#define ZQ_MODEL_CLASS_MIXED_LINEAR 15
#define ZQ_MODEL_CLASS_MIXED_QUADRATIC 16
#define ZQ_MODEL_CLASS_MIXED_CONIC 17
#define ZQ_MODEL_CLASS_MIXED_NONLINEAR 19

/* Multistart mode bit: widen the basin radius of often re-hit solutions. */
#define ZQ_MSW_MODE_EXPAND_RADIUS 4
/* Multistart mode bits of ZQ_IPARAM_NLP_MSW_PREPMODE. */
#define ZQ_MSW_MODE_TRUNCATE_FREE 1
/* Each mode is a single bit, so modes combine with bitwise or: 1 | 2 | 16 gives 19.
   ZQupdate_bitmask_on and ZQupdate_bitmask_off change chosen bits of an integer parameter and keep
   the rest, where a plain assignment would drop the modes already set. */
#define ZQ_MSW_MODE_SCALE_REFSET 2
#define ZQ_MSW_MODE_BEST_LOCAL_BND 16
#define ZQ_MSW_MODE_BEST_GLOBAL_BND 32
#define ZQ_MSW_MODE_PRECOLLECT 128
#define ZQ_MSW_MODE_POWER_SOLVE 256

/* Information items: version, platform and model-wide. */
#define ZQ_IINFO_VER_MAJOR 990
/* Item numbers are not confined to one block: the version items lie below 1000, the objective
   sense is 1022 and the others start at 11010. A range test on the number therefore does not tell
   whether an item is valid. */
#define ZQ_IINFO_VER_MINOR 991
#define ZQ_IINFO_VER_BUILD 992
#define ZQ_IINFO_VER_REVISION 993
#define ZQ_IINFO_OBJSENSE 1022
#define ZQ_IINFO_ARCH_ID 11237
#define ZQ_IINFO_LPTOOL 11241
#define ZQ_IINFO_ERR_OPTIM 11999
#define ZQ_SINFO_MODEL_FILENAME 12950
#define ZQ_SINFO_MODEL_SOURCE 12951
#define ZQ_IINFO_NUM_SPARS 11059
#define ZQ_SINFO_STOC_THREAD_LOAD 13344

/* Model sizes. */
#define ZQ_IINFO_NUM_CONS 11010
/* Rows come before variables in the item numbers (11010, then 11011), while ZQgetDimensions
   returns variables first and rows second. */
#define ZQ_IINFO_NUM_VARS 11011
#define ZQ_IINFO_NUM_NONZ 11012
#define ZQ_IINFO_NUM_QC_NONZ 11016
#define ZQ_IINFO_NUM_NLP_NONZ 11017
#define ZQ_IINFO_NUM_NLPOBJ_NONZ 11018
#define ZQ_IINFO_NUM_RDCONS 11019
#define ZQ_IINFO_NUM_RDVARS 11020
#define ZQ_IINFO_NUM_RDNONZ 11021
#define ZQ_IINFO_NUM_RDINT 11022
#define ZQ_IINFO_LEN_VARNAMES 11023
#define ZQ_IINFO_LEN_CONNAMES 11024
#define ZQ_IINFO_NUM_NLP_CONS 11025
#define ZQ_IINFO_NUM_NLP_VARS 11026
#define ZQ_IINFO_NUM_CONES 11033
#define ZQ_IINFO_NUM_CONE_NONZ 11034
#define ZQ_IINFO_LEN_CONENAMES 11035

/* Statistics of the model. */
#define ZQ_IINFO_NUM_BIN 11013
/* These three numbers fall between ZQ_IINFO_NUM_NONZ (11012) and ZQ_IINFO_NUM_QC_NONZ (11016) of
   the group above. Groups follow subject and not number, so a new item has to be compared with the
   whole list; two equal values could not both be case labels of one switch. */
#define ZQ_IINFO_NUM_INT 11014
#define ZQ_IINFO_NUM_CONT 11015
#define ZQ_IINFO_NUM_VARS_CARD 11042
#define ZQ_IINFO_NUM_VARS_SOS1 11043
#define ZQ_IINFO_NUM_VARS_SOS2 11044
#define ZQ_IINFO_NUM_VARS_SOS3 11045
#define ZQ_IINFO_NUM_VARS_SCONT 11046
#define ZQ_IINFO_NUM_CONS_L 11047
#define ZQ_IINFO_NUM_CONS_E 11048
#define ZQ_IINFO_NUM_CONS_G 11049
#define ZQ_IINFO_NUM_CONS_R 11050
#define ZQ_IINFO_NUM_CONS_N 11051
#define ZQ_IINFO_NUM_VARS_LB 11052
#define ZQ_IINFO_NUM_VARS_UB 11053
#define ZQ_IINFO_NUM_VARS_LUB 11054
#define ZQ_IINFO_NUM_VARS_FR 11055
#define ZQ_IINFO_NUM_VARS_FX 11056

/* Instruction lists. */
#define ZQ_DINFO_INST_VAL_MIN_COEF 11036
#define ZQ_IINFO_INST_VARNDX_MIN_COEF 11037
#define ZQ_IINFO_INST_CONNDX_MIN_COEF 11038
/* The largest coefficient repeats the layout of the smallest, 3 higher: value, variable index, row
   index. Value items are of the DINFO kind and index items of the IINFO kind, so a loop over 11036
   to 11041 has to switch result types as it goes. */
#define ZQ_DINFO_INST_VAL_MAX_COEF 11039
#define ZQ_IINFO_INST_VARNDX_MAX_COEF 11040
#define ZQ_IINFO_INST_CONNDX_MAX_COEF 11041
#define ZQ_IINFO_NLP_CALL_FUN 11221
#define ZQ_IINFO_NLP_CALL_DEV 11222
#define ZQ_IINFO_NLP_CALL_HES 11223

/* Continuous solution. */
#define ZQ_IINFO_METHOD 11200
#define ZQ_DINFO_POBJ 11201
#define ZQ_DINFO_DOBJ 11202
#define ZQ_DINFO_PINFEAS 11203
#define ZQ_DINFO_DINFEAS 11204
#define ZQ_IINFO_MODEL_STATUS 11205
#define ZQ_IINFO_PRIMAL_STATUS 11206
#define ZQ_IINFO_DUAL_STATUS 11207
#define ZQ_IINFO_BASIC_STATUS 11208
#define ZQ_IINFO_BAR_ITER 11209
#define ZQ_IINFO_SIM_ITER 11210
#define ZQ_IINFO_NLP_ITER 11211
#define ZQ_IINFO_ELAPSED_TIME 11212
#define ZQ_DINFO_MSW_POBJ 11213
#define ZQ_IINFO_MSW_PASS 11214
#define ZQ_IINFO_MSW_NSOL 11215
#define ZQ_IINFO_IPM_STATUS 11216
/* The four interior-point values lie 16 above their counterparts: 11201 + 16 = 11217 for the
   primal objective, up to 11204 + 16 = 11220 for the dual infeasibility. The status does not
   follow this: 11205 + 16 is 11221, which is ZQ_IINFO_NLP_CALL_FUN, while the interior-point
   status is 11216. */
#define ZQ_DINFO_IPM_POBJ 11217
#define ZQ_DINFO_IPM_DOBJ 11218
#define ZQ_DINFO_IPM_PINFEAS 11219
#define ZQ_DINFO_IPM_DINFEAS 11220
#define ZQ_IINFO_BAR_THREADS 11229
#define ZQ_IINFO_NLP_THREADS 11230
#define ZQ_IINFO_SIM_THREADS 11231
#define ZQ_SINFO_NLP_THREAD_LOAD 11233

/* MIP solution. */
#define ZQ_IINFO_MIP_STATUS 11300
#define ZQ_DINFO_MIP_OBJ 11301
#define ZQ_DINFO_MIP_BESTBOUND 11302
#define ZQ_IINFO_MIP_SIM_ITER 11303
#define ZQ_IINFO_MIP_BAR_ITER 11304
#define ZQ_IINFO_MIP_NLP_ITER 11305
#define ZQ_IINFO_MIP_BRANCHCOUNT 11306
#define ZQ_IINFO_MIP_NEWIPSOL 11307
#define ZQ_IINFO_MIP_LPCOUNT 11308
#define ZQ_IINFO_MIP_ACTIVENODES 11309
#define ZQ_IINFO_MIP_LTYPE 11310
#define ZQ_IINFO_MIP_AOPTTIMETOSTOP 11311
/* The total comes first, then fifteen cut families at 11313 to 11327, then nine row-class items at
   11328 to 11336. A loop that adds up the families must start after 11312, or it counts the total
   as well, and stop at 11327. */
#define ZQ_IINFO_MIP_NUM_TOTAL_CUTS 11312
#define ZQ_IINFO_MIP_GUB_COVER_CUTS 11313
#define ZQ_IINFO_MIP_FLOW_COVER_CUTS 11314
#define ZQ_IINFO_MIP_LIFT_CUTS 11315
#define ZQ_IINFO_MIP_PLAN_LOC_CUTS 11316
#define ZQ_IINFO_MIP_DISAGG_CUTS 11317
#define ZQ_IINFO_MIP_KNAPSUR_COVER_CUTS 11318
#define ZQ_IINFO_MIP_LATTICE_CUTS 11319
#define ZQ_IINFO_MIP_GOMORY_CUTS 11320
#define ZQ_IINFO_MIP_COEF_REDC_CUTS 11321
#define ZQ_IINFO_MIP_GCD_CUTS 11322
#define ZQ_IINFO_MIP_OBJ_CUT 11323
#define ZQ_IINFO_MIP_BASIS_CUTS 11324
#define ZQ_IINFO_MIP_CARDGUB_CUTS 11325
#define ZQ_IINFO_MIP_CLIQUE_CUTS 11326
#define ZQ_IINFO_MIP_CONTRA_CUTS 11327
#define ZQ_IINFO_MIP_GUB_CONS 11328
#define ZQ_IINFO_MIP_GLB_CONS 11329
#define ZQ_IINFO_MIP_PLANTLOC_CONS 11330
#define ZQ_IINFO_MIP_DISAGG_CONS 11331
#define ZQ_IINFO_MIP_SB_CONS 11332
#define ZQ_IINFO_MIP_IKNAP_CONS 11333
#define ZQ_IINFO_MIP_KNAP_CONS 11334
#define ZQ_IINFO_MIP_NLP_CONS 11335
#define ZQ_IINFO_MIP_CONT_CONS 11336
#define ZQ_DINFO_MIP_TOT_TIME 11347
#define ZQ_DINFO_MIP_OPT_TIME 11348
#define ZQ_DINFO_MIP_HEU_TIME 11349
#define ZQ_IINFO_MIP_SOLSTATUS_LAST_BRANCH 11350
#define ZQ_DINFO_MIP_SOLOBJVAL_LAST_BRANCH 11351
#define ZQ_IINFO_MIP_HEU_LEVEL 11352
#define ZQ_DINFO_MIP_PFEAS 11353
#define ZQ_DINFO_MIP_INTPFEAS 11354
#define ZQ_IINFO_MIP_THREADS 11367
#define ZQ_SINFO_MIP_THREAD_LOAD 11368
#define ZQ_IINFO_MIP_STRATEGY_MASK 11374

/* Global solution. */
#define ZQ_DINFO_GOP_OBJ 11600
#define ZQ_IINFO_GOP_SIM_ITER 11601
#define ZQ_IINFO_GOP_BAR_ITER 11602
#define ZQ_IINFO_GOP_NLP_ITER 11603
#define ZQ_DINFO_GOP_BESTBOUND 11604
#define ZQ_IINFO_GOP_STATUS 11605
#define ZQ_IINFO_GOP_LPCOUNT 11606
#define ZQ_IINFO_GOP_NLPCOUNT 11607
#define ZQ_IINFO_GOP_MIPCOUNT 11608
#define ZQ_IINFO_GOP_NEWSOL 11609
#define ZQ_IINFO_GOP_BOX 11610
#define ZQ_IINFO_GOP_BBITER 11611
#define ZQ_IINFO_GOP_SUBITER 11612
#define ZQ_IINFO_GOP_MIPBRANCH 11613
#define ZQ_IINFO_GOP_ACTIVEBOXES 11614
/* Total time is an IINFO item here and in the IIS and IUS groups, but a DINFO item for the MIP
   solver (ZQ_DINFO_MIP_TOT_TIME), so the result variable cannot be shared between them. */
#define ZQ_IINFO_GOP_TOT_TIME 11615
#define ZQ_IINFO_GOP_MAXDEPTH 11616
/* The DINFO items from here to 11627 repeat counters that also exist as IINFO items; a double
   holds whole counts beyond the limit of a 32-bit int. No single offset links the two sets:
   simplex iterations go from 11601 to 11619 (18), LP counts from 11606 to 11622 (16) and
   branch-and-bound iterations from 11611 to 11625 (14). */
#define ZQ_DINFO_GOP_SIM_ITER 11619
#define ZQ_DINFO_GOP_BAR_ITER 11620
#define ZQ_DINFO_GOP_NLP_ITER 11621
#define ZQ_DINFO_GOP_LPCOUNT 11622
#define ZQ_DINFO_GOP_NLPCOUNT 11623
#define ZQ_DINFO_GOP_MIPCOUNT 11624
#define ZQ_DINFO_GOP_BBITER 11625
#define ZQ_DINFO_GOP_SUBITER 11626
#define ZQ_DINFO_GOP_MIPBRANCH 11627
#define ZQ_DINFO_GOP_FIRST_TIME 11628
#define ZQ_DINFO_GOP_BEST_TIME 11629
#define ZQ_IINFO_GOP_THREADS 11631
#define ZQ_SINFO_GOP_THREAD_LOAD 11632

/* Infeasible and unbounded set analysis. */
#define ZQ_IINFO_NUM_SUF_ROWS 11027
/* Each SUF item directly precedes the IIS or IUS item for the same kind of member: 11027 and 11028
   for rows, 11029 and 11030 for bounds, 11031 and 11032 for columns. The pair for integers sits
   apart at 11062 and 11063. */
#define ZQ_IINFO_NUM_IIS_ROWS 11028
#define ZQ_IINFO_NUM_SUF_BNDS 11029
#define ZQ_IINFO_NUM_IIS_BNDS 11030
#define ZQ_IINFO_NUM_SUF_COLS 11031
#define ZQ_IINFO_NUM_IUS_COLS 11032
#define ZQ_IINFO_NUM_SUF_INTS 11062
#define ZQ_IINFO_NUM_IIS_INTS 11063
#define ZQ_IINFO_IIS_BAR_ITER 11850
#define ZQ_IINFO_IIS_SIM_ITER 11851
#define ZQ_IINFO_IIS_NLP_ITER 11852
#define ZQ_IINFO_IIS_TOT_TIME 11856
#define ZQ_IINFO_IIS_ACT_NODE 11857
#define ZQ_IINFO_IIS_LPCOUNT 11858
#define ZQ_IINFO_IIS_NLPCOUNT 11859
#define ZQ_IINFO_IIS_MIPCOUNT 11860
#define ZQ_IINFO_IIS_THREADS 11861
/* The IUS counters mirror the IIS counters 25 higher, gaps included: 11850 becomes 11875, 11856
   becomes 11881 and 11861 becomes 11886. */
#define ZQ_IINFO_IUS_BAR_ITER 11875
#define ZQ_IINFO_IUS_SIM_ITER 11876
#define ZQ_IINFO_IUS_NLP_ITER 11877
#define ZQ_IINFO_IUS_TOT_TIME 11881
#define ZQ_IINFO_IUS_ACT_NODE 11882
#define ZQ_IINFO_IUS_LPCOUNT 11883
#define ZQ_IINFO_IUS_NLPCOUNT 11884
#define ZQ_IINFO_IUS_MIPCOUNT 11885
#define ZQ_IINFO_IUS_THREADS 11886

/* Progress of a running solve (callback and progress readers). */
#define ZQ_DINFO_SUB_OBJ 11700
#define ZQ_DINFO_SUB_PINF 11701
#define ZQ_DINFO_CUR_OBJ 11702
#define ZQ_IINFO_CUR_ITER 11703
#define ZQ_DINFO_CUR_BEST_BOUND 11704
#define ZQ_IINFO_CUR_STATUS 11705
#define ZQ_IINFO_CUR_LP_COUNT 11706
#define ZQ_IINFO_CUR_BRANCH_COUNT 11707
#define ZQ_IINFO_CUR_ACTIVE_COUNT 11708
#define ZQ_IINFO_CUR_NLP_COUNT 11709
#define ZQ_IINFO_CUR_MIP_COUNT 11710
#define ZQ_IINFO_CUR_CUT_COUNT 11711
/* The iteration count exists twice, here as a DINFO item and at 11703 as an IINFO item. The
   readers take the result as void *, so the variable passed must fit the item chosen. */
#define ZQ_DINFO_CUR_ITER 11712
#define ZQ_DINFO_CUR_TIME 11713

/* Model generation. */
#define ZQ_DINFO_GEN_PERCENT 11800
#define ZQ_IINFO_GEN_NONZ_TTL 11801
#define ZQ_IINFO_GEN_NONZ_NL 11802
#define ZQ_IINFO_GEN_ROW_NL 11803
#define ZQ_IINFO_GEN_VAR_NL 11804

/* The callback types stand inside this block together with the functions, so a new callback type
   or prototype belongs between here and ZQ_EXTERN_C_END. */
ZQ_EXTERN_C_BEGIN

/* Host callbacks. */
typedef int (*ZQ_CALLBACK_FUNC)(ZQmodel *model, int location, void *user_data);
/* The column list comes before its length here, whereas ZQ_GRADCALC_FUNC and ZQ_HESSDC_FUNC take
   the length first. One evaluator has room for both the function value and the partial
   derivatives, which the separate callbacks below split between them. */
typedef int (*ZQ_FDE_FUNC)(ZQmodel *model, void *user_data, int base, int row, int mode, double *x,
                           int new_point, int *cols, int ncols, double *value, double *partials,
                           int *nfail);
typedef int (*ZQ_FUNCALC_FUNC)(ZQmodel *model, void *user_data, int row, double *x, int jdiff,
                               double xj_base, double *value, void *reserved);
typedef int (*ZQ_GRADCALC_FUNC)(ZQmodel *model, void *user_data, int row, double *x, double *lb,
                                double *ub, int new_point, int ncols, int *cols, double *partials);
typedef int (*ZQ_HESSDC_FUNC)(ZQmodel *model, void *user_data, int row, double *x,
                              double *direction, double *lb, double *ub, int new_point, int ncols,
                              int *cols, double *result);
/* The position of user_data varies: last but one here, last in ZQ_CALLBACK_FUNC and second in the
   other types. Forcing a function of another shape in with a cast makes the call undefined
   behaviour. */
typedef int (*ZQ_USER_FUNC)(ZQmodel *model, int nargs, double *args, void *user_data,
                            double *result);
typedef int (*ZQ_MIP_CALLBACK_FUNC)(ZQmodel *model, void *user_data, double objective, double *x);
/* The objective is passed by value after the point, the reverse of the order in
   ZQ_MIP_CALLBACK_FUNC. The callback can write to x but cannot hand back an objective;
   ZQ_MIP_INSOBJ_FUNC takes a pointer for that. */
typedef int (*ZQ_MIP_INSSOL_FUNC)(ZQmodel *model, void *user_data, double *x, double objective);
typedef int (*ZQ_MIP_INSOBJ_FUNC)(ZQmodel *model, void *user_data, double *objective,
                                  double *companion);

/* Solutions, bases and statuses. */
ZQ_API int ZQgetObjective(ZQmodel *model, double *objective);
/* None of the vector readers takes a length, so the caller must size the array beforehand;
   ZQgetDimensions supplies the numbers of variables and rows. */
ZQ_API int ZQgetPrimalSolution(ZQmodel *model, double *x);
ZQ_API int ZQgetDualSolution(ZQmodel *model, double *y);
ZQ_API int ZQgetSlacks(ZQmodel *model, double *slacks);
ZQ_API int ZQgetReducedCosts(ZQmodel *model, double *dj);
ZQ_API int ZQgetReducedCostsCone(ZQmodel *model, double *dj);
/* The kind is one of the ZQ_SOLUTION codes and also decides the length needed. Primal values and
   reduced costs go by variable, duals and slacks by row: with 5 variables and 3 rows, kind 11
   needs 5 entries and kind 12 needs 3. */
ZQ_API int ZQgetSolution(ZQmodel *model, int kind, double *values);
ZQ_API int ZQgetBasis(ZQmodel *model, int *cbas, int *rbas);
/* The vectors come in the order primal, slacks, duals, reduced costs, unlike the ZQ_SOLUTION
   codes, where the dual precedes the slack. All are double *, so swapped arguments compile without
   complaint. */
ZQ_API int ZQgetSolution2(ZQmodel *model, int kind, int *model_status, int *primal_status,
                          int *dual_status, int *basic_status, int *cbas, int *rbas, double *x,
                          double *slacks, double *y, double *dj, double *pobj, double *dobj,
                          double *pinf, double *dinf);
ZQ_API int ZQgetSolutionStatus(ZQmodel *model, int *status);
ZQ_API int ZQgetMIPSolutionStatus(ZQmodel *model, int *status);
ZQ_API int ZQgetMIPSolution(ZQmodel *model, double *objective, double *x);
ZQ_API int ZQgetMIPObjective(ZQmodel *model, double *objective);
ZQ_API int ZQgetMIPPrimalSolution(ZQmodel *model, double *x);
ZQ_API int ZQgetObjBestBound(ZQmodel *model, double *bound);
ZQ_API int ZQgetIterCount(ZQmodel *model, int *sim_iter, int *bar_iter, int *nlp_iter);
/* Iteration counts are double here but int in ZQgetIterCount, so the two calls cannot share
   variables. */
ZQ_API int ZQgetMIPIterCount(ZQmodel *model, double *sim_iter, double *bar_iter, double *nlp_iter);
ZQ_API int ZQgetBranchCount(ZQmodel *model, int *branches);
ZQ_API int ZQgetLPCount(ZQmodel *model, int *lp_count);
ZQ_API int ZQgetMIPDualSolution(ZQmodel *model, double *y);
ZQ_API int ZQgetMIPReducedCosts(ZQmodel *model, double *dj);
ZQ_API int ZQgetMIPBasis(ZQmodel *model, int *cbas, int *rbas);

/* Solution summaries. */
ZQ_API int ZQgetSolutionInfo(ZQmodel *model, int *method, int *elapsed, int *sim_iter,
                             int *bar_iter, int *nlp_iter, int *primal_status, int *dual_status,
                             int *basic_status, double *pobj, double *dobj, double *pinf,
                             double *dinf);
/* Twelve cut counts are returned, in an order of their own: the first is contra cuts (item 11327),
   the second objective cuts (11323). The families at 11318, 11324 and 11325 have no argument and
   can be had only as items. With so many int * in a row the compiler cannot catch a swap. */
ZQ_API int ZQgetCurrentMIPSolutionInfo(ZQmodel *model, int *status, double *objective,
                                       double *bound, double *sim_iter, double *bar_iter,
                                       double *nlp_iter, int *lp_count, int *branch_count,
                                       int *active_nodes, int *red_rows, int *red_cols,
                                       int *red_nnz, int *red_ints, int *contra_cuts, int *obj_cuts,
                                       int *gub_cover_cuts, int *lift_cuts, int *flow_cover_cuts,
                                       int *gomory_cuts, int *gcd_cuts, int *clique_cuts,
                                       int *disagg_cuts, int *plant_loc_cuts, int *lattice_cuts,
                                       int *coef_redc_cuts);
/* Integer infeasibility comes first here, while the items list the primal figure first (11353) and
   the integer one second (11354). */
ZQ_API int ZQcalinfeasMIPsolution(ZQmodel *model, double *int_infeas, double *primal_infeas,
                                  double *x);

/* Information items, dimensions and identification. */
ZQ_API int ZQgetInfo(ZQmodel *model, int item, void *result);
/* The typed forms let the compiler check the result variable, which the void * of ZQgetInfo does
   not. Reading a double item into an int through ZQgetInfo would write past the variable. String
   items have no typed form here. */
ZQ_API int ZQgetIntInfo(ZQmodel *model, int item, int *result);
ZQ_API int ZQgetDouInfo(ZQmodel *model, int item, double *result);
ZQ_API int ZQgetDataType(void *reserved, int id);
ZQ_API int ZQgetDimensions(ZQmodel *model, int *nvars, int *ncons, int *ncones, int *nnz,
                           int *nqc_nnz, int *ncone_nnz, int *nnlp_nnz, int *nnlp_obj,
                           int *len_varnames, int *len_connames, int *len_conenames);
/* Variables precede rows, but ZQgetCurrentMIPSolutionInfo returns the reduced rows before the
   reduced columns. */
ZQ_API int ZQgetReducedDim(ZQmodel *model, int *nvars, int *ncons, int *nnz, int *nints);
ZQ_API int ZQgetCutCount(ZQmodel *model, int item, int *count);
/* No buffer size is passed, here or in ZQgetVersionInfo, so the caller alone is responsible for
   buffers that are long enough. */
ZQ_API int ZQgetLibArch(char *text, char *code);
ZQ_API int ZQgetVersionInfo(char *version, char *build);

/* Callbacks. */
ZQ_API int ZQsetCallback(ZQmodel *model, ZQ_CALLBACK_FUNC callback, void *user_data);
/* The user_data given to a setter is what the callback later receives, so whatever it points to
   must stay alive for as long as the callback can be called. */
ZQ_API int ZQsetFDECallback(ZQmodel *model, ZQ_FDE_FUNC evaluator, void *user_data);
ZQ_API int ZQsetFuncalc(ZQmodel *model, ZQ_FUNCALC_FUNC callback, void *user_data);
ZQ_API int ZQsetGradcalc(ZQmodel *model, ZQ_GRADCALC_FUNC callback, void *user_data, int nrows,
                         int *rows);
ZQ_API int ZQsetGradcalcFullPartial(ZQmodel *model, ZQ_GRADCALC_FUNC callback, void *user_data,
                                    int nrows, int *rows);
ZQ_API int ZQsetHessdccalc(ZQmodel *model, ZQ_HESSDC_FUNC callback, void *user_data);
ZQ_API int ZQsetUsercalc(ZQmodel *model, ZQ_USER_FUNC callback, void *user_data);
ZQ_API int ZQsetMIPCallback(ZQmodel *model, ZQ_MIP_CALLBACK_FUNC callback, void *user_data);
ZQ_API int ZQsetMIPCallbackInsMIPSol(ZQmodel *model, ZQ_MIP_INSSOL_FUNC callback, void *user_data);
ZQ_API int ZQsetMIPCallbackInsMIPObj(ZQmodel *model, ZQ_MIP_INSOBJ_FUNC callback, void *user_data);
/* This setter shares its callback type with ZQsetMIPCallback, so one function can serve both
   solvers, and a change to the type affects both. */
ZQ_API int ZQsetGOPCallback(ZQmodel *model, ZQ_MIP_CALLBACK_FUNC callback, void *user_data);

/* Information from inside a callback. */
ZQ_API int ZQgetCallbackInfo(ZQmodel *model, int location, int item, void *result);
ZQ_API int ZQgetProgressInfo(ZQmodel *model, int location, int item, void *result);
ZQ_API int ZQgetQuickbackInfo(ZQmodel *model, int location, int item, void *result);
/* Unlike the three readers above, this one takes no location. */
ZQ_API int ZQgetMIPCallbackInfo(ZQmodel *model, int item, void *result);

/* Plot tables of a population of points. */
ZQ_API int ZQprintGplotXSHead(ZQmodel *model, int k, int m, double *lb, double *ub, int population,
                              FILE *stream, int evaluated, int size);
/* The output goes to a standard C FILE stream, which is why this header includes stdio.h. */
ZQ_API int ZQprintGplotXS(ZQmodel *model, double *x, int k, double *slacks, int m, FILE *stream,
                          double f, double p, double i, int compute);

/* Where the last file read or solve failed. */
ZQ_API int ZQgetFileError(ZQmodel *model, int *line, char *text);
ZQ_API int ZQgetErrorRowIndex(ZQmodel *model, int *row);

ZQ_EXTERN_C_END

#endif /* TARVO_RESULTS_H */
