// Split of a matrix core into stage blocks. Rows and columns are put into
// stage order (stable within a stage), a private copy of the core is made in
// that order, the matrix is checked to be block lower triangular (a row of
// stage t uses columns of stages 0..t only), cones and quadratic terms are
// given their stages, and the nonzeros are filed into the T(T+1)/2 blocks
// (t, s), s <= t, with the bounds, costs, right-hand sides and types on the
// diagonal blocks.
#include <algorithm>
#include <cstdio>
#include <new>

#include "foundation/lt_time.h"
#include "simplex/poll.h"
#include "model/model_access.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

constexpr int kSplitPollLocation = 18;     // location code of the split's progress poll
constexpr int kMinBlockNonzeros = 100;     // first room of a block's nonzero arrays
constexpr int kQTermGrowth = 500;          // growth of a block's quadratic-term arrays
constexpr int kBlockLogEvery = 100;        // progress line every so many blocks
constexpr int kLogChatty = 10;             // print level of the progress lines
constexpr int kModelTypeInfo = 12952;      // information item: model type

using Stages = std::vector<int>;

// Also true for an empty or one-entry list. When it holds, the sort is skipped and the permutation
// of that axis stays the identity.
bool non_decreasing(const Stages &s) { return std::is_sorted(s.begin(), s.end()); }

// Stable order of positions by stage; the stages move along.
void sort_by_stage(Stages &stage, std::vector<int> &perm) {
  // The comparator looks stages up by original position, so the stage list must stay untouched
  // until the permutation is sorted. Stages 1,0,1,0 give the permutation 1,3,0,2: the new position
  // k holds the old position perm[k].
  std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
    return stage[static_cast<size_t>(a)] < stage[static_cast<size_t>(b)];
  });
  // The reordered stages go into a second vector because reading and writing the same list would
  // overwrite stages still to be read.
  Stages sorted(stage.size());
  for (size_t k = 0; k < perm.size(); ++k) sorted[k] = stage[static_cast<size_t>(perm[k])];
  stage.swap(sorted);
}

void identity(std::vector<int> &perm, int n) {
  perm.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) perm[static_cast<size_t>(k)] = k;
}

// The loaded stages must cover every row and column with a stage in 0..T-1.
int check_loaded_stages(SPData *d, const SPCore &c) {
  // The lengths are compared before any stage is looked at, since later steps index these lists by
  // row and column number without a bounds check.
  if (static_cast<int>(c.rowStage.size()) != c.numRows ||
      static_cast<int>(c.colStage.size()) != c.numCols) {
    sp_log(d, 1, "\nError: stages of %d rows and %d columns given for a core of %d rows and %d "
                 "columns.\n",
           static_cast<int>(c.rowStage.size()), static_cast<int>(c.colStage.size()), c.numRows,
           c.numCols);
    return ZQERR_SP_CORE_TIME_DATA_INCONSISTENT;
  }
  auto bad = [&](int s) { return s < 0 || s >= c.numStages; };
  if (std::any_of(c.rowStage.begin(), c.rowStage.end(), bad) ||
      std::any_of(c.colStage.begin(), c.colStage.end(), bad)) {
    sp_log(d, 1, "\nError: a row or column has no stage in [0, %d).\n", c.numStages);
    return ZQERR_SP_STAGE_INDEX_INVALID;
  }
  return 0;
}

// Step 2: stage order of rows and columns and the permutations.
int order_by_stage(SPCore &c) {
  SPData *d = c.spData;
  // With both begin lists present the order is taken as given: no permutation is built, and
  // allocate_stage_arrays can derive the stage lists from the begins.
  if (!c.rowStageBeg.empty() && !c.colStageBeg.empty()) return 0;
  // This parameter at 0 refuses stage lists even when they are already sorted, because the test
  // comes before the order is looked at.
  if (d->spPam && d->spPam->core_order_by_stage == 0)
    return ZQERR_SP_UNDERLYING_MODEL_INVALID_TEMPORAL_ORDER;
  if (int rc = check_loaded_stages(d, c)) return rc;
  // Both axes start from the identity so that an axis needing no sort still has a full permutation
  // for the inverses below and for the model copy.
  identity(c.rowPerm, c.numRows);
  identity(c.colPerm, c.numCols);
  if (!non_decreasing(c.rowStage)) {
    sp_log(d, 1, "\nTemporal-ordering rows...");
    sort_by_stage(c.rowStage, c.rowPerm);
  }
  if (!non_decreasing(c.colStage)) {
    sp_log(d, 1, "\nTemporal-ordering columns...");
    sort_by_stage(c.colStage, c.colPerm);
  }
  c.rowPos.resize(c.rowPerm.size());
  c.colPos.resize(c.colPerm.size());
  ZOV_invperm(c.rowPerm.data(), c.rowPos.data(), c.numRows);
  ZOV_invperm(c.colPerm.data(), c.colPos.data(), c.numCols);
  // The begins are found by binary search, so this must come after both sorts. The permuted flag
  // is set only once it has succeeded, and also when both permutations are identities.
  if (int rc = ZOV_buildStageBeg(&c, 1)) return rc;
  c.flags |= SPC_PERMUTED;
  return 0;
}

// Needs sorted stages. The result has T + 1 entries, and a stage without members begins where the
// next one does: stages 0,0,2 with T = 3 give 0,2,2,3.
void begins_from_sorted(const Stages &stage, int T, int n, std::vector<int> &beg) {
  beg.assign(static_cast<size_t>(T) + 1, n);
  for (int t = 0; t < T; ++t)
    beg[static_cast<size_t>(t)] = static_cast<int>(
        std::lower_bound(stage.begin(), stage.end(), t) - stage.begin());
  beg[static_cast<size_t>(T)] = n;
}

// The reverse of begins_from_sorted: begins 0,2,2,3 with n = 3 give stages 0,0,2. The test on n
// keeps a begin beyond the list from writing past its end.
void stages_from_begins(const std::vector<int> &beg, int T, int n, Stages &stage) {
  stage.assign(static_cast<size_t>(n), 0);
  for (int t = 0; t < T; ++t)
    for (int k = beg[static_cast<size_t>(t)]; k < beg[static_cast<size_t>(t) + 1] && k < n; ++k)
      stage[static_cast<size_t>(k)] = t;
}

bool is_identity(const std::vector<int> &perm) {
  for (size_t k = 0; k < perm.size(); ++k)
    if (perm[k] != static_cast<int>(k)) return false;
  return true;
}

// Step 4: the core copy in stage order.
int make_core_copy(SPCore &c, ZQmodel *model) {
  sp_log(c.spData, 1, "\nCreating average model...");
  int rc = 0;
  // A core already in stage order is copied as it stands (the permuted copy
  // takes linear models only).
  const bool moved = c.permuted() && !(is_identity(c.rowPerm) && is_identity(c.colPerm));
  ZQmodel *copy = moved ? ZQcopyPermutedModel(model, 0, c.rowPerm.data(), c.colPerm.data(), &rc, &c)
                        : ZQcopyModel(model, &rc);
  // A null copy counts as a failure even when the copy routine left its code at 0.
  if (!copy) return rc ? rc : ZQERR_INTERNAL_ERROR;
  // The copy is handed to the core before the next call can fail, so that sp_settle_core_model
  // finds it and deletes it after an error.
  c.coreModel = copy;
  return ZQtransposeA(copy);
}

// Step 6: the per-stage arrays the later layers fill.
void allocate_stage_arrays(SPCore &c) {
  const size_t T = static_cast<size_t>(c.numStages);
  // Each array is allocated only when empty, so contents put there earlier survive this step.
  if (c.blocks.empty()) c.blocks.resize(static_cast<size_t>(c.numBlocks));
  // Each row has one entry more than there are stages: entries 0..T-1 flag the blocks with
  // nonzeros, entry T counts them.
  if (c.blockPattern.empty()) c.blockPattern.assign(T, std::vector<int>(T + 1, 0));
  if (c.stageNonzeros.empty()) c.stageNonzeros.assign(T, 0);
  if (c.stageInts.empty()) c.stageInts.assign(T, 0);
  if (c.stageOutcomeProduct.empty()) c.stageOutcomeProduct.assign(T, 0.0);
  if (c.stageSampleSize.empty()) c.stageSampleSize.assign(T, -1);
  if (c.stageQTerms.empty()) c.stageQTerms.assign(T, 0);
  // From here on rowStage and colStage are indexed by the positions of the copy, so a core given
  // only by its begins needs them filled before the matrix is checked.
  if (c.rowStage.empty() && c.colStage.empty()) {
    stages_from_begins(c.rowStageBeg, c.numStages, c.numRows, c.rowStage);
    stages_from_begins(c.colStageBeg, c.numStages, c.numCols, c.colStage);
  }
}

// Step 7: every nonzero of a column of a later stage than its row is named.
bool block_angular(SPCore &c) {
  const ZQmodel *m = c.coreModel;
  bool ok = true;
  for (int j = 0; j < m->nvars; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      const int i = m->arow[k];
      const int rs = c.rowStage[static_cast<size_t>(i)], cs = c.colStage[static_cast<size_t>(j)];
      // A violation does not stop the split. Such an entry belongs to no block (t, s) with s <= t,
      // so it is missing from the final count, and verdict uses this result to choose the error
      // code.
      if (cs > rs) {
        ok = false;
        sp_log(c.spData, 2,
               "\n*** Warning: Block angularity of core matrix is violated by A(%d,%d), "
               "(rstg,cstg):(%d,%d).",
               i, j, rs, cs);
      }
    }
  return ok;
}

// Step 8: the stage of every cone.
int cone_stages(SPCore &c) {
  c.numCones = c.coreModel->ncones;
  if (c.numCones == 0) return 0;
  c.coneStage.assign(static_cast<size_t>(c.numCones), 0);
  if (int rc = ZOV_getConeStages(&c, c.coneStage.data())) return rc;
  for (int k = 0; k < c.numCones; ++k) {
    std::printf("\nCone %d belongs to stage: %d", k, c.coneStage[static_cast<size_t>(k)]);
    // ZOV_getConeStages leaves -1 for a cone whose columns lie in more than one stage; no single
    // diagonal block could hold it.
    if (c.coneStage[static_cast<size_t>(k)] < 0) return ZQERR_NOT_SUPPORTED;
  }
  return 0;
}

void copy_range(std::vector<double> &to, const double *from, int beg, int n) {
  to.assign(from + beg, from + beg + n);
}

// The cones of stage t appended to its diagonal block.
int add_stage_cones(SPCore &c, SPStageBlock &b, int t) {
  std::vector<int> cols;
  for (int k = 0; k < c.numCones; ++k) {
    if (c.coneStage[static_cast<size_t>(k)] != t) continue;
    char type = 0;
    double par = 0;
    int n = 0;
    // The first call asks for the column count only, the second fetches the columns into a buffer
    // of that size. The buffer keeps at least one entry, so its address is not null for a cone
    // without columns.
    if (int rc = ZQgetConeDatai(c.coreModel, k, &type, &par, &n, nullptr)) return rc;
    cols.resize(static_cast<size_t>(std::max(n, 1)));
    if (int rc = ZQgetConeDatai(c.coreModel, k, &type, &par, &n, cols.data())) return rc;
    // The leading 0 is pushed with the first cone only. A block with cones thus has nCones + 1
    // begins, and a block without cones has none.
    if (b.coneBeg.empty()) b.coneBeg.push_back(0);
    b.coneTypes.push_back(type);
    b.conePar.push_back(par);
    // Columns are stored relative to the stage: with a stage beginning at column 5, core column 7
    // becomes 2.
    for (int q = 0; q < n; ++q)
      b.coneCols.push_back(cols[static_cast<size_t>(q)] - c.colStageBeg[static_cast<size_t>(t)]);
    b.coneNnz += n;
    b.coneBeg.push_back(b.coneNnz);
    ++b.nCones;
  }
  return 0;
}

// Step 9: headers of every block, data of the diagonal blocks.
int block_headers(SPCore &c) {
  const ZQmodel *m = c.coreModel;
  for (int t = 0; t < c.numStages; ++t)
    for (int s = 0; s <= t; ++s) {
      SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(t, s))];
      // The width of a block comes from its column stage s and the height from its row stage t, so
      // an off-diagonal block is in general not square.
      b.nCols = c.stageCols[static_cast<size_t>(s)];
      b.nRows = c.stageRows[static_cast<size_t>(t)];
      c.maxStageRows = std::max(c.maxStageRows, b.nRows);
      c.maxStageCols = std::max(c.maxStageCols, b.nCols);
      b.rowStageOfBlock = t;
      b.colStageOfBlock = s;
      b.colBeg.assign(static_cast<size_t>(b.nCols) + 1, 0);
      // Bounds, costs and types belong to a column, right-hand sides and row types to a row. Each
      // lies in exactly one diagonal block, so the off-diagonal blocks stop at their sizes.
      if (s != t) continue;
      const int r0 = c.rowStageBeg[static_cast<size_t>(t)];
      const int c0 = c.colStageBeg[static_cast<size_t>(t)];
      copy_range(b.lower, m->lb, c0, b.nCols);
      copy_range(b.upper, m->ub, c0, b.nCols);
      copy_range(b.cost, m->cost, c0, b.nCols);
      copy_range(b.rhs, m->rhs, r0, b.nRows);
      b.rowTypes.assign(m->contype + r0, m->contype + r0 + b.nRows);
      // A model without a type array is taken as all continuous, so close_blocks counts no
      // integers in it.
      if (m->vartype)
        b.colTypes.assign(m->vartype + c0, m->vartype + c0 + b.nCols);
      else
        b.colTypes.assign(static_cast<size_t>(b.nCols), 'C');
      if (int rc = add_stage_cones(c, b, t)) return rc;
    }
  return 0;
}

void push_qterm(SPStageBlock &b, int row, int c1, int c2, double v) {
  // The four arrays grow together and are not trimmed later, so they can be longer than the number
  // of terms; qCount is the valid length.
  if (b.qCount == b.qCap) {
    b.qCap += kQTermGrowth;
    for (auto *a : {&b.qRow, &b.qCol1, &b.qCol2}) a->resize(static_cast<size_t>(b.qCap));
    b.qVal.resize(static_cast<size_t>(b.qCap));
  }
  const size_t at = static_cast<size_t>(b.qCount++);
  b.qRow[at] = row, b.qCol1[at] = c1, b.qCol2[at] = c2, b.qVal[at] = v;
}

// Step 11: the nonzeros of block (t, s), one pass over its column range.
int fill_block(SPCore &c, int t, int s) {
  const ZQmodel *m = c.coreModel;
  SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(t, s))];
  // A block is filled once. Values already present mean a second filling, which is refused rather
  // than appended to.
  if (!b.nzVal.empty()) return ZQERR_INTERNAL_ERROR;
  const int T = c.numStages;
  // The first guess is an even spread over a T by T grid, with a floor: 9000 nonzeros and T = 3
  // give 1000, while 600 nonzeros give 66 and so 100.
  b.nzCap = std::max(b.nzCap, std::max(kMinBlockNonzeros, m->nnz_used / T / T));
  b.nzVal.resize(static_cast<size_t>(b.nzCap));
  b.nzRow.resize(static_cast<size_t>(b.nzCap));
  b.nzCol.resize(static_cast<size_t>(b.nzCap));
  b.nnz = 0;
  const int r0 = c.rowStageBeg[static_cast<size_t>(t)], r1 = c.rowStageBeg[static_cast<size_t>(t) + 1];
  const int c0 = c.colStageBeg[static_cast<size_t>(s)], c1 = c.colStageBeg[static_cast<size_t>(s) + 1];
  for (int j = c0; j < c1; ++j) {
    // Set before the column's entries are scanned, so a column with nothing in this row range has
    // the same begin as the next one.
    b.colBeg[static_cast<size_t>(j - c0)] = b.nnz;
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      const int i = m->arow[k];
      // The column is scanned in full, and entries of other row stages are left to the other
      // blocks of that column stage.
      if (i < r0 || i >= r1) continue;
      if (b.nnz == b.nzCap) {
        // Doubling always makes room because the capacity starts at 100 or more.
        b.nzCap *= 2;
        b.nzVal.resize(static_cast<size_t>(b.nzCap));
        b.nzRow.resize(static_cast<size_t>(b.nzCap));
        b.nzCol.resize(static_cast<size_t>(b.nzCap));
      }
      b.nzVal[static_cast<size_t>(b.nnz)] = m->acoef[k];
      // Row and column are stored relative to the block's corner: with r0 = 10 and c0 = 4, entry
      // (12, 4) is filed as (2, 0).
      b.nzRow[static_cast<size_t>(b.nnz)] = i - r0;
      b.nzCol[static_cast<size_t>(b.nnz)] = j - c0;
      ++b.nnz;
    }
  }
  // The header's width comes from stageCols, the loop's range from colStageBeg. The two must
  // agree, or the closing begin would not stand right after the last column.
  if (c1 - c0 != b.nCols) return ZQERR_INTERNAL_ERROR;
  b.colBeg[static_cast<size_t>(b.nCols)] = b.nnz;
  return 0;
}

int fill_blocks(SPCore &c, ZQmodel *host) {
  sp_log(c.spData, 1, "\nGenerating block matrices\n");
  const double start = lt_tic_cputime();
  const lt_time stamp = lt_get_realtime();
  for (int t = 0; t < c.numStages; ++t)
    for (int s = 0; s <= t; ++s) {
      const int b = SPCore::block_of(t, s);
      // The callback and its poll belong to the caller's model, not to the copy. The poll runs
      // before each block, and a negative answer ends the split with the blocks so far only partly
      // filled.
      if (host->cb_progress && timelapsed(host, stamp, kSplitPollLocation, 1, -1.0) < 0)
        return ZQERR_USER_INTERRUPT;
      if (b % kBlockLogEvery == 0) sp_log(c.spData, kLogChatty, "\nGenerated %d block matrices", b + 1);
      if (int rc = fill_block(c, t, s)) return rc;
    }
  sp_log(c.spData, 1, "\nDone generating %d block matrices, time: %.2f secs \n", c.numBlocks,
         lt_tic_cputime() - start);
  return 0;
}

// Step 12: patterns, exact sizes and per-stage counts; the nonzeros filed.
int close_blocks(SPCore &c, long long *total, int *nonzero_blocks) {
  const int T = c.numStages;
  for (int t = 0; t < T; ++t) {
    for (int s = 0; s <= t; ++s) {
      SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(t, s))];
      // The closing begin must equal the number of entries filed, since readers of colBeg take it
      // as the end of the last column.
      if (b.nnz != b.colBeg[static_cast<size_t>(b.nCols)]) return ZQERR_TOTAL_NONZERO_COUNT;
      if (b.nnz > 0) {
        c.blockPattern[static_cast<size_t>(t)][static_cast<size_t>(s)] = 1;
        ++c.blockPattern[static_cast<size_t>(t)][static_cast<size_t>(T)];
        ++*nonzero_blocks;
        *total += b.nnz;
      }
      // Cuts off the spare room from the growth, so the array sizes equal nnz; a block without
      // nonzeros ends with empty arrays.
      b.nzVal.resize(static_cast<size_t>(b.nnz));
      b.nzRow.resize(static_cast<size_t>(b.nnz));
      b.nzCol.resize(static_cast<size_t>(b.nnz));
      b.nzCap = b.nnz;
      // Sums along the row stage: the count of stage t covers its blocks (t, 0) to (t, t), linking
      // columns of earlier stages included.
      c.stageNonzeros[static_cast<size_t>(t)] += b.nnz;
    }
    // Kept one above the largest count: stages with 4 and 9 nonzeros give 10.
    c.maxStageNonzeros = std::max(c.maxStageNonzeros, c.stageNonzeros[static_cast<size_t>(t)] + 1);
    const SPStageBlock &d = c.blocks[static_cast<size_t>(SPCore::block_of(t, t))];
    // Only the diagonal block carries column types, so each integer or binary column is counted
    // once, in its own stage.
    c.stageInts[static_cast<size_t>(t)] = static_cast<int>(
        std::count_if(d.colTypes.begin(), d.colTypes.end(), [](char x) { return x == 'B' || x == 'I'; }));
  }
  return 0;
}

bool some_stage_without_rows(const SPCore &c) {
  return std::find(c.stageRows.begin(), c.stageRows.end(), 0) != c.stageRows.end();
}

// Step 13: the nonzeros filed must be all of the copy's.
int verdict(SPCore &c, bool angular, long long total, int nonzero_blocks) {
  SPData *d = c.spData;
  const int expected = c.coreModel->nnz_used;
  // The blocks do not overlap, so equal counts mean that no nonzero lies above the diagonal
  // blocks.
  if (total == expected) {
    sp_log(d, 2, "\nCore model (MPS) has %d time stages, %d blocks, %d of which are nzs.",
           c.numStages, c.numBlocks, nonzero_blocks);
    // This flag decides whether the stage lines are printed, so it has to be read before it is
    // cleared below.
    if (!c.instruction())
      for (int t = 0; t < c.numStages; ++t)
        sp_log(d, 3, "\nStage-%d has %d cons, %d vars (%d ints).", t,
               c.stageRows[static_cast<size_t>(t)], c.stageCols[static_cast<size_t>(t)],
               c.stageInts[static_cast<size_t>(t)]);
    sp_log(d, 1, "\n");
    c.flags &= ~SPC_INSTRUCTION;
    // This bit marks success for the other methods: sp_settle_core_model keeps the new copy
    // because of it, and a further ZOV_buildCoreMtrx returns at once.
    c.flags |= SPC_BUILT;
    return 0;
  }
  sp_log(d, 1, "\nError: Expecting %d nonz, found %lld...", expected, total);
  // The causes are tried in this order: a stage without rows, then nonzeros lost although the
  // matrix passed the angularity check, which is an internal error, and last a matrix that is not
  // block angular. A rowless stage 0, accepted earlier, is reported here if the counts differ.
  if (some_stage_without_rows(c)) return ZQERR_SP_NO_ROWS_WERE_ASSIGNED_STAGES;
  if (angular) return ZQERR_INTERNAL_ERROR;
  sp_log(d, 1, "\nError: Core matrix is not block angular.");
  return ZQERR_TOTAL_NONZERO_COUNT;
}

// Steps 4 to 13 on a core whose stage order is known.
int split(SPCore &c, ZQmodel *model) {
  // The copy comes first because all later steps read the matrix, cones and quadratic terms from
  // coreModel in stage order, not from the caller's model.
  if (int rc = make_core_copy(c, model)) return rc;
  int type = 0;
  if (int rc = model_get_info(model, kModelTypeInfo, &type)) return rc;
  allocate_stage_arrays(c);
  const bool angular = block_angular(c);
  if (int rc = cone_stages(c)) return rc;
  if (int rc = block_headers(c)) return rc;
  c.numQRows = c.coreModel->nqcrows;
  if (c.numQRows > 0) {
    c.qRowTopStage.assign(static_cast<size_t>(c.numQRows), 0);
    // Needs the blocks and stageQTerms to be allocated and the stage begins to be known, as the
    // terms are pushed straight into the blocks.
    if (int rc = ZOV_getQCStages(&c)) return rc;
  }
  if (int rc = fill_blocks(c, model)) return rc;
  long long total = 0;
  int nonzero_blocks = 0;
  if (int rc = close_blocks(c, &total, &nonzero_blocks)) return rc;
  return verdict(c, angular, total, nonzero_blocks);
}

}  // namespace

// The input must hold each of 0..n-1 once and must not share memory with the output. The
// permutation 1,3,0,2 gives 2,0,3,1: old position 0 now stands at 2.
void ZOV_invperm(const int *perm, int *inv, int n) {
  for (int i = 0; i < n; ++i) inv[perm[i]] = i;
}

int ZOV_buildStageBeg(SPCore *core, int rebuild) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  const int T = c.numStages;
  // With rebuild at 0 the begins are left alone and only the stage counts are checked. With any
  // other value both stage lists must already be sorted.
  if (rebuild) {
    begins_from_sorted(c.rowStage, T, c.numRows, c.rowStageBeg);
    begins_from_sorted(c.colStage, T, c.numCols, c.colStageBeg);
  }
  for (int t = 0; t < T; ++t) {
    // Counts not yet set are skipped, not treated as zero.
    if (!c.stageRows.empty() && c.stageRows[static_cast<size_t>(t)] == 0) {
      sp_log(c.spData, 1, "\n***Warning: No rows were assigned to stage %d.\n", t);
      // Stage 0 may be without rows (a first stage of decisions only).
      if (t > 0) return ZQERR_SP_NO_ROWS_WERE_ASSIGNED_STAGES;
    }
    if (!c.stageCols.empty() && c.stageCols[static_cast<size_t>(t)] == 0) {
      sp_log(c.spData, 1, "\n***Warning: No columns were assigned to stage %d.", t);
      // A stage without columns is no error here; the flag is tested on entry to
      // ZOV_buildCoreMtrx, which then refuses the core.
      c.flags |= SPC_EMPTY_COL_STAGE;
    }
  }
  return 0;
}

int ZOV_getConeStages(SPCore *core, int *coneStage) {
  if (!core || !core->coreModel || core->colStage.empty() || !coneStage)
    return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *m = core->coreModel;
  std::vector<int> cols, count(static_cast<size_t>(core->numStages));
  for (int k = 0; k < m->ncones; ++k) {
    int n = 0;
    if (int rc = ZQgetConeDatai(m, k, nullptr, nullptr, &n, nullptr)) return rc;
    cols.resize(static_cast<size_t>(std::max(n, 1)));
    if (int rc = ZQgetConeDatai(m, k, nullptr, nullptr, &n, cols.data())) return rc;
    // The counts are per cone, so they are cleared before the columns of each one are tallied by
    // stage.
    std::fill(count.begin(), count.end(), 0);
    for (int q = 0; q < n; ++q) ++count[static_cast<size_t>(core->colStage[static_cast<size_t>(cols[static_cast<size_t>(q)])])];
    coneStage[k] = -1;
    // The cone belongs to the stage that holds all its columns: counts 0,3,0 with n = 3 give stage
    // 1, counts 1,2,0 leave -1. A cone without columns matches every stage and ends with the last
    // one.
    for (int s = 0; s < core->numStages; ++s)
      if (count[static_cast<size_t>(s)] == n) coneStage[k] = s;
  }
  return 0;
}

int ZOV_getQCStages(SPCore *core) {
  if (!core || !core->coreModel) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  const ZQmodel *m = c.coreModel;
  const int T = c.numStages;
  for (int r = 0; r < m->nqcrows; ++r) {
    const int e = m->qc_row[r], cnt = m->qc_cnt[r], beg = m->qc_beg[r];
    // Terms with a negative row have no row stage. They are counted under the last stage, which
    // also lets columns of any stage pass the order test below.
    int g = T - 1;
    if (e >= 0) {
      g = c.rowStage[static_cast<size_t>(e)];
      c.flags |= SPC_QC_ROWS;
    }
    c.stageQTerms[static_cast<size_t>(g)] += cnt;
    for (int q = beg; q < beg + cnt; ++q) {
      if (m->qc_entry_row && m->qc_entry_row[q] != e) return ZQERR_INTERNAL_ERROR;
      const int j1 = m->qc_col1[q], j2 = m->qc_col2[q];
      const int u = c.colStage[static_cast<size_t>(j1)];
      // Both columns of a product must share a stage, because a block stores its column indices
      // relative to a single column stage.
      if (c.colStage[static_cast<size_t>(j2)] != u) return ZQERR_NOT_SUPPORTED;
      if (u > g) return ZQERR_SP_CORE_FILE_MODEL_NOT_TEMPORAL_ORDER;
      // Terms without a row go to the diagonal block of their columns' stage with row -1; the
      // others go to the block of their row's stage and their columns' stage.
      const int rs = e < 0 ? u : c.rowStage[static_cast<size_t>(e)];
      SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(rs, u))];
      const int cb = c.colStageBeg[static_cast<size_t>(u)];
      push_qterm(b, e < 0 ? -1 : e - c.rowStageBeg[static_cast<size_t>(rs)], j1 - cb, j2 - cb,
                 m->qc_val[q]);
      // Ends as the latest column stage among the terms of this quadratic row, starting from the 0
      // set in split.
      c.qRowTopStage[static_cast<size_t>(r)] = std::max(c.qRowTopStage[static_cast<size_t>(r)], u);
    }
  }
  return 0;
}

int ZOV_buildCoreMtrx(SPCore *core, ZQmodel *model) {
  if (!core || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  if (c.flags & SPC_EMPTY_COL_STAGE) return ZQERR_SP_NO_COLUMNS_WERE_ASSIGNED_STAGES;
  if (c.flags & SPC_BUILT) return 0;
  // The previous model is held here while the split works on an empty slot, so that it can be put
  // back if a step fails.
  ZQmodel *set_aside = c.coreModel;
  c.coreModel = nullptr;
  c.objSense = model->objsense;
  c.objConst = model->objconst;
  c.numCols = model->nvars;
  c.numRows = model->ncons;
  // One block for each pair s <= t: 3 stages give 6.
  c.numBlocks = c.numStages * (c.numStages + 1) / 2;
  int rc = 0;
  try {
    rc = order_by_stage(c);
    if (!rc) rc = split(c, model);
  } catch (const std::bad_alloc &) {
    // Turned into a code here so that the settling below still runs when an array cannot be
    // allocated.
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // A failed split keeps the copy it replaced.
  sp_settle_core_model(c, set_aside);
  return rc;
}

void sp_settle_core_model(SPCore &c, ZQmodel *set_aside) {
  // The built flag alone decides, not a return code. Exactly one of the two models stays with the
  // core: the new copy after success, the one set aside otherwise; the other is deleted.
  if (c.flags & SPC_BUILT) {
    ZQdeleteModel(&set_aside);
  } else {
    ZQdeleteModel(&c.coreModel);
    c.coreModel = set_aside;
  }
}
