// The parts the depth-first and the generalized binary-search filters share:
// candidate records, switching a half of the rows off and back on under the
// elastic norms, the sensitivity filter's row list, the sufficient-bounds
// loop, and the run with its passes in order.
#include <cmath>

#include "iis/binary_search.h"
#include "model/model_access.h"

using namespace iis;

// The elastic column of row i sits at ncols + i, and a negative second column means the row has
// just one. The fifth field grows with the row number: with 10 rows, row 0 gets 1/100 and row 9
// gets 10/100. m is a double so that m * m cannot overflow an int and the division keeps its
// fraction.
rnode bs_make_node(const IISWork *w, int row) {
  const double m = w->nrows;
  const int rank = w->row_nodes.empty() ? row : w->row_nodes[row].priority;
  return rnode{row, 0, w->ncols + row, iis_second_elastic(w, row), (row + 1) / (m * m), rank};
}

namespace {

// Writes one value to a row's elastic columns, as costs or as upper bounds. An ecol2 below zero
// cuts the count to 1, so the second array slot is left out.
int set_cols(ZQmodel *model, const rnode &node, bool cost, double value) {
  int cols[2] = {node.ecol, node.ecol2};
  const int count = node.ecol2 >= 0 ? 2 : 1;
  double vals[2] = {value, value};
  return cost ? ZQmodifyObjective(model, count, cols, vals)
              : ZQmodifyUpperBounds(model, count, cols, vals);
}

}  // namespace

// A cost of 0 lets the elastic columns absorb a row's violation for free, which has the effect of
// taking the row out. A failure returns at once and leaves the rows walked before it switched off.
int bs_switch_off(ZQmodel *model, IISWork *w, const row_set &half) {
  for (const auto &[row, node] : half) {
    int rc = 0;
    switch (w->norm) {
      case kNormOneBnd:
        rc = set_cols(model, node, false, kInf);
        if (!rc) rc = set_cols(model, node, true, 0.0);
        break;
      case kNormOneObj:
        rc = set_cols(model, node, true, 0.0);
        break;
      case kNormOneOrg:
        rc = DISABLE_ROW(model, row);
        break;
      default:
        rc = ZQERR_INTERNAL_ERROR;
    }
    if (rc) return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

int bs_switch_back(ZQmodel *model, IISWork *w, const row_set &half, int verdict) {
  // Feasible means the infeasibility needs some row of this half, so the half must return. After
  // kInfeasible the rest is infeasible without it and the half stays off; an undecided verdict
  // restores nothing either.
  if (verdict != kFeasible) return 0;
  for (const auto &[row, node] : half) {
    int rc = 0;
    switch (w->norm) {
      case kNormOneBnd:
        rc = set_cols(model, node, false, 0.0);
        break;
      case kNormOneObj:
        rc = set_cols(model, node, true, 1.0);
        break;
      case kNormOneOrg:
        rc = ENABLE_ROW(model, row, w->row_type0[row]);
        break;
      default:
        rc = ZQERR_INTERNAL_ERROR;
    }
    if (rc) return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

int bs_load_basis(ZQmodel *model, IISWork *w) {
  if (w->norm != kNormOneBnd || !w->is_lp) return 0;
  return ZQloadBasis(model, w->col_basis.data(), w->row_basis.data());
}

int bs_free_elastic(ZQmodel *model, IISWork *w, int row) {
  rnode node = bs_make_node(w, row);
  if (set_cols(model, node, false, kInf) || set_cols(model, node, true, 0.0))
    return ZQERR_INTERNAL_ERROR;
  return 0;
}

int bs_drop_zero_dual_rows(ZQmodel *model, IISWork *w, ZQiisinfo &r, row_set &dropped,
                           const std::function<row_set *(int)> &home) {
  for (int row : bs_zero_dual_rows(model, w)) {
    row_set *set = home(row);
    if (!set) {
      // A dropped row stays in the model with free elastic columns, so its dual can read zero
      // again after later solves.
      if (dropped.count(row)) continue;
      return ZQERR_INTERNAL_ERROR;
    }
    // The model is changed before the sets, so on failure the row is still in its set. The record
    // is copied out because erase destroys it.
    if (bs_free_elastic(model, w, row)) return ZQERR_INTERNAL_ERROR;
    rnode node = set->at(row);
    node.state = kRemoved;
    dropped.emplace(row, node);
    set->erase(row);
    ++r.ndrop_rows;
    --r.act_node;
  }
  return 0;
}

std::vector<char> bs_rows_outside_focus(const IISWork *w) {
  std::vector<char> out(w->nrows, 0);
  // The result is indexed by row number, not by position in row_nodes.
  for (const vec_info &e : w->row_nodes)
    if (e.state == kRemoved) out[e.index] = 1;
  return out;
}

std::vector<int> bs_zero_dual_rows(ZQmodel *model, IISWork *w) {
  std::vector<int> rows;
  const double *y = model->sol ? model->sol->y : nullptr;
  if (!y || w->is_mip) return rows;
  for (int i = 0; i < w->nrows; ++i)
    if (std::fabs(y[i]) <= w->feas_tol) rows.push_back(i);
  // If every dual is zero they tell nothing about which rows matter, and dropping on them would
  // empty the model.
  if (static_cast<int>(rows.size()) == w->nrows) rows.clear();
  return rows;
}

namespace {

// Sufficient bounds: each listed bound removed alone from the whole model.
int sufficient_bounds(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = *model->iisinfo;
  r.act_node = r.niis_cols;
  r.nsuf_cols = 0;
  w->nlines = 0;
  w->phase = kPhaseSufCols;
  iis_kernel_progress(model, w, "-", 1);
  if (int rc = iis_time_check(model, w)) return rc;
  char name[512];
  for (int k = 0; k < r.niis_cols; ++k) {
    iis_kernel_progress(model, w, "-", 0);
    if (int rc = iis_time_check(model, w)) return rc;
    int j = r.bnd_cols[k];
    // Types below 1 are lower bounds, the rest upper; the bound pass records -1 and 1.
    const int b = r.bnd_types[k];
    double inf = b < 1 ? -kInf : kInf;
    int rc = b < 1 ? ZQmodifyLowerBounds(model, 1, &j, &inf) : ZQmodifyUpperBounds(model, 1, &j, &inf);
    if (rc) return ZQERR_INTERNAL_ERROR;
    int verdict = kUndecided;
    if (int e = iis_solve_model(model, w, &verdict)) return e;
    if (verdict == kFeasible) {
      // Sufficient bounds gather at the front of the list. With A necessary and B sufficient, k =
      // 1 and nsuf_cols = 0 turn A, B, C into B, A, C. The entry swapped back to k has been tested
      // already, so none is missed. j and b were read before the swap and still name the tested
      // bound.
      std::swap(r.bnd_cols[k], r.bnd_cols[r.nsuf_cols]);
      std::swap(r.bnd_types[k], r.bnd_types[r.nsuf_cols]);
      ++r.nsuf_cols;
      iis_com_logger(w, 3, "\nDF determined variable %d (%s) to be sufficient", j, iis_col_name(model, j, name));
    } else if (verdict == kInfeasible) {
      iis_com_logger(w, 3, "\nDF determined variable %d (%s) to be necessary", j, iis_col_name(model, j, name));
    } else {
      // The bound stays removed until the exit; the tests after it are not made.
      return ZQERR_NUMERIC_INSTABILITY;
    }
    rc = b < 1 ? ZQmodifyLowerBounds(model, 1, &j, &w->lower0[j])
               : ZQmodifyUpperBounds(model, 1, &j, &w->upper0[j]);
    if (rc) return rc;
    --r.act_node;
  }
  iis_kernel_progress(model, w, "-", 1);
  return iis_time_check(model, w);
}

int pass(ZQmodel *model, IISWork *w, int phase, int (*kernel)(ZQmodel *, IISWork *)) {
  iis_com_prn_start(model, w, phase);
  int rc = kernel(model, w);
  // The end line is printed for a failed kernel too, and the kernel's code wins over the time
  // check.
  iis_com_prn_finish(model, w, phase);
  return rc ? rc : iis_time_check(model, w);
}

int passes(ZQmodel *model, IISWork *w, int (*row_search)(ZQmodel *, IISWork *), bool bounds) {
  ZQiisinfo &r = *model->iisinfo;
  const int level = w->level;
  if (level & kNecRows)
    if (int rc = pass(model, w, kPhaseNecRows, row_search)) return rc;
  if (bounds)
    if (int rc = pass(model, w, kPhaseNecCols, iis_xdelef_find_nec_cols)) return rc;
  if (level & kInts)
    if (int rc = pass(model, w, kPhaseNecInts, iis_xdelef_find_nec_ints)) return rc;
  // The searches above leave rows and bounds removed. The sufficiency passes take single members
  // out of the whole model, so the original data must be back before them.
  if (int rc = iis_com_restore_org(model, w->lower0.data(), w->upper0.data(), w)) return rc;
  if (level & kSufRows) {
    r.act_node = r.niis_rows + ((level & kSufCols) ? r.niis_cols : 0);
    w->nlines = 0;
    if (int rc = pass(model, w, kPhaseSufRows, iis_xdelef_find_suf_rows)) return rc;
  }
  if (bounds && (level & kSufCols)) {
    iis_com_prn_start(model, w, kPhaseSufCols);
    int rc = sufficient_bounds(model, w);
    iis_com_prn_finish(model, w, kPhaseSufCols);
    if (rc) return rc;
  }
  if ((level & kSufCols) && (level & kInts)) {
    r.act_node = r.niis_ints;
    if (int rc = pass(model, w, kPhaseSufInts, iis_xdelef_find_suf_ints)) return rc;
  }
  return 0;
}

}  // namespace

int bs_run(ZQmodel *model, int (*row_search)(ZQmodel *, IISWork *), bool /*generalized*/) {
  if (!model->iisinfo) return ZQERR_ILLEGAL_NULL_POINTER;
  IISWork w;
  if (int rc = iis_com_init_uinfo(model, &w)) return rc;
  ZQiisinfo &r = *model->iisinfo;
  const int level = w.level;
  if (level & kNecRows) r.act_node += w.nrows;
  if (level & kSufRows) r.act_node += w.nrows;
  if (level & kNecCols) r.act_node += w.ncols;
  if (level & kSufCols) r.act_node += w.ncols;
  if (level & kInts) r.act_node += w.ncols;
  // The sufficiency test of bounds works on the list the necessity pass builds, so asking for it
  // alone brings that pass in, unless kInts is set as well.
  const bool bounds = (level & kNecCols) || ((level & kSufCols) && !(level & kInts));
  if (!(level & (kNecRows | kSufRows | kSufCols)) && !bounds) {
    ZQlogmod(model, 1, "\nIIS analysis level %d asks for no row or bound pass", level);
    return ZQERR_ERROR_IN_INPUT;
  }
  // Clearing niis_rows also discards a row list left by an earlier filter, so this run does not
  // start from one.
  r.nsuf_rows = r.niis_rows = r.nsuf_cols = r.niis_cols = r.nsuf_ints = r.niis_ints = 0;
  int rc = iis_frame_setup(model, &w);
  if (!rc) rc = passes(model, &w, row_search, bounds);
  // The exit runs after a failed setup or pass too.
  iis_frame_exit(model, &w);
  return rc;
}
