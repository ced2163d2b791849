// Semi-continuous links of the search: the root set-up pairs each column x
// (general integer or continuous) that a binary y switches (x = 0, or L <= x <= U, through the
// rows x <= U y and x >= L y) into the search's link list, reports their
// count in the model's block, and the tightening, cut and rounding steps
// that read the list must keep the optimum of random models built of such
// pairs.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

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

// Links of mixed shapes: K switched columns x_k (columns 0..K-1, each
// general integer or continuous at random) and B <= K binaries y (columns
// K..K+B-1), x_k switched by y_{k mod B}, so one binary may switch several
// columns; x_k - U_k y <= 0 and x_k - L_k y >= 0, costs of both signs on
// both kinds, a demand row over the x, a budget row over all, and at times a
// row that caps the number of switches on.
struct MixedLinks {
  DenseMip d;
  std::string types;       // 'I' or 'C' for the x, 'B' for the y
  std::vector<int> owner;  // per x_k the column of its binary
};

MixedLinks mixed_links(std::mt19937 &gen, int K, int B) {
  std::uniform_int_distribution<int> lo(1, 3), span(1, 4), c(-6, 6), f(-5, 9), w(1, 4), coin(0, 1),
      pick(0, 3);
  const int n = K + B;
  MixedLinks m;
  std::vector<DenseRow> rows;
  std::vector<double> L(K), U(K), cost(n);
  for (int k = 0; k < K; ++k) {
    const int y = K + k % B;
    m.owner.push_back(y);
    m.types += coin(gen) ? 'I' : 'C';
    L[k] = lo(gen), U[k] = L[k] + span(gen);
    DenseRow up{std::vector<double>(n, 0.0), 'L', 0}, down{std::vector<double>(n, 0.0), 'G', 0};
    up.coef[k] = 1, up.coef[y] = -U[k];
    down.coef[k] = 1, down.coef[y] = -L[k];
    rows.push_back(up), rows.push_back(down);
    cost[k] = c(gen);
  }
  m.types += std::string(B, 'B');
  for (int b = 0; b < B; ++b) cost[K + b] = f(gen);
  DenseRow demand{std::vector<double>(n, 0.0), 'G', 0}, budget{std::vector<double>(n, 0.0), 'L', 0};
  double total = 0;
  for (int k = 0; k < K; ++k) {
    demand.coef[k] = w(gen), total += demand.coef[k] * U[k];
    budget.coef[k] = w(gen);
  }
  for (int b = 0; b < B; ++b) budget.coef[K + b] = w(gen);
  demand.rhs = std::floor(total * (0.2 + 0.1 * pick(gen))) + 0.5;
  budget.rhs = std::floor(total * 0.9) + 0.5;
  rows.push_back(demand), rows.push_back(budget);
  if (pick(gen) == 0) {
    DenseRow cap{std::vector<double>(n, 0.0), 'L', std::max(1, B - 1) + 0.0};
    for (int b = 0; b < B; ++b) cap.coef[K + b] = 1;
    rows.push_back(cap);
  }
  m.d = make_dense_mip(n, 0, 1, rows, cost);
  for (int k = 0; k < K; ++k) m.d.ub[k] = U[k];
  return m;
}

// Optimum of a mixed model by enumeration: every binary pattern, and every
// value of the integer x whose binary is on (0 when off), one relaxation of
// the continuous rest each.
std::optional<double> enumerate_mixed(ZQenv *env, const MixedLinks &m) {
  int rc = 0;
  ZQmodel *lp = ZQcreateModel(env, &rc);
  if (!lp || load_dense_mip(lp, m.d, false)) return std::nullopt;
  const int n = m.d.n, K = static_cast<int>(m.owner.size());
  std::vector<int> fixed;
  for (int j = 0; j < n; ++j)
    if (m.types[j] != 'C') fixed.push_back(j);
  std::optional<double> best;
  std::vector<double> v(n, 0.0);
  std::function<void(size_t)> walk = [&](size_t t) {
    if (t == fixed.size()) {
      std::vector<double> fv;
      for (int j : fixed) fv.push_back(v[j]);
      ZQmodifyLowerBounds(lp, static_cast<int>(fixed.size()), fixed.data(), fv.data());
      ZQmodifyUpperBounds(lp, static_cast<int>(fixed.size()), fixed.data(), fv.data());
      int st = 0;
      if (ZQoptimize(lp, ZQ_METHOD_FREE, &st) != 0 ||
          (st != ZQ_STATUS_OPTIMAL && st != ZQ_STATUS_BASIC_OPTIMAL))
        return;
      double obj = 0;
      ZQgetInfo(lp, ZQ_DINFO_POBJ, &obj);
      if (!best || obj < *best) best = obj;
      return;
    }
    const int j = fixed[t];
    if (j >= K) {
      for (int b = 0; b <= 1; ++b) v[j] = b, walk(t + 1);
      return;
    }
    if (v[m.owner[j]] == 0) {
      v[j] = 0, walk(t + 1);
      return;
    }
    for (double x = 0; x <= m.d.ub[j]; ++x) v[j] = x, walk(t + 1);
  };
  // Binaries first, so each integer x sees its binary's value.
  std::stable_partition(fixed.begin(), fixed.end(), [&](int j) { return j >= K; });
  walk(0);
  ZQdeleteModel(&lp);
  return best;
}

class ScMixedLinks : public ScLinks {
 protected:
  // Solves the mixed model of seed t and compares it with enumeration;
  // returns whether the search listed links.
  bool check_seed(int t) {
    SCOPED_TRACE(t);
    std::mt19937 gen(87000 + t);
    const int K = 3 + t % 3, B = t % 2 ? K : std::max(1, K - 2);
    const MixedLinks m = mixed_links(gen, K, B);
    const std::optional<double> opt = enumerate_mixed(env_, m);
    EXPECT_EQ(load_dense_mip(model_, m.d, false), 0);
    EXPECT_EQ(ZQloadVarType(model_, m.types.c_str()), 0);
    int links = -1;
    const bnb_run r = run(0, false, nullptr, [&](bnbdata &b) { links = b.sclist.count; });
    EXPECT_EQ(r.rc, 0);
    if (!opt) {
      EXPECT_NE(r.mip_status, ZQ_STATUS_OPTIMAL);
    } else {
      EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << "expected " << *opt;
      // The integer tolerance lets a switch sit a little off 0 or 1.
      EXPECT_NEAR(r.obj, *opt, 1e-4 * (1 + std::fabs(*opt)));
    }
    return links > 0;
  }
};

TEST_F(ScMixedLinks, RandomShapesKeepTheOptimum) {
  // TARVO_SC_HUNT_FIRST / TARVO_SC_HUNT_COUNT run other seeds by hand.
  const char *first_env = std::getenv("TARVO_SC_HUNT_FIRST");
  const char *count_env = std::getenv("TARVO_SC_HUNT_COUNT");
  const int first = first_env ? std::atoi(first_env) : 0;
  const int count = count_env ? std::atoi(count_env) : 200;
  int listed = 0;
  for (int t = first; t < first + count; ++t) {
    if (t > first) TearDown(), SetUp();
    listed += check_seed(t);
  }
  if (!count_env) {
    EXPECT_GT(listed, count / 4);
  }
}

TEST_F(ScMixedLinks, SeedsThatLostTheOptimum) {
  // 9193: at a node whose box holds a continuous linked column at 2 or more,
  // the node's dual fixing turned its switch off (a cost of turning on that
  // the box had already paid), and the node's optimum went with it.
  // 43679 and 59247: a row value carried from an earlier root solve raised
  // the level of a continuous linked column above the value it takes in the
  // optimum (a fraction of a unit of slack costs less than the value says).
  for (int t : {9193, 43679, 59247}) {
    TearDown(), SetUp();
    EXPECT_TRUE(check_seed(t));
  }
}

TEST_F(ScLinks, RowStatisticsReportTheLinks) {
  // Two pairs with an expensive switch each and a demand that either
  // column can meet: the root switches the cheaper one on partly.
  std::vector<DenseRow> rows = {
      {{1, 0, -7, 0}, 'L', 0}, {{1, 0, -3, 0}, 'G', 0},  {{0, 1, 0, -6}, 'L', 0},
      {{0, 1, 0, -2}, 'G', 0}, {{1, 1, 0, 0}, 'G', 4.5},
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
