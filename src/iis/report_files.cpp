// Report files of the analyses: the IIS of a purely linear model as a small
// text-format model headed by comment lines, of a nonlinear model as the
// whole model in the instruction-list format and of other models as an MPS
// file (rows outside the IIS made free), the IUS always in the text format,
// and the listing of the IIS members in the model log.
#include <algorithm>
#include <cmath>
#include <new>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iis/iis.h"
#include "instruct/store.h"
#include "model/model_access.h"

using namespace iis;

namespace {

// Turns the records iisinfo and iusinfo into files or log lines. The IIS entry points run through
// guarded_write to a writer that picks the format by model class. The instruction-list and MPS
// writers change row types, variable types or bounds on the caller's model for the length of the
// write and then put them back, while the reduced form is cut from a copy. The text writers share
// a row-wise matrix index and one mark per column. In the index lists sufficient members stand
// first, so a position below the nsuf count tells a member's kind.
constexpr int kNameBuf = 256;         // room of a report file name with its extension
// The kind selects the letter that xis_patch_name puts before a leading digit: R for a row, C for
// a column.
constexpr int kKindRow = 1, kKindCol = 0;
// Two sets of marks share these values. In column_marks 1 is a column that appears in an IIS row
// and 2 one whose bound is listed; in write_ius 1 is a sufficient column and 2 a necessary one. A
// vector of one set must not be read with the names of the other.
constexpr int kMarkNone = 0, kMarkInRow = 1, kMarkListed = 2, kMarkSufficient = 1;
const char *const kDashes = "------------------------------------------------------------------";

// The row-wise copy of the matrix: per row its entries' columns and positions.
struct row_copy {
  // The entries of row i lie from beg[i] up to, but not including, beg[i + 1]. pos leads back into
  // acoef, so the coefficients themselves are not copied.
  std::vector<int> beg, col, pos;
};

// A counting sort of the column-wise matrix. Counts are stored one slot to the right, so the
// running sum turns them into row starts: rows with 2, 0 and 3 entries give beg 0, 2, 2, 5.
row_copy build_rows(const ZQmodel *m) {
  row_copy r;
  r.beg.assign(m->ncons + 1, 0);
  // acol_len may be null, and a column then ends where the next begins. When it is present it
  // decides, since a column can be shorter than the gap between two starts.
  auto len = [m](int j) { return m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - m->acol_beg[j]; };
  for (int j = 0; j < m->nvars; ++j)
    for (int e = m->acol_beg[j]; e < m->acol_beg[j] + len(j); ++e) ++r.beg[m->arow[e] + 1];
  for (int i = 0; i < m->ncons; ++i) r.beg[i + 1] += r.beg[i];
  r.col.resize(r.beg[m->ncons]);
  r.pos.resize(r.beg[m->ncons]);
  // fill holds the next free slot of each row. As columns are visited in rising order, the entries
  // of a row come out sorted by column.
  std::vector<int> fill(r.beg.begin(), r.beg.end() - 1);
  for (int j = 0; j < m->nvars; ++j)
    for (int e = m->acol_beg[j]; e < m->acol_beg[j] + len(j); ++e) {
      const int k = fill[m->arow[e]]++;
      r.col[k] = j;
      r.pos[k] = e;
    }
  return r;
}

std::string raw_name(ZQmodel *m, int idx, bool row) {
  // The buffer starts as all zeros, so a lookup that writes nothing yields an empty string, which
  // the callers take as the cue for a generated name.
  char buf[1024] = {0};
  if (row) ZQgetConstraintNamei(m, idx, buf);
  else ZQgetVariableNamej(m, idx, buf);
  return buf;
}

void blanks_to_underscores(char *s) {
  for (; *s; ++s)
    if (*s == ' ') *s = '_';
}

// A column's name for a report line (the model's, else C%07d), patched.
std::string col_label(ZQmodel *m, int j, bool patch) {
  std::string n = raw_name(m, j, false);
  // Larger than the buffer of raw_name, so the letter that xis_patch_name may insert still fits.
  char buf[1100];
  if (n.empty()) {
    // The number is the zero-based index: an unnamed column 12 becomes C0000012.
    std::snprintf(buf, sizeof buf, "C%07d", j);
  } else {
    std::snprintf(buf, sizeof buf, "%s", n.c_str());
    blanks_to_underscores(buf);
    if (patch) xis_patch_name(buf, kKindCol);
  }
  return buf;
}

// The row label: the patched name and ")", or "R%07d)" on a line of its own.
void write_row_label(ZQmodel *m, FILE *f, int i, bool patch) {
  std::string n = raw_name(m, i, true);
  if (n.empty()) {
    std::fprintf(f, "R%07d)\n", i);
    return;
  }
  char buf[1100];
  std::snprintf(buf, sizeof buf, "%s", n.c_str());
  blanks_to_underscores(buf);
  if (patch) xis_patch_name(buf, kKindRow);
  std::fprintf(f, "%s)", buf);
}

// Only E, G and L have a sign in the text format. Another type, a free row N included, gives an
// error that ends the report.
int sense_char(char t, char *c) {
  switch (t) {
    case 'E':
      *c = '=';
      return 0;
    case 'G':
      *c = '>';
      return 0;
    case 'L':
      *c = '<';
      return 0;
    default:
      return ZQERR_BAD_CONSTRAINT_TYPE;
  }
}

}  // namespace

// Works in place and may lengthen the name by one character, so the buffer must have that room. As
// a column, 2x.1 becomes C2x_1.
int xis_patch_name(char *name, int kind) {
  for (char *p = name; *p; ++p)
    if (std::strchr("#+-.[]", *p)) *p = '_';
  if (name[0] >= '0' && name[0] <= '9') {
    const size_t len = std::strlen(name);
    // The two ranges overlap, hence memmove, and len + 1 carries the terminating zero along.
    std::memmove(name + 1, name, len + 1);
    name[0] = kind == kKindRow ? 'R' : 'C';
  }
  return 0;
}

namespace {

int zqi_write_row_tvf(ZQmodel *m, FILE *f, int i, const row_copy &rc) {
  char sense = 0;
  // The sense is checked before anything is printed, so a row of another type leaves no partial
  // text behind.
  if (int e = sense_char(m->contype[i], &sense)) return e;
  write_row_label(m, f, i, true);
  for (int k = rc.beg[i]; k < rc.beg[i + 1]; ++k)
    std::fprintf(f, "   %+f %s\n", m->acoef[rc.pos[k]], col_label(m, rc.col[k], true).c_str());
  std::fprintf(f, "   %c %f\n", sense, m->rhs[i]);
  return 0;
}

// "%.16f" without its trailing zeros (the decimal point stays).
std::string trimmed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.16f", v);
  // With 16 decimals a point is always present and stops the trimming, so 2.5 stays 2.5 and 100
  // becomes "100." instead of losing its own zeros.
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

std::vector<int> column_marks(ZQmodel *m, const ZQiisinfo &r) {
  std::vector<int> mark(m->nvars, kMarkNone);
  // One buffer serves all rows, as a row has at most nvars entries.
  std::vector<int> cols(m->nvars + 1);
  for (int k = 0; k < r.niis_rows; ++k) {
    int nnz = 0;
    ZQgetLPConstraintDatai(m, r.rows[k], nullptr, nullptr, &nnz, cols.data(), nullptr);
    for (int e = 0; e < nnz; ++e) mark[cols[e]] = kMarkInRow;
  }
  // Runs after the row loop so that a column which is in an IIS row and also listed ends as
  // kMarkListed.
  for (int k = 0; k < r.niis_cols; ++k) mark[r.bnd_cols[k]] = kMarkListed;
  return mark;
}

void write_header(ZQmodel *m, FILE *f, const ZQiisinfo &r) {
  char version[256] = {0}, build[512] = {0};
  ZQgetVersionInfo(version, build);
  std::string b;
  // Each newline in the build text is followed by the comment sign, so that a text of several
  // lines stays inside the header comment.
  for (const char *p = build; *p; ++p) {
    b += *p;
    if (*p == '\n') b += "!  ";
  }
  std::fprintf(f, "\n\n! %s\n! %s\n", kDashes, " IIS Report by");
  std::fprintf(f, "! %s v. %s (Built %s)\n! %s\n", " TARVO API", version, b.c_str(), kDashes);
  int method = 0, norm = 0, level = 0, sfilter = 0;
  model_get_int_param(m, ZQ_IPARAM_IIS_METHOD, &method);
  model_get_int_param(m, ZQ_IPARAM_IIS_INFEAS_NORM, &norm);
  model_get_int_param(m, ZQ_IPARAM_IIS_ANALYZE_LEVEL, &level);
  model_get_int_param(m, ZQ_IPARAM_IIS_USE_SFILTER, &sfilter);
  std::fprintf(f, "\n! Filter algorithm     : %d\n! Infeasibility norm   : %d\n", method, norm);
  std::fprintf(f, "! Analysis level       : %d\n! Sensitivity filter   : %d\n\n\n", level, sfilter);
  std::fprintf(f, "! Necessary rows       : %d\n! Necessary cols       : %d\n", r.niis_rows, r.niis_cols);
  std::fprintf(f, "! Sufficient rows      : %d\n! Sufficient cols      : %d\n\n\n", r.nsuf_rows, r.nsuf_cols);
}

int write_rows(ZQmodel *m, FILE *f, const ZQiisinfo &r, const row_copy &rc) {
  // No rows in the IIS is an error if the level asked for necessary rows. Otherwise all rows of
  // the model are written.
  if (r.niis_rows == 0) {
    if (r.level & kNecRows) return ZQERR_INTERNAL_ERROR;
    for (int i = 0; i < m->ncons; ++i)
      if (int e = zqi_write_row_tvf(m, f, i, rc)) return e;
    return 0;
  }
  for (int k = 0; k < r.niis_rows; ++k) {
    if (k == 0 && r.nsuf_rows > 0) std::fprintf(f, "! %s", "The sufficient rows in the IIS:\n");
    // With 5 rows of which 2 are sufficient the headings precede positions 0 and 2. With no
    // sufficient row this heading alone appears, and with no necessary row it is never reached.
    if (k == r.nsuf_rows) std::fprintf(f, "! %s", "The necessary rows in the IIS:\n");
    if (int e = zqi_write_row_tvf(m, f, r.rows[k], rc)) return e;
  }
  return 0;
}

// Writes the listed bounds, then their opposites at infinity, then the columns outside the IIS.
// The sign of the bound type picks the side, negative for lower and positive for upper; type zero
// gives a line that starts with the comment sign.
void write_iis_bounds(ZQmodel *m, FILE *f, const ZQiisinfo &r, const std::vector<int> &mark) {
  const bool ints = r.level & kInts;
  for (int k = 0; k < r.niis_cols; ++k) {
    if (k == 0 && r.nsuf_cols > 0) std::fprintf(f, "! %s", "The sufficient variable bounds in the IIS:\n");
    if (k == r.nsuf_cols) std::fprintf(f, "! %s", "The necessary variable bounds in the IIS:\n");
    // With integrality in the level the headings remain, but no bound lines follow them, here or
    // in the second loop.
    if (ints) continue;
    const int j = r.bnd_cols[k], t = r.bnd_types[k];
    const std::string n = col_label(m, j, true);
    if (t < 0) std::fprintf(f, "SLB  %8s %f\n", n.c_str(), m->lb[j]);
    else if (t == 0) std::fprintf(f, "!!!  %8s %f\n", n.c_str(), m->ub[j]);
    else std::fprintf(f, "SUB  %8s %f\n", n.c_str(), m->ub[j]);
  }
  std::fprintf(f, "\n\n! %s", "Variables whose lower or upper bounds are part of\n! the IIS should have the opposite bounds set to infinity.\n\n");
  // The sides are mirrored here: a listed lower bound gets an upper bound of plus infinity, and a
  // listed upper bound a lower one of minus infinity.
  for (int k = 0; k < r.niis_cols && !ints; ++k) {
    const int j = r.bnd_cols[k], t = r.bnd_types[k];
    const std::string n = col_label(m, j, true);
    if (t < 0) std::fprintf(f, "SUB  %8s %f\n", n.c_str(), kInf);
    else if (t == 0) std::fprintf(f, "!!!  %8s %f\n", n.c_str(), m->ub[j]);
    else std::fprintf(f, "SLB  %8s %f\n", n.c_str(), -kInf);
  }
  std::fprintf(f, "\n\n! %s", "Variables whose lower and upper bounds are not \n! part of the IIS could be set as free variables.\n\n");
  // These lines are active only when the IIS has no rows; otherwise they go out as comments.
  for (int j = 0; j < m->nvars; ++j)
    if (mark[j] == kMarkNone)
      std::fprintf(f, r.niis_rows == 0 ? "FREE %8s\n" : "!FREE %8s\n", col_label(m, j, true).c_str());
}

void write_kept_bounds(ZQmodel *m, FILE *f, const std::vector<int> &mark) {
  const double inf = kInf;  // the infinity of bounds
  std::fprintf(f, "\n\n! %s", "Variable bounds were not included in the analysis,\n! hence they remain unchanged. Skipping variables dropped with non-IIS rows..\n\n");
  for (int j = 0; j < m->nvars; ++j) {
    // Columns that neither occur in an IIS row nor have a listed bound get no line.
    if (mark[j] <= kMarkNone) continue;
    const std::string n = col_label(m, j, true);
    if (m->lb[j] <= -inf && m->ub[j] >= inf) {
      std::fprintf(f, "FREE %8s\n", n.c_str());
      continue;
    }
    // A lower bound of zero is left out, while minus infinity is spelled out. Bounds 0 and 4 give
    // a single SUB line; minus infinity and 4 give an SLB and a SUB line.
    if (m->lb[j] <= -inf) std::fprintf(f, "SLB   %8s %s\n", n.c_str(), trimmed(-kInf).c_str());
    else if (m->lb[j] != 0) std::fprintf(f, "SLB   %8s %s\n", n.c_str(), trimmed(m->lb[j]).c_str());
    if (m->ub[j] < kInf) std::fprintf(f, "SUB   %s %s\n", n.c_str(), trimmed(m->ub[j]).c_str());
  }
}

void write_int_lines(ZQmodel *m, FILE *f, const std::vector<int> &mark) {
  // Without a type array there are no integer columns to write.
  if (!m->vartype) return;
  for (int j = 0; j < m->nvars; ++j) {
    const char t = m->vartype[j];
    if (t != 'I' && t != 'B') continue;
    const char *prefix = mark[j] == kMarkListed ? "" : "!";
    const bool general = t == 'I' && !(m->lb[j] == 0 && m->ub[j] == 1);
    std::fprintf(f, general ? "%sGIN  %8s\n" : "%sINT  %8s\n", prefix, col_label(m, j, true).c_str());
  }
}

int write_text_report(ZQmodel *m, const char *path) {
  const ZQiisinfo &r = *m->iisinfo;
  FILE *f = std::fopen(path, "w");
  if (!f) return ZQERR_CANNOT_OPEN_FILE;
  int rc = 0;
  // From here the first failure is kept in rc and the later steps are skipped, so that all paths
  // meet at the one fclose.
  if (r.niis_rows == 0 && r.niis_cols == 0) rc = ZQERR_INFO_NOT_AVAILABLE;
  if (!rc && m->objsense != 1 && m->objsense != -1) rc = ZQERR_BAD_OBJECTIVE_SENSE;
  if (!rc) {
    const row_copy rows = build_rows(m);
    const std::vector<int> mark = column_marks(m, r);
    write_header(m, f, r);
    // DUMMY stands in place of the objective. No costs are written, as they have no bearing on
    // infeasibility.
    std::fprintf(f, m->objsense == 1 ? "MINIMIZE  DUMMY\n" : "MAXIMIZE  DUMMY\n");
    std::fprintf(f, "\nSUBJECT TO\n");
    rc = write_rows(m, f, r, rows);
    if (!rc) {
      // Bound and integer lines belong after END in this layout, so they wait until all rows are
      // out.
      std::fprintf(f, "\nEND\n");
      if (r.level & (kNecCols | kSufCols)) write_iis_bounds(m, f, r, mark);
      else write_kept_bounds(m, f, mark);
      write_int_lines(m, f, mark);
    }
  }
  std::fclose(f);
  if (!rc) ZQlogmod(m, 1, "\nExported IIS in TARVO format %s ", path);
  return rc;
}

// The given name with the extension after its last '/' replaced; 2025 when
// the name does not fit the buffer.
int with_extension(ZQmodel *m, const char *path, const char *ext, char *out) {
  const char *slash = std::strrchr(path, '/');
  const char *base = slash ? slash + 1 : path;
  // The dot is looked for after the last slash, so a dot in a directory name is not taken for an
  // extension: with .mps, dir.d/out becomes dir.d/out.mps and out.lp becomes out.mps.
  const char *dot = std::strrchr(base, '.');
  const size_t keep = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
  // The 1 is the terminating zero, so an extension of four characters leaves 251 for the rest of
  // the path.
  if (keep + std::strlen(ext) + 1 > static_cast<size_t>(kNameBuf)) {
    ZQlogmod(m, 1, "\nReport file name is too long (%zu characters)", std::strlen(path));
    return ZQERR_ERROR_IN_INPUT;
  }
  std::memcpy(out, path, keep);
  std::strcpy(out + keep, ext);
  return 0;
}

int write_mpi(ZQmodel *m, const char *path) {
  const ZQiisinfo &r = *m->iisinfo;
  char name[kNameBuf];
  if (int rc = with_extension(m, path, ".mpi", name)) return rc;
  // The file is written from the model itself, so its row types are changed in place for the
  // write. Both copies are taken before the first change.
  std::vector<char> saved(m->contype, m->contype + m->ncons);
  std::vector<char> saved_store;
  std::vector<char> *store = m->instr ? &m->instr->con.type : nullptr;
  if (store) saved_store = *store;
  for (int i = 0; i < m->ncons; ++i) m->contype[i] = 'N';
  // An instruction list keeps row types of its own, which must agree with contype. It may hold
  // fewer than ncons entries, hence the size tests here and below.
  if (store)
    for (int i = 0; i < m->ncons && i < static_cast<int>(store->size()); ++i) (*store)[i] = 'N';
  for (int k = 0; k < r.niis_rows; ++k) {
    const int i = r.rows[k];
    m->contype[i] = saved[i];
    if (store && i < static_cast<int>(store->size())) (*store)[i] = saved_store[i];
  }
  int rc = ZQwriteMPIFile(m, name);
  if (!rc) ZQlogmod(m, 1, "\nExported IIS in MPI format %s ", name);
  // Reached after a failed write too, so the caller's row types come back in either case.
  std::copy(saved.begin(), saved.end(), m->contype);
  if (store) *store = saved_store;
  return rc;
}

int write_mps(ZQmodel *m, const char *path) {
  const ZQiisinfo &r = *m->iisinfo;
  char name[kNameBuf];
  if (int rc = with_extension(m, path, ".mps", name)) return rc;
  const int cap = std::max(m->nvars, m->nvars_alloc);
  std::vector<char> rtypes(m->contype, m->contype + std::max(m->ncons, 1));
  std::vector<char> vtypes;
  std::vector<double> lb, ub;
  // The arrays of the model are not overwritten: its pointers are turned to local vectors for the
  // write. They must be put back before returning, since the vectors end with this function.
  char *own_rtypes = m->contype, *own_vtypes = m->vartype;
  double *own_lb = m->lb, *own_ub = m->ub;
  // With no rows in the IIS the row types stay as they are.
  if (r.niis_rows > 0) {
    for (int i = 0; i < m->ncons; ++i) rtypes[i] = 'N';
    for (int k = 0; k < r.niis_rows; ++k) rtypes[r.rows[k]] = own_rtypes[r.rows[k]];
    m->contype = rtypes.data();
  }
  if ((r.level & kInts) && own_vtypes && r.niis_ints > 0) {
    // Integrality analysed: only the restrictions of the set stay.
    vtypes.assign(cap, 'C');
    // Integer columns outside the set go out as continuous, and the bounds keep their values on
    // this branch.
    for (int k = 0; k < r.niis_ints; ++k) vtypes[r.int_cols[k]] = own_vtypes[r.int_cols[k]];
    m->vartype = vtypes.data();
  } else if (!(r.level & kInts) && r.niis_cols > 0) {
    // All columns start out free, and a listed one gets back both of its bounds, whichever side
    // the IIS names.
    lb.assign(cap, -kInf);
    ub.assign(cap, kInf);
    for (int k = 0; k < r.niis_cols; ++k) {
      const int j = r.bnd_cols[k];
      lb[j] = own_lb[j];
      ub[j] = own_ub[j];
    }
    m->lb = lb.data();
    m->ub = ub.data();
  }
  int rc = ZQwriteMPSFile(m, name, 0);
  ZQlogmod(m, 1, "\nExported IIS in MPS format %s ", name);
  m->contype = own_rtypes;
  m->vartype = own_vtypes;
  m->lb = own_lb;
  m->ub = own_ub;
  return rc;
}

int write_iis(ZQmodel *m, const char *path) {
  if (!m || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->iisinfo) return ZQERR_INFO_NOT_AVAILABLE;
  const ZQiisinfo &r = *m->iisinfo;
  // Tested before is_lp, so a model that carries an instruction list goes to this format even if
  // it is flagged as linear.
  if (r.is_nlp || m->instr) return write_mpi(m, path);
  if (r.is_lp) return write_text_report(m, path);
  return write_mps(m, path);
}

// One IIS writer run: memory shortage answered by 2001, every failure
// logged on the model.
int guarded_write(ZQmodel *model, const char *path, int (*write)(ZQmodel *, const char *)) {
  int rc = 0;
  try {
    rc = write(model, path);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // The writers answer a null model with an error code, and there is then no model to log it on.
  if (rc && model) ZQlogmod(model, 1, "\nFailed to write IIS, error code: %d", rc);
  return rc;
}

// The IIS as a reduced copy of the model: the rows outside the set and the
// columns the set does not touch are deleted from a copy, which is written
// in the library's text form. A nonlinear model goes out as the MPI report.
int write_reduced_copy(ZQmodel *m, const char *path) {
  if (!m || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->iisinfo) return ZQERR_INFO_NOT_AVAILABLE;
  const ZQiisinfo &r = *m->iisinfo;
  if (r.is_nlp || m->instr) return write_mpi(m, path);
  if (r.niis_rows == 0 && r.niis_cols == 0) return ZQERR_INFO_NOT_AVAILABLE;
  const std::vector<int> mark = column_marks(m, r);
  std::vector<char> member(m->ncons, 0);
  for (int k = 0; k < r.niis_rows; ++k) member[r.rows[k]] = 1;
  std::vector<int> rows, cols;
  for (int i = 0; i < m->ncons; ++i)
    if (!member[i]) rows.push_back(i);
  // Both lists hold indices of the model as it was copied. Deleting rows does not renumber
  // columns, so the column list is still valid when it is used.
  for (int j = 0; j < m->nvars; ++j)
    if (mark[j] == kMarkNone) cols.push_back(j);
  int rc = 0;
  ZQmodel *copy = ZQcopyModel(m, &rc);
  // The error of the copy is passed on when there is one; a null copy without a code counts as
  // memory shortage.
  if (!copy) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  if (!rows.empty()) rc = ZQdeleteConstraints(copy, static_cast<int>(rows.size()), rows.data());
  if (!rc && !cols.empty())
    rc = ZQdeleteVariables(copy, static_cast<int>(cols.size()), cols.data());
  if (!rc) rc = ZQwriteTARVOFile(copy, path);
  if (!rc) ZQlogmod(m, 1, "\nExported IIS in TARVO format %s ", path);
  // Failures of the deletions and of the write also come through here, so the copy is freed in
  // each case.
  ZQdeleteModel(&copy);
  return rc;
}

}  // namespace

extern "C" ZQ_API int ZQwriteIIS(ZQmodel *model, const char *path) {
  return guarded_write(model, path, write_iis);
}

extern "C" ZQ_API int ZQwriteIIS1(ZQmodel *model, const char *path) {
  return guarded_write(model, path, write_reduced_copy);
}

namespace {

const char *ius_comment(int mark) {
  // Called for marked columns, so any mark other than the sufficient one means necessary.
  return mark == kMarkSufficient ? "  ! sufficient column." : "  ! necessary column.";
}

std::string ius_col_name(ZQmodel *m, int j, bool line_break) {
  std::string n = raw_name(m, j, false);
  // A name from the model is returned as it stands; line_break affects only a generated one.
  if (!n.empty()) return n;
  char buf[32];
  std::snprintf(buf, sizeof buf, line_break ? "C%07d\n" : "C%07d", j);
  return buf;
}

int write_ius(ZQmodel *m, FILE *f) {
  const ZQiusinfo &u = *m->iusinfo;
  if (m->objsense != 1 && m->objsense != -1) return ZQERR_BAD_OBJECTIVE_SENSE;
  std::vector<int> mark(m->nvars, kMarkNone);
  // With cols 6, 1, 4 and nsuf_cols 1, column 6 is marked sufficient and columns 1 and 4
  // necessary.
  for (int k = 0; k < u.nius_cols; ++k)
    mark[u.cols[k]] = k < u.nsuf_cols ? kMarkSufficient : kMarkListed;
  const row_copy rows = build_rows(m);
  std::fprintf(f, m->objsense == 1 ? "MINIMIZE\n" : "MAXIMIZE\n");
  // The real costs are written here, unlike in the IIS report, because whether a model is
  // unbounded depends on its objective.
  for (int j = 0; j < m->nvars; ++j)
    if (mark[j] != kMarkNone)
      std::fprintf(f, "   %+f %s %s\n", m->cost[j], ius_col_name(m, j, true).c_str(), ius_comment(mark[j]));
  std::fprintf(f, "\nSUBJECT TO\n");
  // All rows are written, each cut down to its entries in IUS columns. A row without such entries
  // keeps its label, sense and right-hand side.
  for (int i = 0; i < m->ncons; ++i) {
    char sense = 0;
    if (int e = sense_char(m->contype[i], &sense)) return e;
    write_row_label(m, f, i, false);
    for (int k = rows.beg[i]; k < rows.beg[i + 1]; ++k) {
      const int j = rows.col[k];
      if (mark[j] == kMarkNone) continue;
      std::fprintf(f, "   %+f %s %s\n", m->acoef[rows.pos[k]], ius_col_name(m, j, false).c_str(),
                   ius_comment(mark[j]));
    }
    std::fprintf(f, "   %c %f\n", sense, m->rhs[i]);
  }
  std::fprintf(f, "\nEND\n");
  for (int j = 0; j < m->nvars; ++j) {
    if (mark[j] == kMarkNone) continue;
    const std::string n = ius_col_name(m, j, false);
    // A column free on both sides takes a single line. Otherwise a lower bound of zero and an
    // infinite upper bound produce none.
    if (m->lb[j] <= -kInf && m->ub[j] >= kInf) {
      std::fprintf(f, "FREE %8s\n", n.c_str());
      continue;
    }
    if (m->lb[j] <= -kInf) std::fprintf(f, "SLB  %8s %f\n", n.c_str(), -kInf);
    else if (m->lb[j] != 0) std::fprintf(f, "SLB  %8s %f\n", n.c_str(), m->lb[j]);
    if (m->ub[j] < kInf) std::fprintf(f, "SUB  %8s %f\n", n.c_str(), m->ub[j]);
  }
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQwriteIUS(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->iusinfo) {
    ZQlogmod(model, 1, "\nFailed to write IUS, error code: %d", ZQERR_INFO_NOT_AVAILABLE);
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  FILE *f = std::fopen(path, "w");
  if (!f) {
    ZQlogmod(model, 1, "\nFailed to write IUS, error code: %d", ZQERR_CANNOT_OPEN_FILE);
    return ZQERR_CANNOT_OPEN_FILE;
  }
  int rc = 0;
  // Memory shortage is caught while the file is still open, so that fclose below runs in that case
  // as well.
  try {
    rc = write_ius(model, f);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  std::fclose(f);
  if (rc) ZQlogmod(model, 1, "\nFailed to write IUS, error code: %d", rc);
  return rc;
}

namespace {

// The members of one kind (rows, bound columns or integrality restrictions),
// the first nsuf marked sufficient.
void log_members(ZQmodel *m, const char *title, const char *kind, const int *idx, int n,
                 int nsuf, bool rows) {
  char name[1024];
  ZQlogmod(m, 1, "\nIIS %s: %d", title, n);
  for (int k = 0; k < n; ++k) {
    // Cleared for each member, so a lookup that writes nothing shows an empty name and not that of
    // the member before.
    name[0] = 0;
    if (rows) ZQgetConstraintNamei(m, idx[k], name);
    else ZQgetVariableNamej(m, idx[k], name);
    // Row 12 named cap, first in the list and sufficient, reads: IIS row index:000: row[ 12]: cap
    // (S).
    ZQlogmod(m, 1, "\nIIS %s index:%03d: %s[%3d]: %s %s", kind, k, kind, idx[k], name,
             k < nsuf ? "(S)" : "");
  }
}

}  // namespace

// Needs an existing m->iisinfo. The level bits decide which lists are logged; a list that was
// analysed but is empty still gets its heading with a count of 0.
void xis_write_txt(ZQmodel *m) {
  const ZQiisinfo &r = *m->iisinfo;
  if (r.level & kNecRows) log_members(m, "Rows", "row", r.rows, r.niis_rows, r.nsuf_rows, true);
  if (r.level & kNecCols)
    log_members(m, "Columns", "col", r.bnd_cols, r.niis_cols, r.nsuf_cols, false);
  if (r.level & kInts)
    log_members(m, "Integer Restrictions", "int", r.int_cols, r.niis_ints, r.nsuf_ints, false);
}
