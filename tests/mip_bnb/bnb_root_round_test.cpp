// The rounding of the fractional root point, once the root relaxation is
// solved: at heuristic levels 1 and up it hands the search its first
// incumbent before the pumps on models where neither the rounding without a
// relaxation nor the all-zero point finds one (p0033, lseu, qnet1_o); at
// level 0 it stays out. Read from the search record at the log line that
// opens the first pump (MIP print level 7), the search stopped after the
// root by its branch limit.
#include <string>

#include "bnb_fixture.h"
#include "common/netlib_data.h"

namespace tarvo_test {
namespace {

struct pump_start {
  const bnbdata *b = nullptr;
  int status = -1;  // search status when the first pump started (-1: no pump)
};

int at_pump_start(ZQmodel *, const char *line, void *data) {
  auto *p = static_cast<pump_start *>(data);
  if (p->b && p->status < 0 && std::string(line).find("Started FP (") != std::string::npos)
    p->status = p->b->bnb_status;
  return 0;
}

struct round_case {
  const char *name;
  int heulevel;  // -1: the default level
  bool incumbent;
};

class RootPointRounding : public BnbTest, public ::testing::WithParamInterface<round_case> {};

TEST_P(RootPointRounding, GivesTheFirstIncumbentBeforeThePumps) {
  const round_case c = GetParam();
  const std::string dir = data_dir() + "/miplib3";
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + c.name + ".mps.gz").c_str(), 0), 0) << c.name;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  if (c.heulevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, c.heulevel);
  pump_start p;
  ZQsetModelLogfunc(model_, at_pump_start, &p);
  const bnb_run r = run(1, false, [&](bnbdata &b) { p.b = &b; }, [&](bnbdata &) { p.b = nullptr; });
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  ASSERT_GE(p.status, 0) << c.name << ": no pump";
  EXPECT_EQ(p.status == BNB_INCUMBENT, c.incumbent) << c.name << " status " << p.status;
  EXPECT_TRUE(r.rc == 0 || r.rc == ZQERR_BRANCH_LIMIT) << r.rc;
}

INSTANTIATE_TEST_SUITE_P(Models, RootPointRounding,
                         ::testing::Values(round_case{"p0033", -1, true},
                                           round_case{"lseu", -1, true},
                                           round_case{"qnet1_o", -1, true},
                                           round_case{"p0033", 0, false}),
                         [](const ::testing::TestParamInfo<round_case> &i) {
                           return std::string(i.param.name) +
                                  (i.param.heulevel == 0 ? "_level0" : "");
                         });

}  // namespace
}  // namespace tarvo_test
