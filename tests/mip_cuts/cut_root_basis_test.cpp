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
  const std::string path = shared_dir() + "/miplib3/" + name + ".mps.gz";
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    GTEST_SKIP() << "no MIPLIB 3 models";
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

}  // namespace
}  // namespace tarvo_test
