// Auxiliary routines of the branch-and-price module that the search itself
// does not call: the objective of a point, a feasibility classifier of the
// record's composed point, the bounding of an unbounded sub-model by a
// cardinality row, right-hand sides made non-negative, and two block-
// finding formulations solved as MIP models (a split into two blocks, and
// an assignment of rows and columns to K blocks and the linking block).
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "decomp/bnp.h"
#include "model/model.h"
#include "simplex/poll.h"

namespace {

// Slack for a single bound test, while kFeasTol is compared with the sum of the violations. Many
// small misses can therefore add up to an infeasible verdict.
constexpr double kBoundTol = 1e-10;
constexpr double kFeasTol = 1e-5;
constexpr double kInfinity = 1e30;
constexpr double kFreeLower = -1e10;     // stand-in for a free lower bound
constexpr int kMaxRaises = 1000;         // raises of the cardinality bound at most
constexpr int kMethodFree = 0, kMethodBarrier = 3;
constexpr int kShowMip = 2;

// With acol_len a column may end before the next one begins, so loops over entries must stop here
// and not at acol_beg[j + 1].
int col_end(const ZQmodel *m, int j) {
  return m->acol_len ? m->acol_beg[j] + m->acol_len[j] : m->acol_beg[j + 1];
}

// Rows collected one at a time, added in one call.
struct row_batch {
  // The leading 0 makes row i span beg[i] to beg[i + 1]: rows of 3 and then 2 terms give beg = {0,
  // 3, 5}.
  std::vector<int> beg{0}, cols;
  std::vector<double> coef, rhs;
  std::string types;
  void add(const std::vector<std::pair<int, double>> &terms, char type, double b) {
    for (auto &t : terms) cols.push_back(t.first), coef.push_back(t.second);
    beg.push_back(static_cast<int>(cols.size()));
    types.push_back(type);
    rhs.push_back(b);
  }
  int load(ZQmodel *md) {
    if (rhs.empty()) return 0;
    // The padding entry keeps both arrays non-empty even when no row has a term; beg does not
    // count it. It also makes load the last step for a batch, since a later add would take the
    // padding into its own row.
    cols.push_back(0), coef.push_back(0.0);
    return ZQaddConstraints(md, static_cast<int>(rhs.size()), types.c_str(), nullptr, beg.data(),
                            coef.data(), cols.data(), rhs.data());
  }
};

// A MIP of binaries (after `ncont` continuous columns) in the model's
// environment with its log function; solved and deleted (its solution is
// not read back).
int solve_formulation(ZQmodel *model, int sense, const std::vector<double> &cost, int ncont,
                      const std::vector<double> &ub, row_batch &rows,
                      const std::vector<int> *priorities, bool barrier_nodes) {
  int rc = 0;
  ZQmodel *md = ZQcreateModel(model->env, &rc);
  if (!md) return rc;
  const int n = static_cast<int>(cost.size());
  // The model starts with columns only: every column start is 0, and r and v hold one dummy entry
  // each. The constraints follow through rows.load once the variable types are set.
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0), r{0};
  std::vector<double> v{0.0}, lb(static_cast<size_t>(n), 0.0);
  std::string types(static_cast<size_t>(n), 'B');
  // The continuous columns must come first in the caller's numbering, because only the first ncont
  // letters are changed from 'B'.
  for (int j = 0; j < ncont; ++j) types[j] = 'C';
  rc = ZQloadLPData(md, 0, n, sense, 0.0, cost.data(), nullptr, nullptr, 0, beg.data(), nullptr,
                    v.data(), r.data(), lb.data(), ub.data());
  if (!rc) rc = ZQloadVarType(md, types.c_str());
  if (!rc) rc = rows.load(md);
  if (!rc && model->cb_log) rc = ZQsetModelLogfunc(md, model->cb_log, model->cb_log_data);
  if (!rc && priorities) rc = ZQloadVarPriorities(md, priorities->data());
  if (!rc) ZQsetModelIntParameter(md, ZQ_IPARAM_MIP_PRINTLEVEL, kShowMip);
  // The K-block search solves its node relaxations by the barrier method.
  if (!rc && barrier_nodes) {
    ZQsetModelIntParameter(md, ZQ_IPARAM_MIP_TOPOPT, kMethodBarrier);
    ZQsetModelIntParameter(md, ZQ_IPARAM_MIP_REOPT, kMethodBarrier);
  }
  // The solve status stays local, so callers learn of a failed call through rc but not whether a
  // solution was found.
  int status = 0;
  if (!rc) rc = ZQsolveMIPSerial(md, &status);
  // Reached on every path once the model exists. The earlier steps only set rc and skip what
  // follows, so the first error survives the deletion.
  ZQdeleteModel(&md);
  return rc;
}

int solve_sub(ZQmodel *sub, int mip, int *status) {
  return mip ? ZQsolveMIPSerial(sub, status) : ZQoptimize(sub, kMethodFree, status);
}

bool optimal(int s) { return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL; }

}  // namespace

// The null tests sit in the loop condition, so a null model or point yields 0. Only the cost terms
// are summed.
double ZQbnpGetObj(ZQmodel *model, const double *x) {
  double z = 0.0;
  for (int j = 0; model && x && j < model->nvars; ++j) z += model->cost[j] * x[j];
  return z;
}

// The result is 1 when bound and row violations sum to more than kFeasTol, 0 when they do not but
// the binaries are fractional, and 2 when both tests pass. Feasibility takes precedence: a point
// failing both tests gets 1. The record's cur_obj is refreshed in all three cases.
int ZQbnpCheckFeas2(ZQmodel *model, BnpMaster *rec, int *result) {
  if (!model || !rec || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  const int m = model->ncons, n = model->nvars;
  if (static_cast<int>(rec->cur_x.size()) < n) return ZQERR_INFO_NOT_AVAILABLE;
  const double *x = rec->cur_x.data();
  std::vector<double> act(static_cast<size_t>(m), 0.0);
  double viol = 0.0, intviol = 0.0;
  for (int j = 0; j < n; ++j) {
    for (int p = model->acol_beg[j]; p < col_end(model, j); ++p) act[model->arow[p]] += model->acoef[p] * x[j];
    if (model->lb[j] - x[j] > kBoundTol) viol += model->lb[j] - x[j];
    else if (x[j] - model->ub[j] > kBoundTol) viol += x[j] - model->ub[j];
    // Distance to the nearer of 0 and 1, for 'B' columns only: 0.8 adds 0.2 and 0.3 adds 0.3.
    if (model->vartype && model->vartype[j] == 'B') intviol += x[j] >= 0.5 ? std::fabs(1 - x[j]) : std::fabs(x[j]);
  }
  for (int i = 0; i < m; ++i) {
    const double d = act[i] - model->rhs[i];
    if (model->contype[i] == 'E') viol += std::fabs(d);
    if (model->contype[i] == 'L' && d > 0) viol += d;
    // d is negative here, so subtracting it increases the violation.
    if (model->contype[i] == 'G' && d < 0) viol -= d;
  }
  *result = std::fabs(viol) > kFeasTol ? 1 : (std::fabs(intviol) > kFeasTol ? 0 : 2);
  rec->cur_obj = ZQbnpGetObj(model, x);
  return 0;
}

// Adds the row "sum of all variables <= big" to sub, solves, and loosens that row until the status
// is optimal or the raises run out. A return of 0 does not mean optimal, so the caller must read
// *status. The added row and any changed lower bounds remain in sub.
int ZQbnpTruncSubModel(ZQmodel *model, ZQmodel *sub, int flag, int *status) {
  if (!model || !sub || !status) return ZQERR_ILLEGAL_NULL_POINTER;
  double big = 0.0;
  model_get_dou_param(model, ZQ_DPARAM_BNP_INFBND, &big);
  const int n = sub->nvars;
  std::vector<std::pair<int, double>> all;
  for (int j = 0; j < n; ++j) all.push_back({j, 1.0});
  row_batch card;
  card.add(all, 'L', big);
  if (int rc = card.load(sub)) return rc;
  // The new row is the last one; its index is kept because each raise changes that row's
  // right-hand side.
  const int row = sub->ncons - 1;
  if (int rc = solve_sub(sub, flag, status)) return rc;
  // The row limits the sum only from above, so a variable without a lower bound can still run to
  // minus infinity. Continuous columns whose bound is exactly -kInfinity get a finite one before
  // the second solve.
  if (*status == ZQ_STATUS_UNBOUNDED) {
    for (int j = 0; j < n; ++j) {
      const bool cont = !sub->vartype || sub->vartype[j] == 'C';
      if (!cont || sub->lb[j] != -kInfinity) continue;
      const double lo = kFreeLower;
      if (int rc = ZQmodifyLowerBounds(sub, 1, &j, &lo)) return rc;
    }
    if (int rc = solve_sub(sub, flag, status)) return rc;
  }
  // Raising the bound cannot repair an infeasible sub-model: the raises
  // are capped and the last status stays with the caller.
  double b = big;
  for (int k = 0; k < kMaxRaises && !optimal(*status); ++k) {
    if (ZQcheckctrlc() > 0) {
      // Resetting consumes the interrupt, so the error code is what carries it to the caller.
      ZQresetctrlc();
      return ZQERR_USER_INTERRUPT;
    }
    // The step is a tenth of the starting bound and does not grow: 1000 goes to 1100, then 1200.
    // All kMaxRaises steps together reach 101 times the start.
    b += big / 10.0;
    if (int rc = ZQmodifyRHS(sub, 1, &row, &b)) return rc;
    if (int rc = solve_sub(sub, flag, status)) return rc;
  }
  return 0;
}

// Multiplies each row with a negative right-hand side by -1, so -2x <= -6 becomes 2x >= 6.
// Coefficients go first, column by column, then right-hand sides and types. An error midway
// returns with the earlier changes still in the model.
int ZQbnpRhsPos(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int m = model->ncons, n = model->nvars;
  // The rows to flip are fixed before any change, so the matrix pass and the right-hand side pass
  // act on the same set. A zero right-hand side is left alone.
  std::vector<char> neg(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) neg[i] = model->rhs[i] < 0;
  for (int j = 0; j < n; ++j) {
    std::vector<int> rows;
    std::vector<double> vals;
    for (int p = model->acol_beg[j]; p < col_end(model, j); ++p)
      if (neg[model->arow[p]]) rows.push_back(model->arow[p]), vals.push_back(-model->acoef[p]);
    if (rows.empty()) continue;
    if (int rc = ZQmodifyAj(model, j, static_cast<int>(rows.size()), rows.data(), vals.data()))
      return rc;
  }
  for (int i = 0; i < m; ++i) {
    if (!neg[i]) continue;
    const double b = -model->rhs[i];
    // Negation swaps 'L' and 'G'; other types, such as 'E', keep their letter.
    const char t = model->contype[i] == 'L' ? 'G' : (model->contype[i] == 'G' ? 'L' : model->contype[i]);
    if (int rc = ZQmodifyRHS(model, 1, &i, &b)) return rc;
    if (int rc = ZQmodifyConstraintType(model, 1, &i, &t)) return rc;
  }
  return 0;
}

// Columns 0 to 6 are sizes, followed by a pair of binaries (in A, in B) per matrix column and then
// per matrix row. With n = 3 and m = 2, ca(0) = 7, cb(2) = 12, ra(0) = 13, rb(1) = 16 and ncol =
// 17.
int ZQbnpFindTwoBlocksMIP(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = model->nvars, m = model->ncons;
  auto ca = [&](int j) { return 7 + 2 * j; };
  auto cb = [&](int j) { return 8 + 2 * j; };
  auto ra = [&](int i) { return 7 + 2 * n + 2 * i; };
  auto rb = [&](int i) { return 8 + 2 * n + 2 * i; };
  const int ncol = 7 + 2 * n + 2 * m;
  std::vector<double> cost(static_cast<size_t>(ncol), 0.0), ub(static_cast<size_t>(ncol), 1.0);
  // The three minimum sizes weigh 64 each and the four plain counts 1, so balance dominates the
  // mere number of assigned rows and columns.
  for (int j = 0; j < 7; ++j) cost[j] = j < 3 ? 64.0 : 1.0, ub[j] = kInfinity;
  std::vector<std::vector<int>> rows_of(static_cast<size_t>(n)), cols_of(static_cast<size_t>(m));
  for (int j = 0; j < n; ++j)
    for (int p = model->acol_beg[j]; p < col_end(model, j); ++p)
      rows_of[j].push_back(model->arow[p]), cols_of[model->arow[p]].push_back(j);
  row_batch R;
  // At most one of the two, not exactly one: a column or row in neither block is a linking one.
  for (int j = 0; j < n; ++j) R.add({{ca(j), 1}, {cb(j), 1}}, 'L', 1);
  for (int i = 0; i < m; ++i) R.add({{ra(i), 1}, {rb(i), 1}}, 'L', 1);
  for (int j = 0; j < n; ++j)
    for (int r : rows_of[j]) {
      // A nonzero may not join a column of one block to a row of the other.
      R.add({{ca(j), 1}, {rb(r), 1}}, 'L', 1);
      R.add({{ra(r), 1}, {cb(j), 1}}, 'L', 1);
    }
  // Two rows of column j placed in different blocks force the column into neither; the next loop
  // says the same for two columns of a row. The number of constraints grows with the square of the
  // entries: a column with 10 entries has 45 pairs and adds 90 rows.
  for (int j = 0; j < n; ++j)
    for (size_t a = 0; a < rows_of[j].size(); ++a)
      for (size_t b = a + 1; b < rows_of[j].size(); ++b) {
        const int r = rows_of[j][a], s = rows_of[j][b];
        R.add({{ca(j), 1}, {cb(j), 1}, {ra(r), 1}, {rb(s), 1}}, 'L', 2);
        R.add({{ca(j), 1}, {cb(j), 1}, {rb(r), 1}, {ra(s), 1}}, 'L', 2);
      }
  for (int i = 0; i < m; ++i)
    for (size_t a = 0; a < cols_of[i].size(); ++a)
      for (size_t b = a + 1; b < cols_of[i].size(); ++b) {
        const int c = cols_of[i][a], d = cols_of[i][b];
        R.add({{ra(i), 1}, {rb(i), 1}, {ca(c), 1}, {cb(d), 1}}, 'L', 2);
        R.add({{ra(i), 1}, {rb(i), 1}, {cb(c), 1}, {ca(d), 1}}, 'L', 2);
      }
  // Columns 3..6 count the rows in A, the columns in A, the rows in B and
  // the columns in B.
  const int counted[4] = {3, 4, 5, 6};
  for (int k = 0; k < 4; ++k) {
    std::vector<std::pair<int, double>> t{{counted[k], 1}};
    const bool is_rows = k % 2 == 0, side_a = k < 2;
    for (int e = 0; e < (is_rows ? m : n); ++e)
      t.push_back({is_rows ? (side_a ? ra(e) : rb(e)) : (side_a ? ca(e) : cb(e)), -1});
    R.add(t, 'E', 0);
  }
  // Both blocks need at least one row and one column, which rules out the split that puts
  // everything on one side.
  for (int c : {3, 5, 4, 6}) R.add({{c, 1}}, 'G', 1);
  // Column 1 is at most either row count, column 2 at most either column count, and column 0 at
  // most both of these. Maximizing lifts them to the minima: row counts 3 and 5 with column counts
  // 4 and 2 give 3, 2 and 2.
  for (auto [lo, hi] : std::vector<std::pair<int, int>>{{1, 3}, {1, 5}, {2, 4}, {2, 6}, {0, 1}, {0, 2}})
    R.add({{lo, 1}, {hi, -1}}, 'L', 0);
  // Swapping A and B changes nothing in the model, so keeping column 0 out of B discards only
  // mirror images.
  if (n > 0) R.add({{cb(0), 1}}, 'E', 0);
  return solve_formulation(model, ZQ_MAX, cost, 7, ub, R, nullptr, false);
}

int ZQbnpFindBlockStructureMIP(ZQmodel *model, int K, int nlinkrows, int nlinkcols,
                               double imbalance) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (K < 1) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  const int n = model->nvars, m = model->ncons, B = K + 1;
  // Block 0 is the linking block. With K = 2 and n = 4, row 1 in block 2 is variable (4 + 1) * 3 +
  // 2 = 17.
  auto x = [&](int e, int k) { return e * B + k; };  // entity e: columns, then rows
  const int ncol = (n + m) * B;
  std::vector<double> cost(static_cast<size_t>(ncol), 0.0), ub(static_cast<size_t>(ncol), 1.0);
  std::vector<int> prio(static_cast<size_t>(ncol), 0);
  // Only membership of the linking block costs anything, so minimizing counts the linking rows and
  // columns together.
  for (int e = 0; e < n + m; ++e) cost[x(e, 0)] = 1.0, prio[x(e, 0)] = 1;
  row_batch R;
  for (int e = 0; e < n + m; ++e) {
    std::vector<std::pair<int, double>> t;
    for (int k = 0; k < B; ++k) t.push_back({x(e, k), 1});
    R.add(t, 'E', 1);
  }
  for (int k = 1; k <= K; ++k)
    for (int side = 0; side < 2; ++side) {
      const int first = side ? n : 0, count = side ? m : n;
      std::vector<std::pair<int, double>> t;
      for (int e = first; e < first + count; ++e) t.push_back({x(e, k), 1});
      R.add(t, 'G', 1);
      // count / K is an integer division before scaling: 10 columns, K = 3 and imbalance 0.5 give
      // floor(3 * 1.5) = 4. With imbalance 0 the cap is 3, so at least one column has to link. A
      // negative imbalance sets no cap.
      if (imbalance >= 0) R.add(t, 'L', std::floor(static_cast<double>(count / K) * (1 + imbalance)));
    }
  // For each nonzero, a row in block k needs its column in block k or in the linking block. A
  // linking row is not restricted.
  for (int j = 0; j < n; ++j)
    for (int p = model->acol_beg[j]; p < col_end(model, j); ++p)
      for (int k = 1; k <= K; ++k)
        R.add({{x(n + model->arow[p], k), 1}, {x(j, k), -1}, {x(j, 0), -1}}, 'L', 0);
  for (int side = 0; side < 2; ++side) {
    const int want = side ? nlinkrows : nlinkcols;
    // A negative count leaves the number of linking rows or columns to the objective.
    if (want < 0) continue;
    const int first = side ? n : 0, count = side ? m : n;
    std::vector<std::pair<int, double>> t;
    for (int e = first; e < first + count; ++e) t.push_back({x(e, 0), 1});
    R.add(t, 'E', want);
  }
  // Blocks 1 to K are interchangeable, so with two or more of them any assignment that has column
  // 0 in block 1 can be renumbered to avoid it.
  if (n > 0 && K >= 1) ub[x(0, 1)] = 0.0;
  // The equality rows above already force these variables to zero; the bounds state it directly on
  // the columns.
  if (nlinkcols == 0) for (int j = 0; j < n; ++j) ub[x(j, 0)] = 0.0;
  else if (nlinkrows == 0) for (int i = 0; i < m; ++i) ub[x(n + i, 0)] = 0.0;
  return solve_formulation(model, ZQ_MIN, cost, 0, ub, R, &prio, true);
}
