// The product relaxation: the envelope a model's product gets (solved as a
// linear or mixed-integer model), the integer, scaling, square-root and
// screening cases as a table of row counts and rows, the three sign splits,
// and validity: at sampled points of the graph w = x·y over random boxes,
// every row the member adds holds for some choice of its binaries.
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
using tarvo_test::load_relaxed;

constexpr int V = EP_PUSH_VAR;
const std::vector<int> kXY = {V, 0, V, 1, EP_MULTIPLY};

class RelaxProduct : public ListsTest {
 protected:
  int info(int item) {
    int v = -1;
    EXPECT_EQ(ZQgetInfo(model_, item, &v), 0);
    return v;
  }
  double solve_mip() {
    int status = 0;
    EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
    double obj = NAN;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    return obj;
  }
  // Constraint rows (row 0 is relaxed, later rows can define reused
  // variables) over variables with bounds lb/ub.
  void load(const std::vector<std::vector<int>> &rows, const std::vector<double> &lb,
            const std::vector<double> &ub, const char *types = nullptr) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub;
    if (types) l.vartypes = types;
    l.objective().x(0).op(EP_EXP);  // a nonlinear model keeps its rows' code
    for (const auto &r : rows) l.constraint(r.size() > 5 ? 'E' : 'L').words({}), l.cons.back() = r;
    ASSERT_EQ(l.load(model_), 0);
    global_rows_get(model_)->first_search_row = 1;
    rows0_ = static_cast<int>(rows.size());
  }
  int relax(int level) {
    RelaxStack s;
    relax_stack_init(s, 4);
    return ZQconvexrelaxEquation(model_, 1, 0, 0, 0, s, -1, level);
  }
  int added() { return model_->instr->con.nrows - rows0_; }
  std::string row(int k) { return con_row(model_, rows0_ + k); }
  const VariableTable &vars() { return model_->instr->vars; }
  int rows0_ = 1;
};

// max x·y, x + y <= 4 on [0, 4]^2: one-sided and McCormick rows, optimum 8.
TEST_F(RelaxProduct, ProductModelSolvesToItsEnvelopeBound) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {4, 4};
  l.objective(-1).x(0).x(1).op(EP_MULTIPLY);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
  ASSERT_EQ(load_relaxed(model_, l, 2), 0);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 3);
  EXPECT_EQ(info(ZQ_IINFO_NUM_CONS), 9);
  EXPECT_NEAR(solve_mip(), 8, 1e-7);
}

// max x·y, x + 9y <= 10 with x integer in [2, 9]: the digit expansion is
// exact, 25/9 at x = 5; with x continuous McCormick alone gives 4.5.
TEST_F(RelaxProduct, IntegerFactorIsExpandedIntoDigits) {
  for (const char *types : {"IC", "CC"}) {
    SCOPED_TRACE(types);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 2, l.lb = {2, 0}, l.ub = {9, 1}, l.vartypes = types;
    l.objective(-1).x(0).x(1).op(EP_MULTIPLY);
    l.constraint('L').x(0).c(9).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(10).op(EP_MINUS);
    ASSERT_EQ(load_relaxed(model_, l, 2), 0);
    const bool integer = types[0] == 'I';
    // x, y, w, then three digits and three products when expanded
    EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), integer ? 9 : 3);
    EXPECT_NEAR(solve_mip(), integer ? 25.0 / 9 : 4.5, 1e-6);
  }
}

TEST_F(RelaxProduct, DigitRowsNameTheExpandedFactor) {
  load({kXY}, {2, 0}, {9, 1}, "IC");
  ASSERT_EQ(relax(2), 0);
  // w is x2; digits x3..x5; products x6..x8 each with its own relaxed row
  EXPECT_EQ(row(0), "2 1 x3 * + 2 x4 * + 4 x5 * + x0 -");
  EXPECT_EQ(vars().types[3], 'B');
  int product_rows = 0;
  for (int r = 1; r < added(); ++r) product_rows += row(r).rfind("x2 -") != std::string::npos;
  EXPECT_EQ(product_rows, 1);
  EXPECT_EQ(row(added() - 1), "2 x1 * 1 x6 * + 2 x7 * + 4 x8 * + x2 -");
  for (int r = 1; r < added() - 1; ++r)  // no McCormick row on w itself
    EXPECT_EQ(row(r).find("x2 "), std::string::npos) << row(r);
}

// Rows added and the variable types for factor bounds and types.
TEST_F(RelaxProduct, FactorCasesGiveTheirRows) {
  struct Case {
    const char *name;
    double lo1, up1, lo2, up2;
    const char *types;
    int rows;    // rows the member adds
    int digits;  // binaries added
    char wtype;
  };
  const std::vector<Case> cases = {
      {"two binaries", 0, 1, 0, 1, "BB", 8, 0, 'B'},
      {"integers [0,10] x [0,3]", 0, 10, 0, 3, "II", 0, 4, 'I'},
      {"integer width 1", 0, 1, 0, 2, "IC", 8, 0, 'C'},
      {"integer width 127", 0, 127, 0, 2, "IC", 0, 7, 'C'},
      {"integer width 128", 0, 128, 0, 2, "IC", 8, 0, 'C'},
      {"integer width 200", 0, 200, 0, 2, "IC", 8, 0, 'C'},
      {"one factor through zero", -1, 2, 1, 3, "CC", 6, 0, 'C'},
      {"both through zero", -1, 2, -3, 1, "CC", 4, 0, 'C'},
      {"range at 1e12", 0, 1e6, 0, 1e6, "CC", 0, 0, 'C'},
      {"widths apart by the bound limit", 0, 1e-6, 0, 1e4, "CC", 0, 0, 'C'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({kXY}, {c.lo1, c.lo2}, {c.up1, c.up2}, c.types);
    ASSERT_EQ(relax(2), 0);
    int binaries = 0;
    for (int j = 3; j < vars().count; ++j) binaries += vars().types[j] == 'B';
    EXPECT_EQ(binaries, c.digits);
    EXPECT_EQ(vars().types[2], c.wtype);
    if (c.digits == 0) {
      EXPECT_EQ(added(), c.rows);
    }
  }
}

TEST_F(RelaxProduct, TwoBinaryFactorsGetOneSidedAndMcCormickRows) {
  load({kXY}, {0, 0}, {1, 1}, "BB");
  ASSERT_EQ(relax(2), 0);
  const std::vector<std::string> want = {
      "x2 1 x1 * -", "x2 0 x1 * -", "x2 1 x0 * -", "x2 0 x0 * -",
      "x2 1 x0 * - 1 x1 * - 1 1 * +", "x2 0 x0 * - 0 x1 * - 0 0 * +",
      "x2 1 x0 * - 0 x1 * - 0 1 * +", "x2 0 x0 * - 1 x1 * - 1 0 * +"};
  ASSERT_EQ(added(), 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(row(k), want[k]);
  // the bounds enter as the reserved operands of exactly 1 and 0
  const Equation &con = model_->instr->con;
  EXPECT_EQ(con.code[con.start[1] + 3], -6);
  EXPECT_EQ(con.code[con.start[2] + 3], -8);
  EXPECT_EQ(std::string(model_->instr->con.type.begin() + 1, model_->instr->con.type.begin() + 9),
            "LGLGGGLL");
}

TEST_F(RelaxProduct, HugeFactorIsScaledThroughACopy) {
  load({kXY}, {0, 0}, {5e10, 2});
  ASSERT_EQ(relax(2), 0);
  const double s = 5e10 / 9999999999.0;
  ASSERT_GE(vars().count, 5);
  EXPECT_DOUBLE_EQ(vars().ub[3], 5e10 / s);  // x'
  EXPECT_DOUBLE_EQ(vars().ub[4], 1e11 / s);  // w'
  EXPECT_EQ(row(0).substr(0, 4), "x0 5");
  EXPECT_EQ(row(1).substr(0, 4), "x2 5");
  EXPECT_GT(added(), 2);
  for (int k = 2; k < added(); ++k) EXPECT_EQ(row(k).find("x0 "), std::string::npos) << row(k);
  TearDown(), SetUp();
  load({kXY}, {0, 0}, {5e10, 1});  // the width ratio reaches the limit: only the copies
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(added(), 2);
}

// A reused w in [1, 16] over x, y in [0, 4]: the square-root cut
// x + y - 1.6 - 0.4 w >= 0 is tight at x = y = 1 and x = y = 4.
TEST_F(RelaxProduct, ReusedNarrowProductGetsTheSquareRootCut) {
  load({kXY, {V, 0, V, 1, EP_MULTIPLY, V, 2, EP_MINUS}}, {0, 0, 1}, {4, 4, 16});
  ASSERT_EQ(relax(2), 0);
  const std::string cut = row(added() - 1);
  EXPECT_EQ(model_->instr->con.type[model_->instr->con.nrows - 1], 'G');
  for (double t : {1.0, 4.0})
    EXPECT_NEAR(tarvo_test::row_value(model_, model_->instr->con.nrows - 1, {t, t, t * t}), 0,
                1e-12) << cut;
  EXPECT_NEAR(tarvo_test::row_value(model_, model_->instr->con.nrows - 1, {2, 2, 4}), 0.8, 1e-12)
      << cut;
}

// Reused products whose bounds fix the sign: a pair of binaries and five
// rows; factors already of one sign get none.
TEST_F(RelaxProduct, SignFixedProductsSplitTheFactors) {
  struct Case {
    const char *name;
    double lo1, up1, lo2, up2, L, U;
    int binaries;
  };
  for (const Case &c : {Case{"same sign", -1, 2, -3, 1, 0, 6, 2},
                        Case{"opposite sign", -1, 2, -3, 1, -6, -0.5, 2},
                        Case{"zero", -1, 2, -3, 1, 0, 0, 2},
                        Case{"signs already shared", 0, 2, 1, 3, 1, 6, 0},
                        Case{"shared signs, zero product", 0, 2, 1, 3, 0, 0, 2}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({kXY, {V, 0, V, 1, EP_MULTIPLY, V, 2, EP_MINUS}}, {c.lo1, c.lo2, c.L}, {c.up1, c.up2, c.U});
    ASSERT_EQ(relax(2), 0);
    int b = 0;
    for (int j = 3; j < vars().count; ++j) b += vars().types[j] == 'B';
    EXPECT_EQ(b, c.binaries);
  }
}

// Every row holds at points (x, y, x·y) of random boxes, for some choice of
// the binaries the member added; reused products keep only points whose
// product lies in their bounds.
TEST_F(RelaxProduct, EveryRowHoldsOnTheProductGraph) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-6, 6), wid(0.5, 8), t01(0, 1);
  for (int box = 0; box < 150; ++box) {
    TearDown(), SetUp();
    const double lo1 = u(gen), up1 = lo1 + wid(gen), lo2 = u(gen), up2 = lo2 + wid(gen);
    const bool reused = box % 2 == 1;
    const double c[] = {lo1 * lo2, lo1 * up2, up1 * lo2, up1 * up2};
    double L = *std::min_element(c, c + 4), U = *std::max_element(c, c + 4);
    if (reused) {  // a narrower product, sign-fixed in every other box where it can be
      const double L0 = L, U0 = U;
      L = L0 + 0.4 * t01(gen) * (U0 - L0), U = U0 - 0.4 * t01(gen) * (U0 - L0);
      if (box % 4 == 1 && U0 > 0) L = std::max(L, 0.0), U = std::max(U, L);
      if (box % 4 == 3 && L0 < 0) U = std::min(U, 0.0), L = std::min(L, U);
    }
    if (reused)
      load({kXY, {V, 0, V, 1, EP_MULTIPLY, V, 2, EP_MINUS}}, {lo1, lo2, L}, {up1, up2, U});
    else
      load({kXY}, {lo1, lo2}, {up1, up2});
    ASSERT_EQ(relax(2), 0);
    std::vector<int> bins;
    for (int j = 3; j < vars().count; ++j)
      if (vars().types[j] == 'B') bins.push_back(j);
    ASSERT_LE(bins.size(), 2u);
    const int first = rows0_;  // the member's rows
    for (int k = 0; k < 60; ++k) {
      const double x = lo1 + t01(gen) * (up1 - lo1), y = lo2 + t01(gen) * (up2 - lo2);
      const double w = x * y;
      if (w < L || w > U) continue;
      std::vector<double> pt(vars().start.begin(), vars().start.begin() + vars().count);
      pt[0] = x, pt[1] = y, pt[2] = w;
      bool some = false;
      for (int mask = 0; mask < (1 << bins.size()) && !some; ++mask) {
        for (size_t b = 0; b < bins.size(); ++b) pt[bins[b]] = (mask >> b) & 1;
        bool all = true;
        for (int r = first; r < model_->instr->con.nrows && all; ++r)
          all = tarvo_test::row_holds(model_, r, pt, 1e-9);
        some = all;
      }
      EXPECT_TRUE(some) << "box " << box << " at (" << x << ", " << y << ")";
    }
  }
}

}  // namespace
