/*
 * Checks how error codes become texts, from the table built into the library or from a message
 * file that replaces it. Most tests first enter a scratch directory, because a message file in the
 * working directory or the one named by CTARVO would change the answers. Some tests ask through an
 * environment, which takes its table when created, or through a null one; others load a table
 * directly and must free it themselves.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "env/env.h"
#include "env/messages.h"
#include "tarvo.h"

namespace {

struct Text {
  int code;
  const char *text;
};
const Text kTexts[] = {
#include "env/error_texts.inc"
};

namespace fs = std::filesystem;

// A scratch directory that is also the working directory while it lives.
struct ScratchDir {
  fs::path dir, old;
  // The process id and the test name keep test processes running side by side out of each other's
  // directories. The old working directory is saved before the change so that the destructor can
  // return to it.
  ScratchDir() {
    old = fs::current_path();
    dir = fs::temp_directory_path() /
          ("env_msg_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  // Leaves the directory before deleting it, and clears CTARVO so that a later test does not pick
  // up a file that is gone.
  ~ScratchDir() {
    fs::current_path(old);
    fs::remove_all(dir);
    unsetenv("CTARVO");
  }
  void write(const std::string &name, const std::string &body) {
    std::ofstream(dir / name, std::ios::binary) << body;
  }
};

TEST(Messages, EveryBuiltinTextIsAnswered) {
  ScratchDir s;
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  char buf[512];
  for (const Text &t : kTexts) {
    SCOPED_TRACE(t.code);
    EXPECT_EQ(ZQgetErrorMessage(env, t.code, buf), 0);
    EXPECT_STREQ(buf, t.text);
    // The null-environment path answers the same without a message file.
    EXPECT_EQ(ZQgetErrorMessage(nullptr, t.code, buf), 0);
    EXPECT_STREQ(buf, t.text);
  }
  EXPECT_EQ(sizeof(kTexts) / sizeof(kTexts[0]), 203u);
  ZQdeleteEnv(&env);
}

// Environments without a message file share the built-in table made when
// the library was compiled: it answers every slot as the table built from
// the texts at run time does, and deleting one environment leaves it to
// the others.
TEST(Messages, EnvironmentsWithoutAFileShareTheBuiltinTable) {
  ScratchDir s;
  // Loading from a path that does not exist fills this table from the built-in texts at run time,
  // which gives the comparison its second source.
  EnvMessageTable built{};
  ASSERT_EQ(ZQsetErrorMessages(&built, "/nonexistent/zqerr.txt"), 0);
  const EnvMessageTable shared = env_builtin_message_table();
  for (int code = 0; code < ENV_MESSAGE_SLOTS; ++code) {
    const char *a = env_message_lookup(&built, code), *b = env_message_lookup(&shared, code);
    // Both must have a text or both must lack one; only then is it sound to compare the strings.
    ASSERT_EQ(a == nullptr, b == nullptr) << code;
    if (a) {
      EXPECT_STREQ(a, b) << code;
    }
  }
  env_message_table_free(&built);

  int rc;
  ZQenv *one = ZQcreateEnv(&rc, nullptr);
  ZQenv *two = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->msgPool, shared.pool);
  EXPECT_EQ(two->msgIndex, shared.index);
  EXPECT_EQ(one->msgCapacity, 0);
  EXPECT_EQ(ZQdeleteEnv(&one), 0);
  char buf[512];
  // Asked after the first environment is gone, so a deletion that freed the shared pool would show
  // here.
  EXPECT_EQ(ZQgetErrorMessage(two, 2010, buf), 0);
  EXPECT_STREQ(buf, "Illegal NULL pointer as argument.");
  EXPECT_EQ(ZQdeleteEnv(&two), 0);
}

TEST(Messages, CodesOutsideTheTable) {
  ScratchDir s;
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  char buf[512];
  // 2750 is the last code accepted and 2751 the first refused. A code in range without a text,
  // such as 2020, still returns 0, so the return value alone does not tell whether a text exists.
  // The refused codes fill the buffer as well.
  struct {
    int code, rc;
    const char *text;
  } cases[] = {{-1, ZQERR_BAD_ERROR_CODE, "Unknown error."},
               {2751, ZQERR_BAD_ERROR_CODE, "Unknown error."},
               {2750, 0, "Unknown error."},
               {2020, 0, "Unknown error."},
               {0, 0, "No errors."}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ZQgetErrorMessage(env, c.code, buf), c.rc);
    EXPECT_STREQ(buf, c.text);
  }
  EXPECT_EQ(ZQgetErrorMessage(env, 2001, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  ZQdeleteEnv(&env);
}

TEST(Messages, MessageFileFromCtarvoReplacesBuiltinTexts) {
  ScratchDir s;
  fs::create_directories(s.dir / "msgs");
  // Entries are placed by position, not by their code field.
  std::ofstream(s.dir / "msgs" / "zqerr.txt") << "header {0, \"T0\"}\n junk {5,\"T5\"} tail";
  // Set before the environment is created, since the table is loaded at that point.
  setenv("CTARVO", (s.dir / "msgs").c_str(), 1);
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  char buf[512];
  EXPECT_EQ(ZQgetErrorMessage(env, 0, buf), 0);
  EXPECT_STREQ(buf, "T0");
  EXPECT_EQ(ZQgetErrorMessage(env, 1, buf), 0);
  EXPECT_STREQ(buf, "T5");
  // The entry marked 5 was second in the file and so sits in slot 1, leaving slot 5 empty.
  EXPECT_EQ(ZQgetErrorMessage(env, 5, buf), 0);
  EXPECT_STREQ(buf, "Unknown error.");
  EXPECT_EQ(ZQgetErrorMessage(env, 2001, buf), 0);
  // A file replaces the whole table: codes it lacks do not fall back to the built-in text.
  EXPECT_STREQ(buf, "Unknown error.");
  ZQdeleteEnv(&env);
}

TEST(Messages, WorkingDirectoryFileServesNullEnvironment) {
  ScratchDir s;
  s.write("zqerr.txt", "{0,\"zero\"}{1,\"one\"}");
  char buf[512];
  EXPECT_EQ(ZQgetErrorMessage(nullptr, 1, buf), 0);
  EXPECT_STREQ(buf, "one");
  EXPECT_EQ(ZQgetErrorMessage(nullptr, 2001, buf), 0);
  EXPECT_STREQ(buf, "Unknown error.");
}

TEST(Messages, MalformedFilesStopReading) {
  ScratchDir s;
  // In the last case the second entry's code field starts at 1 and runs past "x" to the comma
  // after 2, so "c" becomes its text and lands in slot 1.
  struct {
    const char *body;
    int code;
    const char *text;
  } cases[] = {
      {"{ no comma here", 0, nullptr},              // first entry incomplete: nothing read
      {"{0, \"a\"}{1, \"b", 0, "a"},                // second lacks its closing quote
      {"{0, \"a\"}{1, \"b\"", 1, "b"},              // no closing brace: stored, then stop
      {"{0, \"a\"} {1 \"x\"} {2, \"c\"}", 1, "c"},  // the code field runs to the next comma
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.body);
    s.write("m.txt", c.body);
    EnvMessageTable t{};
    // Malformed input is not reported: the load returns 0 and keeps the entries read so far.
    ASSERT_EQ(ZQsetErrorMessages(&t, (s.dir / "m.txt").c_str()), 0);
    const char *got = env_message_lookup(&t, c.code);
    if (c.text)
      EXPECT_STREQ(got, c.text);
    else
      EXPECT_EQ(got, nullptr);
    env_message_table_free(&t);
  }
}

TEST(Messages, LongFileTextsAreCut) {
  ScratchDir s;
  s.write("m.txt", "{0,\"" + std::string(1000, 'x') + "\"}");
  EnvMessageTable t{};
  ASSERT_EQ(ZQsetErrorMessages(&t, (s.dir / "m.txt").c_str()), 0);
  EXPECT_EQ(std::string(env_message_lookup(&t, 0)).size(), size_t(ENV_MESSAGE_FILE_TEXT_MAX));
  env_message_table_free(&t);
}

TEST(Messages, MissingFileGivesBuiltinTextsAndShrinksPool) {
  EnvMessageTable t{};
  ASSERT_EQ(ZQsetErrorMessages(&t, "/nonexistent/zqerr.txt"), 0);
  EXPECT_STREQ(env_message_lookup(&t, 2010), "Illegal NULL pointer as argument.");
  EXPECT_EQ(env_message_lookup(&t, 2020), nullptr);
  // The pool is cut down to the bytes in use plus one.
  EXPECT_EQ(t.capacity, t.used + 1);
  env_message_table_free(&t);
}

}  // namespace
