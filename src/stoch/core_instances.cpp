// Core instances. The stochastic elements of the split core hold one set of
// values at a time: their defaults, the outcome of one event-tree node per
// stage, a whole scenario, the probability-weighted average of all
// scenarios or the median scenario. This file moves the core between those
// states (a stage whose node is already loaded is not written again) and
// turns the core's current state into a complete model of its own through
// the model data interface: the scenario models of wait-and-see solves,
// equivalent blocks, scenario solutions and scenario files are made so.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "instruct/store.h"
#include "model/model_access.h"
#include "stoch/core_instances.h"
#include "stoch/stoc_info.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "tarvo.h"

namespace {

// These marks stand where a node index or -1 (defaults) would. Neither equals -1, so the next node
// load for that stage first puts the defaults back, which removes what the statistic wrote.
constexpr int kAverageMark = -2, kMedianMark = -3;  // stageLoadedNode of the two statistics
constexpr double kMedianLevel = 0.5;                // running probability the median reaches

// Where an element write is checked: events log and answer 2394, scenario
// nodes answer 2015 silently, parameters are not checked.
enum class writer { event_discrete, event_block, scen_node, param };

// Any block error ends the write. Only the event writers leave a message at log level 1; a
// scenario node just answers with the internal error code.
int bad_block(SPCore &c, writer w, const char *text) {
  if (w == writer::scen_node) return ZQERR_INTERNAL_ERROR;
  sp_log(c.spData, 1, "%s", text);
  return ZQERR_SP_STOCHASTIC_INPUT_INVALID;
}

// Checks only negative address codes other than SP_ADDR_SPAR on a matrix core. Such an element
// must lie in the diagonal block of its own stage, and an empty cost vector is taken as the sign
// that the block was never filled, even when the write is for a bound or a right-hand side.
int check_block(SPCore &c, writer w, int j, int b, int code) {
  if (w == writer::param || c.instruction() || code >= 0 || code == SP_ADDR_SPAR) return 0;
  if (b != SPCore::block_of(j, j) || b >= static_cast<int>(c.blocks.size()))
    return bad_block(c, w, "\nError: Unexpected block index.\n");
  if (c.blocks[static_cast<size_t>(b)].cost.empty())
    return bad_block(c, w, "\nError: Unexpected null with incorrect block.\n");
  return 0;
}

// An event may set parameters of its own stage or an earlier one, since later values are not known
// yet. With j = 1, stages 0 and 1 pass and stage 2 is refused. The block case logs a warning but
// still returns an error, so the write does not happen.
int check_param_stage(SPCore &c, writer w, int j, int k) {
  if (w != writer::event_discrete && w != writer::event_block) return 0;
  int stage = 0;
  if (int rc = ZOV_getStageByIstv(&c, k, &stage)) return rc;
  if (stage <= j) return 0;
  if (w == writer::event_discrete) {
    sp_log(c.spData, 1, "\nError: Unexpected stage index %d.\n", stage);
    return ZQERR_SP_STOCHASTIC_INPUT_INVALID;
  }
  sp_log(c.spData, 1, "\nWarning: Unexpected stage index %d.\n", stage);
  return ZQERR_SP_STAGE_INDEX_INVALID;
}

// The range check comes before the assignment, so a bad position leaves the vector as it was.
int set_at(std::vector<double> &v, int p, double x) {
  if (p < 0 || p >= static_cast<int>(v.size())) return ZQERR_INTERNAL_ERROR;
  v[static_cast<size_t>(p)] = x;
  return 0;
}

// A bound of column p of stage j: in the block and in the bound copies.
int set_bound(SPCore &c, int j, int b, int p, bool upper, double x) {
  // The bound copies are indexed by column of the whole model, the block vectors by column within
  // the stage. Without stage begins p is already a whole-model index. With them it is shifted: if
  // stage 1 begins at column 4, p = 2 writes upper[2] in the block and entry 6 of the copy.
  std::vector<double> &copy = upper ? c.upperCopy : c.lowerCopy;
  if (c.colStageBeg.empty()) return set_at(copy, p, x);
  if (b < 0 || b >= static_cast<int>(c.blocks.size())) return ZQERR_INTERNAL_ERROR;
  SPStageBlock &blk = c.blocks[static_cast<size_t>(b)];
  if (int rc = set_at(upper ? blk.upper : blk.lower, p, x)) return rc;
  if (!copy.empty()) return set_at(copy, c.colStageBeg[static_cast<size_t>(j)] + p, x);
  return 0;
}

// Answers null for a bad index, so that a caller can turn it into an error code before it touches
// the block.
SPStageBlock *block_at(SPCore &c, int b) {
  return b >= 0 && b < static_cast<int>(c.blocks.size()) ? &c.blocks[static_cast<size_t>(b)] : nullptr;
}

// Events, scenario nodes, parameter writes and matrix defaults all pass through here. The code
// decides what p means: a parameter index for SP_ADDR_SPAR, a column for bounds and cost, a row
// for the right-hand side, and otherwise a position in the block's nonzero values.
int write_element(SPCore &c, writer w, int j, int b, int p, int code, double x) {
  if (int rc = check_block(c, w, j, b, code)) return rc;
  if (code == SP_ADDR_SPAR) {
    if (int rc = check_param_stage(c, w, j, p)) return rc;
    // This switches number operands in the code instead of storing x, so x must already be in the
    // core's number list or the call fails.
    return ZOV_modifyCoreByIstv(&c, p, x);
  }
  // Both bounds get the same value, which fixes the column at x.
  if (code == SP_ADDR_BOTH) {
    if (int rc = set_bound(c, j, b, p, false, x)) return rc;
    return set_bound(c, j, b, p, true, x);
  }
  if (code == SP_ADDR_UPPER || code == SP_ADDR_LOWER) return set_bound(c, j, b, p, code == SP_ADDR_UPPER, x);
  SPStageBlock *blk = block_at(c, b);
  if (!blk) return ZQERR_INTERNAL_ERROR;
  if (code == SP_ADDR_RHS) return set_at(blk->rhs, p, x);
  if (code == SP_ADDR_OBJ) return set_at(blk->cost, p, x);
  return set_at(blk->nzVal, p, x);
}

// Puts the defaults of one realization list back.
int restore_list(SPCore &c, int j, const std::vector<SPRealz> &lists, size_t k, int code) {
  // An empty outer vector means no element of this kind is stochastic. Otherwise there must be a
  // list at index k, even if its count is 0.
  if (lists.empty()) return 0;
  const SPRealz &l = lists[k];
  for (int e = 0; e < l.count; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (int rc = write_element(c, writer::param, j, l.block[i], l.pos[i], code, l.value[i])) return rc;
  }
  return 0;
}

// Writes one instruction parameter's value at the positions of one list.
int istv_positions(SPCore &c, int k, double x, bool objective) {
  // Does the work of ZOV_modifyCoreByIstv for one position list only. The defaults of the row and
  // objective occurrences are kept in separate lists, so each must be restorable without touching
  // the other.
  if (!c.stvs || k < 0 || k >= c.stvs->count) return ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID;
  const StoEntry &e = c.stvs->entries[static_cast<size_t>(k)];
  int at = -1;
  // The number vector grows in steps and its unused tail holds zeros, so the search stops at
  // numNumbers + numExt. With 5 model numbers and 1 appended one the vector has 15 entries but
  // only 6 count; a match for 0.0 at index 8 would point the code at a number that is not passed
  // on with the instance.
  for (size_t i = 0; i < c.numbers.size() && at < 0; ++i)
    if (i < static_cast<size_t>(c.numNumbers + c.numExt) && c.numbers[i] == x) at = static_cast<int>(i);
  if (at < 0) return ZQERR_SP_STOCHASTIC_PARAMETER_DOES_NOT_VALID_OUTCOME;
  for (int p : objective ? e.obj_pos : e.con_pos) c.code[static_cast<size_t>(p)] = at;
  return 0;
}

// In these lists pos holds the index of an instruction parameter, not a place in a block; the
// block entries are not used.
int restore_params(SPCore &c, const std::vector<SPRealz> &lists, size_t t, bool objective) {
  if (lists.empty()) return 0;
  const SPRealz &l = lists[t];
  for (int e = 0; e < l.count; ++e)
    if (int rc = istv_positions(c, l.pos[static_cast<size_t>(e)], l.value[static_cast<size_t>(e)], objective))
      return rc;
  return 0;
}

int stage_defaults(SPCore &c, int j) {
  const size_t t = static_cast<size_t>(j);
  // The coefficient defaults of stage j are spread over the blocks of its rows, one for each
  // column stage up to j. For j = 2 these are blocks (2,0), (2,1) and (2,2). An instruction core
  // keeps its coefficients in the code, so it skips this.
  if (!c.instruction() && !c.coefRealz.empty())
    for (int s = 0; s <= j; ++s)
      if (int rc = restore_list(c, j, c.coefRealz, static_cast<size_t>(SPCore::block_of(j, s)), SP_KIND_COEF))
        return rc;
  if (int rc = restore_list(c, j, c.lowerRealz, t, SP_ADDR_LOWER)) return rc;
  if (int rc = restore_list(c, j, c.upperRealz, t, SP_ADDR_UPPER)) return rc;
  if (int rc = restore_list(c, j, c.costRealz, t, SP_ADDR_OBJ)) return rc;
  if (int rc = restore_list(c, j, c.rhsRealz, t, SP_ADDR_RHS)) return rc;
  if (int rc = restore_params(c, c.rowParRealz, t, false)) return rc;
  return restore_params(c, c.objParRealz, t, true);
}

// Goes through the public function rather than stage_defaults so that the loaded-node marks and
// the loaded scenario are reset together with the values.
int all_defaults(SPCore &c) {
  for (int j = 0; j < c.numStages; ++j)
    if (int rc = ZOV_setCoreToDefaultByStage(&c, j)) return rc;
  return 0;
}

// Reads the current core value of parameter-list entry k.
int spar_value(const SPCore &c, int k, double *v) {
  const SPSpar &sp = *c.spar;
  const size_t i = static_cast<size_t>(k);
  const int code = sp.sparCode[i], b = sp.sparBlock[i], p = sp.sparPos[i];
  // An objective entry with a negative block has no matrix position; its p is an instruction
  // parameter, read back through the number its operand points at.
  if (code == SP_ADDR_SPAR || (code == SP_ADDR_OBJ && b < 0)) return ZOV_getCoreValueByIstv(&c, p, v);
  if ((code == SP_ADDR_RHS || code == SP_ADDR_OBJ) && c.rowStageBeg.empty()) return ZQERR_INTERNAL_ERROR;
  if (code != SP_KIND_COEF && code != SP_ADDR_RHS && code != SP_ADDR_OBJ && code != SP_ADDR_LOWER &&
      code != SP_ADDR_UPPER && code != SP_ADDR_BOTH)
    return ZQERR_INTERNAL_ERROR;
  return sp_core_value(&c, b, p, code, v);
}

// The average or the median of the parameters over all scenarios.
int statistic(SPData *d, bool median, std::vector<double> &out) {
  // Each scenario is loaded into the core in order to read its values, so the core is left in the
  // last scenario visited and the caller must reset it.
  int n = 0, nScen = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_NUM_SPARS, -1, &n)) return rc;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &nScen)) return rc;
  std::vector<double> acc(static_cast<size_t>(n), 0.0), values(static_cast<size_t>(n), 0.0);
  double running = 0;
  for (int s = 0; s < nScen; ++s) {
    double p = 0;
    if (int rc = ZOV_getStocParOutcomesInternal(d, s, values.data(), &p)) return rc;
    if (!median) {
      // Values 4 and 8 with probabilities 0.25 and 0.75 give 1 + 6 = 7.
      for (size_t k = 0; k < acc.size(); ++k) acc[k] += p * values[k];
      continue;
    }
    running += p;
    // Scenarios are taken in index order, not sorted by value, and the one that reaches the level
    // supplies all parameters at once. With probabilities 0.2, 0.4 and 0.4 the running sum is 0.2,
    // then 0.6, so scenario 1 is the median.
    if (running >= kMedianLevel) {
      acc = values;
      break;
    }
  }
  SPCore &c = d->core;
  // An average need not equal any outcome, and an instruction core can only switch to numbers it
  // already holds. Each value is therefore added to the list now; values already present are not
  // added twice.
  if (c.instruction())
    for (double x : acc)
      if (int rc = ZOV_extendNumval(&c, x)) return rc;
  out.swap(acc);
  return 0;
}

// Loads the average (-2) or median (-3) into the core; the vector is made
// once and kept only when its computation succeeds.
int apply_statistic(SPData *d, bool median) {
  SPCore &c = d->core;
  std::vector<double> &kept = median ? c.spar->median : c.spar->average;
  if (kept.empty()) {
    std::vector<double> made;
    if (int rc = statistic(d, median, made)) return rc;
    kept.swap(made);
  }
  // Every stage goes back to its defaults (the computation loaded
  // scenarios), then the statistic is written.
  if (int rc = all_defaults(c)) return rc;
  // The mark goes to the stage of each parameter written. A stage without parameters keeps the -1
  // set by the reset, which is right because it still holds its defaults.
  const int mark = median ? kMedianMark : kAverageMark;
  for (int k = 0; k < c.spar->numSpars && k < static_cast<int>(kept.size()); ++k)
    if (int rc = ZOV_modifyCoreBySpar(&c, k, kept[static_cast<size_t>(k)], mark)) return rc;
  return 0;
}

// ---------------------------------------------------------------------------
// The instance as a model

struct lp_buffers {
  // The matrix is held by columns: beg has one entry per column plus a closing one, and rows and
  // vals run in parallel.
  std::vector<int> beg, rows;
  std::vector<double> cost, lb, ub, rhs, vals;
  std::string ctypes, vtypes;
};

// Joins the stage blocks into one matrix, with columns and rows numbered stage after stage. A
// column of stage s can have entries only in rows of stage s or later, so the blocks (s,s) to
// (T-1,s) are read in turn.
int assemble_lp(const SPCore &c, lp_buffers &B) {
  const int T = c.numStages;
  B.beg.clear(), B.rows.clear(), B.vals.clear(), B.cost.clear(), B.lb.clear(), B.ub.clear();
  B.rhs.clear(), B.ctypes.clear(), B.vtypes.clear();
  for (int s = 0; s < T; ++s) {
    const SPStageBlock &d = c.blocks[static_cast<size_t>(SPCore::block_of(s, s))];
    for (int m = 0; m < d.nCols; ++m) {
      B.beg.push_back(static_cast<int>(B.rows.size()));
      for (int t = s; t < T; ++t) {
        const SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(t, s))];
        // A block without entries may have no column begins at all, so it is skipped before they
        // are read.
        if (b.nnz == 0 || m + 1 >= static_cast<int>(b.colBeg.size())) continue;
        for (int k = b.colBeg[static_cast<size_t>(m)]; k < b.colBeg[static_cast<size_t>(m) + 1]; ++k) {
          // Block rows count from 0 within their stage. If stage 1 begins at row 3, row 2 of a
          // stage 1 block becomes row 5 of the model.
          B.rows.push_back(b.nzRow[static_cast<size_t>(k)] + c.rowStageBeg[static_cast<size_t>(t)]);
          B.vals.push_back(b.nzVal[static_cast<size_t>(k)]);
        }
      }
      const size_t j = static_cast<size_t>(m);
      B.cost.push_back(d.cost[j]), B.lb.push_back(d.lower[j]), B.ub.push_back(d.upper[j]);
      // A column without a recorded type counts as continuous.
      B.vtypes.push_back(j < d.colTypes.size() ? d.colTypes[j] : 'C');
    }
    for (int r = 0; r < d.nRows; ++r) {
      B.rhs.push_back(d.rhs[static_cast<size_t>(r)]);
      B.ctypes.push_back(d.rowTypes[static_cast<size_t>(r)]);
    }
  }
  B.beg.push_back(static_cast<int>(B.rows.size()));
  // The blocks must give back exactly the columns and nonzeros of the core model. A difference
  // means the split and the model no longer agree, and nothing is loaded.
  if (static_cast<int>(B.cost.size()) != c.numCols || !c.coreModel ||
      static_cast<int>(B.rows.size()) != c.coreModel->nnz_used)
    return ZQERR_INTERNAL_ERROR;
  return 0;
}

// Quadratic terms are copied unchanged from the core model, as the stage blocks do not hold them.
// A failed count is treated like a count of zero.
int load_quadratic(const SPCore &c, ZQmodel *target) {
  int n = 0;
  if (model_get_info(c.coreModel, ZQ_IINFO_NUM_QC_NONZ, &n) || n <= 0) return 0;
  std::vector<int> rows(static_cast<size_t>(n)), c1(static_cast<size_t>(n)), c2(static_cast<size_t>(n));
  std::vector<double> q(static_cast<size_t>(n));
  if (int rc = ZQgetQCData(c.coreModel, rows.data(), c1.data(), c2.data(), q.data())) return rc;
  return ZQloadQCData(target, n, rows.data(), c1.data(), c2.data(), q.data());
}

int matrix_instance(SPData *d, ZQmodel *target) {
  const SPCore &c = d->core;
  lp_buffers B;
  if (int rc = assemble_lp(c, B)) return rc;
  if (int rc = ZQloadLPData(target, c.numRows, c.numCols, c.objSense, c.objConst, B.cost.data(),
                            B.rhs.data(), B.ctypes.c_str(), static_cast<int>(B.rows.size()),
                            B.beg.data(), nullptr, B.vals.data(), B.rows.data(), B.lb.data(),
                            B.ub.data()))
    return rc;
  // The quadratic terms and variable types refer to rows and columns by index, so the linear data
  // must be loaded first.
  if (int rc = load_quadratic(c, target)) return rc;
  return ZQloadVarType(target, B.vtypes.c_str());
}

// The core's state is already in the code: operands point at the current values, so the arrays are
// passed as they stand. The objective and constraint begins both index the one combined array.
int instruction_instance(SPData *d, ZQmodel *target) {
  SPCore &c = d->core;
  const ZQmodel *m = c.coreModel;
  if (!m) return ZQERR_INTERNAL_ERROR;
  if (int rc = ZQsetModelIntParameter(target, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1)) return rc;
  if (int rc = ZQsetModelIntParameter(target, ZQ_IPARAM_NLP_LINEARZ, 1)) return rc;
  ZQsetModelIntParameter(target, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  const int sense = c.objSense;
  // The types are copied by explicit length, so the source needs no terminator. Without types all
  // variables are taken as continuous.
  std::string vtypes(m->vartype ? m->vartype : "", m->vartype ? static_cast<size_t>(m->nvars) : 0);
  if (vtypes.empty()) vtypes.assign(static_cast<size_t>(m->nvars), 'C');
  std::vector<double> lb = c.lowerCopy, ub = c.upperCopy;
  // The number count includes the appended ones, because switched operands may point into that
  // part of the list.
  return ZQloadInstruct(target, c.numRows, c.numObjs, c.numCols, c.numNumbers + c.numExt, &sense,
                        m->contype, vtypes.c_str(), c.code.data(), static_cast<int>(c.code.size()),
                        nullptr, c.numbers.data(), nullptr, c.objBeg.data(), c.objLen.data(),
                        c.conBeg.data(), c.conLen.data(), lb.data(), ub.data());
}

bool has_names(const ZQmodel *m) { return m && m->rowname_buf && m->colname_buf; }

int load_names(SPData *d, ZQmodel *target, int code, double prob) {
  ZQmodel *m = d->core.coreModel;
  if (!has_names(m)) return 0;
  std::vector<std::string> rows(static_cast<size_t>(m->ncons)), cols(static_cast<size_t>(m->nvars));
  std::vector<char *> rp, cp;
  char buf[SP_MAX_NAME + 1];
  for (int i = 0; i < m->ncons; ++i) {
    if (int rc = ZQgetConstraintNamei(m, i, buf)) return rc;
    rows[static_cast<size_t>(i)] = buf;
  }
  for (int j = 0; j < m->nvars; ++j) {
    if (int rc = ZQgetVariableNamej(m, j, buf)) return rc;
    cols[static_cast<size_t>(j)] = buf;
  }
  // Pointers are collected only after all names are stored, since assigning a longer name can move
  // a string's buffer.
  for (auto &s : rows) rp.push_back(s.data());
  for (auto &s : cols) cp.push_back(s.data());
  char title[SP_MAX_NAME + 1];
  // With title "plan", code 3 and probability 0.125 this gives "plan - Scenario 3,
  // Probability=0.125". A longer text is cut to the buffer size. The special states show their own
  // code as the number.
  std::snprintf(title, sizeof title, "%s - Scenario %d, Probability=%g", m->title ? m->title : "", code, prob);
  return ZQloadNameData(target, title, m->objname, m->rhsname, m->rngname, m->bndname, rp.data(),
                        cp.data(), nullptr);
}

// Step 2 of the instance: put the core in the state the code asks for.
int set_state(SPData *d, int code, double *prob) {
  SPCore &c = d->core;
  if (code >= 0) return ZOV_modifyCoreByScenario(&c, &d->stoc, code, prob);
  switch (code) {
    case SP_SCEN_DEFAULT: *prob = 1.0; return all_defaults(c);
    case SP_SCEN_AVERAGE: *prob = 1.0; return ZOV_setCoreToAverage(d);
    case SP_SCEN_MEDIAN: *prob = 1.0; return ZOV_setCoreToMedian(d);
    // A probe takes the core exactly as the caller left it. The probability 0 marks that it is no
    // scenario of the tree.
    case SP_SCEN_PROBE: *prob = 0.0; return 0;
    default: return ZQERR_INDEX_OUT_OF_RANGE;
  }
}

void log_loaded(SPData *d, int code) {
  switch (code) {
    case SP_SCEN_DEFAULT: sp_log(d, 2, "\nLoaded default scenario ..."); break;
    case SP_SCEN_AVERAGE: sp_log(d, 2, "\nLoaded average scenario ..."); break;
    case SP_SCEN_MEDIAN: sp_log(d, 2, "\nLoaded median scenario ..."); break;
    case SP_SCEN_PROBE: sp_log(d, 10, "\nLoaded a probe scenario ..."); break;
    default: sp_log(d, 2, "\nLoaded scenario %d ...", code);
  }
}

bool unsupported_core(const ZQmodel *m) {
  // Cones and sets are not carried into an instance.
  return m && (m->ncones > 0 || m->nsets > 0);
}

// The support check comes before the state change, so a refused model leaves the core untouched.
// Later failures do not undo the new state, and the target may then be partly loaded. The
// probability is handed out only on success.
int core_to_model(SPData *d, ZQmodel *target, int code, int names, double *prob) {
  SPCore &c = d->core;
  if (unsupported_core(c.coreModel)) return ZQERR_NOT_SUPPORTED;
  double p = 0;
  if (int rc = set_state(d, code, &p)) return rc;
  const int rc = c.instruction() ? instruction_instance(d, target) : matrix_instance(d, target);
  if (rc) return rc;
  if (names)
    if (int e = load_names(d, target, code, p)) return e;
  ZOV_memCopyPam(target, c.coreModel);
  log_loaded(d, code);
  if (prob) *prob = p;
  return 0;
}

// An event whose kind has no distribution attached counts 0 outcomes. The range check of
// ZOV_modifyCoreByEvent then turns every outcome away before a null distribution is read.
int count_outcomes(const SPEvent &e) {
  if (e.kind == SP_EVENT_DISCRETE && e.discrete) return e.discrete->n;
  if (e.kind == SP_EVENT_BLOCK && e.blockDist) return e.blockDist->nReal;
  return 0;
}

}  // namespace


int ZOV_modifyCoreByEvent(SPCore *core, int stage, const SPEvent *e, int o, double *prob, int) {
  if (!core || !e) return ZQERR_ILLEGAL_NULL_POINTER;
  if (o < 0 || o >= count_outcomes(*e)) return e->kind == SP_EVENT_DISCRETE || e->kind == SP_EVENT_BLOCK
                                                   ? ZQERR_INTERNAL_ERROR
                                                   : 0;
  // An event of another stage writes nothing, yet its outcome still counts in the probability
  // below.
  if (e->stage == stage) {
    if (e->kind == SP_EVENT_DISCRETE) {
      const SPDiscreteDist &d = *e->discrete;
      if (int rc = write_element(*core, writer::event_discrete, stage, d.block, d.pos, d.kind,
                                 d.values[static_cast<size_t>(o)]))
        return rc;
    } else {
      const SPBlockRealization &r = e->blockDist->reals[static_cast<size_t>(o)];
      for (int l = 0; l < r.n; ++l) {
        const size_t i = static_cast<size_t>(l);
        if (int rc = write_element(*core, writer::event_block, stage, r.block[i], r.pos[i], r.kind[i], r.values[i]))
          return rc;
      }
    }
  }
  // The probability is multiplied into the caller's value, which must therefore be set beforehand,
  // usually to 1. Two events with outcomes of 0.5 and 0.4 leave 0.2.
  if (prob) *prob *= e->kind == SP_EVENT_DISCRETE ? e->discrete->probs[static_cast<size_t>(o)]
                                                  : e->blockDist->probs[static_cast<size_t>(o)];
  return 0;
}

int ZOV_modifyCoreByScenNode(SPCore *core, int stage, const SPScenarioTree *tree, int t, double *prob) {
  if (!core || !tree) return ZQERR_ILLEGAL_NULL_POINTER;
  if (stage < 0 || stage >= static_cast<int>(tree->stageNodes.size())) return ZQERR_INTERNAL_ERROR;
  const auto &nodes = tree->stageNodes[static_cast<size_t>(stage)];
  if (t < 0 || t >= static_cast<int>(nodes.size())) return ZQERR_INTERNAL_ERROR;
  const SPScenarioNode &n = *nodes[static_cast<size_t>(t)];
  for (int l = 0; l < n.n; ++l) {
    const size_t i = static_cast<size_t>(l);
    if (int rc = write_element(*core, writer::scen_node, stage, n.block[i], n.pos[i], n.kind[i], n.values[i]))
      return rc;
  }
  if (prob) *prob *= n.prob;
  return 0;
}

int ZOV_modifyCoreBySpar(SPCore *core, int k, double value, int mark) {
  if (!core || !core->spar) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPSpar &sp = *core->spar;
  if (k < 0 || k >= sp.numSpars) return ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID;
  const size_t i = static_cast<size_t>(k);
  if (int rc = write_element(*core, writer::param, sp.sparStage[i], sp.sparBlock[i], sp.sparPos[i],
                             sp.sparCode[i], value))
    return rc;
  // The stage no longer matches the node it was loaded from, so the mark replaces it. It is set
  // only after the write succeeded, and stageLoadedNode must already have an entry for the stage.
  core->stageLoadedNode[static_cast<size_t>(sp.sparStage[i])] = mark;
  return 0;
}

int ZOV_setCoreToDefaultByStage(SPCore *core, int stage) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  if (stage < 0 || stage >= core->numStages) return ZQERR_SP_STAGE_INDEX_INVALID;
  // Changing one stage ends the claim that a whole scenario is loaded. The record is cleared
  // before the values are written, so a restore that fails halfway cannot pass for a loaded
  // scenario.
  core->loadedScenario = -1;
  core->loadedScenarioProb = -1.0;
  if (static_cast<int>(core->stageLoadedNode.size()) > stage)
    core->stageLoadedNode[static_cast<size_t>(stage)] = -1;
  return stage_defaults(*core, stage);
}

int ZOV_modifyCoreByNode(SPCore *core, SPEventTree *ev, int node, double *prob) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  double p = 1.0;
  int j = -1, q = 0, t = 0;
  // Splits the node into its stage j, the number q of events to apply and the position t in the
  // scenario tree, and leaves the chosen outcome of each event in outcomeWork.
  if (int rc = sp_decompose_node(core, ev, node, &j, &q, &t)) return rc;
  if (core->stageLoadedNode.size() < static_cast<size_t>(core->numStages)) return ZQERR_INTERNAL_ERROR;
  int &loaded = core->stageLoadedNode[static_cast<size_t>(j)];
  // The values are in place already and only the probability is worked out again. Scenarios that
  // share their early nodes gain most from this.
  if (loaded == node) {
    const int rc = ZOV_getProbabilityByNode(core, ev, node, &p);
    if (prob) *prob = p;
    return rc;
  }
  // The previous node may have written elements that this one does not touch, so the defaults go
  // back first. At -1 the stage already holds them.
  if (loaded != -1)
    if (int rc = ZOV_setCoreToDefaultByStage(core, j)) return rc;
  // The defaults may have moved the work array; decompose again.
  if (int rc = sp_decompose_node(core, ev, node, &j, &q, &t)) return rc;
  for (int e = 0; e < q; ++e) {
    const SPEvent &event = ev->events[static_cast<size_t>(e)];
    if (event.kind != SP_EVENT_DISCRETE && event.kind != SP_EVENT_BLOCK) return ZQERR_NOT_SUPPORTED;
    if (int rc = ZOV_modifyCoreByEvent(core, j, &event, ev->outcomeWork[static_cast<size_t>(e)], &p, 0))
      return rc;
  }
  if (ev->scenarios && !ev->scenarios->stageNodes.empty())
    if (int rc = ZOV_modifyCoreByScenNode(core, j, ev->scenarios.get(), t, &p)) return rc;
  // Recorded only after all writes succeeded, so a partial load is not taken for this node later.
  core->stageLoadedNode[static_cast<size_t>(j)] = node;
  if (prob) *prob = p;
  return 0;
}

int ZOV_modifyCoreByScenario(SPCore *core, SPEventTree *ev, int scenario, double *prob) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  // The scenario stays valid until some stage is reset, which sets loadedScenario back to -1.
  if (scenario >= 0 && scenario == core->loadedScenario) {
    if (prob) *prob = core->loadedScenarioProb;
    return 0;
  }
  int len = 0;
  if (int rc = ZOV_getNodeListByScenario(core, ev, scenario, nullptr, &len)) return rc;
  // The path is copied because the calls in the loop also work on ev, and the loop must not depend
  // on its buffer staying unchanged.
  const std::vector<int> path(ev->pathBuf.begin(), ev->pathBuf.begin() + len);
  double leaf = 0;
  for (int k = 0; k < len; ++k) {
    double p = 0;
    if (int rc = ZOV_modifyCoreByNode(core, ev, path[static_cast<size_t>(k)], &p)) return rc;
    // The first node of the list supplies the scenario's probability. Those of the other nodes are
    // dropped, not multiplied in.
    if (k == 0) leaf = p;
  }
  // Set after the loop, because the resets inside the node loads clear both fields.
  core->loadedScenario = scenario;
  core->loadedScenarioProb = leaf;
  if (prob) *prob = leaf;
  return 0;
}

int ZOV_setCoreToAverage(SPData *data) {
  if (!data || !data->core.spar) return ZQERR_ILLEGAL_NULL_POINTER;
  return apply_statistic(data, false);
}

int ZOV_setCoreToMedian(SPData *data) {
  if (!data || !data->core.spar) return ZQERR_ILLEGAL_NULL_POINTER;
  return apply_statistic(data, true);
}

int ZOV_getStocParOutcomesInternal(SPData *data, int scenario, double *values, double *prob) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  SPCore &c = data->core;
  if (!c.spar) return ZQERR_INTERNAL_ERROR;
  double p = 0;
  // Reading the outcomes loads the scenario, so the core stays in that state afterwards. A caller
  // that needs another state must set it again.
  if (int rc = ZOV_modifyCoreByScenario(&c, &data->stoc, scenario, &p)) return rc;
  int nScen = 0;
  if (int rc = ZOV_getStocInfo(data, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &nScen)) return rc;
  // A null array asks for the probability alone; otherwise it needs room for numSpars values.
  if (values)
    for (int k = 0; k < c.spar->numSpars; ++k)
      if (int rc = spar_value(c, k, &values[k])) return rc;
  if (prob) *prob = p;
  return 0;
}

int ZOV_core2Model(SPData *data, ZQmodel *target, int code, int names, double *prob) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!target) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    // The buffers of the instance are standard containers, so running out of memory shows up as an
    // exception. It is turned into an error code here.
    return core_to_model(data, target, code, names, prob);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_getDefaultValueByIstv(const SPCore *core, int k, double *value) {
  if (!core || !core->stvs || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  if (k < 0 || k >= core->stvs->count) return ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID;
  *value = core->stvs->entries[static_cast<size_t>(k)].core_value;
  return 0;
}

int ZOV_passDefaults2CModel(SPCore *core, ZQmodel *model) {
  if (!core || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!core->spar) return 0;
  // Each mapped element's default goes into the model by its own call. An error stops the loop,
  // and the elements already changed keep their new values.
  for (const SPLPElemList &l : core->spar->elemLists)
    for (int e = 0; e < l.elCount; ++e) {
      const size_t i = static_cast<size_t>(e);
      const int row = l.elRow[i], col = l.elCol[i];
      double v = l.elValue[i];
      int rc = 0;
      // The column is tested first because a right-hand side has a real row and a special column.
      // For the cost and the bounds it is the other way round. Negative values left after these
      // tests address nothing.
      if (col == SP_ADDR_RHS) rc = ZQmodifyRHS(model, 1, &row, &v);
      else if (row == SP_ADDR_OBJ) rc = ZQmodifyObjective(model, 1, &col, &v);
      else if (row == SP_ADDR_UPPER) rc = ZQmodifyUpperBounds(model, 1, &col, &v);
      else if (row == SP_ADDR_LOWER) rc = ZQmodifyLowerBounds(model, 1, &col, &v);
      else if (row == SP_ADDR_BOTH) {
        rc = ZQmodifyUpperBounds(model, 1, &col, &v);
        if (!rc) rc = ZQmodifyLowerBounds(model, 1, &col, &v);
      } else if (row < 0 || col < 0) rc = ZQERR_INTERNAL_ERROR;
      else rc = ZQmodifyAj(model, col, 1, &row, &v);
      if (rc) return rc;
    }
  return 0;
}
