// Semidefinite blocks in an interior-point task. A block of dimension d maps
// some entries of its lower triangle to model columns; the task gets the
// model's scalar part (mapped columns keep their bounds but lose their
// objective and coefficients), one symmetric matrix variable per block with
// the mapped coefficients as symmetric coefficient matrices, and one bound
// row per mapped entry with a finite bound. After the solve the primal and
// dual matrices are read back into the mapped columns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "optimize/mosek.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kTiny = 2.220446049250313e-16;

// One entry (i, j), i >= j, of a symmetric coefficient matrix.
struct SymEntry {
  int i, j;
  double v;
};

// Where each column sits: its block (1-based, 0 none) and its position.
struct ColumnMap {
  std::vector<int> block, pi, pj;
};

bool finite_bound(const ZQmodel *m, int c) { return m->lb[c] > -kInf || m->ub[c] < kInf; }

// Off the diagonal a coefficient appears twice in the symmetric matrix.
double half_off(int i, int j, double a) { return i == j ? a : a / 2; }

// Step 4: the column map; 2032 for a column mapped twice.
int map_columns(const ZQmodel *m, ColumnMap &cm) {
  const size_t n = static_cast<size_t>(m->nvars);
  cm.block.assign(n, 0), cm.pi.assign(n, 0), cm.pj.assign(n, 0);
  for (int b = 0; b < m->nPOSD; ++b) {
    const ZQposd_block &blk = m->posd_blocks[b];
    for (int i = 0; i < blk.dim; ++i)
      for (int j = 0; j <= i; ++j) {
        const int c = blk.var[i * (i + 1) / 2 + j];
        if (c < 0) continue;
        if (cm.block[c] != 0) return ZQERR_INDEX_DUPLICATE;
        cm.block[c] = b + 1, cm.pi[c] = i, cm.pj[c] = j;
      }
  }
  return 0;
}

// Calls f(block, i, j, column) for every mapped entry with a finite bound,
// in the order the bound rows are numbered.
template <class F>
void for_bounded_entries(const ZQmodel *m, F f) {
  for (int b = 0; b < m->nPOSD; ++b) {
    const ZQposd_block &blk = m->posd_blocks[b];
    for (int i = 0; i < blk.dim; ++i)
      for (int j = 0; j <= i; ++j) {
        const int c = blk.var[i * (i + 1) / 2 + j];
        if (c >= 0 && finite_bound(m, c)) f(b, i, j, c);
      }
  }
}

// Appends one stored matrix and puts it with weight 1 into the objective
// (row < 0) or into row `row`.
int put_matrix(const MskApi &a, MSKtask_t t, int row, int b, int d,
               const std::vector<SymEntry> &e) {
  std::vector<MSKint32t> si(e.size()), sj(e.size());
  std::vector<double> sv(e.size());
  for (size_t k = 0; k < e.size(); ++k) si[k] = e[k].i, sj[k] = e[k].j, sv[k] = e[k].v;
  MSKint64t idx = 0;
  const double w = 1.0;
  int r = a.MSK_appendsparsesymmat(t, d, static_cast<MSKint64t>(e.size()), si.data(), sj.data(),
                                   sv.data(), &idx);
  if (r != 0) return r;
  return row < 0 ? a.MSK_putbarcj(t, b, 1, &idx, &w) : a.MSK_putbaraij(t, row, b, 1, &idx, &w);
}

// Steps 10 and 11: the bar variables and their coefficient matrices.
int load_blocks(const ZQmodel *m, MSKtask_t t,
                const std::vector<std::vector<SymEntry>> &obj,
                const std::vector<std::vector<std::vector<SymEntry>>> &rows) {
  const MskApi &a = mosek_api(m->env);
  std::vector<MSKint32t> dims(static_cast<size_t>(m->nPOSD));
  for (int b = 0; b < m->nPOSD; ++b) dims[b] = m->posd_blocks[b].dim;
  int r = a.MSK_appendbarvars(t, m->nPOSD, dims.data());
  int w = m->ncons;
  for (int b = 0; b < m->nPOSD && r == 0; ++b) {
    const int d = dims[b];
    if (!obj[b].empty()) r = put_matrix(a, t, -1, b, d, obj[b]);
    for (int row = 0; row < m->ncons && r == 0; ++row)
      if (!rows[b][row].empty()) r = put_matrix(a, t, row, b, d, rows[b][row]);
  }
  for_bounded_entries(m, [&](int b, int i, int j, int) {
    if (r == 0) r = put_matrix(a, t, w, b, dims[b], {{i, j, i == j ? 1.0 : 0.5}});
    ++w;
  });
  return r;
}

}  // namespace

int mosek_posd_bound_rows(const ZQmodel *model) {
  int k = 0;
  for_bounded_entries(model, [&](int, int, int, int) { ++k; });
  return k;
}

int mosek_load_POSD(ZQmodel *m, MSKtask_t t, int /*row_count*/, const int *col_end, int *con_keys,
                    double *con_lo, double *con_up, const int *col_keys) {
  const MskApi &a = mosek_api(m->env);
  const int nrows = m->ncons, n = m->nvars;
  if (m->nPOSD <= 0)
    return a.MSK_inputdata(t, nrows, n, nrows, n, m->cost, m->objconst, m->acol_beg, col_end,
                           m->arow, m->acoef, con_keys, con_lo, con_up, col_keys, m->lb, m->ub);
  if (m->nqc_nnz > 0 || m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0) return 1502;
  ColumnMap cm;
  if (int rc = map_columns(m, cm)) return rc;
  // Scalar part and the coefficient matrices of the mapped columns.
  std::vector<double> cost(m->cost, m->cost + n);
  std::vector<int> beg(static_cast<size_t>(n)), end(static_cast<size_t>(n)), rowidx;
  std::vector<double> coef;
  std::vector<std::vector<SymEntry>> obj(static_cast<size_t>(m->nPOSD));
  std::vector<std::vector<std::vector<SymEntry>>> rows(
      static_cast<size_t>(m->nPOSD), std::vector<std::vector<SymEntry>>(nrows));
  rowidx.reserve(static_cast<size_t>(m->nnz_used));
  coef.reserve(static_cast<size_t>(m->nnz_used));
  for (int c = 0; c < n; ++c) {
    beg[c] = static_cast<int>(rowidx.size());
    const int b = cm.block[c] - 1, i = cm.pi[c], j = cm.pj[c];
    if (b >= 0) {
      cost[c] = 0;
      if (std::fabs(m->cost[c]) > kTiny) obj[b].push_back({i, j, half_off(i, j, m->cost[c])});
    }
    for (int p = m->acol_beg[c]; p < col_end[c]; ++p) {
      if (b < 0) {
        rowidx.push_back(m->arow[p]);
        coef.push_back(m->acoef[p]);
      } else if (std::fabs(m->acoef[p]) > kTiny) {
        rows[b][m->arow[p]].push_back({i, j, half_off(i, j, m->acoef[p])});
      }
    }
    end[c] = static_cast<int>(rowidx.size());
  }
  // Bound rows after the model's rows, one per bounded mapped entry.
  int w = nrows;
  for_bounded_entries(m, [&](int, int, int, int c) {
    const bool fl = m->lb[c] > -kInf, fu = m->ub[c] < kInf;
    con_keys[w] = fl && fu ? MSK_BK_RA : (fl ? MSK_BK_LO : MSK_BK_UP);
    con_lo[w] = fl ? m->lb[c] : -kInf;
    con_up[w] = fu ? m->ub[c] : kInf;
    ++w;
  });
  int r = a.MSK_inputdata(t, w, n, w, n, cost.data(), m->objconst, beg.data(), end.data(),
                          rowidx.data(), coef.data(), con_keys, con_lo, con_up, col_keys, m->lb,
                          m->ub);
  if (r != 0) return r;
  return load_blocks(m, t, obj, rows);
}

int mosek_getsolution_POSD(ZQmodel *m, MSKtask_t t, ZQsol *sol) {
  const MskApi &a = mosek_api(m->env);
  int o = 0;
  for (int b = 0; b < m->nPOSD; ++b) {
    const ZQposd_block &blk = m->posd_blocks[b];
    double *px = sol->posd_x ? sol->posd_x + o : nullptr;
    double *ps = sol->posd_s ? sol->posd_s + o : nullptr;
    std::vector<double> bx(static_cast<size_t>(blk.ntri)), bs(static_cast<size_t>(blk.ntri));
    a.MSK_getbarxj(t, MSK_SOL_ITR, b, bx.data());
    if (int r = a.MSK_getbarsj(t, MSK_SOL_ITR, b, bs.data())) return r;
    if (px) std::copy(bx.begin(), bx.end(), px);
    if (ps) std::copy(bs.begin(), bs.end(), ps);
    const int d = blk.dim;
    for (int i = 0; i < d; ++i)
      for (int j = 0; j <= i; ++j) {
        const int c = blk.var[i * (i + 1) / 2 + j];
        if (c < 0) continue;
        const int p = j * d - j * (j - 1) / 2 + (i - j);
        sol->x[c] = bx[p];
        sol->dj[c] = bs[p];
      }
    o += blk.ntri;
  }
  return 0;
}
