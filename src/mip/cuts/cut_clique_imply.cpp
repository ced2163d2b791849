// Clique cuts over the conflict graph and the GUB rows.
//
// Literal j (below n) is column j at 1, literal j + n its complement, as in
// the conflict graph. Two literals conflict when the graph joins them or a
// GUB row holds both (a row read as sum of its literals <= 1, checked on
// the row itself); a switch row (unit binaries switched by one large
// coefficient) adds the switch as a neighbour of each unit binary and the
// unit binaries as neighbours of the switch, each such pair checked on the
// row's least activity. For each fractional
// binary seed, first with its plain literal (seeds from the largest value
// down) and then with its complement (from the smallest value up), the
// literals that conflict with the seed are collected. One GUB row whose
// literals among them weigh most makes the first try (the seed and those
// literals); else a clique is grown greedily, heaviest literals first,
// each joining only when it conflicts with every member, and when it is not
// violated enough the best triangle or pair of its head is tried; each
// clique is extended by the literals that lie in a GUB row with every
// member and filed as sum of literals <= 1 ("CLIQUE") when the point
// violates it by more than the threshold. The seeds are tried only when
// the search has a conflict graph. Below depth 1 only two-literal
// cliques are filed. A seed whose literal conflicts with a literal fixed at 1 is fixed
// instead when the caller gives a best-cut record (the bound goes to its list). At the root the
// three-GUB cuts run first, and the general
// plant-location rows (knapsack rows with the classification's conflict
// mark) end the call. Columns of a filed clique are not used
// again in the call and carry the pass's clique mark.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"

namespace {

constexpr double kT1 = 0.01;         // least literal value of a collected neighbour
constexpr double kT2 = 0.1;          // seeds lie strictly inside (kT2, 1 - kT2)
constexpr double kQuarter = 0.25;    // a seed this strong is grown without collected neighbours
constexpr int kMaxList = 1000;       // neighbour list cap
constexpr int kPairDepth = 2;        // from this depth on only two-literal cliques
constexpr double kRowLo = 0.01;      // a neighbour counts for a GUB row from this value ...
constexpr double kRowHi = 0.99;      // ... up to this one
constexpr double kRowGain = 0.1;     // least violation of a one-row clique
constexpr double kSwitchCoef = 1.5;  // a switch row's switch is larger than this
constexpr double kActTol = 1e-9;     // slack of the activity test of a switch pair

struct imply_call {
  cut_ctx *ctx;
  cutgenar *cg;
  const double *x;
  const cgraph *g;
  int n;
  std::vector<char> used;          // per column: in a filed cut of this call
  std::vector<signed char>
      gubrow;  // per row: 1 a GUB row read as sum of literals <= 1 (sign in gubsign)
  std::vector<signed char> gubsign;
  std::vector<char> row_used;      // per row: a one-row clique of this call came from it
  best_cut *best;                  // where the fixings of seeds go (may be null)
  // Scratch of the clique extension and the one-row clique, sized on first
  // use and all zero between uses (each user clears what it set).
  std::vector<char> lit_member, lit_common, lit_nb, row_excluded;
  std::vector<int> lit_hits, lit_in_all, row_count;
  std::vector<double> row_sum;
};

bool binary(const imply_call &C, int j) {
  return C.ctx->view.ip->intmap[j] >= 0 && C.cg->col_lb[j] == 0 && C.cg->col_ub[j] == 1;
}

int col_of(const imply_call &C, int l) { return l < C.n ? l : l - C.n; }
double lit_value(const imply_call &C, int l) { return l < C.n ? C.x[l] : 1 - C.x[l - C.n]; }

void classify_gub_rows(imply_call &C) {
  gub_row_signs(C.ctx, C.cg, &C.gubsign);
  C.gubrow.assign(C.gubsign.size(), 0);
  for (size_t i = 0; i < C.gubsign.size(); ++i) C.gubrow[i] = C.gubsign[i] != 0;
}

// Literal of column j in GUB row i, -1 when it is not a member.
int row_literal(const imply_call &C, int i, int j, double a) {
  if (!C.gubrow[i] || C.cg->col_lb[j] == C.cg->col_ub[j]) return -1;
  return C.gubsign[i] * a > 0 ? j : j + C.n;
}

// GUB rows holding literal l, ascending.
std::vector<int> rows_of(const imply_call &C, int l) {
  const lpdata &lp = *C.ctx->view.lp;
  const int j = col_of(C, l);
  std::vector<int> out;
  for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p) {
    const int i = lp.acol->indices[p];
    if (row_literal(C, i, j, lp.acol->values[p]) == l) out.push_back(i);
  }
  return out;
}

bool share_row(const std::vector<int> &a, const std::vector<int> &b) {
  size_t p = 0, q = 0;
  while (p < a.size() && q < b.size()) {
    if (a[p] == b[q]) return true;
    if (a[p] < b[q]) ++p;
    else ++q;
  }
  return false;
}

bool conflict(const imply_call &C, int a, const std::vector<int> &ra, int b,
              const std::vector<int> &rb) {
  if (col_of(C, a) == col_of(C, b)) return a != b;  // x and 1 - x
  if (share_row(ra, rb)) return true;
  return C.g && cgraph_exsist_egde(C.g, a, b);
}

// Least activity of row i (in its <= orientation s) with literals l1 and
// l2 at 1; whether it exceeds the right-hand side, so the two conflict.
// Fixed columns are left out: the cut right-hand sides are net of them.
bool row_forbids_pair(const imply_call &C, int i, int s, int l1, int l2) {
  const lpdata &lp = *C.ctx->view.lp;
  double least = 0;
  for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
    const int k = lp.arow->indices[p];
    const double a = s * lp.arow->values[p];
    double lo = C.cg->col_lb[k], hi = C.cg->col_ub[k];
    if (lo == hi) continue;
    if (k == col_of(C, l1) || k == col_of(C, l2)) {
      const int l = k == col_of(C, l1) ? l1 : l2;
      lo = hi = l < C.n ? 1.0 : 0.0;
    }
    const double bound = a > 0 ? lo : hi;
    if (!std::isfinite(bound)) return false;
    least += a * bound;
  }
  return least > s * C.cg->row_rhs[i] + kActTol;
}

// Switch-row partners of literal l: in a switch row where l's column has a
// unit coefficient, the binaries with a large coefficient (the switch), and
// where it is the switch, every other binary, as the literal the row's sign
// gives (an equality read in its <= form only), kept when the row forbids
// the pair.
void switch_neighbours(const imply_call &C, int l, std::vector<int> *out) {
  const lpdata &lp = *C.ctx->view.lp;
  const int j = col_of(C, l);
  for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p) {
    const int i = lp.acol->indices[p];
    const double aj = lp.acol->values[p];
    // A unit binary pairs with the switch, the switch with every other
    // binary of the row.
    const bool unit = std::fabs(aj) == 1.0;
    if (lp.rowclass[i] != RCLS_SWITCHK || !(unit || std::fabs(aj) > kSwitchCoef)) continue;
    // One orientation per row: <= for an equality.
    const int t = lp.rowtype[i];
    if (t == LPD_ROW_FREE) continue;
    const int s = t == LPD_ROW_GE ? -1 : 1;
    if ((s * aj > 0) != (l < C.n)) continue;  // the seed's literal must load the row
    for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
      const int k = lp.arow->indices[q];
      const double a = s * lp.arow->values[q];
      if (k == j || (unit && std::fabs(a) <= kSwitchCoef) || !binary(C, k)) continue;
      const int m = a >= 0 ? k : k + C.n;
      if (row_forbids_pair(C, i, s, l, m)) out->push_back(m);
    }
  }
}

// Neighbour literals of literal l: graph edges, GUB-row and switch-row
// partners.
std::vector<int> neighbours(const imply_call &C, int l) {
  std::vector<int> out;
  if (C.g) {
    int cnt = 0;
    cgraph_get_adj_edges(C.g, l, &cnt, nullptr);
    out.resize(cnt);
    if (cnt) cgraph_get_adj_edges(C.g, l, &cnt, out.data());
  }
  const lpdata &lp = *C.ctx->view.lp;
  const int j = col_of(C, l);
  for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p) {
    const int i = lp.acol->indices[p];
    if (row_literal(C, i, j, lp.acol->values[p]) != l) continue;
    for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
      const int k = lp.arow->indices[q];
      const int m = row_literal(C, i, k, lp.arow->values[q]);
      if (k != j && m >= 0) out.push_back(m);
    }
  }
  switch_neighbours(C, l, &out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.erase(std::remove_if(out.begin(), out.end(), [&](int m) {
              const int k = col_of(C, m);
              return m >= 2 * C.n || !binary(C, k) || C.used[k];
            }),
            out.end());
  if (static_cast<int>(out.size()) > kMaxList) out.resize(kMaxList);
  return out;
}

// Files the clique over literals; the funnel's result.
int file_clique(imply_call &C, const std::vector<int> &lits, int *counter, int limit) {
  std::vector<std::pair<int, double>> terms;
  double rhs = 1;
  for (int l : lits) {
    const bool plain = l < C.n;
    terms.push_back({col_of(C, l), plain ? 1.0 : -1.0});
    if (!plain) rhs -= 1;
  }
  std::sort(terms.begin(), terms.end());
  std::vector<int> ind;
  std::vector<double> val;
  for (auto &t : terms) ind.push_back(t.first), val.push_back(t.second);
  const int got = bnb_add_cut(C.ctx, limit, 1, static_cast<int>(ind.size()), ind.data(), val.data(),
                              C.ctx->view.zero_tol, rhs, counter, 0, nullptr, 0, "CLIQUE");
  if (got == CUT_FILED)
    for (int j : ind) {
      C.used[j] = 1;
      if (C.ctx->col_pass) C.ctx->col_pass[j] |= CUT_MARK_CLIQUE;
    }
  return got;
}

// Extends a clique through overlapping GUB rows: per member the GUB row
// (among those holding its literal) with most literals common to every
// member's rows is chosen, and every literal lying in all chosen rows joins
// (with 100 or more common literals only those positive at the point). Each
// joiner shares a chosen row with every member and with every other joiner.
void find_over_lap_gub(imply_call &C, std::vector<int> *clique) {
  constexpr int kManyCommon = 100;
  const lpdata &lp = *C.ctx->view.lp;
  const size_t k = clique->size();
  std::vector<std::vector<int>> rows(k);
  for (size_t t = 0; t < k; ++t) {
    rows[t] = rows_of(C, (*clique)[t]);
    if (rows[t].empty() || rows[t].size() > static_cast<size_t>(kMaxList)) return;
  }
  const size_t nlit = 2 * static_cast<size_t>(C.n);
  if (C.lit_member.size() < nlit) {
    C.lit_member.assign(nlit, 0), C.lit_common.assign(nlit, 0);
    C.lit_hits.assign(nlit, 0), C.lit_in_all.assign(nlit, 0);
  }
  char *member = C.lit_member.data(), *common = C.lit_common.data();
  int *hits = C.lit_hits.data(), *in_all = C.lit_in_all.data();
  for (int l : *clique) member[l] = 1;
  auto row_lits = [&](int i) {
    std::vector<int> out;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int l = row_literal(C, i, lp.arow->indices[p], lp.arow->values[p]);
      if (l >= 0 && !member[l] && !C.used[col_of(C, l)]) out.push_back(l);
    }
    return out;
  };
  // Literals held by some row of every member (only these are marked
  // below, so clearing them and the members restores the scratch).
  std::vector<int> touched;
  for (size_t t = 0; t < k; ++t) {
    std::vector<int> seen;
    for (int i : rows[t])
      for (int l : row_lits(i)) seen.push_back(l);
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (int l : seen)
      if (hits[l]++ == 0) touched.push_back(l);
  }
  int ncommon = 0;
  for (int l : touched)
    if (hits[l] == static_cast<int>(k)) common[l] = 1, ++ncommon;
  if (ncommon > 0) {
    // The chosen row of each member and the literals in all of them.
    int m0 = ncommon;
    for (size_t t = 0; t < k; ++t) {
      int best = -1, best_cnt = -1;
      for (int i : rows[t]) {
        int cnt = 0;
        for (int l : row_lits(i)) cnt += common[l];
        if (cnt > best_cnt) best_cnt = cnt, best = i;
      }
      m0 = std::min(m0, best_cnt);
      for (int l : row_lits(best)) ++in_all[l];
    }
    for (int l : touched)
      if (in_all[l] == static_cast<int>(k) && (m0 < kManyCommon || lit_value(C, l) > 0))
        clique->push_back(l);
  }
  for (size_t t = 0; t < k; ++t) member[(*clique)[t]] = 0;
  for (int l : touched) hits[l] = 0, common[l] = 0, in_all[l] = 0;
}

// Whether seed literal s conflicts with a literal fixed at 1 while a
// best-cut record takes the fixing; the seed's literal is then 0, and the
// fixing goes to the record's bounds. Without a record the seed is grown
// as any other.
bool fixed_by_neighbour(imply_call &C, int s) {
  if (!C.g || !C.best) return false;
  int cnt = 0;
  cgraph_get_adj_edges(C.g, s, &cnt, nullptr);
  std::vector<int> adj(cnt);
  if (cnt) cgraph_get_adj_edges(C.g, s, &cnt, adj.data());
  for (int l : adj) {
    const int k = col_of(C, l);
    if (l >= 2 * C.n || C.cg->col_lb[k] != C.cg->col_ub[k]) continue;
    const bool at_one = l < C.n ? C.cg->col_lb[k] == 1 : C.cg->col_ub[k] == 0;
    if (!at_one) continue;
    const int j = col_of(C, s);
    bound_list_put(&C.best->bounds, s < C.n ? 1 : -1, j, s < C.n ? 0.0 : 1.0);
    return true;
  }
  return false;
}

double clique_violation(const imply_call &C, const std::vector<int> &lits) {
  double sum = 0;
  for (int l : lits) sum += lit_value(C, l);
  return sum - 1;
}

// Clique from one GUB row: among the unused GUB rows without the seed's
// column, the row whose neighbour literals (valued inside (0.01, 0.99))
// weigh most, with at least two of them and the seed violating the cut by
// more than the larger of 0.1 and the threshold; the cut is the seed and
// every neighbour literal of that row (all lie in the row, all conflict
// with the seed). The funnel's result, 0 when no row qualifies.
int gub_row_clique(imply_call &C, int s, const std::vector<int> &nb, double thr, int *counter,
                   int limit) {
  const lpdata &lp = *C.ctx->view.lp;
  const int j = col_of(C, s);
  if (C.row_count.size() < static_cast<size_t>(lp.m)) {
    C.row_excluded.assign(lp.m, 0), C.row_count.assign(lp.m, 0), C.row_sum.assign(lp.m, 0.0);
  }
  if (C.lit_nb.size() < 2 * static_cast<size_t>(C.n)) C.lit_nb.assign(2 * C.n, 0);
  char *excluded = C.row_excluded.data(), *is_nb = C.lit_nb.data();
  int *count = C.row_count.data();
  double *sum = C.row_sum.data();
  for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p)
    excluded[lp.acol->indices[p]] = 1;
  std::vector<int> counted;  // rows whose count and sum left zero
  for (int m : nb) {
    const double xv = C.x[col_of(C, m)];
    if (!(xv > kRowLo && xv < kRowHi)) continue;
    for (int i : rows_of(C, m))
      if (!excluded[i] && !C.row_used[i]) {
        if (count[i]++ == 0) counted.push_back(i);
        sum[i] += lit_value(C, m);
      }
  }
  const double v = lit_value(C, s);
  constexpr int kLeastCounted = 2;
  int best = -1;
  double best_gain = std::max(kRowGain, thr);
  for (int i = 0; i < lp.m; ++i)
    if (count[i] >= kLeastCounted && sum[i] + v - 1 > best_gain)
      best_gain = sum[i] + v - 1, best = i;
  for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p)
    excluded[lp.acol->indices[p]] = 0;
  for (int i : counted) count[i] = 0, sum[i] = 0.0;
  if (best < 0) return 0;
  for (int m : nb) is_nb[m] = 1;
  std::vector<int> lits{s};
  for (int p = lp.arow->starts[best]; p < lp.arow->starts[best + 1]; ++p) {
    const int m = row_literal(C, best, lp.arow->indices[p], lp.arow->values[p]);
    if (m >= 0 && is_nb[m]) lits.push_back(m);
  }
  for (int m : nb) is_nb[m] = 0;
  const int got = file_clique(C, lits, counter, limit);
  if (got == CUT_FILED) C.row_used[best] = 1;
  return got;
}

// Extends the clique and files it when violated by more than thr; the
// funnel's result, 0 when it is not violated enough.
int extend_and_file(imply_call &C, std::vector<int> clique, double thr, int *counter, int limit) {
  find_over_lap_gub(C, &clique);
  if (clique.size() < 2 || !(clique_violation(C, clique) > thr)) return 0;
  return file_clique(C, clique, counter, limit);
}

// Grows a clique from seed literal s over its neighbours; the funnel's
// result, 0 when nothing was filed.
int grow_from(imply_call &C, int s, double thr, int *counter, int limit) {
  if (fixed_by_neighbour(C, s)) return 0;
  const double v = lit_value(C, s);
  std::vector<int> nb = neighbours(C, s);
  if (nb.empty()) return 0;
  std::stable_sort(nb.begin(), nb.end(),
                   [&](int a, int b) { return lit_value(C, a) > lit_value(C, b); });
  const bool pairs_only = C.ctx->cur_depth >= kPairDepth;
  if (pairs_only) {
    for (int m : nb)
      if (v + lit_value(C, m) - 1 > thr) return file_clique(C, {s, m}, counter, limit);
    return 0;
  }
  const bool collected = lit_value(C, nb[0]) > kT1;
  if (!collected && !(v > std::max(thr, kT2)) && v < kQuarter) return 0;
  const int row_got = gub_row_clique(C, s, nb, thr, counter, limit);
  if (row_got != 0 || !collected) return row_got;
  std::vector<int> clique{s};
  std::vector<std::vector<int>> crows{rows_of(C, s)};
  for (int m : nb) {
    if (lit_value(C, m) <= kT1) break;  // the rest cannot add to the violation
    const std::vector<int> rm = rows_of(C, m);
    bool all = true;
    for (size_t t = 1; t < clique.size() && all; ++t) all = conflict(C, m, rm, clique[t], crows[t]);
    if (!all) continue;
    clique.push_back(m), crows.push_back(rm);
  }
  if (clique.size() < 2) return 0;
  const int got = extend_and_file(C, clique, thr, counter, limit);
  if (got != 0) return got;
  // A smaller head of the clique may extend through wider common rows.
  constexpr size_t kTriangle = 3, kPair = 2;
  for (size_t head : {kTriangle, kPair}) {
    if (clique.size() <= head) continue;
    const int g = extend_and_file(C, std::vector<int>(clique.begin(), clique.begin() + head), thr,
                                  counter, limit);
    if (g != 0) return g;
  }
  return 0;
}

struct seed {
  int col;
  float value;
};

}  // namespace

int bnb_check_imply_cuts(cut_ctx *ctx, cutgenar *cg, int *counter, int limit, double x,
                         const double *point, best_cut *best) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (!lp.arow || !lp.acol || !cg->row_rhs) return 0;
  int result = 0;
  std::vector<int> excluded(lp.n, 0);
  if (ctx->cur_depth == 0 &&
      scan_for_3_gub_fracs_cuts(ctx, cg, counter, limit, x, point, &excluded) == 1)
    result = 1;
  const cgraph *g = static_cast<const cgraph *>(*sv.cgraph);
  if (g && g->n != lp.n) g = nullptr;
  // The seed passes need the conflict graph, and a nested solve below the
  // second level runs without them.
  const bool light = sv.nested && sv.sub_level < 2;
  if (!light && g) {
    imply_call C{};
    C.ctx = ctx, C.cg = cg, C.x = point, C.g = g, C.n = lp.n, C.best = best;
    C.used.assign(lp.n, 0), C.row_used.assign(lp.m, 0);
    classify_gub_rows(C);
    std::vector<seed> seeds;
    for (int p = 0; p < sv.ip->nint; ++p) {
      const int j = sv.ip->intlist[p];
      if (binary(C, j) && point[j] > kT2 && point[j] < 1 - kT2 && !excluded[j])
        seeds.push_back({j, static_cast<float>(point[j])});
    }
    std::stable_sort(seeds.begin(), seeds.end(),
                     [](const seed &a, const seed &b) { return a.value < b.value; });
    bool stop = false;
    for (auto it = seeds.rbegin(); it != seeds.rend() && !stop; ++it) {
      if (C.used[it->col]) continue;
      const int got = grow_from(C, it->col, x, counter, limit);
      if (got == CUT_FILED) result = 1;
      stop = got == CUT_REFUSED;
    }
    for (auto it = seeds.begin(); it != seeds.end() && !stop; ++it) {
      if (C.used[it->col]) continue;
      const int got = grow_from(C, it->col + lp.n, x, counter, limit);
      if (got == CUT_FILED) result = 1;
      stop = got == CUT_REFUSED;
    }
  }
  // General plant-location rows: the knapsack rows the classification
  // marked as holding a pair of binaries that cannot both be 1.
  for (int i = 0; i < lp.m; ++i) {
    if ((cg->row_used && cg->row_used[i]) || lp.rowclass[i] != RCLS_KNAPSACK) continue;
    if (!lp.rowmark || !(lp.rowmark[i] & ROWM_CONFLICT)) continue;
    const int got =
        gen_cuts_gen_plant_loc_row(i, ctx, cg, cg->row_rhs, counter, x, limit, point, 1, 1);
    if (got < 0) break;
    if (got > 0) {
      result = 1;
      if (cg->row_used) cg->row_used[i] = 1;
    }
  }
  return result;
}
