// Where the shared netlib models and their published optima live. Free of
// any test framework, so benchmarks can use it too.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef TARVO_SHARED_DATA_DIR
#define TARVO_SHARED_DATA_DIR "../shared/data"
#endif

namespace tarvo_test {

inline std::string shared_dir() { return TARVO_SHARED_DATA_DIR; }

inline std::string netlib_dir() { return shared_dir() + "/netlib/"; }

inline std::string netlib_path(const std::string &name) { return netlib_dir() + name + ".mps.gz"; }

// Published optimum of each model, by name, from an optima table (one
// header line, then name, rows, columns, nonzeros, optimum).
inline std::map<std::string, double> read_optima_file(const std::string &path) {
  std::map<std::string, double> opt;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    // Either "name rows cols nonzeros optimum" or "name optimum".
    std::istringstream ss(line);
    std::vector<std::string> f;
    for (std::string w; ss >> w;) f.push_back(w);
    if (f.size() == 5 || f.size() == 2) opt[f[0]] = std::stod(f.back());
  }
  return opt;
}

// The published optima of the shared netlib folder.
inline std::map<std::string, double> read_optima() {
  return read_optima_file(netlib_dir() + "optima.tsv");
}

}  // namespace tarvo_test
