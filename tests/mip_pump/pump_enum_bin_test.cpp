// The binary enumeration heuristic with a fixture enumerator: the exclusion
// cut is violated by exactly the fixed assignment (binaries and a general
// unit range), columns fixed against their safe direction are freed
// smallest reduced cost first while the enumerator sees the rest fixed,
// every integer bound comes back, fifteen open columns start nothing, and
// the library's own enumerator finds the optimum of a small model.
#include <algorithm>
#include <string>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

TEST(EnumExclusionCut, IsViolatedByExactlyTheFixedAssignment) {
  // Columns 0, 1 binaries, column 2 in [2, 3]; intmap is the identity.
  const int ilb[3] = {0, 0, 2}, intmap[3] = {0, 1, 2};
  struct Case {
    std::vector<int> fixed;  // j: at its upper value, ~j: at its lower value
  } cases[] = {{{0, ~1, 2}}, {{~0, ~1, ~2}}, {{0, 1, 2}}, {{~2}}, {{1}}};
  for (const Case &c : cases) {
    const enum_cut cut = enum_exclusion_cut(c.fixed, ilb, intmap);
    std::vector<double> fixed_val(3, -1);
    for (int e : c.fixed) fixed_val[e < 0 ? ~e : e] = e < 0 ? ilb[~e] : ilb[e] + 1;
    for (int a = 0; a < 8; ++a) {
      const double x[3] = {double(a & 1), double((a >> 1) & 1), 2.0 + ((a >> 2) & 1)};
      double lhs = 0;
      bool same = true;
      for (size_t t = 0; t < cut.ind.size(); ++t) {
        lhs += cut.val[t] * x[cut.ind[t]];
        same &= x[cut.ind[t]] == fixed_val[cut.ind[t]];
      }
      EXPECT_EQ(lhs > cut.rhs + 1e-9, same) << "case of " << c.fixed.size() << " columns, assignment " << a;
    }
  }
}

struct recorder {
  int calls = 0;
  std::vector<int> lo, up;  // integer bounds the enumerator saw
  static int suits(bnbdata *, void *) { return 1; }
  static int run(bnbdata *b, const double *, int *complete, void *data) {
    auto *r = static_cast<recorder *>(data);
    ++r->calls;
    r->lo.assign(b->ip.ilb, b->ip.ilb + b->ip.nint), r->up.assign(b->ip.iub, b->ip.iub + b->ip.nint);
    *complete = 1;
    return 0;
  }
};

class EnumBinTest : public PumpTest {
 protected:
  void prepare(int n) {
    std::vector<double> a(n, 1.0), c(n, 1.0);
    load(knapsack(a, n / 2.0, c));
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
    lo0_.assign(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), up0_.assign(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  }
  int run(const enum_bin_hooks *h) {
    int err = 0, outcome = 0, count = 0;
    const int r = bnb_enum_bin_heu(&b_, nullptr, 0, &count, &err, &outcome, 0, h);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(count, 0);
    return r;
  }
  void expect_bounds_back() {
    EXPECT_EQ(std::vector<int>(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), lo0_);
    EXPECT_EQ(std::vector<int>(b_.ip.iub, b_.ip.iub + b_.ip.nint), up0_);
  }
  std::vector<int> lo0_, up0_;
};

TEST_F(EnumBinTest, ColumnsFixedAgainstTheirSafeSideAreFreedSmallestReducedCostFirst) {
  struct Case {
    std::vector<double> d;   // reduced costs; every column at 1
    std::vector<int> cls;    // 3: may fall safely (fixed against it)
    std::vector<int> fixed;  // 1 where the enumerator must see the column fixed
  } cases[] = {
      // Freeing stops with one column left fixed: the largest |d| stays.
      {{0.5, 0.1, 0.3}, {3, 3, 3}, {1, 0, 0}},
      // Only columns fixed against their safe side are freed.
      {{0.5, 0.1, 0.3, 0.0}, {3, 3, 3, 0}, {0, 0, 0, 1}},
      // |d| within 1e-7 of the best ties (equal costs: the earlier wins).
      {{0.2 + 1e-8, 0.2}, {3, 3}, {0, 1}},
  };
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(k++);
    const int n = static_cast<int>(c.d.size());
    if (loaded_) {
      bnb_unload(&b_), loaded_ = false, b_ = bnbdata{};
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr);
    }
    prepare(n);
    for (int j = 0; j < n; ++j) b_.relax.x[j] = 1, b_.relax.redcost[j] = c.d[j], b_.lp.colclass[j] = c.cls[j];
    recorder r;
    const enum_bin_hooks h{recorder::suits, recorder::run, &r};
    EXPECT_EQ(run(&h), 0);  // a pure heuristic files nothing
    ASSERT_EQ(r.calls, 1);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(r.lo[pos(j)], c.fixed[j]) << "column " << j;
      EXPECT_EQ(r.up[pos(j)], 1) << "column " << j;
    }
    expect_bounds_back();
  }
}

TEST_F(EnumBinTest, FifteenOpenColumnsStartNothing) {
  prepare(16);
  for (int j = 0; j < 16; ++j) b_.relax.x[j] = j == 0 ? 1 : 0.5;
  recorder r;
  const enum_bin_hooks h{recorder::suits, recorder::run, &r};
  EXPECT_EQ(run(&h), 0);
  EXPECT_EQ(r.calls, 0);
  expect_bounds_back();
}

// The library's own enumerator behind the default hooks searches every
// completion of the open columns: on a 12-binary knapsack whose point holds
// no column at a bound it finds the optimum (checked by brute force).
TEST_F(EnumBinTest, TheLibraryEnumeratorFindsTheOptimumOfTwelveBinaries) {
  const std::vector<double> a = {7, 3, 5, 9, 4, 6, 8, 2, 5, 7, 3, 6};
  const std::vector<double> c = {10, 4, 7, 13, 5, 9, 11, 2, 8, 9, 5, 8};
  const double cap = 23;
  double best = 0;
  for (int mask = 0; mask < (1 << 12); ++mask) {
    double w = 0, v = 0;
    for (int j = 0; j < 12; ++j)
      if (mask >> j & 1) w += a[j], v += c[j];
    if (w <= cap) best = std::max(best, v);
  }
  std::vector<double> negc(c);
  for (double &v : negc) v = -v;
  load(make_dense_mip(12, 0, 1, {{a, 'L', cap}}, negc, 1));
  int st = 0;
  bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
  ASSERT_TRUE(st == 1 || st == 2) << st;
  ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
  lo0_.assign(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), up0_.assign(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  for (int j = 0; j < 12; ++j) b_.relax.x[j] = 0.5;
  std::vector<double> work(static_cast<size_t>(b_.lp.m + 1));
  lpdata_setup_rowbounds2(&b_.lp, model_, work.data(), 0, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb,
                          b_.ip.iub);
  EXPECT_EQ(run(nullptr), 0);  // a pure heuristic files no cut
  ASSERT_EQ(b_.bnb_status, BNB_INCUMBENT);
  EXPECT_NEAR(b_.best_obj, -best, 1e-9);
  expect_bounds_back();
}

// Without a relaxation point the heuristic cannot fix anything: it says so
// once per search at print level 1, and nothing else happens.
TEST_F(EnumBinTest, AMissingPointIsReportedOnce) {
  prepare(4);
  std::string log;
  ZQsetModelLogfunc(
      model_,
      [](ZQmodel *, const char *line, void *u) {
        *static_cast<std::string *>(u) += line;
        return 0;
      },
      &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
  double *x = b_.relax.x;
  b_.relax.x = nullptr;
  EXPECT_EQ(run(nullptr), 0);
  EXPECT_EQ(run(nullptr), 0);
  b_.relax.x = x;
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  const std::string said = "no relaxation point";
  const size_t at = log.find(said);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
  expect_bounds_back();
}

}  // namespace
}  // namespace tarvo_test
