// The GUB-structure check of one GUB row that the driver's GUB pass calls
// (fixings and merges against the sets that share the row's columns). It
// is built with the GUB-row structure work; until then it finds nothing,
// and the GUB pass runs only its singleton-row and doubleton steps.
#include "mip/presolve/gub/gub_family.h"

namespace kgub {

int kgub_pre_gub(predata * /*pd*/, int /*r*/, gubsets & /*g*/, poststack * /*st*/,
                 const prepar * /*par*/, presize * /*ps*/, int /*direct*/, int /*restricted*/,
                 int /*final_stage*/, int * /*chg*/, int * /*nchg*/, int * /*deferred*/,
                 int *extended) {
  if (extended) *extended = 0;
  return KG_NONE;
}

}  // namespace kgub
