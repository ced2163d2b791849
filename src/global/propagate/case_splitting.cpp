// Case-splitting propagation: a structure of the model that is a
// disjunction (a conditional row, an integer variable of a nonlinear term,
// a product that must vanish) is split into its cases, each case is
// propagated on its own, and every range keeps the hull of the cases that
// were not proved empty. A case proved empty narrows the box to the others;
// all cases empty proves the box empty.
#include <algorithm>
#include <new>
#include <vector>

#include "global/propagate/propagate.h"
#include "instruct/instruct.h"
#include "instruct/store.h"

namespace {

constexpr int kIfLen = 10, kProductLen = 8;  // code lengths of the split rows

struct Bounds {
  std::vector<double> lo, hi;
};

// What every case's propagation is given, and the kept bounds.
struct SplitCtx {
  ZQmodel *m;
  Box *box;
  int nb, sense;
  const double *bound;
  double min_width;
  lt_time start;
  int max_passes, extended;
  Bounds kept;
  bool found = false;  // a split structure was met
};

VariableTable &vars(SplitCtx &c) { return c.m->instr->vars; }

void start_kept(SplitCtx &c) {
  if (c.found) return;
  c.found = true;
  c.kept.lo = vars(c).lb, c.kept.hi = vars(c).ub;
}

// Writes bounds into the store and the model's bound arrays.
void install(SplitCtx &c, const Bounds &b) {
  VariableTable &v = vars(c);
  for (int j = 0; j < v.count; ++j) {
    const size_t k = static_cast<size_t>(j);
    v.lb[k] = b.lo[k], v.ub[k] = b.hi[k];
    if (j < c.m->nvars) c.m->lb[j] = b.lo[k], c.m->ub[j] = b.hi[k];
  }
}

// One case: the kept bounds with variable j fixed to [l, u], propagated.
// Returns an error; *empty = 1 when the case holds no point, else the
// case's bounds are in *out.
int run_case(SplitCtx &c, int j, double l, double u, Bounds *out, int *empty) {
  Bounds b = c.kept;
  b.lo[static_cast<size_t>(j)] = l, b.hi[static_cast<size_t>(j)] = u;
  install(c, b);
  *empty = 0;
  const int rc = cont_cons_prob_NL(c.m, c.box, c.nb, c.sense, c.bound, empty, c.min_width, c.start,
                                   c.max_passes, c.extended);
  if (rc) return rc;
  if (!*empty) out->lo = vars(c).lb, out->hi = vars(c).ub;
  return 0;
}

// kept := kept meet (hull of the given cases); false when empty.
bool meet_hull(SplitCtx &c, const std::vector<const Bounds *> &cases) {
  for (size_t k = 0; k < c.kept.lo.size(); ++k) {
    double l = 1e300, u = -1e300;
    for (const Bounds *b : cases) l = std::min(l, b->lo[k]), u = std::max(u, b->hi[k]);
    c.kept.lo[k] = std::max(c.kept.lo[k], l), c.kept.hi[k] = std::min(c.kept.hi[k], u);
    if (c.kept.lo[k] > c.kept.hi[k]) return false;
  }
  return true;
}

bool meet_var(SplitCtx &c, int j, double l, double u) {
  const size_t k = static_cast<size_t>(j);
  c.kept.lo[k] = std::max(c.kept.lo[k], l), c.kept.hi[k] = std::min(c.kept.hi[k], u);
  return c.kept.lo[k] <= c.kept.hi[k];
}

// The end of a split call: the kept bounds go to the model, the store and the box.
int finish(SplitCtx &c, int *infeasible, int empty) {
  if (infeasible) *infeasible = empty;
  if (!c.found) return 0;
  install(c, c.kept);
  if (c.box)
    for (int j = 0; j < std::min(c.nb, c.box->nvars); ++j) {
      const size_t k = static_cast<size_t>(j);
      c.box->box_lb[j] = c.kept.lo[k], c.box->box_ub[j] = c.kept.hi[k];
      c.box->box_pt[j] = vars(c).start[k];
    }
  return 0;
}

// The variable of an operand push at word p, -1 for a number.
int operand_var(const Instruction &st, int p) {
  const int *code = st.con.code.data();
  return code[p] == EP_PUSH_VAR ? code[p + 1] : -1;
}

// Variables that occur in a nonlinear row: the store's count when it keeps
// one, else read from the code of the nonlinear rows.
std::vector<int> nonlinear_vars(const Instruction &st) {
  std::vector<int> nl(static_cast<size_t>(st.vars.count), 0);
  if (!st.nl_var.empty()) {
    for (size_t k = 0; k < nl.size() && k < st.nl_var.size(); ++k) nl[k] = st.nl_var[k] != 0;
    return nl;
  }
  for (int r = 0; r < st.con.nrows; ++r) {
    if (st.con.cls[static_cast<size_t>(r)] == 0) continue;
    const int e = st.con.end[static_cast<size_t>(r)];
    if (e > static_cast<int>(st.con.code.size())) continue;
    for (int pc = st.con.start[static_cast<size_t>(r)]; pc < e;) {
      const int w = instruction_words(st.con.code.data(), pc, e);
      if (w <= 0) break;
      if (st.con.code[static_cast<size_t>(pc)] == EP_PUSH_VAR && w == 2) {
        const int v = st.con.code[static_cast<size_t>(pc) + 1];
        if (v >= 0 && v < st.vars.count) nl[static_cast<size_t>(v)] = 1;
      }
      pc += w;
    }
  }
  return nl;
}

SplitCtx make_ctx(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                  double min_width, lt_time start, int max_passes, int extended) {
  return SplitCtx{model, box, nb, sense, bound, min_width, start, max_passes, extended, {}};
}

}  // namespace

int disc_cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                      int *infeasible, double min_width, lt_time start, int max_passes,
                      int extended) {
  SplitCtx c = make_ctx(model, box, nb, sense, bound, min_width, start, max_passes, extended);
  const Instruction &st = *model->instr;
  const double delta = model->GOPPam_->gop_deltatol;
  try {
    for (int r = std::max(st.con.gop_a, 0); r < st.con.nrows; ++r) {
      const int w = defined_variable(model, r);
      const int s = st.con.start[static_cast<size_t>(r)], e = st.con.end[static_cast<size_t>(r)];
      if (w < 0 || e - s != kIfLen || st.con.code[static_cast<size_t>(e) - 4] != EP_IF) continue;
      const int cv = operand_var(st, s), a = operand_var(st, s + 2), b = operand_var(st, s + 4);
      if (cv < 0 || (a < 0 && b < 0)) continue;
      start_kept(c);
      const size_t ck = static_cast<size_t>(cv);
      if (c.kept.lo[ck] > 0 || c.kept.hi[ck] < 0 || c.kept.lo[ck] == c.kept.hi[ck]) continue;
      const bool binary = st.vars.types[ck] == 'B';
      Bounds one = c.kept, zero;
      bool one_empty = false;
      int empty = 0;
      if (binary) {
        if (int rc = run_case(c, cv, 1, 1, &one, &empty)) return rc;
        if (empty && !meet_var(c, cv, 0, 0)) return finish(c, infeasible, 1);
        one_empty = empty != 0;
      }
      if (int rc = run_case(c, cv, 0, 0, &zero, &empty)) return rc;
      if (empty) {
        if (binary && !meet_var(c, cv, 1, 1)) return finish(c, infeasible, 1);
        if (c.kept.lo[ck] >= -delta && !meet_var(c, cv, delta, 1e300)) return finish(c, infeasible, 1);
        if (c.kept.hi[ck] <= delta && !meet_var(c, cv, -1e300, -delta)) return finish(c, infeasible, 1);
        if (one_empty || !meet_hull(c, {&one})) return finish(c, infeasible, 1);
      } else {
        std::vector<const Bounds *> cases{&zero};
        if (!one_empty) cases.push_back(&one);
        if (!meet_hull(c, cases)) return finish(c, infeasible, 1);
      }
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return finish(c, infeasible, 0);
}

int intv_cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                      int *infeasible, double min_width, lt_time start, int max_passes,
                      int extended) {
  SplitCtx c = make_ctx(model, box, nb, sense, bound, min_width, start, max_passes, extended);
  const Instruction &st = *model->instr;
  try {
    const std::vector<int> nl = nonlinear_vars(st);
    for (int x = 0; x < std::min(nb, st.vars.count); ++x) {
      const size_t k = static_cast<size_t>(x);
      if (st.vars.types[k] == 'C' || !nl[k]) continue;
      start_kept(c);
      const double lo = c.kept.lo[k], up = c.kept.hi[k];
      if (up - lo < 1) continue;
      Bounds at_lo, at_up, inside;
      std::vector<const Bounds *> cases;
      int empty = 0;
      if (int rc = run_case(c, x, lo, lo, &at_lo, &empty)) return rc;
      if (empty) c.kept.lo[k] = lo + 1;
      else cases.push_back(&at_lo);
      if (int rc = run_case(c, x, up, up, &at_up, &empty)) return rc;
      if (empty) c.kept.hi[k] = up - 1;
      else cases.push_back(&at_up);
      if (c.kept.lo[k] > c.kept.hi[k]) return finish(c, infeasible, 1);
      if (up - lo >= 2) {
        if (int rc = run_case(c, x, lo + 1, up - 1, &inside, &empty)) return rc;
        if (!empty) cases.push_back(&inside);
      }
      if (cases.empty() || !meet_hull(c, cases)) return finish(c, infeasible, 1);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return finish(c, infeasible, 0);
}

int comp_cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                      int *infeasible, double min_width, lt_time start, int max_passes,
                      int extended) {
  SplitCtx c = make_ctx(model, box, nb, sense, bound, min_width, start, max_passes, extended);
  const Instruction &st = *model->instr;
  struct Comp {
    int x, y, state;  // state -1 to split, 1 x = 0 decided, 2 y = 0 decided, 0 settled
  };
  std::vector<Comp> rows;
  try {
    for (int r = std::max(st.con.gop_a, 0); r < st.con.nrows; ++r) {
      const int w = defined_variable(model, r);
      const int s = st.con.start[static_cast<size_t>(r)], e = st.con.end[static_cast<size_t>(r)];
      if (w < 0 || e - s != kProductLen || st.con.code[static_cast<size_t>(e) - 4] != EP_MULTIPLY)
        continue;
      const int x = operand_var(st, s), y = operand_var(st, s + 2);
      if (x < 0 || y < 0) continue;
      const auto &L = st.vars.lb, &U = st.vars.ub;
      const size_t wk = static_cast<size_t>(w), xk = static_cast<size_t>(x), yk = static_cast<size_t>(y);
      const bool zero = (L[wk] == 0 && U[wk] == 0) || (U[wk] == 0 && L[xk] == 0 && L[yk] == 0);
      if (zero) rows.push_back({x, y, -1});
    }
    if (!rows.empty()) start_kept(c);
    auto straddles = [&](int v) {
      const size_t k = static_cast<size_t>(v);
      return c.kept.lo[k] <= 0 && 0 <= c.kept.hi[k] && c.kept.lo[k] != c.kept.hi[k];
    };
    auto excludes_zero = [&](int v) {
      const size_t k = static_cast<size_t>(v);
      return c.kept.lo[k] * c.kept.hi[k] > 0;
    };
    // The decisions one split forces on the other rows; false when a row
    // can no longer vanish.
    auto consistent = [&](const Comp &k, int ea, int eb, bool both, const Bounds &A,
                          const Bounds &B) {
      for (Comp &i : rows) {
        if (i.state == 0) continue;
        const bool need_y = (ea && i.x == k.x) || excludes_zero(i.x);
        const bool need_x = (eb && i.y == k.y) || excludes_zero(i.y);
        if (need_y) {
          if (i.state == 1 || excludes_zero(i.y)) return false;
          i.state = 2;
        }
        if (need_x) {
          if (i.state == 2) return false;
          i.state = 1;
        }
        if (both && &i != &k) {
          const auto point0 = [](const Bounds &b, int v) {
            return b.lo[static_cast<size_t>(v)] == 0 && b.hi[static_cast<size_t>(v)] == 0;
          };
          if ((point0(A, i.x) && point0(B, i.y)) || (point0(A, i.y) && point0(B, i.x)))
            i.state = 0;
        }
      }
      return true;
    };
    for (Comp &row : rows) {
      if (row.state == 0 || !straddles(row.x) || !straddles(row.y)) continue;
      Bounds A, B;
      int ea = 0, eb = 0;
      if (row.state != 2)
        if (int rc = run_case(c, row.x, 0, 0, &A, &ea)) return rc;
      if (row.state != 1)
        if (int rc = run_case(c, row.y, 0, 0, &B, &eb)) return rc;
      bool ok = true;
      if (row.state == 1) {
        ok = !ea && meet_hull(c, {&A});
      } else if (row.state == 2) {
        ok = !eb && meet_hull(c, {&B});
      } else if (ea && eb) {
        ok = false;
      } else if (ea) {
        ok = meet_var(c, row.y, 0, 0) && meet_hull(c, {&B}), row.state = 2;
      } else if (eb) {
        ok = meet_var(c, row.x, 0, 0) && meet_hull(c, {&A}), row.state = 1;
      } else {
        ok = meet_hull(c, {&A, &B});
      }
      const bool both = row.state == -1 && !ea && !eb;
      if (!ok || !consistent(row, ea, eb, both, A, B)) return finish(c, infeasible, 1);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return finish(c, infeasible, 0);
}
