// A test-only stand-in for an older major release of this library, written
// from the functions the older-release back end calls: about twenty entries
// with the interface's names, each logging its call with the arguments that
// matter, a solve that answers an optimal basic point and reports through
// the model's log function and progress callback, and version "11.0.77".
// The FAKEOLDER_NO_SOLUTION2 variant lacks ZQgetSolution2. Linked with
// -Bsymbolic so that its names never bind to anything but itself.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {
std::string g_log;
struct OldModel {
  int m = 0, n = 0;
  int (*log)(void *, const char *, void *) = nullptr;
  void *log_data = nullptr;
  int (*cb)(void *, int, void *) = nullptr;
  void *cb_data = nullptr;
};
int g_env_token;

void logf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logf(const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_log += buf;
  g_log += '\n';
}

OldModel *om(void *p) { return static_cast<OldModel *>(p); }

void basis(OldModel *m, int *cbas, int *rbas) {
  for (int j = 0; cbas && j < m->n; ++j) cbas[j] = j < m->m ? j : -1;
  for (int i = 0; rbas && i < m->m; ++i) rbas[i] = -1;
}
void values(OldModel *m, int kind, double *v) {
  const bool per_row = kind == 12 || kind == 13 || kind == 16 || kind == 17;
  const int len = per_row ? m->m : m->n;
  for (int k = 0; k < len; ++k) v[k] = kind == 11 || kind == 15 ? 1.0 : 0.0;
}
}  // namespace

FAKE_API const char *fakeolder_log() { return g_log.c_str(); }

FAKE_API void *ZQcreateEnv(int *err, char *) {
  logf("ZQcreateEnv");
  if (err) *err = 0;
  return &g_env_token;
}
FAKE_API int ZQdeleteEnv(void **env) {
  logf("ZQdeleteEnv");
  *env = nullptr;
  return 0;
}
FAKE_API void ZQgetVersionInfo(char *version, char *build) {
  std::strcpy(version, "11.0.77");
  if (build) std::strcpy(build, "fake");
}
FAKE_API int ZQsetEnvLogfunc(void *env, void (*fn)(void *, const char *, void *), void *data) {
  logf("ZQsetEnvLogfunc");
  fn(env, "older env says hello\n", data);
  return 0;
}
FAKE_API int ZQgetEnvIntParameter(void *, int id, int *v) {
  *v = id;
  return 0;
}
FAKE_API void *ZQcreateModel(void *, int *err) {
  logf("ZQcreateModel");
  if (err) *err = 0;
  return new OldModel;
}
FAKE_API int ZQdeleteModel(void **model) {
  logf("ZQdeleteModel");
  delete om(*model);
  *model = nullptr;
  return 0;
}
FAKE_API int ZQsetModelLogfunc(void *model, int (*fn)(void *, const char *, void *), void *data) {
  om(model)->log = fn, om(model)->log_data = data;
  return 0;
}
FAKE_API int ZQsetCallback(void *model, int (*fn)(void *, int, void *), void *data) {
  om(model)->cb = fn, om(model)->cb_data = data;
  return 0;
}
FAKE_API int ZQloadLPData(void *model, int m, int n, int sense, double objconst, const double *,
                          const double *, const char *, int nnz, const int *, const int *,
                          const double *, const int *, const double *, const double *) {
  om(model)->m = m, om(model)->n = n;
  logf("ZQloadLPData %d %d %d %g %d", m, n, sense, objconst, nnz);
  return 0;
}
FAKE_API int ZQsetModelIntParameter(void *, int id, int v) {
  return logf("ZQsetModelIntParameter %d %d", id, v), 0;
}
FAKE_API int ZQsetModelDouParameter(void *, int id, double v) {
  return logf("ZQsetModelDouParameter %d %g", id, v), 0;
}
FAKE_API int ZQmodifyObjConstant(void *, double v) { return logf("ZQmodifyObjConstant %g", v), 0; }
FAKE_API int ZQoptimize(void *model, int method, int *status) {
  logf("ZQoptimize %d", method);
  OldModel *m = om(model);
  if (m->log) m->log(model, "older solving\n", m->log_data);
  if (m->cb) m->cb(model, 1, m->cb_data);
  if (status) *status = 2;
  return 0;
}
FAKE_API int ZQsolveMIP(void *, int *status) {
  logf("ZQsolveMIP");
  if (status) *status = 1;
  return 0;
}
FAKE_API int ZQgetInfo(void *, int item, void *out) {
  logf("ZQgetInfo %d", item);
  if (item == 11205) *static_cast<int *>(out) = 2;
  else *static_cast<double *>(out) = item == 11227 ? 4.0 : 0.0;
  return 0;
}
#ifndef FAKEOLDER_NO_SOLUTION2
FAKE_API int ZQgetSolution2(void *model, int kind, int *ms, int *ps, int *ds, int *bs, int *cbas,
                            int *rbas, double *x, double *, double *, double *, double *pobj,
                            double *, double *, double *) {
  logf("ZQgetSolution2 %d", kind);
  *ms = *ps = *ds = *bs = 2;
  basis(om(model), cbas, rbas);
  if (x) values(om(model), 11, x);
  if (pobj) *pobj = 1.0;
  return 0;
}
#endif
FAKE_API int ZQgetSolutionInfo(void *, int *, int *, int *, int *, int *, int *ps, int *ds,
                               int *bs, double *pobj, double *, double *, double *) {
  logf("ZQgetSolutionInfo");
  *ps = *ds = *bs = 2;
  if (pobj) *pobj = 1.0;
  return 0;
}
FAKE_API int ZQgetBasis(void *model, int *cbas, int *rbas) {
  logf("ZQgetBasis");
  basis(om(model), cbas, rbas);
  return 0;
}
FAKE_API int ZQgetSolution(void *model, int kind, double *v) {
  logf("ZQgetSolution %d", kind);
  values(om(model), kind, v);
  return 0;
}
