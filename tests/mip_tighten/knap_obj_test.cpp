// The objective knapsack of the root set-up: the cutoff an equality row
// gives must stay above every feasible point, the columns outside the row
// included, in both senses; the step stays out of models it does not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "mip/bnb/bnb_knap_obj.h"
#include "tight_fixture.h"

namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

class KnapObj : public tarvo_test::TightTest {
 protected:
  // min 3x0 + 3x1 + 2x2 + 20x3; 2x0 + 3x1 + 4x2 = 5; x3 >= 1. The row
  // allows at most 6 over its columns, x3 adds 20: optimum 26 (x0, x1, x3),
  // reached only by the search (the relaxation takes x2 and a third of x1).
  // The row is listed by hand: the set-up lists only rows over every column.
  DenseMip model(double sense) {
    DenseMip d = make_dense_mip(4, 0, 1, {{{2, 3, 4, 0}, 'E', 5}, {{0, 0, 0, 1}, 'G', 1}});
    d.cost = {3, 3, 2, 20};
    for (double &c : d.cost) c *= sense;
    d.objsense = sense < 0 ? -1 : 1;
    return d;
  }
  void list_rows(std::vector<int> rows) {
    rows_ = std::move(rows);
    bnb_->knap_rows = rows_.data();
    bnb_->n_knap_rows = static_cast<int>(rows_.size());
  }
  std::vector<int> rows_;
};

TEST_F(KnapObj, EqualityRowCutoffCoversTheColumnsOutsideIt) {
  for (double sense : {1.0, -1.0}) {
    SCOPED_TRACE(sense);
    build(model(sense));
    bnbdata &b = *bnb_;
    ASSERT_EQ(b.ip.nbin, 4);
    ASSERT_TRUE(b.lp.rowclass[0] == 1 || b.lp.rowclass[0] == 2);
    list_rows({0});
    int st = -1;
    ASSERT_EQ(bnb_bound_knap_obj(&b, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(b.usecutoffobj, 1);
    EXPECT_NEAR(b.cutoff, 26.00005, 1e-9);  // minimisation sense
    EXPECT_NEAR(b.cutoffobj, sense * 26.00005, 1e-9);
    TearDown();
    SetUp();
  }
}

TEST_F(KnapObj, StaysOutOfModelsItDoesNotFit) {
  struct Case {
    const char *what;
    bool general, incumbent, no_rows;
  } cases[] = {{"general integer column", true, false, false},
               {"incumbent known", false, true, false},
               {"no listed rows", false, false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DenseMip d = model(1.0);
    if (c.general) d.ub[3] = 3;
    build(d);
    bnbdata &b = *bnb_;
    if (!c.no_rows) list_rows({0});
    if (c.incumbent) b.cutoff = 40;
    int st = -1;
    EXPECT_EQ(bnb_bound_knap_obj(&b, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(b.usecutoffobj, 0);
    TearDown();
    SetUp();
  }
}

// Pure 0-1 models whose rows hold every column (the rows the set-up lists
// for this step), equalities and inequalities, both senses, through the
// whole solve against enumeration.
TEST(KnapObjSolve, FullRowBinaryModelsKeepTheirOptima) {
  std::mt19937 g(5);
  std::uniform_int_distribution<int> coef(1, 9), sign(0, 3), cost(-9, 9), rows(1, 3), len(4, 9);
  int checked = 0;
  for (int t = 0; t < 300; ++t) {
    DenseMip d;
    d.n = len(g), d.m = rows(g);
    d.lb.assign(d.n, 0), d.ub.assign(d.n, 1);
    for (int j = 0; j < d.n; ++j) d.cost.push_back(cost(g));
    d.objsense = sign(g) == 0 ? -1 : 1;
    for (int i = 0; i < d.m; ++i) {
      double sum = 0;
      for (int j = 0; j < d.n; ++j) {
        const double a = (sign(g) == 0 ? -1 : 1) * coef(g);
        d.a.push_back(a);
        sum += std::fabs(a);
      }
      const int kind = sign(g);
      d.sense.push_back(kind == 0 ? 'E' : kind == 1 ? 'G' : 'L');
      d.rhs.push_back(std::round(sum * (kind == 0 ? 0.3 : 0.4)));
    }
    const auto opt = tarvo_test::oracle_optimum(d);
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ZQmodel *m = ZQcreateModel(env, &rc);
    ASSERT_EQ(tarvo_test::load_dense_mip(m, d), 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (t % 2) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
    int status = -1;
    double obj = 0;
    rc = ZQsolveMIP(m, &status);
    ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
    SCOPED_TRACE(testing::Message() << "model " << t);
    EXPECT_EQ(rc, 0);
    if (opt) {
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, *opt, 1e-6);
      ++checked;
    } else {
      EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
    }
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
