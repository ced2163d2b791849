// The first operator members: the interval each convex or concave function
// hands to the bow cuts (trimmed where the function overflows or leaves its
// domain, with the secant only over an untrimmed interval), the domain row
// of an argument below zero, the exact ABS model, LOGB's bounds and domain
// row, the level -1 reuse of sums, and the XPOWDIVAB and LOGABEXPX forms
// with their convex-function records. Every family's rows are sampled at
// points of the operator's graph over the box: no row may cut one off.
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

// Runs ZQconvexrelaxEquation on tiny models, mostly of one constraint, and checks what it leaves
// behind: the rewritten row 0, the appended rows, and the new variables with their bounds and
// types. RelaxOps swaps two entries of the shared hook table for recorders, so envelope requests
// land in g_calls instead of becoming rows. RelaxGraph installs a row-building hook instead and
// tests the resulting rows at sampled points. A relaxation alters its model, so tests with several
// cases call TearDown and SetUp between them, then load, then relax.
constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

// What the members handed to the envelope builders.
struct EnvelopeCall {
  int y, x;
  double lo, hi;
  // A convex-concave call carries no secant flag, so record_cc stores -1 here and puts its shape
  // argument into convex.
  int secant, convex;
  double split;  // convex-concave calls only
};
std::vector<EnvelopeCall> g_calls;
// Appends no rows, so the row counts in RelaxOps tests cover just what the members write
// themselves. The split is NAN because a bow-cut call has none.
int record_bow(ZQmodel *, int y, int, int x, int, int, double, double lo, double hi, int secant,
               int convex, int) {
  g_calls.push_back({y, x, lo, hi, secant, convex, NAN});
  return 0;
}
int record_cc(ZQmodel *, int y, int, int, int x, int, double lo, double hi, double c, int, int shape,
              int) {
  g_calls.push_back({y, x, lo, hi, -1, shape, c});
  return 0;
}

class RelaxOps : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    g_calls.clear();
    // The copy must be taken before the two entries are replaced. A second SetUp without a
    // TearDown between would save the recorders as if they were the real hooks.
    saved_ = relax_hooks_table();
    relax_hooks_table().bow_cuts = record_bow;
    relax_hooks_table().convexcave = record_cc;
  }
  void TearDown() override {
    // The table outlives the fixture, so leaving the recorders in it would affect later tests.
    relax_hooks_table() = saved_;
    ListsTest::TearDown();
  }
  // One constraint row `code` over variables with bounds lb/ub.
  void load(const std::vector<int> &code, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {},
            const char *types = nullptr) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    if (types) l.vartypes = types;
    l.objective().x(0).op(EP_EXP);  // a nonlinear model keeps its rows' code
    // An empty row is created first and its code then overwritten, so a test can pass raw operator
    // code. In that code an operand after N indexes `nums`, while negative ones such as -6 are
    // reserved constants.
    l.constraint('L').words({}), l.cons.back() = code;
    // A fatal assertion in this helper leaves only load; the calling test still goes on to its
    // next statement.
    ASSERT_EQ(l.load(model_), 0);
    // Row 0 is normally the row under test, so the search for defining rows starts after it.
    global_rows_get(model_)->first_search_row = 1;
  }
  // The return code is passed through unchecked, since one test expects an error. The tests use
  // level 1 as the defining pass, 2 for rows and envelopes, 3 for bounds only, and -1 for the
  // reuse of sums.
  int relax(int level, int row = 0) {
    RelaxStack s;
    relax_stack_init(s, 4);
    return ZQconvexrelaxEquation(model_, 1, row, 0, 0, s, -1, level);
  }
  const VariableTable &vars() { return model_->instr->vars; }
  int nrows() { return model_->instr->con.nrows; }
  relax_hooks saved_{};
};

// L is about 66.77, so exp over [-100, 100] is cut to [-66.77, 66.77]. S is about 3.16e14, the
// size at which a square reaches 1e29.
const double L = std::log(1e29), S = 316227766016837.94;

TEST_F(RelaxOps, BowCutIntervalsOfConvexAndConcaveFunctions) {
  struct Case {
    const char *name;
    std::vector<int> code;  // over x0 in [lo, up] (x1 = x0 - 1 stands for a sub-expression)
    double lo, up;
    double blo, bhi;
    int secant, convex;
  };
  // Operand -6 is the constant 1, so x0 - 1 over [0, 6] spans [-1, 5]. For that sub-expression ln
  // starts at 1e-29 and loses its secant, whereas a plain variable starts at 1e-10 and keeps it.
  // The two cases must stay distinct.
  const std::vector<Case> cases = {
      {"exp cut at ln 1e29", {V, 0, EP_EXP}, -100, 100, -L, L, 0, 1},
      {"exp whole", {V, 0, EP_EXP}, 0, 3, 0, 3, 1, 1},
      {"square cut at sqrt 1e29", {V, 0, EP_SQR}, -1e15, 2, -S, 2, 0, 1},
      {"ln of a variable from 0", {V, 0, EP_LN}, 0, 5, 1e-10, 5, 1, 0},
      {"ln of a sub-expression through 0", {V, 0, N, -6, EP_MINUS, EP_LN}, 0, 6, 1e-29, 5, 0, 0},
      {"log up to the bound limit", {V, 0, EP_LOG}, 1, 1e10, 1, 1.1e10, 1, 0},
      {"sqrt from 0", {V, 0, EP_SQRT}, 0, 4, 2.4999999999999996e-59, 4, 0, 0},
      {"x ln x of a sub-expression", {V, 0, N, -6, EP_MINUS, EP_LNX}, 0, 3, 0, 2, 1, 1},
      {"x ln x of a variable", {V, 0, EP_LNX}, -1, 2, 1e-10, 2, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.code, {c.lo}, {c.up});
    ASSERT_EQ(relax(2), 0);
    // Fatal on purpose: the checks below index g_calls[0].
    ASSERT_EQ(g_calls.size(), 1u);
    // The comparison is relative, a few units in the last place, so tiny ends such as 1e-29 and
    // 2.5e-59 are really tested rather than passing as zero.
    EXPECT_DOUBLE_EQ(g_calls[0].lo, c.blo);
    EXPECT_DOUBLE_EQ(g_calls[0].hi, c.bhi);
    EXPECT_EQ(g_calls[0].secant, c.secant);
    EXPECT_EQ(g_calls[0].convex, c.convex);
  }
}

TEST_F(RelaxOps, ArgumentBelowZeroGetsTheDomainRowAtEveryRelaxingLevel) {
  for (int level : {2, 3}) {
    TearDown(), SetUp();
    load({V, 0, EP_LN}, {-3}, {-1});
    ASSERT_EQ(relax(level), 0);
    ASSERT_EQ(nrows(), 2) << level;
    // A 'G' row holding just x0 states x0 >= 0. With x0 in [-3, -1] no point satisfies it, so the
    // box is marked infeasible and no envelope is needed.
    EXPECT_EQ(con_row(model_, 1), "x0");
    EXPECT_EQ(model_->instr->con.type[1], 'G');
    EXPECT_TRUE(g_calls.empty());
  }
}

TEST_F(RelaxOps, ExactRangesAndBoundLimitOfTheDomainFunctions) {
  load({V, 0, EP_SQRT}, {1}, {1});  // sqrt of exactly 1
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(con_row(model_, 0), "1");
  // The count stays at the one original variable: a fixed argument folds to a number without
  // creating a result variable.
  EXPECT_EQ(vars().count, 1);
  for (double up : {1e10, 2e10}) {
    TearDown(), SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_OPT_MODE, 2);
    load({V, 0, EP_LN}, {1}, {up});
    ASSERT_EQ(relax(2), 0);
    // The limit is inclusive: an upper bound of 1e10 still gets its cuts, 2e10 gets none.
    EXPECT_EQ(g_calls.size(), up == 1e10 ? 1u : 0u) << up;
  }
}

TEST_F(RelaxOps, SquareOfAnIntegerIsInteger) {
  for (double up : {1.0, 3.0}) {
    TearDown(), SetUp();
    load({V, 0, EP_SQR}, {0}, {up}, {}, "I");
    ASSERT_EQ(relax(2), 0);
    // Variable 1 is the result. Over {0, 1} the square stays in {0, 1}, hence binary; over [0, 3]
    // it reaches 9, hence general integer.
    EXPECT_EQ(vars().types[1], up == 1 ? 'B' : 'I');
  }
}

TEST_F(RelaxOps, AbsoluteValueAsABinarySideChoice) {
  struct Case {
    double lo, up;
    const char *rows[4];
  };
  // x1 is the result, x2 the side, x3 and x4 the positive and negative parts: x1 = x3 + x4, x0 =
  // x3 - x4, x3 <= 5 x2, x4 <= 3 (1 - x2). For x0 = -2 this gives x2 = 0, x3 = 0, x4 = 2 and x1 =
  // 2. When the box has one sign, the other part's coefficient is 0, which pins that part to zero.
  const std::vector<Case> cases = {
      {-3, 5, {"x1 x3 - x4 -", "x3 5 x2 * -", "x4 3 - 3 x2 * +", "x0 x3 - x4 +"}},
      {2, 5, {"x1 x3 - x4 -", "x3 5 x2 * -", "x4 0 - 0 x2 * +", "x0 x3 - x4 +"}},
      {-7, -1, {"x1 x3 - x4 -", "x3 0 x2 * -", "x4 7 - 7 x2 * +", "x0 x3 - x4 +"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lo);
    TearDown(), SetUp();
    load({V, 0, EP_ABS}, {c.lo}, {c.up});
    ASSERT_EQ(relax(2), 0);
    ASSERT_EQ(vars().count, 5);
    EXPECT_EQ(vars().types[2], 'B');
    EXPECT_EQ(vars().lb[3], std::max(c.lo, 0.0));
    EXPECT_EQ(vars().ub[3], std::max(c.up, 0.0));
    // The negative part is a magnitude, so the ends swap: x0 in [-7, -1] gives x4 in [1, 7].
    EXPECT_EQ(vars().lb[4], std::fabs(std::min(c.up, 0.0)));
    EXPECT_EQ(vars().ub[4], std::fabs(std::min(c.lo, 0.0)));
    ASSERT_EQ(nrows(), 5);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(con_row(model_, k + 1), c.rows[k]);
  }
}

TEST_F(RelaxOps, AbsoluteValueByLevelAndBoundLimit) {
  struct Case {
    double lo, up;
    int level, vars, rows;
  };
  // Five variables and five rows mean the exact model was built. Level 3 adds only the result
  // variable, level 1 adds one row as well, and a bound of -2e10 exceeds the limit, so level 2
  // then stops at the result variable.
  for (const Case c : {Case{-3, 5, 3, 2, 1}, Case{-3, 5, 1, 2, 2}, Case{-1e10, 1e10, 2, 5, 5},
                       Case{-2e10, 1, 2, 2, 1}}) {
    TearDown(), SetUp();
    load({V, 0, EP_ABS}, {c.lo}, {c.up});
    ASSERT_EQ(relax(c.level), 0);
    EXPECT_EQ(vars().count, c.vars) << c.lo << " " << c.level;
    EXPECT_EQ(nrows(), c.rows) << c.lo << " " << c.level;
  }
  for (double up : {1.0, 2.0}) {
    TearDown(), SetUp();
    load({V, 0, EP_ABS}, {-up}, {up}, {}, "I");
    ASSERT_EQ(relax(3), 0);
    EXPECT_EQ(vars().types[1], up == 1 ? 'B' : 'I');
  }
}

TEST_F(RelaxOps, LogarithmToABase) {
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> lb, ub;
    const char *row;       // the relaxed row
    const char *domain;    // the appended row, or ""
  };
  // The third case shows a fixed argument entering the domain row as its number, -2. In the last,
  // both operands are x1, so the logarithm folds to 1 and no result variable appears in the row.
  const std::vector<Case> cases = {
      {"two positive variables", {V, 0, V, 1, EP_LOGB}, {2, 3}, {4, 9}, "x2", ""},
      {"first below zero", {V, 0, V, 1, EP_LOGB}, {-3, 3}, {-1, 9}, "x2", "x0"},
      {"first fixed below zero", {V, 0, V, 1, EP_LOGB}, {-2, 3}, {-2, 9}, "x2", "-2"},
      {"same variable twice", {V, 1, V, 1, EP_LOGB}, {0, 3}, {1, 9}, "1", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.code, c.lb, c.ub);
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(con_row(model_, 0), c.row);
    EXPECT_EQ(nrows(), *c.domain ? 2 : 1);
    if (*c.domain) {
      EXPECT_EQ(con_row(model_, 1), c.domain);
      EXPECT_EQ(model_->instr->con.type[1], 'G');
    }
  }
  TearDown(), SetUp();
  load({V, 0, V, 1, EP_LOGB}, {2, 3}, {4, 9});
  ASSERT_EQ(relax(2), 0);  // bounded by the quotient of the logarithms' ranges
  // The smallest numerator goes over the largest denominator and the reverse for the upper end: ln
  // 2 / ln 9 is about 0.315 and ln 4 / ln 3 about 1.262.
  EXPECT_NEAR(vars().lb[2], std::log(2.0) / std::log(9.0), 1e-12);
  EXPECT_NEAR(vars().ub[2], std::log(4.0) / std::log(3.0), 1e-12);
}

TEST_F(RelaxOps, LevelMinusOneReusesDefinedSums) {
  Lists l;
  l.nvars = 3, l.lb = {0, 0, 0}, l.ub = {1, 1, 2};
  l.objective().x(0).op(EP_EXP);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
  // This row defines x2 = x0 + x1, which lets row 0 change from x0 + x1 - 1 to x2 - 1.
  l.constraint('E').x(0).x(1).op(EP_PLUS).x(2).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  global_rows_get(model_)->first_search_row = 1;
  ASSERT_EQ(relax(-1, 0), 0);
  EXPECT_EQ(con_row(model_, 0), "x2 1 -");
  // Matching itself would turn the row into x2 - x2 and lose the definition of x2.
  ASSERT_EQ(relax(-1, 1), 0);  // the defining row is not matched against itself
  EXPECT_EQ(con_row(model_, 1), "x0 x1 + x2 -");
}

// The operator is x^a / (b - x), with a and b taken from the two numbers, as the lifted rows at
// the end of this test show.
TEST_F(RelaxOps, PowerOverDistanceForms) {
  // a = 0.5: split at the inflection point; a = 2: convex, one record
  load({V, 0, N, 0, N, 1, EP_XPOWDIVAB}, {0}, {1}, {0.5, 2});
  ASSERT_EQ(relax(2), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].secant, -1);
  EXPECT_GT(g_calls[0].split, 0);
  EXPECT_LT(g_calls[0].split, 1);
  TearDown(), SetUp();
  load({V, 0, N, 0, N, 1, EP_XPOWDIVAB}, {0}, {1}, {2, 2});
  relax_state *rs = relax_state_get(model_);
  // Both fields are set after load and before relax, so that the pass records the convex function
  // checked below.
  rs->convfRecord = 1, rs->convfModel = model_;
  ASSERT_EQ(relax(2), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].convex, 1);
  ASSERT_EQ(rs->nConvexFunc, 1);
  EXPECT_EQ(rs->convexFunc[0].convex, 1);
  EXPECT_EQ(rs->convexFunc[0].vars[0], 0);
  // x fixed by its bounds: one number
  TearDown(), SetUp();
  // With x = 1 and a = b = 2 the value is 1 / (2 - 1) = 1.
  load({V, 0, N, 0, N, 1, EP_XPOWDIVAB}, {1}, {1}, {2, 2});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(vars().count, 1);
  EXPECT_EQ(con_row(model_, 0), "1");
  // beyond b: lifted in the defining pass, refused by a relaxing pass
  for (int level : {1, 2}) {
    TearDown(), SetUp();
    load({V, 0, N, 0, N, 1, EP_XPOWDIVAB}, {0}, {3}, {0.5, 2});
    // The box [0, 3] contains the pole at x = b = 2. Level 1 merely writes definitions, one
    // operator per row, so it succeeds there.
    EXPECT_EQ(relax(level), level == 1 ? 0 : ZQERR_INTERNAL_ERROR);
    if (level == 1) {
      ASSERT_EQ(nrows(), 4);
      EXPECT_EQ(con_row(model_, 1), "2 x0 - x1 -");
      EXPECT_EQ(con_row(model_, 2), "x0 0.5 ^ x2 -");
      EXPECT_EQ(con_row(model_, 3), "x2 x1 / x3 -");
      EXPECT_EQ(con_row(model_, 0), "x3");
    }
  }
}

TEST_F(RelaxOps, LogOfLinearPlusExponentialForms) {
  struct Case {
    const char *name;
    double a, b;
    const char *row;  // relaxed row
    int calls, convex;
  };
  // The function is ln(a + b e^x), whose curvature has the sign of a·b: 2·(-3) gives concave, 2·3
  // convex. With b = -3 the argument is still positive over the box, about 0.896 at x = -1. A
  // negligible b leaves ln 2.
  const std::vector<Case> cases = {
      {"b below the float tolerance", 2, 1e-12, "0.6931471806", 0, 0},
      {"concave", 2, -3, "x1", 1, 0},
      {"convex", 2, 3, "x1", 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({V, 0, N, 0, N, 1, EP_LOGABEXPX}, {-2}, {-1}, {c.a, c.b});
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(con_row(model_, 0), c.row);
    ASSERT_EQ(g_calls.size(), static_cast<size_t>(c.calls));
    if (c.calls) {
      EXPECT_EQ(g_calls[0].convex, c.convex);
    }
  }
  TearDown(), SetUp();  // a below the tolerance: the linear row x + ln b - w = 0
  load({V, 0, N, 0, N, 1, EP_LOGABEXPX}, {-2}, {-1}, {0, 3});
  ASSERT_EQ(relax(2), 0);
  ASSERT_EQ(nrows(), 2);
  EXPECT_EQ(con_row(model_, 1), "x0 1.098612289 + x1 -");
  EXPECT_TRUE(g_calls.empty());
  // variable coefficients in the defining pass: one operator per row
  TearDown(), SetUp();
  load({V, 0, V, 1, V, 2, EP_LOGABEXPX}, {-2, 1, 1}, {-1, 2, 2});
  ASSERT_EQ(relax(1), 0);
  ASSERT_EQ(nrows(), 5);
  EXPECT_EQ(con_row(model_, 1), "x0 EXP x3 -");
  EXPECT_EQ(con_row(model_, 2), "x3 x2 * x4 -");
  EXPECT_EQ(con_row(model_, 3), "x4 x1 + x5 -");
  EXPECT_EQ(con_row(model_, 4), "x5 LN x6 -");
}

TEST(ConvexFuncRecords, CapacityStartsAtSixteenAndDoublesAtTheSixteenth) {
  ZQmodel m{};
  for (int k = 0; k < 16; ++k) {
    ASSERT_EQ(allocate_Convex_func(&m, 2), 0);
    relax_state *rs = relax_state_peek(&m);
    // Growth comes one entry early: the call that hands out the sixteenth slot (k = 15) already
    // raises the capacity to 32.
    EXPECT_EQ(rs->maxConvexFunc, k < 15 ? 16 : 32) << k;
    EXPECT_EQ(rs->convexFunc[k].nVars, 2);
    EXPECT_EQ(rs->convexFunc[k].vars[1], 0);
    // The allocator prepares the slot at nConvexFunc but does not advance the count. Without this
    // step the next call would prepare the same slot again.
    ++rs->nConvexFunc;
  }
  ZQdeleteConvex_func(&m);
  // Deleting the list keeps the state itself, so it can still be read here; relax_state_free has
  // to come last.
  EXPECT_EQ(relax_state_peek(&m)->maxConvexFunc, 0);
  ZQdeleteConvex_func(&m);  // a list already empty stays empty
  relax_state_free(&m);
}

// ---- every row holds on the operator's graph -----------------------------------------------
// Points (t, f(t)) of the operator over the box, with any further variable
// a member added set by `extra`; the members' rows, with the test builder's
// tangents and secant, must hold at every one of them.
class RelaxGraph : public RelaxOps {
 protected:
  using Extra = void (*)(std::vector<double> &);
  void sample(int op, double lo, double up, const std::vector<double> &nums, Extra extra = nullptr) {
    // Replaces the recorder that SetUp installed, and must precede relax; otherwise no envelope
    // rows would exist to test.
    relax_hooks_table().bow_cuts = tarvo_test::test_bow_cuts;
    std::vector<int> code = {V, 0};
    for (int k = 0; k < static_cast<int>(nums.size()); ++k) code.insert(code.end(), {N, k});
    code.push_back(op);
    load(code, {lo}, {up}, nums);
    ASSERT_EQ(relax(2), 0);
    const Equation &con = model_->instr->con;
    ASSERT_EQ(con.code[con.start[0]], EP_PUSH_VAR);
    // After the relaxation row 0 begins with a push of the result variable, so the next code word
    // is its index.
    const int y = con.code[con.start[0] + 1];
    // The check loop starts at row 1, so without an appended row the test would pass without
    // checking anything.
    ASSERT_GT(nrows(), 1);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(lo, up);
    for (int k = 0; k < 200; ++k) {
      // Both ends come first, because random draws would hardly hit them and the secant touches
      // the graph there. The fixed seed makes a failure repeatable.
      const double t = k == 0 ? lo : k == 1 ? up : u(gen);
      std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
      const double args[3] = {t, nums.size() > 0 ? nums[0] : 0, nums.size() > 1 ? nums[1] : 0};
      x[0] = t;
      if (op == EP_SQR) x[y] = t * t;
      else ASSERT_EQ(compute_function(op, args, &x[y]), 0);
      if (extra) extra(x);
      // Row 0 is skipped: it is the model's own constraint, which points of the graph need not
      // satisfy.
      for (int r = 1; r < nrows(); ++r)
        EXPECT_TRUE(tarvo_test::row_holds(model_, r, x, 1e-6))
            << "row " << r << " " << con_row(model_, r) << " at " << t;
    }
  }
};

TEST_F(RelaxGraph, ConvexAndConcaveFunctionsKeepTheirGraph) {
  struct Case {
    const char *name;
    int op;
    double lo, up;
  };
  // The trimmed exp is sampled up to 80, beyond the cut at 66.77. Tangents of a convex function
  // stay below it everywhere, but a secant over the trimmed interval would cut off points outside
  // it.
  for (const Case c : {Case{"exp", EP_EXP, -1, 2}, Case{"exp trimmed", EP_EXP, -100, 80},
                       Case{"square", EP_SQR, -3, 2}, Case{"ln", EP_LN, 0.5, 7},
                       Case{"log", EP_LOG, 1, 1e3}, Case{"sqrt", EP_SQRT, 0.1, 9},
                       Case{"x ln x", EP_LNX, 0.2, 4}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    sample(c.op, c.lo, c.up, {});
  }
}

TEST_F(RelaxGraph, AbsoluteValueRowsHoldWithTheSideChosenByTheSign) {
  for (double lo : {-3.0, 1.0, -7.0}) {
    TearDown(), SetUp();
    sample(EP_ABS, lo, lo + 6, {}, [](std::vector<double> &x) {
      // The start values would not satisfy the side-choice rows, so the side and both parts are
      // derived from x0: -2 gives 0, 0 and 2.
      x[2] = x[0] >= 0 ? 1 : 0, x[3] = std::max(x[0], 0.0), x[4] = std::max(-x[0], 0.0);
    });
  }
}

TEST_F(RelaxGraph, ParametrisedFunctionsKeepTheirGraph) {
  sample(EP_XPOWDIVAB, 0.1, 1.5, {2, 2});
  TearDown(), SetUp();
  sample(EP_LOGABEXPX, -2, 1, {2, 3});
  TearDown(), SetUp();
  // The argument 2 - 0.5 e^x stays near 1.8 or above on this box, so the logarithm is defined at
  // every sample.
  sample(EP_LOGABEXPX, -2, -1, {2, -0.5});
}

}  // namespace

namespace {

// With bounds only, the result variable's bounds are the whole relaxation:
// they must hold the operator's value at every point of the box, for the
// members and for the operators the frame relaxes alone.
TEST_F(RelaxOps, BoundsOnlyResultsHoldTheOperatorOverTheBox) {
  struct Case {
    const char *name;
    int op, args;
    double lo0, up0, lo1, up1;
  };
  // Several ranges peak or dip inside the box, so bounds taken from the ends alone would fail: x
  // ln x has its minimum of about -0.368 at 1/e, and sine reaches both 1 and -1 within [-2, 5].
  const std::vector<Case> cases = {
      {"exp", EP_EXP, 1, -3, 2, 0, 0},          {"ln", EP_LN, 1, 0.1, 9, 0, 0},
      {"sqrt", EP_SQRT, 1, 0, 7, 0, 0},         {"abs", EP_ABS, 1, -4, 3, 0, 0},
      {"x ln x", EP_LNX, 1, 0.01, 5, 0, 0},     {"log to a base", EP_LOGB, 2, 2, 30, 1.5, 8},
      {"sine (frame only)", EP_SIN, 1, -2, 5, 0, 0},
      {"power (frame only)", EP_POWER, 2, 0.5, 3, -1, 2},
      {"arctangent (frame only)", EP_ATAN, 1, -9, 9, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    std::vector<int> code = {V, 0};
    if (c.args == 2) code.insert(code.end(), {V, 1});
    code.push_back(c.op);
    // One-argument cases leave up1 at 0; it becomes 1, giving the unused second variable the box
    // [0, 1].
    load(code, {c.lo0, c.lo1}, {c.up0, c.up1 == 0 ? 1 : c.up1});
    ASSERT_EQ(relax(3), 0);
    const Equation &con = model_->instr->con;
    ASSERT_EQ(con.code[con.start[0]], EP_PUSH_VAR);
    const int y = con.code[con.start[0] + 1];
    const double ylo = vars().lb[y], yup = vars().ub[y];
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u0(c.lo0, c.up0), u1(c.lo1, c.up1);
    for (int k = 0; k < 300; ++k) {
      const double args[2] = {k == 0 ? c.lo0 : k == 1 ? c.up0 : u0(gen), c.args == 2 ? u1(gen) : 0};
      double f = 0;
      if (c.op == EP_LOGB) {
        f = std::log(args[0]) / std::log(args[1]);
      } else if (c.op == EP_POWER) {
        f = std::pow(args[0], args[1]);
      } else {
        ASSERT_EQ(compute_function(c.op, args, &f), 0);
      }
      // The slack grows with |f| because bounds can be attained exactly, as by exp at its upper
      // end, where rounding could otherwise fail the test.
      EXPECT_GE(f, ylo - 1e-9 * (1 + std::fabs(f))) << args[0] << " " << args[1];
      EXPECT_LE(f, yup + 1e-9 * (1 + std::fabs(f))) << args[0] << " " << args[1];
    }
  }
}

}  // namespace
