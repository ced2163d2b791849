// Orbits and generators reported for small models whose symmetry is known:
// the levels of the search, the value tolerance of costs, mirrored rows,
// equality rows and columns without coefficients.
#include "mip_sym/sym_fixture.h"

namespace sym_test {
namespace {

using Sets = std::set<std::vector<int>>;

TEST_F(SymModelTest, ThreeBinaryModelsGiveTheirOrbitsAtEachLevel) {
  {
    load(three_binaries(1, 1, 2));
    Orbits o = search(2);
    EXPECT_EQ(o.err, 0);
    EXPECT_EQ(o.ngen, 1);
    EXPECT_EQ(o.norb, 2);
    EXPECT_EQ(o.starts, (std::vector<int>{0, 2}));
    EXPECT_EQ(o.members, (std::vector<int>{0, 1, 2}));
  }
  {
    load(three_binaries(2, 1, 1));
    Orbits o = search(-1);  // orbit cells only: the colour order, no generators
    EXPECT_EQ(o.ngen, 0);
    EXPECT_EQ(o.starts, (std::vector<int>{0, 2}));
    EXPECT_EQ(o.members, (std::vector<int>{1, 2, 0}));
    o = search(2);  // orbits by smallest member
    EXPECT_EQ(o.starts, (std::vector<int>{0, 1}));
    EXPECT_EQ(o.members, (std::vector<int>{0, 1, 2}));
  }
  {
    load(three_binaries(1, 1, 1));
    Orbits o = search(2);
    EXPECT_EQ(o.ngen, 2);
    EXPECT_EQ(o.norb, 1);
    EXPECT_EQ(search(4).ngen, 1);  // stops at the first generator
  }
  load(three_binaries(1, 2, 3));
  EXPECT_EQ(search(2).norb, 3);
}

TEST_F(SymModelTest, CostsShareAnOrbitOnlyWithinTheValueTolerance) {
  struct Case {
    double c1;
    int orbits;
  } cases[] = {{1.000008, 2}, {1.00002, 3}};
  for (const Case &c : cases) {
    load(three_binaries(1.0, c.c1, 2.0));
    EXPECT_EQ(search(2).norb, c.orbits) << c.c1;
  }
  // A chain of close costs never makes distant costs interchangeable.
  load(three_binaries(1.0, 1.000008, 1.000016));
  Orbits o = search(2);
  EXPECT_EQ(o.norb, 2);
  EXPECT_EQ(o.sets(), (Sets{{0, 1}, {2}}));
}

TEST_F(SymModelTest, RowsAreComparedBySignedCoefficientsAndType) {
  // x0 + x1 <= 1 and -x2 - x3 >= -1 are mirror images: one orbit of four.
  load(binaries(4, {{1, 1, 0, 0}, {0, 0, -1, -1}}, {'L', 'G'}, {1, -1}));
  Orbits o = search(2);
  EXPECT_EQ(o.sets(), (Sets{{0, 1, 2, 3}}));
  // An equality never matches an inequality.
  load(binaries(4, {{1, 1, 0, 0}, {0, 0, 1, 1}}, {'L', 'E'}, {1, 1}));
  EXPECT_EQ(search(2).sets(), (Sets{{0, 1}, {2, 3}}));
  // Different coefficient values get their own value vertices.
  load(binaries(4, {{1, 2, 0, 0}, {0, 0, 1, 2}}, {'L', 'L'}, {2, 2}));
  EXPECT_EQ(search(2).sets(), (Sets{{0, 2}, {1, 3}}));
}

TEST_F(SymModelTest, ColumnsWithoutCoefficientsStayApart) {
  load(binaries(4, {{1, 1, 0, 0}}, {'L'}, {1}));
  Orbits o = search(2);
  EXPECT_EQ(o.sets(), (Sets{{0, 1}, {2}, {3}}));
  EXPECT_EQ(search(0).sets(), (Sets{{0, 1}, {2}, {3}}));
}

TEST_F(SymModelTest, ModelWithoutSymmetryHasOneOrbitPerColumn) {
  load(binaries(3, {{1, 2, 3}}, {'L'}, {4}));
  Orbits o = search(2);
  EXPECT_EQ(o.err, 0);
  EXPECT_EQ(o.ngen, 0);
  EXPECT_EQ(o.starts, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(o.members, (std::vector<int>{0, 1, 2}));
}

TEST_F(SymModelTest, ColumnTypesAndBoundsSeparateOrbits) {
  DenseMip d = binaries(4, {{1, 1, 1, 1}}, {'L'}, {3});
  d.ub[3] = 2.0;  // an integer column with other bounds
  load(d);
  EXPECT_EQ(search(2).sets(), (Sets{{0, 1, 2}, {3}}));
  // Continuous columns are not interchangeable with integers.
  load(binaries(2, {{1, 1}}, {'L'}, {1}), /*integer=*/false);
  ASSERT_EQ(ZQloadVarType(model_, "BC"), 0);
  EXPECT_EQ(search(2).sets(), (Sets{{0}, {1}}));
}

}  // namespace
}  // namespace sym_test
