// Helpers of the relaxation tests: a model loaded from instruction lists
// with the relaxation parameter chosen, its lists read back as rendered
// rows, a bow-cut builder that writes the tangents at both ends and the
// secant (so relaxed models have envelope rows to solve and sample), and
// the check that every constraint row holds at a point.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/prereform_fixture.h"
#include "model/model.h"

namespace tarvo_test {

// Loads `l` with ZQ_IPARAM_NLP_CONVEXRELAX = relax.
inline int load_relaxed(ZQmodel *m, Lists &l, int relax) {
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_CONVEXRELAX, relax);
  return l.load(m);
}

// Constraint row r of the model's store, rendered.
inline std::string con_row(ZQmodel *m, int r) {
  const Instruction &st = *m->instr;
  std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  const std::string s = render(st.con.code.data(), st.con.start[r], st.con.end[r], nums);
  std::string out, tok;
  for (size_t i = 0; i <= s.size(); ++i) {  // erased words render as "op0"
    if (i < s.size() && s[i] != ' ') {
      tok += s[i];
      continue;
    }
    if (!tok.empty() && tok != "op0") {
      if (!out.empty()) out.push_back(' ');
      out.append(tok);
    }
    tok.clear();
  }
  return out;
}
inline std::string obj_row(ZQmodel *m, int r = 0) {
  const Instruction &st = *m->instr;
  std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  return render(st.obj.code.data(), st.obj.start[r], st.obj.end[r], nums);  // packed: no erased words
}

// y - f0 - m (x - x0) {type} 0 on the constraint list.
inline int BuildTangentRowForTest(Instruction &st, int y, int x, char type, double x0, double f0,
                                  double m) {
  Equation &c = st.con;
  int rc = 0;
  if ((rc = PushInstruction(c, EP_PUSH_VAR, y)) || (rc = PushNumber(c, st.nums, f0)) ||
      (rc = PushInstruction(c, EP_MINUS, 0)) || (rc = PushNumber(c, st.nums, m)) ||
      (rc = PushInstruction(c, EP_PUSH_VAR, x)) || (rc = PushNumber(c, st.nums, x0)) ||
      (rc = PushInstruction(c, EP_MINUS, 0)) || (rc = PushInstruction(c, EP_MULTIPLY, 0)) ||
      (rc = PushInstruction(c, EP_MINUS, 0)))
    return rc;
  return AddConstraint(c, type);
}

// Rows of a bow-cut builder for the tests: tangents at both ends (a
// central difference slope) and, when asked, the secant.
inline int test_bow_cuts(ZQmodel *model, int y, int list, int x, int start, int end, double,
                         double lo, double hi, int secant, int convex, int) {
  Instruction &st = *model->instr;
  if (!(hi > lo)) return 0;
  auto f = [&](double v, double *out) {
    const double saved = st.vars.start[x];
    st.vars.start[x] = v;
    double val = 0;
    const int rc = ZQexecuteInstruct(model, 1, list, -1, 0, start, end, st.vars.start.data(),
                                     nullptr, nullptr, &val, nullptr, nullptr, nullptr);
    st.vars.start[x] = saved;
    *out = val;
    return rc;
  };
  const char tang = convex ? 'G' : 'L', sec = convex ? 'L' : 'G';
  for (double x0 : {lo, hi}) {
    const double h = 1e-6 * std::max(1.0, std::fabs(x0));
    double f0 = 0, fa = 0, fb = 0;
    if (f(x0, &f0) || f(std::max(lo, x0 - h), &fa) || f(std::min(hi, x0 + h), &fb)) continue;
    const double m = (fb - fa) / (std::min(hi, x0 + h) - std::max(lo, x0 - h));
    // y - f0 - m (x - x0) {tang} 0, loosened by a hair for the rounding of m
    const double slack = convex ? -1e-7 * (1 + std::fabs(f0)) : 1e-7 * (1 + std::fabs(f0));
    if (int rc = BuildTangentRowForTest(st, y, x, tang, x0, f0 + slack, m)) return rc;
  }
  if (secant) {
    double f1 = 0, f2 = 0;
    if (f(lo, &f1) || f(hi, &f2)) return 0;
    const double m = (f2 - f1) / (hi - lo);
    if (int rc = BuildTangentRowForTest(st, y, x, sec, lo, f1, m)) return rc;
  }
  return 0;
}

// The row evaluated at a point: its code's value (constraint list).
inline double row_value(ZQmodel *m, int r, const std::vector<double> &x) {
  double v = 0;
  EXPECT_EQ(ZQexecuteInstruct(m, 1, 1, r, 0, 0, 0, x.data(), nullptr, nullptr, &v, nullptr,
                              nullptr, nullptr),
            0);
  return v;
}
inline bool row_holds(ZQmodel *m, int r, const std::vector<double> &x, double tol = 1e-7) {
  const double v = row_value(m, r, x);
  const char t = m->instr->con.type[r];
  const double s = tol * (1 + std::fabs(v));
  return t == 'E' ? std::fabs(v) <= s : t == 'L' ? v <= s : t == 'G' ? v >= -s : true;
}

// Installs a bow-cut builder for one test and puts the neutral one back.
struct BowCutsScope {
  decltype(relax_hooks::bow_cuts) saved;
  explicit BowCutsScope(decltype(relax_hooks::bow_cuts) f) : saved(relax_hooks_table().bow_cuts) {
    relax_hooks_table().bow_cuts = f;
  }
  ~BowCutsScope() { relax_hooks_table().bow_cuts = saved; }
};

}  // namespace tarvo_test
