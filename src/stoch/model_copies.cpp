// Small services the stochastic layer and its solvers share: handing every
// parameter block and callback of one model to another (scenario, node and
// equivalent models must behave like the model they came from), the matrix
// and right-hand-side elements an instruction parameter drives (found by
// comparing one row of two probe models), and the sizes and offsets of the
// deterministic equivalents: where a node's rows and columns start in the
// node-wise equivalent, how many non-anticipativity rows the scenario-wise
// one has, the stage aggregation map and a column of the chance-constrained
// direct model.
#include <cmath>
#include <cstring>
#include <new>

#include "model/model_access.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "tarvo.h"

namespace {

constexpr double kProbeValue = 9.8765432154321;  // the second probe model's parameter value
constexpr double kDiffTol = 1e-12;                // smaller differences are none
constexpr int kElemGrowth = 10;                   // growth of an LP-element list

// Copies contents, never the pointer, so each model keeps its own record; if either side has none,
// nothing changes.
template <typename T>
void copy_record(T *dst, const T *src) {
  if (dst && src) *dst = *src;
}

// Scans by elCount because append sizes the arrays to elCap, and entries past the count are only
// padding.
bool listed(const SPLPElemList &l, int row, int col) {
  for (int k = 0; k < l.elCount; ++k)
    if (l.elRow[static_cast<size_t>(k)] == row && l.elCol[static_cast<size_t>(k)] == col) return true;
  return false;
}

int append(SPLPElemList &l, int param, int row, int col, double first, double second) {
  // Catching the allocation failure here, not in the caller, lets row_diffs still reach the loop
  // that clears its dense array.
  try {
    if (l.elCount == l.elCap) {
      l.elCap += kElemGrowth;
      const size_t n = static_cast<size_t>(l.elCap);
      l.elParam.resize(n), l.elRow.resize(n), l.elCol.resize(n);
      l.elSlope.resize(n), l.elBase.resize(n), l.elValue.resize(n);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const size_t k = static_cast<size_t>(l.elCount++);
  l.elParam[k] = param, l.elRow[k] = row, l.elCol[k] = col;
  // The first model holds the parameter at 0 and the second at the probe value, so this equals
  // (second - first) / kProbeValue. With first = 2 and second = 31.6296296462963 the slope is 3
  // and the base 2.
  l.elSlope[k] = (first - second) / -kProbeValue;
  l.elBase[k] = first, l.elValue[k] = second;
  return 0;
}

// In a permuted core the index is first translated to its position, since the stage lookup works
// on positions. An index outside the position table is passed on as it is.
int stage_of(const SPCore &c, int index, int kind) {
  if (c.permuted()) {
    const std::vector<int> &pos = kind == SP_STAGE_OF_ROW ? c.rowPos : c.colPos;
    if (index >= 0 && index < static_cast<int>(pos.size())) index = pos[static_cast<size_t>(index)];
  }
  return ZOV_getStageByRCIndex(&c, index, kind);
}

int mismatch(SPCore &c, const char *what, int param, int expected, int found) {
  sp_log(c.spData, 1, "\nFailure in mapping stoc param (%d) as a %s element.", param, what);
  // The first letter of the element name only picks the message variant; the two differ by a
  // trailing blank.
  sp_log(c.spData, 1, what[0] == 'R' ? "\nExpecting stage %d, found stage %d."
                                     : "\nExpecting stage %d, found stage %d. ",
         expected, found);
  return ZQERR_SP_CORE_TIME_DATA_INCONSISTENT;
}

// A right-hand side has just its row to go by, so that row must lie in the parameter's own stage.
// This is stricter than the test for matrix elements in row_diffs.
int rhs_difference(SPCore &c, int param, int pstage, int row, double r1, double r2, SPLPElemList &l) {
  if (std::fabs(r1 - r2) <= kDiffTol || listed(l, row, SP_ADDR_RHS)) return 0;
  const int rs = stage_of(c, row, SP_STAGE_OF_ROW);
  if (rs != pstage) return mismatch(c, "RHS", param, pstage, rs);
  return append(l, param, row, SP_ADDR_RHS, r1, r2);
}

struct row_read {
  char type = 0;
  double rhs = 0;
  int n = 0;
  std::vector<int> cols;
  std::vector<double> vals;
};

int read_row(ZQmodel *m, int row, row_read &r) {
  // The first call passes no arrays and only learns the length; the second fills the arrays. The
  // extra slot keeps the vectors non-empty for a row without coefficients, so r.n, not the vector
  // size, is the row's length.
  if (int rc = ZQgetLPConstraintDatai(m, row, &r.type, &r.rhs, &r.n, nullptr, nullptr)) return rc;
  r.cols.resize(static_cast<size_t>(r.n) + 1), r.vals.resize(static_cast<size_t>(r.n) + 1);
  return ZQgetLPConstraintDatai(m, row, &r.type, &r.rhs, &r.n, r.cols.data(), r.vals.data());
}

// Expects dense to be all zero on entry, with room for every column index of the row, and leaves
// it zero again once it has been filled. The list may already hold elements from earlier rows;
// those are not added twice.
int row_diffs(SPCore &c, int param, ZQmodel *first, ZQmodel *second, int row, SPLPElemList &l,
              double *dense) {
  row_read a, b;
  if (int rc = read_row(first, row, a)) return rc;
  if (int rc = read_row(second, row, b)) return rc;
  // A parameter may move numbers but not the sense of a row, so two probe models that disagree
  // here are not comparable.
  if (a.type != b.type) return ZQERR_INTERNAL_ERROR;
  int pstage = 0;
  if (int rc = ZOV_getStageByIstv(&c, param, &pstage)) return rc;
  if (int rc = rhs_difference(c, param, pstage, row, a.rhs, b.rhs, l)) return rc;
  for (int k = 0; k < a.n; ++k) dense[a.cols[static_cast<size_t>(k)]] = a.vals[static_cast<size_t>(k)];
  int rc = 0;
  const int rs = stage_of(c, row, SP_STAGE_OF_ROW);
  for (int k = 0; k < b.n && !rc; ++k) {
    const int col = b.cols[static_cast<size_t>(k)];
    // A column the first row lacks reads 0 from dense, so a coefficient that appears only under
    // the probe value gets base 0.
    const double v1 = dense[col], v2 = b.vals[static_cast<size_t>(k)];
    if (std::fabs(v1 - v2) <= kDiffTol || listed(l, row, col)) continue;
    const int cs = stage_of(c, col, SP_STAGE_OF_COL);
    // One matching side is enough: a stage 2 parameter may sit in a stage 2 row under a stage 1
    // column, but not in a stage 3 row under a stage 1 column.
    if (pstage != rs && pstage != cs) {
      rc = mismatch(c, "matrix", param, pstage, cs);
      break;
    }
    rc = append(l, param, row, col, v1, v2);
  }
  // Errors inside the loop above leave it through rc instead of returning, so this reset by the
  // first row's columns is always reached and the work array can serve the next row.
  for (int k = 0; k < a.n; ++k) dense[a.cols[static_cast<size_t>(k)]] = 0;
  return rc;
}

int node_offset(SPData *d, int node, int *offset, bool rows) {
  if (!d || !offset) return ZQERR_ILLEGAL_NULL_POINTER;
  *offset = -1;
  int j = -1;
  if (int rc = ZOV_getStageByNode(&d->core, &d->stoc, node, &j)) return rc;
  // A node without a stage is not an error: the call succeeds and the offset stays -1, which
  // callers have to check.
  if (j < 0) return 0;
  const std::vector<int> &width = rows ? d->core.stageRows : d->core.stageCols;
  if (width.size() < static_cast<size_t>(d->core.numStages)) return ZQERR_INFO_NOT_AVAILABLE;
  long long off = 0;
  // Whole earlier stages come first, then the earlier nodes of the node's own stage. With widths 3
  // and 2, one root and stage 1 starting at node 1, node 2 gets 1*3 + (2-1)*2 = 5.
  for (int t = 0; t < j; ++t)
    off += static_cast<long long>(sp_stage_nodes(d, t)) * width[static_cast<size_t>(t)];
  off += static_cast<long long>(node - d->stoc.stageStart[static_cast<size_t>(j)]) *
         width[static_cast<size_t>(j)];
  if (off > INT_MAX) return ZQERR_INTERNAL_ERROR;
  *offset = static_cast<int>(off);
  return 0;
}

// The leaf reached from node k through first children.
int first_leaf(const SPEventTree &ev, int last_start, int k) {
  while (k < last_start) k = ev.childStart[static_cast<size_t>(k)];
  return k;
}

}  // namespace

void ZOV_memCopyPam(ZQmodel *dst, ZQmodel *src) {
  if (!dst || !src) return;
  copy_record(dst->SplexPam_, src->SplexPam_);
  copy_record(dst->NLPPam_, src->NLPPam_);
  copy_record(dst->IISPam_, src->IISPam_);
  copy_record(dst->GOPPam_, src->GOPPam_);
  copy_record(dst->BandBPam_, src->BandBPam_);
  copy_record(dst->SPPam_, src->SPPam_);
  // The library call takes the source first, the reverse of this function's own argument order.
  ZQcopyAllPam(src, dst);
}

// Stops at the first setter that fails, so callbacks set before it stay in place and the log
// dispatcher is copied only after all three succeed.
void ZOV_memCopyCback(ZQmodel *dst, ZQmodel *src) {
  if (!dst || !src) return;
  if (ZQsetModelLogfunc(dst, src->cb_log, src->cb_log_data)) return;
  if (ZQsetCallback(dst, reinterpret_cast<ZQ_CALLBACK_FUNC>(src->cb_progress), src->cb_progress_data))
    return;
  if (ZQsetUsercalc(dst, reinterpret_cast<ZQ_USER_FUNC>(src->cb_userinstruct), src->cb_userinstruct_data))
    return;
  dst->cb_log_dispatch = src->cb_log_dispatch;
}

// The caller supplies work1 zero-filled and indexed by column; the last argument is ignored.
int ZOV_getRowDiffs(SPCore *core, int param, ZQmodel *first, ZQmodel *second, int row,
                    SPLPElemList *list, double *work1, int *) {
  if (!core || !first || !second || !list || !work1) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return row_diffs(*core, param, first, second, row, *list, work1);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_getDeqRowOffsetByNode(SPData *data, int node, int *offset) {
  return node_offset(data, node, offset, true);
}

int ZOV_getDeqColOffsetByNode(SPData *data, int node, int *offset) {
  return node_offset(data, node, offset, false);
}

// A node shared by L leaves needs L - 1 copies of its stage's columns tied together. For a root
// with two children of three leaves each and stage widths 4 and 2, that is 5*4 + 2*2 + 2*2 = 28
// rows.
int ZOV_getNumNAC(SPData *data, int *count) {
  if (!data || !count) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!(data->flags & SP_FLAG_TREE_BUILT))
    if (int rc = ZOV_buildEventTree(data)) return rc;
  const SPEventTree &ev = data->stoc;
  const SPCore &c = data->core;
  if (ev.childStart.empty()) return ZQERR_INFO_NOT_AVAILABLE;
  const int T = c.numStages, total = ev.stageStart[static_cast<size_t>(T)];
  const int last = ev.stageStart[static_cast<size_t>(T) - 1];
  // Summed in 64 bits; a total beyond INT_MAX is reported as INT_MAX, whereas node_offset returns
  // an error in that case.
  long long n = 0;
  for (int j = 0; j + 1 < T; ++j) {
    const int cols = c.stageCols[static_cast<size_t>(j)];
    if (cols > c.maxStageCols) return ZQERR_INTERNAL_ERROR;
    const int end = ev.stageStart[static_cast<size_t>(j) + 1];
    for (int k = ev.stageStart[static_cast<size_t>(j)]; k < end; ++k) {
      // Leaves are numbered in tree order, so a node's leaves run from its own first leaf up to
      // the first leaf of the next node in the stage, or to the end of the tree for the stage's
      // last node.
      const int next = k + 1 < end ? first_leaf(ev, last, k + 1) : total;
      n += static_cast<long long>(next - first_leaf(ev, last, k) - 1) * cols;
    }
  }
  *count = n > INT_MAX ? INT_MAX : static_cast<int>(n);
  return 0;
}

// Either output may be null, so a caller can ask for the length first and then pass a map with
// room for that many ints.
int ZOV_getStageAggScheme(SPData *data, int *map, int *length) {
  if (!data) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPEventTree &ev = data->stoc;
  if (ev.aggScheme.empty()) return ZQERR_INFO_NOT_AVAILABLE;
  if (length) *length = ev.aggSchemeLen;
  if (map) std::memcpy(map, ev.aggScheme.data(), sizeof(int) * static_cast<size_t>(ev.aggSchemeLen));
  return 0;
}

// Returns 0 for null data, and a set out of range contributes no rows. With 10 core columns, g =
// 1, e = 2, a set of 3 rows, set = 1 and 5 scenarios the result is 10 + 1 + 6 + 5 = 22.
int ZOV_getDsModelColCnt(SPData *data, int set, int e, int g) {
  if (!data) return 0;
  int rows = 0;
  if (set >= 0 && set < data->chance.numSets) rows = data->chance.sets[static_cast<size_t>(set)].nRows;
  // Until the tree has been counted the scenario number is taken as 0, so the set term drops out
  // of the sum.
  const int S = sp_tree_counted(data) ? sp_num_scenarios(data) : 0;
  return data->core.numCols + g + e * rows + set * S;
}
