// The search's rounding dispatcher takes the admission of the equality-GUB
// rounding from the root set-up's structure test: a binary that sits in an
// equality that is not a GUB row turns the rounding away for the whole
// search, also at a node whose bounds fix that binary.
#include <vector>

#include "mip/heur/heur.h"
#include "mip_bnb/bnb_fixture.h"

namespace tarvo_test {
namespace {

class EqGubAdmission : public BnbTest {
 protected:
  // Four equality GUB rows a, b, c, d over the triples abc, abd, acd, bcd
  // (columns 0-3) and the singletons a, b, c, d (columns 4-7); binary 8 and
  // the continuous column 9 share the equality 2 x8 + x9 = 1.
  void load_model() {
    std::vector<DenseRow> rows = {
        {{1, 1, 1, 0, 1, 0, 0, 0, 0, 0}, 'E', 1}, {{1, 1, 0, 1, 0, 1, 0, 0, 0, 0}, 'E', 1},
        {{1, 0, 1, 1, 0, 0, 1, 0, 0, 0}, 'E', 1}, {{0, 1, 1, 1, 0, 0, 0, 1, 0, 0}, 'E', 1},
        {{0, 0, 0, 0, 0, 0, 0, 0, 2, 1}, 'E', 1},
    };
    load(make_dense_mip(10, 0, 1, rows, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    ASSERT_EQ(ZQloadVarType(model_, "BBBBBBBBBC"), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    plain();
  }

  // The dispatcher on the point of the triples at a third, binary 8 fixed
  // at 0 by the node's bounds: with an effort of 0 every listed triple is
  // past the no-good path's limit, which sends the point to the
  // equality-GUB rounding. Returns the found flag.
  int round_at_node(bnbdata &b) {
    const int k8 = b.ip.intmap[8];
    b.lb[8] = b.ub[8] = 0;
    b.ip.ilb[k8] = b.ip.iub[k8] = 0;
    const std::vector<double> x{1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 0, 0, 0, 1};
    const std::vector<int> list{0, 1, 2};  // the fourth triple stays off the list
    int found = 0;
    EXPECT_EQ(bnb_round_relaxation(&b, x.data(), nullptr, 4.0 / 3, list.data(),
                                   static_cast<int>(list.size()), 0, -2, &found),
              0);
    return found;
  }
};

TEST_F(EqGubAdmission, ANodeFixingDoesNotAdmitWhatTheRootTurnedAway) {
  ASSERT_NO_FATAL_FAILURE(load_model());
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_to_root(b));
  ASSERT_EQ(b.round_except_eq_gub, 0);  // binary 8 is in a non-GUB equality
  EXPECT_EQ(round_at_node(b), 0);
  EXPECT_EQ(b.bnb_status == BNB_INCUMBENT, false);
  bnb_unload(&b);
}

TEST_F(EqGubAdmission, AnAdmittedSearchRoundsTheSamePoint) {
  // The same point under an admission of the set-up: the greedy cover takes
  // a triple and the singleton of the row it leaves open.
  ASSERT_NO_FATAL_FAILURE(load_model());
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_to_root(b));
  b.round_except_eq_gub = 1;
  EXPECT_EQ(round_at_node(b), 1);
  ASSERT_EQ(b.bnb_status, BNB_INCUMBENT);
  EXPECT_DOUBLE_EQ(b.best_obj, 2.0);
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test
