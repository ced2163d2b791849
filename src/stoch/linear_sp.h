// Translation of the discrete and block events of an instruction-list
// stochastic model into coefficient events of its linear form (see
// linear_sp.cpp).
#pragma once

#include <vector>

#include "stoch/spdata.h"

// Coefficients evaluated for one stage: rows, columns and values.
struct SPWijList {
  int curCount = 0;            // entries of the event being translated (list 0 only)
  std::vector<int> rows;       // [capacity] row of each coefficient
  std::vector<int> cols;       // [capacity] column of each coefficient
  std::vector<double> values;  // [capacity] value of each coefficient
  int count = 0;               // entries filed for a later stage
  int capacity = 0;            // allocated entries
};

// Work record of one translation.
struct SPWijWork {
  std::vector<SPWijList> lists;  // [numStages] list 0 collects the current event
  int stage = 0;                 // stage of the event being translated
  int numStages = 0;
  int error = 0;                 // error of the last failed coefficient evaluation
};

// The matrix form of an instruction-list stochastic model (see
// linear_sp_model.cpp): a new record the caller owns, or null with the
// code in *err (2010, 2309 no events or scenarios, 2015, 2029 not a linear
// stochastic program, or events whose coefficients mix parameters,
// 2334 a coefficient of a later stage than its row and column, 2001).
SPData *ZOV_createLinearSP(SPData *sp, int *err);
// Per listed coefficient: its distinct parameters (in `lists`) and, as the
// result, its stage (the largest of its parameters'); empty on a refusal.
std::vector<int> ZOV_BuildWijIstvList(SPData *sp, std::vector<std::vector<int>> *lists, int *err);
// One 'E' row per listed coefficient over the host's numbers; null on a
// refusal with the code in *err.
ZQmodel *ZOV_buildExprModel(SPData *sp, const StoLPData *sto, const std::vector<int> &stages, int *err);
// A record of `kind` for the host model with its stages and a matrix core
// made from the host model (returned also on failure, for the caller to
// delete).
SPData *ZOV_buildMatrixSP(SPData *sp, int kind, int *err);
// Every explicit scenario of `sp` becomes a scenario of `n` on the listed
// coefficients, evaluated at the scenario's parameter values; a scenario
// repeats only the coefficients of its branching stage and later.
int ZOV_loadSLPScenarios(SPData *sp, SPData *n, ZQmodel *expr, const std::vector<int> &stages);

// Every discrete and block event of `sp` (an instruction-list model whose
// linear coefficients were listed by the instruction store) becomes an event
// of the linear model's core and event list: for each outcome the
// parameter's pushes in the expression model (one row per coefficient)
// point at the outcome's value and the coefficients are evaluated. 0, 2010,
// 2015 a parameter whose stage or code disagrees, or a discrete parameter
// that defines no coefficient or several, 2029 any other event kind, the
// error of a coefficient whose evaluation failed, and the adders' codes.
int ZOV_loadSLPEvents(SPData *sp, SPCore *linear_core, SPEventTree *linear_events, ZQmodel *expr);
// Coefficients whose code pushes parameter s, each once (also appended to
// `outer` when it does not hold them): 0, 2015 a stage or code mismatch.
int ZOV_BuildSparWijList2(std::vector<int> *outer, SPData *sp, int s, std::vector<int> *list);
// Every push of parameter s in the expression model becomes a push of
// number v (0 for a null expression model, 2015 a code mismatch).
int ZOV_ModifyWijList2(SPData *sp, ZQmodel *expr, int s, int v);
int ZOV_ResizeWijData(SPWijList *list, int n);
// Evaluates coefficient k of the expression model and files it by stage.
void ZOV_calcWijList(SPWijWork *work, int k, SPData *sp, ZQmodel *expr);
// The warning of a continuous parameter that the map spreads over several
// matrix elements: they will be sampled as independent elements.
void ZOV_warnOnIListBasedMatrixModel(SPData *sp, const SPSpar *map, int s);

// The arguments of one instruction-list load, as the diagnostic print takes
// them: one code array that the objective and constraint begins index.
struct IListLoadData {
  int nCons = 0, nObjs = 0, nVars = 0, nNumbers = 0;
  const int *objSense = nullptr;    // [nObjs]
  const char *conTypes = nullptr;   // [nCons]
  const int *code = nullptr;        // [codeLen]
  int codeLen = 0;
  const double *numbers = nullptr;  // [nNumbers]
  const int *objBeg = nullptr, *objLen = nullptr;  // [nObjs]
  const int *conBeg = nullptr, *conLen = nullptr;  // [nCons]
  const char *varTypes = nullptr;   // [nVars], null: every variable 'C'
  const double *lower = nullptr, *upper = nullptr;  // [nVars]
};
// Writes the arguments as text to `path` ("w"; standard output when null or
// when the file cannot be opened).
void ZOV_debugPrintIList(const IListLoadData &d, const char *path);
