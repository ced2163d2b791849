// The structural-cut estimate of the load: how many cuts the rows of the
// model can give to the families that work on row structure (plant
// location, implied bounds, flow structures). The load widens the cut room
// by it when it is large enough to matter, and the cut rounds hold that
// part of the room back for those families, so that the general families
// cannot use it up first. The rows are classified on temporary copies of
// the model's data; the search's own records are not touched.
#include <algorithm>
#include <new>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "model/model.h"

namespace {

// Row classes whose every term beyond two may give a structural cut.
bool structural_class(int cls, int flags) {
  switch (cls) {
    case RCLS_SWITCHK:     // 6
    case RCLS_VUB:         // 7
    case RCLS_VUB_EXACT:   // 19
    case RCLS_TIGHT1BIN:   // 20
    case RCLS_VUB_LOOSE:   // 27
      return true;
    case RCLS_KNAPSACK:    // 2
      return (flags & ROWF_SEMIFREE_SEEN) != 0;
    default:
      return false;
  }
}

long count_rows(bnbdata *bnb, ZQmodel *model, lpdata &lp, ipdata &ip) {
  const int m = lp.m;
  if (m <= 0 || !lp.arow || !lp.rowclass) return 0;
  std::vector<double> rhs(static_cast<size_t>(m) + 1, 0.0);
  if (!lpdata_setup_rowbounds2(&lp, model, rhs.data(), 0, nullptr, nullptr, ip.intmap, ip.ilb,
                               ip.iub))
    return 0;
  std::vector<double> work(2 * static_cast<size_t>(lp.n) + 1);
  int gub = 0, gmax = 0, infeasible = 0;
  lpdata_rowcla_args a{};
  a.model = model, a.cls = lp.rowclass, a.gub_count = &gub, a.gub_max = &gmax;
  a.t = bnb->feas_tol, a.u = bnb->zero_tol, a.intmap = ip.intmap, a.ilb = ip.ilb, a.iub = ip.iub;
  a.infeasible = &infeasible, a.rhs = rhs.data(), a.work = work.data();
  if (lpdata_rowcla(&lp, &a)) return 0;
  long sum = 0;
  for (int i = 0; i < m; ++i) {
    const int cls = static_cast<unsigned char>(lp.rowclass[i]);
    const int flags = lp.rowflags ? lp.rowflags[i] : 0;
    if (structural_class(cls, flags)) sum += lp.arow->starts[i + 1] - lp.arow->starts[i] - 2;
  }
  return sum;
}

}  // namespace

int bnb_find_nscuts(bnbdata *bnb, ZQmodel *model) {
  if (!bnb || !model || model->nvars <= 0 || model->ncons <= 0) return 0;
  lpdata lp{};
  ipdata ip{};
  long sum = 0;
  try {
    int nonint = 0;
    if (lpdata_allocate(model, 1, 1, &lp, 0, 0, bnb->zero_tol, 0, 0, 1) == 0 &&
        ipdata_allocate(model, &lp, 0, 0, 0, &ip, bnb->zero_tol, bnb->inttol, 1, &nonint) == 0) {
      lp.tol = bnb->zero_tol;
      sum = count_rows(bnb, model, lp, ip);
    }
  } catch (const std::bad_alloc &) {
    sum = 0;
  }
  ipdata_delete(&ip);
  lpdata_delete(&lp);
  return static_cast<int>(std::clamp(sum, 0L, 1000000000L));
}
