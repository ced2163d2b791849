// The memo of the costs' log sum: a sum served from the memo must be the very
// sum of all terms in order, whatever changed since the memo was made.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "simplex/cost_log_memo.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

// Costs smaller than this in absolute value add no term and are not counted; in the data below
// that leaves out 0, 1e-30, 1e-20, 1e-19 and 1e-17.
constexpr double kEps = 2.220446049250313e-16;

// Reference sum, added strictly in index order: floating-point addition rounds differently in
// another order, and the tests compare results exactly.
double plain_sum(const std::vector<double> &c, int *kept) {
  double s = 0;
  *kept = 0;
  for (double v : c)
    if (std::fabs(v) >= kEps) {
      s += std::log(std::fabs(v));
      ++*kept;
    }
  return s;
}

// Compares bytes because == would take -0.0 for 0.0. The sizes are compared first so that memcmp
// never reads past the shorter vector.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

using CostLogMemo = SimplexTest;

TEST_F(CostLogMemo, ChangedCostsNeverGetTheOldSum) {
  // Terms of very different size so that a sum cut short or resumed at the
  // wrong place shows in the last bits.
  const std::vector<double> base = {3.7, -1e-3, 0, 12.5, 1e-20, 7e5, -0.3, 2.0, 9.1, 1e-7};
  struct Case {
    std::string what;
    std::vector<double> c;
  };
  std::vector<Case> cases = {
      {"same costs", base},
      {"first value", base},
      {"middle value", base},
      {"last value", base},
      {"sign only", base},
      {"negative zero", base},
      {"below the threshold", base},
      {"shorter", std::vector<double>(base.begin(), base.begin() + 6)},
      {"longer", base},
  };
  cases[1].c[0] = 3.7000000000000006;
  // Both 1e-20 and 1e-19 lie under kEps, so sum and count stay as they were, yet the memo must
  // still take over the new cost. The sign-only and negative-zero cases work the same way.
  cases[2].c[4] = 1e-19;
  cases[3].c[9] = 1.1e-7;
  cases[4].c[3] = -12.5;
  cases[5].c[2] = -0.0;
  // Drops a counted term: base keeps 8 of its 10 costs, this case 7.
  cases[6].c[7] = 1e-17;
  cases[8].c.push_back(4.25);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    int kept = -1;
    // Puts base into the memo before the changed costs are summed. The model is shared by all
    // cases, so from the second round on this call itself starts from the previous case's costs.
    spx_cost_log_sum(model_, base.data(), static_cast<int>(base.size()), kEps, &kept);
    ASSERT_NE(model_->spx_costs, nullptr);
    const double got =
        spx_cost_log_sum(model_, k.c.data(), static_cast<int>(k.c.size()), kEps, &kept);
    int want_kept = 0;
    const double want = plain_sum(k.c, &want_kept);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
    EXPECT_EQ(kept, want_kept);
    // The memo now holds exactly the costs of the last sum.
    EXPECT_TRUE(same_bits(model_->spx_costs->cost, k.c));
    // And serves them again unchanged.
    const double again =
        spx_cost_log_sum(model_, k.c.data(), static_cast<int>(k.c.size()), kEps, &kept);
    EXPECT_EQ(std::memcmp(&again, &want, sizeof again), 0);
    EXPECT_EQ(kept, want_kept);
  }
}

TEST_F(CostLogMemo, NoModelOrNoCostsGiveThePlainSum) {
  // Only 2 and 5 count, so the sum is log 2 + log 5, about 2.3026, with 2 kept.
  const std::vector<double> c = {2, 0, 1e-30, 5};
  int kept = -1;
  int want_kept = 0;
  const double want = plain_sum(c, &want_kept);
  EXPECT_EQ(spx_cost_log_sum(nullptr, c.data(), 4, kEps, &kept), want);
  EXPECT_EQ(kept, want_kept);
  EXPECT_EQ(spx_cost_log_sum(model_, c.data(), 0, kEps, &kept), 0.0);
  EXPECT_EQ(kept, 0);
}

using CostLogMemoRecords = TwoModelTest;

TEST_F(CostLogMemoRecords, RebuiltRecordAfterACostEditMatchesAFreshModel) {
  Lp lp = small_lp();
  lp.c = {1.5, -2, 3e-4, 0.5, 70};
  ASSERT_NE(build(lp), nullptr);
  const double first = glp_->objgmean;
  const int col = 2;
  const double cost = 4.0e-2;
  ASSERT_EQ(ZQmodifyObjective(model_, 1, &col, &cost), 0);
  int rc = -1;
  // Only the record is discarded; the edited model stays, and the memo belongs to the model.
  freeglp(glp_);
  glp_ = spx_lpini_model(model_, &rc);
  ASSERT_NE(glp_, nullptr) << rc;

  lp.c[col] = cost;
  ZQmodel *cold = second();
  ASSERT_NE(cold, nullptr);
  std::vector<int> len;
  for (int j = 0; j < lp.n(); ++j) len.push_back(lp.beg[j + 1] - lp.beg[j]);
  ASSERT_EQ(ZQloadLPData(cold, lp.m(), lp.n(), lp.objsense, lp.objconst, lp.c.data(), lp.b.data(),
                         lp.types.data(), lp.beg[lp.n()], lp.beg.data(), len.data(), lp.vals.data(),
                         lp.rows.data(), lp.lb.data(), lp.ub.data()),
            0);
  glp *fresh = spx_lpini_model(cold, &rc);
  ASSERT_NE(fresh, nullptr) << rc;
  // Without this check, an edit that never reached the sum could go unnoticed.
  EXPECT_NE(glp_->objgmean, first);
  EXPECT_EQ(glp_->objgmean, fresh->objgmean);
  EXPECT_EQ(glp_->nlogc, fresh->nlogc);
  freeglp(fresh);
}

}  // namespace
}  // namespace spx_test
