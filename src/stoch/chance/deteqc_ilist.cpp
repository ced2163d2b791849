// The chance-constrained equivalent of an instruction-list core, collected
// as one instruction list and loaded with a single call. The list holds the
// core objective (plus w * v for every weighted set, v the set's level
// variable), the core variables, the core rows outside every set, then, for
// every scenario whose realization of a set is new, the set's rows as the
// scenario's code with the big-M term of the realization's indicator
// (an equality row becomes two 'L' rows, the second negated), the
// indicator itself, and last one probability row per set. Every number the
// code needs (M, 0, 1, 1 - p, w, the realization probabilities) is looked
// up in the core's number table, where the missing ones are added first.
// Code positions are counted in 64 bits; a list past the int range of the
// loader is refused with 2330.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "model/model.h"
#include "model/model_access.h"
#include "simplex/poll.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/core_instances.h"
#include "stoch/deteq/deteq.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

// Finds the position of x in the number table by exact comparison, so a caller must look up the
// very double that was added. The base numbers are scanned first, then the extension behind them,
// and the index counts across both: with 10 base numbers, the third extension entry is 12. When
// nothing matches, the index stays -1 and an error is returned.
int ZOV_getIndexOfNumval(const SPCore *core, int *index, double x) {
  const SPCore &c = *core;
  *index = -1;
  for (int i = 0; i < c.numNumbers; ++i)
    if (c.numbers[static_cast<size_t>(i)] == x) return *index = i, 0;
  if (c.numExt == 0) return ZQERR_SP_STOCHASTIC_PARAMETER_DOES_NOT_VALID_OUTCOME;
  const auto first = c.numbers.begin() + c.numNumbers, last = first + c.numExt;
  // Binary search is valid only while the extension is flagged as sorted; otherwise it is scanned.
  auto it = c.extSorted ? std::lower_bound(first, last, x) : std::find(first, last, x);
  if (it != last && *it == x) return *index = static_cast<int>(it - c.numbers.begin()), 0;
  return ZQERR_SP_STOCHASTIC_PARAMETER_DOES_NOT_VALID_OUTCOME;
}

namespace {

constexpr int kRemoved = -99;  // operand of a reserved level-variable push

// State of one list build. The builder is created and freed by sp_cc_build_ilist; rowNames gains
// one entry per open_row and colNames one per add_var, so both follow the final numbering.
struct ilist_build {
  SPData *d = nullptr;
  IListBuilder *b = nullptr;
  bool names = false;
  int S = 0;
  std::vector<std::string> rowNames, colNames;  // of the deteqc
  std::vector<std::string> coreRows, coreCols;  // of the owning model
};

// Appends words to the code; 2330 once the code passes the int range.
int emit(IListBuilder &b, std::initializer_list<int> words) {
  // The range test comes before any write, so a refused append leaves the code and the cursor as
  // they were.
  const long long end = static_cast<long long>(b.conCursor) + static_cast<long long>(words.size());
  if (end > INT_MAX) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  // Growth at least doubles the buffer, which keeps many small appends cheap: a size of 100 and an
  // end of 103 give 200, while an empty buffer and an end of 6 give 6.
  if (end > static_cast<long long>(b.code.size())) b.code.resize(static_cast<size_t>(std::max(end, 2 * static_cast<long long>(b.code.size()))));
  for (int w : words) b.code[static_cast<size_t>(b.conCursor++)] = w;
  b.codeCapacity = static_cast<long long>(b.code.size());
  return 0;
}

// Copies len words of core code from position beg, under the same range and growth rules as emit.
int emit_range(IListBuilder &b, const std::vector<int> &src, int beg, int len) {
  const long long end = static_cast<long long>(b.conCursor) + len;
  if (end > INT_MAX) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  if (end > static_cast<long long>(b.code.size())) b.code.resize(static_cast<size_t>(std::max(end, 2 * static_cast<long long>(b.code.size()))));
  std::copy(src.begin() + beg, src.begin() + beg + len, b.code.begin() + b.conCursor);
  b.conCursor += len;
  b.codeCapacity = static_cast<long long>(b.code.size());
  return 0;
}

int number(const SPCore &c, double x, int *at) { return ZOV_getIndexOfNumval(&c, at, x); }

// A new row whose code starts at the cursor.
void open_row(ilist_build &ib, char type, int scen, int set, const std::string &name) {
  IListBuilder &b = *ib.b;
  const size_t at = static_cast<size_t>(b.nCons);
  if (b.conTypes.size() <= at) {
    // The three arrays grow together, so the size of conTypes can vouch for all of them.
    b.conTypes.resize(2 * at + 8), b.conBegin.resize(2 * at + 8), b.conLength.resize(2 * at + 8);
  }
  b.conTypes[at] = type, b.conBegin[at] = b.conCursor, b.conLength[at] = 0;
  if (ib.names) ib.rowNames.push_back(name);
  // The maps are extended when a row is opened but nCons only in close_row, so each open_row needs
  // exactly one close_row before the next.
  ib.d->chance.rowScen.push_back(scen), ib.d->chance.rowOfSet.push_back(set);
}

void close_row(IListBuilder &b) {
  const size_t at = static_cast<size_t>(b.nCons);
  // The length is whatever was emitted since open_row, so no other code may be written in between.
  b.conLength[at] = b.conCursor - b.conBegin[at];
  ++b.nCons;
}

// Appends a variable and returns its number, which is the count before the increment.
int add_var(ilist_build &ib, char type, double lo, double up, const std::string &name) {
  IListBuilder &b = *ib.b;
  const size_t at = static_cast<size_t>(b.nVars);
  if (b.varTypes.size() <= at) b.varTypes.resize(2 * at + 8);
  if (b.lowerBounds.size() <= at) b.lowerBounds.resize(2 * at + 8), b.upperBounds.resize(2 * at + 8);
  b.varTypes[at] = type, b.lowerBounds[at] = lo, b.upperBounds[at] = up;
  if (ib.names) ib.colNames.push_back(name);
  return b.nVars++;
}

// Scenario 0's objective, core variables and deterministic rows.
int open_list(ilist_build &ib) {
  SPData *d = ib.d;
  SPCore &c = d->core;
  IListBuilder &b = *ib.b;
  // The single objective's code is placed at position 0, and the weighted level terms are appended
  // to it.
  if (c.numObjs != 1) return ZQERR_INTERNAL_ERROR;
  b.objSense.assign(1, c.objSense);
  b.nObjs = 1;
  b.conCursor = 0;
  if (int rc = emit_range(b, c.code, c.objBeg[0], c.objLen[0])) return rc;
  SPChanceSets &cs = d->chance;
  for (int j = 0; j < cs.numSets; ++j) {
    const SPChanceSet &set = cs.sets[static_cast<size_t>(j)];
    if (std::fabs(set.weight) <= SP_CC_EPS) continue;
    int w = 0;
    if (int rc = number(c, set.weight, &w)) return rc;
    // The level variable has no number yet, so the places of its push are remembered. The six
    // words begin at the cursor, with the opcode third and the operand fourth: at cursor 40 the
    // slots are 42 and 43. probability_row fills them in.
    b.setOpcodeSlot[static_cast<size_t>(j)] = b.conCursor + 2;
    b.setOperandSlot[static_cast<size_t>(j)] = b.conCursor + 3;
    if (int rc = emit(b, {EP_PUSH_NUM, w, EP_PUSH_VAR, kRemoved, EP_MULTIPLY, EP_PLUS})) return rc;
  }
  b.objBegin.assign(1, 0), b.objLength.assign(1, b.conCursor);
  b.objCursor = b.conCursor;
  // The core variables come first and in core order, because the copied core code refers to them
  // by these numbers.
  for (int k = 0; k < c.numCols; ++k)
    add_var(ib, d->model->vartype ? d->model->vartype[k] : 'C', c.lowerCopy[static_cast<size_t>(k)],
            c.upperCopy[static_cast<size_t>(k)], ib.names ? ib.coreCols[static_cast<size_t>(k)] : std::string());
  for (int i = 0; i < c.numRows; ++i) {
    // Rows of a chance set are left out here and emitted per realization by set_rows, so row
    // numbers in this form differ from the core's.
    if (!cs.rowSet.empty() && cs.rowSet[static_cast<size_t>(i)] != SP_CHANCE_FREE_ROW) continue;
    open_row(ib, d->model->contype[i], -1, -1, ib.names ? ib.coreRows[static_cast<size_t>(i)] : std::string());
    if (int rc = emit_range(b, c.code, c.conBeg[static_cast<size_t>(i)], c.conLen[static_cast<size_t>(i)])) return rc;
    close_row(b);
  }
  b.codeLength = b.conCursor;
  return 0;
}

// The rows of set j for scenario s with the big-M term of indicator z.
int set_rows(ilist_build &ib, int j, int s, int z) {
  SPData *d = ib.d;
  SPCore &c = d->core;
  IListBuilder &b = *ib.b;
  const SPChanceSet &set = d->chance.sets[static_cast<size_t>(j)];
  // The core code already holds the scenario's data when it is copied. The code is postfix: the
  // row's value is on the stack, then z and M are pushed, multiplied and added for 'G' or
  // subtracted otherwise.
  for (int q : set.rows) {
    const char type = d->model->contype[q];
    const int beg = c.conBeg[static_cast<size_t>(q)], len = c.conLen[static_cast<size_t>(q)];
    std::string nm = ib.names ? sp_deteq_name(ib.coreRows[static_cast<size_t>(q)].c_str(), "_SC%06d", s) : "";
    open_row(ib, type == 'E' ? 'L' : type, s, j, nm);
    if (int rc = emit_range(b, c.code, beg, len)) return rc;
    if (int rc = emit(b, {EP_PUSH_VAR, z, EP_PUSH_NUM, b.bigMIndex, EP_MULTIPLY, type == 'G' ? EP_PLUS : EP_MINUS}))
      return rc;
    close_row(b);
    if (type != 'E') continue;
    open_row(ib, 'L', s, j, ib.names ? sp_deteq_name(nm.c_str(), "_E", 0) : "");
    if (int rc = emit_range(b, c.code, beg, len)) return rc;
    // The second half of an equality negates the row's value before the big-M term is subtracted,
    // so the term relaxes this 'L' row as well: -f - M*z instead of f - M*z.
    if (int rc = emit(b, {EP_NEGATE, EP_PUSH_VAR, z, EP_PUSH_NUM, b.bigMIndex, EP_MULTIPLY, EP_MINUS})) return rc;
    close_row(b);
  }
  return 0;
}

int append_scenario(ilist_build &ib, int s, std::vector<std::vector<SparList *>> &scenItem,
                    std::vector<double> &outcomes) {
  SPData *d = ib.d;
  IListBuilder &b = *ib.b;
  double p = 0;
  // Loads the scenario into the core code; open_list and set_rows copy from that code and must
  // come later.
  if (int rc = ZOV_getStocParOutcomes(d, s, outcomes.data(), &p)) return rc;
  if (s == 0)
    if (int rc = open_list(ib)) return rc;
  SPChanceSets &cs = d->chance;
  for (int j = 0; j < cs.numSets; ++j) {
    sp_cc_make_key(d, j, outcomes.data());
    SparList *item = nullptr;
    bool fresh = false;
    // Here start takes the number of the indicator about to be created, which probability_row
    // later reads back as the variable to push.
    if (int rc = sp_cc_record_key(d, j, b.nVars, p, &item, &fresh)) return rc;
    scenItem[static_cast<size_t>(j)][static_cast<size_t>(s)] = item;
    if (!fresh) continue;
    cs.startRow[static_cast<size_t>(j) * static_cast<size_t>(ib.S + 1) + static_cast<size_t>(s)] = b.nCons;
    // The rows refer to the indicator before it exists. Its number is the next free one, so no
    // variable may be added until add_var below creates it.
    const int z = b.nVars;
    if (int rc = set_rows(ib, j, s, z)) return rc;
    char nm[64];
    // The name carries the scenario that introduced the realization, while the matrix form numbers
    // these columns by tree order.
    std::snprintf(nm, sizeof nm, "ZZ%d_SC%06d", j, s);
    add_var(ib, 'B', 0, 1, nm);
  }
  cs.startRow[static_cast<size_t>(cs.numSets) * static_cast<size_t>(ib.S + 1) + static_cast<size_t>(s)] = b.nCons;
  b.codeLength = b.conCursor;
  sp_log(d, 20, "\ndeteqc has %d cons, %d vars, %d (+%d) nonzs after scenario %d", 0, 0, 0,
         d->model->nnz_used, s);
  return 0;
}

// The probability row of set j: sum prob * z - (1 - p), or with a weight
// sum prob * z + v - 1 = 0.
int probability_row(ilist_build &ib, int j) {
  SPData *d = ib.d;
  SPCore &c = d->core;
  IListBuilder &b = *ib.b;
  SPChanceSet &set = d->chance.sets[static_cast<size_t>(j)];
  if (set.sense != 'G' && set.sense != 'L') return ZQERR_INTERNAL_ERROR;
  const bool weighted = std::fabs(set.weight) > SP_CC_EPS;
  char nm[32];
  std::snprintf(nm, sizeof nm, "P_CC%d", j);
  set.deteqRow = b.nCons;
  open_row(ib, weighted ? 'E' : set.sense == 'G' ? 'L' : 'G', -1, -1, nm);
  int zero = 0, one = 0;
  if (int rc = number(c, 0.0, &zero)) return rc;
  // Starting from a pushed zero lets each term end in the same multiply and plus. Two realizations
  // read 0, z1 p1 * +, z2 p2 * +.
  if (int rc = emit(b, {EP_PUSH_NUM, zero})) return rc;
  tavl *t = set.realTree.get();
  set.realCol.clear();
  for (tavl_node *n = tavl_succ(tavl_reset(t)); n; n = tavl_succ(n)) {
    const SparList *it = static_cast<const SparList *>(n->item);
    int pi = 0;
    if (int rc = number(c, it->prob, &pi)) return rc;
    if (int rc = emit(b, {EP_PUSH_VAR, it->start, EP_PUSH_NUM, pi, EP_MULTIPLY, EP_PLUS})) return rc;
    // Pushed in tree order, so the position matches the rank that sp_cc_rank_realizations gives
    // the realization.
    set.realCol.push_back(it->start);
  }
  if (!weighted) {
    int q = 0;
    // Must be the same expression that add_numbers used, since the lookup demands an exactly equal
    // double.
    if (int rc = number(c, 1.0 - set.prob, &q)) return rc;
    if (int rc = emit(b, {EP_PUSH_NUM, q, EP_MINUS})) return rc;
  } else {
    char vn[32];
    std::snprintf(vn, sizeof vn, "PLEVEL_%d", j);
    // The level variable is created after all indicators, so that their numbers are not disturbed.
    // Its bounds hold the required level: for prob 0.9 they are [0.9, 1] with 'G' and [0, 0.9]
    // with 'L'.
    const int v = add_var(ib, 'C', set.sense == 'L' ? 0 : set.prob, set.sense == 'L' ? set.prob : 1, vn);
    set.deteqCol = v;
    // Completes the term reserved in the objective. Until this point its operand is kRemoved, so
    // the list must not be loaded before each weighted set has passed here.
    b.code[static_cast<size_t>(b.setOpcodeSlot[static_cast<size_t>(j)])] = EP_PUSH_VAR;
    b.code[static_cast<size_t>(b.setOperandSlot[static_cast<size_t>(j)])] = v;
    if (int rc = number(c, 1.0, &one)) return rc;
    if (int rc = emit(b, {EP_PUSH_VAR, v, EP_PLUS, EP_PUSH_NUM, one, EP_MINUS})) return rc;
  }
  close_row(b);
  return 0;
}

// Numbers of the probability rows, added to the table before they are looked up.
int add_numbers(SPData *d, bool probabilities) {
  SPCore &c = d->core;
  const SPChanceSets &cs = d->chance;
  // Called twice. The first pass adds 1 - prob and the weights, which open_list needs with
  // scenario 0; the second adds the realization probabilities, which are final only after the last
  // scenario.
  for (int j = 0; j < cs.numSets; ++j) {
    const SPChanceSet &set = cs.sets[static_cast<size_t>(j)];
    if (!probabilities) {
      if (int rc = ZOV_extendNumval(&c, 1.0 - set.prob)) return rc;
      if (std::fabs(set.weight) > SP_CC_EPS)
        if (int rc = ZOV_extendNumval(&c, set.weight)) return rc;
      continue;
    }
    tavl *t = set.realTree.get();
    for (tavl_node *n = tavl_succ(tavl_reset(t)); n; n = tavl_succ(n))
      if (int rc = ZOV_extendNumval(&c, static_cast<const SparList *>(n->item)->prob)) return rc;
  }
  return 0;
}

int load_list(ilist_build &ib, ZQmodel *m) {
  SPCore &c = ib.d->core;
  IListBuilder &b = *ib.b;
  b.nNumbers = c.numNumbers + c.numExt;
  // Base numbers and extension are copied in one piece, so the indices found by
  // ZOV_getIndexOfNumval hold in the loaded list too.
  b.numbers.assign(c.numbers.begin(), c.numbers.begin() + b.nNumbers);
  ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
  ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  if (int rc = ZQloadInstruct(m, b.nCons, b.nObjs, b.nVars, b.nNumbers, b.objSense.data(), b.conTypes.data(),
                              b.varTypes.data(), b.code.data(), b.codeLength, nullptr, b.numbers.data(), nullptr,
                              b.objBegin.data(), b.objLength.data(), b.conBegin.data(), b.conLength.data(),
                              b.lowerBounds.data(), b.upperBounds.data()))
    return rc;
  if (!ib.names) return 0;
  char title[SP_MAX_NAME + 1];
  std::snprintf(title, sizeof title, "%s_%s", ib.d->model->title ? ib.d->model->title : "", "CCDETEQ");
  // The pointers refer to the strings in ib, which therefore have to outlive the call below.
  std::vector<char *> rp, cp;
  for (std::string &s : ib.rowNames) rp.push_back(s.data());
  for (std::string &s : ib.colNames) cp.push_back(s.data());
  return ZQloadNameData(m, title, nullptr, nullptr, nullptr, nullptr, rp.data(), cp.data(), nullptr);
}

int build_list(ilist_build &ib, ZQmodel *m, std::vector<std::vector<SparList *>> &scenItem) {
  SPData *d = ib.d;
  SPCore &c = d->core;
  if (int rc = add_numbers(d, false)) return rc;
  // The big-M value must be in the number table by now; if it is not, the build ends with the
  // lookup's error.
  if (int rc = ZOV_getIndexOfNumval(&c, &ib.b->bigMIndex, d->spPam->stoc_bigm)) return rc;
  ib.b->setOpcodeSlot.assign(static_cast<size_t>(d->chance.numSets), 0);
  ib.b->setOperandSlot.assign(static_cast<size_t>(d->chance.numSets), 0);
  std::vector<double> outcomes(static_cast<size_t>(std::max(c.spar ? c.spar->numSpars : 0, 1)), 0.0);
  for (int s = 0; s < ib.S; ++s) {
    if (int rc = append_scenario(ib, s, scenItem, outcomes)) return rc;
    if (timelapsed(m, d->info.deteqStamp, 18, 1, -1.0)) return ZQERR_USER_INTERRUPT;
  }
  // Has to sit between the last scenario and the first probability row, which looks these numbers
  // up.
  if (int rc = add_numbers(d, true)) return rc;
  for (int j = 0; j < d->chance.numSets; ++j)
    if (int rc = probability_row(ib, j)) return rc;
  // The length left by append_scenario ends before the probability rows, so it is brought up to
  // the cursor once more.
  ib.b->codeLength = ib.b->conCursor;
  return load_list(ib, m);
}

}  // namespace

// Builds the whole list, loads it into m and fills scenItem for the later ranking. The model stays
// the caller's, also on failure.
int sp_cc_build_ilist(SPData *d, ZQmodel *m, bool names, std::vector<std::vector<SparList *>> &scenItem) {
  sp_log(d, 1, "\nConstructing master instruction list (deteqc-ilist)... ");
  ilist_build ib;
  ib.d = d, ib.names = names, ib.S = sp_num_scenarios(d);
  if (names) {
    char buf[SP_MAX_NAME + 1];
    for (int i = 0; i < d->model->ncons; ++i) ib.coreRows.push_back(ZQgetConstraintNamei(d->model, i, buf) == 0 ? buf : "");
    for (int j = 0; j < d->model->nvars; ++j) ib.coreCols.push_back(ZQgetVariableNamej(d->model, j, buf) == 0 ? buf : "");
  }
  int rc = 0;
  ib.b = ZOV_newIList(d, &rc);
  // A null builder without an error code counts as lack of memory, so build_list can use the
  // pointer untested.
  if (!rc && !ib.b) rc = ZQERR_OUT_OF_MEMORY;
  if (!rc) rc = build_list(ib, m, scenItem);
  ZOV_freeIList(&ib.b);
  return rc;
}
