// Depth-first enumeration of the binaries (level 3 of the pre-relaxation
// heuristic). At each node one binary gets the value its rows vote for (or
// the other one when the search comes back to it); the consequences are
// propagated through the rows that hold only binaries, the continuous
// columns follow from their rows, and the search goes deeper or comes back
// when a row cannot be met. Without check-only rows the search is bounded by
// the best leaf and restarts after each better one; with them it stops at
// the first leaf. A per-binary visit limit bounds the work of the call.
//
// Binaries of negative cost are enumerated as their complements, in the
// heuristic's own copies of the costs, matrix and right-hand sides. A leaf
// counts only when, back in model space, it meets every row and bound.
#include <algorithm>
#include <cmath>

#include "env/param_records.h"
#include "foundation/lmat.h"
#include "mip/prerelax/prerelax.h"
#include "model/model.h"

namespace prerelax {

namespace {

constexpr double kBranched = -1e16, kForced = 1e16;
constexpr double kForceRatio = 0.9;
constexpr double kNoBound = 1e16;

struct dfe {
  modelinfo &info;
  dfesol p;
  int kind_cont;  // the row kind of rows that need their continuous entries (nvars)
  std::vector<char> complemented;
  double constant = 0.0;
  int print;
  int limit;
  explicit dfe(modelinfo &i) : info(i), kind_cont(i.nvars) {}

  bool binary_only(int r) const { return info.rowkind[r] == kBalanced; }
  bool queued_kind(int r) const {
    return info.rowkind[r] == kCheckOnly || info.rowkind[r] == kind_cont;
  }
  template <class F>
  void col(int j, F f) const {
    const lmat *a = info.colmat;
    for (int k = a->starts[j]; k < a->starts[j + 1]; ++k) f(a->indices[k], a->values[k]);
  }
  template <class F>
  void row(int i, F f) const {
    const lmat *a = info.rowmat;
    for (int k = a->starts[i]; k < a->starts[i + 1]; ++k) f(a->indices[k], a->values[k]);
  }
  void enqueue(int r) {
    if (info.rowqueued[r]) return;
    info.rowqueued[r] = 1;
    info.rowqueue[info.nqueue++] = r;
  }
  void empty_queue() {
    for (int q = 0; q < info.nqueue; ++q) info.rowqueued[info.rowqueue[q]] = 0;
    info.nqueue = 0;
  }
  void leave_undecided(int j) {
    col(j, [&](int r, double a) {
      if (!binary_only(r)) return;
      if (a > 0) p.posleft[r] -= a;
      else p.negleft[r] += a;
    });
  }
  void add_value(int j, double dv) {
    if (dv == 0.0) return;
    p.obj += info.cost[j] * dv;
    col(j, [&](int r, double a) { p.rowact[r] += a * dv; });
  }
  void decided(int j) {
    col(j, [&](int r, double) {
      if (!queued_kind(r)) return;
      info.rowfree[r]--;
      enqueue(r);
    });
  }
};

// Step 2 of the preparation: rows of kind nvars and the free counts.
void check_cons(dfe &d) {
  modelinfo &info = d.info;
  info.ncontrows = 0;
  for (int i = 0; i < info.ncons; ++i) {
    if (info.rowkind[i] != kBalanced) continue;
    const int nent = info.rowcont_beg[i + 1] - info.rowcont_beg[i];
    const bool needs = info.rowtype[i] == 'E' ? nent >= 1 : nent > 1;
    if (needs) info.rowkind[i] = d.kind_cont, info.controws[info.ncontrows++] = i;
  }
  for (int i = 0; i < info.ncons; ++i) {
    int n = 0;
    d.row(i,
          [&](int c, double) { n += info.rowkind[i] == d.kind_cont ? info.vartype[c] != 'C' : 1; });
    info.rowfree[i] = n;
  }
  d.empty_queue();
}

// Steps 3 and 4: the visiting order of the binaries.
void order_binaries(dfe &d, int seq) {
  modelinfo &info = d.info;
  std::vector<int> nrows(info.nvars, 0);
  for (int i = 0; i < info.ncons; ++i)
    if (d.binary_only(i)) d.row(i, [&](int c, double) { nrows[c]++; });
  const bool single = std::all_of(info.int_ent.begin(), info.int_ent.end(),
                                  [&](const intentry &b) { return nrows[b.col] <= 1; });
  if (single) {
    std::vector<intentry> order;
    std::vector<char> taken(info.nvars, 0);
    for (int i = 0; i < info.ncons; ++i) {
      if (!d.binary_only(i)) continue;
      d.row(i, [&](int c, double) {
        if (info.intpos[c] < 0 || taken[c]) return;
        taken[c] = 1;
        order.push_back(info.int_ent[info.intpos[c]]);
      });
    }
    for (const intentry &b : info.int_ent)
      if (!taken[b.col]) order.push_back(b);
    info.int_ent.swap(order);
  }
  for (size_t k = 0; k < info.int_ent.size(); ++k)
    info.int_ent[k].key = seq * static_cast<double>(k);
  std::stable_sort(info.int_ent.begin(), info.int_ent.end(),
                   [](const intentry &a, const intentry &b) { return a.key < b.key; });
  for (size_t k = 0; k < info.int_ent.size(); ++k)
    info.intpos[info.int_ent[k].col] = static_cast<int>(k);
}

// Step 5: negative-cost binaries become their complements.
void complement(dfe &d) {
  modelinfo &info = d.info;
  d.complemented.assign(info.nvars, 0);
  for (intentry &b : info.int_ent) {
    const int j = b.col;
    if (!(info.cost[j] < 0)) continue;
    d.complemented[j] = 1;
    d.constant += info.cost[j];
    info.cost[j] = -info.cost[j];
    b.cost = info.cost[j];
    lmat *a = info.colmat;
    for (int k = a->starts[j]; k < a->starts[j + 1]; ++k) {
      info.rhs[a->indices[k]] -= a->values[k];
      a->values[k] = -a->values[k];
    }
  }
  lmat *r = info.rowmat;
  for (int i = 0; i < info.ncons; ++i)
    for (int k = r->starts[i]; k < r->starts[i + 1]; ++k)
      if (d.complemented[r->indices[k]]) r->values[k] = -r->values[k];
}

void initial_sol(dfe &d) {
  modelinfo &info = d.info;
  dfesol &p = d.p;
  for (size_t k = 0; k < info.int_ent.size(); ++k) {
    p.state[info.int_ent[k].col] = 0;
    info.intpos[info.int_ent[k].col] = static_cast<int>(k);
  }
  std::fill(p.fixed.begin(), p.fixed.end(), 0);
  std::fill(p.x.begin(), p.x.end(), 0.0);
  std::fill(p.rowact.begin(), p.rowact.end(), 0.0);
  p.obj = 0.0;
  for (int i = 0; i < info.ncons; ++i) {
    p.posleft[i] = p.negleft[i] = 0.0;
    if (!d.binary_only(i)) continue;
    d.row(i, [&](int, double a) { (a > 0 ? p.posleft[i] : p.negleft[i]) += a > 0 ? a : -a; });
  }
  p.top = p.ptop = -1;
}

int vote(char t, double act, double b, double a) {
  if (t == 'E') {
    const double now = std::fabs(act - b), then = std::fabs(act + a - b);
    return now > then ? 1 : now < then ? -1 : 0;
  }
  if (t == 'G') {
    if (act >= b) return act + a < b ? -1 : 0;
    return a > 0 ? 1 : a < 0 ? -1 : 0;
  }
  if (act <= b) return act + a > b ? -1 : 0;
  return a < 0 ? 1 : a > 0 ? -1 : 0;
}

void set_zero_or_one(dfe &d, int j) {
  modelinfo &info = d.info;
  dfesol &p = d.p;
  int votes = 0;
  d.col(j, [&](int r, double a) {
    if (d.binary_only(r)) votes += vote(info.rowtype[r], p.rowact[r], info.rhs[r], a);
  });
  d.leave_undecided(j);
  p.x[j] = votes > 0 ? 1.0 : 0.0;
  d.add_value(j, p.x[j]);
  p.fixkind[j] = kBranched, p.fixed[j] = 1, p.state[j]++;
  d.decided(j);
}

void flip_binary(dfe &d, int j) {
  dfesol &p = d.p;
  const double v = 1.0 - p.x[j];
  d.add_value(j, v - p.x[j]);
  p.x[j] = v;
  p.fixkind[j] = kBranched, p.state[j] = 2;
  d.col(j, [&](int r, double) {
    if (d.queued_kind(r)) d.enqueue(r);
  });
}

void force_var(dfe &d, int j, double v) {
  dfesol &p = d.p;
  if (p.fixed[j]) return;
  p.x[j] = v;
  p.fixkind[j] = kForced, p.fixed[j] = 1;
  p.stack[++p.top] = j;
  d.leave_undecided(j);
  d.add_value(j, v);
  p.pstack[++p.ptop] = j;
  d.decided(j);
}

// Forces the undecided columns of row r that pass the test to their upper
// (up) or lower choice; true when one was forced.
template <class T>
bool force_row(dfe &d, int r, bool up, T test) {
  bool any = false;
  std::vector<std::pair<int, double>> cand;
  d.row(r, [&](int c, double a) {
    if (!d.p.fixed[c] && test(a)) cand.push_back({c, a});
  });
  for (auto [c, a] : cand) {
    if (d.p.fixed[c]) continue;
    force_var(d, c, (a > 0) == up ? 1.0 : 0.0);
    any = true;
  }
  return any;
}

// One binary-only row of a changed column: 2 when it cannot be met, else
// whether something was forced.
int propagate_row(dfe &d, int r) {
  modelinfo &info = d.info;
  dfesol &p = d.p;
  const double act = p.rowact[r], b = info.rhs[r], P = p.posleft[r], N = p.negleft[r];
  const char t = info.rowtype[r];
  const bool unit = info.row_unit[r] == 1;
  auto all = [](double) { return true; };
  bool forced = false;
  if (t == 'E') {
    if (act + P < b - kTiny || act - N > b + kTiny) return 2;
    if (std::fabs(act + P - b) < kTiny) forced |= force_row(d, r, true, all);
    else if (std::fabs(act - N - b) < kTiny) forced |= force_row(d, r, false, all);
    const double a2 = p.rowact[r], P2 = p.posleft[r], N2 = p.negleft[r];
    if (!unit && P2 + N2 > 0) {
      const double rest = b - a2, h = P2 - rest, l = rest + N2;
      if (std::max(h, l) / (P2 + N2) > kForceRatio) {
        forced |= force_row(d, r, true, [&](double a) { return std::fabs(a) > h; });
        forced |= force_row(d, r, false, [&](double a) { return std::fabs(a) > l; });
      }
    }
  } else if (t == 'G') {
    if (act + P < b - kTiny) return 2;
    if (std::fabs(act + P - b) < kTiny) forced |= force_row(d, r, true, all);
    else if (!unit && N + P > 0 && (N - (act - b)) / (N + P) > kForceRatio)
      forced |= force_row(d, r, true, [&](double a) { return std::fabs(a) > act - b + P; });
  } else if (t == 'L') {
    if (act - N > b + kTiny) return 2;
    if (std::fabs(N - act + b) < kTiny) forced |= force_row(d, r, false, all);
    else if (!unit && N + P > 0 && (act - b + P) / (P + N) > kForceRatio)
      forced |= force_row(d, r, false, [&](double a) { return std::fabs(a) > N - act + b; });
  }
  return forced ? 1 : 0;
}

int bnd_prop(dfe &d, int j) {
  dfesol &p = d.p;
  p.pstack[++p.ptop] = j;
  bool forced = false;
  while (p.ptop >= 0) {
    const int c = p.pstack[p.ptop--];
    int res = 0;
    d.col(c, [&](int r, double) {
      if (res == 2 || !d.binary_only(r)) return;
      const int rr = propagate_row(d, r);
      if (rr == 2) res = 2;
      else forced |= rr == 1;
    });
    if (res == 2) {
      p.ptop = -1;
      return 2;
    }
  }
  return forced ? 1 : 0;
}

// Bounded enumeration: every row of kind nvars and every min-max column set
// from the rows; false when a row cannot be balanced or a min-max column
// leaves its working bounds (the node is then given up).
bool choose_cont_var_val(dfe &d) {
  modelinfo &info = d.info;
  dfesol &p = d.p;
  auto move_cont = [&](int i, double sign) {
    for (int e = info.rowcont_beg[i]; e < info.rowcont_beg[i + 1]; ++e) {
      const int c = info.cont_ent[e].col;
      if (c >= info.nvars) continue;
      p.obj += sign * info.cost[c] * p.x[c];
      d.col(c, [&](int r2, double a) {
        if (info.rowkind[r2] >= 0 && info.rowkind[r2] < info.nvars)
          p.rowact[r2] += sign * a * p.x[c];
      });
    }
  };
  bool ok = true;
  for (int q = 0; q < info.ncontrows; ++q) {
    const int i = info.controws[q];
    move_cont(i, -1.0);
    if (set_row_entries(info, i, info.rhs[i] - p.rowact[i], p.x) > kTiny) ok = false;
    move_cont(i, 1.0);
  }
  for (int k = 0; k < info.nmmcol; ++k) {
    const int m = info.mmcol[k], dir = info.mmdir[k];
    p.obj -= info.cost[m] * p.x[m];
    double x = dir > 0 ? 0.0 : kBig;
    for (int r : info.mmrows[k]) {
      const double a = info.rowmmcoef[r];
      const bool G = info.rowtype[r] == 'G';
      const double q =
          (dir > 0) == G ? (info.rhs[r] - p.rowact[r]) / a : (p.rowact[r] - info.rhs[r]) / a;
      if ((dir > 0 && q > x) || (dir < 0 && q < x)) x = q;
    }
    p.x[m] = x;
    p.obj += info.cost[m] * x;
    if (x < info.work_lo(m) - kTiny || x > info.work_hi(m) + kTiny) ok = false;
  }
  return ok;
}

// First-leaf enumeration: rows of kind nvars whose binaries are all decided
// get their continuous entries; 0 when a completed check-only row fails.
int bnd_prop_cont(dfe &d) {
  modelinfo &info = d.info;
  dfesol &p = d.p;
  for (int q = 0; q < info.nqueue; ++q) {
    const int i = info.rowqueue[q];
    if (info.rowkind[i] != d.kind_cont || info.rowfree[i] != 0) continue;
    set_row_entries(info, i, info.rhs[i] - p.rowact[i], p.x);
    for (int e = info.rowcont_beg[i]; e < info.rowcont_beg[i + 1]; ++e) {
      const int c = info.cont_ent[e].col;
      if (c >= info.nvars) continue;
      const bool fresh = !p.fixed[c];
      p.fixed[c] = 1;
      d.col(c, [&](int r2, double) {
        if (info.rowkind[r2] != kCheckOnly) return;
        if (fresh) info.rowfree[r2]--;
        d.enqueue(r2);
      });
    }
  }
  for (int q = 0; q < info.nqueue; ++q) {
    const int i = info.rowqueue[q];
    if (info.rowkind[i] != kCheckOnly || info.rowfree[i] != 0) continue;
    double s = 0.0;
    d.row(i, [&](int c, double a) {
      if (info.vartype[c] == 'C') s += a * p.x[c];
    });
    const double act = p.rowact[i] + s, b = info.rhs[i];
    const char t = info.rowtype[i];
    if ((t == 'E' && std::fabs(act - b) > kTiny) || (t == 'G' && act < b - kTiny) ||
        (t == 'L' && act > b + kTiny))
      return 0;
  }
  return 1;
}

void stack_pop(dfe &d) {
  modelinfo &info = d.info;
  dfesol &p = d.p;
  const int j = p.stack[p.top--];
  d.add_value(j, -p.x[j]);
  p.fixed[j] = 0, p.state[j] = 0;
  d.col(j, [&](int r, double a) {
    if (d.binary_only(r)) {
      if (a > 0) p.posleft[r] += a;
      else p.negleft[r] -= a;
    } else if (info.rowkind[r] == kCheckOnly) {
      info.rowfree[r]++;
    } else if (info.rowkind[r] == d.kind_cont) {
      info.rowfree[r]++;
      for (int e = info.rowcont_beg[r]; e < info.rowcont_beg[r + 1]; ++e) {
        const int c = info.cont_ent[e].col;
        if (c >= info.nvars || !p.fixed[c]) continue;
        p.fixed[c] = 0;
        d.col(c, [&](int r2, double) {
          if (info.rowkind[r2] == kCheckOnly) info.rowfree[r2]++;
        });
      }
    }
  });
}

// Backs up to the last binary with a value left to try: its position, or
// -1 when the path is empty.
int come_back(dfe &d) {
  dfesol &p = d.p;
  while (p.top >= 0) {
    const int j = p.stack[p.top];
    const bool forced = std::fabs(p.fixkind[j] - kForced) < kTiny;
    const bool both = std::fabs(p.fixkind[j] - kBranched) < kTiny && p.state[j] == 2;
    if (forced || both) {
      stack_pop(d);
      continue;
    }
    p.top--;
    return d.info.intpos[j];
  }
  return -1;
}

// The next undecided binary after position pos (wrapping round), or -1.
int next_position(const dfe &d, int pos) {
  const int n = static_cast<int>(d.info.int_ent.size());
  for (int s = 1; s <= n; ++s) {
    const int k = (pos + s) % n;
    if (!d.p.fixed[d.info.int_ent[k].col]) return k;
  }
  return -1;
}

// Branches or flips the binary at pos, counts the visit and pushes it on
// the path; false when the visit limit is passed.
bool visit(dfe &d, int pos) {
  const int j = d.info.int_ent[pos].col;
  if (d.p.state[j] == 0) set_zero_or_one(d, j);
  else flip_binary(d, j);
  if (++d.p.visits[j] > d.limit) return false;
  d.p.stack[++d.p.top] = j;
  return true;
}

// The point of the current path in model space (complements undone, the
// shift added back).
std::vector<double> model_point(const dfe &d) {
  const modelinfo &info = d.info;
  std::vector<double> x(d.p.x.begin(), d.p.x.begin() + info.nvars);
  for (int j = 0; j < info.nvars; ++j) {
    if (d.complemented[j]) x[j] = 1.0 - x[j];
    if (info.shifted(j)) x[j] += info.lb[j];
  }
  return x;
}

// Min-max columns of the first-leaf enumeration, valued at the leaf from
// the full activity of their rows.
void value_min_max(dfe &d) {
  modelinfo &info = d.info;
  for (int k = 0; k < info.nmmcol; ++k) {
    const int m = info.mmcol[k], dir = info.mmdir[k];
    double x = dir > 0 ? 0.0 : kBig;
    for (int r : info.mmrows[k]) {
      double act = 0.0;
      d.row(r, [&](int c, double a) {
        if (c != m) act += a * d.p.x[c];
      });
      const double a = info.rowmmcoef[r];
      const bool G = info.rowtype[r] == 'G';
      const double q = (dir > 0) == G ? (info.rhs[r] - act) / a : (act - info.rhs[r]) / a;
      if ((dir > 0 && q > x) || (dir < 0 && q < x)) x = q;
    }
    d.p.obj += info.cost[m] * (x - d.p.x[m]);
    d.p.x[m] = x;
  }
}

struct leaf {
  bool found = false;
  double obj = kNoBound;
  std::vector<double> x;
};

void log_pass(const dfe &d, int pass) {
  if (d.print >= 2)
    mpr_log(d.info, "\n Pass %d ----- Obj Val = %f\n", pass,
            d.info.objsign * (d.constant + d.p.obj));
}

int bounded(dfe &d, leaf &best) {
  int pass = 0;
  for (;;) {
    ++pass;
    initial_sol(d);
    choose_cont_var_val(d);
    int pos = 0;
    for (;;) {
      if (interrupted()) return kInterrupted;
      d.empty_queue();
      if (!visit(d, pos)) return kOk;
      bool back = bnd_prop(d, d.info.int_ent[pos].col) == 2;
      if (!back) back = !choose_cont_var_val(d) || best.obj <= d.p.obj;
      if (!back) {
        const int next = next_position(d, pos);
        if (next >= 0) {
          pos = next;
          continue;
        }
        std::vector<double> x = model_point(d);
        if (point_meets_model(d.info, x.data())) {
          best.found = true, best.obj = d.p.obj, best.x.swap(x);
          log_pass(d, pass);
          break;
        }
      }
      pos = come_back(d);
      if (pos < 0) return kOk;
    }
  }
}

int first_leaf(dfe &d, leaf &best) {
  initial_sol(d);
  int pos = 0;
  for (;;) {
    if (interrupted()) return kInterrupted;
    d.empty_queue();
    if (!visit(d, pos)) return kOk;
    bool back = bnd_prop(d, d.info.int_ent[pos].col) == 2 || bnd_prop_cont(d) == 0;
    if (!back) {
      const int next = next_position(d, pos);
      if (next >= 0) {
        pos = next;
        continue;
      }
      const std::vector<double> saved = d.p.x;
      const double saved_obj = d.p.obj;
      value_min_max(d);
      std::vector<double> x = model_point(d);
      if (point_meets_model(d.info, x.data())) {
        best.found = true, best.obj = d.p.obj, best.x.swap(x);
        log_pass(d, 1);
        return kOk;
      }
      d.p.x = saved, d.p.obj = saved_obj;
    }
    const int at = come_back(d);
    if (at >= 0) pos = at;
  }
}

}  // namespace

int mpr_df_enum(modelinfo &info, int print, int *status) {
  dfe d(info);
  d.print = print;
  d.limit = info.model->BandBPam_->mip_preheu_dfe_vstlim;
  const size_t n = info.nvars, m = info.ncons, nint = info.int_ent.size();
  dfesol &p = d.p;
  p.state.assign(n, 0), p.fixed.assign(n, 0), p.fixkind.assign(n, 0.0);
  p.x.assign(n + m, 0.0), p.stack.assign(nint + 1, 0), p.pstack.assign(nint + 1, 0);
  p.visits.assign(n, 0);
  p.posleft.assign(m, 0.0), p.negleft.assign(m, 0.0), p.rowact.assign(m, 0.0);
  check_cons(d);
  order_binaries(d, info.model->BandBPam_->mip_preheu_var_seq);
  complement(d);
  leaf best;
  const int rc = info.nchkrows == 0 ? bounded(d, best) : first_leaf(d, best);
  if (rc != kOk || !best.found) return rc;
  return install_mip_sol(info, best.x.data(), status);
}

}  // namespace prerelax
