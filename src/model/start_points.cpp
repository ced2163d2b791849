// Start points, partial start points, branching and IIS priorities, and the
// start-point and priority text files.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/input_files.h"
#include "foundation/random_generators.h"
#include "model/model_names.h"
#include "model/structured_data.h"

namespace {

// Stores a copy of nvars values in the model's array that field refers to, or frees that array
// when values is null. The array is made on first use with room for nvars_alloc columns if that is
// larger than nvars, and later loads overwrite it in place. If the allocation fails, field stays
// null.
int full_point(ZQmodel *m, double *&field, const double *values) {
  if (!values) {
    std::free(field);
    field = nullptr;
    return 0;
  }
  if (!field) {
    field = struct_alloc<double>(std::max(m->nvars, m->nvars_alloc), true);
    if (!field) return model_fail(m, ZQERR_OUT_OF_MEMORY);
  }
  if (m->nvars > 0) std::memcpy(field, values, sizeof(double) * static_cast<size_t>(m->nvars));
  return 0;
}

// Replaces a list of column and value pairs held as two parallel arrays with a count. Callers
// handle n <= 0 and null inputs themselves, so n is positive here. Duplicate columns are not
// looked for and are stored as given. V is deduced from both the stored array and the input, so
// the two must have the same element type.
template <typename V>
int partial_point(ZQmodel *m, int &count, int *&idx, V *&val, int n, const int *cols,
                  const V *values) {
  // Frees the old pair and resets the count with it, so that count never describes arrays that are
  // gone.
  auto drop = [&] {
    std::free(idx), std::free(val);
    idx = nullptr, val = nullptr;
    count = 0;
  };
  // Every column is checked before the old point is replaced.
  for (int k = 0; k < n; ++k)
    if (cols[k] < 0 || cols[k] >= m->nvars) return model_fail(m, ZQERR_INDEX_OUT_OF_RANGE);
  // Both new arrays are obtained and filled before the old ones are freed, so a failed allocation
  // leaves the earlier point in place.
  int *ni = struct_alloc<int>(n);
  V *nv = struct_alloc<V>(n);
  if (!ni || !nv) {
    std::free(ni), std::free(nv);
    return model_fail(m, ZQERR_OUT_OF_MEMORY);
  }
  std::memcpy(ni, cols, sizeof(int) * static_cast<size_t>(n));
  std::memcpy(nv, values, sizeof(V) * static_cast<size_t>(n));
  drop();
  idx = ni, val = nv, count = n;
  return 0;
}

// The return code of the parameter lookup is not used; v starts at 0, which the callers take as
// silent.
int lp_printlevel(ZQmodel *m) {
  int v = 0;
  model_get_int_param(m, ZQ_IPARAM_LP_PRINTLEVEL, &v);
  return v;
}

// Turns a status name into its code by an exact, case-sensitive comparison. An unknown name gives
// ZQ_BASTYPE_ATLO with *known set to false, so the caller can warn and still has a code to store.
int status_code(const char *tok, bool *known) {
  static const struct {
    const char *name;
    int code;
  } kTable[] = {{"ZQ_BASTYPE_BAS", ZQ_BASTYPE_BAS},
                {"ZQ_BASTYPE_ATLO", ZQ_BASTYPE_ATLO},
                {"ZQ_BASTYPE_ATUP", ZQ_BASTYPE_ATUP},
                {"ZQ_BASTYPE_FNUL", ZQ_BASTYPE_FNUL},
                {"ZQ_BASTYPE_SBAS", ZQ_BASTYPE_SBAS}};
  for (const auto &e : kTable)
    if (std::strcmp(tok, e.name) == 0) {
      *known = true;
      return e.code;
    }
  *known = false;
  return ZQ_BASTYPE_ATLO;
}

}  // namespace

extern "C" ZQ_API int ZQloadVarStartPoint(ZQmodel *model, const double *values) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // A null values pointer clears the point; in that case the presolve memory below is left alone.
  if (int rc = full_point(model, model->var_start, values)) return rc;
  // A presolved child cannot follow the new point without mapping it
  // through the postsolve stack; it is rebuilt at the next solve.
  if (values && model->prep_stack) ZQfreePresolvMemory(model);
  return 0;
}

// The MIP point has a field of its own, so loading or clearing it here does not change var_start.
extern "C" ZQ_API int ZQloadMIPVarStartPoint(ZQmodel *model, const double *values) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return full_point(model, model->mip_var_start, values);
}

// The partial point is kept apart from the full one in var_start: loading one does not clear the
// other. The caller's arrays are copied and may be reused after the call.
extern "C" ZQ_API int ZQloadVarStartPointPartial(ZQmodel *model, int n, const int *cols,
                                                 const double *values) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // A count of zero or less is the request to clear, so it is handled before the null checks and
  // works with null arrays.
  if (n <= 0) {
    std::free(model->var_start_part_idx), std::free(model->var_start_part_val);
    model->var_start_part_idx = nullptr, model->var_start_part_val = nullptr;
    model->nvar_start_part = 0;
    return 0;
  }
  if (!cols || !values) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  return partial_point(model, model->nvar_start_part, model->var_start_part_idx,
                       model->var_start_part_val, n, cols, values);
}

extern "C" ZQ_API int ZQloadMIPVarStartPointPartial(ZQmodel *model, int n, const int *cols,
                                                    const int *values) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) {
    std::free(model->mip_var_start_part_idx);
    std::free(model->mip_var_start_part_val);
    model->mip_var_start_part_idx = nullptr, model->mip_var_start_part_val = nullptr;
    model->nmip_var_start_part = 0;
    return 0;
  }
  if (!cols || !values) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  // The record keeps integer values in a double array: convert on the way.
  std::vector<double> v(values, values + n);
  // partial_point makes its own copy, so the temporary vector may go out of scope on return. It
  // also does the range check on cols.
  return partial_point(model, model->nmip_var_start_part, model->mip_var_start_part_idx,
                       model->mip_var_start_part_val, n, cols, v.data());
}

// Picks one of the four loaders from the model and the shape of the input. A model with continuous
// columns only gets an LP point, partial if cols is given. Otherwise a list shorter than nvars
// becomes a partial MIP point, and nvars values become a full MIP point that is stored as the LP
// point too.
extern "C" ZQ_API int ZQloadPrimalStartPoint(ZQmodel *model, int n, const int *cols,
                                             const double *values) {
  if (!model || !values) return ZQERR_ILLEGAL_NULL_POINTER;
  const int nvars = model->nvars;
  int ncont = 0, nbin = 0, nint = 0;
  if (int rc = ZQgetVarTypeCount(model, &ncont, &nbin, &nint)) return rc;
  // Without a type array the columns all count as continuous, whatever the type count returned.
  if (!model->vartype) ncont = nvars;
  // A full point needs a value for every column; a list may be shorter.
  if (n < 0 || n > nvars || (!cols && n != nvars)) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  if (cols)
    for (int k = 0; k < n; ++k)
      if (cols[k] < 0 || cols[k] >= nvars) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  // Name of the chosen loader for the log line at the end; each branch below sets it.
  const char *used = nullptr;
  int rc = 0;
  try {
    // With cols given, even a list of nvars entries goes to the partial loader here. A list with n
    // = 0 reaches it as well and clears the stored partial point.
    if (ncont == nvars) {
      if (cols) {
        used = "ZQloadVarStartPointPartial";
        rc = ZQloadVarStartPointPartial(model, n, cols, values);
      } else {
        used = "ZQloadVarStartPoint";
        rc = ZQloadVarStartPoint(model, values);
      }
    } else if (cols && n != nvars) {
      // The partial MIP loader takes integers, so fractions are cut toward zero: 2.9 becomes 2 and
      // -2.9 becomes -2. The full MIP point below keeps its fractions.
      used = "ZQloadMIPVarStartPointPartial";
      std::vector<int> iv(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k)
        iv[static_cast<size_t>(k)] = static_cast<int>(std::trunc(values[k]));
      rc = ZQloadMIPVarStartPointPartial(model, n, cols, iv.data());
    } else {
      // A full list given with its columns is put in column order first.
      std::vector<double> full(values, values + nvars);
      if (cols)
        for (int k = 0; k < n; ++k) full[static_cast<size_t>(cols[k])] = values[k];
      // For example, cols {2, 0, 1} with values {5, 6, 7} has by now given full = {6, 7, 5}.
      used = "ZQloadMIPVarStartPoint";
      rc = ZQloadMIPVarStartPoint(model, full.data());
      // The same point serves as the LP start. Going through the public loader also drops presolve
      // memory that the new point would not match. The result returned remains that of the MIP
      // load.
      if (!rc) ZQloadVarStartPoint(model, full.data());
    }
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  if (!rc && lp_printlevel(model) != 0)
    ZQlogmod(model, 1, "\nLoaded primal starting point through '%s'", used);
  return rc;
}

// The caller's array must have room for nvars values. Nothing is written when no point is stored.
extern "C" ZQ_API int ZQgetVarStartPoint(ZQmodel *model, double *values) {
  if (!model || !values) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->var_start) return ZQERR_INFO_NOT_AVAILABLE;
  std::memcpy(values, model->var_start, sizeof(double) * static_cast<size_t>(model->nvars));
  return 0;
}

extern "C" ZQ_API int ZQgetMIPVarStartPoint(ZQmodel *model, double *values) {
  if (!model || !values) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->mip_var_start) return ZQERR_INFO_NOT_AVAILABLE;
  std::memcpy(values, model->mip_var_start, sizeof(double) * static_cast<size_t>(model->nvars));
  return 0;
}

// Each output may be null, so a caller can ask for the count first, size its arrays from it and
// call again.
extern "C" ZQ_API int ZQgetVarStartPointPartial(ZQmodel *model, int *n, int *cols, double *values) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nvar_start_part <= 0) return ZQERR_INFO_NOT_AVAILABLE;
  const size_t c = static_cast<size_t>(model->nvar_start_part);
  if (n) *n = model->nvar_start_part;
  if (cols) std::memcpy(cols, model->var_start_part_idx, sizeof(int) * c);
  if (values) std::memcpy(values, model->var_start_part_val, sizeof(double) * c);
  return 0;
}

extern "C" ZQ_API int ZQgetMIPVarStartPointPartial(ZQmodel *model, int *n, int *cols, int *values) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nmip_var_start_part <= 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (n) *n = model->nmip_var_start_part;
  // The stored values are doubles that came from ints, so the cast back loses nothing. That is why
  // this loops where the LP getter can copy memory.
  for (int k = 0; k < model->nmip_var_start_part; ++k) {
    if (cols) cols[k] = model->mip_var_start_part_idx[k];
    if (values) values[k] = static_cast<int>(model->mip_var_start_part_val[k]);
  }
  return 0;
}

// Reads lines of a name, a value, an ignored token and an optional basis status. The first nvars
// values stored belong to columns and later lines are taken as rows. The point is gathered in a
// local array and handed to the model after the whole file is read; if any line had a status, a
// basis is loaded as well.
extern "C" ZQ_API int ZQreadVarStartPoint(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  // Messages go straight to the log callback, whatever the print level, and are dropped if the
  // host has set none.
  auto say = [model](const std::string &text) {
    if (model->cb_log) model->cb_log(model, text.c_str(), model->cb_log_data);
  };
  // The %.1000s limits below keep a long path, plus the fixed text around it, inside this buffer.
  char buf[1200];
  std::snprintf(buf, sizeof buf, "\n\nReading initial solution from file %.1000s", path);
  say(buf);
  // The file is opened before the present point is touched; a directory
  // or a binary file is refused before anything is read.
  const int check = input_check_text_file(path);
  FILE *f = check ? nullptr : std::fopen(path, "r");
  if (!f) {
    std::snprintf(
        buf, sizeof buf,
        check == ZQERR_BAD_MPS_FILE ? "\n%.1000s is not a text file" : "\nFailed to open %.1000s",
        path);
    say(buf);
    return check ? check : ZQERR_CANNOT_OPEN_FILE;
  }
  const int n = model->nvars, m = model->ncons;
  // Columns that the file does not name keep the value 0.
  std::vector<double> point(static_cast<size_t>(n), 0.0);
  std::vector<int> cstat, rstat;
  bool have_status = false;
  int ncolvals = 0, colpos = 0, rowpos = 0, lineno = 0, rc = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    ++lineno;
    const char *p = line;
    while (*p == ' ') ++p;
    // Lines starting with '!' or '*' are comments; leading blanks before the mark are allowed.
    if (*p == '!' || *p == '*') continue;
    // Name, value, an ignored token and a status; tokens are bounded.
    char name[256] = "", value[256] = "", skip[256] = "", stat[256] = "";
    const int got = std::sscanf(line, "%255s %255s %255s %255s", name, value, skip, stat);
    // A line needs at least a name and a value; blank lines and single words fall out here.
    if (got < 2) continue;
    // The count of stored column values decides the section, not a heading. With n = 2, the first
    // two accepted lines are columns and the third is looked up among the row names.
    const bool is_col = ncolvals < n;
    int idx = -1;
    int lookup =
        is_col ? ZQgetVariableIndex(model, name, &idx) : ZQgetConstraintIndex(model, name, &idx);
    rc = lookup;
    // Tells whether the model has a name table for this kind. With one, a name that is not found
    // is really unknown; without one, the lines are matched by position instead.
    const bool named = is_col ? model->colname_hash_built : model->rowname_hash_built;
    if (idx < 0) {
      if (lookup != ZQERR_INFO_NOT_AVAILABLE && named) {
        std::snprintf(buf, sizeof buf, "\nSkipping unknown token %s", name);
        say(buf);
        continue;
      }
      // Columns and rows have separate counters, so the first unnamed row line gets row 0 however
      // many columns came before it.
      idx = is_col ? colpos++ : rowpos++;
    }
    // ncolvals rises for stored values only. A skipped unknown name therefore does not bring the
    // switch to rows any closer.
    if (is_col && idx >= 0 && idx < n) {
      point[static_cast<size_t>(idx)] = std::atof(value);
      ++ncolvals;
    }
    if (got >= 4) {
      // The status arrays are built at the first line that has a status, so have_status also tells
      // the end of the function whether there is a basis to load.
      if (!have_status) {
        have_status = true;
        // Defaults for entries without a status: columns at a finite bound
        // (free ones at zero), row slacks basic.
        cstat.assign(static_cast<size_t>(n), ZQ_BASTYPE_ATLO);
        for (int j = 0; j < n; ++j)
          cstat[static_cast<size_t>(j)] = model->lb[j] > -ZQ_INFINITY  ? ZQ_BASTYPE_ATLO
                                          : model->ub[j] < ZQ_INFINITY ? ZQ_BASTYPE_ATUP
                                                                       : ZQ_BASTYPE_FNUL;
        rstat.assign(static_cast<size_t>(m), ZQ_BASTYPE_BAS);
      }
      // A position counter can run past the end, for instance when the file has more row lines
      // than the model has rows. This check must come before the status arrays are indexed.
      const int limit = is_col ? n : m;
      if (idx < 0 || idx >= limit) {
        std::snprintf(buf, sizeof buf,
                      is_col ? "\nVariable index %d out of range %s at line %d"
                             : "\nConstraint index %d out of range %s at line %d in .sol",
                      idx, stat, lineno);
        say(buf);
        continue;
      }
      // An unknown status is reported but does not stop the read; the entry gets the at-lower code
      // that status_code returns.
      bool known = false;
      const int code = status_code(stat, &known);
      if (!known) {
        std::snprintf(buf, sizeof buf,
                      is_col ? "\nUnknown column basis status %s at line %d"
                             : "\nUnknown row basis status %s at line %d",
                      stat, lineno);
        say(buf);
      }
      (is_col ? cstat : rstat)[static_cast<size_t>(idx)] = code;
    }
  }
  std::fclose(f);
  // The name lookups above may have built the hash tables; they are released once the last line
  // has been read.
  ZQfreevarHashMemory(model);
  ZQfreeconHashMemory(model);
  // The point is stored before the basis is loaded, so it stays in the model even if the basis is
  // refused.
  if (int frc = full_point(model, model->var_start, n > 0 ? point.data() : nullptr)) return frc;
  if (have_status) {
    rc = ZQloadBasis(model, cstat.data(), rstat.data());
    if (rc) say("\nFailed loading the given basis in file.");
    return rc;
  }
  // Without statuses a read that stored values succeeds; lookups that fell
  // back to positions are not errors.
  return 0;
}

// Copies one priority per column, or removes them when given null. A negative entry is passed over
// while the others are stored, and the error is returned after the loop. With {3, -1, 2}, columns
// 0 and 2 are updated, column 1 keeps what it had, and the call reports ZQERR_INDEX_OUT_OF_RANGE.
extern "C" ZQ_API int ZQloadVarPriorities(ZQmodel *model, const int *priorities) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!priorities) {
    std::free(model->var_priority);
    model->var_priority = nullptr;
    return 0;
  }
  if (!model->var_priority) {
    model->var_priority = struct_alloc<int>(std::max(model->nvars, model->nvars_alloc), true);
    if (!model->var_priority) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  int rc = 0;
  for (int j = 0; j < model->nvars; ++j) {
    if (priorities[j] < 0)
      rc = ZQERR_INDEX_OUT_OF_RANGE;
    else
      model->var_priority[j] = priorities[j];
  }
  return rc ? model_fail(model, rc) : 0;
}

// Reads lines of a column name and an integer, replacing the priorities in the model. Columns that
// the file does not mention end up with 0. Reading stops at the first name whose lookup fails, and
// the priorities stored up to then remain.
extern "C" ZQ_API int ZQreadVarPriorities(ZQmodel *model, const char *path) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  // Holds the latest name read, so that the warning at the end can say which token stopped the
  // read. It is empty if the file was never opened.
  char last[256] = "";
  if (!path) {
    rc = ZQERR_ILLEGAL_NULL_POINTER;
  } else if (int bad = input_check_text_file(path)) {
    rc = bad;  // a directory or a binary file: nothing read, nothing changed
  } else if (FILE *f = std::fopen(path, "r")) {
    // The file is open: now the old priorities may go.
    const int n = std::max(model->nvars, model->nvars_alloc);
    if (!model->var_priority) model->var_priority = struct_alloc<int>(n, true);
    if (!model->var_priority) {
      std::fclose(f);
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }
    std::fill(model->var_priority, model->var_priority + n, 0);
    char line[1024];
    while (!rc && std::fgets(line, sizeof line, f)) {
      int prio = 0;
      // Lines that do not give both a name and an integer are skipped without a message.
      if (std::sscanf(line, " %255s %d ", last, &prio) != 2) continue;
      int j = -1;
      rc = ZQgetVariableIndex(model, last, &j);
      // Zero and negative priorities are ignored. As the array was cleared above, such a column
      // stays at 0 unless another line gives it a positive number.
      if (!rc && j >= 0 && prio > 0) model->var_priority[j] = prio;
    }
    std::fclose(f);
    ZQfreevarHashMemory(model);
  } else {
    rc = ZQERR_CANNOT_OPEN_FILE;
  }
  if (rc) {
    int level = 0;
    ZQI_get_base_printlevel(model, &level);
    if (level > 0)
      ZQlogmod(model, 1, "\nWarning: %s (token:'%s', error:%d)",
               model->env ? env_error_text(model->env, rc) : "", last, rc);
  }
  return rc;
}

// Writes one line per column in a form that ZQreadVarPriorities can parse. Priorities held by the
// model are used whatever the mode. Without them, a positive mode fails, 0 writes a random
// permutation and a negative mode writes random integers from 0 to -mode. Generated numbers go to
// the file and are not loaded into the model.
extern "C" ZQ_API int ZQwriteVarPriorities(ZQmodel *model, const char *path, int mode) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = model->nvars;
  // A null or empty path selects the default name, and a longer path is cut to 255 characters.
  std::string file = (path && *path) ? std::string(path).substr(0, 255) : "tarvo.pri";
  std::vector<int> prio(static_cast<size_t>(n), 0);
  if (model->var_priority) {
    std::copy(model->var_priority, model->var_priority + n, prio.begin());
  } else if (mode > 0) {
    return ZQERR_INFO_NOT_AVAILABLE;
  } else {
    RG *rg = ZQcreateRG(model->env, -1);
    if (!rg) return model_fail(model, ZQERR_OUT_OF_MEMORY);
    // The fixed seed restarts the generator at the same state on every call, so repeated calls for
    // the same n and mode draw the same numbers.
    ZQsetRGSeed(rg, 10007);
    if (mode == 0) {
      if (n > 0) zq_randperm(rg, n, prio.data());
    } else {
      // A mode of -5 gives high = 5. INT_MIN has no positive counterpart in an int, so it is
      // mapped to INT_MAX.
      const int high = mode == INT_MIN ? INT_MAX : -mode;  // -INT_MIN overflows
      for (int j = 0; j < n; ++j) prio[static_cast<size_t>(j)] = ZQgetInt32RV(rg, 0, high);
    }
    ZQdisposeRG(&rg);
  }
  // The name column is at least 8 wide plus 5 blanks of padding. If the longest name has 10
  // characters, width becomes 15 and the numbers line up.
  size_t width = 8;
  for (int j = 0; j < n; ++j)
    if (const char *nm = model_col_name(model, j)) width = std::max(width, std::strlen(nm));
  width += 5;
  FILE *f = std::fopen(file.c_str(), "w");
  if (!f) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
  for (int j = 0; j < n; ++j) {
    // A column without a name is written as C and its 1-based number, so column 0 appears as C1.
    if (const char *nm = model_col_name(model, j))
      std::fprintf(f, "  %-*s", static_cast<int>(width), nm);
    else
      std::fprintf(f, "  C%-7d", j + 1);
    std::fprintf(f, "    %12d\n", prio[static_cast<size_t>(j)]);
  }
  std::fclose(f);
  if (lp_printlevel(model) != 0)
    ZQlogmod(model, 1, "\nExported variable priorities as '%s'", file.c_str());
  return 0;
}

extern "C" ZQ_API int ZQloadIISPriorities(ZQmodel *model, const int *rows, const int *cols) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Rows and columns are handled separately: a null array removes the
  // priorities of its kind, a given one replaces them.
  int *nr = nullptr, *nc = nullptr;
  if (rows)
    nr = model->iis_row_priority
             ? model->iis_row_priority
             : struct_alloc<int>(std::max(model->ncons, model->ncons_alloc), true);
  if (cols)
    nc = model->iis_col_priority
             ? model->iis_col_priority
             : struct_alloc<int>(std::max(model->nvars, model->nvars_alloc), true);
  // Both arrays are secured before either is changed, so a failed allocation leaves the model's
  // priorities as they were. The comparisons keep arrays the model already owns from being freed;
  // only a fresh one is released.
  if ((rows && !nr) || (cols && !nc)) {
    if (nr != model->iis_row_priority) std::free(nr);
    if (nc != model->iis_col_priority) std::free(nc);
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  if (rows) {
    std::memcpy(nr, rows, sizeof(int) * static_cast<size_t>(model->ncons));
  } else {
    std::free(model->iis_row_priority);
  }
  if (cols) {
    std::memcpy(nc, cols, sizeof(int) * static_cast<size_t>(model->nvars));
  } else {
    std::free(model->iis_col_priority);
  }
  // nr and nc are still null for a kind that was not given, so these assignments also clear the
  // pointers to arrays freed just above.
  model->iis_row_priority = nr;
  model->iis_col_priority = nc;
  return 0;
}
