// What the instruction-list (MPI) reader collects from a file: the tables
// of the first pass (numbers, strings, stochastic parameter names) and the
// sections of the second (variables, objectives, rows, code, indicators),
// and the cursor over the file's lines that both passes walk.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "io/mpi_lines.h"

struct MpiFile {
  // header
  std::string title;                                      // BEGINMODEL's second token
  long long decl_objs = 0, decl_vars = 0, decl_cons = 0;  // declared counts, 0 none
  // constants of the first pass
  std::vector<double> nums;                         // number table, ascending
  std::vector<std::string> strs;                    // string table, byte order
  std::vector<std::string> spar;                    // stochastic parameter names, first appearance
  std::unordered_map<std::string, int> spar_index;  // name -> position in spar
  // variables
  std::vector<std::string> var_name;                // file order
  std::vector<double> lb, start, ub;                // per variable
  std::string var_type;                             // 'C', 'B', 'I', 'S' per variable
  std::unordered_map<std::string, int> var_exact;   // exact name -> first variable
  std::unordered_map<std::string, int> var_folded;  // lower-case name -> first variable
  // objectives
  std::vector<std::string> obj_name;                       // per objective
  std::vector<int> obj_sense;                              // 1 minimize, -1 maximize
  std::vector<int> obj_prop;                               // property code
  std::vector<int> obj_beg;                                // first code word
  std::vector<long long> obj_rank;                         // rank token, -1 none
  std::vector<double> obj_reltol, obj_abstol, obj_weight;  // tokens after the rank, 0 none
  // rows
  std::vector<std::string> row_name;  // per row
  std::string row_type;               // 'L', 'E', 'G', 'N' per row
  std::vector<int> row_prop;          // property code
  std::vector<int> row_beg;           // first code word
  // indicators: row, variable and activating value per clause
  std::vector<int> ind_row, ind_col, ind_val;
  // code
  std::vector<int> code;  // instruction words of all objectives, then all rows
  int row_code_beg = -1;  // word where the row code begins, -1 without CONSTRAINTS
  int code_end = -1;      // word count at ENDMODEL, -1 before it
};

struct MpiCursor {
  const std::vector<MpiLine> *lines = nullptr;  // the file's content lines
  size_t at = 0;                                // next line to fetch
  int error_line = 0;                           // physical number of the last line fetched
  std::string error_text;                       // its text
  // Next line's tokens; false at the end of the file.
  bool next(MpiTokens &t) {
    if (at >= lines->size()) return false;
    const MpiLine &l = (*lines)[at++];
    error_line = l.number, error_text = l.text;
    t = mpi_tokens(l.text);
    return true;
  }
};

// The two passes; 0 or the reader's error code (2008 for the file's faults,
// with the cursor on the failing line).
int mpi_first_pass(MpiCursor &cur, int readmode, MpiFile &f);
int mpi_second_pass(MpiCursor &cur, MpiFile &f);
// The second pass's code lines (one line, with the lines of a list
// operator); may switch the section state (2 objective header, 3 row
// header or the row section, 6 end).
int mpi_code_line(MpiCursor &cur, const MpiTokens &t, MpiFile &f, int *state);
// A variable by name (exact match first, then without regard to case); -1 unknown.
int mpi_find_var(const MpiFile &f, const std::string &name);
std::string mpi_fold(const std::string &name);
