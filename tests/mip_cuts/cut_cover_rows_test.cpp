// A plain cover checked against the other knapsack rows over its columns:
// which rows may rework it and where the check stops.
#include "mip_cuts/cut_fixture.h"
#include "mip/cuts/cut_cover.h"
#include "mip/data/lpdata_classify.h"

namespace tarvo_test {
namespace {

class CoverRowsTest : public CutTest {
 protected:
  struct out {
    std::vector<int> ind;
    double rhs;
  };
  // Every row a pure-binary knapsack row of integral activity.
  void load_knapsacks(const DenseMip &d) {
    ASSERT_TRUE(fresh_model());
    load(d);
    for (int i = 0; i < b_.lp.m; ++i)
      b_.lp.rowclass[i] = RCLS_KNAPSACK, b_.lp.rowflags[i] |= ROWF_INTCOEF;
  }
  // The plain cover x0 + x1 <= 1 of row 0 after the check.
  out check_pair_cover() {
    std::vector<int> ind(b_.lp.n, 0), marks(b_.lp.n, 0);
    std::vector<double> coef(b_.lp.n, 0.0);
    ind[0] = 0, ind[1] = 1, coef[0] = coef[1] = 1;
    int nnz = 2;
    double rhs = 1;
    check_cover_with_nallknaps(search_view_of(&b_), b_.lb, b_.ub, 0, &nnz, ind.data(), coef.data(),
                               &rhs, b_.lp.n, marks.data());
    for (int v : marks) EXPECT_EQ(v, 0);
    ind.resize(nnz);
    return {ind, rhs};
  }
};

TEST_F(CoverRowsTest, WhichRowsReworkThePairCover) {
  // Row 0, 3 x0 + 3 x1 + 3 x2 <= 5, has the cover x0 + x1 <= 1. The last
  // row, 4 x0 + 4 x1 + 2 x2 + 5 x3 <= 7, is covered by it and adds x3,
  // unless a row met before it holds x1 against x0's orientation (that
  // ends the check). A row whose capacity is not integral is raised by 1:
  // 7.5 gives 8.5, which x0 and x1 (8) no longer reach, and x3 at 4 stays
  // below the threshold 4.5 of a row they do not cover.
  struct row_case {
    const char *name;
    std::vector<DenseRow> rows;
    std::vector<int> ind;
  };
  const DenseRow source{{3, 3, 3, 0}, 'L', 5};
  const std::vector<row_case> cases{
      {"covered row", {source, {{4, 4, 2, 5}, 'L', 7}}, {0, 1, 3}},
      {"a row against the cut first",
       {source, {{4, -4, 3, 0}, 'L', 3}, {{4, 4, 2, 5}, 'L', 7}},
       {0, 1}},
      {"a row against the cut only at its first column",
       {source, {{-4, 4, 3, 0}, 'L', 3}, {{4, 4, 2, 5}, 'L', 7}},
       {0, 1, 3}},
      {"capacity 7.5", {source, {{4, 4, 2, 4}, 'L', 7.5}}, {0, 1}},
  };
  for (const row_case &c : cases) {
    SCOPED_TRACE(c.name);
    load_knapsacks(make_dense_mip(4, 0, 1, c.rows));
    const out o = check_pair_cover();
    EXPECT_EQ(o.ind, c.ind);
    EXPECT_EQ(o.rhs, 1);
  }
}

}  // namespace
}  // namespace tarvo_test
