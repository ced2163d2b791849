// K-best MIP solutions: the no-good row of ZQgetNextBestMIPSol, the k-best
// search checked against enumeration, its files, its stops and the state it
// leaves behind, and the zero-half combination of no-good rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/entry/kbest.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::DenseMip;

// Runs a test body inside a fresh scratch directory.
class ScratchDir {
 public:
  ScratchDir() {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("tarvo_kbest_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out.d");
    fs::current_path(dir_);
  }
  ~ScratchDir() {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

 private:
  fs::path old_, dir_;
};

class KBest : public tarvo_test::EnvModelTest {
 protected:
  void load(const DenseMip &d) {
    d_ = d;
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  }
  void solve() {
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  }
  // Four binaries, at most two at 1, min -x0 - 8 x1 - 2 x2 - 4 x3: the
  // optimum sets binaries 1 and 3, and the next solutions have distinct
  // objectives (-10, -9, -8, ...).
  DenseMip four_binaries() {
    return tarvo_test::make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 2}}, {-1, -8, -2, -4});
  }
  int rows() {
    int m = 0;
    ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &m);
    return m;
  }
  double mip_obj() {
    double z = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z);
    return z;
  }
  DenseMip d_;
};

// The three next-best objective values of d after its optimum, by
// enumeration (distinct binary points, all columns binary here).
std::vector<double> next_values(const DenseMip &d, int k) {
  std::vector<double> v;
  for (const auto &x : tarvo_test::oracle_points(d)) v.push_back(tarvo_test::oracle_objective(d, x));
  std::sort(v.begin(), v.end());
  return std::vector<double>(v.begin() + 1, v.begin() + 1 + std::min<size_t>(k, v.size() - 1));
}

TEST_F(KBest, NextBestAddsTheNoGoodRowOfTheIncumbent) {
  load(four_binaries());
  solve();
  std::vector<double> x(4);
  ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
  ASSERT_EQ(x, (std::vector<double>{0, 1, 0, 1}));
  const int m0 = rows();
  int status = 0;
  ASSERT_EQ(ZQgetNextBestMIPSol(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  ASSERT_EQ(rows(), m0 + 1);
  char type = 0;
  double rhs = 0;
  int nnz = 0, cols[4];
  double vals[4];
  ASSERT_EQ(ZQgetLPConstraintDatai(model_, m0, &type, &rhs, &nnz, cols, vals), 0);
  EXPECT_EQ(type, 'G');
  EXPECT_EQ(rhs, -1);
  ASSERT_EQ(nnz, 4);
  EXPECT_EQ(std::vector<double>(vals, vals + 4), (std::vector<double>{1, -1, 1, -1}));
  // The re-solve found the second best; a second call excludes both.
  EXPECT_DOUBLE_EQ(mip_obj(), next_values(d_, 1)[0]);
  ASSERT_EQ(ZQgetNextBestMIPSol(model_, &status), 0);
  EXPECT_EQ(rows(), m0 + 2);
  EXPECT_DOUBLE_EQ(mip_obj(), next_values(d_, 2)[1]);
}

// Without work memory the step answers 2001 and leaves rows, incumbent and
// objective threshold as they were.
TEST_F(KBest, NextBestWithoutWorkMemoryAnswersOutOfMemory) {
  load(four_binaries());
  solve();
  const int m0 = rows();
  const double z0 = mip_obj();
  double thr0 = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_OBJ_THRESHOLD, &thr0);
  static int calls;
  calls = 0;
  struct Swap {
    decltype(g_kbest_calloc) saved = g_kbest_calloc;
    ~Swap() { g_kbest_calloc = saved; }
  } swap;
  // The second work array fails, so the first must be given back too (ASan).
  g_kbest_calloc = [](size_t n, size_t size) -> void * {
    return ++calls == 2 ? nullptr : std::calloc(n, size);
  };
  int status = 0;
  EXPECT_EQ(ZQgetNextBestMIPSol(model_, &status), ZQERR_OUT_OF_MEMORY);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(rows(), m0);
  EXPECT_EQ(mip_obj(), z0);
  double thr = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_OBJ_THRESHOLD, &thr);
  EXPECT_EQ(thr, thr0);
}

TEST_F(KBest, SearchFindsTheNextSolutionsInOrderAndWritesTheirFiles) {
  ScratchDir scratch;
  load(four_binaries());
  solve();
  const int m0 = rows();
  const double z0 = mip_obj();
  std::vector<double> seen;
  auto cb = [](ZQmodel *, void *data, double z, double *) {
    static_cast<std::vector<double> *>(data)->push_back(z);
    return 0;
  };
  ASSERT_EQ(ZQgetKBestMIPSols(model_, "plan.mps", cb, &seen, 3), 0);
  EXPECT_EQ(seen, next_values(d_, 3));
  for (const char *f : {"plan_1.sol", "plan_2.sol", "plan_3.sol"}) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_FALSE(fs::exists("plan_4.sol"));
  // Rows, resident solution and threshold are as before.
  EXPECT_EQ(rows(), m0);
  EXPECT_DOUBLE_EQ(mip_obj(), z0);
  double thr = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_OBJ_THRESHOLD, &thr);
  EXPECT_LE(thr, -1e29);
  // Only the extension of the last path component goes.
  ASSERT_EQ(ZQgetKBestMIPSols(model_, "./out.d/plan.mps", nullptr, nullptr, 1), 0);
  EXPECT_TRUE(fs::exists("./out.d/plan_1.sol"));
}

TEST_F(KBest, StopsAndFailuresLeaveTheModelAsItWas) {
  ScratchDir scratch;
  load(four_binaries());
  EXPECT_EQ(ZQgetKBestMIPSols(model_, nullptr, nullptr, nullptr, 2), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetKBestMIPSols(nullptr, nullptr, nullptr, nullptr, 2), ZQERR_ILLEGAL_NULL_POINTER);
  solve();
  const int m0 = rows();
  const double z0 = mip_obj();
  auto stop = [](ZQmodel *, void *, double, double *) { return 1; };
  EXPECT_EQ(ZQgetKBestMIPSols(model_, nullptr, stop, nullptr, 3), ZQERR_USER_INTERRUPT);
  EXPECT_EQ(rows(), m0);
  EXPECT_DOUBLE_EQ(mip_obj(), z0);
  const std::string longroot(kKbestMaxRoot + 1, 'a');
  EXPECT_EQ(ZQgetKBestMIPSols(model_, longroot.c_str(), nullptr, nullptr, 1),
            ZQERR_PARAMETER_OUT_OF_RANGE);
}

TEST_F(KBest, RunsOutOfSolutionsOrOfBinaries) {
  ScratchDir scratch;
  // Two binaries, x0 + x1 >= 1 and x0 + x1 <= 1: two points only.
  load(tarvo_test::make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 1}, {{1, 1}, 'L', 1}}, {1, 2}));
  solve();
  const int m0 = rows();
  EXPECT_EQ(ZQgetKBestMIPSols(model_, "two.lp", nullptr, nullptr, 3), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_TRUE(fs::exists("two_1.sol"));
  EXPECT_FALSE(fs::exists("two_2.sol"));
  EXPECT_EQ(model_->rs_kbest_flags, KBEST_NO_SOLUTION);
  EXPECT_EQ(rows(), m0);
  // General integers only: nothing to exclude.
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  load(tarvo_test::make_dense_mip(2, 0, 3, {{{1, 1}, 'G', 2}}, {1, 1}));
  solve();
  const int m1 = rows();
  EXPECT_EQ(ZQgetKBestMIPSols(model_, nullptr, nullptr, nullptr, 1), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(model_->rs_kbest_flags, KBEST_NO_BINARY);
  EXPECT_EQ(rows(), m1);
  int status = -1;
  EXPECT_EQ(ZQgetNextBestMIPSol(model_, &status), 0);
  EXPECT_EQ(rows(), m1);
}

TEST_F(KBest, ZeroHalfRowOfTwoNoGoodRows) {
  // No-good rows of (1, 0) and (1, 1): -x0 + x1 >= 0 and -x0 - x1 >= -1;
  // their zero-half row is -x0 >= 0 (ceil(-1 / 2) = 0).
  load(tarvo_test::make_dense_mip(2, 0, 1, {}, {1, 1}));
  const int beg[3] = {0, 2, 4}, cols[4] = {0, 1, 0, 1};
  const double vals[4] = {-1, 1, -1, -1}, rhs[2] = {0, -1};
  ASSERT_EQ(ZQaddConstraints(model_, 2, "GG", nullptr, beg, vals, cols, rhs), 0);
  int added = 2;
  std::vector<int> iw(6);
  std::vector<double> dw(6);
  ASSERT_EQ(addZeroHalfCuts(model_, &added, iw.data(), dw.data(), 0), 0);
  ASSERT_EQ(added, 3);
  char type = 0;
  double b = 0;
  int nnz = 0, c[2];
  double v[2];
  ASSERT_EQ(ZQgetLPConstraintDatai(model_, 2, &type, &b, &nnz, c, v), 0);
  EXPECT_EQ(type, 'G');
  EXPECT_EQ(b, 0);
  ASSERT_EQ(nnz, 1);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(v[0], -1);
  // Right-hand sides summing to an even value (0) give no row.
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  load(tarvo_test::make_dense_mip(2, 0, 1, {{{-1, 1}, 'G', 0}, {{1, -1}, 'G', 0}}, {1, 1}));
  int added2 = 2;
  ASSERT_EQ(addZeroHalfCuts(model_, &added2, iw.data(), dw.data(), 0), 0);
  EXPECT_EQ(added2, 2);
  EXPECT_EQ(rows(), 2);
}

}  // namespace
