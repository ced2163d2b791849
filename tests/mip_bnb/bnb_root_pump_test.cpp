// The pump block at the root: once the first pump has found solutions the
// root is solved again and one probing pass (no iterations beyond the first)
// runs with the new cutoff before the second pump and the probing with
// propagation; without a solution that pass is left out. Read from the
// search's log at MIP print level 7, on published models whose optimum the
// search must still prove.
#include <cmath>
#include <string>

#include "bnb_fixture.h"
#include "common/netlib_data.h"

namespace tarvo_test {
namespace {

struct pump_case {
  const char *name;
  bool pump_finds;  // the first pump finds a solution on this model (stein27: none at all)
};

class RootPumpProbe : public BnbTest, public ::testing::WithParamInterface<pump_case> {};

TEST_P(RootPumpProbe, ProbesOnceBetweenThePumpsWhenThePumpFound) {
  const pump_case c = GetParam();
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + c.name + ".mps.gz").c_str(), 0), 0) << c.name;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
  const bnb_run r = run(1, true);
  const std::string &log = r.log;
  const size_t pump_end = log.find("Terminated FP (");
  const size_t first = log.find("Started probe_bound_loop (maxiter:0,");
  const size_t with_propagation = log.find("Started probe_bound_loop (maxiter:3,");
  ASSERT_NE(pump_end, std::string::npos) << log;
  ASSERT_NE(with_propagation, std::string::npos) << log;
  if (c.pump_finds) {
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_LT(pump_end, first);
    EXPECT_LT(first, with_propagation);
    const size_t fp2 = log.find("Started FP2");
    if (fp2 != std::string::npos) EXPECT_LT(first, fp2);
  } else {
    EXPECT_EQ(first, std::string::npos) << log;
  }
  const double opt = optima.at(c.name);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, opt, 1e-6 * std::fmax(1.0, std::fabs(opt)));
}

INSTANTIATE_TEST_SUITE_P(Models, RootPumpProbe,
                         ::testing::Values(pump_case{"p0033", true}, pump_case{"lseu", true},
                                           pump_case{"stein27", false}),
                         [](const ::testing::TestParamInfo<pump_case> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace tarvo_test
