// Quadratic transfer of the continuous presolve: a column singleton of an
// equality row whose one quadratic objective term is a cross term with a
// partner column of the same row is substituted out. With the row
//   a x_v + sum_k a_k x_k = b
// the term q x_v x_p becomes J b x_p - J sum_k a_k x_k x_p with J = q/a, so
// the partner takes a linear cost J b and every other column of the row a
// new quadratic term with the partner. The new terms are collected on the
// working record and added to the reduced model by its builder.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model.h"
#include "presolve/cont/cont_presolve.h"

namespace {

inline bool live_ent_row(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && g.colcnt[e.idx] >= 0;
}
inline bool live_ent_col(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && cpre_live_row(g, e.idx);
}

struct qp_cand {
  int v, r, p;
  double a, q;
};

// Sorts the transfer terms by their index pair, adds up the terms of one
// pair and drops the ones that cancel.
void tidy_terms(genpredata &g) {
  const size_t nt = g.qt_val.size();
  std::vector<size_t> ord(nt);
  for (size_t t = 0; t < nt; ++t) ord[t] = t;
  std::stable_sort(ord.begin(), ord.end(), [&](size_t x, size_t y) {
    return g.qt_c1[x] != g.qt_c1[y] ? g.qt_c1[x] < g.qt_c1[y] : g.qt_c2[x] < g.qt_c2[y];
  });
  std::vector<int> c1, c2;
  std::vector<double> val;
  c1.reserve(nt), c2.reserve(nt), val.reserve(nt);
  bool merged = false;
  for (size_t t : ord) {
    if (!val.empty() && c1.back() == g.qt_c1[t] && c2.back() == g.qt_c2[t]) {
      val.back() += g.qt_val[t];
      merged = true;
      continue;
    }
    c1.push_back(g.qt_c1[t]);
    c2.push_back(g.qt_c2[t]);
    val.push_back(g.qt_val[t]);
  }
  g.qt_c1.clear(), g.qt_c2.clear(), g.qt_val.clear();
  for (size_t t = 0; t < val.size(); ++t) {
    if (merged && val[t] == 0.0) continue;
    g.qt_c1.push_back(c1[t]);
    g.qt_c2.push_back(c2[t]);
    g.qt_val.push_back(val[t]);
  }
}

}  // namespace

int check_qp_transfer_vars(genpredata &g, ZQmodel *model, genpre_size *sz, cont_poststack *ps) {
  if (g.nqnz <= 0 || !g.qobj || g.colnl.empty()) return 0;
  for (int i = 0; i < g.m; ++i)
    if (cpre_live_row(g, i) && cpre_nl_row(g, i)) return 0;
  const double z = g.ztol, s = g.sense;
  const int nc = g.ncol;
  // Candidates: implied free nonlinear column singletons of linear equality rows.
  std::vector<int> crow(nc, -1);
  std::vector<double> ccoef(nc, 0.0);
  bool any = false;
  for (int j = 0; j < nc; ++j) {
    if (g.colcnt[j] != 1 || !cpre_nl_col(g, j)) continue;
    int r = -1;
    double a = 0;
    for (const cpre_ent &e : g.col[j])
      if (live_ent_col(g, e)) {
        r = e.idx, a = e.val;
        break;
      }
    if (r < 0 || g.rowtype[r] != 0 || cpre_nl_row(g, r) || std::fabs(a) <= z) continue;
    if (!cpre_implied_free(g, r, j, a)) continue;
    crow[j] = r, ccoef[j] = a;
    any = true;
  }
  if (!any) return 0;
  // Quadratic terms of the objective touching each column.
  std::vector<int> touch(nc, 0), partner(nc, -1);
  std::vector<double> qval(nc, 0.0);
  for (int t = 0; t < model->nqc_nnz; ++t) {
    if (model->qc_entry_row[t] != -1 || model->qc_val[t] == 0.0) continue;
    const int c1 = model->qc_col1[t], c2 = model->qc_col2[t];
    if (!cpre_live_col(g, c1) || !cpre_live_col(g, c2)) {
      // A term with a fixed column is a linear part of the other one, which
      // the transfer could not carry: it counts for both.
      ++touch[c1];
      if (c2 != c1) ++touch[c2];
    } else if (c1 == c2) {
      touch[c1] += 2;
    } else {
      ++touch[c1], ++touch[c2];
      partner[c1] = c2, partner[c2] = c1;
      qval[c1] = qval[c2] = model->qc_val[t];
    }
  }
  // Selection: one column per row; the partner and the row's other columns
  // take new terms, so none of them is selected afterwards.
  std::vector<char> excluded(nc, 0), row_used(g.m, 0);
  std::vector<qp_cand> sel;
  for (int v = 0; v < nc; ++v) {
    if (crow[v] < 0 || excluded[v] || touch[v] != 1) continue;
    const int p = partner[v], r = crow[v];
    if (p < 0 || !cpre_live_col(g, p) || row_used[r]) continue;
    double G = 0;
    for (const cpre_ent &e : g.row[r])
      if (e.idx == p && live_ent_row(g, e)) G = e.val;
    const double q = qval[v], a = ccoef[v];
    if (G == 0.0 || !((-G * s) * q * a > 0)) continue;
    sel.push_back({v, r, p, a, q});
    row_used[r] = 1;
    for (const cpre_ent &e : g.row[r])
      if (live_ent_row(g, e)) excluded[e.idx] = 1;
  }
  if (sel.empty()) return 0;
  if (g.qt_mark.empty()) g.qt_mark.assign(nc, 0);
  size_t room = 0;
  for (const qp_cand &c : sel) room += g.rowlen[c.r];
  g.qt_c1.reserve(g.qt_c1.size() + room);
  g.qt_c2.reserve(g.qt_c2.size() + room);
  g.qt_val.reserve(g.qt_val.size() + room);
  for (const qp_cand &c : sel) {
    const int v = c.v, r = c.r, p = c.p;
    const double a = c.a, J = c.q / a, cv = g.cost[v], b = g.rhs[r];
    if (!genpre_store_elimination_row_qp(g, ps, r, v, p, J * a)) return 3;
    g.colnl[p] = 1;
    g.cost[p] += b * J;
    for (const cpre_ent &e : g.row[r]) {
      if (e.idx == v || !live_ent_row(g, e)) continue;
      const int k = e.idx;
      g.colnl[k] = 1;
      g.qt_c1.push_back(std::min(k, p));
      g.qt_c2.push_back(std::max(k, p));
      g.qt_val.push_back(k == p ? -2 * J * e.val : -J * e.val);
      g.cost[k] += e.val * (-cv / a);
      cpre_mark_col(g, k);
    }
    cpre_mark_col(g, p);
    g.qt_mark[v] = 1;
    cpre_touch_col(g, v);
    if (!genpre_delete_row(r, g, ps, sz, 1)) return 3;
    g.colcnt[v] = -1;
    --sz->cols;
    g.objconst -= b * (-cv / a);
  }
  tidy_terms(g);
  return 1;
}
