// The block decomposition of a MIP through the MIP entry: a four-block
// block-diagonal model is solved block by block (serially and on two
// threads) to the sum of the block optima with its log lines; a connected
// model and a quadratic model are left to the ordinary solve with their
// warnings; a model solved earlier and then given new costs never comes
// back with the stale solution; the host's log function is never entered
// by two block threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

int keep_text(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

// Four blocks of three integers in [0, 2], two rows each.
DenseMip four_blocks(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  DenseMip d = make_dense_mip(12, 0, 2, {});
  for (int j = 0; j < 12; ++j) d.cost[static_cast<size_t>(j)] = pick(-5, 5);
  for (int p = 0; p < 4; ++p)
    for (int r = 0; r < 2; ++r) {
      std::vector<double> row(12, 0.0);
      for (int j = 3 * p; j < 3 * p + 3; ++j) row[static_cast<size_t>(j)] = pick(1, 4);
      d.a.insert(d.a.end(), row.begin(), row.end());
      d.sense.push_back(r ? 'G' : 'L'), d.rhs.push_back(r ? 1 : 6), ++d.m;
    }
  d.objsense = -1;
  return d;
}

class MipDecompTest : public EnvModelTest {
 protected:
  void fresh() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    log_.clear();
    ZQsetModelLogfunc(model_, keep_text, &log_);
  }
  int solve(int type, int threads) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, type);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, threads);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
    int st = 0;
    const int rc = ZQsolveMIP(model_, &st);
    return rc ? -rc : st;
  }
  size_t count(const std::string &s) const {
    size_t n = 0;
    for (size_t p = log_.find(s); p != std::string::npos; p = log_.find(s, p + 1)) ++n;
    return n;
  }
  std::string log_;
};

TEST_F(MipDecompTest, FourBlocksSolvedBlockByBlock) {
  std::mt19937 rng(3108);
  const DenseMip d = four_blocks(rng);
  const std::optional<double> best = oracle_optimum(d);
  ASSERT_TRUE(best.has_value());
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    fresh();
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ASSERT_EQ(solve(2, threads), ZQ_STATUS_OPTIMAL) << log_;
    double obj = 0, info = 0, calc = 0;
    std::vector<double> x(12);
    ASSERT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), 0);
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &info), 0);
    ASSERT_EQ(ZQcalcObjFunc(model_, x.data(), &calc), 0);
    EXPECT_NEAR(obj, *best, 1e-9);
    EXPECT_NEAR(info, *best, 1e-9);
    EXPECT_NEAR(calc, *best, 1e-9);
    EXPECT_TRUE(oracle_feasible(d, x, 1e-7));
    EXPECT_EQ(count("LP has been decomposed into 4 independent blocks.."), 1u);
    EXPECT_EQ(count("Consolidating the solution to the original MILP model.."), 1u);
    int nb = 0, type = 0;
    ASSERT_EQ(ZQgetBlockStructure(model_, &nb, nullptr, nullptr, &type), 0);
    EXPECT_EQ(nb, 5);
    EXPECT_EQ(type, 2);
    if (threads == 1) {
      size_t last = 0;
      for (int b = 1; b <= 4; ++b) {
        const size_t at = log_.find("Solving subproblem " + std::to_string(b));
        ASSERT_NE(at, std::string::npos) << b;
        EXPECT_GT(at, last);
        last = at;
      }
      EXPECT_EQ(count("workload"), 0u);
    } else {
      EXPECT_EQ(count("Thread workload:"), 1u);
      for (int b = 1; b <= 4; ++b) {
        const std::string line = "Completed solving block " + std::to_string(b) + ",";
        EXPECT_EQ(count(line), 1u) << b;
        // the thread's tag leads the line (its opening newline becomes a space)
        const std::string who = b <= 2 ? "Thread00: " : "Thread01: ";
        EXPECT_EQ(count(who + " " + line), 1u) << log_;
      }
    }
  }
}

// An infeasible block makes the model infeasible, whichever block comes
// after it.

// The two block threads log through the one model: the host's log function
// (here a plain append, as most hosts write it) must see one line at a time.
struct overlap_probe {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> lines{0};
};

int probe_text(ZQmodel *, const char *, void *data) {
  auto *p = static_cast<overlap_probe *>(data);
  if (p->inside.fetch_add(1) != 0) ++p->overlaps;
  ++p->lines;
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  --p->inside;
  return 0;
}

TEST_F(MipDecompTest, BlockThreadsEnterTheHostsLogFunctionOneAtATime) {
  std::mt19937 rng(3108);
  const DenseMip d = four_blocks(rng);
  fresh();
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  overlap_probe probe;
  ZQsetModelLogfunc(model_, probe_text, &probe);
  ASSERT_EQ(solve(2, 2), ZQ_STATUS_OPTIMAL);
  EXPECT_GT(probe.lines.load(), 8);
  EXPECT_EQ(probe.overlaps.load(), 0);
}

TEST_F(MipDecompTest, AnInfeasibleBlockIsNotCoveredByTheNextOne) {
  std::mt19937 rng(3109);
  DenseMip d = four_blocks(rng);
  d.rhs[2] = 100;  // block 2's first row: 'L' 100 is harmless ...
  d.sense[3] = 'G', d.rhs[3] = 100;  // ... its second asks too much
  fresh();
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  EXPECT_EQ(solve(2, 1), ZQ_STATUS_INFEASIBLE);
}

TEST_F(MipDecompTest, ModelsLeftToTheOrdinarySolve) {
  // connected: one block
  DenseMip c = make_dense_mip(3, 0, 2, {{{1, 2, 1}, 'L', 3}}, {1, 2, 3}, -1);
  fresh();
  ASSERT_EQ(load_dense_mip(model_, c), 0);
  ASSERT_EQ(solve(2, 1), ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(count("WARNING: model is not totally decomposable"), 1u);
  EXPECT_EQ(count("WARNING: reverting back to the original model..."), 1u);
  double obj = 0;
  ASSERT_EQ(ZQgetMIPSolution(model_, &obj, nullptr), 0);
  EXPECT_NEAR(obj, *oracle_optimum(c), 1e-9);
  // a quadratic objective term: not decomposed
  std::mt19937 rng(5);
  fresh();
  ASSERT_EQ(load_dense_mip(model_, four_blocks(rng)), 0);
  const int r = -1, j = 0;
  const double q = -1;
  ASSERT_EQ(ZQloadQCData(model_, 1, &r, &j, &j, &q), 0);
  solve(2, 1);
  EXPECT_EQ(count("WARNING: total decomposition is not supported for conic or quadratic models"),
            1u);
}

TEST_F(MipDecompTest, NewCostsAreNeverAnsweredWithTheOldSolution) {
  std::mt19937 rng(77);
  DenseMip d = four_blocks(rng);
  fresh();
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  ASSERT_EQ(solve(0, 1), ZQ_STATUS_OPTIMAL);
  for (double &v : d.cost) v = -v;
  std::vector<int> cols(12);
  for (int j = 0; j < 12; ++j) cols[static_cast<size_t>(j)] = j;
  ASSERT_EQ(ZQmodifyObjective(model_, 12, cols.data(), d.cost.data()), 0);
  // the dual decomposition builds its joint model by name
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) names.push_back(std::string(1, 'r') + char('0' + i));
  for (int j = 0; j < 12; ++j) names.push_back(std::string(1, 'c') + char('a' + j));
  std::vector<char *> np;
  for (std::string &s : names) np.push_back(s.data());
  ASSERT_EQ(ZQloadNameData(model_, "t", "o", "r", "g", "b", np.data(), np.data() + 8, nullptr), 0);
  for (int type : {3, 2}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(solve(type, 1), ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZQgetMIPSolution(model_, &obj, nullptr), 0);
    EXPECT_NEAR(obj, *oracle_optimum(d), 1e-9);
  }
}

}  // namespace
}  // namespace tarvo_test
