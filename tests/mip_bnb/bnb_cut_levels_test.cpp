// Cut levels for the model's size before the root cut rounds: four binary
// columns are searched without cuts and with the lowest heuristic level,
// five without cuts, more with the levels they were given; a row whose
// coefficients lie more than seven orders of magnitude apart keeps flow
// covers out of the root rounds only. Small knapsacks whose root is
// fractional (fast enumeration off, so that the search reaches its root
// rounds), each solved to the enumerated optimum.
#include <cmath>
#include <vector>

#include "bnb_fixture.h"
#include "mip/cuts/cuts.h"

namespace tarvo_test {
namespace {

struct level_case {
  const char *name;
  int n;            // binary columns
  bool wide_row;    // a row with coefficients 1e-5 and 1e3
  bool cuts_off;    // both cut levels become 0
  bool heu_lowest;  // the heuristic level becomes 1
  bool no_flow;     // flow covers leave the top level
};

DenseMip knapsack(const level_case &c) {
  std::vector<DenseRow> rows;
  DenseRow k{std::vector<double>(c.n), 'L', 0.5 + 2.0 * c.n};
  std::vector<double> cost(c.n);
  for (int j = 0; j < c.n; ++j) k.coef[j] = 2 + j, cost[j] = 7 - (j % 5);
  rows.push_back(k);
  if (c.n > 5) {  // a second knapsack with the weights reversed
    DenseRow r{std::vector<double>(c.n), 'L', 0.5 + 1.5 * c.n};
    for (int j = 0; j < c.n; ++j) r.coef[j] = 1 + c.n - j;
    rows.push_back(r);
  }
  if (c.wide_row) {
    DenseRow w{std::vector<double>(c.n, 0.0), 'L', 1500.0};
    w.coef[0] = 1e-5, w.coef[1] = 1e3;
    rows.push_back(w);
  }
  return make_dense_mip(c.n, 0, 1, rows, cost, -1);
}

class CutLevelsBySize : public BnbTest, public ::testing::WithParamInterface<level_case> {};

TEST_P(CutLevelsBySize, LevelsFollowTheModel) {
  const level_case c = GetParam();
  const DenseMip d = knapsack(c);
  load(d);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
  int top0 = 0, tree0 = 0, top = 0, tree = 0, heu = 0;
  const bnb_run r = run(
      0, false,
      [&](bnbdata &b) {
        b.general_mode |= 0x40;  // no fast enumeration
        top0 = b.cutlevel_top, tree0 = b.cutlevel_tree;
      },
      [&](bnbdata &b) { top = b.cutlevel_top, tree = b.cutlevel_tree, heu = b.heulevel; });
  ASSERT_NE(top0 & CUT_LEVEL_FLOW_COVER, 0);
  if (c.cuts_off) {
    EXPECT_EQ(top, 0);
    EXPECT_EQ(tree, 0);
  } else {
    EXPECT_EQ(top, c.no_flow ? (top0 & ~CUT_LEVEL_FLOW_COVER) : top0);
    EXPECT_EQ(tree, tree0);
  }
  EXPECT_EQ(heu, c.heu_lowest ? 1 : 3);
  const auto opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, *opt, 1e-6 * (std::fabs(*opt) + 1));
}

INSTANTIATE_TEST_SUITE_P(Models, CutLevelsBySize,
                         ::testing::Values(level_case{"four", 4, false, true, true, false},
                                           level_case{"five", 5, false, true, false, false},
                                           level_case{"twelve", 12, false, false, false, false},
                                           level_case{"twelve_wide", 12, true, false, false, true}),
                         [](const ::testing::TestParamInfo<level_case> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace tarvo_test
