// The depth-first binary-search filter: the candidate rows are halved; one
// half is switched off and the model solved once. When what is left is
// feasible, the switched-off half holds a member of every IIS of what was
// switched on, so the search descends into it and parks the other half;
// when it is still infeasible, the half is dropped for good. A lone
// candidate is necessary; the parked rows then become the candidates again.
#include "iis/binary_search.h"

using namespace iis;

namespace {

struct dfbs_sets {
  row_set candidates, removed, kept, parked, dropped, iis;
};

void move_all(row_set &from, const row_set &which, row_set &to) {
  for (const auto &[row, node] : which) {
    auto it = from.find(row);
    if (it == from.end()) continue;
    to.insert(*it);
    from.erase(it);
  }
}

void split(dfbs_sets &s) {
  s.removed.clear();
  s.kept.clear();
  int pos = 0;
  for (const auto &entry : s.candidates) (pos++ % 2 == 0 ? s.removed : s.kept).insert(entry);
}

// Ends the search (true) or moves a lone necessary candidate into the set.
bool check_sizes(IISWork *w, ZQiisinfo &r, dfbs_sets &s, bool last_feasible) {
  if (s.candidates.size() > 1) return false;
  const int undecided = w->nrows - r.ndrop_rows - static_cast<int>(s.iis.size());
  if (undecided == 0) return true;
  // The lone undecided row after an infeasible test is tested by itself.
  if (undecided == 1 && !last_feasible && s.candidates.size() == 1) return false;
  s.iis.insert(s.candidates.begin(), s.candidates.end());
  s.candidates = std::move(s.parked);
  s.parked.clear();
  r.niis_rows = static_cast<int>(s.iis.size());
  return false;
}

int sensitivity_filter(ZQmodel *model, IISWork *w, ZQiisinfo &r, dfbs_sets &s) {
  return bs_drop_zero_dual_rows(model, w, r, s.dropped, [&s](int row) -> row_set * {
    return s.parked.count(row)       ? &s.parked
           : s.candidates.count(row) ? &s.candidates
           : s.iis.count(row)        ? &s.iis
                                     : nullptr;
  });
}

void write_result(ZQiisinfo &r, const dfbs_sets &s) {
  r.niis_rows = 0;
  for (const auto &[row, node] : s.iis) r.rows[r.niis_rows++] = row;
  r.act_node -= r.niis_rows;
}

int search(ZQmodel *model, IISWork *w, dfbs_sets &s) {
  ZQiisinfo &r = *model->iisinfo;
  bool last_feasible = false;
  for (;;) {
    iis_kernel_progress(model, w, "BF", 0);
    if (int rc = iis_time_check(model, w)) return rc;
    if (!last_feasible && w->use_sfilter) sensitivity_filter(model, w, r, s);
    if (check_sizes(w, r, s, last_feasible)) break;
    if (s.candidates.empty()) continue;
    split(s);
    if (int rc = bs_switch_off(model, w, s.removed)) return rc;
    if (int rc = bs_load_basis(model, w)) return rc;
    int verdict = kUndecided;
    if (int rc = iis_solve_model(model, w, &verdict)) return rc;
    if (verdict == kFeasible) {
      move_all(s.candidates, s.kept, s.parked);
    } else if (verdict == kInfeasible) {
      move_all(s.candidates, s.removed, s.dropped);
      r.ndrop_rows += static_cast<int>(s.removed.size());
      r.act_node -= static_cast<int>(s.removed.size());
    } else {
      bs_switch_back(model, w, s.removed, kFeasible);
      return ZQERR_NUMERIC_INSTABILITY;
    }
    last_feasible = verdict == kFeasible;
    if (int rc = bs_switch_back(model, w, s.removed, verdict)) return rc;
  }
  iis_kernel_progress(model, w, "BF", 1);
  return iis_time_check(model, w);
}

int iis_xdfbsf_find_nec_rows(ZQmodel *model, IISWork *w) {
  if (!model || !w) return ZQERR_ILLEGAL_NULL_POINTER;
  if (w->norm != kNormOneObj && w->norm != kNormOneBnd && w->norm != kNormOneOrg)
    return ZQERR_INTERNAL_ERROR;
  dfbs_sets s;
  const std::vector<char> outside = bs_rows_outside_focus(w);
  for (int i = 0; i < w->nrows; ++i)
    (outside[i] ? s.dropped : s.candidates).emplace(i, bs_make_node(w, i));
  if (w->print_level > 0) w->nlines = 0;
  w->phase = kPhaseNecRows;
  iis_kernel_progress(model, w, "BF", 1);
  int rc = iis_time_check(model, w);
  model->iisinfo->niis_rows = 0;
  if (!rc) rc = search(model, w, s);
  write_result(*model->iisinfo, s);
  return rc;
}

}  // namespace

int iis_run_xdfbsf_0(ZQmodel *model) { return bs_run(model, iis_xdfbsf_find_nec_rows, false); }
