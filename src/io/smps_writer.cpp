// Writing a stochastic model as a file triple that the readers take back:
// the core through the model-file writers (MPS or MPI), the time file (the
// implicit form with the first column and row of each stage when the core
// was not reordered, else the explicit form row by row and column by
// column, and the stochastic parameters of an instruction core), and the
// stoc file (independent discrete events, each parametric event under its
// own INDEP header, block events, explicit scenarios and chance sets). A
// sampled copy of the data gets a stoc file of its own beside the model's.
// Events the reader could not read back (user distributions) refuse the
// write before any file is made, and weighted chance sets keep their weight.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/sort_kernels.h"
#include "instruct/store.h"
#include "io/smps_io.h"
#include "model/model.h"
#include "stoch/event_tree.h"
#include "stoch/scenario_models.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr char kRuler1[] = "*000000001111111111222222222233333333334444444444555555555566\n";
constexpr char kRuler2[] = "*>>4>678901<34>678901<34>6789012345<789>123456<89>1234567890<\n";
// Size of the `Name` buffers below and the bound of each `snprintf` in the three name getters at
// the end, so a caller's buffer must hold at least this many bytes.
constexpr int kNameRoom = SP_MAX_NAME + 1;  // a name and its terminator
constexpr int kNumberRoom = 64;             // a formatted number
constexpr int kPathRoom = 264;              // the longest path accepted and its terminator
constexpr int kUserDist = 712;              // user-distribution events

// Owns the open file: it is closed on each early return and when an exception unwinds through the
// writer, so the code below can return an error at once. The null start value lets it be declared
// before `fopen`, and a failed open closes nothing.
struct Out {
  FILE *fp = nullptr;
  ~Out() {
    if (fp) std::fclose(fp);
  }
};

using Name = char[kNameRoom];

// The title is a terminated string held in a vector, so the size is tested before its first
// character is read. No title and an empty title both give the default. The pointer may lead into
// the vector and holds only while the vector is unchanged.
const char *title_or_default(const std::vector<char> &title) {
  return !title.empty() && title[0] ? title.data() : "NEWTITLE";
}

// ---------------------------------------------------------------------------
// Time file

int write_implicit(ZQmodel *m, SPData *d, FILE *fp) {
  const SPCore &c = d->core;
  std::fputs("PERIODS       LP\n", fp);
  // A stage is given by its first column and first row alone, which works because the loaded order
  // already runs stage by stage: if `colStageBeg` starts 0, 2, stage 0 is written with column 0
  // and stage 1 with column 2, leaving column 1 to stage 0.
  for (int t = 0; t < c.numStages; ++t) {
    Name col, row, stage;
    if (int rc = ZQI_getVariableNamej(m, c.colStageBeg[static_cast<size_t>(t)], col)) return rc;
    if (int rc = ZQI_getConstraintNamei(m, c.rowStageBeg[static_cast<size_t>(t)], row)) return rc;
    if (int rc = ZOV_getStageName(d, t, stage)) return rc;
    std::fprintf(fp, "    %-8s  %-8s                 %-8s\n", col, row, stage);
  }
  return 0;
}

// Writes one line per row or column with its stage. `stages` is indexed by core position while
// names are kept by loaded index, so `perm` carries one to the other; an empty `perm` means both
// orders are the same. With perm {2, 0, 1} and stages {0, 0, 1}, the lines are item 2 in stage 0,
// item 0 in stage 0 and item 1 in stage 1.
template <typename NameOf>
int write_members(SPData *d, FILE *fp, const std::vector<int> &perm, const std::vector<int> &stages,
                  NameOf name_of) {
  for (size_t i = 0; i < stages.size(); ++i) {
    Name item, stage;
    const int at = perm.empty() ? static_cast<int>(i) : perm[i];
    if (int rc = name_of(at, item)) return rc;
    if (int rc = ZOV_getStageName(d, stages[i], stage)) return rc;
    std::fprintf(fp, "    %-8s  %-8s                 %-8s\n", item, stage, "");
  }
  return 0;
}

// The form for a core whose stages can't be told from first members. Stage names are listed first,
// then each row and column names its stage, so both stage arrays must be present.
int write_explicit(ZQmodel *m, SPData *d, FILE *fp) {
  const SPCore &c = d->core;
  if (c.rowStage.empty() || c.colStage.empty()) return ZQERR_INTERNAL_ERROR;
  std::fputs("PERIODS       EXPLICIT\n", fp);
  for (int t = 0; t < c.numStages; ++t) {
    Name stage;
    if (int rc = ZOV_getStageName(d, t, stage)) return rc;
    std::fprintf(fp, "    %-8s\n", stage);
  }
  std::fputs("ROWS\n", fp);
  if (int rc = write_members(d, fp, c.rowPerm, c.rowStage,
                             [m](int i, char *n) { return ZQI_getConstraintNamei(m, i, n); }))
    return rc;
  std::fputs("COLUMNS\n", fp);
  return write_members(d, fp, c.colPerm, c.colStage,
                       [m](int j, char *n) { return ZQI_getVariableNamej(m, j, n); });
}

// Adds nothing for a core without instructions or without stochastic parameters, so `write_time`
// can call it after either form. The entry's position k is also the index its name is looked up
// by, which ties this section to the names `element_fields` writes in the stoc file.
int write_spars(ZQmodel *m, SPData *d, FILE *fp) {
  if (!d->core.instruction() || !m->instr || m->instr->sto.count <= 0) return 0;
  const StoLPData &sto = m->instr->sto;
  std::fputs("SPARS\n", fp);
  for (int k = 0; k < sto.count; ++k) {
    const StoEntry &e = sto.entries[static_cast<size_t>(k)];
    Name name, stage;
    if (int rc = ZOV_getStocParName(d, k, name)) return rc;
    if (int rc = ZOV_getStageName(d, e.stage, stage)) return rc;
    std::fprintf(fp, "    %-8s  %-8s                 %-g\n", name, stage, e.core_value);
  }
  return 0;
}

int write_time(ZQmodel *m, const char *path) {
  SPData *d = m->spdata;
  const SPCore &c = d->core;
  // Tested before `fopen`, whose "wt" mode empties an existing file: data without stages leave the
  // file at `path` as it was.
  if (c.numStages <= 0 || c.stageCols.empty()) return ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET;
  Out out;
  out.fp = std::fopen(path, "wt");
  if (!out.fp) return ZQERR_CANNOT_OPEN_FILE;
  std::fputs(kRuler1, out.fp);
  std::fputs(kRuler2, out.fp);
  std::fprintf(out.fp, "TIME          %s\n", title_or_default(d->timeName));
  // The implicit form needs the stage starts and an unpermuted core, because it describes each
  // stage as a contiguous run of loaded columns and rows. After a reordering those runs exist only
  // in core order, so membership is written out line by line.
  const bool implicit = !c.colStageBeg.empty() && !c.permuted();
  if (int rc = implicit ? write_implicit(m, d, out.fp) : write_explicit(m, d, out.fp)) return rc;
  if (int rc = write_spars(m, d, out.fp)) return rc;
  std::fputs("ENDATA\n", out.fp);
  return 0;
}

// ---------------------------------------------------------------------------
// Stoc file

struct StocOut {
  // The data being written, either the model's own or a sampled copy; `m` is the model its names
  // come from. Nothing here is owned: `write_stoc` keeps the file open for as long as the sections
  // run.
  SPData *d;
  ZQmodel *m;
  FILE *fp;
};

// Returns a string rather than the local buffer, so `number(x).c_str()` inside a print call stays
// valid until that call has finished.
std::string number(double x) {
  char buf[kNumberRoom];
  ZOV_sprintFormatDou(buf, x);
  return buf;
}

// The name fields of an element at a core position.
int element_fields(const StocOut &w, int block, int pos, int kind) {
  // The core position is turned into a row and column first, then into loaded order, since the
  // model's name lookups go by loaded index. Special addresses stand in for the right-hand side,
  // objective and bounds, and decide which name goes in which field.
  const SPCore &c = w.d->core;
  int row = 0, col = 0;
  if (int rc = ZOV_getOriginalIndex(&c, block, pos, kind, -1, &row, &col)) return rc;
  Name a, b;
  const char *head = "    ";
  if (kind == SP_ADDR_SPAR) {
    // A stochastic parameter has no row and column pair: the first field is the fixed word INST,
    // and `col` carries the parameter's index.
    std::snprintf(a, sizeof a, "INST");
    if (int rc = ZOV_getStocParName(w.d, col, b)) return rc;
  } else {
    sp_to_loaded(&c, &row, &col);
    // Tested before the objective, so an element with both the right-hand side column and the
    // objective row is written under the right-hand side name, with the objective's name as its
    // row.
    if (col == SP_ADDR_RHS) {
      if (int rc = ZQI_getVariableNamej(w.m, SP_ADDR_RHS, a)) return rc;
      if (int rc = ZQI_getConstraintNamei(w.m, row, b)) return rc;
    } else if (row == SP_ADDR_OBJ) {
      if (int rc = ZQI_getVariableNamej(w.m, col, a)) return rc;
      if (int rc = ZQI_getConstraintNamei(w.m, SP_ADDR_OBJ, b)) return rc;
    } else if (row <= SP_ADDR_LOWER && row >= SP_ADDR_BOTH) {
      // The enclosing test takes the bound addresses as one numeric range from `SP_ADDR_BOTH` up
      // to `SP_ADDR_LOWER`; changing those constants must keep that order. What is neither upper
      // nor lower in the range is written as fixed. Here the row address supplies the first field
      // and the column the second, the reverse of a matrix element.
      head = row == SP_ADDR_UPPER ? " UP " : row == SP_ADDR_LOWER ? " LO " : " FX ";
      if (int rc = ZQI_getConstraintNamei(w.m, row, a)) return rc;
      if (int rc = ZQI_getVariableNamej(w.m, col, b)) return rc;
    } else {
      if (int rc = ZQI_getVariableNamej(w.m, col, a)) return rc;
      if (int rc = ZQI_getConstraintNamei(w.m, row, b)) return rc;
    }
  }
  // Printed only once both lookups have succeeded, and without a line end: the caller must add the
  // value and the newline.
  std::fprintf(w.fp, "%s%-8s  %-8s  ", head, a, b);
  return 0;
}

// The value an element takes: numbers kept under another modify rule than
// replace are written as the values they give, so the file reads back the
// same whatever rule its sections are read with.
double final_value(const StocOut &w, int rule, int block, int pos, int kind, double v) {
  // The other rules need the core value: under the add rule, a core value of 10 and a kept 3 are
  // written as 13. If the core value can't be had, the kept number is written unchanged. Discrete,
  // block and scenario headers name no rule, which is why the number must be final.
  if (rule == SP_RULE_REPLACE) return v;
  double core = 0;
  if (sp_core_value(&w.d->core, block, pos, kind, &core)) return v;
  return sp_apply_rule(rule, core, v);
}

// Outcomes from the last to the first, as the section has always listed them.
int write_discrete(const StocOut &w) {
  const SPEventTree &ev = w.d->stoc;
  if (ev.numDiscrete <= 0) return 0;
  // One header serves all discrete events, as their values are already final and no event needs a
  // rule of its own.
  std::fputs("INDEP         DISCRETE\n", w.fp);
  for (int k = 0; k < ev.numEvents; ++k) {
    const SPEvent &e = ev.events[static_cast<size_t>(k)];
    if (e.kind != SP_EVENT_DISCRETE || !e.discrete) continue;
    const SPDiscreteDist &x = *e.discrete;
    Name stage;
    if (int rc = ZOV_getStageName(w.d, e.stage, stage)) return rc;
    // Each outcome repeats the element's name fields and stage, followed by its own value and
    // probability: three outcomes give three full lines, for indexes 2, 1 and 0.
    for (int o = x.n - 1; o >= 0; --o) {
      if (int rc = element_fields(w, x.block, x.pos, x.kind)) return rc;
      const double v = final_value(w, e.rule, x.block, x.pos, x.kind, x.values[static_cast<size_t>(o)]);
      std::fprintf(w.fp, "%s    %-8s  %s\n", number(v).c_str(), stage,
                   number(x.probs[static_cast<size_t>(o)]).c_str());
    }
  }
  return 0;
}

// Distribution and rule stand in the section header, not on the element's line, so events can't
// share a header unless both agree; each gets its own. Distribution parameters can't be combined
// with the core value as a fixed outcome can, so they are written as kept.
int write_parametric(const StocOut &w) {
  const SPEventTree &ev = w.d->stoc;
  for (int k = 0; k < ev.numEvents; ++k) {
    const SPEvent &e = ev.events[static_cast<size_t>(k)];
    if (!e.param) continue;
    const SPParamDist &p = *e.param;
    Name dist, stage;
    ZOV_getDistribNameByMacro(e.kind, dist);
    if (int rc = ZOV_getStageName(w.d, e.stage, stage)) return rc;
    // A drawn value keeps its rule: the header names it.
    const char *rule = e.rule == SP_RULE_ADD ? "ADD" : e.rule == SP_RULE_SUB ? "SUB"
                       : e.rule == SP_RULE_MULTIPLY ? "MULTIPLY" : nullptr;
    // Replace has no word and leaves the header with two tokens.
    if (rule)
      std::fprintf(w.fp, "INDEP         %-14s %s\n", dist, rule);
    else
      std::fprintf(w.fp, "INDEP         %s\n", dist);
    if (int rc = element_fields(w, p.block, p.pos, p.kind)) return rc;
    // The stage stands between the first and second parameters: parameters 5 and 2 give 5, the
    // stage name, then 2. A one-parameter distribution ends after the stage, and a third parameter
    // follows the second.
    std::fprintf(w.fp, "%s    %-8s  ", number(p.params[0]).c_str(), stage);
    if (p.nParams >= 2) std::fputs(number(p.params[1]).c_str(), w.fp);
    if (p.nParams >= 3) std::fprintf(w.fp, "  %s", number(p.params[2]).c_str());
    std::fputs("\n", w.fp);
  }
  return 0;
}

int write_blocks(const StocOut &w) {
  const SPEventTree &ev = w.d->stoc;
  if (ev.numBlocks <= 0) return 0;
  std::fputs("BLOCKS        DISCRETE\n", w.fp);
  for (int k = 0; k < ev.numEvents; ++k) {
    const SPEvent &e = ev.events[static_cast<size_t>(k)];
    if (e.kind != SP_EVENT_BLOCK || !e.blockDist) continue;
    const SPBlockDist &b = *e.blockDist;
    Name stage;
    if (int rc = ZOV_getStageName(w.d, e.stage, stage)) return rc;
    for (int r = 0; r < b.nReal; ++r) {
      const SPBlockRealization &real = b.reals[static_cast<size_t>(r)];
      // The block's name comes from the event index, so all realizations of one event repeat the
      // same name and no two events share one. Events of other kinds are counted too: blocks at
      // events 0 and 2 become BLK0 and BLK2.
      std::fprintf(w.fp, " BL BLK%-5i  %-8s  %s\n", k, stage, number(b.probs[static_cast<size_t>(r)]).c_str());
      for (int l = 0; l < real.n; ++l) {
        const size_t i = static_cast<size_t>(l);
        if (int rc = element_fields(w, real.block[i], real.pos[i], real.kind[i])) return rc;
        const double v = final_value(w, e.rule, real.block[i], real.pos[i], real.kind[i], real.values[i]);
        std::fprintf(w.fp, "%s\n", number(v).c_str());
      }
    }
  }
  return 0;
}

// Counts the steps up to the root, which has depth 0. `write_scenario` uses this depth as the
// stage number of a branching node.
int depth_of(const SPScenarioNode *n) {
  int depth = 0;
  for (; n->parentNode; n = n->parentNode) ++depth;
  return depth;
}

// False for the root, which has no parent; this ends the upward walk in `write_scenario`.
bool first_child(const SPScenarioNode *n) {
  return n->parentNode && !n->parentNode->children.empty() && n->parentNode->children[0].get() == n;
}

// A leaf gives itself. Following first children leads to the scenario that owns the shared part of
// a path, the one later scenarios name as their parent.
const SPScenarioNode *first_leaf(const SPScenarioNode *n) {
  while (!n->children.empty()) n = n->children[0].get();
  return n;
}

int write_node_elements(const StocOut &w, const SPScenarioNode *n, int rule) {
  for (int l = 0; l < n->n; ++l) {
    const size_t i = static_cast<size_t>(l);
    if (int rc = element_fields(w, n->block[i], n->pos[i], n->kind[i])) return rc;
    std::fprintf(w.fp, "%s\n", number(final_value(w, rule, n->block[i], n->pos[i], n->kind[i], n->values[i])).c_str());
  }
  return 0;
}

// One scenario: it branches where its path stops being the first child of
// its parent; its parent scenario is the one of the first children below
// the branching node's parent.
int write_scenario(const StocOut &w, const SPScenarioTree &tree, int s,
                   const std::unordered_map<const SPScenarioNode *, int> &by_leaf) {
  // Take a root with children A and B, whose leaves are a1, a2 and b1, b2, listed in that order.
  // For a1 the walk reaches the root, so the whole path is written under ROOT. For a2 it stops at
  // once: stage 2, parent a1, only a2's elements. For b1 it stops at B: stage 1, parent a1,
  // elements of B and b1. For b2 the parent is b1.
  const SPScenarioNode *leaf = tree.scenLeaf[static_cast<size_t>(s)];
  const SPScenarioNode *branch = leaf;
  while (first_child(branch)) branch = branch->parentNode;
  const int stage = s == 0 ? tree.rootStage : depth_of(branch);
  Name name, parent, stage_name;
  std::snprintf(parent, sizeof parent, "ROOT");
  // ROOT stays as the parent for a scenario that starts at the root stage or has no node above its
  // branch. Otherwise the parent must itself be a listed scenario, or the write fails.
  if (stage > tree.rootStage && branch->parentNode) {
    const auto it = by_leaf.find(first_leaf(branch->parentNode));
    if (it == by_leaf.end()) return ZQERR_INTERNAL_ERROR;
    if (int rc = ZOV_getScenarioName(w.d, it->second, parent)) return rc;
  }
  if (int rc = ZOV_getScenarioName(w.d, s, name)) return rc;
  if (int rc = ZOV_getStageName(w.d, stage, stage_name)) return rc;
  std::fprintf(w.fp, " SC %-8s  %-8s  %s   %-8s\n", name, parent, number(leaf->prob).c_str(), stage_name);
  std::vector<const SPScenarioNode *> path;
  // Collected from the leaf up to and including the branching node, then written backwards so that
  // earlier stages come first. Nodes above the branch are left out because their elements are
  // already given by the parent scenario.
  for (const SPScenarioNode *n = leaf; n; n = n == branch ? nullptr : n->parentNode) path.push_back(n);
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if (int rc = write_node_elements(w, *it, tree.rule)) return rc;
  return 0;
}

int write_scenarios(const StocOut &w) {
  const SPEventTree &ev = w.d->stoc;
  const SPScenarioTree *tree = ev.scenarios.get();
  if (ev.numScenarios <= 0 || !tree) return 0;
  std::fputs("SCENARIOS     DISCRETE\n", w.fp);
  // Filled for all scenarios before the first is written, so a parent can be found whatever its
  // place in the list. If two scenarios shared a leaf, `emplace` would keep the lower index.
  std::unordered_map<const SPScenarioNode *, int> by_leaf;
  for (int s = 0; s < ev.numScenarios && s < static_cast<int>(tree->scenLeaf.size()); ++s)
    by_leaf.emplace(tree->scenLeaf[static_cast<size_t>(s)], s);
  for (int s = 0; s < ev.numScenarios && s < static_cast<int>(tree->scenLeaf.size()); ++s)
    if (int rc = write_scenario(w, *tree, s, by_leaf)) return rc;
  return 0;
}

int write_row_names(const StocOut &w, const SPChanceSet &set) {
  for (int r : set.rows) {
    Name row;
    if (int rc = ZQI_getConstraintNamei(w.m, r, row)) return rc;
    std::fprintf(w.fp, "    %-8s\n", row);
  }
  return 0;
}

// A set with an objective weight is written as "NG"/"NL" with its weight,
// so that it is read back weighted.
int write_chance(const StocOut &w) {
  const SPChanceSets &cs = w.d->chance;
  if (cs.numSets <= 0) return 0;
  std::fputs("*\nCHANCE\n", w.fp);
  for (int k = 0; k < cs.numSets; ++k) {
    const SPChanceSet &set = cs.sets[static_cast<size_t>(k)];
    // Sets of another sense have no form here and are passed over; the index k still advances, so
    // the names of later sets don't shift.
    if (set.sense != 'G' && set.sense != 'L') continue;
    const char sense = static_cast<char>(set.sense);
    Name name;
    // Tested before the row count, since the one-line form has no place for a weight: a weighted
    // set with a single row still lists that row below its own line.
    if (set.weight != 0) {
      if (int rc = ZOV_getChanceName(w.d, k, name)) return rc;
      std::fprintf(w.fp, " N%c %-8s  %-8s  %g  %g\n", sense, "CC1", name, set.prob, set.weight);
      if (int rc = write_row_names(w, set)) return rc;
    } else if (set.nRows == 1) {
      if (int rc = ZQI_getConstraintNamei(w.m, set.rows[0], name)) return rc;
      // With sense G, probability 0.9 and one row, the set is a single line carrying the row's
      // name in place of a set name. With two rows it becomes a JG line with the set's name and
      // 0.9, followed by two row lines.
      std::fprintf(w.fp, " %c  %-8s  %-8s  %g\n", sense, "CC1", name, set.prob);
    } else {
      if (int rc = ZOV_getChanceName(w.d, k, name)) return rc;
      std::fprintf(w.fp, " J%c %-8s  %-8s  %g\n", sense, "CC1", name, set.prob);
      if (int rc = write_row_names(w, set)) return rc;
    }
  }
  return 0;
}

// Events whose distribution has no stoc-file name cannot be read back.
int check_readable(const SPData &d) {
  // Only events with distribution parameters are looked up; discrete and block events carry their
  // outcomes and need no distribution name.
  for (int k = 0; k < d.stoc.numEvents; ++k) {
    const SPEvent &e = d.stoc.events[static_cast<size_t>(k)];
    if (!e.param) continue;
    Name dist;
    ZOV_getDistribNameByMacro(e.kind, dist);
    if (e.kind == kUserDist || std::strcmp(dist, "UNKNOWN") == 0) return ZQERR_NOT_SUPPORTED;
  }
  return 0;
}

int write_stoc(SPData *d, const char *path) {
  // Chance sets alone don't make a stoc file: without an event or a scenario the write is refused.
  // This test and the next come before `fopen`, so a refusal leaves an existing file at `path`
  // untouched.
  if (d->stoc.numEvents <= 0 && d->stoc.numScenarios <= 0) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (int rc = check_readable(*d)) return rc;
  Out out;
  out.fp = std::fopen(path, "wt");
  if (!out.fp) return ZQERR_CANNOT_OPEN_FILE;
  const StocOut w{d, d->model, out.fp};
  std::fputs(kRuler1, w.fp);
  std::fputs(kRuler2, w.fp);
  std::fprintf(w.fp, d->core.instruction() ? "STOCH        %s\n" : "STOCH         %s\n",
               title_or_default(d->stocName));
  // Each section writer prints nothing when it has no items, so all can be run in turn. The first
  // failure returns before the closing ENDATA line.
  for (auto section : {write_discrete, write_parametric, write_blocks, write_scenarios, write_chance})
    if (int rc = section(w)) return rc;
  std::fputs("ENDATA\n", w.fp);
  return 0;
}

// "<stem>_<n>.<ext>" (the extension after the last dot), or "<path>_<n>".
int sampled_path(const char *path, int number_of, char *out) {
  // Sample number 3 turns "farm.sto" into "farm_3.sto", and "farm" into "farm_3".
  const char *dot = std::strrchr(path, '.');
  const int n = dot ? std::snprintf(out, kPathRoom, "%.*s_%d.%s", static_cast<int>(dot - path), path,
                                    number_of, dot + 1)
                    : std::snprintf(out, kPathRoom, "%s_%d", path, number_of);
  // `snprintf` returns the length it needed, so a result of 264 or more means the name was cut; it
  // is refused rather than used to open a different file.
  return n < 0 || n >= kPathRoom ? ZQERR_CANNOT_OPEN_FILE : 0;
}

// Runs core, time, stoc and then the sampled copy, stopping at the first failure. A null path
// skips its step, and a null stoc path skips the sampled copy too, whose file name is derived from
// it.
int write_triple(SPData *d, const char *core, const char *time, const char *stoc, bool mpi, int layout) {
  if (!d || !d->model) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (core)
    if (int rc = mpi ? ZQwriteMPIFile(d->model, core) : ZQwriteMPSFile(d->model, core, layout)) return rc;
  if (time)
    if (int rc = XSPIO_writeTimeFile(d->model, time)) return rc;
  if (!stoc) return 0;
  if (int rc = XSPIO_writeStocFile(d, stoc)) return rc;
  if (!d->sampled) return 0;
  char path[kPathRoom];
  if (int rc = sampled_path(stoc, d->sampled->sampleNumber, path)) return rc;
  return XSPIO_writeStocFile(d->sampled, path);
}

// Turns a failed allocation in the body into an error code, so it doesn't travel through the C
// entry points. Other exceptions are not caught.
template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

}  // namespace

// Unlike in `write_triple`, a null path is an error here: skipping is decided by the caller.
int XSPIO_writeTimeFile(ZQmodel *model, const char *path) {
  if (!path || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  return guarded([&] { return write_time(model, path); });
}

int XSPIO_writeStocFile(SPData *data, const char *path) {
  if (!path || !data || !data->model) return ZQERR_ILLEGAL_NULL_POINTER;
  return guarded([&] { return write_stoc(data, path); });
}

int XSPIO_writeSMPSFile(SPData *data, const char *core, const char *time, const char *stoc, int layout) {
  return write_triple(data, core, time, stoc, false, layout);
}

int XSPIO_writeSMPIFile(SPData *data, const char *core, const char *time, const char *stoc) {
  return write_triple(data, core, time, stoc, true, 0);
}

int ZOV_getStageName(SPData *data, int stage, char *name) {
  if (!name) return ZQERR_ILLEGAL_NULL_POINTER;
  name[0] = '\0';
  if (!data || !data->model) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  const int rc = ZQgetStageName(data->model, stage, name);
  // Only missing names lead to a generated one, such as TIME0003 for stage 3; other lookup errors
  // are returned as they are.
  if (rc == ZQERR_INFO_NOT_AVAILABLE) return std::snprintf(name, kNameRoom, "TIME%04d", stage), 0;
  return rc;
}

int ZOV_getStocParName(SPData *data, int index, char *name) {
  if (!name) return ZQERR_ILLEGAL_NULL_POINTER;
  name[0] = '\0';
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  const SPCore &c = data->core;
  if (c.stvs) {
    if (index < 0 || index >= c.stvs->count) return ZQERR_INDEX_OUT_OF_RANGE;
    // A sampled copy takes its parameter names from the data it was drawn from. An index that is
    // in range but has no stored name falls through to the generated form, such as SP000012 for
    // 12.
    const SPData *owner = data->sampledFrom ? data->sampledFrom : data;
    if (index < owner->parNames.count()) return std::snprintf(name, kNameRoom, "%s", owner->parNames.name(index)), 0;
  } else {
    int count = 0;
    if (int rc = ZOV_getStocInfo(data, ZQ_IINFO_NUM_SPARS, -1, &count)) return rc;
    if (index < 0 || index >= count) return ZQERR_INDEX_OUT_OF_RANGE;
  }
  std::snprintf(name, kNameRoom, "SP%06d", index);
  return 0;
}

int ZOV_getChanceName(SPData *data, int index, char *name) {
  if (!name) return ZQERR_ILLEGAL_NULL_POINTER;
  name[0] = '\0';
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  const SPNameList &names = data->chanceNames;
  // Once names are stored, the index must fit both the sets and the name list. With no names at
  // all, the name is built from the index, as CC000002 for 2.
  if (names.count() > 0) {
    if (index < 0 || index >= data->chance.numSets || index >= names.count()) return ZQERR_INDEX_OUT_OF_RANGE;
    return std::snprintf(name, kNameRoom, "%s", names.name(index)), 0;
  }
  std::snprintf(name, kNameRoom, "CC%06d", index);
  return 0;
}

// A null model returns its code directly because `model_fail` needs a model; each later failure
// goes through it.
extern "C" ZQ_API int ZQwriteSMPSFile(ZQmodel *model, const char *core, const char *time, const char *stoc,
                                      int layout) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (int rc = XSPIO_writeSMPSFile(model->spdata, core, time, stoc, layout)) return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQwriteSMPIFile(ZQmodel *model, const char *core, const char *time, const char *stoc) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (int rc = XSPIO_writeSMPIFile(model->spdata, core, time, stoc)) return model_fail(model, rc);
  return 0;
}
