// Row-wise model builder shared by the LP reader, the text model readers and
// the grammar reader: the reading context that every reader step receives,
// storing the objective and each constraint as a row, the column lookup that
// creates a column the first time a name is met, the bound and type setters,
// and the transposition that installs the finished model column-wise.
//
// The row-wise form is kept in the context, not in the model: the model is
// filled only once the whole input has been read and checked, so a read that
// fails leaves the model unloaded and untouched.
#pragma once

#include <string>
#include <vector>

#include "io/name_table.h"

struct ZQmodel;

struct ReadContext {
  // Name table of the columns (names to column indices).
  HashTable names;              // over colname_ptr and colname_text
  char **colname_ptr;           // name of each column, owned by the table's caller (us)
  char *colname_text;           // packed column-name store
  int rowname_capacity;         // bytes reserved for the row-name store (grows with it)

  ZQmodel *model;               // the model being filled

  // The row being read.
  std::vector<int> term_col;    // columns of its terms, in order of appearance
  std::vector<double> term_val; // their coefficients
  std::vector<int> first_pos;   // scratch per column: position + 1 of its first term in
                                // the row being merged, all zero between rows

  // Row-wise form: row 0 is the objective, constraint k is row k + 1.
  int objsense;                 // 1 minimise, -1 maximise
  double objconst;              // objective constant
  bool have_objective;          // row 0 has been stored
  std::vector<int> row_beg;     // rows + 1 begins into the entry arrays
  std::vector<int> ent_col;     // column of every entry
  std::vector<double> ent_val;  // coefficient of every entry
  std::vector<double> rhs;      // per constraint
  std::vector<char> rtype;      // per constraint: 'L', 'G' or 'E'
  std::vector<int> rname_off;   // per constraint: offset of its name in rname_store
  std::string rname_store;      // row names laid end to end, each with its zero

  // Columns.
  int ncols;                    // columns created so far
  std::vector<double> lb, ub;   // empty until a bound is set (then ncols each)
  std::vector<char> vtype;      // empty until a type is set (then ncols each)
};

// Sets up a context for a read into `model` (the caller has checked that the
// model is empty). 0 or 2001.
int zqi_open_context(ReadContext *ctx, ZQmodel *model);
// Releases the context's name table, name store and rows.
void zqi_close_context(ReadContext *ctx);

// Stores the term list as row 0 with the objective sense. 0 or 2001.
int zqi_putObjective(ReadContext *ctx, int sense);
// Stores the term list as the next constraint. 0 or 2001.
int zqi_putConstraint(ReadContext *ctx, char type, const char *name, double rhs);
// Appends one term to the row being read.
void zqi_addTerm(ReadContext *ctx, int col, double val);

// Reads a name from *cur up to the first character of `terminators` (or the
// end) and finds its column; with `create` an unknown name becomes a new
// column. The cursor moves past the name and one white-space character.
// Returns the column, -1 for an unknown name, -2 for a name longer than the
// readers take (the cursor then stays), -3 when memory runs out.
int zqi_readColname(ReadContext *ctx, const char **cur, bool create, const char *terminators);
// Column of a name, or -1.
int zqi_lookupColumn(ReadContext *ctx, const char *name);
// Column of a name, created when new; -3 when memory runs out.
int zqi_findOrAddColumn(ReadContext *ctx, const char *name);

// Bound kinds: 0 lower, 1 upper, 3 free (upper value, lower its negation),
// 4 fixed. 0, 2014 (no such column) or 2015 (other kind).
int zqi_putBoundByIndex(ReadContext *ctx, int col, int kind, double value);
int zqi_changeVarTypeByIndex(ReadContext *ctx, int col, char type);
// Creates whichever bound array is still missing (lower 0, upper 1e30).
int zqi_addProblem(ReadContext *ctx);
// By-name forms: 2014 for an unknown name; zqi_putBound answers -1 for a
// kind other than 0 and 1.
int zqi_putBound(ReadContext *ctx, const char *name, int kind, double value);
int zqi_changeVarType(ReadContext *ctx, const char *name, char type);
// Type letter 'I' on the first min(k, n) columns.
int zqi_changeVarType2(ReadContext *ctx, int k);

// How the finished model is installed.
struct TransposeOptions {
  const char *title;          // the model's title when it has none yet (may be null)
  bool types_through_loader;  // column types through the variable-type load (binaries clipped)
  bool replace_title;         // the title replaces one the model has
};

// Converts the row-wise form into the model's column-wise data and installs
// it with its names, bounds and types; the model's status becomes LOADED.
// A row name met twice gives 2003. On failure the model is left unloaded.
int ZQtransposeModel(ZQmodel *model, ReadContext *ctx, const TransposeOptions &opt);

// Verbosity of the algebraic readers: the larger of the LP print level (a
// negative one counting as 0) and the MIP print level. 0 or the error of the
// parameter query.
int zqi_reader_verbosity(ZQmodel *model, int *verbosity);
