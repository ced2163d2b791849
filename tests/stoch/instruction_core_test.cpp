// Instruction-list cores: stochastic parameters get stages, default values
// and names; the core's combined code switches every parameter push to a
// number of the core's own list; events on parameters add their outcomes to
// that list once and read back as (parameter, column -8).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruct/store.h"
#include "stoch_fixture.h"

namespace stoch_test {
namespace {

// Both serve as the operand of EP_PUSH_SPAR and as the index into the stages and values arrays, so
// entry 0 of those arrays always describes p0.
constexpr int P0 = 0, P1 = 1;

class InstructionCore : public StochTest {
 protected:
  // min x1 p0  s.t.  x0 <= 4 (stage 0),  x0 + x1 - p1 >= 0 (stage 1).
  void load_lists() {
    // The lists are in postfix order, and each row is written with its right-hand side moved to
    // the left: x0 - 4 for the 'L' row, x0 + x1 - p1 for the 'G' row.
    tarvo_test::Lists l;
    l.nvars = 2;
    l.objective().x(1).words({EP_PUSH_SPAR, P0}).op(EP_MULTIPLY);
    l.constraint('L').x(0).c(4).op(EP_MINUS);
    l.constraint('G').x(0).x(1).op(EP_PLUS).words({EP_PUSH_SPAR, P1}).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    // The first array gives the stage of each row and the second that of each column. The
    // temporary vectors live until the call returns, so their pointers are valid throughout it.
    ASSERT_EQ(ZQloadStageData(model_, 2, std::vector<int>{0, 1}.data(), std::vector<int>{0, 1}.data()),
              0);
  }
  // The operand of a number push is a position in the core's own list, not the value itself.
  double number_at(int operand) { return core().numbers[static_cast<size_t>(operand)]; }
  // Covers the base numbers and those that events appended behind them. The comparison is exact,
  // so it suits values such as 6.25 that a double holds without rounding.
  int count_of(double x) {
    int n = 0;
    for (int i = 0; i < core().numNumbers + core().numExt; ++i) n += number_at(i) == x;
    return n;
  }
};

TEST_F(InstructionCore, ParametersAreStagedAndSwitchedToNumbers) {
  load_lists();
  const int stages[] = {1, 1};
  const double values[] = {3, 2};
  ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0);
  const SPCore &c = core();
  EXPECT_TRUE(c.flags & SPC_BUILT);
  EXPECT_TRUE(c.flags & SPC_INSTRUCTION);
  // Objective: push x1, push p0 (now a number), multiply, then the
  // multiplier words.
  ASSERT_GE(c.conStart, 8);
  // Words 0 and 1 push x1, so the parameter push sits at words 2 and 3. The opcode has changed
  // from EP_PUSH_SPAR, and the operand now leads to p0's default value, 3.
  EXPECT_EQ(c.code[2], EP_PUSH_NUM);
  EXPECT_EQ(number_at(c.code[3]), 3.0);
  // Counted back from the start of the constraints: push, operand, multiply. With the 2 + 2 + 1
  // words of x1 * p0 that makes the 8 asserted above, which also keeps these negative offsets
  // inside the code.
  EXPECT_EQ(c.code[c.conStart - 3], EP_PUSH_NUM);
  EXPECT_EQ(number_at(c.code[c.conStart - 2]), 1.0);
  EXPECT_EQ(c.code[c.conStart - 1], EP_MULTIPLY);
  double v = 0;
  // Looks the default up by parameter number, with no need to know where in the code p1 is pushed.
  ASSERT_EQ(ZOV_getCoreValueByIstv(&c, P1, &v), 0);
  EXPECT_EQ(v, 2.0);
  // Stages and values read back.
  int got_stages[2] = {-9, -9};
  double got_values[2] = {};
  ASSERT_EQ(ZQgetStocParData(model_, got_stages, got_values), 0);
  EXPECT_EQ(got_stages[1], 1);
  EXPECT_EQ(got_values[0], 3.0);
  EXPECT_EQ(got_values[1], 2.0);
  // The parameter's stage answers through the instruction core.
  int stage = -1;
  ASSERT_EQ(ZOV_getStageByIstv(&c, P0, &stage), 0);
  EXPECT_EQ(stage, 1);
  EXPECT_NE(log_.find("Core model (MPI) has 2 time stages.\n"), std::string::npos);
}

TEST_F(InstructionCore, AStageBeyondTheLastBuildsNothing) {
  load_lists();
  const int stages[] = {0, 2};
  // The model has two stages, so 0 and 1 are valid and 2 is the first value out of range. One bad
  // entry is enough to refuse the whole call.
  EXPECT_EQ(ZQloadStocParData(model_, stages, nullptr), ZQERR_SP_STAGE_INDEX_INVALID);
  EXPECT_FALSE(core().flags & SPC_BUILT);
  EXPECT_EQ(model_->instr->sto.entries[0].stage, 0);  // nothing written
  // The stages are mandatory. The values may be null, as the next test shows.
  EXPECT_EQ(ZQloadStocParData(model_, nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(InstructionCore, NamesLookupsAndDefaults) {
  load_lists();
  const int stages[] = {0, 1};
  ASSERT_EQ(ZQloadStocParData(model_, stages, nullptr), 0);
  char name[256];
  // Starts at 7 so that the -1 below proves a failed lookup overwrites the output.
  int k = 7;
  EXPECT_EQ(ZQgetStocParIndex(model_, "PRICE", &k), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(k, -1);
  // The default name is available by number although the lookup by name has just failed: no names
  // have been loaded yet.
  ASSERT_EQ(ZQgetStocParName(model_, 1, name), 0);
  EXPECT_STREQ(name, "SP000001");
  EXPECT_EQ(ZQgetStocParName(model_, 2, name), ZQERR_INDEX_OUT_OF_RANGE);
  char dup0[] = "PRICE", dup1[] = "PRICE";
  char *dup[] = {dup0, dup1};
  // Two equal names would make the lookup ambiguous. The load is refused as a whole, so not even
  // the first name is kept.
  EXPECT_EQ(ZQloadStocParNames(model_, 2, dup), ZQERR_SP_STOCHASTIC_INPUT_INVALID);
  EXPECT_EQ(model_->spdata->parNames.count(), 0);
  char n0[] = "DEMAND", n1[] = "PRICE";
  char *names[] = {n0, n1};
  ASSERT_EQ(ZQloadStocParNames(model_, 2, names), 0);
  ASSERT_EQ(ZQgetStocParIndex(model_, "PRICE", &k), 0);
  EXPECT_EQ(k, 1);
  ASSERT_EQ(ZQgetStocParName(model_, 0, name), 0);
  EXPECT_STREQ(name, "DEMAND");
  EXPECT_EQ(ZQgetStocParIndex(model_, "", &k), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(k, -1);
  // An overlong name gets a different error from one that is merely not found.
  EXPECT_EQ(ZQgetStocParIndex(model_, std::string(300, 'p').c_str(), &k), ZQERR_PARAMETER_OUT_OF_RANGE);
  // A reload replaces the names, and the lookups follow it.
  char r0[] = "COST", r1[] = "YIELD";
  char *renamed[] = {r0, r1};
  ASSERT_EQ(ZQloadStocParNames(model_, 2, renamed), 0);
  // PRICE held index 1 until the reload. Finding it still would mean that the lookup table had
  // kept entries of the old names.
  EXPECT_EQ(ZQgetStocParIndex(model_, "PRICE", &k), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQgetStocParIndex(model_, "YIELD", &k), 0);
  EXPECT_EQ(k, 1);
}

TEST_F(InstructionCore, DefaultNameHasSixDigits) {
  // One row that adds thirteen parameters to x0.
  tarvo_test::Lists l;
  l.nvars = 1;
  l.objective().x(0);
  l.constraint('L').x(0);
  // Each addition follows its own push, so the list leaves a single value: ((x0 + p0) + p1) and so
  // on up to p12.
  for (int k = 0; k < 13; ++k) l.words({EP_PUSH_SPAR, k}).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  // One vector serves three purposes: the stage of the single row, of the single column and of the
  // thirteen parameters. Its length is set by the parameters.
  const std::vector<int> zero(13, 0);
  ASSERT_EQ(ZQloadStageData(model_, 1, zero.data(), zero.data()), 0);
  ASSERT_EQ(ZQloadStocParData(model_, zero.data(), nullptr), 0);
  char name[256];
  ASSERT_EQ(ZQgetStocParName(model_, 12, name), 0);
  EXPECT_STREQ(name, "SP000012");
}

TEST_F(InstructionCore, EventsOnParameters) {
  load_lists();
  const int stages[] = {1, 1};
  const double values[] = {3, 2};
  ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0);
  const double p[] = {0.5, 0.5}, outs[] = {2, 6.25};
  const int before = core().numExt;
  // The parameter number identifies the element; the two zeros before it do not. The row read back
  // further down is 1, not 0.
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, 0, P1, 2, p, outs, 0), 0);
  EXPECT_EQ(core().numExt, before + 1);  // 2 is the default already in the list
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, 0, P0, 2, p, outs, 0), 0);
  // Both outcomes, 2 and 6.25, are in the list by now, so an event on the other parameter adds
  // nothing.
  EXPECT_EQ(core().numExt, before + 1);
  EXPECT_EQ(count_of(6.25), 1);
  // With two parameters, 2 is one past the last index.
  EXPECT_EQ(ZQaddDiscreteIndep(model_, 0, 0, 2, 2, p, outs, 0), ZQERR_INDEX_OUT_OF_RANGE);
  int kind = 0, stage = -1, row = -9, col = 0, stv = -1;
  ASSERT_EQ(ZQgetDiscreteIndep(model_, 0, &kind, &stage, &row, &col, &stv, nullptr, nullptr,
                               nullptr, nullptr),
            0);
  EXPECT_EQ(stv, P1);
  EXPECT_EQ(col, SP_ADDR_SPAR);
  EXPECT_EQ(row, 1);  // the row that holds the parameter
  EXPECT_EQ(stage, 1);
  // Blocks and scenarios take their elements as parameters too.
  const int starts[] = {0, 1, 2}, stvs[] = {P0, P0};
  const double bv[] = {5, 7};
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, p, starts, nullptr, nullptr, stvs, bv, 0), 0);
  int n = 0, r[1], c[1], s[1];
  // Asks for outcome 1 of block 0; the one-element arrays suffice because each outcome holds one
  // element.
  ASSERT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 1, &n, r, c, s, nullptr), 0);
  EXPECT_EQ(s[0], P0);
  EXPECT_EQ(c[0], SP_ADDR_SPAR);
  EXPECT_EQ(r[0], -1);  // p0 lives in the objective
  const int sstv[] = {P1};
  const double sv[] = {9};
  ASSERT_EQ(ZQaddScenario(model_, 0, -1, 0, 1.0, 1, nullptr, nullptr, sstv, sv, 0), 0);
  int got = -1;
  ASSERT_EQ(ZQgetScenario(model_, 0, nullptr, nullptr, nullptr, &n, nullptr, nullptr, &got, nullptr,
                          nullptr),
            0);
  EXPECT_EQ(got, P1);
}

}  // namespace
}  // namespace stoch_test

namespace stoch_test {
namespace {

// Linear instruction cores whose parameters map onto matrix elements.
class MatrixFromLists : public StochTest {
 protected:
  // min x0 + p0 x1   s.t.  r0: x0 <= 4 (stage 0);  r1: 2 p1 x1 + x0 >= p2 (stage 1)
  // x0 in stage 0, x1 in stage 1; p0 in the objective, p1 a coefficient, p2 a right-hand side.
  void load_lists(bool same_element = false) {
    // In postfix the objective reads x0 + p0 * x1, and row 1 starts as (2 * p1) * x1 + x0. How p2
    // joins row 1 depends on the flag.
    tarvo_test::Lists l;
    l.nvars = 2;
    l.objective().x(0).words({EP_PUSH_SPAR, 0}).x(1).op(EP_MULTIPLY).op(EP_PLUS);
    l.constraint('L').x(0).c(4).op(EP_MINUS);
    l.constraint('G').c(2).words({EP_PUSH_SPAR, 1}).op(EP_MULTIPLY).x(1).op(EP_MULTIPLY).x(0).op(EP_PLUS);
    // With the flag p2 becomes a second factor of x1, on the same element (1,1) as p1. Without it
    // p2 is a plain term and maps to the right-hand side.
    if (same_element)
      l.words({EP_PUSH_SPAR, 2}).x(1).op(EP_MULTIPLY).op(EP_PLUS);
    else
      l.words({EP_PUSH_SPAR, 2}).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    const int rows[] = {0, 1}, cols[] = {0, 1};
    ASSERT_EQ(ZQloadStageData(model_, 2, rows, cols), 0);
  }
  // The setting has to be in place before the parameters are loaded, because that load builds the
  // core. The result code is returned, not asserted, so that callers can expect a failure.
  int build(int map) {
    EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAP_MPI2LP, map), 0);
    const int stages[] = {1, 1, 1};
    const double values[] = {3, 0.5, 6};
    return ZQloadStocParData(model_, stages, values);
  }
  const SPLPElemList &list(int k) { return core().spar->elemLists[static_cast<size_t>(k)]; }
};

TEST_F(MatrixFromLists, ALinearCoreBecomesAMatrixCore) {
  load_lists();
  ASSERT_EQ(build(1), 0);
  const SPCore &c = core();
  EXPECT_TRUE(c.flags & SPC_BUILT);
  EXPECT_FALSE(c.flags & SPC_INSTRUCTION);
  // There is one list per parameter, and numMapElems is the total over them: 1 + 1 + 1 here.
  ASSERT_EQ(c.spar->numElemLists, 3);
  EXPECT_EQ(c.spar->numMapElems, 3);
  // p1 enters row 1 only as the coefficient 2 p1 of x1.
  ASSERT_EQ(list(1).elCount, 1);
  EXPECT_EQ(list(1).elRow[0], 1);
  EXPECT_EQ(list(1).elCol[0], 1);
  // An element's value is its base plus slope times the parameter. For 2 * p1 that gives slope 2
  // and base 0.
  EXPECT_NEAR(list(1).elSlope[0], 2.0, 1e-12);
  EXPECT_NEAR(list(1).elBase[0], 0.0, 1e-12);
  // Row -1 stands for the objective, where p0 is the cost of x1.
  EXPECT_EQ(list(0).elRow[0], -1);
  EXPECT_EQ(list(2).elCol[0], SP_ADDR_RHS);
  // The blocks hold the default values: 2 * 0.5 for the coefficient, 6 for
  // the right-hand side, 3 for the cost of x1.
  const SPStageBlock &d = c.blocks[2];
  EXPECT_NEAR(d.nzVal[0], 1.0, 1e-12);
  EXPECT_NEAR(d.rhs[0], 6.0, 1e-12);
  EXPECT_NEAR(d.cost[0], 3.0, 1e-12);
  EXPECT_NE(log_.find("Mapped 3 stochastic instructions into 3 stochastic matrix elements."),
            std::string::npos);
  // Events on parameters become events on their matrix elements.
  const double p[] = {0.5, 0.5}, v[] = {1, 2};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, 0, 1, 2, p, v, 0), 0);
  // Even a parameter with a single element turns its independent event into a block, so the
  // discrete count stays at 0.
  EXPECT_EQ(events().numBlocks, 1);
  EXPECT_EQ(events().numDiscrete, 0);
  int n = 0, r[1], col[1], s[1];
  double val[1];
  ASSERT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 1, &n, r, col, s, val), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(col[0], 1);
  EXPECT_NEAR(val[0], 4.0, 1e-12);  // 2 * 2
  const double uni[] = {0, 1};
  ASSERT_EQ(ZQaddParamDistIndep(model_, 0, 0, 2, 816, 2, uni, 0), 0);
  int prow = 0, pcol = 0;
  ASSERT_EQ(ZQgetParamDistIndep(model_, 0, nullptr, nullptr, &prow, &pcol, nullptr, nullptr, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(prow, 1);
  EXPECT_EQ(pcol, SP_ADDR_RHS);
  const int sstv[] = {1};
  const double sv[] = {3};
  ASSERT_EQ(ZQaddScenario(model_, 0, -1, 0, 1.0, 1, nullptr, nullptr, sstv, sv, 0), 0);
  double got = 0;
  ASSERT_EQ(ZQgetScenario(model_, 0, nullptr, nullptr, nullptr, &n, r, col, nullptr, &got, nullptr), 0);
  // The scenario sets p1 to 3, and the stored value is that of the element: 2 * 3.
  EXPECT_NEAR(got, 6.0, 1e-12);
  // The event calls above must not leave this flag raised.
  EXPECT_FALSE(core().spar->transcribing);
}

// These are the same linear lists that the previous test maps, so only the setting makes the
// difference.
TEST_F(MatrixFromLists, WithoutTheSettingTheInstructionCoreStays) {
  load_lists();
  ASSERT_EQ(build(0), 0);
  EXPECT_TRUE(core().flags & SPC_INSTRUCTION);
  EXPECT_EQ(core().spar->numElemLists, 0);
}

TEST_F(MatrixFromLists, TwoParametersOnOneElementAreRefused) {
  // Row 1 now holds 2 * p1 * x1 + p2 * x1. The coefficient 2 * p1 + p2 depends on two parameters
  // and has no single base and slope.
  load_lists(true);
  EXPECT_EQ(build(1), ZQERR_SP_TWO_STOCHASTIC_INSTRUCTIONS_MAPS_SAME_POSITION);
  EXPECT_NE(log_.find("\n***Warning: stoc params 1 and 2 maps to the same matrix element (1,1)"),
            std::string::npos);
}

TEST_F(MatrixFromLists, AParameterInTheObjectiveConstantKeepsTheInstructionCore) {
  tarvo_test::Lists l;
  l.nvars = 1;
  // Here p0 is added to x0 without multiplying any column, so it has no matrix element to map to.
  l.objective().x(0).words({EP_PUSH_SPAR, 0}).op(EP_PLUS);
  l.constraint('L').x(0).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  const int zero[] = {0};
  ASSERT_EQ(ZQloadStageData(model_, 1, zero, zero), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAP_MPI2LP, 1), 0);
  // Unlike two parameters on one element, this is no error: the load succeeds and falls back to
  // the instruction core.
  ASSERT_EQ(ZQloadStocParData(model_, zero, nullptr), 0);
  EXPECT_TRUE(core().flags & SPC_INSTRUCTION);
  EXPECT_NE(log_.find("Randomness in objective adjustment constant is not allowed."), std::string::npos);
  EXPECT_NE(log_.find("***Warning: Reverting back to instruction model.\n"), std::string::npos);
  EXPECT_EQ(core().spar->numElemLists, 0);
}

// A continuous parameter that the map spreads over two matrix elements is
// sampled as two independent elements, with a warning.
TEST_F(MatrixFromLists, AParameterOnTwoElementsWarns) {
  tarvo_test::Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('L').x(0).c(4).op(EP_MINUS);
  // Row 1 is p0 * x1 + p0 * x0 - 1 >= 0, so p0 maps to the elements (1,1) and (1,0).
  l.constraint('G').words({EP_PUSH_SPAR, 0}).x(1).op(EP_MULTIPLY).words({EP_PUSH_SPAR, 0}).x(0).op(EP_MULTIPLY);
  l.op(EP_PLUS).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  const int rows[] = {0, 1}, cols[] = {0, 1}, stages[] = {1};
  const double values[] = {2};
  ASSERT_EQ(ZQloadStageData(model_, 2, rows, cols), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAP_MPI2LP, 1), 0);
  ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0) << log_;
  ASSERT_EQ(core().spar->elemLists[0].elCount, 2);
  const double normal[] = {2, 0.5};
  ASSERT_EQ(ZQaddParamDistIndep(model_, 0, 0, 0, 811, 2, normal, 0), 0) << log_;
  // One call on one parameter has added two distributions, one for each element.
  EXPECT_EQ(events().numParam, 2);
  EXPECT_NE(log_.find("\n*** Warning: Continuous stoc parameter 0 appears in 2 places in instruction list."
                      "\n*** Warning: Multiple occurences will be treated as independent in matrix model."
                      "\n*** Warning: Inducing perfect-correlation (rho=1) among them will improve the accuracy of "
                      "results.\n"),
            std::string::npos)
      << log_;
}

}  // namespace
}  // namespace stoch_test
