// Atomization: the variable that stands for an integral combination of
// integer variables is integer itself (binary when its range is [0, 1]);
// any other argument's variable stays continuous.
#include <vector>

#include "global/atomize/atomize.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class AtomizeIntegerTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  }
};

TEST_F(AtomizeIntegerTest, IntegralCombinationsOfIntegersAreInteger) {
  struct Case {
    const char *name;
    double a, b, c;  // exp(a x + b y + c)
    char type;       // of the argument's variable
  };
  for (const Case &c : {Case{"integral", 1, 2, 0, 'I'}, Case{"fractional coefficient", 1, 0.5, 0, 'C'},
                        Case{"fractional constant", 1, 2, 0.5, 'C'}, Case{"binary range", 1, 0, 0, 'B'}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 3;  // x binary, y integer, z continuous
    l.vartypes = "BIC";
    l.objective().x(2);
    l.constraint('L').c(c.a).x(0).op(EP_MULTIPLY).c(c.b).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(c.c).op(EP_PLUS)
        .op(EP_EXP).x(2).op(EP_MINUS);
    l.lb = {0, c.b == 0 ? 0.0 : -2.0, -10}, l.ub = {1, c.b == 0 ? 0.0 : 3.0, 10};
    ASSERT_EQ(l.load(model_), 0);
    const int vars = model_->instr->vars.count;
    ASSERT_EQ(ZQatomizeModel(model_), 0);
    ASSERT_GE(model_->instr->vars.count, vars + 1);
    EXPECT_EQ(model_->instr->vars.types[static_cast<size_t>(vars)], c.type);
  }
}

}  // namespace
