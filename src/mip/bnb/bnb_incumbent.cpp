// Incumbent update and the MIP solution pool. Every integer-feasible point
// the search finds is offered to bnb_update_ipsol: it accepts the point when
// it improves the incumbent, measures its bound, row and integrality
// violations, installs it in the search record and the model's MIP solution
// block, lowers the cutoff, files the point in the pool of distinct
// solutions, hands its image in the loaded model to the host's new-incumbent
// callback and logs it. A point found at a node prunes the open nodes at
// once; one found elsewhere leaves the pruning to the node steps (counted
// in root_incumbents). A point whose integer
// columns sit a hair off their integers is taken with them on their
// integers when that is no worse on its rows, bounds and cones. The
// incumbent itself stays in the working model's space (inc_x) for the
// search's own use; the image the host sees lives in its own buffer
// (inc_image).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "io/solution_files.h"
#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

namespace {

// Largest relative cone violation an incumbent may carry: the conic solver
// meets its cones well inside this, while heuristic points repaired for rows
// and bounds alone can miss them by far more.
constexpr double kConeRelTol = 1e-7;

// Largest objective magnitude read as zero: the rounding noise of a sum of
// costs that should cancel.
constexpr double kZeroObjective = 1e-10;

bool accepts(const bnbdata *bnb, double f) {
  const double s = bnb_sense(bnb);
  const bool none = !(bnb->bnb_status == BNB_INCUMBENT || bnb->bnb_status == BNB_OPTIMAL ||
                      bnb->bnb_status == BNB_TOL_MET);
  bool ok = none || s * bnb->best_obj - (std::fabs(bnb->best_obj) + 1) * 1e-10 > s * f;
  if (ok && bnb->usecutoffobj) ok = s * f <= std::fmin(s * bnb->cutoffobj, bnb->cutoff);
  // A cutoff put in force by a found point (the model's block holds that
  // point): only a strictly better one is news.
  if (ok && bnb->usecutoffobj == 2)
    ok = s * bnb->cutoffobj - (std::fabs(bnb->cutoffobj) + 1) * 1e-10 > s * f;
  return ok;
}

// Largest distance an incumbent's column may stand outside its loaded box:
// wide enough for a relaxation's bound noise, far below one integer step.
double box_tol(const bnbdata *bnb) { return std::fmax(1e-5, 100 * bnb->feas_tol); }

// The first column of x outside its box at load by more than box_tol, or -1.
int column_outside_box(const bnbdata *bnb, const double *x) {
  const ZQmodel *m = bnb->model;
  const double tol = box_tol(bnb);
  for (int j = 0; j < m->nvars; ++j) {
    const double lo = bnb->lb_at_load ? bnb->lb_at_load[j] : m->lb[j];
    const double hi = bnb->ub_at_load ? bnb->ub_at_load[j] : m->ub[j];
    if ((lo > -BNB_INF && x[j] < lo - tol) || (hi < BNB_INF && x[j] > hi + tol)) return j;
  }
  return -1;
}

// Cutoff after an incumbent of objective f (model sense).
void lower_cutoff(bnbdata *bnb, double f) {
  const double s = bnb_sense(bnb);
  double w = s * f;
  if (bnb->usecutoffobj) w = std::fmin(s * bnb->cutoffobj, w);
  const double B = std::fabs(w);
  if (B < 1e8) {
    const double tight =
        (std::fmin(B, std::fabs(bnb->best_bound)) + 1) * std::fmin(1e-10, bnb->relopttol);
    bnb->cutoff = std::fmin(std::fmin(w - tight, w + 1e-5 * B - bnb->obj_step_cut), bnb->cutoff);
    if (bnb->obj_step_cut < bnb->minabsobjstep)
      bnb->cutoff = std::fmax(bnb->cutoff, w - 0.9999 * bnb->minabsobjstep);
    if (bnb->obj_step_cut > 0 && bnb->obj_unit > 0) {
      // The optimum lies on a grid of step obj_unit above the constant, but an
      // incumbent need not (an implied-integer column may sit between its
      // integers). Off the grid, the next incumbent must reach the best grid
      // value below this one, so the cutoff is one step under the first grid
      // value at or above it (in the minimisation sense): index ceil(h) when
      // minimising, floor(h) when maximising. Rounding h to the nearest index
      // would cut off that grid value whenever the point sits in the lower
      // half of its step.
      const double k0 = bnb->obj_grid_base, h = (s * w - k0) / bnb->obj_unit;
      const double i = std::round(h);
      if (std::fabs(i - h) > 1e-9) {
        const double above = s > 0 ? std::ceil(h) : std::floor(h);
        bnb->cutoff = std::fmin(w - (1 + B) * bnb->relopttol,
                                1e-5 * B - bnb->obj_step_cut + s * (k0 + bnb->obj_unit * above));
      }
    }
  } else {
    bnb->cutoff = std::fmin(w, bnb->cutoff);
  }
}

// Cutoff from the lattice of two costs: the next incumbent must reach the
// largest lattice value a step below this one.
void lattice_cutoff(bnbdata *bnb) {
  const ipdata &ip = bnb->ip;
  if (!ip.two_cost || ip.nint <= 0 || !(std::fabs(bnb->best_obj) < 1e8)) return;
  const double s = bnb_sense(bnb), k0 = bnb->lp.objconst;
  double u = bnb->best_obj - k0 - ip.two_cost_obj;
  if (bnb->obj_step_cut > 0) u -= s * bnb->obj_step_cut;
  else u -= (std::fabs(u) + 1) * s * std::fmin(std::fmin(bnb->feas_tol, 1e-6), bnb->relopttol);
  double v = zqttngp(ip.cost_a, ip.cost_b, s * u);
  v += s * (k0 + ip.two_cost_obj);
  v += std::fmax(0.001 * std::fmax(1.0, bnb->obj_step_cut), 1e-6 * std::fabs(v));
  bnb->cutoff = std::fmin(v, bnb->cutoff);
}

// Copies the point into the search's incumbent, the MIP block and the
// host-space image; returns 0 or 2001.
int install_point(bnbdata *bnb, const double *x, double f) {
  ZQmodel *m = bnb->model;
  const int n = m->nvars;
  if (!bnb->inc_x && !(bnb->inc_x = static_cast<double *>(
                           std::calloc(static_cast<size_t>(n + 1), sizeof(double)))))
    return ZQERR_OUT_OF_MEMORY;
  ZQmodel *host = bnb->orig_model ? bnb->orig_model : m;
  const int nh = host->nvars;
  if (!bnb->inc_image) {
    bnb->inc_image =
        static_cast<double *>(std::calloc(static_cast<size_t>(nh + 1), sizeof(double)));
    if (!bnb->inc_image) return ZQERR_OUT_OF_MEMORY;
    bnb->inc_image_len = nh;
  }
  if (bnb->bnb_status == BNB_INCUMBENT && !bnb_tree_empty(bnb)) {
    for (int k = 0; k < bnb->ip.nint; ++k) {
      const int j = bnb->ip.intlist[k];
      bnb->incumbent_moves += static_cast<int>(std::fabs(bnb->inc_x[j] - x[j]) + 0.5);
    }
  }
  std::memcpy(bnb->inc_x, x, sizeof(double) * static_cast<size_t>(n));
  // Without a presolve record the loaded model is the working model itself.
  for (int j = 0; j < bnb->inc_image_len; ++j) bnb->inc_image[j] = j < n ? x[j] : 0.0;
  if (m->mipsol && m->mipsol->mip_x)
    std::memcpy(m->mipsol->mip_x, x, sizeof(double) * static_cast<size_t>(n));
  if (m->mipsol) {
    m->mipsol->mip_obj = f;
    m->mipsol->MIPstatus = ZQ_STATUS_FEASIBLE;
  }
  m->mip->rs_mip_cur_status = ZQ_STATUS_FEASIBLE;
  m->mip->rs_mip_cur_obj = f;
  ++m->mip->rs_mip_sol_count;
  return 0;
}

// The host's new-incumbent callback and the poll after it; status out.
// With a solution file named, every incumbent that fixes the search (fix 1)
// is written to it first.
void report(bnbdata *bnb, double timlim, int fix, int *status) {
  ZQmodel *m = bnb->model;
  ZQmodel *host = bnb->orig_model ? bnb->orig_model : m;
  if (bnb->sol_file_path && fix == 1 && !bnb->no_report)
    ZQ_save_sol_file(host, bnb->sol_file_path, bnb->inc_image,
                     bnb->bnb_status == BNB_OPTIMAL ? 1 : 0, host == m ? bnb->lb_at_load : nullptr,
                     host == m ? bnb->ub_at_load : nullptr, bnb->best_obj, 1);
  int r = 0;
  if (bnb->mip_callback && !bnb->no_report) {
    if (host != m && host->mipsol && host->mipsol->mip_x)
      std::memcpy(host->mipsol->mip_x, bnb->inc_image,
                  sizeof(double) * static_cast<size_t>(bnb->inc_image_len));
    r = bnb->mip_callback(host, bnb->mip_callback_data, bnb->best_obj, bnb->inc_image);
  }
  if (m->mipsol) m->mipsol->new_ipsol = 1;
  const int t = bnb_timelapsed(bnb, 5, 1, timlim);
  if (m->mipsol) m->mipsol->new_ipsol = 0;
  if (t < 0 || r != 0) {
    *status = ZQERR_USER_INTERRUPT;
    bnb->stop_flag = m->stop_flag = 1;
  } else if (t > 0) {
    *status = ZQERR_TIME_LIMIT;
  }
}

// Smallest violation taken as exact: rounding noise of a row's activity,
// far below any feasibility tolerance the search works with.
constexpr double kExactViolation = 1e-9;

// Data the rounded point cannot be measured against here (quadratic and
// evaluated terms, semidefinite blocks, sets, semi-continuous columns and
// indicator rows, whose meaning a moved column can change): such a point is
// stored as found.
bool snap_measurable(const ZQmodel *m) {
  return m->nqc_nnz == 0 && m->nnlp_nnz == 0 && m->nnlp_obj_nnz == 0 && m->nPOSD == 0 &&
         !m->has_instructions && m->nsets == 0 && m->nsc == 0 && m->nind == 0;
}

// An integer column's value within the integrality tolerance of its
// integer but not on it; *r is that integer.
bool near_integral(const bnbdata *bnb, char type, double v, double *r) {
  if (type != 'B' && type != 'I') return false;
  *r = std::round(v);
  return *r != v && std::fabs(*r - v) <= bnb->inttol;
}

// Worst bound, row and cone violation of x.
double snap_violation(const bnbdata *bnb, const double *x) {
  double v = bnb_point_violation(bnb, x, nullptr);
  if (bnb->model->ncones > 0) v = std::fmax(v, bnb_cone_violation(bnb, x));
  return v;
}

// Rounding of a point's integer columns. A relaxation point may carry an
// integer column a hair off its integer (1.0000005 within the integrality
// tolerance), and the continuous columns a row ties to it a hair outside
// their bounds. Stored as it stands, the rows through that column keep the
// error, and a postsolve that undoes a coefficient tightening, unscales a
// row or computes a substituted column from it can carry the error past the
// feasibility tolerance of the loaded model. Two rounded points are tried:
// the integer columns on their integers with every column put back inside
// its box at load, then the integer columns alone; the first that is no
// worse on the bounds, rows and cones is taken, and its objective moves by
// the costs of the columns moved. Returns true and fills snapped and *obj
// when a rounded point is taken.
bool snap_integers(const bnbdata *bnb, const double *x, std::vector<double> &snapped, double *obj) {
  const ZQmodel *m = bnb->model;
  if (!m->vartype || !snap_measurable(m)) return false;
  const int n = m->nvars;
  double r = 0.0;
  bool moved = false;
  for (int j = 0; j < n && !moved; ++j) moved = near_integral(bnb, m->vartype[j], x[j], &r);
  if (!moved) return false;
  try {
    snapped.assign(x, x + n);
  } catch (const std::bad_alloc &) {
    return false;  // the point is stored as found
  }
  const double before = std::fmax(snap_violation(bnb, x), kExactViolation);
  for (int boxed = 1; boxed >= 0; --boxed) {
    for (int j = 0; j < n; ++j) {
      snapped[j] = near_integral(bnb, m->vartype[j], x[j], &r) ? r : x[j];
      if (!boxed) continue;
      const double lo = bnb->lb_at_load ? bnb->lb_at_load[j] : m->lb[j];
      const double hi = bnb->ub_at_load ? bnb->ub_at_load[j] : m->ub[j];
      snapped[j] = std::fmin(std::fmax(snapped[j], lo), hi);
    }
    if (snap_violation(bnb, snapped.data()) > before) continue;
    double shift = 0.0;
    for (int j = 0; m->cost && j < n; ++j) shift += m->cost[j] * (snapped[j] - x[j]);
    *obj += shift;
    return true;
  }
  return false;
}

}  // namespace

void bnb_lower_cutoff(bnbdata *bnb, double f) { lower_cutoff(bnb, f); }

namespace {

// Distance of an integer column's value to integrality, folded to at most
// 0.5; 0.5 when the value leaves the column's integer bounds.
double int_gap(const bnbdata *bnb, int k, double v) {
  if (v < bnb->ip.ilb[k] - bnb->inttol || v > bnb->ip.iub[k] + bnb->inttol) return 0.5;
  const double g = v - std::floor(v);
  return std::min(g, 1 - g);
}

}  // namespace

bool bnb_block_part_fractional(const bnbdata *bnb, int t, const double *x) {
  const double l = std::fmax(1e-16, std::fmin(1e-10, bnb->inttol * bnb->inttol));
  const int first = t ? bnb->tree_col_end[t - 1] : 0;
  for (int q = first; q < bnb->tree_col_end[t]; ++q) {
    const int j = bnb->tree_cols[q], k = bnb->ip.intmap ? bnb->ip.intmap[j] : -1;
    if (k < 0) continue;
    const double G = int_gap(bnb, k, x[j]);
    const bool bigm = bnb->lp.colflags && (bnb->lp.colflags[j] & COLF_BIGM);
    if ((G > bnb->inttol && G / (std::fabs(x[j]) + 1) > bnb->relinttol) ||
        G > 100 * bnb->inttol || (bigm && G > l))
      return true;
  }
  return false;
}

namespace {

// Files block t's part of x as the block's solution.
void store_block_part(bnbdata *bnb, int t, const double *x, double v) {
  if (bnb->tree_status[t] == 0 && bnb->tree_sol_count) ++bnb->tree_sol_count[t];
  bnb->tree_status[t] = 3;
  bnb->tree_best_obj[t] = v;
  bnb->tree_cutoff[t] =
      bnb->cur_tree < 0 ? bnb_sense(bnb) * v + (std::fabs(v) + 1) * std::fmax(bnb->relopttol, 1e-6)
                        : tree_block_cutoff(bnb, v);
  const int first = t ? bnb->tree_col_end[t - 1] : 0;
  for (int q = first; q < bnb->tree_col_end[t]; ++q) bnb->tree_x[bnb->tree_cols[q]] = x[bnb->tree_cols[q]];
  bnb_block_mode_share(bnb);
}

}  // namespace

int bnb_check_sol_indep(bnbdata *bnb, const double *x, const double *unused, int source,
                        int install, int *status, double timlim, int print) {
  (void)unused;
  int local = 0;
  if (!status) status = &local;
  *status = 0;
  if (bnb->ip.nint <= 0 || bnb->ntrees <= 0 || !bnb->tree_status || !bnb->tree_x ||
      !bnb->tree_cols || !bnb->tree_col_end || !bnb->tree_best_obj || !bnb->tree_cutoff)
    return 0;
  const double s = bnb_sense(bnb);
  int result = 0;
  bool stored = false;
  for (int t = 0; t < bnb->ntrees; ++t) {
    if (bnb->tree_status[t] == 4 || bnb_block_part_fractional(bnb, t, x)) continue;
    const double v = tree_block_obj(bnb, t, x);
    if (bnb->tree_status[t] == 0) {
      store_block_part(bnb, t, x, v), stored = true;
      continue;
    }
    if (bnb->tree_cutoff[t] <= s * v && t == bnb->cur_tree) result = 2;
    if (s * v < s * bnb->tree_best_obj[t]) store_block_part(bnb, t, x, v), stored = true;
  }
  // The columns outside the blocks take the best part any point has given.
  const bool rest = bnb_block_rest_offer(bnb, x);
  if (!stored && !rest) return result;
  const int need = std::min(bnb->ntrees, std::max(bnb->n_indep_blocks, bnb->ntrees) - bnb->ntrees_tail);
  for (int t = 0; t < need; ++t)
    if (bnb->tree_status[t] != 3 && bnb->tree_status[t] != 4) return result;
  const double full = bnb_linear_objective(bnb, bnb->tree_x);
  if (bnb->tree_full_obj) *bnb->tree_full_obj = full;
  if (install != 1) return result;
  // The assembled point is a point of the whole model only when its parts
  // fit together: a part that missed its rows never becomes the incumbent.
  if (bnb_point_violation(bnb, bnb->tree_x, nullptr) > std::fmax(1e-5, 100 * bnb->feas_tol)) {
    if (bnb->printlevel > 1) bnb_cb_log(bnb, "\nAssembled block point misses the rows: not taken");
    return result;
  }
  // the assembled point skips the block check: its source is moved out of the block range
  bnb_update_ipsol(bnb, bnb->tree_x, -1, print, 0, full, timlim, status,
                   source < 0 ? source - 100 : source + 100);
  return 1;
}

void bnb_cutoff_from_incumbent(bnbdata *bnb, double cutoff) {
  bnb->cutoff = cutoff;
  if (bnb->has_incumbent <= 0) return;
  lower_cutoff(bnb, bnb->best_obj);
  lattice_cutoff(bnb);
}

int bnb_update_ipsol(bnbdata *bnb, const double *x, int node, int print, int fix, double obj,
                     double timlim, int *status, int source) {
  int local = 0;
  if (!status) status = &local;
  *status = 0;
  ZQmodel *m = bnb->model;
  // An objective at zero within rounding noise is taken at no better than
  // the global bound, so that the noise never passes the bound.
  if (std::fabs(obj) <= kZeroObjective) {
    const double s = bnb_sense(bnb);
    obj = s * std::fmax(bnb->best_bound, s * obj);
  }
  // A point outside a column's box is no solution, whatever its rows say.
  if (const int j = column_outside_box(bnb, x); j >= 0) {
    if (bnb->printlevel > 1)
      bnb_cb_log(bnb, "\nPoint with column %d at %g outside its box: not taken", j, x[j]);
    return 0;
  }
  // The point offered from here on, and the objective taken with it, are
  // those of the point with its near-integral columns rounded when that is
  // no worse.
  std::vector<double> snapped;
  if (snap_integers(bnb, x, snapped, &obj)) x = snapped.data();
  if (source >= -99 && source <= 99) {
    // in a search split into blocks the point is first filed block by block
    const int h = bnb_check_sol_indep(bnb, x, nullptr, source, 1, status, timlim, print);
    if (h == 1) return 0;
  }
  if (source >= 100) source -= 100;
  if (source <= -100) source += 100;
  // A point outside a cone is no solution, whatever its rows say.
  if (bnb_cone_violation(bnb, x) > kConeRelTol) return 0;
  const bool accepted = accepts(bnb, obj);
  if (accepted) {
    if (!bnb->no_report) {
      double iv = 0.0;
      m->mip->rs_mip_pinf[0] = bnb_point_violation(bnb, x, &iv);
      m->mip->rs_mip_intinf[0] = iv;
    }
    bnb->has_incumbent = 1;
    bnb->last_sol_time = lt_get_realtime();
    const double G = bnb->sub_kind == 1   ? bnb->parent_bound
                     : bnb->sub_kind >= 2 ? std::fmax(bnb->best_bound, bnb->parent_bound)
                                          : bnb->best_bound;
    if (int rc = install_point(bnb, x, obj)) return *status = rc, 0;
    bnb->best_obj = obj;
    lower_cutoff(bnb, obj);
    if (bnb->bnb_status == BNB_NO_RESULT) bnb->bnb_status = BNB_INCUMBENT;
    if (m->mipsol && !bnb->no_report) m->mipsol->ltype = bnb->sub_kind == 1 ? -source : source;
    if (bnb->maxnum_mip_sol_storage > 1) bnb_store_mip_sol_pool(bnb, x, obj);
    double gap, left;
    bnb_check_approx_opt(bnb, &gap, &left);
    bnb_copy_counters(bnb);
    bnb_set_bestbound(bnb, bnb_sense(bnb) * G);
    report(bnb, timlim, fix, status);
    lattice_cutoff(bnb);
    if (print == 1 && *status == 0) *status = print_banner(bnb, 1, std::abs(source), timlim);
    if (node < 0) ++bnb->root_incumbents;
    // A new incumbent that fixes the search tightens by reduced costs at the top.
    if (fix == 1 && bnb->ip.nint > 0 && *status == 0 && source != 3)
      bnb_rec_cost_fixing_ini(bnb, 1, nullptr);
  }
  // A point found at a node prunes the open nodes against the cutoff at
  // once, whether or not it was taken (the node itself is left to its
  // caller, which is still working on it). A point found elsewhere only
  // counts in root_incumbents: the steps that own the tree's shape (the
  // node outcome, the node cut loop, the tries at the top) prune when they
  // see the count, where the working model's node is known.
  if (node >= 0 && bnb->pool.nodes) bnb_prune_treebds(bnb);
  bnb->lp_solves_at_incumbent = bnb->lp_solves;
  bnb->heap_mark = bnb->open_nodes;
  ++bnb->offered;
  if (bnb->sollim >= 0 && bnb->offered >= bnb->sollim && *status == 0)
    *status = ZQERR_SOL_LIMIT;
  return 0;
}

int bnb_store_mip_sol_pool(bnbdata *bnb, const double *x, double obj) {
  const int n = bnb->ip.nint, P = bnb->maxnum_mip_sol_storage;
  if (n <= 0 || P <= 0) return 0;
  if (!bnb->pool_rows) {
    bnb->pool_rows =
        static_cast<int *>(std::calloc(static_cast<size_t>(n + (n + 3) * P + 1), sizeof(int)));
    bnb->pool_free = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(n * P + 1), 1));
    bnb->pool_obj = static_cast<double *>(std::calloc(static_cast<size_t>(P), sizeof(double)));
    bnb->pool_work = static_cast<int *>(std::calloc(static_cast<size_t>(n + 1), sizeof(int)));
    if (!bnb->pool_rows || !bnb->pool_free || !bnb->pool_obj || !bnb->pool_work) {
      std::free(bnb->pool_rows), std::free(bnb->pool_free), std::free(bnb->pool_obj),
          std::free(bnb->pool_work);
      bnb->pool_rows = nullptr, bnb->pool_free = nullptr, bnb->pool_obj = nullptr,
      bnb->pool_work = nullptr;
      return ZQERR_OUT_OF_MEMORY;
    }
    bnb->pool_use = bnb->pool_rows + n * P + n;
    bnb->pool_order = bnb->pool_use + 2 * P;
    bnb->pool_stamp = bnb->pool_use + P;
    bnb->pool_capacity = P;
    bnb->pool_ncols = n;
    bnb->nsol_pool = 0;
  }
  int *row = bnb->pool_work;
  for (int k = 0; k < n; ++k) {
    const double v = x[bnb->ip.intlist[k]], a = std::fabs(v);
    int r = static_cast<int>(std::ceil(a - 0.5));  // x.5 goes down
    row[k] = v < -0.5 ? -r : r;
  }
  const double s = bnb_sense(bnb);
  int nearest = -1, nearest_diff = n + 1, worst = -1;
  for (int t = 0; t < bnb->nsol_pool; ++t) {
    const int *q = bnb->pool_rows + t * n;
    const uint8_t *fr = bnb->pool_free + t * n;
    int diff = 0;
    for (int k = 0; k < n; ++k) diff += q[k] != row[k] && !fr[k];
    if (diff == 0) {
      bnb->pool_obj[t] = obj;
      return 0;
    }
    if (diff < nearest_diff ||
        (diff == nearest_diff && s * bnb->pool_obj[t] > s * bnb->pool_obj[nearest]))
      nearest = t, nearest_diff = diff;
    if (worst < 0 || s * bnb->pool_obj[t] > s * bnb->pool_obj[worst]) worst = t;
  }
  int slot;
  bool near_replaced = false;
  if (bnb->nsol_pool < P) {
    slot = bnb->nsol_pool++;
  } else {
    const int lim = std::max(1, std::min(n / 100, 25));
    near_replaced = nearest_diff <= lim;
    slot = near_replaced ? nearest : worst;
  }
  int *q = bnb->pool_rows + slot * n;
  uint8_t *fr = bnb->pool_free + slot * n;
  for (int k = 0; k < n; ++k) {
    if (near_replaced) {
      const int j = bnb->ip.intlist[k];
      const bool binary_box = bnb->lb && bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0;
      fr[k] = ((q[k] != row[k]) || fr[k]) && binary_box;
    }
    q[k] = row[k];
  }
  bnb->pool_obj[slot] = obj;
  bnb->pool_use[slot] = 0;
  bnb->pool_stamp[slot] = 0;
  // Move the slot to the front of the recency list.
  int pos = 0;
  while (pos < bnb->nsol_pool - 1 && bnb->pool_order[pos] != slot) ++pos;
  for (; pos > 0; --pos) bnb->pool_order[pos] = bnb->pool_order[pos - 1];
  bnb->pool_order[0] = slot;
  return 0;
}
