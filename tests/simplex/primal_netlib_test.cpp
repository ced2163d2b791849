// The primal simplex end to end on small netlib models: the optimum against
// the published value, under each pricing rule, and the installed solution
// checked for consistency (row activities against slacks, reduced costs
// against the duals, complementarity, a basis of exactly m members).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/model.h"
#include "simplex/primal.h"
#include "tarvo.h"

namespace {

using tarvo_test::read_optima;

// One run: a model with a pricing rule and a partial-pricing variant.
struct Case {
  const char *model;
  int ppricing;  // ZQ_IPARAM_SPLEX_PPRICING
  int ppartial;  // ZQ_IPARAM_LP_PPARTIAL
};

// Test names may hold only letters, digits and underscores, so 1 is added to keep the value -1
// from printing a minus sign: afiro with -1 and 0 becomes afiro_price0_part1.
std::string case_name(const testing::TestParamInfo<Case> &info) {
  std::string s = std::string(info.param.model) + "_price" +
                  std::to_string(info.param.ppricing + 1) + "_part" +
                  std::to_string(info.param.ppartial + 1);
  return s;
}

class PrimalNetlib : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    TARVO_READ_NETLIB(model_, GetParam().model, 1);
  }
  // Runs even when SetUp stopped at a failed assertion, hence the null checks. The model goes
  // before the environment it was created in.
  void TearDown() override {
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

// Checks the installed solution against the model's data.
void check_solution(ZQmodel *md) {
  const int m = md->ncons, n = md->nvars;
  const ZQsol *s = md->sol;
  ASSERT_NE(s, nullptr);
  // One pass over the columns builds both products: act is A times x, and aty is A transposed
  // times y.
  std::vector<double> act(static_cast<size_t>(m), 0.0), aty(static_cast<size_t>(n), 0.0);
  double xscale = 1.0;
  for (int j = 0; j < n; ++j) {
    // The end comes from the column's length, not the next column's start, so gaps between columns
    // do no harm.
    for (int k = md->acol_beg[j]; k < md->acol_beg[j] + md->acol_len[j]; ++k) {
      act[md->arow[k]] += md->acoef[k] * s->x[j];
      aty[j] += md->acoef[k] * s->y[md->arow[k]];
    }
    // Rounding errors in a row's activity grow with the size of x, so the largest entry, at least
    // 1, widens the slack tolerance below.
    xscale = std::max(xscale, std::fabs(s->x[j]));
  }
  int nbasic = 0;
  for (int i = 0; i < m; ++i) {
    EXPECT_NEAR(s->slack[i], md->rhs[i] - act[i], 1e-6 * (1 + std::fabs(md->rhs[i])) * xscale)
        << "row " << i;
    const char t = md->contype[i];
    // Slack is right side minus activity, so it may not be negative in an "L" row nor positive in
    // a "G" row, apart from the tolerance.
    if (t == 'L') {
      EXPECT_GT(s->slack[i], -1e-5 * (1 + std::fabs(md->rhs[i])));
    }
    if (t == 'G') {
      EXPECT_LT(s->slack[i], 1e-5 * (1 + std::fabs(md->rhs[i])));
    }
    // A status of 0 or more is a basis position; nonbasic variables have negative ones.
    if (s->rbas[i] >= 0) ++nbasic;
  }
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(s->dj[j], md->cost[j] - aty[j], 1e-6 * (1 + std::fabs(md->cost[j]))) << "col " << j;
    EXPECT_GE(s->x[j], md->lb[j] - 1e-5 * (1 + std::fabs(md->lb[j])));
    EXPECT_LE(s->x[j], md->ub[j] + 1e-5 * (1 + std::fabs(md->ub[j])));
    if (s->cbas[j] >= 0) {
      ++nbasic;
      // Complementarity: a basic column must have reduced cost zero.
      EXPECT_NEAR(s->dj[j], 0.0, 1e-6 * (1 + std::fabs(md->cost[j])));
    }
  }
  EXPECT_EQ(nbasic, m);
}

TEST_P(PrimalNetlib, ReachesThePublishedOptimum) {
  const Case &c = GetParam();
  auto opt = read_optima();
  // Must come before the lookup below, because operator[] on a missing name would insert 0 and
  // compare against that.
  ASSERT_TRUE(opt.count(c.model));
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_PPRICING, c.ppricing), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PPARTIAL, c.ppartial), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  int status = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MODEL_STATUS, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  const double ref = opt[c.model];
  // Relative for large optima and absolute near zero: a reference of -464.75 allows about 4.6e-4,
  // one of 0.5 allows 1e-6.
  EXPECT_NEAR(obj, ref, 1e-6 * std::max(1.0, std::fabs(ref))) << c.model;
  check_solution(model_);
}

// The three values of a case together must be unique, since they form the test's name; adlittle
// appears four times with different settings.
INSTANTIATE_TEST_SUITE_P(
    Small, PrimalNetlib,
    testing::Values(Case{"afiro", -1, 0}, Case{"sc50a", -1, 0}, Case{"sc50b", -1, 0},
                    Case{"adlittle", -1, 0}, Case{"blend", -1, 0}, Case{"share2b", -1, 0},
                    Case{"sc105", -1, 0}, Case{"kb2", -1, 0}, Case{"stocfor1", -1, 0},
                    Case{"boeing2", -1, 0}, Case{"recipe", -1, 0}, Case{"israel", -1, 0},
                    Case{"seba", -1, 0},
                    // each pricing rule and partial-pricing variant
                    Case{"adlittle", 0, 1}, Case{"adlittle", 0, 3}, Case{"adlittle", 0, -1},
                    Case{"share2b", 1, 0}, Case{"share2b", 2, 0}, Case{"share2b", 3, 0},
                    Case{"blend", 0, 3}, Case{"blend", 2, 0}, Case{"kb2", 1, 0}),
    case_name);

}  // namespace
