// A test-only stand-in for the OSI wrapper library libtarvoosi, written
// from the entry points the back end looks up: every entry logs its call
// (with the parameter or item id where it has one), the create-model entry
// reads the back-end and vendor ids at offsets 56 and 60 of the record it
// gets, and the solve answers an optimal basic point. Built with the soname
// "libtarvoosi.dll" so that a test that opens it by path first makes the
// back end's search by that name find it; the FAKEOSI_MINIMAL variant lacks
// ZQgetSolution2OsiRelay and ZQgetVersionInfoOsiRelay.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {
std::string g_log;
int g_backend = -1, g_vendor = -1, g_task_token;
int g_rows = 0, g_cols = 0;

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

void basic_point(int *cbas, int *rbas, double *x, double *y) {
  for (int j = 0; j < g_cols; ++j) {
    if (cbas) cbas[j] = j < g_rows ? j : -1;
    if (x) x[j] = j < g_rows ? 1.0 : 0.0;
  }
  for (int i = 0; i < g_rows; ++i) {
    if (rbas) rbas[i] = -1;
    if (y) y[i] = 1.0;
  }
}
}  // namespace

FAKE_API const char *fakeosi_log() { return g_log.c_str(); }
FAKE_API void fakeosi_ids(int *backend, int *vendor) { *backend = g_backend, *vendor = g_vendor; }

FAKE_API void *ZQcreateModelOsiRelay(void *, void *data, int *error) {
  std::memcpy(&g_backend, static_cast<char *>(data) + 56, sizeof(int));
  std::memcpy(&g_vendor, static_cast<char *>(data) + 60, sizeof(int));
  logf("ZQcreateModelOsiRelay");
  if (error) *error = 0;
  return &g_task_token;
}
FAKE_API int ZQdeleteModelOsiRelay(void **task) {
  logf("ZQdeleteModelOsiRelay");
  *task = nullptr;
  return 0;
}
FAKE_API int ZQdeleteEnvOsiRelay(void **) { return logf("ZQdeleteEnvOsiRelay"), 0; }
FAKE_API int ZQsetEnvLogfuncOsiRelay(void *env, void *, void (*fn)(void *, const char *), void *) {
  logf("ZQsetEnvLogfuncOsiRelay");
  fn(env, "wrapper says hello\n");
  return 0;
}
FAKE_API int ZQsetModelLogfuncOsiRelay(void *model, void *, void (*fn)(void *, const char *),
                                       void *) {
  logf("ZQsetModelLogfuncOsiRelay");
  if (fn) fn(model, "  line with leading blanks");
  return 0;
}
FAKE_API int ZQsetCallbackOsiRelay(void *, void *, void *, void *) {
  return logf("ZQsetCallbackOsiRelay"), 0;
}
FAKE_API int ZQloadLPDataOsiRelay(void *, void *, int m, int n, int, double, const double *,
                                  const double *, const char *, int, const int *, const int *,
                                  const double *, const int *, const double *, const double *) {
  g_rows = m, g_cols = n;
  return logf("ZQloadLPDataOsiRelay %d %d", m, n), 0;
}
FAKE_API int ZQloadVarTypeOsiRelay(void *, void *, const char *) {
  return logf("ZQloadVarTypeOsiRelay"), 0;
}
FAKE_API int ZQsetModelIntParameterOsiRelay(void *, void *, int id, int) {
  return logf("ZQsetModelIntParameterOsiRelay %d", id), 0;
}
FAKE_API int ZQsetModelDouParameterOsiRelay(void *, void *, int id, double) {
  return logf("ZQsetModelDouParameterOsiRelay %d", id), 0;
}
FAKE_API int ZQoptimizeOsiRelay(void *, void *, int method, int *status) {
  logf("ZQoptimizeOsiRelay %d", method);
  if (status) *status = 2;
  return 0;
}
FAKE_API int ZQgetInfoOsiRelay(void *, void *, int item, void *out) {
  logf("ZQgetInfoOsiRelay %d", item);
  if (item == 11205) *static_cast<int *>(out) = 2;
  else *static_cast<double *>(out) = item == 11227 ? 3.0 : 0.0;
  return 0;
}
#ifndef FAKEOSI_MINIMAL
FAKE_API int ZQgetVersionInfoOsiRelay(char *text, void *) {
  std::strcpy(text, "fake-1.0");
  return 0;
}
FAKE_API int ZQgetSolution2OsiRelay(void *, void *, int kind, int *ms, int *ps, int *ds, int *bs,
                                    int *cbas, int *rbas, double *x, double *, double *y,
                                    double *, double *pobj, double *dobj, double *, double *) {
  logf("ZQgetSolution2OsiRelay %d", kind);
  *ms = *ps = *ds = *bs = 2;
  basic_point(cbas, rbas, x, y);
  if (pobj) *pobj = 1.0;
  if (dobj) *dobj = 1.0;
  return 0;
}
#endif
FAKE_API int ZQgetSolutionInfoOsiRelay(void *, void *, void *, void *, void *, void *, void *,
                                       int *ps, int *ds, int *bs, double *pobj, double *dobj,
                                       double *, double *) {
  logf("ZQgetSolutionInfoOsiRelay");
  *ps = *ds = *bs = 2;
  if (pobj) *pobj = 1.0;
  if (dobj) *dobj = 1.0;
  return 0;
}
FAKE_API int ZQgetBasisOsiRelay(void *, void *, int *cbas, int *rbas) {
  logf("ZQgetBasisOsiRelay");
  basic_point(cbas, rbas, nullptr, nullptr);
  return 0;
}
FAKE_API int ZQgetSolutionOsiRelay(void *, void *, int kind, double *values) {
  logf("ZQgetSolutionOsiRelay %d", kind);
  if (kind == 11) basic_point(nullptr, nullptr, values, nullptr);
  if (kind == 12) basic_point(nullptr, nullptr, nullptr, values);
  if (kind == 13)
    for (int i = 0; i < g_rows; ++i) values[i] = 0.0;
  if (kind == 14)
    for (int j = 0; j < g_cols; ++j) values[j] = 0.0;
  return 0;
}
FAKE_API int ZQloadBasisOsiRelay(void *, void *, const int *, const int *) {
  return logf("ZQloadBasisOsiRelay"), 0;
}
FAKE_API int ZQsetEnvExitFuncOsiRelay(void *, void *, void *, void *) { return 0; }
