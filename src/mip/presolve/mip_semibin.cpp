// Semi-binary columns of the MIP presolve.
//
// A link row is an inequality over a binary y (in no other row) and a
// continuous x >= 0 that lets x be positive only for one value of y. Link
// rows are set aside; the continuous columns whose remaining (structure)
// rows are proportional form groups. In a group, sorted by cost per unit
// of structure, a linked column with lower bound 0 heads a run of linked
// members with the same cost per unit, the same upper bound in the head's
// units and the same signed binary cost; a run of N >= 3 becomes the head
// with N times its upper bound and its binary turned into a count of the
// members switched on, bounded by N. Any (x, count) with x <= u * count
// splits back into members with at most u each, so no point is lost or
// gained. The record (opcode 14) holds the members, their link codes,
// ratios and upper bounds; the replay hands the count out as ones and the
// head's value greedily.
//
// Before the merge, an unlinked member h whose rows imply its bound on the
// side it would move fixes linked members it dominates. Moving value
// between parallel members keeps every structure row; the rows keep h in
// its box. A dearer linked member C (h cheaper per unit of structure) goes
// to its lower bound 0, which any binary value allows. A cheaper linked
// member goes to its upper bound only when switching its binary on costs
// nothing: with a positive cost the gain on the continuous part may not pay
// for the binary, so no fixing is made there (nor at an infinite bound).
#include "mip/presolve/mip_records.h"
#include "mip/presolve/mip_semibin.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/dup_vectors.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMinLinks = 10;  // the pass runs with more links than this
constexpr int kMinGroup = 3;   // members of a merged run

// Link codes and counts per column, and the link rows.
struct links {
  std::vector<int> count;      // per column: link rows naming it as the partner
  std::vector<int> code;       // per column: y + 1 or -(y + 1), 0 none
  std::vector<char> link_row;  // per row: 1 for a link row
  int total = 0;               // links found
};

// One member of a structure group.
struct member {
  int col;     // column
  double a;    // first structure coefficient
  double key;  // cost per unit of structure (minimisation sign)
};

inline int col_of_entry(int idx) { return idx < 0 ? ~idx : idx; }

// The first live row of column j with a nonzero entry, -1 when none.
int first_row(const predata *pd, int j, double *coef) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    if (a->values[p] != 0.0 && row_live(lp, a->indices[p])) {
      if (coef) *coef = a->values[p];
      return a->indices[p];
    }
  return -1;
}

// Coefficient of column j in row i (row-wise copy), 0 when absent.
double coef_in_row(const lpdata *lp, int i, int j) {
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (col_of_entry(ar->indices[q]) == j && ar->values[q] != 0.0) return ar->values[q];
  return 0.0;
}

// The one column of row i other than y with a nonzero entry (live,
// linear); -1 when there is none or more than one.
int partner_in_row(const predata *pd, int i, int y, int min_len) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  int x = -1;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = col_of_entry(ar->indices[q]);
    if (k == y || ar->values[q] == 0.0 || pd->colcnt[k] < min_len || col_nl(lp, k)) continue;
    if (x >= 0 && x != k) return -1;
    x = k;
  }
  return x;
}

bool unit_binary(const predata *pd, int y) {
  const int t = intpos(pd, y);
  return t >= 0 && pd->ip->ilb[t] == 0 && pd->ip->iub[t] == 1;
}

// Link rows of the binaries in the integer list.
void find_links(const predata *pd, links *L) {
  const lpdata *lp = pd->lp;
  const double ztol = pd->par.ztol;
  L->count.assign(lp->n, 0), L->code.assign(lp->n, 0), L->link_row.assign(lp->m, 0);
  for (int t = 0; t < pd->ip->nint; ++t) {
    const int y = pd->ip->intlist[t];
    if (pd->colcnt[y] != 1 || col_nl(lp, y) || !unit_binary(pd, y)) continue;
    double cy = 0.0;
    const int r = first_row(pd, y, &cy);
    if (r < 0 || static_cast<unsigned char>(lp->rowclass[r]) != RCLS_VARBOUND) continue;
    const int s = lp->rowtype[r];
    if (s != LPD_ROW_LE && s != LPD_ROW_GE) continue;
    const int x = partner_in_row(pd, r, y, 1);
    if (x < 0 || is_int(pd, x)) continue;
    const double c = s * cy, e = s * coef_in_row(lp, r, x), b = pd->rhs[r];
    if (!(e > 0.0)) continue;
    int code = 0;
    if (c < 0.0 && std::fabs(b) < ztol) code = y + 1;
    else if (c > 0.0 && std::fabs(s * b - c) < ztol) code = -(y + 1);
    if (!code) continue;
    L->code[x] = code;
    ++L->count[x];
    L->link_row[r] = 1;
    ++L->total;
  }
}

// Column-wise matrix of the rows that are not link rows, over the live
// linear columns; row indices ascend within each column. Null when
// memory is short.
lmat *structure_matrix(const predata *pd, const links &L) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  std::vector<int> srow(lp->m, -1);
  int ns = 0;
  for (int i = 0; i < lp->m; ++i)
    if (row_live(lp, i) && !L.link_row[i]) srow[i] = ns++;
  std::vector<std::pair<int, double>> ent;
  std::vector<int> beg(static_cast<size_t>(lp->n) + 1, 0);
  std::vector<std::pair<int, double>> col;
  for (int j = 0; j < lp->n; ++j) {
    beg[j] = static_cast<int>(ent.size());
    if (pd->colcnt[j] < 0 || col_nl(lp, j)) continue;
    col.clear();
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
      if (a->values[p] != 0.0 && srow[a->indices[p]] >= 0)
        col.emplace_back(srow[a->indices[p]], a->values[p]);
    std::sort(col.begin(), col.end());
    ent.insert(ent.end(), col.begin(), col.end());
  }
  beg[lp->n] = static_cast<int>(ent.size());
  lmat *S = lmat_make(lp->n, lp->n, static_cast<int>(ent.size()) + 1);
  if (!S) return nullptr;
  for (int j = 0; j <= lp->n; ++j) S->starts[j] = beg[j];
  for (size_t k = 0; k < ent.size(); ++k)
    S->indices[k] = ent[k].first, S->values[k] = ent[k].second;
  S->indices[ent.size()] = 0;
  return S;
}

bool linked(const links &L, int j) { return L.count[j] == 1 && L.code[j] != 0; }

double signed_bin_cost(const predata *pd, int code) {
  const int y = std::abs(code) - 1;
  const double c = pd->lp->objsign * pd->cost[y];
  return code < 0 ? -c : c;
}

// Zeroes column j's entries in both matrix copies and marks it removed.
void drop_column(predata *pd, presize *ps, int j) {
  lpdata *lp = pd->lp;
  lmat *ac = lp->acol, *ar = lp->arow;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] == 0.0) continue;
    ac->values[p] = 0.0;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      if (col_of_entry(ar->indices[q]) == j) ar->values[q] = 0.0;
    if (row_live(lp, i)) --ps->nnzA;
  }
  pd->colcnt[j] = -1;
  --ps->nvars;
  if (pd->cg) cgraph_delete_vertex(pd->cg, j, 1);
  if (lp->colflags) lp->colflags[j] |= COLF_TOUCHED;
}

// Sets the coefficient of column j in row i in both copies.
void set_coef(lpdata *lp, int i, int j, double v) {
  lmat *ac = lp->acol, *ar = lp->arow;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == i && ac->values[p] != 0.0) ac->values[p] = v;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (col_of_entry(ar->indices[q]) == j && ar->values[q] != 0.0) ar->values[q] = v;
}

// A binary that stops being one: its count and set-row references go.
void unbinary(predata *pd, presize *ps, int y) {
  if (pd->isbin && pd->isbin[y]) pd->isbin[y] = 0, --ps->nbin;
  const int t = intpos(pd, y);
  if (t >= 0 && pd->gubrow) pd->gubrow[2 * t] = pd->gubrow[2 * t + 1] = 0;
  if (pd->cg) cgraph_delete_vertex(pd->cg, y, 1);
}

// The record of one merged run (member 0 the head). 1 pushed, 0 no room.
int push_record(predata *pd, const std::vector<int> &cols, const std::vector<int> &codes,
                const std::vector<double> &ratio) {
  poststack *st = &pd->prestate.stack;
  const int N = static_cast<int>(cols.size());
  int *ip = nullptr;
  double *rp = nullptr;
  if (!mrec::semibin::push(st, N, &ip, &rp)) return 0;
  for (int k = 0; k < N; ++k) {
    const int i = N - 1 - k;
    ip[2 * k] = cols[i], ip[2 * k + 1] = codes[i];
    rp[2 * k] = ratio[i], rp[2 * k + 1] = pd->ub[cols[i]];
  }
  return 1;
}

// Rows of column h refreshed; all but the link row classified afresh.
void refresh_rows_of(predata *pd, int h, int link) {
  lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  for (int p = a->starts[h]; p < a->starts[h + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !row_live(lp, i)) continue;
    refresh_row(pd, i);
    if (i == link) continue;
    int infeasible = 0, intflag = 0;
    const int cls = mip_rowclass_irow(pd, &pd->par, &infeasible, &intflag, i);
    // A redundant or contradicting row is left to the row checks.
    lp->rowclass[i] = static_cast<char>(cls == RCLS_REMOVED || infeasible ? RCLS_MIXED : cls);
  }
}

// Merges the run: the head takes N times its upper bound, its binary
// becomes the count of members switched on. 1 done, 3 push failed.
int merge_run(predata *pd, presize *ps, const std::vector<int> &cols,
              const std::vector<int> &codes, const std::vector<double> &ratio) {
  lpdata *lp = pd->lp;
  if (!push_record(pd, cols, codes, ratio)) return PRESOLVE_PASS_NOMEM;
  const int N = static_cast<int>(cols.size());
  for (int k = 0; k < N; ++k) {
    const int x = cols[k], y = std::abs(codes[k]) - 1;
    if (lp->colflags) lp->colflags[x] |= COLF_TOUCHED, lp->colflags[y] |= COLF_TOUCHED;
    if (k == 0) continue;
    const int r = first_row(pd, y, nullptr);
    if (codes[k] < 0) lp->objconst += pd->cost[y];
    drop_column(pd, ps, x);
    unbinary(pd, ps, y);
    drop_column(pd, ps, y);
    --ps->nint;
    lp->rowflags[r] |= ROWF_REMOVED;
    lp->rowclass[r] = RCLS_REMOVED;
    --ps->ncons;
  }
  const int h = cols[0], y = std::abs(codes[0]) - 1;
  const int r = first_row(pd, y, nullptr);
  const double old_ub = pd->ub[h];
  const double ah = std::fabs(coef_in_row(lp, r, h));
  pd->ub[h] = N * old_ub;
  unbinary(pd, ps, y);
  iub(pd, y) = N;
  pd->ub[y] = N;
  if (codes[0] < 0) {
    lp->objconst += pd->cost[y];
    pd->cost[y] = -pd->cost[y];
  }
  set_coef(lp, r, y, -old_ub * lp->rowtype[r] * ah);
  pd->rhs[r] = 0.0;
  lp->rowclass[r] = RCLS_MIXED;
  refresh_rows_of(pd, h, r);
  return 1;
}

// Fixes linked member C at its upper (up) or lower bound. 1 done, 3 the
// removal failed.
int fix_member(predata *pd, presize *ps, int c, bool up) {
  if (up) {
    lpdata_update_row_lp_lbound(pd->lp, c, pd->lb[c], pd->ub[c]);
    pd->lb[c] = pd->ub[c];
  } else {
    lpdata_update_row_lp_ubound(pd->lp, c, pd->ub[c], pd->lb[c]);
    pd->ub[c] = pd->lb[c];
  }
  return remove_fixe_cont(pd, &pd->prestate.stack, c, ps) ? 1 : PRESOLVE_PASS_NOMEM;
}

// Whether linked member C may be fixed against h at ratio E = a_h / a_C.
bool fixable(const predata *pd, const links &L, int c, double E) {
  return pd->colcnt[c] >= 0 && E > 0.0 && linked(L, c) && pd->lb[c] == 0.0;
}

// The dominance fixing of a sorted group (fewer than 100 members): for each
// unlinked member h, the cheaper members before it (all but the one right
// before) while h is dearer than them, and the dearer members after it
// while h is cheaper. 0 nothing, 1 fixed, 3 a removal failed.
int fix_dominated(predata *pd, presize *ps, const links &L, const std::vector<member> &rec) {
  const int count = static_cast<int>(rec.size());
  if (count < 2 || count >= 100) return 0;
  const double tolc = 10.0 * pd->par.ztol, sgn = pd->lp->objsign;
  int changed = 0;
  for (int j = 0; j < count; ++j) {
    const int h = rec[j].col;
    if (pd->colcnt[h] < 0 || L.count[h] != 0) continue;
    int lon = 1, upn = 1;
    mip_relax_bounds(pd, h, &lon, &upn, nullptr, nullptr);
    const double ah = rec[j].a;
    auto F = [&](int k, double *E) {
      *E = ah / rec[k].a;
      return sgn * (pd->cost[h] - *E * pd->cost[rec[k].col]);
    };
    if ((!upn && ah < 0) || (!lon && ah > 0))
      for (int k = 0; k + 2 <= j; ++k) {
        const int c = rec[k].col;
        if (pd->colcnt[c] < 0) continue;
        double E = 0;
        if (F(k, &E) <= tolc) break;
        if (!fixable(pd, L, c, E) || lon || !(pd->ub[c] < 1e28)) continue;
        // The link row must allow the whole box once the binary is on.
        if (signed_bin_cost(pd, L.code[c]) != 0.0 ||
            !test_if_jbin_semibin_j(pd, std::abs(L.code[c]) - 1, c))
          continue;
        if (fix_member(pd, ps, c, true) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
        changed = 1;
      }
    if ((!upn && ah > 0) || (!lon && ah < 0))
      for (int k = count - 1; k > j; --k) {
        const int c = rec[k].col;
        if (pd->colcnt[c] < 0) continue;
        double E = 0;
        if (F(k, &E) >= -tolc) break;
        if (!fixable(pd, L, c, E) || upn || !(signed_bin_cost(pd, L.code[c]) > 0.0)) continue;
        if (fix_member(pd, ps, c, false) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
        changed = 1;
      }
  }
  return changed;
}

// Runs of a sorted structure group. 0 nothing, 1 merged, 3 push failed.
int merge_runs(predata *pd, presize *ps, const links &L, const std::vector<member> &rec) {
  const double ztol = pd->par.ztol, tolc = 10.0 * ztol, sgn = pd->lp->objsign;
  const int count = static_cast<int>(rec.size());
  int changed = 0;
  for (int j = 0; j < count;) {
    const member &h = rec[j];
    const int x = h.col;
    const int hcode = pd->colcnt[x] >= 0 && linked(L, x) && pd->lb[x] == 0.0
                          ? test_if_jbin_semibin_j(pd, std::abs(L.code[x]) - 1, x)
                          : 0;
    if (!hcode) {
      ++j;
      continue;
    }
    std::vector<int> cols{x}, codes{hcode};
    std::vector<double> ratio{1.0};
    const double hb = signed_bin_cost(pd, hcode);
    int k = j + 1;
    for (; k < count; ++k) {
      const int c = rec[k].col;
      if (pd->colcnt[c] < 0) continue;
      const double D = h.a / rec[k].a;
      if (std::fabs(sgn * (pd->cost[x] - D * pd->cost[c])) > ztol) break;
      if (!(D > 0.0) || !linked(L, c) || pd->lb[c] != 0.0) continue;
      const int code = test_if_jbin_semibin_j(pd, std::abs(L.code[c]) - 1, c);
      if (!code || std::fabs(signed_bin_cost(pd, code) - hb) > tolc) continue;
      if (std::fabs(pd->ub[x] - pd->ub[c] / D) > tolc) continue;
      cols.push_back(c), codes.push_back(code), ratio.push_back(D);
    }
    if (static_cast<int>(cols.size()) >= kMinGroup) {
      if (merge_run(pd, ps, cols, codes, ratio) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
      changed = 1;
    }
    if (k >= count) break;
    j = k + 1;
  }
  return changed;
}

// The continuous members of the group headed by l, sorted by cost per
// unit of structure.
std::vector<member> group_members(const predata *pd, const lmat *S, const std::vector<int> &group,
                                  int l) {
  std::vector<member> rec;
  for (int k = l;;) {
    if (!is_int(pd, k) && S->starts[k + 1] > S->starts[k]) {
      const double a = S->values[S->starts[k]];
      rec.push_back({k, a, pd->lp->objsign * pd->cost[k] / a});
    }
    const int g = group[k];
    if (k == l ? g == -(l + 1) : g == 0) break;
    k = k == l ? -g - 1 : g - 1;
  }
  std::stable_sort(rec.begin(), rec.end(),
                   [](const member &u, const member &v) { return u.key < v.key; });
  return rec;
}

}  // namespace

int test_if_jbin_semibin_j(const predata *pd, int y, int x) {
  const lpdata *lp = pd->lp;
  const double ztol = pd->par.ztol;
  if (y < 0 || x < 0 || pd->colcnt[y] != 1 || pd->lb[y] != 0.0 || pd->ub[y] != 1.0) return 0;
  double cy = 0.0;
  const int r = first_row(pd, y, &cy);
  if (r < 0) return 0;
  const int s = lp->rowtype[r];
  if (s != LPD_ROW_LE && s != LPD_ROW_GE) return 0;
  if (partner_in_row(pd, r, y, 0) != x) return 0;
  const double b = s * cy, a = s * coef_in_row(lp, r, x), rhs = pd->rhs[r];
  if (!(a > 0.0)) return 0;
  if (b < 0.0 && std::fabs(rhs) <= ztol) return pd->ub[x] <= -b / a + ztol ? y + 1 : 0;
  if (b > 0.0 && std::fabs(s * rhs - b) < ztol) return pd->ub[x] <= b / a + ztol ? -(y + 1) : 0;
  return 0;
}

int mip_dup_check_semibin_cols(predata *pd, presize *ps) {
  const lpdata *lp = pd->lp;
  if (pd->ip->nint == 0) return 0;
  links L;
  find_links(pd, &L);
  if (!(L.total > kMinLinks && L.total < lp->m)) return 0;
  lmat *S = structure_matrix(pd, L);
  if (!S) return 0;
  int nrows = 0;
  for (int i = 0; i < lp->m; ++i) nrows += row_live(lp, i) && !L.link_row[i];
  std::vector<int> work(2 * static_cast<size_t>(nrows) + 5 * static_cast<size_t>(lp->n) + 2);
  std::vector<int> group(static_cast<size_t>(lp->n) + 1);
  int changed = 0;
  if (lmat_same_col_struc(S, nrows, work.data(), group.data(), nullptr, 1, pd->par.ztol) > 0) {
    for (int l = 0; l < lp->n && changed != PRESOLVE_PASS_NOMEM; ++l) {
      if (group[l] >= 0 || group[l] == -(l + 1) || S->starts[l + 1] == S->starts[l]) continue;
      const std::vector<member> rec = group_members(pd, S, group, l);
      int linked_members = 0;
      for (const member &m : rec) linked_members += L.count[m.col] > 0;
      if (rec.size() < 2 || linked_members == 0) continue;
      const int f = fix_dominated(pd, ps, L, rec);
      const int r = f == PRESOLVE_PASS_NOMEM ? f : merge_runs(pd, ps, L, rec);
      if (r == PRESOLVE_PASS_NOMEM) changed = r;
      else changed |= r | f;
    }
  }
  lmat_destroy(&S);
  return changed;
}
