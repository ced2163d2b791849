// Interpreter tests that read operators the row loader rewrites (the
// distribution functions, vector pushes) put the rows' own words back into
// the store after the load, so the interpreter's kernels are what they run.
#pragma once

#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace tarvo_test {

inline void keep_raw_rows(ZQmodel *m, const Lists &l) {
  Instruction &st = *m->instr;
  for (int list = 0; list < 2; ++list) {
    Equation &eq = list ? st.con : st.obj;
    const std::vector<std::vector<int>> &rows = list ? l.cons : l.objs;
    std::vector<int> code;
    for (size_t r = 0; r < rows.size(); ++r) {
      eq.start[r] = static_cast<int>(code.size());
      code.insert(code.end(), rows[r].begin(), rows[r].end());
      eq.end[r] = static_cast<int>(code.size());
      eq.len[r] = eq.end[r] - eq.start[r];
    }
    eq.start[rows.size()] = static_cast<int>(code.size());
    if (code.size() > eq.code.size()) eq.code.resize(code.size());
    std::copy(code.begin(), code.end(), eq.code.begin());
    eq.code_len = static_cast<int>(code.size());
    eq.code_cap = static_cast<int>(eq.code.size());
  }
}

}  // namespace tarvo_test
