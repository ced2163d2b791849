// Implied column bounds from rows and from the objective under a cutoff.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

struct Implied {
  int haslb = 0, hasub = 0, inlink = 0, onlycont = 0;
  double lb = 0, ub = 0;
};

// The callee takes cutoff between its lb and ub outputs, so the argument order here matters.
// cutoff counts only when useobj is set, which is why both default to 0.
Implied imply(MipKernel &k, int j, int useobj = 0, double cutoff = 0) {
  Implied r;
  mip_find_imply_bounds_cont(&k.pd, j, useobj, &r.haslb, &r.hasub, &r.lb, cutoff, &r.ub, &r.inlink,
                             &r.onlycont);
  return r;
}

// With y at its lower bound 0, x + y <= 10 gives x <= 10, tighter than the column's own 20, so
// hasub is set. A less-than row with positive coefficients gives no lower bound, and lb then
// reports the column's own 0.
TEST(ImpliedBounds, FromALessRow) {
  auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, 1}, 'L', 10}});
  d.ub[0] = 20;
  MipKernel k(d, {false, false});
  Implied r = imply(k, 0);
  EXPECT_EQ(r.hasub, 1);
  EXPECT_DOUBLE_EQ(r.ub, 10);
  EXPECT_EQ(r.haslb, 0);
  EXPECT_DOUBLE_EQ(r.lb, 0);
  // The same through the plain form.
  double bl, bu;
  EXPECT_EQ(best_bounds_j(&k.lp, &k.ip, k.lb.data(), k.ub.data(), k.rhs.data(), 0, nullptr, &bl, &bu),
            4);
  EXPECT_DOUBLE_EQ(bu, 10);
}

// The row gives x >= 3 - max y. An upper bound of 1e30 on y counts as infinite, so there is no
// finite maximum to subtract.
TEST(ImpliedBounds, NoLowerBoundWithoutFiniteMaximum) {
  auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, 1}, 'G', 3}});
  d.ub[1] = 1e30;
  MipKernel k(d, {false, false});
  EXPECT_EQ(imply(k, 0).haslb, 0);
}

// The row implies x <= 5.0000005, which lies 5e-7 above the column's own bound 5. The flag stays 0
// and ub returns the own bound.
TEST(ImpliedBounds, BoundWithinAMillionthIsDropped) {
  auto d = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1, 1}, 'L', 5.0000005}});
  MipKernel k(d, {false, false});
  const Implied r = imply(k, 0);
  EXPECT_EQ(r.hasub, 0);
  EXPECT_DOUBLE_EQ(r.ub, 5);
}

TEST(ImpliedBounds, ObjectiveUnderACutoff) {
  auto d = tarvo_test::make_dense_mip(3, 0, 100, {DenseRow{{1, 1, 1}, 'G', 0}}, {2, 1, 3});
  MipKernel k(d, {false, false, false});
  // Run before the call with useobj = 1. Under the cutoff, 2x + y + 3z <= 10 with y = z = 0 gives
  // x <= 5. The >= row implies no upper bound, so the same call without useobj finds none.
  lpdata_setup_rowbounds_obj(&k.lp, k.lb.data(), k.ub.data(), k.intmap.data(), k.ilb.data(),
                             k.iub.data(), k.colcnt.data());
  const Implied r = imply(k, 0, 1, 10.0);
  EXPECT_EQ(r.hasub, 1);
  EXPECT_DOUBLE_EQ(r.ub, 5);
  EXPECT_EQ(imply(k, 0, 0, 10.0).hasub, 0);
}

TEST(ImpliedBounds, TinyCoefficientsAndHugeRightHandSides) {
  struct Case {
    // With y fixed at 0, both tiny coefficients would imply x <= 0.01 (1e-11 / 1e-9 and 1e-9 /
    // 1e-7), yet neither is taken. The last case gives a plain x <= 3.
    double a, rhs;
    bool taken;
  } cases[] = {{1e-9, 1e-11, false}, {1e-7, 1e-9, false}, {1, 1e9, false}, {1, 3, true}};
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(2, 0, 1e10, {DenseRow{{c.a, 1}, 'L', c.rhs}});
    // With y fixed at 1e9 - 1 the huge row implies x <= 1, which is refused.
    d.ub[1] = c.rhs == 1e9 ? 1e9 - 1 : 0;
    // Equal bounds fix y, so the bound implied on x is exactly (rhs - y) / a.
    d.lb[1] = d.ub[1];
    MipKernel k(d, {false, false});
    EXPECT_EQ(imply(k, 0).hasub, c.taken ? 1 : 0) << c.a << " " << c.rhs;
  }
}

TEST(ImpliedBounds, LinkAndContinuousRowMarks) {
  auto d = tarvo_test::make_dense_mip(3, 0, 5,
                                      {DenseRow{{1, 1, 0}, 'L', 6}, DenseRow{{1, 0, -5}, 'L', 0}});
  d.ub[2] = 1;
  MipKernel k(d, {false, false, true});
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  // Column 0 also sits in x - 5z <= 0 with z binary, which makes that row a link and denies x the
  // continuous-only mark. Column 1 appears just in the first row, where both columns are
  // continuous.
  const Implied r = imply(k, 0);
  EXPECT_EQ(r.inlink, 1);
  EXPECT_EQ(r.onlycont, 0);
  EXPECT_EQ(imply(k, 1).onlycont, 1);
}

}  // namespace
