// Variable-upper-bound links of the root set-up, the GUB-cover thresholds
// they give, and the GUB-cover tightening of the root pass: the link codes and
// their order, ratio links, dominant knapsack columns, cover thresholds, and
// random linked models checked against enumeration.
#include <gtest/gtest.h>

#include <random>

#include "mip/bnb/bnb_ivb.h"
#include "mip/pool/cgraph.h"
#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class VubLinks : public TightTest {
 protected:
  // Locks, a root point and the GUB numbering the driver's set-up provides.
  void prepare(const std::vector<double> &x = {}) {
    bnbdata &b = *bnb_;
    const int n = d_.n;
    classify_columns();
    lpdata &lp = b.lp;
    lp.col_pair_lo = static_cast<int *>(std::calloc(2 * n + 1, sizeof(int)));
    lp.col_pair_up = lp.col_pair_lo + n;
    for (int i = 0; i < d_.m; ++i)
      for (int j = 0; j < n; ++j) {
        const double a = d_.at(i, j);
        if (a == 0.0 || lp.rowtype[i] == LPD_ROW_EQ || lp.rowtype[i] == LPD_ROW_FREE) continue;
        ++(lp.rowtype[i] * a > 0 ? lp.col_pair_up : lp.col_pair_lo)[j];
      }
    x_ = x.empty() ? std::vector<double>(n, 0.0) : x;
    b.relax.x = x_.data();
    colrow_.assign(n + d_.m, 0);
    b.colrow_work = colrow_.data(), b.row_work = colrow_.data() + n;
  }
  void TearDown() override {
    if (bnb_) {
      bnb_->relax.x = nullptr, bnb_->colrow_work = bnb_->row_work = nullptr;
      lpdata_delete_SClist(&bnb_->sclist);  // the search frees it at unload
    }
    TightTest::TearDown();
  }
  // Binaries j of the set row g (at most one on).
  void gub(int g, const std::vector<int> &members) {
    for (int j : members) colrow_[j] = g + 1;
    bnb_->n_gub = std::max(bnb_->n_gub, 1);
  }
  int cls(int i) { return static_cast<unsigned char>(bnb_->lp.rowclass[i]); }
  std::vector<double> x_;
  std::vector<int> colrow_;
};

TEST_F(VubLinks, TwoLinkRowsKeepTheBinaryCloserToZeroFirst) {
  // x0 in [0, 10] continuous; x0 <= 5 y1 and x0 <= 3 (1 - z2)
  struct Case {
    double y, z;              // root values of y1 and z2
    int primary, secondary;   // link codes (n = 3: y1 -> 2, z2 complemented -> 3 + 2 + 1)
  };
  for (const Case c : {Case{0.2, 0.5, 2, 6}, Case{0.6, 0.5, 6, 2}, Case{0.5, 0.5, 2, 6}}) {
    SCOPED_TRACE(c.y);
    DenseMip d = make_dense_mip(3, 0, 1, {{{1, -5, 0}, 'L', 0}, {{1, 0, 3}, 'L', 3}});
    d.ub[0] = 10;
    build(d, {0});
    prepare({0.0, c.y, c.z});
    bnbdata &b = *bnb_;
    setup_ivbndup(&b, nullptr);
    ASSERT_NE(b.ivb_col, nullptr);
    EXPECT_EQ(b.ivb_len, 6);  // one column with two links is more than half the linked ones
    EXPECT_EQ(b.ivb_col[0], -c.primary);
    EXPECT_EQ(b.ivb_col2[0], c.secondary);
    EXPECT_EQ(b.ivb_single, 0);
    const int controller = c.primary == 2 ? 1 : 2;
    EXPECT_TRUE(b.lp.colflags[controller] & IVB_COL_CONTROLS);
    TearDown();
    SetUp();
  }
}

TEST_F(VubLinks, RatioLinksAndPureBinaryModels) {
  // x0 <= 2 z1 with z1 a general integer: a ratio link, one array of n codes
  DenseMip d = make_dense_mip(2, 0, 5, {{{1, -2}, 'L', 0}});
  d.ub[0] = 10;
  build(d, {0});
  prepare();
  setup_ivbndup(bnb_.get(), nullptr);
  ASSERT_NE(bnb_->ivb_col, nullptr);
  EXPECT_EQ(bnb_->ivb_len, 2);
  EXPECT_EQ(bnb_->ivb_col[0], 2);
  ASSERT_NE(bnb_->ivb_ratio, nullptr);
  EXPECT_DOUBLE_EQ(bnb_->ivb_ratio[0], 2.0);
  EXPECT_EQ(bnb_->ivb_single, 0);  // a ratio link is not counted as a link of x0
  TearDown();
  SetUp();
  // x0 <= 2 z1, then x0 <= 5 y2 with y2 binary: the binary link replaces the
  // ratio link and is x0's only counted link, so its code stays positive
  {
    DenseMip e = make_dense_mip(3, 0, 5, {{{1, -2, 0}, 'L', 0}, {{1, 0, -5}, 'L', 0}});
    e.ub[0] = 10, e.ub[2] = 1;
    build(e, {0});
    prepare();
    setup_ivbndup(bnb_.get(), nullptr);
    ASSERT_NE(bnb_->ivb_col, nullptr);
    EXPECT_EQ(bnb_->ivb_col[0], 3);
    EXPECT_EQ(bnb_->ivb_ratio, nullptr);
    EXPECT_EQ(bnb_->ivb_single, 1);
  }
  TearDown();
  SetUp();
  // every unfixed column binary: nothing to link
  build(make_dense_mip(3, 0, 1, {{{1, -1, 0}, 'L', 0}, {{1, 1, 1}, 'L', 2}}));
  prepare();
  setup_ivbndup(bnb_.get(), nullptr);
  EXPECT_EQ(bnb_->ivb_col, nullptr);
  EXPECT_EQ(bnb_->cgraph, nullptr);
}

TEST_F(VubLinks, KnapsackEqualityWithOneDominantColumn) {
  struct Case {
    std::vector<double> coef;  // over the binaries a, b, c
    bool dominant;             // a alone fills the row
  };
  for (const Case &c : {Case{{3, 3, 3}, false}, Case{{5, 2, 3}, true}, Case{{5, -2, 3}, true}}) {
    SCOPED_TRACE(c.coef[1]);
    // a continuous column in a row of its own keeps the model mixed
    DenseMip d = make_dense_mip(4, 0, 1, {{{c.coef[0], c.coef[1], c.coef[2], 0}, 'E', c.coef[0]},
                                          {{0, 0, 0, 1}, 'L', 4}});
    d.ub[3] = 10;
    build(d, {3});
    prepare();
    bnbdata &b = *bnb_;
    int prio[4] = {1, 3, 2, 0};
    setup_ivbndup(&b, prio);
    EXPECT_EQ((b.lp.rowflags[0] & IVB_ROW_DOMINANT) != 0, c.dominant);
    if (!c.dominant) {
      EXPECT_EQ(b.cgraph, nullptr);
      EXPECT_EQ(prio[0], 1);
    } else {
      // the graph comes with the flag; with weights of both signs a on says
      // nothing of b and c, so that row adds no edge
      ASSERT_NE(b.cgraph, nullptr);
      const cgraph *g = static_cast<const cgraph *>(b.cgraph);
      const bool edges = c.coef[1] > 0;
      EXPECT_EQ(cgraph_exsist_egde(g, 0, 1), edges);
      EXPECT_EQ(cgraph_exsist_egde(g, 0, 2), edges);
      EXPECT_FALSE(cgraph_exsist_egde(g, 1, 2));
      EXPECT_EQ(prio[0], 3);  // the row's largest priority
      EXPECT_EQ(prio[1], 2);  // the one that held it steps down
      EXPECT_EQ(prio[2], 2);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(VubLinks, GubCoverThresholdsOfLinkedColumns) {
  // x0 + x1 + x2 >= 6 with x_i <= 10 y_i and y3 + y4 + y5 <= 1: the binary
  // that is on must carry the whole row alone
  for (bool integer : {false, true}) {
    SCOPED_TRACE(integer);
    DenseMip d = make_dense_mip(6, 0, 1, {{{1, 0, 0, -10, 0, 0}, 'L', 0},
                                          {{0, 1, 0, 0, -10, 0}, 'L', 0},
                                          {{0, 0, 1, 0, 0, -10}, 'L', 0},
                                          {{1, 1, 1, 0, 0, 0}, 'G', 6},
                                          {{0, 0, 0, 1, 1, 1}, 'L', 1}});
    for (int j = 0; j < 3; ++j) d.ub[j] = 10;
    build(d, integer ? std::vector<int>{} : std::vector<int>{0, 1, 2});
    prepare();
    gub(4, {3, 4, 5});
    bnbdata &b = *bnb_;
    setup_ivbndup(&b, nullptr);
    look_for_gub_cover_rows(&b);
    // the three linked columns of the >= row share one GUB
    EXPECT_NE(b.lp.rowflags[3] & IVB_ROW_SHAREGUB, 0);
    EXPECT_EQ(b.ip.gub_cover_max, 3);
    ASSERT_EQ(b.sclist.count, 3);
    for (int e = 0; e < 3; ++e) {
      const SClink &l = b.sclist.entries[e];
      EXPECT_EQ(l.ycol, l.xcol + 3);
      EXPECT_EQ(l.lrow, -1);
      EXPECT_EQ(l.urow, -1);
      EXPECT_DOUBLE_EQ(l.ratio, 6.0);
      EXPECT_EQ(b.sclist.colpos[l.xcol], e + 1);
      EXPECT_EQ(b.sclist.colpos[l.ycol], e + 1);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(VubLinks, GubCoverCapsTheOtherSide) {
  // x0 + x1 + x2 - w3 >= 0, x_i <= 4 y_i, one y at most: w3 <= 4, not 12
  DenseMip d = make_dense_mip(7, 0, 1, {{{1, 0, 0, 0, -4, 0, 0}, 'L', 0},
                                        {{0, 1, 0, 0, 0, -4, 0}, 'L', 0},
                                        {{0, 0, 1, 0, 0, 0, -4}, 'L', 0},
                                        {{1, 1, 1, -1, 0, 0, 0}, 'G', 0},
                                        {{0, 0, 0, 0, 1, 1, 1}, 'L', 1}});
  for (int j = 0; j < 4; ++j) d.ub[j] = j < 3 ? 4 : 20;
  build(d, {0, 1, 2});
  prepare();
  bnbdata &b = *bnb_;
  std::vector<double> lo(b.lb, b.lb + d.n), up(b.ub, b.ub + d.n), scratch(d.n);
  // without links nothing moves
  EXPECT_EQ(check_gub_cover_rows(&b, lo.data(), up.data(), scratch.data()), 0);
  gub(4, {4, 5, 6});
  setup_ivbndup(&b, nullptr);
  look_for_gub_cover_rows(&b);
  EXPECT_EQ(check_gub_cover_rows(&b, lo.data(), up.data(), scratch.data()), 1);
  EXPECT_EQ(iub(3), 4);
  EXPECT_EQ(up[3], 4.0);
  expect_activity_current(3);
  const tight_state *t = tight_get(&b);
  for (int j = 0; j < d.n; ++j) EXPECT_EQ(t->rc_colmark[j], 0) << j;
}

// Random linked models against enumeration: no threshold entry is broken by
// a feasible point and the GUB-cover caps lose no point.
TEST_F(VubLinks, RandomLinkedModelsLoseNoPoint) {
  std::mt19937 rng(1732);
  std::uniform_int_distribution<int> U(1, 4), A(1, 3), R(1, 6), coin(0, 3);
  int entries = 0, caps = 0;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    // x0..x2 integer, w3 integer, y4..y6 binary; rows: links, the mixed row, the GUB
    DenseMip d = make_dense_mip(7, 0, 1, {});
    std::vector<DenseRow> rows;
    std::vector<double> ub(7, 1.0);
    for (int i = 0; i < 3; ++i) {
      ub[i] = U(rng);
      std::vector<double> r(7, 0.0);
      r[i] = 1;
      const bool comp = coin(rng) == 0;
      r[4 + i] = comp ? ub[i] : -ub[i];
      rows.push_back({r, 'L', comp ? ub[i] : 0.0});
    }
    ub[3] = 6;
    const double sg = coin(rng) < 2 ? 1.0 : -1.0;
    std::vector<double> mixed(7, 0.0);
    for (int i = 0; i < 3; ++i) mixed[i] = sg * A(rng);
    mixed[3] = -sg * A(rng);
    const char sense = coin(rng) == 0 ? 'E' : (sg > 0 ? 'G' : 'L');
    rows.push_back({mixed, sense, sg * R(rng)});
    rows.push_back({{0, 0, 0, 0, 1, 1, 1}, 'L', 1});
    d = make_dense_mip(7, 0, 1, rows, {0, 0, 0, 1, 0, 0, 0});
    d.ub = ub;
    build(d);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    prepare({0, 0, 0, 0, frac(rng), frac(rng), frac(rng)});
    gub(4, {4, 5, 6});
    bnbdata &b = *bnb_;
    setup_ivbndup(&b, nullptr);
    look_for_gub_cover_rows(&b);
    const auto pts = oracle_points(d);
    for (int e = 0; e < b.sclist.count; ++e) {
      const SClink l = b.sclist.entries[e];
      ++entries;
      for (const auto &p : pts)
        if (p[l.ycol] > 0.5) {
          EXPECT_GE(p[l.xcol], l.ratio - 1e-9) << "entry " << e;
        }
    }
    std::vector<double> lo(b.lb, b.lb + d.n), up(b.ub, b.ub + d.n), scratch(d.n);
    caps += check_gub_cover_rows(&b, lo.data(), up.data(), scratch.data());
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_bounds(lo, up)).empty());
    TearDown();
    SetUp();
  }
  EXPECT_GT(entries, 20);
  EXPECT_GT(caps, 10);
}

}  // namespace
}  // namespace tarvo_test
