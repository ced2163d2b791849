// Variable-upper-bound disaggregation over GUB rows ("DISAGG").
//
// Continuous columns v that a binary y switches (v <= u y, recorded in
// ivub_link, or read off a two-column row v - r y <= 0 with right-hand side
// 0) are each bounded from above by one upper column z through rows
// O v - |a_z| z <= 0 (a three-term row, or a row that defines z as the upper
// column of every positive term), so v <= rho_v z with rho_v = |a_z| / O.
// When the binaries of such columns sit in a GUB-like row that lets at most
// c of them be on, at most c of the v are positive and
//   sum_v v <= G z,  G = the sum of the c largest rho_v,
// which the relaxation misses when it spreads the binaries thinly. With the
// binary y* of one column on, the others hold at most G - W (W the c-th
// largest ratio), and with it off they hold at most G z <= (G - W) z + W u_z:
//   sum_{v != v*} v - (G - W) z + W u_z y* <= W u_z
// is the second form, taken for the binary that the point violates most.
// The flow form over row-implied binaries is left out: those binaries only
// name best columns and make the GUB-like rows qualify.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kBigBound = 1e8;     // an upper bound at or beyond it counts as infinite
constexpr int kMaxDefRowTerms = 100;  // longest row read as defining an upper column
constexpr double kGubRoundUp = 1e-4;  // the GUB's count is the integer part of |rhs| plus it
constexpr double kBestGain = 1e-4;    // least gain of the binary form over the best so far
constexpr int kThreeTerms = 3;        // two columns and the slack
constexpr int kMarkSeen = -1;         // row_work: examined, no further use
constexpr int kMarkGub = -2;          // row_work: GUB-like row

struct vub_env {
  cut_ctx *ctx;
  cutgenar *cg;
  const search_view *sv;
  const lpdata *lp;
  const double *x;
  int n, m;
  double ctol;
  std::vector<int> row_work;  // per row: 0, kMarkSeen, kMarkGub, or the defined column + 1
  std::vector<int> rimp;      // per column: row-implied binary + 1, 0 none
  std::vector<char> rflag;    // per binary: taken by a row-implied link
  std::vector<int> best;      // per binary: its best switched column, -1 none
};

bool binary(const vub_env &E, int j) {
  return E.sv->ip->intmap[j] >= 0 && E.cg->col_lb[j] == 0 && E.cg->col_ub[j] == 1;
}
bool fixed(const vub_env &E, int j) { return E.cg->col_lb[j] == E.cg->col_ub[j]; }

// The binary of column v's recorded plain upper link, -1 none.
int vub_binary(const vub_env &E, int v) {
  const int l = E.cg->ivub_link[v];
  if (l <= 0 || l > E.n) return -1;
  return binary(E, l - 1) ? l - 1 : -1;
}

// Step 1: two-column rows v - r y <= 0 name y as v's row-implied binary.
int row_implied_links(vub_env &E) {
  const lmat *ar = E.lp->arow;
  int links = 0;
  for (int r = 0; r < E.m; ++r) {
    const int type = E.lp->rowtype[r], cls = E.lp->rowclass[r];
    if ((type != LPD_ROW_LE && type != LPD_ROW_GE) || E.lp->row_nnz[r] != kThreeTerms) continue;
    if ((cls != RCLS_MIXED && cls != RCLS_CONT && cls != RCLS_CONT_EQ) ||
        !(std::fabs(E.cg->row_rhs[r]) <= E.ctol))
      continue;
    E.row_work[r] = kMarkSeen;
    int col[2], k = 0;
    double a[2];
    for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
      const int j = ar->indices[p];
      if (fixed(E, j)) continue;
      if (k == 2) { k = 3; break; }
      col[k] = j, a[k++] = type * ar->values[p];
    }
    if (k != 2 || !((a[0] > 0) != (a[1] > 0)) || a[0] == 0 || a[1] == 0) continue;
    if (vub_binary(E, col[0]) >= 0 || vub_binary(E, col[1]) >= 0 || E.rimp[col[0]] ||
        E.rimp[col[1]])
      continue;
    const int y = a[0] < 0 ? col[0] : col[1], v = a[0] < 0 ? col[1] : col[0];
    if (!binary(E, y) || E.cg->col_lb[v] != 0 || !(E.cg->col_ub[v] < kBigBound) || E.rflag[y])
      continue;
    E.rimp[v] = y + 1, E.rflag[y] = 1;
    ++links;
  }
  return links;
}

// Step 3: the switched column of each binary with the largest value.
void best_columns(vub_env &E) {
  for (int c = 0; c < E.n; ++c) {
    if (E.cg->col_lb[c] != 0 || fixed(E, c)) continue;
    int y = vub_binary(E, c);
    if (y < 0 && E.rimp[c]) y = E.rimp[c] - 1;
    if (y < 0) continue;
    if (E.best[y] < 0 || E.x[c] > E.x[E.best[y]]) E.best[y] = c;
  }
}

// Step 4: rows of +1 (or -1) binaries that have best columns, integral activity.
int gub_like_rows(vub_env &E) {
  const lmat *ar = E.lp->arow;
  int found = 0;
  for (int r = 0; r < E.m; ++r) {
    const int type = E.lp->rowtype[r];
    if (type == LPD_ROW_FREE || E.row_work[r] != 0 || E.lp->rowclass[r] != RCLS_MIXED ||
        !(E.lp->rowflags[r] & ROWF_INTCOEF))
      continue;
    int plus = 0, minus = 0, other = 0;
    for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
      const int j = ar->indices[p];
      if (fixed(E, j)) continue;
      const double a = ar->values[p];
      const bool good = binary(E, j) && E.best[j] >= 0;
      if (good && std::fabs(a - 1) <= E.ctol) ++plus;
      else if (good && std::fabs(a + 1) <= E.ctol) ++minus;
      else ++other;
    }
    const bool up = plus > 0 && minus == 0 && (type == LPD_ROW_LE || type == LPD_ROW_EQ);
    const bool down = minus > 0 && plus == 0 && (type == LPD_ROW_GE || type == LPD_ROW_EQ);
    if (other == 0 && (up || down)) E.row_work[r] = kMarkGub, ++found;
  }
  return found;
}

// Step 6: rows that define column k as the upper column of their other terms.
void defining_rows(vub_env &E) {
  const lmat *ac = E.lp->acol, *ar = E.lp->arow;
  for (int k = 0; k < E.n; ++k) {
    if ((binary(E, k) && E.best[k] >= 0) || E.cg->ivub_link[k] != 0 || fixed(E, k)) continue;
    for (int p = ac->starts[k]; p < ac->starts[k + 1]; ++p) {
      const int r = ac->indices[p], type = E.lp->rowtype[r];
      if (E.row_work[r] != 0 || (type != LPD_ROW_LE && type != LPD_ROW_GE)) continue;
      if (E.lp->row_nnz[r] >= kMaxDefRowTerms || !(type * ac->values[p] < 0)) continue;
      E.row_work[r] = kMarkSeen;
      double rest = type * E.cg->row_rhs[r];
      bool finite = true;
      for (int q = ar->starts[r]; q < ar->starts[r + 1] && finite; ++q) {
        const int j = ar->indices[q];
        if (j == k || fixed(E, j)) continue;
        const double o = type * ar->values[q];
        const double bound = o > 0 ? E.cg->col_lb[j] : E.cg->col_ub[j];
        if (!(std::fabs(bound) < kBigBound)) finite = false;
        else rest -= o * bound;
      }
      if (finite && std::fabs(rest) <= E.ctol) E.row_work[r] = k + 1;
    }
  }
}

// One switched column of the GUB with its ratio rho = |a_z| / O.
struct vub_pair {
  int v, y;
  double rho;
};

// The upper column of best column v through one of its rows, with v's
// ratio; false when v has none.
bool upper_column(const vub_env &E, int v, int *z, double *rho) {
  const lmat *ac = E.lp->acol, *ar = E.lp->arow;
  for (int p = ac->starts[v]; p < ac->starts[v + 1]; ++p) {
    const int r = ac->indices[p], type = E.lp->rowtype[r], cls = E.lp->rowclass[r];
    if ((type != LPD_ROW_LE && type != LPD_ROW_GE) || !(type * ac->values[p] > 0)) continue;
    if ((E.lp->rowflags[r] & ROWF_NONLINEAR) || cls == RCLS_VUB || cls == RCLS_VARBOUND ||
        cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE || E.row_work[r] == kMarkSeen)
      continue;
    const double O = type * ac->values[p];
    int zc = -1;
    double az = 0;
    if (E.row_work[r] > 0) {
      zc = E.row_work[r] - 1;
    } else if (E.lp->row_nnz[r] == kThreeTerms && std::fabs(E.cg->row_rhs[r]) <= E.ctol) {
      for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
        if (ar->indices[q] != v) zc = ar->indices[q];
    }
    if (zc < 0 || zc == v || fixed(E, zc) || E.cg->col_lb[zc] < 0) continue;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (ar->indices[q] == zc) az = type * ar->values[q];
    if (!(az < 0) || !(E.cg->col_ub[zc] < kBigBound)) continue;
    *z = zc, *rho = -az / O;
    return true;
  }
  return false;
}

// The cut over the pairs of one upper column z with GUB count c; the
// funnel's answer, 0 when the point keeps it.
int upper_column_cut(vub_env &E, int limit, int *counter, double tol, int z, int c,
                     std::vector<vub_pair> &pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const vub_pair &a, const vub_pair &b) { return a.rho > b.rho; });
  const int take = std::min<int>(c, static_cast<int>(pairs.size()));
  double G = 0;
  for (int q = 0; q < take; ++q) G += pairs[q].rho;
  const double W = pairs[take - 1].rho, uz = E.cg->col_ub[z];
  const double *x = E.x;
  double sumv = 0;
  for (const vub_pair &p : pairs) sumv += x[p.v];
  // The binary form for the binary whose column the point holds most above it.
  int star = -1;
  double bestd = sumv - G * x[z];
  for (size_t q = 0; q < pairs.size(); ++q) {
    const double d = sumv - x[pairs[q].v] - (G - W) * x[z] + W * uz * x[pairs[q].y] - W * uz;
    if (d > bestd + kBestGain) bestd = d, star = static_cast<int>(q);
  }
  if (!(bestd > tol)) return 0;
  std::vector<std::pair<int, double>> t;
  for (size_t q = 0; q < pairs.size(); ++q)
    if (static_cast<int>(q) != star) t.push_back({pairs[q].v, 1.0});
  t.push_back({z, star < 0 ? -G : -(G - W)});
  double rhs = 0;
  if (star >= 0) t.push_back({pairs[star].y, W * uz}), rhs = W * uz;
  std::sort(t.begin(), t.end());
  std::vector<int> ind;
  std::vector<double> val;
  for (const auto &e : t) ind.push_back(e.first), val.push_back(e.second);
  const int got = bnb_add_cut(E.ctx, limit, 1, static_cast<int>(ind.size()), ind.data(),
                              val.data(), E.sv->zero_tol, rhs, counter, 0, nullptr, 0, "DISAGG");
  if (got == CUT_FILED && E.ctx->col_pass)
    for (int j : ind) E.ctx->col_pass[j] |= CUT_MARK_DISAGG;
  return got;
}

// Step 7: the binaries of GUB row r, all of one orientation and each with a
// best column; false when the row does not qualify.
bool gub_binaries(const vub_env &E, int r, std::vector<int> &ys, int *orient) {
  const lmat *ar = E.lp->arow;
  ys.clear();
  int sigma = E.lp->rowtype[r];
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p];
    if (fixed(E, j)) continue;
    const double a = ar->values[p];
    if (sigma == 0) sigma = a > 0 ? 1 : -1;
    if (!(sigma * a > 0) || !binary(E, j) || E.best[j] < 0) return false;
    ys.push_back(j);
  }
  *orient = sigma;
  return ys.size() >= 2;
}

// Steps 7 to 9 for GUB row r; false when the funnel refused a cut.
bool gub_row_cuts(vub_env &E, int r, int limit, int *counter, double tol, bool *filed) {
  std::vector<int> ys;
  int sigma = 0;
  if (!gub_binaries(E, r, ys, &sigma)) return true;
  const double count = sigma * E.cg->row_rhs[r];  // binaries that may be on
  if (!(count >= 0)) return true;
  const int c = static_cast<int>(count + kGubRoundUp);
  if (c < 1) return true;
  // Upper columns shared by the best columns of the GUB's binaries.
  std::vector<std::pair<int, vub_pair>> by_z;
  std::vector<int> seen;
  for (int y : ys) {
    const int v = E.best[y];
    if (vub_binary(E, v) != y) continue;  // only recorded links give pairs
    if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
    seen.push_back(v);
    int z = -1;
    double rho = 0;
    if (upper_column(E, v, &z, &rho)) by_z.push_back({z, vub_pair{v, y, rho}});
  }
  std::stable_sort(by_z.begin(), by_z.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (size_t s = 0; s < by_z.size();) {
    size_t e = s;
    std::vector<vub_pair> pairs;
    while (e < by_z.size() && by_z[e].first == by_z[s].first) pairs.push_back(by_z[e++].second);
    if (pairs.size() >= 2) {
      const int got = upper_column_cut(E, limit, counter, tol, by_z[s].first, c, pairs);
      if (got == CUT_FILED) *filed = true, E.cg->row_used[r] = 1;
      else if (got != 0) return false;
    }
    s = e;
  }
  return true;
}

}  // namespace

int find_invar_invbndup_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *counter, double tol,
                             const double *x) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (!lp.arow || !lp.acol || !cg->ivub_link || !lp.row_nnz) return 0;
  if (sv.abs_cut_tol > 0) tol = sv.abs_cut_tol;
  vub_env E{ctx, cg, &sv, &lp, x, lp.n, lp.m, sv.zero_tol, {}, {}, {}, {}};
  E.row_work.assign(E.m, 0), E.rimp.assign(E.n, 0), E.rflag.assign(E.n, 0), E.best.assign(E.n, -1);
  const int links = row_implied_links(E);
  best_columns(E);
  if (links == 0 || gub_like_rows(E) == 0) return 0;
  defining_rows(E);
  bool filed = false;
  for (int r = 0; r < E.m; ++r) {
    if (cg->row_used[r] || lp.rowtype[r] == LPD_ROW_FREE) continue;
    if (lp.rowclass[r] != RCLS_BIN_UNIT && E.row_work[r] != kMarkGub) continue;
    if (!gub_row_cuts(E, r, limit, counter, tol, &filed)) break;
  }
  return filed ? 1 : 0;
}
