// Semi-continuous links of the search: the root set-up pairs each column x
// (general integer or continuous) that a binary y switches (x = 0, or L <= x <= U, through the
// rows x <= U y and x >= L y) into the search's link list, reports their
// count in the model's block, and the tightening, cut and rounding steps
// that read the list must keep the optimum of random models built of such
// pairs.
#include <random>

#include "bnb_fixture.h"
#include "mip/mip_state.h"

namespace tarvo_test {
namespace {

class ScLinks : public BnbTest {
 protected:
  // Optimum over the binaries cols by enumeration, one relaxation of d
  // (all columns continuous) per 0/1 pattern; nullopt when none is
  // feasible.
  std::optional<double> enumerate_switches(const DenseMip &d, const std::vector<int> &cols) {
    int rc = 0;
    ZQmodel *lp = ZQcreateModel(env_, &rc);
    if (!lp || load_dense_mip(lp, d, false)) return std::nullopt;
    std::optional<double> best;
    const int nb = static_cast<int>(cols.size());
    for (int mask = 0; mask < (1 << nb); ++mask) {
      std::vector<double> v(nb);
      for (int t = 0; t < nb; ++t) v[t] = (mask >> t) & 1;
      ZQmodifyLowerBounds(lp, nb, cols.data(), v.data());
      ZQmodifyUpperBounds(lp, nb, cols.data(), v.data());
      int st = 0;
      if (ZQoptimize(lp, ZQ_METHOD_FREE, &st) != 0 ||
          (st != ZQ_STATUS_OPTIMAL && st != ZQ_STATUS_BASIC_OPTIMAL))
        continue;
      double obj = 0;
      ZQgetInfo(lp, ZQ_DINFO_POBJ, &obj);
      if (!best || obj < *best) best = obj;
    }
    ZQdeleteModel(&lp);
    return best;
  }
};

// K pairs: x_k in [0, U_k] general integer (columns 0..K-1), y_k binary
// (columns K..2K-1), rows x_k - U_k y_k <= 0 and x_k - L_k y_k >= 0, then a
// demand row over the x and a budget row over both.
DenseMip linked_pairs(std::mt19937 &gen, int K) {
  std::uniform_int_distribution<int> lo(2, 4), span(2, 5), c(-6, 6), f(1, 9), w(1, 4);
  const int n = 2 * K;
  std::vector<DenseRow> rows;
  std::vector<double> L(K), U(K), cost(n);
  for (int k = 0; k < K; ++k) {
    L[k] = lo(gen), U[k] = L[k] + span(gen);
    DenseRow up{std::vector<double>(n, 0.0), 'L', 0}, down{std::vector<double>(n, 0.0), 'G', 0};
    up.coef[k] = 1, up.coef[K + k] = -U[k];
    down.coef[k] = 1, down.coef[K + k] = -L[k];
    rows.push_back(up), rows.push_back(down);
    cost[k] = c(gen), cost[K + k] = f(gen);
  }
  DenseRow demand{std::vector<double>(n, 0.0), 'G', 0}, budget{std::vector<double>(n, 0.0), 'L', 0};
  double total = 0;
  for (int k = 0; k < K; ++k) {
    demand.coef[k] = w(gen), total += demand.coef[k] * U[k];
    budget.coef[k] = w(gen), budget.coef[K + k] = f(gen);
  }
  demand.rhs = std::floor(total * 0.4) + 0.5;
  budget.rhs = std::floor(total * 0.9) + 0.5;
  rows.push_back(demand), rows.push_back(budget);
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
  for (int k = 0; k < K; ++k) d.ub[k] = U[k];
  return d;
}

TEST_F(ScLinks, LinkedPairsAreListedAndTheSearchKeepsTheOptimum) {
  std::mt19937 gen(86);
  int listed = 0, solved = 0;
  for (int t = 0; t < 150; ++t) {
    SCOPED_TRACE(t);
    if (t > 0) TearDown(), SetUp();
    const DenseMip d = linked_pairs(gen, 4);
    const std::optional<double> opt = oracle_optimum(d);
    ASSERT_NO_FATAL_FAILURE(load(d));
    int links = -1;
    const bnb_run r = run(0, false, nullptr, [&](bnbdata &b) { links = b.sclist.count; });
    ASSERT_EQ(r.rc, 0);
    if (!opt) {
      EXPECT_NE(r.mip_status, ZQ_STATUS_OPTIMAL);
      continue;
    }
    ASSERT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, *opt, 1e-6);
    ++solved;
    // A root that needs no tree ends before the set-up: no list then; a
    // pair the steps before it settled is no link.
    EXPECT_LE(links, 4);
    if (links <= 0) continue;
    ++listed;
    EXPECT_EQ(model_->mip->rs_mip_sc_links, links);
  }
  EXPECT_GT(solved, 100);
  EXPECT_GT(listed, 50);
}

TEST_F(ScLinks, ContinuousLinkedColumnsKeepTheOptimum) {
  // The same pairs with continuous switched columns: the optimum is the
  // best relaxation over the 16 switch patterns.
  std::mt19937 gen(8686);
  int listed = 0, compared = 0;
  for (int t = 0; t < 150; ++t) {
    SCOPED_TRACE(t);
    if (t > 0) TearDown(), SetUp();
    const DenseMip d = linked_pairs(gen, 4);
    const std::optional<double> opt = enumerate_switches(d, {4, 5, 6, 7});
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, "CCCCBBBB"), 0);
    int links = -1;
    const bnb_run r = run(0, false, nullptr, [&](bnbdata &b) { links = b.sclist.count; });
    ASSERT_EQ(r.rc, 0);
    listed += links > 0;
    if (!opt) {
      EXPECT_NE(r.mip_status, ZQ_STATUS_OPTIMAL);
      continue;
    }
    ASSERT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, *opt, 1e-6 * (1 + std::fabs(*opt)));
    ++compared;
  }
  EXPECT_GT(compared, 100);
  EXPECT_GT(listed, 50);
}

TEST_F(ScLinks, RowStatisticsReportTheLinks) {
  // Two pairs with an expensive switch each and a demand that either
  // column can meet: the root switches the cheaper one on partly.
  std::vector<DenseRow> rows = {
      {{1, 0, -7, 0}, 'L', 0}, {{1, 0, -3, 0}, 'G', 0},
      {{0, 1, 0, -6}, 'L', 0}, {{0, 1, 0, -2}, 'G', 0},
      {{1, 1, 0, 0}, 'G', 4.5},
  };
  DenseMip d = make_dense_mip(4, 0, 1, rows, {1, 2, 9, 7});
  d.ub[0] = 7, d.ub[1] = 6;
  ASSERT_NO_FATAL_FAILURE(load(d));
  plain();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);  // no enumeration before the tree
  int links = -1;
  const bnb_run r = run(3, true, nullptr, [&](bnbdata &b) { links = b.sclist.count; });
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(links, 2);
  EXPECT_NE(r.log.find("\nVariables stat:\n Semicont vars             :2\n"), std::string::npos)
      << r.log;
  EXPECT_NEAR(r.obj, *oracle_optimum(d), 1e-9);
}

}  // namespace
}  // namespace tarvo_test
