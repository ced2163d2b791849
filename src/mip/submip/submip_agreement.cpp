// Binary agreement neighbourhood: every free binary on which the relaxation
// snapshot and the incumbent agree (within the feasibility tolerance) is
// fixed at the incumbent's value, and the rest of the model, the general
// integers and the disagreeing binaries, is solved as a sub-MIP with half
// the time the budget rule grants. Meant for models that mix binaries and
// general integers; the sequence decides when. Bounds and the heuristic
// level go back as they were.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr double kHalf = 0.5;     // the sub-MIP gets half of the granted limits
constexpr double kOneAt = 0.5;    // incumbent values from here up fix at 1
constexpr int kNodeLimit = 2000;  // base branch limit of the work-limited sub-MIP
constexpr int kSource = 12;       // caller code of this heuristic

// Free binaries (integer bounds 0 and 1) that agree, as fixings at the
// incumbent's value, in integer-index order.
std::vector<int> agreeing_binaries(const bnbdata *bnb) {
  std::vector<int> pos;
  const double tol = std::max(bnb->feas_tol, 1e-9);
  for (int i = 0; i < bnb->ip.nint; ++i) {
    if (bnb->ip.ilb[i] != 0 || bnb->ip.iub[i] != 1) continue;
    const int j = bnb->ip.intlist[i];
    if (std::fabs(bnb->relax.x[j] - bnb->inc_x[j]) < tol) pos.push_back(i);
  }
  return pos;
}

}  // namespace

int do_gint_heu_bin(bnbdata *bnb, double factor, int *err) {
  if (bnb->has_incumbent <= 0 || !bnb->inc_x || !bnb->relax.x) return 0;
  const std::vector<int> pos = agreeing_binaries(bnb);
  if (pos.empty()) return 0;
  const double obj0 = bnb->best_obj;
  saved_int_bounds saved(bnb);
  const heulevel_scope level(bnb->model);
  neighbourhood_limits lim = cal_limits(bnb, 0, bnb->ip.nint, factor * kHalf);
  lim.time_cap = lim.time_left;
  for (int i : pos) fix_int_at(bnb, i, bnb->inc_x[bnb->ip.intlist[i]] >= kOneAt ? 1 : 0);
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  ++runs().agreement;
  // The level the time rule raised stays in force for this sub-MIP.
  solve_neighbourhood(bnb, x.data(), static_cast<int>(pos.size()), lim, saved.lb(), saved.ub(),
                      bnb->relax.x, kNodeLimit, kSource, err, true);
  return bnb->best_obj != obj0 ? 1 : 0;
}

}  // namespace submip
