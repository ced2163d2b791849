// Internal helpers of the feasibility pump's files: read access to the
// working data's matrices (both orientations), the column bounds, GUB row
// signs and the small numeric rules several components share. Nothing
// outside src/mip/pump/ includes this header.
#pragma once

#include <cmath>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/mip_state.h"
#include "mip/pump/pump.h"
#include "model/model.h"

// Entries of column j: rows col_row[t], values col_val[t] for t in [b, e).
struct pump_span {
  int b, e;
  const int *idx;
  const double *val;
};
inline pump_span pump_col(const bnbdata *bnb, int j) {
  const lmat *a = bnb->lp.acol;
  return {a->starts[j], a->starts[j + 1], a->indices, a->values};
}
inline pump_span pump_row(const bnbdata *bnb, int i) {
  const lmat *a = bnb->lp.arow;
  return {a->starts[i], a->starts[i + 1], a->indices, a->values};
}
// Both orientations are present (the pump needs them).
inline bool pump_has_matrix(const bnbdata *bnb) {
  const lmat *c = bnb->lp.acol, *r = bnb->lp.arow;
  return c && r && c->starts && r->starts && c->nvec >= bnb->lp.n && r->nvec >= bnb->lp.m;
}
// The model has a quadratic, conic or nonlinear part.
inline bool pump_nonlinear(const bnbdata *bnb) { return bnb->is_nlp || bnb->lp.is_nonlinear; }
// The objective has a quadratic or nonlinear part.
inline bool pump_nonlinear_objective(const bnbdata *bnb) {
  return bnb->lp.obj_nlin > 0 || (bnb->lp.obj_flags & OBJF_NONLINEAR) != 0;
}
// The working model has quadratic terms in its rows, or cones.
inline bool pump_has_qc_rows_or_cones(const bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  if (!m) return false;
  if (m->ncones > 0) return true;
  for (int b = 0; b < m->nqcrows; ++b)
    if (m->qc_row[b] >= 0 && m->qc_cnt[b] > 0) return true;
  return false;
}
inline int pump_rowclass(const bnbdata *bnb, int i) {
  return bnb->lp.rowclass ? static_cast<unsigned char>(bnb->lp.rowclass[i]) : 0;
}
inline int pump_colclass(const bnbdata *bnb, int j) {
  return bnb->lp.colclass ? bnb->lp.colclass[j] : 0;
}
inline int pump_rowflags(const bnbdata *bnb, int i) {
  return bnb->lp.rowflags ? bnb->lp.rowflags[i] : 0;
}
// Lock-free classes: 3/21 may fall, 4/22 may rise without hurting a row.
inline bool pump_falls_free(int cls) { return cls == 3 || cls == 21; }
inline bool pump_rises_free(int cls) { return cls == 4 || cls == 22; }
inline bool pump_lock_free(int cls) { return pump_falls_free(cls) || pump_rises_free(cls); }
inline bool pump_binary_range(const bnbdata *bnb, int p) {
  return bnb->ip.iub[p] == bnb->ip.ilb[p] + 1;
}
inline bool pump_fixed_pos(const bnbdata *bnb, int p) { return bnb->ip.iub[p] <= bnb->ip.ilb[p]; }
inline double pump_sense(const bnbdata *bnb) { return bnb->lp.objsense < 0 ? -1.0 : 1.0; }
// Distance folded to at most one half.
inline double pump_fold(double d) { return d > 0.5 ? 1.0 - d : d; }
inline double pump_int_lb(int v) { return v <= PUMP_IINF_LO ? -1e30 : v; }
inline double pump_int_ub(int v) { return v >= PUMP_IINF_UP ? 1e30 : v; }

// The model objective in place of the projection objective for the length
// of a hand-over (the arrays are swapped, nothing is rebuilt).
struct objective_swap {
  ZQmodel *m;
  double *saved_cost;
  double saved_const;
  int saved_fp;
  bnbdata *bnb;
  objective_swap(bnbdata *b, double *c)
      : m(b->model),
        saved_cost(b->model->cost),
        saved_const(b->model->objconst),
        saved_fp(b->fp_active),
        bnb(b) {
    m->cost = c;
    m->objconst = b->lp.objconst;
    b->fp_active = 0;
  }
  objective_swap(const objective_swap &) = delete;
  objective_swap &operator=(const objective_swap &) = delete;
  ~objective_swap() {
    m->cost = saved_cost;
    m->objconst = saved_const;
    bnb->fp_active = saved_fp;
  }
};

// Sum over the first nint integer positions of each value's distance to
// its nearest integer: the pump variants' measure of a point.
inline double pump_fraction_sum(const bnbdata *bnb, const double *x, int nint) {
  double D = 0;
  for (int p = 0; p < nint; ++p) {
    const double v = x[bnb->ip.intlist[p]];
    const double f = v - std::floor(v);
    D += std::fmin(f, 1.0 - f);
  }
  return D;
}

// A pump variant's progress line for round k at distance D; 2016, 2017 or
// 2023 from the line stop the rounds, anything else reads 0.
inline int pump_log_variant_round(bnbdata *bnb, double D, int k) {
  bnb->fp_distance = D;
  bnb->model->mip->rs_mip_fp_count = k, bnb->model->mip->rs_mip_fp_value = D;
  bnb->fp_active = 1;
  const int rc = print_banner(bnb, 0, -1, bnb->has_timlim ? bnb->timlim : -1.0);
  bnb->fp_active = 0;
  return rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT ? rc : 0;
}
