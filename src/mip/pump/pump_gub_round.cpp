// GUB rounding of the pump's rounded point: on models dominated by GUB rows
// (at most one member at its "on" value) the pump may steer its cost
// weights by a rounding that fills each GUB row with its most promising
// member. Members are taken by decreasing "on" value of the relaxation; a
// member whose rounding differs from that choice weighs more, and the other
// members of the rows it occupies are pulled to their "off" value. The test
// of GUB dominance decides once per run whether the pump uses it at all.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/pump/pump_internal.h"

namespace {

constexpr int kExcludedFlags =
    0x4 | 0x400000 | 0x200 | 0x2000;  // removed, dropped and semi-free rows

bool excluded_row(const bnbdata *bnb, int i) {
  return bnb->lp.rowtype[i] == -2 || (pump_rowflags(bnb, i) & kExcludedFlags) != 0;
}

// Weight of a member whose rounding is changed to the row's choice; true
// when the weight changed.
bool raise_chosen(double *w) {
  if (*w >= 50) {
    const bool changed = *w != 1;
    *w = 1;
    return changed;
  }
  *w *= *w <= 1 ? 10 : (*w < 20 ? 2 : 1.1);
  return true;
}

// Weight of a member pulled to its off value.
void raise_pulled(double *w) {
  if (*w >= 50) *w = 1;
  else *w *= *w <= 1 ? 4 : (*w < 20 ? 1.5 : 1.1);
}

struct gub_member {
  int col;
  float on;  // the member's "on" value in the relaxation
};

}  // namespace

int check_if_use_non_zero_rows(const bnbdata *bnb) {
  int excluded = 0, gub = 0, gub_eq = 0, other = 0;
  const int m = bnb->lp.m;
  for (int i = 0; i < m; ++i) {
    if (excluded_row(bnb, i)) ++excluded;
    else if (pump_gub_sign(bnb, i) != 0) ++gub, gub_eq += bnb->lp.rowtype[i] == 0;
    else ++other;
  }
  if (bnb->gub_rows && bnb->n_gub > 0 && gub > 0 && gub_eq == gub) return 2;
  return (10 * excluded > 9 * m || (2 * excluded > m && other == 0)) ? 1 : 0;
}

int set_round_for_non_zero_rows(bnbdata *bnb, const double *x, const double *xr, double *weights) {
  const ipdata &ip = bnb->ip;
  const int n = bnb->lp.n;
  std::vector<double> c(xr, xr + ip.nint);       // the GUB rounding (xr itself stays)
  std::vector<int> orient(static_cast<size_t>(n), 0), handled(static_cast<size_t>(n), 0);
  std::vector<gub_member> pairs;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int s = pump_gub_sign(bnb, i);
    if (s == 0 || excluded_row(bnb, i)) continue;
    const pump_span row = pump_row(bnb, i);
    for (int u = row.b; u < row.e; ++u) {
      const int j = row.idx[u];
      if (j < 0 || ip.intmap[j] < 0 || bnb->lb[j] == bnb->ub[j] || row.val[u] == 0) continue;
      const bool positive = s * row.val[u] >= 0;
      const double o = positive ? x[j] : 1 - x[j];
      if (orient[static_cast<size_t>(j)] == 0) orient[static_cast<size_t>(j)] = positive ? 1 : -1;
      if (o != 0) pairs.push_back({j, static_cast<float>(o)});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const gub_member &a, const gub_member &b) { return a.on > b.on; });
  int changes = 0, weight_changes = 0;
  for (const gub_member &g : pairs) {
    const int j = g.col;
    if (handled[static_cast<size_t>(j)]) continue;
    const double h = orient[static_cast<size_t>(j)] > 0 ? 1 : 0;
    double &cj = c[static_cast<size_t>(ip.intmap[j])];
    if (cj != h) {
      ++changes;
      if (weights && raise_chosen(&weights[j])) ++weight_changes;
    }
    cj = h;
    handled[static_cast<size_t>(j)] = 1;
    const pump_span col = pump_col(bnb, j);
    for (int t = col.b; t < col.e; ++t) {
      const int i = col.idx[t];
      const int s = i >= 0 ? pump_gub_sign(bnb, i) : 0;
      if (s == 0 || bnb->lp.rowtype[i] == -2) continue;
      const double a = col.val[t];
      if (!((s * a > 0 && h == 1) || (s * a < 0 && h == 0))) continue;  // j does not occupy the row
      const pump_span row = pump_row(bnb, i);
      for (int u = row.b; u < row.e; ++u) {
        const int k = row.idx[u];
        if (k < 0 || k == j || ip.intmap[k] < 0 || bnb->lb[k] == bnb->ub[k] ||
            handled[static_cast<size_t>(k)])
          continue;
        const double off = s * row.val[u] < 0 ? 1 : 0;
        double &ck = c[static_cast<size_t>(ip.intmap[k])];
        if (ck != off) {
          ++changes;
          if (weights) raise_pulled(&weights[k]);
        }
        ck = off;
        handled[static_cast<size_t>(k)] = 1;
      }
    }
  }
  return changes > 0 ? weight_changes : 0;
}
