// Implied-bound set cuts of rows whose negative terms hang on one GUB: the
// two-term cut of a negative term, its lift over a semi-continuous positive
// term, the flow cut of a positive term, the row-flag gate of the
// per-row entry, and random rows (shared literals among them) whose every
// cut is checked against every integer point.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

constexpr int kGubFlag = 0x10000;

// Columns: 0 j (positive, switched by z, column 1), then per negative term
// k a column x_k (switched by y_k) and its binary; the GUB holds the y_k.
struct set_model {
  DenseMip d;
  std::string types;
  std::vector<int> links;   // per column its switching binary, -1 none
  std::vector<int> gub;     // the GUB's binaries
};

set_model make_model(double aj, double uj, const std::vector<double> &caps,
                     const std::vector<int> &share, double b) {
  const int K = static_cast<int>(caps.size()), n = 2 + 2 * K;
  set_model M;
  M.types = "CB";
  M.links.assign(n, -1);
  M.links[0] = 1;
  std::vector<DenseRow> rows;
  std::vector<double> main(n, 0);
  main[0] = aj;
  for (int k = 0; k < K; ++k) {
    const int x = 2 + 2 * k, y = share[k] >= 0 ? 3 + 2 * share[k] : x + 1;
    main[x] = -1;
    M.links[x] = y;
    M.types += "CB";
    std::vector<double> vub(n, 0);
    vub[x] = 1, vub[y] = -caps[k];
    rows.push_back({vub, 'L', 0});
    if (share[k] < 0) M.gub.push_back(x + 1);
  }
  rows.insert(rows.begin(), {main, 'L', b});
  std::vector<double> vz(n, 0), g(n, 0);
  vz[0] = 1, vz[1] = -uj;
  rows.push_back({vz, 'L', 0});
  for (int y : M.gub) g[y] = 1;
  rows.push_back({g, 'L', 1});
  M.d = make_dense_mip(n, 0, 1, rows);
  M.d.ub[0] = uj;
  for (int k = 0; k < K; ++k) M.d.ub[2 + 2 * k] = caps[k];
  return M;
}

class SetCutTest : public CutTest {
 protected:
  void TearDown() override {
    b_.n_gub = 0;
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void build(const set_model &M) {
    M_ = M;
    load(M.d, M.types);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    marks_.assign(M.d.n, 0);
    ctx_.col_pass = marks_.data();
    for (int j = 0; j < M.d.n; ++j) cg_.ivub_link[j] = M.links[j] >= 0 ? M.links[j] + 1 : 0;
    const int gub_row = M.d.m - 1;
    for (int y : M.gub) b_.colrow_work[y] = gub_row + 1;
    b_.n_gub = 1;
  }
  // Row 0 as the normalised row (every column starts at 0).
  int run(const std::vector<double> &x, double g = 1e-3) {
    std::vector<int> col;
    std::vector<double> a;
    for (int j = 0; j < d_.n; ++j)
      if (d_.at(0, j) != 0) col.push_back(j), a.push_back(d_.at(0, j));
    return implied_bound_set_cuts(&ctx_, &cg_, &stats_, 100, &filed_, static_cast<int>(col.size()),
                                  col.data(), a.data(), d_.rhs[0], g, 0.01, x.data(), false);
  }
  void expect_valid() {
    MixedOracle oracle(env_, d_, M_.types);
    for (const auto &c : pooled_cuts())
      EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0);
  }
  set_model M_;
  cutgenar cg_{};
  bound_list bl_{};
  cut_stats stats_{};
  std::vector<unsigned char> marks_;
  int filed_ = 0;
};

TEST_F(SetCutTest, NegativeTermMustCarryTheRowAloneOnceItsLiteralIsOn) {
  // j - x1 - x2 <= -2 (columns 0, 2, 4; y1, y2 = columns 3, 5 in one GUB):
  // with y1 on x2 is 0, so x1 >= 2 y1, violated by 0.7 at x1 = 0.5, y1 = 0.6.
  build(make_model(1, 10, {5, 5}, {-1, -1}, -2));
  EXPECT_EQ(run({0, 0, 0.5, 0.6, 1.5, 0.4}), 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].sense, 'G');
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{0, 0, 1, -2, 0, 0}));
  EXPECT_EQ(cuts[0].rhs, 0.0);
  EXPECT_EQ(stats_.flow_cuts, 1u);
  expect_valid();
}

TEST_F(SetCutTest, SemiContinuousPositiveTermLiftsTheTwoTermCut) {
  // As above with j >= 3 z (a semi-continuous link): with y1 and z on, x1 >=
  // 2 + 3, so -x1 + 5 y1 + 3 z <= 3, violated by 0.2 at x1 = 2.5, y1 = 0.6,
  // z = 0.9 (the two-term cut x1 >= 2 y1 is not).
  set_model M = make_model(1, 10, {8, 8}, {-1, -1}, -2);
  std::vector<double> lo(M.d.n, 0);
  lo[0] = 1, lo[1] = -3;
  M.d.a.insert(M.d.a.end(), lo.begin(), lo.end());
  M.d.sense.push_back('G'), M.d.rhs.push_back(0), ++M.d.m;
  build(M);
  lpdata_delete_SClist(&b_.sclist);
  b_.sclist.entries = static_cast<SClink *>(std::calloc(1, sizeof(SClink)));
  b_.sclist.colpos = static_cast<int *>(std::calloc(M.d.n, sizeof(int)));
  b_.sclist.entries[0] = SClink{1, 0, M.d.m - 1, -1, 3.0};
  b_.sclist.colpos[0] = b_.sclist.colpos[1] = 1;
  b_.sclist.count = b_.sclist.capacity = 1;
  EXPECT_EQ(run({2.7, 0.9, 2.5, 0.6, 2.2, 0.4}, 0.1), 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].sense, 'L');
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{0, 3, -1, 5, 0, 0}));
  EXPECT_EQ(cuts[0].rhs, 3.0);
  expect_valid();
}

TEST_F(SetCutTest, PositiveTermGetsTheFlowCutOfTheHelpers) {
  // j - x1 - x2 <= 1, j <= 10 z, x_k <= 3 y_k: with a helper on the row
  // leaves j at most 4, so j - 4 z + 6 y1 + 6 y2 <= 6, violated by 1.4.
  build(make_model(1, 10, {3, 3}, {-1, -1}, 1));
  EXPECT_EQ(run({4, 0.5, 1, 0.5, 1, 0.4}), 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, -4, 0, 6, 0, 6}));
  EXPECT_EQ(cuts[0].rhs, 6.0);
  EXPECT_EQ(marks_[0] & CUT_MARK_DISAGG, CUT_MARK_DISAGG);
  expect_valid();
}

TEST_F(SetCutTest, PerRowEntryNeedsTheGubCoverRowFlag) {
  for (bool flagged : {false, true}) {
    SCOPED_TRACE(flagged);
    TearDown();
    SetUp();
    build(make_model(1, 10, {5, 5}, {-1, -1}, -2));
    if (flagged) b_.lp.rowflags[0] |= kGubFlag;
    const std::vector<int> idx{0, 2, 4};
    const std::vector<double> val{1, -1, -1}, x{0, 0, 0.5, 0.6, 1.5, 0.4};
    std::vector<int> iw(64);
    std::vector<double> dw(64);
    int flag = 0;
    gen_im_bound_cuts_row(&ctx_, &cg_, &stats_, 100, &filed_, 3, idx.data(), val.data(), -2, 1e-3,
                          0.01, x.data(), 1, iw.data(), 64, dw.data(), 64, 0, 4, 0, false, &flag);
    const auto cuts = pooled_cuts();
    const bool two_term = !cuts.empty() && cuts[0].sense == 'G';
    EXPECT_EQ(two_term, flagged);
  }
}

TEST_F(SetCutTest, RandomRowsKeepEveryIntegerPoint) {
  // Two or three negative terms, the last sometimes on the first one's
  // binary (its capacity then adds to that literal's), random capacities
  // and right-hand sides; every cut must hold at every integer point.
  std::mt19937 rng(81);
  std::uniform_real_distribution<double> u01(0, 1);
  int filed = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const int K = 2 + static_cast<int>(rng() % 2);
    std::vector<double> caps(K);
    std::vector<int> share(K, -1);
    for (double &c : caps) c = 1 + static_cast<double>(rng() % 5);
    if (K == 3 && rng() % 2) share[2] = 0;
    const double b = static_cast<double>(rng() % 6) - 3;
    const double aj = 1 + static_cast<double>(rng() % 2);
    build(make_model(aj, 2 + static_cast<double>(rng() % 9), caps, share, b));
    std::vector<double> x(d_.n);
    for (int j = 0; j < d_.n; ++j) x[j] = u01(rng) * d_.ub[j];
    run(x);
    filed += static_cast<int>(pooled_cuts().size());
    expect_valid();
  }
  EXPECT_GT(filed, 10);
}

}  // namespace
}  // namespace tarvo_test
