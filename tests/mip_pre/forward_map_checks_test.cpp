// The forward maps of the MIP presolve records (a loaded point or a partial
// integer start carried into the reduced space) on damaged stacks: a column
// operand outside the loaded columns plus the slack columns makes the map
// give up without reading or writing outside its arrays, as the replay
// answers 2015 on the same stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "presolve/poststack.h"

namespace {

constexpr double kGuard = -12345.0;  // value of the guard entries after each array
constexpr int kGuardInt = -777;

struct Damaged {
  const char *what;
  std::vector<int> ints;
  std::vector<double> dbl;
  bool point_map_reads;  // the point map reads the operand (else it leaves the column behind)
};

// Stacks over 3 loaded columns with one record each whose operand is out of
// range.
const Damaged kCases[] = {
    {"shift beyond the columns", {5, 9}, {1.0}, true},
    {"scaled shift beyond", {7, 10}, {2.0, 3.0}, true},
    {"scale of a negative column", {-1, 11}, {2.0}, true},
    {"merge operand beyond", {0, 1, 9, 8}, {0, 1, 0, 1, 1}, true},
    {"pair column beyond", {0, 9 + 1, 1, 14}, {1.0, 5.0}, true},
    {"pair without a binary", {0, 0, 1, 14}, {1.0, 5.0}, true},
    {"map target beyond", {0, 8, 2, 6}, {}, true},
    {"elimination operand beyond", {9, 1, 0, 0, 5}, {1, 1, 1, 0, 1}, false},
};

struct Stack {
  poststack st{};
  explicit Stack(const Damaged &c) {
    EXPECT_EQ(allocate_poststack(&st, 16), 1);
    st.norig = st.nred = 3;
    int *ip = get_post_stack_ispace(&st, static_cast<int>(c.ints.size()));
    std::copy(c.ints.begin(), c.ints.end(), ip);
    if (!c.dbl.empty()) {
      double *rp = get_post_stack_rspace(&st, static_cast<int>(c.dbl.size()));
      std::copy(c.dbl.begin(), c.dbl.end(), rp);
    }
  }
  ~Stack() { deallocate_poststack(&st); }
};

TEST(ForwardMapChecks, PointMapGivesUpOnOperandsOutOfRange) {
  for (const Damaged &c : kCases) {
    SCOPED_TRACE(c.what);
    Stack s(c);
    int status = -1;
    std::vector<double> x(3 + 4, kGuard), xr{1, 1, 1};
    mip_undo_pre_stack(&s.st, nullptr, x.data(), xr.data(), &status);
    EXPECT_EQ(status, 2015);
    // The point map: xred 3 entries, dwork norig + nslack, one int per record.
    std::vector<double> red(3 + 4, kGuard), dwork(3 + 4, kGuard);
    std::vector<int> iwork(4 + 4, kGuardInt);
    const double full[] = {1, 0, 2};
    const int r =
        mip_use_pre_stack_red_x(&s.st, red.data(), full, iwork.data(), 4, dwork.data(), 1);
    if (c.point_map_reads) {
      EXPECT_EQ(r, 0);
    }
    for (int t = 3; t < 7; ++t) {
      EXPECT_EQ(red[t], kGuard) << t;
      EXPECT_EQ(dwork[t], kGuard) << t;
    }
    for (int t = 4; t < 8; ++t) EXPECT_EQ(iwork[t], kGuardInt) << t;
  }
}

TEST(ForwardMapChecks, IntegerStartMapStaysInsideItsArrays) {
  for (const Damaged &c : kCases) {
    SCOPED_TRACE(c.what);
    Stack s(c);
    const int cols[] = {0, 1, 2}, vals[] = {1, 0, 2};
    std::vector<int> out_cols(3 + 4, kGuardInt), out_vals(3 + 4, kGuardInt);
    std::vector<int> iwork(4 + 4, kGuardInt), mark(2 * 3 + 4, kGuardInt);
    int count = -1;
    const int r = mip_use_pre_stack_red_int_list_x(&s.st, 3, cols, vals, &count, out_cols.data(),
                                                   out_vals.data(), iwork.data(), 4, mark.data());
    EXPECT_TRUE(r == 0 || r == 1);
    if (r == 1) {
      EXPECT_GE(count, 0);
      EXPECT_LE(count, 3);
      for (int t = 0; t < count; ++t) {
        EXPECT_GE(out_cols[t], 0);
        EXPECT_LT(out_cols[t], 3);
      }
    }
    for (int t = 3; t < 7; ++t) {
      EXPECT_EQ(out_cols[t], kGuardInt) << t;
      EXPECT_EQ(out_vals[t], kGuardInt) << t;
    }
    for (int t = 6; t < 10; ++t) EXPECT_EQ(mark[t], kGuardInt) << t;
    for (int t = 4; t < 8; ++t) EXPECT_EQ(iwork[t], kGuardInt) << t;
  }
}

}  // namespace
