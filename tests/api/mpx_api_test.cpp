// A host reading an MPX text through the public header: the expression
// library is found by its default name beside the shared library.
#include <gtest/gtest.h>

#include <string>

#include "common/env_model_fixture.h"
#include "tarvo.h"

namespace {

using MpxApi = tarvo_test::EnvModelTest;

TEST_F(MpxApi, TextFromMemorySolvesWithItsNames) {
  const std::string text =
      "max\nprofit: 3 x + 2 y;\ns.t.\ncap: x + y <= 4;\nmix: x + 3 y <= 6;\n"
      "bounds\nx <= 3;\nend\n";
  ASSERT_EQ(ZQreadMPXStream(model_, text.c_str(), static_cast<int>(text.size())), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, 11, 1e-9);  // x = 3, y = 1
  char name[256];
  ASSERT_EQ(ZQgetConstraintNamei(model_, 1, name), 0);
  EXPECT_STREQ(name, "mix");
  ASSERT_EQ(ZQgetVariableNamej(model_, 1, name), 0);
  EXPECT_STREQ(name, "y");
  EXPECT_EQ(ZQreadMPXStream(model_, text.c_str(), static_cast<int>(text.size())),
            ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_EQ(ZQreadMPXStream(nullptr, text.c_str(), 1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteMPXFile(model_, nullptr, 0), ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace
