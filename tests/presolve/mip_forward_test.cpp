// Forward maps of the MIP presolve records and their agreement with the
// replay, and the replay's refusal of damaged stacks.
#include <gtest/gtest.h>

#include <vector>

#include "presolve/poststack.h"

namespace {

struct Stack {
  poststack st{};
  std::vector<double> ext;
  Stack(int norig, int nred, int nslack = 0) {
    EXPECT_EQ(allocate_poststack(&st, 16), 1);
    st.norig = norig, st.nred = nred;
    ext.assign(nslack, 0.0);
    st.nslack = nslack;
    st.xext = nslack ? ext.data() : nullptr;
  }
  ~Stack() {
    st.xext = nullptr;
    deallocate_poststack(&st);
  }
  void push(std::vector<int> ints, std::vector<double> dbl) {
    int *ip = get_post_stack_ispace(&st, static_cast<int>(ints.size()));
    ASSERT_NE(ip, nullptr);
    for (size_t t = 0; t < ints.size(); ++t) ip[t] = ints[t];
    if (dbl.empty()) return;
    double *rp = get_post_stack_rspace(&st, static_cast<int>(dbl.size()));
    ASSERT_NE(rp, nullptr);
    for (size_t t = 0; t < dbl.size(); ++t) rp[t] = dbl[t];
  }
  int forward(const std::vector<double> &full, std::vector<double> *red, int allow = 1) {
    red->assign(st.nred, -99.0);
    std::vector<int> iw((st.inuse + 2) / 2 + 1);
    std::vector<double> dw(st.norig + st.nslack);
    return mip_use_pre_stack_red_x(&st, red->data(), full.data(), iw.data(),
                                   static_cast<int>(iw.size()), dw.data(), allow);
  }
  std::vector<double> replay(const std::vector<double> &red, int *status) {
    std::vector<double> x(st.norig, -77.0);
    mip_undo_pre_stack(&st, nullptr, x.data(), red.data(), status);
    return x;
  }
};

// A point of the loaded model that satisfies every record of the stack is
// carried forward and replayed back unchanged.
TEST(MipForwardMap, RoundTripsThroughEveryInvertibleRecord) {
  // Columns 0..6 loaded; reduced model keeps 4 columns.
  Stack s(7, 4);
  s.push({4, 3}, {2.5});                   // x4 fixed at 2.5
  s.push({3, 6, 4}, {});                   // x6 fixed at 3
  s.push({0, 9}, {1.0});                   // x0 = x0' + 1
  s.push({1, 10}, {2.0, 3.0});             // x1 = 2 + 3 x1'
  s.push({2, 11}, {-2.0});                 // x2 = -2 x2'
  s.push({3, 5, 3, 8}, {0, 10, 0, 10, 1.0});     // x3, x5 merged into x3 = x3 + x5
  s.push({0, 3, 1, 2, 4, 6}, {});          // reduced i -> loaded o_i
  const std::vector<double> full{4.0, 8.0, -6.0, 5.0, 2.5, 2.0, 3.0};
  std::vector<double> red;
  ASSERT_EQ(s.forward(full, &red), 1);
  // Merge: x3' = x3 + x5 = 7; shifts: x0' = 3, x1' = 2, x2' = 3.
  EXPECT_EQ(red, (std::vector<double>{3.0, 7.0, 2.0, 3.0}));
  int status = -1;
  const auto back = s.replay(red, &status);
  EXPECT_EQ(status, 0);
  // The replay picks its own split of the merged pair; the sum is exact.
  EXPECT_DOUBLE_EQ(back[0], 4.0);
  EXPECT_DOUBLE_EQ(back[1], 8.0);
  EXPECT_DOUBLE_EQ(back[2], -6.0);
  EXPECT_DOUBLE_EQ(back[3] + back[5], 7.0);
  EXPECT_DOUBLE_EQ(back[4], 2.5);
  EXPECT_DOUBLE_EQ(back[6], 3.0);
}

TEST(MipForwardMap, SemiBinaryPairsAggregate) {
  // Pairs (p, q): (0, 1) and (2, ~3) merged into p0 = 2, q0 = ~3 (top pair).
  Stack s(4, 4);
  s.push({0, 1 + 1, 2, -(3 + 1), 2, 14}, {1.0, 5.0, 1.0, 5.0});
  std::vector<double> red;
  ASSERT_EQ(s.forward({3.0, 1.0, 2.0, 1.0}, &red), 1);
  EXPECT_DOUBLE_EQ(red[2], 5.0);  // 1*3 + 1*2
  EXPECT_DOUBLE_EQ(red[3], 1.0);  // x1 + (1 - x3)
}

TEST(MipForwardMap, EmptyStackAndRefusals) {
  {
    Stack s(3, 2);
    std::vector<double> red;
    ASSERT_EQ(s.forward({1, 2, 3}, &red), 1);
    EXPECT_EQ(red, (std::vector<double>{1, 2}));
    int status = -1;
    auto back = s.replay({5, 6, 7}, &status);  // counts differ: nothing copied
    EXPECT_EQ(status, 0);
  }
  {
    Stack s(2, 2, 1);  // a slack column exists
    std::vector<double> red;
    EXPECT_EQ(s.forward({1, 2}, &red, 0), 0);
    EXPECT_EQ(s.forward({1, 2}, &red, 1), 1);
  }
  {
    Stack s(2, 2);
    s.push({12}, {});
    std::vector<double> red;
    EXPECT_EQ(s.forward({1, 2}, &red), 0);
  }
  {
    // More records than the work array holds.
    Stack s(2, 2);
    for (int k = 0; k < 3; ++k) s.push({2}, {});
    std::vector<double> red(2), dw(2);
    std::vector<int> iw(2);
    const double full[] = {1, 2};
    EXPECT_EQ(mip_use_pre_stack_red_x(&s.st, red.data(), full, iw.data(), 2, dw.data(), 0), 0);
  }
}

// Damaged stacks: the replay answers 2015 and touches nothing outside the
// point.
TEST(MipReplayChecks, RefusesOutOfRangeOperandsAndShortRecords) {
  struct Case {
    const char *what;
    std::vector<int> ints;
    std::vector<double> dbl;
  } cases[] = {
      {"fix beyond the columns", {5, 3}, {1.0}},
      {"negative column", {-1, 9}, {1.0}},
      {"integer fix beyond", {1, 9, 4}, {}},
      {"elimination operand beyond", {9, 1, 0, 0, 5}, {1, 1, 1, 0, 1}},
      {"elimination count beyond the stack", {0, 40, 0, 1, 5}, {1, 1, 1, 0, 1}},
      {"map target beyond", {0, 8, 2, 6}, {}},
      {"bound record on a slack", {3, 7}, {1.0}},
      {"merge operand beyond", {0, 1, 9, 8}, {0, 1, 0, 1, 1}},
      {"pair count beyond", {0, 1, 7, 14}, {1, 1}},
      {"minimum list beyond", {6, 1, 0, 15}, {}},
      {"missing doubles", {0, 10}, {1.0}},
      {"unknown opcode", {12}, {}},
      {"negative count", {0, -2, 6}, {}},
  };
  for (const auto &c : cases) {
    Stack s(3, 3);
    s.push(c.ints, c.dbl);
    int status = -1;
    s.replay({0, 0, 0}, &status);
    EXPECT_EQ(status, 2015) << c.what;
  }
  // A slack operand is fine once the slack columns exist.
  Stack s(3, 3, 1);
  s.push({3, 3}, {4.0});
  int status = -1;
  s.replay({0, 0, 0}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(s.ext[0], 4.0);
}

TEST(MipForwardMap, PartialIntegerStart) {
  // x1 eliminated through 2 x1 + 3 x0 = 7, x2 shifted by 1, then the map
  // keeps loaded columns 0 and 2 as reduced 0 and 1.
  Stack s(3, 2);
  s.push({0, 1, 0, 1, 5}, {3.0, 2.0, 7.0, 0.0, 10.0});
  s.push({2, 9}, {1.0});
  s.push({0, 2, 2, 6}, {});
  std::vector<int> iw(8), marks(6), oc(3), ov(3);
  int cnt = -1;
  const int cols[] = {1, 2}, vals[] = {2, 5};
  ASSERT_EQ(mip_use_pre_stack_red_int_list_x(&s.st, 2, cols, vals, &cnt, oc.data(), ov.data(),
                                             iw.data(), 8, marks.data()),
            1);
  // x0 = trunc((7 - 2*2)/3 + 1e-10) = 1; x2 = 5 - 1 = 4. Falling reduced index.
  ASSERT_EQ(cnt, 2);
  EXPECT_EQ(oc[0], 1);
  EXPECT_EQ(ov[0], 4);
  EXPECT_EQ(oc[1], 0);
  EXPECT_EQ(ov[1], 1);
}

}  // namespace
