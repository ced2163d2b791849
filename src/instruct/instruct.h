// The instruction-list subsystem's internal interface: what other folders
// and the subsystem's own files use of the interpreter, the loader and the
// evaluation callbacks. The records are in store.h and term_pool.h.
#pragma once

#include "instruct/store.h"
#include "tarvo.h"

// Internal status of an operator or kernel whose value is undefined at the
// point; returned to hosts as 2019.
constexpr int kInstDomainError = 11;

// ---- opcode classes --------------------------------------------------------
// Operands an operator pops: 0 for pushes and words with other layouts,
// 1-4 fixed arity, -1 a count word n (n operands), -2 any other layout.
int opcode_arity(int opcode);
// Words of the instruction at code[pc] (opcode included) within [pc, end),
// or -1 when its operand words run past end or its counts are invalid.
int instruction_words(const int *code, int pc, int end);
bool opcode_valid(int opcode);

// ---- interpreter -----------------------------------------------------------
// One run of the interpreter; `keep_forms` leaves the forms of a form
// analysis at slot 0 for the caller (the loader's extraction).
int exec_instruct(ZQmodel *model, int mode, int list, int row, int var, int first, int end,
                  const double *x, const double *lb, const double *ub, double *value, double *deriv,
                  double *lower, double *upper, bool keep_forms);
// Two-operand string rule: 0 for two strings under a comparison or two
// numbers, -1 otherwise.
int DecideStrStk(int left, int right, int opcode);
// Appends an opcode to the model's nonlinear-operator list unless present.
void ZQaddNLFncList(ZQmodel *model, int opcode);

// ---- structure check -------------------------------------------------------
// Row kinds: 0 linear, 1 nonlinear, 2 linear with stochastic parameters,
// 3 holds a special-constraint operator.
int CheckNonlinearRow(int *code, int begin, int end, int nvars, int number_offset, int *kind);
// Model class: 0 all linear, 1 some row nonlinear, 2 kind 2 or 3 rows only.
int CheckNonlinearModel(ZQmodel *model, int *code, const int *obj_beg, const int *obj_len, int nobj,
                        const int *con_beg, const int *con_len, int ncon, int number_offset,
                        int *model_class);

// ---- structure arrays --------------------------------------------------------
// Parses every row into the store's structure arrays (AllocSV2 done).
int instruct_parse(ZQmodel *model);
int sort_qc_maxtrix(std::vector<QuadTerm> &terms);
void GenNLMod(Instruction &st);
// Hessian structure of the parse (bit value 2 of ZQ_IPARAM_NLP_AUTOHESS):
// set up before the rows, one row appended after its parse (row -1
// objective 0; the row class and where its quadratic terms begin), and
// handed to the model once the model's data are loaded.
int hess_structure_start(ZQmodel *model, Instruction &st);
void hess_group_clear(Instruction &st);
void hess_append_row(Instruction &st, int row, int cls, size_t qfrom);
int hess_structure_install(ZQmodel *model, Instruction &st);

// ---- stochastic parameters of linear models ----------------------------------
// Records every part of a linear model that depends on stochastic
// parameters as an expression over numbers and parameters.
int StochLP_setup(ZQmodel *model);
void StoLPData_delete(StoLPData &data);

// ---- strings -------------------------------------------------------------------
int instruct_build_strings(ZQmodel *model);

// ---- evaluation callbacks ------------------------------------------------------
int ZQFuncalcNLPCode(ZQmodel *model, void *user_data, int row, double *x, int jdiff, double xj_base,
                     double *value, void *reserved);
int ZQGradcalcNLPCode(ZQmodel *model, void *user_data, int row, double *x, double *lb, double *ub,
                      int new_point, int ncols, int *cols, double *partials);
int ZQHessdccalcNLPCode(ZQmodel *model, void *user_data, int row, double *x, double *direction,
                        double *lb, double *ub, int new_point, int ncols, int *cols,
                        double *result);
// The Hessian-vector product from a level-2 row Hessian result (gradient,
// then the packed lower triangle over the row's m nonlinear variables); pos
// maps a variable to its place in the row's list (-1 absent).
int hessvec_from_row_result(const double *hes, int m, const int *pos, int ncols, const int *cols,
                            const double *direction, double *out);

// ---- hooks of the model record ---------------------------------------------------
int instruct_get_lists(ZQmodel *model, int *objsense, char *contypes, char *vartypes, int *code,
                       double *numbers, double *varvals, int *objbeg, int *objlen, int *rowbeg,
                       int *rowlen, double *lb, double *ub);
int instruct_get_property(ZQmodel *model, int row, int *property);
int instruct_copy_model(ZQmodel *source, ZQmodel *target);

// ---- model data reset ------------------------------------------------------------
// Empties the model's data; its record and instruction store stay.
int ZQdeleteMatrixData(ZQmodel *model);

// ---- reformulation entries the loader calls ----------------------------------------
// The convex relaxation's rule for a loaded model, with v the value of
// ZQ_IPARAM_NLP_CONVEXRELAX (global/relax/relax_entry.cpp).
int relax_load_rule(ZQmodel *model, int v);
int ZQsuboutModel(ZQmodel *model);

// ---- single operators ------------------------------------------------------------
// One operator at the arguments `args` (see ZQcomputeFunction).
int compute_function(int opcode, const double *args, double *result);

// ---- conversion of linear data ----------------------------------------------------
// Builds the model's instruction lists from its linear, quadratic and cone data.
int instruct_convert_lp(ZQmodel *model);

// ---- store copies and side data ------------------------------------------------
// A deep copy of the model's store into *target (created when null); 2033
// when the model has no instruction lists. The copy's stochastic table is empty.
int ZQgetInstruction(ZQmodel *model, Instruction **target);
int allocInstructionSV2(ZQmodel *model);
int allocInstructionNLM(ZQmodel *model);
void freeInstructionNLM(ZQmodel *model);
// Side data of special constraint classes: a copy replaces the target's.
int ZQcopyPOSDData(ZQmodel *source, ZQmodel *target);
int ZQcopyALLDIFFData(ZQmodel *source, ZQmodel *target);
int ZQdeleteALLDIFFData(ZQmodel *model);
int ZQdeleteCONEData(ZQmodel *model);
int ZQcopyPerspectiveCutsData(ZQmodel *source, ZQmodel *target);
void ZQdeletePerspectiveCutsData(ZQmodel *model);
void ZQdeleteBLTData(ZQmodel *model);
void ZQdeleteTLTData(ZQmodel *model);

// ---- objective replacement and compact sub-models ------------------------------
// Replaces objective 0's code (append 1: the new code goes after the list's
// code and the old one stays for the restore) and rebuilds the model's
// objective. 2015 for a quadratic model with the quadratic check on.
int ZQmodifyInstructionObjective(ZQmodel *model, int append, int k, const int *code);
int ZQzeroOutInstructionObjective(ZQmodel *model, int append);
int ZQrestoreInstructionObjective(ZQmodel *model);
// Loads into `target` the kept rows and columns (map entries >= 0 give the
// new index) of an instruction-list model; a dropped column reads as 0.
int ZQIgetCompactSubNLPmodel(ZQmodel *source, ZQmodel *target, const int *colmap,
                             const int *rowmap, void *unused);

// ---- AMPL files ------------------------------------------------------------------
// Drops what the model keeps of the NL file it was read from.
void ZQdeleteASLData(ZQmodel *model);
