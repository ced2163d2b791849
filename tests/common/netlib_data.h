// Where the test models (netlib, MIPLIB 3 and the sample files, kept in the
// project under tests/data) and their published optima live. Free of any
// test framework, so benchmarks can use it too.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tarvo.h"

#ifndef TARVO_TEST_DATA_DIR
#define TARVO_TEST_DATA_DIR "tests/data"
#endif

namespace tarvo_test {

inline std::string data_dir() { return TARVO_TEST_DATA_DIR; }

inline std::string netlib_dir() { return data_dir() + "/netlib/"; }

inline std::string netlib_path(const std::string &name) { return netlib_dir() + name + ".mps.gz"; }

// Published optimum of each model, by name, from an optima table: one
// header line, then the name first and the optimum last on each line (the
// netlib table has rows, columns and nonzeros between them, the MIPLIB
// table nothing).
inline std::map<std::string, double> read_optima_file(const std::string &path) {
  std::map<std::string, double> opt;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string name, field, val;
    if (!(ss >> name)) continue;
    while (ss >> field) val = field;
    if (!val.empty()) opt[name] = std::stod(val);
  }
  return opt;
}

// The published optima of the netlib folder.
inline std::map<std::string, double> read_optima() {
  return read_optima_file(netlib_dir() + "optima.tsv");
}

// A new model of the environment read from an MPS file (fixed or free by
// the reader's own test), or none when it cannot be made or read.
inline ZQmodel *read_mps_model(ZQenv *env, const std::string &path) {
  int err = 0;
  ZQmodel *model = ZQcreateModel(env, &err);
  if (model && ZQreadMPSFile(model, path.c_str(), 0) != 0) ZQdeleteModel(&model);
  return model;
}

}  // namespace tarvo_test
