// Members of GUB rows that lie in no other GUB row, fixed by dominance. In
// a GUB row at most one literal is 1. If member b's literal is 1 in some
// point, a's is 0; swapping them keeps the point feasible and no worse when
// every other row of a also holds b with a coefficient that is no larger in
// the direction that matters (equal in an equality), b's own other rows do
// not mind losing b's literal, and a's literal costs no more. Then b's
// literal is 0 in some optimum and may be fixed there. Members are
// compared in the order of their literal's cost.
#include <cstdlib>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kMaxTerms = 20;  // GUB rows examined up to this many terms

struct one_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *rowtag;     // position + 1 of a's entry in its other rows
  int changed = 0;
};

int member_col(const key2_rec &r) { return r.id > 0 ? r.id - 1 : ~r.id; }
int member_sign(const key2_rec &r) { return r.id > 0 ? 1 : -1; }

// Tags a's rows other than k; returns their number.
int tag_rows(one_ctx &c, int a, int k, bool on) {
  const lpdata *lp = c.pd->lp;
  const lmat *ac = lp->acol;
  int q = 0;
  for (int p = ac->starts[a]; p < ac->starts[a + 1]; ++p) {
    const int r = ac->indices[p];
    if (r == k || ac->values[p] == 0.0 || !row_live(lp, r)) continue;
    c.rowtag[r] = on ? p + 1 : 0;
    ++q;
  }
  return q;
}

struct verdict {
  bool b_dominated = false;
  bool a_dominated = false;
};

// Compares member a (literal sign h) with b (H); later says whether b comes
// after a in the sorted order.
verdict compare(one_ctx &c, int k, int a, int h, int b, int H, int q, bool later) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  verdict v;
  if (pd->colcnt[b] < 0 || pd->colcnt[b] < pd->colcnt[a]) return v;
  const double eps = c.par->ztol;
  const lmat *ac = lp->acol;
  int GA = 0, GB = 0, up = 0, down = 0, shared = 0, eqs = 0;
  for (int p = ac->starts[b]; p < ac->starts[b + 1]; ++p) {
    const int r = ac->indices[p];
    if (r == k || ac->values[p] == 0.0 || !row_live(lp, r)) continue;
    const int t = lp->rowtype[r];
    if (c.rowtag[r] > 0) {
      ++shared;
      const double A = ac->values[c.rowtag[r] - 1] * h, B = ac->values[p] * H;
      if (std::fabs(A - B) > eps) {
        if (t == LPD_ROW_EQ) return v;
        if (A * t > B * t + eps) ++GA;
        else ++GB;
        if (GA > 0 && GB > 0) return v;
      }
    } else if (t == LPD_ROW_EQ) {
      ++eqs;
    } else {
      (ac->values[p] * t > 0 ? up : down) += 1;
    }
  }
  if (shared != q || eqs > 0) return v;
  const bool drop = (H > 0 && down == 0) || (H < 0 && up == 0);
  const bool rise = (H > 0 && up == 0) || (H < 0 && down == 0);
  const bool same_cost = std::fabs((h * pd->cost[a] - H * pd->cost[b]) * lp->objsense) <= eps;
  if (later) {
    v.b_dominated = GA == 0 && drop;
    v.a_dominated = GB == 0 && same_cost && rise;
  } else {
    v.b_dominated = GA == 0 && same_cost && drop;
    v.a_dominated = GB == 0 && rise;
  }
  return v;
}

int fix_member(one_ctx &c, int j, int lit, const char *tag) {
  c.changed = 1;
  return fix_literal0(c.pd, c.st, c.ps, j, lit, 0, tag);
}

// Member at position p against the others. A stop status, else 0.
int settle_member(one_ctx &c, int k, std::vector<key2_rec> &rec, size_t p) {
  predata *pd = c.pd;
  const int a = member_col(rec[p]), h = member_sign(rec[p]);
  if (pd->colcnt[a] < 0) return 0;
  const int q = tag_rows(c, a, k, true);
  int status = 0;
  bool done = false;
  for (size_t t = p + 1; t < rec.size() && !done && status == 0; ++t) {
    const int b = member_col(rec[t]), H = member_sign(rec[t]);
    const verdict v = compare(c, k, a, h, b, H, q, true);
    if (v.b_dominated) {
      status = fix_member(c, b, H, "one gub later");
      done = pd->colcnt[a] < 0;
    } else if (v.a_dominated) {
      status = fix_member(c, a, h, "one gub later a");
      done = true;
    }
  }
  for (size_t t = 0; t < p && !done && status == 0 && pd->colcnt[a] >= 0; ++t) {
    const int b = member_col(rec[t]), H = member_sign(rec[t]);
    const verdict v = compare(c, k, a, h, b, H, q, false);
    if (v.b_dominated) {
      status = fix_member(c, b, H, "one gub earlier");
      done = pd->colcnt[a] < 0;
    } else if (v.a_dominated) {
      status = fix_member(c, a, h, "one gub earlier a");
      done = true;
    }
  }
  tag_rows(c, a, k, false);
  return presolve_stops(status) ? status : 0;
}

// Member records of GUB row k into rec, left empty when a member sits in
// another GUB row.
void member_records(const one_ctx &c, int k, std::vector<key2_rec> &rec) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const double o = gub_sign(lp, k);
  rec.clear();
  for (int q = ar->starts[k]; q < ar->starts[k + 1]; ++q) {
    const int j = ar->indices[q];
    if (!active_col(pd, j, ar->values[q]) || col_nl(lp, j)) continue;
    if (pd->colmarks[j] > 1) {
      rec.clear();
      return;
    }
    const int h = o * ar->values[q] > 0 ? 1 : -1;
    rec.push_back({h > 0 ? j + 1 : ~j, pd->colcnt[j], h * pd->cost[j] * lp->objsense});
  }
}

}  // namespace

int mip_use_one_gub_cols(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                         int *iwork, int iworklen) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n;
  if (iworklen < n || !rowtag || !pd->colmarks) return 0;
  const lmat *ar = lp->arow;
  int ncols = 0;
  for (int i = 0; i < m; ++i) {
    if (!row_live(lp, i) || gub_sign(lp, i) == 0) continue;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int j = ar->indices[q];
      if (!active_col(pd, j, ar->values[q])) continue;
      if (pd->colmarks[j]++ == 0) iwork[ncols++] = j;
    }
  }
  one_ctx c{pd, st, par, ps, rowtag};
  int status = 0;
  std::vector<key2_rec> rec;  // one buffer for every row's members
  for (int k = 0; k < m && status == 0; ++k) {
    if (!row_live(lp, k) || lp->row_nnz[k] > kMaxTerms || gub_sign(lp, k) == 0) continue;
    member_records(c, k, rec);
    if (rec.size() < 2) continue;
    std::qsort(rec.data(), rec.size(), sizeof(key2_rec), compare_key2_sort);
    for (size_t p = 0; p + 1 < rec.size() && status == 0; ++p) status = settle_member(c, k, rec, p);
  }
  for (int t = 0; t < ncols; ++t) pd->colmarks[iwork[t]] = 0;
  return status ? status : c.changed;
}
