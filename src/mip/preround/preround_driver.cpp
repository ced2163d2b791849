// The presolve rounding driver: checks the work areas, classifies the
// model, then tries monotone-column rounding (every free column monotone),
// GUB-row rounding (every row a GUB row, a single-column row, removed or
// free), the one-GUB program (GUB-dominated classes 8 and 9), and, when
// nearly every row holds at the zero level of its columns, the zero
// rounding program; the first point that passes the install tests becomes
// the incumbent (model mode) or goes to the caller's buffer (buffer mode).
// No relaxation is solved. The integer-variable program is not among the
// schemes: the zero program is the last one tried.
#include <algorithm>
#include <new>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/preround/preround.h"
#include "mip/preround/preround_install.h"

namespace {

constexpr int kZeroLevelRow = 0x400000;  // row holds at the zero level of its columns
constexpr int kZeroGateTenths = 9;       // the zero program needs more than 9/10 of the rows easy
constexpr int kClassOneGub = 8;          // GUB rows, every column in at most one equality
constexpr int kClassOneGubMember = 9;    // every integer column passes the GUB membership test

// The work lengths every scheme relies on.
bool work_fits(const mip_round_call *call, int n, int m) {
  const long long need_d = 3LL * n + m + (n + 1) / 2;
  const long long need_i = std::max(4LL * n + m, 2LL * n + 2LL * std::max(n, m) + 3);
  return call->dwork && call->iwork && call->col_iwork && call->row_iwork &&
         call->dwork_len >= need_d && call->iwork_len >= need_i;
}

round_ctx make_ctx(const mip_round_call *call) {
  round_ctx c;
  c.lp = call->lp, c.ip = call->ip;
  c.lb = call->lb, c.ub = call->ub, c.rhs = call->rhs, c.cost = call->cost;
  c.tol = round_tols_of(call->bbpam);
  c.n = call->lp->n, c.m = call->lp->m;
  c.s = call->lp->objsign;
  c.x = call->dwork, c.resid = call->dwork + c.n;
  c.colmark = call->iwork, c.collist = call->iwork + c.n, c.rowmark = call->iwork + 2 * c.n;
  c.changelog = call->iwork + 2 * c.n + c.m;
  return c;
}

bool is_monotone(const round_ctx &c) {
  for (int j = 0; j < c.n; ++j) {
    const int cls = round_col_class(c.lp, j);
    if (c.lb[j] != c.ub[j] && cls != 3 && cls != 4) return false;
  }
  return true;
}

bool only_gub_rows(const round_ctx &c) {
  for (int i = 0; i < c.m; ++i) {
    const int cls = round_row_class(c.lp, i);
    if (c.lp->rowtype[i] == LPD_ROW_FREE || (c.lp->rowflags[i] & ROWF_REMOVED)) continue;
    if (cls != RCLS_REMOVED && cls != RCLS_SINGLETON && cls != RCLS_SETPACK &&
        cls != RCLS_SETPACK_R)
      return false;
  }
  return true;
}

// More than nine tenths of the rows (or all) hold at the zero level, are
// removed or semi-free.
bool zero_gate(const round_ctx &c) {
  int easy = 0;
  for (int i = 0; i < c.m; ++i) {
    const int f = c.lp->rowflags[i];
    easy += (f & ROWF_REMOVED) || round_row_class(c.lp, i) == RCLS_REMOVED ||
            (f & (ROWF_SEMIFREE | ROWF_SEMIFREE_NEAR)) || (f & kZeroLevelRow);
  }
  return easy == c.m || 10LL * easy > static_cast<long long>(kZeroGateTenths) * c.m;
}

// Where an accepted point goes.
struct sink {
  const mip_round_call *call;
  mip_round_buffer *out;  // null in model mode
  int installed = 0;
  int put(const round_ctx &c) {
    if (out) return install_mip_sol_external(c, call, out);
    return install_mip_sol(c, call, &installed);
  }
};

int run(const mip_round_call *call, sink &dst) {
  if (!call || !call->lp || !call->ip || !call->lb || !call->ub || !call->rhs || !call->cost)
    return 0;
  const lpdata *lp = call->lp;
  if (call->ip->nint == 0 || lp->is_nonlinear || !lp->acol || !lp->arow) return 0;
  if (!work_fits(call, lp->n, lp->m)) return 0;
  round_ctx c = make_ctx(call);
  std::fill(c.x, c.x + c.n, 0.0);
  const bool monotone = is_monotone(c);
  find_level_round_vars_lp(c, call->iwork, call->iwork_len);
  const int pclass = mip_find_mip_prob_class(c, call->col_iwork, call->row_iwork);
  double obj = 0.0;
  if (monotone) {
    const scheme_end e = round_monotone(c, &obj);
    if (e == scheme_end::install) return dst.put(c);
    if (e == scheme_end::none) return 0;
  } else {
    std::fill(c.colmark, c.colmark + c.n, 0);
    std::fill(c.rowmark, c.rowmark + c.m, 0);
    bool installed_once = false;
    if (only_gub_rows(c) && round_gub_rows(c, &obj) == scheme_end::install) {
      installed_once = true;
      if (int rc = dst.put(c)) return rc;
    }
    if ((pclass == kClassOneGub || pclass == kClassOneGubMember) &&
        try_get_mip_sol_onegub_round_prg(c, call->col_iwork, call->row_iwork))
      return dst.put(c);
    if (installed_once) return 0;
  }
  if (!zero_gate(c)) return 0;
  if (!try_get_mip_sol_zero_round_prg(c, call->col_iwork, call->row_iwork)) return 0;
  return dst.put(c);
}

// The row flags and column classes the level marking sets are the
// heuristic's own: the presolve passes and the search that follow read
// both, and a semi-free flag or a chain class left behind has turned a
// solvable model into an infeasible one. They are put back on return.
struct saved_marks {
  lpdata *lp = nullptr;
  std::vector<int> rowflags;
  std::vector<int16_t> colclass;
  explicit saved_marks(const mip_round_call *call) {
    if (!call || !call->lp || !call->lp->rowflags || !call->lp->colclass) return;
    lp = call->lp;
    rowflags.assign(lp->rowflags, lp->rowflags + lp->m);
    colclass.assign(lp->colclass, lp->colclass + lp->n);
  }
  ~saved_marks() {
    if (!lp) return;
    std::copy(rowflags.begin(), rowflags.end(), lp->rowflags);
    std::copy(colclass.begin(), colclass.end(), lp->colclass);
  }
};

int guarded_run(const mip_round_call *call, sink &dst) {
  try {
    saved_marks keep(call);
    return run(call, dst);
  } catch (const std::bad_alloc &) {
    return 0;  // memory short: no point, the model as it was
  }
}

}  // namespace

int mip_try_get_round_mip_solution(const mip_round_call *call) {
  sink dst{call, nullptr};
  return guarded_run(call, dst);
}

int mip_try_get_round_mip_solution_ext(const mip_round_call *call, mip_round_buffer *out) {
  if (!out) return 0;
  out->found = 0;
  if (!out->x) return 0;
  sink dst{call, out};
  guarded_run(call, dst);
  return 0;
}
