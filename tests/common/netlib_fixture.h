// Netlib models of the test data folder, for suites that solve them end to
// end: where a model lives, reading it through the public reader (a model
// missing from the folder fails the test: the data are part of the
// project) and the published optima.
// Uses the public header only, so the api/ suite can include it too.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/netlib_data.h"
#include "tarvo.h"

// Fails the running test when the netlib model NAME is not in the test data
// folder.
#define TARVO_REQUIRE_NETLIB(name)                                    \
  do {                                                                \
    const std::string netlib_path_ = ::tarvo_test::netlib_path(name); \
    if (!std::filesystem::exists(netlib_path_))                       \
      GTEST_FAIL() << "model data not found: " << netlib_path_;       \
  } while (0)

// As above, then reads the model into MODEL through the public reader with
// the given MPS format flag, failing the test when the reader does.
#define TARVO_READ_NETLIB(model, name, format)                                               \
  do {                                                                                       \
    TARVO_REQUIRE_NETLIB(name);                                                              \
    ASSERT_EQ(ZQreadMPSFile((model), ::tarvo_test::netlib_path(name).c_str(), (format)), 0); \
  } while (0)
