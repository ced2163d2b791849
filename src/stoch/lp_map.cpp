// Map of the stochastic parameters of a linear instruction-list core onto
// matrix elements. The instruction store keeps, for a linear model, the
// expression of every coefficient, right-hand side and objective entry that
// depends on parameters; each expression is evaluated with the parameter at
// 0 and at a probe value, the others at 0, and every element that moves
// becomes an element of the parameter's list with its slope and base. The
// mapping takes each such element to be linear in one parameter; an
// expression with an operator it does not evaluate, or a parameter that
// moves the objective constant, leaves the instruction core as it is.
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "instruct/store.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

constexpr double kProbeValue = 9.8765432154321;  // also in the core's number list
constexpr double kMoveTolerance = 1e-12;         // an element moves by more than this
constexpr int kConstantPart = -5;                // column of an expression's constant part

// Value of a number operand of the store.
bool number_value(const Instruction &st, int op, double *v) {
  switch (op) {
    case ZQ_NUMOP_ONE: return *v = 1.0, true;
    case ZQ_NUMOP_MINUS_ONE: return *v = -1.0, true;
    case ZQ_NUMOP_ZERO: return *v = 0.0, true;
    default: break;
  }
  if (op < 0 && op >= ZQ_NUMOP_EPS) return *v = st.reserved[-op - 1], true;
  if (op >= 0 && op < st.nums.count) return *v = st.nums.values[static_cast<size_t>(op)], true;
  return false;
}

// Value of an expression with parameter values `par`; false when the code
// holds an operator the map does not evaluate.
bool evaluate(const Instruction &st, const std::vector<int> &code, const std::vector<double> &par,
              double *out) {
  std::vector<double> s;
  for (size_t pc = 0; pc < code.size(); ++pc) {
    const int op = code[pc];
    double v = 0;
    if (op == EP_PUSH_NUM || op == EP_PUSH_SPAR) {
      if (++pc >= code.size()) return false;
      const int at = code[pc];
      if (op == EP_PUSH_NUM && !number_value(st, at, &v)) return false;
      if (op == EP_PUSH_SPAR) {
        if (at < 0 || at >= static_cast<int>(par.size())) return false;
        v = par[static_cast<size_t>(at)];
      }
      s.push_back(v);
      continue;
    }
    if (op == EP_NEGATE) {
      if (s.empty()) return false;
      s.back() = -s.back();
      continue;
    }
    if (op == EP_SUM) {
      if (++pc >= code.size() || code[pc] < 1 || code[pc] > static_cast<int>(s.size())) return false;
      for (int k = 1; k < code[pc]; ++k) v = s.back(), s.pop_back(), s.back() += v;
      continue;
    }
    if (s.size() < 2) return false;
    const double b = s.back();
    s.pop_back();
    double &a = s.back();
    switch (op) {
      case EP_PLUS: a += b; break;
      case EP_MINUS: a -= b; break;
      case EP_MULTIPLY: a *= b; break;
      case EP_DIVIDE: a /= b; break;
      default: return false;
    }
  }
  if (s.size() != 1) return false;
  *out = s.back();
  return true;
}

bool uses_parameter(const std::vector<int> &code, int k) {
  for (size_t pc = 0; pc + 1 < code.size(); ++pc)
    if (code[pc] == EP_PUSH_SPAR && code[pc + 1] == k) return true;
  return false;
}

void append(SPLPElemList &l, int row, int col, double base, double probe, int k) {
  l.elRow.push_back(row), l.elCol.push_back(col), l.elValue.push_back(probe);
  l.elSlope.push_back((probe - base) / kProbeValue), l.elBase.push_back(base);
  l.elParam.push_back(k);
  l.elCount = static_cast<int>(l.elRow.size());
  l.elCap = std::max(l.elCap, l.elCount);
}

struct map_state {
  SPCore &c;
  const Instruction &st;
  bool unreadable = false;
};

// The elements parameter k moves; 0, 2339 for an objective element of
// another stage than the parameter's.
int map_parameter(map_state &m, int k, SPLPElemList &list) {
  SPCore &c = m.c;
  const StoEntry &entry = c.stvs->entries[static_cast<size_t>(k)];
  list.elCap = 2 * static_cast<int>(entry.con_pos.size() + entry.obj_pos.size());
  std::vector<double> par(static_cast<size_t>(c.stvs->count), 0.0);
  for (const StoExpr &e : m.st.sto.exprs) {
    if (!uses_parameter(e.code, entry.index)) continue;
    double base = 0, probe = 0;
    par[static_cast<size_t>(entry.index)] = 0;
    const bool ok = evaluate(m.st, e.code, par, &base);
    par[static_cast<size_t>(entry.index)] = kProbeValue;
    if (!ok || !evaluate(m.st, e.code, par, &probe)) {
      m.unreadable = true;
      return 0;
    }
    par[static_cast<size_t>(entry.index)] = 0;
    if (std::fabs(probe - base) <= kMoveTolerance) continue;
    if (e.row < 0 && e.col == kConstantPart) {
      c.spar->mapFailed = 1;
      continue;
    }
    if (e.row < 0) {
      const int cs = ZOV_getStageByRCIndex(&c, e.col, SP_STAGE_OF_COL);
      if (cs != entry.stage) {
        sp_log(c.spData, 1, "\nFailure in mapping stoc param (%d) as OBJ element.", k);
        sp_log(c.spData, 1, "\nExpecting stage %d, found stage %d. ", entry.stage, cs);
        return ZQERR_SP_CORE_TIME_DATA_INCONSISTENT;
      }
    }
    append(list, e.row, e.col, base, probe, k);
  }
  return 0;
}

void log_mapping_warnings(SPData *d, int nparams, int nelems, bool failed) {
  sp_log(d, 2, "\nMapped %d stochastic instructions into %d stochastic matrix elements.", nparams,
         nelems);
  sp_log(d, 1, "\n\n***Warning: This mapping was enabled by 'ZQ_IPARAM_STOC_MAP_MPI2LP = 1' setting.");
  sp_log(d, 1, "\n***Warning: It assumes every stochastic instruction is a simple univariate "
               "linear function.");
  sp_log(d, 1, "\n***Warning: Results are unpredictable when this assumption does not hold.");
  sp_log(d, 1, "\n***Warning: The library does not test the assumption.");
  sp_log(d, 1, "\n***Warning: See the user manual for the conditions of this mapping.");
  if (failed) sp_log(d, 2, "\n***Warning: Randomness in objective adjustment constant is not allowed.");
  sp_log(d, 2, "\n");
}

// Step 6 and 7: default values into the lists, and no element twice.
int finish_lists(SPCore &c) {
  SPSpar &sp = *c.spar;
  int running = 0;
  for (int k = 0; k < sp.numElemLists; ++k) {
    SPLPElemList &l = sp.elemLists[static_cast<size_t>(k)];
    const StoEntry &e = c.stvs->entries[static_cast<size_t>(k)];
    for (int i = 0; i < l.elCount; ++i) {
      const size_t at = static_cast<size_t>(i);
      l.elValue[at] = e.core_value;
      const int rs = l.elRow[at] >= 0 ? ZOV_getStageByRCIndex(&c, l.elRow[at], SP_STAGE_OF_ROW) : -1;
      const int cs = l.elCol[at] >= 0 ? ZOV_getStageByRCIndex(&c, l.elCol[at], SP_STAGE_OF_COL) : -1;
      sp_log(c.spData, 2,
             "\nMapped stoc param %d for stage %d (%d) as matrix elem %d (row,col,dval)=(%d,%d,%g)", k,
             e.stage, std::max(rs, cs), running++, l.elRow[at], l.elCol[at], e.core_value);
    }
  }
  sp_log(c.spData, 1, "\n\n");
  for (int p = 0; p < sp.numElemLists; ++p)
    for (int q = p + 1; q < sp.numElemLists; ++q) {
      const SPLPElemList &a = sp.elemLists[static_cast<size_t>(p)], &b = sp.elemLists[static_cast<size_t>(q)];
      for (int i = 0; i < a.elCount; ++i)
        for (int j = 0; j < b.elCount; ++j)
          if (a.elRow[static_cast<size_t>(i)] == b.elRow[static_cast<size_t>(j)] &&
              a.elCol[static_cast<size_t>(i)] == b.elCol[static_cast<size_t>(j)]) {
            sp_log(c.spData, 2, "\n***Warning: stoc params %d and %d maps to the same matrix element (%d,%d)",
                   p, q, a.elRow[static_cast<size_t>(i)], a.elCol[static_cast<size_t>(i)]);
            return ZQERR_SP_TWO_STOCHASTIC_INSTRUCTIONS_MAPS_SAME_POSITION;
          }
    }
  return 0;
}

}  // namespace

void ZOV_deleteLPelem(SPSpar *spar) {
  if (!spar) return;
  std::vector<SPLPElemList>().swap(spar->elemLists);
  spar->numElemLists = 0;
  spar->numMapElems = 0;
}

int ZOV_buildLPmap(SPCore *core, ZQmodel *model) {
  if (!core || !model || !model->instr || !core->stvs || !core->spar) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  SPSpar &sp = *c.spar;
  try {
    ZOV_deleteLPelem(&sp);
    sp.mapFailed = 0;
    const int n = c.stvs->count;
    sp.elemLists.resize(static_cast<size_t>(n));
    sp.numElemLists = n;
    map_state m{c, *model->instr};
    int total = 0;
    for (int k = 0; k < n; ++k) {
      if (int rc = map_parameter(m, k, sp.elemLists[static_cast<size_t>(k)])) return rc;
      total += sp.elemLists[static_cast<size_t>(k)].elCount;
    }
    // An expression the map cannot read is treated as a failed map.
    if (m.unreadable) sp.mapFailed = 1;
    sp.numMapElems = total;
    log_mapping_warnings(c.spData, n, total, sp.mapFailed);
    return finish_lists(c);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int sp_apply_map_defaults(SPCore *core) {
  SPCore &c = *core;
  const SPSpar &sp = *c.spar;
  for (int k = 0; k < sp.numElemLists; ++k) {
    const SPLPElemList &l = sp.elemLists[static_cast<size_t>(k)];
    for (int i = 0; i < l.elCount; ++i) {
      const size_t at = static_cast<size_t>(i);
      const double value = l.elBase[at] + l.elSlope[at] * l.elValue[at];
      int row = l.elRow[at], col = l.elCol[at];
      sp_to_core(&c, &row, &col);
      const int stage = col == SP_ADDR_RHS || row >= 0 ? ZOV_getStageByRCIndex(&c, row, SP_STAGE_OF_ROW)
                                                       : ZOV_getStageByRCIndex(&c, col, SP_STAGE_OF_COL);
      int b = 0, p = 0, kind = 0;
      double *ptr = nullptr;
      if (int rc = ZOV_getSparCorePos(&c, stage, row, col, &b, &p, &kind, &ptr)) return rc;
      *ptr = value;
      int rc = 0;
      if (kind == SP_KIND_COEF)
        rc = ZQmodifyAj(c.coreModel, col, 1, &row, &value);
      else if (kind == SP_ADDR_RHS)
        rc = ZQmodifyRHS(c.coreModel, 1, &row, &value);
      else
        rc = ZQmodifyObjective(c.coreModel, 1, &col, &value);
      if (rc) return rc;
    }
  }
  return 0;
}
