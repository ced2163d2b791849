// Maximal cliques from pair rows, plant-location cliques, CROSS cuts and
// the pooled clique list: the cuts each family files on small models, the
// structures that must give nothing, and every filed cut checked against
// every integer point of its model.
#include <cmath>

#include "mip_cuts/cut_fixture.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"

namespace tarvo_test {
namespace {

class CliqueFamilyTest : public CutTest {
 protected:
  // Cut c of the pool as (coefficients, rhs), sense checked.
  void expect_cut(size_t c, const std::vector<double> &coef, double rhs, char sense = 'L') {
    const auto cuts = pooled_cuts();
    ASSERT_LT(c, cuts.size());
    EXPECT_EQ(cuts[c].coef, coef) << "cut " << c;
    EXPECT_DOUBLE_EQ(cuts[c].rhs, rhs) << "cut " << c;
    EXPECT_EQ(cuts[c].sense, sense) << "cut " << c;
  }
  void setup_cg() {
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    ctx_.col_pass = cg_.col_flags;
  }
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // A new model and search record for the next case of a table.
  void fresh() {
    delete_cutgenar(&cg_);
    if (loaded_) bnb_unload(&b_);
    loaded_ = false;
    b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
  }
  cutgenar cg_{};
  int count_ = 0;
};

// ---- Maximal cliques -----------------------------------------------------------------

struct max_clique_case {
  const char *name;
  int n;
  std::vector<DenseRow> rows;
  std::string types;
  int form;    // 1 packing, -1 complemented
  int filed;   // cuts expected
};

TEST_F(CliqueFamilyTest, MaximalCliqueGroupsNeedARowForEveryPair) {
  const std::vector<max_clique_case> cases{
      {"three pairs", 3, {{{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}}, "", 1, 1},
      {"two of three pairs", 3, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}}, "", 1, 0},
      {"one pair", 2, {{{1, 1}, 'L', 1}}, "", 1, 0},
      // ab twice and bc: three rows, yet a = c = 1 is feasible.
      {"a pair counted twice", 3,
       {{{1, 1, 0}, 'L', 1}, {{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}}, "", 1, 0},
      {"an equality is no pair row", 3,
       {{{1, 1, 0}, 'E', 1}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}}, "", 1, 0},
      // x_a + x_b + 2w <= 1 with w in [-1, 0] lets both binaries be 1.
      {"a loosening third term", 4,
       {{{1, 1, 0, 2}, 'L', 1}, {{1, 0, 1, 0}, 'L', 1}, {{0, 1, 1, 0}, 'L', 1}}, "BBBC", 1, 0},
      {"complemented pairs", 3,
       {{{1, 1, 0}, 'G', 1}, {{1, 0, 1}, 'G', 1}, {{0, 1, 1}, 'G', 1}}, "", -1, 1},
  };
  for (const max_clique_case &c : cases) {
    SCOPED_TRACE(c.name);
    DenseMip d = make_dense_mip(c.n, 0, 1, c.rows);
    if (c.types == "BBBC") d.lb[3] = -1, d.ub[3] = 0;
    load(d, c.types);
    int err = 1, counter = 0;
    const int got = c.form > 0 ? find_maximal_clique_cuts(&ctx_, &counter, 100, &err)
                               : find_complementary_maximal_clique_cuts(&ctx_, &counter, 100, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(got, c.filed);
    if (got) expect_pool_valid();
    fresh();
  }
}

TEST_F(CliqueFamilyTest, ThreePairRowsGiveTheTripleClique) {
  load(make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}}));
  int err = 0, counter = 0;
  ASSERT_EQ(find_maximal_clique_cuts(&ctx_, &counter, 100, &err), 1);
  expect_cut(0, {1, 1, 1}, 1);
}

TEST_F(CliqueFamilyTest, ProductGroupOfFourBinariesGivesThreeCuts) {
  // x_a + x_b - z_ab <= 1 for the six pairs of four binaries (z in [0, 1]).
  const int F = 4, n = F + 6;
  std::vector<DenseRow> rows;
  int z = F;
  for (int a = 0; a < F; ++a)
    for (int b = a + 1; b < F; ++b) {
      std::vector<double> r(n, 0.0);
      r[a] = r[b] = 1, r[z++] = -1;
      rows.push_back({r, 'L', 1});
    }
  load(make_dense_mip(n, 0, 1, rows), std::string(F, 'B') + std::string(6, 'C'));
  int err = 0, counter = 0;
  ASSERT_EQ(find_maximal_clique_cuts(&ctx_, &counter, 100, &err), 3);
  const auto cuts = pooled_cuts();
  const double rhs[3] = {1, 3, 6};
  for (int K = 1; K <= 3; ++K) {
    EXPECT_EQ(cuts[K - 1].coef[0], K);
    EXPECT_EQ(cuts[K - 1].coef[F], -1);
    EXPECT_EQ(cuts[K - 1].rhs, rhs[K - 1]);
  }
  expect_pool_valid();
}

// ---- Plant-location cliques --------------------------------------------------------

TEST_F(CliqueFamilyTest, PlantLocationRowInTheNegativeModeGivesEveryMemberCut) {
  // 10 y - x1 - x2 - x3 >= 0: x_i - y <= 0 three times, whatever the point.
  load(make_dense_mip(4, 0, 1, {{{10, -1, -1, -1}, 'G', 0}}));
  setup_cg();
  const std::vector<double> x{1, 0, 0, 0};
  ASSERT_EQ(gen_cuts_gen_plant_loc_row(0, &ctx_, &cg_, cg_.row_rhs, &count_, 0.01, 100, x.data(),
                                       1, -1),
            3);
  for (int i = 1; i <= 3; ++i) {
    std::vector<double> coef{-1, 0, 0, 0};
    coef[i] = 1;
    expect_cut(i - 1, coef, 0);
  }
  expect_pool_valid();
  EXPECT_TRUE(ctx_.col_pass[0] & CUT_MARK_CLIQUE);
}

TEST_F(CliqueFamilyTest, PlantLocationRowInTheViolatedModeFilesOnlyViolatedMembers) {
  load(make_dense_mip(4, 0, 1, {{{10, -1, -1, -1}, 'G', 0}}));
  setup_cg();
  const std::vector<double> x{0.3, 0.9, 0.1, 0.3};  // only x1 - y = 0.6 is violated
  ASSERT_EQ(gen_cuts_gen_plant_loc_row(0, &ctx_, &cg_, cg_.row_rhs, &count_, 0.01, 100, x.data(),
                                       1, 1),
            1);
  expect_cut(0, {-1, 1, 0, 0}, 0);
}

TEST_F(CliqueFamilyTest, PlantLocationRowWithOneFreeTermGivesNothing) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{10, -1}, 'G', 0}});
  d.lb[1] = d.ub[1] = 0;
  load(d);
  setup_cg();
  const std::vector<double> x{0.5, 0};
  EXPECT_EQ(gen_cuts_gen_plant_loc_row(0, &ctx_, &cg_, cg_.row_rhs, &count_, 0.01, 100, x.data(),
                                       1, -1),
            0);
}

// ---- CROSS cuts -------------------------------------------------------------------------

// Clause rows x_a + x_b + p >= 1 over the pairs of `pairs` (p a private
// column of each row), at a point where all of a, b, c sit at 0.5 and the
// private columns at 0.
DenseMip clause_model(int nlit, const std::vector<std::pair<int, int>> &pairs) {
  const int n = nlit + static_cast<int>(pairs.size());
  std::vector<DenseRow> rows;
  for (size_t k = 0; k < pairs.size(); ++k) {
    std::vector<double> r(n, 0.0);
    r[pairs[k].first] = r[pairs[k].second] = 1;
    r[nlit + k] = 1;
    rows.push_back({r, 'G', 1});
  }
  return make_dense_mip(n, 0, 1, rows);
}

void mark_clause_rows(bnbdata &b) {
  for (int i = 0; i < b.lp.m; ++i) {
    b.lp.rowclass[i] = RCLS_COVER;
    b.lp.rowflags[i] |= ROWF_INTCOEF;
  }
}

TEST_F(CliqueFamilyTest, CrossCutOfThreeClauseRowsHoldsEveryPoint) {
  load(clause_model(3, {{0, 1}, {0, 2}, {1, 2}}));
  mark_clause_rows(b_);
  setup_cg();
  // x = 0.4 on the shared columns: false weight 1.8, g = 1.
  const std::vector<double> x{0.4, 0.4, 0.4, 0.2, 0.2, 0.2};
  ASSERT_EQ(bnb_check_for_CROSS_cuts(&ctx_, &cg_, &count_, 100, 0.01, x.data()), 1);
  // g sum l + sum o >= g k - g(g+1)/2 with g = 1, k = 3: rhs 2.
  expect_cut(0, {1, 1, 1, 1, 1, 1}, 2, 'G');
  expect_pool_valid();
}

TEST_F(CliqueFamilyTest, CrossStructuresThatMustGiveNothing) {
  struct cross_case {
    const char *name;
    int nlit;
    std::vector<std::pair<int, int>> pairs;
  };
  const std::vector<cross_case> cases{
      {"two clause rows", 3, {{0, 1}, {1, 2}}},
      // Four literals, each in three rows (k = v + 1), but ab and cd are
      // doubled and ad, bc have no row: the count test alone files
      // 2 sum l + sum o >= 5, which a = d = 0, b = c = 1 violates.
      {"a pair without a row", 4, {{0, 1}, {0, 1}, {2, 3}, {2, 3}, {0, 2}, {1, 3}}},
  };
  for (const cross_case &c : cases) {
    SCOPED_TRACE(c.name);
    load(clause_model(c.nlit, c.pairs));
    mark_clause_rows(b_);
    setup_cg();
    std::vector<double> x(b_.lp.n, 0.0);
    for (int j = 0; j < c.nlit; ++j) x[j] = 0.3;
    EXPECT_EQ(bnb_check_for_CROSS_cuts(&ctx_, &cg_, &count_, 100, 0.01, x.data()), 0);
    EXPECT_EQ(cp_num_cuts(model_), 0);
    fresh();
  }
}

// ---- Pooled clique list ----------------------------------------------------------------

TEST_F(CliqueFamilyTest, CliqueListTakesInequalityCliqueCutsOnly) {
  load(make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}}));
  setup_cg();
  cut_stats st{};
  find_list_clique_cuts(&ctx_, &cg_, &st);
  EXPECT_EQ(cg_.clique_list_len, 0);  // no clique cut yet
  int err = 0, counter = 0;
  ASSERT_EQ(find_maximal_clique_cuts(&ctx_, &counter, 100, &err), 1);
  st.clique_cuts = 1;
  find_list_clique_cuts(&ctx_, &cg_, &st);
  ASSERT_EQ(cg_.clique_list_len, 1);
  EXPECT_EQ(cg_.clique_list[0], 0);
  EXPECT_EQ(cg_.clique_list_sum, 3);
}

TEST_F(CliqueFamilyTest, TightFlowCutsOfAtMostTenTermsBoundTheirColumns) {
  // x1 <= 10 y0 through its upper link; a tight pooled flow cut
  // x1 - 10 y0 + z2 + ... + z_k <= 0 acts as its variable upper bound only
  // when it holds at most ten terms.
  for (int terms : {10, 11}) {
    SCOPED_TRACE(terms);
    const int n = terms;
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', static_cast<double>(n)}});
    d.ub[1] = 10;
    std::string types(n, 'B');
    types[1] = 'C';
    load(d, types);
    setup_cg();
    cg_.ivub_link[1] = 1;  // y0
    std::vector<int> keep(n, 0);
    b_.stored_ivub_link = keep.data();
    std::vector<int> ind(n);
    std::vector<double> val(n, 1.0);
    for (int j = 0; j < n; ++j) ind[j] = j;
    val[0] = -10;
    ASSERT_EQ(bnb_add_cut(&ctx_, 10, 1, n, ind.data(), val.data(), 1e-10, 0, &count_, 0, nullptr, 0,
                          "FLOW"),
              CUT_FILED);
    const std::vector<double> x(n, 0.0);
    setup_ivbndup_tub(&ctx_, &cg_, x.data(), nullptr);
    const int entry = cg_.ivbndup_tub ? cg_.ivbndup_tub[1] : 0;
    EXPECT_EQ(entry, terms <= 10 ? -1 : 0);  // tight: -(k + 1) with k = 0
    b_.stored_ivub_link = nullptr;
    fresh();
  }
}

}  // namespace
}  // namespace tarvo_test
