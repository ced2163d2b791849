// Binary-cover cuts of demand rows ("COFR").
//
// A row whose linked continuous columns x_j <= u_j y_j (recorded in
// ivub_link; y_j a binary or its complement) must together supply a demand
// C, sum F_j x_j >= C with F_j >= 0 once the row is read in the direction B
// (the other columns at the extreme that helps least), implies a cover on
// the switching literals: columns the point holds at their upper bound are
// taken as supplying their whole range u_j F_j (the others must then supply
// the rest, whatever those columns do), and with the largest remaining
// capacity H below C at least K = ceil(C / H) literals must be on, or one of
// the literals whose column alone can meet C:
//   sum_{big} K y + sum_{small} c_j y >= K,  c_j = 1, or min(K, ceil(cap_j / J))
// with the finer count K = ceil(C / J) over the capacities J of the
// literals the point holds above 0.01. A literal 1 - y writes -c on y and
// moves c to the right-hand side. When two literals must be on, columns
// more than half used are also taken at their range while the demand left
// still needs two of the others, whose literals then make the cover.
//
// When the point holds on literals whose capacities cannot meet the demand
// together, one of the other literals must be on.
//
// Read as a capacity (an equality, or a <= row with every unlinked column
// fixed), the row bounds a column whose capacity exceeds what the columns
// at their bound leave: sum_chosen F x + F_k x_k <= act + C y_k ("IBOU").
//
// Columns switched by one literal count as one capacity (those the point
// holds at their bound are taken at their range on their own).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_disagg.h"

namespace {

constexpr double kBig = 1e8;        // a bound beyond it makes a side infinite
constexpr double kInf = 1e30;
constexpr double kMinDemand = 0.01; // least demand worth a cover
constexpr double kAtUpper = 0.99;   // x >= 0.99 u - 0.01 counts as at its upper bound
constexpr double kAtUpperShift = 0.01;
constexpr double kOnValue = 0.01;   // literal value above which J counts a capacity
constexpr int kMaxEntries = 24;     // longest row the family reads
constexpr double kRoundTol = 1e-4;  // C / H - kRoundTol above an integer rounds up
constexpr double kNearBound = 0.1;  // a column within this share of u y counts for E

// One literal with the columns it switches that are not at their bound.
struct cover_entry {
  int col;       // the first continuous column
  int y;         // its binary
  bool comp;     // the literal is 1 - y
  double cap;    // sum u F over the columns
  double value;  // the literal's value at the point
  double F;      // the first column's coefficient read in the row's direction
  bool binary;   // the literal's column is a binary
  double flow;   // sum F x over the columns
  std::vector<int> cols;  // every column, with its F and u
  std::vector<double> Fs, us;
};

int ceil_ratio(double c, double h, double ctol) {
  const double r = c / h;
  int q = static_cast<int>(ctol + r);
  if (r - kRoundTol > q) ++q;
  return q;
}


// The columns held at their upper bound: their terms F x and the capacity
// act they take.
struct cover_chosen {
  std::vector<int> col;
  std::vector<double> F;
  double act = 0;   // sum u F
  double flow = 0;  // sum F x
  void add(int j, double f, double u, double xj) {
    col.push_back(j), F.push_back(f), act += u * f, flow += f * xj;
  }
};

// Files a cut with the terms sorted by column; 1 filed, -1 refused.
int file_sorted(cut_ctx *ctx, std::vector<std::pair<int, double>> &terms, double rhs, int sense,
                int limit, int *counter, const char *tag) {
  std::sort(terms.begin(), terms.end());
  std::vector<int> ci;
  std::vector<double> cv;
  for (const auto &p : terms) ci.push_back(p.first), cv.push_back(p.second);
  const int got = bnb_add_cut(ctx, limit, sense, static_cast<int>(ci.size()), ci.data(), cv.data(),
                              ctx->view.zero_tol, rhs, counter, 0, nullptr, 0, tag);
  return got == CUT_FILED ? 1 : -1;
}

// The largest small capacities and the count K the demand needs.
struct cover_count {
  double H = 0;  // largest capacity below the demand
  double J = 0;  // largest such capacity of a literal the point holds on
  int K = 1;
  bool refine = false;  // the count of J exceeds that of H
};

cover_count count_cover(const std::vector<cover_entry> &entries, double C, double ctol) {
  cover_count k;
  double sum_big = 0;
  for (const cover_entry &c : entries) {
    if (c.cap >= C - kMinDemand) {
      sum_big += c.value;
    } else {
      k.H = std::fmax(k.H, c.cap);
      if (c.value > kOnValue) k.J = std::fmax(k.J, c.cap);
    }
  }
  if (k.H > 0 && sum_big < kAtUpper) {
    const int K1 = ceil_ratio(C, k.H, ctol);
    k.K = K1;
    if (k.J > 0) {
      const int K2 = ceil_ratio(C, k.J, ctol);
      k.refine = K1 < K2, k.K = std::max(K1, K2);
    }
  }
  return k;
}

// With a count of two, a column more than half used whose capacity leaves
// more than J of the demand is taken as supplying its range: the rest must
// still come from two literals, and the cover then leaves its literal out.
// Taking any set of columns at their range is sound: they supply no more.
void take_half_used(std::vector<cover_entry> &entries, cover_chosen &chosen, double &C,
                    const cover_count &k, const double *x) {
  if (k.K != 2 || !(k.J > kOnValue)) return;
  for (;;) {
    int best = -1;
    for (int t = 0; t < static_cast<int>(entries.size()); ++t) {
      const cover_entry &c = entries[t];
      if (!(c.flow > kOnValue) || !(2 * c.flow >= c.cap + kMinDemand)) continue;
      if (!(C - c.cap > k.J + kMinDemand)) continue;
      if (best < 0 || c.value > entries[best].value) best = t;
    }
    if (best < 0) return;
    const cover_entry &c = entries[best];
    C -= c.cap;
    for (size_t t = 0; t < c.cols.size(); ++t)
      chosen.add(c.cols[t], c.Fs[t], c.us[t], x[c.cols[t]]);
    entries.erase(entries.begin() + best);
  }
}

// 5.-6. The cover on the literals of the columns not at their bound.
int cover_cut(cut_ctx *ctx, std::vector<cover_entry> &entries, cover_chosen &chosen, double &C,
              const double *x, double tol, int limit, int *counter) {
  const search_view &sv = ctx->view;
  const cover_count k = count_cover(entries, C, sv.zero_tol);
  take_half_used(entries, chosen, C, k, x);
  const double H = k.H, J = k.J;
  const bool refine = k.refine;
  int K = k.K;
  // Big literals meet the (remaining) demand alone.
  double sum_big = 0, sum_small = 0, capsum = 0, vs = 0;
  for (const cover_entry &c : entries) {
    if (c.cap > C - kMinDemand) sum_big += c.value;
    else sum_small += c.value;
    if (c.value >= kOnValue) capsum += c.cap, vs += c.value;
  }
  const bool count_cover = (H > 0 && K > 1 && sum_small < (1 - sum_big - tol) * K) ||
                           sum_small + sum_big < 1 - tol;
  // The literals the point holds on cannot meet the demand together: one
  // of the others must be on. (At least one only: K counts covers of the
  // whole demand, and the rest may need fewer.)
  const bool rest_cover = !count_cover && capsum > 0 && capsum < C - kMinDemand &&
                          sum_small + sum_big - vs < 1 - tol;
  if (!count_cover && !rest_cover) return 0;
  if (rest_cover) K = 1;
  std::vector<std::pair<int, double>> terms;
  double rhs = K;
  for (const cover_entry &c : entries) {
    double coef = 0;
    if (c.cap > C - kMinDemand) coef = K;
    else if (rest_cover) coef = c.value >= kOnValue ? 0 : 1;
    else if (!refine || c.cap <= J) coef = 1;
    else coef = std::min(K, ceil_ratio(c.cap, J, sv.zero_tol));
    if (coef == 0) continue;
    if (c.comp) terms.push_back({c.y, -coef}), rhs -= coef;
    else terms.push_back({c.y, coef});
  }
  // The cut must be violated by the point as written.
  double act = 0;
  for (const auto &p : terms) act += p.second * x[p.first];
  if (terms.empty() || !(rhs - act > tol)) return 0;
  return file_sorted(ctx, terms, rhs, -1, limit, counter, "COFR");
}

// 7. With the columns at their bound taking their range, a column k whose
// capacity exceeds the capacity C left shares it with them only while its
// literal is on:
//   sum_chosen F x + F_k x_k <= act + C y_k   (1 - y_k for a complement).
int bound_cuts(cut_ctx *ctx, const std::vector<cover_entry> &entries, const cover_chosen &chosen,
               double C, const double *x, double tol, int limit, int *counter) {
  int filed = 0;
  for (const cover_entry &c : entries) {
    if (c.cols.size() != 1) continue;  // a shared literal bounds no single column
    if (!c.binary || !(x[c.col] > kOnValue) || !(C + kMinDemand < c.cap)) continue;
    const double V = chosen.flow - chosen.act + c.F * x[c.col] - c.value * C;
    if (!(V > tol)) continue;
    std::vector<std::pair<int, double>> terms;
    for (size_t t = 0; t < chosen.col.size(); ++t) terms.push_back({chosen.col[t], chosen.F[t]});
    terms.push_back({c.col, c.F});
    terms.push_back({c.y, c.comp ? C : -C});
    if (file_sorted(ctx, terms, chosen.act + (c.comp ? C : 0), 1, limit, counter, "IBOU") < 0)
      return filed > 0 ? filed : -1;
    ++filed;
  }
  return filed;
}

}  // namespace

int check_bcover_row(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter, int e,
                     double b, double tol, const int *ind, const double *a, int keep_fixed,
                     int rowtype) {
  const search_view &sv = ctx->view;
  const int n = sv.lp->n;
  if (sv.abs_cut_tol > 0) tol = sv.abs_cut_tol;
  if (e > kMaxEntries || !cg->ivub_link) return 0;
  const double *lb = cg->col_lb, *ub = cg->col_ub;
  // 1. The extremes of the columns without a link.
  double g = b, w = b;
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    if (lb[j] == ub[j] || cg->ivub_link[j] != 0) continue;
    const double lo = a[t] > 0 ? lb[j] : ub[j], hi = a[t] > 0 ? ub[j] : lb[j];
    if (g < kInf) g = std::fabs(lo) > kBig ? kInf : g - a[t] * lo;
    if (w < kInf) w = std::fabs(hi) > kBig ? kInf : w - a[t] * hi;
  }
  // 2. Direction and demand.
  int B = 1;
  double C = 0;
  if (rowtype == LPD_ROW_EQ && g < 0) {
    B = -1, C = -g;
  } else if (w > 0 && w < kInf) {
    C = w;
  } else if (rowtype == LPD_ROW_LE) {
    if (!(g < kInf)) return 0;
    B = -1, C = -g;
  } else {
    if (!(w < kInf)) return 0;
    C = w;
  }
  // The cover reads the row as a demand, the implied-bound cuts as a
  // capacity; a capacity needs the exact rest (no unlinked column that moves).
  const bool cover_dir = rowtype == LPD_ROW_EQ || (rowtype == LPD_ROW_LE && B == -1) ||
                         (rowtype == LPD_ROW_GE && B == 1);
  const bool bound_dir = (rowtype == LPD_ROW_EQ || (rowtype == LPD_ROW_LE && B == 1)) && g == w;
  if (!(C > kMinDemand) || !(cover_dir || bound_dir)) return 0;
  // 3. The linked columns; columns at their upper bound supply their range.
  std::vector<std::pair<int, bool>> seen;  // each binary with its polarity
  bool blocked = false;
  std::vector<cover_entry> entries;
  cover_chosen chosen;
  double E = 0;  // the largest capacity of a column its literal holds near its bound
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    const double F = B * a[t];
    if (lb[j] == ub[j]) {
      if (!keep_fixed && F != 0) C -= F * lb[j];
      continue;
    }
    if (F == 0 || cg->ivub_link[j] == 0) continue;
    if (F < 0) return 0;
    const int l = cg->ivub_link[j];
    const bool comp = l - 1 >= n;
    const int y = comp ? l - 1 - n : l - 1;
    if (sv.ip->intmap[j] >= 0 || lb[j] != 0 || !(ub[j] < kBig)) return 0;
    // Columns sharing a literal make one entry; both polarities of one
    // binary in a row end the attempt.
    if (std::find(seen.begin(), seen.end(), std::make_pair(y, !comp)) != seen.end()) return 0;
    if (std::find(seen.begin(), seen.end(), std::make_pair(y, comp)) == seen.end())
      seen.push_back({y, comp});
    const bool binary = lb[y] == 0 && ub[y] == 1 && sv.ip->intmap[y] >= 0;
    if (!binary) blocked = true;
    const double v = comp ? 1 - x[y] : x[y];
    if (x[j] >= kAtUpper * ub[j] - kAtUpperShift) {
      C -= ub[j] * F;
      if (C < kMinDemand) return 0;
      chosen.add(j, F, ub[j], x[j]);
      continue;
    }
    if (x[j] > kOnValue && v * ub[j] - x[j] < kNearBound * ub[j]) E = std::fmax(E, ub[j] * F);
    auto same = std::find_if(entries.begin(), entries.end(),
                             [y](const cover_entry &c) { return c.y == y; });
    if (same == entries.end()) {
      entries.push_back({j, y, comp, 0, v, F, binary, 0, {}, {}, {}});
      same = entries.end() - 1;
    }
    same->cap += ub[j] * F, same->flow += F * x[j];
    same->cols.push_back(j), same->Fs.push_back(F), same->us.push_back(ub[j]);
  }
  // The fixed columns' share is moved into the demand as the scan meets
  // them. When they leave less than the least demand, the row yields
  // nothing, as any row without demand: a cover read from a demand at or
  // below zero would cut off the points with every literal off.
  if (entries.empty() || C < kMinDemand) return 0;
  int filed = 0;
  if (cover_dir && !blocked) {
    const int got = cover_cut(ctx, entries, chosen, C, x, tol, limit, counter);
    if (got < 0) return -1;
    filed += got;
  }
  if (bound_dir && E > 0 && C + kMinDemand < E) {
    const int got = bound_cuts(ctx, entries, chosen, C, x, tol, limit, counter);
    if (got < 0) return filed > 0 ? filed : -1;
    filed += got;
  }
  return filed;
}

int check_bcover_rows(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter,
                      double tol) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  const lmat *ar = lp.arow;
  if (!ar || !cg->ivub_link || !sv.rhs) return 0;
  std::vector<int> ind;
  std::vector<double> val;
  int total = 0;
  // The rows as the search holds them: the coefficient tightenings of the
  // root change a row's terms and its right-hand side together, so the
  // loaded right-hand side no longer fits the terms of such a row.
  const double *rhs = sv.rhs;
  for (int r = 0; r < lp.m; ++r) {
    if (!(lp.rowflags[r] & ROWF_BINCOVER) || cg->row_used[r] || lp.rowtype[r] == LPD_ROW_FREE)
      continue;
    if (lp.rowtype[r] == LPD_ROW_EQ && rhs[r] == 0) continue;
    ind.assign(ar->indices + ar->starts[r], ar->indices + ar->starts[r + 1]);
    val.assign(ar->values + ar->starts[r], ar->values + ar->starts[r + 1]);
    const int got = check_bcover_row(ctx, cg, x, limit, counter, static_cast<int>(ind.size()),
                                     rhs[r], tol, ind.data(), val.data(), 0, lp.rowtype[r]);
    if (got < 0) break;
    if (got > 0) total += got, cg->row_used[r] = 1;
  }
  return total;
}
