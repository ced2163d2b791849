// Test helpers: a small free-MPS column reader for the netlib models, a
// column source in the work-record layout (structural columns then one slack
// column per row), random bases, and dense reference solves.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "lu/lu.h"

namespace lutest {

struct ColMatrix {
  int m = 0, n = 0;  // rows, structural columns
  std::vector<std::vector<int>> ind;
  std::vector<std::vector<double>> val;
};

// The project's test models (tests/data).
inline std::string data_dir() { return TARVO_TEST_DATA_DIR; }

// Reads the constraint matrix of a gzipped free-MPS file (objective rows are
// dropped). Returns false when the file cannot be read.
inline bool read_mps_columns(const std::string &path, ColMatrix *out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  std::unordered_map<std::string, int> rows, cols;
  std::string section;
  char buf[4096];
  ColMatrix &A = *out;
  A = ColMatrix{};
  while (gzgets(f, buf, sizeof buf)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '*') continue;
    if (line[0] != ' ' && line[0] != '\t') {
      std::istringstream hs(line);
      hs >> section;
      if (section == "ENDATA") break;
      continue;
    }
    std::istringstream ss(line);
    if (section == "ROWS") {
      std::string t, name;
      ss >> t >> name;
      if (t != "N" && t != "n") rows.emplace(name, A.m++);
    } else if (section == "COLUMNS") {
      std::string c, r;
      ss >> c;
      if (line.find("MARKER") != std::string::npos) continue;
      auto it = cols.find(c);
      int j;
      if (it == cols.end()) {
        j = A.n++;
        cols.emplace(c, j);
        A.ind.emplace_back();
        A.val.emplace_back();
      } else {
        j = it->second;
      }
      double v;
      while (ss >> r >> v) {
        auto ri = rows.find(r);
        if (ri == rows.end() || v == 0.0) continue;
        A.ind[j].push_back(ri->second);
        A.val[j].push_back(v);
      }
    }
  }
  gzclose(f);
  return A.m > 0;
}

// Columns of the work-record layout: structurals then the slacks (+1).
struct ColumnSource {
  int m = 0, n = 0;
  std::vector<int> ind;
  std::vector<double> val;
  std::vector<lu_spcol> col;
  void build(const ColMatrix &A) {
    m = A.m;
    n = A.n;
    std::vector<int> beg;
    for (int j = 0; j < n; ++j) {
      beg.push_back(static_cast<int>(ind.size()));
      ind.insert(ind.end(), A.ind[j].begin(), A.ind[j].end());
      val.insert(val.end(), A.val[j].begin(), A.val[j].end());
    }
    for (int i = 0; i < m; ++i) {
      beg.push_back(static_cast<int>(ind.size()));
      ind.push_back(i);
      val.push_back(1.0);
    }
    beg.push_back(static_cast<int>(ind.size()));
    col.resize(n + m);
    for (int j = 0; j < n + m; ++j) {
      col[j].len = beg[j + 1] - beg[j];
      col[j].ind = ind.data() + beg[j];
      col[j].val = val.data() + beg[j];
    }
  }
  int nnz() const { return static_cast<int>(ind.size()); }
};

// A basis of up to k random structural columns, each taking the place of the
// slack of one of its rows (a structurally nonsingular matching), the other
// rows keeping their slacks. Position i holds the column matched to row i.
inline std::vector<int> random_basis(const ColumnSource &cs, int k, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int> js(cs.n);
  for (int j = 0; j < cs.n; ++j) js[j] = j;
  std::shuffle(js.begin(), js.end(), rng);
  std::vector<int> basis(cs.m);
  for (int i = 0; i < cs.m; ++i) basis[i] = cs.n + i;
  int taken = 0;
  for (int j : js) {
    if (taken >= k) break;
    const lu_spcol &c = cs.col[j];
    if (c.len == 0) continue;
    int start = static_cast<int>(rng() % c.len);
    for (int t = 0; t < c.len; ++t) {
      int i = c.ind[(start + t) % c.len];
      if (basis[i] == cs.n + i) {
        basis[i] = j;
        ++taken;
        break;
      }
    }
  }
  std::shuffle(basis.begin(), basis.end(), rng);
  return basis;
}

// Dense copy of the basis matrix (row-major, m x m).
inline std::vector<double> dense_basis(const ColumnSource &cs, const std::vector<int> &basis) {
  int m = cs.m;
  std::vector<double> B(static_cast<size_t>(m) * m, 0.0);
  for (int p = 0; p < m; ++p) {
    const lu_spcol &c = cs.col[basis[p]];
    for (int e = 0; e < c.len; ++e) B[static_cast<size_t>(c.ind[e]) * m + p] += c.val[e];
  }
  return B;
}

// Dense solve with partial pivoting of B x = b (transposed: B^T x = b).
// Returns false when B is numerically singular.
inline bool dense_solve(std::vector<double> B, int m, std::vector<double> b, bool transposed,
                        std::vector<double> *x) {
  if (transposed) {
    for (int i = 0; i < m; ++i)
      for (int j = i + 1; j < m; ++j)
        std::swap(B[static_cast<size_t>(i) * m + j], B[static_cast<size_t>(j) * m + i]);
  }
  for (int k = 0; k < m; ++k) {
    int p = k;
    double best = std::fabs(B[static_cast<size_t>(k) * m + k]);
    for (int i = k + 1; i < m; ++i) {
      double a = std::fabs(B[static_cast<size_t>(i) * m + k]);
      if (a > best) {
        best = a;
        p = i;
      }
    }
    if (best < 1e-12) return false;
    if (p != k) {
      for (int j = 0; j < m; ++j)
        std::swap(B[static_cast<size_t>(k) * m + j], B[static_cast<size_t>(p) * m + j]);
      std::swap(b[k], b[p]);
    }
    double d = B[static_cast<size_t>(k) * m + k];
    for (int i = k + 1; i < m; ++i) {
      double f = B[static_cast<size_t>(i) * m + k] / d;
      if (f == 0.0) continue;
      for (int j = k; j < m; ++j)
        B[static_cast<size_t>(i) * m + j] -= f * B[static_cast<size_t>(k) * m + j];
      b[i] -= f * b[k];
    }
  }
  x->assign(m, 0.0);
  for (int k = m - 1; k >= 0; --k) {
    double s = b[k];
    for (int j = k + 1; j < m; ++j) s -= B[static_cast<size_t>(k) * m + j] * (*x)[j];
    (*x)[k] = s / B[static_cast<size_t>(k) * m + k];
  }
  return true;
}

// An owned work vector of n entries.
struct Vec {
  std::vector<int> ind;
  std::vector<double> val;
  svec v;
  explicit Vec(int n) : ind(n + 1, 0), val(n + 1, 0.0) {
    v.ind = ind.data();
    v.val = val.data();
  }
  void set_dense(const std::vector<double> &x) {
    std::fill(val.begin(), val.end(), 0.0);
    for (size_t i = 0; i < x.size(); ++i) val[i] = x[i];
    v.nnz = -1;
  }
  void set_sparse(const std::vector<double> &x) {
    int k = 0;
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i] != 0.0) {
        ind[k] = static_cast<int>(i);
        val[k] = x[i];
        ++k;
      }
    v.nnz = k;
  }
  std::vector<double> dense(int n) const {
    std::vector<double> x(n, 0.0);
    if (v.nnz < 0) {
      for (int i = 0; i < n; ++i) x[i] = v.val[i];
    } else {
      const double *src = v.xval ? v.xval : v.val;
      for (int k = 0; k < v.nnz; ++k) x[v.ind[k]] = v.xval ? src[v.ind[k]] : src[k];
    }
    return x;
  }
};

inline double max_rel_diff(const std::vector<double> &a, const std::vector<double> &b) {
  double scale = 1.0, d = 0.0;
  for (double v : b) scale = std::max(scale, std::fabs(v));
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d / scale;
}

}  // namespace lutest
