// Plain-text reports of a solved stochastic model: the solution of one
// scenario (its probability and objective, the outcomes of the stochastic
// parameters, the primal and dual values of every column and row with their
// stages) and of one node of the event tree (the columns and rows of one
// stage on one scenario's path). Chance-constrained models show the shared
// solution of their equivalent with the scenario's slacks. Every number is
// first formatted by the magnitude-dependent printer and then right-aligned
// in a 16-character column. The solution is read before the file is
// opened, so a model without one gets no empty report.
#include <cstdio>
#include <vector>

#include "foundation/sort_kernels.h"
#include "io/smps_io.h"
#include "model/model_access.h"
#include "stoch/core_instances.h"
#include "stoch/stoc_reports.h"
#include "stoch/event_tree.h"
#include "stoch/scenario_models.h"
#include "stoch/solutions.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

// Room for SP_MAX_NAME characters and the closing zero; each name buffer handed to a name lookup
// below has this size.
constexpr int kNameRoom = SP_MAX_NAME + 1;
// The number printer receives no buffer length, so this has to hold the longest text it can write.
constexpr int kNumberRoom = 64;
// Starts with a newline and ends without one, because the lines printed after it bring their own
// leading newline.
constexpr char kBanner[] = "\n!/////////////////////////////////////////////////////////////////";

using Name = char[kNameRoom];

// Holds the output stream for one report and closes it on scope exit, so the early error returns
// in the report functions need no cleanup of their own.
struct Report {
  FILE *fp = nullptr;
  // True only for a stream that open() obtained from fopen; stdout is borrowed and must stay open
  // for the rest of the process.
  bool own = false;
  ~Report() {
    if (own && fp) std::fclose(fp);
  }
  // A null path selects stdout. Otherwise the file is created or truncated, which is why the
  // callers read the whole solution before they call this.
  int open(const char *path) {
    if (!path) return fp = stdout, 0;
    fp = std::fopen(path, "wt");
    own = fp != nullptr;
    return fp ? 0 : ZQERR_CANNOT_OPEN_FILE;
  }
};

// Formats in its constructor so that a temporary can stand directly in a printf argument list; the
// temporary, and with it text, lives until that full call has ended.
struct Number {
  char text[kNumberRoom];
  explicit Number(double x) { ZOV_sprintFormatDou(text, x); }
};

// Stage of a loaded column or row: its core position is found through the
// position map of the data the sample was drawn from, else of these data.
int stage_of_loaded(SPData *d, int index, bool row) {
  // A loaded index is not a core position once the core has been reordered by stage. If colPos[4]
  // is 1, loaded column 4 takes the stage of core column 1. An index beyond the map, as with an
  // empty map, is used unchanged.
  const SPData *owner = d->sampledFrom ? d->sampledFrom : d;
  const SPCore &c = owner->core;
  const std::vector<int> &map = row ? c.rowPos : c.colPos;
  const int pos = index < static_cast<int>(map.size()) ? map[static_cast<size_t>(index)] : index;
  return ZOV_getStageByRCIndex(&c, pos, row ? SP_STAGE_OF_ROW : SP_STAGE_OF_COL);
}

// Solution vectors of one scenario, in loaded order.
struct ScenarioSolution {
  // All but outcomes are sized by sizes() before any getter runs, since the getters write through
  // bare pointers.
  std::vector<double> x, dj, y, slack, outcomes;
  double obj = 0, prob = 0;
};

// Uses the exported getters, which already return loaded order, so no permutation follows. The
// probability is not read here; scenario_report has it from the core update.
int read_solution(ZQmodel *m, int s, ScenarioSolution &v) {
  if (int rc = ZQgetScenarioPrimalSolution(m, s, v.x.data(), &v.obj)) return rc;
  if (int rc = ZQgetScenarioDualSolution(m, s, v.y.data())) return rc;
  if (int rc = ZQgetScenarioReducedCost(m, s, v.dj.data())) return rc;
  return ZQgetScenarioSlacks(m, s, v.slack.data());
}

// The chance-constrained equivalent's shared point and the scenario's slacks.
int read_chance_solution(SPData *d, int s, ScenarioSolution &v) {
  // The shared point belongs to no scenario, hence -1: the getter's chance branch returns the
  // equivalent's point and objective without looking at the scenario number.
  if (int rc = ZOV_getScenarioPrimalSolution(d, -1, v.x.data(), &v.obj)) return rc;
  if (int rc = ZOV_getScenarioSlacks(d, s, v.slack.data())) return rc;
  // The internal getters return core order, so both vectors are carried to loaded order here,
  // which write_table expects for its names and stages.
  if (int rc = ZOV_permColSolution(d, v.x.data(), static_cast<int>(v.x.size()))) return rc;
  if (int rc = ZOV_permRowSolution(d, v.slack.data(), static_cast<int>(v.slack.size()))) return rc;
  return ZOV_getProbabilityByScenario(&d->core, &d->stoc, s, &v.prob);
}

int write_parameters(SPData *d, int s, FILE *fp) {
  int P = 0;
  // A model without stochastic parameters, or one whose count cannot be read, gets no such
  // section, and the report goes on.
  if (ZOV_getStocInfo(d, ZQ_IINFO_NUM_SPARS, -1, &P) || P <= 0) return 0;
  std::vector<double> outcomes(static_cast<size_t>(P));
  double prob = 0;
  // The probability returned here is dropped; the heading has already printed the one stored in
  // the solution.
  if (int rc = ZOV_getStocParOutcomesOrdered(d, s, outcomes.data(), &prob)) return rc;
  std::fprintf(fp, "\nStochastic Parameters\n");
  std::fprintf(fp, "\n%12s %16s %16s\n\n", "Index", "StocParam", "Outcome");
  for (int i = 0; i < P; ++i) {
    Name name;
    if (int rc = ZQgetStocParName(d->model, i, name)) return rc;
    std::fprintf(fp, "%12d %16s %16s\n", i, name, Number(outcomes[static_cast<size_t>(i)]).text);
  }
  return 0;
}

// Prints one line per entry of a, with b read at the same index, so b must be at least as long.
// The caller supplies the name lookup, which lets columns and rows share the loop.
template <typename NameOf>
int write_table(SPData *d, FILE *fp, bool rows, const std::vector<double> &a, const std::vector<double> &b,
                NameOf name_of) {
  for (size_t k = 0; k < a.size(); ++k) {
    Name stage, name;
    const int i = static_cast<int>(k);
    if (int rc = ZOV_getStageName(d, stage_of_loaded(d, i, rows), stage)) return rc;
    if (int rc = name_of(i, name)) return rc;
    std::fprintf(fp, "%12s %16s %16s %16s\n", stage, name, Number(a[k]).text, Number(b[k]).text);
  }
  std::fflush(fp);
  return 0;
}

// Writes in the order heading, parameters, primal table, dual table. The first failing lookup
// stops it, and what has been printed up to then stays in the output.
int write_scenario_report(SPData *d, int s, const ScenarioSolution &v, FILE *fp) {
  ZQmodel *m = d->model;
  Name name;
  if (int rc = ZOV_getScenarioName(d, s, name)) return rc;
  std::fprintf(fp, "%s", kBanner);
  std::fprintf(fp, "\nScenario %d <%s>, Probability = %g\n", s, name, v.prob);
  std::fprintf(fp, "\nObjective Value = %g\n", v.obj);
  if (int rc = write_parameters(d, s, fp)) return rc;
  std::fflush(fp);
  std::fprintf(fp, "\nPrimal Solution\n");
  std::fprintf(fp, "\n%12s %16s %16s %16s\n\n", "Period", "Variable", "Value/Activity", "Reduced Cost");
  if (int rc = write_table(d, fp, false, v.x, v.dj, [m](int j, char *n) { return ZQI_getVariableNamej(m, j, n); }))
    return rc;
  std::fprintf(fp, "\nDual Solution\n");
  std::fprintf(fp, "\n%12s %16s %16s %16s\n\n", "Period", "Constraint", "Value/Activity", "Slacks");
  return write_table(d, fp, true, v.y, v.slack, [m](int i, char *n) { return ZQI_getConstraintNamei(m, i, n); });
}

// Checks the scenario number before any vector is allocated and fills the vectors with zeros.
// Those zeros are what the tables show for quantities that are not read later.
int sizes(SPData *d, int s, ScenarioSolution &v) {
  int S = 0, n = 0, rows = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &S)) return rc;
  if (s < 0 || s >= S) return ZQERR_INDEX_OUT_OF_RANGE;
  if (int rc = model_get_info(d->model, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = model_get_info(d->model, ZQ_IINFO_NUM_CONS, &rows)) return rc;
  v.x.assign(static_cast<size_t>(n), 0.0), v.dj.assign(static_cast<size_t>(n), 0.0);
  v.y.assign(static_cast<size_t>(rows), 0.0), v.slack.assign(static_cast<size_t>(rows), 0.0);
  return 0;
}

int scenario_report(SPData *d, int s, const char *path) {
  if (!d || !d->model) return ZQERR_ILLEGAL_NULL_POINTER;
  ScenarioSolution v;
  if (int rc = sizes(d, s, v)) return rc;
  // Duals and reduced costs are not available from a chance-constrained equivalent, so this branch
  // leaves y and dj at the zeros set by sizes().
  if (d->chance.numSets > 0) {
    if (int rc = read_chance_solution(d, s, v)) return rc;
  } else {
    // Called before the getters to put the scenario's data into the core and to obtain the
    // probability for the heading.
    if (int rc = ZOV_modifyCoreByScenario(&d->core, &d->stoc, s, &v.prob)) return rc;
    if (int rc = read_solution(d->model, s, v)) return rc;
  }
  Report out;
  if (int rc = out.open(path)) return rc;
  return write_scenario_report(d, s, v, out.fp);
}

// Name of the k-th column (row) of a stage, as loaded.
int stage_member_name(SPData *d, int stage, int k, bool row, char *name) {
  const SPCore &c = d->core;
  const std::vector<int> &beg = row ? c.rowStageBeg : c.colStageBeg;
  const std::vector<int> &perm = row ? c.rowPerm : c.colPerm;
  // Stage members are consecutive in core order, and the permutation then gives the loaded index.
  // With colStageBeg {0, 3, 5}, stage 1 and k = 1 give core position 4; if colPerm[4] is 2, the
  // name of loaded column 2 is returned.
  int at = (beg.empty() ? 0 : beg[static_cast<size_t>(stage)]) + k;
  if (c.permuted() && at < static_cast<int>(perm.size())) at = perm[static_cast<size_t>(at)];
  return row ? ZQI_getConstraintNamei(d->model, at, name) : ZQI_getVariableNamej(d->model, at, name);
}

// The values come in the stage's core order, so entry k is named through stage_member_name rather
// than by using k as a loaded index.
int node_section(SPData *d, int stage, const char *stage_name, bool rows, const std::vector<double> &v, FILE *fp) {
  std::fprintf(fp, rows ? "\nDual Solution\n" : "\nPrimal Solution\n");
  std::fprintf(fp, "\n%12s %16s %16s\n\n", "Period", rows ? "Constraint" : "Variable", "Value/Activity");
  for (size_t k = 0; k < v.size(); ++k) {
    Name name;
    if (int rc = stage_member_name(d, stage, static_cast<int>(k), rows, name)) return rc;
    std::fprintf(fp, "%12s %16s %16s\n", stage_name, name, Number(v[k]).text);
  }
  return 0;
}

int node_report(SPData *d, int s, int stage, const char *path) {
  if (!d || !d->model) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  int ncols = 0, nrows = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_COLS_STAGE, stage, &ncols)) return rc;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_ROWS_STAGE, stage, &nrows)) return rc;
  // The node getters copy the full width of the stage and take no length, so the widths must be
  // known before they are called.
  std::vector<double> x(static_cast<size_t>(ncols)), y(static_cast<size_t>(nrows));
  if (int rc = ZOV_getNodePrimalSolution(d, s, stage, x.data())) return rc;
  if (int rc = ZOV_getNodeDualSolution(d, s, stage, y.data())) return rc;
  Report out;
  if (int rc = out.open(path)) return rc;
  Name scen, stage_name;
  if (int rc = ZOV_getScenarioName(d, s, scen)) return rc;
  if (int rc = ZOV_getStageName(d, stage, stage_name)) return rc;
  std::fprintf(out.fp, "\nScenario %d <%s>, Stage %d <%s>\n", s, scen, stage, stage_name);
  if (int rc = node_section(d, stage, stage_name, false, x, out.fp)) return rc;
  return node_section(d, stage, stage_name, true, y, out.fp);
}

// Common entry for the exported writers: a null model is answered directly, since there is nowhere
// to record the error, while later errors pass through model_fail. Allocation failures in the
// vectors become a return code instead of leaving the C interface as an exception.
template <typename Body>
int guarded(ZQmodel *model, Body body) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  int rc = 0;
  try {
    rc = body(sp_reading_data(model));
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}

}  // namespace

// Internal entry for callers that already hold the stochastic data; it returns the code without
// passing it to model_fail and does not catch allocation failures.
int XSPIO_writeScenarioSolutionFile(SPData *data, int scenario, const char *path) {
  return scenario_report(data, scenario, path);
}

int XSPIO_writeNodeSolutionFile(SPData *data, int scenario, int stage, const char *path) {
  return node_report(data, scenario, stage, path);
}

extern "C" ZQ_API int ZQwriteScenarioSolutionFile(ZQmodel *model, int scenario, const char *path) {
  return guarded(model, [&](SPData *d) { return scenario_report(d, scenario, path); });
}

extern "C" ZQ_API int ZQwriteNodeSolutionFile(ZQmodel *model, int scenario, int stage, const char *path) {
  return guarded(model, [&](SPData *d) { return node_report(d, scenario, stage, path); });
}
