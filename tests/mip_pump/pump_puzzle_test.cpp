// A zero-objective 0-1 puzzle through the public interface: completing a
// partly given Latin square of order 25 (x[i,j,v] = 1 when cell (i,j) holds
// v; one value per cell, each value once per row and per column). Every
// point is optimal, so the first one is the whole task. With the branch
// limit at 0 the search ends after the root: the pump, working on such a
// model until its first solution, must find the point there, where with its
// early stops for models with an objective it gave up. Random small
// zero-objective 0-1 models of equality and inequality rows, checked
// against enumeration, show the search still right on such models: a point
// that holds every row when there is one, infeasibility when there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/hunt_env.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// A Latin square of order n from a random walk on incidence cubes (the
// Jacobson-Matthews moves) started at the cyclic square: cube[i][j][k] is 1
// when cell (i,j) holds k; one entry may be -1 between proper squares.
class latin_walk {
 public:
  latin_walk(int n, unsigned seed) : n_(n), cube_(size_t(n) * n * n, 0), rng_(seed) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) at(i, j, (i + j) % n) = 1;
  }
  std::vector<int> square(int steps) {
    for (int s = 0; s < steps || !proper_; ++s) step();
    std::vector<int> sq(size_t(n_) * n_);
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j)
        for (int k = 0; k < n_; ++k)
          if (at(i, j, k) == 1) sq[size_t(i) * n_ + j] = k;
    return sq;
  }

 private:
  int &at(int i, int j, int k) { return cube_[(size_t(i) * n_ + j) * n_ + k]; }
  int any(const std::vector<int> &v) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng_)];
  }
  void step() {
    int i, j, k, i2, j2, k2;
    std::vector<int> a, b, c;
    if (proper_) {
      std::uniform_int_distribution<int> u(0, n_ - 1);
      do i = u(rng_), j = u(rng_), k = u(rng_);
      while (at(i, j, k) != 0);
    } else {
      i = bad_[0], j = bad_[1], k = bad_[2];
    }
    for (int t = 0; t < n_; ++t) {
      if (at(t, j, k) == 1) a.push_back(t);
      if (at(i, t, k) == 1) b.push_back(t);
      if (at(i, j, t) == 1) c.push_back(t);
    }
    i2 = any(a), j2 = any(b), k2 = any(c);
    ++at(i, j, k), ++at(i, j2, k2), ++at(i2, j, k2), ++at(i2, j2, k);
    --at(i, j, k2), --at(i, j2, k), --at(i2, j, k), --at(i2, j2, k2);
    proper_ = at(i2, j2, k2) >= 0;
    if (!proper_) bad_[0] = i2, bad_[1] = j2, bad_[2] = k2;
  }
  int n_;
  std::vector<int> cube_;
  std::mt19937 rng_;
  bool proper_ = true;
  int bad_[3] = {0, 0, 0};
};

class PumpPuzzle : public EnvModelTest {
 protected:
  int n_ = 0;
  std::vector<int> square_;
  std::vector<char> given_;  // per cell: its value is given
  int col(int i, int j, int v) const { return (i * n_ + j) * n_ + v; }

  // The completion model: 3 n^2 equality rows, n^3 binaries, no objective;
  // the given cells' columns have both bounds 1.
  void load_completion(int n, double holes, unsigned seed) {
    n_ = n;
    latin_walk walk(n, seed);
    square_ = walk.square(20 * n * n * n);
    std::vector<int> cells(size_t(n) * n);
    for (size_t c = 0; c < cells.size(); ++c) cells[c] = int(c);
    std::mt19937 rng(seed + 1);
    std::shuffle(cells.begin(), cells.end(), rng);
    given_.assign(cells.size(), 0);
    for (size_t t = size_t(holes * double(cells.size())); t < cells.size(); ++t)
      given_[size_t(cells[t])] = 1;
    const int m = 3 * n * n, nv = n * n * n;
    std::vector<int> beg(size_t(nv) + 1), idx;
    std::vector<double> val, lb(size_t(nv), 0.0), ub(size_t(nv), 1.0), cost(size_t(nv), 0.0),
        rhs(size_t(m), 1.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int v = 0; v < n; ++v) {
          const int c = col(i, j, v);
          beg[size_t(c)] = int(idx.size());
          for (int r : {i * n + j, n * n + i * n + v, 2 * n * n + j * n + v})
            idx.push_back(r), val.push_back(1.0);
          if (given_[size_t(i * n + j)] && square_[size_t(i * n + j)] == v) lb[size_t(c)] = 1.0;
        }
    beg[size_t(nv)] = int(idx.size());
    const std::string senses(size_t(m), 'E'), types(size_t(nv), 'B');
    ASSERT_EQ(ZQloadLPData(model_, m, nv, ZQ_MIN, 0.0, cost.data(), rhs.data(), senses.c_str(),
                           int(idx.size()), beg.data(), nullptr, val.data(), idx.data(), lb.data(),
                           ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
  }

  // The point is a Latin square that keeps every given cell.
  void expect_completion(const std::vector<double> &x) const {
    std::vector<int> cell(size_t(n_) * n_, 0), row(size_t(n_) * n_, 0), column(size_t(n_) * n_, 0);
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j)
        for (int v = 0; v < n_; ++v) {
          const double t = x[size_t(col(i, j, v))];
          ASSERT_NEAR(t, std::round(t), 1e-6);
          if (t < 0.5) continue;
          ++cell[size_t(i * n_ + j)], ++row[size_t(i * n_ + v)], ++column[size_t(j * n_ + v)];
          if (given_[size_t(i * n_ + j)]) {
            EXPECT_EQ(v, square_[size_t(i * n_ + j)]) << i << "," << j;
          }
        }
    for (size_t t = 0; t < cell.size(); ++t) {
      EXPECT_EQ(cell[t], 1) << "cell " << t;
      EXPECT_EQ(row[t], 1) << "row/value " << t;
      EXPECT_EQ(column[t], 1) << "column/value " << t;
    }
  }
};

TEST_F(PumpPuzzle, LatinSquareCompletionIsFoundAtTheRoot) {
  load_completion(25, 0.42, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  int status = 0;
  const int rc = ZQsolveMIP(model_, &status);
  ASSERT_TRUE(rc == 0 || rc == ZQERR_BRANCH_LIMIT) << rc;
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL) << "no point at the root (rc " << rc << ")";
  int branches = -1;
  ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  EXPECT_EQ(branches, 0);
  std::vector<double> x(size_t(n_) * n_ * n_);
  ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
  expect_completion(x);
}

// Rows over 6 to 12 binaries, mostly equalities with coefficients of 1
// (set-partitioning rows around a planted point, or any right-hand side, so
// that some models have no point), a few mixed inequalities; no objective.
DenseMip zero_objective_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = pick(6, 12), m = pick(2, 7);
  std::vector<double> point(static_cast<size_t>(n));
  for (double &v : point) v = pick(0, 1);
  const bool planted = pick(0, 3) != 0;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(size_t(n), 0.0), 'E', 0.0};
    const bool equality = pick(0, 4) != 0;
    double act = 0;
    for (int j = 0; j < n; ++j) {
      if (pick(0, 2) == 0) continue;
      r.coef[size_t(j)] = equality ? 1.0 : pick(-3, 4);
      act += r.coef[size_t(j)] * point[size_t(j)];
    }
    r.sense = equality ? 'E' : (pick(0, 1) ? 'L' : 'G');
    r.rhs = planted ? act : pick(0, 3);
    rows.push_back(r);
  }
  return make_dense_mip(n, 0, 1, rows, std::vector<double>(size_t(n), 0.0), 1);
}

TEST_F(PumpPuzzle, ZeroObjectiveModelsMatchEnumeration) {
  std::mt19937 rng(unsigned(env_int("TARVO_PUZZLE_HUNT_SEED", 136)));
  const int models = env_int("TARVO_PUZZLE_HUNT_MODELS", 150);
  int feasible = 0, infeasible = 0;
  for (int trial = 0; trial < models; ++trial) {
    const DenseMip d = zero_objective_model(rng);
    const bool has_point = oracle_optimum(d).has_value();
    SCOPED_TRACE(trial);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    // Half of the models without the MIP presolve, which settles most of
    // them before the search and its pump see them.
    if (trial % 2) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    if (!has_point) {
      ++infeasible;
      EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
      continue;
    }
    ++feasible;
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    std::vector<double> x(size_t(d.n));
    ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    EXPECT_TRUE(oracle_feasible(d, x, 1e-6));
    for (double v : x) EXPECT_NEAR(v, std::round(v), 1e-6);
  }
  std::printf("zero-objective hunt: %d models, %d with a point, %d without\n", models, feasible,
              infeasible);
  if (models >= 100) {  // the sample has both kinds
    EXPECT_GT(feasible, models / 4);
    EXPECT_GT(infeasible, models / 20);
  }
}

}  // namespace
}  // namespace tarvo_test
