// Basis files: MPS, text and matrix forms of the basis of an LP solution.
#include "io/basis_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/file_error.h"
#include "io/mps_data.h"
#include "lu/lu.h"
#include "model/model.h"
#include "model/model_names.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr int kLpPrintFlags = 4079;  // bit 25 asks for a dump of the factors
constexpr int kLuCore = 4908;
constexpr int kLpPreLevel = 4041;
constexpr int kDecompositionType = 1027;
constexpr int kNumThreads = 1048;

// A value that free_fmt refuses is written as 0, so the numeric field of an MPS line is never left
// empty.
std::string num12(double v) {
  char b[64];
  if (!free_fmt(12, b, v)) std::snprintf(b, sizeof b, "0");
  return b;
}

// The letter of default column names, as the MPS writer uses it.
char vtype(const ZQmodel *m, int j) {
  if (!m->vartype) return 'C';
  const char t = m->vartype[j];
  if (t == 'C') return 'C';
  if (t == 'S') return 'S';
  // Types other than C and S arrive here and the bounds alone pick the letter: with bounds 0 and 1
  // an unnamed column 3 becomes B0000003, with bounds 0 and 5 it becomes I0000003.
  return (m->lb[j] == 0.0 && m->ub[j] == 1.0) ? 'B' : 'I';
}

bool has_basis(const ZQmodel *m) {
  // An array may be null only when it would have no elements: cbas without columns, rbas without
  // rows. The writers index both without testing them again and depend on this.
  return m->sol && m->sol->basic_status != ZQ_STATUS_UNLOADED && (m->nvars == 0 || m->sol->cbas) &&
         (m->ncons == 0 || m->sol->rbas);
}

// The common checks of the text and matrix forms: 2010, 2009 or 2015.
int check_linear(const ZQmodel *m) {
  // The tests run in this order because the later ones read through m. The writers look at their
  // path only after this returns 0, so a null path on an unusable model reports the model's error.
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->sol) return ZQERR_INFO_NOT_AVAILABLE;
  if (m->status == ZQ_STATUS_UNLOADED || m->cb_access < 0) return ZQERR_INTERNAL_ERROR;
  // The writers take their entries from arow and acoef alone, so a model with a nonzero count of
  // any of these four kinds is refused.
  if (m->nqc_nnz > 0 || m->ncone_nnz > 0 || m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0)
    return ZQERR_INTERNAL_ERROR;
  if (!has_basis(m)) return ZQERR_INFO_NOT_AVAILABLE;
  return 0;
}

// The factor dump that the basis MPS form writes under bit 25 of the LP
// print flags: the factors of the model's simplex work record go beside the
// basis file, with the extension of the LU engine in use. Without a work
// record a basic optimal model is solved once more (simplex, no presolve,
// one thread) to build one; any other model gives 2009.
int dump_factors(ZQmodel *m, const char *path) {
  int core = 0;
  model_get_int_param(m, kLuCore, &core);
  const char *ext = core == 4 ? ".slu" : (core == 3 ? ".clu" : ".xlu");
  // The two extra bytes are for a dot and the terminating zero, as zqi_strcpy_newext requires.
  // With core 4 the path "m.bas" gives "m.slu".
  std::vector<char> dump(std::strlen(path) + std::strlen(ext) + 2);
  zqi_strcpy_newext(dump.data(), path, ext);
  if (!m->glp_) {
    // sol needs no null test here because the caller has already passed has_basis.
    if (m->sol->model_status != ZQ_STATUS_BASIC_OPTIMAL) return ZQERR_INFO_NOT_AVAILABLE;
    ZQlogmod(m, 1, "\nDBG| Warning: glp structure not available. Constructing optimal basis..\n");
    static const int kIds[3] = {kLpPreLevel, kDecompositionType, kNumThreads};
    static const int kValues[3] = {0, 1, 1};
    int saved[3] = {0, 0, 0};
    // Each setting is saved before it is overwritten and put back after the solve, so the dump
    // leaves the caller's parameters as they were. Entry k of kValues and of saved belongs to
    // kIds[k].
    for (int k = 0; k < 3; ++k) {
      model_get_int_param(m, kIds[k], &saved[k]);
      ZQsetModelIntParameter(m, kIds[k], kValues[k]);
    }
    ZQoptimize(m, 0, nullptr);
    for (int k = 0; k < 3; ++k) ZQsetModelIntParameter(m, kIds[k], saved[k]);
  }
  // The record is tested again because the solve need not have produced one.
  if (m->glp_) ZQI_lu_dump(static_cast<glp_lu *>(m->glp_), dump.data());
  return 0;
}

}  // namespace

void zqi_strcpy_newext(char *dest, const char *path, const char *ext) {
  if (!dest || !path || !ext) return;
  std::strcpy(dest, path);
  char *dot = std::strrchr(dest, '.');
  const char *edot = std::strrchr(ext, '.');
  // The last dot of the path marks where its extension starts. If ext has a dot too, the copy
  // starts at the path's dot and overwrites it; if not, the path's dot is kept and ext goes behind
  // it.
  if (dot) {
    if (edot)
      std::strcpy(dot, edot);
    else
      std::strcpy(dot + 1, ext);
  } else {
    // This case needs the full buffer: "model" and "mps" give "model.mps", 9 characters and the
    // terminating zero, which is 5 + 3 + 2 bytes.
    if (!edot) std::strcat(dest, ".");
    std::strcat(dest, ext);
  }
}

int ZQIwriteBasMPSFile(ZQmodel *m, const char *path) {
  if (!m || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  FILE *fp = std::fopen(path, "w");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  const int rows = m->ncons, cols = m->nvars;
  // Null and empty names both count as missing. The result is a std::string, so c_str() stays
  // valid until the end of the fprintf statement that uses it.
  auto name_or = [](const char *nm, const char *dflt) {
    return (nm && nm[0]) ? std::string(nm) : std::string(dflt);
  };
  const std::string obj = name_or(m->objname, "OBJ");
  std::fprintf(fp, "NAME           %8s\n", name_or(m->title, "NO_TITLE").c_str());
  std::fprintf(fp, "ROWS\n");
  std::fprintf(fp, " N  %8s\n", obj.c_str());
  auto rowname = [m](int i) {
    const char *nm = model_row_name(m, i);
    if (nm && nm[0]) return std::string(nm);
    char b[32];
    std::snprintf(b, sizeof b, "R%07d", i);
    return std::string(b);
  };
  auto colname = [m](int j) {
    const char *nm = model_col_name(m, j);
    if (nm && nm[0]) return std::string(nm);
    char b[32];
    std::snprintf(b, sizeof b, "%c%07d", vtype(m, j), j);
    return std::string(b);
  };
  // Each row is written as an equation whatever its type, because the file describes the basis
  // matrix and not the feasible region. The type is checked all the same, and an unknown letter
  // ends the writing.
  for (int i = 0; i < rows; ++i) {
    const char t = m->contype[i];
    if (t != 'E' && t != 'G' && t != 'L' && t != 'R') {
      std::fclose(fp);
      return ZQERR_BAD_MODEL;
    }
    std::fprintf(fp, " E  %8s\n", rowname(i).c_str());
  }
  if (!has_basis(m)) {
    std::fclose(fp);
    return ZQERR_BAD_MODEL;
  }
  std::fprintf(fp, "COLUMNS\n");
  const int *cbas = m->sol->cbas, *rbas = m->sol->rbas;
  for (int j = 0; j < cols; ++j) {
    // A negative status means nonbasic; zero and above mean basic. The same test must be used in
    // COLUMNS and BOUNDS, or a bound would name a column that was never defined.
    if (cbas[j] < 0) continue;
    const std::string cn = colname(j);
    const int beg = m->acol_beg[j], len = m->acol_len[j];
    // A basic column without cost or entries still gets a line with its name, since otherwise it
    // would be missing from the basis.
    if (m->cost[j] == 0.0 && len == 0) std::fprintf(fp, "    %8s\n", cn.c_str());
    if (m->cost[j] != 0.0)
      std::fprintf(fp, "    %8s  %8s  %12s\n", cn.c_str(), obj.c_str(), num12(m->cost[j]).c_str());
    int k = 0;
    // Entries go two to a line and an odd last one stands alone, so a column of length 5 takes
    // three lines.
    while (k < len) {
      if (len - k >= 2) {
        std::fprintf(fp, "    %8s  %8s  %12s   %8s  %12s\n", cn.c_str(),
                     rowname(m->arow[beg + k]).c_str(), num12(m->acoef[beg + k]).c_str(),
                     rowname(m->arow[beg + k + 1]).c_str(), num12(m->acoef[beg + k + 1]).c_str());
        k += 2;
      } else {
        std::fprintf(fp, "    %8s  %8s  %12s\n", cn.c_str(), rowname(m->arow[beg + k]).c_str(),
                     num12(m->acoef[beg + k]).c_str());
        k += 1;
      }
    }
  }
  for (int i = 0; i < rows; ++i) {
    if (rbas[i] < 0) continue;
    char a[32];
    // A basic row contributes a unit column named after its zero-based index. BOUNDS builds the
    // same name again, so both formats must agree: row 2 is A0000002 in each.
    std::snprintf(a, sizeof a, "A%07d", i);
    std::fprintf(fp, "    %8s  %8s  %12s\n", a, rowname(i).c_str(), num12(1.0).c_str());
  }
  std::fprintf(fp, "RHS\n");
  std::fprintf(fp, "BOUNDS\n");
  for (int j = 0; j < cols; ++j) {
    if (cbas[j] < 0) continue;
    char b[1100];
    std::snprintf(b, sizeof b, "%8s", colname(j).c_str());
    std::fprintf(fp, " FR BND1      %s\n", b);
  }
  for (int i = 0; i < rows; ++i) {
    if (rbas[i] < 0) continue;
    std::fprintf(fp, " FR BND1      A%07d\n", i);
  }
  std::fprintf(fp, "ENDATA\n");
  std::fflush(fp);
  int rc = 0;
  int flags = 0;
  // 0x2000000 is bit 25. The dump comes last because it may solve the model again, while cbas and
  // rbas were fetched before that. Its error becomes the result although the basis file itself is
  // complete.
  if (model_get_int_param(m, kLpPrintFlags, &flags) == 0 && (flags & 0x2000000))
    rc = dump_factors(m, path);
  std::fclose(fp);
  return rc;
}

int ZQIwriteBasTxtFile(ZQmodel *m, const char *path) {
  if (int rc = check_linear(m)) return rc;
  if (!path) return ZQERR_ILLEGAL_NULL_POINTER;
  const int rows = m->ncons, cols = m->nvars;
  size_t w = 8;
  for (int j = 0; j < cols; ++j)
    if (const char *nm = model_col_name(m, j)) w = std::max(w, std::strlen(nm));
  for (int i = 0; i < rows; ++i)
    if (const char *nm = model_row_name(m, i)) w = std::max(w, std::strlen(nm));
  // The width is measured over all names before writing so that the status words line up: a
  // longest name of 12 characters gives a field of 17, and short names give at least 13.
  const int W = static_cast<int>(w) + 5;
  FILE *fp = std::fopen(path, "w");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  for (int j = 0; j < cols; ++j) {
    const char *nm = model_col_name(m, j);
    char b[32];
    if (!nm) {
      // Default names differ from the zero-based ones of the MPS form: column 0 is C1 here and row
      // 0 is R2.
      std::snprintf(b, sizeof b, "  C%-7d", j + 1);
      nm = b;
    }
    std::fprintf(fp, "  %-*s    %22s\n", W, nm, io_basis_status_word(m->sol->cbas[j]));
  }
  for (int i = 0; i < rows; ++i) {
    const char *nm = model_row_name(m, i);
    char b[32];
    if (!nm) {
      std::snprintf(b, sizeof b, "R%-7d", i + 2);
      nm = b;
    }
    std::fprintf(fp, "  %-*s    %22s\n", W, nm, io_basis_status_word(m->sol->rbas[i]));
  }
  std::fclose(fp);
  return 0;
}

int ZQIwriteBasMtxFile(ZQmodel *m, const char *path) {
  if (int rc = check_linear(m)) return rc;
  if (!path) return ZQERR_ILLEGAL_NULL_POINTER;
  const int rows = m->ncons, cols = m->nvars;
  const int *cbas = m->sol->cbas, *rbas = m->sol->rbas;
  // The header states the number of entries, so they are counted in a pass of their own. Its
  // conditions must match those of the writing loops below.
  long long nz = 0;
  for (int j = 0; j < cols; ++j)
    if (cbas[j] >= 0) nz += m->acol_len[j];
  for (int i = 0; i < rows; ++i)
    if (rbas[i] >= 0) nz += 1;
  FILE *fp = std::fopen(path, "w");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  std::fprintf(fp, "%12d %12d %12lld\n", rows, rows, nz);
  // k numbers the basis columns from 1, first the basic columns of the model and then the basic
  // rows. Row indices are shifted by one as well, so arow value 0 is written as 1.
  int k = 0;
  for (int j = 0; j < cols; ++j) {
    if (cbas[j] < 0) continue;
    ++k;
    for (int e = m->acol_beg[j]; e < m->acol_beg[j] + m->acol_len[j]; ++e)
      std::fprintf(fp, "%12d %12d %26.16e\n", m->arow[e] + 1, k, m->acoef[e]);
  }
  for (int i = 0; i < rows; ++i) {
    if (rbas[i] < 0) continue;
    ++k;
    // A basic row's column has a single entry, +1 for an L row and -1 for the other types, unlike
    // the MPS form, which writes 1 for each.
    std::fprintf(fp, "%12d %12d %26.16e\n", i + 1, k, m->contype[i] == 'L' ? 1.0 : -1.0);
  }
  std::fclose(fp);
  // A basis matrix is square, so with 3 rows exactly 3 basic columns and rows must have been
  // found. A mismatch is reported only after the file has been written.
  return k != rows ? ZQERR_INVALID_BASIS : 0;
}
