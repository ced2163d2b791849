// Rows made of a two-set's column j and its members only, for both
// directions of the set. With y = x_j (down set) or y = -x_j (up set) every
// pair row reads y + c_k x_k <= d_k. Such a row r either makes a pair row
// redundant (r bounds y at least as tightly as the pair row does, in both
// states of the binary partner, so the pair row goes) or is itself implied
// by the pair rows of its members (a positive combination of them, with y
// at its lower bound, gives r; r goes, and an equality r that the
// combination meets exactly turns those pair rows into equalities). The
// up set's entry lives here too: it only removes rows, nothing is pushed.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "foundation/stack_buffer.h"
#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_zero_marks.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kHugeBound = 1e30;  // member bounds beyond this leave a row's minimum open
constexpr int kShortRow = 32;        // rows up to this long list their terms on the stack

struct member_term {
  int col;
  double w;  // coefficient in the row oriented as <=
};

// The set in the shape the row tests need: 1-based positions (0 once a
// member left) and per row the number of live members in it.
struct set_marks {
  predata *pd;
  presize *ps;
  int j;
  int dir;  // +1 down set, -1 up set
  const std::vector<two_set_entry> &set;  // the caller's, read only until the end
  int *pos;  // per column, zero outside the set
  int *cnt;  // per row, zero outside the members' rows
  lent_zero_marks *rows_counted;  // the loan behind cnt
  bool changed = false;
};

bool usable(const lpdata *lp, int r) { return row_live(lp, r) && !row_nl(lp, r); }

void count_column(set_marks &s, int m, int step) {
  const lpdata *lp = s.pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[m]; p < ac->starts[m + 1]; ++p) {
    const int r = ac->indices[p];
    if (ac->values[p] == 0.0 || !usable(lp, r)) continue;
    if (step > 0 && s.cnt[r] == 0) s.rows_counted->touch(r);
    if (step > 0 || s.cnt[r] > 0) s.cnt[r] += step;
  }
}

// Member k leaves the set: its position clears and the rows it sits in
// count it no more.
void leave_set(set_marks &s, int k) {
  if (s.pos[k] == 0) return;
  s.pos[k] = 0;
  count_column(s, k, -1);
}

int drop_row(set_marks &s, int r) {
  const int st = delete_row(r, s.pd, s.ps, 0, 0, nullptr, nullptr, nullptr, 0, "twoset");
  if (presolve_stops(st)) return st;
  s.changed = true;
  return 0;
}

// Pair row p becomes an equality: together with its equality row r the
// pair rows meet exactly.
void pair_to_equality(predata *pd, int p) {
  lpdata *lp = pd->lp;
  lp->rowtype[p] = LPD_ROW_EQ;
  flag_unsafe(lp, p);
  refresh_row(pd, p);
  lp->rowclass[p] = RCLS_MIXED;
}

// Whether row r (oriented coefficient L of x_j, right-hand side S, member
// terms t) makes the pair row of binary member k redundant: in both states
// of x_k the bound r puts on y (the other members at their smallest terms)
// or y's own upper bound is no looser than the pair row's.
bool pair_row_dominated(const set_marks &s, int k, double L, double S,
                        std::span<const member_term> t) {
  const predata *pd = s.pd;
  const two_set_entry &e = s.set[s.pos[k] - 1];
  double rest = 0.0, wk = 0.0;
  for (const member_term &m : t) {
    if (m.col == k) {
      wk = m.w;
      continue;
    }
    const double lo = pd->lb[m.col], up = pd->ub[m.col];
    if (!(lo > -kHugeBound) || !(up < kHugeBound)) return false;
    rest += std::min(m.w * lo, m.w * up);
  }
  const double tol = pd->par.ztol;
  const double yup = s.dir > 0 ? pd->ub[s.j] : -pd->lb[s.j];
  for (int x = 0; x <= 1; ++x) {
    const double by = std::min((S - rest - wk * x) / std::fabs(L), yup);
    if (!(by <= e.bound - e.ratio * x + tol)) return false;
  }
  return true;
}

// Whether the pair rows of r's members add up to r: each member with
// dir w < 0 and dir c < 0 bounds its term by its pair row, and what is
// left of x_j (coefficient L - dir O) must not grow with x_j. 1 implied,
// 2 implied with equality (for an equality r), 0 not.
int row_implied(const set_marks &s, double L, double S, std::span<const member_term> t) {
  const predata *pd = s.pd;
  const double tol = pd->par.ztol;
  const double lbj = pd->lb[s.j];
  if (!(lbj > -kHugeBound)) return 0;
  double O = 0.0, Q = 0.0;
  for (const member_term &m : t) {
    const two_set_entry &e = s.set[s.pos[m.col] - 1];
    if (s.dir * m.w >= 0 || s.dir * e.ratio >= 0) return 0;
    if (s.dir * (e.bound - lbj) > tol) return 0;
    O += m.w / e.ratio;
    Q += m.w * e.bound / e.ratio;
  }
  const double coef = L - s.dir * O;
  const double top = coef * lbj + Q;
  if (coef > tol || top > S + tol) return 0;
  return std::fabs(coef) <= tol && std::fabs(top - S) <= tol ? 2 : 1;
}

// Whether every row of k but its pair row p is an inequality in which k's
// oriented coefficient is negative: raising x_k loosens them all.
bool raising_loosens(const predata *pd, int k, int p) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int q = ac->starts[k]; q < ac->starts[k + 1]; ++q) {
    const int i = ac->indices[q];
    if (ac->values[q] == 0.0 || !row_live(lp, i) || i == p) continue;
    const int t = lp->rowtype[i];
    if (row_nl(lp, i) || (t != LPD_ROW_LE && t != LPD_ROW_GE) || ac->values[q] * t >= 0)
      return false;
  }
  return true;
}

// Up set of a binary j and an inequality L x_j + sum w_k x_k <= 0 (L > 0)
// whose members are binaries with w_k <= 0. A member k with the pair row
// x_k <= x_j, no objective gain from staying low and only rows that
// raising it loosens can be raised to x_j at an optimum: its pair row
// becomes an equality. When that member alone then holds r (|w_k| >= L),
// r goes. Status of a failed row deletion, else 0.
int binary_column_row(set_marks &s, int r, double L, std::span<const member_term> t) {
  predata *pd = s.pd;
  lpdata *lp = pd->lp;
  const double tol = pd->par.ztol;
  if (L <= 0 || lp->rowtype[r] == LPD_ROW_EQ || std::fabs(pd->rhs[r]) > tol) return 0;
  if (pd->lb[s.j] != 0.0 || pd->ub[s.j] != 1.0) return 0;
  for (const member_term &m : t)
    if (m.w > 0 || !is_bin(pd, m.col)) return 0;
  for (const member_term &m : t) {
    const int k = m.col;
    if (s.pos[k] == 0 || col_nl(lp, k)) continue;
    const two_set_entry e = s.set[s.pos[k] - 1];
    if (std::fabs(e.ratio - 1.0) > tol || std::fabs(e.bound) > tol) continue;
    if (pd->cost[k] * lp->objsign > tol || !raising_loosens(pd, k, e.pair_row)) continue;
    pair_to_equality(pd, e.pair_row);
    leave_set(s, k);
    s.changed = true;
    if (m.w <= -(1.0 - tol) && L <= -m.w + tol) return drop_row(s, r);
  }
  return 0;
}

// Row r of j (coefficient a) against the set. fresh: whether the row may
// still be shown implied (no deletion happened before it). Status of a
// failed row deletion, else 0.
int check_row(set_marks &s, int r, double a, bool *fresh) {
  predata *pd = s.pd;
  lpdata *lp = pd->lp;
  const int type = lp->rowtype[r];
  if (type != LPD_ROW_EQ && type != LPD_ROW_LE && type != LPD_ROW_GE) return 0;
  if (!usable(lp, r) || s.cnt[r] <= 0 || struct_nnz(lp, r) != s.cnt[r] + 1 || s.cnt[r] < 2)
    return 0;
  const int sense = type != LPD_ROW_EQ ? type : (a > 0 ? s.dir : -s.dir);
  const double L = a * sense, S = sense * pd->rhs[r];
  // The member terms, at most one per entry of the row: a short row keeps
  // them on the stack (most calls), a long one in a list of its length.
  const lmat *ar = lp->arow;
  const int len = ar->starts[r + 1] - ar->starts[r];
  stack_buffer<member_term, kShortRow> term_buf(static_cast<size_t>(len));
  member_term *terms = term_buf.data();
  size_t nterms = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int m = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[m] < 0 || m == s.j) continue;
    if (s.pos[m] == 0) return 0;
    terms[nterms++] = {m, ar->values[q] * sense};
  }
  const std::span<const member_term> t(terms, nterms);
  if (s.dir * L <= 0) return s.dir < 0 ? binary_column_row(s, r, L, t) : 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const int k = t[i].col;
    const two_set_entry e = s.set[s.pos[k] - 1];
    if (!is_bin(pd, k) || t[i].w * e.ratio <= 0 || !pair_row_dominated(s, k, L, S, t)) continue;
    leave_set(s, k);
    const int st = drop_row(s, e.pair_row);
    if (st) return st;
    *fresh = false;
  }
  if (!*fresh) return 0;
  const int implied = row_implied(s, L, S, t);
  if (implied == 0 || (type == LPD_ROW_EQ && implied != 2)) return 0;
  if (type == LPD_ROW_EQ)
    for (const member_term &m : t) {
      pair_to_equality(pd, s.set[s.pos[m.col] - 1].pair_row);
      leave_set(s, m.col);
    }
  *fresh = false;
  return drop_row(s, r);
}

}  // namespace

int check_twoset_rows(predata *pd, presize *ps, int j, int dir, std::vector<two_set_entry> *set) {
  lpdata *lp = pd->lp;
  thread_local zero_marks_store positions, counts;
  lent_zero_marks pos(positions, static_cast<size_t>(lp->n));
  lent_zero_marks cnt(counts, static_cast<size_t>(lp->m));
  set_marks s{pd, ps, j, dir, *set, pos.data(), cnt.data(), &cnt};
  for (size_t k = 0; k < s.set.size(); ++k) {
    pos.touch(s.set[k].partner);
    s.pos[s.set[k].partner] = static_cast<int>(k) + 1;
    count_column(s, s.set[k].partner, 1);
  }
  // j's rows before any deletion: deleting rows may edit j's column. The
  // list is kept from call to call like the marks (nothing below comes
  // back here).
  thread_local std::vector<std::pair<int, double>> rows;
  rows.clear();
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->values[p] != 0.0) rows.push_back({ac->indices[p], ac->values[p]});
  bool fresh = true;
  for (auto [r, a] : rows) {
    if (dir < 0) fresh = true;
    const int st = check_row(s, r, a, &fresh);
    if (st) return st;
  }
  // The members still in the set, in their order.
  std::erase_if(*set, [&s](const two_set_entry &e) { return s.pos[e.partner] == 0; });
  return s.changed ? 1 : 0;
}

int check_up2_set(predata *pd, presize *ps, int j, std::vector<two_set_entry> &set) {
  const int r = check_twoset_rows(pd, ps, j, -1, &set);
  if (r < 0 || r > 1 || pd->colcnt[j] < 0) return r;
  return merge_twoset_pair_rows(pd, ps, j, -1, set) | r;
}
