// Polishing from the stored solutions: the fix map keeps one member at
// literal 1 per packing row and leaves values outside a column's bounds
// out; root polishing needs more than alpha of the integer columns to
// agree and opens a round; few kept general integers go free; tree polishing admits a further solution that
// keeps the columns it needs; a map that fixes nothing solves the whole
// model; the set-packing neighbourhood's order of rows. The bounds come
// back as they were after a polishing solve, and the working model's next
// relaxation solve starts from the basis it had.
#include <cstdlib>
#include <map>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class PolishingTest : public SearchRecordTest {
 protected:
  // The working model's basis after its relaxation was solved.
  struct basis {
    std::vector<int> cols, rows;
    bool operator==(const basis &o) const { return cols == o.cols && rows == o.rows; }
  };
  basis current_basis() {
    basis B;
    B.cols.resize(static_cast<size_t>(d_.n));
    B.rows.resize(static_cast<size_t>(b_.lp.m) + 2);
    EXPECT_EQ(ZQgetBasis(model_, B.cols.data(), B.rows.data()), 0);
    return B;
  }
  void solve_relaxation() {
    int st = 0;
    bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
    ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
  }
  // The relaxation solved again from where the heuristic left the model
  // takes no simplex iteration.
  void expect_relaxation_warm() {
    const double it0 = b_.iter_sim;
    solve_relaxation();
    EXPECT_EQ(b_.iter_sim, it0) << "the next solve did not start from the optimal basis";
  }
};

TEST_F(PolishingTest, FixMapKeepsOneMemberAtOnePerPackingRow) {
  load(make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}, {{0, 0, 0, 1}, 'L', 1}}), {RCLS_SETPACK, RCLS_NONE});
  const int F = submip::kFreeValue;
  const std::vector<int> fix = {1, 1, F, 2};  // x3 at 2 lies outside its bounds
  EXPECT_EQ(submip::fixe_cmap(&b_, fix.data(), saved_lb_.data(), saved_ub_.data()), 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 1}}));
  expect_activities_current();
}

TEST_F(PolishingTest, RootPolishingNeedsMoreThanAlphaAgreeing) {
  // 100 binaries in a loose row; two stored points differ on the last 20.
  const int n = 100;
  const DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', static_cast<double>(n)}},
                                    std::vector<double>(n, 1.0));
  struct alpha_case {
    int agreeing;  // columns where the relaxation takes the stored value
    bool runs;
  };
  for (const alpha_case &c : std::vector<alpha_case>{{60, false}, {61, true}}) {
    SCOPED_TRACE(c.agreeing);
    fresh();
    load(d, {RCLS_NONE});
    b_.maxnum_mip_sol_storage = 5;
    std::vector<double> a(n, 0.0), bpt(n, 0.0);
    for (int j = 80; j < n; ++j) a[static_cast<size_t>(j)] = 1;
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, a.data(), 20), 0);
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, bpt.data(), 0), 0);
    ASSERT_EQ(b_.nsol_pool, 2);
    std::vector<double> x(n, 0.5);
    for (int j = 0; j < c.agreeing; ++j) x[static_cast<size_t>(j)] = 0;
    const int runs0 = submip::runs().polishing;
    int err = 0;
    submip::bnb_polishing_heu(&b_, x.data(), 0.6, 1, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(submip::runs().polishing - runs0, c.runs ? 1 : 0);
    // A root neighbourhood opens a round and stamps both solutions with it.
    EXPECT_EQ(b_.polish_round, c.runs ? 1 : 0);
    for (int o = 0; o < 2; ++o) EXPECT_EQ(b_.pool_stamp[b_.pool_order[o]], b_.polish_round);
    EXPECT_TRUE(fixed().empty());
    expect_activities_current();
  }
}

TEST_F(PolishingTest, FewKeptGeneralIntegersGoFreeButNotThoseAtNegativeValues) {
  // 20 binaries and two general integers in [-5, 5], all of cost 1. Both
  // stored points and the relaxation put the generals at `g` and the
  // binaries at 0, but for the last one (1 in one point, fractional in the
  // relaxation). Kept at 2 the generals count, and
  // 2 of 21 kept fixings is few: they go free and the sub-MIP reaches -10.
  // At -2 they were never counted among the kept fixings and stay fixed.
  const int nb = 20, n = nb + 2;
  DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 100.0}},
                              std::vector<double>(n, 1.0));
  for (int j = nb; j < n; ++j) d.lb[static_cast<size_t>(j)] = -5, d.ub[static_cast<size_t>(j)] = 5;
  struct general_case {
    int g;
    double best;
  };
  for (const general_case &c : std::vector<general_case>{{2, -10}, {-2, -4}}) {
    SCOPED_TRACE(c.g);
    fresh();
    load(d, {RCLS_NONE});
    b_.maxnum_mip_sol_storage = 5;
    std::vector<double> p(n, 0.0), q;
    p[nb] = p[nb + 1] = c.g;
    q = p;
    q[nb - 1] = 1;
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, q.data(), 2 * c.g + 1), 0);
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, p.data(), 2 * c.g), 0);
    ASSERT_EQ(b_.nsol_pool, 2);
    std::vector<double> x(p);
    x[nb - 1] = 0.5;
    int err = 0;
    submip::bnb_polishing_heu(&b_, x.data(), 0.6, 1, &err);
    EXPECT_EQ(err, 0);
    ASSERT_GT(b_.has_incumbent, 0);
    EXPECT_NEAR(b_.best_obj, c.best, 1e-9);
    EXPECT_TRUE(fixed().empty());
    expect_activities_current();
  }
}

TEST_F(PolishingTest, TreePolishingAdmitsASolutionKeepingExactlyTheColumnsNeeded) {
  // 100 binaries; the relaxation sits at 0 on the first 85 and in between
  // on the rest. The stored zero point agrees on 85 columns and is chosen;
  // the other stored point is 1 on the `differ` columns before the 85th,
  // so it keeps 85 - differ of the fixings, against 75 needed.
  const int n = 100;
  const DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', static_cast<double>(n)}},
                                    std::vector<double>(n, 1.0));
  struct admit_case {
    int differ;
    bool admitted;
  };
  for (const admit_case &c : std::vector<admit_case>{{10, true}, {11, false}}) {
    SCOPED_TRACE(c.differ);
    fresh();
    load(d, {RCLS_NONE});
    b_.maxnum_mip_sol_storage = 5;
    std::vector<double> other(n, 0.0), zero(n, 0.0);
    for (int j = 85 - c.differ; j < 85; ++j) other[static_cast<size_t>(j)] = 1;
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, other.data(), c.differ), 0);
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, zero.data(), 0), 0);
    ASSERT_EQ(b_.nsol_pool, 2);
    const int zero_slot = b_.pool_order[0], other_slot = b_.pool_order[1];
    std::vector<double> x(n, 0.5);
    for (int j = 0; j < 85; ++j) x[static_cast<size_t>(j)] = 0;
    int err = 0, ran = 0;
    submip::bnb_polishing_heu_tree(&b_, x.data(), 1, &err, 0.5, &ran);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(b_.polish_round, 1);
    EXPECT_EQ(b_.pool_stamp[zero_slot], 1);
    EXPECT_EQ(b_.pool_stamp[other_slot], c.admitted ? 1 : 0);
    EXPECT_TRUE(fixed().empty());
    expect_activities_current();
  }
}

TEST_F(PolishingTest, AMapThatFixesNothingSolvesTheWholeModel) {
  // The incumbent takes four cheap columns (18); with every column free the
  // sub-MIP is the whole model and reaches its optimum, 42.
  std::vector<double> x;
  load_twelve_binary_knapsack(false, &x);
  const std::vector<int> none(12, submip::kFreeValue);
  const int runs0 = submip::runs().polishing;
  int err = 0;
  EXPECT_EQ(submip::solve_polishing_sub_problem(&b_, none.data(), &err, 1), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().polishing - runs0, 1);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), 1e-9);
  EXPECT_TRUE(fixed().empty());
  expect_activities_current();
}

// The searches that fix from stored solutions (and the general-integer
// stages and the bisection, which share their call) search at the working
// model's own heuristic level, where the set-packing, RINS and other
// neighbourhoods set level 1 for their child. The working model's level is
// as before after each.
TEST_F(PolishingTest, FixingSearchesRunAtTheWorkingModelsLevel) {
  enum class caller { polishing, relaxgin_pairs, neighbourhood };
  struct row {
    caller who;
    int level, child_level;
  } rows[] = {{caller::polishing, 3, 3},
              {caller::polishing, 5, 5},
              {caller::relaxgin_pairs, 3, 3},
              {caller::neighbourhood, 3, 1}};
  for (const row &r : rows) {
    std::vector<double> x;
    load_twelve_binary_knapsack(false, &x);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, r.level);
    submip::runs().child_level = -1;
    int err = 0;
    const std::vector<int> none(12, submip::kFreeValue);
    std::vector<double> pt(13);
    if (r.who == caller::polishing) {
      submip::solve_polishing_sub_problem(&b_, none.data(), &err, 1);
    } else if (r.who == caller::relaxgin_pairs) {
      int optimal = 0, improved = 0;
      err = submip::bnb_branching_relaxgin_req1(&b_, 0, pt.data(), nullptr, nullptr, 1, &optimal,
                                                &improved, 0);
    } else {
      submip::solve_neighbourhood(&b_, pt.data(), 0, submip::fixing_limits(&b_, 0, 1), nullptr,
                                  nullptr, nullptr, 2000, 9, &err);
    }
    EXPECT_EQ(err, 0);
    EXPECT_EQ(submip::runs().child_level, r.child_level)
        << static_cast<int>(r.who) << " " << r.level;
    int h = -1;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &h);
    EXPECT_EQ(h, r.level);
    fresh();
  }
}

// Polishing hands the engine mode 0: on independent blocks a block whose
// sub-MIP finds nothing under the fixings is not searched again without
// them. Both covering rows need a column at 1, and the map fixes the
// first block's three at 0: that block holds no point, and the second
// block's solve alone finds one.
TEST_F(PolishingTest, OnBlocksAnEmptyBlockIsNotSearchedAgainWithoutTheFixings) {
  load(make_dense_mip(6, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'G', 1}, {{0, 0, 0, 1, 1, 1}, 'G', 1}},
                      {1, 2, 3, 1, 2, 3}),
       {RCLS_NONE, RCLS_NONE});
  submip_blocks blocks;
  blocks.nblk = 2;
  blocks.blk_of_col = {1, 1, 1, 2, 2, 2};
  blocks.blk_status = {0, 0};
  blocks.blk_best_obj = {0, 0};
  blocks.blk_dwork.assign(6, 0.0);
  b_.blocks = &blocks;
  const int F = submip::kFreeValue;
  const std::vector<int> fix = {0, 0, 0, F, F, F};
  const int solves0 = submip::runs().block_solves;
  int err = 0;
  submip::solve_polishing_sub_problem(&b_, fix.data(), &err, 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().block_solves - solves0, 2);
  EXPECT_TRUE(fixed().empty());
  b_.blocks = nullptr;
}

TEST_F(PolishingTest, TheNextRelaxationSolveStartsFromTheBasisItHad) {
  // Stored: the optimum (42) and the incumbent's four cheap columns (18);
  // they agree on the columns 0, 1, 6 and 7, where the relaxation is 0
  // (but 0.5 on column 7). Root and tree polishing each run a sub-MIP.
  struct entry {
    const char *what;
    bool tree;
  };
  for (const entry &e : {entry{"root", false}, entry{"tree", true}}) {
    SCOPED_TRACE(e.what);
    fresh();
    std::vector<double> x;
    load_twelve_binary_knapsack(false, &x);
    b_.maxnum_mip_sol_storage = 5;
    std::vector<double> best(12, 0.0), cheap(12, 0.0);
    for (int j = 8; j < 12; ++j) best[static_cast<size_t>(j)] = 1;
    for (int j = 2; j < 6; ++j) cheap[static_cast<size_t>(j)] = 1;
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, best.data(), 42), 0);
    ASSERT_EQ(bnb_store_mip_sol_pool(&b_, cheap.data(), 18), 0);
    ASSERT_EQ(b_.nsol_pool, 2);
    solve_relaxation();
    const basis B0 = current_basis();
    const int runs0 = submip::runs().polishing;
    int err = 0, ran = 0;
    if (e.tree) submip::bnb_polishing_heu_tree(&b_, x.data(), 1, &err, 0.5, &ran);
    else submip::bnb_polishing_heu(&b_, x.data(), 0.6, 1, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(submip::runs().polishing - runs0, 1);
    EXPECT_TRUE(current_basis() == B0);
    expect_relaxation_warm();
    EXPECT_TRUE(fixed().empty());
  }
}

TEST(PolishingOrder, RowsByDisagreementThenLiteralDifference) {
  std::vector<submip::gub_row_item> rows = {{0, 1, 0.2f}, {1, 3, -0.1f}, {2, 1, -0.5f}, {3, 0, 0.9f}};
  std::qsort(rows.data(), rows.size(), sizeof(submip::gub_row_item), submip::compare_w2_sort);
  std::vector<int> order;
  for (const auto &r : rows) order.push_back(r.row);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 3}));
}

}  // namespace
}  // namespace tarvo_test
