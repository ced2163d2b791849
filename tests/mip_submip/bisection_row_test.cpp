// A level of the objective bisection is searched with its row a.x <= K in
// the sub-MIP's model: on the twelve-binary knapsack of the record fixture
// (maximise the sum of (1 + j) x_j, at most four items; the optimum 42 is
// the incumbent) the region of the values 44 and up holds no point, and
// the sub-MIP says so, instead of ending "optimal" at the incumbent, which
// lies outside the region. The bisection then closes the region by the
// cut value <= 43, which keeps every feasible point.
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class BisectionRowTest : public SearchRecordTest {
 protected:
  std::vector<double> x_;
};

TEST_F(BisectionRowTest, RegionWithoutTheIncumbentIsFoundEmpty) {
  load_twelve_binary_knapsack(true, &x_);
  int err = 0;
  const submip::neighbourhood_result r = submip::bisection_level(&b_, -44, 1, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(r.solved, 2);
  EXPECT_EQ(r.infeasible, 1);
  EXPECT_EQ(r.improved, 0);
  EXPECT_EQ(b_.best_obj, 42);
  EXPECT_EQ(b_.cutoff, -42);
}

TEST_F(BisectionRowTest, EmptyFirstLevelIsClosedByItsCut) {
  load_twelve_binary_knapsack(true, &x_);
  cut_ctx ctx;
  cut_ctx_init(&ctx, &b_, 0);
  const int pool0 = cp_num_cuts(model_), runs0 = submip::runs().bisection;
  int ncuts = 0, err = 0;
  EXPECT_EQ(submip::bnb_branching_heu(&b_, &ctx, &ncuts, 10, nullptr, &err, 1), 2);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(submip::runs().bisection, runs0 + 1);
  ASSERT_EQ(cp_num_cuts(model_), pool0 + 1);
  int nnz = 0;
  std::vector<int> idx(12);
  std::vector<double> val(12), dense(12, 0.0);
  double rhs = 0;
  char status = 0, flags = 0, cls = 0, sense = 0;
  ASSERT_EQ(ZQgetCut(model_, pool0, &status, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs), 0);
  for (int k = 0; k < nnz; ++k) dense[static_cast<size_t>(idx[static_cast<size_t>(k)])] = val[static_cast<size_t>(k)];
  EXPECT_EQ(sense, 'G');
  EXPECT_EQ(rhs, -43);
  for (int j = 0; j < 12; ++j) EXPECT_EQ(dense[static_cast<size_t>(j)], -(1 + j)) << j;
  for (const auto &p : oracle_points(d_)) {
    if (!oracle_feasible(d_, p, 1e-9)) continue;
    double act = 0;
    for (int j = 0; j < 12; ++j) act += dense[static_cast<size_t>(j)] * p[static_cast<size_t>(j)];
    EXPECT_GE(act, rhs - 1e-9);
  }
}

TEST_F(BisectionRowTest, NestedSearchTakesItsBoundFromTheParent) {
  // The knapsack's own bound is 46 (-46 minimising). A search of kind 1
  // reads the parent's bound instead, one of kind 2 or more the larger of
  // the two: a parent bound at the incumbent leaves no gap to bisect, one
  // 38 steps below it too wide a gap (the heuristic stays pending).
  struct Case {
    const char *name;
    int kind;
    double parent_bound;
    int result;
    int done;
  };
  const Case cases[] = {
      {"top search, parent ignored", 0, -42, 2, 1},
      {"kind 1, parent at the incumbent", 1, -42, 0, 0},
      {"kind 1, parent far below", 1, -80, 0, 0},
      {"kind 2, own bound the larger", 2, -80, 2, 1},
      {"kind 2, parent bound the larger", 2, -42, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load_twelve_binary_knapsack(true, &x_);
    b_.sub_kind = c.kind;
    b_.parent_bound = c.parent_bound;
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int runs0 = submip::runs().bisection;
    int ncuts = 0, err = 0;
    EXPECT_EQ(submip::bnb_branching_heu(&b_, &ctx, &ncuts, 10, nullptr, &err, 1), c.result);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(submip::runs().bisection > runs0, c.result == 2);
    EXPECT_EQ(b_.bisection_done, c.done);
  }
}

}  // namespace
}  // namespace tarvo_test
