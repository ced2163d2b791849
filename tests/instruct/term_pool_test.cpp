// The term pool of linear and quadratic forms: merges with cancellation and
// nonlinear marking, the product of two linear forms, the sum of quadratic
// pictures and the pool's growth.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "instruct/term_pool.h"

namespace {

using Terms = std::vector<std::pair<int, double>>;  // (variable, coefficient)

class TermPoolTest : public ::testing::Test {
 protected:
  // Slots are handed out from the free list, whose head is set to slot 0 here before the first
  // GetSpace.
  void SetUp() override {
    ASSERT_EQ(InitLF(4, pool), 0);
    pool.free_head = 0;
  }
  // A linear form of the given terms (decreasing variables), mark 0.
  int form(const Terms &terms, int mark = 0) {
    // Lists are chained by slot index and end at -1, so an empty form is -1. The last slot's next
    // is not set here; the chain ends only because GetSpace hands out slots with next at -1.
    int head = -1, tail = -1;
    for (auto [v, c] : terms) {
      int s;
      EXPECT_EQ(GetSpace(&s, pool), 0);
      pool.var[s] = v, pool.coef[s] = c, pool.mark[s] = mark;
      (tail < 0 ? head : pool.next[tail]) = s;
      tail = s;
    }
    return head;
  }
  Terms terms(int first) const {
    Terms t;
    for (int s = first; s >= 0; s = pool.next[s]) t.emplace_back(pool.var[s], pool.coef[s]);
    return t;
  }
  // row -> its terms
  std::map<int, Terms> rows(int qf) const {
    // In a quadratic form the outer list holds one slot per row: var is the row and mark the head
    // of that row's term list, not a nonlinear flag. Row -1 holds the linear and constant part.
    std::map<int, Terms> r;
    for (int s = qf; s >= 0; s = pool.next[s]) r[pool.var[s]] = terms(pool.mark[s]);
    return r;
  }
  int free_count() const {
    int n = 0;
    for (int s = pool.free_head; s >= 0; s = pool.next[s]) ++n;
    return n;
  }
  TermPool pool;
  // MergExp takes its mode by pointer, so the two modes need objects to point to.
  const int add = 0, nonlinear = 1;
};

TEST_F(TermPoolTest, AddMergeCancelsAndReturnsSlots) {
  const int before = free_count();
  int a = form({{3, 1.0}, {1, 2.0}}), b = form({{1, -2.0}}), r = -1;
  ASSERT_EQ(MergExp(&add, &b, &a, &r, pool), 0);
  EXPECT_EQ(terms(r), (Terms{{3, 1.0}}));
  // The forms took three slots and the result keeps one: merging uses up its operands, so a and b
  // must not be read afterwards.
  EXPECT_EQ(free_count(), before - 1);  // both x1 slots went back

  int c = form({{1, 2.0}}), d = form({{1, -2.0}});
  ASSERT_EQ(MergExp(&add, &d, &c, &r, pool), 0);
  // A sum that cancels completely is the empty form, not a term with coefficient 0.
  EXPECT_EQ(r, -1);
}

TEST_F(TermPoolTest, MergeMarksNonlinearOccurrences) {
  int a = form({{2, 3.0}}), b = form({{2, 7.0}}, 1), r = -1;
  ASSERT_EQ(MergExp(&add, &b, &a, &r, pool), 0);  // linear 3 x2 + nonlinear x2
  // Once one side is nonlinear the coefficients are not added: 3 and 7 give 1, not 10.
  ASSERT_EQ(terms(r), (Terms{{2, 1.0}}));
  EXPECT_EQ(pool.mark[r], 1);

  int e = form({{2, 5.0}}), none = -1;
  ASSERT_EQ(MergExp(&nonlinear, &none, &e, &r, pool), 0);
  EXPECT_EQ(terms(r), (Terms{{2, 5.0}}));  // coefficient kept, marked
  EXPECT_EQ(pool.mark[r], 1);

  // Only -1 stands for an empty form; a head of -2 is refused with 1.
  int bad = -2;
  EXPECT_EQ(MergExp(&add, &bad, &e, &r, pool), 1);
}

TEST_F(TermPoolTest, ProductOfLinearFormsCancelsInsideRows) {
  // (x2 + 1)(x2 - 1) = x2^2 - 1: row -1 keeps only the constant.
  int a = form({{2, 1.0}}), b = form({{2, 1.0}}), q = -1;
  // The last two arguments are the constants of the forms. The cross terms -1 * x2 and 1 * x2
  // cancel, which leaves 1 * -1 under variable -1.
  ASSERT_EQ(LLQMult(a, b, &q, pool, 1.0, -1.0), 0);
  auto r = rows(q);
  EXPECT_EQ(r.size(), 2u);
  EXPECT_EQ(r[2], (Terms{{2, 1.0}}));
  EXPECT_EQ(r[-1], (Terms{{-1, -1.0}}));
  // Unlike MergExp, LLQMult leaves its operands intact, which lets the next test multiply x1 and
  // x2 three times.
  EXPECT_EQ(terms(a), (Terms{{2, 1.0}}));  // operands unchanged

  int none = -1, q2 = -1;
  EXPECT_EQ(LLQMult(a, none, &q2, pool, 0, 0), 0);
  EXPECT_EQ(q2, -1);
}

TEST_F(TermPoolTest, QuadAddWrapsLinearParts) {
  int x1 = form({{1, 1.0}}), x2 = form({{2, 1.0}}), q = -1;
  ASSERT_EQ(LLQMult(x1, x2, &q, pool, 0, 0), 0);  // x1 x2
  int lf = form({{1, 3.0}}), none = -1;
  ASSERT_EQ(QuadAdd(0, 1, 1, &q, &none, -1, 0.0, 5.0, lf, pool), 0);
  auto r = rows(q);
  EXPECT_EQ(r[1], (Terms{{2, 1.0}}));
  EXPECT_EQ(r[-1], (Terms{{1, 3.0}, {-1, 5.0}}));

  int q2 = -1;
  ASSERT_EQ(LLQMult(x1, x2, &q2, pool, 0, 0), 0);
  ASSERT_EQ(QuadAdd(0, 1, 1, &q2, &none, -1, 0.0, 0.0, -1, pool), 0);
  EXPECT_EQ(rows(q2)[-1], (Terms{{-1, 0.0}}));  // constant term even for 0

  int q3 = -1;
  ASSERT_EQ(LLQMult(x1, x2, &q3, pool, 0, 0), 0);
  // The copy of the head shows that the skipped call neither replaces the form nor adds row -1,
  // though a constant 9 is passed.
  int q3b = q3;
  EXPECT_EQ(QuadAdd(0, 1, 0, &q3, &none, -1, 0, 9, lf, pool), 0);  // nonlinear row: skipped
  EXPECT_EQ(q3, q3b);
  EXPECT_EQ(rows(q3).count(-1), 0u);
}

// The 1024 calls empty the free list; the next one doubles the pool and returns its first new
// slot, 1024.
TEST_F(TermPoolTest, PoolDoublesWhenExhausted) {
  ASSERT_EQ(pool.next.size(), 1024u);
  int s = -1;
  for (int k = 0; k < 1024; ++k) ASSERT_EQ(GetSpace(&s, pool), 0);
  EXPECT_EQ(pool.free_head, -1);
  ASSERT_EQ(GetSpace(&s, pool), 0);
  EXPECT_EQ(s, 1024);
  EXPECT_EQ(pool.next.size(), 2048u);
}

// A zero divisor counts as positive, so -5 / 0 gives -1, and 0 / 0 gives 1, not 0.
TEST(SignDivZero, Table) {
  const struct {
    double a, b, sign;
  } cases[] = {{0, 0, 1}, {5, 0, 1}, {-5, 0, -1}, {5, -2, -1}, {-5, -2, 1}};
  for (auto c : cases) EXPECT_EQ(sign_div_zero(c.a, c.b), c.sign) << c.a << " / " << c.b;
}

}  // namespace
