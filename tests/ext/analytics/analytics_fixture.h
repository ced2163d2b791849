// Shared helpers of the analytics relay tests: an environment that records
// every log line written while no log callback is installed (environment
// creation logs before a host can install one), and the list of exported
// wrappers with their result classes, from the same table as the library.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env/env.h"
#include "ext/analytics/melvu_relay.h"
#include "tarvo.h"

namespace melvu_test {

// Log lines seen through the debug hook since the last clear.
inline std::string &log_text() {
  static std::string text;
  return text;
}

inline void record_log(ZQenv *, const char *text, void *) { log_text() += text; }

// Installs the recorder for the whole test program.
inline void capture_log() {
  env_set_debug_hook(&record_log, nullptr);
  log_text().clear();
}

inline int count_of(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

struct Env {
  ZQenv *env = nullptr;
  int rc = -1;
  Env() { env = ZQcreateEnv(&rc, nullptr); }
  ~Env() {
    if (env) ZQdeleteEnv(&env);
  }
};

struct Wrapper {
  const char *name;
  void *address;
  std::string result;  // result class of the table: int, ptr, ptr_err, dbl, flt, void
  const char *args;    // argument letters of the table
};

#define MELVU_WRAPPER(name, result, args) {#name, reinterpret_cast<void *>(&::name), result, args},
inline const std::vector<Wrapper> &wrappers() {
  static const std::vector<Wrapper> list = {
#include "melvu_wrapper_list.inc"
  };
  return list;
}
#undef MELVU_WRAPPER

// Calls a wrapper with zero in every integer-class register and stack slot
// it may read (twelve) and in the eight vector registers: harmless for any
// parameter list on x86-64 System V, and enough to reach a stub's miss path.
template <class R>
R call_zeroed(void *address) {
  using Fn = R (*)(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *,
                   void *, void *, double, double, double, double, double, double, double, double);
  return reinterpret_cast<Fn>(address)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                       0, 0, 0, 0, 0, 0);
}

// Every exported wrapper answers its result class's miss value.
inline void expect_every_wrapper_misses() {
  for (const Wrapper &w : wrappers()) {
    SCOPED_TRACE(w.name);
    if (w.result == "int")
      EXPECT_EQ(call_zeroed<int>(w.address), 19055);
    else if (w.result == "ptr" || w.result == "ptr_err")
      EXPECT_EQ(call_zeroed<void *>(w.address), nullptr);
    else if (w.result == "dbl")
      EXPECT_EQ(call_zeroed<double>(w.address), 1e30);
    else if (w.result == "flt")
      EXPECT_EQ(call_zeroed<float>(w.address), 1e30f);
    else
      call_zeroed<void>(w.address);  // returns, and nothing else happens
  }
}

}  // namespace melvu_test
