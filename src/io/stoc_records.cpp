// Data lines of a stoc file and the records they fill: the element a line
// names (right-hand side, instruction parameter, objective coefficient,
// bound or matrix coefficient, tried in that order), the outcomes of an
// independent element collected until the next element, parametric events
// added at once, block realizations, explicit scenarios and chance sets;
// and the loaders that hand each completed record to the event, scenario
// and chance-set adders. Elements go to the adders with rows and columns as
// loaded (the adders carry them to core positions); their stage is read
// from the core's stage tables.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "instruct/store.h"
#include "io/stoc_read.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// The reader passes one tokenized line at a time to the handlers here, which turn its names into
// addresses and a stage through line_element and collect the numbers in the pending buffers of
// StocRead. A buffer stays open until a line for another element, a BL line with another name, an
// SC line, a set header or sp_load_pending hands it to its adder. Each loader frees its buffer
// whatever the adder answers, so a refused record is not offered twice. Handlers return 0 or the
// first error code, and the reader stops there.
constexpr int kDistParams = 3;         // parameters of a parametric event
constexpr int kBlockNameRoom = 256;    // SPData::blockName

bool is(const char *token, const char *word) { return token && std::strcmp(token, word) == 0; }

// INST elements are accepted on such a core even when it has no instruction list, and its block
// lines hold one element each.
bool mapped_core(const SPCore &c) { return c.spar && c.spar->numElemLists > 0; }

// Stage of a row or column as loaded.
int stage_of(const SPCore &c, int index, bool row) {
  // sp_to_core converts a row and column pair in place, so the coordinate that is not asked for
  // goes in as 0 and its result is ignored.
  int r = row ? index : 0, k = row ? 0 : index;
  sp_to_core(&c, &r, &k);
  return ZOV_getStageByRCIndex(&c, row ? r : k, row ? SP_STAGE_OF_ROW : SP_STAGE_OF_COL);
}

// A missing token is looked up as an empty name, so the handlers can pass optional tokens without
// a test of their own.
int row_index(StocRead &r, const char *name, int *row) {
  return ZQgetConstraintIndex(r.m, name ? name : "", row);
}
int col_index(StocRead &r, const char *name, int *col) {
  return ZQgetVariableIndex(r.m, name ? name : "", col);
}

// The parameter index k travels in the row field with SP_ADDR_SPAR as the column, and later steps
// rely on that to recover k. The stage comes from the parameter's own table, not from stage_of,
// because k is not a row number. The value keeps its default place, token 2.
int param_element(StocRead &r, SPLineElement *e) {
  const SPCore &c = r.d->core;
  if (!c.instruction() && !mapped_core(c)) return ZQERR_SP_STOC_FILE_ASSOCIATED_CORE_MPI_FILE;
  if (!tok(r, 1)) return ZQERR_SP_STOC_FILE_ASSOCIATED_CORE_MPI_FILE;
  int k = -1;
  if (int rc = ZQgetStocParIndex(r.m, tok(r, 1), &k)) return rc;
  if (int rc = ZOV_getStageByIstv(&c, k, &e->stage)) return rc;
  e->row = k, e->col = SP_ADDR_SPAR, e->param = true;
  return 0;
}

int bound_element(StocRead &r, SPLineElement *e) {
  const char *t0 = tok(r, 0);
  e->row = is(t0, "UP") ? SP_ADDR_UPPER : is(t0, "LO") ? SP_ADDR_LOWER : SP_ADDR_BOTH;
  // The bound-set name takes token 1, which moves everything after it one place: in "UP BND X1 40"
  // the column is token 2 and the value token 3.
  e->bound = true, e->valueToken = 3;
  // Without an instruction list the line must name the bound set the model was loaded with; with
  // one, that name is not compared and only the column token must be there.
  if (!r.d->core.instruction() && (!r.m->bndname || !is(tok(r, 1), r.m->bndname)))
    return ZQERR_SP_CORE_FILE_DOES_NOT_VALID_BOUND;
  if (r.d->core.instruction() && !tok(r, 2)) return ZQERR_SP_STOC_FILE_DOES_NOT_EXPECTED_TOKEN;
  if (int rc = col_index(r, tok(r, 2), &e->col)) return rc;
  e->stage = stage_of(r.d->core, e->col, false);
  return 0;
}

// The element named at the start of a data line.
int line_element(StocRead &r, SPLineElement *e) {
  *e = SPLineElement{};
  // The order of the tests decides what an ambiguous line means. With an objective named COST, "UP
  // COST 5" is the objective coefficient of a column called UP, because the objective test comes
  // before the bound keywords. In the same way the right-hand side name wins over a column of that
  // name.
  const char *t0 = tok(r, 0), *t1 = tok(r, 1);
  if (r.m->rhsname && is(t0, r.m->rhsname)) {
    e->col = SP_ADDR_RHS;
    if (int rc = row_index(r, t1, &e->row)) return rc;
    e->stage = stage_of(r.d->core, e->row, true);
    return 0;
  }
  if (is(t0, "INST")) return param_element(r, e);
  if (r.m->objname && is(t1, r.m->objname)) {
    e->row = SP_ADDR_OBJ;
    if (int rc = col_index(r, t0, &e->col)) return rc;
    // An objective element belongs to the stage of its column, since its row is only a marker;
    // right-hand sides and matrix coefficients take the stage of their row.
    e->stage = stage_of(r.d->core, e->col, false);
    return 0;
  }
  if (is(t0, "UP") || is(t0, "LO") || is(t0, "FX")) return bound_element(r, e);
  // Whatever no earlier test claimed is a matrix coefficient, column name first, then row name.
  if (int rc = col_index(r, t0, &e->col)) return rc;
  if (int rc = row_index(r, t1, &e->row)) return rc;
  e->stage = stage_of(r.d->core, e->row, true);
  return 0;
}

// The second element a block or scenario line may carry after its value:
// the row (or, for a scenario's bound and objective elements, the column)
// named at `name_token`.
int second_element(StocRead &r, const SPLineElement &first, bool scenario, SPLineElement *e) {
  *e = first;
  // The name follows the first value and its own value follows the name. In "X1 R1 5 R2 7" the
  // first value is token 2, so R2 is token 3 and 7 is token 4, and the result is the element (R2,
  // X1).
  const char *name = tok(r, first.valueToken + 1);
  // Objective and bound elements have a negative marker as their row. A second name on such a
  // scenario line therefore replaces the column and keeps the marker; in the other cases it
  // replaces the row and keeps the column.
  const bool same_row = scenario && first.row < 0 && first.col != SP_ADDR_RHS;
  if (same_row) {
    if (int rc = col_index(r, name, &e->col)) return rc;
    e->stage = stage_of(r.d->core, e->col, false);
    return 0;
  }
  if (int rc = row_index(r, name, &e->row)) return rc;
  e->stage = stage_of(r.d->core, e->row, true);
  return 0;
}

// A missing token reads as 0, the same as a written 0, so handlers that insist on a value test the
// token first.
double value_at(const StocRead &r, int k) { return sp_token_number(tok(r, k)); }

// ---------------------------------------------------------------------------
// Loaders.

int load_indep(StocRead &r) {
  SPIndepBuffer &b = *r.indep;
  const int n = static_cast<int>(b.values.size());
  const int rc = ZOV_addDiscreteIndep(&r.d->core, &r.d->stoc, b.row, b.col, b.row, n, b.probs.data(),
                                      b.values.data(), b.rule);
  // The adder's code is saved first, because the buffer that b refers to ends here.
  r.indep.reset();
  return rc;
}

int load_block(StocRead &r) {
  const SPBlockBuffer &b = *r.block;
  // The realizations are laid end to end, with starts marking where each begins and one closing
  // entry. Realizations of 2 and 3 elements give starts 0, 2, 5; one without elements repeats the
  // previous start.
  std::vector<int> starts(1, 0), rows, cols;
  std::vector<double> values;
  for (const SPBlockBufferRealization &x : b.reals) {
    rows.insert(rows.end(), x.rows.begin(), x.rows.end());
    cols.insert(cols.end(), x.cols.begin(), x.cols.end());
    values.insert(values.end(), x.values.begin(), x.values.end());
    starts.push_back(static_cast<int>(rows.size()));
  }
  // nReal has to equal the number of realizations and of probabilities, which sp_bl_line ensures
  // by growing all three together.
  const int rc = ZOV_addDiscreteBlocks(&r.d->core, &r.d->stoc, b.stage, b.nReal, b.probs.data(),
                                       starts.data(), rows.data(), cols.data(), rows.data(),
                                       values.data(), b.rule);
  r.block.reset();
  return rc;
}

int load_scenario(StocRead &r) {
  const SPScenarioBuffer &s = *r.scen;
  // The count is taken from the values alone; scenario_element keeps the row and column lists at
  // the same length.
  const int n = static_cast<int>(s.values.size());
  const int rc = ZOV_addScenario(&r.d->core, &r.d->stoc, s.index, s.parent, s.stage, n, s.prob,
                                 s.rows.data(), s.cols.data(), s.rows.data(), s.values.data(), s.rule);
  r.scen.reset();
  return rc;
}

int load_chance(StocRead &r) {
  const SPChanceBuffer &c = *r.chance;
  const int rc = ZOV_addChanceConstraints(r.d, c.sense, static_cast<int>(c.rows.size()),
                                          c.rows.data(), c.prob, c.weight);
  r.chance.reset();
  return rc;
}

}  // namespace

// With nothing pending this returns 0, so a section without data lines can end normally. The
// reader calls it before leaving a section that collects records, which keeps a buffer from
// picking up the modify code or distribution of the next header.
int sp_load_pending(StocRead &r) {
  if (r.indep)
    if (int rc = load_indep(r)) return rc;
  if (r.block)
    if (int rc = load_block(r)) return rc;
  if (r.scen)
    if (int rc = load_scenario(r)) return rc;
  if (r.chance)
    if (int rc = load_chance(r)) return rc;
  return 0;
}

// ---------------------------------------------------------------------------
// INDEP

namespace {

int discrete_line(StocRead &r, const SPLineElement &e) {
  // With the value at token 2, "X1 R1 5 PERIOD2 0.3" has its probability at token 4, and the
  // shorter "X1 R1 5 0.3" has it at token 3.
  const int v = e.valueToken;
  const double value = value_at(r, v);
  // Without a token after the period position that position holds the
  // probability.
  const double prob = tok(r, v + 2) ? value_at(r, v + 2) : value_at(r, v + 1);
  // Outcomes are grouped by adjacency only. Two lines for (R1, X1) followed by one for (R1, X2)
  // load a two-outcome record and open a new one; a later line for (R1, X1) would start another
  // record.
  if (r.indep && (r.indep->row != e.row || r.indep->col != e.col))
    if (int rc = load_indep(r)) return rc;
  if (!r.indep) {
    r.indep = std::make_unique<SPIndepBuffer>();
    r.indep->rule = r.rule, r.indep->row = e.row, r.indep->col = e.col;
  }
  // One value and one probability are added per line, since load_indep takes its count from the
  // values and passes both arrays with it.
  r.indep->values.push_back(value);
  r.indep->probs.push_back(prob);
  return 0;
}

int parametric_line(StocRead &r, const SPLineElement &e) {
  const int v = e.valueToken;
  if (!tok(r, v)) return ZQERR_SP_STOC_FILE_PARAMETER_VALUE_MISSING;
  SPParamBuffer b;
  b.rule = r.rule, b.type = r.dist, b.row = e.row, b.col = e.col;
  // For an INST element the row field is the parameter index, so it is passed on here as well;
  // other elements carry the marker for none.
  b.stv = e.param ? e.row : SP_STV_NONE;
  b.params[b.nParams++] = value_at(r, v);
  // The token after the first parameter is skipped as the period position: "X1 R1 10 PERIOD2 2"
  // gives the parameters 10 and 2. Reading ends at the first missing token, at the third parameter
  // or at the end of the token array, whose bound is tested before tok is called.
  for (int k = v + 2; k < SP_LINE_TOKENS && b.nParams < kDistParams && tok(r, k); ++k)
    b.params[b.nParams++] = value_at(r, k);
  return ZOV_loadParamData(r.d, &b);
}

}  // namespace

int sp_indep_line(StocRead &r) {
  if (r.dist == ZOV_getDistribByName("", SPSection::Indep))
    return ZQERR_SP_DISTRIBUTION_TYPE_INVALID_NOT_SUPPORTED;
  SPLineElement e;
  if (int rc = line_element(r, &e)) return rc;
  // An element without a stage is refused before the pending outcomes are touched.
  if (e.stage < 0) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  return r.dist == SP_EVENT_DISCRETE ? discrete_line(r, e) : parametric_line(r, e);
}

// ---------------------------------------------------------------------------
// BLOCKS

int sp_bl_line(StocRead &r) {
  // This has to stay equal to kBlockUnknown in ZOV_getDistribByName, the id a BLOCKS header gets
  // for a name it does not know.
  constexpr int kLintranUnknown = 710;  // a BLOCKS distribution that is neither
  if (r.dist == kLintranUnknown) return ZQERR_NOT_SUPPORTED;
  if (!tok(r, 2) || !tok(r, 3)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  int stage = -1;
  if (int rc = ZQgetStageIndex(r.m, tok(r, 2), &stage)) return rc;
  const double prob = value_at(r, 3);
  const char *name = tok(r, 1) ? tok(r, 1) : "";
  // A name of 255 characters still fits with its terminator and 256 is refused. A cut name would
  // no longer match the full one on the next BL line, and every realization would open a new
  // block.
  if (std::strlen(name) >= static_cast<size_t>(kBlockNameRoom)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  // The same name on the next BL line means another realization of the open block. The test of
  // r.block is needed too, because blockName keeps the last name after its block was loaded.
  if (r.block && std::strcmp(name, r.d->blockName) == 0) {
    r.block->reals.emplace_back();
    r.block->probs.push_back(prob);
    ++r.block->nReal;
    return 0;
  }
  if (r.block)
    if (int rc = load_block(r)) return rc;
  r.block = std::make_unique<SPBlockBuffer>();
  r.block->rule = r.rule, r.block->kind = SP_EVENT_BLOCK, r.block->stage = stage;
  // The realization starts empty, and sp_block_line fills whichever one is last.
  r.block->reals.emplace_back();
  r.block->probs.push_back(prob);
  r.block->nReal = 1;
  std::snprintf(r.d->blockName, sizeof r.d->blockName, "%s", name);
  return 0;
}

namespace {

void append_element(SPBlockBufferRealization &x, const SPLineElement &e, double value) {
  x.rows.push_back(e.row), x.cols.push_back(e.col), x.values.push_back(value);
  x.n = static_cast<int>(x.values.size());
  x.cap = x.n;
}

}  // namespace

int sp_block_line(StocRead &r) {
  // Data lines before the section's first BL line reach this point, as the reader does not require
  // BL to come first.
  if (!r.block) return ZQERR_INTERNAL_ERROR;
  SPLineElement e;
  if (int rc = line_element(r, &e)) return rc;
  if (!tok(r, e.valueToken)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  // The reference stays valid for both appends, since no realization is added while a data line is
  // handled.
  SPBlockBufferRealization &x = r.block->reals.back();
  append_element(x, e, value_at(r, e.valueToken));
  const SPCore &c = r.d->core;
  // On an instruction core or one with parameter lists the line ends after its first value.
  // Elsewhere a further token names a second element, which must bring its own value.
  if (c.instruction() || mapped_core(c) || !tok(r, e.valueToken + 1)) return 0;
  if (!tok(r, e.valueToken + 2)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  SPLineElement f;
  if (int rc = second_element(r, e, false, &f)) return rc;
  append_element(x, f, value_at(r, e.valueToken + 2));
  return 0;
}

// ---------------------------------------------------------------------------
// SCENARIOS

namespace {

// A scenario or period name may be written in single quotes (files of the
// public collections write the root as 'ROOT'): the quotes are not part of
// the name.
std::string unquoted(const char *token) {
  if (!token) return {};
  const size_t n = std::strlen(token);
  // The length test keeps a lone quote from counting as both the opening and the closing one;
  // 'ROOT' with its quotes has 6 characters and yields the inner 4.
  if (n >= 2 && token[0] == '\'' && token[n - 1] == '\'') return std::string(token + 1, n - 2);
  return token;
}

}  // namespace

int sp_sc_line(StocRead &r) {
  // A line reads like "SC S2 S1 0.4 PERIOD2": name, parent, probability, stage. All checks come
  // before the previous scenario is loaded and before the name is registered.
  const std::string name = unquoted(tok(r, 1)), parent = unquoted(tok(r, 2));
  // A scenario read twice is a fault of the file.
  if (r.scenIndex.count(name)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  int parent_index = -1;
  if (parent != "ROOT") {
    auto it = r.scenIndex.find(parent);
    // The parent must be on an earlier SC line. A scenario's own name is registered only further
    // down, so it cannot be its own parent, and a parent's index is always below its child's. ROOT
    // keeps index -1.
    if (it == r.scenIndex.end()) return ZQERR_SP_STOC_FILE_DOES_NOT_ROOT_TOKEN;
    parent_index = it->second;
  }
  if (!tok(r, 3)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  int stage = -1;
  if (int rc = ZQgetStageIndex(r.m, unquoted(tok(r, 4)).c_str(), &stage)) return rc;
  if (r.scen)
    if (int rc = load_scenario(r)) return rc;
  r.scen = std::make_unique<SPScenarioBuffer>();
  SPScenarioBuffer &s = *r.scen;
  s.rule = r.rule, s.index = r.scenCount, s.parent = parent_index, s.stage = stage;
  s.prob = value_at(r, 3);
  // The index is the number of scenarios before this one, so the third SC line gets 2. The name is
  // appended to scenNames at that same position, and the two must stay in step.
  r.scenIndex.emplace(name, r.scenCount++);
  r.scenNames.emplace_back(name);
  return 0;
}

namespace {

void scenario_element(SPScenarioBuffer &s, const SPLineElement &e, double value) {
  s.rows.push_back(e.row), s.cols.push_back(e.col), s.values.push_back(value);
}

}  // namespace

int sp_scenario_line(StocRead &r) {
  if (!r.scen) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  SPLineElement e;
  if (int rc = line_element(r, &e)) return rc;
  // Right-hand side elements are refused when the core has an instruction list.
  if (r.d->core.instruction() && e.col == SP_ADDR_RHS) return ZQERR_SP_STOC_FILE_ASSOCIATED_CORE_MPI_FILE;
  if (e.stage < 0) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  scenario_element(*r.scen, e, value_at(r, e.valueToken));
  if (r.d->core.instruction() || !tok(r, e.valueToken + 1)) return 0;
  if (e.param || !tok(r, e.valueToken + 2)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  SPLineElement f;
  // With the scenario flag set, "UP BND X1 5 X2 7" sets the upper bound of X1 to 5 and that of X2
  // to 7, instead of looking X2 up as a row.
  if (int rc = second_element(r, e, true, &f)) return rc;
  if (f.stage < 0) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  scenario_element(*r.scen, f, value_at(r, e.valueToken + 2));
  return 0;
}

// ---------------------------------------------------------------------------
// CHANCE

namespace {

int name_set(StocRead &r, const char *name) {
  // A set name used twice is a fault of the file.
  if (!name || r.chanceIndex.count(name)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  // The index is the length of the list before the name is appended, so this line has to come
  // first.
  r.chanceIndex.emplace(name, static_cast<int>(r.chanceNames.size()));
  r.chanceNames.emplace_back(name);
  return 0;
}

}  // namespace

int sp_chance_header(StocRead &r, bool *joint) {
  const char *t0 = tok(r, 0);
  *joint = !is(t0, "G") && !is(t0, "L");
  if (r.chance)
    if (int rc = load_chance(r)) return rc;
  if (!tok(r, 3)) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  // The set is built aside and becomes pending only when its header was read in full; an error on
  // the way leaves no half-filled set behind.
  auto set = std::make_unique<SPChanceBuffer>();
  set->sense = (is(t0, "G") || is(t0, "JG") || is(t0, "NG")) ? 'G' : 'L';
  set->prob = value_at(r, 3);
  // A single constraint is named after its row, token 2, and is complete with the header. A joint
  // set starts without rows and gets them from sp_chance_row.
  if (!*joint) {
    int row = -1;
    if (int rc = row_index(r, tok(r, 2), &row)) return rc;
    if (int rc = name_set(r, tok(r, 2))) return rc;
    set->rows.push_back(row);
  } else {
    if (int rc = name_set(r, tok(r, 2))) return rc;
    // Only the NG and NL forms carry a weight: token 4 if present, otherwise 1. The JG and JL
    // forms get 0.
    const bool weighted = t0[0] == 'N';
    set->weight = weighted ? (tok(r, 4) ? value_at(r, 4) : 1.0) : 0.0;
  }
  r.chance = std::move(set);
  return 0;
}

// In a joint set the reader also sends lines starting with CHANCE or SC here, where the word is
// looked up as a row name like any other.
int sp_chance_row(StocRead &r) {
  if (!r.chance) return ZQERR_INTERNAL_ERROR;
  const char *name = tok(r, 0);
  if (r.m->objname && is(name, r.m->objname)) return ZQERR_NOT_SUPPORTED;
  int row = -1;
  if (int rc = row_index(r, name, &row)) return rc;
  if (row < 0) return ZQERR_SP_STOC_FILE_MODEL_ERROR;
  r.chance->rows.push_back(row);
  return 0;
}

// ---------------------------------------------------------------------------
// Tables.

namespace {

struct DistribName {
  const char *name;
  int id;
};
// The INDEP distribution names of a stoc file and their ids.
constexpr DistribName kIndepNames[] = {
    {"BINOMIAL", 701},       {"DISCRETE", 702},        {"NEGATIVE_BINOMIAL", 704},
    {"GEOMETRIC", 705},      {"POISSON", 706},         {"LOGARITHMIC", 707},
    {"HYPER_GEOMETRIC", 708}, {"BETA", 801},           {"CAUCHY", 802},
    {"CHI_SQUARE", 803},     {"EXPONENTIAL", 804},     {"F_DISTRIBUTION", 805},
    {"GAMMA", 806},          {"GUMBEL", 807},          {"LAPLACE", 808},
    {"LOGNORMAL", 809},      {"LOGISTIC", 810},        {"NORMAL", 811},
    {"PARETO", 812},         {"STABLE_PARETIAN", 813}, {"STUDENTS_T", 814},
    {"TRIANGULAR", 815},     {"UNIFORM", 816},         {"WEIBULL", 817},
    {"WILCOXON", 818},       {"BETA_BINOMIAL", 819},   {"SYM_STABLE", 820}};

}  // namespace

// The id depends on the section: DISCRETE is 702 under INDEP and 703 under BLOCKS. The comparison
// is exact, case included, and a null or unlisted name gives the section's unknown id, not an
// error.
int ZOV_getDistribByName(const char *name, SPSection section) {
  constexpr int kIndepUnknown = 711, kBlockDiscrete = 703, kBlockLintran = 709, kBlockUnknown = 710;
  if (section == SPSection::Blocks)
    return is(name, "DISCRETE") ? kBlockDiscrete : is(name, "LINTRAN") ? kBlockLintran : kBlockUnknown;
  for (const DistribName &e : kIndepNames)
    if (is(name, e.name)) return e.id;
  return kIndepUnknown;
}

// Only the INDEP table is searched, so the block ids 703 and 709 come back as UNKNOWN. A non-null
// name must have room for SP_MAX_NAME + 1 characters.
int ZOV_getDistribNameByMacro(int id, char *name) {
  const char *found = "UNKNOWN";
  for (const DistribName &e : kIndepNames)
    if (e.id == id) found = e.name;
  if (name) std::snprintf(name, SP_MAX_NAME + 1, "%s", found);
  return 0;
}

int sp_modify_code(const char *word) {
  if (is(word, "ADD")) return SP_RULE_ADD;
  if (is(word, "SUB")) return SP_RULE_SUB;
  if (is(word, "MULTIPLY")) return SP_RULE_MULTIPLY;
  constexpr int kDivide = 4;  // read, and refused by the adders
  if (is(word, "DIVIDE")) return kDivide;
  // A header without a modify word, or with one not listed above, means replace.
  return SP_RULE_REPLACE;
}

double sp_token_number(const char *token) {
  if (!token) return 0;
  const char *p = token;
  // The sign is stepped over only for the checks; strtod gets the whole token, so "-.5" gives
  // -0.5.
  if (*p == '+' || *p == '-') ++p;
  // Only decimal numbers: no hexadecimal forms, infinities or NaNs.
  if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0;
  const double v = std::strtod(token, nullptr);
  // A number too large for a double, such as 1e999, comes back from strtod as infinity and is
  // turned into 0 here.
  return std::isfinite(v) ? v : 0;
}
