// Work arrays of one symmetry search and the colour partition it starts
// from.
//
// Columns, rows and value vertices are coloured by their type, degree and
// values (bounds, costs, right-hand sides, coefficient values). Values are
// equal within value_tol of the first value of a cell, so a cell never
// spans more than that: automorphisms are later tested on edges only, and a
// chain of close values must not make distant values interchangeable. The
// boundless partition of the nested solves (sym_nested.cpp) is coarser than
// any of these for the same graph.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/sym/sym.h"
#include "model/model.h"

namespace {

template <typename T>
bool alloc(T **p, size_t count) {
  *p = static_cast<T *>(std::calloc(count ? count : 1, sizeof(T)));
  return *p != nullptr;
}

// An array every entry of which its first user writes before any is read
// (the sort records, the labelling and its positions, the cell ends, the
// queue positions): not cleared.
template <typename T>
bool alloc_written(T **p, size_t count) {
  *p = static_cast<T *>(std::malloc((count ? count : 1) * sizeof(T)));
  return *p != nullptr;
}

int column_class(const ZQmodel *m, int j) {
  const char t = m->vartype ? m->vartype[j] : 'C';
  if (t == 'B' || (t == 'I' && m->lb[j] == 0.0 && m->ub[j] == 1.0)) return 1;
  if (t == 'I') return 2;
  return 3;
}

void fill_keys(const SymSearch *s, SymSorter *r) {
  const ZQmodel *m = s->work_model;
  const SymGraph *g = &s->graph;
  const int n = g->ncols, nr = g->nrows;
  for (int v = 0; v < g->nverts; ++v) {
    SymSorter &x = r[v];
    x = SymSorter{v, 0, g->adj_start[v + 1] - g->adj_start[v], 0.0, 0.0, 0.0, 0.0};
    if (v < n) {
      x.key_class = column_class(m, v);
      x.key1 = m->lb[v];
      x.key2 = m->ub[v];
      x.key3 = m->cost ? m->cost[v] : 0.0;
      // A 'G' row's coefficient enters negated: its sign bit is flipped,
      // without a branch on the row types, which follow no pattern.
      for (int p = m->acol_beg[v], e = p + m->acol_len[v]; p < e; ++p) {
        const int i = m->arow[p];
        if (i < 0 || i >= nr) continue;
        const std::uint64_t flip = static_cast<std::uint64_t>(m->contype[i] == 'G') << 63;
        x.key4 += std::bit_cast<double>(std::bit_cast<std::uint64_t>(m->acoef[p]) ^ flip);
      }
    } else if (v < n + nr) {
      const int i = v - n;
      x.key_class = m->contype[i] == 'E' ? 1 : 0;
      x.key1 = m->contype[i] == 'G' ? -m->rhs[i] : m->rhs[i];
      for (int p = g->adj_start[v]; p < g->adj_start[v + 1]; ++p)
        if (g->adj[p] >= n + nr) x.key2 += g->values[g->adj[p] - n - nr];
    } else {
      x.key_class = x.key_degree;
      x.key_degree = 0;
      x.key1 = g->values[v - n - nr];
    }
  }
}

bool sorter_less(const SymSorter &a, const SymSorter &b) {
  if (a.key_class != b.key_class) return a.key_class < b.key_class;
  if (a.key_degree != b.key_degree) return a.key_degree < b.key_degree;
  if (a.key1 != b.key1) return a.key1 < b.key1;
  if (a.key2 != b.key2) return a.key2 < b.key2;
  if (a.key3 != b.key3) return a.key3 < b.key3;
  if (a.key4 != b.key4) return a.key4 < b.key4;
  return a.id < b.id;
}

// A record opens a new cell against the first record of the current cell.
bool opens_cell(const SymSorter &first, const SymSorter &x, double tol) {
  return x.key_class != first.key_class || x.key_degree != first.key_degree ||
         std::fabs(x.key1 - first.key1) > tol || std::fabs(x.key2 - first.key2) > tol ||
         std::fabs(x.key3 - first.key3) > tol;
}

}  // namespace

int lsym_allocate_search_memory(SymSearch *s) {
  const int N = s->graph.nverts;
  // Per-level arrays: levels run from 0 to at most max(N, 1).
  const size_t n1 = static_cast<size_t>(N) + 2, nn = static_cast<size_t>(N);
  s->N = N;
  s->scratch_cap = 2 * N;
  s->cand_cap = N;
  const size_t slots = static_cast<size_t>(SYM_SLOTS + 1) * nn;
  bool ok =
      alloc_written(&s->lab, nn) && alloc_written(&s->pos, nn) && alloc_written(&s->cellend, nn) &&
      alloc(&s->root_lab, nn) && alloc(&s->root_cellend, nn) && alloc(&s->queue, nn) &&
      alloc_written(&s->queue_pos, nn) && alloc(&s->cell_of, nn) && alloc(&s->cells, nn) &&
      alloc(&s->nbr_count, nn) && alloc(&s->touched, nn) && alloc(&s->touched_list, nn) &&
      alloc_written(&s->touch_lo, nn) && alloc_written(&s->touch_hi, nn) &&
      alloc(&s->new_starts, nn) && alloc(&s->singles, n1) && alloc_written(&s->sort_work, nn) &&
      alloc(&s->scratch, 2 * nn) && alloc(&s->chosen, n1) && alloc(&s->visited, n1) &&
      alloc(&s->cand, nn) && alloc(&s->cand_first, n1) && alloc(&s->cand_last, n1) &&
      alloc(&s->cand_next, n1) && alloc(&s->zeta_lab, nn) && alloc(&s->gamma, nn) &&
      alloc(&s->fix_sets, slots) && alloc(&s->mcr_sets, slots);
  if (!ok) return ZQERR_OUT_OF_MEMORY;
  for (int i = 0; i < N; ++i) s->queue_pos[i] = -1;
  return 0;
}

namespace {

// Sorts the records of positions b .. e - 1 (one class of vertices) and
// numbers their cells on from *cells; opens(first, prev, x) tells when x,
// after prev, opens a new cell of which first is the first record so far.
template <typename Opens>
void number_cells(const SymSearch *s, int b, int e, int *order, int *cellno, int *cells,
                  Opens opens) {
  const SymSorter *r = s->sort_work;
  for (int t = b; t < e; ++t) order[t] = t;
  std::sort(order + b, order + e, [r](int x, int y) { return sorter_less(r[x], r[y]); });
  const SymSorter *first = nullptr, *prev = nullptr;
  for (int t = b; t < e; ++t) {
    const SymSorter *x = r + order[t];
    if (t == b || opens(*first, *prev, *x)) {
      ++*cells;
      first = x;
    }
    prev = x;
    cellno[x->id] = *cells - 1;
  }
}

// The labelling, positions and cell ends of the partition given by each
// vertex's cell number (cells numbered 0 .. cells - 1).
void lay_out_cells(SymSearch *s, const int *cellno, int cells) {
  const int N = s->N, n = s->graph.ncols;
  // Vertices by cell number, ascending vertex within a cell: a counting
  // sort over the cell numbers (the records' positions serve as counters).
  int *fill = s->pos;  // [cells] next free place of each cell
  for (int c = 0; c < cells; ++c) fill[c] = 0;
  for (int v = 0; v < N; ++v) ++fill[cellno[v]];
  for (int c = 0, at = 0; c < cells; ++c) {
    const int k = fill[c];
    fill[c] = at;
    at += k;
  }
  for (int v = 0; v < N; ++v) s->lab[fill[cellno[v]]++] = v;
  for (int p = 0; p < N; ++p) {
    s->pos[s->lab[p]] = p;
    s->cellend[p] = (p == N - 1 || cellno[s->lab[p]] != cellno[s->lab[p + 1]]) ? 0 : INT_MAX;
  }
  // A column without coefficients stands alone (its cell ends before it and at it).
  const SymGraph *g = &s->graph;
  for (int p = 0; p < n; ++p) {
    const int j = s->lab[p];
    if (g->adj_start[j + 1] > g->adj_start[j]) continue;
    s->cellend[p] = 0;
    if (p > 0) s->cellend[p - 1] = 0;
  }
  int ncells = 0, singles = 0;
  for (int p = 0, start = 0; p < N; ++p) {
    if (s->cellend[p] > 0) continue;
    ++ncells;
    if (p == start) ++singles;
    start = p + 1;
  }
  s->ncells = ncells;
  s->singles[0] = singles;
}

}  // namespace

namespace {

// Numbers the cells of the vertex classes from `first` on (0 columns, 1
// rows, 2 values), each class sorted on its own by the search's keys.
void number_classes_by_keys(SymSearch *s, int first, int *order, int *cellno, int *cells) {
  const int n = s->graph.ncols, nr = s->graph.nrows;
  const double tol = s->options.value_tol;
  const int bounds[4] = {0, n, n + nr, s->N};
  for (int c = first; c < 3; ++c)
    number_cells(s, bounds[c], bounds[c + 1], order, cellno, cells,
                 [tol](const SymSorter &head, const SymSorter &, const SymSorter &x) {
                   return opens_cell(head, x, tol);
                 });
}

}  // namespace

int lsym_initialize_partition(SymSearch *s) {
  const int N = s->N;
  fill_keys(s, s->sort_work);
  // Each class sorted on its own; cell numbers are given in class order.
  int *cellno = s->scratch;  // [N] cell number of each vertex
  int cells = 0;
  // The records stay in place: a list of their positions is sorted (four
  // bytes moved per step instead of a whole record).
  int *order = s->scratch + N;  // [N] record positions in sorted order
  number_classes_by_keys(s, 0, order, cellno, &cells);
  lay_out_cells(s, cellno, cells);
  return 0;
}

int lsym_initialize_boundless_partition(SymSearch *s) {
  const int N = s->N, n = s->graph.ncols;
  const double tol = s->options.value_tol;
  // Two costs of one cell of the search lie within twice the tolerance of
  // each other; a gap of four times it leaves room for the rounding of the
  // differences.
  const double gap = 4 * tol;
  SymSorter *r = s->sort_work;
  fill_keys(s, r);
  for (int j = 0; j < n; ++j) {
    SymSorter &x = r[j];
    if (!std::isfinite(x.key3)) return 1;
    x.key_class = 0;  // a nested solve's fixed integer column is continuous
    x.key1 = x.key3;
    x.key2 = x.key3 = x.key4 = 0.0;
  }
  int *cellno = s->scratch;
  int *order = s->scratch + N;
  int cells = 0;
  number_cells(s, 0, n, order, cellno, &cells,
               [gap](const SymSorter &, const SymSorter &prev, const SymSorter &x) {
                 return x.key_degree != prev.key_degree || x.key1 - prev.key1 > gap;
               });
  number_classes_by_keys(s, 1, order, cellno, &cells);
  lay_out_cells(s, cellno, cells);
  return 0;
}

void lsym_release_search(SymSearch *s) {
  void *arrays[] = {s->lab,         s->pos,          s->cellend,   s->root_lab,  s->root_cellend,
                    s->queue,       s->queue_pos,    s->cell_of,   s->cells,     s->nbr_count,
                    s->touched,     s->touched_list, s->touch_lo,  s->touch_hi,  s->new_starts,
                    s->singles,     s->sort_work,    s->scratch,   s->chosen,    s->visited,
                    s->cand,        s->cand_first,   s->cand_last, s->cand_next, s->zeta_lab,
                    s->gamma,       s->fix_sets,     s->mcr_sets,  s->graph.adj, s->graph.adj_start,
                    s->graph.values};
  for (void *p : arrays) std::free(p);
  if (s->copy) ZQdeleteModel(&s->copy);
}
