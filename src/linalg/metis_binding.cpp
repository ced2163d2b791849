// The nested-dissection ordering of METIS that the normal equations of the
// interior point try beside the minimum-degree ordering, forwarding to the
// routine of the system library, which is opened on the first call (only
// that path reaches it).
#include <metis.h>

#include "linalg/library_loader.h"

namespace {

constexpr char kMetisFile[] = "libmetis.so.5", kMetisName[] = "METIS";
using metis = lazy_library<kMetisFile, kMetisName>;

}  // namespace

extern "C" {

int METIS_SetDefaultOptions(idx_t *options) {
  static const auto f = metis::bound<decltype(&METIS_SetDefaultOptions)>("METIS_SetDefaultOptions");
  return f(options);
}

int METIS_NodeND(idx_t *nvtxs, idx_t *xadj, idx_t *adjncy, idx_t *vwgt, idx_t *options,
                 idx_t *perm, idx_t *iperm) {
  static const auto f = metis::bound<decltype(&METIS_NodeND)>("METIS_NodeND");
  return f(nvtxs, xadj, adjncy, vwgt, options, perm, iperm);
}
}
