// Solve of one SBD node program. The master is solved as a mixed-integer
// program when it has integer columns; a slave is continuous. A solve that
// stops on numerical trouble or at the iteration limit is retried through
// a ladder of methods and tolerances. An infeasible slave is cast into its
// feasibility form (a pair of violation columns per row, the total
// violation minimised) and solved again, so that its duals give the master
// a feasibility cut; the form is removed afterwards. Slaves are solved on
// several threads at once: the shared counters are added atomically and the
// warning lines go to the master's log one at a time.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "model/model_access.h"
#include "stoch/sbd/sbd.h"
#include "tarvo.h"

namespace {

int cast_feasibility(SBDNodeModel *nm) {
  ZQmodel *z = nm->zqmodel;
  const int n = nm->nCore, r = nm->mCore;
  if (r == 0) return 0;
  std::vector<int> beg(static_cast<size_t>(2 * r) + 1), rows(static_cast<size_t>(2 * r));
  std::vector<double> vals(static_cast<size_t>(2 * r)), one(static_cast<size_t>(2 * r), 1.0);
  for (int k = 0; k < 2 * r; ++k)
    beg[static_cast<size_t>(k)] = k, rows[static_cast<size_t>(k)] = k % r, vals[static_cast<size_t>(k)] = k < r ? 1.0 : -1.0;
  beg[static_cast<size_t>(2 * r)] = 2 * r;
  nm->savedObj.assign(static_cast<size_t>(n), 0);
  if (n > 0)
    if (int rc = ZQgetLPData(z, nullptr, nullptr, nm->savedObj.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr))
      return rc;
  if (int rc = ZQaddVariables(z, 2 * r, nullptr, nullptr, beg.data(), nullptr, vals.data(), rows.data(), one.data(),
                              nullptr, nullptr))
    return rc;
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
  std::vector<double> zero(static_cast<size_t>(n), 0.0);
  if (n > 0)
    if (int rc = ZQmodifyObjective(z, n, idx.data(), zero.data())) return rc;
  nm->feasForm = true;
  return 0;
}

int leave_feasibility(SBDNodeModel *nm) {
  if (!nm->feasForm) return 0;
  ZQmodel *z = nm->zqmodel;
  const int n = nm->nCore, r = nm->mCore;
  std::vector<int> fc(static_cast<size_t>(2 * r));
  for (int k = 0; k < 2 * r; ++k) fc[static_cast<size_t>(k)] = n + k;
  nm->feasForm = false;
  if (int rc = ZQdeleteVariables(z, 2 * r, fc.data())) return rc;
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
  return n > 0 ? ZQmodifyObjective(z, n, idx.data(), nm->savedObj.data()) : 0;
}

// Overrides of one solve attempt: an integer applies when it is 0 or more,
// a tolerance when it is above 0; method -1 is the stochastic reopt method.
struct Attempt {
  int method = -1, scale = -1, prelevel = -1;
  double opttol = 0, pivtol = 0;
};

// One solve: the model status and the iteration counts, with the attempt's
// overrides put back afterwards.
int solve(SPData *d, SBDNodeModel *nm, bool mip, int *st, const Attempt &a = Attempt()) {
  ZQmodel *z = nm->zqmodel;
  int rc = 0, it[2] = {0, 0};
  *st = ZQ_STATUS_UNKNOWN;
  struct IntSave { int id, value; bool set; } ip[2] = {{ZQ_IPARAM_LP_PRELEVEL, 0, false}, {ZQ_IPARAM_LP_SCALE, 0, false}};
  struct DouSave { int id; double value; bool set; } dp[2] = {{ZQ_DPARAM_LP_PIV_ZEROTOL, 0, false}, {ZQ_DPARAM_SOLVER_OPTTOL, 0, false}};
  const int iv[2] = {a.prelevel, a.scale};
  const double dv[2] = {a.pivtol, a.opttol};
  for (int k = 0; k < 2; ++k) {
    if (iv[k] >= 0 && !model_get_int_param(z, ip[k].id, &ip[k].value)) ip[k].set = !ZQsetModelIntParameter(z, ip[k].id, iv[k]);
    if (dv[k] > 0 && !model_get_dou_param(z, dp[k].id, &dp[k].value)) dp[k].set = !ZQsetModelDouParameter(z, dp[k].id, dv[k]);
  }
  if (mip) {
    rc = ZQsolveMIP(z, st);
    std::atomic_ref<int>(d->info.mipCount).fetch_add(1);
    model_get_info(z, ZQ_IINFO_MIP_SIM_ITER, &it[0]), model_get_info(z, ZQ_IINFO_MIP_BAR_ITER, &it[1]);
  } else {
    // The iteration limit of the program stays what it was.
    int limit = 0;
    const bool hasLimit = !model_get_int_param(z, ZQ_IPARAM_LP_ITRLMT, &limit);
    rc = ZQoptimize(z, a.method >= 0 ? a.method : d->spPam->stoc_reopt, st);
    if (hasLimit) ZQsetModelIntParameter(z, ZQ_IPARAM_LP_ITRLMT, limit);
    std::atomic_ref<int>(d->info.lpCount).fetch_add(1);
    model_get_info(z, ZQ_IINFO_SIM_ITER, &it[0]), model_get_info(z, ZQ_IINFO_BAR_ITER, &it[1]);
  }
  // Slaves are solved on several threads at once.
  std::atomic_ref<int>(d->info.simIter).fetch_add(it[0]);
  std::atomic_ref<int>(d->info.barIter).fetch_add(it[1]);
  for (int k = 0; k < 2; ++k) {
    if (ip[k].set) ZQsetModelIntParameter(z, ip[k].id, ip[k].value);
    if (dp[k].set) ZQsetModelDouParameter(z, dp[k].id, dp[k].value);
  }
  return rc;
}

bool decided(int st) { return st >= ZQ_STATUS_OPTIMAL && st <= ZQ_STATUS_UNBOUNDED; }

// The retry ladder: methods, scaling, presolve, optimality and pivot
// tolerances, outermost first, until an attempt ends with status 1 to 4
// (result 0). Otherwise the last attempt's verdict: 0 for an undecided
// infeasible-or-unbounded or near-optimal end, 2331 for anything else; a
// quadratic host stops after the first attempt.
int ladder(SPData *d, SBD *s, SBDNodeModel *nm, bool mip, int *st) {
  const int methods[4] = {d->spPam->stoc_reopt, ZQ_METHOD_PSIMPLEX, ZQ_METHOD_DSIMPLEX, ZQ_METHOD_BARRIER};
  const int flags[2] = {-1, 0};
  const double opttols[3] = {0, 1e-6, 1e-5}, pivtols[3] = {0, 1e-8, 1e-7};
  const bool quadratic = s && (s->hostClass == 11 || s->hostClass == 16);
  int result = ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
  for (int method : methods)
    for (int scale : flags)
      for (int pre : flags)
        for (double ot : opttols)
          for (double pt : pivtols) {
            Attempt a;
            a.method = method, a.scale = scale, a.prelevel = pre, a.opttol = ot, a.pivtol = pt;
            solve(d, nm, mip, st, a);
            if (decided(*st)) return 0;
            result = *st == ZQ_STATUS_INFORUNB || *st == ZQ_STATUS_NEAR_OPTIMAL
                         ? 0
                         : ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS;
            if (quadratic) return result;
          }
  return result;
}

// A plain solve, and the ladder when it stopped on numerical trouble or at
// the iteration limit (the ladder's failure is the result).
int solve_rescued(SPData *d, SBD *s, SBDNodeModel *nm, bool mip, int *st) {
  const int rc = solve(d, nm, mip, st);
  if (rc != ZQERR_NUMERIC_INSTABILITY && rc != ZQERR_ITER_LIMIT) return rc;
  return ladder(d, s, nm, mip, st);
}

// Warnings of a node solve go to the master program's log whatever the
// print level; slaves on several threads write them one line at a time.
std::mutex warn_lock;

void warn(SBD *s, const char *fmt, int st) {
  ZQmodel *z = s ? s->master.zqmodel : nullptr;
  if (!z) return;
  char line[160];
  std::snprintf(line, sizeof line, fmt, st);
  std::lock_guard<std::mutex> g(warn_lock);
  ZQlogmod(z, 1, "%s", line);
}

int save(SBDNodeModel *nm, bool mip) {
  ZQmodel *z = nm->zqmodel;
  int cols = 0, rows = 0;
  model_get_info(z, ZQ_IINFO_NUM_VARS, &cols), model_get_info(z, ZQ_IINFO_NUM_CONS, &rows);
  // One entry more, so that a program without rows (a master of columns
  // and bounds only) still passes an array.
  nm->primal.assign(static_cast<size_t>(cols) + 1, 0), nm->dual.assign(static_cast<size_t>(rows) + 1, 0);
  int rc = 0;
  if (mip) {
    rc = ZQgetMIPPrimalSolution(z, nm->primal.data());
    if (!rc) rc = model_get_info(z, ZQ_DINFO_MIP_OBJ, &nm->objValue);
  } else {
    rc = ZQgetPrimalSolution(z, nm->primal.data());
    if (!rc && rows > 0) rc = ZQgetDualSolution(z, nm->dual.data());
    if (!rc) rc = model_get_info(z, ZQ_DINFO_POBJ, &nm->objValue);
  }
  nm->primal.resize(static_cast<size_t>(cols)), nm->dual.resize(static_cast<size_t>(rows));
  return rc;
}

// The k best integer solutions of a master solved free (no candidate
// fixed) become candidates; the model keeps its rows and solution.
void collect_candidates(SPData *d, SBD *s, SBDNodeModel *nm) {
  const int k = d->spPam->stoc_sbd_numcandid;
  if (!s || !s->cands || s->candLoaded || k <= 0 || nm->stage != 0) return;
  ZQgetKBestMIPSols(nm->zqmodel, nullptr, ZOV_cbackSBDNextMIP, s, k);
}

}  // namespace

int ZOV_solveSBDNodeModel(SPData *d, SBD *s, SBDNodeModel *nm, bool mip) {
  nm->status = 12;
  int st = 0;
  if (int rc = solve_rescued(d, s, nm, mip, &st)) return rc;
  if (st == ZQ_STATUS_INFORUNB) {
    // Presolve may stop here without telling which; the ladder (which also
    // solves without presolve) decides, and an undecided end leaves the
    // node undetermined.
    warn(s, "\nWarning: Unexpected ZQ_STATUS_INFORUNB status (%d) at termination. Attempting power solve...\n", st);
    if (int rc = ladder(d, s, nm, mip, &st)) return rc;
    if (!decided(st)) return 0;
  }
  if (st == 1 || st == 2 || (mip && st == 8)) {
    nm->status = 0;
    if (int rc = save(nm, mip)) return rc;
    if (mip) collect_candidates(d, s, nm);
    return 0;
  }
  if (st == 4) return nm->status = 4, 0;
  if (st != 3) {
    warn(s, "\nWarning: Unhandled status (%d)\n", st);
    return 0;
  }
  // An infeasible master is the answer of the whole solve.
  if (mip || nm->stage == 0) return nm->status = 3, 0;
  // Infeasible slave: the feasibility form gives the cut, and its own
  // status is checked before its duals are used.
  if (int rc = cast_feasibility(nm)) return rc;
  int fs = 0;
  int rc = solve_rescued(d, s, nm, false, &fs);
  if (!rc && (fs == 1 || fs == 2)) {
    rc = save(nm, false);
    if (!rc) nm->status = 3;
  }
  const int lr = leave_feasibility(nm);
  return rc ? rc : lr;
}
