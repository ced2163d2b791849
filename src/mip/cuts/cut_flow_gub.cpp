// GUB lifting of the lifted flow cover: arcs switched by binaries of one
// GUB set (at most one of them is 1).
//
// Within a set, the arc of the cover with the largest capacity is the
// set's representative. Another arc of the set on the same side of the row
// (an outflow outside C2 for a C2 representative, an inflow outside C1 for
// a C1 one) whose capacity - with the other arcs of its binary already
// lifted - does not exceed the representative's may take the
// representative's binary coefficient: with its binary on the
// representative's binary is off, and moving the arc's flow onto the
// representative gives a point of the flow set at which the cut already
// holds with the same left-hand side. Only plain arcs (kind +-1) take part.
//
// The GUB sets are the cut families' GUB rows (flow_gub_table), their plain
// members only; without a set the lifting changes nothing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_clique.h"
#include "mip/cuts/cut_flow_impl.h"

namespace {

constexpr double kGain = 1e-7;     // a lifting may not weaken the cut at the point by more
constexpr double kStrict = 1e-4;   // an inflow lifted against a nonzero coefficient must gain this

// GUB set of arc k's switching binary (plain literals only), -1 none.
int arc_set_of(const flowcov::arc_set &S, int k) {
  const flow_work &W = *S.W;
  const int b = W.sw_bin[k];
  if (b < 0 || b >= S.n || W.col_gub.empty()) return -1;
  return W.col_gub[b] - 1;
}

bool plain_arc(const flow_work &W, int k) {
  return W.rep[k] == k && (W.kind[k] == 1 || W.kind[k] == -1);
}

// Representatives per set over the arcs `in_cover` selects (largest capacity, earlier on ties).
template <class Sel>
void choose_reps(flowcov::arc_set &S, Sel in_cover) {
  flow_work &W = *S.W;
  for (int k = 0; k < S.narcs; ++k) {
    if (!plain_arc(W, k) || !in_cover(k)) continue;
    const int g = arc_set_of(S, k);
    if (g < 0) continue;
    int &rep = W.gub_rep[g];
    if (rep == 0) W.gub_touched.push_back(g);
    if (rep == 0 || W.capy[k] > W.capy[rep - 1]) rep = k + 1;
  }
}

void clear_reps(flow_work &W) {
  for (int g : W.gub_touched) W.gub_rep[g] = 0, W.gub_coll[g] = 0;
  W.gub_touched.clear();
}

// Whether binary b is in the list.
bool binary_met(const std::vector<int> &met, int b) {
  for (int c : met)
    if (c == b) return true;
  return false;
}

}  // namespace

void flow_gub_table(agg_env &E) {
  flow_work &W = E.flow;
  if (W.gub_built) return;
  W.gub_built = true;
  const lpdata &lp = *E.ctx->view.lp;
  W.col_gub.assign(lp.n, 0);
  if (!lp.arow) return;
  // The cut families' GUB table; a binary that enters its set through its
  // complement is left out: an arc's switch is read as the plain literal.
  build_col_gub(E.ctx, E.cg, &W.col_gub);
  int sets = 0;
  for (int &g : W.col_gub) {
    if (g < 0) g = 0;
    sets = std::max(sets, g);
  }
  // A set with one plain member lifts nothing (an arc is lifted onto
  // another binary of its set): it is left out, and without a set of two
  // the lifting is not run at all.
  std::vector<int> members(sets + 1, 0);
  for (int g : W.col_gub) ++members[g];
  bool any = false;
  for (int &g : W.col_gub)
    if (g > 0 && members[g] < 2)
      g = 0;
    else
      any = any || g > 0;
  if (!any) sets = 0;
  W.gub_rep.assign(sets, 0), W.gub_coll.assign(sets, 0.0);
  W.gub_touched.clear();
  if (sets == 0) W.col_gub.clear();
}

namespace flowcov {

namespace {

// Arc k refers to column b: as its switch (either polarity) or as a binary term.
bool refers_to(const flow_work &W, int n, int k, int b) {
  if (std::abs(W.kind[k]) == 2) return W.col[k] == b;
  return W.sw_bin[k] == b || W.sw_bin[k] == n + b;
}

// Whether every arc on binary b lies on the side `sign` (kind +1 or -1, join
// representatives only count their summed capacity) with a total capacity
// within cap; the moved flows then fit on the representative.
bool binary_fits(const arc_set &S, int b, int sign, double cap) {
  const flow_work &W = *S.W;
  double total = 0;
  for (int k = 0; k < S.narcs; ++k) {
    if (!refers_to(W, S.n, k, b)) continue;
    if (W.kind[k] != sign || W.sw_bin[k] != b) return false;
    if (W.rep[k] == k) total += W.capy[k];
  }
  return total <= cap;
}

// Whether the representative r is the only arc on its binary.
bool rep_alone(const arc_set &S, int r) {
  const flow_work &W = *S.W;
  const int b = W.sw_bin[r];
  for (int k = 0; k < S.narcs; ++k)
    if (k != r && W.rep[k] != r && refers_to(W, S.n, k, b)) return false;
  return true;
}

// Representatives that pass rep_alone; the others are dropped from their sets.
void keep_lonely_reps(arc_set &S) {
  flow_work &W = *S.W;
  for (int g : W.gub_touched)
    if (W.gub_rep[g] > 0 && !rep_alone(S, W.gub_rep[g] - 1)) W.gub_rep[g] = -1;
}

}  // namespace

void lift_gub_c2(arc_set &S) {
  flow_work &W = *S.W;
  if (W.col_gub.empty()) return;
  choose_reps(S, [&](int k) { return W.kind[k] < 0 && W.inC[k] == 1; });
  keep_lonely_reps(S);
  std::vector<int> met, refused;
  for (int k = 0; k < S.narcs; ++k) {
    if (!plain_arc(W, k) || W.kind[k] > 0 || W.inC[k] == 1) continue;
    const int g = arc_set_of(S, k);
    if (g < 0 || W.gub_rep[g] <= 0) continue;
    const int r = W.gub_rep[g] - 1;
    const int b = W.sw_bin[k];
    if (b == W.sw_bin[r] || (W.bincoef[k] == 0 && W.flowmult[k] == 0)) continue;
    if (binary_met(refused, b)) continue;
    const bool first = !binary_met(met, b);
    if (first && !binary_fits(S, b, -1, W.capy[r])) {
      refused.push_back(b);
      continue;
    }
    const double w = W.bincoef[k] * W.sw[k] + W.flowmult[k] * W.flow[k];
    // An outflow's binary coefficient is never positive: a later arc of a
    // lifted binary keeps its own.
    if (first ? !(w - W.sw[k] * W.bincoef[r] <= kGain) : !(w <= kGain && W.bincoef[k] <= 0))
      continue;
    if (first) W.bincoef[k] = W.bincoef[r], met.push_back(b);
    W.flowmult[k] = 0;
  }
  clear_reps(W);
}

int lift_gub_c1(arc_set &S) {
  flow_work &W = *S.W;
  if (W.col_gub.empty()) return 0;
  choose_reps(S, [&](int k) { return W.kind[k] > 0 && W.inC[k] == 1; });
  keep_lonely_reps(S);
  std::vector<int> met, refused;
  int lifted = 0;
  for (int k = 0; k < S.narcs; ++k) {
    if (!plain_arc(W, k) || W.kind[k] != 1 || W.inC[k] == 1) continue;
    const int g = arc_set_of(S, k);
    if (g < 0 || W.gub_rep[g] <= 0) continue;
    const int r = W.gub_rep[g] - 1;
    const int b = W.sw_bin[k];
    if (b == W.sw_bin[r] || W.flowmult[r] != 1 || binary_met(refused, b)) continue;
    const bool first = !binary_met(met, b);
    if (first && !binary_fits(S, b, 1, W.capy[r])) {
      refused.push_back(b);
      continue;
    }
    double C = W.bincoef[k] * W.sw[k] + W.flowmult[k] * W.flow[k] - W.flow[k];
    if (first) C -= W.sw[k] * W.bincoef[r];
    if (!((C <= kGain && W.bincoef[r] == 0) || C < -kStrict)) continue;
    W.bincoef[k] = first ? W.bincoef[r] : 0.0;
    W.flowmult[k] = 1;
    if (first) met.push_back(b);
    ++lifted;
  }
  clear_reps(W);
  return lifted;
}

}  // namespace flowcov
