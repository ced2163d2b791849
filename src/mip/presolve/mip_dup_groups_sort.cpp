// Bound tightening by cost order over a subgroup of continuous parallel
// columns. The members act on the rows only through y = sum lambda_N x_N
// (lambda_N the member's ratio to the first one), and weight moved
// between members at a constant y changes only the cost, by the
// difference of their keys (cost per unit of y). So some optimum fills y
// with the cheaper members first. The rows give limits of y (u and w from
// rows that bound it, v below which the rows on its "helping" side are
// redundant, B above which those on the other side are): the dearest
// member can give up what the others can carry below u or B, and the
// cheapest one must carry what the others cannot reach above v or w.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_dup_groups.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_small_sort.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Least margin of a bound change.
constexpr double kMinTol = 1e-5;
// Coefficients of the reference (with the row's sign) outside this range
// leave the subgroup alone: the limits would be too inexact.
constexpr double kMinCoef = 1e-3, kMaxCoef = 1e3;
// New bounds must lie strictly inside this box.
constexpr double kBoundBox = 1e8;
// Relative and absolute widening of the row limits.
constexpr double kWiden = 1e-8;
// Neighbour tightening: only for subgroups larger than this, on rows with
// fewer other entries than kNeighbourRow, and up to kNeighbourCols columns.
constexpr size_t kNeighbourGroup = 10;
constexpr int kNeighbourRow = 100, kNeighbourCols = 100;
// Implied bounds of neighbours are taken only inside this box.
constexpr double kNeighbourBox = 1e6;

bool live(const predata *pd, int j) { return pd->colcnt[j] >= 0; }

struct member {
  int col;
  double lambda;  // ratio to the reference's coefficient
  double key;     // minimisation cost per unit of y
};

// Limits of y from the rows, with the flags saying which exist.
struct ylimits {
  bool rows = false;
  bool flagB = true, flagV = true, C = false, D = false;
  bool seenB = false, seenV = false;
  double B = 0, v = 0, w = 0, u = 0;
};

// Finite minimum (lo) or maximum contribution of lambda x_j.
bool contrib(const predata *pd, const member &m, bool lo, double *val) {
  const bool use_lb = (m.lambda > 0) == lo;
  if (use_lb ? !lo_fin(pd, m.col) : !up_fin(pd, m.col)) return false;
  *val = m.lambda * (use_lb ? pd->lb[m.col] : pd->ub[m.col]);
  return true;
}

// Implied bounds of the live continuous neighbours in the reference's
// rows (the members excluded); they sharpen the row limits below.
void tighten_neighbours(predata *pd, const col_store &s, const std::vector<int> &sub) {
  int *mark = pd->colmarks;
  if (!mark) return;
  lpdata *lp = pd->lp;
  const lmat *R = lp->arow;
  const int n = static_cast<int>(sub.size());
  const double tolb = std::max(kMinTol, pd->par.feastol);
  std::vector<int> touched(sub);
  for (int j : sub) mark[j] = 1;
  int done = 0;
  const int h = sub[0];
  for (int p = s.beg[h]; p < s.beg[h + 1] && done < kNeighbourCols; ++p) {
    const int r = s.row[p];
    if (R->starts[r + 1] - R->starts[r] - n >= kNeighbourRow) continue;
    for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
      const int j = R->indices[q];
      if (R->values[q] == 0.0 || !live(pd, j) || mark[j] || is_int(pd, j)) continue;
      mark[j] = 1, touched.push_back(j), ++done;
      double blo = pd->lb[j], bup = pd->ub[j];
      best_bounds_j(lp, pd->ip, pd->lb, pd->ub, pd->rhs, j, nullptr, &blo, &bup);
      if (bup < pd->ub[j] - tolb && bup < kNeighbourBox) set_ub(pd, j, bup);
      if (blo > pd->lb[j] + tolb && blo > -kNeighbourBox) set_lb(pd, j, blo);
    }
  }
  for (int j : touched) mark[j] = 0;
}

// The row scan: limits of y over the reference's rows. False when a
// coefficient is out of range (nothing is done then).
bool scan_rows(predata *pd, const col_store &s, const std::vector<int> &sub,
               std::vector<member> *mem, ylimits *Y) {
  lpdata *lp = pd->lp;
  const int h = sub[0], count = static_cast<int>(sub.size());
  for (int k = 0; k < s.len(h); ++k) {
    const int r = s.row[s.beg[h] + k];
    const double a = s.val[s.beg[h] + k];
    const int type = lp->rowtype[r];
    const double sigma = type == LPD_ROW_GE || type == LPD_ROW_FREE ? -1.0 : 1.0;
    const double hp = sigma * a;
    if (std::fabs(hp) < kMinCoef || std::fabs(hp) > kMaxCoef) return false;
    if (!row_live(lp, r)) continue;
    if (lp->rowflags[r] & ROWF_UNSAFE) refresh_row(pd, r);
    if (!Y->rows) {
      mem->reserve(sub.size());
      for (int j : sub) {
        const double lam = s.val[s.beg[j] + k] / a;
        mem->push_back({j, lam, lp->objsign * pd->cost[j] / lam});
      }
    }
    Y->rows = true;
    int m = lp->row_nmin[r], J = lp->row_nmax[r];
    double reslo = lp->row_minres[r], resup = lp->row_maxres[r];
    for (int q = 0; q < count; ++q) {
      const int j = sub[q];
      const double c = s.val[s.beg[j] + k];
      const member cm{j, c, 0};
      double v;
      if (contrib(pd, cm, true, &v)) reslo += v, --m;
      if (contrib(pd, cm, false, &v)) resup += v, --J;
    }
    double K = reslo / a, L = resup / a;
    if (a < 0) std::swap(K, L), std::swap(m, J);
    const int t = lp->row_nnz[r] - count;
    const int q = t - std::abs(type == LPD_ROW_FREE ? 0 : type);
    const double O = K + kWiden + kWiden * std::fabs(K);
    const double N = L - kWiden - kWiden * std::fabs(L);
    const bool eq = type == LPD_ROW_EQ;
    if (hp < 0 || eq) {
      Y->flagB = Y->flagB && m >= q;
      if (Y->flagB) Y->B = Y->seenB ? std::max(Y->B, O) : O;
      Y->seenB = true;
      if (J == t && (!Y->C || N > Y->w)) Y->w = N, Y->C = true;
    }
    if (hp > 0 || eq) {
      Y->flagV = Y->flagV && J >= q;
      if (Y->flagV) Y->v = Y->seenV ? std::min(Y->v, N) : N;
      Y->seenV = true;
      if (m == t && (!Y->D || O < Y->u)) Y->u = O, Y->D = true;
    }
  }
  Y->flagB = Y->flagB && Y->seenB;
  Y->flagV = Y->flagV && Y->seenV;
  return true;
}

// Running sums of the members' finite minimum (e) and maximum (g)
// contributions.
struct sums {
  double e = 0, g = 0;
  int ce = 0, cg = 0;
};
sums member_sums(const predata *pd, const std::vector<member> &mem) {
  sums S;
  for (const member &m : mem) {
    double v;
    if (contrib(pd, m, true, &v)) S.e += v, ++S.ce;
    if (contrib(pd, m, false, &v)) S.g += v, ++S.cg;
  }
  return S;
}

struct sort_ctx {
  predata *pd;
  presize *ps;
  std::vector<member> mem;
  sums S;
  int count;
  double tolb;
  int changed = 0;
};

bool in_box(double v) { return v > -kBoundBox && v < kBoundBox; }

// Sets a bound of member m (lower or upper) to v when it moves by more
// than tolb and lies in the box, keeps the sums current and removes a
// fixed column. 1 applied, 0 not, 3 push failed.
int apply(sort_ctx &c, const member &m, bool lower, double v) {
  predata *pd = c.pd;
  const int j = m.col;
  if (!in_box(v)) return 0;
  if (lower ? !(v > pd->lb[j] + c.tolb) : !(v < pd->ub[j] - c.tolb)) return 0;
  double old;
  const bool had_lo = contrib(pd, m, true, &old);
  if (had_lo) c.S.e -= old, --c.S.ce;
  const bool had_up = contrib(pd, m, false, &old);
  if (had_up) c.S.g -= old, --c.S.cg;
  if (lower) set_lb(pd, j, v);
  else set_ub(pd, j, v);
  double nv;
  if (contrib(pd, m, true, &nv)) c.S.e += nv, ++c.S.ce;
  if (contrib(pd, m, false, &nv)) c.S.g += nv, ++c.S.cg;
  c.changed = 1;
  if (pd->lb[j] == pd->ub[j]) {
    mip_mark_rows_j(pd, j);
    if (!remove_fixe_cont(pd, &pd->prestate.stack, j, c.ps)) return PRESOLVE_PASS_NOMEM;
  }
  return 1;
}

// The sum of the other members' contributions of one kind, and whether
// every one of them is finite.
struct others {
  double sum;
  bool all_finite;
};
others without(const sort_ctx &c, const member &m, bool lo) {
  double v;
  const bool fin = contrib(c.pd, m, lo, &v);
  const double total = lo ? c.S.e : c.S.g;
  const int cnt = lo ? c.S.ce : c.S.cg;
  return {fin ? total - v : total, cnt - (fin ? 1 : 0) == c.count - 1};
}

// Moves member m so that the others' extreme (lo: minimum) plus its own
// share reaches the limit: the bound that limits its share of y from the
// side the limit concerns. far is the bound used when the others are not
// all finite (they can take any share). Pass status.
int push_to(sort_ctx &c, const member &m, bool lo, double limit) {
  const predata *pd = c.pd;
  const int j = m.col;
  const others o = without(c, m, lo);
  // lo (raising the minimum): the lower bound for lambda > 0, the upper
  // for lambda < 0; the other side lowers the maximum.
  const bool lower = (m.lambda > 0) == lo;
  double v = lower ? pd->ub[j] : pd->lb[j];
  if (o.all_finite) {
    const double x = (limit - o.sum) / m.lambda;
    v = lower ? std::min(pd->ub[j], x) : std::max(pd->lb[j], x);
  }
  return apply(c, m, lower, v);
}

// R1: the dearest member gives up what the others carry below u.
int dearest_below_u(sort_ctx &c, const ylimits &Y) {
  const member &H = c.mem.back();
  if (!Y.D || c.count < 2 || !(c.S.cg < c.count || c.S.g > Y.u + c.tolb)) return 0;
  if (H.lambda < 0 || !live(c.pd, H.col)) return 0;
  return push_to(c, H, false, Y.u);
}

// R2 and R3: the cheapest member carries what the others cannot reach up
// to the limit (v only for a member whose key is not positive).
int cheapest_up_to(sort_ctx &c, bool flag, double limit, bool need_key) {
  const member &H = c.mem.front();
  if (!flag || c.count < 2 || !(c.S.ce < c.count || c.S.e < limit - c.tolb)) return 0;
  if (!live(c.pd, H.col) || (need_key && H.key > 0)) return 0;
  return push_to(c, H, true, limit);
}

// R4: from the dearest down, members of non-negative key give up what
// the others carry below B (the first member is never touched).
int dearest_below_B(sort_ctx &c, const ylimits &Y) {
  if (!Y.flagB || !(c.S.cg < c.count || c.S.g > Y.B + c.tolb)) return 0;
  for (int p = c.count - 1; p >= 1; --p) {
    const member &H = c.mem[p];
    if (!live(c.pd, H.col) || H.key < 0) return 0;
    const int r = push_to(c, H, false, Y.B);
    if (r == PRESOLVE_PASS_NOMEM) return r;
    if (H.lambda > 0) return 0;
    if (r && c.S.cg == c.count && c.S.g < Y.B + c.tolb) return 0;
  }
  return 0;
}

}  // namespace

int dup_cont_sort(predata *pd, presize *ps, const col_store &s, const std::vector<int> &sub) {
  if (sub.size() < 2) return 0;
  if (sub.size() > kNeighbourGroup) tighten_neighbours(pd, s, sub);
  sort_ctx c{pd, ps, {}, {}, static_cast<int>(sub.size()), std::max(kMinTol, pd->par.feastol)};
  ylimits Y;
  if (!scan_rows(pd, s, sub, &c.mem, &Y) || !Y.rows) return 0;
  if (!Y.D && !Y.flagV && !Y.flagB && !Y.C) return 0;
  stable_sort_short(c.mem.begin(), c.mem.end(),
                    [](const member &x, const member &y) { return x.key < y.key; });
  c.S = member_sums(pd, c.mem);
  PRESOLVE_TRY(dearest_below_u(c, Y));
  PRESOLVE_TRY(cheapest_up_to(c, Y.flagV, Y.v, true));
  PRESOLVE_TRY(cheapest_up_to(c, Y.C, Y.w, false));
  PRESOLVE_TRY(dearest_below_B(c, Y));
  return c.changed;
}
