// The glu adapter: creation always fails; the rest answers from the wrapped
// factor object or with fixed values.
#include <gtest/gtest.h>

#include "lu/glu.h"
#include "lu/lu.h"

namespace {

TEST(Glu, CreationFailsAndNullHandlesAreRefused) {
  int code = 0;
  EXPECT_EQ(glu_create(nullptr, &code), nullptr);
  EXPECT_EQ(code, 2029);
  EXPECT_EQ(glu_set_ipar(nullptr, 1000, 4), 2010);
  EXPECT_EQ(glu_set_dpar(nullptr, 1103, 0.5), 2010);
  EXPECT_EQ(glu_get_lu_stat(nullptr), 5);
  EXPECT_EQ(glu_update(nullptr, 0), -1);
  EXPECT_EQ(glu_get_npcand(nullptr), 10);
}

TEST(Glu, AnswersFromTheWrappedFactorObject) {
  // Entries count from 1, so slot 0 of the three arrays is padding.
  double piv[4] = {0, 2.0, -8.0, 0.5};
  int rp[4] = {0, 3, 1, 2}, cp[4] = {0, 2, 3, 1};
  glu_factor f;
  f.n = 3;
  f.rank = 3;
  f.valid = 1;
  f.piv = piv;
  f.rperm = rp;
  f.cperm = cp;
  f.big = 4;
  f.small = 1;
  glu g;
  g.luf = &f;
  // Zero is refused, while a negative value is accepted and selects a default: 4 for id 1000, 500
  // for id 1001.
  EXPECT_EQ(glu_set_ipar(&g, 1000, 0), 2024);
  EXPECT_EQ(glu_set_ipar(&g, 1000, -1), 0);
  int v = 0;
  glu_get_ipar(&g, 1000, &v);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(glu_set_ipar(&g, 1001, -5), 0);
  glu_get_ipar(&g, 1001, &v);
  EXPECT_EQ(v, 500);
  EXPECT_EQ(glu_set_ipar(&g, 1002, 1), 2011);
  double x = 0;
  EXPECT_EQ(glu_set_dpar(&g, 1103, -1), 0);
  glu_get_dpar(&g, 1103, &x);
  EXPECT_EQ(x, 0.5);
  glu_get_dpar(&g, 1102, &x);
  EXPECT_EQ(x, 1e-8);
  EXPECT_EQ(glu_set_dpar(&g, 1104, 1), 2011);
  EXPECT_EQ(glu_get_iinfo(&g, 3007, &v), 2009);
  EXPECT_EQ(glu_get_lu_stat(&g), 0);
  // small / big = 1 / 4; the pivots play no part.
  EXPECT_DOUBLE_EQ(glu_get_rcond(&g), 0.25);
  // Largest over smallest pivot magnitude, 8 / 0.5, so the sign of -8 must not count.
  EXPECT_DOUBLE_EQ(glu_get_condest1(&g), 16.0);
  // The mean of log2 over the pivot magnitudes 2, 8 and 0.5.
  EXPECT_DOUBLE_EQ(glu_get_condest4(&g), (1.0 + 3.0 - 1.0) / 3);
  f.rank = 2;
  EXPECT_EQ(glu_get_rcond(&g), 0.0);
  EXPECT_EQ(glu_get_condest1(&g), 0.0);
  int cnt = 0, row = -1, col = -1;
  glu_get_singular_cnt(&g, &cnt);
  EXPECT_EQ(cnt, 1);
  // Index 0 is the first slot past the rank: rperm[3] = 2 and cperm[3] = 1, returned as stored,
  // still counted from 1.
  glu_get_singular_idx(&g, &row, &col, 0);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 1);
}

}  // namespace
