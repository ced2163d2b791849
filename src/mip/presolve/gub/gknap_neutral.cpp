// The general binary knapsack check that the knapsack pass offers class-2
// rows. Its reductions belong to the GUB fixing family and join here when
// that family is built; until then the check finds nothing.
#include "mip/presolve/gub/gub_family.h"

namespace kgub {

int gknap_check(predata * /*pd*/, int /*r*/, poststack * /*st*/, const prepar * /*par*/,
                presize * /*ps*/, int * /*chg*/, double * /*dwork*/, int /*dlen*/) {
  return KG_NONE;
}

}  // namespace kgub
