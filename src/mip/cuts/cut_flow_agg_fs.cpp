// Flow cover substitution on an aggregated row (coef_red_cons_FS).
//
// The row is read as "activity >= room": a term with a positive coefficient
// supplies activity, one with a negative coefficient consumes it, and the
// room t is the right-hand side with every term at its lower bound. A flow
// x <= u y (lower bound 0, y binary) whose capacity reaches the room can
// supply all of it on its own, so when the flows of a set of binaries are
// replaced by t y for each binary, the row stays valid: with every chosen
// binary off the flows are zero and the rest of the row must supply t, with
// one on the term t y supplies it, and the rest is never negative once the
// consumers are dropped (a relaxation of a >= row) or, to raise a room that
// is too small, read at their upper bounds. The substitution pays when the
// flows supply more at the relaxation point than t times their binaries.
//
// Back terms (suppliers that are not flows) stay in the row, except that a
// few that the point uses mostly may be read at their upper bounds and
// dropped, lowering the room by what they can supply (when too many flows
// could carry the room, a smaller room lets fewer of them be chosen); the
// consumers read at their upper bounds then first give back room that the
// back terms take. After the flows are chosen, consumers may raise the room
// once more toward the smallest chosen capacity. Binaries enter once each,
// plain with t, complemented with -t and t taken from the room. Groups of flows are keyed by binary through vb_mark, which
// is back at zero on every return.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_cover.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf30 = 1e30;
constexpr int kMaxRaise = 10;  // consumers the room may be raised with

struct fs_group {
  int bin;       // binary column
  bool compl_;   // the flows are switched by 1 - y
  double y;      // effective value of the switch
  double csum;   // flow at the point, summed
  double ksum;   // capacities, summed
  bool chosen;
};

struct fs_row {
  agg_env &E;
  int n, m;
  int *ind;
  double *coef;
  int nnz;
  int dir;
  double t = 0;          // room
  int v = 0;             // consumers
  double G = 0;          // what the consumers can take: a (ub - lb) summed (not positive)
  double capMax = 0, capMin = 0;
  bool anyFront = false;
  std::vector<fs_group> groups;
  // per position: 1 front, 2 supplier, 3 supplier moved to its upper bound,
  // -1 consumer, -2 consumer moved to its upper bound
  std::vector<signed char> role;
};

double eff(const agg_env &E, int link) {
  const int n = E.ctx->bnb->lp.n;
  return link <= n ? E.x[link - 1] : 1.0 - E.x[link - 1 - n];
}

int link_col(int link, int n) { return link <= n ? link - 1 : link - 1 - n; }

// Flow upper bound u of x <= u y (own coefficient when flagged and allowed).
double flow_cap(const cutgenar *cg, int k) {
  return (cg->col_flags[k] & 2) && cg->ivub_coef ? cg->ivub_coef[k] : cg->col_ub[k];
}

// Whether structural column k (of the n) is a flow x <= u y on a binary
// switch that is not all on at the point.
bool column_is_front(const agg_env &E, int n, int k, double hTol, int own_coef) {
  const cutgenar *cg = E.cg;
  const int link = cg->ivub_link[k];
  if (!(cg->col_ub[k] < kBig) || link <= 0 || cg->col_lb[k] != 0) return false;
  if ((cg->col_flags[k] & 2) && !own_coef) return false;
  const int b = link_col(link, n);
  if (cg->col_lb[b] != 0 || cg->col_ub[b] != 1 || E.ctx->bnb->ip.intmap[b] < 0) return false;
  return eff(E, link) < 1 - hTol && flow_cap(cg, k) > 0;
}

bool is_front(const fs_row &R, int k, double hTol, int own_coef) {
  return column_is_front(R.E, R.n, k, hTol, own_coef);
}

// The columns' flow verdicts of the pass that owns them (see flow_work),
// made current for hTol, own_coef and the bounds as they stand; null when
// no pass owns them.
const unsigned char *front_verdicts(agg_env &E, int n, double hTol, int own_coef) {
  flow_work &W = E.flow;
  if (!W.fronts_owned || n <= 0) return nullptr;
  if (W.fronts_ready && W.fronts_moves == E.ctx->bound_moves && W.fronts_tol == hTol &&
      W.fronts_own_coef == own_coef)
    return W.front_of.data();
  if (W.front_of.size() < static_cast<size_t>(n)) W.front_of.resize(n), W.front_y.resize(n);
  const int *ivub = E.cg->ivub_link;
  for (int k = 0; k < n; ++k) {
    unsigned char v = 0;
    if (ivub[k] > 0 && column_is_front(E, n, k, hTol, own_coef)) {
      const double y = eff(E, ivub[k]);
      W.front_y[k] = y;
      v = y > hTol ? 2 : 1;
    }
    W.front_of[k] = v;
  }
  W.fronts_ready = true, W.fronts_moves = E.ctx->bound_moves;
  W.fronts_tol = hTol, W.fronts_own_coef = own_coef;
  return W.front_of.data();
}

double slack_sign(const bnbdata *bnb, int r) { return bnb->lp.rowtype[r] == LPD_ROW_GE ? -1 : 1; }

// Step 1: the scan; false refuses the row. The sums are kept in locals and
// the row is read through plain pointers: the role bytes written on the way
// could otherwise alias every field of R. The flow verdicts of the pass
// (front, with the switches' values in fy) answer for column_is_front when
// a pass owns them.
bool scan(fs_row &R, double hTol, double gTol, int own_coef, const unsigned char *front,
          const double *fy) {
  const agg_env &E = R.E;
  const bnbdata *bnb = E.ctx->bnb;
  const cutgenar *cg = E.cg;
  const double *lbs = cg->col_lb, *ubs = cg->col_ub, *coef = R.coef;
  const int *ind = R.ind, *ivub = cg->ivub_link;
  const int nnz = R.nnz, dir = R.dir, n = R.n, m = R.m;
  signed char *role = R.role.data();
  double t = R.t, G = R.G, capMax = R.capMax, capMin = R.capMin;
  int v = R.v;
  bool anyFront = R.anyFront, haveMin = false, ok = true;
  for (int p = 0; p < nnz; ++p) {
    const double a = -dir * coef[p];
    role[p] = 0;
    if (a == 0) continue;
    const int k = ind[p];
    if (k >= n) {
      const int r = k - n;
      if (r >= m) {
        ok = false;
        break;
      }
      if (a * slack_sign(bnb, r) > 0) {
        role[p] = 2;
        continue;
      }
      const double sb = bnb_cal_slack_bound(bnb, r, lbs, ubs);
      if (!(sb < kBig)) {
        ok = false;
        break;
      }
      role[p] = -1, ++v, G += a * sb;
      continue;
    }
    const double lb = lbs[k], ub = ubs[k];
    if (a < 0) {
      if (!(ub < kBig) || !(lb > -kInf30)) {
        ok = false;
        break;
      }
      role[p] = -1, ++v, t -= a * lb, G += a * (ub - lb);
      continue;
    }
    if (!(lb > -kBig)) {
      ok = false;
      break;
    }
    t -= a * lb;
    if (front ? front[k] == 0 : !is_front(R, k, hTol, own_coef)) {
      role[p] = 2;
      continue;
    }
    role[p] = 1, anyFront = true;
    if (front && front[k] == 1) continue;
    const double y = front ? fy[k] : eff(E, ivub[k]);
    if (!(y > hTol)) continue;
    const double cap = a * E.x[k] / y;
    capMax = std::fmax(capMax, cap);
    if (cap > gTol / 10 && (!haveMin || cap < capMin)) capMin = cap, haveMin = true;
  }
  R.t = t, R.G = G, R.capMax = capMax, R.capMin = capMin, R.v = v, R.anyFront = anyFront;
  if (!ok) return false;
  if (!haveMin) R.capMin = R.capMax;
  return true;
}

// Walks positions [0, nnz) a block at a time: take(p) tells whether p joins
// the block's candidates, which are gathered without a branch (what decides
// follows no pattern), and visit(cand, count) reads them in row order; a
// visit that returns true ends the walk, with true.
template <class Take, class Visit>
bool walk_gathered(int nnz, Take take, Visit visit) {
  constexpr int kBlock = 64;
  int cand[kBlock];
  for (int p0 = 0; p0 < nnz; p0 += kBlock) {
    const int end = std::min(nnz, p0 + kBlock);
    int nc = 0;
    for (int p = p0; p < end; ++p) {
      cand[nc] = p;
      nc += take(p);
    }
    if (visit(cand, nc)) return true;
  }
  return false;
}

// Whether the scan could let the row through: some supplier is a front
// flow, and the largest capacity the fronts need at the point exceeds eMin.
// The same capacities as the scan's, over the whole row (a scan that stops
// early refuses the row anyway); most rows fail here, before the role bytes
// are made.
bool fronts_pass(const fs_row &R, double hTol, double eMin, int own_coef,
                 const unsigned char *front) {
  const agg_env &E = R.E;
  const int *ind = R.ind, *ivub = E.cg->ivub_link;
  const double *coef = R.coef;
  const int nnz = R.nnz, dir = R.dir, n = R.n;
  double capMax = R.capMax;
  bool anyFront = R.anyFront;
  if (n <= 0) return anyFront && capMax > eMin;
  if (front) {
    // With the verdicts at hand only the flows whose switch passes the
    // tolerance are gathered; capMax never falls, so the row passes as
    // soon as it exceeds eMin.
    const double *fy = E.flow.front_y.data();
    return walk_gathered(
        nnz,
        [&](int p) {
          const double a = -dir * coef[p];
          const int k = ind[p];
          const bool structural = k < n;
          const unsigned v = front[structural ? k : 0];
          const bool supplier = !(a <= 0) & structural;
          anyFront |= supplier & (v != 0);
          return supplier & (v == 2);
        },
        [&](const int *cand, int nc) {
          for (int t = 0; t < nc; ++t) {
            const int p = cand[t], k = ind[p];
            capMax = std::fmax(capMax, -dir * coef[p] * E.x[k] / fy[k]);
          }
          return anyFront && capMax > eMin;
        });
  }
  // The scan's suppliers (a neither zero nor negative) on a structural
  // column with an implied upper bound are gathered, then tested in row
  // order.
  walk_gathered(
      nnz,
      [&](int p) {
        const double a = -dir * coef[p];
        const int k = ind[p];
        const bool structural = k < n;
        const int link = ivub[structural ? k : 0];
        return !(a <= 0) & structural & (link > 0);
      },
      [&](const int *cand, int nc) {
        for (int t = 0; t < nc; ++t) {
          const int p = cand[t], k = ind[p];
          if (!is_front(R, k, hTol, own_coef)) continue;
          anyFront = true;
          const double y = eff(E, ivub[k]);
          if (!(y > hTol)) continue;
          capMax = std::fmax(capMax, -dir * coef[p] * E.x[k] / y);
        }
        return false;
      });
  return anyFront && capMax > eMin;
}

// fronts_pass on a row that failed it with the same verdicts, where only
// the listed positions changed since: with eMin not negative a row passes
// exactly when some flow's capacity exceeds eMin (a front supplier is then
// there), and the capacities of the other positions were at most eMin.
bool changed_fronts_pass(const fs_row &R, const unsigned char *front, const int *at, int count,
                         double eMin) {
  const agg_env &E = R.E;
  const int *ind = R.ind;
  const double *coef = R.coef, *fy = E.flow.front_y.data();
  const int nnz = R.nnz, dir = R.dir, n = R.n;
  double capMax = R.capMax;
  for (int i = 0; i < count; ++i) {
    const int p = at[i];
    if (p >= nnz) continue;
    const double a = -dir * coef[p];
    const int k = ind[p];
    if (a <= 0 || k >= n || front[k] != 2) continue;
    capMax = std::fmax(capMax, -dir * coef[p] * E.x[k] / fy[k]);
  }
  return capMax > eMin;
}

// A structural term at position p: its coefficient in the >= row and its bounds.
struct term {
  int k;
  double a, lb, ub, x;
};
term term_at(const fs_row &R, int p) {
  const cutgenar *cg = R.E.cg;
  const int k = R.ind[p];
  return {k, -R.dir * R.coef[p], cg->col_lb[k], cg->col_ub[k], R.E.x[k]};
}

// Step 3.1: back suppliers that may be read at their upper bounds (key
// ub - x*); *seen tells whether any was considered, *u the smallest room
// left by those that would take too much. A supplier is considered when the
// point uses at least half of its range (`mostly`) or, on the second listing,
// any part of it.
void list_back(const fs_row &R, double hTol, double gTol, bool mostly,
               std::vector<std::pair<double, int>> *out, bool *seen, double *u) {
  out->clear();
  for (int p = 0; p < R.nnz; ++p) {
    if (R.role[p] != 2 || R.ind[p] >= R.n) continue;
    const term q = term_at(R, p);
    if (!(q.ub < kBig)) continue;
    if (mostly ? q.x - q.lb < 0.5 * (q.ub - q.lb) : q.x - q.lb > 2 * (q.ub - q.lb)) continue;
    *seen = true;
    const double U = R.t - q.a * (q.ub - q.lb);
    if (U > hTol) {
      if (R.t >= R.capMax - gTol || q.x - q.lb > q.ub - hTol - q.lb) out->emplace_back(q.ub - q.x, p);
    } else if (R.t >= R.capMax - gTol) {
      *u = std::fmin(*u, U);
    }
  }
}

// Step 3: room made with the back suppliers (and, when none can go alone,
// with consumers read at their upper bounds first). True when a term moved.
bool room_from_back(fs_row &R, double hTol, double gTol) {
  bool any_back = false;
  for (int p = 0; p < R.nnz && !any_back; ++p) any_back = R.role[p] == 2;
  if (!any_back) return false;
  bool moved = false, seen = false;
  double u = kInf30;
  std::vector<std::pair<double, int>> list;
  list_back(R, hTol, gTol, true, &list, &seen, &u);
  if (seen && list.empty() && R.v > 0 && hTol < u - R.G && R.t >= R.capMax - gTol) {
    std::vector<std::pair<double, int>> cons;
    for (int p = 0; p < R.nnz; ++p) {
      if (R.role[p] != -1 || R.ind[p] >= R.n) continue;
      const term q = term_at(R, p);
      if (q.ub < kBig) cons.emplace_back(q.ub - q.x, p);
    }
    if (static_cast<int>(cons.size()) > kMaxRaise) return false;
    std::sort(cons.begin(), cons.end());
    const double t0 = R.t;
    for (const auto &c : cons) {
      const term q = term_at(R, c.second);
      R.role[c.second] = -2, R.t -= q.a * (q.ub - q.lb), moved = true;
      if (hTol < (u - t0) + R.t) break;
    }
    list_back(R, hTol, gTol, false, &list, &seen, &u);
  }
  if (!list.empty() && static_cast<int>(list.size()) <= kMaxRaise) {
    std::sort(list.begin(), list.end());
    for (size_t i = 0; i < list.size(); ++i) {
      const int p = list[i].second;
      const term q = term_at(R, p);
      const double U = R.t - q.a * (q.ub - q.lb);
      if (i > 0 && !(U > 1 && (U >= R.capMin - gTol || R.t >= R.capMax))) continue;
      R.role[p] = 3, R.t = U, moved = true;
    }
  }
  return moved;
}

// Step 4: a room at or below hTol raised by reading consumers at their upper bounds.
void raise_room(fs_row &R, double hTol, double gTol) {
  if (!(hTol > R.t) || R.v == 0 || !(R.capMax > hTol)) return;
  const cutgenar *cg = R.E.cg;
  std::vector<std::pair<double, int>> cand;
  for (int p = 0; p < R.nnz; ++p) {
    if (R.role[p] != -1 || R.ind[p] >= R.n) continue;
    const int k = R.ind[p];
    const double a = -R.dir * R.coef[p];
    if (R.capMax - 1 > R.t - a * (cg->col_ub[k] - cg->col_lb[k]))
      cand.emplace_back(cg->col_ub[k] - R.E.x[k], p);
  }
  if (cand.empty() || static_cast<int>(cand.size()) > kMaxRaise) return;
  std::sort(cand.begin(), cand.end());
  bool first = true;
  for (const auto &c : cand) {
    const int p = c.second, k = R.ind[p];
    const double a = -R.dir * R.coef[p];
    const double L = R.t - a * (cg->col_ub[k] - cg->col_lb[k]);
    if (!first && !(L < R.capMax - 1)) continue;
    first = false;
    R.role[p] = -2, R.t = L;
    if (L > std::fmax(gTol, R.capMin - hTol)) break;
  }
}

// Groups of the front flows by binary (vb_mark holds group + 1).
void build_groups(fs_row &R) {
  agg_env &E = R.E;
  cutgenar *cg = E.cg;
  int nm = 0;
  for (int p = 0; p < R.nnz; ++p) {
    if (R.role[p] != 1) continue;
    const int k = R.ind[p], link = cg->ivub_link[k];
    const int b = link_col(link, R.n);
    const bool cmp = link > R.n;
    const double a = -R.dir * R.coef[p];
    int g = cg->vb_mark[b] - 1;
    if (g < 0) {
      g = static_cast<int>(R.groups.size());
      R.groups.push_back({b, cmp, eff(E, link), 0, 0, false});
      cg->vb_mark[b] = g + 1, cg->mark_list[nm++] = b;
    }
    if (R.groups[g].compl_ != cmp) {
      R.role[p] = 2;  // the other polarity of the binary stays a supplier
      continue;
    }
    R.groups[g].csum += a * E.x[k];
    R.groups[g].ksum += a * flow_cap(cg, k);
  }
  for (int i = 0; i < nm; ++i) cg->vb_mark[cg->mark_list[i]] = 0;
}

struct fs_choice {
  double sumY = 0, covered = 0, supplied = 0;
  int chosen = 0;
};

// Step 5: groups pruned while their switches sum to 1 or more, then chosen.
fs_choice choose(fs_row &R, double hTol) {
  const double t = R.t;
  std::vector<bool> alive(R.groups.size(), true);
  double sy = 0;
  for (const auto &g : R.groups) sy += g.y;
  if (sy >= 1 - hTol) {
    for (size_t i = 0; i < R.groups.size(); ++i) {
      const fs_group &g = R.groups[i];
      if (g.csum < t * g.y || g.ksum <= t + hTol) alive[i] = false, sy -= g.y;
    }
    while (sy >= 1 - hTol) {
      int drop = -1;
      for (size_t i = 0; i < R.groups.size(); ++i) {
        const fs_group &g = R.groups[i];
        if (!alive[i] || !(g.y >= hTol)) continue;
        if (drop < 0) {
          drop = static_cast<int>(i);
          continue;
        }
        const fs_group &d = R.groups[drop];
        const double dg = g.csum - t * g.y, dd = d.csum - t * d.y;
        if (dg < dd - hTol || (std::fabs(dg - dd) <= hTol && g.y > d.y)) drop = static_cast<int>(i);
      }
      if (drop < 0) break;
      alive[drop] = false, sy -= R.groups[drop].y;
    }
  }
  fs_choice c;
  for (size_t i = 0; i < R.groups.size(); ++i) {
    fs_group &g = R.groups[i];
    if (!alive[i] || g.csum < t * g.y || g.ksum < t + hTol) continue;
    g.chosen = true, ++c.chosen;
    c.sumY += g.y, c.covered += t * g.y, c.supplied += g.csum;
  }
  return c;
}

// Step 6: once the flows are chosen, consumers read at their upper bounds
// raise the room toward the smallest chosen capacity kmin, each only when
// what it gives the chosen binaries outweighs what it leaves unread.
void raise_after_choice(fs_row &R, const fs_choice &c, double kmin, double hTol) {
  if (!(c.sumY <= 1 - hTol) || !(R.t < kmin - 100 * hTol) || !(R.t > 0)) return;
  std::vector<std::pair<double, int>> cand;
  for (int p = 0; p < R.nnz; ++p) {
    if (R.role[p] != -1 || R.ind[p] >= R.n) continue;
    const term q = term_at(R, p);
    if (q.ub < kBig && q.x - q.lb >= 0.5 * (q.ub - q.lb) && kmin - 1 > R.t - q.a * (q.ub - q.lb))
      cand.emplace_back(-q.a * (q.ub - q.x), p);
  }
  if (cand.empty() || static_cast<int>(cand.size()) > kMaxRaise) return;
  std::sort(cand.begin(), cand.end());
  const double share = 1 - c.covered / R.t;
  for (const auto &e : cand) {
    const term q = term_at(R, e.second);
    const double O = R.t - q.a * (q.ub - q.lb);
    if (O < kmin - 1 && (O - R.t) * share > -q.a * (q.ub - q.x)) R.role[e.second] = -2, R.t = O;
  }
}

bool chosen_flow(const fs_row &R, int p) {
  if (R.role[p] != 1) return false;
  const cutgenar *cg = R.E.cg;
  const int link = cg->ivub_link[R.ind[p]];
  const int b = link_col(link, R.n);
  for (const auto &g : R.groups)
    if (g.bin == b) return g.chosen && g.compl_ == (link > R.n);
  return false;
}

// Step 7: the row rewritten in place.
void rewrite(fs_row &R, int *nnz, double *rhs) {
  agg_env &E = R.E;
  const cutgenar *cg = E.cg;
  double T = R.t;  // room t*
  double out = T;  // right-hand side of the internal >= row
  for (int p = 0; p < R.nnz; ++p) {
    const double a = -R.dir * R.coef[p];
    if (a == 0) continue;
    const int k = R.ind[p];
    if (chosen_flow(R, p)) {
      R.coef[p] = 0;
      continue;
    }
    if (R.role[p] == 3) {
      R.coef[p] = 0;  // read at its upper bound: the room holds what it supplies
      continue;
    }
    if (R.role[p] == 1 || R.role[p] == 2) {
      if (k < R.n) out += a * cg->col_lb[k];
      continue;
    }
    if (R.role[p] == -2) {
      out += a * cg->col_ub[k];
      continue;
    }
    if (R.role[p] == -1) {
      R.coef[p] = 0;
      if (k < R.n) E.pos[k] = -(p + 1);
    }
  }
  int len = R.nnz;
  for (const auto &g : R.groups) {
    if (!g.chosen) continue;
    const double c = g.compl_ ? -T : T;
    if (g.compl_) out -= T;
    const int at = E.pos[g.bin];
    if (at > 0) {
      R.coef[at - 1] += -R.dir * c;
      continue;
    }
    R.ind[len] = g.bin, R.coef[len] = -R.dir * c, E.pos[g.bin] = len + 1, ++len;
  }
  *nnz = len;
  *rhs = -R.dir * out;
}

}  // namespace

int coef_red_cons_FS(agg_env &E, int *nnz, int *ind, int dir, double eMin, double gTol, double hTol,
                     double *coef, double *rhs, int own_coef, fs_front_note *note) {
  const bnbdata *bnb = E.ctx->bnb;
  fs_row R{E, bnb->lp.n, bnb->lp.m, ind, coef, *nnz, dir, 0, 0, 0, 0, 0, false, {}, {}};
  const unsigned char *front = front_verdicts(E, R.n, hTol, own_coef);
  const int bound_moves = E.ctx->bound_moves;
  const bool kept = note && note->failed && note->changed >= 0 && front && eMin >= 0 &&
                    note->moves == bound_moves && note->dir == dir && note->own_coef == own_coef &&
                    note->eMin == eMin && note->hTol == hTol;
  const bool pass = kept ? changed_fronts_pass(R, front, note->at, note->changed, eMin)
                         : fronts_pass(R, hTol, eMin, own_coef, front);
  if (note) {
    note->failed = !pass && front && eMin >= 0, note->changed = 0;
    note->moves = bound_moves, note->dir = dir, note->own_coef = own_coef;
    note->eMin = eMin, note->hTol = hTol;
  }
  if (!pass) return 0;
  R.role.assign(*nnz, 0);
  R.t = -dir * *rhs;
  if (!scan(R, hTol, gTol, own_coef, front, E.flow.front_y.data()) || !R.anyFront ||
      !(R.capMax > eMin))
    return 0;
  const bool moves = bnb->fs_room_moves != 0;
  if (!(moves && room_from_back(R, hTol, gTol))) raise_room(R, hTol, gTol);
  if (!(eMin < R.t && R.t < R.capMax - hTol)) return 0;
  build_groups(R);
  const fs_choice c = choose(R, hTol);
  if (c.chosen == 0 || !(c.covered < c.supplied - gTol / 10) || !(c.sumY <= 1 - hTol)) return 0;
  if (moves) {
    double kmin = kInf30;
    for (const auto &g : R.groups)
      if (g.chosen) kmin = std::fmin(kmin, g.ksum);
    raise_after_choice(R, c, kmin, hTol);
  }
  int room = 0;
  for (const auto &g : R.groups) room += g.chosen && E.pos[g.bin] <= 0;
  if (*nnz + room > static_cast<int>(E.idx.size())) return 0;
  rewrite(R, nnz, rhs);
  return 1;
}
