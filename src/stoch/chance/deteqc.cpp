// The chance-constrained equivalent of a single-stage model: one copy of
// every core column, the rows of each chance-constraint set repeated once for
// every distinct realization of the set's random data (scenarios whose data
// agree within machine epsilon share one), a 0-1 indicator per realization
// that relaxes its rows by the big-M term, and one probability row per set
// that bounds the probability of the relaxed realizations (with a weight, a
// probability-level column carries that probability into the objective).
// Realizations are kept in one ordered tree per set; the bookkeeping that
// maps rows and scenarios onto sets and realizations stays in the data for
// the slack report and the information items. A failed build keeps nothing:
// no model, no tables, no trees, so the next request builds afresh.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "env/env.h"
#include "model/model.h"
#include "model/model_access.h"
#include "simplex/poll.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/core_instances.h"
#include "stoch/deteq/deteq.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

// ---------------------------------------------------------------------------
// Realization trees

int fn_comp_sparlist(const void *a, const void *b) {
  // Only the count and the values take part in the order; start and prob are payload. The key of
  // one set has the same count in each scenario, so the values decide there.
  const SparList *x = static_cast<const SparList *>(a), *y = static_cast<const SparList *>(b);
  if (x->count != y->count) return x->count < y->count ? -1 : 1;
  for (int k = 0; k < x->count; ++k) {
    // The first position that differs by more than the tolerance decides. With keys (1, 5) and (1,
    // 7) position 0 ties and position 1 returns -1.
    if (x->values[k] < y->values[k] - SP_CC_EPS) return -1;
    if (x->values[k] > y->values[k] + SP_CC_EPS) return 1;
  }
  return 0;
}

// The item serves as its own key, which lets a scratch SparList on the caller's side be used for
// lookups.
const void *fn_get_sparlist_ptr(const void *item) { return item; }

// Deep copy, so a stored realization does not change when the scratch key is overwritten for the
// next scenario. The array gets at least one slot, because malloc(0) may return null and an empty
// key would then look like a failed allocation. A null result leaves nothing allocated.
void *fn_make_sparlist(const void *item) {
  const SparList *k = static_cast<const SparList *>(item);
  SparList *n = static_cast<SparList *>(std::malloc(sizeof(SparList)));
  if (!n) return nullptr;
  n->values = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(k->count > 0 ? k->count : 1)));
  if (!n->values) {
    std::free(n);
    return nullptr;
  }
  if (k->count > 0) std::memcpy(n->values, k->values, sizeof(double) * static_cast<size_t>(k->count));
  n->count = k->count, n->capacity = k->capacity, n->start = k->start, n->prob = k->prob;
  return n;
}

void *fn_copy_sparlist(void *, const void *item) { return fn_make_sparlist(item); }

// Releases what fn_make_sparlist allocated: the values first, since their pointer sits inside the
// item.
void fn_free_item(void *item) {
  if (!item) return;
  std::free(static_cast<SparList *>(item)->values);
  std::free(item);
}

void *fn_malloc(size_t size) { return std::malloc(size); }
void fn_free(void *mem) { std::free(mem); }

// Returns the sets to their state before a build while their definition (rows, sense, probability,
// weight) stays. Resetting realTree destroys the items, so SparList pointers collected during the
// build must not be used after this call.
void sp_release_chance_bookkeeping(SPChanceSets &cs) {
  for (int j = 0; j < cs.numSets; ++j) {
    SPChanceSet &s = cs.sets[static_cast<size_t>(j)];
    s.realTree.reset();
    s.scenReal.clear(), s.realCol.clear(), s.realStart.clear(), s.realProb.clear();
    s.deteqCol = -99, s.deteqRow = 0, s.eqBefore = 0;
  }
  cs.rowKind.clear(), cs.colKind.clear(), cs.rowScen.clear(), cs.rowOfSet.clear(), cs.startRow.clear();
  cs.ccSlacks.clear();
  // With the flag down, prepare accepts a new build and sp_cc_indicator answers -1.
  cs.built = false;
  // The key points into keyStore, so it is dropped before the storage goes.
  cs.key = SparList{};
  cs.keyStore.clear();
}

// ---------------------------------------------------------------------------
// Shared steps of both forms

int sp_cc_prepare_sets(SPData *d) {
  sp_log(d, 1, "\nBuilding spar list for each chance-constraint... ");
  SPCore &c = d->core;
  SPChanceSets &cs = d->chance;
  const int nspar = c.spar ? c.spar->numSpars : 0;
  c.spar->sparWorkIndex.assign(static_cast<size_t>(nspar > 0 ? nspar : 1), 0);
  // Running count of equality rows in the sets before the current one. Sets with 2, 0 and 1
  // equality rows get eqBefore 0, 2 and 2; final_set uses it to find the negated rows of scenario
  // 0.
  int eq = 0;
  for (int j = 0; j < cs.numSets; ++j) {
    SPChanceSet &s = cs.sets[static_cast<size_t>(j)];
    // Each chance row must have its list of random parameters, because sp_cc_make_key follows the
    // pointer without a test.
    for (int q : s.rows)
      if (!c.srow || static_cast<size_t>(q) >= c.srow->rowVec.size() || !c.srow->rowVec[static_cast<size_t>(q)])
        return ZQERR_INTERNAL_ERROR;
    tavl *t = tavl_init(fn_comp_sparlist, fn_get_sparlist_ptr, fn_make_sparlist, fn_free_item, fn_copy_sparlist,
                        fn_malloc, fn_free);
    if (!t) return ZQERR_OUT_OF_MEMORY;
    // From here the set owns the tree, so an early return further on leaves its release to
    // sp_release_chance_bookkeeping.
    s.realTree.reset(t, tavl_destroy);
    s.eqBefore = eq;
    for (int q : s.rows) eq += d->model->contype[q] == 'E';
  }
  sp_log(d, 1, "Ok. ");
  return 0;
}

// Fills the shared scratch key with the scenario's values of the parameters that occur in set j,
// in the order the set's rows first mention them. That order is the same for each scenario, which
// makes keys comparable position by position. Rows with parameters {2, 5} and {5, 7} give the
// values of 2, 5 and 7 and a count of 3.
int sp_cc_make_key(SPData *d, int j, const double *values) {
  SPCore &c = d->core;
  SPChanceSets &cs = d->chance;
  const SPChanceSet &s = cs.sets[static_cast<size_t>(j)];
  std::vector<int> &mark = c.spar->sparWorkIndex;
  SparList &key = cs.key;
  key.count = 0;
  for (int q : s.rows) {
    const SVector *v = c.srow->rowVec[static_cast<size_t>(q)];
    for (int e = 0; e < v->length; ++e) {
      const size_t i = static_cast<size_t>(v->indices[e]);
      // A parameter shared by several rows or entries goes in once, so the count cannot pass the
      // number of parameters that keyStore was sized for.
      if (mark[i]) continue;
      mark[i] = 1;
      key.values[key.count++] = values[i];
    }
  }
  // Marks must all be zero again before the next key. Clearing just the ones this set touched
  // keeps the cost tied to the set, not to the whole parameter list.
  for (int q : s.rows) {
    const SVector *v = c.srow->rowVec[static_cast<size_t>(q)];
    for (int e = 0; e < v->length; ++e) mark[static_cast<size_t>(v->indices[e])] = 0;
  }
  return 0;
}

// Looks up the current scratch key in set j's tree, so sp_cc_make_key has to run first for the
// same set. A known realization gains the scenario's probability and keeps its first start: two
// equal scenarios of 0.2 and 0.3 leave one item with 0.5. The returned item belongs to the tree.
int sp_cc_record_key(SPData *d, int j, int start, double p, SparList **item, bool *fresh) {
  SPChanceSet &s = d->chance.sets[static_cast<size_t>(j)];
  tavl *t = s.realTree.get();
  if (tavl_node *n = tavl_find(t, &d->chance.key)) {
    SparList *it = static_cast<SparList *>(n->item);
    it->prob += p;
    *item = it, *fresh = false;
    return 0;
  }
  // The meaning of start is up to the caller: the matrix form passes the first row of the
  // realization, the instruction-list form the number of its indicator variable.
  d->chance.key.start = start, d->chance.key.prob = p;
  tavl_node *n = tavl_insert(t, &d->chance.key, 0);
  if (!n) return ZQERR_OUT_OF_MEMORY;
  *item = static_cast<SparList *>(n->item), *fresh = true;
  return 0;
}

// Numbers each set's realizations by their place in tree order and translates the item pointers
// per scenario into those numbers. It has to run after the last insertion, since a new item can
// land before existing ones and shift their rank. The walk matches the one that fills realCol, so
// rank k indexes realCol, realStart and realProb alike.
int sp_cc_rank_realizations(SPData *d, const std::vector<std::vector<SparList *>> &scenItem) {
  SPChanceSets &cs = d->chance;
  for (int j = 0; j < cs.numSets; ++j) {
    SPChanceSet &s = cs.sets[static_cast<size_t>(j)];
    std::unordered_map<const SparList *, int> rank;
    int k = 0;
    s.realStart.clear(), s.realProb.clear();
    tavl *t = s.realTree.get();
    for (tavl_node *n = tavl_succ(tavl_reset(t)); n && n != t->head; n = tavl_succ(n), ++k) {
      const SparList *it = static_cast<const SparList *>(n->item);
      rank[it] = k;
      s.realStart.push_back(it->start), s.realProb.push_back(it->prob);
    }
    const std::vector<SparList *> &items = scenItem[static_cast<size_t>(j)];
    s.scenReal.assign(items.size(), -1);
    for (size_t sc = 0; sc < items.size(); ++sc) s.scenReal[sc] = rank.at(items[sc]);
  }
  return 0;
}

// Finds the 0-1 column that relaxes set j in scenario s, going from scenario to realization to
// column. Scenarios with the same realization get the same column. The result is -1 before a build
// or for an index out of range, and first_row is then left untouched.
int sp_cc_indicator(const SPData *d, int j, int s, int *first_row) {
  const SPChanceSets &cs = d->chance;
  if (!cs.built || j < 0 || j >= cs.numSets) return -1;
  const SPChanceSet &set = cs.sets[static_cast<size_t>(j)];
  if (s < 0 || static_cast<size_t>(s) >= set.scenReal.size()) return -1;
  const int k = set.scenReal[static_cast<size_t>(s)];
  if (k < 0 || static_cast<size_t>(k) >= set.realCol.size()) return -1;
  // In the matrix form a start of 0 marks the realization of scenario 0, whose rows stay at their
  // core positions; it does not mean that they begin at row 0.
  if (first_row) *first_row = set.realStart[static_cast<size_t>(k)];
  return set.realCol[static_cast<size_t>(k)];
}

int ZOV_getStocParOutcomes(SPData *data, int s, double *values, double *prob) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!data->core.spar) return ZQERR_INTERNAL_ERROR;
  return ZOV_getStocParOutcomesInternal(data, s, values, prob);
}

// ---------------------------------------------------------------------------
// Matrix form

namespace {

constexpr double kIntRange = 2147483647.0;  // sizes from here on do not fit an int
// Codes handed to timelapsed before the build, after each scenario and at the end. The scenario
// loop of the instruction-list form passes the same 18.
constexpr int kBuildLocation = 17, kScenarioLocation = 18, kDoneLocation = 19;

struct row_data {
  std::vector<int> cols;
  std::vector<double> vals;
  double rhs = 0;
  char type = 'E';
};

// Working state of one build, alive only inside build_cc. The counts come from check_sizes: n core
// columns, m core rows, S scenarios, C sets, R chance rows and E equality rows among them.
struct cc_build {
  SPData *d = nullptr;
  int n = 0, m = 0, S = 0, C = 0, R = 0, E = 0;
  // Replaced by the stoc_bigm parameter in prepare before any row uses it.
  double M = 1e8;
  bool names = false;
  deteq_lp lp;
  std::vector<double> outcomes;             // every parameter's value in the scenario
  std::vector<row_data> rows;               // [m] the core rows with the scenario's data
  std::vector<std::string> rowNames, colNames;  // core names (loaded order), empty without names
  // The pointers are borrowed from the realization trees and stay usable only as long as those
  // trees exist.
  std::vector<std::vector<SparList *>> scenItem;  // [C][S] realization of each scenario
};

// Chance rows are listed by their loaded index while the core block may be permuted; an empty
// rowPos means that both orders agree.
int core_row(const SPCore &c, int q) { return c.rowPos.empty() ? q : c.rowPos[static_cast<size_t>(q)]; }

// The core's rows and columns with the scenario loaded, row by row, at core
// positions.
void read_scenario(cc_build &b) {
  const SPCore &c = b.d->core;
  const SPStageBlock &blk = c.blocks[0];
  // Clearing keeps the vectors' capacity, so later scenarios refill the same buffers.
  for (row_data &r : b.rows) r.cols.clear(), r.vals.clear();
  for (int r = 0; r < blk.nRows; ++r) {
    b.rows[static_cast<size_t>(r)].rhs = blk.rhs[static_cast<size_t>(r)];
    b.rows[static_cast<size_t>(r)].type = blk.rowTypes[static_cast<size_t>(r)];
  }
  // Without a full set of column starts there are no nonzeros to read; the rows then keep just
  // their right-hand side and type.
  if (blk.colBeg.size() < static_cast<size_t>(blk.nCols) + 1) return;
  for (int k = 0; k < blk.nCols; ++k)
    for (int e = blk.colBeg[static_cast<size_t>(k)]; e < blk.colBeg[static_cast<size_t>(k) + 1]; ++e) {
      row_data &r = b.rows[static_cast<size_t>(blk.nzRow[static_cast<size_t>(e)])];
      r.cols.push_back(k), r.vals.push_back(blk.nzVal[static_cast<size_t>(e)]);
    }
}

// Appends a row with `sign` times the data of core row r, as type `type`.
int append_row(cc_build &b, int r, double sign, char type, int scen, int set, const std::string &name) {
  const row_data &src = b.rows[static_cast<size_t>(r)];
  // The new row's index is the count before the append. The triplets, the right-hand side, the
  // type, the name and both row maps each grow here, so that they stay in step.
  const int at = b.lp.rows++;
  for (size_t e = 0; e < src.cols.size(); ++e)
    b.lp.tRow.push_back(at), b.lp.tCol.push_back(src.cols[e]), b.lp.tVal.push_back(sign * src.vals[e]);
  b.lp.rhs.push_back(sign * src.rhs);
  b.lp.rowTypes.push_back(type);
  if (b.names) b.lp.rowNames.push_back(name);
  SPChanceSets &cs = b.d->chance;
  cs.rowScen.push_back(scen), cs.rowOfSet.push_back(set);
  return at;
}

std::string row_name(const cc_build &b, int q, int s) {
  if (!b.names) return std::string();
  return sp_deteq_name(b.rowNames[static_cast<size_t>(q)].c_str(), "_SC%06d", s);
}

// The negated copies of the set's equality rows for scenario s.
void append_negated(cc_build &b, const SPChanceSet &set, int s, int j) {
  if (b.E == 0) return;
  // An equality a*x = b is split into a*x <= b and -a*x <= -b, because a single big-M term can
  // relax only one direction. With 2x + 3y = 5 the copy reads -2x - 3y <= -5. The copies follow
  // the order of set.rows, and final_set counts on that to find them again.
  for (int q : set.rows) {
    if (b.d->model->contype[q] != 'E') continue;
    std::string nm;
    if (b.names) nm = sp_deteq_name(row_name(b, q, s).c_str(), "_E", 0);
    append_row(b, core_row(b.d->core, q), -1.0, 'L', s, j, nm);
  }
}

// Scenario 0: the core as the scenario has it, the chance rows' maps, and
// the negated copies of the equality rows of every set.
int first_scenario(cc_build &b, double p) {
  const SPCore &c = b.d->core;
  const SPStageBlock &blk = c.blocks[0];
  SPChanceSets &cs = b.d->chance;
  deteq_lp &lp = b.lp;
  lp.cols = b.n;
  lp.cost = blk.cost, lp.lb = blk.lower, lp.ub = blk.upper;
  lp.colTypes.assign(static_cast<size_t>(b.n), 'C');
  for (int k = 0; k < b.n && static_cast<size_t>(k) < blk.colTypes.size(); ++k) lp.colTypes[static_cast<size_t>(k)] = blk.colTypes[static_cast<size_t>(k)];
  lp.integer = lp.colTypes.find_first_not_of('C') != std::string::npos;
  if (b.names)
    for (int k = 0; k < b.n; ++k) {
      // The new model keeps the core's column order, whereas the names were collected in loaded
      // order, so each one is fetched through the permutation.
      const int loaded = c.colPerm.empty() ? k : c.colPerm[static_cast<size_t>(k)];
      lp.colNames.push_back(b.colNames[static_cast<size_t>(loaded)]);
    }
  // Each core row goes in first as a plain row with scenario and set -1, at its own core position.
  // The loop over the sets below then turns the chance rows among them into rows of scenario 0.
  for (int r = 0; r < b.m; ++r) {
    const int loaded = c.rowPerm.empty() ? r : c.rowPerm[static_cast<size_t>(r)];
    append_row(b, r, 1.0, b.rows[static_cast<size_t>(r)].type, -1, -1, b.names ? b.rowNames[static_cast<size_t>(loaded)] : std::string());
  }
  for (int q = 0; q < blk.qCount; ++q) {
    const size_t i = static_cast<size_t>(q);
    lp.qRow.push_back(blk.qRow[i]), lp.qCol1.push_back(blk.qCol1[i]), lp.qCol2.push_back(blk.qCol2[i]);
    lp.qVal.push_back(blk.qVal[i]);
  }
  for (int j = 0; j < b.C; ++j) {
    SPChanceSet &set = cs.sets[static_cast<size_t>(j)];
    sp_cc_make_key(b.d, j, b.outcomes.data());
    SparList *item = nullptr;
    bool fresh = false;
    // Start 0 tells final_set that this realization has no contiguous block of its own. Later
    // realizations start at m or beyond, so the value cannot clash when the core has rows.
    if (int rc = sp_cc_record_key(b.d, j, 0, p, &item, &fresh)) return rc;
    b.scenItem[static_cast<size_t>(j)][0] = item;
    for (int q : set.rows) {
      const size_t r = static_cast<size_t>(core_row(c, q));
      cs.rowScen[r] = 0, cs.rowOfSet[r] = j;
      // The original keeps the <= half of the equality; append_negated supplies the other half.
      if (b.E > 0 && b.d->model->contype[q] == 'E') lp.rowTypes[r] = 'L';
      if (b.names) lp.rowNames[r] = row_name(b, q, 0);
    }
    // These copies directly follow the m core rows, set after set, so copy e of a set sits at row
    // m + eqBefore + e.
    append_negated(b, set, 0, j);
  }
  return 0;
}

// A later scenario: the rows of every set whose realization is new.
int later_scenario(cc_build &b, int s, double p) {
  const SPCore &c = b.d->core;
  SPChanceSets &cs = b.d->chance;
  for (int j = 0; j < b.C; ++j) {
    SPChanceSet &set = cs.sets[static_cast<size_t>(j)];
    sp_cc_make_key(b.d, j, b.outcomes.data());
    SparList *item = nullptr;
    bool fresh = false;
    // The current row count is the index of the first row about to be appended, so the key has to
    // be recorded before any row of the set is added.
    if (int rc = sp_cc_record_key(b.d, j, b.lp.rows, p, &item, &fresh)) return rc;
    b.scenItem[static_cast<size_t>(j)][static_cast<size_t>(s)] = item;
    // A known realization adds no rows, and the scenario's entry in startRow stays 0.
    if (!fresh) continue;
    // The table has S + 1 entries per set, so set j and scenario s meet at j * (S + 1) + s. The
    // extra line after the last set holds the row count reached after a scenario.
    cs.startRow[static_cast<size_t>(j) * static_cast<size_t>(b.S + 1) + static_cast<size_t>(s)] = item->start;
    // The block's layout is fixed: first the set's rows in order, then the negated equality rows.
    // final_set computes row numbers from it.
    for (int q : set.rows) {
      const int r = core_row(c, q);
      const char t = b.rows[static_cast<size_t>(r)].type;
      append_row(b, r, 1.0, t == 'E' ? 'L' : t, s, j, row_name(b, q, s));
    }
    append_negated(b, set, s, j);
  }
  cs.startRow[static_cast<size_t>(b.C) * static_cast<size_t>(b.S + 1) + static_cast<size_t>(s)] = b.lp.rows;
  return 0;
}

void add_column(cc_build &b, char type, double lo, double up, double cost, const std::string &name) {
  b.lp.cols++;
  b.lp.cost.push_back(cost), b.lp.lb.push_back(lo), b.lp.ub.push_back(up);
  b.lp.colTypes.push_back(type);
  if (type != 'C') b.lp.integer = true;
  if (b.names) b.lp.colNames.push_back(name);
}

// The indicator columns of set j, its probability-level column and its
// probability row.
int final_set(cc_build &b, int j) {
  const SPCore &c = b.d->core;
  SPChanceSet &set = b.d->chance.sets[static_cast<size_t>(j)];
  deteq_lp &lp = b.lp;
  tavl *t = set.realTree.get();
  set.realCol.clear();
  std::vector<int> probCols;
  std::vector<double> probVals;
  int k = 0;
  // The item probabilities are sums over all scenarios, so this walk is valid only once the last
  // scenario has been recorded. Columns are pushed in tree order, the order in which
  // sp_cc_rank_realizations assigns ranks.
  for (tavl_node *nd = tavl_succ(tavl_reset(t)); nd; nd = tavl_succ(nd), ++k) {
    const SparList *it = static_cast<const SparList *>(nd->item);
    const int col = lp.cols;
    char nm[64];
    std::snprintf(nm, sizeof nm, "ZZ%d_SC%06d", j, k);
    add_column(b, 'B', 0, 1, 0, nm);
    set.realCol.push_back(col);
    for (size_t l = 0; l < set.rows.size(); ++l) {
      const int q = set.rows[l];
      // Row l of a later realization lies l places after its start: with start 25 the third row is
      // 27. For scenario 0 the core position is used instead.
      const int row = it->start == 0 ? core_row(c, q) : it->start + static_cast<int>(l);
      // With the indicator at 1 the row gives way by M: a 'G' row becomes a*x + M*z >= b, the
      // others a*x - M*z <= b. At 0 the row holds as written.
      const double v = b.d->model->contype[q] == 'G' ? b.M : -b.M;
      lp.tRow.push_back(row), lp.tCol.push_back(col), lp.tVal.push_back(v);
    }
    if (b.E > 0) {
      int e = 0;
      for (int q : set.rows) {
        if (b.d->model->contype[q] != 'E') continue;
        // Negated copies follow the set's rows in a later block, and the core rows for scenario 0.
        // With start 25 and 3 rows the first copy is row 28; with m = 10 and eqBefore = 2 scenario
        // 0 has it at row 12.
        const int row = it->start > 0 ? it->start + set.nRows + e : b.m + set.eqBefore + e;
        lp.tRow.push_back(row), lp.tCol.push_back(col), lp.tVal.push_back(-b.M);
        ++e;
      }
    }
    probCols.push_back(col), probVals.push_back(it->prob);
  }
  const bool weighted = std::fabs(set.weight) > SP_CC_EPS;
  if (set.sense != 'G' && set.sense != 'L') return ZQERR_INTERNAL_ERROR;
  if (weighted) {
    char nm[32];
    std::snprintf(nm, sizeof nm, "PLEVEL%d", j);
    set.deteqCol = lp.cols;
    // The level column stands for the probability of the realizations that are not relaxed. Its
    // bounds carry the set's requirement, [0, prob] for 'L' and [prob, 1] for 'G', and its cost is
    // the weight.
    add_column(b, 'C', set.sense == 'L' ? 0 : set.prob, set.sense == 'L' ? set.prob : 1, set.weight, nm);
    probCols.push_back(set.deteqCol), probVals.push_back(1.0);
  }
  const int row = lp.rows++;
  for (size_t e = 0; e < probCols.size(); ++e)
    lp.tRow.push_back(row), lp.tCol.push_back(probCols[e]), lp.tVal.push_back(probVals[e]);
  // Without a weight the relaxed probability is compared with 1 - prob. For a 'G' set with prob
  // 0.9 the row reads sum p*z <= 0.1, so a realization of 0.05 may be relaxed and one of 0.2 may
  // not. With a weight the row is sum p*z + v = 1, which fixes the level v.
  lp.rhs.push_back(weighted ? 1.0 : 1.0 - set.prob);
  lp.rowTypes.push_back(weighted ? 'E' : set.sense == 'G' ? 'L' : 'G');
  if (b.names) {
    char nm[32];
    std::snprintf(nm, sizeof nm, "P_CC%d", j);
    lp.rowNames.push_back(nm);
  }
  b.d->chance.rowScen.push_back(-1), b.d->chance.rowOfSet.push_back(-1);
  set.deteqRow = row;
  return 0;
}

int matrix_scenarios(cc_build &b) {
  SPData *d = b.d;
  b.rows.assign(static_cast<size_t>(b.m), row_data());
  for (int s = 0; s < b.S; ++s) {
    double p = 0;
    // This call has to come before read_scenario, which reads the scenario's data from the core
    // block and not from the outcomes.
    if (int rc = ZOV_getStocParOutcomes(d, s, b.outcomes.data(), &p)) return rc;
    read_scenario(b);
    if (int rc = s == 0 ? first_scenario(b, p) : later_scenario(b, s, p)) return rc;
    sp_log(d, 20, "\ndeteqc has %d cons, %d vars, %d (+%d) nonzs after scenario %d", b.lp.rows, b.lp.cols,
           static_cast<int>(b.lp.tVal.size()), 0, s);
    // The indicator columns and probability rows wait for the last scenario, because only then are
    // the realizations and their probabilities complete. They also end up after all chance rows,
    // as finish_kinds expects.
    if (s + 1 == b.S)
      for (int j = 0; j < b.C; ++j)
        if (int rc = final_set(b, j)) return rc;
    if (timelapsed(d->model, d->info.deteqStamp, kScenarioLocation, 1, -1.0)) return ZQERR_USER_INTERRUPT;
  }
  return 0;
}

int load_cc_names(SPData *d, ZQmodel *m, deteq_lp &lp) {
  char title[SP_MAX_NAME + 1];
  std::snprintf(title, sizeof title, "%s_%s", d->model->title ? d->model->title : "", "CCDETEQ");
  std::vector<char *> rp, cp;
  // The name arrays hold pointers into the strings of lp, so those vectors must not change before
  // ZQloadNameData returns.
  for (std::string &s : lp.rowNames) rp.push_back(s.data());
  for (std::string &s : lp.colNames) cp.push_back(s.data());
  return ZQloadNameData(m, title, nullptr, nullptr, nullptr, nullptr, rp.data(), cp.data(), nullptr);
}

ZQmodel *new_cc_model(SPData *d, int *rc) {
  ZQenv *env = nullptr;
  if ((*rc = ZQgetModelEnv(d->model, &env))) return nullptr;
  ZQmodel *m = ZQcreateModel(env, rc);
  if (!m) {
    *rc = ZQERR_INTERNAL_ERROR;
    return nullptr;
  }
  m->sp_link = d;
  m->sp_solving = 1;
  // Parameters and callbacks are taken over from the owning model. The caller has to delete the
  // new model if a later step fails.
  ZOV_memCopyPam(m, d->model);
  ZOV_memCopyCback(m, d->model);
  return m;
}

// Step checks before anything is built: 0 to go on.
int check_data(SPData *d) {
  SPCore &c = d->core;
  if (d->chance.numSets == 0) return ZQERR_SP_NO_CHANCE_CONSTRAINTS_WERE_LOADED;
  if (d->chance.numWeighted > 0)
    sp_log(d, 2, "\nModel has %d probabilistic objective(s)...", d->chance.numWeighted);
  // The equivalent has one copy of each core column and thus one cost per column, so random
  // objective data in any stage is refused. Which table is examined depends on the form of the
  // core.
  for (int t = 0; t < c.numStages; ++t) {
    const std::vector<SPRealz> &obj = c.instruction() ? c.objParRealz : c.costRealz;
    if (static_cast<size_t>(t) < obj.size() && obj[static_cast<size_t>(t)].count > 0) return ZQERR_BAD_MODEL;
  }
  return 0;
}

int check_sizes(SPData *d, cc_build &b) {
  double S = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_DINFO_STOC_NUM_SCENARIOS, -1, &S)) return rc;
  // The scenario count arrives as a double and is tested before the cast, since converting a value
  // outside the int range is undefined.
  if (S >= kIntRange) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  int R = 0, Rs = 0, E = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_CHANCE_ROWS, -1, &R)) return rc;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_STOC_ROWS, -1, &Rs)) return rc;
  // Random rows outside every set are refused: they would enter the model once, with the data of
  // scenario 0 alone.
  if (R != Rs) return ZQERR_SP_THERE_EXISTS_STOCHASTIC_ROWS_NOT_LOADED;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_CHANCE_EQ_ROWS, -1, &E)) return rc;
  b.S = static_cast<int>(S), b.R = R, b.E = E;
  b.n = d->core.numCols, b.m = d->core.numRows, b.C = d->chance.numSets;
  // Upper bound that treats each scenario as a new realization in each set. With m = 10, C = 2, S
  // = 100, R = 3 and E = 1 it gives 10 + 2 + 297 + 100 = 409 rows. The sums run in 64 bits so that
  // they cannot wrap before the test.
  const long long rows = static_cast<long long>(b.m) + b.C + static_cast<long long>(b.S - 1) * b.R +
                         static_cast<long long>(b.S) * b.E;
  // Counts a level column for each set, weighted or not, and one indicator per set and scenario: n
  // = 8, C = 2 and S = 100 give 8 + 2 + 200 = 210.
  const long long cols = static_cast<long long>(b.n) + b.C + static_cast<long long>(b.S) * b.C;
  if (rows >= 2147483647LL || cols >= 2147483647LL) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  return 0;
}

// The bookkeeping, the names and the scratch key of one build.
int prepare(SPData *d, cc_build &b) {
  SPChanceSets &cs = d->chance;
  // A second build on top of live tables is refused; they have to be released first.
  if (cs.built) return ZQERR_INTERNAL_ERROR;
  b.M = d->spPam->stoc_bigm;
  b.names = d->spPam->stoc_namedata_level > 2;
  if (b.names) {
    char buf[SP_MAX_NAME + 1];
    for (int i = 0; i < d->model->ncons; ++i)
      b.rowNames.push_back(ZQgetConstraintNamei(d->model, i, buf) == 0 ? buf : "");
    for (int j = 0; j < d->model->nvars; ++j)
      b.colNames.push_back(ZQgetVariableNamej(d->model, j, buf) == 0 ? buf : "");
  }
  cs.rowScen.clear(), cs.rowOfSet.clear();
  cs.startRow.assign(static_cast<size_t>(b.C + 1) * static_cast<size_t>(b.S + 1), 0);
  // Set before the tables are filled. A failure from here on relies on ZOV_getDeteqChanceModel to
  // clear it again.
  cs.built = true;
  const int nspar = d->core.spar ? d->core.spar->numSpars : 0;
  cs.keyStore.assign(static_cast<size_t>(nspar > 0 ? nspar : 1), 0.0);
  // The key writes straight into keyStore, which therefore must not be resized while the build
  // runs.
  cs.key = SparList{cs.keyStore.data(), 0, nspar, 0, 0.0};
  b.outcomes.assign(static_cast<size_t>(nspar > 0 ? nspar : 1), 0.0);
  b.scenItem.assign(static_cast<size_t>(b.C), std::vector<SparList *>(static_cast<size_t>(b.S), nullptr));
  sp_log(d, 1, "\nBuilding chance-constrained deterministic equivalent (deteqc)... ");
  return sp_cc_prepare_sets(d);
}

// Marks core columns and ordinary rows with 1, indicator and level columns and the probability
// rows with 0. This works for both forms because each puts the core columns first and the C
// probability rows last.
void finish_kinds(SPData *d, const ZQmodel *m) {
  SPChanceSets &cs = d->chance;
  const int cols = m->nvars, rows = m->ncons, n = d->core.numCols, C = cs.numSets;
  cs.colKind.assign(static_cast<size_t>(cols), 0);
  for (int k = 0; k < n && k < cols; ++k) cs.colKind[static_cast<size_t>(k)] = 1;
  cs.rowKind.assign(static_cast<size_t>(rows), 1);
  for (int r = rows - C; r < rows; ++r)
    if (r >= 0) cs.rowKind[static_cast<size_t>(r)] = 0;
  cs.rowScen.resize(static_cast<size_t>(rows), -1), cs.rowOfSet.resize(static_cast<size_t>(rows), -1);
}

// Listing of the chance rows' starts (print level above 50).
void list_rows(SPData *d, int S) {
  if (d->spPam->stoc_print_level <= 50) return;
  const SPChanceSets &cs = d->chance;
  sp_log(d, 51, "\n\nStarting index of chance-constraints in deteqc\n");
  for (int s = 0; s < S; ++s) {
    sp_log(d, 51, "\nScenario %d", s);
    for (int j = 0; j < cs.numSets; ++j) {
      const SPChanceSet &set = cs.sets[static_cast<size_t>(j)];
      // A listed 0 can also belong to a scenario that repeated an earlier realization and so added
      // no rows.
      sp_log(d, 51, "\n\t start index of ccrow[%d]: %d, (len=%d)| ", j,
             cs.startRow[static_cast<size_t>(j) * static_cast<size_t>(S + 1) + static_cast<size_t>(s)], set.nRows);
      for (int pos : set.allPos) sp_log(d, 51, " %d,", pos);
    }
  }
  sp_log(d, 51, "\n");
}

// The list form keeps a realization's indicator in its item; its rows start
// where the start-row table puts the realization's first scenario.
void list_starts(SPData *d, int S) {
  SPChanceSets &cs = d->chance;
  for (int j = 0; j < cs.numSets; ++j) {
    SPChanceSet &set = cs.sets[static_cast<size_t>(j)];
    std::vector<char> seen(set.realStart.size(), 0);
    for (int s = 0; s < S; ++s) {
      const size_t k = static_cast<size_t>(set.scenReal[static_cast<size_t>(s)]);
      // Scenarios run upwards, so the first one met is the one that created the realization, and
      // only its table entry holds the real start.
      if (seen[k]) continue;
      seen[k] = 1;
      set.realStart[k] = cs.startRow[static_cast<size_t>(j) * static_cast<size_t>(S + 1) + static_cast<size_t>(s)];
    }
  }
}

int build_cc(SPData *d, ZQmodel **out) {
  cc_build b;
  b.d = d;
  if (int rc = check_sizes(d, b)) return rc;
  d->info.deteqStamp = lt_get_realtime();
  if (timelapsed(d->model, d->info.deteqStamp, kBuildLocation, 1, -1.0)) return ZQERR_USER_INTERRUPT;
  // Puts each stage of the core back to its default data, so values left over from an earlier
  // scenario do not enter the build.
  for (int t = 0; t < d->core.numStages; ++t)
    if (int rc = ZOV_setCoreToDefaultByStage(&d->core, t)) return rc;
  // Done before the model is created, so a failure here has no model to delete.
  if (int rc = prepare(d, b)) return rc;
  int rc = 0;
  ZQmodel *m = new_cc_model(d, &rc);
  if (!m) return rc;
  if (d->core.instruction()) {
    rc = sp_cc_build_ilist(d, m, b.names, b.scenItem);
  } else {
    rc = matrix_scenarios(b);
    if (!rc) rc = sp_load_deteq(d, b.lp, m);
    if (!rc && b.names) rc = load_cc_names(d, m, b.lp);
  }
  // Both forms leave scenItem filled with tree items; the ranking needs it complete and works the
  // same way for either.
  if (!rc) rc = sp_cc_rank_realizations(d, b.scenItem);
  if (!rc && d->core.instruction()) list_starts(d, b.S);
  // Common exit for failures after the model exists. The tables and trees are left to the caller,
  // which releases them on any nonzero code.
  if (rc) {
    ZQdeleteModel(&m);
    return rc;
  }
  finish_kinds(d, m);
  const lt_time now = lt_get_realtime();
  d->info.deteqTime = lt_get_dsec(lt_diff_time(&now, &d->info.deteqStamp));
  sp_log(d, 1, "\nDone building deterministic equivalent, time: %.2f secs \n", d->info.deteqTime);
  list_rows(d, b.S);
  // An interrupt at this last point still discards the finished model, so the caller sees either a
  // complete result or none.
  if (timelapsed(m, d->info.deteqStamp, kDoneLocation, 1, -1.0)) {
    ZQdeleteModel(&m);
    return ZQERR_USER_INTERRUPT;
  }
  *out = m;
  return 0;
}

}  // namespace

// Builds on the first request and afterwards returns the model stored in the stochastic data. The
// chain of conditions runs the steps in order, each storing its code in rc: a nonzero code ends
// the chain in an empty branch, while a zero code falls through to the next test. The returned
// pointer stays stored in d, so repeated calls share it.
ZQmodel *ZOV_getDeteqChanceModel(SPData *d, int *error) {
  int rc = 0;
  ZQmodel *m = nullptr;
  if (!d) {
    rc = ZQERR_ILLEGAL_NULL_POINTER;
  } else if ((rc = check_data(d))) {
  } else if (!(d->flags & SP_FLAG_TREE_BUILT) && (rc = ZOV_buildEventTree(d))) {
  } else if ((m = d->stoc.deteqChance)) {
  } else {
    ZQenv *env = nullptr;
    ZQgetModelEnv(d->model, &env);
    // The value -99 means that the parameter could not be read; it is then neither changed nor
    // restored.
    int linearz = -99;
    if (env) env_get_int_param(env, ZQ_IPARAM_NLP_LINEARZ, &linearz);
    // The setting is changed on the environment of the owning model, so it has to be put back
    // after the build. Catching bad_alloc below lets the restore run in that case too.
    if (env && linearz != -99) ZQsetEnvIntParameter(env, ZQ_IPARAM_NLP_LINEARZ, 1);
    try {
      rc = build_cc(d, &m);
    } catch (const std::bad_alloc &) {
      rc = ZQERR_OUT_OF_MEMORY;
    }
    if (env && linearz != -99) ZQsetEnvIntParameter(env, ZQ_IPARAM_NLP_LINEARZ, linearz);
    // The scratch key is needed only during the build and goes on success as well; the trees and
    // row maps stay.
    d->chance.key = SparList{};
    d->chance.keyStore.clear();
    if (rc) {
      m = nullptr;
      sp_release_chance_bookkeeping(d->chance);
    } else {
      d->stoc.deteqChance = m;
    }
  }
  if (error) *error = rc;
  return rc ? nullptr : m;
}
