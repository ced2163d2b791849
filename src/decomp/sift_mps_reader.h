// Forward cursors over an MPS file for the sifting solve, which never loads
// the file whole: the rows and right-hand sides are read once, the COLUMNS
// section again in every pass, one column at a time. A cursor holds one
// block of whole lines (about 100 bytes). The subset read: one N row at
// most, ROWS, COLUMNS, RHS and an optional BOUNDS section of continuous
// bounds; no RANGES, no integer markers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

struct ZQmodel;

// The fields of one line (at most five are kept; `count` counts them all).
struct mps_line {
  std::string field[6];
  int count = 0;
  bool too_long = false;      // a field over the 29-character limit
};

// One cursor; the caller opens and closes the file.
struct DataBlock {
  FILE *file = nullptr;       // open file, read forward
  std::string block;          // current block of whole lines, each ending in '\n'
  int blockLength = 0;        // characters in the block
  int position = 0;           // next character to examine
  int64_t lineCount = 0;      // lines consumed so far
  int atEnd = 0;              // 1 once the block with the file's last byte is read
  bool tail_overlong = false; // the block's last line was cut at the completion limit
  bool has_pending = false;   // a line read ahead by the column reader
  mps_line pending;           // that line
  ZQmodel *log_model = nullptr;  // model whose log gets the reader's refusals, or none
};

// Reads the next block; 0 or 2597 after the end of the file. A last line
// longer than the completion limit is cut and marked (tail_overlong).
int ZQIreadBlockOfLines(DataBlock *r);

// Next line that holds a field. `count_blank` says whether blank lines
// count towards lineCount. 0, 2597, or overlong_code for a cut line
// (0: the cut line is read as it stands).
int sift_next_line(DataBlock *r, mps_line *line, bool count_blank, int overlong_code);

// Row data of the file.
struct sift_rows {
  std::string objective;                      // name of the N row ("" when none)
  std::vector<std::string> names;             // constraint rows, file order
  std::string types;                          // first letter of each row's type
  int n_e_rows = 0;                           // rows whose type begins with E
  std::unordered_map<std::string, int> index; // row name -> position
};

// A continuous bound record of one column.
struct sift_bound {
  double lower = 0.0, upper = 1e30;
  bool nonzero_lower = false;
};

// The file's section headers in order; prints its progress to standard
// output. 0, 2002, 2577-2580.
int ZQIcheckForMandatoryTags(const char *path);
// ROWS, up to and including the COLUMNS line.
int ZQIgetConstraintInfoFromMpsFile(DataBlock *r, sift_rows *rows, int64_t *error_line);
// Counting pass over COLUMNS up to and including the RHS line.
int ZQIgetNoOfColumns(DataBlock *r, const sift_rows &rows, int64_t *n_cols, int64_t *n_nonzeros,
                      double *max_abs_cost, int64_t *error_line);
// RHS section; bounds_flag is 1 when a BOUNDS section follows.
int ZQIgetRhsInfoFromMpsFile(DataBlock *r, const sift_rows &rows, std::vector<double> *rhs,
                             double *objective_constant, int *bounds_flag, int64_t *error_line);
// BOUNDS section into a table by column name (any order of lines).
int sift_read_bounds(DataBlock *r, std::unordered_map<std::string, sift_bound> *bounds,
                     int64_t *error_line);

// One column of COLUMNS.
struct sift_column {
  std::string name;
  double cost = 0.0;
  std::vector<int> rows;
  std::vector<double> values;
};
// Reads the next column; end_flag is set with the last one.
int ZQIgetNextColumnFromMpsFile(DataBlock *r, const sift_rows &rows, sift_column *col,
                                int *end_flag);
// Skips lines up to and including the one whose first field is `header`.
int sift_skip_to(DataBlock *r, const char *header);
