// The parts of the deterministic-equivalent builder (see deteq_builder.cpp):
// the whole equivalent collected as column-wise data before one load, the
// node-wise and scenario-wise collectors, the non-anticipativity rows, the
// instruction-list form, and the solve of an equivalent (deteq_solve.cpp).
#pragma once

#include <string>
#include <vector>

#include "stoch/spdata.h"

// One equivalent as triplets and per-row and per-column data.
struct deteq_lp {
  int rows = 0, cols = 0;
  std::vector<int> tRow, tCol;         // triplets
  std::vector<double> tVal;
  std::vector<double> cost, lb, ub, rhs;
  std::string rowTypes, colTypes;
  std::vector<int> qRow, qCol1, qCol2;  // quadratic terms (-1 objective)
  std::vector<double> qVal;
  bool integer = false;                 // some column type is not 'C'
  std::vector<std::string> rowNames, colNames;  // empty without names
};

// Collectors: 0, 2015 an inconsistent core, 2023 a stop request, and the
// codes of the core instances.
int sp_collect_implicit(SPData *d, deteq_lp &lp, bool names);
int sp_collect_explicit(SPData *d, deteq_lp &lp, bool names);
// Appends the non-anticipativity rows of the scenario-wise form.
int sp_collect_nac(SPData *d, deteq_lp &lp, bool names);
// Loads the collected equivalent into an empty model.
int sp_load_deteq(SPData *d, const deteq_lp &lp, ZQmodel *m);
// A name of the form "<base><suffix>", cut to the longest name a model takes.
std::string sp_deteq_name(const char *base, const char *fmt, int index);
// Names of the core's columns and rows (empty strings without names).
int sp_core_names(SPData *d, std::vector<std::string> &rows, std::vector<std::string> &cols);

// The instruction-list scenario-wise equivalent (deteq_ilist.cpp), built
// into the empty model m: 0, 2320 a probability missing from the number
// table, 2330 sizes past the int range, 2015, and the loaders' codes.
int sp_build_explicit_ilist(SPData *d, ZQmodel *m);
// The arguments of one instruction load, collected scenario by scenario.
struct IListBuilder {
  int nCons = 0, nObjs = 0, nVars = 0, nNumbers = 0;
  std::vector<int> objSense;       // [1]
  std::vector<char> conTypes;      // [conCapacity]
  std::vector<char> varTypes;      // [varCapacity]
  std::vector<int> code;           // [codeCapacity]: objective region, then the row region
  int codeLength = 0;              // end of the row region
  std::vector<double> numbers;     // [nNumbers] the core's number table
  std::vector<double> startValues;  // start values; empty when the core has none
  std::vector<int> objBegin, objLength;  // [nObjs]
  std::vector<int> conBegin, conLength;  // [conCapacity]
  std::vector<double> lowerBounds, upperBounds;  // [varCapacity]
  long long varCapacity = 0, conCapacity = 0, numberCapacity = 0, codeCapacity = 0;
  int bigMIndex = -1;                         // used by the chance-constrained form only
  std::vector<int> setOpcodeSlot, setOperandSlot;  // [K], chance-constrained form only
  int nScenarios = 0;
  int conCursor = 0;               // next free position of the row region
  int objCursor = 0;               // next free position of the objective region
};

IListBuilder *ZOV_newIList(SPData *d, int *error);
void ZOV_freeIList(IListBuilder **b);
int ZOV_appendIlist(SPCore *core, IListBuilder *b, int scenario);
int ZOV_appendBlockDeteqeInstrFast(SPData *d, int scenario, IListBuilder *b, ZQmodel *m);
int ZOV_appendBlockDeteqeInstr(SPData *d, int scenario, ZQmodel *m);

// Method 0 of the stochastic dispatcher.
int ZOV_solveDeteq(SPData *data, int *status);
int ZOV_loadHotBasisDeqi(SPData *data);

// Baskets of the node-wise block structure for `units` subtree blocks and
// the block-count parameter (-1 unset): at least 2, at most 48 by default.
int sp_deteq_basket_count(int units, int nblocks);
