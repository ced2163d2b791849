// Singleton binaries of one set-packing row: the cheapest literal stays,
// the other members go where their literal is 0, and the replayed optimum
// of the reduced model is the enumerated one. Columns that are not
// singletons of the row, and rows of other classes, are left alone.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_list_cols.h"

namespace {

using tarvo_test::make_dense_mip;

TEST(ListCols, SingletonsOfAPackingRowKeepTheCheapestLiteral) {
  // Columns 0..2 are the list; column 3 is a binary also in row 1
  // (x3 + x4 >= 1 or, for the cover case, a second cover row).
  struct Case {
    const char *what;
    std::vector<double> row0;  // columns 0..4 in row 0
    char sense0;
    double rhs0;
    std::vector<double> cost;  // columns 0..4
    std::vector<int> fixed;    // value per list member, -1 kept
  } cases[] = {
      {"x0 + x1 + x2 + x3 <= 1, costs -3, -5, 2: x1 stays", {1, 1, 1, 1, 0}, 'L', 1,
       {-3, -5, 2, -1, 1}, {0, -1, 0}},
      {"equal costs: the first member stays", {1, 1, 1, 1, 0}, 'L', 1, {-2, -2, -2, 0, 1},
       {-1, 0, 0}},
      {"reversed orientation -x0 - x1 - x2 - x3 >= -1", {-1, -1, -1, -1, 0}, 'G', -1,
       {4, -6, -1, 0, 1}, {0, -1, 0}},
      {"x2 complemented: x0 + x1 - x2 + x3 <= 0, its literal 1 - x2 costs -4",
       {1, 1, -1, 1, 0}, 'L', 0, {-1, -2, 4, 0, 1}, {0, 0, -1}},
      {"a cover row x0 + x1 + x2 + x3 >= 1 is left alone", {1, 1, 1, 1, 0}, 'G', 1,
       {1, 2, 3, 0, 1}, {-1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(5, 0, 1, {{c.row0, c.sense0, c.rhs0}, {{0, 0, 0, 1, 1}, 'G', 1}},
                            c.cost);
    MipKernel k(d, std::vector<bool>(5, true));
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int list[] = {0, 1, 2, 3};
    const bool changes = c.fixed != std::vector<int>{-1, -1, -1};
    EXPECT_EQ(check_list_cols(&k.pd, k.stack(), &k.ps, 4, list), changes ? 1 : 0);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(k.present(j), c.fixed[j] < 0) << "column " << j;
      if (c.fixed[j] >= 0) {
        EXPECT_EQ(k.lb[j], c.fixed[j]) << "column " << j;
      }
    }
    EXPECT_TRUE(k.present(3)) << "column 3 is in two rows";
    EXPECT_EQ(check_arow_nnz(&k.pd, "list cols"), 0);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

}  // namespace
