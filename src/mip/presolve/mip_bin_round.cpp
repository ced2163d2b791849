// Singleton and doubleton binary rounding of the dual-fixing pass. A
// binary whose one or two live rows are all-binary rows is compared with
// the other literals of those rows: in a set row a cheaper literal takes
// over its job, in a knapsack a member of at least its size and cost makes
// room for it, in a plant-location row the big member and the unit members
// exclude each other. Literals are read in the row's orientation (x, or
// 1 - x for a coefficient of the other sign); a column whose literal is
// moved in a direction its class allows (3: may go down, 4: may go up)
// never breaks its other rows, which is what every exchange below rests on.
// Every fixing goes through the kernel; a plant-location merge records
// each absorbed member as the big member or its complement. The conflict
// edge of two covering rows holds for the optimum kept only, so it marks
// its columns (COLI_DUALEDGE), and rows naming a marked column are left
// alone.
#include "mip/presolve/mip_bin_round.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Column classes read here: the column may go down / up without breaking a row.
constexpr int kClsDown = 3;
constexpr int kClsUp = 4;
constexpr int kClsPlain = 6;     // written to a merged big member
constexpr int kClsEqRow = 7;     // written to the columns of a row made an equality
// A coefficient above this magnitude marks the big member of a plant row.
constexpr double kBigCoef = 1.5;
constexpr double kNone = std::numeric_limits<double>::infinity();
constexpr int kSkipRowFlags = ROWF_REMOVED | ROWF_NONLINEAR;

struct brctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  const bin_round_work &w;
};

double min_cost(const predata *pd, int j) { return pd->cost[j] * pd->lp->objsign; }
int ccls(const lpdata *lp, int j) { return lp->colclass[j]; }
bool directed(const lpdata *lp, int j) { return ccls(lp, j) == kClsDown || ccls(lp, j) == kClsUp; }
// Literal cost of column k whose oriented coefficient is sa.
double lit_cost(const predata *pd, int k, double sa) {
  return sa >= 0 ? min_cost(pd, k) : -min_cost(pd, k);
}
int sign_of(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Sets the literal of column k (x when positive, else 1 - x) to value.
// 1 done (or k already gone or not a binary), 3 push failed.
int fix_literal(brctx &c, int k, bool positive, int value, int propagate) {
  predata *pd = c.pd;
  if (pd->colcnt[k] < 0 || !is_bin(pd, k)) return 1;
  const bool one = positive ? value == 1 : value == 0;
  if (one) set_lb(pd, k, 1.0);
  else set_ub(pd, k, 0.0);
  mip_mark_rows_j(pd, k);
  return remove_fixe_int(pd, c.st, k, c.ps, propagate, "bin round") ? 1 : PRESOLVE_PASS_NOMEM;
}

// The first entries of column j in rows without the skip flags; count found.
int live_entries(const predata *pd, int j, int want, int *rows, double *vals) {
  const lmat *A = pd->lp->acol;
  int got = 0;
  for (int p = A->starts[j]; p < A->starts[j + 1] && got < want; ++p)
    if (A->values[p] != 0.0 && !(pd->lp->rowflags[A->indices[p]] & kSkipRowFlags))
      rows[got] = A->indices[p], vals[got++] = A->values[p];
  return got;
}

// Calls f(k, a) for every live entry of row r.
template <class F>
void for_row(const predata *pd, int r, F f) {
  const lmat *R = pd->lp->arow;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q)
    if (R->values[q] != 0.0 && pd->colcnt[R->indices[q]] >= 0) f(R->indices[q], R->values[q]);
}

// ---- Set rows (packing and cover) ------------------------------------------

struct set_scan {
  double b;       // right-hand side in literals
  bool all_free;  // every other literal may move the way the exchange needs
  bool unit;      // every coefficient is +-1
  double g = kNone;  // least literal cost of the others
  int count = 0;
};

int set_row_rule(brctx &c, int j, int r, double a) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int k = lp->rowclass[r];
  const int t = k == RCLS_SETPACK_R || k == RCLS_COVER_R ? -1 : 1;
  const int u =
      k == RCLS_SETPACK || k == RCLS_SETPACK_R ? -1 : 1;  // -1 at most one, +1 at least one
  set_scan s{pd->rhs[r] * t, true, std::fabs(a) == 1.0};
  for_row(pd, r, [&](int q, double aq) {
    if (q == j) return;
    if (t * aq < 0) s.b += 1;
    if (std::fabs(aq) != 1.0) s.unit = false;
    const double tua = t * u * aq;
    if ((tua > 0 && ccls(lp, q) != kClsUp) || (tua < 0 && ccls(lp, q) != kClsDown))
      s.all_free = false;
    s.g = std::min(s.g, lit_cost(pd, q, t * aq));
    ++s.count;
  });
  const bool pos = t * a >= 0;
  if (!pos) s.b += 1;
  const double D = lit_cost(pd, j, t * a);
  const bool ineq = lp->rowtype[r] != LPD_ROW_EQ;
  if (!s.unit || std::fabs(s.b - 1) >= c.par->feastol || !s.all_free || s.count == 0) return 0;
  // A cover row that is an equality would force the others down with j's
  // literal at 1, which their classes do not allow.
  const bool act = (u > 0 && ineq && (D <= 0 || s.g <= D)) || (u < 0 && D >= 0 && ineq) ||
                   (u < 0 && D < 0 && D <= s.g);
  if (!act) return 0;
  const int one = u > 0 ? D <= 0 : D < 0;
  int others_at_zero = u < 0 && D < 0;
  const int f = fix_literal(c, j, pos, one, 1);
  if (f != 1) return f;
  if (!others_at_zero) return 1;
  std::vector<std::pair<int, double>> rest;
  for_row(pd, r, [&](int q, double aq) { rest.emplace_back(q, aq); });
  for (auto [q, aq] : rest) {
    const int g = fix_literal(c, q, t * aq >= 0, 0, 1);
    if (g != 1) return g;
  }
  return 1;
}

// ---- Knapsack rows ------------------------------------------------------

int knapsack_rule(brctx &c, int j, int r, double a) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int type = lp->rowtype[r];
  if (type != LPD_ROW_LE && type != LPD_ROW_GE) return 0;
  const int v = type == LPD_ROW_GE ? -1 : 1;
  const double D = lit_cost(pd, j, v * a);
  double cap = pd->rhs[r] * v, tot = 0, maxc = -kNone, negsum = 0, freecoef = 0;
  double big = std::fabs(a);
  int count = 0, freecnt = 0;
  bool pos_found = false;
  for_row(pd, r, [&](int q, double aq) {
    if (v * aq < 0) cap += std::fabs(aq);
    if (q == j) return;
    const double cq = lit_cost(pd, q, v * aq);
    tot += std::fabs(aq), ++count, maxc = std::max(maxc, cq);
    const bool fr =
        (v * aq > 0 && ccls(lp, q) == kClsDown) || (v * aq < 0 && ccls(lp, q) == kClsUp);
    if (!fr) return;
    if (cq <= 0) negsum += cq;
    freecoef += std::fabs(aq), ++freecnt;
    if (std::fabs(aq) >= big && cq >= D) big = std::fabs(aq), pos_found = true;
  });
  if (count == 0 || D > 0) return 0;
  cap += c.par->feastol;
  bool act;
  if (cap < tot || maxc < D || freecnt == 0) act = pos_found && cap >= std::fabs(a) + tot - big;
  else act = !(!pos_found && (negsum < D || freecoef < std::fabs(a)));
  if (!act) return 0;
  return fix_literal(c, j, v * a >= 0, 1, 1);
}

// ---- Plant-location rows ------------------------------------------------

struct plant_row {
  int v;           // orientation: -1 for a G row
  double w;        // right-hand side in literals
  int units = 0;   // entries of magnitude 1
  int others = 0;  // other entries
  double rest = 0; // sum of |a| over the entries other than the skipped column
};

plant_row plant_scan(const predata *pd, int r, int skip = -1) {
  plant_row p{pd->lp->rowtype[r] == LPD_ROW_GE ? -1 : 1, 0.0};
  p.w = pd->rhs[r] * p.v;
  for_row(pd, r, [&](int q, double aq) {
    if (q != skip) p.rest += std::fabs(aq);
    if (p.v * aq < 0) p.w += std::fabs(aq);
    if (std::fabs(aq) == 1.0) ++p.units;
    else ++p.others;
  });
  return p;
}

// j is a unit member; y, the big member, excludes j's literal once the
// row has no room for both.
int plant_unit_rule(brctx &c, int j, int r, double a, const plant_row &p) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  int y = -1;
  double ay = 0;
  for_row(pd, r, [&](int q, double aq) {
    if (y < 0 && q != j && std::fabs(aq) > kBigCoef) y = q, ay = aq;
  });
  if (y < 0 || ccls(lp, y) != (p.v * ay < 0 ? kClsUp : kClsDown)) return 0;
  const double Dj = lit_cost(pd, j, p.v * a), Dy = lit_cost(pd, y, p.v * ay);
  const double ft = c.par->feastol;
  const bool fit_all = p.units <= p.w + ft;
  if (Dj >= 0 && lp->rowtype[r] != LPD_ROW_EQ && fit_all)
    return fix_literal(c, j, p.v * a >= 0, 0, 1);
  // The exchange of y's literal for j's needs the row to hold one of them only.
  if (Dj < 0 && Dy >= Dj && std::fabs(ay) + 1 > p.w + ft) {
    const int f = fix_literal(c, y, p.v * ay >= 0, 0, 0);
    if (f != 1 || !fit_all) return f;
    return fix_literal(c, j, p.v * a >= 0, 1, 1);
  }
  return 0;
}

struct unit_members {
  int k = 0;
  bool all_free = true;
  double H = 0, I = 0, G = 0;  // least and largest literal cost, sum of the non-positive ones
  int F = 0;                   // positive literal costs
};

unit_members scan_units(const predata *pd, int j, int r, int v) {
  const lpdata *lp = pd->lp;
  unit_members u;
  for_row(pd, r, [&](int q, double aq) {
    if (q == j || std::fabs(aq) != 1.0) return;
    if ((v * aq > 0 && ccls(lp, q) != kClsDown) || (v * aq < 0 && ccls(lp, q) != kClsUp))
      u.all_free = false;
    const double cq = lit_cost(pd, q, v * aq);
    u.H = u.k ? std::min(u.H, cq) : cq;
    u.I = u.k ? std::max(u.I, cq) : cq;
    if (cq > 0) ++u.F;
    else u.G += cq;
    ++u.k;
  });
  return u;
}

int merge_units(brctx &c, int j, int r, double a, const plant_row &p);

// j is the big member of the row.
int plant_big_rule(brctx &c, int j, int r, double a, const plant_row &p) {
  predata *pd = c.pd;
  const double ft = c.par->feastol, aa = std::fabs(a);
  if (p.w < aa - ft) return 0;
  const unit_members u = scan_units(pd, j, r, p.v);
  if (u.k == 0) return 0;  // a row of the big member alone is left to the row pass
  const double J = lit_cost(pd, j, p.v * a);
  const bool pos = p.v * a >= 0;
  const bool ineq = pd->lp->rowtype[r] != LPD_ROW_EQ;
  int fix = -1;  // literal value j is fixed at
  if (!u.all_free) {
    if (!(ineq && J >= 0)) return 0;
    fix = 0;
  } else if ((J >= 0 && ineq) || (J < 0 && J <= u.G)) {
    fix = J < 0;
  } else if (u.k > p.w + ft) {
    if (!(J <= u.G - u.I && u.F == 0)) return 0;
    fix = 1;
  } else if (u.F == 0 && u.G - u.I >= J && u.G - u.H >= J) {
    return merge_units(c, j, r, a, p);
  } else {
    return 0;
  }
  const int f = fix_literal(c, j, pos, fix, 1);
  if (f == 1) pd->lp->rowclass[r] = RCLS_KNAPSACK;
  return f;
}

// ---- Plant-location merge -----------------------------------------------
// Every unit member L of the row takes the complement of j's literal: L
// is recorded as x_L = 1 - x_j (same orientation) or x_L = x_j, and its
// entries in other rows move to j. The merge is sound only when the row
// holds exactly the unit members with j's literal at 0 and nothing beside
// j's literal at 1: then both configurations it keeps are feasible, and
// the cost tests show that every configuration it drops (j off with some
// member off, which the members' classes always allow to reach j on) is
// no better than j on alone.

struct merged_row {
  int row;
  double val;
};

// The members' entries in other live rows, summed per row in touch order
// with the sign that carries them onto x_j. False when the list is short.
bool gather_merge(brctx &c, int j, int r, std::vector<int> &members, int *nrows) {
  predata *pd = c.pd;
  const lmat *A = pd->lp->acol;
  const bin_round_work &w = c.w;
  int n = 0;
  bool fits = true;
  for_row(pd, r, [&](int q, double aq) {
    if (q != j && std::fabs(aq) == 1.0) members.push_back(q);
  });
  for (int L : members) {
    for (int p = A->starts[L]; p < A->starts[L + 1] && fits; ++p) {
      const int O = A->indices[p];
      if (O == r || A->values[p] == 0.0 || !row_live(pd->lp, O)) continue;
      if (O >= w.nmarks) fits = false;
      else if (w.marks[O] == 0) {
        if (n >= w.cap) fits = false;
        else w.rows[n] = O, w.vals[n] = 0.0, w.marks[O] = ++n;
      }
    }
  }
  *nrows = n;
  if (!fits)
    for (int s = 0; s < n; ++s) w.marks[w.rows[s]] = 0;
  return fits;
}

// Coefficient of column L in row r (0 when none).
double coef_in(const predata *pd, int L, int r) {
  const lmat *A = pd->lp->acol;
  for (int p = A->starts[L]; p < A->starts[L + 1]; ++p)
    if (A->indices[p] == r) return A->values[p];
  return 0.0;
}

void drop_member(brctx &c, int L) {
  predata *pd = c.pd;
  pd->colcnt[L] = -1;
  --c.ps->nvars, --c.ps->nint;
  if (pd->isbin && pd->isbin[L]) pd->isbin[L] = 0, --c.ps->nbin;
}

// Absorbs member L (orientation m) into j; its other entries go to the
// touched rows. 1 done, 3 push failed.
int absorb_member(brctx &c, int j, int r, int L, int m, double *newcost) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const bin_round_work &w = c.w;
  --c.ps->nnzA;  // L's entry in r
  if (!store_invbin_poststack(pd, c.st, m > 0 ? L : ~L, j)) return PRESOLVE_PASS_NOMEM;
  const lmat *A = lp->acol;
  for (int p = A->starts[L]; p < A->starts[L + 1]; ++p) {
    const int O = A->indices[p];
    const double P = A->values[p];
    if (O == r || P == 0.0 || !row_live(lp, O)) continue;
    --lp->row_nnz[O], --c.ps->nnzA;
    const int s = w.marks[O] - 1;
    if (m < 0) w.vals[s] += P;
    else w.vals[s] -= P, pd->rhs[O] -= P;
  }
  if (m < 0) *newcost += pd->cost[L];
  else *newcost -= pd->cost[L], lp->objconst += pd->cost[L];
  drop_member(c, L);
  return 1;
}

// Writes j into the first slot of row O held by a removed column.
void enter_row(predata *pd, int O, int j, double val) {
  lmat *R = pd->lp->arow;
  for (int q = R->starts[O]; q < R->starts[O + 1]; ++q)
    if (R->values[q] == 0.0 || pd->colcnt[R->indices[q]] < 0) {
      R->indices[q] = j, R->values[q] = val;
      return;
    }
}

// j's column becomes the kept rows (ascending) and zeros after them.
void rewrite_column(predata *pd, int j, std::vector<merged_row> &kept) {
  lpdata *lp = pd->lp;
  lmat *A = lp->acol;
  std::sort(kept.begin(), kept.end(), [](const merged_row &x, const merged_row &y) {
    return x.row < y.row;
  });
  int p = A->starts[j];
  for (const merged_row &k : kept) A->indices[p] = k.row, A->values[p++] = k.val;
  for (; p < A->starts[j + 1]; ++p) A->indices[p] = lp->m - 1, A->values[p] = 0.0;
}

int merge_units(brctx &c, int j, int r, double a, const plant_row &p) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const double ft = c.par->feastol, aa = std::fabs(a);
  const unit_members u = scan_units(pd, j, r, p.v);
  if (std::fabs(p.w - u.k) >= ft || aa + 1 <= p.w + ft) return 0;
  std::vector<int> members;
  int n = 0;
  if (!gather_merge(c, j, r, members, &n)) return 0;
  // Room for every touched row in j's column before anything changes.
  const int len = lp->acol->starts[j + 1] - lp->acol->starts[j];
  if (len < n && !make_room_col(lp, pd->colcnt, j, n - len)) {
    for (int s = 0; s < n; ++s) c.w.marks[c.w.rows[s]] = 0;
    return 0;
  }
  double newcost = pd->cost[j];
  const int sj = sign_of(p.v * a);
  for (int L : members) {
    const int m = sign_of(p.v * coef_in(pd, L, r)) * sj;
    const int f = absorb_member(c, j, r, L, m, &newcost);
    if (f != 1) return f;
  }
  std::vector<merged_row> kept;
  for (int s = 0; s < n; ++s) {
    const int O = c.w.rows[s];
    c.w.marks[O] = 0;
    if (std::fabs(c.w.vals[s]) <= c.par->ztol) {
      refresh_row(pd, O);
      lp->rowclass[O] = RCLS_MIXED;
    } else {
      kept.push_back({O, c.w.vals[s]});
    }
  }
  lp->rowflags[r] |= ROWF_REMOVED;
  lp->rowclass[r] = RCLS_REMOVED;
  pd->cost[j] = newcost;
  --c.ps->ncons;
  c.ps->nnzA += static_cast<int>(kept.size()) - 1;
  pd->colcnt[j] = static_cast<int>(kept.size());
  for (const merged_row &k : kept) {
    enter_row(pd, k.row, j, k.val);
    refresh_row(pd, k.row);
    lp->rowclass[k.row] = RCLS_MIXED;
  }
  rewrite_column(pd, j, kept);
  lp->colclass[j] = kClsPlain;
  if (pd->cg) cgraph_delete_vertex(pd->cg, j, 1);
  return 1;
}

// ---- Doubleton rows -----------------------------------------------------

struct dbl_row {
  int row;
  double aj;     // j's coefficient
  int kind = 0;  // 1 set-packing row, 2 plant row read as the pair (j, big)
  int big = -1;  // big member of a kind-2 row
  double abig = 0;
  bool covered = false;  // kind 2: the row holds whenever the big member's literal is 0
};

bool plant_pair(const predata *pd, int j, dbl_row &d, double ft) {
  if (std::fabs(d.aj) != 1.0) return false;
  for_row(pd, d.row, [&](int q, double aq) {
    if (d.big < 0 && q != j && std::fabs(aq) >= kBigCoef) d.big = q, d.abig = aq;
  });
  if (d.big < 0) return false;
  // j and the big member exclude each other only when the row has no room
  // for both.
  const plant_row p = plant_scan(pd, d.row, d.big);
  d.covered = p.rest <= p.w + ft;
  return std::fabs(d.abig) + 1 > p.w + ft;
}

void row_kind(const predata *pd, int j, dbl_row &d, bool second, double ft) {
  const lpdata *lp = pd->lp;
  const int k = lp->rowclass[d.row], s = lp->rowtype[d.row];
  if (k == RCLS_SETPACK || k == RCLS_SETPACK_R) d.kind = 1;
  else if (k == RCLS_SWITCHK && (second ? s < 0 : s != 0) && plant_pair(pd, j, d, ft)) d.kind = 2;
}

// Whether the covering pair may read the row as met by any one literal of
// its list. A plant row read as the pair (j, big) qualifies only when it
// holds whatever its other members do once the big member's literal (in
// the row's at-most reading) is 0: otherwise it also bounds the unit
// members among themselves, and trading j for the big member's complement
// breaks it (x1 of -2x0 + x1 + x2 - x3 >= 0 set to 0 for x0 = 0 leaves
// x2 - x3 >= 0 to be met).
bool row_passes(const lpdata *lp, const dbl_row &d) {
  const int k = lp->rowclass[d.row];
  if (k == RCLS_COVER || k == RCLS_COVER_R) return true;
  return d.kind != 0 && lp->rowtype[d.row] != LPD_ROW_EQ &&
         (d.kind == 2 ? d.covered : lp->row_nnz[d.row] == 3);
}

bool doubleton_class(int k) {
  switch (k) {
    case RCLS_BIN_UNIT: case RCLS_KNAPSACK: case RCLS_SETPACK: case RCLS_COVER:
    case RCLS_SWITCHK: case RCLS_PRECEDENCE: case RCLS_SETPACK_R: case RCLS_COVER_R:
    case RCLS_BIN_1NU:
      return true;
    default:
      return false;
  }
}

// Calls f(k, a) over the row's entries as the rounding reads them: the
// pair (j, big) of a kind-2 row, else every live entry with colcnt > 0.
template <class F>
void for_dbl(const predata *pd, int j, const dbl_row &d, F f) {
  if (d.kind == 2) {
    if (pd->colcnt[d.big] > 0) f(d.big, d.abig);
    return;
  }
  for_row(pd, d.row, [&](int q, double aq) {
    if (q != j && pd->colcnt[q] > 0) f(q, aq);
  });
}

struct best_lit {
  double cost = kNone;
  int col = -1;
  double sa = 0;  // oriented coefficient
  void offer(double cq, int q, double s) {
    if (cq < cost) cost = cq, col = q, sa = s;
  }
};

// Covering pair: two cover-like rows of j's literal.
int cover_pair(brctx &c, int j, const dbl_row &A, const dbl_row &B) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  auto orient = [&](const dbl_row &d) {
    const int k = lp->rowclass[d.row];
    return k == RCLS_COVER_R || k == RCLS_SETPACK || lp->rowtype[d.row] == LPD_ROW_LE ? -1 : 1;
  };
  const int sA = orient(A), sB = orient(B);
  const double D = lit_cost(pd, j, sA * A.aj);
  int *mk = c.w.marks;
  best_lit ba, bb;
  std::vector<int> seen;
  for_dbl(pd, j, A, [&](int q, double aq) {
    mk[q] = 1, seen.push_back(q);
    if (directed(lp, q)) ba.offer(lit_cost(pd, q, sA * aq), q, sA * aq);
  });
  bool ended = true;
  for_dbl(pd, j, B, [&](int q, double aq) {
    if (!ended) return;
    const double cq = lit_cost(pd, q, sB * aq);
    if (mk[q] == 0) {
      if (directed(lp, q)) bb.offer(cq, q, sB * aq);
      return;
    }
    mk[q] = 2;
    if (!directed(lp, q)) return;
    bb.offer(cq, q, sB * aq);
    if (cq <= D && D >= 0) ended = false;
  });
  for (int q : seen) mk[q] = 0;
  const bool jpos = sA * A.aj >= 0;
  if (!ended) return fix_literal(c, j, jpos, 0, 1);
  // With D >= 0 an optimum that raises j's literal can raise the two
  // cheapest literals instead (or keep the dearer one and drop j).
  if (ba.col < 0 || bb.col < 0 || ba.cost + bb.cost > D || D < 0) return 0;
  if (std::max(ba.cost, bb.cost) > D) {
    // The edge holds for the optimum the exchange keeps, not at every
    // point of the rows: its columns are marked for the later dual steps.
    if (!pd->cg || !pd->colinfo) return 0;
    const best_lit &hi = bb.cost <= ba.cost ? ba : bb;
    const int n = pd->cg->n;
    const int lj = jpos ? j : j + n, lh = hi.sa >= 0 ? hi.col : hi.col + n;
    const int added = cgraph_add_edge(pd->cg, lj, lh, 1, 3 * lp->n);
    if (added != 1) return 0;
    mark_dual_edge(pd, j, hi.col);
    return 1;
  }
  return fix_literal(c, j, jpos, 0, 1);
}

// Packing pair: two set-packing-like rows of j's literal.
int packing_pair(brctx &c, int j, const dbl_row &A, const dbl_row &B) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  auto orient = [&](const dbl_row &d) {
    return lp->rowclass[d.row] == RCLS_SETPACK_R || lp->rowtype[d.row] == LPD_ROW_GE ? -1 : 1;
  };
  const int sA = orient(A), sB = orient(B);
  // j's literal must be the same in both rows for the exchanges below.
  if ((sA * A.aj >= 0) != (sB * B.aj >= 0)) return 0;
  const double D = lit_cost(pd, j, sA * A.aj);
  int *mk = c.w.marks;
  std::vector<int> seen;
  int cnt = directed(lp, j) ? 1 : 0;
  for_dbl(pd, j, A, [&](int q, double) {
    mk[q] = 1, seen.push_back(q);
    cnt += directed(lp, q);
  });
  for_dbl(pd, j, B, [&](int q, double) {
    if (mk[q]) mk[q] += 1;
  });
  best_lit ba;
  for_dbl(pd, j, A, [&](int q, double aq) {
    if (mk[q] < 2) ba.offer(lit_cost(pd, q, sA * aq), q, sA * aq);
  });
  const double mA = ba.col >= 0 ? std::min(ba.cost, 0.0) : 0.0;
  const bool all_directed = cnt - 1 == lp->row_nnz[A.row];
  std::vector<std::pair<int, bool>> zero;  // (column, positive literal) to set to 0
  best_lit bb;
  for_dbl(pd, j, B, [&](int q, double aq) {
    const double cq = lit_cost(pd, q, sB * aq);
    if (mk[q] == 2) {
      if (directed(lp, q) && D <= cq) zero.emplace_back(q, sB * aq >= 0);
      return;
    }
    if (directed(lp, q) && mA + cq >= D && (cq >= 0 || all_directed))
      zero.emplace_back(q, sB * aq >= 0);
    else
      bb.offer(cq, q, sB * aq);
  });
  const double mB = bb.col >= 0 ? std::min(bb.cost, 0.0) : 0.0;
  for_dbl(pd, j, A, [&](int q, double aq) {
    const double cq = lit_cost(pd, q, sA * aq);
    if (mk[q] < 2 && directed(lp, q) && D <= mB + cq && (cq >= 0 || all_directed))
      zero.emplace_back(q, sA * aq >= 0);
  });
  for (int q : seen) mk[q] = 0;
  int result = 0;
  for (auto [q, positive] : zero) {
    if (pd->colcnt[q] < 0) continue;
    const int f = fix_literal(c, q, positive, 0, 1);
    if (f != 1) return f;
    result = 1;
  }
  return result;
}

// Whether j or a live column of rows[0..cnt) carries a one-optimum
// conflict edge: the exchanges here move literals the rows let move, which
// could break such an edge, so those rows are left alone.
bool touches_marked(const predata *pd, int j, const int *rows, int cnt) {
  if (!pd->colinfo) return false;
  if (col_dual_marked(pd, j)) return true;
  for (int k = 0; k < cnt; ++k) {
    bool marked = false;
    for_row(pd, rows[k], [&](int q, double) { marked = marked || col_dual_marked(pd, q); });
    if (marked) return true;
  }
  return false;
}

}  // namespace

int check_sing_round(predata *pd, int j, poststack *st, const prepar *par, presize *ps,
                     const bin_round_work &w) {
  int r = -1;
  double a = 0.0;
  if (!is_bin(pd, j) || live_entries(pd, j, 1, &r, &a) == 0) return 0;
  if (touches_marked(pd, j, &r, 1)) return 0;
  brctx c{pd, st, par, ps, w};
  switch (pd->lp->rowclass[r]) {
    case RCLS_SETPACK: case RCLS_COVER: case RCLS_SETPACK_R: case RCLS_COVER_R:
      return set_row_rule(c, j, r, a);
    case RCLS_BIN_UNIT: case RCLS_PRECEDENCE: case RCLS_KNAPSACK: case RCLS_BIN_1NU:
      return knapsack_rule(c, j, r, a);
    case RCLS_SWITCHK: {
      if (pd->lp->rowtype[r] == LPD_ROW_EQ) return 0;
      const plant_row p = plant_scan(pd, r);
      if (p.others != 1) return 0;
      return std::fabs(a) <= 1 ? plant_unit_rule(c, j, r, a, p) : plant_big_rule(c, j, r, a, p);
    }
    default:
      return 0;
  }
}

int check_doubleton_round(predata *pd, int j, poststack *st, const prepar *par, presize *ps,
                          const bin_round_work &w) {
  int rows[2];
  double vals[2];
  if (!is_bin(pd, j) || live_entries(pd, j, 2, rows, vals) < 2) return 0;
  if (pd->lp->n > w.nmarks || touches_marked(pd, j, rows, 2)) return 0;
  const lpdata *lp = pd->lp;
  const int first = lp->row_nnz[rows[1]] < lp->row_nnz[rows[0]] ? 1 : 0;
  dbl_row A{rows[first], vals[first]}, B{rows[1 - first], vals[1 - first]};
  if (!doubleton_class(lp->rowclass[A.row]) || !doubleton_class(lp->rowclass[B.row])) return 0;
  row_kind(pd, j, A, false, par->feastol);
  row_kind(pd, j, B, true, par->feastol);
  brctx c{pd, st, par, ps, w};
  if (row_passes(lp, A) && row_passes(lp, B) && (A.kind == 0 || B.kind == 0))
    return cover_pair(c, j, A, B);
  if (A.kind && B.kind) return packing_pair(c, j, A, B);
  return 0;
}
