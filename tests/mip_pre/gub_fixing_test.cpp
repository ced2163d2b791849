// The GUB fixing pass on working records: rows holding an "exactly one"
// row's literals lose their other literals; rows that are not over unit
// binaries, or whose literal side is not 1, are left alone. Every point of
// each reduced model replays into the model, and the enumerated optimum
// survives.
#include <gtest/gtest.h>

#include <random>

#include "mip_pre/gub_fix_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

TEST(GubFixing, FixesTheOtherLiteralsOfRowsHoldingAnEquality) {
  // x0 + x1 = 1 is the equality. Rows that hold both its literals:
  //   x0 + x1 + x2 <= 1                 -> x2 = 0
  //   x0 + x1 + x4 - x3 <= 0            -> literals x0,x1,x4,(1-x3): x4 = 0, x3 = 1
  //   -x0 - x1 - x6 >= -1               -> x6 = 0
  // x0 + x5 <= 1 lacks x1 and x1 - x0 + x7 <= 1 holds x0 complemented.
  auto d = make_dense_mip(8, 0, 1,
                          {{{1, 1, 0, 0, 0, 0, 0, 0}, 'E', 1},
                           {{1, 1, 1, 0, 0, 0, 0, 0}, 'L', 1},
                           {{1, 1, 0, -1, 1, 0, 0, 0}, 'L', 0},
                           {{-1, -1, 0, 0, 0, 0, -1, 0}, 'G', -1},
                           {{1, 0, 0, 0, 0, 1, 0, 0}, 'L', 1},
                           {{-1, 1, 0, 0, 0, 0, 0, 1}, 'L', 1}},
                          {1, 2, -1, 1, -2, -1, -3, -1});
  gubfix_test::GubKernel k(d);
  ASSERT_EQ(k.pass(), 1);
  gubfix_test::expect_consistent(k);
  gubfix_test::expect_reduced_points_replay(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubFixing, ALiteralSetToOneByAFixingEndsItsRowsUse) {
  // Row 0 (literals x0, x3, 1-x4) sits in row 1, whose other literals go to
  // 0: x1 = 1, x2 = x5 = 0. Row 3 then holds the literal 1 - x5 = 1, so its
  // live literals x0, x3 are 0; read as "exactly one of x0, x3" it would fix
  // x4 = 1 through row 0 and lose the point x = (0,1,0,0,0,0,0). Under every
  // objective the optimum survives.
  auto d = make_dense_mip(7, 0, 1,
                          {{{1, 0, 0, 1, -1, 0, 0}, 'E', 0},
                           {{1, -1, 1, 1, -1, 1, 0}, 'E', -1},
                           {{0, 0, 0, -1, -1, 0, 1}, 'G', 0},
                           {{1, -1, 0, 1, 0, -1, 0}, 'E', -1}},
                          {1, 0, 0, 1, 0, 0, 0});
  const std::vector<std::vector<double>> costs = {
      {1, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, -1, 0, 0}, {1, 2, -1, 3, -2, 1, 1}};
  for (const auto &c : costs)
    for (int sense : {1, -1}) {
      d.cost = c, d.objsense = sense;
      gubfix_test::GubKernel k(d);
      ASSERT_GE(k.pass(), 0);
      gubfix_test::expect_consistent(k);
      gubfix_test::expect_reduced_points_replay(k);
      expect_replay(k, tarvo_test::oracle_optimum(d));
    }
}

TEST(GubFixing, LeavesRowsThatAreNotGubRows) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    bool x1_int_range;  // x1 in [0, 2] instead of binary
  };
  const std::vector<Case> cases = {
      {"equality side 2", {{{1, 1, 0}, 'E', 2}, {{1, 1, 1}, 'L', 2}}, false},
      {"coefficient 2", {{{1, 2, 0}, 'E', 2}, {{1, 2, 1}, 'L', 2}}, false},
      {"general integer", {{{1, 1, 0}, 'E', 1}, {{1, 1, 1}, 'L', 1}}, true},
  };
  for (const Case &c : cases) {
    auto d = make_dense_mip(3, 0, 1, c.rows, {1, 1, -1});
    if (c.x1_int_range) d.ub[1] = 2;
    gubfix_test::GubKernel k(d);
    EXPECT_EQ(k.pass(), 0) << c.name;
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(k.present(j)) << c.name << " column " << j;
  }
}

// GUB rows that contain no equality still meet the other steps (dominance
// among their members, the covering row against the equality): the
// optimum survives.
TEST(GubFixing, GubRowsWithoutContainedEqualities) {
  const std::vector<std::vector<DenseRow>> models = {
      {{{1, 1, 0}, 'L', 1}, {{1, 1, 1}, 'L', 1}},
      {{{1, 1, 0}, 'E', 1}, {{1, 1, 1}, 'G', 1}},
  };
  for (const auto &rows : models) {
    auto d = make_dense_mip(3, 0, 1, rows, {1, 1, -1});
    gubfix_test::GubKernel k(d);
    ASSERT_GE(k.pass(), 0);
    gubfix_test::expect_consistent(k);
    gubfix_test::expect_reduced_points_replay(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// A GUB equation E that holds an equality GUB row r with one member more
// fixes that member's literal at 0 and drops r. Here r was left by an
// earlier subtraction of another equation from a longer row, so r's slots
// still name the subtracted columns; one of them was E's extra member, its
// mark was cleared with r's, it stayed free, and the point with it at the
// other value replayed outside the dropped row.
TEST(GubFixing, EquationHoldingAnEqualityRowFixesItsExtraMember) {
  const std::vector<std::vector<DenseRow>> models = {
      // x1 + x5 + x6 = 1 (twice) is subtracted from row 3, leaving
      // x2 + x3 = 1 inside the equation (1 - x1) + x2 + x3 = 1 (row 2),
      // whose extra literal 1 - x1 must be 0.
      {{{1, 1, 0, 0, 1, 1, 1}, 'E', 1},
       {{1, 1, 0, 0, 1, 1, 1}, 'E', 1},
       {{1, -1, 1, 1, 1, 0, 0}, 'E', 0},
       {{0, 1, 1, 1, 1, 1, 1}, 'E', 2}},
      // x3 + x5 + x6 = 1 (twice) subtracted from row 2 leaves x1 + x4 = 1
      // inside x0 + x1 + x2 + x3 + x4 = 1: x0, x2 and x3 are 0.
      {{{0, 0, 0, 1, 0, 1, 1}, 'E', 1},
       {{0, 0, 0, 1, 0, 1, 1}, 'E', 1},
       {{0, 1, 0, 1, 1, 1, 1}, 'E', 2},
       {{1, 1, 1, 1, 1, 0, 0}, 'E', 1}},
  };
  for (size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(i);
    for (int sense : {1, -1}) {
      const auto d = make_dense_mip(7, 0, 1, models[i], {2, -3, 1, 0, 2, -2, 1}, sense);
      gubfix_test::GubKernel k(d);
      ASSERT_GE(k.pass(), 0);
      gubfix_test::expect_consistent(k);
      gubfix_test::expect_reduced_points_replay(k);
      expect_replay(k, tarvo_test::oracle_optimum(d));
    }
  }
}

// Cost dominance in a GUB row: a member that may go to 1 (list B) lets a
// costlier member whose rows all lock it one way (list A by its column
// class) go to 0, unless one of its rows does block lowering it; then its
// class is set so that it is not tried again. The next member of list B
// found the class no longer one-way, took the column for one lowered by
// a code of the row and fixed it anyway. In both models the kernel's
// follow-up of an earlier fixing substitutes a column into the GUB row, so
// the blocked column's class is older than its rows.
TEST(GubFixing, CostDominanceLeavesABlockedColumnAlone) {
  struct Case {
    std::vector<DenseRow> rows;
    std::vector<double> cost;
    int sense;
  };
  const std::vector<Case> cases = {
      {{{{0, 1, 1, 0, 0, 1, 0}, 'E', 2},
        {{0, 1, 0, 1, 0, 0, 0}, 'G', 0},
        {{0, 0, 0, 0, -1, 2, 0}, 'L', 0},
        {{1, 0, -1, 0, -1, 0, -1}, 'G', 0},
        {{2, -1, 0, 0, 0, 0, 1}, 'L', 1}},
       {-3, 3, -3, -2, 4, -2, -4},
       -1},
      {{{{0, 0, 1, 1, 0, 0, 0}, 'L', 1},
        {{0, -4, 0, 0, 0, 5, 0}, 'L', 0},
        {{0, 0, -1, 0, 0, 1, -1}, 'E', 0},
        {{0, 0, 0, 2, -1, 0, 0}, 'L', 1},
        {{0, -1, 0, -1, -1, 0, 1}, 'G', 0}},
       {-4, -1, -3, -4, 4, -1, -4},
       1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto d = make_dense_mip(7, 0, 1, cases[i].rows, cases[i].cost, cases[i].sense);
    ASSERT_TRUE(tarvo_test::oracle_optimum(d).has_value());
    gubfix_test::GubKernel k(d);
    const int r = k.pass();
    EXPECT_GE(r, 0) << "a model with points found infeasible";
    if (r < 0) continue;
    gubfix_test::expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Random all-binary models built around GUB rows (unit coefficients, a
// literal side of 1 in most rows): every reduced point replays into the
// model and the optimum replays.
TEST(GubFixing, RandomModelsKeepTheOptimum) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coin(0, 3), sense(0, 2), c(-3, 3), shift(-1, 1);
  int fixed = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 7, m = 4;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), "ELG"[sense(rng)], 0.0};
      int neg = 0;
      for (int j = 0; j < n; ++j)
        if (coin(rng) < 2) {
          r.coef[j] = coin(rng) == 0 ? -1 : 1;
          neg += r.coef[j] < 0;
        }
      // Literal side 1 (rarely off by one), in the row's own orientation.
      double side = 1 - neg + (coin(rng) == 0 ? shift(rng) : 0);
      if (r.sense == 'G')
        for (double &v : r.coef) v = -v;
      r.rhs = r.sense == 'G' ? -side : side;
      rows.push_back(r);
    }
    // Chains of rows holding the first one's literals are what the pass
    // reads: copy row 0's entries into row 1 most of the time.
    if (coin(rng) != 0) {
      rows[0].sense = 'E';
      const double s1 = rows[1].sense == 'G' ? -1 : 1;
      for (int j = 0; j < n; ++j)
        if (rows[0].coef[j] != 0) rows[1].coef[j] = s1 * rows[0].coef[j];
      int neg = 0;
      for (int j = 0; j < n; ++j) neg += s1 * rows[1].coef[j] < 0;
      rows[1].rhs = s1 * (1 - neg);
    }
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    const auto d = make_dense_mip(n, 0, 1, rows, cost, t % 2 ? -1 : 1);
    gubfix_test::GubKernel k(d);
    const int r = k.pass();
    if (r == PRESOLVE_PASS_INFEASIBLE) {
      EXPECT_FALSE(tarvo_test::oracle_optimum(d).has_value()) << "model " << t;
      continue;
    }
    ASSERT_GE(r, 0) << "model " << t;
    ASSERT_LE(r, 1) << "model " << t;
    fixed += r;
    expect_replay(k, tarvo_test::oracle_optimum(d));
    gubfix_test::expect_consistent(k);
    gubfix_test::expect_reduced_points_replay(k);
    if (::testing::Test::HasFailure()) {
      std::string dump;
      for (const DenseRow &r : rows) {
        for (double v : r.coef) dump += std::to_string(static_cast<int>(v)) + " ";
        dump += std::string(1, r.sense) + " " + std::to_string(r.rhs) + "\n";
      }
      ADD_FAILURE() << "model " << t << "\n" << dump;
      return;
    }
  }
  EXPECT_GT(fixed, 40);  // the family does exercise the fixing
}

}  // namespace

namespace {

// A random row of one of the shapes the pass works on: a GUB row, a
// general knapsack, a switch row "u lit(y) + u unit literals <= u", a unit
// row or a one-coefficient row.
tarvo_test::DenseRow random_binary_row(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> kind(0, 4), coin(0, 2), coef(1, 5), pick(0, n - 1);
  tarvo_test::DenseRow r{std::vector<double>(n, 0.0), 'L', 0.0};
  std::vector<int> cols;
  for (int j = 0; j < n; ++j)
    if (coin(rng) == 0) cols.push_back(j);
  if (cols.size() < 2) cols = {pick(rng), (pick(rng) + 1) % n};
  if (cols[0] == cols[1] && cols.size() == 2) cols[1] = (cols[0] + 1) % n;
  int neg = 0;
  const int k = kind(rng);
  for (int j : cols) {
    const double s = coin(rng) == 0 ? -1.0 : 1.0;
    r.coef[j] = s * (k == 1 ? coef(rng) : 1.0);
    neg += s < 0;
  }
  const int u = static_cast<int>(cols.size()) - 1;
  if (k == 2) {  // switch row: the first column carries u
    r.coef[cols[0]] = r.coef[cols[0]] < 0 ? -u : u;
    neg = 0;
    for (int j : cols) neg += r.coef[j] < 0;
    r.rhs = u - (r.coef[cols[0]] < 0 ? u : 0) - (neg - (r.coef[cols[0]] < 0));
  } else if (k == 1) {
    double sum = 0;
    for (int j : cols) sum += std::fabs(r.coef[j]);
    r.rhs = std::floor(sum / 2);
    for (int j : cols) r.rhs += r.coef[j] < 0 ? r.coef[j] : 0;
  } else if (k == 4) {  // one non-unit coefficient
    r.coef[cols[0]] *= coef(rng) + 1;
    r.rhs = 1 + coin(rng) - neg;
  } else {
    r.rhs = (k == 3 ? 2 : 1) - neg;
  }
  const int sense = coin(rng);
  if (sense == 1) {
    r.sense = 'G';
    for (double &v : r.coef) v = -v;
    r.rhs = -r.rhs;
  } else if (sense == 2 && k != 1 && k != 2) {
    r.sense = 'E';
  }
  return r;
}

}  // namespace

// Random binary models mixing GUB, knapsack, switch and unit rows: the
// pass keeps the optimum (or finds the model infeasible when it is), lets
// in no point, and leaves the matrix consistent.
TEST(GubFixing, RandomKnapsackAndSwitchModels) {
  std::mt19937 rng(29);
  std::uniform_int_distribution<int> c(-4, 4), rows(3, 5);
  int changed = 0;
  for (int t = 0; t < 600; ++t) {
    const int n = 7, m = rows(rng);
    std::vector<DenseRow> rs;
    for (int i = 0; i < m; ++i) rs.push_back(random_binary_row(rng, n));
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    const auto d = make_dense_mip(n, 0, 1, rs, cost, t % 2 ? -1 : 1);
    gubfix_test::GubKernel k(d);
    const int r = k.pass();
    const auto opt = tarvo_test::oracle_optimum(d);
    if (r == PRESOLVE_PASS_INFEASIBLE) {
      EXPECT_FALSE(opt.has_value()) << "model " << t;
    } else {
      ASSERT_GE(r, 0) << "model " << t;
      ASSERT_LE(r, 1) << "model " << t;
      changed += r;
      gubfix_test::expect_consistent(k);
      gubfix_test::expect_reduced_points_replay(k);
      expect_replay(k, opt);
    }
    if (::testing::Test::HasFailure()) {
      std::string dump;
      for (const DenseRow &row : rs) {
        for (double v : row.coef) dump += std::to_string(static_cast<int>(v)) + " ";
        dump += std::string(1, row.sense) + " " + std::to_string(row.rhs) + "\n";
      }
      for (double v : cost) dump += std::to_string(static_cast<int>(v)) + " ";
      ADD_FAILURE() << "model " << t << " (sense " << d.objsense << ")\n" << dump;
      return;
    }
  }
  EXPECT_GT(changed, 100);
}

namespace {

// x5 >= x1 + x2 + x4 and x5 <= x1 read as two GUB rows over x1 and x5 with
// opposite literals: x2 and x4 go to 0 and x5 <= x1 becomes x5 = x1. The
// row checks after those fixings read 2 x0 - x1 = 0 (x2 gone) and tighten
// x1 to 0 but leave it in its rows; the four-member step then took
// x5 - x1 = 0 for a GUB equality over two free binaries and dropped it,
// and x5 was left free (x5 = 1 replayed outside x5 <= x1).
TEST(GubFixing, ColumnFixedByTheRowChecksLeavesItsRows) {
  const auto d = make_dense_mip(7, 0, 1,
                                {{{-1, 1, 0, 0, 0, 0, 0}, 'E', 0},
                                 {{2, -1, -1, 0, 0, 0, 0}, 'E', 0},
                                 {{0, -1, -1, 0, -1, 1, 0}, 'G', 0},
                                 {{0, -1, 0, 0, 0, 1, 0}, 'L', 0},
                                 {{0, -3, -1, 2, 4, 0, 0}, 'L', 1}},
                                {-2, -1, -2, -1, 3, -1, 2});
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    auto ds = d;
    ds.objsense = sense;
    gubfix_test::GubKernel k(ds);
    ASSERT_GE(k.pass(), 0);
    gubfix_test::expect_consistent(k);
    gubfix_test::expect_reduced_points_replay(k);
    expect_replay(k, tarvo_test::oracle_optimum(ds));
  }
}

}  // namespace
