// The search tree of the symmetry search.
//
// The root is the equitable refinement of the colour partition; a node's
// children individualise, one at a time, the vertices of its target cell,
// each followed by refinement. The first leaf is kept; every later leaf
// gives a permutation `gamma` (first leaf onto this leaf) that is kept as a
// generator when it is an automorphism that joins orbits of `theta`. Orbit
// representatives, stored fixed-point/minimum sets and the cheap-partition
// rule prune the tree.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mip/sym/sym.h"
#include "model/model.h"

namespace {

enum Step { DESCEND, NODE, FIRST_LEAF, TEST, AUTOMORPHISM, MISMATCH, BACK, GO_DOWN, DONE };

// Counters of one search (locals of the loop).
struct Walk {
  int first_level = 0;    // deepest level of the current path still on the first path
  int first_vertex = -1;  // vertex the first path took at first_level
  int last_branch = 0;    // level of the last move to a new candidate
  int orbit_done = -1;    // level below which every first-path orbit is done
  int same_orbit = 0;     // candidates of a first-path level in first_vertex's orbit
  int noncheap = 1;       // one more than the deepest non-cheap level of the path
  int leaves = 0;         // leaves reached
  int result = 0;         // error that ends the search
};

int append_generator(SymSearch *s) {
  SymInfo *info = s->info;
  const int n = s->graph.ncols;
  if (info->num_generators >= info->gen_capacity) {
    const int cap = info->gen_capacity + s->options.gen_step;
    const size_t bytes =
        static_cast<size_t>(cap) * static_cast<size_t>(n > 0 ? n : 1) * sizeof(int);
    int *grown = static_cast<int *>(std::realloc(info->generators, bytes));
    if (!grown) return ZQERR_OUT_OF_MEMORY;
    info->generators = grown;
    info->gen_capacity = cap;
  }
  int *g = info->generators + static_cast<size_t>(info->num_generators) * n;
  for (int j = 0; j < n; ++j) g[j] = s->gamma[j];
  ++info->num_generators;
  return 0;
}

// Moves the level's cursor on; the new chosen vertex or -1 when exhausted.
int advance(SymSearch *s, int L) {
  if (s->cand_next[L] < s->cand_last[L]) {
    ++s->cand_next[L];
    s->chosen[L] = s->cand[s->cand_next[L]];
  } else {
    s->chosen[L] = -1;
  }
  return s->chosen[L];
}

// With MIP data: no symmetry is reported when every non-continuous column
// already stands alone at the end of its cell.
bool integers_alone(const SymSearch *s) {
  const ZQmodel *m = s->work_model;
  const int n = s->graph.ncols;
  for (int p = 0; p < n; ++p) {
    const int j = s->lab[p];
    const char t = m->vartype ? m->vartype[j] : 'C';
    if (t == 'C') continue;
    if (s->cellend[p] > s->level) return false;
  }
  return true;
}

int next_slot(SymSearch *s) {
  s->stored = std::min(s->stored + 1, static_cast<int>(SYM_SLOTS));
  return s->stored;
}

Step on_automorphism(SymSearch *s, Walk &w) {
  const int slot = next_slot(s);
  if (!lsym_update_store_gamma(s, slot)) {
    w.result = ZQERR_OUT_OF_MEMORY;
    return DONE;
  }
  if (!lsym_gamma_finer_than_theta(s)) {
    lsym_update_theta(s);
    if (int rc = append_generator(s)) {
      w.result = rc;
      return DONE;
    }
    if (s->options.first_gen_only) return DONE;
    if (s->info->theta[w.first_vertex] != w.first_vertex) {
      s->level = w.first_level;
      return BACK;
    }
  }
  s->level = w.first_level;
  if (s->visited[s->level] == 1) lsym_update_next_splitted_cell_omega(s, slot);
  return BACK;
}

Step on_mismatch(SymSearch *s, Walk &w) {
  const int L0 = s->level;
  s->level = std::min(std::max(w.orbit_done - 1, w.last_branch), w.noncheap - 1);
  if (L0 == w.noncheap) return BACK;
  const int slot = next_slot(s);
  lsym_update_store_partition(s, w.noncheap, slot);
  if (s->visited[s->level] == 1) lsym_update_next_splitted_cell_omega(s, slot);
  return BACK;
}

Step back_first_path(SymSearch *s, Walk &w) {
  int L = s->level;
  const int *theta = s->info->theta;
  if (L < w.first_level) {
    w.first_vertex = s->cand[s->cand_first[L]];
    w.first_level = L;
  }
  for (;;) {
    if (theta[s->chosen[L]] == theta[w.first_vertex]) ++w.same_orbit;
    const int c = advance(s, L);
    if (c < 0) {
      if (w.same_orbit == s->cand_last[L] - s->cand_first[L] + 1 && w.orbit_done == L + 1)
        w.orbit_done = L;
      w.same_orbit = 0;
      s->level = L - 1;
      return BACK;
    }
    if (theta[c] == c) return GO_DOWN;
  }
}

Step back_other(SymSearch *s, Walk &) {
  const int L = s->level;
  if (s->visited[L] == 0 && s->stored > 0)
    for (int slot = 1; slot <= s->stored; ++slot)
      if (lsym_check_v_in_phi(s, slot)) lsym_update_next_splitted_cell_omega(s, slot);
  s->visited[L] = 1;
  if (advance(s, L) < 0) {
    s->level = L - 1;
    return BACK;
  }
  return GO_DOWN;
}

Step on_node(SymSearch *s, Walk &w) {
  const int L = s->level;
  if (s->ncells < s->N) {
    s->chosen[L] = lsym_get_min_splitted_cell(s);
    if (!lsym_par_in_P(s)) w.noncheap = L + 1;
    s->visited[L] = 0;
    s->rebuild_cells = 0;
    return DESCEND;
  }
  if (++w.leaves > s->options.leaf_limit) {
    w.result = ZQERR_ITER_LIMIT;
    return DONE;
  }
  return w.first_level == 0 ? FIRST_LEAF : TEST;
}

}  // namespace

int lsym_search_tree(SymSearch *s) {
  Walk w;
  s->zeta_set = 0;
  lsym_initialize_theta(s);
  s->cand_last[0] = -1;
  s->level = 1;
  if (int rc = lsym_refine(s, -1)) return rc;
  std::memcpy(s->root_lab, s->lab, static_cast<size_t>(s->N) * sizeof(int));
  std::memcpy(s->root_cellend, s->cellend, static_cast<size_t>(s->N) * sizeof(int));
  if (s->options.orbit_only) return 0;
  w.noncheap = lsym_par_in_P(s) ? 1 : 2;
  Step step = DESCEND;
  if (s->ncells == s->N || (s->mip_active && integers_alone(s))) {
    step = FIRST_LEAF;
  } else {
    s->chosen[1] = lsym_get_min_splitted_cell(s);
    s->visited[1] = 0;
  }
  while (step != DONE) {
    // Each region of the loop has its own timer (the first nine are used).
    const int region = static_cast<int>(step);
    const double t0 = lsym_clock(s);
    switch (step) {
      case DESCEND: {
        const int v = s->chosen[s->level];
        ++s->level;
        if (int rc = lsym_refine(s, v)) return rc;
        s->rebuild_cells = 1;
        step = NODE;
        break;
      }
      case NODE:
        step = on_node(s, w);
        break;
      case FIRST_LEAF:
        w.first_level = s->level;
        lsym_update_zeta(s);
        --s->level;
        w.orbit_done = w.first_level;
        step = BACK;
        break;
      case TEST: {
        const int r = lsym_compare_gamma_g(s);
        if (r < 0) return ZQERR_OUT_OF_MEMORY;
        step = r ? AUTOMORPHISM : MISMATCH;
        break;
      }
      case AUTOMORPHISM:
        step = on_automorphism(s, w);
        break;
      case MISMATCH:
        step = on_mismatch(s, w);
        break;
      case BACK:
        if (s->level <= 0) step = DONE;
        else if (s->level <= w.first_level) step = back_first_path(s, w);
        else step = back_other(s, w);
        break;
      case GO_DOWN:
        w.last_branch = s->level;
        if (s->level + 1 < w.noncheap) w.noncheap = s->level + 1;
        step = DESCEND;
        break;
      case DONE:
        break;
    }
    s->t_step[region] += lsym_clock(s) - t0;
  }
  return w.result;
}
