// One-binary-row implication cuts on rows that show each way a row ties its
// other terms to binaries: binaries that force the row, a pair of terms that
// must make up for the binary together, unbounded terms; and random rows,
// every filed cut checked against the integer points of the row's box
// (unbounded columns enumerated over a truncated box, whose points the cut
// must keep as well).
#include <cstdio>
#include <cstdlib>
#include <random>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class OneBinTest : public CutTest {
 protected:
  // Runs the family on row 0 of the loaded model at x with the pair buffer.
  int run(int sense, const std::vector<double> &x) {
    const int n = d_.n;
    std::vector<int> idx(n);
    std::vector<double> a(n), coef(n);
    for (int j = 0; j < n; ++j) idx[j] = j, a[j] = d_.at(0, j);
    marks_.assign(n, 0);
    ctx_.col_pass = marks_.data();
    pairs_.assign(4 * n + 4, sortar{0, 0});
    list_.assign(n, 0);
    count_ = 0;  // the pass counter starts afresh with every row
    return check_onebin_row(&ctx_, n, idx.data(), a.data(), coef.data(), sense, d_.rhs[0], 1e-6,
                            b_.lb, b_.ub, x.data(), &count_, 100, list_.data(), n, pairs_.data(),
                            static_cast<int>(pairs_.size()));
  }
  // Every pooled cut keeps every integer point of box (the row over finite bounds).
  void expect_cuts_keep(const DenseMip &box) {
    for (const pooled_cut &p : pooled_cuts()) {
      const auto lost = oracle_lost_points(box, oracle_keeps_cut(p.coef, p.sense, p.rhs, 1e-7));
      EXPECT_TRUE(lost.empty()) << "a cut loses " << lost.size() << " points, first "
                                << (lost.empty() ? "" : lost[0]);
    }
  }
  std::vector<unsigned char> marks_;
  std::vector<sortar> pairs_;
  std::vector<int> list_;
  int count_ = 0;
};

struct OneBinCase {
  const char *what;
  std::vector<double> row;
  char sense;
  double rhs;
  std::vector<double> ub;  // lower bounds 0; 1e30 for an unbounded column
  std::vector<double> x;
  int result;
  std::vector<std::vector<double>> cuts;  // dense coefficients, rhs last
};

TEST_F(OneBinTest, RowsTieTheirTermsToBinaries) {
  const OneBinCase cases[] = {
      // 5 z1 + 5 z2 + y <= 5: either binary on leaves y at 0.
      {"two forcing binaries", {5, 5, 1}, 'L', 5, {1, 1, 10}, {0.3, 0.3, 5}, 1,
       {{10, 10, 1, 10}}},
      // -5 z1 + 5 z2 + y <= 0: z1 forces at 0, z2 at 1.
      {"forcing at either value", {-5, 5, 1}, 'L', 0, {1, 1, 10}, {0.7, 0.3, 5}, 1,
       {{-10, 10, 1, 0}}},
      // The same rows read as >=.
      {"forcing read as >=", {-5, -5, -1}, 'G', -5, {1, 1, 10}, {0.3, 0.3, 5}, 1,
       {{10, 10, 1, 10}}},
      // 5 z - y1 - y2 - y3 <= 0, y in [0, 2]: z = 1 needs y1 + y2 >= 3
      // (y3 <= 2), violated at y1 = y2 = 0.5, z = 0.5.
      {"aggregated negative terms", {5, -1, -1, -1}, 'L', 0, {1, 2, 2, 2}, {0.5, 0.5, 0.5, 2}, 1,
       {{3, -1, -1, 0, 0}}},
      // 5 z - y1 + 2 w <= 1, y1 unbounded: z = 1 needs y1 >= 4.
      {"one unbounded term", {5, -1, 2}, 'L', 1, {1, 1e30, 1}, {0.5, 1.5, 0}, 1, {{4, -1, 0, 0}}},
      // 5 z - y1 - y2 + 2 w <= 1, y unbounded: z = 1 needs y1 + y2 >= 4.
      {"unbounded terms", {5, -1, -1, 2}, 'L', 1, {1, 1e30, 1e30, 1}, {0.5, 0.75, 0.75, 0}, 1,
       {{4, -1, -1, 0, 0}}},
      // A column of the aggregate at -infinity: nothing.
      {"free column", {5, -1, 2}, 'L', 1, {1, 1e30, 1}, {0.5, 1.5, 0}, 0, {}},
      // The binary at 1e-7 is taken as integral.
      {"integral binary", {5, -1, -1, -1}, 'L', 0, {1, 2, 2, 2}, {1e-7, 0.5, 0.5, 2}, 0, {}},
  };
  for (const OneBinCase &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const int n = static_cast<int>(c.row.size());
    DenseMip d = make_dense_mip(n, 0, 1, {{c.row, c.sense, c.rhs}});
    d.ub = c.ub;
    if (std::string(c.what) == "free column") d.lb[1] = -1e30;
    load(d);
    EXPECT_EQ(run(c.sense == 'G' ? -1 : 1, c.x), c.result);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), c.cuts.size());
    for (size_t t = 0; t < cuts.size(); ++t) {
      std::vector<double> dense(cuts[t].coef);
      double rhs = cuts[t].rhs;
      if (cuts[t].sense == 'G') {
        for (double &v : dense) v = -v;
        rhs = -rhs;
      }
      dense.push_back(rhs);
      EXPECT_EQ(dense, c.cuts[t]);
      EXPECT_EQ(cuts[t].cls, 14);
    }
    DenseMip box = d;
    for (int j = 0; j < n; ++j) box.ub[j] = std::fmin(box.ub[j], 12), box.lb[j] = std::fmax(box.lb[j], -12);
    expect_cuts_keep(box);
  }
}

// A forcing row's marks keep a second pass over it from filing the same cut.
TEST_F(OneBinTest, MarkedColumnsAreNotTiedAgain) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{5, 5, 1}, 'L', 5}});
  d.ub[2] = 10;
  load(d);
  std::vector<unsigned char> keep;
  EXPECT_EQ(run(1, {0.3, 0.3, 5}), 1);
  keep = marks_;
  std::vector<int> idx{0, 1, 2};
  std::vector<double> a{5, 5, 1}, coef(3), x{0.3, 0.3, 5};
  ctx_.col_pass = keep.data();
  EXPECT_EQ(check_onebin_row(&ctx_, 3, idx.data(), a.data(), coef.data(), 1, 5, 1e-6, b_.lb, b_.ub,
                             x.data(), &count_, 100),
            0);
  EXPECT_EQ(cp_num_cuts(model_), 1);
}

// Random rows over binaries and general integers (some of them unbounded):
// forcing rows, one binary against negative terms, any row; at points of the row's relaxation: no filed cut loses a point.
TEST_F(OneBinTest, RandomRowsKeepEveryIntegerPoint) {
  // Longer hunts outside the suite: TARVO_ONEBIN_HUNT_SEED, TARVO_ONEBIN_HUNT_ROWS.
  const char *seed = std::getenv("TARVO_ONEBIN_HUNT_SEED"), *rows = std::getenv("TARVO_ONEBIN_HUNT_ROWS");
  const int ntrials = rows && *rows ? std::atoi(rows) : 1500;
  std::mt19937 rng(seed && *seed ? static_cast<unsigned>(std::atoi(seed)) : 11u);
  std::uniform_int_distribution<int> coef(-7, 7), ubd(1, 4), coin(0, 3);
  std::uniform_real_distribution<double> u(0, 1);
  int filed = 0;
  for (int trial = 0; trial < ntrials; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const int n = 5, kind = trial % 3;
    const int nbin = kind == 1 ? 1 : 2 + trial % 2;
    std::vector<double> row(n), ub(n);
    for (int j = 0; j < n; ++j) {
      row[j] = coef(rng);
      if (row[j] == 0) row[j] = j < nbin ? 4 : -1;
      ub[j] = j < nbin ? 1 : (coin(rng) == 0 ? 1e30 : ubd(rng));
    }
    double rhs = coef(rng);
    if (kind == 0) {
      // Forcing rows: the binaries' coefficients meet the slack exactly.
      double m = 0;
      for (int j = nbin; j < n; ++j) ub[j] = ubd(rng), m += row[j] < 0 ? row[j] * ub[j] : 0;
      for (int j = 0; j < nbin; ++j) row[j] = (j % 2 ? -1 : 1) * std::fabs(row[0]);
      for (int j = 0; j < nbin; ++j) m += row[j] < 0 ? row[j] : 0;
      rhs = m + std::fabs(row[0]);
    } else if (kind == 1) {
      // One binary with a large coefficient against negative terms.
      row[0] = 4 + std::abs(coef(rng));
      for (int j = 1; j < n; ++j) row[j] = -std::fabs(row[j]);
      rhs = std::abs(coef(rng)) % 3;
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = coef(rng);
    DenseMip d = make_dense_mip(n, 0, 1, {{row, trial % 7 == 3 ? 'G' : 'L', rhs}}, cost);
    d.ub = ub;
    load(d);
    DenseMip box = d;
    for (int j = 0; j < n; ++j) box.ub[j] = std::fmin(box.ub[j], 10);
    if (oracle_points(box).empty()) continue;
    // A vertex of the row's relaxation, or a random point of it (every
    // other trial, and when the relaxation is unbounded).
    std::vector<double> x(n);
    const int st = trial % 2 ? solve_relaxation() : 0;
    if (st == 1 || st == 2) {
      x.assign(b_.relax.x, b_.relax.x + n);
    } else {
      bool inside = false;
      for (int tries = 0; tries < 50 && !inside; ++tries) {
        double act = 0;
        for (int j = 0; j < n; ++j) x[j] = u(rng) * std::fmin(ub[j], 6), act += row[j] * x[j];
        inside = d.sense[0] == 'G' ? act >= rhs : act <= rhs;
      }
      if (!inside) continue;
    }
    const int got = run(d.sense[0] == 'G' ? -1 : 1, x);
    filed += got > 0;
    expect_cuts_keep(box);
  }
  if (!seed && !rows) {
    EXPECT_GT(filed, 15);  // the families fire (25 with this seed)
  }
  std::printf("one-binary rows: %d trials, %d with cuts\n", ntrials, filed);
}

}  // namespace
}  // namespace tarvo_test
