// The analytics relay over the stand-in analytics library (MELVU_LIBRARY
// names it): loading once per process, one analytics environment per solver
// environment with the values the loader hands over, disposal at deletion,
// the environment getters, bit-exact forwarding of the hard argument shapes
// and of float and double results, the formatted log line, misses of names
// the stand-in lacks, and the loader's failure paths. The shapes are this
// library's reading of the analytics interface, checked against the stand-in
// only.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analytics_fixture.h"
#include "standin_record.h"

namespace {

using namespace melvu_test;

// The raw bits a sequence of values makes, as the stand-in records them.
struct Bits {
  std::vector<unsigned char> bytes;
  template <class T>
  Bits &operator<<(T v) {
    const auto *p = reinterpret_cast<const unsigned char *>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
    return *this;
  }
};

void expect_echo(const char *name, const Bits &want) {
  EXPECT_STREQ(standin_rec().echoName, name);
  ASSERT_EQ(standin_rec().echoSize, static_cast<int>(want.bytes.size())) << name;
  EXPECT_EQ(std::memcmp(standin_rec().echo, want.bytes.data(), want.bytes.size()), 0) << name;
}

void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }

float float_bits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
double double_bits(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

class AnalyticsStandIn : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    capture_log();
    first_ = new Env();
  }
  static void TearDownTestSuite() {
    delete first_;
    first_ = nullptr;
  }
  static Env *first_;  // the environment whose creation loaded the library
};
Env *AnalyticsStandIn::first_ = nullptr;

TEST_F(AnalyticsStandIn, LoadsOnceAndGivesEachEnvironmentItsOwn) {
  ASSERT_NE(first_->env, nullptr);
  Env second;
  void *a = ZQgetMelvuEnv(first_->env), *b = ZQgetMelvuEnv(second.env);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(count_of(log_text(), "\nLoaded 'libmelvu64.so'"), 1);
  ASSERT_NE(melvu_relay(), nullptr);
  EXPECT_STREQ(melvu_relay()->name, "libmelvu64.so");  // the setting, not the path that opened
}

TEST_F(AnalyticsStandIn, HandsTheLoaderValuesOverAndDisposesOnce) {
  const int made = standin_rec().newMetaCalls, disposed = standin_rec().disposeCalls;
  auto *e = new Env();
  EXPECT_EQ(standin_rec().newMetaCalls, made + 1);
  EXPECT_EQ(standin_rec().newMetaFirst, nullptr);
  EXPECT_EQ(standin_rec().newMetaLevel, 3);
  EXPECT_EQ(standin_rec().newMetaErrGiven, 1);
  EXPECT_STREQ(standin_rec().solverDll, "");
  EXPECT_EQ(standin_rec().solverDllKind, 8);
  delete e;
  EXPECT_EQ(standin_rec().disposeCalls, disposed + 1);
}

TEST_F(AnalyticsStandIn, EnvironmentGettersGiveBackTheSolverEnvironment) {
  ZQenv *env = first_->env;
  void *aenv = ZQgetMelvuEnv(env);
  void *sim = ZQsimNew(aenv, nullptr, nullptr);
  void *ps = ZQpstatNew(aenv, nullptr);
  void *asset = ZQassetNew(aenv, nullptr, 0, nullptr);
  void *field = ZQfieldNew(aenv, 0, nullptr, 0, nullptr);
  void *table = ZQtableNew(aenv, nullptr);
  EXPECT_EQ(ZQsimGetEnv(sim, nullptr), env);
  EXPECT_EQ(ZQpstatEnv(ps), env);
  EXPECT_EQ(ZQassetGetEnv(asset, nullptr), env);
  int err = -1;
  EXPECT_EQ(ZQfieldGetEnv(field, &err), env);
  EXPECT_EQ(err, 7);  // the analytics function's own code is kept
  err = -1;
  EXPECT_EQ(ZQtableGetEnv(table, &err), env);
  EXPECT_EQ(err, 7);
  ZQsimDispose(sim);
  ZQpstatDispose(ps);
  ZQfieldDispose(field);
  ZQtableDispose(table);
}

TEST_F(AnalyticsStandIn, StackArgumentsArriveIntact) {
  EXPECT_EQ(ZQmelvuPortOpt(P(1), P(2), P(3), -4, P(5), P(6), P(0x7777777777777777),
                           P(0x8888888888888888), P(~uintptr_t{0})),
            41);
  expect_echo("ZVportOpt", Bits() << P(1) << P(2) << P(3) << -4 << P(5) << P(6)
                                  << P(0x7777777777777777) << P(0x8888888888888888)
                                  << P(~uintptr_t{0}));
  EXPECT_EQ(ZQmelvumathOpRawData(P(1), P(2), 3, 4, 5, P(6), P(7), P(8), -9), 42);
  expect_echo("ZVmathOpRawData",
              Bits() << P(1) << P(2) << 3 << 4 << 5 << P(6) << P(7) << P(8) << -9);
  EXPECT_EQ(ZQtableKCluster(P(1), P(2), 3, 4, 5, P(6), 0x1122334455667788LL, -1LL), P(2));
  expect_echo("ZVtableKCluster", Bits() << P(1) << P(2) << 3 << 4 << 5 << P(6)
                                        << 0x1122334455667788LL << -1LL);
}

TEST_F(AnalyticsStandIn, FloatingArgumentsKeepTheirBits) {
  // A signalling NaN with a payload, a subnormal, negative zero, infinity:
  // any widening or arithmetic on the way would change them.
  const float snan = float_bits(0x7fa00001u), sub = float_bits(0x00000003u);
  const float nzero = float_bits(0x80000000u), inf = float_bits(0x7f800000u);
  EXPECT_EQ(ZQtransAdd(P(9), 1, 2, 3, 4, 5, -6, 7, snan, sub, nzero, inf), 43);
  expect_echo("ZVtransAdd", Bits() << P(9) << 1 << 2 << 3 << 4 << 5 << -6 << 7 << snan << sub
                                   << nzero << inf);
  const double dnan = double_bits(0x7ff4000000000001ull), dsub = double_bits(1ull);
  EXPECT_EQ(ZQsimSetUserSpec(P(3), 1, -2, dnan, dsub, -0.0, 1e308), 44);
  expect_echo("ZVsimSetUserSpec", Bits() << P(3) << 1 << -2 << dnan << dsub << -0.0 << 1e308);
  EXPECT_EQ(ZQtableSomCluster(P(1), P(2), P(3), 4, 5, 6, 7, P(8), P(9), dnan), P(1));
  expect_echo("ZVtableSomCluster",
              Bits() << P(1) << P(2) << P(3) << 4 << 5 << 6 << 7 << P(8) << P(9) << dnan);
  EXPECT_EQ(ZQfieldAddRowFlt(P(4), snan), 45);
  expect_echo("ZVfieldAddRowFlt", Bits() << P(4) << snan);
  ZQannSetLRate(P(5), dsub);
  expect_echo("ZVannSetLRate", Bits() << P(5) << dsub);
  int err = -1;
  EXPECT_EQ(ZQannMate(P(1), P(2), P(3), &err, 0.25, dnan), P(1));
  expect_echo("ZVannMate", Bits() << P(1) << P(2) << P(3) << 0.25 << dnan);
  EXPECT_EQ(err, 0);
}

TEST_F(AnalyticsStandIn, FloatAndDoubleResultsComeBack) {
  EXPECT_EQ(ZQtransShares(P(1), 2), 4.5f);
  expect_echo("ZVtransShares", Bits() << P(1) << 2);
  EXPECT_EQ(ZQmelvuGetMissingValue(P(6)), -123.25);
}

TEST_F(AnalyticsStandIn, OpenArgumentListsPassEveryRegisterAndStackSlot) {
  ZQannGetInputScale(P(1), 2, P(3), P(4), P(5), P(6), P(7), P(8), 0.5, -2.0);
  expect_echo("ZVannGetInputScale",
              Bits() << P(1) << 2 << P(3) << P(4) << P(5) << P(6) << P(7) << P(8) << 0.5 << -2.0);
  ZQannGetOutputScale(P(1), 2);  // lacked by the stand-in: returns, twice
  ZQannGetOutputScale(P(1), 2);
}

TEST_F(AnalyticsStandIn, PrintLogHandsOverTheFormattedText) {
  EXPECT_EQ(ZQmelvuPrintLog(ZQgetMelvuEnv(first_->env), 1, "%d-%s", 7, "x"), 0);
  EXPECT_STREQ(standin_rec().logText, "7-x");
  // A caller's text that looks like a format reaches the library as text.
  EXPECT_EQ(ZQmelvuPrintLog(nullptr, 1, "%s", "100%s %n"), 0);
  EXPECT_STREQ(standin_rec().logText, "100%s %n");
  const std::string longText(10000, 'y');
  EXPECT_EQ(ZQmelvuPrintLog(nullptr, 1, "%s", longText.c_str()), 0);
  EXPECT_EQ(std::strlen(standin_rec().logText), sizeof standin_rec().logText - 1);  // the stand-in's own cut
}

TEST_F(AnalyticsStandIn, NamesTheLibraryLacksMissOnEveryCall) {
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(ZQmelvuCalcUser(P(1), P(2), P(3), P(4), P(5)), nullptr);
    EXPECT_EQ(ZQsimRunWFO(P(1), 2, 3, P(4)), 19055);
    EXPECT_EQ(ZQassetWriteEquity(P(1), P(2)), 19055);
    EXPECT_EQ(ZQtableSomSammon(P(1), 2, 3, 4, P(5), P(6)), nullptr);
    EXPECT_EQ(ZQtransPrice(P(1), 2), 1e30f);
    EXPECT_EQ(ZQrandNextDbl(P(1)), 1e30);
    int err = 5;
    EXPECT_EQ(ZQannLoadJson(P(1), P(2), &err), nullptr);
    EXPECT_EQ(err, 5);  // left as the caller set it
  }
  EXPECT_EQ(melvu_relay()->entries[MELVU_XQVcalcUser].fn.load(), nullptr);  // not cached
  EXPECT_EQ(ZQmelvuGetMissingValue(nullptr), -123.25);
  EXPECT_NE(melvu_relay()->entries[MELVU_ZVgetMissingValue].fn.load(), nullptr);  // cached
}

TEST_F(AnalyticsStandIn, AnEntryIsBoundOnceAndTraced) {
  setenv("TARVO_DYN_LOADER_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQlabelCandlePower(P(1)), 0.5);
  EXPECT_EQ(ZQlabelCandlePower(P(1)), 0.5);
  EXPECT_EQ(ZQlabelCandleType(P(1)), 19055);  // lacked: no trace, no report
  const std::string trace = testing::internal::GetCapturedStderr();
  unsetenv("TARVO_DYN_LOADER_DEBUG");
  EXPECT_EQ(count_of(trace,
                     "\nload_symbol_or_err: successfully imported the symbol ZVlabelCandlePower."),
            1);
  EXPECT_EQ(count_of(trace, "ZVlabelCandleType"), 0);
}

TEST_F(AnalyticsStandIn, ConstructorErrorWarnsAndKeepsTheEnvironment) {
  log_text().clear();
  standin_rec().newMetaError = 5;
  auto *e = new Env();
  standin_rec().newMetaError = 0;
  ASSERT_NE(e->env, nullptr);
  EXPECT_NE(ZQgetMelvuEnv(e->env), nullptr);  // kept, and disposed at deletion
  EXPECT_EQ(count_of(log_text(), "\nWarning: stand-in failure (txerr:5)"), 1);
  EXPECT_EQ(count_of(log_text(), "Loaded"), 0);
  const int disposed = standin_rec().disposeCalls;
  delete e;
  EXPECT_EQ(standin_rec().disposeCalls, disposed + 1);
}

TEST_F(AnalyticsStandIn, FailedAttachDisposesTheAnalyticsEnvironment) {
  const int disposed = standin_rec().disposeCalls;
  standin_rec().failSetQtApp = 1;
  Env e;
  ASSERT_NE(e.env, nullptr);
  EXPECT_EQ(ZQgetMelvuEnv(e.env), nullptr);
  EXPECT_EQ(standin_rec().disposeCalls, disposed + 1);
  EXPECT_EQ(ZQloadMelvu(e.env), ZQERR_INTERNAL_ERROR);  // the direct call reports it
  standin_rec().failSetQtApp = 0;
  EXPECT_EQ(standin_rec().disposeCalls, disposed + 2);
  EXPECT_EQ(ZQloadMelvu(e.env), 0);
  EXPECT_NE(ZQgetMelvuEnv(e.env), nullptr);
}

}  // namespace
