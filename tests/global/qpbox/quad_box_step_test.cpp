// Box steps of the quadratic branch and bound: the split of a box on one
// column (never a child outside the box, never a fixed column), the choice
// of the branching column, and the installation of a box in the relaxation,
// which must keep every point of the box that satisfies the products.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "../box_fixture.h"
#include "global/qpbox/qpbox.h"
#include "qp_fixture.h"

using tarvo_test::BoxPtr;
using tarvo_test::fill_box;
using tarvo_test::QpModel;
using tarvo_test::QpData;

namespace {

TEST(QuadBoxSplit, ChildrenStayInsideTheBox) {
  struct Case {
    const char *name;
    char type;
    double l, u, x;
    std::vector<std::pair<double, double>> children;
  };
  const Case cases[] = {
      {"integer at its point", 'I', 0, 10, 3, {{0, 3}, {4, 10}}},
      {"integer at a bound: midpoint", 'I', 0, 10, 0, {{0, 5}, {6, 10}}},
      {"continuous near the upper bound", 'C', 0, 4, 4 - 1e-9, {{0, 2}, {2, 4}}},
      {"continuous inside", 'C', -1, 1, 0.25, {{-1, 0.25}, {0.25, 1}}},
      {"binary", 'B', 0, 1, 0.5, {{0, 0}, {1, 1}}},
      {"binary fixed at 1", 'B', 1, 1, 1, {{1, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BoxPtr work(1, 2), pool(4, 2);
    fill_box(work, {c.l, -1}, {c.u, 1}, {c.x, 0});
    ASSERT_EQ(gopquad_decomp_box(pool, work, 0, c.type, 1e-6), 0);
    ASSERT_EQ(pool->last_box + 1, static_cast<int>(c.children.size()));
    for (int k = 0; k <= pool->last_box; ++k) {
      EXPECT_DOUBLE_EQ(pool.lb(k, 0), c.children[k].first);
      EXPECT_DOUBLE_EQ(pool.ub(k, 0), c.children[k].second);
      EXPECT_DOUBLE_EQ(pool.lb(k, 1), -1);  // the other column keeps its bounds
      EXPECT_DOUBLE_EQ(pool.ub(k, 1), 1);
    }
    EXPECT_DOUBLE_EQ(work->box_lb[0], c.l);  // the work box is left as it came
    EXPECT_DOUBLE_EQ(work->box_ub[0], c.u);
  }
}

QpData bilinear() {
  // min x y + z on [-1, 1]^2 x [0, 1], x + y <= 1.5
  return QpData{"CCC", {-1, -1, 0}, {1, 1, 1}, {0, 0, 1}, {{1, 1, 0}}, "L", {1.5}, {{-1, 0, 1, 1}}};
}

TEST(QuadBoxBranch, PicksTheWidestGapAndSkipsFixedColumns) {
  QpModel q(bilinear());
  dsave d;
  ASSERT_EQ(gopquad_relax_0(q.m, q.m->lb, q.m->ub, nullptr, &d), 0);
  ASSERT_GE(d.count, 1);
  for (double &w : d.weight) w = 1;  // equal weights: the scores follow the gaps alone
  struct Case {
    const char *name;
    std::vector<double> lb, ub, pt;
    int column;
  } cases[] = {
      {"x wider gap", {-1, -1, 0}, {1, 1, 1}, {0, 0.5, 0}, 0},
      {"equal scores: first", {-1, -1, 0}, {1, 1, 1}, {0, 0, 0}, 0},
      {"point at a corner: exact", {-1, -1, 0}, {1, 1, 1}, {1, -1, 0.5}, -1},
      {"x fixed", {0.5, -1, 0}, {0.5, 1, 1}, {0.5, 0, 0}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BoxPtr work(1, 3);
    fill_box(work, c.lb, c.ub, c.pt);
    int col = -9;
    ASSERT_EQ(gopquad_branch(q.m, work, &d, &col), 0);
    EXPECT_EQ(col, c.column);
  }
  ZQdeleteModel(&d.relaxation);
}

TEST(QuadBoxBranch, FractionalIntegerScores) {
  QpModel q(QpData{"CI", {0, 0}, {1, 5}, {1, 1}, {{1, 1}}, "L", {4}, {}});
  dsave d;
  BoxPtr work(1, 2);
  fill_box(work, {0, 0}, {1, 5}, {0.5, 2.4});
  int col = -9;
  ASSERT_EQ(gopquad_branch(q.m, work, &d, &col), 0);
  EXPECT_EQ(col, 1);
  fill_box(work, {0, 0}, {1, 5}, {0.5, 2});
  ASSERT_EQ(gopquad_branch(q.m, work, &d, &col), 0);
  EXPECT_EQ(col, -1);
}

// Linear rows of the relaxation at the point x (model columns) extended by
// the recorded products; true when every row with only linear entries holds.
bool relaxation_holds(const ZQmodel *r, const dsave &d, const std::vector<double> &x) {
  std::vector<double> v(r->nvars, 0.0);
  for (size_t j = 0; j < x.size(); ++j) v[j] = x[j];
  for (int t = 0; t < d.count; ++t) v[d.aux[t]] = x[d.col1[t]] * x[d.col2[t]];
  std::vector<double> a(r->ncons, 0.0);
  std::vector<char> quad(r->ncons, 0);
  for (int b = 0; b < r->nqcrows; ++b)
    if (r->qc_row[b] >= 0) quad[r->qc_row[b]] = 1;
  for (int j = 0; j < r->nvars; ++j)
    for (int p = r->acol_beg[j]; p < r->acol_beg[j] + r->acol_len[j]; ++p) a[r->arow[p]] += r->acoef[p] * v[j];
  for (int i = 0; i < r->ncons; ++i) {
    if (quad[i]) continue;
    const double tol = 1e-9 * (1 + std::fabs(r->rhs[i]));
    const char s = r->contype[i];
    if ((s == 'L' && a[i] > r->rhs[i] + tol) || (s == 'G' && a[i] < r->rhs[i] - tol) ||
        (s == 'E' && std::fabs(a[i] - r->rhs[i]) > tol))
      return false;
  }
  return true;
}

TEST(QuadBoxInstall, RelaxationHoldsOverTheInstalledBoxAndIsTight) {
  QpModel q(bilinear());
  dsave d;
  ASSERT_EQ(gopquad_relax_0(q.m, q.m->lb, q.m->ub, nullptr, &d), 0);
  ASSERT_NE(d.relaxation, nullptr);
  const std::vector<double> lb = {0.25, -0.5, 0}, ub = {1, 0.75, 1};
  BoxPtr work(1, 3);
  fill_box(work, lb, ub, {0.5, 0, 0});
  ASSERT_EQ(gopquad_modify_model(d.relaxation, work, &d), 0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_DOUBLE_EQ(d.relaxation->lb[j], lb[j]);
    EXPECT_DOUBLE_EQ(d.relaxation->ub[j], ub[j]);
  }
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u01(0, 1);
  for (int s = 0; s < 500; ++s) {
    std::vector<double> x(3);
    for (int j = 0; j < 3; ++j) x[j] = lb[j] + (ub[j] - lb[j]) * u01(gen);
    if (x[0] + x[1] > 1.5) continue;
    ASSERT_TRUE(relaxation_holds(d.relaxation, d, x)) << x[0] << " " << x[1];
  }
  // At a corner of the new box the four rows pin the product: a product
  // value off by 0.01 violates one of them.
  const std::vector<double> corner = {1, -0.5, 0};
  EXPECT_TRUE(relaxation_holds(d.relaxation, d, corner));
  const int w = d.aux[0];
  std::vector<double> full(d.relaxation->nvars, 0.0);
  full[0] = 1, full[1] = -0.5, full[w] = -0.5 + 0.01;
  int violated = 0;
  for (int i = 0; i < d.relaxation->ncons; ++i) {
    double a = 0;
    for (int j = 0; j < d.relaxation->nvars; ++j)
      for (int p = d.relaxation->acol_beg[j]; p < d.relaxation->acol_beg[j] + d.relaxation->acol_len[j]; ++p)
        if (d.relaxation->arow[p] == i) a += d.relaxation->acoef[p] * full[j];
    const char t = d.relaxation->contype[i];
    if ((t == 'L' && a > d.relaxation->rhs[i] + 1e-9) || (t == 'G' && a < d.relaxation->rhs[i] - 1e-9)) ++violated;
  }
  EXPECT_GT(violated, 0);
  ZQdeleteModel(&d.relaxation);
}

}  // namespace
