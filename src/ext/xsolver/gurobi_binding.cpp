// Loading and unloading the Gurobi library of an environment, and the
// relays that build and change Gurobi's copy of a model: creation and
// deletion of the task, the LP data with its quadratic objective, bounds,
// right-hand sides, types, coefficients, objective, added and deleted rows
// and columns, the basis and the basis solves. Infinite bounds cross as
// Gurobi's 1e100. A load that replaces or removes the library first removes
// the installed back end with its tasks, so no relay outlives its record.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "env/env.h"
#include "env/env_internal.h"
#include "env/runtime_libs.h"
#include "ext/xsolver/gurobi.h"
#include "model/external_solver.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace tarvo_grb {
namespace {

constexpr int kNameBuffer = 255;        // bytes of the record's copy of the file name
constexpr double kTinyValue = 2.220446049250313e-16;  // smaller dense inputs are zeros
constexpr int kBasisInvalid = 2044;     // ZQERR: the given basis is invalid

const char *const kEntryNames[kGrbEntryCount] = {
#define TARVO_GRB_NAME(name) "GRB" #name,
    TARVO_GRB_ENTRIES(TARVO_GRB_NAME)
#undef TARVO_GRB_NAME
};

gurobi_relay_table *record_of(ZQenv *env) {
  return static_cast<gurobi_relay_table *>(env->gurobiBinding);
}
gurobi_task *task_of(void *p) { return static_cast<gurobi_task *>(p); }
const GrbApi &api(const gurobi_task *t) { return t->rec->api; }

template <class F>
void bind(gurobi_relay_table *r, F &slot, GrbEntry e) {
  slot = reinterpret_cast<F>(r->entries[e]);
}

void bind_api(gurobi_relay_table *r) {
  GrbApi &a = r->api;
#define B(name) bind(r, a.name, kGrb_##name)
  B(getintattr); B(setintattr); B(setintattrarray); B(getintattrarray); B(setcharattrarray);
  B(setcharattrlist); B(getdblattr); B(setdblattr); B(setdblattrelement); B(getdblattrarray);
  B(setdblattrlist); B(setcallbackfunc); B(getcallbackfunc); B(cbget); B(optimize);
  B(loadmodel); B(addvars); B(addconstrs); B(addqpterms); B(delvars); B(delconstrs);
  B(chgcoeffs); B(updatemodel); B(freemodel); B(FSolve); B(BSolve); B(terminate);
  B(getdblparam); B(setintparam); B(setdblparam); B(setstrparam); B(loadenv); B(getenv);
  B(freeenv); B(version);
#undef B
}

// Whether the relays can run on this library: every entry point they call.
bool api_complete(const GrbApi &a) {
  const void *const *p = reinterpret_cast<const void *const *>(&a);
  for (size_t k = 0; k < sizeof(GrbApi) / sizeof(void *); ++k)
    if (!p[k]) return false;
  return true;
}

void lookup_entries(ZQenv *env, gurobi_relay_table *r) {
  for (int e = 0; e < kGrbEntryCount; ++e) {
    r->entries[e] = dlsym(r->handle, kEntryNames[e]);
    if (!r->entries[e]) env_log(env, 1, "Process failed to load function '%s'", kEntryNames[e]);
  }
  bind_api(r);
}

// ---- relays of the model side ----

int delete_env_relay(void **data) {
  auto *r = data ? static_cast<gurobi_relay_table *>(*data) : nullptr;
  if (r && r->grb_env) {
    r->api.freeenv(r->grb_env);
    r->grb_env = nullptr;
  }
  return 0;
}

void *create_model_relay(ZQmodel *m, void *data, int *error) {
  auto *r = static_cast<gurobi_relay_table *>(data);
  if (!r) {
    if (error) *error = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  auto *t = static_cast<gurobi_task *>(std::calloc(1, sizeof(gurobi_task)));
  if (!t) {
    if (error) *error = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  t->rec = r;
  t->no_basis = 1;
  int sense = 0;
  if (model_get_int_param(m, ZQ_IPARAM_OBJSENSE, &sense) == 0) t->cutoff = sense * kGrbInf;
  if (error) *error = 0;
  r->api.version(&t->ver_major, &t->ver_minor, &t->ver_tech);
  if (m->SplexPam_->lp_printlevel > 1)
    ZQlogmod(m, 1, "\nGurobi library version %d.%d.%d\n", t->ver_major, t->ver_minor,
             t->ver_tech);
  return t;
}

void free_buffers(gurobi_task *t) {
  std::free(t->dbuf), std::free(t->ibuf), std::free(t->types);
  t->dbuf = nullptr, t->ibuf = nullptr, t->types = nullptr;
  t->dcap = t->icap = t->ntypes = 0;
}

int delete_model_relay(void **field) {
  gurobi_task *t = field ? task_of(*field) : nullptr;
  if (!t) return 0;
  if (t->grb) api(t).freemodel(t->grb);
  free_buffers(t);
  std::free(t->rowbuf);
  std::free(t);
  *field = nullptr;
  return 0;
}

// Work buffers of a load with m rows and n columns.
int size_buffers(gurobi_task *t, int m, int n) {
  const int cap = n + std::max(2 * m, n);
  t->dbuf = static_cast<double *>(std::calloc(cap + 1, sizeof(double)));
  t->ibuf = static_cast<int *>(std::calloc(cap + 1, sizeof(int)));
  t->types = static_cast<char *>(std::calloc(m + n + 1, 1));
  if (!t->dbuf || !t->ibuf || !t->types) return ZQERR_OUT_OF_MEMORY;
  t->dcap = t->icap = cap;
  t->ntypes = n;
  std::memset(t->types, 'C', n);
  return 0;
}

// The objective's quadratic terms: one block at most, and only in the
// objective; a diagonal term carries twice Gurobi's coefficient.
int load_quadratic(ZQmodel *m, gurobi_task *t) {
  if (m->nqc_nnz == 0 || m->nqcrows == 0) return 0;
  if (m->nqcrows > 1) return ZQERR_NOT_SUPPORTED;
  if (m->qc_row[0] != -1) return 0;
  for (int p = m->qc_beg[0]; p < m->qc_beg[0] + m->qc_cnt[0]; ++p) {
    int i = m->qc_col1[p], j = m->qc_col2[p];
    double v = i == j ? 0.5 * m->qc_val[p] : m->qc_val[p];
    if (int rc = api(t).addqpterms(t->grb, 1, &i, &j, &v)) return ZQmapGRBError(rc);
  }
  return 0;
}

int load_lp_relay(ZQmodel *m, void *task, int nrows, int ncols, int sense, double objconst,
                  const double *cost, const double *rhs, const char *types, int, const int *beg,
                  const int *len, const double *coef, const int *rows, const double *lb,
                  const double *ub) {
  gurobi_task *t = task_of(task);
  if (!m || !t) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->nqcrows > 1 && m->nqc_nnz > 0) return ZQERR_NOT_SUPPORTED;
  free_buffers(t);
  t->no_basis = 1, t->cutoff_hit = 0;
  if (int rc = size_buffers(t, nrows, ncols)) return rc;
  for (int j = 0; j < ncols; ++j) {
    t->dbuf[j] = to_grb_lower(lb[j]);
    t->dbuf[ncols + j] = to_grb_upper(ub[j]);
  }
  // Column lengths are the model's own: derive them when none are given.
  int *lens = t->ibuf;
  for (int j = 0; j < ncols; ++j) lens[j] = len ? len[j] : beg[j + 1] - beg[j];
  const GrbApi &a = api(t);
  if (t->grb) a.freemodel(t->grb), t->grb = nullptr;
  int rc = a.loadmodel(t->rec->grb_env, &t->grb, "tarvoapi", ncols, nrows, sense, objconst,
                       const_cast<double *>(cost), const_cast<char *>(types),
                       const_cast<double *>(rhs), const_cast<int *>(beg), lens,
                       const_cast<int *>(rows), const_cast<double *>(coef), t->dbuf,
                       t->dbuf + ncols, t->types, nullptr, nullptr);
  if (rc) return ZQmapGRBError(rc);
  if (!t->grb) return ZQERR_ILLEGAL_NULL_POINTER;
  if ((rc = a.setdblattr(t->grb, "ObjCon", objconst)) || (rc = a.updatemodel(t->grb)))
    return ZQmapGRBError(rc);
  if (int q = load_quadratic(m, t)) return q;
  return ZQmapGRBError(a.updatemodel(t->grb));
}

bool ready(const gurobi_task *t) { return t && t->grb; }

int set_bounds(ZQmodel *, void *task, int n, const int *idx, const double *vals, bool lower) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int k = 0; k < n; ++k) {
    int j = idx[k];
    double v = lower ? to_grb_lower(vals[k]) : to_grb_upper(vals[k]);
    if (int rc = api(t).setdblattrlist(t->grb, lower ? "LB" : "UB", 1, &j, &v))
      return ZQmapGRBError(rc);
  }
  return ZQmapGRBError(api(t).updatemodel(t->grb));
}

int change_lb_relay(ZQmodel *m, void *t, int n, const int *idx, const double *v) {
  return set_bounds(m, t, n, idx, v, true);
}
int change_ub_relay(ZQmodel *m, void *t, int n, const int *idx, const double *v) {
  return set_bounds(m, t, n, idx, v, false);
}

int set_dbl_list(void *task, const char *attr, int n, const int *idx, const double *vals) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = api(t).setdblattrlist(t->grb, attr, n, const_cast<int *>(idx),
                                     const_cast<double *>(vals)))
    return ZQmapGRBError(rc);
  return ZQmapGRBError(api(t).updatemodel(t->grb));
}

int change_rhs_relay(ZQmodel *, void *t, int n, const int *idx, const double *v) {
  return set_dbl_list(t, "RHS", n, idx, v);
}
int change_obj_relay(ZQmodel *, void *t, int n, const int *idx, const double *v) {
  return set_dbl_list(t, "Obj", n, idx, v);
}

int change_types_relay(ZQmodel *, void *task, int n, const int *idx, const char *types) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = api(t).setcharattrlist(t->grb, "Sense", n, const_cast<int *>(idx),
                                      const_cast<char *>(types)))
    return ZQmapGRBError(rc);
  return ZQmapGRBError(api(t).updatemodel(t->grb));
}

int change_objconst_relay(ZQmodel *, void *task, double v) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = api(t).setdblattr(t->grb, "ObjCon", v)) return ZQmapGRBError(rc);
  return ZQmapGRBError(api(t).updatemodel(t->grb));
}

// The coefficient changes of one column; values null deletes them.
int change_coefs(void *task, int col, int n, const int *rows, const double *vals) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  const GrbApi &a = api(t);
  double vio = 0;
  if (a.getdblattr(t->grb, "BoundVio", &vio) == 0) {
    int vb = 0;
    if (int rc = a.getintattr(t->grb, "VBasis", &vb)) return ZQmapGRBError(rc);
    if (vb == 0) t->no_basis = 1;
  }
  if (!grow_ints(t, n) || (!vals && !grow_dbls(t, n))) return ZQERR_OUT_OF_MEMORY;
  std::fill(t->ibuf, t->ibuf + n, col);
  if (!vals) std::fill(t->dbuf, t->dbuf + n, 0.0);
  const double *v = vals ? vals : t->dbuf;
  if (int rc = a.chgcoeffs(t->grb, n, const_cast<int *>(rows), t->ibuf, const_cast<double *>(v)))
    return ZQmapGRBError(rc);
  return ZQmapGRBError(a.updatemodel(t->grb));
}

int change_aj_relay(ZQmodel *, void *t, int col, int n, const int *rows, const double *vals) {
  return change_coefs(t, col, n, rows, vals);
}
int delete_aj_relay(ZQmodel *, void *t, int col, int n, const int *rows) {
  return change_coefs(t, col, n, rows, nullptr);
}

int add_rows_relay(ZQmodel *, void *task, int k, const char *types, char **names, const int *beg,
                   const double *coef, const int *cols, const double *rhs) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  t->last_result = api(t).addconstrs(t->grb, k, beg[k] - beg[0], const_cast<int *>(beg),
                                     const_cast<int *>(cols), const_cast<double *>(coef),
                                     const_cast<char *>(types), const_cast<double *>(rhs), names);
  return ZQmapGRBError(t->last_result);
}

int add_cols_relay(ZQmodel *, void *task, int k, const char *types, char **names, const int *beg,
                   const int *, const double *coef, const int *rows, const double *cost,
                   const double *lb, const double *ub) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!grow_dbls(t, 2 * k)) return ZQERR_OUT_OF_MEMORY;
  for (int j = 0; j < k; ++j) {
    t->dbuf[j] = to_grb_lower(lb[j]);
    t->dbuf[k + j] = to_grb_upper(ub[j]);
  }
  t->last_result = api(t).addvars(t->grb, k, beg[k] - beg[0], const_cast<int *>(beg),
                                  const_cast<int *>(rows), const_cast<double *>(coef),
                                  const_cast<double *>(cost), t->dbuf, t->dbuf + k,
                                  const_cast<char *>(types), names);
  return ZQmapGRBError(t->last_result);
}

int delete_rows_relay(ZQmodel *, void *task, int n, const int *idx) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  t->last_result = api(t).delconstrs(t->grb, n, const_cast<int *>(idx));
  return ZQmapGRBError(t->last_result);
}

int delete_cols_relay(ZQmodel *, void *task, int n, const int *idx) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  t->last_result = api(t).delvars(t->grb, n, const_cast<int *>(idx));
  return ZQmapGRBError(t->last_result);
}

int row_basis_status(int st, char type) {
  if (st >= 0) return 0;
  if (st == -3 || type == 'N') return -3;
  return type == 'L' ? -2 : -1;
}

int load_basis_relay(ZQmodel *m, void *task, const int *cbas, const int *rbas) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  const int nr = m->ncons, nc = m->nvars;
  if (!grow_ints(t, nr + nc)) return ZQERR_OUT_OF_MEMORY;
  t->no_basis = 1, t->last_result = 0, t->cutoff_hit = 0;
  for (int j = 0; j < nc; ++j) {
    const int s = cbas[j];
    t->ibuf[nr + j] = s >= 0 ? 0 : (s == -2 || s == -3) ? s : -1;
  }
  for (int i = 0; i < nr; ++i) t->ibuf[i] = row_basis_status(rbas[i], m->contype[i]);
  const GrbApi &a = api(t);
  int rc = a.setintattrarray(t->grb, "VBasis", 0, nc, t->ibuf + nr);
  if (!rc) rc = a.setintattrarray(t->grb, "CBasis", 0, nr, t->ibuf);
  if (!rc) rc = a.updatemodel(t->grb);
  return ZQmapGRBError(rc);
}

// ---- basis solves ----

int tran(void *task, bool btran, int nin, const int *idx, const double *val, int *nout,
         int *oidx, double *oval) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (t->no_basis) return kBasisInvalid;
  if (nin == 0) {
    if (nout) *nout = 0;
    return 0;
  }
  GRBsvec in{nin, const_cast<int *>(idx), const_cast<double *>(val)};
  GRBsvec out{nout ? *nout : 0, oidx, oval};
  const int rc = btran ? api(t).BSolve(t->grb, &in, &out) : api(t).FSolve(t->grb, &in, &out);
  if (rc == 0 && nout) *nout = out.len;
  return ZQmapGRBError(rc);
}

int btran_relay(ZQmodel *, void *t, int nin, const int *idx, const double *val, int *nout,
                int *oidx, double *oval) {
  return tran(t, true, nin, idx, val, nout, oidx, oval);
}
int ftran_relay(ZQmodel *, void *t, int nin, const int *idx, const double *val, int *nout,
                int *oidx, double *oval) {
  return tran(t, false, nin, idx, val, nout, oidx, oval);
}

// Dense forms: the input gathered after the first m places of the work
// buffers, the output in the first m places, scattered into the dense output.
int dense_tran(ZQmodel *m, void *task, bool btran, const double *in, double *out) {
  gurobi_task *t = task_of(task);
  if (!ready(t)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (t->no_basis) return kBasisInvalid;
  const int nr = m->ncons;
  if (t->dcap < 2 * nr || t->icap < 2 * nr) return ZQERR_INTERNAL_ERROR;
  int k = 0;
  for (int i = 0; i < nr; ++i)
    if (std::fabs(in[i]) > kTinyValue) t->ibuf[nr + k] = i, t->dbuf[nr + k] = in[i], ++k;
  GRBsvec b{k, t->ibuf + nr, t->dbuf + nr}, x{0, t->ibuf, t->dbuf};
  const int rc = btran ? api(t).BSolve(t->grb, &b, &x) : api(t).FSolve(t->grb, &b, &x);
  if (rc == 0)
    for (int p = 0; p < x.len; ++p) out[x.ind[p]] = x.val[p];
  return ZQmapGRBError(rc);
}

// The dense slots share the sparse slots' type in the relay table.
int dense_btran_relay(ZQmodel *m, void *t, int, const int *, const double *in, int *, int *,
                      double *out) {
  return dense_tran(m, t, true, in, out);
}
int dense_ftran_relay(ZQmodel *m, void *t, int, const int *, const double *in, int *, int *,
                      double *out) {
  return dense_tran(m, t, false, in, out);
}

int exit_func_relay(ZQenv *, void *data, void *fn, void *fn_data) {
  auto *r = static_cast<gurobi_relay_table *>(data);
  if (!r) return ZQERR_ILLEGAL_NULL_POINTER;
  r->exit_func = fn, r->exit_data = fn_data;
  return 0;
}

int install(ZQenv *env, int vendor, gurobi_relay_table *r) {
  return ZQinstalExternalSolver(
      env, vendor, r, delete_env_relay, create_model_relay, delete_model_relay, load_lp_relay,
      change_lb_relay, change_ub_relay, change_rhs_relay, change_aj_relay, delete_aj_relay,
      change_obj_relay, change_objconst_relay, change_types_relay, add_rows_relay,
      add_cols_relay, delete_rows_relay, delete_cols_relay, load_basis_relay,
      ZQsetModelIntParameterRelayFunc, ZQsetModelDouParameterRelayFunc, ZQoptimizeRelayFunc,
      ZQgetInfoRelayFunc, ZQgetSolution2RelayFunc, btran_relay,
      reinterpret_cast<ZQ_EXT_TRAN>(dense_btran_relay), ftran_relay,
      reinterpret_cast<ZQ_EXT_TRAN>(dense_ftran_relay), nullptr, nullptr, exit_func_relay,
      reinterpret_cast<ZQ_EXT_SET_CALLBACK>(ZQsetCallbackRelayFunc),
      reinterpret_cast<ZQ_EXT_SET_LOGFUNC>(ZQsetLOGfuncRelayFunc), ZQsolveMIPRelayFunc, nullptr);
}

// Opens the library and makes the Gurobi environment (the record is linked
// to the environment already).
int open_library(ZQenv *env, gurobi_relay_table *r, const char *name) {
  r->handle = dlopen(name, RTLD_NOW);
  if (!r->handle) return ZQERR_EXTSOLVER_LOAD;
  lookup_entries(env, r);
  r->name = static_cast<char *>(std::calloc(kNameBuffer, 1));
  if (!r->name) return ZQERR_OUT_OF_MEMORY;
  std::memcpy(r->name, name, strnlen(name, kNameBuffer - 1));
  if (!r->api.loadenv) return ZQERR_EXTSOLVER_LOAD;
  if (!api_complete(r->api)) {
    env_log(env, 1, "\nThe Gurobi library lacks entry points the back end calls.\n");
    return ZQERR_EXTSOLVER_LOAD;
  }
  if (int rc = r->api.loadenv(&r->grb_env, nullptr)) return ZQmapGRBError(rc);
  r->api.setstrparam(r->grb_env, "LogFile", "");
  r->api.setintparam(r->grb_env, "OutputFlag", 0);
  r->api.setintparam(r->grb_env, "Threads", 1);
  r->api.setintparam(r->grb_env, "DisplayInterval", 1);
  return 0;
}

}  // namespace

bool grow_ints(gurobi_task *t, int need) {
  if (need <= t->icap) return true;
  auto *p = static_cast<int *>(std::realloc(t->ibuf, (static_cast<size_t>(need) + 1) * sizeof(int)));
  if (!p) return false;
  t->ibuf = p, t->icap = need;
  return true;
}

bool grow_dbls(gurobi_task *t, int need) {
  if (need <= t->dcap) return true;
  auto *p = static_cast<double *>(
      std::realloc(t->dbuf, (static_cast<size_t>(need) + 1) * sizeof(double)));
  if (!p) return false;
  t->dbuf = p, t->dcap = need;
  return true;
}

}  // namespace tarvo_grb

using namespace tarvo_grb;

int ZQunloadGurobi(ZQenv *env) {
  if (!env || !env->gurobiBinding) return 0;
  gurobi_relay_table *r = record_of(env);
  // The installed relays and the models' tasks point into this record.
  if (env->xsolver && env->xsolver->ext_env == r) ZQdeleteExternalSolver(env);
  if (r->grb_env && r->api.freeenv) r->api.freeenv(r->grb_env);
  const int closed = r->handle ? dlclose(r->handle) : 0;
  std::free(r->name);
  std::free(r);
  env->gurobiBinding = nullptr;
  if (closed != 0) {
    env_log(env, 1, "\nERROR: FreeLibrary/dlclose failed\n");
    return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

int ZQloadGurobi(ZQenv *env, int vendor) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  const char *name = env->commonPam->gurobi_lib;
  if (env->gurobiBinding) {
    if (!name[0]) return ZQunloadGurobi(env);
    gurobi_relay_table *r = record_of(env);
    if (std::strcmp(name, r->name) == 0) {
      // The loaded library stays; it is installed again when another back
      // end (or this one under the other vendor id) took its place.
      const ZQxsolver *xs = env->xsolver;
      if (xs && xs->ext_env == r && xs->solver_id == vendor) return 0;
      return r->grb_env ? install(env, vendor, r) : ZQERR_EXTSOLVER_ENV_NOT_CREATED;
    }
    ZQunloadGurobi(env);
  }
  if (!name[0]) return ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED;
  auto *r = static_cast<gurobi_relay_table *>(std::calloc(1, sizeof(gurobi_relay_table)));
  if (!r) return ZQERR_OUT_OF_MEMORY;
  env->gurobiBinding = r;
  r->env = env;
  // Deleting the environment closes the library after its relays are gone.
  env_register_unload_hook([](ZQenv *e) { ZQunloadGurobi(e); }, 0);
  int rc = open_library(env, r, name);
  if (!rc) rc = install(env, vendor, r);
  if (rc) ZQunloadGurobi(env);
  return rc;
}

const char *ZQgetGurobiDllName(ZQenv *env) {
  return env && env->gurobiBinding ? record_of(env)->name : nullptr;
}
