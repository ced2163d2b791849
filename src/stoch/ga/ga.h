// The genetic-algorithm engine: an instance owns a population of candidate
// points of a model (or of a caller's own problem), the operators that make
// new candidates, the elitist non-dominated sort with crowding distance
// that picks the next parents, and the worker models and generators that
// let a population step run on several threads. Parameters of the engine
// live in the instance while it exists: the owner's parameter items are
// bound to the instance's fields, so setting a GA parameter on the owner
// changes the live instance, and releasing the instance hands the last
// values back to the items.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "env/env.h"
#include "foundation/random_generators.h"
#include "model/model.h"

struct GAInstance;

// Fills the objectives and constraint values (non-negative: the row holds)
// of one point: 0, a negative value stops the run (2023), a positive value
// is returned as the error.
typedef int (*GAEvalFunc)(GAInstance *ga, const double *cont, double *ints, int **bits, double *objs,
                          double *cons, void *user);

struct GACounters {
  int simIter = 0, nlpIter = 0, barIter = 0;
  int intMutations = 0, contMutations = 0, intCrossovers = 0, contCrossovers = 0;
};

struct GAIndividual {
  int front = 0;
  double crowding = 0;
  double infeas = 0;              // never positive; 0 feasible
  std::vector<double> cont;       // [continuous] genes
  std::vector<std::vector<int>> bits;  // [integer][bits of the variable]
  std::vector<int *> bitPtr;      // [integer] pointers into bits (for the evaluators)
  std::vector<double> ints;       // [integer] decoded values
  std::vector<double> objs;       // [objectives] minimised values
  std::vector<double> cons;       // [constraints]
};

struct GAPopulation {
  std::vector<GAIndividual> ind;
  int generation = 0;
  double avgFit = 0, maxFit = 0, minFit = 0, stdFit = 0, diversity = 0;
  double worstObj = -1e30, bestObj = 1e30;
};

struct GAIndexNode {
  int index = -1;
  GAIndexNode *prev = nullptr, *next = nullptr;
};

struct GAInstance {
  PamItem *pams = nullptr;
  int npams = 0;
  double penLinear = 0, penQuad = 0, penSmooth = 0;
  // double parameters
  double inf = 1e15, tolZero = 1e-14, tolPfeas = 1e-7, infBnd = 1e8, blxa = 5, blxb = 5;
  double cxProb = 0.8, ixProb = 0.8, cmProb = 0.05, imProb = 0.1, xSpread = 10, mSpread = 20;
  double objStop = 1e30, migrateProb = 0;
  // integer parameters
  int printLevel = 1, fileOut = 0, objDir = -1, injectOpt = 0, numThreads = 1;
  int cxMethod = -1, ixMethod = -1, cmMethod = -1, imMethod = -1, popSize = 200, nGen = 500, sspace = 0;
  ZQ_MODEL_LOG_FUNC logFunc = nullptr;
  void *logData = nullptr;
  ZQmodel *logModel = nullptr;  // model passed to the log function when no model owns the instance
  GAPopulation *seed = nullptr, *current = nullptr, *child = nullptr, *mixed = nullptr;
  GACounters *counters = nullptr;
  int nCont = 0, nInt = 0, nObjs = 0, nCons = 0, nSeeds = 0;
  std::vector<int> bitCount;
  std::vector<double> contLb, contUb, intLb, intUb;
  std::vector<int> contCol, intCol, colIndex;
  int totalBits = 0;
  bool loaded = false;
  RG *rg = nullptr;             // main generator (the first per-thread one for a model owner)
  std::vector<RG *> threadRg;   // [threads] model owners only
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  ZQmodel *contPart = nullptr, *intPart = nullptr;
  GAEvalFunc eval = nullptr;
  void *evalUser = nullptr;
  int seedParam = 1031;
  std::vector<double> pointBuf, rowBuf;
  std::vector<char> rowTypes, colTypes;
  std::vector<int> contFlags, intFlags;
  char name[255] = {};
  char report[256] = {};
  FILE *streams[5] = {};
  std::vector<double> busy;     // [threads + 1]
  std::vector<ZQmodel *> workers;  // [threads], 0 the owner
  std::vector<int> perm1, perm2;
  std::vector<int> modelCont, modelInt;  // columns of the split loaders
};

constexpr int GA_FIXED = 1, GA_LB_FINITE = 2, GA_UB_FINITE = 4;

// Instance (ga_instance.cpp).
GAInstance *XSPGA_NewEnv(ZQenv *env, const char *name);
GAInstance *XSPGA_NewModel(ZQmodel *model, int sspace, const char *name, int *error);
int XSPGA_SetEvalFunc(GAInstance *ga, GAEvalFunc f, void *user);
int XSPGA_LoadDataInternal(GAInstance *ga, int nobjs, int sense, int m, int n, const char *coltypes,
                           const char *rowtypes, const double *lb, const double *ub);
int XSPGA_SetModel(GAInstance *ga, ZQmodel *model);
int XSPGA_SetModelProjInt(GAInstance *ga, ZQmodel *model);
int XSPGA_SetModelLagr(GAInstance *ga, ZQmodel *model);
int XSPGA_CheckSizes(GAInstance *ga, int nobjs, int ncons, int ncont, int nint, const int *bits);
int XSPGA_DecodeBinaryGenes(GAInstance *ga, int **bits, double *values);
int XSPGA_DecodeIndiv(GAInstance *ga, GAIndividual *x);
int XSPGA_EvalIndiv(GAInstance *ga, GAPopulation *pop, GAIndividual *x, bool locked = false);
int XSPGA_CloneIndiv(GAInstance *ga, const GAIndividual *from, GAIndividual *to);
double XSPGA_ObjVal(const GAInstance *ga, const GAIndividual *x, int k);
double XSPGA_SumInf(const GAInstance *ga, const GAIndividual *x);
int XSPGA_Free(GAInstance **ga);
// The generator of the calling thread (the main one outside parallel steps).
RG *ga_thread_rg(GAInstance *ga);
int ga_thread(void);

// Operators (ga_operators.cpp).
int XSPGA_InitPopul(GAInstance *ga, GAPopulation *pop);
int XSPGA_InitIndivRandom(GAInstance *ga, RG *rg, GAIndividual *x);
int XSPGA_InitIndiv(GAInstance *ga, GAPopulation *pop, GAIndividual *x, const double *cont, int **bits);
int XSPGA_InitIndivOpt(GAInstance *ga, GAPopulation *pop, GAIndividual *x, int **bits);
int XSPGA_DoCrossOver(GAInstance *ga, RG *rg, const GAIndividual *p1, const GAIndividual *p2, GAIndividual *c1,
                      GAIndividual *c2);
int XSPGA_MutateIndiv(GAInstance *ga, RG *rg, GAIndividual *x);

// Loop, ranking and selection (ga_loop.cpp).
int XSPGA_SolveLoop(GAInstance *ga);
int XSPGA_GetDominator(GAInstance *ga, const GAIndividual *a, const GAIndividual *b, int *result);
const GAIndividual *XSPGA_DoTournament(GAInstance *ga, RG *rg, const GAIndividual *a, const GAIndividual *b,
                                       int *error);
int XSPGA_CalcRankCRWD(GAInstance *ga, GAPopulation *pop);
int XSPGA_EvolvePopul(GAInstance *ga, GAPopulation *mixed, GAPopulation *cur);
int XSPGA_Select_st(GAInstance *ga, GAPopulation *parents, GAPopulation *children);
int XSPGA_MixPopul_st(GAInstance *ga, GAPopulation *cur, GAPopulation *children, GAPopulation *mixed);
int XSPGA_CalcStats(GAInstance *ga, GAPopulation *pop);
void ga_shuffle_permutations(GAInstance *ga);
int ga_select_block(GAInstance *ga, RG *rg, GAPopulation *parents, GAPopulation *children, int j);

// Population steps, serial or parallel (ga_parallel.cpp).
int XSPGA_EvalPopul(GAInstance *ga, GAPopulation *pop);
int XSPGA_DecodePopul(GAInstance *ga, GAPopulation *pop);
int XSPGA_MutatePopul(GAInstance *ga, GAPopulation *pop);
int XSPGA_MixPopul(GAInstance *ga, GAPopulation *cur, GAPopulation *children, GAPopulation *mixed);
int XSPGA_Select(GAInstance *ga, GAPopulation *parents, GAPopulation *children);

// Evaluators (ga_eval.cpp).
int GAeval_StdModel(GAInstance *ga, const double *cont, double *ints, int **bits, double *objs, double *cons,
                    void *user);
int GAeval_ProjIntModel(GAInstance *ga, const double *cont, double *ints, int **bits, double *objs,
                        double *cons, void *user);
int GAeval_LagrModel(GAInstance *ga, const double *cont, double *ints, int **bits, double *objs,
                     double *cons, void *user);
int calc_pox(ZQmodel *model, int m, int n, const char *types, const double *x, double *g, double r,
             const double *lb, const double *ub, double *s, double *e);

// Reports, entry and solutions (ga_report.cpp).
int XSPGA_Log(GAInstance *ga, int flag, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void XSPGA_PrintProgress(GAInstance *ga, GAPopulation *pop);
int XSPGA_PrintStat(GAInstance *ga);
int XSPGA_PrintPopulFeas(GAInstance *ga, GAPopulation *pop, FILE *stream);
int XSPGA_SolveModel(ZQmodel *model, ZQmodel *second, int *status);
int XSPGA_LoadPopSolution(GAInstance *ga, GAPopulation *pop, int index);
int XSPGA_PopFeasCnt(const GAInstance *ga, const GAPopulation *pop);
int XSPGA_GetIndivSolution(GAInstance *ga, GAIndividual *x, double *point, double *rows);
int ga_load_solution(ZQmodel *model, int k);
