// Plant-location rows (K y + sum x <= K, or = K) against the GUB sets of
// their plant y: rewrites that take the set's customers out of the row,
// fixings of a customer or of the plant, and settled equality rows. Each
// case checks the result, the matrices and counts, the cleared marks and
// that the reduced model keeps the optimum.
#include <gtest/gtest.h>

#include <map>

#include "gub_family_fixture.h"

namespace {

using gubtest::Index;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct PlantCase {
  const char *name;
  int n;
  std::vector<DenseRow> rows;     // row 0 is the plant row
  int status;
  std::map<int, double> fixed;    // column -> value
  std::vector<double> coefs;      // row 0 afterwards (empty: deleted)
  double rhs;
};

TEST(GubPlant, PlantRowsAgainstTheSetsOfTheirPlant) {
  const std::vector<PlantCase> cases = {
      {"customers leave the row", 4,
       {{{3, 1, 1, 1}, 'L', 3}, {{1, 1, 1, 0}, 'L', 1}}, 2, {}, {1, 0, 0, 1}, 1},
      {"one customer leaves", 5,
       {{{4, 1, 1, 1, 1}, 'L', 4}, {{1, 1, 0, 0, 0}, 'L', 1}}, 2, {}, {3, 0, 1, 1, 1}, 3},
      {"K is not the customer count", 5,
       {{{3, 1, 1, 1, 1}, 'L', 3}, {{1, 1, 0, 0, 0}, 'L', 1}}, 0, {}, {3, 1, 1, 1, 1}, 3},
      // (1 - y) + x1 <= 1 makes x1 = 1 need y = 1, which 2 y + x1 + x2 <= 2
      // forbids with x1 = 1: x1 is 0 in every point.
      {"customer fixed", 3,
       {{{2, 1, 1}, 'L', 2}, {{-1, 1, 0}, 'L', 0}}, 1, {{1, 0.0}}, {2, 0, 1}, 2},
      {"set member outside the equality", 7,
       {{{3, 1, 1, 1, 1, 1, 0}, 'E', 3}, {{1, 1, 1, 1, 0, 0, 1}, 'L', 1}}, 1, {{6, 0.0}},
       {3, 1, 1, 1, 1, 1, 0}, 3},
      {"equality settled", 9,
       {{{6, 1, 1, 1, 1, 1, 1, 1, 0}, 'E', 6}, {{1, 1, 1, 1, 1, 0, 0, 0, 1}, 'L', 1}}, 1,
       {{0, 1.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}, {4, 0.0}, {5, 0.0}, {6, 0.0}, {7, 0.0}, {8, 0.0}},
       {}, 0},
      {"two plants", 4, {{{2, 2, 1, 1}, 'L', 2}, {{1, 0, 1, 0}, 'L', 1}}, 0, {}, {2, 2, 1, 1}, 2},
  };
  for (const PlantCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> cost(c.n, -1.0);
    cost[0] = -2.5;
    auto d = make_dense_mip(c.n, 0, 1, c.rows, cost);
    MipKernel k(d, std::vector<bool>(c.n, true));
    gubtest::classify(k);
    if (c.status) {
      ASSERT_EQ(k.rowclass[0], RCLS_SWITCHK);
    }
    Index ix(k);
    std::vector<int> marks(c.n), chg(c.n + 2), hits(ix.g.nsets + 1), touched(ix.g.nsets + 1);
    int nchg = -1;
    const int nnz = k.ps.nnzA;
    const int s = kgub::kgub_pre_plant(&k.pd, 0, ix.g, k.stack(), &k.ps, &k.par, marks.data(),
                                       chg.data(), &nchg, hits.data(), touched.data());
    EXPECT_EQ(s, c.status);
    // Columns the kernel's propagation fixed along are not listed.
    EXPECT_LE(nchg, static_cast<int>(c.fixed.size()));
    EXPECT_EQ(nchg > 0, !c.fixed.empty());
    for (auto [j, v] : c.fixed) {
      EXPECT_FALSE(k.present(j)) << "column " << j;
      EXPECT_EQ(k.lb[j], v) << "column " << j;
    }
    EXPECT_EQ(k.row_on(0), !c.coefs.empty());
    if (!c.coefs.empty()) {
      EXPECT_EQ(gubtest::row_coefs(k, 0), c.coefs);
      EXPECT_DOUBLE_EQ(k.rhs[0], c.rhs);
    }
    if (s == 2) {
      int dropped = 0;
      for (int j = 0; j < c.n; ++j) dropped += d.at(0, j) != 0.0 && c.coefs[j] == 0.0;
      EXPECT_EQ(k.ps.nnzA, nnz - dropped);
    }
    for (int v : marks) EXPECT_EQ(v, 0);
    for (int v : hits) EXPECT_EQ(v, 0);
    gubtest::expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubPlant, RowThatLostItsFormSinceItsClassIsLeftAlone) {
  // 4 y + x1 + x2 + x3 + x4 <= 3 still carries the class of its earlier
  // form (side 4, before a column fixed at 1 moved into it): the rewrite
  // through the set y + x1 <= 1 would cut off x2 = x3 = x4 = 1.
  auto d = make_dense_mip(5, 0, 1, {{{4, 1, 1, 1, 1}, 'L', 3}, {{1, 1, 0, 0, 0}, 'L', 1}});
  MipKernel k(d, std::vector<bool>(5, true));
  gubtest::classify(k);
  k.rowclass[0] = RCLS_SWITCHK;
  Index ix(k);
  std::vector<int> marks(5), chg(7), hits(ix.g.nsets + 1), touched(ix.g.nsets + 1);
  int nchg = 0;
  EXPECT_EQ(kgub::kgub_pre_plant(&k.pd, 0, ix.g, k.stack(), &k.ps, &k.par, marks.data(),
                                 chg.data(), &nchg, hits.data(), touched.data()),
            0);
  EXPECT_EQ(gubtest::row_coefs(k, 0), (std::vector<double>{4, 1, 1, 1, 1}));
  for (int v : marks) EXPECT_EQ(v, 0);
  gubtest::expect_consistent(k);
}

}  // namespace
