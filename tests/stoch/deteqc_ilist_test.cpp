// The chance-constrained equivalent of an instruction-list core: the
// probability level's optimum through the list form, the layout of an
// indicator row's code (the core row, then the big-M term), an equality row
// split into two 'L' rows, a weighted set's level variable, and big-M
// missing from the number table.
#include <vector>

#include "instruct/store.h"
#include "model/model.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/spdata.h"
#include "stoch_fixture.h"

namespace stoch_test {
namespace {

constexpr int kD = 0;  // the stochastic parameter (demand)

class DeteqcIlist : public StochTest {
 protected:
  // C: min x  s.t.  x - d >= 0 (a 'G' row; 'E' when asked), d in {1, 2, 3, 4}.
  void load_c(char type = 'G') {
    tarvo_test::Lists l;
    l.nvars = 1;
    l.ub = {1e30};
    l.objective().x(0);
    l.constraint(type).x(0).words({EP_PUSH_SPAR, kD}).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(ZQloadStageData(model_, 1, std::vector<int>{0}.data(), std::vector<int>{0}.data()), 0);
    // Big-M enters the core's number table when the core is built.
    ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_BIGM, 10), 0);
    const int stages[] = {0};
    const double values[] = {1};
    ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0);
    const double v[] = {1, 2, 3, 4}, p[] = {0.25, 0.25, 0.25, 0.25};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, -1, -8, kD, 4, p, v, 0), 0);
  }
  void set(double level, double weight = 0, int sense = 'G') {
    const int rows[] = {0};
    ASSERT_EQ(ZQaddChanceConstraint(model_, sense, 1, rows, level, weight), 0);
  }
  double evobj() {
    double v = -1;
    EXPECT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_EVOBJ, -1, &v), 0);
    return v;
  }
  ZQmodel *deteqc(int *rc = nullptr) {
    int e = 0;
    ZQmodel *m = ZQgetDeteqModelPtr(model_, 2, &e);
    if (rc) *rc = e;
    return m;
  }
};

TEST_F(DeteqcIlist, LevelOptimaThroughTheList) {
  struct Case {
    double level, obj;
  };
  for (Case c : {Case{0.75, 3}, Case{0.5, 2}, Case{1, 4}}) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    load_c();
    set(c.level);
    int st = -1;
    ASSERT_EQ(ZQsolveSP(model_, &st), 0) << log_;
    EXPECT_NEAR(evobj(), c.obj, 1e-6);
  }
  int on = -1;
  EXPECT_EQ(ZQgetStocCCPInfo(model_, ZQ_IINFO_STOC_CC_NUM_ON, -1, 0, &on), 0);
  EXPECT_EQ(on, 0);
}

TEST_F(DeteqcIlist, IndicatorRowsEndWithTheBigMTerm) {
  load_c();
  set(0.75);
  ZQmodel *m = deteqc();
  ASSERT_NE(m, nullptr) << log_;
  EXPECT_EQ(m->nvars, 5);
  EXPECT_EQ(m->ncons, 5);
  const Instruction *s = m->instr;
  ASSERT_NE(s, nullptr);
  // Row k (k < 4) belongs to scenario k; its indicator is variable k + 1.
  for (int k = 0; k < 4; ++k) {
    const int beg = s->con.start[static_cast<size_t>(k)], len = s->con.len[static_cast<size_t>(k)];
    const int *w = s->con.code.data() + beg + len - 6;
    EXPECT_EQ(w[0], EP_PUSH_VAR) << k;
    EXPECT_EQ(w[1], k + 1) << k;
    EXPECT_EQ(w[2], EP_PUSH_NUM) << k;
    EXPECT_EQ(s->nums.values[static_cast<size_t>(w[3])], 10) << k;
    EXPECT_EQ(w[4], EP_MULTIPLY) << k;
    EXPECT_EQ(w[5], EP_PLUS) << k;
    EXPECT_EQ(sp_cc_indicator(model_->spdata, 0, k, nullptr), k + 1);
  }
}

TEST_F(DeteqcIlist, EqualityRowsSplitAndWeightedLevel) {
  load_c('E');
  set(0.75, 2);
  ZQmodel *m = deteqc();
  ASSERT_NE(m, nullptr) << log_;
  // Two 'L' rows per realization, the probability row 'E'; a level variable.
  EXPECT_EQ(m->ncons, 9);
  EXPECT_EQ(m->nvars, 6);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(m->contype[r], 'L') << r;
  EXPECT_EQ(m->contype[8], 'E');
  const Instruction *s = m->instr;
  ASSERT_NE(s, nullptr);
  const int beg = s->con.start[1], len = s->con.len[1];
  EXPECT_EQ(s->con.code[static_cast<size_t>(beg + len - 7)], EP_NEGATE);
  EXPECT_EQ(m->lb[5], 0.75);
  EXPECT_EQ(m->ub[5], 1);
}

TEST_F(DeteqcIlist, MissingBigMIsRefusedAndNothingKept) {
  load_c();
  set(0.75);
  ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_BIGM, 12345.5), 0);
  int rc = 0;
  EXPECT_EQ(deteqc(&rc), nullptr);
  EXPECT_EQ(rc, ZQERR_SP_STOCHASTIC_PARAMETER_DOES_NOT_VALID_OUTCOME);
  EXPECT_FALSE(model_->spdata->chance.built);
}

}  // namespace
}  // namespace stoch_test
