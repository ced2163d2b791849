// Reduced-cost fixing after the root cut rounds: the bound the rounds
// raised and the cutoff their heuristics found fix integer columns before
// the tree opens. Read from the search record at the log line that starts
// the tree (MIP print level 7) on a published model where the rounds move
// the bound far (gt2); the search then goes on to the optimum, or the
// fixings inside the rounds settle it at the root.
#include <cmath>
#include <string>

#include "bnb_fixture.h"
#include "common/netlib_data.h"

namespace tarvo_test {
namespace {

struct tree_start {
  const bnbdata *b = nullptr;
  int fixed = -1;  // integer columns with equal bounds when the tree started
};

int at_tree_start(ZQmodel *, const char *line, void *data) {
  auto *p = static_cast<tree_start *>(data);
  if (!p->b || p->fixed >= 0 || std::string(line).find("Started master B&B") == std::string::npos)
    return 0;
  const bnbdata &b = *p->b;
  int n = 0;
  for (int k = 0; k < b.ip.nint; ++k)
    if (b.lb[b.ip.intlist[k]] == b.ub[b.ip.intlist[k]]) ++n;
  p->fixed = n;
  return 0;
}

struct rcfix_case {
  const char *name;
  int min_fixed;  // without the fixing after the cut rounds: 15 on gt2 (62 with it)
};

class RootRcFixing : public BnbTest, public ::testing::WithParamInterface<rcfix_case> {};

TEST_P(RootRcFixing, FixesWithTheBoundOfTheCutRoundsBeforeTheTree) {
  const rcfix_case c = GetParam();
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + c.name + ".mps.gz").c_str(), 0), 0) << c.name;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
  tree_start p;
  ZQsetModelLogfunc(model_, at_tree_start, &p);
  const bnb_run r = run(1, false, [&](bnbdata &b) { p.b = &b; }, [&](bnbdata &) { p.b = nullptr; });
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  // Fixings inside the rounds may settle the model at the root: the tree
  // then never starts.
  if (p.fixed >= 0)
    EXPECT_GE(p.fixed, c.min_fixed) << c.name;
  else
    EXPECT_EQ(r.branches, 0) << c.name;
  const double opt = optima.at(c.name);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, opt, 1e-6 * std::fmax(1.0, std::fabs(opt)));
}

INSTANTIATE_TEST_SUITE_P(Models, RootRcFixing,
                         ::testing::Values(rcfix_case{"gt2", 40}),
                         [](const ::testing::TestParamInfo<rcfix_case> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace tarvo_test
