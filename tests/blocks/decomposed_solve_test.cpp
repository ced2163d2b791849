// The block-decomposed solve: a block-diagonal union of two netlib LPs
// solved block by block (serially and with two threads) reaches the sum of
// the optima; models that do not decompose fall back to the whole-model
// solve with their warnings; the consolidated status is the worst block's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "blocks/block_fixtures.h"
#include "common/env_model_fixture.h"
#include "model/model.h"
#include "optimize/decomposition.h"

namespace {

using blocks_test::collect_log;

// Decomposition parameters a progress callback reads on the host model.
struct DecompReads {
  // Only calls made for this model are recorded.
  ZQmodel *host = nullptr;
  std::vector<int> type, threads;
};

int read_decomp_params(ZQmodel *model, int, void *data) {
  auto *r = static_cast<DecompReads *>(data);
  // The callback can also be called with other models, such as the blocks solved on their own.
  // Their settings say nothing about the host's, so they are left before the vectors are touched.
  if (model != r->host) return 0;
  int v = 0;
  ZQgetModelIntParameter(model, ZQ_IPARAM_DECOMPOSITION_TYPE, &v);
  r->type.push_back(v);
  ZQgetModelIntParameter(model, ZQ_IPARAM_NUM_THREADS, &v);
  r->threads.push_back(v);
  return 0;
}

class DecomposedSolveTest : public tarvo_test::EnvModelTest {
 protected:
  // Loads the union of two netlib models; returns the sum of their optima.
  double load_netlib_union(const char *a, const char *b) {
    auto opt = tarvo_test::read_optima();
    ZQmodel *ma = ZQcreateModel(env_, &rc_), *mb = ZQcreateModel(env_, &rc_);
    EXPECT_EQ(ZQreadMPSFile(ma, tarvo_test::netlib_path(a).c_str(), 0), 0);
    EXPECT_EQ(ZQreadMPSFile(mb, tarvo_test::netlib_path(b).c_str(), 0), 0);
    // get_lp copies the data into vectors, so both source models can be deleted right after the
    // load. The optima add up because the two parts share no row or column.
    EXPECT_EQ(blocks_test::load_union(model_, blocks_test::get_lp(ma), blocks_test::get_lp(mb)), 0);
    ZQdeleteModel(&ma);
    ZQdeleteModel(&mb);
    return opt[a] + opt[b];
  }
  double pobj() {
    double v = 0;
    // The return code is not checked; a failed query leaves 0, which the comparisons with nonzero
    // optima catch.
    ZQgetInfo(model_, ZQ_DINFO_POBJ, &v);
    return v;
  }
  std::string log_;
  int rc_ = 0;
};

TEST_F(DecomposedSolveTest, UnionOfTwoNetlibModelsReachesTheSumOfOptima) {
  if (!blocks_test::have_netlib()) GTEST_FAIL() << "netlib models are absent";
  const double want = load_netlib_union("afiro", "sc50a");
  ZQsetModelLogfunc(model_, collect_log, &log_);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  // One thread and two threads take different paths through the solve, as the log messages checked
  // below show, and both must give the same optimum.
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    // Clearing the log here makes sure that the messages found in the second pass come from the
    // second solve.
    log_.clear();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, threads), 0);
    DecompReads reads;
    reads.host = model_;
    ASSERT_EQ(ZQsetCallback(model_, read_decomp_params, &reads), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
    // The whole-model re-solve after consolidation runs undecomposed on one
    // thread, yet a callback during it reads the host's own settings.
    ASSERT_FALSE(reads.type.empty()) << "no progress callback during the call";
    for (size_t k = 0; k < reads.type.size(); ++k) {
      EXPECT_EQ(reads.type[k], 2);
      EXPECT_EQ(reads.threads[k], threads);
    }
    EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) << status;
    // The tolerance is relative, since the sum of the optima is far from 1 in size.
    EXPECT_NEAR(pobj(), want, 1e-6 * std::fabs(want));
    EXPECT_NE(log_.find("LP has been decomposed into 2 independent blocks"), std::string::npos);
    EXPECT_NE(log_.find("Consolidating the solution"), std::string::npos);
    // The serial path reports a block when it starts it, the parallel path when a block is done.
    if (threads == 1) {
      EXPECT_NE(log_.find("Solving subproblem 1"), std::string::npos);
      EXPECT_NE(log_.find("Solving subproblem 2"), std::string::npos);
    } else {
      EXPECT_NE(log_.find("Completed solving block 1"), std::string::npos);
      EXPECT_NE(log_.find("Completed solving block 2"), std::string::npos);
    }
    // The decomposition parameters of the model are as the host set them.
    int type = 0, t = 0;
    // The solve changes these parameters for its inner work, so they are read once more after it
    // has returned.
    ZQgetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, &type);
    ZQgetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, &t);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(t, threads);
  }
}

TEST_F(DecomposedSolveTest, ManyBlocksInParallelGiveTheSerialOptimum) {
  // Eight independent copies of a small LP: min -x - y, x + 2y <= 4,
  // 3x + y <= 6, 0 <= x, y <= 10 (optimum -2.8 each).
  blocks_test::LpData one;
  one.m = 2, one.n = 2;
  one.c = {-1, -1}, one.b = {4, 6}, one.lb = {0, 0}, one.ub = {10, 10};
  // By column: x has 1 in row 0 and 3 in row 1, y has 2 and 1. Both rows are tight at x = 1.6, y =
  // 1.2, since 1.6 + 2.4 = 4 and 4.8 + 1.2 = 6, which gives -2.8.
  one.beg = {0, 2, 4}, one.rows = {0, 1, 0, 1}, one.vals = {1, 3, 2, 1};
  one.types = "LL";
  blocks_test::LpData acc = one;
  // acc starts with one copy and grows by one in each of 7 passes, which makes 8. The padding
  // entry that get_lp leaves at the end of rows and vals does no harm, as load_union goes by the
  // column starts.
  for (int k = 1; k < 8; ++k) {
    ZQmodel *tmp = ZQcreateModel(env_, &rc_);
    ASSERT_EQ(blocks_test::load_union(tmp, acc, one), 0);
    acc = blocks_test::get_lp(tmp);
    ZQdeleteModel(&tmp);
  }
  // The second operand is empty (m = n = 0), so this just loads acc into the model.
  ASSERT_EQ(blocks_test::load_union(model_, acc, blocks_test::LpData{}), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 2), 0);
  ASSERT_EQ(ZQoptimize(model_, 0, nullptr), 0);
  EXPECT_NEAR(pobj(), -8 * 2.8, 1e-9);
  int nblocks = 0;
  ASSERT_EQ(ZQgetBlockStructure(model_, &nblocks, nullptr, nullptr, nullptr), 0);
  // The eight copies and block 0.
  EXPECT_EQ(nblocks, 9);
}

TEST_F(DecomposedSolveTest, OneBlockFallsBackToTheWholeModel) {
  if (!blocks_test::have_netlib()) GTEST_FAIL() << "netlib models are absent";
  ASSERT_EQ(ZQreadMPSFile(model_, tarvo_test::netlib_path("afiro").c_str(), 0), 0);
  ZQsetModelLogfunc(model_, collect_log, &log_);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQoptimize(model_, 0, nullptr), 0);
  // The fallback is not an error: the call returns 0 and the optimum is that of an ordinary solve.
  EXPECT_NEAR(pobj(), tarvo_test::read_optima()["afiro"], 1e-6);
  EXPECT_NE(log_.find("WARNING: model is not totally decomposable"), std::string::npos);
  EXPECT_NE(log_.find("WARNING: reverting back to the original model"), std::string::npos);
}

TEST_F(DecomposedSolveTest, QuadraticModelIsLeftToTheWholeSolve) {
  ASSERT_EQ(blocks_test::load_pattern(model_, 2, 2, {{0, 0}, {1, 1}}), 0);
  // Row -1 makes this an objective term, which is enough to turn the LP into a quadratic model.
  const int qrow = -1, qc1 = 0, qc2 = 0;
  const double qv = 1.0;
  ASSERT_EQ(ZQloadQCData(model_, 1, &qrow, &qc1, &qc2, &qv), 0);
  ZQsetModelLogfunc(model_, collect_log, &log_);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1);
  // Declining the model returns 0, so a caller cannot tell from the return code alone that it was
  // not decomposed.
  EXPECT_EQ(solve_lp_decompose(model_, 0, 2), 0);
  EXPECT_NE(log_.find("total decomposition is not supported for conic or quadratic models"),
            std::string::npos);
  EXPECT_EQ(model_->blockinfo, nullptr);  // nothing was decomposed
  // Type 3 is valid for ZQfindBlockStructure but not for this solve.
  EXPECT_EQ(solve_lp_decompose(model_, 0, 3), ZQERR_BAD_DECOMPOSITION_TYPE);
  EXPECT_EQ(solve_lp_decompose(nullptr, 0, 2), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(DecomposedSolveTest, LightestBlocksStartFirst) {
  // Blocks of 10 x 10, 2 x 2 and 5 x 5 (weights 11, 3, 6).
  std::vector<std::pair<int, int>> nz;
  int at = 0;
  for (int size : {10, 2, 5}) {
    // The second pair fills the block's first row, which ties all its columns together; a plain
    // diagonal would fall apart into blocks of size 1.
    for (int k = 0; k < size; ++k) nz.push_back({at + k, at + k}), nz.push_back({at, at + k});
    at += size;
  }
  ASSERT_EQ(blocks_test::load_pattern(model_, 17, 17, nz), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 0, 2), 0);
  // The 4 counts block 0, which does not appear in the order. By weight 3 < 6 < 11, so the 2 x 2
  // block (2) comes first, then the 5 x 5 (3) and the 10 x 10 (1).
  EXPECT_EQ(blk_solve_order(model_, 4), (std::vector<int>{2, 3, 1}));
}

TEST_F(DecomposedSolveTest, DecompositionAfterPresolveBitLeavesTheModelWhole) {
  ASSERT_EQ(blocks_test::load_pattern(model_, 2, 2, {{0, 0}, {1, 1}}), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, 2), 0);
  int prelevel = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, &prelevel);
  // Only the one bit is added and the other presolve settings stay. This matrix would otherwise
  // split into two blocks, so the bit alone decides the outcome.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, prelevel | 4096), 0);
  int done = -1;
  ASSERT_EQ(zqi_solvelp_decomp(model_, 0, &done), 0);
  EXPECT_EQ(model_->blockinfo, nullptr);
  ASSERT_EQ(ZQoptimize(model_, 0, nullptr), 0);
  // Each column costs -1 and stops at its upper bound 1, well inside the row limit of 10, so the
  // optimum is -2.
  EXPECT_NEAR(pobj(), -2.0, 1e-9);
  EXPECT_EQ(model_->blockinfo, nullptr);
  // Putting the old level back is the counter-check: the same model, solved again, is now
  // decomposed into two blocks plus block 0.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, prelevel), 0);
  ASSERT_EQ(ZQoptimize(model_, 0, nullptr), 0);
  EXPECT_NEAR(pobj(), -2.0, 1e-9);
  ASSERT_NE(model_->blockinfo, nullptr);
  EXPECT_EQ(model_->blockinfo->nblocks, 3);
}

TEST_F(DecomposedSolveTest, BlocksAreExtractedWithTheirMapsAndMipSolutionsMerge) {
  // Rows 0-1 / columns 0-1 and rows 2-3 / columns 2-3; column 4 is empty.
  ASSERT_EQ(blocks_test::load_pattern(model_, 4, 5, {{0, 0}, {1, 1}, {1, 0}, {2, 2}, {3, 3}, {3, 2}}), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 0, 2), 0);
  // Entry 0 stays null so that the array can be indexed by block number.
  ZQmodel *k[3] = {nullptr, nullptr, nullptr};
  for (int b : {1, 2}) {
    k[b] = ZQcreateModel(env_, &rc_);
    ASSERT_EQ(ZQIgetSubmodel(model_, k[b], b, 0), 0);
    EXPECT_EQ(k[b]->nvars, 2);
    // Extraction marks the submodel with its block number, and this mark is what makes
    // ZQfindBlockStructure refuse it below.
    EXPECT_EQ(k[b]->parent_block, b);
    // In a submodel col_block holds column indices of the whole model: the second column is 1 for
    // block 1 and 3 for block 2.
    EXPECT_EQ(k[b]->blockinfo->col_block[1], 2 * b - 1);  // index in the whole model
    EXPECT_EQ(ZQfindBlockStructure(k[b], 2, 3), ZQERR_ALREADY_A_BLOCK);
  }
  ZQmodel *with_link = ZQcreateModel(env_, &rc_);
  ASSERT_EQ(ZQIgetSubmodel(model_, with_link, 2, 1), 0);
  // The last argument 1 adds the columns of block 0: the two of block 2 and the empty column 4.
  // The complement ~4 = -5 is negative, which sets such a column apart from the block's own even
  // for index 0, where ~0 = -1.
  EXPECT_EQ(with_link->nvars, 3);
  EXPECT_EQ(with_link->blockinfo->col_block[2], ~4);  // block-0 columns complemented
  // The blocks that can be extracted are 1 and 2; 3 is the count with block 0.
  EXPECT_EQ(ZQIgetSubmodel(model_, with_link, 3, 0), ZQERR_ERROR_IN_INPUT);
  ZQdeleteModel(&with_link);

  // The caller starts the sums from zero.
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  // zqi_block_copy_mipsol adds each block's objective and bound to what is already there, so
  // values left from before would end up in the totals.
  model_->mipsol->mip_obj = model_->mipsol->mip_bestbound = 0;
  model_->mipsol->mip_rel_gap = model_->mipsol->mip_abs_gap = 0;
  std::vector<blk_slot> slots(3);
  const int status[] = {0, ZQ_STATUS_FEASIBLE, ZQ_STATUS_OPTIMAL};
  for (int b : {1, 2}) {
    ASSERT_EQ(ZQmipallocateSolution(k[b]), 0);
    ZQmipsol *ms = k[b]->mipsol;
    // Block 1 is merely feasible and block 2 optimal, so the merge must not let the later, better
    // status win.
    ms->MIPstatus = status[b];
    ms->mip_obj = 10.0 * b, ms->mip_bestbound = 10.0 * b - 1;
    ms->mip_x[0] = b, ms->mip_x[1] = 10 + b;
    ms->cut_counts[3] = b;
    ms->mip_rel_gap = 0.1 * b;
    ASSERT_EQ(zqi_block_copy_mipsol(model_, b, 0, k[b], slots.data()), 0);
  }
  const ZQmipsol *w = model_->mipsol;
  EXPECT_EQ(w->MIPstatus, ZQ_STATUS_FEASIBLE);  // stays feasible once it is
  // Objectives add up to 10 + 20 = 30, bounds to 9 + 19 = 28 and cut counts to 1 + 2 = 3. The
  // relative gap is not summed: 0.2 is the larger of 0.1 and 0.2.
  EXPECT_DOUBLE_EQ(w->mip_obj, 30);
  EXPECT_DOUBLE_EQ(w->mip_bestbound, 28);
  EXPECT_EQ(w->cut_counts[3], 3);
  EXPECT_DOUBLE_EQ(w->mip_rel_gap, 0.2);
  // Each block's values land at its columns of the whole model: 1 and 11 from block 1 in columns
  // 0-1, 2 and 12 from block 2 in columns 2-3.
  EXPECT_EQ(std::vector<double>(w->mip_x, w->mip_x + 4), (std::vector<double>{1, 11, 2, 12}));
  EXPECT_EQ(slots[2].primal_status, ZQ_STATUS_OPTIMAL);
  // A block without a solution only passes its status on.
  k[1]->mipsol->MIPstatus = ZQ_STATUS_INFEASIBLE;
  // The slots are reset first, or the filled mark of the merge above would still be there.
  slots.assign(3, blk_slot{});
  ASSERT_EQ(zqi_block_copy_mipsol(model_, 1, 0, k[1], slots.data()), 0);
  EXPECT_EQ(model_->mipsol->MIPstatus, ZQ_STATUS_INFEASIBLE);
  EXPECT_EQ(slots[1].filled, 0);
  // The objective stays at 30; the 10 still stored in block 1 is not added a second time.
  EXPECT_DOUBLE_EQ(model_->mipsol->mip_obj, 30);
  for (int b : {1, 2}) ZQdeleteModel(&k[b]);
}

TEST(BlockConsolidation, PrimalStatusIsTheWorstBlocks) {
  // A slot with a leading 1 and the given status stands for a block that has a solution. The
  // value-initialised slot, all zeros, stands for one without.
  auto slot = [](int st) { return blk_slot{1, st, 0, 0, 0, 0, 0, 0}; };
  const blk_slot none{};
  struct Case {
    std::vector<blk_slot> blocks;  // block 0 first (never read)
    // The cases fix an order that is not the numeric one: 4 wins over 5, and 5 over 2. A block
    // without a solution pulls an optimal one down to 0, yet status 3 still wins over it,
    // whichever of the two orders the blocks come in.
    int want;
  } cases[] = {
      {{none, slot(2), slot(2)}, 2},
      {{none, slot(2), slot(5)}, 5},
      {{none, slot(3), slot(2)}, 3},   // infeasible first, optimal last
      {{none, slot(5), slot(4), slot(2)}, 4},
      {{none, slot(2), none}, 0},      // a block without a solution
      {{none, none, slot(3)}, 3},
  };
  // The count passed includes block 0, although its slot has no influence on the result.
  for (const Case &c : cases)
    EXPECT_EQ(blk_consolidated_status(c.blocks.data(), static_cast<int>(c.blocks.size())), c.want);
}

}  // namespace
