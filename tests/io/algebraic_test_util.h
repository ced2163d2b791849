// Helpers of the LP and text-model file tests: a model fixture and readers
// of a model's data through the public queries.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace iotest {

class ModelFixture : public testing::Test {
 protected:
  void SetUp() override {
    int err = 0;
    env_ = ZQcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr) << err;
    model_ = fresh();
  }
  void TearDown() override {
    for (ZQmodel *m : extra_) ZQdeleteModel(&m);
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  ZQmodel *fresh() {
    int err = 0;
    ZQmodel *m = ZQcreateModel(env_, &err);
    EXPECT_NE(m, nullptr) << err;
    if (model_) extra_.push_back(m);
    return m;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  std::vector<ZQmodel *> extra_;
};

inline std::string col_name(ZQmodel *m, int j) {
  char buf[1024] = "";
  if (ZQgetVariableNamej(m, j, buf) != 0) return "?";
  return buf;
}

inline std::string row_name(ZQmodel *m, int i) {
  char buf[1024] = "";
  if (ZQgetConstraintNamei(m, i, buf) != 0) return "?";
  return buf;
}

// Coefficient of (row, column), 0 when the column has no such entry.
inline double coef(ZQmodel *m, int row, int col) {
  for (int k = m->acol_beg[col]; k < m->acol_beg[col] + m->acol_len[col]; ++k)
    if (m->arow[k] == row) return m->acoef[k];
  return 0.0;
}

inline char var_type(ZQmodel *m, int j) { return m->vartype ? m->vartype[j] : 'C'; }

// Integer kind of a column as a file can carry it: an integer column with
// bounds 0 and 1 is a binary.
inline char int_kind(ZQmodel *m, int j) {
  const char t = var_type(m, j);
  if (t == 'I' && m->lb[j] == 0.0 && m->ub[j] == 1.0) return 'B';
  return t;
}

inline std::string file_error_text(ZQmodel *m, int *line) {
  char text[1024] = "";
  ZQgetFileError(m, line, text);
  return text;
}

}  // namespace iotest
