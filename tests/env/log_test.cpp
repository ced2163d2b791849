/*
 * Checks where log text ends up and what the logging calls return. The first test adds
 * destinations one at a time, from standard output to the debug hook to the environment's
 * callback, so each step shows which one wins. The second covers the helpers that print to a
 * buffer, a stream or standard output, some with a thread tag.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <string>

#include "env/env.h"
#include "env/log_helpers.h"
#include "tarvo.h"

namespace {

struct Sink {
  std::string text;
  int calls = 0;
  // Starts as a non-null marker that is never dereferenced, so a null passed to the callback can
  // be told from no call.
  ZQenv *lastEnv = reinterpret_cast<ZQenv *>(1);
};

void sink(ZQenv *env, const char *t, void *u) {
  auto *s = static_cast<Sink *>(u);
  s->text += t;
  s->calls++;
  s->lastEnv = env;
}

TEST(EnvLog, DestinationsInOrder) {
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  Sink cb, hook;
  // Flag 0 writes nothing anywhere.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQlogenv(env, 0, "x%d", 1), 0);
  EXPECT_EQ(ZQlogenv(nullptr, 1, nullptr), 0);
  // No callback, no hook: standard output.
  EXPECT_EQ(ZQlogenv(nullptr, 1, "to %s", "stdout"), 9);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout");
  // The hook receives a null environment.
  env_set_debug_hook(sink, &hook);
  ZQlogenv(nullptr, 1, "h");
  EXPECT_EQ(hook.lastEnv, nullptr);
  // A callback takes precedence over the hook.
  env->logFunc = sink;
  env->logData = &cb;
  testing::internal::CaptureStdout();
  ZQlogenv(env, 1, "c");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cb.text, "c");
  EXPECT_EQ(hook.calls, 1);
  // The hook is not tied to an environment and points at a local variable, so it must be removed
  // before the test ends.
  env_set_debug_hook(nullptr, nullptr);
  // Long texts are cut to 511 characters.
  std::string long600(600, 'L');
  ZQlogenv(env, 1, "%s", long600.c_str());
  EXPECT_EQ(cb.text.size(), 1u + 511u);
  // Error lines go to the callback only.
  cb.text.clear();
  EXPECT_EQ(env_log_error(env, 2010), 2010);
  EXPECT_EQ(cb.text, "\nError 2010: Illegal NULL pointer as argument.\n");
  ZQdeleteEnv(&env);
}

TEST(EnvLog, ThreadTaggedHelpers) {
  char buf[300];
  EXPECT_EQ(ZQdsprintf(buf, 0, "x"), 0);
  // The count of 3 covers "v=5" only, not the tag in front.
  EXPECT_EQ(ZQdsprintf(buf, 1, "v=%d", 5), 3);
  EXPECT_STREQ(buf, "Thread00:v=5");
  FILE *fp = std::tmpfile();
#pragma omp parallel num_threads(4)
  {
    // Writes only if all four threads were granted; with fewer, the file stays empty and the
    // comparison below fails.
    if (omp_get_thread_num() == 3 && omp_get_num_threads() == 4) ZQdfprintf(fp, 1, "msg");
  }
  std::rewind(fp);
  char line[64] = "";
  size_t n = std::fread(line, 1, sizeof line - 1, fp);
  line[n] = '\0';
  std::fclose(fp);
  EXPECT_STREQ(line, "\nThread03:msg");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQdprintf(0, "hidden"), 0);
  EXPECT_EQ(ZQdprintf(1, "shown"), 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown");
  FILE *lf = std::tmpfile();
  EXPECT_EQ(ZQprintlog(lf, 1, "hello"), 5);
  std::rewind(lf);
  char l2[128] = "";
  n = std::fread(l2, 1, sizeof l2 - 1, lf);
  l2[n] = '\0';
  std::fclose(lf);
  EXPECT_EQ(std::string(l2).rfind("ZQdebug|", 0), 0u);
  EXPECT_EQ(std::string(l2).substr(std::string(l2).size() - 6), "|hello");
}

}  // namespace
