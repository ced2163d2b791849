// Analysis of the quadratic forms of a model for the reformulation: the
// objective's form and each row's form are split into independent dense
// blocks, each block is classified by its eigenvalues (convex, concave, or
// a second-order cone with one eigenvalue of the wrong sign) and rewritten
// as sums of squares of new variables tied to the old ones by equality
// rows. Definite blocks take a Cholesky factor; semidefinite blocks whose
// factor does not complete take the eigen factor of their non-zero
// eigenvalues, so no incomplete factor is ever used. Cone blocks take the
// eigen rewrite, with the axis oriented to be non-negative when the box
// allows it. Separable terms of switched variables may be split off for the
// perspective rewrite. A block that fits no class ends the reformulation.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "global/qp/posd_split.h"
#include "global/qp/qp_perspective.h"
#include "global/qp/qp_work.h"
#include "linalg/dense.h"
#include "linalg/sparse_patterns.h"
#include "model/model.h"
#include "model/side_records.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kPollEvery = 2000;       // rows between interrupt polls
constexpr double kPivotTol = 1e-10;    // smallest pivot of a complete factor (scaled block)
constexpr double kZeroEigen = 1e-10;   // eigenvalues below it (scaled) carry no square

// One form's retained terms over local indices.
struct form_terms {
  std::vector<int> li, lj;
  std::vector<double> q;
  std::vector<int> gvar;       // local -> model variable
  std::vector<int> loc;        // model variable -> local, -1 none
  std::vector<std::pair<int, double>> persp;  // perspective candidates (variable, c)
  int local(int j) {
    if (loc[j] < 0) {
      loc[j] = static_cast<int>(gvar.size());
      gvar.push_back(j);
    }
    return loc[j];
  }
};

// A dense block: upper triangle of H, row-major.
struct dense_block {
  int n = 0;
  std::vector<int> vars;       // model variables in block order
  std::vector<double> H, w, V; // H [n*n], eigenvalues, eigenvectors (V[h*n..])
  int m = 0, ndiag = 0;
  double s = 0.0;              // scale min(max |H|, 1)
  bool all_ind = false;        // every variable has an indicator
};

void add_term(qp_work &w, form_terms &f, int row, int i, int j, double q) {
  const bool fi = w.fixed(i), fj = w.fixed(j);
  if (fi && fj) {
    const double v = i == j ? 0.5 * q * w.lb[i] * w.lb[i] : q * w.lb[i] * w.lb[j];
    if (row < 0) w.objconst += v;
    else w.rhs[row] -= v;
    return;
  }
  if (fi || fj) {
    const int other = fi ? j : i;
    const double v = q * (fi ? w.lb[i] : w.lb[j]);
    if (row < 0) w.cost[other] += v;
    else w.add_lin(row, other, v);
    return;
  }
  f.li.push_back(f.local(i));
  f.lj.push_back(f.local(j));
  f.q.push_back(q);
}

bool add_model_terms(qp_work &w, form_terms &f, int row, int src, double mult) {
  const ZQmodel *m = w.model;
  const int b = qp_model_qblock(m, src);
  if (b < 0 || m->qc_cnt[b] <= 0) return false;
  for (int k = m->qc_beg[b]; k < m->qc_beg[b] + m->qc_cnt[b]; ++k)
    add_term(w, f, row, m->qc_col1[k], m->qc_col2[k], mult * m->qc_val[k]);
  return true;
}

// Blocks: connected components of the retained terms, locals ascending,
// blocks ordered by their smallest local (a local met in no term is a block
// of its own). Should the labelling fail, all locals form one block: a
// union of independent blocks is analysed as correctly, only less split.
std::vector<std::vector<int>> partition(const form_terms &f) {
  const int nl = static_cast<int>(f.gvar.size());
  const int t = static_cast<int>(f.q.size());
  std::vector<int> starts(static_cast<size_t>(nl) + 1), indexes(static_cast<size_t>(std::max(t, 1)));
  std::vector<int> label(static_cast<size_t>(std::max(nl, 1))), copy(label.size());
  tripletToCRS_symm(nl, t, f.li.data(), f.lj.data(), nullptr, starts.data(), indexes.data(),
                    nullptr);
  int nblocks = 0;
  if (matrixblock_symm(nl, starts.data(), indexes.data(), &nblocks, label.data(), copy.data())) {
    std::vector<int> all(static_cast<size_t>(nl));
    std::iota(all.begin(), all.end(), 0);
    return {all};
  }
  std::vector<int> id(static_cast<size_t>(nblocks), -1);
  std::vector<std::vector<int>> blocks;
  for (int i = 0; i < nl; ++i) {
    const int l = label[i];
    if (l < 0 || id[l] < 0) {
      if (l >= 0) id[l] = static_cast<int>(blocks.size());
      blocks.emplace_back();
    }
    blocks[l < 0 ? blocks.size() - 1 : id[l]].push_back(i);
  }
  return blocks;
}

void fill_block(const qp_work &w, const form_terms &f, const std::vector<int> &locals,
                dense_block &B) {
  B.n = static_cast<int>(locals.size());
  B.vars.clear();
  std::vector<int> pos(f.gvar.size(), -1);
  for (int p = 0; p < B.n; ++p) pos[locals[p]] = p, B.vars.push_back(f.gvar[locals[p]]);
  B.H.assign(static_cast<size_t>(B.n) * B.n, 0.0);
  std::vector<char> diag(B.n, 0);
  B.m = 0;
  for (size_t k = 0; k < f.q.size(); ++k) {
    int p = pos[f.li[k]], q = pos[f.lj[k]];
    if (p < 0) continue;
    if (p > q) std::swap(p, q);
    B.H[static_cast<size_t>(p) * B.n + q] += f.q[k];
    ++B.m;
    if (p == q) diag[p] = 1;
  }
  B.ndiag = static_cast<int>(std::count(diag.begin(), diag.end(), 1));
  double big = 0.0;
  for (double v : B.H) big = std::max(big, std::fabs(v));
  B.s = std::min(big, 1.0);
  B.all_ind = !w.indmap.empty();
  for (int j : B.vars)
    if (j >= w.nvars0 || !w.indmap[j]) B.all_ind = false;
}

int decompose(dense_block &B) {
  for (double &v : B.H) v /= B.s;
  B.w.assign(B.n, 0.0);
  B.V.assign(static_cast<size_t>(B.n) * B.n, 0.0);
  const int rc = eigen_value_decomposition(B.n, 'U', B.H.data(), B.w.data(), B.V.data());
  if (rc == ZQERR_OUT_OF_MEMORY) return rc;
  return rc ? ZQERR_NUMERIC_INSTABILITY : 0;
}

void negate(dense_block &B) {
  for (double &v : B.H) v = -v;
  for (double &v : B.w) v = -v;
  std::reverse(B.w.begin(), B.w.end());
  // eigenvectors keep their order with the negated values reversed
  std::vector<double> V(B.V.size());
  for (int h = 0; h < B.n; ++h)
    std::copy_n(&B.V[static_cast<size_t>(B.n - 1 - h) * B.n], B.n, &V[static_cast<size_t>(h) * B.n]);
  B.V.swap(V);
}

// Factor rows F (k x n) with H*s = F'F: the Cholesky factor when every pivot
// is clear of zero, else the scaled eigenvectors of the positive eigenvalues.
bool factor_block(const dense_block &B, std::vector<double> &F, int *k) {
  const int n = B.n;
  F.assign(static_cast<size_t>(n) * n, 0.0);
  bool ok = true;
  for (int j = 0; j < n && ok; ++j) {
    double d = B.H[static_cast<size_t>(j) * n + j];
    for (int r = 0; r < j; ++r) d -= F[static_cast<size_t>(r) * n + j] * F[static_cast<size_t>(r) * n + j];
    if (d <= kPivotTol) {
      ok = false;
      break;
    }
    const double u = std::sqrt(d);
    F[static_cast<size_t>(j) * n + j] = u;
    for (int i = j + 1; i < n; ++i) {
      double a = B.H[static_cast<size_t>(j) * n + i];
      for (int r = 0; r < j; ++r) a -= F[static_cast<size_t>(r) * n + j] * F[static_cast<size_t>(r) * n + i];
      F[static_cast<size_t>(j) * n + i] = a / u;
    }
  }
  const double rs = std::sqrt(B.s);
  if (ok) {
    for (double &v : F) v *= rs;
    *k = n;
    return true;
  }
  F.clear();
  *k = 0;
  for (int h = 0; h < n; ++h) {
    if (B.w[h] <= kZeroEigen) continue;
    const double f = std::sqrt(B.w[h]) * rs;
    for (int c = 0; c < n; ++c) F.push_back(f * B.V[static_cast<size_t>(h) * n + c]);
    ++*k;
  }
  return false;
}

// Takes the row's own linear coefficients of the block's variables out of
// the row (entries deleted), in block order.
std::vector<double> take_linear(qp_work &w, int row, const dense_block &B) {
  std::vector<double> b(B.n, 0.0);
  if (row < 0 || row >= w.ncons0) return b;
  for (int e = w.lin_beg[row]; e < w.lin_beg[row] + w.lin_len[row]; ++e) {
    if (w.arow[e] < 0) continue;
    for (int p = 0; p < B.n; ++p)
      if (w.acol[e] == B.vars[p]) {
        b[p] += w.aval[e];
        w.arow[e] = -1;
        break;
      }
  }
  return b;
}

double start_of(const qp_work &w, const double *coef, const dense_block &B) {
  double v = 0.0;
  for (int p = 0; p < B.n; ++p) v += coef[p] * w.x0[B.vars[p]];
  return v;
}

// Sum-of-squares rewrite with sign g: 1/2 g x'Hx + b'x = 1/2 g sum y^2 - 1/2 g sum z^2.
void factor_rewrite(qp_work &w, int row, const dense_block &B, double g) {
  std::vector<double> F;
  int k = 0;
  const bool tri = factor_block(B, F, &k);
  const int n = B.n;
  std::vector<double> b = take_linear(w, row, B), z(k, 0.0);
  if (row >= 0) {
    if (tri) {
      for (int h = 0; h < k; ++h) {
        double r = b[h];
        for (int q = 0; q < h; ++q) r -= F[static_cast<size_t>(q) * n + h] * z[q];
        z[h] = r / F[static_cast<size_t>(h) * n + h];
      }
    } else {
      std::vector<double> rest = b;
      for (int h = 0; h < k; ++h) {
        const double *f = &F[static_cast<size_t>(h) * n];
        double nn = 0.0, pb = 0.0;
        for (int c = 0; c < n; ++c) nn += f[c] * f[c], pb += f[c] * b[c];
        z[h] = pb / nn;
        for (int c = 0; c < n; ++c) rest[c] -= z[h] * f[c];
      }
      for (int c = 0; c < n; ++c)
        if (std::fabs(rest[c]) >= w.flttol) w.add_lin(row, B.vars[c], rest[c]);
    }
    for (int h = 0; h < k; ++h) w.rhs[row] += 0.5 * g * z[h] * z[h];
  }
  for (int h = 0; h < k; ++h) {
    const double *f = &F[static_cast<size_t>(h) * n];
    const double x0 = w.x0.empty() ? 0.0 : start_of(w, f, B) + g * z[h];
    const int y = w.add_var(0.0, -QP_INF, QP_INF, x0);
    const int r = w.add_row('E', -g * z[h]);
    for (int c = 0; c < n; ++c)
      if (std::fabs(f[c]) >= w.feastol) w.add_lin(r, B.vars[c], f[c]);
    w.add_lin(r, y, -1.0);
    w.add_quad(row, y, y, g);
  }
}

// Range of v'x over the working box.
void direction_range(const qp_work &w, const dense_block &B, const double *v, double *lo,
                     double *hi) {
  *lo = *hi = 0.0;
  for (int p = 0; p < B.n; ++p) {
    if (std::fabs(v[p]) < w.feastol) continue;
    const int j = B.vars[p];
    const double a = v[p] * w.lb[j], c = v[p] * w.ub[j];
    *lo += std::fabs(w.lb[j]) >= QP_INF || std::fabs(w.ub[j]) >= QP_INF
               ? (v[p] > 0 ? (w.lb[j] <= -QP_INF ? -QP_INF : a) : (w.ub[j] >= QP_INF ? -QP_INF : c))
               : std::min(a, c);
    *hi += std::fabs(w.lb[j]) >= QP_INF || std::fabs(w.ub[j]) >= QP_INF
               ? (v[p] > 0 ? (w.ub[j] >= QP_INF ? QP_INF : c) : (w.lb[j] <= -QP_INF ? QP_INF : a))
               : std::max(a, c);
  }
  *lo = std::max(*lo, -QP_INF);
  *hi = std::min(*hi, QP_INF);
}

// Eigen rewrite of a cone block of row `row` with sign a; o is the row's
// cone count after this block.
void eigen_rewrite(qp_work &w, int row, dense_block &B, int a, int o) {
  const int n = B.n;
  const int axis = o == 1 ? (a > 0 ? 0 : n - 1) : -1;
  std::vector<double> b = take_linear(w, row, B);
  for (int h = 0; h < n; ++h) {
    double *v = &B.V[static_cast<size_t>(h) * n];
    double lo, hi;
    direction_range(w, B, v, &lo, &hi);
    if (h == axis && lo < 0.0 && hi <= 0.0)
      for (int c = 0; c < n; ++c) v[c] = -v[c];  // orient the axis to be non-negative
    double p = 0.0;
    for (int c = 0; c < n; ++c) p += v[c] * b[c];
    const double wh = B.s * B.w[h];
    double off = 0.0;
    const bool square = std::fabs(wh) >= w.feastol;
    if (square) {
      off = p / wh;
      w.rhs[row] += 0.5 * p * p / wh;
    }
    direction_range(w, B, v, &lo, &hi);
    const double x0 = w.x0.empty() ? 0.0 : start_of(w, v, B) + off;
    const int y = w.add_var(0.0, lo <= -QP_INF ? -QP_INF : lo + off,
                            hi >= QP_INF ? QP_INF : hi + off, x0);
    const int r = w.add_row('E', -off);
    for (int c = 0; c < n; ++c)
      if (std::fabs(v[c]) >= w.feastol) w.add_lin(r, B.vars[c], v[c]);
    w.add_lin(r, y, -1.0);
    if (square) {
      w.add_quad(row, y, y, wh);
    } else if (std::fabs(p) > 0.0) {
      bool placed = false;
      for (int e = w.lin_beg[row]; e < w.lin_beg[row] + w.lin_len[row] && !placed; ++e)
        if (w.arow[e] < 0) w.arow[e] = row, w.acol[e] = y, w.aval[e] = p, placed = true;
      if (!placed) w.add_lin(row, y, p);  // keeps the form whole
    }
    if (h == axis && w.lb[y] < 0.0) {
      w.union_var.push_back(y);
      w.union_blk.push_back(w.ncone());
    }
  }
}

// Splits the separable part of a block whose variables all have indicators.
int split_block(qp_work &w, dense_block &B, form_terms &f, double g) {
  const int n = B.n;
  const double lambda = std::fabs(B.w[0]);
  std::vector<double> d(n, 0.0);
  // posd_split reads element (i, k), k < i, at i + k*n: our row-major upper triangle
  if (POSD_subtract(w.model, n, B.H.data(), d.data()) == 0) {
    for (int i = 0; i < n; ++i) {
      if (d[i] <= w.tau) continue;
      d[i] -= w.tau;
      B.H[static_cast<size_t>(i) * n + i] -= d[i];
      f.persp.emplace_back(B.vars[i], g * B.s * d[i]);
    }
  } else if (lambda > w.tau) {
    for (int i = 0; i < n; ++i) {
      B.H[static_cast<size_t>(i) * n + i] -= lambda - w.tau;
      f.persp.emplace_back(B.vars[i], g * B.s * (lambda - w.tau));
    }
  }
  return 0;
}

bool has_indicators(const qp_work &w) { return w.nind > 0; }
bool has_indicator(const qp_work &w, int j) { return j < w.nvars0 && !w.indmap.empty() && w.indmap[j]; }

// Candidates go to the perspective rewrite (row or -1 for the objective).
int dispose_candidates(qp_work &w, form_terms &f, int row) {
  if (f.persp.empty()) return 0;
  const int n = static_cast<int>(f.persp.size());
  std::vector<int> vars(n);
  std::vector<double> coef(n);
  for (int k = 0; k < n; ++k) vars[k] = f.persp[k].first, coef[k] = f.persp[k].second;
  f.persp.clear();
  if (w.persp != 2 && w.persp % 2 == 0) return ZQERR_INTERNAL_ERROR;
  int nv = w.nvars(), annz = static_cast<int>(w.arow.size());
  w.cost.resize(nv + n), w.lb.resize(nv + n), w.ub.resize(nv + n);
  if (!w.x0.empty()) w.x0.resize(nv + n);
  w.arow.resize(annz + n), w.acol.resize(annz + n), w.aval.resize(annz + n);
  persp_model pm{&nv, w.cost.data(), w.lb.data(), w.ub.data(), w.x0.empty() ? nullptr : w.x0.data(),
                 &annz, w.arow.data(), w.acol.data(), w.aval.data()};
  if (w.persp % 2 == 1) {
    w.convex = false;
    int qn = static_cast<int>(w.qc1.size()), nc = w.ncone();
    const int q0 = qn;
    w.qc1.resize(qn + 2 * n), w.qc2.resize(qn + 2 * n);
    w.cone_beg.resize(nc + n + 1), w.cone_type.resize(nc + n);
    perspective_reformulation(n, vars.data(), coef.data(), w.indmap.data(), row, pm, &qn,
                              w.qc1.data(), w.qc2.data(), &nc, w.cone_beg.data(), w.cone_type.data());
    w.qrow.resize(qn, row), w.qval.resize(qn, 0.0);
    for (int k = q0; k < qn; ++k) w.qrow[k] = row;
    w.persp_mark = 1;
  } else {
    if (int rc = perspective_cuts_setup(w.plist, row, n, vars.data(), coef.data(),
                                        w.indmap.data(), w.onval.data(), pm))
      return rc;
  }
  w.arow.resize(annz), w.acol.resize(annz), w.aval.resize(annz);
  return 0;
}

// ---------------------------------------------------------------------------
// Objective.

int objective_block(qp_work &w, form_terms &f, dense_block &B) {
  const int sig = w.sense;
  if (B.s == 0.0) return 0;  // the terms cancel: nothing to rewrite
  if (B.ndiag < B.n) {
    QPLOG(w, "detect objective is not convex due to lack of diagnoal terms\n");
    w.reject();
    return 0;
  }
  if (B.n == 1) {
    const double q = B.H[0];
    if ((sig == 1 && q < 0) || (sig == -1 && q > 0)) {
      QPLOG(w, "detect objective is not convex\n");
      w.reject();
      return 0;
    }
    if (has_indicator(w, B.vars[0])) f.persp.emplace_back(B.vars[0], q);
    else w.add_quad(-1, B.vars[0], B.vars[0], q);
    return 0;
  }
  if (int rc = decompose(B)) return rc;
  if ((sig == 1 && B.w[0] < 0) || (sig == -1 && B.w[B.n - 1] > 0)) {
    QPLOG(w, "detect objective is not convex due to eigenvalue\n");
    w.reject();
    return 0;
  }
  // a concave block is negated; the sign of its squares follows
  const double g = B.w[B.n - 1] <= 0 ? -1.0 : 1.0;
  if (g < 0) negate(B);
  if (has_indicators(w) && B.all_ind) split_block(w, B, f, g);
  factor_rewrite(w, -1, B, g);
  return 0;
}

}  // namespace

void qp_work::close_cone(char type) {
  if (static_cast<int>(qrow.size()) > last_cone_end()) {
    cone_type.push_back(type);
    cone_beg.push_back(static_cast<int>(qrow.size()));
  }
}

int qp_analyse_objective(qp_work &w) {
  QPLOG(w, "Start checking quadratic objective, time_used = %6.2f\n", 0.0);
  form_terms f;
  f.loc.assign(w.model->nvars, -1);
  add_model_terms(w, f, -1, -1, 1.0);
  for (size_t k = 0; k < w.rec_kind.size(); ++k)
    if (w.rec_kind[k] == QREC_OBJECTIVE) add_model_terms(w, f, -1, w.rec_row[k], -w.rec_fac[k]);
  for (const auto &locals : partition(f)) {
    dense_block B;
    fill_block(w, f, locals, B);
    if (B.n > QP_MAX_BLOCK) {
      QPLOG(w, "Q matrix dimension %d exceed maximum allowance %d\n", B.n, QP_MAX_BLOCK);
      w.reject();
      return 0;
    }
    if (int rc = objective_block(w, f, B)) return rc;
    if (w.stopped) return 0;
  }
  w.close_cone('C');
  if (int rc = dispose_candidates(w, f, -1)) return rc;
  QPLOG(w, "End checking quadratic objective, time_used = %6.2f\n", 0.0);
  return 0;
}

// ---------------------------------------------------------------------------
// Rows.

namespace {

struct row_ctx {
  int r, a, o = 0;
};

// Classifies and rewrites one block of row r.
int row_block(qp_work &w, form_terms &f, dense_block &B, row_ctx &c) {
  if (B.s == 0.0) return 0;  // the terms cancel: nothing to rewrite
  if (int rc = decompose(B)) return rc;
  const int n = B.n;
  const char t = w.rtype[c.r];
  bool cone_block = false;
  auto neg_lb = [&] {
    for (int j : B.vars)
      if (w.lb[j] < 0.0) return true;
    return false;
  };
  if ((t == 'L' && B.w[0] < 0) || (t == 'G' && B.w[n - 1] > 0)) {
    w.convex = false;
    const bool bad_second = n >= 2 && (t == 'L' ? B.w[1] < -QP_EPS : B.w[n - 2] > QP_EPS);
    if ((n == 2 && B.m == 1 && neg_lb()) || c.o > 0 || bad_second) {
      QPLOG(w, "QP row (%d) is not convex, nor cone\n", c.r);
      w.reject();
      return 0;
    }
    ++c.o;
    cone_block = true;
  }
  if (n == 1 && !cone_block) {
    const int x = B.vars[0];
    const double q = B.s * B.H[0];
    if (has_indicators(w) && c.o == 0 && has_indicator(w, x)) {
      f.persp.emplace_back(x, q);
    } else {
      w.add_quad(c.r, x, x, q);
      if (w.lb[x] < 0.0 && ((q < 0 && t == 'L') || (q > 0 && t == 'G'))) {
        w.union_var.push_back(x);
        w.union_blk.push_back(w.ncone());
      }
    }
    return 0;
  }
  if (n == 1 && cone_block) {
    // a single square of the wrong sign is its own axis, turned around
    // (y = -x) when its box is non-positive
    int x = B.vars[0];
    if (w.lb[x] < 0.0 && w.ub[x] <= 0.0) {
      const int y = w.add_var(0.0, -w.ub[x], w.lb[x] <= -QP_INF ? QP_INF : -w.lb[x],
                              w.x0.empty() ? 0.0 : -w.x0[x]);
      const int r = w.add_row('E', 0.0);
      w.add_lin(r, y, 1.0);
      w.add_lin(r, x, 1.0);
      x = y;
    }
    w.add_quad(c.r, x, x, B.s * B.H[0]);
    if (w.lb[x] < 0.0) {
      w.union_var.push_back(x);
      w.union_blk.push_back(w.ncone());
    }
    return 0;
  }
  if (!cone_block) {
    // a concave block is negated; its squares carry the block's own sign
    const double g = B.w[n - 1] <= 0 ? -1.0 : 1.0;
    if (g < 0) negate(B);
    if (has_indicators(w) && c.o == 0 && B.all_ind) split_block(w, B, f, g);
    factor_rewrite(w, c.r, B, g);
  } else {
    eigen_rewrite(w, c.r, B, c.a, c.o);
  }
  return 0;
}

// The row's own linear entries still present.
bool own_linear_left(const qp_work &w, int r) {
  for (int e = w.lin_beg[r]; e < w.lin_beg[r] + w.lin_len[r]; ++e)
    if (w.arow[e] >= 0 && std::fabs(w.aval[e]) > QP_EPS) return true;
  for (size_t e = w.lin_end0; e < w.arow.size(); ++e)
    if (w.arow[e] == r && std::fabs(w.aval[e]) > QP_EPS) return true;
  return false;
}

int end_of_row(qp_work &w, form_terms &f, row_ctx &c) {
  const char t = w.rtype[c.r];
  if (!w.convex && ((t == 'L' && w.rhs[c.r] > QP_EPS) || (t == 'G' && w.rhs[c.r] < -QP_EPS))) {
    QPLOG(w, "QP row (%d) is not convex, nor cone\n", c.r);
    w.reject();
    return 0;
  }
  if (c.o == 1 && own_linear_left(w, c.r)) {
    QPLOG(w, "QP row (%d) is not convex, nor cone\n", c.r);
    w.reject();
    return 0;
  }
  w.close_cone(c.o > 0 ? 'Q' : 'C');
  if (!f.persp.empty() && c.o > 0) {
    // put back with the form's own coefficients so the form stays equal
    for (const auto &pc : f.persp) w.add_quad(c.r, pc.first, pc.first, pc.second);
    w.cone_beg.back() = static_cast<int>(w.qrow.size());
    f.persp.clear();
  }
  return dispose_candidates(w, f, c.r);
}

// Collects row r's form; false when the row is skipped.
bool collect_row(qp_work &w, form_terms &f, int r, bool *own) {
  const int rec = w.row_rec[r];
  if (rec >= 0 && w.rec_kind[rec] != QREC_ROW_TYPE) return false;
  *own = add_model_terms(w, f, r, r, 1.0);
  if (w.rtype[r] != 'E')
    for (size_t k = 0; k < w.rec_kind.size(); ++k)
      if (w.rec_kind[k] == r) add_model_terms(w, f, r, w.rec_row[k], -w.rec_fac[k]);
  return true;
}

}  // namespace

int qp_analyse_rows(qp_work &w) {
  QPLOG(w, "Start checking quadratic constraint\n");
  int last_sign = w.sense;
  for (int r = 0; r < w.ncons0; ++r) {
    if (r % kPollEvery == 0 && timelapsed(w.model, w.start, 8, 0, -1.0) < 0) {
      return model_fail(w.model, ZQERR_USER_INTERRUPT);
    }
    const char t = w.rtype[r];
    if (t == 'L') last_sign = 1;
    if (t == 'G') last_sign = -1;
    form_terms f;
    f.loc.assign(w.model->nvars, -1);
    bool own = false;
    if (!collect_row(w, f, r, &own)) continue;
    if (t == 'E' && own) {
      QPLOG(w, "detect QP row (%d) is equality\n", r);
      w.reject();
      return 0;
    }
    if (f.q.empty()) continue;
    row_ctx c{r, t == 'G' ? -1 : t == 'L' ? 1 : last_sign};
    const auto blocks = partition(f);
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
      dense_block B;
      fill_block(w, f, blocks[bi], B);
      if (B.n > QP_MAX_BLOCK) {
        QPLOG(w, "Q matrix dimension %d exceed maximum allowance %d\n", B.n, QP_MAX_BLOCK);
        qp_log(w, 0, "\t\t row = %d, block = %d(%d)\n", r, static_cast<int>(bi),
               static_cast<int>(blocks.size()));
        w.reject();
        return 0;
      }
      if (int rc = row_block(w, f, B, c)) return rc;
      if (w.stopped) return 0;
    }
    if (int rc = end_of_row(w, f, c)) return rc;
    if (w.stopped) return 0;
  }
  QPLOG(w, "End checking quadratic constraint, time_used = %6.2f\n", 0.0);
  return 0;
}
