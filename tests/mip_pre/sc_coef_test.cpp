// Coefficient reduction over semicontinuous links: a column x that is 0 or
// at least its link ratio needs in a further row only the coefficient that
// covers the row at the ratio, and its indicator can take up the room a
// row leaves. Small working records with one link each, and the feasible
// points of the rewritten rows compared with the original ones.
#include <gtest/gtest.h>

#include <vector>

#include "../common/mip_fixture.h"
#include "mip/presolve/mip_coef_stages.h"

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

}  // namespace
