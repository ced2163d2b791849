// The atomic-function reformulation on small relaxation children: each
// case loads user rows and appended defining rows, runs the rewrite and
// compares the rewritten model with the original at sampled points of the
// box (the defined variables take the values their rows give them): every
// row agrees on feasibility away from its boundary, and the expected code
// shapes appear.
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "global/atomize/atomize.h"
#include "global/reform/global_rows.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;

constexpr double kMargin = 1e-6;  // points this close to a row's boundary are not compared

class ReformAtomicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    for (ZQmodel **m : {&orig_, &model_}) {
      *m = ZQcreateModel(env_, &rc);
      ASSERT_NE(*m, nullptr);
      ZQsetModelIntParameter(*m, ZQ_IPARAM_NLP_LINEARZ, 1);
      ZQsetModelIntParameter(*m, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
      ZQsetModelIntParameter(*m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
      ZQsetModelIntParameter(*m, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
    }
  }
  void TearDown() override {
    ZQdeleteModel(&orig_), ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  // Loads the lists into both models; rows from `user` on are appended definitions.
  void load(Lists &l, int user) {
    ASSERT_EQ(l.load(orig_), 0);
    ASSERT_EQ(l.load(model_), 0);
    user_ = user;
    global_rows *gr = global_rows_get(model_);
    gr->atomic_switch = 1, gr->added_row_boundary = -user;
  }
  static Instruction &st(ZQmodel *m) { return *m->instr; }
  static std::vector<int> code(ZQmodel *m, int row) {
    const Equation &eq = st(m).con;
    std::vector<int> c;
    const int e = eq.end[static_cast<size_t>(row)];
    for (int pc = eq.start[static_cast<size_t>(row)]; pc < e;) {
      const int n = instruction_words(eq.code.data(), pc, e);
      if (n < 1) break;
      if (eq.code[static_cast<size_t>(pc)] != 0) c.insert(c.end(), eq.code.begin() + pc, eq.code.begin() + pc + n);
      pc += n;
    }
    return c;
  }
  static double value(ZQmodel *m, int row, const std::vector<double> &x) {
    double f = 0;
    EXPECT_EQ(ZQexecuteInstruct(m, 1, 1, row, 0, 0, 0, x.data(), nullptr, nullptr, &f, nullptr, nullptr, nullptr), 0);
    return f;
  }
  // Defined variables (of equality rows from the first appended row on) take their rows' values.
  std::vector<double> complete(ZQmodel *m, std::vector<double> x) {
    x.resize(static_cast<size_t>(st(m).vars.count), 0.0);
    for (int pass = 0; pass < 50; ++pass) {
      bool moved = false;
      for (int i = user_; i < st(m).con.nrows; ++i) {
        const std::vector<int> c = code(m, i);
        if (st(m).con.type[static_cast<size_t>(i)] != 'E' || c.size() < 3 || c.back() != EP_MINUS ||
            c[c.size() - 3] != EP_PUSH_VAR)
          continue;
        const size_t w = static_cast<size_t>(c[c.size() - 2]);
        const double old = x[w];
        x[w] = 0;
        x[w] = value(m, i, x);
        moved = moved || std::fabs(x[w] - old) > 1e-14 * std::max(1.0, std::fabs(old));
      }
      if (!moved) break;
    }
    return x;
  }
  // Feasibility of every row at x: 1 feasible, 0 not, -1 too close to tell.
  static int feasible(ZQmodel *m, const std::vector<double> &x) {
    int out = 1;
    for (int i = 0; i < st(m).con.nrows; ++i) {
      const double f = value(m, i, x);
      const char t = st(m).con.type[static_cast<size_t>(i)];
      const double slack = t == 'L' ? -f : t == 'G' ? f : t == 'E' ? -std::fabs(f) : 1;
      if (t == 'E' && std::fabs(f) < 1e-9) continue;
      if (std::fabs(slack) < kMargin) return -1;
      if (slack < 0) out = 0;
    }
    return out;
  }
  // Both models agree on feasibility at random points of the base variables' box.
  void expect_equivalent(const std::vector<int> &base, int points = 300) {
    std::mt19937 gen(11);
    int compared = 0, feasible_points = 0;
    for (int t = 0; t < points; ++t) {
      std::vector<double> x(static_cast<size_t>(st(orig_).vars.count), 0.0);
      for (int j : base)
        x[static_cast<size_t>(j)] = std::uniform_real_distribution<double>(
            st(orig_).vars.lb[static_cast<size_t>(j)], st(orig_).vars.ub[static_cast<size_t>(j)])(gen);
      const int a = feasible(orig_, complete(orig_, x)), b = feasible(model_, complete(model_, x));
      if (a < 0 || b < 0) continue;
      ++compared, feasible_points += a;
      EXPECT_EQ(a, b) << "point " << t;
    }
    EXPECT_GT(compared, points / 2);
    EXPECT_GT(feasible_points, 0);
    EXPECT_LT(feasible_points, compared);
  }
  // The rewritten rows loaded into a fresh model, as a host would load them.
  ZQmodel *reload(ZQmodel *src) {
    const Instruction &s = st(src);
    Lists l;
    l.nvars = s.vars.count;
    l.nums.assign(s.nums.values.begin(), s.nums.values.begin() + s.nums.count);
    for (int i = 0; i < s.obj.nrows; ++i) {
      l.objective(s.obj.type[static_cast<size_t>(i)] == 'G' ? ZQ_MAX : ZQ_MIN);
      *l.row = std::vector<int>(s.obj.code.begin() + s.obj.start[static_cast<size_t>(i)],
                                s.obj.code.begin() + s.obj.end[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < s.con.nrows; ++i) l.constraint(s.con.type[static_cast<size_t>(i)]), *l.row = code(src, i);
    l.vartypes.assign(s.vars.types.begin(), s.vars.types.begin() + s.vars.count);
    l.lb.assign(s.vars.lb.begin(), s.vars.lb.begin() + s.vars.count);
    l.ub.assign(s.vars.ub.begin(), s.vars.ub.begin() + s.vars.count);
    int rc = 0;
    ZQmodel *out = ZQcreateModel(env_, &rc);
    EXPECT_NE(out, nullptr);
    ZQsetModelIntParameter(out, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(out, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
    EXPECT_EQ(l.load(out), 0);
    return out;
  }
  static double solve(ZQmodel *m) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    int status = 0;
    EXPECT_EQ(ZQoptimize(m, ZQ_METHOD_NLP, &status), 0);
    EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_LOCAL_OPTIMAL) << status;
    double obj = 0;
    ZQgetObjective(m, &obj);
    return obj;
  }
  // The original and the rewritten model solve to the same optimum.
  void expect_same_optimum(double known) {
    ZQmodel *again = reload(model_);
    EXPECT_NEAR(solve(orig_), known, 1e-5);
    EXPECT_NEAR(solve(again), known, 1e-5);
    ZQdeleteModel(&again);
  }
  bool has_opcode(ZQmodel *m, int op) {
    for (int i = 0; i < st(m).con.nrows; ++i) {
      const std::vector<int> c = code(m, i);
      for (int pc = 0; pc < static_cast<int>(c.size());) {
        if (c[static_cast<size_t>(pc)] == op) return true;
        pc += std::max(1, instruction_words(c.data(), pc, static_cast<int>(c.size())));
      }
    }
    return false;
  }
  static bool uses(ZQmodel *m, int row, int v) {
    const std::vector<int> c = code(m, row);
    for (size_t k = 0; k + 1 < c.size(); ++k)
      if (c[k] == EP_PUSH_VAR && c[k + 1] == v) return true;
    return false;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *orig_ = nullptr, *model_ = nullptr;
  int user_ = 0;
};

TEST_F(ReformAtomicTest, OnlyRelaxationChildrenAreRewritten) {
  Lists l;
  l.nvars = 3;  // x, y, w = |x|
  l.objective().x(1);
  l.constraint('L').c(3).x(2).op(EP_MULTIPLY).x(1).op(EP_PLUS).c(10).op(EP_MINUS);
  l.constraint('E').x(0).op(EP_ABS).x(2).op(EP_MINUS);
  l.lb = {-4, -20, 0}, l.ub = {4, 20, 4};
  load(l, 1);
  global_rows_get(model_)->atomic_switch = 0;
  ASSERT_EQ(ZQreformAtomicModel(model_), 0);
  EXPECT_EQ(st(model_).con.nrows, 2);
  EXPECT_TRUE(has_opcode(model_, EP_ABS));
  EXPECT_EQ(ZQreformAtomicModel(nullptr), 0);
}

TEST_F(ReformAtomicTest, AbsoluteValuesOnTheConvexSideBecomePairsOfRows) {
  struct Case {
    const char *name;
    char type1;       // type of the second user row
    double coef1;     // coefficient of w in it
    bool abs_stays;   // the definition is still needed
    double wmax = 4;  // w's upper bound: below 4 it cuts x's box
  };
  for (const Case &c : {Case{"both convex", 'G', -2, false}, Case{"G with w positive", 'G', 2, true},
                        Case{"equality", 'E', 1, true}, Case{"bounds of w cut x", 'G', -2, true, 2.5}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 3;  // x, y, w = |x|
    l.objective().x(1);
    l.constraint('L').c(3).x(2).op(EP_MULTIPLY).x(1).op(EP_PLUS).c(10).op(EP_MINUS);
    l.constraint(c.type1).c(c.coef1).x(2).op(EP_MULTIPLY).x(1).op(EP_PLUS).c(-8).op(EP_MINUS);
    l.constraint('E').x(0).op(EP_ABS).x(2).op(EP_MINUS);
    l.lb = {-4, -20, 0}, l.ub = {4, 20, c.wmax};
    load(l, 2);
    ASSERT_EQ(ZQreformAtomicModel(model_), 0);
    EXPECT_EQ(has_opcode(model_, EP_ABS), c.abs_stays);
    // Row 0 reads x for w; each convex-side row got a mirror.
    EXPECT_TRUE(uses(model_, 0, 0));
    EXPECT_FALSE(uses(model_, 0, 2));
    if (c.type1 != 'E') expect_equivalent({0, 1});
  }
}

TEST_F(ReformAtomicTest, XTimesLogarithmBecomesLnx) {
  Lists l;
  l.nvars = 3;  // x, w = ln x, z = x w
  l.objective().x(2);
  l.constraint('L').x(2).c(3).op(EP_MINUS);
  l.constraint('E').x(0).op(EP_LN).x(1).op(EP_MINUS);
  l.constraint('E').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MINUS);
  l.lb = {0.5, std::log(0.5), -1}, l.ub = {4, std::log(4.0), 4 * std::log(4.0)};
  load(l, 1);
  ASSERT_EQ(ZQreformAtomicModel(model_), 0);
  EXPECT_TRUE(has_opcode(model_, EP_LNX));
  EXPECT_FALSE(has_opcode(model_, EP_LN));  // w has no other use
  EXPECT_EQ(st(model_).con.nrows, 2);
  expect_equivalent({0});
}

TEST_F(ReformAtomicTest, LogarithmOfAffineExponential) {
  struct Case {
    const char *name;
    double A, B;
    double ylo, yhi;
    int opcode;  // what the logarithm row becomes; EP_LN when it stays
  };
  for (const Case &c : {Case{"both terms", 2, 3, -1, 1, EP_LOGABEXPX}, Case{"no constant", 0, 3, -1, 1, EP_PLUS},
                        Case{"negative constant", -2, 3, 1, 2, EP_LN},
                        Case{"negligible exponential", 5, 1e-14, -2, 1, EP_PUSH_NUM},
                        Case{"exponential not negligible at its top", 5, 1e-14, -2, 40, EP_LOGABEXPX}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 4;  // y, e = exp y, x = A + B e, w = ln x
    l.objective().x(3);
    l.constraint('L').x(3).c(c.A > 0 && c.B < 1e-10 ? std::log(c.A) + 1e-3 : 2).op(EP_MINUS);
    l.constraint('E').x(0).op(EP_EXP).x(1).op(EP_MINUS);
    l.constraint('E').c(c.B).x(1).op(EP_MULTIPLY).c(c.A).op(EP_PLUS).x(2).op(EP_MINUS);
    l.constraint('E').x(2).op(EP_LN).x(3).op(EP_MINUS);
    const double xlo = c.A + c.B * std::exp(c.ylo), xhi = c.A + c.B * std::exp(c.yhi);
    l.lb = {c.ylo, std::exp(c.ylo), xlo, std::log(xlo)}, l.ub = {c.yhi, std::exp(c.yhi), xhi, std::log(xhi)};
    load(l, 1);
    ASSERT_EQ(ZQreformAtomicModel(model_), 0);
    if (c.opcode == EP_LN) {
      EXPECT_EQ(st(model_).con.nrows, 4);
      EXPECT_TRUE(has_opcode(model_, EP_LN));
    } else {
      EXPECT_FALSE(has_opcode(model_, EP_LN));
      EXPECT_FALSE(has_opcode(model_, EP_EXP));  // the chain is gone
      EXPECT_EQ(st(model_).con.nrows, 2);
      const std::vector<int> def = code(model_, 1);
      EXPECT_EQ(c.opcode == EP_PUSH_NUM ? def[0] : def[def.size() - 4], c.opcode);
    }
    if (c.opcode != EP_PUSH_NUM) expect_equivalent({0});
  }
}

TEST_F(ReformAtomicTest, PowerOverAffineDenominator) {
  Lists l;
  l.nvars = 6;  // x, e = x^1.5, a = 2 e, b = 6 - 3 x, w = a / b
  l.objective().x(4);
  l.constraint('L').x(4).c(0.5).op(EP_MINUS);
  l.constraint('E').x(0).c(1.5).op(EP_POWER).x(1).op(EP_MINUS);
  l.constraint('E').c(2).x(1).op(EP_MULTIPLY).x(2).op(EP_MINUS);
  l.constraint('E').c(6).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS).x(3).op(EP_MINUS);
  l.constraint('E').x(2).x(3).op(EP_DIVIDE).x(4).op(EP_MINUS);
  l.nvars = 5;
  l.lb = {0, 0, 0, 1.5, 0}, l.ub = {1.5, std::pow(1.5, 1.5), 2 * std::pow(1.5, 1.5), 6, 4};
  load(l, 1);
  ASSERT_EQ(ZQreformAtomicModel(model_), 0);
  ASSERT_TRUE(has_opcode(model_, EP_XPOWDIVAB));
  EXPECT_FALSE(has_opcode(model_, EP_POWER));
  // w = (2/3) z with z = XPOWDIVAB(x, 1.5, 2), z over its true range
  const int z = st(model_).vars.count - 1;
  EXPECT_GE(st(model_).vars.lb[static_cast<size_t>(z)], -1e-12);
  EXPECT_LE(st(model_).vars.ub[static_cast<size_t>(z)], std::pow(1.5, 1.5) / 0.5 * (1 + 1e-9));
  EXPECT_GE(st(model_).vars.ub[static_cast<size_t>(z)], std::pow(1.5, 1.5) / 0.5 * (1 - 1e-9));
  expect_equivalent({0});
  expect_same_optimum(0);  // min w = 0 at x = 0
}

TEST_F(ReformAtomicTest, PowerOfABaseThatMayBeNegativeKeepsItsQuotient) {
  Lists l;
  l.nvars = 5;  // x, e = x^2, b = 6 - 3 x, w = e / b
  l.objective().x(3);
  l.constraint('L').x(3).c(0.05).op(EP_MINUS);
  l.constraint('E').x(0).c(2).op(EP_POWER).x(1).op(EP_MINUS);
  l.constraint('E').c(6).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS).x(2).op(EP_MINUS);
  l.constraint('E').x(1).x(2).op(EP_DIVIDE).x(3).op(EP_MINUS);
  l.nvars = 4;
  l.lb = {-1, 0, 3, 0}, l.ub = {1, 1, 9, 1.0 / 3};
  load(l, 1);
  ASSERT_EQ(ZQreformAtomicModel(model_), 0);
  EXPECT_FALSE(has_opcode(model_, EP_XPOWDIVAB));
  expect_equivalent({0});
}

TEST_F(ReformAtomicTest, LogMeanTemperatureDifference) {
  for (bool exchanged : {false, true}) {
    SCOPED_TRACE(exchanged ? "log ratio over difference" : "difference over log ratio");
    TearDown(), SetUp();
    Lists l;
    l.nvars = 6;  // x, y, d = x - y, r = x / y, g = ln r, w = d / g (or g / d)
    l.objective().x(5);
    l.constraint(exchanged ? 'L' : 'G').x(5).c(exchanged ? 0.3 : 2.5).op(EP_MINUS);
    l.constraint('E').x(0).x(1).op(EP_MINUS).x(2).op(EP_MINUS);
    l.constraint('E').x(0).x(1).op(EP_DIVIDE).x(3).op(EP_MINUS);
    l.constraint('E').x(3).op(EP_LN).x(4).op(EP_MINUS);
    if (exchanged) l.constraint('E').x(4).x(2).op(EP_DIVIDE).x(5).op(EP_MINUS);
    else l.constraint('E').x(2).x(4).op(EP_DIVIDE).x(5).op(EP_MINUS);
    l.lb = {1, 4, -5, 1.0 / 6, std::log(1.0 / 6), -10}, l.ub = {3, 6, -1, 0.75, std::log(0.75), 10};
    load(l, 1);
    ASSERT_EQ(ZQreformAtomicModel(model_), 0);
    EXPECT_TRUE(has_opcode(model_, exchanged ? EP_RLMTD : EP_LMTD));
    EXPECT_FALSE(has_opcode(model_, EP_LN));
    EXPECT_EQ(st(model_).con.nrows, 2);
    expect_equivalent({0, 1});
    // min LMTD over LMTD >= 2.5; min RLMTD = 1 / LMTD(3, 6)
    expect_same_optimum(exchanged ? std::log(2.0) / 3 : 2.5);
  }
}

TEST_F(ReformAtomicTest, BoundsOfAQuotientBecomeLinearRows) {
  struct Case {
    const char *name;
    double blo, bhi;
    bool chain;      // the bound reaches w through w - 2u = 0
    bool rewritten;  // the bound row reads a - R b
  };
  for (const Case &c : {Case{"negative denominator", -3, -1, false, true},
                        Case{"positive denominator through a chain", 1, 3, true, true},
                        Case{"denominator across 0", -1, 1, false, false}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 4;  // a, b, w = a / b, u
    l.objective().x(0);
    if (c.chain) l.constraint('L').x(3).c(2).op(EP_MINUS);  // u <= 2
    else l.constraint('L').x(2).c(4).op(EP_MINUS);          // w <= 4
    l.constraint('E').x(0).x(1).op(EP_DIVIDE).x(2).op(EP_MINUS);
    if (c.chain) l.constraint('E').c(0.5).x(2).op(EP_MULTIPLY).x(3).op(EP_MINUS);  // u = w / 2
    l.lb = {-10, c.blo, -1e30, -1e30}, l.ub = {10, c.bhi, 1e30, 1e30};
    load(l, 1);
    ASSERT_EQ(ZQreformAtomicModel(model_), 0);
    EXPECT_EQ(has_opcode(model_, EP_DIVIDE), !c.rewritten);
    if (c.rewritten) {
      const std::vector<int> r0 = code(model_, 0);
      EXPECT_EQ(r0.size(), 8u);
      EXPECT_EQ(st(model_).con.type[0], c.blo < 0 ? 'G' : 'L');
    }
    if (!c.rewritten) {
      EXPECT_EQ(st(model_).con.nrows, st(orig_).con.nrows);
    }
    std::vector<int> base{0, 1};
    expect_equivalent(base);
  }
}

}  // namespace

namespace {

TEST_F(ReformAtomicTest, ChainsThatComeBackToTheirRowsAreNotFollowed) {
  // x = 2 + 3 e and e = (x - 2) / 3 define each other; w = ln x and the
  // quotient q = x / e with the bound chain q - 2 u = 0, u - q / 2 = 0.
  Lists l;
  l.nvars = 5;  // x, e, w, q, u
  l.objective().x(2);
  l.constraint('L').x(2).c(2).op(EP_MINUS);
  l.constraint('L').x(4).op(EP_EXP).c(100).op(EP_MINUS);  // an exponential elsewhere
  l.constraint('E').c(3).x(1).op(EP_MULTIPLY).c(2).op(EP_PLUS).x(0).op(EP_MINUS);
  l.constraint('E').c(1.0 / 3).x(0).op(EP_MULTIPLY).c(2.0 / 3).op(EP_MINUS).x(1).op(EP_MINUS);
  l.constraint('E').x(0).op(EP_LN).x(2).op(EP_MINUS);
  l.constraint('E').x(0).x(1).op(EP_DIVIDE).x(3).op(EP_MINUS);
  l.constraint('E').x(3).c(2).x(4).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('E').x(4).c(0.5).x(3).op(EP_MULTIPLY).op(EP_MINUS);
  l.lb = {3, 1 / 3.0, std::log(3.0), 1, 0.5}, l.ub = {8, 2, std::log(8.0), 9, 4.5};
  load(l, 2);
  ASSERT_EQ(ZQreformAtomicModel(model_), 0);
  EXPECT_TRUE(has_opcode(model_, EP_LN));
  EXPECT_TRUE(has_opcode(model_, EP_DIVIDE));
  EXPECT_FALSE(has_opcode(model_, EP_LOGABEXPX));
}

}  // namespace

namespace {

TEST_F(ReformAtomicTest, AtomizedUserRowsKeepTheirValue) {
  // 3|x| + y <= 10, x ln x + y <= 3, ln(2 + 3 exp(y)) - x <= 1 and a
  // quotient bound (y + 2) / (x + 5) <= 0.8, atomized and then reformulated.
  Lists l;
  l.nvars = 2;
  l.objective().x(1);
  l.constraint('L').c(3).x(0).op(EP_ABS).op(EP_MULTIPLY).x(1).op(EP_PLUS).c(10).op(EP_MINUS);
  l.constraint('L').x(0).x(0).op(EP_LN).op(EP_MULTIPLY).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
  l.constraint('L').c(2).c(3).x(1).op(EP_EXP).op(EP_MULTIPLY).op(EP_PLUS).op(EP_LN).x(0).op(EP_MINUS).c(1).op(EP_MINUS);
  l.constraint('L').x(1).c(2).op(EP_PLUS).x(0).c(5).op(EP_PLUS).op(EP_DIVIDE).c(0.8).op(EP_MINUS);
  l.lb = {0.2, -3}, l.ub = {4, 6};
  ASSERT_EQ(l.load(orig_), 0);
  ASSERT_EQ(l.load(model_), 0);
  user_ = 4;
  ASSERT_EQ(ZQatomizeModel(model_), 0);
  const int atomized = st(model_).con.nrows;
  global_rows *gr = global_rows_get(model_);
  gr->atomic_switch = 1, gr->added_row_boundary = -user_;
  ASSERT_EQ(ZQreformAtomicModel(model_), 0);
  EXPECT_LE(st(model_).con.nrows, atomized + 1);
  // Every pattern met its rows: the absolute value, x ln x, the logarithm
  // of the affine exponential and the quotient are gone.
  for (int op : {EP_ABS, EP_LN, EP_EXP, EP_DIVIDE}) EXPECT_FALSE(has_opcode(model_, op)) << op;
  EXPECT_TRUE(has_opcode(model_, EP_LNX));
  EXPECT_TRUE(has_opcode(model_, EP_LOGABEXPX));
  expect_equivalent({0, 1}, 400);
}

}  // namespace
