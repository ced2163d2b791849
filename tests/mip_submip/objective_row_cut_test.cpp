// The objective-row cut of the dives: on a model with a single +-1 binary
// row over every integer column, a dive that improved the incumbent files
// the cut over the row's free columns at 1 in the new incumbent, marked as
// an objective cut (it removes the incumbent itself and may keep only
// better points); the builder moves only terms fixed before the dive into
// the right-hand side and gives no cut for a greater-or-equal row, a free
// term of negative coefficient, a model with two rows over every integer
// column or one whose all-integer row leaves an integer column out; other
// rows over part of the integer columns do not stop it; whole solves of
// random one-row models end at the enumerated optimum with the cut in play.
#include <cstdlib>
#include <random>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "common/mixed_box_model.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

constexpr double kTol = 1e-6;

class ObjectiveRowCutTest : public SearchRecordTest {
 protected:
  // The record with the class-partitioned row list of the root set-up.
  void load_listed(const DenseMip &d, const std::vector<int> &classes, const char *types = nullptr) {
    load(d, classes, types);
    ASSERT_EQ(bnb_mark_implied_ints(&b_), 0);
  }
  void set_incumbent(const std::vector<double> &x, double obj) {
    if (!b_.inc_x) b_.inc_x = static_cast<double *>(std::calloc(static_cast<size_t>(d_.n) + 1, sizeof(double)));
    for (size_t j = 0; j < x.size(); ++j) b_.inc_x[j] = x[j];
    b_.has_incumbent = 1;
    b_.best_obj = b_.cutoff = obj;
  }
  // The cut the builder makes with the given columns fixed before the dive.
  struct built {
    int nnz = 0;
    double rhs = 0;
    std::vector<int> cols;
  };
  built build(const std::vector<std::pair<int, int>> &fixed_before) {
    std::vector<int> lb = saved_lb_, ub = saved_ub_;
    for (const auto &[j, v] : fixed_before) lb[static_cast<size_t>(pos(j))] = ub[static_cast<size_t>(pos(j))] = v;
    built out;
    std::vector<double> coef(static_cast<size_t>(d_.n) + 1);
    out.cols.assign(static_cast<size_t>(d_.n) + 1, -1);
    submip::make_objective_row_cut(&b_, lb.data(), ub.data(), &out.rhs, &out.nnz, coef.data(), out.cols.data());
    for (int k = 0; k < out.nnz; ++k) EXPECT_EQ(coef[static_cast<size_t>(k)], -1);
    out.cols.resize(static_cast<size_t>(out.nnz));
    return out;
  }
};

TEST_F(ObjectiveRowCutTest, BuilderMovesOnlyTermsFixedBeforeTheDive) {
  struct Case {
    const char *what;
    std::vector<double> row;  // coefficients of the one row over six binaries
    char sense;
    std::vector<std::pair<int, int>> fixed_before;
    int nnz;
    double rhs;
    std::vector<int> cols;
  };
  // Incumbent 1 1 1 0 1 0, row rhs 4.
  const Case cases[] = {
      {"all free", {1, 1, 1, 1, 1, 1}, 'L', {}, 4, -3, {0, 1, 2, 4}},
      {"equality", {1, 1, 1, 1, 1, 1}, 'E', {}, 4, -3, {0, 1, 2, 4}},
      {"fixed at 1 moves into the rhs", {1, 1, 1, 1, 1, 1}, 'L', {{0, 1}}, 3, -2, {1, 2, 4}},
      {"fixed at 0 moves nothing", {1, 1, 1, 1, 1, 1}, 'L', {{3, 0}}, 4, -3, {0, 1, 2, 4}},
      {"negative fixed term", {-1, 1, 1, 1, 1, 1}, 'L', {{0, 1}}, 3, -4, {1, 2, 4}},
      {"negative free term", {-1, 1, 1, 1, 1, 1}, 'L', {}, 0, 0, {}},
      {"greater-or-equal row", {1, 1, 1, 1, 1, 1}, 'G', {}, 0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    load_listed(make_dense_mip(6, 0, 1, {{c.row, c.sense, 4}}), {RCLS_BIN_UNIT});
    set_incumbent({1, 1, 1, 0, 1, 0}, 0);
    const built cut = build(c.fixed_before);
    EXPECT_EQ(cut.nnz, c.nnz);
    if (c.nnz == 0) continue;
    EXPECT_DOUBLE_EQ(cut.rhs, c.rhs);
    EXPECT_EQ(cut.cols, c.cols);
  }
  // A set-packing row over part of the columns beside the row over all of
  // them: the cut is made over the full row.
  fresh();
  load_listed(make_dense_mip(6, 0, 1, {{{1, 1, 1, 1, 1, 1}, 'L', 4}, {{1, 1, 0, 0, 0, 0}, 'L', 1}}),
              {RCLS_BIN_UNIT, RCLS_SETPACK});
  set_incumbent({1, 0, 1, 0, 1, 0}, 0);
  {
    const built cut = build({});
    EXPECT_EQ(cut.nnz, 3);
    EXPECT_DOUBLE_EQ(cut.rhs, -3);
    EXPECT_EQ(cut.cols, (std::vector<int>{0, 2, 4}));
  }
  // Two rows over every integer column, or a row of another class: no cut.
  fresh();
  load_listed(make_dense_mip(6, 0, 1, {{{1, 1, 1, 1, 1, 1}, 'L', 4}, {{1, 1, 1, 1, 1, 1}, 'E', 3}}),
              {RCLS_BIN_UNIT, RCLS_BIN_UNIT});
  set_incumbent({1, 0, 1, 0, 1, 0}, 0);
  EXPECT_EQ(build({}).nnz, 0);
  fresh();
  load_listed(make_dense_mip(6, 0, 1, {{{2, 1, 1, 1, 1, 1}, 'L', 4}}), {RCLS_KNAPSACK});
  set_incumbent({1, 0, 1, 0, 1, 0}, 0);
  EXPECT_EQ(build({}).nnz, 0);
  // The only all-integer row leaves the general integer x6 out (it sits
  // in a row with the continuous x7): that row does not cover every
  // integer column, so no cut, whatever the dive found fixed. (A
  // fixed-charge find: x0 + x1 <= 1 cut off the optimum with x0 = x1 = 1
  // and another value of the general integer.)
  fresh();
  DenseMip d = make_dense_mip(8, 0, 1, {{{1, 1, 1, 1, 1, 1, 0, 0}, 'L', 4},
                                        {{0, 0, 0, 0, 0, 0, 1, 1}, 'E', 3}});
  d.ub[6] = 3, d.ub[7] = 3;
  load_listed(d, {RCLS_BIN_UNIT, RCLS_MIXED}, "BBBBBBIC");
  set_incumbent({1, 1, 1, 0, 1, 0, 2, 1}, 0);
  EXPECT_EQ(build({}).nnz, 0);
  EXPECT_EQ(build({{6, 2}}).nnz, 0);
}

// Twelve binaries, at most four at 1, maximised with distinct costs; the
// incumbent all zero and the relaxation at the four dearest columns, so the
// agreement dive fixes the other eight at 0 and solves the four to the
// optimum. The dive files the cut as an objective cut: it removes the new
// incumbent and keeps every point strictly better (none).
TEST_F(ObjectiveRowCutTest, DiveSolvedToItsOptimumFilesTheCutAsAnObjectiveCut) {
  const int n = 12;
  std::vector<double> cost(n);
  for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = 1 + j;
  DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 4}}, cost, -1);
  load_listed(d, {RCLS_BIN_UNIT});
  std::vector<double> x(n, 0.0);
  for (int j = n - 4; j < n; ++j) x[static_cast<size_t>(j)] = 1;
  for (int j = 0; j < n; ++j) b_.relax.x[j] = x[static_cast<size_t>(j)];
  set_incumbent(std::vector<double>(n, 0.0), 0);
  const double opt = *oracle_optimum(d_);
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int cuts_before = cp_num_cuts(model_), filed_before = submip::runs().objective_row_cuts;
  const dive_run run = dive({2, 10, 0, 0, 1}, &ctx);
  EXPECT_EQ(run.err, 0);
  EXPECT_EQ(run.out.nfixed, n - 4);
  EXPECT_EQ(run.res, 2);
  EXPECT_NEAR(b_.best_obj, opt, kTol);
  EXPECT_EQ(submip::runs().objective_row_cuts, filed_before + 1);
  ASSERT_EQ(cp_num_cuts(model_), cuts_before + 1);
  const int c = cp_num_cuts(model_) - 1;
  EXPECT_TRUE(cp_is_objective_cut(model_, c));
  int nnz = 0;
  std::vector<int> idx(n);
  std::vector<double> val(n), dense(n, 0.0);
  double rhs = 0;
  char st = 0, flags = 0, cls = 0, sense = 0;
  ZQgetCut(model_, c, &st, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs);
  for (int t = 0; t < nnz; ++t) dense[static_cast<size_t>(idx[static_cast<size_t>(t)])] += val[static_cast<size_t>(t)];
  EXPECT_FALSE(oracle_lost_points(d_, oracle_keeps_cut(dense, sense, rhs, 1e-7)).empty())
      << "the cut removes the incumbent";
  EXPECT_TRUE(oracle_lost_points(d_, oracle_keeps_objective_cut(d_, dense, sense, rhs, b_.best_obj, 1e-7)).empty());
  // Everything the dive fixed is free again.
  EXPECT_EQ(std::vector<int>(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), saved_lb_);
  EXPECT_EQ(std::vector<int>(b_.ip.iub, b_.ip.iub + b_.ip.nint), saved_ub_);
}

// The same dive with one of the four dearest columns marked as a big-M
// column: the cut would hold it free, so it is not filed.
TEST_F(ObjectiveRowCutTest, CutOverAFreeBigMColumnIsNotFiled) {
  const int n = 12;
  std::vector<double> cost(n);
  for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = 1 + j;
  load_listed(make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 4}}, cost, -1),
              {RCLS_BIN_UNIT});
  for (int j = 0; j < n; ++j) b_.relax.x[j] = j >= n - 4 ? 1 : 0;
  ASSERT_NE(b_.lp.colflags, nullptr);
  b_.lp.colflags[n - 1] |= COLF_BIGM;
  set_incumbent(std::vector<double>(n, 0.0), 0);
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int cuts_before = cp_num_cuts(model_), filed_before = submip::runs().objective_row_cuts;
  const dive_run run = dive({2, 10, 0, 0, 1}, &ctx);
  EXPECT_EQ(run.err, 0);
  EXPECT_EQ(run.res, 1) << "improved, no cut";
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), kTol);
  EXPECT_EQ(submip::runs().objective_row_cuts, filed_before);
  EXPECT_EQ(cp_num_cuts(model_), cuts_before);
  EXPECT_EQ(run.ncuts, 0);
}

// Random mixed models whose one all-integer row is a +-1 binary row (the
// other rows couple the binaries with continuous columns), both senses,
// too large to enumerate: the search with the heuristics (and so the dives
// and their objective-row cuts) ends at the optimum of a search without
// them.
BoxModel one_binary_row(std::mt19937 &g, int t) {
  std::uniform_int_distribution<int> c(-9, 20), coin(0, 5), b(6, 14), w(1, 9);
  const int nb = 40, nc = 6, n = nb + nc;
  BoxModel M;
  std::vector<DenseRow> rows;
  std::vector<double> a(n, 0.0), cost(n);
  for (int j = 0; j < nb; ++j) a[static_cast<size_t>(j)] = coin(g) == 0 ? -1 : 1;
  rows.push_back({a, t % 3 == 0 ? 'E' : 'L', static_cast<double>(b(g))});
  for (int i = 0; i < nc; ++i) {
    std::vector<double> r(n, 0.0);
    for (int j = 0; j < nb; ++j)
      if (coin(g) < 2) r[static_cast<size_t>(j)] = w(g);
    r[static_cast<size_t>(nb + i)] = -4;
    rows.push_back({r, 'L', static_cast<double>(3 * w(g) + 4)});
  }
  for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = j < nb ? c(g) : c(g) / 3.0;
  M.d = make_dense_mip(n, 0, 1, rows, cost, t % 2 ? -1 : 1);
  for (int j = nb; j < n; ++j) M.d.ub[static_cast<size_t>(j)] = 3;
  M.types = std::string(nb, 'B') + std::string(nc, 'C');
  return M;
}

TEST(ObjectiveRowCutSolve, MixedModelsKeepTheOptimumOfASearchWithoutHeuristics) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr) << rc;
  std::mt19937 g(114);
  for (int t = 0; t < 8; ++t) {
    const BoxModel M = one_binary_row(g, t);
    double obj[2] = {0, 0};
    int status[2] = {0, 0};
    const int levels[2] = {1, 5};
    for (int k = 0; k < 2; ++k) {
      ZQmodel *model = ZQcreateModel(env, &rc);
      ASSERT_EQ(load_dense_mip(model, M.d, false), 0);
      ASSERT_EQ(ZQloadVarType(model, M.types.c_str()), 0);
      ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_HEULEVEL, levels[k]);
      ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL, 0);
      ASSERT_EQ(ZQsolveMIP(model, &status[k]), 0) << describe(M);
      if (status[k] == ZQ_STATUS_OPTIMAL) {
        std::vector<double> x(M.d.n);
        ASSERT_EQ(ZQgetMIPSolution(model, &obj[k], x.data()), 0);
        EXPECT_EQ(box_point_breach(M, x, 1e-6), "") << describe(M);
      }
      ZQdeleteModel(&model);
    }
    EXPECT_EQ(status[1], status[0]) << describe(M);
    EXPECT_NEAR(obj[1], obj[0], kTol * (1 + std::fabs(obj[0]))) << describe(M);
  }
  ZQdeleteEnv(&env);
}

}  // namespace
}  // namespace tarvo_test
