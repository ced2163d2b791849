// Model source writers: the C program written for a model, included into a
// small host program built on the public header and the shared library,
// rebuilds the model (same counts, same optimum) from its matrix data and
// from its instruction lists; the argument refusals; the fixed text of the
// VB and Lua forms where the data shape them (missing cardinalities, the
// semicontinuous bounds, the shifted constraint begins); a file that cannot
// be created answers 2002 with nothing written elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "instruct/store.h"
#include "stoch/src_writer.h"
#include "stoch/stoch_fixture.h"

namespace {

std::string slurp(const std::string &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string &p) { return std::ifstream(p).good(); }

const std::string kInclude = std::string(TARVO_TEST_DATA_DIR) + "/../../include";
const std::string kShared = TARVO_TEST_DATA_DIR;

// Runs a host program that includes `program` into a load function, solves
// the model it loads and prints its counts and objective.
std::string rebuild(const std::string &dir, const std::string &program) {
  const std::string host = dir + "/host.c", exe = dir + "/host", out = dir + "/host.out";
  std::ofstream(host) << "#include <stdio.h>\n#include <stdlib.h>\n#include \"tarvo.h\"\n"
                         "static int load(ZQmodel *pModel) {\n#include \""
                      << program
                      << "\"\n  return 0;\n}\n"
                         "int main(void) {\n  int rc = 0, status = 0, m = 0, n = 0;\n  double obj = 0;\n"
                         "  ZQenv *env = ZQcreateEnv(&rc, NULL);\n  ZQmodel *model = ZQcreateModel(env, &rc);\n"
                         "  rc = load(model);\n  if (!rc) rc = ZQoptimize(model, 0, &status);\n"
                         "  if (!rc) rc = ZQgetInfo(model, ZQ_IINFO_NUM_CONS, &m);\n"
                         "  if (!rc) rc = ZQgetInfo(model, ZQ_IINFO_NUM_VARS, &n);\n"
                         "  if (!rc) rc = ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);\n"
                         "  printf(\"%d %d %d %.10g\\n\", rc, m, n, obj);\n  ZQdeleteEnv(&env);\n  return 0;\n}\n";
  const std::string lib = TARVO_SHARED_LIB, libdir = lib.substr(0, lib.rfind('/'));
  const std::string cc = "cc -std=c99 " + std::string(TARVO_HOST_FLAGS) + " -I'" + kInclude + "' '" + host +
                         "' -o '" + exe + "' '" + lib + "' -Wl,-rpath,'" + libdir + "' > '" + out + "' 2>&1";
  if (std::system(cc.c_str()) != 0) return "compile failed: " + slurp(out);
  if (std::system(("'" + exe + "' > '" + out + "' 2>&1").c_str()) != 0) return "run failed: " + slurp(out);
  return slurp(out);
}

class SrcWriter : public stoch_test::StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    // The process id keeps two runs of the suite on one machine apart.
    dir_ = ::testing::TempDir() + "srcw_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir_ + "'").c_str());
    StochTest::TearDown();
  }
  std::string path(const char *name) const { return dir_ + "/" + name; }
  // The host's counts and objective match the model's own after a solve.
  void expect_rebuilt(const std::string &program) {
    int status = 0, rows = 0, cols = 0;
    double obj = 0;
    ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
    ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &rows);
    ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &cols);
    ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj);
    const std::string out = rebuild(dir_, program);
    int rc = -1, hrows = -1, hcols = -1;
    double hobj = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %lf", &rc, &hrows, &hcols, &hobj), 4) << out << slurp(program);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(hrows, rows);
    EXPECT_EQ(hcols, cols);
    EXPECT_NEAR(hobj, obj, 1e-6 * (1 + std::abs(obj)));
  }
  // A small nonlinear instruction-list model (a linear one keeps no code):
  // min (x - 3)^2 + (y - 2)^2, x + y - 4 <= 0, x - y - 1 <= 0; optimum 0.5.
  void load_instruction_model() {
    const int code[] = {EP_PUSH_VAR, 0, EP_PUSH_NUM, 0, EP_MINUS, EP_SQR,  // objective
                        EP_PUSH_VAR, 1, EP_PUSH_NUM, 1, EP_MINUS, EP_SQR, EP_PLUS,
                        EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PLUS, EP_PUSH_NUM, 2, EP_MINUS,    // row 0
                        EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_MINUS, EP_PUSH_NUM, 3, EP_MINUS};  // row 1
    const double nums[] = {3, 2, 4, 1}, x0[] = {0, 0}, lb[] = {-10, -10}, ub[] = {10, 10};
    const int sense[] = {ZQ_MIN}, objbeg[] = {0}, objlen[] = {13}, conbeg[] = {13, 21}, conlen[] = {8, 8};
    ASSERT_EQ(ZQloadInstruct(model_, 2, 1, 2, 4, sense, "LL", "CC", code, 29, nullptr, nums, x0, objbeg, objlen,
                             conbeg, conlen, lb, ub),
              0);
    ASSERT_EQ(model_->instr->obj.code.size() >= 13u, true);
  }
  std::string dir_;
};

TEST_F(SrcWriter, CProgramOfAfiroRebuildsTheModel) {
  const std::string afiro = kShared + "/sample/afiro.mps";
  if (!exists(afiro)) GTEST_FAIL() << "the sample afiro.mps is absent";
  ASSERT_EQ(ZQreadMPSFile(model_, afiro.c_str(), 0), 0);
  const std::string prog = path("afiro.c");
  ASSERT_EQ(ZQwriteSrcFile(model_, prog.c_str(), -1, 0), 0);
  const std::string text = slurp(prog);
  EXPECT_EQ(text.rfind("\n/**** Generated by ZQwriteSrcFile (mode=+1). \n", 0), 0u);
  EXPECT_NE(text.find("\n  int     dObjSense = ZQ_MIN;"), std::string::npos);
  expect_rebuilt(prog);
}

// The cone loader takes the exponents between the types and the begins: a
// program written for a conic model must call it that way to compile.
TEST_F(SrcWriter, CProgramOfAConicModelRebuildsTheModel) {
  const double cost[] = {1, 0, 0, 1, 1, 0}, rhs[] = {2, 2}, vals[] = {1, 1, 1};
  const int beg[] = {0, 0, 1, 2, 2, 2, 3}, rows[] = {0, 0, 1};
  const double lb[] = {0, -ZQ_INFINITY, -ZQ_INFINITY, 0, 0, -ZQ_INFINITY};
  const double ub[] = {ZQ_INFINITY, ZQ_INFINITY, ZQ_INFINITY, ZQ_INFINITY, ZQ_INFINITY, ZQ_INFINITY};
  const char types[] = {'Q', 'R'};
  const int cone_beg[] = {0, 3, 6}, cone_cols[] = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(ZQloadLPData(model_, 2, 6, ZQ_MIN, 0, cost, rhs, "EE", 3, beg, nullptr, vals, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadConeData(model_, 2, types, nullptr, cone_beg, cone_cols), 0);
  const std::string prog = path("cone.c");
  ASSERT_EQ(ZQwriteSrcFile(model_, prog.c_str(), -1, 0), 0);
  EXPECT_NE(slurp(prog).find("ZQloadConeData(pModel,nCone,pszConeTypes,"), std::string::npos);
  expect_rebuilt(prog);
}

TEST_F(SrcWriter, CInstructionProgramRebuildsTheModel) {
  load_instruction_model();
  const std::string prog = path("instr.c");
  ASSERT_EQ(ZQwriteSrcFile(model_, prog.c_str(), 0x2, 0), 0);
  const std::string text = slurp(prog);
  // One code array, objective first: the constraint begins follow it.
  EXPECT_NE(text.find("  int      paiObjBeg[]    = \n  {\n    0,  13,   -1\n  };\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  int      paiConBeg[]    = \n  {\n    13,  21,  29,   -1\n  };\n"), std::string::npos);
  EXPECT_NE(text.find("{ fprintf(stdout,\"\\nError=%d\\n\",errorcode); exit(1);}"), std::string::npos);
  expect_rebuilt(prog);
}

TEST_F(SrcWriter, RefusalsAndEmptyMasks) {
  load_instruction_model();
  const std::string p = path("out.txt");
  struct Case {
    ZQmodel *model;
    const char *name;
    int mask, lang, rc;
    bool written;
  } cases[] = {
      {nullptr, p.c_str(), 0x1, 0, ZQERR_ILLEGAL_NULL_POINTER, false},
      {model_, nullptr, 0x1, 0, ZQERR_ILLEGAL_NULL_POINTER, false},
      {model_, p.c_str(), 0, 1, 0, false},                         // nothing asked
      {model_, p.c_str(), 0x1 | 0x4, 1, ZQERR_NOT_SUPPORTED, false},
      {model_, p.c_str(), 0x2, 1, ZQERR_NOT_SUPPORTED, false},
      {model_, p.c_str(), 0x2, 3, ZQERR_NOT_SUPPORTED, false},     // no Lua instruction program
      {model_, p.c_str(), 0x2, 4, ZQERR_NOT_SUPPORTED, false},
      {model_, p.c_str(), 0x2, 2, 0, true},
      {model_, p.c_str(), 0x3, 3, 0, true},                        // model data wins
  };
  for (const Case &c : cases) {
    std::remove(p.c_str());
    EXPECT_EQ(ZQwriteSrcFile(c.model, c.name, c.mask, c.lang), c.rc) << c.mask << " " << c.lang;
    EXPECT_EQ(exists(p), c.written) << c.mask << " " << c.lang;
  }
  int rc = 0;
  ZQmodel *plain = ZQcreateModel(env_, &rc);
  EXPECT_EQ(ZQwriteSrcFile(plain, p.c_str(), 0x2, 0), ZQERR_INFO_NOT_AVAILABLE);
  ZQdeleteModel(&plain);
}

// A file that cannot be created answers 2002: the program goes nowhere else.
TEST_F(SrcWriter, UnopenableFileAnswers2002) {
  load_instruction_model();
  const std::string p = path("no/such/dir/out.c");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQwriteSrcFile(model_, p.c_str(), 0x2, 0), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQwriteSrcFile(model_, p.c_str(), 0x2, 2), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQwriteSrcFile(model_, p.c_str(), -1, 3), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// VB and Lua forms of the data that shape the text: sets without
// cardinalities, semicontinuous bounds, an absent variable-type array.
TEST_F(SrcWriter, VbAndLuaFormsFollowTheData) {
  stoch_test::DenseLp lp = stoch_test::two_stage_lp();
  ASSERT_EQ(load(lp), 0);
  const int sc[] = {3, 1};
  const double sclb[] = {1, 2}, scub[] = {8, 6};
  ASSERT_EQ(ZQloadSemiContData(model_, 2, sc, sclb, scub), 0);
  const int beg[] = {0, 2}, cols[] = {0, 2};
  ASSERT_EQ(ZQloadSETSData(model_, 1, "\1", nullptr, beg, cols), 0);
  const std::string vb = path("m.vb"), lua = path("m.lua"), c = path("m.c");
  ASSERT_EQ(ZQwriteSrcFile(model_, vb.c_str(), -1, 2), 0);
  ASSERT_EQ(ZQwriteSrcFile(model_, lua.c_str(), -1, 3), 0);
  ASSERT_EQ(ZQwriteSrcFile(model_, c.c_str(), -1, 0), 0);
  const std::string v = slurp(vb), l = slurp(lua), t = slurp(c);
  ASSERT_EQ(model_->set_card, nullptr);
  EXPECT_NE(t.find("\n///////// SETS CARDNUM \n  int  *paiCARDnum= NULL;\n"), std::string::npos) << t;
  EXPECT_NE(l.find("\n--------- SETS CARDNUM \n  local  paiCARDnum= nil;\n"), std::string::npos) << l;
  EXPECT_NE(v.find("\n''''''''' SETS CARDNUM \n''''''''' SETS column indices"), std::string::npos) << v;
  // The semicontinuous upper bounds are the listed columns' own.
  EXPECT_NE(v.find("\n  Dim     padU as Double() = new Double() _\n  { _\n 8,  6,   -1 _\n  } _\n"), std::string::npos)
      << v;
  EXPECT_NE(l.find("\n  local  padU= \n  {\n    8,  6,   \n  };\n"), std::string::npos) << l;
  EXPECT_NE(v.find("\n  dObjSense = tarvo.ZQ_MIN"), std::string::npos);
  EXPECT_NE(l.find("\n  local  pszConTypes= \n   \"LGE\"\n\n"), std::string::npos) << l;
  EXPECT_NE(v.find("\n  Dim  pszConTypes as String\n  pszConTypes = _\n      \"LGE\" \n"), std::string::npos) << v;
  // No variable types: the integer section is its begin and end lines.
  EXPECT_NE(l.find("\n\n -- begin INTEGER data\n\n -- end INTEGER data\n\n\n"), std::string::npos);
  EXPECT_NE(v.find("\n\n'' begin INTEGER data\n\n'' end INTEGER data\n\n"), std::string::npos);
}

}  // namespace

namespace {

// An instruction core with one stochastic parameter in a coefficient:
// min x + y, x - 1 >= 0, (2 s + 1) y + x - 4 >= 0.
const char kCore[] =
    "BEGINMODEL sp\nVARIABLES\n x 0 0 10 C\n y 0 0 10 C\nOBJECTIVES\n cost MINIMIZE\n  EP_PUSH_VAR x\n"
    "  EP_PUSH_VAR y\n  EP_PLUS\nCONSTRAINTS\n r1 G\n  EP_PUSH_VAR x\n  EP_PUSH_NUM 1\n  EP_MINUS\n r2 G\n"
    "  EP_PUSH_NUM 2\n  EP_PUSH_SPAR s\n  EP_MULTIPLY\n  EP_PUSH_NUM 1\n  EP_PLUS\n  EP_PUSH_VAR y\n  EP_MULTIPLY\n"
    "  EP_PUSH_VAR x\n  EP_PLUS\n  EP_PUSH_NUM 4\n  EP_MINUS\nENDMODEL\n";
const char kTime[] = "TIME sp\nPERIODS IMPLICIT\n x r1 T1\n y r2 T2\nSPARS\n s T2 3.0\nENDATA\n";
const char kStoc[] = "NAME sp\nINDEP DISCRETE\n INST s 1.0 T2 0.4\n INST s 3.0 T2 0.6\nENDATA\n";

// Compiles `body` inside a load function against the public header.
int compiles(const std::string &dir, const std::string &body_file) {
  const std::string host = dir + "/syntax.c";
  std::ofstream(host) << "#include <stdio.h>\n#include <stdlib.h>\n#include \"tarvo.h\"\n"
                         "int load(ZQmodel *pModel) {\n  int errorcode = 0;\n#include \""
                      << body_file << "\"\n  return errorcode;\n}\n";
  return std::system(("cc -std=c99 -fsyntax-only -I'" + kInclude + "' '" + host + "' 2>&1").c_str());
}

// Under bit 0x1 of the stochastic debug mask, reading an instruction core
// leaves its C instruction-list program in "addcore.c"; a matrix core
// leaves none. The stochastic core's own block appends with ZQaddInstruct.
TEST_F(SrcWriter, CoreDumpOfAnInstructionCore) {
  for (auto [name, text] : {std::pair{"sp.mpi", kCore}, {"sp.tim", kTime}, {"sp.sto", kStoc}})
    std::ofstream(path(name)) << text;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEBUG_MASK, 0x1), 0);
  const int rc = ZQreadSMPIFile(model_, "sp.mpi", "sp.tim", "sp.sto");
  const std::string core = slurp("addcore.c");
  const int core_compiles = compiles(dir_, "addcore.c");
  const int block = ZOV_srcDumpCoreInstr(model_, "block.c");
  const std::string text = slurp("block.c");
  const int block_compiles = compiles(dir_, "block.c");
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(rc, 0) << log_;
  EXPECT_NE(core.find("errorcode = ZQloadInstruct(pModel,nCons,nObjs,nVars,nNumbers,"), std::string::npos) << core;
  EXPECT_EQ(core_compiles, 0) << core;
  ASSERT_EQ(block, 0);
  EXPECT_EQ(text.rfind("\n\n{ // begin instruction block\n", 0), 0u) << text;
  EXPECT_NE(text.find("  errorcode = ZQaddInstruct(pModel,"), std::string::npos);
  EXPECT_EQ(block_compiles, 0) << text;

  int err = 0;
  ZQmodel *plain = ZQcreateModel(env_, &err);
  stoch_test::DenseLp lp = stoch_test::two_stage_lp();
  std::swap(plain, model_);
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEBUG_MASK, 0x3), 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  std::remove("addcore.c");
  std::remove("addtime.c");
  const int staged_rc = staged(2, {0, 1, 1}, {0, 0, 1, 1});
  const bool written = exists("addcore.c"), dumped = exists("addtime.c");
  ASSERT_EQ(chdir(here), 0);
  std::swap(plain, model_);
  ZQdeleteModel(&plain);
  EXPECT_EQ(staged_rc, 0);
  EXPECT_TRUE(dumped);
  EXPECT_FALSE(written);
}

}  // namespace
