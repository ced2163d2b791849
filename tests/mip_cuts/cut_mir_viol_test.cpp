// The coefficient pass of the rounding that also sums the scaled violation
// of the cut it writes (cal_coef_cut_viol) must give what the two separate
// steps give: the coefficients of cal_coef_cut and the value of
// zqcoff_lval over them, bit for bit. The rows here mix integer and
// continuous terms, complemented terms and implied variable bounds on both
// kinds, so that every coefficient rule runs, including the closing pass
// that drops continuous negative coefficients again after a cap (there the
// sum taken along the walk no longer holds).
#include <random>
#include <string>
#include <vector>

#include "mip_cuts/mir_row_fixture.h"

namespace tarvo_test {
namespace {

using MirViolTest = MirRowTest;

TEST_F(MirViolTest, SummedViolationMatchesTheSeparateSteps) {
  std::mt19937 rng(4711);
  int compared = 0, closing = 0;
  for (int trial = 0; trial < 300; ++trial) {
    random_row row;
    make_random_row(rng, 6, trial, false, &row);
    if (testing::Test::HasFatalFailure()) return;
    const int L = row.L;
    const std::vector<int> &ind = row.ind;
    mir_row plain = row.r;
    std::vector<mir_term> facts(L);
    mir_fill_terms(plain, facts.data());
    mir_row cached = plain;
    cached.term = facts.data();
    for (const mir_row *r : {&cached, &plain}) {
      for (double delta : {1.0, 0.75, 2.0}) {
        for (int ucont : {0, 1, 2}) {
          for (double cap : {1e30, 2.0, 0.5}) {
            for (int first : {1, 0}) {
              // The previous trial decides which terms a later trial keeps.
              std::vector<double> c1(L), c2(L);
              for (int t = 0; t < L; ++t) c1[t] = c2[t] = t % 4 == 1 ? 0.0 : 1.0;
              mir_scales s1{}, s2{};
              const double crhs = 0.5 + trial % 3;
              cal_coef_cut(*r, delta, cap, 0.4, first, ucont, c1.data(), &s1, true);
              const double want = zqcoff_lval(*r, -1, c1.data(), crhs);
              const double got =
                  cal_coef_cut_viol(*r, delta, cap, 0.4, first, ucont, c2.data(), &s2, true, crhs);
              const std::string at = "trial " + std::to_string(trial) + " delta " +
                                     std::to_string(delta) + " ucont " + std::to_string(ucont) +
                                     " cap " + std::to_string(cap) + " first " +
                                     std::to_string(first);
              EXPECT_EQ(c1, c2) << at;
              EXPECT_EQ(got, want) << at;
              EXPECT_EQ(s1.raise, s2.raise) << at;
              EXPECT_EQ(s1.lower, s2.lower) << at;
              EXPECT_EQ(s1.ratio_max, s2.ratio_max) << at;
              EXPECT_EQ(s1.ratio_min, s2.ratio_min) << at;
              ++compared;
              // A continuous term whose negative coefficient through its
              // bound was dropped again by the closing pass.
              if (ucont == 0 && cap < 1e30)
                for (int t = 0; t < L; ++t)
                  closing += !facts[t].intlike && ind[t] >= 0 && facts[t].has_vub && r->a[t] < 0 &&
                             c1[t] == 0.0;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
  EXPECT_GT(closing, 20);
}

}  // namespace
}  // namespace tarvo_test
