// The chance-constrained equivalent of a matrix core and its slack report:
// the probability level picks how many realizations may be relaxed, merged
// realizations share one indicator, weighted sets carry a level column into
// the objective, the data refusals, the kept model and a failed build that
// keeps no bookkeeping behind.
#include <cmath>
#include <string>
#include <vector>

#include "stoch/chance/chance_cc.h"
#include "stoch/spdata.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

// Fixture for a one-variable model whose optimum can be read off by hand: x must cover the demands
// that are not relaxed. Tests call load_c() first, then set() to add the chance constraint, and
// then build or solve. Each optional flag of load_c() adds random data that the Refusals test
// expects to be turned down.
class Deteqc : public StochTest {
 protected:
  // min x, x >= 0; row 0: x >= d, d in `d` with equal probabilities.
  void load_c(std::vector<double> d = {1, 2, 3, 4}, bool random_cost = false, bool extra_row = false) {
    DenseLp lp;
    lp.m = extra_row ? 2 : 1, lp.n = 1;
    // The optional second row, x <= 100, has a right-hand side of its own that turns random below,
    // yet set() puts only row 0 in a chance constraint.
    lp.a = extra_row ? std::vector<double>{1, 1} : std::vector<double>{1};
    lp.rhs = extra_row ? std::vector<double>{1, 100} : std::vector<double>{1};
    lp.types = extra_row ? "GL" : "G";
    lp.cost = {1};
    lp.lb = {0};
    lp.ub = {1e30};
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(staged(1, std::vector<int>(static_cast<size_t>(lp.m), 0), {0}), 0);
    // Equal weights, so with four demands each scenario counts 0.25 and with two it counts 0.5.
    // The expected optima rely on this.
    std::vector<double> p(d.size(), 1.0 / static_cast<double>(d.size()));
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, static_cast<int>(d.size()), p.data(), d.data(), 0), 0);
    if (random_cost) {
      std::vector<double> c = {1, 2};
      std::vector<double> q = {0.5, 0.5};
      ASSERT_EQ(ZQaddDiscreteIndep(model_, -1, 0, -1, 2, q.data(), c.data(), 0), 0);
    }
    if (extra_row) {
      std::vector<double> e = {50, 60};
      std::vector<double> q = {0.5, 0.5};
      ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 2, q.data(), e.data(), 0), 0);
    }
    // M has to exceed the largest shortfall. With demands up to 4 and x >= 0, a relaxed row x +
    // 10z >= d holds even at x = 0.
    ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_BIGM, 10), 0);
  }
  void set(double level, double weight = 0) {
    const int rows[] = {0};
    ASSERT_EQ(ZQaddChanceConstraint(model_, 'G', 1, rows, level, weight), 0);
  }
  // Reads the objective whatever the solve returned, so a caller that cares about failure must
  // pass rc_out.
  double solve_obj(int *rc_out = nullptr) {
    int st = -1;
    const int rc = ZQsolveSP(model_, &st);
    if (rc_out) *rc_out = rc;
    double v = -1;
    EXPECT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_EVOBJ, -1, &v), 0);
    return v;
  }
  // Asks for equivalent type 2, the chance-constrained one. A refusal comes back as a null
  // pointer, with its code in rc when the caller passes one.
  ZQmodel *deteqc(int *rc = nullptr) {
    int e = 0;
    ZQmodel *m = ZQgetDeteqModelPtr(model_, 2, &e);
    if (rc) *rc = e;
    return m;
  }
};

// A level of 0.75 lets scenarios worth 0.25 fail, so d = 4 is given up and x = 3. At 0.5 both 3
// and 4 go and x = 2, at 0.25 only d = 1 is left, and at 1 nothing may be relaxed and x = 4.
TEST_F(Deteqc, LevelPicksTheRelaxedRealizations) {
  struct Case {
    double level, obj;
    int on;  // scenarios whose indicator is at 1, -1 not checked
  };
  for (Case c : {Case{0.75, 3, 1}, Case{0.5, 2, 2}, Case{1, 4, -1}, Case{0.25, 1, -1}}) {
    SCOPED_TRACE(c.level);
    // The cases share one test body, so the fixture is rebuilt by hand. Otherwise the data and
    // chance constraint of the previous case would still be loaded.
    TearDown();
    SetUp();
    load_c();
    set(c.level);
    int rc = -1;
    EXPECT_NEAR(solve_obj(&rc), c.obj, 1e-7);
    EXPECT_EQ(rc, 0);
    if (c.on >= 0) {
      int on = -1;
      EXPECT_EQ(ZQgetStocCCPInfo(model_, ZQ_IINFO_STOC_CC_NUM_ON, -1, 0, &on), 0);
      EXPECT_EQ(on, c.on);
    }
  }
}

TEST_F(Deteqc, LayoutAndKeptModel) {
  load_c();
  set(0.75);
  ZQmodel *m = deteqc();
  ASSERT_NE(m, nullptr);
  // A second request returns the same pointer, so the model is kept rather than rebuilt.
  EXPECT_EQ(deteqc(), m);
  int rows = 0, cols = 0;
  ASSERT_EQ(ZQgetInfo(m, ZQ_IINFO_NUM_CONS, &rows), 0);
  ASSERT_EQ(ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &cols), 0);
  // One core column plus four indicators, and four demand rows plus the probability row.
  EXPECT_EQ(cols, 5);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(m->contype[4], 'L');
  // The probability row caps the relaxed weight at 1 - level: the sum of 0.25z is at most 0.25.
  EXPECT_NEAR(m->rhs[4], 0.25, 1e-15);
  // Scenario s's rows: s = 0 the core row, then one appended row each; the
  // indicators follow the ascending values 1, 2, 3, 4.
  for (int s = 0; s < 4; ++s) {
    int first = -1;
    EXPECT_EQ(sp_cc_indicator(model_->spdata, 0, s, &first), 1 + s);
    EXPECT_EQ(first, s == 0 ? 0 : s);
  }
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(m->vartype[k], 'B') << k;
}

// An equality x = d becomes x - 10z <= d and -x - 10z <= -d, so a single indicator switches off
// both directions.
TEST_F(Deteqc, EqualityRowsGetNegatedCopiesRelaxedByTheirIndicator) {
  DenseLp lp;
  lp.m = 1, lp.n = 1;
  lp.a = {1};
  lp.rhs = {1};
  lp.types.assign(1, 'E');
  lp.cost = {1};
  lp.lb = {0};
  lp.ub = {1e30};
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(staged(1, {0}, {0}), 0);
  std::vector<double> p = {0.5, 0.5}, d = {1, 2};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, 2, p.data(), d.data(), 0), 0);
  ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_BIGM, 10), 0);
  set(0.5);
  ZQmodel *m = deteqc();
  ASSERT_NE(m, nullptr) << log_;
  // Row 0 the core row as 'L', row 1 its negated copy, rows 2 and 3 the
  // same for d = 2, row 4 the probability row.
  ASSERT_EQ(m->ncons, 5);
  ASSERT_EQ(m->nvars, 3);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(m->contype[r], 'L') << r;
  EXPECT_EQ(m->rhs[1], -1);
  EXPECT_EQ(m->rhs[3], -2);
  // Column starts take one entry more than the three columns. The 16 slots cover the ten nonzeros:
  // four for x and three for each indicator.
  std::vector<int> beg(4), len(3), rows(16);
  std::vector<double> val(16);
  ASSERT_EQ(ZQgetLPData(m, nullptr, nullptr, nullptr, nullptr, nullptr, beg.data(), len.data(), val.data(), rows.data(),
                        nullptr, nullptr),
            0);
  // Each indicator relaxes its own row and copy by -M (and enters the
  // probability row with 0.5).
  for (int k = 0; k < 2; ++k) {
    const int col = 1 + k, b = beg[static_cast<size_t>(col)];
    ASSERT_EQ(len[static_cast<size_t>(col)], 3) << k;
    EXPECT_EQ(rows[static_cast<size_t>(b)], 2 * k);
    EXPECT_EQ(val[static_cast<size_t>(b)], -10);
    EXPECT_EQ(rows[static_cast<size_t>(b) + 1], 2 * k + 1);
    EXPECT_EQ(val[static_cast<size_t>(b) + 1], -10);
  }
  // With half the weight free, d = 2 is relaxed and x = 1. Its negated copy then reads -1 - 10 <=
  // -2, which holds.
  EXPECT_NEAR(solve_obj(), 1, 1e-7);
}

// Realizations are numbered by first appearance, so the core row keeps 2 and the appended row gets
// 1. Each carries the summed weight of its two scenarios, 0.5, and level 0.5 therefore allows
// exactly one to be relaxed.
TEST_F(Deteqc, EqualDataShareOneIndicator) {
  load_c({2, 1, 2, 1});
  set(0.5);
  ZQmodel *m = deteqc();
  ASSERT_NE(m, nullptr);
  // Two realizations: 2 (scenarios 0, 2, the core row) and 1 (scenarios 1, 3).
  EXPECT_EQ(m->nvars, 3);
  EXPECT_EQ(m->ncons, 3);
  const SPData *d = model_->spdata;
  EXPECT_EQ(sp_cc_indicator(d, 0, 0, nullptr), sp_cc_indicator(d, 0, 2, nullptr));
  EXPECT_EQ(sp_cc_indicator(d, 0, 1, nullptr), sp_cc_indicator(d, 0, 3, nullptr));
  EXPECT_NE(sp_cc_indicator(d, 0, 0, nullptr), sp_cc_indicator(d, 0, 1, nullptr));
  EXPECT_NEAR(solve_obj(), 1, 1e-7);
  int on = -1;
  EXPECT_EQ(ZQgetStocCCPInfo(model_, ZQ_IINFO_STOC_CC_NUM_ON, -1, 0, &on), 0);
  // The count is in scenarios, not indicator columns: one column at 1 stands for two scenarios.
  EXPECT_EQ(on, 2);  // both scenarios of the relaxed realization 2
  double level = -1;
  EXPECT_EQ(ZQgetStocCCPInfo(model_, ZQ_DINFO_STOC_CC_LEVEL, -1, 0, &level), 0);
  EXPECT_NEAR(level, 0.5, 1e-9);
}

// The level becomes a variable in [0.75, 1] with cost w, tied by an equality row: relaxed weight
// plus level equals 1. For w = 2, x = 3 at level 0.75 costs 3 + 1.5 = 4.5, against 6 at level 1.
// For w = -2 the same point gives 1.5, against 4 - 2 = 2.
TEST_F(Deteqc, WeightedSetCarriesTheLevelColumn) {
  for (double w : {2.0, -2.0}) {
    SCOPED_TRACE(w);
    TearDown();
    SetUp();
    load_c();
    set(0.75, w);
    ZQmodel *m = deteqc();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nvars, 6);
    EXPECT_EQ(m->contype[m->ncons - 1], 'E');
    EXPECT_EQ(m->rhs[m->ncons - 1], 1);
    EXPECT_EQ(m->lb[5], 0.75);
    EXPECT_EQ(m->ub[5], 1);
    EXPECT_NEAR(solve_obj(), w > 0 ? 4.5 : 1.5, 1e-7);
  }
}

TEST_F(Deteqc, SlackReportResetsIndicatorsThatRelaxNothing) {
  load_c();
  set(0.75);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_PRINT_LEVEL, 2), 0);
  EXPECT_NEAR(solve_obj(), 3, 1e-7);
  EXPECT_NE(log_.find("CC{0} is violated by 1 scenarios"), std::string::npos) << log_;
  // This is the kept model that was just solved, so its solution vector can be edited in place to
  // pose cases for the slack pass.
  ZQmodel *m = deteqc();
  ASSERT_NE(m, nullptr);
  // d = 1 (column 1) holds at x = 3; d = 4 (column 4) does not.
  m->mipsol->mip_x[1] = 1;
  m->mipsol->mip_x[4] = 0.4;
  ASSERT_EQ(XSPGA_CalcCCPSlacks(model_->spdata, m, 4), 0);
  EXPECT_EQ(m->mipsol->mip_x[1], 0);
  // An indicator whose row is violated keeps its value, even a fractional one; it is not rounded
  // up to 1.
  EXPECT_EQ(m->mipsol->mip_x[4], 0.4);
  m->mipsol->mip_x[4] = 1;
  ASSERT_EQ(XSPGA_CalcCCPSlacks(model_->spdata, m, 4), 0);
  EXPECT_EQ(m->mipsol->mip_x[4], 1);
  int on = -1;
  EXPECT_EQ(ZQgetStocCCPInfo(model_, ZQ_IINFO_STOC_CC_NUM_ON, -1, 0, &on), 0);
  EXPECT_EQ(on, 1);
}

// The three cases are a random cost, a random row outside the chance constraint, and an equivalent
// type of 0. Each is refused with its own code by the solve, not while the data is loaded.
TEST_F(Deteqc, Refusals) {
  struct Case {
    bool cost, row;
    int deteq_type;
    int rc;
  };
  for (Case c : {Case{true, false, -1, ZQERR_BAD_MODEL},
                 Case{false, true, -1, ZQERR_SP_THERE_EXISTS_STOCHASTIC_ROWS_NOT_LOADED},
                 Case{false, false, 0, ZQERR_ERROR_IN_INPUT}}) {
    TearDown();
    SetUp();
    load_c({1, 2, 3, 4}, c.cost, c.row);
    set(0.75);
    if (c.deteq_type >= 0) {
      ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DETEQ_TYPE, c.deteq_type), 0);
    }
    int st = -1;
    EXPECT_EQ(ZQsolveSP(model_, &st), c.rc);
  }
}

TEST_F(Deteqc, NoSetsAndNoData) {
  // No set() call follows, so the model has random data but no chance constraint.
  load_c();
  int rc = 0;
  EXPECT_EQ(ZOV_getDeteqChanceModel(model_->spdata, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_SP_NO_CHANCE_CONSTRAINTS_WERE_LOADED);
  EXPECT_EQ(ZOV_getDeteqChanceModel(nullptr, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
}

// Returning nonzero asks the library to stop. Doing so at this one location lets the build start
// and then breaks it off partway.
int stop_at_scenario(ZQmodel *, int location, void *) { return location == 18 ? 1 : 0; }

TEST_F(Deteqc, FailedBuildKeepsNoBookkeeping) {
  load_c();
  set(0.75);
  ASSERT_EQ(ZQsetCallback(model_, stop_at_scenario, nullptr), 0);
  int rc = 0;
  EXPECT_EQ(deteqc(&rc), nullptr);
  EXPECT_EQ(rc, ZQERR_USER_INTERRUPT);
  EXPECT_FALSE(model_->spdata->chance.built);
  EXPECT_EQ(model_->spdata->stoc.deteqChance, nullptr);
  // The callback must go before the retry, or it would interrupt that build too. The retry having
  // just five columns shows that nothing of the first attempt was carried over.
  ASSERT_EQ(ZQsetCallback(model_, nullptr, nullptr), 0);
  ZQmodel *m = deteqc(&rc);
  EXPECT_EQ(rc, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nvars, 5);
}

// Demand rows take the core row's name plus a six-digit scenario suffix, and the probability row
// is named after its set. The core column stays X, while indicator column 3 belongs to scenario 2
// because indicators start at column 1.
TEST_F(Deteqc, NamesOfRowsAndColumns) {
  load_c();
  char r0[] = "DEMAND", cx[] = "X";
  char *rows[] = {r0}, *cols[] = {cx};
  ASSERT_EQ(ZQloadNameData(model_, "C", nullptr, nullptr, nullptr, nullptr, rows, cols, nullptr), 0);
  set(0.75);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NAMEDATA_LEVEL, 3), 0);
  ZQmodel *m = deteqc();
  ASSERT_NE(m, nullptr);
  char name[256];
  struct Case {
    bool row;
    int index;
    const char *name;
  };
  for (Case c : {Case{true, 0, "DEMAND_SC000000"}, Case{true, 2, "DEMAND_SC000002"}, Case{true, 4, "P_CC0"},
                 Case{false, 0, "X"}, Case{false, 3, "ZZ0_SC000002"}}) {
    ASSERT_EQ(c.row ? ZQgetConstraintNamei(m, c.index, name) : ZQgetVariableNamej(m, c.index, name), 0);
    EXPECT_STREQ(name, c.name);
  }
}

}  // namespace
}  // namespace stoch_test
