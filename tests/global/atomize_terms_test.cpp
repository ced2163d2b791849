// The quadratic term list and its semidefinite blocks: one record per
// product pair whatever the order of its factors, blocks of the variables
// linked by products with their product tables completed by new defining
// rows, and the list's life with copies of the store.
#include <vector>

#include "global/atomize/quad_term_list.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// Variables x, y, z, u, their products w_xy, w_yz, w_uu, and v in no product.
enum { X, Y, Z, U, WXY, WYZ, WUU, V, NVARS };

class TermListTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
    Lists l;
    l.nvars = NVARS;
    l.objective().x(WXY).x(WYZ).op(EP_PLUS).x(WUU).op(EP_PLUS).x(V).op(EP_EXP).op(EP_PLUS);
    l.constraint('E').x(X).x(Y).op(EP_MULTIPLY).x(WXY).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
  }
  Instruction &store() { return *model_->instr; }
  const QuadTermList &list() { return *store().quad_terms.list; }
};

TEST_F(TermListTest, NoTermsNoBlocks) {
  EXPECT_EQ(initializeSDPcut(model_), 0);
  EXPECT_EQ(store().quad_terms.list, nullptr);
  ASSERT_EQ(quad_terms_ensure(store()), 0);
  EXPECT_EQ(list().capacity, (NVARS + NVARS * NVARS) / 2);
  EXPECT_EQ(initializeSDPcut(model_), 0);
  EXPECT_EQ(list().nblocks, 0);
  EXPECT_EQ(list().generator, nullptr);
}

TEST_F(TermListTest, BothOrdersOfAPairShareOneTerm) {
  ASSERT_EQ(quad_terms_ensure(store()), 0);
  quad_terms_offer(store(), X, Y, WXY);
  quad_terms_offer(store(), Y, X, WYZ);
  // Keyed in the order given, (x, z) would take the place of (y, y).
  quad_terms_offer(store(), X, Z, WUU);
  quad_terms_offer(store(), Y, Y, V);
  EXPECT_EQ(list().nterms, 3);
  EXPECT_EQ(list().product[0], WXY);
  EXPECT_EQ(list().product[2], V);
}

TEST_F(TermListTest, BlocksOfLinkedVariablesWithCompletedProducts) {
  ASSERT_EQ(quad_terms_ensure(store()), 0);
  quad_terms_offer(store(), X, Y, WXY);
  quad_terms_offer(store(), Y, Z, WYZ);
  quad_terms_offer(store(), U, U, WUU);
  const int rows = store().con.nrows, vars = store().vars.count;
  ASSERT_EQ(initializeSDPcut(model_), 0);
  const QuadTermList &q = list();
  ASSERT_EQ(q.nblocks, 2);
  const QuadTermBlock &b0 = q.blocks[0], &b1 = q.blocks[1];
  EXPECT_EQ(b0.size, 3);
  EXPECT_EQ(b0.length, 9);
  EXPECT_EQ((std::vector<int>(b0.slots.begin(), b0.slots.begin() + 3)), (std::vector<int>{X, Y, Z}));
  EXPECT_EQ(b1.size, 1);
  EXPECT_EQ(b1.length, 2);
  EXPECT_EQ(b1.slots[0], U);
  EXPECT_EQ(b1.slots[1], WUU);
  EXPECT_EQ(b0.slots[static_cast<size_t>(quad_block_slot(3, 0, 1))], WXY);
  EXPECT_EQ(b0.slots[static_cast<size_t>(quad_block_slot(3, 1, 2))], WYZ);
  // x^2, y^2, z^2 and x*z are new variables, each defined by a new row.
  EXPECT_EQ(store().vars.count, vars + 4);
  ASSERT_EQ(store().con.nrows, rows + 4);
  std::vector<double> at(static_cast<size_t>(vars + 4), 0.0);
  at[X] = 1.5, at[Y] = -2, at[Z] = 3;
  for (auto [l, h] : {std::pair{0, 0}, {1, 1}, {2, 2}, {0, 2}}) {
    const int w = b0.slots[static_cast<size_t>(quad_block_slot(3, l, h))];
    ASSERT_GE(w, vars);
    EXPECT_EQ(store().vars.lb[static_cast<size_t>(w)], -1e30);
    at[static_cast<size_t>(w)] = at[static_cast<size_t>(b0.slots[static_cast<size_t>(l)])] * at[static_cast<size_t>(b0.slots[static_cast<size_t>(h)])];
  }
  for (int r = rows; r < rows + 4; ++r) {
    double f = 1;
    ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, r, 0, 0, 0, at.data(), nullptr, nullptr, &f, nullptr,
                                nullptr, nullptr),
              0);
    EXPECT_EQ(f, 0.0) << r;
    EXPECT_EQ(store().con.cls[static_cast<size_t>(r)], 2);
  }
  ASSERT_NE(q.generator, nullptr);
  // A copy of the store carries the list with a generator of its own.
  Instruction *copy = nullptr;
  ASSERT_EQ(ZQgetInstruction(model_, &copy), 0);
  ASSERT_NE(copy->quad_terms.list, nullptr);
  EXPECT_EQ(copy->quad_terms.list->nblocks, 2);
  EXPECT_NE(copy->quad_terms.list->generator, nullptr);
  EXPECT_NE(copy->quad_terms.list->generator, q.generator);
  ZQdeleteInstruction(&copy);
}

}  // namespace
