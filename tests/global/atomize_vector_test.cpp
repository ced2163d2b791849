// Atomization of vector products: EP_VMULT folds its constant factors and
// chains its variables through product definitions, EP_SUMPROD keeps at
// most two variable factors per term; every rewritten row keeps its value
// at sampled points of the box (the added variables take the values their
// defining rows give them).
#include <cmath>
#include <random>
#include <vector>

#include "global/atomize/atomize.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class AtomizeVectorTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    params();
  }
  void params() {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  }
  Instruction &st() { return *model_->instr; }
  // The loader writes vector products out, so rows are loaded with a sum in
  // their place (EP_SUM n, then EP_POSATE for a three-word product) and the
  // product is put back into the store: EP_SUM n becomes EP_VMULT n, and
  // EP_SUM n EP_POSATE becomes EP_SUMPROD h k.
  void put_products(const std::vector<std::vector<int>> &products) {
    Equation &con = st().con;
    for (int i = 0; i < con.nrows; ++i) {
      const std::vector<int> &want = products[static_cast<size_t>(i)];
      if (want.empty()) continue;
      const int b = con.start[static_cast<size_t>(i)], e = con.end[static_cast<size_t>(i)];
      bool done = false;
      for (int pc = b; pc + 1 < e && !done; ++pc) {
        int *w = &con.code[static_cast<size_t>(pc)];
        if (w[0] != EP_SUM) continue;
        if (want.size() == 3 && (pc + 2 >= e || w[2] != EP_POSATE)) continue;
        for (size_t k = 0; k < want.size(); ++k) w[k] = want[k];
        done = true;
      }
      ASSERT_TRUE(done) << "row " << i;
    }
  }
  std::vector<int> code(int list, int row) {
    const Equation &eq = list ? st().con : st().obj;
    return {eq.code.begin() + eq.start[static_cast<size_t>(row)], eq.code.begin() + eq.end[static_cast<size_t>(row)]};
  }
  double value(int list, int row, const std::vector<double> &x) {
    double f = 0;
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, list, row, 0, 0, 0, x.data(), nullptr, nullptr, &f, nullptr,
                                nullptr, nullptr),
              0);
    return f;
  }
  // The added variables take the values of their defining rows (a row
  // may be defined after the rows that use it: passes until nothing moves);
  // each value lies in its variable's bounds.
  std::vector<double> complete(std::vector<double> x, int first_row) {
    const size_t n0 = x.size();
    x.resize(static_cast<size_t>(st().vars.count), 0.0);
    for (int pass = 0; pass < st().con.nrows; ++pass) {
      bool moved = false;
      for (int i = first_row; i < st().con.nrows; ++i) {
        std::vector<int> c = code(1, i);
        std::erase(c, 0);
        if (c.size() < 3 || c.back() != EP_MINUS || c[c.size() - 3] != EP_PUSH_VAR) continue;
        const size_t w = static_cast<size_t>(c[c.size() - 2]);
        const double old = x[w];
        x[w] = 0;
        x[w] = value(1, i, x);
        moved = moved || x[w] != old;
      }
      if (!moved) break;
    }
    for (size_t j = n0; j < x.size(); ++j) {
      EXPECT_GE(x[j], st().vars.lb[j] - 1e-9) << "variable " << j;
      EXPECT_LE(x[j], st().vars.ub[j] + 1e-9) << "variable " << j;
    }
    return x;
  }
  // Every row of the atomized model against `f` at random points of the box.
  template <class F>
  void expect_same_values(int rows, int nvars, F f) {
    std::mt19937 gen(7);
    for (int t = 0; t < 20; ++t) {
      std::vector<double> x(static_cast<size_t>(nvars));
      for (int j = 0; j < nvars; ++j)
        x[static_cast<size_t>(j)] = std::uniform_real_distribution<double>(
            st().vars.lb[static_cast<size_t>(j)], st().vars.ub[static_cast<size_t>(j)])(gen);
      const std::vector<double> at = complete(x, rows);
      for (int i = 0; i < rows; ++i) EXPECT_NEAR(value(1, i, at), f(i, x), 1e-10) << "row " << i;
    }
  }
  // After the atomization no product of vectors is left but linear ones.
  void expect_atomic_rows() {
    for (int i = 0; i < st().con.nrows; ++i) {
      for (int w : code(1, i)) {
        EXPECT_NE(w, EP_VMULT) << "row " << i;
        if (st().con.cls[static_cast<size_t>(i)] != kFormLinear) {
          EXPECT_NE(w, EP_SUMPROD) << "row " << i;
        }
      }
    }
  }
};

TEST_F(AtomizeVectorTest, VmultFoldsConstantsAndChainsVariables) {
  Lists l;
  l.nvars = 3;
  l.objective().x(0);
  // 2 * x * 3 <= 1: six times x, no new row
  l.constraint('L').c(2).x(0).c(3).words({EP_SUM, 3}).c(1).op(EP_MINUS);
  // x * y * z <= 1: two chained product definitions
  l.constraint('L').x(0).x(1).x(2).words({EP_SUM, 3}).c(1).op(EP_MINUS);
  // 2 * x * y (too short to write 2 x * y * in place): a product variable
  l.constraint('G').c(2).x(0).x(1).words({EP_SUM, 3}).c(-3).op(EP_MINUS);
  // 2 * x * 0.5 * y, long enough for 1 x * y * in place (K = 1)
  l.constraint('L').c(2).x(0).c(0.5).x(1).words({EP_SUM, 4}).c(1).op(EP_MINUS);
  l.lb = {-2, 0.5, -1}, l.ub = {3, 2, 4};
  ASSERT_EQ(l.load(model_), 0);
  put_products({{EP_VMULT, 3}, {EP_VMULT, 3}, {EP_VMULT, 3}, {EP_VMULT, 4}});
  const int rows = st().con.nrows, vars = st().vars.count;
  ASSERT_EQ(ZQatomizeModel(model_), 0);
  expect_atomic_rows();
  const std::vector<int> r0 = code(1, 0);
  ASSERT_GE(r0.size(), 5u);
  EXPECT_EQ(r0[0], EP_PUSH_NUM);
  EXPECT_EQ(st().nums.values[static_cast<size_t>(r0[1])], 6.0);
  EXPECT_EQ((std::vector<int>{r0[2], r0[3], r0[4]}), (std::vector<int>{EP_PUSH_VAR, 0, EP_MULTIPLY}));
  // x*y gets one variable (shared by rows 1 to 3), x*y*z another one.
  EXPECT_GE(st().vars.count, vars + 2);
  expect_same_values(rows, vars, [](int i, const std::vector<double> &x) {
    switch (i) {
      case 0: return 6 * x[0] - 1;
      case 1: return x[0] * x[1] * x[2] - 1;
      case 2: return 2 * x[0] * x[1] + 3;
      default: return x[0] * x[1] - 1;
    }
  });
}

TEST_F(AtomizeVectorTest, SumprodKeepsAtMostTwoVariableFactorsPerTerm) {
  Lists l;
  l.nvars = 4;
  l.objective().x(0);
  // (x0, 2) . (3, x1): linear, 3 x0 + 2 x1
  l.constraint('L').x(0).c(2).c(3).x(1).words({EP_SUM, 4, EP_POSATE}).c(4).op(EP_MINUS);
  // (x0, x2) . (x1, x3): two products
  l.constraint('L').x(0).x(2).x(1).x(3).words({EP_SUM, 4, EP_POSATE}).c(1).op(EP_MINUS);
  // one term of four factors x0 * 2 * x1 * x2 (and x3 * 1 * 1 * 1)
  l.constraint('G').x(0).x(3).c(2).c(1).x(1).c(1).x(2).c(1).words({EP_SUM, 8, EP_POSATE}).c(-2).op(EP_MINUS);
  // exp of a sum of products: the argument gets a variable of its own
  l.constraint('L').x(0).x(1).x(2).x(3).words({EP_SUM, 4, EP_POSATE}).op(EP_EXP).c(50).op(EP_MINUS);
  l.lb = {-1, 0, -2, 1}, l.ub = {2, 1.5, 1, 3};
  ASSERT_EQ(l.load(model_), 0);
  put_products({{EP_SUMPROD, 2, 2}, {EP_SUMPROD, 2, 2}, {EP_SUMPROD, 2, 4}, {EP_SUMPROD, 2, 2}});
  const int rows = st().con.nrows, vars = st().vars.count;
  ASSERT_EQ(ZQatomizeModel(model_), 0);
  expect_atomic_rows();
  EXPECT_EQ(st().con.cls[0], kFormLinear);
  expect_same_values(rows, vars, [](int i, const std::vector<double> &x) {
    switch (i) {
      case 0: return 3 * x[0] + 2 * x[1] - 4;
      case 1: return x[0] * x[1] + x[2] * x[3] - 1;
      case 2: return 2 * x[0] * x[1] * x[2] + x[3] + 2;
      default: return std::exp(x[0] * x[2] + x[1] * x[3]) - 50;
    }
  });
}

TEST_F(AtomizeVectorTest, CountsBeyondTheStackAreSyntaxErrors) {
  for (std::vector<int> bad : {std::vector<int>{EP_VMULT, 3}, {EP_VMULT, 0}, {EP_SUMPROD, 2, 2}, {EP_SUMPROD, 0, 1}}) {
    ZQdeleteModel(&model_);
    int err = 0;
    model_ = ZQcreateModel(env_, &err);
    ASSERT_NE(model_, nullptr);
    params();
    Lists l;
    l.nvars = 2;
    l.objective().x(0);
    if (bad.size() == 2) l.constraint('L').x(0).x(1).words({EP_SUM, 2}).c(1).op(EP_PLUS);
    else l.constraint('L').x(0).x(1).words({EP_SUM, 2, EP_POSATE}).c(1).op(EP_PLUS);
    l.lb = {0, 0}, l.ub = {1, 1};
    ASSERT_EQ(l.load(model_), 0);
    put_products({bad});
    EXPECT_EQ(ZQatomizeModel(model_), ZQERR_INSTRUCTION_SYNTAX);
  }
}

}  // namespace
