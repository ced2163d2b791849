// Special ordered and cardinality sets, semicontinuous variables and
// all-different groups of a child model written as instruction rows with
// binary variables, so the relaxation and the global search see only rows
// and variable types. Every bound is capped by the big-M of the model's MIP
// settings, so a set over unbounded members still gives finite rows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/relax/relax_frame.h"
#include "mip/entry/sets_reform.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"
#include "model/structured_data.h"
#include "tarvo.h"

namespace {

// A row under construction: terms c x (or a constant) added in order.
struct RowWriter {
  ZQmodel *m;
  Instruction &st;
  // Holds the first failure. Once it is non-zero the later pushes do nothing, so callers can chain
  // terms and test only what close returns.
  int rc = 0;
  // The code is postfix: the first item stands alone and each later one is followed by EP_PLUS.
  // Forgetting this flag would leave a plus without its left operand.
  bool first = true;
  void push_num(double v) {
    int n = 0;
    if (!rc) rc = AddNumber(st.nums, &n, v);
    if (!rc) rc = PushInstruction(st.con, EP_PUSH_NUM, n);
  }
  void push_var(int j) {
    if (!rc) rc = PushInstruction(st.con, EP_PUSH_VAR, j);
  }
  void op(int o) {
    if (!rc) rc = PushInstruction(st.con, o, 0);
  }
  // + c x (c = 1 writes the variable alone)
  void term(double c, int j) {
    if (c == 1) push_var(j);
    else push_num(c), push_var(j), op(EP_MULTIPLY);
    if (!first) op(EP_PLUS);
    first = false;
  }
  void constant(double c) {
    push_num(c);
    if (!first) op(EP_PLUS);
    first = false;
  }
  // Turns the words pushed so far into one row. Constants stay on the left, so the row is compared
  // with zero: 'L' is <= 0, 'G' is >= 0 and 'E' is = 0.
  int close(char type) {
    if (!rc) rc = AddConstraint(st.con, type);
    return rc;
  }
};

double big_m(const ZQmodel *m) { return m->BandBPam_ ? m->BandBPam_->mip_lbigm : 1e5; }

int binary(Instruction &st, int *j) { return AddVariable(st.vars, 'B', j, 0, 1); }

// ---- sets --------------------------------------------------------------------------------
int sos2_segments(ZQmodel *m, const std::vector<int> &x) {
  Instruction &st = *m->instr;
  const double M = big_m(m);
  const int n = static_cast<int>(x.size());
  // One binary per pair of neighbours. The caller passes more than two members, so n - 1 is at
  // least 2.
  std::vector<int> y(n - 1);
  std::vector<double> U(n - 1);
  for (int j = 0; j < n - 1; ++j) {
    if (int rc = binary(st, &y[j])) return rc;
    // U[j] has to cover both ends of segment j, hence the larger of the two upper bounds before
    // the cap.
    U[j] = std::min(std::max(st.vars.ub[x[j]], st.vars.ub[x[j + 1]]), M);
  }
  // A member may be positive only if a segment touching it is chosen. With three members and y0 =
  // 1, y1 = 0, the rows read x0 <= U0, x1 <= U0 and x2 <= 0.
  for (int j = 0; j < n; ++j) {
    RowWriter w{m, st};
    w.term(1, x[j]);
    if (j > 0) w.term(-U[j - 1], y[j - 1]);
    if (j < n - 1) w.term(-U[j], y[j]);
    if (int rc = w.close('L')) return rc;
  }
  // -1 + sum y <= 0: at most one segment is chosen, so the positive members are neighbours.
  RowWriter w{m, st};
  w.constant(-1);
  for (int v : y) w.term(1, v);
  return w.close('L');
}

// Adds no variables: the members themselves become binaries, their bounds are cut to [0, 1], and
// the row -1 + sum x = 0 makes exactly one of them 1.
int sos3_binaries(ZQmodel *m, const std::vector<int> &x) {
  Instruction &st = *m->instr;
  RowWriter w{m, st};
  w.constant(-1);
  for (int v : x) {
    frame_set_type(st.vars, v, 'B');
    st.vars.lb[v] = std::max(st.vars.lb[v], 0.0), st.vars.ub[v] = std::min(st.vars.ub[v], 1.0);
    w.term(1, v);
  }
  return w.close('E');
}

// Ties each member to a binary by L y <= x <= U y, then limits the binaries with c + sum y <= 0,
// where c is minus the allowed count. For bounds [-3, 8], y = 0 forces x = 0 and y = 1 gives back
// -3 <= x <= 8.
int indicators(ZQmodel *m, const std::vector<int> &x, double c) {
  Instruction &st = *m->instr;
  const double M = big_m(m);
  std::vector<int> y(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    if (int rc = binary(st, &y[k])) return rc;
    const double U = std::min(st.vars.ub[x[k]], M), L = std::max(-M, std::min(0.0, st.vars.lb[x[k]]));
    RowWriter up{m, st};
    up.term(1, x[k]), up.term(-U, y[k]);
    if (int rc = up.close('L')) return rc;
    RowWriter lo{m, st};
    lo.term(1, x[k]), lo.term(-L, y[k]);
    if (int rc = lo.close('G')) return rc;
  }
  RowWriter w{m, st};
  w.constant(c);
  for (int v : y) w.term(1, v);
  return w.close('L');
}

int one_set(ZQmodel *m, int type, int card, const std::vector<int> &x) {
  const int n = static_cast<int>(x.size());
  if (type == 2 && n > 2) return sos2_segments(m, x);
  if (type == 3) return n > 1 ? sos3_binaries(m, x) : 0;
  // Sets that cannot restrict anything get no rows, for example type 4 with a cardinality of at
  // least n.
  const bool indicator = (type == 1 && n >= 2) || (type == 2 && n == 2) ||
                         (type == 4 && n >= 1 && card < n) || (type > 4 && n >= 2);
  if (!indicator) return 0;
  return indicators(m, x, type == 1 ? -1.0 : -static_cast<double>(card));
}

// Writes l y <= x <= u y, with u the capped upper bound. For l = 2 and u = 10, y = 0 forces x = 0
// and y = 1 allows 2 to 10.
int semicontinuous(ZQmodel *m, int x, double l) {
  Instruction &st = *m->instr;
  int y = -1;
  if (int rc = binary(st, &y)) return rc;
  RowWriter lo{m, st};
  lo.term(1, x), lo.term(-l, y);
  if (int rc = lo.close('G')) return rc;
  RowWriter up{m, st};
  up.term(1, x), up.term(-std::min(st.vars.ub[x], big_m(m)), y);
  return up.close('L');
}

// ---- all-different groups ------------------------------------------------------------------
bool assignment(const ZQalldiff &g, int method) {
  // The cast comes before the subtraction so that a wide range cannot overflow int. Under method
  // -1, a group of 3 is expanded for up to 48 values (16 * 3) and written pairwise from 49 on.
  const double range = static_cast<double>(g.upper) - g.lower + 1;
  return method == 2 || (method == -1 && 16.0 * g.size >= range);
}

// z_a .. z_b of each collected member, in order of first appearance.
struct Expansion {
  std::vector<int> member, first_z, lo;
  // Gives the binary meaning "x equals v", or -1 for an unknown member or a value below its first
  // one. With lo = 3 and first_z = 20, v = 5 gives 22. The top end is not tested here; the caller
  // must keep v within the member's upper bound.
  int z_of(int x, int v) const {
    for (size_t k = 0; k < member.size(); ++k)
      if (member[k] == x) return v >= lo[k] ? first_z[k] + v - lo[k] : -1;
    return -1;
  }
};

int expand_member(ZQmodel *m, int x, Expansion &e) {
  Instruction &st = *m->instr;
  // The 1e-9 slack keeps a bound such as 3.0000000001 from being rounded up to 4.
  const int a = static_cast<int>(std::ceil(st.vars.lb[x] - 1e-9));
  const int b = static_cast<int>(std::floor(st.vars.ub[x] + 1e-9));
  // first_z is taken before the binaries are added, and z_of counts on from it. The block must
  // therefore stay contiguous: no other variable may be added inside the loop below.
  e.member.push_back(x), e.lo.push_back(a), e.first_z.push_back(st.vars.count);
  for (int v = a; v <= b; ++v) {
    int z = -1;
    if (int rc = binary(st, &z)) return rc;
  }
  // 1 - sum z = 0
  if (int rc = PushInstruction(st.con, EP_PUSH_NUM, -6)) return rc;
  // With an empty domain (a > b) nothing is subtracted, and the row 1 = 0 makes the model
  // infeasible.
  for (int v = a; v <= b; ++v) {
    if (int rc = PushInstruction(st.con, EP_PUSH_VAR, e.first_z.back() + v - a)) return rc;
    if (int rc = PushInstruction(st.con, EP_MINUS, 0)) return rc;
  }
  if (int rc = AddConstraint(st.con, 'E')) return rc;
  RowWriter val{m, st};  // x - sum v z_v = 0
  val.term(1, x);
  for (int v = a; v <= b; ++v) val.term(-static_cast<double>(v), e.first_z.back() + v - a);
  return val.close('E');
}

int alldiff_groups(ZQmodel *m) {
  Instruction &st = *m->instr;
  const int method = m->BandBPam_ ? m->BandBPam_->mip_alldiff_method : -1;
  Expansion e;
  // This pass clips and expands the members of all assignment groups before any group row is
  // written, so the rows below see the final bounds. A member shared by several groups is expanded
  // once, at its first appearance.
  if (method != 1)
    for (int g = 0; g < m->nalldiff; ++g) {
      const ZQalldiff &grp = m->alldiff_data[g];
      if (!assignment(grp, method)) continue;
      for (int k = 0; k < grp.size; ++k) {
        const int x = grp.cols[k];
        st.vars.lb[x] = std::max(st.vars.lb[x], static_cast<double>(grp.lower));
        st.vars.ub[x] = std::min(st.vars.ub[x], static_cast<double>(grp.upper));
        // The model's own bound arrays are kept in step with the instruction table, but only for
        // columns they cover.
        if (m->lb && x < m->nvars) m->lb[x] = std::max(m->lb[x], static_cast<double>(grp.lower));
        if (m->ub && x < m->nvars) m->ub[x] = std::min(m->ub[x], static_cast<double>(grp.upper));
        if (std::find(e.member.begin(), e.member.end(), x) == e.member.end())
          if (int rc = expand_member(m, x, e)) return rc;
      }
    }
  for (int g = 0; g < m->nalldiff; ++g) {
    const ZQalldiff &grp = m->alldiff_data[g];
    if (method != 1 && assignment(grp, method)) {
      // For each value, 1 - sum z >= 0 lets at most one member take it.
      for (int v = grp.lower; v <= grp.upper; ++v) {
        RowWriter w{m, st};
        w.constant(1);
        for (int k = 0; k < grp.size; ++k) {
          const int z = e.z_of(grp.cols[k], v);
          // A later group may have lowered the bound after expansion. Bounds only shrink, so a
          // value passing this test still lies inside the member's block of binaries.
          if (z >= 0 && v <= st.vars.ub[grp.cols[k]] + 1e-9) w.term(-1, z);
        }
        if (int rc = w.close('G')) return rc;
      }
      continue;
    }
    for (int j = 0; j < grp.size; ++j)
      for (int k = j + 1; k < grp.size; ++k) {
        const int xj = grp.cols[j], xk = grp.cols[k];
        // d is the least possible xk - xj, and f + 1 the least possible xj - xk. They make the row
        // that w switches off hold for every point within the bounds.
        const double d = std::trunc(st.vars.lb[xk]) - std::trunc(st.vars.ub[xj]);
        const double f = std::trunc(st.vars.lb[xj]) - std::trunc(st.vars.ub[xk]) - 1;
        int w = -1;
        if (int rc = binary(st, &w)) return rc;
        // The rows are xk - xj >= d - (d - 1) w and xj - xk >= 1 + f w. With both variables in
        // 1..4, d = -3 and f = -4: w = 1 gives xk - xj >= 1 and a slack xj - xk >= -3, while w = 0
        // swaps the roles.
        RowWriter r1{m, st};
        r1.term(1, xk), r1.term(-1, xj), r1.term(d - 1, w), r1.constant(-d);
        if (int rc = r1.close('G')) return rc;
        RowWriter r2{m, st};
        r2.term(1, xj), r2.term(-1, xk), r2.term(-f, w), r2.constant(-1);
        if (int rc = r2.close('G')) return rc;
      }
  }
  return 0;
}

}  // namespace

int reformulate_sets(ZQmodel *m) {
  if (!m || !m->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  if (int rc = relax_rows_ready(m->instr->con)) return rc;
  for (int s = 0; s < m->nsets; ++s) {
    // Without a count array, a set's length comes from the start of the next set, so set_beg then
    // needs nsets + 1 entries.
    const int b = m->set_beg[s], n = m->set_cnt ? m->set_cnt[s] : m->set_beg[s + 1] - b;
    const std::vector<int> x(m->set_col + b, m->set_col + b + n);
    const int type = static_cast<unsigned char>(m->set_type[s]);
    if (int rc = one_set(m, type, m->set_card ? m->set_card[s] : 0, x)) return rc;
  }
  for (int k = 0; k < m->nsc; ++k) {
    const int x = m->sc_col[k];
    const double l = m->sc_lb ? m->sc_lb[k] : 0.0;
    if (int rc = semicontinuous(m, x, l)) return rc;
  }
  return m->nalldiff > 0 ? alldiff_groups(m) : 0;
}

void relax_delete_structures(ZQmodel *m) {
  struct_free_sets(m);
  struct_free_alldiff(m);
  // The position entries are cleared through the column list, so this must run before nsc drops to
  // zero.
  for (int k = 0; k < m->nsc && m->sc_pos; ++k) m->sc_pos[m->sc_col[k]] = 0;
  m->nsc = 0;
}

int relax_copy_structures(ZQmodel *c, ZQmodel *p, const double *ub, bool rewrite) {
  bool any = false;
  if (p->nsc > 0) {
    std::vector<double> lo(p->nsc), up(p->nsc);
    std::vector<int> cols(p->nsc);
    int n = 0;
    if (int rc = ZQgetSemiContData(p, &n, cols.data(), lo.data(), up.data())) return rc;
    // The upper bounds come from the caller's array, replacing those just read from the parent.
    for (int k = 0; k < n; ++k) up[k] = ub[cols[k]];
    if (int rc = ZQloadSemiContData(c, n, cols.data(), lo.data(), up.data())) return rc;
    any = true;
  }
  if (p->nsets > 0) {
    int n = 0, nnz = 0;
    std::vector<char> types(p->nsets + 1);
    std::vector<int> card(p->nsets), cnt(p->nsets), beg(p->nsets + 1), cols(p->nset_nnz + 1);
    if (int rc = ZQgetSETSData(p, &n, &nnz, types.data(), card.data(), cnt.data(), beg.data(),
                               cols.data()))
      return rc;
    // The loader receives no counts, so the end of the last set has to be closed here.
    beg[n] = nnz;
    if (int rc = ZQloadSETSData(c, n, types.data(), card.data(), beg.data(), cols.data())) return rc;
    any = true;
  }
  if (p->nalldiff > 0) {
    if (int rc = ZQcopyALLDIFFData(p, c)) return rc;
    any = true;
  }
  if (!any || !rewrite) return 0;
  // The structures are deleted last because the rewrite reads them from the child. Without rewrite
  // they stay on it as loaded.
  if (int rc = reformulate_sets(c)) return rc;
  if (int rc = bnb_add_sets_prob(c, nullptr)) return rc;
  relax_delete_structures(c);
  return 0;
}

int relax_charge_child_time(ZQmodel *c, ZQmodel *p, const lt_time &start) {
  if (!p->SolverPam_ || p->SolverPam_->solver_timlmt <= -1) return 0;
  const lt_time now = lt_get_cputime();
  const int spent = lt_get_sec(lt_diff_time(&now, &start));
  // A reference, so the subtraction also shortens the parent's own limit. With 10 left and 3
  // spent, parent and child both continue with 7; if nothing is left, both limits stay untouched
  // and the error is returned.
  double &limit = p->SolverPam_->solver_timlmt;
  if (spent >= limit) return ZQERR_TIME_LIMIT;
  limit -= spent;
  if (c->SolverPam_) c->SolverPam_->solver_timlmt = limit;
  return 0;
}
