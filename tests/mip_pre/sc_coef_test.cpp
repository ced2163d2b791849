// Coefficient reduction over semicontinuous links: a column x that is 0 or
// at least its link ratio needs in a further row only the coefficient that
// covers the row at the ratio, and its indicator can take up the room a
// row leaves. Small working records with one link each, and the feasible
// points of the rewritten rows compared with the original ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../common/mip_fixture.h"
#include "../common/mixed_box_model.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_sc_bounds.h"
#include "mip_pre_fixture.h"

namespace {

using tarvo_test::DenseMip;

// x in [0, 10], y binary, w in [0, wub]: x - 2y >= 0 and x - 10y <= 0 link
// x to y with ratio 2; the last row is the one the links act on.
struct LinkModel {
  DenseMip d;
  std::vector<SClink> link{{1, 0, 0, 1, 2.0}};
  std::vector<int> pos{1, 0, 0};
  SClist list{};

  LinkModel(std::vector<double> row, char sense, double rhs, double wub) {
    d.n = 3, d.m = 3;
    d.a = {1, -2, 0, 1, -10, 0};
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense = {'G', 'L', sense};
    d.rhs = {0, 0, rhs};
    d.lb = {0, 0, 0}, d.ub = {10, 1, wub};
    d.cost = {0, 0, 0};
    list.entries = link.data(), list.colpos = pos.data(), list.count = 1, list.capacity = 1;
  }
};

std::vector<double> row_of(MipKernel &k, int i) {
  std::vector<double> r(k.n, 0.0);
  for (auto [j, v] : k.row(i))
    if (k.present(j)) r[j] = v;
  return r;
}

TEST(SemicontinuousCoefficients, LinkRowsGetTheCoefficientsTheRatioAllows) {
  struct Case {
    const char *what;
    std::vector<double> row;
    char sense;
    double rhs;
    std::vector<double> want;
    double want_rhs;
  } cases[] = {
      // x + w >= 1 with w <= 0.5: x = 0 cannot meet it, x >= 2 meets it
      // with 0.5 x already.
      {"x covers at its ratio", {1, 0, 1}, 'G', 1, {0.5, 0, 1}, 1},
      // -x + w <= -1 is the same row read as less-or-equal.
      {"less-or-equal mirror", {-1, 0, -1}, 'L', -1, {-0.5, 0, -1}, -1},
      // x + y + w >= -1 never binds: the indicator takes up the room, 2 y.
      {"indicator takes the room", {1, 1, 1}, 'G', -1, {1, 2, 1}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LinkModel L(c.row, c.sense, c.rhs, 0.5);
    MipKernel k(L.d, {false, true, false});
    k.pd.sclist = &L.list;
    EXPECT_EQ(try_SC_coef(&k.pd, &k.ps), 1);
    EXPECT_EQ(row_of(k, 2), c.want);
    EXPECT_NEAR(k.rhs[2], c.want_rhs, 1e-12);
    // Rows 0 and 1 are the links themselves and stay.
    EXPECT_EQ(row_of(k, 0), (std::vector<double>{1, -2, 0}));
  }
}

TEST(SemicontinuousCoefficients, WithoutLinksNothingChanges) {
  LinkModel L({1, 0, 1}, 'G', 1, 0.5);
  MipKernel k(L.d, {false, true, false});
  EXPECT_EQ(try_SC_coef(&k.pd, &k.ps), 0);
  EXPECT_EQ(row_of(k, 2), (std::vector<double>{1, 0, 1}));
  // A link whose rows no longer hold (y not binary) is skipped.
  k.ub[1] = 2, k.iub[k.intmap[1]] = 2;
  k.pd.sclist = &L.list;
  EXPECT_EQ(try_SC_coef(&k.pd, &k.ps), 0);
}

// The list the presolve builds from the column classes finds the link
// rows of LinkModel, and the coefficient stage then acts on the third row.
TEST(SemicontinuousCoefficients, ClassifiedLinksReachTheCoefficientStage) {
  LinkModel L({1, 0, 1}, 'G', 1, 0.5);
  MipKernel k(L.d, {false, true, false});
  std::vector<int> colwork(4 * k.n + 4);
  int status = 0;
  ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &status), 0);
  SClist list{};
  k.pd.sclist = &list;
  mip_refresh_sclist(&k.pd);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].xcol, 0);
  EXPECT_EQ(list.entries[0].ycol, 1);
  EXPECT_EQ(try_SC_coef(&k.pd, &k.ps), 1);
  EXPECT_EQ(row_of(k, 2), (std::vector<double>{0.5, 0, 1}));
  lpdata_delete_SClist(&list);
}

// Small models with two semicontinuous columns (x = 0 or L y <= x <= U y)
// in further random rows, solved with the presolve at its default level:
// the optimum is the brute force's and the point meets the loaded model.
class LinkedSolve : public mippre_test::PresolvedSolve {};

TEST_F(LinkedSolve, RandomLinkedModelsKeepTheirOptimum) {
  std::mt19937 rng(6663);
  std::uniform_int_distribution<int> coef(-4, 4), pick(0, 9);
  for (int trial = 0; trial < 40; ++trial) {
    // Columns x0, x1 continuous, y0, y1 binary, w integer in [0, 3].
    tarvo_test::BoxModel M;
    DenseMip &d = M.d;
    d.n = 5;
    d.lb = {0, 0, 0, 0, 0}, d.ub = {8, 8, 1, 1, 3};
    M.types = "CCBBI";
    auto add = [&](std::vector<double> row, char s, double r) {
      d.a.insert(d.a.end(), row.begin(), row.end()), d.sense.push_back(s), d.rhs.push_back(r), ++d.m;
    };
    const double L0 = 1 + pick(rng) % 3, L1 = 1 + pick(rng) % 3;
    add({1, 0, -L0, 0, 0}, 'G', 0), add({1, 0, -8, 0, 0}, 'L', 0);
    add({0, 1, 0, -L1, 0}, 'G', 0), add({0, 1, 0, -8, 0}, 'L', 0);
    for (int r = 0; r < 2; ++r) {
      std::vector<double> row(5);
      for (double &v : row) v = pick(rng) < 7 ? coef(rng) : 0.0;
      const char s = pick(rng) < 5 ? 'G' : 'L';
      add(row, s, s == 'G' ? pick(rng) % 4 : 4 + pick(rng) % 6);
    }
    for (int j = 0; j < d.n; ++j) d.cost.push_back(coef(rng) + (j >= 2 && j < 4 ? 2 : 0));
    d.objsense = pick(rng) < 5 ? 1 : -1;
    SCOPED_TRACE(tarvo_test::describe(M));
    const std::optional<double> opt = tarvo_test::box_brute_force(env_, M);
    fresh_model();
    mippre_test::Spec s;
    for (int i = 0; i < d.m; ++i) s.rows.emplace_back(d.a.begin() + i * d.n, d.a.begin() + (i + 1) * d.n);
    s.sense.assign(d.sense.begin(), d.sense.end());
    s.rhs = d.rhs, s.lb = d.lb, s.ub = d.ub, s.cost = d.cost, s.types = M.types, s.objsense = d.objsense;
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    if (!opt) {
      EXPECT_TRUE(status == ZQ_STATUS_INFEASIBLE || status == ZQ_STATUS_INFORUNB) << status;
      continue;
    }
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), *opt, 1e-6);
    const mippre_test::Violation v = mippre_test::violation(mippre_test::read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, 1e-6);
    EXPECT_LE(v.integrality, 1e-6);
    if (HasFailure()) return;
  }
}

}  // namespace
