// Solve of one nested Benders node program and the bookkeeping of its
// outcome. An optimal program saves its solution and basis with the node
// and in the node solution arrays; an infeasible one is cast into its
// feasibility form (a pair of violation columns per core row, the total
// violation minimised), whose duals give the parent a feasibility cut; a
// solve that stops on its limits or numerics runs a ladder of retries over
// method, scaling, presolve and two tolerances.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "model/model.h"
#include "model/model_access.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/nbd/nbd.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
// Negative, so solve_once passes over it: it applies real-valued overrides only above 0.
constexpr double kKeepD = -98765432.98765433;
// Integer overrides apply from 0 upwards, since 0 is a usable setting there, so this marker must
// be negative too.
constexpr int kKeepI = -98765432;

// Decides between ZQsolveMIP and ZQoptimize, and so also which status and objective are read back.
// Nodes other than the root are always continuous.
bool mip_root(const NBDTree *t, const NBDNode *q) {
  return q->node == 0 && t->hostClass != 10 && t->hostClass != 11;
}

// The counters are plain integers shared by threads that solve at the same time, so each addition
// to them goes through an atomic reference.
int add_atomic(int &target, int v) {
  std::atomic_ref<int>(target).fetch_add(v);
  return 0;
}

// One solve with temporary overrides (keep markers leave a parameter alone).
int solve_once(SPData *d, NBDTree *t, NBDNode *q, int method, int pre, int scale, double opttol, double pivtol) {
  ZQmodel *z = q->model->zqmodel;
  struct isave { int id, v; bool set; } is[2] = {{ZQ_IPARAM_LP_PRELEVEL, 0, false}, {ZQ_IPARAM_LP_SCALE, 0, false}};
  struct dsave { int id; double v; bool set; } ds[2] = {{ZQ_DPARAM_LP_PIV_ZEROTOL, 0, false}, {ZQ_DPARAM_SOLVER_OPTTOL, 0, false}};
  const int iv[2] = {pre, scale};
  const double dv[2] = {pivtol, opttol};
  for (int k = 0; k < 2; ++k) {
    // An override is applied only once the old value has been read, so there is always something
    // to put back.
    if (iv[k] >= 0 && model_get_int_param(z, is[k].id, &is[k].v) == 0) is[k].set = true, ZQsetModelIntParameter(z, is[k].id, iv[k]);
    if (dv[k] > 0 && model_get_dou_param(z, ds[k].id, &ds[k].v) == 0) ds[k].set = true, ZQsetModelDouParameter(z, ds[k].id, dv[k]);
  }
  int st = 0, rc = 0, it[2] = {0, 0};
  if (mip_root(t, q)) {
    rc = ZQsolveMIP(z, &st);
    add_atomic(d->info.mipCount, 1);
    model_get_info(z, ZQ_IINFO_MIP_SIM_ITER, &it[0]), model_get_info(z, ZQ_IINFO_MIP_BAR_ITER, &it[1]);
  } else {
    // The requested method is used for host class 10 alone; other classes pass 0.
    rc = ZQoptimize(z, t->hostClass == 10 ? method : 0, &st);
    add_atomic(d->info.lpCount, 1);
    model_get_info(z, ZQ_IINFO_SIM_ITER, &it[0]), model_get_info(z, ZQ_IINFO_BAR_ITER, &it[1]);
  }
  add_atomic(d->info.simIter, it[0]), add_atomic(d->info.barIter, it[1]);
  ++q->nSolves;
  // Runs whatever the solve returned, so the overrides do not leak into the next attempt or node.
  for (int k = 0; k < 2; ++k) {
    if (is[k].set) ZQsetModelIntParameter(z, is[k].id, is[k].v);
    if (ds[k].set) ZQsetModelDouParameter(z, ds[k].id, ds[k].v);
  }
  return rc;
}

int model_status(NBDTree *t, NBDNode *q) {
  int st = ZQ_STATUS_UNKNOWN;
  model_get_info(q->model->zqmodel, mip_root(t, q) ? ZQ_IINFO_MIP_STATUS : ZQ_IINFO_MODEL_STATUS, &st);
  return st;
}

double objective(NBDTree *t, NBDNode *q) {
  // Starts at infinity, so a value that is not delivered counts as a positive violation in the
  // feasibility test.
  double v = kInf;
  model_get_info(q->model->zqmodel, mip_root(t, q) ? ZQ_DINFO_MIP_OBJ : ZQ_DINFO_POBJ, &v);
  return v;
}

// The retry ladder: node status 0 solved, 3 infeasible, 6 unbounded or
// undecided, 12 no usable status; 2331 when no attempt gave a solution.
int ladder(SPData *d, NBDTree *t, NBDNode *q, int *status) {
  // The loops give up to 4 x 2 x 2 x 3 x 3 = 144 attempts. The first uses the configured method
  // with no overrides; the pivot tolerance then changes fastest and the method slowest.
  const int methods[4] = {d->spPam->stoc_reopt, 1, 2, 3};
  const int scales[2] = {kKeepI, 0}, pres[2] = {kKeepI, 0};
  const double opts[3] = {kKeepD, 1e-6, 1e-5}, pivs[3] = {kKeepD, 1e-8, 1e-7};
  // These host classes get a single attempt.
  const bool single = t->hostClass == 11 || t->hostClass == 16;
  int infeasible = 0, other = 0, last = 12;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        for (int e = 0; e < 3; ++e)
          for (int f = 0; f < 3; ++f) {
            // The return code is not used; the program's status alone decides what happens next.
            solve_once(d, t, q, methods[a], pres[c], scales[b], opts[e], pivs[f]);
            const int st = model_status(t, q);
            if (st == 1 || st == 2) return *status = 0, 0;
            if (st == 4) return *status = 6, 0;
            // Infeasibility does not end the ladder at once, since another setting may still find
            // a solution.
            if (st == 3 || st == 7) ++infeasible, last = 3;
            else if (st == 6) last = 6;
            else ++other, last = 12;
            if (single) goto done;
          }
done:
  // The last outcome and the count of unusable ones decide. Outcomes 6 then 3 report infeasible;
  // one unusable outcome followed by 3 reports 12, because the verdicts are then not consistent
  // enough.
  if (last == 6) return *status = 6, 0;
  // A ladder whose only attempt proved infeasibility reports an infeasible
  // node, which the caller casts into its feasibility form.
  if (other == 0 && infeasible >= 1 && last == 3) return *status = 3, 0;
  *status = 12;
  return ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
}

// Records the program's current solution with the node. Sizes are asked from the program, because
// cut rows, recourse columns and violation columns change them.
int save(SPData *d, NBDTree *t, NBDNode *q) {
  NodeModel *m = q->model;
  if (m->owner != q->node) return ZQERR_INTERNAL_ERROR;
  ZQmodel *z = m->zqmodel;
  int rows = 0, cols = 0;
  model_get_info(z, ZQ_IINFO_NUM_CONS, &rows), model_get_info(z, ZQ_IINFO_NUM_VARS, &cols);
  std::vector<double> old;
  // Keeps the previous point for the step test further down.
  old.swap(q->primal);
  const bool had = q->flags & NBD_PRIMAL_OK;
  q->primal.assign(static_cast<size_t>(cols), 0), q->dual.assign(static_cast<size_t>(rows), 0);
  q->colBasis.assign(static_cast<size_t>(cols), 0), q->rowBasis.assign(static_cast<size_t>(rows), 0);
  const bool mr = mip_root(t, q);
  // A missing basis is not an error; it just clears the basis flag at the end.
  const bool basis = ZQgetBasis(z, q->colBasis.data(), q->rowBasis.data()) == 0;
  // A mixed-integer root may have no duals, which is tolerated because the root has no parent that
  // needs a cut.
  if (int rc = ZQgetDualSolution(z, q->dual.data()); rc && !mr) return rc;
  if (int rc = mr ? ZQgetMIPPrimalSolution(z, q->primal.data()) : ZQgetPrimalSolution(z, q->primal.data())) return rc;
  q->flags &= ~NBD_SMALL_STEP;
  // Sums relative changes over the core columns: 10 to 11 adds 0.1 and 0.2 to 0.5 adds 0.3, as the
  // divisor is at least 1. A sum below the tolerance marks the step as small.
  if (had && old.size() >= static_cast<size_t>(m->nCore())) {
    double s = 0;
    for (int j = 0; j < m->nCore(); ++j)
      s += std::fabs(old[static_cast<size_t>(j)] - q->primal[static_cast<size_t>(j)]) / std::max(std::fabs(old[static_cast<size_t>(j)]), 1.0);
    if (s < d->spPam->stoc_rel_psteptol) q->flags |= NBD_SMALL_STEP;
  }
  q->objValue = objective(t, q);
  // The node's entries of the solution arrays (node-wise equivalent layout).
  for (size_t i = 0; i < q->covered.size(); ++i) {
    int c0 = 0, r0 = 0;
    if (int rc = ZOV_getDeqColOffsetByNode(d, q->covered[i], &c0)) return rc;
    if (int rc = ZOV_getDeqRowOffsetByNode(d, q->covered[i], &r0)) return rc;
    for (int j = m->colStart[i]; j < m->colStart[i + 1]; ++j)
      d->nodePrimal[static_cast<size_t>(c0 + j - m->colStart[i])] = q->primal[static_cast<size_t>(j)];
    for (int r = m->rowStart[i]; r < m->rowStart[i + 1]; ++r)
      d->nodeDual[static_cast<size_t>(r0 + r - m->rowStart[i])] = q->dual[static_cast<size_t>(r)];
  }
  q->flags |= NBD_CURRENT | NBD_PRIMAL_OK | NBD_DUAL_OK;
  if (basis) q->flags |= NBD_BASIS;
  else q->flags &= ~NBD_BASIS;
  // An infeasible node has no finite cost, so its upper bound is infinity. A program without later
  // levels has no estimates in it, so its objective is exact and serves as the upper bound. For
  // other programs the upper bound is left untouched here.
  if (m->flags & NM_FEAS) q->flags |= NBD_UPPER_DONE, q->upper = kInf;
  else if (!(m->flags & NM_LATER)) q->flags |= NBD_UPPER_DONE, q->upper = q->objValue;
  // The form is remembered per node, because a shared program may be in another form when this
  // node gets it back.
  if (m->flags & NM_FEAS) q->flags |= NBD_FEAS_FORM;
  else q->flags &= ~NBD_FEAS_FORM;
  // A node without buckets has nothing to find here and counts as having none open.
  const bool open = std::find(q->bucketHasCut.begin(), q->bucketHasCut.end(), 0) != q->bucketHasCut.end();
  if (open) q->flags |= NBD_OPEN_BUCKET;
  else q->flags &= ~NBD_OPEN_BUCKET;
  return 0;
}

// Solves the program in feasibility form: 0 and *feasible, or the node
// status 12 when the form itself ends without a solution.
int solve_feasibility(SPData *d, NBDTree *t, NBDNode *q, bool *feasible, int *status) {
  // A plain attempt with no overrides. Its objective is the total violation: 1e-9 against a
  // tolerance of 1e-7 counts as feasible.
  solve_once(d, t, q, d->spPam->stoc_reopt, kKeepI, kKeepI, kKeepD, kKeepD);
  const int st = model_status(t, q);
  // The form always has a solution; without one no cut can be made.
  if (st != 1 && st != 2) {
    q->model->flags |= NM_UNUSABLE;
    return *status = 12, 0;
  }
  *feasible = t->feasTol >= objective(t, q);
  return 0;
}

// Declared early because this function and finish_ladder call each other.
int infeasible_path(SPData *d, NBDTree *t, NBDNode *q, int *status);

// After a ladder: node status 12 marks the program, 3 goes to the
// feasibility form, anything else saves.
int finish_ladder(SPData *d, NBDTree *t, NBDNode *q, int rc, int *status) {
  if (*status == 12) {
    // The mark lasts until the next ZOV_solveNBDNodeModel call clears it.
    q->model->flags |= NM_UNUSABLE;
    return rc;
  }
  if (*status == 3) return infeasible_path(d, t, q, status);
  return save(d, t, q);
}

// Checks a claim of infeasibility by minimising the total violation. A real violation is saved
// with status 3; one within tolerance contradicts the claim, so the ordinary program is restored
// and goes through the ladder.
int infeasible_path(SPData *d, NBDTree *t, NBDNode *q, int *status) {
  *status = 3;
  if (!(q->model->flags & NM_FEAS))
    if (int rc = ZOV_castNodeFsbForm(q)) return rc;
  bool feasible = false;
  if (int rc = solve_feasibility(d, t, q, &feasible, status)) return rc;
  if (*status == 12) return 0;
  // Saved while still in feasibility form, so that the duals and objective are those of the
  // violation, as ZOV_getNewCut needs them for a feasibility cut.
  if (!feasible) return save(d, t, q);
  if (int rc = ZOV_leaveNodeFsbForm(q)) return rc;
  const int rc = ladder(d, t, q, status);
  // The form found the node feasible and the ladder says infeasible again. Stopping with an error
  // here also keeps this function and finish_ladder from calling each other without end.
  if (*status == 3) return rc ? rc : ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
  return finish_ladder(d, t, q, rc, status);
}

// Level-1 programs are solved on several threads at once; their warnings
// reach the host's log one at a time.
std::mutex warn_lock;

// The format must take exactly one integer. The text is built before the lock is taken, so the
// lock covers just the logging.
void warn(NBDNode *q, const char *fmt, int st) {
  if (q->printLevel <= 0) return;
  char line[160];
  std::snprintf(line, sizeof line, fmt, st);
  std::lock_guard<std::mutex> g(warn_lock);
  ZQlogmod(q->model->zqmodel, 1, "%s", line);
}

}  // namespace

// Solves the program the node currently owns. A return of 0 is not enough to assume a solution:
// status 0 means solved, 3 infeasible with the violation solution saved, 6 unbounded or undecided,
// and 12 nothing usable.
int ZOV_solveNBDNodeModel(SPData *d, NBDNode *q, int *status) {
  *status = 0;
  NBDTree *t = d->nbd ? d->nbd->tree : nullptr;
  NodeModel *m = q->model;
  if (!t || !m || !(m->flags & NM_BUILT) || m->owner != q->node) return ZQERR_INTERNAL_ERROR;
  m->flags &= ~NM_UNUSABLE;
  // A node left in feasibility form is tested there first, since its new right-hand side may still
  // be infeasible. Only when the violation vanishes does it return to the ordinary form and the
  // ladder.
  if (m->flags & NM_FEAS) {
    bool feasible = false;
    if (int rc = solve_feasibility(d, t, q, &feasible, status)) return rc;
    if (*status == 12) return 0;
    if (!feasible) return *status = 3, save(d, t, q);
    if (int rc = ZOV_leaveNodeFsbForm(q)) return rc;
    const int rc = ladder(d, t, q, status);
    return finish_ladder(d, t, q, rc, status);
  }
  const int rc = solve_once(d, t, q, d->spPam->stoc_reopt, kKeepI, kKeepI, kKeepD, kKeepD);
  // Only these two failures are worth retrying with other settings; other errors go straight back
  // to the caller.
  if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_NUMERIC_INSTABILITY) {
    const int lr = ladder(d, t, q, status);
    return finish_ladder(d, t, q, lr, status);
  }
  if (rc) return rc;
  const int st = model_status(t, q);
  switch (st) {
    case 1:
    case 2: return save(d, t, q);
    case 3: return infeasible_path(d, t, q, status);
    // An unbounded program still saves its point, with status 6 telling the caller how it ended.
    case 4: *status = 6; return save(d, t, q);
    case 6: {
      warn(q, "\nWarning: Unexpected ZQ_STATUS_INFORUNB status (%d) at termination. Attempting power solve...\n", st);
      const int lr = ladder(d, t, q, status);
      return finish_ladder(d, t, q, lr, status);
    }
    default:
      warn(q, "\nWarning: Unhandled status (%d)\n", st);
      *status = 12;
      m->flags |= NM_UNUSABLE;
      // No error code is returned, so the caller has to look at the status.
      return 0;
  }
}

// Gives each core row one column that adds to it and one that subtracts, each at cost 1. For two
// rows the new columns act as +row 0, +row 1, -row 0, -row 1. Cut rows get none, so they must
// still hold exactly.
int ZOV_castNodeFsbForm(NBDNode *q) {
  NodeModel *m = q->model;
  if (m->flags & NM_FEAS) return ZQERR_INTERNAL_ERROR;
  ZQmodel *z = m->zqmodel;
  const int n = m->nCore(), g = q->nBuckets, r = m->mCore();
  std::vector<int> beg(static_cast<size_t>(2 * r) + 1), rows(static_cast<size_t>(2 * r));
  std::vector<double> vals(static_cast<size_t>(2 * r)), one(static_cast<size_t>(2 * r), 1.0);
  for (int k = 0; k < 2 * r; ++k) {
    beg[static_cast<size_t>(k)] = k, rows[static_cast<size_t>(k)] = k % r, vals[static_cast<size_t>(k)] = k < r ? 1.0 : -1.0;
  }
  // The closing entry gives the end of the last column.
  beg[static_cast<size_t>(2 * r)] = 2 * r;
  if (r > 0)
    if (int rc = ZQaddVariables(z, 2 * r, nullptr, nullptr, beg.data(), nullptr, vals.data(), rows.data(), one.data(),
                                nullptr, nullptr))
      return rc;
  m->savedObj.assign(static_cast<size_t>(n + g), 0);
  // Read after the violation columns were added, so the buffer needs room for their costs too;
  // just the first n + g are kept.
  std::vector<double> all(static_cast<size_t>(n + g + 2 * r));
  if (int rc = ZQgetLPData(z, nullptr, nullptr, all.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr))
    return rc;
  std::copy(all.begin(), all.begin() + n + g, m->savedObj.begin());
  std::vector<int> idx(static_cast<size_t>(n + g));
  for (int j = 0; j < n + g; ++j) idx[static_cast<size_t>(j)] = j;
  std::vector<double> zero(static_cast<size_t>(n + g), 0.0);
  // With the real costs at zero, the objective measures violation alone.
  if (int rc = ZQmodifyObjective(z, n + g, idx.data(), zero.data())) return rc;
  m->flags |= NM_FEAS;
  return 0;
}

// Removes the violation columns and puts the saved costs back. On a program in ordinary form it
// does nothing, so callers need not test first.
int ZOV_leaveNodeFsbForm(NBDNode *q) {
  NodeModel *m = q->model;
  if (!(m->flags & NM_FEAS)) return 0;
  ZQmodel *z = m->zqmodel;
  const int n = m->nCore(), g = q->nBuckets, r = m->mCore();
  std::vector<int> fc(static_cast<size_t>(2 * r));
  // The violation columns were appended last, behind the core and recourse columns.
  for (int k = 0; k < 2 * r; ++k) fc[static_cast<size_t>(k)] = n + g + k;
  int rc = 0;
  if (r > 0) {
    int cols = 0, rows = 0;
    model_get_info(z, ZQ_IINFO_NUM_VARS, &cols), model_get_info(z, ZQ_IINFO_NUM_CONS, &rows);
    std::vector<int> cb(static_cast<size_t>(cols)), rb(static_cast<size_t>(rows));
    bool basic = false;
    if (ZQgetBasis(z, cb.data(), rb.data()) == 0)
      for (int k : fc) basic = basic || cb[static_cast<size_t>(k)] >= 0;
    // Violation columns still in the basis are pivoted out before they are deleted, so that the
    // deletion does not take basic columns away.
    if (basic) ZQdoPivotOut(z, fc.data(), 2 * r);
    rc = ZQdeleteVariables(z, 2 * r, fc.data());
  }
  if (!rc && n + g > 0) {
    std::vector<int> idx(static_cast<size_t>(n + g));
    for (int j = 0; j < n + g; ++j) idx[static_cast<size_t>(j)] = j;
    // Covers recourse columns as well, whose cost of 1 was also zeroed by the cast.
    rc = ZQmodifyObjective(z, n + g, idx.data(), m->savedObj.data());
  }
  m->savedObj.clear();
  m->flags &= ~NM_FEAS;
  q->flags &= ~NBD_FEAS_FORM;
  // The saved basis held the violation columns.
  q->flags &= ~NBD_BASIS;
  return rc;
}
