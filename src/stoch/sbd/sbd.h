// The SBD method: two-level Benders decomposition over stochastic data
// whose stages are independent blocks. Stage 0 is the master block; every
// later stage is a slave whose rows touch only its own columns and those of
// stage 0. The master carries one recourse estimate per slave; each pass
// solves the master, evaluates every slave at the master's point and adds
// the slaves' optimality or feasibility cuts. Node programs are built in
// sbd_node_models.cpp, solved in sbd_node_solve.cpp, the slave phase is in
// sbd_slaves.cpp and the loop in sbd_master.cpp.
#pragma once

#include <vector>

#include "stoch/spdata.h"

struct SBDNodeModel {
  int stage = 0;                  // block of the program
  ZQmodel *zqmodel = nullptr;     // owned
  int nCore = 0, mCore = 0;       // stage columns and rows
  int nTheta = 0;                 // recourse estimates (master only)
  bool feasForm = false;          // violation columns appended
  std::vector<double> savedObj;   // costs kept while in feasibility form
  std::vector<double> primal, dual;
  double objValue = 0;
  int status = 12;                // 0 optimal, 3 infeasible, 4 unbounded, 12 undetermined
};

struct SparseCutPool;

// A stack of candidate first-stage points (the k best solutions of a
// mixed-integer master), each with its solution status and objective.
struct SBDCand {
  SPData *sp = nullptr;
  std::vector<std::vector<double>> sols;  // [capacity] stage-0 values, each sized for the stage-0 columns
  std::vector<int> count;                 // [capacity] values held by each entry
  std::vector<int> status;                // [capacity] solution status of each entry
  std::vector<double> obj;                // [capacity] objective of each entry
  int top = -1;                           // last pushed entry, -1 empty
  int capacity = 0;
};

struct SBD {
  SBDNodeModel master;
  std::vector<SBDNodeModel> slaves;   // stage k at slaves[k - 1]
  std::vector<int> thetaActive;       // per slave: an optimality cut frees its estimate
  int nOptCuts = 0, nFeasCuts = 0, nPasses = 0;
  // Threads of the slave phase (the host's SBD thread count, at least 1),
  // one right-hand-side slice of rhsSlice doubles per thread, and the busy
  // seconds of each thread (one entry more).
  int nThreads = 1;
  size_t rhsSlice = 1;
  std::vector<double> threadRhs, totalTime;
  std::vector<int> rowList;           // 0, 1, 2, ... over the largest slave
  SparseCutPool *cutPool = nullptr;   // cuts of the pass, waiting for the master; owned
  SparseCutPool *objCutPool = nullptr;  // the objective cut, when it has a right-hand side; owned
  int objCutRow = -99;                // its master row once added, -99 before
  SBDCand *cands = nullptr;           // candidates of the master, owned (candidate mode only)
  bool candLoaded = false;            // the master's stage-0 columns are fixed at a candidate
  double lower = -1e30, upper = 1e30;
  int hostClass = 10;
  // Every cut row the master received, as added ("G" rows over the
  // master's columns, its estimates after the stage-0 columns).
  std::vector<int> cutStart{0}, cutCols;
  std::vector<double> cutVals, cutRhs;
  ~SBD();
};

// Thread count, per-thread buffers, row list and the pools: 0, 2001 (the
// buffers are sized in 64 bits and refused when they cannot be had).
int ZOV_newSBDBuffers(SPData *d, SBD *s);
// Adds the pool's cuts to the master as rows at once, freeing a recourse
// estimate on its first optimality cut and counting the cuts; 0, 2010, the
// model's errors, 2329 (node model infeasible) for a cut without nonzeros
// whose right-hand side is positive.
int ZOV_addSBDSparseCutPool2Model(SPData *d, SBD *s, SparseCutPool *pool);
// Candidate mode: the stochastic data carry the chance-constrained-MIP
// mark and candidates are asked for.
bool sbd_candidate_mode(const SPData *d);
// The candidate stack (sbd_candidates.cpp): a stack of `capacity` entries
// (none for a capacity below 1; null with 2010 without data), its deletion,
// and the master's new stack of ZQ_IPARAM_STOC_SBD_NUMCANDID entries.
SBDCand *ZOV_newSBDCand(SPData *d, int capacity, int *error);
void ZOV_deleteSBDCand(SBDCand **cands);
int ZOV_buildSBDCandy(SPData *d, SBD *s);
// Push (ignored when full; at most the entry's room is copied) and pop
// (status 12 and nothing else written when empty; *x views the entry).
int ZOV_pushSBDCandy(SBDCand *c, int n, const double *x, int status, double obj);
int ZOV_popSBDCandy(SBDCand *c, int *n, const double **x, double *obj, int *status);
// Fixes the master's stage-0 columns at the next candidate whose status is
// 1, 2 or 5 (s->candLoaded), or gives them back the core's bounds: 0, 2309
// without data, 2010 without record, the model's errors.
int ZOV_loadSBDNodeCandy(SPData *d, SBD *s);
int ZOV_unloadSBDNodeCandy(SPData *d, SBD *s);
// The k-best callback of the master's MIP solve: pushes the stage-0 part of
// each solution as a feasible candidate; always 0.
int ZOV_cbackSBDNextMIP(ZQmodel *model, void *user, double objective, double *x);
// Deletes the record and clears the handle (none is fine).
void ZOV_deleteSBD(SBD **sbd);
// Node programs: master (stage 0 with its estimates) and slaves.
int ZOV_buildSBDNodeModel(SPData *d, SBD *s, SBDNodeModel *nm, int stage);
// Solves a program; nm->status as above; feasibility form for an
// infeasible slave.
int ZOV_solveSBDNodeModel(SPData *d, SBD *s, SBDNodeModel *nm, bool mip);
// The slave phase at the master's point: cuts added to the master,
// *added the number of cuts, *upper the expected cost (1e30 when a slave
// had no usable status or was infeasible).
int ZOV_solveSBDSlaves(SPData *d, SBD *s, int *added, double *upper);
// The slave phase of an unbounded continuous master: every slave along the
// master's extreme ray, in its recession cone (right-hand side -T r, finite
// bounds 0). *unbounded when every slave follows the ray and the model's
// cost falls along it (or some slave's cone is unbounded); otherwise the
// cone duals' cuts, valid at every master point, go to the master
// (*added of them).
int ZOV_solveSBDSlavesByUnb(SPData *d, SBD *s, int *added, bool *unbounded);
// The cut model of the last SBD solve: the core, one recourse column per
// slave, the master's cuts and one cost row per slave stage; null with
// 2010 before any SBD solve.
ZQmodel *ZOV_getSBDCutModel(SPData *d, int *error);
// The method (mode -1 of the Benders router).
int ZOV_solveSBDTree(SPData *d, int *status);
