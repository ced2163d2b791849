// Indicator detection on small two-way matrices (which binary switches
// which variable, and the value it takes at least when on), and the two
// perspective rewrites of a term c/2 x^2: the epigraph column with its
// bounds, cost or row entry, the rotated cone block, and the list entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "global/qp/qp_perspective.h"
#include "model/side_records.h"

namespace {

// A dense matrix in both compressed forms.
struct TwoWay {
  int m = 0, n = 0;
  std::vector<int> cbeg, clen, crow, rbeg, rlen, rcol;
  std::vector<double> cval, rval;
  TwoWay(const std::vector<std::vector<double>> &a) : m((int)a.size()), n((int)a[0].size()) {
    for (int j = 0; j < n; ++j) {
      cbeg.push_back((int)crow.size());
      for (int i = 0; i < m; ++i)
        if (a[i][j] != 0) crow.push_back(i), cval.push_back(a[i][j]);
      clen.push_back((int)crow.size() - cbeg.back());
    }
    for (int i = 0; i < m; ++i) {
      rbeg.push_back((int)rcol.size());
      for (int j = 0; j < n; ++j)
        if (a[i][j] != 0) rcol.push_back(j), rval.push_back(a[i][j]);
      rlen.push_back((int)rcol.size() - rbeg.back());
    }
  }
};

struct Found {
  std::vector<int> map;
  std::vector<double> on;
  int count = 0;
};

Found detect(const TwoWay &w, const std::vector<double> &rhs, const std::string &rtype,
             const char *vtype, const std::vector<double> &lb, const std::vector<double> &ub) {
  Found f;
  f.map.assign(w.n, -7);
  f.on.assign(w.n, -7);
  EXPECT_EQ(perspective_reformulation_check(w.n, w.cbeg.data(), w.clen.data(), w.crow.data(),
                                            w.rbeg.data(), w.rlen.data(), w.rcol.data(), 1e-10,
                                            w.rval.data(), rhs.data(), rtype.c_str(), vtype,
                                            lb.data(), ub.data(), f.on.data(), &f.count,
                                            f.map.data()),
            0);
  return f;
}

TEST(PerspectiveCheck, IndicatorsAndOnValues) {
  struct Case {
    const char *what;
    std::vector<std::vector<double>> a;  // columns x, z (, z2)
    std::vector<double> rhs;
    std::string rtype;
    const char *vtype;
    std::vector<double> ub;
    int indicator;  // of x, -1 none
    double on;
  };
  const Case cases[] = {
      {"upper link", {{1, -10}}, {0}, "L", "CB", {10, 1}, 1, 0},
      {"upper and lower link", {{1, -10}, {1, -2}}, {0, 0}, "LG", "CB", {10, 1}, 1, 2},
      {"right-hand side 1", {{1, -10}}, {1}, "L", "CB", {10, 1}, -1, 0},
      {"equality row", {{1, -10}}, {0}, "E", "CB", {10, 1}, -1, 0},
      {"no types", {{1, -10}}, {0}, "L", nullptr, {10, 1}, -1, 0},
      {"integer up to 3", {{1, -10}}, {0}, "L", "CI", {10, 3}, -1, 0},
      {"integer up to 1", {{1, -10}}, {0}, "L", "CI", {10, 1}, 1, 0},
      {"first linked binary", {{1, 0, -4}, {1, -5, 0}}, {0, 0}, "LL", "CBB", {10, 1, 1}, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const TwoWay w(c.a);
    const std::vector<double> lb(w.n, 0.0);
    const Found f = detect(w, c.rhs, c.rtype, c.vtype, lb, c.ub);
    EXPECT_EQ(f.map[0], c.indicator + 1);
    EXPECT_EQ(f.count, c.indicator >= 0 ? 1 : 0);
    EXPECT_EQ(f.on[0], c.on);
  }
}

// Buffers of a triplet model with room for a few more columns.
struct Buffers {
  int nvars = 2, annz = 0;
  std::vector<double> cost{0, 0, 0, 0}, lb{0, 0, 0, 0}, ub{6, 1, 0, 0}, start{2, 1, 0, 0};
  std::vector<int> arow = std::vector<int>(4), acol = std::vector<int>(4);
  std::vector<double> aval = std::vector<double>(4);
  persp_model pm() {
    return {&nvars, cost.data(), lb.data(), ub.data(), start.data(), &annz,
            arow.data(), acol.data(), aval.data()};
  }
};

TEST(PerspectiveRewrite, ObjectiveTermBecomesEpigraphWithRotatedCone) {
  Buffers b;
  const int vars[] = {0}, indmap[] = {2, 0};
  const double coef[] = {4};
  int qnnz = 0, q1[4], q2[4], ncone = 0, beg[4];
  char type[4];
  perspective_reformulation(1, vars, coef, indmap, -1, b.pm(), &qnnz, q1, q2, &ncone, beg, type);
  ASSERT_EQ(b.nvars, 3);
  EXPECT_EQ(b.cost[2], 4.0);
  EXPECT_EQ(b.ub[2], 18.0);  // x <= 6: t <= 36 / 2
  EXPECT_EQ(b.start[2], 2.0);
  ASSERT_EQ(ncone, 1);
  EXPECT_EQ(type[0], 'R');
  EXPECT_EQ(beg[0], 0);
  EXPECT_EQ(beg[1], 2);
  EXPECT_EQ(q1[0], 2);  // (t, z), then x
  EXPECT_EQ(q2[0], 1);
  EXPECT_EQ(q1[1], 0);

  // In a row the epigraph column enters the row instead of the objective.
  Buffers r;
  qnnz = 0, ncone = 0;
  perspective_reformulation(1, vars, coef, indmap, 3, r.pm(), &qnnz, q1, q2, &ncone, beg, type);
  EXPECT_EQ(r.cost[2], 0.0);
  ASSERT_EQ(r.annz, 1);
  EXPECT_EQ(r.arow[0], 3);
  EXPECT_EQ(r.acol[0], 2);
  EXPECT_EQ(r.aval[0], 4.0);
}

TEST(PerspectiveRewrite, ListFormRecordsTheEntryAndGrows) {
  Buffers b;
  ZQpersp_data list{0, 1, nullptr, nullptr, nullptr, nullptr};
  list.value = static_cast<double *>(std::malloc(sizeof(double)));
  list.x = static_cast<int *>(std::malloc(sizeof(int)));
  list.t = static_cast<int *>(std::malloc(sizeof(int)));
  list.z = static_cast<int *>(std::malloc(sizeof(int)));
  const int vars[] = {0}, indmap[] = {2, 0};
  const double coef[] = {4}, onval[] = {1.5, 0};
  ASSERT_EQ(perspective_cuts_setup(&list, -1, 1, vars, coef, indmap, onval, b.pm()), 0);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.capacity, 2);
  EXPECT_EQ(list.value[0], 1.5);
  EXPECT_EQ(list.x[0], 0);
  EXPECT_EQ(list.t[0], 2);
  EXPECT_EQ(list.z[0], 1);
  EXPECT_EQ(b.cost[2], 4.0);
  std::free(list.value), std::free(list.x), std::free(list.t), std::free(list.z);
}

}  // namespace
