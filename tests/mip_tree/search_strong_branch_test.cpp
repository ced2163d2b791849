// The tree inside the whole search: small random MIPs run through the search
// record's life cycle (load, solve, unload) reach the brute-force optimum of
// the shared oracle with strong branching off (level 0) and on (level 10),
// and the small published models reach their optima with strong branching on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "common/netlib_data.h"
#include "mip/bnb/bnbdata.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

class SearchStrongBranch : public EnvModelTest {
 protected:
  // Objective of the search's incumbent (model sense), or nullopt without one.
  std::optional<double> solve(int sbl, int reorder = 10, int rule = -1) {
    if (rule >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCHRULE, rule);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, sbl);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERLEVEL, reorder);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    bnbdata b{};
    char msg[1024];
    const lt_time now = lt_get_realtime();
    int rc = bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                      nullptr, msg);
    if (rc == 0) rc = bnb_solve(&b, 1);
    const int status = b.bnb_status;
    bnb_unload(&b);
    EXPECT_EQ(rc, 0);
    if (status != 3 && status != 4) return std::nullopt;
    return model_->mipsol->mip_obj;
  }
};

DenseMip random_mip(std::mt19937 &rng, int objsense) {
  const int n = 6, m = 3;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n), i == 2 ? 'G' : 'L', 0};
    for (double &c : r.coef) c = static_cast<double>(static_cast<int>(rng() % 11) - 3);
    r.rhs = i == 2 ? -4.0 : 7.0 + static_cast<double>(rng() % 9);
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &c : cost) c = static_cast<double>(static_cast<int>(rng() % 13) - 6) + 0.5;
  return make_dense_mip(n, 0, 3, rows, cost, objsense);
}

TEST_F(SearchStrongBranch, RandomMipsReachTheBruteForceOptimumWithAndWithoutStrongBranching) {
  for (int sbl : {0, 10}) {
    std::mt19937 rng(23);
    for (int t = 0; t < 10; ++t) {
      const DenseMip d = random_mip(rng, t % 2 ? -1 : 1);
      const auto expected = oracle_optimum(d);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d), 0);
      const auto got = solve(sbl);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "model " << t << " level " << sbl;
      if (expected) {
        EXPECT_NEAR(*got, *expected, 1e-6) << "model " << t << " level " << sbl;
      }
    }
  }
}

// General integers in [0, 5] with tight rows: deeper trees where strong
// branching fixes failed sides, moved up by the scan-back (reorder level 10)
// or kept at the node (level 0), and candidates get fixed by implications.
DenseMip random_general_mip(std::mt19937 &rng) {
  const int n = 7, m = 4;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n), i == 3 ? 'G' : 'L', 0};
    for (double &c : r.coef) c = static_cast<double>(static_cast<int>(rng() % 9) - 1);
    r.rhs = i == 3 ? 3.0 : 9.0 + static_cast<double>(rng() % 13);
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &c : cost) c = -static_cast<double>(1 + rng() % 9) - 0.25 * static_cast<double>(rng() % 4);
  return make_dense_mip(n, 0, 5, rows, cost, 1);
}

TEST_F(SearchStrongBranch, GeneralIntegerMipsReachTheOptimumWithAndWithoutTheScanBack) {
  for (int reorder : {0, 10}) {
    std::mt19937 rng(41);
    for (int t = 0; t < 8; ++t) {
      const DenseMip d = random_general_mip(rng);
      const auto expected = oracle_optimum(d);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d), 0);
      const auto got = solve(10, reorder);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "model " << t << " reorder " << reorder;
      if (expected) {
        EXPECT_NEAR(*got, *expected, 1e-6) << "model " << t << " reorder " << reorder;
      }
    }
  }
}

TEST_F(SearchStrongBranch, GeneralIntegerMipsReachTheOptimumUnderEveryBranchingRule) {
  for (int rule : {1, 2, 3, 4, 5}) {
    std::mt19937 rng(77);
    for (int t = 0; t < 5; ++t) {
      const DenseMip d = random_general_mip(rng);
      const auto expected = oracle_optimum(d);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d), 0);
      const auto got = solve(t % 2 ? 10 : 0, 10, rule);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "model " << t << " rule " << rule;
      if (expected) {
        EXPECT_NEAR(*got, *expected, 1e-6) << "model " << t << " rule " << rule;
      }
    }
  }
}

// A fixed-charge model whose root fixes two binaries after its relaxation
// solve, before strong branching: the relaxation point (x2 = 5/3 at -26/3)
// then belongs to the looser relaxation, and a line through it and a trial
// would cut off the optimum at x2 = 3. Only strong branching differs
// between the two solves.
TEST_F(SearchStrongBranch, BoundsMovedPastTheRelaxationPointImplyNothing) {
  // Columns 2 and 5 integer, 6 to 8 binary, the rest continuous.
  DenseMip d;
  d.n = 13;
  d.m = 11;
  d.a.assign(static_cast<size_t>(d.n) * d.m, 0.0);
  const struct {
    int row, col;
    double v;
  } entries[] = {{4, 0, -1},  {5, 0, -1},  {10, 0, -2}, {0, 1, 1},   {9, 1, -1},   {1, 2, 1},
                 {10, 2, 3},  {2, 3, 1},   {10, 3, 2},  {8, 4, 1},   {9, 4, 1},    {3, 5, 1},
                 {4, 5, -1},  {10, 5, -2}, {0, 6, -2},  {4, 7, 2},   {1, 8, -1},   {2, 8, -1},
                 {3, 8, -2},  {6, 8, -10}, {8, 8, -4},  {9, 8, 1},   {6, 9, 1},    {7, 9, 1},
                 {7, 10, -1}, {7, 11, -1}, {9, 12, 1}};
  for (const auto &e : entries) d.at(e.row, e.col) = e.v;
  d.sense = {'L', 'G', 'L', 'L', 'E', 'E', 'L', 'E', 'L', 'E', 'G'};
  d.rhs = {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 3};
  d.lb = {0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  d.ub = {4, 2, 4, 3, 4, 2, 1, 1, 1, 10, 3, 3, 7};
  d.cost = {-2, 0.5, 0.5, 1.5, 1, 0.5, 1, -1, 0, 0.5, -2.5, 2.5, -2.5};
  for (int sbl : {0, 10}) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, "CCICCIBBBCCCC"), 0);
    for (int id : {ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                   ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE})
      ZQsetModelIntParameter(model_, id, 0);
    const auto got = solve(sbl);
    ASSERT_TRUE(got.has_value()) << "level " << sbl;
    EXPECT_NEAR(*got, -6.5, 1e-9) << "level " << sbl;
  }
}

TEST_F(SearchStrongBranch, PublishedModelsWithStrongBranching) {
  const std::string dir = data_dir() + "/miplib3";
  std::ifstream in(dir + "/optima.tsv");
  if (!in) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  std::map<std::string, double> optima;
  std::string line, name, value;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    if (ls >> name >> value) optima[name] = std::stod(value);
  }
  for (const char *model : {"p0033", "flugpl", "stein27"}) {
    if (!optima.count(model)) continue;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + model + ".mps.gz").c_str(), 0), 0) << model;
    const auto got = solve(10);
    ASSERT_TRUE(got.has_value()) << model;
    const double opt = optima.at(model);
    EXPECT_NEAR(*got, opt, 1e-6 * std::fmax(1.0, std::fabs(opt))) << model;
  }
}

}  // namespace
}  // namespace tarvo_test
