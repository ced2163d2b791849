// Semidefinite cuts of product blocks: the eigenvector cuts of the lifted
// matrix [[X, x], [x', 1]] by its eigenvalue thresholds, the pairwise-product
// cut, the random chunks of large blocks, the put-back of a pending cut and
// the row builder. Every cut made at a random point is checked against
// sampled points of the block's box with X = x x' (none may be cut off).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

#include "global/atomize/quad_term_list.h"
#include "global/cuts/cut_sdp.h"
#include "global/cuts/inst_cutlist.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// One block of n vector variables: columns 0..n-1 are x, then the products
// in their slot order. The relaxation model is an LP over the same columns.
class SdpCuts : public ListsTest {
 protected:
  void TearDown() override {
    if (cmodel_) ZQdeleteModel(&cmodel_);
    ListsTest::TearDown();
  }
  void make(int n, const std::vector<double> &xlo, const std::vector<double> &xhi) {
    n_ = n;
    len_ = n + n * (n + 1) / 2;
    lb_.assign(len_, -100), ub_.assign(len_, 100);
    for (int i = 0; i < n; ++i) lb_[i] = xlo[i], ub_[i] = xhi[i];
    Lists l;
    l.nvars = len_, l.lb = lb_, l.ub = ub_;
    l.objective().x(0);
    l.constraint('L').x(0).c(1e6).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    auto *q = new QuadTermList;
    q->nblocks = 1;
    QuadTermBlock b;
    b.size = n, b.length = len_;
    for (int j = 0; j < len_; ++j) b.slots.push_back(j);
    q->blocks.push_back(b);
    model_->instr->quad_terms.list = q;
    int rc = 0;
    cmodel_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(cmodel_, nullptr);
    std::vector<double> c(len_, 0.0), rhs = {1e6};
    const std::vector<int> beg = {0, 1}, len = {1}, idx = {0};
    std::vector<int> cb(len_ + 1, 1), cl(len_, 0);
    cb[0] = 0, cl[0] = 1;
    const double v = 1;
    ASSERT_EQ(ZQloadLPData(cmodel_, 1, len_, ZQ_MIN, 0, c.data(), rhs.data(), "L", 1, cb.data(),
                           cl.data(), &v, idx.data(), lb_.data(), ub_.data()),
              0);
    rows0_ = cmodel_->ncons;
  }
  // The point: x as given, products from X(i, j) for j <= i.
  std::vector<double> point(const std::vector<double> &x, double (*X)(int, int, const std::vector<double> &)) {
    std::vector<double> p(len_, 0.0);
    for (int i = 0; i < n_; ++i) p[i] = x[i];
    for (int h = 0; h < n_; ++h)
      for (int l = 0; l <= h; ++l) p[quad_block_slot(n_, l, h)] = X(h, l, x);
    return p;
  }
  const InstCutlist *list() const { return inst_cutlist_peek(model_); }
  int count(int kind) const {
    const InstCutlist *l = list();
    int k = 0;
    for (int i = 0; l && i < l->count; ++i) k += l->entries[i].kind == kind;
    return k;
  }
  static double lhs(const CutEntry &e, const std::vector<double> &v) {
    double s = 0;
    for (int j = 0; j < e.ncoef; ++j) s += e.coef[j] * v[j];
    return s;
  }
  // Every cut holds at sampled points of the box with X = x x'.
  void expect_valid(std::mt19937 &g, int samples) {
    const InstCutlist *l = list();
    if (!l) return;
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < samples; ++k) {
      std::vector<double> x(n_);
      for (int i = 0; i < n_; ++i) x[i] = lb_[i] + u(g) * (ub_[i] - lb_[i]);
      if (k % 4 == 0)  // vertices and faces too
        for (int i = 0; i < n_; ++i)
          if (u(g) < 0.5) x[i] = u(g) < 0.5 ? lb_[i] : ub_[i];
      const auto v = point(x, [](int h, int lo, const std::vector<double> &y) { return y[h] * y[lo]; });
      for (int c = 0; c < l->count; ++c) {
        const CutEntry &e = l->entries[c];
        ASSERT_GE(lhs(e, v), e.rhs - 1e-9 * (1 + std::fabs(e.rhs))) << "cut " << c << " (kind " << e.kind << ") cuts off a feasible point";
      }
    }
  }
  ZQmodel *cmodel_ = nullptr;
  int n_ = 0, len_ = 0, rows0_ = 0;
  std::vector<double> lb_, ub_;
};

TEST_F(SdpCuts, OneCoordinateAtAHalfWithoutItsSquareGetsOneCut) {
  make(1, {0}, {1});
  const auto p = point({0.5}, [](int, int, const std::vector<double> &) { return 0.0; });
  ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);
  // M = [[0, .5], [.5, 1]]: eigenvalue (1 - sqrt 2)/2 = -0.207; one eigenvector cut
  ASSERT_EQ(count(2), 1);
  EXPECT_EQ(count(0), 0);
  EXPECT_EQ(cmodel_->ncons, rows0_ + 1);
  const CutEntry &e = list()->entries[0];
  EXPECT_EQ(e.sense, 'G');
  EXPECT_EQ(list()->status[0], rows0_);
  // The cut is violated at the point by the eigenvalue and holds on the curve.
  EXPECT_NEAR(lhs(e, p) - e.rhs, (1 - std::sqrt(2.0)) / 2, 1e-9);
  std::mt19937 g(1);
  expect_valid(g, 500);
}

// Diagonal lifted matrices diag(a, b, 1) at x = 0: the eigenvalues are a, b
// and 1, so the thresholds -0.01 (the first) and -0.1 (the later ones) show.
TEST_F(SdpCuts, EigenvalueThresholds) {
  struct Case {
    double a, b;
    int cuts;
  } cases[] = {{-0.005, 0.5, 0}, {-0.5, -0.05, 1}, {-0.5, -0.2, 2}, {-0.05, -0.05, 1}};
  for (const Case &cs : cases) {
    SCOPED_TRACE(testing::Message() << cs.a << ", " << cs.b);
    TearDown(), SetUp();
    make(2, {-1, -1}, {1, 1});
    static double a, b;
    a = cs.a, b = cs.b;
    const auto p = point({0, 0}, [](int h, int l, const std::vector<double> &) {
      return h != l ? 0.0 : (h == 0 ? a : b);
    });
    ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);
    EXPECT_EQ(count(2), cs.cuts);
  }
}

TEST_F(SdpCuts, CoordinatesAtTheirBoundsTakeNoPart) {
  make(2, {0, 0}, {1, 1});
  const auto p = point({0, 1}, [](int, int, const std::vector<double> &) { return 0.0; });
  ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);
  EXPECT_EQ(list(), nullptr);
  EXPECT_EQ(cmodel_->ncons, rows0_);
}

// The pairwise-product cut in the scaled coordinates: on [0, 2]^2 at
// x = (1.9, 1.9) with X12 = 0 it is made (k = 1) and must keep x = (1, 1)
// with X12 = 1, which its unscaled form would cut off.
TEST_F(SdpCuts, PairwiseProductCutHoldsForAnyBounds) {
  make(2, {0, 0}, {2, 2});
  const auto p = point({1.9, 1.9}, [](int h, int l, const std::vector<double> &y) {
    return h == l ? y[h] * y[h] : 0.0;
  });
  ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);
  ASSERT_EQ(count(0), 1);
  const InstCutlist *l = list();
  const CutEntry *e = nullptr;
  for (int c = 0; c < l->count; ++c)
    if (l->entries[c].kind == 0) e = &l->entries[c];
  EXPECT_LT(lhs(*e, p), e->rhs);  // violated at the point
  const auto one = point({1, 1}, [](int h, int lo, const std::vector<double> &y) { return y[h] * y[lo]; });
  EXPECT_GE(lhs(*e, one), e->rhs - 1e-12);
  std::mt19937 g(2);
  expect_valid(g, 2000);
}

// Cuts at random points of random blocks, with bounds of every sign.
TEST_F(SdpCuts, CutsAtRandomPointsKeepEveryFeasiblePoint) {
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(0, 1);
  int made = 0;
  for (int m = 0; m < 40; ++m) {
    SCOPED_TRACE(m);
    TearDown(), SetUp();
    const int n = 2 + m % 5;
    std::vector<double> lo(n), hi(n), x(n);
    for (int i = 0; i < n; ++i) {
      lo[i] = -4 + 6 * u(g), hi[i] = lo[i] + 0.5 + 5 * u(g);
      x[i] = lo[i] + (0.05 + 0.9 * u(g)) * (hi[i] - lo[i]);
    }
    make(n, lo, hi);
    static std::mt19937 *gp;
    gp = &g;
    const auto p = point(x, [](int h, int l, const std::vector<double> &y) {
      std::uniform_real_distribution<double> d(-1, 1);
      return y[h] * y[l] + 3 * d(*gp);  // products off the curve, either way
    });
    ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);
    if (list()) made += list()->count;
    expect_valid(g, 300);
  }
  EXPECT_GT(made, 40);
}

TEST_F(SdpCuts, LargeBlocksAreCutInChunksOfFifteen) {
  auto iota = [](int s) {
    std::vector<int> v(s);
    for (int i = 0; i < s; ++i) v[i] = 2 * i;  // selected local indexes
    return v;
  };
  // 26: one chunk of 15, then 11 filled up with 4 of the first chunk
  auto ch = sdp_random_chunks(nullptr, iota(26));
  ASSERT_EQ(ch.size(), 2u);
  EXPECT_EQ(ch[0].size(), 15u);
  EXPECT_EQ(ch[1].size(), 15u);
  for (const auto &c : ch) EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
  std::vector<int> fill;
  std::set_intersection(ch[0].begin(), ch[0].end(), ch[1].begin(), ch[1].end(), std::back_inserter(fill));
  EXPECT_EQ(fill, (std::vector<int>{0, 2, 4, 6}));  // positions 0..3 of the first chunk
  // 41: chunks of 15 and 15, then 11 filled round robin: position 0 of both, position 1 of both
  ch = sdp_random_chunks(nullptr, iota(41));
  ASSERT_EQ(ch.size(), 3u);
  std::vector<int> last = ch[2];
  std::vector<int> from_full;
  for (int v : last)
    if (v < 60) from_full.push_back(v);
  EXPECT_EQ(from_full, (std::vector<int>{0, 2, 30, 32}));
  // 35: 15 and a last chunk of 20, not filled
  ch = sdp_random_chunks(nullptr, iota(35));
  ASSERT_EQ(ch.size(), 2u);
  EXPECT_EQ(ch[1].size(), 20u);
  // with a generator every selected index still appears
  RG *rg = ZQcreateRG(env_, 1);
  ASSERT_NE(rg, nullptr);
  ch = sdp_random_chunks(rg, iota(50));
  std::vector<int> seen;
  for (const auto &c : ch) {
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
    seen.insert(seen.end(), c.begin(), c.end());
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen, iota(50));
  ZQdisposeRG(&rg);
}

TEST_F(SdpCuts, PendingEigenvectorCutGoesBackAsTheSameRow) {
  make(1, {0}, {1});
  const auto p = point({0.5}, [](int, int, const std::vector<double> &) { return 0.0; });
  ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);
  const CutEntry &e = list()->entries[0];
  int row = -7;
  ASSERT_EQ(put_back_sdp_cut(cmodel_, model_, e, &row), 0);
  ASSERT_EQ(row, rows0_ + 1);
  EXPECT_EQ(cmodel_->contype[row], 'G');
  EXPECT_DOUBLE_EQ(cmodel_->rhs[row], e.rhs);
  // an entry naming a block that is gone gets no row
  CutEntry gone = e;
  gone.index = 3;
  ASSERT_EQ(put_back_sdp_cut(cmodel_, model_, gone, &row), 0);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(cmodel_->ncons, rows0_ + 2);
}

// The diagnostic file of a chunk appears only under its print-level bit and
// is never written through a symbolic link.
TEST_F(SdpCuts, DiagnosticFileOnlyUnderItsBitAndNotThroughALink) {
  namespace fs = std::filesystem;
  const fs::path here = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("sdp_diag_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  make(1, {0}, {1});
  const auto p = point({0.5}, [](int, int, const std::vector<double> &) { return 0.0; });
  ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);
  EXPECT_FALSE(fs::exists("test.log"));
  ASSERT_EQ(ZQsetModelIntParameter(cmodel_, ZQ_IPARAM_GOP_PRINTLEVEL, 16384), 0);
  { std::ofstream("target.txt") << "keep\n"; }
  fs::create_symlink("target.txt", "test.log");
  ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);  // the cuts proceed
  std::string kept;
  std::getline(std::ifstream("target.txt"), kept);
  EXPECT_EQ(kept, "keep");
  fs::remove("test.log");
  ASSERT_EQ(AddSDPCut(cmodel_, model_, p.data()), 0);
  std::ifstream log("test.log");
  int c = 0;
  log >> c;
  EXPECT_EQ(c, 1);  // the chunk size opens the file
  EXPECT_EQ(count(2), 3);
  fs::current_path(here);
  fs::remove_all(dir);
}

TEST_F(SdpCuts, RowBuilderMergesRepeatsAndDropsTinyCoefficients) {
  make(1, {0}, {1});
  const double coef[] = {1.5, 1e-17, 2.5, -1};
  const int vars[] = {0, 1, 0, 1};
  ASSERT_EQ(addConstraint_SDPCUT(cmodel_, 4, 'G', coef, vars, 0.25), 0);
  const int r = rows0_;
  ASSERT_EQ(cmodel_->ncons, r + 1);
  std::vector<double> full(len_, 0.0), vals(len_);
  std::vector<int> cols(len_);
  char type = 0;
  double rhs = 0;
  int nnz = 0;
  ASSERT_EQ(ZQgetLPConstraintDatai(cmodel_, r, &type, &rhs, &nnz, cols.data(), vals.data()), 0);
  for (int k = 0; k < nnz; ++k) full[cols[k]] += vals[k];
  EXPECT_EQ(nnz, 2);
  EXPECT_EQ(type, 'G');
  EXPECT_EQ(rhs, 0.25);
  EXPECT_EQ(full[0], 4.0);
  EXPECT_EQ(full[1], -1.0);
  const double ones[] = {1, 1};
  const int bad[] = {0, 99};
  EXPECT_NE(addConstraint_SDPCUT(cmodel_, 2, 'G', ones, bad, 0), 0);
  EXPECT_EQ(cmodel_->ncons, r + 1);
}

}  // namespace
