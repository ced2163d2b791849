// ZQfindIUS: the column that makes a minimisation unbounded is found by the
// ray and by the deletion filter, the sufficiency test of the ray's columns,
// an integer model answered from its relaxation, refused calls; the model's
// data and parameters come back.
#include <gtest/gtest.h>

#include "common/env_model_fixture.h"
#include "iis/iis_fixture.h"

namespace {

using iis_test::Dense;
using iis_test::Snapshot;

// min -x + 0 y, x >= 0 without entries, row y <= 5.
Dense unbounded() {
  Dense d;
  d.c = {-1, 0};
  d.a = {{0, 1}};
  d.types = std::string("L");
  d.b = {5};
  d.lb = {0, 0};
  d.ub = {1e30, 1e30};
  return d;
}

class FindIUS : public tarvo_test::EnvModelTest {
 protected:
  void load_solved(const Dense &d) {
    ASSERT_EQ(iis_test::load(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
    // Without the presolve the simplex tells unbounded from infeasible.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0);
    ASSERT_EQ(iis_test::solve_status(model_, iis_test::is_mip(d), ZQ_METHOD_PSIMPLEX), 4);
  }
  std::vector<int> cols(int *nsuf = nullptr) {
    int ns = 0, nc = 0;
    std::vector<int> c(8);
    EXPECT_EQ(ZQgetIUS(model_, &ns, &nc, c.data()), 0);
    c.resize(nc);
    if (nsuf) *nsuf = ns;
    return c;
  }
};

TEST_F(FindIUS, RayAndDeletionFilterFindTheUnboundedColumn) {
  for (int method : {0, 1}) {
    load_solved(unbounded());
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, method);
    const Snapshot before = Snapshot::take(model_);
    ASSERT_EQ(ZQfindIUS(model_, 2), 0) << method;
    int nsuf = -1;
    EXPECT_EQ(cols(&nsuf), (std::vector<int>{0})) << method;
    EXPECT_EQ(nsuf, 0);
    EXPECT_TRUE(Snapshot::take(model_) == before);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
  }
}

TEST_F(FindIUS, SufficiencyLevelMarksTheColumn) {
  load_solved(unbounded());
  ASSERT_EQ(ZQfindIUS(model_, 10), 0);
  int nsuf = -1;
  EXPECT_EQ(cols(&nsuf), (std::vector<int>{0}));
  EXPECT_EQ(nsuf, 1);
}

TEST_F(FindIUS, DeletionFilterGivesEliminatedColumnsTheirBoundsBack) {
  Dense d = unbounded();
  d.c = {-1, -1};
  d.a = {{0, 0}};
  ASSERT_EQ(iis_test::load(model_, d), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0);
  ASSERT_EQ(iis_test::solve_status(model_, false), 4);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, 1);
  const Snapshot before = Snapshot::take(model_);
  ASSERT_EQ(ZQfindIUS(model_, 2), 0);
  EXPECT_EQ(cols().size(), 1u);  // either column alone keeps it unbounded
  EXPECT_TRUE(Snapshot::take(model_) == before);
}

TEST_F(FindIUS, IntegerModelIsAnsweredFromItsRelaxation) {
  Dense d = unbounded();
  d.vtypes = std::string("IC");
  load_solved(d);
  const Snapshot before = Snapshot::take(model_);
  ASSERT_EQ(ZQfindIUS(model_, 2), 0);
  EXPECT_EQ(cols(), (std::vector<int>{0}));
  EXPECT_TRUE(Snapshot::take(model_) == before);
}

TEST_F(FindIUS, RefusedCalls) {
  EXPECT_EQ(ZQfindIUS(nullptr, 2), ZQERR_ILLEGAL_NULL_POINTER);
  Dense d = unbounded();
  d.ub[0] = 3;  // bounded: optimal
  ASSERT_EQ(iis_test::load(model_, d), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ASSERT_EQ(iis_test::solve_status(model_, false), 2);
  EXPECT_EQ(ZQfindIUS(model_, 2), ZQERR_INFO_NOT_AVAILABLE);
  int nc = -1;
  EXPECT_EQ(ZQgetIUS(model_, nullptr, &nc, nullptr), 0);
  EXPECT_EQ(nc, 0);
}

}  // namespace
