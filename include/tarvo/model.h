/* libtarvo64: model record, loading, edits, queries and results. */
#ifndef TARVO_MODEL_H
#define TARVO_MODEL_H

#include "base.h"

/* Objective sense. */
#define ZQ_MIN 1
/* The two senses are each other's negative, so multiplying an objective by its sense turns both
   cases into a minimisation: an objective of 7 to be maximised becomes -7 to be minimised. */
#define ZQ_MAX (-1)

/* Model, solution, MIP and global status codes. */
#define ZQ_STATUS_NA 0
#define ZQ_STATUS_OPTIMAL 1
/* A second optimal code beside ZQ_STATUS_OPTIMAL, so a test for status 1 alone misses it. */
#define ZQ_STATUS_BASIC_OPTIMAL 2
#define ZQ_STATUS_INFEASIBLE 3
#define ZQ_STATUS_UNBOUNDED 4
/* This is the 5 that ZQgetRoundMIPsolution reports when it has rounded without re-optimising. The
   codes are not ranked by quality: 3 is infeasible while 5 has a point, so compare against single
   codes and not against a range. */
#define ZQ_STATUS_FEASIBLE 5
#define ZQ_STATUS_INFORUNB 6
#define ZQ_STATUS_NEAR_OPTIMAL 7
#define ZQ_STATUS_LOCAL_OPTIMAL 8
#define ZQ_STATUS_LOCAL_INFEASIBLE 9
#define ZQ_STATUS_CUTOFF 10
#define ZQ_STATUS_NUMERICAL_ERROR 11
/* The 12 that ZQgetNextBestMIPSol stores when no re-solve ran. It tells nothing about the model,
   unlike ZQ_STATUS_INFEASIBLE. */
#define ZQ_STATUS_UNKNOWN 12
#define ZQ_STATUS_UNLOADED 13
#define ZQ_STATUS_LOADED 14
#define ZQ_STATUS_BOUNDED 15

/* Basis status of a column or row; any non-negative value means basic. */
#define ZQ_BASTYPE_BAS 0
/* Nonbasic states are negative so that the sign alone separates them from basic ones. Test for
   basic with >= 0 and not with == ZQ_BASTYPE_BAS: an entry of 17 is basic too, while -2 is not. */
#define ZQ_BASTYPE_ATLO (-1)
#define ZQ_BASTYPE_ATUP (-2)
#define ZQ_BASTYPE_FNUL (-3)
#define ZQ_BASTYPE_SBAS (-4)

/* Infinity: bounds of this magnitude or more are infinite. */
#define ZQ_INFINITY 1e30

/* Profiler regions read by ZQgetProfilerInfo: 12000 + region position. */
#define ZQ_PROFILER_REGION_BASE 12000

/* Model nonzero statistics read by ZQgetNnzData. */
#define ZQ_NNZ_COL_PERM 12957
/* These six ids are consecutive, 12957 to 12962, and lie above ZQ_PROFILER_REGION_BASE as well.
   The function they are passed to decides their meaning; read as a profiler id, 12957 would be
   region position 957. */
#define ZQ_NNZ_ROW_PERM 12958
#define ZQ_NNZ_COL_RANK 12959
#define ZQ_NNZ_ROW_RANK 12960
#define ZQ_NNZ_COL_COUNT 12961
#define ZQ_NNZ_ROW_COUNT 12962

/* Object kinds of the host handle tables. */
#define ZQ_HANDLE_KIND_ENV 0
/* The handle functions take the object as void *, so the kind is what tells them which record the
   pointer leads to. A kind that does not match the pointer compiles without a warning. */
#define ZQ_HANDLE_KIND_MODEL 1
#define ZQ_HANDLE_KIND_SAMPLER 2
#define ZQ_HANDLE_KIND_RG 3

ZQ_EXTERN_C_BEGIN

/* Host callbacks of a model and an environment. */
typedef int (*ZQ_MODEL_LOG_FUNC)(ZQmodel *model, const char *line, void *user_data);
/* Returns nothing, whereas the model log callback returns an int. The two types are not
   interchangeable, and calling a function through a cast to the other type is undefined behaviour. */
typedef void (*ZQ_ENV_LOG_FUNC)(ZQenv *env, const char *line, void *user_data);

/* Model record life cycle and parameter copies. */
ZQ_API ZQmodel *ZQcreateModel(ZQenv *env, int *error);
/* Takes the address of the caller's pointer, which lets the call change that variable. Other
   copies of the pointer cannot be reached this way and must not be used after the model is gone. */
ZQ_API int ZQdeleteModel(ZQmodel **model);
ZQ_API ZQmodel *ZQgetMasterModel(ZQmodel *model);
/* Source comes first and target second. Both have the same type, so the compiler does not notice
   swapped arguments; the same order holds for the two copy functions below. */
ZQ_API int ZQcopyParam(ZQmodel *source, ZQmodel *target, int mode);
ZQ_API int ZQcopyAllPam(ZQmodel *source, ZQmodel *target);
ZQ_API int ZQcopyStocParam(ZQmodel *source, ZQmodel *target);

/* Model parameters. */
ZQ_API int ZQsetModelIntParameter(ZQmodel *model, int id, int value);
/* The value is converted to the parameter type of the prototype. An int passed here becomes a
   double without loss, but 0.5 passed to ZQsetModelIntParameter arrives as 0. */
ZQ_API int ZQsetModelDouParameter(ZQmodel *model, int id, double value);
ZQ_API int ZQgetModelIntParameter(ZQmodel *model, int id, int *value);
ZQ_API int ZQgetModelDouParameter(ZQmodel *model, int id, double *value);
/* Untyped form: value points to the new value, also when setting. Nothing checks the pointed-to
   type at compile time, so the caller must match it to the id. */
ZQ_API int ZQsetModelParameter(ZQmodel *model, int id, void *value);
/* The variable behind value must have the type of the parameter asked for. A double stored through
   a pointer to an int would overwrite the memory behind it. */
ZQ_API int ZQgetModelParameter(ZQmodel *model, int id, void *value);

/* Profiler. */
ZQ_API int ZQgetProfilerInfo(ZQmodel *model, int id, int *ncalls, double *seconds);
ZQ_API char *ZQgetProfilerContext(ZQmodel *model, int id);

/* Loading linear data, column types, semicontinuous columns and names. */
ZQ_API int ZQloadLPData(ZQmodel *model, int ncons, int nvars, int objsense, double objconst,
                        const double *cost, const double *rhs, const char *contypes, int nnz,
                        const int *acols, const int *acollen, const double *acoef, const int *arows,
                        const double *lb, const double *ub);
/* No count is passed, unlike in ZQmodifyVariableType. The column count comes in with ZQloadLPData,
   so that call belongs before this one. */
ZQ_API int ZQloadVarType(ZQmodel *model, const char *vartypes);
ZQ_API int ZQloadSemiContData(ZQmodel *model, int nsc, const int *cols, const double *lower,
                              const double *upper);
ZQ_API int ZQloadNameData(ZQmodel *model, const char *title, const char *objname,
                          const char *rhsname, const char *rngname, const char *bndname,
                          char **rownames, char **colnames, char **conenames);
ZQ_API int ZQtransposeA(ZQmodel *model);

/* Storage capacity. */
ZQ_API int ZQsetProbAllocSizes(ZQmodel *model, int nvars_alloc, int ncons_alloc,
                               int nqcblocks_alloc, int nnz_alloc, int nqcnnz_alloc,
                               int nnlpnnz_alloc);
ZQ_API int ZQsetProbNameAllocSizes(ZQmodel *model, int len_colnames, int len_rownames);
ZQ_API int ZQaddEmptySpacesAcolumns(ZQmodel *model, const int *extra);
ZQ_API int ZQaddEmptySpacesNLPAcolumns(ZQmodel *model, const int *extra);

/* Adding rows and columns. */
ZQ_API int ZQaddConstraints(ZQmodel *model, int ncons, const char *contypes, char **names,
                            const int *rowbeg, const double *rowcoef, const int *rowcols,
                            const double *rhs);
/* A start and a length per column allow gaps between columns. With colbeg {0, 4} and collen {3,
   2}, the first column takes entries 0 to 2, the second 4 to 5, and entry 3 belongs to neither.
   ZQaddConstraints has starts but no lengths. */
ZQ_API int ZQaddVariables(ZQmodel *model, int nvars, const char *vartypes, char **names,
                          const int *colbeg, const int *collen, const double *colcoef,
                          const int *colrows, const double *cost, const double *lb,
                          const double *ub);

/* Changing values. */
ZQ_API int ZQmodifyAj(ZQmodel *model, int col, int nrows, const int *rows, const double *vals);
/* The arrays run in parallel: with rows {4, 1} and rhs {10, 20}, row 4 gets 10 and row 1 gets 20.
   The other list-based modify functions pair their indices and values the same way. */
ZQ_API int ZQmodifyRHS(ZQmodel *model, int nrows, const int *rows, const double *rhs);
ZQ_API int ZQmodifyConstraintType(ZQmodel *model, int nrows, const int *rows, const char *contypes);
ZQ_API int ZQmodifyVariableType(ZQmodel *model, int nvars, const int *cols, const char *vartypes);
ZQ_API int ZQmodifyLowerBounds(ZQmodel *model, int nvars, const int *cols, const double *lb);
/* Lower and upper bounds change in separate calls, so the order matters for the state in between.
   Moving a column from [0, 1] to [5, 6] passes through [5, 1] when the lower bound goes first, but
   through [0, 6] when the upper bound does. */
ZQ_API int ZQmodifyUpperBounds(ZQmodel *model, int nvars, const int *cols, const double *ub);
ZQ_API int ZQmodifyObjective(ZQmodel *model, int nvars, const int *cols, const double *cost);
ZQ_API int ZQmodifyObjConstant(ZQmodel *model, double objconst);

/* Model data queries. */
ZQ_API int ZQgetNameData(ZQmodel *model, char *title, char *objname, char *rhsname, char *rngname,
                         char *bndname, char **rownames, char *rownametext, char **colnames,
                         char *colnametext);
/* Returns the arrays of ZQloadLPData but not their sizes. The caller has to know the row, column
   and nonzero counts beforehand to provide buffers that are large enough. */
ZQ_API int ZQgetLPData(ZQmodel *model, int *objsense, double *objconst, double *cost, double *rhs,
                       char *contypes, int *acols, int *acollen, double *acoef, int *arows,
                       double *lb, double *ub);
ZQ_API int ZQgetLowerBoundj(ZQmodel *model, int col, double *value);
ZQ_API int ZQgetUpperBoundj(ZQmodel *model, int col, double *value);
ZQ_API int ZQgetObjectivej(ZQmodel *model, int col, double *value);
ZQ_API int ZQgetConstraintDatai(ZQmodel *model, int row, char *contype, char *is_nlp, double *rhs);
ZQ_API int ZQgetLPVariableDataj(ZQmodel *model, int col, char *vartype, double *cost, double *lb,
                                double *ub, int *nnz, int *rows, double *coef);
/* Gives a row of a matrix that ZQloadLPData receives by column, where the entries of one row lie
   scattered. With acols {0, 2}, acollen {2, 1} and arows {0, 1, 1}, row 1 consists of entry 1 from
   column 0 and entry 2 from column 1. */
ZQ_API int ZQgetLPConstraintDatai(ZQmodel *model, int row, char *contype, double *rhs, int *nnz,
                                  int *cols, double *coef);
ZQ_API int ZQgetNLPConstraintDatai(ZQmodel *model, int row, int *nnz, int *cols, double *coef);
ZQ_API int ZQgetNLPVariableDataj(ZQmodel *model, int col, int *nnz, int *rows, double *coef);
ZQ_API int ZQgetNLPData(ZQmodel *model, int *colbeg, int *colcnt, double *coef, int *rows,
                        int *nobj, int *objcols, double *objcoef, char *rowflags);
/* The same three objective outputs that ZQgetNLPData has, for callers that do not need the matrix.
   The objective is a list of column and coefficient pairs, not a dense array like the linear cost. */
ZQ_API int ZQgetNLPObjectiveData(ZQmodel *model, int *nobj, int *objcols, double *objcoef);
ZQ_API int ZQgetVarType(ZQmodel *model, char *vartypes);
/* Coordinate form: position k of the four arrays together describes one quadratic term, namely its
   row, its two columns and its coefficient. ZQgetQCDatai has no rows array because its row is
   fixed by the argument. */
ZQ_API int ZQgetQCData(ZQmodel *model, int *rows, int *cols1, int *cols2, double *coef);
ZQ_API int ZQgetQCDatai(ZQmodel *model, int row, int *nnz, int *cols1, int *cols2, double *coef);
ZQ_API int ZQgetConeDatai(ZQmodel *model, int cone, char *type, double *alpha, int *nnz, int *cols);
ZQ_API int ZQgetSETSData(ZQmodel *model, int *nsets, int *nnz, char *types, int *card, int *cnt,
                         int *beg, int *cols);
ZQ_API int ZQgetSETSDatai(ZQmodel *model, int set, char *type, int *card, int *cnt, int *cols);
ZQ_API int ZQgetSemiContData(ZQmodel *model, int *nsc, int *cols, double *lower, double *upper);
ZQ_API int ZQgetVarTypeCount(ZQmodel *model, int *ncont, int *nbin, int *nint);
ZQ_API int ZQgetVarTypeCountByCons(ZQmodel *model, int *ncont, int *nbin, int *nint);
ZQ_API int ZQgetALLDIFFData(ZQmodel *model, int *nalldiff, int *sizes, int *lower, int *upper,
                            int *beg, int *cols);
ZQ_API int ZQgetALLDIFFDatai(ZQmodel *model, int k, int *size, int *lower, int *upper, int *cols);
ZQ_API int ZQgetPOSDData(ZQmodel *model, int *nblocks, int *dims, int *nnz, int *beg, int *rowpos,
                         int *colpos, int *vars);
ZQ_API int ZQgetPOSDDatai(ZQmodel *model, int k, int *dim, int *nnz, int *rowpos, int *colpos,
                          int *vars);
/* Objective and row expressions share the one code array and are located by start and length: a
   row with rowbeg 10 and rowlen 4 occupies code[10] to code[13]. */
ZQ_API int ZQgetInstruct(ZQmodel *model, int *objsense, char *contypes, char *vartypes, int *code,
                         double *numbers, double *varvals, int *objbeg, int *objlen, int *rowbeg,
                         int *rowlen, double *lb, double *ub);
ZQ_API int ZQgetConstraintProperty(ZQmodel *model, int row, int *property);
ZQ_API int ZQgetGOPVariablePriority(ZQmodel *model, int col, int *priority);
/* No buffer length is passed, so the caller must provide room for the whole name and its
   terminating zero. */
ZQ_API int ZQgetVariableNamej(ZQmodel *model, int col, char *name);
ZQ_API int ZQgetConstraintNamei(ZQmodel *model, int row, char *name);
ZQ_API int ZQgetConeNamei(ZQmodel *model, int cone, char *name);
/* The index goes through a pointer because the return value is the error code; returned directly,
   index 0 could not be told from success. */
ZQ_API int ZQgetVariableIndex(ZQmodel *model, const char *name, int *col);
ZQ_API int ZQgetConstraintIndex(ZQmodel *model, const char *name, int *row);
ZQ_API int ZQgetConeIndex(ZQmodel *model, const char *name, int *cone);
ZQ_API int ZQgetIIS(ZQmodel *model, int *nsuf_rows, int *niis_rows, int *rows, int *nsuf_cols,
                    int *niis_cols, int *cols, int *bnd_types);
ZQ_API int ZQgetIISInts(ZQmodel *model, int *nsuf, int *niis, int *cols);
ZQ_API int ZQgetIISSETs(ZQmodel *model, int *nsuf, int *niis, int *sets);
ZQ_API int ZQgetIUS(ZQmodel *model, int *nsuf, int *nius, int *cols);
ZQ_API int ZQgetBlockStructure(ZQmodel *model, int *nblocks, int *row_blocks, int *col_blocks,
                               int *type);
ZQ_API int ZQgetModelEnv(ZQmodel *model, ZQenv **env);
/* The array has no length argument, so size it with ZQgetEnvModelCount first. A model created
   between the two calls would make that size too small. */
ZQ_API int ZQgetEnvModelList(ZQenv *env, ZQmodel **models);
ZQ_API int ZQgetEnvModelCount(ZQenv *env, int *count);
ZQ_API int ZQgetThreadNum(void);

/* Releasing derived storage and compressing the matrix. */
ZQ_API void ZQfreeSolverMemory(ZQmodel *model);
ZQ_API void ZQfreeNLPSolverMemory(ZQmodel *model);
ZQ_API void ZQfreeHashMemory(ZQmodel *model);
ZQ_API void ZQfreeSolutionMemory(ZQmodel *model);
/* Fetch what depends on the MIP solution before releasing it: ZQgetMIPSlacks, ZQgetDualMIPsolution
   and the k-best functions start from it and report 2009 without one. */
ZQ_API void ZQfreeMIPSolutionMemory(ZQmodel *model);
ZQ_API void ZQfreeGOPSolutionMemory(ZQmodel *model);
ZQ_API void ZQcompressModel(ZQmodel *model);

/* Log functions and host handles. */
ZQ_API int ZQsetModelLogfunc(ZQmodel *model, ZQ_MODEL_LOG_FUNC func, void *user_data);
ZQ_API int ZQsetEnvLogfunc(ZQenv *env, ZQ_ENV_LOG_FUNC func, void *user_data);
/* Takes neither a model nor an environment, so the function set here is not tied to one of them.
   What user_data points to has to stay alive as long as the function can be called. */
ZQ_API int ZQsetDbgLogfunc(ZQ_ENV_LOG_FUNC func, void *user_data);
ZQ_API void *ZQgetObjHandle(void *object, int kind, int item);
ZQ_API int ZQsetJavaHandle(void *object, int kind, int index, void **handle);
ZQ_API int ZQgetJavaHandle(void *object, int kind, int index, void **handle);
/* The twelve handles are told apart by position alone and share one type, so a swapped pair goes
   unnoticed by the compiler. Keep the order in step with ZQgetModelJavaHandles. */
ZQ_API int ZQsetModelJavaHandles(ZQmodel *model, void **h0, void **h1, void **h2, void **h3,
                                 void **h4, void **h5, void **h6, void **h7, void **h8, void **h9,
                                 void **h10, void **h11);
ZQ_API int ZQgetModelJavaHandles(ZQmodel *model, void **h0, void **h1, void **h2, void **h3,
                                 void **h4, void **h5, void **h6, void **h7, void **h8, void **h9,
                                 void **h10, void **h11);
ZQ_API int ZQgetNnzData(ZQmodel *model, int item, int *values);

/* External solver relay table. Every relay gets the model and the back end's
   model handle first; see ZQinstalExternalSolver for the order of the slots. */
typedef int (*ZQ_EXT_DELETE_ENV)(void **ext_env);
/* The returned pointer is the ext_model that the other relays receive, which is why a failure is
   reported through error instead of the return value. ext_env is the pointer given to
   ZQinstalExternalSolver. */
typedef void *(*ZQ_EXT_CREATE_MODEL)(ZQmodel *model, void *ext_env, int *error);
typedef int (*ZQ_EXT_DELETE_MODEL)(void **ext_model);
typedef int (*ZQ_EXT_LOAD_LP)(ZQmodel *model, void *ext_model, int ncons, int nvars, int objsense,
                              double objconst, const double *cost, const double *rhs,
                              const char *contypes, int nnz, const int *acols, const int *acollen,
                              const double *acoef, const int *arows, const double *lb,
                              const double *ub);
/* Shared by the lower bound, upper bound, right-hand side and objective slots. The relay is not
   told which of them is meant, so each slot needs a function that knows its own target. */
typedef int (*ZQ_EXT_CHANGE_VALUES)(ZQmodel *model, void *ext_model, int n, const int *idx,
                                    const double *vals);
typedef int (*ZQ_EXT_CHANGE_AJ)(ZQmodel *model, void *ext_model, int col, int nrows,
                                const int *rows, const double *vals);
typedef int (*ZQ_EXT_DELETE_AJ)(ZQmodel *model, void *ext_model, int col, int nrows,
                                const int *rows);
typedef int (*ZQ_EXT_CHANGE_OBJCONST)(ZQmodel *model, void *ext_model, double objconst);
typedef int (*ZQ_EXT_CHANGE_TYPES)(ZQmodel *model, void *ext_model, int n, const int *idx,
                                   const char *types);
typedef int (*ZQ_EXT_ADD_ROWS)(ZQmodel *model, void *ext_model, int ncons, const char *contypes,
                               char **names, const int *rowbeg, const double *rowcoef,
                               const int *rowcols, const double *rhs);
typedef int (*ZQ_EXT_ADD_COLS)(ZQmodel *model, void *ext_model, int nvars, const char *vartypes,
                               char **names, const int *colbeg, const int *collen,
                               const double *colcoef, const int *colrows, const double *cost,
                               const double *lb, const double *ub);
typedef int (*ZQ_EXT_DELETE_INDICES)(ZQmodel *model, void *ext_model, int n, const int *idx);
typedef int (*ZQ_EXT_LOAD_BASIS)(ZQmodel *model, void *ext_model, const int *cbas, const int *rbas);
typedef int (*ZQ_EXT_SET_INT_PARAM)(ZQmodel *model, void *ext_model, int id, int value);
typedef int (*ZQ_EXT_SET_DOU_PARAM)(ZQmodel *model, void *ext_model, int id, double value);
/* Two results are kept apart: the return value says whether the call worked, status what the solve
   found. An infeasible model can therefore come with a successful call. */
typedef int (*ZQ_EXT_SOLVE)(ZQmodel *model, void *ext_model, int method, int *status);
/* The type behind result depends on item, so relay and caller must agree on it for each item; the
   compiler cannot check this. */
typedef int (*ZQ_EXT_GET_INFO)(ZQmodel *model, void *ext_model, int item, void *result);
typedef int (*ZQ_EXT_GET_SOLUTION)(ZQmodel *model, void *ext_model, int *status, int *cbas,
                                   int *rbas, double *x, double *y, double *slack, double *dj,
                                   double *pobj, double *dobj);
/* Serves four slots: ftran solves with the basis matrix, btran with its transpose. In index and
   value form the vector (0, 5, 0, 7) is passed as nin 2, idx_in {1, 3} and val_in {5, 7}. */
typedef int (*ZQ_EXT_TRAN)(ZQmodel *model, void *ext_model, int nin, const int *idx_in,
                           const double *val_in, int *nout, int *idx_out, double *val_out);
/* Arguments after ext_model are not type-checked and undergo the default promotions, so a float
   arrives as a double and a char as an int. The relay must itself be declared with an ellipsis and
   read them with exactly matching types. */
typedef int (*ZQ_EXT_GENERIC)(ZQmodel *model, void *ext_model, ...);
/* exit_func travels as void * and has to be cast back to its exact function type before it is
   called. */
typedef int (*ZQ_EXT_SET_EXIT_FUNC)(ZQenv *env, void *ext_env, void *exit_func, void *exit_data);
typedef int (*ZQ_EXT_SET_CALLBACK)(ZQmodel *model, void *ext_model, void *relay, void *caller);
typedef int (*ZQ_EXT_SET_LOGFUNC)(ZQmodel *model, void *ext_model, void *relay, ZQmodel *log_model);
typedef int (*ZQ_EXT_SOLVE_MIP)(ZQmodel *model, void *ext_model, int *status);
typedef int (*ZQ_EXT_LOAD_VARTYPE)(ZQmodel *model, void *ext_model, const char *vartypes);

/* Slots are matched by position. Neighbours of equal type, such as change_lb, change_ub and
   change_rhs, can be swapped without a compile error, so check the order when adding or moving
   one. The functions and ext_env must stay valid while the solver is installed. */
ZQ_API int ZQinstalExternalSolver(
    ZQenv *env, int solver_id, void *ext_env, ZQ_EXT_DELETE_ENV delete_env,
    ZQ_EXT_CREATE_MODEL create_model, ZQ_EXT_DELETE_MODEL delete_model, ZQ_EXT_LOAD_LP load_lp,
    ZQ_EXT_CHANGE_VALUES change_lb, ZQ_EXT_CHANGE_VALUES change_ub, ZQ_EXT_CHANGE_VALUES change_rhs,
    ZQ_EXT_CHANGE_AJ change_aj, ZQ_EXT_DELETE_AJ delete_aj, ZQ_EXT_CHANGE_VALUES change_obj,
    ZQ_EXT_CHANGE_OBJCONST change_objconst, ZQ_EXT_CHANGE_TYPES change_contypes,
    ZQ_EXT_ADD_ROWS add_rows, ZQ_EXT_ADD_COLS add_cols, ZQ_EXT_DELETE_INDICES delete_rows,
    ZQ_EXT_DELETE_INDICES delete_cols, ZQ_EXT_LOAD_BASIS load_basis,
    ZQ_EXT_SET_INT_PARAM set_int_param, ZQ_EXT_SET_DOU_PARAM set_dou_param, ZQ_EXT_SOLVE solve,
    ZQ_EXT_GET_INFO get_info, ZQ_EXT_GET_SOLUTION get_solution, ZQ_EXT_TRAN btran_sparse,
    ZQ_EXT_TRAN btran_dense, ZQ_EXT_TRAN ftran_sparse, ZQ_EXT_TRAN ftran_dense,
    ZQ_EXT_GENERIC set_alloc_sizes, ZQ_EXT_GENERIC add_empty_spaces,
    ZQ_EXT_SET_EXIT_FUNC set_exit_func, ZQ_EXT_SET_CALLBACK set_callback,
    ZQ_EXT_SET_LOGFUNC set_logfunc, ZQ_EXT_SOLVE_MIP solve_mip, ZQ_EXT_LOAD_VARTYPE load_vartype);
/* Takes no solver_id: the environment alone identifies what to remove. */
ZQ_API int ZQdeleteExternalSolver(ZQenv *env);

ZQ_EXTERN_C_END

#endif /* TARVO_MODEL_H */
