// Linearization of the quadratic terms on binary and binary-like columns of
// a model into a new model: a product of two binaries becomes a binary
// column with the three rows of its exact linearization, a product or
// square with one binary-like column (two integer values at most) a column
// between the least and greatest corner products fenced by McCormick or
// secant and tangent rows; all other terms stay quadratic. Also the
// eigenvalues of a dense symmetric matrix by their index range.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "global/qpbox/qpbox.h"
#include "linalg/dense.h"
#include "model/model.h"
#include "tarvo.h"

extern "C" ZQ_API int ZQcopyAllPam(ZQmodel *source, ZQmodel *target);

namespace {

struct Lin {
  const ZQmodel *m = nullptr;
  std::vector<double> cost, lb, ub, rhs;
  std::vector<char> vtype, ctype;
  std::vector<int> trow, tcol;  // matrix triplets
  std::vector<double> tval;
  std::vector<int> qrow, q1, q2;  // terms that stay quadratic
  std::vector<double> qval;
};

char type_of(const ZQmodel *m, int j) { return m->vartype ? m->vartype[j] : 'C'; }

bool zero_one(const ZQmodel *m, int j) {
  const char t = type_of(m, j);
  return t == 'B' || (t == 'I' && std::trunc(m->lb[j]) == 0 && std::trunc(m->ub[j]) == 1);
}

bool binary_like(const ZQmodel *m, int j) {
  const char t = type_of(m, j);
  return t == 'B' || (t == 'I' && m->ub[j] - m->lb[j] <= 1);
}

// Coefficient v of column j in row r (-1: the objective cost).
void put(Lin &L, int r, int j, double v) {
  if (r < 0) L.cost[j] += v;
  else L.trow.push_back(r), L.tcol.push_back(j), L.tval.push_back(v);
}

int new_col(Lin &L, char type, double lo, double up) {
  L.cost.push_back(0), L.lb.push_back(lo), L.ub.push_back(up), L.vtype.push_back(type);
  return static_cast<int>(L.cost.size()) - 1;
}

// A new 'L' row of the given entries.
void new_row(Lin &L, std::initializer_list<std::pair<int, double>> entries, double rhs) {
  const int r = static_cast<int>(L.rhs.size());
  L.rhs.push_back(rhs), L.ctype.push_back('L');
  for (const auto &e : entries) put(L, r, e.first, e.second);
}

void term(Lin &L, int r, int i, int j, double q) {
  const ZQmodel *m = L.m;
  if (zero_one(m, i) && zero_one(m, j)) {
    if (i == j) return put(L, r, i, 0.5 * q);
    const int w = new_col(L, 'B', 0, 1);
    put(L, r, w, q);
    new_row(L, {{i, 1}, {j, 1}, {w, -1}}, 1);
    new_row(L, {{w, 1}, {i, -1}}, 0);
    new_row(L, {{w, 1}, {j, -1}}, 0);
    return;
  }
  if (!binary_like(m, i) && !binary_like(m, j)) {
    L.qrow.push_back(r), L.q1.push_back(i), L.q2.push_back(j), L.qval.push_back(q);
    return;
  }
  const int x = binary_like(m, i) ? i : j, y = x == i ? j : i;
  const double ax = m->lb[x], bx = m->ub[x], ay = m->lb[y], by = m->ub[y];
  const double p[4] = {ax * ay, ax * by, bx * ay, bx * by};
  const int w = new_col(L, type_of(m, y), *std::min_element(p, p + 4), *std::max_element(p, p + 4));
  if (x == y) {
    put(L, r, w, 0.5 * q);
    new_row(L, {{w, 1}, {x, -(ax + bx)}}, -ax * bx);
    new_row(L, {{x, 2 * bx}, {w, -1}}, bx * bx);
    new_row(L, {{x, 2 * ax}, {w, -1}}, ax * ax);
    return;
  }
  put(L, r, w, q);
  new_row(L, {{x, by}, {y, bx}, {w, -1}}, bx * by);
  new_row(L, {{x, ay}, {y, ax}, {w, -1}}, ax * ay);
  new_row(L, {{w, 1}, {x, -by}, {y, -ax}}, -ax * by);
  new_row(L, {{w, 1}, {x, -ay}, {y, -bx}}, -bx * ay);
}

void linearize(Lin &L) {
  const ZQmodel *m = L.m;
  const int n = m->nvars, nr = m->ncons;
  L.cost.assign(m->cost, m->cost + n), L.lb.assign(m->lb, m->lb + n), L.ub.assign(m->ub, m->ub + n);
  L.rhs.assign(m->rhs, m->rhs + nr), L.ctype.assign(m->contype, m->contype + nr);
  L.vtype.assign(n, 'C');
  if (m->vartype) L.vtype.assign(m->vartype, m->vartype + n);
  for (int j = 0; j < n; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      L.trow.push_back(m->arow[p]), L.tcol.push_back(j), L.tval.push_back(m->acoef[p]);
  for (int b = 0; b < m->nqcrows; ++b)
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t)
      term(L, m->qc_row[b], m->qc_col1[t], m->qc_col2[t], m->qc_val[t]);
}

int load(ZQmodel *out, const ZQmodel *m, Lin &L) {
  const int n = static_cast<int>(L.cost.size()), nr = static_cast<int>(L.rhs.size());
  // Columns by counting, input order kept in a column, entries of one row summed.
  std::vector<int> beg(n + 1, 0), len(n, 0), idx(L.tval.size());
  std::vector<double> val(L.tval.size());
  for (int c : L.tcol) ++beg[c + 1];
  for (int j = 0; j < n; ++j) beg[j + 1] += beg[j];
  std::vector<int> fill(beg.begin(), beg.end() - 1);
  for (size_t t = 0; t < L.tval.size(); ++t) {
    const int s = fill[L.tcol[t]]++;
    idx[s] = L.trow[t], val[s] = L.tval[t];
  }
  std::vector<int> cbeg(n + 1, 0), cidx;
  std::vector<double> cval;
  std::vector<int> seen(nr, -1);
  for (int j = 0; j < n; ++j) {
    cbeg[j] = static_cast<int>(cidx.size());
    for (int p = beg[j]; p < beg[j + 1]; ++p) {
      if (seen[idx[p]] >= cbeg[j]) {
        cval[seen[idx[p]]] += val[p];
        continue;
      }
      seen[idx[p]] = static_cast<int>(cidx.size());
      cidx.push_back(idx[p]), cval.push_back(val[p]);
    }
    len[j] = static_cast<int>(cidx.size()) - cbeg[j];
  }
  cbeg[n] = static_cast<int>(cidx.size());
  std::vector<char> ct(L.ctype), vt(L.vtype);
  ct.push_back('\0'), vt.push_back('\0');
  const double none = 0;
  if (int rc = ZQloadLPData(out, nr, n, m->objsense, m->objconst, L.cost.data(), nr ? L.rhs.data() : &none, ct.data(),
                            static_cast<int>(cidx.size()), cbeg.data(), len.data(), cval.data(), cidx.data(),
                            L.lb.data(), L.ub.data()))
    return rc;
  if (int rc = ZQloadVarType(out, vt.data())) return rc;
  if (!L.qval.empty())
    return ZQloadQCData(out, static_cast<int>(L.qval.size()), L.qrow.data(), L.q1.data(), L.q2.data(),
                        L.qval.data());
  return 0;
}

}  // namespace

int QIPlinearization(ZQmodel *model, ZQmodel **out) {
  if (!model || !out) return ZQERR_ILLEGAL_NULL_POINTER;
  *out = nullptr;
  Lin L;
  L.m = model;
  int rc = 0;
  ZQmodel *lin = nullptr;
  try {
    linearize(L);
    lin = ZQcreateModel(model->env, &rc);
    if (!lin) return ZQERR_OUT_OF_MEMORY;
    ZQcopyAllPam(model, lin);
    rc = load(lin, model, L);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) {
    ZQdeleteModel(&lin);
    return rc;
  }
  *out = lin;
  return 0;
}

int get_eigen_value(int n, char uplo, const double *A, int il, int iu, double *out) {
  std::vector<double> w(std::max(1, n)), z(std::max(1, n) * static_cast<size_t>(std::max(1, n)));
  const int rc = eigen_value_range(n, uplo, A, il, iu, w.data(), z.data());
  if (!rc && il >= 1 && iu >= il) std::copy(w.begin(), w.begin() + (iu - il + 1), out + il - 1);
  return rc;
}
