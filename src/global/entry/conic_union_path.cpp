// The union of conic programs: the quadratic presolve turned the model into
// a conic program only after splitting the sign of a few cone-axis
// variables, so the model is the union of one conic program per sign
// pattern. Pattern i restricts split variable k to [0, u] when bit k of i is
// clear, and to [l, 0] when it is set, with a mirrored variable y = -x
// entering the cone in x's place. Each pattern is a copy of the presolved
// model, solved by the barrier (continuous) or the MIP search (integer)
// under what remains of the global limits; the best solution is kept in the
// presolved model's global block. Only a complete enumeration proves
// anything: a run cut short by a limit keeps status 8 for an incumbent and
// answers the limit's code.
#include <cmath>
#include <string>
#include <vector>

#include "model/model_access.h"
#include "global/bnb/gop.h"
#include "global/entry/entry.h"
#include "global/qp/qp.h"
#include "instruct/opcode_classes.h"
#include "tarvo.h"

namespace {

struct union_run {
  ZQmodel *Q;
  bool integer;
  lt_time start;
  int nsplit = 0;
  const int *vars = nullptr;  // split columns
  const int *cones = nullptr; // the cone each split column is an axis of
  double best = 0;            // incumbent objective
};

double elapsed(const union_run &u) { return std::floor(get_time_used(u.start) * 100.0) / 100.0; }

// The cone member x of cone k (or of any cone holding it) becomes y.
int redirect_member(ZQmodel *c, int k, int x, int y) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int q = pass ? 0 : k; q < c->ncones && (pass || q == k); ++q) {
      char type = 0;
      double alpha = 0;
      int n = 0;
      std::vector<int> members(static_cast<size_t>(c->nvars) + 1);
      if (int rc = ZQgetConeDatai(c, q, &type, &alpha, &n, members.data())) return rc;
      bool found = false;
      for (int t = 0; t < n; ++t)
        if (members[t] == x) members[t] = y, found = true;
      if (found) return ZQmodifyCone(c, type, q, n, members.data(), alpha);
    }
  }
  return 0;
}

// Restricts each split variable to the side pattern i chooses.
int apply_pattern(union_run &u, ZQmodel *c, long i) {
  std::vector<int> flipped, lo_cols, up_cols;
  for (int k = 0; k < u.nsplit; ++k) (i >> k & 1 ? up_cols : lo_cols).push_back(u.vars[k]);
  for (int k = 0; k < u.nsplit; ++k)
    if (i >> k & 1) flipped.push_back(k);
  const std::vector<double> zeros(static_cast<size_t>(u.nsplit), 0.0);
  if (!lo_cols.empty())
    if (int rc = ZQmodifyLowerBounds(c, static_cast<int>(lo_cols.size()), lo_cols.data(), zeros.data()))
      return rc;
  if (!up_cols.empty())
    if (int rc = ZQmodifyUpperBounds(c, static_cast<int>(up_cols.size()), up_cols.data(), zeros.data()))
      return rc;
  if (flipped.empty()) return 0;
  const int nf = static_cast<int>(flipped.size()), n0 = c->nvars;
  std::vector<char> types(nf);
  std::vector<double> cost(nf, 0.0), lb(nf, 0.0), ub(nf), rhs(nf, 0.0), coef(2 * nf, 1.0);
  std::vector<int> colbeg(nf + 1, 0), collen(nf, 0), rowbeg(nf + 1), rowcols(2 * nf);
  for (int t = 0; t < nf; ++t) {
    const int x = u.vars[flipped[t]];
    types[t] = c->vartype ? c->vartype[x] : 'C';
    ub[t] = -c->lb[x];
    rowbeg[t] = 2 * t, rowcols[2 * t] = n0 + t, rowcols[2 * t + 1] = x;
  }
  rowbeg[nf] = 2 * nf;
  std::vector<double> no_coef(1, 0.0);
  std::vector<int> no_rows(1, 0);
  if (int rc = ZQaddVariables(c, nf, types.data(), nullptr, colbeg.data(), collen.data(),
                              no_coef.data(), no_rows.data(), cost.data(), lb.data(), ub.data()))
    return rc;
  std::string rtypes(static_cast<size_t>(nf), 'E');
  if (int rc = ZQaddConstraints(c, nf, rtypes.c_str(), nullptr, rowbeg.data(), coef.data(),
                                rowcols.data(), rhs.data()))
    return rc;
  for (int t = 0; t < nf; ++t)
    if (int rc = redirect_member(c, u.cones[flipped[t]], u.vars[flipped[t]], n0 + t)) return rc;
  return 0;
}

// A global limit less what was used; 2016 when exhausted. A global limit
// below 0 means none: the copy's own setting is left as it is.
int remaining(double limit, double used, double *out, bool *set) {
  *set = limit >= 0;
  *out = limit - used;
  return *set && *out < 0 ? ZQERR_ITER_LIMIT : 0;
}

int set_dou(ZQmodel *c, int id, double limit, double used) {
  double v = 0;
  bool set = false;
  if (int rc = remaining(limit, used, &v, &set)) return rc;
  return set ? ZQsetModelDouParameter(c, id, v) : 0;
}

int set_limits(union_run &u, ZQmodel *c) {
  const GOPPam &g = *u.Q->GOPPam_;
  const ZQgopsol &s = *u.Q->gopsol;
  const double t = elapsed(u);
  if (g.gop_timlim >= 0 && g.gop_timlim <= t) return ZQERR_TIME_LIMIT;
  if (u.integer) {
    if (g.gop_timlim >= 0)
      if (int rc = ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_TIMLIM, g.gop_timlim - t)) return rc;
    if (int rc = set_dou(c, ZQ_DPARAM_MIP_ITRLIM, g.gop_itrlim, s.sim_iter + s.bar_iter + s.nlp_iter))
      return rc;
    if (int rc = set_dou(c, ZQ_DPARAM_MIP_ITRLIM_SIM, g.gop_itrlim_sim, s.sim_iter)) return rc;
    if (int rc = set_dou(c, ZQ_DPARAM_MIP_ITRLIM_IPM, g.gop_itrlim_ipm, s.bar_iter)) return rc;
    if (int rc = set_dou(c, ZQ_DPARAM_MIP_ITRLIM_NLP, g.gop_itrlim_nlp, s.nlp_iter)) return rc;
    return ZQsetModelIntParameter(c, ZQ_IPARAM_MIP_TOPOPT, ZQ_METHOD_BARRIER);
  }
  if (g.gop_timlim >= 0)
    if (int rc = ZQsetModelDouParameter(c, ZQ_DPARAM_SOLVER_TIMLMT, g.gop_timlim - t)) return rc;
  if (int rc = set_dou(c, ZQ_DPARAM_LP_ITRLMT, g.gop_itrlim_sim, s.sim_iter)) return rc;
  double v = 0;
  bool set = false;
  if (int rc = remaining(g.gop_itrlim_ipm, s.bar_iter, &v, &set)) return rc;
  if (set)
    if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_IPM_MAX_ITERATIONS, static_cast<int>(v)))
      return rc;
  return set_dou(c, ZQ_DPARAM_NLP_ITRLMT, g.gop_itrlim_nlp, s.nlp_iter);
}

bool improves(const union_run &u, double obj) {
  if (u.Q->objsense == ZQ_MIN) return obj < u.best;
  if (u.Q->objsense == ZQ_MAX) return obj > u.best;
  return false;
}

// Keeps the copy's solution when it improves the incumbent.
int take_incumbent(union_run &u, ZQmodel *c) {
  ZQgopsol &g = *u.Q->gopsol;
  const int n = u.Q->nvars;
  const double *x = nullptr;
  double obj = 0, bound = 0, pinf = 0;
  if (u.integer && c->mipsol && c->mipsol->mip_x) {
    x = c->mipsol->mip_x, obj = c->mipsol->mip_obj, bound = c->mipsol->mip_bestbound;
  } else if (!u.integer && c->sol && c->sol->x) {
    x = c->sol->x, obj = bound = c->sol->pobj, pinf = c->sol->pinfeas;
  }
  if (!x || !improves(u, obj)) return 0;
  u.best = obj;
  for (int j = 0; j < n; ++j) g.gop_x[j] = x[j];
  g.gop_obj = obj, g.gop_bestbound = bound;
  g.GOPstatus = ZQ_STATUS_LOCAL_OPTIMAL;
  g.gop_abs_gap = std::fabs(obj - bound);
  const double t = elapsed(u);
  if (g.first_time <= 0) g.first_time = t;
  g.best_time = t;
  g.measures[0] = pinf;
  if (u.Q->cb_gop) {
    const auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(u.Q->cb_gop);
    cb(u.Q, u.Q->cb_gop_data, g.gop_obj, g.gop_x);
  }
  if (u.integer) return load_mipsol2mipsol(c->mipsol, u.Q->mipsol, c->nvars, n);
  return load_sol2sol(c->sol, u.Q->sol, c->nvars, n, c->ncons, u.Q->ncons);
}

// One pattern; *stop with the enumeration's result when it must end.
int solve_pattern(union_run &u, long i, bool *stop) {
  int rc = 0;
  ZQmodel *c = ZQcopyModel(u.Q, &rc);
  if (!c) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  ZQgopdeleteSolution(&c->gopsol);
  if (!rc) rc = apply_pattern(u, c, i);
  if (!rc) rc = set_limits(u, c);
  if (!rc) {
    if (u.integer) {
      rc = ZQsolveMIP(c, nullptr);
      if (c->mipsol) accum_mipsol2gopsol(c->mipsol, u.Q->gopsol);
    } else {
      rc = ZQoptimize(c, ZQ_METHOD_BARRIER, nullptr);
      if (c->sol) accum_sol2gopsol(c->sol, u.Q->gopsol);
    }
  }
  if (rc) {
    *stop = true;
    ZQdeleteModel(&c);
    return rc;
  }
  const int s = u.integer ? (c->mipsol ? c->mipsol->MIPstatus : ZQ_STATUS_UNKNOWN)
                          : (c->sol ? c->sol->model_status : ZQ_STATUS_UNKNOWN);
  if (mult_slvsol_ok(s)) rc = take_incumbent(u, c);
  if (!rc && s == ZQ_STATUS_UNBOUNDED) {
    ZQgopsol &g = *u.Q->gopsol;
    g.GOPstatus = ZQ_STATUS_UNBOUNDED;
    g.bb_iter = static_cast<double>(i + 1), g.nbox = static_cast<int>(i + 1);
    g.tot_time = std::floor(elapsed(u));
    *stop = true;
  }
  if (rc) *stop = true;
  ZQdeleteModel(&c);
  return rc;
}

int fresh_blocks(union_run &u) {
  ZQmodel *Q = u.Q;
  ZQgopdeleteSolution(&Q->gopsol);
  ZQfreeMIPSolutionMemory(Q);
  ZQfreeSolutionMemory(Q);
  if (int rc = ZQgopallocateSolution(Q)) return rc;
  if (int rc = load_alloc_gopsol(Q->gopsol, Q->nvars)) return rc;
  Q->gopsol->GOPstatus = ZQ_STATUS_UNKNOWN;
  return u.integer ? ZQmipallocateSolution(Q) : ZQallocateSolution(Q);
}

int enumerate(union_run &u) {
  if (int rc = fresh_blocks(u)) return rc;
  long patterns = 1L << u.nsplit;
  const double limit = u.Q->GOPPam_->gop_branch_limit;
  if (limit >= 0 && static_cast<long>(limit) < patterns) patterns = static_cast<long>(limit);
  for (long i = 0; i < patterns; ++i) {
    bool stop = false;
    const int rc = solve_pattern(u, i, &stop);
    if (stop) return rc;
  }
  ZQgopsol &g = *u.Q->gopsol;
  g.bb_iter = static_cast<double>(patterns), g.nbox = static_cast<int>(patterns);
  g.tot_time = std::floor(elapsed(u));
  if (patterns < (1L << u.nsplit)) {
    // The branch limit cut the enumeration short: nothing is proven.
    return ZQERR_GOP_BRANCH_LIMIT;
  }
  g.GOPstatus = mult_slvsol_ok(g.GOPstatus) ? ZQ_STATUS_OPTIMAL : ZQ_STATUS_INFEASIBLE;
  if (g.GOPstatus == ZQ_STATUS_OPTIMAL) g.gop_bestbound = g.gop_obj, g.gop_abs_gap = 0;
  return 0;
}

}  // namespace

int ZQsolveGOP_subConic(ZQmodel *q, int integer, int *status) {
  if (!q || !q->GOPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  union_run u{q, integer != 0, lt_get_cputime()};
  if (const qp_state *st = qp_state_of(q, false)) {
    u.nsplit = st->nunion, u.vars = st->union_var, u.cones = st->union_blk;
  }
  u.best = q->objsense == ZQ_MAX ? -1e30 : 1e30;
  const int rc = enumerate(u);
  if (status && q->gopsol) *status = q->gopsol->GOPstatus;
  return rc;
}
