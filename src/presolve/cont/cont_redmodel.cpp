// The reduced model of a continuous presolve: what is left of the working
// copy, loaded into a new model through the data interface, with the two
// map records (reduced columns and rows to full ones) on top of the stack.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

struct qterm {
  int row, c1, c2;
  double val;
};

// Quadratic terms of the model and of the quadratic transfer, in working
// indices, folded against the removed columns (their fixed value is their
// lower bound): terms of two fixed columns go to the objective constant or
// the row's right-hand side, terms with one fixed column become linear
// (a cost, or a coefficient of the kept column in its row), terms of
// removed rows and of columns the transfer substituted out are dropped.
// The surviving terms are returned in reduced indices, sorted and merged.
void fold_quadratic(const ZQmodel *model, genpredata &g, const std::vector<int> &rmap,
                    const std::vector<int> &cmap, std::vector<qterm> &quad,
                    std::vector<qterm> &lin) {
  auto fold = [&](int row, int c1, int c2, double q) {
    if (q == 0.0) return;
    if (row >= 0 && rmap[row] < 0) return;
    const bool f1 = cmap[c1] < 0, f2 = cmap[c2] < 0;
    if (f1 && f2) {
      const double v = q * g.lb[c1] * g.lb[c2] * (c1 == c2 ? 0.5 : 1.0);
      if (row < 0)
        g.objconst += v;
      else
        g.rhs[row] -= v;
    } else if (f1 || f2) {
      const int kept = f1 ? c2 : c1;
      const double v = q * g.lb[f1 ? c1 : c2];
      if (row < 0)
        g.cost[kept] += v;
      else if (std::fabs(v) > g.ztol)
        lin.push_back({rmap[row], cmap[kept], 0, v});
    } else {
      const int a = cmap[c1], b = cmap[c2];
      quad.push_back({row < 0 ? -1 : rmap[row], std::min(a, b), std::max(a, b), q});
    }
  };
  const bool marks = !g.qt_mark.empty();
  for (int t = 0; t < model->nqc_nnz; ++t) {
    const int c1 = model->qc_col1[t], c2 = model->qc_col2[t];
    if (marks && (g.qt_mark[c1] || g.qt_mark[c2])) continue;
    fold(model->qc_entry_row[t], c1, c2, model->qc_val[t]);
  }
  for (size_t t = 0; t < g.qt_val.size(); ++t) fold(-1, g.qt_c1[t], g.qt_c2[t], g.qt_val[t]);
  std::sort(quad.begin(), quad.end(), [](const qterm &x, const qterm &y) {
    if (x.row != y.row) return x.row < y.row;
    return x.c1 != y.c1 ? x.c1 < y.c1 : x.c2 < y.c2;
  });
  size_t k = 0;
  for (size_t t = 0; t < quad.size(); ++t) {
    if (k > 0 && quad[k - 1].row == quad[t].row && quad[k - 1].c1 == quad[t].c1 &&
        quad[k - 1].c2 == quad[t].c2)
      quad[k - 1].val += quad[t].val;
    else
      quad[k++] = quad[t];
  }
  quad.resize(k);
  quad.erase(std::remove_if(quad.begin(), quad.end(), [](const qterm &x) { return x.val == 0.0; }),
             quad.end());
  // Linear coefficients by column, then row.
  std::sort(lin.begin(), lin.end(), [](const qterm &x, const qterm &y) {
    return x.c1 != y.c1 ? x.c1 < y.c1 : x.row < y.row;
  });
}

// The status of a nonbasic column at its reduced bounds: the passes may
// have given a free column bounds or taken an implied bound away, and the
// model refuses a status its bounds do not allow (the warm start was lost
// and an error logged). A bound status whose bound went moves to the other
// bound, or becomes free; a free status on a column now bounded moves to
// the bound it has.
int nonbasic_status(int st, double lo, double up) {
  const bool has_lo = lo > -ZQ_INFINITY, has_up = up < ZQ_INFINITY;
  const int free_st = has_lo ? ZQ_BASTYPE_ATLO : has_up ? ZQ_BASTYPE_ATUP : ZQ_BASTYPE_FNUL;
  if (st == ZQ_BASTYPE_ATLO) return has_lo ? st : free_st;
  if (st == ZQ_BASTYPE_ATUP) return has_up ? st : free_st;
  if (st == ZQ_BASTYPE_FNUL) return free_st;
  return st;
}

}  // namespace

int setup_red_model(ZQmodel **reduced, ZQmodel *model, cont_poststack *ps, genpredata &g,
                    int *status, int lp_route) {
  (void)lp_route;
  *status = 0;
  *reduced = nullptr;
  const int m = g.m, nc = g.ncol;
  std::vector<int> rmap(m, -1), cmap(nc, -1);
  int r = 0, h = 0;
  for (int i = 0; i < m; ++i)
    if (cpre_live_row(g, i)) rmap[i] = r++;
  for (int j = 0; j < nc; ++j)
    if (g.colcnt[j] >= 0) cmap[j] = h++;
  // A nonlinear row the passes turned from an equality into an inequality
  // changes the model even when nothing was removed.
  bool retyped = false;
  for (int i = 0; i < m && !retyped; ++i)
    retyped = rmap[i] >= 0 && cpre_nl_row(g, i) && g.rowtype[i] != 0 && model->contype[i] == 'E';
  if (r == m && h == g.n && nc == g.n && g.qt_val.empty() && !(retyped && g.nqnz > 0)) return 0;
  std::vector<qterm> quad, lin;
  if (g.nqnz > 0) fold_quadratic(model, g, rmap, cmap, quad, lin);

  const int nextra = nc - g.n;
  if (nextra > 0) {
    ps->nextra = nextra;
    ps->extra_x = static_cast<double *>(std::calloc(nextra, sizeof(double)));
    ps->extra_d = static_cast<double *>(std::calloc(nextra, sizeof(double)));
    ps->extra_bas = static_cast<int *>(std::calloc(nextra, sizeof(int)));
    if (!ps->extra_x || !ps->extra_d || !ps->extra_bas) return ZQERR_OUT_OF_MEMORY;
  }
  if (h == 0) {
    for (int i = 0; i < m; ++i)
      if (cpre_live_row(g, i) && !genpre_delete_row(i, g, ps, nullptr, 0))
        return ZQERR_OUT_OF_MEMORY;
    ps->nred = 0;
    *status = 2;
    return 0;
  }

  // Reduced data, column by column.
  std::vector<double> cost(h), lb(h), ub(h), rhs(r), coef;
  std::vector<int> beg(h + 1), len(h), rows;
  size_t live_nnz = lin.size();
  for (int i = 0; i < m; ++i)
    if (rmap[i] >= 0) live_nnz += static_cast<size_t>(std::max(g.rowlen[i], 0));
  rows.reserve(live_nnz + 1);
  coef.reserve(live_nnz + 1);
  std::vector<char> types(r + 1, 0);
  for (int i = 0; i < m; ++i)
    if (rmap[i] >= 0) {
      rhs[rmap[i]] = g.rhs[i];
      const int t = g.rowtype[i];
      types[rmap[i]] = t == 0 ? 'E' : t == 1 ? 'L' : t == -1 ? 'G' : 'N';
    }
  int *ip = get_post_stack_ispace(&ps->st, h + r + 4);
  if (!ip) return ZQERR_OUT_OF_MEMORY;
  int *colrec = ip, *rowrec = ip + h + 2;
  size_t li = 0;
  for (int j = 0; j < nc; ++j) {
    const int t = cmap[j];
    if (t < 0) continue;
    colrec[t] = j;
    beg[t] = static_cast<int>(rows.size());
    for (const cpre_ent &e : g.col[j])
      if (e.val != 0.0 && rmap[e.idx] >= 0) {
        rows.push_back(rmap[e.idx]);
        coef.push_back(e.val);
      }
    // Linear parts of quadratic row terms whose other column was fixed.
    for (; li < lin.size() && lin[li].c1 == t; ++li) {
      bool merged = false;
      for (size_t p = beg[t]; p < rows.size(); ++p)
        if (rows[p] == lin[li].row) {
          coef[p] += lin[li].val;
          merged = true;
          break;
        }
      if (!merged) {
        rows.push_back(lin[li].row);
        coef.push_back(lin[li].val);
      }
    }
    len[t] = static_cast<int>(rows.size()) - beg[t];
    cost[t] = g.cost[j];
    lb[t] = g.lb[j];
    ub[t] = g.ub[j];
  }
  beg[h] = static_cast<int>(rows.size());
  colrec[h] = h;
  colrec[h + 1] = CPRE_REC_COLMAP;
  for (int i = 0; i < m; ++i)
    if (rmap[i] >= 0) rowrec[rmap[i]] = i;
  rowrec[r] = r;
  rowrec[r + 1] = CPRE_REC_ROWMAP;
  ps->nred = h;

  int err = 0;
  ZQmodel *child = ZQcreateModel(model->env, &err);
  if (!child) return err ? err : ZQERR_OUT_OF_MEMORY;
  child->origin = model->origin ? model->origin : model;
  ZQcopyAllPam(model, child);
  if (model->cb_log) ZQsetModelLogfunc(child, model->cb_log, model->cb_log_data);
  if (model->cb_progress)
    ZQsetCallback(child, reinterpret_cast<ZQ_CALLBACK_FUNC>(model->cb_progress),
                  model->cb_progress_data);
  child->obj_print_mul = model->obj_print_mul;
  if (model->sol) {
    if (!child->sol) ZQallocateSolution(child);
    if (child->sol) child->sol->solve_time = model->sol->solve_time;
  }
  if (rows.empty()) rows.push_back(0), coef.push_back(0.0);
  err =
      ZQloadLPData(child, r, h, model->objsense, g.objconst, cost.data(), rhs.data(), types.data(),
                   beg[h], beg.data(), len.data(), coef.data(), rows.data(), lb.data(), ub.data());
  if (err) {
    ZQdeleteModel(&child);
    return err;
  }
  if (!quad.empty()) {
    std::vector<int> qr(quad.size()), q1(quad.size()), q2(quad.size());
    std::vector<double> qv(quad.size());
    for (size_t t = 0; t < quad.size(); ++t)
      qr[t] = quad[t].row, q1[t] = quad[t].c1, q2[t] = quad[t].c2, qv[t] = quad[t].val;
    int convex = 0;
    model_get_int_param(model, ZQ_IPARAM_NLP_CONVEX, &convex);
    err = ZQloadQCData(child, static_cast<int>(quad.size()), qr.data(), q1.data(), q2.data(),
                       qv.data());
    ZQsetModelIntParameter(child, ZQ_IPARAM_NLP_CONVEX, convex);
    if (err) {
      ZQdeleteModel(&child);
      return err;
    }
  }
  if (g.has_basis) {
    std::vector<int> cb(h), rb(std::max(r, 1));
    for (int j = 0; j < nc; ++j)
      if (const int t = cmap[j]; t >= 0)
        cb[t] = g.cbas[j] >= 0 ? 0 : nonbasic_status(g.cbas[j], lb[t], ub[t]);
    for (int i = 0; i < m; ++i)
      if (rmap[i] >= 0) rb[rmap[i]] = g.rbas[i] >= 0 ? 0 : g.rbas[i];
    // A starting basis the model refuses only costs the warm start.
    ZQloadBasis(child, cb.data(), rb.data());
  }
  *reduced = child;
  *status = 1;
  return 0;
}
