// Continuous variables that linear equalities force to integer values: an
// equality with an integer right-hand side whose other terms are integer
// multiples of integer variables leaves its one continuous variable, when
// its coefficient is 1 or -1, only integer values. Such variables are typed
// as general integers; passes repeat while a pass re-types one. Also the
// small integrality tests used there.
#include <cmath>
#include <new>
#include <vector>

#include "global/propagate/propagate.h"
#include "instruct/store.h"

namespace {

bool int_type(char t) { return t == 'I' || t == 'B'; }

// The linear entries of every row, in column order.
std::vector<std::vector<std::pair<int, double>>> rows_of(const ZQmodel *m) {
  std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(std::max(m->ncons, 0)));
  for (int j = 0; j < m->nvars && m->acol_beg; ++j)
    for (int q = m->acol_beg[j]; q < m->acol_beg[j] + m->acol_len[j]; ++q)
      if (m->arow[q] >= 0 && m->arow[q] < m->ncons)
        rows[static_cast<size_t>(m->arow[q])].emplace_back(j, m->acoef[q]);
  return rows;
}

// The quadratic terms of row r keep it integer: integer variables, integer coefficients.
bool quad_terms_integral(const ZQmodel *m, int r, double tol, double bound) {
  if (m->nqc_nnz <= 0 || !m->qc_rowmap || r + 1 >= m->qc_rowmap_len) return true;
  const int blk = m->qc_rowmap[r + 1] - 1;
  if (blk < 0) return true;
  for (int t = m->qc_beg[blk]; t < m->qc_beg[blk] + m->qc_cnt[blk]; ++t)
    if (!int_type(m->vartype[m->qc_col1[t]]) || !int_type(m->vartype[m->qc_col2[t]]) ||
        !is_integerM(m->qc_val[t], tol, bound))
      return false;
  return true;
}

// The one continuous variable of row r when the row forces it integer, else -1.
int implied_integer(const ZQmodel *m, const std::vector<std::pair<int, double>> &row, int r,
                    double tol, double bound) {
  if (m->contype[r] != 'E' || !is_integerM(m->rhs[r], tol, bound)) return -1;
  int free_var = -1;
  for (const auto &[j, a] : row) {
    if (a == 0) return -1;
    if (int_type(m->vartype[j])) {
      if (!is_integerM(a, tol, bound)) return -1;
    } else {
      if (free_var >= 0 || (a != 1 && a != -1)) return -1;
      free_var = j;
    }
  }
  if (!quad_terms_integral(m, r, tol, bound)) return -1;
  return free_var;
}

}  // namespace

int is_integerM(double v, double tol, double bound) {
  if (!(-bound < v && v < bound)) return 0;
  return std::fabs(v - std::trunc(v)) <= tol ? 1 : 0;
}

int is_integer(double v, double tol) { return std::fabs(v - std::trunc(v)) <= tol ? 1 : 0; }

int getGCD(int a, int b) {
  while (b != 0) {
    const int r = a % b;
    a = b, b = r;
  }
  return a;
}

int intvar_prop(ZQmodel *model) {
  if (!model->vartype) return 0;
  const double tol = model->BandBPam_->mip_inttol, bound = model->BandBPam_->mip_lbigm;
  std::vector<std::vector<std::pair<int, double>>> rows;
  try {
    rows = rows_of(model);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  Instruction *st = model->instr;
  bool changed = true;
  while (changed) {
    changed = false;
    for (int r = 0; r < model->ncons; ++r) {
      const int v = implied_integer(model, rows[static_cast<size_t>(r)], r, tol, bound);
      if (v < 0) continue;
      model->vartype[v] = 'I';
      if (st && v < st->vars.count && !st->vars.types.empty()) {
        if (!int_type(st->vars.types[static_cast<size_t>(v)])) st->vars.nint += 1;
        st->vars.types[static_cast<size_t>(v)] = 'I';
      }
      changed = true;
    }
  }
  return 0;
}
