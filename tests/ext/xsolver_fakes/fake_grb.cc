// A test-only stand-in for the Gurobi C library, written from what the
// back end calls: it keeps one in-memory model, logs every call it gets,
// answers attributes and solutions that a test scripts, and drives the
// registered callback through the where codes the test lists. Built as
// libfakegrb.so and two variants: without GRBloadenv and without GRBcbcut.
// The fakegrb_* entries let a test script and inspect it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

struct QTerm {
  int i, j;
  double v;
};
struct Svec {
  int len;
  int *ind;
  double *val;
};
using Callback = int (*)(void *, void *, int, void *);

struct Fake {
  std::string log;
  int n = 0, m = 0;
  std::vector<double> lb, ub, obj, rhs;
  std::string senses, vtypes;
  std::vector<QTerm> q;
  std::map<std::string, double> params, attrs;
  std::map<std::string, std::vector<double>> arrays;
  std::vector<int> vbasis, cbasis;
  std::vector<int> wheres;
  std::map<int, double> cbvalues;
  Callback cb = nullptr;
  void *cbdata = nullptr;
  bool terminated = false;
  int status = 2, terminated_status = 11;
};
Fake g;
int g_env_token, g_model_token;

void logf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logf(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g.log += buf;
  g.log += '\n';
}

bool is_mip() { return g.vtypes.find_first_not_of('C') != std::string::npos; }

}  // namespace

// ---- test controls ----
FAKE_API void fakegrb_reset() { g = Fake(); }
FAKE_API const char *fakegrb_log() { return g.log.c_str(); }
FAKE_API double fakegrb_bound(int lower, int j) { return lower ? g.lb.at(j) : g.ub.at(j); }
FAKE_API int fakegrb_qterm(int k, int *i, int *j, double *v) {
  if (k < static_cast<int>(g.q.size())) *i = g.q[k].i, *j = g.q[k].j, *v = g.q[k].v;
  return static_cast<int>(g.q.size());
}
FAKE_API double fakegrb_param(const char *name) {
  auto it = g.params.find(name);
  return it == g.params.end() ? -12345.0 : it->second;
}
FAKE_API void fakegrb_script_status(int status) { g.status = status; }
FAKE_API void fakegrb_script_attr(const char *name, double v) { g.attrs[name] = v; }
FAKE_API void fakegrb_script_array(const char *name, int n, const double *v) {
  g.arrays[name].assign(v, v + n);
}
FAKE_API void fakegrb_script_basis(int n, const int *vb, int m, const int *cb) {
  g.vbasis.assign(vb, vb + n), g.cbasis.assign(cb, cb + m);
}
FAKE_API void fakegrb_script_where(int where) { g.wheres.push_back(where); }
FAKE_API void fakegrb_script_cbvalue(int what, double v) { g.cbvalues[what] = v; }
FAKE_API void fakegrb_script_terminated_status(int s) { g.terminated_status = s; }

// ---- environment ----
#ifndef FAKEGRB_NO_LOADENV
FAKE_API int GRBloadenv(void **env, const char *) {
  logf("GRBloadenv");
  *env = &g_env_token;
  return 0;
}
#endif
FAKE_API void GRBfreeenv(void *) { logf("GRBfreeenv"); }
FAKE_API void *GRBgetenv(void *) { return &g_env_token; }
FAKE_API void GRBversion(int *a, int *b, int *c) { *a = 4, *b = 6, *c = 1; }
FAKE_API int GRBsetintparam(void *, const char *name, int v) {
  logf("param %s=%d", name, v);
  g.params[name] = v;
  return 0;
}
FAKE_API int GRBsetdblparam(void *, const char *name, double v) {
  logf("param %s=%.17g", name, v);
  g.params[name] = v;
  return 0;
}
FAKE_API int GRBsetstrparam(void *, const char *name, const char *v) {
  logf("param %s='%s'", name, v);
  return 0;
}
FAKE_API int GRBgetdblparam(void *, const char *name, double *v) {
  auto it = g.params.find(name);
  if (it == g.params.end()) return 10007;
  *v = it->second;
  return 0;
}

// ---- model ----
FAKE_API int GRBloadmodel(void *, void **model, const char *name, int n, int m, int sense,
                          double objcon, double *obj, char *sense_c, double *rhs, int *beg,
                          int *len, int *ind, double *val, double *lb, double *ub, char *vtype,
                          char **, char **) {
  logf("GRBloadmodel %s n=%d m=%d sense=%d objcon=%g", name, n, m, sense, objcon);
  g.n = n, g.m = m;
  g.lb.assign(lb, lb + n), g.ub.assign(ub, ub + n), g.obj.assign(obj, obj + n);
  g.rhs.assign(rhs, rhs + m), g.senses.assign(sense_c, m), g.vtypes.assign(vtype, n);
  g.attrs["ModelSense"] = sense;
  (void)beg, (void)len, (void)ind, (void)val;
  *model = &g_model_token;
  return 0;
}
FAKE_API int GRBfreemodel(void *) {
  logf("GRBfreemodel");
  return 0;
}
FAKE_API int GRBupdatemodel(void *) { return 0; }
FAKE_API int GRBaddqpterms(void *, int k, int *i, int *j, double *v) {
  for (int t = 0; t < k; ++t) {
    g.q.push_back({i[t], j[t], v[t]});
    logf("GRBaddqpterms %d %d %g", i[t], j[t], v[t]);
  }
  return 0;
}
FAKE_API int GRBaddvars(void *, int k, int, int *, int *, double *, double *, double *lb,
                        double *ub, char *, char **) {
  for (int t = 0; t < k; ++t) g.lb.push_back(lb[t]), g.ub.push_back(ub[t]);
  g.n += k;
  g.vtypes.append(k, 'C');
  logf("GRBaddvars %d", k);
  return 0;
}
FAKE_API int GRBaddconstrs(void *, int k, int, int *, int *, double *, char *, double *, char **) {
  g.m += k;
  logf("GRBaddconstrs %d", k);
  return 0;
}
FAKE_API int GRBdelvars(void *, int k, int *) {
  g.n -= k;
  logf("GRBdelvars %d", k);
  return 0;
}
FAKE_API int GRBdelconstrs(void *, int k, int *) {
  g.m -= k;
  logf("GRBdelconstrs %d", k);
  return 0;
}
FAKE_API int GRBchgcoeffs(void *, int k, int *rows, int *cols, double *v) {
  for (int t = 0; t < k; ++t) logf("GRBchgcoeffs %d %d %g", rows[t], cols[t], v[t]);
  return 0;
}

// ---- attributes ----
FAKE_API int GRBgetintattr(void *, const char *name, int *v) {
  const std::string a = name;
  if (a == "NumVars") return *v = g.n, 0;
  if (a == "NumConstrs") return *v = g.m, 0;
  if (a == "IsMIP") return *v = is_mip(), 0;
  if (a == "IsQP") return *v = !g.q.empty(), 0;
  if (a == "Status") return *v = g.status, 0;
  auto it = g.attrs.find(a);
  if (it == g.attrs.end()) return 10005;
  *v = static_cast<int>(it->second);
  return 0;
}
FAKE_API int GRBsetintattr(void *, const char *name, int v) {
  logf("attr %s=%d", name, v);
  g.attrs[name] = v;
  return 0;
}
FAKE_API int GRBgetdblattr(void *, const char *name, double *v) {
  auto it = g.attrs.find(name);
  if (it == g.attrs.end()) return 10005;
  *v = it->second;
  return 0;
}
FAKE_API int GRBsetdblattr(void *, const char *name, double v) {
  logf("attr %s=%g", name, v);
  g.attrs[name] = v;
  return 0;
}
FAKE_API int GRBsetdblattrelement(void *, const char *name, int e, double v) {
  logf("attr %s[%d]=%g", name, e, v);
  return 0;
}
FAKE_API int GRBsetdblattrlist(void *, const char *name, int k, int *ind, double *v) {
  const std::string a = name;
  for (int t = 0; t < k; ++t) {
    logf("attr %s[%d]=%.17g", name, ind[t], v[t]);
    if (a == "LB") g.lb.at(ind[t]) = v[t];
    if (a == "UB") g.ub.at(ind[t]) = v[t];
  }
  return 0;
}
FAKE_API int GRBsetcharattrlist(void *, const char *name, int k, int *ind, char *v) {
  for (int t = 0; t < k; ++t) logf("attr %s[%d]=%c", name, ind[t], v[t]);
  return 0;
}
FAKE_API int GRBsetcharattrarray(void *, const char *name, int start, int len, char *v) {
  logf("attr %s=%.*s", name, len, v);
  if (std::string(name) == "VType") g.vtypes.replace(start, len, v, len);
  return 0;
}
FAKE_API int GRBgetdblattrarray(void *, const char *name, int start, int len, double *v) {
  auto it = g.arrays.find(name);
  if (it == g.arrays.end() || static_cast<int>(it->second.size()) < start + len) return 10005;
  for (int k = 0; k < len; ++k) v[k] = it->second[start + k];
  return 0;
}
FAKE_API int GRBgetintattrarray(void *, const char *name, int start, int len, int *v) {
  const std::vector<int> &src = std::string(name) == "VBasis" ? g.vbasis : g.cbasis;
  if (static_cast<int>(src.size()) < start + len) return 10005;
  for (int k = 0; k < len; ++k) v[k] = src[start + k];
  return 0;
}
FAKE_API int GRBsetintattrarray(void *, const char *name, int, int len, int *v) {
  std::string s;
  for (int k = 0; k < len; ++k) s += std::to_string(v[k]) + " ";
  logf("attr %s=%s", name, s.c_str());
  return 0;
}

// ---- solve and callbacks ----
FAKE_API int GRBsetcallbackfunc(void *, Callback cb, void *data) {
  logf("GRBsetcallbackfunc");
  g.cb = cb, g.cbdata = data;
  return 0;
}
FAKE_API int GRBgetcallbackfunc(void *, Callback *cb) {
  *cb = g.cb;
  return 0;
}
FAKE_API int GRBterminate(void *) {
  logf("GRBterminate");
  g.terminated = true;
  return 0;
}
FAKE_API int GRBcbget(void *, int where, int what, void *out) {
  if (what == 6001) {
    static const char *line = "fake log line\n";
    *static_cast<const char **>(out) = line;
    return 0;
  }
  if (what == 4001) {
    auto it = g.arrays.find("X");
    if (it != g.arrays.end())
      std::memcpy(out, it->second.data(), it->second.size() * sizeof(double));
    return 0;
  }
  auto it = g.cbvalues.find(what);
  const double v = it == g.cbvalues.end() ? 0.0 : it->second;
  if (what == 3003 || what == 3004 || what == 4006) *static_cast<int *>(out) = static_cast<int>(v);
  else *static_cast<double *>(out) = v;
  (void)where;
  return 0;
}
FAKE_API int GRBoptimize(void *) {
  logf("GRBoptimize");
  g.terminated = false;
  for (int where : g.wheres) {
    if (!g.cb || g.terminated) break;
    logf("callback where=%d", where);
    g.cb(&g_model_token, nullptr, where, g.cbdata);
  }
  if (g.terminated) g.status = g.terminated_status;
  return 0;
}
FAKE_API int GRBBSolve(void *, Svec *b, Svec *x) {
  logf("GRBBSolve %d", b->len);
  for (int k = 0; k < b->len; ++k) x->ind[k] = b->ind[k], x->val[k] = b->val[k];
  x->len = b->len;
  return 0;
}
FAKE_API int GRBFSolve(void *, Svec *b, Svec *x) {
  logf("GRBFSolve %d", b->len);
  for (int k = 0; k < b->len; ++k) x->ind[k] = b->ind[k], x->val[k] = b->val[k];
  x->len = b->len;
  return 0;
}
#ifndef FAKEGRB_NO_CBCUT
FAKE_API int GRBcbcut(void *, int, const int *, const double *, char, double) { return 0; }
#endif
