// The event tree of a stochastic model and what is collected for it: the
// stochastic elements of the core (parameter list, realization and reset
// lists, stochastic rows, per-kind counts), the numbering of the explicit
// scenario tree, the node counts, parents and child ranges of every node,
// and the navigation by node and scenario that every later layer (core
// instances, equivalents, solutions, information items, the sampler and the
// file readers and writers) numbers nodes and scenarios by.
#pragma once

#include "stoch/spdata.h"

// Collection of the stochastic elements (once per record, during the
// initialisation of the tree).
int ZOV_saveStocParMat(SPCore *core, SPEventTree *events, ScenarioDiff *diff);
int ZOV_saveStocParInstr(SPCore *core, SPEventTree *events, ScenarioDiff *diff);
int ZOV_saveAsSpar(SPCore *core, int pos, int code, int block, int stage, double value);
int ZOV_saveAsRealz(SPRealz *list, int pos, int code, int block, int stage, double value);
int ZOV_saveAsSrow(SPCore *core, SPSpar *spar, SPSrow *srow);
int ZOV_getStocParCounts(SPCore *core, SPEventTree *events, ScenarioDiff *diff);
// Start of block (t, s) in the block-column layout of the core's matrix.
int ZOV_getBlockColCnt(const SPCore *core, int t, int s);
// The code an instruction core gives stochastic elements (block index).
constexpr int SP_INSTR_BLOCK = -99;

// The event tree. `ZOV_initEventTree` counts (0, 2010, 2365 a second time,
// 2330 continuous parameters, 2374 a stage without stochastic elements, and
// the collectors' codes); `ZOV_buildEventTree` lays out parents, children,
// siblings and scenario probabilities (2330 with continuous parameters, 2360
// beyond `ZQ_IPARAM_STOC_MAX_NUMSCENS`).
int ZOV_initEventTree(SPData *data);
int ZOV_LoadEventTree(SPData *data);
int ZOV_initStoc(SPCore *core, SPEventTree *events);
int ZOV_buildEventTree(SPData *data);
int ZOV_getStageByNode(const SPCore *core, const SPEventTree *events, int node, int *stage);
int ZOV_getProbabilityByNode(const SPCore *core, SPEventTree *events, int node, double *prob);
// Outcome of each event of stages up to the node's stage (events in sorted
// order) and, with explicit scenarios, the scenario-tree node of that stage:
// 0, 2015 a node beyond the tree, 2012 a negative node.
int sp_decompose_node(const SPCore *core, SPEventTree *events, int node, int *stage, int *count,
                      int *scen_node);

// Number of scenarios and of nodes of the tree (counts saturate at the
// largest int); false before the tree is counted.
bool sp_tree_counted(const SPData *data);
int sp_num_scenarios(const SPData *data);
double sp_num_scenarios_d(const SPData *data);
int sp_stage_nodes(const SPData *data, int stage);
double sp_stage_nodes_d(const SPData *data, int stage);

// The explicit scenario tree and scenario navigation.
int ZOV_buildScenarioTree(SPCore *core, SPEventTree *events);
int ZOV_getNodeListByScenario(const SPCore *core, SPEventTree *events, int scenario, int *nodes,
                              int *length);
int ZOV_getProbabilityByScenario(const SPCore *core, SPEventTree *events, int scenario,
                                 double *prob);
int ZOV_getSiblingScenario(SPData *data, int scenario, int stage, int *sibling);
int ZOV_getParentScenario(SPData *data, int scenario, int *parent, int *stage);
