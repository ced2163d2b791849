// The Gomory/MIR formula on all-integer rows whose integer terms carry an
// implied variable bound: a term that is 0 when its binary is 0 and at least
// v (possibly fractional) when it is 1. The rounding may then lower the
// term's coefficient; every cut is checked against every integer point of
// the row together with the two rows of each bound.
#include <algorithm>
#include <random>
#include <string>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

// A term linked to binary column z: v z <= x <= u z.
struct Link {
  int col;   // the integer term
  int z;     // its binary
  double v;  // least positive value of the term
};

class GomoryVubTest : public CutTest {
 protected:
  // Loads d (row 0 is the row the cuts come from; rows of the links follow,
  // added here) and fills the link tables of the cut record.
  void reload(DenseMip d, const std::vector<Link> &links, const std::string &types = "") {
    ASSERT_TRUE(fresh_model());
    for (const Link &l : links) {
      std::vector<double> lo(d.n, 0.0), hi(d.n, 0.0);
      lo[l.col] = 1, lo[l.z] = -l.v;
      hi[l.col] = 1, hi[l.z] = -d.ub[l.col];
      d.a.insert(d.a.end(), lo.begin(), lo.end()), d.sense.push_back('G'), d.rhs.push_back(0);
      d.a.insert(d.a.end(), hi.begin(), hi.end()), d.sense.push_back('L'), d.rhs.push_back(0);
      d.m += 2;
    }
    load(d, types);
    link_.assign(d.n, 0), value_.assign(d.n, 0.0), flags_.assign(d.n, 0);
    for (const Link &l : links) link_[l.col] = l.z + 1, value_[l.col] = l.v;
    cg_ = cutgenar{};
    cg_.ivlb_link = cg_.ivub_link = link_.data();
    cg_.ivlb_coef = value_.data(), cg_.col_flags = flags_.data();
  }

  struct result {
    int sense = 0;            // -1 >=, +1 <=, 0 none
    std::vector<double> cut;  // dense over the columns
    double rhs = 0;
  };

  // Runs the formula on row 0 at x (sense: the row's orientation) and maps
  // the cut back to the columns; the caller's row must come back unchanged.
  result run(const std::vector<double> &x, int sense, int single_pass) {
    const int n = b_.lp.n;
    std::vector<int> ind;
    std::vector<double> a;
    for (int j = 0; j < n; ++j)
      if (d_.at(0, j) != 0) ind.push_back(j), a.push_back(d_.at(0, j));
    const int L = static_cast<int>(ind.size());
    std::vector<double> lb(b_.lb, b_.lb + n), xs(x), u(L);
    double rhs = d_.rhs[0];
    result res;
    if (!setup_lval(&b_, lb.data(), b_.ub, xs.data(), u.data(), &rhs, 0, L, ind.data(), a.data(),
                    1, n))
      return res;
    const std::vector<double> a0(a);
    const std::vector<int> ind0(ind);
    std::vector<double> cut(L, 0.0), work(3 * L + 1, 0.0);
    double crhs = 0;
    int cs = 0;
    gen_gomory_cut(&b_, &cg_, L, a.data(), xs.data(), nullptr, rhs, 1e-6, 1e-6, lb.data(), sense,
                   u.data(), cut.data(), &crhs, ind.data(), &cs, work.data(), 3 * L,
                   single_pass, 0);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(ind, ind0);
    if (cs == 0) return res;
    undo_lval(n, b_.lp.m, b_.lb, b_.ub, nullptr, &crhs, L, ind.data(), cut.data(), b_.lp.rowtype,
              model_, 0);
    res.sense = cs, res.rhs = crhs, res.cut.assign(n, 0.0);
    for (int t = 0; t < L; ++t) res.cut[ind[t]] += cut[t];
    return res;
  }

  std::vector<std::string> lost(const result &r) {
    return oracle_lost_points(d_, oracle_keeps_cut(r.cut, r.sense > 0 ? 'L' : 'G', r.rhs, 1e-7));
  }

  cutgenar cg_{};
  std::vector<int> link_;
  std::vector<double> value_;
  std::vector<unsigned char> flags_;
};

// x0 + x1 + x2 + x3 >= 5 with x0 binary, x1 in {0} or [2.5, 4] by x0, x2 in
// [0, 4], x3 in [0, 5], at (1, 2.5, 1.5, 0). The least integer value of x1 is
// 3, not 2.5: x1 and x2 stand alike in the cut x1 + x2 + x3 >= 4, which the
// point (1, 3, 1, 0) meets with equality (a smaller coefficient of x1 loses it).
TEST_F(GomoryVubTest, FractionalLeastValueOfAnIntegerTerm) {
  DenseMip d = make_dense_mip(4, 0, 4, {{{1, 1, 1, 1}, 'G', 5}});
  d.ub[0] = 1, d.ub[3] = 5;
  reload(d, {{1, 0, 2.5}});
  if (testing::Test::HasFatalFailure()) return;
  // The first mode's cut as it is: not violated at the point, so the full
  // run files nothing.
  const result r = run({1, 2.5, 1.5, 0}, -1, 1);
  ASSERT_EQ(r.sense, -1);
  EXPECT_EQ(r.cut, (std::vector<double>{0, 1, 1, 1}));
  EXPECT_EQ(r.rhs, 4);
  const auto l = lost(r);
  EXPECT_TRUE(l.empty()) << "loses " << l.size() << ", first " << l[0];
  EXPECT_EQ(run({1, 2.5, 1.5, 0}, -1, 0).sense, 0);
}

// Random all-integer rows with one or two linked terms (least values
// fractional and integer, ranges of several units, points above half the
// range, every fourth row with unit coefficients): no cut loses an integer
// point of the row and its links. A lowered coefficient loses a point only
// when the cut is tight there, so the table is long; it runs in well under
// a second.
TEST_F(GomoryVubTest, RandomLinkedRowsKeepEveryIntegerPoint) {
  std::mt19937 rng(1812);
  std::uniform_int_distribution<int> coin(0, 1), coef(1, 3), nterms(3, 5), width(2, 5);
  const double least[] = {1.5, 2.0, 2.5, 3.0, 1.25, 3.6};
  const double fracs[] = {0.0, 0.5, 0.25};
  int cuts = 0, violated = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    const int n = nterms(rng) + 1;  // column 0 is the binary of the links
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 0.0), 'G', 0}});
    std::vector<Link> links;
    for (int j = 1; j < n; ++j) {
      d.ub[j] = width(rng);
      double c = coef(rng) + fracs[trial % 3] * coin(rng);
      if (coin(rng) && coin(rng)) c = -c;
      d.at(0, j) = trial % 4 == 3 ? 1.0 : c;
      if (j <= 2 && (j == 1 || coin(rng))) {
        const double v = least[std::uniform_int_distribution<int>(0, 5)(rng)];
        if (v <= d.ub[j]) links.push_back({j, 0, v});
      }
    }
    if (coin(rng)) d.at(0, 0) = coef(rng) * (coin(rng) ? 1 : -1);
    const char sense = coin(rng) ? 'G' : 'L';
    d.sense[0] = sense;
    // A point of the box, the linked terms at or above their least values
    // (often on them) as far as their binary is up, then a right-hand side
    // through the point or just past it.
    std::vector<double> x(n);
    x[0] = coin(rng) ? 1.0 : std::uniform_real_distribution<double>(0.3, 1)(rng);
    for (int j = 1; j < n; ++j) x[j] = std::uniform_real_distribution<double>(0, d.ub[j])(rng);
    for (const Link &l : links)
      x[l.col] =
          x[0] * (coin(rng) ? l.v : std::uniform_real_distribution<double>(l.v, d.ub[l.col])(rng));
    double act = 0;
    for (int j = 0; j < n; ++j) act += d.at(0, j) * x[j];
    const double past = std::uniform_real_distribution<double>(0, 0.5)(rng);
    d.rhs[0] = act + (coin(rng) ? 0.0 : sense == 'G' ? past : -past);
    reload(d, links);
    if (testing::Test::HasFatalFailure()) return;
    for (int single : {1, 0}) {
      const result r = run(x, sense == 'G' ? -1 : 1, single);
      if (!r.sense) continue;
      ++cuts;
      double cx = 0;
      for (int j = 0; j < n; ++j) cx += r.cut[j] * x[j];
      if (r.sense > 0 ? cx > r.rhs + 1e-7 : cx < r.rhs - 1e-7) ++violated;
      const auto l = lost(r);
      EXPECT_TRUE(l.empty()) << "trial " << trial << " single " << single << ": loses "
                             << l.size() << ", first " << l[0];
    }
  }
  EXPECT_GT(cuts, 100);
  EXPECT_GT(violated, cuts / 2);
}

// The rounding reads each term's column facts (shifted value, integrality,
// bounds, implied variable bound) from a table filled once per row. On
// random linked rows with complemented terms, continuous terms and every
// coefficient rule (caps, scales, mixed rounding), the table gives the same
// readings as the column readers, the same scaled violation, and
// bit-identical coefficients and scale data whether the caller hands the
// table over or the coefficient pass reads it itself.
TEST_F(GomoryVubTest, TermFactsReadOnceGiveTheColumnReadings) {
  std::mt19937 rng(2207);
  std::uniform_int_distribution<int> coin(0, 1), coef(1, 3), nterms(3, 6), width(1, 5);
  const double least[] = {1.5, 2.0, 2.5, 3.0};
  int compared = 0, linked_used = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = nterms(rng) + 1;
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 0.0), 'G', 0}});
    std::vector<Link> links;
    for (int j = 1; j < n; ++j) {
      d.ub[j] = width(rng);
      d.at(0, j) = (coef(rng) + 0.25 * coin(rng)) * (coin(rng) && coin(rng) ? -1 : 1);
      const double v = least[trial % 4] > d.ub[j] ? 1.5 : least[trial % 4];
      if (j <= 2 && d.ub[j] >= 2 && coin(rng)) links.push_back({j, 0, v});
    }
    std::string types(n, 'I');
    if (trial % 3 == 0) types[n - 1] = 'C';  // a continuous term
    d.at(0, 0) = coef(rng);
    d.rhs[0] = 2.5;
    reload(d, links, types);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind;
    std::vector<double> a;
    for (int j = 0; j < n; ++j)
      if (d_.at(0, j) != 0) ind.push_back(j), a.push_back(d_.at(0, j));
    const int L = static_cast<int>(ind.size());
    std::vector<double> x(n), lb(b_.lb, b_.lb + n), u(L);
    x[0] = std::uniform_real_distribution<double>(0.2, 1)(rng);
    for (int j = 1; j < n; ++j) x[j] = std::uniform_real_distribution<double>(0, d.ub[j])(rng);
    for (const Link &l : links) x[l.col] = coin(rng) ? 0.0 : l.v;
    double rhs = d_.rhs[0];
    ASSERT_TRUE(setup_lval(&b_, lb.data(), b_.ub, x.data(), u.data(), &rhs, 0, L, ind.data(),
                           a.data(), 1, n));
    mir_row plain{L, ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr, &b_, &cg_, n,
                  1e-6, 10.0, trial % 2};
    // Complement some terms the way the formula does (index ~c, coefficient negated).
    for (int t = 0; t < L; ++t)
      if (t % 3 == trial % 3) ind[t] = ~ind[t], a[t] = -a[t];
    std::vector<mir_term> facts(L);
    mir_fill_terms(plain, facts.data());
    mir_row cached = plain;
    cached.term = facts.data();
    for (int t = 0; t < L; ++t) {
      EXPECT_EQ(mir_value(cached, t), mir_value(plain, t)) << "trial " << trial << " term " << t;
      EXPECT_EQ(mir_intlike(cached, t), mir_intlike(plain, t)) << "trial " << trial;
    }
    // The bound and link facts against the column readers, with the current
    // bounds read from the row's lower bounds and the model, then from the
    // cut record's bound arrays.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<double> clb(lb), cub(b_.ub, b_.ub + n);
      if (pass == 1) {
        for (int j = 1; j < n; ++j)
          if (j % 2)
            cub[j] = std::max(clb[j], cub[j] - 1);
          else
            clb[j] = std::min(clb[j] + 1, cub[j]);
        cg_.col_lb = clb.data(), cg_.col_ub = cub.data();
      }
      std::vector<mir_term> f(L);
      mir_fill_terms(plain, f.data());
      for (int t = 0; t < L; ++t) {
        const int c = ind[t] < 0 ? ~ind[t] : ind[t];
        EXPECT_EQ(f[t].lb, pass ? clb[c] : lb[c]) << "trial " << trial << " term " << t;
        EXPECT_EQ(f[t].ub, pass ? cub[c] : b_.ub[c]) << "trial " << trial << " term " << t;
        EXPECT_EQ(f[t].has_vub, mir_has_vub(plain, c)) << "trial " << trial << " term " << t;
        EXPECT_EQ(f[t].vub, mir_vub_value(plain, c)) << "trial " << trial << " term " << t;
      }
      cg_.col_lb = cg_.col_ub = nullptr;
    }
    // The scaled violation over the facts and over the columns.
    for (int sense : {-1, 1}) {
      std::vector<double> c(L);
      for (int t = 0; t < L; ++t) c[t] = t % 4 == 3 ? 0.0 : a[t] * (t % 2 ? 1.5 : -0.5);
      EXPECT_EQ(zqcoff_lval(cached, sense, c.data(), 1.25),
                zqcoff_lval(plain, sense, c.data(), 1.25))
          << "trial " << trial;
    }
    for (double delta : {1.0, 0.75, 2.0, 3.5}) {
      for (int ucont : {0, 1, 2}) {
        for (double cap : {1e30, 2.0, 0.5}) {
          std::vector<double> c1(L, 1.0), c2(L, 1.0);
          mir_scales s1{}, s2{};
          const int first = coin(rng);
          cal_coef_cut(plain, delta, cap, 0.4, first, ucont, c1.data(), &s1, true);
          cal_coef_cut(cached, delta, cap, 0.4, first, ucont, c2.data(), &s2, true);
          EXPECT_EQ(c1, c2) << "trial " << trial << " delta " << delta << " cap " << cap;
          EXPECT_EQ(s1.raise, s2.raise);
          EXPECT_EQ(s1.lower, s2.lower);
          EXPECT_EQ(s1.ratio_max, s2.ratio_max);
          EXPECT_EQ(s1.ratio_min, s2.ratio_min);
          ++compared;
        }
      }
    }
    for (int t = 0; t < L; ++t) linked_used += ind[t] >= 0 && facts[t].has_vub;
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(linked_used, 20);  // the implied-bound branches of the rules ran
}

}  // namespace
}  // namespace tarvo_test
