// Constant folding in the row parser equals evaluation: for each operator a
// row over in-domain constants loads to the constant that the interpreter
// gives on variables set to those constants. Also the linear results of
// the sums that keep rows linear (NPV with a constant rate, AVG), and a
// range-only evaluation that never fails on a kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

struct Fold {
  std::vector<int> words;     // opcode and its count words
  std::vector<double> args;   // operand constants in push order
  size_t fixed = 0;           // leading operands that stay constants (weights)
};

std::vector<Fold> folds() {
  std::vector<Fold> t;
  for (int op : {EP_ABS, EP_SIN, EP_COS, EP_TAN, EP_ATAN, EP_EXP, EP_SQR, EP_SINH, EP_COSH,
                 EP_TANH, EP_ASINH, EP_ERF, EP_EXPMODIV, EP_SIGN, EP_NOT, EP_PSN, EP_PSL,
                 EP_NORMDENS, 1096, 1097, EP_RAND, EP_RADIANS, EP_DEGREES})
    t.push_back({{op}, {-0.35}});
  for (int op : {EP_SQRT, EP_LOG, EP_LN, EP_ACOSH, EP_LOGX, EP_LNX, EP_LGM, EP_FLOOR})
    t.push_back({{op}, {2.7}});
  for (int op : {EP_ASIN, EP_ACOS, EP_ATANH, EP_LOGIT, EP_NORMSINV}) t.push_back({{op}, {0.3}});
  t.push_back({{EP_INT}, {-2.0}});
  for (int op : {EP_EQUAL, EP_NOT_EQUAL, EP_LTOREQ, EP_GTOREQ, EP_LTHAN, EP_GTHAN, EP_AND, EP_OR,
                 EP_ATAN2, EP_ATAN2R, EP_MOD, EP_LOGB, EP_TRUNC, EP_ROUND, EP_ROUNDUP,
                 EP_ROUNDDOWN, EP_XEXPNAX, EP_LMTD, EP_RLMTD, EP_POWERUTILITY, EP_PEL, EP_PEB,
                 EP_PPS, EP_PPL, EP_PSDENS, EP_WRAP, EP_PTD, EP_TDENS, EP_PCX,
                 EP_CXDENS, EP_EXPN, EP_EXPDENS, EP_PSS, EP_SSDENS})
    t.push_back({{op}, {1.7, 2.6}});
  for (int op : {EP_PLG, EP_LGDENS, EP_PGE, EP_GEDENS}) t.push_back({{op}, {0.4, 2.6}});
  for (int op : {EP_FPA, EP_FPL}) t.push_back({{op}, {0.1, 5}});
  t.push_back({{EP_SIGNPOWER}, {-8, 0.5}});
  for (int op : {EP_PPSINV, EP_PTDINV, EP_PCXINV, EP_EXPNINV, EP_PGEINV, EP_PLGINV})
    t.push_back({{op}, {0.6, 0.3}});
  t.push_back({{EP_SSINV}, {1.5, 0.7}});  // its quantiles below 0 are violations
  t.push_back({{EP_EXPOINV}, {0.3, 2}});
  for (int op : {EP_NRM, EP_NRMDENS, EP_PCC, EP_CCDENS, EP_PGU, EP_GUDENS, EP_PLA, EP_LADENS,
                 EP_LGT, EP_LGTDENS, EP_UNIFM, EP_UNIFDENS, EP_NORMPDF, EP_NORMCDF,
                 EP_LOGABEXPX, EP_IF})
    t.push_back({{op}, {0.2, 1.5, 0.9}});
  for (int op : {EP_PGA, EP_GADENS, EP_PBT, EP_BTDENS, EP_LGNM, EP_LGNMDENS, EP_PPT, EP_PTDENS,
                 EP_PWB, EP_WBDENS, EP_PFD, EP_FDENS})
    t.push_back({{op}, {1.5, 2.5, 0.4}});
  for (int op : {EP_NRMINV, EP_PCCINV, EP_PGUINV, EP_PLAINV, EP_LGTINV, EP_PGAINV, EP_PBTINV,
                 EP_LGNMINV, EP_PPTINV, EP_PWBINV, EP_PFDINV, EP_UNIFMINV})
    t.push_back({{op}, {1.5, 2.5, 0.4}});
  for (int op : {EP_NGBN, EP_NGBNDENS, EP_NGBNINV}) t.push_back({{op}, {1.5, 0.4, 0.6}});
  for (int op : {EP_NORMINV, EP_UNIFINV}) t.push_back({{op}, {0.4, 1.5, 2.5}});
  for (int op : {EP_PBN}) t.push_back({{op}, {0.4, 10, 3}});
  for (int op : {EP_PBNO, EP_BNDENS, EP_PBNINV}) t.push_back({{op}, {10, 0.4, 0.5}});
  t.push_back({{EP_XPOWDIVAB}, {0.5, 2, 3}});
  t.push_back({{EP_PFS}, {0.5, 2, 5}});
  for (int op : {EP_TRIAN, EP_TRIADENS, EP_TRIANINV}) t.push_back({{op}, {0, 2, 1, 0.4}});
  t.push_back({{EP_TRIAINV}, {0.4, 0, 1, 2}});
  for (int op : {EP_PHG, EP_HGDENS}) t.push_back({{op}, {20, 5, 8, 2}});
  for (int op : {EP_PBB, EP_BBDENS}) t.push_back({{op}, {10, 2, 3, 4}});
  t.push_back({{EP_PHGINV}, {20, 5, 8, 0.5}});
  t.push_back({{EP_PBBINV}, {10, 2, 3, 0.5}});
  for (int op : {EP_SUM, EP_AVG, EP_MIN, EP_MAX, EP_NPV, EP_STDEV, EP_LOGSUMEXP, EP_VAND,
                 EP_VOR, EP_VMULT})
    t.push_back({{op, 3}, {0.1, 110, 121}});
  t.push_back({{EP_LOGSUMAEXP, 2}, {0.5, 2, 1.1, -0.4}, 2});
  t.push_back({{EP_SUMPROD, 2, 2}, {1, 2, 3, 4}});
  t.push_back({{EP_SUMIF, 2}, {2, 2, 5, 10, 20}});
  t.push_back({{EP_VLOOKUP, 2, 1}, {7, 1, 5, 10, 20}});
  t.push_back({{EP_MULTINV, 5}, {0.5, 0.3, 0.7, 10, 20}});
  t.push_back({{EP_MLTNMINV, 5}, {0.3, 0.7, 10, 20, 0.5}});
  return t;
}

TEST_F(ListsTest, FoldedConstantEqualsEvaluationAtThoseConstants) {
  for (const Fold &f : folds()) {
    SCOPED_TRACE("opcode " + std::to_string(f.words[0]));
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
    Lists l;
    l.nvars = static_cast<int>(f.args.size()) + 1;
    // objective: the operator over variables (kept as code); constraint: over constants
    l.objective();
    for (size_t k = 0; k < f.args.size(); ++k)
      k < f.fixed ? l.c(f.args[k]) : l.x(static_cast<int>(k));
    l.row->insert(l.row->end(), f.words.begin(), f.words.end());
    l.x(l.nvars - 1).x(l.nvars - 1).op(EP_MULTIPLY).op(EP_PLUS);
    l.constraint('L');
    for (double a : f.args) l.c(a);
    l.row->insert(l.row->end(), f.words.begin(), f.words.end());
    l.x(0).op(EP_PLUS);
    ASSERT_EQ(l.load(m), 0);
    std::vector<double> x = f.args;
    x.push_back(0.0);
    double v = 0;
    ASSERT_EQ(ZQexecuteInstruct(m, 1, 0, 0, 0, 0, 0, x.data(), nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              0);
    EXPECT_NEAR(-m->rhs[0], v, 1e-12 * (1 + std::fabs(v)));
    ZQdeleteModel(&m);
  }
}

// Folds whose rule outside the operator's domain is the parser's own: the
// limits of LOGIT, a limit of WRAP that must be positive, and the terms of
// LOGSUMAEXP that a zero weight drops (the row then folds).
TEST_F(ListsTest, FoldsOutsideTheDomainFollowTheParsersRules) {
  struct Case {
    std::string what;
    std::function<void(Lists &)> row;  // an expression; x0 is added to it
    int status;
    double constant;  // the folded constant (status 0)
  };
  const std::vector<Case> table = {
      {"LOGIT above 1 folds to its limit", [](Lists &l) { l.c(1.5).op(EP_LOGIT); }, 0, 1e30},
      {"LOGIT below 0 folds to its limit", [](Lists &l) { l.c(-0.5).op(EP_LOGIT); }, 0, -1e30},
      {"WRAP by a negative constant limit", [](Lists &l) { l.c(7).c(-5).op(EP_WRAP); },
       ZQERR_NUMERIC_INSTABILITY, 0},
      {"LOGSUMAEXP drops a zero-weighted variable term",
       [](Lists &l) { l.c(0).c(1).x(1).c(2).words({EP_LOGSUMAEXP, 2}); }, 0, 2},
      {"a normal density that cannot fold is counted, and a zero factor drops the count",
       [](Lists &l) { l.c(0).c(0).c(-1).c(1).op(EP_NRMDENS).op(EP_MULTIPLY); }, 0, 0},
      {"other members that cannot fold stop the row",
       [](Lists &l) { l.c(0).c(1.5).c(2).c(1).c(1.2).op(EP_TRIAN).op(EP_MULTIPLY); }, ZQERR_NUMERIC_INSTABILITY, 0},
      {"VLOOKUP exact without a matching key", [](Lists &l) { l.c(7).c(1).c(5).c(10).c(20).words({EP_VLOOKUP, 2, 0}); }, 0, 1e30},
      {"LOGSUMAEXP: a zero weight silences an overflowing exponent",
       [](Lists &l) { l.c(0).c(1).c(800).c(0).words({EP_LOGSUMAEXP, 2}); }, 0, 0},
      {"LOGSUMEXP: an overflowing exponent is a violation",
       [](Lists &l) { l.c(710).c(0).words({EP_LOGSUMEXP, 2}); }, ZQERR_NUMERIC_INSTABILITY, 0},
  };
  for (const Case &t : table) {
    SCOPED_TRACE(t.what);
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    Lists l;
    l.nvars = 2;
    l.objective().x(0).x(1).op(EP_MULTIPLY);
    t.row(l.constraint('L'));
    l.x(0).op(EP_PLUS);
    EXPECT_EQ(l.load(m), t.status);
    if (t.status == 0) {
      EXPECT_NEAR(-m->rhs[0], t.constant, 1e-12 * std::fabs(t.constant));
      int nnz = 0, beg[3], cols[8];
      double vals[8];
      ASSERT_EQ(ZQgetJac(m, &nnz, nullptr, beg, cols, vals, nullptr), 0);
      EXPECT_EQ(beg[2] - beg[1], 1);  // x0 alone: the row is linear
    }
    ZQdeleteModel(&m);
  }
}

TEST_F(ListsTest, ConstantRateNpvAverageAndScaledSumprodStayLinear) {
  Lists l;
  l.nvars = 3;
  l.objective().x(0).x(1).op(EP_MULTIPLY);  // keeps the model nonlinear
  l.constraint('L').x(1).op(EP_EXP).c(0.1).x(0).words({EP_NPV, 2}).op(EP_PLUS);
  l.constraint('L').x(1).x(2).words({EP_AVG, 2});
  l.constraint('L').c(2).x(1).c(3).c(4).words({EP_SUMPROD, 2, 2});  // 6 + 4 x1
  ASSERT_EQ(l.load(model_), 0);
  int nnz = 0, beg[5], cols[16];
  double vals[16];
  ASSERT_EQ(ZQgetJac(model_, &nnz, nullptr, beg, cols, vals, nullptr), 0);
  std::vector<double> npv, avg, sumprod;
  for (int k = beg[1]; k < beg[2]; ++k)
    if (cols[k] == 0) npv.push_back(vals[k]);
  for (int k = beg[2]; k < beg[3]; ++k) avg.push_back(vals[k]);
  for (int k = beg[3]; k < beg[4]; ++k) sumprod.push_back(vals[k]);
  EXPECT_EQ(npv, (std::vector<double>{1 / 1.1}));
  EXPECT_EQ(avg, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(sumprod, (std::vector<double>{4}));
  EXPECT_EQ(model_->rhs[2], -6);
}

TEST_F(ListsTest, RangeOnlyEvaluationNeverFailsOnKernels) {
  Lists l;
  l.nvars = 2;
  // A quantile at a probability outside [0, 1] fails at a point, not over a box.
  l.objective().c(0).c(1).x(0).op(EP_NRMINV).x(1).op(EP_SQRT).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  const double lb[2] = {-2, -1}, ub[2] = {3, 4}, x[2] = {2.0, 1.0};
  double lo = 0, hi = 0, v = 0;
  EXPECT_EQ(ZQexecuteInstruct(model_, 3, 0, 0, 0, 0, 0, x, lb, ub, nullptr, nullptr, &lo, &hi), 0);
  EXPECT_LE(lo, -1e30);
  EXPECT_EQ(ZQexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            ZQERR_NUMERIC_INSTABILITY);
}

}  // namespace

namespace {

using tarvo_test::ListsTest;

TEST_F(ListsTest, ConvexityCodesOfFunctionsAndLists) {
  tarvo_test::Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('L').x(0).x(1).words({EP_LOGSUMEXP, 2});                 // convex
  l.constraint('L').c(0.1).x(0).x(1).words({EP_NPV, 3});                // linear flows: 0
  l.constraint('L').x(0).op(EP_EXP).x(1).op(EP_EXP).words({EP_AVG, 2}); // convex sum
  l.constraint('L').x(0).x(1).words({EP_MAX, 2});                       // 0
  ASSERT_EQ(l.load(model_), 0);
  const std::vector<int> &props = model_->instr->con.props;
  EXPECT_EQ(std::vector<int>(props.begin(), props.begin() + 4), (std::vector<int>{3, 0, 3, 0}));
}

}  // namespace

namespace {

using tarvo_test::ListsTest;

// SUMPROD multiplies by MULTIPLY's rules: two vectors of variables make a
// quadratic row, read back as quadratic data, with the code's Hessian.
TEST_F(ListsTest, SumprodOfVariableVectorsKeepsARowQuadratic) {
  tarvo_test::Lists l;
  l.nvars = 4;
  l.objective().x(0).x(1).op(EP_PLUS);
  // x0 x2 + x1 x3 + 2 x0 <= 4
  l.constraint('L').x(0).x(1).x(2).x(3).words({EP_SUMPROD, 2, 2}).c(2).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  l.c(4).op(EP_MINUS);
  l.lb.assign(4, -5), l.ub.assign(4, 5);
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_DOUBLE_EQ(model_->rhs[0], 4);
  int hn = 0, hbeg[3], i1[8], i2[8];
  double hv[8];
  ASSERT_EQ(ZQgetHess(model_, &hn, hbeg, i1, i2, hv, nullptr), 0);
  ASSERT_EQ(hn, 2);
  EXPECT_EQ(std::vector<int>(hbeg, hbeg + 3), (std::vector<int>{0, 0, 2}));
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(std::abs(i1[k] - i2[k]), 2) << k;  // the pairs (0, 2) and (1, 3)
    EXPECT_EQ(hv[k], hv[0]);
    EXPECT_NE(hv[k], 0.0);
  }
  std::vector<int> cols = {0, 1, 2, 3};
  std::vector<double> x = {0.5, -1, 2, 3}, dir = {1, 0, 0, 0}, out(4);
  ASSERT_EQ(ZQHessdccalcNLPCode(model_, nullptr, 0, x.data(), dir.data(), nullptr, nullptr, 1, 4,
                                cols.data(), out.data()),
            0);
  EXPECT_EQ(out, (std::vector<double>{0, 0, 1, 0}));
}

}  // namespace
