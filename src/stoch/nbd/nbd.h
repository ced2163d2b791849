// Nested Benders decomposition over the event tree (method 1 of the
// stochastic solve). Consecutive stages form levels; every event-tree node
// at the first stage of a level owns one node program covering it and its
// descendants over the level's stages. Children are grouped into buckets,
// each bucket bounded from below by one recourse column of the parent that
// optimality cuts shape. The records live here; the files of this folder
// build the tree (nbd_tree.cpp), the node programs (nbd_node_programs.cpp),
// solve one program (nbd_node_solve.cpp), make cuts and right-hand sides
// (nbd_cuts.cpp), run a pass (nbd_serial_pass.cpp, nbd_parallel_pass.cpp)
// and drive the method (nbd_driver.cpp).
#pragma once

#include <vector>

#include "stoch/spdata.h"

// Node flags.
constexpr int NBD_BASIS = 0x1;        // a basis is saved
constexpr int NBD_HAS_NEXT = 0x4;     // the level has a next level
constexpr int NBD_PARKED = 0x8;       // cuts wait in parkedCuts
constexpr int NBD_OPEN_BUCKET = 0x10;  // a bucket has no optimality cut yet
constexpr int NBD_SETTLED = 0x80;     // the last pass left the primal in place (level: shared)
constexpr int NBD_CURRENT = 0x200;    // objValue, primal and dual belong to the present data
constexpr int NBD_FEAS_FORM = 0x400;  // the program must be in feasibility form
constexpr int NBD_PARK_ALWAYS = 0x800;  // parks its cuts after every use
constexpr int NBD_UPPER_DONE = 0x1000;  // upper is complete
constexpr int NBD_PRIMAL_OK = 0x4000;
constexpr int NBD_DUAL_OK = 0x8000;
constexpr int NBD_SMALL_STEP = 0x10000;

// Program flags.
constexpr int NM_FEAS = 0x1;     // in feasibility form
constexpr int NM_LATER = 0x4;    // stages follow its last stage
constexpr int NM_BUILT = 0x8;
constexpr int NM_UNUSABLE = 0x10;
constexpr int NM_SHARED = 0x80;

struct NodeModel {
  int owner = -1;                 // event-tree node whose data the program holds
  int flags = 0;
  int nSub = 0;                   // covered event-tree nodes
  std::vector<int> colStart, rowStart;  // [nSub + 1] first column and row of each covered node
  ZQmodel *zqmodel = nullptr;     // the program, built lazily
  std::vector<double> savedObj;   // costs kept while in feasibility form
  int nCore() const { return colStart.empty() ? 0 : colStart.back(); }
  int mCore() const { return rowStart.empty() ? 0 : rowStart.back(); }
};

struct ParkedCuts {
  std::vector<int> rowStart, colIndex;
  std::vector<double> coef, rhs;
};

struct NBDNode {
  int node = 0, nStages = 1, level = 0;
  double prob = 1;
  int nBuckets = 0;
  std::vector<int> bucketStart;   // [nBuckets + 1]
  int flags = 0;
  int nCutRows = 0;
  ParkedCuts *parkedCuts = nullptr;
  NodeModel *model = nullptr;
  NBDNode *next = nullptr, *parent = nullptr;
  std::vector<NBDNode *> children;
  std::vector<int> bucketHasCut;
  std::vector<int> colBasis, rowBasis;
  double objValue = 0, upper = 1e30, lower = -1e30;
  std::vector<double> primal, dual;
  int nSolves = 0;
  int printLevel = 2;
  std::vector<int> covered;       // covered event-tree nodes in local order
};

struct NBDCut {
  std::vector<double> coef;       // one entry per core column of the parent program
  double rhs = 0;
  int bucket = -1;
  int owner = 0;                  // sort key of the parallel pass
};

struct NBDTree {
  int nLevels = 0;
  std::vector<int> levelFlags, bucketSize, levelStart, maxChildren, minChildren;
  std::vector<double> bucketRatio;
  std::vector<NBDNode *> levelHead;
  int nOptCuts = 0, nFeasCuts = 0, nPasses = 0, nLogLines = 0, stalled = 1;
  double relOptTol = 1e-7, absOptTol = 1e-7, absGap = 0, relGap = 0;
  std::vector<double> threadWork;  // [threads + 1] processor seconds spent on nodes by each thread
  // Parallel pass: the cut buffer (slots reused from pass to pass, nCuts
  // in use) and the level-1 nodes in chain order.
  std::vector<NBDCut> cuts;
  size_t nCuts = 0;
  std::vector<NBDNode *> firstLevelNodes;
  std::vector<int> localIndex;    // [event-tree nodes] local index inside the covering program
  std::vector<NBDNode *> coverOf;  // [event-tree nodes] the NBD node whose program covers it
  std::vector<NodeModel *> models;  // every program, owned
  NBDNode *root = nullptr;
  int hostClass = 10;             // model class of the host model
  double feasTol = 1e-7;          // objective of a feasibility form counted as feasible
};

struct NBD {
  NBDTree *tree = nullptr;
};

// Tree (nbd_tree.cpp).
NBDTree *ZOV_newNBDTree(SPData *d, int *error);
void ZOV_deleteNBD(NBD **nbd);
int ZOV_getNBDNodeModelSize(NBDNode *node, int *rows, int *cols);
// The parallel pass applies: more than one thread and exactly two levels
// (deeper trees take the serial walk, which reaches every level).
bool nbd_parallel_tree(const NBDTree *t, int threads);
// Contiguous block [lo, hi) of n items that worker k of `threads` owns (the
// first n % threads workers take one item more).
void nbd_thread_block(int n, int threads, int k, int *lo, int *hi);
// Node programs (nbd_node_programs.cpp).
int ZOV_LoadNodeModel(SPData *d, NBDNode *node);
int ZOV_modifyNodeModel(SPData *d, NBDNode *node);
int ZOV_moveCutsPool2Model(NBDNode *node);
int fn_compare_cut_owner(const NBDCut *a, const NBDCut *b);
// Node program solve (nbd_node_solve.cpp): status 0 solved, 3 infeasible,
// 6 unbounded, 12 no usable status.
int ZOV_solveNBDNodeModel(SPData *d, NBDNode *node, int *status);
int ZOV_castNodeFsbForm(NBDNode *node);
int ZOV_leaveNodeFsbForm(NBDNode *node);
// Cuts and right-hand sides (nbd_cuts.cpp).
int ZOV_getNewCut(SPData *d, NBDNode *child, NBDCut *cut);
void ZOV_calcCutCoeff(const SPCore *core, const double *dual, int rowStage, int colStage, double *coef, double w);
int ZOV_addNBDNodeDenseCut(SPData *d, NBDNode *node, NBDCut *cut, int bucket);
int ZOV_moveCutsModel2Pool(NBDNode *node);
int ZOV_updateNBDNodeRHS(SPData *d, NBDNode *node);
// Passes (nbd_serial_pass.cpp, nbd_parallel_pass.cpp).
int ZOV_setupNodeModel(SPData *d, NBDNode *node);
int ZOV_nodeSolveSequence(SPData *d, NBDNode *node, int *status);
int ZOV_bringBack(SPData *d, NBDNode *node);
NBDNode *ZOV_solveNBDNode(SPData *d, NBDTree *tree, NBDNode *first, int level, int *error);
NBDNode *ZOV_solveNBDNodeMT(SPData *d, NBDTree *tree, int *error);
// Driver (nbd_driver.cpp).
int ZOV_solveNBDTree(SPData *d, int *status);
