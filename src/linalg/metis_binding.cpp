// The nested-dissection ordering of METIS that the normal equations of the
// interior point try beside the minimum-degree ordering, forwarding to the
// routine of the system library, which is opened on the first call (only
// that path reaches it). Unlike the other bound libraries it is optional:
// when it is absent the forwarders fail and the ordering of our own stays.
#include "linalg/metis_binding.h"

#include <dlfcn.h>
#include <metis.h>

#include <cstdio>
#include <mutex>

namespace {

constexpr char kMetisFile[] = "libmetis.so.5";

struct Binding {
  std::mutex lock;
  const char *file = kMetisFile;
  bool tried = false;
  void *handle = nullptr;
  decltype(&METIS_SetDefaultOptions) set_defaults = nullptr;
  decltype(&METIS_NodeND) node_nd = nullptr;
};

Binding &binding() {
  static Binding b;
  return b;
}

// Opens the library once per file name; false (after one line on stderr)
// when it or a routine is missing. Called with the lock held.
bool bind(Binding &b) {
  if (b.tried) return b.node_nd != nullptr;
  b.tried = true;
  b.handle = dlopen(b.file, RTLD_NOW | RTLD_LOCAL);
  if (!b.handle) {
    std::fprintf(stderr,
                 "libtarvo64: cannot open %s (%s): the nested-dissection ordering is not "
                 "tried, minimum degree orders alone\n",
                 b.file, dlerror());
    return false;
  }
  b.set_defaults =
      reinterpret_cast<decltype(b.set_defaults)>(dlsym(b.handle, "METIS_SetDefaultOptions"));
  b.node_nd = reinterpret_cast<decltype(b.node_nd)>(dlsym(b.handle, "METIS_NodeND"));
  if (!b.set_defaults || !b.node_nd) {
    std::fprintf(stderr,
                 "libtarvo64: no routine %s in the METIS library %s: the nested-dissection "
                 "ordering is not tried\n",
                 b.set_defaults ? "METIS_NodeND" : "METIS_SetDefaultOptions", b.file);
    b.set_defaults = nullptr;
    b.node_nd = nullptr;
    dlclose(b.handle);
    b.handle = nullptr;
    return false;
  }
  return true;
}

}  // namespace

bool metis_available() {
  Binding &b = binding();
  std::lock_guard<std::mutex> hold(b.lock);
  return bind(b);
}

void metis_library_file(const char *file) {
  Binding &b = binding();
  std::lock_guard<std::mutex> hold(b.lock);
  // The routines bound before stay valid for callers that hold them: the
  // handle is kept open.
  b.file = file ? file : kMetisFile;
  b.tried = false;
  b.set_defaults = nullptr;
  b.node_nd = nullptr;
  b.handle = nullptr;
}

extern "C" {

int METIS_SetDefaultOptions(idx_t *options) {
  decltype(&METIS_SetDefaultOptions) f = nullptr;
  {
    Binding &b = binding();
    std::lock_guard<std::mutex> hold(b.lock);
    if (bind(b)) f = b.set_defaults;
  }
  return f ? f(options) : METIS_ERROR;
}

int METIS_NodeND(idx_t *nvtxs, idx_t *xadj, idx_t *adjncy, idx_t *vwgt, idx_t *options,
                 idx_t *perm, idx_t *iperm) {
  decltype(&METIS_NodeND) f = nullptr;
  {
    Binding &b = binding();
    std::lock_guard<std::mutex> hold(b.lock);
    if (bind(b)) f = b.node_nd;
  }
  return f ? f(nvtxs, xadj, adjncy, vwgt, options, perm, iperm) : METIS_ERROR;
}
}
