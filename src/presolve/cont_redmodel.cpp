// The reduced model of a continuous presolve: what is left of the working
// copy, loaded into a new model through the data interface, with the two
// map records (reduced columns and rows to full ones) on top of the stack.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "presolve/cont_presolve.h"
#include "tarvo.h"

// Turns the surviving rows and columns of the working copy into a separate model. Index maps are
// built first, then the column-wise arrays are filled while the map records are written to the
// postsolve stack, and finally a child model is created, given the parent's settings and loaded.
// Status 0 means no reduced model, 1 a child in *reduced, and 2 that no columns remain. A nonzero
// return is an error code, and *reduced is then null.
int setup_red_model(ZQmodel **reduced, ZQmodel *model, cont_poststack *ps, genpredata &g,
                    int *status, int lp_route) {
  (void)lp_route;
  *status = 0;
  *reduced = nullptr;
  const int m = g.m, nc = g.ncol;
  // An entry of -1 marks a dropped row or column; survivors are numbered consecutively in their
  // old order.
  std::vector<int> rmap(m, -1), cmap(nc, -1);
  int r = 0, h = 0;
  for (int i = 0; i < m; ++i)
    if (cpre_live_row(g, i)) rmap[i] = r++;
  for (int j = 0; j < nc; ++j)
    if (g.colcnt[j] >= 0) cmap[j] = h++;
  if (r == m && h == g.n && nc == g.n) return 0;

  // Working columns beyond the first g.n get zeroed solution, dual and basis slots. The pointers
  // are stored in ps, which keeps them on an error return too.
  const int nextra = nc - g.n;
  if (nextra > 0) {
    ps->nextra = nextra;
    ps->extra_x = static_cast<double *>(std::calloc(nextra, sizeof(double)));
    ps->extra_d = static_cast<double *>(std::calloc(nextra, sizeof(double)));
    ps->extra_bas = static_cast<int *>(std::calloc(nextra, sizeof(int)));
    if (!ps->extra_x || !ps->extra_d || !ps->extra_bas) return ZQERR_OUT_OF_MEMORY;
  }
  // Without columns there is nothing to load, so the remaining live rows are deleted through the
  // stack and no child is made.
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
  std::vector<char> types(r + 1, 0);
  for (int i = 0; i < m; ++i)
    if (rmap[i] >= 0) {
      rhs[rmap[i]] = g.rhs[i];
      const int t = g.rowtype[i];
      types[rmap[i]] = t == 0 ? 'E' : t == 1 ? 'L' : t == -1 ? 'G' : 'N';
    }
  // One block holds both records, each ending in its length and tag. For h = 3 and r = 2 it has 9
  // slots: columns use 0 to 4 and rows 5 to 8.
  int *ip = get_post_stack_ispace(&ps->st, h + r + 4);
  if (!ip) return ZQERR_OUT_OF_MEMORY;
  int *colrec = ip, *rowrec = ip + h + 2;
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
  // Points at the outermost model, so a child of a child does not refer to the intermediate one.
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
  // Gives the loader non-null arrays when no coefficients remain. beg[h] was set earlier, so the
  // count passed is still 0.
  if (rows.empty()) rows.push_back(0), coef.push_back(0.0);
  err =
      ZQloadLPData(child, r, h, model->objsense, g.objconst, cost.data(), rhs.data(), types.data(),
                   beg[h], beg.data(), len.data(), coef.data(), rows.data(), lb.data(), ub.data());
  if (err) {
    ZQdeleteModel(&child);
    return err;
  }
  if (g.has_basis) {
    // Nonnegative marks become 0, while negative ones pass unchanged. The row array has at least
    // one slot, so its pointer is valid without rows.
    std::vector<int> cb(h), rb(std::max(r, 1));
    for (int j = 0; j < nc; ++j)
      if (cmap[j] >= 0) cb[cmap[j]] = g.cbas[j] >= 0 ? 0 : g.cbas[j];
    for (int i = 0; i < m; ++i)
      if (rmap[i] >= 0) rb[rmap[i]] = g.rbas[i] >= 0 ? 0 : g.rbas[i];
    // A starting basis the model refuses only costs the warm start.
    ZQloadBasis(child, cb.data(), rb.data());
  }
  *reduced = child;
  *status = 1;
  return 0;
}
