// Slack probing of set-packing inequality rows (GUB rows, classes 3 and 15).
//
// Every member of such a row is pushed to the value that keeps it out of
// the set and the consequences are propagated without an LP. When no point
// is left, some member is in the set at every feasible point: the row is
// tight everywhere and becomes an equality of the working model. On the
// way, a GUB row whose members all lie in another GUB row (same sense) is
// implied by it and removed. Row types changed here are logged so that the
// search puts them back when it ends.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_sort.h"
#include "mip/probe/probe_internal.h"

namespace probe {

namespace {

constexpr double SLACK_FRAC = 0.001;  // slack fraction that makes a row a scored candidate
constexpr int DUB_MAX_LEN = 50;       // longest column whose rows are compared
constexpr int STALL = 100;            // probed rows without a change before probing stops

struct slack_ctx {
  bnbdata *b;
  int *savedlb, *savedub;
  std::vector<int> pos;  // [n] position marker of the row being looked at
  std::vector<int> redundant;  // [m] rows the row test found redundant
  int changes = 0;
  int limit_bonus = 0;   // probe limit gained by removals
};

double row_sign(const lpdata &lp, int i) { return row_class(lp, i) == 15 ? -1.0 : 1.0; }
bool unfixed(const bnbdata *b, int j) { return b->lb[j] != b->ub[j]; }

// Literal value of a fixed member u (coefficient a) in a row of sign sg.
bool fixed_literal_true(const bnbdata *b, int u, double a, double sg) {
  return a * sg > 0 ? b->lb[u] > 0.5 : b->ub[u] < 0.5;
}

bool logged_type(bnbdata *b, int i, char to) {
  ZQmodel *m = b->model;
  if (i >= m->ncons) return false;
  const char old = m->contype ? m->contype[i] : (b->lp.rowtype[i] == LPD_ROW_GE ? 'G' : 'L');
  if (!tight_log_row_type(b, i, old)) return false;
  ZQmodifyConstraintType(m, 1, &i, &to);
  return true;
}

// Row i leaves the working model (another GUB row implies it).
bool remove_row(bnbdata *b, int i) {
  if (!logged_type(b, i, 'N')) return false;
  lpdata &lp = b->lp;
  lp.rowtype[i] = LPD_ROW_FREE;
  lp.rowclass[i] = 10;
  lp.rowflags[i] |= ROWF_REMOVED;
  return true;
}

void make_equality(slack_ctx &c, int i) {
  if (!logged_type(c.b, i, 'E')) return;
  c.b->lp.rowflags[i] |= ROWF_EQLIKE;
  ++c.changes;
}

// GUB references of row `from` members re-pointed to row `to`.
void repoint(bnbdata *b, int o, int from, int to) {
  if (!b->colrow_work) return;
  const colview r = row(b->lp, o);
  for (int q = 0; q < r.len; ++q) {
    int &g = b->colrow_work[r.idx[q]];
    if (g == from + 1) g = to + 1;
    else if (g == -(from + 1)) g = -(to + 1);
  }
}

// No fixed member of row i has its literal in the set (such a member makes
// the row stronger than its unfixed part).
bool fixed_part_out(const bnbdata *b, int i) {
  const lpdata &lp = b->lp;
  const double sg = row_sign(lp, i);
  const colview r = row(lp, i);
  for (int q = 0; q < r.len; ++q)
    if (!unfixed(b, r.idx[q]) && fixed_literal_true(b, r.idx[q], r.val[q], sg)) return false;
  return true;
}

bool usable_gub(const lpdata &lp, int o) {
  return lp.rowtype[o] != LPD_ROW_FREE && !(lp.rowflags[o] & ROWF_REMOVED) &&
         is_gub_class(row_class(lp, o));
}

}  // namespace

// Rows of column c compared with GUB row e, whose nmem unfixed members carry
// position markers: a row holding all of e (same sense) makes e redundant; a
// row all of whose unfixed members lie in e (same sense) is redundant. The
// rows removed.
int check_for_dub_gubs(bnbdata *b, int e, int c, const int *pos, int nmem, int state) {
  lpdata &lp = b->lp;
  int removed = 0;
  const colview col = column(lp, c);
  for (int t = 0; t < col.len; ++t) {
    const int o = col.idx[t];
    if (o == e || !usable_gub(lp, o) || !usable_gub(lp, e)) continue;
    const double sg = row_sign(lp, o);
    const colview r = row(lp, o);
    int k = 0, j = 0;
    for (int q = 0; q < r.len; ++q) {
      const int u = r.idx[q];
      if (!unfixed(b, u)) continue;
      ++k;
      if (pos[u] != 0 && (pos[u] > 0) == (r.val[q] * sg > 0)) ++j;
    }
    const bool e_ineq = lp.rowtype[e] != LPD_ROW_EQ && !(lp.rowflags[e] & ROWF_EQLIKE);
    if (j == nmem && e_ineq && state >= 0 && fixed_part_out(b, e)) {
      if (remove_row(b, e)) {
        repoint(b, o, e, o);
        return removed + 1;
      }
      return removed;
    }
    if (j == k && lp.rowtype[o] != LPD_ROW_EQ && !(lp.rowflags[e] & ROWF_EQLIKE) &&
        fixed_part_out(b, o) && remove_row(b, o)) {
      repoint(b, o, o, e);
      ++removed;
    }
  }
  return removed;
}

namespace {

struct members {
  int count = 0;
  int shortest = -1;  // member with the fewest nonzeros
  int shortest_len = 0;
};

members mark_members(slack_ctx &c, int i, bool push) {
  bnbdata *b = c.b;
  const lpdata &lp = b->lp;
  const double sg = row_sign(lp, i);
  members mb;
  const colview r = row(lp, i);
  for (int q = 0; q < r.len; ++q) {
    const int u = r.idx[q], k = ipos(b, u);
    if (!unfixed(b, u) || k < 0 || b->ip.ilb[k] == b->ip.iub[k]) continue;
    c.pos[u] = r.val[q] * sg > 0 ? q + 1 : -(q + 1);
    ++mb.count;
    const int len = column(lp, u).len;
    if (mb.shortest < 0 || len < mb.shortest_len) mb.shortest = u, mb.shortest_len = len;
    if (!push) continue;
    if (r.val[q] * sg < 0) set_ilb(b, k, b->ip.iub[k]);
    else set_iub(b, k, b->ip.ilb[k]);
  }
  return mb;
}

void clear_members(slack_ctx &c, int i) {
  const colview r = row(c.b->lp, i);
  for (int q = 0; q < r.len; ++q) c.pos[r.idx[q]] = 0;
}

// GUB rows that the state with row e's members out makes redundant hold
// only members of e (or fixed ones out of the set): e implies them, so
// they leave the model. The rows removed.
int remove_implied(slack_ctx &c, int e) {
  bnbdata *b = c.b;
  lpdata &lp = b->lp;
  int removed = 0;
  for (int o = 0; o < lp.m; ++o) {
    if (!c.redundant[o]) continue;
    c.redundant[o] = 0;
    if (o == e || !usable_gub(lp, o) || !fixed_part_out(b, o)) continue;
    const int cls = row_class(lp, o);
    const bool slack_le = cls == 3 && lp.rowtype[o] == LPD_ROW_LE && lp.row_maxres[o] > 0.1;
    const bool slack_ge = cls == 15 && lp.rowtype[o] == LPD_ROW_GE && lp.row_minres[o] < -0.1;
    if (!(slack_le || slack_ge) || !remove_row(b, o)) continue;
    repoint(b, o, o, e);
    ++removed;
  }
  return removed;
}

// Whether all members of row i out of the set leave no point; rows this
// state shows implied by row i are removed on the way.
bool all_out_infeasible(slack_ctx &c, int i, const members &mb) {
  bnbdata *b = c.b;
  c.redundant.assign(static_cast<size_t>(b->lp.m) + 1, 0);
  if (bnb_test_infeas_rows(b, &b->lp, c.redundant.data(), b->lb, b->ub, 0, b->feas_tol,
                           b->zero_tol) < 0)
    return true;
  if (remove_implied(c, i) > 0) ++c.changes, ++c.limit_bonus;
  if (b->prelevel_tree & TIGHT_CGRAPH) {
    const colview r = row(b->lp, i);
    for (int q = 0; q < r.len; ++q) {
      if (!unfixed(b, r.idx[q])) continue;
      int cnt = 0;
      bnb_cgraph_fixing2(b, r.idx[q], nullptr, &cnt);
      if (cnt < 0) return true;
    }
  }
  (void)mb;
  if (b->lp.rowtype[i] == LPD_ROW_FREE) return false;
  std::vector<int> work(static_cast<size_t>(b->ip.nint + b->lp.n + b->lp.m) + 1, 0);
  int nf = 0;
  const int t = bnb_bound_tighting(b, &nf, work.data(), static_cast<int>(work.size()), -1,
                                   c.savedlb, c.savedub, b->lb, b->ub);
  if (t < 0) return true;
  return t > 0 &&
         bnb_test_infeas_rows(b, &b->lp, nullptr, b->lb, b->ub, 0, b->feas_tol, b->zero_tol) < 0;
}

struct cand_row {
  int row;
  float score;
};

std::vector<cand_row> candidates(const bnbdata *b, int quick) {
  const lpdata &lp = b->lp;
  std::vector<cand_row> out;
  const double *slack = b->relax.slack;
  for (int i = 0; i < lp.m; ++i) {
    if (!is_gub_class(row_class(lp, i)) ||
        (lp.rowtype[i] != LPD_ROW_LE && lp.rowtype[i] != LPD_ROW_GE) ||
        (lp.rowflags[i] & (ROWF_EQLIKE | ROWF_REMOVED)) ||
        (quick && (lp.rowmark[i] & ROWM_SLACK_PROBED)))
      continue;
    const double v = slack ? slack[i] : 0.0;
    double f = v - std::floor(v);
    if (f > 0.5) f = 1 - f;
    if (f > SLACK_FRAC) out.push_back({i, static_cast<float>(f)});
    else if (!quick && std::fabs(v) > 0.5) out.push_back({i, 0.0f});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const cand_row &x, const cand_row &y) { return x.score > y.score; });
  return out;
}

}  // namespace

int do_probe_slacks(bnbdata *b, int *savedlb, int *savedub, int quick, int *rowmark, int *err) {
  lpdata &lp = b->lp;
  if (lp.m == 0 || !lp.arow) return 0;
  slack_ctx c{b, savedlb, savedub, std::vector<int>(static_cast<size_t>(lp.n), 0), {}, 0, 0};
  const std::vector<cand_row> cand = candidates(b, quick);
  int F = 0;
  for (const cand_row &r : cand) F += r.score != 0.0f;
  int L = std::min(std::clamp(lp.m / 10, 50, 1000), F);
  const bool maxpass = (b->prelevel_tree & BIT_MAXPASS) != 0;
  bool stall_on = true;
  int check_at = 0, check_count = 0;
  for (int X = 0; X < static_cast<int>(cand.size()); ++X) {
    const int i = cand[X].row;
    if (!usable_gub(lp, i) || lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE))
      continue;
    const bool probed = X < L + c.limit_bonus && X < F && stall_on;
    if (X % (probed ? 50 : 250) == 0) {
      const int r = bnb_timelapsed(b, TIME_CODE, 0, b->timlim);
      if (r < 0) *err = ZQERR_USER_INTERRUPT;
      else if (r > 0) *err = ZQERR_TIME_LIMIT;
      if (*err) return 0;
    }
    if (probed && X - check_at > STALL && !maxpass) {
      if (c.changes == check_count) stall_on = false;
      check_at = X, check_count = c.changes;
    }
    if (!probed) {
      const members mb = mark_members(c, i, false);
      if (mb.shortest >= 0 && mb.shortest_len <= DUB_MAX_LEN &&
          check_for_dub_gubs(b, i, mb.shortest, c.pos.data(), mb.count, 0) > 0)
        ++c.changes;
      clear_members(c, i);
      continue;
    }
    lp.rowmark[i] |= ROWM_SLACK_PROBED;
    if (rowmark) rowmark[i] = 1;
    const members mb = mark_members(c, i, true);
    const bool infeasible = mb.count > 0 && all_out_infeasible(c, i, mb);
    bnb_restore_int_bounds(b, savedlb, savedub, nullptr, nullptr, 0);
    if (!infeasible && mb.shortest >= 0 && mb.shortest_len <= DUB_MAX_LEN &&
        check_for_dub_gubs(b, i, mb.shortest, c.pos.data(), mb.count, 1) > 0)
      ++c.changes, ++L;
    clear_members(c, i);
    if (infeasible) {
      if (rowmark) rowmark[i] = 0;
      make_equality(c, i);
      ++L;
    }
  }
  return c.changes;
}

}  // namespace probe
