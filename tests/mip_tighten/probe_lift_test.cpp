// Lift entries of the probing trials: a side that leaves a set row slack
// lifts the probed column into it (the three pair rows of a triangle give
// the clique), and the root dual of such a row cuts the side off when the
// slack it forces costs more than the gap to the incumbent. Random set
// models keep their enumerated optimum with the lifting on and off.
#include <cmath>
#include <random>

#include "mip/probe/probe.h"
#include "model/model_lmat.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class ProbeLift : public TightTest {
 protected:
  // Builds d with the loaded matrix kept and probes once from x.
  int probe(const DenseMip &d, std::vector<double> x, int level = 686) {
    build(d);
    classify_columns();
    bnbdata &b = *bnb_;
    int dropped = 0;
    b.lp.acol0 = lmat_get_acol_model(model_, 0, 0, 0, 0, &dropped, 0.0);
    EXPECT_NE(b.lp.acol0, nullptr);
    if (prepare_) prepare_(b);
    b.timlim = 1e30;
    b.prelevel_tree = level;
    x_ = std::move(x);
    slack_.assign(d.m, 0.0);
    b.relax.x = x_.data(), b.relax.slack = slack_.data();
    int nf = 0, err = 0, st = 0;
    const int result = bnb_do_probe(&b, 1, 0, 0, 1, &nf, &err, &st);
    b.relax.x = nullptr, b.relax.slack = nullptr;
    EXPECT_EQ(err, 0);
    return result;
  }
  // Coefficient of column j in row i of the working model (0 when absent).
  double coef(int i, int j) {
    for (int p = model_->acol_beg[j]; p < model_->acol_beg[j] + model_->acol_len[j]; ++p)
      if (model_->arow[p] == i) return model_->acoef[p];
    return 0.0;
  }
  void expect_rows_current() {
    for (int i = 0; i < d_.m; ++i) {
      EXPECT_DOUBLE_EQ(bnb_->rhs[i], model_->rhs[i]) << "row " << i;
      if (bnb_->lp.rowtype[i] != LPD_ROW_FREE) expect_activity_current(i);
    }
  }
  void TearDown() override {
    if (bnb_) bnb_->root_row_dual = nullptr;
    TightTest::TearDown();
  }
  std::function<void(bnbdata &)> prepare_;
  std::vector<double> x_, slack_;
};

TEST_F(ProbeLift, TriangleOfPairRowsBecomesItsClique) {
  const DenseMip tri = make_dense_mip(
      3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}}, {1, 1, 1}, -1);
  for (const int level : {686, 686 - 512}) {
    SCOPED_TRACE(level);
    const int result = probe(tri, {0.5, 0.5, 0.5}, level);
    int cliques = 0;
    for (int i = 0; i < 3; ++i)
      cliques += coef(i, 0) == 1 && coef(i, 1) == 1 && coef(i, 2) == 1 && model_->rhs[i] == 1;
    if (level == 686) EXPECT_GE(cliques, 1);
    else EXPECT_EQ(cliques, 0);
    EXPECT_EQ(result, level == 686 ? 2 : 0);
    expect_rows_current();
    TearDown(), SetUp();
  }
}

// The triangle again: x0 = 1 leaves x1 + x2 <= 1 (row 1) slack by one. Its
// root dual prices that slack; above the gap of 2 the side is cut off and x0
// fixed at 0, below it the side lifts x0 into the row.
TEST_F(ProbeLift, RootDualOfASlackSetRowCutsTheSideOff) {
  struct Case {
    const char *what;
    float dual;
    bool incumbent;
    bool fixed;  // x0 fixed at 0 by the cut-off
  };
  const Case cases[] = {
      {"dual above the gap", 5.0f, true, true},
      {"dual below the gap", 1.0f, true, false},
      {"no incumbent", 5.0f, false, false},
  };
  const DenseMip d = make_dense_mip(
      3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}}, {-1, -1, -1});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> duals{0.0f, -c.dual, 0.0f};
    prepare_ = [&](bnbdata &b) {
      b.root_row_dual = duals.data(), b.have_root_data = 1, b.root_obj = -1.5;
      if (c.incumbent) b.best_obj = 0.5;
      tight_state *t = tight_get(&b);
      ASSERT_NE(t, nullptr);
      t->has_root_cutoff = 1, t->root_fix_cutoff = 0.5;
    };
    probe(d, {0.5, 0.5, 0.5});
    EXPECT_EQ(bnb_->ub[0], c.fixed ? 0.0 : 1.0);
    EXPECT_DOUBLE_EQ(coef(1, 0), c.fixed ? 0.0 : 1.0);
    EXPECT_DOUBLE_EQ(model_->rhs[1], 1.0);
    expect_rows_current();
    prepare_ = nullptr;
    TearDown(), SetUp();
  }
}

// A side cut off by a root dual still combines with the side before it:
// x0 = 1 gives y <= 1 (row 3), x0 = 0 gives y <= 2 (row 4) and leaves
// x1 + x2 <= 1 slack by one (rows 0 and 1). Whether or not the dual of that
// row cuts side 0 off, both sides keep y <= 2, which becomes global.
TEST_F(ProbeLift, SideCutOffByARootDualStillCombinesItsBounds) {
  struct Case {
    const char *what;
    float dual;
    double x0lb;  // 1 when side 0 is cut off
  };
  const Case cases[] = {{"side 0 cut off", 5.0f, 1.0}, {"side 0 kept", 0.0f, 0.0}};
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{-1, 1, 0, 0}, 'L', 0},
                               {{-1, 0, 1, 0}, 'L', 0},
                               {{0, 1, 1, 0}, 'L', 1},
                               {{2, 0, 0, 1}, 'L', 3},
                               {{-1, 0, 0, 1}, 'L', 2}});
  d.ub[3] = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> duals{0.0f, 0.0f, -c.dual, 0.0f, 0.0f};
    prepare_ = [&](bnbdata &b) {
      b.root_row_dual = duals.data(), b.have_root_data = 1, b.root_obj = -1.5;
      b.best_obj = 0.5;
      tight_state *t = tight_get(&b);
      ASSERT_NE(t, nullptr);
      t->has_root_cutoff = 1, t->root_fix_cutoff = 0.5;
    };
    probe(d, {0.5, 0.0, 0.0, 1.0});
    EXPECT_EQ(bnb_->lb[0], c.x0lb);
    EXPECT_EQ(bnb_->ub[0], 1.0);
    EXPECT_EQ(bnb_->ub[3], 2.0);
    EXPECT_EQ(model_->ub[3], 2.0);
    prepare_ = nullptr;
    TearDown(), SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Random set models over binaries: pair rows, GUB rows of three and a
// knapsack row, maximised. The trials' lifting (also over every row class,
// with the full-pass bit) keeps the enumerated optimum, with the presolve on
// and off, and the model reads as loaded afterwards.
class ProbeLiftSolve : public EnvModelTest {};

TEST_F(ProbeLiftSolve, RandomSetModelsKeepTheirOptimumWithTheTrialsLifting) {
  std::mt19937 rng(70112);
  for (int trial = 0; trial < 30; ++trial) {
    const int n = 6 + static_cast<int>(rng() % 3);
    std::vector<DenseRow> rows;
    for (int r = 0; r < 4; ++r) {
      DenseRow row{std::vector<double>(n, 0.0), 'L', 1};
      const int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
      const int c = static_cast<int>(rng() % n);
      row.coef[a] = 1, row.coef[b] = 1;
      if (r % 2) row.coef[c] = 1;
      rows.push_back(row);
    }
    DenseRow knap{std::vector<double>(n, 0.0), 'L', 4 + static_cast<double>(rng() % 4)};
    for (double &v : knap.coef) v = 1 + static_cast<double>(rng() % 4);
    rows.push_back(knap);
    std::vector<double> cost(n);
    for (double &v : cost) v = 1 + static_cast<double>(rng() % 7);
    const DenseMip d = make_dense_mip(n, 0, 1, rows, cost, -1);
    const auto opt = oracle_optimum(d);
    ASSERT_TRUE(opt.has_value());
    for (const int level : {686, 686 - 512, 686 + 1024}) {
      for (const int pre : {0, -1}) {
        ZQdeleteModel(&model_);
        int rc = 0;
        model_ = ZQcreateModel(env_, &rc);
        ASSERT_EQ(load_dense_mip(model_, d), 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
        if (pre == 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
        int status = 0;
        ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
        double obj = 0;
        ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
        EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
        EXPECT_NEAR(obj, *opt, 1e-6) << "trial " << trial << " level " << level << " pre " << pre;
        for (int j = 0; j < n; ++j)
          for (int p = model_->acol_beg[j]; p < model_->acol_beg[j] + model_->acol_len[j]; ++p)
            EXPECT_DOUBLE_EQ(model_->acoef[p], d.at(model_->arow[p], j)) << "trial " << trial;
      }
    }
  }
}

}  // namespace
}  // namespace tarvo_test
