// Quadratic rows to cones: after the conic rewrite reloads its code, the
// conic model is linear with quadratic parts. Each part is split into
// independent blocks; a block is a single square, a single product of two
// columns, a dense block written through a Cholesky factor, or a dense
// block with one eigenvalue of the other sign written along its eigen
// directions; the part then becomes an epigraph column t with the rotated
// cone 2 t h >= sum of squares (h = 1/2), or, with one term of the other
// sign, a quadratic or rotated cone by itself. Such a cone carries the
// row's right-hand side (and the constant of the eigen directions) as the
// square of a fixed member when its sign leaves a cone, and is refused
// otherwise; so are a second eigenvalue of the other sign and a block whose
// eigen decomposition or factorization fails. The new linear data replace
// the model's data, every column in at most one cone.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <new>

#include "global/conic/conic.h"
#include "global/reduce/reduce_common.h"
#include "linalg/dense.h"
#include "model/model.h"
#include "model/model_access.h"

namespace {

constexpr double kInfinity = 1e30;
constexpr int kMaxBlock = 500;

struct Triplet {
  int row, col;
  double val;
};

struct LPdata {
  int sense = 1;
  double objconst = 0;
  std::vector<double> cost, lb, ub, rhs;
  std::vector<char> types;  // row types
  std::vector<Triplet> entries;
  int add_column(double lo, double hi, double c = 0) {
    cost.push_back(c), lb.push_back(lo), ub.push_back(hi);
    return static_cast<int>(cost.size()) - 1;
  }
  int add_row(char type, double b) {
    types.push_back(type), rhs.push_back(b);
    return static_cast<int>(rhs.size()) - 1;
  }
};

struct Part {
  Part(ZQmodel *model, LPdata &r, CONEdata &c, double t) : m(model), rec(r), cones(c), tol(t) {}
  ZQmodel *m;
  LPdata &rec;
  CONEdata &cones;
  double tol;
  int d = 1, w = 0;
  char kind = 'C';              // 'C' none of the other sign, 'Q' or 'R' a cone by itself
  std::vector<int> members;     // in order
  int apex = -1;                // position in members of the wrong-sign member
  double constant = 0;          // moved to the right-hand side by the eigen-direction rewrite
  std::map<int, double> work;   // the row's linear part
};

// Defines a new column y = coef * x (bounds from x's) by an equality row.
int scaled_copy(Part &p, int x, double coef) {
  const double a = coef * p.rec.lb[static_cast<size_t>(x)], b = coef * p.rec.ub[static_cast<size_t>(x)];
  auto clamp = [](double v) { return std::max(-kInfinity, std::min(kInfinity, v)); };
  const int y = p.rec.add_column(clamp(std::min(a, b)), clamp(std::max(a, b)));
  const int r = p.rec.add_row('E', 0);
  p.rec.entries.push_back({r, x, coef});
  p.rec.entries.push_back({r, y, -1});
  return y;
}

bool wrong_sign(Part &p) { return ++p.w <= 1; }

bool single_square(Part &p, int x, double q) {
  const double Z = -p.d * q / 2;
  if (Z > 0) {
    if (!wrong_sign(p) || p.rec.lb[static_cast<size_t>(x)] < 0) return false;
    p.kind = 'Q', p.apex = static_cast<int>(p.members.size());
  }
  const double r = std::sqrt(std::fabs(Z));
  p.members.push_back(std::fabs(std::fabs(Z) - 1) > p.tol ? scaled_copy(p, x, r) : x);
  return true;
}

bool single_product(Part &p, int x, int y, double q) {
  if (!wrong_sign(p)) return false;
  auto nonneg = [&](int c) { return p.rec.lb[static_cast<size_t>(c)] >= 0; };
  auto nonpos = [&](int c) { return p.rec.ub[static_cast<size_t>(c)] <= 0; };
  p.kind = 'R', p.apex = static_cast<int>(p.members.size());
  const bool same_sign = (q > 0) == (p.d < 0);  // q x y of the other sign with x, y >= 0
  if (same_sign) {
    if (!nonneg(x) || !nonneg(y)) return false;
    const double f = std::fabs(q) / 2;
    p.members.push_back(std::fabs(f - 1) < p.tol ? x : scaled_copy(p, x, f));
    p.members.push_back(y);
    return true;
  }
  int pos = x, neg = y;
  if (!(nonneg(x) && nonpos(y))) {
    if (!(nonneg(y) && nonpos(x))) return false;
    pos = y, neg = x;
  }
  p.members.push_back(scaled_copy(p, neg, -std::fabs(q) / 2));
  p.members.push_back(pos);
  return true;
}

// One wrong-sign eigenvalue: along the eigenvectors v_k (eigenvalue
// l_k of the scaled block) the block's part with its linear terms c reads
// sum_k (l_k/2 (v_k x)^2 + b_k v_k x), b_k = v_k c, which is
// sum_k sign(l_k) w_k^2 - b_k^2 / (2 l_k) with w_k = (l_k v_k x + b_k) / g_k,
// g_k = sqrt(2 |l_k|). A direction with l_k = 0 must carry no linear term.
// The members enter squared, so an eigenvector's sign is free: each w_k
// takes the sign that makes it non-negative over the box where one does;
// the wrong-sign member (the apex) must be non-negative.
bool eigen_directions(Part &p, const std::vector<int> &cols, const std::vector<double> &W,
                      const std::vector<double> &Z, double s) {
  const int m = static_cast<int>(cols.size());
  p.kind = 'Q';
  std::vector<double> c(static_cast<size_t>(m), 0.0);
  for (int l = 0; l < m; ++l) {
    auto it = p.work.find(cols[static_cast<size_t>(l)]);
    if (it != p.work.end()) c[static_cast<size_t>(l)] = it->second, p.work.erase(it);
  }
  for (int k = 0; k < m; ++k) {
    const double *v = &Z[static_cast<size_t>(k) * m];
    double b = 0;
    for (int l = 0; l < m; ++l) b += v[l] * c[static_cast<size_t>(l)];
    const double lam = s * W[static_cast<size_t>(k)];
    if (std::fabs(lam) <= p.tol) {
      if (std::fabs(b) > p.tol) return false;
      continue;
    }
    double g = std::sqrt(2 * std::fabs(lam)) * (lam < 0 ? -1 : 1);
    p.constant += 0.5 * b * b / lam;
    // The range of l_k v_k x + b over the box, then divided by g.
    double lo = b, hi = b;
    for (int l = 0; l < m; ++l) {
      const size_t col = static_cast<size_t>(cols[static_cast<size_t>(l)]);
      const double a = lam * v[l], x1 = a * p.rec.lb[col], x2 = a * p.rec.ub[col];
      lo += std::min(x1, x2), hi += std::max(x1, x2);
    }
    lo = std::max(lo, -kInfinity), hi = std::min(hi, kInfinity);
    double wl = std::min(lo / g, hi / g), wh = std::max(lo / g, hi / g);
    if (wl < 0 && wh <= 0) g = -g, std::swap(wl, wh), wl = -wl, wh = -wh;
    const bool apex = (lam > 0 ? 1 : -1) != p.d;
    if (apex && wl < 0) return false;
    const int w = p.rec.add_column(std::max(wl, -kInfinity), std::min(wh, kInfinity));
    const int r = p.rec.add_row('E', -b);
    for (int l = 0; l < m; ++l)
      if (lam * v[l] != 0) p.rec.entries.push_back({r, cols[static_cast<size_t>(l)], lam * v[l]});
    p.rec.entries.push_back({r, w, -g});
    if (apex) p.apex = static_cast<int>(p.members.size());
    p.members.push_back(w);
  }
  return p.apex >= 0;
}

// A dense block: with every eigenvalue of the right sign, y_k = sum_l U(k, l) x_l
// with U'U the block's matrix scaled to the part's magnitude; with one of
// the other sign, the eigen-direction rewrite. A failed decomposition refuses.
bool dense_block(Part &p, const std::vector<int> &cols, std::vector<double> M, double s) {
  const int m = static_cast<int>(cols.size());
  for (double &v : M) v /= s;
  std::vector<double> W(static_cast<size_t>(m)), Z(static_cast<size_t>(m) * m);
  if (eigen_value_decomposition(m, 'U', M.data(), W.data(), Z.data()) != 0) return false;
  const double lo = W[0], hi = W[static_cast<size_t>(m) - 1];
  if ((p.d > 0 && lo < -p.tol) || (p.d < 0 && hi > p.tol)) {
    if (!wrong_sign(p)) return false;
    const double next = p.d > 0 ? (m > 1 ? W[1] : 0) : (m > 1 ? W[static_cast<size_t>(m) - 2] : 0);
    if ((p.d > 0 && next < -p.tol) || (p.d < 0 && next > p.tol)) return false;
    return eigen_directions(p, cols, W, Z, s);
  }
  const bool negate = hi <= 0;
  if (negate)
    for (double &v : M) v = -v;
  if (cholesky_decomposition(m, 'U', M.data()) != 0) return false;
  const double scale = std::sqrt(s / 2);
  for (int k = 0; k < m; ++k) {
    const int y = p.rec.add_column(-kInfinity, kInfinity);
    const int r = p.rec.add_row('E', 0);
    for (int l = k; l < m; ++l) {
      const double u = M[static_cast<size_t>(k) * m + l] * scale;
      if (std::fabs(u) > p.tol) p.rec.entries.push_back({r, cols[static_cast<size_t>(l)], u});
    }
    p.rec.entries.push_back({r, y, -1});
    p.members.push_back(y);
  }
  return true;
}

bool block(Part &p, const std::vector<int> &cols, const std::vector<Triplet> &terms) {
  const int m = static_cast<int>(cols.size());
  if (m > kMaxBlock) return false;
  std::map<int, int> pos;
  for (int k = 0; k < m; ++k) pos[cols[static_cast<size_t>(k)]] = k;
  std::vector<double> M(static_cast<size_t>(m) * m, 0.0);
  int diag = 0, off = 0;
  double v = 0, off_val = 0;
  for (const Triplet &t : terms) {
    const int a = pos[t.row], b = pos[t.col];
    M[static_cast<size_t>(std::min(a, b)) * m + std::max(a, b)] += t.val;
    if (a == b) ++diag;
    else ++off, off_val += t.val;
    v = std::max(v, std::fabs(t.val));
  }
  if (p.w != 0 && diag < m) return false;
  const double s = std::min(v, 1.0);
  if (m == 1) return single_square(p, cols[0], M[0]);
  if (m == 2 && diag == 0 && off >= 1 && std::fabs(off_val) >= p.tol)
    return single_product(p, cols[0], cols[1], off_val);
  // The filled triangle holds the Hessian of the block's part (1/2 x'Mx).
  return dense_block(p, cols, M, s);
}

// The blocks of a part: columns joined by terms, by smallest column.
std::vector<std::vector<int>> blocks_of(const std::vector<Triplet> &terms) {
  std::map<int, int> parent;
  std::function<int(int)> find = [&](int c) { return parent[c] == c ? c : parent[c] = find(parent[c]); };
  for (const Triplet &t : terms) {
    if (!parent.count(t.row)) parent[t.row] = t.row;
    if (!parent.count(t.col)) parent[t.col] = t.col;
    const int a = find(t.row), b = find(t.col);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  std::map<int, std::vector<int>> groups;
  for (auto &[c, _] : parent) groups[find(c)].push_back(c);
  std::vector<std::vector<int>> out;
  for (auto &[_, g] : groups) out.push_back(g);
  return out;
}

void close_part(Part &p, int r) {
  LPdata &rec = p.rec;
  if (r >= 0) rec.rhs[static_cast<size_t>(r)] += p.constant;
  if (p.kind == 'C') {
    const int t = rec.add_column(0, kInfinity, r < 0 ? p.d : 0);
    const int h = rec.add_column(0.5, 0.5);
    if (r >= 0) {
      for (auto &[c, v] : p.work)
        if (std::fabs(v) > p.tol) rec.entries.push_back({r, c, v});
      rec.entries.push_back({r, t, static_cast<double>(p.d)});
    }
    std::vector<int> cols{t, h};
    cols.insert(cols.end(), p.members.begin(), p.members.end());
    p.cones.types.push_back('R'), p.cones.powers.push_back(0);
    p.cones.members.insert(p.cones.members.end(), cols.begin(), cols.end());
    p.cones.begins.push_back(static_cast<int>(p.cones.members.size()));
    return;
  }
  // The row reads sum of the others' squares - apex^2 (d) R with d R <= 0:
  // |R| joins the others as the square of a fixed member.
  const double R = rec.rhs[static_cast<size_t>(r)];
  if (std::fabs(R) > p.tol) p.members.push_back(rec.add_column(std::sqrt(std::fabs(R)), std::sqrt(std::fabs(R))));
  rec.types[static_cast<size_t>(r)] = 'N';
  std::vector<int> cols;
  const int lead = p.kind == 'Q' ? 1 : 2;
  for (int k = 0; k < lead; ++k) cols.push_back(p.members[static_cast<size_t>(p.apex + k)]);
  for (size_t k = 0; k < p.members.size(); ++k)
    if (static_cast<int>(k) < p.apex || static_cast<int>(k) >= p.apex + lead) cols.push_back(p.members[k]);
  p.cones.types.push_back(p.kind), p.cones.powers.push_back(0);
  p.cones.members.insert(p.cones.members.end(), cols.begin(), cols.end());
  p.cones.begins.push_back(static_cast<int>(p.cones.members.size()));
}

// The quadratic terms of part r (-1 the objective), as (first, second, value).
std::vector<Triplet> part_terms(const ZQmodel *m, int r) {
  std::vector<Triplet> out;
  for (int b = 0; b < m->nqcrows && m->qc_cnt; ++b) {
    if (m->qc_row[b] != r) continue;
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t)
      out.push_back({m->qc_col1[t], m->qc_col2[t], m->qc_val[t]});
  }
  return out;
}

int conic_part(ZQmodel *m, int r, const std::vector<std::vector<std::pair<int, double>>> &rows,
               LPdata &rec, CONEdata &cones, double tol, int *flag) {
  *flag = 1;
  if (r >= 0) rec.add_row(m->contype[r], m->rhs[r]);
  const std::vector<Triplet> terms = part_terms(m, r);
  if (terms.empty()) {
    if (r >= 0)
      for (auto &[c, v] : rows[static_cast<size_t>(r)]) rec.entries.push_back({r, c, v});
    return 0;
  }
  Part p(m, rec, cones, tol);
  if (r < 0) {
    p.d = m->objsense == ZQ_MAX ? -1 : 1, p.w = 1;
  } else {
    const char t = m->contype[r];
    if (t != 'L' && t != 'G') return ZQERR_INTERNAL_ERROR;
    p.d = t == 'G' ? -1 : 1;
    for (auto &[c, v] : rows[static_cast<size_t>(r)]) p.work[c] += v;
  }
  for (const std::vector<int> &cols : blocks_of(terms)) {
    std::vector<Triplet> mine;
    for (const Triplet &t : terms)
      if (std::binary_search(cols.begin(), cols.end(), t.row)) mine.push_back(t);
    if (!block(p, cols, mine)) return *flag = 0, 0;
  }
  if (p.kind != 'C') {
    for (auto &[c, v] : p.work)
      if (std::fabs(v) > tol) return *flag = 0, 0;
    if (p.d * (m->rhs[r] + p.constant) > tol) return *flag = 0, 0;  // not a cone: a hyperboloid sheet
  }
  close_part(p, r);
  return 0;
}

// Every column in at most one cone, then the new data replace the model's.
int reload(ZQmodel *m, CONEdata &cones, LPdata &rec) {
  std::vector<char> seen(rec.cost.size(), 0);
  for (int &c : cones.members) {
    if (!seen[static_cast<size_t>(c)]) {
      seen[static_cast<size_t>(c)] = 1;
      continue;
    }
    const int copy = rec.add_column(rec.lb[static_cast<size_t>(c)], rec.ub[static_cast<size_t>(c)]);
    const int r = rec.add_row('E', 0);
    rec.entries.push_back({r, c, 1}), rec.entries.push_back({r, copy, -1});
    seen.push_back(1);
    c = copy;
  }
  const int n = static_cast<int>(rec.cost.size()), nr = static_cast<int>(rec.rhs.size());
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0), rows(rec.entries.size());
  std::vector<double> vals(rec.entries.size());
  for (const Triplet &t : rec.entries) ++beg[static_cast<size_t>(t.col) + 1];
  for (int j = 0; j < n; ++j) beg[static_cast<size_t>(j) + 1] += beg[static_cast<size_t>(j)];
  std::vector<int> fill(beg.begin(), beg.end() - 1);
  for (const Triplet &t : rec.entries) {
    const int at = fill[static_cast<size_t>(t.col)]++;
    rows[static_cast<size_t>(at)] = t.row, vals[static_cast<size_t>(at)] = t.val;
  }
  std::string types = model_var_types(m);
  types.resize(static_cast<size_t>(n), 'C');
  const std::string ctypes(rec.types.begin(), rec.types.end());
  if (int rc = ZQdeleteMatrixData(m)) return rc;
  if (int rc = ZQloadLPData(m, nr, n, rec.sense, rec.objconst, rec.cost.data(), rec.rhs.data(),
                            ctypes.c_str(), static_cast<int>(rows.size()), beg.data(), nullptr,
                            vals.data(), rows.data(), rec.lb.data(), rec.ub.data()))
    return rc;
  return ZQloadVarType(m, types.c_str());
}

}  // namespace

int QP_conicReform(ZQmodel *m, CONEdata &cones, int *flag) {
  *flag = 0;
  double tol = 1e-10;
  model_get_dou_param(m, ZQ_DPARAM_GOP_FLTTOL, &tol);
  LPdata rec;
  rec.sense = m->objsense, rec.objconst = m->objconst;
  rec.cost.assign(m->cost, m->cost + m->nvars);
  rec.lb.assign(m->lb, m->lb + m->nvars), rec.ub.assign(m->ub, m->ub + m->nvars);
  std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(m->ncons));
  for (int j = 0; j < m->nvars; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k)
      rows[static_cast<size_t>(m->arow[k])].push_back({j, m->acoef[k]});
  for (int r = -1; r < m->ncons; ++r) {
    if (int rc = conic_part(m, r, rows, rec, cones, tol, flag)) return rc;
    if (!*flag) return 0;
  }
  return reload(m, cones, rec);
}
