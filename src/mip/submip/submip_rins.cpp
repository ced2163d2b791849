// RINS on binaries: the free binaries whose relaxation value already lies
// close to the bound the objective prefers are fixed there (the closest
// first, while their summed distances stay below a tenth), the fixings the
// incumbent disagrees with are left free when it mostly agrees, and the
// neighbourhood is solved by the engine. A neighbourhood solved exactly is
// cut off by a no-good cut, the relaxation is re-solved with it, and the
// fixings the new relaxation still supports are solved again, up to four
// sub-MIPs. The neighbourhood is only tried when it fixes more than half of
// the unfixed integer columns and leaves at most 50 of them free.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/submip/submip.h"
#include "mip/tree/solution.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr double kWeightSum = 0.1;     // the selected candidates' distances add up to less
constexpr int kMostFree = 50;          // unfixed integer columns the neighbourhood may leave
constexpr double kDisagree = 0.5;      // a fixing and the incumbent differ by at least this
constexpr int kFewDisagree = 5;        // the filter is on below this many disagreements
constexpr int kLastRound = 3;          // rounds 0..3: four sub-MIPs at most
constexpr double kMoved = 0.01;        // a re-solve moved a fixed column by at least this
constexpr double kMovedSum = 0.45;     // the moves must add up to more than this to go on
constexpr int kNodeLimit = 2000;       // base branch limit of the work-limited sub-MIP
constexpr int kSource = 9;             // caller code of this heuristic
constexpr double kBudgetFactor = 2;

struct rins_candidate {
  int pos;     // integer position
  int value;   // the bound the objective prefers
};

// Candidates sorted by their distance from the preferred bound, and the
// number of unfixed integer columns.
std::vector<rins_candidate> candidates(const bnbdata *bnb, int *unfixed) {
  std::vector<weight_item> w;
  *unfixed = 0;
  const double s = bnb_sense(bnb);
  const double *x = bnb->relax.x, *c = bnb->model->cost;
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const int j = bnb->ip.intlist[i];
    if (bnb->lb[j] != bnb->ub[j]) ++*unfixed;
    if (bnb->ip.ilb[i] != 0 || bnb->ip.iub[i] != 1) continue;
    const bool up = c && c[j] * s < 0;
    w.push_back({up ? i : ~i, static_cast<float>(up ? 1 - x[j] : x[j])});
  }
  if (w.size() > 1) std::qsort(w.data(), w.size(), sizeof(weight_item), compare_w_sort2);
  std::vector<rins_candidate> out;
  double sum = 0;
  for (const weight_item &it : w) {
    sum += it.weight;
    if (sum >= kWeightSum) break;
    out.push_back({it.index >= 0 ? it.index : ~it.index, it.index >= 0 ? 1 : 0});
  }
  return out;
}

// The fixings: every selected candidate, less those the incumbent disagrees
// with when it disagrees with few of them.
std::vector<bin_fixing> first_fixings(const bnbdata *bnb, const std::vector<rins_candidate> &sel) {
  const double *inc = bnb->has_incumbent > 0 ? bnb->inc_x : nullptr;
  auto differs = [&](const rins_candidate &c) {
    return std::fabs(c.value - inc[bnb->ip.intlist[c.pos]]) >= kDisagree;
  };
  int d = 0;
  if (inc)
    for (const rins_candidate &c : sel) d += differs(c) ? 1 : 0;
  const bool filter = inc && (10 * d < static_cast<int>(sel.size()) || d < kFewDisagree);
  std::vector<bin_fixing> fix;
  for (const rins_candidate &c : sel)
    if (!filter || !differs(c)) fix.push_back({bnb->ip.intlist[c.pos], c.value});
  return fix;
}

void apply_fixings(bnbdata *bnb, const std::vector<bin_fixing> &fix) {
  for (const bin_fixing &f : fix) fix_int_at(bnb, bnb->ip.intmap[f.col], f.value);
}

// After a re-solve: the fixings the new relaxation still supports, or an
// empty list when it moved too little for another round.
std::vector<bin_fixing> supported_fixings(const bnbdata *bnb, const std::vector<bin_fixing> &fix) {
  int moved = 0;
  double sum = 0;
  std::vector<bin_fixing> keep;
  for (const bin_fixing &f : fix) {
    const double dist = std::fabs(bnb->relax.x[f.col] - f.value);
    if (dist >= kMoved) {
      ++moved, sum += dist;
    } else {
      keep.push_back(f);
    }
  }
  const bool again = moved > 0 && static_cast<int>(fix.size()) >= 2 * moved && sum > kMovedSum;
  return again ? keep : std::vector<bin_fixing>{};
}

}  // namespace

neighbourhood_limits rins_limits(bnbdata *bnb, int nfixed) {
  // The level cal_time_limit may raise goes no further than this round: the
  // sub-MIP runs at level 1, and the next round reads the level as it was.
  const heulevel_scope level(bnb->model);
  neighbourhood_limits lim = cal_limits(bnb, nfixed, 0, kBudgetFactor);
  lim.time_cap = lim.time_left;
  return lim;
}

int do_fix_bin_heu_rins(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, int enabled, int *err,
                        int *done) {
  if (!enabled || !bnb->relax.x || bnb->ip.nint == 0) return 0;
  int h = 0;
  const std::vector<rins_candidate> sel = candidates(bnb, &h);
  const int k = static_cast<int>(sel.size());
  if (h - k > kMostFree || h >= 2 * k) return 0;
  *done = 0;
  saved_int_bounds saved(bnb);
  std::vector<bin_fixing> fix = first_fixings(bnb, sel);
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  int result = 0;
  for (int round = 0; !fix.empty(); ++round) {
    apply_fixings(bnb, fix);
    const neighbourhood_limits lim = rins_limits(bnb, static_cast<int>(fix.size()));
    ++runs().rins;
    const neighbourhood_result r =
        solve_neighbourhood(bnb, x.data(), static_cast<int>(fix.size()), lim, saved.lb(),
                            saved.ub(), bnb->relax.x, kNodeLimit, kSource, err);
    saved.restore();
    if (!r.solved || *err) break;
    if (!file_no_good(bnb, ctx, make_no_good(fix), max_cuts, ncuts)) break;
    result = 1;
    if (resolve_after_cut(bnb, err) != relaxation_outcome::solved) return result;
    if (round >= kLastRound) break;
    fix = supported_fixings(bnb, fix);
  }
  if (bnb_check_if_opt(bnb)) *done = 2;
  return result;
}

}  // namespace submip
