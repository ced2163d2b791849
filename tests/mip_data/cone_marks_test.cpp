// Cone and quadratic marks of the working record on a model whose cones and
// quadratic terms were loaded through the public interface: cone heads (the
// first member of a 'Q' cone, the first two of an 'R' cone) and the other
// members get their own column flags, and every marked column is nonlinear.
#include <gtest/gtest.h>

#include <vector>

#include "mip_data_fixture.h"

namespace tarvo_test {
namespace {

using ConeMarks = MipDataTest;

TEST_F(ConeMarks, ConeHeadsMembersAndQuadraticColumnsAreMarked) {
  // Columns 0-2 form a 'Q' cone, 3-5 an 'R' cone; 6 meets a quadratic row
  // term, 7 stays linear.
  std::vector<DenseRow> rows = {{{1, 1, 1, 1, 1, 1, 1, 1}, 'L', 10},
                                {{0, 0, 0, 0, 0, 0, 1, 1}, 'G', 1}};
  DenseMip d = make_dense_mip(8, 0, 5, rows, {1, 0, 0, 1, 0, 0, 0, 1});
  load(d, false);
  // Quadratic terms first: once a model holds cone members it refuses them.
  const int qrow[] = {1}, q1[] = {6}, q2[] = {6};
  const double qv[] = {1.0};
  ASSERT_EQ(ZQloadQCData(model_, 1, qrow, q1, q2, qv), 0);
  const char types[] = {'Q', 'R'};
  const int beg[] = {0, 3, 6}, cols[] = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(ZQloadConeData(model_, 2, types, nullptr, beg, cols), 0);

  ASSERT_EQ(lpdata_allocate(model_, 0, 0, &lp_, 0, 0, 1e-9, 0, 0, 0), 0);
  const int head = COLF_NONLINEAR | COLF_CONEHEAD, mem = COLF_NONLINEAR | COLF_CONEMEM;
  const int want[] = {head, mem, mem, head, head, mem, COLF_NONLINEAR, 0};
  const int mask = COLF_NONLINEAR | COLF_CONEHEAD | COLF_CONEMEM;
  for (int j = 0; j < 8; ++j) EXPECT_EQ(lp_.colflags[j] & mask, want[j]) << "column " << j;
  EXPECT_EQ(lp_.ncone, 2);
  EXPECT_EQ(lp_.nconemem, 6);
  EXPECT_EQ(lp_.nqc, 1);
  EXPECT_EQ(lp_.nnlrow, 1);
  EXPECT_EQ(lp_.rowmark[0] & ROWM_NONLINEAR, 0);
  EXPECT_EQ(lp_.rowmark[1] & ROWM_NONLINEAR, ROWM_NONLINEAR);
  EXPECT_EQ(lp_.is_nonlinear, 1);
}

}  // namespace
}  // namespace tarvo_test
