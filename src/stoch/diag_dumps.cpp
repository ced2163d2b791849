// Diagnostic dumps of the stochastic layer in plain text: a stage block of
// the split core, the event tree by parent and by child, the children of
// the nodes, scenario solution blocks, change vectors and plain vectors,
// and the explicit time file of a model. They only read the data, write to
// standard output unless a path is named (a file they cannot open sends
// them to standard output), and flush before returning. A block that
// breaks the core's layout is reported with an error code; nothing here
// ends the process.
#include "stoch/diag_dumps.h"

#include <cstdio>

#include "io/smps_io.h"
#include "stoch/diag_dump_out.h"
#include "stoch/event_tree.h"
#include "tarvo.h"

namespace {

using diagdump::Out;
using diagdump::tree_built;

}  // namespace

// The block's place is checked before anything is printed, so a rejected request leaves no partial
// text. Entries are shown with their local indices next to core-wide ones.
int ZOV_dumpBlockMatrices(const SPCore *core, int r, int c) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  if (r < 0 || c < 0 || c > r || r >= core->numStages) return ZQERR_INTERNAL_ERROR;
  // block_of is applied only after the range checks, because blocks exist for c <= r alone; the
  // size test then catches a block list shorter than the stage count implies.
  const size_t w = static_cast<size_t>(SPCore::block_of(r, c));
  if (w >= core->blocks.size()) return ZQERR_INTERNAL_ERROR;
  const SPStageBlock &b = core->blocks[w];
  // Only diagonal blocks carry bounds, costs and right-hand sides.
  if (r != c && (!b.lower.empty() || !b.upper.empty() || !b.cost.empty() || !b.rhs.empty()))
    return ZQERR_INTERNAL_ERROR;
  FILE *fp = stdout;
  std::fprintf(fp, "\n<Dumping BLOCK [%d,%d]>\n", r, c);
  std::fprintf(fp, "numCons = %d, numVars = %d, n_nonz = %d, qnz = %d\n", b.nRows, b.nCols, b.nnz, b.qCount);
  // Without stage starts the offsets stay 0 and the first pair printed for an entry equals the
  // block's own row and column. With rowStageBeg[1] = 4, local row 2 of a stage-1 block is printed
  // as row 6.
  const int r0 = core->rowStageBeg.empty() ? 0 : core->rowStageBeg[static_cast<size_t>(r)];
  const int c0 = core->colStageBeg.empty() ? 0 : core->colStageBeg[static_cast<size_t>(c)];
  // Walking nCols columns reads colBeg[nCols], so the array needs nCols + 1 entries; a shorter one
  // skips the nonzeros. With colBeg {0, 2, 3}, column 0 owns entries 0 and 1, column 1 owns entry
  // 2, and the closing 3 must equal nnz.
  if (static_cast<int>(b.colBeg.size()) > b.nCols) {
    for (int j = 0; j < b.nCols; ++j)
      for (int k = b.colBeg[static_cast<size_t>(j)]; k < b.colBeg[static_cast<size_t>(j) + 1]; ++k) {
        const size_t e = static_cast<size_t>(k);
        std::fprintf(fp, "(i,j,v)=(%d,%d,%g), (rstg,cstg,blk)=(%d,%d+%d), [%d,%d]\n", b.nzRow[e] + r0, j + c0,
                     b.nzVal[e], r, c, k, b.nzRow[e], j);
      }
    // A count that disagrees with nnz is written into the dump and does not change the return
    // code.
    const int last = b.colBeg[static_cast<size_t>(b.nCols)];
    if (last != b.nnz)
      std::fprintf(fp, " Error in Block %d,%d. Nonzeros mismatch (nz=%d,Anz=%d)\n\n", r, c, b.nnz, last);
  }
  if (r == c) {
    for (int j = 0; j < b.nCols; ++j) {
      const size_t k = static_cast<size_t>(j);
      std::fprintf(fp, "j=%d, Abegcol=%d, lb=%g, ub=%g, obj=%g\n", j, k < b.colBeg.size() ? b.colBeg[k] : 0,
                   k < b.lower.size() ? b.lower[k] : 0.0, k < b.upper.size() ? b.upper[k] : 0.0,
                   k < b.cost.size() ? b.cost[k] : 0.0);
    }
    // The closing column start has no variable behind it, hence the dots in place of bounds and
    // cost.
    const size_t n = static_cast<size_t>(b.nCols);
    std::fprintf(fp, "j=%d, Abegcol=%d, lb=., ub=., obj=.\n", b.nCols, n < b.colBeg.size() ? b.colBeg[n] : 0);
    for (int i = 0; i < b.nRows && i < static_cast<int>(b.rhs.size()); ++i)
      std::fprintf(fp, "i=%d, rhs=%g \n", i, b.rhs[static_cast<size_t>(i)]);
  }
  if (b.qCount > 0) {
    std::fprintf(fp, "Q[%d,%d]:\n", r, c);
    for (int q = 0; q < b.qCount; ++q) {
      const size_t k = static_cast<size_t>(q);
      std::fprintf(fp, "qnz%6d: (i1,j1,j2):(%d,%d,%d) = %.16g\n", q, b.qRow[k], b.qCol1[k], b.qCol2[k], b.qVal[k]);
    }
  }
  std::fflush(fp);
  return 0;
}

// Nodes are numbered stage by stage, so stage j owns the half-open range from stageStart[j] to
// stageStart[j + 1]; {0, 1, 3, 7} gives stage 1 the nodes 1 and 2. The first list shows just the
// number of the first child, the second list each child.
int ZOV_dumpEventTree(SPData *d) {
  if (!tree_built(d)) return ZQERR_SP_EVENT_TREE_EITHER_NOT_INITIALIZED_TOO;
  const SPEventTree &ev = d->stoc;
  const int T = d->core.numStages;
  FILE *fp = stdout;
  std::fprintf(fp, "\n<Dumping stochastic tree...>\n");
  std::fprintf(fp, "\nNode list by parent...\n");
  for (int j = 0; j < T; ++j)
    for (int k = ev.stageStart[static_cast<size_t>(j)]; k < ev.stageStart[static_cast<size_t>(j) + 1]; ++k) {
      double p = 0;
      if (int rc = ZOV_getProbabilityByNode(&d->core, &d->stoc, k, &p)) return rc;
      std::fprintf(fp, "stage=%d, node=%d, child=%d, parent=%d, dprob=%g\n", j, k, ev.childStart[static_cast<size_t>(k)],
                   ev.parent[static_cast<size_t>(k)], p);
    }
  std::fprintf(fp, "\nNode list by child...\n");
  for (int j = 0; j < T; ++j)
    for (int k = ev.stageStart[static_cast<size_t>(j)]; k < ev.stageStart[static_cast<size_t>(j) + 1]; ++k) {
      if (j + 1 == T) {
        std::fprintf(fp, "stage=%d, node=%d, child=<null>\n", j, k);
        continue;
      }
      for (int c = ev.childStart[static_cast<size_t>(k)]; c < ev.childStart[static_cast<size_t>(k) + 1]; ++c)
        std::fprintf(fp, "stage=%d, node=%d, child=%d\n", j, k, c);
    }
  std::fflush(fp);
  return 0;
}

// Node numbers follow the stages, so stepping k by one under recurse goes through the tree level
// by level. With stageStart {0, 1, 3, 7} and node 0, nodes 0, 1 and 2 list their children, node 3
// prints the null mark and the walk ends. A negative node prints nothing and returns 0.
int ZOV_dumpChildrenByNode(SPData *d, int node, int recurse) {
  FILE *fp = stdout;
  // The heading belongs to a dump from the root and appears even when the tree check below fails.
  if (node == 0) std::fprintf(fp, "\n<Dumping stochastic tree by nodes...>\n");
  if (!tree_built(d)) return ZQERR_SP_EVENT_TREE_EITHER_NOT_INITIALIZED_TOO;
  const SPEventTree &ev = d->stoc;
  const int T = d->core.numStages, total = ev.stageStart[static_cast<size_t>(T)];
  for (int k = node; k >= 0; ++k) {
    if (k >= total) {
      std::fprintf(fp, "\n");
      break;
    }
    std::fprintf(fp, "children of node(%d)\n", k);
    const int first = ev.childStart[static_cast<size_t>(k)], end = ev.childStart[static_cast<size_t>(k) + 1];
    if (first >= end || first >= total) {
      std::fprintf(fp, "<null>");
      break;
    }
    int stage = 0;
    ZOV_getStageByNode(&d->core, &d->stoc, k, &stage);
    for (int c = first; c < end; ++c) {
      int cs = 0;
      ZOV_getStageByNode(&d->core, &d->stoc, c, &cs);
      const SPCore &core = d->core;
      // The sizes are those of the node's stage and the child's stage together: stage row counts 2
      // and 3 print as 5.
      std::fprintf(fp, "<%03d>(rows,cols)=(%d,%d)", c,
                   core.stageRows[static_cast<size_t>(stage)] + core.stageRows[static_cast<size_t>(cs)],
                   core.stageCols[static_cast<size_t>(stage)] + core.stageCols[static_cast<size_t>(cs)]);
    }
    std::fprintf(fp, "\n");
    if (!recurse) break;
  }
  std::fflush(fp);
  return 0;
}

int ZOV_dumpScenSol(const SPData *d, const double *values, int scenario, int per_scenario, const char *title) {
  FILE *fp = stdout;
  if (!d || !values) return 0;
  const int S = sp_num_scenarios(d);
  // The scenarios lie one after another in values, so scenario 2 with per_scenario 4 prints
  // values[8] to values[11]; the caller must supply that many. The product is formed in size_t to
  // keep large indices from overflowing int.
  auto block = [&](int s) {
    std::fprintf(fp, "Sc%4d: ", s);
    for (int k = 0; k < per_scenario; ++k)
      std::fprintf(fp, "%13g,", values[static_cast<size_t>(s) * static_cast<size_t>(per_scenario) + static_cast<size_t>(k)]);
    std::fprintf(fp, "\n");
  };
  // Scenario -1 loops over all S scenarios; other negative numbers print nothing and still return
  // 0.
  if (scenario == -1) {
    std::fprintf(fp, "\n%s\n", title ? title : "Scenario solutions");
    for (int s = 0; s < S; ++s) block(s);
  } else if (scenario >= 0) {
    block(scenario);
  }
  std::fflush(fp);
  return 0;
}

int ZOV_dumpDiff(const SVector *v, const char *label) {
  if (!v) return 0;
  std::fprintf(stdout, "\nDumping %s\n", label ? label : "");
  for (int k = 0; k < v->length; ++k)
    std::fprintf(stdout, "%03d: %s[%05d]=%g\n", k, label ? label : "", v->indices[k], v->values[k]);
  std::fflush(stdout);
  return 0;
}

int ZOV_dumpDoubleVector(const double *x, int n) {
  for (int k = 0; x && k < n; ++k) std::fprintf(stdout, "x[%d]=%g\n", k, x[k]);
  std::fflush(stdout);
  return 0;
}

int ZOV_dumpTimeExplicit(ZQmodel *model, const char *path) {
  if (!model || !model->spdata) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  SPData *d = model->spdata;
  const SPCore &c = d->core;
  // The file is opened only after the model check, so a refused call leaves an existing file
  // untouched. On an early return below, the destructor of Out closes the file with the lines
  // written so far.
  Out out(path);
  FILE *fp = out.fp;
  std::fprintf(fp, "PERIODS       EXPLICIT\n");
  char name[SP_MAX_NAME + 1], stage[SP_MAX_NAME + 1];
  for (int t = 0; t < c.numStages; ++t) {
    if (int rc = ZOV_getStageName(d, t, stage)) return rc;
    std::fprintf(fp, "    %-8s\n", stage);
  }
  std::fprintf(fp, "ROWS\n");
  for (int i = 0; i < model->ncons; ++i) {
    if (int rc = ZQgetConstraintNamei(model, i, name)) return rc;
    // rowPos turns the model's row index into the core position that the stage lookup expects; an
    // empty map means both orders agree. With rowPos[2] = 0, row 2 gets the stage of core position
    // 0.
    if (int rc = ZOV_getStageName(d, ZOV_getStageByRCIndex(&c, c.rowPos.empty() ? i : c.rowPos[static_cast<size_t>(i)],
                                                          SP_STAGE_OF_ROW),
                                  stage))
      return rc;
    std::fprintf(fp, "    %-8s  %-8s\n", name, stage);
  }
  std::fprintf(fp, "COLUMNS\n");
  for (int j = 0; j < model->nvars; ++j) {
    if (int rc = ZQgetVariableNamej(model, j, name)) return rc;
    if (int rc = ZOV_getStageName(d, ZOV_getStageByRCIndex(&c, c.colPos.empty() ? j : c.colPos[static_cast<size_t>(j)],
                                                          SP_STAGE_OF_COL),
                                  stage))
      return rc;
    std::fprintf(fp, "    %-8s  %-8s\n", name, stage);
  }
  return 0;
}
