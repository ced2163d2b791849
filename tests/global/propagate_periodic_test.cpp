// Periodic range reduction: an argument used only by a periodic or
// saturating operator is narrowed to one period or window; any other use,
// a conflict between operators, the objective or integrality keeps it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "global/propagate/propagate.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// One model with the range x0 must have after the reduction. `types`, `lb`, `ub` and `start` each
// need `nvars` entries, in variable order.
struct PeriodCase {
  const char *what;
  int nvars;
  std::string types;
  std::vector<double> lb, ub, start;
  std::function<void(tarvo_test::Lists &)> rows;  // objective and rows
  double want_lo, want_hi;                        // range of x0 afterwards
};

class PeriodicReduction : public tarvo_test::ListsTest {};

// Objective x_last; rows as built by the case.
void objective_last(tarvo_test::Lists &l) { l.objective().x(l.nvars - 1); }

TEST_F(PeriodicReduction, NarrowsOnlyExclusiveArguments) {
  const PeriodCase cases[] = {
      {"sin x alone: one period from 0", 2, "CC", {-100, -2}, {100, 2}, {0, 0},
       [](tarvo_test::Lists &l) {
         // With x0 starting at 0 inside [-100, 100], the expected window is [0, 2 pi], not one
         // centred on the start.
         objective_last(l);
         l.constraint('E').x(0).op(EP_SIN).x(1).op(EP_MINUS);
       },
       0, kTwoPi},
      {"sin x around its point", 2, "CC", {10, -2}, {100, 2}, {30, 0},
       [](tarvo_test::Lists &l) {
         // Here the start matters: 30 gives 30 - pi to 30 + pi, about [26.86, 33.14], which lies
         // well inside [10, 100].
         objective_last(l);
         l.constraint('E').x(0).op(EP_SIN).x(1).op(EP_MINUS);
       },
       30 - kTwoPi / 2, 30 + kTwoPi / 2},
      {"x also in a linear row", 2, "CC", {-100, -2}, {100, 2}, {0, 0},
       [](tarvo_test::Lists &l) {
         objective_last(l);
         l.constraint('E').x(0).op(EP_SIN).x(1).op(EP_MINUS);
         // This row allows x0 up to 50 only, yet 100 is expected to stay: the reduction does not
         // tighten bounds from linear rows.
         l.constraint('L').x(0).c(50).op(EP_MINUS);
       },
       -100, 100},
      {"x in the objective", 2, "CC", {-100, -2}, {100, 2}, {0, 0},
       [](tarvo_test::Lists &l) {
         l.objective().x(0).x(1).op(EP_PLUS);
         l.constraint('E').x(0).op(EP_SIN).x(1).op(EP_MINUS);
       },
       -100, 100},
      {"integer x under sin", 2, "IC", {-100, -2}, {100, 2}, {0, 0},
       [](tarvo_test::Lists &l) {
         // Shifting an integer by a multiple of 2 pi generally gives a non-integer, so one period
         // cannot stand for the whole range.
         objective_last(l);
         l.constraint('E').x(0).op(EP_SIN).x(1).op(EP_MINUS);
       },
       -100, 100},
      {"sign x to [-1, 1]", 2, "CC", {-50, -1}, {50, 1}, {3, 0},
       [](tarvo_test::Lists &l) {
         objective_last(l);
         // Only the sign of x0 matters, and [-1, 1] still holds a negative, a zero and a positive
         // value. The start 3 lies outside that window and does not move it.
         l.constraint('E').x(0).op(EP_SIGN).x(1).op(EP_MINUS);
       },
       -1, 1},
      {"normal distribution to [-3, 8]", 2, "CC", {-3, 0}, {20, 1}, {0, 0},
       [](tarvo_test::Lists &l) {
         objective_last(l);
         // Only the upper end moves, from 20 to 8; -3 is already the lower bound.
         l.constraint('E').x(0).op(EP_PSN).x(1).op(EP_MINUS);
       },
       -3, 8},
      {"sin and MOD disagree", 3, "CCC", {-100, -2, -5}, {100, 2, 5}, {0, 0, 0},
       [](tarvo_test::Lists &l) {
         objective_last(l);
         l.constraint('E').x(0).op(EP_SIN).x(1).op(EP_MINUS);
         // The periods 2 pi and 5 have no common multiple, so no single window serves both rows.
         l.constraint('E').x(0).c(5).op(EP_MOD).x(2).op(EP_MINUS);
       },
       -100, 100},
  };
  for (const auto &c : cases) {
    // Each case gets a fresh model, so bounds narrowed by one case cannot reach the next.
    TearDown();
    SetUp();
    tarvo_test::Lists l;
    // The sizes must be set before `c.rows(l)`, because `objective_last` reads `l.nvars`.
    l.nvars = c.nvars, l.vartypes = c.types, l.lb = c.lb, l.ub = c.ub, l.start = c.start;
    c.rows(l);
    ASSERT_EQ(l.load(model_), 0) << c.what;
    int changed = -1;
    ASSERT_EQ(periodic_range_reduction(model_, nullptr, c.nvars, &changed), 0) << c.what;
    EXPECT_NEAR(model_->instr->vars.lb[0], c.want_lo, 1e-12) << c.what;
    EXPECT_NEAR(model_->instr->vars.ub[0], c.want_hi, 1e-12) << c.what;
  }
}

TEST_F(PeriodicReduction, AuxiliaryArgumentOfAnExclusiveChain) {
  // w = x + y (row 0), v = sin(w) (row 1); x, y used nowhere else.
  tarvo_test::Lists l;
  l.nvars = 4, l.lb = {-50, -50, -100, -2}, l.ub = {50, 50, 100, 2}, l.start = {0, 0, 0, 0};
  l.objective().x(3);
  l.constraint('E').x(0).x(1).op(EP_PLUS).x(2).op(EP_MINUS);
  l.constraint('E').x(2).op(EP_SIN).x(3).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  // The count 2 covers x and y only, yet the auxiliary w at index 2 is narrowed.
  ASSERT_EQ(periodic_range_reduction(model_, nullptr, 2, nullptr), 0);
  EXPECT_NEAR(model_->instr->vars.lb[2], 0, 1e-12);
  EXPECT_NEAR(model_->instr->vars.ub[2], kTwoPi, 1e-12);
  // Sums of x and y over their full ranges still cover [0, 2 pi], so w loses no sine value.
  EXPECT_EQ(model_->instr->vars.ub[0], 50.0);  // x and y keep theirs
  EXPECT_EQ(model_->instr->vars.ub[1], 50.0);
}

}  // namespace
