// The interpreter: its entry checks, values, forward tangents and ranges of
// the pushes and arithmetic operators, domain and string errors, and form
// analysis of single rows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/raw_rows.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// A model whose lists are kept (its objective is nonlinear); the rows under
// test are its constraints.
class ExecTest : public ListsTest {
 protected:
  void load(const std::function<void(Lists &)> &rows, int nvars = 3) {
    l.nvars = nvars;
    l.objective().x(0).x(0).op(EP_MULTIPLY).x(0).op(EP_MULTIPLY);
    rows(l);
    l.lb.assign(nvars, -10), l.ub.assign(nvars, 10);
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(model_->has_instructions, 1);
    tarvo_test::keep_raw_rows(model_, l);  // the interpreter, not the loader's rewrites
  }
  int value(int row, const double *x, double *v) {
    return ZQexecuteInstruct(model_, 1, 1, row, 0, 0, 0, x, nullptr, nullptr, v, nullptr, nullptr,
                             nullptr);
  }
  Lists l;
};

TEST_F(ExecTest, EntryChecks) {
  double x[3] = {1, 2, 3}, v = 0, lo, hi;
  EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            ZQERR_INSTRUCT_NOT_LOADED);
  load([](Lists &l) { l.constraint('E').x(1).x(2).op(EP_PLUS); });
  const struct {
    const char *what;
    int list, row, var, first, end, expect;
  } cases[] = {
      {"selector 2", 2, 0, 0, 0, 0, ZQERR_ERROR_IN_INPUT},
      {"row past the constraints", 1, 1, 0, 0, 0, ZQERR_ERROR_IN_INPUT},
      {"objective row 1 of one objective", 0, 1, 0, 0, 0, ZQERR_ERROR_IN_INPUT},
      {"row -2", 1, -2, 0, 0, 0, ZQERR_ERROR_IN_INPUT},
      {"stretch beyond the code", 1, -1, 0, 0, 99, ZQERR_ERROR_IN_INPUT},
      {"stretch reversed", 1, -1, 0, 3, 1, ZQERR_ERROR_IN_INPUT},
      {"empty stretch", 1, -1, 0, 2, 2, ZQERR_INSTRUCTION_SYNTAX},
      {"stretch of two values", 1, -1, 0, 0, 4, ZQERR_INSTRUCTION_SYNTAX},
      {"whole row", 1, 0, 0, 0, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, c.list, c.row, c.var, c.first, c.end, x, nullptr,
                                nullptr, &v, nullptr, nullptr, nullptr),
              c.expect)
        << c.what;
  EXPECT_EQ(v, 5.0);
  EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, &v, nullptr,
                              nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(
      ZQexecuteInstruct(model_, 2, 1, 0, 3, 0, 0, x, nullptr, nullptr, &v, &v, nullptr, nullptr),
      ZQERR_ERROR_IN_INPUT);  // derivative variable = variable count
  double lb[3] = {0, 1, 2}, ub[3] = {1, 2, 3};
  EXPECT_EQ(
      ZQexecuteInstruct(model_, -1, 1, 0, 0, 0, 0, nullptr, lb, ub, nullptr, nullptr, nullptr, &hi),
      0);
  EXPECT_GE(hi, 5.0);
  EXPECT_LE(hi, 5.0 + 1e-12);
  (void)lo;
}

TEST_F(ExecTest, ValuesTangentsAndRanges) {
  // rows: x1 - x2, x1 * x2, x1 / x2, x1 ^ x2, -x1 + x2 %, SUM(x0, x1, x2, 2)
  load([](Lists &l) {
    l.constraint('E').x(1).x(2).op(EP_MINUS);
    l.constraint('E').x(1).x(2).op(EP_MULTIPLY);
    l.constraint('E').x(1).x(2).op(EP_DIVIDE);
    l.constraint('E').x(1).x(2).op(EP_POWER);
    l.constraint('E').x(1).op(EP_NEGATE).x(2).op(EP_PERCENT).op(EP_PLUS).op(EP_POSATE);
    l.constraint('E').x(0).x(1).x(2).c(2).words({EP_SUM, 4});
  });
  const double x[3] = {0.5, 2, 3};
  const struct {
    double value, d1, d2;
  } want[] = {
      {-1, 1, -1},       {6, 3, 2},  {2.0 / 3, 1.0 / 3, -2.0 / 9}, {8, 12, 8 * std::log(2.0)},
      {-1.97, -1, 0.01}, {7.5, 1, 1}};
  for (int r = 0; r < 6; ++r) {
    double v = 0, d1 = 0, d2 = 0;
    ASSERT_EQ(value(r, x, &v), 0) << r;
    EXPECT_NEAR(v, want[r].value, 1e-12) << r;
    ASSERT_EQ(
        ZQexecuteInstruct(model_, 2, 1, r, 1, 0, 0, x, nullptr, nullptr, &v, &d1, nullptr, nullptr),
        0);
    ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, r, 2, 0, 0, x, nullptr, nullptr, nullptr, &d2,
                                nullptr, nullptr),
              0);  // mode 1 with a derivative output is a forward pass
    EXPECT_NEAR(d1, want[r].d1, 1e-12) << r;
    EXPECT_NEAR(d2, want[r].d2, 1e-12) << r;
  }
  double lb[3] = {0, 1, 1}, ub[3] = {1, 2, 3}, lo = 0, hi = 0;
  ASSERT_EQ(
      ZQexecuteInstruct(model_, -1, 1, 1, 0, 0, 0, nullptr, lb, ub, nullptr, nullptr, &lo, &hi), 0);
  EXPECT_NEAR(lo, 1.0, 1e-12);  // x1 * x2 over [1, 2] x [1, 3]
  EXPECT_NEAR(hi, 6.0, 1e-12);
  ASSERT_EQ(
      ZQexecuteInstruct(model_, -1, 1, 0, 0, 0, 0, nullptr, lb, ub, nullptr, nullptr, &lo, &hi), 0);
  EXPECT_NEAR(lo, -2.0, 1e-12);
  EXPECT_NEAR(hi, 1.0, 1e-12);
}

TEST_F(ExecTest, LogSumExpRanges) {
  // LOGSUMEXP(x1, x2); LOGSUMAEXP with weights (1, 2) on (x1, x2); x0 ln-summed
  // alone over a box that reaches far below 0.
  load([](Lists &l) {
    l.constraint('E').x(1).x(2).words({EP_LOGSUMEXP, 2});
    l.constraint('E').c(1).c(2).x(1).x(2).words({EP_LOGSUMAEXP, 2});
    l.constraint('E').x(0).words({EP_LOGSUMEXP, 1});
  });
  const double lb[3] = {-800, 0, 0}, ub[3] = {2, 1, 1};
  const struct {
    double lo, hi;
  } want[] = {{std::log(2.0), std::log(2.0) + 1},
              {std::log(3.0), std::log(3.0) + 1},
              {-1e30, 2}};  // e^-800 underflows to 0: unbounded below
  for (int r = 0; r < 3; ++r) {
    double lo = 0, hi = 0;
    ASSERT_EQ(ZQexecuteInstruct(model_, -1, 1, r, 0, 0, 0, nullptr, lb, ub, nullptr, nullptr, &lo,
                                &hi),
              0)
        << r;
    if (want[r].lo <= -1e30)
      EXPECT_LE(lo, -1e30) << r;
    else
      EXPECT_NEAR(lo, want[r].lo, 1e-9) << r;
    EXPECT_NEAR(hi, want[r].hi, 1e-9) << r;
  }
}

TEST_F(ExecTest, LookupRangesFollowTheirSelections) {
  // SUMIF(x0; 1, 2; x1, x2); VLOOKUP(x0; 1, 5, 9; 10, x1, 30) approximate
  // and exact (keys 1, 5, 5)
  load([](Lists &l) {
    l.constraint('E').x(0).c(1).c(2).x(1).x(2).words({EP_SUMIF, 2});
    l.constraint('E').x(0).c(1).c(5).c(9).c(10).x(1).c(30).words({EP_VLOOKUP, 3, 1});
    l.constraint('E').x(0).c(1).c(5).c(5).c(10).x(1).c(30).words({EP_VLOOKUP, 3, 0});
  });
  const struct {
    int row;
    double x0lo, x0hi, lo, hi;
  } cases[] = {
      {0, 1, 1, 3, 4},      // only the first pair matches
      {0, 0, 3, 0, 10},     // either may match
      {0, 7, 8, 0, 0},      // neither matches
      {1, 6, 7, 3, 4},      // between keys 5 and 9: the second result
      {1, 9.5, 20, 30, 30}, // past the last key
      {1, 0, 7, 3, 1e30},   // below the first key: not found
      {2, 5, 5, 3, 4},      // the first equal key
      {2, 6, 7, 1e30, 1e30} // no key equal
  };
  for (const auto &c : cases) {
    const double lb[3] = {c.x0lo, 3, 5}, ub[3] = {c.x0hi, 4, 6};
    double lo = 0, hi = 0;
    ASSERT_EQ(ZQexecuteInstruct(model_, -1, 1, c.row, 0, 0, 0, nullptr, lb, ub, nullptr, nullptr,
                                &lo, &hi),
              0);
    EXPECT_NEAR(lo, c.lo, 1e-9) << c.row << " x0 in [" << c.x0lo << ", " << c.x0hi << "]";
    EXPECT_NEAR(hi, c.hi, 1e-9 * std::max(1.0, c.hi)) << c.row << " x0 in [" << c.x0lo << "]";
    // A value run with the range flag leaves the same range.
    const double x[3] = {c.x0lo, 3, 5};
    double v = 0, lo2 = 0, hi2 = 0;
    ZQexecuteInstruct(model_, 1, 1, c.row, 0, 0, 0, x, lb, ub, &v, nullptr, &lo2, &hi2);
    EXPECT_EQ(lo2, lo);
    EXPECT_EQ(hi2, hi);
  }
}

TEST_F(ExecTest, DivisionNearZero) {
  load([](Lists &l) {
    l.constraint('E').c(1).x(1).op(EP_DIVIDE);
    l.constraint('E').c(0).x(1).op(EP_DIVIDE);
  });
  double x[3] = {0, 0, 0}, v = 0;
  EXPECT_EQ(value(0, x, &v), ZQERR_NUMERIC_INSTABILITY);
  EXPECT_EQ(v, 1e10);  // the divisor moved to 1e-10, still written
  x[1] = 1e-12;
  EXPECT_EQ(value(0, x, &v), 0);
  EXPECT_EQ(v, 1e12);  // a small divisor above the zero threshold is used as it is
  x[1] = 0;
  EXPECT_EQ(value(1, x, &v), ZQERR_NUMERIC_INSTABILITY);  // 0 / 0 at a point
  double lb[3] = {0, 0, 0}, ub[3] = {0, 0, 0}, hi = 0;
  EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, lb, ub, nullptr, nullptr, nullptr, &hi),
            0);  // only a range: no domain failure
}

TEST_F(ExecTest, ReservedOperandsAndPushes) {
  load([](Lists &l) {
    l.constraint('E').words({EP_PUSH_NUM, ZQ_NUMOP_INF});
    l.constraint('E').words(
        {EP_VPUSH_NUM, 3, ZQ_NUMOP_ONE, ZQ_NUMOP_MINUS_ONE, ZQ_NUMOP_ZERO, EP_SUM, 3});
    l.constraint('E').words({EP_VPUSH_VAR, 2, 1, 2, EP_PLUS});
    l.constraint('E').words(
        {EP_PUSH_NUM, ZQ_NUMOP_EPS, 0, EP_PUSH_NUM, ZQ_NUMOP_BIG, EP_USRCOD, 7, EP_PLUS});
  });
  double x[3] = {1, 2, 3}, v = 0, lb[3] = {0, 0, 0}, ub[3] = {1, 1, 1}, lo = 0, hi = 0;
  EXPECT_EQ(value(0, x, &v), ZQERR_NUMERIC_INSTABILITY);
  EXPECT_EQ(v, 1e30);
  EXPECT_EQ(
      ZQexecuteInstruct(model_, -1, 1, 0, 0, 0, 0, nullptr, lb, ub, nullptr, nullptr, &lo, &hi), 0);
  EXPECT_EQ(hi, 1e30);
  EXPECT_EQ(value(1, x, &v), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(value(2, x, &v), 0);
  EXPECT_EQ(v, 5.0);
  // The loader's check refuses -8 among vector variables; the interpreter
  // reads it as the number 0.
  model_->instr->con.code[model_->instr->con.start[2] + 2] = ZQ_NUMOP_ZERO;
  EXPECT_EQ(value(2, x, &v), 0);
  EXPECT_EQ(v, 3.0);
  EXPECT_EQ(value(3, x, &v), 0);
  EXPECT_EQ(v, 1e15 + 5e-15);
}

TEST_F(ExecTest, MalformedCodeIsASyntaxError) {
  const std::vector<std::vector<int>> rows = {
      {EP_PUSH_NUM, -9},
      {EP_PUSH_VAR, 1, EP_POSATE, EP_PLUS},
      {EP_PUSH_VAR, 1, 1099},
      {EP_PUSH_VAR, 1, 500},
      {EP_PUSH_VAR, 1, EP_PUSH_VAR, 2, EP_SETS},
      {EP_PUSH_VAR, 1, EP_SUM, 2},
      {EP_PUSH_VAR, 1, EP_USRCOD},
  };
  // The loader refuses such rows: load rows of erased words after a push of
  // x0 and write the malformed code over the erased words in the store.
  load([&](Lists &l) {
    for (const auto &r : rows) {
      l.constraint('E').x(0);
      l.row->insert(l.row->end(), r.size(), 0);
    }
  });
  Equation &eq = model_->instr->con;
  for (size_t k = 0; k < rows.size(); ++k)
    std::copy(rows[k].begin(), rows[k].end(), eq.code.begin() + eq.start[k] + 2);
  double x[3] = {1, 2, 3}, v = -7;
  for (size_t k = 0; k < rows.size(); ++k) {
    const int b = eq.start[k] + 2, e = eq.end[k];
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, -1, 0, b, e, x, nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              ZQERR_INSTRUCTION_SYNTAX)
        << k;
  }
  EXPECT_EQ(v, -7);  // nothing written
}

TEST_F(ExecTest, FormAnalysisClassifiesRows) {
  load([](Lists &l) {
    l.constraint('E').x(1).c(2).op(EP_POWER);  // x^2: quadratic
    l.constraint('E').x(1).c(3).op(EP_POWER);  // x^3: nonlinear
    l.constraint('E').x(1).c(1).op(EP_POWER);  // x^1: linear
    l.constraint('E').x(1).x(2).op(EP_MULTIPLY).c(0).op(EP_MULTIPLY).op(EP_NEGATE);  // 0
    l.constraint('E').x(1).x(2).op(EP_DIVIDE);                                       // nonlinear
    l.constraint('E').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MULTIPLY);                // nonlinear
  });
  const int want[] = {2, 1, 0, 0, 1, 1};
  for (int r = 0; r < 6; ++r) {
    double v;
    ASSERT_EQ(ZQexecuteInstruct(model_, 0, 1, r, 0, 0, 0, nullptr, nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              0);
    EXPECT_EQ(model_->instr->con.cls[r], want[r]) << r;
  }
}

TEST_F(ExecTest, LongSumsMatchChainedPlus) {
  // SUM over 1200 terms 0.5 x_j (table path) against a chain of PLUS.
  const int n = 1200;
  load(
      [&](Lists &l) {
        l.constraint('E');
        for (int j = 0; j < n; ++j) l.c(0.5).x(j).op(EP_MULTIPLY);
        l.words({EP_SUM, n});
        l.constraint('E');
        for (int j = 0; j < n; ++j) {
          l.c(0.5).x(j).op(EP_MULTIPLY);
          if (j) l.op(EP_PLUS);
        }
      },
      n);
  EXPECT_EQ(model_->instr->con.cls[0], 0);
  int beg[n + 1], len[n];
  std::vector<int> rows(4 * n);
  std::vector<double> vals(4 * n);
  ASSERT_EQ(ZQgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, beg, len, vals.data(),
                        rows.data(), nullptr, nullptr),
            0);
  for (int j = 0; j < n; ++j) {
    ASSERT_EQ(len[j], 2) << j;
    EXPECT_EQ(vals[beg[j]], 0.5);
    EXPECT_EQ(vals[beg[j] + 1], 0.5);
  }
}

}  // namespace

namespace {

TEST_F(ExecTest, PowerRangesUnderTheGlobalSolverModes) {
  // x1 ^ 0.5 over a box unbounded above.
  load([](Lists &l) { l.constraint('E').x(1).c(0.5).op(EP_POWER); });
  const double lb[3] = {0, 0, 0}, ub[3] = {1, 1e30, 1};
  double lo = 0, hi = 0;
  const struct {
    int mode;
    double hi;
  } cases[] = {{2, 1e30}, {-2, 1e30}};
  for (auto c : cases) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_OPT_MODE, c.mode);
    ASSERT_EQ(
        ZQexecuteInstruct(model_, -1, 1, 0, 0, 0, 0, nullptr, lb, ub, nullptr, nullptr, &lo, &hi),
        0);
    EXPECT_EQ(hi, c.hi) << c.mode;
    EXPECT_GE(lo, -1e-12);
  }
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_OPT_MODE, 1);
  ASSERT_EQ(
      ZQexecuteInstruct(model_, -1, 1, 0, 0, 0, 0, nullptr, lb, ub, nullptr, nullptr, &lo, &hi), 0);
  EXPECT_LT(hi, 1e16);  // the plain enclosure: sqrt(1e30)
}

}  // namespace
