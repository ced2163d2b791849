// GUB cover cuts: knapsack rows whose binaries lie in GUB sets.
//
// A GUB set is a set-packing row (class 3, or 15 read with its signs
// reversed) or a pooled inequality clique cut: at most one of its binaries
// is 1. bnb_gub finds the candidate rows (flagged by the classification as
// holding several binaries of set-packing rows) whose members touch GUB
// sets directly or through their upper links, builds the GUB index once,
// and separates the lifted GUB cover of each knapsack (gubcov): the row's
// own knapsack over its binaries when a side of the row is nearly tight at
// the point ("GUB1" the <= side, "GUB2" the >= side of an equality), and
// the knapsack of the row with its linked columns replaced by their
// binaries. Cuts are strengthened and filed under the tag "GUB".
//
// A row found to have two of its knapsack binaries in one GUB set (those
// of the row itself or of its linked knapsack) gets the GUB-overlap row
// flag; only such rows are separated, and the direct pass does not repeat
// the overlap count for them. Every per-call count is kept in typed
// storage of the call and the per-column scratch of the cut-generator
// arrays is left zero.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"

namespace {

constexpr double kEpsRow = 0.001;  // least cover tolerance of row knapsacks
constexpr double kInf = 1e28;      // infinite bounds

bool gub_row(const lpdata &lp, int i) {
  return lp.rowclass[i] == RCLS_SETPACK || lp.rowclass[i] == RCLS_SETPACK_R;
}

bool is_binary(const search_view &sv, const cutgenar *cg, int j) {
  return sv.ip->intmap[j] >= 0 && cg->col_lb[j] == 0 && cg->col_ub[j] == 1;
}

// Candidate row kinds.
enum class cand_kind { direct, linked, mixed };
struct candidate {
  int row;
  cand_kind kind;
};

struct gub_call {
  cut_ctx *ctx;
  const search_view *sv;
  cutgenar *cg;
  const double *x;
  gub_index gi;
  std::vector<int> marker;  // per column: 1-based position among the knapsack's binaries
  int table_rows = 0;
  int max_len = 0;
};

void add_set(gub_call &C, int id, bool reversed, int nnz, const int *cols, const double *vals) {
  gub_index &gi = C.gi;
  gi.ids.push_back(id);
  gi.reversed.push_back(reversed ? 1 : 0);
  gi.members.emplace_back();
  gi.coefs.emplace_back();
  for (int t = 0; t < nnz; ++t) {
    const int j = cols[t];
    if (!is_binary(*C.sv, C.cg, j) || std::fabs(vals[t]) != 1.0) continue;
    gi.members.back().push_back(j);
    gi.coefs.back().push_back(vals[t]);
  }
}

}  // namespace

void bnb_gub_index(cut_ctx *ctx, cutgenar *cg, gub_index *gi) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  const int n = lp.n, m = lp.m;
  *gi = gub_index{};
  gub_call C{ctx, &ctx->view, cg, nullptr, {}, {}, 0, 0};
  for (int i = 0; i < m; ++i) {
    if (!gub_row(lp, i)) continue;
    const int s = lp.arow->starts[i];
    add_set(C, i, lp.rowclass[i] == RCLS_SETPACK_R, lp.arow->starts[i + 1] - s,
            lp.arow->indices + s, lp.arow->values + s);
  }
  for (int t = 0; t < cg->clique_list_len; ++t) {
    const int k = cg->clique_list[t];
    char st = 0, sense = 0, cls = 0;
    int nnz = 0, *cols = nullptr;
    double *vals = nullptr, rhs = 0;
    ZQgetCutPrt(ctx->model, k, &st, &sense, &cls, &nnz, &cols, &vals, &rhs);
    add_set(C, m + k, sense == 'G', nnz, cols, vals);
  }
  gub_index &out = C.gi;
  const int G = static_cast<int>(out.ids.size());
  out.start.assign(n + 2, 0);
  for (int s = 0; s < G; ++s)
    for (int j : out.members[s]) ++out.start[j + 1];
  for (int j = 0; j < n; ++j) out.start[j + 1] += out.start[j];
  out.elem.assign(out.start[n], 0);
  std::vector<int> fill(out.start.begin(), out.start.begin() + n);
  for (int s = 0; s < G; ++s)
    for (int j : out.members[s]) out.elem[fill[j]++] = s;
  out.count.assign(G, 0);
  out.weight.assign(G, 0);
  *gi = std::move(out);
}

namespace {

// Side test of a knapsack: the binaries' slack of the <= side (q - s) and
// of the >= side (s - p), with the other columns at their bounds.
struct side_test {
  int code = 0;   // 1 <= side, 2 >= side of an equality, 3 both, -1 neither, 0 no members
  int k = 0;      // members
  double p = 0, q = 0;
};

// Row r as stored (e = -1 for a G row): marks its binaries and tests its sides.
side_test getrow1(gub_call &C, int r) {
  const lpdata &lp = *C.sv->lp;
  side_test T;
  const int cls = lp.rowclass[r];
  if (cls == RCLS_REMOVED || cls == RCLS_NONLINEAR || !(lp.rowflags[r] & ROWF_MANYGUB)) return T;
  const int e = lp.rowtype[r] == LPD_ROW_GE ? -1 : 1;
  const double b = C.cg->row_rhs[r];
  T.p = T.q = e * b;
  double s = 0;
  int nb = 0;
  bool p_inf = false, q_inf = false;
  for (int t = lp.arow->starts[r]; t < lp.arow->starts[r + 1]; ++t) {
    const int j = lp.arow->indices[t];
    const double g = e * lp.arow->values[t];
    ++T.k;
    if (is_binary(*C.sv, C.cg, j)) {
      C.marker[j] = ++nb;
      s += C.x[j] * g;
    } else if (C.cg->col_lb[j] != C.cg->col_ub[j]) {
      const double lo = C.cg->col_lb[j], up = C.cg->col_ub[j];
      const bool lo_inf = lo <= -kInf, up_inf = up >= kInf;
      const double hi = g > 0 ? up : lo, low = g > 0 ? lo : up;
      if ((g > 0 ? up_inf : lo_inf)) p_inf = true; else T.p -= g * hi;
      if ((g > 0 ? lo_inf : up_inf)) q_inf = true; else T.q -= g * low;
    }
  }
  const double h = (std::fabs(b) + 1) / 2;
  const bool eq = lp.rowtype[r] == LPD_ROW_EQ;
  if (!q_inf && T.q - s < h) T.code = eq && !p_inf && s - T.p < h ? 3 : 1;
  else T.code = eq && !p_inf && s - T.p < 0.5 ? 2 : -1;
  return T;
}

// Marks the binaries of a member list; side test of its <= side.
side_test getrow2(gub_call &C, const std::vector<int> &cols, const std::vector<double> &a,
                  double b, int *nbin) {
  side_test T;
  T.p = T.q = b;
  *nbin = 0;
  const double h = (std::fabs(b) + 1) / 2;
  if (cols.empty()) return T.code = b < h ? 1 : -1, T;
  double s = 0;
  bool q_inf = false;
  for (size_t t = 0; t < cols.size(); ++t) {
    const int j = cols[t];
    const double g = a[t];
    ++T.k;
    if (is_binary(*C.sv, C.cg, j)) {
      C.marker[j] = ++*nbin;
      s += C.x[j] * g;
    } else {
      const double lo = C.cg->col_lb[j], up = C.cg->col_ub[j];
      const double low = g > 0 ? lo : up;
      if (std::fabs(low) >= kInf) q_inf = true;
      else T.q -= g * low;
    }
  }
  T.code = !q_inf && T.q - s < h ? 1 : -1;
  return T;
}

// 1 when a GUB set holds two or more marked binaries of row r (the row
// then gets the overlap flag); the per-set counts are zero again after.
int gubprp(gub_call &C, int r, const std::vector<int> &cols) {
  std::vector<int> touched;
  int best = 0;
  for (int j : cols) {
    if (C.marker[j] <= 0) continue;
    for (int e = C.gi.start[j]; e < C.gi.start[j + 1]; ++e) {
      const int s = C.gi.elem[e];
      if (C.gi.count[s]++ == 0) touched.push_back(s);
      best = std::max(best, C.gi.count[s]);
    }
  }
  for (int s : touched) C.gi.count[s] = 0;
  if (best < 2) return 0;
  if (r >= 0) C.sv->lp->rowflags[r] |= ROWF_GUBOVERLAP;
  return 1;
}

void clear_marker(gub_call &C, const std::vector<int> &cols) {
  for (int j : cols) C.marker[j] = 0;
}

// Strengthens and files one cut; the funnel's result (1 filed).
int file_cut(gub_call &C, gubcov_out &cut, const char *name, int room, int *counter) {
  const search_view &sv = *C.sv;
  double rhs = cut.rhs;
  const int nnz = static_cast<int>(cut.cols.size());
  bnb_improve_cut(nnz, cut.coef.data(), C.x, nullptr, nullptr, &rhs, sv.cut_tol, cut.cols.data(),
                  1, name, C.ctx, C.cg, 1);
  return bnb_add_cut(C.ctx, room, 1, nnz, cut.cols.data(), cut.coef.data(), sv.zero_tol, rhs,
                     counter, 0, C.cg->row_rhs, 0, "GUB");
}

// Members of row r as stored (columns and raw coefficients).
void row_members(const lpdata &lp, int r, std::vector<int> *cols, std::vector<double> *a) {
  cols->assign(lp.arow->indices + lp.arow->starts[r], lp.arow->indices + lp.arow->starts[r + 1]);
  a->assign(lp.arow->values + lp.arow->starts[r], lp.arow->values + lp.arow->starts[r + 1]);
}

// Result of one try: the count of filed cuts grows; false ends the call.
bool try_knapsack(gub_call &C, const std::vector<int> &cols, const std::vector<double> &a,
                  double cap, double min_viol, double eps, int mode, int sigma, const char *name,
                  int room, int *counter, int *filed) {
  gubcov_out cut;
  const int rc = gubcov(C.ctx, static_cast<int>(cols.size()), cols.data(), a.data(), cap, min_viol,
                        eps, mode, C.x, &C.gi, C.cg->col_lb, C.cg->col_ub, 2 * C.max_len,
                        C.table_rows, C.marker.data(), sigma, &cut);
  if (rc != 1 || cut.cols.empty()) return true;
  const int got = file_cut(C, cut, name, room, counter);
  if (got == CUT_FILED) ++*filed;
  return got != CUT_REFUSED;
}

bool direct_pass(gub_call &C, int r, double tol2, int room, int *counter, int *filed) {
  lpdata &lp = *C.sv->lp;
  std::vector<int> cols;
  std::vector<double> a;
  row_members(lp, r, &cols, &a);
  const side_test T = getrow1(C, r);
  bool go = true;
  if (T.code > 0 && !(lp.rowflags[r] & ROWF_GUBOVERLAP)) gubprp(C, r, cols);
  const bool overlap = lp.rowflags[r] & ROWF_GUBOVERLAP;
  const double eps = std::max(kEpsRow, C.sv->cut_tol);
  const int sigma = lp.rowtype[r] == LPD_ROW_GE ? -1 : 1;
  if ((T.code == 1 || T.code == 3) && T.k <= C.max_len && overlap)
    go = try_knapsack(C, cols, a, T.q, tol2, eps, 1, sigma, "GUB1", room, counter, filed);
  if (go && (T.code == 2 || T.code == 3) && T.k < C.max_len && overlap)
    go = try_knapsack(C, cols, a, T.p, tol2, eps, 2, sigma, "GUB2", room, counter, filed);
  clear_marker(C, cols);
  return go;
}

bool link_pass(gub_call &C, int r, int sigma, double viol, int room, int *counter, int *filed) {
  const lpdata &lp = *C.sv->lp;
  std::vector<int> cols;
  std::vector<double> a;
  for (int t = lp.arow->starts[r]; t < lp.arow->starts[r + 1]; ++t) {
    const int j = lp.arow->indices[t];
    if (C.cg->col_lb[j] == C.cg->col_ub[j]) continue;
    cols.push_back(j), a.push_back(sigma * lp.arow->values[t]);
  }
  double b = sigma * C.cg->row_rhs[r];
  if (gen_knapsack_cov2(C.ctx, &cols, &a, &b, C.cg, C.x) == 2) return true;
  drop_small_terms(C.cg, &cols, &a, &b);
  int nbin = 0;
  const side_test T = getrow2(C, cols, a, b, &nbin);
  bool go = true;
  if (T.code == 1 && T.k <= C.max_len && nbin >= 2 && gubprp(C, r, cols) == 1)
    go = try_knapsack(C, cols, a, T.q, viol, C.sv->cut_tol, 1, 1, "GUB1", room, counter, filed);
  clear_marker(C, cols);
  return go;
}

// The classification's mark of rows holding more than three binaries of
// set-packing rows: the search classifies its rows without the per-column
// links that set it, so the rule is applied here.
void mark_many_gub(gub_call &C, int r, const std::vector<char> &in_gub_row) {
  constexpr int kManyGub = 3;
  lpdata &lp = *C.sv->lp;
  if (lp.rowflags[r] & ROWF_MANYGUB) return;
  int cnt = 0;
  for (int t = lp.arow->starts[r]; t < lp.arow->starts[r + 1]; ++t)
    cnt += in_gub_row[lp.arow->indices[t]];
  if (cnt > kManyGub) lp.rowflags[r] |= ROWF_MANYGUB;
}

// Candidate rows and the longest GUB set; false when there is nothing to try.
bool find_candidates(gub_call &C, std::vector<candidate> *cands) {
  const lpdata &lp = *C.sv->lp;
  const int n = lp.n;
  std::vector<int> col_sets(n, 0);
  for (size_t s = 0; s < C.gi.members.size(); ++s) {
    for (int j : C.gi.members[s]) ++col_sets[j];
    C.table_rows = std::max(C.table_rows, static_cast<int>(C.gi.members[s].size()));
  }
  if (C.gi.ids.empty()) return false;
  std::vector<char> in_gub_row(n, 0);
  for (size_t s = 0; s < C.gi.ids.size(); ++s)
    if (C.gi.ids[s] < lp.m)
      for (int j : C.gi.members[s]) in_gub_row[j] = 1;
  for (int r = 0; r < lp.m; ++r) {
    if (gub_row(lp, r)) continue;
    mark_many_gub(C, r, in_gub_row);
    if (!(lp.rowflags[r] & ROWF_MANYGUB)) continue;
    int direct = 0, linked = 0;
    for (int t = lp.arow->starts[r]; t < lp.arow->starts[r + 1]; ++t) {
      const int j = lp.arow->indices[t];
      if (C.cg->col_lb[j] == C.cg->col_ub[j]) continue;
      if (col_sets[j] > 0) { ++direct; continue; }
      const int l = C.cg->ivub_link[j];
      const int y = l <= 0 ? -1 : (l - 1 < n ? l - 1 : l - 1 - n);
      if (y >= 0 && col_sets[y] > 0) ++linked;
    }
    C.table_rows = std::max(C.table_rows, direct + linked);
    if (direct + linked < 2) continue;
    if (linked == 0) cands->push_back({r, cand_kind::direct});
    else if (direct <= 1) cands->push_back({r, cand_kind::linked});
    else cands->push_back({r, cand_kind::mixed});
  }
  return !cands->empty();
}

}  // namespace

int bnb_gub(cut_ctx *ctx, cutgenar *cg, const double *x, int room, int *counter, double tol2,
            double viol) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (!lp.arow || !cg->row_rhs || room <= 0) return 0;
  gub_call C{ctx, &sv,
             cg,  x,
             {},  std::vector<int>(lp.n, 0),
             0,   cg->max_cut_len > 0 ? cg->max_cut_len : 1000};
  bnb_gub_index(ctx, cg, &C.gi);
  std::vector<candidate> cands;
  if (!find_candidates(C, &cands)) return 0;
  int filed = 0;
  for (const candidate &c : cands) {
    if (c.kind == cand_kind::linked) continue;
    if (!direct_pass(C, c.row, tol2, room, counter, &filed)) return filed;
  }
  for (const candidate &c : cands) {
    if (c.kind == cand_kind::direct || !(lp.rowflags[c.row] & ROWF_MANYGUB)) continue;
    const int t = lp.rowtype[c.row];
    if ((t == LPD_ROW_LE || t == LPD_ROW_EQ) &&
        !link_pass(C, c.row, 1, viol, room, counter, &filed))
      return filed;
    if ((t == LPD_ROW_GE || t == LPD_ROW_EQ) &&
        !link_pass(C, c.row, -1, viol, room, counter, &filed))
      return filed;
  }
  return filed;
}
