// Binary columns u in exactly three rows: a GUB row G, a four-term unit
// equation F sharing at least two literals with G (u among them), and one
// more unit row H. When G - sigma F is again a GUB row (the fit test), G is
// rewritten so, with F's other terms in place of the shared ones; u, which
// then only serves as F's slack, is substituted out of H through F and
// leaves the model (postsolve computes it from F), and F becomes the
// inequality its remaining terms must meet. The rewrite is taken only when
// the new GUB row and the box keep u at most 1.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kMaxRowTerms = 200;  // the three rows together hold at most this many terms
constexpr int kFourTerms = 4;      // terms of the unit equation F

struct triple {
  int u, F, G;
};

// A row of binaries with unit coefficients that is not a GUB row: classes
// 1, 4 and 22 (a unit row such as x1 + w + v <= 2 is also an at-least-one
// row of the complements, class 22).
bool unit_row(const lpdata *lp, int r) {
  const int c = lp->rowclass[r];
  return c == RCLS_BIN_UNIT || c == RCLS_COVER || c == RCLS_COVER_R;
}

// u's three rows: G the GUB row, unit rows in order (F candidates first).
struct u_rows {
  bool ok = false;
  int G = -1;
  std::vector<int> unit;   // class-1 rows
  std::vector<int> four;   // unit equations of four terms
};

u_rows rows_of(const predata *pd, int u) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  u_rows o;
  int total = 0;
  for (int p = a->starts[u]; p < a->starts[u + 1]; ++p) {
    const int r = a->indices[p];
    if (a->values[p] == 0.0 || !row_live(lp, r)) continue;
    total += lp->row_nnz[r];
    if (gub_sign(lp, r) != 0) {
      if (o.G >= 0) return o;
      o.G = r;
    } else if (unit_row(lp, r)) {
      o.unit.push_back(r);
      if (lp->rowtype[r] == LPD_ROW_EQ && lp->row_nnz[r] == kFourTerms) o.four.push_back(r);
    } else {
      return o;
    }
  }
  o.ok = o.G >= 0 && !o.four.empty() && total <= kMaxRowTerms;
  return o;
}

// F's columns marked +-1 by the sign of their value.
void mark_f(predata *pd, int F, bool on) {
  const lmat *a = pd->lp->arow;
  for (int q = a->starts[F]; q < a->starts[F + 1]; ++q) {
    const int j = a->indices[q];
    if (!on) pd->colmarks[j] = 0;
    else if (active_col(pd, j, a->values[q])) pd->colmarks[j] = a->values[q] > 0 ? 1 : -1;
  }
}

struct fit {
  bool ok = false;
  int sigma = 0;  // sign relation of the common entries
};

// G - sigma F is a GUB row again, u being common. F marked.
fit fit_test(const predata *pd, double eps, int u, int F, int G) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  int p = 0, q = 0;
  for (int k = a->starts[F]; k < a->starts[F + 1]; ++k)
    if (active_col(pd, a->indices[k], a->values[k])) (a->values[k] > 0 ? p : q) += 1;
  const double sG = gub_sign(lp, G);
  fit f;
  int kp = 0, kn = 0, common = 0, negs = 0;
  bool has_u = false;
  for (int k = a->starts[G]; k < a->starts[G + 1]; ++k) {
    const int j = a->indices[k];
    const int mk = pd->colmarks[j];
    if (!active_col(pd, j, a->values[k]) || mk == 0) continue;
    const int rel = mk * a->values[k] > 0 ? 1 : -1;
    if (f.sigma == 0) f.sigma = rel;
    else if (rel != f.sigma) return f;
    (mk > 0 ? kp : kn) += 1;
    ++common;
    negs += a->values[k] * sG < 0;
    has_u |= j == u;
  }
  if (common < 2 || !has_u) return f;
  const double b = pd->rhs[F], g = 1.0 - negs;
  double C, gp;
  if (f.sigma > 0) C = b + (p - kp) - kn, gp = g - b + std::max(0, p - kp);
  else C = b + (q - kn) - kp, gp = g + b + std::max(0, q - kn);
  f.ok = std::fabs(C) <= eps && std::fabs(gp - 1.0) <= eps;
  return f;
}

// The candidate triples.
std::vector<triple> find_triples(predata *pd, double eps) {
  std::vector<triple> out;
  const ipdata *ip = pd->ip;
  for (int k = 0; k < ip->nint; ++k) {
    const int u = ip->intlist[k];
    if (u < 0 || pd->colcnt[u] != 3 || col_nl(pd->lp, u) || !is_bin(pd, u)) continue;
    const u_rows ur = rows_of(pd, u);
    if (!ur.ok) continue;
    for (size_t t = 0; t < ur.four.size() && t < 2; ++t) {
      mark_f(pd, ur.four[t], true);
      const bool ok = fit_test(pd, eps, u, ur.four[t], ur.G).ok;
      mark_f(pd, ur.four[t], false);
      if (ok) {
        out.push_back({u, ur.four[t], ur.G});
        break;
      }
    }
  }
  return out;
}

// F's columns with their values (active entries).
std::vector<std::pair<int, double>> entries(const predata *pd, int r) {
  const lmat *a = pd->lp->arow;
  std::vector<std::pair<int, double>> out;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q)
    if (active_col(pd, a->indices[q], a->values[q])) out.push_back({a->indices[q], a->values[q]});
  return out;
}

// Room for the entries the rewrite of (u, F, G) with third row H inserts.
bool rewrite_room(predata *pd, int u, int F, int G, int H) {
  const auto f = entries(pd, F);
  int inG = 0, inH = 0;
  for (auto [j, v] : f) {
    if (j == u) continue;
    const bool g = row_coef(pd, G, j) != 0.0, h = row_coef(pd, H, j) != 0.0;
    inG += !g, inH += !h;
    if ((!g || !h) && !room_col(pd, j, (!g) + (!h))) return false;
  }
  return room_row(pd, G, inG) && room_row(pd, H, inH);
}

// G := G - sigma F.
void rewrite_gub(predata *pd, presize *ps, int F, int G, int sigma) {
  pd->rhs[G] -= sigma * pd->rhs[F];
  for (auto [j, v] : entries(pd, F)) {
    if (row_coef(pd, G, j) != 0.0) set_entry(pd, ps, G, j, 0.0);
    else insert_entry(pd, ps, G, j, -sigma * v);
  }
  compact_row(pd, G);
}

// u out of H through F (coefficient t): H := H - L F with L = V t.
void substitute_h(predata *pd, presize *ps, double eps, int u, int F, int H, double t) {
  const double L = row_coef(pd, H, u) * t;
  pd->rhs[H] -= L * pd->rhs[F];
  set_entry(pd, ps, H, u, 0.0);
  for (auto [j, v] : entries(pd, F)) {
    if (j == u) continue;
    const double old = row_coef(pd, H, j), nv = old - L * v;
    if (old != 0.0) set_entry(pd, ps, H, j, std::fabs(nv) <= eps ? 0.0 : nv);
    else insert_entry(pd, ps, H, j, nv);
  }
  compact_row(pd, H);
}

// Whether u, once F defines it as (b - the other terms of F) / t, stays at
// most 1 by the rewritten GUB row G - sigma F and the 0/1 box alone (F as
// an inequality keeps it at least 0). The rewritten row must be a GUB row
// (unit coefficients, literal side 1); the largest value of u then puts at
// most one of its literals at 1 (exactly one for an equality).
bool u_stays_binary(const predata *pd, double eps, int u, int F, int G, int sigma) {
  const lpdata *lp = pd->lp;
  std::map<int, double> gp;  // G - sigma F without u
  for (auto [j, v] : entries(pd, G)) gp[j] += v;
  for (auto [j, v] : entries(pd, F)) gp[j] -= sigma * v;
  const double o = gub_sign(lp, G);
  double side = o * (pd->rhs[G] - sigma * pd->rhs[F]);
  std::map<int, int> lit;  // literal sign of each member of the rewritten row
  for (auto [j, v] : gp) {
    if (std::fabs(v) <= eps) continue;
    if (std::fabs(std::fabs(v) - 1.0) > eps) return false;
    lit[j] = o * v > 0 ? 1 : -1;
    if (lit[j] < 0) side += 1.0;
  }
  if (std::fabs(side - 1.0) > eps) return false;
  const double t = row_coef(pd, F, u) > 0 ? 1.0 : -1.0;
  // u = (b - sum f_k x_k) / t: the largest value over the box, members of
  // the GUB row counted through their literals.
  double top = pd->rhs[F] / t, best_gain = lp->rowtype[G] == LPD_ROW_EQ ? -1e300 : 0.0;
  for (auto [j, v] : entries(pd, F)) {
    if (j == u) continue;
    const double c = -v / t;  // coefficient of x_j in u
    const auto it = lit.find(j);
    if (it == lit.end()) {
      top += std::max(0.0, c);
      continue;
    }
    // x_j = lit (sign +1) or 1 - lit (sign -1).
    if (it->second < 0) top += c;
    best_gain = std::max(best_gain, c * it->second);
  }
  for (auto [j, sg] : lit)
    if (row_coef(pd, F, j) == 0.0) best_gain = std::max(best_gain, 0.0);
  return top + best_gain <= 1.0 + eps;
}

// The third row of u besides F and G, or -1 when u's rows changed.
int third_row(const predata *pd, int u, int F, int G) {
  const u_rows ur = rows_of(pd, u);
  if (ur.G != G || pd->colcnt[u] != 3) return -1;
  int H = -1;
  bool hasF = false;
  for (int r : ur.unit) {
    if (r == F) hasF = true;
    else H = r;
  }
  return hasF && ur.unit.size() == 2 ? H : -1;
}

// One rewrite. 1 done, 0 skipped, or a stop status.
int rewrite(predata *pd, poststack *st, const prepar *par, presize *ps, const triple &tr) {
  lpdata *lp = pd->lp;
  const int u = tr.u, F = tr.F, G = tr.G;
  if (!row_live(lp, F) || lp->row_nnz[F] != kFourTerms || lp->rowtype[F] != LPD_ROW_EQ) return 0;
  const int H = third_row(pd, u, F, G);
  if (H < 0) return 0;
  mark_f(pd, F, true);
  const fit f = fit_test(pd, par->ztol, u, F, G);
  mark_f(pd, F, false);
  if (!f.ok || !u_stays_binary(pd, par->ztol, u, F, G, f.sigma) ||
      !rewrite_room(pd, u, F, G, H))
    return 0;
  const double t = row_coef(pd, F, u) > 0 ? 1.0 : -1.0;
  rewrite_gub(pd, ps, F, G, f.sigma);
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, t, pd->rhs, pd->colcnt, 0, F, u,
                             ps, 0))
    return PRESOLVE_PASS_NOMEM;
  lp->objconst += pd->cost[u] * pd->rhs[F] / t;
  substitute_h(pd, ps, par->ztol, u, F, H, t);
  set_entry(pd, ps, F, u, 0.0);
  lp->rowtype[F] = t > 0 ? LPD_ROW_LE : LPD_ROW_GE;
  drop_eliminated_col(pd, ps, u);
  for (int r : {G, F, H}) {
    refresh_row(pd, r);
    if (row_live(lp, r)) PRESOLVE_TRY(reclass_status(pd, par, ps, r));
  }
  return 1;
}

}  // namespace

int check_invar_gub3_eq(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                        int * /*iwork*/, int /*iworklen*/, int *dwork, int dworklen) {
  lpdata *lp = pd->lp;
  const int n = lp->n;
  if (dworklen < n || !rowtag || !pd->colmarks) return 0;
  const std::vector<triple> cand = find_triples(pd, par->ztol);
  if (cand.empty()) return 0;
  int *used = dwork;
  std::fill(used, used + n, 0);
  // Every row and column takes part in at most one rewrite per call.
  std::vector<triple> taken;
  std::vector<int> tagged;
  for (const triple &tr : cand) {
    if (used[tr.u] || rowtag[tr.F] || rowtag[tr.G]) continue;
    const int H = third_row(pd, tr.u, tr.F, tr.G);
    if (H < 0 || rowtag[H]) continue;
    bool free = true;
    for (auto [j, v] : entries(pd, tr.F)) free &= !used[j];
    if (!free) continue;
    for (auto [j, v] : entries(pd, tr.F)) used[j] = 1;
    for (int r : {tr.F, tr.G, H}) rowtag[r] = 1, tagged.push_back(r);
    taken.push_back(tr);
  }
  int status = 0;
  for (const triple &tr : taken) {
    const int s = rewrite(pd, st, par, ps, tr);
    if (presolve_stops(s)) {
      status = s;
      break;
    }
    if (s) status = 1;
  }
  for (int r : tagged) rowtag[r] = 0;
  std::fill(used, used + n, 0);
  return status;
}
