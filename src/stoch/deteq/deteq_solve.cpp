// Method 0 of the stochastic solve: the deterministic equivalent. The form
// is chosen (node-wise for linear and mixed-integer matrix cores,
// scenario-wise for nonlinear or instruction-list cores), built or taken
// from the stochastic data, given the owning model's parameters and the
// stochastic limits, and solved as one continuous, mixed-integer or global
// model. The results record gets the expected objective, the bound and
// objective of the solve in the model's sense (bound in 13294, objective in
// 13295 on every path), infeasibilities and iteration counts. The node-wise
// form starts from a basis assembled from the wait-and-see scenario bases.
#include <algorithm>
#include <cmath>

#include "env/subsystem_hooks.h"
#include "model/model.h"
#include "model/results.h"
#include "simplex/poll.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/deteq/deteq.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/scenario_diff.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr int kNotRead = -99;
constexpr int kUnset = -99;  // a basis entry not yet given a status

// A parameter of the equivalent saved before the solve and put back after.
struct saved_int {
  int id, value = kNotRead;
};

int solve_gop(ZQmodel *m, int *status) {
  if (!subsystem_hooks.solve_gop) return ZQERR_NOT_SUPPORTED;
  return subsystem_hooks.solve_gop(m, status);
}

// Stages of the node-wise equivalent for the SBD method: the first
// aggregated stage is the master, and every node at the first model stage
// of the second brings its subtree as one slave.
int sbd_stages(SPData *d, std::vector<int> &rows, std::vector<int> &cols, int *nStages) {
  const SPEventTree &ev = d->stoc;
  const int T = d->core.numStages;
  int first = T - 1;
  if (ev.aggSchemeLen == 2 && ev.aggScheme[0] > 0 && ev.aggScheme[0] + ev.aggScheme[1] == T) first = ev.aggScheme[0];
  if (T < 2) return ZQERR_BAD_DECOMPOSITION_STRUCTURE;
  const int N = ev.stageStart[static_cast<size_t>(T)];
  for (int l = 0; l < N; ++l) {
    int s = 0, c0 = 0, r0 = 0, c1 = static_cast<int>(cols.size()), r1 = static_cast<int>(rows.size());
    if (int rc = ZOV_getStageByNode(&d->core, &d->stoc, l, &s)) return rc;
    ZOV_getDeqColOffsetByNode(d, l, &c0), ZOV_getDeqRowOffsetByNode(d, l, &r0);
    if (l + 1 < N) ZOV_getDeqColOffsetByNode(d, l + 1, &c1), ZOV_getDeqRowOffsetByNode(d, l + 1, &r1);
    int unit = 0;
    if (s >= first) {
      int a = l;
      for (int t = s; t > first; --t) a = ev.parent[static_cast<size_t>(a)];
      unit = 1 + a - ev.stageStart[static_cast<size_t>(first)];
    }
    for (int j = c0; j < c1; ++j) cols[static_cast<size_t>(j)] = unit;
    for (int i = r0; i < r1; ++i) rows[static_cast<size_t>(i)] = unit;
  }
  *nStages = 1 + ev.stageStart[static_cast<size_t>(first) + 1] - ev.stageStart[static_cast<size_t>(first)];
  return 0;
}

int solve_lp(SPData *d, ZQmodel *m, int method, int *status) {
  // Quadratic and conic equivalents go through the same continuous entry
  // as linear ones. With the decomposition option the node-wise equivalent
  // goes to the SBD method; fixed-column elimination is not combined with it.
  if (d->spPam->stoc_deqopt == 10) {
    if (d->spPam->stoc_elim_fxvar != 0 || m != d->stoc.deteqImplicit) return ZQERR_NOT_SUPPORTED;
    int rows = 0, cols = 0, T = 0;
    model_get_info(m, ZQ_IINFO_NUM_CONS, &rows), model_get_info(m, ZQ_IINFO_NUM_VARS, &cols);
    std::vector<int> rs(static_cast<size_t>(rows), 0), cs(static_cast<size_t>(cols), 0);
    if (int rc = sbd_stages(d, rs, cs, &T)) return rc;
    return ZQsolveSBD(m, T, rs.data(), cs.data(), status);
  }
  return ZQoptimize(m, method, status);
}

int solve_mip(SPData *d, ZQmodel *m, int *status) {
  d->info.solveStartCpu = ZQgetTic();
  return ZQsolveMIPSerial(m, status);
}

int solve_global(SPData *d, ZQmodel *m, int *status) {
  d->info.solveStartCpu = ZQgetTic();
  return solve_gop(m, status);
}

int pick_type(SPData *d, int cls) {
  int type = d->spPam->stoc_deteq_type;
  if (type != SP_DETEQ_ANY) return type;
  if (d->chance.numSets > 0) return SP_DETEQ_CHANCE;
  if (cls == 14 || cls == 19 || d->core.instruction()) {
    if (d->core.instruction() && (cls == 10 || cls == 11 || cls == 15 || cls == 16))
      sp_log(d, 1,
             "\n***Warning: This model is represented in MPI format and its model class id is %d.\n***Warning: "
             "Implicit deteq and NBD method may be available when 'ZQ_IPARAM_STOC_MAP_MPI2LP = 1'\n***Warning: "
             "Refer to your user manual for a description of this parameter.\n",
             cls);
    return SP_DETEQ_EXPLICIT;
  }
  return SP_DETEQ_IMPLICIT;
}

ZQmodel *obtain(SPData *d, int type, int *rc) {
  const bool sets = d->chance.numSets > 0;
  if ((type == SP_DETEQ_IMPLICIT || type == SP_DETEQ_EXPLICIT) == sets || type < -1 || type > 2) {
    sp_log(d, 1, "\nDeteq-type: %d, #cc: %d\n", type, d->chance.numSets);
    *rc = ZQERR_ERROR_IN_INPUT;
    return nullptr;
  }
  if (type == SP_DETEQ_IMPLICIT && d->core.instruction()) {
    sp_log(d, 1, "\nSMPI based deteqi is not supported.\n");
    *rc = ZQERR_NOT_SUPPORTED;
    return nullptr;
  }
  ZQmodel *m = ZOV_getDeteqModel(d, type, rc);
  if (m && type == SP_DETEQ_IMPLICIT) ZOV_loadHotBasisDeqi(d);
  return m;
}

const char *form_name(const SPData *d) {
  if (d->stoc.deteqImplicit) return "deteqi";
  if (d->stoc.deteqExplicit) return "deteqe";
  return "deteqc";
}

// Print levels of the equivalent from the stochastic LP and MIP levels.
void print_levels(SPData *d, ZQmodel *m, int type, int cls, saved_int *saved) {
  for (int k = 0; k < 4; ++k) model_get_int_param(m, saved[k].id, &saved[k].value);
  int lp = 0, mip = 0;
  if (d->spPam->stoc_print_level != 0) {
    const int P = d->spPam->lp_print_level, Q = d->spPam->mip_print_level;
    if (type == SP_DETEQ_CHANCE)
      lp = std::max(P - 10, 0), mip = d->spPam->stoc_deqopt == 10 ? std::max(Q - 5, 0) : std::max(Q, 0);
    else if (cls == 15 || cls == 16 || cls == 19)
      lp = std::max(P - 10, 0), mip = std::max(Q, 0);
    else
      lp = std::max(P, 0);
  }
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, lp);
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, lp);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, mip);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PREPRINTLEVEL, 0);
}

enum class path { mip, mip_nlp, global_int, global, continuous };

int run(SPData *d, ZQmodel *m, int cls, int *status, path *how) {
  const SPPam &pam = *d->spPam;
  const bool global = pam.stoc_topopt == 7;
  if (cls >= 15 && cls <= 18) {
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, pam.stoc_time_lim);
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_ITRLIM, pam.stoc_iter_lim);
    *how = path::mip;
    return solve_mip(d, m, status);
  }
  if (global && cls >= 10 && cls <= 19 && cls != 15 && cls != 16 && cls != 17 && cls != 18) {
    ZQsetModelDouParameter(m, ZQ_DPARAM_GOP_TIMLIM, pam.stoc_time_lim);
    *how = cls == 19 ? path::global_int : path::global;
    return solve_global(d, m, status);
  }
  if (cls == 19) {
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, pam.stoc_time_lim);
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_ITRLIM, pam.stoc_iter_lim);
    *how = path::mip_nlp;
    return solve_mip(d, m, status);
  }
  ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_TIMLMT, pam.stoc_time_lim);
  *how = path::continuous;
  d->info.solveStartCpu = ZQgetTic();
  if (cls == 14) {
    if (pam.stoc_topopt == 6) ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVER, 9);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_ITRLMT, pam.stoc_iter_lim);
    return solve_lp(d, m, 0, status);
  }
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_ITRLMT, pam.stoc_iter_lim);
  return solve_lp(d, m, pam.stoc_topopt, status);
}

int geti(ZQmodel *m, int id) {
  int v = 0;
  model_get_info(m, id, &v);
  return v;
}

double getd(ZQmodel *m, int id) {
  double v = 0;
  model_get_info(m, id, &v);
  return v;
}

// The results of a solved equivalent; the bound and the objective are
// stored in the model's sense on every path (13294 bound, 13295 objective).
void fetch(SPData *d, ZQmodel *m, path how, int cls) {
  SPInfo &f = d->info;
  double obj = 0, bound = 0;
  int it[3] = {0, 0, 0};
  switch (how) {
    case path::mip:
    case path::mip_nlp:
      obj = getd(m, ZQ_DINFO_MIP_OBJ), bound = getd(m, ZQ_DINFO_MIP_BESTBOUND);
      it[0] = geti(m, ZQ_IINFO_MIP_SIM_ITER), it[1] = geti(m, ZQ_IINFO_MIP_BAR_ITER), it[2] = geti(m, ZQ_IINFO_MIP_NLP_ITER);
      if (how == path::mip_nlp) f.pInfeas = getd(m, ZQ_DINFO_MIP_PFEAS);
      if (how == path::mip) (cls == 15 ? f.lpCount : f.mipLpCount) += geti(m, ZQ_IINFO_MIP_LPCOUNT);
      if (how == path::mip) ++f.mipCount;
      break;
    case path::global_int:
    case path::global:
      obj = getd(m, ZQ_DINFO_GOP_OBJ), bound = getd(m, ZQ_DINFO_GOP_BESTBOUND);
      f.pInfeas = getd(m, 11617);
      it[0] = geti(m, ZQ_IINFO_GOP_SIM_ITER), it[1] = geti(m, ZQ_IINFO_GOP_BAR_ITER), it[2] = geti(m, ZQ_IINFO_GOP_NLP_ITER);
      if (how == path::global_int) f.mipLpCount += geti(m, ZQ_IINFO_MIP_LPCOUNT), ++f.mipCount;
      break;
    case path::continuous:
      obj = bound = getd(m, ZQ_DINFO_POBJ);
      f.pInfeas = getd(m, ZQ_DINFO_PINFEAS), f.dInfeas = getd(m, ZQ_DINFO_DINFEAS);
      it[0] = geti(m, ZQ_IINFO_SIM_ITER), it[1] = geti(m, ZQ_IINFO_BAR_ITER), it[2] = geti(m, ZQ_IINFO_NLP_ITER);
      break;
  }
  f.evObj = f.bestObj = obj;
  f.bestBound = bound;
  f.simIter += it[0], f.barIter += it[1], f.nlpIter += it[2];
}

}  // namespace

int ZOV_solveDeteq(SPData *d, int *status) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!status) return ZQERR_ILLEGAL_NULL_POINTER;
  int cls = 0;
  if (int rc = ZQI_get_model_type(d->model, &cls)) return rc;
  const int type = pick_type(d, cls);
  sp_log(d, 1, "\nDeterministic equivalent type id %d (model class id: %d)... ", type, cls);
  int rc = 0;
  ZQmodel *m = obtain(d, type, &rc);
  if (!m) return rc ? rc : ZQERR_INTERNAL_ERROR;
  ZOV_memCopyPam(m, d->model);
  ZOV_memCopyCback(m, d->model);
  sp_log(d, 1, "\n\n%s %s objective ...\n", d->core.objSense == 1 ? "Minimizing" : "Maximizing", form_name(d));
  saved_int saved[4] = {{ZQ_IPARAM_LP_PRINTLEVEL}, {ZQ_IPARAM_NLP_PRINTLEVEL}, {ZQ_IPARAM_MIP_PRINTLEVEL},
                        {ZQ_IPARAM_MIP_PRELEVEL}};
  print_levels(d, m, type, cls, saved);
  int dcls = cls;
  ZQI_get_model_type(m, &dcls);
  const int sense = d->core.objSense;
  SPInfo &f = d->info;
  f.evObj = f.bestObj = sense * kInf;
  f.bestBound = std::max(f.bestBound, -sense * kInf);
  path how = path::continuous;
  int st = ZQ_STATUS_UNKNOWN;
  rc = run(d, m, dcls, &st, &how);
  *status = st;
  if (!rc && sp_status_solved(st)) fetch(d, m, how, dcls);
  if (!rc && type == SP_DETEQ_CHANCE) rc = XSPGA_CalcCCPSlacks(d, m, sp_num_scenarios(d));
  if (!rc) {
    f.status = st;
    if (timelapsed(d->model, d->info.deteqStamp, 16, 1, -1.0)) rc = ZQERR_USER_INTERRUPT;
  }
  for (const saved_int &s : saved)
    if (s.value != kNotRead) ZQsetModelIntParameter(m, s.id, s.value);
  return rc;
}

// ---------------------------------------------------------------------------
// Warm start of the node-wise equivalent from the scenario bases

namespace {

struct hot_basis {
  SPData *d;
  int rows = 0, cols = 0, count = 0;
  std::vector<int> &bas;
};

// Copies a scenario's statuses of node a's stage into the node's slots;
// false once the basic count reaches the row count.
bool copy_node(hot_basis &h, int scen, int a, int t) {
  const SPCore &c = h.d->core;
  // Row statuses follow the column statuses of all scenarios.
  const size_t C = static_cast<size_t>(sp_num_scenarios(h.d)) * static_cast<size_t>(h.d->core.numCols);
  int col0 = 0, row0 = 0;
  ZOV_getDeqColOffsetByNode(h.d, a, &col0);
  ZOV_getDeqRowOffsetByNode(h.d, a, &row0);
  const int n = c.numCols, m = c.numRows, ts = t;
  for (int l = 0; l < c.stageCols[static_cast<size_t>(ts)]; ++l) {
    int &slot = h.bas[static_cast<size_t>(col0 + l)];
    if (slot != kUnset) continue;
    slot = h.d->wsBases[static_cast<size_t>(scen) * n + c.colStageBeg[static_cast<size_t>(ts)] + l];
    if (slot >= 0 && ++h.count >= h.rows) return false;
  }
  for (int l = 0; l < c.stageRows[static_cast<size_t>(ts)]; ++l) {
    int &slot = h.bas[static_cast<size_t>(h.cols + row0 + l)];
    if (slot != kUnset) continue;
    slot = h.d->wsBases[C + static_cast<size_t>(scen) * m + c.rowStageBeg[static_cast<size_t>(ts)] + l];
    if (slot >= 0 && ++h.count >= h.rows) return false;
  }
  return true;
}

// Makes slacks basic, node by node from the last stage up, until the
// basic count equals the row count; 2015 for an unset row.
int complete_with_slacks(hot_basis &h) {
  const SPCore &c = h.d->core;
  const SPEventTree &ev = h.d->stoc;
  bool added = true;
  while (h.count < h.rows && added && c.numStages > 1) {
    added = false;
    for (int s = c.numStages - 1; s >= 1 && h.count < h.rows; --s) {
      int prev = -1;
      for (int a = ev.stageStart[static_cast<size_t>(s)]; a < ev.stageStart[static_cast<size_t>(s) + 1] && h.count < h.rows; ++a) {
        int row0 = 0;
        ZOV_getDeqRowOffsetByNode(h.d, a, &row0);
        const int width = c.stageRows[static_cast<size_t>(s)];
        int pick = -1;
        if (prev >= 0 && prev < width && h.bas[static_cast<size_t>(h.cols + row0 + prev)] < 0) pick = prev;
        for (int l = 0; pick < 0 && l < width; ++l) {
          const int v = h.bas[static_cast<size_t>(h.cols + row0 + l)];
          if (v == kUnset) return ZQERR_INTERNAL_ERROR;
          if (v < 0) pick = l;
        }
        if (pick < 0) {
          sp_log(h.d, 4, "\n***Warning: search for nonbasic slack failed in deteqi (stage: %d)\n", s);
          continue;
        }
        h.bas[static_cast<size_t>(h.cols + row0 + pick)] = 9;
        prev = pick, ++h.count, added = true;
      }
    }
  }
  return 0;
}

}  // namespace

int ZOV_loadHotBasisDeqi(SPData *d) {
  int restart = 0;
  model_get_int_param(d->model, ZQ_IPARAM_SOLVER_RESTART, &restart);
  if (restart != 0) return 0;
  ZQmodel *m = d->stoc.deteqImplicit;
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (d->wsBases.empty() || d->core.colStageBeg.empty() || d->wsStatsCount != sp_num_scenarios(d))
    return ZQERR_INFO_NOT_AVAILABLE;
  hot_basis h{d, 0, 0, 0, d->deteqBasis};
  model_get_info(m, ZQ_IINFO_NUM_CONS, &h.rows);
  model_get_info(m, ZQ_IINFO_NUM_VARS, &h.cols);
  d->deteqBasis.assign(static_cast<size_t>(h.rows + h.cols), kUnset);
  const int S = sp_num_scenarios(d);
  for (int sc = 0; sc < S; ++sc) {
    int len = 0;
    if (int rc = ZOV_getNodeListByScenario(&d->core, &d->stoc, sc, nullptr, &len)) return rc;
    const std::vector<int> path(d->stoc.pathBuf.begin(), d->stoc.pathBuf.begin() + len);
    for (int k = len - 1; k >= 0; --k)
      if (!copy_node(h, sc, path[static_cast<size_t>(k)], len - 1 - k)) return 0;
  }
  if (int rc = complete_with_slacks(h)) return rc;
  if (h.count != h.rows) return ZQERR_INTERNAL_ERROR;
  if (ZQloadBasis(m, d->deteqBasis.data(), d->deteqBasis.data() + h.cols) == 0) {
    sp_log(d, 2, "\nLoaded advanced basis (deteqi) ...\n");
  } else {
    sp_log(d, 2, "\nFailed to load advanced basis (deteqi) ...\n");
  }
  return 0;
}
