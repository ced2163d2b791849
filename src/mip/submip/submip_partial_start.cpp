// The partial MIP start of the host completed by a sub-MIP. A host may load
// values for some integer columns (ZQloadMIPVarStartPointPartial); once per
// search, the columns whose value lies within their current bounds are
// fixed there and the rest of the model is solved by the engine, which hands
// a better point to the incumbent. Values outside the bounds, continuous and
// already fixed columns are passed over without a word: a partial start is
// a hint. The bounds of the record are put back before the call returns.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr int kModeBits = 0x12;   // partial-solution levels with the bit 2 or 16 run the step
constexpr int kNodeLimit = 2000;  // base branch limit of the work-limited sub-MIP
constexpr int kSource = 3;        // caller code of this heuristic
constexpr double kBudgetFactor = 2;
constexpr double kIntValueCap = 2e9;  // values beyond the int range are passed over

// Fixes the entries of the partial start that lie within their column's
// current bounds; the number of entries (not of fixings) sizes the budget.
void fix_partial_start(bnbdata *bnb, const ZQmodel *m) {
  for (int k = 0; k < m->nmip_var_start_part; ++k) {
    const int j = m->mip_var_start_part_idx[k];
    const double v = m->mip_var_start_part_val[k];
    if (j < 0 || j >= bnb->lp.n || !std::isfinite(v) || std::fabs(v) > kIntValueCap) continue;
    const int i = bnb->ip.intmap[j];
    if (i < 0 || bnb->lb[j] == bnb->ub[j]) continue;
    const double r = std::round(v);
    if (r < bnb->ip.ilb[i] || r > bnb->ip.iub[i]) continue;
    fix_int_at(bnb, i, static_cast<int>(r));
  }
}

}  // namespace

int do_parsol_heu(bnbdata *bnb, int *err, int *done) {
  *done = 0;
  const ZQmodel *m = bnb->model;
  if (!(bnb->use_partialsol_level & kModeBits) || bnb->parsol_runs != 0) return 0;
  if (m->nmip_var_start_part <= 0 || !m->mip_var_start_part_idx || !m->mip_var_start_part_val)
    return 0;
  saved_int_bounds saved(bnb);
  fix_partial_start(bnb, m);
  const heulevel_scope level(bnb->model);
  const int g = m->nmip_var_start_part;
  neighbourhood_limits lim = cal_limits(bnb, g, 0, kBudgetFactor);
  lim.time_cap = lim.time_left;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  ++runs().parsol;
  // The level the time rule raised stays in force for this sub-MIP.
  solve_neighbourhood(bnb, x.data(), g, lim, saved.lb(), saved.ub(), bnb->relax.x, kNodeLimit,
                      kSource, err, true);
  ++bnb->parsol_runs;
  if (bnb_check_if_opt(bnb)) *done = 2;
  return 1;
}

}  // namespace submip
