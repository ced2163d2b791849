// The later modes of the Gomory formula are passed over when their
// prepared row is certain to give no cut (gomory_later_mode_barren). Such a
// verdict must agree with the mode's full run: no cut, and the same state
// left for the modes after it (the right-hand side, the fractional-row
// flag, the third mode's enable flag, the measures and the cut flags), with
// the row as it came. The rows mix integer and continuous terms at random
// points, with right-hand sides from well below zero to above it and work
// arrays with and without room for the repair, so that both verdicts come
// up often.
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cut_gomory_impl.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class GomoryModesTest : public CutTest {
 protected:
  // A row over n columns of the given types and bounds (lower bounds 0:
  // the normal form is the row itself) with the facts at hand.
  void make_row(const std::string &types, const std::vector<double> &ub) {
    const int n = static_cast<int>(types.size());
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'G', 0.5}});
    for (int j = 0; j < n; ++j) d.ub[j] = ub[j];
    ASSERT_TRUE(fresh_model());
    load(d, types);
  }
};

TEST_F(GomoryModesTest, PassedOverModesMatchTheirFullRun) {
  std::mt19937 rng(4471);
  std::uniform_int_distribution<int> coin(0, 1), nterms(2, 8), pick(0, 9), bound(0, 3), wl(0, 2);
  const double palette[] = {1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 3.7, -3.7, 1e-3, -7.25};
  const double bounds[] = {1.0, 2.0, 5.0, 10.0};
  int barren = 0, full = 0, kept_walk = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = nterms(rng);
    std::string types(n, 'C');
    std::vector<double> ub(n);
    types[0] = 'I';
    for (int j = 0; j < n; ++j) {
      if (j > 0 && coin(rng) && coin(rng)) types[j] = 'I';
      ub[j] = bounds[bound(rng)];
    }
    make_row(types, ub);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind(n);
    std::vector<double> a(n), x(n), lb(n, 0.0), u(ub);
    for (int j = 0; j < n; ++j) {
      ind[j] = j;
      a[j] = palette[pick(rng)];
      const int at = pick(rng);
      x[j] = at == 0 ? 0.0 : at == 1 ? u[j] : std::uniform_real_distribution<double>(0, u[j])(rng);
    }
    double rhs = trial % 5 == 0 ? std::uniform_real_distribution<double>(-1e-3, 1e-3)(rng)
                                : std::uniform_real_distribution<double>(-12, 6)(rng);
    const int work_len = n * (wl(rng) == 0 ? 0 : 3);
    std::vector<double> cut(n), work(3 * n + 1);
    std::vector<int> later(n);
    std::vector<unsigned char> kind(n);
    std::vector<mir_term> facts(n);
    mir_row r{n,   ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr,
              &b_, nullptr,    n,        1e-6,     0.0,      0};
    mir_fill_terms(r, facts.data());
    r.term = facts.data();
    gomory_state g;
    g.r = r;
    g.cut = cut.data(), g.work = work_len ? work.data() : nullptr, g.work_len = work_len;
    g.minviol = 1e-6;
    g.later_terms = later.data(), g.later_kind = kind.data();
    const std::vector<int> ind0 = ind;
    const std::vector<double> a0 = a;
    if (trial % 3 == 1) {
      // A right-hand side that the second mode's complements bring close
      // to zero, where the repair may step in: the first mode's term list
      // (which the right-hand side does not change) says which terms the
      // second mode complements.
      gomory_state p = g;
      gomory_run_mode_full(p, 1, 0.0);
      double shift = 0;
      for (int i = 0; i < p.nlater; ++i) {
        const int j = later[i];
        const double m = a[j], y = facts[j].y;
        const bool flip = kind[i] == 3 || kind[i] == 1 ||
                          (kind[i] == 2 && ((2 * y > u[j] && m < 0) || (2 * y < u[j] && m > 0)));
        if (flip) shift += u[j] * m;
      }
      rhs = shift + std::uniform_real_distribution<double>(-2e-4, 2e-4)(rng);
    }
    if (gomory_run_mode_full(g, 1, rhs) || !g.has_cont) continue;
    gomory_state pre2 = g;
    bool have_pre2 = false;
    for (int mode = 2; mode <= 3; ++mode) {
      if (!g.enabled[mode]) continue;
      const std::string where = "trial " + std::to_string(trial) + " mode " + std::to_string(mode);
      ASSERT_EQ(ind, ind0) << where;
      ASSERT_EQ(a, a0) << where;
      if (mode == 2) pre2 = g, have_pre2 = true;
      if (mode == 3 && have_pre2) {
        // The third mode's verdict from the walk the second mode's verdict
        // took along is the one of its own walk, with the same state.
        gomory_state k = pre2;
        if (!gomory_later_mode_barren(k, 2, rhs)) gomory_run_mode_full(k, 2, rhs);
        EXPECT_TRUE(k.later3_known) << where;
        gomory_state f = g;
        f.later3_known = false;
        const bool kept = gomory_later_mode_barren(k, 3, rhs);
        EXPECT_EQ(kept, gomory_later_mode_barren(f, 3, rhs)) << where;
        if (kept) {
          ++kept_walk;
          EXPECT_EQ(k.b, f.b) << where;
          EXPECT_EQ(k.r.fracflag, f.r.fracflag) << where;
          EXPECT_EQ(k.enabled[3], f.enabled[3]) << where;
        }
        EXPECT_EQ(ind, ind0) << where;
        EXPECT_EQ(a, a0) << where;
      }
      gomory_state s = g;
      const bool passed_over = gomory_later_mode_barren(s, mode, rhs);
      // The verdict leaves the row alone.
      EXPECT_EQ(ind, ind0) << where;
      EXPECT_EQ(a, a0) << where;
      const bool found = gomory_run_mode_full(g, mode, rhs);
      if (!passed_over) {
        ++full;
        if (found) break;
        continue;
      }
      ++barren;
      EXPECT_FALSE(found) << where;
      if (found) break;
      EXPECT_EQ(s.b, g.b) << where;
      EXPECT_EQ(s.r.fracflag, g.r.fracflag) << where;
      EXPECT_EQ(s.enabled[3], g.enabled[3]) << where;
      EXPECT_EQ(s.has_cont, g.has_cont) << where;
      EXPECT_EQ(s.amax, g.amax) << where;
      EXPECT_EQ(s.amin, g.amin) << where;
      EXPECT_EQ(s.negroom, g.negroom) << where;
      EXPECT_EQ(s.prep_room, g.prep_room) << where;
      EXPECT_EQ(s.prep_room_ok, g.prep_room_ok) << where;
      EXPECT_EQ(s.off_list, g.off_list) << where;
      EXPECT_EQ(s.cut_sense, g.cut_sense) << where;
      EXPECT_EQ(s.viol_known, g.viol_known) << where;
      EXPECT_EQ(s.reducible, g.reducible) << where;
      EXPECT_EQ(s.r.marked, g.r.marked) << where;
      EXPECT_EQ(ind, ind0) << where;
      EXPECT_EQ(a, a0) << where;
    }
  }
  // Both verdicts come up.
  EXPECT_GT(barren, 50);
  EXPECT_GT(full, 50);
  EXPECT_GT(kept_walk, 10);
}

}  // namespace
}  // namespace tarvo_test
