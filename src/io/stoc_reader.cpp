// Stoc file of a stochastic model: its sections (DISTRIB, INDEP, BLOCKS,
// SCENARIOS, CHANCE) read line by line through a section state machine;
// each completed record becomes an event, block, scenario or chance set of
// the stochastic data, and the scenario and chance-set names are kept. The
// file is pre-scanned for the number of scenario and chance lines (the
// size of the name tables). A failing line is kept for ZQgetFileError.
#include <cstring>
#include <new>

#include "io/file_error.h"
#include "io/stoc_read.h"
#include "stoch/stoc_dumps.h"
#include "model/model.h"
#include "stoch/event_tree.h"
#include "tarvo.h"

namespace {

constexpr int kErrorLineLevel = 2;   // print level of the error-line message
constexpr int kReadingLevel = 2;     // print level of the reading line

enum class State { First, Distrib, Indep, Blocks, ScenBefore, ScenAfter, ChanceBefore, ChanceJoint,
                   ChanceSingle, Done };
enum class Kw { Endata, Chance, Header, Scenarios, BL, SC, Refused, SetHeader, Data };

bool is(const char *t, const char *w) { return t && std::strcmp(t, w) == 0; }

Kw keyword(const char *t) {
  if (is(t, "ENDATA")) return Kw::Endata;
  if (is(t, "CHANCE")) return Kw::Chance;
  if (is(t, "DISTRIB") || is(t, "INDEP") || is(t, "BLOCKS")) return Kw::Header;
  if (is(t, "SCENARIOS")) return Kw::Scenarios;
  if (is(t, "BL")) return Kw::BL;
  if (is(t, "SC")) return Kw::SC;
  if (is(t, "CR") || is(t, "SPARS") || is(t, "SVARS")) return Kw::Refused;
  if (is(t, "G") || is(t, "L") || is(t, "JG") || is(t, "JL") || is(t, "NG") || is(t, "NL"))
    return Kw::SetHeader;
  return Kw::Data;
}

constexpr int kError = ZQERR_SP_STOC_FILE_MODEL_ERROR;

// A section header: distribution id and modify code from tokens 1 and 2.
int new_header(StocRead &r, State *s) {
  const char *t0 = tok(r, 0);
  r.rule = sp_modify_code(tok(r, 2));
  if (is(t0, "SCENARIOS")) {
    r.dist = ZOV_getDistribByName(tok(r, 1), SPSection::Indep);
    return *s = State::ScenBefore, 0;
  }
  const bool blocks = is(t0, "BLOCKS");
  r.dist = ZOV_getDistribByName(tok(r, 1), blocks ? SPSection::Blocks : SPSection::Indep);
  *s = blocks ? State::Blocks : is(t0, "INDEP") ? State::Indep : State::Distrib;
  return 0;
}

int load_then(StocRead &r, State *s, State next) {
  if (int rc = sp_load_pending(r)) return rc;
  *s = next;
  return 0;
}

int load_then_header(StocRead &r, State *s) {
  if (int rc = sp_load_pending(r)) return rc;
  return new_header(r, s);
}

int set_header(StocRead &r, State *s) {
  bool joint = false;
  if (int rc = sp_chance_header(r, &joint)) return rc;
  *s = joint ? State::ChanceJoint : State::ChanceSingle;
  return 0;
}

int first_section(StocRead &r, Kw k, State *s) {
  if (k == Kw::Header || k == Kw::Scenarios) return new_header(r, s);
  return kError;
}

int section_line(StocRead &r, Kw k, State *s) {
  const bool chance = *s == State::ChanceBefore || *s == State::ChanceJoint || *s == State::ChanceSingle;
  // Outside CHANCE a set-header word is the name that starts a data line.
  if (!chance && k == Kw::SetHeader) k = Kw::Data;
  switch (*s) {
    case State::Distrib:
      if (k == Kw::Endata) return load_then(r, s, State::Done);
      if (k == Kw::Chance) return load_then(r, s, State::ChanceBefore);
      if (k == Kw::Header) return new_header(r, s);
      if (k == Kw::Scenarios || k == Kw::BL) return kError;
      return 0;  // its data lines are not read
    case State::Indep:
      if (k == Kw::Endata) return load_then(r, s, State::Done);
      if (k == Kw::Chance) return load_then(r, s, State::ChanceBefore);
      if (k == Kw::Header) return load_then_header(r, s);
      if (k == Kw::Scenarios || k == Kw::BL) {
        if (int rc = sp_load_pending(r)) return rc;
        return kError;
      }
      return sp_indep_line(r);
    case State::Blocks:
      if (k == Kw::Endata) return load_then(r, s, State::Done);
      if (k == Kw::Chance) return load_then(r, s, State::ChanceBefore);
      if (k == Kw::Header) return load_then_header(r, s);
      if (k == Kw::Scenarios || k == Kw::Refused) return kError;
      if (k == Kw::BL) return sp_bl_line(r);
      return sp_block_line(r);
    case State::ScenBefore:
    case State::ScenAfter:
      if (k == Kw::Endata) return load_then(r, s, State::Done);
      if (k == Kw::Chance) return load_then(r, s, State::ChanceBefore);
      if (k == Kw::SC) {
        *s = State::ScenAfter;
        return sp_sc_line(r);
      }
      if (*s == State::ScenBefore || k != Kw::Data) return kError;
      return sp_scenario_line(r);
    default:
      break;
  }
  // The CHANCE states.
  if (k == Kw::Endata) return load_then(r, s, State::Done);
  if (k == Kw::SetHeader) return set_header(r, s);
  if (*s != State::ChanceJoint) return kError;
  if (k == Kw::Chance || k == Kw::SC || k == Kw::Data) return sp_chance_row(r);
  return kError;
}

int first_line(StocRead &r) {
  const char *t0 = tok(r, 0);
  if (!t0 || (std::strncmp(t0, "NAME", 4) != 0 && std::strncmp(t0, "STOC", 4) != 0))
    return ZQERR_SP_STOC_FILE_DOES_NOT_EXPECTED_TOKEN;
  if (const char *name = tok(r, 1)) r.d->stocName.assign(name, name + std::strlen(name) + 1);
  return 0;
}

// Size hints: SC lines and chance-set lines anywhere in the file.
void pre_scan(StocRead &r, int *scenarios, int *sets) {
  *scenarios = *sets = 0;
  SPLineReader &rd = r.rd.reader;
  for (XSPIO_getLine(r.fp, &rd, &r.line); rd.cursor; XSPIO_getLine(r.fp, &rd, &r.line)) {
    XSPIO_getStageTokens(&r.line);
    const Kw k = keyword(tok(r, 0));
    if (k == Kw::SC) ++*scenarios;
    if (k == Kw::SetHeader) ++*sets;
  }
  std::rewind(r.fp);
  XSPIO_resetReader(&rd);
}

int read_lines(StocRead &r) {
  int scenarios = 0, sets = 0;
  pre_scan(r, &scenarios, &sets);
  r.scenIndex.reserve(static_cast<size_t>(scenarios));
  r.chanceIndex.reserve(static_cast<size_t>(sets));
  State s = State::First;
  bool named = false;
  SPLineReader &rd = r.rd.reader;
  for (XSPIO_getLine(r.fp, &rd, &r.line); rd.cursor; XSPIO_getLine(r.fp, &rd, &r.line)) {
    if (r.line.overLong) return kError;
    XSPIO_getStocTokens(&r.line);
    if (!named) {
      if (int rc = first_line(r)) return rc;
      named = true;
      continue;
    }
    const Kw k = keyword(tok(r, 0));
    const int rc = s == State::First ? first_section(r, k, &s) : section_line(r, k, &s);
    if (rc) return rc;
    if (s == State::Done) return 0;
  }
  return kError;  // no ENDATA
}

int keep_names(SPNameList &list, const std::vector<std::string> &names) {
  if (names.empty()) return 0;
  std::vector<const char *> ptrs;
  for (const std::string &n : names) ptrs.push_back(n.c_str());
  sp_names_reset_table(list);
  return sp_names_load(list, static_cast<int>(ptrs.size()), ptrs.data());
}

int read_stoc(SPData *d, const char *path) {
  char expanded[SP_PATH_ROOM];
  if (int rc = sp_take_path(d, path, SP_FILE_STOC, ZQERR_SP_UNABLE_OPEN_STOC_FILE, expanded))
    return rc;
  if (int rc = ZOV_initStoc(&d->core, &d->stoc)) return rc;
  sp_log(d, kReadingLevel, "\nReading stochastic data from %s\n", expanded);
  io_clear_file_error(d->model);
  StocRead r;
  r.d = d, r.m = d->model;
  r.fp = std::fopen(expanded, "r");
  if (!r.fp) return ZQERR_SP_UNABLE_OPEN_STOC_FILE;
  int rc = read_lines(r);
  std::fclose(r.fp);
  if (!rc) rc = keep_names(d->scenNames, r.scenNames);
  if (!rc) rc = keep_names(d->chanceNames, r.chanceNames);
  // The debug mask's stoc dump ends with the whole list that was read.
  if (!rc) rc = ZOV_srcDumpEventList(d);
  if (!rc) return ZQI_LoadStocStats(r.m);
  sp_log(d, kErrorLineLevel, "\nError %d in data file on line %d.\n", rc, r.rd.reader.lineNumber);
  io_set_file_error(r.m, r.rd.reader.lineNumber, r.line.original);
  return rc;
}

}  // namespace

int XSPIO_readStocFile(SPData *data, const char *path) {
  if (!data || !data->model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return read_stoc(data, path);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
