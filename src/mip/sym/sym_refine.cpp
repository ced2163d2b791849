// Partition refinement of the symmetry search.
//
// Turns the current ordered partition into its equitable refinement: every
// vertex of a cell ends with the same number of neighbours in every other
// cell. Cells are split in place in `lab`; the non-singleton cells are kept
// in a linked list of records so that only cells holding a neighbour of the
// refiner are visited. After the refinement the target cell of the level
// (the cell the search branches on next) is chosen and its vertices become
// the level's candidates.
#include <algorithm>
#include <cstdlib>

#include "mip/sym/sym.h"
#include "model/model.h"
#include "simplex/poll.h"

void lsym_cell_unlink(SymSearch *s, int c) {
  SymCell &x = s->cells[c];
  if (x.prev >= 0) s->cells[x.prev].next = x.next;
  else s->cell_head = x.next;
  if (x.next >= 0) s->cells[x.next].prev = x.prev;
  else s->cell_tail = x.prev;
  x.next = x.prev = -1;
}

void lsym_cell_link(SymSearch *s, int c, int start, int size) {
  SymCell &x = s->cells[c];
  x.size = size;
  x.start = start;
  x.next = -1;
  x.prev = s->cell_tail;
  if (s->cell_tail >= 0) s->cells[s->cell_tail].next = c;
  else s->cell_head = c;
  s->cell_tail = c;
}

void lsym_cell_append(SymSearch *s, int c, int start, int size) {
  lsym_cell_link(s, c, start, size);
  for (int p = start; p < start + size; ++p) s->cell_of[s->lab[p]] = c;
}

void lsym_enqueue(SymSearch *s, int start) {
  if (s->queue_len >= s->N) return;  // cannot happen: one entry per cell created
  s->queue_pos[start] = s->queue_len;
  s->queue[s->queue_len++] = start;
}

int lsym_poll_limits(SymSearch *s) {
  if (ZQcheckctrlc()) return ZQERR_USER_INTERRUPT;
  int r = timelapsed(s->model, s->options.start_time, 5, 0, s->options.time_limit);
  if (r < 0) return ZQERR_USER_INTERRUPT;
  if (r > 0) return ZQERR_TIME_LIMIT;
  return 0;
}

int lsym_cell_size_at(const SymSearch *s, int p) {
  int c = s->cell_of[s->lab[p]];
  return c < 0 ? 1 : s->cells[c].size;
}

void lsym_initialize_refining_information(SymSearch *s) {
  const int L = s->level, N = s->N;
  if (s->rebuild_cells) {
    for (int p = 0; p < N - 1; ++p)
      if (s->cellend[p] >= L) s->cellend[p] = INT_MAX;
    s->cell_head = s->cell_tail = -1;
    int ids = 0, ncells = 0;
    for (int p = 0, start = 0; p < N; ++p) {
      if (s->cellend[p] > L - 1 && p < N - 1) continue;
      ++ncells;
      const int size = p - start + 1;
      if (size == 1) s->cell_of[s->lab[start]] = -1;
      else lsym_cell_append(s, ids++, start, size);
      start = p + 1;
    }
    s->ncells = ncells;
    s->next_cell_id = ids;
  }
  s->singles[L] = s->singles[L - 1];
}

void lsym_distinguish_v(SymSearch *s, int v) {
  const int L = s->level;
  const int c = s->cell_of[v];
  const int start = s->cells[c].start, size = s->cells[c].size;
  if (size == 2) {
    s->cell_of[s->lab[start]] = -1;
    s->cell_of[s->lab[start + 1]] = -1;
    lsym_cell_unlink(s, c);
  } else {
    s->cells[c].start = start + 1;
    s->cells[c].size = size - 1;
    s->cell_of[v] = -1;
  }
  const int pv = s->pos[v], u = s->lab[start];
  s->lab[pv] = u;
  s->pos[u] = pv;
  s->lab[start] = v;
  s->pos[v] = start;
  s->cellend[start] = L;
  ++s->ncells;
  s->track_start = start + 1;
  s->track_size = size - 1;
  s->singles[L] += (s->track_size == 1) ? 2 : 1;
}

void lsym_initialize_connected_cells_information(SymSearch *s, int start, int size) {
  const SymGraph *g = &s->graph;
  s->touched_count = 0;
  for (int p = start; p < start + size; ++p) {
    const int u = s->lab[p];
    for (int e = g->adj_start[u]; e < g->adj_start[u + 1]; ++e) {
      const int w = g->adj[e];
      if (s->nbr_count[w]++ > 0) continue;
      const int c = s->cell_of[w];
      if (c < 0) continue;
      const int pw = s->pos[w];
      if (!s->touched[c]) {
        s->touched[c] = 1;
        s->touched_list[s->touched_count++] = c;
        s->touch_lo[c] = s->touch_hi[c] = pw;
      } else if (pw < s->touch_lo[c]) {
        s->touch_lo[c] = pw;
      } else if (pw > s->touch_hi[c]) {
        s->touch_hi[c] = pw;
      }
    }
  }
  // Ordered by start position; the marks are cleared.
  for (int t = 0; t < s->touched_count; ++t) {
    const int c = s->touched_list[t];
    s->touched[c] = 0;
    s->touched_list[t] = s->cells[c].start;
  }
  std::sort(s->touched_list, s->touched_list + s->touched_count);
}

int lsym_refine(SymSearch *s, int v) {
  const SymGraph *g = &s->graph;
  double t = lsym_clock(s);
  lsym_initialize_refining_information(s);
  s->t_ref[0] += lsym_clock(s) - t;
  s->queue_len = 0;
  if (v < 0) {
    for (int p = 0, start = 0; p < s->N; ++p)
      if (s->cellend[p] <= s->level || p == s->N - 1) {
        lsym_enqueue(s, start);
        start = p + 1;
      }
  } else {
    lsym_distinguish_v(s, v);
    lsym_enqueue(s, s->pos[v]);
  }
  int rc = 0;
  for (int qi = 0; qi < s->queue_len; ++qi) {
    if (qi % 100 == 0 && (rc = lsym_poll_limits(s)) != 0) break;
    const int start = s->queue[qi];
    const int size = lsym_cell_size_at(s, start);
    t = lsym_clock(s);
    lsym_initialize_connected_cells_information(s, start, size);
    const double t1 = lsym_clock(s);
    for (int c = 0; c < s->touched_count; ++c) lsym_refine_cell(s, qi, s->touched_list[c]);
    const double t2 = lsym_clock(s);
    for (int p = start; p < start + size; ++p) {
      const int u = s->lab[p];
      for (int e = g->adj_start[u]; e < g->adj_start[u + 1]; ++e) s->nbr_count[g->adj[e]] = 0;
    }
    s->t_ref[2] += t1 - t;
    s->t_ref[4] += t2 - t1;
    s->t_ref[3] += lsym_clock(s) - t2;
    if (s->ncells == s->N) break;
  }
  t = lsym_clock(s);
  for (int qi = 0; qi < s->queue_len; ++qi) s->queue_pos[s->queue[qi]] = -1;
  s->queue_len = 0;
  s->t_ref[1] += lsym_clock(s) - t;
  if (rc) return rc;
  if (s->ncells == s->N) return 0;
  t = lsym_clock(s);
  rc = lsym_update_next_splitted_cell(s, s->ncells);
  s->t_ref[5] += lsym_clock(s) - t;
  return rc;
}
