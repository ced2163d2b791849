// Working record of the stoc-file reader, shared by its section state
// machine (stoc_reader.cpp) and its line handlers and record loaders
// (stoc_records.cpp): the records being collected until an event, block,
// scenario or chance set is complete, and the scenario and chance-set names
// read so far.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/smps_io.h"
#include "io/time_file_lines.h"

// Outcomes of one discrete independent element, collected line by line.
struct SPIndepBuffer {
  int rule = 0, type = SP_EVENT_DISCRETE, row = 0, col = 0;
  std::vector<double> values, probs;
};

// One explicit scenario being collected.
struct SPScenarioBuffer {
  int rule = 0, index = 0, parent = -1, stage = 0;
  std::vector<int> rows, cols;
  std::vector<double> values;
  double prob = 0;
};

// A chance set being collected (rows in the numbering as loaded).
struct SPChanceBuffer {
  int sense = 'G';
  double weight = 0, prob = 0;
  std::vector<int> rows;
};

// An element named by a data line: its address as the adders take it
// (rows and columns as loaded; an instruction parameter as (k, -8)), its
// stage, and the token that holds its value.
struct SPLineElement {
  int row = 0, col = 0, stage = -1, valueToken = 2;
  bool param = false, bound = false;
};

struct StocRead {
  SPData *d = nullptr;
  ZQmodel *m = nullptr;
  FILE *fp = nullptr;
  SPOwnedLineReader rd;
  SPLine line;
  int dist = 0, rule = 0;                     // the section's distribution id and modify code
  std::unique_ptr<SPIndepBuffer> indep;
  std::unique_ptr<SPBlockBuffer> block;
  std::unique_ptr<SPScenarioBuffer> scen;
  std::unique_ptr<SPChanceBuffer> chance;
  int scenCount = 0;                          // SC lines read
  std::vector<std::string> scenNames;         // in scenario order
  std::unordered_map<std::string, int> scenIndex;
  std::vector<std::string> chanceNames;       // in set order
  std::unordered_map<std::string, int> chanceIndex;
};

// Token k of the current line, or null.
inline const char *tok(const StocRead &r, int k) { return r.line.tokens[k]; }

// Line handlers (0 or an error code).
int sp_indep_line(StocRead &r);
int sp_bl_line(StocRead &r);
int sp_block_line(StocRead &r);
int sp_sc_line(StocRead &r);
int sp_scenario_line(StocRead &r);
int sp_chance_header(StocRead &r, bool *joint);
int sp_chance_row(StocRead &r);
// Adds every pending record to the stochastic data, stopping at the first
// failure.
int sp_load_pending(StocRead &r);
