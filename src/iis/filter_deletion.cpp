// The deletion filter: members of the infeasible set are taken away one at a
// time; one whose removal leaves the model infeasible stays removed, one
// whose removal makes it feasible is necessary and is put back. The run
// (also the additive filter's, mode 1) and the kernels for rows, column
// bounds, integrality restrictions and sets, with the sensitivity filters
// that drop candidates without a sub-solve.
#include <cmath>
#include <cstdio>

#include "iis/iis.h"
#include "model/model_access.h"

using namespace iis;

namespace {

// The mode tells the shared row filter whether the candidate rows are in the model (deletion) or
// already out of it (additive).
constexpr int kModeDeletion = 0, kModeAdditive = 1;
constexpr double kRedCostShare = 100.0;  // reduced costs below opttol / 100 drop a column's bounds
constexpr double kNormTwoFactor = 10.0;  // link-row slacks above 10 t drop a row (norm 2)

// The reference needs a non-null iisinfo; iis_run_xdaf_1 tests that before anything here uses it.
ZQiisinfo &rec(ZQmodel *model) { return *model->iisinfo; }

// Progress line and poll before a test: 0, 2023 or 2017.
int step_check(ZQmodel *model, IISWork *w) {
  iis_kernel_progress(model, w, "-", 0);
  return iis_time_check(model, w);
}

// Normal end of a kernel: a forced progress line and a last poll. A stop code from the poll takes
// precedence over last, the code of the kernel's latest model change.
int close_kernel(ZQmodel *model, IISWork *w, int last) {
  iis_kernel_progress(model, w, "-", 1);
  if (int rc = iis_time_check(model, w)) return rc;
  return last;
}

// Both are null until a solve has left a solution, and the filters then do nothing.
const double *last_duals(ZQmodel *model) { return model->sol ? model->sol->y : nullptr; }
const double *last_redcosts(ZQmodel *model) { return model->sol ? model->sol->dj : nullptr; }

// Masks the columns outside the rows of the IIS (level bit 512).
int mask_columns(ZQmodel *model, IISWork *w, std::vector<vec_info> &nodes) {
  ZQiisinfo &r = rec(model);
  if (!w->mask_cols || r.niis_rows == 0) return 0;
  int removed = w->ncols;
  std::vector<int> pos(w->ncols);
  // Maps a column number to its place in nodes, which need not be in column order; the row entries
  // below come as column numbers.
  for (int k = 0; k < w->ncols; ++k) pos[nodes[k].index] = k;
  for (auto &e : nodes) {
    // A column with bounds 0 and 10 starts as removed and must be found in a listed row to come
    // back. One with lower 3 and upper 1 is infeasible by itself, so it stays a candidate whatever
    // the rows hold. States left by an earlier pass are overwritten.
    const bool masked = w->upper0[e.index] >= w->lower0[e.index];
    e.state = masked ? kRemoved : kCandidate;
    if (!masked) --removed;
  }
  // The rows hold entries in the elastic columns too: room for all columns.
  std::vector<int> cols(model->nvars + 1);
  for (int k = 0; k < r.niis_rows; ++k) {
    int nnz = 0;
    ZQgetLPConstraintDatai(model, r.rows[k], nullptr, nullptr, &nnz, cols.data(), nullptr);
    for (int e = 0; e < nnz; ++e) {
      // Entries from ncols on belong to elastic columns, which have no record in nodes.
      if (cols[e] >= w->ncols) continue;
      vec_info &v = nodes[pos[cols[e]]];
      // The state test makes a column shared by several rows count once in removed.
      if (v.state == kRemoved) {
        v.state = kCandidate;
        --removed;
      }
    }
  }
  r.act_node -= removed;
  return removed;
}

// One pass of the row sensitivity filter: candidates whose weight (|dual|,
// plus the elastic reduced costs when given) is at most t are dropped.
int filter_pass(ZQmodel *model, IISWork *w, int start, int mode, double t, const double *y,
                const double *dj, std::vector<int> *pass) {
  ZQiisinfo &r = rec(model);
  char name[512];
  int rc = 0;
  for (int k = start; k < w->nrows; ++k) {
    vec_info &e = w->row_nodes[k];
    if (e.state != kCandidate) continue;
    double v = std::fabs(y[e.index]);
    // The elastic reduced costs can save a row with a zero dual: dual 0 and reduced cost 1 give
    // weight 1, well above t. Without dj the dual decides alone.
    if (dj) {
      v += std::fabs(dj[w->ncols + e.index]);
      const int second = iis_second_elastic(w, e.index);
      if (second >= 0) v += std::fabs(dj[second]);
    }
    if (v > t) continue;
    // In additive mode the candidates have been dropped from the model beforehand, so the state
    // change is enough.
    if (mode == kModeDeletion) {
      if (iis_drop_row(model, w, e.index)) rc = ZQERR_INTERNAL_ERROR;
      --r.act_node;
    }
    e.state = kRemoved;
    // Stores the position in row_nodes, not the row number, so that the caller can undo the pass
    // record by record.
    pass->push_back(k);
    iis_com_logger(w, 3, "\nSF dropped row %d (%s)", e.index, iis_row_name(model, e.index, name));
  }
  return rc;
}

}  // namespace

// Drops candidates from position start on, judged by the last solve alone, and adds their number
// to *removed, which the caller must have initialised. Norm 2 first goes by the slacks of the link
// rows; then the duals are weighed for every norm. The duals are read within a tolerance, so the
// deletion kernel checks the outcome with another solve.
int iis_xsf_rows(ZQmodel *model, IISWork *w, int start, int *removed, int mode) {
  const int m = w->nrows;
  if (start > m) return 0;
  double t = 1e-7;
  model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &t);
  const double *y = last_duals(model);
  const double *dj = last_redcosts(model);
  if (!y) return 0;
  ZQiisinfo &r = rec(model);
  int dropped = 0, rc = 0;
  if (w->norm == kNormInfObj && mode == kModeDeletion && model->sol) {
    const double *slack = model->sol->slack;
    for (int k = start; k < m; ++k) {
      vec_info &e = w->row_nodes[k];
      if (e.state != kCandidate) continue;
      const double s1 = std::fabs(slack[m + e.index]);
      const int second = iis_second_elastic(w, e.index);
      // Elastic column ncols + i has its link row at m + i: with 5 columns and 3 rows, column 9
      // maps to row 7. A row with no second column gets 20 t, which passes the 10 t test, so its
      // first slack decides alone.
      const double s2 = second >= 0 ? std::fabs(slack[second - w->ncols + m]) : 20 * t;
      if (s1 > kNormTwoFactor * t && s2 > kNormTwoFactor * t) {
        // The new state also keeps the row out of the dual pass below, so it is not dropped twice.
        iis_drop_row(model, w, e.index);
        e.state = kRemoved;
        ++dropped;
        iis_com_logger(w, 3, "\nNF-DELE_R(%07d), con_type=%c, senstv=%f, zstar=%f", e.index,
                       w->row_type0[e.index], s1, model->sol->pobj);
      }
    }
  }
  std::vector<int> pass;
  rc = filter_pass(model, w, start, mode, t, y, nullptr, &pass);
  int candidates = 0;
  // Counts what the pass left from start on; a single remaining candidate is enough to let the
  // drops stand.
  for (int k = start; k < m; ++k) candidates += w->row_nodes[k].state == kCandidate;
  if (!pass.empty() && candidates == 0 && (w->norm == kNormOneOrg || w->norm == kNormOneBnd)) {
    // Dropping every row would leave nothing infeasible: undo, then a second
    // pass that also weighs the elastic columns (none under norm 3).
    for (int k : pass) {
      vec_info &e = w->row_nodes[k];
      if (mode == kModeDeletion) {
        iis_restore_row(model, w, e.index);
        ++r.act_node;
      } else {
        iis_drop_row(model, w, e.index);
      }
      e.state = kCandidate;
    }
    // The undone positions must go, or they would be counted in *removed.
    pass.clear();
    if (w->norm == kNormOneBnd && dj) rc = filter_pass(model, w, start, mode, t, y, dj, &pass);
  }
  *removed += dropped + static_cast<int>(pass.size());
  return rc;
}

namespace {

// The row sensitivity filter with a check: duals read within the tolerance
// can drop a row the infeasibility needs, which no later test would put
// back, so the model left is solved once more; when it is no longer
// infeasible the filter's drops are undone.
int filtered_rows_confirmed(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = rec(model);
  std::vector<int> before(w->nrows);
  // The snapshot tells the drops of this call from rows removed by earlier tests, which must stay
  // out when the filter is undone.
  for (int k = 0; k < w->nrows; ++k) before[k] = w->row_nodes[k].state;
  int removed = 0;
  iis_xsf_rows(model, w, w->row_cursor, &removed, kModeDeletion);
  if (removed == 0) return 0;
  int verdict = kUndecided;
  if (int rc = iis_solve_model(model, w, &verdict)) return rc;
  // The drops are final, and enter ndrop_rows, when the smaller model is proved infeasible. An
  // undecided solve undoes them just as a feasible one does.
  if (verdict == kInfeasible) {
    r.ndrop_rows += removed;
    return 0;
  }
  for (int k = 0; k < w->nrows; ++k) {
    vec_info &e = w->row_nodes[k];
    if (before[k] != kCandidate || e.state != kRemoved) continue;
    iis_restore_row(model, w, e.index);
    e.state = kCandidate;
    ++r.act_node;
  }
  return 0;
}

}  // namespace

// Walks row_nodes with row_cursor, dropping one candidate and solving what is left. The model
// stays infeasible between tests: a row whose loss makes it feasible is put back at once. A row
// once kept needs no second test, since later deletions only shrink the set around it. A non-zero
// niis_rows on entry is a warm start.
int iis_xdelef_find_nec_rows(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = rec(model);
  w->phase = kPhaseNecRows;
  if (w->print_level >= 1) w->nlines = 0;
  bool run_filter = true;
  if (r.niis_rows != 0) {
    // Warm start from the rows another filter listed: only they are candidates.
    for (auto &e : w->row_nodes) {
      iis_drop_row(model, w, e.index);
      e.state = kRemoved;
    }
    std::vector<char> listed(w->nrows, 0);
    // The list must be read before niis_rows is zeroed below, because kept rows are then written
    // over the same array from its start.
    for (int k = 0; k < r.niis_rows; ++k) listed[r.rows[k]] = 1;
    for (auto &e : w->row_nodes)
      if (listed[e.index]) {
        e.state = kCandidate;
        iis_restore_row(model, w, e.index);
      }
    // The filter waits until a test of this kernel has come out infeasible.
    run_filter = false;
  }
  r.niis_rows = 0;
  w->row_cursor = w->col_cursor = w->int_cursor = 0;
  iis_kernel_progress(model, w, "-", 1);
  if (int rc = iis_time_check(model, w)) return rc;
  int last = 0;
  char name[512];
  for (;;) {
    int t = step_check(model, w);
    // An interrupt returns directly. Another stop code leaves the loop and goes through
    // close_kernel, which polls again.
    if (t == ZQERR_USER_INTERRUPT) return t;
    if (t) break;
    if (w->use_sfilter && run_filter) {
      if (int rc = filtered_rows_confirmed(model, w)) return rc;
      iis_kernel_progress(model, w, "-", 0);
    }
    // The filter may have removed rows ahead of the cursor, so the next candidate is looked for
    // after it has run.
    while (w->row_cursor < w->nrows && w->row_nodes[w->row_cursor].state != kCandidate)
      ++w->row_cursor;
    if (w->row_cursor >= w->nrows) break;
    vec_info &e = w->row_nodes[w->row_cursor];
    last = iis_drop_row(model, w, e.index);
    int verdict = kUndecided;
    if (int rc = iis_solve_model(model, w, &verdict)) return rc;
    if (verdict == kFeasible) {
      r.rows[r.niis_rows++] = e.index;
      iis_com_logger(w, 3, "\nDF kept row %d (%s)", e.index, iis_row_name(model, e.index, name));
      last = iis_restore_row(model, w, e.index);
      e.state = kKept;
      // The last solve was feasible, so its duals prove nothing about infeasibility. The filter
      // rests until a deletion leaves an infeasible solution again.
      run_filter = false;
    } else if (verdict == kInfeasible) {
      iis_com_logger(w, 3, "\nDF deleted row %d (%s)", e.index, iis_row_name(model, e.index, name));
      e.state = kRemoved;
      ++r.ndrop_rows;
      run_filter = true;
    } else {
      // An undecided test leaves the rows after it untested: the set is partial.
      return ZQERR_NUMERIC_INSTABILITY;
    }
    ++w->row_cursor;
    --r.act_node;
  }
  return close_kernel(model, w, last);
}

// Shrinks a row list found elsewhere to one where each row is needed. The list is passed on
// through r.niis_rows and r.rows, which the row kernel takes as its warm start; a count of 0 makes
// it search all rows.
int iis_reduce_listed_rows(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = rec(model);
  if (r.niis_rows > 0) {
    // The listed rows must hold the infeasibility by themselves, or the
    // deletion would keep every one of them: checked once, and when they do
    // not the search starts from every row in force.
    std::vector<char> listed(w->nrows, 0);
    for (int k = 0; k < r.niis_rows; ++k) listed[r.rows[k]] = 1;
    for (int i = 0; i < w->nrows; ++i)
      if (!listed[i]) iis_drop_row(model, w, i);
    int verdict = kUndecided;
    const int rc = iis_solve_model(model, w, &verdict);
    // The rows come back before rc is looked at, so a failed solve also leaves the full model.
    for (int i = 0; i < w->nrows; ++i)
      if (!listed[i]) iis_restore_row(model, w, i);
    if (rc) return rc;
    // An undecided verdict gives up the list too.
    if (verdict != kInfeasible) r.niis_rows = 0;
  }
  for (auto &e : w->row_nodes) e.state = kCandidate;
  // The kernel takes 1 off act_node for each row it settles, so the rows it will walk are added
  // first.
  r.act_node += r.niis_rows > 0 ? r.niis_rows : w->nrows;
  return iis_xdelef_find_nec_rows(model, w);
}

namespace {

// Which bound of column j to test: -1 lower, 1 upper, 0 none (free).
int bound_to_test(IISWork *w, ZQmodel *model, int j) {
  const bool lo = model->lb[j] > -kInf, up = model->ub[j] < kInf;
  if (!lo && !up) return 0;
  if (lo && !up) return -1;
  if (!lo && up) return 1;
  // Without a linear model there is no basis to guide the choice, and a two-sided column starts
  // with its upper bound.
  if (!w->is_lp) return 1;
  // st refers to the saved basis itself: choosing a side from -1, -4 or -2 also rewrites the
  // entry, so calling this twice for a column with both bounds gives different answers.
  int &st = w->col_basis[j];
  if (st == -1 || st == -4) {
    st = -2;
    return -1;
  }
  if (st == -2) {
    st = -1;
    return 1;
  }
  return 1;  // basic, or another nonbasic status: the upper bound first
}

// Type 0 would fall through to the upper bound, so callers must sort out free columns first.
int set_bound(ZQmodel *model, int j, int type, double value) {
  return type < 0 ? ZQmodifyLowerBounds(model, 1, &j, &value)
                  : ZQmodifyUpperBounds(model, 1, &j, &value);
}

// Column sensitivity filter: columns with no reduced cost lose both bounds.
int column_filter(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = rec(model);
  const double *dj = last_redcosts(model);
  if (!dj) return 0;
  double opttol = 1e-7;
  model_get_dou_param(model, ZQ_DPARAM_SOLVER_OPTTOL, &opttol);
  int rc = 0;
  for (int k = w->col_cursor; k < w->ncols; ++k) {
    vec_info &e = w->col_nodes[k];
    // With the default tolerance 1e-7 the limit is 1e-9. It is far stricter than the row filter's
    // because no extra solve confirms these drops.
    if (e.state != kCandidate || std::fabs(dj[e.index]) > opttol / kRedCostShare) continue;
    e.state = kRemoved;
    if (set_bound(model, e.index, -1, -kInf) || set_bound(model, e.index, 1, kInf))
      rc = ZQERR_INTERNAL_ERROR;
    iis_com_logger(w, 3, "\nSF-DELE_C(%7d)", e.index);
    --r.act_node;
    ++r.ndrop_cols;
  }
  return rc;
}

}  // namespace

// Tests the bounds of each candidate column by setting one to infinity and solving. A column ends
// with one recorded bound or with none, so bnd_cols names it at most once. The filter is armed by
// an infeasible test and disarmed by a feasible one, as its reduced costs must come from an
// infeasible solve.
int iis_xdelef_find_nec_cols(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = rec(model);
  w->phase = kPhaseNecCols;
  w->col_cursor = 0;
  r.niis_cols = 0;
  if (w->print_level >= 1) w->nlines = 0;
  bool armed = false;
  if (w->mask_cols) r.ndrop_cols += mask_columns(model, w, w->col_nodes);
  iis_kernel_progress(model, w, "-", 1);
  if (int rc = iis_time_check(model, w)) return rc;
  int last = 0;
  char name[512];
  while (true) {
    if (int t = step_check(model, w)) return t;
    if (armed && w->use_sfilter) {
      if (column_filter(model, w)) return ZQERR_INTERNAL_ERROR;
      iis_kernel_progress(model, w, "-", 0);
    }
    while (w->col_cursor < w->ncols && w->col_nodes[w->col_cursor].state != kCandidate)
      ++w->col_cursor;
    if (w->col_cursor >= w->ncols) break;
    vec_info &e = w->col_nodes[w->col_cursor];
    const int j = e.index;
    bool again = true;
    while (again) {
      again = false;
      // Read again on each round, because deleting the first bound makes the column one-sided.
      const bool two_sided = model->lb[j] > -kInf && model->ub[j] < kInf;
      const int type = bound_to_test(w, model, j);
      if (type == 0) {
        ++r.ndrop_cols;
        iis_com_logger(w, 3, "\nDF skipped free variable %7d(%s)", j, iis_col_name(model, j, name));
        e.state = kRemoved;
        break;
      }
      if (!two_sided && w->is_lp && w->col_basis[j] < 0) w->col_basis[j] = -3;
      iis_com_logger(w, 3, "\nAnalyzing variable %s bound %d (%s)", type < 0 ? "LB" : "UB", j,
                     iis_col_name(model, j, name));
      // The old value must be taken before the bound is overwritten; it is what a feasible verdict
      // puts back.
      const double saved = type < 0 ? model->lb[j] : model->ub[j];
      last = set_bound(model, j, type, type < 0 ? -kInf : kInf);
      int verdict = kUndecided;
      if (int rc = iis_solve_model(model, w, &verdict)) return rc;
      if (verdict == kFeasible) {
        r.bnd_cols[r.niis_cols] = j;
        r.bnd_types[r.niis_cols++] = type;
        e.state = kKept;
        // The needed bound returns and the opposite one is freed without a test of its own.
        if (set_bound(model, j, type, saved) || set_bound(model, j, -type, type < 0 ? kInf : -kInf))
          return ZQERR_INTERNAL_ERROR;
        iis_com_logger(w, 3, type < 0 ? "\nDF kept LB for variable %d (%s)" : "\nDF kept UB for variable %d (%s)", j,
                       iis_col_name(model, j, name));
        armed = false;
      } else if (verdict == kInfeasible) {
        iis_com_logger(w, 3, type < 0 ? "\nDF deleted LB for variable %d (%s)" : "\nDF deleted UB for variable %d (%s)", j,
                       iis_col_name(model, j, name));
        armed = true;
        if (two_sided) {
          // The other side is still to be tested. In a model that is not linear, a column with
          // bounds 0 and 5 loses the 5 first; if the rest is still infeasible, the second round
          // finds only the lower bound and tests that. The column counts as dropped once both are
          // gone.
          again = true;
        } else {
          ++r.ndrop_cols;
          e.state = kRemoved;
        }
      } else {
        std::fputs("** warning for bound range (7)\n", stdout);
        return ZQERR_INTERNAL_ERROR;
      }
    }
    ++w->col_cursor;
    --r.act_node;
  }
  return close_kernel(model, w, last);
}

int iis_xdelef_find_nec_ints(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = rec(model);
  if (!w->is_mip) {
    iis_com_logger(w, 1, "\nWARNING: Model is continuous, skipping IIS analysis on integrality");
    // Returns 0, not an error, so the passes that follow still run.
    return 0;
  }
  w->phase = kPhaseNecInts;
  w->row_cursor = w->int_cursor = 0;
  r.niis_ints = 0;
  if (w->mask_cols) r.ndrop_ints += mask_columns(model, w, w->col_nodes);
  iis_kernel_progress(model, w, "-", 1);
  if (int rc = iis_time_check(model, w)) return rc;
  int last = 0;
  const char cont[2] = {'C', 0};
  for (; w->int_cursor < w->ncols; ++w->int_cursor) {
    if (int t = step_check(model, w)) return t;
    vec_info &e = w->col_nodes[w->int_cursor];
    // Columns whose bound was kept are tested as well: a column can be needed for its bound and
    // for its integrality.
    if (e.state != kCandidate && e.state != kKept) continue;
    const int j = e.index;
    const char saved = w->col_type0[j];
    last = ZQmodifyVariableType(model, 1, &j, cont);
    // A column that was continuous from the start has no restriction to lose. The preset verdict
    // files it as dropped without a solve.
    int verdict = kInfeasible;
    if (saved != 'C')
      if (int rc = iis_solve_model(model, w, &verdict)) return rc;
    if (verdict == kFeasible) {
      r.int_cols[r.niis_ints++] = j;
      // Or-ed in, so that the mark of a kept bound survives beside it.
      e.state |= kIntKept;
      const char back[2] = {saved == 'B' ? 'I' : saved, 0};
      if (ZQmodifyVariableType(model, 1, &j, back)) return ZQERR_INTERNAL_ERROR;
      iis_com_logger(w, 3, "\nINT-KEEP_N(%7d)", j);
    } else if (verdict == kInfeasible) {
      iis_com_logger(w, 3, "\nINT-DELE_N(%7d)", j);
      e.state = kRemoved;
      ++r.ndrop_ints;
    } else {
      iis_com_logger(w, 1, "\nWARNING: unexpected state (7)\n");
      return ZQERR_INTERNAL_ERROR;
    }
    --r.act_node;
  }
  return close_kernel(model, w, last);
}

int iis_xdelef_find_nec_sets(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = rec(model);
  if (!w->is_mip) {
    iis_com_logger(w, 1, "\nWARNING: Model is continuous, skipping IIS analysis on integrality");
    return 0;
  }
  w->phase = kPhaseNecSets;
  w->row_cursor = w->set_cursor = 0;
  r.niis_sets = 0;
  if (w->mask_cols)
    iis_com_logger(w, 1, "\nWARNING: Non IIS variables cannot be excluded when analyzing sets");
  iis_kernel_progress(model, w, "-", 1);
  if (int rc = iis_time_check(model, w)) return rc;
  int last = 0;
  const int nsets = static_cast<int>(w->set_nodes.size());
  for (; w->set_cursor < nsets; ++w->set_cursor) {
    if (int t = step_check(model, w)) return t;
    vec_info &e = w->set_nodes[w->set_cursor];
    if (e.state != kCandidate && e.state != kKept) continue;
    // State 0 takes the set out of force for the test and state 1 below puts it back. A set found
    // unnecessary stays at 0 for the tests after it.
    last = ZQsetSETSStatei(model, e.index, 0);
    int verdict = kUndecided;
    if (int rc = iis_solve_model(model, w, &verdict)) return rc;
    // The set is in force again before it is recorded, so later tests run with the kept sets
    // present.
    if (verdict == kFeasible) {
      if (ZQsetSETSStatei(model, e.index, 1)) return ZQERR_INTERNAL_ERROR;
      r.sets[r.niis_sets++] = e.index;
      e.state |= kSetKept;
      iis_com_logger(w, 3, "\nSET-KEEP_N(%7d)", e.index);
    } else if (verdict == kInfeasible) {
      e.state = kRemoved;
      ++r.ndrop_sets;
      iis_com_logger(w, 3, "\nSET-DELE_N(%7d)", e.index);
    } else {
      iis_com_logger(w, 1, "\nWARNING: unexpected state (7)\n");
      return ZQERR_INTERNAL_ERROR;
    }
    --r.act_node;
  }
  return close_kernel(model, w, last);
}

namespace {

// The passes that the level bits ask for; nec_cols can be true without its own bit.
struct pass_plan {
  bool nec_rows, suf_rows, nec_cols, suf_cols, ints, sets;
};

pass_plan plan_passes(int level) {
  pass_plan p;
  p.nec_rows = level & kNecRows;
  p.suf_rows = level & kSufRows;
  p.suf_cols = level & kSufCols;
  p.ints = level & kInts;
  p.sets = level & kSets;
  // Sufficient bounds are picked from the necessary ones, so they need that pass first. When
  // integrality is analysed too, the bound passes run only if kNecCols is set.
  p.nec_cols = (level & kNecCols) || (p.suf_cols && !p.ints);
  return p;
}

// One pass: start line, kernel, end line, time check.
int run_pass(ZQmodel *model, IISWork *w, int phase, int (*kernel)(ZQmodel *, IISWork *)) {
  iis_com_prn_start(model, w, phase);
  int rc = kernel(model, w);
  iis_com_prn_finish(model, w, phase);
  if (rc) return rc;
  return iis_time_check(model, w);
}

// The necessity passes come first and share one shrinking model: bounds are tested against the
// rows that were kept, and integrality against the remaining bounds. The sufficiency passes then
// go through the lists these have filled.
int deletion_passes(ZQmodel *model, IISWork *w, const pass_plan &p, int mode) {
  ZQiisinfo &r = rec(model);
  if (p.nec_rows) {
    // The two filters differ in this kernel alone.
    auto kernel = mode == kModeAdditive ? iis_xaddf_find_nec_rows : iis_xdelef_find_nec_rows;
    if (int rc = run_pass(model, w, kPhaseNecRows, kernel)) return rc;
  }
  if (p.nec_cols)
    if (int rc = run_pass(model, w, kPhaseNecCols, iis_xdelef_find_nec_cols)) return rc;
  if (p.ints)
    if (int rc = run_pass(model, w, kPhaseNecInts, iis_xdelef_find_nec_ints)) return rc;
  if (p.sets)
    if (int rc = run_pass(model, w, kPhaseNecSets, iis_xdelef_find_nec_sets)) return rc;
  // Must stand between the two groups: a sufficiency test removes one member from the original
  // model, not from the reduced one.
  if (int rc = iis_com_restore_org(model, w->lower0.data(), w->upper0.data(), w)) return rc;
  if (p.suf_rows) {
    // The counter restarts here, because the remaining work now depends on the lengths of the
    // lists found.
    r.act_node = r.niis_rows + (p.suf_cols ? r.niis_cols : 0);
    if (int rc = run_pass(model, w, kPhaseSufRows, iis_xdelef_find_suf_rows)) return rc;
  }
  if (p.nec_cols && p.suf_cols) {
    r.act_node = r.niis_cols;
    if (int rc = run_pass(model, w, kPhaseSufCols, iis_xdelef_find_suf_cols)) return rc;
  }
  if (p.suf_cols && p.ints) {
    r.act_node = r.niis_ints;
    if (int rc = run_pass(model, w, kPhaseSufInts, iis_xdelef_find_suf_ints)) return rc;
  }
  if (p.suf_cols && p.sets) {
    r.act_node = r.niis_sets;
    if (int rc = run_pass(model, w, kPhaseSufSets, iis_xdelef_find_suf_sets)) return rc;
  }
  return 0;
}

}  // namespace

int iis_run_xdaf_1(ZQmodel *model, int mode) {
  if (!model->iisinfo) return ZQERR_ILLEGAL_NULL_POINTER;
  IISWork w;
  if (int rc = iis_com_init_uinfo(model, &w)) return rc;
  const pass_plan p = plan_passes(w.level);
  ZQiisinfo &r = rec(model);
  if (p.nec_rows) r.act_node += w.nrows;
  if (p.suf_rows) r.act_node += w.nrows;
  if (w.level & kNecCols) r.act_node += w.ncols;
  if (p.suf_cols) r.act_node += w.ncols;
  if (p.ints) r.act_node += w.ncols;
  if (p.sets) r.act_node += w.nsets;
  // Integrality or sets alone do not make a run; a row or bound pass must be asked for with them.
  // This return comes before the frame is set up, so no exit is needed.
  if (!p.nec_rows && !p.suf_rows && !p.nec_cols && !p.suf_cols) {
    ZQlogmod(model, 1, "\nIIS analysis level %d asks for no row or bound pass", w.level);
    return ZQERR_ERROR_IN_INPUT;
  }
  // niis_rows is left as it is: a non-zero count is a warm start for the row kernel of either
  // mode.
  r.nsuf_rows = r.nsuf_cols = r.niis_cols = 0;
  int rc = iis_frame_setup(model, &w);
  if (!rc) rc = deletion_passes(model, &w, p, mode);
  // Runs whether or not setup and passes succeeded, and rc keeps their code.
  iis_frame_exit(model, &w);
  return rc;
}
