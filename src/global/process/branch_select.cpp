// Branching variable selection of a box. Six scoring rules (width, relative
// width, width against the reference box, distance of the branching point
// from the nearer bound, and two rules that weight widths by how far the
// relaxation point violates the defining rows a variable occurs in) share
// one pattern: a pass over the top-priority variables alone, then, when that
// found nothing, a full pass under the rule's filter with priority factors.
// Live special arguments of IF, power and PEB operators, when present, are
// the only candidates, and are split at the operator's critical value.
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "global/process/box_process.h"
#include "instruct/code_builder.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "tarvo.h"

namespace {

// Working data of one get_branch_direct call. The pointers are borrowed from its arguments and
// locals, so a Ctx must not outlive that call; D is set only for rules 4 and 5.
struct Ctx {
  const Box *box = nullptr;
  int n = 0;
  const ZQmodel *om = nullptr;
  const ZQmodel *am = nullptr;
  const int *F = nullptr;
  const int *defop = nullptr;
  const int *prio = nullptr;  // Omodel priorities, null when none were set
  int nO = 0;
  std::vector<int> plist;
  double boxtol = 1e-6, flttol = 1e-10;
  const Box *ref = nullptr;
  const double *P = nullptr;
  int branch_int = 0;
  const std::vector<double> *D = nullptr;
  // Counts that narrow the full pass. They hold nothing useful until count_int_fnc has run, which
  // run_rule does just before that pass.
  int K1 = 0, K2 = 0;
};

// Two running winners kept side by side: one over all candidates and one over the non-continuous
// ones, so that choose can prefer an integer variable without a second search.
struct Best {
  int any = -1, integ = -1;
  double sany = 0, sint = 0;
};

double lb(const Ctx &c, int j) { return c.box->box_lb[j]; }
double ub(const Ctx &c, int j) { return c.box->box_ub[j]; }

// Type letter of variable j: the Omodel's, the atomic model's beyond it.
char vtype(const Ctx &c, int j) {
  const Instruction *so = c.om->instr;
  if (j < c.nO && j < static_cast<int>(so->vars.types.size())) return so->vars.types[j];
  const Instruction *sa = c.am->instr;
  if (j < static_cast<int>(sa->vars.types.size())) return sa->vars.types[j];
  // A variable with no letter in either model counts as continuous.
  return 'C';
}
bool is_cont(const Ctx &c, int j) { return vtype(c, j) == 'C'; }
int prio_of(const Ctx &c, int j) { return c.prio && j < c.nO ? c.prio[j] : 0; }
// Priorities scale a score by powers of two: 3 multiplies it by 8, -2 by 0.25, and 0 leaves it
// alone.
double prio_factor(const Ctx &c, int j) {
  const int p = prio_of(c, j);
  return p ? std::ldexp(1.0, p) : 1.0;
}

// Tells whether the operator's critical value still lies strictly inside the bounds. For a power,
// [0.5, 2] is live because (0.5 - 1) * (2 - 1) < 0, while [2, 3] is not; a zero bound does not
// count as a sign change.
bool live_special(const Ctx &c, int j) {
  const double l = lb(c, j), u = ub(c, j);
  switch (c.defop[j]) {
    case EP_IF:
      return l * u < 0;
    case EP_POWER:
      return l * u < 0 || (l - 1) * (u - 1) < 0;
    case EP_PEB:
      return true;
    default:
      return false;
  }
}

void count_int_fnc(Ctx &c) {
  c.K1 = c.K2 = 0;
  for (int j = 0; j < c.n; ++j) {
    if (c.F[j] != 1 || !(ub(c, j) - lb(c, j) > c.boxtol)) continue;
    if (!is_cont(c, j)) ++c.K1;
    if (live_special(c, j)) ++c.K2;
  }
}

// Scores must beat a start of 0 strictly, so a zero score is never chosen and the earlier of two
// equal candidates stays.
void update(const Ctx &c, Best &b, int j, double s) {
  if (s > b.sany) b.any = j, b.sany = s;
  if (!is_cont(c, j) && s > b.sint) b.integ = j, b.sint = s;
}

// Score of rules 0-3; false when the candidate is skipped.
bool score_0123(const Ctx &c, int rule, int j, bool full, double *s) {
  const double l = lb(c, j), u = ub(c, j), w = u - l;
  const double f = full ? prio_factor(c, j) : 1.0;
  double W = 1;
  if (rule >= 2) {
    W = c.ref->box_ub[j] - c.ref->box_lb[j];
    // A reference width near zero would blow up the quotients of rules 2 and 3, so the variable is
    // skipped.
    if (W < c.boxtol) return false;
  }
  switch (rule) {
    case 0:
      *s = w * f;
      return true;
    case 1:
      *s = w * f / std::fmax(std::fmax(std::fabs(l), std::fabs(u)), 1.0);
      return true;
    case 2:
      *s = w * f / W;
      return true;
    default: {
      // Distance from the branching point to the nearer bound. With bounds [0, 10], point 2 and
      // reference width 20, d is 2 and the score 0.1; a point on or outside a bound gives no
      // usable d and drops the variable.
      const double d = std::fmin(u - c.P[j], c.P[j] - l);
      if (d < c.boxtol) return false;
      *s = d * f / W;
      return true;
    }
  }
}

// Width times row weight, relative to the bounds' magnitude under rule 5. Integer variables get a
// bonus. Under rule 4, a binary with weight 0.5 and point 0.3 starts at 0.5, doubles to 1 through
// w + 1, then gains 0.5 + 2 * 0.3 and ends at 2.1.
double score_45(const Ctx &c, int rule, int j, bool full) {
  const double l = lb(c, j), u = ub(c, j), w = u - l;
  double s = (*c.D)[j] * w;
  if (rule != 4) s /= std::fmax(std::fmax(std::fabs(l), std::fabs(u)), 1.0);
  if (!is_cont(c, j)) {
    if (s > 100 * c.flttol)
      s *= std::fmax(1.0, w + 1);
    else if (full && c.F[j] == 1)
      s += 1;
    // delta is the distance to the nearest integer, at most 0.5. The flat 0.5 added below keeps an
    // integer variable selectable even when its weight is zero. Dividing by w relies on both
    // passes having already dropped widths below boxtol.
    const double a = std::fabs(c.P[j]), ip = std::floor(a);
    const double delta = std::fmin(a - ip, ip + 1 - a);
    s += 0.5 + 2 * delta / w;
  }
  return full ? s * prio_factor(c, j) : s;
}

bool full_filter(const Ctx &c, int rule, int j) {
  const double w = ub(c, j) - lb(c, j);
  if (rule >= 4) {
    // Rules 4 and 5 still admit a non-continuous variable whose F is 0, unless branch_int is -1;
    // the other rules insist on F being 1.
    if (c.F[j] == 0 && (c.branch_int == -1 || is_cont(c, j))) return false;
  } else if (c.F[j] != 1) {
    return false;
  }
  // A priority of -100 or lower bars a variable from the full pass altogether.
  if (prio_of(c, j) <= -100 || w < c.boxtol) return false;
  if (c.K2 > 0 && !live_special(c, j)) return false;
  if (rule < 4 && c.K1 > 0 && is_cont(c, j)) return false;
  return true;
}

bool score(const Ctx &c, int rule, int j, bool full, double *s) {
  if (rule >= 4) return *s = score_45(c, rule, j, full), true;
  return score_0123(c, rule, j, full, s);
}

// Both passes of one rule; the running-best indexes are in and out.
void run_rule(Ctx &c, int rule, Best &b) {
  // Scores of different rules are on different scales, so each run starts them again from zero.
  b.sany = b.sint = 0;
  double s = 0;
  for (int j : c.plist) {
    // The list is built from Omodel indexes, which may reach past the box's variables. This pass
    // applies only the width test, not F or the special-argument filter.
    if (j >= c.n || ub(c, j) - lb(c, j) < c.boxtol) continue;
    if (score(c, rule, j, false, &s)) update(c, b, j, s);
  }
  if (b.any >= 0 || b.integ >= 0) return;
  count_int_fnc(c);
  b.sany = b.sint = 0;
  for (int j = 0; j < c.n; ++j)
    if (full_filter(c, rule, j) && score(c, rule, j, true, &s)) update(c, b, j, s);
}

// Advances over one instruction at code position p.
int step_len(const std::vector<int> &code, int p, int end) {
  const int op = code[p];
  if (comp1_arg_ok(op)) return 2;
  if (comp2_arg_ok(op)) return 3;
  // The slot after the opcode holds the argument count, so a count of 3 spans 5 slots. A negative
  // count is read as 0, and the result is at least 1 in every case, which guarantees that the loop
  // in spread ends.
  if (many_arg_ok(op)) return p + 1 < end ? 2 + std::max(code[p + 1], 0) : 1;
  return 1;
}

// Adds v to every pushed variable of code [beg, end) (10 v at `divpos`).
void spread(std::vector<double> &D, const std::vector<int> &code, int beg, int end, int limit,
            double v, int divpos, bool first_only) {
  for (int p = beg; p < end;) {
    if (code[p] == EP_PUSH_VAR && p + 1 < end) {
      const int var = code[p + 1];
      // divpos is the slot of the variable's index, not of its push opcode, hence p + 1. A
      // variable pushed twice is credited twice.
      if (var >= 0 && var < limit) D[var] += p + 1 == divpos ? 10 * v : v;
      p += 2;
    } else {
      p += step_len(code, p, end);
    }
    if (first_only) break;
  }
}

// Fills D in three steps whose order matters: violated rows with cls set credit their variables,
// rows with cls zero hand the weight of their last variable down to the others, and the result is
// scaled to a maximum of 1 over the box's variables.
void calc_speration_distance(ZQmodel *am, const AmVects &av, const double *X, int n, int nO,
                             double flttol, std::vector<double> &D) {
  const Instruction &st = *am->instr;
  const Equation &e = st.con;
  const int nA = st.vars.count;
  const int R0 = std::max(e.gop_a, 0);
  for (int r = R0; r < e.nrows; ++r) {
    const int beg = e.start[r], end = e.end[r], len = end - beg;
    if (!e.cls[r] || (e.flags[r] & 0x42) || len < 3) continue;
    double val = 0;
    if (ZQexecuteInstruct(am, 1, 1, r, 0, 0, 0, X, nullptr, nullptr, &val, nullptr, nullptr,
                          nullptr))
      continue;
    // The row's code is taken to end with a push of variable k and one closing operator, which
    // puts k in the slot before last.
    const int k = e.code[end - 2];
    if (k < 0 || k >= nA) continue;
    // Violation relative to the size of the defined variable: a residual of 0.5 at X[k] = 10 gives
    // 0.05.
    double v = std::fabs(val) / std::fmax(1.0, std::fabs(X[k]));
    // A variable beyond the Omodel's that is used often weighs more: a use count of 4 triples v.
    if (k >= nO && av.use_count[k] > 2) v *= av.use_count[k] - 1;
    int divpos = -1;
    bool first_only = false;
    // For push x, push y, divide, push k, minus, in slots 0 to 7, the divide is at slot 4 and
    // divpos is 3, so the divisor y gets ten times the weight of x.
    if (len >= 6 && e.code[end - 4] == EP_DIVIDE && e.code[end - 6] == EP_PUSH_VAR)
      divpos = end - 5;
    else if (len >= 4 && e.code[end - 4] == EP_IF)
      first_only = true;
    spread(D, e.code, beg, end, nA, v, divpos, first_only);
  }
  for (int r = R0; r < e.nrows; ++r) {
    const int beg = e.start[r], end = e.end[r];
    if (e.cls[r] || end - beg < 3) continue;
    if ((e.code[end - 1] != EP_MINUS && e.code[end - 1] != EP_PLUS) ||
        e.code[end - 3] != EP_PUSH_VAR)
      continue;
    const int k = e.code[end - 2];
    if (k < 0 || k >= nA || D[k] == 0 || (e.flags[r] & 0x42)) continue;
    // Stopping at end - 3 leaves out the push of k itself. Rows are taken in order, so weight
    // passed on by one row can be carried further by a later one.
    spread(D, e.code, beg, end - 3, n, D[k], -1, false);
  }
  double m = 0;
  for (int j = 0; j < n; ++j) m = std::fmax(m, D[j]);
  // When no weight exceeds the tolerance, all become 1 and the score rests on width alone rather
  // than on noise.
  for (int j = 0; j < n; ++j) D[j] = m > flttol ? D[j] / m : 1.0;
}

// Writes the split only where a case applies; otherwise both outputs keep what the caller put
// there.
void special_split(const Ctx &c, int j, int mode, int *stype, double *spt) {
  const double l = lb(c, j), u = ub(c, j);
  switch (c.defop[j]) {
    case EP_IF:
      *stype = 5, *spt = 0;
      break;
    case EP_POWER:
      // Zero is tested before one, so [-2, 3] splits at 0 and [0.5, 2] at 1.
      if (l * u < 0)
        *stype = 1, *spt = 0;
      else if ((l - 1) * (u - 1) < 0)
        *stype = 1, *spt = 1;
      break;
    case EP_PEB:
      if (is_cont(c, j)) {
        *stype = 1;
        *spt = c.box->box_pt[j];
        // The first of these integer parts that falls within the bounds wins; if none does, the
        // box point set above remains.
        for (double t : {int_part((l + u) / 2, c.flttol), int_part(u, c.flttol),
                         int_part(l, c.flttol)})
          if (t >= l && t <= u) {
            *spt = t;
            break;
          }
      }
      break;
    default:
      break;
  }
  // Negative modes override the operator's split and use the reference box: [-1, 5] splits at 0,
  // [2, 6] at its midpoint 4.
  if (mode < 0) {
    const double rl = c.ref->box_lb[j], ru = c.ref->box_ub[j];
    *stype = 1;
    *spt = rl < -c.boxtol && ru > c.boxtol ? 0 : (rl + ru) / 2;
  }
}

int choose(const Ctx &c, const Best &b) {
  return c.branch_int == 1 && b.integ >= 0 ? b.integ : b.any;
}

}  // namespace

// Moves just three vectors out of a temporary set; on failure v is left unchanged.
int fill_am_vects(const ZQmodel *amodel, AmVects *v) {
  if (!amodel || !amodel->instr || !v) return ZQERR_ILLEGAL_NULL_POINTER;
  AmodelVects all;
  if (int rc = AllocAmVects(amodel, &all)) return rc;
  v->use_count = std::move(all.use_count);
  v->def_row = std::move(all.def_row);
  v->def_op = std::move(all.def_op);
  return 0;
}

// Returns 0 even when no variable qualifies; the caller must check for var = -1, in which case the
// split outputs are not written.
int get_branch_direct(const Box *box, int mode, const Box *refbox, const double *P, const int *F,
                      const ZQmodel *omodel, double gceil, ZQmodel *amodel, const double *X,
                      int *var, int *split_type, double *split_point, int branch_int,
                      int bestpt_in_currbx, const AmVects *vects) {
  if (!box || !refbox || !P || !F || !omodel || !omodel->instr || !amodel || !amodel->instr ||
      !var || !split_type || !split_point)
    return ZQERR_ILLEGAL_NULL_POINTER;
  const int nA = amodel->instr->vars.count;
  if (box->nvars > nA) return ZQERR_INTERNAL_ERROR;  // the box never outgrows the atomic model
  Ctx c;
  AmVects own;
  try {
    if (!vects) {
      if (int rc = fill_am_vects(amodel, &own)) return rc;
      vects = &own;
    }
    const GOPPam *g = amodel->GOPPam_;
    c.boxtol = g ? g->gop_boxtol : 1e-6;
    c.flttol = g ? g->gop_flttol : 1e-10;
    const double widtol = g ? g->gop_widtol : 1e-4;
    c.box = box, c.n = box->nvars, c.om = omodel, c.am = amodel, c.F = F, c.ref = refbox,
    c.P = P, c.branch_int = branch_int, c.defop = vects->def_op.data();
    const Instruction &so = *omodel->instr;
    c.nO = so.vars.count;
    if (!so.var_priority.empty()) {
      c.prio = so.var_priority.data();
      for (int i = 0; i < c.nO; ++i)
        if (c.prio[i] > 99) c.plist.push_back(i);
    }
    std::vector<double> D;
    // Modes 0 to 4 name their rule directly and -2 means rule 2; any other value, such as -1 or 7,
    // runs rule 5.
    const int rule = mode == -2 ? 2 : (mode >= 0 && mode <= 4 ? mode : 5);
    if (rule >= 4) {
      // Rules 4 and 5 evaluate rows at X, so it is required only here.
      if (!X) return ZQERR_ILLEGAL_NULL_POINTER;
      D.assign(nA, 0.0);
      calc_speration_distance(amodel, *vects, X, c.n, c.nO, c.flttol, D);
      c.D = &D;
    }
    Best b;
    run_rule(c, rule, b);
    if (branch_int == 0 && b.any < 0) {
      run_rule(c, 2, b);
    } else if (mode >= 5 && b.any >= 0 && !bestpt_in_currbx &&
               calc_gap(2, ub(c, b.any), lb(c, b.any), c.flttol) < widtol &&
               calc_gap(2, gceil, box->box_bnd[0], c.flttol) >= 10 * c.boxtol) {
      run_rule(c, 2, b);
    }
    int j = choose(c, b);
    // Last resort for modes 4 and up: relative width, which needs no row weights.
    if (j < 0 && mode >= 4) {
      run_rule(c, 1, b);
      j = choose(c, b);
    }
    *var = j;
    if (j >= 0) special_split(c, j, mode, split_type, split_point);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}
