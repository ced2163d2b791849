// Small reader of the constraint matrix of a (gzip) MPS file, for tests and
// benchmarks: ROWS and COLUMNS only, objective rows dropped, rows and
// columns without entries removed. The result is column-compressed and 0-based.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

// Reads the text line by line into one list of row and value pairs per column, then renumbers the
// rows in use and packs the lists. Packing has to wait for the last column, because only then is
// it known which rows are empty. Column j ends up in entries colptr[j] to colptr[j + 1] - 1, with
// rows ascending.
struct NetlibMatrix {
  int m = 0, n = 0;
  std::vector<int> colptr, rowind;
  std::vector<double> val;
};

inline bool read_netlib_matrix(const std::string &path, NetlibMatrix &out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  std::unordered_map<std::string, int> rows;
  std::unordered_map<std::string, bool> objective;
  std::vector<std::vector<std::pair<int, double>>> cols;
  std::string section, current;
  char buf[4096];
  while (gzgets(f, buf, sizeof buf)) {
    std::string line(buf);
    if (line.empty() || line[0] == '*') continue;
    // An unindented line is a section header; data lines must start with a blank or tab.
    if (line[0] != ' ' && line[0] != '\t') {
      std::istringstream hs(line);
      hs >> section;
      if (section == "RHS" || section == "ENDATA") break;
      continue;
    }
    std::istringstream ls(line);
    if (section == "ROWS") {
      std::string type, name;
      ls >> type >> name;
      if (type == "N")
        objective[name] = true;
      else {
        const int id = static_cast<int>(rows.size());
        rows[name] = id;
      }
    } else if (section == "COLUMNS") {
      std::string col, r;
      double v;
      ls >> col;
      if (line.find("MARKER") != std::string::npos) continue;
      // A column starts whenever the name changes, so the lines of one column must be consecutive.
      if (col != current) {
        cols.emplace_back();
        current = col;
      }
      while (ls >> r >> v) {
        auto it = rows.find(r);
        // Entries of objective rows drop out here because those names never enter rows.
        if (it != rows.end() && v != 0.0) cols.back().emplace_back(it->second, v);
      }
    }
  }
  gzclose(f);
  // Drop empty rows.
  std::vector<int> count(rows.size(), 0), newid(rows.size(), -1);
  for (auto &c : cols)
    for (auto &e : c) count[e.first]++;
  int m = 0;
  // Counts 2, 0, 1 give new ids 0, -1, 1 and m = 2.
  for (size_t i = 0; i < count.size(); ++i)
    if (count[i] > 0) newid[i] = m++;
  out.m = m;
  out.colptr.assign(1, 0);
  out.rowind.clear();
  out.val.clear();
  for (auto &c : cols) {
    std::vector<std::pair<int, double>> sorted;
    for (auto &e : c) sorted.emplace_back(newid[e.first], e.second);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) continue;
    for (size_t k = 0; k < sorted.size(); ++k) {
      // Sorting made repeated rows adjacent, so their values are summed into one entry.
      if (k && sorted[k].first == sorted[k - 1].first) {
        out.val.back() += sorted[k].second;
        continue;
      }
      out.rowind.push_back(sorted[k].first);
      out.val.push_back(sorted[k].second);
    }
    out.colptr.push_back(static_cast<int>(out.rowind.size()));
  }
  out.n = static_cast<int>(out.colptr.size()) - 1;
  return true;
}
