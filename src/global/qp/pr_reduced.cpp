// Reduced models of method PR: copies of the given model with binaries
// fixed, bounds tightened, fixed columns folded into constants and the
// relaxation's cuts added; and the progress callback installed on each while
// the quadratic front end solves it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/model_access.h"
#include "global/propagate/propagate.h"
#include "global/qp/miqp.h"
#include "linalg/triplet_buffers.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// The test is ub - lb < 1e-10, so bounds of 0 and 5e-11 fix the column at 0, its lower bound;
// bounds that cross slightly count as fixed too.
constexpr double kFixTol = 1e-10;      // bounds closer than this fix a column
constexpr double kLogEvery = 10.0;     // seconds between progress lines

// Parallel arrays: arow/acol/aval hold linear triplets and qr/q1/q2/qv quadratic ones, all in
// reduced column numbers. rhs and sense get one entry per kept row, so rhs.size() is the number of
// the next row.
struct rm_build {
  std::vector<int> arow, acol;
  std::vector<double> aval;
  std::vector<int> qr, q1, q2;
  std::vector<double> qv;
  std::vector<double> rhs;
  std::string sense;
};

// Adds a row (linear terms, quadratic block b of the model or -1) to the
// build; false when no term remains.
void add_terms(rm_build &B, int row, const ZQmodel *m, int b, const double *x, const int *rev,
               double *constant, std::vector<double> *cost) {
  // Splits each product by how many of its factors are fixed (rev < 0): two give a constant, one
  // gives a linear term, none keeps the quadratic term. With q = 4 and one factor fixed at 0.5,
  // the other column gains the coefficient 2. Diagonal entries carry the factor 0.5 when
  // evaluated.
  if (b < 0) return;
  for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
    const int i = m->qc_col1[t], j = m->qc_col2[t];
    const double q = m->qc_val[t];
    const bool fi = rev[i] < 0, fj = rev[j] < 0;
    if (fi && fj) {
      *constant += i == j ? 0.5 * q * x[i] * x[j] : q * x[i] * x[j];
    } else if (fi || fj) {
      const int o = fi ? j : i;
      const double v = q * (fi ? x[i] : x[j]);
      // Row -1 is the objective, whose linear terms go straight into cost; constraint rows pass a
      // null cost and never reach this branch.
      if (row < 0) (*cost)[rev[o]] += v;
      else B.arow.push_back(row), B.acol.push_back(rev[o]), B.aval.push_back(v);
    } else {
      B.qr.push_back(row), B.q1.push_back(rev[i]), B.q2.push_back(rev[j]), B.qv.push_back(q);
    }
  }
}

// Row -1 asks for the objective's block. The result -1 means the row has no quadratic terms, which
// add_terms accepts as nothing to do.
int qblock(const ZQmodel *m, int row) {
  for (int b = 0; b < m->nqcrows; ++b)
    if (m->qc_row[b] == row && m->qc_cnt[b] > 0) return b;
  return -1;
}

}  // namespace

// On return 0, out tells the cases apart: 14 with a new model in rm that the caller must delete,
// or 3 with rm untouched because bound reduction found infeasibility. colmap and revmap need room
// for the model's n columns.
int MV_setup_RM(ZQmodel **rm, ZQmodel *model, int N, const int *ilist, const int *pstatus,
                double *values, int *colmap, int *revmap, const cPRCutList *cuts, int *out) {
  ZQmodel *m = model;
  *out = 3;
  const int n = m->nvars;
  // Working copies, so fixing and tightening leave the given model's bounds alone.
  std::vector<double> lb(m->lb, m->lb + n), ub(m->ub, m->ub + n);
  for (int k = 0; k < N; ++k) {
    if (pstatus[k] == -1) lb[ilist[k]] = ub[ilist[k]] = 0.0;
    if (pstatus[k] == 1) lb[ilist[k]] = ub[ilist[k]] = 1.0;
  }
  int inf = 0;
  if (int rc = bound_reduction_LP(m, lb.data(), ub.data(), &inf)) return rc;
  if (inf) return 0;
  double constant = m->objconst;
  int nr = 0;
  std::vector<double> cost;
  std::vector<double> rl, ru;
  std::string types;
  for (int j = 0; j < n; ++j) {
    // Runs after bound reduction, so columns that became fixed through propagation are folded out
    // as well, not just those in ilist.
    if (ub[j] - lb[j] < kFixTol) {
      values[j] = lb[j], revmap[j] = -1;
      constant += m->cost[j] * lb[j];
      continue;
    }
    // With three columns and the middle one fixed, revmap becomes {0, -1, 1} and colmap {0, 2}.
    // values is written for fixed columns only.
    revmap[j] = nr, colmap[nr++] = j;
    cost.push_back(m->cost[j]), rl.push_back(lb[j]), ru.push_back(ub[j]);
    types.push_back(m->vartype ? m->vartype[j] : 'C');
  }
  rm_build B;
  // Needs the finished maps and values, since a product may refer to any column; it may still
  // change constant and cost, which are loaded further down.
  add_terms(B, -1, m, qblock(m, -1), values, revmap, &constant, &cost);
  // rows in row form
  std::vector<std::vector<std::pair<int, double>>> rows(m->ncons);
  for (int j = 0; j < n; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      rows[m->arow[p]].emplace_back(j, m->acoef[p]);
  // Moves the fixed part of a row to the right-hand side: 2a + 3b <= 5 with a fixed at 1 becomes
  // 3b <= 3.
  auto emit = [&](const std::vector<std::pair<int, double>> &terms, char sense, double rhs, int b) {
    const int r = static_cast<int>(B.rhs.size());
    const size_t a0 = B.arow.size(), q0 = B.qr.size();
    double c = 0.0;
    for (const auto &[j, v] : terms) {
      if (revmap[j] < 0) rhs -= v * values[j];
      else B.arow.push_back(r), B.acol.push_back(revmap[j]), B.aval.push_back(v);
    }
    add_terms(B, r, m, b, values, revmap, &c, nullptr);
    rhs -= c;
    // Returning before rhs grows leaves the row number free for the next row, so kept rows stay
    // numbered without gaps.
    if (B.arow.size() == a0 && B.qr.size() == q0) return;  // nothing remains
    B.rhs.push_back(rhs), B.sense.push_back(sense);
  };
  for (int r = 0; r < m->ncons; ++r) emit(rows[r], m->contype[r], m->rhs[r], qblock(m, r));
  // Cuts are stated in the given model's columns, so they pass through the same substitution as
  // its own rows; a null cuts adds none.
  for (int k = 0; cuts && k < cuts->count; ++k) {
    std::vector<std::pair<int, double>> t;
    for (int e = 0; e < cuts->cuts[k].nterms; ++e) t.emplace_back(cuts->cuts[k].cols[e], cuts->cuts[k].coef[e]);
    emit(t, cuts->cuts[k].sense, cuts->cuts[k].rhs, -1);
  }
  const int mr = static_cast<int>(B.rhs.size());
  int nnz = static_cast<int>(B.arow.size());
  // At least one element keeps the buffers non-empty when no linear term is left.
  std::vector<int> beg(nr + 1), ind(std::max(nnz, 1)), cnt(nr, 0);
  std::vector<double> val(std::max(nnz, 1));
  if (int rc = triplet2CCS(mr, nr, &nnz, B.arow.data(), B.acol.data(), B.aval.data(), beg.data(),
                           ind.data(), cnt.data(), val.data()))
    return rc;
  int rc = 0;
  ZQmodel *s = ZQcreateModel(m->env, &rc);
  if (!s || rc) {
    if (s) ZQdeleteModel(&s);
    return ZQERR_OUT_OF_MEMORY;
  }
  ZQcopyAllPam(m, s);
  if (m->task_file && m->task_file[0]) ZQsetTaskFile(s, m->task_file);
  // Set after the parameters are copied, which would otherwise overwrite it.
  ZQsetModelIntParameter(s, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, 3);
  rc = ZQloadLPData(s, mr, nr, m->objsense, constant, cost.data(), B.rhs.data(), B.sense.c_str(),
                    nnz, beg.data(), cnt.data(), val.data(), ind.data(), rl.data(), ru.data());
  if (!rc && nr) rc = ZQloadVarType(s, types.c_str());
  if (!rc && !B.qv.empty())
    rc = ZQloadQCData(s, static_cast<int>(B.qv.size()), B.qr.data(), B.q1.data(), B.q2.data(), B.qv.data());
  // Until loading has fully succeeded the new model belongs to this function, so a failed step
  // deletes it and rm is never set.
  if (rc) {
    ZQdeleteModel(&s);
    return rc;
  }
  *rm = s;
  *out = 14;
  return 0;
}

// Figures are read from the reduced model rm, but log lines and the progress callback go out under
// the given model m, so the user's callbacks never see rm. Logging and forwarding are independent:
// either callback may be absent.
int MV_RM_log(ZQmodel *rm, int location, void *vctx) {
  rm_log_ctx &c = *static_cast<rm_log_ctx *>(vctx);
  ZQmodel *m = c.model;
  if (location == 5 && c.msg && m->cb_log) {
    int status = 0, newsol = 0, lpc = 0, branch = 0, nodes = 0;
    double obj = 0;
    model_get_info(rm, ZQ_IINFO_MIP_STATUS, &status);
    model_get_info(rm, ZQ_IINFO_MIP_NEWIPSOL, &newsol);
    const double now = ZQgetTic();
    // A new solution is logged at once; otherwise a line appears only when 10 seconds have passed
    // since the last one, whichever kind that was.
    if (newsol == 1 || now - c.last >= kLogEvery) {
      char line[256];
      if (c.lines++ == 0) {
        std::snprintf(line, sizeof line, "\n%8s %8s %8s %14s %8s %6s %8s\n", "TOT_ITER", "BRANCH",
                      "LP_ITER", "BEST_OBJ", "NODES", "STATUS", "TIME(s)");
        m->cb_log(m, line, m->cb_log_data);
      }
      c.last = now;
      model_get_info(rm, ZQ_IINFO_MIP_LPCOUNT, &lpc);
      model_get_info(rm, ZQ_IINFO_MIP_BRANCHCOUNT, &branch);
      model_get_info(rm, ZQ_IINFO_MIP_ACTIVENODES, &nodes);
      // Only these statuses query and print an objective; for others the column is left blank but
      // keeps its width of 14, so the table stays aligned.
      if (status == 1 || status == 5 || status == 8) {
        model_get_info(rm, ZQ_DINFO_MIP_OBJ, &obj);
        std::snprintf(line, sizeof line, "%8u %8u %8u %14e %8u %6u %8.2f %s\n", 0u,
                      static_cast<unsigned>(branch), static_cast<unsigned>(lpc), obj,
                      static_cast<unsigned>(nodes), static_cast<unsigned>(status), now - c.start,
                      newsol == 1 ? "(*)" : "");
      } else {
        std::snprintf(line, sizeof line, "%8u %8u %8u %14s %8u %6d %8.2f\n", 0u,
                      static_cast<unsigned>(branch), static_cast<unsigned>(lpc), "",
                      static_cast<unsigned>(nodes), status, now - c.start);
      }
      m->cb_log(m, line, m->cb_log_data);
    }
  }
  if (!m->cb_progress) return 0;
  // The user's return value is passed back unchanged, so the user's callback has the same say over
  // the reduced solve; without one the result is 0.
  return reinterpret_cast<ZQ_CALLBACK_FUNC>(m->cb_progress)(m, location, m->cb_progress_data);
}
