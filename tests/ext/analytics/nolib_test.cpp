// The analytics relay in a process without the analytics library:
// environments are made all the same, every exported wrapper answers its
// result class's miss value, the error-argument members store their codes,
// the loader's argument checks, and a failed search repeated at the next
// creation. Run with MELVU_LIBRARY set to an empty text (skipped as a
// candidate); the table loads once per process, so this is a program of its
// own.
#include <cmath>
#include <cstdlib>

#include "analytics_fixture.h"
#include "env/param_records.h"

namespace {

using namespace melvu_test;

TEST(AnalyticsWithoutLibrary, EnvironmentsAreMadeWithoutAnalyticsEnvironment) {
  Env a, b;
  ASSERT_NE(a.env, nullptr);
  ASSERT_NE(b.env, nullptr);
  EXPECT_EQ(ZQgetMelvuEnv(a.env), nullptr);
  EXPECT_EQ(ZQgetMelvuEnv(b.env), nullptr);
  EXPECT_EQ(melvu_relay(), nullptr);
  EXPECT_EQ(ZQgetMelvuEnv(nullptr), nullptr);
}

TEST(AnalyticsWithoutLibrary, EveryWrapperAnswersItsMissValue) {
  Env e;
  ASSERT_EQ(wrappers().size(), 998u);
  expect_every_wrapper_misses();
}

TEST(AnalyticsWithoutLibrary, ErrorArgumentsTakeTheirCodes) {
  int err = -1;
  EXPECT_EQ(ZQtableGetEnv(nullptr, &err), nullptr);
  EXPECT_EQ(err, 19055);
  err = -1;
  EXPECT_EQ(ZQfieldGetEnv(nullptr, &err), nullptr);
  EXPECT_EQ(err, 19055);
  EXPECT_EQ(ZQfieldGetEnv(nullptr, nullptr), nullptr);  // nothing stored, no crash

  struct Ctor {
    const char *name;
    void *(*call)(int *);
  };
  const Ctor ctors[] = {
      {"ZQannNew", [](int *e) { return ZQannNew(nullptr, 0, nullptr, e); }},
      {"ZQannLoad", [](int *e) { return ZQannLoad(nullptr, nullptr, e); }},
      {"ZQannLoadJson", [](int *e) { return ZQannLoadJson(nullptr, nullptr, e); }},
      {"ZQannLoadJsonStream", [](int *e) { return ZQannLoadJsonStream(nullptr, nullptr, e); }},
      {"ZQannMate", [](int *e) { return ZQannMate(nullptr, nullptr, nullptr, e, 1.0, 2.0); }},
  };
  for (const Ctor &c : ctors) {
    SCOPED_TRACE(c.name);
    err = -1;
    EXPECT_EQ(c.call(&err), nullptr);
    EXPECT_EQ(err, 2084);
    EXPECT_EQ(c.call(nullptr), nullptr);
  }
}

TEST(AnalyticsWithoutLibrary, PrintLogFormatsAndMisses) {
  // A long text is cut to the bounded buffer before the (missing) call.
  const std::string longText(10000, 'x');
  EXPECT_EQ(ZQmelvuPrintLog(nullptr, 1, "%d-%s", 7, "x"), 19055);
  EXPECT_EQ(ZQmelvuPrintLog(nullptr, 1, "%s", longText.c_str()), 19055);
  EXPECT_EQ(ZQmelvuPrintLog(nullptr, 1, nullptr), 19055);
}

TEST(AnalyticsWithoutLibrary, LoaderChecksItsArguments) {
  EXPECT_EQ(ZQloadMelvu(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  Env e;
  ASSERT_NE(e.env, nullptr);
  // No table yet: an empty name setting is refused before any search.
  char saved[kMelvuNameSize];
  std::memcpy(saved, e.env->commonPam->melvu_lib, sizeof saved);
  e.env->commonPam->melvu_lib[0] = '\0';
  EXPECT_EQ(ZQloadMelvu(e.env), ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED);
  std::memcpy(e.env->commonPam->melvu_lib, saved, sizeof saved);
  EXPECT_EQ(ZQloadMelvu(e.env), ZQERR_EXTSOLVER_LOAD);
  EXPECT_EQ(ZQgetMelvuEnv(e.env), nullptr);
  EXPECT_EQ(ZQunloadMelvu(e.env), 0);  // no analytics environment: nothing to do
  EXPECT_EQ(ZQunloadMelvu(nullptr), 0);  // no table: nothing to do
}

TEST(AnalyticsWithoutLibrary, EachCreationSearchesAgain) {
  setenv("TARVO_DYN_LOADER_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  { Env a; }
  { Env b; }
  const std::string trace = testing::internal::GetCapturedStderr();
  unsetenv("TARVO_DYN_LOADER_DEBUG");
  EXPECT_EQ(count_of(trace, "Looking for a compatible library."), 2);
  EXPECT_EQ(count_of(trace, "Trying to load /usr/lib/libmelvu.so ..."), 2);
  EXPECT_EQ(count_of(trace, "Trying to load libmelvu64.so ..."), 2);
  EXPECT_EQ(count_of(trace, "Library lookup failed! Check the external dll's name."), 2);
  // The empty MELVU_LIBRARY is skipped: only the two candidates above.
  EXPECT_EQ(count_of(trace, "Trying to load"), 4);
}

}  // namespace
