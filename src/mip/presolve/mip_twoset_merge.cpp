// Pair rows of a two-set merged over a set-packing row. With y = x_j
// (down set) or y = -x_j (up set) each pair row reads y + c_m x_m <= d_m.
// In the literal l_m of x_m that the packing row holds (x_m, or 1 - x_m
// for a complemented entry), a member whose pair row binds harder when
// l_m = 1 reads y <= v_m - |c_m| l_m, v_m the bound at l_m = 0. A packing
// row lets at most one such literal be 1, so the recorded members' pair
// rows say exactly
//     y + sum c'_m l_m <= D,   D = min v_m,  c'_m = max(0, |c_m| + D - v_m),
// one row in place of N: the first member's pair row is rewritten to it
// and the others are deleted. The rewritten row needs room for N - 1 more
// entries in the row copy and one in each new member's column; when a
// copy is short the merge is left and the room requested (the doubleton
// pass inserts it and scans again). Nothing is pushed.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_zero_marks.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

bool packing_class(const lpdata *lp, int r) {
  const int c = static_cast<unsigned char>(lp->rowclass[r]);
  return c == RCLS_SETPACK || c == RCLS_SETPACK_R;
}

// Orientation of a packing row: its literals read sum Y a x <= ...
int packing_orient(const lpdata *lp, int r) {
  return static_cast<unsigned char>(lp->rowclass[r]) == RCLS_SETPACK_R ? -1 : 1;
}

struct merge_ctx {
  predata *pd;
  presize *ps;
  int j, dir;
  const std::vector<two_set_entry> &set;
  int *pos;  // per column: 1-based member positions, 0 once merged and off the set
};

// A recorded member of a packing row.
struct recorded {
  int k;       // set entry
  double a;    // coefficient in the packing row
  double v;    // bound on y at literal 0
};

// The members of packing row r whose pair rows bind harder at literal 1.
std::vector<recorded> record_members(const merge_ctx &c, int r) {
  const predata *pd = c.pd;
  const lmat *ar = pd->lp->arow;
  const int Y = packing_orient(pd->lp, r);
  std::vector<recorded> out;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int m = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[m] < 0 || c.pos[m] == 0) continue;
    const two_set_entry &e = c.set[c.pos[m] - 1];
    if (e.ratio * a * Y <= 0) continue;
    out.push_back({c.pos[m] - 1, a, a * Y < 0 ? e.bound - e.ratio : e.bound});
  }
  return out;
}

// Room for the merged row: N - 1 more entries in the first pair row, one
// in the column of every other member. False, with the room requested,
// when a copy is short.
bool make_merge_room(merge_ctx &c, const std::vector<recorded> &rec) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int p0 = c.set[rec[0].k].pair_row, extra = static_cast<int>(rec.size()) - 1;
  // The row copy keeps a margin beyond the new entries.
  bool ok = extra + 2 < matrix_spare(lp->arow) && make_room_row(lp, pd->colcnt, p0, extra) != 0;
  if (!ok && pd->rowroom) pd->rowroom[p0] += extra, ++pd->nroomreq;
  for (size_t t = 1; t < rec.size(); ++t) {
    const int m = c.set[rec[t].k].partner;
    if (make_room_col2(lp, pd->colcnt, m, 1, 1)) continue;
    ok = false;
    if (pd->colroom) ++pd->colroom[m], ++pd->nroomreq;
  }
  return ok;
}

// Rewrites p0 as y + sum c'_m l_m <= D and deletes the other pair rows.
void merge(merge_ctx &c, const std::vector<recorded> &rec, double D) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const double tol = pd->par.ztol;
  const int p0 = c.set[rec[0].k].pair_row, f = c.set[rec[0].k].partner;
  for (size_t t = 1; t < rec.size(); ++t)
    delete_row(c.set[rec[t].k].pair_row, pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "twoset");
  double rhs = D;
  set_both(lp, p0, c.j, c.dir);
  for (size_t t = 0; t < rec.size(); ++t) {
    const two_set_entry &e = c.set[rec[t].k];
    const int m = e.partner;
    c.pos[m] = 0;
    const double cp = std::max(0.0, std::fabs(e.ratio) + D - rec[t].v);
    const double val = e.ratio < 0 ? -cp : cp;
    if (e.ratio < 0 && cp > tol) rhs -= cp;
    if (m == f) {
      if (cp > tol) {
        set_both(lp, p0, m, val);
        continue;
      }
      set_both(lp, p0, m, 0.0);
      --lp->row_nnz[p0], --pd->colcnt[m], --c.ps->nnzA;
      continue;
    }
    if (cp <= tol) continue;
    col_insert_entry(pd, m, p0, val);
    row_insert_entry(lp, pd->colcnt, p0, m, val);
    ++lp->row_nnz[p0], ++pd->colcnt[m], ++c.ps->nnzA;
  }
  lp->rowtype[p0] = 1;
  pd->rhs[p0] = rhs;
  flag_unsafe(lp, p0);
  refresh_row(pd, p0);
  int inf = 0, fl = 0;
  lp->rowclass[p0] = static_cast<char>(mip_rowclass_irow(pd, &pd->par, &inf, &fl, p0));
  if (static_cast<unsigned char>(lp->rowclass[p0]) == RCLS_REMOVED)
    delete_row(p0, pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "twoset");
}

// The packing rows over at least two members of the right sign, most
// members first.
std::vector<std::pair<int, int>> packing_rows(const merge_ctx &c) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  std::vector<char> listed(lp->m, 0);
  std::vector<std::pair<int, int>> rows;
  for (const two_set_entry &e : c.set) {
    const lmat *ac = lp->acol;
    for (int p = ac->starts[e.partner]; p < ac->starts[e.partner + 1]; ++p) {
      const int r = ac->indices[p];
      if (ac->values[p] == 0.0 || listed[r] || !row_live(lp, r) || row_nl(lp, r)) continue;
      listed[r] = 1;
      if (!packing_class(lp, r)) continue;
      const int W = static_cast<int>(record_members(c, r).size());
      if (W >= 2) rows.push_back({r, W});
    }
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto &x, const auto &y) { return x.second > y.second; });
  return rows;
}

}  // namespace

int merge_twoset_pair_rows(predata *pd, presize *ps, int j, int dir,
                           const std::vector<two_set_entry> &set) {
  lpdata *lp = pd->lp;
  if (pd->colcnt[j] < 0 || set.size() < 2) return 0;
  thread_local zero_marks_store positions;
  lent_zero_marks pos(positions, static_cast<size_t>(lp->n));
  merge_ctx c{pd, ps, j, dir, set, pos.data()};
  for (size_t k = 0; k < set.size(); ++k) {
    pos.touch(set[k].partner);
    c.pos[set[k].partner] = static_cast<int>(k) + 1;
  }
  int changed = 0;
  for (auto [r, W] : packing_rows(c)) {
    (void)W;
    if (!row_live(lp, r) || !packing_class(lp, r)) continue;
    const std::vector<recorded> rec = record_members(c, r);
    const int N = static_cast<int>(rec.size());
    if (N < 2) continue;
    bool live = true;
    for (const recorded &t : rec) live = live && row_live(lp, set[t.k].pair_row);
    if (!live || !make_merge_room(c, rec)) continue;
    double D = rec[0].v;
    for (const recorded &t : rec) D = std::min(D, t.v);
    merge(c, rec, D);
    changed = 1;
  }
  return changed;
}
