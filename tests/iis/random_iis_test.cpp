// Random infeasible LPs and MILPs of at most 8 rows: every filter method's
// set is checked irreducible by solving its subsystems directly, and the
// model's data come back bit for bit after each analysis.
#include <gtest/gtest.h>

#include <random>

#include "common/env_model_fixture.h"
#include "iis/iis_fixture.h"
#include "model/model.h"

namespace {

using iis_test::Dense;
using iis_test::Member;
using iis_test::Snapshot;

constexpr int kLinearModels = 10;   // infeasible LPs drawn (each run by 7 methods at 6 levels)
constexpr int kIntegerModels = 12;  // infeasible MILPs drawn (6 methods at 2 levels)
constexpr int kSweepLinear = 200;   // infeasible LPs of the sweep (every method at level 1)
constexpr int kSweepInteger = 100;  // infeasible MILPs of the sweep (every integer method, level 17)

Dense random_model(std::mt19937 &rng, bool mip) {
  std::uniform_int_distribution<int> nd(2, 6), md(2, 8), coef(-3, 3), rhs(-4, 6), bnd(0, 3);
  Dense d;
  const int n = nd(rng), m = md(rng);
  d.c.assign(n, 0.0);
  for (auto &c : d.c) c = coef(rng);
  d.a.assign(m, std::vector<double>(n, 0.0));
  for (auto &row : d.a)
    for (auto &v : row) v = coef(rng);
  const char types[] = "LGE";
  for (int i = 0; i < m; ++i) {
    d.types += types[std::uniform_int_distribution<int>(0, mip ? 2 : 2)(rng)];
    d.b.push_back(rhs(rng));
  }
  for (int j = 0; j < n; ++j) {
    const int kind = bnd(rng);
    d.lb.push_back(kind == 0 ? -1e30 : -1.0 * bnd(rng));
    d.ub.push_back(kind == 1 ? 1e30 : 1.0 + bnd(rng));
  }
  if (mip) {
    d.vtypes.assign(n, 'C');
    for (int j = 0; j < n; ++j)
      if (bnd(rng) > 0) {
        d.vtypes[j] = 'I';
        if (d.lb[j] < -10) d.lb[j] = -3;
        if (d.ub[j] > 10) d.ub[j] = 4;
      }
  }
  return d;
}

std::string tag(const char *kind, int k, int method, int level) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s %d method %d level %d", kind, k, method, level);
  return buf;
}

class RandomIIS : public tarvo_test::EnvModelTest {
 protected:
  // Draws until the model is infeasible; loads and solves it.
  Dense draw(std::mt19937 &rng, bool mip) {
    for (;;) {
      Dense d = random_model(rng, mip);
      int rc = 0;
      ZQmodel *m = ZQcreateModel(env_, &rc);
      iis_test::load(m, d);
      const int status = iis_test::solve_status(m, mip);
      ZQdeleteModel(&m);
      if (status == 3) return d;
    }
  }
  void check_method(const Dense &d, int method, int level, const std::string &tag, int norm = 0) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_EQ(iis_test::load(m, d), 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
    ASSERT_EQ(iis_test::solve_status(m, iis_test::is_mip(d)), 3);
    // Method 7 here: the deletion filter after the elastic filter.
    ZQsetModelIntParameter(m, ZQ_IPARAM_IIS_METHOD, method == 7 ? 1 : method);
    ZQsetModelIntParameter(m, ZQ_IPARAM_IIS_USE_EFILTER, method == 7 ? 1 : 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_IIS_INFEAS_NORM, norm);
    const Snapshot before = Snapshot::take(m);
    rc = ZQfindIIS(m, level);
    EXPECT_TRUE(Snapshot::take(m) == before) << tag;
    if (rc == ZQERR_NOT_SUPPORTED) {  // a method the model class does not take
      ZQdeleteModel(&m);
      return;
    }
    ASSERT_EQ(rc, 0) << tag;
    if (method == 7) level = ZQ_NECESSARY_ROWS;  // the elastic filter's front runs at level 1
    Member s = iis_test::read_set(m);
    int relaxed = 0;
    ZQgetInfo(m, 11863, &relaxed);
    ZQdeleteModel(&m);
    Dense q = d;
    if (relaxed) q.vtypes.assign(q.vtypes.size(), 'C');
    const bool ints = (level & ZQ_IIS_INTS) && !relaxed;
    if (!ints) s.ints.clear();
    std::string why;
    EXPECT_TRUE(iis_test::irreducible(env_, q, s, (level & ZQ_NECESSARY_COLS) != 0, ints, &why))
        << tag << ": " << why;
  }
};

TEST_F(RandomIIS, LinearModelsGiveIrreducibleSetsWithEveryMethod) {
  std::mt19937 rng(20261219);
  for (int k = 0; k < kLinearModels; ++k) {
    const Dense d = draw(rng, false);
    for (int method : {1, 2, 3, 4, 5, 6, 7})
      for (int level : {1, 3, 15, 1 | ZQ_IISRANK_LTF, 1 | ZQ_IISRANK_NNZ, 3 | 512})
        check_method(d, method, level, tag("model", k, method, level));
  }
}

TEST_F(RandomIIS, IntegerModelsGiveIrreducibleSets) {
  std::mt19937 rng(7);
  for (int k = 0; k < kIntegerModels; ++k) {
    const Dense d = draw(rng, true);
    // Methods 1 and 2 run under the bounded-elastic norm: under their default
    // norm for integer models rows are switched off as free rows, which the
    // MIP solve does not yet read as free (a model with free rows can be
    // called infeasible when it is not).
    for (int method : {0, 1, 2, 3, 4, 6})
      for (int level : {1, 17})
        check_method(d, method, level, tag("mip", k, method, level),
                     method == 1 || method == 2 ? 4 : 0);
  }
}

// One fixed-seed sweep: every method's set on 200 LPs and 100 MILPs (and the
// rows and bounds of the elastic and fast scan filters on the LPs), each
// checked irreducible by solving its subsystems with the presolve off.
TEST_F(RandomIIS, SweepOfEveryMethodGivesIrreducibleSets) {
  std::mt19937 rng(119);
  for (int k = 0; k < kSweepLinear; ++k) {
    const Dense d = draw(rng, false);
    for (int method : {1, 2, 3, 4, 5, 6, 7})
      check_method(d, method, ZQ_NECESSARY_ROWS, tag("sweep lp", k, method, 1));
    // The two filters whose own search is followed by the deletion passes,
    // with bounds as members too.
    for (int method : {5, 6})
      check_method(d, method, ZQ_NECESSARY_ROWS | ZQ_NECESSARY_COLS, tag("sweep lp", k, method, 3));
  }
  for (int k = 0; k < kSweepInteger; ++k) {
    const Dense d = draw(rng, true);
    for (int method : {0, 1, 2, 3, 4, 6})
      check_method(d, method, ZQ_NECESSARY_ROWS | ZQ_IIS_INTS, tag("sweep mip", k, method, 17),
                   method == 1 || method == 2 ? 4 : 0);
  }
}

}  // namespace
