// Approximate minimum degree ordering (see approx_min_degree.h).
//
// The graph is kept as a quotient graph: eliminated nodes become elements,
// each with the list of the variables it joins, and every variable keeps one
// list, its elements first (elen of them), then its variable neighbours.
// Eliminating a variable me merges its elements into one new element Lme;
// the degrees of the variables of Lme are then bounded from above by the
// approximate external degree, computed from |Le \ Lme| of every element e
// next to them. Elements contained in Lme are absorbed, variables whose
// lists become equal are merged into supervariables, and a variable left
// next to Lme alone is eliminated with the pivot.
#include "linalg/approx_min_degree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

enum : char { kVariable = 0, kElement = 1, kAbsorbed = 2, kDense = 3 };

// Nodes with more neighbours than max(kDenseMin, kDenseFactor sqrt(n)) are
// left out of the elimination and ordered last: each would make every
// degree update of its neighbours scan a long list, and they fill a dense
// trailing block whatever their place.
constexpr double kDenseFactor = 10.0;
constexpr int kDenseMin = 16;

}  // namespace

int approximate_min_degree(int n, const int *colptr, const int *rowind, int *perm,
                           const xsf_poll *poll, double *lnz) {
  if (lnz) *lnz = 0;
  if (n <= 0) return 0;
  if (poll && poll->stop()) return kXsfStopped;

  // Symmetric adjacency lists without the diagonal and without repeats.
  std::vector<int> len(n, 0);
  for (int j = 0; j < n; ++j)
    for (int k = colptr[j]; k < colptr[j + 1]; ++k) {
      const int i = rowind[k];
      if (i < 0 || i >= n || i == j) continue;
      ++len[i];
      ++len[j];
    }
  std::vector<long> pe(static_cast<size_t>(n) + 1, 0);
  for (int j = 0; j < n; ++j) pe[j + 1] = pe[j] + len[j];
  const long total = pe[n];
  std::vector<int> iw(static_cast<size_t>(total + total / 5 + 2L * n + 1));
  {
    std::vector<long> fill(pe.begin(), pe.end() - 1);
    for (int j = 0; j < n; ++j)
      for (int k = colptr[j]; k < colptr[j + 1]; ++k) {
        const int i = rowind[k];
        if (i < 0 || i >= n || i == j) continue;
        iw[fill[i]++] = j;
        iw[fill[j]++] = i;
      }
  }
  std::vector<int> mark(n, -1);
  long pfree = 0;
  // Compacted in place: the write position never passes the read one.
  for (int i = 0; i < n; ++i) {
    const long start = pfree, from = pe[i], to = pe[i] + len[i];
    for (long p = from; p < to; ++p) {
      const int j = iw[p];
      if (mark[j] != i) {
        mark[j] = i;
        iw[pfree++] = j;
      }
    }
    pe[i] = start;
    len[i] = static_cast<int>(pfree - start);
  }
  mark = std::vector<int>();

  std::vector<char> state(n, kVariable);
  const double dense_limit = std::max<double>(kDenseMin, kDenseFactor * std::sqrt(double(n)));
  std::vector<std::pair<int, int>> dense;  // (neighbours, node)
  for (int i = 0; i < n; ++i)
    if (len[i] > dense_limit) {
      state[i] = kDense;
      dense.emplace_back(len[i], i);
    }
  const int ndense = static_cast<int>(dense.size());
  if (ndense > 0) {
    pfree = 0;
    for (int i = 0; i < n; ++i) {
      const long start = pfree, from = pe[i], to = pe[i] + len[i];
      if (state[i] != kDense)
        for (long p = from; p < to; ++p)
          if (state[iw[p]] != kDense) iw[pfree++] = iw[p];
      pe[i] = start;
      len[i] = static_cast<int>(pfree - start);
    }
  }

  // nv: weight of a supervariable (0 once merged into another; negative
  // while it lies in the element being formed). degree: approximate
  // external degree of a variable, weighted size of an element. w: the
  // marks of the elements (0 for absorbed ones).
  std::vector<int> nv(n, 1), elen(n, 0), degree(n, 0), parent(n, -1);
  std::vector<int> head(n, -1), next(n, -1), last(n, -1);
  std::vector<int> hhead(n, -1), hnext(n, -1), touched;
  std::vector<long long> w(n, 1), smark(n, 0);
  long long wflg = 2, stag = 0;
  auto insert = [&](int i, int d) {
    next[i] = head[d];
    last[i] = -1;
    if (head[d] >= 0) last[head[d]] = i;
    head[d] = i;
  };
  auto remove = [&](int i) {
    if (last[i] >= 0)
      next[last[i]] = next[i];
    else
      head[degree[i]] = next[i];
    if (next[i] >= 0) last[next[i]] = last[i];
  };
  for (int i = 0; i < n; ++i)
    if (state[i] == kVariable) {
      degree[i] = len[i];
      insert(i, degree[i]);
    }

  // Room for a new element of up to `need` entries at the end of iw, the
  // live lists moved to the front (grown when they leave too little).
  auto make_room = [&](long need) {
    long live = 0;
    for (int i = 0; i < n; ++i)
      if (state[i] == kVariable || state[i] == kElement) live += len[i];
    const size_t size =
        std::max(iw.size(), static_cast<size_t>((live + need) + (live + need) / 5 + n));
    std::vector<int> fresh(size);
    long q = 0;
    for (int i = 0; i < n; ++i) {
      if (state[i] != kVariable && state[i] != kElement) continue;
      std::copy(iw.begin() + pe[i], iw.begin() + pe[i] + len[i], fresh.begin() + q);
      pe[i] = q;
      q += len[i];
    }
    iw.swap(fresh);
    pfree = q;
  };

  const int nd = n - ndense;
  int nel = 0, mindeg = 0;
  // Entries of L: a pivot of f nodes whose element joins d more adds a
  // dense triangle of f and an f x d block (and, as a bound, a row for each
  // dense node).
  double lcount = 0;
  std::vector<int> pivots;
  pivots.reserve(nd);
  while (nel < nd) {
    if (poll && poll->stop()) return kXsfStopped;
    while (head[mindeg] < 0) ++mindeg;
    const int me = head[mindeg];
    remove(me);
    const int elenme = elen[me];
    int nvpiv = nv[me];
    nel += nvpiv;
    nv[me] = -nvpiv;

    // The new element: the variables of me's elements and its own.
    long need = len[me] - elenme;
    for (long p = pe[me]; p < pe[me] + elenme; ++p)
      if (state[iw[p]] == kElement) need += len[iw[p]];
    if (pfree + need > static_cast<long>(iw.size())) make_room(need);
    long long degme = 0;
    const long pme1 = pfree;
    auto add = [&](int i) {
      if (state[i] != kVariable || nv[i] <= 0) return;
      degme += nv[i];
      nv[i] = -nv[i];
      iw[pfree++] = i;
      remove(i);
    };
    {
      const long p0 = pe[me];
      const int lenme = len[me];
      for (int k = 0; k < lenme; ++k) {
        const int j = iw[p0 + k];
        if (k < elenme) {
          if (state[j] != kElement) continue;
          for (long q = pe[j], qe = pe[j] + len[j]; q < qe; ++q) add(iw[q]);
          state[j] = kAbsorbed;
          parent[j] = me;
          w[j] = 0;
        } else {
          add(j);
        }
      }
    }
    const long pme2 = pfree;
    pe[me] = pme1;
    len[me] = static_cast<int>(pme2 - pme1);
    elen[me] = 0;
    state[me] = kElement;

    // |Le \ Lme| of every element next to Lme, as w[e] - wflg.
    for (long p = pme1; p < pme2; ++p) {
      const int i = iw[p];
      const int nvi = -nv[i];
      const long long wnvi = wflg - nvi;
      for (long q = pe[i], qe = pe[i] + elen[i]; q < qe; ++q) {
        const int e = iw[q];
        if (state[e] != kElement) continue;
        const long long we = w[e];
        if (we >= wflg)
          w[e] = we - nvi;
        else if (we != 0)
          w[e] = degree[e] + wnvi;
      }
    }

    // Degree update of the variables of Lme, their lists pruned; me goes
    // first in each.
    for (long p = pme1; p < pme2; ++p) {
      const int i = iw[p];
      const long p1 = pe[i], p2 = p1 + elen[i], p4 = p1 + len[i];
      long pn = p1;
      long long deg = 0;
      unsigned long long hash = 0;
      for (long q = p1; q < p2; ++q) {
        const int e = iw[q];
        if (state[e] != kElement) continue;
        const long long dext = w[e] - wflg;
        if (dext > 0) {
          deg += dext;
          iw[pn++] = e;
          hash += static_cast<unsigned>(e);
        } else {
          // Le lies inside Lme: absorbed.
          state[e] = kAbsorbed;
          parent[e] = me;
          w[e] = 0;
        }
      }
      elen[i] = static_cast<int>(pn - p1) + 1;
      const long p3 = pn;
      for (long q = p2; q < p4; ++q) {
        const int j = iw[q];
        if (state[j] != kVariable || nv[j] <= 0) continue;
        deg += nv[j];
        iw[pn++] = j;
        hash += static_cast<unsigned>(j);
      }
      if (elen[i] == 1 && p3 == pn) {
        // Next to Lme alone: eliminated with me.
        const int nvi = -nv[i];
        parent[i] = me;
        state[i] = kAbsorbed;
        degme -= nvi;
        nvpiv += nvi;
        nel += nvi;
        nv[i] = 0;
        elen[i] = 0;
        len[i] = 0;
        continue;
      }
      degree[i] = static_cast<int>(std::min<long long>(degree[i], deg));
      // me first: the list lost me or an absorbed element, so pn < p4.
      iw[pn] = iw[p3];
      iw[p3] = iw[p1];
      iw[p1] = me;
      len[i] = static_cast<int>(pn - p1) + 1;
      const int h = static_cast<int>(hash % static_cast<unsigned>(n));
      if (hhead[h] < 0) touched.push_back(h);
      hnext[i] = hhead[h];
      hhead[h] = i;
    }
    degree[me] = static_cast<int>(degme);
    wflg += static_cast<long long>(n) + 1;

    // Supervariables: variables of Lme with equal lists are merged.
    for (int h : touched) {
      int i = hhead[h];
      hhead[h] = -1;
      for (; i >= 0; i = hnext[i]) {
        if (nv[i] == 0) continue;
        ++stag;
        for (long q = pe[i] + 1; q < pe[i] + len[i]; ++q) smark[iw[q]] = stag;
        int prev = i;
        for (int j = hnext[i]; j >= 0;) {
          const int jn = hnext[j];
          bool same = len[j] == len[i] && elen[j] == elen[i];
          for (long q = pe[j] + 1; same && q < pe[j] + len[j]; ++q) same = smark[iw[q]] == stag;
          if (same) {
            nv[i] += nv[j];  // both negative
            nv[j] = 0;
            state[j] = kAbsorbed;
            parent[j] = i;
            elen[j] = len[j] = 0;
            hnext[prev] = jn;
          } else {
            prev = j;
          }
          j = jn;
        }
      }
    }
    touched.clear();

    // Final degrees; Lme keeps its remaining supervariables.
    const int nleft = nd - nel;
    long q = pme1;
    for (long p = pme1; p < pme2; ++p) {
      const int i = iw[p];
      const int nvi = -nv[i];
      if (nvi <= 0) continue;
      nv[i] = nvi;
      long long d = std::min<long long>(degree[i] + degme - nvi, nleft - nvi);
      if (d < 0) d = 0;
      degree[i] = static_cast<int>(d);
      insert(i, degree[i]);
      mindeg = std::min(mindeg, degree[i]);
      iw[q++] = i;
    }
    nv[me] = nvpiv;
    {
      const double f = nvpiv, d = static_cast<double>(degme) + ndense;
      lcount += f * (f - 1) / 2 + f * d;
    }
    len[me] = static_cast<int>(q - pme1);
    pfree = q;
    w[me] = 1;
    pivots.push_back(me);
  }

  // Each pivot is followed by the nodes eliminated with it: its merged
  // variables and those eliminated next to it alone, found by following the
  // parents to the first pivot (paths shortened on the way).
  const int np = static_cast<int>(pivots.size());
  std::vector<int> rank(n, -1), count(static_cast<size_t>(np) + 1, 0);
  for (int k = 0; k < np; ++k) rank[pivots[k]] = k;
  std::vector<int> owner(n, -1);
  for (int j = 0; j < n; ++j) {
    if (state[j] == kDense || rank[j] >= 0) continue;
    int x = j;
    while (rank[x] < 0) x = parent[x];
    for (int y = j; y != x;) {
      const int up = parent[y];
      parent[y] = x;
      y = up;
    }
    owner[j] = rank[x];
    ++count[rank[x] + 1];
  }
  for (int k = 0; k < np; ++k) count[k + 1] += count[k] + 1;
  // count[k] is now the position of pivot k; its members follow it.
  std::vector<int> pos(count.begin(), count.end() - 1);
  for (int k = 0; k < np; ++k) perm[pos[k]++] = pivots[k];
  for (int j = 0; j < n; ++j)
    if (owner[j] >= 0) perm[pos[owner[j]]++] = j;
  // The dense nodes last, fewest neighbours first.
  std::sort(dense.begin(), dense.end());
  for (int k = 0; k < ndense; ++k) perm[nd + k] = dense[k].second;
  if (lnz) *lnz = lcount + static_cast<double>(ndense) * (ndense - 1) / 2;
  return 0;
}
