// Coefficient reduction at the root: over-large coefficients of integer
// columns are cut with the right-hand side moved, semi-continuous columns are
// cut by their level, and the big-M coefficient of a variable-upper-bound row
// drops to what its partner row lets the continuous columns reach. After
// each change the row copy, the column copy, the working right-hand sides,
// the activity bounds and the working model agree.
#include <cmath>
#include <random>

#include "common/tree_search.h"
#include "mip/bnb/bnb_ivb.h"
#include "mip/bnb/bnb_services.h"
#include "mip/pool/cutpool.h"
#include "model/model_lmat.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class CoefReduction : public TightTest {
 protected:
  // Keeps the loaded matrix so the search may change coefficients.
  void keep_loaded_matrix() {
    int dropped = 0;
    bnb_->lp.acol0 = lmat_get_acol_model(model_, 0, 0, 0, 0, &dropped, 0.0);
    ASSERT_NE(bnb_->lp.acol0, nullptr);
  }
  int reduce() {
    bnbdata &b = *bnb_;
    return bnb_try_coef_reduction(&b, b.lb, b.ub, b.rhs, b.iwork, b.iwork_len, b.dwork,
                                  b.dwork_len);
  }
  // Coefficient of column j in row i of the working model (0 when absent).
  double model_coef(int i, int j) {
    for (int p = model_->acol_beg[j]; p < model_->acol_beg[j] + model_->acol_len[j]; ++p)
      if (model_->arow[p] == i) return model_->acoef[p];
    return 0.0;
  }
  // Row i and column j agree in the row copy, the column copy and the model.
  double coef(int i, int j) {
    const lpdata &lp = bnb_->lp;
    double r = 0, c = 0;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
      if (lp.arow->indices[p] == j) r = lp.arow->values[p];
    for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p)
      if (lp.acol->indices[p] == i) c = lp.acol->values[p];
    EXPECT_DOUBLE_EQ(r, c) << "row " << i << " col " << j;
    EXPECT_DOUBLE_EQ(r, model_coef(i, j)) << "row " << i << " col " << j;
    return r;
  }
  void expect_consistent() {
    for (int i = 0; i < d_.m; ++i) {
      EXPECT_DOUBLE_EQ(bnb_->rhs[i], model_->rhs[i]) << "row " << i;
      expect_activity_current(i);
      const lpdata &lp = bnb_->lp;
      const int len = lp.arow->starts[i + 1] - lp.arow->starts[i];
      EXPECT_EQ(lp.row_nnz[i], len + (lp.rowtype[i] == LPD_ROW_EQ ? 0 : 1)) << "row " << i;
    }
  }
};

// Rows of two columns: x integer in [0, 1] (column 0), y continuous (column 1).
struct two_col_case {
  const char *name;
  double ax, ay;
  char sense;
  double rhs, yub;
  int rowclass;    // forced class, 0 keeps the classification
  int rowflags;    // extra row flags
  double want_ax;  // x's coefficient afterwards
  double want_rhs;
};

TEST_F(CoefReduction, IntegerCoefficientsShrinkToWhatTheRowNeeds) {
  const two_col_case cases[] = {
      {"binding at the upper bound", 10, 1, 'L', 10, 5, 0, 0, 5, 5},
      {"big-M from the lower bound", -100, 1, 'L', 0, 20, 0, 0, -20, 0},
      {"tiny change refused", 1, 1, 'L', 1, 0.9995, 9, 0, 1, 1},
      {"tiny change in a link row", 1, 1, 'L', 1, 0.9995, 12, 0, 0.9995, 0.9995},
      {"step limited", 1e7, 1, 'L', 1e7, 5, 0, 0, 9e6, 9e6},
      {"G row mirrored", -10, -1, 'G', -10, 5, 0, 0, -5, -5},
      {"equality-like row kept", 10, 1, 'L', 10, 5, 0, ROWF_EQLIKE, 10, 10},
      {"equality kept", 10, 1, 'E', 10, 5, 0, 0, 10, 10},
      // The GUB-overlap mark of the cover cuts says nothing about the row's
      // coefficients; a link change holds rows only for linked binaries.
      {"GUB-overlap row reduced", 10, 1, 'L', 10, 5, 0, ROWF_GUBOVERLAP, 5, 5},
      {"link-changed row, unlinked binary", 10, 1, 'L', 10, 5, 0, ROWF_VUBCOEF, 5, 5},
  };
  for (const two_col_case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(2, 0, 1, {{{c.ax, c.ay}, c.sense, c.rhs}});
    d.ub[1] = c.yub;
    build(d, {1});
    keep_loaded_matrix();
    if (c.rowclass) bnb_->lp.rowclass[0] = static_cast<char>(c.rowclass);
    bnb_->lp.rowflags[0] |= c.rowflags;
    const bool changes = c.want_ax != c.ax;
    EXPECT_EQ(reduce() != 0, changes);
    EXPECT_DOUBLE_EQ(coef(0, 0), c.want_ax);
    EXPECT_DOUBLE_EQ(coef(0, 1), c.ay);
    EXPECT_NEAR(bnb_->rhs[0], c.want_rhs, 1e-9);
    expect_consistent();
  }
}

// Every integer point of the reduced row is a point of the loaded one and
// the other way round, over the whole integer box of small random rows.
TEST_F(CoefReduction, ReducedRowsKeepTheIntegerPoints) {
  std::mt19937 rng(7001);
  std::uniform_int_distribution<int> coef(-12, 12), bound(0, 3), low(-2, 0);
  int changed = 0;
  for (int trial = 0; trial < 120; ++trial) {
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(3, 0, 1, {{{0, 0, 0}, trial % 2 ? 'L' : 'G', 0}});
    for (int j = 0; j < 3; ++j) {
      d.at(0, j) = coef(rng), d.lb[j] = trial % 3 ? 0 : low(rng);
      d.ub[j] = d.lb[j] + bound(rng) + 1;
    }
    d.rhs[0] = coef(rng);
    build(d);
    keep_loaded_matrix();
    const DenseMip before = d;
    if (reduce()) ++changed;
    DenseMip after = d;
    for (int j = 0; j < 3; ++j) after.at(0, j) = model_coef(0, j);
    after.rhs[0] = model_->rhs[0];
    for (int x0 = d.lb[0]; x0 <= d.ub[0]; ++x0)
      for (int x1 = d.lb[1]; x1 <= d.ub[1]; ++x1)
        for (int x2 = d.lb[2]; x2 <= d.ub[2]; ++x2) {
          const double v0 = before.at(0, 0) * x0 + before.at(0, 1) * x1 + before.at(0, 2) * x2;
          const double v1 = after.at(0, 0) * x0 + after.at(0, 1) * x1 + after.at(0, 2) * x2;
          const bool ok0 = d.sense[0] == 'L' ? v0 <= before.rhs[0] + 1e-9 : v0 >= before.rhs[0] - 1e-9;
          const bool ok1 = d.sense[0] == 'L' ? v1 <= after.rhs[0] + 1e-6 : v1 >= after.rhs[0] - 1e-6;
          ASSERT_EQ(ok0, ok1) << "trial " << trial << " at " << x0 << x1 << x2;
        }
    expect_consistent();
  }
  EXPECT_GT(changed, 10);
}

// 2s + z >= 4 with s semi-continuous of level 5 (s - 5y >= 0, s - 10y <= 0)
// and z in [0, 10]: s's coefficient becomes 0.8, the right-hand side stays.
TEST_F(CoefReduction, SemiContinuousLevelCutsItsCoefficient) {
  // columns s, y, z
  DenseMip d = make_dense_mip(3, 0, 10,
                              {{{2, 0, 1}, 'G', 4}, {{1, -5, 0}, 'G', 0}, {{1, -10, 0}, 'L', 0}});
  d.ub[1] = 1;
  build(d, {0, 2});
  keep_loaded_matrix();
  SClink link{1, 0, 1, 2, 5.0};
  bnb_->sclist.entries = &link;
  bnb_->sclist.count = bnb_->sclist.capacity = 1;
  EXPECT_GT(reduce(), 0);
  bnb_->sclist.entries = nullptr, bnb_->sclist.count = bnb_->sclist.capacity = 0;
  EXPECT_DOUBLE_EQ(coef(0, 0), 0.8);
  EXPECT_DOUBLE_EQ(bnb_->rhs[0], 4.0);
  expect_consistent();
}

// x1 + x2 - 1000y <= 0 with x1 + x2 <= 40 (x1, x2 >= 0 without upper
// bounds, so only the pair can act): y's coefficient becomes -40. With an
// unbounded continuous z in the partner row nothing changes.
TEST_F(CoefReduction, VariableUpperBoundPairCutsTheBigM) {
  for (const bool with_z : {false, true}) {
    SCOPED_TRACE(with_z ? "partner row with an unbounded column" : "plain pair");
    TearDown();
    SetUp();
    // columns x1, x2, y, z
    DenseMip d = make_dense_mip(4, 0, 1e30,
                                {{{1, 1, -1000, 0}, 'L', 0}, {{1, 1, 0, with_z ? -1.0 : 0.0}, 'L', 40}});
    d.ub[2] = 1;
    if (!with_z) d.ub[3] = 0;
    build(d, {0, 1, 3});
    keep_loaded_matrix();
    int pair[2] = {1, 0};
    bnb_->ivb_pairs = pair, bnb_->n_ivb_pairs = 1;
    reduce();
    bnb_->ivb_pairs = nullptr, bnb_->n_ivb_pairs = 0;
    EXPECT_DOUBLE_EQ(coef(0, 2), with_z ? -1000.0 : -40.0);
    EXPECT_DOUBLE_EQ(bnb_->rhs[0], 0.0);
    expect_consistent();
  }
}

// Without a way to put the loaded coefficients back nothing changes.
// The search's end puts the loaded coefficients back over the model's own
// rows only: a pooled cut row in use holds entries the loaded matrix lacks,
// and they stay, while an entry the search added to a model row goes.
TEST_F(CoefReduction, RestoreKeepsTheEntriesOfCutRowsInUse) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{10, 1}, 'L', 10}, {{0, 1}, 'L', 4}});
  d.ub[1] = 5;
  build(d, {1});
  keep_loaded_matrix();
  ASSERT_EQ(reduce(), 1);
  ASSERT_DOUBLE_EQ(model_coef(0, 0), 5.0);
  const int row1 = 1;
  const double added = 3.0;
  ASSERT_EQ(bnb_ZQmodifyAj(bnb_.get(), 0, 1, &row1, &added, 0), 0);  // as a lifting inserts
  const int starts[2] = {0, 2}, cols[2] = {0, 1};
  const double vals[2] = {2.0, 1.0}, rhs = 6.0;
  const char status = 1, sense = 'L';
  ASSERT_EQ(ZQaddCuts(model_, 1, &status, &sense, starts, vals, 0.0, cols, &rhs, 0, 0), 0);
  ASSERT_EQ(ZQuseCuts(model_), 0);
  ASSERT_EQ(model_->ncons, 3);
  restore_bounds(bnb_.get());
  EXPECT_DOUBLE_EQ(model_->rhs[0], 10.0);
  EXPECT_DOUBLE_EQ(model_coef(0, 0), 10.0);
  EXPECT_EQ(model_coef(1, 0), 0.0);
  EXPECT_DOUBLE_EQ(model_coef(2, 0), 2.0);
  EXPECT_DOUBLE_EQ(model_coef(2, 1), 1.0);
  ZQunuseCuts(model_);
  EXPECT_EQ(model_->ncons, 2);
  EXPECT_EQ(model_->acol_len[0], 1);
  EXPECT_DOUBLE_EQ(model_coef(0, 0), 10.0);
}

// Rows made equalities (their slack taken as fixed at 0) become inequalities
// again at the end of the search: from the loaded row types when lpdata
// keeps them, from the working row types when it does not.
TEST_F(CoefReduction, RestoreGivesEqualityLikeRowsTheirTypesBack) {
  for (const bool loaded_types : {true, false}) {
    SCOPED_TRACE(loaded_types);
    DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}, {{1, -1}, 'G', 0}});
    build(d);
    for (int i : {0, 1}) {
      bnb_->lp.rowflags[i] |= ROWF_EQLIKE;
      const char e = 'E';
      ASSERT_EQ(ZQmodifyConstraintType(model_, 1, &i, &e), 0);
    }
    if (!loaded_types) std::free(bnb_->lp.sense), bnb_->lp.sense = nullptr;
    restore_bounds(bnb_.get());
    EXPECT_EQ(model_->contype[0], 'L');
    EXPECT_EQ(model_->contype[1], 'G');
    TearDown(), SetUp();
  }
}

TEST_F(CoefReduction, NothingChangesWithoutTheLoadedMatrix) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{10, 1}, 'L', 10}});
  d.ub[1] = 5;
  build(d, {1});
  EXPECT_EQ(reduce(), 0);
  EXPECT_DOUBLE_EQ(coef(0, 0), 10.0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

class CoefSolve : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    tarvo_test::keep_tree_search(env_), tarvo_test::keep_tree_search(model_);
  }
  // max 3x + y with 10x + y <= 10, x binary, 0 <= y <= 5 (the root
  // relaxation sits at x = 0.5; the reduced row 5x + y <= 5 is integral).
  DenseMip model() {
    DenseMip d = make_dense_mip(2, 0, 1, {{{10, 1}, 'L', 10}}, {3, 1}, -1);
    d.ub[1] = 5;
    return d;
  }
};

TEST_F(CoefSolve, OptimumAndLoadedModelAtEveryTreeLevel) {
  for (const int level : {686, 0}) {
    SCOPED_TRACE(level);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    const DenseMip d = model();
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    const int y = 1;
    const char c = 'C';
    ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, &c), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    double obj = 0, x[2] = {0, 0};
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    ZQgetMIPPrimalSolution(model_, x);
    EXPECT_NEAR(obj, 5.0, 1e-6);
    EXPECT_NEAR(x[0], 0.0, 1e-6);
    EXPECT_NEAR(x[1], 5.0, 1e-6);
    // the model reads as loaded
    int sense = 0, beg[3], len[2], rows[4];
    double constant = 0, cost[2], rhs[1], coef[4], lb[2], ub[2];
    char types[2] = {0, 0};
    ASSERT_EQ(ZQgetLPData(model_, &sense, &constant, cost, rhs, types, beg, len, coef, rows, lb, ub), 0);
    EXPECT_EQ(types[0], 'L');
    EXPECT_DOUBLE_EQ(rhs[0], 10.0);
    EXPECT_EQ(len[0], 1);
    EXPECT_DOUBLE_EQ(coef[beg[0]], 10.0);
    EXPECT_DOUBLE_EQ(coef[beg[1]], 1.0);
    EXPECT_DOUBLE_EQ(ub[0], 1.0);
    EXPECT_DOUBLE_EQ(ub[1], 5.0);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Random fixed-charge models over integers the oracle can enumerate: flows
// x_k in [0, 4] switched by binaries y_k through big-M rows x_k <= 10 y_k,
// lower links x_k >= 2 y_k, GUB rows over the switches and a demand row.
// Every tree level with and without coefficient reduction and lifting keeps
// the enumerated optimum, and the model reads as loaded afterwards.
TEST_F(CoefSolve, FixedChargeModelsKeepTheirOptimaAtEveryTreeLevel) {
  std::mt19937 rng(70117);
  int wrong = 0, runs = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int K = 3 + static_cast<int>(rng() % 2), n = 2 * K;  // x_0..x_{K-1}, y_0..y_{K-1}
    std::vector<DenseRow> rows;
    for (int k = 0; k < K; ++k) {
      DenseRow bigm{std::vector<double>(n, 0.0), 'L', 0}, low{std::vector<double>(n, 0.0), 'G', 0};
      bigm.coef[k] = 1, bigm.coef[K + k] = -10;
      low.coef[k] = 1, low.coef[K + k] = -2;
      rows.push_back(bigm), rows.push_back(low);
    }
    DenseRow gub{std::vector<double>(n, 0.0), 'L', 1 + static_cast<double>(rng() % 2)};
    for (int k = 0; k < K; ++k) gub.coef[K + k] = rng() % 3 ? 1 : 0;
    rows.push_back(gub);
    DenseRow demand{std::vector<double>(n, 0.0), 'G', 2 + static_cast<double>(rng() % 4)};
    for (int k = 0; k < K; ++k) demand.coef[k] = 1;
    rows.push_back(demand);
    std::vector<double> cost(n);
    for (int k = 0; k < K; ++k) cost[k] = 1 + rng() % 4, cost[K + k] = 2 + rng() % 9;
    DenseMip d = make_dense_mip(n, 0, 4, rows, cost);
    for (int k = 0; k < K; ++k) d.ub[K + k] = 1;
    const auto opt = oracle_optimum(d);
    for (const int level : {686, 686 - 8, 686 - 512}) {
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
        ++runs;
        const bool ok = opt ? status == ZQ_STATUS_OPTIMAL && std::fabs(obj - *opt) < 1e-6
                            : status == ZQ_STATUS_INFEASIBLE;
        if (!ok) ++wrong;
        EXPECT_TRUE(ok) << "trial " << trial << " level " << level << " presolve " << pre
                        << " status " << status << " obj " << obj;
        for (int j = 0; j < n; ++j)
          for (int p = model_->acol_beg[j]; p < model_->acol_beg[j] + model_->acol_len[j]; ++p)
            EXPECT_DOUBLE_EQ(model_->acoef[p], d.at(model_->arow[p], j)) << "trial " << trial;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << runs;
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// General integers in [0, 5] whose root rows are reduced once the cut pool
// holds cuts, late in the root, after heuristics have solved relaxations of
// their own. The dual constant the reduced-cost fixing sums must come from a
// relaxation solved over the reduced rows: summed from the snapshot of the
// unreduced rows it overstated every bound, and the search closed at -31.5.
TEST_F(CoefSolve, ReductionWithPooledCutsKeepsTheOptimum) {
  const DenseMip d = make_dense_mip(7, 0, 5,
                                    {{{4, 2, 3, 3, 0, 2, 4}, 'L', 19},
                                     {{0, -1, 0, 1, 7, 6, 0}, 'L', 13},
                                     {{7, 0, 1, 2, 6, 0, 1}, 'L', 10},
                                     {{-1, 2, 1, 6, 0, 7, -1}, 'G', 3}},
                                    {-3, -2.5, -4, -2, -7.25, -3.25, -1.5}, 1);
  const auto opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  ASSERT_NEAR(*opt, -32.5, 1e-9);
  for (const int reorder : {0, 10}) {
    SCOPED_TRACE(reorder);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 10);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERLEVEL, reorder);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    bnbdata b{};
    char msg[1024];
    const lt_time now = lt_get_realtime();
    rc = bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                  nullptr, msg);
    if (rc == 0) rc = bnb_solve(&b, 1);
    const int changed = b.tight ? b.tight->coef_changed : 0;
    const int status = b.bnb_status;
    bnb_unload(&b);
    ASSERT_EQ(rc, 0);
    EXPECT_GT(changed, 0);
    ASSERT_TRUE(status == 3 || status == 4) << status;
    EXPECT_NEAR(model_->mipsol->mip_obj, *opt, 1e-6);
    for (int j = 0; j < d.n; ++j)
      for (int p = model_->acol_beg[j]; p < model_->acol_beg[j] + model_->acol_len[j]; ++p)
        EXPECT_DOUBLE_EQ(model_->acoef[p], d.at(model_->arow[p], j));
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A stored zero coefficient is not in the search's matrix copies: the load
// takes it out of the working model too and keeps the pair, and the end of
// the search writes it back, with or without the loaded matrix kept.
TEST_F(CoefSolve, StoredZerosLeaveTheWorkingModelAndComeBack) {
  for (const bool keep_matrix : {true, false}) {
    SCOPED_TRACE(keep_matrix);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, model()), 0);
    const int col0 = 0, y = 1;
    const char c = 'C';
    ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, &c), 0);
    // Row 1: 2y <= 9 with x stored as 0.
    const char sense = 'L';
    const int beg[2] = {0, 2}, cols[2] = {0, 1};
    const double vals[2] = {0.0, 2.0}, rhs = 9.0;
    ASSERT_EQ(ZQaddConstraints(model_, 1, &sense, nullptr, beg, vals, cols, &rhs), 0);
    ASSERT_EQ(model_->acol_len[col0], 2);
    bnbdata b{};
    char msg[1024];
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    EXPECT_EQ(b.lp.zpair_count, 1);
    EXPECT_EQ(model_->acol_len[col0], 1);
    EXPECT_EQ(model_->arow[model_->acol_beg[col0]], 0);
    if (!keep_matrix) lmat_destroy(&b.lp.acol0);
    restore_bounds(&b);
    bnb_unload(&b);
    ASSERT_EQ(model_->acol_len[col0], 2);
    EXPECT_EQ(model_->arow[model_->acol_beg[col0] + 1], 1);
    EXPECT_EQ(model_->acoef[model_->acol_beg[col0] + 1], 0.0);
    EXPECT_DOUBLE_EQ(model_->acoef[model_->acol_beg[col0]], 10.0);
  }
  // Through the whole solve: the optimum and the stored zero as loaded.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  double obj = 0;
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_NEAR(obj, 4.5, 1e-6);
  ASSERT_EQ(model_->acol_len[0], 2);
  EXPECT_EQ(model_->acoef[model_->acol_beg[0] + 1], 0.0);
}

}  // namespace
}  // namespace tarvo_test
