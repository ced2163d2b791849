// Opening a system library and binding one of its routines, ending the
// process with a message naming what is missing (see library_loader.h).
#include "linalg/library_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

void *lib_open_or_die(const char *file) {
  void *h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "libtarvo64: cannot open %s: %s\n", file, dlerror());
    std::abort();
  }
  return h;
}

void *lib_symbol_or_die(void *handle, const char *name, const char *what) {
  void *sym = dlsym(handle, name);
  if (!sym) {
    std::fprintf(stderr, "libtarvo64: no routine %s in the %s library\n", name, what);
    std::abort();
  }
  return sym;
}
