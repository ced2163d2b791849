// Splitting one cell by neighbour counts, and the choice of the cell the
// symmetry search branches on next.
//
// A split keeps the vertices without neighbours in the refiner first, then
// the others by ascending count; each run of equal counts becomes a piece.
// Every piece but (possibly) the largest is queued as a refiner. The target
// cell of a level is the piece tracked from the individualised cell, or the
// smallest non-singleton cell.
#include <algorithm>
#include <cstdlib>

#include "mip/sym/sym.h"

namespace {

// Sorts the (count, vertex) pairs of P by count, counting sort when the
// range is small.
void sort_by_count(SymSearch *s, SymSorter *p, int np, int maxc) {
  if ((np + maxc) * 2 + 2 < s->scratch_cap) {
    int *cnt = s->scratch;  // [maxc + 2]
    for (int c = 0; c <= maxc + 1; ++c) cnt[c] = 0;
    for (int t = 0; t < np; ++t) ++cnt[p[t].key_class + 1];
    for (int c = 1; c <= maxc + 1; ++c) cnt[c] += cnt[c - 1];
    int *out = s->scratch + maxc + 2;  // [np] vertices
    int *outc = out + np;              // [np] counts: fits, since (np + maxc) * 2 + 2 < cap
    for (int t = 0; t < np; ++t) {
      const int at = cnt[p[t].key_class]++;
      out[at] = p[t].id;
      outc[at] = p[t].key_class;
    }
    for (int t = 0; t < np; ++t) {
      p[t].id = out[t];
      p[t].key_class = outc[t];
    }
  } else {
    std::stable_sort(p, p + np, [](const SymSorter &a, const SymSorter &b) {
      return a.key_class < b.key_class;
    });
  }
}

}  // namespace

int lsym_compare_sorter_ivalue1(const void *a, const void *b) {
  const int x = static_cast<const SymSorter *>(a)->key_class;
  const int y = static_cast<const SymSorter *>(b)->key_class;
  return (x > y) - (x < y);
}

int lsym_compare_int(const void *a, const void *b) {
  const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return (x > y) - (x < y);
}

int lsym_refine_cell(SymSearch *s, int qidx, int start) {
  const int L = s->level;
  const int id = s->cell_of[s->lab[start]];
  if (id < 0) return 0;
  const int size = s->cells[id].size;
  // Z (count 0) goes to the front in scan order, P (the others) into
  // sort_work. Only the positions from the first to the last vertex with a
  // neighbour in the refiner (touch_lo and touch_hi) are read for counts:
  // the vertices ahead of them keep their places, those after them are all
  // in Z. Z is compacted in place (a vertex moves only to an earlier
  // position, and only once a vertex of P has been taken out), so nothing
  // moves when Z is empty.
  SymSorter *P = s->sort_work;
  int np = 0, maxc = 0;
  bool equal = true;
  int *lab = s->lab, *pos = s->pos;
  const int *count = s->nbr_count;
  const int end0 = start + size;
  const int lo = s->touch_lo[id], hi = s->touch_hi[id];
  int at = lo;
  for (int p = lo; p <= hi; ++p) {
    const int u = lab[p], c = count[u];
    if (c == 0) {
      lab[at] = u;
      pos[u] = at++;
    } else {
      if (np > 0 && c != P[0].key_class) equal = false;
      P[np].id = u;
      P[np++].key_class = c;
      maxc = std::max(maxc, c);
    }
  }
  for (int p = hi + 1; p < end0; ++p) {
    const int u = lab[p];
    lab[at] = u;
    pos[u] = at++;
  }
  const int nz = at - start;
  if (equal && nz == 0) return 0;
  if (!equal) {
    const double t = lsym_clock(s);
    sort_by_count(s, P, np, maxc);
    s->t_ref[6] += lsym_clock(s) - t;
  }
  lsym_cell_unlink(s, id);
  for (int t = 0; t < np; ++t, ++at) lab[at] = P[t].id, pos[P[t].id] = at;
  // Pieces: Z, then the runs of equal count in P.
  int nnew = 0, pieces = 0, first_id_used = 0;
  int largest_start = start, largest_size = 0;
  const int end = start + size;
  for (int ps = start; ps < end;) {
    int pe;
    if (ps == start && nz > 0) {
      pe = start + nz;
    } else {
      const int c = s->nbr_count[s->lab[ps]];
      pe = ps + 1;
      while (pe < end && s->nbr_count[s->lab[pe]] == c) ++pe;
    }
    const int psize = pe - ps;
    if (pe < end) s->cellend[pe - 1] = L;
    if (ps != start) s->new_starts[nnew++] = ps;
    if (psize >= 2) {
      // The first piece keeps the cell's id, which its vertices carry.
      if (first_id_used) lsym_cell_append(s, s->next_cell_id++, ps, psize);
      else lsym_cell_link(s, id, ps, psize);
      first_id_used = 1;
      if (L > 1 && s->track_size > 1) {
        if (psize < s->track_size) {
          s->track_start = ps;
          s->track_size = psize;
        } else if (psize == s->track_size && ps < s->track_start) {
          s->track_start = ps;
        }
      }
    } else {
      s->cell_of[s->lab[ps]] = -1;
      ++s->singles[L];
    }
    if (psize > largest_size) {
      largest_size = psize;
      largest_start = ps;
    }
    ++pieces;
    ps = pe;
  }
  s->ncells += pieces - 1;
  if (largest_start != start) {
    const int q = s->queue_pos[start];
    if (q >= qidx && q >= 0) {
      s->queue[q] = largest_start;
      s->queue_pos[largest_start] = q;
    }
    lsym_enqueue(s, start);
  }
  for (int t = 0; t < nnew; ++t)
    if (s->new_starts[t] != largest_start) lsym_enqueue(s, s->new_starts[t]);
  return 0;
}

int lsym_update_next_splitted_cell(SymSearch *s, int fallback) {
  (void)fallback;
  const int L = s->level;
  int tstart = -1, tsize = 0;
  if (L > 1 && s->track_size >= 2 && s->track_start < s->N) {
    const int c = s->cell_of[s->lab[s->track_start]];
    if (c >= 0 && s->cells[c].start == s->track_start) {
      tstart = s->track_start;
      tsize = s->cells[c].size;
    }
  }
  if (tstart < 0) {
    for (int c = s->cell_head; c >= 0; c = s->cells[c].next) {
      const SymCell &x = s->cells[c];
      if (tstart < 0 || x.size < tsize || (x.size == tsize && x.start < tstart)) {
        tstart = x.start;
        tsize = x.size;
      }
    }
  }
  if (tstart < 0) return 0;
  const int first = s->cand_last[L - 1] + 1;
  if (first + tsize > s->cand_cap) {
    int cap = s->cand_cap;
    while (first + tsize > cap) cap += s->N;
    int *grown = static_cast<int *>(std::realloc(s->cand, static_cast<size_t>(cap) * sizeof(int)));
    if (!grown) return ZQERR_OUT_OF_MEMORY;
    s->cand = grown;
    s->cand_cap = cap;
  }
  for (int t = 0; t < tsize; ++t) s->cand[first + t] = s->lab[tstart + t];
  std::sort(s->cand + first, s->cand + first + tsize);
  s->cand_first[L] = first;
  s->cand_next[L] = first;
  s->cand_last[L] = first + tsize - 1;
  return 0;
}

int lsym_get_min_splitted_cell(const SymSearch *s) {
  const int L = s->level;
  if (s->cand_first[L] > s->cand_last[L]) return -1;
  return s->cand[s->cand_first[L]];
}
