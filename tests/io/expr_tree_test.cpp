// Expression trees of instruction-list rows: the three traversals and the
// drawing of x + 2 * y, the labels of numbers and other operators, and the
// rows the tree refuses (2025 for the index, 2067 for the code).
#include <gtest/gtest.h>

#include <string>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class ExprTree : public ListsTest {
 protected:
  // Row 0: x + 2 * y; row 1: sqrt(x) - 0; row 2: max(x, y); row 3: x - (missing operand).
  void load() {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
    Lists L;
    L.nvars = 2;
    L.lb = {1, 1}, L.ub = {5, 5};
    L.objective().words({EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    L.constraint('L').x(0).c(2).x(1).op(EP_MULTIPLY).op(EP_PLUS);
    L.constraint('L').x(0).op(EP_SQRT).words({EP_PUSH_NUM, ZQ_NUMOP_ZERO}).op(EP_MINUS);
    L.constraint('L').x(0).x(1).words({EP_MAX, 2});
    ASSERT_EQ(L.load(model_), 0);
    char x[] = "x", y[] = "y";
    char *cols[] = {x, y};
    ASSERT_EQ(ZQloadNameData(model_, "t", "obj", nullptr, nullptr, nullptr, nullptr, cols, nullptr),
              0);
  }
  std::string show(int row, int *rc) {
    testing::internal::CaptureStdout();
    *rc = ZQdisplayExprTree(model_, row);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(ExprTree, TraversalsAndDrawingOfARow) {
  load();
  int rc = -1;
  const std::string out = show(0, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(out.find("In-Order Traversal :   (x)(+)2(*)(y)"), std::string::npos) << out;
  EXPECT_NE(out.find("Pre-Order Traversal :  (+)(x)(*)2(y)"), std::string::npos) << out;
  EXPECT_NE(out.find("Post-Order Traversal : (x)2(y)(*)(+)"), std::string::npos) << out;
  // The drawing: the root on the first line, its edges below it.
  const size_t art = out.find("\n\n");
  ASSERT_NE(art, std::string::npos);
  const std::string drawing = out.substr(art + 2);
  EXPECT_EQ(drawing.substr(0, drawing.find('\n')).find("(+)"), drawing.find("(+)"));
  EXPECT_NE(drawing.find('/'), std::string::npos);
  EXPECT_NE(drawing.find('\\'), std::string::npos);
  // Other operators are labelled by their number; the constant 0 by its value.
  const std::string sq = show(1, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(sq.find("In-Order Traversal :   1019(x)(-)0"), std::string::npos) << sq;
  const std::string obj = show(-1, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(obj.find("In-Order Traversal :   0\n"), std::string::npos) << obj;
}

TEST_F(ExprTree, RefusedRows) {
  load();
  int rc = 0;
  EXPECT_EQ(show(-2, &rc), "");
  EXPECT_EQ(rc, ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(show(3, &rc), "");
  EXPECT_EQ(rc, ZQERR_ERROR_IN_INPUT);
  const std::string out = show(2, &rc);
  EXPECT_EQ(rc, ZQERR_INSTRUCTION_SYNTAX);
  EXPECT_NE(out.find("unsupported MPI token 'EP_MAX'"), std::string::npos) << out;
  // An operator short of operands is refused, not popped from an empty stack.
  Equation &con = model_->instr->con;
  const int b = con.start[0];
  con.code[b] = EP_PLUS, con.code[b + 1] = 0;  // "+ 0 PUSH_NUM ..." : + with nothing below
  show(0, &rc);
  EXPECT_EQ(rc, ZQERR_INSTRUCTION_SYNTAX);
}

}  // namespace
