// The expression library built over muParser, called through its C entry
// points as the MPX reader calls them: variables numbered in the order the
// parser meets them, a statement's code as instruction lists, and the
// refusals (no order index, a function lists cannot carry, a bad token).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ext/exprlib/expr_api.h"
#include "tarvo.h"

namespace {

double g_slots[16];
int g_used = 0;
double *factory(const char *, void *) { return &g_slots[g_used++]; }
double twice(double x) { return 2 * x; }

struct Library {
  void *dl = dlopen(TARVO_EXPR_LIB, RTLD_NOW);
  template <class F>
  F get(const char *name) {
    return reinterpret_cast<F>(dlsym(dl, name));
  }
  ~Library() {
    if (dl) dlclose(dl);
  }
};

struct Model {
  int nobj = 0, nrow = 0, nvar = 0, ncode = 0, nnum = 0, status = -1;
  int *sense, *objbeg, *objlen, *rowbeg, *rowlen, *code;
  char *rowtype, *vartype;
  double *nums, *val, *lb, *ub;
  ~Model() {
    for (void *p : {(void *)sense, (void *)objbeg, (void *)objlen, (void *)rowbeg, (void *)rowlen,
                    (void *)code, (void *)rowtype, (void *)vartype, (void *)nums, (void *)val,
                    (void *)lb, (void *)ub})
      std::free(p);
  }
};

class ExprLibrary : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib_.dl, nullptr) << dlerror();
    g_used = 0;
    p_ = lib_.get<decltype(&mupCreate)>("mupCreate")(0);
    ASSERT_NE(p_, nullptr);
    lib_.get<decltype(&mupSetArgSep)>("mupSetArgSep")(p_, ';');
    lib_.get<decltype(&mupSetVarFactory)>("mupSetVarFactory")(p_, factory, nullptr, std::malloc);
  }
  void TearDown() override {
    if (p_) lib_.get<decltype(&mupRelease)>("mupRelease")(p_);
  }
  void parse(const char *text, Model &m) {
    lib_.get<decltype(&mupSetExpr)>("mupSetExpr")(p_, text);
    lib_.get<decltype(&mupGetMPIData)>("mupGetMPIData")(
        p_, &m.nobj, &m.nrow, &m.nvar, &m.sense, &m.rowtype, &m.vartype, &m.objbeg, &m.objlen,
        &m.rowbeg, &m.rowlen, &m.code, &m.ncode, &m.nums, &m.nnum, &m.val, &m.lb, &m.ub, &m.status);
  }
  int error() { return lib_.get<decltype(&mupError)>("mupError")(p_); }
  Library lib_;
  void *p_ = nullptr;
};

TEST_F(ExprLibrary, StatementsBecomeListsWithVariablesInOrderOfUse) {
  lib_.get<decltype(&mupEnableOrderInex)>("mupEnableOrderInex")(p_, 1);
  Model m;
  parse("obj: 3 y - x > 0; c1: 2 x + y <= 4; c2: (x - 1)^2 == y", m);
  ASSERT_EQ(m.status, MUP_MPI_OK);
  EXPECT_EQ(error(), 0);
  EXPECT_EQ(m.nobj, 1);
  EXPECT_EQ(m.sense[0], -1);  // '>': maximise
  EXPECT_EQ(std::string(m.rowtype), "LE");
  EXPECT_EQ(m.nvar, 2);
  auto order = lib_.get<decltype(&mupGetVarOrderByName)>("mupGetVarOrderByName");
  auto name = lib_.get<decltype(&mupGetVarNameByOrder)>("mupGetVarNameByOrder");
  EXPECT_EQ(order(p_, "y"), 0);
  EXPECT_EQ(order(p_, "x"), 1);
  EXPECT_EQ(order(p_, "z"), -1);
  EXPECT_STREQ(name(p_, 1), "x");
  EXPECT_EQ(name(p_, 2), nullptr);
  // Row c1 is 2 x + y - 4, one token per operand and operator.
  const std::vector<int> c1(m.code + m.rowbeg[0], m.code + m.rowbeg[0] + m.rowlen[0]);
  ASSERT_EQ(c1.size(), 11u);
  EXPECT_EQ(m.nums[c1[1]], 2.0);
  EXPECT_EQ(std::vector<int>(c1.begin() + 2, c1.begin() + 5),
            (std::vector<int>{EP_PUSH_VAR, 1, EP_MULTIPLY}));
  EXPECT_EQ(std::vector<int>(c1.begin() + 5, c1.begin() + 8),
            (std::vector<int>{EP_PUSH_VAR, 0, EP_PLUS}));
  EXPECT_EQ(m.nums[c1[9]], 4.0);
  EXPECT_EQ(c1[10], EP_MINUS);
  EXPECT_EQ(m.ub[0], 1e30);
  EXPECT_EQ(m.vartype[1], 'C');
}

TEST_F(ExprLibrary, RefusalsSetTheErrorAndTheStatus) {
  Model off;
  parse("x < 0; x >= 1", off);
  EXPECT_EQ(off.status, MUP_MPI_NO_ORDER);  // the order index is off
  EXPECT_EQ(error(), 1);
  EXPECT_EQ(error(), 0);  // reading the flag clears it
  lib_.get<decltype(&mupEnableOrderInex)>("mupEnableOrderInex")(p_, 1);
  lib_.get<void (*)(void *, const char *, double (*)(double), int)>("mupDefineFun1")(p_, "twice",
                                                                                     twice, 0);
  g_slots[0] = 0;
  lib_.get<decltype(&mupSetExpr)>("mupSetExpr")(p_, "twice(3)");
  EXPECT_EQ(lib_.get<decltype(&mupEval)>("mupEval")(p_), 6.0);  // it evaluates ...
  Model user;
  parse("x < 0; twice(x) >= 1", user);
  EXPECT_EQ(user.status, MUP_MPI_NOT_RELATION);  // ... but lists cannot hold it
  EXPECT_EQ(error(), 1);
  Model bad;
  parse("x < 0;\nx + * 2 >= 1", bad);
  EXPECT_EQ(bad.status, MUP_MPI_SYNTAX);
  EXPECT_EQ(error(), 1);
  EXPECT_GE(lib_.get<decltype(&mupGetErrorPos)>("mupGetErrorPos")(p_), 7);  // on the second line
}

}  // namespace
