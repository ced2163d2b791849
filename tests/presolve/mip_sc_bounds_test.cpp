// Gap values of semicontinuous integer columns read off all-integer
// equality rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/mip_fixture.h"
#include "common/mip_oracle.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_sc_bounds.h"

namespace {

struct Gaps {
  int found = -1, status = -1;
  std::vector<int> L;
};

Gaps run(const tarvo_test::DenseMip &d, std::vector<bool> is_int) {
  MipKernel k(d, is_int);
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  Gaps g;
  g.L.assign(k.n, -99);
  g.found = mip_int_SC_lj(&k.pd, &k.ps, g.L.data(), 1e-6, &g.status);
  g.L.resize(k.ip.nint);
  return g;
}

TEST(MipScGaps, EqualityRowGivesGaps) {
  // x + y - 5w = 0, x, y in [0, 3], w in [0, 2]: x, y are 0 or >= 2, w 0 or >= 1.
  auto d = tarvo_test::make_dense_mip(3, 0, 3, {{{1, 1, -5}, 'E', 0}});
  d.ub[2] = 2;
  const Gaps g = run(d, {true, true, true});
  EXPECT_EQ(g.found, 1);
  EXPECT_EQ(g.L, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(g.status, 0);
}

TEST(MipScGaps, NoGapWithoutTheConditions) {
  auto d = tarvo_test::make_dense_mip(3, 0, 3, {{{1, 1, -5}, 'E', 0}});
  d.ub[2] = 2;
  // A continuous column in the row: nothing.
  Gaps g = run(d, {true, true, false});
  EXPECT_EQ(g.found, 0);
  // 0-1 columns (bounds differing by at most 1) never get a gap.
  auto b = tarvo_test::make_dense_mip(3, 0, 1, {{{1, 1, -2}, 'E', 0}});
  g = run(b, {true, true, true});
  EXPECT_EQ(g.found, 0);
  EXPECT_EQ(g.L, (std::vector<int>{0, 0, 0}));
  // No integer column at all.
  g = run(d, {false, false, false});
  EXPECT_EQ(g.found, 0);
}

// s - 2y >= 0 and s - 10y <= 0 link s in [0, 10] to y; s - 5w1 - 5w2 = 0
// makes s 0 or at least 5, so the lower link becomes s - 5y >= 0.
TEST(MipScGaps, LinkTakesTheLargerGapAsItsRatio) {
  tarvo_test::DenseMip d;
  d.n = 4, d.m = 3;
  d.a = {1, -2, 0, 0, 1, -10, 0, 0, 1, 0, -5, -5};
  d.sense = {'G', 'L', 'E'}, d.rhs = {0, 0, 0};
  d.lb = {0, 0, 0, 0}, d.ub = {10, 1, 1, 1}, d.cost = {0, 0, 0, 0};
  MipKernel k(d, {true, true, true, true});
  std::vector<int> colwork(4 * k.n + 4);
  int st = 0;
  ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &st), 0);
  SClist list{};
  k.pd.sclist = &list;
  mip_refresh_sclist(&k.pd);
  ASSERT_EQ(list.count, 1);
  std::vector<int> L(k.ip.nint);
  int status = -1;
  EXPECT_EQ(mip_int_SC_lj(&k.pd, &k.ps, L.data(), 1e-6, &status), 1);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(L[k.intmap[0]], 5);
  double ay = 0.0;
  for (auto [j, v] : k.row(0))
    if (j == 1) ay = v;
  EXPECT_EQ(ay, -5.0);
  EXPECT_EQ(list.entries[0].ratio, 5.0);
  // Without the list the link row stays.
  MipKernel k2(d, {true, true, true, true});
  ASSERT_EQ(mip_rowclass(&k2.pd, nullptr, &k2.par, &k2.ps, colwork.data(), nullptr, &st), 0);
  EXPECT_EQ(mip_int_SC_lj(&k2.pd, &k2.ps, L.data(), 1e-6, &status), 1);
  EXPECT_EQ(status, 0);
  lpdata_delete_SClist(&list);
}

// Link use: s in [0, 4] is 0 or at least 4 (s >= 4y, s <= 5y), and in
// s + z - 3c1 - 3c2 = 0 with z <= 1 a unit of c1 or c2 is balanced neither
// by s nor by z: both go to 0. In s + z - c1 - 10c2 = 0 with s >= 2y and
// z <= 6, c1 = 1 is balanced by z = 1 with s = 0: nothing is fixed.
TEST(MipScGaps, LinkUseFixesOnlyColumnsNothingCanBalance) {
  struct Case {
    std::vector<double> row;
    double ratio, zub;
    bool fixes;
  } cases[] = {{{1, 0, 1, -3, -3}, 4, 1, true}, {{1, 0, 1, -1, -10}, 2, 6, false}};
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.fixes ? "balanced by nothing" : "balanced by z");
    tarvo_test::DenseMip d;
    d.n = 5, d.m = 3;
    d.a = {1, -cs.ratio, 0, 0, 0, 1, -5, 0, 0, 0};
    d.a.insert(d.a.end(), cs.row.begin(), cs.row.end());
    d.sense = {'G', 'L', 'E'}, d.rhs = {0, 0, 0};
    d.lb = {0, 0, 0, 0, 0}, d.ub = {4, 1, cs.zub, 1, 1}, d.cost.assign(5, 0.0);
    MipKernel k(d, std::vector<bool>(5, true));
    std::vector<int> colwork(4 * k.n + 4);
    int st = 0;
    ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &st), 0);
    SClist list{};
    k.pd.sclist = &list;
    mip_refresh_sclist(&k.pd);
    ASSERT_EQ(list.count, 1);
    std::vector<int> L(k.ip.nint);
    int status = -1;
    mip_int_SC_lj(&k.pd, &k.ps, L.data(), 1e-6, &status);
    EXPECT_EQ(!k.present(3), cs.fixes);
    EXPECT_EQ(!k.present(4), cs.fixes);
    EXPECT_EQ(status >= 1, cs.fixes);
    lpdata_delete_SClist(&list);
  }
}

// A link s - rho y >= 0, s - M y <= 0 (s integer in [0, us], y binary), the
// row `r` over s, y and further columns (coefficients and upper bounds from
// column 2 on, all from 0), and the gap row g1 + g2 - 5 gw = 0 over three
// columns of its own so that the call always finds a gap.
struct LinkModel {
  tarvo_test::DenseMip d;
  int n = 0;
};
LinkModel link_model(double us, double rho, double M, const std::vector<double> &r,
                     const std::vector<double> &ub) {
  LinkModel lm;
  const int k = static_cast<int>(ub.size()), n = 2 + k + 3;
  tarvo_test::DenseMip &d = lm.d;
  d.n = n, d.m = 4, lm.n = n;
  d.a.assign(static_cast<size_t>(4) * n, 0.0);
  d.at(0, 0) = 1, d.at(0, 1) = -rho;
  d.at(1, 0) = 1, d.at(1, 1) = -M;
  for (int j = 0; j < 2 + k; ++j) d.at(2, j) = r[j];
  d.at(3, 2 + k) = 1, d.at(3, 3 + k) = 1, d.at(3, 4 + k) = -5;
  d.sense = {'G', 'L', 'E', 'E'}, d.rhs = {0, 0, 0, 0};
  d.lb.assign(n, 0.0), d.cost.assign(n, 0.0);
  d.ub = {us, 1};
  d.ub.insert(d.ub.end(), ub.begin(), ub.end());
  d.ub.insert(d.ub.end(), {3, 3, 2});
  return lm;
}

// Runs the gap search with row rewrites allowed on the model; the kernel
// is left for inspection.
struct LinkRun {
  std::unique_ptr<MipKernel> k;
  SClist list{};
  int status = -1;
  ~LinkRun() { lpdata_delete_SClist(&list); }
};
void run_links(const tarvo_test::DenseMip &d, LinkRun *out) {
  out->k = std::make_unique<MipKernel>(d, std::vector<bool>(d.n, true));
  MipKernel &k = *out->k;
  k.pd.coef_rewrites = 1;
  std::vector<int> colwork(4 * k.n + 4);
  int st = 0;
  ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &st), 0);
  k.pd.sclist = &out->list;
  mip_refresh_sclist(&k.pd);
  std::vector<int> L(k.ip.nint);
  mip_int_SC_lj(&k.pd, &k.ps, L.data(), 1e-6, &out->status);
}

std::vector<std::pair<int, double>> live_row(const MipKernel &k, int i) {
  std::vector<std::pair<int, double>> out;
  for (auto [j, v] : k.row(i))
    if (v != 0.0 && k.present(j)) out.emplace_back(j, v);
  std::sort(out.begin(), out.end());
  return out;
}

// s - 4c1 - 6c2 = 0 with s in [0, 6] and the link s >= 2y, s <= 6y: y is
// on exactly when c1 or c2 is, and c1 forces s >= 4, c2 s >= 6, so the
// links become c1 + c2 - y = 0 and s - 2y - 2c1 - 4c2 >= 0. Both copies of
// the matrix carry the new entries.
TEST(MipScLinks, LinkRowsAreRewrittenFromTheEqualityRow) {
  const LinkModel lm = link_model(6, 2, 6, {1, 0, -4, -6}, {1, 1});
  LinkRun run;
  run_links(lm.d, &run);
  const MipKernel &k = *run.k;
  EXPECT_EQ(run.status, 1);
  using row = std::vector<std::pair<int, double>>;
  EXPECT_EQ(live_row(k, 0), (row{{0, 1}, {1, -2}, {2, -2}, {3, -4}}));
  EXPECT_EQ(k.rowtype[0], -1);
  EXPECT_EQ(live_row(k, 1), (row{{1, -1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(k.rowtype[1], 0);
  EXPECT_EQ(k.rhs[1], 0.0);
  for (int j : {1, 2, 3}) {
    int live = 0;
    for (int p = k.lp.acol->starts[j]; p < k.lp.acol->starts[j + 1]; ++p)
      if (k.lp.acol->values[p] != 0.0) ++live;
    EXPECT_EQ(live, k.colcnt[j]) << "column " << j;
  }
  EXPECT_EQ(tarvo_test::oracle_points(lm.d), tarvo_test::oracle_points(k.reduced()));
}

// Each case keeps or loses its rewrite, and the integer points stay the
// same either way. In the balanced case z = 2 pays for c1 = 1 with s = 0
// and y = 0, which c1 + c2 - y = 0 would cut off; with M = 5 below s's
// upper bound 6 the upper link is the only row that keeps s <= 5.
TEST(MipScLinks, RewriteOnlyWhereTheRowDecidesTheIndicator) {
  struct Case {
    std::string name;
    double us, rho, M;
    std::vector<double> r, ub;
    bool rewrites;
  } cases[] = {
      {"plain", 6, 2, 6, {1, 0, -4, -6}, {1, 1}, true},
      {"rest below every weight", 6, 2, 6, {1, 0, 1, -4, -6}, {2, 1, 1}, true},
      {"row read from its negative side", 6, 2, 7, {-1, 0, 4, 6}, {1, 1}, true},
      {"z balances a unit of c1", 6, 2, 6, {1, 0, 1, -2, -10}, {3, 1, 1}, false},
      {"upper link below the bound", 6, 2, 5, {1, 0, -4, -6}, {1, 1}, false},
      {"a general column on the other side", 6, 2, 6, {1, 0, -4, -6}, {1, 2}, false},
      {"indicator in the row", 6, 2, 6, {1, 1, -4, -6}, {1, 1}, false},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    const LinkModel lm = link_model(cs.us, cs.rho, cs.M, cs.r, cs.ub);
    LinkRun run;
    run_links(lm.d, &run);
    const MipKernel &k = *run.k;
    EXPECT_EQ(k.rowtype[1] == 0, cs.rewrites);
    EXPECT_EQ(tarvo_test::oracle_points(lm.d), tarvo_test::oracle_points(k.reduced()));
  }
}

// Random links and rows over s, an optional balancing column z and two or
// three binaries, read from either side: the call keeps every integer point
// and takes no point in, whether it rewrites or not.
TEST(MipScLinks, RandomLinkedModelsKeepTheirPoints) {
  std::mt19937 rng(6601);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int rewritten = 0;
  for (int t = 0; t < 300; ++t) {
    const double us = pick(2, 7), rho = pick(1, 3), M = us + pick(-1, 1);
    const double sign = pick(0, 1) ? 1.0 : -1.0;
    std::vector<double> r{sign * pick(1, 2), 0.0}, ub;
    if (pick(0, 1)) r.push_back(sign * pick(1, 2)), ub.push_back(pick(1, 3));
    for (int c = pick(2, 3); c > 0; --c) r.push_back(-sign * pick(1, 9)), ub.push_back(1);
    const LinkModel lm = link_model(us, rho, M, r, ub);
    SCOPED_TRACE("model " + std::to_string(t));
    LinkRun run;
    run_links(lm.d, &run);
    if (HasFatalFailure()) return;
    if (run.k->rowtype[1] == 0) ++rewritten;
    ASSERT_EQ(tarvo_test::oracle_points(lm.d), tarvo_test::oracle_points(run.k->reduced()));
  }
  EXPECT_GT(rewritten, 20);
}

}  // namespace
