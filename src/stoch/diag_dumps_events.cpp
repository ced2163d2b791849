// Diagnostic dumps of the events, the explicit scenarios and the
// equivalents' structure in plain text: every event with its outcomes at
// the rows and columns as loaded, the explicit scenario tree depth first,
// the node-wise equivalent in symbolic form, the bases and primal values of
// the equivalents, the positions of the stochastic elements in the stage
// blocks and an explicit time file of the core copy. They only read the
// data, write to standard output unless a path is named (a file they
// cannot open sends them to standard output) and flush before returning.
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "instruct/store.h"
#include "io/smps_io.h"
#include "stoch/core_instances.h"
#include "stoch/diag_dump_out.h"
#include "stoch/diag_dumps.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr int kBasicStatusOther = 9;  // a status shown unchanged in the basis dumps

using diagdump::Out;
using diagdump::tree_built;

// An element at its loaded row and column with the stages of its row and
// column (a bound takes its column's stage, a right-hand side its row's).
struct Placed {
  // In an instruction core col holds the parameter's index instead of a column. A stage of -1
  // means none was found.
  int row = 0, col = 0, rstage = -1, cstage = -1;
};

// Turns a (block, pos, kind) address into what the dumps print. An instruction parameter has one
// stage, used for both row and column; in other cores each index is looked up separately. When the
// address cannot be resolved, *p is left as it was, so callers must not print it.
int place(const SPCore &c, int block, int pos, int kind, Placed *p) {
  int row = 0, col = 0;
  if (int rc = ZOV_getOriginalIndex(&c, block, pos, kind, -1, &row, &col)) return rc;
  if (c.instruction()) {
    int stage = -1;
    ZOV_getStageByIstv(&c, col, &stage);
    *p = {row, col, stage, stage};
    return 0;
  }
  // The stage lookups must come before sp_to_loaded, which rewrites row and col in place: they
  // work on core positions, while the printed indices are the loaded ones.
  p->rstage = row >= 0 ? ZOV_getStageByRCIndex(&c, row, SP_STAGE_OF_ROW) : -1;
  p->cstage = col >= 0 ? ZOV_getStageByRCIndex(&c, col, SP_STAGE_OF_COL) : -1;
  if (p->rstage < 0) p->rstage = p->cstage;
  if (p->cstage < 0) p->cstage = p->rstage;
  sp_to_loaded(&c, &row, &col);
  p->row = row, p->col = col;
  return 0;
}

// The coefficients that parameter s defines in an instruction core, as
// (row, column) pairs; empty when the core keeps no such record.
std::vector<std::pair<int, int>> occurrences(const SPCore &c, int s) {
  std::vector<std::pair<int, int>> out;
  const StoLPData *sto = c.stvs.get();
  if (!sto || s < 0 || s >= static_cast<int>(sto->params.size())) return out;
  // occ_expr lists positions in exprs, and each such expression supplies one row and column;
  // positions outside exprs are passed over. A parameter found in two expressions yields two
  // pairs, so its value is printed twice.
  for (int k : sto->params[static_cast<size_t>(s)].occ_expr)
    if (k >= 0 && k < static_cast<int>(sto->exprs.size()))
      out.emplace_back(sto->exprs[static_cast<size_t>(k)].row, sto->exprs[static_cast<size_t>(k)].col);
  return out;
}

void vector_line(FILE *fp, int k, const Placed &p, double v, const char *label) {
  std::fprintf(fp, "\tk=%4d: r=%4d, c=%4d, v=%12.6f, (rstg,cstg)=(%d,%d), %s\n", k, p.row, p.col, v, p.rstage,
               p.cstage, label);
}

// The elements of an outcome take their values together, so one probability heads the whole list.
// An element that cannot be placed ends the dump with its code, after the lines already written.
int dump_block_event(FILE *fp, const SPCore &c, const SPEvent &e, int number) {
  const SPBlockDist &b = *e.blockDist;
  std::fprintf(fp, "BLOCK %d\n", number);
  for (int r = 0; r < b.nReal; ++r) {
    const SPBlockRealization &x = b.reals[static_cast<size_t>(r)];
    std::fprintf(fp, "\trealz[%d], prob=%6f, stg=%d\n", r, b.probs[static_cast<size_t>(r)], e.stage);
    if (int rc = sp_dump_usr_vector(fp, c, "", "", x.block.data(), x.pos.data(), x.kind.data(), x.values.data(), x.n,
                                    true))
      return rc;
  }
  return 0;
}

// The outcomes share one position, so it is resolved once, before the loop. Lines run over
// outcomes first and coefficients second: 3 outcomes of a parameter used in 2 coefficients give 6
// lines.
int dump_discrete_event(FILE *fp, const SPCore &c, const SPEvent &e, int number) {
  const SPDiscreteDist &x = *e.discrete;
  std::fprintf(fp, "INDEP %d, stg=%d\n", number, e.stage);
  Placed p;
  if (int rc = place(c, x.block, x.pos, x.kind, &p)) return rc;
  std::vector<std::pair<int, int>> at = c.instruction() ? occurrences(c, p.col) : std::vector<std::pair<int, int>>();
  // Keeps at least one pair in the list; with none, the inner loop would drop the outcomes from
  // the dump.
  if (at.empty()) at.emplace_back(p.row, p.col);
  for (int k = 0; k < x.n; ++k)
    for (const auto &[row, col] : at)
      std::fprintf(fp, "k=%4d: r=%4d, c=%4d, v=%12.6f, p=%6f, (rstg,cstg)=(%d,%d)\n", k, row, col,
                   x.values[static_cast<size_t>(k)], x.probs[static_cast<size_t>(k)], p.rstage, p.cstage);
  return 0;
}

void dump_param_event(FILE *fp, const SPEvent &e, int number) {
  const SPParamDist &x = *e.param;
  char name[SP_MAX_NAME + 1];
  ZOV_getDistribNameByMacro(e.kind, name);
  std::fprintf(fp, "PARAMETRIC %d, PDF=%d, stg=%d %s(", number, e.kind, e.stage, name);
  for (int k = 0; k < x.nParams; ++k) std::fprintf(fp, k ? ",%g" : "%g", x.params[k]);
  std::fprintf(fp, "), %d args\n", x.nParams);
}

// The stage is counted up from the caller's starting number rather than read from the node. The
// printed addresses let a reader match a Parent to the Node line above it.
void dump_node(FILE *fp, const SPCore &c, const SPScenarioNode &n, int stage) {
  std::fprintf(fp, "\nNode=%p, Parent=%p, stg=%3d, nchild=%d\n", static_cast<const void *>(&n),
               static_cast<const void *>(n.parentNode), stage, n.numChildren);
  for (int k = 0; k < n.n; ++k) {
    Placed p;
    const size_t e = static_cast<size_t>(k);
    // The function has no return code, so an element that cannot be placed is left out and the
    // rest of the node still prints.
    if (place(c, n.block[e], n.pos[e], n.kind[e], &p)) continue;
    std::fprintf(fp, "\tk=%4d: r=%4d, c=%4d, v=%6g, p=%6f\n", k, p.row, p.col, n.values[e], n.prob);
  }
  for (const auto &child : n.children) dump_node(fp, c, *child, stage + 1);
}

int info(SPData *d, int item, int index, int *value) { return ZOV_getStocInfo(d, item, index, value); }

// The status of a basis entry as the basis dumps show it.
int shown(int status, int stage) { return status >= 0 && status != kBasicStatusOther ? stage + 1 : status; }

}  // namespace

int sp_dump_usr_vector(FILE *fp, const SPCore &c, const char *title, const char *label, const int *block,
                       const int *pos, const signed char *kind, const double *values, int n, bool by_coefficient) {
  std::fputs(title ? title : "", fp);
  for (int k = 0; k < n; ++k) {
    Placed p;
    if (int rc = place(c, block[k], pos[k], kind[k], &p)) return rc;
    std::vector<std::pair<int, int>> at;
    if (c.instruction() && by_coefficient) at = occurrences(c, p.col);
    if (at.empty()) at.emplace_back(p.row, p.col);
    for (const auto &[row, col] : at) {
      // Works on a copy, because the next coefficient may fall back on the stages in p.
      Placed q = p;
      q.row = row, q.col = col;
      // The stage from place() is the parameter's; with coefficients shown, stages are looked up
      // from each one's own row and column. A negative index has none and keeps the parameter's
      // stage.
      if (c.instruction() && by_coefficient) {
        q.rstage = row >= 0 ? ZOV_getStageByRCIndex(&c, row, SP_STAGE_OF_ROW) : p.rstage;
        q.cstage = col >= 0 ? ZOV_getStageByRCIndex(&c, col, SP_STAGE_OF_COL) : p.cstage;
      }
      vector_line(fp, k, q, values[k], label ? label : "");
    }
  }
  std::fputs("\n", fp);
  return 0;
}

// Differs from ZOV_dumpUsrVector in the last argument alone: true spreads an instruction parameter
// over its coefficients, false prints it once under its own index. Without instructions both give
// the same lines.
int ZOV_dumpUsrVector2(const SPCore *core, const char *title, const char *label, const int *block, const int *pos,
                       const signed char *kind, const double *values, int n) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  const int rc = sp_dump_usr_vector(stdout, *core, title, label, block, pos, kind, values, n, true);
  std::fflush(stdout);
  return rc;
}

int ZOV_dumpUsrVector(const SPCore *core, const char *title, const char *label, const int *block, const int *pos,
                      const signed char *kind, const double *values, int n) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  const int rc = sp_dump_usr_vector(stdout, *core, title, label, block, pos, kind, values, n, false);
  std::fflush(stdout);
  return rc;
}

// The printer is chosen by kind and by the data actually present. Kinds other than block and
// discrete go to the parametric one; an event with no distribution data prints nothing and returns
// 0. The number is just a label in the text.
int ZOV_dumpUsrEvent(const SPCore *core, const SPEvent *e, int number) {
  if (!core || !e) return ZQERR_ILLEGAL_NULL_POINTER;
  FILE *fp = stdout;
  int rc = 0;
  if (e->kind == SP_EVENT_BLOCK && e->blockDist)
    rc = dump_block_event(fp, *core, *e, number);
  else if (e->kind == SP_EVENT_DISCRETE && e->discrete)
    rc = dump_discrete_event(fp, *core, *e, number);
  else if (e->param)
    dump_param_event(fp, *e, number);
  std::fflush(fp);
  return rc;
}

int ZOV_dumpUsrNode(const SPCore *core, const SPScenarioNode *node, int stage) {
  if (!core || !node) return ZQERR_ILLEGAL_NULL_POINTER;
  dump_node(stdout, *core, *node, stage);
  std::fflush(stdout);
  return 0;
}

int ZOV_dumpStocData(const SPCore *core, const SPEventTree *ev) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  FILE *fp = stdout;
  std::fputs("\n<Dumping stochastic data>\n\nEvents...\n", fp);
  // An event that fails ends the dump before the scenario section.
  for (int k = 0; k < ev->numEvents; ++k)
    if (int rc = ZOV_dumpUsrEvent(core, &ev->events[static_cast<size_t>(k)], k)) return rc;
  std::fputs("\nScenarios...\n", fp);
  if (ev->numScenarios > 0 && ev->scenarios)
    for (const auto &root : ev->scenarios->roots) dump_node(fp, *core, *root, 0);
  else
    std::fputs("<NULL>\n", fp);
  std::fputs("\n", fp);
  std::fflush(fp);
  return 0;
}

// Writes one line per node, with a term for each node on its path from the root, since the node's
// rows reach the columns of its ancestors as well as its own.
int ZOV_dumpDeteqSym(SPData *d) {
  if (!tree_built(d)) return ZQERR_SP_EVENT_TREE_EITHER_NOT_INITIALIZED_TOO;
  const SPEventTree &ev = d->stoc;
  FILE *fp = stdout;
  std::fputs("\n<Dumping deterministic equiv in symbolic form...>\n", fp);
  std::fputs("iNode: A(rstg,cstg,iNode) X(jNode|jColOffset) b(iNode)\n", fp);
  std::vector<int> path;
  try {
    path.reserve(static_cast<size_t>(std::max(d->core.numStages, 1)));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int j = 0; j < d->core.numStages; ++j)
    for (int k = ev.stageStart[static_cast<size_t>(j)]; k < ev.stageStart[static_cast<size_t>(j) + 1]; ++k) {
      path.clear();
      // Climbs until the root's negative parent, then the reversal puts the root first. With
      // parents {-1, 0, 0, 1}, node 3 collects 3, 1, 0 and the line runs 0, 1, 3.
      for (int n = k; n >= 0; n = ev.parent[static_cast<size_t>(n)]) path.push_back(n);
      std::reverse(path.begin(), path.end());
      std::fprintf(fp, "%4d:", k);
      int s = j;
      for (int n : path) {
        int offset = 0;
        if (int rc = info(d, ZQ_IINFO_STOC_DETEQ_COL_OFFSET, n, &offset)) return rc;
        std::fprintf(fp, "A(%d,%d,%03d) X(%03d|%03d) ", j, s--, k, n, offset);
      }
      std::fprintf(fp, "= b(%03d)\n", k);
    }
  std::fflush(fp);
  return 0;
}

// Each node owns a contiguous slice of the node-wise equivalent: its offset says where the slice
// starts and its stage how long it is. At offset 5 in a stage of 3 columns, the line shows entries
// 5, 6 and 7.
int ZOV_dumpDeteqiBasis(SPData *d) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *m = d->stoc.deteqImplicit;
  int ncols = 0, nodes = 0;
  if (!m || !tree_built(d)) return ZQERR_INFO_NOT_AVAILABLE;
  if (int rc = info(d, ZQ_IINFO_STOC_NUM_NODES, 0, &nodes)) return rc;
  if (int rc = info(d, ZQ_IINFO_STOC_NUM_COLS_DETEQI, 0, &ncols)) return rc;
  // At least one element is allocated so that data() points at real storage even for a model
  // without rows or columns.
  std::vector<int> cstat(static_cast<size_t>(std::max(m->nvars, 1))), rstat(static_cast<size_t>(std::max(m->ncons, 1)));
  if (ZQgetBasis(m, cstat.data(), rstat.data())) return ZQERR_INFO_NOT_AVAILABLE;
  FILE *fp = stdout;
  for (int part = 0; part < 2; ++part) {
    std::fputs(part ? "\nrstat[]:\n" : "\ncstat[]:\n", fp);
    const std::vector<int> &stat = part ? rstat : cstat;
    for (int k = 0; k < nodes; ++k) {
      int stage = 0, offset = 0, count = 0;
      if (int rc = info(d, ZQ_IINFO_STOC_STAGE_BY_NODE, k, &stage)) return rc;
      if (int rc = info(d, part ? ZQ_IINFO_STOC_DETEQ_ROW_OFFSET : ZQ_IINFO_STOC_DETEQ_COL_OFFSET, k, &offset)) return rc;
      if (int rc = info(d, part ? ZQ_IINFO_STOC_NUM_ROWS_STAGE : ZQ_IINFO_STOC_NUM_COLS_STAGE, stage, &count)) return rc;
      std::fprintf(fp, "%05d: ", k);
      // A non-negative status shows as the stage counted from 1, so in stage 1 a status 0 prints
      // +2, while -1 and 9 keep their values. The size test stops a slice that runs past the
      // basis.
      for (int e = offset; e < offset + count && e < static_cast<int>(stat.size()); ++e)
        std::fprintf(fp, "%+d ", shown(stat[static_cast<size_t>(e)], stage));
      std::fputs("\n", fp);
    }
  }
  std::fflush(fp);
  return 0;
}

// Here each scenario carries a full copy of the core's columns or rows, so entries are found by
// scenario and not by node.
int ZOV_dumpDeteqeBasis(SPData *d) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *m = d->stoc.deteqExplicit;
  if (!m || !tree_built(d)) return ZQERR_INFO_NOT_AVAILABLE;
  const SPCore &c = d->core;
  std::vector<int> cstat(static_cast<size_t>(std::max(m->nvars, 1))), rstat(static_cast<size_t>(std::max(m->ncons, 1)));
  if (ZQgetBasis(m, cstat.data(), rstat.data())) return ZQERR_INFO_NOT_AVAILABLE;
  const int S = sp_num_scenarios(d);
  FILE *fp = stdout;
  for (int part = 0; part < 2; ++part) {
    std::fputs(part ? "\nrstat[]:\n" : "\ncstat[]:\n", fp);
    const std::vector<int> &stat = part ? rstat : cstat;
    const int n = part ? c.numRows : c.numCols;
    for (int s = 0; s < S; ++s) {
      std::fprintf(fp, "%05d: ", s);
      for (int e = 0; e < n; ++e) {
        // With 4 columns per scenario, entry 1 of scenario 2 sits at 2 * 4 + 1 = 9. The product is
        // taken in size_t since scenario count times core size can exceed int.
        const size_t at = static_cast<size_t>(s) * static_cast<size_t>(n) + static_cast<size_t>(e);
        if (at >= stat.size()) break;
        const int stage = ZOV_getStageByRCIndex(&c, e, part ? SP_STAGE_OF_ROW : SP_STAGE_OF_COL);
        std::fprintf(fp, "%+d ", stat[at] >= 0 ? stage + 1 : stat[at]);
      }
      std::fputs("\n", fp);
    }
  }
  std::fflush(fp);
  return 0;
}

// An attached equivalent is asked for its solution; otherwise the node values kept in the data are
// used. A failed query empties x, so it ends at the same message as having no values, and the
// return code stays 0.
int ZOV_dumpImplictPrimal(SPData *d) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  FILE *fp = stdout;
  std::vector<double> x;
  try {
    if (ZQmodel *m = d->stoc.deteqImplicit) {
      x.resize(static_cast<size_t>(m->nvars));
      if (ZQgetPrimalSolution(m, x.data())) x.clear();
    } else {
      int n = 0;
      // The copy is cut to the equivalent's column count: 10 kept values with a count of 6 give 6.
      if (!d->nodePrimal.empty() && info(d, ZQ_IINFO_STOC_NUM_COLS_DETEQI, 0, &n) == 0)
        x.assign(d->nodePrimal.begin(), d->nodePrimal.begin() + std::min(static_cast<size_t>(n), d->nodePrimal.size()));
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (x.empty()) std::fputs("\n***dbgError: ZOV_dumpImplictPrimal failed, iprimal is NULL\n", fp);
  for (size_t j = 0; j < x.size(); ++j) std::fprintf(fp, "iprimal[%d]=%g\n", static_cast<int>(j), x[j]);
  std::fflush(fp);
  return 0;
}

// The core model's rows and columns are in core order, so index i goes to the stage lookup
// directly, without the position maps ZOV_dumpTimeExplicit needs.
int ZOV_dumpTimeExplicitCore(const SPCore *core, const char *path) {
  if (!core || !core->coreModel) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *m = core->coreModel;
  Out out(path);
  FILE *fp = out.fp;
  std::fputs("PERIODS       EXPLICIT\n", fp);
  for (int t = 0; t < core->numStages; ++t) std::fprintf(fp, "    TIME%04d\n", t);
  // 16 bytes hold TIME, the longest int with its sign (11 characters) and the terminator.
  char name[SP_MAX_NAME + 1], stage[16];
  for (int part = 0; part < 2; ++part) {
    std::fputs(part ? "COLUMNS\n" : "ROWS\n", fp);
    const int n = part ? m->nvars : m->ncons;
    for (int i = 0; i < n; ++i) {
      if (int rc = part ? ZQgetVariableNamej(m, i, name) : ZQgetConstraintNamei(m, i, name)) return rc;
      std::snprintf(stage, sizeof stage, "TIME%04d", ZOV_getStageByRCIndex(core, i, part ? SP_STAGE_OF_COL : SP_STAGE_OF_ROW));
      std::fprintf(fp, "    %-8s  %-8s\n", name, stage);
    }
  }
  return 0;
}

int ZOV_dumpScenarioModel(SPData *d) {
  if (!tree_built(d)) return ZQERR_SP_EVENT_TREE_EITHER_NOT_INITIALIZED_TOO;
  int nodes = 0, scenarios = 0, stages = 0;
  if (int rc = info(d, ZQ_IINFO_STOC_NUM_NODES, 0, &nodes)) return rc;
  if (int rc = info(d, ZQ_IINFO_STOC_NUM_SCENARIOS, 0, &scenarios)) return rc;
  if (int rc = info(d, ZQ_IINFO_STOC_NUM_STAGES, 0, &stages)) return rc;
  const SPEventTree &ev = d->stoc;
  const int T = d->core.numStages;
  // The last stage's nodes lie between stageStart[T - 1] and stageStart[T], which requires at
  // least one stage. Here k just counts the passes, as both calls take scenario 0; the first
  // failing call ends the walk.
  for (int k = ev.stageStart[static_cast<size_t>(T) - 1]; k < ev.stageStart[static_cast<size_t>(T)]; ++k) {
    double prob = 0;
    if (int rc = ZOV_modifyCoreByScenario(&d->core, &d->stoc, 0, &prob)) return rc;
    int parent = 0, stage = 0;
    if (int rc = ZOV_getParentScenario(d, 0, &parent, &stage)) return rc;
  }
  return 0;
}

namespace {

// head and item are printf formats: head must take one int, the stage, and item an int and a
// double. A stage beyond the list or with no elements prints nothing, not even the heading.
void realz_group(FILE *fp, const std::vector<SPRealz> &lists, int t, const char *head, const char *item) {
  if (t >= static_cast<int>(lists.size()) || lists[static_cast<size_t>(t)].count <= 0) return;
  const SPRealz &l = lists[static_cast<size_t>(t)];
  std::fprintf(fp, head, t);
  for (int k = 0; k < l.count; ++k)
    std::fprintf(fp, item, l.pos[static_cast<size_t>(k)], l.value[static_cast<size_t>(k)]);
}

// Goes through the blocks of row stage t; they exist for column stages s <= t, so t = 2 visits
// (2,0), (2,1) and (2,2).
void coefficient_groups(FILE *fp, const SPCore &c, int t) {
  char rname[SP_MAX_NAME + 1], cname[SP_MAX_NAME + 1];
  for (int s = 0; s <= t; ++s) {
    const size_t b = static_cast<size_t>(SPCore::block_of(t, s));
    if (b >= c.coefRealz.size() || c.coefRealz[b].count <= 0 || b >= c.blocks.size()) continue;
    const SPRealz &l = c.coefRealz[b];
    const SPStageBlock &blk = c.blocks[b];
    std::fprintf(fp, "matrix block [%d][%d]:\n", t, s);
    for (int k = 0; k < l.count; ++k) {
      // A position here is the index of a nonzero within the block, from which nzRow and nzCol
      // give local indices. Adding the stage starts makes them core-wide: local row 1 with
      // rowStageBeg[t] = 5 is row 6, the index its name is read at.
      const size_t e = static_cast<size_t>(l.pos[static_cast<size_t>(k)]);
      if (e >= blk.nzRow.size()) continue;
      const int i = blk.nzRow[e] + c.rowStageBeg[static_cast<size_t>(t)];
      const int j = blk.nzCol[e] + c.colStageBeg[static_cast<size_t>(s)];
      rname[0] = cname[0] = 0;
      if (c.coreModel) {
        if (ZQgetConstraintNamei(c.coreModel, i, rname)) rname[0] = 0;
        if (ZQgetVariableNamej(c.coreModel, j, cname)) cname[0] = 0;
      }
      std::fprintf(fp, "(%s,%s): a(%d,%d) = %g,\n", rname, cname, i, j, l.value[static_cast<size_t>(k)]);
    }
  }
}

int element_table(FILE *fp, const SPCore &c) {
  std::fprintf(fp, "%4s, %6s, %6s, %13s, %6s, %6s, %6s, %6s\n", "idx", "istg", "ipos", "dval", "ityp", "iblk", "row",
               "col");
  const SPSpar *sp = c.spar.get();
  for (int k = 0; sp && k < sp->numSpars; ++k) {
    const size_t e = static_cast<size_t>(k);
    int row = 0, col = 0;
    // An element that cannot be resolved leaves an error line in the table, and its code makes the
    // caller omit the row table and the closing line.
    if (int rc = ZOV_getOriginalIndex(&c, sp->sparBlock[e], sp->sparPos[e], sp->sparCode[e], -1, &row, &col)) {
      std::fprintf(fp, "Error %d returning \n", rc);
      return rc;
    }
    // In an instruction core col is a parameter index, so mapping it to a loaded column would be
    // meaningless.
    if (!c.instruction()) sp_to_loaded(&c, &row, &col);
    std::fprintf(fp, "%4d, %6d, %6d, %13g, %6d, %6d, %6d, %6d\n", k, sp->sparStage[e], sp->sparPos[e],
                 sp->sparValue[e], sp->sparCode[e], sp->sparBlock[e], row, col);
  }
  return 0;
}

void srow_table(FILE *fp, const SPCore &c) {
  std::fprintf(fp, "%4s, %6s, %6s\n", "idx", "row", "#spar");
  const SPSrow *r = c.srow.get();
  for (int k = 0; r && k < r->numSrows && k < static_cast<int>(r->srowList.size()); ++k) {
    const int row = r->srowList[static_cast<size_t>(k)];
    // rowVec is indexed by row number, not by place in srowList. A row outside rowVec or without a
    // vector counts 0 elements.
    const SVector *v = row >= 0 && row < static_cast<int>(r->rowVec.size()) ? r->rowVec[static_cast<size_t>(row)] : nullptr;
    std::fprintf(fp, "%4d, %6d, %6d\n", k, row, v ? v->length : 0);
  }
}

}  // namespace

int ZOV_dumpPosrData(const SPCore *core) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPCore &c = *core;
  FILE *fp = stdout;
  std::fputs("\n<Begin stochastic parameter positions>\n\n", fp);
  for (int t = 0; t < c.numStages; ++t) {
    realz_group(fp, c.lowerRealz, t, "lowerbounds,stage=%d:\n", "lb[%d] = %g\n");
    realz_group(fp, c.upperRealz, t, "upperbounds,stage=%d:\n", "ub[%d] = %g\n");
    realz_group(fp, c.costRealz, t, "objectives,stage=%d:\n", "obj[%d] = %g\n");
    realz_group(fp, c.rhsRealz, t, "rhs, stage=%d:\n", "rhs[%d] = %g\n");
  }
  // The coefficient groups add stage starts to local indices, so they are left out when the core
  // has none.
  if (!c.rowStageBeg.empty())
    for (int t = 0; t < c.numStages; ++t) coefficient_groups(fp, c, t);
  for (int t = 0; t < c.numStages; ++t) {
    realz_group(fp, c.objParRealz, t, "objective instructions, stage=%d:\n", "stvs[%d] = %g\n");
    realz_group(fp, c.rowParRealz, t, "constraint instructions, stage=%d:\n", "stvs[%d] = %g\n");
  }
  const int rc = element_table(fp, c);
  if (!rc) {
    srow_table(fp, c);
    std::fputs("\n<End stochastic parameter positions>\n", fp);
  }
  std::fflush(fp);
  return rc;
}
