// The engine's block-by-block mode on a model of two independent packing
// blocks: each block is a sub-MIP with the other block held at the
// reference point, the better point of one block is the reference of the
// next, the caller's fixings hold unless the mode frees them inside the
// block, finished blocks are passed over, and the blocks' assembled point
// serves as reference once every block was solved; the dive that solves
// the blocks without its fixings inside each. The working model's types
// and bounds are as before every call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnbdata.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

// x0 + x1 + x2 <= 1 and x3 + x4 + x5 <= 1, maximise 3 5 4 2 6 1: optimum 11.
DenseMip two_blocks() {
  return make_dense_mip(6, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1, 1}, 'L', 1}}, {3, 5, 4, 2, 6, 1},
                        -1);
}

struct block_case {
  std::string name;
  int mode;
  std::vector<int> fixings;   // the caller's fixings (list entries) before the call
  bool pass_ref;              // the reference is passed (else the blocks' own point)
  std::vector<int> status;    // block statuses before the call
  double best;                // the incumbent afterwards
  int solves;                 // block sub-MIPs run
  std::vector<int> status_after;
};

TEST(SubmipBlocks, BlocksAreSolvedOneByOneAroundTheReference) {
  const std::vector<double> ref = {1, 0, 0, 1, 0, 0};  // objective 5
  const std::vector<block_case> cases = {
      {"mode 0: the second block improves on the first", 0, {}, true, {0, 0}, 11, 2, {0, 0}},
      {"mode 0 keeps the caller's fixings", 0, {~1, ~4}, true, {0, 0}, 6, 2, {0, 0}},
      {"mode 2 frees them inside each block", 2, {~1, ~4}, true, {0, 0}, 11, 2, {4, 4}},
      {"a finished block is passed over", 0, {}, true, {4, 0}, 9, 1, {4, 0}},
      {"the blocks' point as reference", 0, {}, false, {3, 3}, 11, 2, {3, 3}},
  };
  for (const block_case &c : cases) {
    SCOPED_TRACE(c.name);
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ZQmodel *model = ZQcreateModel(env, &rc);
    const DenseMip d = two_blocks();
    ASSERT_EQ(load_dense_mip(model, d), 0);
    bnbdata b{};
    char msg[1024];
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model, nullptr, model->BandBPam_, model->BandBPam_, now, 0, 0, now, nullptr, msg), 0);
    b.general_mode = 0;
    submip_blocks blocks;
    blocks.nblk = 2;
    blocks.blk_of_col = {1, 1, 1, 2, 2, 2};
    blocks.blk_status = c.status;
    blocks.blk_best_obj = {0, 0};
    blocks.blk_dwork = ref;
    b.blocks = &blocks;
    const std::vector<int> lb0(b.ip.ilb, b.ip.ilb + b.ip.nint), ub0(b.ip.iub, b.ip.iub + b.ip.nint);
    submip::fixe_bounds2(&b, static_cast<int>(c.fixings.size()), c.fixings.data());
    const std::vector<double> mlb(model->lb, model->lb + 6), mub(model->ub, model->ub + 6);
    const std::string types(model->vartype, model->vartype + 6);
    const int solves0 = submip::runs().block_solves;
    std::vector<double> x(7);
    int err = 0, solved = 0, optimal = 0, stopped = 0, infeasible = 0, improved = 0, pre = 0;
    submip::call_mip_red_prob(&b, x.data(), static_cast<int>(c.fixings.size()), &err, &solved, &optimal, 10, 10, 100,
                              100, &stopped, &infeasible, &improved, &pre, lb0.data(), ub0.data(),
                              c.pass_ref ? ref.data() : nullptr, c.mode, nullptr, 0, 0, submip::kSourceDive);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(improved, 1);
    EXPECT_EQ(submip::runs().block_solves - solves0, c.solves);
    ASSERT_GT(b.has_incumbent, 0);
    EXPECT_NEAR(b.best_obj, c.best, 1e-9);
    const std::vector<double> inc(b.inc_x, b.inc_x + 6);
    EXPECT_TRUE(oracle_feasible(d, inc, 1e-9));
    EXPECT_NEAR(oracle_objective(d, inc), c.best, 1e-9);
    EXPECT_EQ(blocks.blk_status, c.status_after);
    // Block mode proves nothing about the neighbourhood: no caller cuts on it.
    EXPECT_EQ(solved, 0);
    EXPECT_EQ(infeasible, 0);
    EXPECT_EQ(std::vector<double>(model->lb, model->lb + 6), mlb);
    EXPECT_EQ(std::vector<double>(model->ub, model->ub + 6), mub);
    EXPECT_EQ(std::string(model->vartype, model->vartype + 6), types);
    b.blocks = nullptr;
    bnb_unload(&b);
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
}

TEST(SubmipBlocks, BlockDiveSolvesEachBlockWithoutTheFixingsInside) {
  // The dive fixes every column at the relaxation's bounds; solved block by
  // block without those fixings inside each block it reaches the optimum 11.
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_EQ(load_dense_mip(model, two_blocks()), 0);
  bnbdata b{};
  char msg[1024];
  const lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b, model, nullptr, model->BandBPam_, model->BandBPam_, now, 0, 0, now, nullptr, msg), 0);
  b.general_mode = 0;
  submip_blocks blocks;
  blocks.nblk = 2;
  blocks.blk_of_col = {1, 1, 1, 2, 2, 2};
  blocks.blk_status = {0, 0};
  b.blocks = &blocks;
  const double relax[] = {1, 0, 0, 1, 0, 0};
  for (int j = 0; j < 6; ++j) b.relax.x[j] = relax[j];
  const std::vector<int> lb0(b.ip.ilb, b.ip.ilb + b.ip.nint), ub0(b.ip.iub, b.ip.iub + b.ip.nint);
  const int solves0 = submip::runs().block_solves;
  submip::dive_settings set{0, 0, 0, 0, 1, 2};
  submip::dive_outputs out;
  int ncuts = 0, target = 0, err = 0;
  const int res = submip::do_name_guess_branching(&b, nullptr, nullptr, set, &ncuts, &target, &out, &err);
  EXPECT_EQ(err, 0);
  EXPECT_GE(res, 1);
  EXPECT_EQ(submip::runs().block_solves - solves0, 2);
  ASSERT_GT(b.has_incumbent, 0);
  EXPECT_NEAR(b.best_obj, 11, 1e-9);
  EXPECT_EQ(blocks.blk_status[0], 4);  // its block was solved to optimality
  EXPECT_EQ(std::vector<int>(b.ip.ilb, b.ip.ilb + b.ip.nint), lb0);
  EXPECT_EQ(std::vector<int>(b.ip.iub, b.ip.iub + b.ip.nint), ub0);
  b.blocks = nullptr;
  bnb_unload(&b);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace
}  // namespace tarvo_test
