// Method 1 of the stochastic solve: nested Benders decomposition. The
// driver builds the tree and its node programs, runs passes over it until
// the root's lower bound (its objective with the recourse estimates) and
// upper bound (the expected cost of the current solutions) meet, or until
// two passes in a row add no cut, and leaves the status, the bounds, the
// counters and the node solutions in the stochastic data. Sub-solves run
// with print levels derived from the host's, put back on every exit.
#include <algorithm>
#include <cmath>
#include <new>

#include "env/env.h"
#include "model/model.h"
#include "model/model_access.h"
#include "model/results.h"
#include "simplex/poll.h"
#include "stoch/nbd/nbd.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

// Holds the environment's levels during the solve. The value -99 marks a level not yet read, so
// restore can run after a failure at any point and skips what was never saved.
struct saved_levels {
  ZQenv *env = nullptr;
  int id[3] = {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL};
  int value[3] = {-99, -99, -99};
  void restore() {
    for (int k = 0; k < 3; ++k)
      if (value[k] != -99) ZQsetEnvIntParameter(env, id[k], value[k]);
  }
};

// Levels are set only after all three have been read, so a failing read leaves the environment
// unchanged.
int set_print_levels(SPData *d, int cls, saved_levels &s) {
  if (int rc = ZQgetModelEnv(d->model, &s.env)) return rc;
  int host[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    if (int rc = model_get_int_param(d->model, s.id[k], &host[k])) return rc;
    if (int rc = env_get_int_param(s.env, s.id[k], &s.value[k])) return rc;
  }
  const bool integer = cls == 15 || cls == 16 || cls == 19;
  // A host level of 1003 becomes 1 in the sub-solves, and 1002 or less becomes 0.
  const int lp = integer ? 0 : std::max(host[0] - 1002, 0), mip = std::max(host[2] - 1002, 0);
  const int v[3] = {lp, lp, mip};
  for (int k = 0; k < 3; ++k)
    if (int rc = ZQsetEnvIntParameter(s.env, s.id[k], v[k])) return rc;
  return 0;
}

// Each array holds two parts, with columns and rows in opposite order: for C = 4 and R = 3 both
// have 7 entries, slacks start at 4 in the primal array and reduced costs at 3 in the dual one.
// Arrays grow but do not shrink.
int size_arrays(SPData *d) {
  int C = 0, R = 0;
  if (int rc = ZOV_getStocInfo(d, 13230, -1, &C)) return rc;
  if (int rc = ZOV_getStocInfo(d, 13232, -1, &R)) return rc;
  const size_t need = static_cast<size_t>(C) + static_cast<size_t>(R);
  if (d->nodePrimal.size() < need) d->nodePrimal.resize(need, 0.0), d->nodePrimalCap = static_cast<int>(need);
  if (d->nodeDual.size() < need) d->nodeDual.resize(need, 0.0), d->nodeDualCap = static_cast<int>(need);
  // Taken after the resizing, which can move the storage these pointers look into.
  d->nodeSlacks = d->nodePrimal.data() + C;
  d->nodeReducedCosts = d->nodeDual.data() + R;
  return 0;
}

// The solve minimises internally, so bounds and gap are multiplied by the objective sense for
// printing. The heading returns every 20 lines, and lines are counted even when printing is off.
void log_line(SPData *d, NBDTree *t, double lo, double up) {
  NBDNode *root = t->root;
  if (root->printLevel > 0 && root->model && root->model->zqmodel) {
    char line[256];
    const double s = d->core.objSense;
    if (t->nLogLines % 20 == 0) {
      std::snprintf(line, sizeof line, "\n\n%6s %8s %6s+%-6s %13s %13s %11s %11s %9s\n", "Rounds", "Iters", "oCuts",
                    "fCuts", "EV(Z(L))", "EV(Z(U))", "AbsGap", "RelGap", "Time");
      ZQlogmod(root->model->zqmodel, 1, "%s", line);
    }
    const SPInfo &f = d->info;
    std::snprintf(line, sizeof line, "\n%6d %8d %6d+%-6d %13.5e %13.5e %11.3e %11.3e %9.2f", t->nPasses,
                  f.simIter + f.barIter + f.nlpIter, t->nOptCuts, t->nFeasCuts, lo * s, up * s, (up - lo) * s,
                  std::fabs(up - lo) / std::max(std::fabs(lo), 1.0), ZQgetTic() - f.solveStartCpu);
    ZQlogmod(root->model->zqmodel, 1, "%s", line);
  }
  ++t->nLogLines;
}

// The root's objective as the pass's lower bound, the root solved again
// when its solution is not current.
int root_lower(SPData *d, NBDNode *root) {
  // Read before any new solve, so after a re-solve root->lower still holds the earlier objective.
  // The second call in iterate then picks up the fresh one.
  root->lower = root->objValue;
  if (root->flags & NBD_CURRENT) return 0;
  int st = 0;
  const int rc = ZOV_nodeSolveSequence(d, root, &st);
  if (rc) root->lower = kInf;
  return rc;
}

// Passes until convergence or a stall; *status 2 on convergence.
int iterate(SPData *d, NBDTree *t, int *status) {
  NBDNode *root = t->root;
  SPInfo &f = d->info;
  for (;;) {
    ++t->nPasses;
    // Cut counts from before the pass, compared at its end to see whether it added anything.
    const int o = t->nOptCuts, fe = t->nFeasCuts;
    int err = 0;
    if (d->spPam->stoc_num_threads > 1) ZOV_solveNBDNodeMT(d, t, &err);
    else ZOV_solveNBDNode(d, t, root, 0, &err);
    if (err) return err;
    double pass = -kInf;
    // A bucket without a cut has its recourse column fixed at 0, so the root's objective ignores
    // that cost and cannot serve as a lower bound.
    if (!(root->flags & NBD_OPEN_BUCKET)) {
      if (int rc = root_lower(d, root)) return rc;
      pass = root->lower;
    } else {
      root->lower = -kInf;
    }
    f.evObj = pass;
    // The reported bounds are the best over all passes: lower bounds of 10, 12 and 11 report 12.
    f.iterLowerBound = std::max(f.iterLowerBound, root->lower);
    f.iterUpperBound = std::min(f.iterUpperBound, root->upper);
    f.bestBound = f.iterLowerBound, f.bestObj = f.iterUpperBound;
    log_line(d, t, f.iterLowerBound, f.iterUpperBound);
    if (!(root->flags & NBD_OPEN_BUCKET))
      if (int rc = root_lower(d, root)) return rc;
    // The stopping test uses this pass's own bounds, not the best ones. Lower 100 and upper 105
    // give an absolute gap of 5 and a relative gap of 0.05; the divisor is at least 1, so a lower
    // bound near 0 does not inflate the ratio.
    const double g = root->upper - root->lower, r = std::fabs(g) / std::max(std::fabs(root->lower), 1.0);
    t->absGap = g, t->relGap = r;
    // The comparison is strict, so a tolerance of 0 is not met even by a gap of 0.
    if (!(root->flags & NBD_OPEN_BUCKET) && (t->relOptTol > std::fabs(r) || t->absOptTol > std::fabs(g)))
      return *status = 2, 0;
    if (o == t->nOptCuts && fe == t->nFeasCuts) {
      // The first pass without a cut sets the mark and a second in a row ends the run with an
      // error. A pass that adds a cut clears the mark.
      if (t->stalled) return ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
      t->stalled = 1;
    } else {
      t->stalled = 0;
    }
  }
}

// Work of 3 and 1 seconds prints as 4.00 secs |75%|25%|. A zero total prints zero shares instead
// of dividing by it.
void workload(SPData *d, NBDTree *t) {
  const int T = d->spPam->stoc_num_threads;
  if (T <= 1 || t->threadWork.empty()) return;
  double W = 0;
  for (int k = 0; k < T; ++k) W += t->threadWork[static_cast<size_t>(k)];
  char buf[64];
  std::string line = "\nThread workload: ";
  std::snprintf(buf, sizeof buf, "%.2f secs |", W);
  line += buf;
  for (int k = 0; k < T; ++k) {
    std::snprintf(buf, sizeof buf, "%.0f%%|", W > 0 ? 100 * t->threadWork[static_cast<size_t>(k)] / W : 0.0);
    line += buf;
  }
  sp_log(d, 1, "%s", line.c_str());
  if (d->threadLoad.size() < t->threadWork.size()) d->threadLoad.resize(t->threadWork.size(), 0.0);
  // Added to what earlier solves left, so the loads build up over repeated solves.
  for (size_t k = 0; k < t->threadWork.size(); ++k) d->threadLoad[k] += t->threadWork[k];
}

}  // namespace

// Past the null test, failures are carried in rc rather than returned, so that later steps are
// skipped but the print levels are restored and the status and bounds are still stored.
int ZOV_solveNBDTree(SPData *d, int *status) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  int st = SP_STATUS_UNKNOWN, rc = 0, cls = 10;
  saved_levels levels;
  SPInfo &f = d->info;
  try {
    if (!d->model) rc = ZQERR_INTERNAL_ERROR;
    else if (d->spPam->stoc_reopt >= 8 && d->spPam->stoc_reopt <= 10) rc = ZQERR_BAD_SOLVER_TYPE;
    if (!rc) {
      // The decomposition of an earlier solve is dropped first. The new one stays attached to the
      // stochastic data after the return.
      ZOV_deleteNBD(&d->nbd);
      d->nbd = new NBD();
      rc = size_arrays(d);
    }
    if (!rc) rc = ZQI_get_model_type(d->model, &cls);
    if (!rc) rc = set_print_levels(d, cls, levels);
    if (!rc) {
      d->nbd->tree = ZOV_newNBDTree(d, &rc);
      NBDTree *t = d->nbd->tree;
      t->hostClass = cls;
      model_get_dou_param(d->model, ZQ_DPARAM_SOLVER_FEASTOL, &t->feasTol);
    }
    if (!rc) {
      f.iterLowerBound = -kInf, f.iterUpperBound = kInf;
      f.solveStartCpu = ZQgetTic();
      rc = iterate(d, d->nbd->tree, &st);
      if (rc) st = SP_STATUS_UNKNOWN;
      workload(d, d->nbd->tree);
    }
  } catch (const std::bad_alloc &) {
    // Running out of memory joins the ordinary exit path, so the levels are restored here too.
    rc = ZQERR_OUT_OF_MEMORY, st = SP_STATUS_UNKNOWN;
  }
  if (cls == 15 && st == 2) st = 1;
  levels.restore();
  const double s = d->core.objSense;
  // Back to the model's own sense. With a sense of -1, internal bounds of -60 and -50 become 60
  // and 50, so the stored lower bound is then the larger number.
  f.evObj *= s, f.iterLowerBound *= s, f.iterUpperBound *= s;
  f.bestBound = f.iterLowerBound, f.bestObj = f.iterUpperBound;
  f.status = st;
  if (status) *status = st;
  // This check follows the storing of the status, so an interruption changes just the return code.
  if (d->nbd && d->nbd->tree && d->nbd->tree->root && d->nbd->tree->root->model &&
      d->nbd->tree->root->model->zqmodel)
    if (timelapsed(d->nbd->tree->root->model->zqmodel, f.startStamp, 16, 1, -1.0) < 0) rc = ZQERR_USER_INTERRUPT;
  return rc;
}
