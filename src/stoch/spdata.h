// The stochastic data record of a model (`SPData`) and its sub-records: the
// stage structure of the core and its stage blocks (`SPCore`,
// `SPStageBlock`), the stochastic-parameter record with the map of
// instruction parameters onto matrix elements (`SPSpar`), the event list and
// the explicit scenario tree (`SPEventTree`), the chance-constraint sets
// (`SPChanceSets`), the name lists and the record's own settings block. A
// model holds at most one record (`ZQmodel::spdata`), made by the first
// stochastic loader and freed when the model is cleared. The event tree,
// sampling, core instances and solutions fill the members reserved for them
// here; their order is kept so those layers find them where they expect.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "env/param_records.h"
#include "io/name_table.h"
#include "model/model.h"
#include "tarvo/stoch.h"
#include "foundation/avl_tree.h"

struct StoLPData;
struct SPData;

// ---------------------------------------------------------------------------
// Element addresses and kinds (row, column as loaded; negative codes).
constexpr int SP_ADDR_OBJ = -1;        // row: objective coefficient of column j
constexpr int SP_ADDR_LOWER = -2;      // row: lower bound of column j
constexpr int SP_ADDR_UPPER = -3;      // row: upper bound of column j
constexpr int SP_ADDR_BOTH = -4;       // row: both bounds of column j
constexpr int SP_ADDR_RHS = -5;        // column: right-hand side of row i
constexpr int SP_ADDR_SPAR = -8;       // column: stochastic instruction parameter i
constexpr int SP_KIND_COEF = 0;        // element kind of a matrix coefficient
constexpr int SP_STV_NONE = -99;       // stochastic parameter output of a matrix element
constexpr int SP_CHANCE_FREE_ROW = -99;  // row mark of a row in no chance set

// Event kinds and distribution ids.
constexpr int SP_EVENT_DISCRETE = 702;
constexpr int SP_EVENT_BLOCK = 703;
constexpr int SP_EVENT_LINTRAN_BLOCK = 709;
constexpr int SP_EVENT_USER = 712;

// Modify rules of a given outcome: replace, add to, subtract from, multiply
// the core value. The adders take the first three only.
constexpr int SP_RULE_REPLACE = 0;
constexpr int SP_RULE_ADD = 1;
constexpr int SP_RULE_SUB = 2;
constexpr int SP_RULE_MULTIPLY = 3;

// `SPData::flags`.
constexpr int SP_FLAG_BENCH_SOLUTION = 0x1;  // the benchmark point was obtained
constexpr int SP_FLAG_NO_DISPLAY = 0x2;      // the closing result lines are not written
constexpr int SP_FLAG_CONTINUOUS = 0x10;   // continuous parameters: sampling is required
constexpr int SP_FLAG_QUIET = 0x40;        // nothing goes to the log function
constexpr int SP_FLAG_TREE_BUILT = 0x80;   // the event tree is built
constexpr int SP_FLAG_TREE_LOADED = 0x100;  // the tree was loaded from the events
constexpr int SP_FLAG_SLACKS_IMPLICIT = 0x200;  // deteqSlacks hold the node-wise equivalent's
constexpr int SP_FLAG_BLOCK_DECOMP = 0x800;    // a block-structured model solved through SBD
constexpr int SP_FLAG_SLACKS_EXPLICIT = 0x400;  // deteqSlacks hold the scenario-wise equivalent's
constexpr int SP_FLAG_CHANCE_MIP = 0x1000;      // a chance-constrained model's equivalent goes to SBD

// `SPCore::flags`.
constexpr unsigned SPC_BLOCK_MARKER = 0x1;    // a block buffer of stage -99 was filled
constexpr unsigned SPC_DEDUCE_STAGES = 0x2;   // some row or column has stage -1
constexpr unsigned SPC_PERMUTED = 0x4;        // core made in stage order, permutations valid
constexpr unsigned SPC_BUILT = 0x8;           // core split (matrix blocks or instruction core)
constexpr unsigned SPC_INSTRUCTION = 0x10;    // core held as instruction lists
constexpr unsigned SPC_EMPTY_COL_STAGE = 0x20;  // some stage has no columns
constexpr unsigned SPC_QC_ROWS = 0x40;        // quadratic terms in a constraint row
constexpr unsigned SPC_LINEAR_SP = 0x80;      // made linear from instruction lists

// Entries of `SPData::fileNames`: the last directory of the time, core and
// stoc file last read, each followed by its file name.
constexpr int SP_FILE_TIME = 0, SP_FILE_CORE = 2, SP_FILE_STOC = 4;

// Longest name a lookup takes (the lookup buffers hold 256 bytes).
constexpr int SP_MAX_NAME = 255;

// ---------------------------------------------------------------------------
// Small sparse vector of the stochastic layer.
struct SVector {
  int tag;          // owner's label (core row of a stochastic row), 0 at creation
  int *indices;     // [capacity] positions
  double *values;   // [capacity] values
  int length;       // entries in use
  int capacity;     // allocated entries
};
SVector *ZOV_newSVector(int capacity, int *error);
int ZOV_resizeSVector(SVector **vec, int capacity);
void ZOV_resetSVector(SVector *vec);
int ZOV_deleteSVector(SVector **vec);

// ---------------------------------------------------------------------------
// Stage block (t, s): rows of stage t against columns of stage s, s <= t.
struct SPStageBlock {
  int nCols = 0;                   // stageCols[s]
  int nRows = 0;                   // stageRows[t]
  int nnz = 0;                     // nonzeros stored
  std::vector<int> nzCol;          // [nzCap] column of each nonzero, relative to colStageBeg[s]
  std::vector<int> nzRow;          // [nzCap] row of each nonzero, relative to rowStageBeg[t]
  std::vector<int> colBeg;         // [nCols + 1] start of each column's nonzeros
  std::vector<double> nzVal;       // [nzCap] value of each nonzero
  std::vector<char> rowTypes;      // [nRows] row type letters (diagonal blocks)
  int nzCap = 0;                   // capacity of the nonzero arrays
  int nCones = 0;                  // cones of stage t (diagonal blocks)
  int coneNnz = 0;                 // members of those cones
  std::vector<int> coneBeg;        // [nCones + 1] start of each cone's members
  std::vector<int> coneCols;       // [coneNnz] member columns relative to colStageBeg[t]
  std::vector<char> coneTypes;     // [nCones] cone type letter
  std::vector<double> conePar;     // [nCones] cone power parameter
  int qCap = 0;                    // capacity of the quadratic-term arrays
  int qCount = 0;                  // quadratic terms filed in the block
  std::vector<int> qRow;           // [qCap] row relative to rowStageBeg[t], -1 objective
  std::vector<int> qCol1;          // [qCap] first column relative to colStageBeg[s]
  std::vector<int> qCol2;          // [qCap] second column relative to colStageBeg[s]
  std::vector<double> qVal;        // [qCap] term value
  std::vector<double> lower;       // [nCols] lower bounds (diagonal blocks)
  std::vector<double> upper;       // [nCols] upper bounds (diagonal blocks)
  std::vector<double> cost;        // [nCols] objective coefficients (diagonal blocks)
  std::vector<double> rhs;         // [nRows] right-hand sides (diagonal blocks)
  std::vector<char> colTypes;      // [nCols] column type letters (diagonal blocks)
  int rowStageOfBlock = 0;         // t
  int colStageOfBlock = 0;         // s
};

// LP elements of one stochastic instruction parameter.
struct SPLPElemList {
  std::vector<int> elRow;        // row as loaded (-1 objective)
  std::vector<int> elCol;        // column as loaded (-5 right-hand side)
  std::vector<double> elValue;   // the parameter's default value once mapped
  int elCount = 0;               // elements in the list
  int elCap = 0;                 // capacity
  std::vector<double> elSlope;   // change of the element per unit of the parameter
  std::vector<double> elBase;    // value of the element with the parameter at 0
  std::vector<int> elParam;      // owning parameter's index
};

// Stochastic-parameter record: the LP map, then the parameter list that the
// event-tree initialisation collects (count, stage and default value of each).
struct SPSpar {
  int transcribing = 0;                  // 1 while a transcribed event is being added
  int mapFailed = 0;                     // 1 when a parameter moved the objective constant
  std::vector<SPLPElemList> elemLists;   // [numElemLists] one per instruction parameter
  int numElemLists = 0;                  // lists
  int numMapElems = 0;                   // elements over all lists
  // the parameter list: one entry per stochastic element, in collection order
  std::vector<int> sparStage;            // [sparCap] stage of each element
  std::vector<int> sparBlock;            // [sparCap] block index (-99 instruction parameter)
  std::vector<int> sparPos;              // [sparCap] position in the block, or parameter number
  std::vector<signed char> sparCode;     // [sparCap] element code
  std::vector<double> sparValue;         // [sparCap] default (core) value
  std::vector<double> sparWork;          // [sparCap] work values of the solvers
  int numSpars = 0;                      // entries in use
  int sparCap = 0;                       // capacity of the parameter arrays
  std::vector<int> sparWorkIndex;        // [sparCap] work indices of the chance equivalent
  std::vector<int> sparMapParam;         // [sparCap] LP-element list holding the element, -1 none
  std::vector<int> sparMapEntry;         // [sparCap] entry in that list, -1 none
  std::vector<double> average;           // [numSpars] probability-weighted average, once made
  std::vector<double> median;            // [numSpars] median scenario's values, once made
};

// Stochastic-row record (filled by the event-tree initialisation).
struct SPSrow {
  std::vector<SVector *> rowVec;  // [numRows] the stochastic part of each core row, owned; null none
  int numSrows = 0;               // stochastic rows
  int numEqSrows = 0;             // of them with constraint type 'E'
  std::vector<int> srowList;      // [numRows] stochastic rows in the order first met
  ~SPSrow();
};

// Realization list: stochastic elements of one stage (or block) with their
// default values, at core positions (the reset lists: at model positions).
struct SPRealz {
  std::vector<int> block;         // [capacity] block index (-99 instruction parameter)
  std::vector<int> pos;           // [capacity] position, column, row or parameter number
  std::vector<double> value;      // [capacity] default value of the element
  int count = 0;                  // entries in use
  int capacity = 0;               // allocated entries (grows by 20)
};

// Stage structure of the core and its split into stage blocks.
struct SPCore {
  unsigned flags = 0;              // SPC_* bits
  int numCols = 0;                 // columns of the core
  int numRows = 0;                 // rows of the core
  int numCones = 0;                // cones of the core
  int numQRows = 0;                // rows carrying quadratic terms, objective included
  int maxStageRows = 0;            // largest stageRows entry
  int maxStageCols = 0;            // largest stageCols entry
  int numStages = 0;               // T
  int numBlocks = 0;               // T(T+1)/2
  std::vector<int> rowStageBeg;    // [T + 1] first core row of each stage
  std::vector<int> colStageBeg;    // [T + 1] first core column of each stage
  std::vector<int> stageRows;      // [T] rows of each stage
  std::vector<int> stageCols;      // [T] columns of each stage
  std::vector<int> stageInts;      // [T] integer columns of each stage
  std::vector<SPStageBlock> blocks;  // [numBlocks] block (t, s) at t(t+1)/2 + s
  std::vector<int> rowPerm;        // [numRows] core row position -> row as loaded
  std::vector<int> colPerm;        // [numCols] core column position -> column as loaded
  std::vector<int> rowPos;         // [numRows] row as loaded -> core row position
  std::vector<int> colPos;         // [numCols] column as loaded -> core column position
  std::vector<int> rowStage;       // [numRows] stage of each row (core order after the split)
  std::vector<int> colStage;       // [numCols] stage of each column (likewise)
  std::vector<int> coneStage;      // [numCones] stage of each cone
  std::vector<int> qRowTopStage;   // [numQRows] highest column stage of each quadratic row
  // instance state (which node of each stage and which scenario the core holds)
  std::vector<int> stageLoadedNode;  // [T]
  int loadedScenario = -1;           // scenario applied to coreModel, -1 none
  double loadedScenarioProb = 0;     // its probability
  std::vector<int> stageNonzeros;    // [T] matrix nonzeros of each stage's block row
  int maxStageNonzeros = 0;          // largest stageNonzeros entry + 1
  // instruction core
  std::vector<int> code;           // objective code, push-one, multiply, constraint code
  std::vector<int> objBeg;         // [numObjs] begin of each objective list in code
  std::vector<int> objLen;         // [numObjs] length of each objective list
  std::vector<int> conBeg;         // [numRows] begin of each constraint row in code
  std::vector<int> conLen;         // [numRows] length of each constraint row's code
  int conStart = 0;                // objective code length + 3
  int conCodeLen = 0;              // constraint code length
  int numObjs = 0;                 // objective lists
  std::vector<double> numbers;     // copied number table, then appended numbers
  int numNumbers = 0;              // numbers copied from the model
  std::unique_ptr<StoLPData> stvs;  // the core's copy of the stochastic-variable record
  int extNumbers = 0;              // index of the first appended number (= numNumbers)
  int numExt = 0;                  // appended numbers
  int extCap = 0;                  // room for appended numbers
  int extSorted = 0;               // 1 when the appended numbers are sorted
  std::vector<std::vector<int>> blockPattern;  // [T][T + 1] nonzero blocks per block row
  std::vector<double> upperCopy;   // [numCols] upper bound of every column
  std::vector<double> lowerCopy;   // [numCols] lower bound of every column
  // stochastic-element lists (event-tree initialisation); empty = none
  std::vector<SPRealz> coefRealz;    // [numBlocks] stochastic coefficients of each block
  std::vector<SPRealz> lowerRealz;   // [T] stochastic lower bounds of each stage
  std::vector<SPRealz> upperRealz;   // [T] stochastic upper bounds
  std::vector<SPRealz> costRealz;    // [T] stochastic objective coefficients
  std::vector<SPRealz> rhsRealz;     // [T] stochastic right-hand sides
  std::vector<SPRealz> rowParRealz;  // [T] instruction parameters in constraint rows
  std::vector<SPRealz> objParRealz;  // [T] instruction parameters in the objective
  std::vector<SPRealz> coefReset;    // [coefResetCount] every nonzero by block column
  std::vector<SPRealz> lowerReset, upperReset, costReset, rhsReset;  // [T] at model positions
  std::vector<SPRealz> rowParReset, objParReset;                     // [T] copies (instruction core)
  int coefResetCount = 0;            // lists of coefReset
  SPData *spData = nullptr;        // owning record
  ZQmodel *coreModel = nullptr;    // core copy in stage order, owned
  ZQmodel *scenarioModel = nullptr;  // last scenario model, owned
  int objSense = 1;                // objective sense of the core model
  double objConst = 0;             // objective constant of the core model
  std::vector<double> stageOutcomeProduct;  // [T] outcome products up to each stage
  std::vector<int> stageSampleSize;         // [T] sample size of each stage, -1 unset
  int blockCopyCount = 0;          // size of a block-column copy of the matrix
  std::unique_ptr<SPSpar> spar;    // stochastic-parameter record
  std::unique_ptr<SPSrow> srow;    // stochastic-row record
  std::vector<int> stageQTerms;    // [T] quadratic terms of each row stage

  SPCore();
  ~SPCore();
  SPCore(const SPCore &) = delete;
  SPCore &operator=(const SPCore &) = delete;
  bool instruction() const { return flags & SPC_INSTRUCTION; }
  bool permuted() const { return flags & SPC_PERMUTED; }
  // Index of the diagonal block of stage t and of block (t, s).
  static int block_of(int t, int s) { return t * (t + 1) / 2 + s; }
};

// ---------------------------------------------------------------------------
// Events.

// Discrete distribution of one element.
struct SPDiscreteDist {
  int pos = 0;                   // position within the block
  int block = 0;                 // block index
  signed char kind = 0;          // element kind
  std::vector<double> values;    // [n] outcome values
  std::vector<double> probs;     // [n] outcome probabilities
  int n = 0;                     // outcomes
  ZQsamp *samp = nullptr;        // sampler, owned (made by sampling)
  ~SPDiscreteDist();
};

// Parametric or user distribution of one element.
struct SPParamDist {
  int pos = 0;                   // position within the block
  int block = 0;                 // block index
  signed char kind = 0;          // element kind
  double params[3] = {0, 0, 0};  // distribution parameters
  int nParams = 0;               // 0 to 3; 0 for a user distribution
  int stv = SP_STV_NONE;         // stochastic parameter index (-99 instruction parameter)
  ZQsamp *samp = nullptr;        // sampler, owned
  ~SPParamDist();
};

// One realization of a block event.
struct SPBlockRealization {
  std::vector<int> block;            // [n] block index of each element
  std::vector<int> pos;              // [n] position within the block
  std::vector<signed char> kind;     // [n] element kind
  std::vector<double> values;        // [n] values
  int n = 0;                         // elements
};

// Joint discrete distribution of several elements.
struct SPBlockDist {
  int nReal = 0;                           // realizations
  std::vector<SPBlockRealization> reals;   // [nReal]
  std::vector<double> probs;               // [nReal] probabilities
  ZQsamp *samp = nullptr;                  // sampler, owned (made by sampling)
  ~SPBlockDist();
};

struct SPEvent {
  int kind = 0;                              // 702, 703, 712 or a distribution id
  int rule = 0;                              // modify rule
  int stage = 0;                             // stage of the element (blocks: as given)
  RG *rg = nullptr;                          // generator, not owned
  std::unique_ptr<SPParamDist> param;        // parametric and user kinds
  std::unique_ptr<SPBlockDist> blockDist;    // kind 703
  std::unique_ptr<SPDiscreteDist> discrete;  // kind 702
  int seq = 0;                               // position before the stage sort
};

// Node of the explicit scenario tree.
struct SPScenarioNode {
  double prob = 0;                         // sum of the scenarios through the node
  SPScenarioNode *parentNode = nullptr;    // null for the root
  int numChildren = 0;                     // children
  std::vector<std::unique_ptr<SPScenarioNode>> children;  // in attachment order
  std::vector<int> block;                  // block index of each element
  std::vector<int> pos;                    // position within the block
  std::vector<signed char> kind;           // element kind
  std::vector<double> values;              // values
  int n = 0, cap = 0;                      // elements, capacity
};

// Elements of the scenario being added, waiting by stage.
struct SPStagingList {
  std::vector<int> block, pos;
  std::vector<signed char> kind;
  std::vector<double> values;
  int n = 0, cap = 0;
};

struct SPScenarioTree {
  int rule = 0;                              // rule given with the first scenario
  std::vector<SPStagingList> staging;        // [T] elements of the scenario being added
  int rootStage = 0;                         // branching stage of the first scenario
  std::vector<int> stageNodeCount;           // [T] nodes of each stage once numbered
  std::vector<std::vector<SPScenarioNode *>> stageNodes;  // [T] nodes of each stage in order
  std::vector<SPScenarioNode *> scenLeaf;    // [numScenarios] last-stage node of each
  std::vector<std::unique_ptr<SPScenarioNode>> roots;  // the root (stage-0) nodes, owned
};

// Event list and scenario tree; the event-tree members follow them.
struct SPEventTree {
  int numEvents = 0;                   // events in the list
  std::vector<SPEvent> events;         // [capacity] (entries beyond numEvents are spare)
  int capacity = 0;                    // list capacity
  int numDiscrete = 0;                 // independent discrete events
  int numBlocks = 0;                   // block events
  int numParam = 0;                    // parametric and user events
  std::vector<int> stageParamCount;    // [T] parametric events per stage
  int numScenarios = 0;                // explicit scenarios
  std::unique_ptr<SPScenarioTree> scenarios;  // created by the first scenario
  int scenLeafCap = 0;                 // capacity of scenLeaf
  SPData *spData = nullptr;            // owning record
  // the tree, counted by the initialisation and laid out by the build
  std::vector<int> stageParCount;      // [T] stochastic parameters of each stage
  std::vector<double> stageStartD;     // [T + 1] node counts, then stage starts, as doubles
  std::vector<int> stageStart;         // [T + 1] first node of each stage; [T] the total
  std::vector<int> stageEventNodes;    // [T + 1] nodes the events alone make per stage
  std::vector<int> parent;             // [total + 1] parent node, -1 at stage 0, -99 last
  std::vector<int> childStart;         // [total + 1] first child of each node
  std::vector<int> nodeMark;           // [total] -1 after the build
  std::vector<std::vector<int>> siblingScen;     // [T][scenarios] next scenario through the node
  std::vector<std::vector<int>> siblingScenInv;  // [T][scenarios] inverse of siblingScen
  double scenProbTotal = 0;            // sum of the explicit scenario probabilities added
  std::vector<int> pathBuf;            // [T] node path of the last scenario asked, leaf first
  int pathLen = 0;                     // nodes in pathBuf
  int pathScen = -1;                   // scenario whose path pathBuf holds
  std::vector<int> outcomeWork;        // [events + 1] outcome of each event of a node
  std::vector<int> aggScheme;          // stage aggregation map of the decomposition
  int aggSchemeLen = 0;                // its length
  std::vector<int> lastStageMark;      // [T] 1 for the last stage
  ZQmodel *deteqImplicit = nullptr;    // node-wise equivalent, owned
  ZQmodel *deteqExplicit = nullptr;    // scenario-wise equivalent, owned
  ZQmodel *deteqChance = nullptr;      // chance-constrained equivalent, owned
  ZQmodel *ccpDirect = nullptr;        // projected direct model of the chance-constrained GA, owned
  ZQmodel *rccpModel = nullptr;        // solved robust chance-constrained model, owned
  std::vector<double> scenProb;        // [scenarios] probability of each scenario, -1 unknown
  SPEventTree() = default;
  ~SPEventTree();
  SPEventTree(const SPEventTree &) = delete;
  SPEventTree &operator=(const SPEventTree &) = delete;
};

// A parametric event held apart before it is added (the stoc-file reader
// collects them so).
struct SPParamBuffer {
  int rule = 0, type = 0, row = 0, col = 0, stv = 0;  // as the adder takes them
  double params[3] = {0, 0, 0};                        // distribution parameters
  int nParams = 0;                                     // 0 to 3
};

// A block event in row and column form, filled realization by realization.
struct SPBlockBufferRealization {
  std::vector<int> rows, cols;   // element addresses (an instruction core: parameter, -8)
  std::vector<double> values;    // element values
  int n = 0, cap = 0;            // elements, capacity
};
struct SPBlockBuffer {
  int rule = 0;                  // modify rule
  int kind = 703;                // always a block
  int stage = 0;                 // stage of the block (-99 marks the reader's own use)
  int nReal = 0;                 // realizations
  std::vector<SPBlockBufferRealization> reals;  // [nReal]
  std::vector<double> probs;     // [nReal]
};

// ---------------------------------------------------------------------------
// Chance-constraint sets.
struct SPChanceSet {
  int sense = 'G';                 // 'G' (71) or 'L' (76)
  double weight = 0;               // objective weight
  double prob = 0;                 // probability level
  int index = 0;                   // set index
  int nRows = 0;                   // rows
  std::vector<int> rows;           // [nRows] core rows
  std::vector<int> allPos;         // [nRows] positions among all chance rows
  std::vector<int> setPos;         // [nRows] positions within the set
  int deteqCol = -99;              // the set's column in the chance-constrained equivalent
  int deteqRow = 0;                // the set's row in it
  std::shared_ptr<tavl> realTree;  // realizations of the set's random data (SparList items)
  std::vector<int> scenReal;       // [scenarios] realization (tree order) of each scenario
  std::vector<int> realCol;        // [realizations] indicator column of each realization
  std::vector<int> realStart;      // [realizations] first row of each realization (0: core rows)
  std::vector<double> realProb;    // [realizations] probability of each realization
  int eqBefore = 0;                // equality rows of the sets before this one
};

// One realization of a set's random data: the values of the set's
// stochastic parameters in one scenario, the first row (matrix form) or the
// indicator column (instruction-list form), and its probability.
struct SparList {
  double *values;
  int count;
  int capacity;
  int start;
  double prob;
};

struct SPChanceSets {
  int numSets = 0;                  // sets
  std::vector<SPChanceSet> sets;    // [capacity]
  int capacity = 0;                 // room of the set array
  std::vector<int> rowSet;          // [rows] owning set of each row, -99 free
  int numChanceRows = 0;            // rows over all sets
  int numWeighted = 0;              // sets with a non-zero weight
  std::vector<double> ccSlacks;     // MIP slacks of the chance-constrained equivalent, once read
  // bookkeeping of the chance-constrained equivalent, indexed by its rows or columns
  std::vector<int> rowKind;         // 1 every row but the probability rows, 0 those
  std::vector<int> colKind;         // 1 the core columns, 0 the added ones
  std::vector<int> rowScen;         // scenario of each chance row, -1 others
  std::vector<int> rowOfSet;        // set of each chance row, -1 others
  std::vector<int> startRow;        // [(sets + 1) * (scenarios + 1)] first row of set j in s
  bool built = false;               // the start-row table exists
  SparList key{};                   // scratch key of one build
  std::vector<double> keyStore;     // room of the scratch key
};
// Releases the bookkeeping and realizations of the chance-constrained
// equivalent, so that it can be built again.
void sp_release_chance_bookkeeping(SPChanceSets &cs);

// Names of one kind (parameters, scenarios, chance sets).
struct SPNameList {
  char **names = nullptr;    // name pointers of the lookup table (its own store)
  std::vector<char> text;    // names one after another, each ended by a zero byte
  std::vector<int> offsets;  // start of name i in text
  HashTable table{};         // name -> index, built on the first lookup
  char *tableText = nullptr;  // the lookup table's own text store
  int built = 0;             // 1 once the table is built
  SPNameList() = default;
  ~SPNameList();
  SPNameList(const SPNameList &) = delete;
  SPNameList &operator=(const SPNameList &) = delete;
  int count() const { return static_cast<int>(offsets.size()); }
  const char *name(int i) const { return text.data() + offsets[static_cast<size_t>(i)]; }
};
// Drops a name list's lookup table (freeing it when built) and clears the flag.
void sp_names_reset_table(SPNameList &list);
// Index of `name` in the list through its table (built on first use from
// `expected` names): 0 and the index, 2012 absent, 2001, 2024 too long.
int sp_names_lookup(SPNameList &list, int expected, const char *name, int *index);

// Target correlation of the stochastic parameters, as triplets of
// parameter indices (first, second) and values.
struct SPCorrMatrix {
  int capacity = 0;              // room of the triplet arrays
  int dim = 0;                   // parameters the matrix covers
  int nnz = 0;                   // triplets recorded
  std::vector<int> first;        // [capacity] first index
  std::vector<int> second;       // [capacity] second index
  std::vector<double> values;    // [capacity] value
};

// ---------------------------------------------------------------------------
// Results of the stochastic solvers and counts of the stochastic elements,
// at their start values. The solvers write it; the information items read it.
struct SPInfo {
  double evObj = 1e30;            // expected objective of the stochastic solution
  double bestBound = 0;        // best bound found by the method
  double bestObj = 0;          // best objective found by the method
  double evpi = 0;             // expected value of perfect information
  double evmu = 1e30;             // expected value of modelling uncertainty
  double wsObj = 1e30;            // expected objective of the wait-and-see models
  double wsMinObj = 1e30;         // smallest wait-and-see objective
  double wsMaxObj = -1e30;         // largest wait-and-see objective
  double avgObj = 1e30;           // expected objective of the average model's solution
  double benchObj = 1e30;         // objective of the benchmark scenario
  double pInfeas = 0;          // primal infeasibility
  double dInfeas = 0;          // dual infeasibility
  double totalTime = 0;        // seconds of the last stochastic solve
  double solveTime = 0;        // seconds of the chosen method's own solve
  double deteqTime = 0;        // seconds building the last equivalent
  double spare1 = 0, spare2 = 0;  // never written
  double iterLowerBound = 0, iterUpperBound = 0;  // bounds of the decomposition iterations
  double sbdBestBound = 0, sbdBestObj = 0;        // bounds of the SBD solver
  lt_time startStamp{};        // start of the stochastic solve
  lt_time deteqStamp{};        // start of an equivalent's build
  double methodStartCpu = 0, solveStartCpu = 0, lastCpu = 0;  // processor-time marks
  int status = 12;              // status of the last stochastic solve
  int modelClass = 0;          // class of the core model
  int errorCode = 0;           // error of the last stochastic solve
  int simIter = 0, barIter = 0, nlpIter = 0;  // iterations over all sub-models
  int lpCount = 0;             // linear sub-models solved
  int mipCount = 0;            // mixed-integer sub-models solved
  int mipLpCount = 0;          // relaxations inside them
  int nbdNodeCount = 0;        // nodes of the nested Benders tree
  int nodeModelCount = 0;      // node models made
  int numLowerPars = 0, numUpperPars = 0, numRhsPars = 0, numCostPars = 0;  // per kind
  int numCoefPars = 0, numObjInstrPars = 0, numRowInstrPars = 0;            // per kind
  int numStocPars = 0;         // the seven counts summed
  int wsFailScenario = -5;      // first failing wait-and-see scenario
  int numTreeScenarios = 0;    // scenarios of the built tree
  int solveSense = 0;          // objective sense taken with the core
  int quickBackActive = 0;     // 1 while a progress request is forwarded
  int wsStatusCount[50] = {};  // wait-and-see models ending with each status
  int numThreads = 0;          // threads of the stochastic solve
  int bucketSize = 0;          // bucket size of the stochastic solve
};
constexpr int SP_STATUS_UNKNOWN = 12;  // status of stochastic data never solved

// The differences between the values a scenario model holds and those of
// another scenario, recorded node by node and written into the model
// (scenario_diff.cpp). Indices are core positions in stage order.
struct ScenarioDiff {
  SVector *objDiff = nullptr;         // [numCostPars] objective coefficients to set
  SVector *rhsDiff = nullptr;         // [numRhsPars] right-hand sides to set
  SVector *lowerDiff = nullptr;       // [numLowerPars] lower bounds to set
  SVector *upperDiff = nullptr;       // [numUpperPars] upper bounds to set
  std::vector<SVector *> columnDiff;  // [numCols] (matrix core) coefficients to set per column, owned
  std::vector<int> stageNode;         // [T] node whose values the model holds per stage, -1 defaults
  std::vector<int> stageReset;        // [T] 1 when the stage is reset before the differences apply
  ScenarioDiff() = default;
  ~ScenarioDiff();
  ScenarioDiff(const ScenarioDiff &) = delete;
  ScenarioDiff &operator=(const ScenarioDiff &) = delete;
};

// One scenario's wait-and-see result.
struct WSStat {
  double obj = 0;      // objective of the scenario model
  int status = 0;      // its status
  int scenario = 0;    // scenario index
  double prob = 0;     // scenario probability
};

struct ALDData;
struct NBD;
struct SBD;

typedef int (*SPLogFunc)(SPData *data, const char *text, void *user);

struct SPData {
  int flags = 0;                       // SP_FLAG_* bits
  void *linearSpLists = nullptr;       // lists of the linear-SP build, not owned
  FILE *linearSpDump = nullptr;        // trace file of the linear-form writers, null none; not owned
  int linearSpParam = -1;              // stochastic parameter whose coefficients are traced
  ZQmodel *exprModel = nullptr;        // expression model of the linear form (one row per coefficient), owned
  ZQmodel *model = nullptr;            // owning model, not owned
  SPCore core;                         // stage structure and stage blocks
  SPEventTree stoc;                    // event list and scenario tree
  SPChanceSets chance;                 // chance-constraint sets
  ScenarioDiff diff;                   // differences of the scenario models
  SPData *sampledFrom = nullptr;       // record this one samples, not owned
  SPData *sampled = nullptr;           // sampled record, owned
  int sampleNumber = 0;                // 0 own data, 1 sampled, 2 linear-SP copy
  // ald, nbd, sbd: work data of the decomposition solvers
  char fileNames[6][255] = {};         // [SP_FILE_*] last directory, then file name, of each file
  char coreDir[264] = {};              // whole directory of the core file last read ("." none)
  char msgBuffer[255] = {};            // log line being formatted
  std::vector<char> timeName;          // problem name of the time file
  std::vector<char> stocName;          // problem name of the stoc file
  SPNameList parNames;                 // names of the stochastic parameters
  SPNameList scenNames;                // names of the explicit scenarios
  SPNameList chanceNames;              // names of the chance sets (table never built)
  // work arrays and solution arrays of the solvers
  std::vector<double> scratch;         // reusable work vector, never shrunk
  int scratchCap = 0;                  // its capacity
  std::vector<double> wsPrimal;        // wait-and-see primal values, scenario s at s * numCols
  int wsPrimalCap = 0;
  std::vector<double> nodePrimal;      // node primal values at their column offsets, then slacks
  int nodePrimalCap = 0;
  double *nodeSlacks = nullptr;        // slacks inside nodePrimal, null none
  std::vector<double> nodeDual;        // node duals at their row offsets, then reduced costs
  int nodeDualCap = 0;
  double *nodeReducedCosts = nullptr;  // reduced costs inside nodeDual, null none
  std::vector<double> deteqSlacks;     // slacks of a whole equivalent at its MIP point
  std::vector<double> deteqSlacksAt;   // the MIP point they were computed at
  SPInfo info;                         // results and counts
  std::vector<double> threadLoad;      // [numThreads] work of each thread of the last solve
  SPPam *spPam = nullptr;              // this record's settings block, owned
  SPLogFunc logFunc = nullptr;         // log function (ZQV_LogSP)
  void *logUserData = nullptr;         // model's log user data at creation
  RG *rg = nullptr;                    // random generator, owned
  std::unique_ptr<SPCorrMatrix> corrMatrix;  // target correlation, null until loaded
  int deteqRows = 0;                   // rows of the implicit equivalent built so far
  char blockName[256] = {};            // block the stoc-file reader is collecting
  // method data of the stochastic solve
  ZQmodel *benchModel = nullptr;       // benchmark model, then the shared scenario workspace, owned
  std::vector<double> benchSolution;   // [numCols] primal point of the benchmark model
  std::vector<WSStat> wsStats;         // [wsStatsCount] wait-and-see result of each scenario
  int wsStatsCount = 0;                // records in wsStats
  std::vector<int> wsBases;            // scenario column statuses (s * n), then row statuses (C + s * m)
  int wsBasesSize = 0;                 // entries of wsBases
  std::vector<int> deteqBasis;         // equivalent column then row statuses, -99 unset
  std::vector<int> workInt;            // shared work arrays of the equivalent blocks, only grown
  std::vector<double> workDbl;
  std::vector<char> workChar;
  std::vector<int> nacInt;             // work area of the non-anticipativity rows
  std::vector<char> nacChar;
  ALDData *aldData = nullptr;          // augmented Lagrangian record, owned
  NBD *nbd = nullptr;                  // nested Benders record, owned
  SBD *sbd = nullptr;                  // SBD record, owned

  SPData() { core.spData = this, stoc.spData = this; }
  ~SPData();
  SPData(const SPData &) = delete;
  SPData &operator=(const SPData &) = delete;
};

// ---------------------------------------------------------------------------
// Life cycle.
SPData *ZOV_createSPData(ZQmodel *model, int *error);
int ZOV_deleteSPData(SPData **data);
int ZQallocateSPData(ZQmodel *model);
int ZQfreeStocMemory(ZQmodel *model);
int ZQfreeStocHashMemory(ZQmodel *model);
void ZOV_freeStageHashMemory(SPData *data);
// The model's stage names (kept with the model, filled by the time-file
// reader): `sp_set_stage_names` replaces them (0, 2010, 2012 more names than
// stages, 2394 a name repeated or longer than 255 characters, 2001);
// `sp_free_stage_names` drops them.
int sp_set_stage_names(ZQmodel *model, int n, const char *const *names);
void sp_free_stage_names(ZQmodel *model);
// Fills a name list from n names: 0, 2394 a repeated or over-long name, 2001.
int sp_names_load(SPNameList &list, int n, const char *const *names);
// The record the getters answer from: the sampled one when it exists.
SPData *sp_reading_data(ZQmodel *model);

// Logging: a line of `level` goes out when the model has a log function, the
// record's print level is at least `level` and the record is not quiet.
int ZQV_LogSP(SPData *data, const char *text, void *user);
void sp_log(SPData *data, int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// A line to the model's stochastic log; non-zero when the model has none.
int zqi_sp_log_line(ZQmodel *model, const char *text);

// Stages.
int ZOV_setNumStages(SPCore *core, int n);
int ZOV_loadConstraintStages(SPCore *core, int nrows, const int *stages);
int ZOV_loadVariableStages(SPCore *core, int ncols, const int *stages);
int ZOV_getStageByRCIndex(const SPCore *core, int index, int kind);
int ZOV_getStageBySpar(const SPCore *core, int k, int *stage);
int ZOV_getStageByIstv(const SPCore *core, int k, int *stage);
constexpr int SP_STAGE_OF_ROW = 3, SP_STAGE_OF_COL = 4;
int ZQI_getVariableNamej(ZQmodel *model, int j, char *name);
int ZQI_getConstraintNamei(ZQmodel *model, int i, char *name);

// Core split.
int ZOV_buildCoreMtrx(SPCore *core, ZQmodel *model);
int ZOV_buildStageBeg(SPCore *core, int rebuild);
int ZOV_getConeStages(SPCore *core, int *coneStage);
int ZOV_getQCStages(SPCore *core);
void ZOV_invperm(const int *perm, int *inv, int n);
int ZOV_buildCoreInst(SPCore *core, ZQmodel *model);
// After a split: the set-aside core model goes when the core was built,
// else the split's own model goes and the set-aside one comes back.
void sp_settle_core_model(SPCore &core, ZQmodel *set_aside);
int ZOV_extendNumval(SPCore *core, double x);
int ZOV_getCopyStvs(std::unique_ptr<StoLPData> &copy, const StoLPData &stv);
// Points every occurrence of instruction parameter k at number x (which must
// be in the core's number list): 0, 2320 when it is not, 2317 bad k.
int ZOV_modifyCoreByIstv(SPCore *core, int k, double x);

// Element map.
int ZOV_getSparCorePos(SPCore *core, int stage, int row, int col, int *block, int *pos,
                       int *kind, double **ptr);
int ZOV_getOriginalIndex(const SPCore *core, int block, int pos, int kind, int occurrence,
                         int *row, int *col);
int ZOV_getLPmapIndex(const SPCore *core, int row, int col, int *param, int *elem,
                      int translate);
int ZOV_getCoreValueByIstv(const SPCore *core, int k, double *value);
// The map of instruction parameters onto matrix elements (linear cores):
// 0, 2339 an objective element of another stage than its parameter's, 2391
// two parameters on one element, 2001; `mapFailed` set when a parameter
// moves the objective constant or an expression cannot be read.
int ZOV_buildLPmap(SPCore *core, ZQmodel *model);
void ZOV_deleteLPelem(SPSpar *spar);
// Writes the mapped elements' default values into the blocks and the core copy.
int sp_apply_map_defaults(SPCore *core);
// The LP map has lists and no transcribed event is being added.
inline bool sp_transcribes(const SPCore &c) {
  return c.spar && c.spar->numElemLists > 0 && !c.spar->transcribing;
}
// Carries an address as loaded into core numbering, or back.
void sp_to_core(const SPCore *core, int *row, int *col);
void sp_to_loaded(const SPCore *core, int *row, int *col);
// Core value of an element at a core position.
int sp_core_value(const SPCore *core, int block, int pos, int kind, double *value);

// Stochastic parameters of instruction-list models.
int ZOV_loadStocParData(StoLPData *stv, int T, const int *stages, const double *values);
// Per-stage counters of the event list, made once the core is built.
int sp_prepare_events(SPData *data);

// Modify rules.
int ZOV_toggleModifyRule(SPCore *core, SPEventTree *events, int mode);
int ZOV_toggleModifyRuleSc(SPCore *core, SPScenarioNode *node, int depth, int rule);
double sp_apply_rule(int rule, double core_value, double x);

// Events.
int ZOV_addDiscreteIndep(SPCore *core, SPEventTree *ev, int row, int col, int stv, int n,
                         const double *probs, const double *values, int rule);
int ZOV_addParamDistIndep(SPCore *core, SPEventTree *ev, int row, int col, int stv, int type,
                          int nparams, const double *params, int rule);
int ZOV_addUserDist(SPCore *core, SPEventTree *ev, int row, int col, int stv, ZQsampUserFunc func,
                    int nargs, ZQsamp **args, void *user, int rule);
int ZOV_addDiscreteBlocks(SPCore *core, SPEventTree *ev, int stage, int nreal,
                          const double *probs, const int *starts, const int *rows,
                          const int *cols, const int *stvs, const double *values, int rule);
int ZOV_addScenario(SPCore *core, SPEventTree *ev, int j, int parent, int stage, int nelems,
                    double prob, const int *rows, const int *cols, const int *stvs,
                    const double *values, int rule);
int ZOV_getScenario(const SPCore *core, const SPEventTree *ev, int j, int *parent, int *stage,
                    double *prob, int *nelems, int *rows, int *cols, int *stvs, double *values,
                    int *rule);
int ZOV_getDiscreteIndep(const SPCore *core, const SPEventTree *ev, int k, int *kind,
                         int *stage, int *row, int *col, int *stv, int *n, double *probs,
                         double *values, int *rule);
int ZOV_getParamDistIndep(const SPCore *core, const SPEventTree *ev, int k, int *kind,
                          int *stage, int *row, int *col, int *stv, int *nparams,
                          double *params, int *rule);
int ZOV_getDiscreteBlocks(const SPCore *core, const SPEventTree *ev, int k, int *kind,
                          int *stage, int *nreal, double *probs, int *rule);
int ZOV_getDiscreteBlockOutcomes(const SPCore *core, const SPEventTree *ev, int k, int real,
                                 int *n, int *rows, int *cols, int *stvs, double *values);
// Buffered events: 2309 without stochastic data, 2025 more than three
// parameters, 2001; loading a parametric buffer passes a row of an
// instruction parameter (column -8) as the parameter.
SPParamBuffer *ZOV_newParamData(SPData *data, int row, int col, int stv, const double *params,
                                int nparams, int type, int rule, int *error);
int ZOV_loadParamData(SPData *data, const SPParamBuffer *buf);
int ZOV_deleteParamData(SPParamBuffer **buf);
SPBlockBuffer *ZOV_newBlockData(SPData *data, int stage, int nreal, int rule, int *error);
// Appends `count` elements to realization `real` (values slope * value +
// base; a null slope array or a slope of 0 counts as 1, null bases as 0) and
// sets its probability: 0, 2010, 2012 a bad realization, 2001.
int ZOV_add2BlockData(SPData *data, SPBlockBuffer *buf, int real, const int *rows, const int *cols,
                      const double *values, double prob, const double *slopes, const double *bases,
                      int count);
// Appends every matrix element of each mapped parameter to realization `real`.
int ZOV_blockLPelem2BlockData(SPData *data, SPBlockBuffer *buf, int real, int nparams,
                              const int *params, const int *cols, double prob, const double *values);
int ZOV_deleteBlockData(SPBlockBuffer **buf);
// Order of events for the stage sort: stage, then position of addition.
int ZOV_compareEventStages(const SPEvent *a, const SPEvent *b);
// Adds a copy of `source` (an event of a record with the same core) to this
// record through the adder of its kind.
int ZOV_addEvent(SPCore *core, SPEventTree *ev, const SPEvent *source);

// Chance sets.
int ZOV_addChanceConstraints(SPData *data, int sense, int nrows, const int *rows, double prob,
                             double weight);
int ZOV_getChanceConstraint(const SPData *data, int index, int *sense, int *nrows, int *rows,
                            double *prob, double *weight);
