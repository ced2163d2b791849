// The reduced model of the MIP presolve (linear part). When the stages
// changed nothing that matters, the tightened bounds are written into the
// loaded model, each with a bound record so that the replay restores the
// bound as loaded. Otherwise the kept rows and columns are numbered, unit
// range integers are shifted onto [0, 1], the renumbering record goes on
// the stack and the reduced model is loaded as a child model in the same
// environment through the exported loaders.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/presolve/mip_records.h"
#include "model/model.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_red_nonlin.h"
#include "mip/presolve/mip_red_starts.h"
#include "mip/presolve/mip_red_util.h"
#include "tarvo.h"

namespace {

// The kept rows and columns of the working copy.
struct red_maps {
  std::vector<int> rowmap;  // working row -> reduced row, -1 dropped
  std::vector<int> colmap;  // working column -> reduced column, -1 removed
  std::vector<int> cols;    // reduced column -> working column
  int nrows = 0;            // kept rows
};

// Numbers the kept rows and columns; true when anything was dropped or a
// column became integer.
bool number_kept(ZQmodel *model, predata *pd, red_maps *r) {
  const lpdata *lp = pd->lp;
  bool changed = false;
  r->rowmap.assign(lp->m, -1);
  for (int i = 0; i < lp->m; ++i) {
    if (mipred::row_live(lp, i)) r->rowmap[i] = r->nrows++;
    else changed = true;
  }
  std::vector<char> types(static_cast<size_t>(lp->n) + 1, 'C');
  if (lp->n) ZQgetVarType(model, types.data());
  r->colmap.assign(lp->n, -1);
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] < 0) {
      changed = true;
      continue;
    }
    if (mipred::is_int(pd, j) && types[j] == 'C') changed = true;
    r->colmap[j] = static_cast<int>(r->cols.size());
    r->cols.push_back(j);
  }
  return changed;
}

// Writes the working bounds that differ into the loaded model, each with a
// record 7 holding the old bound. Every record is pushed before the first
// bound is written, so a failed push (2001) leaves the loaded model as it
// was and the stack as it was.
int write_bounds_back(ZQmodel *model, poststack *st, const predata *pd) {
  const int n = pd->lp->n;
  std::vector<double> lb(n), ub(n);
  if (n && ZQgetLPData(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, lb.data(), ub.data()))
    return ZQERR_INTERNAL_ERROR;
  const int itop = st->inuse, rtop = st->rinuse;
  std::vector<int> moved;  // j for a lower bound, ~j for an upper bound
  for (int j = 0; j < n; ++j) {
    for (int side = 0; side < 2; ++side) {
      if ((side ? pd->ub[j] : pd->lb[j]) == (side ? ub[j] : lb[j])) continue;
      int *ip = get_post_stack_ispace(st, 2);
      double *rp = ip ? get_post_stack_rspace(st, 1) : nullptr;
      if (!rp) {
        st->inuse = itop, st->rinuse = rtop;
        return ZQERR_OUT_OF_MEMORY;
      }
      ip[0] = side ? ~j : j, ip[1] = 7, rp[0] = side ? ub[j] : lb[j];
      moved.push_back(side ? ~j : j);
    }
  }
  for (int code : moved) {
    int j = code < 0 ? ~code : code;
    double v = code < 0 ? pd->ub[j] : pd->lb[j];
    if (code < 0) ZQmodifyUpperBounds(model, 1, &j, &v);
    else ZQmodifyLowerBounds(model, 1, &j, &v);
  }
  return 0;
}

// Integer columns on [l, l + 1], l != 0, move onto [0, 1] (record 9).
int shift_unit_ranges(predata *pd, poststack *st, const red_maps &r) {
  lpdata *lp = pd->lp;
  for (int j : r.cols) {
    if (!mipred::is_int(pd, j) || mipred::col_nl(lp, j)) continue;
    const int l = mipred::ilb(pd, j);
    if (l == 0 || mipred::iub(pd, j) != l + 1) continue;
    if (!store_post_bound_move(j, st, pd, l)) return ZQERR_OUT_OF_MEMORY;
    for (int p = lp->acol->starts[j]; p < lp->acol->starts[j + 1]; ++p) {
      const int i = lp->acol->indices[p];
      if (lp->acol->values[p] != 0.0 && r.rowmap[i] >= 0) pd->rhs[i] -= l * lp->acol->values[p];
    }
    lp->objconst += l * pd->cost[j];
    mipred::ilb(pd, j) = 0, mipred::iub(pd, j) = 1;
    pd->lb[j] = 0.0, pd->ub[j] = 1.0;
  }
  return 0;
}

// Pushes the renumbering record: reduced column -> working column.
int push_column_map(poststack *st, const red_maps &r) {
  const int k = static_cast<int>(r.cols.size());
  if (!mrec::colmap::push(st, k, r.cols.data())) return ZQERR_OUT_OF_MEMORY;
  st->nred = k;
  return 0;
}

// Keeps the reduced row -> working row map on the stack for the relay
// callbacks. 0 or 2001.
int keep_row_back(poststack *st, const red_maps &r) {
  std::free(st->rowmap);
  st->rowmap = static_cast<int *>(std::calloc(static_cast<size_t>(r.nrows) + 1, sizeof(int)));
  if (!st->rowmap) return ZQERR_OUT_OF_MEMORY;
  for (size_t i = 0; i < r.rowmap.size(); ++i)
    if (r.rowmap[i] >= 0) st->rowmap[r.rowmap[i]] = static_cast<int>(i);
  return 0;
}

// ---- Conflict graph ---------------------------------------------------------

// Drops the edges from literal v to either literal of a live column k > j
// whose cost passes the test.
template <class CostTest>
void drop_edges_to_later(cgraph *g, const predata *pd, int v, int j, CostTest costless) {
  const int N = g->n, ncols = pd->lp->n;
  std::vector<int> adj(static_cast<size_t>(cgraph_get_adj_edges(g, v, nullptr, nullptr)) + 1);
  const int cnt = cgraph_get_adj_edges(g, v, nullptr, adj.data());
  for (int t = 0; t < cnt; ++t) {
    const int k = adj[t] < N ? adj[t] : adj[t] - N;
    if (k > j && k < ncols && pd->colcnt[k] >= 0 && costless(std::fabs(pd->cost[k])))
      cgraph_delete_egde(g, v, adj[t]);
  }
}

// Reduces the presolve's graph to what the reduced search may use: kept
// binaries only, and no edge between two binaries without cost (a costless
// binary's conflicts may rest on a choice the presolve made between equal
// alternatives).
void prune_graph(cgraph *g, const predata *pd) {
  const double ztol = pd->par.ztol;
  for (int j = 0; j < pd->lp->n; ++j) {
    if (pd->colcnt[j] < 0 || !mipred::is_bin(pd, j)) {
      cgraph_delete_vertex(g, j, 1);
      continue;
    }
    if (!(std::fabs(pd->cost[j]) < ztol)) continue;
    drop_edges_to_later(g, pd, j + g->n, j, [ztol](double c) { return c < ztol; });
    drop_edges_to_later(g, pd, j, j, [ztol](double c) { return c <= ztol; });
  }
  cgraph_fit_current_size(g);
}

// A copy of the graph over ncols columns when it holds more than 10 edge
// slots; map (one entry per graph column, -1 dropped) renumbers the
// columns when given. 0 or 2001.
int hand_out_graph(const cgraph *g, int ncols, const int *map, cgraph **cg_out) {
  const int slots = cgraph_num_egdes(g);
  if (!g || slots <= 10 || ncols <= 0) return 0;
  cgraph *out = cgraph_create(ncols, (slots + 2) / 2);
  if (!out) return ZQERR_OUT_OF_MEMORY;
  if (cgraph_copy(out, g, map, map ? 1 : 0) == 0) {
    cgraph_destroy(&out);
    return ZQERR_OUT_OF_MEMORY;
  }
  *cg_out = out;
  return 0;
}

// The working-to-reduced column map over every column of the graph.
std::vector<int> graph_map(const cgraph *g, const red_maps &r) {
  std::vector<int> map(static_cast<size_t>(g->n), -1);
  for (size_t j = 0; j < r.colmap.size() && j < map.size(); ++j) map[j] = r.colmap[j];
  return map;
}

// Column j's reduced entries (reduced row, value), with the linear entries
// the folded quadratic terms give it added in; in row order.
void column_entries(const predata *pd, const red_maps &r, const red_nonlin &nl, int j,
                    std::vector<std::pair<int, double>> *out) {
  const lpdata *lp = pd->lp;
  out->clear();
  for (int p = lp->acol->starts[j]; p < lp->acol->starts[j + 1]; ++p) {
    const int i = lp->acol->indices[p];
    if (lp->acol->values[p] == 0.0 || r.rowmap[i] < 0) continue;
    out->emplace_back(r.rowmap[i], lp->acol->values[p]);
  }
  auto e = std::lower_bound(nl.lin.begin(), nl.lin.end(), j,
                            [](const red_lin_entry &a, int c) { return a.col < c; });
  if (e == nl.lin.end() || e->col != j) return;
  for (; e != nl.lin.end() && e->col == j; ++e) {
    const int i = r.rowmap[e->row];
    auto at = std::find_if(out->begin(), out->end(), [i](const auto &q) { return q.first == i; });
    if (at != out->end()) at->second += e->val;
    else out->emplace_back(i, e->val);
  }
  std::sort(out->begin(), out->end());
}

// Loads the reduced model into child. 0 or the loader's error.
int load_child(ZQmodel *child, const predata *pd, const red_maps &r, const red_nonlin &nl,
               const ZQmodel *model) {
  const lpdata *lp = pd->lp;
  const int k = static_cast<int>(r.cols.size());
  std::vector<int> beg(k + 1, 0), rows;
  std::vector<double> vals, lb(k), ub(k), cost(k), rhs(r.nrows);
  std::vector<char> rtypes(r.nrows + 1, 0), vtypes(k + 1, 0);
  std::vector<std::pair<int, double>> entries;
  for (int t = 0; t < k; ++t) {
    const int j = r.cols[t];
    column_entries(pd, r, nl, j, &entries);
    for (const auto &[i, v] : entries) {
      if (v == 0.0) continue;
      rows.push_back(i);
      vals.push_back(v);
    }
    beg[t + 1] = static_cast<int>(rows.size());
    lb[t] = mipred::snap_integral(pd->lb[j]), ub[t] = mipred::snap_integral(pd->ub[j]);
    cost[t] = pd->cost[j];
    vtypes[t] = !mipred::is_int(pd, j) ? 'C' : lb[t] == 0.0 && ub[t] == 1.0 ? 'B' : 'I';
  }
  for (int i = 0; i < lp->m; ++i) {
    if (r.rowmap[i] < 0) continue;
    // A row the loaded evaluator values whole keeps its loaded side.
    rhs[r.rowmap[i]] = nl.nl_row.size() > static_cast<size_t>(i) && nl.nl_row[i]
                           ? model->rhs[i]
                           : mipred::snap_integral(pd->rhs[i]);
    const int t = lp->rowtype[i];
    rtypes[r.rowmap[i]] = t == LPD_ROW_EQ   ? 'E'
                          : t == LPD_ROW_LE ? 'L'
                          : t == LPD_ROW_GE ? 'G'
                                            : 'N';
  }
  const int sense = lp->objsign < 0 ? ZQ_MAX : ZQ_MIN;
  if (int rc = ZQloadLPData(child, r.nrows, k, sense, lp->objconst, cost.data(), rhs.data(),
                            rtypes.data(), static_cast<int>(rows.size()), beg.data(), nullptr,
                            vals.data(), rows.data(), lb.data(), ub.data()))
    return rc;
  return ZQloadVarType(child, vtypes.data());
}

// Whether every kept row holds with no column left: its right-hand side
// alone, within the feasibility tolerance, meets its sense. Stages that
// empty a row without checking it (the bound stage fixes columns into the
// right-hand sides when the row passes are off) leave the verdict to here.
bool empty_rows_hold(const predata *pd, const red_maps &r) {
  const lpdata *lp = pd->lp;
  const double tol = pd->par.feastol;
  for (int i = 0; i < lp->m; ++i) {
    if (r.rowmap[i] < 0) continue;
    const double b = pd->rhs[i];
    const int t = lp->rowtype[i];
    if ((t == LPD_ROW_EQ && std::fabs(b) > tol) || (t == LPD_ROW_LE && b < -tol) ||
        (t == LPD_ROW_GE && b > tol))
      return false;
  }
  return true;
}

}  // namespace

int setup_red_model(ZQmodel **reduced, ZQmodel *model, poststack *st, predata *pd, int changed,
                    int *status, cgraph **cg_out) {
  *reduced = nullptr;
  *status = 0;
  red_maps r;
  const bool dropped = number_kept(model, pd, &r);
  cgraph *g = cg_out ? pd->cg : nullptr;
  if (g) prune_graph(g, pd);
  if (!changed && !dropped) {
    if (int rc = write_bounds_back(model, st, pd)) return rc;
    return g ? hand_out_graph(g, model->nvars, nullptr, cg_out) : 0;
  }
  // The nonlinear data's share of constants, costs and row sides goes in
  // before the verdict on an empty model and before any shift.
  red_nonlin nl;
  if (int rc = red_fold_nonlinear(model, pd, r.rowmap, r.colmap, pd->qpx, &nl)) return rc;
  const int ev = red_fixed_nlp_objective(model, pd, r.colmap);
  if (ev == kNlpEvalFailed) return 0;  // the presolve is dropped: the model is solved as loaded
  if (ev) return ev;
  // A kept row the loaded evaluator values needs a kept nonlinear column to
  // be marked by; without one the presolve is dropped.
  if (red_nl_rows_unvalued(model, r.rowmap, r.colmap, nl)) return 0;
  if (r.cols.empty()) {
    *status = empty_rows_hold(pd, r) ? 2 : 3;
    return 0;
  }
  if (int rc = shift_unit_ranges(pd, st, r)) return rc;
  if (int rc = push_column_map(st, r)) return rc;
  int rc = 0;
  ZQmodel *child = ZQcreateModel(model->env, &rc);
  if (!child) return ZQERR_OUT_OF_MEMORY;
  ZQcopyAllPam(model, child);
  if (model->cb_log) ZQsetModelLogfunc(child, model->cb_log, model->cb_log_data);
  rc = load_child(child, pd, r, nl, model);
  if (!rc) rc = red_load_nonlinear(model, child, r.rowmap, r.colmap, pd->conestat, nl);
  if (!rc) rc = keep_row_back(st, r);
  if (!rc) rc = ZQmipallocateSolution(child);
  if (!rc) rc = mip_red_model_starts(model, child, st, r.cols, pd->lp->eused);
  if (rc) {
    ZQdeleteModel(&child);
    return rc;
  }
  if (model->BandBPam_ && model->BandBPam_->mip_printlevel > 6)
    ZQlogmod(child, 1, "\nLoaded reduced model (n_cons:%d, n_vars:%d, objsense:%d)", r.nrows,
             static_cast<int>(r.cols.size()), pd->lp->objsign < 0 ? -1 : 1);
  if (g) {
    const std::vector<int> map = graph_map(g, r);
    if (int grc = hand_out_graph(g, static_cast<int>(r.cols.size()), map.data(), cg_out)) {
      ZQdeleteModel(&child);
      return grc;
    }
  }
  *reduced = child;
  *status = 1;
  return 0;
}
