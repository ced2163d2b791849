// The implied variable-bound tables beyond the full set-up: the root-only
// rule for mixed rows with several binaries, the refresh between re-solves,
// the link-only set-up of the tree's disaggregation and the link stores of
// the search record. A hunt over random mixed models turns every link each
// set-up makes into its inequality and hands it to the mixed oracle.
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/hunt_env.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

// A link as a dense inequality over the columns.
struct link_row {
  std::vector<double> coef;
  char sense;
  double rhs;
};

// A mixed model and its column types ('C' continuous, else integer).
struct LinkModel {
  DenseMip d;
  std::string types;
};

class IvbndModesTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // Loads d; classes: one per row, or empty for the search's own classes.
  void build(const DenseMip &d, const std::string &types, std::vector<int> cls = {}) {
    load(d, types);
    if (cls.empty()) {
      ASSERT_EQ(bnb_init_solve(&b_), 0);
    }
    for (size_t i = 0; i < cls.size(); ++i) b_.lp.rowclass[i] = static_cast<char>(cls[i]);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
  }
  // The inequality column j's upper (or lower) link stands for; false when
  // the column has no literal link.
  bool link_of(int j, bool upper, link_row *out) const {
    const int n = d_.n, code = upper ? cg_.ivub_link[j] : cg_.ivlb_link[j];
    if (code < 1 || code > 2 * n) return false;
    const int y = code <= n ? code - 1 : code - n - 1;
    const bool compl_ = code > n;
    out->coef.assign(n, 0.0);
    out->coef[j] = 1;
    double c;
    if (upper) c = (cg_.col_flags[j] & 2) && cg_.ivub_coef ? cg_.ivub_coef[j] : cg_.col_ub[j];
    else c = cg_.ivlb_coef ? cg_.ivlb_coef[j] : 0;
    // x <= c y, x <= c (1 - y), x >= c y, x >= c (1 - y).
    out->coef[y] = compl_ ? c : -c;
    out->rhs = compl_ ? c : 0;
    out->sense = upper ? 'L' : 'G';
    return true;
  }
  // Every literal link of the tables holds at every point of M; returns
  // how many were checked.
  int expect_links_hold(const LinkModel &M, const char *stage) const {
    MixedOracle oracle(env_, M.d, M.types);
    int count = 0;
    for (int j = 0; j < M.d.n; ++j)
      for (bool upper : {true, false}) {
        link_row L;
        if (!link_of(j, upper, &L)) continue;
        ++count;
        EXPECT_EQ(oracle.violated_assignments(L.coef, L.sense, L.rhs, 1e-7), 0)
            << stage << ": " << (upper ? "upper" : "lower") << " link of column " << j;
      }
    return count;
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(IvbndModesTest, MixedRowWithTwoBinariesLinksItsColumnOnlyAtTheRoot) {
  // x + 3 y1 + 2 y2 <= 3 (class 9), x in [0, 5]: y1 = 1 leaves no room, so
  // x <= 5 (1 - y1); the >= mirror -x - 3 y1 - 2 y2 >= -3 gives the same.
  // Columns x, y1, y2: the complement of y1 is code 3 + 1 + 1.
  struct Case {
    const char *what;
    std::vector<double> row;
    char sense;
    double rhs;
  } cases[] = {{"<= row", {1, 3, 2}, 'L', 3}, {">= row", {-1, -3, -2}, 'G', -3}};
  for (const Case &c : cases) {
    for (int root_flag : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (root_flag ? " in the tree" : " at the root"));
      DenseMip d = make_dense_mip(3, 0, 1, {{c.row, c.sense, c.rhs}});
      d.ub[0] = 5;
      build(d, "CII", {9});
      setup_ivbnd2(&ctx_, &cg_, std::vector<double>{1, 0.5, 0.2}.data(), root_flag);
      EXPECT_EQ(cg_.ivub_link[0], root_flag ? 0 : 5);
      EXPECT_EQ(cg_.row_switch[0], root_flag ? 0 : -2);  // complemented y1 as -(y1 + 1)
      link_row L;
      if (link_of(0, true, &L)) {
        MixedOracle oracle(env_, d, "CII");
        EXPECT_EQ(oracle.violated_assignments(L.coef, L.sense, L.rhs, 1e-9), 0);
      }
      TearDown();
      SetUp();
    }
  }
  // A row with room left for every binary gives nothing.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 3, 2}, 'L', 4}});
  d.ub[0] = 5;
  build(d, "CII", {9});
  setup_ivbnd2(&ctx_, &cg_, std::vector<double>{1, 0.5, 0.2}.data(), 0);
  EXPECT_EQ(cg_.ivub_link[0], 0);
}

TEST_F(IvbndModesTest, RefreshFollowsThePointAndDropsLinksOfFixedLiterals) {
  // x0 <= 5 y3, x0 <= 5 y4 (class 12), x1 <= 5 y3, and x2 - 2 z5 <= 0
  // (class 17, z in [0, 3]); columns x0 x1 x2 y3 y4 z5.
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{1, 0, 0, -5, 0, 0}, 'L', 0},
                               {{1, 0, 0, 0, -5, 0}, 'L', 0},
                               {{0, 1, 0, -5, 0, 0}, 'L', 0},
                               {{0, 0, 1, 0, 0, -2}, 'L', 0}});
  d.ub[0] = d.ub[1] = 5, d.ub[2] = 6, d.ub[5] = 3;
  build(d, "CCCIII", {12, 12, 12, 17});
  const std::vector<double> first{1, 1, 1, 0.6, 0.4, 1.5};
  setup_ivbnd2(&ctx_, &cg_, first.data(), 0);
  EXPECT_EQ(cg_.ivub_link[0], 5);  // y4 is the smaller literal at the point
  EXPECT_EQ(cg_.ivub_link[1], 4);
  EXPECT_EQ(cg_.ivub_link[2], 6);
  const int kind2 = cg_.n_order_kind2, kind1 = cg_.n_order_kind1, kind3 = cg_.n_order_kind3;
  // A new point makes y3 the smaller literal: the refresh replaces the link.
  const std::vector<double> second{1, 1, 1, 0.2, 0.9, 1.5};
  setup_ivbnd_loop(&ctx_, &cg_, second.data());
  EXPECT_EQ(cg_.ivub_link[0], 4);
  EXPECT_EQ(cg_.ivub_link[2], 6);  // the general-integer link stays with its coefficient
  ASSERT_NE(cg_.ivub_coef, nullptr);
  EXPECT_DOUBLE_EQ(cg_.ivub_coef[2], 2.0);
  // y3 fixed at 1: both links on it go, y4 takes x0 again; x1 keeps none.
  b_.lb[3] = 1;
  load_lb_ub_rhs(&ctx_, &cg_);
  setup_ivbnd_loop(&ctx_, &cg_, second.data());
  EXPECT_EQ(cg_.ivub_link[0], 5);
  EXPECT_EQ(cg_.ivub_link[1], 0);
  // A column whose lower bound leaves 0 loses its links and coefficients;
  // the row order keeps its blocks.
  b_.lb[2] = 1;
  setup_ivbnd_loop(&ctx_, &cg_, second.data());
  EXPECT_EQ(cg_.ivub_link[2], 0);
  EXPECT_EQ(cg_.ivub_coef[2], 0.0);
  EXPECT_EQ(cg_.n_order_kind2, kind2);
  EXPECT_EQ(cg_.n_order_kind1, kind1);
  EXPECT_EQ(cg_.n_order_kind3, kind3);
}

TEST_F(IvbndModesTest, LinkOnlySetupWritesLinksAndNetRightHandSides) {
  // x0 + w1 - 5 y2 <= 1 with w fixed at 1 (class 19 over the free part):
  // x0 <= 5 y2 once w is moved to the right-hand side; x3 - 4 y2 >= 0
  // (class 12) gives the lower link without a coefficient.
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, -5, 0}, 'L', 1}, {{0, 0, -4, 1}, 'G', 0}});
  d.ub[0] = 5, d.lb[1] = d.ub[1] = 1, d.ub[3] = 8;
  build(d, "CCIC", {19, 12});
  cutgenar view{};  // the two link tables and the bounds, nothing else
  std::vector<int> lower(8, 7), upper(8, 7);
  view.ivlb_link = lower.data(), view.ivub_link = upper.data();
  view.col_lb = cg_.col_lb, view.col_ub = cg_.col_ub;
  std::vector<double> rhs(2, -1);
  setup_ivbnd_reduced(&ctx_, &view, std::vector<double>{1, 1, 0.3, 2}.data(), rhs.data());
  EXPECT_DOUBLE_EQ(rhs[0], 0.0);
  EXPECT_DOUBLE_EQ(rhs[1], 0.0);
  EXPECT_EQ(upper[0], 3);
  EXPECT_EQ(lower[3], 3);
  EXPECT_EQ(upper[1], 0);  // every column starts from empty tables
  EXPECT_EQ(upper[2], 0);  // binaries keep none
  EXPECT_EQ(view.row_rhs, nullptr);
}

TEST_F(IvbndModesTest, RootLinksAreStoredOnceAndKeptLowerLinksMergeIn) {
  // x0 <= 5 y2 and x0 <= 5 y3 (class 12), x1 - 2 y2 >= 0 (class 12).
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{1, 0, -5, 0}, 'L', 0}, {{1, 0, 0, -5}, 'L', 0}, {{0, 1, -2, 0}, 'G', 0}});
  d.ub[0] = 5, d.ub[1] = 6;
  build(d, "CCII", {12, 12, 12});
  setup_ivbnd2(&ctx_, &cg_, std::vector<double>{1, 1, 0.3, 0.6}.data(), 0);
  ASSERT_NE(b_.stored_ivub_link, nullptr);
  EXPECT_EQ(b_.stored_ivub_link[0], 3);
  // Another root point prefers y3; the store keeps what it holds, and a
  // set-up in the tree writes nothing.
  setup_ivbnd2(&ctx_, &cg_, std::vector<double>{1, 1, 0.6, 0.3}.data(), 0);
  EXPECT_EQ(cg_.ivub_link[0], 4);
  EXPECT_EQ(b_.stored_ivub_link[0], 3);
  b_.stored_ivub_link[0] = 0;
  ctx_.cur_depth = 1;
  setup_ivbnd2(&ctx_, &cg_, std::vector<double>{1, 1, 0.6, 0.3}.data(), 1);
  EXPECT_EQ(b_.stored_ivub_link[0], 0);
  // A kept lower link x1 >= 6 y3 beats the row's x1 >= 2 y2 and merges in,
  // in the set-up and in the refresh.
  b_.stored_ivlb_link = static_cast<int *>(std::calloc(4, sizeof(int)));
  b_.stored_ivlb_coef = static_cast<double *>(std::calloc(4, sizeof(double)));
  b_.stored_ivlb_link[1] = 4, b_.stored_ivlb_coef[1] = 6;
  setup_ivbnd2(&ctx_, &cg_, std::vector<double>{1, 1, 0.6, 0.3}.data(), 1);
  EXPECT_EQ(cg_.ivlb_link[1], 4);
  EXPECT_DOUBLE_EQ(cg_.ivlb_coef[1], 6.0);
  // Once y3 is fixed the kept link no longer applies.
  b_.lb[3] = b_.ub[3] = 0;
  load_lb_ub_rhs(&ctx_, &cg_);
  setup_ivbnd_loop(&ctx_, &cg_, std::vector<double>{1, 1, 0.6, 0}.data());
  EXPECT_EQ(cg_.ivlb_link[1], 3);
  EXPECT_DOUBLE_EQ(cg_.ivlb_coef[1], 2.0);
}

TEST_F(IvbndModesTest, LinksFoundOnANodesBoundsStayOutOfTheStore) {
  // x1 - x2 - x3 = 0 (class 16) and x2 <= 5 y (class 12); columns x1 x2 x3 y.
  // At a node with x3 fixed at 0 the balance row hands y's link on to x1,
  // which holds there but not in the model (y = 0, x1 = x3 = 3).
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, -1, -1, 0}, 'E', 0}, {{0, 1, 0, -5}, 'L', 0}});
  d.ub[0] = 8, d.ub[1] = 5, d.ub[2] = 3;
  build(d, "CCCI", {16, 12});
  const std::vector<double> x{1, 1, 0, 0.2};
  setup_ivbnd2(&ctx_, &cg_, x.data(), 0);
  EXPECT_EQ(cg_.ivub_link[0], 0);  // x3 free: nothing passes
  ASSERT_NE(b_.stored_ivub_link, nullptr);
  EXPECT_EQ(b_.stored_ivub_link[1], 4);
  ctx_.cur_depth = 1;
  b_.ub[2] = 0;
  load_lb_ub_rhs(&ctx_, &cg_);
  setup_ivbnd2(&ctx_, &cg_, x.data(), 1);
  ASSERT_EQ(cg_.ivub_link[0], 4);
  EXPECT_EQ(b_.stored_ivub_link[0], 0);
  link_row L;
  ASSERT_TRUE(link_of(0, true, &L));
  MixedOracle oracle(env_, d, "CCCI");
  EXPECT_GT(oracle.violated_assignments(L.coef, L.sense, L.rhs, 1e-9), 0);
}

TEST_F(IvbndModesTest, ModelWithoutRowsHasNoLinksAndAnEmptyOrder) {
  DenseMip d = make_dense_mip(3, 0, 1, {});
  d.ub[0] = 4;
  build(d, "CII", {});
  const std::vector<double> x{1, 0.5, 0.5};
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) setup_ivbnd2(&ctx_, &cg_, x.data(), 0);
    else setup_ivbnd_loop(&ctx_, &cg_, x.data());
    EXPECT_EQ(cg_.dual_norm, 1.0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(cg_.ivub_link[j] | cg_.ivlb_link[j], 0);
    EXPECT_EQ(cg_.n_order_kind1 + cg_.n_order_kind2 + cg_.n_order_kind3, 0);
  }
}

// Random mixed models with the rows the link rules read: two-term switches,
// complemented switches, lower switches, one binary over several columns,
// a mixed row whose binaries use up its room, balance rows and a general
// integer bound.
LinkModel random_link_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int nb = pick(2, 3), ng = pick(0, 1), nc = pick(2, 4), n = nb + ng + nc;
  LinkModel M{make_dense_mip(n, 0, 1, {}), std::string(nb, 'I') + std::string(ng, 'I') + std::string(nc, 'C')};
  DenseMip &d = M.d;
  auto add_row = [&](std::vector<double> row, char sense, double rhs) {
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(rhs);
    ++d.m;
  };
  const int c0 = nb + ng;
  for (int k = 0; k < nc; ++k) d.ub[c0 + k] = pick(2, 6), d.lb[c0 + k] = pick(0, 4) == 0 ? -1 : 0;
  if (ng) d.ub[nb] = 3;
  for (int k = 0; k < nc; ++k) {
    const int x = c0 + k, y = pick(0, nb - 1);
    std::vector<double> r(n, 0.0);
    const double U = d.ub[x] + pick(0, 1);
    switch (pick(0, 3)) {
      case 0: r[x] = 1, r[y] = -U, add_row(r, 'L', 0); break;          // x <= U y
      case 1: r[x] = 1, r[y] = U, add_row(r, 'L', U); break;           // x <= U (1 - y)
      case 2: r[x] = 1, r[y] = -pick(1, 3), add_row(r, 'G', 0); break; // x >= L y
      default: break;
    }
  }
  if (nc >= 2 && pick(0, 1)) {  // x0 + x1 - S y <= 0
    std::vector<double> r(n, 0.0);
    r[c0] = 1, r[c0 + 1] = pick(0, 2) ? 1 : -1, r[pick(0, nb - 1)] = -(d.ub[c0] + d.ub[c0 + 1] - pick(0, 2));
    add_row(r, 'L', 0);
  }
  if (nc >= 2 && pick(0, 1)) {  // x0 - x1 - S y <= 0 with x0 >= ub(x1): tight at y = 0
    std::vector<double> r(n, 0.0);
    const int a = c0 + pick(0, 1), o = a == c0 ? c0 + 1 : c0;
    d.lb[o] = 0, d.lb[a] = d.ub[o], d.ub[a] = d.ub[o] + pick(1, 4);
    r[a] = 1, r[o] = -1, r[pick(0, nb - 1)] = -pick(2, 6);
    add_row(r, 'L', 0);
  }
  if (pick(0, 1)) {  // x + a1 y1 + a2 y2 <= b (or its >= mirror)
    std::vector<double> r(n, 0.0);
    const double a1 = pick(1, 4), a2 = pick(1, 4);
    r[c0 + pick(0, nc - 1)] = pick(0, 3) ? 1 : -1, r[0] = a1, r[1] = pick(0, 2) ? a2 : -a2;
    const double b = std::max(a1, r[1]) + pick(-1, 0);
    if (pick(0, 1)) add_row(r, 'L', b);
    else {
      for (double &v : r) v = -v;
      add_row(r, pick(0, 3) ? 'G' : 'E', -b);
    }
  }
  if (nc >= 3 && pick(0, 1)) {  // x0 + x1 - x2 = 0
    std::vector<double> r(n, 0.0);
    r[c0] = 1, r[c0 + 1] = 1, r[c0 + 2] = -1;
    add_row(r, pick(0, 1) ? 'E' : 'L', 0);
  }
  if (ng) {  // x - 2 z <= 0
    std::vector<double> r(n, 0.0);
    r[c0 + pick(0, nc - 1)] = 1, r[nb] = -2;
    add_row(r, 'L', 0);
  }
  for (int j = 0; j < n; ++j) d.cost[j] = 0.5 * pick(-6, 6);
  return M;
}

class IvbndLinkHunt : public IvbndModesTest {};

TEST_F(IvbndLinkHunt, EveryLinkOfEverySetupHoldsAtEveryPoint) {
  const int seed = env_int("TARVO_IVBND_HUNT_SEED", 5);
  const int models = env_int("TARVO_IVBND_HUNT_MODELS", 60);
  std::mt19937 rng(seed);
  int checked = 0, links = 0, refreshed = 0, reduced = 0;
  for (int t = 0; t < models; ++t) {
    LinkModel M = random_link_model(rng);
    SCOPED_TRACE("model " + std::to_string(t) + " of seed " + std::to_string(seed));
    TearDown();
    SetUp();
    build(M.d, M.types);
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -1e30, 0);
    if (st != 2 || solution_load(&b_.relax, &b_, 1, nullptr) != 0) continue;
    ++checked;
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
    links += expect_links_hold(M, "root set-up");
    // The root's stored upper links.
    for (int j = 0; j < M.d.n && b_.stored_ivub_link; ++j) {
      const int code = b_.stored_ivub_link[j];
      if (code <= 0) continue;
      const int saved = cg_.ivub_link[j];
      cg_.ivub_link[j] = code;
      link_row L;
      if (link_of(j, true, &L)) {
        MixedOracle oracle(env_, M.d, M.types);
        EXPECT_EQ(oracle.violated_assignments(L.coef, L.sense, L.rhs, 1e-7), 0) << "stored link of " << j;
      }
      cg_.ivub_link[j] = saved;
    }
    // One binary fixed at 1 (as a tightening would) and another point: the
    // refresh, checked against the model with the same bound.
    const int y = static_cast<int>(rng() % 2);
    LinkModel F = M;
    F.d.lb[y] = 1;
    b_.lb[y] = 1;
    load_lb_ub_rhs(&ctx_, &cg_);
    std::vector<double> x(b_.relax.x, b_.relax.x + M.d.n);
    for (int j = 0; j < M.d.n; ++j)
      if (M.types[j] == 'I' && j != y) x[j] = std::fmod(x[j] + 0.37, 1.0);
    x[y] = 1;
    setup_ivbnd_loop(&ctx_, &cg_, x.data());
    refreshed += expect_links_hold(F, "refresh");
    // The link-only set-up on the same bounds (upper links without
    // coefficients stand for x <= u x's literal).
    std::vector<int> lower(M.d.n + M.d.m), upper(M.d.n + M.d.m);
    std::vector<double> rhs(M.d.m);
    cutgenar view{};
    view.ivlb_link = lower.data(), view.ivub_link = upper.data();
    view.col_lb = cg_.col_lb, view.col_ub = cg_.col_ub;
    setup_ivbnd_reduced(&ctx_, &view, x.data(), rhs.data());
    MixedOracle oracle(env_, F.d, F.types);
    for (int j = 0; j < M.d.n; ++j) {
      const int code = upper[j];
      if (code < 1 || code > 2 * M.d.n) continue;
      std::vector<double> coef(M.d.n, 0.0);
      const bool compl_ = code > M.d.n;
      const int lit = compl_ ? code - M.d.n - 1 : code - 1;
      coef[j] = 1, coef[lit] = compl_ ? F.d.ub[j] : -F.d.ub[j];
      ++reduced;
      EXPECT_EQ(oracle.violated_assignments(coef, 'L', compl_ ? F.d.ub[j] : 0, 1e-7), 0)
          << "link-only upper link of column " << j;
    }
  }
  EXPECT_GT(checked, models / 2);
  // The models give every set-up links to check.
  EXPECT_GT(links, checked);
  EXPECT_GT(refreshed, checked / 2);
  EXPECT_GT(reduced, checked / 2);
  RecordProperty("links", links);
}

}  // namespace
}  // namespace tarvo_test
