// Rounding heuristics seen through ZQsolveMIP, as a host sees them: every
// point handed to the MIP callback is integral and meets its rows, the
// callback objectives strictly improve and never pass the cutoff, a callback
// stop ends the solve with 2023, and small models (hand-made, random against
// the oracle, and public models) keep their optima with heuristics on.
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/mip_oracle.h"
#include "model/model_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// Solves small models through the public API with a callback registered, then judges the recorded
// stream and the final answer by an oracle or by known optima. A Recorder travels as the
// callback's data pointer: record_point fills it during ZQsolveMIP, and the checks read it
// afterwards. It must therefore outlive the solve, and its n must be set beforehand. Tests that
// solve several models call fresh() between them, so that no setting or callback carries over.
struct Recorder {
  int n = 0;                               // columns of the model
  std::vector<std::vector<double>> points; // every callback point
  std::vector<double> objs;                // their objectives
  int stop_after = 0;                      // ask to stop at this call (0 never)
};

// The callback gets a bare pointer, so r->n alone bounds the copy. The point is stored before the
// count is tested: with stop_after = 1 the first call is recorded and already returns 1.
int record_point(ZQmodel *, void *data, double obj, double *x) {
  auto *r = static_cast<Recorder *>(data);
  r->points.emplace_back(x, x + r->n);
  r->objs.push_back(obj);
  return r->stop_after > 0 && static_cast<int>(r->objs.size()) >= r->stop_after ? 1 : 0;
}

class HeurSolveTest : public model_test::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  }
  // Only the model is replaced; the environment stays. The print level belongs to the model and
  // has to be set again.
  void fresh() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  }
  double mip_obj() {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &v), 0);
    return v;
  }
  // Solves d and checks the callback stream against the oracle.
  void solve_and_check(const DenseMip &d, Recorder &rec, double cutoff = 0, bool use_cutoff = false) {
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    rec.n = d.n;
    ASSERT_EQ(ZQsetMIPCallback(model_, record_point, &rec), 0);
    if (use_cutoff) {
      // The cutoff has its own switch, as in this helper's arguments, because 0 is a usable cutoff
      // value.
      ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, cutoff);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, 1);
    }
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    // Multiplying by the sense turns maximisation into minimisation: objectives 10 then 20 become
    // -10 then -20, so improving means falling in both cases.
    const double s = d.objsense;
    for (size_t k = 0; k < rec.points.size(); ++k) {
      const auto &x = rec.points[k];
      // Every column is tested, so this helper suits pure integer models only.
      for (double v : x) EXPECT_NEAR(v, std::round(v), 1e-6);
      EXPECT_TRUE(oracle_feasible(d, x, 1e-6)) << "callback point " << k;
      EXPECT_NEAR(rec.objs[k], oracle_objective(d, x), 1e-6 * (1 + std::fabs(rec.objs[k])));
      if (k > 0) {
        EXPECT_LT(s * rec.objs[k], s * rec.objs[k - 1]) << "objectives must improve";
      }
      if (use_cutoff) {
        EXPECT_LE(s * rec.objs[k], s * cutoff + 1e-9);
      }
    }
    const auto opt = oracle_optimum(d);
    // A cutoff better than the optimum may hide it, so the final answer is then left unchecked.
    // Without an optimum, the point checks above are what remains.
    if (!use_cutoff || !opt || s * *opt <= s * cutoff) {
      if (opt) {
        EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
        EXPECT_NEAR(mip_obj(), *opt, 1e-6 * (1 + std::fabs(*opt)));
      }
    }
  }
};

TEST_F(HeurSolveTest, HandMadeModelsReachTheirOptima) {
  {
    Recorder rec;
    solve_and_check(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1}}, {-3, -2, -1}), rec);
    EXPECT_NEAR(mip_obj(), -3, 1e-9);
  }
  fresh();
  {
    Recorder rec;
    // Items 2 and 3 weigh 6 + 3 = 9 and give 20; items 1 and 3 give only 17, and items 1 and 2
    // weigh 10.
    solve_and_check(make_dense_mip(3, 0, 1, {{{4, 6, 3}, 'L', 9}}, {10, 13, 7}, -1), rec);
    EXPECT_NEAR(mip_obj(), 20, 1e-9);
  }
}

TEST_F(HeurSolveTest, CoveringAndPartitioningModelsReachTheirOptima) {
  {  // min x1 + x2 + x3 with x1 + x2, x2 + x3, x1 + x3 >= 1
    Recorder rec;
    // Half of each column meets all rows at cost 1.5, but integral points need two columns.
    solve_and_check(make_dense_mip(3, 0, 1,
                                   {{{1, 1, 0}, 'G', 1}, {{0, 1, 1}, 'G', 1}, {{1, 0, 1}, 'G', 1}},
                                   {1, 1, 1}),
                    rec);
    EXPECT_NEAR(mip_obj(), 2, 1e-9);
  }
  fresh();
  {  // partition {1,2,3} by {1,2}:3, {3}:1, {1}:1, {2,3}:2
    Recorder rec;
    // Columns 3 and 4 cost 1 + 2 = 3, against 3 + 1 = 4 for columns 1 and 2.
    solve_and_check(make_dense_mip(4, 0, 1,
                                   {{{1, 0, 1, 0}, 'E', 1},
                                    {{1, 0, 0, 1}, 'E', 1},
                                    {{0, 1, 0, 1}, 'E', 1}},
                                   {3, 1, 1, 2}),
                    rec);
    EXPECT_NEAR(mip_obj(), 3, 1e-9);
  }
}

// At most six columns with values 0 to 3 keep the oracle's work small, at 4^6 = 4096 points.
DenseMip random_mip(std::mt19937 &rng, int trial) {
  std::uniform_int_distribution<int> coef(-2, 5), ub(1, 3), sen(0, 2);
  const int n = 3 + trial % 4, m = 1 + trial % 3;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    // Equality rows can arise only in every fourth trial.
    DenseRow r{std::vector<double>(n), "LGE"[sen(rng) == 2 && trial % 4 == 0 ? 2 : sen(rng) % 2], 0};
    for (double &a : r.coef) a = coef(rng);
    // The right side lies in 1 to 8, so the zero point meets every 'L' row and breaks every 'G'
    // and 'E' row.
    r.rhs = coef(rng) + 3;
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &c : cost) c = coef(rng) - 1;
  return make_dense_mip(n, 0, ub(rng), rows, cost, trial % 2 ? -1 : 1);
}

TEST_F(HeurSolveTest, RandomModelsKeepTheirOptimaAndCallbackPointsAreFeasible) {
  // The trials share one generator: adding or reordering a draw changes all later models.
  std::mt19937 rng(777);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    fresh();
    Recorder rec;
    solve_and_check(random_mip(rng, trial), rec);
  }
}

TEST_F(HeurSolveTest, CutoffIsNeverPassed) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    fresh();
    const DenseMip d = random_mip(rng, trial);
    const auto opt = oracle_optimum(d);
    if (!opt) continue;
    Recorder rec;
    // The cutoff is one unit worse than the optimum: 5 gives 6 when minimising and 4 when
    // maximising. The optimum stays within reach, so its check still applies.
    solve_and_check(d, rec, *opt + d.objsense * 1.0, true);
  }
}

TEST_F(HeurSolveTest, CallbackStopAfterARoundedIncumbentIsAnInterrupt) {
  // The relaxation is fractional: the third column has the best ratio and takes 11.5 / 5 = 2.3.
  ASSERT_EQ(load_dense_mip(model_, make_dense_mip(3, 0, 3, {{{3, 4, 5}, 'L', 11.5}}, {-1, -2, -3})),
            0);
  Recorder rec;
  rec.n = 3;
  rec.stop_after = 1;
  ASSERT_EQ(ZQsetMIPCallback(model_, record_point, &rec), 0);
  EXPECT_EQ(ZQsolveMIP(model_, nullptr), ZQERR_USER_INTERRUPT);
  // Exactly one entry shows that no further point arrives once the callback has asked to stop.
  EXPECT_EQ(rec.objs.size(), 1u);
}

TEST_F(HeurSolveTest, PublicModelsKeepTheirOptima) {
  const std::string dir = TARVO_TEST_DATA_DIR;
  const struct {
    std::string path;
    double optimum;
  } cases[] = {
      {dir + "/sample/p0033.mps", 3089},
      {dir + "/miplib3/flugpl.mps.gz", 1201500},
      {dir + "/miplib3/stein27.mps.gz", 18},
  };
  for (const auto &c : cases) {
    // A missing model file fails the test and ends it, rather than skipping the case.
    if (!std::ifstream(c.path).good()) GTEST_FAIL() << "model folder lacks " << c.path;
    SCOPED_TRACE(c.path);
    fresh();
    ASSERT_EQ(ZQreadMPSFile(model_, c.path.c_str(), 1), 0);
    int n = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &n), 0);
    Recorder rec;
    // The column count comes from the loaded model, as there is no dense copy here for the oracle
    // to check points against.
    rec.n = n;
    ASSERT_EQ(ZQsetMIPCallback(model_, record_point, &rec), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), c.optimum, 1e-6 * std::fabs(c.optimum));
    for (size_t k = 1; k < rec.objs.size(); ++k) EXPECT_LT(rec.objs[k], rec.objs[k - 1]);
  }
}

}  // namespace
}  // namespace tarvo_test
