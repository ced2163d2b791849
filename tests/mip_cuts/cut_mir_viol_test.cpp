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

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class MirViolTest : public CutTest {
 protected:
  // Loads d with the columns in `linked` tied to binary column 0 (least
  // positive value v[col]) in the cut record's link tables.
  void reload(const DenseMip &d, const std::vector<int> &linked, const std::vector<double> &v,
              const std::string &types) {
    ASSERT_TRUE(fresh_model());
    load(d, types);
    link_.assign(d.n, 0), value_.assign(d.n, 0.0), flags_.assign(d.n, 0);
    for (int c : linked) link_[c] = 1, value_[c] = v[c];
    cg_ = cutgenar{};
    cg_.ivlb_link = cg_.ivub_link = link_.data();
    cg_.ivlb_coef = value_.data(), cg_.col_flags = flags_.data();
  }

  cutgenar cg_{};
  std::vector<int> link_;
  std::vector<double> value_;
  std::vector<unsigned char> flags_;
};

TEST_F(MirViolTest, SummedViolationMatchesTheSeparateSteps) {
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int> coin(0, 1), coef(1, 3), nterms(3, 6), width(1, 5);
  int compared = 0, closing = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = nterms(rng) + 1;  // column 0 is the binary of the links
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 0.0), 'G', 2.5}});
    std::string types(n, 'I');
    std::vector<int> linked;
    std::vector<double> v(n, 0.0);
    for (int j = 1; j < n; ++j) {
      d.ub[j] = width(rng) + 1;
      d.at(0, j) = (coef(rng) + 0.25 * coin(rng)) * (coin(rng) ? -1 : 1);
      if (j % 2 == 0) types[j] = 'C';
      if (coin(rng)) linked.push_back(j), v[j] = 1.5 + coin(rng);
    }
    d.at(0, 0) = coef(rng);
    reload(d, linked, v, types);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind;
    std::vector<double> a;
    for (int j = 0; j < n; ++j)
      if (d_.at(0, j) != 0) ind.push_back(j), a.push_back(d_.at(0, j));
    const int L = static_cast<int>(ind.size());
    std::vector<double> x(n), lb(b_.lb, b_.lb + n), u(L);
    x[0] = std::uniform_real_distribution<double>(0.2, 1)(rng);
    for (int j = 1; j < n; ++j) x[j] = std::uniform_real_distribution<double>(0, d.ub[j])(rng);
    for (int c : linked)
      if (coin(rng)) x[c] = coin(rng) ? 0.0 : v[c];
    double rhs = d_.rhs[0];
    ASSERT_TRUE(setup_lval(&b_, lb.data(), b_.ub, x.data(), u.data(), &rhs, 0, L, ind.data(),
                           a.data(), 1, n));
    mir_row plain{L,   ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr,
                  &b_, &cg_,       n,        1e-6,     10.0,     trial % 2};
    for (int t = 0; t < L; ++t)
      if (t % 3 == trial % 3) ind[t] = ~ind[t], a[t] = -a[t];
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
