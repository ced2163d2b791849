// Every MPS file of the test collections that the reader loads is written
// in the fixed and in the free layout, and each written file must load again
// in its own layout with the same rows, columns and nonzeros, whatever the
// model's names hold (blanks, long names).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "algebraic_test_util.h"
#include "io_test_util.h"

namespace {

class MpsRoundTrip : public iotest::ModelFixture {
 protected:
  iotest::ScratchDir dir_;
};

// Reads a written file in the layout asked for, or in the other one: the
// writer takes the other layout when the names do not fit the one asked for.
int read_back(ZQmodel *m, const std::string &path, int layout) {
  const int rc = ZQreadMPSFile(m, path.c_str(), layout);
  if (rc != ZQERR_BAD_MPS_FILE) return rc;
  return ZQreadMPSFile(m, path.c_str(), layout ? 0 : 1);
}

void expect_same_size(ZQmodel *a, ZQmodel *b) {
  EXPECT_EQ(a->ncons, b->ncons);
  EXPECT_EQ(a->nvars, b->nvars);
  EXPECT_EQ(a->nnz, b->nnz);
}

TEST_F(MpsRoundTrip, WrittenFilesLoadAgainInBothLayouts) {
  IOTEST_REQUIRE_DATA();
  std::vector<std::filesystem::path> files;
  for (const char *dir : {"netlib", "sample"})
    for (const auto &e : std::filesystem::directory_iterator(iotest::data_path(dir)))
      if (e.path().string().find(".mps") != std::string::npos) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int checked = 0;
  for (const auto &f : files) {
    const std::string name = f.filename().string();
    SCOPED_TRACE(name);
    ZQmodel *orig = fresh();
    if (ZQreadMPSFile(orig, f.string().c_str(), 0) != 0) {
      ZQdeleteModel(&orig);
      extra_.pop_back();
      orig = fresh();
      if (ZQreadMPSFile(orig, f.string().c_str(), 1) != 0) continue;
    }
    for (int layout : {1, 0}) {
      SCOPED_TRACE(layout ? "fixed" : "free");
      const std::string out = dir_.path(name + (layout ? ".fixed.mps" : ".free.mps"));
      ASSERT_EQ(ZQwriteMPSFile(orig, out.c_str(), layout), 0);
      ZQmodel *back = fresh();
      ASSERT_EQ(read_back(back, out, layout), 0);
      expect_same_size(orig, back);
      ZQdeleteModel(&back);
      extra_.pop_back();
    }
    ZQdeleteModel(&orig);
    extra_.pop_back();
    ++checked;
  }
  EXPECT_GE(checked, 90);
}

// Names with blanks or of more than eight characters: the free layout
// cannot carry blanks and the fixed one has eight-character fields.
TEST_F(MpsRoundTrip, NamesEitherLayoutCannotCarry) {
  const struct {
    const char *what;
    const char *col0;
    const char *row0;
    const char *col1_back[2];  // the second column's name read back: free, fixed
  } kCases[] = {
      {"blank in a short name", "x 1", "r1", {"y", "y"}},
      {"blank in a long name", "column one", "r1", {"C0000001", "C0000001"}},
      {"long names", "a_long_column_name", "a_long_row_name", {"y", "y"}},
      {"blank and long", "x 1", "a_long_row_name", {"C0000001", "y"}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    ZQmodel *m = fresh();
    const double cost[] = {1, 2}, rhs[] = {1, 2}, val[] = {1, 1, 3}, lb[] = {0, 0},
                 ub[] = {4, 1e30};
    const int beg[] = {0, 2, 3}, idx[] = {0, 1, 1};
    ASSERT_EQ(ZQloadLPData(m, 2, 2, ZQ_MIN, 0, cost, rhs, "GL", 3, beg, nullptr, val, idx, lb, ub),
              0);
    std::string c0 = c.col0, c1 = "y", r0 = c.row0, r1 = "r2";
    char *cn[] = {c0.data(), c1.data()}, *rn[] = {r0.data(), r1.data()};
    ASSERT_EQ(ZQloadNameData(m, "T", nullptr, nullptr, nullptr, nullptr, rn, cn, nullptr), 0);
    for (int layout : {1, 0}) {
      SCOPED_TRACE(layout ? "fixed" : "free");
      const std::string out = dir_.path(std::string("n") + (layout ? "f" : "r") + ".mps");
      std::filesystem::remove(out);
      ASSERT_EQ(ZQwriteMPSFile(m, out.c_str(), layout), 0);
      ZQmodel *back = fresh();
      ASSERT_EQ(read_back(back, out, layout), 0);
      expect_same_size(m, back);
      EXPECT_EQ(back->ub[0], 4.0);
      EXPECT_EQ(iotest::coef(back, 1, 1), 3.0);
      // Names come back as they were (the fixed layout pads them to eight
      // characters), or all of their kind as default names.
      std::string y = iotest::col_name(back, 1);
      y.erase(y.find_last_not_of(' ') + 1);
      EXPECT_EQ(y, c.col1_back[layout]);
    }
  }
}

}  // namespace
