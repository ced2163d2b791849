// Coefficient changes of the search's lifting and reduction are counted in
// the search record (changed, deleted) until the next successful relaxation
// solve, and while any is counted the switch-factor cap of a simplex
// attempt is at most half its reference.
#include <string>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_relax_call.h"
#include "model/model_lmat.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class CoefChangeCount : public TightTest {
 protected:
  void keep_loaded_matrix() {
    int dropped = 0;
    bnb_->lp.acol0 = lmat_get_acol_model(model_, 0, 0, 0, 0, &dropped, 0.0);
    ASSERT_NE(bnb_->lp.acol0, nullptr);
  }
  int reduce() {
    bnbdata &b = *bnb_;
    return bnb_try_coef_reduction(&b, b.lb, b.ub, b.rhs, b.iwork, b.iwork_len, b.dwork,
                                  b.dwork_len);
  }
  int lift(std::vector<lift_el> e) {
    std::vector<int> rowmark(d_.m + 1, 0), colmark(d_.n + 1, 0), rowcount(d_.m + 1, 0);
    return bnb_add_lift_coefs(bnb_.get(), static_cast<int>(e.size()), e.data(), rowmark.data(),
                              colmark.data(), 1, rowcount.data());
  }
  // The work-mode iteration cap of a simplex attempt once the barrier is
  // the node method, from a reference work of 4 units (twice that, or half
  // of it after coefficient changes, over 0.001 units an iteration, times
  // the LP factor 0.5).
  int switch_factor_cap() {
    bnbdata &b = *bnb_;
    b.general_mode = 0x2;
    b.node_lp_method = 3;
    b.switchfac_sim_ipm_iter = -1;
    b.switchfac_sim_ipm_time = -1;
    b.work_w_sim = 0.001;
    b.lp_factor = 0.5;
    b.ref_work = 4;
    b.ref_iter_sim = 0;
    b.nrows_root = d_.m;
    relax_call c{};
    c.method = 1;
    c.barrier_avail = true;
    c.rows = d_.m;
    relax_apply_caps(&b, c, 0);
    EXPECT_EQ(c.cap_kind, 4);
    return c.settings.lp_itrlmt ? static_cast<int>(*c.settings.lp_itrlmt) : -1;
  }
};

TEST_F(CoefChangeCount, LiftingAndReductionCountTheirChangesAndHalveTheCap) {
  struct Case {
    const char *what;
    DenseMip d;
    std::vector<int> continuous;
    int kind;  // 0 reduction, 1 reduction with a semi-continuous link, 2 lifting
    std::vector<lift_el> entries;
    int changed, deleted;
  };
  // Columns x integer in [0, 1], y continuous in [0, 5].
  auto row2 = [](double ax, double rhs) {
    DenseMip d = make_dense_mip(2, 0, 1, {{{ax, 1}, 'L', rhs}});
    d.ub[1] = 5;
    return d;
  };
  // Columns s, y, z: 2s + z >= 4 with s semi-continuous of level 5.
  DenseMip sc = make_dense_mip(3, 0, 10,
                               {{{2, 0, 1}, 'G', 4}, {{1, -5, 0}, 'G', 0}, {{1, -10, 0}, 'L', 0}});
  sc.ub[1] = 1;
  // Binaries: 2x0 + x1 <= 2 and x0 + 100x1 <= 100.
  const DenseMip bins = make_dense_mip(2, 0, 1, {{{2, 1}, 'L', 2}, {{1, 100}, 'L', 100}});
  // Binaries: x0 + x2 <= 1 and x1 + x2 <= 1.
  const DenseMip gub = make_dense_mip(3, 0, 1, {{{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}});
  const Case cases[] = {
      {"reduction: 10x + y <= 10 becomes 5x + y <= 5", row2(10, 10), {1}, 0, {}, 1, 0},
      {"reduction: -5x + y <= 10 loses x", row2(-5, 10), {1}, 0, {}, 1, 1},
      {"reduction: nothing to reduce", row2(1, 5), {1}, 0, {}, 0, 0},
      {"reduction: a semi-continuous level cuts 2s to 0.8s", sc, {0, 2}, 1, {}, 1, 0},
      {"lifting: 100 raised by 1", bins, {}, 2, {{1, 1, 1, 1}}, 1, 0},
      {"lifting: 1 lowered by 1 is deleted", bins, {}, 2, {{1, 0, -1, 0}}, 1, 1},
      {"lifting: a new coefficient", gub, {}, 2, {{1, 0, 1, 0}}, 1, 0},
      {"lifting: a change too small to make", bins, {}, 2, {{1, 1, 0.0005, 0}}, 0, 0},
      {"lifting: a right-hand side alone", bins, {}, 2, {{0, 0, 0, 1e-6}}, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    build(k.d, k.continuous);
    keep_loaded_matrix();
    const int uncapped = switch_factor_cap();
    EXPECT_EQ(uncapped, 4000);
    SClink link{1, 0, 1, 2, 5.0};
    if (k.kind == 1) {
      bnb_->sclist.entries = &link;
      bnb_->sclist.count = bnb_->sclist.capacity = 1;
    }
    const int rc = k.kind == 2 ? lift(k.entries) : reduce();
    bnb_->sclist.entries = nullptr, bnb_->sclist.count = bnb_->sclist.capacity = 0;
    EXPECT_EQ(bnb_->coef_changes, k.changed);
    EXPECT_EQ(bnb_->coef_changes2, k.deleted);
    if (k.changed) EXPECT_NE(rc, 0);
    EXPECT_EQ(switch_factor_cap(), k.changed ? 1000 : 4000);
  }
}

// Changes add up over calls; a second reduction of the same row finds
// nothing more to change and the counts stay.
TEST_F(CoefChangeCount, CountsAddUpOverCalls) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{10, 0, 1}, 'L', 10}, {{0, -5, 1}, 'L', 10}});
  d.ub[2] = 5;
  build(d, {2});
  keep_loaded_matrix();
  EXPECT_NE(reduce(), 0);
  EXPECT_EQ(bnb_->coef_changes, 2);
  EXPECT_EQ(bnb_->coef_changes2, 1);
  EXPECT_EQ(reduce(), 0);
  EXPECT_EQ(lift({{0, 1, 1, 1}}), 1);
  EXPECT_EQ(bnb_->coef_changes, 3);
  EXPECT_EQ(bnb_->coef_changes2, 1);
}

}  // namespace
}  // namespace tarvo_test
