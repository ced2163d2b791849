// Installing a rounded point: the buffer mode admits a violation equal to
// feastol and model mode does not; a cutoff equal to the objective refuses
// both; an equal objective never replaces the incumbent, and with objsign -1
// the larger one wins; an accepted install puts its objective in force as
// cutoff; the poll after it and the MIP callback can end the run with the
// point kept. A point off its bounds or not integral is never installed.
#include <cmath>

#include "mip/preround/preround_install.h"
#include "preround_fixture.h"

namespace preround_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

// x in [0, 2] integer, x <= 1.75, cost 1 in the given sense.
DenseMip one_column(int objsense = 1) {
  DenseMip d = make_dense_mip(1, 0, 2, {{{1}, 'L', 1.75}});
  d.cost = {1}, d.objsense = objsense;
  return d;
}

struct Install : ::testing::Test {
  DenseMip d = one_column();
  RoundRecord r{d, {true}};
  LoadedModel lm{d};
  round_ctx at(double v) {
    round_ctx c = r.ctx();
    c.x[0] = v;
    return c;
  }
  int put(double v, int *installed, double tlim = -1) {
    mip_round_call call = r.call(lm.model, 0, 1, tlim);
    return install_mip_sol(at(v), &call, installed);
  }
  int deliver(double v, mip_round_buffer *out) {
    mip_round_call call = r.call();
    return install_mip_sol_external(at(v), &call, out);
  }
};

TEST_F(Install, ViolationEqualToFeastolPassesOnlyInBufferMode) {
  r.bb.mip_feastol = 0.25;  // x = 2 leaves the row short by exactly 0.25
  std::vector<double> sol(1);
  mip_round_buffer out;
  out.x = sol.data();
  EXPECT_EQ(deliver(2, &out), 0);
  EXPECT_EQ(out.found, 1);
  EXPECT_EQ(sol[0], 2.0);
  EXPECT_EQ(out.infeas, 0.25);
  EXPECT_EQ(out.obj, 2.0);
  int installed = -1;
  EXPECT_EQ(put(2, &installed), 0);
  EXPECT_EQ(installed, 0);
  EXPECT_FALSE(lm.model->mipsol && lm.model->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE);
}

TEST_F(Install, CutoffEqualToTheObjectiveRefusesBothModes) {
  r.use_cutoff = 1, r.cutoff = 1.0;
  std::vector<double> sol(1);
  mip_round_buffer out;
  out.x = sol.data();
  deliver(1, &out);
  EXPECT_EQ(out.found, 0);
  int installed = -1;
  put(1, &installed);
  EXPECT_EQ(installed, 0);
  r.cutoff = 1.5;  // strictly better passes
  deliver(1, &out);
  EXPECT_EQ(out.found, 1);
}

TEST_F(Install, AcceptedPointBecomesIncumbentAndCutoff) {
  int installed = 0;
  ASSERT_EQ(put(1, &installed), 0);
  ASSERT_EQ(installed, 1);
  const ZQmipsol *s = lm.model->mipsol;
  EXPECT_EQ(s->MIPstatus, ZQ_STATUS_FEASIBLE);
  EXPECT_EQ(s->mip_obj, 1.0);
  EXPECT_EQ(s->mip_x[0], 1.0);
  EXPECT_EQ(r.bb.mip_usecutoffobj, 2);
  EXPECT_EQ(r.bb.mip_cutoffobj, 1.0);
  EXPECT_EQ(r.use_cutoff, 2);
  // An equal objective does not replace it (nor does the cutoff let it by).
  r.use_cutoff = 0;
  put(1, &installed);
  EXPECT_EQ(installed, 0);
  put(0, &installed);
  EXPECT_EQ(installed, 1);
  EXPECT_EQ(s->mip_obj, 0.0);
}

TEST_F(Install, ModelParametersReadTheNewCutoff) {
  mip_round_call call = r.call(lm.model);
  call.bbpam = lm.model->BandBPam_;
  call.use_cutoff = nullptr, call.cutoff = nullptr;
  int installed = 0;
  ASSERT_EQ(install_mip_sol(at(1), &call, &installed), 0);
  ASSERT_EQ(installed, 1);
  int use = 0;
  double cut = 0;
  ASSERT_EQ(ZQgetModelIntParameter(lm.model, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use), 0);
  ASSERT_EQ(ZQgetModelDouParameter(lm.model, ZQ_DPARAM_MIP_CUTOFFOBJ, &cut), 0);
  EXPECT_EQ(use, 2);
  EXPECT_EQ(cut, 1.0);
}

TEST(InstallMax, LargerObjectiveWinsWhenMaximising) {
  DenseMip d = one_column(-1);
  RoundRecord r(d, {true});
  LoadedModel lm(d);
  int installed = 0;
  auto put = [&](double v) {
    round_ctx c = r.ctx();
    c.x[0] = v;
    mip_round_call call = r.call(lm.model);
    r.use_cutoff = 0;
    install_mip_sol(c, &call, &installed);
    return installed;
  };
  EXPECT_EQ(put(0), 1);
  EXPECT_EQ(put(1), 1);
  EXPECT_EQ(put(0), 0);
  EXPECT_EQ(lm.model->mipsol->mip_obj, 1.0);
}

int stop_callback(ZQmodel *, void *data, double obj, double *x) {
  auto *seen = static_cast<std::vector<double> *>(data);
  seen->push_back(obj);
  seen->push_back(x[0]);
  return 1;
}

TEST_F(Install, PollAndCallbackEndTheRunWithThePointKept) {
  int installed = 0;
  EXPECT_EQ(put(1, &installed, 0.0), ZQERR_TIME_LIMIT);  // no time left at the poll
  EXPECT_EQ(installed, 1);
  EXPECT_EQ(lm.model->mipsol->mip_obj, 1.0);
  std::vector<double> seen;
  ASSERT_EQ(ZQsetMIPCallback(lm.model, &stop_callback, &seen), 0);
  EXPECT_EQ(put(0, &installed), ZQERR_USER_INTERRUPT);
  EXPECT_EQ(installed, 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], 0.0);  // objective first, then the point
  EXPECT_EQ(seen[1], 0.0);
  EXPECT_EQ(lm.model->mipsol->mip_obj, 0.0);
}

TEST_F(Install, PointsOffTheirBoundsOrNotIntegralAreRefused) {
  std::vector<double> sol(1);
  mip_round_buffer out;
  out.x = sol.data();
  for (double v : {0.5, -1.0, 3.0, std::nan("")}) {
    deliver(v, &out);
    EXPECT_EQ(out.found, 0) << v;
    int installed = -1;
    put(v, &installed);
    EXPECT_EQ(installed, 0) << v;
  }
}

}  // namespace
}  // namespace preround_test
