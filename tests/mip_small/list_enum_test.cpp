// The enumeration over a list of linking binaries on loaded search records:
// random models of two or three blocks joined by the listed binaries reach
// the oracle's optimum through the nested searches and report finished,
// with the integer bounds and row activity bounds as they were; a list with
// a fixed or a general-integer column is refused untouched.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/data/lpdata_activity.h"
#include "mip/small/list_enum.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

struct ListAnswer {
  int rc = -1, found = -1;
};

class ListEnumTest : public PumpTest {
 protected:
  ListAnswer run(const std::vector<int> &list, const double *x = nullptr) {
    const int n = b_.lp.n, m = b_.lp.m, nint = b_.ip.nint;
    std::vector<int> iw(static_cast<size_t>(n + m + nint) + 1);
    std::vector<double> dw(static_cast<size_t>(n + m + 2 * nint) + 1);
    ListAnswer a;
    a.rc = bnb_simple_enumerator_list(&b_, static_cast<int>(list.size()), list.data(), x, nullptr,
                                      &a.found, -1.0, iw.data(), dw.data(),
                                      static_cast<int>(iw.size()), static_cast<int>(dw.size()), 0);
    return a;
  }
  // Row activity bounds over the loaded bounds, as the search keeps them.
  void refresh() {
    std::vector<double> work(static_cast<size_t>(b_.lp.m + 1));
    lpdata_setup_rowbounds2(&b_.lp, model_, work.data(), 0, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb,
                            b_.ip.iub);
  }
  void reset() {
    bnb_unload(&b_);
    loaded_ = false;
    fresh_model(env_, &model_);
  }
  std::vector<double> activity() const {
    std::vector<double> v;
    for (int i = 0; i < b_.lp.m; ++i) v.push_back(b_.lp.row_minres[i]), v.push_back(b_.lp.row_maxres[i]);
    return v;
  }
};

// Blocks of three binaries with one row each; the first k columns enter
// every row.
DenseMip linked_blocks(std::mt19937 &rng, int k, int blocks) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = k + 3 * blocks;
  DenseMip d = make_dense_mip(n, 0, 1, {});
  for (int j = 0; j < n; ++j) d.cost[static_cast<size_t>(j)] = pick(-6, 6);
  for (int p = 0; p < blocks; ++p) {
    std::vector<double> row(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < k; ++j) row[static_cast<size_t>(j)] = pick(-3, 3);
    for (int j = k + 3 * p; j < k + 3 * p + 3; ++j) row[static_cast<size_t>(j)] = pick(1, 4);
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(pick(0, 1) ? 'L' : 'G');
    d.rhs.push_back(pick(0, 5));
    ++d.m;
  }
  d.objsense = pick(0, 1) ? 1 : -1;
  return d;
}

TEST_F(ListEnumTest, LinkedBlocksReachTheOracleOptimum) {
  std::mt19937 rng(3106);
  int solved = 0;
  for (int t = 0; t < 16; ++t) {
    SCOPED_TRACE("trial " + std::to_string(t));
    const int k = 1 + t % 3;
    const DenseMip d = linked_blocks(rng, k, 2 + t % 2);
    load(d);
    refresh();
    const std::vector<double> before = activity();
    const std::vector<int> lb0(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub0(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    std::vector<int> list;
    for (int j = 0; j < k; ++j) list.push_back(j);
    const ListAnswer a = run(list);
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(a.found, 1);
    const std::optional<double> best = oracle_optimum(d);
    if (best) {
      ASSERT_EQ(b_.bnb_status, BNB_INCUMBENT);
      EXPECT_NEAR(b_.best_obj, *best, 1e-9);
      ++solved;
    } else {
      EXPECT_NE(b_.bnb_status, BNB_INCUMBENT);
    }
    EXPECT_EQ(std::vector<int>(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), lb0);
    EXPECT_EQ(std::vector<int>(b_.ip.iub, b_.ip.iub + b_.ip.nint), ub0);
    EXPECT_EQ(activity(), before);
    reset();
  }
  EXPECT_GT(solved, 8);
}

TEST_F(ListEnumTest, ListsOfOtherColumnsAreRefused) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}, {-1, -1, -1});
  d.ub[2] = 3;  // a general integer
  d.ub[1] = 0;  // a fixed column
  load(d);
  refresh();
  for (const std::vector<int> &list : {std::vector<int>{0, 1}, std::vector<int>{2}}) {
    const ListAnswer a = run(list);
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.found, 0);
  }
  EXPECT_NE(b_.bnb_status, BNB_INCUMBENT);
}

}  // namespace
}  // namespace tarvo_test
