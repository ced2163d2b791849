// Row lifting during a probe: the slack a side leaves in a row moves into
// the probed column's coefficient, new entries of the probed column are
// counted first and inserted together later, and rows the side satisfies
// only by pushing a column become implication rows. Every case runs
// through the probe itself; after each change both copies agree, entries
// stay ascending and the counts equal a recount. Random models with room
// for new entries keep their brute-force optimum through the pass with
// lifting on.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"
#include "mip_pre_fixture.h"
#include "probe_check.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"

namespace {

using probe_check::expect_recount;
using probe_check::expect_probe_kept;
using probe_check::expect_same_optimum;
using probe_check::expect_rows_read_alike;
using probe_check::row_of;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;
using Row = std::vector<std::pair<int, double>>;

struct Lifter {
  probe_col_info info;
  std::vector<short> rowlift;
  int coefchg = 0;  // the probe's coefficient flag: row lifting alone shows only there
};

// Probes binary column 0 of k with row lifting at level liftlvl (the
// coefficient reduction only marks, so the rows change through the
// lifting alone).
int probe_lift(MipKernel &k, Lifter *l, int liftlvl, bool classify = true) {
  if (classify)
    for (int i = 0; i < k.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
  l->rowlift.resize(k.m);
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  s.coefred = 0, s.jinfo = &l->info, s.liftlvl = liftlvl;
  s.rowlift = l->rowlift.data(), s.rowlift_n = k.m;
  const int r = probe_column(&k.pd, &k.ps, &s, 0, 0, 0, 1, 1, 1000);
  l->coefchg = s.coefchg;
  return r;
}

TEST(ProbeRowLifting, SlackMovesIntoTheProbedCoefficient) {
  // Binaries j (column 0), x1, x2, x3. Row 1 links x3 to j so that one
  // side fixes x3 at 0; row 0 binds at j's other value and has slack 3 on
  // that side.
  struct Case {
    const char *name;
    std::vector<double> r0, r1;
    char sense0;
    double rhs0, rhs1;
    int liftlvl, nlift0;
    double want_j, want_rhs;
    bool denied;
  } cases[] = {
      {"up side, L row", {1, 1, 1, 5}, {1, 0, 0, 1}, 'L', 6, 1, 1, 1, 4, 6, false},
      {"down side, L row", {1, 1, 1, 5}, {-1, 0, 0, 1}, 'L', 6, 0, 1, 1, -3, 2, false},
      {"up side, G row", {-1, -1, -1, -5}, {1, 0, 0, 1}, 'G', -6, 1, 1, 1, -4, -6, false},
      {"first call counts", {1, 1, 1, 5}, {1, 0, 0, 1}, 'L', 6, 1, 1, 0, 4, 6, false},
      {"test mode marks", {1, 1, 1, 5}, {1, 0, 0, 1}, 'L', 6, 1, 0, 1, 1, 6, true},
      {"no slack left", {3, 1, 1, 5}, {1, 0, 0, 1}, 'L', 5, 1, 1, 1, 3, 5, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, {{c.r0, c.sense0, c.rhs0}, {c.r1, 'L', c.rhs1}}, {1, -1, -1, -1});
    MipKernel k(d, std::vector<bool>(4, true), 4);
    Lifter l;
    l.info.nlift = static_cast<signed char>(c.nlift0);
    const bool changed = c.want_j != c.r0[0];
    // A lifted row is a coefficient change, not a reduction of the probe.
    EXPECT_EQ(probe_lift(k, &l, c.liftlvl), 0);
    EXPECT_EQ(l.coefchg, changed ? 1 : 0);
    const Row row = row_of(k, 0);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row.front(), (std::pair<int, double>{0, c.want_j}));
    EXPECT_DOUBLE_EQ(k.rhs[0], c.want_rhs);
    EXPECT_EQ((l.info.flags & PROBE_LIFT_DENIED) != 0, c.denied);
    EXPECT_EQ(l.info.nlift, 1);
    expect_recount(k);
  }
}

// x1 is fixed at 0 by the up side of j (row 0); rows 1 to 3 do not hold j
// and keep slack 1 each on that side, so each wants j with coefficient 1.
tarvo_test::DenseMip three_wanting_rows() {
  return make_dense_mip(4, 0, 1,
                        {{{1, 1, 0, 0}, 'L', 1},
                         {{0, 1, 1, 0}, 'L', 2},
                         {{0, 1, 0, 1}, 'L', 2},
                         {{0, 1, 1, 1}, 'L', 3}},
                        {-1, -1, -1, -1});
}

TEST(ProbeRowLifting, NewEntriesAreCountedThenInsertedTogether) {
  MipKernel k(three_wanting_rows(), std::vector<bool>(4, true), 3);
  Lifter l;
  const int nnz0 = k.ps.nnzA;
  // Test mode, first call: only counts.
  EXPECT_EQ(probe_lift(k, &l, 0), 0);
  EXPECT_EQ(l.coefchg, 0);
  EXPECT_EQ(l.info.nlift, 4);
  EXPECT_TRUE(l.info.flags & PROBE_LIFT_DENIED);
  EXPECT_EQ(l.rowlift, (std::vector<short>{0, 1, 1, 1}));
  EXPECT_EQ(k.ps.nnzA, nnz0);
  // Lifting mode: all three go in at once.
  l.info.flags = 0;
  EXPECT_EQ(probe_lift(k, &l, 1), 0);
  EXPECT_EQ(l.coefchg, 1);
  EXPECT_EQ(l.info.nlift, 1);
  EXPECT_EQ(l.rowlift, (std::vector<short>{0, 0, 0, 0}));
  EXPECT_EQ(k.ps.nnzA, nnz0 + 3);
  EXPECT_EQ(row_of(k, 1), (Row{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(row_of(k, 3), (Row{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(k.rhs[1], 2);
  expect_recount(k);
}

TEST(ProbeRowLifting, NewEntriesNeedRoomForAllOfThem) {
  struct Case {
    const char *name;
    int spare, nlift0, want_nlift;
    bool inserted;
  } cases[] = {
      {"one slot too few", 2, 4, 4, false},
      {"first call in lifting mode counts", 3, 0, 1, false},
      {"room for all", 3, 4, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MipKernel k(three_wanting_rows(), std::vector<bool>(4, true), c.spare);
    Lifter l;
    l.info.nlift = static_cast<signed char>(c.nlift0);
    const int nnz0 = k.ps.nnzA;
    probe_lift(k, &l, 1);
    EXPECT_EQ(k.ps.nnzA, nnz0 + (c.inserted ? 3 : 0));
    EXPECT_EQ(l.info.nlift, c.want_nlift);
    EXPECT_EQ(row_of(k, 1).size(), c.inserted ? 3u : 2u);
    expect_recount(k);
  }
}

TEST(ProbeRowLifting, InsertedEntryKeepsACoverRowOnlyWithAUnitCoefficient) {
  // The up side of j fixes x1 at 0 (row 0); row 1, labelled a cover row,
  // takes j with its slack as coefficient: 1 keeps the label, 2 does not.
  for (const double a1 : {1.0, 2.0}) {
    SCOPED_TRACE(a1);
    auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, a1, 1}, 'L', a1 + 1}}, {1, -1, -1});
    MipKernel k(d, std::vector<bool>(3, true), 4);
    k.lp.rowclass[0] = RCLS_SETPACK, k.lp.rowclass[1] = RCLS_COVER;
    Lifter l;
    l.info.nlift = 1;
    probe_lift(k, &l, 1, false);
    EXPECT_EQ(row_of(k, 1), (Row{{0, a1}, {1, a1}, {2, 1}}));
    EXPECT_EQ(k.lp.rowclass[1], a1 == 1.0 ? RCLS_COVER : RCLS_MIXED);
    expect_recount(k);
  }
}

TEST(ProbeRowLifting, PushedColumnsTurnARowIntoAnImplication) {
  // Binaries j (0), xa (1), xb (2). Row 1 pushes xa to 1 when j = 1; row 0
  // is redundant at j = 0 and holds on the up side only through xa, so xb
  // leaves it and it becomes xa >= j (or j <= xa as an L row).
  struct Case {
    const char *name;
    std::vector<double> r0;
    char sense0;
    double rhs0;
    Row want;
    double want_rhs;
    int want_class;
  } cases[] = {
      {"G row", {-1, 1, 1}, 'G', 0, {{0, -1}, {1, 1}}, 0, RCLS_SETPACK_R},
      {"L row", {1, -1, -1}, 'L', 0, {{0, 1}, {1, -1}}, 0, RCLS_SETPACK},
      {"binding at j = 0", {-1, 1, 1}, 'G', 1, {{0, -1}, {1, 1}, {2, 1}}, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(3, 0, 1, {{c.r0, c.sense0, c.rhs0}, {{-1, 1, 0}, 'G', 0}}, {1, 1, 1});
    MipKernel k(d, std::vector<bool>(3, true), 4);
    Lifter l;
    l.info.nlift = 1;
    const int nnz0 = k.ps.nnzA;
    probe_lift(k, &l, 0);
    EXPECT_EQ(row_of(k, 0), c.want);
    EXPECT_DOUBLE_EQ(k.rhs[0], c.want_rhs);
    if (c.want_class >= 0) {
      EXPECT_EQ(k.lp.rowclass[0], c.want_class);
    }
    EXPECT_EQ(k.ps.nnzA, nnz0 - (3 - static_cast<int>(c.want.size())));
    expect_recount(k);
  }
}

TEST(ProbeRowLifting, FreeBinariesOfOneSetPackingRowGiveWayToTheProbedColumn) {
  // j (0), y1, y2 binaries, z (3) integer in [0, 3]. Row 1 is y1 + y2 <= x_j
  // (set packing with 1 - x_j), row 2 fixes z at 0 on the up side: row 0,
  // 3y1 + 3y2 + 2z <= 3, becomes 3x_j + 2z <= 3 (and the down side, where
  // it bounds z by 1, lifts that into 2x_j + 2z <= 2). With right-hand
  // side 4 the free binaries do not fill the row and it stays.
  for (const double rhs0 : {3.0, 4.0}) {
    SCOPED_TRACE(rhs0);
    auto d = make_dense_mip(4, 0, 1,
                            {{{0, 3, 3, 2}, 'L', rhs0}, {{-1, 1, 1, 0}, 'L', 0}, {{3, 0, 0, 1}, 'L', 3}},
                            {1, -1, -1, -1});
    d.ub[3] = 3;
    MipKernel k(d, std::vector<bool>(4, true), 4);
    k.lp.rowclass[0] = RCLS_INT_GEN, k.lp.rowclass[1] = RCLS_SETPACK, k.lp.rowclass[2] = RCLS_MIXED;
    for (int c = 0; c < 3; ++c) k.colflags[c] |= COLF_GUBPART;
    Lifter l;
    l.info.nlift = 1;
    probe_lift(k, &l, 1, false);
    if (rhs0 == 3.0) {
      EXPECT_EQ(row_of(k, 0), (Row{{0, 2}, {3, 2}}));
      EXPECT_EQ(k.rhs[0], 2);
      EXPECT_EQ(k.lp.rowclass[0], RCLS_MIXED);
    } else {
      EXPECT_EQ(row_of(k, 0), (Row{{1, 3}, {2, 3}, {3, 2}}));
      EXPECT_EQ(k.rhs[0], 4);
    }
    expect_recount(k);
  }
}

TEST(ProbeRowLifting, SetPackingRowInsideOneThroughTheProbedColumnGoes) {
  // Row 0, xa + xb <= 1, is implied by row 1, x_j + xa + xb + xc <= 1, and
  // the up side of j fixes its literals at 0: a lifting pass deletes it
  // (and drops the entry of j it had queued); a counting pass only counts.
  for (const int nlift0 : {1, 0}) {
    SCOPED_TRACE(nlift0);
    auto d = make_dense_mip(4, 0, 1, {{{0, 1, 1, 0}, 'L', 1}, {{1, 1, 1, 1}, 'L', 1}}, {1, -1, -1, -1});
    MipKernel k(d, std::vector<bool>(4, true), 4);
    k.lp.rowclass[0] = k.lp.rowclass[1] = RCLS_SETPACK;
    Lifter l;
    l.info.nlift = static_cast<signed char>(nlift0);
    const int nnz0 = k.ps.nnzA;
    probe_lift(k, &l, 1, false);
    EXPECT_EQ(k.row_on(0), nlift0 == 0);
    EXPECT_EQ(k.ps.nnzA, nnz0 - (nlift0 ? 2 : 0));
    EXPECT_EQ(l.rowlift[0], nlift0 ? 0 : 1);
    EXPECT_EQ(l.info.nlift, 1);
    expect_recount(k);
  }
}

TEST(ProbeRowLifting, SetPackingRowMergesIntoARowThroughTheProbedColumn) {
  // Binaries j (0), a, b, c, d. Row 0, a + b + c <= 1, has its literals
  // fixed at 0 by the up side. Row 1 (j, a, b, d) holds two of them and
  // row 2 (j, c, d) the third, and every literal of row 2 is in row 0 or
  // row 1: row 0 goes and a, b join row 2.
  auto d = make_dense_mip(5, 0, 1,
                          {{{0, 1, 1, 1, 0}, 'L', 1}, {{1, 1, 1, 0, 1}, 'L', 1}, {{1, 0, 0, 1, 1}, 'L', 1}},
                          {1, -1, -1, -1, -1});
  MipKernel k(d, std::vector<bool>(5, true), 8);
  for (int i = 0; i < 3; ++i) k.lp.rowclass[i] = RCLS_SETPACK;
  Lifter l;
  l.info.nlift = 1;
  const int nnz0 = k.ps.nnzA;
  probe_lift(k, &l, 1, false);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_EQ(row_of(k, 2), (Row{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_EQ(k.rhs[2], 1);
  EXPECT_EQ(k.ps.nnzA, nnz0 - 1);
  expect_recount(k);
}

TEST(ProbeRowLifting, SetPackingRowWithAnUncoveredLiteralTakesTheProbedColumn) {
  // Row 0, a + b + c <= 1, all 0 on the up side (c through c <= d, row 2);
  // only row 1 (j, a, b, d) runs through j, so c's pairs with j are not
  // covered by a set-packing row: no merge, and j joins row 0 instead.
  auto d = make_dense_mip(5, 0, 1,
                          {{{0, 1, 1, 1, 0}, 'L', 1}, {{1, 1, 1, 0, 1}, 'L', 1}, {{0, 0, 0, 1, -1}, 'L', 0}},
                          {1, -1, -1, -1, -1});
  MipKernel k(d, std::vector<bool>(5, true), 8);
  for (int i = 0; i < 3; ++i) k.lp.rowclass[i] = RCLS_SETPACK;
  Lifter l;
  l.info.nlift = 1;
  probe_lift(k, &l, 1, false);
  ASSERT_TRUE(k.row_on(0));
  EXPECT_EQ(row_of(k, 0), (Row{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(row_of(k, 1), (Row{{0, 1}, {1, 1}, {2, 1}, {4, 1}}));
  expect_recount(k);
}

class ProbeRowLiftingSolve : public probe_check::SolveTest {};

// Binaries 0 to 3 and a general integer 4 in [0, 3]: a few short linking
// rows (so that probes fix columns) beside longer random rows with slack.
tarvo_test::DenseMip linked_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-3, 4), col(0, 4), keep(0, 2), c(-6, 4), bit(0, 1),
      rhs(0, 9);
  const int n = 5;
  std::vector<DenseRow> rows;
  for (int t = 0; t < 2; ++t) {
    DenseRow r{std::vector<double>(n), 'L', 1.0};
    const int a = col(rng) % 4, b = (a + 1 + col(rng) % 3) % 4;
    r.coef[a] = 1;
    r.coef[b] = bit(rng) ? 1 : -1;
    if (r.coef[b] < 0) r.rhs = 0;
    rows.push_back(r);
  }
  for (int t = 0; t < 3; ++t) {
    DenseRow r{std::vector<double>(n), bit(rng) ? 'L' : 'G', static_cast<double>(rhs(rng))};
    for (double &v : r.coef) v = keep(rng) ? coef(rng) : 0.0;
    if (r.sense == 'G') r.rhs -= 6;
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
  d.ub[4] = 3;
  return d;
}

TEST_F(ProbeRowLiftingSolve, RandomLinkedModelsKeepTheirOptimum) {
  std::mt19937 rng(108);
  const std::string types = "BBBBI";
  int lifted = 0;
  for (int t = 0; t < 400; ++t) {
    const auto d = linked_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, std::vector<bool>(5, true), 24);
    for (int i = 0; i < d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    // Half the models let the set-packing substitution use every binary.
    if (t % 2)
      for (int c = 0; c < 4; ++c) k.colflags[c] |= COLF_GUBPART;
    const auto before = k.reduced();
    probe_state st;
    probe_args a;
    a.level = 3070, a.lift_level = 1, a.coef_mode = t % 3 == 0 ? 0 : 1;
    // A repeat call lifts what the first one only counted.
    probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    if (r.ret >= 0) {
      a.pass = 1;
      r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    }
    const auto opt = tarvo_test::box_brute_force(env_, {d, types});
    if (r.ret < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    const auto now = k.reduced();
    lifted += now.a != before.a;
    expect_recount(k);
    expect_rows_read_alike(k);
    expect_same_optimum(env_, opt, k, types);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(lifted, 40);
}

// Binaries j (0), y1, y2, y3 and an integer z (4) in [0, 3]: y1 and y2 in
// a set-packing row with one literal of j, z tied to j so that one side
// fixes it at 0, and a row of general coefficients over y1, y2, z (and
// sometimes y3) that the substitution can rewrite.
tarvo_test::DenseMip gub_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(1, 4), rhs(1, 6), c(-6, 4), bit(0, 1);
  const int n = 5;
  const bool plain = bit(rng);
  std::vector<DenseRow> rows{plain ? DenseRow{{1, 1, 1, 0, 0}, 'L', 1} : DenseRow{{-1, 1, 1, 0, 0}, 'L', 0},
                             bit(rng) ? DenseRow{{3, 0, 0, 0, 1}, 'L', 3} : DenseRow{{-3, 0, 0, 0, 1}, 'L', 0}};
  const double cy = coef(rng);
  DenseRow mix{{0, cy, cy + bit(rng), bit(rng) ? 1.0 : 0.0, static_cast<double>(coef(rng))}, 'L',
               static_cast<double>(rhs(rng))};
  if (bit(rng)) {
    for (double &v : mix.coef) v = -v;
    mix.sense = 'G', mix.rhs = -mix.rhs;
  }
  rows.push_back(mix);
  DenseRow extra{std::vector<double>(n), 'G', static_cast<double>(bit(rng))};
  extra.coef[3] = 1, extra.coef[bit(rng) ? 1 : 4] = 1;
  rows.push_back(extra);
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
  d.ub[4] = 3;
  return d;
}

TEST_F(ProbeRowLiftingSolve, RandomSetPackingModelsKeepTheirOptimum) {
  std::mt19937 rng(131);
  const std::string types = "BBBBI";
  int changed = 0;
  for (int t = 0; t < 400; ++t) {
    const auto d = gub_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, std::vector<bool>(5, true), 24);
    for (int i = 0; i < d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    k.lp.rowclass[0] = RCLS_SETPACK;
    k.lp.rowclass[2] = RCLS_INT_GEN;
    for (int c = 0; c < 4; ++c) k.colflags[c] |= COLF_GUBPART;
    const auto before = k.reduced();
    Lifter l;
    l.info.nlift = 1;
    const int r = probe_lift(k, &l, 1, false);
    const auto opt = tarvo_test::box_brute_force(env_, {d, types});
    if (r == -3) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    const auto now = k.reduced();
    changed += now.a != before.a || now.rhs != before.rhs;
    expect_recount(k);
    expect_rows_read_alike(k);
    expect_same_optimum(env_, opt, k, types);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(changed, 60);
}

// Six binaries, j = 0, in four set-packing rows over random literals
// (x or 1 - x), three of them through j.
tarvo_test::DenseMip clique_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> col(1, 5), c(-6, 4), bit(0, 1), len(2, 4);
  const int n = 6;
  std::vector<DenseRow> rows;
  for (int t = 0; t < 4; ++t) {
    DenseRow r{std::vector<double>(n), 'L', 1.0};
    if (t) r.coef[0] = 1;
    for (int e = len(rng); e > 0; --e) r.coef[col(rng)] = 1;
    for (double &v : r.coef)
      if (v != 0.0 && bit(rng) && bit(rng)) v = -1, r.rhs -= 1;
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  return make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
}

TEST_F(ProbeRowLiftingSolve, RandomSetPackingRowsKeepTheirOptimum) {
  std::mt19937 rng(1311);
  const std::string types = "BBBBBB";
  for (int t = 0; t < 400; ++t) {
    const auto d = clique_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, std::vector<bool>(6, true), 24);
    Lifter l;
    l.info.nlift = 1;
    const int r = probe_lift(k, &l, 1);
    expect_probe_kept(env_, d, k, types, r == -3);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
