// Feasibility-based bound tightening on a model's linear rows, its
// objective against the best known objective value, the square terms of
// its quadratic rows and the members of its second-order cones, by interval
// arithmetic in passes until the bounds stop shrinking. Integer variables
// are rounded inward; bounds that only moved by noise near infinity or zero
// are snapped back. Also the exported bound reduction of instruction-list
// models, which runs a short bounding pass of the global driver.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "env/subsystem_hooks.h"
#include "funcs/interval.h"
#include "global/propagate/propagate.h"
#include "instruct/store.h"

namespace {

constexpr int kMaxPasses = 100;      // passes of the tightening at most
constexpr double kRecoverAt = 1e16;  // an infinite bound comes back above this
constexpr double kRelaxAt = 1e10;    // bounds beyond this are infinite afterwards
constexpr double kInf = 1e30;

struct RowCopy {
  std::vector<int> beg, col;
  std::vector<double> val;
};

// The linear matrix by rows.
RowCopy row_copy(const ZQmodel *m) {
  RowCopy rc;
  rc.beg.assign(static_cast<size_t>(m->ncons) + 1, 0);
  for (int j = 0; j < m->nvars && m->acol_beg; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k)
      rc.beg[static_cast<size_t>(m->arow[k]) + 1]++;
  for (int i = 0; i < m->ncons; ++i) rc.beg[i + 1] += rc.beg[i];
  rc.col.resize(static_cast<size_t>(rc.beg.back()));
  rc.val.resize(static_cast<size_t>(rc.beg.back()));
  std::vector<int> fill(rc.beg.begin(), rc.beg.end() - 1);
  for (int j = 0; j < m->nvars && m->acol_beg; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      const int p = fill[static_cast<size_t>(m->arow[k])]++;
      rc.col[static_cast<size_t>(p)] = j, rc.val[static_cast<size_t>(p)] = m->acoef[k];
    }
  return rc;
}

struct BrCtx {
  const ZQmodel *m;
  double *l, *u;
  RowCopy rows;
  double boxtol, flttol, opttol, ratio;
  bool changed = false;
  bool has_obj = false;
  char obj_type = 'L';
  double obj_lo = -kInf, obj_hi = kInf;
};

// Subtracts a * [l_j, u_j] from R.
void sub_term(BrCtx &c, double a, int j, double *Rl, double *Rh) {
  double tl = 0, th = 0;
  IntervalMultiply(&tl, &th, a, a, c.l[j], c.u[j]);
  IntervalMinus(Rl, Rh, *Rl, *Rh, tl, th);
}

// The quadratic block of a row (-1 the objective), as [first, end) of terms.
bool quad_block(const ZQmodel *m, int row, int *b, int *e) {
  if (m->nqc_nnz <= 0 || !m->qc_rowmap || row + 1 >= m->qc_rowmap_len) return false;
  const int blk = m->qc_rowmap[row + 1] - 1;
  if (blk < 0) return false;
  *b = m->qc_beg[blk], *e = m->qc_beg[blk] + m->qc_cnt[blk];
  return true;
}

// Subtracts every quadratic term of the row's block from R.
void sub_quad(BrCtx &c, int row, double *Rl, double *Rh) {
  int b = 0, e = 0;
  if (!quad_block(c.m, row, &b, &e)) return;
  for (int t = b; t < e; ++t) {
    const int i = c.m->qc_col1[t], j = c.m->qc_col2[t];
    const double q = c.m->qc_val[t];
    double tl = 0, th = 0;
    if (i == j) {
      IntervalSqr(&tl, &th, c.l[i], c.u[i]);
      IntervalMultiply(&tl, &th, 0.5 * q, 0.5 * q, tl, th);
    } else {
      IntervalMultiply(&tl, &th, c.l[i], c.u[i], c.l[j], c.u[j]);
      IntervalMultiply(&tl, &th, q, q, tl, th);
    }
    IntervalMinus(Rl, Rh, *Rl, *Rh, tl, th);
  }
}

// Tightens variable k from a*x_k in R by the row type; false when infeasible.
bool apply(BrCtx &c, int k, char type, double a, double Rl, double Rh) {
  if (type == 'L' || type == 'E') {
    if (a > 0) c.u[k] = std::min(c.u[k], Rh / a);
    else c.l[k] = std::max(c.l[k], Rh / a);
  }
  if (type == 'E' || type == 'G') {
    if (a > 0) c.l[k] = std::max(c.l[k], Rl / a);
    else c.u[k] = std::min(c.u[k], Rl / a);
  }
  if (c.l[k] > c.u[k]) {
    if (c.l[k] - c.u[k] > c.opttol) return false;
    c.l[k] = c.u[k];
  }
  return true;
}

// The end of one variable's turn: snap-back and the change test.
void end_turn(BrCtx &c, int k, double l0, double u0) {
  bound_recover(&c.l[k], &c.u[k], l0, u0, kRecoverAt, c.flttol);
  const double w0 = u0 - l0;
  if (w0 > 0 && (c.u[k] - c.l[k]) / w0 < c.ratio) c.changed = true;
}

bool round_var(BrCtx &c, int k) {
  if (!c.m->vartype) return true;
  return round_int_intvl(&c.l[k], &c.u[k], c.m->vartype[k], c.l[k], c.u[k]) == 0;
}

// One variable of the sweep; false when the model is infeasible.
bool sweep_variable(BrCtx &c, int k) {
  const double l0 = c.l[k], u0 = c.u[k];
  if (u0 - l0 <= c.boxtol) return true;
  if (!round_var(c, k)) return false;
  const ZQmodel *m = c.m;
  for (int q = m->acol_beg ? m->acol_beg[k] : 0; m->acol_beg && q < m->acol_beg[k] + m->acol_len[k];
       ++q) {
    const int r = m->arow[q];
    const double a = m->acoef[q];
    if (std::fabs(a) <= c.flttol || m->contype[r] == 'N') continue;
    double Rl = m->rhs[r], Rh = m->rhs[r];
    for (int p = c.rows.beg[static_cast<size_t>(r)]; p < c.rows.beg[static_cast<size_t>(r) + 1]; ++p)
      if (c.rows.col[static_cast<size_t>(p)] != k) sub_term(c, c.rows.val[static_cast<size_t>(p)], c.rows.col[static_cast<size_t>(p)], &Rl, &Rh);
    sub_quad(c, r, &Rl, &Rh);
    if (!apply(c, k, m->contype[r], a, Rl, Rh)) return false;
  }
  const double ck = m->cost ? m->cost[k] : 0;
  if (c.has_obj && std::fabs(ck) > c.flttol) {
    double Rl = c.obj_lo, Rh = c.obj_hi;
    for (int j = 0; j < m->nvars; ++j)
      if (j != k && m->cost[j] != 0) sub_term(c, m->cost[j], j, &Rl, &Rh);
    sub_quad(c, -1, &Rl, &Rh);
    if (!apply(c, k, c.obj_type, ck, Rl, Rh)) return false;
  }
  if (!round_var(c, k)) return false;
  end_turn(c, k, l0, u0);
  return true;
}

// The square terms of one quadratic row; false when infeasible.
bool square_terms(BrCtx &c, int r) {
  int b = 0, e = 0;
  if (!quad_block(c.m, r, &b, &e)) return true;
  double Rl = c.m->rhs[r], Rh = c.m->rhs[r];
  sub_quad(c, r, &Rl, &Rh);
  for (int p = c.rows.beg[static_cast<size_t>(r)]; p < c.rows.beg[static_cast<size_t>(r) + 1]; ++p)
    sub_term(c, c.rows.val[static_cast<size_t>(p)], c.rows.col[static_cast<size_t>(p)], &Rl, &Rh);
  const char type = c.m->contype[r];
  for (int t = b; t < e; ++t) {
    const int i = c.m->qc_col1[t];
    if (i != c.m->qc_col2[t]) continue;
    const double l0 = c.l[i], u0 = c.u[i], Y = 0.5 * c.m->qc_val[t];
    if (u0 - l0 <= c.boxtol || std::fabs(Y) <= c.flttol) continue;
    double Sl = 0, Sh = 0, Zl = 0, Zh = 0;
    IntervalSqr(&Sl, &Sh, l0, u0);
    IntervalMultiply(&Sl, &Sh, Y, Y, Sl, Sh);
    IntervalDivide(&Zl, &Zh, Rl + Sh, Rh + Sl, Y, Y);
    double &l = c.l[i], &u = c.u[i];
    if (type == 'E' || (type == 'L' && Y > 0) || (type == 'G' && Y < 0)) {
      if (Zh < 0) return false;
      const double s = std::sqrt(Zh);
      u = std::min(u, s), l = std::max(l, -s);
    }
    if ((type == 'E' || (type == 'L' && Y < 0) || (type == 'G' && Y > 0)) && Zl > 0) {
      const double s = std::sqrt(Zl);
      if (l > -s) l = std::max(l, s);
      if (u < s) u = std::min(u, -s);
    }
    if (l > u) {
      if (l - u > c.opttol) return false;
      l = u;
    }
    end_turn(c, i, l0, u0);
  }
  return true;
}

// Upper bounds of second-order cone members from their heads.
bool cone_members(BrCtx &c) {
  const ZQmodel *m = c.m;
  for (int k = 0; k < m->ncones && m->cone_type && m->cone_beg; ++k) {
    const char t = m->cone_type[k];
    const int b = m->cone_beg[k];
    const int e = m->cone_cnt ? b + m->cone_cnt[k] : m->cone_beg[k + 1];
    int heads = t == 'Q' ? 1 : (t == 'R' ? 2 : 0);
    if (!heads || e - b < heads) continue;
    const double s = t == 'Q' ? c.u[m->cone_col[b]]
                              : std::sqrt(2 * c.u[m->cone_col[b]] * c.u[m->cone_col[b + 1]]);
    for (int p = b + heads; p < e; ++p) {
      const int j = m->cone_col[p];
      const double l0 = c.l[j], u0 = c.u[j];
      if (u0 - l0 <= c.boxtol) continue;
      c.u[j] = std::min(c.u[j], s);
      if (c.l[j] > c.u[j]) {
        if (c.l[j] - c.u[j] > c.opttol) return false;
        c.l[j] = c.u[j];
      }
      end_turn(c, j, l0, u0);
    }
  }
  return true;
}

}  // namespace

void bound_relax(const ZQmodel *model, double *lower, double *upper) {
  for (int j = 0; j < model->nvars; ++j) {
    if (upper[j] > kRelaxAt) upper[j] = kInf;
    if (lower[j] < -kRelaxAt) lower[j] = -kInf;
  }
}

int bound_reduction_LP(ZQmodel *model, double *lower, double *upper, int *infeasible) {
  *infeasible = 0;
  BrCtx c{model, lower, upper, {}, model->GOPPam_->gop_boxtol, model->GOPPam_->gop_flttol,
          model->SplexPam_->solver_opttol, model->GOPPam_->gop_prop_ratio};
  try {
    c.rows = row_copy(model);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (model->gopsol && model->gopsol->gop_obj < kInf) {
    // The incumbent value counts the objective constant; the cut reads the
    // objective's terms alone.
    const double z = model->gopsol->gop_obj - model->objconst;
    c.has_obj = true;
    if (model->objsense == -1)
      c.obj_type = 'G', c.obj_lo = z, c.obj_hi = kInf;
    else
      c.obj_type = 'L', c.obj_lo = -kInf, c.obj_hi = z;
  }
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    c.changed = false;
    for (int k = 0; k < model->nvars; ++k)
      if (!sweep_variable(c, k)) return *infeasible = 1, 0;
    if (model->nqc_nnz > 0)
      for (int r = 0; r < model->ncons; ++r)
        if (!square_terms(c, r)) return *infeasible = 1, 0;
    if (!cone_members(c)) return *infeasible = 1, 0;
    if (!c.changed) break;
  }
  bound_relax(model, lower, upper);
  return 0;
}

namespace {

bool has_nonlinear_terms(const ZQmodel *m) {
  const Instruction &st = *m->instr;
  if (st.obj_part.nl_nnz + st.con_part.nl_nnz > 0) return true;
  for (const Equation *e : {&st.obj, &st.con})
    for (int i = 0; i < e->nrows; ++i)
      if (e->cls[static_cast<size_t>(i)] != 0) return true;
  return false;
}

}  // namespace

extern "C" ZQ_API int ZQboundReduction(ZQmodel *model, double *lower, double *upper, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!lower && !upper) return 0;
  if (!model->instr) return model_fail(model, ZQERR_NOT_SUPPORTED);
  if (!has_nonlinear_terms(model)) return 0;
  // The bounding run needs the relaxation child and the global driver,
  // which are not part of the library yet.
  if (status) *status = ZQ_STATUS_UNKNOWN;
  return model_fail(model, ZQERR_NOT_SUPPORTED);
}
