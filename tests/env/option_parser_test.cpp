#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env/env.h"
#include "env/env_internal.h"
#include "tarvo.h"

namespace {

struct Scan {
  std::vector<int> opts;
  std::vector<std::string> args;
  int optind = 0;
  int offending = 0;
  std::string err;
};

Scan scan(std::vector<const char *> argv, const char *opts) {
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  Scan s;
  std::vector<char *> v;
  for (const char *a : argv) v.push_back(const_cast<char *>(a));
  testing::internal::CaptureStderr();
  for (int guard = 0; guard < 20; guard++) {
    int c = ZQgetCLOpt(env, static_cast<int>(v.size()), v.data(), const_cast<char *>(opts));
    if (c == -1) break;
    s.opts.push_back(c);
    char *arg = nullptr;
    ZQgetCLOptArg(env, &arg);
    s.args.push_back(arg ? arg : "");
    if (c == '?') s.offending = env->optOpt;
  }
  s.err = testing::internal::GetCapturedStderr();
  ZQgetCLOptInd(env, &s.optind);
  ZQdeleteEnv(&env);
  return s;
}

TEST(OptionParser, ScanTable) {
  struct {
    std::vector<const char *> argv;
    const char *opts;
    std::vector<int> expect;
    int optind;
  } cases[] = {
      {{"prog", "-a", "-b", "file"}, "ab:", {'a', 'b'}, 4},
      {{"prog", "-ac"}, "abc", {'a', 'c'}, 2},
      {{"prog", "--", "-a"}, "a", {}, 2},
      {{"prog", "-", "x"}, "a", {}, 1},
      {{"prog", "-ab", "v", "rest"}, "ab:", {'a', 'b'}, 3},
      {{"prog", "-bx", "v"}, "b:x", {'b'}, 3},
      {{"prog", "plain", "-a"}, "a", {}, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.argv.size());
    Scan s = scan(c.argv, c.opts);
    EXPECT_EQ(s.opts, c.expect);
    EXPECT_EQ(s.optind, c.optind);
  }
  Scan s = scan({"prog", "-a", "-b", "file"}, "ab:");
  EXPECT_EQ(s.args.back(), "file");
}

TEST(OptionParser, ErrorsReturnQuestionMarkAndReport) {
  Scan s = scan({"prog", "-z"}, "ab");
  ASSERT_EQ(s.opts, std::vector<int>{'?'});
  EXPECT_EQ(s.offending, 'z');
  EXPECT_EQ(s.err, "Error in argument 1, char 2: option not found z\n");

  s = scan({"prog", "-b"}, "b:");
  ASSERT_EQ(s.opts, std::vector<int>{'?'});
  EXPECT_EQ(s.optind, 2);
  EXPECT_EQ(s.err, "Error in argument 1, char 2: no argument for option b\n");

  s = scan({"prog", "-a:"}, "a");
  EXPECT_EQ(s.opts, (std::vector<int>{'a', '?'}));
  EXPECT_EQ(s.err, "Error in argument 1, char 3: : in flags\n");

  // With the error switch off the outcome is the same and nothing is printed.
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  env->optErr = 0;
  const char *argv[] = {"prog", "-z"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQgetCLOpt(env, 2, const_cast<char **>(argv), const_cast<char *>("a")), '?');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ZQdeleteEnv(&env);
  EXPECT_EQ(ZQgetCLOpt(nullptr, 2, const_cast<char **>(argv), const_cast<char *>("a")),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetCLOptInd(nullptr, &rc), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(OptionParser, Tokenizer) {
  char text[] = "a,,b";
  char *cur = nullptr;
  EXPECT_STREQ(ZQ_strtok_r(text, ",", &cur), "a");
  EXPECT_STREQ(ZQ_strtok_r(nullptr, ",", &cur), "b");
  EXPECT_EQ(ZQ_strtok_r(nullptr, ",", &cur), nullptr);
  char t2[] = " x\ty ";
  char *c2 = nullptr;
  EXPECT_STREQ(ZQ_strtok_r(t2, " \t", &c2), "x");
  EXPECT_STREQ(ZQ_strtok_r(nullptr, " \t", &c2), "y");
  EXPECT_EQ(ZQ_strtok_r(nullptr, " \t", &c2), nullptr);
}

TEST(OptionParser, OptionDictionary) {
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  EXPECT_EQ(ZQsetCLOptKVd(nullptr, "k", 1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetCLOptKVd(nullptr, "k"), -1e30);
  EXPECT_EQ(ZQgetCLOptKVsz(nullptr, "k"), nullptr);
  if (!env_lua_state(env)) {
    EXPECT_EQ(ZQsetCLOptKVd(env, "k", 1), ZQERR_INTERNAL_ERROR);
    ZQdeleteEnv(&env);
    GTEST_SKIP() << "no Lua 5.1 runtime library on this machine";
  }
  EXPECT_EQ(ZQgetCLOptKVd(env, "never"), -1e30);
  EXPECT_EQ(ZQsetCLOptKVd(env, "tol", 2.5), 0);
  EXPECT_EQ(ZQgetCLOptKVd(env, "tol"), 2.5);
  EXPECT_STREQ(ZQgetCLOptKVsz(env, "tol"), "2.5");
  EXPECT_EQ(ZQgetCLOptKVd(env, "tol"), 2.5);
  EXPECT_EQ(ZQsetCLOptKVsz(env, "name", "model.mps"), 0);
  EXPECT_STREQ(ZQgetCLOptKVsz(env, "name"), "model.mps");
  EXPECT_EQ(ZQgetCLOptKVd(env, "name"), -1e30);
  EXPECT_EQ(ZQsetCLOptKVsz(env, "n", "42"), 0);
  EXPECT_EQ(ZQgetCLOptKVd(env, "n"), 42.0);
  EXPECT_EQ(ZQgetCLOptKVsz(env, "absent"), nullptr);
  ZQdeleteEnv(&env);
}

}  // namespace
