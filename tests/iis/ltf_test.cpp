// Lower-triangular-form orders: the finder's row and column orders on small
// patterns, and the applier moving the model's data into the order and back
// bit for bit, with a solve in between that keeps the optimum.
#include <gtest/gtest.h>

#include "common/env_model_fixture.h"
#include "iis/iis_fixture.h"

namespace {

using iis_test::Dense;
using iis_test::Snapshot;

struct Orders {
  std::vector<int> colorder, roworder, colpos, rowpos;
  Orders(int n, int m) : colorder(n, -7), roworder(m, -7), colpos(n, -7), rowpos(m, -7) {}
};

class Ltf : public tarvo_test::EnvModelTest {
 protected:
  Orders find(const Dense &d) {
    EXPECT_EQ(iis_test::load(model_, d), 0);
    Orders o(static_cast<int>(d.c.size()), static_cast<int>(d.a.size()));
    EXPECT_EQ(ZQfindLtf(model_, o.colorder.data(), o.roworder.data(), o.colpos.data(), o.rowpos.data()), 0);
    for (size_t k = 0; k < o.colorder.size(); ++k) EXPECT_EQ(o.colpos[o.colorder[k]], static_cast<int>(k));
    for (size_t k = 0; k < o.roworder.size(); ++k) EXPECT_EQ(o.rowpos[o.roworder[k]], static_cast<int>(k));
    return o;
  }
};

Dense pattern(const std::vector<std::vector<double>> &a, int n) {
  Dense d;
  d.c.assign(n, 1.0);
  d.a = a;
  d.types.assign(a.size(), 'L');
  d.b.assign(a.size(), 10.0);
  d.lb.assign(n, 0.0);
  d.ub.assign(n, 1e30);
  return d;
}

TEST_F(Ltf, StaircaseOrders) {
  // Rows {c2}, {c2, c0}, {c0, c1, c2}; column c3 is empty.
  Orders o = find(pattern({{1, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}}, 4));
  EXPECT_EQ(o.roworder, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(o.colorder, (std::vector<int>{2, 0, 1, 3}));
}

TEST_F(Ltf, LowerTriangleIsReproduced) {
  Orders o = find(pattern({{1, 1, 1}, {1, 0, 0}, {1, 1, 0}}, 3));
  EXPECT_EQ(o.roworder, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(o.colorder, (std::vector<int>{0, 1, 2}));
}

TEST_F(Ltf, RowWhoseColumnsAreAllOrderedComesNext) {
  // After {c0, c1}, the row {c0} has no new column and is taken next.
  Orders o = find(pattern({{1, 1, 0}, {1, 1, 1}, {1, 0, 0}}, 3));
  EXPECT_EQ(o.roworder[0], 2);
  EXPECT_EQ(o.roworder[1], 0);
  EXPECT_EQ(o.roworder[2], 1);
}

TEST_F(Ltf, RefusedArguments) {
  ASSERT_EQ(iis_test::load(model_, pattern({{1, 1}}, 2)), 0);
  std::vector<int> a(2), b(1), c(2), e(1);
  EXPECT_EQ(ZQfindLtf(model_, nullptr, b.data(), c.data(), e.data()), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQapplyLtf(model_, a.data(), b.data(), c.data(), nullptr, 1), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(ZQfindLtf(model_, a.data(), b.data(), c.data(), e.data()), 0);
  EXPECT_EQ(ZQapplyLtf(model_, a.data(), b.data(), c.data(), e.data(), 2), ZQERR_NOT_SUPPORTED);
  // Names are not moved with their rows and columns: such a model is refused, unchanged.
  char r0[] = "r0", c0[] = "x", c1[] = "y";
  char *rows[] = {r0}, *cols[] = {c0, c1};
  ASSERT_EQ(ZQloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, rows, cols, nullptr), 0);
  const Snapshot before = Snapshot::take(model_);
  EXPECT_EQ(ZQapplyLtf(model_, a.data(), b.data(), c.data(), e.data(), 1), ZQERR_NOT_SUPPORTED);
  EXPECT_TRUE(Snapshot::take(model_) == before);
}

TEST_F(Ltf, ApplyThereAndBackRestoresEveryArray) {
  Dense d = pattern({{1, 2, 3, 0}, {0, 0, 4, 0}, {5, 0, 6, 0}}, 4);
  d.c = {-1, -2, -3, 1};
  d.types = std::string("LGL");
  d.b = {10, 1, 20};
  d.ub = {4, 5, 6, 7};
  d.vtypes = std::string("CICC");
  Orders o = find(d);
  ASSERT_EQ(iis_test::solve_status(model_, false), 2);
  double before_obj = 0;
  ZQgetInfo(model_, ZQ_DINFO_POBJ, &before_obj);
  const Snapshot before = Snapshot::take(model_);
  ASSERT_EQ(ZQapplyLtf(model_, o.colorder.data(), o.roworder.data(), o.colpos.data(), o.rowpos.data(), 1), 0);
  ASSERT_EQ(iis_test::solve_status(model_, false), 2);
  double obj = 0;
  ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj);
  EXPECT_NEAR(obj, before_obj, 1e-9);
  ASSERT_EQ(ZQapplyLtf(model_, o.colorder.data(), o.roworder.data(), o.colpos.data(), o.rowpos.data(), -1), 0);
  EXPECT_TRUE(Snapshot::take(model_) == before);
  // The permuted model's solution comes back in the model's own order: a
  // point of the same objective that meets the rows.
  std::vector<double> x(4);
  ZQgetPrimalSolution(model_, x.data());
  double cx = 0;
  for (int j = 0; j < 4; ++j) cx += d.c[j] * x[j];
  EXPECT_NEAR(cx, before_obj, 1e-9);
  for (size_t i = 0; i < d.a.size(); ++i) {
    double ax = 0;
    for (int j = 0; j < 4; ++j) ax += d.a[i][j] * x[j];
    if (d.types[i] == 'L') EXPECT_LE(ax, d.b[i] + 1e-9) << i;
    else EXPECT_GE(ax, d.b[i] - 1e-9) << i;
  }
}

}  // namespace
