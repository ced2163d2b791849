// Automorphism bookkeeping of the symmetry search: the first leaf, the
// permutation of a later leaf, its test against the graph, the orbit forest
// `theta`, and the stored (fixed points, minimum representatives) slots that
// prune candidate lists.
#include <cstring>

#include "mip/sym/sym.h"

namespace {

unsigned char *fix_of(SymSearch *s, int slot) {
  return s->fix_sets + static_cast<size_t>(slot) * s->N;
}
unsigned char *mcr_of(SymSearch *s, int slot) {
  return s->mcr_sets + static_cast<size_t>(slot) * s->N;
}

int root_of(const int *theta, int v) {
  while (theta[v] != v) v = theta[v];
  return v;
}

}  // namespace

void lsym_initialize_theta(SymSearch *s) {
  for (int v = 0; v < s->N; ++v) s->info->theta[v] = v;
}

void lsym_update_zeta(SymSearch *s) {
  std::memcpy(s->zeta_lab, s->lab, static_cast<size_t>(s->N) * sizeof(int));
  s->zeta_level = s->level;
  s->zeta_set = 1;
  for (int v = 0; v < s->N; ++v) s->gamma[v] = v;
}

int lsym_compare_gamma_g(SymSearch *s) {
  const int N = s->N;
  if (s->scratch_cap < N) return -1;
  const SymGraph *g = &s->graph;
  int *gamma = s->gamma;
  for (int p = 0; p < N; ++p) gamma[s->zeta_lab[p]] = s->lab[p];
  int *mark = s->scratch;
  for (int v = 0; v < N; ++v) mark[v] = 0;
  const int lo = g->nvalues > 0 ? g->ncols + g->nrows : 0;
  const int hi = g->nvalues > 0 ? N : g->ncols;
  for (int x = lo; x < hi; ++x) {
    const int y = gamma[x];
    const int bx = g->adj_start[x], ex = g->adj_start[x + 1];
    const int by = g->adj_start[y], ey = g->adj_start[y + 1];
    if (ex - bx != ey - by) return 0;
    for (int e = bx; e < ex; ++e) mark[gamma[g->adj[e]]] = 1;
    bool ok = true;
    for (int e = by; e < ey && ok; ++e) ok = mark[g->adj[e]] == 1;
    for (int e = bx; e < ex; ++e) mark[gamma[g->adj[e]]] = 0;
    if (!ok) return 0;
  }
  return 1;
}

int lsym_update_store_gamma(SymSearch *s, int slot) {
  const int N = s->N;
  if (s->scratch_cap < N) return 0;
  unsigned char *fix = fix_of(s, slot), *mcr = mcr_of(s, slot);
  std::memset(fix, 0, static_cast<size_t>(N));
  std::memset(mcr, 0, static_cast<size_t>(N));
  int *seen = s->scratch;
  for (int v = 0; v < N; ++v) seen[v] = 0;
  for (int v = 0; v < N; ++v) {
    if (seen[v]) continue;
    if (s->gamma[v] == v) fix[v] = 1;
    mcr[v] = 1;  // v is the smallest unseen vertex of its cycle
    for (int w = v; !seen[w]; w = s->gamma[w]) seen[w] = 1;
  }
  return 1;
}

void lsym_update_store_partition(SymSearch *s, int c, int slot) {
  const int N = s->N;
  unsigned char *fix = fix_of(s, slot), *mcr = mcr_of(s, slot);
  std::memset(fix, 0, static_cast<size_t>(N));
  std::memset(mcr, 0, static_cast<size_t>(N));
  for (int p = 0, start = 0; p < N; ++p) {
    if (s->cellend[p] > c && p < N - 1) continue;
    int least = s->lab[start];
    for (int q = start + 1; q <= p; ++q)
      if (s->lab[q] < least) least = s->lab[q];
    mcr[least] = 1;
    if (p == start) fix[s->lab[p]] = 1;
    start = p + 1;
  }
}

int lsym_gamma_finer_than_theta(const SymSearch *s) {
  const int *theta = s->info->theta;
  for (int v = 0; v < s->N; ++v)
    if (s->gamma[v] != v && theta[v] != theta[s->gamma[v]]) return 0;
  return 1;
}

int lsym_update_theta(SymSearch *s) {
  int *theta = s->info->theta;
  for (int v = 0; v < s->N; ++v) {
    const int w = s->gamma[v];
    if (w == v) continue;
    const int a = root_of(theta, v), b = root_of(theta, w);
    if (a < b) theta[b] = a;
    else if (b < a) theta[a] = b;
  }
  int roots = 0;
  for (int v = 0; v < s->N; ++v) {
    theta[v] = theta[theta[v]];
    if (theta[v] == v) ++roots;
  }
  return roots;
}

int lsym_check_v_in_phi(const SymSearch *s, int slot) {
  const int L = s->level;
  if (L <= 1) return 1;
  const unsigned char *fix = s->fix_sets + static_cast<size_t>(slot) * s->N;
  for (int l = 1; l < L; ++l)
    if (!fix[s->chosen[l]]) return 0;
  return 1;
}

void lsym_update_next_splitted_cell_omega(SymSearch *s, int slot) {
  const int L = s->level;
  const unsigned char *mcr = mcr_of(s, slot);
  const int first = s->cand_first[L], last = s->cand_last[L], old_next = s->cand_next[L];
  // Kept entries are packed at the end, in their order. The cursor goes to
  // the first kept entry at or after the old one, which then counts as
  // done: the next advance moves past it. With no such entry the level is
  // used up.
  int w = last, next = last;
  for (int t = last; t >= first; --t) {
    const int v = s->cand[t];
    if (!mcr[v]) continue;
    if (t >= old_next) next = w;
    s->cand[w--] = v;
  }
  s->cand_first[L] = w + 1;
  s->cand_next[L] = next;
}

int lsym_par_in_P(const SymSearch *s) {
  const int N = s->N, nc = s->ncells, sg = s->singles[s->level];
  return (nc + 4 >= N || N == 2 * nc - sg || N == 2 * nc - sg + 1) ? 1 : 0;
}
