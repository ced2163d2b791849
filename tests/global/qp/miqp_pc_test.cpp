// Steps of method PC on small fixtures: the no-good row takes every binary,
// each rounded to its nearest value, and a first master that is infeasible
// without an incumbent ends with status 3 in the sub-model's block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "global/qp/miqp.h"
#include "model/model.h"
#include "model/side_records.h"
#include "tarvo.h"

namespace {

struct Fixture {
  ZQenv *env = nullptr;
  ZQmodel *m = nullptr;
  Fixture() {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    m = ZQcreateModel(env, &rc);
  }
  ~Fixture() {
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
};

// One perspective entry (x, t, z) = columns (0, 1, 2).
void add_entry(ZQmodel *m) {
  auto *p = static_cast<ZQpersp_data *>(std::calloc(1, sizeof(ZQpersp_data)));
  p->count = p->capacity = 1;
  p->value = static_cast<double *>(std::calloc(1, sizeof(double)));
  p->x = static_cast<int *>(std::calloc(1, sizeof(int)));
  p->t = static_cast<int *>(std::calloc(1, sizeof(int)));
  p->z = static_cast<int *>(std::calloc(1, sizeof(int)));
  p->x[0] = 0, p->t[0] = 1, p->z[0] = 2;
  m->persp_data = p;
}

TEST(MiqpPc, NoGoodRowTakesEveryBinaryRounded) {
  Fixture master, sub;
  // master columns x, t, z, b1, b2 (binaries z, b1, b2), no rows
  const double c[5] = {0, 1, 0, 0, 0}, lb[5] = {0, 0, 0, 0, 0}, ub[5] = {10, 50, 1, 1, 1};
  const int beg[6] = {0, 0, 0, 0, 0, 0}, len[5] = {0, 0, 0, 0, 0}, rows[1] = {0};
  const double v[1] = {0}, rhs[1] = {0};
  for (ZQmodel *m : {master.m, sub.m}) {
    ASSERT_EQ(0, ZQloadLPData(m, 0, 5, 1, 0, c, rhs, "", 0, beg, len, v, rows, lb, ub));
    ASSERT_EQ(0, ZQloadVarType(m, "CCBBB"));
  }
  add_entry(sub.m);
  ASSERT_EQ(0, ZQmipallocateSolution(master.m));
  // x = 2 with t = 0 violates t >= x^2 / 2; z, b1, b2 near 0.7, 0.3, 1
  const double at[5] = {2, 0, 0.7, 0.3, 0.9999};
  for (int j = 0; j < 5; ++j) master.m->mipsol->mip_x[j] = at[j];
  ASSERT_EQ(0, PC_add_cuts_MILP(master.m, sub.m));
  ASSERT_EQ(2, master.m->ncons);  // the no-good row and one perspective cut
  std::vector<double> coef(5, 0.0);
  for (int j = 0; j < 5; ++j)
    for (int p = master.m->acol_beg[j]; p < master.m->acol_beg[j] + master.m->acol_len[j]; ++p)
      if (master.m->arow[p] == 0) coef[j] = master.m->acoef[p];
  EXPECT_EQ((std::vector<double>{0, 0, -1, 1, -1}), coef);
  EXPECT_DOUBLE_EQ(1 - 2, master.m->rhs[0]);
  EXPECT_EQ('G', master.m->contype[0]);
}

TEST(MiqpPc, InfeasibleFirstMasterGivesStatusThree) {
  Fixture f;
  // x, t, z: x - 10 z <= 0, x >= 5, z <= 0 (row form): no assignment is feasible
  const double c[3] = {0, 1, 0}, lb[3] = {0, 0, 0}, ub[3] = {10, 50, 1};
  const double rhs[3] = {0, 5, 0};
  const int beg[4] = {0, 2, 2, 4}, len[3] = {2, 0, 2}, rows[4] = {0, 1, 0, 2};
  const double v[4] = {1, 1, -10, 1};
  ASSERT_EQ(0, ZQloadLPData(f.m, 3, 3, 1, 0, c, rhs, "LGL", 4, beg, len, v, rows, lb, ub));
  ASSERT_EQ(0, ZQloadVarType(f.m, "CCB"));
  add_entry(f.m);
  ASSERT_EQ(0, ZQoptimizeMIQP_PC(f.m, f.m, nullptr));
  ASSERT_NE(nullptr, f.m->mipsol);
  EXPECT_EQ(ZQ_STATUS_INFEASIBLE, f.m->mipsol->MIPstatus);
}

}  // namespace
