// The root cut phase on published fixed-charge and lot-sizing models, where
// the rows x <= u y tie continuous flows to binaries and the cuts come from
// aggregating the flow rows: after the rounds the root bound lies between
// the plain relaxation and the published optimum (a cut that lost the
// optimum would push it past). Prints both bounds and the cut count.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "common/netlib_data.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class CutAggRootTest : public CutTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CutAggRootTest, RootBoundStaysBetweenRelaxationAndOptimum) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
  // The sub-MIP heuristics of the cut phase stay off (level 1): an
  // incumbent they find at the optimum cuts the relaxation off, which says
  // nothing about the cuts compared here.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 1);
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg_),
            0);
  loaded_ = true;
  int perr = 0;
  ASSERT_EQ(bnb_round_int_bounds(&b_, &perr), 0);
  ASSERT_TRUE(lpdata_setup_rowbounds2(&b_.lp, model_, b_.rhs, 0, b_.lb, b_.ub, b_.ip.intmap,
                                      b_.ip.ilb, b_.ip.iub));
  ASSERT_EQ(solve_relaxation(), 2) << name;
  ASSERT_EQ(bnb_init_solve(&b_), 0);
  const double s = b_.lp.objsign < 0 ? -1.0 : 1.0;
  const double before = s * b_.relax.obj, opt = s * optima.at(name);
  b_.best_bound = before;
  int st = 0;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(bnb_top_cuts_heu(&b_, &st), 0) << name;
  const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Cut off with an incumbent: the root heuristics found a point and the
  // rounds closed the gap, so the bound is the incumbent's value, which must
  // then be optimal; cut off without one (or infeasible) is wrong.
  const bool closed = st == RLX_CUTOFF && b_.bnb_status >= 3;
  const double after = closed ? s * b_.best_obj
                       : st == RLX_INFEASIBLE || st == RLX_CUTOFF ? 1e30 : s * b_.relax.obj;
  std::printf("%s: root %.6f, with cuts %.6f (%d cuts, %.2f s), optimum %.6f\n", name.c_str(),
              s * before, s * after, cp_num_cuts(model_), sec, s * opt);
  EXPECT_GE(after, before - 1e-6 * (std::fabs(before) + 1)) << name;
  EXPECT_LE(after, opt + 1e-6 * (std::fabs(opt) + 1)) << name;
}

INSTANTIATE_TEST_SUITE_P(FixedChargeModels, CutAggRootTest,
                         ::testing::Values("pp08a", "pp08aCUTS", "set1ch", "vpm2", "fixnet6",
                                           "khb05250", "gen", "misc06"));

}  // namespace
}  // namespace tarvo_test
