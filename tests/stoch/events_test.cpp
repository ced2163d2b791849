// Events on a split two-stage core: independent discrete, parametric and
// user events, block events and explicit scenarios, their refusals (each
// leaving every count as it was), and the getters that read them back in
// list order and in the numbering the host loaded.
#include <gtest/gtest.h>

#include <vector>

#include "stoch_fixture.h"

namespace stoch_test {
namespace {

// Each test here starts with a loaded core already split into two stages, because events are
// placed in stage blocks. Row 0 and columns 0 and 1 are in stage 0; rows 1 and 2 and columns 2 and
// 3 are in stage 1. Expected stages in the tests below follow from this split.
class Events : public StochTest {
 protected:
  // A fatal assertion in SetUp makes googletest skip the test body, so no test runs on a core that
  // failed to load or split.
  void SetUp() override {
    StochTest::SetUp();
    ASSERT_EQ(load(two_stage_lp()), 0);
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  }
  // The defaulted comparison covers all five members, so a single EXPECT_EQ on two snapshots shows
  // that no count moved.
  struct counts {
    int events, discrete, blocks, params, scenarios;
    bool operator==(const counts &) const = default;
  };
  // Copies the current numbers, so a snapshot taken before a call stays unchanged while the call
  // works on the live record.
  counts now() {
    const SPEventTree &e = events();
    return {e.numEvents, e.numDiscrete, e.numBlocks, e.numParam, e.numScenarios};
  }
};

TEST_F(Events, IndependentDiscreteCases) {
  // The sums are 0.9995, 0.999 and 1.001. The first is accepted and the other two are refused, so
  // a small shortfall from 1 is tolerated but one of 0.001 in either direction is not.
  const double half[] = {0.5, 0.4995}, short_[] = {0.5, 0.499}, over[] = {0.5, 0.501};
  const double vals[] = {1, 2};
  struct Case {
    int row, col, n;
    const double *probs;
    // The rule is an input; rc and stage are expectations. A refused case carries stage -1, which
    // is not compared because the loop moves on before the getter.
    int rule, rc, stage;
  } cases[] = {
      {1, -5, 2, half, 0, 0, 1},                              // right-hand side of a stage-1 row
      {1, -5, 2, short_, 0, ZQERR_SP_STOCHASTIC_STRUCTURE_INVALID_CDF, -1},
      {1, -5, 2, over, 0, ZQERR_SP_STOCHASTIC_STRUCTURE_INVALID_CDF, -1},
      {1, -5, 0, half, 0, ZQERR_SP_STOCHASTIC_STRUCTURE_INVALID_CDF, -1},
      {1, -5, 2, half, 3, ZQERR_PARAMETER_OUT_OF_RANGE, -1},  // multiply is not taken
      {1, -2, 2, half, 0, ZQERR_INDEX_OUT_OF_RANGE, -1},      // -2 is a row code
      {-2, 1, 2, half, 2, 0, 0},                              // lower bound of x1: stage 0
      {-1, 3, 2, half, 1, 0, 1},                              // cost of x3
      {-1, -5, 2, half, 0, ZQERR_INDEX_OUT_OF_RANGE, -1},
      {3, -5, 2, half, 0, ZQERR_INDEX_OUT_OF_RANGE, -1},
      {0, 3, 2, half, 0, ZQERR_SP_CORE_TIME_DATA_INCONSISTENT, -1},  // x3 is in no stage-0 row
      {2, 2, 2, half, 0, ZQERR_SP_STOCHASTIC_PARAMETER_STOC_FILE_NOT_FOUND, -1},  // implicit zero
      {2, 3, 2, half, 0, 0, 1},
  };
  // Counts accepted cases only and serves as the getter's index, which also proves that a refused
  // event uses up no index.
  int added = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    const counts before = now();
    EXPECT_EQ(ZQaddDiscreteIndep(model_, c.row, c.col, -1, c.n, c.probs, vals, c.rule), c.rc);
    // A refusal must leave every count as it was; there is nothing to read back, so the index
    // stays where it is.
    if (c.rc) {
      EXPECT_EQ(now(), before);
      continue;
    }
    // The value -9 differs from every stage, row and column expected in the table, so an output
    // the getter fails to write shows up as a mismatch.
    int stage = -9, row = -9, col = -9, stv = 0, n = 0, rule = -1;
    // Two entries are enough because each accepted case has n = 2. A new accepted case with more
    // outcomes needs larger arrays here.
    double p[2], v[2];
    ASSERT_EQ(ZQgetDiscreteIndep(model_, added++, nullptr, &stage, &row, &col, &stv, &n, p, v, &rule), 0);
    EXPECT_EQ(stage, c.stage);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(stv, SP_STV_NONE);
    EXPECT_EQ(rule, c.rule);
    EXPECT_EQ(v[1], 2.0);
  }
  // Four of the thirteen cases are accepted: the right-hand side of row 1, the lower bound of x1,
  // the cost of x3 and the coefficient (2, 3).
  EXPECT_EQ(now(), (counts{4, 4, 0, 0, 0}));
  EXPECT_NE(log_.find("\nINDEP probability (0.999) is invalid...\n"), std::string::npos);
  // This message comes from the case with no outcomes: its probabilities add up to 0, so it is
  // refused by the same check as a wrong sum.
  EXPECT_NE(log_.find("\nINDEP probability (0) is invalid...\n"), std::string::npos);
  EXPECT_NE(log_.find("\nERROR: implicit zero for row 'R0000002' and column 'C0000002'\n"),
            std::string::npos);
}

TEST_F(Events, ParametricAndUserEvents) {
  const double normal3[] = {0, 1, 2}, normal2[] = {0, 1}, uni[] = {0, 1};
  const counts before = now();
  // Type 811 is accepted with two parameters further down, so the third parameter alone causes
  // this refusal.
  EXPECT_EQ(ZQaddParamDistIndep(model_, 1, -5, -1, 811, 3, normal3, 0),
            ZQERR_SP_DISTRIBUTION_INVALID_NUMBER_PARAMETERS);
  EXPECT_EQ(ZQaddParamDistIndep(model_, 1, -5, -1, 702, 2, normal2, 0),
            ZQERR_SP_DISTRIBUTION_TYPE_INVALID_NOT_SUPPORTED);
  // A count of four gets a different code from a count of three: it is refused as bad input rather
  // than as a wrong number for this distribution. The array holds three values, so the count has
  // to be refused before a fourth is read.
  EXPECT_EQ(ZQaddParamDistIndep(model_, 1, -5, -1, 811, 4, normal3, 0), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQaddParamDistIndep(model_, 1, -5, -1, 811, 2, normal2, 5), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQaddUserDist(model_, 1, -5, -1, nullptr, 0, nullptr, nullptr, 0),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(now(), before);
  // Three parametric events (one a user distribution) and two discrete ones.
  ASSERT_EQ(ZQaddParamDistIndep(model_, 1, -5, 4, 811, 2, normal2, 0), 0);
  ASSERT_EQ(ZQaddParamDistIndep(model_, -3, 2, -1, 816, 2, uni, 1), 0);
  // The lambda captures nothing, which lets it convert to a plain function pointer. It ignores its
  // inputs and yields the constant 1.
  auto user = [](ZQsamp *, int, double *, int, double *x, void *) {
    *x = 1;
    return 0;
  };
  ASSERT_EQ(ZQaddUserDist(model_, 2, -5, -1, user, 0, nullptr, nullptr, 0), 0);
  const double p[] = {1}, v[] = {4};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, 1, p, v, 0), 0);
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 1, p, v, 0), 0);
  // The user distribution is counted with the parametric events, hence three of them and two
  // discrete ones among five.
  EXPECT_EQ(now(), (counts{5, 2, 0, 3, 0}));
  // Counts parametric events by stage. The discrete event on row 0 belongs to stage 0 and does not
  // appear here.
  EXPECT_EQ(events().stageParamCount, (std::vector<int>{0, 3}));
  int row = -9;
  // Discrete events are numbered among themselves: index 1 skips the three parametric events and
  // lands on list entry 4. Null outputs are ones the caller does not want.
  ASSERT_EQ(ZQgetDiscreteIndep(model_, 1, nullptr, nullptr, &row, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
            0);
  EXPECT_EQ(row, 2);  // the fifth event added
  // The list has five entries, but only two are discrete, so index 2 is already past the end.
  EXPECT_EQ(ZQgetDiscreteIndep(model_, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
  int kind = 0, stage = 0, col = 0, stv = 0, np = -1, rule = -1;
  double par[3] = {};
  ASSERT_EQ(ZQgetParamDistIndep(model_, 1, &kind, &stage, &row, &col, &stv, &np, par, &rule), 0);
  EXPECT_EQ(kind, 816);
  EXPECT_EQ(row, -3);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(np, 2);
  EXPECT_EQ(par[1], 1.0);
  EXPECT_EQ(rule, 1);
  // For a user distribution the kind comes back as the event kind instead of a distribution
  // number, and there are no parameters to copy.
  ASSERT_EQ(ZQgetParamDistIndep(model_, 2, &kind, nullptr, nullptr, nullptr, nullptr, &np, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(kind, SP_EVENT_USER);
  EXPECT_EQ(np, 0);
  ASSERT_NE(events().events[0].param->samp, nullptr);
}

TEST_F(Events, BlockEvents) {
  const double probs[] = {0.5, 0.4995}, low[] = {0.5, 0.499};
  // Realization k owns the elements from starts[k] up to, but not including, starts[k+1], so there
  // is one more start than realizations. Here realization 0 owns both elements, coefficient (1, 0)
  // and the cost of x2, and realization 1 owns none.
  const int starts[] = {0, 2, 2}, rows[] = {1, -1}, cols[] = {0, 2};
  const double vals[] = {7, 8};
  struct Case {
    int stage, nreal;
    const double *probs;
    int rule, rc;
  } cases[] = {
      {1, 2, low, 0, ZQERR_SP_STOCHASTIC_STRUCTURE_INVALID_CDF},
      {1, 0, probs, 0, ZQERR_PARAMETER_OUT_OF_RANGE},
      {1, 2, probs, 5, ZQERR_PARAMETER_OUT_OF_RANGE},
      {2, 2, probs, 0, ZQERR_INDEX_OUT_OF_RANGE},
      {0, 2, probs, 0, ZQERR_SP_CORE_TIME_DATA_INCONSISTENT},  // its elements are in stage 1
  };
  // The elements stay the same and only stage, count, probabilities and rule vary. Zero
  // realizations are refused here as a parameter out of range, whereas an independent event with
  // zero outcomes is refused for its probability sum.
  for (const Case &c : cases) {
    EXPECT_EQ(ZQaddDiscreteBlocks(model_, c.stage, c.nreal, c.probs, starts, rows, cols, nullptr,
                                  vals, c.rule),
              c.rc);
    EXPECT_EQ(now(), (counts{0, 0, 0, 0, 0}));
  }
  // A refused element of the last realization leaves no half-filled event.
  const int bad_rows[] = {1, -1, 9}, bad_starts[] = {0, 2, 3};
  const int bad_cols[] = {0, 2, -5};
  const double bad_vals[] = {7, 8, 9};
  // With starts {0, 2, 3} the last realization owns only entry 2, whose row 9 does not exist in a
  // core of three rows. Realization 0 is valid, so the event is refused as a whole for one bad
  // element.
  EXPECT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, probs, bad_starts, bad_rows, bad_cols, nullptr,
                                bad_vals, 0),
            ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(now(), (counts{0, 0, 0, 0, 0}));
  // Two discrete events, then the block; the second realization is empty.
  const double one[] = {1}, four[] = {4};
  // These two events put the block at list position 2 while its index among blocks is 0, so a
  // getter that confused the two numberings would fail.
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 1, one, four, 0), 0);
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 1, one, four, 0), 0);
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, probs, starts, rows, cols, nullptr, vals, 2), 0);
  int kind = 0, stage = 0, nreal = 0, rule = 0;
  double p[2];
  ASSERT_EQ(ZQgetDiscreteBlocks(model_, 0, &kind, &stage, &nreal, p, &rule), 0);
  EXPECT_EQ(kind, SP_EVENT_BLOCK);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(nreal, 2);
  EXPECT_EQ(p[1], 0.4995);
  EXPECT_EQ(rule, 2);
  EXPECT_EQ(ZQgetDiscreteBlocks(model_, 1, &kind, &stage, &nreal, p, &rule), ZQERR_INDEX_OUT_OF_RANGE);
  int n = -1, r[2], c[2], s[2];
  double v[2];
  ASSERT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 0, &n, r, c, s, v), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::vector<int>(r, r + 2), (std::vector<int>{1, -1}));
  EXPECT_EQ(std::vector<int>(c, c + 2), (std::vector<int>{0, 2}));
  EXPECT_EQ(s[0], SP_STV_NONE);
  EXPECT_EQ(v[1], 8.0);
  // An empty realization is a valid one: the call succeeds and reports zero elements. Index 2
  // below is refused because only realizations 0 and 1 exist.
  ASSERT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 1, &n, r, c, s, v), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 2, &n, r, c, s, v), ZQERR_INDEX_OUT_OF_RANGE);
}

TEST_F(Events, ABlockEventGrowsAFullListByOne) {
  const double p[] = {1}, v[] = {1};
  const int starts[] = {0, 1}, rows[] = {1}, cols[] = {-5};
  for (int k = 0; k < 100; ++k)
    ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 1, p, starts, rows, cols, nullptr, v, 0), 0);
  // One hundred events fill the list exactly, so the next addition has to enlarge it.
  EXPECT_EQ(events().capacity, 100);
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 1, p, starts, rows, cols, nullptr, v, 0), 0);
  EXPECT_EQ(events().capacity, 101);
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 1, p, v, 0), 0);
  // The list was full again at 101 entries. An independent event enlarges it by 100, giving 201,
  // where the block event added a single place.
  EXPECT_EQ(events().capacity, 201);
}

// Elements live in the stage blocks: before the split no event is placed.
TEST_F(StochTest, EventsWaitForTheSplit) {
  ASSERT_EQ(load(two_stage_lp()), 0);
  const int rows[] = {0, 1, 1}, cols[] = {0, 0, 1, 1};
  // Loads the stage of each row and column directly and stops there, without the split that the
  // other tests have in place before they add events.
  ASSERT_EQ(ZQloadStageData(model_, 2, rows, cols), 0);
  const double p[] = {1}, v[] = {2};
  const int starts[] = {0, 1}, r[] = {1}, c[] = {-5};
  EXPECT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 1, p, v, 0), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  EXPECT_EQ(ZQaddDiscreteBlocks(model_, 1, 1, p, starts, r, c, nullptr, v, 0),
            ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  EXPECT_EQ(ZQaddScenario(model_, 0, -1, 0, 1, 1, r, c, nullptr, v, 0),
            ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // None of the three refused calls may leave an event behind or create the scenario tree.
  EXPECT_EQ(events().numEvents, 0);
  EXPECT_EQ(events().scenarios, nullptr);
}

class Scenarios : public StochTest {
 protected:
  // Three stages: row r in stage r, column j in stage j (x3 in stage 2).
  void SetUp() override {
    StochTest::SetUp();
    DenseLp lp = two_stage_lp();
    // Row r uses columns of stage r and of the stage before it only, so no row refers to a later
    // stage: x0 and x1 in row 1, then x1, x2 and x3 in row 2.
    lp.a = {1, 0, 0, 0,  //
            1, 1, 0, 0,  //
            0, 1, 1, 3};
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(staged(3, {0, 1, 2}, {0, 1, 2, 2}), 0);
  }
  // The defaults are -9 because -1 is a real answer for the parent, meaning none.
  struct read {
    int parent = -9, stage = -9, n = -9, rule = -9;
    double prob = -1;
    std::vector<int> rows, cols;
    std::vector<double> values;
  };
  // Reads one scenario back through the public getter. The buffers hold eight elements and the
  // getter is not told that size, so a test with longer scenarios must enlarge them first.
  read get(int j) {
    read r;
    r.rows.assign(8, -9), r.cols.assign(8, -9), r.values.assign(8, 0);
    EXPECT_EQ(ZQgetScenario(model_, j, &r.parent, &r.stage, &r.prob, &r.n, r.rows.data(),
                            r.cols.data(), nullptr, r.values.data(), &r.rule),
              0);
    // If the getter fails, n may still be -9. Clamping it to 0 keeps the cast from turning a
    // negative number into a huge size.
    r.rows.resize(static_cast<size_t>(std::max(r.n, 0))), r.cols.resize(r.rows.size());
    r.values.resize(r.rows.size());
    return r;
  }
};

TEST_F(Scenarios, TwoScenariosShareTheirFirstStages) {
  const int r0[] = {1, 2}, c0[] = {-5, -5}, r1[] = {2}, c1[] = {-5};
  const double v0[] = {10, 20}, v1[] = {30};
  ASSERT_EQ(ZQaddScenario(model_, 0, -1, 0, 0.5, 2, r0, c0, nullptr, v0, 1), 0);
  // Scenario 1 leaves scenario 0 at stage 2, so it brings only its stage-2 element and shares the
  // nodes of stages 0 and 1.
  ASSERT_EQ(ZQaddScenario(model_, 1, 0, 2, 0.5, 1, r1, c1, nullptr, v1, 0), 0);
  const SPScenarioTree &t = *events().scenarios;
  ASSERT_EQ(t.roots.size(), 1u);
  const SPScenarioNode &root = *t.roots[0];
  // A node carries the total probability of the scenarios passing through it: 0.5 + 0.5 at the
  // root and again at the shared stage-1 node, whose two children are the separate stage-2 ends.
  EXPECT_EQ(root.prob, 1.0);
  ASSERT_EQ(root.numChildren, 1);
  EXPECT_EQ(root.children[0]->prob, 1.0);
  EXPECT_EQ(root.children[0]->numChildren, 2);
  const read s1 = get(1);
  EXPECT_EQ(s1.parent, 0);
  EXPECT_EQ(s1.stage, 2);
  EXPECT_EQ(s1.prob, 0.5);
  // Only the scenario's own elements come back. The value 10 on row 1, which it shares with
  // scenario 0, is not repeated.
  EXPECT_EQ(s1.rows, (std::vector<int>{2}));
  EXPECT_EQ(s1.values, (std::vector<double>{30}));
  const read s0 = get(0);
  EXPECT_EQ(s0.parent, -1);
  EXPECT_EQ(s0.stage, 0);
  EXPECT_EQ(s0.rule, 0);  // whatever rule it came with
  EXPECT_EQ(s0.rows, (std::vector<int>{1, 2}));
  EXPECT_EQ(s0.cols, (std::vector<int>{-5, -5}));
  // The tree still holds the rule given with scenario 0, although scenario 1 was added with rule
  // 0.
  EXPECT_EQ(t.rule, 1);
}

TEST_F(Scenarios, RefusedScenariosLeaveTheTreeAsItWas) {
  const int r0[] = {2}, c0[] = {-5}, early[] = {1, 2}, ce[] = {-5, -5};
  const double v[] = {1, 2};
  // Scenarios must be added in order from 0, so index 1 is refused while the tree is empty.
  EXPECT_EQ(ZQaddScenario(model_, 1, -1, 0, 0.5, 1, r0, c0, nullptr, v, 0),
            ZQERR_SP_SCENARIO_INDEX_OUT_SEQUENCE);
  EXPECT_EQ(ZQaddScenario(model_, 0, -1, 0, 1.5, 1, r0, c0, nullptr, v, 0), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQaddScenario(model_, 0, -1, 0, 0.5, 1, r0, c0, nullptr, v, 3), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQaddScenario(model_, 0, -1, 3, 0.5, 1, r0, c0, nullptr, v, 0), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQaddScenario(model_, 0, -1, 0, 0.5, -1, r0, c0, nullptr, v, 0), ZQERR_PARAMETER_OUT_OF_RANGE);
  // Refusals before the first accepted scenario do not even create an empty tree.
  EXPECT_EQ(events().scenarios, nullptr);
  ASSERT_EQ(ZQaddScenario(model_, 0, -1, 1, 0.5, 1, r0, c0, nullptr, v, 0), 0);
  // An element before the branching stage; then the next correct scenario
  // is taken with only its own elements.
  EXPECT_EQ(ZQaddScenario(model_, 1, 0, 2, 0.25, 2, early, ce, nullptr, v, 0), ZQERR_INTERNAL_ERROR);
  // A later scenario branching at stage 0 would start a second root.
  EXPECT_EQ(ZQaddScenario(model_, 1, 0, 0, 0.25, 1, r0, c0, nullptr, v, 0), ZQERR_PARAMETER_OUT_OF_RANGE);
  // Before the first scenario's branching stage, with no parent.
  EXPECT_EQ(ZQaddScenario(model_, 1, -1, 0, 0.25, 1, r0, c0, nullptr, v, 0), ZQERR_INTERNAL_ERROR);
  // Scenario 1 names itself as parent, but a parent has to be a scenario that was added earlier.
  EXPECT_EQ(ZQaddScenario(model_, 1, 1, 2, 0.25, 1, r0, c0, nullptr, v, 0), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(events().numScenarios, 1);
  // The root still shows scenario 0's 0.5, so none of the refused probabilities of 0.25 were added
  // on the way.
  EXPECT_EQ(events().scenarios->roots[0]->prob, 0.5);
  // Passing v + 1 makes the value 2, while the refused calls started at value 1. Anything left
  // over from them would show in the rows or values read back.
  ASSERT_EQ(ZQaddScenario(model_, 1, 0, 2, 0.25, 1, r0, c0, nullptr, v + 1, 0), 0);
  EXPECT_EQ(get(1).rows, (std::vector<int>{2}));
  EXPECT_EQ(get(1).values, (std::vector<double>{2}));
  EXPECT_EQ(events().scenarios->roots.size(), 1u);
  // 0.5 + 0.25: the accepted scenario joins the existing root and raises its probability.
  EXPECT_EQ(events().scenarios->roots[0]->prob, 0.75);
}

TEST_F(Scenarios, NoParentBranchesAtTheFirstScenariosStage) {
  const int r[] = {1}, c[] = {-5};
  const double v[] = {4};
  ASSERT_EQ(ZQaddScenario(model_, 0, -1, 1, 0.5, 1, r, c, nullptr, v, 0), 0);
  ASSERT_EQ(ZQaddScenario(model_, 1, -1, 1, 0.5, 1, r, c, nullptr, v, 0), 0);
  const SPScenarioNode &root = *events().scenarios->roots[0];
  // The first scenario was added at stage 1, yet a stage-0 node exists above it.
  EXPECT_EQ(root.numChildren, 2);  // both hang under the stage-0 node
  EXPECT_EQ(get(1).parent, -1);
  EXPECT_EQ(get(1).stage, 1);
  EXPECT_EQ(get(0).stage, 1);
}

}  // namespace
}  // namespace stoch_test

namespace stoch_test {
namespace {

// Uses the same two-stage core as the Events tests, but calls the functions that work on the
// stochastic record directly.
class EventBuffers : public StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    ASSERT_EQ(load(two_stage_lp()), 0);
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  }
};

TEST_F(EventBuffers, BuffersAddTheirEvents) {
  SPData *d = model_->spdata;
  int rc = -1;
  const double four[] = {0, 1, 2, 3};
  // Four parameters are too many: no buffer is returned and the reason comes back through the last
  // argument.
  EXPECT_EQ(ZOV_newParamData(d, 1, -5, -1, four, 4, 816, 0, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ERROR_IN_INPUT);
  SPParamBuffer *pb = ZOV_newParamData(d, 1, -5, -1, four, 2, 816, 0, &rc);
  ASSERT_NE(pb, nullptr);
  ASSERT_EQ(ZOV_loadParamData(d, pb), 0);
  // Deletion takes the address of the pointer and clears it. The event count is checked after the
  // buffer is gone, so the event must outlast it.
  ZOV_deleteParamData(&pb);
  EXPECT_EQ(pb, nullptr);
  EXPECT_EQ(events().numParam, 1);

  SPBlockBuffer *bb = ZOV_newBlockData(d, 1, 2, 0, &rc);
  ASSERT_NE(bb, nullptr);
  const int rows[] = {1, 2}, cols[] = {-5, 3};
  const double vals[] = {4, 5}, slopes[] = {0, 2}, bases[] = {1, 1};
  // Each stored value is slope times value plus base: 1 * 4 + 1 = 5 and 2 * 5 + 1 = 11.
  ASSERT_EQ(ZOV_add2BlockData(d, bb, 0, rows, cols, vals, 0.25, slopes, bases, 2), 0);
  // Slopes and bases may be null. The count of 1 takes just the first entry of each array.
  ASSERT_EQ(ZOV_add2BlockData(d, bb, 1, rows, cols, vals, 0.75, nullptr, nullptr, 1), 0);
  EXPECT_EQ(bb->reals[0].values, (std::vector<double>{5, 11}));  // a slope of 0 counts as 1
  EXPECT_EQ(bb->reals[1].n, 1);
  EXPECT_EQ(ZOV_add2BlockData(d, bb, 2, rows, cols, vals, 0.5, nullptr, nullptr, 1),
            ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_FALSE(core().flags & SPC_BLOCK_MARKER);
  bb->stage = -99;
  // With the stage set to -99, adding an empty realization succeeds and sets the marker flag on
  // the core; the adds made at stage 1 left it clear.
  ASSERT_EQ(ZOV_add2BlockData(d, bb, 1, rows, cols, vals, 0.75, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(core().flags & SPC_BLOCK_MARKER);
  ZOV_deleteBlockData(&bb);
}

// Events copied into a second record on the same core read back alike,
// also when the core was reordered by stage.
TEST_F(EventBuffers, EventsCopyBetweenRecordsOfOneCore) {
  // A fresh model whose rows are loaded as (stage 1, stage 0, stage 1).
  TearDown();
  // The qualified call bypasses this class's own SetUp, which would load and split the standard
  // core before the reordered one can be loaded.
  StochTest::SetUp();
  DenseLp lp = two_stage_lp();
  // Exchanges rows 0 and 1 of the row-major matrix, four coefficients each. The right-hand sides
  // and row types must move along, or the model itself would change.
  std::swap_ranges(lp.a.begin(), lp.a.begin() + 4, lp.a.begin() + 4);
  std::swap(lp.rhs[0], lp.rhs[1]);
  std::swap(lp.types[0], lp.types[1]);
  ASSERT_EQ(load(lp), 0);
  // Row 1 is now the only stage-0 row, so ordering by stage moves it to the front and the core's
  // row numbers differ from the loaded ones.
  ASSERT_EQ(staged(2, {1, 0, 1}, {0, 0, 1, 1}), 0);
  const double p[] = {0.5, 0.5}, v[] = {1, 2}, uni[] = {0, 1};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, 2, p, v, 0), 0);
  const int starts[] = {0, 1, 2}, br[] = {2, 0}, bc[] = {3, 0};
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, p, starts, br, bc, nullptr, v, 1), 0);
  ASSERT_EQ(ZQaddParamDistIndep(model_, -3, 2, 5, 816, 2, uni, 0), 0);
  // A second record with the same core: the split is run again on it.
  int rc = 0;
  SPData *copy = ZOV_createSPData(model_, &rc);
  ASSERT_NE(copy, nullptr);
  // The stage data are filled in by hand, in the loaded numbering, before the core matrix is built
  // from them: one row in stage 0, two in stage 1, and two columns in each.
  copy->core.numStages = 2;
  copy->core.rowStage = {1, 0, 1}, copy->core.colStage = {0, 0, 1, 1};
  copy->core.stageRows = {1, 2}, copy->core.stageCols = {2, 2};
  ASSERT_EQ(ZOV_buildCoreMtrx(&copy->core, model_), 0);
  copy->stoc.stageParamCount.assign(2, 0);
  // Copying in list order keeps every event at its index: the discrete event at 0, the block at 1
  // and the parametric event at 2.
  for (int k = 0; k < events().numEvents; ++k)
    ASSERT_EQ(ZOV_addEvent(&copy->core, &copy->stoc, &events().events[k]), 0) << k;
  int row = 0, col = 0, n = 0, r[1], c[1];
  ASSERT_EQ(ZOV_getDiscreteIndep(&copy->core, &copy->stoc, 0, nullptr, nullptr, &row, &col, nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
            0);
  // Row 0 is the loaded number. After ordering by stage that row is no longer core row 0, so the
  // copy must translate back with its own ordering.
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, -5);
  // Realization 1 owns the single element (0, 0), so arrays of length one are enough.
  ASSERT_EQ(ZOV_getDiscreteBlockOutcomes(&copy->core, &copy->stoc, 0, 1, &n, r, c, nullptr, nullptr), 0);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(c[0], 0);
  int kind = 0;
  ASSERT_EQ(ZOV_getParamDistIndep(&copy->core, &copy->stoc, 0, &kind, nullptr, &row, &col, nullptr,
                                  nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(kind, 816);
  EXPECT_EQ(copy->stoc.events[1].rule, 1);
  EXPECT_EQ(copy->stoc.events[2].param->stv, 5);
  // The copy belongs to this test and not to the model, so it has to be deleted here.
  ZOV_deleteSPData(&copy);
}

TEST(EventOrder, StageThenPositionOfAddition) {
  SPEvent a, b;
  // The stage decides first: a is the later one although it was added earlier (0 against 3). Once
  // the stages are equal, the order of addition breaks the tie and a comes first.
  a.stage = 1, a.seq = 0, b.stage = 0, b.seq = 3;
  EXPECT_EQ(ZOV_compareEventStages(&a, &b), 1);
  b.stage = 1;
  EXPECT_EQ(ZOV_compareEventStages(&a, &b), -1);
  // An event compared with itself gives 0, as a sort's comparison function must.
  EXPECT_EQ(ZOV_compareEventStages(&a, &a), 0);
}

}  // namespace
}  // namespace stoch_test
