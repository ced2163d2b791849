// The generalized binary-search filter: a growing list of candidate sets,
// each to shrink to one necessary row, and a pool of undecided rows; each
// round splits the largest of them, switches one half off and solves once.
// A feasible test keeps the rows of the switched-off half whose elastic
// columns are positive (a new set when the pool was split); an infeasible
// one drops the half for good.
#include <cmath>
#include <cstdio>
#include <set>

#include "iis/binary_search.h"

using namespace iis;

namespace {

// Both codes are negative so that neither can be mistaken for an index into sets.
constexpr int kChoicePool = -1, kChoiceNone = -2;

// A candidate row sits in one of the sets or in the pool until it moves to dropped; removed, kept
// and positives are scratch copies, so a row's place changes only when sets, pool or dropped are
// edited.
struct gbs_sets {
  std::vector<row_set> sets;  // candidate sets, each to shrink to one row
  row_set pool, dropped, removed, kept, positives;
};

// The choice must not be kChoiceNone, which would index sets at -2; search breaks out before it
// gets here.
row_set &chosen(gbs_sets &s, int choice) { return choice == kChoicePool ? s.pool : s.sets[choice]; }

// The pool counts from size 1, a set only from size 2, since a set of one row is finished. Ties go
// to the pool, then to the earlier set: a pool of 3 with sets of 3 and 5 gives set 1.
int choose(const gbs_sets &s) {
  int best = 0, choice = kChoiceNone;
  if (!s.pool.empty()) {
    best = static_cast<int>(s.pool.size());
    choice = kChoicePool;
  }
  for (int k = 0; k < static_cast<int>(s.sets.size()); ++k) {
    const int size = static_cast<int>(s.sets[k].size());
    if (size > best && size > 1) {
      best = size;
      choice = k;
    }
  }
  return best == 0 ? kChoiceNone : choice;
}

void split_alternate(const row_set &cand, gbs_sets &s) {
  int pos = 0;
  for (const auto &entry : cand) (pos++ % 2 == 0 ? s.kept : s.removed).insert(entry);
}

void split(IISWork *w, gbs_sets &s, int choice) {
  s.removed.clear();
  s.kept.clear();
  const row_set &cand = chosen(s, choice);
  // A lone pool row must go to the removed side: alternation would put it in kept, and the round
  // would switch nothing off.
  if (choice == kChoicePool && cand.size() == 1) {
    s.removed = cand;
    return;
  }
  if (w->rank_mode == 0) {
    split_alternate(cand, s);
    return;
  }
  std::set<int> ranks;
  for (const auto &[row, node] : cand) ranks.insert(node.rank);
  // Ranks order the rows only when they are distinct; one duplicate turns ranking off for the
  // later rounds too.
  if (ranks.size() != cand.size()) {
    w->rank_mode = 0;
    std::fputs("\nResetting to default selection rule\n", stdout);
    std::fflush(stdout);
    split_alternate(cand, s);
    return;
  }
  std::vector<const rnode *> order;
  for (const auto &[row, node] : cand) order.push_back(&node);
  std::sort(order.begin(), order.end(), [](const rnode *a, const rnode *b) { return a->rank > b->rank; });
  // The higher ranks stay on and the odd row goes to the removed half: 5 rows give 2 kept and 3
  // removed.
  const size_t half = order.size() / 2;
  for (size_t k = 0; k < order.size(); ++k) (k < half ? s.kept : s.removed).emplace(order[k]->row, *order[k]);
}

// After a feasible test: the rows of the removed half the point uses.
int step_feasible(ZQmodel *model, IISWork *w, gbs_sets &s, int choice) {
  s.positives.clear();
  const double *x = iis_last_point(model, w);
  const double t = w->feas_tol;
  for (const auto &[row, node] : s.removed) {
    double v = x ? std::fabs(x[node.ecol]) : 0.0;
    if (v < t && node.ecol2 >= 0 && x) v = std::fabs(x[node.ecol2]);
    if (v > t) s.positives.emplace(row, node);
  }
  // With no value above the tolerance, or no point at all, the first removed row stands in, so the
  // set is never left empty.
  if (s.positives.empty() && !s.removed.empty()) s.positives.insert(*s.removed.begin());
  if (choice == kChoicePool) {
    row_set fresh;
    for (const auto &[row, node] : s.positives) {
      fresh.emplace(row, node);
      s.pool.erase(row);
    }
    s.sets.push_back(std::move(fresh));
    return 0;
  }
  // The set shrinks to the positives and the rest, the kept half included, goes to the pool: from
  // {1,2,3,4} with 2 and 4 off and only 4 positive, the set becomes {4} and the pool gains 1, 2
  // and 3.
  row_set &set = s.sets[choice];
  for (auto it = set.begin(); it != set.end();) {
    if (s.positives.count(it->first)) {
      ++it;
    } else {
      s.pool.insert(*it);
      it = set.erase(it);
    }
  }
  return 0;
}

int sensitivity_filter(ZQmodel *model, IISWork *w, ZQiisinfo &r, gbs_sets &s) {
  return bs_drop_zero_dual_rows(model, w, r, s.dropped, [&s](int row) -> row_set * {
    if (s.pool.count(row)) return &s.pool;
    for (row_set &set : s.sets)
      if (set.count(row)) return &set;
    return nullptr;
  });
}

void write_result(ZQiisinfo &r, const gbs_sets &s) {
  r.niis_rows = 0;
  // Each non-empty set gives one row, its last entry, even if the search stopped before the set
  // was down to one.
  for (const row_set &set : s.sets)
    if (!set.empty()) r.rows[r.niis_rows++] = set.rbegin()->first;
  r.act_node -= r.niis_rows;
}

int search(ZQmodel *model, IISWork *w, gbs_sets &s) {
  ZQiisinfo &r = *model->iisinfo;
  bool last_feasible = false;
  for (;;) {
    iis_kernel_progress(model, w, "BF", 0);
    if (int rc = iis_time_check(model, w)) return rc;
    if (!last_feasible && w->use_sfilter) sensitivity_filter(model, w, r, s);
    // A running count for the progress lines, one row per set; write_result counts again at the
    // end.
    r.niis_rows = static_cast<int>(s.sets.size());
    const int choice = choose(s);
    if (choice == kChoiceNone) break;
    split(w, s, choice);
    if (int rc = bs_switch_off(model, w, s.removed)) return rc;
    if (int rc = bs_load_basis(model, w)) return rc;
    int verdict = kUndecided;
    if (int rc = iis_solve_model(model, w, &verdict)) return rc;
    if (verdict == kFeasible) {
      step_feasible(model, w, s, choice);
    } else if (verdict == kInfeasible) {
      row_set &cand = chosen(s, choice);
      for (const auto &[row, node] : s.removed) {
        cand.erase(row);
        s.dropped.emplace(row, node);
      }
      r.ndrop_rows += static_cast<int>(s.removed.size());
      r.act_node -= static_cast<int>(s.removed.size());
    } else {
      // An undecided solve says nothing about the half, so no row changes its set before the error
      // is returned.
      bs_switch_back(model, w, s.removed, kFeasible);
      return ZQERR_NUMERIC_INSTABILITY;
    }
    last_feasible = verdict == kFeasible;
    if (int rc = bs_switch_back(model, w, s.removed, verdict)) return rc;
  }
  iis_kernel_progress(model, w, "BF", 1);
  return iis_time_check(model, w);
}

int iis_xgbsf_find_nec_rows(ZQmodel *model, IISWork *w) {
  if (!model || !w) return ZQERR_ILLEGAL_NULL_POINTER;
  if (w->norm != kNormOneObj && w->norm != kNormOneBnd) return ZQERR_INTERNAL_ERROR;
  gbs_sets s;
  s.sets.reserve(std::max(5, w->nrows / 10));
  row_set all;
  const std::vector<char> outside = bs_rows_outside_focus(w);
  for (int i = 0; i < w->nrows; ++i)
    (outside[i] ? s.dropped : all).emplace(i, bs_make_node(w, i));
  // All candidates start as one set with the pool empty, so the first split halves that set.
  s.sets.push_back(std::move(all));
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

int iis_run_xgbsf_0(ZQmodel *model) { return bs_run(model, iis_xgbsf_find_nec_rows, true); }
