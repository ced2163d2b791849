// Cuts of a column that must cover the flow of columns switched by the
// binaries of one GUB ("DISAGG").
//
// A row read as sum_k a_k x_k - kappa x_j <= -rho, where every x_k >= 0 is
// switched off by its own binary literal l_k (x_k = 0 when l_k = 0) and the
// literals are distinct members of one GUB, says x_j >= (sum_k a_k x_k +
// rho) / kappa. At most one literal is on, so at most one x_k flows:
//  - on an equality, x_j - sum_S c_k x_k + I sum_S l_k <= u_j with c_k =
//    a_k / kappa and I = u_j - rho / kappa for any subset S of the entries
//    (with l_k on, x_j - c_k x_k is rho / kappa; with every literal of S off
//    the cut is x_j <= u_j);
//  - several such rows of one column in one GUB give x_j >= sum c x + sum
//    (rho_r / kappa_r - H) l + H with H the smallest rho_r / kappa_r: the
//    literal on names the row whose bound holds, with every literal off
//    each row still asks x_j >= rho_r / kappa_r >= H.
// A column of a row x_j <= (t b + |K| x_p) / |a| with one other column p
// hands its records over to p, so that rows of different columns bounded
// by one p meet in one group.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr int kMinRecordDoubles = 400;  // the work array must hold 100 records of four doubles
constexpr int kRecordDoubles = 4;
constexpr double kMinColumn = 0.001;    // columns below it at the point are passed over
constexpr double kMinRoom = 0.001;      // least room kappa u_j - rho of an equality record
constexpr double kNegTerm = -1e-5;      // entries whose term lies below it join the cut
constexpr double kMinLift = 1e-5;       // least lift of a binary over H
constexpr double kInfBound = 1e8;       // upper bounds beyond it are infinite

// One row read as sum_k o a_k x_k - kappa x_j <= -rho.
struct gub_record {
  int j;        // the covering column
  int code;     // row + 1, negated when the row is read negated (o = -1)
  int gub;      // the GUB of the entries' literals
  double rho;
  double kappa;
};

int record_row(const gub_record &R) { return std::abs(R.code) - 1; }
double record_sign(const gub_record &R) { return R.code > 0 ? 1.0 : -1.0; }

struct gubcov_env {
  cut_ctx *ctx;
  cutgenar *cg;
  const double *x;
  std::vector<int> col_gub;
  std::vector<int> mark;  // per column, zero between uses
};

// The literal of an upper link (p <= n: binary p - 1; p > n: its
// complement) as binary + 1, negated for the complement; 0 none.
int link_literal(int p, int n) {
  if (p <= 0) return 0;
  return p <= n ? p : -(p - n);
}

double literal_value(const double *x, int lit) {
  return lit > 0 ? x[lit - 1] : 1 - x[-lit - 1];
}

bool unfixed(const cutgenar *cg, int c) { return cg->col_lb[c] != cg->col_ub[c]; }

// The record of row r read with orientation o, or false when the row has
// none: more than one positive entry, each at lower bound 0 and switched
// by a distinct binary of one GUB, and a single other entry.
bool make_record(gubcov_env &E, int r, double o, gub_record *out) {
  const lmat *ar = E.ctx->view.lp->arow;
  const int n = E.ctx->view.lp->n;
  int j = -1, gub = -1;
  double aj = 0;
  bool ok = true;
  std::vector<int> bins;
  for (int q = ar->starts[r]; q < ar->starts[r + 1] && ok; ++q) {
    const int c = ar->indices[q];
    if (!unfixed(E.cg, c)) continue;
    const double oa = o * ar->values[q];
    if (oa <= 0) {
      j = c, aj = oa;
      continue;
    }
    const int lit = link_literal(E.cg->ivub_link[c], n);
    const int y = std::abs(lit) - 1;
    const int g = lit != 0 ? E.col_gub[y] : 0;
    ok = E.cg->col_lb[c] == 0 && lit != 0 && g != 0 && (g > 0) == (lit > 0) && !E.mark[y] &&
         (gub < 0 || std::abs(g) - 1 == gub);
    if (!ok) break;
    E.mark[y] = 1, bins.push_back(y), gub = std::abs(g) - 1;
  }
  for (int y : bins) E.mark[y] = 0;
  if (!ok || j < 0) return false;
  *out = gub_record{j, o > 0 ? r + 1 : -(r + 1), gub, -o * E.cg->row_rhs[r], -aj};
  return true;
}

void collect(gubcov_env &E, std::vector<gub_record> &recs, size_t cap) {
  const lpdata &lp = *E.ctx->view.lp;
  for (int r = 0; r < lp.m && recs.size() < cap; ++r) {
    if (!(lp.rowflags[r] & 0x10000) || lp.rowclass[r] == RCLS_REMOVED) continue;
    if (lp.rowtype[r] == LPD_ROW_FREE) continue;
    double o = lp.rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
    int F = 0, G = 0;
    for (int q = lp.arow->starts[r]; q < lp.arow->starts[r + 1]; ++q) {
      if (!unfixed(E.cg, lp.arow->indices[q])) continue;
      (o * lp.arow->values[q] > 0 ? F : G)++;
    }
    if (F == 1) {
      if (lp.rowtype[r] != LPD_ROW_EQ || G < 2) continue;
      o = -o, std::swap(F, G);
    }
    gub_record R{};
    if (F > 1 && G == 1 && make_record(E, r, o, &R)) recs.push_back(R);
  }
}

// Column order of the cut's terms with equal columns merged.
void merge_terms(std::vector<int> &ind, std::vector<double> &val) {
  std::vector<std::pair<int, double>> t(ind.size());
  for (size_t k = 0; k < ind.size(); ++k) t[k] = {ind[k], val[k]};
  std::stable_sort(t.begin(), t.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  ind.clear(), val.clear();
  for (const auto &e : t) {
    if (!ind.empty() && ind.back() == e.first) {
      val.back() += e.second;
    } else {
      ind.push_back(e.first), val.push_back(e.second);
    }
  }
}

// Files the cut when its violation reaches tol (strict: exceeds it).
int file_cut(gubcov_env &E, int limit, int *counter, double tol, bool strict,
             std::vector<int> &ind, std::vector<double> &val, double rhs) {
  merge_terms(ind, val);
  double act = 0;
  for (size_t t = 0; t < ind.size(); ++t) act += val[t] * E.x[ind[t]];
  const double v = act - rhs;
  if (strict ? !(v > tol) : !(v >= tol)) return 0;
  return bnb_add_cut(E.ctx, limit, 1, static_cast<int>(ind.size()), ind.data(), val.data(),
                     E.ctx->view.zero_tol, rhs, counter, 0, nullptr, 0, "DISAGG") == CUT_FILED
             ? 1
             : -1;
}

// The value h of the equality cut of record R at the point (smaller h, more
// violated), and its threshold entry; false when R has no positive entry.
bool equality_value(gubcov_env &E, const gub_record &R, double I, double *h, int *thr) {
  const lmat *ar = E.ctx->view.lp->arow;
  const int r = record_row(R), n = E.ctx->view.lp->n;
  const double o = record_sign(R);
  double best = 0, extra = 0, best_term = 0;
  *thr = -1;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    const double c_k = o * ar->values[q] / R.kappa;
    if (!unfixed(E.cg, c) || !(c_k > 0)) continue;
    const double lam = literal_value(E.x, link_literal(E.cg->ivub_link[c], n));
    const double t = c_k * E.x[c] + (1 - lam) * I, term = c_k * E.x[c] - lam * I;
    if (*thr < 0 || t < best) {
      if (*thr >= 0 && best_term < kNegTerm) extra += best_term;
      best = t, *thr = q, best_term = term;
    } else if (term < kNegTerm) {
      extra += term;
    }
  }
  *h = best + extra;
  return *thr >= 0;
}

// kappa x_j - sum_S o a_k x_k + kappa I sum_S l_k <= kappa u_j over record R.
int equality_cut(gubcov_env &E, const gub_record &R, int thr, double I, int limit, int *counter,
                 double tol) {
  const lmat *ar = E.ctx->view.lp->arow;
  const int r = record_row(R), n = E.ctx->view.lp->n;
  const double o = record_sign(R);
  std::vector<int> ind{R.j};
  std::vector<double> val{R.kappa};
  double rhs = R.kappa * E.cg->col_ub[R.j];
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    const double oa = o * ar->values[q];
    if (!unfixed(E.cg, c) || !(oa > 0)) continue;
    const int lit = link_literal(E.cg->ivub_link[c], n);
    const double lam = literal_value(E.x, lit);
    if (q != thr && !(oa / R.kappa * E.x[c] - lam * I < kNegTerm)) continue;
    ind.push_back(c), val.push_back(-oa);
    ind.push_back(std::abs(lit) - 1), val.push_back(lit > 0 ? R.kappa * I : -R.kappa * I);
    if (lit < 0) rhs -= R.kappa * I;
  }
  return file_cut(E, limit, counter, tol, false, ind, val, rhs);
}

bool any_done(const cutgenar *cg, const std::vector<gub_record> &recs, size_t a, size_t b) {
  for (size_t k = a; k < b; ++k)
    if (cg->row_used[record_row(recs[k])]) return true;
  return false;
}

void mark_done(cutgenar *cg, const std::vector<gub_record> &recs, size_t a, size_t b) {
  for (size_t k = a; k < b; ++k) cg->row_used[record_row(recs[k])] = 1;
}

// Step over the groups of one column: the most violated equality cut.
// False when the funnel refused a cut.
bool column_groups(gubcov_env &E, std::vector<gub_record> recs, int limit, int *counter,
                   double tol, bool *found) {
  const lpdata &lp = *E.ctx->view.lp;
  std::stable_sort(recs.begin(), recs.end(),
                   [](const gub_record &a, const gub_record &b) { return a.j < b.j; });
  for (size_t a = 0, b = 0; a < recs.size(); a = b) {
    for (b = a; b < recs.size() && recs[b].j == recs[a].j; ++b) {
    }
    const int j = recs[a].j;
    const double uj = E.cg->col_ub[j];
    if (!(E.x[j] > kMinColumn) || uj > kInfBound || any_done(E.cg, recs, a, b)) continue;
    int pick = -1, pick_thr = -1;
    double pick_h = 0;
    for (size_t k = a; k < b; ++k) {
      const gub_record &R = recs[k];
      if (lp.rowtype[record_row(R)] != LPD_ROW_EQ || !(R.kappa * uj - R.rho > kMinRoom)) continue;
      double h = 0;
      int thr = -1;
      if (!equality_value(E, R, uj - R.rho / R.kappa, &h, &thr)) continue;
      if (pick < 0 || h < pick_h) pick = static_cast<int>(k), pick_h = h, pick_thr = thr;
    }
    if (pick < 0) continue;
    const gub_record &R = recs[pick];
    if (!(E.x[j] - pick_h - R.rho / R.kappa >= tol)) continue;
    const int got = equality_cut(E, R, pick_thr, uj - R.rho / R.kappa, limit, counter, tol);
    if (got < 0) return false;
    if (got > 0) *found = true, mark_done(E.cg, recs, a, b);
  }
  return true;
}

// A record whose column j is bounded above through a two-column row by a
// partner p (t (a x_j + a_p x_p) <= t b, t a > 0 > t a_p) is handed to p.
void repoint(gubcov_env &E, gub_record &R) {
  const lpdata &lp = *E.ctx->view.lp;
  const lmat *ac = lp.acol, *ar = lp.arow;
  for (int p = ac->starts[R.j]; p < ac->starts[R.j + 1]; ++p) {
    const int r = ac->indices[p];
    const int t = lp.rowtype[r];
    if ((t != LPD_ROW_LE && t != LPD_ROW_GE) || ar->starts[r + 1] - ar->starts[r] != 2) continue;
    const double a = ac->values[p];
    if (!(a * t > 0)) continue;
    const int q = ar->starts[r];
    const int first = ar->indices[q] != R.j ? q : q + 1;
    const double K = ar->values[first] * t;
    const int partner = ar->indices[first];
    if (!(K < 0) || !unfixed(E.cg, partner)) continue;
    R.rho -= t * E.cg->row_rhs[r] / std::fabs(a) * R.kappa;
    R.kappa = -K / std::fabs(a) * R.kappa;
    R.j = partner;
    return;
  }
}

struct slot {
  int col;
  double coef;
  double value;
  int rec;
};

// The cut of one column's records of one GUB; 0 none, 1 filed, -1 refused.
int column_gub_cut(gubcov_env &E, const std::vector<gub_record> &g, size_t a, size_t b,
                   int limit, int *counter, double tol) {
  const lmat *ar = E.ctx->view.lp->arow;
  const int n = E.ctx->view.lp->n;
  double H = 0;
  for (size_t k = a; k < b; ++k) {
    const double q = g[k].rho / g[k].kappa;
    if (k == a || q < H) H = q;
  }
  std::vector<slot> slots;
  std::vector<int> bin_of;
  for (size_t k = a; k < b; ++k) {
    const gub_record &R = g[k];
    const int r = record_row(R);
    const double o = record_sign(R), lift = std::fmax(0.0, R.rho / R.kappa - H);
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
      const int c = ar->indices[q];
      const double c_k = o * ar->values[q] / R.kappa;
      if (!unfixed(E.cg, c) || !(c_k > 0)) continue;
      const int lit = link_literal(E.cg->ivub_link[c], n);
      const double v = c_k * E.x[c] + lift * literal_value(E.x, lit);
      const int y = std::abs(lit) - 1;
      int &s = E.mark[y];
      if (s == 0) {
        slots.push_back({c, c_k, v, static_cast<int>(k)}), bin_of.push_back(lit);
        s = static_cast<int>(slots.size());
      } else if (v > slots[s - 1].value) {
        slots[s - 1] = {c, c_k, v, static_cast<int>(k)}, bin_of[s - 1] = lit;
      }
    }
  }
  for (int lit : bin_of) E.mark[std::abs(lit) - 1] = 0;
  std::vector<int> ind;
  std::vector<double> val;
  double rhs = -H;
  for (const slot &s : slots) ind.push_back(s.col), val.push_back(s.coef);
  for (size_t t = 0; t < slots.size(); ++t) {
    const gub_record &R = g[slots[t].rec];
    const double ratio = R.rho / R.kappa;
    if (!(ratio > H + kMinLift)) continue;
    const int lit = bin_of[t];
    ind.push_back(std::abs(lit) - 1), val.push_back(lit > 0 ? ratio - H : -(ratio - H));
    if (lit < 0) rhs -= ratio - H;
  }
  ind.push_back(g[a].j), val.push_back(-1.0);
  return file_cut(E, limit, counter, tol, true, ind, val, rhs);
}

// One GUB's records: re-pointed, then one cut per column with several.
void gub_group(gubcov_env &E, std::vector<gub_record> g, int limit, int *counter, double tol,
               bool *found) {
  for (const gub_record &R : g) ++E.mark[R.j];
  for (gub_record &R : g) {
    if (E.mark[R.j] != 1) continue;
    const int old = R.j;
    repoint(E, R);
    if (R.j != old) --E.mark[old], ++E.mark[R.j];
  }
  for (const gub_record &R : g) E.mark[R.j] = 0;
  std::stable_sort(g.begin(), g.end(),
                   [](const gub_record &a, const gub_record &b) { return a.j < b.j; });
  for (size_t a = 0, b = 0; a < g.size(); a = b) {
    for (b = a; b < g.size() && g[b].j == g[a].j; ++b) {
    }
    if (b - a < 2 || any_done(E.cg, g, a, b)) continue;
    const int got = column_gub_cut(E, g, a, b, limit, counter, tol);
    if (got < 0) return;
    if (got > 0) *found = true, mark_done(E.cg, g, a, b);
  }
}

}  // namespace

int find_GUBCOV_ivbndlb_xj_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *counter, double tol,
                                const double *x, int work_doubles) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (work_doubles < kMinRecordDoubles || lp.m == 0 || !lp.arow || !lp.acol || !lp.rowflags ||
      !cg->ivub_link)
    return 0;
  if (sv.abs_cut_tol > 0) tol = sv.abs_cut_tol;
  gubcov_env E{ctx, cg, x, {}, std::vector<int>(lp.n, 0)};
  build_col_gub(ctx, cg, &E.col_gub);
  std::vector<gub_record> recs;
  collect(E, recs, static_cast<size_t>(work_doubles / kRecordDoubles));
  if (recs.size() < 2) return 0;
  bool found = false;
  column_groups(E, recs, limit, counter, tol, &found);
  std::stable_sort(recs.begin(), recs.end(),
                   [](const gub_record &a, const gub_record &b) { return a.gub < b.gub; });
  for (size_t a = 0, b = 0; a < recs.size(); a = b) {
    for (b = a; b < recs.size() && recs[b].gub == recs[a].gub; ++b) {
    }
    if (b - a > 1)
      gub_group(E, std::vector<gub_record>(recs.begin() + a, recs.begin() + b), limit, counter,
                tol, &found);
  }
  return found ? 1 : 0;
}
