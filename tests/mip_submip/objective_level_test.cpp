// The objective-level search on a loaded search record whose objective
// moves in steps of 2: from a low bound it refutes the levels below the
// optimum one by one, finds the optimum at its level and proves it; the
// cut it leaves is a greater-or-equal cut at the next level that keeps the
// oracle's optimum; the re-tightening mode only moves the cut; the node
// loop's lifting try reaches the same search. The host
// callback of a nested search gets the point on the loaded model's columns.
// The node loop's improvement step settles a small node near the bound.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/presolve/presolve_data.h"
#include "mip_submip/record_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr double kTol = 1e-6;
constexpr double kUnit = 2;

// Ten binaries under a knapsack row, even costs (objective unit 2).
DenseMip even_knapsack() {
  return make_dense_mip(10, 0, 1, {{{4, 3, 5, 2, 6, 3, 4, 5, 2, 3}, 'L', 14}},
                        {-12, -10, -14, -6, -16, -8, -10, -12, -4, -8});
}

class ObjectiveLevelTest : public SearchRecordTest {
 protected:
  void load_grid(const DenseMip &d, double bound) {
    load(d, std::vector<int>(static_cast<size_t>(d.m), RCLS_NONE));
    b_.obj_unit = kUnit;
    b_.obj_step_cut = kUnit - 1e-3;
    b_.best_bound = bound;
    cut_ctx_init(&ctx_, &b_, 0);
  }
  // The objective-level cut: its sense and right-hand side.
  void expect_cut(char sense, double rhs) {
    ASSERT_GT(b_.objcut_pos, 0);
    const int pos = b_.objcut_pos - 1;
    char t = 0;
    double r = 0;
    ZQgetCutsConsType(model_, 1, &pos, &t);
    ZQgetCutsRHS(model_, 1, &pos, &r);
    EXPECT_EQ(t, sense);
    EXPECT_NEAR(r, rhs, kTol);
  }
  cut_ctx ctx_{};
};

TEST_F(ObjectiveLevelTest, LevelsBelowTheOptimumAreRefutedAndTheOptimumProved) {
  const double opt = *oracle_optimum(even_knapsack());
  struct Case {
    const char *what;
    double bound;  // a valid bound below the optimum
  };
  const Case cases[] = {{"three levels below", opt - 6}, {"between two levels", opt - 3.5},
                        {"at the optimum", opt}};
  for (const Case &c : cases) {
    fresh();
    load_grid(even_knapsack(), c.bound);
    int finished = -1;
    EXPECT_EQ(submip::bnb_solve_reduced_problem_cut(&b_, &ctx_, -1, &finished, 30), 0) << c.what;
    EXPECT_EQ(finished, 1) << c.what;
    ASSERT_GT(b_.has_incumbent, 0) << c.what;
    EXPECT_NEAR(b_.best_obj, opt, kTol) << c.what;
    EXPECT_NEAR(b_.best_bound, opt, kTol) << c.what;
    EXPECT_TRUE(oracle_feasible(d_, std::vector<double>(b_.inc_x, b_.inc_x + d_.n), kTol));
    // One cut, greater-or-equal at the level of the optimum, switched on,
    // and the oracle's optimum meets it.
    EXPECT_EQ(cp_num_cuts(model_), 1) << c.what;
    expect_cut('G', opt);
    EXPECT_EQ(b_.objcut_mode, 2);
    EXPECT_EQ(cp_cuts_in_use(model_), 0);
    int H = 0;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &H);
    EXPECT_NE(H, 1) << "the heuristic level is read back";
    EXPECT_TRUE(fixed().empty());
  }
}

// The node loop's cut-lifting try runs the same search from the top of the
// tree: the level of the optimum is proved and the cut stays in the pool.
TEST_F(ObjectiveLevelTest, TheLiftingTryProvesTheOptimumFromTheTop) {
  const double opt = *oracle_optimum(even_knapsack());
  load_grid(even_knapsack(), opt - 4);
  int settled = -1;
  ASSERT_EQ(bnb_try_lift_cut(&b_, &settled, -1, 30), 0);
  EXPECT_EQ(settled, 1);
  EXPECT_NEAR(b_.best_obj, opt, kTol);
  EXPECT_NEAR(b_.best_bound, opt, kTol);
  EXPECT_EQ(b_.cur_node, -1);
  expect_cut('G', opt);
}

TEST_F(ObjectiveLevelTest, ReTighteningOnlyMovesTheCut) {
  const double opt = *oracle_optimum(even_knapsack());
  load_grid(even_knapsack(), opt - 7);  // next level: opt - 6
  int finished = -1;
  ASSERT_EQ(submip::bnb_solve_reduced_problem_cut(&b_, &ctx_, 1, &finished, 30), 0);
  EXPECT_EQ(finished, 0);
  expect_cut('G', opt - 6);
  EXPECT_NEAR(b_.objcut_bound, opt - 6, kTol);
  EXPECT_LE(b_.has_incumbent, 0) << "no nested search ran";
  // A higher bound moves the same cut.
  b_.best_bound = opt - 3;
  ASSERT_EQ(submip::bnb_solve_reduced_problem_cut(&b_, &ctx_, 1, &finished, 30), 0);
  EXPECT_EQ(cp_num_cuts(model_), 1);
  expect_cut('G', opt - 2);
}

TEST_F(ObjectiveLevelTest, NothingWithoutAUnitOrWithTheObjectiveFixed) {
  load_grid(even_knapsack(), -100);
  b_.obj_unit = 0;
  int finished = -1;
  EXPECT_EQ(submip::bnb_solve_reduced_problem_cut(&b_, &ctx_, -1, &finished, 30), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
  EXPECT_EQ(b_.objcut_mode, 0);
  // Every objective column fixed: no cut, the mode is set.
  b_.obj_unit = kUnit;
  for (int j = 0; j < d_.n; ++j) fix(j, 0);
  for (int j = 0; j < d_.n; ++j) b_.ub[j] = b_.lb[j];
  EXPECT_EQ(submip::bnb_solve_reduced_problem_cut(&b_, &ctx_, -1, &finished, 30), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
  EXPECT_EQ(b_.objcut_mode, 2);
}

// ---- The host callback of a nested search ----------------------------------------------------

struct seen_call {
  int calls = 0;
  ZQmodel *model = nullptr;
  double obj = 0;
  std::vector<double> x;
};

int record_call(ZQmodel *model, void *data, double obj, double *x) {
  auto *s = static_cast<seen_call *>(data);
  ++s->calls;
  s->model = model, s->obj = obj;
  s->x.assign(x, x + 4);
  return 5;
}

TEST_F(SearchRecordTest, LayeredCallbackMapsThePointOntoTheLoadedModel) {
  bnbdata rec{};
  double x[] = {7, 8, 0, 0};
  EXPECT_EQ(submip::layered_MIP_caller(model_, &rec, x, 1.5), 0) << "no callback";
  seen_call seen;
  rec.mip_callback = &record_call;
  rec.mip_callback_data = &seen;
  // Without a presolve the point goes as it is.
  EXPECT_EQ(submip::layered_MIP_caller(model_, &rec, x, 1.5), 5);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.x, (std::vector<double>{7, 8, 0, 0}));
  EXPECT_DOUBLE_EQ(seen.obj, 1.5);
  // With a presolved copy: the reduced columns are loaded columns 3 and 0,
  // and column 1 was fixed at 1 by a shift.
  load(make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 4}}, {1, 1, 1, 1}), {RCLS_NONE});
  ASSERT_NE(model_->mipsol, nullptr);
  predata pd{};
  poststack &st = pd.prestate.stack;
  ASSERT_EQ(allocate_poststack(&st, 16), 1);
  auto push = [&](std::vector<int> ints, std::vector<double> dbl) {
    int *ip = get_post_stack_ispace(&st, static_cast<int>(ints.size()));
    for (size_t t = 0; t < ints.size(); ++t) ip[t] = ints[t];
    if (dbl.empty()) return;
    double *rp = get_post_stack_rspace(&st, static_cast<int>(dbl.size()));
    for (size_t t = 0; t < dbl.size(); ++t) rp[t] = dbl[t];
  };
  push({3, 9}, {1.0});
  push({3, 0, 2, 6}, {});
  st.norig = 4, st.nred = 2;
  rec.orig_model = model_;
  rec.pre = &pd;
  double xr[] = {7, 8};
  EXPECT_EQ(submip::layered_MIP_caller(model_, &rec, xr, 2.5), 5);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.x, (std::vector<double>{8, 0, 0, 8}));
  deallocate_poststack(&st);
}

}  // namespace
}  // namespace tarvo_test
