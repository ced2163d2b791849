// Partition of the variables of a dense symmetric quadratic matrix into
// groups of mutually compatible variables: two variables are compatible when
// both diagonal entries are positive and their 2 x 2 principal minor is
// non-negative, so the 2 x 2 block is positive semidefinite. Isolated
// variables come first, one group each; the rest are taken greedily as
// maximum cliques of the still ungrouped ones (Bron-Kerbosch with pivoting).
#include <vector>

#include "global/qpbox/qpbox.h"

namespace {

// Row-major n by n adjacency, symmetric with a zero diagonal, so no vertex counts as its own
// neighbour.
struct Graph {
  int n;
  const int *adj;
  bool at(int a, int b) const { return adj[static_cast<size_t>(a) * n + b] != 0; }
};

// Keeps the members of from adjacent to v, in their order; to is cleared first, so it must not
// share storage with from.
void split(const Graph &g, int v, const int *from, int cnt, std::vector<int> &to) {
  to.clear();
  for (int k = 0; k < cnt; ++k)
    if (g.at(v, from[k])) to.push_back(from[k]);
}

}  // namespace

// Extends the clique R[0..depth). P holds vertices that can still join it, X those already
// branched on; both contain only neighbours of every member of R. best_size comes in as the size
// to beat, and a clique of equal size does not replace best.
int Bron_Kerbosch2(int n, const int *adjacency, int *best_size, int *best, int depth, int *R, int np,
                   int *P, int nx, int *X) {
  if (np == 0) {
    // With X non-empty, R could still grow by a vertex whose branch was handled earlier, so it is
    // not maximal.
    if (nx == 0 && depth > *best_size) {
      *best_size = depth;
      for (int k = 0; k < depth; ++k) best[k] = R[k];
    }
    return 0;
  }
  std::vector<int> W, branch, P2, X2, Pl, Xl;
  try {
    W.reserve(2 * (np + nx));
    // Working copies, because the loop below moves vertices from P to X while the caller's arrays
    // stay unchanged.
    Pl.assign(P, P + np), Xl.assign(X, X + nx);
  } catch (...) {
    return 2001;
  }
  const Graph g{n, adjacency};
  W.assign(P, P + np);
  W.insert(W.end(), X, X + nx);
  int pivot = W[0], most = -1;
  for (int w : W) {
    int d = 0;
    for (int u : W) d += g.at(w, u);
    if (d > most) most = d, pivot = w;
  }
  // A maximal clique contains the pivot or one of its non-neighbours, so neighbours need no branch
  // here. A pivot from P is itself branched on, its diagonal entry being zero.
  for (int v : Pl)
    if (!g.at(pivot, v)) branch.push_back(v);
  for (int v : branch) {
    split(g, v, Pl.data(), static_cast<int>(Pl.size()), P2);
    split(g, v, Xl.data(), static_cast<int>(Xl.size()), X2);
    R[depth] = v;
    // Even taking all of P2 must beat the best: at depth 2 with one candidate left the limit is 4,
    // so a best of 4 skips the call.
    if (depth + 1 + static_cast<int>(P2.size()) > *best_size)
      if (int rc = Bron_Kerbosch2(n, adjacency, best_size, best, depth + 1, R, static_cast<int>(P2.size()),
                                  P2.data(), static_cast<int>(X2.size()), X2.data()))
        return rc;
    for (size_t k = 0; k < Pl.size(); ++k)
      if (Pl[k] == v) {
        Pl.erase(Pl.begin() + static_cast<long>(k));
        break;
      }
    Xl.push_back(v);
  }
  return 0;
}

// Group g is order[starts[g]] up to order[starts[g + 1]], so starts needs n + 1 entries and order
// n. Q is read column-major.
int Q_partition_cliques(int n, const double *Q, int *count, int *starts, int *order) {
  *count = 0;
  starts[0] = 0;
  if (n <= 0) return 0;
  std::vector<int> adj, grouped, best, R, P, X, P2, X2;
  try {
    adj.assign(static_cast<size_t>(n) * n, 0);
    grouped.assign(n, 0), best.assign(n, 0), R.assign(n, 0);
  } catch (...) {
    return 2001;
  }
  auto q = [&](int r, int c) { return Q[static_cast<size_t>(c) * n + r]; };
  // Diagonals 4 and 1 accept an off-diagonal 2 (4 <= 4) but not 3 (9 > 4).
  for (int j = 0; j < n; ++j)
    for (int l = j + 1; l < n; ++l)
      if (q(j, j) > 0 && q(l, l) > 0 && q(j, l) * q(j, l) <= q(j, j) * q(l, l))
        adj[static_cast<size_t>(j) * n + l] = adj[static_cast<size_t>(l) * n + j] = 1;
  const Graph g{n, adj.data()};
  int placed = 0;
  for (int j = 0; j < n; ++j) {
    bool lone = true;
    for (int l = 0; l < n && lone; ++l) lone = !g.at(j, l);
    if (!lone) continue;
    grouped[j] = 1, order[placed++] = j;
    starts[++*count] = placed;
  }
  // Each round searches the ungrouped vertices afresh; one whose neighbours are all grouped ends
  // up alone.
  while (placed < n) {
    P.clear(), X.clear();
    for (int j = 0; j < n; ++j)
      if (!grouped[j]) P.push_back(j);
    int best_size = 0, pivot = P[0], most = -1;
    for (int v : P) {
      int d = 0;
      for (int u : P) d += g.at(v, u);
      if (d > most) most = d, pivot = v;
    }
    // The loop erases from P, so it walks a copy.
    const std::vector<int> all = P;
    for (int t : all) {
      if (g.at(pivot, t)) continue;
      split(g, t, P.data(), static_cast<int>(P.size()), P2);
      split(g, t, X.data(), static_cast<int>(X.size()), X2);
      if (1 + static_cast<int>(P2.size()) > best_size) {
        R[0] = t;
        if (int rc = Bron_Kerbosch2(n, adj.data(), &best_size, best.data(), 1, R.data(),
                                    static_cast<int>(P2.size()), P2.data(), static_cast<int>(X2.size()),
                                    X2.data()))
          return rc;
      }
      for (size_t k = 0; k < P.size(); ++k)
        if (P[k] == t) {
          P.erase(P.begin() + static_cast<long>(k));
          break;
        }
      X.push_back(t);
    }
    if (best_size == 0) best[0] = all[0], best_size = 1;  // never loop without progress
    for (int k = 0; k < best_size; ++k) grouped[best[k]] = 1, order[placed++] = best[k];
    starts[++*count] = placed;
  }
  return 0;
}
