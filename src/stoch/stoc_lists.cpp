// Collection of the stochastic elements of a split core, once per record,
// when the event tree is initialised. Every event and every explicit
// scenario node marks the elements it changes; each marked element is then
// visited once, in a fixed order, and filed in the parameter list (its index
// there is the stochastic parameter index every later layer uses), in the
// realization lists that core instances load outcomes through and put the
// defaults back from, and in the reset lists at model positions. Then the
// stochastic rows are gathered and the per-kind counts summed, which also
// checks that every stage after the first has a stochastic element.
#include <algorithm>
#include <new>

#include "instruct/store.h"
#include "stoch/event_tree.h"
#include "tarvo.h"

namespace {

constexpr int kListGrowth = 20;      // growth of realization lists and the parameter list
constexpr int kFirstOccurrence = -999;  // occurrence asked of an element's first place
constexpr int kKind710 = 710, kKind711 = 711;  // further transformation blocks, not supported

using Marks = std::vector<std::vector<char>>;

// Mark arrays of a matrix core: per stage bounds, costs and right-hand
// sides, per block its nonzeros.
struct mat_marks {
  // Marks are addressed the way the collectors read them back: the first four by stage and then by
  // local column or row of the diagonal block, coef by block number and then by position in that
  // block's nonzero array, not by row or column.
  Marks lower, upper, cost, rhs, coef;
};

// Both collectors test this before anything is filed, so an event of these kinds ends the whole
// collection with ZQERR_NOT_SUPPORTED.
bool kind_unsupported(int kind) {
  return kind == SP_EVENT_LINTRAN_BLOCK || kind == kKind710 || kind == kKind711;
}

// Marking is idempotent: an element named by several events or realizations still ends up as one
// mark and is collected once. A position outside the array is reported instead of written.
int mark_at(std::vector<char> &m, int p) {
  if (p < 0 || p >= static_cast<int>(m.size())) return ZQERR_INTERNAL_ERROR;
  m[static_cast<size_t>(p)] = 1;
  return 0;
}

// Any code other than BOTH and UPPER lands on the lower bound, so callers must have screened the
// code first. They must also have checked t, because the stage is used as an index without a test
// here.
int mark_bound(Marks &lower, Marks &upper, int t, int p, int code) {
  const size_t s = static_cast<size_t>(t);
  if (code == SP_ADDR_BOTH) {
    if (int rc = mark_at(lower[s], p)) return rc;
    return mark_at(upper[s], p);
  }
  return mark_at(code == SP_ADDR_UPPER ? upper[s] : lower[s], p);
}

// The code decides which address counts. Right-hand sides, bounds and costs lie on the diagonal
// and are found by stage and position alone, so b is not looked at for them; the remaining codes
// fall to the default case and are taken as coefficients, the only place where b must be a valid
// block.
int mark_matrix(mat_marks &m, int b, int p, int code, int t) {
  if (p < 0 || code == SP_ADDR_SPAR) return ZQERR_INTERNAL_ERROR;
  if (t < 0 || t >= static_cast<int>(m.rhs.size())) return ZQERR_INTERNAL_ERROR;
  const size_t s = static_cast<size_t>(t);
  switch (code) {
    case SP_ADDR_RHS: return mark_at(m.rhs[s], p);
    case SP_ADDR_BOTH:
    case SP_ADDR_UPPER:
    case SP_ADDR_LOWER: return mark_bound(m.lower, m.upper, t, p, code);
    case SP_ADDR_OBJ: return mark_at(m.cost[s], p);
    default:
      if (b < 0 || b >= static_cast<int>(m.coef.size())) return ZQERR_INTERNAL_ERROR;
      return mark_at(m.coef[static_cast<size_t>(b)], p);
  }
}

// Calls `mark(block, pos, code, stage)` for every element of every event
// and every explicit scenario node.
template <typename Mark>
int mark_all(const SPEventTree &ev, int T, Mark mark) {
  // The callback's last two arguments carry the event and, for a block event, the realization
  // number on its first element only (-1 on the rest), so that a callback can act once per
  // realization. The callbacks passed in by the two collectors make no use of them.
  for (int k = 0; k < ev.numEvents; ++k) {
    const SPEvent &e = ev.events[static_cast<size_t>(k)];
    if (kind_unsupported(e.kind)) return ZQERR_NOT_SUPPORTED;
    int rc = 0;
    if (e.kind == SP_EVENT_DISCRETE && e.discrete) {
      rc = mark(e.discrete->block, e.discrete->pos, e.discrete->kind, e.stage, &e, -1);
    } else if (e.kind == SP_EVENT_BLOCK && e.blockDist) {
      // All realizations are walked, not just the first, because outcomes of one block may list
      // different elements, and an element missed here would get no parameter index. The !rc tests
      // stop both loops at the first error.
      for (int r = 0; r < e.blockDist->nReal && !rc; ++r) {
        const SPBlockRealization &re = e.blockDist->reals[static_cast<size_t>(r)];
        for (int l = 0; l < re.n && !rc; ++l) {
          const size_t i = static_cast<size_t>(l);
          rc = mark(re.block[i], re.pos[i], re.kind[i], e.stage, &e, l == 0 ? r : -1);
        }
      }
    } else if (e.param) {
      rc = mark(e.param->block, e.param->pos, e.param->kind, e.stage, nullptr, -1);
    }
    if (rc) return rc;
  }
  // Explicit nodes are optional: without a tree, or with one that has no stage lists, the marks
  // from the events are the full result. Node elements are marked under the stage whose list holds
  // the node.
  const SPScenarioTree *tree = ev.scenarios.get();
  if (!tree || T <= 0 || tree->stageNodes.empty()) return 0;
  for (int t = 0; t < T; ++t)
    for (const SPScenarioNode *n : tree->stageNodes[static_cast<size_t>(t)])
      for (int l = 0; l < n->n; ++l) {
        const size_t i = static_cast<size_t>(l);
        if (int rc = mark(n->block[i], n->pos[i], n->kind[i], t, nullptr, -1)) return rc;
      }
  return 0;
}

// Each array starts all zero, which means unmarked. sizes must hold at least count entries.
void size_marks(Marks &m, size_t count, const std::vector<int> &sizes) {
  m.resize(count);
  for (size_t k = 0; k < count; ++k) m[k].assign(static_cast<size_t>(sizes[k]), 0);
}

// Gives the column or row count of block (t, t) for each stage; these are the lengths of the
// stage-wise mark arrays, so mark_at's range test matches the block's own arrays.
std::vector<int> diagonal_sizes(const SPCore &c, bool rows) {
  std::vector<int> n(static_cast<size_t>(c.numStages));
  for (int t = 0; t < c.numStages; ++t) {
    const SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(t, t))];
    n[static_cast<size_t>(t)] = rows ? b.nRows : b.nCols;
  }
  return n;
}

void allocate_marks(const SPCore &c, mat_marks &m) {
  const size_t T = static_cast<size_t>(c.numStages);
  const std::vector<int> cols = diagonal_sizes(c, false), rows = diagonal_sizes(c, true);
  size_marks(m.lower, T, cols);
  size_marks(m.upper, T, cols);
  size_marks(m.cost, T, cols);
  size_marks(m.rhs, T, rows);
  std::vector<int> nnz(c.blocks.size());
  for (size_t w = 0; w < c.blocks.size(); ++w) nnz[w] = c.blocks[w].nnz;
  size_marks(m.coef, c.blocks.size(), nnz);
}

// The lists a collector builds, stored in the core only when it succeeds.
struct lists {
  // Index rules: coef runs by block, coefReset by block column as numbered by ZOV_getBlockColCnt,
  // and the others by stage. Building them apart means an error return leaves the core's previous
  // lists in place; entries of the parameter list are not held back this way, they go straight
  // into the core.
  std::vector<SPRealz> coef, lower, upper, cost, rhs, rowPar, objPar;
  std::vector<SPRealz> coefReset, lowerReset, upperReset, costReset, rhsReset, rowParReset,
      objParReset;
};

// The two zeros fill arguments that ZOV_saveAsRealz does not read.
int add(SPRealz &l, int block, int pos, double value) {
  return ZOV_saveAsRealz(&l, pos, 0, block, 0, value);
}

// Step 5 and 6 of the matrix collector: coefficients, then the block-column
// copy of every nonzero when at least one is stochastic.
int collect_coefficients(SPCore &c, const mat_marks &m, lists &L) {
  // The loop order fixes the parameter numbering: by row stage t, then column stage s, then
  // nonzero position. Changing it would renumber the stochastic parameters.
  int found = 0;
  for (int t = 0; t < c.numStages; ++t)
    for (int s = 0; s <= t; ++s) {
      const int w = SPCore::block_of(t, s);
      const SPStageBlock &b = c.blocks[static_cast<size_t>(w)];
      const std::vector<char> &mk = m.coef[static_cast<size_t>(w)];
      for (int j = 0; j < b.nnz; ++j) {
        if (!mk[static_cast<size_t>(j)]) continue;
        // The value taken here is the one in the core block, so the realization list and the
        // parameter entry both start from the default, not from an outcome.
        const double v = b.nzVal[static_cast<size_t>(j)];
        if (int rc = add(L.coef[static_cast<size_t>(w)], w, j, v)) return rc;
        // A coefficient is identified by its position j among the block's nonzeros together with
        // the block, not by a row and column. Its stage is t, the stage of its row, even when its
        // column belongs to an earlier stage s.
        if (int rc = ZOV_saveAsSpar(&c, j, SP_KIND_COEF, w, t, v)) return rc;
        ++found;
      }
    }
  // Without a stochastic coefficient the copy below is skipped, and coefReset comes out empty.
  if (found == 0) return 0;
  const int T = c.numStages;
  // Counting up to (T, T) reaches past the last block, so each base + col used below has a list.
  c.coefResetCount = ZOV_getBlockColCnt(&c, T, T);
  L.coefReset.resize(static_cast<size_t>(c.coefResetCount));
  for (int t = 0; t < T; ++t)
    for (int s = 0; s <= t; ++s) {
      const int w = SPCore::block_of(t, s);
      const SPStageBlock &b = c.blocks[static_cast<size_t>(w)];
      const int base = ZOV_getBlockColCnt(&c, t, s);
      // Reset entries store model rows: the stage's first row plus the row inside the block. With
      // row0 = 5 and a local row 2, the entry holds 7. Nonzeros without a mark are copied as well,
      // since a column is put back as a whole.
      const int row0 = c.rowStageBeg[static_cast<size_t>(t)];
      // The second condition keeps the read of colBeg[col + 1] inside the array, so a block with
      // an empty colBeg adds nothing.
      for (int col = 0; col < b.nCols && col + 1 < static_cast<int>(b.colBeg.size()); ++col)
        for (int k = b.colBeg[static_cast<size_t>(col)]; k < b.colBeg[static_cast<size_t>(col) + 1]; ++k)
          if (int rc = add(L.coefReset[static_cast<size_t>(base + col)], w,
                           row0 + b.nzRow[static_cast<size_t>(k)], b.nzVal[static_cast<size_t>(k)]))
            return rc;
    }
  return 0;
}

// One marked bound, cost or right-hand side: realization, parameter, reset.
int collect_one(SPCore &c, SPRealz &realz, SPRealz &reset, int R, int t, int at, int model_at,
                int code, double v) {
  // The same value goes to three places with two kinds of position: the realization list and the
  // parameter list use the local one (at), the reset list the model one (model_at). A local column
  // 1 in a stage that starts at model column 3 is thus filed as 1, 1 and 4.
  if (int rc = add(realz, R, at, v)) return rc;
  if (int rc = ZOV_saveAsSpar(&c, at, code, R, t, v)) return rc;
  return add(reset, R, model_at, v);
}

// Step 7: bounds and costs column by column, then right-hand sides.
int collect_diagonal(SPCore &c, const mat_marks &m, lists &L) {
  for (int t = 0; t < c.numStages; ++t) {
    const size_t ts = static_cast<size_t>(t);
    // Bounds, costs and right-hand sides are filed under the diagonal block's number, which also
    // keeps equal local positions of different stages apart in the parameter list.
    const int R = SPCore::block_of(t, t);
    const SPStageBlock &b = c.blocks[static_cast<size_t>(R)];
    const int c0 = c.colStageBeg[ts], r0 = c.rowStageBeg[ts];
    // A column with lower bound, upper bound and cost all marked gets three consecutive new
    // parameter indices, in that order, before the next column is looked at.
    for (int S = 0; S < b.nCols; ++S) {
      const size_t j = static_cast<size_t>(S);
      if (m.lower[ts][j])
        if (int rc = collect_one(c, L.lower[ts], L.lowerReset[ts], R, t, S, c0 + S, SP_ADDR_LOWER, b.lower[j]))
          return rc;
      if (m.upper[ts][j])
        if (int rc = collect_one(c, L.upper[ts], L.upperReset[ts], R, t, S, c0 + S, SP_ADDR_UPPER, b.upper[j]))
          return rc;
      if (m.cost[ts][j])
        if (int rc = collect_one(c, L.cost[ts], L.costReset[ts], R, t, S, c0 + S, SP_ADDR_OBJ, b.cost[j]))
          return rc;
    }
    for (int U = 0; U < b.nRows; ++U)
      if (m.rhs[ts][static_cast<size_t>(U)])
        if (int rc = collect_one(c, L.rhs[ts], L.rhsReset[ts], R, t, U, r0 + U, SP_ADDR_RHS,
                                 b.rhs[static_cast<size_t>(U)]))
          return rc;
  }
  return 0;
}

// Instance state and the per-stage change marks, made with the lists.
void stage_states(SPCore &c, ScenarioDiff *diff, bool matrix) {
  const size_t T = static_cast<size_t>(c.numStages);
  // -1 cannot be a node or scenario index, so the new lists start with no scenario recorded as
  // loaded.
  c.stageLoadedNode.assign(T, -1);
  c.loadedScenario = -1;
  c.loadedScenarioProb = -1.0;
  if (!diff) return;
  // Only a matrix core gets the per-column pointers, and only if there are none yet; existing ones
  // are kept because overwriting them with null would lose what they point to.
  if (matrix && diff->columnDiff.empty()) diff->columnDiff.assign(static_cast<size_t>(c.numCols), nullptr);
  diff->stageNode.assign(T, -1);
  diff->stageReset.assign(T, 0);
}

int save_mat(SPCore &c, SPEventTree &ev, ScenarioDiff *diff) {
  if (c.blocks.empty()) return ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE;
  mat_marks m;
  allocate_marks(c, m);
  auto mark = [&](int b, int p, int code, int t, const SPEvent *, int) {
    return mark_matrix(m, b, p, code, t);
  };
  // Marking writes only to the local arrays, so an unsupported event or a bad address is found
  // before the core is changed.
  if (int rc = mark_all(ev, c.numStages, mark)) return rc;
  const size_t T = static_cast<size_t>(c.numStages);
  lists L;
  L.coef.resize(c.blocks.size());
  for (auto *v : {&L.lower, &L.upper, &L.cost, &L.rhs, &L.lowerReset, &L.upperReset, &L.costReset,
                  &L.rhsReset})
    v->resize(T);
  // Coefficients come before the diagonal data, which gives them the lower parameter indices.
  if (int rc = collect_coefficients(c, m, L)) return rc;
  if (int rc = collect_diagonal(c, m, L)) return rc;
  // Swapping cannot fail, so once this point is reached the lists change over together; the old
  // ones are released with L.
  c.coefRealz.swap(L.coef), c.lowerRealz.swap(L.lower), c.upperRealz.swap(L.upper);
  c.costRealz.swap(L.cost), c.rhsRealz.swap(L.rhs), c.coefReset.swap(L.coefReset);
  c.lowerReset.swap(L.lowerReset), c.upperReset.swap(L.upperReset);
  c.costReset.swap(L.costReset), c.rhsReset.swap(L.rhsReset);
  stage_states(c, diff, true);
  return 0;
}

// ---------------------------------------------------------------------------
// Instruction core

// A value the core's parameters can take must be in its number list.
int need_number(SPCore &c, double x) { return ZOV_extendNumval(&c, x); }

// The block argument of the marking callback is dropped for this core type: bounds are found by
// stage and column alone.
int mark_instr(SPCore &c, Marks &lower, Marks &upper, int p, int code, int t, const SPEvent *e,
               int real) {
  // Parameter elements need no mark, because collect_instr_params takes the parameters from the
  // core's own table, whether or not an event names them.
  if (code == SP_ADDR_SPAR) {
    (void)e, (void)real;
    return 0;
  }
  if (p < 0) return ZQERR_INTERNAL_ERROR;
  // Only bounds have a place in an instruction core besides its parameters:
  // a coefficient, objective or right-hand side is refused before marking.
  if (code != SP_ADDR_LOWER && code != SP_ADDR_UPPER && code != SP_ADDR_BOTH)
    return ZQERR_INTERNAL_ERROR;
  if (t < 0 || t >= c.numStages) return ZQERR_INTERNAL_ERROR;
  return mark_bound(lower, upper, t, p, code);
}

// The numbers an event's outcomes need: values of parameter elements and
// the probabilities that weigh them.
int event_numbers(SPCore &c, const SPEventTree &ev) {
  // Discrete and block events contribute here; events described by a parametric distribution have
  // no finite outcome list and add nothing.
  for (int k = 0; k < ev.numEvents; ++k) {
    const SPEvent &e = ev.events[static_cast<size_t>(k)];
    if (e.kind == SP_EVENT_DISCRETE && e.discrete && e.discrete->kind == SP_ADDR_SPAR) {
      for (int o = 0; o < e.discrete->n; ++o) {
        if (int rc = need_number(c, e.discrete->values[static_cast<size_t>(o)])) return rc;
        if (int rc = need_number(c, e.discrete->probs[static_cast<size_t>(o)])) return rc;
      }
    } else if (e.kind == SP_EVENT_BLOCK && e.blockDist) {
      for (int r = 0; r < e.blockDist->nReal; ++r) {
        const SPBlockRealization &re = e.blockDist->reals[static_cast<size_t>(r)];
        for (int l = 0; l < re.n; ++l) {
          if (re.kind[static_cast<size_t>(l)] != SP_ADDR_SPAR) continue;
          if (int rc = need_number(c, re.values[static_cast<size_t>(l)])) return rc;
          // The probability belongs to the realization, not to the element, so it is added at most
          // once: a realization of three parameter elements adds three values and one probability.
          if (l == 0)
            if (int rc = need_number(c, e.blockDist->probs[static_cast<size_t>(r)])) return rc;
        }
      }
    }
  }
  const SPScenarioTree *tree = ev.scenarios.get();
  if (!tree) return 0;
  // Explicit nodes add their values only; no node probability is entered here.
  for (const auto &stage : tree->stageNodes)
    for (const SPScenarioNode *n : stage)
      for (int l = 0; l < n->n; ++l)
        if (n->kind[static_cast<size_t>(l)] == SP_ADDR_SPAR)
          if (int rc = need_number(c, n->values[static_cast<size_t>(l)])) return rc;
  return 0;
}

// The marks and copies run over core columns, so local and model position are the same and col is
// passed twice. A column marked in two stages is filed once under each, with different diagonal
// blocks.
int collect_instr_bounds(SPCore &c, const Marks &lower, const Marks &upper, lists &L) {
  for (int t = 0; t < c.numStages; ++t) {
    const size_t ts = static_cast<size_t>(t);
    const int R = SPCore::block_of(t, t);
    for (size_t S = 0; S < lower[ts].size(); ++S) {
      const int col = static_cast<int>(S);
      if (lower[ts][S])
        if (int rc = collect_one(c, L.lower[ts], L.lowerReset[ts], R, t, col, col, SP_ADDR_LOWER,
                                 c.lowerCopy[S]))
          return rc;
      if (upper[ts][S])
        if (int rc = collect_one(c, L.upper[ts], L.upperReset[ts], R, t, col, col, SP_ADDR_UPPER,
                                 c.upperCopy[S]))
          return rc;
    }
  }
  return 0;
}

// Works through the table in order, so parameters are numbered after the bounds filed before them:
// if the list began empty and two bounds were marked, the first parameter with a place gets index
// 2.
int collect_instr_params(SPCore &c, lists &L) {
  for (int k = 0; k < c.stvs->count; ++k) {
    const StoEntry &e = c.stvs->entries[static_cast<size_t>(k)];
    const int t = e.stage;
    // The stage comes from the table, not from the marks, and must be checked before it selects a
    // list.
    if (t < 0 || t >= c.numStages) return ZQERR_SP_STAGE_INDEX_INVALID;
    const size_t ts = static_cast<size_t>(t);
    const double v = e.core_value;
    // A parameter used in both the objective and a constraint goes into both realization lists,
    // but the second call finds it already in the parameter list, so it keeps a single index.
    if (!e.obj_pos.empty())
      if (int rc = collect_one(c, L.objPar[ts], L.objParReset[ts], SP_INSTR_BLOCK, t, k, k,
                               SP_ADDR_SPAR, v))
        return rc;
    if (!e.con_pos.empty())
      if (int rc = collect_one(c, L.rowPar[ts], L.rowParReset[ts], SP_INSTR_BLOCK, t, k, k,
                               SP_ADDR_SPAR, v))
        return rc;
    // The core value is added even for a parameter that has neither place, so the default is in
    // the number list too.
    if (int rc = need_number(c, v)) return rc;
  }
  return 0;
}

int save_instr(SPCore &c, SPEventTree &ev, ScenarioDiff *diff) {
  if (!c.stvs) return ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE;
  Marks lower, upper;
  std::vector<int> cols(static_cast<size_t>(c.numStages), c.numCols);
  // Bounds of an instruction core are kept by core column.
  size_marks(lower, static_cast<size_t>(c.numStages), cols);
  size_marks(upper, static_cast<size_t>(c.numStages), cols);
  // The kinds are tested here, ahead of mark_all's own test, because event_numbers already extends
  // the core's number list; an unsupported event must stop the work before that.
  for (int k = 0; k < ev.numEvents; ++k)
    if (kind_unsupported(ev.events[static_cast<size_t>(k)].kind)) return ZQERR_NOT_SUPPORTED;
  if (int rc = event_numbers(c, ev)) return rc;
  auto mark = [&](int, int p, int code, int t, const SPEvent *e, int real) {
    return mark_instr(c, lower, upper, p, code, t, e, real);
  };
  if (int rc = mark_all(ev, c.numStages, mark)) return rc;
  const size_t T = static_cast<size_t>(c.numStages);
  lists L;
  for (auto *v : {&L.lower, &L.upper, &L.rowPar, &L.objPar, &L.lowerReset, &L.upperReset,
                  &L.rowParReset, &L.objParReset})
    v->resize(T);
  if (int rc = collect_instr_bounds(c, lower, upper, L)) return rc;
  if (int rc = collect_instr_params(c, L)) return rc;
  // Only the lists this core type fills are exchanged; those for coefficients, costs and
  // right-hand sides are left untouched.
  c.lowerRealz.swap(L.lower), c.upperRealz.swap(L.upper);
  c.rowParRealz.swap(L.rowPar), c.objParRealz.swap(L.objPar);
  c.lowerReset.swap(L.lowerReset), c.upperReset.swap(L.upperReset);
  c.rowParReset.swap(L.rowParReset), c.objParReset.swap(L.objParReset);
  stage_states(c, diff, false);
  return 0;
}

template <typename T>
void grow_to(std::vector<T> &v, int cap) {
  // New elements are value-initialized and the old ones are kept, so the vector's size equals the
  // capacity while a separate count says how many entries are in use.
  v.resize(static_cast<size_t>(cap));
}

// An instruction parameter is identified by its number alone, whatever its block. Other entries
// must agree in position, block and code, so the lower and upper bound of one column are two
// entries. The scan is linear over the entries in use.
bool spar_known(const SPSpar &sp, int pos, int code, int block) {
  for (int i = 0; i < sp.numSpars; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (sp.sparPos[k] != pos) continue;
    if (code == SP_ADDR_SPAR ? sp.sparCode[k] == SP_ADDR_SPAR
                             : sp.sparBlock[k] == block && sp.sparCode[k] == code)
      return true;
  }
  return false;
}

// The parallel arrays must keep one common length, since ZOV_saveAsSpar tests a single capacity
// and then writes to several of them. An array added to the entry has to be grown here as well.
void grow_spar(SPSpar &sp) {
  sp.sparCap += kListGrowth;
  grow_to(sp.sparStage, sp.sparCap), grow_to(sp.sparBlock, sp.sparCap);
  grow_to(sp.sparPos, sp.sparCap), grow_to(sp.sparCode, sp.sparCap);
  grow_to(sp.sparValue, sp.sparCap), grow_to(sp.sparWork, sp.sparCap);
  grow_to(sp.sparWorkIndex, sp.sparCap), grow_to(sp.sparMapParam, sp.sparCap);
  grow_to(sp.sparMapEntry, sp.sparCap);
}

// Places to visit for entry i when gathering rows: an instruction parameter
// of a core without LP-element lists is visited at each constraint place.
int row_places(const SPCore &c, const SPSpar &sp, int i) {
  const size_t k = static_cast<size_t>(i);
  // Everything but such a parameter has one place. A parameter number outside the table gives no
  // place, and one used in three constraints gives three, one visit each.
  if (sp.sparCode[k] != SP_ADDR_SPAR || sp.numElemLists > 0 || !c.instruction() || !c.stvs) return 1;
  const int p = sp.sparPos[k];
  if (p < 0 || p >= c.stvs->count) return 0;
  return static_cast<int>(c.stvs->entries[static_cast<size_t>(p)].con_pos.size());
}

int original_index(const SPCore &c, const SPSpar &sp, int i, int occurrence, int *row, int *col) {
  // Reads code, position and block from entry i, so these must be stored before the call.
  const size_t k = static_cast<size_t>(i);
  const int code = sp.sparCode[k];
  // An instruction parameter is addressed by its number.
  const int block = code == SP_ADDR_SPAR ? sp.sparPos[k] : sp.sparBlock[k];
  return ZOV_getOriginalIndex(&c, block, sp.sparPos[k], code, occurrence, row, col);
}

bool row_is_equality(const SPCore &c, int r) {
  // A row counts as an equality only if the core model, its type array and the row index allow the
  // lookup; otherwise the answer is no.
  const ZQmodel *m = c.coreModel;
  return m && m->contype && r < m->ncons && m->contype[r] == 'E';
}

// Visits every (entry, row, column) place of the parameter list.
template <typename Visit>
int visit_rows(const SPCore &c, const SPSpar &sp, Visit visit) {
  // r starts at -1 and places left without a row are passed over, so visit receives only
  // nonnegative rows. The upper limit is for the visitor to check. A nonzero return from it ends
  // the walk and is handed on.
  for (int i = 0; i < sp.numSpars; ++i) {
    const int places = row_places(c, sp, i);
    for (int j = 0; j < places; ++j) {
      int r = -1, col = 0;
      if (int rc = original_index(c, sp, i, j, &r, &col)) return rc;
      if (r >= 0)
        if (int rc = visit(i, r, col)) return rc;
    }
  }
  return 0;
}

// An empty vector means the kind was not collected for this type of core and counts as zero.
int count_of(const std::vector<SPRealz> &v, int k) {
  return v.empty() ? 0 : v[static_cast<size_t>(k)].count;
}

}  // namespace

int ZOV_getBlockColCnt(const SPCore *core, int t, int s) {
  // Columns are numbered block row by block row, and a column of stage i appears in each block row
  // from i on, hence t - i times before block row t. With stage columns {3, 2}, block (0,0) starts
  // at 0, (1,0) at 3 and (1,1) at 3 + 3 = 6.
  int start = 0;
  for (int i = 0; i < t; ++i) start += (t - i) * core->stageCols[static_cast<size_t>(i)];
  for (int i = 0; i < s; ++i) start += core->stageCols[static_cast<size_t>(i)];
  return start;
}

int ZOV_saveAsRealz(SPRealz *list, int pos, int, int block, int, double value) {
  if (!list) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    // Room is made before the count moves, so when memory runs out the entries in use stay as they
    // were. Growth is by a fixed step: the 21st entry of a list that started empty raises the
    // capacity from 20 to 40.
    if (list->count == list->capacity) {
      list->capacity += kListGrowth;
      grow_to(list->block, list->capacity), grow_to(list->pos, list->capacity);
      grow_to(list->value, list->capacity);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const size_t k = static_cast<size_t>(list->count++);
  list->block[k] = block, list->pos[k] = pos, list->value[k] = value;
  return 0;
}

int ZOV_saveAsSpar(SPCore *core, int pos, int code, int block, int stage, double value) {
  if (!core) return 0;
  if (!core->spar) return ZQERR_ILLEGAL_NULL_POINTER;
  SPSpar &sp = *core->spar;
  // A repeated element is a success without effect: the first index, stage and value stand. This
  // lets callers file an element from several lists without checking.
  if (spar_known(sp, pos, code, block)) return 0;
  try {
    if (sp.numSpars == sp.sparCap) grow_spar(sp);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // The slot number is the parameter index, so entries must not be reordered or removed once
  // others refer to them.
  const size_t k = static_cast<size_t>(sp.numSpars++);
  sp.sparPos[k] = pos, sp.sparBlock[k] = block, sp.sparCode[k] = static_cast<signed char>(code);
  sp.sparStage[k] = stage, sp.sparValue[k] = value;
  // -1 in both maps stands for no mapping and remains if the lookup below finds none or fails.
  sp.sparMapParam[k] = sp.sparMapEntry[k] = -1;
  int row = 0, col = 0;
  // The entry is filled in first because original_index reads it back from the list. The row and
  // column it returns are then the key for the mapping lookup.
  int rc = original_index(*core, sp, static_cast<int>(k), kFirstOccurrence, &row, &col);
  if (rc == 0) {
    int param = -1, elem = -1;
    rc = ZOV_getLPmapIndex(core, row, col, &param, &elem, 1);
    if (rc == 0 && param >= 0) sp.sparMapParam[k] = param, sp.sparMapEntry[k] = elem;
  }
  return rc;
}

int ZOV_saveStocParMat(SPCore *core, SPEventTree *events, ScenarioDiff *diff) {
  if (!core || !events) return ZQERR_ILLEGAL_NULL_POINTER;
  // The collector allocates through standard containers; their exceptions are turned into an error
  // code here, so callers see only return values.
  try {
    return save_mat(*core, *events, diff);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_saveStocParInstr(SPCore *core, SPEventTree *events, ScenarioDiff *diff) {
  if (!core || !events) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return save_instr(*core, *events, diff);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_saveAsSrow(SPCore *core, SPSpar *spar, SPSrow *srow) {
  if (!core) return 0;
  if (!srow) return ZQERR_ILLEGAL_NULL_POINTER;
  // The rows are gathered once: a row vector that is already set is refused, as replacing it would
  // drop the vectors it holds.
  if (!srow->rowVec.empty()) return ZQERR_INTERNAL_ERROR;
  if (!spar) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPCore &c = *core;
  const size_t R = static_cast<size_t>(c.numRows);
  try {
    // Two walks over the same places: the first counts the elements per row, the second fills
    // vectors allocated to exactly that size. Both go through visit_rows with the same arguments,
    // which is what keeps the fill within the allocation.
    std::vector<int> counter(R, 0);
    srow->srowList.assign(R, 0);
    srow->numSrows = srow->numEqSrows = 0;
    auto count = [&](int, int r, int) {
      if (r >= c.numRows) return ZQERR_INTERNAL_ERROR;
      // A row enters the list on its first hit only, so srowList is ordered by first visit, not by
      // row number, and just its first numSrows entries are meaningful. A row hit by three
      // elements has a counter of 3 and one list entry.
      if (counter[static_cast<size_t>(r)]++ == 0) {
        srow->srowList[static_cast<size_t>(srow->numSrows++)] = r;
        if (row_is_equality(c, r)) ++srow->numEqSrows;
      }
      return 0;
    };
    if (int rc = visit_rows(c, *spar, count)) return rc;
    std::vector<SVector *> vecs(R, nullptr);
    // Until the swap below the vectors belong to this function as raw pointers, so an error during
    // filling has to free them explicitly.
    auto release = [&]() {
      for (SVector *&v : vecs) ZOV_deleteSVector(&v);
    };
    auto fill = [&](int i, int r, int col) {
      SVector *&v = vecs[static_cast<size_t>(r)];
      if (!v) {
        int err = 0;
        v = ZOV_newSVector(counter[static_cast<size_t>(r)], &err);
        if (!v) return err ? err : ZQERR_OUT_OF_MEMORY;
        v->tag = r;
      }
      // The usual meaning of a sparse vector is changed here: the index is the stochastic
      // parameter index and the value is the column where it sits in row r.
      v->indices[v->length] = i;
      v->values[v->length++] = col;
      return 0;
    };
    if (srow->numSrows > 0)
      if (int rc = visit_rows(c, *spar, fill)) {
        release();
        return rc;
      }
    // Ownership passes to srow. Rows without a stochastic element hold a null pointer, so readers
    // must test for it.
    srow->rowVec.swap(vecs);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  sp_log(c.spData, 1, "\nParsed %d stochastic rows into srow list (#eq:%d).", srow->numSrows,
         srow->numEqSrows);
  return 0;
}

int ZOV_getStocParCounts(SPCore *core, SPEventTree *, ScenarioDiff *diff) {
  if (!core || !core->spData) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  SPInfo &info = c.spData->info;
  // Totals are added to what the info block already holds, so it has to be at zero for this kind
  // of count beforehand; a second call would double them.
  for (int t = 0; t < c.numStages; ++t) {
    int coef = 0;
    if (!c.coefRealz.empty())
      for (int s = 0; s <= t; ++s) coef += c.coefRealz[static_cast<size_t>(SPCore::block_of(t, s))].count;
    const int lo = count_of(c.lowerRealz, t), up = count_of(c.upperRealz, t);
    const int rhs = count_of(c.rhsRealz, t), cost = count_of(c.costRealz, t);
    const int obj = count_of(c.objParRealz, t), row = count_of(c.rowParRealz, t);
    const int sum = coef + lo + up + rhs + cost + obj + row;
    // The first stage is treated the opposite way from the later ones: stochastic elements in
    // stage 0 only raise a warning, while a later stage without them ends the count with an error.
    if (sum > 0 && t == 0)
      sp_log(c.spData, 1,
             "\n***Warning: Stage-%d is not expecting any stochastic parameters,\n***Warning: "
             "except for chance-constrained models...\n",
             0);
    if (sum == 0 && t > 0) {
      sp_log(c.spData, 1, "\n***Warning: No stochastic parameters were found in stage %d", t);
      return ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_ASSIGNED_STAGES;
    }
    info.numLowerPars += lo, info.numUpperPars += up, info.numRhsPars += rhs;
    info.numCostPars += cost, info.numCoefPars += coef;
    info.numObjInstrPars += obj, info.numRowInstrPars += row;
  }
  // The total adds up list entries, so an instruction parameter used in both the objective and a
  // constraint counts twice here although it has one parameter index.
  info.numStocPars = info.numLowerPars + info.numUpperPars + info.numRhsPars + info.numCostPars +
                     info.numCoefPars + info.numObjInstrPars + info.numRowInstrPars;
  if (!diff) return 0;
  // Pairs the address of each pointer in diff with its capacity, so that one loop can create the
  // vectors and store them in place.
  struct {
    SVector **vec;
    int cap;
  } made[] = {{&diff->lowerDiff, info.numLowerPars},
              {&diff->upperDiff, info.numUpperPars},
              {&diff->objDiff, info.numCostPars},
              {&diff->rhsDiff, info.numRhsPars}};
  for (auto &m : made) {
    // A kind without stochastic elements gets no vector, and an existing vector is kept at its old
    // capacity.
    if (m.cap <= 0 || *m.vec) continue;
    int err = 0;
    *m.vec = ZOV_newSVector(m.cap, &err);
    // Vectors made before a failure are already stored in diff and stay with it.
    if (!*m.vec) return err ? err : ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}
