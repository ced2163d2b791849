// Builds the bounding relaxation of a quadratic model. The linear part is
// copied; every quadratic block (objective, each row) is split into a convex
// part kept as quadratic terms and remainders replaced by auxiliary columns:
// an off-diagonal remainder by a product column under four McCormick rows, a
// diagonal shift taken back through a square column between x^2 and its
// secant. A '>=' row, the '>=' copy of an equality row and a maximised
// objective are relaxed through the negated block, so that what is kept is
// convex on the side the row or objective is bounded from.
#include "env/env.h"
#include "model/model_access.h"
#include "global/qp/qp_relax.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "funcs/interval.h"
#include "global/qp/posd_split.h"
#include "linalg/triplet_buffers.h"
#include "model/model.h"
#include "tarvo.h"

// Setting the count to zero forgets the terms, but the per-term arrays keep their size and stale
// entries, which record() overwrites from slot 0. An owned relaxation is deleted here, so no
// pointer to it may be used after a rebuild.
void dsave_reset(dsave *d, int) {
  d->count = 0;
  if (d->relaxation) ZQdeleteModel(&d->relaxation);
}

// cap is only a starting size. put() grows the lists on demand, so entries from used onwards are
// padding and readers must stop at used.
int vars_allocate(vars_list *l, int cap) {
  l->used = 0, l->cost.assign(cap, 0), l->lb.assign(cap, 0), l->ub.assign(cap, 0);
  l->type.assign(cap, 0);
  return 0;
}
void vars_delete(vars_list *l) {
  if (l) *l = vars_list{};
}
int cons_allocate(cons_list *l, int cap) {
  l->used = 0, l->rhs.assign(cap, 0), l->sense.assign(cap, 0);
  return 0;
}
void cons_delete(cons_list *l) {
  if (l) *l = cons_list{};
}
int QC_allocate(QC_list *l, int cap) {
  l->used = 0, l->row.assign(cap, 0), l->col1.assign(cap, 0), l->col2.assign(cap, 0);
  l->val.assign(cap, 0);
  return 0;
}
void QC_delete(QC_list *l) {
  if (l) *l = QC_list{};
}
int AT_allocate(AT_list *l, int cap) {
  l->used = 0, l->row.assign(cap, 0), l->col.assign(cap, 0), l->val.assign(cap, 0);
  return 0;
}
void AT_delete(AT_list *l) {
  if (l) *l = AT_list{};
}

namespace {

// State of one build, passed through all the helpers. Quadratic entries follow the half
// convention: a diagonal entry q stands for 0.5 q x^2, an off-diagonal entry, stored once, for q
// x_i x_j.
struct relax_ctx {
  ZQmodel *model = nullptr;
  dsave *d = nullptr;
  vars_list V;
  cons_list C;
  QC_list Q;
  AT_list A;
  double objconst = 0;
  double opttol = 1e-7, flttol = 1e-10, feastol = 1e-6, boxtol = 1e-6, widtol = 1e-4;
  std::vector<double> weight;  // width weight per model column
  std::vector<int> rbeg, rcol; // row-wise copy
  std::vector<double> rval;
};

// Writes slot at, at least doubling the vector when it is too short, so repeated appends stay
// cheap.
template <class T> void put(std::vector<T> &v, int at, T x) {
  if (at >= static_cast<int>(v.size())) v.resize(std::max<size_t>(2 * v.size(), at + 1));
  v[at] = x;
}

int add_col(relax_ctx &c, double cost, double l, double u, char t) {
  const int j = c.V.used++;
  put(c.V.cost, j, cost), put(c.V.lb, j, l), put(c.V.ub, j, u), put(c.V.type, j, t);
  return j;
}
int add_row(relax_ctx &c, double rhs, char s) {
  const int r = c.C.used++;
  put(c.C.rhs, r, rhs), put(c.C.sense, r, s);
  return r;
}
void add_at(relax_ctx &c, int r, int j, double v) {
  const int k = c.A.used++;
  put(c.A.row, k, r), put(c.A.col, k, j), put(c.A.val, k, v);
}
void add_qc(relax_ctx &c, int r, int a, int b, double v) {
  const int k = c.Q.used++;
  put(c.Q.row, k, r), put(c.Q.col1, k, a), put(c.Q.col2, k, b), put(c.Q.val, k, v);
}
// v on column j in relaxation row r (-1: the objective).
void carry(relax_ctx &c, int r, int j, double v) {
  // The objective has one cost slot per column, so contributions add up there. A row simply gets
  // another triplet, even if it already has one for that column.
  if (r < 0) c.V.cost[j] += v;
  else add_at(c, r, j, v);
}

// The pair is unordered, so (i, j) and (j, i) share one term. Blocks of different rows can
// therefore reuse the same auxiliary column and its fencing rows.
int find_term(const dsave &d, int i, int j) {
  for (int k = 0; k < d.count; ++k)
    if ((d.col1[k] == i && d.col2[k] == j) || (d.col1[k] == j && d.col2[k] == i)) return k;
  return -1;
}
void record(dsave &d, int row, int aux, int i, int j, double w) {
  const int k = d.count++;
  d.capacity = std::max(d.capacity, d.count);
  put(d.first_row, k, row), put(d.aux, k, aux), put(d.col1, k, i), put(d.col2, k, j);
  put(d.weight, k, w);
}

bool binary_col(const relax_ctx &c, int j) {
  return c.V.type[j] == 'B' || (c.V.type[j] == 'I' && c.V.ub[j] < 1.5);
}

// Square column w in [x^2, secant]: w - (l + u) x <= -l u and x^2 <= w.
int square_column(relax_ctx &c, int x, double lo, double hi) {
  const double l = c.V.lb[x], u = c.V.ub[x];
  // w takes the type of x, since the square of an integer is again an integer.
  const int w = add_col(c, 0.0, lo, hi, c.V.type[x]);
  // The secant row bounds w from above. With l = 1, u = 3 it reads w - 4x <= -3, so x = 2 allows w
  // up to 5 while x^2 is 4; at both ends it meets x^2 exactly.
  const int s = add_row(c, -l * u, 'L');
  add_at(c, s, w, 1.0), add_at(c, s, x, -(l + u));
  const int s1 = add_row(c, 0.0, 'L');
  // The entry is 2.0 because a diagonal entry counts half: 0.5 * 2 x^2 - w <= 0.
  add_qc(c, s1, x, x, 2.0), add_at(c, s1, w, -1.0);
  // The secant row is recorded as the first row; the x^2 <= w row directly follows it. The weight
  // starts at zero and is set by the caller.
  record(*c.d, s, w, x, x, 0.0);
  return w;
}

// Takes back v x^2 / ... : v on column x's square (or on x when binary).
void take_back_square(relax_ctx &c, int r, int x, double v, double lo, double hi) {
  // At 0 and 1, x^2 equals x, so the coefficient can go on x itself and no auxiliary column is
  // needed.
  if (binary_col(c, x)) {
    carry(c, r, x, v);
    return;
  }
  int k = find_term(*c.d, x, x);
  if (k < 0) {
    square_column(c, x, lo, hi);
    k = c.d->count - 1;
  }
  c.d->weight[k] += std::fabs(v);
  carry(c, r, c.d->aux[k], v);
}

// Puts R times the product of columns i and j into row r. The column and its four rows are built
// only at the first use of the pair; later uses just add to its weight.
void product_term(relax_ctx &c, int r, int i, int j, double R) {
  int k = find_term(*c.d, i, j);
  if (k < 0) {
    const double li = c.V.lb[i], ui = c.V.ub[i], lj = c.V.lb[j], uj = c.V.ub[j];
    // w itself is practically unbounded; the four rows below do the fencing.
    const int w = add_col(c, 0.0, -1e30, 1e30, 'C');
    const int s = c.C.used;
    // Each row comes from multiplying two bound distances. For x_i in [0, 2] and x_j in [1, 3],
    // the point (1, 2) gives w >= 1 from both 'G' rows and w <= 3 from both 'L' rows, around the
    // true product 2. The order and the consecutive indexes from s on belong to the recorded term.
    const struct {
      double ci, cj, rhs;
      char sense;
    } rows[4] = {{-lj, -li, -li * lj, 'G'}, {-uj, -ui, -ui * uj, 'G'},
                 {-lj, -ui, -ui * lj, 'L'}, {-uj, -li, -li * uj, 'L'}};
    for (const auto &q : rows) {
      const int t = add_row(c, q.rhs, q.sense);
      add_at(c, t, w, 1.0), add_at(c, t, i, q.ci), add_at(c, t, j, q.cj);
    }
    record(*c.d, s, w, i, j, 0.0);
    k = c.d->count - 1;
  }
  c.d->weight[k] += std::fabs(R);
  carry(c, r, c.d->aux[k], R);
}

// A dense block, full symmetric, column-major, k columns.
struct block {
  int k = 0;
  std::vector<int> cols;
  std::vector<double> H;
  double &at(int i, int j) { return H[static_cast<size_t>(i) + static_cast<size_t>(j) * k]; }
};

// Off-diagonal split of the (sign-adjusted) block; s is the sign the
// written coefficients carry.
int relax_row_OD(relax_ctx &c, int r, block &B, double s) {
  const int k = B.k;
  // Works on a copy, so B is intact for relax_row_D if the split fails. The failure return comes
  // before anything is added to the lists, so no half-written row is left behind.
  std::vector<double> Q = B.H;
  if (int rc = POSD_addition_OD(c.model, k, Q.data(), c.feastol)) return rc;
  auto q = [&](int i, int j) { return Q[static_cast<size_t>(i) + static_cast<size_t>(j) * k]; };
  for (int i = 0; i < k; ++i) {
    // After the split, the diagonal and lower triangle hold the part kept quadratic. B was already
    // multiplied by s, so multiplying by s again restores the row's own sign: -3 in a '>=' row is
    // 3 in the block and is written as -3.
    if (std::fabs(q(i, i)) > c.flttol) add_qc(c, r, B.cols[i], B.cols[i], s * q(i, i));
    for (int j = 0; j < i; ++j)
      if (std::fabs(q(i, j)) >= c.flttol) add_qc(c, r, B.cols[j], B.cols[i], s * q(i, j));
  }
  for (int i = 0; i < k; ++i)
    for (int j = i + 1; j < k; ++j) {
      const double R = q(i, j);  // upper triangle: the remainder
      if (std::fabs(R) >= c.feastol) product_term(c, r, B.cols[i], B.cols[j], s * R);
    }
  return 0;
}

// Adds a shift d to the diagonal to make the block convex, then subtracts the same amount through
// square columns. Where w = x^2 the two cancel.
int relax_row_D(relax_ctx &c, int r, block &B, double s) {
  const int k = B.k;
  std::vector<double> d(k, 0.0), w(k);
  for (int i = 0; i < k; ++i) w[i] = c.weight[B.cols[i]];
  if (int rc = POSD_addition(c.model, k, B.H.data(), d.data(), w.data())) return rc;
  // Nonpositive shifts become zero; positive ones are enlarged by at least feastol, as a margin
  // against rounding.
  for (double &v : d) v = v <= 0 ? 0.0 : v + std::max(c.feastol * v, c.feastol);
  for (int i = 0; i < k; ++i) {
    add_qc(c, r, B.cols[i], B.cols[i], s * (B.at(i, i) + d[i]));
    for (int j = i + 1; j < k; ++j)
      if (std::fabs(B.at(i, j)) >= c.flttol) add_qc(c, r, B.cols[i], B.cols[j], s * B.at(i, j));
  }
  for (int i = 0; i < k; ++i) {
    if (d[i] < c.flttol) continue;
    // The factor 0.5 matches the half convention: a shift of 4 adds 2 x^2 and takes back 2 w. The
    // row gets looser as w grows, so the secant is what limits the gap, and 1e30 suffices as upper
    // bound.
    take_back_square(c, r, B.cols[i], s * -0.5 * d[i], 0.0, 1e30);
  }
  return 0;
}

}  // namespace

namespace {

// B is taken by value because it is changed here, while an equality row needs the original block
// twice.
int gopquad_relax_row(relax_ctx &c, int r, block B, double s) {
  // Moves linear costs of binaries onto the diagonal, where they can help convexity: cost 3 adds
  // 6, and 0.5 * 6 x^2 = 3x. This must precede the scaling by s, because the costs still carry the
  // model's sign.
  if (r < 0)
    for (int i = 0; i < B.k; ++i) {
      const int j = B.cols[i];
      if (c.V.type[j] == 'B' && std::fabs(c.V.cost[j]) > c.flttol) {
        B.at(i, i) += 2 * c.V.cost[j];  // x^2 = x on a binary
        c.V.cost[j] = 0.0;
      }
    }
  // the sign-adjusted block s Q is what must be made convex
  for (double &v : B.H) v *= s;
  bool diag = true;
  // The off-diagonal split is tried only when every diagonal entry is clearly positive; otherwise,
  // or if it fails, the diagonal shift is used.
  for (int i = 0; i < B.k; ++i) diag = diag && B.at(i, i) > c.flttol;
  if (diag && relax_row_OD(c, r, B, s) == 0) return 0;
  return relax_row_D(c, r, B, s);
}

// A block of one column needs no matrix split: the sign of q tells which side is convex. code is 1
// for '<=' or minimise, -1 for '>=' or maximise, 2 for an equality.
void one_column(relax_ctx &c, int r, int x, double q, int code, int copy_rhs_row) {
  const double tol = c.opttol;
  if (std::fabs(q) <= tol) return;
  bool nonconvex_row = false;
  int nr = r;
  // Row r keeps x^2 on its convex side and the copy takes the other side with w. For q = 2, x^2 +
  // ax = b becomes x^2 + ax <= b and w + ax >= b.
  if (code == 2) {
    add_qc(c, r, x, x, q);
    c.C.sense[r] = q > tol ? 'L' : 'G';
    nr = copy_rhs_row;
    c.C.sense[nr] = q > tol ? 'G' : 'L';
    nonconvex_row = true;
  } else if ((code == 1 && q > tol) || (code == -1 && q < -tol)) {
    add_qc(c, r, x, x, q);
    return;
  } else {
    nonconvex_row = true;
  }
  if (!nonconvex_row) return;
  if (binary_col(c, x)) {
    carry(c, nr, x, 0.5 * q);
    return;
  }
  double lo, hi;
  IntervalSqr(&lo, &hi, c.V.lb[x], c.V.ub[x]);
  const int w = square_column(c, x, lo, hi);
  c.d->weight[c.d->count - 1] = std::fabs(q);
  carry(c, nr, w, 0.5 * q);
}

// Copies row r's linear entries into relaxation row t.
void copy_linear(relax_ctx &c, int r, int t) {
  for (int p = c.rbeg[r]; p < c.rbeg[r + 1]; ++p) add_at(c, t, c.rcol[p], c.rval[p]);
}

// r is a model row, or -1 for the objective. Gathers its quadratic entries into a dense block over
// just the columns that occur, then relaxes it according to code.
int relax_block(relax_ctx &c, int r, int code) {
  ZQmodel *m = c.model;
  int b = -1;
  for (int k = 0; k < m->nqcrows && b < 0; ++k)
    if (m->qc_row[k] == r && m->qc_cnt[k] > 0) b = k;
  if (b < 0 || code == 0) return 0;
  block B;
  std::vector<int> pos(m->nvars, -1);
  for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t)
    for (int x : {m->qc_col1[t], m->qc_col2[t]})
      if (pos[x] < 0) pos[x] = B.k++, B.cols.push_back(x);
  B.H.assign(static_cast<size_t>(B.k) * B.k, 0.0);
  for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
    const int i = pos[m->qc_col1[t]], j = pos[m->qc_col2[t]];
    // Repeated entries add up, and an off-diagonal one is mirrored to make the block symmetric.
    B.at(i, j) += m->qc_val[t];
    if (i != j) B.at(j, i) += m->qc_val[t];
  }
  if (B.k == 1) {
    int copy = -1;
    if (code == 2) {
      copy = add_row(c, m->rhs[r], 'G');
      copy_linear(c, r, copy);
    }
    one_column(c, r, B.cols[0], B.at(0, 0), code, copy);
    return 0;
  }
  if (code != 2) return gopquad_relax_row(c, r, B, code < 0 ? -1.0 : 1.0);
  c.C.sense[r] = 'L';
  if (int rc = gopquad_relax_row(c, r, B, 1.0)) return rc;
  // The copy is appended after any rows the first pass built for its terms, so its index must be
  // taken from add_row. Product and square columns from that pass are found again and shared.
  const int copy = add_row(c, m->rhs[r], 'G');
  copy_linear(c, r, copy);
  return gopquad_relax_row(c, copy, B, -1.0);  // the '>=' copy through the negated block
}

// Weights grow with the squared width, as does the largest gap between x^2 and its secant. Widths
// 4 and 0.5 give scale 1 and weights 16 and 0.25; widths 0.5 and 0.25 give scale 0.5 and weights 1
// and 0.25. A column whose point lies near a bound gets half.
void width_weights(relax_ctx &c, const double *lower, const double *upper, const double *point) {
  const int n = c.model->nvars;
  double H = 0.0;
  for (int j = 0; j < n; ++j) H = std::max(H, upper[j] - lower[j]);
  const double scale = std::min(H, 1.0);
  c.weight.assign(n, c.boxtol);
  for (int j = 0; j < n; ++j) {
    const double wj = upper[j] - lower[j];
    c.weight[j] = scale > 0 ? std::max(c.boxtol, (wj / scale) * (wj / scale)) : c.boxtol;
    if (point && std::min(std::fabs(upper[j] - point[j]), std::fabs(point[j] - lower[j])) < c.widtol)
      c.weight[j] *= 0.5;
  }
}

void row_copy(relax_ctx &c) {
  ZQmodel *m = c.model;
  c.rbeg.assign(m->ncons + 1, 0);
  for (int j = 0; j < m->nvars; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p) ++c.rbeg[m->arow[p] + 1];
  // Turns counts into row starts: counts 2, 0, 3 give 0, 2, 2, 5. fill then tracks the next free
  // slot of each row, and columns end up ascending within a row.
  for (int r = 0; r < m->ncons; ++r) c.rbeg[r + 1] += c.rbeg[r];
  c.rcol.resize(c.rbeg[m->ncons]), c.rval.resize(c.rbeg[m->ncons]);
  std::vector<int> fill(c.rbeg.begin(), c.rbeg.end() - 1);
  for (int j = 0; j < m->nvars; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      c.rcol[fill[m->arow[p]]] = j, c.rval[fill[m->arow[p]]++] = m->acoef[p];
}

// Turns the lists into a model. Only on full success does d take ownership; on a failed load the
// new model is deleted here.
int load_relaxation(relax_ctx &c) {
  ZQmodel *m = c.model;
  const int nr = c.C.used, nc = c.V.used;
  int nnz = c.A.used;
  std::vector<int> beg(nc + 1), ind(std::max(nnz, 1)), cnt(nc, 0);
  std::vector<double> val(std::max(nnz, 1));
  if (int rc = triplet2CCS(nr, nc, &nnz, c.A.row.data(), c.A.col.data(), c.A.val.data(),
                           beg.data(), ind.data(), cnt.data(), val.data()))
    return rc;
  int rc = 0;
  ZQmodel *s = ZQcreateModel(m->env, &rc);
  if (!s || rc) {
    if (s) ZQdeleteModel(&s);
    return ZQERR_OUT_OF_MEMORY;
  }
  ZQcopyAllPam(m, s);
  s->parent = m;
  s->origin = m->origin ? m->origin : m;
  if (m->cb_log) ZQsetModelLogfunc(s, m->cb_log, m->cb_log_data);
  // Cut to the used length, since the lists may carry padding behind it.
  std::string sense(c.C.sense.begin(), c.C.sense.begin() + nr);
  std::string types(c.V.type.begin(), c.V.type.begin() + nc);
  rc = ZQloadLPData(s, nr, nc, m->objsense, c.objconst, c.V.cost.data(), c.C.rhs.data(),
                    sense.c_str(), nnz, beg.data(), cnt.data(), val.data(), ind.data(),
                    c.V.lb.data(), c.V.ub.data());
  if (!rc) rc = ZQloadVarType(s, types.c_str());
  if (!rc && c.Q.used)
    rc = ZQloadQCData(s, c.Q.used, c.Q.row.data(), c.Q.col1.data(), c.Q.col2.data(), c.Q.val.data());
  if (rc) {
    ZQdeleteModel(&s);
    return rc;
  }
  c.d->relaxation = s;
  return 0;
}

}  // namespace

int gopquad_relax_0(ZQmodel *model, const double *lower, const double *upper, const double *point,
                    dsave *d) {
  // The old relaxation goes first. If the build then fails, d may hold some terms but no new
  // relaxation, so the return code must be checked before using it.
  dsave_reset(d, 0);
  relax_ctx c;
  c.model = model, c.d = d;
  try {
    const int n = model->nvars;
    vars_allocate(&c.V, 2 * n + 1);
    cons_allocate(&c.C, model->ncons + 2 * n + 1);
    QC_allocate(&c.Q, 2 * model->nqc_nnz + 1);
    AT_allocate(&c.A, 2 * std::max(16, model->nnz_used));
    model_get_dou_param(model, ZQ_DPARAM_SOLVER_OPTTOL, &c.opttol);
    model_get_dou_param(model, ZQ_DPARAM_GOP_FLTTOL, &c.flttol);
    model_get_dou_param(model, ZQ_DPARAM_NLP_FEASTOL, &c.feastol);
    model_get_dou_param(model, ZQ_DPARAM_GOP_BOXTOL, &c.boxtol);
    env_get_dou_param(model->env, ZQ_DPARAM_GOP_WIDTOL, &c.widtol);
    row_copy(c);
    // Model columns go in first and keep their indexes, which blocks and terms rely on; auxiliary
    // columns follow.
    for (int j = 0; j < n; ++j)
      add_col(c, model->cost[j], lower[j], upper[j], model->vartype ? model->vartype[j] : 'C');
    c.objconst = model->objconst;
    width_weights(c, lower, upper, point);
    // the model's rows keep their indexes; rows built for terms follow
    for (int r = 0; r < model->ncons; ++r) copy_linear(c, r, add_row(c, model->rhs[r], model->contype[r]));
    if (int rc = relax_block(c, -1, model->objsense < 0 ? -1 : 1)) return rc;
    for (int r = 0; r < model->ncons; ++r) {
      const char t = model->contype[r];
      const int code = t == 'L' ? 1 : t == 'G' ? -1 : t == 'E' ? 2 : 0;
      if (int rc = relax_block(c, r, code)) return rc;
    }
    return load_relaxation(c);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
