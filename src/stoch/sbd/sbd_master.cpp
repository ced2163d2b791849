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
#include <new>

#include "model/results.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/sbd/sbd.h"
#include "stoch/core_instances.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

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

int loop(SPData *d, SBD *s, bool mip, int *status) {
  const double rel = d->spPam->stoc_relopttol, abs_tol = d->spPam->stoc_absopttol;
  double best = kInf;
  for (;;) {
    ++s->nPasses;
    if (int rc = ZOV_solveSBDNodeModel(d, s, &s->master, mip)) return rc;
    if (s->master.status == 4) return *status = ZQ_STATUS_UNBOUNDED, 0;
    if (s->master.status != 0) {
      *status = s->master.status == 12 ? ZQ_STATUS_INFEASIBLE : s->master.status;
      return 0;
    }
    const bool valid = std::all_of(s->thetaActive.begin(), s->thetaActive.end(), [](int a) { return a != 0; });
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
    if (added == 0) {
      if (best >= kInf) return *status = SP_STATUS_UNKNOWN, ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
      return *status = mip ? 1 : 2, 0;
    }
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
      const bool mip = s->hostClass == 15 || s->hostClass == 16 || s->hostClass == 17;
      sp_log(d, 1, "\nSolving with SBD method ...\n");
      if (!rc) rc = loop(d, s, mip, &st);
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
