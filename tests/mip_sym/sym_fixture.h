// Shared helpers of the symmetry tests: small models built from dense
// data, a search through the exported functions, and the column orbits it
// reports as sorted sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/mip_oracle.h"
#include "tarvo.h"

namespace sym_test {

using tarvo_test::DenseMip;

// Three binaries with costs c0, c1, c2 and the row x0 + x1 + x2 <= 2.
inline DenseMip three_binaries(double c0, double c1, double c2) {
  DenseMip d;
  d.n = 3;
  d.m = 1;
  d.a = {1, 1, 1};
  d.rhs = {2};
  d.sense = {'L'};
  d.lb = {0, 0, 0};
  d.ub = {1, 1, 1};
  d.cost = {c0, c1, c2};
  return d;
}

// Dense model of n binaries with the given rows (row-major) and equal costs.
inline DenseMip binaries(int n, std::vector<std::vector<double>> rows, std::vector<char> sense,
                         std::vector<double> rhs, double cost = 1.0) {
  DenseMip d;
  d.n = n;
  d.m = static_cast<int>(rows.size());
  for (auto &r : rows) d.a.insert(d.a.end(), r.begin(), r.end());
  d.sense = std::move(sense);
  d.rhs = std::move(rhs);
  d.lb.assign(static_cast<size_t>(n), 0.0);
  d.ub.assign(static_cast<size_t>(n), 1.0);
  d.cost.assign(static_cast<size_t>(n), cost);
  return d;
}

// Column orbits of a search as a set of sorted member lists.
struct Orbits {
  int err = -1;
  int ngen = -1;
  int norb = -1;
  std::vector<int> starts, members;
  std::set<std::vector<int>> sets() const {
    std::set<std::vector<int>> out;
    for (int k = 0; k < norb; ++k) {
      const int e = k + 1 < norb ? starts[static_cast<size_t>(k) + 1]
                                 : static_cast<int>(members.size());
      std::vector<int> o(members.begin() + starts[static_cast<size_t>(k)], members.begin() + e);
      std::sort(o.begin(), o.end());
      out.insert(o);
    }
    return out;
  }
};

class SymModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  void TearDown() override {
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }
  // Loads d into a fresh model (a loaded model takes no second load).
  void load(const DenseMip &d, bool integer = true) {
    int rc = 0;
    ZQdeleteModel(&model_);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d, integer), 0);
  }
  // Searches at the given level and reads the orbits back.
  Orbits search(int level) {
    Orbits o;
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, level), 0);
    ZQsymInfo *h = ZQfindSymmetry(model_, &o.err);
    EXPECT_NE(h, nullptr);
    if (!h) return o;
    int n = 0;
    ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &n);
    o.starts.assign(static_cast<size_t>(n), -1);
    o.members.assign(static_cast<size_t>(n), -1);
    EXPECT_EQ(ZQgetOrbitInfo(h, &o.ngen, &o.norb, o.starts.data(), o.members.data()), 0);
    o.starts.resize(static_cast<size_t>(o.norb));
    EXPECT_EQ(ZQdeleteSymmetry(&h), 0);
    return o;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

// Log lines of a model gathered into one text.
inline int collect_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

}  // namespace sym_test
