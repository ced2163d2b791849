// Rewriting of semicontinuous links through an all-integer equality row.
// Row r reads (sum over s's side) = (sum of weights w_c of 0-1 columns c),
// every column from 0, and s is linked to its indicator y by s >= ratio y
// and s <= M y. When no two c fit beside each other and nothing on s's side
// but s can reach a single weight w_c, y is on exactly when one c is on:
// the upper link becomes sum c - y = 0, and the lower link learns the least
// value g_c of s each c forces, s >= ratio y + sum (g_c - ratio) c. The
// upper link is dropped only when M is no tighter than s's own upper bound,
// since afterwards s is bounded by row r and its bounds alone. Every guard
// is checked again here on the current rows and bounds, and a link is left
// as it is when a matrix copy has no room for its new entries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_sc_bounds.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kUnitMargin = 0.5;  // sums of integer terms: half a unit decides
constexpr double kWeightTol = 1e-9;  // a weight must exceed the rest by more than this

using entry = std::pair<int, double>;

// One link to rewrite, with everything taken from the current rows.
struct link_plan {
  int y = -1, s = -1, r1 = -1, r2 = -1;
  double rho = 0.0;         // ratio of the lower link
  double as1 = 0.0;         // |coefficient of s in the lower link|
  int sense1 = 0;           // row type of the lower link
  std::vector<int> cols;    // the 0-1 columns of the other side
  std::vector<double> add;  // their new lower-link coefficients (0: none)
};

// Round v >= 0 up unless it lies within tau above an integer.
double round_up(double v, double tau) {
  const double m = std::floor(v + 0.5);
  return m < v - tau ? m + 1 : m;
}

// The other side of row r (read with sign sigma) as the weights of its 0-1
// columns, and s's coefficient and the rest of s's side at their upper
// bounds. false when the row does not have the shape.
struct row_shape {
  double as = 0.0, rest = 0.0, sum_ub = 0.0;
  std::vector<int> cols;
  std::vector<double> w;
};
bool read_shape(predata *pd, int r, double sigma, int s, int y, row_shape *sh) {
  const lmat *arow = pd->lp->arow;
  for (int q = arow->starts[r]; q < arow->starts[r + 1]; ++q) {
    const int j = arow->indices[q];
    const double a = sigma * arow->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (j == y || !is_int(pd, j)) return false;
    const int lo = ilb(pd, j), hi = iub(pd, j);
    if (lo == hi) continue;
    if (lo != 0 || !(hi < LPD_IINF_UP)) return false;
    if (a > 0) {
      sh->sum_ub += a * hi;
      if (j == s) sh->as = a;
      else sh->rest += a * hi;
    } else {
      if (hi != 1) return false;
      sh->cols.push_back(j), sh->w.push_back(-a);
    }
  }
  return sh->as > 0.0 && !sh->cols.empty();
}

// Whether the weights make y equal to the sum of the 0-1 columns: one
// weight is reached only with s on, two never fit.
bool weights_decide(const row_shape &sh) {
  std::vector<double> w = sh.w;
  std::sort(w.begin(), w.end());
  if (!(sh.rest < w[0] - kWeightTol)) return false;
  return w.size() < 2 || sh.sum_ub + kUnitMargin < w[0] + w[1];
}

// The plan for entry e of the list marked with row r and sign sigma.
bool make_plan(predata *pd, int e, int mark, double tau, link_plan *p) {
  SClist *sc = pd->sclist;
  const SClink &lk = sc->entries[e];
  const int s = lk.xcol, y = lk.ycol, r1 = lk.lrow, r2 = lk.urow;
  if (r1 < 0 || r2 < 0 || pd->colcnt[s] < 0 || pd->colcnt[y] < 0 || !is_int(pd, s)) return false;
  if (!lpdata_check_SClist_i(e, pd->lp, pd->ip, pd->lb, pd->ub, pd->rhs, sc, pd->colcnt))
    return false;
  const double rho = sc->entries[e].ratio, ztol = pd->par.ztol;
  const lpdata *lp = pd->lp;
  const int r = std::abs(mark) - 1;
  if (!(rho >= kUnitMargin) || !row_live(lp, r) || row_nl(lp, r) || lp->rowtype[r] != LPD_ROW_EQ)
    return false;
  sc_row st;
  if (!check_row_for_sc(pd, r, mark > 0 ? 1.0 : -1.0, &st) || std::fabs(st.b) > ztol) return false;
  row_shape sh;
  if (!read_shape(pd, r, mark > 0 ? 1.0 : -1.0, s, y, &sh) || !weights_decide(sh)) return false;
  double ay1 = 0, as1 = 0, ay2 = 0, as2 = 0;
  if (!two_term_link(pd, r1, y, s, &ay1, &as1) || !two_term_link(pd, r2, y, s, &ay2, &as2))
    return false;
  if (std::fabs(pd->rhs[r1]) > ztol || std::fabs(pd->rhs[r2]) > ztol) return false;
  const double M = -ay2 / as2;
  if (!(M >= pd->ub[s] - kWeightTol)) return false;
  *p = link_plan{y, s, r1, r2, rho, std::fabs(as1), lp->rowtype[r1], sh.cols, {}};
  for (double w : sh.w) {
    const double g = round_up(std::max(0.0, (w - sh.rest) / sh.as), tau);
    p->add.push_back(g > rho + kUnitMargin ? (g - rho) * p->as1 * p->sense1 : 0.0);
  }
  return true;
}

// Live entries of vector v of a matrix copy (zeros and dead partners left
// out).
template <typename Live>
std::vector<entry> live_entries(const lmat *a, int v, Live live) {
  std::vector<entry> out;
  for (int p = a->starts[v]; p < a->starts[v + 1]; ++p)
    if (a->values[p] != 0.0 && live(a->indices[p])) out.emplace_back(a->indices[p], a->values[p]);
  return out;
}

int slots(const lmat *a, int v) { return a->starts[v + 1] - a->starts[v]; }

// Writes the entries into vector v in index order, clearing the rest.
void write_vec(lmat *a, int v, std::vector<entry> ents) {
  std::sort(ents.begin(), ents.end());
  int p = a->starts[v];
  for (const entry &x : ents) a->indices[p] = x.first, a->values[p++] = x.second;
  for (; p < a->starts[v + 1]; ++p) a->indices[p] = 0, a->values[p] = 0.0;
}

void set_entry(std::vector<entry> &ents, int idx, double val) {
  for (entry &x : ents)
    if (x.first == idx) {
      x.second = val;
      return;
    }
  ents.emplace_back(idx, val);
}

void drop_entry(std::vector<entry> &ents, int idx) {
  ents.erase(
      std::remove_if(ents.begin(), ents.end(), [&](const entry &x) { return x.first == idx; }),
      ents.end());
}

// Room the plan needs beyond the live entries, requested for the next
// insertion pass.
void request_room(predata *pd, const link_plan &p) {
  if (!pd->colroom || !pd->rowroom) return;
  int added1 = 0;
  for (size_t k = 0; k < p.cols.size(); ++k) {
    const int c = p.cols[k];
    pd->colroom[c] += p.add[k] != 0.0 ? 2 : 1;
    pd->nroomreq += p.add[k] != 0.0 ? 2 : 1;
    if (p.add[k] != 0.0) ++added1;
  }
  pd->rowroom[p.r1] += added1;
  pd->rowroom[p.r2] += static_cast<int>(p.cols.size());
  pd->nroomreq += added1 + static_cast<int>(p.cols.size());
}

// The new vectors of a plan, written only when every one fits its slot.
bool apply_plan(predata *pd, presize *ps, const link_plan &p) {
  lpdata *lp = pd->lp;
  lmat *ac = lp->acol, *ar = lp->arow;
  auto row_ok = [&](int i) { return row_live(lp, i); };
  auto col_ok = [&](int j) { return pd->colcnt[j] >= 0; };
  std::vector<std::vector<entry>> colv;
  std::vector<entry> row1 = live_entries(ar, p.r1, col_ok), row2{{p.y, -1.0}};
  for (size_t k = 0; k < p.cols.size(); ++k) {
    const int c = p.cols[k];
    colv.push_back(live_entries(ac, c, row_ok));
    if (p.add[k] != 0.0) set_entry(colv.back(), p.r1, p.add[k]), set_entry(row1, c, p.add[k]);
    set_entry(colv.back(), p.r2, 1.0), row2.emplace_back(c, 1.0);
    if (slots(ac, c) < static_cast<int>(colv.back().size())) return false;
  }
  std::vector<entry> cs = live_entries(ac, p.s, row_ok), cy = live_entries(ac, p.y, row_ok);
  drop_entry(cs, p.r2);
  set_entry(cy, p.r2, -1.0);
  if (slots(ar, p.r1) < static_cast<int>(row1.size()) ||
      slots(ar, p.r2) < static_cast<int>(row2.size()) ||
      slots(ac, p.y) < static_cast<int>(cy.size()))
    return false;
  const int added = static_cast<int>(row1.size() + row2.size()) - 4;
  for (size_t k = 0; k < p.cols.size(); ++k) {
    write_vec(ac, p.cols[k], colv[k]);
    pd->colcnt[p.cols[k]] += p.add[k] != 0.0 ? 2 : 1;
  }
  write_vec(ac, p.s, cs), write_vec(ac, p.y, cy);
  write_vec(ar, p.r1, row1), write_vec(ar, p.r2, row2);
  --pd->colcnt[p.s];
  if (ps) ps->nnzA += added;
  lp->nnz += added;
  lp->rowtype[p.r2] = LPD_ROW_EQ;
  pd->rhs[p.r2] = 0.0;
  lp->rowflags[p.r1] &= ~ROWF_SCLINK, lp->rowflags[p.r2] &= ~ROWF_SCLINK;
  return true;
}

// The columns of a rewritten link meet new rows (or leave one), so any
// class that speaks of the directions of their rows no longer holds.
void forget_col_classes(predata *pd, const link_plan &p) {
  int16_t *cls = pd->lp->colclass;
  if (!cls) return;
  cls[p.y] = 0, cls[p.s] = 0;
  for (int c : p.cols) cls[c] = 0;
}

// New classes of the two rewritten rows; a row left redundant is deleted.
void reclassify(predata *pd, presize *ps, int r) {
  lpdata *lp = pd->lp;
  refresh_row(pd, r);
  int inf = 0, fl = 0;
  lp->rowclass[r] = static_cast<char>(mip_rowclass_irow(pd, &pd->par, &inf, &fl, r));
  if (lp->rowclass[r] == RCLS_REMOVED)
    delete_row(r, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "sclink");
}

}  // namespace

int mip_sc_rewrite_links(predata *pd, presize *ps, const std::vector<int> &marks, double tau) {
  SClist *sc = pd->sclist;
  if (!sc || sc->count == 0 || !sc->colpos) return 0;
  std::vector<link_plan> plans;
  for (int e = 0; e < sc->count; ++e) {
    const int s = sc->entries[e].xcol;
    if (s < 0 || s >= static_cast<int>(marks.size()) || marks[s] == 0) continue;
    link_plan p;
    if (make_plan(pd, e, marks[s], tau, &p)) plans.push_back(std::move(p));
  }
  if (plans.empty()) return 0;
  for (const link_plan &p : plans) request_room(pd, p);
  if (pd->colroom && pd->rowroom) mip_insert_extra_nnz_a_matrixs(pd);
  int changed = 0;
  for (const link_plan &p : plans) {
    if (!apply_plan(pd, ps, p)) continue;
    reclassify(pd, ps, p.r1);
    reclassify(pd, ps, p.r2);
    forget_col_classes(pd, p);
    changed = 1;
  }
  return changed;
}
