// Row tests and structure test of the simple enumerator on loaded search
// records: an infeasible row found by the whole-model test and by the
// column test once integer bounds move, a column whose rows are all
// redundant, the tightest row; the structure test's answers on a table of
// shapes (singletons, a chain of equalities, two free columns sharing an
// inequality) with the order it leaves the free columns in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip/small/simple_enum.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

class SimpleEnumRowsTest : public PumpTest {
 protected:
  void refresh() {
    std::vector<double> work(static_cast<size_t>(b_.lp.m + 1));
    lpdata_setup_rowbounds2(&b_.lp, model_, work.data(), 0, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb, b_.ip.iub);
  }
  void set_int(int j, int lo, int hi) {
    b_.ip.ilb[pos(j)] = lo, b_.ip.iub[pos(j)] = hi;
    refresh();
  }
};

// x0 + x1 + x2 >= 2 and x0 + x3 <= 1 over binaries.
DenseMip two_rows() {
  return make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'G', 2}, {{1, 0, 0, 1}, 'L', 1}}, {1, 1, 1, 1});
}

TEST_F(SimpleEnumRowsTest, RowTestsFollowTheIntegerBounds) {
  load(two_rows());
  refresh();
  int pos_row = 7;
  EXPECT_EQ(all_test_infeas_rows(&b_, &b_.lp, b_.rhs, b_.ip.ilb, b_.ip.iub, 0, 1e-7, &pos_row), 0);
  EXPECT_GE(pos_row, 0);
  // x1 = x2 = 0: row 0 cannot reach 2
  set_int(1, 0, 0);
  set_int(2, 0, 0);
  EXPECT_EQ(all_test_infeas_rows(&b_, &b_.lp, b_.rhs, b_.ip.ilb, b_.ip.iub, 0, 1e-7, &pos_row), -1);
  double best = 0;
  EXPECT_EQ(test_infeas_rows_col(&b_, 0, b_.rhs, b_.ip.ilb, b_.ip.iub, &pos_row, 1e-7, &best, nullptr), -1);
  // column 3 sits only in row 1, met whatever x3 does once x0 = 0
  set_int(1, 0, 1);
  set_int(2, 0, 1);
  set_int(0, 0, 0);
  EXPECT_EQ(test_infeas_rows_col(&b_, 3, b_.rhs, b_.ip.ilb, b_.ip.iub, &pos_row, 1e-7, &best, nullptr), 2);
  // x0 = 1 and x3 = 1 break row 1
  set_int(0, 1, 1);
  set_int(3, 1, 1);
  EXPECT_EQ(test_infeas_rows_col(&b_, 3, b_.rhs, b_.ip.ilb, b_.ip.iub, &pos_row, 1e-7, &best, nullptr), -2);
}

struct StructCase {
  const char *name;
  DenseMip d;
  std::string types;
  int accepted;
  std::vector<int> order;  // free columns in assignment order
};

std::vector<StructCase> struct_cases() {
  std::vector<StructCase> c;
  // y alone with binaries in a <= row
  DenseMip one = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}, {1, 1, -1});
  one.ub[2] = 5;
  c.push_back({"singleton", one, "BBC", 1, {2}});
  // y2 = x0 + y1, y1 = 2 x1: y1 first, then y2 through the chain
  DenseMip chain = make_dense_mip(4, 0, 1, {{{0, 2, -1, 0}, 'E', 0}, {{1, 0, 1, -1}, 'E', 0}, {{0, 0, 0, 1}, 'L', 3}},
                                  {1, 1, 0, 1});
  chain.ub[2] = chain.ub[3] = 10;
  c.push_back({"chain of equalities", chain, "BBCC", 1, {2, 3}});
  // y1 + y2 <= 3 shares an inequality: neither determines the other
  DenseMip pair = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 3}, {{1, 0, 1}, 'L', 2}}, {1, -1, -1});
  pair.ub[1] = pair.ub[2] = 4;
  c.push_back({"two free columns in one inequality", pair, "BCC", 0, {}});
  // a general integer of range 3 counts as free
  DenseMip gen = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}, {{0, 1, 1}, 'L', 4}}, {1, 1, 1});
  gen.ub[1] = gen.ub[2] = 3;
  c.push_back({"two general integers in shared rows", gen, "BII", 0, {}});
  return c;
}

TEST_F(SimpleEnumRowsTest, StructureTestAcceptsComputableFreeColumns) {
  for (StructCase &c : struct_cases()) {
    SCOPED_TRACE(c.name);
    load(c.d, c.types);
    std::vector<int> list(static_cast<size_t>(c.d.n)), rowcnt(static_cast<size_t>(c.d.m));
    int nfree = -1;
    EXPECT_EQ(bnb_check_if_simple_enum(&b_, &nfree, list.data(), rowcnt.data()), c.accepted);
    if (c.accepted) {
      ASSERT_EQ(nfree, static_cast<int>(c.order.size()));
      EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + nfree), c.order);
    } else {
      EXPECT_EQ(nfree, 0);
    }
    bnb_unload(&b_);
    loaded_ = false;
    fresh_model(env_, &model_);
  }
}

}  // namespace
}  // namespace tarvo_test
