// The additive filter's row kernel: it starts from a model with every
// candidate row dropped, puts rows back one at a time in priority order
// until the model becomes infeasible, and records the row whose return did
// it; then it starts again from the rows recorded so far, until these alone
// are infeasible. The rest of the run is the deletion filter's.
#include "iis/iis.h"

using namespace iis;

namespace {

constexpr int kModeAdditive = 1;

int check(ZQmodel *model, IISWork *w, int force) {
  iis_kernel_progress(model, w, "-", force);
  return iis_time_check(model, w);
}

// Every row dropped; a warm start keeps the listed rows as the candidates.
void drop_all(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = *model->iisinfo;
  std::vector<char> listed(w->nrows, 0);
  const bool warm = r.niis_rows != 0;
  for (int k = 0; k < r.niis_rows; ++k) listed[r.rows[k]] = 1;
  for (auto &e : w->row_nodes) {
    if (iis_drop_row(model, w, e.index))
      iis_com_logger(w, 2, "\nUnable to modify model data...\n");
    e.state = warm && !listed[e.index] ? kRemoved : kCandidate;
  }
}

// A new pass: the rows found are put back, the other candidates dropped.
// The verdict of the model with only the rows found.
int new_pass(ZQmodel *model, IISWork *w, int *verdict) {
  ZQiisinfo &r = *model->iisinfo;
  w->row_cursor = 0;
  r.act_node = w->ncols - r.niis_cols;
  for (auto &e : w->row_nodes) {
    if (e.state == kKept) {
      iis_restore_row(model, w, e.index);
    } else if (e.state != kRemoved) {
      iis_drop_row(model, w, e.index);
      e.state = kCandidate;
      ++r.act_node;
    }
  }
  return iis_solve_model(model, w, verdict);
}

}  // namespace

int iis_xaddf_find_nec_rows(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = *model->iisinfo;
  if (w->print_level >= 1) w->nlines = 0;
  w->phase = kPhaseNecRows;
  drop_all(model, w);
  r.niis_rows = 0;
  w->row_cursor = w->col_cursor = w->int_cursor = 0;
  if (int rc = check(model, w, 1)) return rc;
  if (w->use_sfilter) {
    // Rows with no dual value in the augmented solution are never put back.
    int removed = 0;
    iis_xsf_rows(model, w, 0, &removed, kModeAdditive);
    r.ndrop_rows += removed;
    if (int rc = check(model, w, 0)) return rc;
  }
  char name[512];
  int last = 0;
  bool first_pass = true;
  for (;;) {
    if (!first_pass) {
      int verdict = kUndecided;
      if (int rc = new_pass(model, w, &verdict)) return rc;
      if (verdict == kInfeasible) break;
    }
    first_pass = false;
    bool added = false;
    for (;;) {
      if (int rc = check(model, w, 0)) return rc;
      while (w->row_cursor < w->nrows && w->row_nodes[w->row_cursor].state != kCandidate &&
             w->row_nodes[w->row_cursor].state != kAddedBack)
        ++w->row_cursor;
      if (w->row_cursor >= w->nrows) break;
      vec_info &e = w->row_nodes[w->row_cursor];
      iis_restore_row(model, w, e.index);
      int verdict = kUndecided;
      if (int rc = iis_solve_model(model, w, &verdict)) return rc;
      if (verdict == kInfeasible) {
        r.rows[r.niis_rows++] = e.index;
        iis_com_logger(w, 3, "\nAF added row %d (%s)", e.index, iis_row_name(model, e.index, name));
        e.state = kKept;
        added = true;
        break;
      }
      if (verdict == kUndecided) return ZQERR_NUMERIC_INSTABILITY;
      iis_com_logger(w, 3, "\nAF skipped row %d (%s)", e.index, iis_row_name(model, e.index, name));
      e.state = kAddedBack;
      ++w->row_cursor;
    }
    if (!added) break;
  }
  if (int rc = check(model, w, 1)) return rc;
  return last;
}
