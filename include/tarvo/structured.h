/* libtarvo64: quadratic, conic, set and indicator data, start points, bases,
   objective pool and model copies. */
#ifndef TARVO_STRUCTURED_H
#define TARVO_STRUCTURED_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Loading structured data. */
ZQ_API int ZQloadQCData(ZQmodel *model, int nnz, const int *rows, const int *cols1,
                        const int *cols2, const double *coef);
/* There is no total for cols, so the end of the last cone has to come from beg, which takes ncones
   + 1 ascending positions. With beg = {0, 3, 5}, cone 0 holds cols[0] to cols[2] and cone 1 holds
   cols[3] and cols[4]. */
ZQ_API int ZQloadConeData(ZQmodel *model, int ncones, const char *types, const double *alpha,
                          const int *beg, const int *cols);
/* One beg serves three parallel arrays: position k in rowpos, colpos and vars describes a single
   matrix element, so the three must be kept in the same order. */
ZQ_API int ZQloadPOSDData(ZQmodel *model, int nblocks, const int *dims, const int *beg,
                          const int *rowpos, const int *colpos, const int *vars);
ZQ_API int ZQloadSETSData(ZQmodel *model, int nsets, const char *types, const int *card,
                          const int *beg, const int *cols);
ZQ_API int ZQloadALLDIFFData(ZQmodel *model, int ngroups, const int *sizes, const int *lower,
                             const int *upper, const int *beg, const int *cols);
/* Entry k of rows, cols and vals forms one indicator record, so all three arrays need nind entries
   in matching order. */
ZQ_API int ZQloadIndData(ZQmodel *model, int nind, const int *rows, const int *cols,
                         const int *vals);
ZQ_API int ZQfreeIndData(ZQmodel *model);
/* No column count is passed, so colbeg and colcnt are sized by the model's columns, which have to
   be loaded first. Column j owns colcnt[j] entries from colbeg[j]: a start of 4 and a count of 2
   select entries 4 and 5. Here coef comes before rows, the reverse of ZQaddNLPAj. */
ZQ_API int ZQloadNLPData(ZQmodel *model, const int *colbeg, const int *colcnt, const double *coef,
                         const int *rows, int nobj, const int *objcols, const double *objcoef);
ZQ_API int ZQloadNLPObjectiveData(ZQmodel *model, int nobj, const int *objcols,
                                  const double *objcoef);
ZQ_API int ZQdeleteIndConstraints(ZQmodel *model, int nrows, const int *rows);

/* Edits of structured data. */
ZQ_API int ZQaddQCterms(ZQmodel *model, int nnz, const int *rows, const int *cols1,
                        const int *cols2, const double *coef);
ZQ_API int ZQdeleteQCterms(ZQmodel *model, int nrows, const int *rows);
/* Unlike ZQloadConeData, this call takes names, placed between alpha and beg. */
ZQ_API int ZQaddCones(ZQmodel *model, int ncones, const char *types, const double *alpha,
                      char **names, const int *beg, const int *cols);
ZQ_API int ZQmodifyCone(ZQmodel *model, char type, int cone, int nmembers, const int *members,
                        double alpha);
ZQ_API int ZQdeleteCones(ZQmodel *model, int ncones, const int *cones);
ZQ_API int ZQaddSETS(ZQmodel *model, int nsets, const char *types, const int *card, const int *beg,
                     const int *cols);
/* The type is a single int here, while ZQaddSETS reads a char for each set. */
ZQ_API int ZQmodifySET(ZQmodel *model, int type, int set, int nmembers, const int *members);
ZQ_API int ZQdeleteSETS(ZQmodel *model, int nsets, const int *sets);
ZQ_API int ZQaddNLPAj(ZQmodel *model, int col, int nrows, const int *rows, const double *vals);
ZQ_API int ZQaddNLPobj(ZQmodel *model, int ncols, const int *cols, const double *cost);
ZQ_API int ZQdeleteNLPobj(ZQmodel *model, int ncols, const int *cols);
ZQ_API int ZQmodifySemiContVars(ZQmodel *model, int nvars, const int *cols, const double *lower,
                                const double *upper);
/* This takes entries, while ZQmodifySemiContVars takes cols; both are int arrays, so the compiler
   cannot catch one passed for the other. */
ZQ_API int ZQdeleteSemiContVars(ZQmodel *model, int nentries, const int *entries);

/* Deleting coefficients, rows and columns. */
ZQ_API int ZQdeleteAj(ZQmodel *model, int col, int nrows, const int *rows);
ZQ_API int ZQdeleteConstraints(ZQmodel *model, int ncons, const int *rows);
ZQ_API int ZQdeleteVariables(ZQmodel *model, int nvars, const int *cols);

/* Start points and priorities. */
ZQ_API int ZQloadVarStartPoint(ZQmodel *model, const double *values);
ZQ_API int ZQloadVarStartPointPartial(ZQmodel *model, int n, const int *cols, const double *values);
ZQ_API int ZQloadMIPVarStartPoint(ZQmodel *model, const double *values);
/* The values are int here but double in ZQloadMIPVarStartPoint, so a fractional start value cannot
   be passed this way. */
ZQ_API int ZQloadMIPVarStartPointPartial(ZQmodel *model, int n, const int *cols, const int *values);
ZQ_API int ZQloadPrimalStartPoint(ZQmodel *model, int n, const int *cols, const double *values);
ZQ_API int ZQgetVarStartPoint(ZQmodel *model, double *values);
ZQ_API int ZQgetMIPVarStartPoint(ZQmodel *model, double *values);
/* The capacity of cols and values is not passed, so the caller must make both large enough before
   the call; the number of entries comes back through n. */
ZQ_API int ZQgetVarStartPointPartial(ZQmodel *model, int *n, int *cols, double *values);
ZQ_API int ZQgetMIPVarStartPointPartial(ZQmodel *model, int *n, int *cols, int *values);
ZQ_API int ZQreadVarStartPoint(ZQmodel *model, const char *path);
ZQ_API int ZQloadVarPriorities(ZQmodel *model, const int *priorities);
ZQ_API int ZQreadVarPriorities(ZQmodel *model, const char *path);
ZQ_API int ZQwriteVarPriorities(ZQmodel *model, const char *path, int mode);
ZQ_API int ZQloadIISPriorities(ZQmodel *model, const int *rows, const int *cols);

/* Bases and basis files. */
ZQ_API int ZQloadBasis(ZQmodel *model, const int *cbas, const int *rbas);
ZQ_API int ZQwriteBasis(ZQmodel *model, const char *path, int format);
ZQ_API int ZQreadBasis(ZQmodel *model, const char *path, int format);

/* Range rows and evaluation at a point. */
ZQ_API int ZQincorporateRanges(ZQmodel *model, const int *flags);
ZQ_API int ZQgetRangeData(ZQmodel *model, double *ranges);
ZQ_API int ZQcalcObjFunc(ZQmodel *model, const double *x, double *result);
ZQ_API int ZQcalcConFunc(ZQmodel *model, int row, const double *x, double *result);
/* The gradient covers just the n columns listed in cols, so grad is sized by n and not by the
   model's column count. */
ZQ_API int ZQcalcObjGrad(ZQmodel *model, const double *x, int n, const int *cols, double *grad);
ZQ_API int ZQcalcConGrad(ZQmodel *model, int row, const double *x, int n, const int *cols,
                         double *grad);

/* Loading solutions and block structure. */
ZQ_API int ZQloadModelStatus(ZQmodel *model, const int *status, const int *error);
/* The status, objective and infeasibility are single values passed by address; x and slacks are
   vectors sized by the model's columns and rows. */
ZQ_API int ZQloadPrimalSolution(ZQmodel *model, const int *status, const double *obj,
                                const double *x, const double *slacks, const double *pinf);
ZQ_API int ZQloadDualSolution(ZQmodel *model, const int *status, const double *dobj,
                              const double *y, const double *dj, const double *dinf);
ZQ_API int ZQloadSolutionInfo(ZQmodel *model, const int *method, const int *seconds,
                              const int *sim_iter, const int *bar_iter, const int *nlp_iter,
                              const int *primal_status, const int *dual_status,
                              const int *basic_status, const double *pobj, const double *dobj,
                              const double *pinf, const double *dinf);
/* The three iteration counts are double here but int in ZQloadSolutionInfo, so variables prepared
   for one call do not fit the other. Long runs of pointers of the same type follow, and only their
   position tells them apart. */
ZQ_API int ZQloadMIPSolutionInfo(
    ZQmodel *model, const double *x, const int *status, const double *obj, const double *bound,
    const double *sim_iter, const double *bar_iter, const double *nlp_iter, const int *lp_count,
    const int *branch_count, const int *active_nodes, const int *red_rows, const int *red_cols,
    const int *red_nnz, const int *red_ints, const int *contra_cuts, const int *obj_cuts,
    const int *gub_cover_cuts, const int *lift_cuts, const int *flow_cover_cuts,
    const int *gomory_cuts, const int *gcd_cuts, const int *clique_cuts, const int *disagg_cuts,
    const int *plant_loc_cuts, const int *lattice_cuts, const int *coef_redc_cuts);
ZQ_API int ZQloadMultiStartSolution(ZQmodel *model, int k);
ZQ_API int ZQloadGASolution(ZQmodel *model, int k);
ZQ_API int ZQloadBlockStructure(ZQmodel *model, int nblocks, const int *rowblocks,
                                const int *colblocks, int type);
/* Start positions can describe only consecutive ranges, so rows and columns must already stand in
   stage order. With rowbeg starting 0, 4, stage 0 owns rows 0 to 3. ZQloadBlockStructure has no
   such need, as it gives each row and column its own block number. */
ZQ_API int ZQloadTemporalBlockStructure(ZQmodel *model, int nstages, const int *rowbeg,
                                        const int *colbeg, int type);
ZQ_API int ZQsetTaskFile(ZQmodel *model, const char *name);

/* Objective pool. */
ZQ_API int ZQaddObjPool(ZQmodel *model, const double *cost, int sense, int rank, double reltol);
ZQ_API int ZQremObjPool(ZQmodel *model, int obj);
ZQ_API int ZQfreeObjPool(ZQmodel *model);
ZQ_API int ZQsetObjPoolName(ZQmodel *model, int obj, const char *name);
ZQ_API int ZQsetObjPoolParam(ZQmodel *model, int obj, int key, double value);
ZQ_API int ZQsetObjPoolInfo(ZQmodel *model, int obj, int key, double value);
/* The result is written as a double whatever the key, so passing the address of an int would
   overrun it. */
ZQ_API int ZQgetObjPoolParam(ZQmodel *model, int obj, int key, double *value);
ZQ_API int ZQgetObjPoolInfo(ZQmodel *model, int obj, int key, double *value);
ZQ_API int ZQgetObjPoolNumSol(ZQmodel *model, int obj, int *count);
/* A solution is addressed by two numbers, the objective and then the solution within it;
   ZQgetObjPoolNumSol gives the count for one objective. */
ZQ_API int ZQloadSolutionAt(ZQmodel *model, int obj, int sol);

/* Model copies. */
ZQ_API ZQmodel *ZQcopyModel(ZQmodel *source, int *error);
/* The permutations carry no lengths, so they need one entry per row and per column of source. The
   last argument is untyped, so the compiler cannot check what is passed. */
ZQ_API ZQmodel *ZQcopyPermutedModel(ZQmodel *source, int with_stoc, const int *rowperm,
                                    const int *colperm, int *error, void *stoc_defaults);
ZQ_API int ZQsetSETSStatei(ZQmodel *model, int set, int state);
ZQ_API ZQmodel *ZQcopyStocModelAsCCP(ZQmodel *source, int *error, double prob, double weight);
/* Source comes first and target second; neither is const, so a swapped call compiles and copies
   the wrong way. */
ZQ_API int ZQcopyTimeData(ZQmodel *source, ZQmodel *target);
ZQ_API int ZQcopyStocData(ZQmodel *source, ZQmodel *target);

ZQ_EXTERN_C_END

#endif /* TARVO_STRUCTURED_H */
