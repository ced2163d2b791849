// How the generators act on one column orbit (its kind), and the column
// orbits of the subgroup that keeps a set of fixed columns together.
//
// Kind 2: every generator is one cycle through the whole orbit; kind 1: the
// orbit looks like a full symmetric group (two members, or every order
// 2..s met among the generators); kind 0 otherwise. The stabiliser orbits
// use only generators that map the fixed set onto itself, so they may be
// finer than the true stabiliser's orbits but never wrong.
#include "mip/sym/sym.h"

int ZQIgetOrbitType(const SymInfo *info, int k, int *work, int work_len, int *kind) {
  if (k < 0 || k >= info->num_col_orbits) return ZQERR_INDEX_OUT_OF_RANGE;
  const int b = info->orbit_start[k], s = info->orbit_start[k + 1] - b;
  const int ng = info->num_generators, n = info->ncols;
  if (s == 1 || ng == 0) {
    *kind = 0;
    return 0;
  }
  if (s == 2 || ng == s - 1) {
    *kind = 1;
    return 0;
  }
  if (!work || work_len < n + 2 * s + ng) return ZQERR_OUT_OF_MEMORY;
  int *mark = work;              // [n] member seen in the current generator
  int *present = work + n;       // [s + 1] orders met
  for (int j = 0; j < n; ++j) mark[j] = 0;
  for (int o = 0; o <= s; ++o) present[o] = 0;
  const int *members = info->orbit_members + b;
  bool all_full_cycles = true;
  for (int g = 0; g < ng; ++g) {
    const int *gen = info->generators + static_cast<size_t>(g) * n;
    long long order = 1;
    int cycles = 0;
    for (int t = 0; t < s; ++t) {
      const int j = members[t];
      if (mark[j]) continue;
      int len = 0;
      for (int x = j; !mark[x]; x = gen[x]) {
        mark[x] = 1;
        ++len;
      }
      ++cycles;
      if (order <= s) order = order / lsym_gcd(static_cast<int>(order), len) * len;
    }
    for (int t = 0; t < s; ++t) mark[members[t]] = 0;
    if (!(cycles == 1)) all_full_cycles = false;
    if (order <= s) present[order] = 1;
  }
  if (all_full_cycles) {
    *kind = 2;
    return 0;
  }
  bool every = true;
  for (int o = 2; o <= s; ++o) every = every && present[o];
  *kind = every ? 1 : 0;
  return 0;
}

int ZQIgetStabilizerOrbits(const SymInfo *info, const int *fixed, int nfixed, int *work,
                           int work_len, int *members, int *starts, int *count) {
  const int n = info->ncols;
  if (nfixed <= 0) {
    for (int j = 0; j < n; ++j) members[j] = info->orbit_members[j];
    for (int k = 0; k <= info->num_col_orbits; ++k)
      starts[k] = k < info->num_col_orbits ? info->orbit_start[k] : n;
    *count = info->num_col_orbits;
    return 0;
  }
  if (!work || work_len < 3 * n) return ZQERR_OUT_OF_MEMORY;
  int *is_fixed = work, *root = work + n, *fill = work + 2 * n;
  for (int j = 0; j < n; ++j) {
    is_fixed[j] = 0;
    root[j] = j;
  }
  for (int t = 0; t < nfixed; ++t) {
    if (fixed[t] < 0 || fixed[t] >= n) return ZQERR_INDEX_OUT_OF_RANGE;
    is_fixed[fixed[t]] = 1;
  }
  for (int g = 0; g < info->num_generators; ++g) {
    const int *gen = info->generators + static_cast<size_t>(g) * n;
    bool keeps = true;
    for (int t = 0; t < nfixed && keeps; ++t) keeps = is_fixed[gen[fixed[t]]] != 0;
    if (!keeps) continue;
    for (int j = 0; j < n; ++j) {
      if (gen[j] == j) continue;
      int a = j, c = gen[j];
      while (root[a] != a) a = root[a];
      while (root[c] != c) c = root[c];
      if (a < c) root[c] = a;
      else if (c < a) root[a] = c;
    }
    for (int j = 0; j < n; ++j) root[j] = root[root[j]];
  }
  // Classes by ascending root, members ascending.
  for (int j = 0; j < n; ++j) fill[j] = 0;
  for (int j = 0; j < n; ++j) ++fill[root[j]];
  int norb = 0, at = 0;
  for (int r = 0; r < n; ++r) {
    if (root[r] != r) continue;
    starts[norb++] = at;
    const int c = fill[r];
    fill[r] = at;
    at += c;
  }
  starts[norb] = n;
  for (int j = 0; j < n; ++j) members[fill[root[j]]++] = j;
  *count = norb;
  return 0;
}
