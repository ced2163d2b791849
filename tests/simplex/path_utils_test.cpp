// Path splitting, macro expansion and the empty-column counts.
#include <cstdlib>

#include "simplex_fixture.h"
#include "tarvo/simplex.h"

namespace spx_test {
namespace {

// The last directory name comes back in lower case, while file and dir keep theirs. It is filled
// only when the directory part itself holds a separator: "dir/sub" gives "sub", but "Top" gives
// ".". Both slash kinds separate, even mixed in one path.
TEST(PathUtils, BreakPathName) {
  struct Case {
    const char *path, *file, *dir, *last;
  } cases[] = {
      {"dir/sub/Model.MPS", "Model.MPS", "dir/sub", "sub"},
      {"C:\\DATA\\X.mps", "X.mps", "C:\\DATA", "data"},
      {"model.mps", "model.mps", ".", "."},
      {"a\\b/c.mps", "c.mps", "a\\b", "b"},
      {"Top/f", "f", "Top", "."},
  };
  for (const auto &c : cases) {
    char last[264], file[264], dir[264];
    ASSERT_EQ(ZQbreakPathName(c.path, last, file, dir), 0) << c.path;
    EXPECT_STREQ(file, c.file) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(last, c.last) << c.path;
  }
  char file[264];
  // Outputs the caller does not want may be null; the path may not.
  EXPECT_EQ(ZQbreakPathName("x/y.lp", nullptr, file, nullptr), 0);
  EXPECT_STREQ(file, "y.lp");
  EXPECT_EQ(ZQbreakPathName(nullptr, nullptr, file, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(PathUtils, BreakFullPathNameKeepsTheDirectoryCase) {
  char dir[264], file[264];
  ASSERT_EQ(ZQbreakFullPathName("/Data/Sets/Run1.mps", dir, file), 0);
  EXPECT_STREQ(dir, "/Data/Sets");
  EXPECT_STREQ(file, "Run1.mps");
  ASSERT_EQ(ZQbreakFullPathName("plain", dir, file), 0);
  EXPECT_STREQ(dir, ".");
  EXPECT_STREQ(file, "plain");
  // Unlike ZQbreakPathName, this call does not accept a null directory buffer.
  EXPECT_EQ(ZQbreakFullPathName("a/b", nullptr, file), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(PathUtils, OverlongPathsAreRefusedWithoutOverrun) {
  // The slash at index 1 leaves a file part of 400 characters, too long for a buffer of 264.
  std::string longpath(402, 'x');
  longpath[1] = '/';
  // The buffers start with text so that the empty strings below prove a refused path clears them.
  char dir[264] = "old", file[264] = "old", last[264] = "old";
  EXPECT_EQ(ZQbreakPathName(longpath.c_str(), last, file, dir), ZQERR_ERROR_IN_INPUT);
  EXPECT_STREQ(file, "");
  EXPECT_STREQ(dir, "");
  EXPECT_EQ(ZQbreakFullPathName(longpath.c_str(), dir, file), ZQERR_ERROR_IN_INPUT);
  // 263 characters and the terminator fill the 264 bytes exactly, the longest name accepted.
  std::string limit = std::string(263, 'y');
  EXPECT_EQ(ZQbreakFullPathName(limit.c_str(), dir, file), 0);
  EXPECT_EQ(std::string(file), limit);
}

// A macro counts only in the first path component and ends at either separator, which is kept.
// Text before the dollar sign is dropped, so "pre" vanishes in the second case. An unset variable
// leaves the path as it was.
TEST(PathUtils, MacroExpansion) {
  char out[300];
  setenv("TARVO_SPX_TESTDIR", "/u", 1);
  unsetenv("TARVO_SPX_UNSET");
  struct Case {
    const char *path, *want;
  } cases[] = {
      {"$TARVO_SPX_TESTDIR/x.mps", "/u/x.mps"},
      {"pre$TARVO_SPX_TESTDIR\\x.mps", "/u\\x.mps"},
      {"$TARVO_SPX_UNSET/x.mps", "$TARVO_SPX_UNSET/x.mps"},
      {"plain/x.mps", "plain/x.mps"},
      {"/data/$TARVO_SPX_TESTDIR/y", "/data/$TARVO_SPX_TESTDIR/y"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(ZQparseMacroName(c.path, out, sizeof out), 0) << c.path;
    EXPECT_STREQ(out, c.want) << c.path;
  }
  setenv("TARVO_SPX_TESTDIR", std::string(280, 'v').c_str(), 1);
  // The size passed in is the limit, not the real size of out: the value of 280 characters would
  // fit in 300 bytes but not in 100.
  EXPECT_EQ(ZQparseMacroName("$TARVO_SPX_TESTDIR/x.mps", out, 100), ZQERR_ERROR_IN_INPUT);
  unsetenv("TARVO_SPX_TESTDIR");
  // An array and not a pointer to a literal, since lowercase writes in place.
  char text[] = "MiXeD 42";
  lowercase(text);
  EXPECT_STREQ(text, "mixed 42");
}

using EmptyColumns = SimplexTest;

TEST_F(EmptyColumns, CountOnlyCostFreeEmptyColumns) {
  Lp lp;
  lp.c = {0, 1, 0, 0};
  lp.b = {1};
  lp.types = std::string(1, 'L');
  lp.beg = {0, 0, 0, 1, 1};  // columns 0, 1 and 3 are empty
  lp.rows = {0};
  lp.vals = {1};
  lp.lb = {0, 0, 0, 0};
  lp.ub = {1, 1, 1, 1};
  ASSERT_EQ(load(lp), 0);
  // Columns 0 and 3 count; column 1 is empty too but has cost 1.
  EXPECT_EQ(count_empty_lpcols(model_), 2);
  EXPECT_EQ(count_empty_mipcols(model_), 0);
  ASSERT_EQ(ZQloadVarType(model_, "CIII"), 0);
  // Now column 0 is continuous, column 1 has a cost and column 2 has an entry, which leaves column
  // 3.
  EXPECT_EQ(count_empty_mipcols(model_), 1);
  // With access locked the count is 0 although the empty columns are still there. The lock is
  // taken off again before teardown.
  model_->cb_access = -1;
  EXPECT_EQ(count_empty_lpcols(model_), 0);
  model_->cb_access = 0;
}

}  // namespace
}  // namespace spx_test
