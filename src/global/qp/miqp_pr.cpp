// Mixed-integer method PR for sub-models whose switched quadratic terms
// became perspective cones. The sub-model with its binaries made continuous
// is the relaxation (lower bounds, and which binaries are likely 0); reduced
// models of the given model with binaries fixed are solved by the front end
// itself. An incumbent from the first reduced model is proved optimal
// against the relaxation bound when possible; otherwise the binaries fixed
// at 0 are probed in batches against the relaxation and a last reduced model
// over the survivors settles the rest. The result goes to the given model's
// MIP block.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "env/env.h"
#include "model/model_access.h"
#include "global/bnb/gop.h"
#include "global/qp/miqp.h"
#include "global/qp/qp.h"
#include "global/qp/qp_work.h"
#include "model/model.h"
#include "simplex/poll.h"
#include "tarvo.h"

// Solves the model by fixing most binaries, then proving or repairing that guess. run() passes one
// pr_run through setup, stage1, stage3 and stage4; its pst array is the thread between them: -1
// fixes a binary at 0, 1 at 1, and 0 leaves it free. The relaxation p.sub is changed in place and
// keeps its bounds and cuts from stage to stage, while each reduced model is built afresh from
// p.model and deleted after one solve. Probing either fixes a position for good or frees it as a
// candidate, and the last reduced model searches the freed ones.
int ZQoptimizeQP_internal(ZQmodel *model, int *status);

namespace {

constexpr double kZeroTol = 1e-4;   // a relaxation value this small reads as 0
constexpr int kBatch = 20;          // binaries probed with one relaxation solve
constexpr int kPrLogBit = 16384;    // debug file bit of the global print level

// pos indexes ilist and pst and is not a column number; obj is the relaxation objective that
// failed to rule the position out.
struct pr_cand {
  int pos;
  double obj;
};

// ilist, pst and cands speak of positions, best and work of the given model's columns. colmap
// leads from a reduced model's column to the given one, and revmap back, with -1 for a column that
// was left out. giveup starts true and is cleared only where run() ends with a proof, so every
// early exit counts as not done.
struct pr_run {
  ZQmodel *model, *sub;
  int N = 0, N1 = 0, sense = 1, msg = 0;
  std::vector<int> ilist, pst;
  std::vector<pr_cand> cands;
  std::vector<double> best, work;
  std::vector<int> colmap, revmap;
  cPRCutList *cuts = nullptr;
  double atol = 1e-6, rtol = 1e-6, inttol = 1e-6, bound = -1e30, inc = 1e30, T = -1;
  double t0 = 0;
  lt_time start{};
  bool giveup = true;
  ZQmipsol *res = nullptr;
  std::FILE *log = nullptr;
};

double secs(const pr_run &p) { return ZQgetTic() - p.t0; }

void say(const pr_run &p, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void say(const pr_run &p, const char *fmt, ...) {
  if (!p.msg || !p.model->cb_log) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  p.model->cb_log(p.model, line, p.model->cb_log_data);
}

void dbg(const pr_run &p, int line, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// Flushing after each message keeps the log complete up to the last step reached, even if a solve
// never returns.
void dbg(const pr_run &p, int line, const char *fmt, ...) {
  if (!p.log) return;
  std::fprintf(p.log, "Line %5d Time = %6.2f", line, secs(p));
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(p.log, fmt, ap);
  va_end(ap);
  std::fflush(p.log);
}
// A macro, so that __LINE__ is the line of the call and not that of dbg.
#define PRDBG(p, ...) dbg((p), __LINE__, __VA_ARGS__)

int miqp_pr_callback_check(ZQmodel *model, lt_time start, double limit) {
  const int r = timelapsed(model, start, 5, 0, limit);
  if (r == -1) return ZQERR_USER_INTERRUPT;
  if (r < -1) return ZQERR_TIME_LIMIT;
  return 0;
}

// Remaining time for the next sub-solve: 0 none, 2017 when used up.
int remaining(const pr_run &p, double *left) {
  *left = -1;
  // Without a limit, left stays -1, and callers pass it on only when positive. With T = 60 and 45
  // seconds used, the next solve gets 15.
  if (p.T <= 0) return 0;
  *left = p.T - get_time_used(p.start);
  return *left < 0 ? ZQERR_TIME_LIMIT : 0;
}

// A used-up time limit returns before status and obj are written, so callers must test the return
// code first.
int solve_relax(pr_run &p, int *status, double *obj) {
  double left;
  if (int rc = remaining(p, &left)) return rc;
  if (left > 0) ZQsetModelDouParameter(p.sub, ZQ_DPARAM_SOLVER_TIMLMT, left);
  *status = 0;
  const int rc = ZQoptimize(p.sub, ZQ_METHOD_BARRIER, status);
  ++p.res->lp_count;
  if (p.sub->sol) accum_sol2mipsol(p.sub->sol, p.res);
  *obj = 0;
  model_get_info(p.sub, ZQ_DINFO_POBJ, obj);
  return rc;
}

// Reads the latest solve of p.sub; a missing solution reads as 0.
double relax_value(const pr_run &p, int j) { return p.sub->sol && p.sub->sol->x ? p.sub->sol->x[j] : 0.0; }

// The row that excludes the current fixings: 1 on positions fixed at 0, -1
// on those fixed at 1; the right-hand side drops by 1 per -1 term.
void fixing_row(const pr_run &p, const int *pos, int n, std::vector<int> &cols,
                std::vector<double> &vals, double *rhs) {
  cols.clear(), vals.clear();
  *rhs = 1.0;
  // Free positions contribute no term, so the row can come out empty; probe_set tests for that.
  for (int i = 0; i < n; ++i) {
    const int k = pos[i];
    if (p.pst[k] == -1) cols.push_back(p.ilist[k]), vals.push_back(1.0);
    if (p.pst[k] == 1) cols.push_back(p.ilist[k]), vals.push_back(-1.0), *rhs -= 1.0;
  }
}

// The bound change is permanent: [0, 1] becomes [1, 1] or [0, 0] in the relaxation. pst[k] must
// not be 0 here, as that would be taken for a fixing at 0. It keeps its value, so the last reduced
// model fixes the column as well.
void fix_at_incumbent(pr_run &p, int k) {
  const int j = p.ilist[k];
  const double v = p.pst[k] == 1 ? 1.0 : 0.0;
  if (p.pst[k] == 1) ZQmodifyLowerBounds(p.sub, 1, &j, &v);
  else ZQmodifyUpperBounds(p.sub, 1, &j, &v);
}

// built stays false when the fixings were proved infeasible or the exclusion row had no term; the
// other fields then hold their defaults. Status 12 means that no MIP result was read.
struct rm_result {
  int status = 12;
  double obj = 0, bestbnd = -1e30;
  bool built = false;
};

// Builds and solves one reduced model; its solution lands in p.work.
int solve_rm(pr_run &p, int stage, const char *name, bool exclude, rm_result *out) {
  ZQmodel *rm = nullptr;
  int built = 0;
  if (int rc = MV_setup_RM(&rm, p.model, p.N, p.ilist.data(), p.pst.data(), p.work.data(),
                           p.colmap.data(), p.revmap.data(), p.cuts, &built))
    return rc;
  if (built != 14) return 0;
  out->built = true;
  int rc = 0;
  if (exclude) {  // at least one candidate leaves its incumbent value
    std::vector<int> cols;
    std::vector<double> vals;
    double rhs = 1.0;
    // Candidates are free in this model, and the row asks at least one of them to move. With
    // incumbent values 0 and 1 it reads x0 - x1 >= 0: the pair (0, 1) gives -1 and is excluded,
    // (1, 1) gives 0 and is allowed.
    for (size_t c = p.N1; c < p.cands.size(); ++c) {
      const int j = p.ilist[p.cands[c].pos];
      if (p.revmap[j] < 0) continue;
      const bool one = p.best[j] > 0.5;
      cols.push_back(p.revmap[j]), vals.push_back(one ? -1.0 : 1.0);
      if (one) rhs -= 1.0;
    }
    // No candidate has a column here, so none can move and there is nothing to solve.
    if (cols.empty()) {
      out->built = false;
      ZQdeleteModel(&rm);
      return 0;
    }
    const int beg[2] = {0, static_cast<int>(cols.size())};
    rc = ZQaddConstraints(rm, 1, "G", nullptr, beg, vals.data(), cols.data(), &rhs);
  }
  double left;
  if (!rc) rc = remaining(p, &left);
  if (!rc) {
    // The tighter of the environment's and the model's tolerance applies: 1e-6 and 1e-4 give 1e-6.
    double er = 0, ea = 0, mr = 0, ma = 0;
    env_get_dou_param(p.model->env, ZQ_DPARAM_MIP_RELOPTTOL, &er);
    env_get_dou_param(p.model->env, ZQ_DPARAM_MIP_ABSOPTTOL, &ea);
    model_get_dou_param(p.model, ZQ_DPARAM_MIP_RELOPTTOL, &mr);
    model_get_dou_param(p.model, ZQ_DPARAM_MIP_ABSOPTTOL, &ma);
    ZQsetModelDouParameter(rm, ZQ_DPARAM_MIP_RELOPTTOL, std::min(er, mr));
    ZQsetModelDouParameter(rm, ZQ_DPARAM_MIP_ABSOPTTOL, std::min(ea, ma));
    if (left > 0) ZQsetModelDouParameter(rm, ZQ_DPARAM_MIP_TIMLIM, left);
    if (stage == 4) ZQsetModelDouParameter(rm, ZQ_DPARAM_MIP_CUTOFFOBJ, p.inc);
    // ctx lives on the stack of this block, so rm must not be solved again after the block ends.
    rm_log_ctx ctx{p.t0, p.t0, p.msg, 0, stage, p.model};
    ZQsetCallback(rm, MV_RM_log, &ctx);
    PRDBG(p, ": Start solving %s\n", name);
    int st = 0;
    rc = ZQoptimizeQP_internal(rm, &st);
    // A reduced model solved as a continuous problem leaves its result in sol only. Copying it to
    // mipsol lets the code below read one place, and its objective serves as its own bound.
    if (rm->sol && !rm->mipsol && ZQmipallocateSolution(rm) == 0) {
      load_sol2mipsol(rm->sol, rm->mipsol, rm->nvars, rm->nvars);
      rm->mipsol->MIPstatus = rm->sol->model_status;
      model_get_info(rm, ZQ_DINFO_POBJ, &rm->mipsol->mip_obj);
      rm->mipsol->mip_bestbound = rm->mipsol->mip_obj;
    }
    if (rm->mipsol) {
      accum_mipsol2mipsol(rm->mipsol, p.res);
      out->status = rm->mipsol->MIPstatus;
      out->obj = rm->mipsol->mip_obj;
      out->bestbnd = rm->mipsol->mip_bestbound;
      // MV_setup_RM has already put the fixed columns into p.work; adding the solved ones
      // completes a point in the given model's columns.
      if (rm->mipsol->mip_x)
        for (int c = 0; c < rm->nvars; ++c) p.work[p.colmap[c]] = rm->mipsol->mip_x[c];
    }
    PRDBG(p, ": End solving %s, errorcode = %d\n", name, rc);
    // The caller then judges by out->status, which is still 12 if the solve left no result.
    if (rc == ZQERR_NUMERIC_INSTABILITY || rc == ZQERR_NOT_SUPPORTED) rc = 0;  // read as a status
  }
  ZQdeleteModel(&rm);
  return rc;
}

// Must run before the next solve_rm, which overwrites p.work.
void take_incumbent(pr_run &p, double obj) {
  p.inc = obj;
  p.best = p.work;
  std::copy(p.best.begin(), p.best.end(), p.res->mip_x);
  p.res->mip_obj = obj;
}

// Strict, in either direction: when maximizing, 12 against an incumbent of 10 gives -2 and is
// better, while an equal objective is not.
bool better(const pr_run &p, double obj) { return p.sense * (obj - p.inc) < 0; }

int probe_one(pr_run &p, int k);

// Tests a whole set with one solve. A temporary row demands that at least one member leaves its
// fixing; if the relaxation then cannot beat the incumbent, all members are fixed together.
// Otherwise the members that moved are settled one by one and the rest are tried again as a
// smaller set.
int probe_set(pr_run &p, std::vector<int> pos, double theta) {
  const int c = static_cast<int>(pos.size());
  // The row makes the deviations add up to at least 1. Over 20 terms the largest is then at least
  // 0.05, far above a threshold of 1e-4, so some member counts as moved and the recursion shrinks.
  const double th = std::min(1.0 / std::max(c, 1), theta);
  std::vector<int> cols;
  std::vector<double> vals;
  double rhs;
  fixing_row(p, pos.data(), c, cols, vals, &rhs);
  if (cols.empty()) return 0;
  // A row with one term is just a bound, and probe_one tests it without adding a row.
  if (cols.size() == 1) {
    for (int k : pos)
      if (p.pst[k] != 0) return probe_one(p, k);
  }
  const int beg[2] = {0, static_cast<int>(cols.size())};
  if (int rc = ZQaddConstraints(p.sub, 1, "G", nullptr, beg, vals.data(), cols.data(), &rhs)) return rc;
  int st = 0;
  double obj = 0;
  int rc = solve_relax(p, &st, &obj);
  // The temporary row is the last one. It is removed before rc is tested, so a failed solve does
  // not leave it in the relaxation.
  const int row = p.sub->ncons - 1;
  ZQdeleteConstraints(p.sub, 1, &row);
  if (rc) return rc;
  if (int e = miqp_pr_callback_check(p.sub, p.start, -1.0)) return e;
  // Infeasible means that no solution departs from these fixings at all.
  if (st == 3) {
    for (int k : pos)
      if (p.pst[k]) fix_at_incumbent(p, k);
    return 0;
  }
  if (st != 1 && st != 2) {
    p.giveup = true;
    return ZQERR_NUMERIC_INSTABILITY;
  }
  // obj bounds every solution that departs from the fixings, so none of them improves on the
  // incumbent by more than the tolerance.
  if (MV_check_optimality(p.sense, p.inc, obj, p.rtol, p.atol)) {
    for (int k : pos)
      if (p.pst[k]) fix_at_incumbent(p, k);
    return 0;
  }
  // The split is finished before any probe_one call, because that call solves the relaxation again
  // and replaces the values read here.
  std::vector<int> stayed, moved;
  for (int k : pos) {
    if (!p.pst[k]) continue;
    const double at = p.pst[k] == 1 ? 1.0 : 0.0;
    (std::fabs(relax_value(p, p.ilist[k]) - at) <= th ? stayed : moved).push_back(k);
  }
  // A single mover becomes a candidate without a solve of its own; pst 0 frees it in the last
  // reduced model.
  if (moved.size() == 1) {
    p.cands.push_back({moved[0], obj});
    p.pst[moved[0]] = 0;
  } else {
    for (int k : moved)
      if (int e = probe_one(p, k)) return e;
  }
  // Movers are already fixed or freed, so only the others need another row.
  if (stayed.size() < pos.size()) return probe_set(p, stayed, th);
  return 0;
}

// Forces position k to the opposite of its fixing and solves. For a binary fixed at 0 the bounds
// go from [0, 1] to [1, 1] and back.
int probe_one(pr_run &p, int k) {
  if (p.pst[k] == 0) return 0;
  const int j = p.ilist[k];
  const double one = 1.0, zero = 0.0;
  const bool at0 = p.pst[k] == -1;
  if (at0) ZQmodifyLowerBounds(p.sub, 1, &j, &one);
  else ZQmodifyUpperBounds(p.sub, 1, &j, &zero);
  int st = 0;
  double obj = 0;
  const int rc = solve_relax(p, &st, &obj);
  // The bound is restored before rc is tested, so an error leaves the relaxation as it was.
  if (at0) ZQmodifyLowerBounds(p.sub, 1, &j, &zero);
  else ZQmodifyUpperBounds(p.sub, 1, &j, &one);
  if (rc) return rc;
  // Either the opposite value is impossible or it cannot beat the incumbent; in both cases the
  // fixing holds for good.
  if (st == 3 || ((st == 1 || st == 2) && MV_check_optimality(p.sense, p.inc, obj, p.rtol, p.atol))) {
    fix_at_incumbent(p, k);
  } else if (st == 1 || st == 2) {
    p.cands.push_back({k, obj});
    p.pst[k] = 0;
  } else {
    p.giveup = true;
    return ZQERR_NUMERIC_INSTABILITY;
  }
  return miqp_pr_callback_check(p.sub, p.start, -1.0);
}

int setup(pr_run &p) {
  ZQmodel *m = p.model, *s = p.sub;
  model_get_dou_param(m, ZQ_DPARAM_MIP_ABSOPTTOL, &p.atol);
  model_get_dou_param(m, ZQ_DPARAM_MIP_INTTOL, &p.inttol);
  model_get_dou_param(m, ZQ_DPARAM_MIP_RELOPTTOL, &p.rtol);
  p.sense = m->objsense < 0 ? -1 : 1;
  p.inc = p.sense * 1e30;
  double T = -1, S = -1;
  model_get_dou_param(s, ZQ_DPARAM_MIP_TIMLIM, &T);
  model_get_dou_param(s, ZQ_DPARAM_SOLVER_TIMLMT, &S);
  // The MIP limit goes before the general solver limit; -1 means none.
  p.T = T > 0 ? T : S > 0 ? S : -1;
  ZQfreeMIPSolutionMemory(m);
  if (int rc = ZQmipallocateSolution(m)) return rc;
  p.res = m->mipsol;
  for (int j = 0; j < s->nvars; ++j) {
    if (!s->vartype || s->vartype[j] == 'C') continue;
    // The work arrays have one entry per column of the given model, so an integer column beyond
    // them could not be mapped back.
    if (j >= m->nvars) return ZQERR_NUMERIC_INSTABILITY;  // not a column of the given model
    // An 'I' column passes only with bounds 0 and 1 within the tolerance, since everything below
    // treats listed columns as binaries.
    if (s->vartype[j] == 'I' &&
        (std::fabs(s->ub[j] - 1) >= p.inttol || std::fabs(s->lb[j]) >= p.inttol))
      return ZQERR_NUMERIC_INSTABILITY;
    p.ilist.push_back(j);
  }
  p.N = static_cast<int>(p.ilist.size());
  p.pst.assign(p.N, 0);
  p.best.assign(m->nvars, 0.0), p.work.assign(m->nvars, 0.0);
  p.colmap.assign(m->nvars, -1), p.revmap.assign(m->nvars, -1);
  // From here on p.sub is a continuous problem; the list in ilist is what remembers which columns
  // were integer.
  std::string types(s->vartype ? s->vartype : "", s->vartype ? s->nvars : 0);
  for (int j : p.ilist) types[j] = 'C';
  if (!types.empty())
    if (int rc = ZQloadVarType(s, types.c_str())) return rc;
  PRDBG(p, ": N = %d\n", p.N);
  return cPRCutList_alloc(&p.cuts, 16);
}

// Stage 1: relaxation and the first reduced model, with a cut per
// infeasible pattern. rm1 receives the reduced model's outcome.
int stage1(pr_run &p, rm_result *rm1, int *F) {
  // Each infeasible round adds a cut against its own pattern, so the next relaxation has to give a
  // different one.
  for (;;) {
    int st = 0;
    double obj = 0;
    PRDBG(p, ": Start solving model_cPR\n");
    if (int rc = solve_relax(p, &st, &obj)) return rc;
    say(p, "Continuous relaxed objective: %f (%.2fs)\n\n", obj, secs(p));
    PRDBG(p, ": model_cPR status = %d, best_bnd = %f\n", st, obj);
    if (st != 1 && st != 2) return ZQERR_NUMERIC_INSTABILITY;
    p.bound = obj;
    p.res->mip_bestbound = obj;
    if (int rc = miqp_pr_callback_check(p.sub, p.start, -1.0)) return rc;
    *F = 0;
    for (int k = 0; k < p.N; ++k) {
      // Only fixings at 0 are made here: a value of 0.00005 gives -1, while 0.3 or 1 leaves the
      // binary free.
      p.pst[k] = std::fabs(relax_value(p, p.ilist[k])) <= kZeroTol ? -1 : 0;
      if (!p.pst[k]) ++*F;
    }
    say(p, "solving model_RM1_%d (%.2fs)\n", *F, secs(p));
    *rm1 = rm_result{};
    // rm1 is cleared before each call, as solve_rm leaves its defaults alone when no model is
    // built.
    if (int rc = solve_rm(p, 2, "model_RM1", false, rm1)) return rc;
    if (rm1->built && rm1->status != 3) return 0;
    PRDBG(p, ": Reduced model is infeasible\n");
    // When more than half of the binaries were free and the model was still infeasible, the method
    // stops: with N = 10, F = 6 ends it and F = 5 adds a cut.
    if (*F > p.N * 0.5) {
      say(p, "\nExit ZQoptimizeMIQP_PR (%.2fs)\n", secs(p));
      return ZQERR_NUMERIC_INSTABILITY;
    }
    if (int rc = MV_addcut_CPR(p.sub, p.N, *F, p.ilist.data(), p.pst.data(), p.cuts)) return rc;
  }
}

int stage3(pr_run &p) {
  say(p, "\nProbing %d (%.2fs)\n", p.N, secs(p));
  PRDBG(p, ": Start strong probing\n");
  // Bounds fixed in one batch stay in the relaxation and tighten the next. N = 45 gives positions
  // 0-19, 20-39 and 40-44; the last, short batch prints no progress line.
  for (int k0 = 0; k0 < p.N; k0 += kBatch) {
    std::vector<int> pos;
    for (int k = k0; k < std::min(p.N, k0 + kBatch); ++k) pos.push_back(k);
    if (int rc = probe_set(p, pos, kZeroTol)) return rc;
    const int done = std::min(p.N, k0 + kBatch);
    if (done % kBatch == 0) say(p, "Probing: remaining %5d (%.2fs)\n", p.N - done, secs(p));
  }
  return 0;
}

int stage4(pr_run &p, double stage_bound) {
  // No candidate survived, so the first reduced model's result stands. Status 8, proved within its
  // own fixings, becomes 1; status 5 is kept.
  if (static_cast<int>(p.cands.size()) <= p.N1) {
    p.bound = stage_bound;
    p.res->mip_bestbound = stage_bound;
    if (p.res->MIPstatus == 8) p.res->MIPstatus = 1;
    return 0;
  }
  if (int rc = miqp_pr_callback_check(p.sub, p.start, -1.0)) return rc;
  say(p, "\nSolving remaining %d submodels in batch (%.2fs)\n",
      static_cast<int>(p.cands.size()) - p.N1, secs(p));
  rm_result r2;
  if (int rc = solve_rm(p, 4, "model_RM2", true, &r2)) return rc;
  if (r2.built) {
    // This optimum covers just the solutions in which some candidate moves.
    if (r2.status == 1 || r2.status == 2) {
      stage_bound = std::min(stage_bound, r2.bestbnd);
      if (better(p, r2.obj)) take_incumbent(p, r2.obj);
    } else if (r2.status == 5 || r2.status == 7 || r2.status == 8) {
      if (better(p, r2.obj)) take_incumbent(p, r2.obj);
      p.res->mip_bestbound = stage_bound, p.res->MIPstatus = r2.status;
      // Statuses 3, 9 and 10 fall through the test below: no solution with a moved candidate was
      // found, and the incumbent stays.
      return ZQERR_NUMERIC_INSTABILITY;
    } else if (r2.status != 3 && r2.status != 9 && r2.status != 10) {
      return ZQERR_NUMERIC_INSTABILITY;
    }
  }
  p.bound = stage_bound;
  // With status 5 even the first reduced model was not solved to the end, so a better solution may
  // exist with all candidates at their incumbent values. The previous model excluded that case,
  // hence this solve without the exclusion row.
  if (p.res->MIPstatus == 5) {
    rm_result r4;
    if (int rc = solve_rm(p, 4, "model_RM4", false, &r4)) return rc;
    if (r4.built && (r4.status == 1 || r4.status == 2)) {
      if (better(p, r4.obj)) {
        take_incumbent(p, r4.obj);
        say(p, "\nFind better solution, objective: %f (%.2fs)\n", r4.obj, secs(p));
      }
      stage_bound = std::min(stage_bound, r4.bestbnd);
    } else if (r4.built && (r4.status == 5 || r4.status == 7 || r4.status == 8)) {
      if (better(p, r4.obj)) take_incumbent(p, r4.obj);
      p.res->mip_bestbound = stage_bound, p.res->MIPstatus = r4.status;
      return ZQERR_NUMERIC_INSTABILITY;
    } else if (r4.built && r4.status != 3 && r4.status != 9 && r4.status != 10) {
      return ZQERR_NUMERIC_INSTABILITY;
    }
  }
  p.res->MIPstatus = ZQ_STATUS_OPTIMAL;
  p.res->mip_bestbound = stage_bound;
  return 0;
}

int run(pr_run &p) {
  if (int rc = setup(p)) return rc;
  rm_result rm1;
  int F = 0;
  if (int rc = stage1(p, &rm1, &F)) return rc;
  PRDBG(p, ": model_RM1 status = %d, best_obj = %f\n", rm1.status, rm1.obj);
  if (rm1.status != 1 && rm1.status != 2 && rm1.status != 5 && rm1.status != 8) {
    say(p, "\nFail to Find Initial integer solution (%.2fs)\n", secs(p));
    return ZQERR_NUMERIC_INSTABILITY;
  }
  say(p, "\nInitial integer objective: %f (%.2fs)\n", rm1.obj, secs(p));
  // With nothing fixed the reduced model was the full one, so its bound holds for the whole model
  // and can replace the relaxation's.
  if (F == p.N) p.bound = rm1.bestbnd;
  take_incumbent(p, rm1.obj);
  // 8 records that the first reduced model was solved to optimality, 5 that it only gave a
  // solution; the later stages branch on this.
  p.res->MIPstatus = rm1.status == 1 || rm1.status == 2 ? 8 : 5;
  if (MV_check_optimality(p.sense, p.inc, p.bound, p.rtol, p.atol)) {
    p.res->MIPstatus = ZQ_STATUS_OPTIMAL;
    p.giveup = false;
    return 0;
  }
  if (int rc = miqp_pr_callback_check(p.sub, p.start, -1.0)) return rc;
  ZQsetModelIntParameter(p.sub, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  // After an unfinished solve the free binaries are unproved too. Those not at 1 in the incumbent
  // are set to -1 so that stage3 probes them; those at 1 stay free.
  if (p.res->MIPstatus == 5)
    for (int k = 0; k < p.N; ++k)
      if (!p.pst[k] && std::fabs(p.best[p.ilist[k]] - 1) > p.inttol) p.pst[k] = -1;
  p.N1 = 0;
  const double stage_bound = p.res->MIPstatus == 5 ? p.inc : rm1.bestbnd;
  if (int rc = stage3(p)) return rc;
  if (int rc = stage4(p, stage_bound)) return rc;
  p.giveup = false;
  return 0;
}

}  // namespace

// Accepts on the absolute or the relative gap. Minimizing with obj 100 and bound 99.99995, the gap
// 0.00005 fails atol 1e-6, but divided by 100 it is 5e-7 and passes rtol 1e-6. A bound beyond obj
// gives a negative gap and passes at once.
bool MV_check_optimality(int sense, double obj, double bound, double rtol, double atol) {
  const double g = sense * (obj - bound);
  if (g <= atol) return true;
  return g / std::max({1.0, std::fabs(obj), std::fabs(bound)}) <= rtol;
}

int cPRCutList_alloc(cPRCutList **list, int capacity) {
  cPRCutList *l = static_cast<cPRCutList *>(std::calloc(1, sizeof(cPRCutList)));
  if (!l) return ZQERR_OUT_OF_MEMORY;
  // Zeroed slots matter because their pointers are freed later, used or not. The capacity is at
  // least 1, since growth works by doubling and would loop forever from 0.
  l->cuts = static_cast<cPR_cut *>(std::calloc(std::max(capacity, 1), sizeof(cPR_cut)));
  if (!l->cuts) {
    std::free(l);
    return ZQERR_OUT_OF_MEMORY;
  }
  l->capacity = std::max(capacity, 1);
  *list = l;
  return 0;
}

// Prepares the arrays of slot count only and leaves count alone; the caller fills the slot and
// then counts it.
int cPRCutList_realloc(cPRCutList *l, int added, int terms) {
  // Grows one slot early: with capacity 16, adding one cut to 15 already doubles it to 32.
  if (l->count + added >= l->capacity) {
    int cap = l->capacity;
    while (l->count + added >= cap) cap *= 2;
    void *p = std::realloc(l->cuts, sizeof(cPR_cut) * cap);
    if (!p) return ZQERR_OUT_OF_MEMORY;
    l->cuts = static_cast<cPR_cut *>(p);
    // realloc leaves the new tail undefined; zeroing it keeps the later free calls valid.
    std::memset(l->cuts + l->capacity, 0, sizeof(cPR_cut) * (cap - l->capacity));
    l->capacity = cap;
  }
  cPR_cut &c = l->cuts[l->count];
  std::free(c.coef), std::free(c.cols);
  // At least one element is requested, because malloc(0) may return null, which would read as out
  // of memory.
  c.coef = static_cast<double *>(std::malloc(sizeof(double) * std::max(terms, 1)));
  c.cols = static_cast<int *>(std::malloc(sizeof(int) * std::max(terms, 1)));
  return c.coef && c.cols ? 0 : ZQERR_OUT_OF_MEMORY;
}

void cPRCutList_free(cPRCutList **list) {
  if (!*list) return;
  // Runs to capacity, not count, because a failed preparation can leave an array in a slot that
  // was not counted.
  for (int k = 0; k < (*list)->capacity; ++k) std::free((*list)->cuts[k].coef), std::free((*list)->cuts[k].cols);
  std::free((*list)->cuts);
  std::free(*list);
  *list = nullptr;
}

// Unlike the rows of probe_set, this one stays in the relaxation, and the copy in the list goes
// into later reduced models. Statuses (-1, 0, -1) give x0 + x2 >= 1.
int MV_addcut_CPR(ZQmodel *relax, int N, int, const int *ilist, const int *pstatus,
                  cPRCutList *list) {
  std::vector<int> cols;
  std::vector<double> vals;
  double rhs = 1.0;
  for (int k = 0; k < N; ++k) {
    if (pstatus[k] == -1) cols.push_back(ilist[k]), vals.push_back(1.0);
    if (pstatus[k] == 1) cols.push_back(ilist[k]), vals.push_back(-1.0), rhs -= 1.0;
  }
  const int n = static_cast<int>(cols.size());
  if (int rc = cPRCutList_realloc(list, 1, n)) return rc;
  cPR_cut &c = list->cuts[list->count++];
  c.nterms = n, c.sense = 'G', c.rhs = rhs;
  std::copy(vals.begin(), vals.end(), c.coef);
  std::copy(cols.begin(), cols.end(), c.cols);
  const int beg[2] = {0, n};
  return ZQaddConstraints(relax, 1, "G", nullptr, beg, c.coef, c.cols, &c.rhs);
}

int ZQoptimizeMIQP_PR(ZQmodel *model, ZQmodel *sub, int *) {
  pr_run p;
  p.model = model, p.sub = sub;
  p.t0 = ZQgetTic();
  p.start = lt_get_cputime();
  int gpl = 0, mpl = 0;
  model_get_int_param(model, ZQ_IPARAM_GOP_PRINTLEVEL, &gpl);
  if (gpl & kPrLogBit) p.log = qp_open_log("TVOMIQPPR.log");
  // Read before the print levels are set to 0 below; afterwards the method's own messages would be
  // lost.
  model_get_int_param(model, ZQ_IPARAM_MIP_PRINTLEVEL, &mpl);
  p.msg = model->cb_log ? mpl : 0;
  say(p, "\nStart ZQoptimizeMIQP_PR\n");
  if (p.log) std::fprintf(p.log, "Line %5d: Start ZQoptimizeMIQP_PR\n", __LINE__);
  int saved[3] = {0, 0, 0};
  const int ids[3] = {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL};
  for (int i = 0; i < 3; ++i) {
    model_get_int_param(model, ids[i], &saved[i]);
    ZQsetModelIntParameter(model, ids[i], 0);
  }
  void *cb = sub->cb_progress, *cbd = sub->cb_progress_data;
  // The repeated relaxation solves run without the sub-model's progress callback, which is put
  // back at the end.
  sub->cb_progress = nullptr;
  int rc;
  try {
    rc = run(p);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // res is still null when setup failed before allocating the solution. The relative gap divides
  // by at least 1: objective 50 and bound 49.5 give 0.01, while 0.5 and 0.25 give 0.25.
  if (p.res) {
    p.res->tot_time = get_ltime_used(p.start);
    p.res->mip_abs_gap = std::fabs(p.res->mip_obj - p.res->mip_bestbound);
    const double d = std::max(std::fabs(p.res->mip_obj), std::fabs(p.res->mip_bestbound));
    p.res->mip_rel_gap = p.res->mip_abs_gap / (d < 1 ? 1.0 : d);
  }
  for (int i = 0; i < 3; ++i) ZQsetModelIntParameter(model, ids[i], saved[i]);
  // An unfinished run without an error code is reported as an error, so the caller does not take
  // its result as proved.
  if (rc || p.giveup) {
    if (!rc) rc = ZQERR_NUMERIC_INSTABILITY;
    if (sub->vartype && !p.ilist.empty()) {
      std::string types(sub->vartype, sub->nvars);
      // Columns that came in as 'I' return as 'B', which allows the same values because setup
      // admitted them only with bounds 0 and 1.
      for (int j : p.ilist) types[j] = 'B';
      ZQloadVarType(sub, types.c_str());
    }
    PRDBG(p, ": errorcode = %d. not_done = %d\n", rc, p.giveup ? 1 : 0);
  }
  sub->cb_progress = cb, sub->cb_progress_data = cbd;
  cPRCutList_free(&p.cuts);
  if (p.log) {
    std::fprintf(p.log, "End ZQoptimizeMIQP_PR, Time = %6.2f\n", secs(p));
    std::fprintf(p.log, "LP_count = %d\n", p.res ? p.res->lp_count : 0);
    std::fclose(p.log);
  }
  return rc;
}
