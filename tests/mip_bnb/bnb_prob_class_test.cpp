// Problem class of the root set-up on small models whose row kinds are plain
// to see: covers (two-member and at-least-two covers are complemented packing
// rows), set packing and one partitioning equality per column.
// Every model is also solved to its enumerated optimum, so a class that
// sends the rounding heuristics the wrong way shows as a wrong answer.
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

struct ClassCase {
  const char *name;
  DenseMip mip;
  int expected;  // problem class code
};

DenseMip binaries(int n, std::vector<DenseRow> rows, std::vector<double> cost) {
  return make_dense_mip(n, 0, 1, rows, cost);
}

// Odd cycles keep every root relaxation fractional, so the root set-up runs.
std::vector<ClassCase> class_cases() {
  std::vector<ClassCase> cases;
  // Two-member covers are complemented packing rows: set-packing class.
  cases.push_back({"pair cover", binaries(3, {{{1, 1, 0}, 'G', 1}, {{0, 1, 1}, 'G', 1}, {{1, 0, 1}, 'G', 1}},
                                          {2, 2, 2}),
                   5});
  // Wider covers.
  cases.push_back({"triple cover",
                   binaries(5, {{{1, 1, 1, 0, 0}, 'G', 1}, {{0, 1, 1, 1, 0}, 'G', 1}, {{0, 0, 1, 1, 1}, 'G', 1},
                                {{1, 0, 0, 1, 1}, 'G', 1}, {{1, 1, 0, 0, 1}, 'G', 1}},
                            {2, 2, 2, 2, 2}),
                   13});
  // At least two of three is at most one of the complements: packing again.
  cases.push_back({"double cover",
                   binaries(5, {{{1, 1, 1, 0, 0}, 'G', 2}, {{0, 1, 1, 1, 0}, 'G', 2}, {{0, 0, 1, 1, 1}, 'G', 2},
                                {{1, 0, 0, 1, 1}, 'G', 2}, {{1, 1, 0, 0, 1}, 'G', 2}},
                            {2, 2, 2, 2, 2}),
                   5});
  // Packing rows only: set-packing class.
  cases.push_back({"packing", binaries(3, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}},
                                       {-2, -2, -2}),
                   5});
  // Every column in exactly one partitioning equality, packing rows besides.
  cases.push_back({"one equality",
                   binaries(6, {{{1, 1, 0, 0, 0, 0}, 'E', 1}, {{0, 0, 1, 1, 0, 0}, 'E', 1},
                                {{0, 0, 0, 0, 1, 1}, 'E', 1}, {{1, 0, 1, 0, 0, 0}, 'L', 1},
                                {{0, 0, 1, 0, 1, 0}, 'L', 1}, {{1, 0, 0, 0, 1, 0}, 'L', 1}},
                            {-2, 0, -2, 0, -2, 0}),
                   8});
  return cases;
}

TEST_F(BnbTest, ProblemClassFollowsTheRowKinds) {
  for (const ClassCase &c : class_cases()) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    plain();
    load(c.mip);
    const auto opt = oracle_optimum(c.mip);
    const bnb_run r = run();
    ASSERT_EQ(r.rc, 0) << c.name;
    EXPECT_EQ(r.prob_class, c.expected) << c.name;
    ASSERT_TRUE(opt.has_value()) << c.name;
    EXPECT_NEAR(r.obj, *opt, 1e-9) << c.name;
  }
}

// Special-structure rows only: y0 + y1 <= 1 and y1 + y2 <= 1 (y0 and y2
// alone in their rows) and a third row over y3 alone. The class is 14 only
// when that third row is a special-structure row too; a removed row is a row
// of the model that is not one.
TEST_F(BnbTest, SpecialStructureClassNeedsEveryRowOfTheModel) {
  for (const int third : {6, 10}) {
    SCOPED_TRACE(third);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(make_dense_mip(4, 0, 1,
                        {{{1, 1, 0, 0}, 'L', 1}, {{0, 1, 1, 0}, 'L', 1}, {{0, 0, 0, 1}, 'L', 1}}));
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(load_record(b));
    lpdata &lp = b.lp;
    lp.rowclass[0] = lp.rowclass[1] = 6;
    lp.rowclass[2] = static_cast<char>(third);
    for (int j = 0; j < 4; ++j) lp.colclass[j] = 0;
    EXPECT_EQ(bnb_find_mip_prob_class(&b), third == 6 ? 14 : 0);
    bnb_unload(&b);
  }
}

// A free general integer keeps its infinite integer bounds (the int limits)
// through the root set-up: the class scan must measure its box without
// overflowing. min x0 + x1, 2x0 + x1 >= 1, x0 - x1 <= 0.3, x1 binary: the
// relaxation is fractional and the optimum is x0 = 0, x1 = 1.
TEST_F(BnbTest, FreeGeneralIntegerPassesTheRootSetUp) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{2, 1}, 'G', 1}, {{1, -1}, 'L', 0.3}}, {1, 1});
  d.lb[0] = -ZQ_INFINITY;
  d.ub[0] = ZQ_INFINITY;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
  plain();
  load(d);
  const bnb_run r = run();
  ASSERT_EQ(r.rc, 0);
  EXPECT_NEAR(r.obj, 1.0, 1e-9);
}

}  // namespace
}  // namespace tarvo_test
