// Netlib models from the shared data folder, for suites that solve them end
// to end: where a model lives, reading it through the public reader (the
// test is skipped when the data are absent) and the published optima.
// Uses the public header only, so the api/ suite can include it too.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tarvo.h"

namespace tarvo_test {

inline std::string shared_dir() { return TARVO_SHARED_DATA_DIR; }

inline std::string netlib_dir() { return shared_dir() + "/netlib/"; }

inline std::string netlib_path(const std::string &name) {
  return netlib_dir() + name + ".mps.gz";
}

// Published optimum of each model, by name, from optima.tsv (one header
// line, then name, rows, columns, nonzeros, optimum).
inline std::map<std::string, double> read_optima() {
  std::map<std::string, double> opt;
  std::ifstream in(netlib_dir() + "optima.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string name, rows, cols, nz, val;
    if (ss >> name >> rows >> cols >> nz >> val) opt[name] = std::stod(val);
  }
  return opt;
}

}  // namespace tarvo_test

// Skips the running test when the netlib model NAME is not in the shared
// data folder.
#define TARVO_SKIP_WITHOUT_NETLIB(name)                                          \
  do {                                                                           \
    const std::string netlib_path_ = ::tarvo_test::netlib_path(name);            \
    if (!std::filesystem::exists(netlib_path_))                                  \
      GTEST_SKIP() << "shared model data not found: " << netlib_path_;           \
  } while (0)

// As above, then reads the model into MODEL through the public reader with
// the given MPS format flag, failing the test when the reader does.
#define TARVO_READ_NETLIB_OR_SKIP(model, name, format)                           \
  do {                                                                           \
    TARVO_SKIP_WITHOUT_NETLIB(name);                                             \
    ASSERT_EQ(ZQreadMPSFile((model), ::tarvo_test::netlib_path(name).c_str(),    \
                            (format)),                                           \
              0);                                                                \
  } while (0)
