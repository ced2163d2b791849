// Builds instruction-list models for the tests: rows are written as postfix
// code with a small builder (numbers go to a shared number table), then
// laid out as the loader expects (objectives first, constraints after).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "tarvo.h"

namespace tarvo_test {

struct Lists {
  std::vector<std::vector<int>> objs, cons;  // code of each row
  std::vector<int> sense;                    // per objective
  std::string contypes;                      // per constraint
  std::vector<double> nums;                  // the number table
  int nvars = 1;
  std::string vartypes;               // empty: all continuous
  std::vector<double> lb, ub, start;  // empty: defaults

  // Row writers: each call appends to the row being written.
  std::vector<int> *row = nullptr;
  Lists &objective(int s = 1) {
    return objs.emplace_back(), sense.push_back(s), row = &objs.back(), *this;
  }
  Lists &constraint(char type) {
    return cons.emplace_back(), contypes += type, row = &cons.back(), *this;
  }
  Lists &x(int j) { return row->insert(row->end(), {EP_PUSH_VAR, j}), *this; }
  Lists &c(double v) {
    nums.push_back(v);
    row->insert(row->end(), {EP_PUSH_NUM, static_cast<int>(nums.size()) - 1});
    return *this;
  }
  Lists &op(int o) { return row->push_back(o), *this; }
  Lists &words(std::initializer_list<int> w) { return row->insert(row->end(), w), *this; }

  // The flat layout.
  std::vector<int> code, objbeg, objlen, conbeg, conlen;
  void layout() {
    code.clear(), objbeg.clear(), objlen.clear(), conbeg.clear(), conlen.clear();
    for (auto &r : objs)
      objbeg.push_back(int(code.size())), objlen.push_back(int(r.size())),
          code.insert(code.end(), r.begin(), r.end());
    for (auto &r : cons)
      conbeg.push_back(int(code.size())), conlen.push_back(int(r.size())),
          code.insert(code.end(), r.begin(), r.end());
  }
  int load(ZQmodel *m) {
    layout();
    return ZQloadInstruct(
        m, int(cons.size()), int(objs.size()), nvars, int(nums.size()), sense.data(),
        contypes.c_str(), vartypes.empty() ? nullptr : vartypes.c_str(), code.data(),
        int(code.size()), nullptr, nums.data(), start.empty() ? nullptr : start.data(),
        objbeg.data(), objlen.data(), conbeg.data(), conlen.data(),
        lb.empty() ? nullptr : lb.data(), ub.empty() ? nullptr : ub.data());
  }
};

// A model fixture whose tests load instruction lists with the loader's
// reformulations switched off.
class ListsTest : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  }
};

}  // namespace tarvo_test
