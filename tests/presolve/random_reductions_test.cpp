// Random small integer models pushed through the kernel reductions one
// after another (singleton columns, doubleton equations, row checks,
// doubleton aggregation): the reduced model's optimum, replayed through the
// postsolve stack, must be feasible and optimal for the original model.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

tarvo_test::DenseMip random_model(std::mt19937 &rng, int n, int m) {
  std::uniform_int_distribution<int> sense(0, 3), rhs(0, 4), bit(0, 2), unit(0, 4), c(-2, 2);
  const double units[] = {-1, 1, 1, 2, -1};
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n, 0.0), "ELGE"[sense(rng)], static_cast<double>(rhs(rng))};
    for (int j = 0; j < n; ++j)
      if (bit(rng) == 0) r.coef[j] = units[unit(rng)];
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  return tarvo_test::make_dense_mip(n, 0, 2, rows, cost);
}

// Runs every reduction of the kernel once over the model; false when one
// reported infeasibility or unboundedness.
bool reduce(MipKernel &k) {
  std::vector<int> list(k.n + 2 * k.m + 64), marks(2 * k.n);
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  for (int j = 0; j < k.n; ++j) {
    const int s = mip_check_singleton_col(&k.pd, k.stack(), &k.par, &k.ps, 1, j, 1,
                                          static_cast<int>(list.size()), list.data(), nullptr, nullptr);
    if (s < 0) return false;
    EXPECT_LE(s, 2);
  }
  for (int i = 0; i < k.m; ++i) {
    const int s = mip_eli_doubleton(&k.pd, k.stack(), &k.par, &k.ps, i, nullptr, nullptr,
                                    list.data(), static_cast<int>(list.size()), 1, 1);
    if (s < 0) return false;
    EXPECT_LE(s, 2);
  }
  std::vector<int> rows(k.m);
  std::vector<double> coefs(k.m, 1.0);
  for (int i = 0; i < k.m; ++i) rows[i] = i;
  int nchg = 0;
  std::vector<int> chg(k.n + 1);
  const int s = check_sing_rows(&k.pd, k.stack(), &k.par, &k.ps, -1, k.m, rows.data(), coefs.data(),
                                nullptr, nullptr, &nchg, chg.data(), list.data(),
                                static_cast<int>(list.size()), 0, 20, 0);
  if (s < 0) return false;
  EXPECT_LE(s, 2);
  std::vector<int> dl;
  for (int i = 0; i < k.m; ++i)
    if (k.row_on(i) && k.rowtype[i] == 0 && k.row_nnz[i] == 2) dl.push_back(i);
  if (!dl.empty()) {
    EXPECT_NE(mip_elim_doubleton_cons(&k.pd, marks.data(), list.data(), static_cast<int>(list.size()),
                                      &k.par, k.stack(), &k.ps, dl.data(), static_cast<int>(dl.size())),
              2);
  }
  return true;
}

TEST(RandomReductions, ReplayKeepsTheOptimum) {
  std::mt19937 rng(11);
  int reduced = 0;
  for (int t = 0; t < 200; ++t) {
    const auto d = random_model(rng, 5, 4);
    const auto opt = tarvo_test::oracle_optimum(d);
    MipKernel k(d, std::vector<bool>(5, true), 40);
    if (!reduce(k)) {
      EXPECT_FALSE(opt.has_value()) << "model " << t << " reported infeasible";
      continue;
    }
    reduced += k.stack()->inuse > 0;
    EXPECT_EQ(check_arow_nnz(&k.pd, "random"), 0) << "model " << t;
    expect_replay(k, opt);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(reduced, 20);  // the models do exercise the reductions
}

}  // namespace
