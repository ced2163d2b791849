// Objective probing of binaries: a literal whose forced set-row moves raise
// the objective past the incumbent (or lower it past the global bound) is
// reported impossible; on random set-row models every such report is
// confirmed by enumeration.
#include <gtest/gtest.h>

#include <random>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class ObjProbe : public TightTest {
 protected:
  // Puts every column on the driver's cost list.
  void list_all() {
    bnbdata &b = *bnb_;
    levels_.clear();
    rank_.assign(d_.n, 0);
    for (int j = 0; j < d_.n; ++j) levels_.push_back({1.0, j}), rank_[j] = j + 2;  // place + 2
    b.level_cols = levels_.data(), b.level_rank = rank_.data(), b.n_level_cols = d_.n;
  }
  int probe(int j, int up, bool upper, double limit) {
    bnbdata &b = *bnb_;
    lo_.assign(b.lb, b.lb + d_.n), up_.assign(b.ub, b.ub + d_.n);
    return probe_fix_j_imply_cost(j, up, &b, lo_.data(), up_.data(), upper, limit, nullptr, nullptr,
                                  nullptr);
  }
  void TearDown() override {
    if (bnb_) bnb_->level_cols = nullptr, bnb_->level_rank = nullptr, bnb_->n_level_cols = 0;
    TightTest::TearDown();
  }
  struct entry {
    double level;
    int column;
  };
  std::vector<entry> levels_;
  std::vector<int> rank_;
  std::vector<double> lo_, up_;
};

TEST_F(ObjProbe, ForcedSetRowMovesAddTheirCosts) {
  // min x0 - x1 - x2 with x0 + x1 <= 1 and x0 + x2 <= 1: least objective -2.
  // x0 = 1 costs 1 and forces x1 = x2 = 0 (another 2): objective 1.
  struct Case {
    double U;
    bool listed;  // the cost list holds the columns (set rows are followed)
    int answer;
  };
  const Case cases[] = {
      {0.5, true, -1},    // 1 > 0.5
      {1.0, true, -1},    // reaching the incumbent exactly is no better point
      {1.5, true, 0},
      {0.5, false, 0},    // only x0's own cost: -1 <= 0.5
      {-1.5, false, -1},  // its own cost alone passes the room
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.U);
    DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}});
    d.cost = {1, -1, -1};
    build(d);
    if (c.listed) list_all();
    EXPECT_EQ(probe(0, 1, true, c.U), c.answer);
    TearDown();
    SetUp();
  }
}

TEST_F(ObjProbe, RandomSetRowModelsConfirmEveryImpossibleLiteral) {
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int> pick(0, 9), cst(-4, 4);
  int found = 0;
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 6;
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), 'L', 1};
      for (double &a : r.coef) a = pick(rng) < 4 ? 1 : 0;
      rows.push_back(r);
    }
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    for (double &c : d.cost) c = cst(rng);
    const auto opt = oracle_optimum(d);
    if (!opt) continue;
    build(d);
    list_all();
    const double U = *opt + pick(rng) % 3, L = *opt - pick(rng) % 2;
    for (int j = 0; j < n; ++j)
      for (int v = 0; v <= 1; ++v) {
        // upper side: no feasible point with x_j = v is better than U
        if (probe(j, v, true, U) < 0) {
          ++found;
          oracle_enumerate(d, [&](const std::vector<double> &x) {
            EXPECT_FALSE(x[j] == v && oracle_objective(d, x) < U - 1e-9) << "column " << j << " = " << v;
            return true;
          });
        }
        // lower side (L is a valid bound, at the optimum or below): no
        // feasible point with x_j = v at all
        if (probe(j, v, false, L) < 0) {
          ++found;
          oracle_enumerate(d, [&](const std::vector<double> &x) {
            EXPECT_FALSE(x[j] == v) << "bound side, column " << j << " = " << v;
            return true;
          });
        }
      }
    TearDown();
    SetUp();
  }
  EXPECT_GT(found, 20);
}

}  // namespace
}  // namespace tarvo_test
