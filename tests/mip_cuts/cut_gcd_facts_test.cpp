// The GCD and coefficient-reduction cuts with the slicing's term facts: the
// cut the point violates comes back as without them, and a cut the point
// satisfies is left out (the slicing would score it and drop it).
#include <random>
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

class GcdFactsTest : public CutTest {
 protected:
  using result = dense_cut;

  // One >= row over columns at lower bound 0; with_facts hands over the
  // facts the slicing reads (shifted values and integrality).
  // The generator's index and mark arrays and the slicing's facts at a point.
  struct row_arrays {
    std::vector<int> ind, mark;
    std::vector<mir_term> facts;
  };

  // Loads the model of the one row and sets up its arrays at x.
  row_arrays load_row(const MixedRow &row, const std::vector<double> &x) {
    const int n = static_cast<int>(row.coef.size());
    DenseMip d = make_dense_mip(n, 0, 1, {DenseRow{row.coef, row.sense, row.rhs}}, {});
    d.lb = row.lb, d.ub = row.ub;
    load(d, row.types);
    row_arrays a{std::vector<int>(n), std::vector<int>(n), std::vector<mir_term>(n)};
    for (int j = 0; j < n; ++j) {
      a.ind[j] = j;
      a.facts[j] = mir_term{};
      a.facts[j].y = x[j] - row.lb[j];
      a.facts[j].intlike = row.types[j] == 'I';
    }
    return a;
  }

  result run(const MixedRow &row, const std::vector<double> &x, bool with_facts) {
    EXPECT_TRUE(fresh_model());
    const int n = static_cast<int>(row.coef.size());
    auto [ind, mark, facts] = load_row(row, x);
    result r;
    r.c.assign(n, 0.0);
    zqcgcd_ge(search_view_of(&b_), n, row.coef.data(), row.ub.data(), r.c.data(), row.rhs, &r.rhs,
              ind.data(), &r.sense, x.data(), nullptr, row.lb.data(), mark.data(), n,
              with_facts ? facts.data() : nullptr);
    return r;
  }
};

TEST_F(GcdFactsTest, KeepsOnlyTheCutsThePointViolates) {
  struct point_case {
    MixedRow row;
    std::vector<double> x;
    bool violated;  // the cut of the row is violated at x
  };
  const MixedRow even{{4, 6}, 'G', 5, {0, 0}, {3, 3}, "II"};               // cut 4p + 6q >= 6
  const MixedRow mixed{{2, 2, 0.5}, 'G', 3, {0, 0, 0}, {3, 3, 4}, "IIC"};  // cut 2p + 2q + z >= 4
  const std::vector<point_case> cases = {
      {even, {0.5, 0.5}, true},        // 5 < 6
      {even, {1.5, 0}, false},         // on the cut: 6
      {even, {0, 1.25}, false},        // 7.5 > 6
      {mixed, {0.75, 0.75, 0}, true},  // 3 < 4
      {mixed, {1, 0.5, 2}, false},     // 3 + 2 > 4
  };
  for (const point_case &pc : cases) {
    SCOPED_TRACE(testing::Message() << "x0 " << pc.x[0] << " x1 " << pc.x[1]);
    const result plain = run(pc.row, pc.x, false);
    ASSERT_EQ(plain.sense, -1);
    EXPECT_EQ(mixed_row_lost(pc.row, plain.c, plain.sense, plain.rhs, 1e-9), 0);
    const result kept = run(pc.row, pc.x, true);
    if (!pc.violated) {
      EXPECT_EQ(kept.sense, 0);
      continue;
    }
    EXPECT_EQ(kept.sense, -1);
    EXPECT_EQ(kept.c, plain.c);
    EXPECT_EQ(kept.rhs, plain.rhs);
  }
}

// Random integer and mixed >= rows over shifted columns, points inside the
// box: with the facts each generator gives its plain cut exactly when the
// point violates it, and no cut otherwise.
TEST_F(GcdFactsTest, BothGeneratorsDropExactlyTheSatisfiedCuts) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> coef(-7, 9), width(1, 4), coin(0, 3);
  int kept[2] = {0, 0}, dropped[2] = {0, 0};
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 5;
    MixedRow row{{}, 'G', 0, {}, {}, std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng);
      if (c == 0) c = 2;
      row.coef.push_back(c), row.lb.push_back(0), row.ub.push_back(width(rng));
      if (j > 0 && coin(rng) == 0) row.types[j] = 'C';
      act += c * (coin(rng) % 2 ? 0 : row.ub[j]);
    }
    row.rhs = act - 0.5 * (1 + trial % 3);
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j)
      x[j] = coin(rng) == 0 ? row.ub[j] : std::uniform_real_distribution<double>(0, row.ub[j])(rng);
    ASSERT_TRUE(fresh_model());
    auto [ind, mark, facts] = load_row(row, x);  // the lower bounds are 0
    cutgenar cg{};
    std::vector<double> lb(row.lb), ub(row.ub);
    cg.col_lb = lb.data(), cg.col_ub = ub.data();
    const search_view sv = search_view_of(&b_);
    for (int g = 0; g < 2; ++g) {
      result r[2];
      for (int shared = 0; shared < 2; ++shared) {
        const mir_term *f = shared ? facts.data() : nullptr;
        r[shared].c.assign(n, 0.0);
        if (g == 0)
          zqcgcd_ge(sv, n, row.coef.data(), row.ub.data(), r[shared].c.data(), row.rhs,
                    &r[shared].rhs, ind.data(), &r[shared].sense, x.data(), nullptr, lb.data(),
                    mark.data(), n, f);
        else
          zqcred_ge(sv, n, row.coef.data(), x.data(), nullptr, lb.data(), row.rhs, 0.01, 1e-4,
                    row.ub.data(), r[shared].c.data(), &r[shared].rhs, ind.data(), &r[shared].sense,
                    &cg, f);
      }
      if (r[0].sense == 0) {
        EXPECT_EQ(r[1].sense, 0) << "trial " << trial << " generator " << g;
        continue;
      }
      double lhs = 0;
      for (int j = 0; j < n; ++j) lhs += r[0].c[j] * x[j];
      const bool violated = lhs < r[0].rhs;
      SCOPED_TRACE(testing::Message() << "trial " << trial << " generator " << g);
      if (std::fabs(lhs - r[0].rhs) < 1e-9) continue;  // on the cut: rounding decides
      if (!violated) {
        EXPECT_EQ(r[1].sense, 0);
        ++dropped[g];
        continue;
      }
      EXPECT_EQ(r[1].sense, r[0].sense);
      EXPECT_EQ(r[1].rhs, r[0].rhs);
      EXPECT_EQ(r[1].c, r[0].c);
      ++kept[g];
    }
  }
  for (int g = 0; g < 2; ++g) {
    EXPECT_GT(kept[g], 5) << "generator " << g;
    EXPECT_GT(dropped[g], 5) << "generator " << g;
  }
}

}  // namespace
}  // namespace tarvo_test
