// Similar rows: pairs of long rows that share all but at most two of
// their entries. Two identical rows (entries, sense and right-hand side)
// lose the first of them. Otherwise the first row A is replaced by its
// difference with the second row B, which leaves A with only the few
// entries where the rows differ; an inequality of the pair first gets an
// explicit slack column (bounds [0, inf), +1 in an L row, -1 in a G row),
// so both rows are equalities and the difference is exact. The system
// stays equivalent (B is kept), so nothing is recorded for the postsolve;
// the slack columns are ordinary appended columns whose values a replay
// drops.
//
// Candidates are found by sorting one record per row by its first two
// entries (columns and coefficients) and entry count; a row is compared
// only with its neighbours in that order while their first two entries
// agree.
#include "mip/presolve/mip_dup_row2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "model/model.h"
#include "simplex/poll.h"

using namespace mipred;

namespace {

constexpr double kSameKey = 1e-5;      // leading coefficients this close sort as equal
constexpr double kSameExtreme = 1e-5;  // largest / smallest coefficients compared so
constexpr double kSameEntry = 1e-6;    // matched entries differ by at most this
constexpr int kMinLen = 3;             // shorter first rows are never used
constexpr int kMinIneqLen = 11;        // a first row that is an inequality needs this many
constexpr int kMaxLenGap = 2;          // entry counts of a pair differ by at most this
// Matches a pair needs beyond its B-only entries, by the senses of (A, B):
// every inequality costs a slack column and the difference must still be
// short enough to pay off.
constexpr int kNeedBothEq = 0, kNeedEqIneq = 12, kNeedIneqEq = 11, kNeedBothIneq = 23;

struct entry {
  int col;
  double val;
};

struct row_copy {
  std::vector<int> beg;
  std::vector<entry> e;
  int len(int i) const { return beg[i + 1] - beg[i]; }
  const entry *at(int i) const { return e.data() + beg[i]; }
};

// The live entries of every usable row, ascending by column.
void gather(const predata *pd, row_copy &rc, std::vector<dup_row_rec> &recs) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  rc.beg.assign(static_cast<size_t>(lp->m) + 1, 0);
  for (int i = 0; i < lp->m; ++i) {
    rc.beg[i] = static_cast<int>(rc.e.size());
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    for (int q = a->starts[i]; q < a->starts[i + 1]; ++q)
      if (a->values[q] != 0.0 && pd->colcnt[a->indices[q]] >= 0)
        rc.e.push_back({a->indices[q], a->values[q]});
    std::sort(rc.e.begin() + rc.beg[i], rc.e.end(),
              [](const entry &x, const entry &y) { return x.col < y.col; });
  }
  rc.beg[lp->m] = static_cast<int>(rc.e.size());
  for (int i = 0; i < lp->m; ++i) {
    // Free rows are left out: they carry no side to difference against.
    if (!row_live(lp, i) || row_nl(lp, i) || lp->rowtype[i] == LPD_ROW_FREE) continue;
    dup_row_rec r{i, rc.len(i), -1, -1, -1e30, 1e30, 0.0, 0.0};
    const entry *p = rc.at(i);
    for (int k = 0; k < r.cnt; ++k) {
      r.maxval = std::max(r.maxval, p[k].val);
      r.minval = std::min(r.minval, p[k].val);
    }
    if (r.cnt > 0) r.col1 = r.col2 = p[0].col, r.val1 = r.val2 = p[0].val;
    if (r.cnt > 1) r.col2 = p[1].col, r.val2 = p[1].val;
    recs.push_back(r);
  }
}

// The walk over a pair.
struct pair_walk {
  int matched = 0;  // same column, coefficients within kSameEntry
  int diffs = 0;    // coefficient differences plus B-only entries
  int bonly = 0;    // entries of B without a partner in A
  int exact = 0;    // matches with equal coefficients
};

pair_walk walk(const row_copy &rc, int A, int B) {
  pair_walk w;
  const entry *a = rc.at(A), *b = rc.at(B);
  int p = 0, q = 0;
  const int na = rc.len(A), nb = rc.len(B);
  while (p < na && q < nb && w.diffs < 2) {
    if (a[p].col < b[q].col) {
      ++p;
    } else if (b[q].col < a[p].col) {
      ++w.bonly, ++w.diffs, ++q;
    } else {
      if (std::fabs(a[p].val - b[q].val) <= kSameEntry)
        ++w.matched, w.exact += a[p].val == b[q].val;
      else
        ++w.diffs;
      ++p, ++q;
    }
  }
  if (p >= na && w.diffs < 2) {
    w.bonly += nb - q;
    w.diffs += nb - q;
  }
  return w;
}

int need_for(int ta, int tb) {
  const bool ea = ta == LPD_ROW_EQ, eb = tb == LPD_ROW_EQ;
  return ea && eb ? kNeedBothEq : ea ? kNeedEqIneq : eb ? kNeedIneqEq : kNeedBothIneq;
}

struct pass {
  predata *pd;
  presize *ps;
  row_copy &rc;
  bool changed = false;
};

// Room for `need` slack columns: extra columns left, column vectors and
// nonzeros in both copies for them.
bool room_for_slacks(const lpdata *lp, int need) {
  if (need == 0) return true;
  const lmat *ac = lp->acol, *ar = lp->arow;
  if (lp->eused + need > lp->ecap || lp->n + need > ac->maxnvec) return false;
  return ac->starts[ac->nvec] + need <= ac->maxnnz && ar->starts[ar->nvec] + need <= ar->maxnnz;
}

// Appends a slack column for inequality row r and turns r into an
// equality; the entry goes into a free slot at the end of r's storage.
// The column's vector in acol stays empty until the final rebuild. The
// new column, or -1 without room.
int add_slack(pass &s, int r, double *sign) {
  predata *pd = s.pd;
  lpdata *lp = pd->lp;
  if (!make_room_row(lp, pd->colcnt, r, 1)) return -1;
  const int j = lp->n;
  if (!lmat_set_nvec(lp->acol, j + 1)) return -1;
  *sign = lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
  lmat *ar = lp->arow;
  int q = ar->starts[r + 1] - 1;
  while (q > ar->starts[r] && ar->values[q - 1] == 0.0) --q;
  ar->indices[q] = j, ar->values[q] = *sign;
  init_appended_col(pd, j, 0.0, PRESOLVE_INF);
  lp->rowtype[r] = LPD_ROW_EQ;
  lp->rowclass[r] = static_cast<char>(RCLS_MIXED);
  flag_unsafe(lp, r);
  ++lp->n, ++lp->eused, ++lp->nnz;
  ++s.ps->nvars, ++s.ps->nnzA;
  return j;
}

struct slack {
  int col = -1;
  double sign = 0.0;
};

// Row A becomes A - B over the sorted copies: coefficient differences,
// A's unmatched entries, B's other entries negated, then the slacks. The
// result is never longer than A's storage (a used pair has more matches
// than B-only entries plus slacks).
void subtract(pass &s, int A, int B, slack sa, slack sb) {
  predata *pd = s.pd;
  lpdata *lp = pd->lp;
  const entry *a = s.rc.at(A), *b = s.rc.at(B);
  const int na = s.rc.len(A), nb = s.rc.len(B);
  std::vector<entry> out;
  int p = 0, q = 0;
  while (p < na || q < nb) {
    if (q >= nb || (p < na && a[p].col < b[q].col)) {
      out.push_back(a[p++]);
    } else if (p >= na || b[q].col < a[p].col) {
      out.push_back({b[q].col, -b[q].val});
      ++pd->colcnt[b[q].col], ++s.ps->nnzA;
      ++q;
    } else {
      if (a[p].val == b[q].val) {
        --pd->colcnt[a[p].col], --s.ps->nnzA;
      } else {  // a near match keeps its residual, so the difference stays exact
        out.push_back({a[p].col, a[p].val - b[q].val});
      }
      ++p, ++q;
    }
  }
  if (sa.col >= 0) out.push_back({sa.col, sa.sign});
  if (sb.col >= 0) {
    out.push_back({sb.col, -sb.sign});
    ++pd->colcnt[sb.col], ++s.ps->nnzA;
  }
  lmat *ar = lp->arow;
  int w = ar->starts[A];
  for (const entry &e : out) ar->indices[w] = e.col, ar->values[w] = e.val, ++w;
  for (; w < ar->starts[A + 1]; ++w) ar->indices[w] = 0, ar->values[w] = 0.0;
  pd->rhs[A] -= pd->rhs[B];
  flag_unsafe(lp, A);
  lp->rowclass[A] = static_cast<char>(RCLS_MIXED);
  s.changed = true;
}

// Uses pair (A, B). false when there is no room (the pass stops).
bool use_pair(pass &s, int A, int B) {
  lpdata *lp = s.pd->lp;
  const int need = (lp->rowtype[A] != LPD_ROW_EQ) + (lp->rowtype[B] != LPD_ROW_EQ);
  if (!room_for_slacks(lp, need)) return false;
  slack sa, sb;
  if (lp->rowtype[A] != LPD_ROW_EQ && (sa.col = add_slack(s, A, &sa.sign)) < 0) return false;
  if (lp->rowtype[B] != LPD_ROW_EQ && (sb.col = add_slack(s, B, &sb.sign)) < 0) {
    s.changed = true;  // A's slack is in place; the final rebuild takes it in
    return false;
  }
  if (sa.col >= 0 || sb.col >= 0) s.changed = true;
  subtract(s, A, B, sa, sb);
  return true;
}

// Whether B may pair with A at all; false ends A's scan.
bool may_follow(const predata *pd, const dup_row_rec &a, const dup_row_rec &b) {
  if (a.cnt > b.cnt + kMaxLenGap || a.cnt < kMinLen) return false;
  if (a.cnt < kMinIneqLen && pd->lp->rowtype[a.row] != LPD_ROW_EQ) return false;
  return a.col1 == b.col1 && a.val1 == b.val1 && a.col2 == b.col2 && a.val2 == b.val2;
}

int poll(const presize *ps, lt_time start, double timelimit) {
  ZQmodel *model = ps->model;
  if (!model) return 0;
  const bool forced = model->presolve_running == 1;  // the top-level presolve polls the host
  const int r = timelapsed(model, start, forced ? 12 : 5, forced ? 1 : 0, timelimit);
  return r > 0 ? PRESOLVE_PASS_TIMELIMIT : r < 0 ? PRESOLVE_PASS_INTERRUPT : 0;
}

// Scans the sorted records. 0, or the time service's status.
int scan_pairs(pass &s, const std::vector<dup_row_rec> &recs, std::vector<char> &touched,
               lt_time start, double timelimit) {
  const predata *pd = s.pd;
  const lpdata *lp = pd->lp;
  for (size_t x = 0; x < recs.size(); ++x) {
    const dup_row_rec &a = recs[x];
    if (touched[a.row] || !row_live(lp, a.row)) continue;
    for (size_t y = x + 1; y < recs.size(); ++y) {
      const dup_row_rec &b = recs[y];
      if (const int t = poll(s.ps, start, timelimit)) return t;
      if (!may_follow(pd, a, b)) break;
      if (b.cnt < 2 || touched[b.row] || !row_live(lp, b.row)) continue;
      if (std::fabs(a.maxval - b.maxval) > kSameExtreme &&
          std::fabs(a.minval - b.minval) > kSameExtreme)
        continue;
      const pair_walk w = walk(s.rc, a.row, b.row);
      if (w.diffs >= 2) continue;
      const int ta = lp->rowtype[a.row], tb = lp->rowtype[b.row];
      if (w.diffs == 0 && w.matched == a.cnt && w.matched == b.cnt && ta == tb &&
          pd->rhs[a.row] == pd->rhs[b.row]) {
        delete_row(a.row, s.pd, s.ps, 0, 0, nullptr, nullptr, nullptr, 0, "similar rows");
        break;
      }
      if (w.matched <= w.bonly + need_for(ta, tb)) continue;
      // Entries the difference adds to A (B-only ones, B's slack) must fit
      // in the slots of the entries it drops.
      if (w.exact < w.bonly + (tb != LPD_ROW_EQ)) continue;
      if (!use_pair(s, a.row, b.row)) return 0;  // out of room: the pass ends here
      touched[a.row] = touched[b.row] = 1;
      break;
    }
  }
  return 0;
}

}  // namespace

int compare_rows(const void *p, const void *q) {
  const dup_row_rec &a = *static_cast<const dup_row_rec *>(p);
  const dup_row_rec &b = *static_cast<const dup_row_rec *>(q);
  auto by_int = [](int x, int y) { return x > y ? -1 : x < y ? 1 : 0; };
  auto by_val = [](double x, double y) {
    return std::fabs(x - y) <= kSameKey ? 0 : x > y ? -1 : 1;
  };
  if (int c = by_int(a.col1, b.col1)) return c;
  if (int c = by_val(a.val1, b.val1)) return c;
  if (int c = by_int(a.col2, b.col2)) return c;
  if (int c = by_val(a.val2, b.val2)) return c;
  return by_int(a.cnt, b.cnt);
}

int mip_dup_row2(predata *pd, presize *ps, lt_time start, double timelimit) {
  lpdata *lp = pd->lp;
  row_copy rc;
  std::vector<dup_row_rec> recs;
  gather(pd, rc, recs);
  std::stable_sort(recs.begin(), recs.end(), [](const dup_row_rec &a, const dup_row_rec &b) {
    return compare_rows(&a, &b) < 0;
  });
  std::vector<char> touched(static_cast<size_t>(lp->m), 0);
  pass s{pd, ps, rc};
  const int t = scan_pairs(s, recs, touched, start, timelimit);
  if (s.changed) {
    remove_zeros_arow(lp, pd->colcnt, 1, "similar rows");
    for (int i = 0; i < lp->m; ++i)
      if (touched[i] && row_live(lp, i)) refresh_row(pd, i);
  }
  if (t > 0) return t;
  return s.changed ? 1 : 0;
}

int mip_check_if_same_j1_j2(const predata *pd, int j1, int j2, int irow1, int irow2) {
  const lpdata *lp = pd->lp;
  if (j1 < 0 || j2 < 0 || j1 >= lp->n || j2 >= lp->n) return 0;
  if (pd->colcnt[j1] < 0 || pd->colcnt[j2] < 0) return 0;
  std::printf("\n cnnz1=%u cnnz2=%u ", static_cast<unsigned>(pd->colcnt[j1]),
              static_cast<unsigned>(pd->colcnt[j2]));
  const lmat *a = lp->arow;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || i == irow1 || i == irow2) continue;
    double a1 = 0.0, a2 = 0.0;
    for (int q = a->starts[i]; q < a->starts[i + 1]; ++q) {
      if (a->indices[q] == j1) a1 = a->values[q];
      if (a->indices[q] == j2) a2 = a->values[q];
    }
    if (a1 == 0.0 || a2 == 0.0) continue;
    std::printf("\n irow1=%u irow2=%u a1=%e a2=%e sl=%d rc=%u rnnz=%u ",
                static_cast<unsigned>(irow1), static_cast<unsigned>(irow2), a1, a2, lp->rowtype[i],
                static_cast<unsigned>(static_cast<unsigned char>(lp->rowclass[i])),
                static_cast<unsigned>(lp->row_nnz[i]));
  }
  return 0;
}
