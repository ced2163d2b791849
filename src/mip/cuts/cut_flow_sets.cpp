// Improvements of the flow cover and joins of arcs that share a binary.
//
// The initial cover of the lifted flow cover takes arcs by how little their
// binaries are on at the point. The exchanges here swap arcs in and out
// (a swap changes only the strength of the cut; a cover whose excess
// lambda ends at eps or below gives none): inflows whose capacity is within O
// of lambda by flow, a small inflow outside the cover for the member with
// the largest flow, a group of nearly saturated inflows together with one
// outflow moved into C2, and a member whose binary switches nothing else
// for an inflow whose binary already switches a member.
//
// Arcs switched by one binary with one polarity are joined: y_1 <= u_1 x
// and y_2 <= u_2 x give y_1 + y_2 <= (u_1 + u_2) x, a relaxation of the
// row's flow set, so the cut of the joined set is valid with the joined
// flows read as their sum (their columns keep the representative's
// multiplier). vb_mark holds the claims of the binaries and is cleared
// before each function returns.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow_impl.h"

namespace flowcov {

namespace {

constexpr double kSaturated = 1.01;    // an inflow with cap below 1.01 flow is nearly saturated
constexpr double kGainFloor = 1e-4;    // least gain of an exchange at the point
constexpr double kNearWidth = 10.0;    // capacities within 10 O of zero or lambda are left alone

double span(const arc_set &S) { return (std::fabs(S.M) + 1) * S.eps; }

bool member(const flow_work &W, int k) { return W.inC[k] == 1; }

// Claims of binaries in vb_mark, cleared on the way out.
struct claims {
  cutgenar *cg;
  int used = 0;
  ~claims() {
    for (int t = 0; t < used; ++t) cg->vb_mark[cg->mark_list[t]] = 0;
  }
  int get(int b) const { return cg->vb_mark[b]; }
  void set(int b, int v) {
    if (cg->vb_mark[b] == 0) cg->mark_list[used++] = b;
    cg->vb_mark[b] = v;
  }
};

// Binary column of arc k's switch and its polarity (+1 plain, -1 complement); -1 none.
int switch_col(const arc_set &S, int k, int *pol) {
  const int b = S.W->sw_bin[k];
  if (b < 0) return -1;
  *pol = b < S.n ? 1 : -1;
  return b < S.n ? b : b - S.n;
}

// The switched arcs of kind `kd` (1 inflow, -1 outflow) and cover
// membership `mem`, in arc order into list (W.order, free by the joins),
// gathered without a branch (the kinds and memberships follow no pattern);
// their number.
int list_switched(const arc_set &S, int kd, int mem, int *list) {
  const flow_work &W = *S.W;
  const int *kind = W.kind.data(), *inC = W.inC.data(), *sw_bin = W.sw_bin.data();
  int nl = 0;
  for (int k = 0; k < S.narcs; ++k) {
    list[nl] = k;
    nl += (sw_bin[k] >= 0) & (kind[k] == kd) & (inC[k] == mem);
  }
  return nl;
}

void swap_in_out(arc_set &S, int in, int out) {
  flow_work &W = *S.W;
  W.inC[in] = 1, W.inC[out] = 0;
  S.lambda += W.capy[in] - W.capy[out];
}

}  // namespace

bool exchange_near_lambda(arc_set &S) {
  flow_work &W = *S.W;
  const double O = span(S), lam = S.lambda;
  scratch_vec<int> &A = W.order;  // members first, then the candidates from the back
  int na = 0, nb = 0;
  const int N = S.narcs;
  {
    // Both lists are written without a branch (kinds and memberships
    // follow no pattern): every arc goes to the next slot of each, the
    // counts advance only for its own. The slots never meet before the
    // last arc: na + nb stays below the arcs read.
    const int *kind = W.kind.data(), *inC = W.inC.data();
    const double *capy = W.capy.data(), *flow = W.flow.data();
    int *list = A.data();
    const double width = kNearWidth * O, eps = S.eps;
    for (int k = 0; k < N; ++k) {
      const double cap = capy[k];
      const bool near = (kind[k] > 0) & !(std::fabs(cap - lam) > O), mem = inC[k] == 1;
      list[na] = k;
      na += near & mem & (cap > width);
      list[N - 1 - nb] = k;
      nb += near & !mem & (flow[k] > eps) & (cap >= width);
    }
  }
  if (na == 0 || nb == 0) return false;
  std::sort(A.begin() + (N - nb), A.begin() + N, [&](int p, int q) {
    return static_cast<float>(W.flow[p]) < static_cast<float>(W.flow[q]);
  });
  bool swapped = false;
  for (int m = 0; m < std::min(na, nb); ++m) {
    const int in = A[N - 1 - m];
    int out = -1;
    for (int t = 0; t < na; ++t)
      if (member(W, A[t]) && (out < 0 || W.flow[A[t]] > W.flow[out])) out = A[t];
    if (out < 0 || !(W.flow[in] > W.flow[out])) break;
    swap_in_out(S, in, out);
    swapped = true;
  }
  return swapped;
}

bool exchange_small_inflow(arc_set &S) {
  flow_work &W = *S.W;
  const double O = span(S), lam = S.lambda;
  // The arcs each scan reads are listed first, in arc order and without a
  // branch (kinds and memberships follow no pattern): the C1 inflows in
  // W.order, the outflows outside C2 that the point loads in W.rep, and
  // the inflows outside C1 of the exchange from the back of W.order (both
  // free here; the C1 list and the back one are disjoint, so their slots
  // never meet before the last arc).
  const int narcs = S.narcs;
  const int *kind = W.kind.data(), *inC = W.inC.data();
  const double *capy = W.capy.data(), *flow = W.flow.data(), *sw = W.sw.data();
  int *c1 = W.order.data(), *out = W.rep.data();
  int n1 = 0, no = 0, nx = 0;
  const double top = lam - kNearWidth * O;
  for (int k = 0; k < narcs; ++k) {
    const bool in = kind[k] > 0, mem = inC[k] == 1;
    const double cap = capy[k];
    c1[n1] = k;
    n1 += in & mem;
    out[no] = k;
    no += !in & !mem & (flow[k] >= sw[k] * (lam - O));
    c1[narcs - 1 - nx] = k;
    nx += in & !mem & (cap > O) & (cap < top);
  }
  double s1 = 0, s2 = 0;
  int r = -1;
  for (int t = 0; t < n1; ++t) {
    const int k = c1[t];
    if (capy[k] >= lam - O) s1 += 1 - sw[k];
    if (capy[k] <= lam + O && (r < 0 || flow[k] > flow[r])) r = k;
  }
  for (int t = 0; t < no; ++t) s2 += sw[out[t]];
  if (r < 0) return false;
  int pick = -1;
  double best = 0;
  for (int t = 0; t < nx; ++t) {
    const int k = c1[narcs - 1 - t];
    const double v = flow[k] - flow[r] + (lam - capy[k]) * (s1 + s2);
    if (v > best) best = v, pick = k;
  }
  if (!(pick >= 0 && best > kGainFloor)) return false;
  swap_in_out(S, pick, r);
  return true;
}

bool improve_flow_sets(arc_set &S) {
  flow_work &W = *S.W;
  const double lam = S.lambda;
  scratch_vec<int> &L = W.order;
  int nl = 0, r = -1;
  double T = 0, s = 0, l = 0;
  {
    // The three kinds of arcs read are listed first, in arc order and
    // without a branch (kinds and memberships follow no pattern): the
    // saturated inflows outside C1 in L, the C1 inflows at or above lambda
    // at the front of W.rep and the outflows outside C2 from its back (free
    // here; the two are disjoint, so their slots never meet before the last
    // arc). Each sum then runs over its own list in arc order.
    const int narcs = S.narcs;
    const int *kind = W.kind.data(), *inC = W.inC.data();
    const double *capy = W.capy.data(), *flow = W.flow.data(), *sw = W.sw.data();
    int *sat = L.data(), *rest = W.rep.data();
    int nc = 0, no = 0;
    for (int k = 0; k < narcs; ++k) {
      const bool in = kind[k] > 0, mem = inC[k] == 1;
      const double cap = capy[k];
      sat[nl] = k;
      nl += in & !mem & (cap < kSaturated * flow[k]);
      rest[nc] = k;
      nc += in & mem & (cap >= lam);
      rest[narcs - 1 - no] = k;
      no += !in & !mem;
    }
    for (int t = 0; t < nl; ++t) T += capy[sat[t]];
    for (int t = 0; t < nc; ++t) s += 1 - sw[rest[t]];
    for (int t = 0; t < no; ++t) {
      const int k = rest[narcs - 1 - t];
      const double v = capy[k] - std::fmin(flow[k], sw[k] * lam);
      if (r < 0 || v < l) r = k, l = v;
    }
  }
  if (nl == 0 || r < 0) return false;
  const double e = span(S);
  double m = lam + T - W.capy[r];
  if (!(e < m && m < lam && s > kGainFloor)) return false;
  double o = T - l + (lam - m) * s;
  if (nl > 1) {
    std::sort(L.begin(), L.begin() + nl, [&](int p, int q) { return W.capy[p] < W.capy[q]; });
    for (int i = 0; i < nl;) {
      const double c = W.capy[L[i]], diff = m - c;
      if (diff <= e) break;
      const double t = T - l - c + (lam - diff) * s;
      if (t > o) {
        L[i] = L[--nl];
        o = t, m = diff, T -= c;
      } else {
        ++i;
      }
    }
  }
  double gain = o;
  for (int i = 0; i < nl; ++i)
    if (W.capy[L[i]] > m) gain += (W.capy[L[i]] - m) * (1 - W.sw[L[i]]);
  if (!(gain > S.eps)) return false;
  for (int i = 0; i < nl; ++i) W.inC[L[i]] = 1;
  W.inC[r] = 1;
  S.lambda = lam - W.capy[r] + T;
  return true;
}

void improve_flow3(arc_set &S) {
  flow_work &W = *S.W;
  cutgenar *cg = S.E->cg;
  claims C{cg};
  const double O = span(S);
  // The scans below read only the inflows switched by a plain binary,
  // members for the arc to leave and the others for the arc to come in.
  // Which inflows those are does not change here; they are listed once, in
  // arc order, members in ML (in W.order) and the others in NL (in W.rep,
  // which join_c2 sets up afterwards). A swap moves the incoming arc from
  // NL to its place in ML; the leaving arc's binary is closed by then, so
  // it passes neither scan again and leaves both lists.
  int *ML = W.order.data(), *NL = W.rep.data();
  int nm = 0, nn = 0;
  for (int k = 0; k < S.narcs; ++k) {
    // Both lists are written without a branch (the kinds, switches and
    // memberships follow no pattern); the counts advance only for its own.
    const int b = W.sw_bin[k];
    const bool listed = (W.kind[k] == 1) & (b >= 0) & (b < S.n), mem = member(W, k);
    ML[nm] = k, NL[nn] = k;
    nm += listed & mem, nn += listed & !mem;
  }
  for (int t = 0; t < nm; ++t) {
    const int k = ML[t], b = W.sw_bin[k];
    if (C.get(b) == 0) cg->vb_sum[b] = 0;
    C.set(b, C.get(b) + 1);
    cg->vb_sum[b] += W.capy[k];
  }
  for (;;) {
    int k = -1, kt = -1;
    for (int t = 0; t < nm; ++t) {
      const int q = ML[t];
      if (C.get(W.sw_bin[q]) != 1) continue;
      if (k < 0 || cg->vb_sum[W.sw_bin[q]] < W.capy[k]) k = q, kt = t;
    }
    if (k < 0) return;
    const int bk = W.sw_bin[k];
    const double m = W.capy[k], lam = S.lambda;
    int in = -1, it = -1;
    for (int i = 0; i < nn && in < 0; ++i) {
      const int j = NL[i], p = W.sw_bin[j];
      if (C.get(p) < 1) continue;
      const double t = W.capy[j], u = cg->vb_sum[p];
      if (!(lam <= t + u && O < lam - m + t && m >= t)) continue;
      const double lost = std::fmax(W.capy[k] - lam, 0.0) * (1 - W.sw[k]) + W.flow[k];
      const double won = (1 - W.sw[j]) * (lam <= u ? t : t - lam + u) + W.flow[j];
      if (lost < won) in = j, it = i;
    }
    // Without an arc to take the smallest binary's place the exchanges end.
    if (in < 0) return;
    C.set(bk, -1);  // no longer counted
    swap_in_out(S, in, k);
    std::copy(ML + kt + 1, ML + nm, ML + kt), --nm;
    std::copy(NL + it + 1, NL + nn, NL + it), --nn;
    int at = nm;
    while (at > 0 && ML[at - 1] > in) ML[at] = ML[at - 1], --at;
    ML[at] = in, ++nm;
  }
}

namespace {

// Whether improve_flow_sets gets past its first test (the excess left by
// the exchange, the room on the C1 switches) on the cover as it stands: its
// sums and its outflow of least spare capacity made as it makes them (each
// sum in arc order), without its lists.
bool flow_sets_may_gain(const arc_set &S) {
  const flow_work &W = *S.W;
  const double lam = S.lambda;
  const int narcs = S.narcs;
  const int *kind = W.kind.data(), *inC = W.inC.data();
  const double *capy = W.capy.data(), *flow = W.flow.data(), *sw = W.sw.data();
  double s = 0;
  for (int k = 0; k < narcs; ++k)
    if (kind[k] > 0 && inC[k] == 1 && capy[k] >= lam) s += 1 - sw[k];
  if (!(s > kGainFloor)) return false;
  double T = 0, l = 0;
  int r = -1;
  for (int k = 0; k < narcs; ++k) {
    if (kind[k] > 0) {
      if (inC[k] != 1 && capy[k] < kSaturated * flow[k]) T += capy[k];
    } else if (inC[k] != 1) {
      const double v = capy[k] - std::fmin(flow[k], sw[k] * lam);
      if (r < 0 || v < l) r = k, l = v;
    }
  }
  if (r < 0) return false;
  const double m = lam + T - capy[r];
  return span(S) < m && m < lam;
}

}  // namespace

void improve_cover(arc_set &S, bool shared) {
  // Each improvement changes the cover only when its own scan lists arcs
  // of two kinds; without either it returns at once, and what it leaves
  // behind (its lists, and the per-binary sums of the last one) is scratch
  // that is written again before it is read. Whether each has both kinds
  // for the cover as it stands is read in one pass over the arcs, and an
  // improvement is run when it has them or an earlier one changed the
  // cover (the later ones' lists then follow the changed cover).
  const flow_work &W = *S.W;
  const double O = span(S), lam = S.lambda, eps = S.eps;
  const double width = kNearWidth * O, near_top = lam - kNearWidth * O, low = lam + O;
  const int narcs = S.narcs, n = S.n;
  const int *kind = W.kind.data(), *inC = W.inC.data(), *sw_bin = W.sw_bin.data();
  const double *capy = W.capy.data(), *flow = W.flow.data();
  // exchange_near_lambda: members and candidates within O of lambda.
  // exchange_small_inflow: C1 inflows up to lambda + O, small inflows out.
  // improve_flow_sets: saturated inflows outside C1, outflows outside C2.
  // improve_flow3: inflows on a plain binary, members and others.
  int near_in = 0, near_out = 0, small_in = 0, small_out = 0, sat = 0, outside = 0;
  int plain_in = 0, plain_out = 0;
  for (int k = 0; k < narcs; ++k) {
    const int kd = kind[k];
    const bool in = kd > 0, mem = inC[k] == 1;
    const double cap = capy[k], fl = flow[k];
    const bool near = in & !(std::fabs(cap - lam) > O);
    near_in += near & mem & (cap > width);
    near_out += near & !mem & (fl > eps) & (cap >= width);
    small_in += in & mem & (cap <= low);
    small_out += in & !mem & (cap > O) & (cap < near_top);
    sat += in & !mem & (cap < kSaturated * fl);
    outside += !in & !mem;
    const int b = sw_bin[k];
    const bool plain = (kd == 1) & (b >= 0) & (b < n);
    plain_in += plain & mem, plain_out += plain & !mem;
  }
  bool changed = false;
  if (near_in > 0 && near_out > 0) changed = exchange_near_lambda(S);
  if (changed || (small_in > 0 && small_out > 0)) changed |= exchange_small_inflow(S);
  // On the cover as it was read, improve_flow_sets gives up at its first
  // test unless flow_sets_may_gain holds.
  if (changed || (sat > 0 && outside > 0 && flow_sets_may_gain(S))) changed |= improve_flow_sets(S);
  // improve_flow3 takes in an inflow only on the binary of a member, with
  // the member's polarity: two arcs on one switch literal.
  if (shared && (changed || (plain_in > 0 && plain_out > 0))) improve_flow3(S);
}

bool shares_switch(const arc_set &S) {
  const int *sw_bin = S.W->sw_bin.data();
  const int narcs = S.narcs, n = S.n;
  // A binary's claim holds a bit for each polarity met on it.
  claims C{S.E->cg};
  for (int k = 0; k < narcs; ++k) {
    const int b = sw_bin[k];
    if (b < 0) continue;
    const int col = b < n ? b : b - n, bit = b < n ? 1 : 2;
    const int seen = C.get(col);
    if (seen & bit) return true;
    C.set(col, seen | bit);
  }
  return false;
}

namespace {

// The first listed arc on each binary claims it with its polarity (its
// index plus one, signed): claimed(b) runs for it, and same(k, b, r) for
// each later arc k on the same literal, r the claiming arc.
template <class Claimed, class Same>
void claim_literals(const arc_set &S, const int *list, int nl, claims &C, Claimed &&claimed,
                    Same &&same) {
  for (int t = 0; t < nl; ++t) {
    const int k = list[t];
    int pol = 0;
    const int b = switch_col(S, k, &pol);
    const int claim = C.get(b);
    if (claim == 0) {
      C.set(b, pol * (k + 1));
      claimed(b);
    } else if ((claim > 0) == (pol > 0)) {
      same(k, b, std::abs(claim) - 1);
    }
  }
}

}  // namespace

void join_c2(arc_set &S, bool shared) {
  flow_work &W = *S.W;
  // The first C2 outflow on a binary claims it with its polarity, and each
  // later one on the same literal adds its capacity to it and points to it.
  int *list = W.order.data(), *rep = W.rep.data();
  for (int k = 0; k < S.narcs; ++k) rep[k] = k;
  if (!shared) return;
  const int nl = list_switched(S, -1, 1, list);
  if (nl < 2) return;
  claims C{S.E->cg};
  claim_literals(
      S, list, nl, C, [](int) {},
      [&](int k, int, int r) {
        W.capy[r] += W.capy[k];
        rep[k] = r, W.mark[k] = -1;
      });
}

bool lift_flow2(arc_set &S) {
  flow_work &W = *S.W;
  // The switched outflows outside C2.
  int *list = W.order.data();
  const int nl = list_switched(S, -1, 0, list);
  if (nl < 2) return false;
  bool joined = false;
  // One pass per polarity: a binary may have a representative for each.
  for (const int want : {1, -1}) {
    claims C{S.E->cg};
    for (int t = 0; t < nl; ++t) {
      const int k = list[t];
      int pol = 0;
      const int b = switch_col(S, k, &pol);
      if (pol == want && W.mark[k] == 1 && W.bincoef[k] != 0 && C.get(b) == 0) C.set(b, k + 1);
    }
    if (C.used == 0) continue;
    for (int t = 0; t < nl; ++t) {
      const int k = list[t];
      int pol = 0;
      const int b = switch_col(S, k, &pol);
      if (pol != want || C.get(b) == 0 || C.get(b) == k + 1) continue;
      const int r = C.get(b) - 1;
      W.capy[r] += W.capy[k];
      if (W.mark[k] != 0)
        S.outtot += W.capy[k];
      else
        S.small -= W.capy[k];
      W.bincoef[k] = 0, W.flowmult[k] = 0, W.mark[k] = 0;
      W.rep[k] = r;
      joined = true;
    }
  }
  return joined;
}

bool join_c1(arc_set &S) {
  flow_work &W = *S.W;
  cutgenar *cg = S.E->cg;
  // The C1 inflows switched by a binary.
  int *list = W.order.data();
  const int nl = list_switched(S, 1, 1, list);
  if (nl < 2) return false;
  claims C{cg};
  // The members on each claimed literal are counted in vb_sum.
  claim_literals(
      S, list, nl, C, [&](int b) { cg->vb_sum[b] = 1; },
      [&](int, int b, int) { cg->vb_sum[b] += 1; });
  bool merged = false;
  for (int t = 0; t < nl; ++t) {
    const int k = list[t];
    int pol = 0;
    const int b = switch_col(S, k, &pol);
    const int claim = C.get(b);
    if ((claim > 0) != (pol > 0) || !(cg->vb_sum[b] > 1)) continue;
    S.cut_rhs -= W.bincoef[k];
    const int r = std::abs(claim) - 1;
    if (r == k) continue;
    W.capy[r] += W.capy[k], W.flow[r] += W.flow[k];
    S.small += W.flow[k];
    W.mark[k] = -1, W.bincoef[k] = 0, W.rep[k] = r;
    merged = true;
  }
  if (!merged) return false;
  for (int t = 0; t < nl; ++t) {
    const int k = list[t];
    int pol = 0;
    const int b = switch_col(S, k, &pol);
    if (std::abs(C.get(b)) != k + 1 || !(cg->vb_sum[b] > 1)) continue;
    W.bincoef[k] = std::fmin(0.0, S.lambda - W.capy[k]);
    S.cut_rhs += W.bincoef[k];
  }
  return true;
}

}  // namespace flowcov
