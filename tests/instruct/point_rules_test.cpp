// Point rules at the edges the operators define: domain violations (value
// written, 2019), singular points with finite limits, comparison
// tolerances, integer parts, and the user function (a copy of its
// arguments, a push for no arguments, failures counted).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/raw_rows.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

struct Edge {
  std::vector<int> words;  // opcode and count words over x0 .. x(k-1)
  std::vector<double> x;   // the point
  double value;            // expected value
  int status;              // expected status of a value run
  double d0;               // expected forward partial by x0 (NAN: not checked)
};

class PointRulesTest : public ListsTest {
 protected:
  // Loads op(x0..) as the objective of a fresh model and evaluates it.
  void check(const Edge &e) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    Lists l;
    l.nvars = static_cast<int>(e.x.size());
    l.objective();
    for (int k = 0; k < l.nvars; ++k) l.x(k);
    l.row->insert(l.row->end(), e.words.begin(), e.words.end());
    l.lb.assign(e.x.size(), -1e3), l.ub.assign(e.x.size(), 1e3);
    ASSERT_EQ(l.load(m), 0);
    tarvo_test::keep_raw_rows(m, l);  // the interpreter, not the loader's rewrites
    double v = 0, d = 0;
    EXPECT_EQ(ZQexecuteInstruct(m, 1, 0, 0, 0, 0, 0, e.x.data(), nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              e.status);
    EXPECT_DOUBLE_EQ(v, e.value);
    if (!std::isnan(e.d0)) {
      ZQexecuteInstruct(m, 2, 0, 0, 0, 0, 0, e.x.data(), nullptr, nullptr, &v, &d, nullptr,
                        nullptr);
      EXPECT_NEAR(d, e.d0, 1e-12 * (1 + std::fabs(e.d0)));
    }
    ZQdeleteModel(&m);
  }
};

TEST_F(PointRulesTest, EdgesOfTheOneAndTwoOperandRules) {
  const double nan = NAN, pi = 3.141592653589793;
  const std::vector<Edge> table = {
      {{EP_SQRT}, {-4}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_SQRT}, {0}, 0, 0, 1e15},
      {{EP_LN}, {0}, -1e30, 0, nan},
      {{EP_LN}, {-1}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_ASIN}, {1}, pi / 2, 0, 1e30},
      {{EP_EXP}, {710}, 1.7976931348623157e308, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_TANH}, {800}, 1, 0, 0},
      {{EP_EXPMODIV}, {-1}, 1 - std::exp(-1.0), 0, nan},
      {{EP_EXPMODIV}, {0}, 1, 0, 0.5},
      {{EP_INT}, {-2}, -2, 0, 1},
      {{EP_INT}, {-2.5}, -3, 0, 1},
      {{EP_PSN}, {0}, 0.5, 0, 0.3989422804014327},
      {{EP_NORMSINV}, {1.5}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_ATAN2}, {0, 1}, pi / 2, 0, -1},
      {{EP_ATAN2}, {0, 0}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_ATAN2R}, {1, 0}, pi / 2, 0, 0},
      {{EP_LOGB}, {8, 2}, 3, 0, nan},
      {{EP_LOGB}, {8, 1}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_LMTD}, {4, 4}, 4, 0, 0.5},
      {{EP_RLMTD}, {2, 2}, 0.5, 0, -0.125},
      {{EP_SIGNPOWER}, {-8, 2}, -64, 0, 16},
      {{EP_WRAP}, {7, 5}, 2, 0, 1},
      {{EP_WRAP}, {5, 5}, 5, 0, 1},
      {{EP_WRAP}, {-3, 5}, -3, 0, 1},  // truncation toward zero
      {{EP_WRAP}, {7, -5}, 2, 0, 1},
      {{EP_WRAP}, {7, 0}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_FPA}, {0, 5}, 5, 0, -15},
      {{EP_FPL}, {0, 5}, 1, 0, -5},
      {{EP_NORMPDF}, {1, 0, 2}, 0.3520653267642995 / 2, 0, -0.5 * 0.3520653267642995 / 4},
      {{EP_NORMCDF}, {1, 0, 2}, 0.6914624612740131, 0, 0.3520653267642995 / 2},
      {{EP_NORMPDF}, {1, 0, 0}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_NPV, 3}, {0.1, 110, 121}, 200, 0, -(110 / std::pow(1.1, 2) + 2 * 121 / std::pow(1.1, 3))},
      {{EP_LOGSUMEXP, 2}, {710, 0}, 709.782712893384, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_EQUAL}, {1, 1 + 2e-15}, 1, 0, nan},
      {{EP_EQUAL}, {1, 1 + 1e-13}, 0, 0, nan},
      {{EP_GTOREQ}, {1, 1 + 3e-15}, 1, 0, nan},
      {{EP_GTOREQ}, {1, 1 + 1e-14}, 0, 0, nan},
      {{EP_LTOREQ}, {1 + 1e-14, 1}, 1, 0, nan},
      {{EP_NOT}, {nan}, 0, 0, 0},
      {{EP_MULTINV, 5}, {0, 0.3, 0.7, 10, 20}, 10, 0, 10 / 0.7},
      {{EP_MULTINV, 5}, {1.2, 0.3, 0.7, 10, 20}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_VLOOKUP, 3, 0}, {4, 1, 5, 5, 10, 20, 30}, 1e30, ZQERR_NUMERIC_INSTABILITY, nan},
      {{EP_VLOOKUP, 3, 0}, {5, 1, 5, 5, 10, 20, 30}, 20, 0, 0},
      {{EP_VLOOKUP, 3, 1}, {100, 1, 5, 9, 10, 20, 30}, 30, 0, 0},
      {{EP_SUMIF, 3}, {2, 2, 5, 2, 10, 20, 30}, 40, 0, nan},
  };
  for (const Edge &e : table) {
    SCOPED_TRACE("opcode " + std::to_string(e.words[0]) + " at " + std::to_string(e.x[0]));
    check(e);
  }
}

TEST_F(PointRulesTest, CountsOutOfRangeAreSyntaxErrors) {
  for (std::vector<int> words : {std::vector<int>{EP_STDEV, 1}, {EP_MULTINV, 4}, {EP_AVG, 0},
                                 {EP_VLOOKUP, 1, 2}}) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    Lists l;
    l.nvars = 4;
    l.objective().x(0).x(1).x(2).x(3);
    l.row->insert(l.row->end(), words.begin(), words.end());
    EXPECT_EQ(l.load(m), ZQERR_INSTRUCTION_SYNTAX) << words[0];
    ZQdeleteModel(&m);
  }
}

// Sums its arguments and writes over them, which must not reach the stack.
int clobbering_sum(ZQmodel *, int n, double *args, void *data, double *result) {
  *result = 0;
  for (int k = 0; k < n; ++k) *result += args[k], args[k] = -99;
  ++*static_cast<int *>(data);
  return n == 0 ? 0 : (*result > 100 ? 1 : 0);
}

TEST_F(PointRulesTest, UserFunctionGetsACopyOfItsArguments) {
  int calls = 0;
  ASSERT_EQ(ZQsetUsercalc(model_, clobbering_sum, &calls), 0);
  Lists l;
  l.nvars = 2;
  // USER(x0, x1) + x0 * x1 + USER() : the arguments stay on the stack.
  l.objective().x(0).x(1).words({EP_USER, 2}).x(0).x(1).op(EP_MULTIPLY).op(EP_PLUS);
  l.words({EP_USER, 0}).op(EP_PLUS);
  l.lb = {-1e3, -1e3}, l.ub = {1e3, 1e3};
  ASSERT_EQ(l.load(model_), 0);
  const double x[2] = {1, 2};
  double v = 0, d = 0;
  ASSERT_EQ(ZQexecuteInstruct(model_, 2, 0, 0, 0, 0, 0, x, nullptr, nullptr, &v, &d, nullptr,
                              nullptr),
            0);
  EXPECT_DOUBLE_EQ(v, 3 + 2);
  EXPECT_NEAR(d, 1 + 2, 1e-6);
  const double big[2] = {60, 50};
  EXPECT_EQ(ZQexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, big, nullptr, nullptr, &v, nullptr,
                              nullptr, nullptr),
            ZQERR_NUMERIC_INSTABILITY);
  EXPECT_GT(calls, 3);
}

TEST_F(PointRulesTest, UserFunctionOfVariablesKeepsItsFirstArgumentsCount) {
  // USER(x0, SQRT(-1)) parses: the classified result carries x0's count only.
  Lists l;
  l.nvars = 1;
  l.objective().x(0).c(-1).op(EP_SQRT).words({EP_USER, 2});
  EXPECT_EQ(l.load(model_), 0);
}

}  // namespace
