// Shared rounding primitives: the column move with its bookkeeping, the sort
// orders with their tie rules, the repair-column choice and the exact
// rounding of a one-row model.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

HeurModel &three_cols(HeurModel &m, const std::vector<DenseRow> &rows, std::vector<double> cost) {
  m.d = make_dense_mip(3, 0, 1, rows, cost);
  m.build();
  return m;
}

TEST(HeurUpdateXj, KeepsSlacksAndObjectiveConsistent) {
  HeurModel m;
  three_cols(m, {{{1, 2, 0}, 'L', 4}, {{0, 3, -1}, 'G', 1}}, {5, -2, 1});
  std::vector<double> p = {0, 0, 0};
  auto s = m.slacks_of(p);
  double obj = 0.0;
  update_xj(1, &m.h, p.data(), s.data(), &obj, 1.0);
  EXPECT_EQ(p[1], 1.0);
  EXPECT_EQ(obj, -2.0);
  EXPECT_EQ(s, m.slacks_of(p));
  // The same value changes nothing.
  const auto s0 = s;
  update_xj(1, &m.h, p.data(), s.data(), &obj, 1.0);
  EXPECT_EQ(s, s0);
  EXPECT_EQ(obj, -2.0);
}

TEST(HeurUpdateXj, ColumnWithoutEntriesMovesOnlyPointAndObjective) {
  HeurModel m;
  three_cols(m, {{{1, 1, 0}, 'L', 1}}, {0, 0, 4});
  std::vector<double> p = {0, 0, 0};
  auto s = m.slacks_of(p);
  double obj = 1.5;
  update_xj(2, &m.h, p.data(), s.data(), &obj, 1.0);
  EXPECT_EQ(obj, 5.5);
  EXPECT_EQ(s, m.slacks_of(p));
}

template <class R>
std::vector<int> sorted_cols(std::vector<R> v, int (*cmp)(const void *, const void *)) {
  std::qsort(v.data(), v.size(), sizeof(R), cmp);
  std::vector<int> out;
  for (const R &r : v) out.push_back(r.col);
  return out;
}

TEST(HeurComparators, OrdersAndTieRules) {
  // Float keys increasing / decreasing.
  std::vector<heur_pair_f> p = {{0, 0.3f}, {1, 0.9f}, {2, 0.1f}};
  EXPECT_EQ(sorted_cols(p, compare_f_sort2), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(sorted_cols(p, compare_f_sort_ge), (std::vector<int>{1, 0, 2}));
  // Triples: float decreasing, then second int decreasing.
  std::vector<heur_triple> t = {{0, 1, 0.5f}, {1, 3, 0.5f}, {2, 0, 0.9f}};
  EXPECT_EQ(sorted_cols(t, compare_if_rsort), (std::vector<int>{2, 1, 0}));
  // Second int decreasing, then float decreasing (correction candidates).
  std::vector<heur_triple> c = {{0, 1, 0.9f}, {1, 2, 0.1f}, {2, 2, 0.4f}};
  EXPECT_EQ(sorted_cols(c, compare_si_sort), (std::vector<int>{2, 1, 0}));
  // Wide records: keys within 1e-10 are equal and ordered by the second int.
  std::vector<heur_wide> w = {{0, 5, 1.0 + 5e-11}, {1, 2, 1.0}, {2, 0, 0.5}};
  EXPECT_EQ(sorted_cols(w, compare_vec2_el), (std::vector<int>{2, 1, 0}));
  // Pairs of ints by the second int.
  std::vector<heur_pair_i> q = {{0, 7}, {1, -1}, {2, 3}};
  EXPECT_EQ(sorted_cols(q, compare_int2), (std::vector<int>{1, 2, 0}));
}

TEST(HeurComparators, KeySort2KeepsRowGroupsTogether) {
  // Rows 4 and 2 with mixed keys: a row's records stay together whatever
  // their keys, groups ordered by key decreasing.
  std::vector<heur_triple> t = {{0, 4, 0.1f}, {1, 2, 0.8f}, {2, 4, 0.1f}, {3, 2, 0.8f}};
  std::qsort(t.data(), t.size(), sizeof(heur_triple), compare_if_keysort);
  std::qsort(t.data(), t.size(), sizeof(heur_triple), compare_if_keysort2);
  EXPECT_EQ(t[0].key2, t[1].key2);
  EXPECT_EQ(t[2].key2, t[3].key2);
  EXPECT_EQ(t[0].key2, 2);
}

TEST(HeurOneRow, RoundsUnitRowExactly) {
  struct Case {
    std::vector<double> coef;
    double rhs;
    std::vector<double> x;
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      {{1, 1, 1}, 1, {0.6, 0.3, 0.1}, {1, 0, 0}},   // largest value gets the one
      {{-1, 1, 0}, 0, {0.4, 0.3, 0.0}, {0, 0, 0}},  // complemented x1 takes the literal
  };
  for (const Case &c : cases) {
    HeurModel m;
    three_cols(m, {{c.coef, 'E', c.rhs}}, {});
    m.rclass[0] = 1;
    std::vector<double> p = c.x, rec(8);
    EXPECT_EQ(round_one_contraint_prob(&m.h, c.x.data(), p.data(), 3, nullptr, rec.data(), 8), 1);
    EXPECT_EQ(p, c.want);
  }
}

TEST(HeurOneRow, RefusesOtherRowsAndShortAreas) {
  HeurModel m;
  three_cols(m, {{{1, 1, 1}, 'E', 1}}, {});
  std::vector<double> x = {0.6, 0.3, 0.1}, p = x, rec(8);
  EXPECT_EQ(round_one_contraint_prob(&m.h, x.data(), p.data(), 3, nullptr, rec.data(), 8), 0)
      << "class 0 row";
  m.rclass[0] = 1;
  EXPECT_EQ(round_one_contraint_prob(&m.h, x.data(), p.data(), 3, nullptr, rec.data(), 2), 0)
      << "record area shorter than the list";
}

TEST(HeurRoundArray, ChoosesLargestRoomThenSmallerCost) {
  HeurModel m;
  m.d = make_dense_mip(3, 0, 10, {{{1, 1, 1}, 'L', 30}}, {5, 2, 1});
  m.types = {'C', 'C', 'C'};
  m.build();
  m.cclass = {4, 4, 3};
  m.ub[0] = m.ub[1] = 1e30;  // two columns with infinite room
  std::vector<int> ra(1, -7);
  m.fill();
  set_round_array(&m.h, std::vector<double>{1, 1, 1}.data(), ra.data());
  EXPECT_EQ(ra[0], -7) << "no listed row: untouched";
  m.round_rows = {0};
  m.fill();
  set_round_array(&m.h, std::vector<double>{1, 1, 1}.data(), ra.data());
  EXPECT_EQ(ra[0], 2) << "column 1: room 1e30 like column 0 but smaller |cost|";
}

TEST(HeurRoundArray, DueRowsAreFilledAsTheEagerArrayHasThem) {
  // An inequality row with a one-direction column, one without any, an
  // equality row whose column is locked but once, and a row not listed.
  HeurModel m;
  m.d = make_dense_mip(
      3, 0, 10,
      {{{1, 1, 0}, 'L', 30}, {{0, 1, 1}, 'G', 1}, {{0, 0, 1}, 'E', 4}, {{1, 0, 1}, 'L', 9}},
      {5, 2, 1});
  m.types = {'C', 'C', 'C'};
  m.build();
  m.cclass = {4, 0, 0};
  m.round_rows = {0, 1, 2};
  m.fill();
  const std::vector<double> x{1, 2, 3};
  std::vector<int> eager(4, -7), lazy(4, -7);
  set_round_array(&m.h, x.data(), eager.data());
  set_round_array_due(&m.h, lazy.data());
  EXPECT_EQ((std::vector<int>{lazy[0], lazy[1], lazy[2], lazy[3]}),
            (std::vector<int>{kRoundRowDue, kRoundRowDue, kRoundRowDue, 0}));
  for (int i : {2, 0, 3, 1, 0}) EXPECT_EQ(round_array_at(&m.h, x.data(), lazy.data(), i), eager[i]);
  EXPECT_EQ(lazy, eager);
  EXPECT_EQ(eager[0], 1) << "the one-direction column of the first row";
  EXPECT_EQ(eager[1], 0) << "no column offered";
}

// The in-line minimum and maximum give the library's values bit for bit:
// the passes that use them must move the same points as before.
TEST(HeurMinMax, SameBitsAsTheLibrary) {
  const double inf = INFINITY, nan = std::nan("");
  const std::vector<double> vals = {0.0, -0.0, 1.0, -1.0, 2.5, 1e-300, -1e300, inf, -inf, nan};
  const auto bits = [](double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (double a : vals)
    for (double b : vals) {
      // Through volatile, so that the library is asked, not the compiler.
      volatile double va = a, vb = b;
      const double lo = std::fmin(va, vb), hi = std::fmax(va, vb);
      const double mlo = heur_fmin(a, b), mhi = heur_fmax(a, b);
      if (std::isnan(lo)) {
        EXPECT_TRUE(std::isnan(mlo)) << a << " " << b;
      } else {
        EXPECT_EQ(bits(mlo), bits(lo)) << "min of " << a << " and " << b;
      }
      if (std::isnan(hi)) {
        EXPECT_TRUE(std::isnan(mhi)) << a << " " << b;
      } else {
        EXPECT_EQ(bits(mhi), bits(hi)) << "max of " << a << " and " << b;
      }
    }
}

}  // namespace
}  // namespace tarvo_test
