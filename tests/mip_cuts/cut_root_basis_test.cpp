// The root cut rounds keep the basis the relaxation left: the Gomory round
// reads its tableau rows with the pooled cuts as rows of that basis, so the
// basis need not be repaired on loading ("dropping N basic columns"), and the
// root bound of published models does not fall below what the rounds reached
// on the right basis.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct root_log {
  int repairs = 0;       // basis repairs on loading
  double bound = -1e30;  // "Best Bound" of the summary
};

int watch(ZQmodel *, const char *line, void *data) {
  root_log *r = static_cast<root_log *>(data);
  if (std::strstr(line, "dropping")) ++r->repairs;
  if (const char *b = std::strstr(line, "Best Bound"))
    if (const char *c = std::strchr(b, ':')) r->bound = std::atof(c + 1);
  return 0;
}

class CutRootBasis : public EnvModelTest, public ::testing::WithParamInterface<const char *> {};

// Root bounds reached with the rounds on the right basis: below them the
// Gomory round works from a repaired one (p0548 7284.6, mas76 38905.9).
TEST_P(CutRootBasis, GomoryRoundsReadTheBasisOfTheRelaxationWithItsCuts) {
  const std::string name = GetParam();
  const std::string path = data_dir() + "/miplib3/" + name + ".mps.gz";
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    GTEST_FAIL() << "no MIPLIB 3 models";
  }
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  root_log log;
  ZQsetModelLogfunc(model_, watch, &log);
  // The search runs its relaxations at the MIP print level less 9: 12 gives
  // the LP level 3 at which basis repairs are logged.
  constexpr int kMipPrintLevelWithRepairs = 12;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, kMipPrintLevelWithRepairs);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1);
  int status = 0;
  ZQsolveMIP(model_, &status);
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  // Rounds whose clean-up of dense basis cuts may re-solve first still read
  // the basis with the rows out of use (a handful: p0548 12 once the presolve
  // fixes its dominated integer columns); before, every tableau row of every
  // round did (p0548 75, mas76 59).
  EXPECT_LE(log.repairs, 15) << name;
  // The bound depends on which optimal vertex each re-solve returns (the
  // dual's ratio-test ties and perturbation move it by about 1% on p0548);
  // it stays far above what a repaired basis reaches. On mas76 the presolve
  // keeps the binary twins apart (they no longer merge into integers on
  // [0, 2]), and the rounds reach 38905.7 on that model.
  const double want = name == "p0548" ? 8250.0 : 38905.5;
  EXPECT_GE(log.bound, want) << name;
}

INSTANTIATE_TEST_SUITE_P(Miplib, CutRootBasis, ::testing::Values("p0548", "mas76"));

class CutRootBasisRounds : public EnvModelTest {};

// Once the pooled basis cuts are dense enough for the root's clean-up, a
// basis round runs that clean-up before it reads the tableau, and then reads
// the rows of the relaxation the clean-up left. Before, the pooled cuts
// stayed out of the rows for the whole round, the round's re-solve left no
// factorisation it could read, and every such round ended without a row:
// with basis cuts alone this model's root stopped at -554.81 after 23 cuts
// instead of closing at its optimum -554 (found by a scan of random models).
TEST_F(CutRootBasisRounds, RoundsAfterTheDenseCutCleanUpStillReadTheTableau) {
  DenseMip d = make_dense_mip(
      20, 0, 20,
      {{{-2, 4, -7, 6, 2, 9, -2, 7, 8, -5, 6, 0, -5, 4, -5, 6, 5, -1, 1, -8}, 'L', 27.5},
       {{-9, 4, 2, -5, -2, 7, 5, 1, 5, -7, 8, 5, 4, -4, 8, 3, -4, -9, -3, -3}, 'L', 29.5},
       {{-8, 9, 7, 8, -7, -4, 1, -3, 0, -7, 6, -9, -2, 3, -7, -6, -2, 3, -9, -7}, 'G', -21.5}},
      {-4, -2, 2, 3, -8, 9, 9, 8, 1, -4, -4, -2, 6, -1, -7, -4, -3, 6, 8, 7});
  auto solve = [&](bool root_only, double *obj, double *bound) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (root_only) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 4096);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1);
    }
    int status = 0;
    ZQsolveMIP(model_, &status);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << (root_only ? "root with basis cuts" : "search");
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, obj);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, bound);
  };
  double opt = 0, bound = 0;
  solve(false, &opt, &bound);
  ASSERT_NEAR(opt, -554, 1e-9);
  double obj = 0;
  solve(true, &obj, &bound);
  EXPECT_NEAR(obj, opt, 1e-9);
  EXPECT_NEAR(bound, opt, 1e-6);
}

}  // namespace
}  // namespace tarvo_test
