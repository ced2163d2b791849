// Periodic range reduction: a variable that enters the model only as the
// argument of periodic or saturating operators (sine, cosine and tangent
// repeat every 2 pi, MOD and WRAP with their constant, the standard normal
// operators are constant outside [-8, 8], SIGN depends only on the sign)
// can be narrowed to one period or window, since every value outside has a
// twin inside that gives the same rows. The argument may be an auxiliary
// variable whose chain of defining rows is used nowhere else. A variable of
// the objective, and an integer variable under a trigonometric operator,
// has no such twin and keeps its range.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "global/propagate/propagate.h"
#include "instruct/instruct.h"
#include "instruct/store.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kTrig = -kTwoPi;   // period code of sin, cos, tan
constexpr double kWindow8 = -8;     // window [-8, 8] of the normal operators
constexpr double kWindow1 = -1;     // window [-1, 1] of SIGN
constexpr double kInvalid = 1e30;   // conflicting uses: no reduction
constexpr int kMaxChain = 64;       // depth of argument chains followed

bool is_trig(int op) { return op == EP_SIN || op == EP_COS || op == EP_TAN; }

// Occurrences of every variable: the rows (constraint r as r, the objective
// as -1) whose code pushes it. False when a row's code is malformed.
bool collect_uses(const Instruction &st, std::vector<std::vector<int>> &uses) {
  uses.assign(static_cast<size_t>(st.vars.count), {});
  auto scan = [&](const Equation &eq, bool objective) {
    for (int r = 0; r < eq.nrows; ++r) {
      const int b = eq.start[static_cast<size_t>(r)], e = eq.end[static_cast<size_t>(r)];
      if (b < 0 || e > static_cast<int>(eq.code.size()) || b > e) return false;
      for (int pc = b; pc < e;) {
        const int w = instruction_words(eq.code.data(), pc, e);
        if (w <= 0) return false;
        if (eq.code[static_cast<size_t>(pc)] == EP_PUSH_VAR && w == 2) {
          const int v = eq.code[static_cast<size_t>(pc) + 1];
          if (v >= 0 && v < st.vars.count) {
            auto &u = uses[static_cast<size_t>(v)];
            const int tag = objective ? -1 : r;
            if (u.empty() || u.back() != tag) u.push_back(tag);
          }
        }
        pc += w;
      }
    }
    return true;
  };
  return scan(st.obj, true) && scan(st.con, false);
}

// The periodic operator a row applies to one variable, with its candidate period.
struct PeriodicUse {
  int v = -1;
  double period = 0;
  bool trig = false;
};

PeriodicUse periodic_use(const ZQmodel *m, int r) {
  const Instruction &st = *m->instr;
  PeriodicUse p;
  if (defined_variable(m, r) < 0) return p;
  const int s = st.con.start[static_cast<size_t>(r)], e = st.con.end[static_cast<size_t>(r)];
  const int *c = st.con.code.data();
  const int op = c[e - 4];
  int v = -1;
  if (e - s == 6 && c[s] == EP_PUSH_VAR) v = c[s + 1];
  if (v < 0 && !(op == EP_MOD || op == EP_WRAP)) return p;
  const double l = v >= 0 ? st.vars.lb[static_cast<size_t>(v)] : 0;
  const double u = v >= 0 ? st.vars.ub[static_cast<size_t>(v)] : 0;
  if (is_trig(op)) {
    if (u - l <= kTwoPi) return p;
    p.period = kTrig, p.trig = true;
  } else if (op == EP_PSN || op == EP_PSL || op == EP_NORMDENS || op == 1096 || op == 1097) {
    if (u <= 8 && l >= -8) return p;
    p.period = kWindow8;
  } else if (op == EP_SIGN) {
    if (u < 0 || l > 0) return p;
    p.period = kWindow1;
  } else if ((op == EP_MOD || op == EP_WRAP) && e - s == 8 && c[s] == EP_PUSH_VAR &&
             c[s + 2] == EP_PUSH_NUM && c[s + 3] >= 0 && c[s + 3] < st.nums.count) {
    v = c[s + 1];
    const double per = st.nums.values[static_cast<size_t>(c[s + 3])];
    const double lv = st.vars.lb[static_cast<size_t>(v)], uv = st.vars.ub[static_cast<size_t>(v)];
    if (std::fabs(per) >= uv - lv) return p;
    p.period = per;
  } else {
    return p;
  }
  p.v = v;
  return p;
}

struct PeriodCtx {
  const ZQmodel *m;
  int nb;
  std::vector<std::vector<int>> uses;
  std::vector<int> row_of;
  std::vector<int> periodic_rows;  // per constraint row: the argument it applies to, -1 none
};

// True when variable k may move with a shift of the argument: it is used
// only in the allowed row (and, when auxiliary, in its own defining row
// whose other variables qualify in turn), never in the objective, and is
// continuous when the operator is trigonometric.
bool exclusive(const PeriodCtx &c, int k, int allowed_row, bool trig, int depth) {
  if (depth > kMaxChain) return false;
  const Instruction &st = *c.m->instr;
  if (trig && st.vars.types[static_cast<size_t>(k)] != 'C') return false;
  // The objective's linear part lives in the model's cost vector.
  if (c.m->cost && k < c.m->nvars && c.m->cost[k] != 0) return false;
  const int own = k >= c.nb ? c.row_of[static_cast<size_t>(k)] : -1;
  for (int r : c.uses[static_cast<size_t>(k)])
    if (r != allowed_row && r != own) return false;
  if (own < 0) return true;
  const int s = st.con.start[static_cast<size_t>(own)], e = st.con.end[static_cast<size_t>(own)];
  for (int pc = s; pc < e;) {
    const int w = instruction_words(st.con.code.data(), pc, e);
    if (w <= 0) return false;
    if (st.con.code[static_cast<size_t>(pc)] == EP_PUSH_VAR && w == 2) {
      const int j = st.con.code[static_cast<size_t>(pc) + 1];
      if (j != k && !exclusive(c, j, own, trig, depth + 1)) return false;
    }
    pc += w;
  }
  return true;
}

// The one-period range of [l, u] around the point a.
void narrow_period(double P, double a, double *l, double *u) {
  if (P >= *u - *l) return;
  const double h = 0.5 * P;
  if (P <= *u && *l <= 0) {
    *l = 0, *u = P;
  } else if (*u >= a + h && *l <= a - h) {
    *l = a - h, *u = a + h;
  } else if (*u >= a + P && *l <= a) {
    *l = a, *u = a + P;
  } else if (*u >= a && *l <= a - P) {
    *l = a - P, *u = a;
  } else if (*u >= *l + P) {
    *u = *l + P;
  }
}

void narrow_window(double w, double *l, double *u) {
  if (*u < -w || *l > w) return;  // an empty intersection keeps the range
  *l = std::max(*l, -w), *u = std::min(*u, w);
}

}  // namespace

int periodic_range_reduction(ZQmodel *model, Box *box, int nb, int *changed) {
  if (changed) *changed = 0;
  Instruction *st = model->instr;
  if (!st) return 0;
  PeriodCtx c{model, nb, {}, {}, {}};
  std::vector<double> period;
  std::vector<char> trig;
  try {
    if (!collect_uses(*st, c.uses)) return 0;
    c.row_of = defining_rows(model);
    period.assign(static_cast<size_t>(st->vars.count), 0);
    trig.assign(static_cast<size_t>(st->vars.count), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // Candidate periods; two operators disagreeing on one argument cancel it.
  std::vector<int> applying(static_cast<size_t>(st->con.nrows), -1);
  for (int r = std::max(st->con.gop_a, 0); r < st->con.nrows; ++r) {
    const PeriodicUse p = periodic_use(model, r);
    if (p.v < 0) continue;
    double &per = period[static_cast<size_t>(p.v)];
    per = (per == 0 || per == p.period) ? p.period : kInvalid;
    trig[static_cast<size_t>(p.v)] |= p.trig;
    applying[static_cast<size_t>(r)] = p.v;
  }
  for (int r = 0; r < st->con.nrows; ++r) {
    const int v = applying[static_cast<size_t>(r)];
    if (v < 0) continue;
    if (int rc = gop_plain_callback(model, lt_get_cputime(), __FILE__, __LINE__, -1)) return rc;
    const double per = period[static_cast<size_t>(v)];
    if (per == kInvalid || per == 0) continue;
    // Every use of v must be this operator (or v's own defining chain).
    if (!exclusive(c, v, r, trig[static_cast<size_t>(v)] != 0, 0)) continue;
    double l = st->vars.lb[static_cast<size_t>(v)], u = st->vars.ub[static_cast<size_t>(v)];
    const double l0 = l, u0 = u, a = st->vars.start[static_cast<size_t>(v)];
    if (per == kTrig || (per > 0 && per < kInvalid)) narrow_period(std::fabs(per), a, &l, &u);
    else if (per == kWindow1) narrow_window(1, &l, &u);
    else if (per == kWindow8) narrow_window(8, &l, &u);
    if (l == l0 && u == u0) continue;
    st->vars.lb[static_cast<size_t>(v)] = l, st->vars.ub[static_cast<size_t>(v)] = u;
    if (model->lb && v < model->nvars) model->lb[v] = l, model->ub[v] = u;
    if (box && v < box->nvars) box->box_lb[v] = l, box->box_ub[v] = u;
    if (changed) *changed = 1;
  }
  return 0;
}
