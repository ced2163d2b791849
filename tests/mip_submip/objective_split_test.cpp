// The objective split on small general-integer models whose costs take two
// values (1 and 3): the columns of cost 1 sum to 2.5 or 1.5 at the
// relaxation point. A side closed by infeasibility leaves the other side in
// the pool, which keeps every feasible point; a side whose relaxation
// optimum is integral gives the incumbent, and the kept side keeps every
// point better than it; with both sides open the pool ends as it began.
// The objective analysis made at load is read back first.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/solution.h"
#include "mip_submip/record_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

const std::vector<double> kCosts = {1, 1, 3, 3};

class ObjectiveSplitTest : public SearchRecordTest {
 protected:
  void load_solved(const DenseMip &d) {
    load(d, std::vector<int>(static_cast<size_t>(d.m), RCLS_NONE));
    int st = 0;
    bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
    ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
    b_.cutoff = 100;  // a cutoff without an incumbent point
    b_.best_bound = b_.relax.obj;
    cut_ctx_init(&ctx_, &b_, 0);
  }
  int run(int *status) {
    const int n = b_.lp.n, m = b_.lp.m, C = cp_num_cuts(model_);
    const int nd = 4 * (n + m) + 16, ni = C + 4 * (n + m) + 2 * b_.ip.nint + 16;
    dw_.assign(static_cast<size_t>(nd), 0);
    iw_.assign(static_cast<size_t>(ni), 0);
    double bound = 0;
    const int r = submip::bnb_check_improve_cut_use_obj(&b_, &ctx_, dw_.data(), iw_.data(), nd, ni,
                                                        status, &bound);
    EXPECT_DOUBLE_EQ(bound, b_.best_bound);
    return r;
  }
  // The kept cut as dense coefficients, its sense and right-hand side.
  void kept_cut(std::vector<double> *coef, char *sense, double *rhs) {
    const int p = cp_num_cuts(model_) - 1;
    char status = 0, cls = 0;
    int nnz = 0, *cols = nullptr;
    double *vals = nullptr;
    ZQgetCutPrt(model_, p, &status, sense, &cls, &nnz, &cols, &vals, rhs);
    EXPECT_NE(status, CP_INACTIVE);
    coef->assign(static_cast<size_t>(d_.n), 0);
    for (int t = 0; t < nnz; ++t) (*coef)[static_cast<size_t>(cols[t])] = vals[t];
  }
  cut_ctx ctx_{};
  std::vector<double> dw_;
  std::vector<int> iw_;
};

TEST_F(ObjectiveSplitTest, AnalysisAtLoadFindsTwoValuesAndTheClasses) {
  load(make_dense_mip(4, 0, 3, {{{1, 1, 1, 1}, 'G', 1}}, kCosts), {RCLS_NONE});
  EXPECT_EQ(b_.obj_two_coefs, 1);
  EXPECT_EQ(b_.obj_coef_a, 1);
  EXPECT_EQ(b_.obj_nclasses, 2);
  EXPECT_EQ(b_.obj_class[0], b_.obj_class[1]);
  EXPECT_NE(b_.obj_class[0], b_.obj_class[2]);
  EXPECT_EQ(b_.obj_class[2], b_.obj_class[3]);
  fresh();
  load(make_dense_mip(4, 0, 3, {{{1, 1, 1, 1}, 'G', 1}}, {1, 2, 3, 0}), {RCLS_NONE});
  EXPECT_EQ(b_.obj_two_coefs, 0) << "three values";
  EXPECT_EQ(b_.obj_nclasses, 3);
  EXPECT_EQ(b_.obj_class[3], 0) << "no cost, no class";
}

TEST_F(ObjectiveSplitTest, ClosedSideKeepsTheOtherAndBothOpenLeaveThePool) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;
    int result;
    char sense;      // of the kept cut
    double rhs;
    bool incumbent;  // a probe found the incumbent (read when a cut is kept)
  };
  const Case cases[] = {
      // x0 + x1 >= 1.5 by the first row: the side <= 1 has no point.
      {"closed by infeasibility", {{{2, 2, 0, 0}, 'G', 3}, {{0, 0, 1, 1}, 'G', 1}}, 2, 'G', 2,
       false},
      // The side >= 2 has the integral optimum x0 + x1 = 2.
      {"closed by the incumbent", {{{1, 1, 1, 1}, 'G', 1.5}}, 2, 'L', 1, true},
      // x0 = x1 keeps both sides fractional.
      {"both open",
       {{{1, 1, 1, 0}, 'G', 1.5}, {{1, 1, 0, 2}, 'G', 2.5}, {{1, -1, 0, 0}, 'E', 0}},
       0, 0, 0, false},
  };
  for (const Case &c : cases) {
    fresh();
    load_solved(make_dense_mip(4, 0, 3, c.rows, kCosts));
    const int pool0 = cp_num_cuts(model_);
    std::vector<int> cb0(static_cast<size_t>(d_.n)), rb0(static_cast<size_t>(b_.lp.m) + 2);
    ASSERT_EQ(ZQgetBasis(model_, cb0.data(), rb0.data()), 0);
    int status = -1;
    EXPECT_EQ(run(&status), c.result) << c.what;
    EXPECT_EQ(status, 0) << c.what;
    // (With both sides open the rounding of a probe's point may still find one.)
    if (c.result) {
      EXPECT_EQ(b_.has_incumbent > 0, c.incumbent) << c.what;
    }
    if (b_.has_incumbent > 0) {
      EXPECT_TRUE(oracle_feasible(d_, std::vector<double>(b_.inc_x, b_.inc_x + d_.n), 1e-6));
    }
    std::vector<int> cb1(cb0.size()), rb1(rb0.size());
    ASSERT_EQ(ZQgetBasis(model_, cb1.data(), rb1.data()), 0);
    EXPECT_EQ(cb1, cb0) << c.what << ": the basis is back";
    if (c.result == 0) {
      EXPECT_EQ(cp_num_cuts(model_), pool0) << c.what;
      // The withdrawn cut's integral slack leaves the integer map with it.
      const int slot = b_.lp.n + b_.lp.m + pool0;
      if (slot < b_.ip.map_cap) {
        EXPECT_EQ(b_.ip.intmap[slot], -1) << c.what << ": the map still names a withdrawn cut";
      }
      continue;
    }
    ASSERT_EQ(cp_num_cuts(model_), pool0 + 1) << c.what;
    std::vector<double> coef;
    char sense = 0;
    double rhs = 0;
    kept_cut(&coef, &sense, &rhs);
    EXPECT_EQ(sense, c.sense) << c.what;
    EXPECT_DOUBLE_EQ(rhs, c.rhs) << c.what;
    EXPECT_EQ(coef, (std::vector<double>{1, 1, 0, 0})) << c.what;
    EXPECT_TRUE(cp_is_objective_cut(model_, pool0)) << c.what;
    const double inc = c.incumbent ? b_.best_obj : 1e30;
    EXPECT_TRUE(oracle_lost_points(d_, oracle_keeps_objective_cut(d_, coef, sense, rhs, inc)).empty())
        << c.what;
    if (c.incumbent) {
      EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), 1e-9) << c.what;
    }
  }
}

TEST_F(ObjectiveSplitTest, NothingWithoutRoomOrIncumbent) {
  load_solved(make_dense_mip(4, 0, 3, {{{2, 2, 0, 0}, 'G', 3}}, kCosts));
  int status = -1;
  b_.cutoff = 1e30;
  EXPECT_EQ(run(&status), 0);
  b_.cutoff = 100;
  double bound = 0;
  std::vector<double> dw(2);
  std::vector<int> iw(2);
  EXPECT_EQ(submip::bnb_check_improve_cut_use_obj(&b_, &ctx_, dw.data(), iw.data(), 2, 2, &status,
                                                  &bound),
            0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

}  // namespace
}  // namespace tarvo_test
