// Root files of LP_XMODE: written next to the model's file (never into the
// working directory) under names that keep the report apart from the start
// point file, and a missing start point file logged and passed over.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

bool exists(const std::string &p) { return std::ifstream(p).good(); }

class BnbRootFilesTest : public BnbTest {
 protected:
  void SetUp() override {
    BnbTest::SetUp();
    char tmpl[] = "/tmp/bnb_root_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The model is read from a file in the folder, which names the folder.
    load(make_dense_mip(2, 0, 10, {{{2, 2}, 'L', 3}}, {1, 1}, -1));
    ASSERT_EQ(ZQwriteMPSFile(model_, (dir_ + "/m.mps").c_str(), 0), 0);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    ASSERT_EQ(ZQreadMPSFile(model_, (dir_ + "/m.mps").c_str(), 0), 0);
  }
  void TearDown() override {
    for (const char *f : {"m.mps", "root.mps", "root_report.sol", "root.sol"})
      std::remove((dir_ + "/" + f).c_str());
    rmdir(dir_.c_str());
    BnbTest::TearDown();
  }
  std::string dir_;
};

TEST_F(BnbRootFilesTest, WrittenNextToTheModelFile) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 0x100);
  bnb_run r = run(4, true);
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(exists(dir_ + "/root.mps"));
  EXPECT_TRUE(exists(dir_ + "/root_report.sol"));
  EXPECT_FALSE(exists(dir_ + "/root.sol"));  // the report is not the start point file
  EXPECT_FALSE(exists("root.mps"));
}

TEST_F(BnbRootFilesTest, MissingStartPointIsLoggedAndPassedOver) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 0x200);
  bnb_run r = run(4, true);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NE(r.log.find("failed (error="), std::string::npos) << r.log;
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(BnbRootFilesTest, IncumbentsGoToTheNamedSolutionFile) {
  std::string path = dir_ + "/root.sol";  // removed by the fixture
  plain();  // the incumbent comes from a node, which writes the file
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);  // not from a rounding before the root
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);  // not from the node enumeration
  bnbdata b{};
  char msg[256];
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg),
            0);
  b.sol_file_path = path.data();
  EXPECT_EQ(bnb_solve(&b, 1), 0);
  bnb_unload(&b);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty());
}

}  // namespace
}  // namespace tarvo_test
