// Relation markers of a binary column (set-packing rows, rows of unit
// binaries switched by one coefficient, the conflict graph) and the
// corrections they bring to the implications of a tableau row whose basic
// column is that binary. Markers and everything derived from them are
// checked against every integer point of small models.
#include <random>

#include "mip/cuts/cut_basis.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class BasisMarkerTest : public CutTest {
 protected:
  // Row classes over the loaded bounds, as the root set-up computes them,
  // and the column-wise matrix the markers read.
  // A fresh model for the next fixture of a table.
  void reload(const DenseMip &d, const std::string &types = "") {
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    if (cg_.col_lb) delete_cutgenar(&cg_), cg_ = cutgenar{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    load(d, types);
  }
  void classify() {
    lpdata &lp = b_.lp;
    ASSERT_TRUE(lp.rowclass && lp.arow);
    classify_rows();
    ASSERT_EQ(lpdata_create_acol(&lp), 1);
  }
  int row_class(int i) const { return static_cast<unsigned char>(b_.lp.rowclass[i]); }

  // Markers of binary k with the arrays cleared first.
  void mark(int k) {
    colmark_.assign(d_.n + 1, 0), rowmark_.assign(d_.m + 1, 0);
    scan_col_for_gub_rel2(k, search_view_of(&b_), b_.lb, b_.ub, colmark_.data(), rowmark_.data());
  }

  // Every marker of k states a fact of every integer point.
  void expect_markers_true(int k) {
    for (const auto &x : oracle_points(d_)) {
      for (int j = 0; j < d_.n; ++j) {
        const int mk = colmark_[j];
        if (mk == 0) continue;
        const double on = mk == 1 || mk == -1 ? 1.0 : 0.0, forced = mk > 0 ? 0.0 : 1.0;
        if (x[k] == on) {
          EXPECT_EQ(x[j], forced) << "k " << k << " column " << j << " marker " << mk;
        }
      }
      for (int i = 0; i < d_.m; ++i) {
        if (rowmark_[i] == 0) continue;
        double act = 0;
        for (int j = 0; j < d_.n; ++j) act += d_.at(i, j) * x[j];
        if (x[k] == (rowmark_[i] == 1 ? 1.0 : 0.0)) {
          EXPECT_NEAR(act, d_.rhs[i], 1e-9) << "k " << k << " row " << i << " marker " << rowmark_[i];
        }
      }
    }
  }

  // The cut arrays over the loaded bounds with an empty derived-bound list.
  void arrays() {
    cg_ = cutgenar{};
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 100), 1);
    cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
    bounds_ = bound_list{};
    cg_.bounds = &bounds_;
    load_lb_ub_rhs(&ctx_, &cg_);
  }
  void TearDown() override {
    if (cg_.col_lb) delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // Derived bound of column j on one side, or nan.
  double derived(int j, bool lower) const {
    for (int t = 0; t < bounds_.bound_count; ++t)
      if (bounds_.key[t] == (lower ? ~j : j)) return bounds_.value[t];
    return std::nan("");
  }
  void expect_bounds_valid() {
    for (const auto &x : oracle_points(d_))
      for (int t = 0; t < bounds_.bound_count; ++t) {
        const int key = bounds_.key[t], j = key >= 0 ? key : ~key;
        if (key >= 0) EXPECT_LE(x[j], bounds_.value[t] + 1e-9) << "upper bound of " << j;
        else EXPECT_GE(x[j], bounds_.value[t] - 1e-9) << "lower bound of " << j;
      }
  }

  std::vector<int> colmark_, rowmark_;
  cutgenar cg_{};
  bound_list bounds_{};
};

TEST_F(BasisMarkerTest, MarkersReadTheClassRowsAndTheGraph) {
  // r0: x0 + x1 + x2 <= 1 (set packing); r1: x0 - x3 >= 0 (reversed set
  // packing); r2: x1 + x4 + x5 + 2 x6 <= 2 (unit binaries switched by x6).
  DenseMip d = make_dense_mip(7, 0, 1,
                              {{{1, 1, 1, 0, 0, 0, 0}, 'L', 1},
                               {{1, 0, 0, -1, 0, 0, 0}, 'G', 0},
                               {{0, 1, 0, 0, 1, 1, 2}, 'L', 2}},
                              {1, 1, 1, 1, 1, 1, 1});
  load(d);
  classify();
  if (HasFatalFailure()) return;
  EXPECT_EQ(row_class(0), 3);
  EXPECT_EQ(row_class(1), 15);
  EXPECT_EQ(row_class(2), 6);
  mark(0);
  EXPECT_EQ(colmark_, (std::vector<int>{0, 1, 1, 2, 0, 0, 0, 0}));
  EXPECT_EQ(rowmark_, (std::vector<int>{1, 2, 0, 0}));
  expect_markers_true(0);
  mark(6);  // the switch: every unit literal of its row
  EXPECT_EQ(colmark_, (std::vector<int>{0, 1, 0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(rowmark_, (std::vector<int>{0, 0, 1, 0}));
  mark(4);  // a unit literal: only the switch, and the row stays unmarked
  EXPECT_EQ(colmark_, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(rowmark_, (std::vector<int>{0, 0, 0, 0}));
  // Graph: x2 = 1 excludes x5 = 0, x2 = 0 excludes x4 = 1.
  cgraph *g = cgraph_create(7, 100);
  ASSERT_NE(g, nullptr);
  cgraph_add_edge(g, 2, 5 + 7, 1, 0);
  cgraph_add_edge(g, 2 + 7, 4, 1, 0);
  void *before = b_.cgraph;
  b_.cgraph = g;
  mark(2);
  b_.cgraph = before;
  cgraph_destroy(&g);
  EXPECT_EQ(colmark_[5], -1);
  EXPECT_EQ(colmark_[4], 2);
  EXPECT_EQ(colmark_[0], 1);  // from r0
}

// Random binary models with set-packing and switch rows in all
// orientations (literals complemented at random, '<=', '>=' and '=') and a
// conflict graph of true conflicts: every marker of every column holds on
// every integer point.
DenseMip structured_model(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> pick(0, n - 1), coin(0, 1), knap(-3, 6), cost(-6, 4);
  std::vector<DenseRow> rows;
  const auto literal_row = [&](const std::vector<int> &cols, const std::vector<double> &w, double cap) {
    DenseRow r{std::vector<double>(n, 0.0), 'L', cap};
    for (size_t t = 0; t < cols.size(); ++t) {
      const bool compl_ = coin(rng);
      r.coef[cols[t]] += compl_ ? -w[t] : w[t];
      if (compl_) r.rhs -= w[t];
    }
    const int form = std::uniform_int_distribution<int>(0, 2)(rng);
    if (form == 1) {  // the same row as '>='
      for (double &v : r.coef) v = -v;
      r.rhs = -r.rhs, r.sense = 'G';
    } else if (form == 2 && cap == 1) {
      r.sense = 'E';  // partitioning
    }
    rows.push_back(r);
  };
  std::vector<int> perm(n);
  for (int j = 0; j < n; ++j) perm[j] = j;
  std::shuffle(perm.begin(), perm.end(), rng);
  literal_row({perm[0], perm[1], perm[2]}, {1, 1, 1}, 1);
  std::shuffle(perm.begin(), perm.end(), rng);
  literal_row({perm[0], perm[1], perm[2], perm[3]}, {1, 1, 1, 2}, 2);
  DenseRow k{std::vector<double>(n), 'L', 0};
  double s = 0;
  for (int j = 0; j < n; ++j) k.coef[j] = knap(rng), s += std::max(0.0, k.coef[j]);
  k.rhs = std::floor(0.6 * s);
  rows.push_back(k);
  std::vector<double> c(n);
  for (double &v : c) v = cost(rng);
  return make_dense_mip(n, 0, 1, rows, c);
}

// Edges for every pair of literals no integer point makes both true.
cgraph *true_conflicts(const DenseMip &d, std::mt19937 &rng) {
  const int n = d.n;
  cgraph *g = cgraph_create(n, n + 1000);
  const auto pts = oracle_points(d);
  const auto holds = [&](const std::vector<double> &x, int lit) {
    return lit < n ? x[lit] == 1.0 : x[lit - n] == 0.0;
  };
  std::uniform_int_distribution<int> keep(0, 2);
  for (int p = 0; p < 2 * n; ++p)
    for (int q = p + 1; q < 2 * n; ++q) {
      if (q == p + n || keep(rng) != 0) continue;
      bool both = false;
      for (const auto &x : pts) both = both || (holds(x, p) && holds(x, q));
      if (!both) cgraph_add_edge(g, p, q, 1, 0);
    }
  return g;
}

TEST_F(BasisMarkerTest, RandomMarkersStateOnlyTrueRelations) {
  std::mt19937 rng(21);
  int classed = 0, marked = 0;
  for (int trial = 0; trial < 40; ++trial) {
    DenseMip d = structured_model(rng, 6);
    if (oracle_points(d).empty()) continue;
    reload(d);
    classify();
    if (HasFatalFailure()) return;
    for (int i = 0; i < d.m; ++i) classed += row_class(i) == 3 || row_class(i) == 6 || row_class(i) == 15;
    cgraph *g = trial % 2 ? true_conflicts(d, rng) : nullptr;
    void *before = b_.cgraph;
    b_.cgraph = g;
    for (int k = 0; k < d.n; ++k) {
      SCOPED_TRACE(testing::Message() << "trial " << trial);
      mark(k);
      for (int v : colmark_) marked += v != 0;
      expect_markers_true(k);
    }
    b_.cgraph = before;
    if (g) cgraph_destroy(&g);
  }
  EXPECT_GT(classed, 40);
  EXPECT_GT(marked, 100);
}

TEST_F(BasisMarkerTest, CorrectedSidesFixTheBasicBinary) {
  // x0 >= x1 (reversed set packing: x0 = 0 forces x1 = 0); y = x2 binary.
  // Tableau rows with basic column x0 (coefficient 1):
  //   x0 + 2 x1 + y = 2: without x0 the rest reaches 3, but with x0 = 0 only
  //     1 (x1 = 0), so x0 = 0 is impossible: x0 >= 1.
  //   x0 + 2 x1 + y = 4: the only point is (1, 1, 1); a side raised by the
  //     whole correction (4 - 3 + 2 = 3) would claim x0 >= 3; x0 >= 1 holds.
  // x0 + x1 <= 1 instead (x0 = 1 forces x1 = 0):
  //   x0 - 2 x1 + y = 0: with x0 = 1 the rest is at least 0, so x0 <= 0.
  struct Case {
    std::vector<double> relation;  // over x0, x1, x2
    char sense;
    double rel_rhs, b;
    std::vector<double> a;
    bool lower;
  } cases[] = {
      {{1, -1, 0}, 'G', 0, 2, {1, 2, 1}, true},
      {{1, -1, 0}, 'G', 0, 4, {1, 2, 1}, true},
      {{1, 1, 0}, 'L', 1, 0, {1, -2, 1}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "b " << c.b);
    DenseRow tableau{c.a, 'E', c.b};
    // The relation's row comes last: its markers are the ones kept.
    DenseMip d = make_dense_mip(3, 0, 1, {tableau, {c.relation, c.sense, c.rel_rhs}}, {1, 1, 1});
    ASSERT_FALSE(oracle_points(d).empty());
    reload(d);
    classify();
    arrays();
    if (HasFatalFailure()) return;
    const int ind[3] = {0, 1, 2};
    const std::vector<double> x{0.5, 0.5, 0.5};
    std::vector<int> cm(4, 0), rm(3, 0);
    cut_stats st{};
    int added = 0;
    basis_row_implications(&ctx_, &cg_, 3, ind, c.a.data(), c.b, 0, x.data(), 10, &added, &st,
                           cm.data(), rm.data());
    EXPECT_EQ(derived(0, c.lower), c.lower ? 1.0 : 0.0);
    expect_bounds_valid();
    expect_pool_valid();
  }
}

TEST_F(BasisMarkerTest, RelationInASideIsNotReadAgainForItsTerm) {
  // x0 + x1 >= 1: x0 = 0 forces x1 = 1, which lowers the greatest activity
  // of the tableau row x0 - x1 + x2 = 0 without x0 by 1 (to 0) for x0 = 0.
  // Reading x1 again would claim "x1 = 1 forces x0 = 1", but (0, 1, 1) is a
  // point: no edge and no cut may say so.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, -1, 1}, 'E', 0}, {{1, 1, 0}, 'G', 1}}, {1, 1, 1});
  load(d);
  classify();
  arrays();
  if (HasFatalFailure()) return;
  ASSERT_EQ(row_class(1), 15);
  cgraph *g = cgraph_create(3, 100);
  ASSERT_NE(g, nullptr);
  void *before = b_.cgraph;
  b_.cgraph = g;
  const int ind[3] = {0, 1, 2};
  const double a[3] = {1, -1, 1};
  const std::vector<double> x{0.2, 0.9, 0.7};
  std::vector<int> cm(4, 0), rm(3, 0);
  cut_stats st{};
  int added = 0;
  basis_row_implications(&ctx_, &cg_, 3, ind, a, 0, 0, x.data(), 10, &added, &st, cm.data(),
                         rm.data());
  b_.cgraph = before;
  int cnt = 0;
  std::vector<int> adj(8);
  cgraph_get_adj_edges(g, 0 + 3, &cnt, adj.data());
  for (int t = 0; t < cnt; ++t) EXPECT_NE(adj[t], 1) << "edge: x0 = 0 with x1 = 1";
  cgraph_destroy(&g);
  expect_pool_valid();
  expect_bounds_valid();
}

TEST_F(BasisMarkerTest, FixedColumnCountsAmongTheRowsTerms) {
  // Tableau row x0 - x1 - x2 + x3 + 5 x4 = 0.0005 over binaries x0..x3 and
  // x4 fixed at 0. Without x0 the rest reaches at most 1, so x1 = 1 forces
  // x0 = 1, by a margin of 0.0005 only: the weak implication is tried on a
  // row of few terms. Counted with the fixed column the row has two
  // positive and two negative terms and it is not; with x4 free (and not
  // binary) it is not either.
  struct Case {
    double ub4;
    int want;
  } cases[] = {{0.0, 0}, {2.0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "ub of x4 " << c.ub4);
    DenseMip d = make_dense_mip(5, 0, 1, {{{1, -1, -1, 1, 5}, 'E', 0.0005}}, {1, 1, 1, 1, 1});
    d.ub[4] = c.ub4;
    reload(d, "BBBBC");
    arrays();
    if (HasFatalFailure()) return;
    const int ind[5] = {0, 1, 2, 3, 4};
    const double a[5] = {1, -1, -1, 1, 5};
    const std::vector<double> x{0.1, 0.6, 0.2, 0.3, 0.0};
    cut_stats st{};
    int added = 0;
    EXPECT_EQ(basis_row_implications(&ctx_, &cg_, 5, ind, a, 0.0005, 0, x.data(), 10, &added, &st,
                                     nullptr, nullptr),
              c.want);
  }
  // Without x4 the row has one positive term: x1 - x0 <= 0, x2 - x0 <= 0 and
  // -x0 - x3 <= -1 (x3 = 0 forces x0 = 1) are filed.
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, -1, -1, 1}, 'E', 0.0005}}, {1, 1, 1, 1});
  reload(d);
  arrays();
  if (HasFatalFailure()) return;
  const int ind[4] = {0, 1, 2, 3};
  const double a[4] = {1, -1, -1, 1};
  const std::vector<double> x{0.1, 0.6, 0.2, 0.3};
  cut_stats st{};
  int added = 0;
  EXPECT_EQ(basis_row_implications(&ctx_, &cg_, 4, ind, a, 0.0005, 0, x.data(), 10, &added, &st,
                                   nullptr, nullptr),
            3);
  expect_pool_valid();
}

TEST_F(BasisMarkerTest, SlackCountsBySignItEntersItsRow) {
  // The row above without x4 and with the slack s of a second row, of slack
  // bound 1e-5, at coefficient -1: x0 - x1 - x2 + x3 - s = 0.0005. The slack
  // of a '>=' row lies in [-1e-5, 0], so -s enters positively: two positive
  // and two negative terms, and the weak implications are not tried. The
  // slack of a '<=' row enters negatively and leaves one positive term:
  // the three cuts are filed as before.
  struct Case {
    char sense;
    int want;
  } cases[] = {{'G', 0}, {'L', 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "sense " << c.sense);
    DenseMip d = make_dense_mip(
        4, 0, 1, {{{1, -1, -1, 1}, 'E', 0.0005}, {{1, 1, 0, 0}, c.sense, c.sense == 'G' ? 0 : 2}},
        {1, 1, 1, 1});
    reload(d);
    arrays();
    if (HasFatalFailure()) return;
    std::vector<double> slack_ub{0, 1e-5};
    double *own = b_.row_slack_ub;  // set up by the search's start; lent here
    b_.row_slack_ub = slack_ub.data();
    const int ind[5] = {0, 1, 2, 3, 4 + 1};
    const double a[5] = {1, -1, -1, 1, -1};
    const std::vector<double> x{0.1, 0.6, 0.2, 0.3};
    cut_stats st{};
    int added = 0;
    EXPECT_EQ(basis_row_implications(&ctx_, &cg_, 5, ind, a, 0.0005, 0, x.data(), 10, &added, &st,
                                     nullptr, nullptr),
              c.want);
    b_.row_slack_ub = own;
  }
}

TEST_F(BasisMarkerTest, PartnerRelationsBoundASwitchedContinuousColumn) {
  // x in [0, 4] switched by y (x <= 4 y), y + z <= 1, w in [0, 2]; the
  // tableau row x - 3 z + w = b of basic x. With y on, z = 0 and x <= b;
  // with y off, x = 0. b = 1: x <= 1 (the row alone allows 4). b = -1: y on
  // cannot hold, so x <= 0; the side alone would say x <= -1 and lose the
  // point (x, y, z, w) = (0, 0, 1, 2).
  struct Case {
    double b, want;
  } cases[] = {{1, 1}, {-1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "b " << c.b);
    DenseMip d = make_dense_mip(4, 0, 1,
                                {{{1, -4, 0, 0}, 'L', 0}, {{0, 1, 1, 0}, 'L', 1},
                                 {{1, 0, -3, 1}, 'E', c.b}},
                                {-1, 1, 1, 1});
    d.ub[0] = 4, d.ub[3] = 2;
    ASSERT_FALSE(oracle_points(d).empty());
    reload(d, "CIII");
    classify();
    arrays();
    if (HasFatalFailure()) return;
    ASSERT_EQ(row_class(1), 3);
    cg_.ivub_link[0] = 1 + 1;  // x <= u y
    cg_.col_flags[0] &= static_cast<unsigned char>(~2u);
    const int ind[3] = {0, 2, 3};
    const double a[3] = {1, -3, 1};
    std::vector<int> cm(5, 0), rm(4, 0);
    EXPECT_EQ(basis_partner_upper_bound(&ctx_, &cg_, 3, ind, a, c.b, 0, cm.data(), rm.data()), 1);
    EXPECT_EQ(derived(0, false), c.want);
    expect_bounds_valid();
  }
}

TEST_F(BasisMarkerTest, RoundsOnClassifiedModelsLoseNoIntegerPoint) {
  // The basis round over classified models (so the markers and their
  // corrections act), with a graph of true conflicts on every other model:
  // pooled cuts, derived bounds and new edges hold for every integer point.
  std::mt19937 rng(5);
  int edges = 0, derived_bounds = 0;
  for (int trial = 0; trial < 60; ++trial) {
    DenseMip d = structured_model(rng, 6);
    if (oracle_points(d).empty()) continue;
    reload(d);
    classify();
    if (HasFatalFailure()) return;
    if (int st = solve_relaxation(); st != 1 && st != 2) continue;
    cgraph *g = trial % 2 ? true_conflicts(d, rng) : cgraph_create(d.n, d.n + 1000);
    ASSERT_NE(g, nullptr);
    void *before = b_.cgraph;
    b_.cgraph = g;
    arrays();
    cut_stats st{};
    int added = 0, last = 0;
    cut_buffers bufs{};
    EXPECT_EQ(new_basis_gomory_cuts(&ctx_, &cg_, 100, &added, 1e-4, &bufs, &st, &last, 4096), 0);
    b_.cgraph = before;
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    derived_bounds += bounds_.bound_count;
    expect_bounds_valid();
    expect_pool_valid();
    const auto points = oracle_points(d);
    std::vector<int> adj(2 * d.n + 1000);
    for (int p = 0; p < 2 * d.n; ++p) {
      int cnt = 0;
      cgraph_get_adj_edges(g, p, &cnt, adj.data());
      for (int t = 0; t < cnt; ++t) {
        const int q = adj[t];
        ++edges;
        const auto holds = [&](const std::vector<double> &x, int lit) {
          return lit < d.n ? x[lit] == 1.0 : x[lit - d.n] == 0.0;
        };
        for (const auto &x : points) EXPECT_FALSE(holds(x, p) && holds(x, q)) << "edge " << p << "-" << q;
      }
    }
    cgraph_destroy(&g);
  }
  EXPECT_GT(edges, 20);
  EXPECT_GT(derived_bounds, 5);
}

}  // namespace
}  // namespace tarvo_test
