// Small nonograms (picture-logic puzzles) as 0-1 models, solved with the
// presolve off and on. The model is the one of the puzzle benchmark: for
// each line and each of its blocks one binary per start position and an
// equation that picks one; order rows keeping a block one cell past the
// end of the one before; and per cell an equation tying the cell's binary
// to the starts that cover it. Every cell sits in two lines and every
// start in a chain of order rows, so a probe moves many columns at once:
// the family where the probing pass reaches its effort limits first.
// Planted pictures give feasible puzzles, clues taken from one picture's
// rows and another's columns mostly infeasible ones: the status must agree
// with the solve without presolve, and a presolved point must meet every
// loaded row, bound and integrality.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

using Picture = std::vector<std::vector<int>>;

std::vector<int> runs(const std::vector<int> &line) {
  std::vector<int> out;
  int len = 0;
  for (int v : line) {
    if (v) ++len;
    else if (len) out.push_back(len), len = 0;
  }
  if (len) out.push_back(len);
  return out;
}

struct NonogramBuilder {
  Spec s;
  int add_col() {
    s.types += 'B';
    s.lb.push_back(0), s.ub.push_back(1), s.cost.push_back(0);
    for (auto &r : s.rows) r.push_back(0);
    return static_cast<int>(s.lb.size()) - 1;
  }
  void add_row(const std::vector<std::pair<int, double>> &terms, char sense, double rhs) {
    std::vector<double> r(s.lb.size(), 0.0);
    for (const auto &[j, a] : terms) r[static_cast<size_t>(j)] += a;
    s.rows.push_back(r);
    s.sense += sense;
    s.rhs.push_back(rhs);
  }
  // One line of the given length with its clue over the listed cells.
  void line(const std::vector<int> &clue, const std::vector<int> &cells) {
    const int length = static_cast<int>(cells.size());
    int need = -1;
    for (int c : clue) need += c + 1;
    std::vector<std::vector<std::pair<int, int>>> starts;  // (column, position) per block
    int earliest = 0;
    for (int size : clue) {
      std::vector<std::pair<int, int>> b;
      for (int p = earliest; p <= earliest + length - need; ++p) b.push_back({add_col(), p});
      std::vector<std::pair<int, double>> pick;
      for (const auto &[j, p] : b) pick.push_back({j, 1.0});
      add_row(pick, 'E', 1);
      starts.push_back(b);
      earliest += size + 1;
    }
    for (size_t b = 0; b + 1 < starts.size(); ++b) {
      std::vector<std::pair<int, double>> order;
      for (const auto &[j, p] : starts[b + 1]) order.push_back({j, static_cast<double>(p)});
      for (const auto &[j, p] : starts[b]) order.push_back({j, -static_cast<double>(p)});
      add_row(order, 'G', clue[b] + 1);
    }
    for (int c = 0; c < length; ++c) {
      std::vector<std::pair<int, double>> cover{{cells[static_cast<size_t>(c)], -1.0}};
      for (size_t b = 0; b < starts.size(); ++b)
        for (const auto &[j, p] : starts[b])
          if (p <= c && c < p + clue[b]) cover.push_back({j, 1.0});
      add_row(cover, 'E', 0);
    }
  }
};

// Row clues from picture a, column clues from picture b.
Spec nonogram(const Picture &a, const Picture &b) {
  const int r = static_cast<int>(a.size()), c = static_cast<int>(a[0].size());
  NonogramBuilder nb;
  std::vector<std::vector<int>> cell(static_cast<size_t>(r), std::vector<int>(static_cast<size_t>(c)));
  for (auto &row : cell)
    for (int &x : row) x = nb.add_col();
  for (int i = 0; i < r; ++i) nb.line(runs(a[static_cast<size_t>(i)]), cell[static_cast<size_t>(i)]);
  for (int j = 0; j < c; ++j) {
    std::vector<int> col, cells;
    for (int i = 0; i < r; ++i) {
      col.push_back(b[static_cast<size_t>(i)][static_cast<size_t>(j)]);
      cells.push_back(cell[static_cast<size_t>(i)][static_cast<size_t>(j)]);
    }
    nb.line(runs(col), cells);
  }
  return nb.s;
}

Picture random_picture(std::mt19937 &rng, int r, int c) {
  std::bernoulli_distribution on(0.5);
  Picture p(static_cast<size_t>(r), std::vector<int>(static_cast<size_t>(c)));
  for (auto &row : p)
    for (int &v : row) v = on(rng);
  // An empty line has no clue and no rows; keep one cell of each on.
  for (auto &row : p)
    if (runs(row).empty()) row[0] = 1;
  for (int j = 0; j < c; ++j) {
    bool any = false;
    for (int i = 0; i < r; ++i) any |= p[static_cast<size_t>(i)][static_cast<size_t>(j)] != 0;
    if (!any) p[0][static_cast<size_t>(j)] = 1;
  }
  return p;
}

TEST_F(PresolvedSolve, NonogramsAgreeWithAndWithoutPresolve) {
  std::mt19937 rng(136);
  int feasible = 0, infeasible = 0;
  for (int t = 0; t < 40; ++t) {
    SCOPED_TRACE(t);
    const int r = 6 + t % 4, c = 6 + (t / 4) % 4;
    const Picture a = random_picture(rng, r, c);
    const Picture b = t % 2 ? random_picture(rng, r, c) : a;
    const Spec s = nonogram(a, b);
    int status[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(s), 0);
      ASSERT_EQ(solve(pass ? 3070 : 0, &status[pass]), 0) << "pass " << pass;
      if (!pass || status[pass] != ZQ_STATUS_OPTIMAL) continue;
      const Loaded loaded = read_loaded(model_);
      const Violation v = violation(loaded, mip_x());
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
    }
    EXPECT_EQ(status[1], status[0]);
    if (t % 2 == 0) EXPECT_EQ(status[0], ZQ_STATUS_OPTIMAL);  // a planted picture solves it
    feasible += status[0] == ZQ_STATUS_OPTIMAL;
    infeasible += status[0] == ZQ_STATUS_INFEASIBLE;
  }
  EXPECT_GE(feasible, 20);
  EXPECT_GE(infeasible, 5);  // mixed clues do give infeasible puzzles
  std::printf("nonograms: %d feasible, %d infeasible\n", feasible, infeasible);
}

// Rows and columns of the last row of the presolve's size table in log.
std::pair<int, int> last_size_row(const std::string &log) {
  int rows = -1, cols = -1;
  size_t at = log.find("\ntpre ");
  while (at != std::string::npos && (at = log.find("\n ", at + 1)) != std::string::npos) {
    char tag[8];
    int r = 0, c = 0;
    if (std::sscanf(log.c_str() + at, "\n %7s %d %d", tag, &r, &c) == 3) rows = r, cols = c;
  }
  return {rows, cols};
}

// What probing settles in one line changes what a probe of the crossing
// lines can find, so once probing has changed something the columns it
// probed without outcome are probed again: on this planted 25x25 picture
// the presolve leaves 6 of the 3100 columns; probing only the columns
// whose rows were touched since, it left 1819. Simple reductions and
// probing only, so that no other stage makes up for it.
TEST_F(PresolvedSolve, NonogramColumnsAreProbedAgainAfterProbingChangedSomething) {
  std::mt19937 rng(4);
  const Picture a = random_picture(rng, 25, 25);
  const Spec s = nonogram(a, a);
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(2 | 4, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  const Violation v = violation(read_loaded(model_), mip_x());
  EXPECT_LE(v.rows_bounds, 1e-6);
  EXPECT_LE(v.integrality, 1e-6);
  const auto [rows, cols] = last_size_row(log_);
  std::printf("nonogram 25x25 after presolve: %d rows, %d columns of %zu\n", rows, cols,
              s.cost.size());
  EXPECT_GE(cols, 0) << log_;
  EXPECT_LT(cols, static_cast<int>(s.cost.size()) / 20) << log_;
}


// Probing stages that reported a change in one call of the presolve loop.
int probing_rows(const std::string &log) {
  int n = 0;
  for (size_t at = log.find("\n pro "); at != std::string::npos; at = log.find("\n pro ", at + 1))
    ++n;
  return n;
}

// With the row-aggregation bit the presolve makes two pass rounds, the
// first without that bit; probing stops for a call after its third
// productive stage, so only the second round probes on. On this planted
// 30x30 picture one round leaves 76 of the 5,000 columns after three
// probing stages, two rounds leave 32 after four (before the simple stage
// tightened bounds of its own, 826 and 28).
TEST_F(PresolvedSolve, NonogramSecondPassRoundProbesOn) {
  std::mt19937 rng(8);
  const Picture a = random_picture(rng, 30, 30);
  const Spec s = nonogram(a, a);
  int cols[2] = {0, 0}, probes[2] = {0, 0};
  for (int agg = 0; agg < 2; ++agg) {
    fresh_model();
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = 0;
    ASSERT_EQ(solve(agg ? (2 | 4 | 256) : (2 | 4), &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    const Violation v = violation(read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, 1e-6);
    EXPECT_LE(v.integrality, 1e-6);
    cols[agg] = last_size_row(log_).second, probes[agg] = probing_rows(log_);
  }
  std::printf("nonogram 30x30: one round %d columns (%d probing stages), two rounds %d (%d)\n",
              cols[0], probes[0], cols[1], probes[1]);
  EXPECT_LE(probes[0], 3);
  EXPECT_GT(probes[1], 3);
  EXPECT_GE(cols[1], 0);
  EXPECT_LT(cols[1], cols[0] / 2);
  // Without coefficient stages in the level only the simple stage's own
  // bound tightening carries the probing fixings over the rows.
  EXPECT_LT(cols[0], 200);
}

}  // namespace
}  // namespace mippre_test
