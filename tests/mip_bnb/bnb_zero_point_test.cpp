// Zero-point trial of the root set-up: the point with the binaries off and
// the integers that may be 0 at 0 (continuous columns solved for) becomes a
// first incumbent when it holds; the search keeps the true optimum of a
// mixed model, with the MIP presolve on and off (optimum by enumerating the
// integer columns and solving each remaining LP).
#include <cmath>
#include <string>
#include <vector>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

class ZeroPoint : public BnbTest {
 protected:
  // Optimum of the model over its integer columns by enumeration (LPs over
  // the continuous ones); false when no combination is feasible.
  bool enumerate(const DenseMip &d, const std::string &types, double *best) {
    int rc = 0;
    ZQmodel *lp = ZQcreateModel(env_, &rc);
    EXPECT_EQ(load_dense_mip(lp, d, false), 0);
    std::vector<int> ints;
    for (int j = 0; j < d.n; ++j)
      if (types[static_cast<size_t>(j)] != 'C') ints.push_back(j);
    std::vector<double> v(ints.size());
    bool found = false;
    for (size_t t = 0; t < ints.size(); ++t) v[t] = d.lb[static_cast<size_t>(ints[t])];
    for (;;) {
      ZQmodifyLowerBounds(lp, static_cast<int>(ints.size()), ints.data(), v.data());
      ZQmodifyUpperBounds(lp, static_cast<int>(ints.size()), ints.data(), v.data());
      int st = 0;
      if (ZQoptimize(lp, ZQ_METHOD_FREE, &st) == 0 &&
          (st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL)) {
        double obj = 0;
        ZQgetInfo(lp, ZQ_DINFO_POBJ, &obj);
        if (!found || (d.objsense < 0 ? obj > *best : obj < *best)) *best = obj;
        found = true;
      }
      size_t t = 0;
      for (; t < ints.size(); ++t) {
        if (v[t] < d.ub[static_cast<size_t>(ints[t])]) {
          v[t] += 1;
          break;
        }
        v[t] = d.lb[static_cast<size_t>(ints[t])];
      }
      if (t == ints.size()) break;
    }
    ZQdeleteModel(&lp);
    return found;
  }
};

TEST_F(ZeroPoint, MixedModelKeepsItsOptimumWithAndWithoutPresolve) {
  std::vector<DenseRow> rows = {
      {{2, 0, 0, 0, 0, -4, -4, 2, 2}, 'G', 4},
      {{4, 0, 0, -3, 0, 0, 0, -2, 0}, 'L', 3},
      {{0, 2, 0, 2, 3, 0, 4, 0, 0}, 'E', 3},
      {{0, -3, 0, 3, -1, 0, 3, 0, 0}, 'G', 5},
  };
  DenseMip d = make_dense_mip(9, 0, 1, rows, {4, -2.5, -4, -1.5, 2.5, 3, 4, 1, 0}, -1);
  d.lb = {-2, -2, 0, -1, -1, 0, -1, 0, 0};
  d.ub = {-1, 0, 5, 2, 3, 1, 4, 1, 1};
  const std::string types = "ICICCBIIB";
  double want = 0;
  ASSERT_TRUE(enumerate(d, types, &want));
  ASSERT_EQ(load_dense_mip(model_, d, false), 0);
  ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
  for (const int pre : {0, 3070}) {
    SCOPED_TRACE(pre);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, pre);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, want, 1e-6);
  }
}

// Maximisations with a continuous column of negative bounds in one equality
// row, searched with presolve, cuts, heuristics and tree tightening off: the
// trial's point (binaries off) is worse than the optimum, and the search
// must still find the optimum instead of closing its root at the trial's
// value (it once ended "optimal" at -1.5 and -4.5).
TEST_F(ZeroPoint, PlainSearchKeepsTheOptimumAfterTheTrial) {
  struct Case {
    const char *name;
    DenseMip d;
    std::string types;
  };
  DenseMip a = make_dense_mip(3, 0, 1, {{{-1, 1, -1}, 'E', 2}}, {0.75, 3, 0}, -1);
  a.lb = {-2, 0, 0}, a.ub = {-4.0 / 3.0, 1, 1};
  DenseMip b = make_dense_mip(4, 0, 1, {{{-3, 3, -3, 1}, 'E', -2}}, {-3, 4, -3, 2.25}, -1);
  b.lb = {0, 0, 0, -2}, b.ub = {1, 1, 1, -1.5};
  const Case cases[] = {{"three columns", a, "CII"}, {"four columns", b, "IIIC"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    double want = 0;
    ASSERT_TRUE(enumerate(c.d, c.types, &want));
    int rc = 0;
    ZQdeleteModel(&model_);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(load_dense_mip(model_, c.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, c.types.c_str()), 0);
    for (int id : {ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                   ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE})
      ASSERT_EQ(ZQsetModelIntParameter(model_, id, 0), 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, want, 1e-6);
  }
}

}  // namespace
}  // namespace tarvo_test
