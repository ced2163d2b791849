// Branch and price: refusals before any change (quadratic data, block file
// arguments), a two-block MILP with one linking row under every search
// order and its maximising twin (host data and parameters untouched),
// random block-angular MILPs with linking rows and shared columns against
// the brute-force oracle (1 and 4 pricing threads), empty rows, the plain
// path for one block, and an LP whose optimum reaches the finite stand-in
// bounds; the run's iteration limits, the box step and the sub-model
// iteration limit, a block without point stopping the pricing threads, the
// iteration and block log lines with the workload summary, and the
// sub-model callback on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "decomp/bnp.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

using tarvo_test::DenseMip;

// Every run in this fixture starts from a model built anew, so parameters, callbacks and log
// functions must be set after load_named or fresh_model. Whatever was set earlier belonged to the
// deleted model.
class BnpTest : public tarvo_test::EnvModelTest {
 protected:
  void fresh_model() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
  }
  // Takes one name per row, in row order. A failed ASSERT in this void helper leaves only the
  // helper, and the calling test carries on.
  void name_rows(const std::vector<std::string> &names) {
    std::vector<char *> p;
    for (auto &s : names) p.push_back(const_cast<char *>(s.c_str()));
    ASSERT_EQ(ZQloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, p.data(),
                             nullptr, nullptr),
              0);
  }
  // Loads d with row i named BNP_<blocks[i]>_r<i>, blocks found by name.
  void load_named(const DenseMip &d, const std::vector<int> &blocks) {
    fresh_model();
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
    std::vector<std::string> names;
    // Row 3 of block 2 is named BNP_2_r3. Block 0 marks a linking row, which belongs to no block.
    for (int i = 0; i < d.m; ++i) names.push_back("BNP_" + std::to_string(blocks[i]) + "_r" + std::to_string(i));
    name_rows(names);
    // Finder 4 reads the blocks from the row names. A test that wants another finder has to
    // override it after this call.
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_FIND_BLK, 4), 0);
  }
  // The -1 defaults for rc and status match no expected value, so a field that was never written
  // shows up as a failure.
  struct Result {
    int rc = -1, status = -1;
    double obj = 0, bound = 0;
    std::vector<double> x;
  };
  // The results are read whatever rc is, because the limit tests need the bound of a run that
  // stopped early. The tests look at x only when the status is optimal or feasible.
  Result bnp(int nblocks = 2) {
    Result r;
    r.rc = ZQsolveMipBnp(model_, nblocks, nullptr, &r.status);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &r.obj);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &r.bound);
    int n = 0;
    ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &n);
    r.x.assign(static_cast<size_t>(n), 0.0);
    ZQgetMIPPrimalSolution(model_, r.x.data());
    return r;
  }
};

// Two knapsack-like blocks of three columns each, tied by one linking row:
// max/min of a linear objective over integers in [0, 3].
DenseMip two_block_mip(int objsense) {
  // The minimum is -25 at (2, 0, 3, 2, 0, 1): block 1 gives -12 using all 7 units of its first
  // row, block 2 gives -13 using all 8 of its own. The linking row then holds with 8 <= 9.
  DenseMip d = tarvo_test::make_dense_mip(
      6, 0.0, 3.0,
      {{{2, 3, 1, 0, 0, 0}, 'L', 7},
       {{1, 0, 2, 0, 0, 0}, 'G', 2},
       {{0, 0, 0, 3, 1, 2}, 'L', 8},
       {{0, 0, 0, 1, 1, 0}, 'G', 1},
       {{1, 1, 1, 1, 1, 1}, 'L', 9}},
      {-3, -4, -2, -5, -1, -3}, 1);
  // Negating the costs together with the sense keeps the same best points, and the optimum becomes
  // 25 instead of -25. A sign lost anywhere in the run therefore shows in the objective.
  if (objsense < 0) {
    for (double &c : d.cost) c = -c;
    d.objsense = -1;
  }
  return d;
}
// One entry per row of two_block_mip, in the same order. The final 0 is the linking row.
const std::vector<int> kTwoBlockRows = {1, 1, 2, 2, 0};

TEST_F(BnpTest, QuadraticModelIsRefusedUnchanged) {
  ASSERT_EQ(tarvo_test::load_dense_mip(model_, two_block_mip(1)), 0);
  // A single quadratic term is enough to make the run refuse the model.
  const int qr[] = {0}, q1[] = {0}, q2[] = {0};
  const double qv[] = {1.0};
  ASSERT_EQ(ZQloadQCData(model_, 1, qr, q1, q2, qv), 0);
  double before[6], after[6];
  ZQgetLPData(model_, nullptr, nullptr, before, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  int status = 0;
  // Costs are read before and after this call, so a refusal that came only after the objective had
  // been altered would fail the comparison below.
  EXPECT_EQ(ZQsolveMipBnp(model_, 2, nullptr, &status), ZQERR_NOT_SUPPORTED);
  ZQgetLPData(model_, nullptr, nullptr, after, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(before[j], after[j]);
  int nb = -1;
  EXPECT_NE(ZQgetBlockStructure(model_, &nb, nullptr, nullptr, nullptr), 0);  // none installed
}

// Finder 3 takes its blocks from a file, so a null name and a file that cannot be opened must give
// two different errors.
TEST_F(BnpTest, BlockFileArguments) {
  ASSERT_EQ(tarvo_test::load_dense_mip(model_, two_block_mip(1)), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_FIND_BLK, 3), 0);
  int status = 0;
  EXPECT_EQ(ZQsolveMipBnp(model_, 2, nullptr, &status), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQsolveMipBnp(model_, 2, "/nonexistent/blocks.tim", &status), ZQERR_CANNOT_OPEN_FILE);
  // Back to the finder that needs no file, so the zero block count is the only thing left to
  // refuse.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_FIND_BLK, 4), 0);
  EXPECT_EQ(ZQsolveMipBnp(model_, 0, nullptr, &status), ZQERR_ERROR_IN_INPUT);
}

TEST_F(BnpTest, TwoBlocksUnderEverySearchOrder) {
  for (int sense : {1, -1}) {
    const DenseMip d = two_block_mip(sense);
    // Dereferencing without a check is fine here because the model has a feasible point for both
    // senses.
    const double opt = *tarvo_test::oracle_optimum(d);
    for (int level = 1; level <= 4; ++level) {
      SCOPED_TRACE("sense " + std::to_string(sense) + " level " + std::to_string(level));
      load_named(d, kTwoBlockRows);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_LEVEL, level), 0);
      // Sets the host's general thread count, not the pricing one. The two are separate
      // parameters, and both are read back after the run.
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
      const Result r = bnp();
      ASSERT_EQ(r.rc, 0);
      EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      // The tolerance grows with the optimum: for 25 or -25 it is 2.6e-5.
      EXPECT_NEAR(r.obj, opt, 1e-6 * (1 + std::fabs(opt)));
      // A matching objective does not prove that the point itself was mapped back correctly, so x
      // is checked against the rows separately.
      EXPECT_TRUE(tarvo_test::oracle_feasible(d, r.x));
      // The host's data and parameters are as before.
      int objsense = 0, m = 0, threads = 0, bnp_threads = 0, find_block = -1, bnp_print = 0;
      std::vector<double> c(6);
      ZQgetLPData(model_, &objsense, nullptr, c.data(), nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr);
      ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &m);
      ZQgetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, &threads);
      ZQgetModelIntParameter(model_, ZQ_IPARAM_BNP_NUM_THREADS, &bnp_threads);
      ZQgetModelIntParameter(model_, ZQ_IPARAM_FIND_BLOCK, &find_block);
      ZQgetModelIntParameter(model_, ZQ_IPARAM_BNP_PRINT_LEVEL, &bnp_print);
      EXPECT_EQ(objsense, sense);
      EXPECT_EQ(c, d.cost);
      EXPECT_EQ(m, d.m);
      EXPECT_EQ(threads, 4);
      // This test sets neither the pricing threads, the block finder nor the print level, so 1, 0
      // and 2 are the values the model had before the run. A run that changes them for its own use
      // has to put them back.
      EXPECT_EQ(bnp_threads, 1);
      EXPECT_EQ(find_block, 0);
      EXPECT_EQ(bnp_print, 2);
    }
    // The plain MIP solver agrees.
    fresh_model();
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
    int st = 0;
    double mip = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &mip);
    EXPECT_NEAR(mip, opt, 1e-6 * (1 + std::fabs(opt)));
  }
}

// Random block-angular MILP: K blocks of 2-3 columns in [0, 2] with one or
// two rows each, one or two linking rows over all blocks, and a column of
// block 1 that also enters a row of block 2 (so it is shared).
DenseMip random_block_mip(std::mt19937 &gen, int K, std::vector<int> *rowblocks) {
  // The order of draws from gen fixes the cases, so adding or moving a draw changes every later
  // model. The standard leaves the distribution's algorithm open, so another library may also give
  // other cases for the same seed.
  std::uniform_int_distribution<int> coef(-3, 4), cost(-5, 3), width(2, 3), rows(1, 2);
  std::vector<int> first{0};
  // Holds the start column of each block with the total at the end: widths 2 and 3 give {0, 2, 5},
  // so block 2 owns columns 2 to 4 and n is 5.
  for (int b = 0; b < K; ++b) first.push_back(first.back() + width(gen));
  const int n = first.back();
  std::vector<tarvo_test::DenseRow> R;
  rowblocks->clear();
  for (int b = 0; b < K; ++b)
    for (int r = rows(gen); r > 0; --r) {
      std::vector<double> a(static_cast<size_t>(n), 0.0);
      double sum = 0;
      for (int j = first[b]; j < first[b + 1]; ++j) a[j] = coef(gen), sum += std::fabs(a[j]);
      // r counts down to 1, so each block has exactly one row with r == 1 and the shared column
      // enters exactly one row of block 2. Its coefficient comes after the sum and does not loosen
      // the right-hand side.
      if (b == 1 && r == 1) a[first[0]] = 1 + (gen() % 2);  // the shared column
      // Coefficients 4 and -2 give a sum of 6 and a right-hand side of floor(4.8) = 4. The value
      // is never negative, so x = 0 satisfies all block rows.
      R.push_back({a, 'L', std::floor(sum * 0.8)});
      rowblocks->push_back(b + 1);
    }
  for (int r = rows(gen); r > 0; --r) {
    std::vector<double> a(static_cast<size_t>(n));
    for (double &v : a) v = 1 + (gen() % 2);
    // The 'L' row is present in every model and the 'G' row only when two linking rows are drawn.
    // Since x = 0 meets all the 'L' rows, only the 'G' row, which asks for at least 2, can make a
    // model infeasible.
    R.push_back({a, r == 1 ? 'L' : 'G', r == 1 ? 1.5 * n : 2.0});
    // Linking rows come after all block rows, and rowblocks grows in step with R, so entry i
    // describes row i.
    rowblocks->push_back(0);
  }
  std::vector<double> c(static_cast<size_t>(n));
  for (double &v : c) v = cost(gen);
  return tarvo_test::make_dense_mip(n, 0.0, 2.0, R, c, (gen() % 2) ? 1 : -1);
}

TEST_F(BnpTest, RandomBlockAngularMipsAgreeWithTheOracle) {
  // Seed 88 with K = 2 + t % 3 is also used by the limit, poll and search-row tests. They draw the
  // same sequence of models, so a failing case number can be looked up across them.
  std::mt19937 gen(88);
  int solved = 0;
  for (int t = 0; t < 16; ++t) {
    const int K = 2 + t % 3;
    std::vector<int> blocks;
    const DenseMip d = random_block_mip(gen, K, &blocks);
    const auto opt = tarvo_test::oracle_optimum(d);
    for (int level : {1, 2, 3, 4}) {
      for (int threads : {1, 4}) {
        // Even cases run with 1 and 4 threads, odd ones with 1 only, which makes 96 runs instead
        // of 128.
        if (threads > 1 && t % 2) continue;  // every other case prices in parallel too
        SCOPED_TRACE("case " + std::to_string(t) + " level " + std::to_string(level) +
                     " threads " + std::to_string(threads));
        load_named(d, blocks);
        ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_LEVEL, level), 0);
        ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_NUM_THREADS, threads), 0);
        const Result r = bnp(K);
        ASSERT_EQ(r.rc, 0);
        // An empty optimum means the oracle found no feasible point. The run must then end with rc
        // 0 and an infeasible status, not with an error code.
        if (!opt) {
          EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
          continue;
        }
        ASSERT_EQ(r.status, ZQ_STATUS_OPTIMAL);
        EXPECT_NEAR(r.obj, *opt, 1e-6 * (1 + std::fabs(*opt)));
        EXPECT_TRUE(tarvo_test::oracle_feasible(d, r.x));
        // The bound never passes the optimum.
        EXPECT_LE(d.objsense * r.bound, d.objsense * *opt + 1e-6 * (1 + std::fabs(*opt)));
        ++solved;
      }
    }
  }
  // Keeps the test from passing when every generated model happens to be infeasible.
  EXPECT_GT(solved, 0);
}

// Covers three ways to end a run early: the branch limit, the host's callback and the column
// limit. Each has its own return code, and none may claim an optimum unless the root had already
// proved it.
TEST_F(BnpTest, BranchAndColumnLimitsStopWithAValidBound) {
  std::mt19937 gen(88);
  int stopped = 0;
  for (int t = 0; t < 16; ++t) {
    std::vector<int> blocks;
    const DenseMip d = random_block_mip(gen, 2 + t % 3, &blocks);
    const auto opt = tarvo_test::oracle_optimum(d);
    if (!opt) continue;
    SCOPED_TRACE(t);
    load_named(d, blocks);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_BRANCH_LIMIT, 0), 0);
    const Result r = bnp(2 + t % 3);
    // With no branching allowed, rc 0 is possible only if the root node settled the model.
    if (r.rc == 0) {
      EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);  // solved at the root
      continue;
    }
    ASSERT_EQ(r.rc, ZQERR_BRANCH_LIMIT);
    ++stopped;
    EXPECT_NE(r.status, ZQ_STATUS_OPTIMAL);
    // Multiplying by objsense covers both senses with one test: when minimising the bound must not
    // lie above the optimum, when maximising not below it.
    EXPECT_LE(d.objsense * r.bound, d.objsense * *opt + 1e-6 * (1 + std::fabs(*opt)));
    if (r.status == ZQ_STATUS_FEASIBLE) {
      EXPECT_TRUE(tarvo_test::oracle_feasible(d, r.x));
    }
  }
  // At least one model has to need branching, or the limit was never exercised.
  EXPECT_GT(stopped, 0);
  // The host's callback sees location 26 and can stop the run.
  load_named(two_block_mip(1), kTwoBlockRows);
  int calls = 0;
  // The lambda captures nothing so that it converts to a plain function pointer. The counter
  // travels through the data pointer and has to outlive the run.
  ZQsetCallback(
      model_,
      [](ZQmodel *, int location, void *data) {
        if (location == 26) ++*static_cast<int *>(data);
        // Returning 0 at all other locations makes sure the stop comes from location 26.
        return location == 26 ? 1 : 0;
      },
      &calls);
  Result stopped_by_host = bnp();
  EXPECT_EQ(stopped_by_host.rc, ZQERR_USER_INTERRUPT);
  EXPECT_GT(calls, 0);
  EXPECT_NE(stopped_by_host.status, ZQ_STATUS_OPTIMAL);
  // No column may be generated: the root stops at once.
  load_named(two_block_mip(1), kTwoBlockRows);
  // The reload also dropped the stopping callback, so the column limit is the only reason left to
  // stop.
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_BNP_COL_LMT, 0.0), 0);
  const Result r = bnp();
  EXPECT_EQ(r.rc, ZQERR_COLUMN_LIMIT);
  EXPECT_NE(r.status, ZQ_STATUS_OPTIMAL);
}

TEST_F(BnpTest, EmptyRowsStayOnTheHostAndCanProveInfeasibility) {
  DenseMip d = two_block_mip(1);
  // The dense matrix is stored row by row, so six zeros at its end form one more row over the six
  // columns.
  d.a.insert(d.a.end(), 6, 0.0);  // an empty row 0 <= 1
  d.sense.push_back('L');
  d.rhs.push_back(1.0);
  d.m += 1;
  std::vector<int> blocks = kTwoBlockRows;
  // The name assigns the empty row to block 1 although it has no entry in that block's columns.
  blocks.push_back(1);
  load_named(d, blocks);
  Result r = bnp();
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
  int m = 0;
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &m);
  // The host must still have all six rows, even if the run leaves the empty one out of its own
  // models.
  EXPECT_EQ(m, d.m);
  d.rhs.back() = -1.0;  // 0 <= -1 cannot hold
  load_named(d, blocks);
  r = bnp();
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
}

// The finders may split the rows differently and are asked for 2 or 4 blocks, yet the optimum must
// not depend on the split. Level 0 is the relaxation-only order and is held to a weaker promise.
TEST_F(BnpTest, OtherBlockFindersAndTheRelaxationOnlyOrder) {
  const DenseMip d = two_block_mip(1);
  const double opt = *tarvo_test::oracle_optimum(d);
  struct Case {
    int find_blk, level, blocks;
  };
  for (const Case &c : std::vector<Case>{{1, 1, 4}, {1, 3, 2}, {2, 1, 2}, {4, 0, 2}}) {
    SCOPED_TRACE("finder " + std::to_string(c.find_blk) + " level " + std::to_string(c.level));
    load_named(d, kTwoBlockRows);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_FIND_BLK, c.find_blk), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_LEVEL, c.level), 0);
    const Result r = bnp(c.blocks);
    ASSERT_EQ(r.rc, 0);
    // If the relaxation happens to prove an optimum at level 0, the case falls through to the
    // exact checks below.
    if (c.level == 0 && r.status != ZQ_STATUS_OPTIMAL) {
      // The relaxation alone claims no optimum; a point it gives is feasible.
      EXPECT_LE(r.bound, opt + 1e-6);
      if (r.status == ZQ_STATUS_FEASIBLE) {
        EXPECT_TRUE(tarvo_test::oracle_feasible(d, r.x));
      }
      continue;
    }
    EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, opt, 1e-6 * (1 + std::fabs(opt)));
  }
}

// The relaxation accepts x1 = x2 = 0.5, while integer points need at least 1 + 1 = 2. The conflict
// appears only when both blocks meet in the linking row, so no block can detect it alone.
TEST_F(BnpTest, IntegerInfeasibleAcrossBlocksUnderEverySearchOrder) {
  // x1 + x2 = 1 links two blocks that each need their column at 1 or more
  // (2 x >= 1 over integers); the relaxation alone would be feasible.
  const DenseMip d = tarvo_test::make_dense_mip(
      2, 0.0, 3.0, {{{2, 0}, 'G', 1}, {{0, 2}, 'G', 1}, {{1, 1}, 'E', 1}}, {1, 1}, 1);
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    load_named(d, {1, 2, 0});
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_LEVEL, level), 0);
    const Result r = bnp();
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
  }
}

// The names put every row into block 1 although the call asks for two blocks. The maximising twin
// is used so that a sign left flipped would report -25 instead of 25.
TEST_F(BnpTest, OneBlockTakesThePlainPathWithTheHostsSign) {
  const DenseMip d = two_block_mip(-1);
  load_named(d, {1, 1, 1, 1, 1});
  const Result r = bnp();
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, *tarvo_test::oracle_optimum(d), 1e-6);
  int objsense = 0;
  ZQgetLPData(model_, &objsense, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  EXPECT_EQ(objsense, -1);
}

// The rows x >= 0 and y >= 0 repeat the column bounds, and give each block a row of its own.
// Moving along x = y keeps the linking row at 0 <= 1 while the objective falls without end.
TEST_F(BnpTest, LpWhoseOptimumNeedsInfiniteBoundsIsNotReportedOptimal) {
  // min -x - y over two blocks x >= 0, y >= 0 with only x - y <= 1 linking:
  // unbounded, so the stand-in bounds would make up an optimum.
  const double cost[] = {-1, -1}, rhs[] = {0, 0, 1}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
  // Column-wise storage: x has entries in rows 0 and 2, y in rows 1 and 2.
  const int beg[] = {0, 2, 4}, rows[] = {0, 2, 1, 2};
  const double vals[] = {1, 1, 1, -1};
  ASSERT_EQ(ZQloadLPData(model_, 3, 2, 1, 0.0, cost, rhs, "GGL", 4, beg, nullptr, vals, rows, lb,
                         ub),
            0);
  name_rows({"BNP_1_a", "BNP_2_b", "BNP_0_l"});
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_FIND_BLK, 4), 0);
  const Result r = bnp();
  EXPECT_EQ(r.rc, ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_NE(r.status, ZQ_STATUS_OPTIMAL);
}

}  // namespace

namespace {

// The tests in this suite call single routines of the algorithm directly instead of a whole run,
// so each one prepares the input that routine reads.
class BnpAuxTest : public tarvo_test::EnvModelTest {};

TEST_F(BnpAuxTest, RhsMadeNonNegativeFlipsRowsAndCoefficients) {
  // x - 2y <= -3 becomes -x + 2y >= 3; the other row stays.
  const double cost[] = {1, 1}, rhs[] = {-3, 4}, lb[] = {0, 0}, ub[] = {10, 10};
  // Both columns have an entry in rows 0 and 1, so positions 0 and 1 belong to x, and 2 and 3 to
  // y. The check at the end relies on this to tell the columns apart.
  const int beg[] = {0, 2, 4}, rows[] = {0, 1, 0, 1};
  const double vals[] = {1, 1, -2, 1};
  ASSERT_EQ(ZQloadLPData(model_, 2, 2, 1, 0.0, cost, rhs, "LL", 4, beg, nullptr, vals, rows, lb, ub), 0);
  ASSERT_EQ(ZQbnpRhsPos(model_), 0);
  char types[3] = {};
  double b[2], a[4];
  int at[3], r[4];
  ZQgetLPData(model_, nullptr, nullptr, nullptr, b, types, at, nullptr, a, r, nullptr, nullptr);
  EXPECT_EQ(std::string(types, 2), "GL");
  EXPECT_EQ(b[0], 3.0);
  EXPECT_EQ(b[1], 4.0);
  for (int p = 0; p < 4; ++p) {
    // In row 0 the coefficients 1 and -2 must come back as -1 and 2. Row 1 already had a positive
    // right-hand side and keeps its ones.
    const double want = r[p] == 0 ? (p < 2 ? -1.0 : 2.0) : 1.0;
    EXPECT_EQ(a[p], want) << p;
  }
}

TEST_F(BnpAuxTest, ClassifierAndObjective) {
  const DenseMip d = two_block_mip(1);
  ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
  ASSERT_EQ(ZQloadVarType(model_, "BBBBBB"), 0);
  BnpMaster rec;
  struct Case {
    std::vector<double> x;
    int result;
  };
  // The result is 2 for an integral point that meets all rows, 0 for a point with a fractional
  // entry, and 1 for an integral point that breaks a row: the third gives 6 + 9 + 3 = 18 in the
  // first row against a limit of 7.
  for (const Case &c : std::vector<Case>{{{0, 1, 1, 1, 0, 1}, 2},
                                         {{0, 0.5, 1, 1, 0, 1}, 0},
                                         {{3, 3, 3, 0, 0, 0}, 1}}) {
    rec.cur_x = c.x;
    int result = -1;
    ASSERT_EQ(ZQbnpCheckFeas2(model_, &rec, &result), 0);
    EXPECT_EQ(result, c.result);
    // The objective is stored for rejected points as well: the three values are -14, -12 and -27.
    EXPECT_DOUBLE_EQ(rec.cur_obj, tarvo_test::oracle_objective(d, c.x));
    EXPECT_DOUBLE_EQ(ZQbnpGetObj(model_, c.x.data()), rec.cur_obj);
  }
}

TEST_F(BnpAuxTest, UnboundedSubModelIsBoundedByACardinalityRow) {
  // min -x - y, x - y <= 1: unbounded until x + y <= B.
  const double cost[] = {-1, -1}, rhs[] = {1}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
  const int beg[] = {0, 1, 2}, rows[] = {0, 0};
  const double vals[] = {1, -1};
  int rc = 0;
  ZQmodel *sub = ZQcreateModel(env_, &rc);
  // Host and sub-model get the same LP, but only the sub-model is to receive the extra row and be
  // solved.
  ASSERT_EQ(ZQloadLPData(sub, 1, 2, 1, 0.0, cost, rhs, "L", 2, beg, nullptr, vals, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, 1, 0.0, cost, rhs, "L", 2, beg, nullptr, vals, rows, lb, ub), 0);
  int status = 0;
  ASSERT_EQ(ZQbnpTruncSubModel(model_, sub, 0, &status), 0);
  EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL);
  double obj = 0, big = 0;
  ZQgetInfo(sub, ZQ_DINFO_POBJ, &obj);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_BNP_INFBND, &big);
  // With x + y <= B the minimum of -x - y is exactly -B, where B is the host's parameter read just
  // above. The tolerance is relative to B.
  EXPECT_NEAR(obj, -big, 1e-6 * big);
  ZQdeleteModel(&sub);
}

TEST_F(BnpAuxTest, BlockFormulationsSolve) {
  const DenseMip d = two_block_mip(1);
  ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
  // These calls check only that the formulations build and solve. The partition they find is not
  // compared with the known one.
  EXPECT_EQ(ZQbnpFindTwoBlocksMIP(model_), 0);
  EXPECT_EQ(ZQbnpFindBlockStructureMIP(model_, 2, -1, 0, 0.5), 0);
  EXPECT_EQ(ZQbnpFindBlockStructureMIP(model_, 0, -1, -1, 0.5), ZQERR_ERROR_IN_INPUT);
}

// ---- pricing step, sub-model callback, limits, box step and log lines ----

TEST_F(BnpTest, RunIterationLimitsStopTheRun) {
  // Every run makes simplex iterations and no barrier ones.
  struct Case {
    int id;
    double limit;
    int rc;
  } cases[] = {
      {ZQ_DPARAM_BNP_ITRLIM, 0.0, ZQERR_ITER_LIMIT},
      {ZQ_DPARAM_BNP_ITRLIM_SIM, 0.0, ZQERR_ITER_LIMIT},
      {ZQ_DPARAM_BNP_ITRLIM_IPM, 0.0, 0},
      {ZQ_DPARAM_BNP_ITRLIM, 1e9, 0},
  };
  // A limit has to be exceeded, not just reached: the barrier limit of 0 never stops the run
  // because its count stays at 0, while the first simplex iteration already passes the other two.
  const DenseMip d = two_block_mip(1);
  const double opt = *tarvo_test::oracle_optimum(d);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.limit));
    load_named(d, kTwoBlockRows);
    ASSERT_EQ(ZQsetModelDouParameter(model_, c.id, c.limit), 0);
    const Result r = bnp();
    EXPECT_EQ(r.rc, c.rc);
    int sim = 0, lps = 0;
    ZQgetInfo(model_, ZQ_IINFO_MIP_SIM_ITER, &sim);
    ZQgetInfo(model_, ZQ_IINFO_MIP_LPCOUNT, &lps);
    // The totals must reach the host even when the run stops on a limit.
    EXPECT_GT(sim, 0) << "the run's iterations are the host's totals";
    EXPECT_GT(lps, 0);
    if (c.rc == 0) {
      EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(r.obj, opt, 1e-6 * (1 + std::fabs(opt)));
    } else {
      EXPECT_NE(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_LE(r.bound, opt + 1e-6 * (1 + std::fabs(opt)));
    }
  }
}

TEST_F(BnpTest, BoxStepAndSubModelIterationLimitKeepTheOptimum) {
  std::mt19937 gen(881);
  // The first two settings vary the box size alone, the third allows a sub-model only one
  // iteration, and the fourth combines both.
  struct Setting {
    double box, sub_itrlmt;
  } settings[] = {{0.5, -1}, {5.0, -1}, {0.0, 1}, {0.5, 3}};
  int solved = 0;
  for (int t = 0; t < 6; ++t) {
    const int K = 2 + t % 3;
    std::vector<int> blocks;
    const DenseMip d = random_block_mip(gen, K, &blocks);
    const auto opt = tarvo_test::oracle_optimum(d);
    for (const Setting &st : settings) {
      SCOPED_TRACE("case " + std::to_string(t) + " box " + std::to_string(st.box) + " limit " +
                   std::to_string(st.sub_itrlmt));
      load_named(d, blocks);
      ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_BNP_BOX_SIZE, st.box), 0);
      ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_BNP_SUB_ITRLMT, st.sub_itrlmt), 0);
      const Result r = bnp(K);
      ASSERT_EQ(r.rc, 0);
      if (!opt) {
        EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      EXPECT_LE(d.objsense * r.bound, d.objsense * *opt + 1e-6 * (1 + std::fabs(*opt)));
      // A run may also end with a point but without proof of optimality. Then only the bound and
      // the feasibility of the point can be checked.
      if (r.status == ZQ_STATUS_FEASIBLE) {
        EXPECT_TRUE(tarvo_test::oracle_feasible(d, r.x));
        continue;
      }
      ASSERT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(r.obj, *opt, 1e-6 * (1 + std::fabs(*opt)));
      ++solved;
    }
  }
  EXPECT_GT(solved, 0);
}

TEST_F(BnpTest, BlockWithoutPointStopsTheOtherPricingThreads) {
  // Block 2 (2y = 1, y integer) has no point although its relaxation has;
  // four blocks priced by four threads.
  const DenseMip d = tarvo_test::make_dense_mip(
      4, 0.0, 3.0,
      {{{1, 0, 0, 0}, 'G', 1},
       {{0, 2, 0, 0}, 'E', 1},
       {{0, 0, 1, 0}, 'G', 1},
       {{0, 0, 0, 1}, 'G', 1},
       {{1, 1, 1, 1}, 'L', 10}},
      {1, 1, 1, 1}, 1);
  // One block per thread, so the three solvable blocks may still be in work when block 2 fails.
  // The stop that ends them is internal: the caller must see rc 0 and an infeasible status, not an
  // interrupt.
  load_named(d, {1, 2, 3, 4, 0});
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_NUM_THREADS, 4), 0);
  const Result r = bnp(4);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
}

TEST_F(BnpTest, SolvesThatCallBackAtEveryPollKeepTheOptimum) {
  // Every solve of the run calls its callback at each poll: a stop raised in
  // one pricing step (a block without point at a child) must not reach the
  // solves of later nodes.
  ASSERT_EQ(ZQsetEnvDouParameter(env_, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
  std::mt19937 gen(88);
  int solved = 0;
  for (int t = 0; t < 12; ++t) {
    const int K = 2 + t % 3;
    std::vector<int> blocks;
    const DenseMip d = random_block_mip(gen, K, &blocks);
    const auto opt = tarvo_test::oracle_optimum(d);
    SCOPED_TRACE(t);
    load_named(d, blocks);
    // Alternates one and two pricing threads, so the stop is tested both with and without a second
    // thread at work.
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_NUM_THREADS, 1 + t % 2), 0);
    const Result r = bnp(K);
    ASSERT_EQ(r.rc, 0);
    if (!opt) continue;
    ASSERT_EQ(r.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, *opt, 1e-6 * (1 + std::fabs(*opt)));
    ++solved;
  }
  EXPECT_GT(solved, 0);
}

TEST_F(BnpTest, IterationLinesBlockLinesAndTheWorkloadSummary) {
  std::string log;
  // Pieces are joined without separators, so the searches below can include the line break that
  // comes before a text.
  auto collect = [](ZQmodel *, const char *line, void *data) {
    static_cast<std::string *>(data)->append(line);
    return 0;
  };
  for (int print : {2, 3, 4}) {
    SCOPED_TRACE(print);
    log.clear();
    load_named(two_block_mip(1), kTwoBlockRows);
    // Has to follow load_named, because the log function is attached to the model that call
    // creates.
    ZQsetModelLogfunc(model_, collect, &log);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_PRINT_LEVEL, print), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_NUM_THREADS, 2), 0);
    ASSERT_EQ(bnp().rc, 0);
    // Each print level adds to the one below: 3 brings the iteration header, 4 also the line for
    // each block. The workload summary appears at all three.
    const bool lines = log.find("#LR Itr    #Simplex    #Col    MasterLP Obj") != std::string::npos;
    EXPECT_EQ(lines, print >= 3);
    EXPECT_EQ(log.find("\n          SubModel 1 Obj = ") != std::string::npos, print >= 4);
    EXPECT_NE(log.find("\nSubmodel workload: "), std::string::npos);
    EXPECT_NE(log.find("0:|"), std::string::npos);
    int threads = 0;
    ZQgetInfo(model_, 11367, &threads);
    EXPECT_EQ(threads, 2);
  }
}

TEST_F(BnpTest, SearchRowsAtAPositivePrintLevel) {
  std::string log;
  auto collect = [](ZQmodel *, const char *line, void *data) {
    static_cast<std::string *>(data)->append(line);
    return 0;
  };
  const std::string header =
      "\n  #ITER      #NODEs    #COL      BEST BOUND         BEST IP    GAP(%)    TIME";
  std::mt19937 gen(88);
  int branched = 0;
  // Ends after two models that really branch, since later ones would add only running time.
  for (int t = 0; t < 16 && branched < 2; ++t) {
    std::vector<int> blocks;
    const DenseMip d = random_block_mip(gen, 2 + t % 3, &blocks);
    if (!tarvo_test::oracle_optimum(d)) continue;
    for (int print : {0, 1}) {
      log.clear();
      load_named(d, blocks);
      ZQsetModelLogfunc(model_, collect, &log);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_PRINT_LEVEL, print), 0);
      ASSERT_EQ(bnp(2 + t % 3).rc, 0);
      int branches = 0;
      ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
      // Level 0 runs first, so a model solved at the root is dropped before a second solve is
      // spent on it.
      if (branches <= 1) break;  // solved at the root: no search rows
      SCOPED_TRACE("case " + std::to_string(t) + " print " + std::to_string(print));
      EXPECT_EQ(log.find(header) != std::string::npos, print > 0);
      // Adds 0 or 1, so a model counts only once its run at level 1 has been checked.
      branched += print;
    }
  }
  EXPECT_GT(branched, 0);
}

TEST(BnpHelpers, GapTextAndBoxCosts) {
  // The flag alone yields the dash, whatever the numbers are. Otherwise the difference is taken
  // relative to the second value: 1 / 10 gives 10.00, while 30 / 10 is 300 percent and is cut to
  // >100.
  EXPECT_EQ(bnp_gap_text(true, 9, 10), "-");
  EXPECT_EQ(bnp_gap_text(false, 9, 10), "10.00");
  EXPECT_EQ(bnp_gap_text(false, -20, 10), ">100");
  struct Case {
    char type;
    double u, delta, first, second;
  } cases[] = {
      {'L', 0.0, 0.5, 0.0, 0.5},  {'L', -3.0, 1.0, -2.0, 4.0}, {'L', -0.2, 0.5, 0.0, 0.7},
      {'G', 1.0, 0.5, 1.5, -0.5}, {'G', 0.2, 0.5, 0.7, 0.0},   {'E', -2.0, 1.0, -1.0, 3.0},
  };
  // The two costs are u + delta and delta - u. For 'L' the first is capped at 0 (-0.2 + 0.5
  // becomes 0), for 'G' the second is (0.5 - 0.2 becomes 0), and 'E' has no cap: -2 and 1 give -1
  // and 3.
  for (const Case &c : cases) {
    double f = 0, g = 0;
    bnp_box_costs(c.type, c.u, c.delta, &f, &g);
    EXPECT_DOUBLE_EQ(f, c.first) << c.type << " " << c.u;
    EXPECT_DOUBLE_EQ(g, c.second) << c.type << " " << c.u;
  }
}

class BnpCallbackTest : public tarvo_test::EnvModelTest {};

// Drives the callback by hand without any solve, so each reason to stop can be switched on
// separately and its return value seen.
TEST_F(BnpCallbackTest, StopLimitsAndTheStickyInterrupt) {
  ASSERT_EQ(tarvo_test::load_dense_mip(model_, two_block_mip(1)), 0);
  BnpMaster bm;
  bm.model = model_;
  bm.K = 2;
  bm.start_stamp = lt_get_realtime();
  ASSERT_EQ(bnp_prepare_totals(&bm), 0);
  // The host is not one of the models the run solves, so it has no role in the master or pricing
  // work.
  ZQmodel *other = model_;  // role -1: limit tests and the poll only
  EXPECT_EQ(bnp_role(bm, other), -1);
  EXPECT_EQ(SubCallback(other, 0, &bm), 0);
  bm.stop = 1;
  EXPECT_EQ(SubCallback(other, 0, &bm), 1);
  bm.stop = 0;
  // A limit of 0 is passed by the first counted iteration, not before.
  bm.itrlim = 0.0;
  EXPECT_EQ(SubCallback(other, 0, &bm), 0);
  // Written straight into the host's totals to stand for one finished simplex iteration.
  model_->mipsol->sim_iter = 1;
  EXPECT_EQ(SubCallback(other, 0, &bm), 1);
  // The flag records why the run stopped, which the return value 1 alone does not tell, as the
  // plain stop flag gives the same.
  EXPECT_EQ(bm.iter_hit.load(), 1);
  // The host's callback asks to stop once; the run stays stopped without asking again.
  bm.iter_hit = 0;
  // A negative limit switches the test off. The iteration count is still 1, so with the old limit
  // the next call would stop for the wrong reason.
  bm.itrlim = -1.0;
  int calls = 0;
  ZQsetCallback(
      model_,
      [](ZQmodel *, int, void *data) {
        ++*static_cast<int *>(data);
        return 1;
      },
      &calls);
  // A stop asked for by the host gives a negative value, which sets it apart from the 1 returned
  // for the stop flag and the limits.
  EXPECT_LT(SubCallback(other, 0, &bm), 0);
  EXPECT_LT(bnp_timelapsed(&bm), 0);
  // Two checks were made but the host was asked once, so the second answer came from the
  // remembered interrupt.
  EXPECT_EQ(calls, 1);
  // The interrupt must not be recorded as a time limit, even though the elapsed-time call is the
  // one that reports it.
  EXPECT_EQ(bm.time_hit.load(), 0);
}

}  // namespace
