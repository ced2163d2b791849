// Variable lower bounds of a continuous column. Each two-term row
// x >= rho y (or x >= rho (1 - y)) of x with a binary y is one bound; with
// at least two of them the rows their literals meet decide:
//  - a set-partitioning equality that is exactly the literals makes one
//    of them 1: x >= rho_1 (the smallest ratio), the bounds of that ratio
//    go, and the others become the one row x >= u + sum (rho_i - u) l_i
//    (at most one literal is 1, so the sum is the bound of that literal);
//  - a covering row that is exactly the literals and needs d of them at 1
//    gives x >= rho_d: the d smallest bounds go and the others read
//    x >= rho_d + (rho - rho_d) l; so does a unit binary inequality that
//    holds every literal on the side that asks for them and other columns
//    besides, with d counted for the worst values of those columns.
//  - a set-packing row holding literals of the list both as themselves
//    and complemented: a literal of the first kind at 1 forces every
//    complemented one's literal to 1, so its bound row goes when its
//    ratio is at most theirs;
//  - otherwise the bounds of free literals are rebuilt
//    (mip_dbl_vlb_free.cpp).
// Nothing is pushed: the rows keep the same points.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kRatioTol = 1e-10;  // ratios this close are equal
constexpr double kRewriteTol = 1e-5; // bounds this close above the new bound stay as they are

struct vlb_entry {
  int col;      // the literal's binary column
  bool comp;    // the literal is 1 - y
  int row;      // the bound row, -1 once deleted
  double ratio;
};

// The bound row i of x, when it is one: x >= ratio l.
bool bound_row(const predata *pd, int x, int i, const std::vector<char> &seen, vlb_entry *e) {
  const lpdata *lp = pd->lp;
  const int s = lp->rowtype[i];
  if (seen[i] || !row_live(lp, i) || row_nl(lp, i) || (s != 1 && s != -1)) return false;
  if ((lp->rowflags[i] & ROWF_SCLINK) || struct_nnz(lp, i) != 2) return false;
  if (static_cast<unsigned char>(lp->rowclass[i]) != RCLS_VARBOUND) return false;
  const double a = mipred::row_entry(lp, i, x);
  if (a * s >= 0) return false;
  const lmat *ar = lp->arow;
  int y = -1;
  double b = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] != x && ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0)
      y = ar->indices[q], b = ar->values[q];
  if (y < 0 || !is_bin(pd, y)) return false;
  const double zt = pd->par.ztol;
  if (std::fabs(pd->rhs[i]) <= zt && b * s > 0) {
    *e = {y, false, i, std::fabs(b / a)};
    return true;
  }
  if (b * s < 0 && std::fabs(pd->rhs[i] - b) <= zt) {
    *e = {y, true, i, std::fabs(b / a)};
    return true;
  }
  return false;
}

// x >= c + (rho - c) l for the bound rows of entries from `from` on.
void rewrite_from(predata *pd, presize *ps, int x, double c, std::vector<vlb_entry> &v,
                  size_t from) {
  lpdata *lp = pd->lp;
  for (size_t t = from; t < v.size(); ++t) {
    vlb_entry &e = v[t];
    if (e.row < 0 || !(e.ratio > c + kRewriteTol)) continue;
    const int i = e.row;
    const double g = mipred::row_entry(lp, i, x), val = mipred::row_entry(lp, i, e.col), h = c * g;
    double nv = val + h;
    if (e.comp) pd->rhs[i] -= h, nv = val - h;
    pd->rhs[i] += h;
    if (std::fabs(nv) < pd->par.ztol) {
      set_both(lp, i, e.col, 0.0);
      --pd->colcnt[e.col], --ps->nnzA;
    } else {
      set_both(lp, i, e.col, nv);
    }
    flag_unsafe(lp, i);
    lp->rowclass[i] = RCLS_MIXED;
  }
}

void drop_bound(predata *pd, presize *ps, vlb_entry &e) {
  if (e.row < 0) return;
  delete_row(e.row, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "vlb");
  e.row = -1;
}

void raise_lb(predata *pd, int x, double v) {
  if (v > pd->lb[x] + pd->par.feastol) set_lb(pd, x, v);
}

// Whether row R holds exactly the literals of v, each with a unit
// coefficient; *pos / *neg count the literals by their oriented sign (a
// literal counts positive when it adds to the row read as <=).
bool exactly_literals(const predata *pd, int R, const std::vector<vlb_entry> &v, int *pos,
                      int *neg) {
  const lpdata *lp = pd->lp;
  const int s = lp->rowtype[R] == -1 ? -1 : 1;
  const lmat *ar = lp->arow;
  int n = 0;
  *pos = *neg = 0;
  for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    const auto it =
        std::find_if(v.begin(), v.end(), [j](const vlb_entry &e) { return e.col == j; });
    if (it == v.end() || std::fabs(std::fabs(a) - 1.0) > pd->par.ztol) return false;
    ++n;
    const double o = a * s * (it->comp ? -1 : 1);
    ++(o > 0 ? *pos : *neg);
  }
  return n == static_cast<int>(v.size());
}

// Inequality R of unit binaries (class 1, 3 or 15) holding every literal
// of v, each adding to the row read as >= (none enters the other way), and
// other columns besides: at worst each other column that works against the
// literals is 1, so *need = -s rhs + (complemented literals) - (those
// columns) of the literals must be 1. False when R does not read so.
bool literals_with_others(const predata *pd, int R, const std::vector<vlb_entry> &v, double *need) {
  const lpdata *lp = pd->lp;
  const int cls = static_cast<unsigned char>(lp->rowclass[R]);
  const int s = lp->rowtype[R];
  if ((s != 1 && s != -1) || (cls != RCLS_BIN_UNIT && cls != RCLS_SETPACK && cls != RCLS_SETPACK_R))
    return false;
  const lmat *ar = lp->arow;
  int n = 0, against = 0, others = 0;
  for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (std::fabs(std::fabs(a) - 1.0) > pd->par.ztol || !is_bin(pd, j)) return false;
    const auto it =
        std::find_if(v.begin(), v.end(), [j](const vlb_entry &e) { return e.col == j; });
    if (it == v.end()) {
      ++others;
      against += -s * a > 0;
      continue;
    }
    if (a * s * (it->comp ? -1 : 1) > 0) return false;
    ++n;
  }
  if (n != static_cast<int>(v.size()) || others == 0) return false;
  int ncomp = 0;
  for (const vlb_entry &e : v) ncomp += e.comp;
  *need = -s * pd->rhs[R] + ncomp - against;
  return true;
}

// Column j's entries in ascending row order.
void sort_col(lmat *ac, int j) {
  std::vector<std::pair<int, double>> ents;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    ents.push_back({ac->indices[p], ac->values[p]});
  std::stable_sort(ents.begin(), ents.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  int p = ac->starts[j];
  for (auto [i, w] : ents) ac->indices[p] = i, ac->values[p] = w, ++p;
}

// The clique aggregation: the bound rows become one on the first kept row.
int aggregate(predata *pd, presize *ps, int x, std::vector<vlb_entry> &v,
              std::vector<char> &seen) {
  lpdata *lp = pd->lp;
  double u = std::max(pd->lb[x], 0.0);
  if (u < 0.1) u = 0.0;
  size_t qpos = 0;
  while (qpos < v.size() && v[qpos].row < 0) ++qpos;
  if (qpos + 1 >= v.size()) return 0;
  double vmin = v[qpos].ratio, omax = 0.0;
  for (size_t t = qpos + 1; t < v.size(); ++t)
    vmin = std::min(vmin, v[t].ratio), omax = std::max(omax, v[t].ratio);
  const double gap = vmin - u;
  if (((omax - u) * 1e-6 > gap && gap < 1) || gap < 1e-8) return 0;
  const double w = std::min(gap, 1.0);
  const int q = v[qpos].row;
  // The other literals' entries move onto q in the column-wise matrix;
  // the row-wise copy is rebuilt from it at the end of the pass.
  double sigma = 0.0;
  for (size_t t = qpos + 1; t < v.size(); ++t) {
    vlb_entry &e = v[t];
    const int r = e.row;
    drop_bound(pd, ps, e);
    double val = (e.ratio - u) / w;
    if (e.comp) val = -val, sigma += val;
    lmat *ac = lp->acol;
    for (int p = ac->starts[e.col]; p < ac->starts[e.col + 1]; ++p)
      if (mipred::live_entry(ac, p, r)) ac->indices[p] = q, ac->values[p] = val;
    ++pd->colcnt[e.col], ++ps->nnzA;
    sort_col(ac, e.col);
  }
  const vlb_entry &h = v[qpos];
  double hv = (h.ratio - u) / w;
  if (h.comp) hv = -hv, sigma += hv;
  set_both(lp, q, x, -1.0 / w);
  set_both(lp, q, h.col, hv);
  pd->rhs[q] = -u / w + sigma;
  lp->rowtype[q] = 1;
  lp->rowclass[q] = RCLS_MIXED;
  flag_unsafe(lp, q);
  seen[q] = 1;
  return 1;
}

// Row R read as a packing row sum of member literals <= 1 (its ±1
// coefficients oriented, the right-hand side 1 less the complemented
// members): the ratio bound of each list literal in it, by the sign it
// enters with. False when R does not read so.
bool packing_literals(const predata *pd, int R, const std::vector<vlb_entry> &v,
                      std::vector<int> *pos, double *max_neg) {
  const lpdata *lp = pd->lp;
  const int cls = static_cast<unsigned char>(lp->rowclass[R]);
  if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R) return false;
  const int t = lp->rowtype[R];
  const int s = t != 0 ? t : (cls == RCLS_SETPACK_R ? -1 : 1);
  const lmat *ar = lp->arow;
  int neg_members = 0;
  pos->clear();
  *max_neg = -1.0;
  for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q] * s;
    if (ar->values[q] == 0.0 || pd->colcnt[j] < 0) continue;
    if (std::fabs(std::fabs(a) - 1.0) > pd->par.ztol || !is_bin(pd, j)) return false;
    neg_members += a < 0;
    for (size_t k = 0; k < v.size(); ++k) {
      if (v[k].col != j || v[k].row < 0) continue;
      if ((a > 0) != v[k].comp) pos->push_back(static_cast<int>(k));
      else *max_neg = std::max(*max_neg, v[k].ratio);
    }
  }
  return std::fabs(s * pd->rhs[R] - (1 - neg_members)) <= pd->par.ztol;
}

// Bound rows that a packing row over the literals implies. 1 when any went.
int packing_implied(predata *pd, presize *ps, std::vector<vlb_entry> &v,
                    const std::vector<char> &seen) {
  const lpdata *lp = pd->lp;
  std::vector<int> rows, pos;
  for (const vlb_entry &e : v) {
    const lmat *ac = lp->acol;
    for (int p = ac->starts[e.col]; p < ac->starts[e.col + 1]; ++p) {
      const int R = ac->indices[p];
      if (ac->values[p] != 0.0 && !seen[R] && row_live(lp, R) && !row_nl(lp, R) &&
          std::find(rows.begin(), rows.end(), R) == rows.end())
        rows.push_back(R);
    }
  }
  int changed = 0;
  for (int R : rows) {
    double max_neg = -1.0;
    if (!row_live(lp, R) || !packing_literals(pd, R, v, &pos, &max_neg) || max_neg < 0) continue;
    for (int k : pos)
      if (v[k].ratio <= max_neg + pd->par.ztol) drop_bound(pd, ps, v[k]), changed = 1;
  }
  return changed;
}

}  // namespace

int check_sb_rows_invarknap(predata *pd, presize *ps, int x, std::vector<char> &seen) {
  lpdata *lp = pd->lp;
  std::vector<vlb_entry> v;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[x]; p < ac->starts[x + 1]; ++p) {
    vlb_entry e{};
    if (ac->values[p] != 0.0 && bound_row(pd, x, ac->indices[p], seen, &e) &&
        std::none_of(v.begin(), v.end(), [&](const vlb_entry &o) { return o.col == e.col; }))
      v.push_back(e);
  }
  if (v.size() < 2) return 0;
  std::sort(v.begin(), v.end(), [](const vlb_entry &a, const vlb_entry &b) {
    return std::fabs(a.ratio - b.ratio) > kRatioTol ? a.ratio < b.ratio : a.row < b.row;
  });
  // The rows of the first literal are the candidates: every row holding
  // all literals holds it.
  const int y0 = v[0].col;
  for (int p = ac->starts[y0]; p < ac->starts[y0 + 1]; ++p) {
    const int R = ac->indices[p];
    if (ac->values[p] == 0.0 || seen[R] || !row_live(lp, R) || row_nl(lp, R)) continue;
    int pos = 0, neg = 0;
    if (!exactly_literals(pd, R, v, &pos, &neg)) {
      // With other columns in the row: at least d literals are 1 however
      // the others lie, so x >= rho_d.
      double need = 0.0;
      if (!literals_with_others(pd, R, v, &need) || need < 1 - kRewriteTol) continue;
      const double dr = std::floor(need + kRewriteTol);
      if (dr > static_cast<double>(v.size())) continue;
      const size_t dd = static_cast<size_t>(dr);
      for (size_t t = 0; t < dd; ++t) drop_bound(pd, ps, v[t]);
      raise_lb(pd, x, v[dd - 1].ratio);
      rewrite_from(pd, ps, x, pd->lb[x], v, dd);
      return 1;
    }
    const int sr = lp->rowtype[R];
    int ncomp = 0;
    for (const vlb_entry &e : v) ncomp += e.comp;
    // The number d of literals that must be 1 (exactly d for an equality
    // whose literals all enter with one sign, at least d for an inequality
    // whose literals all push the same way).
    double d = 0.0;
    bool exact = false;
    if (sr == 0 && (pos == 0 || neg == 0)) {
      d = (pos > 0 ? 1 : -1) * pd->rhs[R] + ncomp, exact = true;
    } else if (sr != 0 && pos == 0) {
      d = -sr * pd->rhs[R] + ncomp;
    } else {
      continue;
    }
    const double dr = std::floor(d + kRewriteTol);
    if (dr < 1 || dr > static_cast<double>(v.size()) || (exact && std::fabs(d - dr) > kRewriteTol))
      continue;
    const size_t dd = static_cast<size_t>(dr);
    if (exact && dd == 1) {
      // Exactly one literal is 1: x >= rho_1, and over the clique the
      // other bounds become one row.
      const double rho1 = v[0].ratio;
      raise_lb(pd, x, rho1);
      for (vlb_entry &e : v)
        if (e.ratio <= rho1 + 10 * kRatioTol) drop_bound(pd, ps, e);
      aggregate(pd, ps, x, v, seen);
      return 1;
    }
    for (size_t t = 0; t < dd; ++t) drop_bound(pd, ps, v[t]);
    raise_lb(pd, x, v[dd - 1].ratio);
    rewrite_from(pd, ps, x, pd->lb[x], v, dd);
    return 1;
  }
  if (packing_implied(pd, ps, v, seen)) return 1;
  std::vector<vlb_literal> free;
  for (const vlb_entry &e : v) {
    const vlb_literal l{e.col, e.comp, e.row, e.ratio};
    if (e.row >= 0 && vlb_literal_free(pd, l, seen)) free.push_back(l);
  }
  return agg_rows_replace_LB_clique(pd, ps, x, free, seen);
}
