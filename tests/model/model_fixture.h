// Shared fixture of the model suites: an environment, a model, a small LP
// and a recording model log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace model_test {

// A 3-row, 4-column LP with a gap after column 1 and a free column 3:
//   row 0 (L):  1 x0 + 2 x1          <= 4
//   row 1 (G):         3 x1 + 4 x2   >= 1
//   row 2 (E):  5 x0          + 6 x3  = 2
struct SmallLp {
  int m = 3, n = 4, nnz = 6;
  std::vector<double> c{1, -1, 2, 0};
  std::vector<double> b{4, 1, 2};
  std::string types = "LGE";
  std::vector<int> beg{0, 2, 5, 6, 7};  // column 1 has room for one more entry
  std::vector<int> len{2, 2, 1, 1};
  std::vector<int> rows{0, 2, 0, 1, -7, 1, 2};
  std::vector<double> vals{1, 5, 2, 3, 99, 4, 6};
  std::vector<double> lb{0, -1, 0, -1e30};
  std::vector<double> ub{10, 5, 1e30, 1e30};
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(ZQsetModelLogfunc(model_, &ModelTest::record, this), 0);
  }
  void TearDown() override {
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }

  int load(const SmallLp &lp) {
    return ZQloadLPData(model_, lp.m, lp.n, ZQ_MIN, 0.5, lp.c.data(), lp.b.data(), lp.types.data(),
                        lp.nnz, lp.beg.data(), lp.len.data(), lp.vals.data(), lp.rows.data(),
                        lp.lb.data(), lp.ub.data());
  }
  void load_small() { ASSERT_EQ(load(SmallLp{}), 0); }

  // Row i of the model as (column, value) pairs in ascending column order.
  std::vector<std::pair<int, double>> row(int i) {
    int cnt = -1;
    std::vector<int> cols(model_->nvars + 1);
    std::vector<double> vals(model_->nvars + 1);
    EXPECT_EQ(ZQgetLPConstraintDatai(model_, i, nullptr, nullptr, &cnt, cols.data(), vals.data()),
              0);
    std::vector<std::pair<int, double>> out;
    for (int k = 0; k < cnt; ++k) out.emplace_back(cols[k], vals[k]);
    return out;
  }
  // Column j as (row, value) pairs in stored order.
  std::vector<std::pair<int, double>> col(int j) {
    int cnt = -1;
    std::vector<int> rows(model_->ncons + 1);
    std::vector<double> vals(model_->ncons + 1);
    EXPECT_EQ(ZQgetLPVariableDataj(model_, j, nullptr, nullptr, nullptr, nullptr, &cnt, rows.data(),
                                   vals.data()),
              0);
    std::vector<std::pair<int, double>> out;
    for (int k = 0; k < cnt; ++k) out.emplace_back(rows[k], vals[k]);
    return out;
  }

  static int record(ZQmodel *, const char *line, void *self) {
    static_cast<ModelTest *>(self)->log_ += line;
    return 0;
  }

  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  std::string log_;
};

using Entries = std::vector<std::pair<int, double>>;

}  // namespace model_test
