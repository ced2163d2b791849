// List rounding of inequality rows: the feasibility flags of a column, the
// decided and pair queues, the GUB-equation rule for columns in one
// equality row, and the refusals (short work, full pair list).
#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

struct ListRun {
  std::vector<double> x, s;
  double obj = 0;
  std::vector<int> iwork;
};

int run_list(HeurModel &m, ListRun &r, const std::vector<int> &list, int ilen = -1) {
  r.s = m.slacks_of(r.x);
  r.iwork.assign(3 * list.size() + 8, 0);
  if (ilen < 0) ilen = static_cast<int>(r.iwork.size());
  const int n = static_cast<int>(list.size());
  const int res = round_noeq_vars(&m.h, n, 0, list.data(), r.x.data(), r.s.data(), 1e-7, &r.obj,
                                  r.iwork.data(), ilen);
  EXPECT_TRUE(m.scratch_clear());
  const auto s = m.slacks_of(r.x);
  for (int i = 0; i < m.d.m; ++i) EXPECT_NEAR(r.s[i], s[i], 1e-9);
  return res;
}

void integer_model(HeurModel &m, int n, std::vector<DenseRow> rows) {
  m.d = make_dense_mip(n, 0, 5, rows);
  m.build();
  for (auto &c : m.cclass) c = 6;
}

TEST(HeurListRounding, FeasibleRoundingsOfAColumn) {
  HeurModel m;
  integer_model(m, 2, {{{1, 0}, 'L', 2.5}, {{1, 1}, 'E', 3}, {{1, 1}, 'E', 3}});
  std::vector<double> x{2.4, 0.6};
  const auto s = m.slacks_of(x);
  // Two equality rows: never roundable.
  EXPECT_EQ(test_if_round(&m.h, 0, x.data(), s.data(), 1, 1e-7), 0);
  HeurModel o;
  integer_model(o, 2, {{{1, 0}, 'L', 2.5}, {{1, 1}, 'E', 3}});
  const auto so = o.slacks_of(x);
  EXPECT_EQ(test_if_round(&o.h, 0, x.data(), so.data(), 1, 1e-7), 2 | 8);
  EXPECT_EQ(test_if_round(&o.h, 0, x.data(), so.data(), 0, 1e-7), 0);
}

TEST(HeurListRounding, NearRoundingsAreDecidedAtOnce) {
  // x0 at 2.4 under x0 <= 2.5 rounds down to 2; x1 at 2.7 with room above
  // rounds up to 3 (0.3 away).
  HeurModel m;
  integer_model(m, 2, {{{1, 0}, 'L', 2.5}, {{0, 1}, 'L', 4}});
  ListRun r;
  r.x = {2.4, 2.7};
  EXPECT_EQ(run_list(m, r, {0, 1}), 1);
  EXPECT_EQ(r.x, (std::vector<double>{2, 3}));
}

TEST(HeurListRounding, GubEquationMemberWithTheLargestLiteralStays) {
  // x0 + x1 = 1 (class 3) over binaries at 0.7 and 0.3: the 0.3 member goes
  // down, the 0.7 member (largest literal) is never lowered.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 1, {{{1, 1}, 'E', 1}});
  m.build();
  m.rclass[0] = 3;
  for (auto &c : m.cclass) c = 6;
  ListRun r;
  r.x = {0.7, 0.3};
  run_list(m, r, {0, 1});
  EXPECT_EQ(r.x[1], 0);
  EXPECT_EQ(r.x[0], 0.7);
}

TEST(HeurListRounding, RefusalsRoundNothing) {
  HeurModel m;
  integer_model(m, 2, {{{1, 1}, 'L', 10}});
  ListRun r;
  r.x = {2.4, 1.2};
  EXPECT_EQ(run_list(m, r, {0, 1}, 1), 0);  // iwork shorter than the list
  EXPECT_EQ(r.x, (std::vector<double>{2.4, 1.2}));
  // Rows that allow only the far rounding up (0.6 away) make pairs; a pair
  // list without room ends the first scan with nothing rounded.
  HeurModel p;
  integer_model(p, 2, {{{1, 0}, 'G', 2.1}, {{0, 1}, 'G', 1.1}});
  ListRun f;
  f.x = {2.4, 1.4};
  run_list(p, f, {0, 1}, 2);
  EXPECT_EQ(f.x, (std::vector<double>{2.4, 1.4}));
  // With room the same columns are rounded up.
  ListRun g;
  g.x = {2.4, 1.4};
  run_list(p, g, {0, 1});
  EXPECT_EQ(g.x, (std::vector<double>{3, 2}));
}

}  // namespace
}  // namespace tarvo_test
