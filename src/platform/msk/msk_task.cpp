// Environment, task, parameter and data entry points of the optimizer layer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>

#include "platform/msk/msk_task.h"

namespace tarvo_msk {

namespace {

constexpr double kInfBound = 1e30;
constexpr int kIntMax = 2147483647;

}  // namespace

const std::vector<IntParamDef> &int_params() {
  static const std::vector<IntParamDef> table = {
      {"MSK_IPAR_LOG", 0, 10, 0, kIntMax},
      {"MSK_IPAR_LOG_INTPNT", 1, 1, 0, kIntMax},
      {"MSK_IPAR_LOG_SIM", 2, 1, 0, kIntMax},
      {"MSK_IPAR_LOG_BI", 3, 1, 0, kIntMax},
      {"MSK_IPAR_CHECK_CONVEXITY", 4, 1, 0, 2},
      {"MSK_IPAR_INTPNT_MAX_ITERATIONS", 5, 400, 0, kIntMax},
      {"MSK_IPAR_BI_MAX_ITERATIONS", 6, 1000000, 0, kIntMax},
      {"MSK_IPAR_SIM_MAX_ITERATIONS", 7, 10000000, 0, kIntMax},
      {"MSK_IPAR_INTPNT_SOLVE_FORM", 8, 0, 0, 2},
      {"MSK_IPAR_PRESOLVE_USE", 9, 2, 0, 2},
      {"MSK_IPAR_PRESOLVE_ELIMINATOR_MAX_NUM_TRIES", 10, -1, -1, kIntMax},
      {"MSK_IPAR_PRESOLVE_LINDEP_USE", 11, 1, 0, 1},
      {"MSK_IPAR_INTPNT_BASIS", 12, 1, 0, 2},
      {"MSK_IPAR_NUM_THREADS", 13, 0, 0, kIntMax},
      {"MSK_IPAR_OPTIMIZER", 14, MSK_OPTIMIZER_FREE, 0, 6},
      {"MSK_IPAR_SIM_HOTSTART", 15, 1, 0, 2},
      {"MSK_IPAR_BASIS_SOLVE_USE_PLUS_ONE", 16, 0, 0, 1},
      {"MSK_IPAR_INTPNT_OFF_COL_TRH", 17, 40, 0, kIntMax},
      {"MSK_IPAR_SIM_SCALING", 18, 0, 0, 2},
      {"MSK_IPAR_SIM_SOLVE_FORM", 19, 0, 0, 2},
      {"MSK_IPAR_SIM_PRIMAL_SELECTION", 20, 0, 0, 5},
      {"MSK_IPAR_SIM_DUAL_SELECTION", 21, 0, 0, 5},
      {"MSK_IPAR_WRITE_GENERIC_NAMES", MSK_IPAR_WRITE_GENERIC_NAMES, 0, 0, 1},
  };
  return table;
}

const std::vector<DouParamDef> &dou_params() {
  static const std::vector<DouParamDef> table = {
      {"MSK_DPAR_INTPNT_TOL_INFEAS", 1e-10, 0, 1},
      {"MSK_DPAR_INTPNT_CO_TOL_INFEAS", 1e-10, 0, 1},
      {"MSK_DPAR_INTPNT_TOL_PATH", 1e-8, 0, 1},
      {"MSK_DPAR_INTPNT_TOL_PFEAS", 1e-8, 0, 1},
      {"MSK_DPAR_INTPNT_CO_TOL_PFEAS", 1e-8, 0, 1},
      {"MSK_DPAR_INTPNT_TOL_REL_STEP", 0.9999, 1e-4, 0.999999},
      {"MSK_DPAR_INTPNT_TOL_PSAFE", 1.0, 1e-4, 1e30},
      {"MSK_DPAR_INTPNT_TOL_DFEAS", 1e-8, 0, 1},
      {"MSK_DPAR_INTPNT_CO_TOL_DFEAS", 1e-8, 0, 1},
      {"MSK_DPAR_INTPNT_TOL_DSAFE", 1.0, 1e-4, 1e30},
      {"MSK_DPAR_INTPNT_TOL_MU_RED", 1e-16, 0, 1},
      {"MSK_DPAR_INTPNT_CO_TOL_MU_RED", 1e-8, 0, 1},
      {"MSK_DPAR_BASIS_REL_TOL_S", 1e-12, 0, 1e30},
      {"MSK_DPAR_BASIS_TOL_S", 1e-7, 1e-9, 1e30},
      {"MSK_DPAR_BASIS_TOL_X", 1e-7, 1e-9, 1e30},
      {"MSK_DPAR_SIM_LU_TOL_REL_PIV", 0.01, 1e-6, 0.999999},
      {"MSK_DPAR_INTPNT_TOL_REL_GAP", 1e-8, 1e-14, 1e30},
      {"MSK_DPAR_INTPNT_CO_TOL_REL_GAP", 1e-8, 0, 1},
      {"MSK_DPAR_INTPNT_CO_TOL_NEAR_REL", 1000, 1, 1e30},
      {"MSK_DPAR_OPTIMIZER_MAX_TIME", -1, -1e30, 1e30},
      {"MSK_DPAR_LOWER_OBJ_CUT", -1e30, -1e30, 1e30},
      {"MSK_DPAR_UPPER_OBJ_CUT", 1e30, -1e30, 1e30},
      {"MSK_DPAR_PRESOLVE_TOL_X", 1e-8, 0, 1e30},
      {"MSK_DPAR_PRESOLVE_TOL_S", 1e-8, 0, 1e30},
  };
  return table;
}

int int_param_slot(const char *name) {
  if (!name) return -1;
  const auto &t = int_params();
  for (size_t k = 0; k < t.size(); ++k)
    if (std::strcmp(t[k].name, name) == 0) return static_cast<int>(k);
  return -1;
}

int dou_param_slot(const char *name) {
  if (!name) return -1;
  const auto &t = dou_params();
  for (size_t k = 0; k < t.size(); ++k)
    if (std::strcmp(t[k].name, name) == 0) return static_cast<int>(k);
  return -1;
}

int ipar(const msk_task_s *t, const char *name) { return t->ipar[int_param_slot(name)]; }
double dpar(const msk_task_s *t, const char *name) { return t->dpar[dou_param_slot(name)]; }

void log_line(msk_task_s *t, int stream, const std::string &text) {
  if (stream < 0 || stream > 3) return;
  if (t->streams[stream]) t->streams[stream](t->stream_handles[stream], text.c_str());
}

bool valid_bound_key(int k) { return k >= MSK_BK_LO && k <= MSK_BK_RA; }

void reset_solutions(msk_task_s *t) {
  t->itr = Solution();
  t->bas = Solution();
  t->basis_ready = false;
  t->head.clear();
}

}  // namespace tarvo_msk

using namespace tarvo_msk;

namespace {

bool bad_double(double v) { return std::isnan(v); }

// Validates one bound pair for its key.
bool bound_ok(int bk, double bl, double bu) {
  if (!valid_bound_key(bk) || bad_double(bl) || bad_double(bu)) return false;
  if (bk == MSK_BK_RA && bl > bu) return false;
  return true;
}

// Solutions stay readable after a data change (a basis can be reused), but
// the factorised basis no longer matches the data.
void data_changed(msk_task_s *t) { t->basis_ready = false; }

template <class F>
MSKrescodee guarded(F &&f) {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    return MSK_RES_ERR_SPACE;
  }
}

}  // namespace

extern "C" {

MSK_API MSKrescodee MSK_makeenv(MSKenv_t *env, const char * /*dbgfile*/) {
  if (!env) return MSK_RES_ERR_NULL_POINTER;
  *env = nullptr;
  return guarded([&] {
    *env = new msk_env_s();
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_deleteenv(MSKenv_t *env) {
  if (!env) return MSK_RES_ERR_NULL_POINTER;
  delete *env;
  *env = nullptr;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getversion(MSKint32t *major, MSKint32t *minor, MSKint32t *revision) {
  if (major) *major = 9;
  if (minor) *minor = 2;
  if (revision) *revision = 0;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_checkversion(MSKenv_t env, MSKint32t major, MSKint32t /*minor*/,
                                     MSKint32t /*revision*/) {
  if (!env) return MSK_RES_ERR_NULL_ENV;
  return major == 9 ? MSK_RES_OK : MSK_RES_ERR_INTERNAL;
}

MSK_API MSKrescodee MSK_putexitfunc(MSKenv_t env, MSKexitfunc exitfunc, MSKuserhandle_t handle) {
  if (!env) return MSK_RES_ERR_NULL_ENV;
  // Models solving on several threads share one environment and install
  // their handler at every solve: the pair is written under a lock.
  static std::mutex exit_lock;
  std::lock_guard<std::mutex> hold(exit_lock);
  env->exitfunc = exitfunc;
  env->exithandle = handle;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_linkfunctoenvstream(MSKenv_t env, MSKstreamtypee whichstream,
                                            MSKuserhandle_t handle, MSKstreamfunc func) {
  if (!env) return MSK_RES_ERR_NULL_ENV;
  if (whichstream < 0 || whichstream > 3) return MSK_RES_ERR_INDEX;
  env->streams[whichstream] = func;
  env->stream_handles[whichstream] = handle;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_makeenv6(MSKenv_t *, MSKuserhandle_t, void *, void *, const char *) {
  return MSK_RES_ERR_INTERNAL;
}

MSK_API MSKrescodee MSK_putcallbackfunc6(MSKtask_t, void *, MSKuserhandle_t) {
  return MSK_RES_ERR_INTERNAL;
}

MSK_API MSKrescodee MSK_maketask(MSKenv_t env, MSKint32t maxnumcon, MSKint32t maxnumvar,
                                 MSKtask_t *task) {
  if (!task) return MSK_RES_ERR_NULL_POINTER;
  *task = nullptr;
  if (!env) return MSK_RES_ERR_NULL_ENV;
  if (maxnumcon < 0 || maxnumvar < 0) return MSK_RES_ERR_DIMENSION;
  return guarded([&] {
    auto *t = new msk_task_s();
    t->env = env;
    t->maxnumcon = maxnumcon;
    t->maxnumvar = maxnumvar;
    for (const auto &p : int_params()) t->ipar.push_back(p.def);
    for (const auto &p : dou_params()) t->dpar.push_back(p.def);
    for (int s = 0; s < 4; ++s) {
      t->streams[s] = env->streams[s];
      t->stream_handles[s] = env->stream_handles[s];
    }
    *task = t;
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_deletetask(MSKtask_t *task) {
  if (!task) return MSK_RES_ERR_NULL_POINTER;
  delete *task;
  *task = nullptr;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_puttaskname(MSKtask_t task, const char *taskname) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  return guarded([&] {
    task->name = taskname ? taskname : "";
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_getenv(MSKtask_t task, MSKenv_t *env) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!env) return MSK_RES_ERR_NULL_POINTER;
  *env = task->env;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getnumcon(MSKtask_t task, MSKint32t *numcon) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!numcon) return MSK_RES_ERR_NULL_POINTER;
  *numcon = task->numcon;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getnumvar(MSKtask_t task, MSKint32t *numvar) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!numvar) return MSK_RES_ERR_NULL_POINTER;
  *numvar = task->numvar;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putnaintparam(MSKtask_t task, const char *paramname, MSKint32t parvalue) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  int k = int_param_slot(paramname);
  if (k < 0) return MSK_RES_ERR_PARAM_NAME;
  const IntParamDef &d = int_params()[k];
  if (parvalue < d.lo || parvalue > d.hi) return MSK_RES_ERR_PARAM_VALUE;
  task->ipar[k] = parvalue;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putnadouparam(MSKtask_t task, const char *paramname, MSKrealt parvalue) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  int k = dou_param_slot(paramname);
  if (k < 0) return MSK_RES_ERR_PARAM_NAME;
  const DouParamDef &d = dou_params()[k];
  if (!(parvalue >= d.lo && parvalue <= d.hi)) return MSK_RES_ERR_PARAM_VALUE;
  task->dpar[k] = parvalue;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getnaintparam(MSKtask_t task, const char *paramname, MSKint32t *parvalue) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!parvalue) return MSK_RES_ERR_NULL_POINTER;
  int k = int_param_slot(paramname);
  if (k < 0) return MSK_RES_ERR_PARAM_NAME;
  *parvalue = task->ipar[k];
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getnadouparam(MSKtask_t task, const char *paramname, MSKrealt *parvalue) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!parvalue) return MSK_RES_ERR_NULL_POINTER;
  int k = dou_param_slot(paramname);
  if (k < 0) return MSK_RES_ERR_PARAM_NAME;
  *parvalue = task->dpar[k];
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putintparam(MSKtask_t task, MSKint32t param, MSKint32t parvalue) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  const auto &t = int_params();
  for (size_t k = 0; k < t.size(); ++k)
    if (t[k].index == param) {
      if (parvalue < t[k].lo || parvalue > t[k].hi) return MSK_RES_ERR_PARAM_VALUE;
      task->ipar[k] = parvalue;
      return MSK_RES_OK;
    }
  return MSK_RES_ERR_PARAM_NAME;
}

MSK_API MSKrescodee MSK_inputdata(MSKtask_t task, MSKint32t maxnumcon, MSKint32t maxnumvar,
                                  MSKint32t numcon, MSKint32t numvar, const MSKrealt *c,
                                  MSKrealt cfix, const MSKint32t *aptrb, const MSKint32t *aptre,
                                  const MSKint32t *asub, const MSKrealt *aval,
                                  const MSKboundkeye *bkc, const MSKrealt *blc, const MSKrealt *buc,
                                  const MSKboundkeye *bkx, const MSKrealt *blx,
                                  const MSKrealt *bux) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (numcon < 0 || numvar < 0 || maxnumcon < numcon || maxnumvar < numvar)
    return MSK_RES_ERR_DIMENSION;
  if (numvar > 0 && (!aptrb || !aptre || !bkx || !blx || !bux)) return MSK_RES_ERR_NULL_POINTER;
  if (numcon > 0 && (!bkc || !blc || !buc)) return MSK_RES_ERR_NULL_POINTER;
  if (bad_double(cfix)) return MSK_RES_ERR_PARAM_VALUE;
  // Validate everything before the first write.
  for (int j = 0; j < numvar; ++j) {
    if (aptre[j] < aptrb[j] || aptrb[j] < 0) return MSK_RES_ERR_INDEX;
    if (aptre[j] > aptrb[j] && (!asub || !aval)) return MSK_RES_ERR_NULL_POINTER;
    for (int k = aptrb[j]; k < aptre[j]; ++k) {
      if (asub[k] < 0 || asub[k] >= numcon) return MSK_RES_ERR_INDEX;
      if (!std::isfinite(aval[k])) return MSK_RES_ERR_PARAM_VALUE;
    }
    if (!bound_ok(bkx[j], blx[j], bux[j])) return MSK_RES_ERR_BOUND_KEY;
    if (c && !std::isfinite(c[j])) return MSK_RES_ERR_PARAM_VALUE;
  }
  for (int i = 0; i < numcon; ++i)
    if (!bound_ok(bkc[i], blc[i], buc[i])) return MSK_RES_ERR_BOUND_KEY;
  return guarded([&] {
    std::vector<std::vector<std::pair<int, double>>> cols(numvar);
    for (int j = 0; j < numvar; ++j) {
      auto &col = cols[j];
      for (int k = aptrb[j]; k < aptre[j]; ++k) col.emplace_back(asub[k], aval[k]);
      std::sort(col.begin(), col.end());
      // Duplicate entries add up.
      size_t w = 0;
      for (size_t r = 0; r < col.size(); ++r) {
        if (w > 0 && col[w - 1].first == col[r].first)
          col[w - 1].second += col[r].second;
        else
          col[w++] = col[r];
      }
      col.resize(w);
    }
    msk_task_s &t = *task;
    t.maxnumcon = std::max(maxnumcon, t.maxnumcon);
    t.maxnumvar = std::max(maxnumvar, t.maxnumvar);
    t.numcon = numcon;
    t.numvar = numvar;
    t.acol.swap(cols);
    t.c.assign(numvar, 0.0);
    if (c) std::copy(c, c + numvar, t.c.begin());
    t.cfix = cfix;
    t.bkc.assign(bkc, bkc + numcon);
    t.blc.assign(blc, blc + numcon);
    t.buc.assign(buc, buc + numcon);
    t.bkx.assign(bkx, bkx + numvar);
    t.blx.assign(blx, blx + numvar);
    t.bux.assign(bux, bux + numvar);
    // Data that referred to the old dimensions is dropped.
    t.qobj.clear();
    t.qcon.clear();
    t.cones.clear();
    t.barc.clear();
    t.bara.clear();
    reset_solutions(&t);
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_putobjsense(MSKtask_t task, MSKobjsensee sense) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (sense != MSK_OBJECTIVE_SENSE_MINIMIZE && sense != MSK_OBJECTIVE_SENSE_MAXIMIZE)
    return MSK_RES_ERR_PARAM_VALUE;
  task->sense = sense;
  data_changed(task);
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putmaxnumqnz(MSKtask_t task, MSKint64t maxnumqnz) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (maxnumqnz < 0) return MSK_RES_ERR_MAXNUM;
  task->maxnumqnz = maxnumqnz;
  return MSK_RES_OK;
}

namespace {

MSKrescodee check_q(const msk_task_s *t, int num, const int *subi, const int *subj,
                    const double *val, int upper_code) {
  if (num < 0) return MSK_RES_ERR_DIMENSION;
  if (num > 0 && (!subi || !subj || !val)) return MSK_RES_ERR_NULL_POINTER;
  for (int k = 0; k < num; ++k) {
    if (subi[k] < 0 || subi[k] >= t->numvar || subj[k] < 0 || subj[k] >= t->numvar)
      return MSK_RES_ERR_INDEX;
    if (subi[k] < subj[k]) return upper_code;
    if (!std::isfinite(val[k])) return MSK_RES_ERR_PARAM_VALUE;
  }
  return MSK_RES_OK;
}

}  // namespace

MSK_API MSKrescodee MSK_putqobj(MSKtask_t task, MSKint32t numqonz, const MSKint32t *qosubi,
                                const MSKint32t *qosubj, const MSKrealt *qoval) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (MSKrescodee r =
          check_q(task, numqonz, qosubi, qosubj, qoval, MSK_RES_ERR_QOBJ_UPPER_TRIANGLE))
    return r;
  return guarded([&] {
    std::map<std::pair<int, int>, double> q;
    for (int k = 0; k < numqonz; ++k) q[{qosubi[k], qosubj[k]}] += qoval[k];
    task->qobj.swap(q);
    data_changed(task);
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_putqcon(MSKtask_t task, MSKint32t numqcnz, const MSKint32t *qcsubk,
                                const MSKint32t *qcsubi, const MSKint32t *qcsubj,
                                const MSKrealt *qcval) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (numqcnz > 0 && !qcsubk) return MSK_RES_ERR_NULL_POINTER;
  if (MSKrescodee r =
          check_q(task, numqcnz, qcsubi, qcsubj, qcval, MSK_RES_ERR_QCON_UPPER_TRIANGLE))
    return r;
  for (int k = 0; k < numqcnz; ++k)
    if (qcsubk[k] < 0 || qcsubk[k] >= task->numcon) return MSK_RES_ERR_INDEX;
  return guarded([&] {
    std::map<int, std::map<std::pair<int, int>, double>> q;
    for (int k = 0; k < numqcnz; ++k) q[qcsubk[k]][{qcsubi[k], qcsubj[k]}] += qcval[k];
    task->qcon.swap(q);
    data_changed(task);
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_putmaxnumcone(MSKtask_t task, MSKint32t maxnumcone) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (maxnumcone < static_cast<int>(task->cones.size())) return MSK_RES_ERR_MAXNUM;
  task->maxnumcone = maxnumcone;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_appendcone(MSKtask_t task, MSKconetypee ct, MSKrealt conepar,
                                   MSKint32t nummem, const MSKint32t *submem) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (nummem > 0 && !submem) return MSK_RES_ERR_NULL_POINTER;
  switch (ct) {
    case MSK_CT_QUAD:
      if (nummem < 1) return MSK_RES_ERR_CONE_SIZE;
      break;
    case MSK_CT_RQUAD:
      if (nummem < 2) return MSK_RES_ERR_CONE_SIZE;
      break;
    case MSK_CT_PEXP:
      if (nummem != 3) return MSK_RES_ERR_CONE_SIZE;
      break;
    case MSK_CT_PPOW:
      if (nummem < 2) return MSK_RES_ERR_CONE_SIZE;
      if (!(conepar > 0 && conepar < 1)) return MSK_RES_ERR_CONE_PARAMETER;
      break;
    default:
      return MSK_RES_ERR_CONE_TYPE;
  }
  std::set<int> mine;
  for (int k = 0; k < nummem; ++k) {
    if (submem[k] < 0 || submem[k] >= task->numvar) return MSK_RES_ERR_INDEX;
    if (!mine.insert(submem[k]).second) return MSK_RES_ERR_CONE_OVERLAP;
  }
  for (const ConeData &c : task->cones)
    for (int v : c.members)
      if (mine.count(v)) return MSK_RES_ERR_CONE_OVERLAP;
  return guarded([&] {
    ConeData c;
    c.type = ct;
    c.par = (ct == MSK_CT_PPOW) ? conepar : 0.0;
    c.members.assign(submem, submem + nummem);
    task->cones.push_back(std::move(c));
    task->maxnumcone = std::max(task->maxnumcone, static_cast<int>(task->cones.size()));
    data_changed(task);
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_appendbarvars(MSKtask_t task, MSKint32t num, const MSKint32t *dim) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (num < 0) return MSK_RES_ERR_DIMENSION;
  if (num > 0 && !dim) return MSK_RES_ERR_NULL_POINTER;
  for (int k = 0; k < num; ++k)
    if (dim[k] < 1 || dim[k] > 2000) return MSK_RES_ERR_DIMENSION;
  return guarded([&] {
    task->bardim.insert(task->bardim.end(), dim, dim + num);
    data_changed(task);
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_appendsparsesymmat(MSKtask_t task, MSKint32t dim, MSKint64t nz,
                                           const MSKint32t *subi, const MSKint32t *subj,
                                           const MSKrealt *valij, MSKint64t *idx) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!idx || (nz > 0 && (!subi || !subj || !valij))) return MSK_RES_ERR_NULL_POINTER;
  if (dim < 1 || nz < 0) return MSK_RES_ERR_DIMENSION;
  for (int64_t k = 0; k < nz; ++k) {
    if (subi[k] < 0 || subi[k] >= dim || subj[k] < 0 || subj[k] >= dim) return MSK_RES_ERR_INDEX;
    if (subi[k] < subj[k]) return MSK_RES_ERR_SYM_MAT;
    if (!std::isfinite(valij[k])) return MSK_RES_ERR_PARAM_VALUE;
  }
  return guarded([&] {
    SymMat s;
    s.dim = dim;
    s.i.assign(subi, subi + nz);
    s.j.assign(subj, subj + nz);
    s.v.assign(valij, valij + nz);
    task->symmats.push_back(std::move(s));
    *idx = static_cast<int64_t>(task->symmats.size()) - 1;
    return MSK_RES_OK;
  });
}

namespace {

MSKrescodee check_symsum(const msk_task_s *t, int j, int64_t num, const int64_t *sub,
                         const double *w) {
  if (j < 0 || j >= static_cast<int>(t->bardim.size())) return MSK_RES_ERR_INDEX;
  if (num < 0) return MSK_RES_ERR_DIMENSION;
  if (num > 0 && (!sub || !w)) return MSK_RES_ERR_NULL_POINTER;
  for (int64_t k = 0; k < num; ++k) {
    if (sub[k] < 0 || sub[k] >= static_cast<int64_t>(t->symmats.size())) return MSK_RES_ERR_INDEX;
    if (t->symmats[sub[k]].dim != t->bardim[j]) return MSK_RES_ERR_DIMENSION;
    if (!std::isfinite(w[k])) return MSK_RES_ERR_PARAM_VALUE;
  }
  return MSK_RES_OK;
}

}  // namespace

MSK_API MSKrescodee MSK_putbarcj(MSKtask_t task, MSKint32t j, MSKint64t num, const MSKint64t *sub,
                                 const MSKrealt *weights) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (MSKrescodee r = check_symsum(task, j, num, sub, weights)) return r;
  return guarded([&] {
    SymSum s;
    for (int64_t k = 0; k < num; ++k) s.emplace_back(sub[k], weights[k]);
    task->barc[j] = std::move(s);
    data_changed(task);
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_putbaraij(MSKtask_t task, MSKint32t i, MSKint32t j, MSKint64t num,
                                  const MSKint64t *sub, const MSKrealt *weights) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (i < 0 || i >= task->numcon) return MSK_RES_ERR_INDEX;
  if (MSKrescodee r = check_symsum(task, j, num, sub, weights)) return r;
  return guarded([&] {
    SymSum s;
    for (int64_t k = 0; k < num; ++k) s.emplace_back(sub[k], weights[k]);
    task->bara[{i, j}] = std::move(s);
    data_changed(task);
    return MSK_RES_OK;
  });
}

namespace {

// New key after one side of a bound pair changed.
int rekey(int bk, bool lower, bool finite) {
  bool has_lo = bk == MSK_BK_LO || bk == MSK_BK_FX || bk == MSK_BK_RA;
  bool has_up = bk == MSK_BK_UP || bk == MSK_BK_FX || bk == MSK_BK_RA;
  if (lower)
    has_lo = finite;
  else
    has_up = finite;
  if (has_lo && has_up) return MSK_BK_RA;
  if (has_lo) return MSK_BK_LO;
  if (has_up) return MSK_BK_UP;
  return MSK_BK_FR;
}

}  // namespace

MSK_API MSKrescodee MSK_chgvarbound(MSKtask_t task, MSKint32t j, MSKint32t lower, MSKint32t finite,
                                    MSKrealt value) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (j < 0 || j >= task->numvar) return MSK_RES_ERR_INDEX;
  if (bad_double(value)) return MSK_RES_ERR_PARAM_VALUE;
  int bk = rekey(task->bkx[j], lower != 0, finite != 0);
  double bl = task->blx[j], bu = task->bux[j];
  if (lower)
    bl = finite ? value : -kInfBound;
  else
    bu = finite ? value : kInfBound;
  if (bk == MSK_BK_RA && bl == bu) bk = MSK_BK_FX;
  task->bkx[j] = bk;
  task->blx[j] = bl;
  task->bux[j] = bu;
  data_changed(task);
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putvarboundlist(MSKtask_t task, MSKint32t num, const MSKint32t *sub,
                                        const MSKboundkeye *bkx, const MSKrealt *blx,
                                        const MSKrealt *bux) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (num < 0) return MSK_RES_ERR_DIMENSION;
  if (num > 0 && (!sub || !bkx || !blx || !bux)) return MSK_RES_ERR_NULL_POINTER;
  for (int k = 0; k < num; ++k) {
    if (sub[k] < 0 || sub[k] >= task->numvar) return MSK_RES_ERR_INDEX;
    if (!bound_ok(bkx[k], blx[k], bux[k])) return MSK_RES_ERR_BOUND_KEY;
  }
  for (int k = 0; k < num; ++k) {
    task->bkx[sub[k]] = bkx[k];
    task->blx[sub[k]] = blx[k];
    task->bux[sub[k]] = bux[k];
  }
  data_changed(task);
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putconbound(MSKtask_t task, MSKint32t i, MSKboundkeye bkc, MSKrealt blc,
                                    MSKrealt buc) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (i < 0 || i >= task->numcon) return MSK_RES_ERR_INDEX;
  if (!bound_ok(bkc, blc, buc)) return MSK_RES_ERR_BOUND_KEY;
  task->bkc[i] = bkc;
  task->blc[i] = blc;
  task->buc[i] = buc;
  data_changed(task);
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putconboundlist(MSKtask_t task, MSKint32t num, const MSKint32t *sub,
                                        const MSKboundkeye *bkc, const MSKrealt *blc,
                                        const MSKrealt *buc) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (num < 0) return MSK_RES_ERR_DIMENSION;
  if (num > 0 && (!sub || !bkc || !blc || !buc)) return MSK_RES_ERR_NULL_POINTER;
  for (int k = 0; k < num; ++k) {
    if (sub[k] < 0 || sub[k] >= task->numcon) return MSK_RES_ERR_INDEX;
    if (!bound_ok(bkc[k], blc[k], buc[k])) return MSK_RES_ERR_BOUND_KEY;
  }
  for (int k = 0; k < num; ++k) {
    task->bkc[sub[k]] = bkc[k];
    task->blc[sub[k]] = blc[k];
    task->buc[sub[k]] = buc[k];
  }
  data_changed(task);
  return MSK_RES_OK;
}

namespace {

void set_aij(msk_task_s *t, int i, int j, double v) {
  auto &col = t->acol[j];
  auto it = std::lower_bound(col.begin(), col.end(),
                             std::make_pair(i, -std::numeric_limits<double>::infinity()));
  if (it != col.end() && it->first == i) {
    if (v == 0.0)
      col.erase(it);
    else
      it->second = v;
  } else if (v != 0.0) {
    col.insert(it, {i, v});
  }
}

}  // namespace

MSK_API MSKrescodee MSK_putaij(MSKtask_t task, MSKint32t i, MSKint32t j, MSKrealt aij) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (i < 0 || i >= task->numcon || j < 0 || j >= task->numvar) return MSK_RES_ERR_INDEX;
  if (!std::isfinite(aij)) return MSK_RES_ERR_PARAM_VALUE;
  return guarded([&] {
    set_aij(task, i, j, aij);
    data_changed(task);
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_putaijlist(MSKtask_t task, MSKint32t num, const MSKint32t *subi,
                                   const MSKint32t *subj, const MSKrealt *valij) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (num < 0) return MSK_RES_ERR_DIMENSION;
  if (num > 0 && (!subi || !subj || !valij)) return MSK_RES_ERR_NULL_POINTER;
  for (int k = 0; k < num; ++k) {
    if (subi[k] < 0 || subi[k] >= task->numcon || subj[k] < 0 || subj[k] >= task->numvar)
      return MSK_RES_ERR_INDEX;
    if (!std::isfinite(valij[k])) return MSK_RES_ERR_PARAM_VALUE;
  }
  return guarded([&] {
    // Work on a copy so that a failed allocation leaves the task unchanged.
    auto cols = task->acol;
    std::swap(cols, task->acol);
    try {
      for (int k = 0; k < num; ++k) set_aij(task, subi[k], subj[k], valij[k]);
    } catch (...) {
      std::swap(cols, task->acol);
      throw;
    }
    data_changed(task);
    return MSK_RES_OK;
  });
}

MSK_API MSKrescodee MSK_putclist(MSKtask_t task, MSKint32t num, const MSKint32t *subj,
                                 const MSKrealt *val) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (num < 0) return MSK_RES_ERR_DIMENSION;
  if (num > 0 && (!subj || !val)) return MSK_RES_ERR_NULL_POINTER;
  for (int k = 0; k < num; ++k) {
    if (subj[k] < 0 || subj[k] >= task->numvar) return MSK_RES_ERR_INDEX;
    if (!std::isfinite(val[k])) return MSK_RES_ERR_PARAM_VALUE;
  }
  for (int k = 0; k < num; ++k) task->c[subj[k]] = val[k];
  data_changed(task);
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putcfix(MSKtask_t task, MSKrealt cfix) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!std::isfinite(cfix)) return MSK_RES_ERR_PARAM_VALUE;
  task->cfix = cfix;
  data_changed(task);
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getvarbound(MSKtask_t task, MSKint32t i, MSKboundkeye *bk, MSKrealt *bl,
                                    MSKrealt *bu) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (i < 0 || i >= task->numvar) return MSK_RES_ERR_INDEX;
  if (bk) *bk = task->bkx[i];
  if (bl) *bl = task->blx[i];
  if (bu) *bu = task->bux[i];
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getconbound(MSKtask_t task, MSKint32t i, MSKboundkeye *bk, MSKrealt *bl,
                                    MSKrealt *bu) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (i < 0 || i >= task->numcon) return MSK_RES_ERR_INDEX;
  if (bk) *bk = task->bkc[i];
  if (bl) *bl = task->blc[i];
  if (bu) *bu = task->buc[i];
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_putcallbackfunc(MSKtask_t task, MSKcallbackfunc func,
                                        MSKuserhandle_t handle) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  task->callback = func;
  task->callback_handle = handle;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_linkfunctotaskstream(MSKtask_t task, MSKstreamtypee whichstream,
                                             MSKuserhandle_t handle, MSKstreamfunc func) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (whichstream < 0 || whichstream > 3) return MSK_RES_ERR_INDEX;
  task->streams[whichstream] = func;
  task->stream_handles[whichstream] = handle;
  return MSK_RES_OK;
}

}  // extern "C"
