// The special-function members: every row they add (with the real envelope
// builders) holds at sampled points of the operator's graph over the box;
// the intervals and sides each member picks show in the rows it writes
// (clamped intervals without a secant, the inverse normal's domain rows,
// the bounds-only levels); LOGSUMEXP and LOGSUMAEXP with their planes,
// defining rows, records and refused coefficients; the normal density and
// distribution split into standard operators with the interpreter's values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;
constexpr int kLnPsn = 1096, kLnCpsn = 1097;

class RelaxSpecial : public ListsTest {
 protected:
  // One constraint row `code` over variables with bounds lb/ub.
  void load(const std::vector<int> &code, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {}) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    l.objective().x(0).op(EP_EXP);  // a nonlinear model keeps its rows' code
    l.constraint('L').words({}), l.cons.back() = code;
    ASSERT_EQ(l.load(model_), 0);
    global_rows_get(model_)->first_search_row = 1;
    rows0_ = nrows(), vars0_ = vars().count;
  }
  int relax(int level, int row = 0) {
    RelaxStack s;
    relax_stack_init(s, 4);
    return ZQconvexrelaxEquation(model_, 1, row, 0, 0, s, -1, level);
  }
  const VariableTable &vars() { return model_->instr->vars; }
  const Equation &con() { return model_->instr->con; }
  int nrows() { return model_->instr->con.nrows; }
  int added() { return nrows() - rows0_; }
  int count_type(char t) {
    int k = 0;
    for (int r = rows0_; r < nrows(); ++r) k += con().type[r] == t;
    return k;
  }
  // The variable the relaxed row 0 starts with.
  int result_var() {
    EXPECT_EQ(con().code[con().start[0]], EP_PUSH_VAR);
    return con().code[con().start[0] + 1];
  }
  // Every added row at (t, f(t)) for t over [lo, hi] (both ends included).
  void sample_one(int op, double lo, double hi) {
    const int y = result_var();
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(lo, hi);
    for (int k = 0; k < 400; ++k) {
      const double t = k == 0 ? lo : k == 1 ? hi : u(gen);
      std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
      const double args[1] = {t};
      x[0] = t;
      ASSERT_EQ(compute_function(op, args, &x[y]), 0);
      for (int r = rows0_; r < nrows(); ++r)
        ASSERT_TRUE(tarvo_test::row_holds(model_, r, x, 1e-7))
            << "row " << con_row(model_, r) << " at " << t << " f " << x[y];
    }
  }
  // The loader here refuses LOGSUMAEXP rows, so the row is loaded as a
  // LOGSUMEXP of all 2n operands and retagged afterwards.
  void load_scaled(std::vector<int> code, const std::vector<double> &lb,
                   const std::vector<double> &ub, const std::vector<double> &nums) {
    const int n = code.back();
    code.end()[-2] = EP_LOGSUMEXP, code.back() = 2 * n;
    load(code, lb, ub, nums);
    Equation &c = model_->instr->con;
    c.code[c.end[0] - 2] = EP_LOGSUMAEXP, c.code[c.end[0] - 1] = n;
  }
  int rows0_ = 0, vars0_ = 0;
};

// ---- graph validity with the real builders -------------------------------------------------
struct Box {
  const char *name;
  int op;
  double lo, hi;
};

TEST_F(RelaxSpecial, OneArgumentRowsHoldOnTheGraph) {
  const Box boxes[] = {
      {"psn upper clamped", EP_PSN, 2, 12},     {"psn lower", EP_PSN, -3, -1},
      {"psn across", EP_PSN, -1, 2},            {"psn wide", EP_PSN, -20, 30},
      {"erf upper", EP_ERF, 0, 5},              {"erf across", EP_ERF, -2, 1},
      {"logit upper", EP_LOGIT, 0.6, 0.9},      {"logit lower", EP_LOGIT, 0.01, 0.3},
      {"logit across", EP_LOGIT, 0.2, 0.7},     {"normsinv lower", EP_NORMSINV, 0.05, 0.4},
      {"normsinv upper", EP_NORMSINV, 0.6, 0.95}, {"normsinv across", EP_NORMSINV, 0.1, 0.97},
      {"density middle", EP_NORMDENS, -0.5, 0.8}, {"density tail", EP_NORMDENS, 1.5, 20},
      {"density left tail", EP_NORMDENS, -6, -1.2}, {"density region 3", EP_NORMDENS, -1.5, 1},
      {"density region 4", EP_NORMDENS, -0.7, 2.5}, {"density region 1", EP_NORMDENS, -3, -0.4},
      {"density region 2", EP_NORMDENS, 0.3, 4},  {"density both", EP_NORMDENS, -3, 2.5},
      {"density both wide", EP_NORMDENS, -7.5, 6}, {"density both near", EP_NORMDENS, -1.2, 1.1},
      {"density both one far", EP_NORMDENS, -20, 3}, {"density huge", EP_NORMDENS, -20, 20},
      {"loss clamped", EP_PSL, -10, 2},         {"loss", EP_PSL, -2, 3},
      {"ln psn", kLnPsn, -5, 5},                {"ln cpsn", kLnCpsn, -5, 5},
      {"expmodiv", EP_EXPMODIV, 0.5, 3},        {"expmodiv around 0", EP_EXPMODIV, -3, 2},
      {"expmodiv cut", EP_EXPMODIV, -100, 100},
  };
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.name);
    TearDown(), SetUp();
    load({V, 0, b.op}, {b.lo}, {b.hi});
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(vars().count, vars0_ + 1);
    sample_one(b.op, b.lo, b.hi);
  }
}

// ---- the intervals and sides the members pick ----------------------------------------------
// rows: added rows (-1: any); below/above: rows keeping the result at or
// above ('G') and at or below ('L') a line.
struct SideCase {
  const char *name;
  int op;
  double lo, hi;
  int rows, g_rows, l_rows;
};

TEST_F(RelaxSpecial, ClampedIntervalsGetNoSecantAndFlatEndsNoRow) {
  const SideCase cases[] = {
      // concave tangents only: the secant over [2, 8] would not hold out to 12
      {"psn [2,12]", EP_PSN, 2, 12, -1, 0, -1},
      {"psn [9,12] flat", EP_PSN, 9, 12, 0, 0, 0},
      {"psn [-3,-1] with secant", EP_PSN, -3, -1, -1, -1, 1},
      {"erf [0,5] upper with secant", EP_ERF, 0, 5, -1, 1, -1},
      {"logit [0,0.3] clamped", EP_LOGIT, 0, 0.3, -1, 0, -1},
      {"loss [-10,2] clamped", EP_PSL, -10, 2, -1, -1, 0},
      {"loss [9,12] flat", EP_PSL, 9, 12, 0, 0, 0},
      {"expmodiv [-100,100] cut", EP_EXPMODIV, -100, 100, -1, -1, 0},
      {"expmodiv [0.5,3] secant", EP_EXPMODIV, 0.5, 3, -1, -1, 1},
      {"density [-20,20]: one secant", EP_NORMDENS, -20, 20, -1, 1, -1},
  };
  for (const SideCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({V, 0, c.op}, {c.lo}, {c.hi});
    ASSERT_EQ(relax(2), 0);
    if (c.rows >= 0) {
      EXPECT_EQ(added(), c.rows);
    } else {
      EXPECT_GT(added(), 0);
    }
    if (c.g_rows >= 0) {
      EXPECT_EQ(count_type('G'), c.g_rows);
    }
    if (c.l_rows >= 0) {
      EXPECT_EQ(count_type('L'), c.l_rows);
    }
  }
}

TEST_F(RelaxSpecial, InverseNormalOutsideItsDomainGetsOneDomainRow) {
  struct Case {
    double lo, hi;
    std::vector<int> row;
    char type;
  };
  for (const Case &c : {Case{-0.5, -0.1, {V, 0}, 'G'}, Case{1.2, 1.5, {V, 0, N, -6, EP_MINUS}, 'L'}}) {
    TearDown(), SetUp();
    load({V, 0, EP_NORMSINV}, {c.lo}, {c.hi});
    ASSERT_EQ(relax(2), 0);
    ASSERT_EQ(added(), 1) << vars().count << " " << con_row(model_, 0);
    const int s = con().start[rows0_];
    EXPECT_EQ(std::vector<int>(con().code.begin() + s, con().code.begin() + con().end[rows0_]), c.row);
    EXPECT_EQ(con().type[rows0_], c.type);
    EXPECT_EQ(result_var(), vars0_);  // the operator is still replaced
  }
}

TEST_F(RelaxSpecial, BoundsOnlyLevelsGiveTheVariableAlone) {
  for (int op : {EP_PSN, EP_NORMDENS, EP_PSL, EP_EXPMODIV, kLnPsn}) {
    for (int level : {3, 13}) {
      TearDown(), SetUp();
      load({V, 0, op}, {-1.5}, {2});
      ASSERT_EQ(relax(level), 0);
      EXPECT_EQ(added(), 0) << op;
      EXPECT_EQ(vars().count, vars0_ + 1) << op;
    }
  }
}

// ---- LOGSUMEXP and LOGSUMAEXP ------------------------------------------------------------------
double lse(const std::vector<double> &a, const std::vector<double> &x) {
  double s = 0;
  for (size_t k = 0; k < x.size(); ++k) s += a[k] * std::exp(x[k]);
  return std::log(s);
}

TEST_F(RelaxSpecial, LogSumExpGetsPlanesAtTheCornersAndCentreAndOneRecord) {
  load({V, 0, V, 1, EP_LOGSUMEXP, 2}, {0, -1}, {1, 2});
  relax_state *rs = relax_state_get(model_);
  rs->convfRecord = 1, rs->convfModel = model_;
  ASSERT_EQ(relax(2), 0);
  ASSERT_EQ(vars().count, vars0_ + 1);
  const int w = result_var();
  ASSERT_EQ(rs->nConvexFunc, 1);
  EXPECT_EQ(rs->convexFunc[0].nVars, 2);
  EXPECT_EQ(rs->convexFunc[0].vars[0], 0);
  EXPECT_EQ(rs->convexFunc[0].vars[1], 1);
  EXPECT_EQ(rs->convexFunc[0].auxVar, w);
  EXPECT_EQ(rs->convexFunc[0].convex, 1);
  EXPECT_GT(count_type('L'), 0);  // secant planes
  // a tangent plane touches the graph at each of the three points
  for (auto [a, b] : {std::pair{0.0, -1.0}, {1.0, 2.0}, {0.5, 0.5}}) {
    std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
    x[0] = a, x[1] = b, x[w] = lse({1, 1}, {a, b});
    bool touched = false;
    for (int r = rows0_; r < nrows(); ++r)
      if (con().type[r] == 'G') touched |= std::fabs(tarvo_test::row_value(model_, r, x)) < 1e-9;
    EXPECT_TRUE(touched) << a << " " << b;
  }
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(0, 1), v(-1, 2);
  for (int k = 0; k < 300; ++k) {
    std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
    x[0] = u(gen), x[1] = v(gen), x[w] = lse({1, 1}, {x[0], x[1]});
    for (int r = rows0_; r < nrows(); ++r)
      ASSERT_TRUE(tarvo_test::row_holds(model_, r, x)) << con_row(model_, r);
  }
}

TEST_F(RelaxSpecial, LogSumExpLiftedKeepsTheOperatorInItsDefiningRow) {
  load({V, 0, N, 0, EP_LOGSUMEXP, 2}, {0}, {1}, {5});
  ASSERT_EQ(relax(1), 0);
  const int w = result_var();
  // the range of ln(e^x + e^5) over [0, 1], rounded outward
  EXPECT_LE(vars().lb[w], std::log(1 + std::exp(5.0)));
  EXPECT_GE(vars().ub[w], std::log(std::exp(1.0) + std::exp(5.0)));
  EXPECT_NEAR(vars().lb[w], 5.0067153, 1e-7);
  EXPECT_NEAR(vars().ub[w], 5.0181499, 1e-7);
  ASSERT_EQ(added(), 1);
  const int e = con().end[rows0_];
  EXPECT_EQ(std::vector<int>(con().code.begin() + e - 5, con().code.begin() + e),
            (std::vector<int>{EP_LOGSUMEXP, 2, V, w, EP_MINUS}));
  EXPECT_EQ(con().type[rows0_], 'E');
}

// A coefficient of 3 made -1 in the number table, and a variable one.
TEST_F(RelaxSpecial, LogSumAExpRefusesANegativeOrVariableCoefficient) {
  for (auto code : {std::vector<int>{N, 0, V, 0, EP_LOGSUMAEXP, 1},
                    std::vector<int>{V, 1, V, 0, EP_LOGSUMAEXP, 1}}) {
    TearDown(), SetUp();
    load_scaled(code, {0, 1}, {1, 2}, {3});
    if (code[0] == N) {
      const int k = con().code[con().start[0] + 1];
      ASSERT_GE(k, 0);
      model_->instr->nums.values[k] = -1;
    }
    const int words = con().code_len;
    const std::vector<int> row(con().code.begin() + con().start[0], con().code.begin() + con().end[0]);
    RelaxStack st;
    relax_stack_init(st, 4);
    st.pos = {0, 2, 0, 0}, st.mark = {code[0] == V, 1, 0, 0};
    int top = 1;
    EXPECT_EQ(relax_member_of(EP_LOGSUMAEXP)->relax(model_, 1, 0, 5, st, &top, 2),
              ZQERR_INSTRUCTION_SYNTAX);
    EXPECT_EQ(nrows(), rows0_);
    EXPECT_EQ(vars().count, vars0_);
    EXPECT_EQ(con().code_len, words);
    EXPECT_EQ(std::vector<int>(con().code.begin() + con().start[0], con().code.begin() + con().end[0]), row);
  }
}

// Calls the member on N a1 N a2 V 0 V 1 LOGSUMAEXP 2 (four operands).
class LogSumAExp : public RelaxSpecial {
 protected:
  int relax_scaled(double a2, double x1_hi, int level) {
    load_scaled({N, 0, N, 1, V, 0, V, 1, EP_LOGSUMAEXP, 2}, {0, 0}, {1, x1_hi}, {2, a2});
    RelaxStack s;
    relax_stack_init(s, 8);
    s.pos = {0, 2, 4, 6, 0, 0, 0, 0}, s.mark = {0, 0, 1, 1, 0, 0, 0, 0};
    int top = 3;
    const int rc = relax_member_of(EP_LOGSUMAEXP)->relax(model_, 1, 0, 9, s, &top, level);
    EXPECT_EQ(top, 0);
    return rc;
  }
};

TEST_F(LogSumAExp, ANegligibleTermKeepsItsVariableInTheDefiningRow) {
  ASSERT_EQ(relax_scaled(1e-12, 1, 1), 0);
  ASSERT_EQ(added(), 1);
  const int s = con().start[rows0_];
  EXPECT_EQ(std::vector<int>(con().code.begin() + s + 4, con().code.begin() + s + 8),
            (std::vector<int>{V, 0, V, 1}));
}

TEST_F(LogSumAExp, ASmallCoefficientOfALargeTermStaysInTheEnvelope) {
  relax_state *rs = relax_state_get(model_);
  rs->convfRecord = 1, rs->convfModel = model_;
  ASSERT_EQ(relax_scaled(1e-12, 40, 2), 0);  // 1e-12 e^40 is about 235
  rs = relax_state_peek(model_);
  ASSERT_EQ(rs->nConvexFunc, 1);
  EXPECT_EQ(rs->convexFunc[0].nVars, 2);
  const int w = result_var();
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(0, 1), v(0, 40);
  for (int k = 0; k < 300; ++k) {
    std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
    x[0] = u(gen), x[1] = v(gen), x[w] = lse({2, 1e-12}, {x[0], x[1]});
    for (int r = rows0_; r < nrows(); ++r)
      ASSERT_TRUE(tarvo_test::row_holds(model_, r, x)) << con_row(model_, r);
  }
}

TEST_F(LogSumAExp, ANegligibleTermLeavesTheEnvelopeOnly) {
  relax_state *rs = relax_state_get(model_);
  rs->convfRecord = 1, rs->convfModel = model_;
  ASSERT_EQ(relax_scaled(1e-14, 1, 2), 0);
  rs = relax_state_peek(model_);
  ASSERT_EQ(rs->nConvexFunc, 1);
  EXPECT_EQ(rs->convexFunc[0].nVars, 1);
  EXPECT_EQ(rs->convexFunc[0].vars[0], 0);
  const int w = result_var();
  for (double a : {0.0, 0.3, 1.0})
    for (double b : {0.0, 1.0}) {
      std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
      x[0] = a, x[1] = b, x[w] = lse({2, 1e-14}, {a, b});
      for (int r = rows0_; r < nrows(); ++r)
        EXPECT_TRUE(tarvo_test::row_holds(model_, r, x)) << con_row(model_, r);
    }
}

// ---- the normal density and distribution ------------------------------------------------------
class RelaxNormal : public RelaxSpecial {
 protected:
  // The loader rewrites these operators into elementary code, so the row
  // is loaded with another operator of three operands and retagged.
  void load_normal(std::vector<int> code, const std::vector<double> &lb,
                   const std::vector<double> &ub, const std::vector<double> &nums) {
    const int op = code.back();
    code.back() = EP_XPOWDIVAB;
    load(code, lb, ub, nums);
    Equation &c = model_->instr->con;
    ASSERT_EQ(c.code[c.end[0] - 1], EP_XPOWDIVAB);
    c.code[c.end[0] - 1] = op;
  }
  // op(x0, mean, deviation) with the deviation code given.
  int relax_normal(int op, const std::vector<int> &mean, const std::vector<int> &dev,
                   std::vector<double> lb, std::vector<double> ub, int level,
                   const std::vector<double> &nums = {}) {
    std::vector<int> code = {V, 0};
    code.insert(code.end(), mean.begin(), mean.end());
    code.insert(code.end(), dev.begin(), dev.end());
    code.push_back(op);
    load_normal(code, lb, ub, nums);
    return relax(level);
  }
  // Each added 'E' row at a point of the lifted graph: the point is the
  // current one with x0 = t and the added variables from the rows in order.
  double relaxed_value(double t, std::vector<double> x) {
    x[0] = t;
    for (int r = rows0_; r < nrows(); ++r) {  // each row defines its last variable
      const int e = con().end[r];
      const int v = con().code[e - 2];
      x[v] = 0;
      x[v] = tarvo_test::row_value(model_, r, x);
    }
    double y = 0;
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x.data(), nullptr, nullptr, &y, nullptr,
                                nullptr, nullptr),
              0);
    return y;
  }
};

TEST_F(RelaxNormal, LiftedRowsReproduceTheInterpreterValues) {
  struct Case {
    const char *name;
    int op;
    std::vector<int> mean, dev;
    std::vector<double> lb, ub, nums;
    int rows;
  };
  const Case cases[] = {
      {"density fixed deviation", EP_NORMPDF, {N, 0}, {N, 1}, {-1}, {3}, {0.5, 2}, 2},
      {"density variable deviation", EP_NORMPDF, {N, 0}, {V, 1}, {-1, 1}, {3, 2}, {0.5}, 4},
      {"distribution fixed deviation", EP_NORMCDF, {N, 0}, {N, 1}, {-1}, {3}, {0.5, 2}, 2},
      {"distribution variable mean", EP_NORMCDF, {V, 1}, {V, 2}, {-1, 0, 1}, {3, 1, 2}, {}, 3},
      {"density compound deviation", EP_NORMPDF, {N, 0}, {V, 1, N, 1, EP_PLUS}, {-1, 1},
       {3, 2}, {0.5, 1}, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    std::vector<int> code = {V, 0};
    code.insert(code.end(), c.mean.begin(), c.mean.end());
    code.insert(code.end(), c.dev.begin(), c.dev.end());
    code.push_back(c.op);
    load_normal(code, c.lb, c.ub, c.nums);
    std::vector<double> x0(vars().start.begin(), vars().start.begin() + vars().count);
    for (size_t j = 1; j < c.lb.size(); ++j) x0[j] = 0.5 * (c.lb[j] + c.ub[j]);
    std::vector<double> expect;
    for (double t : {-1.0, 0.2, 2.5}) {
      std::vector<double> x = x0;
      x[0] = t;
      double y = 0;
      ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x.data(), nullptr, nullptr, &y,
                                  nullptr, nullptr, nullptr),
                0);
      expect.push_back(y);
    }
    ASSERT_EQ(relax(1), 0);
    EXPECT_EQ(added(), c.rows);
    std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
    for (size_t j = 1; j < c.lb.size(); ++j) x[j] = x0[j];
    int k = 0;
    for (double t : {-1.0, 0.2, 2.5}) EXPECT_NEAR(relaxed_value(t, x), expect[k++], 1e-12) << t;
  }
}

TEST_F(RelaxNormal, FoldedArgumentsAndRefusedDeviation) {
  // x and mean fixed and equal, deviation in [1, 2]: the density phi(0)/dev
  // is c with its row; the distribution the number Phi(0)
  ASSERT_EQ(relax_normal(EP_NORMPDF, {V, 0}, {V, 1}, {0.5, 1}, {0.5, 2}, 1), 0);
  // mean pushes x0 itself: both fixed at 0.5
  ASSERT_EQ(added(), 1);
  const int c = result_var();
  EXPECT_LE(vars().lb[c], 0.3989422804014327 / 2);
  EXPECT_GE(vars().ub[c], 0.3989422804014327);
  TearDown(), SetUp();
  ASSERT_EQ(relax_normal(EP_NORMCDF, {V, 0}, {V, 1}, {0.5, 1}, {0.5, 2}, 1), 0);
  EXPECT_EQ(added(), 0);
  EXPECT_EQ(con().code[con().start[0]], N);
  EXPECT_EQ(vars().count, vars0_);
  TearDown(), SetUp();
  EXPECT_EQ(relax_normal(EP_NORMPDF, {N, 0}, {V, 1}, {-1, 0}, {3, 2}, 1, {0}), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(added(), 0);
  EXPECT_EQ(vars().count, vars0_);
}

TEST_F(RelaxNormal, OtherLevelsLeaveTheOperator) {
  ASSERT_EQ(relax_normal(EP_NORMCDF, {N, 0}, {N, 1}, {-1}, {3}, 2, {0, 2}), 0);
  EXPECT_EQ(added(), 0);
  EXPECT_EQ(vars().count, vars0_);
  EXPECT_EQ(con().code[con().end[0] - 1], EP_NORMCDF);
}

}  // namespace

namespace {

// The normal distribution in a model that the loader rewrites and the
// lifting level relaxes: the local solve still finds min Phi(x / 2) over
// [-1, 3] at x = -1.
TEST_F(RelaxSpecial, NormalDistributionModelSolvesThroughTheLifting) {
  Lists l;
  l.nvars = 1, l.lb = {-1}, l.ub = {3}, l.start = {1};
  l.nums = {0, 2};
  l.objective().x(0).words({EP_PUSH_NUM, 0, EP_PUSH_NUM, 1}).op(EP_NORMCDF);
  l.constraint('L').x(0).c(5).op(EP_MINUS);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEXRELAX, 1);
  ASSERT_EQ(l.load(model_), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_NLP, &status), 0);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, 0.3085375387, 1e-8);
}

}  // namespace
