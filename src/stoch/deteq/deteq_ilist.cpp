// The scenario-wise deterministic equivalent of an instruction-list core.
// Every scenario's copy of the core code refers to its own block of
// columns (the core's variable operands shifted by the scenario's column
// offset) and its objective is weighted by the scenario's probability,
// whose index in the number table is written into the core objective's
// weight operand for the copy. The weighted objectives are joined into one
// postfix sum. In the master-list mode every copy is collected in one
// builder record that is loaded with a single call (each append would
// re-analyse the model); otherwise the first copy is loaded and every
// later one appended. The non-anticipativity rows follow as instruction
// rows x - y = 0. Sizes are worked out in 64 bits and refused with 2330
// when they pass the int range of the loader.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "model/model.h"
#include "simplex/poll.h"
#include "stoch/core_instances.h"
#include "stoch/deteq/deteq.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_info.h"
#include "stoch/sp_profile.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr int kStopLocation = 18;

bool fits(long long v) { return v >= 0 && v <= INT_MAX; }

// The number table's index of x: the first part by a scan, the appended
// part by bisection when sorted, else by a scan; 2320 when absent.
int number_index(const SPCore &c, double x, int *at) {
  // The match is exact, with no tolerance, and nothing is inserted: a probability must already
  // stand in the table with the same bits.
  for (int i = 0; i < c.numNumbers; ++i)
    if (c.numbers[static_cast<size_t>(i)] == x) return *at = i, 0;
  const auto first = c.numbers.begin() + c.numNumbers, last = first + c.numExt;
  auto it = c.extSorted ? std::lower_bound(first, last, x) : std::find(first, last, x);
  // The bisection stops at the first entry not below x, which may be larger. With 0.2 and 0.5
  // stored and x = 0.3 it points at 0.5, so equality has to be tested as well.
  if (it != last && *it == x) return *at = static_cast<int>(it - c.numbers.begin()), 0;
  return ZQERR_SP_STOCHASTIC_PARAMETER_DOES_NOT_VALID_OUTCOME;
}

// The weight operand is the last word but one of the objective, just before the closing operator.
// With objBeg 10 and objLen 8 the objective fills words 10 to 17 and the operand is word 16. An
// objective without this ending would have some other word overwritten.
int weight_position(const SPCore &c) { return c.objBeg[0] + c.objLen[0] - 2; }

// Writes the index of the weight, not its value, into the code. The core keeps this weight until
// the next call, which is why close_block sets 1.0 again.
int set_weight(SPCore &c, double w) {
  if (c.numObjs != 1) return ZQERR_INTERNAL_ERROR;
  int at = 0;
  if (int rc = number_index(c, w, &at)) return rc;
  c.code[static_cast<size_t>(weight_position(c))] = at;
  return 0;
}

// Adds d to every variable push of code[beg, beg + len); the operands of
// vector pushes are not touched.
void shift_range(std::vector<int> &code, int beg, int len, int d) {
  const int end = beg + len;
  // The walk moves by whole instructions, so an operand that happens to equal EP_PUSH_VAR is not
  // taken for an opcode.
  for (int pc = beg; pc < end;) {
    if (code[static_cast<size_t>(pc)] == EP_PUSH_VAR && pc + 1 < end) {
      code[static_cast<size_t>(pc) + 1] += d;
      pc += 2;
      continue;
    }
    if (code[static_cast<size_t>(pc)] == EP_VPUSH_VAR && pc + 1 < end) {
      // A vector push holds its opcode, a count and that many operands. A count of 3 therefore
      // skips 5 words.
      pc += code[static_cast<size_t>(pc) + 1] + 2;
      continue;
    }
    const int w = instruction_words(code.data(), pc, end);
    // An instruction of unknown length advances one word, since a step of zero would loop forever.
    pc += w > 0 ? w : 1;
  }
}

// Works in place and is undone by a second call with -d. With 5 core columns, a shift of 10 turns
// operand 3 into 13, the same column in scenario 2. Each call with d needs its matching call with
// -d before the core is used again.
void shift_core(SPCore &c, int d) {
  for (int k = 0; k < c.numObjs; ++k) shift_range(c.code, c.objBeg[static_cast<size_t>(k)], c.objLen[static_cast<size_t>(k)], d);
  for (int i = 0; i < c.numRows; ++i) shift_range(c.code, c.conBeg[static_cast<size_t>(i)], c.conLen[static_cast<size_t>(i)], d);
}

int stopped(SPData *d, ZQmodel *m) {
  return timelapsed(m, d->info.deteqStamp, kStopLocation, 1, -1.0) < 0 ? ZQERR_USER_INTERRUPT : 0;
}

// Without a core model or a type array, rows count as equalities; var_type likewise falls back to
// continuous.
char con_type(const SPCore &c, int i) {
  const ZQmodel *m = c.coreModel;
  return m && m->contype ? m->contype[i] : 'E';
}

char var_type(const SPCore &c, int j) {
  const ZQmodel *m = c.coreModel;
  return m && m->vartype ? m->vartype[j] : 'C';
}

// Names of scenario sc's columns and rows (slots already named stay).
void name_block(SPData *d, int sc, std::vector<std::string> &rows, std::vector<std::string> &cols,
                const std::vector<std::string> &coreRows, const std::vector<std::string> &coreCols) {
  const int n = d->core.numCols, m = d->core.numRows;
  for (int k = 0; k < n; ++k) {
    // Names are laid out scenario by scenario, like the columns: with 5 core columns, column 3 of
    // scenario 2 has slot 13 and the suffix _SC000002.
    std::string &s = cols[static_cast<size_t>(sc) * n + k];
    if (s.empty()) s = sp_deteq_name(coreCols[static_cast<size_t>(k)].c_str(), "_SC%06d", sc);
  }
  for (int i = 0; i < m; ++i) {
    std::string &s = rows[static_cast<size_t>(sc) * m + i];
    if (s.empty()) s = sp_deteq_name(coreRows[static_cast<size_t>(i)].c_str(), "_SC%06d", sc);
  }
}

}  // namespace

// Allocates the arrays at full size up front, so appending never has to grow them. The code array
// has two regions: all objectives first, then all rows. The caller owns the result and must free
// it even when an error is reported, because a partly filled record can come back with the error.
IListBuilder *ZOV_newIList(SPData *d, int *error) {
  int rc = 0;
  IListBuilder *b = nullptr;
  try {
    const SPCore &c = d->core;
    int S = 0, R = 0, E = 0;
    if ((rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &S))) throw rc;
    ZOV_getStocInfo(d, 13300, -1, &R);
    ZOV_getStocInfo(d, 13309, -1, &E);
    const long long K = d->chance.numSets, s = S;
    const long long Lobj = c.numObjs > 0 ? c.objLen[0] : 0, Lcon = c.conCodeLen;
    const long long n = c.numCols, m = c.numRows, N = c.numNumbers + c.numExt;
    b = new IListBuilder();
    if (K == 0) {
      // The extra 1 leaves room for a plus after each objective. With 3 scenarios, 7 objective
      // words, 20 row words, 2 rows and 4 columns this gives 84 code words, 6 rows and 12 columns.
      b->codeCapacity = s * (Lobj + Lcon + 1), b->conCapacity = s * m;
      b->varCapacity = s * n, b->numberCapacity = s * N;
    } else {
      // With chance sets the core columns are counted once rather than per scenario, while room is
      // kept for two rows per core row and scenario.
      b->codeCapacity = s * (Lobj + Lcon + 10 * (R + E) + 5 * K) + K, b->conCapacity = 2 * s * m + K;
      b->varCapacity = n + s + s * K, b->numberCapacity = s * (N + K);
      b->setOpcodeSlot.assign(static_cast<size_t>(K), 0), b->setOperandSlot.assign(static_cast<size_t>(K), 0);
    }
    // The products are formed in 64 bits and tested together with the additions used in the
    // allocations below. That makes the later narrowing to int, including the start of the row
    // region, lossless.
    if (!fits(b->codeCapacity) || !fits(b->conCapacity + R + E) || !fits(b->varCapacity + s) ||
        !fits(b->numberCapacity))
      throw static_cast<int>(ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE);
    b->objSense.assign(1, c.objSense);
    b->conTypes.assign(static_cast<size_t>(b->conCapacity), 'E');
    b->varTypes.assign(static_cast<size_t>(b->varCapacity), 'C');
    b->code.assign(static_cast<size_t>(b->codeCapacity), 0);
    b->numbers.assign(static_cast<size_t>(N), 0.0);
    b->objBegin.assign(static_cast<size_t>(std::max(c.numObjs, 1)), 0);
    b->objLength.assign(static_cast<size_t>(std::max(c.numObjs, 1)), 0);
    b->conBegin.assign(static_cast<size_t>(b->conCapacity + R + E), 0);
    b->conLength.assign(static_cast<size_t>(b->conCapacity + R + E), 0);
    b->lowerBounds.assign(static_cast<size_t>(s + b->varCapacity), 0.0);
    b->upperBounds.assign(static_cast<size_t>(s + b->varCapacity), 0.0);
    b->nNumbers = static_cast<int>(N);
    b->nScenarios = S;
    b->nObjs = c.numObjs;
    b->objCursor = 0;
    // Row code starts behind the whole objective region. With 3 scenarios and 7 objective words
    // that is word 24.
    b->conCursor = static_cast<int>(s * (Lobj + 1));
  } catch (int code) {
    rc = code;
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (error) *error = rc;
  return b;
}

void ZOV_freeIList(IListBuilder **b) {
  if (!b) return;
  delete *b;
  *b = nullptr;
}

// Copies the core exactly as it stands, so the caller must already have loaded the scenario, set
// its weight and shifted its columns. Since the data is copied, the core can be restored straight
// afterwards.
int ZOV_appendIlist(SPCore *core, IListBuilder *b, int sc) {
  SPCore &c = *core;
  const bool first = b->nVars == 0;
  if (first) {
    if (c.numObjs != 1) return ZQERR_INTERNAL_ERROR;
    b->objBegin[0] = 0, b->objLength[0] = 0, b->objSense[0] = c.objSense;
    // The number table is taken once, with the first scenario. Later copies bring only code whose
    // operands index this table, so its entries must keep their places during the build.
    std::copy(c.numbers.begin(), c.numbers.begin() + b->nNumbers, b->numbers.begin());
  }
  const int n = c.numCols, m = c.numRows;
  const long long need = static_cast<long long>(b->conCursor) + c.conCodeLen;
  const long long objRegion = static_cast<long long>(b->nScenarios) * (c.objLen[0] + 1);
  // All limits are tested before this block writes anything. The objective has its own limit, as
  // running past its region would overwrite the first scenario's row code.
  if (b->objCursor + c.objLen[0] + 1 > objRegion || need > b->codeCapacity || b->nCons + m > b->conCapacity || b->nVars + n > b->varCapacity)
    return ZQERR_INTERNAL_ERROR;
  std::copy(c.code.begin() + c.objBeg[0], c.code.begin() + c.objBeg[0] + c.objLen[0], b->code.begin() + b->objCursor);
  b->objCursor += c.objLen[0];
  // In postfix the plus follows its second operand, so the first objective gets none: A, B +, C +.
  // With 7 words each the length grows 7, 15, 23. A lone scenario is both first and last and does
  // get a plus, which load_master cuts off.
  if (!(first && sc != b->nScenarios - 1)) b->code[static_cast<size_t>(b->objCursor++)] = EP_PLUS;
  b->objLength[0] = b->objCursor;
  for (int i = 0; i < m; ++i) {
    const size_t at = static_cast<size_t>(b->nCons + i);
    b->conTypes[at] = con_type(c, i);
    b->conLength[at] = c.conLen[static_cast<size_t>(i)];
    // Row starts are positions in the joined code array, and rows are packed one after another
    // whatever gaps the core's own code has.
    b->conBegin[at] = b->conCursor;
    std::copy(c.code.begin() + c.conBeg[static_cast<size_t>(i)],
              c.code.begin() + c.conBeg[static_cast<size_t>(i)] + c.conLen[static_cast<size_t>(i)],
              b->code.begin() + b->conCursor);
    b->conCursor += c.conLen[static_cast<size_t>(i)];
  }
  for (int j = 0; j < n; ++j) {
    const size_t at = static_cast<size_t>(b->nVars + j);
    b->varTypes[at] = var_type(c, j);
    b->lowerBounds[at] = c.lowerCopy[static_cast<size_t>(j)];
    b->upperBounds[at] = c.upperCopy[static_cast<size_t>(j)];
  }
  // The counters move only after both loops, which use the old values as the base of this block.
  b->nCons += m, b->nVars += n;
  // The length covers the objective region with its unused tail; objLength tells where the
  // objective really ends.
  b->codeLength = b->conCursor;
  return 0;
}

namespace {

// The parts of one scenario's block both modes share: the scenario loaded
// into the core and its probability as the objective weight.
int open_block(SPData *d, int sc, double *p) {
  SPCore &c = d->core;
  if (int rc = ZOV_modifyCoreByScenario(&c, &d->stoc, sc, p)) return rc;
  // The weight can be set only now, because the probability is a result of loading the scenario.
  return set_weight(c, *p);
}

int close_block(SPData *d, ZQmodel *m, int sc) {
  int nnz = 0;
  if (d->core.coreModel) model_get_info(d->core.coreModel, ZQ_IINFO_NUM_NONZ, &nnz);
  sp_log(d, 20, "\ndeteqe has %d cons, %d vars, %d (+%d) nonzs after scenario %d", m->ncons, m->nvars, m->nnz_used, nnz,
         sc);
  // Puts the weight back to 1 so that the core's objective is unweighted outside a block. The
  // lookup means 1.0 must be in the number table too.
  if (int rc = set_weight(d->core, 1.0)) return rc;
  return stopped(d, m);
}

}  // namespace

int ZOV_appendBlockDeteqeInstrFast(SPData *d, int sc, IListBuilder *b, ZQmodel *m) {
  SPCore &c = d->core;
  double p = 0;
  if (int rc = open_block(d, sc, &p)) return rc;
  // The offset comes from sc, while ZOV_appendIlist places the columns behind those already
  // present. The two agree only if scenarios are appended in the order 0, 1, 2 and so on, without
  // gaps.
  const int shift = sc * c.numCols;
  shift_core(c, shift);
  const int rc = ZOV_appendIlist(&c, b, sc);
  // The core's operands go back to their own columns whether or not the
  // append went through, so the core stays usable after a failure.
  shift_core(c, -shift);
  if (rc) return rc;
  return close_block(d, m, sc);
}

// Scenario 0 creates the contents of m and needs no shift, its offset being zero. Every later call
// expects m to hold exactly the scenarios before sc, or the shifted operands would name the wrong
// columns.
int ZOV_appendBlockDeteqeInstr(SPData *d, int sc, ZQmodel *m) {
  SPCore &c = d->core;
  double p = 0;
  if (int rc = open_block(d, sc, &p)) return rc;
  std::string vtypes(static_cast<size_t>(c.numCols), 'C'), ctypes(static_cast<size_t>(c.numRows), 'E');
  for (int j = 0; j < c.numCols; ++j) vtypes[static_cast<size_t>(j)] = var_type(c, j);
  for (int i = 0; i < c.numRows; ++i) ctypes[static_cast<size_t>(i)] = con_type(c, i);
  std::vector<double> lb = c.lowerCopy, ub = c.upperCopy;
  const int sense = c.objSense, nums = c.numNumbers + c.numExt;
  const int len = static_cast<int>(c.code.size());
  int rc = 0;
  if (sc == 0) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
    rc = ZQloadInstruct(m, c.numRows, c.numObjs, c.numCols, nums, &sense, ctypes.c_str(), vtypes.c_str(),
                        c.code.data(), len, nullptr, c.numbers.data(), nullptr, c.objBeg.data(), c.objLen.data(),
                        c.conBeg.data(), c.conLen.data(), lb.data(), ub.data());
  } else {
    const int shift = sc * c.numCols;
    shift_core(c, shift);
    rc = ZQaddInstruct(m, c.numRows, c.numObjs, c.numCols, nums, &sense, ctypes.c_str(), vtypes.c_str(),
                       c.code.data(), len, nullptr, c.numbers.data(), nullptr, c.objBeg.data(), c.objLen.data(),
                       c.conBeg.data(), c.conLen.data(), lb.data(), ub.data());
    // Undone before rc is looked at, so a failed append does not leave the operands shifted.
    shift_core(c, -shift);
  }
  if (rc) return rc;
  return close_block(d, m, sc);
}

// ---------------------------------------------------------------------------
// Non-anticipativity instruction rows

namespace {

constexpr int kNacWords = 5;  // EP_PUSH_VAR a, EP_PUSH_VAR b, EP_MINUS

// The core columns of stage s: a range when the core is ordered by stage,
// else every column whose stage is s.
std::vector<int> stage_columns(const SPCore &c, int s, bool temporal) {
  std::vector<int> cols;
  if (temporal) {
    for (int k = 0; k < c.stageCols[static_cast<size_t>(s)]; ++k) cols.push_back(c.colStageBeg[static_cast<size_t>(s)] + k);
  } else {
    for (int j = 0; j < c.numCols; ++j)
      if (c.colStage[static_cast<size_t>(j)] == s) cols.push_back(j);
  }
  return cols;
}

// Follows first children down to the last stage, whose nodes start at last_start, and returns the
// first leaf below k. A node already in the last stage is returned unchanged.
int leaf_below(const SPEventTree &ev, int last_start, int k) {
  while (k < last_start) k = ev.childStart[static_cast<size_t>(k)];
  return k;
}

// For each node before the last stage, ties the first scenario below it to each other scenario
// below it, one row per column of that stage. A root with 4 scenarios and 2 columns gives 3 * 2 =
// 6 rows. It must run after the scenario copies are loaded, because its operands name their
// columns.
int nac_rows(SPData *d, ZQmodel *m, bool temporal, std::vector<std::string> *names) {
  if (!m) return ZQERR_INTERNAL_ERROR;
  sp_log(d, 6, "\nAdding non-anticipativity instructions ...\n");
  const SPCore &c = d->core;
  const SPEventTree &ev = d->stoc;
  int S = 0, nNAC = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &S)) return rc;
  if (int rc = ZOV_getNumNAC(d, &nNAC)) return rc;
  if (static_cast<long long>(S) * c.numCols != m->nvars) return ZQERR_INTERNAL_ERROR;
  // Each row takes 7 ints: its start, its length and 5 code words. The extra one keeps the buffer
  // non-empty when there are no rows; 12 rows need 85.
  const long long room = 7LL * nNAC + 1;
  if (!fits(room)) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  if (static_cast<long long>(d->nacInt.size()) < room) d->nacInt.resize(static_cast<size_t>(room));
  if (static_cast<int>(d->nacChar.size()) < nNAC) d->nacChar.resize(static_cast<size_t>(nNAC));
  std::fill(d->nacChar.begin(), d->nacChar.begin() + nNAC, 'E');
  int *beg = d->nacInt.data(), *len = beg + nNAC, *code = len + nNAC;
  const int T = c.numStages, n = c.numCols, total = ev.stageStart[static_cast<size_t>(T)];
  const int h = ev.stageStart[static_cast<size_t>(T) - 1];
  int row = 0;
  // The last stage is left out because each of its nodes belongs to a single scenario and has
  // nothing to agree with.
  for (int s = 0; s + 1 < T; ++s) {
    if (c.stageCols[static_cast<size_t>(s)] > c.maxStageCols) return ZQERR_INTERNAL_ERROR;
    const std::vector<int> cols = stage_columns(c, s, temporal);
    const int end = ev.stageStart[static_cast<size_t>(s) + 1];
    for (int j = ev.stageStart[static_cast<size_t>(s)]; j < end; ++j) {
      // The leaves below j run from a to stop - 1, which relies on the leaves being numbered in
      // the order of their ancestors. A node with a single leaf gives an empty loop and no row.
      const int a = leaf_below(ev, h, j), stop = j + 1 < end ? leaf_below(ev, h, j + 1) : total;
      for (int k = a + 1; k < stop; ++k) {
        for (int col : cols) {
          if (row >= nNAC) return ZQERR_INTERNAL_ERROR;
          int *w = code + kNacWords * row;
          // A leaf's distance from h is its scenario number. With 5 core columns, scenarios 0 and
          // 2 and column 3, the operands are 3 and 13.
          w[0] = EP_PUSH_VAR, w[1] = (a - h) * n + col, w[2] = EP_PUSH_VAR, w[3] = (k - h) * n + col, w[4] = EP_MINUS;
          beg[row] = kNacWords * row, len[row] = kNacWords;
          if (names) (*names)[static_cast<size_t>(row)] = sp_deteq_name("", "NAC%08d", row);
          ++row;
        }
        sp_log(d, 20, "\nLinking scens %d & %d in stage %d, deteqe has %d cons, %d vars, %d (+%d) nonzs", a - h, k - h,
               s, m->ncons, m->nvars, m->nnz_used, 2 * static_cast<int>(cols.size()));
      }
    }
  }
  // Fewer rows than counted would leave stale or unset entries in the shared buffers, and these
  // would be loaded as rows.
  if (row != nNAC) return ZQERR_INTERNAL_ERROR;
  if (nNAC > 0)
    if (int rc = ZQaddInstruct(m, nNAC, 0, 0, 0, nullptr, d->nacChar.data(), nullptr, code, kNacWords * nNAC, nullptr,
                               nullptr, nullptr, nullptr, nullptr, beg, len, nullptr, nullptr))
      return rc;
  return stopped(d, m);
}

// Changes the builder when there is one scenario, cutting for instance 8 words back to 7, so it
// may be called only once per builder.
int load_master(IListBuilder &b, ZQmodel *m) {
  // A single scenario's objective carries no sum: its trailing plus goes.
  if (b.nScenarios == 1) b.objLength[0] -= 1;
  ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  return ZQloadInstruct(m, b.nCons, b.nObjs, b.nVars, b.nNumbers, b.objSense.data(), b.conTypes.data(),
                        b.varTypes.data(), b.code.data(), b.codeLength, nullptr, b.numbers.data(), nullptr,
                        b.objBegin.data(), b.objLength.data(), b.conBegin.data(), b.conLength.data(),
                        b.lowerBounds.data(), b.upperBounds.data());
}

int load_names(SPData *d, ZQmodel *m, std::vector<std::string> &rows, std::vector<std::string> &cols) {
  ZQmodel *owner = d->sampledFrom ? d->sampledFrom->model : d->model;
  char title[SP_MAX_NAME + 1];
  std::snprintf(title, sizeof title, "%s_%s", owner && owner->title ? owner->title : "", "DETEQ");
  std::vector<char *> rp, cp;
  for (std::string &s : rows) rp.push_back(s.data());
  for (std::string &s : cols) cp.push_back(s.data());
  return ZQloadNameData(m, title, nullptr, nullptr, nullptr, nullptr, rp.data(), cp.data(), nullptr);
}

}  // namespace

// Fills m with the scenario blocks, then the linking rows, then the names. The model stays the
// caller's, who has to discard it after an error since it may be partly filled.
int sp_build_explicit_ilist(SPData *d, ZQmodel *m) {
  SPCore &c = d->core;
  if (c.numObjs != 1) return ZQERR_INTERNAL_ERROR;
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
  const int S = sp_num_scenarios(d);
  int nNAC = 0;
  if (int rc = ZOV_getNumNAC(d, &nNAC)) return rc;
  const bool names = d->spPam->stoc_namedata_level > 2;
  std::vector<std::string> coreRows, coreCols, rows, cols;
  if (names) {
    sp_core_names(d, coreRows, coreCols);
    // Row names follow the order in which rows enter the model: all scenario rows first, then the
    // non-anticipativity rows.
    rows.assign(static_cast<size_t>(S) * c.numRows + nNAC, "");
    cols.assign(static_cast<size_t>(S) * c.numCols, "");
  }
  int rc = 0;
  if (d->spPam->stoc_add_mpi == 0) {
    sp_log(d, 1, "\nConstructing master instruction list (deteqe)... ");
    // The builder can be null when rc is set; the loop and the load both test rc before using it,
    // and the free below runs in either case.
    IListBuilder *b = ZOV_newIList(d, &rc);
    {
      sp_prof_region timer(d->model, SP_PROF_ILIST_BLOCKS);
      for (int sc = 0; !rc && sc < S; ++sc) {
        rc = ZOV_appendBlockDeteqeInstrFast(d, sc, b, m);
        if (!rc && names) name_block(d, sc, rows, cols, coreRows, coreCols);
      }
    }
    if (!rc) {
      sp_prof_region timer(d->model, SP_PROF_ILIST_LOAD);
      rc = load_master(*b, m);
    }
    ZOV_freeIList(&b);
  } else {
    for (int sc = 0; !rc && sc < S; ++sc) {
      rc = ZOV_appendBlockDeteqeInstr(d, sc, m);
      if (!rc && names) name_block(d, sc, rows, cols, coreRows, coreCols);
    }
  }
  if (rc) return rc;
  sp_log(d, 1, "\nAdding NAC master instruction list (deteqe)... ");
  std::vector<std::string> nacNames(static_cast<size_t>(nNAC));
  {
    sp_prof_region timer(d->model, SP_PROF_ILIST_NAC);
    // A filled colStageBeg marks a core whose columns are ordered by stage, so each stage can be
    // read as one range.
    rc = nac_rows(d, m, !c.colStageBeg.empty(), names ? &nacNames : nullptr);
  }
  if (rc || !names) return rc;
  // With 4 scenarios of 6 rows the first linking row is row 24, and its name goes to that slot.
  std::copy(nacNames.begin(), nacNames.end(), rows.begin() + static_cast<std::ptrdiff_t>(S) * c.numRows);
  return load_names(d, m, rows, cols);
}
