// The SBD master loop: the master and slave programs are built from the
// stage blocks, then passes run until the master's bound (valid once every
// recourse estimate has a cut) meets the best expected cost, until a pass
// adds no cut, or until the cut limit. A pass that adds no cut while no
// finite expected cost is known (a slave without usable status) ends as
// undetermined with 2331 rather than reporting the master's status. The
// master and slave points end in the node solution arrays, in the
// node-wise equivalent's layout of the single-scenario tree.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "model/results.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/sbd/sbd.h"
#include "stoch/sparse_cut_pool.h"
#include "model/model_access.h"
#include "stoch/core_instances.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kTiny = 2.220446049250313e-16;  // costs at most this small stay out of the objective cut

// Stages from 1 on may only reach stage 0 and themselves.
bool independent_blocks(const SPCore &c) {
  for (int k = 2; k < c.numStages; ++k)
    for (int j = 1; j < k; ++j)
      if (c.blocks[static_cast<size_t>(SPCore::block_of(k, j))].nnz > 0) return false;
  return true;
}

int write_solution(SPData *d, SBD *s) {
  int C = 0, R = 0;
  if (int rc = ZOV_getStocInfo(d, 13230, -1, &C)) return rc;
  if (int rc = ZOV_getStocInfo(d, 13232, -1, &R)) return rc;
  const size_t need = static_cast<size_t>(C) + static_cast<size_t>(R);
  if (d->nodePrimal.size() < need) d->nodePrimal.resize(need, 0.0), d->nodePrimalCap = static_cast<int>(need);
  if (d->nodeDual.size() < need) d->nodeDual.resize(need, 0.0), d->nodeDualCap = static_cast<int>(need);
  d->nodeSlacks = d->nodePrimal.data() + C, d->nodeReducedCosts = d->nodeDual.data() + R;
  auto put = [&](const SBDNodeModel &nm) -> int {
    int c0 = 0, r0 = 0;
    if (int rc = ZOV_getDeqColOffsetByNode(d, nm.stage, &c0)) return rc;
    if (int rc = ZOV_getDeqRowOffsetByNode(d, nm.stage, &r0)) return rc;
    for (int j = 0; j < nm.nCore && static_cast<size_t>(j) < nm.primal.size(); ++j) d->nodePrimal[static_cast<size_t>(c0 + j)] = nm.primal[static_cast<size_t>(j)];
    // A mixed-integer master has no duals: they stay 0.
    for (int i = 0; i < nm.mCore && static_cast<size_t>(i) < nm.dual.size(); ++i) d->nodeDual[static_cast<size_t>(r0 + i)] = nm.dual[static_cast<size_t>(i)];
    return 0;
  };
  if (int rc = put(s->master)) return rc;
  for (const SBDNodeModel &nm : s->slaves)
    if (int rc = put(nm)) return rc;
  return 0;
}

// A line of the SBD solve goes to the master program's log (the host's
// callbacks were copied into it), whatever the stochastic data's quiet mark.
void sbd_log(SPData *d, SBD *s, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void sbd_log(SPData *d, SBD *s, const char *fmt, ...) {
  if (!s->master.zqmodel || d->spPam->stoc_print_level <= 0) return;
  char line[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  ZQlogmod(s->master.zqmodel, 1, "%s", line);
}

// The objective cut: the master's objective (its costs and recourse
// estimates) at least the known bound, in the master's minimise form; the
// master's objective constant moves to the right-hand side.
int prepare_objective_cut(SPData *d, SBD *s) {
  const double v = d->spPam->stoc_sbd_objcutval;
  if (std::fabs(v) >= kInf || s->master.nTheta == 0) {
    sbd_log(d, s, "%s", "\nObjective cut is *not* available from wait-see models");
    return 0;
  }
  ZQmodel *z = s->master.zqmodel;
  const int n = s->master.nCore, K = s->master.nTheta;
  std::vector<double> cost(static_cast<size_t>(n + K) + 1, 0.0);
  if (int rc = ZQgetLPData(z, nullptr, nullptr, cost.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr))
    return rc;
  const double constant = d->core.objConst * d->core.objSense;  // the master's objective constant
  int err = 0;
  s->objCutPool = ZOV_newSparseCutPool(n + K, 1, &err);
  if (!s->objCutPool) return err;
  SparseCutPool &p = *s->objCutPool;
  int nz = 0;
  for (int j = 0; j < n + K; ++j)
    if (j >= n || std::fabs(cost[static_cast<size_t>(j)]) > kTiny)
      p.colIndex[static_cast<size_t>(nz)] = j, p.coef[static_cast<size_t>(nz++)] = j >= n ? 1.0 : cost[static_cast<size_t>(j)];
  p.rowStart[0] = 0, p.rowStart[1] = nz;
  p.sense[0] = 'G', p.rhs[0] = d->core.objSense * v - constant, p.child[0] = -99, p.flags[0] = 0;
  p.nCuts = 1, p.nNonzeros = nz;
  sbd_log(d, s, "\nObjective cut is set up for the root (rhs: %g)...", d->core.objSense * v);
  return 0;
}

// Adds the objective cut once every recourse estimate has a cut (before
// that the master's objective is no bound); a failure is logged and the
// cut not tried again. Returns the number of rows added (0 or 1).
int add_objective_cut(SPData *d, SBD *s, bool valid) {
  if (!d->spPam->stoc_sbd_objcutflag || !valid || !s->objCutPool || s->objCutRow >= 0) return 0;
  int rows = 0;
  if (model_get_info(s->master.zqmodel, ZQ_IINFO_NUM_CONS, &rows)) return 0;
  s->objCutRow = rows;
  const double v = d->spPam->stoc_sbd_objcutval;
  if (ZOV_addSBDSparseCutPool2Model(d, s, s->objCutPool)) {
    sbd_log(d, s, "\nFailed to add objective-cut to the master (rhs: %g) ", v);
    return 0;
  }
  sbd_log(d, s, "\nAdded objective-cut to the master (rhs: %g) ", v);
  return 1;
}

// The master solve of a pass, at the next candidate when there is one;
// *cand tells whether the master was fixed at a candidate.
int solve_master(SPData *d, SBD *s, bool mip, bool *cand) {
  *cand = false;
  if (s->cands) {
    if (int rc = ZOV_loadSBDNodeCandy(d, s)) return rc;
    *cand = s->candLoaded;
  }
  const int rc = ZOV_solveSBDNodeModel(d, s, &s->master, mip);
  const int urc = *cand ? ZOV_unloadSBDNodeCandy(d, s) : 0;
  return rc ? rc : urc;
}

// Passes until the bounds meet, a pass without candidate adds no cut, or
// the cut limit. A pass at a candidate only evaluates that point: its
// master objective bounds nothing, and a candidate the master cannot take
// is passed over.
int loop(SPData *d, SBD *s, bool mip, int *status) {
  const double rel = d->spPam->stoc_relopttol, abs_tol = d->spPam->stoc_absopttol;
  double best = kInf;
  for (;;) {
    ++s->nPasses;
    bool cand = false;
    if (int rc = solve_master(d, s, mip, &cand)) return rc;
    if (cand && s->master.status != 0) continue;
    if (s->master.status == 4) {
      // A continuous master is followed along its ray; a mixed-integer one
      // has none to follow.
      if (mip || cand) return *status = ZQ_STATUS_UNBOUNDED, 0;
      int added = 0;
      bool unbounded = false;
      if (int rc = ZOV_solveSBDSlavesByUnb(d, s, &added, &unbounded)) {
        if (rc == ZQERR_SP_NODE_MODEL_INFEASIBLE) return *status = ZQ_STATUS_INFEASIBLE, 0;
        return rc;
      }
      if (unbounded) return *status = ZQ_STATUS_UNBOUNDED, 0;
      if (added == 0) return *status = SP_STATUS_UNKNOWN, ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
      continue;
    }
    if (s->master.status == 3) return *status = ZQ_STATUS_INFEASIBLE, 0;
    // A master without usable status (its warning is in the log).
    if (s->master.status != 0) return *status = SP_STATUS_UNKNOWN, ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
    const bool active = std::all_of(s->thetaActive.begin(), s->thetaActive.end(), [](int a) { return a != 0; });
    const bool valid = active && !cand;
    const double L = valid ? s->master.objValue : -kInf;
    int added = 0;
    double U = kInf;
    if (int rc = ZOV_solveSBDSlaves(d, s, &added, &U)) {
      // No master point can make some slave feasible.
      if (rc == ZQERR_SP_NODE_MODEL_INFEASIBLE) return *status = ZQ_STATUS_INFEASIBLE, 0;
      return rc;
    }
    if (U < best) best = U, write_solution(d, s);
    s->lower = std::max(s->lower, L), s->upper = best;
    sp_log(d, 1, "\n%6d %6d+%-6d %13.5e %13.5e", s->nPasses, s->nOptCuts, s->nFeasCuts, s->lower * d->core.objSense,
           s->upper * d->core.objSense);
    const double gap = best - L;
    if (valid && best < kInf && (gap <= abs_tol || gap <= rel * std::max(1.0, std::fabs(L))))
      return *status = mip ? 1 : 2, 0;
    added += add_objective_cut(d, s, valid);
    if (added == 0 && !cand) {
      if (best >= kInf) return *status = SP_STATUS_UNKNOWN, ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
      return *status = mip ? 1 : 2, 0;
    }
  }
}

// Busy time of each slave thread, through the host model's log whatever
// the print level, ten threads a row.
void workload(SPData *d, SBD *s) {
  if (s->nThreads <= 1 || !d->model) return;
  double W = 0;
  for (int k = 0; k < s->nThreads; ++k) W += s->totalTime[static_cast<size_t>(k)];
  ZQlogmod(d->model, 1, "\n%s workload: %.2f secs\n  ", "SBD", W);
  for (int k = 0; k < 10; ++k) ZQlogmod(d->model, 1, "  %d ", k);
  ZQlogmod(d->model, 1, "%s", "\n");
  ZQlogmod(d->model, 1, "%d:|", 0);
  for (int k = 0; k < s->nThreads; ++k) {
    ZQlogmod(d->model, 1, "%.0f%%|", W > 0 ? 100 * s->totalTime[static_cast<size_t>(k)] / W : 0.0);
    if ((k + 1) % 10 == 0 && k + 1 < s->nThreads) ZQlogmod(d->model, 1, "\n%d:|", ((k + 1) / 10) % 10);
  }
}

}  // namespace

int ZOV_solveSBDTree(SPData *d, int *status) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  int st = SP_STATUS_UNKNOWN, rc = 0;
  try {
    const SPCore &c = d->core;
    if (c.numStages < 2 || !independent_blocks(c) || sp_num_scenarios(d) != 1) {
      rc = ZQERR_BAD_DECOMPOSITION_STRUCTURE;
    } else {
      ZOV_deleteSBD(&d->sbd);
      d->sbd = new SBD();
      SBD *s = d->sbd;
      ZQI_get_model_type(d->model, &s->hostClass);
      rc = ZOV_modifyCoreByScenario(&d->core, &d->stoc, 0, nullptr);
      if (!rc) rc = ZOV_buildSBDNodeModel(d, s, &s->master, 0);
      s->slaves.resize(static_cast<size_t>(c.numStages) - 1);
      for (int k = 1; !rc && k < c.numStages; ++k) rc = ZOV_buildSBDNodeModel(d, s, &s->slaves[static_cast<size_t>(k) - 1], k);
      if (!rc) rc = ZOV_newSBDBuffers(d, s);
      if (!rc) rc = prepare_objective_cut(d, s);
      if (!rc && sbd_candidate_mode(d)) rc = ZOV_buildSBDCandy(d, s);
      const bool mip = s->hostClass == 15 || s->hostClass == 16 || s->hostClass == 17;
      sp_log(d, 1, "\nSolving with SBD method ...\n");
      if (!rc) rc = loop(d, s, mip, &st);
      sbd_log(d, s, "%s", "\n\nSBD solver terminated.\n");
      workload(d, s);
      SPInfo &f = d->info;
      const double sense = c.objSense;
      f.evObj = (s->upper < kInf ? s->upper : s->lower) * sense;
      f.bestBound = s->lower * sense, f.bestObj = s->upper * sense;
      f.sbdBestBound = f.bestBound, f.sbdBestObj = f.bestObj;
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) st = SP_STATUS_UNKNOWN;
  d->info.status = st;
  if (status) *status = st;
  return rc;
}
