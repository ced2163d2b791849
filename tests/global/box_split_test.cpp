// Splitting a work box: the children each split type and split-point rule
// stores, the treatment of split values at or beyond the ends, integer
// children, the parent restored afterwards, and the width measures.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "global/box_fixture.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::BoxPtr;
using tarvo_test::fill_box;
using Range = std::pair<double, double>;

struct SplitCase {
  const char *what;
  double lo, hi;
  int type, rule;
  double c, e, l;
  std::vector<Range> want;
};

// Splits [lo, hi] of variable 0 of a two-variable box; the children's ranges.
std::vector<Range> split(const SplitCase &c, ZQmodel *M = nullptr) {
  BoxPtr pool(1, 2), w(1, 2);
  fill_box(w, {c.lo, -1}, {c.hi, 1}, {c.l, 0}, 2.5);
  w->box_obj[0] = 9;
  w->pt_stat[0] = 4;
  EXPECT_EQ(decomp_box(pool, w, 0, c.type, c.rule, M, c.c, c.e, 1e-10, 1e-7, c.l, nullptr, 0,
                       nullptr, nullptr, nullptr),
            0);
  // The parent is given back.
  EXPECT_EQ(w->box_lb[0], c.lo) << c.what;
  EXPECT_EQ(w->box_ub[0], c.hi) << c.what;
  EXPECT_EQ(w->box_obj[0], 9.0) << c.what;
  EXPECT_EQ(w->pt_stat[0], 4) << c.what;
  std::vector<Range> got;
  for (int k = 0; k <= pool->last_box; ++k) {
    got.emplace_back(pool.lb(k, 0), pool.ub(k, 0));
    // Every child lies inside the parent, is non-empty and keeps the others.
    EXPECT_LE(c.lo, pool.lb(k, 0)) << c.what;
    EXPECT_LE(pool.lb(k, 0), pool.ub(k, 0)) << c.what;
    EXPECT_LE(pool.ub(k, 0), c.hi) << c.what;
    EXPECT_EQ(pool.lb(k, 1), -1.0) << c.what;
    EXPECT_EQ(pool->box_bnd[k], 2.5) << c.what;
  }
  return got;
}

TEST(BoxSplit, ChildrenOfEachTypeAndRule) {
  const SplitCase cases[] = {
      {"rule 0 midpoint", 0, 6, 0, 0, 0, 1e-6, 1, {{0, 3}, {3, 6}}},
      {"rule 1 at the point", 0, 6, 0, 1, 0, 1e-6, 2, {{0, 2}, {2, 6}}},
      {"rule 1 point near an end", 0, 6, 0, 1, 0, 0.5, 0.2, {{0, 3}, {3, 6}}},
      {"rule 3 takes 1.1", 0, 6, 0, 3, 0, 1e-6, 1, {{0, 1.1}, {1.1, 6}}},
      {"rule 3 falls back to the midpoint", 0, 6, 0, 3, 0, 1e-6, 0.5, {{0, 3}, {3, 6}}},
      {"rule 4 three children", 0, 10, 0, 4, 0, 1e-6, 5, {{5, 10}, {0, 4.5}, {4.5, 5}}},
      {"type 1 at c", 0, 10, 1, 0, 4, 0.5, 0, {{0, 4}, {4, 10}}},
      {"type 1 c near an end", 0, 10, 1, 0, 9.8, 0.5, 0, {{0, 5}, {5, 10}}},
      {"type 2 drops the band", 0, 10, 2, 0, 3, 0.5, 0, {{0, 2.5}, {3.5, 10}}},
      {"type 2 at the lower end", 0, 10, 2, 0, 0, 0.5, 0, {{0.5, 10}}},
      {"type 3 four children", 0, 10, 3, 0, 3, 0.5, 0, {{0, 2.5}, {2.5, 3}, {3, 3.5}, {3.5, 10}}},
      {"type 4 three children", 0, 10, 4, 0, 3, 0.5, 0, {{0, 2.5}, {2.5, 3.5}, {3.5, 10}}},
      {"type 5 point child", 0, 4, 5, 0, 0, 0.5, 0, {{1e-7, 4}, {0, 0}}},
      // Split values at or beyond an end split the range at its midpoint
      // rather than leaving a child without the interior.
      {"type 5 inside splits at 0 = lower end", 0, 4, 5, 0, 2, 0.5, 0, {{0, 2}, {2, 4}}},
      {"unknown rule splits at 0 = outside", 1, 5, 0, 9, 0, 1e-6, 2, {{1, 3}, {3, 5}}},
      {"rule 4 at 0.9 l below lo", 8, 10, 0, 4, 0, 1e-6, 8.5, {{8.5, 10}, {8, 8.25}, {8.25, 8.5}}},
  };
  for (const auto &c : cases) EXPECT_EQ(split(c), c.want) << c.what;
}

TEST(BoxSplit, Type5PointChildIsDemotedWhenOffThePoint) {
  BoxPtr pool(1, 1), w(1, 1);
  fill_box(w, {0}, {4}, {1});
  w->pt_stat[0] = 4;
  ASSERT_EQ(decomp_box(pool, w, 0, 5, 0, nullptr, 0, 0.5, 0, 1e-7, 1, nullptr, 0, nullptr,
                       nullptr, nullptr),
            0);
  ASSERT_EQ(pool->last_box, 1);
  EXPECT_EQ(pool->pt_stat[1], 3);  // the point child [0, 0] lies off l = 1
  EXPECT_EQ(pool->box_pt[1], 0.0);
}

class IntegerSplit : public tarvo_test::ListsTest {};

TEST_F(IntegerSplit, IntegerChildrenAreRounded) {
  tarvo_test::Lists l;
  l.nvars = 2, l.vartypes = "IC", l.lb = {0, -1}, l.ub = {5, 1};
  l.objective().x(0).x(1).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  const SplitCase cases[] = {
      {"at 2.5", 0, 5, 1, 0, 2.5, 1e-6, 0, {{0, 2}, {3, 5}}},
      {"value at an end", 0, 5, 1, 0, 5, 1e-6, 0, {{0, 2}, {3, 5}}},
      {"two values", 0, 1, 0, 0, 0, 1e-6, 0, {{0, 0}, {1, 1}}},
  };
  for (const auto &c : cases) EXPECT_EQ(split(c, model_), c.want) << c.what;
}

TEST(BoxWidths, MeasuresOfSlotZero) {
  BoxPtr w(1, 3);
  fill_box(w, {0, 1, 2}, {4, 1, 3}, {0, 1, 2});
  double v = 0;
  int at = -1;
  ASSERT_EQ(calc_box_avgwidth(w, &v), 0);
  EXPECT_DOUBLE_EQ(v, 5.0 / 3);
  calc_box_minwidth(w, &v, &at);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(at, 2);  // the zero width is skipped
  calc_box_maxwidth(w, &v, &at);
  EXPECT_EQ(v, 4.0);
  EXPECT_EQ(at, 0);
  const int flags[3] = {0, 1, 0};
  at = -5;
  calc_box_minwidth_NL(w, flags, &v, &at);
  EXPECT_EQ(v, 1e30);
  EXPECT_EQ(at, -5);
}

}  // namespace
