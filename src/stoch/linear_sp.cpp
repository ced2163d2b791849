// Coefficient events of the linear form of an instruction-list stochastic
// model. Each linear coefficient W(i, j) of such a model is a short postfix
// expression in the stochastic parameters; the expression model holds one
// row per coefficient with that expression. For every outcome of a discrete
// or block event the parameter's pushes in the expression model are pointed
// at the outcome's value (appended to its numbers), the coefficients the
// parameter defines are evaluated, and their values become the outcome of
// an event of the linear model on those coefficients. A coefficient whose
// evaluation fails ends the translation with that error rather than
// entering the event as 0.
#include "stoch/linear_sp.h"

#include <algorithm>
#include <new>

#include "instruct/code_builder.h"
#include "instruct/store.h"
#include "stoch/coef_trace.h"
#include "tarvo.h"

namespace {

// Later-stage lists start empty, so the first entry filed grows one to 100 places and the 101st to
// 200.
constexpr int kListGrowth = 100;   // growth of a later stage's list when full
constexpr int kPushSpar = EP_PUSH_SPAR, kPushNum = EP_PUSH_NUM;

const StoLPData *sto_of(const SPData *sp) {
  return sp && sp->model && sp->model->instr ? &sp->model->instr->sto : nullptr;
}

// Position o is the operand word of a push, so o - 1 must hold the opcode and o itself the number
// s. The test reads the analysis's own code, which ZOV_ModifyWijList2 leaves alone, so it still
// passes after the expression model has been repointed.
int check_occurrence(const StoLPData &sto, int s, size_t q) {
  const StoParamRecord &p = sto.params[static_cast<size_t>(s)];
  const int k = p.occ_expr[q], o = p.occ_pos[q];
  if (k < 0 || k >= static_cast<int>(sto.exprs.size())) return ZQERR_INTERNAL_ERROR;
  const std::vector<int> &code = sto.exprs[static_cast<size_t>(k)].code;
  if (o < 1 || o >= static_cast<int>(code.size())) return ZQERR_INTERNAL_ERROR;
  if (code[static_cast<size_t>(o)] != s || code[static_cast<size_t>(o) - 1] != kPushSpar) return ZQERR_INTERNAL_ERROR;
  return 0;
}

// Writes at place `at` without growing the list or advancing a counter; both are left to the
// caller.
int file(SPWijList &l, int i, int j, double v, int at) {
  if (at >= l.capacity) return ZQERR_ILLEGAL_NULL_POINTER;
  l.rows[static_cast<size_t>(at)] = i, l.cols[static_cast<size_t>(at)] = j, l.values[static_cast<size_t>(at)] = v;
  return 0;
}

int translate_discrete(SPData *sp, SPWijWork &w, const SPEvent &e, SPCore *lc, SPEventTree *lev, ZQmodel *expr) {
  const SPDiscreteDist &x = *e.discrete;
  const int s = x.pos, n = x.n;
  SPWijList &l0 = w.lists[0];
  sp->linearSpParam = s;
  if (l0.capacity < n)
    if (int rc = ZOV_ResizeWijData(&l0, l0.capacity + n)) return rc;
  l0.curCount = 0, w.stage = e.stage;
  int L = 0;
  // L receives the index of the first appended number, so outcome i reads number L + i: with L =
  // 12 and three outcomes these are 12, 13 and 14.
  if (int rc = sp_append_expr_numbers(expr, x.values, &L)) return rc;
  std::vector<int> list;
  if (int rc = ZOV_BuildSparWijList2(nullptr, sp, s, &list)) return rc;
  // The event added below names a single row and column, so a parameter that defines no
  // coefficient or several cannot be expressed by it.
  if (list.size() != 1) return ZQERR_INTERNAL_ERROR;
  for (int i = 0; i < n; ++i) {
    if (int rc = ZOV_ModifyWijList2(sp, expr, s, L + i)) return rc;
    ZOV_calcWijList(&w, list[0], sp, expr);
    if (w.error) return w.error;
  }
  // The coefficient must have been filed for every outcome in this stage.
  if (l0.curCount != n) return ZQERR_INTERNAL_ERROR;
  // Every entry in list 0 is the same coefficient, so its first row and column stand for all, and
  // values[i] pairs with probs[i] because outcomes were filed in order.
  return ZOV_addDiscreteIndep(lc, lev, l0.rows[0], l0.cols[0], SP_STV_NONE, n, x.probs.data(), l0.values.data(),
                              SP_RULE_REPLACE);
}

int translate_block(SPData *sp, SPWijWork &w, const SPEvent &e, SPCore *lc, SPEventTree *lev, ZQmodel *expr) {
  const SPBlockDist &b = *e.blockDist;
  std::vector<double> all;
  // The values of all outcomes are joined in outcome order; the loop that repoints the pushes must
  // walk them in the same order, since v is simply counted up.
  for (const SPBlockRealization &r : b.reals) all.insert(all.end(), r.values.begin(), r.values.begin() + r.n);
  int v = 0;
  if (int rc = sp_append_expr_numbers(expr, all, &v)) return rc;
  std::vector<std::vector<int>> lists(static_cast<size_t>(b.nReal));
  size_t total = 0;
  for (int i = 0; i < b.nReal; ++i) {
    const SPBlockRealization &r = b.reals[static_cast<size_t>(i)];
    for (int l = 0; l < r.n; ++l) {
      sp->linearSpParam = r.pos[static_cast<size_t>(l)];
      std::vector<int> own;
      // The outcome's list gathers the coefficients of all its parameters without repeats, so one
      // that depends on two parameters of the block is evaluated and filed once; `own` is only
      // scratch.
      if (int rc = ZOV_BuildSparWijList2(&lists[static_cast<size_t>(i)], sp, sp->linearSpParam, &own)) return rc;
    }
    total += lists[static_cast<size_t>(i)].size();
  }
  SPWijList &l0 = w.lists[0];
  if (l0.capacity < static_cast<int>(total))
    if (int rc = ZOV_ResizeWijData(&l0, l0.capacity + static_cast<int>(total))) return rc;
  l0.curCount = 0, w.stage = e.stage;
  // Outcome i owns entries starts[i] up to starts[i + 1]; outcomes with 2 and 3 coefficients give
  // 0, 2, 5.
  std::vector<int> starts{0};
  for (int i = 0; i < b.nReal; ++i) {
    const SPBlockRealization &r = b.reals[static_cast<size_t>(i)];
    // All parameters of the outcome are repointed before any coefficient is evaluated, as a
    // coefficient may read several of them. v runs on across outcomes: two outcomes of two values
    // starting at 10 use 10, 11 and then 12, 13.
    for (int l = 0; l < r.n; ++l, ++v)
      if (int rc = ZOV_ModifyWijList2(sp, expr, r.pos[static_cast<size_t>(l)], v)) return rc;
    for (int k : lists[static_cast<size_t>(i)]) {
      ZOV_calcWijList(&w, k, sp, expr);
      if (w.error) return w.error;
    }
    starts.push_back(l0.curCount);
  }
  return ZOV_addDiscreteBlocks(lc, lev, e.stage, b.nReal, b.probs.data(), starts.data(), l0.rows.data(),
                               l0.cols.data(), nullptr, l0.values.data(), SP_RULE_REPLACE);
}

// Stops at the first failing event. Events added before it stay in the linear model, which
// ZOV_createLinearSP then deletes.
int translate(SPData *sp, SPWijWork &w, SPCore *lc, SPEventTree *lev, ZQmodel *expr) {
  for (int k = 0; k < sp->stoc.numEvents; ++k) {
    const SPEvent &e = sp->stoc.events[static_cast<size_t>(k)];
    int rc = ZQERR_NOT_SUPPORTED;
    if (e.kind == SP_EVENT_DISCRETE && e.discrete)
      rc = translate_discrete(sp, w, e, lc, lev, expr);
    else if (e.kind == SP_EVENT_BLOCK && e.blockDist)
      rc = translate_block(sp, w, e, lc, lev, expr);
    if (rc) return rc;
  }
  return 0;
}

}  // namespace

int ZOV_ResizeWijData(SPWijList *list, int n) {
  if (!list) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    const size_t m = static_cast<size_t>(std::max(n, 0));
    list->rows.resize(m), list->cols.resize(m), list->values.resize(m);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // The capacity changes only after all three arrays have been resized, so when a growth fails the
  // old capacity still fits each of them.
  list->capacity = n;
  return 0;
}

int ZOV_BuildSparWijList2(std::vector<int> *outer, SPData *sp, int s, std::vector<int> *list) {
  const StoLPData *sto = sto_of(sp);
  if (!sto || !list) return ZQERR_ILLEGAL_NULL_POINTER;
  list->clear();
  if (s < 0 || s >= static_cast<int>(sto->params.size()) || s >= sto->count) return ZQERR_INTERNAL_ERROR;
  int stage = -1;
  // The stage the core reports for s must equal the one in the parameter's entry, or its
  // coefficients would be filed under the wrong stage.
  if (ZOV_getStageByIstv(&sp->core, s, &stage) || stage != sto->entries[static_cast<size_t>(s)].stage)
    return ZQERR_INTERNAL_ERROR;
  const StoParamRecord &p = sto->params[static_cast<size_t>(s)];
  for (size_t q = 0; q < p.occ_expr.size(); ++q) {
    if (int rc = check_occurrence(*sto, s, q)) return rc;
    const int k = p.occ_expr[q];
    // A parameter pushed twice in one expression has two occurrences; occurrences in expressions
    // 4, 4 and 7 give the list 4, 7. `outer` is never cleared here, so it can collect over several
    // calls.
    if (std::find(list->begin(), list->end(), k) == list->end()) list->push_back(k);
    if (outer && std::find(outer->begin(), outer->end(), k) == outer->end()) outer->push_back(k);
  }
  return 0;
}

int ZOV_ModifyWijList2(SPData *sp, ZQmodel *expr, int s, int v) {
  if (!expr) return 0;
  const StoLPData *sto = sto_of(sp);
  if (!sto || !expr->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  if (s < 0 || s >= static_cast<int>(sto->params.size())) return ZQERR_INTERNAL_ERROR;
  const StoParamRecord &p = sto->params[static_cast<size_t>(s)];
  Equation &con = expr->instr->con;
  for (size_t q = 0; q < p.occ_expr.size(); ++q) {
    if (int rc = check_occurrence(*sto, s, q)) return rc;
    const int k = p.occ_expr[q], o = p.occ_pos[q];
    if (k >= con.nrows) return ZQERR_INTERNAL_ERROR;
    // The recorded position is relative to its expression, so the row's start is added: start 20
    // and position 3 address words 22 and 23. This relies on ZOV_buildExprModel keeping a
    // parameter push two words long.
    const size_t at = static_cast<size_t>(con.start[static_cast<size_t>(k)] + o);
    if (at >= con.code.size()) return ZQERR_INTERNAL_ERROR;
    con.code[at - 1] = kPushNum, con.code[at] = v;
  }
  return 0;
}

// Failures are reported only through w->error, which success does not reset, so callers test it
// after each call. With a null w the coefficient is evaluated but nothing is filed.
void ZOV_calcWijList(SPWijWork *w, int k, SPData *sp, ZQmodel *expr) {
  const StoLPData *sto = sto_of(sp);
  if (!sto || k < 0 || k >= static_cast<int>(sto->exprs.size())) {
    if (w) w->error = ZQERR_ILLEGAL_NULL_POINTER;
    return;
  }
  const StoExpr &x = sto->exprs[static_cast<size_t>(k)];
  const SPCore &c = sp->core;
  // A coefficient belongs to the later of its row's and its column's stage.
  const int S = std::max(ZOV_getStageByRCIndex(&c, x.row, SP_STAGE_OF_ROW),
                         ZOV_getStageByRCIndex(&c, x.col, SP_STAGE_OF_COL));
  int P = -1;
  if (w) ZOV_getStageByIstv(&c, sp->linearSpParam, &P);
  if (w && P != w->stage)
    sp_log(sp, 0, "\nWarning: W(%d,%d) belongs to stage %d, expecting %d (due to spar %d)\n", x.row, x.col, P, S,
           sp->linearSpParam);
  if (!expr) return;
  // The expression model has one variable, so the point needs one entry.
  const double origin[1] = {0};
  double value = 0;
  int rc = ZQcalcConFunc(expr, k, origin, &value);
  // A failed evaluation is repeated once, and only a second failure is recorded.
  if (rc) rc = ZQcalcConFunc(expr, k, origin, &value);
  if (rc) {
    if (w) w->error = rc;
    return;
  }
  if (!w) return;
  // Coefficients of a later stage than the parameter go to that stage's own list, which grows on
  // demand. They leave curCount unchanged, so translate_discrete notices that they are absent from
  // its event.
  if (S > P && S >= 0 && S < w->numStages) {
    SPWijList &l = w->lists[static_cast<size_t>(S)];
    if (l.count >= l.capacity && ZOV_ResizeWijData(&l, l.capacity + kListGrowth)) {
      w->error = ZQERR_OUT_OF_MEMORY;
      return;
    }
    file(l, x.row, x.col, value, l.count++);
  } else if (S == P) {
    SPWijList &l0 = w->lists[0];
    // List 0 is not grown here: both translators size it before evaluating. The counter moves only
    // after a successful write.
    if (int e = file(l0, x.row, x.col, value, l0.curCount)) {
      w->error = e;
      return;
    }
    ++l0.curCount;
  }
}

int ZOV_loadSLPEvents(SPData *sp, SPCore *linear_core, SPEventTree *linear_events, ZQmodel *expr) {
  if (!sp || !expr || !expr->instr || !linear_core || !linear_events) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  try {
    SPWijWork w;
    // At least one list is needed because list 0 collects the current event.
    w.numStages = std::max(sp->core.numStages, 1);
    w.lists.resize(static_cast<size_t>(w.numStages));
    sp->linearSpLists = &w;
    rc = translate(sp, w, linear_core, linear_events, expr);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // The work record was local to the try block, so the pointer to it is dropped on success and
  // failure alike.
  sp->linearSpLists = nullptr;
  return rc;
}

void ZOV_warnOnIListBasedMatrixModel(SPData *sp, const SPSpar *map, int s) {
  if (!sp || !map || s < 0 || s >= map->numElemLists) return;
  // The count is printed without being tested, so a caller that wants the warning only for several
  // places must check that first.
  const int places = map->elemLists[static_cast<size_t>(s)].elCount;
  sp_log(sp, 1, "\n*** Warning: Continuous stoc parameter %d appears in %d places in instruction list.", s, places);
  sp_log(sp, 1, "\n*** Warning: Multiple occurences will be treated as independent in matrix model.");
  sp_log(sp, 1, "\n*** Warning: Inducing perfect-correlation (rho=1) among them will improve the accuracy of results.\n");
}
