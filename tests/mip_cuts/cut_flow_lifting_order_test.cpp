// The lifting sequence of a flow cover: lifting_order against the plain
// step-by-step pick (the first capacity that no later one exceeds by more
// than eps), on capacities that are distinct, equal, within eps of each
// other, on both sides of the length where one sort is tried first, and on
// random runs drawn from a few values with near-equal neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "mip/cuts/cut_flow_impl.h"

namespace tarvo_test {
namespace {

std::vector<double> plain_pick(std::vector<double> left, double eps) {
  std::vector<double> seq;
  while (!left.empty()) {
    size_t at = 0;
    for (size_t t = 1; t < left.size(); ++t)
      if (left[t] > left[at] + eps) at = t;
    seq.push_back(left[at]);
    left.erase(left.begin() + static_cast<long>(at));
  }
  return seq;
}

void expect_same_order(const std::vector<double> &caps, double eps) {
  std::vector<double> left = caps, seq(caps.size() + 1, -1.0);
  const int len =
      flowcov::lifting_order(left.data(), static_cast<int>(left.size()), eps, seq.data());
  const std::vector<double> want = plain_pick(caps, eps);
  ASSERT_EQ(len, static_cast<int>(want.size()));
  for (int t = 0; t < len; ++t)
    EXPECT_EQ(std::memcmp(&seq[t], &want[t], sizeof(double)), 0)
        << "position " << t << ": " << seq[t] << " against " << want[t];
}

TEST(FlowLiftingOrder, MatchesThePlainPick) {
  const double e = 1e-6;
  const struct {
    std::vector<double> caps;
    double eps;
  } cases[] = {
      {{}, e},
      {{5}, e},
      {{3, 9, 4}, e},                                                // short: the scan alone
      {{7, 1, 8, 2, 9, 3, 10, 4, 11, 5, 12}, e},                     // distinct: one sort
      {{6, 6, 2, 6, 9, 2, 9, 1, 6, 6, 3}, e},                        // exact ties: one sort
      {{5, 5 + 5e-7, 5 - 5e-7, 4, 8, 8 + 2e-7, 1, 2, 3, 7}, e},      // within eps: the scan
      {{10, 10 + 2e-6, 10 + 4e-6, 10 + 6e-6, 3, 2, 1, 9, 8, 7}, e},  // a chain of near steps
      {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, e},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.0},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1.5},   // eps wider than the steps
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -0.5},  // a negative eps: the scan
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.caps.size() << " capacities, eps " << c.eps);
    expect_same_order(c.caps, c.eps);
  }
}

TEST(FlowLiftingOrder, RandomRunsOfNearValues) {
  std::mt19937 rng(20270102);
  const double base[] = {3, 7, 7 + 1e-7, 12, 12, 40, 40 - 3e-6};
  std::uniform_int_distribution<int> pick(0, 6), size(0, 30);
  for (int run = 0; run < 400; ++run) {
    std::vector<double> caps(static_cast<size_t>(size(rng)));
    for (double &c : caps) c = base[pick(rng)];
    SCOPED_TRACE(::testing::Message() << "run " << run);
    expect_same_order(caps, 1e-6);
  }
}

}  // namespace
}  // namespace tarvo_test
