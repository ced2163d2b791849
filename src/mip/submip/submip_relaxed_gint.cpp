// Relaxed general integers, for models that mix binaries and general
// integer columns in comparable numbers. At heuristic level 5 the general
// integers are made continuous in the working model for one sub-MIP on a
// copy (the types go back at once, on every way out), which gives a point
// whose binaries are integral; at levels 3 to 5 the binaries are then fixed
// at that point (or at the incumbent) and the general integers are searched
// by a second sub-MIP. A column with bounds k and k + 1 counts as a binary:
// it is fixed at k or k + 1 when the point lies within a tenth of either,
// left free otherwise, and always gets its saved bounds back.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kBalance = 0.4;        // each list holds at least this share of the other
constexpr int kRelaxedLevel = 5;        // the relaxed stage runs at this heuristic level
constexpr int kLowestLevel = 3;         // the binary stage runs from this level up to kRelaxedLevel
constexpr double kNearLow = 0.1;        // a point this close to the lower bound fixes it there
constexpr double kNearHigh = 0.9;       // from here up the upper bound
constexpr double kImproveTol =
    1e-4;  // least improvement that counts (with the integrality tolerance)
constexpr int kRelaxedRows = 5300;  // the relaxed stage's allowance needs at most this many rows
constexpr double kRelaxedAllowance = 1230;
constexpr double kBinaryAllowance = 35;
constexpr int kRelaxedNodes = 1500;
constexpr int kBinaryNodes = 2000;
constexpr int kKindRelaxed = 3, kKindBinary = 4;  // kind 2, pair fixing, has no allowance

// The general integers made continuous while the guard lives.
class relaxed_types {
 public:
  relaxed_types(ZQmodel *m, const std::vector<int> &cols) : m_(m), cols_(cols) {
    for (int j : cols_) saved_.push_back(m_->vartype[j]), m_->vartype[j] = 'C';
  }
  ~relaxed_types() {
    for (size_t k = 0; k < cols_.size(); ++k) m_->vartype[cols_[k]] = saved_[k];
  }
  relaxed_types(const relaxed_types &) = delete;
  relaxed_types &operator=(const relaxed_types &) = delete;
 private:
  ZQmodel *m_;
  const std::vector<int> &cols_;
  std::vector<char> saved_;
};

// Integer positions with a range of exactly one, and the columns of the others.
void split_lists(const bnbdata *bnb, std::vector<int> *bin_pos, std::vector<int> *gen_cols) {
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const long range = static_cast<long>(bnb->ip.iub[i]) - bnb->ip.ilb[i];
    if (range == 1) bin_pos->push_back(i);
    else gen_cols->push_back(bnb->ip.intlist[i]);
  }
}

// Fixes each binary-list entry near one of its bounds in x; the count fixed.
int fix_binaries(bnbdata *bnb, const std::vector<int> &bin_pos, const double *x) {
  int n = 0;
  for (int i : bin_pos) {
    const int lo = bnb->ip.ilb[i];
    const double f = x[bnb->ip.intlist[i]] - lo;
    if (f <= kNearLow) fix_int_at(bnb, i, lo), ++n;
    else if (f >= kNearHigh) fix_int_at(bnb, i, lo + 1), ++n;
  }
  return n;
}

}  // namespace

int bnb_branching_relaxgin_req1(bnbdata *bnb, int nfix, double *x, const int *orig_lb,
                                const int *orig_ub, double factor, int *optimal, int *improved,
                                int kind) {
  const int nfixed = kind == kKindBinary ? nfix : (orig_lb ? 2 : 0);
  neighbourhood_limits lim = fixing_limits(bnb, nfixed, factor);
  int source = 0, nodes = bnb->polish_max_branch_count;
  if (kind == kKindRelaxed) {
    if (bnb->lp.m <= kRelaxedRows)
      lim.work_time += kRelaxedAllowance,
          lim.time_limit = std::min(0.5 * lim.time_left, lim.time_limit + kRelaxedAllowance);
    source = kSourceCopy, nodes = kRelaxedNodes;
  } else if (kind == kKindBinary) {
    lim.work_time += kBinaryAllowance;
    lim.time_limit = std::min(0.5 * lim.time_left, lim.time_limit + kBinaryAllowance);
    source = kSourceBinaryStage, nodes = kBinaryNodes;
  }
  int err = 0;
  const neighbourhood_result r = solve_neighbourhood(bnb, x, nfixed, lim, orig_lb, orig_ub, nullptr,
                                                     nodes, source, &err, true, kFixingMode);
  if (optimal) *optimal = r.optimal;
  if (improved) *improved = r.improved;
  return err;
}

int bnb_relaxgin_heu(bnbdata *bnb, int *err, double factor) {
  (void)err;  // nothing here allocates beyond the vectors below; sub-MIP errors are not reported
  std::vector<int> bin_pos, gen_cols;
  split_lists(bnb, &bin_pos, &gen_cols);
  const double nbin = static_cast<double>(bin_pos.size()),
               ngen = static_cast<double>(gen_cols.size());
  if (nbin < kBalance * ngen || ngen < kBalance * nbin || nbin == 0) return 0;
  if (bnb->bnb_status == BNB_OPTIMAL || !bnb->model->vartype) return 0;
  const int level = bnb->heulevel;
  if (level < kLowestLevel || level > kRelaxedLevel) return 0;
  const double obj0 = bnb->has_incumbent > 0 ? bnb_sense(bnb) * bnb->best_obj : BNB_INF;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1, 0.0);
  int relaxed_improved = 0;
  if (level == kRelaxedLevel) {
    const relaxed_types relaxed(bnb->model, gen_cols);
    ++runs().relaxed;
    if (bnb_branching_relaxgin_req1(bnb, 0, x.data(), nullptr, nullptr, factor, nullptr,
                                    &relaxed_improved, kKindRelaxed))
      return 0;
  }
  if (!relaxed_improved) {
    if (bnb->has_incumbent <= 0 || !bnb->inc_x) return 0;
    std::copy(bnb->inc_x, bnb->inc_x + bnb->lp.n, x.begin());
  }
  saved_int_bounds saved(bnb);
  fix_binaries(bnb, bin_pos, x.data());
  std::fill(x.begin(), x.end(), 0.0);
  ++runs().gint_stage;
  bnb_branching_relaxgin_req1(bnb, static_cast<int>(bin_pos.size()), x.data(), saved.lb(),
                              saved.ub(), factor, nullptr, nullptr, kKindBinary);
  saved.restore();
  if (bnb->has_incumbent <= 0) return 0;
  return obj0 - bnb_sense(bnb) * bnb->best_obj >= std::min(bnb->inttol, kImproveTol) ? 1 : 0;
}

}  // namespace submip
