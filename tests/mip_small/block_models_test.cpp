// Gluing block models: rows appended as they stand and as the halves of
// equalities (with their names, refused when a name does not fit the
// buffer, refused between models of other column counts); two block models
// appended to a joint model and tied by their linking copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "mip/small/block_models.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

class BlockModelsTest : public EnvModelTest {
 protected:
  ZQmodel *make(int m, int n, const std::vector<double> &dense, const char *types,
                const std::vector<double> &rhs, const std::vector<double> &cost) {
    int rc = 0;
    ZQmodel *k = ZQcreateModel(env_, &rc);
    std::vector<int> beg(static_cast<size_t>(n) + 1), rows;
    std::vector<double> vals;
    for (int j = 0; j < n; ++j) {
      beg[static_cast<size_t>(j)] = static_cast<int>(rows.size());
      for (int i = 0; i < m; ++i)
        if (dense[static_cast<size_t>(i * n + j)] != 0)
          rows.push_back(i), vals.push_back(dense[static_cast<size_t>(i * n + j)]);
    }
    beg[static_cast<size_t>(n)] = static_cast<int>(rows.size());
    rows.push_back(0), vals.push_back(0);
    std::vector<double> lb(static_cast<size_t>(n), 0), ub(static_cast<size_t>(n), 1);
    EXPECT_EQ(ZQloadLPData(k, m, n, 1, 0, cost.data(), rhs.data(), types, beg[static_cast<size_t>(n)],
                           beg.data(), nullptr, vals.data(), rows.data(), lb.data(), ub.data()),
              0);
    owned_.push_back(k);
    return k;
  }
  void TearDown() override {
    for (ZQmodel *&k : owned_) ZQdeleteModel(&k);
    EnvModelTest::TearDown();
  }
  static std::string name_of(const ZQmodel *m, int i) {
    return m->rowname_buf && m->rowname_off ? m->rowname_buf + m->rowname_off[i] : "";
  }
  static std::vector<double> row(ZQmodel *m, int i, char *type, double *rhs) {
    std::vector<int> cols(static_cast<size_t>(m->nvars) + 1);
    std::vector<double> coef(static_cast<size_t>(m->nvars) + 1), dense(static_cast<size_t>(m->nvars), 0);
    int nnz = 0;
    EXPECT_EQ(ZQgetLPConstraintDatai(m, i, type, rhs, &nnz, cols.data(), coef.data()), 0);
    for (int t = 0; t < nnz; ++t) dense[static_cast<size_t>(cols[static_cast<size_t>(t)])] = coef[static_cast<size_t>(t)];
    return dense;
  }
  std::vector<ZQmodel *> owned_;
};

TEST_F(BlockModelsTest, RowsAndEqualityHalves) {
  ZQmodel *src = make(2, 2, {1, 2, 3, 4}, "EL", {5, 6}, {0, 0});
  ZQmodel *dst = make(0, 2, {}, "", {}, {0, 0});
  const int rows[2] = {0, 1};
  char n0[] = "eq", n1[] = "le";
  char *names[2] = {n0, n1};
  char buf[8];
  ASSERT_EQ(ZQIappendRows(dst, src, rows, 2, names, 1, buf, sizeof buf), 0);
  ASSERT_EQ(ZQIappendRows(dst, src, rows, 2, names, 2, buf, sizeof buf), 0);
  ASSERT_EQ(dst->ncons, 3);  // both rows once, the equality's other half
  char type = 0;
  double rhs = 0;
  EXPECT_EQ(row(dst, 0, &type, &rhs), (std::vector<double>{1, 2}));
  EXPECT_EQ(type, 'L');
  EXPECT_EQ(rhs, 5);
  EXPECT_EQ(name_of(dst, 0), "eq");
  EXPECT_EQ(row(dst, 1, &type, &rhs), (std::vector<double>{3, 4}));
  EXPECT_EQ(type, 'L');
  EXPECT_EQ(name_of(dst, 1), "le");
  EXPECT_EQ(row(dst, 2, &type, &rhs), (std::vector<double>{-1, -2}));
  EXPECT_EQ(type, 'L');
  EXPECT_EQ(rhs, -5);
  EXPECT_EQ(name_of(dst, 2), "eq_E");
  // a name that does not fit is refused, not cut short
  char tiny[4];
  EXPECT_EQ(ZQIappendRows(dst, src, rows, 1, names, 2, tiny, sizeof tiny), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(dst->ncons, 3);
  ZQmodel *wide = make(0, 3, {}, "", {}, {0, 0, 0});
  EXPECT_EQ(ZQIappendRows(wide, src, rows, 2, nullptr, 1, nullptr, 0),
            ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
}

TEST_F(BlockModelsTest, BlocksAppendedAndTiedByTheirLinkingCopies) {
  // each block: a linking copy z, then its own column; one row z + x <= 1
  ZQmodel *b1 = make(1, 2, {1, 1}, "L", {1}, {3, 1});
  ZQmodel *b2 = make(1, 2, {1, 2}, "L", {2}, {3, 2});
  char r1[] = "row1", r2[] = "row2", z[] = "z", x1[] = "x1", x2[] = "x2";
  char *rn1[] = {r1}, *rn2[] = {r2}, *cn1[] = {z, x1}, *cn2[] = {z, x2};
  ASSERT_EQ(ZQloadNameData(b1, nullptr, nullptr, nullptr, nullptr, nullptr, rn1, cn1, nullptr), 0);
  ASSERT_EQ(ZQloadNameData(b2, nullptr, nullptr, nullptr, nullptr, nullptr, rn2, cn2, nullptr), 0);
  for (ZQmodel *b : {b1, b2}) {
    ASSERT_EQ(ZQallocateBlockInfo(&b->blockinfo, 1, 2), 0);
    b->blockinfo->col_block[0] = ~0;  // the linking column 0 of the model
    b->blockinfo->col_block[1] = 1;
  }
  ZQmodel *joint = make(0, 0, {}, "", {}, {});
  ASSERT_EQ(ZQIappendBlockModel(joint, b1), 0);
  ASSERT_EQ(ZQIappendBlockModel(joint, b2), 0);
  ASSERT_EQ(joint->nvars, 4);
  ASSERT_EQ(joint->ncons, 2);
  // the first block's names come along with its data, the second's with its rows
  EXPECT_EQ(name_of(joint, 0), "row1");
  EXPECT_EQ(name_of(joint, 1), "row2");
  ASSERT_NE(joint->colname_buf, nullptr);
  EXPECT_EQ(std::string(joint->colname_buf + joint->colname_off[1]), "x1");
  EXPECT_EQ(std::string(joint->colname_buf + joint->colname_off[3]), "x2");
  char type = 0;
  double rhs = 0;
  EXPECT_EQ(row(joint, 1, &type, &rhs), (std::vector<double>{0, 0, 1, 2}));
  ZQmodel *one[1] = {b1};
  EXPECT_EQ(ZQIappendLinkingConstraints(joint, one, 1), 0);
  EXPECT_EQ(joint->ncons, 2);
  ZQmodel *both[2] = {b1, b2};
  ASSERT_EQ(ZQIappendLinkingConstraints(joint, both, 2), 0);
  ASSERT_EQ(joint->ncons, 3);
  EXPECT_EQ(row(joint, 2, &type, &rhs), (std::vector<double>{1, 0, -1, 0}));
  EXPECT_EQ(type, 'E');
  EXPECT_EQ(name_of(joint, 2), "L0000000");
  EXPECT_EQ(joint->cost[0], 3);
  EXPECT_EQ(joint->cost[2], 0);  // only the first block's copy keeps the cost
  EXPECT_EQ(joint->cost[3], 2);
}

}  // namespace
}  // namespace tarvo_test
