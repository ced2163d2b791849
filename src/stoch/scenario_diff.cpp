// Scenario models of a stochastic model. The benchmark, the wait-and-see
// models, the augmented Lagrangian subproblems and the scenario slack query
// each need the ordinary model of one scenario. Loading the whole core for
// every scenario costs a full model load, so a scenario model that exists is
// moved to the next scenario by writing only the stochastic elements of the
// stages whose event-tree node changes: the differences are recorded node by
// node from the event outcomes (`ScenarioDiff`) and then written through the
// model edit calls. The record's `stageNode` says which node's values the
// model holds in each stage; it is trusted only after a move that fully
// succeeded, so a failed move leaves every stage marked for a reset. The
// solve of a scenario model picks the solver of its model class and hands
// down the iteration and time left to the stochastic solve.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "env/subsystem_hooks.h"
#include "model/model.h"
#include "model/results.h"
#include "stoch/core_instances.h"
#include "stoch/event_tree.h"
#include "stoch/scenario_diff.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr int kSlotCapacity = 5;   // first room of a column's coefficient list
// Any mark other than -1 makes the next move reset the stage. This value matches neither -1 nor a
// node number, so a marked stage is always both reset and written again.
constexpr int kUnknownNode = -5;   // stage mark after a failed move: no node, reset first
constexpr int kNotRead = -99;      // a saved parameter that was never read

// Appends (index, value), doubling the room when the vector is full.
int push(SVector **slot, int index, double value) {
  if (!*slot) {
    int rc = 0;
    *slot = ZOV_newSVector(kSlotCapacity, &rc);
    if (!*slot) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  }
  SVector *v = *slot;
  if (v->length >= v->capacity) {
    // The room grows 5, 10, 20 and so on, and a vector that arrives with capacity 0 starts at 5.
    const int room = v->capacity > 0 ? 2 * v->capacity : kSlotCapacity;
    int *ix = static_cast<int *>(std::realloc(v->indices, sizeof(int) * static_cast<size_t>(room)));
    if (!ix) return ZQERR_OUT_OF_MEMORY;
    // The new pointer is stored at once because a successful realloc has already released the old
    // block. If the second realloc then fails, capacity still has its old value, so the vector
    // stays consistent with indices merely roomier than stated.
    v->indices = ix;
    double *vals = static_cast<double *>(std::realloc(v->values, sizeof(double) * static_cast<size_t>(room)));
    if (!vals) return ZQERR_OUT_OF_MEMORY;
    v->values = vals;
    v->capacity = room;
  }
  v->indices[v->length] = index;
  v->values[v->length] = value;
  ++v->length;
  return 0;
}

void empty_all(ScenarioDiff &d) {
  for (SVector *v : {d.objDiff, d.rhsDiff, d.lowerDiff, d.upperDiff}) ZOV_resetSVector(v);
  for (SVector *v : d.columnDiff) ZOV_resetSVector(v);
}

// Gives the record its arrays in the core's dimensions. They are refilled only when a size
// differs, since stageNode has to survive from one move to the next. The column slots start as
// null and push creates a list on first use, so columns without random coefficients cost one
// pointer.
int size_marks(ScenarioDiff &d, const SPCore &c) {
  const size_t T = static_cast<size_t>(c.numStages);
  try {
    if (d.stageNode.size() != T) d.stageNode.assign(T, -1);
    if (d.stageReset.size() != T) d.stageReset.assign(T, 0);
    if (!c.instruction() && d.columnDiff.size() != static_cast<size_t>(c.numCols))
      d.columnDiff.resize(static_cast<size_t>(c.numCols), nullptr);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// The model holds the values of `code` in every stage after a build.
int mark_built(SPData *d, int code) {
  ScenarioDiff &diff = d->diff;
  if (int rc = size_marks(diff, d->core)) return rc;
  // A negative code is itself the mark: code -2 puts -2 in every stage, which differs from -1 and
  // forces a reset at the next move. For a real scenario the stages start at -1, meaning that no
  // node's values are held, and the loop below enters the nodes of its path.
  std::fill(diff.stageNode.begin(), diff.stageNode.end(), code < 0 ? code : -1);
  if (code < 0) return 0;
  int len = 0;
  if (int rc = ZOV_getNodeListByScenario(&d->core, &d->stoc, code, nullptr, &len)) return rc;
  for (int k = 0; k < len; ++k) {
    // ZOV_getNodeListByScenario leaves the path in the tree's pathBuf, of which only the first len
    // entries belong to this scenario.
    const int node = d->stoc.pathBuf[static_cast<size_t>(k)];
    int stage = -1;
    if (int rc = ZOV_getStageByNode(&d->core, &d->stoc, node, &stage)) return rc;
    if (stage >= 0) diff.stageNode[static_cast<size_t>(stage)] = node;
  }
  return 0;
}

int quiet_sub_solvers(ZQmodel *m) {
  for (int id : {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL,
                 ZQ_IPARAM_MIP_PREPRINTLEVEL})
    if (int rc = ZQsetModelIntParameter(m, id, 0)) return rc;
  return 0;
}

int build_new(SPData *d, ZQmodel **out, int scenario, double *prob) {
  SPPam &pam = *d->spPam;
  const int level = pam.stoc_print_level, names = pam.stoc_namedata_level > 2 ? 1 : 0;
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(d->model, &env)) return rc;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m) return ZQERR_INTERNAL_ERROR;
  ZQcopyParam(d->model, m, -1);
  // The scenario model points back to the stochastic data it was made from. It does not own that
  // data.
  m->sp_link = d;
  if (level < 4) rc = quiet_sub_solvers(m);
  if (!rc) {
    // The print level sits in the shared parameter record, so it is lowered only around the build.
    // A level of 0 or more is put back before rc is looked at, so a failed build restores it as
    // well.
    pam.stoc_print_level = 0;
    rc = ZOV_core2Model(d, m, scenario, names, prob);
    if (level >= 0) pam.stoc_print_level = level;
  }
  if (!rc) rc = mark_built(d, scenario);
  if (!rc) rc = ZQsetModelLogfunc(m, d->model->cb_log, d->model->cb_log_data);
  if (rc) {
    // On failure the half-made model is deleted and *out is left untouched, so a caller that came
    // in with a null pointer still has one and can build again.
    ZQdeleteModel(&m);
    return rc;
  }
  *out = m;
  return 0;
}

// One modify call over the entries of a vector (nothing for an empty one).
template <typename Call>
int write_vector(const SVector *v, Call call) {
  if (!v || v->length == 0) return 0;
  return call(v->length, v->indices, v->values);
}

int write_realz(ZQmodel *m, const SPRealz &l,
                int (*call)(ZQmodel *, int, const int *, const double *)) {
  // An empty list makes no call to the model at all.
  if (l.count == 0) return 0;
  return call(m, l.count, l.pos.data(), l.value.data());
}

// Resets the random coefficients in the rows of stage t. Those rows reach back to the columns of
// every stage j up to t, so each block of the row is visited, not just the diagonal one.
int reset_columns(const SPCore &c, ZQmodel *m, int t) {
  if (c.coefRealz.empty() || c.coefReset.empty()) return 0;
  for (int j = 0; j <= t; ++j) {
    const int w = SPCore::block_of(t, j);
    const SPStageBlock &b = c.blocks[static_cast<size_t>(w)];
    const SPRealz &stoch = c.coefRealz[static_cast<size_t>(w)];
    std::vector<char> seen(static_cast<size_t>(b.nCols), 0);
    // A realization position counts the block's nonzeros, and nzCol turns it into a column within
    // the block. The flags merge duplicates: two random nonzeros in one column lead to a single
    // ZQmodifyAj call.
    for (int e = 0; e < stoch.count; ++e) seen[static_cast<size_t>(b.nzCol[static_cast<size_t>(stoch.pos[static_cast<size_t>(e)])])] = 1;
    // Two different offsets are needed for the same local column: base + col finds its reset list,
    // while c0 + col is its index in the model.
    const int base = ZOV_getBlockColCnt(&c, t, j), c0 = c.colStageBeg[static_cast<size_t>(j)];
    for (int col = 0; col < b.nCols; ++col) {
      if (!seen[static_cast<size_t>(col)]) continue;
      const SPRealz &l = c.coefReset[static_cast<size_t>(base + col)];
      if (l.count == 0) continue;
      if (int rc = ZQmodifyAj(m, c0 + col, l.count, l.pos.data(), l.value.data())) return rc;
    }
  }
  return 0;
}

// Puts the reset values of stage t back into bounds, costs, right-hand sides and coefficients. A
// core without random elements of some type has an empty outer vector there, so emptiness is
// tested before the stage is used as a subscript.
int reset_stage(const SPCore &c, ZQmodel *m, int t) {
  const size_t ts = static_cast<size_t>(t);
  if (!c.lowerReset.empty())
    if (int rc = write_realz(m, c.lowerReset[ts], ZQmodifyLowerBounds)) return rc;
  if (!c.upperReset.empty())
    if (int rc = write_realz(m, c.upperReset[ts], ZQmodifyUpperBounds)) return rc;
  if (!c.costReset.empty())
    if (int rc = write_realz(m, c.costReset[ts], ZQmodifyObjective)) return rc;
  if (!c.rhsReset.empty())
    if (int rc = write_realz(m, c.rhsReset[ts], ZQmodifyRHS)) return rc;
  return reset_columns(c, m, t);
}

int apply(ScenarioDiff &d, const SPCore &c, ZQmodel *m) {
  // Resets come before the differences. In the opposite order a reset would overwrite values just
  // written for the new node.
  for (int t = 0; t < c.numStages; ++t)
    if (d.stageReset[static_cast<size_t>(t)])
      if (int rc = reset_stage(c, m, t)) return rc;
  // Binds the model to an edit call, leaving the three arguments that write_vector passes on.
  auto with = [m](int (*call)(ZQmodel *, int, const int *, const double *)) {
    return [m, call](int n, const int *ix, const double *v) { return call(m, n, ix, v); };
  };
  if (int rc = write_vector(d.lowerDiff, with(ZQmodifyLowerBounds))) return rc;
  if (int rc = write_vector(d.upperDiff, with(ZQmodifyUpperBounds))) return rc;
  if (int rc = write_vector(d.rhsDiff, with(ZQmodifyRHS))) return rc;
  if (int rc = write_vector(d.objDiff, with(ZQmodifyObjective))) return rc;
  // The slot number is the column index in the model, and the entries of the slot are pairs of row
  // and value.
  for (size_t j = 0; j < d.columnDiff.size(); ++j) {
    const SVector *v = d.columnDiff[j];
    if (!v || v->length == 0) continue;
    if (int rc = ZQmodifyAj(m, static_cast<int>(j), v->length, v->indices, v->values)) return rc;
  }
  return 0;
}

// An element of stage s must sit in the stage's diagonal block (which holds
// the stage's costs) unless it is a matrix coefficient or the core is an
// instruction list.
bool placed_right(const SPCore &c, int s, int block, int kind) {
  if (kind >= 0 || c.instruction()) return true;
  const int diag = SPCore::block_of(s, s);
  // The range test precedes the subscript, so a stage without such a block yields false instead of
  // a read beyond the vector.
  return block == diag && block < static_cast<int>(c.blocks.size()) &&
         !c.blocks[static_cast<size_t>(block)].cost.empty();
}

int record_event(ScenarioDiff &d, SPCore &c, int s, const SPEvent &e, int o) {
  if (e.kind == SP_EVENT_DISCRETE) {
    const SPDiscreteDist &dist = *e.discrete;
    if (!placed_right(c, s, dist.block, dist.kind)) return ZQERR_INTERNAL_ERROR;
    return ZOV_addDiffElem(&d, &c, s, dist.block, dist.kind, dist.pos, dist.values[static_cast<size_t>(o)]);
  }
  // A block outcome changes several elements together. They are held in parallel arrays, and each
  // element names its own block and kind, so each placement is checked separately.
  const SPBlockRealization &r = e.blockDist->reals[static_cast<size_t>(o)];
  for (int l = 0; l < r.n; ++l) {
    const size_t i = static_cast<size_t>(l);
    if (!placed_right(c, s, r.block[i], r.kind[i])) return ZQERR_INTERNAL_ERROR;
    if (int rc = ZOV_addDiffElem(&d, &c, s, r.block[i], r.kind[i], r.pos[i], r.values[i])) return rc;
  }
  return 0;
}

double outcome_prob(const SPEvent &e, int o) {
  return e.kind == SP_EVENT_DISCRETE ? e.discrete->probs[static_cast<size_t>(o)]
                                     : e.blockDist->probs[static_cast<size_t>(o)];
}

// Records node t of stage s from an explicitly listed scenario set. The node's probability is
// multiplied into *p, which the caller must have initialised.
int record_scenario_node(ScenarioDiff &d, SPCore &c, SPEventTree &ev, int s, int t, double *p) {
  const auto &nodes = ev.scenarios->stageNodes[static_cast<size_t>(s)];
  if (t < 0 || t >= static_cast<int>(nodes.size())) return ZQERR_INTERNAL_ERROR;
  const SPScenarioNode &n = *nodes[static_cast<size_t>(t)];
  for (int l = 0; l < n.n; ++l) {
    const size_t i = static_cast<size_t>(l);
    if (int rc = ZOV_addDiffElem(&d, &c, s, n.block[i], n.kind[i], n.pos[i], n.values[i])) return rc;
  }
  *p *= n.prob;
  return 0;
}

int move_model(SPData *d, ZQmodel *m, int scenario, double *prob) {
  // Only a real scenario can be the target of a move. The negative codes have no path of nodes to
  // record and need a fresh build.
  if (scenario < 0) return ZQERR_MODEL_ALREADY_LOADED;
  if (d->core.instruction()) return ZQERR_NOT_SUPPORTED;
  // There is one difference record for each SPData, so its marks can describe only one model. The
  // model passed in must be the one that was last built or moved through this data.
  ScenarioDiff &diff = d->diff;
  double p = 0;
  int rc = ZOV_buildDiffByScenario(&diff, &d->core, &d->stoc, scenario, &p);
  if (!rc) rc = ZOV_applyDiff(&diff, &d->core, scenario, m);
  if (rc) {
    // The model now holds a mix of values no mark describes: the next move
    // resets every stage before it writes anything.
    std::fill(diff.stageNode.begin(), diff.stageNode.end(), kUnknownNode);
    return rc;
  }
  // The probability is handed out only after the model has really been moved, so a failed move
  // leaves the caller's value alone.
  if (prob) *prob = p;
  return 0;
}

}  // namespace

// Tells whether one scenario model can be kept and moved along: the core must not be an
// instruction list, which move_model refuses, and no more than one thread may be asked for.
bool sp_shared_workspace(const SPData *data) {
  return data && !data->core.instruction() && data->spPam && data->spPam->stoc_num_threads <= 1;
}

// Files one changed element in the list of its kind, translating the stage's own index into a
// model index. With colStageBeg[stage] = 4, an objective element with index 2 is recorded for
// column 6. Nothing reaches the model until the record is applied.
int ZOV_addDiffElem(ScenarioDiff *diff, SPCore *core, int stage, int block, int kind, int index,
                    double value) {
  if (!diff || !core) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  const size_t ts = static_cast<size_t>(stage);
  switch (kind) {
    case SP_KIND_COEF: {
      int row = 0, col = 0;
      if (int rc = ZOV_getOriginalIndex(&c, block, index, kind, -999, &row, &col)) return rc;
      // The slots were sized by size_marks, which must therefore have run for this core before a
      // coefficient is recorded.
      if (col < 0 || col >= static_cast<int>(diff->columnDiff.size())) return ZQERR_INTERNAL_ERROR;
      return push(&diff->columnDiff[static_cast<size_t>(col)], row, value);
    }
    case SP_ADDR_OBJ:
      if (block < 0) {
        sp_log(c.spData, 1, "\nError: Unexpected block index.\n");
        return ZQERR_SP_STOCHASTIC_INPUT_INVALID;
      }
      return push(&diff->objDiff, c.colStageBeg[ts] + index, value);
    case SP_ADDR_LOWER: return push(&diff->lowerDiff, c.colStageBeg[ts] + index, value);
    case SP_ADDR_UPPER: return push(&diff->upperDiff, c.colStageBeg[ts] + index, value);
    case SP_ADDR_BOTH:
      // One value goes into both bound lists, which fixes the variable at it.
      if (int rc = push(&diff->upperDiff, c.colStageBeg[ts] + index, value)) return rc;
      return push(&diff->lowerDiff, c.colStageBeg[ts] + index, value);
    case SP_ADDR_RHS: return push(&diff->rhsDiff, c.rowStageBeg[ts] + index, value);
    default: return ZQERR_INTERNAL_ERROR;
  }
}

int ZOV_buildDiffByNode(ScenarioDiff *diff, SPCore *core, SPEventTree *tree, int node, double *prob) {
  if (!diff || !core || !tree) return ZQERR_ILLEGAL_NULL_POINTER;
  double p = 1.0;
  if (prob) *prob = p;
  int s = -1;
  if (int rc = ZOV_getStageByNode(core, tree, node, &s)) return rc;
  if (s < 0 || s >= static_cast<int>(diff->stageNode.size())) return ZQERR_INTERNAL_ERROR;
  // A reference, so the assignment at the end of the method updates the record itself.
  int &held = diff->stageNode[static_cast<size_t>(s)];
  // The model already holds this node's values, so nothing is recorded and only the probability is
  // worked out. This is where scenarios sharing their early stages save edits.
  if (held == node) {
    const int rc = ZOV_getProbabilityByNode(core, tree, node, &p);
    if (prob) *prob = p;
    return rc;
  }
  // Another node may have changed elements that this one does not mention, so the stage is reset
  // first. For example, held = -1 with node 7 only records values, while held = 3 with node 7 also
  // sets the reset flag.
  if (held != -1) diff->stageReset[static_cast<size_t>(s)] = 1;
  int stage = 0, m = 0, t = 0;
  if (int rc = sp_decompose_node(core, tree, node, &stage, &m, &t)) return rc;
  for (int k = 0; k < m; ++k) {
    const SPEvent &e = tree->events[static_cast<size_t>(k)];
    if (e.kind != SP_EVENT_DISCRETE && e.kind != SP_EVENT_BLOCK) return ZQERR_NOT_SUPPORTED;
    const int o = tree->outcomeWork[static_cast<size_t>(k)];
    // Values are recorded only for events of this stage, but the probability takes in all m
    // events. Two outcomes with 0.5 and 0.4 give 0.2, even when just the second belongs to stage
    // s.
    if (e.stage == s)
      if (int rc = record_event(*diff, *core, s, e, o)) return rc;
    p *= outcome_prob(e, o);
  }
  if (tree->scenarios && !tree->scenarios->stageNodes.empty())
    if (int rc = record_scenario_node(*diff, *core, *tree, s, t, &p)) return rc;
  // The mark is set once the node is fully recorded, though the model has not been edited yet.
  // Until the record is applied the mark runs ahead of the model, which is why move_model wipes
  // all marks when either step fails.
  held = node;
  if (prob) *prob = p;
  return 0;
}

int ZOV_buildDiffByScenario(ScenarioDiff *diff, SPCore *core, SPEventTree *tree, int scenario,
                            double *prob) {
  if (!diff || !core || !tree) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = size_marks(*diff, *core)) return rc;
  empty_all(*diff);
  // Reset flags describe a single move and start at 0, whereas stageNode is kept because it
  // describes the model.
  std::fill(diff->stageReset.begin(), diff->stageReset.end(), 0);
  int len = 0;
  if (int rc = ZOV_getNodeListByScenario(core, tree, scenario, nullptr, &len)) return rc;
  // The path is copied so that the loop does not depend on what the tree calls beneath it do with
  // the shared pathBuf.
  const std::vector<int> path(tree->pathBuf.begin(), tree->pathBuf.begin() + len);
  for (int k = 0; k < len; ++k) {
    double p = 0;
    if (int rc = ZOV_buildDiffByNode(diff, core, tree, path[static_cast<size_t>(k)], &p)) return rc;
    // The probability reported is that of the first node in the list. It is the scenario's own
    // probability only as long as the list begins with the node of the last stage.
    if (k == 0 && prob) *prob = p;
  }
  return 0;
}

// Writes a record made by ZOV_buildDiffByScenario to the model. The scenario argument is unused,
// and neither the record nor its marks are changed here.
int ZOV_applyDiff(ScenarioDiff *diff, SPCore *core, int, ZQmodel *model) {
  if (!diff || !core || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  return apply(*diff, *core, model);
}

int ZOV_buildScenarioModel(SPData *data, ZQmodel **model, int scenario, double *prob) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!model || !data->spPam || !data->model) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    // A null *model asks for a full load, and an existing model is edited in place, so its pointer
    // stays the same.
    if (!*model) return build_new(data, model, scenario, prob);
    return move_model(data, *model, scenario, prob);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_releaseScenarioModel(SPData *data, ZQmodel **model) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // With a shared workspace the benchmark model stays alive for further moves. The call then
  // succeeds without deleting it, and the caller's pointer keeps its value.
  if (*model && *model == data->benchModel && sp_shared_workspace(data)) return 0;
  ZQdeleteModel(model);
  return 0;
}

// ---------------------------------------------------------------------------
// Solving one scenario model

namespace {

// State of one scenario solve. run_solver sets global, and collect reads it to know which solver's
// counters and objective apply.
struct scen_solve {
  SPData *d;
  ZQmodel *m;
  bool continuous = true;
  int cls = 10, method = 0;
  bool global = false;
};

int set_limits(const scen_solve &s) {
  const SPPam &pam = *s.d->spPam;
  const SPInfo &f = s.d->info;
  if (pam.stoc_iter_lim >= 0) {
    // The iterations left are the limit minus what all solves have used so far: 1000 with 300
    // simplex, 100 barrier and 50 nonlinear leaves 550. Exactly 0 left is still handed down, and
    // only a negative rest is an error. The subtraction is done in double, so it cannot overflow
    // an int.
    const double left = static_cast<double>(pam.stoc_iter_lim) - f.simIter - f.barIter - f.nlpIter;
    if (left < 0) return ZQERR_ITER_LIMIT;
    if (s.continuous) {
      if (int rc = ZQsetModelIntParameter(s.m, ZQ_IPARAM_NLP_ITRLMT, static_cast<int>(left))) return rc;
      if (int rc = ZQsetModelIntParameter(s.m, ZQ_IPARAM_LP_ITRLMT, static_cast<int>(left))) return rc;
    } else if (int rc = ZQsetModelDouParameter(s.m, ZQ_DPARAM_MIP_ITRLIM, left)) {
      return rc;
    }
    // The global solver's limit is set for both model classes because the choice of solver is made
    // later, in run_solver.
    if (int rc = ZQsetModelDouParameter(s.m, ZQ_DPARAM_GOP_ITRLIM, left)) return rc;
  }
  if (pam.stoc_time_lim >= 0) {
    // With a limit of 60 and 45 already elapsed since methodStartCpu, this solve gets 15. A
    // negative limit means none, and the model's own setting is left as it is.
    const double left = pam.stoc_time_lim - (ZQgetTic() - f.methodStartCpu);
    if (left < 0) return ZQERR_TIME_LIMIT;
    const int id = s.continuous ? ZQ_DPARAM_SOLVER_TIMLMT : ZQ_DPARAM_MIP_TIMLIM;
    if (int rc = ZQsetModelDouParameter(s.m, id, left)) return rc;
    if (int rc = ZQsetModelDouParameter(s.m, ZQ_DPARAM_GOP_TIMLIM, left)) return rc;
  }
  return 0;
}

int solve_gop(ZQmodel *m, int *status) {
  // The global solver is reached through a hook, and without one the solve ends as not supported.
  if (!subsystem_hooks.solve_gop) return ZQERR_NOT_SUPPORTED;
  return subsystem_hooks.solve_gop(m, status);
}

// Runs the solver of the model's class; `ran` tells whether one ran.
int run_solver(scen_solve &s, int *status, double *x, bool *ran) {
  int rc = 0;
  *ran = true;
  if (s.continuous) {
    int lp = 0, nlp = 0;
    model_get_int_param(s.m, ZQ_IPARAM_LP_PRINTLEVEL, &lp);
    model_get_int_param(s.m, ZQ_IPARAM_NLP_PRINTLEVEL, &nlp);
    if (s.d->spPam->lp_print_level > 15) {
      ZQsetModelIntParameter(s.m, ZQ_IPARAM_LP_PRINTLEVEL, s.d->spPam->stoc_print_level);
      ZQsetModelIntParameter(s.m, ZQ_IPARAM_NLP_PRINTLEVEL, s.d->spPam->stoc_print_level);
    }
    // Only this pair of method and class goes to the global solver; everything else continuous
    // goes to ZQoptimize.
    s.global = s.method == 7 && s.cls == 14;
    // Quadratic and conic models go through the same continuous entry.
    rc = s.global ? solve_gop(s.m, status) : ZQoptimize(s.m, 0, status);
    // The print levels are put back before rc is examined, so a failed solve does not leave them
    // changed.
    ZQsetModelIntParameter(s.m, ZQ_IPARAM_LP_PRINTLEVEL, lp);
    ZQsetModelIntParameter(s.m, ZQ_IPARAM_NLP_PRINTLEVEL, nlp);
    if (x && !rc) ZQgetPrimalSolution(s.m, x);
  } else {
    int mip = 0;
    model_get_int_param(s.m, ZQ_IPARAM_MIP_PRINTLEVEL, &mip);
    if (s.d->spPam->stoc_print_level > 15)
      ZQsetModelIntParameter(s.m, ZQ_IPARAM_MIP_PRINTLEVEL, s.d->spPam->stoc_print_level);
    s.global = s.method == 7 && s.cls == 19;
    rc = s.global ? solve_gop(s.m, status) : ZQsolveMIPSerial(s.m, status);
    ZQsetModelIntParameter(s.m, ZQ_IPARAM_MIP_PRINTLEVEL, mip);
    ZQsetModelIntParameter(s.m, ZQ_IPARAM_MIP_PREPRINTLEVEL, 0);
    if (x && !rc) ZQgetMIPPrimalSolution(s.m, x);
  }
  return rc;
}

void collect(scen_solve &s, int *iterations, double *obj, double *pinfeas) {
  // The counts start at 0, so a counter that cannot be read adds nothing to the totals.
  int it[3] = {0, 0, 0};
  int ids[3] = {ZQ_IINFO_SIM_ITER, ZQ_IINFO_BAR_ITER, ZQ_IINFO_NLP_ITER};
  int obj_id = ZQ_DINFO_POBJ, inf_id = ZQ_DINFO_PINFEAS;
  // The global case is tested first because it can occur for continuous and integer models alike,
  // and its results are kept under separate ids.
  if (s.global) {
    ids[0] = ZQ_IINFO_GOP_SIM_ITER, ids[1] = ZQ_IINFO_GOP_BAR_ITER, ids[2] = ZQ_IINFO_GOP_NLP_ITER;
    obj_id = ZQ_DINFO_GOP_OBJ, inf_id = 11617;
  } else if (!s.continuous) {
    ids[0] = ZQ_IINFO_MIP_SIM_ITER, ids[1] = ZQ_IINFO_MIP_BAR_ITER, ids[2] = ZQ_IINFO_MIP_NLP_ITER;
    obj_id = ZQ_DINFO_MIP_OBJ, inf_id = ZQ_DINFO_MIP_PFEAS;
  }
  for (int k = 0; k < 3; ++k) model_get_info(s.m, ids[k], &it[k]);
  model_get_info(s.m, obj_id, obj);
  model_get_info(s.m, inf_id, pinfeas);
  // These totals belong to the whole stochastic solve and are added atomically, as several threads
  // may finish scenarios at once. set_limits subtracts them, so each solve shortens the next one's
  // allowance.
  SPInfo &f = s.d->info;
#pragma omp atomic
  f.simIter += it[0];
#pragma omp atomic
  f.barIter += it[1];
#pragma omp atomic
  f.nlpIter += it[2];
  // The caller's count is added to, not overwritten, so it must be initialised. A second pass adds
  // its iterations to those of the first.
  if (iterations) *iterations += it[0] + it[1] + it[2];
}

}  // namespace

int ZOV_solveScenarioModel(SPData *data, ZQmodel *model, int scenario, int method, int *status,
                           int *iterations, double *obj, double *pinfeas, double *x) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!model || !status || !obj || !pinfeas || !data->spPam) return ZQERR_ILLEGAL_NULL_POINTER;
  *pinfeas = 1.0;
  *status = ZQ_STATUS_UNKNOWN;
  scen_solve s{data, model};
  s.method = method;
  int nvars = 0, ncont = 0, iusol = kNotRead;
  // The class comes from the host model's counts, not the scenario model's: with 10 variables of
  // which 10 are continuous the solve is continuous, and with 9 it is a mixed-integer one.
  if (int rc = model_get_info(data->model, ZQ_IINFO_NUM_VARS, &nvars)) return rc;
  if (int rc = model_get_info(data->model, ZQ_IINFO_NUM_CONT, &ncont)) return rc;
  s.continuous = nvars == ncont;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_SOLVER_IUSOL, &iusol)) return rc;
  ZQI_get_model_type(model, &s.cls);
  int rc = 0;
  bool ran = false;
  // A second pass runs only when the first ends as infeasible or unbounded without saying which.
  // It repeats the solve with ZQ_IPARAM_SOLVER_IUSOL at 1, and its answer stands whatever it is.
  for (int pass = 0; pass < 2; ++pass) {
    // The limits are computed again for each pass, so the second gets only what the first left
    // over. Running out here ends the loop with the limit's error code.
    if ((rc = set_limits(s))) break;
    rc = run_solver(s, status, x, &ran);
    // Runs even after a failed solve, so the iterations it spent still count against the limit.
    collect(s, iterations, obj, pinfeas);
    if (x && !rc && scenario <= -2 && scenario >= -4) data->flags |= SP_FLAG_BENCH_SOLUTION;
    if (*status != ZQ_STATUS_INFORUNB || pass > 0) break;
    if ((rc = ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_IUSOL, 1))) break;
  }
  if (*status == ZQ_STATUS_LOADED) *status = ZQ_STATUS_UNKNOWN;
  // Every way out of the loop comes through here, so the caller's setting is restored after an
  // error too.
  if (iusol != kNotRead) ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_IUSOL, iusol);
  return rc;
}
