// Method 4 on a chance-constrained model: the projected search over one
// relaxation gene per scenario reaches the equivalent's optimum, the
// standard search leaves its instance on the equivalent for the solution
// loader, an unknown form is refused after the equivalent exists, and the
// projected direct model's elastic columns of a scenario that shares its
// realization act on that realization's rows.
#include <string>
#include <vector>

#include "model/model.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/spdata.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

class DeteqcGa : public StochTest {
 protected:
  // min x, x >= 0; row 0: x >= d; a 'G' set at level 0.75.
  void load_c(std::vector<double> d = {1, 2, 3, 4}) {
    DenseLp lp;
    lp.m = 1, lp.n = 1;
    lp.a = {1};
    lp.rhs = {1};
    lp.types.assign(1, 'G');
    lp.cost = {1};
    lp.lb = {0};
    lp.ub = {1e30};
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(staged(1, {0}, {0}), 0);
    std::vector<double> p(d.size(), 1.0 / static_cast<double>(d.size()));
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, static_cast<int>(d.size()), p.data(), d.data(), 0), 0);
    ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_BIGM, 10), 0);
    const int rows[] = {0};
    ASSERT_EQ(ZQaddChanceConstraint(model_, 'G', 1, rows, 0.75, 0), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 4), 0);
    for (ZQenv *e : {env_}) {
      ZQsetEnvIntParameter(e, ZQ_IPARAM_GA_NGEN, 15);
      ZQsetEnvIntParameter(e, ZQ_IPARAM_GA_POPSIZE, 16);
    }
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_NGEN, 15), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_POPSIZE, 16), 0);
  }
  int solve(int form) {
    EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DS_SUBFORM, form), 0);
    int st = -1;
    return ZQsolveSP(model_, &st);
  }
};

TEST_F(DeteqcGa, ProjectedSearchFindsTheLevelOptimum) {
  load_c();
  ASSERT_EQ(solve(1), 0) << log_;
  EXPECT_NE(log_.find("Best objective (#id:0) : 3"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Feasible solution found."), std::string::npos);
}

TEST_F(DeteqcGa, StandardSearchLeavesItsInstanceOnTheEquivalent) {
  load_c();
  ASSERT_EQ(solve(0), 0) << log_;
  ZQmodel *C = model_->spdata->stoc.deteqChance;
  ASSERT_NE(C, nullptr);
  ASSERT_NE(C->ga_instance, nullptr);
  EXPECT_EQ(ZQloadGASolution(C, 0), 0);
}

TEST_F(DeteqcGa, UnknownFormIsRefusedAfterTheEquivalentIsBuilt) {
  load_c();
  EXPECT_EQ(solve(2), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_NE(model_->spdata->stoc.deteqChance, nullptr);
}

TEST_F(DeteqcGa, MergedScenarioOpensItsRealizationsRow) {
  load_c({2, 1, 2, 1});
  SPData *d = model_->spdata;
  ASSERT_EQ(ZOV_buildCCPDirectModel(d), 0) << log_;
  ZQmodel *D = d->stoc.ccpDirect;
  ASSERT_NE(D, nullptr);
  // Rows: the core row (realization 2) and the row of realization 1; one
  // elastic column per scenario after the core column.
  ASSERT_EQ(D->ncons, 2);
  ASSERT_EQ(D->nvars, 5);
  std::vector<int> beg(6), len(5), rows(16);
  std::vector<double> val(16);
  ASSERT_EQ(ZQgetLPData(D, nullptr, nullptr, nullptr, nullptr, nullptr, beg.data(), len.data(), val.data(), rows.data(),
                        nullptr, nullptr),
            0);
  const int expected_row[] = {0, 1, 0, 1};
  for (int s = 0; s < 4; ++s) {
    const int col = 1 + s;
    ASSERT_EQ(len[static_cast<size_t>(col)], 1) << s;
    EXPECT_EQ(rows[static_cast<size_t>(beg[static_cast<size_t>(col)])], expected_row[s]) << s;
    EXPECT_EQ(val[static_cast<size_t>(beg[static_cast<size_t>(col)])], 1.0) << s;  // 'G' rows
  }
}

}  // namespace
}  // namespace stoch_test
