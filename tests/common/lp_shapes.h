// Generated sparse LPs at any size, for the scale benchmark and its small
// test instances: a chain of difference rows, a staircase of production
// periods linked by stock, a sparse transportation model, and three shapes
// whose equality rows form long elimination chains (a three-term equality
// chain, a difference chain anchored at a fixed column, and a staircase
// with free backlog), and square feasibility systems whose singleton rows
// cascade through the whole model (a lower-triangular band, a binary tree,
// a grid anchored at its corner). Every shape is feasible and bounded; the
// data come from a fixed-seed generator, so a size always gives the same
// model.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo.h"

namespace tarvo_test {

// A model by columns, ready for ZQloadLPData.
struct ShapeLp {
  std::string name;
  int objsense = 1;
  std::vector<double> c, b, lb, ub, vals;
  std::string types;
  std::vector<int> beg{0}, rows;

  int ncols() const { return static_cast<int>(c.size()); }
  int nrows() const { return static_cast<int>(b.size()); }
  // Opens a new column with cost `cost` and bounds [lo, up].
  void column(double cost, double lo, double up) {
    if (!c.empty()) beg.push_back(static_cast<int>(rows.size()));
    c.push_back(cost);
    lb.push_back(lo);
    ub.push_back(up);
  }
  void entry(int row, double v) {
    rows.push_back(row);
    vals.push_back(v);
  }
  void close() { beg.push_back(static_cast<int>(rows.size())); }
  int load(ZQmodel *m) const {
    return ZQloadLPData(m, nrows(), ncols(), objsense, 0.0, c.data(), b.data(), types.data(),
                        static_cast<int>(vals.size()), beg.data(), nullptr, vals.data(),
                        rows.data(), lb.data(), ub.data());
  }
};

// Largest violation of the rows (relative to 1 + |rhs|) and of the bounds
// by the point x.
inline void shape_point_violation(const ShapeLp &lp, const std::vector<double> &x,
                                  double *row_viol, double *bound_viol) {
  std::vector<double> act(static_cast<size_t>(lp.nrows()), 0.0);
  double bv = 0;
  for (int j = 0; j < lp.ncols(); ++j) {
    const double v = x[static_cast<size_t>(j)];
    bv = std::max({bv, lp.lb[static_cast<size_t>(j)] - v, v - lp.ub[static_cast<size_t>(j)]});
    for (int p = lp.beg[static_cast<size_t>(j)]; p < lp.beg[static_cast<size_t>(j) + 1]; ++p)
      act[static_cast<size_t>(lp.rows[static_cast<size_t>(p)])] +=
          lp.vals[static_cast<size_t>(p)] * v;
  }
  double rv = 0;
  for (int i = 0; i < lp.nrows(); ++i) {
    const double r = lp.b[static_cast<size_t>(i)], a = act[static_cast<size_t>(i)];
    const char t = lp.types[static_cast<size_t>(i)];
    double d = 0;
    if (t == 'E') d = std::fabs(a - r);
    if (t == 'L') d = std::max(0.0, a - r);
    if (t == 'G') d = std::max(0.0, r - a);
    rv = std::max(rv, d / (1 + std::fabs(r)));
  }
  *row_viol = rv;
  *bound_viol = bv;
}

// The larger of the two.
inline double shape_violation(const ShapeLp &lp, const std::vector<double> &x) {
  double rv = 0, bv = 0;
  shape_point_violation(lp, x, &rv, &bv);
  return std::max(rv, bv);
}

// Fixed-seed generator (splitmix64).
class ShapeRandom {
 public:
  explicit ShapeRandom(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() >> 11) * 0x1.0p-53; }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t s_;
};

// Chain: columns x_0..x_n in [0, 10] with random costs of both signs and
// rows x_i - x_{i+1} <= r_i (n rows, 2n nonzeros).
inline ShapeLp shape_chain(int n, uint64_t seed = 1) {
  ShapeRandom rnd(seed);
  ShapeLp lp;
  lp.name = "chain";
  for (int i = 0; i < n; ++i) {
    lp.b.push_back(rnd.uniform(-0.5, 2.0));
    lp.types.push_back('L');
  }
  for (int j = 0; j <= n; ++j) {
    lp.column(rnd.uniform(-1.0, 1.0), 0.0, 10.0);
    if (j > 0) lp.entry(j - 1, -1.0);
    if (j < n) lp.entry(j, 1.0);
  }
  lp.close();
  return lp;
}

// Staircase: T periods with production p_t in [0, cap_t], overtime o_t in
// [0, inf) and stock s_t; stock balance s_{t-1} + p_t + o_t - s_t = d_t and
// a stock limit s_t <= 3 d_t as a row: 2T rows, about 5T nonzeros.
inline ShapeLp shape_staircase(int periods, uint64_t seed = 2) {
  ShapeRandom rnd(seed);
  ShapeLp lp;
  lp.name = "staircase";
  std::vector<double> demand(static_cast<size_t>(periods));
  for (int t = 0; t < periods; ++t) {
    demand[static_cast<size_t>(t)] = rnd.uniform(5.0, 15.0);
    lp.b.push_back(demand[static_cast<size_t>(t)]);  // balance row 2t
    lp.types.push_back('E');
    lp.b.push_back(3 * demand[static_cast<size_t>(t)]);  // stock limit row 2t+1
    lp.types.push_back('L');
  }
  for (int t = 0; t < periods; ++t) {
    lp.column(rnd.uniform(1.0, 2.0), 0.0, rnd.uniform(6.0, 14.0));  // p_t
    lp.entry(2 * t, 1.0);
    lp.column(rnd.uniform(4.0, 6.0), 0.0, 1e30);  // o_t
    lp.entry(2 * t, 1.0);
    lp.column(rnd.uniform(0.1, 0.3), 0.0, 1e30);  // s_t
    lp.entry(2 * t, -1.0);
    lp.entry(2 * t + 1, 1.0);
    if (t + 1 < periods) lp.entry(2 * (t + 1), 1.0);
  }
  lp.close();
  return lp;
}

// Sparse transportation: S sources with supply rows sum_j x_sj <= a_s and
// D = S sinks with demand rows sum_s x_sj >= b_j; each source ships to
// `degree` sinks (its own sink among them, so the model is feasible). 2S
// rows, degree * S columns, 2 * degree * S nonzeros.
inline ShapeLp shape_transport(int sources, int degree = 4, uint64_t seed = 3) {
  ShapeRandom rnd(seed);
  ShapeLp lp;
  lp.name = "transport";
  for (int s = 0; s < sources; ++s) {
    lp.b.push_back(rnd.uniform(20.0, 30.0));  // supply row s
    lp.types.push_back('L');
  }
  for (int j = 0; j < sources; ++j) {
    lp.b.push_back(rnd.uniform(5.0, 15.0));  // demand row S + j
    lp.types.push_back('G');
  }
  for (int s = 0; s < sources; ++s)
    for (int k = 0; k < degree; ++k) {
      const int sink = k == 0 ? s : rnd.below(sources);
      lp.column(rnd.uniform(1.0, 10.0), 0.0, 1e30);
      lp.entry(s, 1.0);
      lp.entry(sources + sink, 1.0);
    }
  lp.close();
  return lp;
}

// Equality chain: columns x_0..x_{n+1} in [0, 10] and rows
// a_i x_i + b_i x_{i+1} + c_i x_{i+2} = r_i with r = A x* for a point x*
// inside the box (n rows, 3n nonzeros). Substituting a column through its
// row passes the chain on to the next row, so eliminations follow each
// other down the whole chain.
inline ShapeLp shape_eqchain(int n, uint64_t seed = 4) {
  ShapeRandom rnd(seed);
  ShapeLp lp;
  lp.name = "eqchain";
  std::vector<double> x(static_cast<size_t>(n) + 2);
  for (double &v : x) v = rnd.uniform(2.0, 8.0);
  std::vector<double> a(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double r = 0;
    for (int k = 0; k < 3; ++k) {
      // The middle term dominates its row, so the chain's matrix is well
      // conditioned whichever columns the basis takes.
      const double v = k == 1 ? -rnd.uniform(1.0, 2.0) : rnd.uniform(0.1, 0.4);
      a[3 * static_cast<size_t>(i) + k] = v;
      r += v * x[static_cast<size_t>(i + k)];
    }
    lp.b.push_back(r);
    lp.types.push_back('E');
  }
  for (int j = 0; j < n + 2; ++j) {
    lp.column(rnd.uniform(-1.0, 1.0), 0.0, 10.0);
    for (int k = 2; k >= 0; --k) {
      const int i = j - k;
      if (i >= 0 && i < n) lp.entry(i, a[3 * static_cast<size_t>(i) + k]);
    }
  }
  lp.close();
  return lp;
}

// Anchored chain: x_0 fixed at 1 and rows x_{i+1} - x_i = d_i, every x in
// [-1e4, 1e4] (n rows, 2n nonzeros). The fixing runs down the chain, so the
// presolve empties the model.
inline ShapeLp shape_anchored(int n, uint64_t seed = 5) {
  ShapeRandom rnd(seed);
  ShapeLp lp;
  lp.name = "anchored";
  for (int i = 0; i < n; ++i) {
    lp.b.push_back(rnd.uniform(-1.0, 1.0));
    lp.types.push_back('E');
  }
  for (int j = 0; j <= n; ++j) {
    if (j == 0)
      lp.column(1.0, 1.0, 1.0);
    else
      lp.column(rnd.uniform(-1.0, 1.0), -1e4, 1e4);
    if (j > 0) lp.entry(j - 1, 1.0);
    if (j < n) lp.entry(j, -1.0);
  }
  lp.close();
  return lp;
}

// Backlog staircase: T periods with production p_t in [0, cap_t] and a
// free stock s_t (negative is backlog) in balance rows
// s_{t-1} + p_t - s_t = d_t, backlog paid at the end of the horizon by a
// last row s_T >= 0 (T + 1 rows, about 3T nonzeros). Each free stock column
// sits in two balance rows, so eliminating them merges the balance rows
// one into the next.
inline ShapeLp shape_backlog(int periods, uint64_t seed = 6) {
  ShapeRandom rnd(seed);
  ShapeLp lp;
  lp.name = "backlog";
  for (int t = 0; t < periods; ++t) {
    lp.b.push_back(rnd.uniform(5.0, 10.0));  // balance row t
    lp.types.push_back('E');
  }
  lp.b.push_back(0.0);  // end-of-horizon row: s_T >= 0
  lp.types.push_back('G');
  for (int t = 0; t < periods; ++t) {
    lp.column(rnd.uniform(1.0, 2.0), 0.0, rnd.uniform(8.0, 14.0));  // p_t
    lp.entry(t, 1.0);
    lp.column(rnd.uniform(0.1, 0.3), -1e30, 1e30);  // s_t
    lp.entry(t, -1.0);
    lp.entry(t + 1 < periods ? t + 1 : periods, 1.0);
  }
  lp.close();
  return lp;
}

// A square feasibility system: n equality rows and n columns in [0, inf)
// with zero costs, three entries per column (fewer at the edges), integer
// coefficients and right-hand sides b = A x* for an integer point x* >= 0
// (entries below xmax), so every substitution is exact. The diagonal entry
// (in dlo..dhi) outweighs the +-1 entries of its row, so the system is well
// conditioned and a solve without the presolve meets the same point. rows_of(j, out) gives the rows
// of column j, the first one the row whose singleton fixes it; order says
// how rows and columns are written (0 as numbered, 1 reversed, 2
// shuffled), so a shape can be handed to the presolve in an order that runs
// against its cascade.
template <class RowsOf>
inline ShapeLp shape_square(const char *name, int n, uint64_t seed, double xmax, int dlo, int dhi,
                            RowsOf rows_of, int order) {
  ShapeRandom rnd(seed);
  ShapeLp lp;
  lp.name = name;
  std::vector<int> rperm(static_cast<size_t>(n)), cperm(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rperm[static_cast<size_t>(i)] = cperm[static_cast<size_t>(i)] = i;
  if (order == 1)
    for (int i = 0; i < n; ++i)
      rperm[static_cast<size_t>(i)] = cperm[static_cast<size_t>(i)] = n - 1 - i;
  if (order == 2)
    for (int i = n - 1; i > 0; --i) {
      std::swap(rperm[static_cast<size_t>(i)], rperm[static_cast<size_t>(rnd.below(i + 1))]);
      std::swap(cperm[static_cast<size_t>(i)], cperm[static_cast<size_t>(rnd.below(i + 1))]);
    }
  std::vector<double> x(static_cast<size_t>(n));
  for (double &v : x) v = std::floor(rnd.uniform(0.0, xmax));
  lp.b.assign(static_cast<size_t>(n), 0.0);
  lp.types.assign(static_cast<size_t>(n), 'E');
  // Column positions in the file: column j of the structure is written as
  // file column cperm[j]; entries are gathered per file column first.
  std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(n));
  std::vector<int> out;
  for (int j = 0; j < n; ++j) {
    out.clear();
    rows_of(j, out);
    auto &col = cols[static_cast<size_t>(cperm[static_cast<size_t>(j)])];
    for (size_t k = 0; k < out.size(); ++k) {
      const double v = k == 0 ? dlo + rnd.below(dhi - dlo + 1) : (rnd.below(2) ? 1.0 : -1.0);
      const int r = rperm[static_cast<size_t>(out[k])];
      col.push_back({r, v});
      lp.b[static_cast<size_t>(r)] += v * x[static_cast<size_t>(j)];
    }
    std::sort(col.begin(), col.end());
  }
  for (const auto &col : cols) {
    lp.column(0.0, 0.0, 1e30);
    for (const auto &e : col) lp.entry(e.first, e.second);
  }
  lp.close();
  return lp;
}

// Lower-triangular band: column j in rows j, j+1, j+2 (3n - 3 entries).
// Row 0 is a singleton; fixing its column leaves row 1 a singleton, and so
// on down the band. The file has rows and columns in reverse order, so the
// cascade runs from the last row to the first.
inline ShapeLp shape_lowtri(int n, uint64_t seed = 7) {
  return shape_square(
      "lowtri", n, seed, 1.6e5, 3, 4,
      [n](int j, std::vector<int> &out) {
        for (int k = 0; k < 3 && j + k < n; ++k) out.push_back(j + k);
      },
      1);
}

// Binary-tree flow system in heap order: column j in its own row, its
// parent's and its grandparent's (3n - 3 entries). The leaves' rows are
// singletons; the fixings climb the tree to the root, against the order.
inline ShapeLp shape_bintree(int n, uint64_t seed = 8) {
  return shape_square(
      "bintree", n, seed, 6e4, 7, 9,
      [](int j, std::vector<int> &out) {
        out.push_back(j);
        if (j > 0) out.push_back((j - 1) / 2);
        if (j > 2) out.push_back(((j - 1) / 2 - 1) / 2);
      },
      0);
}

// Grid of w x w cells (w = floor(sqrt(n))): column (r, c) in the rows of
// cells (r, c), (r + 1, c) and (r, c + 1). The corner row is a singleton,
// the boundary rows doubletons; the fixings sweep the grid by diagonals.
// Rows and columns are written in a shuffled order.
inline ShapeLp shape_grid(int n, uint64_t seed = 9) {
  const int w = std::max(2, static_cast<int>(std::sqrt(static_cast<double>(n))));
  return shape_square(
      "grid", w * w, seed, 1.6e5, 3, 4,
      [w](int j, std::vector<int> &out) {
        const int r = j / w, c = j % w;
        out.push_back(j);
        if (r + 1 < w) out.push_back(j + w);
        if (c + 1 < w) out.push_back(j + 1);
      },
      2);
}

}  // namespace tarvo_test
