// Variable-bound substitution in aggregated rows: two ways of replacing
// continuous flow terms of a candidate row (dir +1: sum <= rhs, -1: >=) by
// the binaries that bound them.
//
// coef_red_cons_LS keeps the activity-raising flows x <= u y whose binaries
// are fractional, drops every other raising term at its lower bound, and
// bounds the flows by R y, R the room of the row with every term at its
// lower bound: with every chosen binary off the flows are zero and the
// non-raising rest is never positive, with one on the row itself caps the
// flows at R. Flows of one binary that each stay below R y but together
// exceed it are taken as a group.
//
// coef_red_sc_cons replaces single terms by one of their variable bounds
// (a non-raising term a x by a u y through x <= u y, a raising one by a l y
// through x >= l y), which only relaxes the row; a flow bounded through a
// two-column link row is replaced through that row when the row bounds it
// in the needed direction.
//
// Both work on E's row (E.pos its position map); binaries are appended at
// the end. The binary marks live in vb_mark and are clear on every return.
#include <cmath>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_cover.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf30 = 1e30;
constexpr double kOn = 0.9999;  // a switch at least this high is no flow switch

struct vb_marks {
  cutgenar *cg;
  int used = 0;
  ~vb_marks() {
    for (int t = 0; t < used; ++t) cg->vb_mark[cg->mark_list[t]] = 0;
  }
  int &at(int b) {
    if (cg->vb_mark[b] == 0) cg->mark_list[used++] = b;
    return cg->vb_mark[b];
  }
  int get(int b) const { return cg->vb_mark[b]; }
};

int link_col(int link, int n) { return link <= n ? link - 1 : link - 1 - n; }

double link_value(const agg_env &E, int link) {
  const int n = E.ctx->bnb->lp.n;
  return link <= n ? E.x[link - 1] : 1.0 - E.x[link - 1 - n];
}

bool binary_col(const agg_env &E, int b) {
  return E.cg->col_lb[b] == 0 && E.cg->col_ub[b] == 1 && E.ctx->bnb->ip.intmap[b] >= 0;
}

double slack_sign(const bnbdata *bnb, int r) { return bnb->lp.rowtype[r] == LPD_ROW_GE ? -1 : 1; }

// Adds c to binary b's term of E's row (appended when absent).
void add_binary(agg_env &E, int *nnz, int b, double c) {
  const int p = E.pos[b];
  if (p > 0) {
    E.coef[p - 1] += c;
    return;
  }
  E.idx[*nnz] = b, E.coef[*nnz] = c, E.pos[b] = *nnz + 1, ++*nnz;
}

// ---- Group substitution ------------------------------------------------------------------------
struct ls_term {
  int pos;
  int bin;       // binary column
  bool compl_;   // switched by 1 - y
  double u;      // dir a x at the point
  double y;      // effective switch value
  bool subst = false;
};

struct ls_group {
  int bin;
  bool compl_;
  double sum;
  int state;  // 0 open, 1 used, -1 dropped
};

}  // namespace

int coef_red_cons_LS(agg_env &E, int *nnz, int dir, double eMin, double gTol, double *rhs,
                     int group_cap) {
  const bnbdata *bnb = E.ctx->bnb;
  const cutgenar *cg = E.cg;
  const int n = bnb->lp.n, m = bnb->lp.m;
  double h = *rhs;
  std::vector<ls_term> front;
  std::vector<int> back;
  for (int p = 0; p < *nnz; ++p) {
    const double a = E.coef[p];
    if (a == 0) continue;
    const int k = E.idx[p];
    if (k >= n) {
      if (k - n >= m) return 0;
      if (dir * a * slack_sign(bnb, k - n) > 0) back.push_back(p);
      continue;
    }
    const double lb = cg->col_lb[k], ub = cg->col_ub[k];
    const bool raising = dir * a > 0;
    if (lb > -kInf30) h -= a * lb;
    if (!raising) {
      if (!(lb > -kInf30)) return 0;
      continue;
    }
    if (!(lb > -kBig)) return 0;
    const int link = cg->ivub_link[k];
    const bool flow = ub < kBig && lb == 0 && link > 0 && !(cg->col_flags[k] & 2) &&
                      binary_col(E, link_col(link, n)) && link_value(E, link) <= kOn;
    if (!flow) {
      back.push_back(p);
      continue;
    }
    front.push_back({p, link_col(link, n), link > n, dir * a * E.x[k], link_value(E, link)});
  }
  if (front.empty()) return 0;
  h *= dir;
  if (!(h > eMin)) return 0;
  vb_marks mk{E.cg};
  std::vector<ls_group> groups;
  double gain = 0, contrib = 0;
  // Marks: g + 1 for group g; -(1 + 2 kind) once the binary is used alone.
  for (ls_term &t : front) {
    const int v = mk.get(t.bin);
    if (v == 0 && t.u > h * t.y) {
      mk.at(t.bin) = -(1 + 2 * t.compl_), gain += h * t.y, contrib += t.u, t.subst = true;
    } else if (v == 0) {
      if (static_cast<int>(groups.size()) >= group_cap) continue;
      groups.push_back({t.bin, t.compl_, t.u, 0});
      mk.at(t.bin) = static_cast<int>(groups.size());
    } else if (v > 0 && groups[v - 1].compl_ == t.compl_) {
      groups[v - 1].sum += t.u;
    } else if (v == -(1 + 2 * t.compl_)) {
      contrib += t.u, t.subst = true;
    }
  }
  for (ls_term &t : front) {
    if (t.subst) continue;
    const int v = mk.get(t.bin);
    if (v <= 0) continue;
    ls_group &g = groups[v - 1];
    if (g.compl_ != t.compl_ || g.state < 0) continue;
    if (g.state == 0) {
      if (!(g.sum > h * t.y)) {
        g.state = -1;
        continue;
      }
      g.state = 1, gain += h * t.y, contrib += g.sum;
    }
    t.subst = true;
  }
  if (!(gain < contrib - gTol / 10)) return 0;
  // The rewritten row: the substituted flows, the non-raising terms, -R per binary.
  std::vector<char> keep(*nnz, 0);
  for (const ls_term &t : front) keep[t.pos] = t.subst;
  double out = 0;
  for (int p = 0; p < *nnz; ++p) {
    const double a = E.coef[p];
    if (a == 0) continue;
    const int k = E.idx[p];
    const bool raising = k < n ? dir * a > 0 : dir * a * slack_sign(bnb, k - n) > 0;
    if (raising && !keep[p]) {
      E.coef[p] = 0;
      if (k < n) E.pos[k] = -(p + 1);
      continue;
    }
    if (!raising && k < n && cg->col_lb[k] != 0) out += a * cg->col_lb[k];
  }
  const double R = dir * h;
  for (const ls_term &t : front) {
    if (!t.subst) continue;
    bool seen = false;
    for (const ls_term &o : front) {
      if (&o == &t) break;
      seen |= o.subst && o.bin == t.bin;
    }
    if (seen) continue;
    if (t.compl_) add_binary(E, nnz, t.bin, R), out += R;
    else add_binary(E, nnz, t.bin, -R);
  }
  *rhs = out;
  return 1;
}

// ---- Single substitution ------------------------------------------------------------------------
namespace {

// The two-column link row of column k (its other column the partner):
// whether it bounds k from above (upper) or below in the row's own direction.
struct link_row {
  int row = -1, partner = -1;
  double cx = 0, cy = 0, r = 0;
  bool upper = false, lower = false;
};

link_row read_link_row(const agg_env &E, int k, int row) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  link_row L;
  int cols = 0;
  for (int p = ar->starts[row]; p < ar->starts[row + 1]; ++p) {
    const int c = ar->indices[p];
    if (E.cg->col_lb[c] == E.cg->col_ub[c]) continue;
    ++cols;
    if (c == k) L.cx = ar->values[p];
    else L.partner = c, L.cy = ar->values[p];
  }
  if (cols != 2 || L.partner < 0 || L.cx == 0) return L;
  const int t = bnb->lp.rowtype[row];
  L.row = row, L.r = E.cg->row_rhs[row];
  L.upper = t == LPD_ROW_EQ || (t == LPD_ROW_LE && L.cx > 0) || (t == LPD_ROW_GE && L.cx < 0);
  L.lower = t == LPD_ROW_EQ || (t == LPD_ROW_LE && L.cx < 0) || (t == LPD_ROW_GE && L.cx > 0);
  return L;
}

double row_activity(const agg_env &E, int row) {
  const lmat *ar = E.ctx->bnb->lp.arow;
  double s = 0;
  for (int p = ar->starts[row]; p < ar->starts[row + 1]; ++p) {
    const int c = ar->indices[p];
    if (E.cg->col_lb[c] != E.cg->col_ub[c]) s += ar->values[p] * E.x[c];
  }
  return s;
}

// Substitution of term p through its link row; true when made.
bool through_link(agg_env &E, int *nnz, int p, bool raising, int row, double *rhs) {
  const bnbdata *bnb = E.ctx->bnb;
  const int k = E.idx[p];
  const link_row L = read_link_row(E, k, row);
  if (L.row < 0 || bnb->ip.intmap[L.partner] < 0 || E.pos[L.partner] < 0) return false;
  if (raising ? !L.lower : !L.upper) return false;
  if (std::fabs(L.r - row_activity(E, row)) > 10 * bnb->feas_tol) return false;
  const double a = E.coef[p];
  *rhs -= a * L.r / L.cx;
  E.coef[p] = 0, E.pos[k] = -(p + 1);
  add_binary(E, nnz, L.partner, -a * L.cy / L.cx);
  return true;
}

struct sc_group {
  double cap[2] = {0, 0}, val[2] = {0, 0};  // dir a u and dir a x, plain and complemented
  bool qualified[2] = {false, false};
};

}  // namespace

int coef_red_sc_cons(agg_env &E, int *nnz, int dir, double eMin, double gTol, double *rhs) {
  const bnbdata *bnb = E.ctx->bnb;
  cutgenar *cg = E.cg;
  const int n = bnb->lp.n, m = bnb->lp.m;
  double W = *rhs, V = 0;
  for (int p = 0; p < *nnz; ++p) {
    const double a = E.coef[p];
    if (a == 0) continue;
    const int k = E.idx[p];
    if (k >= n) {
      if (k - n >= m) return 0;
      const double ub = bnb_cal_slack_bound(bnb, k - n, cg->col_lb, cg->col_ub);
      if (dir * a * slack_sign(bnb, k - n) > 0 && ub < kBig) W -= a * ub, V += a * ub;
      continue;
    }
    const double lb = cg->col_lb[k], ub = cg->col_ub[k];
    const bool raising = dir * a > 0;
    if (raising && !(ub < kBig)) return 0;
    if (!raising && !(lb > -kInf30)) return 0;
    if (lb > -kInf30) W -= a * lb;
    if (raising) {
      const double r = lb > -kInf30 ? a * (ub - lb) : a * ub;
      W -= r, V += r;
    }
  }
  // Terms that may be substituted, with their partner binaries counted.
  vb_marks mk{cg};
  auto counted = [&](int p, int *link) {
    const double a = E.coef[p];
    const int k = E.idx[p];
    if (!(std::fabs(a) > bnb->zero_tol) || k >= n || E.pos[k] < 0) return false;
    if (bnb->ip.intmap[k] >= 0 || cg->col_lb[k] == cg->col_ub[k]) return false;
    const bool raising = dir * a > 0;
    *link = raising ? ((cg->col_flags[k] & 4) ? 0 : cg->ivlb_link[k])
                    : ((cg->col_flags[k] & 2) ? 0 : cg->ivub_link[k]);
    if (*link == 0) return false;
    if (*link < 0) return true;
    return link_value(E, *link) > eMin;
  };
  std::vector<sc_group> groups;
  for (int p = 0; p < *nnz; ++p) {
    int link = 0;
    if (!counted(p, &link) || link < 0) continue;
    int &v = mk.at(link_col(link, n));
    v = v <= 0 ? v - 1 : v;  // negative: counts, positive: group number
    if (v == -2) groups.emplace_back(), v = static_cast<int>(groups.size());
  }
  const double X = -dir * W;
  if (!groups.empty()) {
    for (int p = 0; p < *nnz; ++p) {
      int link = 0;
      if (!counted(p, &link) || link <= 0 || dir * E.coef[p] > 0) continue;
      const int g = mk.get(link_col(link, n));
      if (g <= 0) continue;
      const int kind = link > n;
      groups[g - 1].cap[kind] += dir * E.coef[p] * E.cg->col_ub[E.idx[p]];
      groups[g - 1].val[kind] += dir * E.coef[p] * E.x[E.idx[p]];
    }
    for (int p = 0; p < *nnz; ++p) {
      int link = 0;
      if (!counted(p, &link) || link <= 0) continue;
      const int g = mk.get(link_col(link, n));
      if (g <= 0) continue;
      sc_group &G = groups[g - 1];
      const int kind = link > n;
      const double y = link_value(E, link);
      G.qualified[kind] = eMin < X && X < -G.cap[kind] && -G.val[kind] - eMin > X * y;
    }
  }
  bool alt = V != 0 && eMin < -dir * (W + V);
  int made = 0;
  const int len = *nnz;
  for (int p = 0; p < len; ++p) {
    int link = 0;
    if (!counted(p, &link)) continue;
    const int k = E.idx[p];
    const double a = E.coef[p];
    const bool raising = dir * a > 0;
    if (link < 0) {
      made += through_link(E, nnz, p, raising, -link - 1, rhs);
      continue;
    }
    const int b = link_col(link, n);
    if (!binary_col(E, b) || E.pos[b] > 0) continue;
    const bool cmp = link > n;
    const double y = link_value(E, link);
    double c;
    if (raising) {
      if (cg->ivub_link[k] == link || !cg->ivlb_coef) continue;
      c = cg->ivlb_coef[k];
    } else {
      c = (cg->col_flags[k] & 2) && cg->ivub_coef ? cg->ivub_coef[k] : cg->col_ub[k];
      const int g = mk.get(b);
      const bool group_ok = g > 0 && groups[g - 1].qualified[cmp];
      const bool same_lower = cg->ivlb_link[k] == link && cg->ivlb_coef && cg->ivlb_coef[k] >= 0 &&
                              !(cg->col_flags[k] & 2);
      auto pays = [&](double room) {
        const double s = dir * room, du = dir * a * c;
        return du < 0 && std::fabs(du) > -s && -kBig < s && s <= 0 &&
               y * s > dir * a * E.x[k] + gTol / 10;
      };
      bool take = group_ok;
      if (!take && !same_lower) {
        if (pays(W)) take = true;
        else if (alt && pays(W + V)) take = true, W += V, alt = false;
      }
      if (!take) continue;
    }
    E.coef[p] = 0, E.pos[k] = -(p + 1);
    if (cmp) add_binary(E, nnz, b, -a * c), *rhs -= a * c;
    else add_binary(E, nnz, b, a * c);
    ++made;
  }
  return made;
}
