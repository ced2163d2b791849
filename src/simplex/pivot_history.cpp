// The pivot history ring with its cycling tests, the basic-count check and
// the column marks (rejected, excluded, integer, degenerate, zero reduced
// cost).
#include <cmath>
#include <utility>
#include <vector>

#include "model/model.h"
#include "simplex/glp.h"

namespace {

char tagc(const glp *g) { return g->tag ? g->tag : '*'; }

constexpr const char *kModule = "pivot_history.cpp";

// Walks back from entry `start` over at most `depth` preceding entries.
template <class F>
int walk_back(const glp_hist *h, int start, int depth, F visit) {
  // The start entry itself is not visited; the first visit is to its predecessor. A nonzero result
  // of visit ends the walk and is passed on, and 0 means the walk ran out of entries or depth.
  int idx = start;
  for (int k = 0; k < depth; ++k) {
    idx = idx == 0 ? h->size - 1 : idx - 1;
    if (h->nwrap == 0 && idx > h->top) break;  // never filled
    if (int r = visit(h->entries[idx])) return r;
    // The oldest entry has just been visited: slot 0 before the first wrap, the tail slot after
    // it. Going further would come round to the newest entries again.
    if (idx == (h->nwrap ? h->tail : 0)) break;
  }
  return 0;
}

// Returns the index that recurs, or -1 for none, since 0 is a valid index. Negative start, depth
// and limit select the newest entry, the whole ring and 20 repeats.
int chkcyc(glp *g, glp_hist *h, int start, int depth, int limit, int kind, bool second) {
  if (!h || h->top < 0 || h->size <= 0) return -1;
  // No verdict until at least as many iterations have run as the ring has slots.
  if (h->size > g->iter) return -1;
  if (start < 0) start = h->top;
  if (depth < 0) depth = h->size - 1;
  if (limit < 0) limit = 20;
  const glp_hist_entry &s = h->entries[start];
  // The index to look for comes from the start entry: the leaving variable for kind 2, pivi for
  // kind 0 of the second variant, otherwise the entering variable.
  int v = kind == 2 ? s.vleave : (second && kind == 0 ? s.pivi : s.pivj);
  int nin = 0, nout = 0;
  int found = walk_back(h, start, depth, [&](const glp_hist_entry &e) {
    // The first variant counts entering and leaving separately, so with a limit of 20, 19 of each
    // is still no cycle. The start entry is not counted, so the limit refers to earlier pivots
    // only.
    if (!second) {
      if (e.pivj == v) ++nin;
      if (e.vleave == v) ++nout;
    } else if (kind == 1) {
      // The second variant matches crosswise: kind 1 asks how often the entering variable left
      // before, kind 2 how often the leaving one entered.
      if (e.vleave == v) ++nout;
    } else if (kind == 2) {
      if (e.pivj == v) ++nin;
    } else {
      if (e.pivi == v) ++nin;
    }
    return (nin >= limit || nout >= limit) ? 1 : 0;
  });
  if (!found) return -1;
  ZQlogmod(g->model, g->prtfg,
           "\n%c%6d %8.0f : WARNING: cycling of pivot %d detected, pvteps=%e, kcycle=%d, "
           "fiter=%d..",
           tagc(g), g->nfact, g->iter, v, g->pvteps, g->kcycle, g->fiter);
  return v;
}

// count goes up only when the bit was clear, so it stays equal to the number of marked columns
// however often a column is marked. An index out of range is ignored, and the result is 0 in each
// case.
int set_mark(glp *g, int j, int bit, int &count, const char *what, const char *file, int line) {
  if (j < 0 || j >= g->n + g->m || (g->cflag[j] & bit)) return 0;
  g->cflag[j] |= bit;
  ++count;
  ZQlogmod(g->model, g->prtfg, "\n%c%6d %8.0f : new %s col %d, total: %d, %s(%d)", tagc(g),
           g->nfact, g->iter, what, j, count, file ? file : kModule, file ? line : 1);
  return 0;
}

// The counterpart of set_mark: clearing a column that is not marked leaves count alone, so it
// cannot drift below the true number.
int clear_mark(glp *g, int j, int bit, int &count, const char *what, const char *file, int line) {
  if (j < 0 || j >= g->n + g->m || !(g->cflag[j] & bit)) return 0;
  g->cflag[j] &= ~bit;
  --count;
  ZQlogmod(g->model, g->prtfg, "\n%c%6d %8.0f : %s col %d, total: %d, %s(%d)", tagc(g), g->nfact,
           g->iter, what, j, count, file ? file : kModule, file ? line : 1);
  return 0;
}

int clear_all(glp *g, int bit, int &count, const char *what) {
  // Logged before the loop, while count still holds the number of flags about to go.
  ZQlogmod(g->model, g->prtfg, "\n%c%6d %8.0f :WARNING: removing %s flags from %d cols, nloop:%d",
           tagc(g), g->nfact, g->iter, what, count, g->nloop);
  int cleared = 0;
  for (int j = 0; j < g->n + g->m; ++j)
    if (g->cflag[j] & bit) {
      g->cflag[j] &= ~bit;
      --count;
      ++cleared;
    }
  return cleared;
}

}  // namespace

void simhist_update(glp *g, glp_hist *h) {
  if (!h || h->size <= 0 || !h->entries) return;
  // A ring of kind 1 takes only iterations with an entering variable and either a pivot row or the
  // special value pivi = -1.
  if (h->kind == 1 && (g->pivj < 0 || (g->pivi < 0 && g->pivi != -1))) return;
  if (g->prtfg & 0x800)
    ZQlogmod(g->model, g->prtfg, "\n%c%6d %8.0f : histop=%d (%d)", tagc(g), g->nfact, g->iter,
             h->top, h->size);
  int t = h->top + 1;
  if (t >= h->size) {
    t = 0;
    ++h->nwrap;
    // Slot 0 is about to be overwritten, so the oldest entry moves to slot 1. With 4 slots filled
    // and tail 0, the fifth record goes to slot 0 and tail becomes 1; the sixth goes to slot 1 and
    // the next step pushes tail to 2.
    if (h->tail == 0) h->tail = 1;
  }
  // Keeps tail one slot ahead of top once the ring has wrapped; walk_back relies on this to know
  // where to stop.
  if (h->nwrap > 0 && t == h->tail) h->tail = h->tail + 1 >= h->size ? 0 : h->tail + 1;
  h->top = t;
  glp_hist_entry &e = h->entries[t];
  e.it = g->iter;
  e.pivj = g->pivj;
  e.pivi = g->pivi;
  e.pivbas = g->pivbas;
  // With pivi = -1 no basic variable is replaced, so the entering variable is stored as its own
  // leaving one.
  e.vleave = g->pivi == -1 ? g->pivj : g->vleave;
  e.nrat = g->nrat;
  e.npinf = spx_record_npinf(g);
  e.ndinf = g->ndinf;
  e.mrat = g->mrat;
  e.histd = g->histd;
  e.pivrdc = g->pivrdc;
  e.pobj = g->pobj;
  e.dobj = g->dobj;
  e.sumpinf = g->sumpinf;
  e.sumdinf = g->sumdinf;
  e.maxpinf = g->maxpinf;
  e.maxdinf = g->maxdinf;
  e.histval = g->histval;
  e.per = g->per;
  e.fiter = g->fiter;
  e.pivcoe = g->pivcoe;
  e.deg = g->deg;
  e.nloop = g->nloop;
  e.histint = g->histint;
  e.pobj2 = g->pobj;
}

// Counts the newest entry as well as up to depth entries before it.
int simhist_search_pivj(glp *g, int depth, int var) {
  glp_hist *h = g->simhist;
  if (!h || h->top < 0 || depth < 0) return 0;
  // A depth beyond the ring is cut to 10 less than its size: a ring of 100 slots is searched 90
  // back, and one with fewer than 10 slots yields 0.
  if (depth >= h->size) depth = h->size - 10;
  if (depth < 0) return 0;
  int cnt = h->entries[h->top].pivj == var ? 1 : 0;
  walk_back(h, h->top, depth, [&](const glp_hist_entry &e) {
    if (e.pivj == var) ++cnt;
    return 0;
  });
  return cnt;
}

int simhist_chkcyc(glp *g, glp_hist *h, int start, int depth, int limit, int kind) {
  return chkcyc(g, h, start, depth, limit, kind, false);
}

int simhist_chkcyc2(glp *g, glp_hist *h, int start, int depth, int limit, int kind) {
  return chkcyc(g, h, start, depth, limit, kind, true);
}

// Returns the shortest length at which the latest pivots repeat the block just before them, 0 if
// there is none up to span, and 100 when there is no history to test.
int simhist_chkcycx(glp *g, int span) {
  glp_hist *h = g->simhist;
  if (!h || h->top < 0 || span <= 0) return 100;
  // Collect the most recent 2*span (entering, leaving) pairs, newest first.
  std::vector<std::pair<int, int>> recent;
  recent.emplace_back(h->entries[h->top].pivj, h->entries[h->top].vleave);
  walk_back(h, h->top, 2 * span - 1, [&](const glp_hist_entry &e) {
    recent.emplace_back(e.pivj, e.vleave);
    return 0;
  });
  // Two full blocks must lie inside the collected pairs, which may be fewer than 2*span early on.
  // For (4,7),(7,4),(4,7),(7,4) length 1 fails and length 2 matches, so 2 is returned.
  for (int len = 1; 2 * len <= static_cast<int>(recent.size()) && len <= span; ++len) {
    bool same = true;
    for (int k = 0; k < len && same; ++k) same = recent[k] == recent[k + len];
    if (same) return len;
  }
  return 0;
}

// A basis is consistent when exactly m variables have a nonnegative status. Returns 0 for that, 1
// for too many and 2 for too few; it only reports and changes nothing.
int countbas(glp *g, const char *caller) {
  const int m = g->m, N = g->n + g->m;
  ZQlogmod(g->model, g->prtfg, "\n%s is verifying resident basis... ", caller ? caller : "");
  int b = 0;
  for (int j = 0; j < N; ++j)
    if (g->cbas[j] >= 0) ++b;
  int top = g->simhist ? g->simhist->top : -1;
  if (b != m) {
    ZQlogmod(g->model, g->prtfg, "failed (top:%d, bhash:%llx)", top, 0ULL);
    ZQlogmod(g->model, g->prtfg,
             b > m
                 ? "\n%c%6d %8.0f :WARNING: countbas found too many basic columns (m=%d,#basics=%d)"
                 : "\n%c%6d %8.0f :WARNING: countbas found too few basic columns (m=%d,#basics=%d)",
             tagc(g), g->nfact, g->iter, m, b);
    return b > m ? 1 : 2;
  }
  ZQlogmod(g->model, g->prtfg, "ok (top:%d, bhash:%llx)", top, 0ULL);
  if ((g->state & GLP_STATE_OBJROW) && g->objrowon)
    ZQlogmod(g->model, g->prtfg, "\nchksolution: pi_m=%g, cbas[%d]=%d, rbas[%d]=%d", g->rdc[N - 1],
             g->n - 1, g->cbas[g->n - 1], m - 1, g->rbas[m - 1]);
  return 0;
}

int zqi_reject_col(glp *g, int j, const char *file, int line) {
  return set_mark(g, j, CFLAG_REJECTED, g->nreject, "rejected", file, line);
}
int zqi_exclude_col(glp *g, int j, const char *file, int line) {
  return set_mark(g, j, CFLAG_EXCLUDED, g->nexclude, "excluded", file, line);
}
int zqi_unreject_col(glp *g, int j, const char *file, int line) {
  return clear_mark(g, j, CFLAG_REJECTED, g->nreject, "unrejected", file, line);
}
int zqi_unexclude_col(glp *g, int j, const char *file, int line) {
  return clear_mark(g, j, CFLAG_EXCLUDED, g->nexclude, "unexcluded", file, line);
}
// nreject is passed by reference, so it falls with each flag removed; the result is the number of
// flags cleared.
int zqi_unreject_allcol(glp *g) { return clear_all(g, CFLAG_REJECTED, g->nreject, "rejection"); }
int zqi_unexclude_allcol(glp *g) { return clear_all(g, CFLAG_EXCLUDED, g->nexclude, "exclude"); }

// Fills the index lists in ascending column order. For types "CIB" intidx gets 1 and 2, ginidx
// gets 1, binidx gets 2, and the result is 2.
int zqi_mark_int(glp *g) {
  if (!g->intidx) return 0;
  const ZQmodel *model = g->model;
  const char *vt = model ? model->vartype : nullptr;
  // The extra column present with an objective row has no type of its own and is left out; the
  // next line also keeps the loop within the model's type array.
  int ncols = g->n - ((g->state & GLP_STATE_OBJROW) ? 1 : 0);
  if (model && ncols > model->nvars) ncols = model->nvars;
  int nint = 0, nbin = 0, ngin = 0;
  for (int j = 0; j < ncols; ++j) {
    g->cflag[j] &= ~CFLAG_GENINT;
    if (!vt) continue;
    if (vt[j] == 'I') {
      g->cflag[j] |= CFLAG_GENINT;
      g->intidx[nint++] = j;
      g->ginidx[ngin++] = j;
    } else if (vt[j] == 'B') {
      g->cflag[j] |= CFLAG_BINARY;
      g->intidx[nint++] = j;
      g->binidx[nbin++] = j;
    }
  }
  g->state |= GLP_STATE_INTMARKED;
  g->nintcol = nint;
  g->nbincol = nbin;
  g->ngincol = ngin;
  return nint;
}

int zqi_mark_ddeg(glp *g, double threshold) {
  int cnt = 0;
  for (int j = 0; j < g->n; ++j) {
    // The negated comparison also skips a reduced cost that is not a number. Only the first n
    // variables are examined, not the m that follow.
    if (g->cbas[j] >= 0 || !(std::fabs(g->rdc[j]) < threshold)) continue;
    g->cflag[j] |= CFLAG_DEGEN;
    ++cnt;
    if (g->prtfg > 10)
      ZQlogmod(g->model, g->prtfg, "\n%03d: cbas[%d]=%d  rdc[%d]=%g", cnt, j, g->cbas[j], j,
               g->rdc[j]);
  }
  ZQlogmod(g->model, g->prtfg, "\nNumber of degen nonbasics: %d (%d)", cnt, g->n);
  return cnt;
}

void zqi_calc_djnul(glp *g, const int *stat, double *rdc, int *count, double threshold) {
  if (g->oprf_b[4]) threshold *= g->oscal;
  if (spx_record_npinf(g) != 0) threshold *= g->bigm;
  int cnt = 0;
  for (int j = 0; j < g->n + g->m; ++j) {
    // A side effect on every variable, counted or not: its rejection is lifted and nreject
    // lowered.
    if (g->cflag[j] & CFLAG_REJECTED) zqi_unreject_col(g, j, kModule, 5444);
    int s = stat[j];
    // Counts nonbasic variables of status -1 to -3 with a nonempty column; a reduced cost exactly
    // at the threshold still counts.
    if ((s == -1 || s == -2 || s == -3) && std::fabs(rdc[j]) <= threshold && g->col[j].len > 0) {
      ++cnt;
      if (g->djlist) {
        // The node refers to the element of rdc itself, so the array must outlive the list.
        lnode *node = lnode_create(&rdc[j]);
        if (node) list_append(g->djlist, node);
      }
    }
  }
  if (count) *count = cnt;
}

void zqi_disp_djnul(glp *g) {
  if (!g->djlist) return;
  ZQlogmod(g->model, 1, "\ndjlist[]={");
  int k = 0;
  for (lnode *nd = list_first(g->djlist); nd; nd = list_next(g->djlist, nd)) {
    const double *p = static_cast<const double *>(lnode_get(nd));
    // The index is recovered from the element's address, which holds only for a list built over
    // g->rdc.
    ZQlogmod(g->model, 1, "%d,", static_cast<int>(p - g->rdc));
    if (++k % 20 == 0) ZQlogmod(g->model, 1, "\n");
  }
  ZQlogmod(g->model, 1, "} //|djlist|=%d\n", k);
}

// Orders by signed value, not magnitude: -0.5 comes before 0.1.
int zqi_sort_djlist(const void *a, const void *b) {
  const double *x = static_cast<const double *>(lnode_get(static_cast<const lnode *>(a)));
  const double *y = static_cast<const double *>(lnode_get(static_cast<const lnode *>(b)));
  return x < y ? -1 : (x > y ? 1 : 0);
}

void zqi_reset_seqcyc() {}
