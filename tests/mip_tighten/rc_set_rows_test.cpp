// Reduced-cost fixing in the tree through set rows: a binary whose literal
// the node relaxation holds at 1 in a set row must leave its side when
// another member's literal turns on, so that member's move also pays the
// first one's reduced cost.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class RcSetRows : public TightTest {
 protected:
  // Runs the tree pass at a child of the root against relaxation (dj, x,
  // obj) and incumbent inc; members of set rows get a GUB mark unless
  // marks is false.
  void tree_pass(std::vector<double> dj, std::vector<double> x, double obj, double inc,
                 bool marks = true) {
    bnbdata &b = *bnb_;
    const int root = make_root(), child = make_child(root);
    gub_.assign(d_.n + d_.m, 0);
    for (int i = 0; i < d_.m && marks; ++i) {
      const int cls = static_cast<unsigned char>(b.lp.rowclass[i]);
      if (cls != 3 && cls != 15) continue;
      for (int j = 0; j < d_.n; ++j)
        if (d_.at(i, j) != 0.0) gub_[j] = i + 1;
    }
    b.colrow_work = gub_.data();
    dj_ = std::move(dj), x_ = std::move(x);
    b.relax.redcost = dj_.data(), b.relax.x = x_.data(), b.relax.obj = obj;
    b.best_obj = inc, b.cutoff = inc, b.bnb_status = 3;
    changes_ = 0;
    ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes_, child, iwork_.data(), dwork_.data()), 0);
    b.relax.redcost = nullptr, b.relax.x = nullptr;
    b.colrow_work = nullptr;
  }
  // The integer points of d better than inc that the node's box loses.
  std::vector<std::string> lost(double inc) {
    std::vector<double> lo(d_.n), hi(d_.n);
    for (int j = 0; j < d_.n; ++j) lo[j] = ilb(j), hi[j] = iub(j);
    const auto box = oracle_keeps_bounds(lo, hi);
    return oracle_lost_points(d_, [&](const std::vector<double> &p) {
      return oracle_objective(d_, p) >= inc - 1e-9 || box(p);
    });
  }
  std::vector<int> gub_;
  std::vector<double> dj_, x_;
  int changes_ = 0;
};

TEST_F(RcSetRows, AMoveThatForcesARecordedMemberOffPaysItsCost) {
  // Four binaries, one set row over x0, x1, x2. The relaxation holds one
  // literal of the row at 1 with reduced cost 3; x1 (cost 2.5) would turn
  // another literal on: 2.5 alone is within the gap 4 at factor 0.9, 5.5 is
  // not, so x1 is fixed off its literal. x0 (0.5 + 3) keeps its range.
  struct Case {
    const char *name;
    DenseRow row;
    int cls;                   // class of the row
    std::vector<double> cost;  // = the relaxation's reduced costs (row dual 0)
    std::vector<double> x;     // the relaxation point
    bool marks;                // members carry a GUB mark
    int x1_up;                 // x1's upper bound after the pass
  };
  const Case cases[] = {
      {"plain L row", {{1, 1, 1, 0}, 'L', 1}, 3, {0.5, 2.5, -3, 0}, {0, 0, 1, 0}, true, 0},
      {"negated G row", {{-1, -1, -1, 0}, 'G', -1}, 15, {0.5, 2.5, -3, 0}, {0, 0, 1, 0}, true, 0},
      {"complemented member", {{1, 1, -1, 0}, 'L', 0}, 3, {0.5, 2.5, 3, 0}, {0, 0, 0, 0}, true, 0},
      // the literal of x2 is 0 at the relaxation: nothing is forced
      {"no literal on", {{1, 1, 1, 0}, 'L', 1}, 3, {0.5, 2.5, 3, 0}, {0, 0, 0, 0}, true, 1},
      // the extension is kept to the binaries of GUB rows
      {"no GUB marks", {{1, 1, 1, 0}, 'L', 1}, 3, {0.5, 2.5, -3, 0}, {0, 0, 1, 0}, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DenseMip d = make_dense_mip(4, 0, 1, {c.row}, c.cost);
    build(d);
    ASSERT_EQ(static_cast<unsigned char>(bnb_->lp.rowclass[0]), c.cls);
    double obj = 0;
    for (int j = 0; j < 4; ++j) obj += c.cost[j] * c.x[j];
    tree_pass(c.cost, c.x, obj, obj + 4, c.marks);
    EXPECT_EQ(iub(1), c.x1_up);
    EXPECT_EQ(changes_, c.x1_up == 0 ? 1 : 0);
    EXPECT_EQ(ilb(0), 0);
    EXPECT_EQ(iub(0), 1);
    EXPECT_TRUE(lost(obj + 4).empty());
    TearDown();
    SetUp();
  }
}

// Random set-packing models with their true relaxation at the node: the
// tree pass with the set-row extension loses no point better than the
// incumbent, and the extension fixes more than the plain pass on some.
TEST_F(RcSetRows, RandomSetModelsKeepEveryBetterPoint) {
  std::mt19937 gen(7711);
  int fired = 0, models = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 5 + static_cast<int>(gen() % 4), m = 2 + static_cast<int>(gen() % 3);
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), 'L', 1};
      int comp = 0;
      for (int j = 0; j < n; ++j) {
        if (gen() % 2) continue;
        r.coef[j] = gen() % 5 == 0 ? -1 : 1;
        comp += r.coef[j] < 0;
      }
      r.rhs = 1 - comp;
      if (gen() % 3 == 0) {  // the same row as a G row
        for (double &a : r.coef) a = -a;
        r.sense = 'G', r.rhs = -r.rhs;
      }
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = static_cast<double>(gen() % 13) - 8 + (gen() % 2 ? 0.5 : 0.0);
    const DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
    const auto opt = oracle_optimum(d);
    if (!opt) continue;
    // the relaxation at the node: a continuous copy through the LP solver
    std::vector<double> x, dj;
    double obj = 0;
    if (!solve_relaxation(d, &x, &dj, &obj)) continue;
    const double inc = *opt + 0.5 * static_cast<double>(1 + gen() % 8);
    SCOPED_TRACE(testing::Message() << "model " << t);
    std::vector<int> plain(n), with(n);
    for (const bool marks : {false, true}) {
      build(d);
      tree_pass(dj, x, obj, inc, marks);
      for (int j = 0; j < n; ++j) (marks ? with : plain)[j] = iub(j) - ilb(j);
      EXPECT_TRUE(lost(inc).empty());
      TearDown();
      SetUp();
    }
    ++models;
    fired += with != plain;
  }
  EXPECT_GT(models, 200);
  EXPECT_GT(fired, 10) << models;
}

}  // namespace
}  // namespace tarvo_test
