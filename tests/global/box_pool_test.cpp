// The box pool: growth and identifiers of stored boxes, the three pop
// orders with their tie marks, wide cut lists, merging, and the rounding of
// integer variables in a work box.
#include <gtest/gtest.h>

#include <cmath>

#include "global/box_fixture.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace {

using tarvo_test::BoxPtr;
using tarvo_test::fill_box;

TEST(BoxPool, StoringGrowsByDoublingAndNumbersBoxesInOrder) {
  BoxPtr pool(1, 2), w(1, 2);
  const int sizes[] = {1, 2, 4};
  for (int k = 0; k < 3; ++k) {
    const int own_id = 77;  // the work box's own identifier is not kept
    double lb[2] = {0, 0}, ub[2] = {1, 1};
    ASSERT_EQ(load_a_box(w, 2, &own_id, nullptr, lb, ub, lb, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(put_box(pool, w, 0), 0);
    EXPECT_EQ(pool->max_box, sizes[k]);
    EXPECT_EQ(pool->box_id[k], k + 1);
  }
  EXPECT_EQ(pool->max_active, 3);
  EXPECT_EQ(pool->last_box, 2);
}

TEST(BoxPool, PopOrders) {
  BoxPtr pool(1, 1), w(1, 1);
  for (double bnd : {3.0, 1.0, 2.0}) {
    fill_box(w, {bnd}, {bnd + 1}, {bnd}, bnd);
    ASSERT_EQ(put_box(pool, w, 0), 0);
  }
  // Last in, first out.
  BoxPtr copy(1, 1);
  ASSERT_EQ(merge_box_pool(copy, pool), 0);
  EXPECT_EQ(pool->last_box, -1);
  double got[3];
  for (double &g : got) {
    ASSERT_EQ(pop_box(copy, w), 0);
    g = w->box_bnd[0];
  }
  EXPECT_EQ(got[0], 2.0);
  EXPECT_EQ(got[1], 1.0);
  EXPECT_EQ(got[2], 3.0);
  // Smallest bound first; largest bound first.
  for (double bnd : {3.0, 1.0, 2.0}) {
    fill_box(w, {0}, {1}, {0}, bnd);
    ASSERT_EQ(put_box(pool, w, 0), 0);
  }
  ASSERT_EQ(pop_inferior_box(pool, w), 0);
  EXPECT_EQ(w->box_bnd[0], 1.0);
  ASSERT_EQ(pop_superior_box(pool, w), 0);
  EXPECT_EQ(w->box_bnd[0], 3.0);
  EXPECT_EQ(pool->last_box, 0);
  EXPECT_EQ(pool->box_bnd[0], 2.0);  // the rest keeps its order
}

TEST(BoxPool, InferiorPopBreaksNearTiesByResidualAndMarksTheOthers) {
  struct Case {
    const char *what;
    double res0, res1;  // residuals of the boxes with bounds 5.0 and 5.0 + 5e-11
    int taken;          // slot taken
    double left_res;    // residual left in the other box
  } cases[] = {
      {"smaller residual wins", 0.5, 0.25, 1, 0.5},
      {"equal residuals: lower slot, other marked", 0.5, 0.5, 0, -0.5},
  };
  for (const auto &c : cases) {
    BoxPtr pool(2, 1), w(1, 1);
    fill_box(w, {0}, {1}, {0}, 5.0, c.res0);
    ASSERT_EQ(put_box(pool, w, 0), 0);
    fill_box(w, {0}, {1}, {0}, 5.0 + 5e-11, c.res1);
    ASSERT_EQ(put_box(pool, w, 0), 0);
    ASSERT_EQ(pop_inferior_box(pool, w), 0);
    EXPECT_EQ(w->box_id[0], c.taken + 1) << c.what;
    EXPECT_GE(w->pt_res[0], 0) << c.what;
    EXPECT_EQ(pool->pt_res[0], c.left_res) << c.what;
  }
}

TEST(BoxPool, LongCutListWidensTheStrideAndKeepsEarlierLists) {
  BoxPtr pool(4, 1), w(1, 1);
  fill_box(w, {0}, {1}, {0});
  w->list_len[0] = 3;
  for (int t = 0; t < 3; ++t) w->box_list[t] = 10 + t;
  ASSERT_EQ(put_box(pool, w, 0), 0);
  ASSERT_EQ(put_box(pool, w, 0), 0);
  // A work box with room for 128 entries holding 100.
  Box *wb = w;
  wb->box_list = static_cast<int *>(std::realloc(wb->box_list, sizeof(int) * 128));
  wb->max_list = 128, wb->list_len[0] = 100;
  for (int t = 0; t < 100; ++t) wb->box_list[t] = 1000 + t;
  ASSERT_EQ(put_box(pool, w, 0), 0);
  EXPECT_EQ(pool->max_list, 128);
  for (int k = 0; k < 2; ++k)
    for (int t = 0; t < 3; ++t) EXPECT_EQ(pool->box_list[k * 128 + t], 10 + t) << k;
  for (int t = 0; t < 100; ++t) ASSERT_EQ(pool->box_list[2 * 128 + t], 1000 + t);
  // Popping it into a fresh work box grows that box's list room.
  BoxPtr w2(1, 1);
  ASSERT_EQ(pop_box(pool, w2), 0);
  EXPECT_EQ(w2->list_len[0], 100);
  EXPECT_GE(w2->max_list, 100);
  EXPECT_EQ(w2->box_list[99], 1099);
}

TEST(BoxPool, MergeWithItselfChangesNothing) {
  BoxPtr pool(2, 1), w(1, 1);
  fill_box(w, {0}, {1}, {0});
  ASSERT_EQ(put_box(pool, w, 0), 0);
  ASSERT_EQ(merge_box_pool(pool, pool), 0);
  EXPECT_EQ(pool->last_box, 0);
  EXPECT_EQ(pool->box_count, 1);
}

TEST(BoxPool, StoringClampsThePointIntoTheBox) {
  BoxPtr pool(1, 2), w(1, 2);
  fill_box(w, {0, 0}, {4, 4}, {-1e-11, 9});
  w->pt_stat[0] = 4;
  ASSERT_EQ(put_box(pool, w, 1), 0);
  EXPECT_EQ(pool->box_pt[0], 0.0);  // snapped
  EXPECT_EQ(pool->box_pt[1], 2.0);  // moved to the middle
  EXPECT_EQ(pool->pt_stat[0], 3);
}

TEST(BoxPool, RoundIntVarRepairsThePoint) {
  struct Case {
    double lo, hi, x, want_x;
    int want_stat;
  } cases[] = {
      {3, 8, 2.7, 5, 3},           // integer part of the middle 5.5
      {3, 4, 2.7, 4, 3},           // narrow range: the upper end on a tie
      {2.5, 6.2, 4.0, 4.0, 4},     // inside: kept
      {3, 8, 3 - 5e-11, 3, 4},     // just below: snapped without demotion
  };
  for (const auto &c : cases) {
    BoxPtr w(1, 1);
    fill_box(w, {c.lo}, {c.hi}, {c.x});
    w->pt_stat[0] = 4;
    ASSERT_EQ(round_int_var(w, "I", 1), 0);
    EXPECT_EQ(w->box_pt[0], c.want_x) << c.lo << " " << c.hi;
    EXPECT_EQ(w->pt_stat[0], c.want_stat) << c.lo << " " << c.hi;
    EXPECT_EQ(w->box_lb[0], std::ceil(c.lo - 1e-7));
  }
  BoxPtr w(1, 1);
  fill_box(w, {0.3}, {0.7}, {0.5});
  EXPECT_EQ(round_int_var(w, "I", 1), 3);
}

TEST(BoxPool, PointTests) {
  BoxPtr w(1, 2);
  fill_box(w, {0, 0}, {1, 1}, {0, 0});
  int where = 7;
  const double in[2] = {1 + 1e-16, 0}, out[2] = {0, 1 + 1e-14};
  EXPECT_EQ(check_point_in_box(w, in, &where), 1);
  EXPECT_EQ(where, -1);
  EXPECT_EQ(check_point_in_box(w, out, &where), 0);
  EXPECT_EQ(where, 1);
  const double x[2] = {2, -1};
  ASSERT_EQ(relax_bnd_bestpt(w, x), 0);
  EXPECT_EQ(w->box_ub[0], 2.0);
  EXPECT_EQ(w->box_lb[1], -1.0);
}

}  // namespace

namespace {

class BoxIntoModel : public tarvo_test::ListsTest {
 protected:
  // A binary fixed at 1 and a general integer fixed at 3 in the box.
  void install(int mode) {
    tarvo_test::Lists l;
    l.nvars = 3, l.vartypes = "BIC", l.lb = {0, 0, 0}, l.ub = {1, 10, 5};
    l.objective().x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_PLUS);
    ASSERT_EQ(l.load(model_), 0);
    tarvo_test::BoxPtr w(1, 3);
    tarvo_test::fill_box(w, {1, 3, 0.5}, {1, 3, 2}, {1, 3, 1});
    nint0_ = model_->instr->vars.nint;
    ASSERT_EQ(load_box2model(model_, w, nullptr, -1, mode), 0);
  }
  char store_type(int j) { return model_->instr->vars.types[static_cast<size_t>(j)]; }
  int nint0_ = 0;
};

TEST_F(BoxIntoModel, FixedBinaryBecomesContinuousInModeTwo) {
  install(2);
  EXPECT_EQ(store_type(0), 'C');
  EXPECT_EQ(store_type(1), 'I');
  EXPECT_EQ(model_->vartype[0], 'C');
  EXPECT_EQ(model_->lb[2], 0.5);  // continuous bounds installed
  EXPECT_EQ(model_->ub[2], 2.0);
}

TEST_F(BoxIntoModel, EveryFixedIntegerBecomesContinuousInModeOne) {
  install(1);
  EXPECT_EQ(store_type(0), 'C');
  EXPECT_EQ(store_type(1), 'C');
  EXPECT_EQ(model_->instr->vars.nint, nint0_ - 2);
  EXPECT_EQ(model_->lb[1], 3.0);
  EXPECT_EQ(model_->ub[1], 3.0);
}

}  // namespace
