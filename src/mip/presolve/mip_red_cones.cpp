// The cones of the reduced model: every cone the cone checks kept is read
// from the loaded model, its removed members are dropped (the checks kept
// removed only members at 0, which add nothing to the cone) and the others
// renumbered to reduced columns. Cones the checks settled are not loaded.
#include "mip/presolve/mip_red_cones.h"

#include <cstddef>
#include <vector>

#include "mip/presolve/mip_cone_check.h"
#include "tarvo/errors.h"
#include "tarvo/model.h"
#include "tarvo/structured.h"

namespace {

bool kept_cone(const predata *pd, int t) { return !pd->conestat || pd->conestat[t] == CONE_KEPT; }

}  // namespace

int load_red_cones(ZQmodel *model, ZQmodel *child, const predata *pd, const std::vector<int> &colmap) {
  const int ncone = pd->lp->ncone;
  if (ncone <= 0) return 0;
  std::vector<char> types;
  std::vector<double> alpha;
  std::vector<int> beg{0}, cols, members;
  for (int t = 0; t < ncone; ++t) {
    if (!kept_cone(pd, t)) continue;
    char type = 0;
    double a = 0.0;
    int nnz = 0;
    if (int rc = ZQgetConeDatai(model, t, &type, &a, &nnz, nullptr)) return rc;
    members.assign(static_cast<size_t>(nnz) + 1, 0);
    if (int rc = ZQgetConeDatai(model, t, &type, &a, &nnz, members.data())) return rc;
    for (int q = 0; q < nnz; ++q) {
      const int j = members[q];
      if (j >= 0 && j < static_cast<int>(colmap.size()) && colmap[j] >= 0) cols.push_back(colmap[j]);
    }
    types.push_back(type);
    alpha.push_back(a);
    beg.push_back(static_cast<int>(cols.size()));
  }
  if (types.empty()) return 0;
  return ZQloadConeData(child, static_cast<int>(types.size()), types.data(), alpha.data(),
                        beg.data(), cols.data());
}
