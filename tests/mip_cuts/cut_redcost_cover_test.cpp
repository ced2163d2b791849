// Reduced-cost cover cuts: on random binary models with an incumbent level
// set above the brute-force optimum, every filed cut keeps every point that
// is better than the incumbent (the optimum included); without an incumbent
// or below the top node nothing is filed.
#include <random>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class RedcostCoverTest : public CutTest {
 protected:
  // Offers every row (in its <= orientation, an equality both ways).
  int offer_rows() {
    const int n = d_.n;
    int filed = 0;
    std::vector<int> idx(n);
    std::vector<double> a(n), coef(n);
    std::vector<sortar> pairs(3 * n);
    cut_stats st{};
    for (int i = 0; i < d_.m; ++i) {
      int k = 0;
      for (int j = 0; j < n; ++j)
        if (d_.at(i, j) != 0) idx[k] = j, a[k++] = d_.at(i, j);
      for (int dir : {1, -1}) {
        if ((d_.sense[i] == 'L' && dir < 0) || (d_.sense[i] == 'G' && dir > 0)) continue;
        filed += check_reduced_row_cut(&ctx_, 1000, &counter_, &st, dir, 1e-3, d_.rhs[i],
                                       b_.relax.obj, k, idx.data(), a.data(), coef.data(),
                                       b_.relax.x, b_.relax.redcost, pairs.data(), 3 * n);
      }
    }
    EXPECT_EQ(static_cast<long>(st.cover_cuts), filed);
    return filed;
  }
  int counter_ = 0;
};

DenseMip random_binary(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = pick(5, 9), m = pick(1, 3);
  DenseMip d = make_dense_mip(n, 0, 1, {});
  for (int i = 0; i < m; ++i) {
    std::vector<double> row(n);
    double sum = 0;
    for (int j = 0; j < n; ++j) row[j] = pick(0, 3) ? pick(1, 9) : 0, sum += row[j];
    const char sense = pick(0, 3) ? 'L' : 'G';
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(sense == 'L' ? std::floor(sum / 2) + 0.5 * pick(0, 1) : std::floor(sum / 3));
    ++d.m;
  }
  for (double &c : d.cost) c = pick(-9, 4);
  return d;
}

TEST_F(RedcostCoverTest, CutsKeepEveryPointBetterThanTheIncumbent) {
  std::mt19937 rng(5);
  int filed_total = 0, tried = 0;
  for (int t = 0; t < 300; ++t) {
    const DenseMip d = random_binary(rng);
    const std::optional<double> opt = oracle_optimum(d);
    if (!opt) continue;
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(d);
    if (solve_relaxation() != 2) continue;
    ++tried;
    ASSERT_EQ(offer_rows(), 0);  // no incumbent and no cutoff: no gap to work with
    const double level = *opt + (t % 2 ? 0.5 : 2.0);
    b_.bnb_status = 3, b_.best_obj = level;
    ctx_.cur_depth = 1;  // a node's reduced costs hold for its subtree only: nothing to the pool
    ASSERT_EQ(offer_rows(), 0);
    ctx_.cur_depth = 0;
    filed_total += offer_rows();
    for (const pooled_cut &c : pooled_cuts()) {
      const auto lost = oracle_lost_points(d, [&](const std::vector<double> &x) {
        if (oracle_objective(d, x) >= level) return true;  // not better than the incumbent
        return oracle_keeps_cut(c.coef, c.sense, c.rhs, 1e-7)(x);
      });
      EXPECT_TRUE(lost.empty()) << "model " << t << " loses " << lost.size() << ", first "
                                << (lost.empty() ? "" : lost[0]);
    }
  }
  EXPECT_GT(tried, 100);
  EXPECT_GT(filed_total, 0);
}

}  // namespace
}  // namespace tarvo_test
