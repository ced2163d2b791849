// The scale choice takes the mixed rounding's pre-check sums along its own
// walk over the row, and the rounding of the same row then reads them
// instead of summing again. The rounding must come out as when it sums
// them itself: rows here mix integer-like and continuous terms of both
// signs, complemented terms, terms without a range and coefficients
// between 1e-12 and the zero tolerance (in the pre-checks, not in the scale
// choice) and below 1e-12 (in neither), so that the pre-checks both give up
// and go on.
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cut_gomory_impl.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class MirScaleSumsTest : public CutTest {};

TEST_F(MirScaleSumsTest, HandedSumsGiveTheRoundingOfItsOwnSums) {
  std::mt19937 rng(2207);
  std::uniform_int_distribution<int> coin(0, 1), coef(1, 4), nterms(3, 8), width(1, 4);
  int rounded = 0, refused = 0, cuts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = nterms(rng);
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 0.0), 'G', 1.5}});
    std::string types(n, 'I');
    for (int j = 0; j < n; ++j) {
      d.ub[j] = width(rng);
      d.at(0, j) = (coef(rng) + 0.5 * coin(rng)) * (coin(rng) ? -1 : 1);
      if (j > 0 && coin(rng)) types[j] = 'C';  // column 0 stays integer: a MIP to load
    }
    d.rhs[0] = 0.5 + trial % 5 - (trial % 3 == 0 ? 4.0 : 0.0);
    ASSERT_TRUE(fresh_model());
    load(d, types);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind(n);
    std::vector<double> a(n), x(n), lb(b_.lb, b_.lb + n), u(n);
    for (int j = 0; j < n; ++j) {
      ind[j] = j, a[j] = d_.at(0, j);
      x[j] = std::uniform_real_distribution<double>(0, d.ub[j])(rng);
    }
    double rhs = d_.rhs[0];
    ASSERT_TRUE(setup_lval(&b_, lb.data(), b_.ub, x.data(), u.data(), &rhs, 0, n, ind.data(),
                           a.data(), 1, n));
    // Terms the scale choice and the pre-checks read differently.
    if (n > 3) a[1] = (coin(rng) ? 1 : -1) * 0.5 * (1e-12 + b_.zero_tol);
    if (n > 4) a[3] = 1e-13;
    if (n > 5 && coin(rng)) u[5] = 0.0;
    for (int j = 0; j < n; ++j)
      if (j % 4 == trial % 4 && u[j] < 1e28) rhs -= u[j] * a[j], ind[j] = ~ind[j], a[j] = -a[j];
    mir_row r{n,   ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr,
              &b_, nullptr,    n,        1e-6,     0.0,      trial % 2};
    std::vector<mir_term> facts(n);
    mir_fill_terms(r, facts.data());
    r.term = facts.data();
    double amax = 0;
    for (int j = 0; j < n; ++j) amax = std::max(amax, std::fabs(a[j]));
    scale_choice sc;
    if (!select_scale(r, rhs, amax, sc) || sc.npos_cont == 0) continue;
    for (int strict : {0, 1}) {
      std::vector<double> cut1(n, 3.0), best1(n, 3.0), cut2(n, 3.0), best2(n, 3.0);
      const mir_round o1 = round_row(r, sc, rhs, cut1.data(), best1.data(), 0, 1.0, strict, 1);
      mir_round o2{cut2.data(), best2.data(), 0, 0.0, 0.0, 1.0, 0, 0.0};
      round_cont_row(r, sc.scale, rhs, sc.cap, sc.E, sc.side, strict, 1, o2);
      const std::string at = "trial " + std::to_string(trial) + " strict " + std::to_string(strict);
      EXPECT_EQ(o1.sense, o2.sense) << at;
      EXPECT_EQ(o1.success, o2.success) << at;
      EXPECT_EQ(o1.rhs, o2.rhs) << at;
      EXPECT_EQ(o1.scale, o2.scale) << at;
      EXPECT_EQ(o1.cut_rhs, o2.cut_rhs) << at;
      EXPECT_EQ(best1, best2) << at;
      ++rounded;
      refused += o2.sense == 0;
      cuts += o2.success;
    }
  }
  EXPECT_GT(rounded, 100);
  EXPECT_GT(refused, 10);
  EXPECT_GT(cuts, 10);
}

}  // namespace
}  // namespace tarvo_test
