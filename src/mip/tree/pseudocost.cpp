// Pseudo-costs and objective-step rounding.
//
// Pseudo-costs estimate, per integer column and branching direction, how much
// the objective bound worsens per unit the column is forced. They are learnt
// from every solved child (node_update_pseudocosts, smoothed with the
// search's weight) and from every feasible strong-branching trial
// (node_update_pseudocosts2, with the weight strong branching chooses: a
// trial of a column already observed is blended in with a small weight),
// capped relative to the gap to the incumbent. Children
// of set branches (kind 6) teach one value per set row and side instead.
//
// When every attainable objective value lies on a lattice (the objective
// constant plus a multiple of a known step), a bound can be raised to the next
// lattice point: always for a node bound, only within a tolerance for the
// global bound.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/tree/tree.h"

namespace {

struct reference {
  bool has;   // an incumbent or an objective cutoff is in force
  double r;   // its value, minimisation sense
  double G;   // gap between the global bound and r (1e20 without)
  double C;   // cap of a pseudo-cost (1e20 without)
};

reference make_reference(const bnbdata *bnb) {
  reference ref{false, 0.0, 1e20, 1e20};
  if (bnb->bnb_status == BNB_INCUMBENT) {
    ref.has = true;
    ref.r = bnb->best_obj * bnb->lp.objsign;
  } else if (bnb->usecutoffobj) {
    ref.has = true;
    ref.r = bnb->cutoffobj * bnb->lp.objsign;
  }
  if (ref.has) {
    ref.G = std::fabs(bnb->best_bound - ref.r);
    ref.C = std::min(1000 * ref.G, 1e20);
  }
  return ref;
}

void push_history(float *hist, int k, double o) {
  if (hist[2 * k + 1] >= 0) hist[2 * k] = hist[2 * k + 1];
  hist[2 * k + 1] = static_cast<float>(o);
}

double weight(const bnbdata *bnb) { return bnb->tree.pc_weight > 0 ? bnb->tree.pc_weight : 0.5; }

bool step_usable(double s) {
  if (s <= 0) return false;
  const double t = s * 1000;
  return std::fabs(t - std::round(t)) <= 1e-9 * std::max(1.0, t) && std::round(t) >= 1;
}

}  // namespace

namespace {

// The slot of set-branch row g, made on first use (0 when no room can be had).
int set_slot(bnbdata *bnb, int g) {
  pcost_data &pc = bnb->tree.pc;
  if (pc.set_slot[g] > 0) return pc.set_slot[g];
  if (pc.nset == pc.set_cap) {
    const int cap = std::max(16, 2 * pc.set_cap);
    float *a = static_cast<float *>(std::realloc(pc.set_side1, sizeof(float) * cap));
    if (a) pc.set_side1 = a;
    float *b = a ? static_cast<float *>(std::realloc(pc.set_side2, sizeof(float) * cap)) : nullptr;
    if (b) pc.set_side2 = b;
    uint8_t *f = b ? static_cast<uint8_t *>(std::realloc(pc.set_flags, cap)) : nullptr;
    if (!f) return 0;
    pc.set_flags = f;
    pc.set_cap = cap;
  }
  const int s = pc.nset++;
  pc.set_side1[s] = pc.set_side2[s] = 0.0f;
  pc.set_flags[s] = 0;
  pc.set_slot[g] = s + 1;
  return s + 1;
}

// A child of a set branch on row g: its index holds ~g for side 1 and
// ~(g + rows) for side 2.
void update_set_pseudocosts(const Node &nd, bnbdata *bnb, int mode) {
  const int m = bnb->lp.m;
  const int code = nd.mod.index < 0 ? ~nd.mod.index : nd.mod.index;
  const bool side1 = code < m;
  const int g = side1 ? code : code - m;
  if (g < 0 || g >= m || !bnb->tree.pc.set_slot) return;
  const int slot = set_slot(bnb, g);
  if (slot == 0) return;
  pcost_data &pc = bnb->tree.pc;
  float &value = (side1 ? pc.set_side1 : pc.set_side2)[slot - 1];
  const uint8_t bit = side1 ? 0x1 : 0x2;
  reference ref = make_reference(bnb);
  const double d = nd.bound - bnb->pool.nodes[nd.parent].bound;
  if (!(pc.set_flags[slot - 1] & bit)) {
    if (mode == -1 && !ref.has) return;
    pc.set_flags[slot - 1] |= bit;
    value = static_cast<float>(d < -1e-8 ? 0.0 : d);
    return;
  }
  const double w = weight(bnb);
  const double obs = mode == -1 ? 0.0 : d;
  const double addend = mode == -1 ? (ref.has ? std::fabs(nd.bound - ref.r) : 1e20) : 0.0;
  value = static_cast<float>(std::min(ref.C, (1 - w) * (addend + value) + w * obs));
}

}  // namespace

void node_update_pseudocosts(int node, bnbdata *bnb, int mode) {
  const Node &nd = bnb->pool.nodes[node];
  if (nd.parent < 0) return;
  if (nd.mod.kind == MOD_SET) {
    update_set_pseudocosts(nd, bnb, mode);
    return;
  }
  if (nd.mod.kind != MOD_INT_UB && nd.mod.kind != MOD_INT_LB) return;
  const int j = nd.mod.index < 0 ? ~nd.mod.index : nd.mod.index;
  if (j >= bnb->lp.n) return;
  const int k = bnb->ip.intmap[j];
  if (k < 0) return;
  const Node &P = bnb->pool.nodes[nd.parent];
  const bool up = nd.mod.kind == MOD_INT_LB;
  const int flag = up ? IPF_PC_UP_SEEN : IPF_PC_DN_SEEN;
  float &pc = up ? bnb->ip.pc_up[k] : bnb->ip.pc_dn[k];
  float *hist = up ? bnb->tree.pc.up_hist : bnb->tree.pc.down_hist;
  reference ref = make_reference(bnb);
  const double d = nd.bound - P.bound, delta = std::max(1e-5, static_cast<double>(nd.frac));
  double w = weight(bnb), o, addend = 0, factor = 1;
  if (!(bnb->ip.iflags[k] & flag)) {
    if (mode == -1 && !ref.has) return;
    if (mode == -1 && nd.depth <= 10) ref.C *= 2;
    w = 1;
    bnb->ip.iflags[k] |= flag;
    mode = 0;  // measured like a solved child below
  }
  if (mode == -1) {
    o = 0;
    addend = ref.has ? ref.G : std::fabs(nd.bound) / 10 + 1;
    factor = (ip_span(bnb->ip, k) <= 20) ? 2 : 1;
  } else if (ref.has) {
    const double D = std::fabs(P.bound - ref.r), scale = std::fabs(ref.r) + 1;
    if (D > 0.01 * scale) o = ref.C * d / D / delta;
    else if (D < 1e-6 * scale) o = 10 * d / delta;
    else o = d / delta;
  } else {
    o = d / delta;
  }
  if (o < -1e-8) o = 0;
  push_history(hist, k, o);
  pc = static_cast<float>(std::min(ref.C, ((1 - w) * (addend + pc) + w * o) * factor));
}

void node_update_pseudocosts2(double parent_value, double child_value, double dist, double w,
                              bnbdata *bnb, int k, int side) {
  if (k < 0) return;
  const reference ref = make_reference(bnb);
  const bool down = side == 1;
  const int flag = down ? IPF_PC_DN_SEEN : IPF_PC_UP_SEEN;
  if (!(bnb->ip.iflags[k] & flag)) {
    w = 1;
    bnb->ip.iflags[k] |= flag;
  }
  double o = std::fabs(child_value - parent_value) / std::max(1e-5, dist);
  if (o < -1e-8) o = 0;
  if (o / (std::fabs(parent_value) + 1) < 1e-9) w = std::max(w, 0.999);
  float &pc = down ? bnb->ip.pc_dn[k] : bnb->ip.pc_up[k];
  push_history(down ? bnb->tree.pc.down_hist : bnb->tree.pc.up_hist, k, o);
  pc = static_cast<float>(std::min(ref.C, w * o + (1 - w) * pc));
  ++(down ? bnb->tree.pc.down_trials : bnb->tree.pc.up_trials)[k];
}

double bnb_local_bound_obj_objstep(double v, bnbdata *bnb, double s) {
  const double tol = std::max(1e-4, bnb->inttol);
  if (std::fabs(v) > 1e8) return v;
  const double b = bnb->lp.objconst * bnb->lp.objsign, d = v - b;
  if (std::fabs(d) > 1e8 || !step_usable(s)) return v;
  const double q = d >= 0 ? d / s : d / s - tol;
  const double k = std::trunc(q);
  const double multiple = (d / s - tol > k) ? k + 1 : k;
  return std::max(v, b + multiple * s);
}

// The global bound is only snapped up when it lies within tol steps below a
// lattice point: the multiple is floor(d/s + tol), never above the bound by
// more than that tolerance.
double bnb_global_bound_obj(double v, bnbdata *bnb) {
  const double s = bnb->obj_unit, tol = std::max(1e-4, bnb->inttol);
  if (!(bnb->obj_step_cut > 0) || !step_usable(s) || std::fabs(v) > 1e8) return v;
  const double b = bnb->lp.objconst * bnb->lp.objsign, d = v - b;
  if (std::fabs(d) > 1e8) return v;
  const double multiple = std::floor(d / s + tol);
  return std::max(v, b + multiple * s);
}

double bnb_local_bound_obj(bnbdata *bnb, double b) {
  const double k0 = bnb->lp.objconst, s = bnb->lp.objsign, l = b - k0 * s;
  if (std::fabs(b) > 1e8 || std::fabs(l) > 1e8) return b;
  const double u = bnb->obj_unit;
  if (bnb->obj_step_cut > 0 && step_usable(u)) {
    const double lp = l - (std::fabs(l) + 1) * 1e-6;
    const double t = lp / u - std::max(1e-4, bnb->inttol);
    const double q = lp >= 0 ? std::trunc(lp / u) : std::trunc(t);
    const double n = t > q ? q + 1 : q;
    b = std::max(b, k0 * s + n * u);
  }
  // On the lattice of two costs the bound rises to the least lattice value
  // at or above it.
  const ipdata &ip = bnb->ip;
  if (ip.two_cost) {
    const double base = (k0 + ip.two_cost_obj) * s, e = b - base;
    if (e > 0) {
      const double o = zqttngp_ge(ip.cost_a, ip.cost_b, e);
      if (e < o) return std::max(b, base + o);
    }
  }
  return b;
}
