// Lifted flow cover cut of one row ("FLOW").
//
// glsgfc reads a <= row as a single-node flow set (cut_flow_arcs.cpp),
// chooses a cover: inflows C1 and outflows C2 with
//   sum_C1 u - sum_C2 u - rhs = lambda > 0,
// found as a set T of inflows and of outflows left out of C2 whose
// capacities exceed M = rhs + sum of the bounded outflow capacities (arcs
// preferred by how little their switch is on at the point), and writes
//   sum_C1 (y_j - (u_j - lambda)^+ x_j) - sum_L- lambda x_j - sum_rest- y_j
//     <= rhs + sum_C2 u_j - sum_C1 (u_j - lambda)^+
// with the arcs outside the cover lifted from the capacities of the cover
// (cut_flow_lift.cpp). The cover is improved by exchanges and arcs that
// share a switching binary are joined before the lifting
// (cut_flow_sets.cpp); terms on one binary are added into one.
//
// lgflow prepares the row (direction, slack signs), measures the cut at the
// point and offers it to the best-candidate record or files it, with the
// slack columns substituted out when asked.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "foundation/bit_select.h"
#include "foundation/stack_buffer.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow_impl.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/pool/cutpool.h"

using flowcov::arc_set;
using flowcov::kBig;
using flowcov::kCapInf;
using flowcov::slack_fold;

double flowcov::slack_fold(const agg_env &E, int k) {
  const search_view &sv = E.ctx->view;
  const int n = sv.lp->n, m = sv.lp->m;
  if (k < n) return 1;
  if (k < n + m) return sv.lp->rowtype[k - n] == LPD_ROW_GE ? -1 : 1;
  return cut_pool_sense(E.ctx->model, k - n - m) == 'G' ? -1 : 1;
}

namespace {

constexpr double kNoValue = (1 - 1e-6) * kBig;  // at or beyond: no held-back inflow left
constexpr double kViolationShare = 0.25;        // a cut needs a quarter of the caller's violation
constexpr double kTiny = 1e-10;                 // coefficients counted in the violation
constexpr int kSortedPick = 8;                  // longer lifting sequences try one sort first
constexpr int kInsertRanks = 64;  // cover candidates up to this many are ordered by insertion

flow_work &arcs(arc_set &S) { return *S.W; }

// A cover ratio; one that is not a number ranks last, as kBig (which every
// test against the tolerance reads the same way).
double ratio_of(double r) { return std::isnan(r) ? kBig : r; }

// Puts the n arcs of arc[] with their keys key[] (listed in arc order, no
// key a NaN) in ascending key order; equal keys keep their arc order.
void insertion_order(double *key, int *arc, int n) {
  for (int t = 1; t < n; ++t) {
    const double r = key[t];
    const int k = arc[t];
    int at = t;
    for (; at > 0 && key[at - 1] > r; --at) key[at] = key[at - 1], arc[at] = arc[at - 1];
    key[at] = r, arc[at] = k;
  }
}

// Takes the nh arcs of rest[] (their keys beside them in key[], listed in
// arc order) by ascending key, the first arc among equal keys first, while
// need() holds; take(k) admits one. False when the list runs out first. A
// short list is put in that order once by insertion; a long one is drawn
// from a heap on key_of(k), the key of arc k.
template <class KeyOf, class Need, class Take>
bool take_ascending(int *rest, double *key, int nh, KeyOf key_of, Need need, Take take) {
  if (nh <= kInsertRanks) {
    insertion_order(key, rest, nh);
    for (int taken = 0; need();) {
      if (taken == nh) return false;
      take(rest[taken++]);
    }
    return true;
  }
  const auto later = [&](int p, int q) {
    const double kp = key_of(p), kq = key_of(q);
    return kp > kq || (kp == kq && p > q);
  };
  std::make_heap(rest, rest + nh, later);
  while (need()) {
    if (nh == 0) return false;
    std::pop_heap(rest, rest + nh--, later);
    take(rest[nh]);
  }
  return true;
}

// Step 5: the initial cover (members inC = 1, outflows meaning "left out of C2").
bool initial_cover(arc_set &S, int *nlow_out) {
  flow_work &W = arcs(S);
  const double eps = S.eps;
  // M is summed locally (no store into the arc arrays can touch a local).
  double M = S.rhs;
  double cand = 0;
  const int narcs = S.narcs;
  for (int k = 0; k < narcs; ++k) {
    W.status[k] = 0, W.inC[k] = 0, W.mark[k] = 0, W.ratio[k] = kBig;
    if (W.kind[k] < 1) {
      if (W.capy[k] >= kNoValue) {
        W.inC[k] = 1;
        continue;
      }
      M += W.capy[k];
      if (W.capy[k] > W.flow[k])
        W.status[k] = 1, W.ratio[k] = ratio_of(W.sw[k] / W.capy[k]), cand += W.capy[k];
    } else if (W.flow[k] > eps) {
      if (W.capy[k] >= kCapInf) {
        S.M = M;
        return false;
      }
      W.ratio[k] = ratio_of((1 - W.sw[k]) / W.capy[k]);
      if (W.flow[k] > W.capy[k] * W.sw[k] - eps) W.status[k] = 1, cand += W.capy[k];
      else W.status[k] = 2;
    }
  }
  S.M = M;
  // Candidates join by ascending gap capacity * switch - flow (the first
  // arc among equal gaps first); the gaps do not change while they join.
  // A short list of them is put in that order once, by insertion on the
  // gaps kept beside the arcs (in W.seq and W.rep, free until the lifting);
  // a long one is drawn from a heap.
  int *rest = W.rep.data();
  double *key = W.seq.data();
  const auto gap = [&](int k) { return W.capy[k] * W.sw[k] - W.flow[k]; };
  int nh = 0;
  if (S.M + eps > cand) {
    // Listed without a branch (which arcs are held back follows no
    // pattern): every arc is written to the next slot, the count advances
    // only for a held-back one of bounded capacity and gap.
    const int *status = W.status.data();
    const double *capy = W.capy.data();
    for (int k = 0; k < narcs; ++k) {
      const double g = gap(k);
      key[nh] = g, rest[nh] = k;
      nh += (status[k] == 2) & (capy[k] < kCapInf) & (g < kNoValue);
    }
    const bool covered = take_ascending(
        rest, key, nh, gap, [&] { return S.M + eps > cand; },
        [&](int pick) { W.status[pick] = 1, cand += W.capy[pick]; });
    if (!covered) return false;
  }
  // The candidates of ratio below eps are members at once, listed in arc
  // order in W.order for the trimming; the others (none of which is a
  // member yet) go in arc order to W.rep, their ratios beside them in W.seq
  // (both free until the lifting).
  int *low = W.order.data();
  double N = 0;
  int nlow = 0;
  nh = 0;
  // The split is made without a branch (statuses and ratios follow no
  // pattern): every arc is written to both lists, the counts advance only
  // for its own, and the others add +0 to N (which is never -0: it starts
  // at +0 and a sum is -0 only when both terms are).
  {
    const int *status = W.status.data();
    const double *ratio = W.ratio.data(), *capy = W.capy.data();
    int *inC = W.inC.data();
    for (int k = 0; k < narcs; ++k) {
      const bool cand = status[k] == 1;
      const double r = ratio[k];
      const bool now = cand & (r < eps);
      inC[k] |= now;
      N += bit_select::keep_if(now, capy[k]);
      low[nlow] = k, key[nh] = r, rest[nh] = k;
      nlow += now, nh += cand & !now;
    }
  }
  *nlow_out = nlow;
  if (!(S.M + eps > N)) {
    S.lambda = N;
    return true;
  }
  // Then members by ascending ratio, the first arc among equal ratios
  // first. A short list is put in that order by insertion on the side-by-
  // side keys (equal ratios keep their arc order); a long one is drawn
  // from a heap.
  const bool covered = take_ascending(
      rest, key, nh, [&](int k) { return W.ratio[k]; }, [&] { return S.M + eps > N; },
      [&](int pick) { W.inC[pick] = 1, N += W.capy[pick]; });
  if (!covered) return false;
  S.lambda = N;  // the member total until the trimming
  return true;
}

// An arc of the trimming with its capacity as the sort reads it.
struct capacity_key {
  float key;
  int arc;
};

// Step 6 and 7: members that are not needed leave by ascending capacity;
// outflows flip to C2 membership; lambda = N - M. The members that may
// leave are among the nlow candidates of ratio below eps that
// initial_cover listed in W.order (in arc order).
void trim_cover(arc_set &S, int nlow) {
  flow_work &W = arcs(S);
  double N = S.lambda;
  const double O = (std::fabs(S.M) + 1) * S.eps;
  int *order = W.order.data();
  const double *capy = W.capy.data();
  int nl = 0;
  for (int t = 0; t < nlow; ++t) {
    const int k = order[t];
    order[nl] = k;  // kept in place, the count advancing only for one that may leave
    nl += S.M + O < N - capy[k];
  }
  // Sorted with each key beside its arc: the sort compares the same keys
  // in the same steps as on the arcs alone, so equal keys end in the same
  // order, without a load through the arc per comparison.
  stack_buffer<capacity_key, 256> keyed(static_cast<std::size_t>(nl));
  capacity_key *by_cap = keyed.data();
  for (int t = 0; t < nl; ++t) by_cap[t] = {static_cast<float>(capy[order[t]]), order[t]};
  std::sort(by_cap, by_cap + nl,
            [](const capacity_key &p, const capacity_key &q) { return p.key < q.key; });
  for (int t = 0; t < nl; ++t) {
    const int k = by_cap[t].arc;
    if (S.M + O < N - capy[k]) W.inC[k] = 0, N -= capy[k];
  }
  // The flip as arithmetic (an outflow's inC becomes 1 - inC), so the loop
  // has no branch.
  int *inC = W.inC.data();
  const int *kind = W.kind.data();
  const int narcs = S.narcs;
  for (int k = 0; k < narcs; ++k) {
    const int out = kind[k] < 0;
    inC[k] = out + (1 - 2 * out) * inC[k];
  }
  S.lambda = N - S.M;
}

}  // namespace

namespace flowcov {

namespace {

// The members of the lifting sequence: their count, largest capacity and
// capacity total.
struct lifting_members {
  int r = 0;
  double largest = 0, total = 0;
  void add(double capy) {
    ++r, total += capy;
    if (capy > largest) largest = capy;
  }
};

}  // namespace

// Step 11.1-11.2: the flow cover inequality itself.
void base_inequality(arc_set &S, double *cmin1, double *cmin2, lifting_members *L) {
  flow_work &W = arcs(S);
  const double lam = S.lambda, eps = S.eps;
  // The sums are local while the arc arrays are written (no store into
  // them can touch a local).
  double cut_rhs = S.rhs, outtot = S.rhs, small = 0, c1 = kBig, c2 = kBig;
  lifting_members members;
  const int narcs = S.narcs;
  // The C1 inflows and the outflows outside C2 (not joined: a joined
  // arc's flow is part of its representative's) are listed in arc order in
  // W.order (free by now) as the C2 capacities are summed.
  int *list = W.order.data();
  int nl = 0;
  {
    // The C2 capacities in arc order; the others add -0, which leaves
    // every sum as it is. The sum and the list are made on the bits: a
    // plain select here is compiled back into branches on the arcs' kinds,
    // which follow no pattern. Every arc's multipliers start at zero in
    // the same pass (the listed arcs take theirs below; the breakpoints
    // are written by the lifting sequence before they are read).
    const int *rep = W.rep.data(), *kind = W.kind.data(), *inC = W.inC.data();
    const double *capy = W.capy.data();
    double *bincoef = W.bincoef.data(), *flowmult = W.flowmult.data();
    for (int k = 0; k < narcs; ++k) {
      bincoef[k] = 0, flowmult[k] = 0;
      const bool own = rep[k] == k, in = inC[k] == 1;
      const bool c2 = own & (kind[k] < 0) & in;
      const double c = bit_select::pick(c2, capy[k], -0.0);
      cut_rhs += c, outtot += c;
      list[nl] = k;
      nl += own & (((kind[k] > 0) & in) | ((kind[k] < 0) & (inC[k] == 0)));
    }
  }
  for (int t = 0; t < nl; ++t) {
    const int k = list[t];
    if (W.kind[k] > 0) {  // in C1
      W.flowmult[k] = 1;
      if (W.capy[k] > eps + lam) {
        W.bincoef[k] = lam - W.capy[k], cut_rhs += lam - W.capy[k];
        c1 = std::fmin(c1, W.capy[k]);
        members.add(W.capy[k]);
      } else {
        small += W.capy[k];
      }
    } else {  // outside C2
      outtot += W.capy[k];
      if (W.flow[k] >= W.sw[k] * lam) {
        W.flowmult[k] = 0, W.bincoef[k] = -lam, W.mark[k] = 1;
        c2 = std::fmin(c2, W.capy[k]);
        if (W.capy[k] > lam + eps) members.add(W.capy[k]);
      } else {
        W.flowmult[k] = -1, small += W.capy[k];
      }
    }
  }
  S.cut_rhs = cut_rhs, S.outtot = outtot, S.small = small;
  *cmin1 = c1, *cmin2 = c2, *L = members;
}

int lifting_order(double *left, int nl, double eps, double *seq) {
  int len = 0;
  // When every two capacities are equal or lie more than eps apart, each
  // step takes (the value of) the largest left: the sequence is the
  // capacities in descending order.
  if (nl > kSortedPick && eps >= 0) {
    std::copy(left, left + nl, seq);
    std::sort(seq, seq + nl, [](double p, double q) { return p > q; });
    bool apart = true;
    for (int t = 0; t + 1 < nl && apart; ++t)
      apart = seq[t] == seq[t + 1] || seq[t] > seq[t + 1] + eps;
    if (apart) return nl;
  }
  while (nl > 0) {
    int at = 0;
    for (int t = 1; t < nl; ++t)
      if (left[t] > left[at] + eps) at = t;
    seq[len++] = left[at];
    std::copy(left + at + 1, left + nl, left + at);
    --nl;
  }
  return len;
}

// Step 11.4: the lifting sequence (prefix sums in seq) and its breakpoints;
// *r its length. False: no cut.
bool lifting_sequence(arc_set &S, double cmin1, double cmin2, int *r, bool *lift) {
  flow_work &W = arcs(S);
  const double lam = S.lambda, eps = S.eps;
  // The members above lambda in arc order; each step takes the first of
  // them that no later one exceeds by more than eps, so near-equal
  // capacities keep their arc order.
  // Their capacities are kept in brk while they are picked (cleared below).
  double *left = W.brk.data();
  int nl = 0;
  {
    // Listed without a branch (kinds and memberships follow no pattern).
    const int *kind = W.kind.data(), *mark = W.mark.data(), *inC = W.inC.data();
    const int *rep = W.rep.data();
    const double *capy = W.capy.data();
    const int narcs = S.narcs;
    for (int k = 0; k < narcs; ++k) {
      const bool member = ((kind[k] < 0) & (mark[k] == 1)) | ((kind[k] > 0) & (inC[k] == 1));
      left[nl] = capy[k];
      nl += member & (rep[k] == k) & (capy[k] > lam + eps);
    }
  }
  const int len = lifting_order(left, nl, eps, W.seq.data());
  for (int k = 0; k <= len; ++k) W.brk[k] = 0;
  *lift = true;
  if (cmin1 > cmin2 && lam > S.small) {
    int j = -1;
    for (int p = 0; p < len && j < 0; ++p)
      if (W.seq[p] < cmin1) j = p;
    if (j < 0) return false;
    if (j < len - 1) {
      const double dl = lam - S.small;
      if (j > 0) W.brk[j - 1] = std::fmin(std::fmin(dl, lam), cmin1 - W.seq[j]);
      for (int i = j; i <= len - 2; ++i)
        W.brk[i] = std::fmin(std::fmin(dl, lam),
                             W.seq[i] - W.seq[i + 1] + (i > 0 ? W.brk[i - 1] : 0.0));
    }
  } else if (len == 0) {
    *lift = false;
  }
  for (int p = 1; p < len; ++p) W.seq[p] += W.seq[p - 1];
  *r = len;
  return true;
}

// Step 11.5: the arcs outside the cover.
void lift_outside(arc_set &S, int r) {
  flow_work &W = arcs(S);
  const double lam = S.lambda, eps = S.eps;
  const double *M = W.seq.data(), *A = W.brk.data();
  const double outtot = S.outtot;
  double cut_rhs = S.cut_rhs;
  const int narcs = S.narcs;
  // The three kinds of arcs lifted are listed first, in arc order and
  // without a branch (kinds and memberships follow no pattern): inflows
  // outside C1 at the front of W.order, binary terms outside the cover
  // from its back, C2 outflows not joined in W.status (free by now). Each
  // arc's lifting reads only its own data, and only the C2 outflows add
  // to the right-hand side, in their order.
  int *front = W.order.data(), *other = W.status.data();
  int nf = 0, nb = 0, no = 0;
  {
    const int *kind = W.kind.data(), *inC = W.inC.data(), *mark = W.mark.data();
    for (int k = 0; k < narcs; ++k) {
      const int kd = kind[k];
      const bool out = inC[k] == 0;
      front[nf] = k;
      nf += (kd == 1) & out;
      front[narcs - 1 - nb] = k;
      nb += (kd == 2) & out;
      other[no] = k;
      no += (kd < 0) & (inC[k] == 1) & (mark[k] != -1);
    }
  }
  for (int t = 0; t < nf; ++t) {
    const int k = front[t];
    const lift_pair p = lift_inflow(M, r, W.capy[k], W.sw[k], W.flow[k], outtot, lam, eps);
    W.flowmult[k] = p.flow, W.bincoef[k] = p.bin;
  }
  for (int t = 0; t < nb; ++t) {
    const int k = front[narcs - 1 - t];
    const double g = liftc2(M, A, r, W.capy[k], outtot, lam, eps);
    W.flowmult[k] = 0, W.bincoef[k] = -g >= eps ? -g : 0;
  }
  for (int t = 0; t < no; ++t) {
    const int k = other[t];
    const double g = liftc2(M, A, r, W.capy[k], outtot, lam, eps);
    const double bc = -g >= eps ? g : 0;
    W.flowmult[k] = 0, W.bincoef[k] = bc;
    cut_rhs += bc;
  }
  S.cut_rhs = cut_rhs;
}

// Clears the position map of the cut's binaries on every path out.
struct position_map {
  cutgenar *cg;
  int used = 0;
  ~position_map() {
    for (int t = 0; t < used; ++t) cg->vb_mark[cg->mark_list[t]] = 0;
  }
  // Adds c to column b's cut term (appended when new).
  void add(flow_work &W, int *nnz, int b, double c) {
    if (cg->vb_mark[b] > 0) {
      W.cut_val[cg->vb_mark[b] - 1] += c;
      return;
    }
    W.cut_ind[*nnz] = b, W.cut_val[*nnz] = c;
    cg->vb_mark[b] = ++*nnz;
    cg->mark_list[used++] = b;
  }
};

// Step 12: the cut over the row's columns and the switching binaries. The
// multipliers act on the flows |a| v, so a column's coefficient is |a|
// times its multiplier (an outflow left out of the cover enters as -|a| v).
int write_cut(arc_set &S) {
  flow_work &W = arcs(S);
  const int n = S.n;
  const double eps = S.eps;
  position_map pm{S.E->cg};
  int nnz = 0;
  double cut_rhs = S.cut_rhs;
  const int narcs = S.narcs;
  for (int k = 0; k < narcs; ++k) {
    const bool joined = W.rep[k] != k;
    const double fm = W.flowmult[W.rep[k]], bc = joined ? 0.0 : W.bincoef[k];
    if (std::abs(W.kind[k]) == 2) {
      if (std::fabs(fm) > eps || std::fabs(bc) > eps)
        pm.add(W, &nnz, W.col[k], bc + std::fabs(W.a[k]) * fm);
      continue;
    }
    if (std::fabs(fm) > eps) {
      // The arc's flow is |a| (v - shift): the shift moves into the rhs.
      const double c = std::fabs(W.a[k]) * fm;
      W.cut_ind[nnz] = W.col[k], W.cut_val[nnz++] = c;
      cut_rhs += c * W.shift[k];
    }
    if (!(std::fabs(bc) > eps)) continue;
    const int b = W.sw_bin[k];
    if (b < 0) {
      cut_rhs -= bc;
    } else if (b < n) {
      pm.add(W, &nnz, b, bc);
    } else {
      pm.add(W, &nnz, b - n, -bc);
      cut_rhs -= bc;
    }
  }
  S.cut_rhs = cut_rhs;
  return nnz;
}

namespace {

// An upper bound on the violation at the point of the cut that the
// liftings make of the base inequality in S (its lifting sequence has the
// members L), taken arc by arc. C1 and the outflows outside C2 keep their
// terms of the base inequality (the GUB lifting takes an outflow's to at
// most zero). A lifted amount f(z) of an arc of capacity z is at most
// F = max(0, z - M_0 + 2 lambda) (the cover's capacities above lambda each
// exceed it, a breakpoint shift is at most lambda): a binary term or the
// unused part of a C2 member's switch gains at most F times its value, an
// inflow outside C1 at most its flow y less x (z - F) (its binary
// coefficient is at most M_r in size), and with GUB sets at most y.
// *margin: what the rounding of the written cut, its dropped tiny terms and
// the slacks' signs may add; a value that is not a number in the arcs makes
// it one. HUGE_VAL: no bound.
double violation_bound(const arc_set &S, const lifting_members &L, double *margin) {
  const flow_work &W = *S.W;
  const agg_env &E = *S.E;
  const int narcs = S.narcs, r = L.r;
  const double lam = S.lambda;
  // M_0, the first capacity of the sequence, is within eps of the largest.
  const double M0 = L.largest - S.eps, Mr = L.total;
  const double drop = 2 * lam - M0;  // F = max(0, z + drop) for r > 0
  const bool gub = !W.col_gub.empty();
  const bool lifted = r > 0 && !gub;  // the inflows outside C1 take the lifting alone
  const double *x = E.x;
  const int *col = W.col.data(), *kind = W.kind.data(), *inC = W.inC.data(), *rep = W.rep.data();
  const double *sw = W.sw.data(), *flow = W.flow.data(), *capy = W.capy.data();
  const double *bincoef = W.bincoef.data(), *flowmult = W.flowmult.data();
  // The arcs' sizes at the point were summed as the arcs were built.
  double V = -S.cut_rhs, mag = std::fabs(S.cut_rhs) + std::fabs(M0) + Mr + 2 * lam + S.point_size;
  const double tiny = 2.0 * narcs + S.point_abs;
  // The switches of the inflows outside C1 and of the outflows the GUB
  // lifting may take a lifted coefficient to; the capacities only carry a NaN.
  double switches = 0, gub_switches = 0, Fmax = lam, caps = 0;
  for (int k = 0; k < narcs; ++k) {
    if (rep[k] != k) continue;
    const int c = col[k];
    const int kd = kind[k];
    // Only a binary term reads its column's value (a structural column).
    const double v = kd == 2 || kd == -2 ? x[c] : 0.0, y = flow[k];
    const double s = sw[k];
    double t;
    if (inC[k] == 1 ? kd > 0 : kd < 0) {
      const double b = bincoef[k] * (kd == 2 || kd == -2 ? v : s);
      t = flowmult[k] * y + b;
      mag += std::fabs(b);
      if (gub && kd == -1) {
        if (s < 0) return HUGE_VAL;
        if (t < 0) t = 0;
        gub_switches += s;
      }
    } else if (kd == 1) {
      const double z = capy[k];
      double u;
      if (lifted && s >= 0)
        u = y + s * (-z > drop ? -z : drop);
      else
        u = s < 0 ? (y > 0 ? y : 0.0) - s * Mr : (gub ? y : 0.0);
      t = u > 0 ? u : 0.0;
      switches += std::fabs(s), caps += z;
    } else {
      // A binary term or the switch of a C2 member (its unused part).
      const double z = capy[k], F = r > 0 && z + drop > 0 ? z + drop : 0.0;
      const double m = kd == 2 ? v : 1 - (kd == -2 ? v : s);
      t = m > 0 ? F * m : 0.0;
      mag += F, caps += z;
      if (F > Fmax) Fmax = F;
    }
    V += t;
  }
  mag += switches * Mr + gub_switches * Fmax + 0 * caps;
  *margin = 1e-9 * (1 + mag) + 1e-10 * tiny + S.point_signs;
  return V;
}

}  // namespace

namespace {

// After the base inequality: the outflows outside C2 and the C1 inflows
// that one binary switches are joined (the smallest capacities of L- and
// of C1 on a binary coefficient read again when a join changed them), and
// the members of the lifting sequence are counted again over the arcs that
// are left.
void join_after_base(arc_set &S, double *cmin1, double *cmin2, lifting_members *L) {
  flow_work &W = arcs(S);
  const bool outflows = lift_flow2(S);
  const bool inflows = join_c1(S);
  if (!outflows && !inflows) return;
  const double lam = S.lambda, eps = S.eps;
  double c1 = kBig, c2 = kBig;
  lifting_members members;
  for (int k = 0; k < S.narcs; ++k) {
    if (W.rep[k] != k) continue;
    if (W.kind[k] > 0 && W.inC[k] == 1) {
      if (W.bincoef[k] < 0) c1 = std::fmin(c1, W.capy[k]);
      if (W.capy[k] > eps + lam) members.add(W.capy[k]);
    } else if (W.kind[k] < 0 && W.mark[k] == 1) {
      c2 = std::fmin(c2, W.capy[k]);
      if (W.capy[k] > lam + eps) members.add(W.capy[k]);
    }
  }
  if (outflows) *cmin2 = c2;
  if (inflows) *cmin1 = c1;
  *L = members;
}

}  // namespace

int lift_and_write(arc_set &S, bool joins) {
  double cmin1, cmin2;
  lifting_members members;
  base_inequality(S, &cmin1, &cmin2, &members);
  if (joins) join_after_base(S, &cmin1, &cmin2, &members);
  // Most cuts are not violated enough to be kept: those the bound rules
  // out are neither lifted nor written.
  if (S.min_violation > -HUGE_VAL) {
    double margin = 0;
    const double bound = violation_bound(S, members, &margin);
    if (bound + margin < S.min_violation) return 0;
  }
  int r = 0;
  bool lift = false;
  if (!lifting_sequence(S, cmin1, cmin2, &r, &lift)) return 0;
  if (lift) lift_outside(S, r);
  lift_gub_c2(S);
  lift_gub_c1(S);
  return write_cut(S);
}

}  // namespace flowcov

void glsgfc(agg_env &E, flow_work &W, int *nnz, const int *ind, const double *val, double rhs,
            double eps, double *cut_rhs, double min_violation) {
  // Member by member: the braced form has the whole record cleared by a
  // string store first, which costs more than the stores themselves.
  arc_set S;
  S.E = &E, S.W = &W, S.n = E.ctx->view.lp->n, S.narcs = 0, S.rhs = rhs, S.eps = eps;
  S.lambda = 0, S.M = 0, S.outtot = 0, S.small = 0, S.cut_rhs = 0, S.binterm = false;
  S.nswitched = 0, S.nfrac = 0, S.min_violation = min_violation;
  S.point_size = 0, S.point_abs = 0, S.point_signs = 0;
  const int w = *nnz;
  *nnz = 0;
  flow_gub_table(E);
  if (w > W.cap || !flowcov::build_arcs(S, w, ind, val)) return;
  int nlow = 0;
  if (!initial_cover(S, &nlow)) return;
  trim_cover(S, nlow);
  if (!(S.lambda > eps)) return;
  // The last improvement and the joins before and after the base
  // inequality each take two arcs on one switch literal: an arc set without
  // such a pair gets nothing from them (the switches do not change here).
  const bool shared = flowcov::shares_switch(S);
  flowcov::improve_cover(S, shared);
  if (!(S.lambda > eps)) return;
  flowcov::join_c2(S, shared);
  *nnz = flowcov::lift_and_write(S, shared);
  *cut_rhs = S.cut_rhs;
}

namespace {

bool all_binary(const agg_env &E, int nnz, const int *ind) {
  const search_view &sv = E.ctx->view;
  for (int t = 0; t < nnz; ++t) {
    const int j = ind[t];
    if (j >= sv.lp->n || sv.ip->intmap[j] < 0 || E.cg->col_lb[j] != 0 || E.cg->col_ub[j] != 1)
      return false;
  }
  return true;
}

double violation(const agg_env &E, int nnz, const int *ind, const double *val, double rhs) {
  const int n = E.ctx->view.lp->n;
  double V = -rhs;
  for (int t = 0; t < nnz; ++t) {
    if (!(std::fabs(val[t]) > kTiny)) continue;
    const int k = ind[t];
    V += val[t] * (k < n ? E.x[k] : (E.slack ? E.slack[k - n] : 0.0));
  }
  return V;
}

}  // namespace

int lgflow(agg_env &E, int dir, int nnz, const int *ind, const double *val, double rhs, double eps,
           double tol, best_cut *best, int elim, int row, int *cut_nnz, bool unsettled) {
  (void)row;
  const search_view &sv = E.ctx->view;
  const int n = sv.lp->n;
  *cut_nnz = 0;
  if (nnz <= 0 || all_binary(E, nnz, ind)) return 0;
  // A point settled on the row lies in its flow set: no flow cover cuts it.
  if (!unsettled && agg_row_settled(E, nnz, ind)) return 0;
  flow_work &W = E.flow;
  if (nnz > W.cap) return 0;
  W.ready(nnz);
  {
    // Through plain pointers and the local column count: the stores into
    // the copy then force no reloads of the search records. A column's
    // fold is 1; only a slack looks its sense up.
    int *row_ind = W.row_ind.data();
    double *row_val = W.row_val.data();
    for (int t = 0; t < nnz; ++t) {
      const int k = ind[t];
      row_ind[t] = k;
      row_val[t] = dir * val[t] * (k < n ? 1.0 : slack_fold(E, k));
    }
  }
  int w = nnz;
  double crhs = 0;
  glsgfc(E, W, &w, W.row_ind.data(), W.row_val.data(), dir * rhs, eps, &crhs,
         kViolationShare * tol);
  assert(flow_marks_clear(sv.lp->n, E.cg));
  if (w == 0) return 0;
  int *ci = W.cut_ind.data();
  double *cv = W.cut_val.data();
  int slacks = 0;
  for (int t = 0; t < w; ++t)
    if (ci[t] >= n) cv[t] *= slack_fold(E, ci[t]), ++slacks;  // back to the signed slack
  double V = violation(E, w, ci, cv, crhs);
  if (!(V > kViolationShare * tol)) return 0;
  (void)elim;  // some callers file the record as it stands: slacks always go before the offer
  if (slacks > 0) {
    // Substituted over columns (the substitution may bring in every column).
    std::copy(ci, ci + w, E.tidx.begin());
    std::copy(cv, cv + w, E.tval.begin());
    ci = E.tidx.data(), cv = E.tval.data();
    eli_slacks_cut2(E, &crhs, &w, ci, cv, 1);
    if (w == 0) return 0;
    // A cut filed directly is strengthened over its columns.
    if (!best)
      bnb_improve_cut(w, cv, E.x, nullptr, nullptr, &crhs, sv.cut_tol, ci, 1, "FLOW", E.ctx, E.cg,
                      0);
    V = violation(E, w, ci, cv, crhs);
    slacks = 0;
  } else {
    bnb_improve_cut(w, cv, E.x, nullptr, nullptr, &crhs, sv.cut_tol, ci, 1, "FLOW", E.ctx,
                    E.cg, 0);
    V = violation(E, w, ci, cv, crhs);
  }
  *cut_nnz = w;
  if (best)
    return compare_best_cut(best, 1, w, ci, cv, "FLOW", crhs, V, tol, sv.zero_tol, sv.int_tol,
                            E.cg->col_lb, E.cg->col_ub, E.x, nullptr, n, 1, E.ctx) != 0;
  const int got = bnb_add_cut(E.ctx, E.limit, 1, w, ci, cv, sv.zero_tol, crhs, E.counter, 0,
                              E.cg->row_rhs, 0, "FLOW");
  if (got == CUT_FILED) ++E.stats->flow_cuts;
  return got == CUT_FILED;
}
