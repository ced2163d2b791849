// Postsolve stack: growth, pushes and the replay of every MIP record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "mip/presolve/mip_records.h"
#include "presolve/poststack.h"
#include "mip/presolve/presolve_data.h"

namespace {

struct Stack {
  poststack st{};
  explicit Stack(int count = 16) { EXPECT_EQ(allocate_poststack(&st, count), 1); }
  ~Stack() { deallocate_poststack(&st); }
  // Writes a raw record: ints (opcode last) and doubles.
  void push(std::vector<int> ints, std::vector<double> dbl) {
    int *ip = get_post_stack_ispace(&st, static_cast<int>(ints.size()));
    ASSERT_NE(ip, nullptr);
    for (size_t t = 0; t < ints.size(); ++t) ip[t] = ints[t];
    if (dbl.empty()) return;
    double *rp = get_post_stack_rspace(&st, static_cast<int>(dbl.size()));
    ASSERT_NE(rp, nullptr);
    for (size_t t = 0; t < dbl.size(); ++t) rp[t] = dbl[t];
  }
  std::vector<double> replay(std::vector<double> x, int *status = nullptr) {
    st.norig = st.nred = static_cast<int>(x.size());
    int s = -1;
    mip_undo_pre_stack(&st, nullptr, x.data(), nullptr, &s);
    if (status)
      *status = s;
    else
      EXPECT_EQ(s, 0);
    return x;
  }
};

TEST(PostStack, GrowthFollowsTheCapacityRule) {
  Stack s(0);
  EXPECT_EQ(s.st.istack, nullptr);
  EXPECT_EQ(s.st.isize, 0);
  ASSERT_NE(get_post_stack_ispace(&s.st, 3), nullptr);
  EXPECT_EQ(s.st.isize, 4);  // 3 + (0 + 2) / 2
  EXPECT_EQ(s.st.inuse, 3);
  // Reserving exactly up to the capacity still grows: 1 + (12 + 2) / 2.
  ASSERT_NE(get_post_stack_ispace(&s.st, 1), nullptr);
  EXPECT_EQ(s.st.isize, 1 + 7);
  ASSERT_NE(get_post_stack_rspace(&s.st, 2), nullptr);
  EXPECT_EQ(s.st.rsize, 3);

  Stack t(10);
  int *first = get_post_stack_ispace(&t.st, 4);
  ASSERT_NE(first, nullptr);
  first[0] = 7;
  first[3] = 9;
  EXPECT_EQ(t.st.isize, 10);
  ASSERT_NE(get_post_stack_ispace(&t.st, 6), nullptr);  // 4 + 6 >= 10 grows
  EXPECT_EQ(t.st.isize, 6 + 16);
  EXPECT_EQ(t.st.istack[0], 7);  // contents kept
  EXPECT_EQ(t.st.istack[3], 9);
  // Trimming to in use + 1; a request at or below in use changes nothing.
  EXPECT_EQ(reallocate_post_istack(&t.st, t.st.inuse + 1), 1);
  EXPECT_EQ(t.st.isize, 11);
  EXPECT_EQ(reallocate_post_rstack(&t.st, 0), 1);
  EXPECT_EQ(t.st.rsize, 10);
  EXPECT_EQ(get_post_stack_ispace(&t.st, -1), nullptr);
}

TEST(PostStack, LastNumberCheck) {
  Stack s;
  EXPECT_EQ(check_last_num_on_stack(&s.st, "empty"), 0);
  s.push({4, 9}, {1.0});
  EXPECT_EQ(check_last_num_on_stack(&s.st, "test"), 1);
  s.push({16}, {});
  EXPECT_EQ(check_last_num_on_stack(&s.st, "test"), 0);
}

TEST(PostStack, DeallocateClearsEverything) {
  poststack st{};
  ASSERT_EQ(allocate_poststack(&st, 5), 1);
  st.slices = static_cast<double **>(calloc(2, sizeof(double *)));
  st.slices[0] = static_cast<double *>(calloc(3, sizeof(double)));
  st.nslices = 2;
  st.colmap = static_cast<int *>(calloc(3, sizeof(int)));
  deallocate_poststack(&st);
  EXPECT_EQ(st.istack, nullptr);
  EXPECT_EQ(st.slices, nullptr);
  EXPECT_EQ(st.isize, 0);
  deallocate_poststack(&st);  // safe on an empty record
}

TEST(PostStackReplay, FixingShiftAndScalingRecords) {
  Stack s;
  s.push({0, 3}, {2.5});        // x0 = 2.5
  s.push({7, 1, 4}, {});        // x1 = 7
  s.push({2}, {});              // no effect
  s.push({2, 9}, {1.5});        // x2 += 1.5
  s.push({3, 10}, {1.0, 2.0});  // x3 = 1 + 2 x3
  s.push({4, 11}, {-3.0});      // x4 = -3 x4
  auto x = s.replay({9, 9, 1, 2, 1});
  EXPECT_DOUBLE_EQ(x[0], 2.5);
  EXPECT_DOUBLE_EQ(x[1], 7.0);
  EXPECT_DOUBLE_EQ(x[2], 2.5);
  EXPECT_DOUBLE_EQ(x[3], 5.0);
  EXPECT_DOUBLE_EQ(x[4], -3.0);
}

TEST(PostStackReplay, PushedShiftsMarkColumnsAndSetTheMovedFlag) {
  Stack s;
  std::vector<int> colflag(4, 0);
  s.st.colflag = colflag.data();
  s.st.norig = 4;
  predata pd{};
  ASSERT_EQ(store_post_bound_move(1, &s.st, &pd, 2.0), 1);
  EXPECT_EQ(pd.bndmoved, 1);
  ASSERT_EQ(store_post_mul_bound_move(2, &s.st, 1.0, -1.0), 1);
  pd.bndmoved = 0;
  ASSERT_EQ(store_post_bound_mul(3, &s.st, &pd, 4.0), 1);
  EXPECT_EQ(pd.bndmoved, 1);
  EXPECT_EQ(colflag[0], 0);
  EXPECT_EQ(colflag[1] & COLF_TOUCHED, COLF_TOUCHED);
  EXPECT_EQ(colflag[3] & COLF_TOUCHED, COLF_TOUCHED);
  auto x = s.replay({0, 1, 1, 0.5});
  EXPECT_DOUBLE_EQ(x[1], 3.0);
  EXPECT_DOUBLE_EQ(x[2], 0.0);
  EXPECT_DOUBLE_EQ(x[3], 2.0);
}

TEST(PostStackReplay, EliminationRowRounding) {
  // x2 = (b - 1*x0 - 1*x1) / 1 with x0 = x1 = 0: the value is b.
  struct Case {
    double b;
    int r;
    double expect;
  } cases[] = {{0.4, -1, 1.0},  {0.4, 1, 0.0}, {0.4, 0, 0.4}, {0.9999995, 1, 0.9999995},
               {5.0, 0, 3.0},  // clipped to the upper bound
               {-2.0, -1, -1.0}};
  for (const auto &c : cases) {
    Stack s;
    s.push({0, 1, 2, c.r, 2, 5}, {1.0, 1.0, 1.0, c.b, -1.0, 3.0});
    auto x = s.replay({0, 0, 7});
    EXPECT_DOUBLE_EQ(x[2], c.expect) << "b=" << c.b << " r=" << c.r;
  }
}

TEST(PostStackReplay, EliminationRowPushedFromASparseRow) {
  Stack s;
  std::vector<double> lb{0, 0, -10}, ub{10, 10, 10};
  // Row 2 x0 + 4 x2 - x1 = 6 eliminates x2; a zero entry is skipped.
  int idx[] = {0, 2, 1, 1};
  double val[] = {2.0, 4.0, -1.0, 0.0};
  ASSERT_EQ(store_elimination_row2(nullptr, &s.st, lb.data(), ub.data(), idx, val, 4, 2, 6.0, 4.0),
            1);
  EXPECT_EQ(s.st.inuse, 2 + 4);  // two kept terms, c, r, j, opcode
  EXPECT_EQ(s.st.rinuse, 2 + 4);
  auto x = s.replay({1, 4, 0});
  EXPECT_DOUBLE_EQ(x[2], (6.0 - 2.0 * 1 + 4.0) / 4.0);
  // A complemented column keeps its own entry among the terms.
  Stack t;
  ASSERT_EQ(store_elimination_row2(nullptr, &t.st, lb.data(), ub.data(), idx, val, 3, ~2, 6.0, 2.0),
            1);
  EXPECT_EQ(t.st.istack[t.st.inuse - 4], 3);
  auto y = t.replay({1, 4, 1});
  EXPECT_DOUBLE_EQ(y[2], (6.0 - 2.0 - 4.0 + 4.0) / 2.0);
}

TEST(PostStackReplay, ColumnMapRebuildsThePoint) {
  // A shift pushed during the presolve, then the map of the reduced model
  // (original columns 3 and 0) on top: the map runs first.
  Stack s;
  s.push({3, 9}, {1.0});
  s.push({3, 0, 2, 6}, {});
  s.st.norig = 4;
  s.st.nred = 2;
  std::vector<double> x(4, 5.0), xr{7.0, 8.0};
  int status = -1;
  mip_undo_pre_stack(&s.st, nullptr, x.data(), xr.data(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(x, (std::vector<double>{8.0, 0.0, 0.0, 8.0}));
  // Without a separate reduced point, x holds it on entry.
  std::vector<double> y{7.0, 8.0, 5.0, 5.0};
  mip_undo_pre_stack(&s.st, nullptr, y.data(), nullptr, &status);
  EXPECT_EQ(y, x);
}

TEST(PostStackReplay, SameSizeCopiesTheReducedPointFirst) {
  Stack s;
  s.push({1, 9}, {0.5});
  s.st.norig = s.st.nred = 2;
  std::vector<double> x{9, 9}, xr{1, 2};
  int status = -1;
  mip_undo_pre_stack(&s.st, nullptr, x.data(), xr.data(), &status);
  EXPECT_EQ(x, (std::vector<double>{1, 2.5}));
}

TEST(PostStackReplay, AuxiliaryColumnsLiveInTheExtension) {
  Stack s;
  std::vector<double> ext{0.0, 0.0};
  s.st.xext = ext.data();
  s.st.nslack = 2;
  s.push({3, 0, 13}, {});  // x0 = 1 - aux column 1 (index 3 with norig 2)
  s.push({3, 3}, {4.0});   // aux column 1 fixed at 4; on top, so it runs first
  auto x = s.replay({0, 0});
  EXPECT_DOUBLE_EQ(ext[1], 4.0);
  EXPECT_DOUBLE_EQ(x[0], -3.0);
  s.st.xext = nullptr;
}

TEST(PostStackReplay, MergedColumns) {
  // Columns a = 0 and b = 1 merged into c = 2 with x_a = P - rho x_b.
  struct Case {
    double P, rho, lb, ub, la, ua;
    double xa;
  } cases[] = {
      {5, 1, 0, 10, 0, 10, 5},          // hi = 5 within u_a
      {5, 1, -1e30, 1e30, 2, 1e30, 2},  // b free: l_a
      {15, 1, 0, 10, 0, 10, 5},         // hi = 15 > u_a, lo = 5 > l_a
      {5, -1, 0, 2, 0, 10, 7},          // rho < 0: hi = P + u_b = 7
      {0, 1, -1e30, 1e30, -1e30, 1e30, 0},
  };
  for (const auto &c : cases) {
    Stack s;
    s.push({1, 0, 2, 8}, {c.lb, c.ub, c.la, c.ua, c.rho});
    auto x = s.replay({-1, -1, c.P});
    EXPECT_DOUBLE_EQ(x[0], c.xa) << "P=" << c.P << " rho=" << c.rho;
    EXPECT_NEAR(x[0] + c.rho * x[1], c.P, 1e-12);
  }
}

TEST(PostStackReplay, BinaryRecords) {
  Stack s;
  s.push({0, 1, 13}, {});   // x1 = 1 - x0
  s.push({0, ~2, 13}, {});  // x2 = x0
  auto x = s.replay({1, 5, 5});
  EXPECT_DOUBLE_EQ(x[1], 0.0);
  EXPECT_DOUBLE_EQ(x[2], 1.0);

  // Fixed minimum: Q = min(1, 1 - x0, x1).
  std::vector<int> sign{1, -1, 1, 1};
  int cols[] = {0, 1};
  Stack m;
  ASSERT_EQ(store_post_fixed_minbin(3, 0, 2, cols, sign.data(), &m.st), 1);
  EXPECT_DOUBLE_EQ(m.replay({0, 1, 0, 9})[3], 1.0);
  EXPECT_DOUBLE_EQ(m.replay({1, 1, 0, 9})[3], 0.0);
  Stack e;  // an empty list gives 1, or 0 when complemented
  ASSERT_EQ(store_post_fixed_minbin(0, 0, 0, cols, sign.data(), &e.st), 1);
  ASSERT_EQ(store_post_fixed_minbin(1, 1, 0, cols, sign.data(), &e.st), 1);
  auto y = e.replay({5, 5});
  EXPECT_DOUBLE_EQ(y[0], 1.0);
  EXPECT_DOUBLE_EQ(y[1], 0.0);
}

TEST(PostStackReplay, SemiBinaryAggregation) {
  // Two pairs: binaries b = 0, 1 and continuous w = 2, 3; the top pair
  // (w = 3, binary 1) holds the aggregate M = x1 = 1.5, N = x3 = 6.
  Stack s;
  s.push({2, -(0 + 1), 3, 1 + 1, 2, 14}, {2.0, 3.0, 1.0, 4.0});
  auto x = s.replay({0, 1.5, 0, 6});
  // Top pair: h = 1 -> x1 = 1; g = min(4, 6*1) = 4 -> x3 = 4; M = 0.5, N = 2.
  // Next pair: h = 0.5 -> x0 = 1 - 0.5; g = min(3, 2*2) = 3.
  EXPECT_DOUBLE_EQ(x[1], 1.0);
  EXPECT_DOUBLE_EQ(x[3], 4.0);
  EXPECT_DOUBLE_EQ(x[0], 0.5);
  EXPECT_DOUBLE_EQ(x[2], 3.0);
}

TEST(PostStackReplay, UnknownRecordsStopWithAnError) {
  for (int op : {12, 1, 16}) {
    Stack s;
    s.push({0, 3}, {1.0});
    s.push({op}, {});
    int status = 0;
    auto x = s.replay({0}, &status);
    EXPECT_EQ(status, 2015) << op;
    EXPECT_DOUBLE_EQ(x[0], 0.0);  // the record below was not reached
  }
}

TEST(PostStackReplay, ReplayingTwiceGivesTheSamePoint) {
  Stack s;
  s.push({0, 3}, {1.0});
  s.push({0, 1, 1, 1, 5}, {2.0, 1.0, 4.0, 0.0, 10.0});
  s.push({1, 9}, {0.25});
  const int inuse = s.st.inuse, rinuse = s.st.rinuse;
  auto a = s.replay({0, 0});
  auto b = s.replay({0, 0});
  EXPECT_EQ(a, b);
  EXPECT_EQ(s.st.inuse, inuse);
  EXPECT_EQ(s.st.rinuse, rinuse);
}

}  // namespace

// Each typed record writes exactly the layout the replay and the forward maps
// read, and its read gives back what was pushed.
TEST(PostStackRecords, TypedPushesWriteTheirLayoutAndReadBack) {
  struct Case {
    const char *what;
    std::function<int(poststack *)> push;
    std::vector<int> ints;
    std::vector<double> dbl;
  } cases[] = {
      {"noop", [](poststack *st) { return mrec::noop::push(st); }, {MREC_NOOP}, {}},
      {"fixed", [](poststack *st) { return mrec::fixed::push(st, 4, 2.5); }, {4, 3}, {2.5}},
      {"fixed int", [](poststack *st) { return mrec::fixed_int::push(st, -7, 2); }, {-7, 2, 4}, {}},
      {"model bound", [](poststack *st) { return mrec::model_bound::push(st, ~1, 6.0); },
       {~1, 7},
       {6.0}},
      {"merged",
       [](poststack *st) { return mrec::merged::push(st, {0, 1, ~2, -1, 1, -2, 2, 0.5}); },
       {0, 1, ~2, 8},
       {-1, 1, -2, 2, 0.5}},
      {"shift", [](poststack *st) { return mrec::shift::push(st, 3, -1.5); }, {3, 9}, {-1.5}},
      {"affine", [](poststack *st) { return mrec::affine::push(st, 3, 1, 2); }, {3, 10}, {1, 2}},
      {"scale", [](poststack *st) { return mrec::scale::push(st, 5, 4); }, {5, 11}, {4}},
      {"complement", [](poststack *st) { return mrec::complement::push(st, 1, ~4); },
       {1, ~4, 13},
       {}},
      {"column map",
       [](poststack *st) {
         const int cols[] = {3, -1, 0};
         return mrec::colmap::push(st, 3, cols);
       },
       {3, -1, 0, 3, 6},
       {}},
      {"eliminated, one of two terms kept",
       [](poststack *st) {
         mrec::eliminated::writer w;
         if (!mrec::eliminated::begin(st, 2, &w)) return 0;
         w.add(~0, 2.0);
         w.finish(-1, 5, 4.0, 6.0, 0.0, 1.0);
         return 1;
       },
       {~0, 1, -1, 5, 5},
       {2.0, 4.0, 6.0, 0.0, 1.0}},
      {"semi-binary pairs",
       [](poststack *st) {
         int *ip;
         double *rp;
         if (!mrec::semibin::push(st, 2, &ip, &rp)) return 0;
         ip[0] = 2, ip[1] = -1, ip[2] = 3, ip[3] = 2;
         rp[0] = 2, rp[1] = 3, rp[2] = 1, rp[3] = 4;
         return 1;
       },
       {2, -1, 3, 2, 2, 14},
       {2, 3, 1, 4}},
      {"least of binaries",
       [](poststack *st) {
         int *ip;
         if (!mrec::min_binaries::push(st, 2, ~3, &ip)) return 0;
         ip[0] = 0, ip[1] = ~1;
         return 1;
       },
       {0, ~1, 2, ~3, 15},
       {}},
  };
  for (const Case &c : cases) {
    Stack s;
    ASSERT_EQ(c.push(&s.st), 1) << c.what;
    EXPECT_EQ(std::vector<int>(s.st.istack, s.st.istack + s.st.inuse), c.ints) << c.what;
    EXPECT_EQ(std::vector<double>(s.st.rstack, s.st.rstack + s.st.rinuse), c.dbl) << c.what;
    mip_record_shape shape{};
    ASSERT_TRUE(mip_record_at(s.st.istack, s.st.inuse, s.st.rinuse, &shape)) << c.what;
    EXPECT_EQ(shape.ints, s.st.inuse) << c.what;
    EXPECT_EQ(shape.reals, s.st.rinuse) << c.what;
  }
}

TEST(PostStackRecords, ReadsNameTheOperands) {
  Stack s;
  mrec::eliminated::writer w;
  ASSERT_TRUE(mrec::eliminated::begin(&s.st, 3, &w));
  w.add(0, 1.5);
  w.add(~2, -1.0);
  w.finish(1, ~4, 2.0, 3.0, -1.0, 7.0);
  mip_record_shape shape{};
  ASSERT_TRUE(mip_record_at(s.st.istack, s.st.inuse, s.st.rinuse, &shape));
  const mrec::eliminated e = mrec::eliminated::read(shape, s.st.istack, s.st.rstack);
  EXPECT_EQ(e.count, 2);
  EXPECT_EQ(e.cols[1], ~2);
  EXPECT_DOUBLE_EQ(e.coef[0], 1.5);
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.col, ~4);
  EXPECT_DOUBLE_EQ(e.aj, 2.0);
  EXPECT_DOUBLE_EQ(e.rhs, 3.0);
  EXPECT_DOUBLE_EQ(e.lb, -1.0);
  EXPECT_DOUBLE_EQ(e.ub, 7.0);

  Stack m;
  ASSERT_EQ(mrec::merged::push(&m.st, {0, 1, ~2, -1, 1, -2, 2, 0.5}), 1);
  const mrec::merged g = mrec::merged::read(m.st.istack, m.st.rstack);
  EXPECT_EQ(g.a, 0);
  EXPECT_EQ(g.b, 1);
  EXPECT_EQ(g.into, ~2);
  EXPECT_DOUBLE_EQ(g.ub_b, 2);
  EXPECT_DOUBLE_EQ(g.ratio, 0.5);
}
