// The structural-cut reserve: the load's estimate of the cuts the
// structured rows can give (it widens the cut room), and the dispatcher's
// bookkeeping of the part of the budget held back for the plant-location,
// implied-bound and FS families: with no reserve nothing is counted against
// it; with the whole budget held back the general families file nothing
// and every cut of the reserve families is counted; the cuts keep every
// integer point.
#include <random>
#include <string>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

// Binaries y, x1..xk: x1 + ... + xk <= k y (one switch over unit members),
// a demand x1 + ... + xk >= d with fractional d, costs that make y
// fractional at the relaxation.
DenseMip plant_model(std::mt19937 &rng, int k) {
  std::uniform_real_distribution<double> dem(1.2, k - 0.8), cost(1, 3);
  std::vector<double> sw(k + 1, 1.0), demand(k + 1, 1.0);
  sw[0] = -k, demand[0] = 0;
  std::vector<double> c(k + 1);
  c[0] = 5 * k;
  for (int j = 1; j <= k; ++j) c[j] = cost(rng);
  return make_dense_mip(k + 1, 0, 1, {{sw, 'L', 0}, {demand, 'G', dem(rng)}}, c);
}

class CutReserveTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    dealloc_buffers(&bufs_);
    CutTest::TearDown();
  }
  // One pass of the dispatcher with the given budget and reserve.
  void pass(int budget, int reserve) {
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 50), 1);
    ctx_.col_pass = cg_.col_flags;
    load_lb_ub_rhs(&ctx_, &cg_);
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
    ASSERT_EQ(alloc_bufs(&ctx_, &bufs_, 50, 100, 0, 0), 1);
    const int len = d_.n + d_.m + 1;
    bi_.assign(len, 0), bv_.assign(len, 0.0);
    best_cut best{};
    best.ind = bi_.data(), best.val = bv_.data();
    st_ = cut_stats{};
    count_ = 0, reserve_round_ = 0, budget_ = budget, reserve_ = reserve;
    int err = 0;
    find_cuts(&ctx_, &bufs_, &count_, &budget_, 1e-6, 57342, &st_, b_.relax.x, &cg_, &best, &err,
              &reserve_round_, &reserve_);
    EXPECT_EQ(err, 0);
  }
  cutgenar cg_{};
  cut_buffers bufs_{};
  bound_list bl_{};
  cut_stats st_{};
  std::vector<int> bi_;
  std::vector<double> bv_;
  int count_ = 0, reserve_round_ = 0, budget_ = 0, reserve_ = 0;
};

TEST_F(CutReserveTest, LoadEstimatesTheStructuralCuts) {
  std::mt19937 rng(21109);
  load(plant_model(rng, 5));
  // The switch row of six terms gives 6 - 2; the demand row none.
  EXPECT_EQ(bnb_find_nscuts(&b_, model_), 4);
  // Two rows: the general room is 2 m addcutper + 5, at least 10,
  // doubled below 200 rows; the estimate counts when above a tenth of it.
  EXPECT_EQ(b_.structural_cut_reserve, 1);
  const int c = b_.max_cuts - b_.nscuts;
  EXPECT_GE(c, 20);
  if (4 > c / 10) {
    EXPECT_EQ(b_.nscuts, 4);
  } else {
    EXPECT_EQ(b_.nscuts, 0);
  }
}

TEST_F(CutReserveTest, ReserveCountedCutsAndTheGeneralRoom) {
  std::mt19937 rng(2113);
  int counted = 0, trials = 0;
  for (int trial = 0; trial < 16; ++trial) {
    SCOPED_TRACE(trial);
    const DenseMip d = plant_model(rng, 3 + trial % 4);
    for (const int reserve : {0, 50}) {
      TearDown();
      SetUp();
      load(d);
      if (solve_relaxation() != 2) continue;
      b_.lp.rowclass[0] = RCLS_SWITCHK;  // as the root set-up classifies them
      b_.lp.rowclass[1] = RCLS_INT_UNIT;
      pass(50, reserve);
      if (reserve == 0) {
        EXPECT_EQ(reserve_round_, 0);  // nothing is held back, nothing counted
      } else {
        // The whole budget held back: the walked rows and the aggregations
        // file nothing; each cut of the reserve families is counted against
        // the reserve, and the mixed-row family, whose filing limit is the
        // whole budget, may add cuts that are not.
        EXPECT_LE(reserve_round_, count_);
        EXPECT_LE(st_.planloc_cuts, static_cast<unsigned>(reserve_round_));
        EXPECT_LE(count_, 50);
        counted += static_cast<int>(st_.planloc_cuts);
        ++trials;
      }
      EXPECT_EQ(budget_, 50);  // the dispatcher leaves the commit to the loop
      expect_pool_valid();
    }
  }
  EXPECT_GT(trials, 4);
  EXPECT_GT(counted, 0);
}

}  // namespace
}  // namespace tarvo_test
