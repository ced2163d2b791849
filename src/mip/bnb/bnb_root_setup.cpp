// Search set-up after the first root relaxation: lock counts, the row
// classes over the rounded box with the row statistics of the MIP solution
// block and their log lines, the semi-continuous links of the search (and
// the integer steps of the all-integer equality rows), then the structure
// marks of bnb_root_marks.cpp (column classes, GUB numbering, integer-slack
// rows, implied integers, the rows the rounding may repair), the transport
// test, the objective unit
// (when every costed free column is integer or implied integer, every
// integer-feasible objective lies on a grid of step U above a constant, so a
// new incumbent must improve by almost U and the cutoff can be taken that
// much lower) and the cutoff-objective rule. Branching priorities and the
// variable-bound and GUB-cover data come with the parts that read them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/small/blocks.h"
#include "mip/bnb/bnb_knap_obj.h"
#include "mip/bnb/bnb_ivb.h"
#include "mip/cuts/cut_switch_links.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

// Costs of the costed free columns; false when one of them is continuous.
bool costed_free_columns(const bnbdata *bnb, std::vector<double> &mags, double &mn, double &mx,
                         double *fixed_part) {
  const ZQmodel *m = bnb->model;
  mn = BNB_INF, mx = -BNB_INF;
  *fixed_part = 0;
  for (int j = 0; j < m->nvars; ++j) {
    const double c = m->cost ? m->cost[j] : 0.0;
    const int k = bnb->ip.intmap[j];
    const bool fixed = k >= 0 ? bnb->ip.ilb[k] == bnb->ip.iub[k] : bnb->lb[j] == bnb->ub[j];
    if (fixed && std::fabs(c) > bnb->zero_tol)
      *fixed_part += c * (k >= 0 ? bnb->ip.ilb[k] : bnb->lb[j]);
    if (fixed || std::fabs(c) <= bnb->zero_tol) continue;
    if (k < 0 && !(bnb->lp.colflags[j] & COLF_IMPLINT)) return false;
    mags.push_back(std::fabs(c));
    mn = std::fmin(mn, c), mx = std::fmax(mx, c);
  }
  return true;
}

// Column j's bounds in the search: the model's, narrowed by its integer
// bounds where it has them.
void merged_bounds(const bnbdata *bnb, int j, double *l, double *u) {
  const ipdata &ip = bnb->ip;
  const int k = ip.intmap[j];
  *l = k >= 0 && ip.ilb[k] > -2147483647 ? std::fmax(bnb->lb[j], ip.ilb[k]) : bnb->lb[j];
  *u = k >= 0 && ip.iub[k] < 2147483647 ? std::fmin(bnb->ub[j], ip.iub[k]) : bnb->ub[j];
}

// The objective lattice of two costs: when the unfixed costed columns take
// exactly two cost magnitudes A and B and every one of them is bounded on
// the side its cost pushes to, every point's objective (minimisation sense)
// is the best-bound value plus i A + k B for integers i, k >= 0. The offset
// (model sign, objective constant left out) is the fixed columns' part plus
// each costed column's cost at its best bound. A bound that is not integral
// would put the column's distance from it off the integers: no lattice then.
// Columns of the objective are integer or implied integer here.
void two_cost_lattice(bnbdata *bnb) {
  ipdata &ip = bnb->ip;
  ip.two_cost = 0, ip.cost_a = ip.cost_b = ip.two_cost_obj = 0;
  const ZQmodel *m = bnb->model;
  if (!m->cost) return;
  const double sense = bnb->lp.objsign < 0 ? -1.0 : 1.0, zt = bnb->zero_tol;
  double constant = 0, sum = 0, A = 0, B = 0;
  int distinct = 0;
  bool bounded = true;
  for (int j = 0; j < m->nvars && distinct < 3; ++j) {
    const double c = m->cost[j];
    double l = 0, u = 0;
    merged_bounds(bnb, j, &l, &u);
    if (l == u) {
      constant += c * l;
      continue;
    }
    if (std::fabs(c) <= zt) continue;
    const double d = sense * c;
    double v = l > -BNB_INF ? c * l : 0.0;
    if (d < 0) {
      if (!(u < BNB_INF)) bounded = false;
      else v = c * u;
    } else if (!(l > -BNB_INF)) {
      bounded = false;
    }
    const double at = d < 0 ? u : l;
    if (std::fabs(at) < BNB_INF && at != std::nearbyint(at)) bounded = false;
    const double mag = d < 0 && !(u < BNB_INF) ? d : std::fabs(d);
    if (distinct == 0) {
      A = mag, distinct = 1;
    } else if (std::fabs(mag - A) > zt && (distinct == 1 || std::fabs(mag - B) > zt)) {
      if (distinct == 1) B = mag, distinct = 2;
      else distinct = 3;
    }
    if (distinct < 3) sum += v;
  }
  if (distinct != 2 || !bounded) return;
  ip.two_cost = 1, ip.cost_a = A, ip.cost_b = B, ip.two_cost_obj = constant + sum;
}

// The two-value mark of the objective: the unfixed columns' nonzero costs
// take exactly two magnitudes (equal within the zero tolerance); value1 is
// the first met in column order.
void two_value_mark(bnbdata *bnb) {
  ipdata &ip = bnb->ip;
  ip.two_values = 0, ip.value1 = 0;
  const ZQmodel *m = bnb->model;
  if (!m->cost) return;
  const double zt = bnb->zero_tol;
  double A = 0, B = 0;
  for (int j = 0; j < m->nvars; ++j) {
    const double mag = std::fabs(m->cost[j]);
    if (mag <= zt) continue;
    double l = 0, u = 0;
    merged_bounds(bnb, j, &l, &u);
    if (l == u) continue;
    if (A == 0 || std::fabs(mag - A) <= zt) {
      if (A == 0) A = mag;
    } else if (B == 0 || std::fabs(mag - B) <= zt) {
      if (B == 0) B = mag;
    } else {
      return;  // a third magnitude
    }
  }
  if (A > 0 && B > 0) ip.two_values = 1, ip.value1 = A;
}

// The unit U of the objective grid (0 when unknown).
double objective_unit(const std::vector<double> &mags, double mn, double mx) {
  if (mags.empty()) return 0.0;
  if (mags.size() == 1) return mags[0];
  const double M = std::fmax(std::fabs(mn), std::fabs(mx));
  double s = 1;
  while (M > 1e8 * s && s < 1e5) s *= 10;
  double g = zqgcdf(mags[0] / s, mags[1] / s, 1e-7);
  for (size_t t = 2; t < mags.size() && g > 0; ++t) g = zqgcdf(g, mags[t] / s, 1e-7);
  return s * g;
}

// Row statistics by class code: GUB, GLB, PLANTLOC, DISAGG, SB, IKNAP, KNAP,
// NLP and CONT (the order of their information items), then GKNAP, GINVAR
// and MIXED.
constexpr int kStats = 12;

int stat_of(int cls) {
  switch (cls) {
    case 3: case 15: return 0;
    case 4: case 22: return 1;
    case 6: case 26: return 2;
    case 7: case 19: case 27: return 3;
    case 12: return 4;
    case 1: return 5;
    case 2: case 23: return 6;
    case 18: return 7;
    case 16: case 24: return 8;
    case 25: case 36: return 9;
    case 28: return 10;
    case 8: case 9: case 17: case 20: case 21: case 33: return 11;
    default: return -1;
  }
}

void print_row_classes(bnbdata *bnb, const int *count) {
  if (!bnb->model->cb_log || bnb->printlevel <= 2) return;
  static const char *const kLines[kStats] = {
      "\n GUB constraints           :%u", "\n GLB constraints           :%u",
      "\n PLANTLOC constraints      :%u", "\n DISAGG constraints        :%u",
      "\n SB  constraints           :%u", "\n IKNAP constraints         :%u",
      "\n KNAP constraints          :%u", "\n NLP constraints           :%u\n",
      "\n CONT constraints          :%u", "\n GKNAP constraints         :%u",
      "\n GINVAR constraints        :%u", "\n MIXED  constraints        :%u"};
  // Printed order: GUB, GLB, PLANTLOC, IKNAP, KNAP, DISAGG, SB, GKNAP, GINVAR, MIXED, CONT, NLP.
  static const int kOrder[kStats] = {0, 1, 2, 5, 6, 3, 4, 9, 10, 11, 8, 7};
  bnb_cb_log(bnb, "\nConstraints stat:");
  bnb_cb_log(bnb, "\n Num constraints           :%u\n --------------------------:---",
             static_cast<unsigned>(bnb->lp.m));
  for (int t : kOrder) bnb_cb_log(bnb, kLines[t], static_cast<unsigned>(count[t]));
  // The counts of the semi-continuous links and the big-M columns, as the
  // model's block holds them for this solve.
  const mip_model_state *st = bnb->model->mip;
  const unsigned sc = static_cast<unsigned>(st->rs_mip_sc_links);
  const unsigned bigm = static_cast<unsigned>(st->rs_mip_bigm_cols[0]);
  if (sc + bigm) bnb_cb_log(bnb, "\nVariables stat:");
  if (sc) bnb_cb_log(bnb, "\n Semicont vars             :%u\n", sc);
  if (bigm) bnb_cb_log(bnb, "\n bigM vars             :%u\n", bigm);
}

// The semi-continuous links of the search (their count goes to the model's
// block), then the integer steps of the all-integer equality rows: when a
// lower bound moves, the raised integer lower bounds are kept in
// ip.raised_lb.
void setup_sc_links(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  ipdata &ip = bnb->ip;
  if (!bnb->iwork || bnb->iwork_len < lp.n + lp.m) return;
  const int links = lpdata_setup_SClist(bnb->model, &lp, &ip, bnb->lb, bnb->ub, bnb->rhs,
                                        &bnb->sclist, bnb->iwork, nullptr);
  ZQmodel *m = bnb->model;
  if (m->mipsol && bnb->sub_level == 0) {
    m->mip->rs_mip_sc_links = links;
    if (bnb->orig_model && bnb->orig_model != m) bnb->orig_model->mip->rs_mip_sc_links = links;
  }
  const double tol = std::fmin(std::fmax(bnb->inttol, 1e-5), 1e-4);
  if (!lpdata_int_SC_lj(&lp, &ip, bnb->rhs, &bnb->sclist, bnb->iwork, nullptr, tol,
                        bnb->iwork + ip.nint, nullptr))
    return;
  std::free(ip.raised_lb);
  ip.raised_lb = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(ip.nint)));
  if (ip.raised_lb) std::copy(bnb->iwork, bnb->iwork + ip.nint, ip.raised_lb);
}

// A decomposition worker hands its master the semi-continuous link count and
// the first big-M count of this set-up.
void pass_counts_to_master(bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  ZQmodel *master = m->master_model;
  if (!master || master == m || !master->mip) return;
  master->mip->rs_mip_sc_links = m->mip->rs_mip_sc_links;
  master->mip->rs_mip_bigm_cols[0] = m->mip->rs_mip_bigm_cols[0];
}

// Big-M columns by both tests (column flags 0x800 and 0x2000000); their
// counts go to the model's block, the first one less one.
void mark_bigm_columns(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (!lp.colflags) return;
  const double r = std::fmax(bnb->bigm_for_inttol, 1e4);
  const int first =
      lpdata_find_bigM_vars(&lp, &bnb->ip, bnb->lb, bnb->ub, bnb->rhs, bnb->iwork, r, r / 100);
  const int second =
      lpdata_find_bigM_vars2(&lp, &bnb->ip, bnb->lb, bnb->ub, bnb->rhs, bnb->iwork, 1000, 1000);
  ZQmodel *m = bnb->model;
  if (!m->mipsol || bnb->sub_level != 0) return;
  m->mip->rs_mip_bigm_cols[0] = std::max(first - 1, 0);
  m->mip->rs_mip_bigm_cols[1] = second;
}

// The cut generators' row lists from the row classes, and the integer
// tolerance 1e-9 for a linear model whose rows are all exact when the
// model asks for it (ZQ_IPARAM_MIP_USE_INT_ZERO_TOL).
void cut_rows_and_exact_ints(bnbdata *bnb) {
  if (!bnb->cpinfo) bnb->cpinfo = std::calloc(1, sizeof(cp_info));
  if (bnb->cpinfo) {
    cp_info *info = static_cast<cp_info *>(bnb->cpinfo);
    cp_destroy_info(info);
    cp_setup_info(info, &bnb->lp);
  }
  if (bnb->lp.is_nonlinear || !bnb->use_int_zero_tol || !(bnb->inttol > 1e-9)) return;
  if (lpdata_check_if_zero_tol_prg(&bnb->lp, &bnb->ip, bnb->model, bnb->lb, bnb->ub) != 1) return;
  ZQsetModelDouParameter(bnb->model, ZQ_DPARAM_MIP_INTTOL, 1e-9);
  ZQsetModelDouParameter(bnb->model, ZQ_DPARAM_MIP_RELINTTOL, 1e-9);
  bnb->inttol = bnb->relinttol = 1e-9;
}

// Row activity bounds over the search's box, then the rows' classes (and,
// with prio, the priorities they derive). 0 or an error code.
int bounds_and_classes(bnbdata *bnb, int *prio) {
  lpdata &lp = bnb->lp;
  if (!lpdata_setup_rowbounds2(&lp, bnb->model, bnb->rhs, 0, bnb->lb, bnb->ub, bnb->ip.intmap,
                               bnb->ip.ilb, bnb->ip.iub))
    return ZQERR_INTERNAL_ERROR;
  lpdata_rowcla_args a{};
  int gub = 0, gmax = 0, infeasible = 0;
  a.model = bnb->model, a.cls = lp.rowclass, a.gub_count = &gub, a.gub_max = &gmax;
  a.t = bnb->feas_tol, a.u = bnb->zero_tol, a.intmap = bnb->ip.intmap;
  a.ilb = bnb->ip.ilb, a.iub = bnb->ip.iub, a.infeasible = &infeasible;
  a.lb = bnb->lb, a.ub = bnb->ub, a.rhs = bnb->rhs, a.work = bnb->dwork, a.prio = prio;
  return lpdata_rowcla(&lp, &a) ? ZQERR_INTERNAL_ERROR : 0;
}

// Row classes over the current box and the row statistics (count, kStats
// entries). prio (or null) receives the priorities the classification
// derives from the rows.
int classify_rows(bnbdata *bnb, int *prio, int *count) {
  lpdata &lp = bnb->lp;
  if (!lp.rowclass || !lp.arow) return 0;
  if (int rc = bounds_and_classes(bnb, prio)) return rc;
  for (int i = 0; i < lp.m; ++i) {
    const int cls = static_cast<unsigned char>(lp.rowclass[i]);
    const int k = stat_of(cls);
    if (k >= 0) ++count[k];
    if (cls == 1 || cls == 28) bnb->single_knap_row = bnb->single_knap_row == 0 ? i + 1 : -1;
  }
  ZQmodel *m = bnb->model;
  if (m->mipsol && bnb->sub_level == 0) {
    for (int k = 0; k < 9; ++k) m->mip->rs_mip_row_classes[k] = count[k];
    if (bnb->orig_model && bnb->orig_model != m)
      for (int k = 0; k < 9; ++k) bnb->orig_model->mip->rs_mip_row_classes[k] = count[k];
  }
  return 0;
}

// Priorities by independent block when the model splits into a few blocks
// once its few continuous columns are left out, unless the user's
// priorities are in force or the search is split into separate trees.
void block_priorities(bnbdata *bnb) {
  constexpr int kUserPriorities = 2;
  if (bnb->n_indep_blocks >= 2 || bnb->ntrees > 0 || bnb->prio_owned == kUserPriorities ||
      bnb->branch_prio == kUserPriorities)
    return;
  const size_t n = static_cast<size_t>(bnb->lp.n);
  std::vector<int> prio(n + 1), mark(n + 1);
  if (!bnb_find_bloks_priority(bnb, prio.data(), mark.data())) return;
  if (!bnb->prio) {
    bnb->prio = static_cast<int *>(std::calloc(n + 1, sizeof(int)));
    if (!bnb->prio) return;
  }
  std::copy(prio.begin(), prio.begin() + static_cast<std::ptrdiff_t>(n), bnb->prio);
  bnb->prio_owned = 1;
}

}  // namespace

int bnb_count_locks(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  const ZQmodel *m = bnb->model;
  const int n = lp.n;
  if (!lp.col_pair_lo) {
    lp.col_pair_lo = static_cast<int *>(std::calloc(static_cast<size_t>(2 * n + 1), sizeof(int)));
    if (!lp.col_pair_lo) return ZQERR_OUT_OF_MEMORY;
    lp.col_pair_up = lp.col_pair_lo + n;
  }
  int *down = lp.col_pair_lo, *up = lp.col_pair_up;
  std::fill(down, down + 2 * n, 0);
  for (int j = 0; j < n && m->acol_beg; ++j) {
    const int beg = m->acol_beg[j], len = m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - beg;
    for (int t = beg; t < beg + len; ++t) {
      const int i = m->arow[t], type = lp.rowtype ? lp.rowtype[i] : 0;
      const int flags = lp.rowflags ? lp.rowflags[i] : 0;
      if (!(type == 1 || type == -1 || (flags & (ROWF_ORIENT_LO | ROWF_ORIENT_UP)))) continue;
      const double sgn = (type == -1 || (flags & ROWF_ORIENT_LO)) ? -1.0 : 1.0;
      if (sgn * m->acoef[t] > 0)
        ++up[j];
      else
        ++down[j];
    }
  }
  return 0;
}

int bnb_set_rowcla(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (bnb->ip.nint <= 0 || !lp.rowclass || !lp.arow || !bnb->lb) return 0;
  if (int rc = bounds_and_classes(bnb, nullptr)) return rc;
  if (lp.colclass && lp.acol)
    lpdata_colcla(bnb->model, &lp, lp.colclass, lp.rowclass, bnb->ip.intmap, nullptr, bnb->lb,
                  bnb->ub, nullptr, bnb->rhs, bnb->iwork, 0, 0);
  return 0;
}

int bnb_init_solve(bnbdata *bnb) {
  if (bnb->lp.row_amax) lpdata_set_rmax(&bnb->lp, bnb->lp.row_amax, nullptr);
  if (int rc = bnb_count_locks(bnb)) return rc;
  // The priority array goes through the row classification and the link
  // finder, and becomes bnb->prio again (or goes) in the priority step.
  int *P = nullptr;
  if (bnb->ip.nint > 0 && bnb->lb) {
    P = bnb->prio
            ? bnb->prio
            : static_cast<int *>(std::calloc(static_cast<size_t>(bnb->lp.n) + 1, sizeof(int)));
    bnb->prio = nullptr, bnb->prio_owned = 0;
    int count[kStats] = {0};
    if (int rc = classify_rows(bnb, P, count)) {
      std::free(P);
      return rc;
    }
    find_penalty_vars_rows(bnb);
    if (int rc = bnb_classify_columns(bnb)) {
      std::free(P);
      return rc;
    }
    find_round_eq2_vars(bnb);
    find_level_round_vars(bnb);
    find_round_semi_eq_vars(bnb);
    setup_sc_links(bnb);
    // The big-M marks come before the report, which prints their count:
    // printed first, the block still held the previous solve's count.
    mark_bigm_columns(bnb);
    if (bnb->model->mipsol && bnb->sub_level == 0) {
      pass_counts_to_master(bnb);
      print_row_classes(bnb, count);
    }
    if (int rc = bnb_number_gubs(bnb)) {
      std::free(P);
      return rc;
    }
    bnb_mark_int_slacks(bnb);
    test_for_transport_problem(bnb);
    if (int rc = bnb_mark_implied_ints(bnb)) {
      std::free(P);
      return rc;
    }
    bnb_mark_costed_all_int(bnb);
  }
  bnb->obj_step_cut = 0;
  bnb->ip.two_cost = 0;
  bnb->ip.two_values = 0, bnb->ip.value1 = 0;
  if (bnb->ip.intmap && bnb->lb) two_value_mark(bnb);
  bnb->obj_grid_base = bnb->model->objconst;
  if (!bnb->lp.is_nonlinear && bnb->ip.intmap && bnb->lb) {
    std::vector<double> mags;
    double mn, mx, fixed_part;
    if (costed_free_columns(bnb, mags, mn, mx, &fixed_part)) {
      bnb->obj_grid_base = bnb->model->objconst + fixed_part;
      const double U = std::fmax(objective_unit(mags, mn, mx), 0.0);
      const double t = std::fmax(bnb->inttol, 0.001);
      bnb->obj_unit = U;
      bnb->obj_step_cut = U < 100 ? std::fmax(0.0, U - t) : std::fmax(0.0, U - t * U);
      if (bnb->two_cost_lattice) two_cost_lattice(bnb);
    }
  }
  if (bnb->ip.nint > 0 && bnb->lb) {
    setup_ivbndup(bnb, P);
    look_for_gub_cover_rows(bnb);
    bnb_set_branch_priorities(bnb, P);
  }
  if (bnb->ip.nint > 0 && bnb->lb) bnb_setup_switch_links(bnb);
  int knap_status = 0, knap_rc = bnb->obj_unit > 0 ? bnb_bound_knap_obj(bnb, &knap_status) : 0;
  // The cutoff objective holds before the zero-point trial below, and once
  // more at the end.
  if (bnb->usecutoffobj > 0) bnb->cutoff = std::fmin(bnb->cutoff, bnb->cutoffobj * bnb_sense(bnb));
  if (bnb->ip.nint > 0 && bnb->lb) cut_rows_and_exact_ints(bnb);
  if (bnb->ip.nint > 0 && bnb->lb) {
    // Over the bounds the objective knapsack left.
    block_priorities(bnb);
    test_for_sb_sing_int(bnb);
    if (test_if_round_except_eq_gub(bnb)) bnb->round_except_eq_gub = 1;
    bnb_set_slack_bounds(bnb, bnb->lb, bnb->ub, 1);
    init_round_row_array(bnb);
  }
  if (bnb->ip.nint > 0 && bnb->lb && bnb->prob_class != 11)
    bnb->prob_class = bnb_find_mip_prob_class(bnb);
  if (bnb->ip.nint > 0 && bnb->lb) test_if_all_int_eq_null_get_mip(bnb);
  if (bnb->usecutoffobj > 0) bnb->cutoff = std::fmin(bnb->cutoff, bnb->cutoffobj * bnb_sense(bnb));
  return knap_rc;
}
