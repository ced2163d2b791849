// The simplex parameter record: the values in force on a new environment
// (the record's, also where the catalogue lists another default) and the
// settings the primal's work record derives from them.
#include <gtest/gtest.h>

#include "model/model.h"
#include "simplex/primal.h"
#include "simplex/primal_fixture.h"
#include "tarvo.h"

namespace {

// Checks settings first through the public getters, then in the record that primal_lpini builds
// from a model. The order matters in the second test: the data and the changed settings go into
// model_ before primal_lpini fills p_, whose fields are then compared. The last test covers the
// failure path, where a null model yields no record but an error code.
class PrimalParams : public tarvo_test::PrimalRecordTest {
 protected:
};

TEST_F(PrimalParams, RecordValuesAreTheOnesInForce) {
  struct IntCase {
    int id, value;
  };
  const IntCase ints[] = {{ZQ_IPARAM_LP_XMODE, 128},         {ZQ_IPARAM_LP_SPRINT_COLFACT, 10},
                          {ZQ_IPARAM_LP_UMODE, 30},          {ZQ_IPARAM_LP_BASPOLISH_ITRLMT, 0},
                          {ZQ_IPARAM_LP_BASPOLISH_DEPTH, 0}, {ZQ_IPARAM_LP_OPRFREE, 16468},
                          {ZQ_IPARAM_SPLEX_REFACFRQ, 200},   {ZQ_IPARAM_SPLEX_PPRICING, -1},
                          {ZQ_IPARAM_LP_PPARTIAL, 0},        {ZQ_IPARAM_LP_DPSWITCH, 1},
                          {ZQ_IPARAM_LP_PRELEVEL, 254}};
  for (const IntCase &c : ints) {
    int v = 0;
    // Some expected values are 0, which is also what v starts with, so the return code must be
    // asserted before the comparison means anything.
    ASSERT_EQ(ZQgetEnvIntParameter(env_, c.id, &v), 0) << c.id;
    EXPECT_EQ(v, c.value) << c.id;
    ASSERT_EQ(ZQgetModelIntParameter(model_, c.id, &v), 0) << c.id;
    EXPECT_EQ(v, c.value) << c.id;
  }
  struct DouCase {
    int id;
    double value;
  };
  const DouCase dous[] = {{ZQ_DPARAM_LP_ITRLMT, -1.0},
                          {ZQ_DPARAM_LP_BIGM, 1e6},
                          {ZQ_DPARAM_LP_BNDINF, 1e15},
                          {ZQ_DPARAM_SOLVER_FEASTOL, 1e-7},
                          {ZQ_DPARAM_SOLVER_OPTTOL, 1e-7},
                          {ZQ_DPARAM_LP_PIV_ZEROTOL, 1e-8},
                          {ZQ_DPARAM_LP_AIJ_ZEROTOL, 2.220446049250313e-16}};
  for (const DouCase &c : dous) {
    double v = 0;
    ASSERT_EQ(ZQgetModelDouParameter(model_, c.id, &v), 0) << c.id;
    // Compared exactly, so the getter must return the same double as the literal, without
    // rounding.
    EXPECT_EQ(v, c.value) << c.id;
  }
}

TEST_F(PrimalParams, WorkRecordTakesTheModelsSettings) {
  const double c[] = {1.0};
  const double b[] = {1.0};
  const int beg[] = {0, 1}, len[] = {1}, rows[] = {0};
  const double vals[] = {1.0}, lb[] = {0.0}, ub[] = {1e30};
  // One column and one row, x0 >= 1, so n = 1 and index 1 is the row's logical.
  ASSERT_EQ(ZQloadLPData(model_, 1, 1, 1, 0.0, c, b, "G", 1, beg, len, vals, rows, lb, ub), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, 1e-6), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_LP_BIGM, 1e5), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_ITRLMT, 17), 0);
  // Replaces the whole mask: 16468 is 0x4054, so 0x4 stays set, 0x20 is added, and 0x10, 0x40 and
  // 0x4000 are cleared.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_OPRFREE, 0x4 | 0x20), 0);
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr) << err;
  EXPECT_EQ(p_->reps, 1e-6);
  EXPECT_EQ(p_->bigM, 1e5);
  EXPECT_EQ(p_->ilim, 17.0);
  EXPECT_EQ(p_->pshiftok, 1);
  EXPECT_EQ(p_->halvereps, 1);
  EXPECT_EQ(p_->dynpvt, 0);
  // The "G" row's logical is a surplus with bounds [0, inf).
  EXPECT_EQ(p_->colval[p_->colbeg[1]], -1.0);
  // With coefficient -1 the row reads x0 - s = 1, so x0 = 3 gives s = 2.
  EXPECT_EQ(p_->lb[1], 0.0);
  EXPECT_EQ(p_->ub[1], 1e30);
}

TEST_F(PrimalParams, LpiniRefusesAMissingModel) {
  int err = 0;
  EXPECT_EQ(primal_lpini(nullptr, &err), nullptr);
  EXPECT_EQ(err, 2010);
}

}  // namespace
