// Helpers of the logical and step member tests: one constraint row relaxed
// on its own (counts of the variables and rows it adds, its rows rendered),
// and small models relaxed by the loader and solved as mixed-integer models,
// so that the relaxation's optimum over a point fixed by linear rows shows
// which values of an operator the rows admit there.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace tarvo_test {


constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

class RelaxMember : public ListsTest {
 protected:
  // One constraint row `code` over variables with bounds lb/ub.
  void load(const std::vector<int> &code, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {},
            const char *types = nullptr) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    if (types) l.vartypes = types;
    l.objective().x(0).op(EP_EXP);  // a nonlinear model keeps its rows' code
    l.constraint('L').words({}), l.cons.back() = code;
    ASSERT_EQ(l.load(model_), 0);
    global_rows_get(model_)->first_search_row = 1;
  }
  int relax(int level, int row = 0) {
    RelaxStack s;
    relax_stack_init(s, 4);
    return ZQconvexrelaxEquation(model_, 1, row, 0, 0, s, -1, level);
  }
  const VariableTable &vars() { return model_->instr->vars; }
  int nvars() { return model_->instr->vars.count; }
  int nrows() { return model_->instr->con.nrows; }
  char type(int r) { return model_->instr->con.type[r]; }
  std::string row(int r) { return con_row(model_, r); }
  // Counts of 'E', 'G' and 'L' among the added rows.
  std::string senses() {
    int e = 0, g = 0, l = 0;
    for (int r = 1; r < nrows(); ++r) e += type(r) == 'E', g += type(r) == 'G', l += type(r) == 'L';
    return std::to_string(e) + "E" + std::to_string(g) + "G" + std::to_string(l) + "L";
  }
  // Row r, linear in (x0, x1), holds at (x0, x1) = (t, y) up to the
  // rounding of its terms.
  bool line_holds(int r, double t, double y, double tol = 1e-9) {
    const double c0 = row_value(model_, r, {0, 0});
    const double cy = row_value(model_, r, {0, 1}) - c0, ca = row_value(model_, r, {1, 0}) - c0;
    const double v = c0 + cy * y + ca * t;
    const double s = tol * (1 + std::fabs(c0) + std::fabs(cy * y) + std::fabs(ca * t));
    const char k = type(r);
    return k == 'E' ? std::fabs(v) <= s : k == 'L' ? v <= s : k == 'G' ? v >= -s : true;
  }
  // Loads `l` relaxed at level 2 and solves it; NAN when it has no solution.
  double solved(Lists &l) {
    if (load_relaxed(model_, l, 2) != 0) return -12345;
    int status = 0;
    if (ZQsolveMIP(model_, &status) != 0) return -23456;
    if (status != ZQ_STATUS_OPTIMAL && status != ZQ_STATUS_BASIC_OPTIMAL &&
        status != ZQ_STATUS_NEAR_OPTIMAL)
      return NAN;
    double obj = NAN;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    return obj;
  }
  // The least and greatest value of the objective code `f` (over nvars
  // variables with bounds lb/ub) that the relaxed model admits with the
  // variables fixed at x by rows x_j - x = 0.
  void range_at(const std::vector<int> &f, const std::vector<double> &fnums,
                const std::vector<double> &lb, const std::vector<double> &ub, const char *types,
                const std::vector<double> &x, double *lo, double *hi) {
    for (int sense : {1, -1}) {
      TearDown(), SetUp();
      Lists l;
      l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = fnums;
      if (types) l.vartypes = types;
      l.objective(sense).words({}), l.objs.back() = f;
      for (size_t j = 0; j < x.size(); ++j) l.constraint('E').x(static_cast<int>(j)).c(x[j]).op(EP_MINUS);
      (sense == 1 ? *lo : *hi) = solved(l);
    }
  }
};

}  // namespace tarvo_test
