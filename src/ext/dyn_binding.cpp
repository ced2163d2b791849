// Trace and error printers, the candidate search and the eager lookup and
// close shared by the modules that bind a library opened by name (see
// dyn_binding.h).
#include "ext/dyn_binding.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

int vprint(const DynModule &m, const char *label, const char *fmt, va_list ap) {
  std::fprintf(stderr, m.lineStart, label);
  const int n = std::vfprintf(stderr, fmt, ap);
  std::fflush(stderr);
  return n;
}

bool tracing(const DynModule &m) {
  const char *v = std::getenv(m.traceSwitch);
  return v && *v;
}

}  // namespace

int dyn_print_debug(const DynModule &m, const char *label, const char *fmt, ...) {
  if (!tracing(m)) return 0;
  va_list ap;
  va_start(ap, fmt);
  const int n = vprint(m, label, fmt, ap);
  va_end(ap);
  return n;
}

int dyn_print_err(const DynModule &m, const char *label, const char *fmt, ...) {
  if (!m.printsErrors) return 0;
  va_list ap;
  va_start(ap, fmt);
  const int n = vprint(m, label, fmt, ap);
  va_end(ap);
  return n;
}

void *dyn_search(const DynModule &m, const DynSearchTexts &t, const char *const *candidates,
                 void **handle) {
  dyn_print_debug(m, t.label, "%s", t.start);
  for (int i = 0; candidates && candidates[i]; i++) {
    if (*handle) {
      dyn_print_debug(m, t.label, t.found, *handle);
      return *handle;
    }
    if (!*candidates[i]) continue;
    dyn_print_debug(m, t.label, t.attempt, candidates[i]);
    *handle = dlopen(candidates[i], RTLD_NOW);
  }
  if (*handle)
    dyn_print_debug(m, t.label, t.found, *handle);
  else
    dyn_print_debug(m, t.label, "%s", t.notFound);
  return *handle;
}

void dyn_eager_lookup(void *handle, const char *const *names, void (**slots)(),
                      void (*miss)(const char *name)) {
  for (int i = 0; names[i]; ++i) {
    slots[i] = reinterpret_cast<void (*)()>(dlsym(handle, names[i]));
    if (!slots[i] && miss) miss(names[i]);
  }
}

bool dyn_eager_close(void *handle) { return !handle || dlclose(handle) == 0; }
