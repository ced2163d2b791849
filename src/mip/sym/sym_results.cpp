// The result record of a symmetry search: filling its orbits at the end of
// a search, releasing it, and the simple queries of the branch and bound.
//
// Orbits of all vertices are kept with the column orbits first, members
// ascending; after an orbit-only search they are the cells of the refined
// colour partition in position order.
#include <cstdlib>
#include <vector>

#include "mip/sym/sym.h"
#include "model/model.h"

namespace {

bool is_int_column(const ZQmodel *m, int j) {
  const char t = m->vartype ? m->vartype[j] : 'C';
  return t == 'B' || t == 'I';
}

// Running offsets, counts and the largest column orbit from the orbit list.
void finish_counts(SymSearch *s, int norbits) {
  SymInfo *info = s->info;
  const int n = s->graph.ncols;
  const ZQmodel *m = s->work_model;
  info->num_orbits = norbits;
  for (int k = 0; k < norbits; ++k) {
    const int b = info->orbit_start[k], e = info->orbit_start[k + 1];
    if (info->orbit_members[b] >= n) continue;
    ++info->num_col_orbits;
    if (is_int_column(m, info->orbit_members[b])) ++info->num_int_orbits;
    if (e - b > info->largest_orbit_size) {
      info->largest_orbit_size = e - b;
      info->largest_orbit_start = b;
    }
  }
}

}  // namespace

void lsym_get_orbit_info(SymSearch *s) {
  SymInfo *info = s->info;
  const int N = s->N;
  info->num_orbits = info->num_col_orbits = info->num_int_orbits = 0;
  info->largest_orbit_size = info->largest_orbit_start = 0;
  if (s->scratch_cap < N || !s->scratch) {
    lsym_log(s, "Orbit information not available.\n");
    return;
  }
  int norbits = 0;
  if (s->options.orbit_only) {
    for (int p = 0; p < N; ++p) info->orbit_members[p] = s->root_lab[p];
    for (int p = 0, start = 0; p < N; ++p) {
      if (s->root_cellend[p] > 1 && p < N - 1) continue;
      info->orbit_start[norbits++] = start;
      start = p + 1;
    }
  } else {
    // Bucket the vertices by root; roots ascending, members ascending.
    const int *theta = info->theta;
    int *count = s->scratch;  // [N]
    for (int v = 0; v < N; ++v) count[v] = 0;
    for (int v = 0; v < N; ++v) ++count[theta[v]];
    int at = 0;
    for (int r = 0; r < N; ++r) {
      if (theta[r] != r) continue;
      info->orbit_start[norbits++] = at;
      const int c = count[r];
      count[r] = at;  // becomes the fill cursor of root r
      at += c;
    }
    for (int v = 0; v < N; ++v) info->orbit_members[count[theta[v]]++] = v;
  }
  info->orbit_start[norbits] = N;
  finish_counts(s, norbits);
}

void ZQIdeleteSymInfo(SymInfo **info) {
  if (!info || !*info) return;
  std::free((*info)->orbit_members);
  std::free((*info)->orbit_start);
  std::free((*info)->theta);
  std::free((*info)->generators);
  std::free(*info);
  *info = nullptr;
}

int ZQIgetNumberOfOrbits(const SymInfo *info) { return info ? info->num_col_orbits : 0; }
int ZQIgetNumberOfIntOrbits(const SymInfo *info) { return info ? info->num_int_orbits : 0; }
int ZQIgetNumberOfGenerators(const SymInfo *info) { return info ? info->num_generators : 0; }

int ZQIgetOrbitFirstIndex(const SymInfo *info, int k) {
  return info->orbit_members[info->orbit_start[k]];
}

int ZQIgetGenerator(const SymInfo *info, int k, int *out) {
  if (k < 0 || k >= info->num_generators) return ZQERR_INDEX_OUT_OF_RANGE;
  const int n = info->ncols;
  const int *g = info->generators + static_cast<size_t>(k) * n;
  for (int j = 0; j < n; ++j) out[j] = g[j];
  return 0;
}

int ZQIgetOrbitInfo(const SymInfo *info, int *work, int work_len, int k, int *members, int *size,
                    int *kind) {
  if (k < 0 || k >= info->num_col_orbits) return ZQERR_INDEX_OUT_OF_RANGE;
  const int b = info->orbit_start[k], e = info->orbit_start[k + 1];
  if (members)
    for (int t = b; t < e; ++t) members[t - b] = info->orbit_members[t];
  if (size) *size = e - b;
  if (kind) return ZQIgetOrbitType(info, k, work, work_len, kind);
  return 0;
}

int ZQIcheckLexicoMin(const SymInfo *info, const int *verts, int count) {
  for (int t = 0; t < count; ++t)
    if (info->theta[verts[t]] != verts[t]) return 0;
  return 1;
}

int lsym_gcd(int a, int b) {
  while (a != 0) {
    const int r = b % a;
    b = a;
    a = r;
  }
  return b;
}
