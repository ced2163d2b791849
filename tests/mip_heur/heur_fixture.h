// Test harness of the rounding heuristics: builds a heur_ctx from a small
// dense model (the oracle's DenseMip) with hand-settable classes, flags,
// locks, problem class and block fields, and stands in for the neighbours:
// slacks rhs - A x with an injectable status, objective constant + c x with
// an injectable error, and a recording incumbent update that applies the
// driver's acceptance rule (1e-10 margin, cutoff), counts n_heur_sols and
// can answer a scripted error (2017, 2023, 2089). Every point handed over is
// kept so the tests can check it against the oracle.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/mip_oracle.h"
#include "mip/heur/heur.h"

namespace tarvo_test {

struct HeurModel {
  DenseMip d;                   // rows, bounds, costs, sense
  std::vector<char> types;      // per column 'I', 'B' or 'C'
  // Matrix views
  std::vector<int> cstart, crow, rstart, rcol;
  std::vector<double> cval, rval;
  // Structure (hand-settable after build)
  std::vector<int> sense, rflags, rnl, rentries, cflags, dlocks, ulocks;
  std::vector<char> rclass;
  std::vector<int16_t> cclass;
  std::vector<double> lb, ub, mlb, mub;
  std::vector<int> int_cols, col_int, ilb, iub, obj_cols, cost_level, cost_order;
  std::vector<int> round_rows, col_gub;
  std::vector<int> scratch;     // int_work
  std::vector<int> col_block, block_status;
  std::vector<double> block_obj;
  heur_ctx h{};

  // Neighbour stand-ins
  int slack_status = 0;         // returned by the slack hook
  int obj_error = 0;            // written by the objective hook
  int scripted_ret = 0;         // written by the update on acceptance
  int cone_error = 0;           // written by the cone measure
  std::vector<std::vector<double>> handed;  // every point offered to the update
  std::vector<double> handed_obj;
  int accepted = 0;

  HeurModel() = default;
  HeurModel(const HeurModel &) = delete;
  HeurModel &operator=(const HeurModel &) = delete;

  static HeurModel *self(heur_ctx *h) { return static_cast<HeurModel *>(h->hooks.owner); }

  static int slacks(heur_ctx *h, const double *x, double *s) {
    HeurModel *m = self(h);
    for (int i = 0; i < m->d.m; ++i) {
      double act = 0.0;
      for (int j = 0; j < m->d.n; ++j) act += m->d.at(i, j) * x[j];
      s[i] = m->d.rhs[i] - act;
    }
    return m->slack_status;
  }
  static double objective(heur_ctx *h, const double *x, int *err) {
    HeurModel *m = self(h);
    *err = m->obj_error;
    double f = m->d.objconst;
    for (int j = 0; j < m->d.n; ++j) f += m->d.cost[j] * x[j];
    return f;
  }
  static void update(heur_ctx *h, const double *x, double obj, int *ret) {
    HeurModel *m = self(h);
    *ret = 0;
    m->handed.emplace_back(x, x + m->d.n);
    m->handed_obj.push_back(obj);
    const double s = h->obj_sign;
    bool ok = h->mip_status == 0 ||
              s * h->incumbent_obj - (std::fabs(h->incumbent_obj) + 1) * 1e-10 > s * obj;
    if (ok && h->cutoff_set) ok = s * obj <= std::fmin(s * h->cutoff_obj, h->prune_bound);
    if (!ok) return;
    ++m->accepted;
    ++h->n_heur_sols;
    h->incumbent_obj = obj;
    h->mip_status = 3;
    h->prune_bound = s * obj;
    *ret = m->scripted_ret;
  }
  static double cones(heur_ctx *h, const double *, int *err) {
    *err = self(h)->cone_error;
    return 0.0;
  }
  static double ipt(heur_ctx *h, int b, const double *x) {
    HeurModel *m = self(h);
    double f = 0.0;
    for (int j = 0; j < m->d.n; ++j)
      if (m->col_block[j] == b + 1) f += m->d.cost[j] * x[j];
    return f;
  }

  // Builds every array from d and types (default all integer) and fills h.
  void build() {
    const int n = d.n, m = d.m;
    if (types.empty()) types.assign(n, 'I');
    cstart.assign(n + 1, 0), crow.clear(), cval.clear();
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i)
        if (d.at(i, j) != 0.0) crow.push_back(i), cval.push_back(d.at(i, j));
      cstart[j + 1] = static_cast<int>(crow.size());
    }
    rstart.assign(m + 1, 0), rcol.clear(), rval.clear();
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < n; ++j)
        if (d.at(i, j) != 0.0) rcol.push_back(j), rval.push_back(d.at(i, j));
      rstart[i + 1] = static_cast<int>(rcol.size());
    }
    sense.resize(m), rentries.resize(m);
    for (int i = 0; i < m; ++i) {
      const char c = d.sense[i];
      sense[i] = c == 'E' ? 0 : c == 'L' ? 1 : c == 'G' ? -1 : -2;
      rentries[i] = rstart[i + 1] - rstart[i] + (sense[i] != 0 ? 1 : 0);
    }
    rflags.assign(m, 0), rnl.assign(m, 0), rclass.assign(m, 0);
    cflags.assign(n, 0), cclass.assign(n, 0), dlocks.assign(n, 0), ulocks.assign(n, 0);
    for (int j = 0; j < n; ++j)
      for (int t = cstart[j]; t < cstart[j + 1]; ++t) {
        const int i = crow[t];
        if (sense[i] == 1 || sense[i] == -1) (sense[i] * cval[t] > 0 ? ulocks : dlocks)[j]++;
      }
    lb = d.lb, ub = d.ub, mlb = d.lb, mub = d.ub;
    int_cols.clear(), col_int.assign(n, -1), ilb.clear(), iub.clear();
    for (int pass = 0; pass < 2; ++pass)  // binaries first
      for (int j = 0; j < n; ++j) {
        if (types[j] == 'C') continue;
        const bool bin = lb[j] == 0.0 && ub[j] == 1.0;
        if (bin != (pass == 0)) continue;
        col_int[j] = static_cast<int>(int_cols.size());
        int_cols.push_back(j);
        ilb.push_back(static_cast<int>(lb[j])), iub.push_back(static_cast<int>(ub[j]));
      }
    obj_cols.clear();
    for (int j = 0; j < n; ++j)
      if (d.cost[j] != 0.0) obj_cols.push_back(j);
    cost_level.assign(n, 0), cost_order.resize(n);
    for (int j = 0; j < n; ++j) cost_order[j] = j;
    scratch.assign(int_cols.size() + m + 2 * n + 1, 0);
    col_block.assign(n, 1);
    fill();
  }

  // Points h at the arrays (call again after resizing any of them).
  void fill() {
    const int n = d.n, m = d.m;
    heur_ctx &c = h;
    c.ncols = n, c.nrows = m, c.nint = static_cast<int>(int_cols.size());
    c.col_start = cstart.data(), c.col_count = nullptr, c.col_row = crow.data(), c.col_val = cval.data();
    c.row_start = rstart.data(), c.row_col = rcol.data(), c.row_val = rval.data();
    c.cost = d.cost.data(), c.obj_const = d.objconst, c.obj_sense = d.objsense;
    c.obj_sign = d.objsense < 0 ? -1.0 : 1.0;
    c.nobj_cols = static_cast<int>(obj_cols.size()), c.obj_cols = obj_cols.data();
    c.ncost_levels = 1, c.col_cost_level = cost_level.data(), c.cost_level_order = cost_order.data();
    c.row_sense = sense.data(), c.row_rhs = d.rhs.data(), c.rhs_changed = 0;
    c.row_class = rclass.data(), c.row_flags = rflags.data(), c.row_nl_flags = rnl.data();
    c.row_entries = rentries.data();
    c.col_class = cclass.data(), c.col_flags = cflags.data();
    c.col_down_locks = dlocks.data(), c.col_up_locks = ulocks.data();
    c.var_types = types.data(), c.model_lb = mlb.data(), c.model_ub = mub.data();
    c.col_lb = lb.data(), c.col_ub = ub.data();
    c.int_cols = int_cols.data(), c.col_int_index = col_int.data();
    c.int_lb = ilb.data(), c.int_ub = iub.data();
    c.incumbent_obj = d.objsense < 0 ? -1e30 : 1e30;
    c.prune_bound = 1e30, c.cutoff_obj = 1e30;
    c.time_limit = -1;
    c.int_tol = 1e-6, c.rel_int_tol = 8e-6, c.zero_tol = 1e-10, c.feas_tol = 1e-7;
    c.int_work = scratch.data(), c.int_work2 = scratch.data() + n;
    c.cur_block = -1, c.col_block = col_block.data();
    c.block_status = block_status.empty() ? nullptr : block_status.data();
    c.block_incumbent_obj = block_obj.empty() ? nullptr : block_obj.data();
    c.nround_rows = static_cast<int>(round_rows.size()), c.round_rows = round_rows.data();
    c.col_gub_row = col_gub.empty() ? nullptr : col_gub.data();
    c.hooks = heur_hooks{slacks, objective, update, nullptr, ipt, cones, this};
  }

  // Slacks of x as the rounding routines keep them.
  std::vector<double> slacks_of(const std::vector<double> &x) {
    std::vector<double> s(d.m);
    slacks(&h, x.data(), s.data());
    return s;
  }

  bool scratch_clear() const {
    for (int v : scratch)
      if (v != 0) return false;
    return true;
  }

  // Every handed point is integral in its integer columns, inside its
  // bounds and meets its rows within 1e-6.
  void expect_handed_feasible() const {
    for (const auto &x : handed) {
      for (int j = 0; j < d.n; ++j) {
        EXPECT_GE(x[j], d.lb[j] - 1e-9);
        EXPECT_LE(x[j], d.ub[j] + 1e-9);
        if (types[j] != 'C') {
          EXPECT_NEAR(x[j], std::round(x[j]), 1e-6) << "column " << j;
        }
      }
      EXPECT_TRUE(oracle_feasible(d, x, 1e-6));
    }
  }

  // Every handed point is feasible as above and none is better than the
  // model's optimum.
  void expect_handed_sound() const {
    expect_handed_feasible();
    const auto opt = oracle_optimum(d);
    for (double f : handed_obj) {
      ASSERT_TRUE(opt.has_value());
      EXPECT_GE(f, *opt - 1e-9);
    }
  }
};

// Work areas of a dispatcher call, generous enough for every path.
struct HeurWork {
  std::vector<double> dwork;
  std::vector<int> iwork;
  explicit HeurWork(const HeurModel &m, int extra = 0)
      : dwork(4 * m.d.n + 2 * m.d.m + 16 + extra), iwork(8 * m.d.n + 2 * m.d.m + 16 + extra) {}
};

}  // namespace tarvo_test
