// The tightening family's own record, hanging off the search record
// (bnbdata::tight): tight_get creates it on first use and tight_release
// (called when the search record is unloaded) frees it. The load clears the
// search record, so a record always belongs to the load it was made for, and
// each search (a parallel worker's, a sub-MIP's) has its own.
// The record also holds the conflict graph the root set-up may create for a
// search that came without one, and its release frees the set-up's links.
// Arrays are sized for the columns and integer positions of the working
// record at creation and grow when a later call finds more. The log of row
// types changed in the working model outlives that regrowth: the types are
// put back at the close of the search and, at the latest, at release.
#include <cstdlib>
#include <cstring>

#include "mip/bnb/bnb_ivb.h"
#include "mip/pool/cgraph.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

void free_arrays(tight_state *t) {
  std::free(t->step_a);
  std::free(t->sc_level);
  std::free(t->sc_bin);
  std::free(t->gsnap_col);
  std::free(t->top_bins);
  std::free(t->cg_queue);
  std::free(t->rc_colmark);
}

// Snapshot and top-list arrays for nint positions and ncols columns.
bool size_arrays(tight_state *t, int ncols, int nint) {
  free_arrays(t);
  const size_t n = static_cast<size_t>(ncols) + 1, k = static_cast<size_t>(nint) + 1;
  t->step_a = nullptr, t->step_d = nullptr, t->sc_level = nullptr, t->sc_bin = nullptr;
  t->cg_queue = nullptr, t->rc_colmark = nullptr, t->rc_counted = nullptr;
  t->gsnap_col = static_cast<int *>(std::calloc(3 * k, sizeof(int)));
  t->top_bins = static_cast<int *>(std::calloc(2 * n, sizeof(int)));
  t->cg_queue = static_cast<int *>(std::calloc(4 * n + 4, sizeof(int)));
  t->rc_colmark = static_cast<int *>(std::calloc(2 * n, sizeof(int)));
  if (!t->gsnap_col || !t->top_bins || !t->cg_queue || !t->rc_colmark) return false;
  t->rc_counted = t->rc_colmark + n;
  t->gsnap_lb = t->gsnap_col + k;
  t->gsnap_ub = t->gsnap_lb + k;
  t->top_mark = t->top_bins + n;
  t->ncols = ncols;
  t->nint = nint;
  t->ngsnap = 0;
  t->ntop_bins = 0;
  t->step_derived = 0;
  return true;
}

// The conflict graph the root set-up created belongs to the search: it goes
// with the search's load.
void drop_own_graph(bnbdata *bnb, tight_state *t) {
  if (!t->own_graph) return;
  cgraph *g = t->own_graph;
  if (bnb->cgraph == g) bnb->cgraph = nullptr;
  cgraph_destroy(&g);
  t->own_graph = nullptr;
}

void drop_row_log(tight_state *t) {
  std::free(t->eq_rows);
  std::free(t->eq_types);
  t->eq_rows = nullptr, t->eq_types = nullptr;
  t->neq_rows = t->eq_cap = 0;
}

// Puts the logged row types back into the working model and empties the log.
int restore_rows(bnbdata *bnb, tight_state *t) {
  const int n = t->neq_rows;
  if (n > 0 && bnb->model && bnb->model->contype) {
    // Last change first, so a row logged twice ends at its first type.
    for (int q = n - 1; q >= 0; --q)
      if (t->eq_rows[q] < bnb->model->ncons)
        ZQmodifyConstraintType(bnb->model, 1, &t->eq_rows[q], &t->eq_types[q]);
  }
  t->neq_rows = 0;
  return n;
}

}  // namespace

tight_state *tight_get(bnbdata *bnb) {
  if (!bnb) return nullptr;
  tight_state *&t = bnb->tight;
  if (!t) {
    t = static_cast<tight_state *>(std::calloc(1, sizeof(tight_state)));
    if (!t) return nullptr;
    t->last_inserted = -1;
    t->ncols = -1;
  }
  if (t->ncols < bnb->lp.n || t->nint < bnb->ip.nint) {
    if (!size_arrays(t, bnb->lp.n, bnb->ip.nint)) {
      drop_row_log(t);
      free_arrays(t);
      std::free(t);
      t = nullptr;
      return nullptr;
    }
  }
  return t;
}

int tight_log_row_type(bnbdata *bnb, int row, char old_type) {
  tight_state *t = tight_get(bnb);
  if (!t) return 0;
  if (t->neq_rows == t->eq_cap) {
    const int cap = t->eq_cap ? 2 * t->eq_cap : 16;
    int *r = static_cast<int *>(std::realloc(t->eq_rows, sizeof(int) * static_cast<size_t>(cap)));
    if (!r) return 0;
    t->eq_rows = r;
    char *c = static_cast<char *>(std::realloc(t->eq_types, static_cast<size_t>(cap)));
    if (!c) return 0;
    t->eq_types = c;
    t->eq_cap = cap;
  }
  t->eq_rows[t->neq_rows] = row;
  t->eq_types[t->neq_rows++] = old_type;
  return 1;
}

int tight_restore_row_types(bnbdata *bnb) {
  return bnb && bnb->tight ? restore_rows(bnb, bnb->tight) : 0;
}

void tight_release(bnbdata *bnb) {
  bnb_release_ivb_links(bnb);
  tight_state *t = bnb->tight;
  if (!t) return;
  restore_rows(bnb, t);
  drop_row_log(t);
  drop_own_graph(bnb, t);
  free_arrays(t);
  std::free(t);
  bnb->tight = nullptr;
}
