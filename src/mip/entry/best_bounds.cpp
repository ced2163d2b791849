// Column bounds implied by the rows and integrality (ZQgetBestBounds).
//
// A working copy of the model's rows and an integer record are built, the
// row activity bounds are computed, and a continuous sweep followed by an
// integer sweep runs until the integer sweep finds nothing more (at most
// eleven rounds). The model itself is not changed; the reformulation of
// sets takes its big-M values from these bounds.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_tighten.h"
#include "mip/entry/sets_reform.h"
#include "tarvo.h"

namespace {

// One continuous sweep and one integer sweep; the integer sweep's result
// (1 changed, 0 none, -1 infeasible).
int tighten_round(lpdata &lp, ipdata &ip, double inttol, std::vector<double> &work) {
  int count = 0, fixed = 0;
  const int c = lpdata_lp_tighing(&lp, lp.lb, lp.ub, lp.rhs, 0, ip.intmap, -1e30, 1e30, 1e-9,
                                  1e-9, ip.ilb, ip.iub, 0, nullptr, nullptr, 0, &count);
  if (c < 0) return -1;
  if (ip.nint <= 0) return 0;
  return lpdata_ip_tighing(&lp, nullptr, ip.nint, 0, ip.intlist, inttol, -1e30, 1e30, ip.intmap,
                           ip.ilb, ip.iub, lp.rhs, lp.lb, lp.ub, work.data(), nullptr, nullptr,
                           &fixed, 1, 0);
}

}  // namespace

int mip_best_bounds(ZQmodel *model, double *lower, double *upper) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!lower && !upper) return 0;
  const BandBPam *bp = model->BandBPam_;
  const double zero_tol = bp ? bp->mip_zero_tol : 1e-10;
  const double inttol = bp ? bp->mip_inttol : 1e-6;
  const double relinttol = bp ? bp->mip_relinttol : 1e-6;
  lpdata lp{};
  ipdata ip{};
  if (int rc = lpdata_allocate(model, 1, 1, &lp, 0, 0, zero_tol, 0, 0, 0)) return rc;
  if (int rc = ipdata_allocate(model, &lp, 0, 0, 0, &ip, inttol, relinttol, 1, nullptr)) {
    lpdata_delete(&lp);
    return rc;
  }
  const int n = lp.n;
  int rc = 0;
  try {
    std::vector<double> work(2 * static_cast<size_t>(n) + static_cast<size_t>(lp.m) + 1);
    if (lower) std::memcpy(lower, lp.lb, sizeof(double) * static_cast<size_t>(n));
    if (upper) std::memcpy(upper, lp.ub, sizeof(double) * static_cast<size_t>(n));
    lpdata_setup_rowbounds(&lp, model, work.data(), 0, ip.intmap, ip.ilb, ip.iub);
    for (int round = 0; round < 11; ++round)
      if (tighten_round(lp, ip, inttol, work) != 1) break;
    if (lower) std::memcpy(lower, lp.lb, sizeof(double) * static_cast<size_t>(n));
    if (upper) std::memcpy(upper, lp.ub, sizeof(double) * static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  ipdata_delete(&ip);
  lpdata_delete(&lp);
  return rc;
}

extern "C" ZQ_API int ZQgetBestBounds(ZQmodel *model, double *lower, double *upper) {
  return mip_best_bounds(model, lower, upper);
}
