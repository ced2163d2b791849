// The exported MPS entry points on real models: read, write, read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/file_error.h"
#include "io_test_util.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

using iotest::ScratchDir;

// Owns the environment and the models of the tests: the first in model_, later ones through
// extra_, so a test may leave at any point without deleting anything.
class MpsApi : public testing::Test {
 protected:
  void SetUp() override {
    int err = 0;
    env_ = ZQcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr) << err;
    model_ = fresh();
  }
  void TearDown() override {
    // Models go before the environment they were created in.
    for (ZQmodel *m : extra_) ZQdeleteModel(&m);
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  ZQmodel *fresh() {
    int err = 0;
    ZQmodel *m = ZQcreateModel(env_, &err);
    EXPECT_NE(m, nullptr) << err;
    // During SetUp model_ is still null, so the first model is not listed here; TearDown would
    // otherwise delete it twice.
    if (m != model_ && model_) extra_.push_back(m);
    return m;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  std::vector<ZQmodel *> extra_;
};

TEST_F(MpsApi, ReadsNetlibAndSampleModels) {
  IOTEST_REQUIRE_DATA();
  ASSERT_EQ(ZQreadMPSFile(model_, iotest::data_path("netlib/afiro.mps.gz").c_str(), 0), 0);
  EXPECT_EQ(model_->ncons, 27);
  EXPECT_EQ(model_->nvars, 32);
  EXPECT_EQ(model_->nnz, 83);
  EXPECT_EQ(model_->status, ZQ_STATUS_LOADED);
  // The path is split: the last component is the file name, with its extensions, and the directory
  // above is kept by its own name alone.
  EXPECT_STREQ(model_->file_name, "afiro.mps.gz");
  EXPECT_STREQ(model_->file_lastdir, "netlib");
  char name[256];
  ASSERT_EQ(ZQgetConstraintNamei(model_, 0, name), 0);
  EXPECT_STREQ(name, "R09");

  // A second read into the loaded model is refused and changes nothing.
  EXPECT_EQ(ZQreadMPSFile(model_, iotest::data_path("sample/exmip1.mps").c_str(), 0),
            ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_EQ(model_->ncons, 27);

  ZQmodel *mip = fresh();
  ASSERT_EQ(ZQreadMPSFile(mip, iotest::data_path("sample/p0033.mps").c_str(), 1), 0);
  int ncont = -1, nbin = -1, nint = -1;
  ASSERT_EQ(ZQgetVarTypeCount(mip, &ncont, &nbin, &nint), 0);
  EXPECT_EQ(ncont + nbin + nint, 33);
  EXPECT_EQ(ncont, 0);
}

TEST_F(MpsApi, RangesBecomeSlackColumnsInTheModel) {
  IOTEST_REQUIRE_DATA();
  // boeing1 has RANGES entries.
  ASSERT_EQ(ZQreadMPSFile(model_, iotest::data_path("netlib/boeing1.mps.gz").c_str(), 1), 0);
  // The file has 384 columns of its own. Slack columns for the ranges come behind them, so index
  // 384 is the first slack.
  EXPECT_GT(model_->nvars, 384);
  char name[256];
  ASSERT_EQ(ZQgetVariableNamej(model_, 384, name), 0);
  EXPECT_STREQ(name, "slk00000");
}

TEST_F(MpsApi, WriteAndReadBackGiveTheSameModel) {
  IOTEST_REQUIRE_DATA();
  ScratchDir dir;
  ASSERT_EQ(ZQreadMPSFile(model_, iotest::data_path("sample/exmip1.mps").c_str(), 0), 0);
  // Both layouts go through the same comparison, and a file is read with the flag it was written
  // with. Values are compared exactly, so the writer must print enough digits to restore each
  // double.
  for (int layout : {1, 0}) {
    SCOPED_TRACE(layout);
    const std::string out = dir.path("exmip1_" + std::to_string(layout) + ".mps");
    ASSERT_EQ(ZQwriteMPSFile(model_, out.c_str(), layout), 0);
    ZQmodel *back = fresh();
    ASSERT_EQ(ZQreadMPSFile(back, out.c_str(), layout), 0) << iotest::read_file(out);
    ASSERT_EQ(back->ncons, model_->ncons);
    ASSERT_EQ(back->nvars, model_->nvars);
    ASSERT_EQ(back->nnz, model_->nnz);
    const int n = model_->nvars, m = model_->ncons;
    EXPECT_EQ(std::vector<double>(back->cost, back->cost + n),
              std::vector<double>(model_->cost, model_->cost + n));
    EXPECT_EQ(std::vector<double>(back->lb, back->lb + n),
              std::vector<double>(model_->lb, model_->lb + n));
    EXPECT_EQ(std::vector<double>(back->ub, back->ub + n),
              std::vector<double>(model_->ub, model_->ub + n));
    EXPECT_EQ(std::vector<double>(back->rhs, back->rhs + m),
              std::vector<double>(model_->rhs, model_->rhs + m));
    EXPECT_EQ(std::string(back->contype, back->contype + m),
              std::string(model_->contype, model_->contype + m));
    EXPECT_EQ(std::string(back->vartype, back->vartype + n),
              std::string(model_->vartype, model_->vartype + n));
    // Columns are compared through their start and length, because the two models may place a
    // column at different offsets. The order of the entries inside a column must match.
    for (int j = 0; j < n; ++j) {
      ASSERT_EQ(back->acol_len[j], model_->acol_len[j]);
      for (int k = 0; k < model_->acol_len[j]; ++k) {
        EXPECT_EQ(back->arow[back->acol_beg[j] + k], model_->arow[model_->acol_beg[j] + k]);
        EXPECT_EQ(back->acoef[back->acol_beg[j] + k], model_->acoef[model_->acol_beg[j] + k]);
      }
    }
  }
}

TEST_F(MpsApi, NamesCanBeSwitchedOffForWriting) {
  ScratchDir dir;
  const std::string in = dir.write(
      "in.mps", "NAME t\nROWS\n N obj\n L lim\nCOLUMNS\n x obj 1 lim 2\nRHS\n rhs lim 4\nENDATA\n");
  ASSERT_EQ(ZQreadMPSFile(model_, in.c_str(), 0), 0);
  // The file was read with names; with the parameter at 0 the writer ignores them and numbers rows
  // and columns from zero.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_USE_NAMEDATA, 0), 0);
  const std::string out = dir.path("out.mps");
  ASSERT_EQ(ZQwriteMPSFile(model_, out.c_str(), 0), 0);
  const std::string text = iotest::read_file(out);
  EXPECT_NE(text.find(" L  R0000000"), std::string::npos) << text;
  EXPECT_NE(text.find("    C0000000  R0000000  2"), std::string::npos) << text;
}

TEST_F(MpsApi, FailedReadsKeepTheModelEmptyAndRecordTheLine) {
  ScratchDir dir;
  const std::string bad =
      dir.write("bad.mps", "NAME\nROWS\n N obj\n* comment\n L c1\nCOLUMNS\n x c9 1\nRHS\nENDATA\n");
  std::vector<std::string> log;
  // The lambda captures nothing, so that it can serve as a plain function pointer; the vector
  // reaches it through the data argument.
  ZQsetModelLogfunc(
      model_,
      [](ZQmodel *, const char *text, void *data) {
        static_cast<std::vector<std::string> *>(data)->emplace_back(text);
        return 0;
      },
      &log);
  EXPECT_EQ(ZQreadMPSFile(model_, bad.c_str(), 0), ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(model_->ncons, 0);
  EXPECT_EQ(model_->nvars, 0);
  int line = -1;
  char text[1024];
  io_get_file_error(model_, &line, text);
  EXPECT_EQ(line, 7);
  // The reason follows the line's text, and the log names it too.
  EXPECT_STREQ(text, " x c9 1  (unknown row 'c9')");
  bool logged = false, reason = false;
  for (const auto &l : log) {
    logged |= l.find("MPS Reader: There is an error in the input model file.") != std::string::npos;
    reason |= l.find("MPS Reader: line 7: unknown row 'c9'") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(reason);

  // A good read afterwards clears the recorded line.
  const std::string good =
      dir.write("g.mps", "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\nRHS\nENDATA\n");
  // The refused read left the model empty, so this one is not turned away as already loaded.
  ASSERT_EQ(ZQreadMPSFile(model_, good.c_str(), 0), 0);
  io_get_file_error(model_, &line, text);
  EXPECT_EQ(line, 0);
  EXPECT_STREQ(text, "");

  EXPECT_EQ(ZQreadMPSFile(nullptr, good.c_str(), 0), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQreadMPSFile(fresh(), dir.path("missing.mps").c_str(), 0), ZQERR_CANNOT_OPEN_FILE);
}

// Damaged and hostile files: the documented code, and the model stays empty
// and takes a good read afterwards, also when the failure comes after the
// linear data were loaded (a pool setting the model refuses).
// min 10 s with s >= 1 and s semicontinuous in {0} u [2, 5]: the optimum
// is 20 at s = 2 whether the file's LO line comes before SC or after it.
TEST_F(MpsApi, SemicontinuousLowerBoundHoldsInEitherOrder) {
  ScratchDir dir;
  const std::string head =
      "NAME sc\nROWS\n N obj\n G c1\nCOLUMNS\n s obj 10 c1 1\nRHS\n rhs c1 1\nBOUNDS\n";
  // If SC reset the lower bound or LO were dropped, s = 1 would satisfy c1 and the optimum would
  // be 10. With the 2 kept, s = 0 violates c1 and the cheapest choice is s = 2 at cost 20.
  for (const char *bounds : {" LO BND s 2\n SC BND s 5\n", " SC BND s 5\n LO BND s 2\n"}) {
    SCOPED_TRACE(bounds);
    ZQmodel *m = fresh();
    ASSERT_EQ(ZQreadMPSFile(m, dir.write("sc.mps", head + bounds + "ENDATA\n").c_str(), 0), 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(m, &status), 0);
    double obj = 0, s = 0;
    ASSERT_EQ(ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj), 0);
    ASSERT_EQ(ZQgetMIPPrimalSolution(m, &s), 0);
    EXPECT_NEAR(obj, 20, 1e-9);
    EXPECT_NEAR(s, 2, 1e-9);
  }
}

TEST_F(MpsApi, HostileFilesLeaveTheModelEmpty) {
  ScratchDir dir;
  const std::string good = "NAME\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\nRHS\nENDATA\n";
  std::string garbage;
  // 131 is odd, so the bytes run through all 256 values, zero included, before they repeat: 7,
  // 138, 13 and so on. The content is the same on each run.
  for (int k = 0; k < 4096; ++k) garbage.push_back(static_cast<char>((k * 131 + 7) % 256));
  // The truncated text loses its last eight characters, which are ENDATA and the line feeds around
  // it. In the duplicate case x comes back after y has begun. In the last case the objective pool
  // refuses a setting, so data already loaded must be taken out again.
  const struct {
    const char *what;
    std::string text;
    int rc;
  } cases[] = {
      {"binary garbage", garbage, ZQERR_BAD_MPS_FILE},
      {"line longer than a block", "NAME\nROWS\n N obj\n" + std::string(3 << 20, 'x'),
       ZQERR_BAD_MPS_FILE},
      {"truncated", good.substr(0, good.size() - 8), ZQERR_BAD_MPS_FILE},
      {"duplicate column",
       "NAME\nROWS\n N obj\n L c\nCOLUMNS\n x c 1\n y c 1\n x obj 1\nRHS\nENDATA\n",
       ZQERR_BAD_MPS_FILE},
      {"refused pool tolerance",
       "NAME\nROWS\n N obj 1 1 -1 0.5\n L c\n N o2 2 1 0 0.5\nCOLUMNS\n x obj 1 c 1\n x o2 2\n"
       "RHS\nENDATA\n",
       ZQERR_PARAMETER_OUT_OF_RANGE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ZQmodel *m = fresh();
    const std::string path = dir.write("h.mps", c.text);
    EXPECT_EQ(ZQreadMPSFile(m, path.c_str(), 0), c.rc);
    EXPECT_EQ(m->ncons, 0);
    EXPECT_EQ(m->nvars, 0);
    // The same model then takes a good file, so no part of the failed read may remain, not even a
    // loaded status.
    EXPECT_EQ(ZQreadMPSFile(m, dir.write("g.mps", good).c_str(), 0), 0);
    EXPECT_EQ(m->nvars, 1);
  }
}

// A directory cannot be opened as a model file; a compressed file cut short
// is a damaged file, and the log says so in zlib's words.
TEST_F(MpsApi, DirectoriesAndDamagedCompressedFiles) {
  ScratchDir dir;
  std::vector<std::string> log;
  ZQsetModelLogfunc(
      model_,
      [](ZQmodel *, const char *text, void *data) {
        static_cast<std::vector<std::string> *>(data)->emplace_back(text);
        return 0;
      },
      &log);
  // On Linux a directory can be opened for reading and fails at the first read, so the reader has
  // to find this out itself to report that it cannot open the file.
  std::filesystem::create_directory(dir.path("sub.mps"));
  std::filesystem::create_directory(dir.path("sub.mps.gz"));
  EXPECT_EQ(ZQreadMPSFile(model_, dir.path("sub.mps").c_str(), 0), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadMPSFile(model_, dir.path("sub.mps.gz").c_str(), 0), ZQERR_CANNOT_OPEN_FILE);

  std::string text = "NAME\nROWS\n N obj\n L c\nCOLUMNS\n";
  for (int j = 0; j < 3000; ++j)
    text += " x" + std::to_string(j) + " c " + std::to_string(j) + "\n";
  text += "RHS\nENDATA\n";
  // The helper compresses by extension, and read_file returns the bytes as they are on disk, so
  // half of them is a stream cut in the middle.
  const std::string whole = iotest::read_file(dir.write("m.mps.gz", text));
  // The unnamed stream closes at the end of the statement, so the bytes are written out before the
  // read below. Binary mode keeps line feed bytes unchanged on every platform.
  std::ofstream(dir.path("cut.mps.gz"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  // Messages about the directories are dropped, so a match below comes from the cut file.
  log.clear();
  EXPECT_EQ(ZQreadMPSFile(model_, dir.path("cut.mps.gz").c_str(), 0), ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(model_->nvars, 0);
  bool damaged = false;
  for (const auto &l : log) damaged |= l.find("compressed input is damaged") != std::string::npos;
  EXPECT_TRUE(damaged);
  ASSERT_EQ(ZQreadMPSFile(model_, dir.path("m.mps.gz").c_str(), 0), 0);
  EXPECT_EQ(model_->nvars, 3000);
}

TEST_F(MpsApi, WriterRefusesMissingArgumentsAndEmptyModels) {
  ScratchDir dir;
  EXPECT_EQ(ZQwriteMPSFile(nullptr, dir.path("x.mps").c_str(), 1), ZQERR_ILLEGAL_NULL_POINTER);
  // model_ is empty here, yet the null path is what gets reported: it is checked before the
  // model's content.
  EXPECT_EQ(ZQwriteMPSFile(model_, nullptr, 1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteMPSFile(model_, dir.path("x.mps").c_str(), 1), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(MpsApi, DualWriterRefusesAndAlwaysDropsItsTemporaryModel) {
  ScratchDir dir;
  const std::string out = dir.path("dual.mps");
  EXPECT_EQ(ZQwriteDualMPSFile(nullptr, out.c_str(), 0, 1), ZQERR_ILLEGAL_NULL_POINTER);
  // The environment counts its models, so a temporary dual model that a refused call left behind
  // would raise the number read at the end.
  int before = -1;
  ASSERT_EQ(ZQgetEnvModelCount(env_, &before), 0);
  EXPECT_EQ(ZQwriteDualMPSFile(model_, out.c_str(), 0, 1), ZQERR_INFO_NOT_AVAILABLE);
  const std::string in = dir.write(
      "in.mps", "NAME\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\nRHS\n rhs c 2\nENDATA\n");
  ASSERT_EQ(ZQreadMPSFile(model_, in.c_str(), 0), 0);
  // Sense 0 is neither ZQ_MIN nor ZQ_MAX. The model is loaded by now, so the sense is what is
  // refused, and no file may be left.
  EXPECT_EQ(ZQwriteDualMPSFile(model_, out.c_str(), 0, 0), ZQERR_BAD_OBJECTIVE_SENSE);
  EXPECT_FALSE(std::filesystem::exists(out));
  int after = -1;
  ASSERT_EQ(ZQgetEnvModelCount(env_, &after), 0);
  EXPECT_EQ(after, before);
}

// The dual written to a file solves to the primal optimum (with the sign of
// the minimisation form), in either sense and layout.
TEST_F(MpsApi, DualFileHasThePrimalOptimum) {
  ScratchDir dir;
  struct Case {
    const char *name;
    std::string text;  // empty: a netlib model of the test data
    // In the small model c1 and c2 both bind at the optimum: x + y = 2 and x - y = 1 give x = 1.5,
    // y = 0.5 and 1.5 + 2 * 0.5 = 2.5.
    double optimum;
  };
  // min x + 2y  s.t.  x + y >= 2,  x - y <= 1,  y <= 3,  x free.
  const Case cases[] = {
      {"small",
       "NAME small\nROWS\n N obj\n G c1\n L c2\nCOLUMNS\n x obj 1 c1 1\n x c2 1\n"
       " y obj 2 c1 1\n y c2 -1\nRHS\n rhs c1 2 c2 1\nBOUNDS\n FR bnd x\n UP bnd y 3\nENDATA\n",
       2.5},
      {"netlib/afiro.mps.gz", "", -464.75314286},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Without the test data the small model is still checked, so this skips one case and not the
    // test.
    if (c.text.empty() && !iotest::data_present()) continue;
    ZQmodel *primal = fresh();
    const std::string in =
        c.text.empty() ? iotest::data_path(c.name) : dir.write("primal.mps", c.text);
    ASSERT_EQ(ZQreadMPSFile(primal, in.c_str(), 0), 0);
    for (int layout : {1, 0})
      for (int sense : {ZQ_MAX, ZQ_MIN}) {
        SCOPED_TRACE(layout * 10 + sense);
        // The netlib case name holds a slash, so a short name is used for the file, and sense + 1
        // keeps a minus sign out of it.
        const std::string out =
            dir.path(std::string(c.text.empty() ? "afiro" : "small") + std::to_string(layout) +
                     std::to_string(sense + 1) + ".mps");
        ASSERT_EQ(ZQwriteDualMPSFile(primal, out.c_str(), layout, sense), 0);
        ZQmodel *dual = fresh();
        // The written file carries the sense on an OBJSENSE card or as
        // flipped signs; either way the read model minimises or maximises.
        ASSERT_EQ(ZQreadMPSFile(dual, out.c_str(), layout), 0) << iotest::read_file(out);
        int status = 0;
        ASSERT_EQ(ZQoptimize(dual, ZQ_METHOD_FREE, &status), 0);
        ASSERT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) << status;
        double obj = 0;
        ASSERT_EQ(ZQgetInfo(dual, ZQ_DINFO_POBJ, &obj), 0);
        // The dual maximises b'y; asked for as a minimisation it is written
        // as min -b'y, and a maximisation is written with flipped signs by
        // default, so both files minimise -b'y.
        EXPECT_EQ(dual->objsense, ZQ_MIN);
        // By strong duality the dual maximum equals the primal minimum. The file minimises its
        // negative, so the small model must give -2.5.
        EXPECT_NEAR(obj, -c.optimum, 1e-6 * (1 + std::fabs(c.optimum)));
        // The text tells which sense was asked for, although both files minimise: the word appears
        // for ZQ_MAX and not for ZQ_MIN.
        EXPECT_EQ(iotest::read_file(out).find("maximization") != std::string::npos,
                  sense == ZQ_MAX);
      }
  }
}

TEST_F(MpsApi, FreeRowsObjectiveChoiceSenseAndCompressedFiles) {
  ScratchDir dir;
  const std::string text =
      "NAME\nOBJSENSE\n    MAX\nROWS\n N first\n N second\n L c\nCOLUMNS\n x first 1 second 2\n x "
      "c 1\n"
      "RHS\n rhs first 5 second 7\n rhs c 3\nENDATA";  // no newline after ENDATA
  const std::string gz = dir.write("m.mps.GZ", text);
  // objrow counts the N rows from zero, so 1 makes second the objective, and keepfree holds first
  // in the model as a row of type N ahead of c.
  ASSERT_EQ(ZQreadMPSFileFR(model_, gz.c_str(), 0, /*objrow=*/1, /*keepfree=*/1), 0);
  EXPECT_EQ(model_->objsense, ZQ_MAX);
  EXPECT_EQ(model_->ncons, 2);  // the first N row is kept as a free row
  EXPECT_EQ(model_->contype[0], 'N');
  EXPECT_EQ(model_->cost[0], 2.0);
  // A right-hand side on the objective row is subtracted, so its 7 becomes a constant of -7.
  EXPECT_EQ(model_->objconst, -7.0);
  EXPECT_STREQ(model_->objname, "second");
  EXPECT_STREQ(model_->file_name, "m.mps.GZ");
}

}  // namespace
