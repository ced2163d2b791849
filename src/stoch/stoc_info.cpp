// Information items of a stochastic model: its sizes and stage counts, its
// event tree, the sizes of its deterministic equivalents (from the stage
// counts, or from the built models where only they know), the results the
// stochastic solvers left in the information block, and the chance-set
// items of a chance-constrained model. Items that need the tree counted
// initialise it first. The model-level information entry hands every
// identifier it does not know itself to `ZQgetStocInfo`.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instruct/store.h"
#include "model/model_access.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_info.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/nbd/nbd.h"
#include "tarvo.h"

namespace {

// Also a marker: nodes_of_stage compares a stored outcome product to it with ==, so the value must
// equal exactly what is stored there.
constexpr double kInf = 1e30;
constexpr int kNA = ZQERR_INFO_NOT_AVAILABLE;
// Read against both the status in the information block (gated, gated_objective) and the MIP
// status of the chance-constrained equivalent (indicator), so the two have to share one numbering.
constexpr int kStatusInfeasible = 3, kStatusUnbounded = 4, kStatusLocalInfeasible = 9;
// thread_load appends only while the text is shorter than this. From length 247 the longest share,
// "100%|", ends at 252, which with its terminator still fits the 256 bytes.
constexpr int kThreadLoadRoom = 248;   // characters the thread-load text may reach
constexpr int kThreadLoadBuffer = 256;  // room of the caller's text buffer
constexpr int kItem11001 = 11001, kItem11005 = 11005, kItem11006 = 11006, kItem11007 = 11007;
constexpr int kItem11008 = 11008, kItem11009 = 11009;

// The statuses under which result values may be read. Applied to the stochastic solve's status and
// to the MIP status of the chance-constrained equivalent alike.
bool solved(int status) { return status == 1 || status == 2 || status == 5 || status == 8; }

// The caller's untyped result buffer. The item alone decides whether an int, a double or text is
// written, and nothing checks that the buffer matches. Each writer returns 0, so a handler can
// store its value and report success in one return statement.
struct out {
  void *p;
  int i(int v) const { return *static_cast<int *>(p) = v, 0; }
  int d(double v) const { return *static_cast<double *>(p) = v, 0; }
  int s(const char *v) const {
    // The room is assumed, not passed in: the caller has to supply 256 bytes, and text beyond 255
    // characters is cut.
    std::snprintf(static_cast<char *>(p), kThreadLoadBuffer, "%s", v);
    return 0;
  }
};

// One query on its way through the handlers. The meaning of index depends on the item: a stage, a
// node, a chance set or a selector. In many items a negative index asks for the total.
struct ctx {
  SPData *d;
  int item, index;
  out o;
  int T() const { return d->core.numStages; }
};

// Items answered only after the tree is counted.
bool needs_tree(int item) {
  // Must be kept in step with the switches below: handlers such as implicit_size index stageStartD
  // without checking it, so their items have to be listed here. 13222 is left out because the
  // stage count comes from the core, and 13227 because it is answered as not available in any
  // case.
  if (item == ZQ_IINFO_NUM_SPARS) return true;
  if (item >= 13210 && item <= 13216) return true;
  if (item >= 13219 && item <= 13239 && item != 13222 && item != 13227) return true;
  if (item >= 13252 && item <= 13280) return true;
  if (item == 13292 || item == 13293 || item == 13299 || item == 13300 || item == 13310) return true;
  if (item == 13312 || item == 13313 || item == 13326 || item == 13327 || item == 13343) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Results of the last stochastic solve

int gated_objective(const ctx &c, double value, double sign) {
  // An unbounded solve passes its stored value through as a solved one does.
  const SPInfo &f = c.d->info;
  if (solved(f.status) || f.status == kStatusUnbounded) return c.o.d(value);
  // Without a solution the buffer still gets an infinity along with the error code. With objSense
  // 1, a sign of 1 gives 1e30 and a sign of -1, used for the bound, gives -1e30.
  c.o.d(c.d->core.objSense * sign * kInf);
  return kNA;
}

// Unlike gated_objective, this leaves the buffer untouched when the value is refused.
// also_infeasible additionally admits statuses 3 and 4, under which the infeasibility measures
// still have a meaning.
int gated(const ctx &c, double value, bool also_infeasible) {
  const int st = c.d->info.status;
  const bool ok = solved(st) || (also_infeasible && (st == kStatusInfeasible || st == kStatusUnbounded));
  return ok ? c.o.d(value) : kNA;
}

// Builds a text of rounded percentages: loads 3 and 1 on two threads give "|75%|25%|". Rounding is
// per thread, so the shares need not add up to 100.
int thread_load(const ctx &c) {
  const SPData &d = *c.d;
  if (d.threadLoad.empty()) return kNA;
  char *text = static_cast<char *>(c.o.p);
  // With one thread the recorded load does not matter and the text is "|100%|".
  if (d.info.numThreads <= 1) {
    std::snprintf(text, kThreadLoadBuffer, "|%.0f%%|", 100.0);
    return 0;
  }
  double sum = 0;
  for (double w : d.threadLoad) sum += w;
  int len = std::snprintf(text, kThreadLoadBuffer, "|");
  // len is both the write position and the stop condition: threads that come after the room is
  // used up are dropped from the text. A load sum of zero shows 0% for each thread instead of
  // dividing by zero.
  for (size_t j = 0; j < d.threadLoad.size() && len < kThreadLoadRoom; ++j)
    len += std::snprintf(text + len, static_cast<size_t>(kThreadLoadBuffer - len), "%.0f%%|",
                         sum > 0 ? 100.0 * d.threadLoad[j] / sum : 0.0);
  return 0;
}

// A sampled copy reports the file names of the data it was sampled from.
const char *file_name(const SPData *d, int which) {
  const SPData *owner = d->sampledFrom ? d->sampledFrom : d;
  return owner->fileNames[which];
}

// The index selects which of the three outputs of ZQsampGetCorrDiff lands in the caller's buffer:
// 1 the first, 2 the second, anything else the third. The other two are passed as null.
int correlation_item(const ctx &c) {
  double *r = static_cast<double *>(c.o.p);
  double *a = c.index == 1 ? r : nullptr, *b = c.index == 2 ? r : nullptr;
  double *e = c.index != 1 && c.index != 2 ? r : nullptr;
  return ZQsampGetCorrDiff(c.d->model, nullptr, 0, c.item, a, b, e);
}

// handled tells "not my item" apart from a failed one: it is set up front and cleared only in the
// default branch, so an error code returned with handled true is final and answer() tries no other
// handler.
int result_item(const ctx &c, bool *handled) {
  const SPInfo &f = c.d->info;
  *handled = true;
  switch (c.item) {
    case 12953: return c.o.s(file_name(c.d, SP_FILE_CORE + 1));
    case 12954: {
      // The name is copied before the test, so a caller without a stochastic file gets an empty
      // string together with the error. The core and time file items return 0 even for an empty
      // name.
      const char *name = file_name(c.d, SP_FILE_STOC + 1);
      c.o.s(name);
      return name[0] ? 0 : kNA;
    }
    case 12955: return c.o.s(file_name(c.d, SP_FILE_TIME + 1));
    case 13201: return gated_objective(c, f.evObj, 1.0);
    case 13202: return gated(c, f.evpi, false);
    case 13203: return gated(c, f.pInfeas, true);
    case 13204: return gated(c, f.dInfeas, true);
    case 13205: return gated(c, f.spare2, false);
    case 13206: return gated(c, f.spare1, false);
    case 13207: return c.o.i(f.simIter);
    case 13208: return c.o.i(f.barIter);
    case 13209: return c.o.i(f.nlpIter);
    case 13217: return c.o.d(f.totalTime);
    case 13218: return c.o.i(f.status);
    case 13227: return kNA;
    case 13244:
    case 13245: {
      // The nested Benders tree keeps its cut counts.
      const NBDTree *t = c.d->nbd ? c.d->nbd->tree : nullptr;
      if (!t) return kNA;
      return c.o.i(c.item == 13244 ? t->nFeasCuts : t->nOptCuts);
    }
    case 13286: return c.o.i(f.wsFailScenario);
    case 13287: return gated(c, f.evmu, false);
    case 13288: return c.o.d(f.wsObj);
    case 13289: return c.o.d(f.avgObj);
    case 13294: return gated_objective(c, f.bestBound, -1.0);
    case 13295: return gated_objective(c, f.bestObj, 1.0);
    case 13296: return c.o.d(f.benchObj);
    case 13301: return c.o.i(f.quickBackActive);
    case 13302: return c.o.i(f.lpCount);
    case 13303: return c.o.i(f.mipLpCount);
    case 13304: return c.o.i(f.mipCount);
    case 13305: return c.o.d(f.solveTime);
    case 13306:
    case 13307:
    case 13308: return correlation_item(c);
    case 13341: return c.o.i(f.numThreads);
    case 13344: return thread_load(c);
    case 13345: return c.o.i(f.bucketSize);
    default: *handled = false; return 0;
  }
}

// ---------------------------------------------------------------------------
// Sizes and the tree

int by_stage(const ctx &c, int total, const std::vector<SPRealz> &lists) {
  // A negative index gives the total, which is available even when the stage lists are empty.
  // Valid stages run from 0 to T - 1, so with three stages index 3 is out of range.
  if (c.index < 0) return c.o.i(total);
  if (c.index >= c.T()) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (lists.empty()) return kNA;
  return c.o.i(lists[static_cast<size_t>(c.index)].count);
}

// Same index rules as by_stage, but a stage's matrix elements are spread over several blocks.
int coef_by_stage(const ctx &c) {
  const SPCore &k = c.d->core;
  if (c.index < 0) return c.o.i(c.d->info.numCoefPars);
  if (c.index >= c.T()) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (k.coefRealz.empty()) return kNA;
  int n = 0;
  // Stage rows can hold elements in the columns of their own and of earlier stages, so the counts
  // of those blocks are added: for index 2 the blocks (2,0), (2,1) and (2,2).
  for (int s = 0; s <= c.index; ++s) n += k.coefRealz[static_cast<size_t>(SPCore::block_of(c.index, s))].count;
  return c.o.i(n);
}

// The total and the stage counts come from different places, the core and the event tree, so one
// can be available while the other is not.
int num_spars(const ctx &c) {
  const SPCore &k = c.d->core;
  if (c.index < 0) return k.spar ? c.o.i(k.spar->numSpars) : kNA;
  if (c.index >= c.T()) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (c.d->stoc.stageParCount.empty()) return kNA;
  return c.o.i(c.d->stoc.stageParCount[static_cast<size_t>(c.index)]);
}

int instr_pars(const ctx &c) {
  const SPCore &k = c.d->core;
  if (c.index >= c.T()) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (c.index < 0) {
    // The model's own instruction data has precedence for the total when it counts any parameters.
    // The core's list is the fallback.
    const ZQmodel *m = c.d->model;
    if (m && m->instr && m->instr->sto.count > 0) return c.o.i(m->instr->sto.count);
    return k.stvs ? c.o.i(k.stvs->count) : kNA;
  }
  const size_t t = static_cast<size_t>(c.index);
  // A missing list counts as zero here, not as unavailable, so a stage with only row or only
  // objective parameters still gets an answer.
  const int rows = k.rowParRealz.empty() ? 0 : k.rowParRealz[t].count;
  const int objs = k.objParRealz.empty() ? 0 : k.objParRealz[t].count;
  return c.o.i(rows + objs);
}

// There is no total for these items: a negative index is an error, unlike in by_stage.
int stage_size(const ctx &c, const std::vector<int> &v) {
  if (c.index < 0 || c.index >= c.T() || v.empty()) return ZQERR_INDEX_OUT_OF_RANGE;
  return c.o.i(v[static_cast<size_t>(c.index)]);
}

int nodes_of_stage(const ctx &c, bool as_double) {
  const SPEventTree &ev = c.d->stoc;
  const SPCore &k = c.d->core;
  // The double form leaves 0 in the buffer on failure. The int form leaves the buffer as it was.
  if (as_double) c.o.d(0.0);
  if (c.index < 0 || c.index >= c.T()) return ZQERR_INDEX_OUT_OF_RANGE;
  const size_t t = static_cast<size_t>(c.index);
  // No stage starts means the tree was not counted. If the outcome product of the stage is at the
  // infinity marker, the double form can still report an infinite node count, which an int could
  // not express.
  if (ev.stageStartD.empty()) {
    if (as_double && t < k.stageOutcomeProduct.size() && k.stageOutcomeProduct[t] == kInf)
      return c.o.d(kInf);
    return kNA;
  }
  // stageStartD is cumulative with one entry more than there are stages: starts 0, 1, 4 mean that
  // stage 1 has 4 - 1 = 3 nodes.
  if (as_double) return c.o.d(ev.stageStartD[t + 1] - ev.stageStartD[t]);
  return c.o.i(sp_stage_nodes(c.d, c.index));
}

int scenarios(const ctx &c, bool as_double) {
  // An uncounted tree still writes a zero, so the buffer is defined whenever the error code comes
  // back.
  if (!sp_tree_counted(c.d)) {
    if (as_double) c.o.d(0.0); else c.o.i(0);
    return kNA;
  }
  if (as_double) return c.o.d(sp_num_scenarios_d(c.d));
  return c.o.i(sp_num_scenarios(c.d));
}

int total_nodes(const ctx &c, bool as_double) {
  if (!sp_tree_counted(c.d)) return kNA;
  const SPEventTree &ev = c.d->stoc;
  const size_t N = static_cast<size_t>(c.T());
  // The entry after the last stage is the sum over all stages, hence the total.
  if (as_double) return c.o.d(ev.stageStartD[N]);
  return c.o.i(ev.stageStart[N]);
}

// The buffer is written whatever the lookup returns, with -1 as the starting value.
int stage_by_node(const ctx &c) {
  int stage = -1;
  const int rc = ZOV_getStageByNode(&c.d->core, &c.d->stoc, c.index, &stage);
  c.o.i(stage);
  return rc;
}

int deteq_offset(const ctx &c, bool rows) {
  int off = -1;
  const int rc = rows ? ZOV_getDeqRowOffsetByNode(c.d, c.index, &off)
                      : ZOV_getDeqColOffsetByNode(c.d, c.index, &off);
  c.o.i(off);
  return rc;
}

// Sum over the stages of nodes times the stage's rows or columns.
double implicit_size(const SPData *d, bool rows) {
  // One node at stage 0 with 2 rows and three nodes at stage 1 with 4 rows each give 1 * 2 + 3 * 4
  // = 14. The sum is kept in a double because node counts grow past an int quickly. The stage
  // starts must be filled, which needs_tree ensures for 13230 to 13233.
  const SPCore &k = d->core;
  double n = 0;
  for (int t = 0; t < k.numStages; ++t) {
    const size_t s = static_cast<size_t>(t);
    const double nodes = d->stoc.stageStartD[s + 1] - d->stoc.stageStartD[s];
    n += nodes * (rows ? k.stageRows[s] : k.stageCols[s]);
  }
  return n;
}

// Saturates at INT_MAX, since converting a larger double to int is undefined. A caller who reads
// INT_MAX should ask for the double item where there is one.
int as_int(const ctx &c, double v) {
  return c.o.i(v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v));
}

int nac(const ctx &c, int *count) { return ZOV_getNumNAC(c.d, count); }

// A full copy of the core rows per scenario plus the rows counted by ZOV_getNumNAC: 10 core rows,
// 4 scenarios and 6 such rows give 46.
int explicit_rows(const ctx &c, bool as_double) {
  int n = 0;
  if (int rc = nac(c, &n)) return rc;
  const double rows = n + static_cast<double>(c.d->core.numRows) * sp_num_scenarios_d(c.d);
  return as_double ? c.o.d(rows) : as_int(c, rows);
}

int chance_rows(const ctx &c, bool equalities) {
  const SPChanceSets &cs = c.d->chance;
  // Without sets the answer is 0 for any index. With sets, an index past the last is an error for
  // the row count but 0 for the equality count.
  if (cs.numSets == 0) return c.o.i(0);
  if (c.index >= cs.numSets) return equalities ? c.o.i(0) : ZQERR_PARAMETER_OUT_OF_RANGE;
  // A negative index covers the range of all sets, otherwise the range holds one set. A row that
  // belongs to two sets is counted twice in the total.
  const int from = c.index < 0 ? 0 : c.index, to = c.index < 0 ? cs.numSets : c.index + 1;
  // Constraint types are read from the core model when there is one, from the data's own model
  // otherwise. If neither has them, the equality count is 0.
  const ZQmodel *m = c.d->core.coreModel ? c.d->core.coreModel : c.d->model;
  int n = 0;
  for (int k = from; k < to; ++k) {
    const SPChanceSet &set = cs.sets[static_cast<size_t>(k)];
    for (int r : set.rows)
      if (!equalities || (m && m->contype && r < m->ncons && m->contype[r] == 'E')) ++n;
  }
  return c.o.i(n);
}

// An absent or empty row vector means not available, as opposed to a count of 0.
int srow_item(const ctx &c, bool equalities) {
  const SPSrow *sr = c.d->core.srow.get();
  if (!sr || sr->rowVec.empty()) return kNA;
  return c.o.i(equalities ? sr->numEqSrows : sr->numSrows);
}

int size_item(const ctx &c, bool *handled) {
  const SPData &d = *c.d;
  const SPCore &k = d.core;
  const SPInfo &f = d.info;
  // Taken for every item that gets here, including those that do not initialise the tree. It is a
  // double so that the products below cannot overflow an int.
  const double S = sp_num_scenarios_d(c.d);
  *handled = true;
  switch (c.item) {
    case ZQ_IINFO_NUM_SPARS: return num_spars(c);
    case 13210: return by_stage(c, f.numRhsPars, k.rhsRealz);
    case 13211: return by_stage(c, f.numCostPars, k.costRealz);
    case 13212: return by_stage(c, f.numLowerPars, k.lowerRealz);
    case 13213: return by_stage(c, f.numUpperPars, k.upperRealz);
    case 13214: return by_stage(c, f.numObjInstrPars, k.objParRealz);
    case 13215: return by_stage(c, f.numRowInstrPars, k.rowParRealz);
    case 13216: return coef_by_stage(c);
    case 13219: return stage_by_node(c);
    case 13220: return scenarios(c, false);
    case 13221: return scenarios(c, true);
    case 13222: return c.o.i(c.T());
    case 13223: return total_nodes(c, false);
    case 13224: return total_nodes(c, true);
    case 13225: return nodes_of_stage(c, false);
    case 13226: return nodes_of_stage(c, true);
    case 13228: return deteq_offset(c, false);
    case 13229: return deteq_offset(c, true);
    case 13230: return as_int(c, implicit_size(c.d, false));
    case 13231: return c.o.d(implicit_size(c.d, false));
    case 13232: return as_int(c, implicit_size(c.d, true));
    case 13233: return c.o.d(implicit_size(c.d, true));
    case 13234:
    // Both items give the core's columns copied once per scenario.
    case 13238: return as_int(c, S * k.numCols);
    case 13235: return c.o.d(k.numCols * S);
    case 13236: return explicit_rows(c, false);
    case 13237: return explicit_rows(c, true);
    case 13239: {
      int n = 0;
      if (int rc = nac(c, &n)) return rc;
      return c.o.i(n);
    }
    case 13240: return c.o.i(k.numCols);
    case 13241: return c.o.i(k.numRows);
    case 13242: return stage_size(c, k.stageCols);
    case 13243: return stage_size(c, k.stageRows);
    case 13278: return c.o.i(d.stoc.numBlocks);
    case 13279: return c.o.i(d.stoc.numDiscrete);
    case 13280: return c.o.i(d.stoc.numParam);
    case 13281: return c.o.i(d.stoc.numScenarios);
    case 13285: return instr_pars(c);
    case 13299: return c.o.i(d.chance.numSets);
    case 13300: return chance_rows(c, false);
    case 13309: return chance_rows(c, true);
    case 13310: return srow_item(c, false);
    case 13343: return srow_item(c, true);
    // Core columns once, plus one column per set and scenario: 5 columns, 2 sets and 3 scenarios
    // give 5 + 3 * 2 = 11.
    case 13312: return as_int(c, k.numCols + S * d.chance.numSets);
    // Only the chance rows repeat per scenario, and numRows already holds them once, hence S - 1.
    // With 10 rows, 4 of them chance rows, 2 sets and 3 scenarios: 10 + 2 + 2 * 4 = 20.
    // ZOV_dispStocStats reaches the same number by another grouping, so change both together.
    case 13313: return as_int(c, k.numRows + d.chance.numSets + (S - 1) * d.chance.numChanceRows);
    default: *handled = false; return 0;
  }
}

// ---------------------------------------------------------------------------
// Items of the deterministic equivalents

// The explicit (1) or chance-constrained (2) equivalent, built on demand.
ZQmodel *built_equivalent(SPData *d, int type) {
  // A plain information query can therefore start a model build. The build's error code is
  // dropped: callers see a null model and report the item as not available.
  ZQmodel *m = type == 1 ? d->stoc.deteqExplicit : d->stoc.deteqChance;
  if (m) return m;
  int rc = 0;
  return ZOV_getDeteqModel(d, type, &rc);
}

// Takes a null model so that callers can hand over an equivalent without testing it first.
int item_of(ZQmodel *m, int item, void *buf) {
  if (!m) return kNA;
  return model_get_info(m, item, buf);
}

// S times a model-level item of the model that owns the data.
int scaled(const ctx &c, int item) {
  // Needs no equivalent, only the scenario count. The value is read into an int, so only int items
  // may be passed.
  int v = 0;
  if (int rc = model_get_info(c.d->model, item, &v)) return rc;
  return as_int(c, sp_num_scenarios_d(c.d) * v);
}

int explicit_nonzeros(const ctx &c) {
  // The real model is preferred, and building it is tried. The formula serves only when that
  // fails: the model's nonzeros per scenario plus two for each row from ZOV_getNumNAC. 20
  // nonzeros, 3 scenarios and 4 such rows give 60 + 8 = 68.
  if (ZQmodel *E = built_equivalent(c.d, 1)) return item_of(E, ZQ_IINFO_NUM_NONZ, c.o.p);
  int v = 0, n = 0;
  if (int rc = model_get_info(c.d->model, ZQ_IINFO_NUM_NONZ, &v)) return rc;
  if (int rc = nac(c, &n)) return rc;
  return as_int(c, sp_num_scenarios_d(c.d) * v + 2.0 * n);
}

int implicit_qc(const ctx &c) {
  // The implicit equivalent is not built on demand. Without it the count is estimated as nodes
  // times quadratic terms per stage, over the stages for which such terms are recorded.
  if (ZQmodel *I = c.d->stoc.deteqImplicit) return item_of(I, ZQ_IINFO_NUM_QC_NONZ, c.o.p);
  const SPCore &k = c.d->core;
  double n = 0;
  for (int t = 0; t < k.numStages && t < static_cast<int>(k.stageQTerms.size()); ++t)
    n += sp_stage_nodes_d(c.d, t) * k.stageQTerms[static_cast<size_t>(t)];
  return as_int(c, n);
}

// Items of the implicit equivalent are answered only if it already exists, while those of the
// explicit one may trigger its build.
int deteq_item(const ctx &c, bool *handled) {
  SPData *d = c.d;
  ZQmodel *I = d->stoc.deteqImplicit;
  *handled = true;
  switch (c.item) {
    case 13252: return scaled(c, kItem11005);
    case 13253: return item_of(built_equivalent(d, 1), kItem11006, c.o.p);
    case 13254: return scaled(c, kItem11007);
    case 13255: return scaled(c, kItem11008);
    case 13256: return scaled(c, kItem11009);
    case 13259: return explicit_nonzeros(c);
    case 13260: return scaled(c, ZQ_IINFO_NUM_BIN);
    case 13261: return scaled(c, ZQ_IINFO_NUM_INT);
    case 13262: return scaled(c, ZQ_IINFO_NUM_CONT);
    case 13263: return scaled(c, ZQ_IINFO_NUM_QC_NONZ);
    case 13264: return item_of(built_equivalent(d, 1), ZQ_IINFO_NUM_NLP_NONZ, c.o.p);
    case 13265: return item_of(built_equivalent(d, 1), ZQ_IINFO_NUM_NLPOBJ_NONZ, c.o.p);
    case 13266: return item_of(I, kItem11005, c.o.p);
    case 13267: return item_of(I, kItem11006, c.o.p);
    case 13268: return item_of(I, kItem11007, c.o.p);
    case 13269: return item_of(I, kItem11008, c.o.p);
    case 13270: return item_of(I, kItem11009, c.o.p);
    case 13271: return item_of(I, ZQ_IINFO_NUM_NONZ, c.o.p);
    case 13272: return item_of(I, ZQ_IINFO_NUM_BIN, c.o.p);
    case 13273: return item_of(I, ZQ_IINFO_NUM_INT, c.o.p);
    case 13274: return item_of(I, ZQ_IINFO_NUM_CONT, c.o.p);
    case 13275: return implicit_qc(c);
    case 13276: return item_of(I, ZQ_IINFO_NUM_NLP_NONZ, c.o.p);
    case 13277: return item_of(I, ZQ_IINFO_NUM_NLPOBJ_NONZ, c.o.p);
    case 13292: return item_of(built_equivalent(d, 1), ZQ_IINFO_NUM_NLP_VARS, c.o.p);
    case 13293: return item_of(built_equivalent(d, 1), ZQ_IINFO_NUM_NLP_CONS, c.o.p);
    case 13329: return item_of(built_equivalent(d, 1), kItem11001, c.o.p);
    case 13315: {
      model_get_info(d->model, kItem11006, c.o.p);  // its error is not reported
      return 0;
    }
    default: break;
  }
  // Maps an item to the model-level item that the chance-constrained equivalent answers. The
  // lookup comes before built_equivalent, so an unknown identifier does not cause a build.
  static const struct {
    int item, model_item;
  } chance_items[] = {{13314, kItem11005}, {13316, kItem11007}, {13317, kItem11008},
                      {13318, kItem11009}, {13319, ZQ_IINFO_NUM_NONZ}, {13320, ZQ_IINFO_NUM_BIN},
                      {13321, ZQ_IINFO_NUM_INT}, {13322, ZQ_IINFO_NUM_CONT},
                      {13323, ZQ_IINFO_NUM_QC_NONZ}, {13324, ZQ_IINFO_NUM_NLP_NONZ},
                      {13325, ZQ_IINFO_NUM_NLPOBJ_NONZ}, {13326, ZQ_IINFO_NUM_NLP_CONS},
                      {13327, ZQ_IINFO_NUM_NLP_VARS}, {13328, kItem11001}};
  for (const auto &e : chance_items)
    if (e.item == c.item) return item_of(built_equivalent(d, 2), e.model_item, c.o.p);
  *handled = false;
  return 0;
}

// Any other identifier: the first equivalent that exists answers it.
int pass_through(const ctx &c) {
  // The order decides who answers when several equivalents exist: explicit, implicit, chance.
  // Nothing is built here.
  const SPEventTree &ev = c.d->stoc;
  for (ZQmodel *m : {ev.deteqExplicit, ev.deteqImplicit, ev.deteqChance})
    if (m) return model_get_info(m, c.item, c.o.p);
  return kNA;
}

int answer(ctx &c) {
  bool handled = false;
  // Has to run before any handler, as they read the counts without initialising them. A failure
  // ends the query with its own code.
  if (needs_tree(c.item) && !(c.d->flags & SP_FLAG_TREE_LOADED))
    if (int rc = ZOV_initEventTree(c.d)) return rc;
  int rc = result_item(c, &handled);
  if (handled) return rc;
  rc = size_item(c, &handled);
  if (handled) return rc;
  rc = deteq_item(c, &handled);
  if (handled) return rc;
  // Must stay last: it takes any identifier and would hide the specific handlers.
  return pass_through(c);
}

// ---------------------------------------------------------------------------
// Chance-set items

int indicator(SPData *d, ZQmodel *C, int s, int j, double *value) {
  int status = 0;
  if (int rc = model_get_info(C, ZQ_IINFO_MIP_STATUS, &status)) return rc;
  // Rejecting bad indices comes before the value is set, so a range error leaves the buffer as it
  // was.
  const int S = sp_num_scenarios(d), sets = d->chance.numSets;
  if (s < 0 || s >= S || j < 0 || j >= sets) return ZQERR_INDEX_OUT_OF_RANGE;
  *value = 1.0;
  // An infeasible equivalent is answered with success and the value 1, so count_on counts each
  // scenario as on. Any other unsolved status returns an error, with 1 still in the buffer.
  if (status == kStatusInfeasible || status == kStatusLocalInfeasible) return 0;
  if (!solved(status)) return kNA;
  // Each scenario reads the indicator of its realization (scenarios with
  // equal data share one).
  const int col = sp_cc_indicator(d, j, s, nullptr);
  // The column is checked against the size of the solution array, and a solution must be present,
  // before it is read.
  if (col < 0) return kNA;
  if (!C->mipsol || !C->mipsol->mip_x || col >= C->nvars) return kNA;
  *value = C->mipsol->mip_x[col];
  return 0;
}

int count_on(SPData *d, ZQmodel *C, int s, int j, int *count) {
  double tol = 0;
  // Solver values are only integral within a tolerance, so 0.9999999 counts as on with a tolerance
  // of 1e-6. The parameter is taken from the model that owns the data, not from the equivalent.
  if (int rc = model_get_dou_param(d->model, ZQ_DPARAM_MIP_INTTOL, &tol)) return rc;
  const int S = sp_num_scenarios(d);
  *count = 0;
  // A negative scenario runs over all of them, otherwise the loop makes one pass. A scenario that
  // is too large is rejected by indicator.
  for (int k = s >= 0 ? s : 0; k < (s >= 0 ? s + 1 : S); ++k) {
    double v = 0;
    if (int rc = indicator(d, C, k, j, &v)) return rc;
    if (std::fabs(v - 1.0) < tol) ++*count;
  }
  return 0;
}

int chance_level(SPData *d, ZQmodel *C, int j, double *level) {
  // Tested before the model, so a bad set index is reported as such even when no equivalent could
  // be built.
  if (j < 0 || j >= d->chance.numSets) return ZQERR_INDEX_OUT_OF_RANGE;
  if (!C) return kNA;
  int status = 0;
  if (model_get_info(C, ZQ_IINFO_MIP_STATUS, &status) || !solved(status)) return kNA;
  const SPChanceSet &set = d->chance.sets[static_cast<size_t>(j)];
  if (!C->mipsol || !C->mipsol->mip_x) return kNA;
  // When the equivalent has a column for the level of this set, its solution value is the answer
  // and no slack is needed.
  if (set.deteqCol >= 0) return *level = C->mipsol->mip_x[set.deteqCol], 0;
  // The slacks are fetched once for all rows and reused by later calls while ccSlacks is not
  // empty. It has to be emptied when a new solution replaces the one they came from.
  if (d->chance.ccSlacks.empty()) {
    try {
      d->chance.ccSlacks.assign(static_cast<size_t>(C->ncons), 0.0);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
    if (int rc = ZQgetMIPSlacks(C, d->chance.ccSlacks.data())) {
      // Leaving the zeros in place would make the next call take them for real slacks.
      d->chance.ccSlacks.clear();
      return rc;
    }
  }
  // With a fixed level, the set's required probability is corrected by the slack of its row: 0.9
  // and a slack of 0.05 give 0.95.
  if (set.deteqRow < 0 || set.deteqRow >= static_cast<int>(d->chance.ccSlacks.size())) return kNA;
  *level = set.prob + d->chance.ccSlacks[static_cast<size_t>(set.deteqRow)];
  return 0;
}

}  // namespace

int ZOV_getStocInfo(SPData *data, int item, int index, void *buffer) {
  if (!data) return kNA;
  if (!buffer) return ZQERR_ILLEGAL_NULL_POINTER;
  ctx c{data, item, index, out{buffer}};
  // The handlers may allocate while they build trees or equivalents. The exception is turned into
  // a code here so that it does not cross the C interface of ZQgetStocInfo.
  try {
    return answer(c);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_getStocCCPInfo(SPData *data, int item, int scenario, int set, void *buffer) {
  if (!data) return kNA;
  if (!buffer) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *C = nullptr;
  // These two items need the equivalent before anything else. The level item passes a possibly
  // null model on, because chance_level checks the set index first.
  if (item == ZQ_DINFO_PINFEAS || item == ZQ_IINFO_STOC_CC_NUM_ON) {
    C = built_equivalent(data, 2);
    if (!C) return kNA;
  }
  switch (item) {
    case ZQ_DINFO_PINFEAS: return indicator(data, C, scenario, set, static_cast<double *>(buffer));
    case ZQ_IINFO_STOC_CC_NUM_ON: return count_on(data, C, scenario, set, static_cast<int *>(buffer));
    case ZQ_DINFO_STOC_CC_LEVEL:
      return chance_level(data, built_equivalent(data, 2), set, static_cast<double *>(buffer));
    default: return kNA;
  }
}

int ZOV_initStocInfo(SPData *data) {
  if (!data || !data->model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Resets more than solver results: by_stage and coef_by_stage take their totals from this block,
  // so those counts must be filled in again afterwards.
  data->info = SPInfo();
  return 0;
}

extern "C" ZQ_API int ZQgetStocInfo(ZQmodel *model, int item, int index, void *result) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // sp_reading_data decides which data answers, so model->spdata must not be used directly here.
  // Errors are returned as they are, not passed through model_fail as the file writers do.
  SPData *d = sp_reading_data(model);
  if (!d) return kNA;
  return ZOV_getStocInfo(d, item, index, result);
}

extern "C" ZQ_API int ZQgetStocCCPInfo(ZQmodel *model, int item, int scenario, int set, void *result) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPData *d = sp_reading_data(model);
  if (!d) return kNA;
  return ZOV_getStocCCPInfo(d, item, scenario, set, result);
}
