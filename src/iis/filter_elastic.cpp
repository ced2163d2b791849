// The elastic filter: the elastic model under the L-one norm is solved again
// and again; every row whose elastic column is positive at the optimum is
// made hard (its elastic columns fixed at 0) and recorded, until the elastic
// model can no longer be solved. The recorded rows contain the
// infeasibility. It runs as method 6, where the deletion filter's row pass
// then keeps an irreducible set of them, and in front of the deletion filter.
#include <cmath>
#include <vector>

#include "iis/iis.h"
#include "model/model_access.h"

using namespace iis;

namespace {

bool solved_status(int status) {
  return status == kStOptimal || status == kStBasicOptimal || status == kStUnbounded ||
         status == kStFeasible || status == kStLocalOptimal;
}

int check(ZQmodel *model, IISWork *w, int force) {
  iis_kernel_progress(model, w, "-", force);
  return iis_time_check(model, w);
}

// Fixes the elastic columns of the rows the point uses; the count recorded.
int harden_rows(ZQmodel *model, IISWork *w, const double *x, int *recorded) {
  ZQiisinfo &r = *model->iisinfo;
  const double t = w->feas_tol;
  const double zero = 0.0;
  *recorded = 0;
  for (int i = 0; i < w->nrows; ++i) {
    int k = w->ncols + i;
    int k2 = iis_second_elastic(w, i);
    const bool first = std::fabs(x[k]) > t, second = k2 >= 0 && std::fabs(x[k2]) > t;
    if (!first && !second) continue;
    if (first && ZQmodifyUpperBounds(model, 1, &k, &zero)) return ZQERR_INTERNAL_ERROR;
    if (second && ZQmodifyUpperBounds(model, 1, &k2, &zero)) return ZQERR_INTERNAL_ERROR;
    // A row made hard on one side can come back on its other side: it is
    // listed once.
    bool listed = false;
    for (auto &e : w->row_nodes)
      if (e.index == i) {
        listed = e.state == kKept;
        e.state = kKept;
      }
    if (!listed) r.rows[r.niis_rows++] = i;
    ++*recorded;
  }
  return 0;
}

}  // namespace

int iis_xelasf_find_nec_rows(ZQmodel *model, IISWork *w) {
  if (w->norm != kNormOneObj) return 0;
  ZQiisinfo &r = *model->iisinfo;
  if (w->print_level > 0) w->nlines = 0;
  w->phase = kPhaseNecRows;
  if (int rc = check(model, w, 1)) return rc;
  for (;;) {
    if (int rc = check(model, w, 0)) return rc;
    int verdict = kUndecided;
    if (int rc = iis_solve_model(model, w, &verdict)) return rc;
    int status = 0;
    model_get_info(model, w->is_mip ? ZQ_IINFO_MIP_STATUS : ZQ_IINFO_MODEL_STATUS, &status);
    if (!solved_status(status)) break;
    std::vector<double> x;
    const double *point = iis_last_point(model, w);
    if (w->is_mip) {
      x.assign(model->nvars, 0.0);
      if (ZQgetMIPPrimalSolution(model, x.data())) return ZQERR_INTERNAL_ERROR;
      point = x.data();
    }
    if (!point) break;
    int recorded = 0;
    if (int rc = harden_rows(model, w, point, &recorded)) return rc;
    // A solve that makes no row hard would repeat itself: the search ends.
    if (recorded == 0) break;
  }
  // The rows not recorded leave the model (their elastic columns lose their
  // weight), so the bound pass that follows sees the recorded rows alone.
  for (auto &e : w->row_nodes)
    if (e.state == kCandidate || e.state == kRemoved) iis_drop_row(model, w, e.index);
  for (auto &e : w->row_nodes)
    if (e.state == kCandidate) {
      e.state = kRemoved;
      ++r.ndrop_rows;
      --r.act_node;
    }
  if (int rc = check(model, w, 1)) return rc;
  r.act_node -= r.niis_rows;
  return 0;
}

namespace {

// One pass: start line, kernel, end line, time check.
int run_pass(ZQmodel *model, IISWork *w, int phase, int (*kernel)(ZQmodel *, IISWork *)) {
  iis_com_prn_start(model, w, phase);
  int rc = kernel(model, w);
  iis_com_prn_finish(model, w, phase);
  if (rc) return rc;
  return iis_time_check(model, w);
}

// The recorded rows hold the infeasibility but need not all be needed: as
// the filter of its own (method 6) the deletion filter's row pass runs over
// them, with every elastic column free again, and keeps an irreducible set.
// In front of the deletion filter that filter does it.
int reduce_rows(ZQmodel *model, IISWork *w) {
  if (w->method != kMethodElastic || model->iisinfo->niis_rows == 0) return 0;
  if (int rc = iis_com_restore_org(model, w->lower0.data(), w->upper0.data(), w)) return rc;
  return run_pass(model, w, kPhaseNecRows, iis_reduce_listed_rows);
}

int elastic_passes(ZQmodel *model, IISWork *w, int level) {
  ZQiisinfo &r = *model->iisinfo;
  const bool nec_cols = (level & kNecCols) || ((level & kSufCols) && !(level & kInts));
  if (level & kNecRows) {
    if (int rc = run_pass(model, w, kPhaseNecRows, iis_xelasf_find_nec_rows)) return rc;
    if (int rc = reduce_rows(model, w)) return rc;
  }
  if (nec_cols)
    if (int rc = run_pass(model, w, kPhaseNecCols, iis_xdelef_find_nec_cols)) return rc;
  if (level & kInts)
    if (int rc = run_pass(model, w, kPhaseNecInts, iis_xdelef_find_nec_ints)) return rc;
  if (int rc = iis_com_restore_org(model, w->lower0.data(), w->upper0.data(), w)) return rc;
  if (level & kSufRows) {
    r.act_node = r.niis_rows + ((level & kSufCols) ? r.niis_cols : 0);
    if (int rc = run_pass(model, w, kPhaseSufRows, iis_xdelef_find_suf_rows)) return rc;
  }
  if (nec_cols && (level & kSufCols)) {
    r.act_node = r.niis_cols;
    if (int rc = run_pass(model, w, kPhaseSufCols, iis_xdelef_find_suf_cols)) return rc;
  }
  if ((level & kSufCols) && (level & kInts)) {
    r.act_node = r.niis_ints;
    if (int rc = run_pass(model, w, kPhaseSufInts, iis_xdelef_find_suf_ints)) return rc;
  }
  return 0;
}

}  // namespace

int iis_run_xelasf_0(ZQmodel *model) {
  if (!model->iisinfo) return ZQERR_ILLEGAL_NULL_POINTER;
  IISWork w;
  w.elastic_run = true;
  if (int rc = iis_com_init_uinfo(model, &w)) return rc;
  w.elastic_run = true;
  ZQiisinfo &r = *model->iisinfo;
  const int level = w.level;
  if (level & kNecRows) r.act_node += w.nrows;
  if (level & kSufRows) r.act_node += w.nrows;
  if (level & kNecCols) r.act_node += w.ncols;
  if (level & kSufCols) r.act_node += w.ncols;
  if (level & kInts) r.act_node += w.ncols;
  if (!(level & (kNecRows | kNecCols | kSufRows | kSufCols))) {
    ZQlogmod(model, 1, "\nIIS analysis level %d asks for no row or bound pass", level);
    return ZQERR_ERROR_IN_INPUT;
  }
  r.nsuf_rows = r.niis_rows = r.nsuf_cols = r.niis_cols = 0;
  r.nsuf_ints = r.niis_ints = 0;
  int rc = iis_frame_setup(model, &w);
  if (!rc) rc = elastic_passes(model, &w, level);
  iis_frame_exit(model, &w);
  return rc;
}
