// The in-memory form of an MPS model: what the reader parses a file into,
// what gets loaded into a model, and what the writer writes.
#pragma once

#include <string>
#include <vector>

#include "tarvo/base.h"

// Settings of one objective of an objective pool, from an N row that carries
// them (rank, weight, tolerances, sense) and the row's coefficients.
struct io_mps_objective {
  int objindex = 0;  // position of the N row among all ROWS lines
  int sense = 1;     // 1 minimise, -1 maximise
  int rank = 0;
  double weight = 0, abstol = 0, reltol = 0;
  bool is_model_objective = false;  // the N row that became the objective
  std::string name;
  std::vector<double> cost;  // one per column
};

struct io_mps_data {
  std::string title, objname, rhsname, rngname, bndname;
  int objsense = 1;  // 1 minimise, -1 maximise
  double objconst = 0;

  // Rows: 'E', 'G', 'L', 'N' (a kept free row) or 'R' (ranged, writer only).
  std::vector<std::string> rownames;
  std::vector<char> rowtype;
  std::vector<double> rhs, range;
  std::vector<int> range_count;  // RANGES entries per row (reader only)

  // Columns, column-wise matrix.
  std::vector<std::string> colnames;
  std::vector<int> colbeg;  // ncols + 1
  std::vector<int> collen;  // ncols
  std::vector<int> rowidx;
  std::vector<double> val;
  std::vector<double> cost, lb, ub;
  std::vector<char> coltype;  // 'C', 'I', 'B' (and 'S' from a model); empty for none

  // Sets: type 1 SOS1, 2 SOS2, 3 SOS3, 4 cardinality; members set_beg[k]..set_beg[k+1]-1.
  std::vector<int> set_type, set_beg, set_col;
  std::vector<char> set_active;  // 0 for a set switched off; empty when all are on

  // Semicontinuous columns with their semicontinuous lower values.
  std::vector<int> sc_col;
  std::vector<double> sc_lower;

  // Quadratic terms: row (-1 objective), the two columns, value.
  std::vector<int> q_row, q_col1, q_col2;
  std::vector<double> q_val;

  // Cones: type 'Q', 'R', 'E', 'P', parameter, members cone_beg[k]..cone_beg[k+1]-1.
  std::vector<std::string> conenames;
  std::vector<char> cone_type;
  std::vector<double> cone_param;
  std::vector<int> cone_beg, cone_col;

  // Indicator rows: row, column, activating value 0 or 1.
  std::vector<int> ind_row, ind_col, ind_val;

  // Objective pool settings found in ROWS, in file order. For the writer:
  // the entry marked as the model objective gives the objective row its
  // settings, and each other entry those of the free row `objindex`.
  std::vector<io_mps_objective> pool;

  int nrows() const { return static_cast<int>(rowtype.size()); }
  int ncols() const { return static_cast<int>(cost.size()); }
  int nnz() const { return static_cast<int>(val.size()); }
};

// Messages of a read or write: level and text; the sink may be null.
struct io_log_sink {
  void (*fn)(void *data, int level, const char *text) = nullptr;
  void *data = nullptr;
  void log(int level, const char *fmt, ...) const __attribute__((format(printf, 3, 4)));
};

struct io_mps_read_options {
  int layout = 1;  // 1, 3 fixed; others free; 2, 3 binary markers
  int objrow = 0;  // position of the objective among the N rows
  int keep_free_rows = 0;
  int printlevel = 0;       // the LP print level
  int open_printlevel = 0;  // level of the opening and closing lines
  double infinity = 1e30;
  ZQenv *env = nullptr;
  io_log_sink log;
};

struct io_mps_read_result {
  int lines_handled = 0;
  int err_line = 0;      // failing line number on 2003, else 0
  std::string err_text;  // its text
  std::string err_reason;  // why it failed ("unknown row 'R9'"), empty when no line failed
};

// Reads an MPS file (plain or gzip) into `out`, which must be empty. Ranges
// are left as range values with their per-row RANGES counts.
int io_mps_read(const char *path, const io_mps_read_options &opt, io_mps_data &out,
                io_mps_read_result &res);

// Realises the ranges of `d` as slack columns "slk%05d" and equality rows.
void io_mps_incorporate_ranges(io_mps_data &d);

struct io_mps_write_options {
  int fixed = 1;       // 1 fixed layout, 0 free
  int writestyle = 2;  // 0 note, 1 and 3 OBJSENSE card, 2 flipped signs
  bool use_row_names = true, use_col_names = true, use_cone_names = true;
  // Names of that kind are used only when the model has them, this is set,
  // and the name is not empty; others get default names.
  bool use_vector_names = true;  // objective, RHS, range and bound vector names
  io_log_sink log;               // told when names force another layout or default names
};

// Writes `d` as an MPS file (mode "w") at `path`, or at `path` followed by
// ".w~" when a file of that name exists already; the name used is stored in
// `written` when given. Rows of type 'R' are written as L rows with their
// range value. A written file always reads back in its layout: names the
// layout cannot carry (blanks in the free layout, more than eight characters
// in the fixed one) make the writer take the other layout when every name
// fits that one, else default names for the kinds concerned (logged).
// Returns 0, 2002, 2004 or 2001.
int io_mps_write(const char *path, const io_mps_data &d, const io_mps_write_options &opt,
                 std::string *written = nullptr);

// Number text in `buffer` (at least kFreeNumberSize bytes): with a width, at
// most `width` characters, null when no precision from the width down to 6
// fits; with width <= 0 (the free layout), the shortest text that reads back
// as the same double.
constexpr int kFreeNumberSize = 32;
char *free_fmt(int width, char *buffer, double value);

// Type letter of a column for default names and bounds: 'C', 'S', 'B' or 'I'.
char io_mps_vtype(const io_mps_data &d, int col);
