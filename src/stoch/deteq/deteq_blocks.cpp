// The blocks of the deterministic equivalents of a matrix core. The
// node-wise form gives every event-tree node a block of its stage's columns
// and rows; a node's rows reach the columns of its ancestors, so decisions
// taken before a node are shared by construction. The scenario-wise form
// holds one full copy of the core per scenario and ties the copies of every
// column of a stage below the last by non-anticipativity rows, one per pair
// (first scenario through a node, another scenario through it). Costs are
// weighted by the unconditional probability of their node or scenario.
// Everything is collected as triplets first and loaded in one call, so a
// failure part-way leaves no half-built model behind.
#include <cstdio>
#include <cstring>
#include <new>

#include "model/model.h"
#include "simplex/poll.h"
#include "stoch/core_instances.h"
#include "stoch/deteq/deteq.h"
#include "stoch/deteq_access.h"
#include "stoch/stoc_info.h"
#include "stoch/event_tree.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr int kStopLocation = 18;  // progress location polled after each block

// The three triplet vectors stay parallel, so entry e of each describes the same nonzero. Entries
// are appended as they come, with no merging or sorting; sp_load_deteq does the ordering by
// column.
void add(deteq_lp &lp, int row, int col, double v) {
  lp.tRow.push_back(row), lp.tCol.push_back(col), lp.tVal.push_back(v);
}

// Turns a nonzero answer from the poll into an error code, which the collectors return at once and
// so abandon the collection.
int stopped(SPData *d) {
  return timelapsed(d->model, d->info.deteqStamp, kStopLocation, 1, -1.0) ? ZQERR_USER_INTERRUPT : 0;
}

// Follows first children until the index reaches last_start, the first node of the last stage.
// Nodes are numbered stage by stage, so the index alone tells whether a leaf is reached, and a
// leaf passed in comes back unchanged. In a tree 0 | 1,2 | 3,4,5,6 node 2 leads to leaf 5.
int leaf_below(const SPEventTree &ev, int last_start, int k) {
  while (k < last_start) k = ev.childStart[static_cast<size_t>(k)];
  return k;
}

// Columns and rows of node j (stage s) with the outcomes of its path loaded.
int node_block(SPData *d, deteq_lp &lp, int j, int s, const std::vector<int> &path,
               const std::vector<std::string> &rowNames, const std::vector<std::string> &colNames) {
  SPCore &c = d->core;
  double pj = 1.0;
  // The path runs from node j up to the root, so counting down loads the root's outcome first and
  // j's own last. The core is shared by all nodes and must be loaded before the blocks are read
  // below. The probability kept is the one reported for j itself (k == 0), not a product along the
  // path.
  for (size_t k = path.size(); k-- > 0;) {
    double p = 0;
    if (int rc = ZOV_modifyCoreByNode(&c, &d->stoc, path[k], &p)) return rc;
    if (k == 0) pj = p;
  }
  int row0 = 0, col0 = 0;
  if (int rc = ZOV_getDeqRowOffsetByNode(d, j, &row0)) return rc;
  if (int rc = ZOV_getDeqColOffsetByNode(d, j, &col0)) return rc;
  // Entry k of the path is the ancestor k stages above j, hence t = s - k. Block (s, t) holds the
  // coefficients of stage s rows on stage t columns; its row indices shift to node j and its
  // column indices to that ancestor. This is how siblings come to share their parent's columns.
  for (size_t k = 0; k < path.size(); ++k) {
    const int t = s - static_cast<int>(k);
    int a0 = 0;
    if (int rc = ZOV_getDeqColOffsetByNode(d, path[k], &a0)) return rc;
    const SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(s, t))];
    for (int e = 0; e < b.nnz; ++e) {
      const int r = b.nzRow[static_cast<size_t>(e)];
      // An index outside the stage's rows would land in the rows of another node, so it stops the
      // collection instead.
      if (r < 0 || r >= c.stageRows[static_cast<size_t>(s)]) return ZQERR_INTERNAL_ERROR;
      add(lp, row0 + r, a0 + b.nzCol[static_cast<size_t>(e)], b.nzVal[static_cast<size_t>(e)]);
    }
    for (int q = 0; q < b.qCount; ++q) {
      const size_t i = static_cast<size_t>(q);
      // A negative row marks an objective term. It keeps the marker -1 instead of being shifted,
      // and its coefficient is weighted by the node's probability; constraint terms hold in every
      // outcome and stay unweighted.
      const bool objective = b.qRow[i] < 0;
      lp.qRow.push_back(objective ? -1 : row0 + b.qRow[i]);
      lp.qCol1.push_back(a0 + b.qCol1[i]), lp.qCol2.push_back(a0 + b.qCol2[i]);
      lp.qVal.push_back(objective ? b.qVal[i] * pj : b.qVal[i]);
    }
  }
  const SPStageBlock &diag = c.blocks[static_cast<size_t>(SPCore::block_of(s, s))];
  for (int i = 0; i < diag.nCols; ++i) {
    const size_t at = static_cast<size_t>(col0 + i), ii = static_cast<size_t>(i);
    // Only the cost carries the probability: a cost of 10 at a node of probability 0.25 becomes
    // 2.5, while bounds and right-hand sides are copied as they are.
    lp.cost[at] = diag.cost[ii] * pj;
    lp.lb[at] = diag.lower[ii], lp.ub[at] = diag.upper[ii];
    // The block's type string may be shorter than its column count; columns past its end count as
    // continuous.
    lp.colTypes[at] = ii < diag.colTypes.size() ? diag.colTypes[ii] : 'C';
    // An empty name vector means names were not asked for. The core name is found by the column's
    // position in the whole core, and the node index is appended, so column X at node 5 becomes
    // X_ND000005.
    if (!colNames.empty())
      lp.colNames[at] = sp_deteq_name(colNames[static_cast<size_t>(c.colStageBeg[static_cast<size_t>(s)] + i)].c_str(), "_ND%06d", j);
  }
  for (int r = 0; r < diag.nRows; ++r) {
    const size_t at = static_cast<size_t>(row0 + r), rr = static_cast<size_t>(r);
    lp.rhs[at] = diag.rhs[rr];
    lp.rowTypes[at] = diag.rowTypes[rr];
    if (!rowNames.empty())
      lp.rowNames[at] = sp_deteq_name(rowNames[static_cast<size_t>(c.rowStageBeg[static_cast<size_t>(s)] + r)].c_str(), "_ND%06d", j);
  }
  sp_log(d, 20, "\ndeteqi has %d cons, %d vars, %d (+%d) nonzs after node %d at stage %d,", row0 + diag.nRows, lp.cols,
         static_cast<int>(lp.tVal.size()), 0, j, s);
  return stopped(d);
}

// Must run before any block is collected, because the blocks write costs, bounds, types and
// right-hand sides in place at their offsets. Triplets and quadratic terms are not cleared here,
// so lp should arrive empty. Without names both name vectors are left as they are.
void size_lp(deteq_lp &lp, int rows, int cols, bool names) {
  lp.rows = rows, lp.cols = cols;
  lp.cost.assign(static_cast<size_t>(cols), 0.0);
  lp.lb.assign(static_cast<size_t>(cols), 0.0);
  lp.ub.assign(static_cast<size_t>(cols), 0.0);
  lp.colTypes.assign(static_cast<size_t>(cols), 'C');
  lp.rhs.assign(static_cast<size_t>(rows), 0.0);
  lp.rowTypes.assign(static_cast<size_t>(rows), 'E');
  if (names) lp.rowNames.assign(static_cast<size_t>(rows), ""), lp.colNames.assign(static_cast<size_t>(cols), "");
}

// The scenario's data gathered column by column into the shared work
// arrays: column starts and row indices (ints), values, then bounds and
// costs (doubles), row types (chars). The arrays are sized for the core
// before anything is written into them.
int gather_scenario(SPData *d, int &nnz) {
  SPCore &c = d->core;
  const int n = c.numCols, m = c.numRows;
  const int core_nnz = c.coreModel ? c.coreModel->nnz_used : 0;
  const size_t ints = static_cast<size_t>(n + core_nnz + 1), dbls = static_cast<size_t>(3 * n + m + core_nnz);
  // The arrays only grow, so later scenarios reuse them. The pointers below are taken after the
  // resizing, which may move the storage.
  if (d->workInt.size() < ints) d->workInt.resize(ints);
  if (d->workDbl.size() < dbls) d->workDbl.resize(dbls);
  if (d->workChar.size() < static_cast<size_t>(m)) d->workChar.resize(static_cast<size_t>(m));
  int *beg = d->workInt.data(), *rows = beg + n + 1;
  // The doubles lie end to end as values, lower bounds, upper bounds, costs, right-hand sides.
  // With 5 nonzeros, 3 columns and 2 rows they start at 0, 5, 8, 11 and 14, and 16 are needed.
  // scenario_block works out the same layout again, so both places must change together.
  double *vals = d->workDbl.data(), *lb = vals + core_nnz, *ub = lb + n, *cost = ub + n, *rhs = cost + n;
  nnz = 0;
  int col = 0;
  for (int s = 0; s < c.numStages; ++s) {
    const SPStageBlock &diag = c.blocks[static_cast<size_t>(SPCore::block_of(s, s))];
    for (int k = 0; k < diag.nCols; ++k, ++col) {
      beg[col] = nnz;
      // A column of stage s can appear in the rows of its own stage and of later ones, so the
      // blocks below the diagonal are walked downwards. Each block's row numbers are local to its
      // stage and are shifted by that stage's first row.
      for (int t = s; t < c.numStages; ++t) {
        const SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(t, s))];
        // A block that is empty or has no column start for k adds nothing; if entries are lost
        // this way, the count at the end does not match.
        if (b.nnz == 0 || k + 1 >= static_cast<int>(b.colBeg.size())) continue;
        for (int e = b.colBeg[static_cast<size_t>(k)]; e < b.colBeg[static_cast<size_t>(k) + 1]; ++e) {
          // Checked before writing, since the slot after the last value already belongs to the
          // lower bounds.
          if (nnz >= core_nnz) return ZQERR_INTERNAL_ERROR;
          rows[nnz] = c.rowStageBeg[static_cast<size_t>(t)] + b.nzRow[static_cast<size_t>(e)];
          vals[nnz++] = b.nzVal[static_cast<size_t>(e)];
        }
      }
      const size_t kk = static_cast<size_t>(k);
      lb[col] = diag.lower[kk], ub[col] = diag.upper[kk], cost[col] = diag.cost[kk];
    }
    const int r0 = c.rowStageBeg[static_cast<size_t>(s)];
    for (int r = 0; r < diag.nRows; ++r) {
      rhs[r0 + r] = diag.rhs[static_cast<size_t>(r)];
      d->workChar[static_cast<size_t>(r0 + r)] = diag.rowTypes[static_cast<size_t>(r)];
    }
  }
  // Closes the last column, so that beg[j + 1] is valid for every column.
  beg[n] = nnz;
  // Fewer nonzeros than the core model holds, or a different number of columns, means that blocks
  // and core disagree. Success therefore guarantees nnz == core_nnz, which scenario_block relies
  // on.
  return nnz == core_nnz && col == n ? 0 : ZQERR_INTERNAL_ERROR;
}

int scenario_block(SPData *d, deteq_lp &lp, int sc, const std::vector<int> &ctypes,
                   const std::vector<std::string> &rowNames, const std::vector<std::string> &colNames) {
  SPCore &c = d->core;
  double p = 0;
  if (int rc = ZOV_modifyCoreByScenario(&c, &d->stoc, sc, &p)) return rc;
  int nnz = 0;
  if (int rc = gather_scenario(d, nnz)) return rc;
  // Scenario sc owns n consecutive columns and m consecutive rows. With n = 3 and m = 2, scenario
  // 2 has columns 6 to 8 and rows 4 and 5. sp_collect_nac addresses the columns by the same rule.
  const int n = c.numCols, m = c.numRows, c0 = sc * n, r0 = sc * m;
  const int *beg = d->workInt.data(), *rows = beg + n + 1;
  // Using nnz for the offsets is right only because gather_scenario fails unless it equals the
  // core's nonzero count.
  const double *vals = d->workDbl.data(), *lb = vals + nnz, *ub = lb + n, *cost = ub + n, *rhs = cost + n;
  for (int j = 0; j < n; ++j) {
    for (int e = beg[j]; e < beg[j + 1]; ++e) add(lp, r0 + rows[e], c0 + j, vals[e]);
    const size_t at = static_cast<size_t>(c0 + j);
    lp.cost[at] = cost[j] * p, lp.lb[at] = lb[j], lp.ub[at] = ub[j];
    lp.colTypes[at] = static_cast<char>(ctypes[static_cast<size_t>(j)]);
    if (!colNames.empty()) lp.colNames[at] = sp_deteq_name(colNames[static_cast<size_t>(j)].c_str(), "_SC%06d", sc);
  }
  for (int i = 0; i < m; ++i) {
    const size_t at = static_cast<size_t>(r0 + i);
    lp.rhs[at] = rhs[i], lp.rowTypes[at] = d->workChar[static_cast<size_t>(i)];
    if (!rowNames.empty()) lp.rowNames[at] = sp_deteq_name(rowNames[static_cast<size_t>(i)].c_str(), "_SC%06d", sc);
  }
  sp_log(d, 20, "\ndeteqe has %d cons, %d vars, %d (+%d) nonzs after scenario %d", lp.rows, lp.cols,
         static_cast<int>(lp.tVal.size()), nnz, sc);
  return stopped(d);
}

// Quadratic terms of every scenario copy: constraint terms moved to the
// scenario's rows, objective terms weighted by its probability.
int scenario_quadratics(SPData *d, deteq_lp &lp) {
  ZQmodel *core = d->core.coreModel;
  int nq = 0;
  // No core model, a failed query or no quadratic terms all count as nothing to add, not as an
  // error.
  if (!core || model_get_info(core, ZQ_IINFO_NUM_QC_NONZ, &nq) || nq <= 0) return 0;
  std::vector<int> r(static_cast<size_t>(nq)), c1(r), c2(r);
  std::vector<double> v(static_cast<size_t>(nq));
  // The terms are read once from the core model, so every scenario gets the same coefficients;
  // only the weight of the objective terms differs.
  if (int rc = ZQgetQCData(core, r.data(), c1.data(), c2.data(), v.data())) return rc;
  const int S = sp_num_scenarios(d), n = d->core.numCols, m = d->core.numRows;
  for (int sc = 0; sc < S; ++sc) {
    double p = 0;
    if (int rc = ZOV_getProbabilityByScenario(&d->core, &d->stoc, sc, &p)) return rc;
    for (int k = 0; k < nq; ++k) {
      const size_t i = static_cast<size_t>(k);
      lp.qRow.push_back(r[i] < 0 ? -1 : r[i] + sc * m);
      lp.qCol1.push_back(c1[i] + sc * n), lp.qCol2.push_back(c2[i] + sc * n);
      lp.qVal.push_back(r[i] < 0 ? v[i] * p : v[i]);
    }
  }
  return 0;
}

}  // namespace

// The format must take exactly one int. A null base counts as empty, and an overlong result loses
// characters at its end.
std::string sp_deteq_name(const char *base, const char *fmt, int index) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, fmt, index);
  char name[SP_MAX_NAME + 1];
  std::snprintf(name, sizeof name, "%s%s", base ? base : "", suffix);
  return name;
}

// A missing core model or a failed lookup leaves the name empty and is not an error, so the result
// is 0 in every case; names built from an empty one consist of the suffix alone.
int sp_core_names(SPData *d, std::vector<std::string> &rows, std::vector<std::string> &cols) {
  ZQmodel *core = d->core.coreModel;
  rows.assign(static_cast<size_t>(d->core.numRows), "");
  cols.assign(static_cast<size_t>(d->core.numCols), "");
  if (!core) return 0;
  char buf[SP_MAX_NAME + 1];
  for (int i = 0; i < d->core.numRows; ++i)
    if (ZQgetConstraintNamei(core, i, buf) == 0) rows[static_cast<size_t>(i)] = buf;
  for (int j = 0; j < d->core.numCols; ++j)
    if (ZQgetVariableNamej(core, j, buf) == 0) cols[static_cast<size_t>(j)] = buf;
  return 0;
}

int sp_collect_implicit(SPData *d, deteq_lp &lp, bool names) {
  SPCore &c = d->core;
  const SPEventTree &ev = d->stoc;
  int rows = 0, cols = 0;
  if (int rc = ZOV_getStocInfo(d, 13232, -1, &rows)) return rc;
  if (int rc = ZOV_getStocInfo(d, 13230, -1, &cols)) return rc;
  size_lp(lp, rows, cols, names);
  std::vector<std::string> rowNames, colNames;
  if (names) sp_core_names(d, rowNames, colNames);
  std::vector<int> path;
  for (int s = 0; s < c.numStages; ++s)
    for (int j = ev.stageStart[static_cast<size_t>(s)]; j < ev.stageStart[static_cast<size_t>(s) + 1]; ++j) {
      path.clear();
      // Climbs from j to the root, whose parent is negative. Node 4 with parent 1 gives 4, 1, 0.
      // node_block depends on this order, and a path that does not end in node 0 shows a broken
      // tree.
      for (int a = j; a >= 0; a = ev.parent[static_cast<size_t>(a)]) path.push_back(a);
      if (path.back() != 0) return ZQERR_INTERNAL_ERROR;
      if (int rc = node_block(d, lp, j, s, path, rowNames, colNames)) return rc;
    }
  return 0;
}

int sp_collect_explicit(SPData *d, deteq_lp &lp, bool names) {
  SPCore &c = d->core;
  const int S = sp_num_scenarios(d), n = c.numCols, m = c.numRows;
  int nac = 0;
  if (int rc = ZOV_getNumNAC(d, &nac)) return rc;
  // Room for the non-anticipativity rows is reserved behind the S * m scenario rows but not filled
  // here: they remain empty equalities with right-hand side 0 until sp_collect_nac adds their
  // entries.
  size_lp(lp, S * m + nac, S * n, names);
  std::vector<std::string> rowNames, colNames;
  if (names) sp_core_names(d, rowNames, colNames);
  std::vector<int> ctypes(static_cast<size_t>(n), 'C');
  if (c.coreModel && c.coreModel->vartype)
    for (int j = 0; j < n; ++j) ctypes[static_cast<size_t>(j)] = c.coreModel->vartype[j];
  // Each scenario is loaded into the shared core and copied out before the next one replaces it,
  // so the order within scenario_block matters.
  for (int sc = 0; sc < S; ++sc)
    if (int rc = scenario_block(d, lp, sc, ctypes, rowNames, colNames)) return rc;
  return scenario_quadratics(d, lp);
}

int sp_collect_nac(SPData *d, deteq_lp &lp, bool names) {
  const SPCore &c = d->core;
  const SPEventTree &ev = d->stoc;
  const int T = c.numStages, n = c.numCols;
  if (T < 2) return 0;
  const int total = ev.stageStart[static_cast<size_t>(T)], last = ev.stageStart[static_cast<size_t>(T) - 1];
  // Continues right after the scenario rows, so sp_collect_explicit must have sized lp first.
  int row = sp_num_scenarios(d) * c.numRows;
  int nacIndex = 0;
  sp_log(d, 6, "\nAdding non-anticipativity constraints ...\n");
  // The last stage is left out: each of its nodes belongs to a single scenario and has nothing to
  // tie.
  for (int j = 0; j + 1 < T; ++j) {
    const int cols = c.stageCols[static_cast<size_t>(j)], c0 = c.colStageBeg[static_cast<size_t>(j)];
    if (cols > c.maxStageCols) return ZQERR_INTERNAL_ERROR;
    const int end = ev.stageStart[static_cast<size_t>(j) + 1];
    for (int k = ev.stageStart[static_cast<size_t>(j)]; k < end; ++k) {
      // A scenario's number is its leaf's index minus the first leaf's. The leaves under a node
      // are consecutive, so scenarios a to next - 1 pass through node k, where next is the first
      // scenario of the following node or, for the stage's last node, the number of scenarios. In
      // the tree 0 | 1,2 | 3,4,5,6 the root ties (0,1), (0,2), (0,3), node 1 ties (0,1) and node 2
      // ties (2,3).
      const int a = leaf_below(ev, last, k) - last;
      const int next = (k + 1 < end ? leaf_below(ev, last, k + 1) : total) - last;
      for (int b = a + 1; b < next; ++b) {
        for (int i = 0; i < cols; ++i, ++row) {
          // Each row states x_a - x_b = 0 for one column. Pairing every scenario with the first
          // one is enough to make them all equal.
          add(lp, row, a * n + c0 + i, 1.0);
          add(lp, row, b * n + c0 + i, -1.0);
          lp.rowTypes[static_cast<size_t>(row)] = 'E';
          lp.rhs[static_cast<size_t>(row)] = 0.0;
          if (names) lp.rowNames[static_cast<size_t>(row)] = sp_deteq_name("", "NAC%08d", nacIndex);
          ++nacIndex;
        }
        sp_log(d, 20, "\nLinking scens %d & %d in stage %d, deteqe has %d cons, %d vars, %d (+%d) nonzs", a, b, j,
               row, lp.cols, static_cast<int>(lp.tVal.size()), 2 * cols);
      }
    }
    // Polled once per stage here, not after each pair.
    if (int rc = stopped(d)) return rc;
  }
  // lp.rows was sized with the count from ZOV_getNumNAC, so ending on any other row means that
  // count and this walk over the tree disagree.
  return row == lp.rows ? 0 : ZQERR_INTERNAL_ERROR;
}

int sp_load_deteq(SPData *d, const deteq_lp &lp, ZQmodel *m) {
  const size_t nnz = lp.tVal.size();
  std::vector<int> beg(static_cast<size_t>(lp.cols) + 1, 0), rows(nnz);
  std::vector<double> vals(nnz);
  // A counting sort by column. Counts go one place to the right, so that the running sum turns
  // them into column starts: triplets in columns 1, 0, 1 give 0, 1, 2 and then 0, 1, 3.
  for (int col : lp.tCol) ++beg[static_cast<size_t>(col) + 1];
  for (int j = 0; j < lp.cols; ++j) beg[static_cast<size_t>(j) + 1] += beg[static_cast<size_t>(j)];
  // The write positions are a copy, because beg itself must still hold the starts when it is
  // loaded. Entries of one column keep the order in which they were collected.
  std::vector<int> fill(beg.begin(), beg.end() - 1);
  for (size_t e = 0; e < nnz; ++e) {
    const int at = fill[static_cast<size_t>(lp.tCol[e])]++;
    rows[static_cast<size_t>(at)] = lp.tRow[e], vals[static_cast<size_t>(at)] = lp.tVal[e];
  }
  const SPCore &c = d->core;
  if (int rc = ZQloadLPData(m, lp.rows, lp.cols, c.objSense, c.objConst, lp.cost.data(), lp.rhs.data(),
                            lp.rowTypes.c_str(), static_cast<int>(nnz), beg.data(), nullptr, vals.data(),
                            rows.data(), lp.lb.data(), lp.ub.data()))
    return rc;
  // Types are loaded only when some column is not continuous, and after the linear data, which
  // creates the columns they refer to.
  if (lp.colTypes.find_first_not_of('C') != std::string::npos)
    if (int rc = ZQloadVarType(m, lp.colTypes.c_str())) return rc;
  if (!lp.qVal.empty())
    if (int rc = ZQloadQCData(m, static_cast<int>(lp.qVal.size()), lp.qRow.data(), lp.qCol1.data(),
                              lp.qCol2.data(), lp.qVal.data()))
      return rc;
  return 0;
}
