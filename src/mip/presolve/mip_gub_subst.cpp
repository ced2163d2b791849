// Substitution of short GUB equations into rows. A GUB equation g of three
// to five members may be added to any row with any multiplier. A row that
// holds every member gets the multiplier that cancels its most frequent
// member coefficient (a run of equal values), which makes it sparser and
// may leave a GUB or cover row without g's members; a unit row that holds
// every member but one with a common coefficient gets the missing member
// in their place.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kMinMembers = 3;       // equations of three to five members
constexpr int kMaxMembers = 5;
constexpr double kMinMultiplier = 0.1;  // multipliers at or below this are not worth it
constexpr int kMinFreeSlots = 10;    // the missing-member rewrite needs more free slots than this
constexpr int kBinRoom = 10;         // spare slots per binary when the column storage is short
constexpr const char *kFixTag = "gub subst";

struct sub_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *rowtag;
  int *rows;        // rows touched by the current equation
  int *work;        // n ints for the room helper
  bool spaced = false;  // the binaries got their spare slots in this call
  int changed = 0;
  // The current equation's members and their list read again for a row,
  // kept between equations for their storage.
  std::vector<std::pair<int, int>> mem, now;
};

// Members of g with their marks (+1 literal x, -1 literal 1 - x) into *out.
void members(const predata *pd, int g, std::vector<std::pair<int, int>> *out) {
  const lmat *a = pd->lp->arow;
  const double s = gub_sign(pd->lp, g);
  out->clear();
  for (int q = a->starts[g]; q < a->starts[g + 1]; ++q)
    if (active_col(pd, a->indices[q], a->values[q]))
      out->push_back({a->indices[q], s * a->values[q] > 0 ? 1 : -1});
}

// The multiplier d for a row holding all members with the marked values
// v_k (0 when none is worth it).
double multiplier(const predata *pd, const prepar *par, const std::vector<std::pair<int, int>> &mem,
                  const std::vector<double> &val) {
  std::vector<key_rec> rec;
  for (size_t k = 0; k < val.size(); ++k) rec.push_back({static_cast<int>(k), val[k]});
  std::qsort(rec.data(), rec.size(), sizeof(key_rec), compare_key_sort);
  double d = 0.0;
  int best = 1;
  for (size_t a = 0; a < rec.size();) {
    size_t b = a + 1;
    while (b < rec.size() && std::fabs(rec[b].key - rec[a].key) <= par->ztol) ++b;
    if (static_cast<int>(b - a) > best) best = static_cast<int>(b - a), d = rec[a].key;
    a = b;
  }
  if (best >= 2) return d;
  int two = -1, smallest = 0;
  for (size_t k = 0; k < val.size(); ++k) {
    if (two < 0 && pd->colcnt[mem[k].first] == 2) two = static_cast<int>(k);
    if (std::fabs(val[k]) < std::fabs(val[smallest])) smallest = static_cast<int>(k);
  }
  d = val[two >= 0 ? two : smallest];
  return std::fabs(d) >= 1.0 - par->ztol ? d : 0.0;
}

int singleton_members(sub_ctx &c, const std::vector<std::pair<int, int>> &mem, int allowslack,
                      int trydup) {
  for (auto [j, mk] : mem)
    if (c.pd->colcnt[j] == 1) {
      const int s = mip_check_singleton_col(c.pd, c.st, c.par, c.ps, allowslack, j, trydup, 0,
                                            nullptr, nullptr, nullptr);
      PRESOLVE_TRY(s);
      if (s) c.changed = 1;
    }
  return 0;
}

// After g's members left the row r: a GUB row holds no other literal at 1,
// a cover row may be redundant. A stop status, else 0.
int emptied_row(sub_ctx &c, int r) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  refresh_row(pd, r);
  const int t = mip_test_infeas_row(lp, r, c.par->feastol, c.par->ztol);
  if (t < 0) return PRESOLVE_PASS_INFEASIBLE;
  const int cls = lp->rowclass[r];
  const double s2 = gub_sign(lp, r);
  if (s2 != 0) {
    const lmat *a = lp->arow;
    for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
      const int j = a->indices[q];
      if (active_col(pd, j, a->values[q]))
        PRESOLVE_TRY(fix_literal0(pd, c.st, c.ps, j, s2 * a->values[q] > 0 ? 1 : -1, 1, kFixTag));
    }
  } else if ((cls == RCLS_COVER || cls == RCLS_COVER_R) && t > 0) {
    drop_row(pd, c.ps, r, kFixTag);
  }
  return 0;
}

// Row r holds every member of g. A stop status, else 0.
int all_members(sub_ctx &c, int g, int r, const std::vector<std::pair<int, int>> &mem) {
  predata *pd = c.pd;
  std::vector<double> val;
  for (auto [j, mk] : mem) val.push_back(row_coef(pd, r, j) * mk);
  double d = multiplier(pd, c.par, mem, val);
  if (d == 0.0 || std::fabs(d) <= kMinMultiplier) return 0;
  d = -d;
  bool emptied = true;
  for (size_t k = 0; k < mem.size(); ++k) {
    const double nv = val[k] * mem[k].second + mem[k].second * d;
    set_entry(pd, c.ps, r, mem[k].first, std::fabs(nv) <= c.par->ztol ? 0.0 : nv);
    if (std::fabs(nv) > c.par->ztol) emptied = false;
  }
  pd->rhs[r] += d * gub_sign(pd->lp, g) * pd->rhs[g];
  c.rowtag[r] = 0;
  c.changed = 1;
  PRESOLVE_TRY(singleton_members(c, mem, 1, 0));
  if (emptied && row_live(pd->lp, r)) PRESOLVE_TRY(emptied_row(c, r));
  if (row_live(pd->lp, r)) PRESOLVE_TRY(reclass_status(pd, c.par, c.ps, r));
  return 0;
}

// Room for one more entry of column m; the first shortage gives every
// binary spare slots. 1, 0 no room, 3 the storage could not grow.
int room_for(sub_ctx &c, int m) {
  if (col_free(c.pd, m) >= 1) return 1;
  if (!c.spaced) {
    c.spaced = true;
    if (!insert_empty_spaces_acol_list2(c.pd, 0, nullptr, c.work, kBinRoom, 1))
      return PRESOLVE_PASS_NOMEM;
    if (col_free(c.pd, m) >= 1) return 1;
  }
  return room_col(c.pd, m, 1);
}

// Unit row r holds every member of g but one with a common value. A stop
// status, else 0.
int missing_member(sub_ctx &c, int g, int r, const std::vector<std::pair<int, int>> &mem) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  int miss = -1;
  double v = 0.0;
  bool first = true;
  for (size_t k = 0; k < mem.size(); ++k) {
    const double a = row_coef(pd, r, mem[k].first);
    if (a == 0.0) {
      miss = static_cast<int>(k);
      continue;
    }
    const double w = a * mem[k].second;
    if (first) v = w, first = false;
    else if (std::fabs(w - v) > c.par->ztol) return 0;
  }
  if (miss < 0 || pd->colcnt[mem[miss].first] <= 1 ||
      lp->acol->maxnnz - lp->acol->starts[lp->acol->nvec] <= kMinFreeSlots)
    return 0;
  const int m = mem[miss].first;
  const int room = room_for(c, m);
  PRESOLVE_TRY(room);
  if (!room || !room_row(pd, r, 1)) return 0;
  for (size_t k = 0; k < mem.size(); ++k)
    if (static_cast<int>(k) != miss) set_entry(pd, c.ps, r, mem[k].first, 0.0);
  insert_entry(pd, c.ps, r, m, -v * mem[miss].second);
  pd->rhs[r] -= gub_sign(lp, g) * v * pd->rhs[g];
  c.changed = 1;
  const int cls = reclass_row(pd, c.par, c.ps, r);
  return cls < 0 ? cls : 0;
}

// One equation g. A stop status, else 0.
int subst_equation(sub_ctx &c, int g) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  std::vector<std::pair<int, int>> &mem = c.mem, &now = c.now;
  members(pd, g, &mem);
  const int k = static_cast<int>(mem.size());
  int nr = 0;
  const lmat *ac = lp->acol;
  for (auto [j, mk] : mem)
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int r = ac->indices[p];
      if (r == g || ac->values[p] == 0.0 || !row_live(lp, r) || row_nl(lp, r)) continue;
      if (c.rowtag[r]++ == 0) c.rows[nr++] = r;
    }
  int status = 0;
  for (int t = 0; t < nr && status == 0; ++t) {
    const int r = c.rows[t], cnt = c.rowtag[r];
    if (cnt < 2 || !row_live(lp, r)) continue;
    // The singleton step may have taken members out of g meanwhile.
    members(pd, g, &now);
    if (!row_live(lp, g) || static_cast<int>(now.size()) != k) break;
    if (cnt == k) status = all_members(c, g, r, now);
    else if (cnt == k - 1 && lp->rowclass[r] == RCLS_BIN_UNIT)
      status = missing_member(c, g, r, now);
  }
  for (int t = 0; t < nr; ++t) c.rowtag[c.rows[t]] = 0;
  PRESOLVE_TRY(status);
  return singleton_members(c, mem, 0, 1);
}

}  // namespace

int mip_gub_subst_eqs(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                      int *iwork, int iworklen) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n;
  if (iworklen < m + n || !rowtag) return 0;
  sub_ctx c{pd, st, par, ps, rowtag, iwork, iwork + m, false, 0, {}, {}};
  for (int g = 0; g < lp->m; ++g) {
    if (!row_live(lp, g) || lp->rowtype[g] != LPD_ROW_EQ || gub_sign(lp, g) == 0) continue;
    if (lp->row_nnz[g] < kMinMembers || lp->row_nnz[g] > kMaxMembers) continue;
    PRESOLVE_TRY(subst_equation(c, g));
  }
  return c.changed;
}
