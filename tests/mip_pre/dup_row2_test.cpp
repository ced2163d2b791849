// The similar-row pass: identical rows lose the first, two long equalities
// that differ in one coefficient leave the first as their one-entry
// difference, short or inequality-only pairs without slack room stay, and
// through ZQsolveMIP long inequality pairs (which get slack columns) keep
// the optimum and return points of the loaded size.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "common/mip_fixture.h"
#include "mip_pre/dup_rows_fixture.h"
#include "mip/presolve/mip_dup_row2.h"
#include "model/model_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// n coefficients 1..9 repeating, so both rows share their largest and
// smallest value; entry k changed to v when k >= 0.
DenseRow long_row(int n, char sense, double rhs, int k = -1, double v = 0) {
  DenseRow r{std::vector<double>(n), sense, rhs};
  for (int j = 0; j < n; ++j) r.coef[j] = 1 + j % 9;
  if (k >= 0) r.coef[k] = v;
  return r;
}

int run(MipKernel &k) { return mip_dup_row2(&k.pd, &k.ps, lt_get_realtime(), 1e30); }

TEST(SimilarRows, LongEqualitiesLeaveTheirDifference) {
  const int n = 30;
  const auto d =
      make_dense_mip(n, 0, 4, {long_row(n, 'E', 40, 15, 3), long_row(n, 'E', 38, 15, 5)});
  MipKernel k(d, std::vector<bool>(n, true));
  const int nnz = k.ps.nnzA;
  EXPECT_EQ(run(k), 1);
  const auto row0 = k.row(0);
  ASSERT_EQ(row0.size(), 1u);
  EXPECT_EQ(row0[0].first, 15);
  EXPECT_DOUBLE_EQ(row0[0].second, -2.0);
  EXPECT_DOUBLE_EQ(k.rhs[0], 2.0);
  EXPECT_EQ(k.row(1).size(), static_cast<size_t>(n));
  EXPECT_EQ(k.ps.nnzA, nnz - (n - 1));
  EXPECT_EQ(k.colcnt[15], 2);
  EXPECT_EQ(k.colcnt[0], 1);
  // Both matrix copies agree after the rebuild.
  int cnt = 0;
  for (int j = 0; j < n; ++j) cnt += k.lp.acol->starts[j + 1] - k.lp.acol->starts[j];
  EXPECT_EQ(cnt, n + 1);
}

// Two 30-entry L rows that differ in one inner coefficient: both get a
// slack column and the first becomes the three-entry equality of their
// difference.
TEST(SimilarRows, LongInequalitiesGetSlacks) {
  const int n = 30;
  const auto d =
      make_dense_mip(n, 0, 4, {long_row(n, 'L', 50, 15, 3), long_row(n, 'L', 47, 15, 5)});
  MipKernel k(d, std::vector<bool>(n, true), 8);
  grow_columns(k, 2);
  EXPECT_EQ(run(k), 1);
  ASSERT_EQ(k.lp.n, n + 2);
  EXPECT_EQ(k.ps.nvars, n + 2);
  EXPECT_EQ(k.rowtype[0], 0);
  EXPECT_EQ(k.rowtype[1], 0);
  const std::vector<std::pair<int, double>> want{{15, -2.0}, {n, 1.0}, {n + 1, -1.0}};
  EXPECT_EQ(k.row(0), want);
  EXPECT_DOUBLE_EQ(k.rhs[0], 3.0);
  EXPECT_EQ(k.row(1).size(), static_cast<size_t>(n + 1));
  EXPECT_EQ(k.colcnt[n], 1);
  EXPECT_EQ(k.colcnt[n + 1], 2);
  EXPECT_EQ(k.lb[n], 0.0);
  EXPECT_GE(k.ub[n], 1e30);
  // The column copy holds the same entries as the row copy.
  int cnt = 0;
  for (int j = 0; j < n + 2; ++j) cnt += k.lp.acol->starts[j + 1] - k.lp.acol->starts[j];
  EXPECT_EQ(cnt, 3 + n + 1);
  EXPECT_EQ(k.ps.nnzA, cnt);
  expect_consistent(k);
}

TEST(SimilarRows, PairsThatStay) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;
    int n, result;
    std::vector<bool> kept;
  } cases[] = {
      {"identical equalities: the first goes, result 0",
       {{{1, 2, 3}, 'E', 4}, {{1, 2, 3}, 'E', 4}},
       3,
       0,
       {false, true}},
      {"identical L rows of 10 entries: never a first row",
       {long_row(10, 'L', 9), long_row(10, 'L', 9)},
       10,
       0,
       {true, true}},
      {"identical equalities with other sides: the first is left empty, 0 = -1",
       {{{1, 2, 3}, 'E', 4}, {{1, 2, 3}, 'E', 5}},
       3,
       1,
       {true, true}},
      {"20-entry equalities: too few matches beside an inequality",
       {long_row(20, 'E', 9, 10, 3), long_row(20, 'L', 9, 10, 4)},
       20,
       0,
       {true, true}},
      {"30-entry L rows without slack room stay",
       {long_row(30, 'L', 50, 15, 3), long_row(30, 'L', 50, 15, 5)},
       30,
       0,
       {true, true}},
      {"leading entries differ: no pair",
       {long_row(30, 'E', 9, 0, 2), long_row(30, 'E', 9)},
       30,
       0,
       {true, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = make_dense_mip(c.n, 0, 4, c.rows);
    MipKernel k(d, std::vector<bool>(c.n, true));
    EXPECT_EQ(run(k), c.result);
    for (int i = 0; i < k.m; ++i) EXPECT_EQ(k.row_on(i), c.kept[i]) << "row " << i;
    if (c.result == 1) {
      EXPECT_TRUE(k.row(0).empty());
      EXPECT_DOUBLE_EQ(k.rhs[0], -1.0);
    }
  }
}

// Random equalities over four integer columns that share their leading
// entries and differ in one or two later ones: replacing rows by
// differences keeps the set of feasible points.
TEST(SimilarRows, RandomEqualitiesKeepTheirFeasibleSet) {
  std::mt19937 rng(2048);
  std::uniform_int_distribution<int> coef(1, 3), rhs(2, 9), pick(0, 3), bit(0, 1);
  int used = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 4;
    std::vector<DenseRow> rows;
    DenseRow base{{1, 2, double(coef(rng)), double(coef(rng))}, 'E', double(rhs(rng))};
    rows.push_back(base);
    for (int copy = 0; copy < 3; ++copy) {
      DenseRow r = base;
      r.coef[2 + bit(rng)] += pick(rng) - 1;
      if (bit(rng)) r.coef[2 + bit(rng)] += 1;
      r.rhs = base.rhs + pick(rng) - 1;
      rows.push_back(r);
    }
    const auto d = make_dense_mip(n, 0, 3, rows, {1, -1, 2, -1});
    const auto before = tarvo_test::oracle_points(d);
    MipKernel k(d, std::vector<bool>(n, true));
    used += run(k);
    expect_consistent(k);
    ASSERT_EQ(tarvo_test::oracle_points(k.reduced()), before) << "model " << t;
  }
  EXPECT_GT(used, 50);
}

TEST(SimilarRows, CompareRowsOrdersByLeadingEntries) {
  const dup_row_rec a{0, 5, 3, 4, 9, 1, 2.0, 1.0}, b{1, 5, 3, 4, 9, 1, 2.000001, 1.0},
      c{2, 5, 2, 4, 9, 1, 2.0, 1.0}, d{3, 6, 3, 4, 9, 1, 2.0, 1.0};
  EXPECT_EQ(compare_rows(&a, &b), 0);   // coefficients within 1e-5
  EXPECT_EQ(compare_rows(&a, &c), -1);  // larger first column first
  EXPECT_EQ(compare_rows(&c, &a), 1);
  EXPECT_EQ(compare_rows(&a, &d), 1);  // more entries first
}

}  // namespace

namespace model_test {
namespace {

TEST(SimilarRows, DiagnosticListsTheRowsHoldingBothColumns) {
  const auto d = make_dense_mip(3, 0, 4, {{{1, 2, 0}, 'L', 4}, {{3, 4, 1}, 'G', 1}, {{1, 1, 1}, 'E', 2}});
  MipKernel k(d, {true, true, true});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(mip_check_if_same_j1_j2(&k.pd, 0, 1, 0, -1), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\n cnnz1=3 cnnz2=3 "
            "\n irow1=0 irow2=4294967295 a1=3.000000e+00 a2=4.000000e+00 sl=-1 rc=1 rnnz=4 "
            "\n irow1=0 irow2=4294967295 a1=1.000000e+00 a2=1.000000e+00 sl=0 rc=1 rnnz=3 ");
}

class SimilarRowsSolve : public ModelTest {};

// max sum of x over two 30-entry L rows that differ in one coefficient,
// integer x in [0, 5]: the optimum with the similar-row stage on equals
// the one with it off, and the point has the loaded column count.
TEST_F(SimilarRowsSolve, LongInequalityPairsKeepTheOptimum) {
  const int n = 30;
  std::vector<double> a;
  std::vector<int> beg, rows;
  for (int j = 0; j < n; ++j) {
    beg.push_back(static_cast<int>(a.size()));
    const double v = 1 + j % 9;
    a.push_back(v), rows.push_back(0);
    a.push_back(j == 15 ? v + 2 : v), rows.push_back(1);
  }
  beg.push_back(static_cast<int>(a.size()));
  std::vector<double> cost(n);
  for (int j = 0; j < n; ++j) cost[j] = 1 + (7 * j) % 11;
  const std::vector<double> lb(n, 0.0), ub(n, 5.0), rhs{101.5, 97.5};
  double objs[2] = {};
  for (const int level : {3070 - 2048, 3070}) {
    SCOPED_TRACE(level);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    std::string log;
    ZQsetModelLogfunc(
        model_,
        [](ZQmodel *, const char *line, void *text) {
          *static_cast<std::string *>(text) += line;
          return 0;
        },
        &log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, level);
    ASSERT_EQ(ZQloadLPData(model_, 2, n, ZQ_MAX, 0.0, cost.data(), rhs.data(), "LL",
                           static_cast<int>(a.size()), beg.data(), nullptr, a.data(), rows.data(),
                           lb.data(), ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, std::string(n, 'I').c_str()), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &objs[level == 3070]), 0);
    std::vector<double> x(n + 4, -7.0);
    ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    double r0 = 0, r1 = 0;
    for (int j = 0; j < n; ++j) {
      r0 += (1 + j % 9) * x[j];
      r1 += (j == 15 ? 3 + j % 9 : 1 + j % 9) * x[j];
    }
    EXPECT_LE(r0, rhs[0] + 1e-6);
    EXPECT_LE(r1, rhs[1] + 1e-6);
    EXPECT_EQ(x[n], -7.0);  // nothing written past the loaded columns
  }
  EXPECT_NEAR(objs[0], objs[1], 1e-9);
}

}  // namespace
}  // namespace model_test
